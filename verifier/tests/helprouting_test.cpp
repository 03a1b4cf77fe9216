/*
 * Tests how help requests reach their pages. HelpActionFor turns a help command, a keyword topic
 * and a context topic into either a topic to show or an order to close. TconHTMLHelp resolves a
 * topic to a file under HelpFolder, and RouteHelpCommand opens, shows or hides one help window.
 * The window's own Back and Close buttons, Escape and Ctrl+W are checked, as is a keyword set on a
 * dialog that its children inherit.
 */
#include "helprouting.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "qt_test_app.h"
#include "settings_fixture.h"

namespace {

TEST(HelpRouting, CommandsChooseTheirPage)
{
    struct Case {
        uint16_t command;
        THelpAction::TKind kind;
        const char *topic;
    };
    // The context, popup and command requests take the third argument, HELP_KEY takes the second,
    // HELP_QUIT closes with no topic, and every other command, including the unknown 0x7777, falls
    // back to index.html.
    const Case cases[] = {
        {HELP_CONTEXT, THelpAction::ShowTopic, "readerinfo.html"},
        {HELP_CONTEXTPOPUP, THelpAction::ShowTopic, "readerinfo.html"},
        {HELP_COMMAND, THelpAction::ShowTopic, "readerinfo.html"},
        {HELP_KEY, THelpAction::ShowTopic, "setup.html#plugins"},
        {HELP_QUIT, THelpAction::CloseAll, ""},
        {HELP_CONTENTS, THelpAction::ShowTopic, "index.html"},
        {HELP_FINDER, THelpAction::ShowTopic, "index.html"},
        {HELP_SETPOPUP_POS, THelpAction::ShowTopic, "index.html"},
        {0x7777, THelpAction::ShowTopic, "index.html"},
    };
    for (const Case &c : cases) {
        const THelpAction action = HelpActionFor(c.command, "setup.html#plugins", "readerinfo.html");
        // Streaming the command names the failing case.
        EXPECT_EQ(action.Kind, c.kind) << c.command;
        EXPECT_EQ(action.Topic, c.topic) << c.command;
    }
}

using Help = SettingsFolders;

TEST_F(Help, PagesOfTheHelpFolderOpenAndMissingOnesDoNot)
{
    TconHTMLHelp help;
    // The trailing slash lets topics be joined straight onto the folder.
    help.HelpFolder = Path("help") + u'/';
    WriteFile(Path("help/setup.html"), "<html><body><a name=\"plugins\">Plugins</a></body></html>");
    // This file lies outside the help folder, so the "../" lookup below must not reach it.
    WriteFile(Path("secret.html"), "x");

    // The anchor comes back as the URL fragment, not as part of the file path.
    const QUrl url = help.TopicUrl("setup.html#plugins");
    EXPECT_EQ(url.toLocalFile(), Path("help/setup.html"));
    EXPECT_EQ(url.fragment(), "plugins");
    EXPECT_TRUE(help.TopicUrl("missing.html").isEmpty());
    EXPECT_TRUE(help.TopicUrl("../secret.html").isEmpty());
    EXPECT_TRUE(help.TopicUrl("").isEmpty());

    // callHelp starts true; routing a missing page sets it false and creates no window.
    bool callHelp = true;
    EXPECT_TRUE(help.RouteHelpCommand(HELP_KEY, "missing.html", callHelp));
    EXPECT_FALSE(callHelp);
    EXPECT_EQ(help.Window(), nullptr);

    EXPECT_TRUE(help.RouteHelpCommand(HELP_KEY, "setup.html#plugins", callHelp));
    ASSERT_NE(help.Window(), nullptr);
    EXPECT_TRUE(help.Window()->isVisible());
    EXPECT_EQ(help.Window()->source().toLocalFile(), Path("help/setup.html"));

    // Quitting hides the window but keeps it, so Window() is still non-null.
    help.RouteHelpCommand(HELP_QUIT, QString(), callHelp);
    EXPECT_FALSE(help.Window()->isVisible());
}

// The help window has its own way back and out: a window manager's frame
// may not be there to close it.
TEST_F(Help, TheWindowGoesBackAndClosesByButtonAndKey)
{
    TconHTMLHelp help;
    help.HelpFolder = Path("help") + u'/';
    WriteFile(Path("help/index.html"), "<html><body><a href=\"setup.html\">Setup</a></body></html>");
    WriteFile(Path("help/setup.html"), "<html><body>Setup</body></html>");
    bool callHelp = true;
    // Activating and waiting for the window makes the key clicks below reach it.
    auto open = [&] {
        help.RouteHelpCommand(HELP_CONTENTS, QString(), callHelp);
        QWidget *window = help.HelpWindow();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    };
    ASSERT_TRUE(open());
    QWidget *window = help.HelpWindow();
    auto *back = window->findChild<QPushButton *>(QStringLiteral("HelpBack"));
    auto *close = window->findChild<QPushButton *>(QStringLiteral("HelpClose"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(close, nullptr);
    // Back has no history to go to until a second page is loaded.
    EXPECT_FALSE(back->isEnabled());
    help.Window()->setSource(QUrl::fromLocalFile(Path("help/setup.html")));
    ASSERT_TRUE(back->isEnabled());
    back->click();
    EXPECT_EQ(help.Window()->source().toLocalFile(), Path("help/index.html"));

    close->click();
    EXPECT_FALSE(window->isVisible());
    const struct {
        const char *name;
        QKeyCombination key;
    } keys[] = {{"Escape", QKeyCombination(Qt::Key_Escape)}, {"Ctrl+W", QKeyCombination(Qt::CTRL, Qt::Key_W)}};
    for (const auto &k : keys) {
        ASSERT_TRUE(open()) << k.name;
        // Focus on the browser sends the key to it rather than to another widget.
        help.Window()->setFocus();
        QTest::keyClick(help.Window(), k.key.key(), k.key.keyboardModifiers());
        EXPECT_FALSE(window->isVisible()) << k.name;
    }
}

TEST(HelpKeywords, WindowsAndTheirChildrenCarryThem)
{
    QDialog dialog;
    QWidget child(&dialog);
    // The keyword is set on the dialog only and is found from the child; a null widget yields an
    // empty keyword.
    SetHelpKeyword(&dialog, "setup.html#general");
    EXPECT_EQ(HelpKeyword(&child), "setup.html#general");
    EXPECT_EQ(HelpKeyword(nullptr), "");
}

} // namespace
