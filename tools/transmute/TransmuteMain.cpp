/*
 * Builds the converter's window: six buttons beside a text editor that shows the memo, with each
 * button wired to a TTransmute action. Every file button follows one path: an optional readiness
 * check, a TFileQuestion answered by AskFile, an extension added to a bare name, the remembered
 * folders and base name updated, then the action. Memo text moves between the editor and
 * TTransmute only through ShowMemo, after opening or converting, and TakeMemo, before saving a
 * stored scan.
 */
#include "TransmuteMain.h"

#include "AppFolders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dialog filter for stored scans.
const QString kFilter = QStringLiteral("Scan Files (*.scn);;All Files (*)");
// Version-1 files of the older software end in ".scn" too; the ones saved
// here get an extension of their own, so that no program and no "*.scn" of
// the saved scans takes them for stored scans.
const QString kVersion1Suffix = QStringLiteral("scn1");
// Opening accepts both extensions because older version-1 files also end in .scn; saving offers
// only .scn1.
const QString kOpenVersion1Filter = QStringLiteral("Version-1 Scans (*.scn1 *.scn);;All Files (*)");
const QString kSaveVersion1Filter = QStringLiteral("Version-1 Scans (*.scn1);;All Files (*)");

} // namespace

TTransmuteForm::TTransmuteForm(TTransmute &transmute, QWidget *parent) : QWidget(parent), transmute_(transmute)
{
    setObjectName(QStringLiteral("TransmuteForm"));
    // The program's title, and captions that say what each button does
    // with which kind of file.
    setWindowTitle(QStringLiteral("Scan Conversion Utility"));
    resize(429, 240);

    auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        // Object names are B plus the name, giving for example BOpenOld.
        b->setObjectName(QStringLiteral("B") + QString::fromLatin1(name));
        return b;
    };
    BOpenOld = button("OpenOld", "Open Version-1 Scan...");
    BOpenNew = button("OpenNew", "Open Stored Scan...");
    BSaveOld = button("SaveOld", "Save as Version 1...");
    BSaveNew = button("SaveNew", "Save as Stored Scan...");
    BOldToNew = button("OldToNew", "Convert to Stored Scan");
    BNewToOld = button("NewToOld", "Convert to Version 1");
    BNewToOld->setVisible(false);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // No wrapping, so each memo item shows as one editor line, matching TakeMemo's split at
    // newlines.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {BOpenOld, BOpenNew, BSaveOld, BSaveNew, BOldToNew, BNewToOld})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Memo1, 1);

    // TTransmute's messages appear in an information box titled like the window.
    transmute_.ShowMessage = [this](const QString &message) {
        QMessageBox::information(this, QStringLiteral("Scan Conversion Utility"), message);
    };
    // Memo starts as one empty item, so the editor starts empty.
    ShowMemo();

    // Open questions use the static dialog; save questions need a dialog object to set the default
    // suffix. A cancelled dialog gives an empty string.
    AskFile = [this](const TFileQuestion &question) {
        if (!question.Save)
            return QFileDialog::getOpenFileName(this, QString(), question.Start, question.Filter);
        QFileDialog dialog(this, QString(), question.Start, question.Filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(question.Suffix);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    // Each file button asks for its file first; a cancelled dialog does
    // nothing. A button that has nothing to act on says so without asking.
    auto onFile = [this](QPushButton *button, bool save, bool version1, auto action, std::function<bool()> ready = {}) {
        connect(button, &QPushButton::clicked, this, [this, save, version1, action, ready] {
            // Only Save as Version 1 has a readiness check; CanSaveOld shows its own message when
            // it refuses.
            if (ready && !ready())
                return;
            TFileQuestion question;
            question.Save = save;
            question.Version1 = version1;
            question.Suffix = version1 ? kVersion1Suffix : QStringLiteral("scn");
            // Stored scans always use kFilter; version-1 saving offers only .scn1, version-1
            // opening both extensions.
            question.Filter = !version1 ? kFilter : save ? kSaveVersion1Filter : kOpenVersion1Filter;
            question.Start = version1 ? Version1Folder() : DialogFolder();
            // Proposes the last opened file's base name with .scn1: after opening run7.scn, saving
            // as version 1 starts at run7.scn1 in the version-1 folder.
            if (version1 && save && !lastBaseName_.isEmpty())
                question.Start = QDir(question.Start).filePath(lastBaseName_ + u'.' + kVersion1Suffix);
            QString file = AskFile(question);
            if (file.isEmpty())
                return;
            // A name typed without an extension gets its kind's.
            if (save && QFileInfo(file).suffix().isEmpty())
                file += u'.' + question.Suffix;
            // lastFolder_ follows every dialog; lastVersion1Folder_ follows only version-1
            // dialogs.
            lastFolder_ = QFileInfo(file).absolutePath();
            if (version1)
                lastVersion1Folder_ = lastFolder_;
            // The base name is remembered only from opened files.
            if (!save)
                lastBaseName_ = QFileInfo(file).completeBaseName();
            action(file);
        });
    };
    onFile(BOpenOld, false, true, [this](const QString &file) { transmute_.OpenOld(file); });
    onFile(BOpenNew, false, false, [this](const QString &file) {
        transmute_.OpenNew(file);
        ShowMemo();
    });
    onFile(
        BSaveOld, true, true, [this](const QString &file) { transmute_.SaveOld(file); },
        [this] { return transmute_.CanSaveOld(); });
    onFile(BSaveNew, true, false, [this](const QString &file) {
        // The editor's text is taken first so that edits reach the saved extra block.
        TakeMemo();
        transmute_.SaveNew(file);
    });
    connect(BOldToNew, &QPushButton::clicked, this, [this] {
        transmute_.OldToNew();
        // Shown even after a failed conversion, when Memo is unchanged.
        ShowMemo();
    });
    connect(BNewToOld, &QPushButton::clicked, this, [this] { transmute_.NewToOld(); });
}

QString TTransmuteForm::DialogFolder() const
{
    return ScanDialogFolder(lastFolder_);
}

QString TTransmuteForm::Version1Folder() const
{
    // The last version-1 folder if it still exists, else Documents if it exists, else the home
    // folder.
    if (!lastVersion1Folder_.isEmpty() && QFileInfo(lastVersion1Folder_).isDir())
        return lastVersion1Folder_;
    const QString documents = GetSpecialFolderPath(CSIDL_PERSONAL);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void TTransmuteForm::ShowMemo()
{
    // Memo items become editor lines; TakeMemo splits them back.
    Memo1->setPlainText(transmute_.Memo.join(u'\n'));
}

void TTransmuteForm::TakeMemo()
{
    // Each newline starts an item, so n editor lines give n items and an empty editor gives one
    // empty item.
    transmute_.Memo = Memo1->toPlainText().split(u'\n');
}
