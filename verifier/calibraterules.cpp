/*
 * Holds the rules behind reader calibration: messages about a reader's calibration state and
 * origin, the operator's name for the calibration log, and reading and checking the sample
 * reflectances. TCalibration carries one calibration: Show loads the sample card and notes whose
 * calibration is in force, MayChangeSamples and EditLeft gate changes to the values behind the
 * setup password, and Ok checks the scan and values, calls reader_calib and reports the outcome.
 * changeAllowed_, shared by Show and MayChangeSamples, stays set once a password is accepted.
 */
#include "calibraterules.h"

#include <QFile>
#include <QSysInfo>

#include <cmath>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include "DateTexts.h"
#include "IniFiles.h"
#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "settings.h"
#include "settingskeys.h"
#include "settingsstation.h"
#include "setuprules.h"
#include "summaryrules.h"

namespace {

// Shows the serial and both raw calibration ends in hex, then two possible causes;
// CalibrationProblem adds a third for ambient light.
QString BadCalibration(const reader_record &reader)
{
    return Format(QStringLiteral("Reader %.04x could not be correctly calibrated (min=$%.04x,max=$%.04x)."),
                  {int(reader.SerialNumber), int(reader.calmin), int(reader.calmax)})
           + u'\n' + QStringLiteral(" - The hardware may be faulty.") + u'\n'
           + QStringLiteral(" - The reflectance values entered may not be correct for the calibration sample used.");
}

// A service or a container often starts the program without USER or
// LOGNAME: the account database still names the operator.
QString AccountName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty()) {
        passwd entry{};
        passwd *found = nullptr;
        // If the entry does not fit this buffer, getpwuid_r fails and the name stays empty; a null
        // found means the uid has no entry.
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
            user = QString::fromLocal8Bit(found->pw_name);
    }
    return user;
}

// A code as the scans show it: FNC1 as its mark, control codes by name.
QString VisibleCode(const QString &code)
{
    QByteArray bytes = StringToWin1252(code);
    char_array text{};
    text.capacity = text.length = int32_t(bytes.size());
    // text points into bytes, which lives only until this function returns.
    text.bytes = bytes.data();
    return CountedTextToVisible(&text, true);
}

}  // namespace

// Without a name from any source the operator is the numeric uid, for example "uid 1000" followed
// by a backslash and the host name, which is always appended.
QString CalibratingOperator()
{
    QString user = AccountName();
    if (user.isEmpty())
        user = QStringLiteral("uid ") + QString::number(getuid());
    return user + u'\\' + QSysInfo::machineHostName();
}

// With an empty allowed list the message is the scanned code, "Calibration with this code is not
// allowed", then "No code is allowed" and where the list is set.
QString CodeNotAllowedText(const QString &scanned, const QStringList &allowed)
{
    QStringList shown;
    for (const QString &code : allowed)
        shown << VisibleCode(code);
    // The operator learns here which symbol calibrates, and where the list
    // is kept: the refusal alone names none.
    return Format(QStringLiteral("%s: %s"), {scanned, QStringLiteral("Calibration with this code is not allowed")})
           + u'\n'
           + (shown.isEmpty() ? QStringLiteral("No code is allowed")
                              : QStringLiteral("Allowed codes: ") + shown.join(QStringLiteral(", ")))
           + QStringLiteral(" (Set Up, Calibration, Allowed Calibration Codes; [Calibration] AllowedCodes in "
                            "Verifier.ini).");
}

// The checks run in order: calmin and calmax equal to admin and admax mean never calibrated; admin
// at or above calmin is bad; calmax below admax passes or fails on age; anything else is bad with
// ambient light named.
QString CalibrationProblem(const reader_record &reader, const TVerifierSettings &settings, const QDateTime &now)
{
    const uint16_t calmin = reader.calmin, calmax = reader.calmax, admin = reader.admin, admax = reader.admax;
    // Example: admin 100, calmin 200, calmax 800, admax 900 reaches the age check; with calmax 950
    // the same reader is reported bad with ambient light.
    if (admin == calmin && calmax == admax)
        return Format(QStringLiteral("Reader %.04x has not been calibrated"), {int(reader.SerialNumber)});
    if (admin >= calmin)
        return BadCalibration(reader);
    if (calmax < admax) {
        const QDateTime calibrated = UnixTimeToDateTime(reader.lastcal);
        if (settings.CalibrationCurrent(calibrated, now))
            return {};
        const QLocale locale;
        return Format(QStringLiteral("Reader %04x calibration expired. Last calibrated on %s"),
                      {int(reader.SerialNumber), locale.toString(calibrated.date(), QLocale::ShortFormat) + u' '
                                                     + locale.toString(calibrated.time(), QLocale::LongFormat)});
    }
    return BadCalibration(reader) + u'\n' + QStringLiteral(" - Ambient light level may be too high.");
}

