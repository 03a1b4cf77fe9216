#include "smtpmail.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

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

// Directives of a DIGEST-MD5 challenge: name=value or name="quoted value",
// separated by commas; names in lower case. False for a malformed text.
bool DigestDirectives(const QByteArray &text, QList<QPair<QByteArray, QByteArray>> &directives)
{
    qsizetype i = 0;
    const auto skip = [&] {
        while (i < text.size()
               && (text[i] == ' ' || text[i] == '\t' || text[i] == ',' || text[i] == '\r' || text[i] == '\n'))
            ++i;
    };
    for (skip(); i < text.size(); skip()) {
        const qsizetype equals = text.indexOf('=', i);
        if (equals < 0)
            return false;
        const QByteArray name = text.mid(i, equals - i).trimmed().toLower();
        i = equals + 1;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        QByteArray value;
        if (i < text.size() && text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size())
                    return false;
                if (text[i] == '"')
                    break;
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value += text[i];
            }
            ++i;
        } else {
            const qsizetype comma = text.indexOf(',', i);
            value = text.mid(i, comma < 0 ? -1 : comma - i).trimmed();
            i = comma < 0 ? text.size() : comma;
        }
        if (name.isEmpty())
            return false;
        directives.append({name, value});
    }
    return true;
}

QByteArray Quoted(const QByteArray &value)
{
    QByteArray quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// Names and passwords are hashed in ISO 8859-1 unless the server chose
// UTF-8 and the text has characters beyond it.
QByteArray DigestHashForm(const QString &text, bool utf8)
{
    if (utf8)
        for (QChar c : text)
            if (c.unicode() > 0xff)
                return text.toUtf8();
    return text.toLatin1();
}

QByteArray Md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// The 64 bits of a digest, folded as OTP (and S/KEY) fold them: MD4 and
// MD5 XOR their two halves; SHA-1 XORs its five words into two, each
// kept in the little-endian order in which those values were defined.
QByteArray OtpFold(QCryptographicHash::Algorithm algorithm, const QByteArray &data)
{
    const QByteArray digest = QCryptographicHash::hash(data, algorithm);
    QByteArray folded(8, '\0');
    if (algorithm == QCryptographicHash::Sha1) {
        quint32 words[5];
        for (int w = 0; w < 5; ++w)
            words[w] = qFromBigEndian<quint32>(digest.constData() + 4 * w);
        qToLittleEndian<quint32>(words[0] ^ words[2] ^ words[4], folded.data());
        qToLittleEndian<quint32>(words[1] ^ words[3], folded.data() + 4);
    } else {
        for (int b = 0; b < 8; ++b)
            folded[b] = static_cast<char>(digest[b] ^ digest[b + 8]);
    }
    return folded;
}

// A one-time password challenge: sequence number and seed, which RFC 2289
// bounds (9999 at the most, 1 to 16 letters and digits) so that no server
// can keep the client hashing for ever.
bool OtpSequence(const QByteArray &countText, const QByteArray &seed, int &count)
{
    bool number = false;
    count = countText.toInt(&number);
    bool seedOk = !seed.isEmpty() && seed.size() <= 16;
    for (char c : seed)
        seedOk = seedOk && std::isalnum(static_cast<unsigned char>(c));
    return number && count >= 0 && count <= 9999 && seedOk;
}

// One SASL exchange: the initial response sent with AUTH (when the
// mechanism has one) and the answer to each challenge in turn; an answer
// that fails abandons the login with its error.
struct TSasl {
    std::optional<QByteArray> Initial;
    std::function<bool(int step, const QByteArray &challenge, QByteArray &answer, QString &error)> Answer;
};

// Each step answered from a list; a further challenge is not expected.
TSasl Steps(std::optional<QByteArray> initial, QList<QByteArray> answers)
{
    return {std::move(initial), [answers](int step, const QByteArray &, QByteArray &answer, QString &) {
                if (step >= answers.size())
                    return false;
                answer = answers[step];
                return true;
            }};
}

TSasl MakeSasl(const QString &mechanism, const TSmtpAccount &account)
{
    const QByteArray user = account.UserName.toUtf8(), password = account.Password.toUtf8();
    if (mechanism == u"PLAIN")
        return Steps('\0' + user + '\0' + password, {});
    if (mechanism == u"LOGIN")
        return Steps(std::nullopt, {user, password});
    if (mechanism == u"ANONYMOUS" || mechanism == u"EXTERNAL")
        return Steps(QByteArray(), {});
    if (mechanism == u"CRAM-MD5" || mechanism == u"CRAM-SHA1") {
        const auto algorithm = mechanism == u"CRAM-MD5" ? QCryptographicHash::Md5 : QCryptographicHash::Sha1;
        return {std::nullopt, [=](int step, const QByteArray &challenge, QByteArray &answer, QString &) {
                    if (step != 0)
                        return false;
                    answer = sasl::CramAnswer(algorithm, user, password, challenge);
                    return true;
                }};
    }
    if (mechanism == u"DIGEST-MD5") {
        auto proof = std::make_shared<QByteArray>();
        const QByteArray uri = "smtp/" + account.Host.toUtf8();
        const QString userName = account.UserName, passwordText = account.Password;
        return {std::nullopt, [=](int step, const QByteArray &challenge, QByteArray &answer, QString &error) {
                    if (step == 0) {
                        const QByteArray cnonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16)
                                                  + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
                        return sasl::DigestMd5Answer(challenge, userName, passwordText, uri, cnonce, answer, *proof,
                                                     error);
                    }
                    // The server shows that it knows the password too.
                    QList<QPair<QByteArray, QByteArray>> directives;
                    if (step == 1 && DigestDirectives(challenge, directives) && directives.size() == 1
                        && directives[0].first == "rspauth" && directives[0].second == *proof) {
                        answer.clear();
                        return true;
                    }
                    error = QStringLiteral("the server's DIGEST-MD5 proof is wrong");
                    return false;
                }};
    }
    if (mechanism == u"OTP") {
        return {'\0' + user, [=](int step, const QByteArray &challenge, QByteArray &answer, QString &error) {
                    static const QList<QPair<QByteArray, QCryptographicHash::Algorithm>> algorithms = {
                        {"otp-md4", QCryptographicHash::Md4},
                        {"otp-md5", QCryptographicHash::Md5},
                        {"otp-sha1", QCryptographicHash::Sha1}};
                    // "otp-md5 499 ke1234 ext": algorithm, sequence, seed
                    const QList<QByteArray> words = challenge.simplified().split(' ');
                    int count = 0;
                    for (const auto &[name, algorithm] : algorithms)
                        if (step == 0 && words.size() >= 3 && words[0].toLower() == name
                            && OtpSequence(words[1], words[2], count)) {
                            answer = "hex:" + sasl::OneTimePassword(algorithm, password, words[2], count).toHex();
                            return true;
                        }
                    error = QStringLiteral("the server's one-time password challenge is not usable");
                    return false;
                }};
    }
    if (mechanism == u"SKEY") {
        return {user, [=](int step, const QByteArray &challenge, QByteArray &answer, QString &error) {
                    const QList<QByteArray> words = challenge.simplified().split(' ');
                    int count = 0;
                    if (step != 0 || words.size() < 2 || !OtpSequence(words[0], words[1], count)) {
                        error = QStringLiteral("the server's one-time password challenge is not usable");
                        return false;
                    }
                    answer = sasl::OneTimePassword(QCryptographicHash::Md4, password, words[1], count);
                    return true;
                }};
    }
    return {};
}

