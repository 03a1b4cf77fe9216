// TConfigureDlg: the setup dialog. It holds the verifier's settings for
// the whole run: it finds and reads the settings files when it is created
// and writes them when it is destroyed. Every other window reads the
// settings from its Settings member.
//
// Each control is bound to one setting: the binding loads the control from
// Settings and stores it back. OK checks the password and the folders, then
// stores every control and writes the files; Cancel reads the files again.
#pragma once

class TScanSession;

#include <QDialog>
#include <QPushButton>

#include <functional>

#include "settings.h"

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
    std::function<void()> Load;  // Settings to control
    std::function<void()> Store; // control to Settings
};

class TConfigureDlg : public QDialog, public TSettingsHost {
    Q_OBJECT
public:
    // session: the averaging count the settings' minimum and count reach
    // (none: they stay in the settings).
    explicit TConfigureDlg(TScanSession *session = nullptr, QWidget *parent = nullptr);
    ~TConfigureDlg() override;

    TVerifierSettings Settings;

    // Answers for the settings.
    void ShowMessage(const QString &text) override;
    bool AskYesNo(const QString &text) override;
    void ApplyAveragingCount(int minimum, int position) override;
    int AverageOverRequest(int stored) override;
    void SetEmailAvailable(bool available) override;
    // An enabled plug-in loads its settings.
    void ConfigurePlugin(const QString &name) override;
    bool EmailAvailable() const { return emailAvailable_; }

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
    void LoadControls();
    void StoreControls();
    // The checks and the writing of OK; false keeps the dialog open.
    bool ApplyOk();
    // Cancel: every control back from the settings files.
    void ReloadFromFiles();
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

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TScanSession *session_ = nullptr;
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

    // Check boxes bound to flags, one under the other in the layout; a row
    // may name its own section.
    struct TCheckRow {
        const char *Caption;
        const char *Key;
        bool TVerifierSettings::*Field;
        const char *Section = nullptr;
    };
    void AddChecks(QBoxLayout *layout, const char *section, std::initializer_list<TCheckRow> rows);
    // Bindings of the common kinds.
    void BindCheck(const char *section, const char *key, QCheckBox *box, bool TVerifierSettings::*field);
    void BindCheckState(const char *section, const char *key, QCheckBox *box, Qt::CheckState TVerifierSettings::*field);
    void BindText(const char *section, const char *key, QLineEdit *edit, QString TVerifierSettings::*field);
    void BindNumber(const char *section, const char *key, QSpinBox *spin, int TVerifierSettings::*field);
    void BindChoice(const char *section, const char *key, QComboBox *combo, int TVerifierSettings::*field);
    void BindRadio(const char *section, const char *key, QGroupBox *group, QButtonGroup *buttons,
                   int TVerifierSettings::*field);
    void BindColour(const char *section, const char *key, TColourPanel *panel, int TVerifierSettings::*field);

    QWidget *pages_[pgCount] = {};
    QList<TSetupBinding> bindings_;
    bool emailAvailable_ = false;
    bool loading_ = false;
};
