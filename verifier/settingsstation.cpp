/*
 * Decides where the station-wide values are written and whether the all-users file's values count.
 * StationWriteRefusal judges, from an existing file's owner and mode or from its folder's mode,
 * whether a file this program writes would count at the next start; WriteStationFile and
 * WriteStationOrOwn check it before writing, the latter falling back to the operator's own file.
 * SampleCard reads the calibration card's two values from the station's file first and lets the
 * operator's own file override each. SaveSampleCard writes them, keeping in the operator's file
 * only what differs from the station's values.
 */
#include "settingsstation.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <tuple>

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
    // The section and key names come from the table rows, so the table stays the one place they
    // are named.
    const TSettingsKey &minimum = SettingsKeyOf(TSpecialKey::SampleRMin);
    const TSettingsKey &maximum = SettingsKeyOf(TSpecialKey::SampleRMax);
    // True when either sample key is present, whatever its text.
    return ini.ValueExists(minimum.SectionName(), minimum.KeyName())
           || ini.ValueExists(maximum.SectionName(), maximum.KeyName());
}

// The value `special` of the card as `ini` stores it; Text empty: none.
TStoredSample StoredSample(const TIniFile &ini, TSpecialKey special)
{
    // An absent key gives an empty pair; a present one brings along the file's separator, empty
    // when that key is missing, which StoredSampleNumber then takes as the locale's.
    const TSettingsKey &key = SettingsKeyOf(special);
    if (!ini.ValueExists(key.SectionName(), key.KeyName()))
        return {};
    const TSettingsKey &separator = SettingsKeyOf(TSpecialKey::SampleSeparator);
    return {ini.ReadString(key.SectionName(), key.KeyName(), {}),
            ini.ReadString(separator.SectionName(), separator.KeyName(), {})};
}

// The station's card values, when its file counts.
TSampleCard StationCard(const TVerifierSettings &settings)
{
    const TIniFile common = TIniFile::ReadOnce(settings.CommonIniPath);
    // The station's values are used only when the common file holds a card value and may choose;
    // otherwise both are empty and callers fall back to the operator's file or the table defaults.
    if (!HoldsCard(common) || !StationFileChooses(common))
        return {};
    return {StoredSample(common, TSpecialKey::SampleRMin), StoredSample(common, TSpecialKey::SampleRMax)};
}

QString OwnerText(unsigned owner)
{
    // uid 0 is named root; any other owner is given by number, e.g. uid 1001 gives "another user
    // (uid 1001)".
    return owner == 0 ? QStringLiteral("root") : QStringLiteral("another user (uid %1)").arg(owner);
}

}  // namespace

QString StationWriteRefusal(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    const unsigned self = ::geteuid();
    struct stat st;
    // An existing file must pass the trust rule and belong to the effective user, so a file root
    // owns is refused for every other user and only root rewrites it.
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
    // For a file not made yet, root is never refused; anyone else is refused when the folder has a
    // group or other write bit, e.g. mode 0775. If the folder cannot be stat'ed no refusal is
    // given.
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
    // 0644 lets the owner write and everyone else only read.
    everyone.forceMode = 0644;
    TIniFile ini(file, everyone);
    // write runs between BeginUpdate and EndUpdate; EndUpdate runs even when write reported a
    // failure, and success needs both.
    ini.BeginUpdate();
    const bool written = write(ini);
    const bool saved = ini.EndUpdate();
    if (written && saved)
        return {};
    return ini.LastReason().isEmpty() ? QStringLiteral("the file could not be written") : ini.LastReason();
}

bool StationFileChooses(const TIniFile &common)
{
    // A file that failed to read never chooses, and SettingsMayChoose is then not called.
    return common.ReadError().isEmpty() && SettingsMayChoose(common);
}

std::optional<double> StoredSampleNumber(const QString &text, const QString &separator, const QLocale &locale)
{
    // Only the separator's first character counts. E.g. " 3,5 " with separator "," becomes "3.5"
    // and reads 3.5; with "." the comma stays and the text is refused, as are empty, infinite and
    // NaN values.
    const QChar written = separator.isEmpty() ? locale.decimalPoint().at(0) : separator.at(0);
    QString number = text.trimmed();
    if (written != u'.')
        number.replace(written, u'.');
    bool ok = false;
    const double value = number.isEmpty() || number.contains(u',') ? 0.0 : number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

TSampleCard SampleCard(const TVerifierSettings &settings)
{
    const TIniFile own = TIniFile::ReadOnce(settings.UserIniPath);
    // Station values first; each value the operator's file holds replaces one of them, so Min and
    // Max may come from different files, each with its own file's separator.
    TSampleCard card = StationCard(settings);
    for (const auto &[special, value] :
         {std::pair{TSpecialKey::SampleRMin, &card.Min}, std::pair{TSpecialKey::SampleRMax, &card.Max}}) {
        if (TStoredSample mine = StoredSample(own, special); !mine.Text.isEmpty())
            *value = mine;
    }
    return card;
}

QString WriteStationOrOwn(const TVerifierSettings &settings, const std::function<bool(const TIniFile &)> &ownHolds,
                          const std::function<bool(TIniFile &)> &write, QString &file)
{
    // The station's file is chosen only when the operator's file holds none of these values and
    // the station file would count; WriteStationFile checks the refusal again. Otherwise the
    // operator's file is written with TIniFile's default options.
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
    const TSettingsKey &separatorKey = SettingsKeyOf(TSpecialKey::SampleSeparator);
    // Read before writing, so comparisons use what the station held before this save.
    const TSampleCard station = StationCard(settings);
    const auto stationNumber = [&](TSpecialKey special, const TStoredSample &stored) {
        // A station value missing or not a number compares as the table's default: 3 for
        // SampleRMin, 88 for SampleRMax.
        return StoredSampleNumber(stored.Text, stored.Separator).value_or(SettingsKeyOf(special).Default);
    };
    QString file;
    const QString why = WriteStationOrOwn(
        settings, HoldsCard,
        [&](TIniFile &ini) {
            // Which file is being written follows from the path WriteStationOrOwn chose.
            const bool stationFile = ini.FileName() == settings.CommonIniPath;
            bool ok = true, kept = false;
            for (const auto &[special, text, stored] : {std::tuple{TSpecialKey::SampleRMin, minimum, station.Min},
                                                        std::tuple{TSpecialKey::SampleRMax, maximum, station.Max}}) {
                const TSettingsKey &key = SettingsKeyOf(special);
                // In his own file only what differs from the station's.
                if (!stationFile && StoredSampleNumber(text, separator) == stationNumber(special, stored)) {
                    if (ini.ValueExists(key.SectionName(), key.KeyName()))
                        ok = ini.DeleteKey(key.SectionName(), key.KeyName()) && ok;
                    continue;
                }
                ok = ini.WriteString(key.SectionName(), key.KeyName(), text) && ok;
                kept = true;
            }
            // The separator is written only beside at least one value, which is always the case in
            // the station's file, and is otherwise removed.
            if (kept)
                ok = ini.WriteString(separatorKey.SectionName(), separatorKey.KeyName(), separator) && ok;
            else if (ini.ValueExists(separatorKey.SectionName(), separatorKey.KeyName()))
                ok = ini.DeleteKey(separatorKey.SectionName(), separatorKey.KeyName()) && ok;
            // ok turns false when any write or delete failed, yet every step still runs, since
            // each call comes before && ok.
            return ok;
        },
        file);
    if (why.isEmpty())
        return {};
    // file names whichever file was tried, the station's or the operator's.
    return QStringLiteral("The calibration sample values were not saved to \"%1\": %2").arg(file, why);
}
