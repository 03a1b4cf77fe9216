// TTextFileForm: the text report writer and the verifier's text window. The
// window shows either the stored-scan text of the current store ("Refresh")
// or what a child program (the report generator, the saved-file log
// command) was called with and wrote.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>

#include <kestrel.h>

#include "calledrun.h"
#include "textreport.h"
#include "verifierservices.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TTextFileForm : public QWidget, public TTextReportService {
public:
    // services: the settings, and the session whose scans and plug-in
    // results the reports and the shown text hold.
    explicit TTextFileForm(TVerifierServices &services, QWidget *parent = nullptr);

    // One report of the store and the summary view to the file; throws
    // std::runtime_error when the file cannot be written.
    void WriteTextReport(const QString &file, bool append, const polyscan *store) override;
    // The store saved to a temporary file and shown as text; empty without
    // scans.
    void RefreshClick();
    // The label's text and the memo's text, then the window shown.
    void ShowText(const QString &label, const QString &text);

    QPushButton *BRefresh = nullptr;
    QLabel *LFileName = nullptr;
    QPlainTextEdit *Memo = nullptr;

private:
    TVerifierServices &services_;
    TTextReportWriter reports_;
};

// The Save As Text command's two questions: the file (empty when
// cancelled) and, for an existing file, Yes (replace), No (append) or
// Cancel as QMessageBox buttons.
struct TSaveAsTextSteps {
    // Given the file or folder the dialog starts with.
    std::function<QString(const QString &start)> ChooseFile;
    std::function<int(const QString &question)> AskReplace;
};
// Nothing without scans. The dialog starts with the file chosen last time,
// or before one was chosen in the data folder (DataDialogFolder; "Saved
// Scans", made when missing, when that is not there). False when nothing
// was written.
bool SaveAsTextCommand(TVerifierServices &services, const TSaveAsTextSteps &steps = {});
