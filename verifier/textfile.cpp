/*
 * Shows the current store as text by saving it to a temporary file, reading it back and deleting
 * it, while ShowText puts any label and text in the same window. WriteTextReport passes the store,
 * the session's plug-in results and the settings to the report writer. SaveAsTextCommand picks a
 * file through injected steps or a save dialog, asks whether to replace or append when the file
 * exists, then writes through the services' text report and shows any thrown message.
 */
#include "textfile.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "AppFolders.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "scancommands.h"
#include "scanfiles.h"
#include "scanprompter.h"
#include "scansession.h"
#include "settings.h"

TTextFileForm::TTextFileForm(TVerifierServices &services, QWidget *parent)
    : QWidget(parent, Qt::Window), services_(services)
{
    setObjectName(QStringLiteral("TextFileForm"));
    setWindowTitle(QStringLiteral("TextFileForm"));
    auto *top = new QHBoxLayout;
    BRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    LFileName = new QLabel(this);
    LFileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LFileName->setWordWrap(true);
    top->addWidget(BRefresh);
    top->addWidget(LFileName, 1);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    Memo->setFont(courier);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Memo, 1);
    resize(640, 480);
    connect(BRefresh, &QPushButton::clicked, this, [this] { RefreshClick(); });
}

void TTextFileForm::WriteTextReport(const QString &file, bool append, const polyscan *store)
{
    const TVerifierSettings &settings = services_.Settings();
    reports_.Write(file, append, ReportInputsFor(store, &services_.Session().PluginResults(), settings), settings);
}

void TTextFileForm::RefreshClick()
{
    const polyscan *store = tessera_data();
    // No store or no scans clears the memo but leaves the label and writes no file.
    if (!store || store->count == 0) {
        Memo->clear();
        return;
    }
    const QString file = TempScanFileName();
    LFileName->setText(file);
    // On a failed save the label already names the file while the memo keeps its earlier text.
    if (!SaveScan(services_, file, false, TScanSave::Temporary))
        return;
    QFile saved(file);
    if (saved.open(QIODevice::ReadOnly))
        Memo->setPlainText(Win1252ToString(saved.readAll()));
    saved.close();
    // Removed whether or not it could be opened.
    QFile::remove(file);
}

void TTextFileForm::ShowText(const QString &label, const QString &text)
{
    LFileName->setText(label);
    Memo->setPlainText(text);
    show();
    raise();
}

namespace {

QString &LastTextFile()
{
    // One remembered file per process, empty until a file is first chosen.
    static QString file;
    return file;
}

} // namespace

bool SaveAsTextCommand(TVerifierServices &services, const TSaveAsTextSteps &steps)
{
    const polyscan *store = tessera_data();
    // Without a text report service the command does nothing and returns false.
    if (!store || store->count == 0 || !services.TextReport)
        return false;
    QWidget *parent = services.Windows.Main;
    // The dialog starts with the file chosen last time, else in the data
    // folder, never in whatever folder the program was started from.
    const QString last = LastTextFile();
    // A remembered file whose folder has since gone, say /data/a.txt after /data was deleted,
    // falls back to the data dialog folder.
    const bool lastFolderThere = !last.isEmpty() && QFileInfo(QFileInfo(last).absolutePath()).isDir();
    const QString start = lastFolderThere ? last : ScanDialogFolder(DataDialogFolder(services));
    QString file;
    if (steps.ChooseFile) {
        file = steps.ChooseFile(start);
    } else {
        QFileDialog dialog(parent, QStringLiteral("Save As Text File"), start);
        dialog.setNameFilters({QStringLiteral("Text File (*.txt)"), QStringLiteral("All Files (*)")});
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The replace question comes below, with its append choice.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().first();
    }
    if (file.isEmpty())
        return false;
    // Remembered before the replace question, so a Cancel there or a failed write still starts the
    // next dialog at this file.
    LastTextFile() = file;
    bool append = false;
    if (QFileInfo::exists(file)) {
        const QString question = QStringLiteral("Replace the existing file? (To append select No)");
        // An injected AskReplace must answer with QMessageBox button values: Yes replaces, No
        // appends, anything else but Cancel replaces.
        const int answer = steps.AskReplace
                               ? steps.AskReplace(question)
                               : QMessageBox::question(parent, QString(), question,
                                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return false;
        append = answer == QMessageBox::No;
    }
    try {
        services.TextReport->WriteTextReport(file, append, store);
    } catch (const std::exception &e) {
        // The exception text is taken as Windows-1252 bytes.
        ScanPrompter().Message(Win1252ToString(e.what()));
        return false;
    }
    return true;
}
