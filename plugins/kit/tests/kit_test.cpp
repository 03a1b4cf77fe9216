/*
 * Unit tests for the plug-in kit. They check the length-prefixed and zero-ended text conversions,
 * the entry guards that turn an exception into a zero answer, and Windows-1252 decoding. They also
 * check the GUI gate that refuses windows without a QApplication or off its thread, WindowSlot's
 * lazy window made on the first display, and show_window over a host's modal dialog. The widget
 * tests use the fixture, which deletes every top-level window after each test.
 */
#include "qmx_gui_fixture.h"
#include "qmxkit_gui.h"
#include "window_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Byte 0 holds the length and the characters follow with no zero after them; for example
// {3,'a','b','c'} reads as "abc".
std::string text_string(const unsigned char *t) { return std::string(reinterpret_cast<const char *>(t + 1), t[0]); }

TEST(PluginText, WritesAndReadsLengthPrefixedTextsCuttingAt255)
{
    struct Case {
        std::string in;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"ISBN-13", "ISBN-13"},
        {std::string("\x80 1.20\0x", 8), std::string("\x80 1.20\0x", 8)},
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(300, 'b'), std::string(255, 'b')},
    };
    for (const auto &c : cases) {
        unsigned char text[QMX_TEXT_SIZE];
        // Filling with 0xEE first means a length byte or character that to_text failed to write
        // would show up in the comparisons.
        std::memset(text, 0xEE, sizeof text);
        qmxkit::to_text(text, c.in);
        EXPECT_EQ(text_string(text), c.expected);
        EXPECT_EQ(qmxkit::from_text(text), c.expected);
        EXPECT_EQ(qmxkit::text_view(text).size(), c.expected.size());
    }
    // A null text reads as empty, and writing to one must simply return without touching memory.
    EXPECT_EQ(qmxkit::from_text(nullptr), "");
    qmxkit::to_text(nullptr, "ignored");
}

TEST(PluginText, ExtendedBuffersHoldAtMostSizeLessOneCharactersAndAZero)
{
    struct Case {
        std::string in;
        int size;
        std::string expected;
    } cases[] = {
        {"abcdef", 7, "abcdef"},
        {"abcdef", 6, "abcde"},
        {"abcdef", 1, ""},
        {"", 4, ""},
    };
    for (const auto &c : cases) {
        std::string buffer(static_cast<size_t>(c.size) + 1, '#'); // one guard byte after the buffer
        // For "abcdef" in size 6 the buffer gets "abcde" and a zero at index 5, while the guard at
        // index 6 stays '#'; size 1 leaves room only for the zero.
        qmxkit::to_buffer(buffer.data(), c.size, c.in);
        EXPECT_EQ(qmxkit::from_buffer(buffer.data(), c.size), c.expected) << c.size;
        EXPECT_EQ(buffer[c.expected.size()], '\0');
        EXPECT_EQ(buffer[static_cast<size_t>(c.size)], '#') << "wrote past the buffer";
    }
    char untouched[2] = {'x', 'y'};
    // Size 0 writes nothing at all, not even a zero, so the first byte keeps 'x'.
    qmxkit::to_buffer(untouched, 0, "abc");
    EXPECT_EQ(untouched[0], 'x');
    qmxkit::to_buffer(nullptr, 10, "abc");
    // A buffer without a zero is read to its end, never beyond.
    const char full[3] = {'a', 'b', 'c'};
    EXPECT_EQ(qmxkit::from_buffer(full, 3), "abc");
    EXPECT_EQ(qmxkit::from_buffer(full, 0), "");
}

