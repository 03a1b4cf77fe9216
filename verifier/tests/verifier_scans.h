// A running verifier for tests that need scans in the store: the windows,
// one simulated reader and the real core, and symbols that libzint encodes
// fed through the reader scan callback as the reader would deliver them.
#pragma once

#include <QApplication>
#include <QDateTime>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "commandform.h"
#include "configure.h"
#include "qt_application.h"
#include "reader_sim.h"
#include "readerinfo.h"
#include "scanroad.h"
#include "symbol_render.h"
#include "verifier_program.h"

namespace verifier_scans {

// The rendering's raw levels: what the reader's calibration spans.
inline constexpr double kRawOffset = 24, kRawGain = 200;

inline reader_record ReaderRecord(bool calibrated, uint16_t serial)
{
    reader_record r = qv::reader_sim::default_record();
    r.SerialNumber = serial;
    // A desk reader's firmware, as the simulated desk reader has: a fast one
    // (0x300 and above) with continuous scanning wanted, as it is by
    // default, would hand every scan to a continuous run.
    r.FirmwareVers = 0x0215;
    if (calibrated) {
        r.admin = 0;
        r.admax = 0xFFFF;
        r.calmin = qv::render::raw16_of_reflectance(0, kRawOffset, kRawGain);
        r.calmax = qv::render::raw16_of_reflectance(1, kRawOffset, kRawGain);
        r.lastcal = static_cast<int32_t>(QDateTime::currentSecsSinceEpoch());
    }
    return r;
}

inline void SetReader(const reader_record &record)
{
    qv::reader_sim::TestReader reader;
    reader.record = record;
    qv::reader_sim::set_test_readers({reader});
}

// The reader with the record takes the active one's place.
inline void UseReader(const reader_record &record)
{
    SetReader(record);
    Program().ReaderInfoForm->Control().EnumerateReaders(false);
    Program().ReaderInfoForm->Control().StopPolling();
}

// The windows as at the program's start, the reader active and the core
// taking scans; the prompter answers the scan road's questions. Use with
// ASSERT_NO_FATAL_FAILURE.
inline void StartVerifier(TScanPrompter &prompter, const reader_record &record)
{
    qv_test::EnsureApplication("verifier_test");
    SetReader(record);
    SetScanPrompter(&prompter);
    StartProgram({QStringLiteral("/S3")});
    Program().Settings().DecodeBeep = false;
    Program().Settings().PluginNames.clear();
    UseReader(record);
    ASSERT_TRUE(Program().CommandForm->StartCore());
    // As at the program's start: the empty store's count thaws the core.
    Program().CommandForm->UpdateScanCount();
}

inline void StopVerifier()
{
    StopProgram();
    SetScanPrompter(nullptr);
    qv::reader_sim::clear_test_readers();
}

// One scan of a libzint symbol (BARCODE_* symbology) with the data, as the
// reader delivers it; a reader's spot and noise when given.
inline void ScanSymbol(int symbology, const char *data, double xUm = 330, double spotUm = 0, double noise = 0,
                       int samples = 2048)
{
    qv::render::RenderParams params;
    params.x_dimension_um = xUm;
    params.symbol_start = 150;
    params.sampling.sample_pitch_nm = qv::reader_sim::default_record().SizeOfSample;
    params.sampling.sample_count = samples;
    params.sampling.spot_um = spotUm;
    params.sampling.noise = noise;
    params.sampling.raw_offset = kRawOffset;
    params.sampling.raw_gain = kRawGain;
    const auto profile = qv::render::render(symbology, data, params);
    TCommandForm::ReaderScanCallback(profile.raw.data(), static_cast<int>(profile.raw.size()));
    TCommandForm::ReaderScanCallback(nullptr, 0);
}

// One scan of an EAN/UPC symbol with the data, as the reader delivers it.
inline void ScanEan(const char *data = "5901234123457", double xUm = 330)
{
    ScanSymbol(qv::render::kEan, data, xUm);
}

// A scan that no decoder reads (the decode failure road).
inline void ScanBlank()
{
    std::vector<uint8_t> blank(1500, 200);
    TCommandForm::ReaderScanCallback(blank.data(), static_cast<int>(blank.size()));
    TCommandForm::ReaderScanCallback(nullptr, 0);
}

} // namespace verifier_scans
