// E-mail of a saved scan: a small SMTP client on Qt Network. The server's
// certificate is verified and TLS 1.2 or later is required whenever TLS is
// used (STARTTLS where the server offers it, TLS from the start on port
// 465); a login of any kind goes only over TLS. Errors never hold the
// password.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <atomic>

struct TSmtpAccount {
    QString Host;
    int Port = 25;
    // 0 no login; 1 the user name and password (PLAIN, or LOGIN where the
    // server offers only that); 2 SASL: the first of SaslMechanisms() that
    // the server offers.
    int AuthType = 0;
    QString UserName;
    QString Password;
    // Certificates trusted besides the system's (tests bring their own).
    QList<QSslCertificate> ExtraCaCertificates;
    // Each wait (the connection, TLS, a reply) and the whole exchange: a
    // server that answers a byte at a time holds the client no longer. A
    // reply is waited for once the server has taken every byte sent: until
    // then only the exchange's deadline counts, since a server that reads a
    // long message slowly acknowledges nothing for as long as its receive
    // buffer takes to drain, and cannot be told from one that stopped.
    int TimeoutMs = 10000;
    int DeadlineMs = 60000;
    // With no login, a server that offers no TLS takes the message in the
    // clear only when this is set (the operator was asked).
    bool AllowPlain = false;
};

// The longest reply line (with its code and CRLF) and the most lines of
// one reply that the client takes; a longer reply ends the exchange.
inline constexpr int kSmtpReplyLineMax = 512;
inline constexpr int kSmtpReplyLinesMax = 100;

// One exchange as the thread that waits on it sees it.
struct TSmtpExchange {
    // The operator's Cancel, set from any thread: the exchange ends at its
    // next wait (a tenth of a second at most) and says "Cancelled", unless
    // the server has taken the whole message by then: it cannot be taken
    // back, so the exchange waits for the server's answer to tell the
    // operator whether the mail went.
    std::atomic<bool> Cancel = false;
    // Nobody waits for the answer (the program ends): the exchange ends at
    // its next wait whatever it was doing.
    std::atomic<bool> Abandon = false;
    // The server took every byte of the message; its answer may not have
    // come yet.
    std::atomic<bool> Taken = false;
    // No login set, the server offers no TLS and AllowPlain is not set:
    // the exchange ended before the message was sent.
    bool PlainRefused = false;
    // The most bytes of the server's replies the client held at once.
    qint64 MostBuffered = 0;
    // The server took the message (its 250 to the end of the data): the
    // mail went, whatever the exchange does after (QUIT, Cancel).
    std::atomic<bool> Delivered = false;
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

// Sends the message; empty on success, else why not (with the server's own
// reply where it refused). Blocks until done, within the account's
// deadline: run it away from the window, with an exchange to cancel it.
QString SendMail(const TSmtpAccount &account, const TSmtpMessage &message, TSmtpExchange *exchange = nullptr);

// The SASL mechanisms of AuthType 2 as the server names them, most wanted
// first: CRAM-MD5, CRAM-SHA1, LOGIN, PLAIN, DIGEST-MD5, ANONYMOUS, EXTERNAL,
// OTP, SKEY. All but ANONYMOUS and EXTERNAL use the user name and password.
const QStringList &SaslMechanisms();

// The answers the mechanisms compute, open to known-answer tests.
namespace sasl {

// CRAM-MD5 / CRAM-SHA1: the user name, a space and the hex HMAC of the
// challenge keyed with the password.
QByteArray CramAnswer(QCryptographicHash::Algorithm algorithm, const QByteArray &user, const QByteArray &password,
                      const QByteArray &challenge);

// DIGEST-MD5 (qop "auth", no security layer): the answer to the server's
// first challenge with the client nonce `cnonce`, and in `proof` the
// rspauth value the server must send back. False, with `error`, for a
// challenge the client cannot answer.
bool DigestMd5Answer(const QByteArray &challenge, const QString &user, const QString &password,
                     const QByteArray &digestUri, const QByteArray &cnonce, QByteArray &answer, QByteArray &proof,
                     QString &error);

// The one-time password (8 bytes) of the pass phrase after `count` hashes
// of the seed and pass phrase with MD4, MD5 or SHA-1, as OTP and S/KEY
// servers check it.
QByteArray OneTimePassword(QCryptographicHash::Algorithm algorithm, const QByteArray &passPhrase,
                           const QByteArray &seed, int count);

}  // namespace sasl
