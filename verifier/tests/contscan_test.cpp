// Continuous scanning with the simulated fast reader: libzint symbols and
// blank ground queued as the reader would see them, pulled by the engine,
// and the averaged result in the core's store and the views.
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "IniFiles.h"
#include "Tessera.h"
#include "contscan.h"
#include "clipped_texts.h"
#include "contscandisplay.h"
#include "scanfiles.h"
#include "scanroad_fixture.h"

namespace {

std::vector<uint8_t> Raw(const char *data)
{
    qv::render::RenderParams params;
    params.x_dimension_um = 330;
    params.symbol_start = 150;
    params.sampling.sample_pitch_nm = qv::reader_sim::default_record().SizeOfSample;
    params.sampling.sample_count = 2048;
    params.sampling.raw_offset = verifier_scans::kRawOffset;
    params.sampling.raw_gain = verifier_scans::kRawGain;
    return qv::render::render(qv::render::kEan, data, params).raw;
}

const char *const kCode = "5901234123457";

void QueueGood(int n)
{
    static const std::vector<uint8_t> good = Raw(kCode);
    for (int i = 0; i < n; ++i)
        qv::reader_sim::push_scan(good);
}

void QueueBlank(int n)
{
    const std::vector<uint8_t> blank(2048, 200);
    for (int i = 0; i < n; ++i)
        qv::reader_sim::push_scan(blank);
}

void QueueTimeouts(int n)
{
    for (int i = 0; i < n; ++i)
        qv::reader_sim::push_event({{}, 0, READER_TIMEOUT});
}

} // namespace

class ContinuousScan : public ScanRoadFixture {
protected:
    void SetUp() override
    {
        ScanRoadFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        qv::reader_sim::clear_queue();
        Program().ContinuousScanForm->show();
        Program().ContinuousScanForm->TraceList->show();
    }
    void TearDown() override
    {
        qv::reader_sim::clear_queue();
        ScanRoadFixture::TearDown();
    }
    void Set(const char *key, const QString &value)
    {
        TIniFile(Program().Settings().UserIniPath)
            .WriteString(QStringLiteral("ContinuousScan"), QString::fromLatin1(key), value);
    }
    // One run; the stop check answers true once `stopAt` scans are collected
    // (never for -1) and when the queue is used up.
    bool Run(int stopAt = -1)
    {
        collectedSeen = -1;
        return Program().ContinuousScanForm->RunContinuousScan([&](int collected) {
            collectedSeen = std::max(collectedSeen, collected);
            return collected == stopAt || qv::reader_sim::queued_events() == 0;
        });
    }
    QStringList Trace() const
    {
        QStringList lines;
        for (int i = 0; i < Program().ContinuousScanForm->TraceList->count(); ++i)
            lines << Program().ContinuousScanForm->TraceList->item(i)->text().section(u' ', 1, -1);
        return lines;
    }
    int collectedSeen = -1;
};

// The defaults: 20 good scans then bad ones; 25 collected, good scans 4 to
// 17 averaged. Fewer good scans than MinScans + 2 x EdgeDiscard: no average.
TEST_F(ContinuousScan, CodeFoundInTheStreamAndAveraged)
{
    const struct {
        int good;
        bool averaged;
        int count;
        const char *trace;
    } cases[] = {
        {20, true, 14, "NextState = 3, NumScans = 25"},
        {16, true, 10, "NextState = 3, NumScans = 21"},
        {15, false, 0, "Not enough scans to average (9)"},
        {120, true, 106 - 6, "NextState = 3, NumScans = 106"},  // the own store full ends the code
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.good);
        qv::reader_sim::clear_queue();
        QueueBlank(2);
        QueueGood(c.good);
        QueueBlank(8);
        EXPECT_EQ(Run(), c.averaged);
        EXPECT_EQ(Count(), c.count);
        EXPECT_TRUE(Trace().contains(QString::fromLatin1(c.trace))) << Trace().join(u'|').toStdString();
        if (c.averaged) {
            const polyscan *store = tessera_data();
            EXPECT_EQ(CountedTextToString(*store->views[0].text), QString::fromLatin1(kCode));
            EXPECT_EQ(Program().Session().ScanPosition(), c.count) << "the views show the averaged result";
        }
        EXPECT_FALSE(Program().ContinuousScanForm->ScanRunning());
    }
}

TEST_F(ContinuousScan, TimeOutsUpToTheRetryLimit)
{
    const struct {
        int retries, timeouts;
        bool averaged;
    } cases[] = {{5, 4, true}, {5, 5, false}, {2, 1, true}, {0, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.retries << " retries, " << c.timeouts << " time-outs");
        qv::reader_sim::clear_queue();
        Set("MaxRetries", QString::number(c.retries));
        QueueTimeouts(c.timeouts);
        QueueGood(20);
        QueueBlank(6);
        EXPECT_EQ(Run(), c.averaged);
        EXPECT_EQ(Count(), c.averaged ? 14 : 0);
        if (!c.averaged) {
            EXPECT_TRUE(Trace().contains(QStringLiteral("GetScan failed in OffCode")));
        }
    }
}

