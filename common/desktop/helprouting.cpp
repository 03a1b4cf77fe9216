/*
 * Routes every help request of the program to HTML pages in the help folder beside the program,
 * shown in one help window that is made on first use. HelpActionFor maps a Windows help command to
 * a page keyword: the active window's keyword for context requests, the passed one for HELP_KEY,
 * and the index page otherwise. RouteHelpCommand turns that keyword into a file URL through
 * TopicUrl and shows it. An application-wide event filter sends an unmodified F1 through the same
 * path. A window's keyword is a dynamic property looked up along its parent chain, and one
 * TconHTMLHelp is registered globally through SetApplicationHelp.
 */
#include "helprouting.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include "AppFolders.h"

namespace {

// The object ApplicationHelp returns; it is set only through SetApplicationHelp and cleared by
// that object's destructor, so it does not outlive the object it points to.
TconHTMLHelp *g_help = nullptr;
// Name of the dynamic QObject property that holds a window's help keyword.
const char *const kKeywordProperty = "HelpKeyword";

} // namespace

THelpAction HelpActionFor(uint16_t command, const QString &keyword, const QString &activeKeyword)
{
    // Context, popup and command requests all show the active window's page; when no window up the
    // active window's parents has a keyword, the topic is empty and TopicUrl rejects it, so
    // nothing opens.
    switch (command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
    case HELP_COMMAND:
        return {THelpAction::ShowTopic, activeKeyword};
    case HELP_KEY:
        return {THelpAction::ShowTopic, keyword};
    case HELP_QUIT:
        return {THelpAction::CloseAll, QString()};
    default:
        // Contents, search and everything else: the help's default page.
        return {THelpAction::ShowTopic, QString::fromLatin1(kHelpIndexPage)};
    }
}

// The filter on qApp lets F1 reach eventFilter from every object; it is only installed when an
// application object already exists.
TconHTMLHelp::TconHTMLHelp(QObject *parent) : QObject(parent), HelpFolder(ProgramFolder() + QStringLiteral("help/"))
{
    if (qApp)
        qApp->installEventFilter(this);
}

TconHTMLHelp::~TconHTMLHelp()
{
    if (qApp)
        qApp->removeEventFilter(this);
    // The window is made without a parent, so nothing else deletes it; the browser and the buttons
    // are its children and go with it.
    delete window_;
    if (g_help == this)
        g_help = nullptr;
}

QUrl TconHTMLHelp::TopicUrl(const QString &topic) const
{
    // Only the part before the first '#' names the file: "setup.html#plugins" checks for
    // "setup.html".
    const QString page = topic.section(u'#', 0, 0);
    // Keywords name pages of the help folder only.
    if (page.isEmpty() || page.contains(u'/') || page.startsWith(u'.'))
        return QUrl();
    // The page must be a regular file inside HelpFolder; a folder or a missing page gives an empty
    // URL.
    const QFileInfo file(HelpFolder + page);
    if (!file.isFile())
        return QUrl();
    QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    // The anchor becomes the URL fragment, so "setup.html#plugins" opens setup.html at "plugins";
    // the anchor itself is not checked against the page.
    const qsizetype hash = topic.indexOf(u'#');
    if (hash >= 0)
        url.setFragment(topic.mid(hash + 1));
    return url;
}

bool TconHTMLHelp::RouteHelpCommand(uint16_t command, const QString &keyword, bool &callHelp)
{
    callHelp = false;
    // The active window's keyword is looked up on every request, also when the command does not
    // use it.
    const THelpAction action = HelpActionFor(command, keyword, HelpKeyword(QApplication::activeWindow()));
    // HELP_QUIT only closes the window; it stays allocated and is shown again by the next request.
    if (action.Kind == THelpAction::CloseAll) {
        if (window_)
            window_->close();
        return true;
    }
    const QUrl url = TopicUrl(action.Topic);
    // An unknown page is still reported as handled, so the caller starts no other help.
    if (url.isEmpty())
        return true;
    // The window is made only on the first request whose page exists.
    if (!window_)
        CreateWindow();
    browser_->setSource(url);
    window_->show();
    window_->raise();
    window_->activateWindow();
    return true;
}

void TconHTMLHelp::CreateWindow()
{
    // The window has its own way back and out: without a window manager's
    // frame (a plain X server, a kiosk) there is no other.
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setObjectName(QStringLiteral("HelpWindow"));
    // Help left open keeps no program from ending when its window closes.
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    // Named after the program it helps ("Qelvar Linear Verifier Help").
    window_->setWindowTitle(QApplication::applicationName() + QStringLiteral(" Help"));
    // Links to anything but local files are handed to the desktop rather than opened in the help
    // window.
    browser_ = new QTextBrowser(window_);
    browser_->setOpenExternalLinks(true);
    auto *back = new QPushButton(QStringLiteral("&Back"), window_);
    back->setObjectName(QStringLiteral("HelpBack"));
    // Back starts disabled and then follows backwardAvailable, which the browser emits whenever
    // its history changes.
    back->setEnabled(false);
    auto *close = new QPushButton(QStringLiteral("&Close"), window_);
    close->setObjectName(QStringLiteral("HelpClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(window_);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);
    window_->resize(640, 520);
    // In the screen's right half: the main window's menus stay in sight.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // The left edge goes to the middle of the available area: on a screen 1920 wide starting
        // at x 0, the window starts at x 960.
        window_->move(room.left() + room.width() / 2, room.top());
    }

    QObject::connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    QObject::connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    QObject::connect(close, &QPushButton::clicked, window_, &QWidget::close);
    auto *closeKeys = new QAction(window_);
    closeKeys->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    // As a window shortcut, Escape and Ctrl+W close help only while the help window is active,
    // never from the program's own windows.
    closeKeys->setShortcutContext(Qt::WindowShortcut);
    window_->addAction(closeKeys);
    QObject::connect(closeKeys, &QAction::triggered, window_, &QWidget::close);
    auto *backKey = new QAction(window_);
    backKey->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    window_->addAction(backKey);
    QObject::connect(backKey, &QAction::triggered, browser_, &QTextBrowser::backward);
}

bool TconHTMLHelp::eventFilter(QObject *watched, QEvent *event)
{
    // Only a bare F1 on a widget is taken, and it is consumed so that no widget sees it, whether
    // or not a page opens.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1 &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier && watched->isWidgetType()) {
        bool callHelp = true;
        RouteHelpCommand(HELP_CONTEXT, QString(), callHelp);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

TconHTMLHelp *ApplicationHelp()
{
    return g_help;
}

void SetApplicationHelp(TconHTMLHelp *help)
{
    g_help = help;
}

void SetHelpKeyword(QWidget *window, const QString &keyword)
{
    if (window)
        window->setProperty(kKeywordProperty, keyword);
}

QString HelpKeyword(const QWidget *window)
{
    // Walks from the window up through its parents, and the nearest non-empty keyword wins, so a
    // dialog without a keyword shows its parent's page.
    for (const QWidget *w = window; w; w = w->parentWidget()) {
        const QString keyword = w->property(kKeywordProperty).toString();
        if (!keyword.isEmpty())
            return keyword;
    }
    return QString();
}

void ShowHelpForActiveWindow()
{
    // Does nothing until SetApplicationHelp has registered a help object.
    if (TconHTMLHelp *help = ApplicationHelp()) {
        bool callHelp = true;
        help->RouteHelpCommand(HELP_CONTEXT, QString(), callHelp);
    }
}
