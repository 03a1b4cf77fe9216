// The user-data plug-in's definitions: the settings file, names, and the
// User Data Template files in both formats.
#include "FieldbookSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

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
    EXPECT_FALSE(loaded.PopUpMode());
}

TEST(FieldbookSettings, NamesThatWouldBreakTheFileAreRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Fieldbook.ini"));
    ASSERT_TRUE(SaveSettings(file, Sample()));
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray content = before.readAll();
    before.close();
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
    EXPECT_EQ(after.readAll(), content);
}

// The settings for all operators lie in a folder their group can write:
// there a Fieldbook.ini that another operator made a link to one of this
// operator's files is not saved through, and the save says why.
TEST(FieldbookSettings, ALinkPlantedInTheSharedFolderIsRefusedWithItsReason)
{
    QTemporaryDir shared, home;
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup));
    const QString keys = home.filePath(QStringLiteral("authorized_keys"));
    QFile victim(keys);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("ssh-ed25519 AAAA operator\n");
    victim.close();
    const QString file = shared.filePath(QStringLiteral("Fieldbook.ini"));
    ASSERT_TRUE(QFile::link(keys, file));
    QString error;
    EXPECT_FALSE(SaveSettings(file, Sample(), &error));
    EXPECT_EQ(error, QStringLiteral("Unable to write to %1: a link in a folder that other users can write is not "
                                    "followed")
                         .arg(file));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("ssh-ed25519 AAAA operator\n"));
}

TEST(FieldbookSettings, ProposedNamesAreInitialsMadeUnique)
{
    EXPECT_EQ(Initials("label is straight"), "LIS");
    EXPECT_EQ(Initials("  2nd pass--ok "), "2PO");
    TFieldbookSettings s;
    s.tickBoxes.push_back({"LIS", "label is straight", false, 2});
    EXPECT_EQ(s.UniqueName("LIS"), "LIS1");
    s.comboBoxes.push_back({});
    s.comboBoxes[0].name = "LIS1";
    EXPECT_EQ(s.UniqueName("lis"), "lis2");
    EXPECT_EQ(s.UniqueName("XY"), "XY");
}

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
    TFieldbookSettings s;
    AddUDFld(s, R"("A","Alpha")");
    AddUDFld(s, "");
    EXPECT_TRUE(s.tickBoxes.empty() && s.comboBoxes.empty());
}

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
    EXPECT_EQ(ExportUDT(s).text,
              "\"LA\",\"Label applied\",\"Yes/No\",\"Yes\",1\r\n"
              "\"BX\",\"Boxed \"\"well\"\"\",\"Yes/No\",\"No\",0\r\n"
              "\"NC\",\"No care\",\"Yes/No\",\"No\",2\r\n"
              "\"OP\",\"Operator\",\"TextNoBlank\",\"Ann\",\"Ann\",\"Bob, jr.\",\"say \"\"x\"\"\"\r\n"
              "\"SH\",\"Shift\",\"TextNoEdit\",\"\",\"early\",\"late\"\r\n"
              "\"QT\",\"Quantity\",\"Number\",\"\"\r\n");
}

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