class TSmtpSession {
public:
    TSmtpSession(const TSmtpAccount &account, TSmtpExchange &exchange) : account_(account), exchange_(exchange)
    {
        // What the server sends is taken a line at a time into pending_: the
        // socket holds no more than this beside it.
        socket_.setReadBufferSize(4 * kSmtpReplyLineMax);
        QObject::connect(&socket_, &QAbstractSocket::errorOccurred, [this] { socketFailed_ = true; });
    }
    ~TSmtpSession()
    {
        // An exchange given up before the server took the message ends with
        // a reset: a plain close would let the system deliver the rest of
        // the message after the operator was told it did not go.
        if (exchange_.Delivered)
            return;
        const linger reset = {1, 0};
        if (const qintptr descriptor = socket_.socketDescriptor(); descriptor >= 0)
            ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        socket_.abort();
    }

    QString Run(const TSmtpMessage &message)
    {
        exchangeTime_.start();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        // Qt looks the system's roots up as a handshake needs them, until a
        // list of authorities is set: the extra ones come with the system's
        // own then.
        if (!account_.ExtraCaCertificates.isEmpty())
            tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + account_.ExtraCaCertificates);
        socket_.setSslConfiguration(tls);
        socket_.setPeerVerifyName(account_.Host);

        const bool implicitTls = account_.Port == 465;
        if (implicitTls)
            socket_.connectToHostEncrypted(account_.Host, static_cast<quint16>(account_.Port));
        else
            socket_.connectToHost(account_.Host, static_cast<quint16>(account_.Port));
        if (!Await([this] { return socket_.state() == QAbstractSocket::ConnectedState; })) {
            if (!socketFailed_)
                return failure_;
            return QStringLiteral("Cannot connect to %1:%2: %3")
                .arg(account_.Host)
                .arg(account_.Port)
                .arg(socket_.errorString());
        }
        if (implicitTls && !AwaitEncrypted())
            return failure_;
        if (!Expect(220))
            return failure_;
        if (!Hello())
            return failure_;
        if (!socket_.isEncrypted() && extensions_.contains(QStringLiteral("STARTTLS"))) {
            if (!Command("STARTTLS", 220))
                return failure_;
            // Whatever came with the reply came in the clear: taken as the
            // first replies over TLS, it would let someone between choose
            // the extensions and shift every reply after.
            if (!pending_.isEmpty() || socket_.bytesAvailable() > 0) {
                socket_.abort();
                return QStringLiteral("%1 sent more than its reply to STARTTLS before TLS began (someone between may "
                                      "be changing the replies): nothing was sent")
                    .arg(account_.Host);
            }
            socket_.startClientEncryption();
            if (!AwaitEncrypted())
                return failure_;
            if (!Hello())
                return failure_;
        }
        if (account_.AuthType != 0 && !Login())
            return failure_;
        // Nothing crosses the network in the clear that the operator did
        // not agree to.
        if (!socket_.isEncrypted() && !account_.AllowPlain) {
            exchange_.PlainRefused = true;
            Command("QUIT", 221);
            return QStringLiteral("%1 offers no TLS: the scan is not sent unencrypted").arg(account_.Host);
        }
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
        messageSent_ = true;
        if (!Command(data + "\r\n.", 250))
            return failure_;
        exchange_.Delivered = true;
        Command("QUIT", 221);
        socket_.disconnectFromHost();
        return QString();
    }

