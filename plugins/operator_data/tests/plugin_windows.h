// Finding a plug-in's windows as an operator would: the shown top-level
// window of that object name, and a button by its text.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

namespace plugin_windows {

inline QWidget *Shown(const QString &objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible())
            return w;
    return nullptr;
}

inline QAbstractButton *Button(QWidget *window, const QString &text)
{
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

}  // namespace plugin_windows
