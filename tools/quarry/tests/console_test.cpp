// The quarry program run as a console command: the options in their "/"
// and "-" forms, glued and separate file names, the order of commands,
// exit codes that tell whether everything worked, and no window after a
// failure without a display (a window would hold the child until the
// test's time-out).
#include "QuarryConsole.h"
#include "hostile_files.h"
#include "quarry_fixtures.h"
#include "save_faults.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace quarry_test;

namespace {

struct Outcome {
    int code = -1;
    QString out, err;
};

class Console : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(Folder());
        for (const char *name : {"ean.scn", "c128.scn"})
            ASSERT_TRUE(
                QFile::copy(QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/") + QString::fromLatin1(name),
                            Folder() + QString::fromLatin1(name)));
    }

    QString Folder() const { return home_.Path(QStringLiteral("scans/")); }

    Outcome Quarry(const QStringList &arguments) const { return QuarryIn(Folder(), arguments); }

    Outcome QuarryIn(const QString &folder, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral(QUARRY_PROGRAM), arguments);
        Outcome outcome;
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return outcome;
        }
        outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }

    // The home of the test; no display: a failed run then ends without its
    // window.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home_.Path(QString()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.Path(QStringLiteral("config")));
        environment.insert(QStringLiteral("QV_COMMON_APPDATA"), home_.Path(QStringLiteral("common")));
        return environment;
    }

    QStringList CsvLines(const QString &name) const
    {
        QFile in(Folder() + name);
        if (!in.open(QIODevice::ReadOnly))
            return {QStringLiteral("<no file>")};
        QStringList lines = QString::fromLatin1(in.readAll()).split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        return lines;
    }

    Home home_;
};

}  // namespace

