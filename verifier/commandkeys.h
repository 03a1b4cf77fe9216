// The commands that are one key without a modifier (G is Get Scan, Delete
// is Clear) act whenever the focused control cannot take that key, and not
// only where no control wants keys at all: the scan selector and the
// averaging count take digits only, and with the focus in one of them G
// still scans and Delete still clears. Only a text field keeps Delete.
// In a number box the window's Ctrl commands act too, but for Ctrl+A,
// which selects the box's digits there (Save As Text elsewhere).
#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Whether the control would take the typed text: a spin box, or an edit
// with a validator, takes what its validator does not refuse; a read-only
// edit takes nothing; any other edit takes everything. Other controls are
// left to themselves (true).
bool ControlTakesText(QWidget *control, const QString &text);

// Whether the control is a text field the operator edits (a line or text
// edit that is not read-only and not a number box's): Delete is then the
// field's, not Clear.
bool ControlEditsText(QWidget *control);

// Installed on the application: a key's text that the focused control
// cannot take no longer keeps the key's short cut from acting.
class TSingleKeyCommands : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
