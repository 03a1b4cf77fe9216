/*
 * Drives the reader library for the verifier. EnumerateReaders empties the list and log, then lets
 * the session report each port through ReaderFound and each message through ReaderLog; afterwards
 * it activates a lone usable reader or leaves the choice to the reader window. Activate opens the
 * chosen reader with the calibration and settings files, starts it with the scan callback,
 * refreshes the list item and details, and starts the poll timer, whose Poll calls reader_poll.
 * The callbacks pump events, so busy_ and polling_ keep enumeration, activation and polling from
 * re-entering themselves. The free functions turn a reader record and failure codes into the texts
 * the windows show.
 */
#include "readercontrol.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>

#include "DateTexts.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "calibraterules.h"
#include "settings.h"

namespace {

// Sets a flag for the lifetime of a scope and clears it on every way out, early returns included;
// copying is deleted so that only one object clears the flag.
class BusyScope {
public:
    explicit BusyScope(bool &flag) : flag_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &flag_;
};

// The list picture for a reader id: ids 256 to 511 give 0, ids 1024 to 1279 give 7, any other id
// gives 1. For example, id 300 gives 0 and id 600 gives 1.
int PictureOf(int id)
{
    if (id >= 256 && id < 512)
        return 0;
    if (id >= 1024 && id < 1280)
        return 7;
    return 1;
}

const QString kMicrometres = QStringLiteral("\u00B5m");

// The date and time text for a count of seconds since the Unix epoch.
QString WhenText(qint64 seconds)
{
    return DateTimeText(UnixTimeToDateTime(seconds));
}

}  // namespace

TReaderControl::TReaderControl(TReaderHost &host, const TVerifierSettings &settings, QObject *parent)
    : QObject(parent), host_(host), settings_(settings)
{
    // The session calls these from inside Enumerate and Activate, so the list and log fill while
    // those calls are still running.
    session_.OnLog = [this](const char *text) { return ReaderLog(text); };
    session_.OnFound = [this](int id, const char *port, const reader_record *record) {
        return ReaderFound(id, port, record);
    };
    // The timer is started only by a successful activation and is stopped by each enumeration.
    pollTimer_.setInterval(kReaderPollInterval);
    connect(&pollTimer_, &QTimer::timeout, this, &TReaderControl::Poll);
}

TReaderControl::~TReaderControl() = default;

QString TReaderControl::ReaderSettingsFile() const
{
    return settings_.ReaderSettingsFile();
}

void TReaderControl::EnumerateReaders(bool interactive)
{
    // The log callback lets the window work while the library searches; a
    // second search started from there waits for none and is dropped.
    if (busy_)
        return;
    // found outlives the busy scope because the reader window is shown below only after busy_ is
    // cleared; an activation chosen there is then not turned away by ActivateReader's busy check.
    int found = 0;
    {
        BusyScope busy(busy_);
        // Polling stops, and the list, selection and log are emptied and announced before the
        // search, so the window never shows items of an earlier search beside the new ones.
        pollTimer_.stop();
        const bool shift = host_.KeyboardModifiers().testFlag(Qt::ShiftModifier);
        log_.clear();
        items_.clear();
        selected_ = -1;
        Q_EMIT LogChanged();
        Q_EMIT ItemsChanged();
        Q_EMIT SelectionChanged(selected_);

        reader_stop();
        // Reset here because ReaderFound sets it for each port of this search that comes without a
        // record.
        unidentifiedPortListed_ = false;
        // Holding Shift passes 1 instead of 0, the rescan of all ports that the status text below
        // suggests.
        found = session_.Enumerate(QFile::encodeName(ReaderSettingsFile()).constData(), shift ? 1 : 0);
        ReaderLog(StringToWin1252(Format(QStringLiteral("    Reader.Enumerate returns %d"), {found})).constData());

        if (found == 1) {
            for (int i = 0; i < items_.size(); ++i) {
                bool hex = false;
                const uint serial = items_[i].Serial.toUInt(&hex, 16);
                if (items_[i].Id < 0 || !hex || serial > 0xFFFF)
                    continue;
                if (host_.ReaderWindowVisible() || Activate(i))
                    Select(i);
                break;
            }
        }
    }

    // With none found, the status adds the Shift hint only if some port was listed without a
    // record, and the window opens only for an interactive search.
    if (found == 0) {
        const QString none = QStringLiteral("No readers found!");
        SetStatus(unidentifiedPortListed_
                      ? none + u' ' + QStringLiteral("Press Shift+Enumerate to re-scan all COM ports.")
                      : none);
        host_.SetInfoPanel(none);
        if (interactive && !host_.ReaderWindowVisible())
            host_.ShowReaderWindowModal();
    } else if (found != 1) {
        host_.SetInfoPanel(QString());
        if (!host_.ReaderWindowVisible())
            host_.ShowReaderWindowModal();
    }
}

