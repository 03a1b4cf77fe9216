// TConfigureDlg: the setup dialog. The program owns the verifier's
// settings and hands them to the dialog, which finds and reads the settings
// files when it is created and writes them when it is destroyed.
//
// The dialog edits a copy: opening loads the controls from a fresh copy of
// the program's settings; OK checks the password and the folders, stores
// every control into the copy, hands it back and writes the files; Cancel
// changes nothing. What the dialog writes to a file at once (the setup
// password, shared plug-in settings, the cleared plug-in test list) reaches
// the program's settings at once too.
//
// Each control is bound to one key of the settings' key table: the binding
// loads the control from the copy and stores it back.
#pragma once

class TScanSession;

#include <QDialog>
#include <QPushButton>

#include <functional>

#include "settings.h"
#include "verifierservices.h"

struct TSettingsKey;

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TSetupPrompter;

// The setup prompter of the dialogs on screen.
TSetupPrompter &ScreenSetupPrompter();

// A colour panel: a button painted in a Windows colour value, its text in
// the contrasting colour.
class TColourPanel : public QPushButton {
    Q_OBJECT
public:
    explicit TColourPanel(const QString &caption, QWidget *parent = nullptr);
    uint32_t Colour() const { return colour_; }
    void SetColour(uint32_t colour);

private:
    uint32_t colour_ = 0;
};

// One control and the setting it holds ([Section] Key in the settings file).
struct TSetupBinding {
    QString Section;
    QString Key;
    QWidget *Control = nullptr;
    std::function<void()> Load;   // the edited copy to the control
    std::function<void()> Store;  // the control to the edited copy
};

class TConfigureDlg : public QDialog, public TSettingsHost, public TSetupService {
    Q_OBJECT
public:
    // session: the averaging count the settings' minimum and count reach
    // (none: they stay in the settings).
    explicit TConfigureDlg(TVerifierSettings &settings, TScanSession *session = nullptr, QWidget *parent = nullptr);
    ~TConfigureDlg() override;
    // Writes the settings as the program ends (the destructor does it when
    // nobody did before); a failure is told once, with its reason, through
    // the scan prompter, which is standard error when nobody watches.
    // alsoWrite: the windows' own keys, in the same one write of the file
    // (each write is synced to the disk, which a slow disk makes long).
    void SaveAtExit(const std::function<void(TIniFile &ini)> &alsoWrite = {});

    // The program's settings.
    TVerifierSettings &Settings;
    // The copy the controls edit.
    const TVerifierSettings &Edited() const { return edited_; }

    // Answers for the settings.
    void ShowMessage(const QString &text) override;
    bool AskYesNo(const QString &text) override;
    void ApplyAveragingCount(int minimum, int position) override;
    int AverageOverRequest(int stored) override;
    void SetEmailAvailable(bool available) override;
    // An enabled plug-in loads its settings.
    void ConfigurePlugin(const QString &name) override;
    bool EmailAvailable() const override { return emailAvailable_; }

    // ---- what the main window and the commands ask of the dialog ----
    bool EditSettings() override { return exec() == QDialog::Accepted; }
    TSettingsHost &SettingsHost() override { return *this; }
    // Batch mode holds the auto-save and log boxes while it runs.
    TSaveBoxesEnabled SaveBoxesEnabled() const override;
    void EnableSaveBoxes(const TSaveBoxesEnabled &boxes) override;

    // The operator's answers (null: the dialogs on screen).
    TSetupPrompter *Prompter = nullptr;
    TSetupPrompter &Prompt() const;

    // ---- pages, in order ----
    enum TPage { pgGeneral, pgCheckCharacters, pgAppearance, pgPrinting, pgLogging, pgCalibration, pgPlugins,
                 pgEmail, pgAdvanced, pgCount };
    QTabWidget *Pages = nullptr;
    QWidget *Page(TPage page) const { return pages_[page]; }
    static QString PageKeyword(TPage page);
    // The Email page's tab shows once "Email settings" was pressed.
    void ShowEmailPage();
    bool EmailPageShown() const;

    const QList<TSetupBinding> &Bindings() const { return bindings_; }
    // Opening: the controls show a fresh copy of the program's settings.
    void LoadControls();
    // The controls into the copy.
    void StoreControls();
    // The checks and the writing of OK; false keeps the dialog open.
    bool ApplyOk();
    // Prepares the controls as each showing of the dialog does.
    void PrepareShowing();

