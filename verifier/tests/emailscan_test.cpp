// E-mail of scans against a small SMTP server that the test runs on the
// loopback address in a thread of its own, with STARTTLS on a certificate
// of a CA that the openssl command line makes for the test: trusted as an
// extra certificate, or (as root, in a mount namespace of the test's own)
// put among the system's roots where the program finds them. What reaches
// the server (login, subject, the attachment's bytes); each SASL mechanism
// checked as a server checks it (digests recomputed, one-time passwords
// against the published values); the mechanism taken when several are
// offered; that an untrusted certificate, a refused login, a server
// without TLS or replies injected before TLS sends nothing and says why
// without the password; and the waits, the status bar and the menu as the
// operator meets them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "EndSignals.h"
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

// A server's certificate and key.
struct TIdentity {
    QSslCertificate Certificate;
    QSslKey Key;
};

// What the server offers and whom it knows.
struct TServerSetup {
    bool OfferTls = true;
    QByteArrayList AuthLines = {"AUTH PLAIN LOGIN"};
    QByteArray User = "line4";
    QByteArray Password = "s3cret-pw";
    // DIGEST-MD5: the server's proof of the password is wrong.
    bool WrongProof = false;
    QByteArray OtpChallenge = "otp-md5 99 TeSt ext";
    // A verb ("MAIL", "RCPT", "DATA", or "." for the message's end)
    // answered with this reply.
    QByteArray RefusedVerb = {}, Refusal = {};
    // The greeting waits (5 s at most) until this is released.
    QSemaphore *GreetAfter = nullptr;
    // The reply to QUIT waits (5 s at most) until this is released.
    QSemaphore *ByeAfter = nullptr;
    // The reply to the message's end waits (5 s at most) until this is
    // released.
    QSemaphore *AnswerAfter = nullptr;
    // Sent in the clear with the reply to STARTTLS, in the same write, as
    // someone between the client and the server would add it.
    QByteArray AfterStartTls = {};
    // Connections served one after the other.
    int Sessions = 1;
};

// One-time passwords of the pass phrase "This is a test." and the seed
// "TeSt" after 99 hashes, as published with the algorithm (RFC 2289).
const QByteArray kOtpPassPhrase = "This is a test.";
const QByteArray kOtpMd5At99 = "50FE1962C4965880";
const QByteArray kOtpMd4At99 = "C5E612776E6C237A";

