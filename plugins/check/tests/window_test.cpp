// Windows and message boxes of the check plug-ins go through the kit's gate:
// shown on a GUI host's own thread, never created by a console host or a
// worker thread; the answers are the same in all three.
#include "check_cases.h"
#include "qmx_gui_fixture.h"
#include "qmx_loader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <thread>

namespace {

// Runs every table case with the given display and expects exactly the table's result and texts,
// so whether a window is shown or refused never changes an answer; each table gets its own
// QmxLibrary here.
void expect_tables_answered(int display)
{
    for (const auto &table : checkcases::all_tables()) {
        const qmxtest::QmxLibrary plugin(table.plugin);
        for (const auto &c : table.cases) {
            SCOPED_TRACE(std::string(table.plugin) + " " + c.data);
            const auto call =
                plugin.classic(c.symbology, c.data, checkcases::kHostDescription, checkcases::kHostOutput, display);
            EXPECT_EQ(call.result, c.result);
            EXPECT_EQ(call.description, c.description);
            EXPECT_EQ(call.output, c.output);
        }
    }
}

// Without the GuiHost fixture, display 1 must still give exactly the table answers.
TEST(ConsoleHost, DisplayAsksForNothingThatCannotBeShown)
{
    expect_tables_answered(1);
}

// Fixture under qmxtest::WidgetApplication; window finds a top-level widget by title (nullptr when
// none), and panel reads a label by object name, giving a "<no name>" marker instead, so a missing
// label fails the comparison rather than dereferencing null.
class GuiHost : public qmxtest::WidgetApplication {
protected:
    static QWidget *window(const QString &title)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowTitle() == title)
                return w;
        return nullptr;
    }
    static QString panel(QWidget *window, const char *name)
    {
        auto *label = window->findChild<QLabel *>(name);
        return label ? label->text() : QString("<no %1>").arg(name);
    }
};

// A worker is not the GUI thread, so show refuses; set_view queues refreshes with post_to_gui, and
// processEvents runs them before the check that nothing made a top-level widget.
TEST_F(GuiHost, WorkerThreadGetsTheAnswersWithoutAWindow)
{
    std::thread worker([] { expect_tables_answered(1); });
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(GuiHost, SerilonWindowOpensOnFirstDisplayAndShowsTheLastDecode)
{
    const qmxtest::QmxLibrary serilon("Serilon");
    // Without display the check only stores the view in the slot; no window exists yet.
    serilon.classic(4, "031784719011995000150211231");
    EXPECT_EQ(window("Serilon Plugin"), nullptr) << "opened without display";

    // A symbol it does not check still opens it, with the last decode.
    EXPECT_EQ(serilon.classic(1, "123", "d", "o", 1).result, 0);
    // The display call created the window and refreshed it from the stored view, so the panels
    // show the first call's decode.
    QWidget *w = window("Serilon Plugin");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(578, 281));
    EXPECT_EQ(panel(w, "Panel6"), "031784719011995000150211231");
    EXPECT_EQ(panel(w, "Panel8"), "0317-8471");
    EXPECT_EQ(panel(w, "Panel9"), "(1995)");
    EXPECT_EQ(panel(w, "Panel10"), "5");
    EXPECT_EQ(panel(w, "Panel11"), "12:3");
    EXPECT_EQ(panel(w, "Panel12"), "1-1");
    EXPECT_EQ(panel(w, "Panel7"), "0317-8471(1995)5L.12:3;1-1");
    EXPECT_EQ(w->findChild<QLabel *>("Panel5")->property("light").toString(), "green");

    // Later calls refresh it, also without display, also from a worker.
    serilon.classic(4, "03178472");
    // On the GUI thread set_view refreshes the window at once, so the new text shows without
    // processEvents.
    EXPECT_EQ(panel(w, "Panel8"), "ISSN check digit must be 1!");
    EXPECT_EQ(w->findChild<QLabel *>("Panel1")->property("light").toString(), "red");
    std::thread([&] { serilon.classic(4, "0317847195001", "d", "o", 1); }).join();
    // From the worker the refresh is queued and display 1 is refused, so the old text stays until
    // processEvents runs the queued refresh.
    EXPECT_EQ(panel(w, "Panel8"), "ISSN check digit must be 1!") << "a worker touched the window";
    QCoreApplication::processEvents();
    EXPECT_EQ(panel(w, "Panel9"), "None");
    EXPECT_EQ(panel(w, "Panel7"), "0317-8471();1-3");
    // Every call reused the one window the slot keeps.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 1);
}

