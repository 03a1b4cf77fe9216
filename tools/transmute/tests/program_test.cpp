// The two-argument run of the program as the verifier starts it: no
// window, no dialog; errors on standard error, exit code 0 only when the
// new file was written whole, and no new file at all when it was not.
#include "v1samples.h"

#include <kestrel.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <fstream>

#include <sys/stat.h>

namespace {

struct TRun {
    int exitCode = -1;
    QString errors;
};

TRun RunTransmute(const QStringList &arguments)
{
    QProcess program;
    program.setProgram(QStringLiteral(TRANSMUTE_PROGRAM));
    program.setArguments(arguments);
    program.setStandardInputFile(QProcess::nullDevice());
    // No display at all: the two-argument run must not need one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.start();
    EXPECT_TRUE(program.waitForFinished(60000));
    TRun run;
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

class TwoArgumentRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Write(const char *name, const std::vector<uint8_t> &bytes) const
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        v1::WriteBytes(path.toStdString(), bytes);
        return path;
    }
    QString Path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

}  // namespace

// A good file converts silently into a stored scan the core loads; a very
// old one converts too and says what it was.
TEST_F(TwoArgumentRun, ConvertsAndEndsWithZero)
{
    const QString target = Path("new.scn");
    TRun run = RunTransmute({Write("old.scn", v1::Version1(v1::OneScan())), target});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();

    ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    char extra[256];
    unsigned length = sizeof extra;
    ASSERT_EQ(tessera_load(QFile::encodeName(target).constData(), &length, extra), 0);
    ASSERT_EQ(tessera_data()->count, 1);
    const char_array &text = tessera_data()->slots[0].decode->text;
    EXPECT_EQ(std::string(text.bytes, static_cast<std::size_t>(text.length)), "5901234123457");
    EXPECT_STREQ(tessera_data()->note, "3.1");
    EXPECT_EQ(std::string(extra, length), "Lookup=ABC,\"Job Reference=J 12\"");

    // The verifier's temporary file exists, empty, before the run: replaced.
    const QString old = Write("very-old.dat", v1::VeryOld(v1::OneScan()));
    const QString existing = Write("existing.tmp", {});
    run = RunTransmute({old, existing, QStringLiteral("third argument is ignored")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.errors.trimmed(), QStringLiteral("File \"%1\" is a very old format.").arg(old));
    length = sizeof extra;
    EXPECT_EQ(tessera_load(QFile::encodeName(existing).constData(), &length, extra), 0);
}

// Every failure: a message that says why on standard error, a non-zero
// exit, and no new file (an existing target is left as it was).
TEST_F(TwoArgumentRun, FailuresSayWhyAndWriteNothing)
{
    const std::vector<uint8_t> good = v1::Version1(v1::OneScan());
    std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
    v1::File eleven = v1::OneScan();
    eleven.count = 11;
    v1::File oldTwelve = v1::OneScan();
    oldTwelve.count = 12;
    v1::File badMargin = v1::OneScan();
    badMargin.scans[0].leading = "no margin here";
    const QString fifo = Path("pipe.scn");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A folder that is a file cannot hold the target, whoever runs it.
    const QString notAFolder = Write("not-a-folder", {'x'});

    struct Case {
        const char *name;
        QString old;
        QString target;
        QString reason;
    } cases[] = {
        {"truncated", Write("truncated.scn", truncated), Path("t.scn"), QStringLiteral("is cut short or damaged")},
        {"count 11", Write("eleven.scn", v1::Version1(eleven)), Path("e.scn"),
         QStringLiteral("Invalid scan count: 11")},
        {"very old count 12", Write("twelve.dat", v1::VeryOld(oldTwelve)), Path("o.scn"),
         QStringLiteral("would hold 12 scans, not 1 to 10")},
        {"the start of a stored scan", Write("stored.scn", {'!', '?', '\n'}), Path("s.scn"),
         QStringLiteral("begins as a stored scan but is cut short or damaged: it is no readable stored scan")},
        {"missing", Path("missing.scn"), Path("m.scn"), QStringLiteral("could not be opened")},
        {"a pipe, never waited on", fifo, Path("p.scn"), QStringLiteral("is not a regular file")},
        {"margin", Write("margin.scn", v1::Version1(badMargin)), Path("q.scn"),
         QStringLiteral("quiet zone \"no margin here\" does not read as numbers")},
        {"no folder", Write("good.scn", good), Path("no/such/folder/new.scn"),
         QStringLiteral("Save of file \"%1\" failed (-102): No such file or directory")
             .arg(Path("no/such/folder/new.scn"))},
        {"folder is a file", Write("good2.scn", good), notAFolder + QStringLiteral("/new.scn"),
         QStringLiteral("failed (-102): Not a directory")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TRun run = RunTransmute({c.old, c.target});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errors.contains(c.reason)) << run.errors.toStdString();
        // Operators' words, not the developer's call that failed.
        EXPECT_FALSE(run.errors.contains(QStringLiteral("LoadFromFile"))) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QStringLiteral("Tessera."))) << run.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.target));
    }

    // A target that no scan may be written to is named in the save
    // routine's own words, as every file the programs write: a FIFO is "not
    // a regular file" (never waited on, never the system's "Invalid
    // argument"), a link where others may have put it is no "Too many
    // levels of symbolic links"; both stay as they were.
    const QString shared = Path("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const QString fifoTarget = Path("target-pipe.scn"), linkTarget = shared + QStringLiteral("/link.scn");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifoTarget).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(Path("elsewhere.scn"), linkTarget));
    struct Refused {
        const char *name;
        QString target;
        QString reason;
    };
    for (const Refused &c :
         {Refused{"a FIFO", fifoTarget, QStringLiteral("failed (-102): not a regular file")},
          Refused{"a link where others write", linkTarget,
                  QStringLiteral("failed (-102): a link in a folder that other users can write is not followed")}}) {
        SCOPED_TRACE(c.name);
        const TRun run = RunTransmute({Write("good3.scn", good), c.target});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errors.contains(c.reason)) << run.errors.toStdString();
    }
    struct stat pipe {};
    EXPECT_TRUE(::lstat(QFile::encodeName(fifoTarget).constData(), &pipe) == 0 && S_ISFIFO(pipe.st_mode));
    EXPECT_TRUE(QFileInfo(linkTarget).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(Path("elsewhere.scn")));

    // A stored scan as the converter (or the verifier) writes it is named
    // for what it is, not read as a very old file of thousands of scans.
    const QString converted = Path("converted.scn");
    ASSERT_EQ(RunTransmute({Write("fine.scn", good), converted}).exitCode, 0);
    const TRun again = RunTransmute({converted, Path("again.scn")});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.errors.contains(QStringLiteral("is already a stored scan in the current format: it needs no "
                                                     "conversion")))
        << again.errors.toStdString();
    EXPECT_FALSE(again.errors.contains(QStringLiteral("scans, not 1 to 10"))) << again.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("again.scn")));

    // Such a file cut short (a copy that stopped, a full disk) is no stored
    // scan the programs read: it is said so, never called one in the current
    // format. Cut within its first lines, in its scans, and by its last byte.
    QFile whole(converted);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    for (const qsizetype length : {qsizetype{3}, qsizetype{20}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        const QByteArray name = QStringLiteral("cut-%1.scn").arg(length).toLatin1();
        const QString cut = Write(name.constData(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
        const TRun run = RunTransmute({cut, Path("from-cut.scn")});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.errors.trimmed(),
                  QStringLiteral("The file \"%1\" begins as a stored scan but is cut short or damaged: it is no "
                                 "readable stored scan, and there is nothing to convert")
                      .arg(cut));
        EXPECT_FALSE(QFileInfo::exists(Path("from-cut.scn")));
    }

    // A target that exists is not touched by a failed run.
    const QString existing = Write("kept.tmp", {'k', 'e', 'p', 't'});
    EXPECT_NE(RunTransmute({cases[0].old, existing}).exitCode, 0);
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
}

// One argument is no conversion: the window opens and stays, until a
// shutdown (SIGTERM) closes it as its Exit does.
TEST_F(TwoArgumentRun, OneArgumentOpensTheWindow)
{
    QProcess program;
    program.setProgram(QStringLiteral(TRANSMUTE_PROGRAM));
    program.setArguments({Write("old.scn", v1::Version1(v1::OneScan()))});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    EXPECT_FALSE(program.waitForFinished(1500)) << program.readAllStandardError().toStdString();
    ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(10000);
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.scn")});
}

// Old and new files in a folder with accented letters, named with them
// too: converted, and a failure names the file as it was typed.
TEST_F(TwoArgumentRun, AccentedFoldersAndNames)
{
    ASSERT_TRUE(QDir().mkpath(Path("Prüfé Łódź")));
    const QString old = Write("Prüfé Łódź/été.scn", v1::Version1(v1::OneScan()));
    const QString target = Path("Prüfé Łódź/nouvelle été.scn");
    const TRun run = RunTransmute({old, target});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    unsigned length = 0;
    ASSERT_EQ(tessera_load(QFile::encodeName(target).constData(), &length, nullptr), 0);
    EXPECT_EQ(tessera_data()->count, 1);

    const QString missing = Path("Prüfé Łódź/absent.scn");
    const TRun failed = RunTransmute({missing, Path("Prüfé Łódź/x.scn")});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_TRUE(failed.errors.contains(QStringLiteral("The file \"%1\" could not be opened").arg(missing)))
        << failed.errors.toStdString();
}
