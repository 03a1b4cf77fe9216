// Settings, the product list and the ".bpc" scan file: what is written
// reads back, defaults and overrides hold, values from a file that index
// tables stay in range, and only a decoded code is ever saved.
#include "hostile_files.h"
#include "save_faults.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <kestrel.h>

#include "bpcfile.h"
#include "pharmacode.h"
#include "productlist.h"
#include "qt_test_app.h"
#include "tovrin_fixture.h"
#include "tovrinsettings.h"

namespace {

using TovrinSettingsTest = TovrinFolders;

// Only CodeType, MinSpace and ZeroThresh are in the file, so every other value takes its default.
// Decode() then applies the code type's overrides on top of the file's values.
TEST_F(TovrinSettingsTest, DefaultsWithoutTheFileAndOverridesOfTheCodeTypes)
{
    Write(Path(QStringLiteral("Tovrin.ini")), "[Settings]\nCodeType=0\n[Decode]\nMinSpace=650\nZeroThresh=700\n");
    TTovrinSettings settings(Path(QStringLiteral("Tovrin.ini")));
    const TTovrinSettingsValues &v = settings.Values;
    EXPECT_EQ(v.ThreshRising, 40);
    EXPECT_EQ(v.ThreshFalling, 40);
    EXPECT_EQ(v.ShortestCode, 3);
    EXPECT_EQ(v.MinMargin, 3000);
    EXPECT_EQ(v.MaxBar, 4500);
    EXPECT_EQ(v.MaxAutoWide, 3);
    EXPECT_TRUE(v.Automatic);
    EXPECT_TRUE(v.WarnIfNotCalibrated);
    EXPECT_EQ(v.CalibLogFile, TTovrinSettings::DefaultCalibLogFile());
    EXPECT_TRUE(v.CalibLogFile.endsWith(QStringLiteral("/Calibration.LOG")));

    struct Case {
        int codeType;
        int minSpace, zeroThresh;
    };
    // Values.CodeType is changed on the same object before each call, so Decode() reads it at call
    // time. Standard and Minicode keep the file's 650 and 700, Box Code replaces ZeroThresh with
    // 2000, and Microcode replaces both with 200 and 400.
    for (const Case c : {Case{pharma::kStandard, 650, 700}, Case{pharma::kMinicode, 650, 700},
                         Case{pharma::kBoxCode, 650, 2000}, Case{pharma::kMicrocode, 200, 400}}) {
        settings.Values.CodeType = c.codeType;
        EXPECT_EQ(settings.Decode().minSpace, c.minSpace) << c.codeType;
        EXPECT_EQ(settings.Decode().zeroThresh, c.zeroThresh) << c.codeType;
    }
}

TEST_F(TovrinSettingsTest, WrittenValuesReadBackAndStrayValuesStayInTheirRanges)
{
    const QString file = Path(QStringLiteral("Tovrin.ini"));
    {
        // The first object lives only in this block; Write stores its values, and a second object
        // reads them back from the file.
        TTovrinSettings settings(file);
        TTovrinSettingsValues &v = settings.Values;
        v.CodeType = pharma::kMicrocode;
        v.Automatic = false;
        v.ColouredBarCount = 3;
        v.PromptForReference = true;
        v.CalibLogFile = QStringLiteral("/var/log/cal.log");
        v.MinMargin = 2500;
        v.ThreshRising = 25;
        v.ShortestCode = 1;
        v.DecodeNegatives = true;
        ASSERT_TRUE(settings.Write());
    }
    TTovrinSettings again(file);
    EXPECT_EQ(again.Values.CodeType, pharma::kMicrocode);
    EXPECT_FALSE(again.Values.Automatic);
    EXPECT_EQ(again.ColouredBarCount(), 3);
    EXPECT_TRUE(again.Values.PromptForReference);
    EXPECT_EQ(again.Values.CalibLogFile, QStringLiteral("/var/log/cal.log"));
    EXPECT_EQ(again.Values.MinMargin, 2500);
    EXPECT_EQ(again.Values.ThreshRising, 25);
    EXPECT_EQ(again.Values.ShortestCode, 1);
    EXPECT_TRUE(again.Values.DecodeNegatives);

    // A hand-edited file: each value is limited as its control limits it.
    Write(file, "[Settings]\nCodeType=7\nColouredBarCount=-2\n[Decode]\nMinMargin=6400\nMinSpace=1234\n"
                "ZeroThresh=100\nShortestCode=9\nMaxAutoWide=12\n");
    // Each stray value is brought into its range: CodeType 7 to 3, ColouredBarCount -2 to 0,
    // MinMargin 6400 to 6000, MinSpace 1234 to 1000, ZeroThresh 100 to 200, ShortestCode 9 to 3
    // and MaxAutoWide 12 to 8.
    TTovrinSettings stray(file);
    EXPECT_EQ(stray.Values.CodeType, 3);
    EXPECT_EQ(stray.Values.ColouredBarCount, 0);
    EXPECT_EQ(stray.Values.MinMargin, 6000);
    EXPECT_EQ(stray.Values.MinSpace, 1000);
    EXPECT_EQ(stray.Values.ZeroThresh, 200);
    EXPECT_EQ(stray.Values.ShortestCode, 3);
    EXPECT_EQ(stray.Values.MaxAutoWide, 8);
}

using ProductListTest = TovrinFolders;

TEST_F(ProductListTest, EditingLookupAndTheFile)
{
    const QString file = Path(QStringLiteral("lookup.txt"));
    // The second line of 123 is dropped because the first one counts. The line without '=' becomes
    // the value "noequals" with an empty description.
    Write(file, "123=Aspirin 500\r\n4711=Eau de Cologne \x80\r\n123=second line of 123\r\nnoequals\r\n");
    TProductList list;
    list.Load(file);
    EXPECT_EQ(list.LookupDescription(123), QStringLiteral("Aspirin 500"));
    // The list is a Windows-1252 text, as every text of the suite.
    EXPECT_EQ(list.LookupDescription(4711.0), QStringLiteral("Eau de Cologne \u20ac"));
    // A value not in the list gives an empty description.
    EXPECT_EQ(list.LookupDescription(124), QString());
    EXPECT_FALSE(list.Changed());

    // A new value is appended at the end and a present one is replaced where it stands, so the
    // lines keep 123 first and 131070 last.
    list.SetDescription(QStringLiteral("131070"), QStringLiteral("Last code"));
    list.SetDescription(QStringLiteral("123"), QStringLiteral("Aspirin 100 \u00b5g"));
    list.Remove(QStringLiteral("4711"));
    EXPECT_TRUE(list.Changed());
    EXPECT_EQ(list.Lines(), QStringList({QStringLiteral("123=Aspirin 100 \u00b5g"), QStringLiteral("noequals="),
                                         QStringLiteral("131070=Last code")}));
    ASSERT_TRUE(list.Save(file));
    EXPECT_FALSE(list.Changed());

    TProductList again;
    again.Load(file);
    EXPECT_EQ(again.Lines(), list.Lines());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Written back as Windows-1252, µ is the single byte 0xB5 and each line ends in CRLF.
    EXPECT_TRUE(saved.readAll().startsWith("123=Aspirin 100 \xb5g\r\n"));
    // Loading a missing file empties a list that held entries.
    again.Load(Path(QStringLiteral("missing.txt")));
    EXPECT_TRUE(again.Lines().isEmpty());
}

// A list an editor saved as Unicode (UTF-8 or UTF-16 with a byte-order
// mark) reads as what it holds and is written back so, whole; one with
// letters that Windows-1252 lacks is refused with them named and is not
// written over.
TEST_F(ProductListTest, AUnicodeListReadsAsWhatItHoldsAndStaysSo)
{
    const QString file = Path(QStringLiteral("lookup.txt"));
    const struct {
        const char *name;
        QStringConverter::Encoding encoding;
    } forms[] = {{"UTF-8", QStringConverter::Utf8},
                 {"UTF-16", QStringConverter::Utf16LE},
                 {"UTF-16 big-endian", QStringConverter::Utf16BE}};
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        // WriteBom puts the byte-order mark first, which lets Load read each of the three forms as
        // what it is.
        QStringEncoder encode(form.encoding, QStringConverter::Flag::WriteBom);
        Write(file, encode(QStringLiteral("123=Aspirin 500\r\n4711=Eau de Cologne \u20ac\r\n")));
        TProductList list;
        ASSERT_TRUE(list.Load(file));
        EXPECT_EQ(list.LookupDescription(123), QStringLiteral("Aspirin 500"));
        EXPECT_EQ(list.LookupDescription(4711), QStringLiteral("Eau de Cologne \u20ac"));
        // ü exists in Windows-1252, so the list can hold it and write it back in the file's own
        // encoding.
        list.SetDescription(QStringLiteral("131070"), QStringLiteral("M\u00fcller"));
        ASSERT_TRUE(list.Save(file));
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        QStringEncoder again(form.encoding, QStringConverter::Flag::WriteBom);
        // The whole file is compared: the mark, the original lines, the new entry appended last
        // and a closing CRLF.
        EXPECT_EQ(saved.readAll(), QByteArray(again(QStringLiteral(
                                       "123=Aspirin 500\r\n4711=Eau de Cologne \u20ac\r\n131070=M\u00fcller\r\n"))));
    }
    QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // ó exists in Windows-1252 while Ł and ź do not, so the message names only those two.
    const QByteArray lacking = encode(QStringLiteral("123=\u0141\u00f3d\u017a\r\n"));
    Write(file, lacking);
    TProductList list;
    QString error;
    EXPECT_FALSE(list.Load(file, &error));
    EXPECT_EQ(error, QStringLiteral("The product list \"%1\" was not read: it is UTF-16 text, and line 1 holds letters "
                                    "that Windows-1252 lacks (\u0141, \u017a)")
                         .arg(file));
    // Save refuses the path last refused even without an error pointer, and the bytes on disk stay
    // as they were.
    EXPECT_FALSE(list.Save(file));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), lacking);
}

