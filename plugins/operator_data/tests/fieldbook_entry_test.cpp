// The user-data plug-in's answers: the result string, reading a stored one
// back, the pass rule and the extended entry's steps, without a window.
#include "FieldbookEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tick boxes A (must be ticked) and B (don't care), a text combo box C and
// a pick-only combo box D with the entries red and green.
TFieldbookSettings ThreeBoxes()
{
    TFieldbookSettings s;
    s.tickBoxes = {{"A", "Label applied", true, 1}, {"B", "Boxed", false, 2}};
    TComboBoxDef c;
    c.name = "C";
    c.description = "Colour";
    c.defaultText = "red";
    s.comboBoxes.push_back(c);
    return s;
}

TComboBoxDef PickOnly()
{
    TComboBoxDef d;
    d.name = "D";
    d.description = "Pick";
    d.editable = false;
    d.items = {"red", "green"};
    return d;
}

TEST(FieldbookResult, BuildsTheResultStringInTextAndIndexMode)
{
    TFieldbookSettings s = ThreeBoxes();
    {
        TFieldbookEntry entry(s);
        EXPECT_EQ(entry.BuildResult(4096), "A=1,B=0,C=\"red\"");
        EXPECT_EQ(entry.PassResult(), 1);
        entry.SetTicked(0, false);
        EXPECT_EQ(entry.BuildResult(4096), "A=0,B=0,C=\"red\"");
        EXPECT_EQ(entry.PassResult(), -1);
        entry.SetTicked(1, true);  // B does not count
        entry.SetTicked(0, true);
        EXPECT_EQ(entry.PassResult(), 1);
    }
    s.comboBoxes.push_back(PickOnly());
    s.comboBoxReturnItemIndex = true;
    s.delimiter = ";";
    TFieldbookEntry entry(s);
    // An editable combo box gives its text even in index mode; D none yet.
    EXPECT_EQ(entry.BuildResult(4096), "A=1;B=0;C=\"red\";D=-1");
    entry.SelectItem(1, 1);
    EXPECT_EQ(entry.BuildResult(4096), "A=1;B=0;C=\"red\";D=1");
    s.comboBoxReturnItemIndex = false;
    EXPECT_EQ(entry.BuildResult(4096), "A=1;B=0;C=\"red\";D=\"green\"");
}

TEST(FieldbookResult, EmptyDefinitionGivesAnEmptyResultAndAPass)
{
    const TFieldbookSettings s;
    TFieldbookEntry entry(s);
    EXPECT_EQ(entry.BuildResult(4096), "");
    EXPECT_EQ(entry.PassResult(), 1);
}

TEST(FieldbookResult, RestoreReadsBackWhatBuildWrote)
{
    TFieldbookSettings s = ThreeBoxes();
    s.comboBoxes.push_back(PickOnly());
    struct Case {
        bool indexMode;
        std::string delimiter, text;
    };
    // Quotes, delimiters and "=" inside a text must not break the items.
    const Case cases[] = {
        {false, ",", "say \"hi\", then"},
        {true, ",", "a=b"},
        {false, ";", "x;y\"\""},
        {true, "|", ""},
    };
    for (const Case &c : cases) {
        s.comboBoxReturnItemIndex = c.indexMode;
        s.delimiter = c.delimiter;
        TFieldbookEntry source(s);
        source.SetTicked(0, false);
        source.SetTicked(1, true);
        source.SetComboText(0, c.text);
        source.SelectItem(1, 1);
        const std::string stored = source.BuildResult(4096);

        TFieldbookEntry target(s);
        target.RestoreResult(stored);
        EXPECT_FALSE(target.Ticked(0)) << stored;
        EXPECT_TRUE(target.Ticked(1)) << stored;
        EXPECT_EQ(target.ComboText(0), c.text) << stored;
        EXPECT_EQ(target.ItemIndex(1), 1) << stored;
        EXPECT_EQ(target.BuildResult(4096), stored);
    }
}

