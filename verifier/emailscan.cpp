#include "emailscan.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QThread>

#include "ScanUtils.h"
#include "TextFormat.h"
#include "scanfiles.h"
#include "scanprompter.h"
#include "settings.h"
#include "smtpmail.h"
#include "verifierservices.h"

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

bool AskAddress(QWidget *parent, QString &address)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, QStringLiteral("Address"), QStringLiteral("Enter destination address"),
                              QLineEdit::Normal, address, &ok);
    if (ok)
        address = answer;
    return ok;
}

// The exchange with the server runs in a thread of its own while the
// window goes on drawing itself; what the operator types or clicks waits
// until the mail is sent or has failed.
QString SendAside(const TSmtpAccount &account, const TSmtpMessage &message)
{
    QString error;
    QEventLoop loop;
    QThread *thread = QThread::create([&] { error = SendMail(account, message); });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    delete thread;
    return error;
}

}  // namespace

void SetEmailAddressPrompt(TAddressPrompt prompt)
{
    AddressPrompt() = std::move(prompt);
}

void SetEmailExtraTrust(const QList<QSslCertificate> &certificates)
{
    ExtraTrust() = certificates;
}

void EmailScanCommand(TVerifierServices &services)
{
    const TVerifierSettings &settings = services.Settings();
    if (settings.SMTPServer.isEmpty() || settings.FromAddress.isEmpty()) {
        ScanPrompter().Message(QStringLiteral("You must configure your email address and SMTP server in the Setup "
                                              "dialog before you can email scan files"));
        return;
    }
    QString recipient = settings.DestinationAddress;
    if (settings.PromptForDestination
        && !(AddressPrompt() ? AddressPrompt()(recipient) : AskAddress(services.Windows.Main, recipient)))
        return;

    const QString file = TempScanFileName();
    if (!SaveScan(services, file, false, TScanSave::Temporary))
        return;
    // The saved file goes at once: what is sent is its bytes.
    QFile saved(file);
    TSmtpMessage message;
    bool read = saved.open(QIODevice::ReadOnly);
    if (read) {
        message.Attachment = saved.readAll();
        read = saved.error() == QFileDevice::NoError;
    }
    const QString readError = saved.errorString();
    saved.close();
    QFile::remove(file);
    if (!read) {
        ScanPrompter().Message(
            Format(QStringLiteral("Cannot send email: %s"), {file + QStringLiteral(": ") + readError}));
        return;
    }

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
    const QString error = SendAside(account, message);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        ScanPrompter().Message(Format(QStringLiteral("Cannot send email: %s"), {error}));
}

void ConnectEmailCommand(TVerifierServices &services)
{
    services.MainWindow->SetCommandHandler(TCommand::Email, [&services] { EmailScanCommand(services); });
}