// Each option in its forms: the exit code, the CSV file's line count
// (header included; -1 when no file may appear) and a text the standard
// output or error must hold.
TEST_F(Console, OptionsInTheirSlashAndDashForms)
{
    struct Case {
        QStringList arguments;
        int code;
        int lines;
        const char *out;
        const char *err;
    };
    const Case cases[] = {
        {{"/?"}, 0, -1, "Usage: Quarry <scan files to add to database> [options]\nOptions are:\n    /e ", ""},
        {{"-?"}, 0, -1, "N.B.: Commands are carried out in the given order.", ""},
        {{"*.scn", "/w", "out.csv"}, 0, 3, "Exported 2 records to out.csv", ""},
        {{"*.scn", "-w", "out.csv"}, 0, 3, "Exporting to CSV file: out.csv Append: FALSE", ""},
        {{"*.scn", "/wout.csv"}, 0, 3, "Imported 2 files.", ""},
        {{"*.scn", "-Wout.csv"}, 0, 3, "Exported 2 records", ""},
        {{"ean.scn", "-aout.csv", "c128.scn", "/e", "c128.scn", "/A", "out.csv"}, 0, 3, "Append: TRUE", ""},
        {{"-q", "*.scn", "-wout.csv"}, 0, 3, "", ""},
        {{"*.scn", "-q", "-v", "-wout.csv"}, 0, 3, "Exported 2 records", ""},
        {{"/x"}, 1, -1, "", "Unrecognised command-line switch: /x"},
        {{"-x", "*.scn", "-wout.csv"}, 1, -1, "", "Unrecognised command-line switch: -x"},
        {{"*.scn", "/w"}, 1, -1, "", "Error: No CSV filename given!"},
        {{"-a"}, 1, -1, "", "Error: No CSV filename given!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QFile::remove(Folder() + QStringLiteral("out.csv"));
        Quarry({QStringLiteral("-q"), QStringLiteral("-e")});
        const Outcome outcome = Quarry(c.arguments);
        EXPECT_EQ(outcome.code, c.code) << outcome.err.toStdString();
        if (c.lines < 0)
            EXPECT_FALSE(QFile::exists(Folder() + QStringLiteral("out.csv")));
        else
            EXPECT_EQ(CsvLines(QStringLiteral("out.csv")).size(), c.lines);
        EXPECT_TRUE(outcome.out.contains(QString::fromLatin1(c.out))) << outcome.out.toStdString();
        EXPECT_TRUE(outcome.err.contains(QString::fromLatin1(c.err))) << outcome.err.toStdString();
        if (QByteArray(c.out).isEmpty() && c.arguments.startsWith(QStringLiteral("-q"))) {
            EXPECT_EQ(outcome.out, QString());
        }
    }
}

// The list is kept between runs: a later "/w" exports what an earlier
// run imported, an absolute path is a file and not an option, and "/e"
// empties the kept list.
TEST_F(Console, ListKeptBetweenRunsAndAbsolutePaths)
{
    EXPECT_EQ(Quarry({Folder() + QStringLiteral("ean.scn")}).code, 0);
    const Outcome exported = Quarry({QStringLiteral("/w"), QStringLiteral("out.csv")});
    EXPECT_EQ(exported.code, 0) << exported.err.toStdString();
    const QStringList lines = CsvLines(QStringLiteral("out.csv"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(":9780306406157,EAN-13,") + Folder() + QStringLiteral("ean.scn,")))
        << lines[1].toStdString();
    EXPECT_EQ(Quarry({QStringLiteral("/e"), QStringLiteral("/w"), QStringLiteral("out.csv")}).code, 0);
    EXPECT_EQ(CsvLines(QStringLiteral("out.csv")).size(), 1);
}

// README's export, word for word as a shell passes it (the quoted pattern
// reaches the program unexpanded), run every night from the folder above
// the scans: each night's CSV file holds each scan once.
TEST_F(Console, ReadmesExportRunTwiceExportsEachScanOnce)
{
    QFile readme(QStringLiteral(QV_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QRegularExpressionMatch example =
        QRegularExpression(QStringLiteral("`quarry ([^`]*-w out\\.csv)`")).match(text);
    ASSERT_TRUE(example.hasMatch());
    QStringList arguments;
    for (const QRegularExpressionMatch &word :
         QRegularExpression(QStringLiteral("\"([^\"]*)\"|(\\S+)")).globalMatch(example.captured(1)))
        arguments << (word.captured(1).isEmpty() ? word.captured(2) : word.captured(1));
    ASSERT_TRUE(arguments.contains(QStringLiteral("scans/*.scn"))) << example.captured(0).toStdString();

    const QString folder = home_.Path(QString());
    for (int night = 1; night <= 2; ++night) {
        SCOPED_TRACE(night);
        const Outcome run = QuarryIn(folder, arguments);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        QFile csv(folder + QStringLiteral("/out.csv"));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromLatin1(csv.readAll()).split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[1].contains(Folder() + QStringLiteral("c128.scn,"))
                    || lines[2].contains(Folder() + QStringLiteral("c128.scn,")));
        EXPECT_TRUE(lines[1].contains(Folder() + QStringLiteral("ean.scn,"))
                    || lines[2].contains(Folder() + QStringLiteral("ean.scn,")));
    }
}

// The window ended by a shutdown (SIGTERM) ends as its Exit does: the list
// and the settings are saved on the way, and nothing is asked.
TEST_F(Console, TheWindowEndedByASignalSavesItsListAndSettings)
{
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start(QStringLiteral(QUARRY_PROGRAM), {});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Time to come up: a signal before the window catches it would end it
    // unsaved, as before.
    ASSERT_FALSE(process.waitForFinished(1500));
    ASSERT_EQ(kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString folder = home_.Path(QStringLiteral("config/Qelvar/Verifier/"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("quarry.ini")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("Quarry.txt")));
}

// Files that cannot be loaded are counted, each reported by name with the
// reason (a version-1 saved scan among the stored ones as such, with the
// program that converts it), and the run fails; duplicates refused by the
// settings fail the import.
TEST_F(Console, FailuresGiveExitCodeOne)
{
    home_.Write(Folder() + QStringLiteral("broken.scn"), "!?\nnot a stored scan\n");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/tools/transmute/tests/data/version1.scn"),
                            Folder() + QStringLiteral("old.scn")));
    const Outcome outcome = Quarry({QStringLiteral("*.scn"), QStringLiteral("-wout.csv")});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Loading file \"") + Folder()
                                     + QStringLiteral("broken.scn\" failed: not a stored scan\n")))
        << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(
        QStringLiteral("Loading file \"") + Folder()
        + QStringLiteral("old.scn\" failed: a version-1 saved scan (convert it into a stored scan with transmute)\n")))
        << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Error: 2 of 4 files could not be exported")));
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("Exported 2 records to out.csv")));
    EXPECT_EQ(CsvLines(QStringLiteral("out.csv")).size(), 3);
    ASSERT_TRUE(QFile::remove(Folder() + QStringLiteral("old.scn")));

    home_.Write(home_.Path(QStringLiteral("config/Qelvar/Verifier/quarry.ini")), "[Settings]\nAllowDupFiles=0\n");
    const Outcome twice = Quarry(
        {QStringLiteral("-e"), QStringLiteral("ean.scn"), QStringLiteral("ean.scn"), QStringLiteral("-wout.csv")});
    EXPECT_EQ(twice.code, 1);
    EXPECT_TRUE(twice.err.contains(QStringLiteral("Error: Import of file ean.scn failed!"))) << twice.err.toStdString();
    EXPECT_EQ(CsvLines(QStringLiteral("out.csv")).size(), 2);
}

