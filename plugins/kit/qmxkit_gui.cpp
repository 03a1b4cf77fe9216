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
