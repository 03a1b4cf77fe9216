/*
 * Builds a modal password prompt with a label, a masked edit and OK/Cancel buttons. AskPassword
 * reuses this one dialog, resetting caption, prompt and edit before each modal run. Focus goes to
 * the edit whenever the dialog is shown or becomes active again.
 */
#include "setupass.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TSetupPasswordDlg::TSetupPasswordDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SetupPasswordDlg"));
    setWindowTitle(QStringLiteral("Password Dialog"));
    auto *layout = new QVBoxLayout(this);
    Prompt = new QLabel(QStringLiteral("Enter password:"));
    Prompt->setObjectName(QStringLiteral("Prompt"));
    Edit = new QLineEdit;
    Edit->setObjectName(QStringLiteral("Password"));
    Edit->setEchoMode(QLineEdit::Password);
    Edit->setMinimumWidth(220);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Prompt);
    layout->addWidget(Edit);
    layout->addWidget(buttons);
    // With a fixed size constraint the dialog takes its contents' size and cannot be resized by
    // the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TSetupPasswordDlg::AskPassword(const QString &caption, const QString &prompt, QString &text)
{
    setWindowTitle(caption);
    Prompt->setText(prompt);
    Edit->clear();
    const bool ok = exec() == QDialog::Accepted;
    // Cancel yields an empty text. The edit is emptied again afterwards so the typed password does
    // not stay in the widget.
    text = ok ? Edit->text() : QString();
    Edit->clear();
    return ok;
}

void TSetupPasswordDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit->setFocus();
}

void TSetupPasswordDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Edit->setFocus();
}
