#include "SettingsTrust.h"

#include "AppFolders.h"
#include "IniFiles.h"
#include "VerifierIniKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace {

// The operator's own settings folder as the system names it (not the
// program's folder that stands in when there is none).
bool InOwnSettingsFolder(const QString &file)
{
    const QString base = GetSpecialFolderPath(CSIDL_APPDATA);
    if (base.isEmpty())
        return false;
    const QString own = QDir::cleanPath(base + QStringLiteral("/Qelvar/Verifier"));
    return QDir::cleanPath(QFileInfo(file).absolutePath()) == own;
}

}  // namespace

QString SettingsRefusedText(const QString &file, const QString &why)
{
    return QStringLiteral("Settings file \"%1\" may not choose files to write or programs to start (%2): "
                          "the operator's own or the default ones are used")
        .arg(file, why);
}

bool SettingsMayChoose(const TIniFile &ini, const std::function<void(const QString &)> &report)
{
    if (InOwnSettingsFolder(ini.FileName()))
        return true;
    QString why;
    if (ini.MayChoose(&why))
        return true;
    static QMutex mutex;
    static QSet<QString> reported;
    {
        const QMutexLocker lock(&mutex);
        const QString key = QFileInfo(ini.FileName()).absoluteFilePath() + u'\n' + why;
        if (reported.contains(key))
            return false;
        reported.insert(key);
    }
    const QString text = SettingsRefusedText(ini.FileName(), why);
    if (report)
        report(text);
    else
        qWarning("%s", qUtf8Printable(text));
    return false;
}

bool PluginSettingsAllUsers(const TIniFile &commonVerifierIni, const std::function<void(const QString &)> &report)
{
    return commonVerifierIni.ReadBool(kVerifierPluginConfigAllUsers.SectionName(),
                                      kVerifierPluginConfigAllUsers.KeyName(), false)
           && SettingsMayChoose(commonVerifierIni, report);
}
