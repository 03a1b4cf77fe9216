// A shutdown's or a terminal's signal, sent to this very process, comes to
// the thread that made the watch as a Qt signal, and leaves the process
// running; once the watch is gone, the signals do what they did before.
#include "EndSignals.h"

#include "end_states.h"
#include "qt_test_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSpinBox>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Events run until the condition holds or 10 s have gone by.
bool WaitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

struct Received {
    QList<int> signals_;
    QList<QThread *> threads;
};

void Record(TEndSignals &watch, Received &received)
{
    QObject::connect(&watch, &TEndSignals::Received, &watch, [&received](int signal) {
        received.signals_ << signal;
        received.threads << QThread::currentThread();
    });
}

}  // namespace

TEST(EndSignals, EachSignalComesToTheMakersThreadAndTheProcessGoesOn)
{
    TEndSignals watch;
    Received received;
    Record(watch, received);
    const struct {
        int signal;
        const char *name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        received = {};
        ASSERT_EQ(std::raise(c.signal), 0);
        ASSERT_TRUE(WaitFor([&] { return !received.signals_.isEmpty(); }));
        EXPECT_EQ(received.signals_, QList<int>{c.signal});
        EXPECT_EQ(received.threads.value(0), QThread::currentThread());
        EXPECT_EQ(TEndSignals::Name(c.signal), QString::fromLatin1(c.name));
    }
    // A shutdown signals every thread's process: one sent while another
    // thread runs still comes here, and each signal sent comes once. Two
    // pending at once are handed over lowest number first, so their order
    // is the kernel's, not the sender's.
    received = {};
    std::thread([] {
        kill(getpid(), SIGTERM);
        kill(getpid(), SIGHUP);
    }).join();
    ASSERT_TRUE(WaitFor([&] { return received.signals_.size() == 2; }));
    QCoreApplication::processEvents();
    std::sort(received.signals_.begin(), received.signals_.end());
    EXPECT_EQ(received.signals_, (QList<int>{SIGHUP, SIGTERM}));
    EXPECT_EQ(received.threads, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));
}

TEST(EndSignals, TheSignalsGoBackToWhatTheyDidBefore)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    {
        TEndSignals watch;
        struct sigaction during {};
        sigaction(SIGHUP, nullptr, &during);
        EXPECT_NE(during.sa_handler, SIG_IGN);
        // A second watch catches nothing of its own and gives nothing back.
        TEndSignals second;
    }
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
    sigaction(SIGHUP, &before, nullptr);

    // Caught again by the next watch.
    TEndSignals watch;
    Received received;
    Record(watch, received);
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_TRUE(WaitFor([&] { return !received.signals_.isEmpty(); }));
    EXPECT_EQ(received.signals_, QList<int>{SIGINT});
}

// The boxes open when the signal comes close, newest first, and the main
// window closes once their loops have returned: nothing waits for an answer.
TEST(EndSignals, TheBoxesInFrontCloseAndThenTheMainWindow)
{
    QWidget main;
    main.show();
    QDialog dialog(&main);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Test"), QStringLiteral("Save the scans?"),
                    QMessageBox::Yes | QMessageBox::No, &main);
    TEndSignals watch;
    QObject::connect(&watch, &TEndSignals::Received, &main, [&main] { TEndSignals::CloseMainWindow(&main); });
    int dialogResult = -1, boxResult = -1;
    QTimer::singleShot(0, &dialog, [&] {
        QTimer::singleShot(0, &box, [&] {
            std::raise(SIGTERM);
            boxResult = box.exec();
        });
        dialogResult = dialog.exec();
    });
    ASSERT_TRUE(WaitFor([&] { return dialogResult != -1 && !main.isVisible(); }));
    EXPECT_EQ(dialogResult, QDialog::Rejected);
    EXPECT_NE(boxResult, QMessageBox::Yes);
    EXPECT_FALSE(box.isVisible());
}

