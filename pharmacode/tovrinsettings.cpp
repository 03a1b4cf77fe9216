/*
 * Loads and stores the Tovrin setup values through a TIniFile that the object owns, reading them
 * once in the constructor. Read fills the public Values from the sections Settings, Saving and
 * Decode, and forces every integer into the range and step of its dialog control. Write puts every
 * value back between BeginUpdate and EndUpdate and reports the file's last error if any step
 * fails. MinSpace, ZeroThresh and Decode replace stored values with fixed ones for Microcode and
 * Box Code. ReadSetting and WriteSetting reach the same file for keys outside Values.
 */
#include "tovrinsettings.h"

#include <QDir>

#include <algorithm>

#include "AppFolders.h"
#include "IniFiles.h"

namespace {
// Read and Write both use these section names. A key must sit in the same section in both, or a
// written value would never be read back.
const QString kSettings = QStringLiteral("Settings");
const QString kSaving = QStringLiteral("Saving");
const QString kDecode = QStringLiteral("Decode");
}  // namespace

QString TTovrinSettings::DefaultFileName()
{
    // The file name is appended to the folder text with no separator added.
    return UserSettingsFolder() + QStringLiteral("Tovrin.ini");
}

QString TTovrinSettings::DefaultCalibLogFile()
{
    return CommonSettingsFolder() + QStringLiteral("Calibration.LOG");
}

QString TTovrinSettings::DefaultLookupFile()
{
    return UserSettingsFolder() + QStringLiteral("lookup.txt");
}

// ini_ is built in the initialiser list before Read runs in the body, so Values hold the file's
// contents from construction on. A missing file or key leaves its default in place.
TTovrinSettings::TTovrinSettings(const QString &fileName) : ini_(std::make_unique<TIniFile>(fileName))
{
    Read();
}

TTovrinSettings::~TTovrinSettings() = default;

const QString &TTovrinSettings::FileName() const
{
    return ini_->FileName();
}

void TTovrinSettings::Read()
{
    TTovrinSettingsValues &v = Values;
    const TIniFile &f = *ini_;
    // Up-down controls and lists hold only values of their range.
    auto ranged = [&f](const QString &section, const char *key, int def, int lo, int hi, int step = 1) {
        // The value is clamped to [lo, hi] and then rounded down to a multiple of step counted
        // from lo. For MinMargin, 3700 becomes 3500 and 7000 becomes 6000. For ZeroThresh, 855
        // becomes 200 + 655/10*10 = 850. A negative value becomes lo.
        int value = std::clamp(f.ReadInteger(section, QLatin1String(key), def), lo, hi);
        return lo + (value - lo) / step * step;
    };
    // These ranges match the controls of TSetupDlg: five coloured counts (0..4), spin boxes with
    // the same bounds and steps, and nine MaxAutoWide items. Any value read from the file can
    // therefore be shown as it is.
    v.CodeType = ranged(kSettings, "CodeType", 0, 0, 3);
    v.Automatic = f.ReadBool(kSettings, QStringLiteral("Automatic"), true);
    v.ColouredBarCount = ranged(kSettings, "ColouredBarCount", 0, 0, 4);
    v.PromptForReference = f.ReadBool(kSettings, QStringLiteral("PromptForReference"), false);
    v.ShowPrintPreview = f.ReadBool(kSettings, QStringLiteral("ShowPrintPreview"), false);
    // The default log path depends on CommonSettingsFolder() at the moment of reading.
    v.CalibLogFile = f.ReadString(kSettings, QStringLiteral("CalibLogFile"), DefaultCalibLogFile());
    v.WarnIfNotCalibrated = f.ReadBool(kSettings, QStringLiteral("WarnIfNotCalibrated"), true);
    v.NoCreateTestFile = f.ReadBool(kSaving, QStringLiteral("NoCreateTestFile"), false);
    v.MinMargin = ranged(kDecode, "MinMargin", 3000, 0, 6000, 500);
    v.MaxBar = ranged(kDecode, "MaxBar", 4500, 0, 6000, 500);
    v.MinSpace = ranged(kDecode, "MinSpace", 500, 0, 1000, 50);
    v.ZeroThresh = ranged(kDecode, "ZeroThresh", 800, 200, 900, 10);
    v.ThreshRising = ranged(kDecode, "ThreshRising", 40, 0, 255);
    v.ThreshFalling = ranged(kDecode, "ThreshFalling", 40, 0, 255);
    v.MaxAutoWide = ranged(kDecode, "MaxAutoWide", 3, 0, 8);
    v.AllowColouredNarrow = f.ReadBool(kDecode, QStringLiteral("AllowColouredNarrow"), false);
    v.AllowWiderNarrowSpace = f.ReadBool(kDecode, QStringLiteral("AllowWiderNarrowSpace"), false);
    v.ShortestCode = ranged(kDecode, "ShortestCode", 3, 1, 3);
    v.DecodeNegatives = f.ReadBool(kDecode, QStringLiteral("DecodeNegatives"), false);
}