// An export whose file cannot be written exported nothing: no "Exported"
// line, the reason on the standard error, the status 1. A pattern that
// matches no file is no failure.
TEST_F(Console, AnExportThatCannotBeWrittenIsNotReportedAsDone)
{
    const Outcome outcome = Quarry({QStringLiteral("*.scn"), QStringLiteral("-w"), QStringLiteral("missing/out.csv")});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("Imported 2 files."))) << outcome.out.toStdString();
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("Exporting to CSV file: missing/out.csv")));
    EXPECT_FALSE(outcome.out.contains(QStringLiteral("Exported"))) << outcome.out.toStdString();
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Cannot write \"missing/out.csv\": No such file or directory")))
        << outcome.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("missing")));

    const Outcome none = Quarry({QStringLiteral("nothing*.scn"), QStringLiteral("-wout.csv")});
    EXPECT_EQ(none.code, 0) << none.err.toStdString();
    EXPECT_TRUE(none.out.contains(QStringLiteral("Imported 0 files.\n"))) << none.out.toStdString();
    EXPECT_TRUE(none.out.contains(QStringLiteral("Exported 2 records to out.csv"))) << none.out.toStdString();
}

// A real full disk: quarry runs once on a private 1 MiB tmpfs, the disk is
// filled to the brim, and a second run (which would rewrite the settings
// and the longer file list) must leave both files as they were and fail,
// naming the reason.
TEST_F(Console, AFullDiskKeepsTheSettingsAndTheListAndFails)
{
    const std::string why = qvtest::NoPrivateTmpfs();
    if (!why.empty())
        GTEST_SKIP() << why;
    const QString disk = home_.Path(QStringLiteral("disk")), out = home_.Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString script =
        QStringLiteral("D=\"$1\"; Q=\"$2\"; O=\"$3\"; V=\"$1/config/Qelvar/Verifier\"\n"
                       "mount -t tmpfs -o size=1m tmpfs \"$D\" || exit 90\n"
                       "export HOME=\"$D\" XDG_CONFIG_HOME=\"$D/config\" QV_COMMON_APPDATA=\"$D/common\"\n"
                       "\"$Q\" ean.scn >/dev/null 2>&1; echo $? > \"$O/first\"\n"
                       "cp \"$V/quarry.ini\" \"$O/ini.before\"; cp \"$V/Quarry.txt\" \"$O/list.before\"\n"
                       "cat /dev/zero > \"$D/fill\" 2>/dev/null\n"
                       "\"$Q\" c128.scn > /dev/null 2> \"$O/err\"; echo $? > \"$O/second\"\n"
                       "cp \"$V/quarry.ini\" \"$O/ini.after\"; cp \"$V/Quarry.txt\" \"$O/list.after\"\n"
                       "ls -a \"$V\" > \"$O/names\"\n");
    QProcess process;
    process.setWorkingDirectory(Folder());
    process.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                              QStringLiteral("sh"), disk, QStringLiteral(QUARRY_PROGRAM), out});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    auto read = [&](const char *name) { return qvtest::FileBytes((out + u'/' + QLatin1String(name)).toStdString()); };
    ASSERT_EQ(read("first"), "0\n");
    ASSERT_GT(read("ini.before").size(), 100u);
    ASSERT_GT(read("list.before").size(), 5u);
    EXPECT_EQ(read("second"), "1\n") << "a run that could not save reported success";
    EXPECT_EQ(read("ini.after"), read("ini.before"));
    EXPECT_EQ(read("list.after"), read("list.before"));
    EXPECT_NE(read("err").find("No space left on device"), std::string::npos) << read("err");
    EXPECT_EQ(read("names"), ".\n..\nQuarry.txt\nquarry.ini\n") << "a temporary file was left behind";
}

