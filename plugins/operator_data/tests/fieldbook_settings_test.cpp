// The user-data plug-in's definitions: the settings file, names, and the
// User Data Template files in both formats.
#include "FieldbookSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// Every option is set away from its default here: tick boxes with desired states 1, 0 and 2, and a
// description holding quotes. There are three combo boxes: an editable one that refuses blanks, a
// pick-only one, and a number one. The items with a comma and with quotes exercise the quoting of
// the template format.
TFieldbookSettings Sample()
{
    TFieldbookSettings s;
    s.description = "Line check";
    s.delimiter = ";";
    s.showModal = false;
    s.comboBoxReturnItemIndex = true;
    s.tickBoxes = {{"LA", "Label applied", true, 1}, {"BX", "Boxed \"well\"", false, 0}, {"NC", "No care", false, 2}};
    TComboBoxDef op;
    op.name = "OP";
    op.description = "Operator";
    op.defaultText = "Ann";
    op.allowBlank = false;
    op.items = {"Ann", "Bob, jr.", "say \"x\""};
    TComboBoxDef shift;
    shift.name = "SH";
    shift.description = "Shift";
    shift.editable = false;
    shift.items = {"early", "late"};
    TComboBoxDef qty;
    qty.name = "QT";
    qty.description = "Quantity";
    qty.itemType = UDTTypeNumber;
    s.comboBoxes = {op, shift, qty};
    return s;
}

// Sizes are asserted before the loops so the indexing stays in range. Item type and the general
// options are not compared here, so callers that need them check them themselves.
void ExpectSameDefinitions(const TFieldbookSettings &a, const TFieldbookSettings &b)
{
    ASSERT_EQ(a.tickBoxes.size(), b.tickBoxes.size());
    for (size_t i = 0; i < a.tickBoxes.size(); ++i) {
        EXPECT_EQ(a.tickBoxes[i].name, b.tickBoxes[i].name);
        EXPECT_EQ(a.tickBoxes[i].description, b.tickBoxes[i].description);
        EXPECT_EQ(a.tickBoxes[i].defaultChecked, b.tickBoxes[i].defaultChecked);
        EXPECT_EQ(a.tickBoxes[i].desiredState, b.tickBoxes[i].desiredState);
    }
    ASSERT_EQ(a.comboBoxes.size(), b.comboBoxes.size());
    for (size_t i = 0; i < a.comboBoxes.size(); ++i) {
        EXPECT_EQ(a.comboBoxes[i].name, b.comboBoxes[i].name);
        EXPECT_EQ(a.comboBoxes[i].description, b.comboBoxes[i].description);
        EXPECT_EQ(a.comboBoxes[i].defaultText, b.comboBoxes[i].defaultText);
        EXPECT_EQ(a.comboBoxes[i].editable, b.comboBoxes[i].editable);
        EXPECT_EQ(a.comboBoxes[i].allowBlank, b.comboBoxes[i].allowBlank);
        EXPECT_EQ(a.comboBoxes[i].items, b.comboBoxes[i].items);
    }
}

// Save and load must give back every definition and option. A smaller second save must leave no
// stale keys. Reset must delete the file and restore the defaults.
TEST(FieldbookSettings, SaveAndLoadKeepEveryDefinitionAndOption)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Fieldbook.ini"));
    const TFieldbookSettings saved = Sample();
    ASSERT_TRUE(SaveSettings(file, saved));
    TFieldbookSettings loaded;
    LoadSettings(file, loaded);
    ExpectSameDefinitions(saved, loaded);
    EXPECT_EQ(loaded.description, "Line check");
    EXPECT_EQ(loaded.delimiter, ";");
    EXPECT_FALSE(loaded.showModal);
    EXPECT_TRUE(loaded.comboBoxReturnItemIndex);
    EXPECT_EQ(loaded.comboBoxes[2].itemType, UDTTypeNumber);

    // A second save after removing a box leaves no trace of it.
    TFieldbookSettings fewer = saved;
    // The first tick box is dropped. If saving only added or overwrote keys, it would come back on
    // load and the sizes would differ.
    fewer.tickBoxes.erase(fewer.tickBoxes.begin());
    ASSERT_TRUE(SaveSettings(file, fewer));
    LoadSettings(file, loaded);
    ExpectSameDefinitions(fewer, loaded);

    // Reset deletes the file: every default again.
    ResetSettings(file, loaded);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(loaded.description, "User Data");
    EXPECT_EQ(loaded.delimiter, ",");
    EXPECT_TRUE(loaded.showModal);
    EXPECT_TRUE(loaded.tickBoxes.empty());
    // With no definitions loaded after the reset, PopUpMode reports false.
    EXPECT_FALSE(loaded.PopUpMode());
}

