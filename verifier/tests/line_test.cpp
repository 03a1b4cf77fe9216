// The built verifier at a line nobody attends: a replay reader that scans by
// itself, a good EAN-13 and blank paper in turn, without end. No box may
// wait for an answer there: the scans go on being taken in each mode, and
// no set is lost unsaved.
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <vector>

#include <kestrel.h>

#include "ScanUtils.h"
#include "reader_sim.h"
#include "settings_fixture.h"
#include "symbol_render.h"
#include "verifier_child.h"

namespace {

class Line : public SettingsFolders {
protected:
    // Reader.ini of a replay reader over `replay`, scanning every
    // `intervalMs` without end, and the verifier's settings.
    void Set(const QByteArray &verifierIni, int intervalMs = 150)
    {
        const QString replay = Path("line.txt");
        std::ofstream out(QFile::encodeName(replay).toStdString());
        qv::render::RenderParams params;
        params.symbol_start = 150;
        params.sampling.sample_pitch_nm = 12500;  // the replay reader's sample
        params.sampling.sample_count = 4096;
        params.sampling.raw_offset = 24;  // the simulated reader's calibration
        params.sampling.raw_gain = 200;
        qv::reader_sim::write_replay_scan(out, qv::render::render(qv::render::kEan, "5901234123457", params).raw);
        qv::reader_sim::write_replay_scan(out, std::vector<uint8_t>(4096, 190));
        out.close();
        const QString folder = Path("config/Qelvar/Verifier");
        WriteFile(folder + QStringLiteral("/Reader.ini"),
                  "[SIM1]\nScenario=replay\nReplayFile=" + replay.toLocal8Bit()
                      + "\nLoop=1\nAutoScans=-1\nScanInterval=" + QByteArray::number(intervalMs) + "\n");
        WriteFile(folder + QStringLiteral("/Verifier.ini"), verifierIni);
    }

    // The program left alone for `ms`, then ended by SIGTERM.
    VerifierRun RunAlone(int ms)
    {
        return RunVerifier(
            {QStringLiteral("/S"), QStringLiteral("3")},
            [](QProcessEnvironment &environment) { environment.remove(QStringLiteral("QV_READER_SIM")); }, 30000,
            [this, ms](QProcess &process) {
                if (WaitUntilRunning(Path("runtime")))
                    QThread::msleep(static_cast<unsigned long>(ms));
                kill(static_cast<pid_t>(process.processId()), SIGTERM);
            });
    }
};

// One scan averaged, no auto-save, "Clear existing scan" on (its default):
// without "Automatically clear scans" each good scan takes the last one's
// place and each blank one clears it, unasked; with it each set nobody
// saved is kept in the operator's folder of unsaved sets before it goes.
// The CSV file counts the good scans taken; the kept files the sets.
TEST_F(Line, AReplayReaderOfGoodAndBlankScansRunsOnWithNoBoxUp)
{
    const QString csv = Path("codes.csv");
    const QString unsaved = Path("home/Documents/Unsaved Scans");
    for (const bool autoclear : {false, true}) {
        SCOPED_TRACE(autoclear ? "Autoclear" : "Autoclear off");
        QFile::remove(csv);
        QDir(unsaved).removeRecursively();
        Set("[Application]\r\nScanUpTo=1\r\nAutoSaveData=0\r\nAutoSaveEnable=1\r\nCSVviaTallyman=0\r\nAutoSaveFile="
            + csv.toLocal8Bit() + "\r\n[System]\r\nAutoclear=" + (autoclear ? "1" : "0") + "\r\nDecodeFailClear=1\r\n");
        const VerifierRun run = RunAlone(5000);
        ASSERT_TRUE(run.finished) << run.errors.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        // Some 16 good scans come in 5 s (fewer on a loaded machine, under
        // the sanitizers); a box would have stopped them at the first blank
        // one, after at most one good scan.
        const QList<QByteArray> rows = ReadFile(csv).split('\n');
        const qsizetype good = std::count_if(rows.begin(), rows.end(),
                                             [](const QByteArray &row) { return row.contains("5901234123457"); });
        EXPECT_GE(good, 3) << ReadFile(csv).toStdString() << run.errors.toStdString();
        const QStringList kept = QDir(unsaved).entryList(QDir::Files);
        if (!autoclear) {
            // A failed decode empties the one-scan set: only the set the
            // ending signal met, when its last scan was a good one, is kept.
            EXPECT_LE(kept.size(), 1) << kept.join(u'|').toStdString();
            continue;
        }
        EXPECT_GE(kept.size(), good - 1) << kept.join(u'|').toStdString();
        ASSERT_FALSE(kept.isEmpty());
        ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        for (const QString &name : kept) {
            char extra[65536];
            unsigned length = sizeof extra;
            ASSERT_EQ(tessera_load(QFile::encodeName(unsaved + u'/' + name).constData(), &length, extra), 0);
            EXPECT_EQ(tessera_data()->count, 1);
            EXPECT_EQ(CountedTextToVisible(tessera_data()->views[0].text, false), QStringLiteral("5901234123457"));
        }
    }
}

// One scan nobody saved, ended by a signal: said as one scan.
TEST_F(Line, ASignalNamesOneScanNobodySavedAsOne)
{
    const QString folder = Path("config/Qelvar/Verifier");
    WriteFile(folder + QStringLiteral("/Verifier.ini"), "[Application]\r\nScanUpTo=1\r\nAutoSaveData=0\r\n");
    WriteFile(folder + QStringLiteral("/Reader.ini"), "[SIM1]\nAutoScans=1\nScanInterval=100\n");
    const VerifierRun run = RunAlone(1500);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(
        run.errors.contains(QStringLiteral("Ended by signal SIGTERM: 1 scan of \"5901234123457\" was not saved")))
        << run.errors.toStdString();
}

}  // namespace
