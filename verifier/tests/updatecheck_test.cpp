// Check for Updates against a small HTTP server on the loopback address
// that the test runs: each answer the maker's server may give (a newer
// version, the same one, an error, a word to the operator, no server at
// all) gives its own message, and only a successful answer is kept as the
// update file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "TextFormat.h"
#include "qt_application.h"
#include "updatecheck.h"

namespace {

// Answers every request with one fixed HTTP response.
class TVersionServer {
public:
    explicit TVersionServer(QByteArray response) : response_(std::move(response))
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n"))
                        return;
                    socket->write(response_);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl Address() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/verifier/version.ini").arg(server_.serverPort()));
    }
    QByteArray Request() const { return request_; }

private:
    QTcpServer server_;
    QByteArray response_;
    QByteArray request_;
};

QByteArray Response(int status, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override { qv_test::EnsureApplication("updatecheck_test"); }
    QString UpdateFile() const { return QDir(dir_.path()).filePath(QStringLiteral("update.ini")); }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(UpdateCheck, EachAnswerGivesItsMessage)
{
    const TVersionNumbers own{3, 0, 0, 7};
    struct Case {
        const char *name;
        int status; // 0: no server listens
        QByteArray body;
        QString message;
        bool kept;
    };
    const QList<Case> cases = {
        {"newer", 200, "[Version]\r\nMajor=3\r\nMinor=0\r\nBuildID=1\r\nBuildTime=99\r\n",
         QStringLiteral("Current version is 3.0.0; new version 3.0.1 is available"), true},
        {"same", 200, "[Version]\nMajor=3\nMinor=0\nBuildID=0\n",
         QStringLiteral("You are running the latest version. No updates are available"), true},
        {"older, build not a number", 200, "[Version]\nMajor=2\nMinor=9\nBuildID=x\n",
         QStringLiteral("You are running the latest version. No updates are available"), true},
        {"no version, a word", 200, "Checks are down for the week.\n",
         QStringLiteral("Check for updates reports:\nChecks are down for the week."), true},
        // An error page that names a version is no version file.
        {"error", 404, "[Version]\nMajor=9\nnot here",
         QStringLiteral("Error checking for updates (404):\n[Version]\nMajor=9\nnot here"), false},
        {"no server", 0, {}, QStringLiteral("Unable to check for updates"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by an earlier check is never taken for this answer.
        QFile stale(UpdateFile());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("[Version]\nMajor=99\nMinor=0\nBuildID=0\n");
        stale.close();

        TUpdateAnswer answer;
        if (c.status == 0) {
            QUrl address;
            {
                TVersionServer closed(Response(200, "[Version]\nMajor=99\n"));
                address = closed.Address();
            }
            answer = FetchVersionFile(address, 5000);
        } else {
            TVersionServer server(Response(c.status, c.body));
            answer = FetchVersionFile(server.Address(), 5000);
            EXPECT_TRUE(server.Request().startsWith("GET /verifier/version.ini ")) << server.Request().toStdString();
        }
        EXPECT_EQ(UpdateCheckMessage(answer, UpdateFile(), own), c.message);
        EXPECT_EQ(QFile::exists(UpdateFile()), c.kept);
    }
}

// An update file without [Version] Major counts as version -1; the keys
// it has are read as they are.
TEST_F(UpdateCheck, UpdateFileKeysDefaultToMinusOne)
{
    QFile file(UpdateFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Version]\nMinor=4\nBuildID= 12 \n");
    file.close();
    const TUpdateVersion version = ReadUpdateIni(UpdateFile());
    EXPECT_EQ(version.Major, -1);
    EXPECT_EQ(version.Minor, 4);
    EXPECT_EQ(version.BuildID, 12);
    EXPECT_EQ(version.BuildTime, -1);
    EXPECT_EQ(ShortVersionText(version), QStringLiteral("-1.4.12"));
}
