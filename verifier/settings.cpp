#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "AppFolders.h"
#include "DecodeSettingsFile.h"
#include "IniFiles.h"
#include "SafeSave.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "tallymanutils.h"

namespace {

const QString sSetup = QStringLiteral("Setup");
const QString sBarcodes = QStringLiteral("Barcodes");
const QString sApplication = QStringLiteral("Application");
const QString sSystem = QStringLiteral("System");
const QString sPreferences = QStringLiteral("Preferences");
const QString sCalibration = QStringLiteral("Calibration");
const QString sPlugins = QStringLiteral("Plugins");
const QString sPluginTest = QStringLiteral("PluginTest");
const QString sEmail = QStringLiteral("Email");

// A radio group or list keeps its choice within its items.
int Choice(int value, int count)
{
    return std::clamp(value, -1, count - 1);
}

// Only the owner may read the per-user file: it holds the SMTP login. A
// missing file is made empty first, so that it never exists readable by
// others; later rewrites keep its permissions.
void RestrictToOwner(const QString &file)
{
    if (!QFileInfo::exists(file)) {
        qvsave::Options owner;
        owner.forceMode = 0600;
        if (!SaveBytes(file, QByteArray(), owner))
            return;
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Writes one value and remembers the first failure.
class TIniWriter {
public:
    // The writes go to the file once, at Commit (or when the writer ends).
    explicit TIniWriter(TIniFile &ini) : ini_(ini) { ini_.BeginUpdate(); }
    ~TIniWriter()
    {
        if (!committed_)
            ini_.EndUpdate();
    }
    TIniWriter(const TIniWriter &) = delete;
    TIniWriter &operator=(const TIniWriter &) = delete;
    bool Commit()
    {
        if (!committed_) {
            committed_ = true;
            Note(ini_.EndUpdate());
        }
        return ok_;
    }
    void String(const QString &section, const QString &key, const QString &value)
    {
        Note(ini_.WriteString(section, key, value));
    }
    void Integer(const QString &section, const QString &key, int value) { Note(ini_.WriteInteger(section, key, value)); }
    void Bool(const QString &section, const QString &key, bool value) { Note(ini_.WriteBool(section, key, value)); }
    void Delete(const QString &section, const QString &key) { Note(ini_.DeleteKey(section, key)); }
    void Erase(const QString &section) { Note(ini_.EraseSection(section)); }

private:
    void Note(bool written) { ok_ = ok_ && written; }
    TIniFile &ini_;
    bool ok_ = true;
    bool committed_ = false;
};

// A value that begins and ends with a double quote loses that pair when it
// is read; a second pair makes it come back whole.
QString ProtectQuotes(const QString &value)
{
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return u'"' + value + u'"';
    return value;
}

} // namespace

// ---------------------------------------------------------------- folders

QString GetUserSettingsFolder()
{
    return UserSettingsFolder();
}

QString GetCommonSettingsFolder()
{
    return CommonSettingsFolder();
}

QString GetSavedScansFolder()
{
    return SavedScansFolder();
}

QString VirtualStorePath(const QString &path)
{
    // The twin of "/opt/qelvar/x" is "<local data>/VirtualStore/opt/qelvar/x".
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return GetSpecialFolderPath(CSIDL_LOCAL_APPDATA) + QStringLiteral("/VirtualStore/") + absolute.mid(1);
}

bool RemoveVirtualStoreCopy(const QString &path, bool keepBackup)
{
    const QString twin = VirtualStorePath(path);
    const QString backup = twin + QStringLiteral(".bak");
    QFile::remove(twin + u'~');
    QFile::remove(backup);
    if (!QFile::rename(twin, backup))
        return false;
    if (QFileInfo::exists(path)) {
        if (!keepBackup)
            QFile::remove(backup);
        return true;
    }
    if (!QFile::rename(backup, twin))
        QFile::remove(backup);
    return false;
}

int CopyMissingKeys(const QString &source, const QString &target, const QString &section)
{
    const TIniFile from(source);
    TIniFile to(target);
    int copied = 0;
    for (const QString &key : from.ReadSection(section)) {
        if (to.ValueExists(section, key))
            continue;
        if (to.WriteRaw(section, key, from.ReadRaw(section, key, QByteArray())))
            ++copied;
    }
    return copied;
}

bool DeleteFileReported(const QString &file, TSettingsHost &host)
{
    if (QFile::remove(file))
        return true;
    host.ShowMessage(Format(QStringLiteral("Cannot delete file \"%s\""), {file}));
    return false;
}

// ---------------------------------------------------------------- texts

bool ParseDecimal(const QString &text, QChar separator, double &value)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    QByteArray plain;
    auto take = [&](auto accept) {
        if (i < n && accept(t[i]))
            plain += static_cast<char>(t[i++].unicode());
    };
    auto sign = [](QChar c) { return c == u'+' || c == u'-'; };
    // The number of ASCII digits taken.
    auto digits = [&] {
        int count = 0;
        while (i < n && t[i].unicode() >= u'0' && t[i].unicode() <= u'9') {
            plain += static_cast<char>(t[i++].unicode());
            ++count;
        }
        return count;
    };
    take(sign);
    int mantissa = digits();
    if (i < n && t[i] == separator) {
        plain += '.';
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        plain += 'e';
        ++i;
        take(sign);
        if (digits() == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool DefaultPluginEnabled(const QString &name)
{
    for (const char *known : kDefaultEnabledPlugins) {
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString GradeLetter(double grade)
{
    // The report generator's letters, and a mark for grades no scan can have.
    return grade > 4 ? QStringLiteral("?") : ANSIGradeLetter(static_cast<float>(grade));
}

// ---------------------------------------------------------------- settings

TVerifierSettings::TVerifierSettings() : AllowedCodes(DefaultAllowedCodes())
{
    ShowPassGrade(1.45);
}

QStringList TVerifierSettings::DefaultAllowedCodes()
{
    // The third is a GS1-128 code: FNC1 (the byte 0x80) before its data.
    return {QStringLiteral("5012345678900"), QStringLiteral("05012345678900"),
            Win1252ToChar(0x80) + QStringLiteral("0105012345678900"), QStringLiteral("0012345678905")};
}

void TVerifierSettings::LocateSettingsFiles(TSettingsHost &host)
{
    const QString iniName = QString::fromLatin1(kVerifierIniName);
    UserFolder = GetUserSettingsFolder();
    CommonFolder = GetCommonSettingsFolder();
    if (ProgramFolder.isEmpty())
        ProgramFolder = ::ProgramFolder();
    UserIniPath = UserFolder + iniName;
    CommonIniPath = CommonFolder + iniName;
    RestrictToOwner(UserIniPath);

    // Preferences of the oldest versions, kept beside the settings.
    const QString vprefs = UserFolder + QStringLiteral("vprefs.ini");
    if (QFileInfo::exists(vprefs)) {
        for (const QString &section : {sApplication, sPreferences, sPlugins, QStringLiteral("Windows")})
            CopyMissingKeys(vprefs, UserIniPath, section);
        DeleteFileReported(vprefs, host);
    }

    // Settings of older versions beside the program.
    const QString old = ProgramFolder + iniName;
    TIniFile user(UserIniPath);
    if (QDir(UserFolder) != QDir(ProgramFolder) && QFileInfo::exists(old) &&
        !user.ValueExists(sSystem, QStringLiteral("Migrated"))) {
        for (const QString &section : {sApplication, sPreferences, sSystem}) {
            const TIniFile from(old);
            for (const QString &key : from.ReadSection(section)) {
                // The password goes to the all-users file below, never into
                // the per-user one.
                if (section == sApplication && key.compare(QStringLiteral("SetupPassword"), Qt::CaseInsensitive) == 0)
                    continue;
                if (!user.ValueExists(section, key))
                    user.WriteRaw(section, key, from.ReadRaw(section, key, QByteArray()));
            }
        }
        user.WriteBool(sSystem, QStringLiteral("Migrated"), true);

        TIniFile oldIni(old);
        const QString oldPassword = oldIni.ReadString(sApplication, QStringLiteral("SetupPassword"), QString());
        const QString carried = TSetupPassword::FromStored(oldPassword).Stored();
        TIniWriter writer(oldIni);
        writer.Erase(sApplication);
        writer.Erase(sPreferences);
        writer.Erase(sSystem);
        writer.String(sSetup, QStringLiteral("Password"), carried);
        if (!writer.Commit())
            host.ShowMessage(Format(QStringLiteral("Cannot remove obsolete sections from \"%s\""), {old}));
        // The password the older version guarded setup with stays in force.
        if (!carried.isEmpty()) {
            TIniFile common(CommonIniPath);
            if (common.ReadString(sSetup, QStringLiteral("Password"), QString()).isEmpty())
                common.WriteString(sSetup, QStringLiteral("Password"), carried);
        }
    }
    RestrictToOwner(UserIniPath);
}

void TVerifierSettings::LoadConfig(TSettingsHost &host, bool applyAveraging, const QLocale &userLocale)
{
    // ---- all-users file ----
    SetupPassword = TSetupPassword();
    PluginConfigAllUsers = false;
    if (QFileInfo::exists(CommonIniPath) && !QFileInfo(CommonIniPath).isReadable()) {
        host.ShowMessage(Format(QStringLiteral("Cannot read from \"%s\""), {CommonIniPath}));
    } else {
        TIniFile common(CommonIniPath);
        SetupPassword = TSetupPassword::FromStored(common.ReadString(sSetup, QStringLiteral("Password"), QString()));
        PluginConfigAllUsers = common.ReadBool(sSetup, QStringLiteral("PluginConfigAllUsers"), false);
        if (SetupPassword.NeedsRewrite())
            common.WriteString(sSetup, QStringLiteral("Password"), SetupPassword.Stored());
    }

    // ---- per-user file ----
    TIniFile ini(UserIniPath);
    auto str = [&](const QString &section, const char *key, const QString &def) {
        return ini.ReadString(section, QString::fromLatin1(key), def);
    };
    auto num = [&](const QString &section, const char *key, int def) {
        return ini.ReadInteger(section, QString::fromLatin1(key), def);
    };
    auto flag = [&](const QString &section, const char *key, bool def) {
        return ini.ReadBool(section, QString::fromLatin1(key), def);
    };

    VerifyITFcd = Choice(num(sBarcodes, "VerifyITFcd", 1), 2);
    VerifyC39cd = Choice(num(sBarcodes, "VerifyC39cd", 1), 3);
    ShowWeightedC39 = VerifyC39cd == 2;
    VerifyCBARcd = Choice(num(sBarcodes, "VerifyCBARcd", 0), 2);
    VerifyMSIcd = Choice(num(sBarcodes, "VerifyMSIcd", 0), 2);
    StandardIsAnsi = Choice(num(sBarcodes, "StandardIsAnsi", 1), 2);
    ApplyGenSpec = flag(sBarcodes, "ApplyGenSpec", true);

    ScanUpTo = num(sApplication, "ScanUpTo", 10);
    LowestPassGenSpec = flag(sApplication, "LowestPassGenSpec", false);
    Units = Choice(num(sApplication, "Units", 2), 3);
    CustomPassFail = Choice(num(sApplication, "CustomPassFail", 0), 2);
    FailOneMargin = flag(sApplication, "FailOneMargin", true);
    FieldbookPath = str(sApplication, "FieldbookPath", GetSavedScansFolder());
    CalibFile = str(sApplication, "CalibFile", CommonFolder + QStringLiteral("Calibration.LOG"));
    CalibExpiresAfter = std::clamp(num(sApplication, "CalibExpiresAfter", 1), 0, 24);
    CalibExpiresUnits = Choice(num(sApplication, "CalibExpiresUnits", ceuMonths), 4);
    AllowKeepUncal = flag(sApplication, "AllowKeepUncal", true);
    CalibPassword = flag(sApplication, "CalibPassword", false);
    CalibRunPlugins = flag(sApplication, "CalibRunPlugins", false);
    CalibAutoSave = flag(sApplication, "CalibAutoSave", false);
    AutoSaveFile = str(sApplication, "AutoSaveFile", FieldbookPath + QStringLiteral("autosave") + QStringLiteral(".csv"));
    AutoSaveEnable = flag(sApplication, "AutoSaveEnable", false) ? Qt::Checked : Qt::Unchecked;
    CSVviaTallyman = flag(sApplication, "CSVviaTallyman", true);
    AutoSaveData = flag(sApplication, "AutoSaveData", false) ? Qt::Checked : Qt::Unchecked;
    UseNumberAsFilename = flag(sApplication, "UseNumberAsFilename", true);
    AutoSaveDialog = flag(sApplication, "AutoSaveDialog", false);
    DebugTallyman = flag(sApplication, "DebugTallyman", false);
    StoreDataPath = flag(sApplication, "StoreDataPath", true);
    LogCommand = str(sApplication, "LogCommand", QString());
    LogRunHidden = flag(sApplication, "LogRunHidden", false);
    LogParameters = str(sApplication, "LogParameters", QStringLiteral("%s"));
    LogAutoSave = flag(sApplication, "LogAutoSave", false);
    LogManualSave = flag(sApplication, "LogManualSave", false);
    AutoPrint = flag(sApplication, "AutoPrint", false);
    AutoSaveDir = str(sApplication, "AutoSaveDir", FieldbookPath);
    AutoSaveNum = num(sApplication, "AutoSaveNum", 0);
    Setwise = str(sApplication, "Setwise", QStringLiteral("tessera.ini"));
    AppendDateAndTime = flag(sApplication, "AppendDateAndTime", false);
    PermitNonASCII = flag(sApplication, "PermitNonASCII", true);

    FFInText = num(sSystem, "FFInText", 0);
    DecodeFailClear = flag(sSystem, "DecodeFailClear", true);
    DecodeFailDialog = flag(sSystem, "DecodeFailDialog", false);
    DecodeFailManual = flag(sSystem, "DecodeFailManual", false);
    DefaultLastScan = flag(sSystem, "DefaultLastScan", false);
    ApertureWarnDlg = flag(sSystem, "ApertureWarnDlg", false);
    MinScanUpTo = std::clamp(num(sSystem, "MinScanUpTo", 1), 1, 10);
    Autoclear = flag(sSystem, "Autoclear", false);

    ScanningEnv = Choice(num(sPreferences, "ScanningEnv", 1), 3);
    FailColour = num(sPreferences, "FailColour", 255);
    WarnColour = num(sPreferences, "WarnColour", 65535);
    PassColour = num(sPreferences, "PassColour", 65280);
    FailSound = str(sPreferences, "FailSound", QString());
    WarnSound = str(sPreferences, "WarnSound", QString());
    PassSound = str(sPreferences, "PassSound", QString());
    DecodeBeep = flag(sPreferences, "DecodeBeep", true);
    Warnings = Choice(num(sPreferences, "Warnings", 1), 3);
    PrintBW = flag(sPreferences, "PrintBW", false);
    UseSmallerFont = flag(sPreferences, "UseSmallerFont", false);
    PrintHeader = str(sPreferences, "PrintHeader", QString::fromLatin1(kDefaultPrintHeader));
    if (PrintHeader.isEmpty())
        PrintHeader = QStringLiteral(" ");
    PrintReport = flag(sPreferences, "PrintReport", true);
    PrintProfile = flag(sPreferences, "PrintProfile", false);
    PrintDimensional = flag(sPreferences, "PrintDimensional", false);
    PrintTraditional = flag(sPreferences, "PrintTraditional", false);
    CustomReport = flag(sPreferences, "CustomReport", false);
    TallymanReportTemplate = str(sPreferences, "TallymanReportTemplate", QString());
    TallymanOutputFileExt = str(sPreferences, "TallymanOutputFileExt", QString());

    AllowedCodes = ini.ValueExists(sCalibration, QStringLiteral("AllowedCodes"))
                       ? SplitCommaText(str(sCalibration, "AllowedCodes", QString()))
                       : DefaultAllowedCodes();
    Enforce = flag(sCalibration, "Enforce", true);

    TesseraHandlesPlugins = flag(sPlugins, "TesseraHandlesPlugins", false);
    PluginBufsize = std::clamp(num(sPlugins, "PluginBufsize", 1024), 256, 32767);

    FromAddress = str(sEmail, "FromAddress", QString());
    DestinationAddress = str(sEmail, "DestinationAddress", QString::fromLatin1(kDefaultDestinationAddress));
    PromptForDestination = flag(sEmail, "PromptForDestination", false);
    SMTPServer = str(sEmail, "SMTPServer", QString());
    Port = std::clamp(num(sEmail, "Port", 25), 0, 65535);
    AuthType = Choice(num(sEmail, "AuthType", 0), 3);
    UserName = str(sEmail, "UserName", QString());
    Password = str(sEmail, "Password", QString());

    // Pass grade, written with the separator the file names or the user's.
    {
        const QString named = str(sApplication, "DecimalSeparator", QString());
        const QChar separator = named.isEmpty() ? userLocale.decimalPoint().at(0) : named.at(0);
        TFormatSettings fs;
        fs.DecimalSeparator = separator;
        const QString text = str(sApplication, "PassGrade", Format(fs, QStringLiteral("%.2f"), {1.45}));
        double grade = 1.45;
        if (!ParseDecimal(text, separator, grade)) {
            QString dotted = text;
            const qsizetype comma = dotted.indexOf(u',');
            if (comma >= 0)
                dotted[comma] = u'.';
            if (!ParseDecimal(dotted, u'.', grade))
                grade = 1.45;
        }
        ShowPassGrade(grade);
    }

    if (applyAveraging)
        host.ApplyAveragingCount(MinScanUpTo, std::max(ScanUpTo, MinScanUpTo));

    // A calibration file directly in the shared data folder moves into the
    // verifier's shared settings folder.
    {
        const QString commonData = GetSpecialFolderPath(CSIDL_COMMON_APPDATA);
        const QFileInfo file(CalibFile);
        if (!commonData.isEmpty() && !CalibFile.isEmpty() &&
            WithSeparator(file.absolutePath()) == WithSeparator(QDir::cleanPath(commonData))) {
            const QString moved = CommonFolder + file.fileName();
            bool kept = true;
            if (!QFileInfo::exists(moved) && file.exists()) {
                kept = CopyFileBytes(CalibFile, moved);
                if (kept)
                    QFile::remove(CalibFile);
            }
            // A copy that failed leaves the log where it is and the key as it was.
            if (kept) {
                CalibFile = moved;
                ini.WriteString(sApplication, QStringLiteral("CalibFile"), CalibFile);
            }
        }
    }

    PluginEnabled.clear();
    for (const QString &name : PluginNames) {
        const bool enabled = ini.ReadBool(sPlugins, name, DefaultPluginEnabled(name));
        PluginEnabled.insert(name, enabled);
        if (enabled)
            host.ConfigurePlugin(name);
    }

    if (ini.SectionExists(sPluginTest)) {
        PluginTests.clear();
        for (const QString &code : ini.ReadSection(sPluginTest))
            PluginTests.append({code, ini.ReadInteger(sPluginTest, code, -1)});
        PluginTestItem = Choice(ini.ReadInteger(sSystem, QStringLiteral("PluginTestItem"), PluginTestItem),
                                static_cast<int>(PluginTests.size()));
    }

    host.SetEmailAvailable(!SMTPServer.isEmpty() && !FromAddress.isEmpty());
    // The lines' comma text lost its outer pair of quotes on reading.
    const QString body = str(sEmail, "EmailBody", QString());
    EmailBody = body.isEmpty() ? QStringList() : SplitCommaText(u'"' + body + u'"');
}

bool TVerifierSettings::SaveConfig(TSettingsHost &host)
{
    TIniFile ini(UserIniPath);
    TIniWriter w(ini);
    auto str = [&](const QString &section, const char *key, const QString &value) {
        w.String(section, QString::fromLatin1(key), value);
    };
    auto num = [&](const QString &section, const char *key, int value) {
        w.Integer(section, QString::fromLatin1(key), value);
    };
    auto flag = [&](const QString &section, const char *key, bool value) {
        w.Bool(section, QString::fromLatin1(key), value);
    };

    num(sBarcodes, "VerifyITFcd", VerifyITFcd);
    num(sBarcodes, "VerifyC39cd", VerifyC39cd);
    num(sBarcodes, "VerifyCBARcd", VerifyCBARcd);
    num(sBarcodes, "VerifyMSIcd", VerifyMSIcd);
    num(sBarcodes, "StandardIsAnsi", StandardIsAnsi);
    flag(sBarcodes, "ApplyGenSpec", ApplyGenSpec);

    ScanUpTo = host.AverageOverRequest(ScanUpTo);
    num(sApplication, "ScanUpTo", ScanUpTo);
    TFormatSettings dot;
    dot.DecimalSeparator = u'.';
    str(sApplication, "PassGrade", Format(dot, QStringLiteral("%.2f"), {PassGradeValue()}));
    str(sApplication, "DecimalSeparator", QStringLiteral("."));
    flag(sApplication, "LowestPassGenSpec", LowestPassGenSpec);
    num(sApplication, "Units", Units);
    num(sApplication, "CustomPassFail", CustomPassFail);
    flag(sApplication, "FailOneMargin", FailOneMargin);
    str(sApplication, "FieldbookPath", FieldbookPath);
    str(sApplication, "CalibFile", CalibFile);
    num(sApplication, "CalibExpiresAfter", CalibExpiresAfter);
    num(sApplication, "CalibExpiresUnits", CalibExpiresUnits);
    flag(sApplication, "AllowKeepUncal", AllowKeepUncal);
    flag(sApplication, "CalibPassword", CalibPassword);
    flag(sApplication, "CalibRunPlugins", CalibRunPlugins);
    flag(sApplication, "CalibAutoSave", CalibAutoSave);
    str(sApplication, "AutoSaveFile", AutoSaveFile);
    flag(sApplication, "AutoSaveEnable", SimpleCSVEnabled());
    flag(sApplication, "CSVviaTallyman", CSVviaTallyman);
    flag(sApplication, "AutoSaveData", AutoSaveEnabled());
    flag(sApplication, "UseNumberAsFilename", UseNumberAsFilename);
    flag(sApplication, "AutoSaveDialog", AutoSaveDialog);
    flag(sApplication, "DebugTallyman", DebugTallyman);
    flag(sApplication, "StoreDataPath", StoreDataPath);
    str(sApplication, "LogCommand", LogCommand);
    flag(sApplication, "LogRunHidden", LogRunHidden);
    str(sApplication, "LogParameters", LogParameters);
    flag(sApplication, "LogAutoSave", LogAutoSave);
    flag(sApplication, "LogManualSave", LogManualSave);
    flag(sApplication, "AutoPrint", AutoPrint);
    str(sApplication, "AutoSaveDir", AutoSaveDir);
    num(sApplication, "AutoSaveNum", AutoSaveNum);
    str(sApplication, "Setwise", Setwise);
    flag(sApplication, "AppendDateAndTime", AppendDateAndTime);
    flag(sApplication, "PermitNonASCII", PermitNonASCII);

    flag(sSystem, "DecodeFailClear", DecodeFailClear);
    flag(sSystem, "DecodeFailDialog", DecodeFailDialog);
    flag(sSystem, "DecodeFailManual", DecodeFailManual);
    flag(sSystem, "DefaultLastScan", DefaultLastScan);
    flag(sSystem, "ApertureWarnDlg", ApertureWarnDlg);
    num(sSystem, "MinScanUpTo", MinScanUpTo);
    flag(sSystem, "Autoclear", Autoclear);

    num(sPreferences, "ScanningEnv", ScanningEnv);
    num(sPreferences, "FailColour", FailColour);
    num(sPreferences, "WarnColour", WarnColour);
    num(sPreferences, "PassColour", PassColour);
    str(sPreferences, "FailSound", FailSound);
    str(sPreferences, "WarnSound", WarnSound);
    str(sPreferences, "PassSound", PassSound);
    flag(sPreferences, "DecodeBeep", DecodeBeep);
    num(sPreferences, "Warnings", Warnings);
    flag(sPreferences, "PrintBW", PrintBW);
    flag(sPreferences, "UseSmallerFont", UseSmallerFont);
    if (PrintHeader.isEmpty())
        PrintHeader = QString::fromLatin1(kDefaultPrintHeader);
    if (PrintHeader == QLatin1String(kDefaultPrintHeader))
        w.Delete(sPreferences, QStringLiteral("PrintHeader"));
    else
        str(sPreferences, "PrintHeader", ProtectQuotes(PrintHeader));
    flag(sPreferences, "PrintReport", PrintReport);
    flag(sPreferences, "PrintProfile", PrintProfile);
    flag(sPreferences, "PrintDimensional", PrintDimensional);
    flag(sPreferences, "PrintTraditional", PrintTraditional);
    flag(sPreferences, "CustomReport", CustomReport);
    str(sPreferences, "TallymanReportTemplate", TallymanReportTemplate);
    str(sPreferences, "TallymanOutputFileExt", TallymanOutputFileExt);

    str(sCalibration, "AllowedCodes", ProtectQuotes(CommaText(AllowedCodes)));
    flag(sCalibration, "Enforce", Enforce);

    if (!PluginTests.isEmpty()) {
        for (const TPluginTestEntry &entry : PluginTests) {
            if (!entry.Code.isEmpty())
                w.Integer(sPluginTest, entry.Code, entry.Symbology);
        }
        num(sSystem, "PluginTestItem", PluginTestItem);
    }
    for (const QString &name : PluginNames)
        w.Bool(sPlugins, name, PluginEnabled.value(name, false));
    flag(sPlugins, "TesseraHandlesPlugins", TesseraHandlesPlugins);
    num(sPlugins, "PluginBufsize", PluginBufsize);

    str(sEmail, "FromAddress", FromAddress);
    str(sEmail, "DestinationAddress", DestinationAddress);
    flag(sEmail, "PromptForDestination", PromptForDestination);
    str(sEmail, "SMTPServer", SMTPServer);
    num(sEmail, "Port", Port);
    num(sEmail, "AuthType", AuthType);
    str(sEmail, "UserName", UserName);
    str(sEmail, "Password", Password);
    // Every line quoted, so that the reader's restored pair of quotes
    // always finds the text it wrote.
    QStringList quoted;
    for (QString line : EmailBody)
        quoted << u'"' + line.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    str(sEmail, "EmailBody", quoted.join(u','));

    const bool written = w.Commit();
    RestrictToOwner(UserIniPath);
    return written;
}

QString TVerifierSettings::DecodeSettingsPath(TSettingsHost &host) const
{
    const QString path = DecodeSettingsFile(Setwise, ProgramFolder);
    const QString twin = VirtualStorePath(path);
    if (QFileInfo::exists(twin)) {
        const QString question =
            Format(QStringLiteral("Obsolete tessera.ini found in \"%s\".\nRemove it and use the installed version in "
                                  "\"%s\" from now on?"),
                   {twin, path});
        if (host.AskYesNo(question) && !RemoveVirtualStoreCopy(path, true))
            host.ShowMessage(Format(QStringLiteral("Unable to remove %s!"), {twin}));
    }
    return path;
}

void TVerifierSettings::SetDataFolder(const QString &folder)
{
    FieldbookPath = WithSeparator(folder);
}

// ---------------------------------------------------------------- derived values

void TVerifierSettings::ShowPassGrade(double passGrade)
{
    PassGrade.Items.clear();
    for (int n = 3; n >= 0; --n) {
        const double step = n + 0.5;
        PassGrade.Items << (IsAnsiStandard() ? Format(QStringLiteral("%s (%3.1f)"), {GradeLetter(step), step})
                                             : Format(QStringLiteral("%3.1f"), {step}));
    }
    const double fraction = passGrade - std::floor(passGrade);
    // Grades step by tenths: compare with a little room for binary fractions.
    if (fraction >= 0.4 - 1e-9 && fraction <= 0.5 + 1e-9) {
        PassGrade.ItemIndex = static_cast<int>(RoundHalfEven(3.45 - passGrade));
        if (PassGrade.ItemIndex >= 0 && PassGrade.ItemIndex < PassGrade.Items.size()) {
            PassGrade.Text = PassGrade.Items[PassGrade.ItemIndex];
            return;
        }
    }
    PassGrade.ItemIndex = -1;
    PassGrade.Text = Format(QStringLiteral("%3.1f"), {passGrade + 0.05});
}

double TVerifierSettings::PassGradeValue() const
{
    if (PassGrade.ItemIndex >= 0)
        return 3.45 - PassGrade.ItemIndex;
    const QString text = PassGrade.Text.trimmed();
    if (text.isEmpty())
        return 0.45;
    const QChar first = text[0].toUpper();
    if (first >= u'A' && first <= u'D')
        return 3.45 - (first.unicode() - u'A');
    double value = 0;
    if (!ParseDecimal(text, FormatSettings().DecimalSeparator, value) && !ParseDecimal(text, u'.', value))
        return 0.45;
    return std::clamp(value - 0.05, 0.45, 4.05);
}

bool TVerifierSettings::GenSpecApplies(const scan_analysis *view) const
{
    if (!ApplyGenSpec || !view || !view->symbology)
        return false;
    const char_array *text = view->text;
    switch (*view->symbology) {
    case 0: // EAN/UPC
        return true;
    case 2: // ITF
        return text && text->length == 14;
    case 4: // Code 128: GS1-128 begins with FNC1
        return text && text->length > 0 && text->bytes && static_cast<unsigned char>(text->bytes[0]) == 0x80;
    default:
        return false;
    }
}

double TVerifierSettings::PassGradeFor(const scan_analysis *view) const
{
    if (!GenSpecApplies(view))
        return PassGradeValue();
    double grade = *view->symbology == 2 && view->aperture >= 500 ? 0.45 : 1.45;
    if (LowestPassGenSpec)
        grade = std::max(grade, PassGradeValue());
    return grade;
}

QString TVerifierSettings::GradeText(int decimals, double grade) const
{
    if (IsAnsiStandard())
        return Format(QStringLiteral("%s (%.*f)"), {GradeLetter(grade), decimals, grade});
    return Format(QStringLiteral("%.*f"), {decimals, grade});
}

int TVerifierSettings::UnitsSystem(const QLocale &locale) const
{
    if (Units == 0 || Units == 1)
        return Units;
    return locale.measurementSystem() == QLocale::ImperialUSSystem ? 1 : 0;
}

bool TVerifierSettings::CalibrationCurrent(const QDateTime &calibrated, const QDateTime &now) const
{
    const int n = CalibExpiresAfter;
    if (n == 0)
        return true;
    QDateTime midnight = calibrated;
    midnight.setTime(QTime(0, 0));
    QDateTime expiry;
    switch (CalibExpiresUnits) {
    case ceuHours:
        expiry = calibrated.addSecs(qint64(n) * 3600);
        break;
    case ceuDays:
        expiry = midnight.addDays(n);
        break;
    case ceuWeeks:
        expiry = midnight.addDays(qint64(7) * n);
        break;
    case ceuMonths:
        expiry = midnight.addMonths(n);
        break;
    default:
        expiry = calibrated;
        break;
    }
    return expiry > now;
}

bool TVerifierSettings::CalibrationCodeAllowed(const QString &code) const
{
    return !Enforce || AllowedCodes.contains(code, Qt::CaseSensitive);
}

int TVerifierSettings::CheckCharacterMode(int symbology) const
{
    switch (symbology) {
    case 1: // Code 39
        return VerifyC39cd == 1 ? 0 : VerifyC39cd == 2 ? 1 : -1;
    case 2: // ITF
        return VerifyITFcd == 0 ? -1 : 0;
    case 3: // Codabar
        return VerifyCBARcd == 0 ? -1 : 0;
    case 6: // MSI
        return VerifyMSIcd > 0 ? 1 : 0;
    default:
        return 0;
    }
}

QString TVerifierSettings::AutoSaveFolder() const
{
    return WithSeparator(AutoSaveDir);
}