// Refuses while an enumeration or activation is running, since the log callback can let the
// window's Activate button in during either.
bool TReaderControl::ActivateReader(int index)
{
    if (busy_)
        return false;
    BusyScope busy(busy_);
    return Activate(index);
}

bool TReaderControl::Activate(int index)
{
    if (index < 0 || index >= items_.size())
        return false;
    // Holding Shift changes the flags passed to the library's activation.
    const int flags = host_.KeyboardModifiers().testFlag(Qt::ShiftModifier) ? 33 : 1;
    const int id = items_[index].Id;
    // The log length before the call marks which lines the activation itself added.
    const qsizetype logged = log_.size();
    const int activated = session_.Activate(QFile::encodeName(settings_.CalibrationFile()).constData(),
                                            QFile::encodeName(ReaderSettingsFile()).constData(), id, flags);
    if (activated != 0) {
        // The code and the library's last word on it (the file it could
        // not read) tell the operator, and support, why.
        QString why = log_.size() > logged ? log_.last().trimmed() : ReaderCodeReason(activated);
        ReaderLog(StringToWin1252(why.isEmpty()
                                      ? Format(QStringLiteral("Reader not found! (%d)"), {activated})
                                      : Format(QStringLiteral("Reader not found! (%d: %s)"), {activated, why}))
                      .constData());
        return false;
    }
    // The log callback may have rebuilt the list meanwhile.
    if (index >= items_.size() || items_[index].Id != id)
        return false;
    // The reader starts with whatever callback SetScanCallback stored, nullptr when none was set.
    const int started = reader_start(scanCallback_);
    if (started != 0) {
        const QString message =
            Format(QStringLiteral("Cannot start reader \"%s\" (%d)"), {items_[index].Caption, started});
        host_.ShowMessage(message);
        AddLogLine(message);
        return false;
    }

    TReaderInfo info{};
    GetReaderInfo(info);
    host_.ReaderActivated(info);
    // As at the identity check above, the item is checked again before its placeholder serial and
    // caption are replaced. A serial of 0x1a becomes "001a", and the caption becomes "001a"
    // followed by the port in brackets.
    if (index < items_.size() && items_[index].Id == id) {
        TReaderListItem &item = items_[index];
        const uint16_t serial = info.SerialNumber;
        item.Serial = Format(QStringLiteral("%.04x"), {serial});
        item.Caption = Format(QStringLiteral("%.04x (%s)"), {serial, item.Port});
        item.Picture = id >= 256 && id < 512 ? 0 : 1;
        Q_EMIT ItemsChanged();
    }
    ShowReaderDetails();
    ReaderLog(StringToWin1252(Format(QStringLiteral("Reader %.4x activated"), {ReaderSerial()})).constData());
    // Polling begins only once a reader is running.
    pollTimer_.start();
    return true;
}

// Sends a library line three ways. The whole line goes to the log, and the line without its
// leading spaces and control characters goes to the status. The info panel gets it only if at most
// three such characters led it: "    Reader.Enumerate returns 2" has four and stays out of the
// panel. Events are processed so the windows work while the library does. The 1 returned once the
// program is terminating is the request to the library to stop.
int TReaderControl::ReaderLog(const char *text)
{
    const QString line = Win1252ToString(text);
    qsizetype trimmed = 0;
    while (trimmed < line.size() && line[trimmed].unicode() <= 32)
        ++trimmed;
    const QString shown = line.mid(trimmed);
    // Lines indented by four or more stay in the log.
    if (trimmed <= 3)
        host_.SetInfoPanel(shown);
    SetStatus(shown);
    AddLogLine(line);
    QCoreApplication::processEvents();
    return host_.Terminating() ? 1 : 0;
}

