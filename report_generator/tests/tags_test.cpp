// The tag table and the tags of a scan store, in-process: key rules, the
// number texts against the suite's formatting routine, the percentages'
// rounding, and the stores the files cannot give (empty, view 0 filled).
#include "tm_tags.h"
#include "tm_template.h"
#include "tm_text.h"

#include "TextFormat.h"

#include <gtest/gtest.h>
#include <qmx_library.h>

#include <cmath>

#include <cstring>
#include <random>
#include <string>
#include <utility>

using namespace tallyman;

namespace {

// When the tag is absent, the check fails with the tag's name and the empty string is returned.
std::string Get(const TTagResultArray &tags, const std::string &name)
{
    std::string value;
    EXPECT_TRUE(tags.GetTag(name, value)) << name;
    return value;
}

// A lookup with no expectation, for checks that a tag is absent.
bool Has(const TTagResultArray &tags, const std::string &name)
{
    std::string value;
    return tags.GetTag(name, value);
}

// The caller keeps bytes within the buffer. The length, not a terminator, marks the end, so zero
// bytes inside the text are kept.
void SetText(char_array &text, const std::string &bytes)
{
    std::memcpy(text.bytes, bytes.data(), bytes.size());
    text.length = static_cast<int32_t>(bytes.size());
}

// The values are written from index 0 and length becomes their count. The caller keeps the count
// within the array.
void SetValues(int_array &chars, std::initializer_list<int32_t> values)
{
    int i = 0;
    for (const int32_t v : values)
        chars.values[i++] = v;
    chars.length = i;
}

}  // namespace

// Lookups fold case. A second plain add of a key with the same folding fails, prints a message on
// standard error and keeps the first value. With the replace flag true the value is overwritten in
// place, so size stays 1.
TEST(TagTable, KeysFoldCaseAndAddsNeverReplaceUnlessAsked)
{
    TTagResultArray tags;
    EXPECT_TRUE(tags.AddTag("Grade", "3.5", false));
    EXPECT_EQ(Get(tags, "GRADE"), "3.5");
    EXPECT_EQ(Get(tags, "gRaDe"), "3.5");

    // The exact text of the failure message is part of what is checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tags.AddTag("grade", "1.0", false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Adding grade=1.0 failed!\n");
    EXPECT_EQ(Get(tags, "Grade"), "3.5");

    EXPECT_TRUE(tags.AddTag("GRADE", "2.0", true));
    EXPECT_EQ(Get(tags, "grade"), "2.0");
    EXPECT_EQ(tags.size(), 1u);

    // An empty value is a tag; a missing one is not.
    EXPECT_TRUE(tags.AddTag("Empty", "", false));
    EXPECT_TRUE(Has(tags, "empty"));
    EXPECT_FALSE(Has(tags, "missing"));
    EXPECT_EQ(tags.GetTagOrEmpty("missing"), "");

    // Accented capitals of the code page fold too (0xC9 to 0xE9).
    EXPECT_TRUE(tags.AddTag("Fieldbook_\xC9tat_Value", "x", false));
    EXPECT_EQ(Get(tags, "fieldbook_\xE9tat_value"), "x");

    // The index is zero-based and the key gets index plus one, so index 0 makes Grade_1, a key
    // apart from Grade. A repeat fails just like a plain add.
    EXPECT_TRUE(tags.AddIndexedTag(0, "Grade", "4.0"));
    EXPECT_EQ(Get(tags, "GRADE_1"), "4.0");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tags.AddIndexedTag(0, "Grade", "1.0"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Adding Grade_1=1.0 failed!\n");
}

// Replacing B with b keeps B's place ahead of A. The listing writes each key lower-cased between
// percent signs, followed by the given line end.
TEST(TagTable, ListingIsInOrderWithFoldedKeys)
{
    TTagResultArray tags;
    tags.AddTag("B", "1", false);
    tags.AddTag("A", "2", false);
    tags.AddTag("b", "3", true);
    // Closing the stream flushes it into the zeroed buffer, so the buffer can then be compared as
    // a C string.
    char buffer[256] = {};
    std::FILE *file = fmemopen(buffer, sizeof buffer, "w");
    tags.DumpTags(file, "\r\n");
    std::fclose(file);
    EXPECT_STREQ(buffer, "%a%=2\r\n%b%=3\r\n");
}

TEST(NumberTexts, FixedTextMatchesTheFormattingRoutine)
{
    // The fast route must give what Format gives, ties and all.
    const double cases[] = {0, -0.0, 0.5, 1.5, 2.5, -0.5, -2.5, 9.5, 0.45, 0.125, 0.0125f * 100.0, 70.5, 35.5,
                            1e-9, -1e-9, 123456.785, 99.95, 0.05, 1e9, 1e12, -3.449, 3.45f, 0.71f * 100.0};
    // Each fixed value is tried at 0 to 4 decimals. This covers exact halves such as 2.5 and
    // values such as 0.125 whose tie depends on the stored binary value.
    for (const double v : cases)
        for (int d = 0; d <= 4; ++d)
            EXPECT_EQ(FixedText(v, d), ToBytes(Format(QStringLiteral("%.*f"), {d, v}))) << v << " " << d;
    // A fixed seed gives the same 20000 values on every run. ASSERT stops at the first mismatch
    // instead of flooding the log.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> spread(-1000, 1000);
    for (int i = 0; i < 20000; ++i) {
        const double v = spread(random);
        const int d = i % 5;
        ASSERT_EQ(FixedText(v, d), ToBytes(Format(QStringLiteral("%.*f"), {d, v}))) << v << " " << d;
    }
}

// PercentDown goes to the lower whole percent and PercentUp to the higher, so 70.5 gives 70 and
// 71. A value within single-precision error of a whole number, such as 0.71f times 100, counts as
// that number both ways, and NaN gives 0.
TEST(NumberTexts, PercentagesRoundTowardsTheWorseWholePercent)
{
    struct Case {
        double percent;
        long long down, up;
    };
    const Case cases[] = {
        {71.0, 71, 71},
        {0.71f * 100.0, 71, 71},  // 70.9999978... from a single-precision grade
        {70.6, 70, 71},
        {70.5, 70, 71},
        {35.5, 35, 36},
        {12.5, 12, 13},
        {0.12f * 100.0, 12, 12},
        {0.0, 0, 0},
        {99.99, 99, 100},
        {std::nan(""), 0, 0},  // an empty store's reader has no range
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PercentDown(c.percent), c.down) << c.percent;
        EXPECT_EQ(PercentUp(c.percent), c.up) << c.percent;
    }
}

