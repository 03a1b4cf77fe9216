// The verifier ended by a shutdown, a logout or Ctrl+C in its terminal
// (SIGTERM, SIGHUP, SIGINT) while a reader scans by itself: it ends as Exit
// ends it, asking nothing. Its settings are written; scans nobody saved are
// named on standard error, and auto-saved first where an auto-save folder
// is set.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

#include "settings_fixture.h"
#include "verifier_child.h"

namespace {

class Shutdown : public SettingsFolders {
protected:
    // The program on the settings given, with a reader that scans three
    // times by itself; the signal once the scans are in.
    VerifierRun EndBy(int signal, const QByteArray &settings)
    {
        const QString folder = Path("config/Qelvar/Verifier");
        WriteFile(folder + QStringLiteral("/Verifier.ini"), settings);
        WriteFile(folder + QStringLiteral("/Reader.ini"), "[SIM1]\nAutoScans=3\nScanInterval=100\n");
        return RunVerifier(
            {QStringLiteral("/S3")},
            [](QProcessEnvironment &environment) { environment.remove(QStringLiteral("QV_READER_SIM")); }, 30000,
            // The reader starts with its windows and scans three times in
            // 0.3 s.
            [this, signal](QProcess &process) { SignalOnceRunning(process, signal, 2500); });
    }

    // The signal, `pauseMs` after the program listens for a second start
    // (as it does once it runs).
    void SignalOnceRunning(QProcess &process, int signal, unsigned long pauseMs) const
    {
        const QString instance = Path("runtime") + QStringLiteral("/QelvarVerifierMutex");
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(instance) && waited.elapsed() < 30000)
            QThread::msleep(20);
        QThread::msleep(pauseMs);
        kill(static_cast<pid_t>(process.processId()), signal);
    }
};

TEST_F(Shutdown, EndsAsExitDoesAndNamesTheScansNobodySaved)
{
    const QString autoFolder = Path("auto");
    QDir().mkpath(autoFolder);
    const struct {
        const char *name;
        int signal;
        QByteArray settings;
        // What standard error says of the scans.
        QString said;
        bool autoSaved;
    } cases[] = {
        {"no auto-save", SIGTERM, "[Application]\r\nAutoSaveData=0\r\n",
         QStringLiteral("Ended by signal SIGTERM: 3 scans of \"5901234123457\" were not saved"), false},
        {"an auto-save folder", SIGHUP,
         "[Application]\r\nAutoSaveData=1\r\nAutoSaveDir=" + autoFolder.toLocal8Bit() + "\r\n",
         QStringLiteral("Ended by signal SIGHUP: 3 scans of \"5901234123457\" were auto-saved to ") + autoFolder + u'/',
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const VerifierRun run = EndBy(c.signal, c.settings);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.said)) << run.errors.toStdString();
        // Each key it knows is written at its end, not only the ones given.
        const QByteArray written = ReadFile(Path("config/Qelvar/Verifier/Verifier.ini"));
        EXPECT_TRUE(written.contains("PassGrade=")) << written.toStdString();
        const QStringList saved = QDir(autoFolder).entryList({QStringLiteral("*.scn")});
        if (c.autoSaved) {
            ASSERT_EQ(saved.size(), 1);
            EXPECT_TRUE(run.errors.contains(autoFolder + u'/' + saved[0]));
            EXPECT_GT(QFileInfo(autoFolder + u'/' + saved[0]).size(), 0);
        } else {
            EXPECT_TRUE(saved.isEmpty());
        }
    }
}

// A signal at a box of the start-up (the isbn plug-in's answer to the
// code of the scan file named on the command line) ends the verifier as
// Exit does: that box and those the start-up shows after it (the reader's)
// close unasked, and the program ends rather than wait in its event loop.
// The scans on show are the file's, already kept: none is named as
// unsaved, and no copy of the file is auto-saved as a new set.
TEST_F(Shutdown, ASignalAtAStartUpBoxEndsTheProgram)
{
    const QString scan = Path("isbn.scn");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/ean.scn"), scan));
    const QString autoFolder = Path("auto");
    QDir().mkpath(autoFolder);
    const struct {
        int signal;
        QByteArray settings;
    } cases[] = {
        {SIGTERM, "[Application]\r\nAutoSaveData=0\r\n"},
        {SIGHUP, "[Application]\r\nAutoSaveData=1\r\nAutoSaveDir=" + autoFolder.toLocal8Bit() + "\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signal);
        WriteFile(Path("config/Qelvar/Verifier") + QStringLiteral("/Verifier.ini"), c.settings);
        // Caught from the start on: sent before the box is up, the signal
        // is taken when the box's loop runs.
        const VerifierRun run = RunVerifier(
            {scan}, {}, 30000, [this, &c](QProcess &process) { SignalOnceRunning(process, c.signal, 1500); });
        ASSERT_TRUE(run.finished) << "it waits at a box: " << run.errors.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QStringLiteral("Ended by signal"))) << run.errors.toStdString();
        EXPECT_EQ(QDir(autoFolder).entryList(QDir::Files), QStringList());
    }
}

}  // namespace
