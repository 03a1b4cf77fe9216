#include "AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "filesave.h"
#include "trust.h"

namespace {

QString Standard(QStandardPaths::StandardLocation location)
{
    QString path = QStandardPaths::writableLocation(location);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString FromEnvironment(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

bool MakeFolder(const QString &folder)
{
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

// A folder of the operator's settings: his alone whatever the umask (under
// 000 another operator could put his own settings file, or a socket the
// later start hands its command line to, into it).
bool MakeSettingsFolder(const QString &folder)
{
    return qvsave::MakeOwnFolders(QFile::encodeName(folder).toStdString(), 0700) && QFileInfo(folder).isDir();
}

} // namespace

QString WithSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

std::string WithSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

QString GetSpecialFolderPath(int csidl)
{
    switch (csidl) {
    case CSIDL_APPDATA:
        return Standard(QStandardPaths::GenericConfigLocation);
    case CSIDL_LOCAL_APPDATA:
        return Standard(QStandardPaths::GenericDataLocation);
    case CSIDL_PERSONAL:
        return Standard(QStandardPaths::DocumentsLocation);
    case CSIDL_DESKTOPDIRECTORY:
        return Standard(QStandardPaths::DesktopLocation);
    case CSIDL_COMMON_APPDATA: {
        const QString fromEnvironment = FromEnvironment("QV_COMMON_APPDATA");
        if (!fromEnvironment.isEmpty())
            return QDir::cleanPath(fromEnvironment);
        return QStringLiteral("/var/lib");
    }
    default:
        return QString();
    }
}

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return WithSeparator(QCoreApplication::applicationDirPath());
    return WithSeparator(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2));
}

QString UserSettingsFolder()
{
    const QString base = GetSpecialFolderPath(CSIDL_APPDATA);
    if (!base.isEmpty()) {
        const QString folder = base + QStringLiteral("/Qelvar/Verifier/");
        if (MakeSettingsFolder(folder))
            return folder;
    }
    return ProgramFolder();
}

QString CommonSettingsFolder()
{
    const QString base = GetSpecialFolderPath(CSIDL_COMMON_APPDATA);
    if (!base.isEmpty()) {
        const QString folder = base + QStringLiteral("/qelvar/verifier/");
        if (QFileInfo(folder).isDir() || MakeFolder(folder))
            return folder;
    }
    // Without the shared folder (not installed, and this user may not make
    // it) the settings of all operators stay with this user.
    const QString data = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA);
    if (!data.isEmpty()) {
        const QString folder = data + QStringLiteral("/Qelvar/Verifier/common/");
        if (MakeSettingsFolder(folder))
            return folder;
    }
    return ProgramFolder();
}

QString SavedScansFolder()
{
    const QString documents = GetSpecialFolderPath(CSIDL_PERSONAL);
    if (!documents.isEmpty())
        return documents + QStringLiteral("/Saved Scans/");
    return ProgramFolder() + QStringLiteral("Saved Scans/");
}

QString ScanDialogFolder(const QString &folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    const QString saved = SavedScansFolder();
    // The operator's scans alone, whatever his umask: Set Up takes no
    // folder for them that others could empty; nor is it made where they
    // could (a Documents folder that leads into another operator's), and a
    // save there says why.
    QString reached = QFileInfo(saved.chopped(1)).path();
    while (!QFileInfo::exists(reached) && QFileInfo(reached).path() != reached)
        reached = QFileInfo(reached).path();
    if (qvsave::FolderExposure(QFile::encodeName(reached).toStdString()).empty())
        qvsave::MakeOwnFolders(QFile::encodeName(saved).toStdString(), 0755);
    return saved;
}
