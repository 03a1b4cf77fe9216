// E-mail of scans against a small SMTP server that the test runs on the
// loopback address in a thread of its own, with STARTTLS on a certificate
// made by the openssl command line: what reaches the server (login,
// subject, the attachment's bytes), and that an untrusted certificate, a
// refused login or a server without TLS sends nothing and says why without
// the password.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include "ScanUtils.h"
#include "TextFormat.h"
#include "emailscan.h"
#include "scanfiles.h"
#include "scanroad_fixture.h"
#include "smtpmail.h"

namespace {

// One SMTP session, served from its own thread with blocking sockets.
// Keeps an accepted connection's descriptor instead of wrapping it in a
// plain socket: the server's TLS socket takes it over whole.
class TDescriptorListener : public QTcpServer {
public:
    qintptr Descriptor = -1;

protected:
    void incomingConnection(qintptr descriptor) override { Descriptor = descriptor; }
};

class TSmtpServer : public QThread {
public:
    TSmtpServer(QSslCertificate certificate, QSslKey key, bool offerTls, QByteArray password)
        : certificate_(std::move(certificate)), key_(std::move(key)), offerTls_(offerTls), password_(std::move(password))
    {
        listener_.listen(QHostAddress::LocalHost);
        listener_.moveToThread(this);
    }
    ~TSmtpServer() override { wait(); }
    quint16 Port() const { return listener_.serverPort(); }
    QStringList Commands; // every command line received, in order
    QByteArray Login;     // "user\0password" of AUTH PLAIN
    QByteArray Data;      // the message after DATA

protected:
    void run() override
    {
        if (!listener_.waitForNewConnection(10000) || listener_.Descriptor < 0)
            return;
        QSslSocket socket;
        socket.setSocketDescriptor(listener_.Descriptor);
        auto say = [&](const QByteArray &line) {
            socket.write(line + "\r\n");
            socket.flush();
        };
        auto readLine = [&](QByteArray &line) {
            while (!socket.canReadLine())
                if (!socket.waitForReadyRead(10000))
                    return false;
            line = socket.readLine().trimmed();
            return true;
        };
        say("220 loopback ESMTP");
        QByteArray line;
        while (readLine(line)) {
            Commands << QString::fromUtf8(line);
            const QByteArray verb = line.split(' ').first().toUpper();
            if (verb == "EHLO") {
                say("250-loopback");
                if (offerTls_ && !socket.isEncrypted())
                    say("250-STARTTLS");
                say("250 AUTH PLAIN LOGIN");
            } else if (verb == "STARTTLS") {
                say("220 go ahead");
                socket.setLocalCertificate(certificate_);
                socket.setPrivateKey(key_);
                socket.startServerEncryption();
                if (!socket.waitForEncrypted(10000))
                    return;
            } else if (verb == "AUTH") {
                Login = QByteArray::fromBase64(line.split(' ').value(2)).mid(1);
                say(Login.split('\0').value(1) == password_ ? "235 2.7.0 accepted" : "535 5.7.8 credentials invalid");
            } else if (verb == "MAIL" || verb == "RCPT") {
                say("250 ok");
            } else if (verb == "DATA") {
                say("354 go on");
                while (readLine(line) && line != ".")
                    Data += line + "\n";
                say("250 queued");
            } else if (verb == "QUIT") {
                say("221 bye");
                socket.waitForBytesWritten(1000);
                return;
            } else {
                say("502 unknown");
            }
        }
    }

private:
    TDescriptorListener listener_;
    QSslCertificate certificate_;
    QSslKey key_;
    bool offerTls_;
    QByteArray password_;
};

// The attachment's bytes of a received message.
QByteArray AttachmentOf(const QByteArray &data)
{
    const qsizetype header = data.indexOf("Content-Disposition: attachment");
    const qsizetype start = data.indexOf("\n\n", header);
    const qsizetype end = data.indexOf("--", start);
    if (header < 0 || start < 0 || end < 0)
        return {};
    return QByteArray::fromBase64(data.mid(start + 2, end - start - 2).replace("\n", ""));
}

class Email : public ScanRoadFixture {
protected:
    void SetUp() override
    {
        ScanRoadFixture::SetUp();
        ASSERT_TRUE(keys_.isValid());
        QProcess openssl;
        openssl.setWorkingDirectory(keys_.path());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                       QStringLiteral("cert.pem"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        certificate_ = QSslCertificate::fromPath(QDir(keys_.path()).filePath(QStringLiteral("cert.pem"))).value(0);
        QFile keyFile(QDir(keys_.path()).filePath(QStringLiteral("key.pem")));
        ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
        key_ = QSslKey(keyFile.readAll(), QSsl::Rsa);
        ASSERT_FALSE(certificate_.isNull());
        ASSERT_FALSE(key_.isNull());
        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        TVerifierSettings &settings = ConfigureDlg->Settings;
        settings.AutoSaveData = Qt::Unchecked;
        settings.AutoSaveEnable = Qt::Unchecked;
        settings.SMTPServer = QStringLiteral("127.0.0.1");
        settings.FromAddress = QStringLiteral("line4@plant.example");
        settings.DestinationAddress = QStringLiteral("quality@plant.example");
        settings.AuthType = 1;
        settings.UserName = QStringLiteral("line4");
        settings.Password = QStringLiteral("s3cret-pw");
        settings.EmailBody = {QStringLiteral("Scan from line 4"), QStringLiteral("Lot 7")};
    }
    void TearDown() override
    {
        SetEmailExtraTrust({});
        SetEmailAddressPrompt(nullptr);
        ScanRoadFixture::TearDown();
    }
    QTemporaryDir keys_;
    QSslCertificate certificate_;
    QSslKey key_;
};

} // namespace

// The scan goes over STARTTLS after the login: the subject names the
// saved file, the body is the setting's, the attachment is the stored scan
// byte for byte.
TEST_F(Email, ScanIsSentAsAnAttachmentOverTls)
{
    CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    ASSERT_EQ(Count(), 1);
    const QString reference = Path("reference.scn");
    ASSERT_TRUE(SaveScan(reference, false));

    TSmtpServer server(certificate_, key_, true, "s3cret-pw");
    ConfigureDlg->Settings.Port = server.Port();
    SetEmailExtraTrust({certificate_});
    server.start();
    EmailScanCommand();
    server.wait();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    EXPECT_EQ(server.Login, QByteArray("line4\0s3cret-pw", 15));
    EXPECT_TRUE(server.Commands.contains(QStringLiteral("STARTTLS")));
    EXPECT_TRUE(server.Commands.contains(QStringLiteral("RCPT TO:<quality@plant.example>")));
    const QByteArray data = server.Data;
    const qsizetype subject = data.indexOf("Subject: Qelvar Verifier scan file ");
    ASSERT_GE(subject, 0) << data.toStdString();
    const QByteArray name = data.mid(subject + 35, data.indexOf('\n', subject) - subject - 35);
    EXPECT_TRUE(name.startsWith("5901234123457-") && name.endsWith(".scn")) << name.toStdString();
    EXPECT_TRUE(data.contains("filename=\"" + name + "\"")) << data.toStdString();
    EXPECT_EQ(AttachmentOf(data), ReadFile(reference));
    // The saved file goes once it is sent.
    EXPECT_FALSE(QFile::exists(QFileInfo(TempScanFileName()).absolutePath() + u'/' + QString::fromLatin1(name)));
}

// Nothing is sent when the certificate is not trusted, the login is
// refused or the server offers no TLS for the password; the operator is
// told why, never with the password.
TEST_F(Email, FailuresSendNothingAndKeepThePasswordOut)
{
    CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    struct Case {
        const char *name;
        bool trusted;
        bool offerTls;
        QByteArray serverPassword;
        QString message;
        bool loggedIn;
    };
    const QList<Case> cases = {
        {"untrusted certificate", false, true, "s3cret-pw", QStringLiteral("Cannot send email: TLS with 127.0.0.1 failed: "), false},
        {"refused login", true, true, "other", QStringLiteral("Cannot send email: Login refused: 535 5.7.8 credentials invalid"), true},
        {"no TLS", true, false, "s3cret-pw", QStringLiteral("Cannot send email: 127.0.0.1 offers no TLS: the login is not sent"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        TSmtpServer server(certificate_, key_, c.offerTls, c.serverPassword);
        ConfigureDlg->Settings.Port = server.Port();
        SetEmailExtraTrust(c.trusted ? QList<QSslCertificate>{certificate_} : QList<QSslCertificate>{});
        server.start();
        EmailScanCommand();
        server.wait();
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages[0].startsWith(c.message)) << prompter.messages[0].toStdString();
        EXPECT_FALSE(prompter.messages[0].contains(QStringLiteral("s3cret"))) << prompter.messages[0].toStdString();
        EXPECT_EQ(!server.Login.isEmpty(), c.loggedIn);
        for (const QString &command : server.Commands)
            EXPECT_FALSE(command.startsWith(QStringLiteral("MAIL"))) << command.toStdString();
        EXPECT_TRUE(server.Data.isEmpty());
    }
}

// Missing settings and a cancelled address prompt end the command before
// anything is saved or sent.
TEST_F(Email, UnconfiguredOrCancelledSendsNothing)
{
    CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    int prompts = 0;
    SetEmailAddressPrompt([&](QString &address) {
        ++prompts;
        EXPECT_EQ(address, QStringLiteral("quality@plant.example"));
        return false;
    });
    ConfigureDlg->Settings.PromptForDestination = true;
    ConfigureDlg->Settings.Port = 1; // nothing listens: a send would fail loudly
    EmailScanCommand();
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();

    ConfigureDlg->Settings.SMTPServer.clear();
    EmailScanCommand();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("You must configure your email address and SMTP server in the "
                                                            "Setup dialog before you can email scan files")});
}
