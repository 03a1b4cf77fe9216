// The reader of the run and setup tests: a test reader of the inline family
// whose scans come from the simulated reader's queue, started with the core
// and the scan feed as the program starts them, and the EAN-13 scans that
// libzint encodes for it.
#pragma once

#include "RunThread.h"

#include "test_symbols.h"

#include <reader.h>
#include <reader_sim.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace queue_reader {

constexpr double kPitchUm = 30;

// One 2048-sample scan of an EAN-13 symbol (0.33 mm modules) starting at
// that sample.
inline std::vector<uint8_t> EanScan(const std::string &data, double start)
{
    scan_support::scan_params p;
    p.x = 330 / kPitchUm;
    p.pitch_um = kPitchUm;
    p.start = start;
    p.samples = 2048;
    p.quiet = 11;
    return scan_support::render(scan_support::encode(BARCODE_EANX, data), p);
}

inline int &FoundId()
{
    static int id = -1;
    return id;
}

inline int Enumerated(int id, const char *, const reader_record *record)
{
    if (FoundId() < 0 && id >= 0 && record && ((id >> 8) & 0xFF) == 3)
        FoundId() = id;
    return 0;
}

// timeoutMs: how long reader_getscan waits for a queued scan.
inline void Start(TReaderInfo &reader, int timeoutMs = 0)
{
    using namespace qv::reader_sim;
    TestReader tr;
    tr.id = 0x300;
    tr.record = scan_support::test_reader(kPitchUm);
    tr.getscan_timeout_ms = timeoutMs;
    set_test_readers({tr});
    clear_queue();
    FoundId() = -1;
    ASSERT_GE(reader_enumerate(nullptr, Enumerated, "", 0), 1);
    ASSERT_EQ(reader_activate(nullptr, "", "", FoundId(), 1), 0);
    ASSERT_EQ(reader_info(&reader), 0);
    ASSERT_EQ(StartInlineCore(QV_TESSERA_INI, reader), 0);
    ASSERT_EQ(reader_start(TScanFeed::ReaderScanCallback), 0);
}

}  // namespace queue_reader