TEST_F(GuiHost, VignetteWindowShowsTheFrenchVerdict)
{
    const qmxtest::QmxLibrary vignette("vignette");
    // Tariff 6 is G.P.P., euros 0001 become 1 and cents 50 give €1.50, pair 00 is accepted, and
    // the CIP key holds, so the answer is 1.
    const auto call = vignette.classic(4, "6123456200015000", "", "", 1);
    EXPECT_EQ(call.result, 1);
    QWidget *w = window("Vignette");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(panel(w, "Panel1"), "6 1234562 000150 00");
    // The rules write Windows-1252 bytes (é as 0xE9, € as 0x80); from_cp1252 in the window turns
    // them into these Unicode texts.
    EXPECT_EQ(panel(w, "Panel3"), QString::fromUtf8("6 - G.P.P. Homéopathie"));
    EXPECT_EQ(panel(w, "Panel5"), QString::fromUtf8("€1.50"));
    EXPECT_EQ(panel(w, "Panel2"), "Correct!");

    // The same window is refreshed: this CIP gets the key-10 message, which fails the vignette.
    vignette.classic(4, "2500000000015000", "", "", 1);
    EXPECT_EQ(panel(w, "Panel4"), QString::fromUtf8("CIP incorrect (car clé = 10)"));
    EXPECT_EQ(panel(w, "Panel2"), "Incorrect!");
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 1);
}

struct Box {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Calls the entry with display 1 and returns the message boxes it showed.
std::vector<Box> boxes_of(const qmxtest::QmxLibrary &plugin, int symbology, const std::string &data)
{
    std::vector<Box> shown;
    // message_box runs a modal exec loop on this thread; the timer fires inside it every 5 ms,
    // records the active message box and accepts it so the call returns. With no box the call
    // returns first and nothing is recorded; the timer dies on return, so its captured references
    // never outlive this function.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown.push_back({box->windowTitle(), box->text(), box->icon()});
            box->accept();
        }
    });
    closer.start(5);
    plugin.classic(symbology, data, "", "", 1);
    return shown;
}

TEST_F(GuiHost, MessageBoxesCarryTheDescriptionAndTheMessage)
{
    const qmxtest::QmxLibrary isbn("isbn"), marne("Marne"), scheldt("Scheldt"), tiber("Tiber"), rebate("Rebate");

    // Display 1 on the GUI thread lets each plug-in show its box, and exactly one box per call is
    // expected.
    auto b = boxes_of(isbn, 0, "9791000000008");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].title, "ISBN-13");
    EXPECT_EQ(b[0].text, "Area name: France");

    b = boxes_of(marne, 1, "1234563");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].title, "Marne - Erreur");
    EXPECT_EQ(b[0].text, QString::fromUtf8("Marne :123456 - 3. Chiffre de Contrôle 3 (pas 2)"));

    b = boxes_of(scheldt, 6, "0000000");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].title, "'Belgian' Pharma code");
    EXPECT_EQ(b[0].text, "0000-000: OK!");
    EXPECT_EQ(b[0].icon, QMessageBox::Information);
    // A failing Pharma code gets the Critical icon where the passing one got Information.
    b = boxes_of(scheldt, 6, "1234567");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].icon, QMessageBox::Critical);

    // Nothing to tell: not applicable, refused unread, or a plug-in without boxes.
    EXPECT_TRUE(boxes_of(isbn, 4, "9791000000008").empty());
    EXPECT_TRUE(boxes_of(marne, 1, "12345a").empty());
    EXPECT_TRUE(boxes_of(scheldt, 6, "123456").empty());
    EXPECT_TRUE(boxes_of(tiber, 1, "000000").empty());
    EXPECT_TRUE(boxes_of(rebate, 0, "9811234560123").empty());
    // No box stayed open, and none of these plug-ins left a window.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

} // namespace