TEST(EntryGuard, AnExceptionAnswersZeroAndLeavesBothTexts)
{
    unsigned char desc[QMX_TEXT_SIZE], out[QMX_TEXT_SIZE];
    qmxkit::to_text(desc, "host description");
    qmxkit::to_text(out, "host output");
    // Both kinds of thrown value, a std exception or a plain int, give the answer 0 and leave the
    // host's texts as they were.
    EXPECT_EQ(qmxkit::classic_entry(desc, out, []() -> qmxkit::Answer { throw std::runtime_error("x"); }), 0);
    EXPECT_EQ(qmxkit::classic_entry(desc, out, []() -> qmxkit::Answer { throw 42; }), 0);
    EXPECT_EQ(text_string(desc), "host description");
    EXPECT_EQ(text_string(out), "host output");

    char edesc[16] = "in desc", eout[16] = "in out";
    EXPECT_EQ(qmxkit::extended_entry(edesc, eout, 16, []() -> qmxkit::Answer { throw std::bad_alloc(); }), 0);
    EXPECT_STREQ(edesc, "in desc");
    EXPECT_STREQ(eout, "in out");

    // guarded answers the fallback it is given, here -1, when the call throws.
    EXPECT_EQ(qmxkit::guarded(-1, []() -> int { throw std::logic_error("x"); }), -1);
}

TEST(EntryGuard, WritesOnlyTheTextsTheAnswerReplaces)
{
    unsigned char desc[QMX_TEXT_SIZE], out[QMX_TEXT_SIZE];
    qmxkit::to_text(desc, "kept");
    qmxkit::to_text(out, "old");
    // A nullopt text is left as the host wrote it, while an empty string replaces it: here the
    // description stays "kept" and the output is cleared.
    EXPECT_EQ(qmxkit::classic_entry(desc, out, [] { return qmxkit::Answer{-1, std::nullopt, ""}; }), -1);
    EXPECT_EQ(text_string(desc), "kept");
    EXPECT_EQ(text_string(out), "");

    char edesc[8] = "kept", eout[8] = "old";
    EXPECT_EQ(qmxkit::extended_entry(edesc, eout, 8, [] { return qmxkit::Answer{1, "a long description", std::nullopt}; }), 1);
    // An 8-byte buffer holds at most 7 characters and a zero, so "a long description" is cut to "a
    // long ".
    EXPECT_STREQ(edesc, "a long ");
    EXPECT_STREQ(eout, "old");
}

TEST(Cp1252, HighBytesBecomeTheirCharacters)
{
    // The bytes 0x80 to 0x9F decode as Windows-1252's characters (euro, curly quotes, ellipsis),
    // not as control codes.
    EXPECT_EQ(qmxkit::from_cp1252("\x80 \xA3\xE9\xEA\xF4"), QString::fromUtf8("€ £éêô"));
    EXPECT_EQ(qmxkit::from_cp1252("\x93q\x94\x85"), QString::fromUtf8("“q”…"));
}

// A window as a plug-in keeps one: its content is the last view applied.
struct View {
    std::string text = "initial";
};
class TestWindow : public QLabel {
public:
    void apply(const View &view) { setText(QString::fromStdString(view.text)); }
};

TEST(WindowGate, ClosedWithoutAnApplication)
{
    // No application object exists in this test, so no window or box may be made.
    EXPECT_FALSE(qmxkit::gui_thread());
    EXPECT_FALSE(qmxkit::message_box("title", "text"));
    qmxkit::WindowSlot<TestWindow, View> slot;
    slot.set_view({"x"});
    EXPECT_FALSE(slot.show());
}

TEST(WindowGate, ClosedUnderAConsoleApplication)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // A console application has no widgets, so the gate stays closed here too.
    EXPECT_FALSE(qmxkit::gui_thread());
    EXPECT_FALSE(qmxkit::message_box("title", "text"));
}

using qmxtest::WidgetApplication;