TSampleValue LoadSampleValue(const QString &stored, const QString &separator, const QLocale &locale, int fallback)
{
    // The value is read with the separator it was written with, whatever
    // the locale's is now.
    const std::optional<double> value = StoredSampleNumber(stored, separator, locale);
    // Unreadable stored text gives the fallback position and an empty text; Show then keeps the
    // text it already holds.
    if (!value)
        return {fallback, {}};
    // nearbyint rounds halves to even under the default rounding mode, so 3.5 gives position 4 and
    // 2.5 gives 2; the text is rewritten in the current locale.
    return {int(std::nearbyint(*value)), locale.toString(*value, 'g', QLocale::FloatingPointShortest)};
}

QString NotOwnCalibrationText(const TCalibrationOrigin &origin)
{
    // Empty when no origin is known or the origin is the operator's own; the form then hides its
    // note.
    if (!origin.Found || origin.Own)
        return {};
    QString text = QStringLiteral("The calibration in force is not your own latest: it is line %1 of the calibration "
                                  "log \"%2\", dated %3")
                       .arg(origin.Line)
                       .arg(origin.Log, DateTimeText(UnixTimeToDateTime(origin.Date)));
    if (!origin.Note.isEmpty())
        text += QStringLiteral(", which says \"%1\"").arg(origin.Note);
    text += origin.OwnDate >= 0 ? QStringLiteral(". Your latest calibration of this reader is dated %1.")
                                      .arg(DateTimeText(UnixTimeToDateTime(origin.OwnDate)))
                                : QStringLiteral(". You have not calibrated this reader.");
    return text + QStringLiteral(" Calibrate to put your own in force.");
}

// Unlike NotOwnCalibrationText, this returns text for each of the three cases.
QString CalibrationInForceText(const TCalibrationOrigin &origin)
{
    if (!origin.Found)
        return QStringLiteral("The reader's own");
    if (origin.Own)
        return QStringLiteral("Your own: line %1 of \"%2\"").arg(origin.Line).arg(origin.Log);
    return NotOwnCalibrationText(origin);
}

// Ok passes one string as both text and rewritten; text is parsed before rewritten is assigned.
double SampleReflectance(const QString &text, int position, const QLocale &locale, QString &rewritten)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // An unreadable or non-finite value falls back to the position: "abc" at position 3 returns 3
    // and rewrites the text as "3".
    if (ok && std::isfinite(value)) {
        rewritten = text;
        return value;
    }
    rewritten = QString::number(position);
    return position;
}

QString SampleRangeProblem(double minimum, double maximum)
{
    // 3 and 88 pass; 50 and 50, -1 and 88, or 3 and 101 each fail.
    if (minimum >= 0 && minimum < maximum && maximum <= 100)
        return {};
    return QStringLiteral("The sample reflectances must satisfy 0 <= Minimum < Maximum <= 100 %.");
}

void TCalibration::Show()
{
    InForce = NotOwnCalibrationText(ReaderCalibrationOrigin());
    reader_uncal();
    const TSampleCard card = SampleCard(settings_);
    changeAllowed_ = true;
    const auto load = [&](TSpecialKey special, const TStoredSample &stored, TSampleValue &value) {
        const TSettingsKey &key = SettingsKeyOf(special);
        const TSampleValue read =
            stored.Text.isEmpty()
                ? LoadSampleValue(QString::number(double(key.Default), 'f', 1).replace(u'.', Locale.decimalPoint()), {},
                                  Locale, key.Default)
                : LoadSampleValue(stored.Text, stored.Separator, Locale, key.Default);
        value.Position = read.Position;
        if (!read.Text.isEmpty())
            value.Text = read.Text;
    };
    load(TSpecialKey::SampleRMin, card.Min, Min);
    load(TSpecialKey::SampleRMax, card.Max, Max);
    // Loading ends with changeAllowed_ false, so the operator's first change to a value asks for
    // the password.
    changeAllowed_ = false;
}