TEST(ScanTags, AnEmptyStoreGivesTheSetTagsAndTheInitialWorstValues)
{
    // The store has two slots and no counted scans, so only the store-wide tags can be built.
    polyscan *store = tessera_newpolyscan(2);
    ASSERT_NE(store, nullptr);
    store->reference = 0;  // names a slot that holds no scan
    std::strcpy(store->note, "Bench 1.0");
    TTagResultArray tags;
    BuildScanTags(tags, store, true);
    EXPECT_EQ(Get(tags, "NumScans"), "0");
    EXPECT_EQ(Get(tags, "Symbology"), "Not decoded");
    EXPECT_EQ(Get(tags, "LeftMarginNominal"), "0");
    EXPECT_EQ(Get(tags, "RightMarginNominal"), "0");
    // Because no scan lowers them, the worst-value tags keep their starting values: 999 for the
    // margin, and 4.0 and A for modulation and decode.
    EXPECT_EQ(Get(tags, "WorstLeftMargin"), "999");
    EXPECT_EQ(Get(tags, "LightMarginOK"), "True");
    EXPECT_EQ(Get(tags, "WorstModulation"), "4.0");
    EXPECT_EQ(Get(tags, "WorstDecodeANSI"), "A");
    EXPECT_EQ(Get(tags, "Code"), "");
    EXPECT_EQ(Get(tags, "CDOK"), "Not checked");
    // A note without ";": no UI version, the core version from the second
    // character on.
    EXPECT_EQ(Get(tags, "UIVersion"), "");
    EXPECT_EQ(Get(tags, "CoreVersion"), "ench 1.0");
    // Per-scan tags are made only for counted scans, so neither index appears.
    EXPECT_FALSE(Has(tags, "Grade_1"));
    EXPECT_FALSE(Has(tags, "Grade_0"));
    tessera_freepolyscan(store);
}