TEST_F(WidgetApplication, OpenOnlyOnTheApplicationsThread)
{
    EXPECT_TRUE(qmxkit::gui_thread());
    bool worker_gate = true, worker_box = true;
    // From a worker thread both calls must refuse, and no window may appear.
    std::thread worker([&] {
        worker_gate = qmxkit::gui_thread();
        worker_box = qmxkit::message_box("title", "text");
    });
    worker.join();
    EXPECT_FALSE(worker_gate);
    EXPECT_FALSE(worker_box);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(WidgetApplication, MessageBoxShowsTitleTextAndIcon)
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The zero timer fires inside the message box's own event loop; accepting the box there lets
    // message_box return instead of waiting for the operator.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    // The text is given in Windows-1252, with 0xF4 standing for the ô that the check below
    // expects.
    EXPECT_TRUE(qmxkit::message_box("Marne - Erreur", "Chiffre de Contr\xF4le", qmxkit::BoxIcon::error));
    EXPECT_EQ(title, "Marne - Erreur");
    EXPECT_EQ(text, QString::fromUtf8("Chiffre de Contrôle"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(WidgetApplication, WindowIsCreatedOnFirstDisplayAndRefreshedFromAWorker)
{
    qmxkit::WindowSlot<TestWindow, View> slot;
    slot.set_view({"first"});
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "created before any display";

    // A display asked for from a worker fails and makes no window.
    std::thread([&] { EXPECT_FALSE(slot.show()); }).join();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "created on a worker thread";

    ASSERT_TRUE(slot.show());
    ASSERT_EQ(QApplication::topLevelWidgets().size(), 1);
    auto *window = static_cast<TestWindow *>(QApplication::topLevelWidgets().front());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->text(), "first");

    // A view set from a worker is not applied on that thread; it is queued, so the label changes
    // only once processEvents runs the event loop.
    std::thread([&] { slot.set_view({"from worker"}); }).join();
    EXPECT_EQ(window->text(), "first") << "a worker touched the widget";
    QCoreApplication::processEvents();
    EXPECT_EQ(window->text(), "from worker");

    // On the application's thread the view applies at once, and a second show reuses the same
    // window.
    slot.set_view({"direct"});
    EXPECT_EQ(window->text(), "direct");
    ASSERT_TRUE(slot.show());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 1) << "a second window";

    // The host deleted its windows: the next display makes a new one.
    delete window;
    // The slot notices that its window is gone and makes a new one showing the last view set.
    ASSERT_TRUE(slot.show());
    ASSERT_EQ(QApplication::topLevelWidgets().size(), 1);
    EXPECT_EQ(static_cast<TestWindow *>(QApplication::topLevelWidgets().front())->text(), "direct");
}

// A window that a plug-in shows while a host's modal dialog is open (the
// verifier's Setup) takes the operator's input, and the dialog waits until
// it is closed; the windows it opened close with it. Shown again with no
// modal dialog open, it is an ordinary window.
TEST_F(WidgetApplication, WindowShownOverAHostsModalDialogTakesInput)
{
    using qv_test::TakesAClick;
    QDialog host;
    // Application modality blocks input to every other window, as a host's Setup dialog does.
    host.setWindowModality(Qt::ApplicationModal);
    host.show();
    // Deleted here: the fixture's clean-up would delete its own window twice.
    const auto owner = std::make_unique<QWidget>();
    QWidget *window = owner.get();
    window->resize(200, 100);
    // The Qt::Window flag makes this child a separate window owned by window, so it follows its
    // owner's modality and visibility.
    auto *own = new QWidget(window, Qt::Window);
    own->resize(100, 50);
    // Shown the plain way, the host's dialog blocks it.
    window->show();
    EXPECT_FALSE(TakesAClick(window));

    ASSERT_TRUE(qmxkit::show_window(window));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(TakesAClick(window));
    // While window is shown over the dialog, the dialog takes no input until it is hidden.
    EXPECT_FALSE(TakesAClick(&host));
    ASSERT_TRUE(qmxkit::show_window(own));
    EXPECT_FALSE(own->isModal()) << "its owner's modality covers it";
    EXPECT_TRUE(TakesAClick(own));
    EXPECT_TRUE(TakesAClick(window));

    window->hide();
    // Hiding the modal window closes the windows it owns and gives the host its input back.
    EXPECT_FALSE(own->isVisible());
    EXPECT_TRUE(TakesAClick(&host));
    host.hide();

    ASSERT_TRUE(qmxkit::show_window(window));
    // With no modal dialog open, show_window leaves the window non-modal and no modal widget is
    // active.
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // An ordinary window leaves its own windows open when it is hidden.
    ASSERT_TRUE(qmxkit::show_window(own));
    window->hide();
    EXPECT_TRUE(own->isVisible());
}

} // namespace
