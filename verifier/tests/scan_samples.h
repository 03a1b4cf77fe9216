// Scans for headless tests of the verifier: the simulated reader's record,
// calibrated to the rendering's reflectance scale, and a libzint EAN/UPC
// symbol fed through the main window's reader scan callback.
#pragma once

#include <QApplication>
#include <QDateTime>

#include "commandform.h"
#include "reader_sim.h"
#include "symbol_render.h"

namespace scan_samples {

inline constexpr double kOffset = 24, kGain = 200;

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

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "verifier_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

// One scan of an EAN/UPC symbol of the given data, ended as the reader ends it.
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

} // namespace scan_samples
