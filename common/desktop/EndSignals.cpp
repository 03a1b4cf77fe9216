#include "EndSignals.h"

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "IdleGate.h"

const int TEndSignals::kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

namespace {

// The pipe between the handler and the event loop, and what each signal
// did before.
int pipeEnds[2] = {-1, -1};
struct sigaction before[3];
// The one that catches the signals now.
const TEndSignals *live = nullptr;
// The pipe between the handler and the thread that wakes the program's
// own thread; a 0 on it ends that thread.
int wakeEnds[2] = {-1, -1};
std::atomic<void (*)()> wakeWork{nullptr};

extern "C" void OnEndSignal(int signal)
{
    // Only async-signal-safe calls here; errno is the interrupted code's.
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    if (wakeEnds[1] >= 0) {
        [[maybe_unused]] const ssize_t woken = ::write(wakeEnds[1], &number, 1);
    }
    errno = saved;
}

void WakeAtSignals()
{
    for (;;) {
        unsigned char number = 0;
        const ssize_t got = ::read(wakeEnds[0], &number, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || number == 0)
            return;
        if (void (*work)() = wakeWork.load())
            work();
    }
}

// A dialog's own reject() or closeEvent() may ask first ("Save changes?");
// the base class's done() ends its loop without a word.
void CloseUnasked(QWidget *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->QDialog::done(QDialog::Rejected);
    else
        window->close();
}

}  // namespace

TEndSignals::TEndSignals(QObject *parent) : QObject(parent)
{
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Shutdown signals are not caught: %s",
                 pipeEnds[0] >= 0 ? "they are caught already" : qUtf8Printable(qt_error_string(errno)));
        return;
    }
    live = this;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TEndSignals::Read);
    // Blocking on the thread's side only: the handler must never wait.
    if (::pipe2(wakeEnds, O_CLOEXEC) == 0) {
        ::fcntl(wakeEnds[1], F_SETFL, O_NONBLOCK);
        waker_ = std::thread(WakeAtSignals);
    } else {
        wakeEnds[0] = wakeEnds[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &action, &before[i]);
}

TEndSignals::~TEndSignals()
{
    if (first_ != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (!notifier_)
        return;
    live = nullptr;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &before[i], nullptr);
    if (waker_.joinable()) {
        const unsigned char end = 0;
        [[maybe_unused]] const ssize_t written = ::write(wakeEnds[1], &end, 1);
        waker_.join();
        ::close(wakeEnds[0]);
        ::close(wakeEnds[1]);
        wakeEnds[0] = wakeEnds[1] = -1;
    }
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

bool TEndSignals::Ending()
{
    return live && live->first_ != 0;
}

void TEndSignals::SetWake(void (*work)())
{
    wakeWork.store(work);
}

QString TEndSignals::Name(int signal)
{
    switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QString::number(signal);
    }
}

void TEndSignals::CloseWhatIsOpen()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // A menu (the menu bar's, a right click's) holds the program as a box
    // does, and a drag holds it in a loop of its own until the button is
    // released.
    QWidget *lastPopup = nullptr;
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (popup == lastPopup)
            break;
        lastPopup = popup;
        popup->close();
    }
    QDrag::cancel();
    // A window that will not close (its close refused) stops the loop.
    QWidget *last = nullptr;
    while (QWidget *front = QApplication::activeModalWidget()) {
        if (front == last)
            break;
        last = front;
        CloseUnasked(front);
    }
}

void TEndSignals::CloseMainWindow(QWidget *window, std::function<QString()> busy)
{
    CloseWhatIsOpen();
    // Eager: a program on its way out may spin its loop without waiting.
    auto *gate = new TIdleGate(window, true);
    gate->Busy = std::move(busy);
    gate->Post([window, gate] {
        gate->deleteLater();
        window->close();
    });
}

bool TEndSignals::eventFilter(QObject *watched, QEvent *event)
{
    // Closed from its own loop: a dialog closed while exec() shows it
    // would leave the loop that exec() starts next running.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        if (window->isWindow() && (window->isModal() || window->windowType() == Qt::Popup))
            QTimer::singleShot(0, window, [window] {
                if (window->isVisible())
                    CloseUnasked(window);
            });
    }
    return QObject::eventFilter(watched, event);
}

void TEndSignals::Read()
{
    unsigned char numbers[16];
    ssize_t count;
    while ((count = ::read(pipeEnds[0], numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < count; ++i) {
            if (first_ == 0) {
                first_ = numbers[i];
                if (QCoreApplication::instance())
                    QCoreApplication::instance()->installEventFilter(this);
            }
            CloseWhatIsOpen();
            Q_EMIT Received(numbers[i]);
        }
}
