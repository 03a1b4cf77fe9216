// Help: every help request of the program opens a page of the help folder
// beside the program ("help/", HTML pages) in one help window. A window
// names its page by its help keyword ("readerinfo.html",
// "setup.html#plugins"); F1 shows the active window's page. A page that
// does not exist opens nothing and reports nothing.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>

class QTextBrowser;
class QWidget;

// The Windows help commands that requests carry.
enum : uint16_t {
    HELP_CONTEXT = 0x0001,
    HELP_QUIT = 0x0002,
    HELP_CONTENTS = 0x0003,
    HELP_CONTEXTPOPUP = 0x0008,
    HELP_FINDER = 0x000B,
    HELP_SETPOPUP_POS = 0x000D,
    HELP_KEY = 0x0101,
    HELP_COMMAND = 0x0102,
};

// The default page of the help folder: contents, search and any request
// without a page of its own open it.
inline constexpr const char *kHelpIndexPage = "index.html";

struct THelpAction {
    enum TKind { ShowTopic, CloseAll };
    TKind Kind = ShowTopic;
    QString Topic; // page, with "#" and an anchor when given
};

// What a request does: the keyword is the one passed with HELP_KEY; the
// active window's keyword serves the context requests.
THelpAction HelpActionFor(uint16_t command, const QString &keyword, const QString &activeKeyword);

class TconHTMLHelp : public QObject {
    Q_OBJECT
public:
    explicit TconHTMLHelp(QObject *parent = nullptr);
    ~TconHTMLHelp() override;

    // The folder of the help pages (with a final separator).
    QString HelpFolder;

    // Handles every help request: callHelp becomes false (no other help
    // system runs); true for handled.
    bool RouteHelpCommand(uint16_t command, const QString &keyword, bool &callHelp);
    // The page's address, empty when the page does not exist.
    QUrl TopicUrl(const QString &topic) const;
    // The help window's page view (null until help was first shown), and
    // the window around it: Back (Alt+Left) and Close (Escape, Ctrl+W).
    QTextBrowser *Window() const { return browser_; }
    QWidget *HelpWindow() const { return window_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateWindow();
    QWidget *window_ = nullptr;
    QTextBrowser *browser_ = nullptr;
};

// The program's help, made when the program starts.
TconHTMLHelp *ApplicationHelp();
void SetApplicationHelp(TconHTMLHelp *help);

void SetHelpKeyword(QWidget *window, const QString &keyword);
QString HelpKeyword(const QWidget *window);
// F1 and the Help buttons: the active window's page.
void ShowHelpForActiveWindow();
