// TContinuousScanForm: created at start in its place among the verifier's windows; its
// contents come with the unit that owns the window.
#pragma once

#include <QWidget>

#include <cstdint>

class TContinuousScanForm : public QWidget {
public:
    explicit TContinuousScanForm(QWidget *parent = nullptr) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("ContinuousScanForm"));
    }
    // Whether this window can take over scanning at all; until it can, the
    // reader's scans go the ordinary road.
    static inline bool CanRun = false;
    // A continuous scan pulls the scans itself while it runs.
    bool ScanRunning() const { return false; }
    // The start button: the reader's first piece of a scan begins a run.
    void StartScan() {}
    // One line of samples for the running display.
    void ShowScanLine(const uint8_t *samples, int count) { (void)samples; (void)count; }
    // Asks a running scan to end after its current line.
    void RequestStop() {}
};
