// What the calibration window decides, apart from its widgets: whether a
// reader record holds a good and current calibration, the two sample
// reflectances as the settings keep them and as the operator types them,
// and what OK does with the calibration scans. Questions and messages go
// through a setup prompter so that tests answer them without a screen.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <kestrel.h>

#include "ReaderBindings.h"

class TVerifierSettings;
class TSetupPrompter;

// Empty when the record's calibration is good and current; otherwise the
// message the operator is shown. Every compare is of unsigned 16-bit values.
QString CalibrationProblem(const reader_record &reader, const TVerifierSettings &settings, const QDateTime &now);

// A sample reflectance as the window shows it: the up-down's whole
// percent and the edit's text.
struct TSampleValue {
    int Position = 0;
    QString Text;
};

// A stored value ([Calibration] SampleRMin / SampleRMax) read with the
// separator it was written with (the [Setup] DecimalSeparator text; empty:
// the locale's). Not a number: fallback, the edit left as it was (empty).
TSampleValue LoadSampleValue(const QString &stored, const QString &separator, const QLocale &locale, int fallback);

// The reflectance in percent that OK calibrates with: the edit's number in
// the program's format, else the up-down's position (and the edit is to
// show that position, given back in rewritten).
double SampleReflectance(const QString &text, int position, const QLocale &locale, QString &rewritten);

// The message on a calibration symbol whose code may not calibrate:
// "<scanned>: Calibration with this code is not allowed", then the codes
// that may (as the scans show them) and where their list is kept.
QString CodeNotAllowedText(const QString &scanned, const QStringList &allowed);

// Who calibrates, as his calibration log line ends: "user\computer"; an
// operator whose account has no name (a uid without an entry in the
// account database, started without USER or LOGNAME) is named by his uid,
// "uid 1002\computer", so that every line of the shared log says whose it is.
QString CalibratingOperator();

// Whose calibration is in force when it is not the operator's own latest
// (another operator calibrated the station's reader after him, or he has
// none of his own): the log's line, its date, what it says, and his own
// latest, so that he can calibrate again. Empty when it is his own latest,
// or the reader's own calibration.
QString NotOwnCalibrationText(const TCalibrationOrigin &origin);
// The reader window's "Calibration in force": that text, else "Your own:
// line 3 of "<log>"", or "The reader's own".
QString CalibrationInForceText(const TCalibrationOrigin &origin);

// Empty when 0 <= minimum < maximum <= 100 (percent); otherwise why not.
QString SampleRangeProblem(double minimum, double maximum);

// The calibration window's state while it is shown.
class TCalibration {
public:
    TCalibration(TVerifierSettings &settings, TSetupPrompter &prompter) : settings_(settings), prompter_(prompter) {}

    TSampleValue Min{3, QStringLiteral("3")};
    TSampleValue Max{88, QStringLiteral("88")};
    QLocale Locale;
    // At showing: whose calibration is in force when it is not the
    // operator's own latest (NotOwnCalibrationText).
    QString InForce;
    // After an OK that calibrated: what the main window says of it.
    QString Accepted;

    // Showing: takes the reader's scans uncalibrated and loads the values.
    void Show();
    // An up-down is about to move, or an edit was left changed: true when
    // the change may stand (asks for the setup password once a showing).
    bool MayChangeSamples();
    void EditEntered(const QString &text) { enteredText_ = text; }
    // Leaving an edit: the text it is to keep.
    QString EditLeft(const QString &text);

    enum TOkResult {
        okCancel,    // empty store: as Cancel
        okStayOpen,  // refused password, code or values: the window and the scans stay
        okClose,     // calibrated or failed: the store is cleared and the window closes
    };
    // OK with the store (its view 0 is the combined calibration scan).
    TOkResult Ok(const polyscan *store);

private:
    TVerifierSettings &settings_;
    TSetupPrompter &prompter_;
    bool changeAllowed_ = false;
    QString enteredText_;
};
