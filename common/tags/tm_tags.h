// The tag table of one scan file: every named value that a template field,
// a "-s" option or a report script reaches, built from the loaded scan
// store and its plug-in results.
#pragma once

#include <kestrel.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallyman {

// One plug-in result as the report generator keeps it.
struct TPluginData {
    std::string Name;
    std::string Output;
    std::string Description;
    int Return = 0;
};

// Keys are folded to lower case on the way in and on every look-up; an
// empty value and a missing tag differ. The listing keeps the order in
// which the tags were added (a replaced tag moves to the end).
class TTagResultArray {
public:
    // Refuses a present key unless replace is set, with the message
    // "Adding %s=%s failed!" on the standard error.
    bool AddTag(std::string_view name, std::string_view value, bool replace);
    // Name "_" index + 1; never replaces ("Adding %s_%d=%s failed!").
    bool AddIndexedTag(int index, std::string_view name, std::string_view value);
    // An indexed tag whose value is made when it is first read (or listed):
    // for the long per-scan texts that most reports never show.
    bool AddIndexedTag(int index, std::string_view name, std::function<std::string()> make);
    bool GetTag(std::string_view name, std::string &value) const;
    std::string GetTagOrEmpty(std::string_view name) const;
    // "%" key "%=" value per tag, each line ended by lineEnd.
    void DumpTags(std::FILE *file, std::string_view lineEnd) const;
    size_t size() const { return index_.size(); }

private:
    bool Insert(std::string key, std::string_view value, bool replace);
    const std::string &Value(size_t entry) const;

    struct Entry {
        std::string key;
        mutable std::string value;
        mutable std::function<std::string()> make;
        bool live = true;
    };
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

// Every tag of the scan store: the whole set, each scan (name "_" number),
// the worst grades. A store without scans, or whose reference scan does not
// exist, gives the set tags from empty records. The profile and deviation
// tags of each scan are read from the store when first asked for: the store
// must keep its scans while the table is in use.
void BuildScanTags(TTagResultArray &tags, const polyscan *store, bool gs1);

// Plugin_Name_X, Plugin_Output_X, Plugin_Desc_X, Plugin_Return_X and
// Plugin_Result_X of one result.
void SetPluginResultTags(TTagResultArray &tags, const TPluginData &data, bool replace);

// "Fail" below 0, "n/a" for 0, "Pass" above.
const char *PluginResultText(int result);

// The rounding of the percentages of the whole set that must not look
// better than measured: contrasts, modulation and decodability are cut to
// the whole percent below, defects raised to the whole percent above; a
// value that is a whole percent (to within the float precision of the
// grades) stays as it is, so 71.0 % reports 71.
long long PercentDown(double percent);
long long PercentUp(double percent);

}  // namespace tallyman
