// The user-data plug-in's answers for one scan: the tick boxes' states and
// the combo boxes' choices, the result string built from them and read back
// from a stored one, and the extended entry's steps. The window only shows
// and edits this state; every rule lives here so it runs without a window.
#pragma once

#include "FieldbookSettings.h"
#include "qmxkit.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The scanned data as the code panel shows it (a caption: "&" doubled).
QString VisibleDataText(std::string_view data);

class TFieldbookEntry {
public:
    explicit TFieldbookEntry(const TFieldbookSettings &settings) : settings_(settings) { BuildControls(); }

    // After every change of the definitions: defaults for every box.
    void BuildControls();
    void ApplyNewScanDefaults();
    void Defaults();
    void SetAllTicks(bool ticked);

    // One combo box's choice: a pick-only combo box with entries holds the
    // index of its entry (-1 none); any other holds its text.
    bool PickOnly(size_t combo) const;
    std::string ComboText(size_t combo) const;
    void SetComboText(size_t combo, std::string_view text);
    void SelectItem(size_t combo, int index);
    int ItemIndex(size_t combo) const { return index_.at(combo); }
    bool Ticked(size_t tick) const { return ticks_.at(tick); }
    void SetTicked(size_t tick, bool ticked) { ticks_.at(tick) = ticked; }

    // The result string; warning is set when it is longer than size - 1.
    std::string BuildResult(int size, std::string *warning = nullptr);
    void RestoreResult(std::string_view text);
    void RestorePrevious() { RestoreResult(std::string(lastResult_)); }
    int PassResult() const;
    bool ComboValid(size_t combo) const;
    // The first invalid combo box, or -1.
    int FirstInvalidCombo() const;

    // The extended entry. ask shows the window modally and answers true for
    // OK; it is empty when no window can be shown on this thread, and then
    // the entry answers with the state as it stands. warn shows a warning.
    qmxkit::Answer Run(std::string_view data, int size, std::string_view storedOutput, int display,
                       const std::function<bool(const QString &code, bool showCancel)> &ask,
                       const std::function<void(const std::string &)> &warn);
    bool Showing() const { return showing_; }

private:
    const TFieldbookSettings &settings_;
    std::vector<bool> ticks_;
    std::vector<std::string> texts_;
    std::vector<int> index_;
    std::string lastResult_;
    bool showing_ = false;
};