// The list's file is named by a setting: what is no regular file, or is far
// too long, is refused at once with the reason, and is not written over.
TEST_F(ProductListTest, AFileThatCannotBeReadIsRefusedAndNotWrittenOver)
{
    const QString folder = Path(QStringLiteral("hostile"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const qvtest::HostileFile &file :
         qvtest::HostileFiles(QFile::encodeName(folder).toStdString(), {size_t{64} << 20, size_t{64} << 10})) {
        SCOPED_TRACE(file.what);
        const QString path = QFile::decodeName(file.path.c_str());
        const QFileInfo before(path);
        TProductList list;
        QString error;
        EXPECT_FALSE(list.Load(path, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromStdString(file.reason))) << error.toStdString();
        EXPECT_TRUE(list.Lines().isEmpty());
        // An edit after the refusal does not unlock the path: Save still fails, and the file keeps
        // its size and its kind.
        list.SetDescription(QStringLiteral("123"), QStringLiteral("Aspirin"));
        EXPECT_FALSE(list.Save(path, &error));
        const QFileInfo after(path);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.isFile(), before.isFile());
    }
    TProductList list;
    QString error;
    // A missing file loads as an empty list and returns true, and the error text is left
    // untouched.
    EXPECT_TRUE(list.Load(Path(QStringLiteral("missing.txt")), &error));
    EXPECT_EQ(error, QString());
}