bool TTovrinSettings::Write(QString *error)
{
    const TTovrinSettingsValues &v = Values;
    TIniFile &f = *ini_;
    // The result of each write is ANDed into ok. Because &= always evaluates its right side, every
    // key is still attempted after one fails.
    bool ok = true;
    f.BeginUpdate();
    ok &= f.WriteInteger(kSettings, QStringLiteral("CodeType"), v.CodeType);
    ok &= f.WriteBool(kSettings, QStringLiteral("Automatic"), v.Automatic);
    ok &= f.WriteInteger(kSettings, QStringLiteral("ColouredBarCount"), v.ColouredBarCount);
    ok &= f.WriteBool(kSettings, QStringLiteral("PromptForReference"), v.PromptForReference);
    ok &= f.WriteBool(kSettings, QStringLiteral("ShowPrintPreview"), v.ShowPrintPreview);
    ok &= f.WriteString(kSettings, QStringLiteral("CalibLogFile"), v.CalibLogFile);
    ok &= f.WriteBool(kSettings, QStringLiteral("WarnIfNotCalibrated"), v.WarnIfNotCalibrated);
    ok &= f.WriteBool(kSaving, QStringLiteral("NoCreateTestFile"), v.NoCreateTestFile);
    ok &= f.WriteInteger(kDecode, QStringLiteral("MinMargin"), v.MinMargin);
    ok &= f.WriteInteger(kDecode, QStringLiteral("MaxBar"), v.MaxBar);
    ok &= f.WriteInteger(kDecode, QStringLiteral("MinSpace"), v.MinSpace);
    ok &= f.WriteInteger(kDecode, QStringLiteral("ZeroThresh"), v.ZeroThresh);
    ok &= f.WriteInteger(kDecode, QStringLiteral("ThreshRising"), v.ThreshRising);
    ok &= f.WriteInteger(kDecode, QStringLiteral("ThreshFalling"), v.ThreshFalling);
    ok &= f.WriteInteger(kDecode, QStringLiteral("MaxAutoWide"), v.MaxAutoWide);
    ok &= f.WriteBool(kDecode, QStringLiteral("AllowColouredNarrow"), v.AllowColouredNarrow);
    ok &= f.WriteBool(kDecode, QStringLiteral("AllowWiderNarrowSpace"), v.AllowWiderNarrowSpace);
    ok &= f.WriteInteger(kDecode, QStringLiteral("ShortestCode"), v.ShortestCode);
    ok &= f.WriteBool(kDecode, QStringLiteral("DecodeNegatives"), v.DecodeNegatives);
    // The result of EndUpdate counts as well, so a failure at that final step also makes Write
    // return false.
    ok &= f.EndUpdate();
    // *error is touched only on failure and only when a pointer is given.
    if (!ok && error)
        *error = f.LastError();
    return ok;
}

int TTovrinSettings::MinSpace() const
{
    // Microcode always decodes with a minimum space of 200. Values.MinSpace keeps what the
    // operator set, and Write stores that value unchanged.
    return Values.CodeType == pharma::kMicrocode ? 200 : Values.MinSpace;
}

// The override is chosen in order: Box Code gives 2000, Microcode gives 400, and every other type
// uses the stored value. The two fixed values lie outside the 200..900 range that the dialog
// allows for the stored one.
int TTovrinSettings::ZeroThresh() const
{
    if (Values.CodeType == pharma::kBoxCode)
        return 2000;
    if (Values.CodeType == pharma::kMicrocode)
        return 400;
    return Values.ZeroThresh;
}

// minSpace, zeroThresh and colouredBarCount go through the override accessors; every other field
// is copied from Values. The digitiser thresholds are not part of this structure and come from
// Thresholds().
pharma::DecodeSettings TTovrinSettings::Decode() const
{
    pharma::DecodeSettings d;
    d.codeType = Values.CodeType;
    d.minMargin = Values.MinMargin;
    d.maxBar = Values.MaxBar;
    d.minSpace = MinSpace();
    d.zeroThresh = ZeroThresh();
    d.shortestCode = Values.ShortestCode;
    d.decodeNegatives = Values.DecodeNegatives;
    d.automatic = Values.Automatic;
    d.colouredBarCount = ColouredBarCount();
    d.maxAutoWide = Values.MaxAutoWide;
    d.allowColouredNarrow = Values.AllowColouredNarrow;
    d.allowWiderNarrowSpace = Values.AllowWiderNarrowSpace;
    return d;
}

// These reach the same TIniFile as Read and Write, so the Lookup section shares the settings file.
QString TTovrinSettings::ReadSetting(const QString &section, const QString &key, const QString &defaultValue) const
{
    return ini_->ReadString(section, key, defaultValue);
}

bool TTovrinSettings::WriteSetting(const QString &section, const QString &key, const QString &value)
{
    return ini_->WriteString(section, key, value);
}