bool TCalibration::MayChangeSamples()
{
    // Leave given once by a password lasts for the rest of this TCalibration, so later changes ask
    // no more.
    if (changeAllowed_)
        return true;
    if (!CheckSetupPassword(settings_.SetupPassword, prompter_,
                            QStringLiteral("Please enter Setup password to alter calibration sample values")))
        return false;
    changeAllowed_ = true;
    return true;
}

QString TCalibration::EditLeft(const QString &text)
{
    // An unchanged text never asks; a refused change brings back enteredText_.
    if (text == enteredText_ || MayChangeSamples())
        return text;
    return enteredText_;
}

TCalibration::TOkResult TCalibration::Ok(const polyscan *store)
{
    // No store, no scan or no views: okCancel, which the form treats as Cancel.
    if (!store || store->count == 0 || !store->views)
        return okCancel;
    if (settings_.CalibPassword
        && !CheckSetupPassword(settings_.SetupPassword, prompter_,
                               QStringLiteral("Please enter Setup password to calibrate")))
        return okStayOpen;
    const scan_analysis &view = store->views[0];
    // A scan without text gives an empty code, which CalibrationCodeAllowed judges like any other.
    const QString code = view.text ? CountedTextToString(*view.text) : QString();
    if (!settings_.CalibrationCodeAllowed(code)) {
        prompter_.Message(
            CodeNotAllowedText(view.text ? CountedTextToVisible(view.text, true) : QString(), settings_.AllowedCodes));
        return okStayOpen;
    }
    const int symbology = ViewSymbology(&view);
    const double xdim = view.traditional ? view.traditional->x_dimension : 0.0;
    const QString log = Format(QStringLiteral("%s: \"%s\" (X dim=%f) %s"),
                               {SymbologyFamilyName(symbology), code, xdim, CalibratingOperator()});
    const double rmin = SampleReflectance(Min.Text, Min.Position, Locale, Min.Text);
    const double rmax = SampleReflectance(Max.Text, Max.Position, Locale, Max.Text);
    // Values out of order or range would give the reader a calibration that
    // maps every later scan wrongly: they never reach it.
    const QString range = SampleRangeProblem(rmin, rmax);
    if (!range.isEmpty()) {
        prompter_.Message(range);
        return okStayOpen;
    }
    const uint16_t profileMin = view.decodability ? view.decodability->rmin : 0;
    const uint16_t profileMax = view.decodability ? view.decodability->rmax : 0;
    const QByteArray file = QFile::encodeName(settings_.CalibrationFile());
    // Reflectances go to the reader as fractions, 88 becoming 0.88; the store's time is narrowed
    // to 32 bits.
    const int result = reader_calib(profileMin, profileMax, float(rmin / 100), float(rmax / 100), file.constData(),
                                    int32_t(store->time), log.toUtf8().constData());
    if (result == READER_ERR_ARGUMENT) {
        // Not the file's fault: the scans and the card's values give no
        // calibration the reader could use.
        prompter_.Message(
            Format(QStringLiteral("Reader calibration refused: %s. The calibration before stays in force."),
                   {ReaderCalibReason()}));
        return okClose;
    }
    if (result != 0) {
        prompter_.Message(Format(QStringLiteral("Reader calibration failed: %s, %s"),
                                 {settings_.CalibrationFile(), ReaderCalibErrorText(result)}));
        // Refusal and failure both end with okClose, so the form clears the scans and closes.
        return okClose;
    }
    // Recorded in one of the two logs alone: which, and why not the other.
    if (const QString note = ReaderCalibReason(); !note.isEmpty())
        prompter_.Message(note);
    TReaderInfo fresh{};
    // Read again after calibrating, so the serial and the check describe the reader as it now
    // stands; Accepted is set even when a problem follows.
    GetReaderInfo(fresh);
    Accepted = Format(QStringLiteral("Reader %.04x calibrated"), {int(fresh.SerialNumber)});
    const QString problem = CalibrationProblem(fresh, settings_, QDateTime::currentDateTime());
    if (!problem.isEmpty())
        prompter_.Message(problem);
    // Only the first character of the decimal point is saved as the separator, so LoadSampleValue
    // reads the values back after a locale change.
    if (const QString unsaved = SaveSampleCard(settings_, Min.Text, Max.Text, Locale.decimalPoint().left(1));
        !unsaved.isEmpty())
        prompter_.Message(unsaved);
    return okClose;
}