TEST(ValueRepeater, StepsFasterTheLongerItIsHeldAndStaysInRange)
{
    TValueRepeater up;
    // The press steps at once, before any tick, and sets the first interval to 750 ms.
    QString v = up.Press(QStringLiteral("3"), +1);
    EXPECT_EQ(v, QStringLiteral("4"));
    EXPECT_EQ(up.IntervalMs(), 750);
    std::vector<int> seen;
    for (int tick = 0; tick < 30; ++tick) {
        const int before = v.toInt();
        v = up.Tick(v);
        seen.push_back(v.toInt() - before);
    }
    // The interval is 250 ms after the first tick, less 50 ms at each of the three speed-ups.
    EXPECT_EQ(up.IntervalMs(), 100);
    // Ones for 8 ticks, tens to tick 16, hundreds to tick 26, then thousands.
    for (int tick = 0; tick < 30; ++tick) {
        const int step = tick < 8 ? 1 : tick < 17 ? 10 : tick < 27 ? 100 : 1000;
        EXPECT_EQ(seen[static_cast<size_t>(tick)], step) << tick;
    }
    // 200 more ticks of +1000 would go far past the top, so the value stays clamped at 131070.
    for (int tick = 0; tick < 200; ++tick)
        v = up.Tick(v);
    EXPECT_EQ(v, QStringLiteral("131070"));

    TValueRepeater down;
    // 1 - 1 is 0, which clamps up to 3; "abc" counts as 2, so +1 gives 3.
    EXPECT_EQ(down.Press(QStringLiteral("1"), -1), QStringLiteral("3"));
    EXPECT_EQ(down.Press(QStringLiteral("abc"), +1), QStringLiteral("3"));
}

