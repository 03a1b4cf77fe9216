// The verifier's side of the reader library: enumeration of the readers,
// activation of one with its scan callback, the 50 ms poll, the reader log
// and the reader details. The reader window (TReaderInfoForm) shows what
// this object holds; the main window answers through TReaderHost.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <Qt>

#include <functional>

#include "ReaderBindings.h"
#include "ReaderSession.h"

class TVerifierSettings;

// What the reader side asks of the windows.
class TReaderHost {
public:
    virtual ~TReaderHost() = default;
    virtual bool ReaderWindowVisible() = 0;
    // Shows the reader window modally so that the operator chooses.
    virtual void ShowReaderWindowModal() = 0;
    // Panel 1 of the main window.
    virtual void SetInfoPanel(const QString &text) = 0;
    virtual void ShowMessage(const QString &text) = 0;
    // A reader was activated: the main window copies its record and the
    // calibration window checks it.
    virtual void ReaderActivated(const TReaderInfo &info) = 0;
    // The continuous-scan engine pulls scans itself while it runs.
    virtual bool ContinuousScanRunning() = 0;
    // The keyboard's modifiers now (Shift asks for a rescan and other flags).
    virtual Qt::KeyboardModifiers KeyboardModifiers() = 0;
    // The program is ending: the library is asked to stop.
    virtual bool Terminating() = 0;
};

// One line of the reader list: the reader id as its data; caption, then
// the port, the id and the serial number.
struct TReaderListItem {
    int Id = 0;
    QString Caption;
    QString Port;
    QString IdText;
    QString Serial;
    int Picture = 0;
};

inline constexpr int kReaderPollInterval = 50;

class TReaderControl : public QObject {
    Q_OBJECT
public:
    TReaderControl(TReaderHost &host, const TVerifierSettings &settings, QObject *parent = nullptr);
    ~TReaderControl() override;

    // The scan callback that activation starts the reader with.
    void SetScanCallback(reader_scan_callback callback) { scanCallback_ = callback; }

    // Finds the readers; activates a single one, or lets the operator choose.
    void EnumerateReaders(bool interactive);
    // Activates the reader of the list item; false on failure (or when no item).
    bool ActivateReader(int index);
    // The Activate button: the selected item.
    bool ActivateSelected() { return ActivateReader(selected_); }

    // The reader library's log line.
    int ReaderLog(const char *text);
    // One port or reader found.
    int ReaderFound(int id, const char *port, const reader_record *record);

    const QList<TReaderListItem> &Items() const { return items_; }
    const QStringList &Log() const { return log_; }
    QString StatusText() const { return status_; }
    int Selected() const { return selected_; }
    void Select(int index);
    // Activate is allowed for an item whose id is 0 or more.
    bool CanActivate() const;
    bool Busy() const { return busy_; }
    bool UnidentifiedPortListed() const { return unidentifiedPortListed_; }
    // The 16 values of the Info page, empty without a reader.
    QStringList Details() const { return details_; }
    void ShowReaderDetails();
    // The log as one text, lines ended by CR LF ("C&opy log").
    QString LogText() const;

    QTimer &PollTimer() { return pollTimer_; }
    void StopPolling() { pollTimer_.stop(); }

    // The reader library's settings file.
    QString ReaderSettingsFile() const;

Q_SIGNALS:
    void ItemsChanged();
    void LogChanged();
    void StatusChanged(const QString &text);
    void SelectionChanged(int index);
    void DetailsChanged();

private:
    bool Activate(int index);
    void Poll();
    void AddLogLine(const QString &line);
    void SetStatus(const QString &text);

    TReaderHost &host_;
    const TVerifierSettings &settings_;
    reader_scan_callback scanCallback_ = nullptr;
    // The library's log and enumeration callbacks reach ReaderLog and
    // ReaderFound through it.
    TReaderSession session_;
    QList<TReaderListItem> items_;
    QStringList log_;
    QString status_;
    QStringList details_;
    int selected_ = -1;
    bool unidentifiedPortListed_ = false;
    bool busy_ = false;
    bool polling_ = false;
    QTimer pollTimer_;
};

// The row captions and values of the Info page.
QStringList ReaderDetailCaptions();
// Values for the record; unitsSystem 0 metric, 1 imperial, other unknown;
// the last, where the calibration in force comes from.
QStringList ReaderDetailValues(const TReaderInfo &info, int unitsSystem, const TCalibrationOrigin &origin = {});

// Texts of reader failures that the main window's Get Scan shows; empty
// for success.
QString GetScanFailureText(int result);
