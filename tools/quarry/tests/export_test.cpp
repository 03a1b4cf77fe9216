// The CSV export over stored scans the core wrote from libzint symbols:
// the golden file read back with Python's csv, the codes that libzint
// encoded, the plug-in and operator-data columns, and tallyman running
// Quarry's own template over the same files to the same records.
#include "quarry_fixtures.h"

#include "AppFolders.h"
#include "CSVUtils.h"
#include "QuarryConsole.h"
#include "QuarryModule.h"
#include "Win1252.h"
#include "hostile_cells.h"
#include "save_faults.h"
#include "settings_swap.h"
#include "stderr_seen.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

using namespace quarry_test;

namespace {

class Collect : public TQuarryReporter {
public:
    void Message(const QString &text) override { messages.append(text); }
    void Status(const QString &text) override { status = text; }
    QStringList messages;
    QString status;
};

QByteArray ReadAll(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

struct ChildRun {
    int code = -1;
    QByteArray out, err;
};

ChildRun Start(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    ChildRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Python's csv module reads both files and compares their records.
// trailing: each actual record has one empty field more at its end.
void ExpectSameRecords(const QString &expected, const QString &actual, const QString &delimiter = QStringLiteral(","),
                       bool trailing = false)
{
    QStringList arguments = {QStringLiteral(QUARRY_TEST_DIR "/check_csv.py"), expected, actual, delimiter};
    if (trailing)
        arguments << QStringLiteral("trailing");
    const ChildRun run = Start(QStringLiteral(PYTHON_PROGRAM), arguments, QString());
    EXPECT_EQ(run.code, 0) << run.out.constData() << run.err.constData();
}

// How a template is written: delimiter, a line break after each field
// (tallyman then runs with -n) and the place of the operator-data script.
struct TemplateRoute {
    const char *delimiter;
    bool lineBreaks;
    int script;
};

// The set of files, the user-data plug-in's settings and a module whose
// core loads the files as they were stored.
class Export : public testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        files_ = SaveGoldenSet(home_.Path(QString()));
        home_.Write(home_.UserFolder() + QStringLiteral("Fieldbook.ini"), kFieldbookIni);
        StartReadingCore();
        settings_.FileNameList = home_.Path(QStringLiteral("Quarry.txt"));
        settings_.ApplyPreset(qpFull);
        settings_.AddAvailablePlugin(QStringLiteral("Checker"));
        settings_.AddAvailablePlugin(QStringLiteral("Fieldbook"));
        settings_.Plugins.insert(QStringLiteral("checker"), true);
        settings_.NotPresent = QStringLiteral("none");
        module_.LocateFieldbookFile();
        ASSERT_TRUE(module_.FieldbookActive()) << module_.FieldbookMissingText().toStdString();
    }

    QStringList Lines(const QString &csv) const
    {
        QStringList lines = Win1252ToString(ReadAll(csv)).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // Quarry's lines for the files, exported as csv with the route's settings.
    QStringList ExportByRoute(const TemplateRoute &route, const QStringList &files, const QString &csv)
    {
        settings_.Delimiter = QString::fromLatin1(route.delimiter);
        settings_.TemplateLineBreaks = route.lineBreaks;
        settings_.FieldbookScript = route.script;
        Collect reporter;
        QStringList preview;
        EXPECT_EQ(module_.Export(csv, false, files, reporter, preview).Failed, 0) << reporter.messages.join(u'\n').toStdString();
        return preview;
    }

    // Writes Quarry's template as templateFile, runs tallyman with it over
    // the files and compares its records with Quarry's export csv.
    void RunTemplateLikeQuarry(const QString &templateFile, const QStringList &files, const QString &csv)
    {
        QString error;
        const QString text = module_.MakeTemplate(templateFile, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        home_.Write(templateFile, StringToWin1252(text));
        const QString output = home_.Path(QStringLiteral("tallyman.csv"));
        QStringList arguments = {QStringLiteral("-c"), QStringLiteral(QV_PROGRAM_DIR "/tessera.ini"), QStringLiteral("-t"),
                                 templateFile, QStringLiteral("-o"), output};
        if (settings_.TemplateLineBreaks)
            arguments.append(QStringLiteral("-n"));
        const ChildRun run = Start(QStringLiteral(TALLYMAN_PROGRAM), arguments + files, home_.Path(QString()));
        ASSERT_EQ(run.code, 0) << run.err.constData();
        EXPECT_EQ(run.err, QByteArray());
        // Every field of the template is followed by the separator; only
        // the operator data, when there is any, ends the line without one.
        const QString separator =
            settings_.Delimiter + (settings_.TemplateLineBreaks ? QStringLiteral("\n") : QString());
        ExpectSameRecords(csv, output, settings_.Delimiter, text.endsWith(separator + u'\n'));
    }

    int argc_ = 1;
    char name_[16] = "quarry_test";
    char *argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
    Home home_;
    QStringList files_;
    TQuarrySettings settings_;
    TQuarryDataModule module_{settings_};
};

} // namespace

// All 40 fields, the check plug-in's value and the operator data of every
// file, as the golden file holds them (the file names made relative so the
// file does not depend on the scratch folder).
TEST_F(Export, GoldenCsvOfTheFixtureSet)
{
    settings_.StoreDataPath = false;
    const QString csv = home_.Path(QStringLiteral("golden.csv"));
    Collect reporter;
    QStringList preview;
    const TExportResult result = module_.Export(csv, false, files_, reporter, preview);
    EXPECT_EQ(result.Records, 4);
    EXPECT_EQ(result.Failed, 0) << reporter.messages.join(u'\n').toStdString();
    EXPECT_TRUE(result.Written);
    EXPECT_EQ(reporter.status, QStringLiteral("4 records exported to '%1'").arg(csv));
    ExpectSameRecords(QStringLiteral(QUARRY_TEST_DIR "/data/golden.csv"), csv);
    if (qEnvironmentVariableIsSet("QUARRY_WRITE_GOLDEN"))
        QFile::copy(csv, qEnvironmentVariable("QUARRY_WRITE_GOLDEN"));
}

// What libzint encoded comes back in the Code column, each symbology is
// named, and the plug-in and operator-data columns hold what the files
// carry - checked against the encoder and the fixture, not the golden file.
TEST_F(Export, ColumnsCarryWhatWasEncodedAndStored)
{
    settings_.ColumnHeadings = 1;
    const QString csv = home_.Path(QStringLiteral("out.csv"));
    Collect reporter;
    QStringList preview;
    module_.Export(csv, false, files_, reporter, preview);
    ASSERT_EQ(preview.size(), 5);
    const QString header = preview[0];
    EXPECT_TRUE(header.startsWith(QStringLiteral("Code,Symbology,Filename,Date,Time,Grade,")));
    EXPECT_TRUE(header.endsWith(QStringLiteral(
        ",Structure,Checker,\"Seal intact\",\"Label straight\",\"Shift worked\",\"Lot number\",Note")))
        << header.toStdString();

    struct Row {
        const Symbol *symbol;
        const char *symbology;
        const char *plugin;
        const char *operatorData;
    };
    const Row rows[] = {
        {&kEan, "EAN-13", "\"Check digit=100% OK; (1)\"", "True,False,Night,\"A,7 \"\"x\"\"\","},
        {&kCode128, "Code 128", "\"Check digit=bad, \"\"7\"\"; (-1)\"", ",,,,"},
        {&kItf, "ITF-14", "none", ",,,,"},
    };
    for (int i = 0; i < 3; ++i) {
        const Row &row = rows[i];
        const QString line = preview[i + 1];
        const QString code = QString::fromStdString(scan_support::encode_row(row.symbol->zint, row.symbol->data).text);
        EXPECT_TRUE(line.startsWith(CSVField(u':' + code, u',') + u',' + QString::fromLatin1(row.symbology).replace(
                                        QStringLiteral("Code 128"), QStringLiteral("\"Code 128\"")) + u','))
            << line.toStdString();
        EXPECT_TRUE(line.contains(u',' + QFileInfo(files_[i]).absoluteFilePath() + u','));
        EXPECT_TRUE(line.endsWith(u',' + QString::fromLatin1(row.plugin) + u',' + QString::fromLatin1(row.operatorData)))
            << line.toStdString();
    }
}

// A converted version-1 file has no chosen scan: it exports (symbology
// "Not decoded", no structure word) instead of reading a scan that is not
// there.
TEST_F(Export, ConvertedFileWithoutChosenScan)
{
    // Decode settings that load the scans as stored (no new averaging, so
    // no scan is chosen).
    ASSERT_EQ(tessera_init(TEST_DECODE_SETTINGS, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tessera_plugins_init(nullptr, 0, nullptr), 0);
    unsigned length = 65536;
    std::vector<char> extra(length + 1);
    ASSERT_EQ(tessera_load(QFile::encodeName(files_[3]).constData(), &length, extra.data()), 0);
    ASSERT_LT(tessera_data()->reference, 0);
    ASSERT_TRUE(module_.ReadScan(files_[3], QByteArray(extra.data(), length)));
    EXPECT_EQ(module_.Value(QStringLiteral("Symbology")), QStringLiteral("Not decoded"));
    EXPECT_EQ(module_.Value(QStringLiteral("Structure")), QString());
    EXPECT_EQ(module_.Value(QStringLiteral("NumScans")), QStringLiteral("2"));
    EXPECT_EQ(module_.Value(QStringLiteral("Checker")), QStringLiteral("none"));
}

// Files that cannot be loaded count as records, are each reported, and
// make the result say so; the good files are still written.
TEST_F(Export, UnloadableFilesAreCountedAndReported)
{
    const QString bad = home_.Path(QStringLiteral("bad.scn"));
    home_.Write(bad, "!?\nnot a scan\n");
    const QString missing = home_.Path(QStringLiteral("gone.scn"));
    const QString csv = home_.Path(QStringLiteral("out.csv"));
    Collect reporter;
    QStringList preview;
    const TExportResult result = module_.Export(csv, false, {files_[0], bad, missing}, reporter, preview);
    EXPECT_EQ(result.Records, 3);
    EXPECT_EQ(result.Failed, 2);
    ASSERT_EQ(reporter.messages.size(), 2);
    // Each file by name, with why the core refused it.
    EXPECT_EQ(reporter.messages[0], QStringLiteral("Loading file \"%1\" failed: not a stored scan").arg(bad));
    EXPECT_EQ(reporter.messages[1],
              QStringLiteral("Loading file \"%1\" failed: No such file or directory").arg(missing));
    EXPECT_EQ(reporter.status, QStringLiteral("3 records exported to '%1'").arg(csv));
    EXPECT_EQ(Lines(csv).size(), 2);
}

// Appending adds lines and no second header; replacing starts again; the
// delimiter ";" separates header and lines alike and quotes what holds it.
TEST_F(Export, AppendReplaceAndDelimiter)
{
    settings_.ApplyPreset(qpMinimal);
    settings_.Delimiter = QStringLiteral(";");
    settings_.StoreDataPath = false;
    settings_.Plugins.insert(QStringLiteral("checker"), false);
    settings_.FieldbookItems.insert(QStringLiteral("Seal"), false);
    settings_.FieldbookItems.insert(QStringLiteral("Label"), false);
    settings_.FieldbookItems.insert(QStringLiteral("Shift"), false);
    settings_.FieldbookItems.insert(QStringLiteral("Note"), false);
    const QString csv = home_.Path(QStringLiteral("out.csv"));
    Collect reporter;
    QStringList preview;
    module_.Export(csv, false, {files_[0]}, reporter, preview);
    module_.Export(csv, true, {files_[1]}, reporter, preview);
    QStringList lines = Lines(csv);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Code;Symbology;Filename;Date;Time;Grade;Lot"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(":5901234123457;EAN-13;ean13.scn;\"14 Nov 2023\";22:13:20;")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(";\"A,7 \"\"x\"\"\""))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("\":Kestrel, 042\";\"Code 128\";code128.scn;")))
        << lines[2].toStdString();
    EXPECT_EQ(preview, lines);

    module_.Export(csv, false, {files_[1]}, reporter, preview);
    lines = Lines(csv);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Code;Symbology;Filename;Date;Time;Grade;Lot"));
}