// The directives of a DIGEST-MD5 answer (the test's answers hold no
// commas inside quotes).
QMap<QByteArray, QByteArray> DigestFields(const QByteArray &text)
{
    QMap<QByteArray, QByteArray> fields;
    static const QRegularExpression directive(QStringLiteral(R"re(([a-z-]+)=("([^"]*)"|[^,]*))re"));
    for (const QRegularExpressionMatch &m : directive.globalMatch(QString::fromUtf8(text)))
        fields[m.captured(1).toUtf8()] = (m.captured(3).isNull() ? m.captured(2) : m.captured(3)).toUtf8();
    return fields;
}

class TSmtpServer : public QThread {
public:
    TSmtpServer(TIdentity identity, TServerSetup setup) : identity_(std::move(identity)), setup_(std::move(setup))
    {
        listener_.listen(QHostAddress::LocalHost);
        listener_.moveToThread(this);
    }
    // The older form of the tests' server: PLAIN and LOGIN.
    TSmtpServer(QSslCertificate certificate, QSslKey key, bool offerTls, QByteArray password)
        : TSmtpServer({std::move(certificate), std::move(key)}, {.OfferTls = offerTls, .Password = std::move(password)})
    {}
    ~TSmtpServer() override { wait(); }
    quint16 Port() const { return listener_.serverPort(); }
    QStringList Commands;                // every command line received, in order
    QByteArray Login;                    // "user\0password" of AUTH PLAIN
    QByteArray Mechanism;                // of the AUTH command
    bool LoggedIn = false;               // the client proved the password
    bool Cancelled = false;              // the client gave the login up ("*")
    QByteArray Data;                     // the message after DATA
    std::atomic<bool> Waiting = false;   // a client is connected, the greeting held back
    std::atomic<bool> AtQuit = false;    // the message taken, QUIT received
    std::atomic<bool> AtAnswer = false;  // the message taken, its answer not sent
    bool GreetedOnTime = true;           // GreetAfter was released in time
    int Served = 0;                      // connections served

protected:
    void run() override
    {
        for (int session = 0; session < setup_.Sessions; ++session) {
            listener_.Descriptor = -1;
            if (!listener_.waitForNewConnection(10000) || listener_.Descriptor < 0)
                return;
            Serve();
            ++Served;
        }
    }

private:
    void Serve()
    {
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
        if (setup_.GreetAfter) {
            Waiting = true;
            GreetedOnTime = setup_.GreetAfter->tryAcquire(1, 5000);
        }
        say("220 loopback ESMTP");
        QByteArray line;
        while (readLine(line)) {
            Commands << QString::fromUtf8(line);
            const QByteArray verb = line.split(' ').first().toUpper();
            if (!setup_.RefusedVerb.isEmpty() && verb == setup_.RefusedVerb) {
                say(setup_.Refusal);
            } else if (verb == "EHLO") {
                say("250-loopback");
                if (setup_.OfferTls && !socket.isEncrypted())
                    say("250-STARTTLS");
                for (const QByteArray &auth : setup_.AuthLines)
                    say("250-" + auth);
                say("250 8BITMIME");
            } else if (verb == "STARTTLS") {
                socket.write("220 go ahead\r\n" + setup_.AfterStartTls);
                socket.flush();
                socket.setLocalCertificate(identity_.Certificate);
                socket.setPrivateKey(identity_.Key);
                socket.startServerEncryption();
                if (!socket.waitForEncrypted(10000))
                    return;
            } else if (verb == "AUTH") {
                const QList<QByteArray> words = line.split(' ');
                Mechanism = words.value(1).toUpper();
                std::optional<QByteArray> initial;
                if (words.size() > 2)
                    initial = words[2] == "=" ? QByteArray() : QByteArray::fromBase64(words[2]);
                const std::optional<bool> proved = Authenticate(socket, say, readLine, initial);
                if (!proved)
                    say("504 5.5.4 mechanism not offered");
                else if (Cancelled)
                    say("501 5.7.0 login given up");
                else if (*proved)
                    say("235 2.7.0 accepted");
                else
                    say("535 5.7.8 credentials invalid");
                LoggedIn = proved.value_or(false) && !Cancelled;
            } else if (verb == "MAIL" || verb == "RCPT") {
                say("250 ok");
            } else if (verb == "DATA") {
                say("354 go on");
                while (readLine(line) && line != ".")
                    Data += line + "\n";
                AtAnswer = true;
                if (setup_.AnswerAfter)
                    setup_.AnswerAfter->tryAcquire(1, 5000);
                say(setup_.RefusedVerb == "." ? setup_.Refusal : QByteArray("250 queued"));
            } else if (verb == "QUIT") {
                AtQuit = true;
                if (setup_.ByeAfter)
                    setup_.ByeAfter->tryAcquire(1, 5000);
                say("221 bye");
                socket.waitForBytesWritten(1000);
                return;
            } else {
                say("502 unknown");
            }
        }
    }

    // The server's side of the offered mechanisms: whether the client
    // proved what the server knows; nothing for a mechanism not offered.
    template <typename Say, typename ReadLine>
    std::optional<bool> Authenticate(QSslSocket &socket, Say say, ReadLine readLine, std::optional<QByteArray> initial)
    {
        QByteArrayList offered;
        for (const QByteArray &auth : setup_.AuthLines)
            offered += QByteArray(auth).replace('=', ' ').split(' ').mid(1);
        if (!offered.contains(Mechanism))
            return std::nullopt;
        // A challenge and the client's answer; false when given up.
        auto challenge = [&](const QByteArray &data, QByteArray &answer) {
            say("334 " + data.toBase64());
            QByteArray line;
            if (!readLine(line) || line == "*") {
                Cancelled = true;
                return false;
            }
            answer = QByteArray::fromBase64(line);
            return true;
        };
        auto first = [&](QByteArray &answer) {
            if (initial) {
                answer = *initial;
                return true;
            }
            return challenge({}, answer);
        };
        const QByteArray &user = setup_.User, &password = setup_.Password;
        QByteArray answer, second;
        if (Mechanism == "PLAIN") {
            if (!first(answer))
                return false;
            Login = answer.mid(1);
            return answer == '\0' + user + '\0' + password;
        }
        if (Mechanism == "LOGIN")
            return challenge("Username:", answer) && challenge("Password:", second) && answer == user
                   && second == password;
        if (Mechanism == "CRAM-MD5" || Mechanism == "CRAM-SHA1") {
            const auto algorithm = Mechanism == "CRAM-MD5" ? QCryptographicHash::Md5 : QCryptographicHash::Sha1;
            const QByteArray stamp =
                '<' + QByteArray::number(QRandomGenerator::global()->generate64()) + ".1700000000@loopback>";
            return challenge(stamp, answer)
                   && answer == user + ' ' + QMessageAuthenticationCode::hash(stamp, password, algorithm).toHex();
        }
        if (Mechanism == "DIGEST-MD5") {
            const QByteArray nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            if (!challenge("realm=\"loopback\",nonce=\"" + nonce + "\",qop=\"auth\",charset=utf-8,algorithm=md5-sess",
                           answer))
                return false;
            const QMap<QByteArray, QByteArray> f = DigestFields(answer);
            if (f["username"] != user || f["realm"] != "loopback" || f["nonce"] != nonce || f["nc"] != "00000001"
                || f["qop"] != "auth" || f["digest-uri"] != "smtp/127.0.0.1" || f["cnonce"].isEmpty())
                return false;
            auto md5 = [](const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); };
            const QByteArray ha1 = md5(md5(user + ":loopback:" + password) + ':' + nonce + ':' + f["cnonce"]).toHex();
            auto digest = [&](const QByteArray &a2) {
                return md5(ha1 + ':' + nonce + ":00000001:" + f["cnonce"] + ":auth:" + md5(a2).toHex()).toHex();
            };
            if (f["response"] != digest("AUTHENTICATE:smtp/127.0.0.1"))
                return false;
            const QByteArray proof = setup_.WrongProof ? QByteArray(32, 'a') : digest(":smtp/127.0.0.1");
            return challenge("rspauth=" + proof, second) && second.isEmpty();
        }
        if (Mechanism == "ANONYMOUS")
            return first(answer) && !answer.contains(password);
        if (Mechanism == "EXTERNAL")
            return first(answer) && answer.isEmpty() && socket.isEncrypted();
        // The published one-time passwords are those of one pass phrase.
        if (Mechanism == "OTP")
            return first(answer) && challenge(setup_.OtpChallenge, second) && answer == '\0' + user
                   && password == kOtpPassPhrase && second.toUpper() == "HEX:" + kOtpMd5At99;
        if (Mechanism == "SKEY")
            return first(answer) && challenge("99 TeSt", second) && answer == user && password == kOtpPassPhrase
                   && second == QByteArray::fromHex(kOtpMd4At99);
        return std::nullopt;
    }

    TDescriptorListener listener_;
    TIdentity identity_;
    TServerSetup setup_;
};

// A server thread with plain sockets on a loopback port of its own, for
// one client. `receiveBuffer` (when not 0) is the size of the kernel's
// buffer for what the client sends.
class TLoopbackServer : public QThread {
public:
    explicit TLoopbackServer(int receiveBuffer = 0)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ >= 0
            && (receiveBuffer == 0
                || ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) == 0)
            && ::bind(listener_, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(listener_, 1) == 0
            && ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    // A subclass waits for its thread in its own destructor.
    ~TLoopbackServer() override
    {
        if (listener_ >= 0)
            ::close(listener_);
    }
    quint16 Port() const { return port_; }

protected:
    // The client (10 s to come at the most), or -1. A client that neither
    // reads nor sends holds a send or a receive 20 s at the most.
    int Accept()
    {
        pollfd waiting{listener_, POLLIN, 0};
        if (port_ == 0 || ::poll(&waiting, 1, 10000) != 1)
            return -1;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const timeval limit{20, 0};
        if (client >= 0) {
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        }
        return client;
    }

private:
    int listener_ = -1;
    quint16 port_ = 0;
};

// A server that misbehaves before any TLS, on a plain socket: once a
// client connects it sends `opening`, then `each` up to `times` times,
// `pauseMs` apart, and reads nothing. It stops by itself: at the end of
// its sends, or once the client has gone (a send fails).
class TRawServer : public TLoopbackServer {
public:
    TRawServer(QByteArray opening, QByteArray each, qint64 times, int pauseMs)
        : opening_(std::move(opening)), each_(std::move(each)), times_(times), pauseMs_(pauseMs)
    {}
    ~TRawServer() override { wait(); }
    std::atomic<qint64> Sent = 0;          // bytes the kernel took from the server
    std::atomic<bool> ClientLeft = false;  // a send failed: the client closed on it

protected:
    void run() override
    {
        const int client = Accept();
        if (client < 0)
            return;
        const auto put = [&](const QByteArray &bytes) {
            for (qsizetype done = 0; done < bytes.size();) {
                const ssize_t n =
                    ::send(client, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
                if (n <= 0) {
                    ClientLeft = true;
                    return false;
                }
                done += n;
                Sent += n;
            }
            return true;
        };
        if (put(opening_))
            for (qint64 i = 0; i < times_; ++i) {
                if (pauseMs_ > 0)
                    QThread::msleep(static_cast<unsigned long>(pauseMs_));
                if (!put(each_))
                    break;
            }
        ::close(client);
    }

private:
    QByteArray opening_, each_;
    qint64 times_;
    int pauseMs_;
};

// A plain SMTP server that takes the message slowly: a KiB at a time,
// `pauseMs` apart, through a small receive buffer, so that most of the
// message waits on the client's side until the server takes it. After
// `stallAfter` bytes of the message it stops reading for three seconds (0:
// never); once the whole message is in, it answers 250 after `answerMs`.
class TSlowReader : public TLoopbackServer {
public:
    TSlowReader(int pauseMs, qint64 stallAfter, int answerMs = 0)
        : TLoopbackServer(4096), pauseMs_(pauseMs), stallAfter_(stallAfter), answerMs_(answerMs)
    {}
    ~TSlowReader() override { wait(); }
    std::atomic<bool> TookAll = false;   // the whole message came
    std::atomic<bool> Answered = false;  // and 250 went

protected:
    void run() override
    {
        const int client = Accept();
        if (client < 0)
            return;
        const auto say = [&](const char *line) { return ::send(client, line, std::strlen(line), MSG_NOSIGNAL) > 0; };
        std::string in;
        const auto take = [&](size_t most) {
            char buffer[1024];
            const ssize_t n = ::recv(client, buffer, std::min(most, sizeof buffer), 0);
            if (n > 0)
                in.append(buffer, static_cast<size_t>(n));
            return n > 0;
        };
        say("220 slow ESMTP\r\n");
        for (;;) {
            const size_t end = in.find("\r\n");
            if (end == std::string::npos) {
                if (!take(1024))
                    break;
                continue;
            }
            const std::string verb = in.substr(0, 4);
            in.erase(0, end + 2);
            if (verb == "EHLO") {
                say("250-slow\r\n250 8BITMIME\r\n");
            } else if (verb == "DATA") {
                say("354 go on\r\n");
                qint64 taken = static_cast<qint64>(in.size());
                while (in.find("\r\n.\r\n") == std::string::npos) {
                    if (stallAfter_ > 0 && taken >= stallAfter_) {
                        QThread::sleep(3);
                        stallAfter_ = 0;
                    }
                    QThread::msleep(static_cast<unsigned long>(pauseMs_));
                    const size_t before = in.size();
                    if (!take(1024))
                        break;
                    taken += static_cast<qint64>(in.size() - before);
                }
                if (in.find("\r\n.\r\n") == std::string::npos)
                    break;
                in.erase(0, in.find("\r\n.\r\n") + 5);
                TookAll = true;
                QThread::msleep(static_cast<unsigned long>(answerMs_));
                Answered = say("250 queued\r\n");
            } else if (verb == "QUIT") {
                say("221 bye\r\n");
                break;
            } else {
                say("250 ok\r\n");
            }
        }
        ::close(client);
    }

private:
    int pauseMs_;
    qint64 stallAfter_;
    int answerMs_;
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

// Where the system's roots are found: the folder that Qt reads whole and
// in which OpenSSL looks a root up by the hash of its subject.
constexpr const char *kSystemRoots = "/etc/ssl/certs";
// Set for the run of a test inside a mount namespace of its own: the folder
// of the keys of the run that started it.
constexpr const char *kOuterKeys = "QV_TEST_OUTER_KEYS";

// Runs the current test again in a child process with a mount namespace of
// its own, in which `roots` stands at kSystemRoots, with kOuterKeys set to
// `keys`. The child's exit status; -1 when the system gives no such
// namespace (not root, or not allowed here), with `why`.
int RunWithSystemRoots(const std::string &roots, const std::string &keys, std::string &why)
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string self = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + '.' + test->name();
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(std::string(kOuterKeys) + '=' + keys);
    std::vector<char *> argv = {self.data(), filter.data(), nullptr}, envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    // Between the fork and the new program only system calls: the
    // process has threads.
    const pid_t child = ::fork();
    if (child == 0) {
        int step = 0;
        // Private first: the bind mount must not reach the machine's own
        // mount table.
        if (::unshare(CLONE_NEWNS) == 0 && (step = 1, ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
            && (step = 2, ::mount(roots.c_str(), kSystemRoots, nullptr, MS_BIND, nullptr) == 0)) {
            step = 3;
            ::execve(self.c_str(), argv.data(), envp.data());
        }
        const int failure[2] = {step, errno};
        [[maybe_unused]] const ssize_t written = ::write(report[1], failure, sizeof failure);
        ::_exit(127);
    }
    ::close(report[1]);
    int failure[2] = {};
    const ssize_t got = child > 0 ? ::read(report[0], failure, sizeof failure) : 0;
    ::close(report[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        why = "fork or wait failed";
        return -2;
    }
    if (got == sizeof failure) {
        static const char *const steps[] = {"unshare(CLONE_NEWNS)", "mount --make-rprivate /",
                                            "mount --bind over /etc/ssl/certs", "execve"};
        why = std::string(steps[failure[0]]) + ": " + std::strerror(failure[1]);
        return failure[0] == 3 ? -2 : -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

class Email : public ScanRoadFixture {
protected:
    void SetUp() override
    {
        ScanRoadFixture::SetUp();
        ASSERT_TRUE(keys_.isValid());
        // A CA of the test's own and two servers' certificates it signs:
        // one for the loopback address, one for another name.
        const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        ASSERT_NO_FATAL_FAILURE(
            Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                    + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                  QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("1"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=Loopback test CA"),
                                  QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                  QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}));
        ca_ = QSslCertificate::fromPath(KeyPath("ca.pem")).value(0);
        ASSERT_FALSE(ca_.isNull());
        ASSERT_NO_FATAL_FAILURE(Issue("loopback", "IP:127.0.0.1", 2, server_));
        ASSERT_NO_FATAL_FAILURE(Issue("elsewhere", "DNS:elsewhere.example", 3, elsewhere_));
        certificate_ = server_.Certificate;
        key_ = server_.Key;

        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        TVerifierSettings &settings = Program().Settings();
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

    QString KeyPath(const char *name) const { return QDir(keys_.path()).filePath(QString::fromLatin1(name)); }
    void Openssl(const QStringList &arguments, QByteArray *output = nullptr)
    {
        QProcess openssl;
        openssl.setWorkingDirectory(keys_.path());
        openssl.start(QStringLiteral("openssl"), arguments);
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        if (output)
            *output = openssl.readAllStandardOutput();
    }
    // A server certificate for `altName`, signed by the test's CA.
    void Issue(const char *name, const char *altName, int serial, TIdentity &identity)
    {
        const QString base = QString::fromLatin1(name);
        WriteFile(KeyPath(name) + QStringLiteral(".ext"),
                  QByteArray("subjectAltName=") + altName
                      + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ASSERT_NO_FATAL_FAILURE(Openssl(QStringList{
            QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"),
            base + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + base}));
        ASSERT_NO_FATAL_FAILURE(
            Openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     base + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                     QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-set_serial"),
                     QString::number(serial), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-extfile"),
                     base + QStringLiteral(".ext"), QStringLiteral("-out"), base + QStringLiteral(".pem")}));
        identity.Certificate = QSslCertificate::fromPath(KeyPath(name) + QStringLiteral(".pem")).value(0);
        identity.Key = QSslKey(ReadFile(KeyPath(name) + QStringLiteral(".key")), QSsl::Ec);
        ASSERT_FALSE(identity.Certificate.isNull());
        ASSERT_FALSE(identity.Key.isNull());
    }

    // Sends the scan to a server of this setup; the server, done.
    void Send(TSmtpServer &server)
    {
        Program().Settings().Port = server.Port();
        server.start();
        EmailScanCommand(Program());
        server.wait();
    }

    QTemporaryDir keys_;
    QSslCertificate ca_;
    TIdentity server_, elsewhere_;
    QSslCertificate certificate_;  // the loopback server's
    QSslKey key_;
};

}  // namespace

// The scan goes over STARTTLS after the login: the subject names the
// saved file, the body is the setting's, the attachment is the stored scan
// byte for byte.
TEST_F(Email, ScanIsSentAsAnAttachmentOverTls)
{
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    ASSERT_EQ(Count(), 1);
    const QString reference = Path("reference.scn");
    ASSERT_TRUE(SaveScan(Program(), reference, false, TScanSave::Manual));

    TSmtpServer server(certificate_, key_, true, "s3cret-pw");
    Program().Settings().Port = server.Port();
    SetEmailExtraTrust({ca_});
    server.start();
    EmailScanCommand(Program());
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
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    const QString mechanisms = SaslMechanisms().join(u' ');
    struct Case {
        const char *name;
        bool trusted = true;
        bool offerTls = true;
        QByteArray serverPassword = "s3cret-pw";
        QString message = {};
        bool loggedIn = false;  // the server got AUTH PLAIN's user name and password
        int authType = 1;
        QByteArrayList authLines = {"AUTH PLAIN LOGIN"};
        bool otherName = false;   // the certificate names another server
        bool wrongProof = false;  // DIGEST-MD5
        QByteArray otpChallenge = "otp-md5 99 TeSt ext";
        QByteArray mechanism = {};  // of the AUTH tried, if any
        bool cancelled = false;     // the client gave the login up
    };
    const QList<Case> cases = {
        {.name = "untrusted certificate",
         .trusted = false,
         .message = QStringLiteral("Cannot send email: TLS with 127.0.0.1 failed: ")},
        {.name = "refused login",
         .serverPassword = "other",
         .message = QStringLiteral("Cannot send email: Login refused: 535 5.7.8 credentials invalid"),
         .loggedIn = true,
         .mechanism = "PLAIN"},
        {.name = "no TLS",
         .offerTls = false,
         .message = QStringLiteral("Cannot send email: 127.0.0.1 offers no TLS: the login is not sent")},
        {.name = "certificate for another name",
         .message = QStringLiteral("Cannot send email: TLS with 127.0.0.1 failed: "),
         .otherName = true},
        {.name = "SASL without TLS",
         .offerTls = false,
         .message = QStringLiteral("Cannot send email: 127.0.0.1 offers no TLS: the login is not sent"),
         .authType = 2,
         .authLines = {"AUTH CRAM-MD5 PLAIN"}},
        {.name = "SASL login refused",
         .serverPassword = "other",
         .message = QStringLiteral("Cannot send email: Login refused: 535 5.7.8 credentials invalid"),
         .authType = 2,
         .authLines = {"AUTH PLAIN CRAM-MD5"},
         .mechanism = "CRAM-MD5"},
        {.name = "no SASL mechanism in common",
         .message =
             QStringLiteral("Cannot send email: 127.0.0.1 offers no login mechanism of %1 (it offers: GSSAPI NTLM)")
                 .arg(mechanisms),
         .authType = 2,
         .authLines = {"AUTH GSSAPI NTLM"}},
        {.name = "server's DIGEST-MD5 proof wrong",
         .message = QStringLiteral(
             "Cannot send email: Login with DIGEST-MD5 abandoned: the server's DIGEST-MD5 proof is wrong"),
         .authType = 2,
         .authLines = {"AUTH DIGEST-MD5"},
         .wrongProof = true,
         .mechanism = "DIGEST-MD5",
         .cancelled = true},
        // Two thousand million hashes would hold the client for minutes.
        {.name = "one-time password count beyond bounds",
         .message = QStringLiteral(
             "Cannot send email: Login with OTP abandoned: the server's one-time password challenge is not usable"),
         .authType = 2,
         .authLines = {"AUTH OTP"},
         .otpChallenge = "otp-md5 2000000000 TeSt ext",
         .mechanism = "OTP",
         .cancelled = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        Program().Settings().AuthType = c.authType;
        TSmtpServer server(c.otherName ? elsewhere_ : server_, {.OfferTls = c.offerTls,
                                                                .AuthLines = c.authLines,
                                                                .Password = c.serverPassword,
                                                                .WrongProof = c.wrongProof,
                                                                .OtpChallenge = c.otpChallenge});
        Program().Settings().Port = server.Port();
        SetEmailExtraTrust(c.trusted ? QList<QSslCertificate>{ca_} : QList<QSslCertificate>{});
        server.start();
        EmailScanCommand(Program());
        server.wait();
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages[0].startsWith(c.message)) << prompter.messages[0].toStdString();
        EXPECT_FALSE(prompter.messages[0].contains(QStringLiteral("s3cret"))) << prompter.messages[0].toStdString();
        EXPECT_EQ(!server.Login.isEmpty(), c.loggedIn);
        EXPECT_EQ(server.Mechanism, c.mechanism);
        EXPECT_EQ(server.Cancelled, c.cancelled);
        EXPECT_FALSE(server.LoggedIn);
        for (const QString &command : server.Commands)
            EXPECT_FALSE(command.startsWith(QStringLiteral("MAIL"))) << command.toStdString();
        EXPECT_TRUE(server.Data.isEmpty());
    }
}

// SASL logs in with the first of CRAM-MD5, CRAM-SHA1, LOGIN, PLAIN,
// DIGEST-MD5, ANONYMOUS, EXTERNAL, OTP and S/KEY that the server offers;
// the server checks each exchange as a server does (digests recomputed,
// one-time passwords against the published values), then takes the scan.
TEST_F(Email, SaslLogsInWithTheMostWantedOfferedMechanism)
{
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    Program().Settings().AuthType = 2;
    Program().Settings().Password = QString::fromLatin1(kOtpPassPhrase);
    SetEmailExtraTrust({ca_});
    struct Case {
        QByteArrayList offered;
        QByteArray used;
    };
    QList<Case> cases;
    for (const QString &mechanism : SaslMechanisms())
        cases.append({{"AUTH " + mechanism.toLatin1()}, mechanism.toLatin1()});
    cases += QList<Case>{
        {{"AUTH PLAIN LOGIN DIGEST-MD5 CRAM-SHA1 CRAM-MD5 OTP"}, "CRAM-MD5"},
        {{"AUTH PLAIN LOGIN DIGEST-MD5 CRAM-SHA1"}, "CRAM-SHA1"},
        {{"AUTH DIGEST-MD5 PLAIN LOGIN"}, "LOGIN"},
        {{"AUTH EXTERNAL DIGEST-MD5 PLAIN"}, "PLAIN"},
        {{"AUTH SKEY OTP EXTERNAL ANONYMOUS DIGEST-MD5"}, "DIGEST-MD5"},
        {{"AUTH SKEY OTP EXTERNAL ANONYMOUS"}, "ANONYMOUS"},
        {{"AUTH GSSAPI SKEY OTP EXTERNAL"}, "EXTERNAL"},
        {{"AUTH NTLM SKEY", "AUTH=OTP"}, "OTP"},
        {{"AUTH GSSAPI SKEY"}, "SKEY"},
    };
    ASSERT_EQ(SaslMechanisms().size(), 9);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offered.join('|').toStdString());
        prompter.messages.clear();
        TSmtpServer server(server_, {.AuthLines = c.offered, .Password = kOtpPassPhrase});
        Send(server);
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
        EXPECT_EQ(server.Mechanism, c.used);
        EXPECT_TRUE(server.LoggedIn);
        EXPECT_FALSE(server.Cancelled);
        EXPECT_TRUE(server.Data.contains("Subject: Qelvar Verifier scan file ")) << server.Data.toStdString();
    }
}

// A refusal after the login ends the command with the server's own reply.
TEST_F(Email, ServerRefusalIsReportedWithItsReason)
{
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    SetEmailExtraTrust({ca_});
    struct Case {
        QByteArray verb, reply;
        QString message;
    };
    const QList<Case> cases = {
        {"MAIL", "553 5.7.1 <line4@plant.example>: sender not allowed",
         QStringLiteral("Cannot send email: MAIL: 553 5.7.1 <line4@plant.example>: sender not allowed")},
        {"RCPT", "550 5.1.1 <quality@plant.example>: no such mailbox",
         QStringLiteral("Cannot send email: RCPT: 550 5.1.1 <quality@plant.example>: no such mailbox")},
        {"DATA", "451 4.3.0 try again later", QStringLiteral("Cannot send email: DATA: 451 4.3.0 try again later")},
        {".", "554 5.7.1 message refused", QStringLiteral("Cannot send email: 554 5.7.1 message refused")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verb.toStdString());
        prompter.messages.clear();
        // What the send before said is not left to tell of this one.
        Program().CommandForm->SetInfoPanel(QStringLiteral("Scan sent by email to quality@plant.example"));
        TSmtpServer server(server_, {.RefusedVerb = c.verb, .Refusal = c.reply});
        Send(server);
        EXPECT_TRUE(server.LoggedIn);
        EXPECT_EQ(prompter.messages, QStringList{c.message});
        EXPECT_EQ(Program().CommandForm->PanelText(1), QString());
    }
}

// The server's certificate is checked against the system's roots, where
// the system keeps them, and against the extra certificates beside them.
// The test's CA is put among the system's roots in a mount namespace of
// this test's own (which needs root), and the test runs again in there: a
// server that CA signed takes the scan with no extra certificate, and with
// one; a server only an extra certificate vouches for takes it with that
// certificate, and is refused without it.
TEST_F(Email, TrustsTheSystemsRootsAndTheExtraOnes)
{
    const QString outerKeys = qEnvironmentVariable(kOuterKeys);
    if (outerKeys.isEmpty()) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the test puts its CA among the system's roots (" << kSystemRoots
                         << ") in a mount namespace of its own";
        // The CA as the system's store holds a root: the certificate, and
        // a link named by the hash of its subject.
        QByteArray hash;
        ASSERT_NO_FATAL_FAILURE(Openssl({QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout"),
                                         QStringLiteral("-in"), QStringLiteral("ca.pem")},
                                        &hash));
        const QString roots = KeyPath("roots");
        ASSERT_TRUE(QDir().mkpath(roots));
        ASSERT_TRUE(QFile::copy(KeyPath("ca.pem"), roots + QStringLiteral("/qelvar-test-ca.pem")));
        ASSERT_TRUE(QFile::link(QStringLiteral("qelvar-test-ca.pem"),
                                roots + u'/' + QString::fromLatin1(hash.trimmed()) + QStringLiteral(".0")));
        std::string why;
        const int status = RunWithSystemRoots(QFile::encodeName(roots).toStdString(),
                                              QFile::encodeName(keys_.path()).toStdString(), why);
        if (status == -1)
            GTEST_SKIP() << "no mount namespace of its own here: " << why;
        EXPECT_EQ(status, 0) << "the run with the test's CA among the system's roots failed (its output is above) "
                             << why;
        return;
    }

    // Inside: the outer run's CA is among the system's roots, this run's
    // own CA is not.
    const QSslCertificate systemCa = QSslCertificate::fromPath(outerKeys + QStringLiteral("/ca.pem")).value(0);
    ASSERT_TRUE(QSslConfiguration::systemCaCertificates().contains(systemCa));
    ASSERT_FALSE(QSslConfiguration::systemCaCertificates().contains(ca_));
    const TIdentity systemSigned = {QSslCertificate::fromPath(outerKeys + QStringLiteral("/loopback.pem")).value(0),
                                    QSslKey(ReadFile(outerKeys + QStringLiteral("/loopback.key")), QSsl::Ec)};
    ASSERT_FALSE(systemSigned.Key.isNull());
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    const struct {
        const char *name;
        const TIdentity &server;
        QList<QSslCertificate> extra;
        QStringList messages;
    } cases[] = {
        {"a root of the system's", systemSigned, {}, {}},
        {"a root of the system's, an extra certificate beside it", systemSigned, {ca_}, {}},
        {"an extra certificate", server_, {ca_}, {}},
        {"neither",
         server_,
         {},
         {QStringLiteral("Cannot send email: TLS with 127.0.0.1 failed: The issuer certificate of a locally looked up "
                         "certificate could not be found")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        SetEmailExtraTrust(c.extra);
        TSmtpServer server(c.server, {});
        Send(server);
        ASSERT_EQ(prompter.messages.size(), c.messages.size());
        if (!c.messages.isEmpty()) {
            EXPECT_TRUE(prompter.messages[0].startsWith(c.messages[0])) << prompter.messages[0].toStdString();
        }
        EXPECT_EQ(server.LoggedIn, c.messages.isEmpty());
        EXPECT_EQ(!server.Data.isEmpty(), c.messages.isEmpty());
    }
}

// Replies that come in the clear with the reply to STARTTLS (added by
// someone between the verifier and the server, to pass for the first
// replies over TLS and shift every reply after) end the exchange before
// TLS: nothing after STARTTLS reaches the server, no login, no scan.
TEST_F(Email, RepliesInjectedBeforeTlsEndTheExchange)
{
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    SetEmailExtraTrust({ca_});
    for (const QByteArray &injected : {QByteArray("250-loopback\r\n250 AUTH PLAIN\r\n"), QByteArray("250 AUTH")}) {
        SCOPED_TRACE(injected.toStdString());
        prompter.messages.clear();
        TSmtpServer server(server_, {.AfterStartTls = injected});
        Send(server);
        EXPECT_EQ(prompter.messages,
                  QStringList{QStringLiteral("Cannot send email: 127.0.0.1 sent more than its reply to STARTTLS before "
                                             "TLS began (someone between may be changing the replies): nothing was "
                                             "sent")});
        EXPECT_EQ(server.Commands.value(server.Commands.size() - 1), QStringLiteral("STARTTLS"));
        EXPECT_TRUE(server.Login.isEmpty());
        EXPECT_TRUE(server.Data.isEmpty());
    }
}

// A sent scan says so in the status bar. Once the server has the whole
// message the operator can no longer take it back: the sending box waits
// for the server's answer whatever he presses (Cancel, Escape, the
// window's close), and the status bar says the mail went, so that he does
// not send it again.
TEST_F(Email, SentScanSaysSoEvenWhenCancelComesAfterTheServerTookIt)
{
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    SetEmailExtraTrust({ca_});
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel, Escape and close before the server's answer" : "to the end");
        prompter.messages.clear();
        Program().CommandForm->SetInfoPanel(QString());
        QSemaphore answer;
        TSmtpServer server(server_, {.AnswerAfter = cancel ? &answer : nullptr});
        bool pressed = false;
        QTimer poke;
        QObject::connect(&poke, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!server.AtAnswer || !box || box->objectName() != u"EmailSending"
                || box->button(QMessageBox::Cancel)->isEnabled())
                return;
            pressed = true;
            poke.stop();
            box->button(QMessageBox::Cancel)->click();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
            box->close();
            EXPECT_TRUE(box->isVisible());
            answer.release();
        });
        if (cancel)
            poke.start(10);
        Send(server);
        EXPECT_EQ(pressed, cancel);
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
        EXPECT_FALSE(server.Data.isEmpty());
        EXPECT_EQ(Program().CommandForm->PanelText(1), QStringLiteral("Scan sent by email to quality@plant.example"));
    }
}

