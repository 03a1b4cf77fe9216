/*
 * Saves a scan as an ini text in Windows-1252 with CR LF line ends, loads such a file back, and
 * renders a scan as the line list of the stored-scan format. SaveScanFile builds the whole text in
 * an IniWriter and splices the averages, lookup value and magic into [Main]. It then copies any
 * old file to name + "~" and only after that writes the new one. LoadScanFile accepts only a file
 * whose [Main] Magic equals kBpcMagic, bounds the values it uses as indexes, and fills a fresh
 * scan that replaces the caller's only on success. ExportStoredScan writes the lines of
 * StoredScanLines, and TovrinSavePath supplies the default extension.
 */
#include "bpcfile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "BoundedRead.h"
#include "IniFiles.h"
#include "Rounding.h"
#include "SafeSave.h"
#include "Win1252.h"

namespace {

// Floats in general format with up to 15 significant digits.
QString FloatText(double v)
{
    // Fifteen significant digits, so 0.1 is written as "0.1" and whole values below 1e15 carry no
    // exponent.
    return QString::number(v, 'g', 15);
}

// An ini file written in memory and saved whole.
class IniWriter {
public:
    // Sections are appended in call order, and each key joins the last section opened before it.
    void Section(const char *name) { text_ += '[' + QByteArray(name) + "]\r\n"; }
    void Key(const QString &key, const QString &value)
    {
        // The key goes out as Latin-1 and the value as Windows-1252, and each line ends in CR LF.
        text_ += key.toLatin1() + '=' + StringToWin1252(value) + "\r\n";
    }
    void Int(const QString &key, long long v) { Key(key, QString::number(v)); }
    void Float(const QString &key, double v) { Key(key, FloatText(v)); }
    const QByteArray &Text() const { return text_; }

private:
    QByteArray text_;
};

// Reflectance percent as the core's 16-bit reflectance (65280 = 100 %).
int Reflectance16(double percent)
{
    // Rounded half to even, then clamped to 0..65535: 50 % gives 32640, 100 % gives 65280, and a
    // negative percent gives 0.
    return static_cast<int>(std::clamp<int64_t>(RoundHalfEven(percent * 65280.0 / 100.0), 0, 65535));
}

}  // namespace

