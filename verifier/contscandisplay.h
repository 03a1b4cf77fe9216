// TContinuousScanForm: created at start in its place among the verifier's windows; its
// contents come with the unit that owns the window.
#pragma once

#include <QWidget>

class TContinuousScanForm : public QWidget {
public:
    explicit TContinuousScanForm(QWidget *parent = nullptr) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("ContinuousScanForm"));
    }
    // A continuous scan pulls the scans itself while it runs.
    bool ScanRunning() const { return false; }
};