// "Email scan" shows once Set Up's OK has written a server and a sender,
// and goes when either is taken out again: no restart in between.
TEST_F(Email, MenuFollowsTheSettingsAtSetUpsOk)
{
    TVerifierSettings &settings = Program().Settings();
    settings.SMTPServer.clear();
    settings.FromAddress.clear();
    QAction *email = Program().CommandForm->Action(TCommand::Email);
    Program().CommandForm->UpdateCommands();
    ASSERT_FALSE(email->isVisible());
    const struct {
        const char *name;
        QString server, from;
        bool shown;
    } cases[] = {
        {"server and sender", QStringLiteral("127.0.0.1"), QStringLiteral("line4@plant.example"), true},
        {"no sender", QStringLiteral("127.0.0.1"), QString(), false},
        {"server and sender again", QStringLiteral("mail.plant.example"), QStringLiteral("line4@plant.example"), true},
        {"no server", QString(), QStringLiteral("line4@plant.example"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool filled = false;
        QTimer fill;
        QObject::connect(&fill, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<TConfigureDlg *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            fill.stop();
            dialog->BEmailSettings->click();
            dialog->findChild<QLineEdit *>(QStringLiteral("SMTPServer"))->setText(c.server);
            dialog->findChild<QLineEdit *>(QStringLiteral("FromAddress"))->setText(c.from);
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->text() == u"OK") {
                    filled = true;
                    button->click();
                    break;
                }
        });
        fill.start(10);
        Program().CommandForm->SetUp();
        ASSERT_TRUE(filled);
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
        EXPECT_EQ(settings.SMTPServer, c.server);
        EXPECT_EQ(email->isVisible(), c.shown);
    }
}

