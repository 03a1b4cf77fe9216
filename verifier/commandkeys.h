// The commands that are one key without a modifier (G is Get Scan) act
// whenever the focused control cannot take that key, and not only where no
// control wants keys at all: the scan selector and the averaging count
// take digits only, and with the focus in one of them G still scans.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Whether the control would take the typed text: a spin box, or an edit
// with a validator, takes what its validator does not refuse; a read-only
// edit takes nothing; any other edit takes everything. Other controls are
// left to themselves (true).
bool ControlTakesText(QWidget *control, const QString &text);

// Installed on the application: a key's text that the focused control
// cannot take no longer keeps the key's short cut from acting.
class TSingleKeyCommands : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