// Each name is refused as a combo box name and again as a tick box name. The names either match a
// fixed section or key of the settings file, with case ignored as "checkboxes" shows, or hold one
// of the INI syntax characters [, ] or =.
TEST(FieldbookSettings, NamesThatWouldBreakTheFileAreRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Fieldbook.ini"));
    ASSERT_TRUE(SaveSettings(file, Sample()));
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray content = before.readAll();
    before.close();
    // The refusal error must contain the offending name.
    for (const char *name : {"GeneralInfo", "checkboxes", "Position", "AllowBlank", "a[b", "a]", "x=y"}) {
        TFieldbookSettings s = Sample();
        s.comboBoxes[1].name = name;
        QString error;
        EXPECT_FALSE(SaveSettings(file, s, &error)) << name;
        EXPECT_TRUE(error.contains(QString::fromLatin1(name))) << name;
        s = Sample();
        s.tickBoxes[0].name = name;
        EXPECT_FALSE(SaveSettings(file, s)) << name;
    }
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // None of the refused saves touched the file written before the loop: its bytes are still the
    // same.
    EXPECT_EQ(after.readAll(), content);
}

// The settings for all operators lie in a folder their group can write:
// there a Fieldbook.ini that another operator made a link to one of this
// operator's files is not saved through, and the save says why.
TEST(FieldbookSettings, ALinkPlantedInTheSharedFolderIsRefusedWithItsReason)
{
    // The shared folder gets group write permission, so it counts as a folder that other users can
    // write. The link's target lives in a second folder.
    QTemporaryDir shared, home;
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup));
    const QString keys = home.filePath(QStringLiteral("authorized_keys"));
    QFile victim(keys);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("ssh-ed25519 AAAA operator\n");
    victim.close();
    const QString file = shared.filePath(QStringLiteral("Fieldbook.ini"));
    // QFile::link makes a symbolic link, so the settings path points at the other file.
    ASSERT_TRUE(QFile::link(keys, file));
    QString error;
    // The save must fail with exactly this message, and the linked-to file must keep its one line
    // unchanged.
    EXPECT_FALSE(SaveSettings(file, Sample(), &error));
    EXPECT_EQ(error, QStringLiteral("Unable to write to %1: a link in a folder that other users can write is not "
                                    "followed")
                         .arg(file));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("ssh-ed25519 AAAA operator\n"));
}