namespace {

// A message with a scan of `size` bytes attached.
TSmtpMessage ScanMessage(qsizetype size)
{
    TSmtpMessage message;
    message.From = QStringLiteral("line4@plant.example");
    message.To = QStringLiteral("quality@plant.example");
    message.Subject = QStringLiteral("Qelvar Verifier scan file line4.scn");
    message.AttachmentName = QStringLiteral("line4.scn");
    message.Attachment = QByteArray(size, 'x');
    return message;
}

}  // namespace

// The wait for the reply to the message counts once the server has taken
// every byte of it: a server that takes a long message slowly answers in
// time however long the taking lasts, pauses included, and one that stops
// taking it is left at the exchange's end. One that took the whole message
// and does not answer in time may deliver it all the same: the operator
// is told so.
TEST(SmtpWaits, CountFromTheLastByteTheServerTook)
{
    qv_test::EnsureApplication("verifier_test");
    const TSmtpMessage message = ScanMessage(96 * 1024);
    const QString noAnswer = QStringLiteral("No answer from 127.0.0.1 within 0.5 s");
    const struct {
        const char *name;
        int pauseMs;
        qint64 stallAfter;
        int answerMs;
        int deadlineMs;
        QString error;
        bool tookAll;
    } cases[] = {
        {"taken slowly to the end", 20, 0, 0, 60000, QString(), true},
        // Nothing acknowledged for longer than a wait, as a server with a
        // large receive buffer that reads slowly is seen from here.
        {"a pause in the taking longer than a wait", 20, 16 * 1024, 0, 60000, QString(), true},
        {"no longer taken until the exchange's end", 20, 16 * 1024, 0, 2000,
         QStringLiteral("127.0.0.1 did not finish the exchange within 2 s"), false},
        {"taken whole, answered late", 0, 0, 1500, 60000,
         noAnswer + QStringLiteral("; it took the whole message and may still deliver it"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSlowReader server(c.pauseMs, c.stallAfter, c.answerMs);
        server.start();
        TSmtpAccount account;
        account.Host = QStringLiteral("127.0.0.1");
        account.Port = server.Port();
        account.AllowPlain = true;
        account.TimeoutMs = 500;
        account.DeadlineMs = c.deadlineMs;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(SendMail(account, message), c.error);
        const qint64 took = clock.elapsed();
        server.wait();
        EXPECT_EQ(server.TookAll.load(), c.tookAll);
        // Taking the message slowly lasts many waits; a server that
        // stopped is left at the exchange's end.
        if (c.error.isEmpty())
            EXPECT_GT(took, 4 * account.TimeoutMs);
        else
            EXPECT_LT(took, 3000);
    }
}

// The operator's Cancel takes the message back only until the server has
// all of it: from then on the exchange waits for the server's answer, and
// says the mail went. A program that ends abandons the exchange at once.
TEST(SmtpWaits, CancelOnceTheServerHasTheMessageWaitsForItsAnswer)
{
    qv_test::EnsureApplication("verifier_test");
    const TSmtpMessage message = ScanMessage(8 * 1024);
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "the program ends" : "the operator's Cancel");
        TSlowReader server(0, 0, 1500);
        server.start();
        TSmtpAccount account;
        account.Host = QStringLiteral("127.0.0.1");
        account.Port = server.Port();
        account.AllowPlain = true;
        TSmtpExchange exchange;
        std::thread press([&] {
            while (!server.TookAll)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Past the acknowledgement of the last byte.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            (abandon ? exchange.Abandon : exchange.Cancel) = true;
        });
        QElapsedTimer clock;
        clock.start();
        const QString error = SendMail(account, message, &exchange);
        const qint64 took = clock.elapsed();
        press.join();
        server.wait();
        if (abandon) {
            EXPECT_EQ(error, QStringLiteral("Cancelled"));
            EXPECT_FALSE(exchange.Delivered);
            EXPECT_LT(took, 1200);
        } else {
            EXPECT_EQ(error, QString());
            EXPECT_TRUE(exchange.Delivered);
            EXPECT_TRUE(server.Answered);
        }
        EXPECT_TRUE(exchange.Taken);
    }
}