// The last calibration as a local date; -1 (never calibrated, or a file
// that does not tell) is no date at all, not one in 1969 or 1970.
TEST(ScanTags, LastCalibrationDateOrNone)
{
    polyscan *store = tessera_newpolyscan(2);
    ASSERT_NE(store, nullptr);
    // Each pass builds a fresh tag table, so a tag left from the first value cannot hide the
    // second value's result.
    for (const auto &[lastcal, date] : {std::pair<int32_t, const char *>{1690000000, "2023-07-22"}, {-1, ""}}) {
        store->reader->lastcal = lastcal;
        TTagResultArray tags;
        BuildScanTags(tags, store, true);
        EXPECT_EQ(Get(tags, "LastCalISO"), date) << lastcal;
    }
    tessera_freepolyscan(store);
}

// Three of the four slots are counted and reference 1 names one of them. View 0 holds the combined
// text and characters, while the slots' scan grades step down 4, 3, 2 and their modulations step
// up 3.0, 3.5, 4.0.
TEST(ScanTags, CombinedViewGivesCodeCheckCharactersAndEncodation)
{
    polyscan *store = tessera_newpolyscan(4);
    ASSERT_NE(store, nullptr);
    store->count = 3;
    store->reference = 1;
    std::strcpy(store->note, "Verifier 2.1; Kestrel 2.1.0.0");
    scan_analysis &view = store->views[0];
    *view.symbology = SYMB_C128;
    SetText(*view.text, std::string("\x80" "0109501101530003\x01", 18));
    SetValues(*view.chars, {105, 102, 1, 9, 50, 11, 1, 53, 0, 3, 70, 106});
    view.checks[0] = {70, 70, 0};
    view.checks[1] = {-2, -2, 0};
    for (int i = 0; i < 3; ++i) {
        scan_slot &slot = store->slots[i];
        slot.decode->symbology = SYMB_C128;
        slot.decode->element_count = 61;
        SetText(slot.decode->text, "\x80" "0109501101530003");
        SetValues(slot.decode->chars, {105, 102, 1});
        // Only slot 2 reads 102 but calculates 103, so CDOK_3 is False while CDOK_2 is True.
        slot.decode->checks[0] = {102, i == 2 ? int16_t(103) : int16_t(102), 1};
        slot.decode->checks[1] = {-2, -2, 0};
        slot.view->grades->scan_grade = 4.0f - i;
        slot.view->grades->modulation = 3.0f + 0.5f * i;
    }

    TTagResultArray tags;
    BuildScanTags(tags, store, true);
    // Control characters become their names, FNC1 its mark.
    EXPECT_EQ(Get(tags, "Code"), "\xB9" "0109501101530003\xABSOH\xBB");
    EXPECT_EQ(Get(tags, "Symbology"), "GS1-128");
    EXPECT_EQ(Get(tags, "SymbologyNumber"), "4");
    EXPECT_EQ(Get(tags, "CDRead"), "70");
    EXPECT_EQ(Get(tags, "CDOK"), "True");
    EXPECT_EQ(Get(tags, "UIVersion"), "Verifier 2.1");
    EXPECT_EQ(Get(tags, "CoreVersion"), "Kestrel 2.1.0.0");
    // Indexed tags count from 1: slot 0 gives Grade_1 and slot 2, graded 2.0, gives Grade_3.
    // Grade_4 is absent because count is 3.
    EXPECT_EQ(Get(tags, "Grade_1"), "4.0");
    EXPECT_EQ(Get(tags, "Grade_3"), "2.0");
    EXPECT_FALSE(Has(tags, "Grade_4"));
    EXPECT_EQ(Get(tags, "CDOK_2"), "True");
    EXPECT_EQ(Get(tags, "CDOK_3"), "False");
    // The worst modulation is the lowest of 3.0, 3.5 and 4.0.
    EXPECT_EQ(Get(tags, "WorstModulation"), "3.0");
    EXPECT_EQ(Get(tags, "WorstModulationANSI"), "B");

    // A check character read from the text is shown as that character.
    view.checks[0] = {'f', 'g', 1};
    // The same table is reused, and the changed CDRead shows that a rebuild replaces the earlier
    // values.
    BuildScanTags(tags, store, true);
    EXPECT_EQ(Get(tags, "CDRead"), "f");
    EXPECT_EQ(Get(tags, "CDCalc"), "g");
    EXPECT_EQ(Get(tags, "CDOK"), "False");
    // A read and a calculated value of -2 mark that no check was made, and all three tags say so.
    view.checks[0] = {-2, -2, 0};
    BuildScanTags(tags, store, true);
    EXPECT_EQ(Get(tags, "CDRead"), "Not checked");
    EXPECT_EQ(Get(tags, "CDCalc"), "Not checked");
    EXPECT_EQ(Get(tags, "CDOK"), "Not checked");

    // EAN/UPC items: " +" (the add-on delimiter) holds a blank and is quoted.
    *view.symbology = SYMB_EAN;
    SetValues(*view.chars, {42, 0x19, 43, 44, 46, 0x01});
    BuildScanTags(tags, store, true);
    EXPECT_EQ(Get(tags, "Encodation"), "<|| 9a || ||> \" +\" 1b");
    tessera_freepolyscan(store);
}

