/*
 * Decides whether a settings file may choose files and programs, and words the refusals.
 * SettingsMayChoose passes a file in the operator's own settings folder at once. Otherwise it asks
 * TIniFile::MayChoose for a verdict and reason, and reports each refused file and reason once per
 * process through a mutex-guarded set. PluginSettingsAllUsers lets the operator's own Verifier.ini
 * override the shared one. The shared-folder check reads the folder's mode bits with stat.
 */
#include "SettingsTrust.h"

#include "AppFolders.h"
#include "IniFiles.h"
#include "VerifierIniKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <sys/stat.h>

namespace {

// The operator's own settings folder as the system names it (not the
// program's folder that stands in when there is none).
bool InOwnSettingsFolder(const QString &file)
{
    // Without an application-data folder no file counts as the operator's own, so every file goes
    // on to the MayChoose test.
    const QString base = GetSpecialFolderPath(CSIDL_APPDATA);
    if (base.isEmpty())
        return false;
    const QString own = QDir::cleanPath(base + QStringLiteral("/Qelvar/Verifier"));
    // Both sides pass through cleanPath, so "a//b/../b" matches "a/b". Only the file's own folder
    // is compared, so a file in a subfolder of the operator's folder is not counted as his.
    return QDir::cleanPath(QFileInfo(file).absolutePath()) == own;
}

}  // namespace

QString SettingsRefusedText(const QString &file, const QString &why)
{
    // The station's Verifier.ini chooses no file we write, yet everything
    // in it goes with the refusal: the operator learns what he lost and
    // how the station gets it back.
    if (QFileInfo(file).fileName() == QLatin1String(kVerifierIniName))
        return QStringLiteral("The station's settings file \"%1\" counts for no one (%2): its setup password, "
                              "\"Plugin settings shared by all users\" and calibration card values are used by no "
                              "operator; the administrator writes that file as root, root's with mode 644 (see "
                              "README, \"Several operators at one station\")")
            .arg(file, why);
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
        // The key joins the absolute path and the reason, so the same file refused for a new
        // reason is reported again. The lock covers only the check-and-insert; the report itself
        // runs outside it.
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

bool PluginSettingsAllUsers(const TIniFile &ownVerifierIni, const TIniFile &commonVerifierIni,
                            const std::function<void(const QString &)> &report)
{
    const QString section = kVerifierPluginConfigAllUsers.SectionName();
    const QString key = kVerifierPluginConfigAllUsers.KeyName();
    if (ownVerifierIni.ValueExists(section, key))
        return ownVerifierIni.ReadBool(section, key, false);
    // The shared file's 1 counts only when that file may choose. The && runs SettingsMayChoose
    // only after the key reads true, so a shared file that says 0 is neither judged nor reported.
    return commonVerifierIni.ReadBool(section, key, false) && SettingsMayChoose(commonVerifierIni, report);
}

bool PluginSettingsAllUsers(const TIniFile &commonVerifierIni, const std::function<void(const QString &)> &report)
{
    const QString base = GetSpecialFolderPath(CSIDL_APPDATA);
    // The own file's path is built from the application-data folder; when there is none, ReadOnce
    // gets an empty path.
    const TIniFile own = TIniFile::ReadOnce(base.isEmpty() ? QString()
                                                           : base + QStringLiteral("/Qelvar/Verifier/")
                                                                 + QString::fromLatin1(kVerifierIniName));
    return PluginSettingsAllUsers(own, commonVerifierIni, report);
}

QString SharedFolderUnprotectedText(const QString &folder)
{
    struct stat st;
    // A path that cannot be read by stat, or that is no folder, gives no message.
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    // Example: mode 2775 has group write and no sticky bit, so it is reported. Mode 3775 adds the
    // sticky bit (01000), and 2755 has neither group nor other write, so both give an empty text.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0)
        return {};
    return QStringLiteral("The shared settings folder \"%1\" lacks the sticky bit (mode %2): any operator who can "
                          "write it can delete or replace another operator's files in it; set it up as "
                          "root:<group> with mode 3775")
        .arg(folder)
        .arg(static_cast<unsigned>(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
}

bool ReportSharedFolderUnprotected(const QString &folder, const std::function<void(const QString &)> &report)
{
    const QString text = SharedFolderUnprotectedText(folder);
    if (text.isEmpty())
        return false;
    static QMutex mutex;
    static QSet<QString> reported;
    {
        const QMutexLocker lock(&mutex);
        // Unlike SettingsMayChoose, the key is only the cleaned absolute folder, so a folder is
        // reported once whatever its mode becomes later.
        const QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (reported.contains(key))
            return false;
        reported.insert(key);
    }
    if (report)
        report(text);
    else
        qWarning("%s", qUtf8Printable(text));
    return true;
}