// Every key of Fieldbook's settings file as another operator may write it in
// the folder all users share: counts, texts and numbers beyond what the
// setup window makes are refused with the reason (the first definitions, the
// default texts stand), so the "User Data" window costs what a file of the
// window's own would; the file is not changed.
TEST(FieldbookSettings, EveryKeyWithAHostileValueIsBoundedOrRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Fieldbook.ini"));
    // At 100,000 bytes, this text is far longer than any the load accepts. The rows below expect
    // it to read as empty or as the default.
    const QByteArray tooLong(100000, 'A');
    // Twenty digits overflow even an unsigned 64-bit integer. The rows using it are flags, which
    // load without a refusal.
    const QByteArray noFlag = "99999999999999999999";
    // Each generated section has one definition or item per CRLF line, far more than the maximum
    // counts allow.
    QByteArray manyTicks = "[CheckBoxes]\r\n", manyCombos = "[ComboBoxes]\r\n", manyItems = "[OP]\r\n";
    for (int i = 0; i < 10000; ++i) {
        manyTicks += "T" + QByteArray::number(i) + "=tick\r\n";
        manyCombos += "C" + QByteArray::number(i) + "=combo\r\n";
    }
    for (int i = 0; i < 100000; ++i)
        manyItems += QByteArray::number(i) + "=item\r\n";
    const QByteArray combo = "[ComboBoxes]\r\nOP=Operator\r\n";
    const QByteArray tick = "[CheckBoxes]\r\nLA=Label\r\n";
    // A row with refused set must have its section named in the load's report. Any other row must
    // not be mentioned there, because the code keeps its value within bounds whatever the text.
    struct Row {
        const char *name;  // the section and key
        QByteArray text;
        bool refused;  // else bounded by construction
        std::function<void(const TFieldbookSettings &)> check;
    };
    // DesiredState 2147483647 loads as 2, and CBItemType -2147483648 loads as -1. Too many
    // definitions or items are cut at the maximum count.
    const std::vector<Row> rows = {
        {"[CheckBoxes] 10,000 definitions", manyTicks, true,
         [](const TFieldbookSettings &s) { EXPECT_EQ(s.tickBoxes.size(), size_t(kFieldbookTickBoxesMax)); }},
        {"[CheckBoxes] LA", "[CheckBoxes]\r\nLA=" + tooLong + "\r\n", true,
         [](const TFieldbookSettings &s) { EXPECT_EQ(s.tickBoxes.at(0).description, ""); }},
        {"[DefaultChecked] LA", tick + "[DefaultChecked]\r\nLA=" + noFlag + "\r\n", false, {}},
        {"[DesiredState] LA", tick + "[DesiredState]\r\nLA=2147483647\r\n", true,
         [](const TFieldbookSettings &s) { EXPECT_EQ(s.tickBoxes.at(0).desiredState, 2); }},
        {"[ComboBoxes] 10,000 definitions", manyCombos, true,
         [](const TFieldbookSettings &s) { EXPECT_EQ(s.comboBoxes.size(), size_t(kFieldbookComboBoxesMax)); }},
        {"[ComboBoxes] OP", "[ComboBoxes]\r\nOP=" + tooLong + "\r\n", true,
         [](const TFieldbookSettings &s) { EXPECT_EQ(s.comboBoxes.at(0).description, ""); }},
        {"[DefaultComboText] OP", combo + "[DefaultComboText]\r\nOP=" + tooLong + "\r\n", true,
         [](const TFieldbookSettings &s) { EXPECT_EQ(s.comboBoxes.at(0).defaultText, ""); }},
        {"[EditableText] OP", combo + "[EditableText]\r\nOP=" + noFlag + "\r\n", false, {}},
        {"[AllowBlank] OP", combo + "[AllowBlank]\r\nOP=" + noFlag + "\r\n", false, {}},
        {"[CBItemType] OP", combo + "[CBItemType]\r\nOP=-2147483648\r\n", true,
         [](const TFieldbookSettings &s) { EXPECT_EQ(s.comboBoxes.at(0).itemType, -1); }},
        {"[OP] 100,000 items", combo + manyItems, true,
         [](const TFieldbookSettings &s) { EXPECT_EQ(s.comboBoxes.at(0).items.size(), size_t(kFieldbookItemsMax)); }},
        // A long item reads empty: the items after it keep their index.
        {"[OP] 1", combo + "[OP]\r\n0=a\r\n1=" + tooLong + "\r\n2=c\r\n", true,
         [](const TFieldbookSettings &s) {
             // The over-long item is replaced by an empty string rather than dropped. That is why
             // "c" keeps index 2.
             EXPECT_EQ(s.comboBoxes.at(0).items, (std::vector<std::string>{"a", "", "c"}));
         }},
        {"[GeneralInfo] Description", "[GeneralInfo]\r\nDescription=" + tooLong + "\r\n", true,
         [](const TFieldbookSettings &s) { EXPECT_EQ(s.description, "User Data"); }},
        {"[GeneralInfo] Delimiter", "[GeneralInfo]\r\nDelimiter=" + tooLong + "\r\n", true,
         [](const TFieldbookSettings &s) { EXPECT_EQ(s.delimiter, ","); }},
    };
    // Each flag under GeneralInfo gets the overflowing number. None may be reported.
    std::vector<const char *> flags = {
        "CheckBoxDefaultOnNewScan", "ComboBoxDefaultOnNewScan", "ComboBoxReturnItemIndex", "ShowModal", "OldUDTFormat",
        "ShowDefaultsButton",       "ShowTickUntickAllButtons"};
    std::vector<Row> all = rows;
    for (const char *flag : flags)
        all.push_back({flag, "[GeneralInfo]\r\n" + QByteArray(flag) + "=" + noFlag + "\r\n", false, {}});
    // [Position] Left, Top, Width and Height: any int, the window is put on a
    // screen (WindowPlacement's table, and the window test below).
    all.push_back(
        {"[Position]", "[Position]\r\nLeft=-30000\r\nTop=-30000\r\nWidth=20000\r\nHeight=20000\r\n", false, {}});
    // For each row, the raw bytes are written, then loaded with a report. The row's own check
    // runs, then the general bounds, and finally the test confirms the load did not rewrite the
    // file.
    for (const Row &row : all) {
        SCOPED_TRACE(row.name);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(row.text);
        }
        TFieldbookSettings s;
        QString refused;
        LoadSettings(file, s, &refused);
        // The section is the row name up to its first space. For example, "[OP] 100,000 items"
        // gives "[OP]", brackets included. For a flag row, the whole flag name is used.
        const std::string section = std::string(row.name).substr(0, std::string(row.name).find(' '));
        EXPECT_EQ(refused.contains(QString::fromLatin1(section.c_str())), row.refused) << refused.toStdString();
        // The report must stay short even when a section has 100,000 items, so it cannot list
        // every refused key.
        EXPECT_LT(refused.size(), 5000) << "the report grows with the file";
        if (row.check)
            row.check(s);
        // What the window and the result hold, bounded whatever the file.
        EXPECT_LE(s.tickBoxes.size(), size_t(kFieldbookTickBoxesMax));
        EXPECT_LE(s.comboBoxes.size(), size_t(kFieldbookComboBoxesMax));
        EXPECT_LE(s.description.size(), size_t(kFieldbookTextMax));
        EXPECT_LE(s.delimiter.size(), size_t(kFieldbookTextMax));
        for (const TTickBoxDef &t : s.tickBoxes)
            EXPECT_LE(t.description.size(), size_t(kFieldbookTextMax));
        for (const TComboBoxDef &c : s.comboBoxes) {
            EXPECT_LE(c.items.size(), size_t(kFieldbookItemsMax));
            // The description and the default text are bounded separately, so their sum stays
            // within twice the text maximum.
            EXPECT_LE(c.description.size() + c.defaultText.size(), size_t(2 * kFieldbookTextMax));
            for (const std::string &item : c.items)
                EXPECT_LE(item.size(), size_t(kFieldbookTextMax));
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), row.text) << "the settings file was changed";
    }
}

