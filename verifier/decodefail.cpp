/*
 * A dialog that asks for the data and symbology of a scan that could not be decoded. OK is enabled
 * only when both are given. Prefill loads them, Code and Symbology read them back, and the
 * symbology is the index into the fixed list.
 */
#include "decodefail.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDecodeFailDlg::TDecodeFailDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DecodeFailDlg"));
    setWindowTitle(QStringLiteral("Decode Failed!"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    LDecodeFailMsg = new QLabel(QStringLiteral("This scan could not be decoded. To treat it as a failing scan, enter the "
                                               "data and symbology of the code below and click \"OK\"."));
    LDecodeFailMsg->setWordWrap(true);
    ECode = new QLineEdit;
    CBSymbology = new QComboBox;
    CBSymbology->addItems({QStringLiteral("EAN"), QStringLiteral("Code 39"), QStringLiteral("ITF"),
                           QStringLiteral("Codabar"), QStringLiteral("Code 128"), QStringLiteral("GS1 Databar"),
                           QStringLiteral("MSI Plessey"), QStringLiteral("Code 93")});
    // Starts with no symbology chosen, which keeps OK disabled until one is picked.
    CBSymbology->setCurrentIndex(-1);
    OKBtn = new QPushButton(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LDecodeFailMsg);
    layout->addWidget(ECode);
    layout->addWidget(CBSymbology);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ECode, &QLineEdit::textChanged, this, &TDecodeFailDlg::SetOKBtnEnabled);
    connect(CBSymbology, &QComboBox::currentIndexChanged, this, &TDecodeFailDlg::SetOKBtnEnabled);
    SetOKBtnEnabled();
}

void TDecodeFailDlg::Prefill(const QString &code, int symbology)
{
    ECode->setText(code);
    // An index outside the list leaves no selection. For example, 8 with eight entries gives -1,
    // so OK stays disabled.
    CBSymbology->setCurrentIndex(symbology >= 0 && symbology < CBSymbology->count() ? symbology : -1);
    SetOKBtnEnabled();
}

QString TDecodeFailDlg::Code() const
{
    return ECode->text();
}

int TDecodeFailDlg::Symbology() const
{
    return CBSymbology->currentIndex();
}

void TDecodeFailDlg::SetOKBtnEnabled()
{
    // Every check also returns focus to the code field, including after a symbology pick.
    OKBtn->setEnabled(!ECode->text().isEmpty() && CBSymbology->currentIndex() >= 0);
    ECode->setFocus();
}

void TDecodeFailDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Rechecks on each show, so focus lands on the code field every time the dialog opens.
    SetOKBtnEnabled();
}