// A decoded scan of the simulated reader, as Tovrin holds it after a scan.
class ScanFileTest : public TovrinFolders {
protected:
    void SetUp() override
    {
        TovrinFolders::SetUp();
        // The simulated reader scans a code built from the given Data, XDim and SerialNumber.
        SimulatedPharmaReader reader(Path(QStringLiteral("Reader.ini")), "Data=1234\nXDim=500\nSerialNumber=0x2B07\n");
        ASSERT_TRUE(reader.Start());
        TTovrinSettings settings(Path(QStringLiteral("Tovrin.ini")));
        // A fatal failure in SetUp skips the test body.
        ASSERT_TRUE(reader.Scan(scan, settings));
        ASSERT_TRUE(scan.HasCode(3));
        // The time, the version and a reference with non-ASCII letters are fixed, so the reloaded
        // scan can be compared value for value.
        scan.when = QDateTime(QDate(2026, 3, 4), QTime(10, 30, 15));
        scan.version = QStringLiteral("2.1.0.0");
        scan.reference = QStringLiteral("Lot 7 \u00e9t\u00e9 \u20ac");
    }
    TTovrinScan scan;
};

TEST_F(ScanFileTest, SavedScanLoadsWithItsRecordsAveragesAndReader)
{
    const QString file = Path(QStringLiteral("1234.bpc"));
    QStringList status;
    // The callback gathers every status text the save reports.
    ASSERT_TRUE(SaveScanFile(file, scan, 3, QStringLiteral("Aspirin"), [&](const QString &t) { status << t; }));
    EXPECT_EQ(status.first(), QStringLiteral("Saving file %1...").arg(file));
    // The save reports exactly 23 texts: the start, 21 between, and the end.
    EXPECT_EQ(status.count(), 1 + 21 + 1);
    EXPECT_EQ(status.last(), QStringLiteral("File %1 saved").arg(file));

    TTovrinScan loaded;
    ASSERT_TRUE(LoadScanFile(file, loaded));
    EXPECT_EQ(loaded.decode.codeLength, scan.decode.codeLength);
    EXPECT_TRUE(loaded.decode.stopFound);
    EXPECT_EQ(loaded.StandardValue(), 1234);
    // Every record up to codeLength, the end margin included, must come back with its width, type,
    // reflectance and nominal.
    for (int i = 0; i <= scan.decode.codeLength; ++i) {
        const auto &a = scan.decode.records[static_cast<size_t>(i)];
        const auto &b = loaded.decode.records[static_cast<size_t>(i)];
        EXPECT_DOUBLE_EQ(a.width, b.width) << i;
        EXPECT_EQ(a.type, b.type) << i;
        EXPECT_DOUBLE_EQ(a.reflectance, b.reflectance) << i;
        EXPECT_DOUBLE_EQ(a.nominal, b.nominal) << i;
    }
    EXPECT_DOUBLE_EQ(loaded.averages.wide, scan.averages.wide);
    EXPECT_DOUBLE_EQ(loaded.averages.barGain, scan.averages.barGain);
    EXPECT_EQ(+loaded.reader.SerialNumber, 0x2B07);
    EXPECT_EQ(+loaded.reader.calmax, +scan.reader.calmax);
    EXPECT_EQ(+loaded.reader.ReaderType, +scan.reader.ReaderType);
    EXPECT_EQ(loaded.when, scan.when);
    EXPECT_EQ(loaded.version, QStringLiteral("2.1.0.0"));
    EXPECT_EQ(loaded.reference, QStringLiteral("Lot 7 \u00e9t\u00e9 \u20ac"));
    EXPECT_TRUE(std::equal(scan.samples.begin(), scan.samples.begin() + kFileSamples, loaded.samples.begin()));

    // The second save of the name keeps the first file as name~.
    scan.reference = QStringLiteral("Lot 8");
    ASSERT_TRUE(SaveScanFile(file, scan, 3, QString()));
    TTovrinScan first, second;
    // name~ holds the first save, and the plain name holds the second.
    ASSERT_TRUE(LoadScanFile(file + u'~', first));
    ASSERT_TRUE(LoadScanFile(file, second));
    EXPECT_EQ(first.reference, QStringLiteral("Lot 7 \u00e9t\u00e9 \u20ac"));
    EXPECT_EQ(second.reference, QStringLiteral("Lot 8"));
}

