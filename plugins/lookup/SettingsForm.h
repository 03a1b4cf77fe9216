// "Lookup Settings": draws the plug-in's settings in its controls and hands
// every change to the settings (options) or to the settings editor (source,
// table and fields). OK saves the settings file, Cancel loads it again,
// "Default Settings" resets it.
#pragma once

#include "LookupSettings.h"

#include <QDialog>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTabWidget;
class TLookupPlugin;
class TSettingsEditor;
struct TParsingOptions;

class TSettingsForm : public QDialog {
public:
    TSettingsForm(TLookupPlugin &plugin, TSettingsEditor &editor, QWidget *parent = nullptr);

    // Draws the settings (after a load, a reset or a source change).
    void ToControls();
    // Copies the controls into the settings.
    void FromControls();

    void OKClick();
    void CancelClick();
    void DefaultSettingsClick();
    // Escape: closes the window with the close question.
    void reject() override;

    // Windows the form opens; the plug-in's windows set them.
    std::function<void()> showRecordView, showData;
    // The close question: 0 Yes, 1 No, 2 Cancel.
    std::function<int()> askSaveChanges;
    // The connection dialog, started with the current string; empty when
    // cancelled.
    std::function<QString(const QString &)> editConnection;
    // The file dialog of "&Open local file..."; empty when cancelled.
    std::function<QString()> chooseLocalFile;
    // "Enter new Field name" under the title "Field Name", starting with the
    // field's name; empty when cancelled.
    std::function<QString(const QString &)> askFieldName;
    // Shows a message (an error of the source).
    std::function<void(const QString &)> showMessage;

    QTabWidget *PageControl = nullptr;
    // The plug-in's warning that the settings file lets others read its
    // connection password; hidden while there is none.
    QLabel *LPasswordWarning = nullptr;
    // Database
    QComboBox *CBConnectionStr = nullptr, *CBTableName = nullptr;
    QPushButton *BEditConnection = nullptr, *BOpen = nullptr, *BViewRecord = nullptr, *BViewData = nullptr;
    QCheckBox *CBWarnNoIndex = nullptr, *CBConfigButton = nullptr, *CBDebugMessages = nullptr,
              *CBFieldNamesInFirstRecord = nullptr;
    QLineEdit *ECustomDelimChar = nullptr, *ECustomQuoteChar = nullptr;
    QButtonGroup *RGSQLDialect = nullptr, *RGSQLSpaceColDelim = nullptr;
    // Fields
    QComboBox *CBLookupIndexField = nullptr, *CBLogField = nullptr, *CBOrderByField = nullptr;
    QCheckBox *CBIgnoreCase = nullptr, *CBPartialMatch = nullptr, *CBWarnOnDuplicates = nullptr,
              *CBPromptForRef = nullptr, *CBOrderDescending = nullptr;
    QLabel *LProductFields = nullptr;
    QListWidget *CLBProductFields = nullptr;
    QGroupBox *GBLogFieldValues = nullptr;
    QLineEdit *LELogFieldFound = nullptr, *LELogFieldNewRec = nullptr, *LELogFieldMismatch = nullptr;
    // Parsing
    QTabBar *TCSymbology = nullptr;
    QCheckBox *CBEnabled = nullptr;
    QButtonGroup *RGFixedLen = nullptr, *RGAddons = nullptr;
    QLineEdit *EPrefix = nullptr, *EPadChar = nullptr, *ESuffix = nullptr, *ESample = nullptr, *PSample = nullptr;
    QSpinBox *ELTrunc = nullptr, *EFixedL = nullptr, *ERTrunc = nullptr, *UDGTINStart = nullptr;
    QGroupBox *GBEANOptions = nullptr, *GBCode128Options = nullptr, *GBDatabarOptions = nullptr;
    QCheckBox *CBEAN13 = nullptr, *CBEAN8 = nullptr, *CBUPC = nullptr, *CBExpand = nullptr, *CBOtherEAN = nullptr,
              *CBEAN128 = nullptr, *CBRemoveF1 = nullptr, *CBExtractGTIN = nullptr, *CBGTINSearch = nullptr,
              *CBOtherC128 = nullptr, *CBDatabar14Limited = nullptr, *CBDatabarExpanded = nullptr,
              *CBDatabarExtractGTIN = nullptr, *CBEscaped = nullptr;
    QLabel *LGTINStart = nullptr;
    // Results
    QCheckBox *CBDatabase = nullptr, *CBTable = nullptr, *CBLookupIndex = nullptr, *CBKey = nullptr,
              *CBReturnKey = nullptr, *CBProductField = nullptr, *CBDuplicateCount = nullptr, *CBInsertNew = nullptr,
              *CBReturnNotFound = nullptr, *CBNotFoundError = nullptr, *CBBlankError = nullptr;
    QLineEdit *EDelimiter = nullptr, *EFormatFound = nullptr, *EFormatNotFound = nullptr, *ENotFoundMsg = nullptr,
              *EBlankDescMsg = nullptr, *EDBErrorMsg = nullptr, *EDesc = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *DatabasePage();
    QWidget *FieldsPage();
    QWidget *ParsingPage();
    QWidget *ResultsPage();
    void FieldListsToControls();
    void ParsingToControls();
    void ParsingFromControls();
    void UpdateSample();
    void UpdateGTINControls();
    void TableChosen();
    void OpenClick();
    void EditConnectionClick();
    void SimpleFormatChanged();
    void Report(const std::string &message);
    void Report(const QString &message);

    TLookupPlugin &plugin_;
    TSettingsEditor &editor_;
    std::vector<std::pair<QCheckBox *, bool LookupSettings::*>> boxes_;
    std::vector<std::pair<QLineEdit *, std::string LookupSettings::*>> edits_;
    std::vector<std::pair<QCheckBox *, bool TParsingOptions::*>> parsingBoxes_;
    bool loading_ = false;
    int currentTab_ = 0;
};
