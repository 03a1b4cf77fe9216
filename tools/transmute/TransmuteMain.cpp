#include "TransmuteMain.h"

#include "AppFolders.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kFilter = QStringLiteral("Scan Files (*.scn);;All Files (*)");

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
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {BOpenOld, BOpenNew, BSaveOld, BSaveNew, BOldToNew, BNewToOld})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Memo1, 1);

    transmute_.ShowMessage = [this](const QString &message) {
        QMessageBox::information(this, QStringLiteral("Scan Conversion Utility"), message);
    };
    ShowMemo();

    AskFile = [this](bool save, const QString &folder) {
        return save ? QFileDialog::getSaveFileName(this, QString(), folder, kFilter)
                    : QFileDialog::getOpenFileName(this, QString(), folder, kFilter);
    };
    // Each file button asks for its file first; a cancelled dialog does
    // nothing. A button that has nothing to act on says so without asking.
    auto onFile = [this](QPushButton *button, bool save, auto action, std::function<bool()> ready = {}) {
        connect(button, &QPushButton::clicked, this, [this, save, action, ready] {
            if (ready && !ready())
                return;
            const QString file = AskFile(save, DialogFolder());
            if (file.isEmpty())
                return;
            lastFolder_ = QFileInfo(file).absolutePath();
            action(file);
        });
    };
    onFile(BOpenOld, false, [this](const QString &file) { transmute_.OpenOld(file); });
    onFile(BOpenNew, false, [this](const QString &file) {
        transmute_.OpenNew(file);
        ShowMemo();
    });
    onFile(
        BSaveOld, true, [this](const QString &file) { transmute_.SaveOld(file); },
        [this] { return transmute_.CanSaveOld(); });
    onFile(BSaveNew, true, [this](const QString &file) {
        TakeMemo();
        transmute_.SaveNew(file);
    });
    connect(BOldToNew, &QPushButton::clicked, this, [this] {
        transmute_.OldToNew();
        ShowMemo();
    });
    connect(BNewToOld, &QPushButton::clicked, this, [this] { transmute_.NewToOld(); });
}

QString TTransmuteForm::DialogFolder() const
{
    return ScanDialogFolder(lastFolder_);
}

void TTransmuteForm::ShowMemo()
{
    Memo1->setPlainText(transmute_.Memo.join(u'\n'));
}

void TTransmuteForm::TakeMemo()
{
    transmute_.Memo = Memo1->toPlainText().split(u'\n');
}
