// "Delivery Date": the delivery-date plug-in's one window (settings, the
// file view and the parsing of the key). It draws TFenwick::View() and hands
// each edit to the plug-in at once; OK and closing save the settings, Cancel
// reads them again from the file.
#pragma once

#include "FenwickRules.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QGroupBox;

// Message boxes for the plug-in's prompts, through the kit's gate (none
// where the calling thread may not show one).
class TFenwickBoxes : public TFenwickPrompts {
public:
    bool Confirm(const std::string &text) override;
    void Message(const std::string &text) override;
};

class TDisplayDateForm : public QDialog {
public:
    enum Page { pageResults, pageParsing, pageConfigure, pageViewData };

    explicit TDisplayDateForm(TFenwick &plugin);

    // Draws the plug-in's current view.
    void Refresh();
    void ShowPage(Page page);

    QTabWidget *Pages = nullptr;
    QTableWidget *RecordGrid = nullptr;
    QCheckBox *CBIndexOrder = nullptr;
    QComboBox *CBDateAI = nullptr;
    QCheckBox *CBExtractGTIN = nullptr;
    QButtonGroup *RGFixedLen = nullptr;  // ids 0 off, 1 leftmost, 2 rightmost
    QLineEdit *EPrefix = nullptr, *EPadChar = nullptr, *ESuffix = nullptr;
    QSpinBox *ELTrunc = nullptr, *EFixedL = nullptr, *ERTrunc = nullptr;
    QGroupBox *GBFixedLen = nullptr, *GBFrame = nullptr, *GBTrunc = nullptr;
    QPushButton *BLoadFile = nullptr;
    QComboBox *CBLookupField = nullptr;
    QCheckBox *CBFirstRecord = nullptr;
    QListWidget *CLBFieldNames = nullptr;
    QPushButton *BSaveNames = nullptr;
    QCheckBox *CBCustomDelim = nullptr;
    QLineEdit *ECustomDelim = nullptr, *ECustomQuote = nullptr;
    QLineEdit *EDescription = nullptr;
    QCheckBox *CBIncludeFilename = nullptr;
    QLineEdit *ENotFoundMsg = nullptr, *EMaxDelDays = nullptr;
    QPushButton *BDefaults = nullptr;
    QListWidget *LBIndex = nullptr, *LBLines = nullptr;
    QLabel *StatusLine = nullptr, *StatusFile = nullptr;
    QPushButton *BBOK = nullptr, *BBCancel = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void accept() override;

private:
    // Runs an edit of the plug-in, then redraws every control but source,
    // the one the operator is typing in (a half-typed escape such as "\x1"
    // would otherwise be replaced as it is typed).
    template <class EditFn>
    void Edit(EditFn &&edit, const QWidget *source = nullptr);
    void ParsingChanged(const QWidget *source);
    void DelimitersChanged(const QWidget *source);
    void LoadFileClick();
    // OK and closing: the settings saved, or, when the file cannot take
    // them, read again from it and the operator told which file and why.
    void SaveOrGoBack();
    void RenameField(int row);

    TFenwick &plugin_;
    bool drawing_ = false;
    const QWidget *typing_ = nullptr;
};