// The user edits the plug-in value as a pattern: only %0:s, %1:s and %2:s
// are replaced; anything else, a percent sign or a format item included,
// stays as typed - in Quarry's value and in the template's column.
TEST(PluginPattern, IsLiteralExceptItsThreeParts)
{
    struct Case {
        const char *pattern;
        const char *value;
    };
    const Case cases[] = {
        {"%0:s=%1:s; (%2:s)", "Check=100% OK; (1)"},
        {"100%", "100%"},
        {"%d %s %2:S%%", "%d %s 1%%"},
        {"%1:s%", "100% OK%"},
        {"%3:s|%0:", "%3:s|%0:"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApplyPluginPattern(QString::fromLatin1(c.pattern), QStringLiteral("Check"), QStringLiteral("100% OK"),
                                     QStringLiteral("1")),
                  QString::fromLatin1(c.value))
            << c.pattern;
}

TEST(PluginPattern, DefaultsByTickedParts)
{
    struct Case {
        bool d, r, v;
        const char *format;
    };
    const Case cases[] = {
        {true, true, false, "%0:s=%1:s"}, {true, true, true, "%0:s=%1:s; (%2:s)"}, {true, false, false, "%0:s"},
        {true, false, true, "%0:s (%2:s)"}, {false, true, false, "%1:s"}, {false, true, true, "%1:s (%2:s)"},
        {false, false, true, "%2:s"},      {false, false, false, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DefaultPluginFormat(c.d, c.r, c.v), QString::fromLatin1(c.format)) << c.format;
    // Only "Return Value" ticked gives the result code itself.
    EXPECT_EQ(ApplyPluginPattern(DefaultPluginFormat(false, false, true), QStringLiteral("D"), QStringLiteral("O"),
                                 QStringLiteral("-1")),
              QStringLiteral("-1"));
}

TEST(Presets, TickTheirFieldsAndKeepCustom)
{
    TQuarrySettings settings;
    settings.ApplyPreset(qpMinimal);
    QStringList ticked;
    for (int i = 0; i < kQuarryFieldCount; ++i)
        if (settings.Enabled[static_cast<size_t>(i)])
            ticked.append(QString::fromLatin1(QuarryFieldNames[static_cast<size_t>(i)]));
    EXPECT_EQ(ticked, QStringList({"Code", "Symbology", "Filename", "Date", "Time", "Grade"}));
    const std::pair<int, const char *> lasts[] = {{qpStandard, "XDim"}, {qpDetailed, "CDCalc"}, {qpFull, "Structure"}};
    for (const auto &[preset, last] : lasts) {
        settings.ApplyPreset(preset);
        const int count = static_cast<int>(std::count(settings.Enabled.begin(), settings.Enabled.end(), true));
        EXPECT_EQ(QuarryFieldNames[static_cast<size_t>(count - 1)], std::string(last));
        EXPECT_TRUE(std::all_of(settings.Enabled.begin(), settings.Enabled.begin() + count, [](bool b) { return b; }));
    }
    settings.Custom.fill(false);
    settings.Custom[39] = true;
    settings.ApplyPreset(qpCustom);
    EXPECT_EQ(std::count(settings.Enabled.begin(), settings.Enabled.end(), true), 1);
    EXPECT_TRUE(settings.Enabled[39]);
}

// The template Quarry writes, run by tallyman over the same files, gives
// the records that Quarry's own export gives: for each delimiter, line
// break choice and place of the operator-data script.
TEST_F(Export, TallymanRunsTheTemplateToTheSameRecords)
{
    const TemplateRoute cases[] = {{",", false, 0}, {";", true, 1}, {",", true, 2}};
    // Plain files: absent plug-ins and double quotes have a test of their
    // own below.
    const QString first = home_.Path(QStringLiteral("ean13b.scn"));
    const QString second = home_.Path(QStringLiteral("code128b.scn"));
    SaveSymbol(kEan, first, {{"Checker", "Check digit", "100% OK", 1},
                             {"Fieldbook", "User Data", "Seal=1,Label=0,Shift=2,Lot=\"A,7\",Note=", 1}});
    SaveSymbol(kCode128, second, {{"Checker", "Check digit", "bad, 7", -1},
                                  {"Fieldbook", "User Data", "Seal=0,Label=2,Shift=-1,Lot=B9,Note=", 1}});
    StartReadingCore();
    const QStringList files = {first, second};
    settings_.UseFieldNames = false;
    settings_.PluginFormat = QStringLiteral("100% %0:s=%1:s (%2:s)");
    for (const TemplateRoute &c : cases) {
        SCOPED_TRACE(std::string(c.delimiter) + (c.lineBreaks ? " line breaks" : "") + " script " + std::to_string(c.script));
        const QString csv = home_.Path(QStringLiteral("quarry.csv"));
        ExportByRoute(c, files, csv);
        RunTemplateLikeQuarry(home_.Path(QStringLiteral("templates/quarry-template.txt")), files, csv);
        EXPECT_EQ(QFileInfo::exists(home_.Path(QStringLiteral("templates/quarry-template.pas"))), c.script != 0);
        QFile::remove(home_.Path(QStringLiteral("templates/quarry-template.pas")));
    }
}

// The template's own text: each field as its tag between quotes (Structure
// unquoted), the separator after every field and a line break at the end;
// only the code and the file name, whose values may hold double quotes or
// start like a formula, come from the template's script (the awkward and
// formula files below show those cases through tallyman). A file that
// cannot be loaded is told as the core's load call with its result.
TEST_F(Export, TemplateTextAndLoadFailures)
{
    settings_.ApplyPreset(qpCustom);
    settings_.Custom.fill(false);
    for (const int field : {0, 1, 2, 5, 13, 39})
        settings_.Custom[static_cast<size_t>(field)] = true;
    settings_.ApplyPreset(qpCustom);
    settings_.Plugins.clear();
    for (const char *item : {"Seal", "Label", "Shift", "Lot", "Note"})
        settings_.FieldbookItems.insert(QString::fromLatin1(item), false);
    const struct {
        const char *delimiter;
        bool lineBreaks;
        const char *fields;
    } cases[] = {
        {",", true,
         "\"%Quarry_Code%\",\n\"%Symbology%\",\n\"%Quarry_FilePath%%Quarry_FileName%\",\n\"%Grade%\",\n"
         "\"%XDim%\",\n%Structure_1%,\n\n"},
        {";", false,
         "\"%Quarry_Code%\";\"%Symbology%\";\"%Quarry_FilePath%%Quarry_FileName%\";\"%Grade%\";\"%XDim%\";"
         "%Structure_1%;\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.delimiter);
        settings_.Delimiter = QString::fromLatin1(c.delimiter);
        settings_.TemplateLineBreaks = c.lineBreaks;
        QString error;
        const QString text = module_.MakeTemplate(home_.Path(QStringLiteral("t.txt")), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        const qsizetype end = text.indexOf(QStringLiteral("%EndScript%\n"));
        ASSERT_GE(end, 0) << text.toStdString();
        EXPECT_EQ(text.mid(end + 12).toStdString(), c.fields);
    }

    const QString missing = home_.Path(QStringLiteral("missing.scn"));
    Collect reporter;
    QStringList preview;
    const TExportResult result =
        module_.Export(home_.Path(QStringLiteral("out.csv")), false, {missing}, reporter, preview);
    EXPECT_EQ(result.Records, 1);
    EXPECT_EQ(result.Failed, 1);
    ASSERT_EQ(reporter.messages.size(), 1);
    EXPECT_EQ(reporter.messages[0],
              QStringLiteral("Loading file \"%1\" failed: No such file or directory").arg(missing));
}

TEST(FieldbookTags, JoinTheTickedEntriesNames)
{
    const QList<QPair<QString, bool>> entries = {
        {QStringLiteral("Seal=Seal intact"), true}, {QStringLiteral("Label=Label straight"), false},
        {QStringLiteral("Lot=Lot number"), true}};
    EXPECT_EQ(JoinFieldbookValueTags(entries, QStringLiteral(";\n")),
              QStringLiteral("%Fieldbook_Seal_Value%;\n%Fieldbook_Lot_Value%"));
    EXPECT_EQ(JoinFieldbookValueTags(entries, QStringLiteral(","), QStringLiteral("\"")),
              QStringLiteral("\"%Fieldbook_Seal_Value%\",\"%Fieldbook_Lot_Value%\""));
    EXPECT_EQ(JoinFieldbookValueTags({}, QStringLiteral(",")), QString());
}

// The all-users Verifier.ini chooses the folder of the user-data plug-in's
// settings only with the trust of the bytes it was read from: another
// operator's file (his group can write it), read for its value and swapped
// for a trusted one before the judgement, chooses nothing.
TEST(FieldbookFile, TheAllUsersChoiceAndItsJudgementComeFromOneRead)
{
    const Home home;
    home.Write(home.UserFolder() + QStringLiteral("Fieldbook.ini"), kFieldbookIni);
    const QString common = CommonSettingsFolder(), verifier = common + QStringLiteral("Verifier.ini"),
                  trusted = common + QStringLiteral("trusted.ini");
    home.Write(verifier, "[Setup]\r\nPluginConfigAllUsers=1\r\n");
    home.Write(trusted, "[Setup]\r\nPluginConfigAllUsers=0\r\n");
    ASSERT_TRUE(
        QFile::setPermissions(verifier, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    ASSERT_TRUE(QFile::setPermissions(trusted, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    TQuarrySettings settings;
    TQuarryDataModule module(settings);
    const qvtest::SwapSettingsAt swap(TIniFile::Moment::Read, verifier, trusted, 1);
    module.LocateFieldbookFile();
    EXPECT_EQ(swap.Swaps(), 1);
    EXPECT_FALSE(module.Fieldbook().Items().isEmpty()) << "the operator's own Fieldbook.ini is read";
}

// A shared folder that others can write without the sticky bit is named on
// standard error when Quarry looks for the plug-in's settings there.
TEST(FieldbookFile, ASharedFolderWithoutTheStickyBitIsSaid)
{
    const Home home;
    const QString common = CommonSettingsFolder();
    ASSERT_EQ(::chmod(QFile::encodeName(common).constData(), 0777), 0);
    TQuarrySettings settings;
    TQuarryDataModule module(settings);
    const qvtest::StandardErrorSeen seen;
    module.LocateFieldbookFile();
    EXPECT_NE(seen.Text().find("The shared settings folder \"" + common.toStdString()
                               + "\" lacks the sticky bit (mode 0777)"),
              std::string::npos)
        << seen.Text();
}

namespace {

// The user-data plug-in's settings for the awkward answers: ";" between
// answers, a tick box, a list answered by index with a default text, a list
// with items and a default text that also takes typed text, and a list
// without items.
const char *const kAwkwardFieldbookIni =
    "[GeneralInfo]\n"
    "Delimiter=;\n"
    "ComboBoxReturnItemIndex=1\n"
    "[CheckBoxes]\n"
    "Seal=Seal intact\n"
    "[DesiredState]\n"
    "Seal=1\n"
    "[ComboBoxes]\n"
    "Shift=Shift worked\n"
    "Colour=Colour\n"
    "Note=\n"
    "[EditableText]\n"
    "Shift=0\n"
    "[DefaultComboText]\n"
    "Shift=Any shift\n"
    "Colour=Pick one\n"
    "[Shift]\n"
    "0=Early\n"
    "1=Late\n"
    "[Colour]\n"
    "0=Red\n"
    "1=Green\n";

} // namespace

// Files on which the two routes used to part: double quotes in the code, the
// file name, a plug-in's texts and the answers; a file without the ticked
// plug-in ("If Not Present:" text) and without operator data; answers that
// the operator-data script shows otherwise than Quarry (a tick-box value
// other than 0/1/2, a missing answer, typed text in a list with a default
// text, an index without an item). Quarry's cells are checked against what
// was encoded and stored, then tallyman's records against Quarry's.
TEST_F(Export, TallymanGivesQuarrysCellsForAwkwardFiles)
{
    home_.Write(home_.UserFolder() + QStringLiteral("Fieldbook.ini"), kAwkwardFieldbookIni);
    module_.LocateFieldbookFile();
    ASSERT_TRUE(module_.FieldbookActive());
    const Symbol quoted{"quoted", BARCODE_CODE128, "Say \"hi\"", 2};
    struct FileCase {
        const Symbol *symbol;
        const char *name;
        std::vector<Result> results;
        // Expected cells: Checker, Seal, Shift, Colour, Note.
        const char *cells[5];
    };
    const FileCase cases[] = {
        {&quoted, "say \"hi\".scn",
         {{"Checker", "Check \"A\"", "ok, \"7\"", 1},
          {"Fieldbook", "User Data", "Seal=1;Shift=1;Colour=\"Te\"\"al\";Note=\"a;b \"\"x\"\"\"", 1}},
         {"Check \"A\"=ok, \"7\" (1)", "True", "Late", "Te\"al", "a;b \"x\""}},
        {&kItf, "none.scn", {}, {"n/a \"100%\"", "", "", "", ""}},
        {&kEan, "odd.scn",
         {{"Checker", "Check", "-", 3}, {"Fieldbook", "User Data", "Seal=5;Shift=-1;Colour=Teal", 1}},
         {"Check=- (3)", "5", "Any shift", "Teal", ""}},
        {&kCode128, "index.scn",
         {{"Fieldbook", "User Data", "Seal=2;Shift=7;Colour=1;Note=;Seal=0", 1}},
         {"n/a \"100%\"", "Greyed", "7", "1", ""}},
    };
    QStringList files;
    for (const FileCase &c : cases) {
        files.append(home_.Path(QString::fromLatin1(c.name)));
        SaveSymbol(*c.symbol, files.last(), c.results);
    }
    StartReadingCore();
    settings_.ApplyPreset(qpMinimal);
    settings_.CodePrefix = QStringLiteral("%\"");
    settings_.PluginFormat = QStringLiteral("%0:s=%1:s (%2:s)");
    settings_.NotPresent = QStringLiteral("n/a \"100%\"");
    settings_.UseFieldNames = false;

    const TemplateRoute routes[] = {{",", false, 0}, {";", true, 1}};
    for (const TemplateRoute &route : routes) {
        SCOPED_TRACE(std::string(route.delimiter) + " script " + std::to_string(route.script));
        const QString csv = home_.Path(QStringLiteral("quarry.csv"));
        const QStringList preview = ExportByRoute(route, files, csv);
        ASSERT_EQ(preview.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const FileCase &c = cases[i];
            SCOPED_TRACE(c.name);
            const std::vector<std::string> cells = SplitCSV("\"", route.delimiter, StringToWin1252(preview[i]).toStdString());
            ASSERT_EQ(cells.size(), 11u) << preview[i].toStdString();
            EXPECT_EQ(cells[0], "%\"" + scan_support::encode_row(c.symbol->zint, c.symbol->data).text);
            EXPECT_EQ(QString::fromStdString(cells[2]), QFileInfo(files[i]).absoluteFilePath());
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(cells[6 + static_cast<size_t>(k)], c.cells[k]) << k;
        }

        RunTemplateLikeQuarry(home_.Path(QStringLiteral("quarry-template.txt")), files, csv);
    }
}

// The suite's formula rule on Quarry's columns: a decoded text and a
// plug-in's output that a spreadsheet would run are neutralised, a plain
// number is not; tallyman running Quarry's template gives the same records.
TEST_F(Export, FormulasAreNeutralisedInTheExportAndThroughTheTemplate)
{
    QStringList files;
    std::vector<std::string> expected;
    int n = 0;
    for (const qvtest::HostileCell &c : qvtest::HostileCells()) {
        files.append(home_.Path(QStringLiteral("hostile%1.scn").arg(n++)));
        SaveSymbol(kEan, files.last(), {{"Checker", "Check", c.value.c_str(), 1}});
        expected.push_back(c.cell);
    }
    const Symbol formula{"formula", BARCODE_CODE128, "=1+1", 2}, number{"number", BARCODE_CODE128, "-12", 2};
    for (const Symbol *symbol : {&formula, &number}) {
        files.append(home_.Path(QString::fromLatin1(symbol->name) + QStringLiteral(".scn")));
        SaveSymbol(*symbol, files.last(), {{"Checker", "Check", "ok", 1}});
    }
    StartReadingCore();
    settings_.ApplyPreset(qpMinimal);
    settings_.CodePrefix.clear();
    settings_.PluginFormat = QStringLiteral("%1:s");
    settings_.UseFieldNames = false;
    for (const char *item : {"Seal", "Label", "Shift", "Lot", "Note"})
        settings_.FieldbookItems.insert(QString::fromLatin1(item), false);

    const QString csv = home_.Path(QStringLiteral("hostile.csv"));
    const QStringList preview = ExportByRoute({",", false, 0}, files, csv);
    ASSERT_EQ(preview.size(), files.size());
    for (qsizetype i = 0; i < preview.size(); ++i) {
        const std::vector<std::string> cells = SplitCSV("\"", ",", StringToWin1252(preview[i]).toStdString());
        ASSERT_EQ(cells.size(), 7u) << preview[i].toStdString();
        if (i < static_cast<qsizetype>(expected.size())) {
            EXPECT_EQ(cells[6], expected[static_cast<size_t>(i)]) << "plug-in output " << i;
        }
    }
    EXPECT_EQ(SplitCSV("\"", ",", StringToWin1252(preview[preview.size() - 2]).toStdString())[0], "'=1+1");
    EXPECT_EQ(SplitCSV("\"", ",", StringToWin1252(preview[preview.size() - 1]).toStdString())[0], "-12");

    RunTemplateLikeQuarry(home_.Path(QStringLiteral("hostile-template.txt")), files, csv);
}

// Every file Quarry writes, under a failing save: the old file stays, the
// failure reaches the caller with the reason, and no temporary file stays.
TEST_F(Export, FailedSavesKeepTheOldFiles)
{
    auto path = [&](const char *name) { return home_.Path(QString::fromLatin1(name)).toStdString(); };
    const QString csv = QString::fromStdString(path("export.csv"));
    const QString templateFile = home_.Path(QStringLiteral("with-script.txt"));
    auto exported = [&](bool append, std::string &message) {
        Collect reporter;
        QStringList preview;
        const TExportResult result = module_.Export(csv, append, {files_[0]}, reporter, preview);
        message = reporter.messages.join(u'\n').toStdString();
        return result.Written;
    };
    qvtest::ExpectFailedSavesKeepOldFiles({
        {"the CSV export", path("export.csv"), "old,export\r\n", false,
         [&](std::string &message) { return exported(false, message); }},
        {"the CSV export appended to", path("export.csv"), "old,export\r\n", false,
         [&](std::string &message) { return exported(true, message); }},
        {"the file list", path("Quarry.txt"), "/old/a.scn\r\n/old/b.scn\r\n", false,
         [&](std::string &message) {
             TQuarryFileList list;
             list.Add(files_[0], true);
             QString error;
             const bool saved = list.Save(home_.Path(QStringLiteral("Quarry.txt")), &error);
             message = error.toStdString();
             return saved;
         }},
        {"the settings", path("quarry.ini"), "[Settings]\r\nDelimiter=;\r\n", false,
         [&](std::string &message) {
             QString error;
             const bool saved = settings_.Save(home_.Path(QStringLiteral("quarry.ini")), &error);
             message = error.toStdString();
             return saved;
         }},
        {"the template's script file", path("with-script.pas"), "{ old script }\r\n", false,
         [&](std::string &message) {
             settings_.FieldbookScript = 1;
             settings_.FieldbookItems.insert(QStringLiteral("Seal"), true);
             QString error;
             module_.MakeTemplate(templateFile, &error);
             message = error.toStdString();
             return error.isEmpty();
         }},
    });
}