// What a new operator met: files imported by a relative pattern are kept by
// their full paths, so that an export from another folder finds them; a
// Fieldbook never set up gives no message at every run; the progress of an
// import written to a pipe is one name a line, not names run together by
// carriage returns.
TEST_F(Console, ImportsKeepFullPathsQuietlyAndListOneNameALine)
{
    home_.Write(home_.Path(QStringLiteral("config/Qelvar/Verifier/quarry.ini")), "[AvailablePlugins]\nFieldbook=\n");
    const Outcome imported = Quarry({QStringLiteral("-e"), QStringLiteral("*.scn")});
    EXPECT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.err, QString());
    EXPECT_FALSE(imported.out.contains(u'\r')) << imported.out.toStdString();
    EXPECT_TRUE(
        imported.out.contains(QStringLiteral("Importing scan files: *.scn\nc128.scn\nean.scn\nImported 2 files.\n")))
        << imported.out.toStdString();

    const QString other = home_.Path(QStringLiteral("elsewhere/"));
    QDir().mkpath(other);
    const Outcome exported = QuarryIn(other, {QStringLiteral("/w"), QStringLiteral("out.csv")});
    EXPECT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.err, QString());
    QFile csv(other + QStringLiteral("out.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].contains(Folder() + QStringLiteral("c128.scn"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(Folder() + QStringLiteral("ean.scn"))) << lines[2].toStdString();
}

// Scan files in folders named with accented letters, inside Windows-1252
// and beyond it: imported in one run, kept in the list, exported by the
// next run. The list once kept its names in Windows-1252, which turned
// letters it cannot hold into "?" and lost those files.
TEST_F(Console, AccentedFoldersAndNamesStayInTheList)
{
    QStringList files;
    for (const QString &name : {QStringLiteral("Prüfé/été.scn"), QStringLiteral("Łódź/żółw.scn")}) {
        const QString file = Folder() + name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(QFile::copy(Folder() + QStringLiteral("ean.scn"), file));
        files << file;
    }
    const Outcome imported = Quarry(files);
    EXPECT_EQ(imported.code, 0) << imported.err.toStdString();
    const Outcome exported = Quarry({QStringLiteral("/w"), QStringLiteral("out.csv")});
    EXPECT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.contains(QStringLiteral("Exported 2 records to out.csv"))) << exported.out.toStdString();
    EXPECT_EQ(CsvLines(QStringLiteral("out.csv")).size(), 3);

    // A list kept in Windows-1252 by an earlier version still reads.
    QFile list(home_.Path(QStringLiteral("config/Qelvar/Verifier/Quarry.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(QByteArray(QFile::encodeName(Folder()))
                   .append("Pr\xFC"
                           "f\xE9/\xE9t\xE9.scn\r\n"));
    list.close();
    const Outcome old = Quarry({QStringLiteral("/w"), QStringLiteral("old.csv")});
    EXPECT_EQ(old.code, 0) << old.err.toStdString();
    EXPECT_EQ(CsvLines(QStringLiteral("old.csv")).size(), 2);
}

// The file list is a file a setting names: a device, a FIFO, a folder or a
// file far too long is refused at once with the reason, the run fails, and
// the named thing is left as it was (never replaced by a written list).
TEST_F(Console, AFileListThatCannotBeReadIsRefusedAndLeftAsItIs)
{
    const QString folder = home_.Path(QStringLiteral("hostile"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString ini = home_.Path(QStringLiteral("config/Qelvar/Verifier/quarry.ini"));
    for (const qvtest::HostileFile &file :
         qvtest::HostileFiles(QFile::encodeName(folder).toStdString(), {size_t{64} << 20, size_t{64} << 10})) {
        SCOPED_TRACE(file.what);
        const QString path = QFile::decodeName(file.path.c_str());
        home_.Write(ini, "[Settings]\nFileNameList=" + QFile::encodeName(path) + "\n");
        const QFileInfo before(path);
        const Outcome outcome = Quarry({QStringLiteral("-q"), QStringLiteral("ean.scn"), QStringLiteral("/wout.csv")});
        EXPECT_EQ(outcome.code, 1) << "a run held up or ended by a signal gives -1";
        EXPECT_TRUE(outcome.err.contains(QStringLiteral("The file list \"%1\" was not read: ").arg(path)))
            << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(QString::fromStdString(file.reason))) << outcome.err.toStdString();
        const QFileInfo after(path);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.isFile(), before.isFile());
    }
}

// A delimiter that would break the table (a double quote opens a quoted
// field, a NUL ends the text for many readers) falls back to the comma,
// and the run says so; any other delimiter is used as set.
TEST_F(Console, ADelimiterThatWouldBreakTheCsvFallsBackToTheComma)
{
    struct Case {
        QByteArray delimiter;
        char used;
        bool refused;
    };
    const Case cases[] = {
        {"\"", ',', true}, {QByteArray("\0", 1), ',', true}, {QByteArray("a\0", 2), ',', true}, {";", ';', false},
        {"|", '|', false},
    };
    const QString ini = home_.Path(QStringLiteral("config/Qelvar/Verifier/quarry.ini"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delimiter.toHex().toStdString());
        home_.Write(ini, "[Settings]\nDelimiter=" + c.delimiter + "\n");
        QFile::remove(Folder() + QStringLiteral("out.csv"));
        const Outcome outcome = Quarry(
            {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("ean.scn"), QStringLiteral("/wout.csv")});
        EXPECT_EQ(outcome.code, 0) << outcome.err.toStdString();
        EXPECT_EQ(outcome.err.contains(QStringLiteral("The delimiter cannot be a double quote, a line break or NUL")),
                  c.refused)
            << outcome.err.toStdString();
        const QStringList lines = CsvLines(QStringLiteral("out.csv"));
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(
            lines[0].startsWith(QStringLiteral("Code") + QChar::fromLatin1(c.used) + QStringLiteral("Symbology")))
            << lines[0].toStdString();
    }
    for (const QString &delimiter : {QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral(",\r\n")})
        EXPECT_FALSE(UsableDelimiter(delimiter));
    EXPECT_TRUE(UsableDelimiter(QStringLiteral("|")));
}

// A name that is no stored scan file is said for what it is and fails the
// run, as other failures do: a FIFO (never waited on), a folder, a link
// loop, a link to nothing. A pattern's folders are passed over, its other
// odd matches named. Before, each said "Imported 0 files." and ended 0.
TEST_F(Console, ANameThatIsNoFileIsSaidForWhatItIs)
{
    const QString folder = Folder();
    const auto native = [&](const char *name) { return QFile::encodeName(folder + QLatin1String(name)); };
    ASSERT_EQ(::mkfifo(native("pipe.scn").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("kept.scn")));
    ASSERT_EQ(::symlink("loop", native("loop").constData()), 0);
    ASSERT_EQ(::symlink("gone.scn", native("dangling.scn").constData()), 0);
    struct Row {
        const char *name;
        QStringList said;  // on the standard error, in order
        int imported;
    };
    const Row rows[] = {
        {"pipe.scn",
         {QStringLiteral("Error: Import of file pipe.scn failed: a FIFO (named pipe), not a stored scan")},
         0},
        {"kept.scn", {QStringLiteral("Error: Import of file kept.scn failed: a folder, not a stored scan")}, 0},
        {"loop",
         {QStringLiteral("Error: Import of file loop failed: a link loop (Too many levels of symbolic links), not a "
                         "stored scan")},
         0},
        {"dangling.scn",
         {QStringLiteral("Error: Import of file dangling.scn failed: a link to a file that is not there, not a "
                         "stored scan")},
         0},
        {"*.scn",
         {QStringLiteral("Error: Import of file dangling.scn failed: a link to a file that is not there"),
          QStringLiteral("Error: Import of file pipe.scn failed: a FIFO (named pipe)")},
         2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome =
            Quarry({QStringLiteral("-e"), QString::fromLatin1(row.name), QStringLiteral("-wout.csv")});
        EXPECT_EQ(outcome.code, 1);
        EXPECT_TRUE(outcome.out.contains(QStringLiteral("Imported %1 files.\n").arg(row.imported)))
            << outcome.out.toStdString();
        qsizetype at = 0;
        for (const QString &text : row.said) {
            const qsizetype found = outcome.err.indexOf(text, at);
            EXPECT_GE(found, at) << text.toStdString() << "\n" << outcome.err.toStdString();
            at = std::max(at, found);
        }
        EXPECT_FALSE(outcome.err.contains(QStringLiteral("kept.scn")) && row.imported > 0)
            << "a pattern's folder is no scan it meant: " << outcome.err.toStdString();
        EXPECT_EQ(CsvLines(QStringLiteral("out.csv")).size(), row.imported + 1);
    }
    struct stat pipe {};
    EXPECT_TRUE(::lstat(native("pipe.scn").constData(), &pipe) == 0 && S_ISFIFO(pipe.st_mode));
}

// "-e ... -w" ended by a signal after the import, during the export: the
// list holds the files imported, written before the export began. Before,
// the erase had written it empty at once, and the signal left it so. The
// run is held where it writes its output into a pipe nobody reads: the name
// of the CSV file it prints is longer than the pipe holds.
TEST_F(Console, ASignalDuringTheExportLeavesTheListAsImported)
{
    const QString list = home_.UserFolder() + QStringLiteral("Quarry.txt");
    home_.Write(list, QFile::encodeName(Folder()) + "old.scn\r\n");
    QStringList arguments{QStringLiteral(QUARRY_PROGRAM), QStringLiteral("-e"), Folder() + QStringLiteral("*.scn"),
                          QStringLiteral("-w"), QString(70000, u'x')};
    std::vector<QByteArray> argumentBytes, environmentBytes;
    for (const QString &argument : arguments)
        argumentBytes.push_back(QFile::encodeName(argument));
    for (const QString &entry : Environment().toStringList())
        environmentBytes.push_back(entry.toLocal8Bit());
    std::vector<char *> argv, envp;
    for (QByteArray &bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    for (QByteArray &bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Held once the name's line has begun (nothing printed before it is
    // this long) and the pipe takes no more of it.
    int held = 0, before = -1;
    for (int i = 0; i < 400 && !(held > 8192 && held == before); ++i) {
        before = held;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::ioctl(out[0], FIONREAD, &held);
    }
    EXPECT_GT(held, 8192) << "the run was not held at its output";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(out[0]);
    EXPECT_TRUE(WIFSIGNALED(status));
    const QStringList lines = QString::fromLocal8Bit(qvtest::FileBytes(list.toStdString()).c_str())
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{Folder() + QStringLiteral("c128.scn"), Folder() + QStringLiteral("ean.scn")}));
}

// The processes whose environment holds the failure a console run handed
// to its window, in the home given.
std::vector<pid_t> FailureWindows(const QString &home)
{
    std::vector<pid_t> found;
    const QByteArray homeEntry = "HOME=" + QFile::encodeName(home);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> entries = environ.readAll().split('\0');
        if (entries.contains(homeEntry) && std::any_of(entries.begin(), entries.end(), [](const QByteArray &e) {
                return e.startsWith(kConsoleFailureVariable);
            }))
            found.push_back(static_cast<pid_t>(pid));
    }
    return found;
}

// A failed console run opens the window only for an operator at a terminal
// with a display: a run with no terminal (cron, a service, a desktop's
// timer) opens none. Before, each failed nightly run left a window of its
// own (47 MB, ending never). The display is one the window finds (Qt falls
// back to offscreen where the X server is missing).
TEST_F(Console, AFailedRunOpensItsWindowOnlyFromATerminal)
{
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb;offscreen"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QByteArray terminal = ::ptsname(master);
    for (const bool fromTerminal : {false, true}) {
        SCOPED_TRACE(fromTerminal ? "from a terminal" : "no terminal");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(Folder());
        process.setChildProcessModifier([fromTerminal, &terminal] {
            ::setsid();
            if (fromTerminal) {
                const int fd = ::open(terminal.constData(), O_RDWR);
                if (fd >= 0)
                    ::ioctl(fd, TIOCSCTTY, 0);
            }
        });
        process.start(QStringLiteral(QUARRY_PROGRAM), {QStringLiteral("/x")});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 1);
        std::vector<pid_t> windows;
        for (int i = 0; i < 30 && windows.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            windows = FailureWindows(home_.Path(QString()));
        }
        EXPECT_EQ(windows.size(), fromTerminal ? 1u : 0u);
        for (const pid_t window : windows)
            ::kill(window, SIGKILL);
    }
    ::close(master);
}

// After a failed console run the window opens only where a display can show
// it; a run that worked, or one without a display, ends with its status.
TEST(ConsoleEnd, TheWindowFollowsAFailedRunOnlyWhereADisplayShowsIt)
{
    struct Case {
        const char *platform, *display, *wayland;
        bool available;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, ":0", nullptr, true},
        {nullptr, "", "", false},
        {nullptr, nullptr, "wayland-0", true},
        {"offscreen", ":0", "wayland-0", false},
        {"minimal", ":0", nullptr, false},
        {"minimalegl", ":0", nullptr, false},
        {"xcb", ":0", nullptr, true},
        {"xcb", nullptr, "wayland-0", false},
        {"XCB:nograb", ":1", nullptr, true},
        {"wayland", ":0", nullptr, false},
        {"wayland-egl", nullptr, "wayland-1", true},
        {"wayland;xcb", ":0", nullptr, true},
        {"offscreen;xcb", nullptr, nullptr, false},
        {"eglfs", nullptr, nullptr, true},
        {"vnc:size=800x600", nullptr, nullptr, true},
        {"", ":0", nullptr, true},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        const auto put = [&](const char *name, const char *value) {
            if (value)
                environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        };
        put("QT_QPA_PLATFORM", c.platform);
        put("DISPLAY", c.display);
        put("WAYLAND_DISPLAY", c.wayland);
        SCOPED_TRACE(environment.toStringList().join(u' ').toStdString());
        const bool available = DisplayAvailable(environment);
        EXPECT_EQ(available, c.available);
        EXPECT_EQ(WindowAfterConsole(false, available, true), c.available);
        EXPECT_FALSE(WindowAfterConsole(false, available, false));
        EXPECT_FALSE(WindowAfterConsole(true, available, true));
    }
}

