#include "emailscan.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>

#include "ScanUtils.h"
#include "TextFormat.h"
#include "commandform.h"
#include "configure.h"
#include "forms.h"
#include "scanfiles.h"
#include "scanroad.h"
#include "settings.h"
#include "smtpmail.h"

namespace {

TAddressPrompt &AddressPrompt()
{
    static TAddressPrompt prompt;
    return prompt;
}

QList<QSslCertificate> &ExtraTrust()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}

bool AskAddress(QString &address)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(CommandForm, QStringLiteral("Address"),
                                                 QStringLiteral("Enter destination address"), QLineEdit::Normal,
                                                 address, &ok);
    if (ok)
        address = answer;
    return ok;
}

} // namespace

void SetEmailAddressPrompt(TAddressPrompt prompt)
{
    AddressPrompt() = std::move(prompt);
}

void SetEmailExtraTrust(const QList<QSslCertificate> &certificates)
{
    ExtraTrust() = certificates;
}

void EmailScanCommand()
{
    const TVerifierSettings &settings = ConfigureDlg->Settings;
    if (settings.SMTPServer.isEmpty() || settings.FromAddress.isEmpty()) {
        ScanPrompter().Message(QStringLiteral("You must configure your email address and SMTP server in the Setup "
                                              "dialog before you can email scan files"));
        return;
    }
    QString recipient = settings.DestinationAddress;
    if (settings.PromptForDestination &&
        !(AddressPrompt() ? AddressPrompt()(recipient) : AskAddress(recipient)))
        return;

    const QString file = TempScanFileName();
    if (!SaveScan(file, false))
        return;
    QFile saved(file);
    TSmtpMessage message;
    if (saved.open(QIODevice::ReadOnly))
        message.Attachment = saved.readAll();
    saved.close();
    QFile::remove(file);

    message.From = settings.FromAddress;
    message.To = recipient;
    message.Subject = Format(QStringLiteral("Qelvar Verifier scan file %s"), {QFileInfo(file).fileName()});
    message.Body = settings.EmailBody;
    message.AttachmentName = QFileInfo(file).fileName();

    TSmtpAccount account;
    account.Host = settings.SMTPServer;
    account.Port = settings.Port;
    account.AuthType = settings.AuthType;
    account.UserName = settings.UserName;
    account.Password = settings.Password;
    account.ExtraCaCertificates = ExtraTrust();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString error = SendMail(account, message);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        ScanPrompter().Message(Format(QStringLiteral("Cannot send email: %s"), {error}));
}

void ConnectEmailCommand()
{
    CommandForm->SetCommandHandler(TCommand::Email, [] { EmailScanCommand(); });
}