// What Tovrin, Quarry and Transmute meet (they close their window through
// CloseMainWindow): whatever holds the program when the signal comes
// closes, a menu of the menu bar, a right click's menu waiting in its own
// loop, a text field's menu in a dialog, and the window closes within a
// second. The signal comes from another thread,
// wherever the program waits then.
TEST(EndSignals, TheMainWindowClosesWithinASecondWhateverHoldsIt)
{
    QMainWindow main;
    QMenu *file = main.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit"));
    auto *spin = new QSpinBox;
    main.setCentralWidget(spin);
    main.show();
    QDialog dialog(&main);
    auto *field = new QLineEdit(&dialog);
    const int base = QThread::currentThread()->loopLevel();
    const auto nested = [base](int levels) { return QThread::currentThread()->loopLevel() >= base + levels; };
    const struct {
        const char *name;
        std::function<void()> enter;
        std::function<bool()> reached;
    } cases[] = {
        {"the menu bar's menu", [&] { main.menuBar()->setActiveAction(file->menuAction()); },
         [] { return QApplication::activePopupWidget() != nullptr; }},
        {"a right click's menu", [&] { qv_test::RightClick(spin); },
         [&] { return QApplication::activePopupWidget() != nullptr && nested(1); }},
        {"a text field's menu in a dialog",
         [&] {
             QTimer::singleShot(0, field, [field] { qv_test::RightClick(field); });
             dialog.exec();
         },
         [&] { return QApplication::activePopupWidget() != nullptr && nested(1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        main.show();
        ASSERT_TRUE(main.isVisible());
        // Of its own: from the first signal on, a watch closes every menu
        // and box shown.
        TEndSignals watch;
        QObject::connect(&watch, &TEndSignals::Received, &main, [&main] { TEndSignals::CloseMainWindow(&main); });
        qv_test::SignalOnceReached signal(c.reached, SIGTERM);
        QTimer::singleShot(0, &main, c.enter);
        WaitFor([&] { return signal.Sent() && !main.isVisible(); });
        const qint64 took = signal.SinceSignal();
        EXPECT_TRUE(signal.Sent()) << "the state was not reached";
        EXPECT_FALSE(main.isVisible()) << "the window stays";
        EXPECT_LT(took, 1000);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

namespace {

// A dialog whose Cancel asks first, as a settings window with changes does.
class TAskingDialog : public QDialog {
public:
    int asked = 0;
    void reject() override
    {
        ++asked;
        QMessageBox::question(this, QStringLiteral("Test"), QStringLiteral("Save changes?"));
        QDialog::reject();
    }
};

}  // namespace

// Once a signal came nobody is taken to be there: the dialog in front
// closes without the question its Cancel asks, every box shown afterwards
// (the program's own on its way out, a start-up's) closes at once, and a
// handler connected only after the signal (a window made after a start-up
// box) is still called.
TEST(EndSignals, AfterASignalNoBoxWaitsForAnAnswer)
{
    TEndSignals watch;
    TAskingDialog dialog;
    int dialogResult = -1;
    QTimer::singleShot(0, &dialog, [] { std::raise(SIGTERM); });
    // Should a question show after all, it is answered, so that the test
    // ends.
    QTimer answerer;
    QStringList boxes;
    QObject::connect(&answerer, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->button(QMessageBox::No)->click();
        }
    });
    answerer.start(500);
    dialogResult = dialog.exec();
    EXPECT_EQ(dialogResult, QDialog::Rejected);
    EXPECT_EQ(dialog.asked, 0);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(watch.Signal(), SIGTERM);

    for (const auto &[name, make] :
         std::initializer_list<std::pair<const char *, std::function<QDialog *()>>>{
             {"a box", [] {
                  return new QMessageBox(QMessageBox::Critical, QStringLiteral("Test"),
                                         QStringLiteral("Configuration file not found"), QMessageBox::Abort);
              }},
             {"a dialog that asks", [] { return new TAskingDialog; }}}) {
        SCOPED_TRACE(name);
        std::unique_ptr<QDialog> later(make());
        EXPECT_EQ(later->exec(), QDialog::Rejected);
        EXPECT_FALSE(later->isVisible());
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();

    QObject context;
    QList<int> handled;
    watch.OnReceived(&context, [&handled](int signal) { handled << signal; });
    EXPECT_EQ(handled, QList<int>{SIGTERM});
    ASSERT_EQ(std::raise(SIGHUP), 0);
    ASSERT_TRUE(WaitFor([&] { return handled.size() == 2; }));
    EXPECT_EQ(handled, (QList<int>{SIGTERM, SIGHUP}));
}
