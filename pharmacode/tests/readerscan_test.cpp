// The scan buffer that Tovrin's reader control fills from the reader
// library's pieces: pieces join into one scan, no scan is longer than the
// reader's sample count, and codes without samples make no scan.
#include <gtest/gtest.h>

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

}  // namespace
