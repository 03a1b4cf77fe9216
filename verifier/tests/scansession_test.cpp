// The scan session's state and signals, and the scan road's decisions that
// need no window: whether a scan joins the store, whether the reader's
// calibration holds, and when the code of a set is complete.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <vector>

#include "calibraterules.h"
#include "qt_application.h"
#include "scansession.h"
#include "settings.h"

namespace {

reader_record Reader(uint16_t serial)
{
    reader_record r{};
    r.SerialNumber = serial;
    return r;
}

polyscan Store(int count, int limit, reader_record *reader)
{
    polyscan store{};
    store.count = static_cast<uint16_t>(count);
    store.limit = static_cast<uint16_t>(limit);
    store.capacity = static_cast<uint16_t>(limit + 1);
    store.reader = reader;
    return store;
}

reader_record Calibration(uint16_t calmin, uint16_t calmax, uint16_t admin, uint16_t admax, qint64 lastcal)
{
    reader_record r{};
    r.calmin = calmin;
    r.calmax = calmax;
    r.admin = admin;
    r.admax = admax;
    r.lastcal = static_cast<int32_t>(lastcal);
    return r;
}

// A store whose average (view 0) holds the symbology and the text.
struct AverageFixture {
    int32_t symbology = SYMB_EAN;
    std::vector<char> bytes;
    char_array text{};
    scan_analysis average{};
    polyscan store{};

    AverageFixture(int symb, const char *data, int32_t tag, int count, int limit, int reference = 0)
        : symbology(symb), bytes(data, data + std::strlen(data))
    {
        text.capacity = static_cast<int32_t>(bytes.size());
        text.length = static_cast<int32_t>(bytes.size());
        text.bytes = bytes.data();
        text.tag = tag;
        average.symbology = &symbology;
        average.text = &text;
        store.count = static_cast<uint16_t>(count);
        store.limit = static_cast<uint16_t>(limit);
        store.reference = static_cast<int16_t>(reference);
        store.views = &average;
    }
};

}  // namespace

TEST(ScanAdmission, ASetTakesScansOfOneReaderUntilFull)
{
    reader_record first = Reader(0x1234);
    struct Case {
        const char *name;
        int count, limit;
        reader_record *storeReader;
        uint16_t serial;
        bool autoclear;
        TScanAdmission expected;
    } cases[] = {
        {"empty set", 0, 10, nullptr, 0x1234, false, TScanAdmission::Admit},
        {"same reader, room left", 3, 10, &first, 0x1234, false, TScanAdmission::Admit},
        {"other reader", 3, 10, &first, 0x9999, true, TScanAdmission::SerialsDiffer},
        // A full set from another reader is refused for the reader first.
        {"other reader, full", 10, 10, &first, 0x9999, true, TScanAdmission::SerialsDiffer},
        {"full, no autoclear", 10, 10, &first, 0x1234, false, TScanAdmission::StoreFull},
        {"full, autoclear", 10, 10, &first, 0x1234, true, TScanAdmission::ReplaceFullSet},
        // A single-scan store takes each scan in the last one's place,
        // whichever reader took it.
        {"single scan", 1, 1, &first, 0x9999, false, TScanAdmission::Admit},
        // With "Automatically clear scans" that one scan is a whole set to
        // replace, asked for when nobody saved it.
        {"single scan, autoclear", 1, 1, &first, 0x9999, true, TScanAdmission::ReplaceFullSet},
        {"empty single-scan store, autoclear", 0, 1, nullptr, 0x1234, true, TScanAdmission::Admit},
    };
    for (const Case &c : cases) {
        const polyscan store = Store(c.count, c.limit, c.storeReader);
        EXPECT_EQ(AdmitScan(&store, c.serial, c.autoclear), c.expected) << c.name;
    }
    EXPECT_EQ(AdmitScan(nullptr, 0x1234, false), TScanAdmission::Admit) << "no store yet";
}

TEST(ScanCalibration, TheScanRoadAgreesWithTheCalibrationWindow)
{
    TVerifierSettings settings;
    settings.CalibExpiresAfter = 1;
    settings.CalibExpiresUnits = ceuDays;
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 today = now.toSecsSinceEpoch(), longAgo = now.addDays(-30).toSecsSinceEpoch();
    struct Case {
        reader_record record;
        TReaderCalibration expected;
    } cases[] = {
        {Calibration(0, 0xFFFF, 0, 0xFFFF, today), TReaderCalibration::NotCalibrated},
        {Calibration(0x100, 0xF000, 0x100, 0xFFFF, today), TReaderCalibration::Bad},
        // Above 0x7FFF: a signed compare would take admin for the smaller.
        {Calibration(0x1000, 0xF000, 0x9000, 0xFFFF, today), TReaderCalibration::Bad},
        {Calibration(0x1000, 0xFFFF, 0, 0xFFFF, today), TReaderCalibration::Bad},
        {Calibration(0x1000, 0x9000, 0, 0xFFFF, today), TReaderCalibration::Good},
        {Calibration(0x1000, 0x9000, 0, 0xFFFF, longAgo), TReaderCalibration::Expired},
    };
    for (const Case &c : cases) {
        const TReaderCalibration state = ReaderCalibrationState(c.record, settings, now);
        EXPECT_EQ(state, c.expected) << c.record.calmin << ' ' << c.record.calmax << ' ' << c.record.admin;
        // A reader the calibration window finds good is one whose scans the
        // scan road keeps, and the other way round.
        EXPECT_EQ(state == TReaderCalibration::Good, CalibrationProblem(c.record, settings, now).isEmpty());
    }
    // No expiry: an old calibration holds.
    settings.CalibExpiresAfter = 0;
    EXPECT_EQ(ReaderCalibrationState(Calibration(0x1000, 0x9000, 0, 0xFFFF, longAgo), settings, now),
              TReaderCalibration::Good);
}