int TReaderControl::ReaderFound(int id, const char *port, const reader_record *record)
{
    TReaderListItem item;
    item.Id = id;
    item.Port = Win1252ToString(port);
    item.IdText = QString::number(id);
    item.Serial = QStringLiteral("-");
    switch (id) {
    case READER_ERR_INACTIVE:
        item.Caption = Format(QStringLiteral("%s (Inactive)"), {item.Port});
        item.Picture = 5;
        break;
    case READER_ERR_UNKNOWN:
        item.Caption = Format(QStringLiteral("%s (Unknown)"), {item.Port});
        item.Picture = 4;
        break;
    case READER_ERR_IN_USE:
        item.Caption = Format(QStringLiteral("%s (In use)"), {item.Port});
        item.Picture = 3;
        break;
    default:
        if (id < 0) {
            item.Caption = Format(QStringLiteral("%s (%d)"), {item.Port, id});
            item.Picture = 6;
        } else if (record) {
            const uint16_t serial = record->SerialNumber;
            item.Caption = Format(QStringLiteral("%.04x (%s)"), {serial, item.Port});
            item.Serial = Format(QStringLiteral("%.04x"), {serial});
            item.Picture = PictureOf(id);
        } else {
            item.Caption = item.Port;
            item.Serial = QStringLiteral("????");
            item.Picture = 2;
            unidentifiedPortListed_ = true;
        }
        break;
    }
    items_.append(item);
    Q_EMIT ItemsChanged();
    return 0;
}

// An index outside the list, such as -1 or one past the end, clears the selection; the signal is
// sent either way.
void TReaderControl::Select(int index)
{
    selected_ = index >= 0 && index < items_.size() ? index : -1;
    Q_EMIT SelectionChanged(selected_);
}

bool TReaderControl::CanActivate() const
{
    // Negative ids are the error entries made by ReaderFound, which cannot be activated.
    return selected_ >= 0 && selected_ < items_.size() && items_[selected_].Id >= 0;
}

void TReaderControl::ShowReaderDetails()
{
    // Without reader info the details are emptied, and DetailsChanged still fires so the Info page
    // blanks its values.
    if (!ReaderInfoAvailable()) {
        details_.clear();
    } else {
        TReaderInfo info{};
        GetReaderInfo(info);
        details_ = ReaderDetailValues(info, settings_.UnitsSystem(), ReaderCalibrationOrigin());
    }
    Q_EMIT DetailsChanged();
}

