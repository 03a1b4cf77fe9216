// The road of a scan end to end: the simulated reader's record, samples of
// a libzint symbol through the reader scan callback, the real core and its
// callbacks, and the summary view. Questions go to a recording prompter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>

#include "DispBar.h"
#include "commandform.h"
#include "configure.h"
#include "decodefail.h"
#include "forms.h"
#include "reader_sim.h"
#include "readerinfo.h"
#include "scanroad.h"
#include "settings_fixture.h"
#include "summary.h"
#include "symbol_render.h"

namespace {

struct RecordingPrompter : TScanPrompter {
    QStringList messages, questions;
    bool answer = true;
    QString manualCode;
    int manualSymbology = -1;
    void Message(const QString &text) override { messages << text; }
    bool OkCancel(const QString &text) override { questions << text; return answer; }
    bool Warning(const QString &text, bool yesNo) override { questions << text; return yesNo && answer; }
    bool DecodeFailEntry(TDecodeFailDlg &dialog) override
    {
        dialog.Prefill(manualCode, manualSymbology);
        return dialog.OKBtn->isEnabled() && answer;
    }
};

constexpr double kOffset = 24, kGain = 200;

reader_record Record(bool calibrated, uint16_t serial)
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

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "scanroad_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

class ScanRoad : public SettingsFolders {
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

} // namespace

TEST_F(ScanRoad, ThreeScansOfAnEan13GiveAGradedSummary)
{
    StartWith(true);
    CommandForm->SetAverageOver(3);
    for (int i = 0; i < 3; ++i)
        Scan();
    ASSERT_EQ(Count(), 3) << prompter.messages.join(u'|').toStdString();
    EXPECT_TRUE(CommandForm->CodeComplete);
    EXPECT_EQ(CommandForm->ScanCount, 3);
    EXPECT_EQ(CommandForm->PanelText(2), QStringLiteral("Ready to scan"));
    EXPECT_TRUE(TSummaryForm::BarText(SummaryForm->SBGradeAv).startsWith(QStringLiteral("4.0/")))
        << TSummaryForm::BarText(SummaryForm->SBGradeAv).toStdString();
    EXPECT_TRUE(TSummaryForm::BarText(SummaryForm->SBRatioAv).endsWith(QStringLiteral("(100%)")))
        << TSummaryForm::BarText(SummaryForm->SBRatioAv).toStdString();
    EXPECT_EQ(SummaryForm->SBRatioAv->Caption(), QStringLiteral("X dimension (Magnification)"));
    // The rendering has no bar gain: what is measured stays within a sample
    // pitch's share of the module.
    const QString gain = TSummaryForm::BarText(SummaryForm->SBGainAv).trimmed();
    bool isNumber = false;
    const int gainPercent = gain.section(u'%', 0, 0).toInt(&isNumber);
    EXPECT_TRUE(isNumber && std::abs(gainPercent) <= 3) << gain.toStdString();
    EXPECT_EQ(SummaryForm->PluginResultItems().value(0).Name, QStringLiteral("EAN-13"));

    // The fourth scan of a set of three is refused until Clear.
    Scan();
    EXPECT_EQ(Count(), 3);
    EXPECT_TRUE(prompter.messages.contains(QStringLiteral("You must clear this scan before you can scan another code")));
    EXPECT_EQ(CommandForm->PanelText(2), QStringLiteral("Max scans reached"));
    CommandForm->ClearScans();
    Scan();
    EXPECT_EQ(Count(), 1);

    // Pictures of the main window and the summary on request, to look at their layout.
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty()) {
        CommandForm->show();
        CommandForm->grab().save(shots + QStringLiteral("/command.png"));
        SummaryForm->resize(900, 560);
        SummaryForm->show();
        SummaryForm->grab().save(shots + QStringLiteral("/summary.png"));
    }
}

TEST_F(ScanRoad, AveragingOverOneReplacesThePreviousScan)
{
    StartWith(true);
    CommandForm->SetAverageOver(1);
    Scan();
    Scan("4006381333931");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(SummaryForm->PanBarCode->text(), QStringLiteral("4006381333931"));
}