// Tovrin's files under a failing save: the scan file (whose old copy also
// goes to name~), the stored-scan export and the product list keep what
// they held, and the failure comes back with the reason.
TEST_F(ScanFileTest, FailedSavesKeepTheOldFiles)
{
    const QString bpc = Path(QStringLiteral("1234.bpc")), scn = Path(QStringLiteral("1234.scn")),
                  list = Path(QStringLiteral("products.txt"));
    // name~ already exists with its own content before the failing saves.
    qvtest::PutFile((bpc + u'~').toStdString(), "older");
    // Turns each save's bool and error text into the form the helper expects: the message is
    // filled and the result is passed on.
    auto told = [](bool ok, const QString &error, std::string &message) {
        message = error.toStdString();
        return ok;
    };
    TProductList products;
    products.SetDescription(QStringLiteral("1234"), QStringLiteral("Aspirin"));
    qvtest::ExpectFailedSavesKeepOldFiles({
        {"the scan file", bpc.toStdString(), "[Main]\r\nMagic=old\r\n", false,
         [&](std::string &message) {
             QString error;
             return told(SaveScanFile(bpc, scan, 3, QString(), {}, &error), error, message);
         }},
        {"the stored-scan export", scn.toStdString(), "!?\r\nold\r\n", false,
         [&](std::string &message) {
             QString error;
             return told(ExportStoredScan(scn, scan, 3, &error), error, message);
         }},
        {"the product list", list.toStdString(), "1=old\r\n", false,
         [&](std::string &message) {
             QString error;
             return told(products.Save(list, &error), error, message);
         }},
    });
}

// Rewrites the saved file as a system with a decimal comma would have written it, then loads it.
TEST_F(ScanFileTest, AFileWrittenWithADecimalCommaLoadsItsFloats)
{
    const QString file = Path(QStringLiteral("comma.bpc"));
    ASSERT_TRUE(SaveScanFile(file, scan, 3, QString()));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    // Every float with a comma, as a system with that separator wrote it.
    for (QByteArray &line : lines) {
        // These are the keys whose values are floats; "Average" matches every key that starts with
        // it.
        static const QList<QByteArray> floats = {"When=", "BarSize=", "Nominal=", "Reflectance=", "Average"};
        for (const QByteArray &key : floats)
            if (line.startsWith(key))
                line.replace('.', ',');
    }
    Write(file, lines.join('\n'));
    TTovrinScan loaded;
    ASSERT_TRUE(LoadScanFile(file, loaded));
    EXPECT_EQ(loaded.when, scan.when);
    EXPECT_DOUBLE_EQ(loaded.decode.records[1].width, scan.decode.records[1].width);
    // The width has a fraction, so the comma really stood inside a number that was read.
    EXPECT_NE(loaded.decode.records[1].width, std::floor(loaded.decode.records[1].width));
    EXPECT_DOUBLE_EQ(loaded.averages.space, scan.averages.space);
}

