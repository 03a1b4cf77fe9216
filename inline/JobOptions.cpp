/*
 * Reads and writes the "JobOptions" section of the settings file, and holds the helpers around it:
 * the pass-grade lookup, the default database path, choosing and creating the settings file, and
 * starting the import program. ReadJobOptions starts from a default-constructed TJobOptions and
 * uses each field's value there as the fallback for its key. It then clamps ranges and refuses
 * unfinishable scan grouping. Keys that choose folders or the database are taken only when
 * SettingsMayChoose allows it. WriteJobOptions and WriteTrainingKeys write separate key sets into
 * the same section, so each can be saved on its own; PassGrade is never written, only derived.
 */
#include "JobOptions.h"

#include "AppFolders.h"
#include "Execute.h"
#include "IniFiles.h"
#include "JobFolders.h"
#include "SafeSave.h"
#include "SettingsTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

float PassGradeOfIndex(int gradeIndex)
{
    // Index 0 is the strictest grade. For example, GradeIndex 2 gives 1.5, while -1 and 7 clamp to
    // 0 and 3 and give 3.5 and 0.5.
    static constexpr float kGrades[4] = {3.5f, 2.5f, 1.5f, 0.5f};
    return kGrades[std::clamp(gradeIndex, 0, 3)];
}

QString DefaultDatabasePath(const QString &jobRoot, bool sharedRoot)
{
    // WithSeparator makes the root end with a separator before the database folder is joined; the
    // shared flag picks that folder's name.
    return WithSeparator(jobRoot) + DatabaseFolderName(sharedRoot) + QStringLiteral("/inline.sqlite3");
}

QString DefaultDatabasePath(const QString &jobRoot)
{
    // Sharing is judged from the root as it is now, not as it was judged earlier.
    return DefaultDatabasePath(jobRoot, JobRootShared(jobRoot));
}

QString StartDuplicatesImport(const QString &programFolder)
{
    // The name is appended directly, so programFolder must already end with a separator.
    const QString program = programFolder + QStringLiteral("hayrick");
    if (!QFileInfo::exists(program))
        return QString::fromLatin1(kHayrickMissing);
    QString why;
    // StartDetached does not wait for the program; an empty result means it started, otherwise the
    // text carries the reason.
    return StartDetached(program, {}, &why) ? QString() : QStringLiteral("Cannot start hayrick: ") + why;
}

QString ChooseJobSettingsFile(const QString &userFolder, const QString &commonFolder, const QString &programName,
                              const QString &userName, const std::function<void(const QString &)> &report)
{
    // completeBaseName drops only the last suffix: a program named "inline.exe" gives userFolder +
    // "inline.ini".
    const QString fallback = userFolder + QFileInfo(programName).completeBaseName() + QStringLiteral(".ini");
    const QString userConfig = commonFolder + QStringLiteral("UserConfig.ini");
    if (!QFileInfo::exists(userConfig))
        return fallback;
    // The settings file is written (Setup) and chooses the job folder: the
    // name is taken from the bytes judged.
    const TIniFile ini = TIniFile::ReadOnce(userConfig);
    // A file that may not choose leaves the fallback in place; report is told why.
    if (!SettingsMayChoose(ini, report))
        return fallback;
    // The per-user entry wins; an empty value counts as absent and falls through to [Default].
    QString named = ini.ReadString(QStringLiteral("OnlineUsers"), userName, QString());
    if (named.isEmpty())
        named = ini.ReadString(QStringLiteral("Default"), QStringLiteral("OnlineConfig"), QString());
    return named.isEmpty() ? fallback : named;
}

bool EnsureJobSettingsFile(const QString &path, QString *message)
{
    // An existing file is left as it is, even an empty one.
    if (QFileInfo::exists(path))
        return true;
    // mkpath also succeeds when the folder already exists; the empty file it writes reads back as
    // all defaults, since every key has a fallback.
    if (QDir().mkpath(QFileInfo(path).absolutePath()) && SaveFileBytes(path, QByteArray()))
        return true;
    if (message)
        *message = QStringLiteral("Configuration file not found, auto creation failed!\r\n(") + path + u')';
    return false;
}

