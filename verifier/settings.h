// The verifier's settings: the per-user and the all-users "Verifier.ini",
// how older settings files are taken over, and the values other windows
// derive from the settings (pass grade, grade letters, units, the GS1
// General Specifications, calibration expiry, check-character modes).
//
// The program owns one TVerifierSettings that every window reads; the setup
// dialog edits a copy and hands it back on OK. Each key's section, name,
// kind and default lie in one table (settingskeys.h) that reading, writing
// and the dialog's controls share. Reactions that belong to other windows
// (the averaging count, plug-in configuration, messages) go through
// TSettingsHost.
#pragma once

#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>
#include <Qt>

#include <kestrel.h>

#include <functional>

#include "CommaText.h"
#include "VerifierIniKeys.h"  // the settings file's name, shared with the programs that read it
#include "setuppassword.h"

class TIniFile;

// The reader library's own settings, in the per-user settings folder.
inline constexpr const char *kReaderIniName = "Reader.ini";
inline constexpr const char *kDefaultPrintHeader = "Barcode Verification Report";
inline constexpr const char *kDefaultDestinationAddress = "scans@qelvar.example";
// The averaging count's range ([Application] ScanUpTo).
inline constexpr int kScanUpToLowest = 1;
inline constexpr int kScanUpToHighest = 10;

// What the settings ask of the windows around them. Every member has a
// quiet default so that tests and early start-up need not answer.
class TSettingsHost {
public:
    virtual ~TSettingsHost() = default;
    virtual void ShowMessage(const QString &text) { (void)text; }
    // A warning with Yes and No; true for Yes.
    virtual bool AskYesNo(const QString &text) { (void)text; return false; }
    // The main window's averaging count: its minimum and its position.
    virtual void ApplyAveragingCount(int minimum, int position) { (void)minimum; (void)position; }
    // The averaging count last chosen by the operator ([Application] ScanUpTo).
    virtual int AverageOverRequest(int stored) { return stored; }
    // An enabled plug-in loads its settings (action 0).
    virtual void ConfigurePlugin(const QString &name) { (void)name; }
    // E-mail is configured: the "Email scan" action and "Email settings" button show.
    virtual void SetEmailAvailable(bool available) { (void)available; }
};

// The pass grade box: a list of the four grade steps and a typed text.
struct TPassGradeBox {
    QStringList Items;
    int ItemIndex = -1;
    QString Text;
};

struct TPluginTestEntry {
    QString Code;
    int Symbology = -1;
};

// Day boundaries and month steps of the calibration expiry.
enum TCalibExpiryUnit { ceuHours = 0, ceuDays = 1, ceuWeeks = 2, ceuMonths = 3 };

class TVerifierSettings {
public:
    TVerifierSettings();

    // ---- files ----
    QString UserIniPath;    // per-user file
    // Why the per-user file, which is there, was not read (the defaults are
    // in force); empty when it was read or is missing.
    QString NotRead;
    QString CommonIniPath;  // all-users file
    QString UserFolder;     // UserSettingsFolder
    QString CommonFolder;   // CommonSettingsFolder
    QString ProgramFolder;  // where older settings files and the decode settings lie

    // ---- all-users file ----
    TSetupPassword SetupPassword;
    bool PluginConfigAllUsers = false;

    // ---- [Barcodes] ----
    int VerifyITFcd = 1;
    int VerifyC39cd = 1;
    int VerifyCBARcd = 0;
    int VerifyMSIcd = 0;
    int StandardIsAnsi = 1;
    bool ApplyGenSpec = true;
    // The third Code 39 choice ("Verify Weighted Modulo-43 check character")
    // shows when it was loaded; a right click on the group brings it back.
    bool ShowWeightedC39 = false;

    // ---- [Application] ----
    int ScanUpTo = 10;
    TPassGradeBox PassGrade;
    bool LowestPassGenSpec = false;
    int Units = 2;
    int CustomPassFail = 0;
    bool FailOneMargin = true;
    QString FieldbookPath;
    QString CalibFile;
    int CalibExpiresAfter = 1;
    int CalibExpiresUnits = ceuMonths;
    bool AllowKeepUncal = true;
    bool CalibPassword = false;
    bool CalibRunPlugins = false;
    bool CalibAutoSave = false;
    QString AutoSaveFile;
    Qt::CheckState AutoSaveEnable = Qt::Unchecked; // "Auto Save data to CSV"; greyed in batch mode
    bool CSVviaTallyman = true;
    Qt::CheckState AutoSaveData = Qt::Unchecked;   // auto-save scan files; greyed in batch mode
    bool UseNumberAsFilename = true;
    bool AutoSaveDialog = false;
    bool DebugTallyman = false;
    bool StoreDataPath = true;
    QString LogCommand;
    bool LogRunHidden = false;
    QString LogParameters = QStringLiteral("%s");
    bool LogAutoSave = false;
    bool LogManualSave = false;
    bool AutoPrint = false;
    QString AutoSaveDir;
    int AutoSaveNum = 0;
    QString Setwise = QStringLiteral("tessera.ini");
    bool AppendDateAndTime = false;
    bool PermitNonASCII = true;

    // ---- [System] ----
    int FFInText = 0;
    bool DecodeFailClear = true;
    bool DecodeFailDialog = false;
    bool DecodeFailManual = false;
    bool DefaultLastScan = false;
    bool ApertureWarnDlg = false;
    int MinScanUpTo = 1;
    bool Autoclear = false;
    // Not stored: on at every start.
    bool AllowScanWhilstPluginsUpdate = true;

