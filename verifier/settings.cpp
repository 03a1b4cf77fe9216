#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "AppFolders.h"
#include "DecodeSettingsFile.h"
#include "IniFiles.h"
#include "SafeSave.h"
#include "SettingsTrust.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "settingskeys.h"
#include "settingsstation.h"
#include "tallymanutils.h"

namespace {

// A radio group or list keeps its choice within its items.
int Choice(int value, int count)
{
    return std::clamp(value, -1, count - 1);
}

// Only the owner may read the per-user file: it holds the SMTP login. A
// missing file is made empty first, so that it never exists readable by
// others; later rewrites keep its permissions.
//
// A file at the name that is not the operator's (another operator put it
// there while the folder let him, or his link) decides nothing of his: it is
// set aside beside it as "<name>.uid<N>", named on standard error, and
// the operator's own file is made anew.
void RestrictToOwner(const QString &file)
{
    const QByteArray native = QFile::encodeName(file);
    struct stat seen {};
    if (::lstat(native.constData(), &seen) == 0 && seen.st_uid != ::geteuid() && seen.st_uid != 0) {
        const QString aside = file + QStringLiteral(".uid%1").arg(seen.st_uid);
        const bool moved = ::rename(native.constData(), QFile::encodeName(aside).constData()) == 0;
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(moved ? Format(QStringLiteral("The settings file \"%s\" is not the operator's "
                                                                  "(it belongs to uid %d): set aside as \"%s\"; "
                                                                  "the defaults are used"),
                                                   {file, static_cast<int>(seen.st_uid), aside})
                                          : Format(QStringLiteral("The settings file \"%s\" is not the operator's "
                                                                  "(it belongs to uid %d) and cannot be set aside: "
                                                                  "%s"),
                                                   {file, static_cast<int>(seen.st_uid),
                                                    QString::fromLocal8Bit(std::strerror(errno))})));
        if (!moved)
            return;
    }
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

// The default of a text key: the folder its row names, then its text.
QString TextDefault(const TSettingsKey &row, const TVerifierSettings &settings)
{
    QString folder;
    switch (row.DefaultBase) {
    case TTextBase::SavedScansFolder: folder = GetSavedScansFolder(); break;
    case TTextBase::CommonFolder: folder = settings.CommonFolder; break;
    case TTextBase::FieldbookPath: folder = settings.FieldbookPath; break;
    case TTextBase::None: break;
    }
    return folder + QString::fromLatin1(row.DefaultText);
}

// One key of a plain kind into its member.
void ReadKey(const TIniFile &ini, const TSettingsKey &row, TVerifierSettings &settings)
{
    const QString section = row.SectionName(), key = row.KeyName();
    switch (row.Kind) {
    case TKeyKind::Flag: settings.*row.Flag = ini.ReadBool(section, key, row.Default != 0); break;
    case TKeyKind::CheckState:
        settings.*row.State = ini.ReadBool(section, key, row.Default != 0) ? Qt::Checked : Qt::Unchecked;
        break;
    case TKeyKind::Number:
    case TKeyKind::Choice:
    case TKeyKind::Colour:
        settings.*row.Number = std::clamp(ini.ReadInteger(section, key, row.Default), row.Low, row.High);
        break;
    case TKeyKind::Text: settings.*row.Text = ini.ReadString(section, key, TextDefault(row, settings)); break;
    case TKeyKind::Special: break;
    }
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

    const QString application = QString::fromLatin1(kSectionApplication);
    const QString preferences = QString::fromLatin1(kSectionPreferences);
    const QString system = QString::fromLatin1(kSectionSystem);

    // Preferences of the oldest versions, kept beside the settings.
    const QString vprefs = UserFolder + QStringLiteral("vprefs.ini");
    if (QFileInfo::exists(vprefs)) {
        // The window positions' section goes along: the window layout reads it.
        for (const QString &section :
             {application, preferences, QString::fromLatin1(kSectionPlugins), QStringLiteral("Windows")})
            CopyMissingKeys(vprefs, UserIniPath, section);
        DeleteFileReported(vprefs, host);
    }

    // Settings of older versions beside the program.
    const QString old = ProgramFolder + iniName;
    const TSettingsKey &migrated = SettingsKeyOf(TSpecialKey::Migrated);
    const TSettingsKey &oldPasswordKey = SettingsKeyOf(TSpecialKey::OlderSetupPassword);
    const TSettingsKey &passwordKey = SettingsKeyOf(TSpecialKey::SetupPassword);
    TIniFile user(UserIniPath);
    if (QDir(UserFolder) != QDir(ProgramFolder) && QFileInfo::exists(old)
        && !user.ValueExists(migrated.SectionName(), migrated.KeyName())) {
        for (const QString &section : {application, preferences, system}) {
            const TIniFile from(old);
            for (const QString &key : from.ReadSection(section)) {
                // The password goes to the all-users file below, never into
                // the per-user one.
                if (section == oldPasswordKey.SectionName()
                    && key.compare(oldPasswordKey.KeyName(), Qt::CaseInsensitive) == 0)
                    continue;
                if (!user.ValueExists(section, key))
                    user.WriteRaw(section, key, from.ReadRaw(section, key, QByteArray()));
            }
        }
        user.WriteBool(migrated.SectionName(), migrated.KeyName(), true);

        TIniFile oldIni(old);
        const QString oldPassword =
            oldIni.ReadString(oldPasswordKey.SectionName(), oldPasswordKey.KeyName(), QString());
        const QString carried = TSetupPassword::FromStored(oldPassword).Stored();
        TIniWriter writer(oldIni);
        writer.Erase(application);
        writer.Erase(preferences);
        writer.Erase(system);
        writer.String(passwordKey.SectionName(), passwordKey.KeyName(), carried);
        if (!writer.Commit())
            host.ShowMessage(Format(QStringLiteral("Cannot remove obsolete sections from \"%s\""), {old}));
        // The password the older version guarded setup with stays in force.
        if (!carried.isEmpty()
            && TIniFile(CommonIniPath)
                   .ReadString(passwordKey.SectionName(), passwordKey.KeyName(), QString())
                   .isEmpty())
            WriteStationFile(CommonIniPath, [&](TIniFile &common) {
                return common.WriteString(passwordKey.SectionName(), passwordKey.KeyName(), carried);
            });
    }
    RestrictToOwner(UserIniPath);
}

void TVerifierSettings::LoadConfig(TSettingsHost &host, bool applyAveraging, const QLocale &userLocale)
{
    // ---- all-users file ----
    SetupPassword = TSetupPassword();
    PluginConfigAllUsers = false;
    // Said once in a run, on standard error as a settings refusal.
    ReportSharedFolderUnprotected(CommonFolder);
    {
        const TSettingsKey &password = SettingsKeyOf(TSpecialKey::SetupPassword);
        // One read: the values and their judgement are of the same bytes. A
        // file that cannot be read (another operator's, kept to himself) is
        // named with the reason on standard error by the read, and holds
        // nothing: no box at every start.
        TIniFile common = TIniFile::ReadOnce(CommonIniPath);
        // Whoever made the shared file first would otherwise lock Set Up
        // for all with a password nobody knows.
        // The operator's own choice, else the station's. It chooses the
        // folder the plug-ins write their settings into.
        PluginConfigAllUsers = PluginSettingsAllUsers(TIniFile::ReadOnce(UserIniPath), common);
        if (StationFileChooses(common)) {
            SetupPassword =
                TSetupPassword::FromStored(common.ReadString(password.SectionName(), password.KeyName(), QString()));
            if (SetupPassword.NeedsRewrite()) {
                const QString stored = SetupPassword.Stored();
                WriteStationFile(CommonIniPath, [&](TIniFile &ini) {
                    return ini.WriteString(password.SectionName(), password.KeyName(), stored);
                });
            }
        }
    }

    // ---- per-user file, in the table's order ----
    TIniFile ini(UserIniPath);
    // A file there that cannot be read leaves the defaults in force: the
    // window says so too, not only standard error.
    NotRead = ini.ReadError();
    for (const TSettingsKey &row : VerifierSettingsKeys()) {
        if (row.File != TKeyFile::User)
            continue;
        if (row.Kind != TKeyKind::Special) {
            ReadKey(ini, row, *this);
            continue;
        }
        const QString section = row.SectionName(), key = row.KeyName();
        switch (row.Special) {
        case TSpecialKey::ScanUpTo: {
            // Each slot of the count is taken up front: a count far above the
            // dial's would take the memory of the machine.
            const int stored = ini.ReadInteger(section, key, row.Default);
            ScanUpTo = std::clamp(stored, kScanUpToLowest, kScanUpToHighest);
            if (ScanUpTo != stored)
                qWarning("%s", qUtf8Printable(QStringLiteral("[%1] %2=%3 in \"%4\" lies outside %5 to %6: %7 is used")
                                                  .arg(section, key)
                                                  .arg(stored)
                                                  .arg(UserIniPath)
                                                  .arg(kScanUpToLowest)
                                                  .arg(kScanUpToHighest)
                                                  .arg(ScanUpTo)));
            break;
        }
        case TSpecialKey::PassGrade: {
            // Written with the separator the file names or the user's.
            const TSettingsKey &separatorKey = SettingsKeyOf(TSpecialKey::DecimalSeparator);
            const QString named = ini.ReadString(separatorKey.SectionName(), separatorKey.KeyName(), QString());
            const QChar separator = named.isEmpty() ? userLocale.decimalPoint().at(0) : named.at(0);
            TFormatSettings fs;
            fs.DecimalSeparator = separator;
            const QString text = ini.ReadString(section, key, Format(fs, QStringLiteral("%.2f"), {1.45}));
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
            break;
        }
        case TSpecialKey::PrintHeader:
            PrintHeader = ini.ReadString(section, key, QString::fromLatin1(kDefaultPrintHeader));
            if (PrintHeader.isEmpty())
                PrintHeader = QStringLiteral(" ");
            break;
        case TSpecialKey::AllowedCodes:
            AllowedCodes = ini.ValueExists(section, key) ? SplitCommaText(ini.ReadString(section, key, QString()))
                                                         : DefaultAllowedCodes();
            break;
        case TSpecialKey::PluginTests:
            if (ini.SectionExists(section)) {
                PluginTests.clear();
                for (const QString &code : ini.ReadSection(section))
                    PluginTests.append({code, ini.ReadInteger(section, code, -1)});
            }
            break;
        case TSpecialKey::PluginTestItem:
            if (ini.SectionExists(SettingsKeyOf(TSpecialKey::PluginTests).SectionName()))
                PluginTestItem =
                    Choice(ini.ReadInteger(section, key, PluginTestItem), static_cast<int>(PluginTests.size()));
            break;
        case TSpecialKey::EmailBody: {
            // The lines' comma text lost its outer pair of quotes on reading.
            const QString body = ini.ReadString(section, key, QString());
            EmailBody = body.isEmpty() ? QStringList() : SplitCommaText(u'"' + body + u'"');
            break;
        }
        default:  // read after the keys, or by their own code
            break;
        }
    }
    // The third Code 39 choice shows when it is the one chosen.
    ShowWeightedC39 = VerifyC39cd == 2;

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
                const TSettingsKey &calibFile = SettingsKeyOf(&TVerifierSettings::CalibFile);
                ini.WriteString(calibFile.SectionName(), calibFile.KeyName(), CalibFile);
            }
        }
    }

    // The plug-ins enabled, each configured at once.
    const QString plugins = SettingsKeyOf(TSpecialKey::PluginEnabled).SectionName();
    PluginEnabled.clear();
    for (const QString &name : PluginNames) {
        const bool enabled = ini.ReadBool(plugins, name, DefaultPluginEnabled(name));
        PluginEnabled.insert(name, enabled);
        if (enabled)
            host.ConfigurePlugin(name);
    }

    host.SetEmailAvailable(EmailConfigured());
}