TEST_F(ScanFileTest, OnlyADecodedCodeIsSavedWithThisScansSamplesOnly)
{
    // A shorter scan after a longer one: the buffer's tail is not saved.
    TTovrinSettings settings(Path(QStringLiteral("Tovrin.ini")));
    TTovrinScan other = scan;
    // 0x77 marks what a shorter scan would leave behind in the buffer. After ProcessScan of 1900
    // samples, the saved file must hold zeros from sample 1900 on rather than these bytes.
    other.samples.fill(0x77);
    const std::vector<uint8_t> shorter(scan.samples.begin(), scan.samples.begin() + 1900);
    ProcessScan(other, shorter.data(), 1900, settings.Decode(), settings.Thresholds());
    ASSERT_TRUE(other.HasCode(3));
    const QString file = Path(QStringLiteral("short.bpc"));
    ASSERT_TRUE(SaveScanFile(file, other, 3, QString()));
    TTovrinScan loaded;
    ASSERT_TRUE(LoadScanFile(file, loaded));
    // The last sample of the shorter scan is kept.
    EXPECT_EQ(loaded.samples[1899], scan.samples[1899]);
    for (int i = 1900; i < kFileSamples; ++i)
        ASSERT_EQ(loaded.samples[static_cast<size_t>(i)], 0) << i;
    // A code shorter than the minimum is never saved, nor exported.
    TTovrinScan tooShort = scan;
    // A code length of 4 is below 2 × 3, so Decoded fails. The records are cut to 5 to keep
    // codeLength + 1 of them.
    tooShort.decode.codeLength = 4;
    tooShort.decode.records.resize(5);
    EXPECT_FALSE(SaveScanFile(Path(QStringLiteral("none.bpc")), tooShort, 3, QString()));
    EXPECT_FALSE(ExportStoredScan(Path(QStringLiteral("none.scn")), tooShort, 3));
    // A refused save creates no file at all.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("none.bpc"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("none.scn"))));
}

TEST_F(ScanFileTest, FieldsUsedAsIndexesAreRangeCheckedAndOtherFilesIgnored)
{
    const QString file = Path(QStringLiteral("bad.bpc"));
    // A valid magic with CodeType 9, a CodeLength of a million and BarType 77, and most keys
    // absent.
    Write(file, QByteArray("[Main]\nCodeType=9\nCodeLength=1000000\nMagic=") + kBpcMagic
                    + "\n[Bar0]\nBarType=77\nBarSize=6000\n");
    TTovrinScan loaded;
    ASSERT_TRUE(LoadScanFile(file, loaded));
    // The settings bring CodeType 7 to 3, but the scan file turns an out-of-range code type into
    // Standard. The length falls to 0 with one record whose type becomes narrow, and absent keys
    // take Unknown, 65535 and 65280.
    EXPECT_EQ(loaded.codeType, pharma::kStandard);
    EXPECT_EQ(loaded.decode.codeLength, 0);
    EXPECT_EQ(loaded.decode.records.size(), 1u);
    EXPECT_EQ(loaded.decode.records[0].type, pharma::kNarrow);
    EXPECT_FALSE(loaded.HasCode(1));
    EXPECT_EQ(loaded.version, QStringLiteral("Unknown"));
    EXPECT_EQ(+loaded.reader.SerialNumber, 65535);
    EXPECT_EQ(+loaded.reader.calmax, 65280);

    Write(file, "[Main]\nMagic=Something else\nCodeLength=5\n");
    TTovrinScan untouched = scan;
    // With another magic the load fails and leaves the target scan as it was.
    EXPECT_FALSE(LoadScanFile(file, untouched));
    EXPECT_EQ(untouched.decode.codeLength, scan.decode.codeLength);
}

}  // namespace

// A scan file and a stored-scan export in a folder with accented letters,
// named with them too: both read back, the export through the core, which
// gets the name as the file system spells it.
TEST_F(ScanFileTest, AccentedFoldersAndNames)
{
    // Both the folder and the file names hold letters outside ASCII.
    const QString folder = Path(QStringLiteral("Prüfé Łódź"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString bpc = folder + QStringLiteral("/été.bpc"), scn = folder + QStringLiteral("/été.scn");
    ASSERT_TRUE(SaveScanFile(bpc, scan, 3, QStringLiteral("Aspirin")));
    TTovrinScan loaded;
    ASSERT_TRUE(LoadScanFile(bpc, loaded));
    EXPECT_EQ(loaded.StandardValue(), 1234);
    QString error;
    ASSERT_TRUE(ExportStoredScan(scn, scan, 3, &error)) << error.toStdString();
    // The core is initialised with all its arguments null and must report 0 before loading.
    ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    unsigned length = 0;
    // The export is loaded by its name as encodeName spells it for the file system, and the core
    // must then report a count of at least one.
    ASSERT_EQ(tessera_load(QFile::encodeName(scn).constData(), &length, nullptr), 0);
    EXPECT_GE(tessera_data()->count, 1);
}
