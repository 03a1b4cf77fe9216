// The rules of an inline job: the section "JobOptions" of the program's
// settings file, read once at start-up into one record that the run thread
// and the evaluation read (they never read the file themselves).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TIniFile;

struct TJobOptions {
    int32_t IgnoreFirst = 0;
    int32_t MaskLeft = 0;
    int32_t MaskRight = 0;
    int32_t Delta = 0;
    int32_t Direction = 0;   // 0 incrementing, 1 decrementing
    int32_t GradeIndex = 2;  // 0 A (3.5), 1 B (2.5), 2 C (1.5), 3 D (0.5)
    int32_t SaveAll = 1;     // 0 none, 1 failed codes, 2 all codes
    int32_t ITFCheck = 1;
    int32_t C39Check = 1;
    int32_t CDBCheck = 0;
    int32_t PrnLang = 0;
    int32_t ActionDelay = 1;
    int32_t Line1Def = 0, Line1Act = 0, Line2Def = 0, Line2Act = 0;
    int32_t RepeatCount = 0;
    bool Duplicate = true;  // duplicates allowed: false turns duplicate checking on
    bool GenSpec = true;
    bool Sequential = false;
    bool JobPathDef = true;
    bool SoftAct = false;
    bool HardAct = false;
    bool DefDB = true;
    float PassGrade = 1.5f;  // derived from GradeIndex
    QString JobPath;         // job root, with a trailing separator
    QString PrnName;
    QString DBFileName;
    int32_t TrMean = 115;
    int32_t TrStdDev = 4;
    bool TrGap = true;
    int32_t TrBlack = 50;
    int32_t TrLeft = 512;
    int32_t TrRight = 1536;
    int32_t ScansPerCode = 0;
    int32_t CodesPerLabel = 0;
    int32_t EdgeDiscard = 2;
    int32_t MaxMismatch = 3;
    int32_t MinScanAverage = 1;
    int32_t ServerPortNo = 49159;
    bool DecodeTiming = false;
    bool AutoJobName = false;
    uint8_t ScanningEnv = 0;  // 0 fixed scanners, 1 retail, 2 healthcare, 3 custom
    int32_t CustomEnvXMin = 350;
    int32_t CustomEnvXMax = 600;
};

inline constexpr const char *kJobOptionsSection = "JobOptions";
inline constexpr const char *kPluginsSection = "Plugins";
// Scans one code may hold: the private store's 51 slots less the average
// and one spare.
inline constexpr int kMaxScansPerCode = 49;

// 3.5, 2.5, 1.5 or 0.5; indexes outside 0..3 are clamped.
float PassGradeOfIndex(int gradeIndex);

// What a job name may not hold: it names the job's folder.
inline constexpr const char *kForbiddenNameCharacters = "\\/:*?\"<>|";

// The default duplicates database of a job root (with its trailing
// separator): <root>Database/inline.sqlite3, in a job root the operators
// share <root>Database-<operator>/inline.sqlite3 (JobFolders.h), as the
// root is now or as it was judged.
QString DefaultDatabasePath(const QString &jobRoot);
QString DefaultDatabasePath(const QString &jobRoot, bool sharedRoot);

// "Import...": starts hayrick, the import program of the older duplicates
// store, from the program folder (with a final separator), on its own.
// The operator's message when it is not there or could not be started;
// empty when it started.
inline constexpr const char *kHayrickMissing = "Cannot find hayrick.exe!";
QString StartDuplicatesImport(const QString &programFolder);

// Which settings file the operator uses: "UserConfig.ini" in the common
// folder names it per user ([OnlineUsers] <user>), else for everyone
// ([Default] OnlineConfig); without either, <program name>.ini in the
// user's folder. Both folders end with a separator. A UserConfig.ini that
// may not choose files (SettingsTrust.h) names none: `report` (standard
// error when none is given) hears once why.
QString ChooseJobSettingsFile(const QString &userFolder, const QString &commonFolder, const QString &programName,
                              const QString &userName, const std::function<void(const QString &)> &report = {});

// Makes sure the settings file exists, creating its folder and an empty
// file. False with the operator's message ("Configuration file not found,
// auto creation failed!" and the path) when it cannot be made.
bool EnsureJobSettingsFile(const QString &path, QString *message);

// Reads the plug-in names and every key. Values that would make a code
// unfinishable (EdgeDiscard below 1, MinScanAverage below 1, MaxMismatch
// below 0, or 2 x EdgeDiscard + MaxMismatch + MinScanAverage above the 49
// scans a code can hold) are refused: the defaults of those four keys are
// used and *warning names what was refused. Indexes and enumerations
// outside their ranges are clamped. JobPath, JobPathDef, DefDB and
// DBFileName come from a file that may choose files (SettingsTrust.h), else
// they keep their defaults and *warning says which file and why.
TJobOptions ReadJobOptions(const TIniFile &ini, const QString &inlineJobsFolder, QStringList &pluginNames,
                           QString *warning = nullptr);

// Writes every key the Setup dialog edits (not the training keys, nor
// EdgeDiscard, MaxMismatch, MinScanAverage and ServerPortNo). False when the
// file could not be written.
bool WriteJobOptions(TIniFile &ini, const TJobOptions &options);

// The training keys of the advanced setup.
bool WriteTrainingKeys(TIniFile &ini, const TJobOptions &options);