bool SaveScanFile(const QString &fileName, const TTovrinScan &scan, int shortestCode, const QString &lookupValue,
                  const StatusFn &status, QString *error)
{
    // Only a decoded code is kept: a file of a rejected scan would load as
    // a code it is not.
    if (!scan.HasCode(shortestCode))
        return false;
    auto say = [&status](const QString &text) {
        if (status)
            status(text);
    };
    say(QStringLiteral("Saving file %1...").arg(fileName));
    const pharma::Decode &d = scan.decode;
    const reader_record &r = scan.reader;
    IniWriter w;
    w.Section("Main");
    // The time goes in as a day count written as a float, which LoadScanFile turns back with
    // DayCountToDateTime.
    w.Float(QStringLiteral("When"), DateTimeToDayCount(scan.when));
    w.Key(QStringLiteral("Version"), scan.version);
    w.Int(QStringLiteral("CodeType"), scan.codeType);
    w.Int(QStringLiteral("CodeLength"), d.codeLength);
    w.Key(QStringLiteral("Reference"), scan.reference);
    w.Section("Reader");
    w.Int(QStringLiteral("SerialNumber"), r.SerialNumber);
    w.Int(QStringLiteral("FirmwareVers"), r.FirmwareVers);
    w.Int(QStringLiteral("ProgChecksum"), r.ProgChecksum);
    w.Int(QStringLiteral("BootCheckSum"), r.BootCheckSum);
    w.Int(QStringLiteral("Resolution"), r.Resolution);
    w.Int(QStringLiteral("Wavelength"), r.Wavelength);
    w.Int(QStringLiteral("SizeOfSample"), r.SizeOfSample);
    w.Int(QStringLiteral("NumOfSamples"), r.NumOfSamples);
    w.Int(QStringLiteral("ReaderType"), static_cast<uint8_t>(r.ReaderType));
    w.Int(QStringLiteral("MotivePower"), static_cast<uint8_t>(r.MotivePower));
    w.Int(QStringLiteral("calmin"), r.calmin);
    w.Int(QStringLiteral("calmax"), r.calmax);
    w.Int(QStringLiteral("admin"), r.admin);
    w.Int(QStringLiteral("admax"), r.admax);
    w.Int(QStringLiteral("lastcal"), r.lastcal);
    // codeLength + 1 sections, Bar0 to BarN, include the record at codeLength, which is the stop
    // margin or the empty slot: a length of 10 gives Bar0 to Bar10.
    for (int i = 0; i <= d.codeLength; ++i) {
        const pharma::BarRecord &b = d.records[static_cast<size_t>(i)];
        w.Section(QStringLiteral("Bar%1").arg(i).toLatin1().constData());
        w.Float(QStringLiteral("BarSize"), b.width);
        w.Float(QStringLiteral("Nominal"), b.nominal);
        w.Float(QStringLiteral("Minimum"), b.minimum);
        w.Float(QStringLiteral("Maximum"), b.maximum);
        w.Int(QStringLiteral("BarType"), b.type);
        w.Float(QStringLiteral("Reflectance"), b.reflectance);
    }
    w.Section("Samples");
    // Always kFileSamples keys, named 0 to kFileSamples - 1, whatever the scan's sampleCount.
    for (int i = 0; i < kFileSamples; ++i) {
        // Only this scan's samples: the buffer's tail beyond them is zero.
        w.Int(QString::number(i), i < scan.sampleCount ? scan.samples[static_cast<size_t>(i)] : 0);
        // Progress goes out at samples 0, 100, 200 and so on.
        if (i % 100 == 0)
            say(QStringLiteral("Written sample %1 to %2").arg(i).arg(fileName));
    }
    // The keys written last join [Main], which the file holds already.
    QByteArray text = w.Text();
    QByteArray tail;
    auto add = [&tail](const char *key, const QString &value) {
        tail += QByteArray(key) + '=' + StringToWin1252(value) + "\r\n";
    };
    add("AverageBarGain", FloatText(scan.averages.barGain));
    add("AverageWide", FloatText(scan.averages.wide));
    add("AverageNarrow", FloatText(scan.averages.narrow));
    add("AverageSpace", FloatText(scan.averages.space));
    add("AverageWideSpace", FloatText(scan.averages.wideSpace));
    add("WideSpaceCount", QString::number(scan.averages.wideSpaceCount));
    add("LookupValue", lookupValue);
    add("Magic", QString::fromLatin1(kBpcMagic));
    // "[Reader]" is always in the text because the writer opened that section above; the tail,
    // which has no header of its own, goes in at its first byte, right after the [Main] keys.
    const qsizetype readerAt = text.indexOf("[Reader]");
    text.insert(readerAt, tail);

    // The old file is copied to name + "~" rather than moved there, so that
    // it stays under its own name when the new one cannot be written.
    // A failure names the file the operator chose, and then what became of
    // its backup.
    QString backupError;
    // A missing file needs no backup; an existing one that cannot be copied stops the save before
    // the new text is written, so the old file is untouched.
    if (QFile::exists(fileName) && !CopyFileBytes(fileName, fileName + u'~', &backupError)) {
        if (error)
            *error = QStringLiteral("Could not write \"%1\": its backup failed: %2").arg(fileName, backupError);
        return false;
    }
    if (!SaveFileBytes(fileName, text, error))
        return false;
    say(QStringLiteral("File %1 saved").arg(fileName));
    return true;
}

