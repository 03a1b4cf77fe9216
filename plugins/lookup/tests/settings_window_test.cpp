// The settings window over the plug-in's settings: what it shows for a file,
// what it writes back, the result formats, reset, and the settings file's
// privacy (the connection password).
#include "SettingsForm.h"
#include "SettingsFormRules.h"
#include "SettingsPath.h"
#include "Win1252.h"
#include "qt_application.h"
#include "save_faults.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QGroupBox>

#include <functional>

namespace {

using lookup_test::WindowFixture;

class SettingsWindow : public WindowFixture {
protected:
    // The Qt application is ensured before the fixture's own setup, since widgets cannot be made
    // without one.
    void SetUp() override
    {
        qv_test::EnsureApplication("lookup_window_tests");
        WindowFixture::SetUp();
    }

    // Every key of every section, as "section/key=value" lines.
    static QStringList Contents(const QString &file)
    {
        const TIniFile ini(file);
        QStringList out;
        for (const QString &section : ini.ReadSections())
            for (const QString &line : ini.ReadSectionValues(section))
                out << section + u'/' + line;
        // Sorted, so two files with the same keys compare equal whatever order their sections and
        // keys were written in.
        out.sort();
        return out;
    }
};

TEST_F(SettingsWindow, AnEmptyFileShowsTheDefaults)
{
    // Nothing has been written to the settings file yet; the window must still open on the
    // Database tab showing every default.
    Load();
    TSettingsEditor editor(*plugin_);
    TSettingsForm form(*plugin_, editor);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Lookup Settings"));
    EXPECT_EQ(form.PageControl->tabText(form.PageControl->currentIndex()), QStringLiteral("&Database"));
    // The defaults that are on, then those that are off; each failure names the box by its object
    // name.
    for (QCheckBox *on : {form.CBInsertNew, form.CBReturnNotFound, form.CBNotFoundError, form.CBConfigButton,
                          form.CBReturnKey, form.CBWarnNoIndex, form.CBWarnOnDuplicates, form.CBEnabled})
        EXPECT_TRUE(on->isChecked()) << on->objectName().toStdString();
    for (QCheckBox *off : {form.CBBlankError, form.CBKey, form.CBPromptForRef, form.CBIgnoreCase})
        EXPECT_FALSE(off->isChecked()) << off->objectName().toStdString();
    EXPECT_EQ(form.ENotFoundMsg->text(), QStringLiteral("Not Found"));
    EXPECT_EQ(form.EBlankDescMsg->text(), QStringLiteral("(blank)"));
    EXPECT_EQ(form.EDBErrorMsg->text(), QStringLiteral("Database Error"));
    EXPECT_EQ(form.EDesc->text(), QStringLiteral("Lookup"));
    EXPECT_EQ(form.EFormatFound->text(), QStringLiteral("%6:s"));
    EXPECT_EQ(form.EFormatNotFound->text(), QStringLiteral("%3:s:%6:s"));
    EXPECT_EQ(form.EDelimiter->text(), QStringLiteral(":"));
    EXPECT_EQ(form.ECustomDelimChar->text(), QStringLiteral(","));
    EXPECT_EQ(form.ECustomQuoteChar->text(), QStringLiteral("\""));
    // The sample of the EAN tab, with the default parsing.
    EXPECT_EQ(form.PSample->text(), QStringLiteral("5012345678900"));
    // Saved back, the texts at their defaults are not written.
    form.OKClick();
    const TIniFile ini(ini_);
    for (const char *key : {"NotFoundMsg", "BlankDescMsg", "DBErrorMsg", "Desc"})
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("Options"), QString::fromLatin1(key))) << key;
}