// Initials takes the first character of each word, upper-cased. Spaces and hyphens split the
// words, and digits count: "  2nd pass--ok " gives "2PO".
TEST(FieldbookSettings, ProposedNamesAreInitialsMadeUnique)
{
    EXPECT_EQ(Initials("label is straight"), "LIS");
    EXPECT_EQ(Initials("  2nd pass--ok "), "2PO");
    TFieldbookSettings s;
    s.tickBoxes.push_back({"LIS", "label is straight", false, 2});
    // UniqueName adds the smallest number that makes the name free.
    EXPECT_EQ(s.UniqueName("LIS"), "LIS1");
    s.comboBoxes.push_back({});
    s.comboBoxes[0].name = "LIS1";
    // Names are compared across both lists with case ignored. "LIS" and "LIS1" are taken, so "lis"
    // becomes "lis2", keeping the proposal's own case.
    EXPECT_EQ(s.UniqueName("lis"), "lis2");
    // A free name comes back unchanged.
    EXPECT_EQ(s.UniqueName("XY"), "XY");
}

// For a pick-only box, a default text that is not yet an item is put in front of the items. A
// second call adds nothing, and an editable box's items are never changed.
TEST(FieldbookSettings, PickOnlyDefaultBecomesTheFirstItem)
{
    TComboBoxDef c;
    c.editable = false;
    c.items = {"red", "green"};
    c.defaultText = "blue";
    AddDefaultToItems(c);
    EXPECT_EQ(c.items, (std::vector<std::string>{"blue", "red", "green"}));
    AddDefaultToItems(c);  // already there
    EXPECT_EQ(c.items.size(), 3u);
    c.editable = true;
    c.defaultText = "pink";
    AddDefaultToItems(c);
    EXPECT_EQ(c.items.size(), 3u);
}

