#include "updatecheck.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include "IniFiles.h"
#include "TextFormat.h"
#include "commandform.h"
#include "configure.h"
#include "forms.h"
#include "scanroad.h"
#include "settings.h"

namespace {

const QUrl kMakersVersionFile(QStringLiteral("https://www.qelvar.example/verifier/version.ini"));
// An answer that never comes must not hold the program for ever.
constexpr int kTimeoutMs = 20000;

QUrl &Address()
{
    static QUrl address;
    return address;
}

} // namespace

TUpdateVersion ReadUpdateIni(const QString &file)
{
    const TIniFile ini(file);
    const QString section = QStringLiteral("Version");
    TUpdateVersion version;
    version.Major = ini.ReadInteger(section, QStringLiteral("Major"), -1);
    version.Minor = ini.ReadInteger(section, QStringLiteral("Minor"), -1);
    bool number = false;
    const int build = ini.ReadString(section, QStringLiteral("BuildID"), QString()).trimmed().toInt(&number);
    version.BuildID = number ? build : -1;
    version.BuildTime = ini.ReadInteger(section, QStringLiteral("BuildTime"), -1);
    return version;
}

QString ShortVersionText(const TUpdateVersion &version)
{
    return Format(QStringLiteral("%d.%d.%d"), {version.Major, version.Minor, version.BuildID});
}

QString ShortVersionText(const TVersionNumbers &version)
{
    return Format(QStringLiteral("%d.%d.%d"), {version.Major, version.Minor, version.Release});
}

TUpdateAnswer FetchVersionFile(const QUrl &address, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    TUpdateAnswer answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.Reached = status.isValid();
    answer.Status = status.toInt();
    answer.Body = reply->readAll();
    answer.ErrorText = reply->errorString();
    reply->deleteLater();
    return answer;
}

QString UpdateCheckMessage(const TUpdateAnswer &answer, const QString &updateFile, const TVersionNumbers &own)
{
    QFile::remove(updateFile);
    if (!answer.Reached)
        return QStringLiteral("Unable to check for updates");
    if (answer.Status == 200) {
        QSaveFile kept(updateFile);
        if (kept.open(QIODevice::WriteOnly)) {
            kept.write(answer.Body);
            kept.commit();
        }
    }
    const TUpdateVersion fetched = ReadUpdateIni(updateFile);
    const TVersionNumbers latest{fetched.Major, fetched.Minor, fetched.BuildID, -1};
    const QString text = QString::fromUtf8(answer.Body).trimmed();
    if (CompareVersionNumbers(latest, own) > 0)
        return Format(QStringLiteral("Current version is %s; new version %s is available"),
                      {ShortVersionText(own), ShortVersionText(fetched)});
    if (answer.Status != 200)
        return Format(QStringLiteral("%s (%d):\n%s"),
                      {QStringLiteral("Error checking for updates"), answer.Status, text});
    // A file without a version is the server's word to the operator.
    if (fetched.Major < 0 && !text.isEmpty())
        return Format(QStringLiteral("%s:\n%s"), {QStringLiteral("Check for updates reports"), text});
    return QStringLiteral("You are running the latest version. No updates are available");
}

void SetVersionFileAddress(const QUrl &address)
{
    Address() = address;
}

QUrl VersionFileAddress()
{
    return Address().isEmpty() ? kMakersVersionFile : Address();
}

void CheckForUpdatesCommand()
{
    const QString updateFile = QDir(ConfigureDlg->Settings.UserFolder).filePath(QStringLiteral("update.ini"));
    CommandForm->SetInfoPanel(QStringLiteral("Checking for updates..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TUpdateAnswer answer = FetchVersionFile(VersionFileAddress(), kTimeoutMs);
    const QString message = UpdateCheckMessage(answer, updateFile, OwnVersionNumbers());
    QApplication::restoreOverrideCursor();
    CommandForm->SetInfoPanel(QString());
    ScanPrompter().Message(message);
}

void ConnectUpdateCheckCommand()
{
    CommandForm->SetCommandHandler(TCommand::CheckUpdates, [] { CheckForUpdatesCommand(); });
}