bool TVerifierSettings::SaveConfig(TSettingsHost &host, QString *error,
                                   const std::function<void(TIniFile &ini)> &alsoWrite)
{
    TIniFile ini(UserIniPath);
    TIniWriter w(ini);
    if (alsoWrite)
        alsoWrite(ini);
    for (const TSettingsKey &row : VerifierSettingsKeys()) {
        if (row.File != TKeyFile::User || !row.Saved)
            continue;
        const QString section = row.SectionName(), key = row.KeyName();
        switch (row.Kind) {
        case TKeyKind::Flag: w.Bool(section, key, this->*row.Flag); continue;
        case TKeyKind::CheckState:
            // Greyed (batch mode) is written as on.
            w.Bool(section, key, this->*row.State != Qt::Unchecked);
            continue;
        case TKeyKind::Number:
        case TKeyKind::Choice:
        case TKeyKind::Colour: w.Integer(section, key, this->*row.Number); continue;
        case TKeyKind::Text: w.String(section, key, this->*row.Text); continue;
        case TKeyKind::Special: break;
        }
        switch (row.Special) {
        case TSpecialKey::ScanUpTo:
            ScanUpTo = host.AverageOverRequest(ScanUpTo);
            w.Integer(section, key, ScanUpTo);
            break;
        case TSpecialKey::PassGrade: {
            TFormatSettings dot;
            dot.DecimalSeparator = u'.';
            w.String(section, key, Format(dot, QStringLiteral("%.2f"), {PassGradeValue()}));
            break;
        }
        case TSpecialKey::DecimalSeparator: w.String(section, key, QStringLiteral(".")); break;
        case TSpecialKey::PrintHeader:
            if (PrintHeader.isEmpty())
                PrintHeader = QString::fromLatin1(kDefaultPrintHeader);
            if (PrintHeader == QLatin1String(kDefaultPrintHeader))
                w.Delete(section, key);
            else
                w.String(section, key, ProtectQuotes(PrintHeader));
            break;
        case TSpecialKey::AllowedCodes: w.String(section, key, ProtectQuotes(CommaText(AllowedCodes))); break;
        case TSpecialKey::PluginTests:
            for (const TPluginTestEntry &entry : std::as_const(PluginTests)) {
                if (!entry.Code.isEmpty())
                    w.Integer(section, entry.Code, entry.Symbology);
            }
            break;
        case TSpecialKey::PluginTestItem:
            if (!PluginTests.isEmpty())
                w.Integer(section, key, PluginTestItem);
            break;
        case TSpecialKey::PluginEnabled:
            for (const QString &name : std::as_const(PluginNames))
                w.Bool(section, name, PluginEnabled.value(name, false));
            break;
        case TSpecialKey::EmailBody: {
            // Every line quoted, so that the reader's restored pair of quotes
            // always finds the text it wrote.
            QStringList quoted;
            for (QString line : std::as_const(EmailBody))
                quoted << u'"' + line.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
            w.String(section, key, quoted.join(u','));
            break;
        }
        default:  // written by their own code
            break;
        }
    }

    const bool written = w.Commit();
    RestrictToOwner(UserIniPath);
    if (!written && error)
        *error = ini.LastError();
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
