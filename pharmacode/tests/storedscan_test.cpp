// The stored-scan rendering of a pharmacode scan, read by the programs that
// read stored scans: the core loads it as one scan of no symbology of its
// own carrying the value as its text, tallyman reports it, and the verifier
// opens it without a complaint.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "bpcfile.h"
#include "kestrel.h"
#include "scanroad_fixture.h"
#include "symbol_render.h"
#include "tovrinscan.h"

namespace {

// A decoded pharmacode drawn as the pharmacode reader samples it (the
// verifier's test reader stands in the reader library meanwhile).
TTovrinScan PharmaScan(const char *data, int pitchNm = 20000)
{
    qv::render::RenderParams p;
    p.x_dimension_um = 500;
    p.quiet_left_modules = p.quiet_right_modules = 12;
    p.symbol_start = 300;
    p.sampling.sample_pitch_nm = pitchNm;
    p.sampling.sample_count = 4096;
    p.sampling.noise = 0.01;
    // Beyond the margins the carton's print, which ends them: the code's stop.
    p.surround = p.dark;
    const qv::render::Profile profile = qv::render::render(qv::render::kPharmacode, data, p);
    TTovrinScan scan;
    scan.reader.SerialNumber = 0x2B01;
    scan.reader.SizeOfSample = pitchNm;
    scan.reader.NumOfSamples = 4096;
    scan.reader.Resolution = 100;
    scan.reader.calmin = qv::render::raw16_of_reflectance(0, p.sampling.raw_offset, p.sampling.raw_gain);
    scan.reader.calmax = qv::render::raw16_of_reflectance(1, p.sampling.raw_offset, p.sampling.raw_gain);
    // The settings' defaults.
    ProcessScan(scan, profile.raw.data(), static_cast<int>(profile.raw.size()), pharma::DecodeSettings{},
                pharma::DigitiserThresholds{});
    EXPECT_TRUE(scan.HasCode(3)) << data;
    EXPECT_TRUE(scan.decode.stopFound) << data;
    return scan;
}

QString LoadedText()
{
    const polyscan *store = tessera_data();
    const char_array &text = store->slots[0].decode->text;
    return QString::fromLatin1(text.bytes, text.length);
}

class StoredScanExport : public ScanRoadFixture {};

TEST_F(StoredScanExport, TheLinesOfTheFormat)
{
    qv_test::EnsureApplication("tovrin_test");
    TTovrinScan scan = PharmaScan("1234");
    // The scan's time dates the stored scan; a scan without one says -1.
    EXPECT_EQ(StoredScanLines(scan).value(3), QStringLiteral("psp=1,1,1 -1"));
    scan.when = QDateTime::fromSecsSinceEpoch(1778051289);
    const QStringList lines = StoredScanLines(scan);
    const int n = scan.decode.codeLength;
    ASSERT_GE(lines.size(), 20);
    EXPECT_EQ(lines[0], QStringLiteral("!?"));
    EXPECT_EQ(lines[1], QStringLiteral("Qelvar Verifier 2.0 Stored Scan"));
    EXPECT_EQ(lines[2], QStringLiteral("Tovrin;Tovrin"));
    EXPECT_EQ(lines[3], QStringLiteral("psp=1,1,1 1778051289"));
    EXPECT_EQ(lines[10], QStringLiteral("bcp=0,0,0 -1,%1").arg(n - 1));
    EXPECT_EQ(lines[11].split(u' ').size(), n);
    EXPECT_EQ(lines[12], QStringLiteral("1: 1234"));
    EXPECT_EQ(lines[13], QStringLiteral("4: 49 50 51 52"));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^bip="))).size(), n);
    EXPECT_EQ(lines.last(), QStringLiteral("extra=0"));
}

TEST_F(StoredScanExport, LoadsInTheCoreTallymanAndTheVerifier)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(true));
    for (const char *value : {"7", "1234", "131070"}) {
        // 131070 is 16 wide bars: a longer scan line.
        TTovrinScan scan = PharmaScan(value, std::string_view(value) == "131070" ? 25000 : 20000);
        scan.when = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9));
        const QString file = Path("export.scn");
        ASSERT_TRUE(ExportStoredScan(file, scan, 3));

        unsigned length = 0;
        ASSERT_EQ(tessera_load(QFile::encodeName(file).constData(), &length, nullptr), 0) << value;
        const polyscan *store = tessera_data();
        ASSERT_EQ(store->count, 1);
        EXPECT_EQ(store->slots[0].decode->symbology, -1) << value;
        EXPECT_EQ(store->slots[0].decode->element_count, scan.decode.codeLength - 1) << value;
        EXPECT_EQ(LoadedText(), QString::fromLatin1(value));
        EXPECT_EQ(store->reader->SerialNumber, scan.reader.SerialNumber);
        EXPECT_EQ(store->time, scan.when.toSecsSinceEpoch());

        QString error;
        ASSERT_TRUE(Program().CommandForm->LoadScan(file, error)) << prompter.messages.join(u'\n').toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();
        EXPECT_EQ(LoadedText(), QString::fromLatin1(value));

        const QString tmpl = Path("report.txt");
        QFile t(tmpl);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("Code=%Code% Scans=%NumScans% When=%DateTimeCompact%\n");
        t.close();
        QProcess tallyman;
        tallyman.start(QStringLiteral(QV_TALLYMAN_PROGRAM), {QStringLiteral("-t"), tmpl, file});
        ASSERT_TRUE(tallyman.waitForFinished(30000));
        EXPECT_EQ(tallyman.exitCode(), 0) << tallyman.readAllStandardError().toStdString();
        const QByteArray report = tallyman.readAllStandardOutput();
        EXPECT_TRUE(report.contains(QStringLiteral("Code=%1 Scans=1 When=20260506-070809").arg(value).toLatin1()))
            << value << ": " << report.toStdString();
    }
}

}  // namespace