    // Controls the checks of OK and the buttons reach.
    QLineEdit *EPassword = nullptr;
    QPushButton *BChangePassword = nullptr;
    QLineEdit *ECalibFile = nullptr;
    QLineEdit *ECsvFile = nullptr;
    QCheckBox *CBAutoSaveCsv = nullptr;
    QLineEdit *EAutoSaveDir = nullptr;
    QCheckBox *CBAutoSaveEnable = nullptr;
    // Batch mode holds these two off.
    QCheckBox *CBLogAutoSave = nullptr;
    QCheckBox *CBLogManualSave = nullptr;
    QSpinBox *SEMinScanUpTo = nullptr;
    QComboBox *CBPassGrade = nullptr;
    QButtonGroup *RGStandards = nullptr;
    TColourPanel *PanFail = nullptr;
    TColourPanel *PanWarn = nullptr;
    TColourPanel *PanPass = nullptr;
    QComboBox *CBCustomPassFail = nullptr;
    QCheckBox *CBFailOneMargin = nullptr;
    QLineEdit *ETemplate = nullptr;
    QLineEdit *EOutputExt = nullptr;
    QLineEdit *ELogCommand = nullptr;
    QLineEdit *ELogParameters = nullptr;
    QCheckBox *CBLogRunHidden = nullptr;
    QListWidget *LBAllowedCodes = nullptr;
    QPushButton *BRemoveCode = nullptr;
    QListWidget *LBPlugins = nullptr;
    QGroupBox *GBDecodeConfiguration = nullptr;
    QCheckBox *CBTesseraHandlesPlugins = nullptr;
    QRadioButton *RBWeightedC39 = nullptr;
    QGroupBox *GBCode39 = nullptr;
    QPushButton *BEmailSettings = nullptr;
    QPushButton *BConfigureTallyman = nullptr;
    QLineEdit *ESoundFail = nullptr;
    QLineEdit *ESoundWarn = nullptr;
    QLineEdit *ESoundPass = nullptr;

    // The program folder holds the decode settings editor.
    bool SettingsEditorPresent() const;
    QString SettingsEditorPath() const;

    // Opens on the program's settings as they are now.
    int exec() override;
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TScanSession *session_ = nullptr;
    bool savedAtExit_ = false;
    void BuildGeneral();
    void BuildCheckCharacters();
    void BuildAppearance();
    void BuildPrinting();
    void BuildLogging();
    void BuildCalibration();
    void BuildPlugins();
    void BuildEmail();
    void BuildAdvanced();
    QWidget *AddPage(TPage page, const QString &caption);
    void Stay(TPage page, QWidget *control);
    void FillPluginList();

    // OK: the program's settings take the copy.
    // The values that move on outside the dialog, taken from the program's.
    void KeepMovingValues(TVerifierSettings &settings) const;

    // Check boxes bound to flags, one under the other in the layout.
    struct TCheckRow {
        const char *Caption;
        bool TVerifierSettings::*Field;
    };
    void AddChecks(QBoxLayout *layout, std::initializer_list<TCheckRow> rows);
    // A control bound to its key's row, named after the key unless named.
    void Bind(const TSettingsKey &row, QWidget *control, std::function<void()> load, std::function<void()> store);
    // Bindings of the common kinds, each to its member's row.
    void BindCheck(QCheckBox *box, bool TVerifierSettings::*field);
    void BindCheckState(QCheckBox *box, Qt::CheckState TVerifierSettings::*field);
    void BindText(QLineEdit *edit, QString TVerifierSettings::*field);
    void BindNumber(QSpinBox *spin, int TVerifierSettings::*field);
    void BindChoice(QComboBox *combo, int TVerifierSettings::*field);
    void BindRadio(QGroupBox *group, QButtonGroup *buttons, int TVerifierSettings::*field);
    void BindColour(TColourPanel *panel, int TVerifierSettings::*field);

    TVerifierSettings edited_;
    QWidget *pages_[pgCount] = {};
    QList<TSetupBinding> bindings_;
    bool emailAvailable_ = false;
    bool loading_ = false;
};