TEST(FieldbookResult, RestoreTakesDefaultsForMissingOrBadItems)
{
    TFieldbookSettings s = ThreeBoxes();
    s.comboBoxes.push_back(PickOnly());
    s.comboBoxReturnItemIndex = true;
    TFieldbookEntry entry(s);
    // A not a number, B missing, C missing, D an index out of range that
    // names an entry by its text instead.
    entry.RestoreResult("A=x,D=\"green\",Z=1");
    EXPECT_FALSE(entry.Ticked(0));
    EXPECT_FALSE(entry.Ticked(1));
    EXPECT_EQ(entry.ComboText(0), "");
    EXPECT_EQ(entry.ItemIndex(1), 1);
    entry.RestoreResult("D=7");
    EXPECT_EQ(entry.ItemIndex(1), -1);
    // "P&revious" goes back to the last restored or built string.
    entry.SetTicked(0, true);
    EXPECT_EQ(entry.BuildResult(4096), "A=1,B=0,C=\"\",D=-1");
    entry.SetTicked(0, false);
    entry.RestorePrevious();
    EXPECT_TRUE(entry.Ticked(0));
}

TEST(FieldbookResult, WarnsWhenTheResultDoesNotFitTheHostsBuffer)
{
    const TFieldbookSettings s = ThreeBoxes();
    TFieldbookEntry entry(s);
    std::string warning;
    EXPECT_EQ(entry.BuildResult(16, &warning), "A=1,B=0,C=\"red\"");  // 15 characters fit
    EXPECT_EQ(warning, "");
    entry.BuildResult(15, &warning);
    EXPECT_EQ(warning, "Warning: limit of 14 characters exceeded (15) in Fieldbook result!");
}

TEST(FieldbookResult, ComboValidityFollowsAllowBlank)
{
    TFieldbookSettings s = ThreeBoxes();
    s.comboBoxes[0].allowBlank = false;
    s.comboBoxes.push_back(PickOnly());
    s.comboBoxes[1].allowBlank = false;
    TFieldbookEntry entry(s);
    EXPECT_EQ(entry.FirstInvalidCombo(), 1);  // C holds red, D nothing
    entry.SetComboText(0, "");
    EXPECT_EQ(entry.FirstInvalidCombo(), 0);
    entry.SetComboText(0, "blue");
    entry.SetComboText(1, "blue");  // not an entry of D: still none
    EXPECT_EQ(entry.FirstInvalidCombo(), 1);
    entry.SelectItem(1, 0);
    EXPECT_EQ(entry.FirstInvalidCombo(), -1);
}

TEST(FieldbookResult, VisibleDataTextNamesControlsAndFunctionCharacters)
{
    // GS1-128: FNC1 first, a group separator between two elements.
    EXPECT_EQ(VisibleDataText("\x80" "0112345678901231\x1d" "10AB&C"),
              QString::fromUtf8("\u00b9" "0112345678901231\u00abGS\u00bb10AB&&C"));
    EXPECT_EQ(VisibleDataText(std::string("\0\x1f\x81\x82\x83", 5)),
              QString::fromUtf8("\u00abNUL\u00bb\u00abUS\u00bb\u00b2\u00b3\u0192"));
}

// The extended entry's steps with a stand-in for the window.
struct EntryRun : ::testing::Test {
    TFieldbookSettings s = ThreeBoxes();
    TFieldbookEntry entry{s};
    std::vector<std::string> warnings;
    int asked = 0;
    bool lastCancel = false;
    QString lastCode;

    qmxkit::Answer Run(int display, std::string_view stored, const std::function<bool(TFieldbookEntry &)> &operatorDoes)
    {
        return entry.Run("A&1", 4096, stored, display,
                         [&](const QString &code, bool showCancel) {
                             ++asked;
                             lastCode = code;
                             lastCancel = showCancel;
                             return operatorDoes(entry);
                         },
                         [&](const std::string &w) { warnings.push_back(w); });
    }
};

