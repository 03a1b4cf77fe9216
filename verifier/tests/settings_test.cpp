/*
 * Tests the verifier's settings: where the per-user and all-users INI files are found, how loading
 * and saving map fields to keys, and the values derived from them, such as pass grades, grade
 * letters, calibration expiry and check-character modes. File tests use the SettingsFolders
 * fixture, which points the environment at a temporary directory, and a RecordingHost that
 * collects messages, questions and averaging values instead of showing windows. A typical file
 * test calls Locate to fix the paths, writes INI text with WriteFile or TIniFile, then calls
 * LoadConfig or SaveConfig and compares fields, entries or raw bytes. Tests of pure values use
 * plain TEST and a default TVerifierSettings with no files at all.
 */
#include "settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>

#include <optional>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

#include "IniFiles.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "as_user.h"
#include "settings_fixture.h"
#include "settings_swap.h"
#include "settingskeys.h"
#include "stderr_seen.h"

namespace {

using Settings = SettingsFolders;

// A password as older versions stored it.
QByteArray Scrambled(const QByteArray &password)
{
    QByteArray text;
    // Each byte is XORed with the key and written as hex; QByteArray::number gives lowercase and
    // no leading zero, so rightJustified pads a result such as "a" to "0a" and every byte takes
    // exactly two characters.
    for (char c : password)
        text += QByteArray::number(static_cast<unsigned char>(c) ^ kLegacyPasswordScramble, 16).rightJustified(2, '0');
    return text;
}

// Every stored field away from its default.
void MoveEveryField(TVerifierSettings &s)
{
    // Each value differs from what LoadConfig gives on empty files (for example VerifyITFcd 1
    // becomes 0 and ScanUpTo 10 becomes 7), so a key that saving or loading drops shows as a
    // difference in SaveThenLoadIsTheIdentity.
    s.VerifyITFcd = 0;
    s.VerifyC39cd = 2;
    s.VerifyCBARcd = 1;
    s.VerifyMSIcd = 1;
    s.StandardIsAnsi = 0;
    s.ApplyGenSpec = false;
    s.ScanUpTo = 7;
    // The pass grade lives in the grade box rather than a plain field; 2.45 matches item 1, since
    // each item stands for 3.45 minus its index.
    s.ShowPassGrade(2.45);
    s.LowestPassGenSpec = true;
    s.Units = 1;
    s.CustomPassFail = 1;
    s.FailOneMargin = false;
    s.FieldbookPath = QStringLiteral("/data/scans/");
    s.CalibFile = QStringLiteral("/data/cal/Calibration.LOG");
    s.CalibExpiresAfter = 12;
    s.CalibExpiresUnits = ceuWeeks;
    s.AllowKeepUncal = false;
    s.CalibPassword = true;
    s.CalibRunPlugins = true;
    s.CalibAutoSave = true;
    s.AutoSaveFile = QStringLiteral("/data/log.csv");
    s.AutoSaveEnable = Qt::Checked;
    s.CSVviaTallyman = false;
    s.AutoSaveData = Qt::Checked;
    s.UseNumberAsFilename = false;
    s.AutoSaveDialog = true;
    s.DebugTallyman = true;
    s.StoreDataPath = false;
    s.LogCommand = QStringLiteral("/usr/bin/logger");
    s.LogRunHidden = true;
    s.LogParameters = QStringLiteral("-t verifier %s");
    s.LogAutoSave = true;
    s.LogManualSave = true;
    s.AutoPrint = true;
    s.AutoSaveDir = QStringLiteral("/data/auto/");
    s.AutoSaveNum = 42;
    s.Setwise = QStringLiteral("/etc/qelvar/tessera.ini");
    s.AppendDateAndTime = true;
    s.PermitNonASCII = false;
    s.DecodeFailClear = false;
    s.DecodeFailDialog = true;
    s.DecodeFailManual = true;
    s.DefaultLastScan = true;
    s.ApertureWarnDlg = true;
    s.MinScanUpTo = 3;
    s.Autoclear = true;
    s.ScanningEnv = 2;
    // Colours are stored as decimal integers: 0x102030 appears in kFullUserFile as 1056816.
    s.FailColour = 0x102030;
    s.WarnColour = 0x405060;
    s.PassColour = 0x708090;
    s.FailSound = QStringLiteral("/snd/fail.wav");
    s.WarnSound = QStringLiteral("/snd/warn.wav");
    s.PassSound = QStringLiteral("/snd/pass.wav");
    s.DecodeBeep = false;
    s.Warnings = 2;
    s.PrintBW = true;
    s.UseSmallerFont = true;
    // The quotes check that a value beginning with a quote is written bare and read back whole, as
    // the PrintHeader line of kFullUserFile shows.
    s.PrintHeader = QStringLiteral("\"Line 4\" report");
    s.PrintReport = false;
    s.PrintProfile = true;
    s.PrintDimensional = true;
    s.PrintTraditional = true;
    s.CustomReport = true;
    s.TallymanReportTemplate = QStringLiteral("/t/report.htm");
    s.TallymanOutputFileExt = QStringLiteral(".htm");
    // The third code holds a comma and quotes, so the comma text must quote it and double its
    // inner quotes; the AllowedCodes line of kFullUserFile shows the result.
    s.AllowedCodes = {QStringLiteral("sample one"), QStringLiteral("4006381333931"), QStringLiteral("x,\"y\"")};
    s.Enforce = false;
    s.PluginNames = {QStringLiteral("ISBN"), QStringLiteral("Rebate")};
    s.PluginEnabled = {{QStringLiteral("ISBN"), false}, {QStringLiteral("Rebate"), true}};
    s.TesseraHandlesPlugins = true;
    s.PluginBufsize = 2048;
    // The second code begins with the Windows-1252 byte 0x80 and becomes a raw key of the
    // [PluginTest] section, with the symbology as its value.
    s.PluginTests = {{QStringLiteral("9780201379624"), 0}, {Win1252ToChar(0x80) + QStringLiteral("0105012345678900"), 4}};
    s.PluginTestItem = 1;
    s.FromAddress = QStringLiteral("line4@example.com");
    s.DestinationAddress = QStringLiteral("quality@example.com");
    s.PromptForDestination = true;
    s.SMTPServer = QStringLiteral("smtp.example.com");
    s.Port = 587;
    s.AuthType = 2;
    s.UserName = QStringLiteral("line4");
    s.Password = QStringLiteral("s3cret pass");
    // The second line holds quotes and a comma, which the stored body must keep apart from its
    // line separator.
    s.EmailBody = {QStringLiteral("Scan from line 4"), QStringLiteral("with \"quotes\", commas")};
}

// key -> value of every entry, section by section.
QMap<QString, QString> Entries(const QString &file)
{
    QMap<QString, QString> entries;
    const TIniFile ini(file);
    // Keys are joined as "Section/Key" and read with an empty default, so the map compares two
    // files regardless of the order in which their entries were written.
    for (const QString &section : ini.ReadSections()) {
        for (const QString &key : ini.ReadSection(section))
            entries.insert(section + u'/' + key, ini.ReadString(section, key, QString()));
    }
    return entries;
}

// The plug-ins write their settings into the folder the all-users file
// chooses: another operator's file, or one the group can write, leaves them
// in the operator's own folder.
TEST_F(Settings, OnlyATrustedAllUsersFileMovesThePluginSettings)
{
    RecordingHost host;
    TVerifierSettings s;
    // Locate comes first because CommonIniPath is only known once the settings files are located.
    Locate(s, host);
    {
        QFile common(s.CommonIniPath);
        ASSERT_TRUE(common.open(QIODevice::WriteOnly));
        common.write("[Setup]\r\nPluginConfigAllUsers=1\r\n");
    }
    const QFile::Permissions m0644 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // The canonical, encoded name resolves links, so the faked owner applies to the very path that
    // is checked when loading.
    const std::string name = QFile::encodeName(QFileInfo(s.CommonIniPath).canonicalFilePath()).toStdString();
    struct Case {
        const char *what;
        bool others;
        QFile::Permissions mode;
        bool allUsers;
    };
    // The three cases: a 0644 file owned by the running user is honoured, while a file owned by
    // someone else, or one the group can write, is ignored and the plug-in settings stay in
    // UserFolder.
    for (const Case &c : {Case{"the operator's or root's file", false, m0644, true},
                          Case{"another operator's file", true, m0644, false},
                          Case{"a file the group can write", false, m0644 | QFile::WriteGroup, false}}) {
        SCOPED_TRACE(c.what);
        // The mode is set anew in each case, so one case's group-write bit cannot carry over into
        // the next.
        ASSERT_TRUE(QFile::setPermissions(s.CommonIniPath, c.mode));
        std::optional<qvtest::FakeOwnerOf> fake;
        if (c.others)
            fake.emplace(name);
        // The same object loads three times, so each LoadConfig must work out PluginConfigAllUsers
        // again; the second case expects false right after the first set it true.
        s.LoadConfig(host, false, QLocale(QLocale::English));
        // Resetting ends the faked ownership before the checks and before the next case begins.
        fake.reset();
        EXPECT_EQ(s.PluginConfigAllUsers, c.allUsers);
        EXPECT_EQ(s.PluginSettingsFolder(), c.allUsers ? s.CommonFolder : s.UserFolder);
    }
}

// Another operator swaps the all-users file with one of his (that his group
// can write) each time it is read: the value and the judgement come from the
// one read, never his value with the judged file's trust.
TEST_F(Settings, TheAllUsersFileIsReadOnceForItsValueAndItsJudgement)
{
    RecordingHost host;
    TVerifierSettings s;
    Locate(s, host);
    const QString his = s.CommonFolder + QStringLiteral("his.ini");
    // The real all-users file holds 0 with mode 0644; his file holds 1 with mode 0664, which lets
    // his group write it.
    for (const auto &[path, bytes, mode] :
         {std::tuple{s.CommonIniPath, QByteArray("[Setup]\r\nPluginConfigAllUsers=0\r\n"), 0644},
          std::tuple{his, QByteArray("[Setup]\r\nPluginConfigAllUsers=1\r\n"), 0664}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    // The swap is tied to the Read moment of TIniFile on CommonIniPath; Swaps() equal to 1 shows
    // the file was read exactly once.
    const qvtest::SwapSettingsAt swap(TIniFile::Moment::Read, s.CommonIniPath, his);
    s.LoadConfig(host, false, QLocale(QLocale::English));
    EXPECT_EQ(swap.Swaps(), 1);
    // False holds whether that one read saw the original (value 0) or his copy (group-writable, so
    // ignored); only his value 1 paired with the original's mode would give true.
    EXPECT_FALSE(s.PluginConfigAllUsers);
}

// A shared folder that others can write without the sticky bit is named on
// standard error, once in a run.
TEST_F(Settings, ASharedFolderWithoutTheStickyBitIsSaidOnce)
{
    RecordingHost host;
    TVerifierSettings s;
    Locate(s, host);
    // Mode 0777 lets everyone write the folder, and the sticky bit (01000) is absent.
    ASSERT_EQ(::chmod(QFile::encodeName(s.CommonFolder).constData(), 0777), 0);
    // Whatever reaches standard error while this object lives is collected for the count below.
    const qvtest::StandardErrorSeen seen;
    s.LoadConfig(host, false, QLocale(QLocale::English));
    // The second load in the same run must not repeat the note, so the count below is 1, not 2.
    s.LoadConfig(host, false, QLocale(QLocale::English));
    const QString said = QString::fromStdString(seen.Text());
    EXPECT_EQ(
        said.count(
            QStringLiteral("The shared settings folder \"%1\" lacks the sticky bit (mode 0777)").arg(s.CommonFolder)),
        1)
        << said.toStdString();
}

TEST_F(Settings, EmptyFilesGiveEveryDefault)
{
    RecordingHost host;
    TVerifierSettings s;
    Locate(s, host);
    s.LoadConfig(host, true, QLocale(QLocale::English));

    // Both paths follow the variables set in SetUp: XDG_CONFIG_HOME for the per-user file and
    // QV_COMMON_APPDATA for the all-users one.
    EXPECT_EQ(s.UserIniPath, Path("config/Qelvar/Verifier/Verifier.ini"));
    EXPECT_EQ(s.CommonIniPath, Path("shared/qelvar/verifier/Verifier.ini"));
    EXPECT_FALSE(s.SetupPassword.IsSet());
    EXPECT_FALSE(s.PluginConfigAllUsers);
    EXPECT_EQ(s.VerifyITFcd, 1);
    EXPECT_EQ(s.VerifyC39cd, 1);
    EXPECT_FALSE(s.ShowWeightedC39);
    EXPECT_EQ(s.VerifyCBARcd, 0);
    EXPECT_EQ(s.VerifyMSIcd, 0);
    EXPECT_TRUE(s.IsAnsiStandard());
    EXPECT_TRUE(s.ApplyGenSpec);
    EXPECT_EQ(s.ScanUpTo, 10);
    // The default 1.45 is item 2, "C (1.5)": the items show half-grades and stand for 3.45 minus
    // their index.
    EXPECT_DOUBLE_EQ(s.PassGradeValue(), 1.45);
    EXPECT_EQ(s.PassGrade.ItemIndex, 2);
    EXPECT_EQ(s.PassGrade.Items, QStringList({"A (3.5)", "B (2.5)", "C (1.5)", "D (0.5)"}));
    EXPECT_EQ(s.Units, 2);
    EXPECT_TRUE(s.FailOneMargin);
    // The default folders for saved scans follow the HOME set in SetUp.
    const QString saved = Path("home/Documents/Saved Scans/");
    EXPECT_EQ(s.FieldbookPath, saved);
    EXPECT_EQ(s.CalibFile, Path("shared/qelvar/verifier/Calibration.LOG"));
    EXPECT_EQ(s.CalibExpiresAfter, 1);
    EXPECT_EQ(s.CalibExpiresUnits, ceuMonths);
    EXPECT_TRUE(s.AllowKeepUncal);
    EXPECT_EQ(s.AutoSaveFile, saved + "autosave.csv");
    EXPECT_EQ(s.AutoSaveDir, saved);
    EXPECT_FALSE(s.SimpleCSVEnabled());
    EXPECT_FALSE(s.AutoSaveEnabled());
    EXPECT_TRUE(s.CSVviaTallyman);
    EXPECT_TRUE(s.UseNumberAsFilename);
    EXPECT_TRUE(s.StoreDataPath);
    EXPECT_EQ(s.LogParameters, "%s");
    EXPECT_EQ(s.Setwise, "tessera.ini");
    EXPECT_TRUE(s.PermitNonASCII);
    EXPECT_TRUE(s.DecodeFailClear);
    EXPECT_EQ(s.MinScanUpTo, 1);
    EXPECT_EQ(s.ScanningEnv, 1);
    EXPECT_EQ(s.FailColour, 255);
    EXPECT_EQ(s.WarnColour, 65535);
    EXPECT_EQ(s.PassColour, 65280);
    EXPECT_TRUE(s.DecodeBeep);
    EXPECT_EQ(s.Warnings, 1);
    EXPECT_EQ(s.PrintHeader, "Barcode Verification Report");
    EXPECT_TRUE(s.PrintReport);
    EXPECT_EQ(s.AllowedCodes, TVerifierSettings::DefaultAllowedCodes());
    // The QString holds the mapped character, not the byte, so StringToWin1252 is needed to see
    // the leading 0x80; the literal is split because a hex escape would otherwise swallow the
    // following digits.
    EXPECT_EQ(StringToWin1252(s.AllowedCodes[2]), QByteArray("\x80" "0105012345678900"));
    EXPECT_TRUE(s.Enforce);
    EXPECT_EQ(s.PluginBufsize, 1024);
    EXPECT_EQ(s.DestinationAddress, kDefaultDestinationAddress);
    EXPECT_EQ(s.Port, 25);
    EXPECT_TRUE(s.EmailBody.isEmpty());
    EXPECT_FALSE(host.emailAvailable);
    // The host receives MinScanUpTo as the minimum and ScanUpTo as the position: 1 and 10 by
    // default.
    EXPECT_EQ(host.averagingMinimum, 1);
    EXPECT_EQ(host.averagingPosition, 10);
    EXPECT_TRUE(host.messages.isEmpty());

    // Saving the defaults writes every per-user key but the default header,
    // and nothing of the all-users file.
    ASSERT_TRUE(s.SaveConfig(host));
    // Here PassGrade is written with "." and DecimalSeparator records that character, so the file
    // can later be read with its own separator whatever the user's locale.
    const QMap<QString, QString> written = Entries(s.UserIniPath);
    EXPECT_EQ(written.value("Application/PassGrade"), "1.45");
    EXPECT_EQ(written.value("Application/DecimalSeparator"), ".");
    EXPECT_EQ(written.value("Barcodes/ApplyGenSpec"), "1");
    // The header at its default is not stored, and FFInText is read but left for another writer to
    // store.
    EXPECT_FALSE(written.contains("Preferences/PrintHeader"));
    EXPECT_FALSE(written.contains("System/FFInText"));
    // The setup password belongs to the all-users file alone; saving per-user settings neither
    // writes it here nor creates that file.
    EXPECT_FALSE(written.contains("Setup/Password"));
    EXPECT_FALSE(QFileInfo::exists(s.CommonIniPath));
}

TEST_F(Settings, SaveThenLoadIsTheIdentity)
{
    RecordingHost host;
    TVerifierSettings defaults;
    Locate(defaults, host);
    // The defaults are loaded from empty files and saved once to get the baseline entries; the
    // file is then removed so that `first` saves into nothing.
    defaults.LoadConfig(host, false);
    ASSERT_TRUE(defaults.SaveConfig(host));
    const QMap<QString, QString> defaultEntries = Entries(defaults.UserIniPath);
    QFile::remove(defaults.UserIniPath);

    TVerifierSettings first;
    Locate(first, host);
    // `first` never loads: it starts from the constructor's values, which are then all moved.
    MoveEveryField(first);
    ASSERT_TRUE(first.SaveConfig(host));
    const QByteArray once = ReadFile(first.UserIniPath);
    const QMap<QString, QString> moved = Entries(first.UserIniPath);

    // Every key the defaults wrote holds another value now, so a key that
    // loading forgets shows below as a changed file.
    for (auto it = defaultEntries.begin(); it != defaultEntries.end(); ++it) {
        // DecimalSeparator records the separator, not a field, so it stays "." in both files.
        if (it.key() == "Application/DecimalSeparator")
            continue;
        EXPECT_NE(moved.value(it.key()), it.value()) << it.key().toStdString();
    }

    TVerifierSettings second;
    // As in AFullFileIsWrittenBackByteForByte, the plug-in names are set before loading.
    second.PluginNames = first.PluginNames;
    Locate(second, host);
    second.LoadConfig(host, true);
    ASSERT_TRUE(second.SaveConfig(host));
    // Equal bytes mean every key came back with the same value, in the same form and in the same
    // order.
    EXPECT_EQ(ReadFile(second.UserIniPath), once);

    EXPECT_EQ(second.EmailBody, first.EmailBody);
    EXPECT_EQ(second.AllowedCodes, first.AllowedCodes);
    EXPECT_EQ(second.PrintHeader, first.PrintHeader);
    EXPECT_EQ(second.PluginTests.size(), 2);
    EXPECT_EQ(second.PluginTests[1].Code, first.PluginTests[1].Code);
    EXPECT_EQ(second.PluginTests[1].Symbology, 4);
    EXPECT_EQ(second.PluginTestItem, 1);
    // ShowWeightedC39 is never assigned in MoveEveryField and has no key of its own in
    // kFullUserFile, so its value here comes from something else that was loaded.
    EXPECT_TRUE(second.ShowWeightedC39);
    EXPECT_DOUBLE_EQ(second.PassGradeValue(), 2.45);
    // Only enabled plug-ins reach ConfigurePlugin: Rebate is enabled, ISBN is not.
    EXPECT_EQ(host.configured, QStringList{"Rebate"});
    EXPECT_TRUE(host.emailAvailable);
    // The moved MinScanUpTo of 3 and ScanUpTo of 7 reach the host when the loaded file is applied.
    EXPECT_EQ(host.averagingMinimum, 3);
    EXPECT_EQ(host.averagingPosition, 7);
}

TEST_F(Settings, TheAveragingCountIsRaisedToTheMinimumAndComesFromTheMainWindow)
{
    RecordingHost host;
    TVerifierSettings s;
    Locate(s, host);
    TIniFile ini(s.UserIniPath);
    // A stored count of 2 below the stored minimum of 4 is raised to 4 for the host.
    ini.WriteInteger("Application", "ScanUpTo", 2);
    ini.WriteInteger("System", "MinScanUpTo", 4);
    s.LoadConfig(host, true);
    EXPECT_EQ(host.averagingMinimum, 4);
    EXPECT_EQ(host.averagingPosition, 4);

    // The host now answers 6 instead of the stored count, so the value SaveConfig writes must come
    // from AverageOverRequest.
    host.averageOverRequest = 6;
    s.SaveConfig(host);
    EXPECT_EQ(ini.ReadInteger("Application", "ScanUpTo", 0), 6);
}

TEST_F(Settings, StoredPassGradeIsReadWithTheFilesOrTheUsersSeparator)
{
    struct Case {
        const char *stored;
        const char *separator; // [Application] DecimalSeparator, or null
        QLocale::Language locale;
        double grade;
        int item;
        const char *text;
    };
    // "1,45" reads as 1.45 under either locale, and ";" is used when the file names it. "2.95"
    // matches no item (3.45, 2.45, 1.45, 0.45), so the index is -1 and the text "3.0". Junk or an
    // absent key falls back to the default of 1.45.
    const Case cases[] = {
        {"1,45", nullptr, QLocale::German, 1.45, 2, "C (1.5)"},
        {"1,45", nullptr, QLocale::English, 1.45, 2, "C (1.5)"}, // "," becomes "."
        {"1.45", nullptr, QLocale::German, 1.45, 2, "C (1.5)"},
        {"3;45", ";", QLocale::English, 3.45, 0, "A (3.5)"},
        {"2.95", nullptr, QLocale::English, 2.95, -1, "3.0"},
        {"0.45", nullptr, QLocale::English, 0.45, 3, "D (0.5)"},
        {"junk", nullptr, QLocale::English, 1.45, 2, "C (1.5)"},
        {nullptr, nullptr, QLocale::German, 1.45, 2, "C (1.5)"},
    };
    for (const Case &c : cases) {
        RecordingHost host;
        TVerifierSettings s;
        Locate(s, host);
        // The fixture's folders are shared by every case, so the previous case's file is removed;
        // otherwise the ";" separator of the fourth case would still be there for the fifth.
        QFile::remove(s.UserIniPath);
        TIniFile ini(s.UserIniPath);
        if (c.stored)
            ini.WriteString("Application", "PassGrade", c.stored);
        if (c.separator)
            ini.WriteString("Application", "DecimalSeparator", c.separator);
        // The locale supplies the user's separator for files that record none.
        s.LoadConfig(host, false, QLocale(c.locale));
        const std::string what = c.stored ? c.stored : "(absent)";
        EXPECT_NEAR(s.PassGradeValue(), c.grade, 1e-9) << what;
        EXPECT_EQ(s.PassGrade.ItemIndex, c.item) << what;
        EXPECT_EQ(s.PassGrade.Text, c.text) << what;
    }
}

TEST(PassGradeBox, TypedTextGivesThePassGrade)
{
    struct Case {
        const char *typed;
        double grade;
    };
    // With no item chosen the typed text decides: a letter picks its item, case aside, as "b"
    // gives 2.45; a number gives itself minus 0.05, held between 0.45 and 4.05, so "2.0" gives
    // 1.95, "9" gives 4.05 and "0.1" gives 0.45; anything else gives 0.45.
    const Case cases[] = {
        {"b", 2.45}, {"A", 3.45}, {"d (0.5)", 0.45}, {"9", 4.05}, {"x", 0.45}, {"", 0.45},
        {"2.0", 1.95}, {"0.1", 0.45}, {"3.5", 3.45}, {"E", 0.45},
    };
    for (const Case &c : cases) {
        TVerifierSettings s;
        s.PassGrade.ItemIndex = -1;
        s.PassGrade.Text = QString::fromLatin1(c.typed);
        EXPECT_NEAR(s.PassGradeValue(), c.grade, 1e-9) << c.typed;
    }
    TVerifierSettings s;
    // The items alone: index 0 to 3 gives 3.45, 2.45, 1.45 and 0.45.
    for (int item = 0; item < 4; ++item) {
        s.PassGrade.ItemIndex = item;
        EXPECT_NEAR(s.PassGradeValue(), 3.45 - item, 1e-9);
    }
}

TEST(PassGradeBox, ListFollowsTheStandardAndKeepsTheValue)
{
    TVerifierSettings s;
    // Without ANSI the items show numbers only, and showing the current value again keeps item 2.
    s.StandardIsAnsi = 0;
    s.ShowPassGrade(s.PassGradeValue());
    EXPECT_EQ(s.PassGrade.Items, QStringList({"3.5", "2.5", "1.5", "0.5"}));
    EXPECT_EQ(s.PassGrade.ItemIndex, 2);
    EXPECT_NEAR(s.PassGradeValue(), 1.45, 1e-9);
    // 4.05 matches no item, so it is shown as one-decimal text; "4.1" reads back as 4.1 minus
    // 0.05, which is 4.05 again.
    s.ShowPassGrade(4.05);
    EXPECT_EQ(s.PassGrade.ItemIndex, -1);
    EXPECT_EQ(s.PassGrade.Text, "4.1");
    EXPECT_NEAR(s.PassGradeValue(), 4.05, 1e-9);
}

TEST(GradeLetters, BandEdges)
{
    struct Case {
        double grade;
        const char *letter;
    };
    // The bands are closed below and open above: D from 0.45 up to but not including 1.45, and so
    // on, with A running from 3.45 through 4.0. Anything under 0.45 is F and anything above 4.0 is
    // "?".
    const Case cases[] = {
        {-1.0, "F"}, {0.0, "F"}, {0.4499, "F"}, {0.45, "D"}, {1.4499, "D"}, {1.45, "C"}, {2.4499, "C"},
        {2.45, "B"}, {3.4499, "B"}, {3.45, "A"}, {4.0, "A"}, {4.0001, "?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GradeLetter(c.grade), c.letter) << c.grade;

    TVerifierSettings s;
    // Under ANSI the text shows the letter with the value; otherwise the value alone, with two
    // decimals.
    EXPECT_EQ(s.GradeText(1, 2.5), "B (2.5)");
    s.StandardIsAnsi = 0;
    EXPECT_EQ(s.GradeText(2, 2.5), "2.50");
}

TEST(CalibrationExpiry, PeriodsStartAtMidnightExceptHours)
{
    struct Case {
        int n;
        int unit;
        const char *calibrated; // local
        const char *now;
        bool current;
    };
    // Days, weeks and months count from the midnight that starts the calibration day, and hours
    // from the calibration time itself: one day from 23:00 on 10 March ends at midnight on 11
    // March. One month from 31 January ends on 29 February in 2024 and on 28 February in 2023.
    // Zero hours never expires, and unit -1 ends at the calibration moment itself.
    const Case cases[] = {
        {1, ceuDays, "2024-03-10T23:00:00", "2024-03-10T23:59:59", true},
        {1, ceuDays, "2024-03-10T23:00:00", "2024-03-11T00:00:00", false},
        {1, ceuHours, "2024-03-10T23:00:00", "2024-03-10T23:59:59", true},
        {1, ceuHours, "2024-03-10T23:00:00", "2024-03-11T00:00:00", false},
        {2, ceuWeeks, "2024-03-10T08:00:00", "2024-03-23T23:59:59", true},
        {2, ceuWeeks, "2024-03-10T08:00:00", "2024-03-24T00:00:00", false},
        // Months end on the same day of the month, or the month's last day.
        {1, ceuMonths, "2024-01-31T15:00:00", "2024-02-28T23:59:59", true},
        {1, ceuMonths, "2024-01-31T15:00:00", "2024-02-29T00:00:00", false},
        {1, ceuMonths, "2023-01-31T15:00:00", "2023-02-28T00:00:00", false},
        {1, ceuMonths, "2023-12-31T15:00:00", "2024-01-30T23:59:59", true},
        {1, ceuMonths, "2023-12-31T15:00:00", "2024-01-31T00:00:00", false},
        {12, ceuMonths, "2024-02-29T10:00:00", "2025-02-28T00:00:00", false},
        {0, ceuHours, "2000-01-01T00:00:00", "2030-01-01T00:00:00", true},
        {3, -1, "2024-03-10T08:00:00", "2024-03-10T08:00:00", false},
        {3, -1, "2024-03-10T08:00:00", "2024-03-10T07:59:59", true},
    };
    for (const Case &c : cases) {
        TVerifierSettings s;
        s.CalibExpiresAfter = c.n;
        s.CalibExpiresUnits = c.unit;
        // Strings without an offset are read as local time, matching the calibration times of the
        // cases.
        const QDateTime calibrated = QDateTime::fromString(QString::fromLatin1(c.calibrated), Qt::ISODate);
        const QDateTime now = QDateTime::fromString(QString::fromLatin1(c.now), Qt::ISODate);
        EXPECT_EQ(s.CalibrationCurrent(calibrated, now), c.current) << c.n << " " << c.unit << " " << c.calibrated
                                                                    << " " << c.now;
    }
}

TEST(DerivedValues, PassGradeForTheGeneralSpecifications)
{
    char itfText[] = "15012345678907";
    char gs1Text[] = "\x80" "0105012345678900";
    char plainText[] = "ABC";
    // The view holds pointers to the caller's symbology and text, so both must outlive it; the
    // loop below keeps them in its own body.
    auto view = [](int32_t &symbology, char_array &text, char *bytes, uint16_t aperture) {
        text = char_array{static_cast<int32_t>(std::strlen(bytes)), static_cast<int32_t>(std::strlen(bytes)), bytes, -1};
        scan_analysis v{};
        v.symbology = &symbology;
        v.text = &text;
        v.aperture = aperture;
        return v;
    };
    struct Case {
        int symbology;
        char *text;
        uint16_t aperture;
        bool applyGenSpec;
        bool lowestPassGenSpec;
        double expected; // with a setting's pass grade of 2.45
    };
    const Case cases[] = {
        {2, itfText, 508, true, false, 0.45},   // ITF-14 with a wide aperture
        {2, itfText, 250, true, false, 1.45},
        {2, itfText, 508, true, true, 2.45},    // the setting is enforced
        {2, plainText, 508, true, false, 2.45}, // not ITF-14
        {0, plainText, 250, true, false, 1.45}, // EAN/UPC always
        {4, gs1Text, 250, true, false, 1.45},   // GS1-128
        {4, plainText, 250, true, false, 2.45}, // Code 128 without FNC1
        {1, plainText, 250, true, false, 2.45},
        {0, plainText, 250, false, false, 2.45}, // the specifications are off
    };
    // The text, not only the symbology, decides the result: symbology 2 gives 0.45 for the
    // 14-digit code but keeps 2.45 for "ABC", and symbology 4 lowers the grade only when the text
    // begins with 0x80.
    for (const Case &c : cases) {
        TVerifierSettings s;
        s.ShowPassGrade(2.45);
        s.ApplyGenSpec = c.applyGenSpec;
        s.LowestPassGenSpec = c.lowestPassGenSpec;
        int32_t symbology = c.symbology;
        char_array text{};
        const scan_analysis v = view(symbology, text, c.text, c.aperture);
        EXPECT_NEAR(s.PassGradeFor(&v), c.expected, 1e-9) << c.symbology << " " << c.text << " " << c.aperture;
    }
}

TEST(DerivedValues, UnitsChecksAndCalibrationCodes)
{
    TVerifierSettings s;
    // The default Units of 2 follows the locale, and of these locales only the United States one
    // gives 1; setting Units to 1 overrides the locale.
    EXPECT_EQ(s.UnitsSystem(QLocale(QLocale::English, QLocale::UnitedStates)), 1);
    EXPECT_EQ(s.UnitsSystem(QLocale(QLocale::English, QLocale::UnitedKingdom)), 0);
    EXPECT_EQ(s.UnitsSystem(QLocale(QLocale::German)), 0);
    s.Units = 1;
    EXPECT_EQ(s.UnitsSystem(QLocale(QLocale::German)), 1);

    struct Case {
        int c39, itf, cbar, msi;
        int expected[9]; // by symbology 0..8
    };
    // In these rows symbology 1 follows VerifyC39cd (0 gives -1, 1 gives 0, 2 gives 1), 2 follows
    // VerifyITFcd (0 gives -1), 3 follows VerifyCBARcd (0 gives -1), 6 follows VerifyMSIcd (1
    // gives 1), and the rest stay 0.
    const Case cases[] = {
        {1, 1, 0, 0, {0, 0, 0, -1, 0, 0, 0, 0, 0}},
        {2, 0, 1, 1, {0, 1, -1, 0, 0, 0, 1, 0, 0}},
        {0, 1, 1, 0, {0, -1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        s.VerifyC39cd = c.c39;
        s.VerifyITFcd = c.itf;
        s.VerifyCBARcd = c.cbar;
        s.VerifyMSIcd = c.msi;
        for (int symbology = 0; symbology < 9; ++symbology)
            EXPECT_EQ(s.CheckCharacterMode(symbology), c.expected[symbology]) << symbology;
    }

    // With Enforce left at its default of true, the 13-digit code is among the default allowed
    // codes but the 12-digit one is not.
    EXPECT_TRUE(s.CalibrationCodeAllowed("5012345678900"));
    EXPECT_FALSE(s.CalibrationCodeAllowed("501234567890"));
    s.AllowedCodes = {"abc"};
    // Codes are matched with case: "abc" does not allow "ABC". With Enforce off, any code is
    // allowed.
    EXPECT_FALSE(s.CalibrationCodeAllowed("ABC"));
    s.Enforce = false;
    EXPECT_TRUE(s.CalibrationCodeAllowed("ABC"));
}

TEST(CommaTexts, ItemsSurviveAndOlderFormsRead)
{
    const QList<QStringList> lists = {
        {},
        {""},
        {"one"},
        {"a", "b"},
        {"two words", "x"},
        {"say \"hi\"", "a,b", " lead", ""},
        {"", "", "z"},
    };
    // The empty list and the list of one empty item must give different texts, since both come
    // back exactly.
    for (const QStringList &items : lists)
        EXPECT_EQ(SplitCommaText(CommaText(items)), items) << CommaText(items).toStdString();

    // Only an item with a blank is quoted. Older unquoted text is split at blanks too, a trailing
    // comma adds an empty last item, and an unclosed quote takes the rest of the text.
    EXPECT_EQ(CommaText({"a b", "c"}), "\"a b\",c");
    EXPECT_EQ(SplitCommaText("a b,c"), QStringList({"a", "b", "c"})); // blanks part unquoted items
    EXPECT_EQ(SplitCommaText("a,"), QStringList({"a", ""}));
    EXPECT_EQ(SplitCommaText("\"open"), QStringList({"open"}));
}

TEST_F(Settings, EmailBodyLinesSurviveSaveAndLoad)
{
    const QList<QStringList> bodies = {
        {"first line here", "second line here"},
        {"single"},
        {"a", "b"},
        {"quoted \"word\"", "x,y", ""},
        {},
    };
    // Each body is saved by one object and read by a fresh one, so nothing is carried over in
    // memory.
    for (const QStringList &body : bodies) {
        RecordingHost host;
        TVerifierSettings s;
        Locate(s, host);
        s.EmailBody = body;
        ASSERT_TRUE(s.SaveConfig(host));
        TVerifierSettings t;
        Locate(t, host);
        t.LoadConfig(host, false);
        EXPECT_EQ(t.EmailBody, body) << body.join('|').toStdString();
    }

    // Older files hold a body of two bare lines unquoted: it reads as one line.
    RecordingHost host;
    TVerifierSettings s;
    Locate(s, host);
    // A bare "a,b" reads back as one line, so saving the two-line body {"a", "b"} above must write
    // something other than that bare text.
    TIniFile(s.UserIniPath).WriteString("Email", "EmailBody", "a,b");
    s.LoadConfig(host, false);
    EXPECT_EQ(s.EmailBody, QStringList{"a,b"});
}

TEST_F(Settings, PerUserFileIsTheOwnersOnly)
{
    RecordingHost host;
    TVerifierSettings s;
    Locate(s, host);
    s.Password = "smtp-secret";
    ASSERT_TRUE(s.SaveConfig(host));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // No group or other bits are set on the per-user file, which holds the email password in plain
    // text.
    EXPECT_EQ(QFileInfo(s.UserIniPath).permissions() & others, 0);
    EXPECT_TRUE(QFileInfo(s.UserIniPath).permissions() & QFileDevice::ReadOwner);
    // A rewrite by any writer keeps them.
    TIniFile(s.UserIniPath).WriteString("Email", "UserName", "x");
    EXPECT_EQ(QFileInfo(s.UserIniPath).permissions() & others, 0);
    EXPECT_FALSE(ReadFile(s.CommonIniPath).contains("smtp-secret"));
}

TEST_F(Settings, PrintHeaderDefaultAndEmptyAreNotStored)
{
    struct Case {
        const char *header;
        bool stored;
        const char *after;
    };
    const Case cases[] = {
        {"Barcode Verification Report", false, "Barcode Verification Report"},
        {"", false, "Barcode Verification Report"},
        {"Line 4", true, "Line 4"},
    };
    for (const Case &c : cases) {
        RecordingHost host;
        TVerifierSettings s;
        Locate(s, host);
        TIniFile ini(s.UserIniPath);
        // "old" is stored first, so a case that expects no key shows that saving removes the key
        // rather than merely skipping it.
        ini.WriteString("Preferences", "PrintHeader", "old");
        s.PrintHeader = c.header;
        s.SaveConfig(host);
        EXPECT_EQ(ini.ValueExists("Preferences", "PrintHeader"), c.stored) << c.header;
        // An empty header becomes the default in the object as well as in the file.
        EXPECT_EQ(s.PrintHeader, c.after);
    }
    // A stored empty header shows as one blank.
    RecordingHost host;
    TVerifierSettings s;
    Locate(s, host);
    // A stored empty header loads as a single blank rather than the default, so it stays apart
    // from "not stored".
    TIniFile(s.UserIniPath).WriteString("Preferences", "PrintHeader", "");
    s.LoadConfig(host, false);
    EXPECT_EQ(s.PrintHeader, " ");
}

TEST_F(Settings, SetupPasswordIsStoredHashedAndChecked)
{
    // An empty plain password means none is set: only the empty text matches.
    const TSetupPassword none = TSetupPassword::FromPlain("");
    EXPECT_FALSE(none.IsSet());
    EXPECT_TRUE(none.Matches(""));
    EXPECT_FALSE(none.Matches("x"));

    const TSetupPassword p = TSetupPassword::FromPlain("Qu\u00e4lity 1");
    EXPECT_TRUE(p.IsSet());
    EXPECT_TRUE(IsHashedSetupPassword(p.Stored()));
    EXPECT_FALSE(p.Stored().contains("lity"));
    EXPECT_TRUE(p.Matches("Qu\u00e4lity 1"));
    EXPECT_FALSE(p.Matches("Qu\u00e4lity"));
    EXPECT_FALSE(p.Matches("qu\u00e4lity 1"));
    EXPECT_FALSE(p.Matches(""));
    // Salted: the same password stores differently each time.
    EXPECT_NE(TSetupPassword::FromPlain("same").Stored(), TSetupPassword::FromPlain("same").Stored());
    EXPECT_TRUE(TSetupPassword::FromStored(p.Stored()).Matches("Qu\u00e4lity 1"));
    // A damaged hash keeps setup locked.
    const TSetupPassword damaged = TSetupPassword::FromStored("$pbkdf2-sha256$x$00$00");
    EXPECT_TRUE(damaged.IsSet());
    EXPECT_FALSE(damaged.Matches(""));

    // The older scrambled value in the all-users file still opens setup and
    // is replaced by the hashed form.
    RecordingHost host;
    TVerifierSettings s;
    Locate(s, host);
    // The older value is written in uppercase hex while Scrambled gives lowercase, so reading the
    // older form must accept either case.
    TIniFile(s.CommonIniPath).WriteString("Setup", "Password", QString::fromLatin1(Scrambled("abc").toUpper()));
    s.LoadConfig(host, false);
    EXPECT_TRUE(s.SetupPassword.Matches("abc"));
    EXPECT_FALSE(s.SetupPassword.Matches("abd"));
    // Loading rewrites the all-users entry in the hashed form.
    const QString stored = TIniFile(s.CommonIniPath).ReadString("Setup", "Password", QString());
    EXPECT_TRUE(IsHashedSetupPassword(stored));
    EXPECT_TRUE(TSetupPassword::FromStored(stored).Matches("abc"));
}

TEST_F(Settings, OlderSettingsFilesAreTakenOverOnce)
{
    RecordingHost host;
    TVerifierSettings s;
    // Only ProgramFolder is set, not Locate, because the older files must exist before
    // LocateSettingsFiles takes them over.
    s.ProgramFolder = ProgramFolder();
    const QString user = Path("config/Qelvar/Verifier/");
    const QString old = ProgramFolder() + "Verifier.ini";
    const QByteArray scrambled = Scrambled("pw");
    // From vprefs.ini the [Preferences] and [Windows] sections are taken and [Other] is dropped;
    // the file itself is removed afterwards.
    WriteFile(user + "vprefs.ini", "[Preferences]\r\nDecodeBeep=0\r\n[Windows]\r\nCommand.Top=40\r\n[Other]\r\nX=1\r\n");
    WriteFile(user + "Verifier.ini", "[Preferences]\r\nDecodeBeep=1\r\n");
    // From the older program-folder file the [Application] and [System] sections move to the
    // per-user file and [Keep] stays; the scrambled password goes into neither file, yet it still
    // opens setup after loading.
    WriteFile(old, "[Application]\r\nUnits=1\r\nSetupPassword=" + scrambled +
                       "\r\n[System]\r\nAutoclear=1\r\n[Keep]\r\nA=1\r\n");
    s.LocateSettingsFiles(host);

    EXPECT_FALSE(QFileInfo::exists(user + "vprefs.ini"));
    TIniFile ini(s.UserIniPath);
    // The per-user Verifier.ini already holds DecodeBeep=1, which wins over the 0 in vprefs.ini.
    EXPECT_EQ(ini.ReadString("Preferences", "DecodeBeep", ""), "1"); // present keys stay
    EXPECT_EQ(ini.ReadInteger("Windows", "Command.Top", 0), 40);
    EXPECT_FALSE(ini.SectionExists("Other"));
    EXPECT_EQ(ini.ReadInteger("Application", "Units", 0), 1);
    EXPECT_TRUE(ini.ReadBool("System", "Autoclear", false));
    // Migrated marks the takeover as done, so the rewritten older file below is not read again:
    // its Units=0 stays put and the per-user file keeps 1.
    EXPECT_TRUE(ini.ReadBool("System", "Migrated", false));
    EXPECT_FALSE(ini.ValueExists("Application", "SetupPassword"));

    TIniFile oldIni(old);
    EXPECT_FALSE(oldIni.SectionExists("Application"));
    EXPECT_FALSE(oldIni.SectionExists("System"));
    EXPECT_TRUE(oldIni.SectionExists("Keep"));
    EXPECT_FALSE(ReadFile(old).contains(scrambled));

    // The password of the older version still guards setup.
    s.LoadConfig(host, false);
    EXPECT_TRUE(s.SetupPassword.Matches("pw"));
    EXPECT_FALSE(s.SetupPassword.Matches(""));
    EXPECT_TRUE(host.messages.isEmpty());

    // Once migrated, the old file is left alone.
    WriteFile(old, "[Application]\r\nUnits=0\r\n");
    TVerifierSettings again;
    again.ProgramFolder = ProgramFolder();
    again.LocateSettingsFiles(host);
    EXPECT_EQ(TIniFile(old).ReadInteger("Application", "Units", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Application", "Units", 0), 1);
}

TEST_F(Settings, CalibrationLogMovesOutOfTheSharedDataFolder)
{
    RecordingHost host;
    TVerifierSettings s;
    Locate(s, host);
    // A log lying directly in the shared folder is moved into CommonFolder, keeps its content, and
    // the per-user CalibFile key is rewritten to the new path.
    const QString loose = Path("shared/Calibration.LOG");
    WriteFile(loose, "log");
    TIniFile(s.UserIniPath).WriteString("Application", "CalibFile", loose);
    s.LoadConfig(host, false);
    EXPECT_EQ(s.CalibFile, s.CommonFolder + "Calibration.LOG");
    EXPECT_EQ(ReadFile(s.CalibFile), "log");
    EXPECT_FALSE(QFileInfo::exists(loose));
    EXPECT_EQ(TIniFile(s.UserIniPath).ReadString("Application", "CalibFile", ""), s.CalibFile);
}

TEST_F(Settings, DecodeSettingsPathAndItsStaleCopy)
{
    RecordingHost host;
    TVerifierSettings s;
    Locate(s, host);
    // With no file anywhere, the program folder's path is given and no question is asked.
    EXPECT_EQ(s.DecodeSettingsPath(host), ProgramFolder() + "tessera.ini");
    EXPECT_TRUE(host.questions.isEmpty());

    const QString path = ProgramFolder() + "tessera.ini";
    WriteFile(path, "[Version]\r\nfileformat=4\r\n");
    // The twin path is the full path appended to the VirtualStore folder under XDG_DATA_HOME.
    const QString twin = VirtualStorePath(path);
    EXPECT_EQ(twin, Path("data/VirtualStore") + path);
    WriteFile(twin, "stale");
    // Answering yes renames the stale copy to ".bak" rather than deleting it; the host is asked
    // exactly once and shows no message.
    host.answer = true;
    EXPECT_EQ(s.DecodeSettingsPath(host), path);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].startsWith("Obsolete tessera.ini found in \"" + twin + "\".\nRemove it"));
    EXPECT_FALSE(QFileInfo::exists(twin));
    EXPECT_EQ(ReadFile(twin + ".bak"), "stale");
    EXPECT_TRUE(host.messages.isEmpty());
}

} // namespace

namespace {

// A per-user file as the verifier writes it, every key away from its
// default, with a key of the text report and a section of the main window
// that the settings read or leave alone: reading and writing it gives it
// back byte for byte. A key read or written under another name, in another
// place or form, or not at all, shows as a difference.
// clang-format off
const char kFullUserFile[] =
    "[Barcodes]\r\n"
    "VerifyITFcd=0\r\n"
    "VerifyC39cd=2\r\n"
    "VerifyCBARcd=1\r\n"
    "VerifyMSIcd=1\r\n"
    "StandardIsAnsi=0\r\n"
    "ApplyGenSpec=0\r\n"
    "\r\n"
    "[Application]\r\n"
    "ScanUpTo=7\r\n"
    "PassGrade=2.45\r\n"
    "DecimalSeparator=.\r\n"
    "LowestPassGenSpec=1\r\n"
    "Units=1\r\n"
    "CustomPassFail=1\r\n"
    "FailOneMargin=0\r\n"
    "FieldbookPath=/data/scans/\r\n"
    "CalibFile=/data/cal/Calibration.LOG\r\n"
    "CalibExpiresAfter=12\r\n"
    "CalibExpiresUnits=2\r\n"
    "AllowKeepUncal=0\r\n"
    "CalibPassword=1\r\n"
    "CalibRunPlugins=1\r\n"
    "CalibAutoSave=1\r\n"
    "AutoSaveFile=/data/log.csv\r\n"
    "AutoSaveEnable=1\r\n"
    "CSVviaTallyman=0\r\n"
    "AutoSaveData=1\r\n"
    "UseNumberAsFilename=0\r\n"
    "AutoSaveDialog=1\r\n"
    "DebugTallyman=1\r\n"
    "StoreDataPath=0\r\n"
    "LogCommand=/usr/bin/logger\r\n"
    "LogRunHidden=1\r\n"
    "LogParameters=-t verifier %s\r\n"
    "LogAutoSave=1\r\n"
    "LogManualSave=1\r\n"
    "AutoPrint=1\r\n"
    "AutoSaveDir=/data/auto/\r\n"
    "AutoSaveNum=42\r\n"
    "Setwise=/etc/qelvar/tessera.ini\r\n"
    "AppendDateAndTime=1\r\n"
    "PermitNonASCII=0\r\n"
    "\r\n"
    "[System]\r\n"
    "FFInText=3\r\n"
    "DecodeFailClear=0\r\n"
    "DecodeFailDialog=1\r\n"
    "DecodeFailManual=1\r\n"
    "DefaultLastScan=1\r\n"
    "ApertureWarnDlg=1\r\n"
    "MinScanUpTo=3\r\n"
    "Autoclear=1\r\n"
    "PluginTestItem=1\r\n"
    "\r\n"
    "[Preferences]\r\n"
    "ScanningEnv=2\r\n"
    "FailColour=1056816\r\n"
    "WarnColour=4214880\r\n"
    "PassColour=7372944\r\n"
    "FailSound=/snd/fail.wav\r\n"
    "WarnSound=/snd/warn.wav\r\n"
    "PassSound=/snd/pass.wav\r\n"
    "DecodeBeep=0\r\n"
    "Warnings=2\r\n"
    "PrintBW=1\r\n"
    "UseSmallerFont=1\r\n"
    "PrintHeader=\"Line 4\" report\r\n"
    "PrintReport=0\r\n"
    "PrintProfile=1\r\n"
    "PrintDimensional=1\r\n"
    "PrintTraditional=1\r\n"
    "CustomReport=1\r\n"
    "TallymanReportTemplate=/t/report.htm\r\n"
    "TallymanOutputFileExt=.htm\r\n"
    "\r\n"
    "[Calibration]\r\n"
    "AllowedCodes=\"\"sample one\",4006381333931,\"x,\"\"y\"\"\"\"\r\n"
    "Enforce=0\r\n"
    "\r\n"
    "[PluginTest]\r\n"
    "9780201379624=0\r\n"
    "\x80" "0105012345678900=4\r\n"
    "\r\n"
    "[Plugins]\r\n"
    "ISBN=0\r\n"
    "Rebate=1\r\n"
    "TesseraHandlesPlugins=1\r\n"
    "PluginBufsize=2048\r\n"
    "\r\n"
    "[Email]\r\n"
    "FromAddress=line4@example.com\r\n"
    "DestinationAddress=quality@example.com\r\n"
    "PromptForDestination=1\r\n"
    "SMTPServer=smtp.example.com\r\n"
    "Port=587\r\n"
    "AuthType=2\r\n"
    "UserName=line4\r\n"
    "Password=s3cret pass\r\n"
    "EmailBody=\"Scan from line 4\",\"with \"\"quotes\"\", commas\"\r\n"
    "\r\n"
    "[Command]\r\n"
    "ContScan=0\r\n";
// clang-format on

} // namespace

TEST_F(Settings, AFullFileIsWrittenBackByteForByte)
{
    RecordingHost host;
    TVerifierSettings s;
    // The plug-in names are set before loading, as the [Plugins] section holds one key per name.
    s.PluginNames = {QStringLiteral("ISBN"), QStringLiteral("Rebate")};
    Locate(s, host);
    WriteFile(s.UserIniPath, kFullUserFile);
    s.LoadConfig(host, true);
    // FFInText is read from the file although the settings never write it, and the stored ScanUpTo
    // of 7 reaches the host.
    EXPECT_EQ(s.FFInText, 3);
    EXPECT_EQ(host.averagingPosition, 7);
    ASSERT_TRUE(s.SaveConfig(host));
    // Byte for byte covers the blank lines between sections, the key order, and the [Command]
    // section that the settings leave alone.
    EXPECT_EQ(ReadFile(s.UserIniPath), QByteArray(kFullUserFile));

    // What the settings write of their own, in a new file, is the same
    // text without the keys they leave to others.
    TVerifierSettings moved;
    moved.PluginNames = s.PluginNames;
    Locate(moved, host);
    // `moved` shares the file that `s` just wrote, so it is removed first; saving then starts from
    // nothing.
    QFile::remove(moved.UserIniPath);
    MoveEveryField(moved);
    ASSERT_TRUE(moved.SaveConfig(host));
    QByteArray own(kFullUserFile);
    // Removing the FFInText line and the [Command] section, together with the blank line before
    // it, leaves exactly what the settings write of their own.
    own.replace("FFInText=3\r\n", "").replace("\r\n[Command]\r\nContScan=0\r\n", "");
    EXPECT_EQ(ReadFile(moved.UserIniPath), own);
}

// Each plain key of the table alone, moved from its default: saving writes
// that key and no other (a row that shares its member with another, or
// reads one member and writes another, changes two), and loading brings
// the value back.
TEST_F(Settings, EveryKeyOfTheTableAloneGoesThroughSaveAndLoad)
{
    RecordingHost host;
    TVerifierSettings defaults;
    Locate(defaults, host);
    defaults.LoadConfig(host, false);
    ASSERT_TRUE(defaults.SaveConfig(host));
    // The baseline is what saving the defaults writes; each row below is compared against it.
    const QMap<QString, QString> baseline = Entries(defaults.UserIniPath);

    int plain = 0;
    QSet<QString> names;
    for (const TSettingsKey &row : VerifierSettingsKeys()) {
        const QString name = row.SectionName() + u'/' + row.KeyName();
        // Each section and key pair may appear only once in the table.
        EXPECT_FALSE(names.contains(name)) << name.toStdString() << " twice";
        names.insert(name);
        // Special rows are checked by the other tests and are not counted below.
        if (row.Kind == TKeyKind::Special)
            continue;
        ++plain;
        SCOPED_TRACE(name.toStdString());
        // A copy of the defaults, so this row's member is the only one that differs.
        TVerifierSettings s = defaults;
        QString expected;
        switch (row.Kind) {
        case TKeyKind::Flag:
            s.*row.Flag = !row.Default;
            expected = row.Default ? QStringLiteral("0") : QStringLiteral("1");
            break;
        case TKeyKind::CheckState:
            s.*row.State = row.Default ? Qt::Unchecked : Qt::Checked;
            expected = row.Default ? QStringLiteral("0") : QStringLiteral("1");
            break;
        case TKeyKind::Number:
        case TKeyKind::Choice:
            // The number moves up by one, or down by one when already at High, so it stays in
            // range and still differs from the default.
            s.*row.Number = row.Default < row.High ? row.Default + 1 : row.Default - 1;
            expected = QString::number(s.*row.Number);
            break;
        case TKeyKind::Colour:
            // XOR with a nonzero mask always changes the value.
            s.*row.Number = row.Default ^ 0x102030;
            expected = QString::number(s.*row.Number);
            break;
        case TKeyKind::Text:
            // Each text row gets its own value, built from its key name.
            s.*row.Text = QStringLiteral("/moved/") + row.KeyName();
            expected = s.*row.Text;
            break;
        case TKeyKind::Special: break;
        }
        // Rows that are not saved are only read here, so the value is written into the file by
        // hand.
        if (!row.Saved) {
            // Read here, written by its owner.
            TIniFile(s.UserIniPath).WriteString(row.SectionName(), row.KeyName(), expected);
        } else {
            ASSERT_TRUE(s.SaveConfig(host));
            QMap<QString, QString> changed = Entries(s.UserIniPath);
            // Every entry equal to the baseline is dropped, leaving only this row's key with its
            // new value.
            for (auto it = baseline.begin(); it != baseline.end(); ++it) {
                if (changed.value(it.key()) == it.value())
                    changed.remove(it.key());
            }
            EXPECT_EQ(changed, (QMap<QString, QString>{{name, expected}}));
        }

        // A fresh object loads the file, so the value must come from the key itself.
        TVerifierSettings loaded;
        Locate(loaded, host);
        loaded.LoadConfig(host, false);
        switch (row.Kind) {
        case TKeyKind::Flag: EXPECT_EQ(loaded.*row.Flag, s.*row.Flag); break;
        case TKeyKind::CheckState: EXPECT_EQ(loaded.*row.State, s.*row.State); break;
        case TKeyKind::Text: EXPECT_EQ(loaded.*row.Text, s.*row.Text); break;
        default: EXPECT_EQ(loaded.*row.Number, s.*row.Number); break;
        }
        // The defaults are saved again for the next row; a key the settings only read is not
        // touched by saving, so it is deleted by hand.
        ASSERT_TRUE(defaults.SaveConfig(host));
        if (!row.Saved)
            TIniFile(s.UserIniPath).DeleteKey(row.SectionName(), row.KeyName());
    }
    // The count of plain rows: a row added to or removed from the table changes it.
    EXPECT_EQ(plain, 74);
}

// A Verifier.ini of another user in the operator's own settings folder (put
// there while a umask of 000 let anyone write the folder) decides nothing:
// it is set aside and named, and the operator's own file is made anew.
TEST_F(Settings, AnotherUsersFileInTheOperatorsFolderIsSetAside)
{
    // Only root can hand the file to another user with chown.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the planted file belongs to another user";
    RecordingHost host;
    TVerifierSettings located;
    Locate(located, host);
    const QString planted = located.UserIniPath;
    WriteFile(planted, "[Application]\r\nAutoSaveDir=/srv/his-scans\r\n");
    ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
    TVerifierSettings s;
    Locate(s, host);
    s.LoadConfig(host, false, QLocale(QLocale::English));
    EXPECT_NE(s.AutoSaveDir, QStringLiteral("/srv/his-scans"));
    // The planted file is kept beside the new one under its name plus ".uid" and its owner's uid,
    // with its content unchanged.
    EXPECT_EQ(ReadFile(planted + QStringLiteral(".uid65534")), "[Application]\r\nAutoSaveDir=/srv/his-scans\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(planted).constData(), &st), 0);
    // The new file belongs to the running user and has no group or other bits (mask 0077).
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0077, 0u);
}