// The name matches in any case, and the result is the position of its opening percent sign.
// Percent signs pair from the left, so "%%" is one pair and a name that stands between two other
// fields is no field. For example, "100%% %beginscans%" gives 6.
TEST(TemplateFields, FieldsArePairedFromTheLeft)
{
    struct Case {
        const char *name;
        const char *line;
        size_t position;
    };
    const Case cases[] = {
        {"beginscans", "%beginscans%", 0},
        {"beginscans", "a%BeginScans%b", 1},
        {"beginscans", "100%% %beginscans%", 6},
        {"beginscans", "%Grade%beginscans%", std::string::npos},  // "beginscans" stands between two fields
        {"beginscans", "%beginscans", std::string::npos},
        {"endscans", "x%endscans%%endscans%", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindTemplateTag(c.name, c.line), c.position) << c.line;

    // The word must be followed by a space or by the closing percent sign, so "runpluginx" does
    // not match. The text between the word and the closing sign, with its leading space, comes
    // back as arguments. An unclosed field gives npos and empty arguments.
    struct RunCase {
        const char *line;
        size_t position;
        const char *arguments;
    };
    const RunCase runs[] = {
        {"%runplugin isbn%", 0, " isbn"},
        {"a %RUNPLUGIN isbn:keep,disp% b", 2, " isbn:keep,disp"},
        {"%runplugin%", 0, ""},
        {"%runpluginx isbn%", std::string::npos, ""},
        {"%Grade% %runplugin a", std::string::npos, ""},
        {"%% %runplugin a%", 3, " a"},
    };
    for (const RunCase &r : runs) {
        std::string arguments;
        EXPECT_EQ(FindRunPluginTag(r.line, arguments), r.position) << r.line;
        EXPECT_EQ(arguments, r.arguments) << r.line;
    }
}

// The name is the trimmed text before the first colon. The words after it match in any case, as
// REPL and Display show, and a word it does not know, such as b, leaves mode 0.
TEST(TemplateFields, RunPluginArgumentsAndNames)
{
    struct Case {
        const char *arguments;
        const char *name;
        int mode;
        bool display;
    };
    const Case cases[] = {
        {" isbn", "isbn", 0, false},
        {"  isbn  : REPL ", "isbn", 1, false},
        {" isbn:keep,disp", "isbn", 2, true},
        {" isbn:repl keep", "isbn", 1, false},
        {" lookup:Display", "lookup", 0, true},
        {" a:b:disp", "a", 0, true},
    };
    for (const Case &c : cases) {
        const TRunPluginArgs run = ParseRunPluginArgs(c.arguments);
        EXPECT_EQ(run.Name, c.name) << c.arguments;
        EXPECT_EQ(run.Mode, c.mode) << c.arguments;
        EXPECT_EQ(run.Display, c.display) << c.arguments;
    }
    // Accepted names are single path parts: not empty, no slash or backslash, no leading dot, no
    // tab. Spaces and inner dots are allowed.
    for (const char *plain : {"isbn", "Fieldbook", "my plugin", "a.b"})
        EXPECT_TRUE(qmx::is_plain_name(plain)) << plain;
    for (const char *path : {"", "../isbn", "/usr/lib/x", "sub/isbn", "..", ".hidden", "a\\b", "a\tb"})
        EXPECT_FALSE(qmx::is_plain_name(path)) << path;
}
