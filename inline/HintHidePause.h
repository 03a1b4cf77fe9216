// How long a hint stays up: Runwatch's hints stay 5 seconds, whatever
// their length (Qt's own pause grows with the text), unless a widget sets
// its own.
#pragma once

#include <QObject>

class THintHidePause : public QObject {
    Q_OBJECT
public:
    static constexpr int kHintHidePauseMs = 5000;
    using QObject::QObject;

protected:
    // On the application: each widget about to show its hint takes the
    // pause, unless it has one of its own.
    bool eventFilter(QObject *watched, QEvent *event) override;
};
