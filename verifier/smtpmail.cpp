#include "smtpmail.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

QByteArray Base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + "\r\n";
    return lines;
}

// A header text outside ASCII goes as an encoded word.
QByteArray HeaderText(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 126 || c.unicode() < 32)
            return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
    return text.toLatin1();
}

class TSmtpSession {
public:
    explicit TSmtpSession(const TSmtpAccount &account) : account_(account) {}

    QString Run(const TSmtpMessage &message)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        QList<QSslCertificate> cas = tls.caCertificates();
        cas += account_.ExtraCaCertificates;
        tls.setCaCertificates(cas);
        socket_.setSslConfiguration(tls);
        socket_.setPeerVerifyName(account_.Host);

        const bool implicitTls = account_.Port == 465;
        if (implicitTls)
            socket_.connectToHostEncrypted(account_.Host, static_cast<quint16>(account_.Port));
        else
            socket_.connectToHost(account_.Host, static_cast<quint16>(account_.Port));
        if (!socket_.waitForConnected(account_.TimeoutMs))
            return QStringLiteral("Cannot connect to %1:%2: %3").arg(account_.Host).arg(account_.Port).arg(socket_.errorString());
        if (implicitTls && !socket_.waitForEncrypted(account_.TimeoutMs))
            return TlsFailure();
        if (!Expect(220))
            return failure_;
        if (!Hello())
            return failure_;
        if (!socket_.isEncrypted() && extensions_.contains(QStringLiteral("STARTTLS"))) {
            if (!Command("STARTTLS", 220))
                return failure_;
            socket_.startClientEncryption();
            if (!socket_.waitForEncrypted(account_.TimeoutMs))
                return TlsFailure();
            if (!Hello())
                return failure_;
        }
        if (account_.AuthType != 0 && !Login())
            return failure_;

        if (!Command("MAIL FROM:<" + message.From.trimmed().toUtf8() + '>', 250))
            return failure_;
        const QStringList recipients = message.To.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts);
        if (recipients.isEmpty())
            return QStringLiteral("No recipient");
        for (const QString &to : recipients)
            if (!Command("RCPT TO:<" + to.trimmed().toUtf8() + '>', 250, 251))
                return failure_;
        if (!Command("DATA", 354))
            return failure_;
        QByteArray boundary = "=_qelvar_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        QByteArray data = MimeMessage(message, boundary);
        // Lines that begin with a dot get a second one.
        data.replace("\r\n.", "\r\n..");
        if (data.startsWith('.'))
            data.prepend('.');
        if (!Command(data + "\r\n.", 250))
            return failure_;
        Command("QUIT", 221);
        socket_.disconnectFromHost();
        return QString();
    }

private:
    QString TlsFailure()
    {
        QStringList errors;
        for (const QSslError &error : socket_.sslHandshakeErrors())
            errors << error.errorString();
        if (errors.isEmpty())
            errors << socket_.errorString();
        return QStringLiteral("TLS with %1 failed: %2").arg(account_.Host, errors.join(QStringLiteral("; ")));
    }

    bool Hello()
    {
        if (!Command("EHLO localhost", 250))
            return false;
        extensions_.clear();
        for (const QString &line : reply_.split(u'\n', Qt::SkipEmptyParts))
            extensions_ << line.mid(4).trimmed().toUpper();
        return true;
    }

    bool Offers(const QString &extension, const QString &mechanism) const
    {
        for (const QString &line : extensions_)
            if (line.startsWith(extension) && line.mid(extension.size()).split(u' ', Qt::SkipEmptyParts).contains(mechanism))
                return true;
        return false;
    }

    bool Login()
    {
        // A password never crosses the wire in the clear.
        if (!socket_.isEncrypted()) {
            failure_ = QStringLiteral("%1 offers no TLS: the login is not sent").arg(account_.Host);
            return false;
        }
        const QByteArray user = account_.UserName.toUtf8(), password = account_.Password.toUtf8();
        bool accepted;
        if (Offers(QStringLiteral("AUTH"), QStringLiteral("PLAIN")) || !Offers(QStringLiteral("AUTH"), QStringLiteral("LOGIN"))) {
            accepted = Command("AUTH PLAIN " + (QByteArray(1, '\0') + user + '\0' + password).toBase64(), 235, 0, false);
        } else {
            accepted = Command("AUTH LOGIN", 334) && Command(user.toBase64(), 334, 0, false) &&
                       Command(password.toBase64(), 235, 0, false);
        }
        if (!accepted)
            failure_ = QStringLiteral("Login refused: %1").arg(lastLine_);
        return accepted;
    }

    // Sends a line (unless empty) and reads the reply; true for the
    // expected code. The line itself is never part of an error text.
    bool Command(const QByteArray &line, int expected, int alternative = 0, bool showLine = true)
    {
        socket_.write(line + "\r\n");
        if (!Expect(expected, alternative)) {
            if (showLine && !line.contains('\n'))
                failure_ = QStringLiteral("%1: %2").arg(QString::fromUtf8(line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' '))), failure_);
            return false;
        }
        return true;
    }

    bool Expect(int expected, int alternative = 0)
    {
        reply_.clear();
        QByteArray line;
        for (;;) {
            while (!socket_.canReadLine()) {
                if (!socket_.waitForReadyRead(account_.TimeoutMs)) {
                    failure_ = QStringLiteral("No answer from %1: %2").arg(account_.Host, socket_.errorString());
                    return false;
                }
            }
            line = socket_.readLine();
            reply_ += QString::fromUtf8(line).trimmed() + u'\n';
            if (line.size() < 4 || line[3] != '-')
                break;
        }
        lastLine_ = QString::fromUtf8(line).trimmed();
        const int code = line.left(3).toInt();
        if (code == expected || (alternative && code == alternative))
            return true;
        failure_ = lastLine_;
        return false;
    }

    const TSmtpAccount &account_;
    QSslSocket socket_;
    QStringList extensions_;
    QString reply_, lastLine_, failure_;
};

} // namespace

QByteArray MimeMessage(const TSmtpMessage &message, const QByteArray &boundary)
{
    QByteArray text;
    text += "From: <" + message.From.toUtf8() + ">\r\n";
    text += "To: " + message.To.toUtf8() + "\r\n";
    text += "Subject: " + HeaderText(message.Subject) + "\r\n";
    text += "Date: " + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss t")).toLatin1() + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    text += Base64Lines(message.Body.join(QStringLiteral("\r\n")).toUtf8());
    text += "--" + boundary + "\r\n";
    const QByteArray name = HeaderText(message.AttachmentName);
    text += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    text += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    text += Base64Lines(message.Attachment);
    text += "--" + boundary + "--\r\n";
    return text;
}

QString SendMail(const TSmtpAccount &account, const TSmtpMessage &message)
{
    TSmtpSession session(account);
    return session.Run(message);
}
