// A shutdown, a logout or Ctrl+C in the terminal ends a desktop program
// through a signal (SIGTERM, SIGHUP, SIGINT). Left to their default, they
// end it at once, with nothing written that it writes at its Exit. While a
// TEndSignals lives they are caught instead and said once the event loop
// runs again, on the thread that made it, where the program may end as its
// Exit does.
//
// The handler itself only writes the signal's number into a pipe (all it
// may do inside a signal handler); a socket notifier on the pipe's other
// end emits Received. One TEndSignals at a time; its end gives the signals
// back to what they did before.
//
// From the first signal on, nobody is taken to be there: the boxes,
// dialogs and menus open then, and every one shown afterwards (a plug-in's
// box, a start-up box, the program's own on its way out), close at once
// without the question their Cancel would ask, and a drag is cancelled, so
// that no loop of theirs holds the program past its Exit.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <thread>

class QSocketNotifier;
class QWidget;

class TEndSignals : public QObject {
    Q_OBJECT
public:
    explicit TEndSignals(QObject *parent = nullptr);
    ~TEndSignals() override;
    TEndSignals(const TEndSignals &) = delete;
    TEndSignals &operator=(const TEndSignals &) = delete;

    // The signals caught: SIGTERM, SIGINT, SIGHUP.
    static const int kSignals[3];
    // "SIGTERM", "SIGINT", "SIGHUP"; the number for any other.
    static QString Name(int signal);
    // What wakes the program's own thread from a wait of its own that
    // events do not end (a reader's wait for its next scan), so that Received
    // comes within a moment: run at each signal, at once, on a thread of
    // its own; it must be safe to call from any thread. Null: none.
    static void SetWake(void (*work)());
    // The first signal caught, 0 before one came.
    int Signal() const { return first_; }
    // A signal came to the TEndSignals that lives now: nobody is there to
    // wait for what the program was doing.
    static bool Ending();
    // Connects the program's end to Received, and calls it at once when a
    // signal came before (at a box shown before the program's window was
    // made).
    template <typename Handler> void OnReceived(QObject *context, Handler handler)
    {
        connect(this, &TEndSignals::Received, context, handler);
        if (first_ != 0)
            handler(first_);
    }

    // Nobody may be there to answer: the menus open are closed, a drag is
    // cancelled, and the boxes and dialogs open in front are closed newest
    // first, as a dialog's base Cancel closes it, without a question of its
    // own, so that the program can end.
    static void CloseWhatIsOpen();
    // All that closed, then the program's main window closed as by its
    // Exit once the program is idle (IdleGate.h): the boxes', menus' and
    // drag's own loops have returned, and no close of its own (an Exit
    // whose question the signal closed) is under way, which would take the
    // close for its own and let the program run on. busy: the program's
    // own reasons to wait (a scan in hand); what it runs (a continuous
    // scan) it stops itself. Called again (a second signal), it tries
    // again.
    static void CloseMainWindow(QWidget *window, std::function<QString()> busy = {});

Q_SIGNALS:
    // A caught signal, on the thread that made this object. A signal sent
    // again while the program ends is said again.
    void Received(int signal);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Read();
    QSocketNotifier *notifier_ = nullptr;
    std::thread waker_;
    int first_ = 0;
};
