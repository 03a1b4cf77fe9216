// Quarry's main window: the file list on the left, the chosen file's
// name=value pairs on the right, the CSV preview below. Thin: every action
// hands the chosen files to the program's data module and file list.
#pragma once

#include "QuarryProgram.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;
class TChooseFieldsDlg;

// Where a list entry without a folder may lie, in the order looked in:
// itself (the current folder), the last import folder, the verifier's
// auto-save folder, the saved scans folder. Empty when in none.
QString FindScanFile(const QString &entry, const QString &lastImportFolder);

class TQuarryMainForm : public QMainWindow, public TQuarryReporter {
    Q_OBJECT
public:
    explicit TQuarryMainForm(TQuarryProgram &program, QWidget *parent = nullptr);
    ~TQuarryMainForm() override;

    // The actions without their dialogs (tests call these).
    int ImportFiles(const QStringList &files);   // files added
    int ImportFolder(const QString &folder);
    void SelectFile(int row);
    TExportResult SaveCSV(const QString &file, bool append);
    void ExportTemplate(const QString &file);
    void ClearDatabase();
    void DeleteSelected();
    void RefreshList();

    // TQuarryReporter: messages go to a message box unless quiet.
    void Message(const QString &text) override;
    void Status(const QString &text) override;
    void Progress() override;
    bool QuietMessages = false;
    QStringList Messages;  // every message shown, in order

    QListWidget *FileList;
    QTableWidget *ValueList;
    QPlainTextEdit *Preview;
    TChooseFieldsDlg *ChooseFields;
    QAction *AImportSCN, *AImportFolder, *ADisplayScan, *ASaveCSV, *AExit, *EditDelete1, *AChooseFields,
        *AExportTallymanTemplate, *AClearDatabase, *AAbout;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ShowImportResult(int added, const QString &last, bool message);
    void DisplayScan();
    void AskSaveCSV();
    void AskTemplate();
    void FitValueColumn();
    TQuarryProgram &program_;
    QString lastImportFolder_;
};