TEST_F(ContinuousScan, StopAveragesOnlyWhenAsked)
{
    const struct {
        bool avgOnCancel;
        int stopAt;
        bool averaged;
        int count;
    } cases[] = {{false, 20, false, 0}, {true, 20, true, 14}, {true, 12, false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.avgOnCancel << " stop at " << c.stopAt);
        qv::reader_sim::clear_queue();
        Set("AvgOnCancel", c.avgOnCancel ? QStringLiteral("1") : QStringLiteral("0"));
        QueueGood(40);
        EXPECT_EQ(Run(c.stopAt), c.averaged);
        EXPECT_EQ(collectedSeen, c.stopAt);
        EXPECT_EQ(Count(), c.count);
    }
}

TEST_F(ContinuousScan, PictureShowsTheScansAndNoTextIsClipped)
{
    QueueGood(20);
    QueueBlank(6);
    ASSERT_TRUE(Run());
    QApplication::processEvents();
    // The bottom row is the newest scan (blank paper), the rows above it the
    // symbol's bars and spaces.
    const QImage &image = Program().ContinuousScanForm->Image();
    const int bottom = image.height() - 1;
    EXPECT_EQ(qGray(image.pixel(400, bottom)), 200);
    int darkRows = 0;
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 60) {
                ++darkRows;
                break;
            }
    EXPECT_GE(darkRows, 20);
    EXPECT_TRUE(ClippedTexts(Program().ContinuousScanForm).isEmpty())
        << ClippedTexts(Program().ContinuousScanForm).join(u'|').toStdString();
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty())
        Program().ContinuousScanForm->grab().save(QDir(shots).filePath(QStringLiteral("contscan.png")));
}

// A reader whose calibration is refused during a run: the run stops with the
// first scan the core decodes, with no box, the store stays empty and the window closes.
// The store is cleared once the engine is out of the core, not from inside
// the core's own callback.
TEST_F(ContinuousScan, UncalibratedReaderStopsTheRun)
{
    verifier_scans::UseReader(verifier_scans::ReaderRecord(false, 0x1234));
    GetReaderInfo(Program().Session().ActiveReader);
    // Averaging on cancel keeps nothing either: the operator's scans are gone.
    for (const bool avgOnCancel : {false, true}) {
        SCOPED_TRACE(avgOnCancel);
        Set("AvgOnCancel", avgOnCancel ? QStringLiteral("1") : QStringLiteral("0"));
        qv::reader_sim::clear_queue();
        prompter = RecordingPrompter{};
        Program().Session().ContScanButtonDown = true;
        Program().ContinuousScanForm->show();
        QueueGood(20);
        QueueBlank(6);
        EXPECT_FALSE(Run());
        // Nobody attends a run: no box waits, the status bar says why.
        EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
        EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Cancelled (uncalibrated)"));
        EXPECT_EQ(Count(), 0);
        EXPECT_EQ(Program().Session().ScanPosition(), 0);
        EXPECT_EQ(Program().Session().AverageOver(), Program().Session().AverageOverRequest());
        EXPECT_FALSE(Program().Session().ContScanButtonDown);
        EXPECT_FALSE(Program().ContinuousScanForm->isVisible());
        EXPECT_FALSE(Program().ContinuousScanForm->ScanRunning());
        EXPECT_EQ(qv::reader_sim::queued_events(), 26 - 1) << "the first scan the core decodes ends the run";
    }
}

// A scan file dropped on the main window during a run is not loaded: the run
// averages the code under the reader, never the file's.
TEST_F(ContinuousScan, AFileDroppedDuringARunIsNotLoaded)
{
    QueueGood(20);
    QueueBlank(6);
    ASSERT_TRUE(Run());
    const QString file = Path("earlier.scn");
    ASSERT_TRUE(SaveScan(Program(), file, false, TScanSave::Manual));

    const char *const other = "4006381333931";
    qv::reader_sim::clear_queue();
    const std::vector<uint8_t> otherScan = Raw(other);
    for (int i = 0; i < 20; ++i)
        qv::reader_sim::push_scan(otherScan);
    QueueBlank(6);
    bool dropped = false;
    EXPECT_TRUE(Program().ContinuousScanForm->RunContinuousScan([&](int collected) {
        if (collected == 8 && !dropped) {
            dropped = true;
            Program().CommandForm->DropFiles({file});
        }
        return qv::reader_sim::queued_events() == 0;
    }));
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
    EXPECT_TRUE(Program().Session().CurrentScanFile().isEmpty()) << "the run's scans are not the file's";
    EXPECT_EQ(Count(), 14);
    EXPECT_EQ(CountedTextToString(*tessera_data()->views[0].text), QString::fromLatin1(other));
    for (int i = 0; i < Count(); ++i)
        EXPECT_EQ(CountedTextToString(tessera_data()->slots[i].decode->text), QString::fromLatin1(other)) << i;
}