bool LoadScanFile(const QString &fileName, TTovrinScan &scan, QString *error)
{
    // The bounded read says why a file is refused, in the scan file's own
    // words; the settings file reader would only call it a settings file
    // on standard error.
    if (QByteArray bytes; !ReadFileBytes(fileName, bytes, error))
        return false;
    // The bounded read's bytes are dropped at once; the ini reader opens the file again by name.
    const TIniFile ini = TIniFile::ReadOnce(fileName);
    if (!ini.ReadError().isEmpty()) {
        if (error)
            *error = ini.ReadError();
        return false;
    }
    // A missing or different magic gives false without setting *error.
    if (ini.ReadString(QStringLiteral("Main"), QStringLiteral("Magic"), QString()) != QLatin1String(kBpcMagic))
        return false;
    // Floats are first read with '.'; when When then reads as 0 though its raw text holds a comma,
    // as in "45123,75", the file is taken to use ',' and every later float is read with it.
    QChar separator = u'.';
    double when = ini.ReadFloat(QStringLiteral("Main"), QStringLiteral("When"), 0, separator);
    if (when == 0 && ini.ReadString(QStringLiteral("Main"), QStringLiteral("When"), QString()).contains(u',')) {
        separator = u',';
        when = ini.ReadFloat(QStringLiteral("Main"), QStringLiteral("When"), 0, separator);
    }
    // Both helpers read with the default given; number always defaults to 0 and uses the separator
    // chosen above.
    auto integer = [&ini](const char *section, const char *key, int def) {
        return ini.ReadInteger(QLatin1String(section), QLatin1String(key), def);
    };
    auto number = [&ini, separator](const QString &section, const char *key) {
        return ini.ReadFloat(section, QLatin1String(key), 0, separator);
    };
    // The values are filled into a fresh scan that is copied over the caller's only at the end, so
    // every false return leaves the caller's scan as it was.
    TTovrinScan s;
    s.when = DayCountToDateTime(when);
    // A file without a Version reads as "Unknown".
    s.version = ini.ReadString(QStringLiteral("Main"), QStringLiteral("Version"), QStringLiteral("Unknown"));
    s.reference = ini.ReadString(QStringLiteral("Main"), QStringLiteral("Reference"), QString());
    // Values used as indexes stay within their tables.
    s.codeType = integer("Main", "CodeType", 0);
    // A code type such as 7 or -1 falls back to kStandard.
    if (s.codeType < 0 || s.codeType >= pharma::kCodeTypeCount)
        s.codeType = pharma::kStandard;
    reader_record &r = s.reader;
    // Missing reader keys take these defaults; the casts keep only the low 16 bits, so 70000 in
    // the file reads as 4464.
    r.SerialNumber = static_cast<uint16_t>(integer("Reader", "SerialNumber", 65535));
    r.FirmwareVers = static_cast<uint16_t>(integer("Reader", "FirmwareVers", 0));
    r.ProgChecksum = static_cast<uint16_t>(integer("Reader", "ProgChecksum", 65535));
    r.BootCheckSum = static_cast<uint16_t>(integer("Reader", "BootCheckSum", 65535));
    r.Resolution = static_cast<uint16_t>(integer("Reader", "Resolution", 0));
    r.Wavelength = static_cast<uint16_t>(integer("Reader", "Wavelength", 0));
    r.SizeOfSample = integer("Reader", "SizeOfSample", 0);
    r.NumOfSamples = static_cast<uint16_t>(integer("Reader", "NumOfSamples", 0));
    r.ReaderType = integer("Reader", "ReaderType", -1);
    r.MotivePower = integer("Reader", "MotivePower", -1);
    r.calmin = static_cast<uint16_t>(integer("Reader", "calmin", 0));
    r.calmax = static_cast<uint16_t>(integer("Reader", "calmax", 65280));
    r.admin = static_cast<uint16_t>(integer("Reader", "admin", 0));
    r.admax = static_cast<uint16_t>(integer("Reader", "admax", 65280));
    r.lastcal = integer("Reader", "lastcal", -1);
    int codeLength = integer("Main", "CodeLength", 0);
    // A code has at most one record per sample of the scan buffer.
    if (codeLength < 0 || codeLength >= kScanBufferSize)
        codeLength = 0;
    pharma::Decode &d = s.decode;
    d.codeLength = codeLength;
    // codeLength + 1 records, matching the Bar0 to BarN sections that SaveScanFile writes; a
    // length clamped to 0 still gives one record.
    d.records.assign(static_cast<size_t>(codeLength) + 1, pharma::BarRecord{});
    for (int i = 0; i <= codeLength; ++i) {
        const QString section = QStringLiteral("Bar%1").arg(i);
        pharma::BarRecord &b = d.records[static_cast<size_t>(i)];
        b.width = number(section, "BarSize");
        b.nominal = number(section, "Nominal");
        b.minimum = number(section, "Minimum");
        b.maximum = number(section, "Maximum");
        b.type = ini.ReadInteger(section, QStringLiteral("BarType"), 0);
        // An unknown bar type becomes kNarrow, so every type stays within 0..kElementTypeCount -
        // 1.
        if (b.type < 0 || b.type >= pharma::kElementTypeCount)
            b.type = pharma::kNarrow;
        b.reflectance = number(section, "Reflectance");
    }
    // The stop flag is not stored; it is rebuilt from whether the last record is a margin.
    d.stopFound = d.records.back().type == pharma::kMargin;
    // No decode status is carried over from the file.
    d.status.clear();
    // Each sample is clamped to 0..255 before it becomes a byte: 300 reads as 255, and -5 as 0.
    for (int i = 0; i < kFileSamples; ++i)
        s.samples[static_cast<size_t>(i)] =
            static_cast<uint8_t>(std::clamp(ini.ReadInteger(QStringLiteral("Samples"), QString::number(i), 0), 0, 255));
    // The file holds no sample count, so the whole buffer counts as this scan's samples.
    s.sampleCount = kFileSamples;
    pharma::Averages &a = s.averages;
    a.barGain = number(QStringLiteral("Main"), "AverageBarGain");
    a.wide = number(QStringLiteral("Main"), "AverageWide");
    a.narrow = number(QStringLiteral("Main"), "AverageNarrow");
    a.space = number(QStringLiteral("Main"), "AverageSpace");
    a.wideSpace = number(QStringLiteral("Main"), "AverageWideSpace");
    // Clamped to 0..codeLength, so the count of wide spaces never exceeds the records it is
    // counted in.
    a.wideSpaceCount = std::clamp(integer("Main", "WideSpaceCount", 0), 0, codeLength);
    scan = s;
    return true;
}