private:
    // Runs the exchange's events until `ready` holds; false, with
    // failure_, once the socket failed, the exchange was cancelled, or the
    // wait's time or the exchange's deadline is out. Cancel is looked at
    // every tenth of a second.
    bool Await(const std::function<bool()> &ready)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            if (ready())
                return true;
            // The server is still taking what was sent: its answer cannot
            // come before the last byte, and the wait counts from there.
            const bool allTaken = Unsent() == 0;
            if (!allTaken)
                waited.restart();
            else if (messageSent_)
                exchange_.Taken = true;
            if (exchange_.Abandon || (exchange_.Cancel && (!exchange_.Taken || exchange_.Delivered))) {
                failure_ = QStringLiteral("Cancelled");
                return false;
            }
            if (socketFailed_) {
                failure_ = QStringLiteral("No answer from %1: %2").arg(account_.Host, socket_.errorString());
                return false;
            }
            const qint64 waitLeft = account_.TimeoutMs - waited.elapsed();
            const qint64 exchangeLeft = account_.DeadlineMs - exchangeTime_.elapsed();
            if (exchangeLeft <= 0 || waitLeft <= 0) {
                failure_ = exchangeLeft <= 0 ? QStringLiteral("%1 did not finish the exchange within %2 s")
                                                   .arg(account_.Host)
                                                   .arg(account_.DeadlineMs / 1000.0)
                                             : QStringLiteral("No answer from %1 within %2 s")
                                                   .arg(account_.Host)
                                                   .arg(account_.TimeoutMs / 1000.0);
                // A server that took every byte of the message may deliver
                // it all the same: the operator must not send it again
                // unasked.
                if (exchange_.Taken)
                    failure_ += QStringLiteral("; it took the whole message and may still deliver it");
                return false;
            }
            QEventLoop loop;
            const auto wake = [&loop] { loop.quit(); };
            QObject::connect(&socket_, &QIODevice::readyRead, &loop, wake);
            QObject::connect(&socket_, &QAbstractSocket::connected, &loop, wake);
            QObject::connect(&socket_, &QSslSocket::encrypted, &loop, wake);
            QObject::connect(&socket_, &QAbstractSocket::errorOccurred, &loop, wake);
            QTimer::singleShot(static_cast<int>(std::min<qint64>({waitLeft, exchangeLeft, 100})), &loop, wake);
            loop.exec();
        }
    }

    // Bytes sent that the server has not taken: those the socket still
    // holds (before and after encryption) and those the kernel holds until
    // the server acknowledges them.
    qint64 Unsent() const
    {
        qint64 held = socket_.bytesToWrite() + socket_.encryptedBytesToWrite();
        int queued = 0;
        if (const qintptr descriptor = socket_.socketDescriptor();
            descriptor >= 0 && ::ioctl(static_cast<int>(descriptor), SIOCOUTQ, &queued) == 0)
            held += queued;
        return held;
    }

    bool AwaitEncrypted()
    {
        if (Await([this] { return socket_.isEncrypted(); }))
            return true;
        if (socketFailed_)
            failure_ = TlsFailure();
        return false;
    }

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

    // The mechanisms of the server's AUTH line ("AUTH A B" or the older
    // "AUTH=A B").
    QStringList Offered() const
    {
        QStringList mechanisms;
        for (const QString &line : extensions_) {
            QStringList words = line.split(QRegularExpression(QStringLiteral("[ =]")), Qt::SkipEmptyParts);
            if (words.value(0) == u"AUTH")
                mechanisms += words.mid(1);
        }
        return mechanisms;
    }

    bool Login()
    {
        // No login of any kind goes without TLS: a password never crosses
        // the wire in the clear, nor does a challenge that could be guessed
        // against.
        if (!socket_.isEncrypted()) {
            failure_ = QStringLiteral("%1 offers no TLS: the login is not sent").arg(account_.Host);
            return false;
        }
        const QStringList offered = Offered();
        QString mechanism;
        if (account_.AuthType == 2) {
            for (const QString &wanted : SaslMechanisms())
                if (offered.contains(wanted)) {
                    mechanism = wanted;
                    break;
                }
            if (mechanism.isEmpty()) {
                failure_ = QStringLiteral("%1 offers no login mechanism of %2 (it offers: %3)")
                               .arg(account_.Host, SaslMechanisms().join(u' '),
                                    offered.isEmpty() ? QStringLiteral("none") : offered.join(u' '));
                return false;
            }
        } else {
            mechanism = offered.contains(QStringLiteral("PLAIN")) || !offered.contains(QStringLiteral("LOGIN"))
                            ? QStringLiteral("PLAIN")
                            : QStringLiteral("LOGIN");
        }
        return Authenticate(mechanism, MakeSasl(mechanism, account_));
    }

    // The AUTH exchange: 334 carries a challenge, 235 ends it well; what
    // the client sends is never part of an error text.
    bool Authenticate(const QString &mechanism, const TSasl &sasl)
    {
        QByteArray line = "AUTH " + mechanism.toLatin1();
        if (sasl.Initial)
            line += ' ' + (sasl.Initial->isEmpty() ? QByteArray("=") : sasl.Initial->toBase64());
        Send(line);
        for (int step = 0;; ++step) {
            const int code = Reply();
            if (code == 235)
                return true;
            if (code != 334) {
                if (code != 0)
                    failure_ = QStringLiteral("Login refused: %1").arg(lastLine_);
                return false;
            }
            const auto challenge = QByteArray::fromBase64Encoding(lastLine_.mid(4).trimmed().toLatin1(),
                                                                  QByteArray::AbortOnBase64DecodingErrors);
            QByteArray answer;
            QString error;
            if (!challenge || !sasl.Answer || !sasl.Answer(step, *challenge, answer, error)) {
                // "*" cancels the exchange; the server's reply to it is
                // not the reason.
                Send("*");
                Reply();
                failure_ = QStringLiteral("Login with %1 abandoned: %2")
                               .arg(mechanism,
                                    error.isEmpty() ? QStringLiteral("unexpected challenge from the server") : error);
                return false;
            }
            Send(answer.toBase64());
        }
    }

    void Send(const QByteArray &line) { socket_.write(line + "\r\n"); }

    // Sends a line and reads the reply; true for the expected code. Errors
    // name the command's verb with the server's reply.
    bool Command(const QByteArray &line, int expected, int alternative = 0)
    {
        Send(line);
        if (!Expect(expected, alternative)) {
            if (!line.contains('\n'))
                failure_ = QStringLiteral("%1: %2").arg(
                    QString::fromUtf8(line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' '))), failure_);
            return false;
        }
        return true;
    }

    bool Expect(int expected, int alternative = 0)
    {
        const int code = Reply();
        if (code == 0)
            return false;
        if (code == expected || (alternative && code == alternative))
            return true;
        failure_ = lastLine_;
        return false;
    }

    // Reads one reply, all of its lines; its code, or 0 with failure_ when
    // none came. A reply's lines are bounded (kSmtpReplyLineMax bytes
    // each, kSmtpReplyLinesMax of them): a server that sends more holds
    // the client's memory no further.
    int Reply()
    {
        reply_.clear();
        QByteArray line;
        for (int lines = 1;; ++lines) {
            if (!ReadLine(line))
                return 0;
            reply_ += QString::fromUtf8(line).trimmed() + u'\n';
            if (line.size() < 4 || line[3] != '-')
                break;
            if (lines == kSmtpReplyLinesMax) {
                failure_ = TooLong();
                return 0;
            }
        }
        lastLine_ = QString::fromUtf8(line).trimmed();
        return line.left(3).toInt();
    }

    QString TooLong() const
    {
        return QStringLiteral("%1: reply too long (over %2 lines, or a line over %3 bytes)")
            .arg(account_.Host)
            .arg(kSmtpReplyLinesMax)
            .arg(kSmtpReplyLineMax);
    }

    // One line of a reply, with its line end.
    bool ReadLine(QByteArray &line)
    {
        for (;;) {
            if (const qsizetype end = pending_.indexOf('\n'); end >= 0) {
                line = pending_.left(end + 1);
                pending_.remove(0, end + 1);
                return true;
            }
            if (pending_.size() >= kSmtpReplyLineMax) {
                failure_ = TooLong();
                return false;
            }
            if (socket_.bytesAvailable() > 0) {
                exchange_.MostBuffered = std::max(exchange_.MostBuffered, pending_.size() + socket_.bytesAvailable());
                pending_ += socket_.read(kSmtpReplyLineMax - pending_.size());
                continue;
            }
            // Bytes the server sent before it closed are read first.
            if (!Await([this] { return socket_.bytesAvailable() > 0; }))
                return false;
        }
    }

    const TSmtpAccount &account_;
    TSmtpExchange &exchange_;
    QElapsedTimer exchangeTime_;
    QSslSocket socket_;
    bool socketFailed_ = false;
    bool messageSent_ = false;  // the message's last line is on its way
    QByteArray pending_;        // read, not yet a whole line
    QStringList extensions_;
    QString reply_, lastLine_, failure_;
};

}  // namespace