// A template line lists name, description, type, default, and then either the desired state or the
// items. Doubled quotes read as one quote. Yes/No makes a tick box whose default "Yes" means
// checked, and a missing or non-numeric desired state gives 2. The Text variants set editable and
// allow-blank and give item types 0 to 3. Number gives 4, and an unrecognised type text gives 6.
// "Date" gives a combo box of type -1 that is neither editable nor blank-allowing.
TEST(FieldbookTemplates, ImportsEachKindOfLine)
{
    struct Case {
        const char *line;
        bool tick;
        const char *name, *description;
        bool defaultChecked;
        int desired;
        const char *defaultText;
        bool editable, allowBlank;
        int type;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {R"("A","Alpha","Yes/No","Yes",1)", true, "A", "Alpha", true, 1, "", false, false, -1, {}},
        {R"("A","Alpha","Yes/No")", true, "A", "Alpha", false, 2, "", false, false, -1, {}},
        {R"("A","Alpha","Yes/No","No",x)", true, "A", "Alpha", false, 2, "", false, false, -1, {}},
        {R"("C","Col","Text","red","red","gr""een")", false, "C", "Col", false, 2, "red", true, true, 0, {"red", "gr\"een"}},
        {R"("C","Col","TextNoBlank")", false, "C", "Col", false, 2, "", true, false, 1, {}},
        {R"("C","Col","TextNoEdit","a","a")", false, "C", "Col", false, 2, "a", false, true, 2, {"a"}},
        {R"("C","Col","TextNoBlankNoEdit","","a","b")", false, "C", "Col", false, 2, "", false, false, 3, {"a", "b"}},
        {R"("C","Col","Number","5")", false, "C", "Col", false, 2, "5", true, true, 4, {}},
        {R"("C","Col","????")", false, "C", "Col", false, 2, "", true, true, 6, {}},
        {R"("C","Col","Date")", false, "C", "Col", false, 2, "", false, false, -1, {}},
    };
    for (const Case &c : cases) {
        TFieldbookSettings s;
        AddUDFld(s, c.line);
        if (c.tick) {
            ASSERT_EQ(s.tickBoxes.size(), 1u) << c.line;
            EXPECT_EQ(s.tickBoxes[0].name, c.name);
            EXPECT_EQ(s.tickBoxes[0].description, c.description);
            EXPECT_EQ(s.tickBoxes[0].defaultChecked, c.defaultChecked) << c.line;
            EXPECT_EQ(s.tickBoxes[0].desiredState, c.desired) << c.line;
            continue;
        }
        ASSERT_EQ(s.comboBoxes.size(), 1u) << c.line;
        const TComboBoxDef &d = s.comboBoxes[0];
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.defaultText, c.defaultText) << c.line;
        EXPECT_EQ(d.editable, c.editable) << c.line;
        EXPECT_EQ(d.allowBlank, c.allowBlank) << c.line;
        EXPECT_EQ(d.itemType, c.type) << c.line;
        EXPECT_EQ(d.items, c.items) << c.line;
    }
    // A line with only two fields adds nothing, and neither does an empty line.
    TFieldbookSettings s;
    AddUDFld(s, R"("A","Alpha")");
    AddUDFld(s, "");
    EXPECT_TRUE(s.tickBoxes.empty() && s.comboBoxes.empty());
}

// Export, import and export again must give the same bytes in both formats. Definitions are
// compared only in the new format, because the old one turns TextNoBlank and TextNoEdit into Text
// and so loses the edit and blank rules.
TEST(FieldbookTemplates, ExportImportExportIsByteIdenticalInBothFormats)
{
    for (const bool old : {false, true}) {
        TFieldbookSettings s = Sample();
        s.oldUDTFormat = old;
        const TUDTExport first = ExportUDT(s);
        TFieldbookSettings read;
        read.oldUDTFormat = old;
        ImportUDT(read, first.text);
        const TUDTExport second = ExportUDT(read);
        EXPECT_EQ(second.text, first.text) << old;
        if (!old)
            ExpectSameDefinitions(s, read);
    }
    const TFieldbookSettings s = Sample();
    // Lines end in CRLF, and every field is quoted except the desired state. A combo box's type
    // name comes from its editable and allow-blank flags. Its default text comes before its items,
    // even when empty.
    EXPECT_EQ(ExportUDT(s).text,
              "\"LA\",\"Label applied\",\"Yes/No\",\"Yes\",1\r\n"
              "\"BX\",\"Boxed \"\"well\"\"\",\"Yes/No\",\"No\",0\r\n"
              "\"NC\",\"No care\",\"Yes/No\",\"No\",2\r\n"
              "\"OP\",\"Operator\",\"TextNoBlank\",\"Ann\",\"Ann\",\"Bob, jr.\",\"say \"\"x\"\"\"\r\n"
              "\"SH\",\"Shift\",\"TextNoEdit\",\"\",\"early\",\"late\"\r\n"
              "\"QT\",\"Quantity\",\"Number\",\"\"\r\n");
}

// The old format writes Text for both the editable and the pick-only box, and oldFormatLost
// reports the dropped rules. Once only the number box remains, nothing is lost.
TEST(FieldbookTemplates, OldFormatKeepsTextAndNumberOnly)
{
    TFieldbookSettings s = Sample();
    s.oldUDTFormat = true;
    const TUDTExport old = ExportUDT(s);
    EXPECT_TRUE(old.oldFormatLost);
    EXPECT_NE(old.text.find("\"OP\",\"Operator\",\"Text\","), std::string::npos);
    EXPECT_NE(old.text.find("\"SH\",\"Shift\",\"Text\","), std::string::npos);
    EXPECT_NE(old.text.find("\"QT\",\"Quantity\",\"Number\","), std::string::npos);
    s.comboBoxes.erase(s.comboBoxes.begin(), s.comboBoxes.begin() + 2);
    EXPECT_FALSE(ExportUDT(s).oldFormatLost);
}

}  // namespace
