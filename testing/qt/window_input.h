// The operator's mouse and keys as the window system hands them over: a
// window that a modal dialog blocks gets none of them (QTest's widget
// overloads would deliver to any widget). Link Qt6::Test.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace qv_test {

// Notes whether a mouse press reached the window or one of its widgets.
class PressSpy : public QObject {
public:
    explicit PressSpy(const QWidget *window) : window_(window) { qApp->installEventFilter(this); }
    ~PressSpy() override { qApp->removeEventFilter(this); }
    PressSpy(const PressSpy &) = delete;
    PressSpy &operator=(const PressSpy &) = delete;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == window_)
            pressed = true;
        return false;
    }
    bool pressed = false;

private:
    const QWidget *window_;
};

// A click in a corner of the window's own margin, where nothing acts on it:
// true when the window took it.
inline bool TakesAClick(QWidget *window)
{
    const PressSpy spy(window);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
    return spy.pressed;
}

// A click in the middle of the widget.
inline void Click(QWidget *widget)
{
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

// A key to the window that has the widget.
inline void Key(QWidget *widget, Qt::Key key)
{
    QTest::keyClick(widget->window()->windowHandle(), key);
}

}  // namespace qv_test