// A file that changes every option from its default, over a CSV source:
// what the window shows and writes back is what the file holds, and load,
// save, load gives the same file.
TEST_F(SettingsWindow, LoadSaveLoadThroughTheWindowIsTheIdentity)
{
    lookup_test::WriteFile(Path("items.csv"), "code;name;price;note\r\nA1;Alpha;1;\r\nB2;Bravo;2;\r\n");
    QByteArray file = "[Database]\r\nLocalFileName=" + Path("items.csv").toUtf8() + "\r\n";
    // Every option differs from its default; the empty ConnectionStr, TableName and LogField keys
    // and the escaped \x1D and \t texts must be written back exactly as they stand.
    file += "LookupField=name\r\nOrderByField=price\r\nOrderDescending=1\r\nIgnoreCase=1\r\nPartialMatch=1\r\n"
            "WarnOnDuplicates=0\r\nWarnNoIndex=0\r\nPromptForRef=1\r\nSQLDialect=2\r\nSQLSpaceColDelim=3\r\n"
            "ConnectionStr=\r\nTableName=\r\nLogField=\r\n"
            "[ProdFields]\r\ncode=1\r\nname=0\r\nprice=1\r\nnote=0\r\n"
            "[LogField]\r\nFound=F\r\nNewRec=N\r\nMismatch=M\r\n"
            "[Options]\r\nInsertNew=0\r\nReturnNotFound=0\r\nReturnKey=0\r\nNotFoundMsg=Unknown\r\n"
            "NotFoundError=0\r\nBlankError=1\r\nBlankDescMsg=-\r\nDBErrorMsg=DB down\r\nDesc=Stock\r\n"
            "ConfigButton=0\r\n"
            "[Returns]\r\nDatabase=1\r\nTable=1\r\nLookupIndex=1\r\nKey=1\r\nProductField=1\r\nDuplicateCount=1\r\n"
            "Delimiter=|\r\nFormatFound=%3:s=%6:s\r\nFormatNotFound=%3:s?\r\n"
            "[Settings]\r\nCustomDelimChar=;\r\nCustomQuoteChar='\r\n"
            "[Fenwick]\r\nFieldNamesInFirstRecord=1\r\n"
            "[Parsing.EAN]\r\nEnabled=1\r\nFixLen=2\r\nPrefix=\\x1D\r\nPadChar=0\r\nSuffix=\\t\r\nLTrunc=1\r\n"
            "FixedL=12\r\nRTrunc=1\r\nAddons=1\r\nEAN13=0\r\nEAN8=0\r\nUPC=0\r\nExpand=0\r\nOther=0\r\n"
            "[Parsing.C128]\r\nEnabled=0\r\nFixLen=1\r\nPrefix=P\r\nPadChar=\r\nSuffix=\r\nLTrunc=0\r\nFixedL=8\r\n"
            "RTrunc=2\r\nEAN128=0\r\nRemoveF1=1\r\nExtractGTIN=0\r\nGTINStart=0\r\nGTINSearch=0\r\nOther=0\r\n"
            "[Parsing.RSS]\r\nEnabled=1\r\nFixLen=0\r\nPrefix=\r\nPadChar=\r\nSuffix=\r\nLTrunc=0\r\nFixedL=0\r\n"
            "RTrunc=0\r\nDatabar14Limited=0\r\nDatabarExpanded=0\r\nDatabarExtractGTIN=0\r\n";
    lookup_test::WriteFile(ini_, file);
    Load();
    ASSERT_EQ(plugin_->LoadError(), "");
    TSettingsEditor editor(*plugin_);
    TSettingsForm form(*plugin_, editor);
    // The lookup and order fields are shown by name, matching the LookupField and OrderByField
    // keys.
    EXPECT_EQ(form.CBLookupIndexField->currentText(), QStringLiteral("name"));
    EXPECT_EQ(form.CBOrderByField->currentText(), QStringLiteral("price"));
    EXPECT_TRUE(form.CBOrderDescending->isChecked());
    // The list keeps the CSV's column order: price at 2 is ticked and name at 1 is not, as
    // ProdFields says.
    ASSERT_EQ(form.CLBProductFields->count(), 4);
    EXPECT_EQ(form.CLBProductFields->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(form.CLBProductFields->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form.EFormatFound->text(), QStringLiteral("%3:s=%6:s"));
    EXPECT_EQ(form.EPrefix->text(), QStringLiteral("\\x1D"));
    EXPECT_EQ(form.ESuffix->text(), QStringLiteral("\\t"));
    EXPECT_EQ(form.LProductFields->text(), QStringLiteral("Sea&rch Fields:"));
    // A stored option the window did not show would be lost here.
    form.OKClick();
    // once is the saved file; original reads the same file only so that a failure message can say
    // what value a key became.
    const QStringList once = Contents(ini_);
    const TIniFile original(ini_);
    // Every key of the hand-written file stands in the saved file with its
    // value (booleans as 1 and 0).
    QString section;
    // The hand-written file is split on \n and trimmed, which drops each \r; a [header] line sets
    // the current section, and every key=value line must appear in the saved contents as
    // section/key=value.
    for (const QByteArray &raw : file.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[')) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        EXPECT_TRUE(once.contains(section + u'/' + line))
            << (section + u'/' + line).toStdString() << " became "
            << original.ReadString(section, line.left(eq), QStringLiteral("<none>")).toStdString();
    }

    // Load, save, load again: the same file.
    NewPlugin();
    // A fresh plugin loads the saved file and saves it through a new window; equality with once
    // shows the round trip neither loses nor adds a key.
    Load();
    TSettingsEditor editor2(*plugin_);
    TSettingsForm form2(*plugin_, editor2);
    form2.OKClick();
    EXPECT_EQ(Contents(ini_), once);
}

TEST_F(SettingsWindow, StoredFormatsAreMendedAndTheSimpleFormatIsBuilt)
{
    // An older format without the duplicate count: its "%5" was the values.
    const std::pair<const char *, const char *> formats[] = {
        {"%3:s:%5:s", "%3:s:%6:s"}, {"%5:s|%5:s", "%6:s|%5:s"}, {"%5:s %6:s", "%5:s %6:s"},
        {"%0:s%1:s", "%0:s%1:s"},   {"", ""},
    };
    // Each stored FormatFound is written, loaded by a new plugin and shown: a lone %5 becomes %6,
    // a repeated %5 changes only at its first place, and a format with %6, one without %5 and an
    // empty one are left alone.
    for (const auto &[stored, shown] : formats) {
        TIniFile(ini_).WriteString(QStringLiteral("Returns"), QStringLiteral("FormatFound"),
                                   QString::fromLatin1(stored));
        NewPlugin();
        Load();
        TSettingsEditor editor(*plugin_);
        TSettingsForm form(*plugin_, editor);
        EXPECT_EQ(form.EFormatFound->text(), QString::fromLatin1(shown)) << stored;
    }
    // With the default file, changing the delimiter and the boxes rebuilds both formats at once,
    // before any OK.
    NewPlugin();
    Load();
    TSettingsEditor editor(*plugin_);
    TSettingsForm form(*plugin_, editor);
    form.EDelimiter->setText(QStringLiteral("/"));
    // CBKey adds %3 to the found format and CBReturnKey, now off, takes %3 out of the not-found
    // one; the duplicate count adds %5 to both.
    form.CBKey->setChecked(true);
    form.CBDuplicateCount->setChecked(true);
    form.CBReturnKey->setChecked(false);
    EXPECT_EQ(form.EFormatFound->text(), QStringLiteral("%3:s/%5:s/%6:s"));
    EXPECT_EQ(form.EFormatNotFound->text(), QStringLiteral("%5:s/%6:s"));
    // With every return box on, the found format lists all seven arguments in order with the
    // chosen delimiter.
    form.CBDatabase->setChecked(true);
    form.CBTable->setChecked(true);
    form.CBLookupIndex->setChecked(true);
    form.CBProductField->setChecked(true);
    EXPECT_EQ(form.EFormatFound->text(), QStringLiteral("%0:s/%1:s/%2:s/%3:s/%4:s/%5:s/%6:s"));
}

TEST_F(SettingsWindow, ResetRemovesEverySettingItNames)
{
    lookup_test::WriteFile(ini_, "[Database]\r\nConnectionStr=x\r\nLookupField=code\r\n"
                                 "[ProdFields]\r\nname=1\r\n[LogField]\r\nFound=F\r\n"
                                 "[AliasDirs]\r\nProviderSQLiteDataSourcexdb=items\r\n"
                                 "[ProviderSQLiteDataSourcexdb.items]\r\nLookupField=code\r\n"
                                 "[/data/items.csv]\r\nLookupField=code\r\n"
                                 "[Options]\r\nDesc=Stock\r\n[Parsing.EAN]\r\nEnabled=0\r\n");
    // The first reset is declined at its first question, so the file must stay the same byte for
    // byte.
    const QByteArray before = lookup_test::ReadFile(ini_);
    prompts_->confirms = {false};
    plugin_->ResetSettings(ini_.toStdString());
    EXPECT_EQ(lookup_test::ReadFile(ini_), before);

    // The reset is confirmed but the second question declined: every section goes except
    // Parsing.EAN, and the settings in force return to their defaults.
    prompts_->confirms = {true, false};
    plugin_->ResetSettings(ini_.toStdString());
    EXPECT_EQ(TIniFile(ini_).ReadSections(), QStringList{QStringLiteral("Parsing.EAN")});
    EXPECT_EQ(plugin_->Settings().Desc, "Lookup");
    EXPECT_TRUE(plugin_->Settings().LookupField.empty());

    // Both answers yes: the parsing section goes too, and EAN lookup is enabled again although the
    // file had switched it off.
    prompts_->confirms = {true, true};
    plugin_->ResetSettings(ini_.toStdString());
    EXPECT_TRUE(TIniFile(ini_).ReadSections().isEmpty());
    EXPECT_TRUE(plugin_->Settings().Parsing.Symbology[symEAN].Enabled);
}

// A connection password stays the connection string's: no section or key
// name holds it, no question shows it, and only the owner reads the file.
TEST_F(SettingsWindow, TheConnectionPasswordStaysInItsPlace)
{
    const QString db = Path("stock.db");
    lookup_test::MakeSQLite(db, {QStringLiteral("create table items (code text, name text)"),
                                 QStringLiteral("create table other (a text, b text)")});
    const std::string password = "Zq9-secret";
    const std::string connection = "Provider=SQLite;Data Source=" + db.toStdString() + ";Password=" + password;
    Load();
    TSettingsEditor editor(*plugin_);
    // The connection string carries a password; the editor uses it to list the tables, and
    // choosing "other" returns no error text.
    editor.EditConnection(connection);
    EXPECT_EQ(plugin_->Tables(), (std::vector<std::string>{"items", "other"}));
    EXPECT_EQ(editor.ChooseTable("other"), "");
    // A tick and a lookup field give the table's per-table section something to save.
    editor.TickField(0, true);
    editor.SetLookupField("b");
    plugin_->SaveSettings(ini_.toStdString());
    const TIniFile ini(ini_);
    // No section or key name may contain the password, including the sections and AliasDirs keys
    // built from ConnectionKey.
    for (const QString &section : ini.ReadSections()) {
        EXPECT_FALSE(section.contains(QString::fromStdString(password))) << section.toStdString();
        for (const QString &key : ini.ReadSection(section))
            EXPECT_FALSE(key.contains(QString::fromStdString(password))) << key.toStdString();
    }
    // AliasDirs maps the connection's key to the chosen table.
    EXPECT_EQ(ini.ReadString(QStringLiteral("AliasDirs"), QString::fromStdString(ConnectionKey(connection)), {}),
              QStringLiteral("other"));
    // The User bits are masked off because Qt reports them for the current user next to the Owner
    // bits; what remains must be owner read and write, with no group or other bits.
    EXPECT_EQ(QFile::permissions(ini_) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner);

    // The table is gone at the next load: the question names the database
    // without its password, and does what it asks.
    lookup_test::MakeSQLite(db, {QStringLiteral("drop table other")});
    struct Case {
        LookupPrompts::DatabaseAnswer answer;
        bool kept;
    };
    // ignore and yes keep the connection both in the file and in force, no clears both; each case
    // uses a new plugin so the question is asked afresh.
    const Case cases[] = {{LookupPrompts::DatabaseAnswer::ignore, true},
                          {LookupPrompts::DatabaseAnswer::yes, true},
                          {LookupPrompts::DatabaseAnswer::no, false}};
    for (const Case &c : cases) {
        NewPlugin();
        prompts_->databaseAnswer = c.answer;
        Load();
        // Each load asks exactly one question.
        ASSERT_EQ(prompts_->asked.size(), 1u);
        const std::string &question = prompts_->asked[0];
        // rfind at 0 is a prefix test: the question names the database in its display form,
        // without the password.
        EXPECT_EQ(question.rfind("An error occurred whilst trying to initialise database \"Provider=SQLite;Data Source="
                                 + db.toStdString() + "\".Do you want to try to access this database the next time",
                                 0),
                  0u)
            << question;
        EXPECT_EQ(question.find(password), std::string::npos) << question;
        const TIniFile after(ini_);
        EXPECT_EQ(after.ReadString(QStringLiteral("Database"), QStringLiteral("ConnectionStr"), {}).isEmpty(), !c.kept);
        EXPECT_EQ(plugin_->Settings().ConnectionStr.empty(), !c.kept);
    }
    // Not tried again: the next load asks nothing.
    NewPlugin();
    Load();
    EXPECT_TRUE(prompts_->asked.empty());
}

// A settings file with a password that was written by hand, readable by
// others: loading it logs a warning, once, and every save of the plug-in
// leaves it readable by its owner only, the password still in place.
TEST_F(SettingsWindow, AReadablePasswordIsWarnedOfAndEverySaveMakesTheFilePrivate)
{
    const QString db = Path("stock.db");
    lookup_test::MakeSQLite(db, {QStringLiteral("create table items (code text, name text)")});
    const std::string connection = "Provider=SQLite;Data Source=" + db.toStdString() + ";Password=Zq9-secret";
    const std::string file = ini_.toStdString();
    struct Case {
        const char *what;
        std::function<void(TLookupPlugin &, lookup_test::ScriptedPrompter &)> save;
    };
    // Four ways the plug-in writes the file; each must leave it readable by its owner only.
    const Case cases[] = {
        {"OK in the settings window", [&](TLookupPlugin &p, auto &) { p.SaveSettings(file); }},
        {"a typed connection", [&](TLookupPlugin &p, auto &) { TSettingsEditor(p).ConnectionTyped(connection); }},
        {"a chosen table", [&](TLookupPlugin &p, auto &) { EXPECT_EQ(TSettingsEditor(p).ChooseTable("items"), ""); }},
        {"reset",
         [&](TLookupPlugin &p, lookup_test::ScriptedPrompter &prompts) {
             prompts.confirms = {true, false};
             p.ResetSettings(file);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from a hand-written file that holds the password, made 0644.
        lookup_test::WriteFile(ini_, QByteArray("[Database]\r\nConnectionStr=") + connection.c_str()
                                         + "\r\nLocalFileName=\r\n");
        ASSERT_TRUE(
            QFile::setPermissions(ini_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        NewPlugin();
        std::vector<std::string> logged;
        plugin_->log = [&logged](const std::string &line) { logged.push_back(line); };
        // A second Load on the same plugin must not log the warning again.
        Load();
        Load();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0], "Lookup: warning: the settings file \"" + file
                                 + "\" holds a database password and other users can read it (mode 0644); it is "
                                   "made readable by its owner only at the next save of the settings");
        EXPECT_EQ(logged[0].find("Zq9-secret"), std::string::npos);
        c.save(*plugin_, *prompts_);
        EXPECT_EQ(QFile::permissions(ini_) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner);
        // The reset used here removes the connection string, so only the other three cases check
        // that it survived.
        if (std::string(c.what) != "reset") {
            EXPECT_EQ(TIniFile(ini_).ReadString(QStringLiteral("Database"), QStringLiteral("ConnectionStr"), {}),
                      QString::fromStdString(connection));
        }
        // A fresh plugin loading the now-private file logs nothing more, so the log still holds
        // just the first warning.
        NewPlugin();
        plugin_->log = [&logged](const std::string &line) { logged.push_back(line); };
        Load();
        EXPECT_EQ(logged.size(), 1u) << "a private file was warned of";
    }
}

// A home folder with an accented name: the plug-in reads the settings file
// the host names (in the file system's encoding) and the CSV table in an
// accented folder that it names, saves back into the same file (making it
// private) and nowhere else, and the window shows the warning about the
// readable password that was logged.
TEST_F(SettingsWindow, SettingsUnderAnAccentedHomeAreReadSavedInPlaceAndTheirWarningShown)
{
    // Both the home-like settings folder and the table folder carry an accented letter.
    const QString folder = dir_.filePath(QStringLiteral("jos\u00e9/.config/Qelvar/Verifier"));
    const QString tables = dir_.filePath(QStringLiteral("tables \u00e9"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(tables));
    const QString table = tables + QStringLiteral("/caf\u00e9.csv");
    lookup_test::WriteFile(table, "code,name\r\nA1,Alpha\r\nB2,Bravo\r\n");
    const QString ini = folder + QStringLiteral("/lookup.ini");
    // As the suite writes settings files: Windows-1252.
    lookup_test::WriteFile(ini, StringToWin1252(QStringLiteral("[Database]\r\nLocalFileName=") + table
                                                + QStringLiteral("\r\nConnectionStr=Provider=PostgreSQL;Host=db;"
                                                                 "Password=Zq9-secret\r\nLookupField=code\r\n"
                                                                 "[ProdFields]\r\nname=1\r\n[Fenwick]\r\n"
                                                                 "FieldNamesInFirstRecord=1\r\n[Options]\r\n"
                                                                 "Desc=Caf\u00e9\r\n")));
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // The host hands the path over as bytes in the file system's encoding, which encodeName gives.
    const std::string file = QFile::encodeName(ini).toStdString();
    std::vector<std::string> logged;
    plugin_->log = [&logged](const std::string &line) { logged.push_back(line); };
    plugin_->LoadSettings(file);
    ASSERT_EQ(plugin_->LoadError(), "");
    EXPECT_EQ(plugin_->Settings().Desc, "Caf\xE9");
    EXPECT_EQ(plugin_->Settings().FieldNames, (std::vector<std::string>{"code", "name"}));
    // Looking up B2 returns the ticked name column, Bravo, so the accented CSV path was opened.
    const qmxkit::Answer answer = plugin_->Run(4, "B2", 0);
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.output, "Bravo");
    const QString warning = QStringLiteral("Lookup: warning: the settings file \"") + ini
                            + QStringLiteral("\" holds a database password and other users can read it (mode 0644); "
                                             "it is made readable by its owner only at the next save of the settings");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(QString::fromStdString(logged[0]), warning);

    TSettingsEditor editor(*plugin_);
    TSettingsForm form(*plugin_, editor);
    // The window shows the warning that was logged; after OK makes the file private, ToControls
    // hides and clears it.
    EXPECT_EQ(form.LPasswordWarning->text(), warning);
    EXPECT_TRUE(form.LPasswordWarning->isVisibleTo(&form));
    form.OKClick();
    EXPECT_EQ(QFile::permissions(ini) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner);
    form.ToControls();
    EXPECT_FALSE(form.LPasswordWarning->isVisibleTo(&form));
    EXPECT_EQ(form.LPasswordWarning->text(), QString());
    // Saved in place: the path and the description read back, and no other
    // folder was made.
    const TIniFile saved(ini);
    EXPECT_EQ(saved.ReadString(QStringLiteral("Database"), QStringLiteral("LocalFileName"), {}), table);
    EXPECT_EQ(saved.ReadString(QStringLiteral("Options"), QStringLiteral("Desc"), {}), QStringLiteral("Caf\u00e9"));
    // The temporary folder holds only common and the two folders made here, so the save created no
    // other settings folder.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("common"), QStringLiteral("jos\u00e9"), QStringLiteral("tables \u00e9")}));
    // A new plugin reading the saved file finds the same table and still looks up A1.
    NewPlugin();
    plugin_->LoadSettings(file);
    EXPECT_EQ(PathQ(plugin_->Settings().LocalFileName), table);
    EXPECT_EQ(plugin_->Run(4, "A1", 0).output, "Alpha");
}

// A local file whose path the settings file cannot hold is refused with the
// shared message, before anything changes: the source stays as it was.
TEST_F(SettingsWindow, ALocalFileThatTheSettingsFileCannotHoldIsRefused)
{
    lookup_test::WriteFile(Path("items.csv"), "code,name\r\nA1,Alpha\r\n");
    lookup_test::WriteFile(ini_, "[Database]\r\nLocalFileName=" + Path("items.csv").toUtf8()
                                     + "\r\nLookupField=code\r\n[Fenwick]\r\nFieldNamesInFirstRecord=1\r\n");
    Load();
    // The folder name has letters that Windows-1252 lacks, so a path inside it cannot be stored in
    // the settings file.
    const QString folder = dir_.filePath(QStringLiteral("\u0141\u00f3d\u017a tables"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString other = folder + QStringLiteral("/items.csv");
    lookup_test::WriteFile(other, "code,name\r\nZ9,Zulu\r\n");
    TSettingsEditor editor(*plugin_);
    TSettingsForm form(*plugin_, editor);
    QStringList shown;
    form.showMessage = [&shown](const QString &text) { shown << text; };
    // The file dialog is replaced by a function that returns that path, so BOpen goes straight to
    // the refusal.
    form.chooseLocalFile = [&other] { return other; };
    form.BOpen->click();
    EXPECT_EQ(shown, QStringList{PathNotStorableMessage(QStringLiteral("Local file"), other)});
    // After the refusal the old file is still the source: A1 is still found, and OK writes the old
    // path back.
    EXPECT_EQ(PathQ(plugin_->Settings().LocalFileName), Path("items.csv"));
    EXPECT_EQ(plugin_->Run(4, "A1", 0).output, "Alpha");
    form.OKClick();
    EXPECT_EQ(TIniFile(ini_).ReadString(QStringLiteral("Database"), QStringLiteral("LocalFileName"), {}),
              Path("items.csv"));
}

TEST_F(SettingsWindow, PerTableFieldSettingsFollowTheChosenTable)
{
    const QString db = Path("shop.db");
    lookup_test::MakeSQLite(db, {QStringLiteral("create table items (code text, name text, price text)"),
                                 QStringLiteral("create table parts (part text, maker text, size text)")});
    const std::string connection = "Provider=SQLite;Data Source=" + db.toStdString();
    TIniFile ini(ini_);
    // The parts table's section, named by the connection key plus ".parts", sets lookup and order
    // fields, descending order and a tick on size.
    const QString section = QString::fromStdString(ConnectionKey(connection) + ".parts");
    ini.WriteString(section, QStringLiteral("LookupField"), QStringLiteral("maker"));
    ini.WriteString(section, QStringLiteral("OrderByField"), QStringLiteral("size"));
    ini.WriteBool(section, QStringLiteral("OrderDescending"), true);
    ini.WriteBool(section, QStringLiteral("size"), true);
    Load();
    TSettingsEditor editor(*plugin_);
    TSettingsForm form(*plugin_, editor);
    // editConnection is replaced so the button returns the connection without a dialog.
    form.editConnection = [&](const QString &) { return QString::fromStdString(connection); };
    form.BEditConnection->click();
    // A table without a section: the first field, only the second ticked
    // (and so in a section without that field's key).
    EXPECT_EQ(form.CBTableName->currentText(), QStringLiteral("items"));
    EXPECT_EQ(form.CBLookupIndexField->currentText(), QStringLiteral("code"));
    EXPECT_EQ(plugin_->Settings().CheckedFieldNames(","), "name");
    EXPECT_EQ(form.CBOrderByField->currentText(), QString());
    EXPECT_FALSE(form.CBOrderDescending->isChecked());
    std::vector<QString> shown;
    form.showMessage = [&](const QString &text) { shown.push_back(text); };
    // With debug messages on, choosing a table shows exactly one UpdateFieldLists message, so the
    // field lists were rebuilt once.
    form.CBDebugMessages->setChecked(true);
    // setCurrentText does not emit activated, so the signal is sent by hand with index 1, the
    // parts row.
    form.CBTableName->setCurrentText(QStringLiteral("parts"));
    Q_EMIT form.CBTableName->activated(1);
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("UpdateFieldLists")});
    form.CBDebugMessages->setChecked(false);
    EXPECT_EQ(form.CBLookupIndexField->currentText(), QStringLiteral("maker"));
    EXPECT_EQ(form.CBOrderByField->currentText(), QStringLiteral("size"));
    EXPECT_TRUE(form.CBOrderDescending->isChecked());
    // maker is the second field and the section has no maker key, so it is ticked as the second
    // field is; size is ticked by its key.
    EXPECT_EQ(plugin_->Settings().CheckedFieldNames(","), "maker,size");
    EXPECT_TRUE(form.CBInsertNew->isEnabled());
    // Choosing the table records it in AliasDirs at once, before any OK.
    EXPECT_EQ(TIniFile(ini_).ReadString(QStringLiteral("AliasDirs"), QString::fromStdString(ConnectionKey(connection)),
                                        {}),
              QStringLiteral("parts"));
    // names has one entry for each of the four pages, so the page count must not grow past four.
    for (int page = 0; page < form.PageControl->count(); ++page) {
        form.PageControl->setCurrentIndex(page);
        static const char *const names[] = {"lookup_settings_database.png", "lookup_settings_fields.png",
                                            "lookup_settings_parsing.png", "lookup_settings_results.png"};
        Shot(&form, names[page]);
    }
    // The Code 128 tab shows its own options in the EAN group's place.
    form.PageControl->setCurrentIndex(2);
    // symC128 is also the index of the Code 128 tab.
    form.TCSymbology->setCurrentIndex(symC128);
    EXPECT_EQ(form.CBEnabled->text(), QStringLiteral("Enable lookup for Code 128"));
    EXPECT_TRUE(form.GBCode128Options->isVisibleTo(&form));
    EXPECT_FALSE(form.GBEANOptions->isVisibleTo(&form));
    Shot(&form, "lookup_settings_parsing_c128.png");
}

TEST_F(SettingsWindow, FieldNamesFromTheFirstRecordKeepTheChoicesByPosition)
{
    lookup_test::WriteFile(Path("plain.csv"), "code,name,price\r\nA1,Alpha,1\r\n");
    Load();
    TSettingsEditor editor(*plugin_);
    // OpenLocalFile returns empty text when it succeeds.
    ASSERT_EQ(editor.OpenLocalFile(Path("plain.csv").toStdString()), "");
    // No schema file: numbered names; the first is the lookup field and
    // the second ticked.
    ASSERT_EQ(plugin_->Settings().FieldNames, (std::vector<std::string>{"Field1", "Field2", "Field3"}));
    EXPECT_EQ(plugin_->Settings().LookupField, "Field1");
    // Switching to names from the first record keeps the choices by position: the lookup field
    // Field1 becomes code and the ticked Field2 becomes name.
    editor.SetFieldNamesInFirstRecord(true);
    ASSERT_EQ(plugin_->Settings().FieldNames, (std::vector<std::string>{"code", "name", "price"}));
    EXPECT_EQ(plugin_->Settings().LookupField, "code");
    EXPECT_EQ(plugin_->Settings().CheckedFieldNames(","), "name");
    editor.SetLookupField("price");
    editor.TickField(0, true);
    editor.TickField(1, false);
    // Renaming field 0, now ticked, carries its tick to ean; the lookup field price is untouched.
    ASSERT_TRUE(editor.RenameField(0, "ean"));
    EXPECT_EQ(plugin_->Settings().CheckedFieldNames(","), "ean");
    EXPECT_EQ(plugin_->Settings().LookupField, "price");
    // A rename to a name another field already has is refused.
    EXPECT_FALSE(editor.RenameField(1, "name"));
    plugin_->Settings().PromptForRef = false;
    // Run looks 1 up in the price column and returns that row's ticked ean column, A1.
    EXPECT_EQ(plugin_->Run(symC39, "1", 0).output, "A1");
}

// OK saves, Cancel discards; closing any other way asks, and does what the
// answer says.
TEST_F(SettingsWindow, ClosingSavesOrDiscardsAsAnswered)
{
    Load();
    TSettingsEditor editor(*plugin_);
    TSettingsForm form(*plugin_, editor);
    // askSaveChanges answers 0 to save, 1 to discard and 2 to keep the window open; asked counts
    // the questions.
    int answer = 2;
    int asked = 0;
    form.askSaveChanges = [&] {
        ++asked;
        return answer;
    };
    const auto desc = [&] {
        return TIniFile(ini_).ReadString(QStringLiteral("Options"), QStringLiteral("Desc"), QStringLiteral("<none>"));
    };
    struct Case {
        const char *how;
        int answer;
        bool open;
        const char *stored, *shown;
    };
    const Case cases[] = {
        {"escape, cancel", 2, true, "<none>", "Edited"},
        {"close, no", 1, false, "<none>", "Lookup"},
        {"close, yes", 0, false, "Edited", "Edited"},
    };
    for (const Case &c : cases) {
        form.show();
        form.EDesc->setText(QStringLiteral("Edited"));
        answer = c.answer;
        // rfind at 0 is a prefix test that chooses reject for the escape case and close for the
        // others.
        if (std::string(c.how).rfind("escape", 0) == 0)
            form.reject();
        else
            form.close();
        EXPECT_EQ(form.isVisible(), c.open) << c.how;
        EXPECT_EQ(desc(), QString::fromLatin1(c.stored)) << c.how;
        EXPECT_EQ(form.EDesc->text(), QString::fromLatin1(c.shown)) << c.how;
    }
    // Each of the three closes asked once.
    EXPECT_EQ(asked, 3);
    // Cancel reloads without asking; OK saves without asking.
    form.show();
    form.EDesc->setText(QStringLiteral("Other"));
    // Cancel goes back to the stored Edited without asking.
    form.CancelClick();
    EXPECT_EQ(form.EDesc->text(), QStringLiteral("Edited"));
    form.EDesc->setText(QStringLiteral("Lookup"));
    form.OKClick();
    EXPECT_EQ(desc(), QStringLiteral("<none>"));
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(form.isVisible());
}

// OK in the settings window, and a CSV field renamed there, on a full disk:
// the window says which file was not written and why, the file keeps what
// it held, and what the plug-in goes on with is what the file holds.
TEST_F(SettingsWindow, AFullDiskIsToldAndTheFileDecidesWhatIsInForce)
{
    // The CSV has no header row; its field names come from elsewhere, which is why the rename
    // below writes items.sch.
    lookup_test::WriteFile(Path("items.csv"), "A1,Alpha\r\nB2,Bravo\r\n");
    TIniFile(ini_).WriteString(QStringLiteral("Database"), QStringLiteral("LocalFileName"), Path("items.csv"));
    Load();
    ASSERT_EQ(plugin_->LoadError(), "");
    TSettingsEditor editor(*plugin_);
    TSettingsForm form(*plugin_, editor);
    QStringList shown;
    form.showMessage = [&shown](const QString &text) { shown << text; };
    int renamed = 0;
    QString newName;
    form.askFieldName = [&newName](const QString &) { return newName; };
    form.ToControls();
    form.show();
    // told joins and clears what was shown since the last attempt; an empty text means no failure
    // was reported, so the write went through.
    const auto told = [&shown](std::string &message) {
        message = shown.join(u'|').toStdString();
        shown.clear();
        return message.empty();
    };
    int saved = 0;
    // Each entry names the file a step writes and what that file holds beforehand; its step fills
    // message with what was shown and returns whether the write went through.
    qvtest::ExpectFailedSavesKeepOldFiles({
        {"OK", ini_.toStdString(),
         "[Database]\r\nLocalFileName=" + Path("items.csv").toStdString() + "\r\n[Options]\r\nNotFoundMsg=Missing\r\n",
         false,
         [&](std::string &message) {
             // Each attempt types a new text, so a written save can be told apart from an earlier
             // one.
             const QString typed = QStringLiteral("Missing %1").arg(++saved);
             form.ENotFoundMsg->setText(typed);
             form.findChild<QPushButton *>(QStringLiteral("BOK"))->click();
             const bool written = told(message);
             // In force: what the file holds, and the window shows it.
             const std::string inFile = written ? typed.toStdString() : "Missing";
             EXPECT_EQ(plugin_->Settings().NotFoundMsg, inFile);
             EXPECT_EQ(form.ENotFoundMsg->text().toStdString(), inFile);
             EXPECT_EQ(form.isVisible(), !written) << "a window whose OK failed stays open";
             // Z9 is not in the CSV, so the output is the key, a colon and the not-found message
             // in force.
             EXPECT_EQ(plugin_->Run(symC39, "Z9", 0).output, "Z9:" + inFile);
             // The window is shown again so the next attempt starts from an open window.
             form.show();
             if (!written) {
                 EXPECT_NE(message.find(ini_.toStdString()), std::string::npos) << message;
             }
             return written;
         }},
        {"a result field ticked", ini_.toStdString(),
         "[Database]\r\nLocalFileName=" + Path("items.csv").toStdString() + "\r\n", false,
         [&](std::string &message) {
             QListWidgetItem *item = form.CLBProductFields->item(0);
             // Toggling a tick writes the settings file at once, with no OK.
             item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
             const bool written = told(message);
             if (!written) {
                 EXPECT_NE(message.find(ini_.toStdString()), std::string::npos) << message;
             }
             return written;
         }},
        {"a field renamed", Path("items.sch").toStdString(), "[items]\r\nField1=Code,Char\r\nField2=Name,Char\r\n",
         false,
         [&](std::string &message) {
             // Each rename uses a fresh label; it is written to the items.sch schema file beside
             // the CSV, not to the settings file.
             newName = QStringLiteral("Label%1").arg(++renamed);
             const std::string before = plugin_->Settings().FieldNames.at(1);
             QListWidgetItem *item = form.CLBProductFields->item(1);
             // A double click asks for the new name through askFieldName.
             Q_EMIT form.CLBProductFields->itemDoubleClicked(item);
             const bool written = told(message);
             // A failed schema write must leave the old name both in the settings and in the list.
             EXPECT_EQ(plugin_->Settings().FieldNames.at(1), written ? newName.toStdString() : before);
             EXPECT_EQ(form.CLBProductFields->item(1)->text().toStdString(), plugin_->Settings().FieldNames.at(1));
             if (!written) {
                 EXPECT_NE(message.find("items.sch"), std::string::npos) << message;
             }
             return written;
         }},
    });
}

}  // namespace
