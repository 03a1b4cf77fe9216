// Scans for the end-to-end tests of the verifier: the simulated reader's
// record and a libzint EAN/UPC symbol sampled by it, handed to the main
// window's reader scan callback as the reader library would.
#pragma once

#include <QDateTime>

#include <cstdint>

#include "commandform.h"
#include "configure.h"
#include "forms.h"
#include "reader_sim.h"
#include "readerinfo.h"
#include "scanroad.h"
#include "symbol_render.h"

namespace scanfixture {

// The rendering's raw sample scale, matched by the calibrated record.
constexpr double kOffset = 24, kGain = 200;

inline reader_record Record(bool calibrated, uint16_t serial)
{
    reader_record r = qv::reader_sim::default_record();
    r.SerialNumber = serial;
    if (calibrated) {
        r.admin = 0;
        r.admax = 0xFFFF;
        r.calmin = qv::render::raw16_of_reflectance(0, kOffset, kGain);
        r.calmax = qv::render::raw16_of_reflectance(1, kOffset, kGain);
        r.lastcal = static_cast<int32_t>(QDateTime::currentSecsSinceEpoch());
    }
    return r;
}

// The verifier's windows as at the program's start, with one simulated
// reader of that record chosen and questions going to the prompter; false
// when the core did not start.
inline bool StartVerifier(TScanPrompter &prompter, const reader_record &record)
{
    qv::reader_sim::TestReader reader;
    reader.record = record;
    qv::reader_sim::set_test_readers({reader});
    SetScanPrompter(&prompter);
    CreateVerifierForms({QStringLiteral("/S3")});
    ConfigureDlg->Settings.DecodeBeep = false;
    ReaderInfoForm->Control().EnumerateReaders(false);
    ReaderInfoForm->Control().StopPolling();
    if (!CommandForm->StartCore())
        return false;
    // As at the program's start: the empty store's count thaws the core.
    CommandForm->UpdateScanCount();
    return true;
}

inline void StopVerifier()
{
    DestroyVerifierForms();
    SetScanPrompter(nullptr);
    qv::reader_sim::clear_test_readers();
}

// One scan of the EAN/UPC symbol of data with the X dimension in micrometres.
inline void ScanEan(const char *data, double xUm = 330)
{
    qv::render::RenderParams params;
    params.x_dimension_um = xUm;
    params.symbol_start = 150;
    params.sampling.sample_pitch_nm = qv::reader_sim::default_record().SizeOfSample;
    params.sampling.spot_um = 0;
    params.sampling.raw_offset = kOffset;
    params.sampling.raw_gain = kGain;
    const auto profile = qv::render::render(qv::render::kEan, data, params);
    TCommandForm::ReaderScanCallback(profile.raw.data(), static_cast<int>(profile.raw.size()));
    TCommandForm::ReaderScanCallback(nullptr, 0);
}

} // namespace scanfixture
