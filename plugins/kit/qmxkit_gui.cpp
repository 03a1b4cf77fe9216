#include "qmxkit_gui.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QThread>

namespace qmxkit {

namespace {

QApplication *widget_application()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

// The window gets no input while `modal` is open: it is neither that window
// nor one of its own windows.
bool blocked_by(const QWidget *window, const QWidget *modal)
{
    for (const QWidget *w = window; w; w = w->parentWidget())
        if (w == modal)
            return false;
    return true;
}

// Marks the windows that show_window made modal (and only those are made
// ordinary again).
const char made_modal[] = "qmxkit_made_modal";

// When a window that show_window made modal is hidden, its own windows (a
// data view it opened) go with it: left open, the host's modal dialog would
// block them again.
class HideOwnWindows : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous()) {
            auto *window = static_cast<QWidget *>(watched);
            if (window->property(made_modal).toBool())
                for (QWidget *own : window->findChildren<QWidget *>())
                    if (own->isWindow() && own->isVisible())
                        own->hide();
        }
        return false;
    }
};

} // namespace

bool gui_thread()
{
    QApplication *app = widget_application();
    return app && QThread::currentThread() == app->thread();
}

QString from_cp1252(std::string_view text)
{
    // The bytes 0x80 to 0x9F; unassigned bytes keep their C1 code.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        result.append(QChar(byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : char16_t(byte)));
    }
    return result;
}

bool message_box(std::string_view title, std::string_view text, BoxIcon icon)
{
    if (!gui_thread())
        return false;
    const QMessageBox::Icon shown = icon == BoxIcon::information ? QMessageBox::Information
                                    : icon == BoxIcon::error     ? QMessageBox::Critical
                                                                 : QMessageBox::NoIcon;
    QMessageBox box(shown, from_cp1252(title), from_cp1252(text), QMessageBox::Ok);
    box.exec();
    return true;
}

bool show_window(QWidget *window)
{
    if (!window || !gui_thread())
        return false;
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && blocked_by(window, modal)) {
        // The modality of a shown window changes only when it is shown again.
        if (window->isVisible())
            window->hide();
        if (!window->property(made_modal).isValid())
            window->installEventFilter(new HideOwnWindows(window));
        window->setWindowModality(Qt::ApplicationModal);
        window->setProperty(made_modal, true);
    } else if (!window->isVisible() && window->property(made_modal).toBool()) {
        window->setWindowModality(Qt::NonModal);
        window->setProperty(made_modal, false);
    }
    window->show();
    window->raise();
    return true;
}

void post_to_gui(std::function<void()> fn)
{
    if (QApplication *app = widget_application())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

QLabel *text_panel(QWidget *parent, const char *name)
{
    auto *panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

QLabel *status_light(QWidget *parent, const char *name, int width, int height)
{
    auto *light = new QLabel(parent);
    light->setObjectName(name);
    light->setFixedSize(width, height);
    light->setFrameStyle(QFrame::Panel | QFrame::Raised);
    light->setAutoFillBackground(true);
    return light;
}

void set_light(QLabel *light, LightColour colour)
{
    light->setStyleSheet(colour == LightColour::green ? "background: #00ff00;"
                         : colour == LightColour::red ? "background: #ff0000;"
                                                      : "");
    light->setProperty("light", colour == LightColour::green ? "green" : colour == LightColour::red ? "red" : "neutral");
}

} // namespace qmxkit