TEST(CodeCompletion, TheCodeCompletesOnceAndStackedRowsWait)
{
    struct Case {
        const char *name;
        int symbology;
        const char *text;
        int32_t tag;
        int count, limit, reference, bits;
        bool complete;
        TCodeStep expected;
    } cases[] = {
        {"decoded average", SYMB_EAN, "5901234123457", 0, 1, 10, 0, 0, false, TCodeStep::Complete},
        {"already complete", SYMB_EAN, "5901234123457", 0, 2, 10, 0, 0, true, TCodeStep::Unchanged},
        {"scans disagree", SYMB_EAN, "5901234123457", 0, 2, 10, 0, 2, true, TCodeStep::Reset},
        // A single-scan store completes with every scan: its plug-ins run
        // for each new code.
        {"single scan again", SYMB_EAN, "5901234123457", 0, 1, 1, 0, 0, true, TCodeStep::Complete},
        {"undecoded average", -1, "", 0, 2, 10, 0, 0, false, TCodeStep::Unchanged},
        {"undecoded but full", -1, "", 0, 10, 10, 0, 0, false, TCodeStep::Complete},
        {"undecoded, reference moved", -1, "", 0, 3, 10, 1, 0, false, TCodeStep::Complete},
        // Until the rows make the whole symbol the plug-ins wait.
        {"PDF417 codewords so far", SYMB_PDF417, "dump", -1, 3, 10, 0, 0, false, TCodeStep::Unchanged},
        {"PDF417 stitched", SYMB_PDF417, "PDF417 data", 0, 3, 10, 0, 0, false, TCodeStep::Complete},
        {"DataBar rows so far", SYMB_RSS, "(01)0001|", 0, 2, 10, 0, 0, false, TCodeStep::Unchanged},
        {"DataBar whole", SYMB_RSS, "(01)00012345678905", 0, 2, 10, 0, 0, false, TCodeStep::Complete},
    };
    for (const Case &c : cases) {
        AverageFixture fixture(c.symbology, c.text, c.tag, c.count, c.limit, c.reference);
        EXPECT_EQ(CodeCompletion(&fixture.store, c.bits, c.complete), c.expected) << c.name;
    }
}

TEST(ScanSession, TheAveragingCountKeepsItsMinimumAndTheOperatorsChoice)
{
    qv_test::EnsureApplication("scansession_test");
    TScanSession session;
    QSignalSpy averaging(&session, &TScanSession::AveragingChanged);
    session.SetAverageOverMinimum(3);
    session.SetAverageOver(2);
    EXPECT_EQ(session.AverageOver(), 3) << "never below the minimum";
    EXPECT_EQ(session.AverageOverRequest(), 3);

    // A count the program sets while busy is not the operator's choice,
    // and the empty store comes back to the operator's.
    session.AverageOverBusy = true;
    session.SetAverageOver(8);
    session.AverageOverBusy = false;
    EXPECT_EQ(session.AverageOver(), 8);
    EXPECT_EQ(session.AverageOverRequest(), 3);
    session.SetAverageOverMaximum(40);
    session.RestoreAverageOver();
    EXPECT_EQ(session.AverageOver(), 3);
    EXPECT_EQ(session.AverageOverMaximum(), 10);
    EXPECT_GE(averaging.count(), 5) << "every change is told";
}

TEST(ScanSession, FilesCodeAndSelectionAreToldOnce)
{
    qv_test::EnsureApplication("scansession_test");
    TScanSession session;
    QSignalSpy files(&session, &TScanSession::ScanFileChanged);
    QSignalSpy code(&session, &TScanSession::CodeCompleteChanged);
    QSignalSpy scans(&session, &TScanSession::ScansChanged);

    session.SetCurrentScanFile(QStringLiteral("/scans/a.scn"));
    session.SetAutoSavedFile(QStringLiteral("/auto/00000001.scn"));
    EXPECT_EQ(files.count(), 2);
    EXPECT_EQ(session.CurrentScanFile(), QStringLiteral("/scans/a.scn"));

    session.SetCodeComplete(true);
    session.SetCodeComplete(true);
    session.SetCodeComplete(false);
    ASSERT_EQ(code.count(), 2) << "a change, not a repeat";
    EXPECT_TRUE(code.at(0).at(0).toBool());
    EXPECT_FALSE(code.at(1).at(0).toBool());

    session.SelectScan(2);
    session.SelectScan(2);
    EXPECT_EQ(session.ScanPosition(), 2);
    EXPECT_EQ(scans.count(), 1);
}

// A full set refuses the scans a reader makes by itself with one box; the
// ones after it only in the status bar, until the set is another. A scan
// the operator asked for always gets its answer.
TEST(ScanSession, AFullSetsRefusalIsToldOnceUnlessTheScanWasAskedFor)
{
    qv_test::EnsureApplication("scansession_test");
    TScanSession session;
    EXPECT_TRUE(session.TellFullSetRefusal(false)) << "the first refusal";
    EXPECT_FALSE(session.TellFullSetRefusal(false));
    EXPECT_FALSE(session.TellFullSetRefusal(false));
    EXPECT_TRUE(session.TellFullSetRefusal(true)) << "Get Scan";
    EXPECT_FALSE(session.TellFullSetRefusal(false));

    // Cleared, loaded, a scan deleted, a run's result: the store read anew.
    session.ReadStore();
    EXPECT_TRUE(session.TellFullSetRefusal(false));
    EXPECT_FALSE(session.TellFullSetRefusal(false));
}
