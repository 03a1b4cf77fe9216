#include "emailscan.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "EndSignals.h"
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

// Once the server has the whole message, the operator's close of the
// sending box (Escape, the window's close button) would leave him with
// no word of the answer: the box stays until it comes. A signal still
// closes it.
class TStayWhileTaken : public QObject {
public:
    explicit TStayWhileTaken(const TSmtpExchange &exchange) : exchange_(exchange) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool operatorsClose =
            event->type() == QEvent::Close
            || (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape);
        if (operatorsClose && exchange_.Taken && !TEndSignals::Ending()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const TSmtpExchange &exchange_;
};

// The exchange with the server runs in a thread of its own while the
// window goes on drawing itself; a box with Cancel stands in front of it
// meanwhile. The operator's Cancel ends the exchange at its next wait
// until the server has the whole message; from then on the box waits for
// the server's answer, which says whether the mail went. The box closed
// without its button (a signal closes it) or the program's loop ended
// abandon the exchange whatever it does; the thread never waits on this
// one.
QString SendAside(const TSmtpAccount &account, const TSmtpMessage &message, TSmtpExchange &exchange, QWidget *parent)
{
    QString error;
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(),
                    QStringLiteral("Sending the scan to %1...").arg(account.Host), QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("EmailSending"));
    box.setWindowModality(Qt::ApplicationModal);
    QObject::connect(&box, &QDialog::finished, [&exchange] {
        if (TEndSignals::Ending())
            exchange.Abandon = true;
        else
            exchange.Cancel = true;
    });
    TStayWhileTaken stay(exchange);
    box.installEventFilter(&stay);
    QTimer taken;
    QObject::connect(&taken, &QTimer::timeout, &box, [&] {
        if (!exchange.Taken)
            return;
        taken.stop();
        box.setText(QStringLiteral("%1 has the whole scan: waiting for its answer...").arg(account.Host));
        box.button(QMessageBox::Cancel)->setEnabled(false);
    });
    taken.start(100);
    QEventLoop loop;
    QThread *thread = QThread::create([&] { error = SendMail(account, message, &exchange); });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    box.show();
    loop.exec();
    if (!thread->isFinished())
        exchange.Abandon = true;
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

    // Once the server took the message the mail went, even when Cancel
    // came while the exchange was ending: the operator must not send it
    // again.
    const auto sent = [&](const TSmtpExchange &done) {
        if (!done.Delivered)
            return false;
        services.MainWindow->SetInfoPanel(
            done.Cancel ? Format(QStringLiteral("Scan sent by email to %s (the server had taken it before Cancel)"),
                                 {recipient})
                        : Format(QStringLiteral("Scan sent by email to %s"), {recipient}));
        return true;
    };
    // A line from the send before would tell of this one while it fails.
    services.MainWindow->SetInfoPanel(QString());
    TSmtpExchange exchange;
    QString error = SendAside(account, message, exchange, services.Windows.Main);
    if (sent(exchange))
        return;
    // Cancelled before the server had the message: the operator knows, or
    // nobody is there. Once it had it, what became of it is his to know.
    if (exchange.Abandon || (exchange.Cancel && !exchange.Taken))
        return;
    if (exchange.PlainRefused) {
        // No login and no TLS: the scan would cross the network as it is.
        if (!ScanPrompter().Question(
                Format(QStringLiteral("%s offers no TLS: the scan would be sent unencrypted. Send it anyway?"),
                       {account.Host})))
            return;
        account.AllowPlain = true;
        TSmtpExchange plain;
        error = SendAside(account, message, plain, services.Windows.Main);
        if (sent(plain) || plain.Abandon || (plain.Cancel && !plain.Taken))
            return;
    }
    if (!error.isEmpty())
        ScanPrompter().Message(Format(QStringLiteral("Cannot send email: %s"), {error}));
}

void ConnectEmailCommand(TVerifierServices &services)
{
    services.MainWindow->SetCommandHandler(TCommand::Email, [&services] { EmailScanCommand(services); });
}