TJobOptions ReadJobOptions(const TIniFile &ini, const QString &inlineJobsFolder, QStringList &pluginNames,
                           QString *warning)
{
    const QString s = QString::fromLatin1(kJobOptionsSection);
    const TJobOptions d;
    TJobOptions o;
    // Both readers fall back to the matching field of d, so a missing key keeps the struct's
    // default.
    const auto integer = [&](const char *key, int def) { return ini.ReadInteger(s, QString::fromLatin1(key), def); };
    const auto boolean = [&](const char *key, bool def) { return ini.ReadBool(s, QString::fromLatin1(key), def); };

    pluginNames = ini.ReadSection(QString::fromLatin1(kPluginsSection));
    o.IgnoreFirst = integer("IgnoreFirst", d.IgnoreFirst);
    // Negative masks become 0.
    o.MaskLeft = std::max(0, integer("MaskLeft", d.MaskLeft));
    o.MaskRight = std::max(0, integer("MaskRight", d.MaskRight));
    o.Delta = integer("Delta", d.Delta);
    o.Duplicate = boolean("Duplicate", d.Duplicate);
    o.GenSpec = boolean("GenSpec", d.GenSpec);
    o.Sequential = boolean("Sequential", d.Sequential);
    o.Direction = std::clamp(integer("Direction", d.Direction), 0, 1);
    o.GradeIndex = std::clamp(integer("GradeIndex", d.GradeIndex), 0, 3);
    // PassGrade is derived from the clamped index, not read, so the two cannot disagree.
    o.PassGrade = PassGradeOfIndex(o.GradeIndex);
    o.SaveAll = std::clamp(integer("SaveAll", d.SaveAll), 0, 2);
    // The job folder and the duplicates database are written into: another
    // operator's file does not choose them.
    const bool mayChoose = SettingsMayChoose(ini, [warning](const QString &text) {
        if (warning)
            *warning = warning->isEmpty() ? text : *warning + u'\n' + text;
    });
    // From a file that may not choose, the empty string here sends JobPath to the default job root
    // on the next line.
    o.JobPath = WithSeparator(mayChoose ? ini.ReadString(s, QStringLiteral("JobPath"), inlineJobsFolder) : QString());
    if (o.JobPath.isEmpty())
        o.JobPath = WithSeparator(inlineJobsFolder);
    o.JobPathDef = mayChoose ? boolean("JobPathDef", d.JobPathDef) : d.JobPathDef;
    o.ITFCheck = std::clamp(integer("ITFCheck", d.ITFCheck), 0, 1);
    o.C39Check = std::clamp(integer("C39Check", d.C39Check), 0, 1);
    o.CDBCheck = std::clamp(integer("CDBCheck", d.CDBCheck), 0, 1);
    o.SoftAct = boolean("SoftAct", d.SoftAct);
    o.PrnLang = std::clamp(integer("PrnLang", d.PrnLang), 0, 1);
    o.PrnName = ini.ReadString(s, QStringLiteral("PrnName"), QString());
    o.HardAct = boolean("HardAct", d.HardAct);
    o.Line1Def = std::clamp(integer("Line1Def", 0), 0, 1);
    o.Line1Act = std::clamp(integer("Line1Act", 0), 0, 1);
    o.Line2Def = std::clamp(integer("Line2Def", 0), 0, 1);
    o.Line2Act = std::clamp(integer("Line2Act", 0), 0, 1);
    // ActionDelay is at least 1.
    o.ActionDelay = std::max(1, integer("ActionDelay", d.ActionDelay));
    o.DefDB = mayChoose ? boolean("DefDB", d.DefDB) : d.DefDB;
    // With DefDB the stored DBFileName is ignored and the path follows the final JobPath. From a
    // file that may not choose, DefDB keeps its default of true, so the database always follows
    // the job root.
    o.DBFileName = o.DefDB ? DefaultDatabasePath(o.JobPath)
                           : ini.ReadString(s, QStringLiteral("DBFileName"), DefaultDatabasePath(o.JobPath));
    o.TrGap = boolean("TrGap", d.TrGap);
    o.TrBlack = integer("TrBlack", d.TrBlack);
    o.TrMean = integer("TrMean", d.TrMean);
    o.TrStdDev = integer("TrStdDev", d.TrStdDev);
    // Both training edges are kept within 0..2047.
    o.TrLeft = std::clamp(integer("TrLeft", d.TrLeft), 0, 2047);
    o.TrRight = std::clamp(integer("TrRight", d.TrRight), 0, 2047);
    o.ScansPerCode = std::max(0, integer("ScansPerCode", d.ScansPerCode));
    o.CodesPerLabel = std::max(0, integer("CodesPerLabel", d.CodesPerLabel));
    o.RepeatCount = std::max(0, integer("RepeatCount", d.RepeatCount));
    o.ServerPortNo = integer("ServerPortNo", d.ServerPortNo);
    // A port outside 1..65535, for example 0 or 70000, falls back to 49159.
    if (o.ServerPortNo < 1 || o.ServerPortNo > 65535)
        o.ServerPortNo = d.ServerPortNo;
    o.DecodeTiming = boolean("DecodeTiming", d.DecodeTiming);
    o.AutoJobName = boolean("AutoJobName", d.AutoJobName);
    // The value is clamped before it is narrowed to uint8_t, so the cast cannot wrap.
    o.ScanningEnv = static_cast<uint8_t>(std::clamp(integer("ScanningEnv", d.ScanningEnv), 0, 3));
    o.CustomEnvXMin = integer("CustomEnvXMin", d.CustomEnvXMin);
    o.CustomEnvXMax = integer("CustomEnvXMax", d.CustomEnvXMax);

    // The grouping needs E >= 1 and A >= 1 to finish a code, and a code of
    // 2E + M + A scans has to fit the store: anything else would silently
    // drop every code of a job.
    const int e = integer("EdgeDiscard", d.EdgeDiscard);
    const int m = integer("MaxMismatch", d.MaxMismatch);
    const int a = integer("MinScanAverage", d.MinScanAverage);
    // For example, 2, 3 and 1 give 4 + 3 + 1 = 8 scans, which is accepted. 20, 10 and 1 give 51,
    // which is over 49 and refused. Refusal is all or nothing: the three keys all keep their
    // defaults 2, 3 and 1, even when only one of them is out of range.
    if (e < 1 || m < 0 || a < 1 || 2 * e + m + a > kMaxScansPerCode) {
        if (warning)
            *warning += QString(warning->isEmpty() ? QString() : QStringLiteral("\n"))
                        + QStringLiteral("EdgeDiscard=%1, MaxMismatch=%2, MinScanAverage=%3 cannot finish a code "
                                         "(each code needs EdgeDiscard >= 1, MinScanAverage >= 1, MaxMismatch >= 0 "
                                         "and 2 x EdgeDiscard + MaxMismatch + MinScanAverage <= %4 scans): "
                                         "using %5, %6 and %7.")
                              .arg(e)
                              .arg(m)
                              .arg(a)
                              .arg(kMaxScansPerCode)
                              .arg(d.EdgeDiscard)
                              .arg(d.MaxMismatch)
                              .arg(d.MinScanAverage);
    } else {
        o.EdgeDiscard = e;
        o.MaxMismatch = m;
        o.MinScanAverage = a;
    }
    return o;
}

