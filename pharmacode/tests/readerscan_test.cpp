// The scan buffer that Tovrin's reader control fills from the reader
// library's pieces: pieces join into one scan, no scan is longer than the
// reader's sample count, and codes without samples make no scan.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "reader.h"
#include "reader_sim.h"
#include "tovrinreader.h"

namespace {

TEST(TovrinReaderScans, PiecesJoinUpToTheReadersSampleCount)
{
    qv::reader_sim::TestReader test;
    test.record = qv::reader_sim::default_record();
    test.record.NumOfSamples = 1000;
    test.split = 300;
    qv::reader_sim::set_test_readers({test});
    qv::reader_sim::clear_queue();

    TTovrinReader reader;
    reader.WarnIfNotCalibrated = false;
    std::vector<std::vector<uint8_t>> scans;
    reader.OnScan = [&](const uint8_t *samples, int count) { scans.emplace_back(samples, samples + count); };
    ASSERT_GT(reader.EnumerateReaders(), 0);
    ASSERT_EQ(reader.ActivateReader(-1), 0);

    std::vector<uint8_t> longScan(1500);
    for (size_t i = 0; i < longScan.size(); ++i)
        longScan[i] = static_cast<uint8_t>(i % 251);
    qv::reader_sim::push_scan(longScan);
    ASSERT_EQ(reader_getscan(), 0);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0], std::vector<uint8_t>(longScan.begin(), longScan.begin() + 1000));

    // A reader code without samples is no scan.
    qv::reader_sim::ScanEvent nothing;
    nothing.callback_code = READER_SCAN_NOTHING;
    qv::reader_sim::push_event(nothing);
    reader_getscan();
    EXPECT_EQ(scans.size(), 1u);

    qv::reader_sim::push_scan(std::vector<uint8_t>(200, 9));
    ASSERT_EQ(reader_getscan(), 0);
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_EQ(scans[1], std::vector<uint8_t>(200, 9));

    reader.Stop();
    qv::reader_sim::clear_test_readers();
}

// The operators share the reader and its calibration log; a calibration
// the shared log could not take went into the operator's own log beside
// his reader settings (the verifier's calibration). Tovrin's activation
// reads it as the verifier's does, though the shared log stands blocked.
TEST(TovrinReaderCalibration, TheOperatorsOwnCalibrationLogCounts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const QString own = dir.filePath(QStringLiteral("config/Qelvar/Verifier/Calibration.LOG"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config/Qelvar/Verifier"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("shared"))));
    QFile log(own);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("7E57 lastcal=1700000000 calmin=6000 calmax=52000 admin=0 admax=65280; verifier\n");
    log.close();
    const QString shared = dir.filePath(QStringLiteral("shared/Calibration.LOG"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(shared).constData(), 0666), 0);

    qv::reader_sim::set_test_readers({qv::reader_sim::TestReader()});
    TTovrinReader reader;
    reader.CalibrationLogFile = shared;
    ASSERT_GT(reader.EnumerateReaders(), 0);
    ASSERT_EQ(reader.ActivateReader(-1), 0);
    reader_record record{};
    ASSERT_EQ(reader_info(&record), 0);
    EXPECT_EQ(record.calmin, 6000);
    EXPECT_EQ(record.calmax, 52000);
    reader.Stop();
    qv::reader_sim::clear_test_readers();
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}

}  // namespace