QByteArray MimeMessage(const TSmtpMessage &message, const QByteArray &boundary)
{
    QByteArray text;
    text += "From: <" + message.From.toUtf8() + ">\r\n";
    text += "To: " + message.To.toUtf8() + "\r\n";
    text += "Subject: " + HeaderText(message.Subject) + "\r\n";
    text +=
        "Date: "
        + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss t")).toLatin1()
        + "\r\n";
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

QString SendMail(const TSmtpAccount &account, const TSmtpMessage &message, TSmtpExchange *exchange)
{
    TSmtpExchange own;
    TSmtpSession session(account, exchange ? *exchange : own);
    return session.Run(message);
}

const QStringList &SaslMechanisms()
{
    static const QStringList mechanisms = {
        QStringLiteral("CRAM-MD5"), QStringLiteral("CRAM-SHA1"),  QStringLiteral("LOGIN"),
        QStringLiteral("PLAIN"),    QStringLiteral("DIGEST-MD5"), QStringLiteral("ANONYMOUS"),
        QStringLiteral("EXTERNAL"), QStringLiteral("OTP"),        QStringLiteral("SKEY")};
    return mechanisms;
}

namespace sasl {

QByteArray CramAnswer(QCryptographicHash::Algorithm algorithm, const QByteArray &user, const QByteArray &password,
                      const QByteArray &challenge)
{
    return user + ' ' + QMessageAuthenticationCode::hash(challenge, password, algorithm).toHex();
}

bool DigestMd5Answer(const QByteArray &challenge, const QString &user, const QString &password,
                     const QByteArray &digestUri, const QByteArray &cnonce, QByteArray &answer, QByteArray &proof,
                     QString &error)
{
    QList<QPair<QByteArray, QByteArray>> directives;
    if (!DigestDirectives(challenge, directives)) {
        error = QStringLiteral("the server's DIGEST-MD5 challenge is malformed");
        return false;
    }
    QByteArray realm, nonce, algorithm, charset;
    bool hasRealm = false;
    QByteArrayList qop = {"auth"};
    int nonces = 0;
    for (const auto &[name, value] : directives) {
        if (name == "realm" && !hasRealm) {
            realm = value;
            hasRealm = true;
        } else if (name == "nonce") {
            nonce = value;
            ++nonces;
        } else if (name == "qop") {
            qop = value.split(',');
            for (QByteArray &option : qop)
                option = option.trimmed().toLower();
        } else if (name == "algorithm") {
            algorithm = value.toLower();
        } else if (name == "charset") {
            charset = value.toLower();
        }
    }
    if (nonces != 1 || nonce.isEmpty() || algorithm != "md5-sess") {
        error = QStringLiteral("the server's DIGEST-MD5 challenge is malformed");
        return false;
    }
    // Without a security layer only "auth" can be chosen: TLS already
    // protects the connection.
    if (!qop.contains("auth")) {
        error = QStringLiteral("the server's DIGEST-MD5 challenge asks for a security layer");
        return false;
    }
    const bool utf8 = charset == "utf-8";
    const QString realmText = utf8 ? QString::fromUtf8(realm) : QString::fromLatin1(realm);
    const QByteArray a1 =
        Md5(DigestHashForm(user, utf8) + ':' + DigestHashForm(realmText, utf8) + ':' + DigestHashForm(password, utf8))
        + ':' + nonce + ':' + cnonce;
    const QByteArray ha1 = Md5(a1).toHex();
    const QByteArray count = "00000001";
    const auto digest = [&](const QByteArray &a2) {
        return Md5(ha1 + ':' + nonce + ':' + count + ':' + cnonce + ":auth:" + Md5(a2).toHex()).toHex();
    };
    answer.clear();
    if (utf8)
        answer += "charset=utf-8,";
    answer += "username=" + Quoted(utf8 ? user.toUtf8() : user.toLatin1()) + ',';
    if (hasRealm)
        answer += "realm=" + Quoted(realm) + ',';
    answer += "nonce=" + Quoted(nonce) + ",nc=" + count + ",cnonce=" + Quoted(cnonce)
              + ",digest-uri=" + Quoted(digestUri) + ",response=" + digest("AUTHENTICATE:" + digestUri) + ",qop=auth";
    proof = digest(':' + digestUri);
    return true;
}

QByteArray OneTimePassword(QCryptographicHash::Algorithm algorithm, const QByteArray &passPhrase,
                           const QByteArray &seed, int count)
{
    QByteArray value = OtpFold(algorithm, seed.toLower() + passPhrase);
    for (int i = 0; i < count; ++i)
        value = OtpFold(algorithm, value);
    return value;
}

}  // namespace sasl