    // ---- [Preferences] ----
    int ScanningEnv = 1;
    int FailColour = 255;
    int WarnColour = 65535;
    int PassColour = 65280;
    QString FailSound, WarnSound, PassSound;
    bool DecodeBeep = true;
    int Warnings = 1;
    bool PrintBW = false;
    bool UseSmallerFont = false;
    QString PrintHeader = QString::fromLatin1(kDefaultPrintHeader);
    bool PrintReport = true;
    bool PrintProfile = false;
    bool PrintDimensional = false;
    bool PrintTraditional = false;
    bool CustomReport = false;
    QString TallymanReportTemplate;
    QString TallymanOutputFileExt;

    // ---- [Calibration] ----
    QStringList AllowedCodes;
    bool Enforce = true;

    // ---- [Plugins] ----
    QStringList PluginNames;            // the plug-in list, as the host found it
    QMap<QString, bool> PluginEnabled;  // by name
    bool TesseraHandlesPlugins = false;
    int PluginBufsize = 1024;

    // ---- [PluginTest] ----
    QList<TPluginTestEntry> PluginTests;
    int PluginTestItem = -1;

    // ---- [Email] ----
    QString FromAddress;
    QString DestinationAddress = QString::fromLatin1(kDefaultDestinationAddress);
    bool PromptForDestination = false;
    QString SMTPServer;
    int Port = 25;
    int AuthType = 0;
    QString UserName;
    QString Password; // SMTP login: never logged or shown
    QStringList EmailBody;
    // A server and a sender: "Email scan" can send.
    bool EmailConfigured() const { return !SMTPServer.isEmpty() && !FromAddress.isEmpty(); }

    // ---- files: where, take-over, read, write ----

    // Sets the folders and the two file paths, creates the folders and takes
    // over older settings files.
    void LocateSettingsFiles(TSettingsHost &host);
    // Reads both files. userLocale gives the decimal separator of the pass
    // grade when the file names none.
    void LoadConfig(TSettingsHost &host, bool applyAveraging, const QLocale &userLocale = QLocale::system());
    // Writes the per-user keys; false when the file could not be written,
    // with the reason in `error` when given. alsoWrite: keys the windows
    // keep of their own, written in the same one write of the file.
    bool SaveConfig(TSettingsHost &host, QString *error = nullptr,
                    const std::function<void(TIniFile &ini)> &alsoWrite = {});

    // The core's decode settings file; may first offer to remove a stale
    // per-user copy.
    QString DecodeSettingsPath(TSettingsHost &host) const;
    // The data folder (open and save dialogs), with a final separator.
    void SetDataFolder(const QString &folder);

    // ---- derived values ----
    // Fills the pass grade box for the grade P.
    void ShowPassGrade(double passGrade);
    double PassGradeValue() const;
    double PassGradeFor(const scan_analysis *view) const;
    bool GenSpecApplies(const scan_analysis *view) const;
    QString GradeText(int decimals, double grade) const;
    bool IsAnsiStandard() const { return StandardIsAnsi == 1; }
    // 0 metric, 1 imperial.
    int UnitsSystem(const QLocale &locale = QLocale::system()) const;
    bool CalibrationCurrent(const QDateTime &calibrated, const QDateTime &now) const;
    bool CalibrationCodeAllowed(const QString &code) const;
    int CheckCharacterMode(int symbology) const;
    bool AutoSaveEnabled() const { return AutoSaveData != Qt::Unchecked; }
    bool SimpleCSVEnabled() const { return AutoSaveEnable != Qt::Unchecked; }
    QString AutoSaveFolder() const;
    QString CalibrationFile() const { return CalibFile; }
    bool DecodeBeepEnabled() const { return DecodeBeep; }
    bool StoreDataPathEnabled() const { return StoreDataPath; }
    // The reader library's settings file.
    QString ReaderSettingsFile() const { return UserFolder + QString::fromLatin1(kReaderIniName); }
    // The folder of the plug-ins' settings files.
    QString PluginSettingsFolder() const { return PluginConfigAllUsers ? CommonFolder : UserFolder; }

    static QStringList DefaultAllowedCodes();
};

// Plug-ins enabled until the operator says otherwise: the ISBN and ISSN
// check, and three plug-ins delivered apart from the suite (the first of
// them writes the job reference that the direct CSV line shows).
inline constexpr const char *kDefaultEnabledPlugins[] = {"ISBN", "JobRef", "LotTrace", "ShiftLog"};
bool DefaultPluginEnabled(const QString &name);

// "F" below 0.45, "D" below 1.45, "C" below 2.45, "B" below 3.45, "?" above
// 4, else "A".
QString GradeLetter(double grade);

// Folders of the settings files, with a final separator.
QString GetUserSettingsFolder();
QString GetCommonSettingsFolder();
QString GetSavedScansFolder();

// The per-user copy that file virtualisation would leave of a path.
QString VirtualStorePath(const QString &path);
bool RemoveVirtualStoreCopy(const QString &path, bool keepBackup);

// Keys of the section that the target lacks, copied from the source; the
// number copied.
int CopyMissingKeys(const QString &source, const QString &target, const QString &section);
// Deletes the file; "Cannot delete file \"%s\"" when that fails.
bool DeleteFileReported(const QString &file, TSettingsHost &host);

// A decimal number written with the given separator (blanks around it,
// sign, exponent allowed); false when the text is no number.
bool ParseDecimal(const QString &text, QChar separator, double &value);
