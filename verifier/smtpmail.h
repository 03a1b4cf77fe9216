// E-mail of a saved scan: a small SMTP client on Qt Network. The server's
// certificate is verified and TLS 1.2 or later is required whenever TLS is
// used (STARTTLS where the server offers it, TLS from the start on port
// 465); a user name and password go only over TLS. Errors never hold the
// password.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

struct TSmtpAccount {
    QString Host;
    int Port = 25;
    // 0 no login; otherwise the user name and password over TLS.
    int AuthType = 0;
    QString UserName;
    QString Password;
    // Certificates trusted besides the system's (tests bring their own).
    QList<QSslCertificate> ExtraCaCertificates;
    int TimeoutMs = 10000;
};

struct TSmtpMessage {
    QString From;
    QString To;
    QString Subject;
    QStringList Body;
    QString AttachmentName;
    QByteArray Attachment;
};

// The message as sent after DATA (without the closing dot).
QByteArray MimeMessage(const TSmtpMessage &message, const QByteArray &boundary);

// Sends the message; empty on success, else why not.
QString SendMail(const TSmtpAccount &account, const TSmtpMessage &message);