QStringList StoredScanLines(const TTovrinScan &scan)
{
    const pharma::Decode &d = scan.decode;
    const int n = d.codeLength;  // records 0 .. n - 1 are exported: the end margin or empty slot is not
    // Nothing is rendered for a code of length 0, and ExportStoredScan then writes nothing.
    if (n < 1)
        return {};
    const reader_record &r = scan.reader;
    const pharma::Averages &a = scan.averages;
    const double value = scan.StandardValue();
    const QString valueText = pharma::ValueText(value);
    // Two decimals, as "%.2f": 1.5 gives "1.50".
    auto f = [](double v) { return QString::asprintf("%.2f", v); };
    QStringList out;
    // The scan's time (seconds since 1970) dates the stored scan in the
    // verifier and tallyman; -1 only for a scan without one.
    const qint64 time = scan.when.isValid() ? scan.when.toSecsSinceEpoch() : -1;
    out << QStringLiteral("!?") << QStringLiteral("Qelvar Verifier 2.0 Stored Scan") << QStringLiteral("Tovrin;Tovrin")
        << QStringLiteral("psp=1,1,1 %1").arg(time);
    out << QString::asprintf("rip=%u,%u,%u,%u %u,%u,%d,%u %u,%u %u,%u,%u,%u %d", r.SerialNumber, r.FirmwareVers,
                             r.ProgChecksum, r.BootCheckSum, r.Resolution, r.Wavelength, r.SizeOfSample, r.NumOfSamples,
                             static_cast<unsigned>(r.ReaderType), static_cast<unsigned>(r.MotivePower), r.calmin,
                             r.calmax, r.admin, r.admax, r.lastcal);
    // %2 stays open: Resolution fills it here, and 0 fills it in the closing copy of the line.
    const QString cop = QStringLiteral("cop=%1 %2").arg(f(r.SizeOfSample / 32.0));
    out << cop.arg(r.Resolution);
    // Wide to narrow ratio, or 0 when there is no narrow average to divide by.
    const double ratio = a.narrow != 0 ? a.wide / a.narrow : 0;
    const QString tip = QStringLiteral("tip=%1,%2,%3 %4 %5,%6 %7")
                            .arg(f(a.barGain), f(ratio), f(a.narrow), f(0), f(0), f(a.narrow), f(0));
    out << tip;
    // Starting from 100 and 0, records all at 40 % give lowest and highest 40 and a spread of 0.
    double lowest = 100, highest = 0;
    for (int i = 0; i < n; ++i) {
        lowest = std::min(lowest, d.records[static_cast<size_t>(i)].reflectance);
        highest = std::max(highest, d.records[static_cast<size_t>(i)].reflectance);
    }
    const QString zeros7 = QStringLiteral("%1,%1,%1 %1,%1 %1,%1").arg(f(0));
    out << QStringLiteral("aip=%1,%2,%3,0,0 ")
                   .arg(Reflectance16(lowest))
                   .arg(Reflectance16(highest))
                   .arg(Reflectance16(highest - lowest))
               + zeros7;
    out << QStringLiteral("app=0,0,0,0,0,0,0 0") << QStringLiteral("[sip0]");
    // The pharmacode is no symbology of the core: the scan says "none"
    // (-1) so that no program shows it as another symbology. The core
    // reads element_count + 1 widths.
    out << QStringLiteral("bcp=0,0,0 -1,%1").arg(n - 1);
    QStringList widths;
    for (int i = 0; i < n; ++i) {
        // Turns a width back into the digitiser's 32 units per sample: 500 with a SizeOfSample of
        // 12500 gives 500 * 32000 / 12500 = 1280; a sample size of 0 gives 0.
        const double raw = r.SizeOfSample > 0 ? d.records[static_cast<size_t>(i)].width * 32000.0 / r.SizeOfSample : 0;
        widths << QString::number(std::clamp<int64_t>(RoundHalfEven(raw), 0, 65535));
    }
    out << widths.join(u' ');
    out << QStringLiteral("1: %1").arg(QString::asprintf("%.0f", value));
    // The character count, then each character's code: "123" gives "3: 49 50 51".
    QString text = QStringLiteral("%1:").arg(valueText.size());
    for (QChar c : valueText)
        text += QStringLiteral(" %1").arg(c.unicode());
    out << text << QStringLiteral("cdp=-2,-2") << QStringLiteral("cdp=-2,-2");
    QString line = QStringLiteral("anp=0,%1 %2:").arg(kFileSamples).arg(kFileSamples);
    for (int i = 0; i < kFileSamples; ++i) {
        const int sample = i < scan.sampleCount ? scan.samples[static_cast<size_t>(i)] : 0;
        // Each sample's reflectance as 16 bits in four hex digits; samples past sampleCount count
        // as 0.
        line += QString::asprintf(" %.04X ", Reflectance16(pharma::SampleReflectance(sample, r)));
        // A line ends after i = 12, 28, 44 and so on: the first holds the header and 13 samples,
        // and each later one holds 16.
        if (i % 16 == 12) {
            out << line;
            line.clear();
        }
    }
    // Samples after the last break go on a final line.
    if (!line.isEmpty())
        out << line;
    out << QStringLiteral("mar=10,11.7517,3456,0") << QStringLiteral("mar=10,2.6115,768,2") << QStringLiteral("tsp=1");
    // Counts taken from n: for n = 10 the line starts "cgp=8,10".
    out << QStringLiteral("cgp=%1,%2,0,0 %3,0,%3,%3,0 %3,%3,%3").arg(n - 2).arg(n).arg(f(0));
    out << QStringLiteral("asp=0,1,%1").arg(n - 1);
    out << QStringLiteral("cip=%1,%2 0.0,0.0 0 0.0,0 0.0,0 0,0 0,0 0,0,0,0")
               .arg(f(0), QString::asprintf("%.0f", value));
    // start sums the widths before each record; it is written times 32 and rounded, and each width
    // is written divided by 32.
    double start = 0;
    for (int i = 0; i < n; ++i) {
        const pharma::BarRecord &b = d.records[static_cast<size_t>(i)];
        out << QStringLiteral("bip=%1,%2,%3,0,0")
                   .arg(RoundHalfEven(start * 32))
                   .arg(f(b.width / 32))
                   .arg(Reflectance16(b.reflectance));
        start += b.width;
    }
    // The closing block repeats cop with 0 in its open field, then the same tip line.
    out << cop.arg(0) << tip;
    out << QStringLiteral("aip=0,0,0,0,0 ") + zeros7;
    out << QStringLiteral("app=0,0,0,0,0,0,0 0") << QStringLiteral("extra=0");
    return out;
}

bool ExportStoredScan(const QString &fileName, const TTovrinScan &scan, int shortestCode, QString *error)
{
    // As in SaveScanFile, a scan for which HasCode(shortestCode) is false gives false, with no
    // file written and no error text.
    if (!scan.HasCode(shortestCode))
        return false;
    const QStringList lines = StoredScanLines(scan);
    if (lines.isEmpty())
        return false;
    // The lines are joined by CR LF, closed by one more, and converted to Latin-1.
    const QByteArray text = lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
    return SaveFileBytes(fileName, text, error);
}

QString TovrinSavePath(const QString &chosen, bool storedScan)
{
    // An empty name, or one with any suffix, is kept: "scan" becomes "scan.bpc" or "scan.scn",
    // while "scan.txt" stays as chosen.
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + (storedScan ? QStringLiteral(".scn") : QStringLiteral(".bpc"));
}