// The window after a failed run is a process of its own: the first error
// and the count of the others reach its status bar through the
// environment, which it then clears for the programs it starts.
TEST(ConsoleEnd, TheWindowAfterAFailedRunShowsWhatFailed)
{
    struct Case {
        QStringList errors;
        const char *status;
    };
    const Case cases[] = {
        {{"Cannot write \"missing/out.csv\": No such file or directory\n"},
         "The command line failed: Cannot write \"missing/out.csv\": No such file or directory"},
        {{"Loading file \"a.scn\" failed: not a stored scan\n", "Error: 1 of 3 files could not be exported\n"},
         "The command line failed: Loading file \"a.scn\" failed: not a stored scan (and 1 more on the standard "
         "error)"},
        {{"Unrecognised command-line switch: /x\n\n", "  \n"},
         "The command line failed: Unrecognised command-line switch: /x"},
        {{"one\ntwo\n", "three\n"}, "The command line failed: one (and 2 more on the standard error)"},
        {{}, "The command line failed"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConsoleFailureStatus(c.errors), QString::fromLatin1(c.status)) << c.errors.join(u'|').toStdString();

    const QString status =
        ConsoleFailureStatus({QStringLiteral("Cannot write \"caf\u00e9/out.csv\": No such file or directory\n")});
    qputenv(kConsoleFailureVariable, status.toUtf8());
    EXPECT_EQ(TakeConsoleFailureStatus(), status);
    EXPECT_FALSE(qEnvironmentVariableIsSet(kConsoleFailureVariable));
    EXPECT_EQ(TakeConsoleFailureStatus(), QString());
}
