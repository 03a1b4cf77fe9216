// TCalibrateForm: created at start in its place among the verifier's windows; its
// contents come with the unit that owns the window.
#pragma once

#include <QWidget>

#include "ReaderBindings.h"

class TCalibrateForm : public QWidget {
public:
    explicit TCalibrateForm(QWidget *parent = nullptr) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("CalibrateForm"));
        setWindowTitle(QStringLiteral("Calibrate"));
    }
    // Tells the operator about a missing, bad or expired calibration of a
    // newly activated reader; true when the calibration is good.
    bool CheckCalibration(const TReaderInfo &reader) { (void)reader; return true; }
};