TEST_F(ScanRoad, UncalibratedReaderAsksOnlyWhenKeepingIsAllowed)
{
    StartWith(false);
    CommandForm->SetAverageOver(3);
    ConfigureDlg->Settings.AllowKeepUncal = false;
    Scan();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(prompter.questions.value(0), QStringLiteral("The reader is not calibrated. "));
    EXPECT_EQ(CommandForm->PanelText(2), QStringLiteral("Cancelled (uncalibrated)"));

    ConfigureDlg->Settings.AllowKeepUncal = true;
    prompter.answer = true;
    Scan();
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(prompter.questions.value(1),
              QStringLiteral("The reader is not calibrated. Are you sure you want to keep this scan?"));
}

TEST_F(ScanRoad, UndecodableScanEnteredByHand)
{
    StartWith(true);
    CommandForm->SetAverageOver(1);
    ConfigureDlg->Settings.DecodeFailManual = true;
    prompter.manualCode = QStringLiteral("12345670");
    prompter.manualSymbology = SYMB_EAN;
    std::vector<uint8_t> blank(1500, 200);
    TCommandForm::ReaderScanCallback(blank.data(), static_cast<int>(blank.size()));
    TCommandForm::ReaderScanCallback(nullptr, 0);
    EXPECT_EQ(CommandForm->PanelText(1), QStringLiteral("Decode of this barcode failed."));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(SummaryForm->PanBarCode->text(), QStringLiteral("12345670"));
}

TEST_F(ScanRoad, AScanFromAnotherReaderIsRefused)
{
    StartWith(true, 0x1234);
    CommandForm->SetAverageOver(3);
    Scan();
    ASSERT_EQ(Count(), 1) << prompter.messages.join(u'|').toStdString();
    SwitchReader(0xBEEF);
    Scan();
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(prompter.messages.contains(QStringLiteral("Serial numbers differ: BEEF (prev 1234)")))
        << prompter.messages.join(u'|').toStdString();
    EXPECT_EQ(CommandForm->PanelText(2), QStringLiteral("Serial numbers differ"));
    // The refused scan leaves the core taking input: the first reader's next scan counts.
    SwitchReader(0x1234);
    Scan();
    EXPECT_EQ(Count(), 2);
}

// A second scan of another code: Cancel removes it and the next scan is
// taken; OK keeps it and the combined decode grade is 0.
TEST_F(ScanRoad, AMismatchingScanIsKeptOnlyOnOk)
{
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "OK" : "Cancel");
        StartWith(true);
        CommandForm->SetAverageOver(3);
        Scan();
        ASSERT_EQ(Count(), 1) << prompter.messages.join(u'|').toStdString();
        prompter.answer = keep;
        Scan("4006381333931");
        ASSERT_EQ(prompter.questions.size(), 1);
        EXPECT_TRUE(prompter.questions[0].startsWith(
            QStringLiteral("Scans do not match: this \"4006381333931\" (EAN-13), first \"5901234123457\" (EAN-13). Keep?\n")))
            << prompter.questions[0].toStdString();
        EXPECT_TRUE(prompter.questions[0].endsWith(QStringLiteral("If you keep this scan, the overall Decode Grade will be 0.")));
        if (keep) {
            EXPECT_EQ(Count(), 2);
            EXPECT_EQ(tessera_data()->views[0].grades->decode, 0.0f);
        } else {
            EXPECT_EQ(Count(), 1);
            Scan();
            EXPECT_EQ(Count(), 2);
        }
        TearDown();
        prompter = RecordingPrompter{};
        tessera_clear();
    }
}

TEST(StaticReflectance, GuardsAnEmptyCalibrationSpan)
{
    int percent = -1;
    EXPECT_FALSE(StaticReflectance(100, 5000, 5000, percent));
    ASSERT_TRUE(StaticReflectance(128, 0, 65536 - 256, percent));
    EXPECT_EQ(percent, 50);
    EXPECT_EQ(ScanModeBits(true, 1, 200), 7);
    EXPECT_EQ(ScanModeBits(true, 1, 124), 1);
    EXPECT_EQ(ScanModeBits(false, 2, 300), 2);
}
