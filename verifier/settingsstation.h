// The station's values: the setup password, "Plugin settings shared by all
// users" and the calibration card's reflectances, kept in the all-users
// Verifier.ini. Where several operators share a station, that file lies in
// the folder their group writes: whoever made it first would own the values
// of all. So they count only from a file the trust rule lets choose (the
// administrator's, root's, there; on a station of one operator his own), and
// this program writes that file only where what it writes will count at the
// next start. The card values and the tick, which each operator may set,
// fall back to the operator's own Verifier.ini: they last for him whoever
// owns the station's file.
#pragma once

#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

class TIniFile;
class TVerifierSettings;

// Empty when a Verifier.ini that this program writes at `file` counts at
// the next start; otherwise why not, as a clause of a message, e.g. "it
// belongs to root: the administrator sets the station's values in that
// file as root (see README, "Several operators at one station")".
QString StationWriteRefusal(const QString &file);

// Writes the station's file with `write` (false when a write failed), kept
// readable by every operator. Empty when written; otherwise why not: the
// refusal above or the reason the save failed.
QString WriteStationFile(const QString &file, const std::function<bool(TIniFile &)> &write);

// Whether the station's values of the all-users file, read once, count; a
// file that may not choose is named once on standard error.
bool StationFileChooses(const TIniFile &common);

// A value the operator may set for himself (the card values, "Plugin
// settings shared by all users"): written to the station's file where this
// program may write it and the operator holds none of his own (`ownHolds`
// of his file), else to his own Verifier.ini, which is read first. Empty
// when written; otherwise why not. `file` names the file.
QString WriteStationOrOwn(const TVerifierSettings &settings, const std::function<bool(const TIniFile &)> &ownHolds,
                          const std::function<bool(TIniFile &)> &write, QString &file);

// A calibration card value as a settings file stores it ([Calibration]
// SampleRMin or SampleRMax), with the separator it was written with (the
// file's [Setup] DecimalSeparator; empty: the locale's). Text empty: the
// file holds none.
struct TStoredSample {
    QString Text;
    QString Separator;
};
struct TSampleCard {
    TStoredSample Min, Max;
};

// The stored number `text` written with the decimal separator the file
// names (`separator`; empty: the locale's); none when it is not a number.
std::optional<double> StoredSampleNumber(const QString &text, const QString &separator,
                                         const QLocale &locale = QLocale());

// The card values the calibration window takes, each read once: from the
// operator's own Verifier.ini when he keeps that value of his own there,
// else from the station's file when it counts, else none (the defaults).
TSampleCard SampleCard(const TVerifierSettings &settings);

// Stores the card values the operator calibrated with (texts written with
// `separator`). Into the station's file where this program may write it
// and the operator keeps no card value of his own (a station of one
// operator, or its administrator); otherwise into his own Verifier.ini, and
// there only the values that differ from the station's (its file's when it
// counts, else the defaults): a value he did not change is none of his own,
// and a later change of the station's card reaches him. Empty when stored;
// otherwise the message.
QString SaveSampleCard(const TVerifierSettings &settings, const QString &minimum, const QString &maximum,
                       const QString &separator);