// The window goes on (its timers run) while the mail goes out: the server
// holds its greeting back until a timer of the window's thread lets it go.
TEST_F(Email, WindowGoesOnWhileTheMailIsSent)
{
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    SetEmailExtraTrust({ca_});
    QSemaphore greet;
    TSmtpServer server(server_, {.GreetAfter = &greet});
    QTimer window;
    QObject::connect(&window, &QTimer::timeout, [&] {
        if (server.Waiting) {
            greet.release();
            window.stop();
        }
    });
    window.start(10);
    Send(server);
    EXPECT_TRUE(server.GreetedOnTime);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    EXPECT_FALSE(server.Data.isEmpty());
}

// With no login set, the scan goes in the clear only when the operator
// agrees to it: asked before anything is sent, No sends nothing (the first
// connection ends at QUIT), Yes sends it; a server with STARTTLS asks
// nothing.
TEST_F(Email, WithoutLoginOrTlsTheOperatorIsAskedFirst)
{
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    Program().Settings().AuthType = 0;
    SetEmailExtraTrust({ca_});
    const QString question =
        QStringLiteral("127.0.0.1 offers no TLS: the scan would be sent unencrypted. Send it anyway?");
    const struct {
        const char *name;
        bool offerTls;
        bool answer;
        QStringList questions;
        bool sent;
        QStringList firstCommands;
    } cases[] = {
        {"no TLS, answered No", false, false, {question}, false, {"EHLO localhost", "QUIT"}},
        {"no TLS, answered Yes", false, true, {question}, true, {"EHLO localhost", "QUIT", "EHLO localhost"}},
        {"STARTTLS offered", true, false, {}, true, {"EHLO localhost", "STARTTLS", "EHLO localhost"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        prompter.questions.clear();
        prompter.answer = c.answer;
        TSmtpServer server(server_, {.OfferTls = c.offerTls, .Sessions = 1 + int(!c.offerTls && c.answer)});
        Send(server);
        EXPECT_EQ(prompter.questions, c.questions);
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
        EXPECT_EQ(!server.Data.isEmpty(), c.sent);
        EXPECT_EQ(server.Commands.mid(0, c.firstCommands.size()), c.firstCommands);
    }
}

// A server that sends without end before any TLS (continuation lines, or
// bytes with no line end) holds no more of the client than a reply's
// bounded lines: "reply too long", and the client leaves it. The client's
// own count of the server's bytes it held stays within a few KB.
TEST_F(Email, FloodingServerIsLeftWithReplyTooLong)
{
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    const struct {
        const char *name;
        QByteArray opening, each;
    } cases[] = {
        {"continuation lines", "220-loopback\r\n", "220-" + QByteArray(400, 'x') + "\r\n"},
        {"no line end", "220 ", QByteArray(64 * 1024, 'x')},
    };
    // Far more than the loopback's buffers hold: a client that reads it
    // all would hold tens of MB.
    constexpr qint64 kFlood = qint64(48) << 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        {
            TRawServer server(c.opening, c.each, kFlood / c.each.size(), 0);
            Program().Settings().Port = server.Port();
            server.start();
            EmailScanCommand(Program());
            server.wait();
            EXPECT_EQ(prompter.messages,
                      QStringList{QStringLiteral("Cannot send email: 127.0.0.1: reply too long (over 100 lines, or "
                                                 "a line over 512 bytes)")});
            EXPECT_TRUE(server.ClientLeft) << server.Sent;
        }
        {
            TRawServer server(c.opening, c.each, kFlood / c.each.size(), 0);
            server.start();
            TSmtpAccount account;
            account.Host = QStringLiteral("127.0.0.1");
            account.Port = server.Port();
            TSmtpExchange exchange;
            const QString error = SendMail(account, {}, &exchange);
            server.wait();
            EXPECT_TRUE(error.contains(QStringLiteral("reply too long"))) << error.toStdString();
            EXPECT_GT(exchange.MostBuffered, 0);
            EXPECT_LE(exchange.MostBuffered, 8 * 1024);
        }
    }
}

// A server that trickles (a byte, or a continuation line, every tenth of
// a second: each wait is answered) holds the client no longer than the
// exchange's one deadline.
TEST_F(Email, TricklingServerEndsAtTheExchangesDeadline)
{
    const struct {
        const char *name;
        QByteArray each;
    } cases[] = {
        {"bytes without a line end", "2"},
        {"continuation lines", "220-x\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRawServer server({}, c.each, 200, 100);
        server.start();
        TSmtpAccount account;
        account.Host = QStringLiteral("127.0.0.1");
        account.Port = server.Port();
        account.DeadlineMs = 1000;
        EXPECT_EQ(SendMail(account, {}), QStringLiteral("127.0.0.1 did not finish the exchange within 1 s"));
        server.wait();
        EXPECT_TRUE(server.ClientLeft) << server.Sent;
    }
}

// While a trickling server holds the exchange, the box in front of the
// window ends it: its Cancel, or a shutdown's signal (which closes the
// boxes in front). Nothing is said, and the client leaves the server.
TEST_F(Email, CancelOrASignalEndsTheExchange)
{
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "Cancel");
        prompter.messages.clear();
        std::optional<TEndSignals> watch;
        if (bySignal)
            watch.emplace();
        TRawServer server("2", "2", 400, 50);
        bool ended = false;
        QTimer poke;
        QObject::connect(&poke, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (server.Sent < 3 || !box || box->objectName() != u"EmailSending")
                return;
            ended = true;
            poke.stop();
            if (bySignal)
                std::raise(SIGTERM);
            else
                box->button(QMessageBox::Cancel)->click();
        });
        poke.start(20);
        Program().Settings().Port = server.Port();
        server.start();
        EmailScanCommand(Program());
        server.wait();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(server.ClientLeft) << server.Sent;
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The answers the mechanisms compute against the values published with
// them (RFC 2195, RFC 2202, RFC 2831, RFC 2289).
TEST(SaslAnswers, MatchThePublishedValues)
{
    using H = QCryptographicHash;
    EXPECT_EQ(sasl::CramAnswer(H::Md5, "tim", "tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>"),
              "tim b913a602c7eda7a495b4e6e7334d3890");
    EXPECT_EQ(sasl::CramAnswer(H::Md5, "jefe", "Jefe", "what do ya want for nothing?"),
              "jefe 750c783e6ab0b503eaa86e310a5db738");
    EXPECT_EQ(sasl::CramAnswer(H::Sha1, "jefe", "Jefe", "what do ya want for nothing?"),
              "jefe effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");

    QByteArray answer, proof;
    QString error;
    ASSERT_TRUE(sasl::DigestMd5Answer(
        "realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",algorithm=md5-sess,charset=utf-8",
        QStringLiteral("chris"), QStringLiteral("secret"), "imap/elwood.innosoft.com", "OA6MHXh6VqTrRk", answer, proof,
        error))
        << error.toStdString();
    const QMap<QByteArray, QByteArray> fields = DigestFields(answer);
    const QMap<QByteArray, QByteArray> expected = {{"charset", "utf-8"},
                                                   {"username", "chris"},
                                                   {"realm", "elwood.innosoft.com"},
                                                   {"nonce", "OA6MG9tEQGm2hh"},
                                                   {"nc", "00000001"},
                                                   {"cnonce", "OA6MHXh6VqTrRk"},
                                                   {"digest-uri", "imap/elwood.innosoft.com"},
                                                   {"response", "d388dad90d4bbd760a152321f2143af7"},
                                                   {"qop", "auth"}};
    EXPECT_EQ(fields, expected) << answer.toStdString();
    EXPECT_EQ(proof, "ea40f60335c427b5527b84dbabcdfffd");

    struct Otp {
        H::Algorithm algorithm;
        const char *passPhrase, *seed;
        int count;
        const char *value;
    };
    const Otp otps[] = {
        {H::Md4, "This is a test.", "TeSt", 0, "D1854218EBBB0B51"},
        {H::Md4, "This is a test.", "TeSt", 1, "63473EF01CD0B444"},
        {H::Md4, "This is a test.", "TeSt", 99, "C5E612776E6C237A"},
        {H::Md5, "This is a test.", "TeSt", 0, "9E876134D90499DD"},
        {H::Md5, "This is a test.", "TeSt", 1, "7965E05436F5029F"},
        {H::Md5, "This is a test.", "TeSt", 99, "50FE1962C4965880"},
        {H::Md5, "AbCdEfGhIjK", "alpha1", 0, "87066DD9644BF206"},
        {H::Md5, "AbCdEfGhIjK", "alpha1", 99, "5AA37A81F212146C"},
        {H::Sha1, "This is a test.", "TeSt", 0, "BB9E6AE1979D8FF4"},
        {H::Sha1, "This is a test.", "TeSt", 1, "63D936639734385B"},
        {H::Sha1, "This is a test.", "TeSt", 99, "87FEC7768B73CCF9"},
    };
    for (const Otp &o : otps)
        EXPECT_EQ(sasl::OneTimePassword(o.algorithm, o.passPhrase, o.seed, o.count).toHex().toUpper(), o.value)
            << o.algorithm << ' ' << o.seed << ' ' << o.count;
}

// A DIGEST-MD5 challenge the client cannot answer safely is refused.
TEST(SaslAnswers, UnusableDigestChallengesAreRefused)
{
    const QList<QPair<const char *, QByteArray>> challenges = {
        {"no nonce", "realm=\"r\",qop=\"auth\",algorithm=md5-sess"},
        {"two nonces", "nonce=\"a\",nonce=\"b\",qop=\"auth\",algorithm=md5-sess"},
        {"no algorithm", "nonce=\"a\",qop=\"auth\""},
        {"a security layer only", "nonce=\"a\",qop=\"auth-int,auth-conf\",algorithm=md5-sess"},
        {"an open quote", "nonce=\"a,qop=\"auth\",algorithm=md5-sess"},
        {"no directive", "just text"},
    };
    for (const auto &[name, challenge] : challenges) {
        SCOPED_TRACE(name);
        QByteArray answer, proof;
        QString error;
        EXPECT_FALSE(sasl::DigestMd5Answer(challenge, QStringLiteral("u"), QStringLiteral("p"), "smtp/h", "c", answer,
                                           proof, error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// Missing settings and a cancelled address prompt end the command before
// anything is saved or sent.
TEST_F(Email, UnconfiguredOrCancelledSendsNothing)
{
    Program().CommandForm->SetAverageOver(1);
    Scan("5901234123457");
    int prompts = 0;
    SetEmailAddressPrompt([&](QString &address) {
        ++prompts;
        EXPECT_EQ(address, QStringLiteral("quality@plant.example"));
        return false;
    });
    Program().Settings().PromptForDestination = true;
    Program().Settings().Port = 1;  // nothing listens: a send would fail loudly
    EmailScanCommand(Program());
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();

    Program().Settings().SMTPServer.clear();
    EmailScanCommand(Program());
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(prompter.messages,
              QStringList{QStringLiteral("You must configure your email address and SMTP server in the "
                                         "Setup dialog before you can email scan files")});
}
