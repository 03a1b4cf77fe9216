// A program put into a state it waits in (a menu, a dialog, a run) and
// ended there by a shutdown's signal, as a session manager sends it: from
// outside the program's own thread, wherever that thread waits then.
#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <thread>

#include <csignal>
#include <unistd.h>

namespace qv_test {

// A right click on the widget: its context menu, shown as its own handler
// shows it (some wait in a loop of the menu's own).
inline void RightClick(QWidget *widget)
{
    const QPoint at = widget->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &click);
}

// For a dialog's text field: true once its context menu is open in front
// of the dialog; until then, once the dialog is, a right click is posted.
inline bool FieldMenuInDialog()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog)
        return false;
    if (QApplication::activePopupWidget())
        return true;
    if (auto *field = dialog->findChild<QLineEdit *>())
        QTimer::singleShot(0, field, [field] { RightClick(field); });
    return false;
}

// Looks from the event loop (also from the loops of a menu or a dialog)
// whether the state is reached; once it is, the signal is sent to this
// process from another thread a moment later.
class SignalOnceReached {
public:
    SignalOnceReached(std::function<bool()> reached, int signal) : reached_(std::move(reached)), signal_(signal)
    {
        QObject::connect(&look_, &QTimer::timeout, [this] {
            if (sent_ || !reached_())
                return;
            sent_ = true;
            sender_ = std::thread([this] {
                QThread::msleep(100);
                sinceSignal_.start();
                ::kill(::getpid(), signal_);
            });
        });
        look_.start(20);
    }
    ~SignalOnceReached()
    {
        if (sender_.joinable())
            sender_.join();
    }
    SignalOnceReached(const SignalOnceReached &) = delete;
    SignalOnceReached &operator=(const SignalOnceReached &) = delete;

    bool Sent() const { return sent_; }
    // Milliseconds since the signal; -1 before it.
    qint64 SinceSignal()
    {
        look_.stop();
        if (sender_.joinable())
            sender_.join();
        return sinceSignal_.isValid() ? sinceSignal_.elapsed() : -1;
    }

private:
    std::function<bool()> reached_;
    int signal_;
    QTimer look_;
    bool sent_ = false;
    std::thread sender_;
    QElapsedTimer sinceSignal_;
};

}  // namespace qv_test