bool WriteJobOptions(TIniFile &ini, const TJobOptions &o)
{
    const QString s = QString::fromLatin1(kJobOptionsSection);
    // Each write comes before `&& ok`, so one failed write does not short-circuit the rest: every
    // key is still attempted and ok reports whether all of them were taken.
    bool ok = true;
    const auto integer = [&](const char *key, int value) {
        ok = ini.WriteInteger(s, QString::fromLatin1(key), value) && ok;
    };
    const auto boolean = [&](const char *key, bool value) {
        ok = ini.WriteBool(s, QString::fromLatin1(key), value) && ok;
    };
    const auto text = [&](const char *key, const QString &value) {
        ok = ini.WriteString(s, QString::fromLatin1(key), value) && ok;
    };
    integer("IgnoreFirst", o.IgnoreFirst);
    integer("MaskLeft", o.MaskLeft);
    integer("MaskRight", o.MaskRight);
    integer("Delta", o.Delta);
    boolean("Duplicate", o.Duplicate);
    boolean("GenSpec", o.GenSpec);
    boolean("Sequential", o.Sequential);
    integer("Direction", o.Direction);
    integer("GradeIndex", o.GradeIndex);
    integer("SaveAll", o.SaveAll);
    text("JobPath", o.JobPath);
    boolean("JobPathDef", o.JobPathDef);
    integer("ITFCheck", o.ITFCheck);
    integer("C39Check", o.C39Check);
    integer("CDBCheck", o.CDBCheck);
    boolean("SoftAct", o.SoftAct);
    integer("PrnLang", o.PrnLang);
    text("PrnName", o.PrnName);
    boolean("HardAct", o.HardAct);
    integer("Line1Def", o.Line1Def);
    integer("Line1Act", o.Line1Act);
    integer("Line2Def", o.Line2Def);
    integer("Line2Act", o.Line2Act);
    integer("ActionDelay", o.ActionDelay);
    boolean("DefDB", o.DefDB);
    text("DBFileName", o.DBFileName);
    integer("ScansPerCode", o.ScansPerCode);
    integer("CodesPerLabel", o.CodesPerLabel);
    integer("RepeatCount", o.RepeatCount);
    boolean("DecodeTiming", o.DecodeTiming);
    boolean("AutoJobName", o.AutoJobName);
    integer("ScanningEnv", o.ScanningEnv);
    integer("CustomEnvXMin", o.CustomEnvXMin);
    integer("CustomEnvXMax", o.CustomEnvXMax);
    return ok;
}

bool WriteTrainingKeys(TIniFile &ini, const TJobOptions &o)
{
    const QString s = QString::fromLatin1(kJobOptionsSection);
    // The same pattern as WriteJobOptions: a failure is remembered, but the remaining keys are
    // still written.
    bool ok = ini.WriteInteger(s, QStringLiteral("TrMean"), o.TrMean);
    ok = ini.WriteInteger(s, QStringLiteral("TrStdDev"), o.TrStdDev) && ok;
    ok = ini.WriteInteger(s, QStringLiteral("TrBlack"), o.TrBlack) && ok;
    ok = ini.WriteInteger(s, QStringLiteral("TrLeft"), o.TrLeft) && ok;
    ok = ini.WriteInteger(s, QStringLiteral("TrRight"), o.TrRight) && ok;
    ok = ini.WriteBool(s, QStringLiteral("TrGap"), o.TrGap) && ok;
    return ok;
}
