// The road of a scan as the tests drive it: the forms of the verifier, the
// simulated reader with a calibrated or uncalibrated record, the real core,
// samples of a libzint symbol through the reader scan callback, and a
// prompter that records every message and question.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QPushButton>

#include "commandform.h"
#include "configure.h"
#include "decodefail.h"
#include "forms.h"
#include "reader_sim.h"
#include "readerinfo.h"
#include "scanroad.h"
#include "settings_fixture.h"
#include "symbol_render.h"

struct RecordingPrompter : TScanPrompter {
    QStringList messages, questions;
    bool answer = true;
    QString manualCode;
    int manualSymbology = -1;
    void Message(const QString &text) override { messages << text; }
    bool OkCancel(const QString &text) override { questions << text; return answer; }
    bool Warning(const QString &text, bool yesNo) override { questions << text; return yesNo && answer; }
    bool Confirm(const QString &text) override { questions << text; return answer; }
    bool DecodeFailEntry(TDecodeFailDlg &dialog) override
    {
        dialog.Prefill(manualCode, manualSymbology);
        return dialog.OKBtn->isEnabled() && answer;
    }
};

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
    static char name[] = "scanroad_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

class ScanRoadFixture : public SettingsFolders {
protected:
    void StartWith(bool calibrated, uint16_t serial = 0x1234)
    {
        EnsureApplication();
        qv::reader_sim::TestReader reader;
        reader.record = Record(calibrated, serial);
        qv::reader_sim::set_test_readers({reader});
        SetScanPrompter(&prompter);
        CreateVerifierForms({QStringLiteral("/S3")});
        ConfigureDlg->Settings.DecodeBeep = false;
        ConfigureDlg->Settings.PluginNames.clear();
        ReaderInfoForm->Control().EnumerateReaders(false);
        ReaderInfoForm->Control().StopPolling();
        ASSERT_TRUE(CommandForm->StartCore()) << prompter.messages.join(u'|').toStdString();
        // As at the program's start: the empty store's count thaws the core.
        CommandForm->UpdateScanCount();
    }
    void TearDown() override
    {
        DestroyVerifierForms();
        SetScanPrompter(nullptr);
        qv::reader_sim::clear_test_readers();
    }
    // Another reader takes the active one's place.
    void SwitchReader(uint16_t serial)
    {
        qv::reader_sim::TestReader reader;
        reader.record = Record(true, serial);
        qv::reader_sim::set_test_readers({reader});
        ReaderInfoForm->Control().EnumerateReaders(false);
        ReaderInfoForm->Control().StopPolling();
    }
    void Scan(const char *data = "5901234123457", double xUm = 330)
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
    int Count() { return tessera_data()->count; }
    RecordingPrompter prompter;
};
