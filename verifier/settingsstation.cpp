#include "settingsstation.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include "IniFiles.h"
#include "SettingsTrust.h"
#include "settings.h"
#include "settingskeys.h"
#include "trust.h"

namespace {

QString AdministratorSetsIt()
{
    return QStringLiteral("the administrator sets the station's values in that file as root (see README, "
                          "\"Several operators at one station\")");
}

bool HoldsCard(const TIniFile &ini)
{
    const TSettingsKey &minimum = SettingsKeyOf(TSpecialKey::SampleRMin);
    const TSettingsKey &maximum = SettingsKeyOf(TSpecialKey::SampleRMax);
    return ini.ValueExists(minimum.SectionName(), minimum.KeyName())
           || ini.ValueExists(maximum.SectionName(), maximum.KeyName());
}

QString OwnerText(unsigned owner)
{
    return owner == 0 ? QStringLiteral("root") : QStringLiteral("another user (uid %1)").arg(owner);
}

}  // namespace

QString StationWriteRefusal(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    const unsigned self = ::geteuid();
    struct stat st;
    if (::stat(path.constData(), &st) == 0) {
        std::string why;
        if (!qvsave::TrustedToChoose(path.toStdString(), st.st_uid, st.st_mode, &why))
            return QString::fromLocal8Bit(why.c_str()) + QStringLiteral(": a file written there counts for no one");
        if (st.st_uid != self)
            return QStringLiteral("it belongs to %1: %2").arg(OwnerText(st.st_uid), AdministratorSetsIt());
        return {};
    }
    // A file this program makes is the operator's: where others can write
    // the folder, only root's files choose, and his would not count.
    const QString folder = QFileInfo(file).absolutePath();
    if (self != 0 && ::stat(QFile::encodeName(folder).constData(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)))
        return QStringLiteral("an operator's file in %1, which other users can write, would count for no one: only "
                              "root's files choose there; %2")
            .arg(folder, AdministratorSetsIt());
    return {};
}

QString WriteStationFile(const QString &file, const std::function<bool(TIniFile &)> &write)
{
    const QString refusal = StationWriteRefusal(file);
    if (!refusal.isEmpty())
        return refusal;
    // Every operator reads the station's values, whatever the umask of the
    // one who wrote them; the file holds nothing private (the password as a
    // hash).
    qvsave::Options everyone;
    everyone.forceMode = 0644;
    TIniFile ini(file, everyone);
    ini.BeginUpdate();
    const bool written = write(ini);
    const bool saved = ini.EndUpdate();
    if (written && saved)
        return {};
    return ini.LastReason().isEmpty() ? QStringLiteral("the file could not be written") : ini.LastReason();
}

bool StationFileChooses(const TIniFile &common)
{
    return common.ReadError().isEmpty() && SettingsMayChoose(common);
}

TIniFile SampleCardSource(const TVerifierSettings &settings)
{
    TIniFile own = TIniFile::ReadOnce(settings.UserIniPath);
    if (HoldsCard(own))
        return own;
    TIniFile common = TIniFile::ReadOnce(settings.CommonIniPath);
    if (HoldsCard(common) && StationFileChooses(common))
        return common;
    return own;
}

QString WriteStationOrOwn(const TVerifierSettings &settings, const std::function<bool(const TIniFile &)> &ownHolds,
                          const std::function<bool(TIniFile &)> &write, QString &file)
{
    if (!ownHolds(TIniFile::ReadOnce(settings.UserIniPath)) && StationWriteRefusal(settings.CommonIniPath).isEmpty()) {
        file = settings.CommonIniPath;
        return WriteStationFile(file, write);
    }
    file = settings.UserIniPath;
    TIniFile ini(file);
    ini.BeginUpdate();
    const bool written = write(ini);
    if (ini.EndUpdate() && written)
        return {};
    return ini.LastReason().isEmpty() ? QStringLiteral("the file could not be written") : ini.LastReason();
}

QString SaveSampleCard(const TVerifierSettings &settings, const QString &minimum, const QString &maximum,
                       const QString &separator)
{
    QString file;
    const QString why = WriteStationOrOwn(
        settings, HoldsCard,
        [&](TIniFile &ini) {
            bool ok = true;
            for (const auto &[special, text] :
                 {std::pair{TSpecialKey::SampleRMin, minimum}, std::pair{TSpecialKey::SampleRMax, maximum},
                  std::pair{TSpecialKey::SampleSeparator, separator}}) {
                const TSettingsKey &key = SettingsKeyOf(special);
                ok = ini.WriteString(key.SectionName(), key.KeyName(), text) && ok;
            }
            return ok;
        },
        file);
    if (why.isEmpty())
        return {};
    return QStringLiteral("The calibration sample values were not saved to \"%1\": %2").arg(file, why);
}