QString TReaderControl::LogText() const
{
    QString text;
    for (const QString &line : log_)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Called by each timer tick; it also skips while the continuous-scan engine runs, since that
// engine pulls scans itself.
void TReaderControl::Poll()
{
    // A scan's callback lets the window work; the timer must not poll again
    // from inside the poll that delivers it.
    if (polling_ || host_.ContinuousScanRunning())
        return;
    BusyScope polling(polling_);
    reader_poll();
}

void TReaderControl::AddLogLine(const QString &line)
{
    log_.append(line);
    Q_EMIT LogChanged();
}

void TReaderControl::SetStatus(const QString &text)
{
    status_ = text;
    Q_EMIT StatusChanged(text);
}

// Sixteen captions, in the order in which ReaderDetailValues produces its values.
QStringList ReaderDetailCaptions()
{
    return {QStringLiteral("Serial number"),        QStringLiteral("Firmware Version"),
            QStringLiteral("Program Checksum"),     QStringLiteral("Bootrom Checksum"),
            QStringLiteral("Resolution"),           QStringLiteral("Wavelength"),
            QStringLiteral("Size of Sample"),       QStringLiteral("Number of Samples"),
            QStringLiteral("Reader Type"),          QStringLiteral("Motive Power"),
            QStringLiteral("Calibration"),          QStringLiteral("Min/max values"),
            QStringLiteral("Last Calibrated"),      QStringLiteral("Factory Certified by"),
            QStringLiteral("Factory Certified on"), QStringLiteral("Calibration in force")};
}

QStringList ReaderDetailValues(const TReaderInfo &info, int unitsSystem, const TCalibrationOrigin &origin)
{
    const int resolution = info.Resolution;
    const int wavelength = info.Wavelength;
    const int sampleSize = info.SizeOfSample;
    QStringList values;
    // The four 16-bit fields, four hexadecimal digits each.
    for (const uint16_t value : {info.SerialNumber, info.FirmwareVers, info.ProgChecksum, info.BootCheckSum})
        values << Format(QStringLiteral("%.4x"), {value});
    // Each case adds three values, the unknown case included, so the list keeps the sixteen rows
    // of the captions. Metric shows the size divided by 1000 in micrometres. Imperial shows the
    // resolution in thousandths of an inch (254 gives "10 thou") and the size divided by 2.54e7 in
    // inches, so both divisions treat the size as nanometres: 5000 gives "5.000 µm." or
    // "0.000197\"".
    switch (unitsSystem) {
    case 0:
        values << Format(QStringLiteral("%d %s"), {resolution, kMicrometres})
               << Format(QStringLiteral("%d %s"), {wavelength, QStringLiteral("nm.")})
               << Format(QStringLiteral("%.3f %s."), {sampleSize / 1000.0, kMicrometres});
        break;
    case 1:
        values << Format(QStringLiteral("%.0f %s"), {resolution / 25.4, QStringLiteral("thou")})
               // A wavelength is a colour of light, named in nanometres in any units.
               << Format(QStringLiteral("%d %s"), {wavelength, QStringLiteral("nm.")})
               << Format(QStringLiteral("%.3g\""), {sampleSize / 2.54e7});
        break;
    default: values << QStringLiteral("Unknown") << QStringLiteral("Measurement") << QStringLiteral("System!"); break;
    }
    values << Format(QStringLiteral("%d"), {static_cast<int>(info.NumOfSamples)}) << ReaderTypeName(info.ReaderType);
    // Motive values 0 to 4 index the names; any other value shows "not detected".
    static const char *const kMotive[] = {"Unknown", "Hand", "Hand (Clocked)", "Clocked", "Motor"};
    const int motive = info.MotivePower;
    values << (motive >= 0 && motive <= 4 ? QString::fromLatin1(kMotive[motive]) : QStringLiteral("not detected"));
    // Each pair as two four-digit hexadecimal numbers with a dollar sign, for example
    // "$0010,$0ff0".
    values << Format(QStringLiteral("$%.04x,$%.04x"), {info.calmin, info.calmax})
           << Format(QStringLiteral("$%.04x,$%.04x"), {info.admin, info.admax});
    const int lastcal = info.lastcal;
    // -1 shows "Never"; any other value is read as seconds since the epoch.
    values << (lastcal == -1 ? QStringLiteral("Never") : WhenText(lastcal));
    // strnlen stops at the array's size, so a name that fills CertifiedBy without a terminating
    // zero is still read within bounds.
    values << Win1252ToString(info.CertifiedBy,
                              static_cast<qsizetype>(strnlen(info.CertifiedBy, sizeof info.CertifiedBy)));
    const int certifiedOn = info.CertifiedOn;
    values << (certifiedOn == 0 || certifiedOn == -1 ? QStringLiteral("???") : WhenText(certifiedOn));
    values << CalibrationInForceText(origin);
    return values;
}

// Maps a Get Scan result to its message. 0 gives the empty text, two codes have fixed sentences,
// and any other code shows its number, with the library's reason when ReaderCodeReason gives one,
// for example "GetScan failed: 7".
QString GetScanFailureText(int result)
{
    switch (result) {
    case 0: return QString();
    case READER_ERR_NOT_AVAILABLE: return QStringLiteral("GetScan is not implemented for this reader");
    case READER_ERR_NOT_ACTIVE: return QStringLiteral("You must activate a reader first");
    default: {
        const QString reason = ReaderCodeReason(result);
        return reason.isEmpty() ? Format(QStringLiteral("GetScan failed: %d"), {result})
                                : Format(QStringLiteral("GetScan failed: %d (%s)"), {result, reason});
    }
    }
}