TEST_F(EntryRun, PopUpShowsTheWindowAndAnswersAfterOK)
{
    const qmxkit::Answer a = Run(0, "", [](TFieldbookEntry &e) {
        e.SetComboText(0, "blue");
        return true;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(lastCode, QStringLiteral("A&&1"));
    EXPECT_FALSE(lastCancel);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.output, "A=1,B=0,C=\"blue\"");
    EXPECT_EQ(a.description, "User Data");

    // The next scan starts from the new-scan defaults again.
    const qmxkit::Answer b = Run(0, "", [](TFieldbookEntry &e) { return e.ComboText(0) == "red"; });
    EXPECT_EQ(b.output, "A=1,B=0,C=\"red\"");
}

TEST_F(EntryRun, CancelWritesNothing)
{
    const qmxkit::Answer a = Run(1, "A=0,B=1,C=\"blue\"", [](TFieldbookEntry &) { return false; });
    EXPECT_TRUE(lastCancel);
    EXPECT_EQ(a.result, 0);
    EXPECT_FALSE(a.output.has_value());
    EXPECT_FALSE(a.description.has_value());
}

TEST_F(EntryRun, DisplayRestoresTheStoredAnswersBeforeTheWindowShows)
{
    const qmxkit::Answer a = Run(1, "A=0,B=1,C=\"blue\"", [](TFieldbookEntry &e) {
        return !e.Ticked(0) && e.Ticked(1) && e.ComboText(0) == "blue";
    });
    EXPECT_EQ(a.result, -1);  // A must be ticked
    EXPECT_EQ(a.output, "A=0,B=1,C=\"blue\"");
}

TEST_F(EntryRun, WithoutPopUpAnswersAtOnceWithTheNewScanDefaults)
{
    s.showModal = false;
    entry.SetTicked(0, false);
    entry.SetComboText(0, "blue");
    qmxkit::Answer a = Run(0, "", [](TFieldbookEntry &) { return false; });
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(a.output, "A=1,B=0,C=\"red\"");
    // Without new-scan defaults the last answers stand.
    s.checkBoxDefaultOnNewScan = s.comboBoxDefaultOnNewScan = false;
    entry.SetTicked(0, false);
    entry.SetComboText(0, "blue");
    a = Run(0, "", [](TFieldbookEntry &) { return false; });
    EXPECT_EQ(a.output, "A=0,B=0,C=\"blue\"");
    EXPECT_EQ(a.result, -1);
}

TEST_F(EntryRun, ACallWhileTheWindowWaitsIsRefused)
{
    qmxkit::Answer nested;
    const qmxkit::Answer outer = Run(0, "", [&](TFieldbookEntry &) {
        nested = entry.Run("B", 4096, "", 0, [](const QString &, bool) { return true; }, {});
        return true;
    });
    EXPECT_EQ(nested.result, -1);
    EXPECT_EQ(nested.output, "Previous scan not OK'ed");
    EXPECT_EQ(nested.description, "Not OK'ed");
    EXPECT_EQ(outer.result, 1);
    EXPECT_FALSE(entry.Showing());
}

TEST_F(EntryRun, WithoutAWindowAnswersWithTheStateAsItStands)
{
    // A worker thread or a console host: no window can be asked.
    const qmxkit::Answer a = entry.Run("X", 4096, "", 0, {}, {});
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.output, "A=1,B=0,C=\"red\"");
}

TEST_F(EntryRun, ALongResultIsWarnedAbout)
{
    s.comboBoxes[0].defaultText = std::string(100, 'x');
    entry.BuildControls();
    const qmxkit::Answer a = entry.Run("X", 64, "", 0, {}, [&](const std::string &w) { warnings.push_back(w); });
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Warning: limit of 63 characters exceeded (112) in Fieldbook result!");
    EXPECT_EQ(a.output->size(), 112u);  // the host's copy cuts it
}

}  // namespace
