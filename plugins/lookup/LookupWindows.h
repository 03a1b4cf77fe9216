// The lookup plug-in's windows: the record view, the data window, the
// reference and choose-field dialogs, and the prompter that asks the
// operator through them. Each window draws what the plug-in's data views
// hold (LookupWindowsRules.h). Windows are made on the first display, only
// on a GUI host's user-interface thread (the kit's gate); a console host
// gets the texts without a window.
#pragma once

#include "LookupPlugin.h"
#include "LookupWindowsRules.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTableWidget;
class TSettingsEditor;
class TSettingsForm;

class TRecordViewForm : public QDialog {
public:
    TRecordViewForm(TRecordView &view, QWidget *parent = nullptr);
    // Draws the record view.
    void Draw();

    QTableWidget *VLERecord = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QPushButton *SBTop = nullptr, *SBPrev = nullptr, *SBNext = nullptr, *SBEnd = nullptr, *SBNew = nullptr,
                *SBAppend = nullptr, *SBDelete = nullptr, *BConfigure = nullptr;
    QCheckBox *CBUseIndex = nullptr;

    // "Configure" shows the settings window; shown when the settings say so.
    std::function<void()> configure;
    std::function<bool()> showConfigure;
    // Questions and errors of the buttons.
    std::function<bool(const std::string &)> confirm;
    std::function<void(const std::string &)> showMessage;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Run(const std::function<void()> &action);
    TRecordView &view_;
    bool drawing_ = false;
};

class TGridViewForm : public QDialog {
public:
    explicit TGridViewForm(QWidget *parent = nullptr);
    // Shows the table; a CSV grid shows each record's line number first.
    void Draw(const GridData &grid);
    // Columns as wide as their titles and texts, at most kWidestColumn
    // characters.
    void FitColumns();
    static constexpr int kWidestColumn = 40;
    // Writes the export to the file; the error text, empty when written.
    std::string ExportTo(const QString &file) const;

    QTableWidget *SGCSV = nullptr;
    QCheckBox *CBUseCSVIndex = nullptr;
    QPushButton *BBExportCSV = nullptr;
    // Fills the grid again (the index order changed).
    std::function<void()> refresh;
    std::function<QString()> chooseExportFile;
    std::function<void(const std::string &)> showMessage;

private:
    GridData grid_;
};

class TReferenceForm : public QDialog {
public:
    explicit TReferenceForm(QWidget *parent = nullptr);
    void SetReferences(const std::vector<std::string> &items, const std::string &current);
    std::string GetReference() const;

    QComboBox *CBReference = nullptr;
    QPushButton *BBOK = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

class TChooseFieldForm : public QDialog {
public:
    explicit TChooseFieldForm(QWidget *parent = nullptr);
    void SetUp(const std::string &title, const std::string &prompt, const std::vector<std::string> &fields);
    std::string GetChosenField() const;

    QLabel *LCaption = nullptr;
    QListWidget *LBField = nullptr;
    QPushButton *BBOK = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

// Asks the operator through the windows above and message boxes; off the
// GUI thread (or without a QApplication) it answers as the base class does.
class TDialogPrompts : public LookupPrompts {
public:
    explicit TDialogPrompts(TLookupPlugin &plugin);
    ~TDialogPrompts() override;

    bool Confirm(const std::string &text) override;
    bool AskReference(std::string &reference) override;
    bool ChooseField(const std::string &title, const std::string &prompt, const std::vector<std::string> &fields,
                     std::string &field) override;
    DatabaseAnswer DatabaseError(const std::string &text) override;
    void Message(const std::string &text) override;
    void ShowRecordView() override;
    void RecordViewChanged() override;
    void ShowSettings() override;
    void ShowData();

    TSettingsForm *SettingsWindow();
    TRecordViewForm *RecordWindow();
    TGridViewForm *DataWindow() { return grid_; }
    TReferenceForm *ReferenceDialog();
    TChooseFieldForm *ChooseFieldDialog();

private:
    TLookupPlugin &plugin_;
    std::unique_ptr<TSettingsEditor> editor_;
    QPointer<TSettingsForm> settings_;
    QPointer<TRecordViewForm> record_;
    QPointer<TGridViewForm> grid_;
    QPointer<TReferenceForm> reference_;
    QPointer<TChooseFieldForm> chooseField_;
};
