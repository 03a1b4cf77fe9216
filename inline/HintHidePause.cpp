/*
 * Sets the fixed pause on each widget lacking its own hint duration as its tooltip event arrives;
 * the event still passes on.
 */
#include "HintHidePause.h"

#include <QEvent>
#include <QWidget>

bool THintHidePause::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->toolTipDuration() < 0)
            widget->setToolTipDuration(kHintHidePauseMs);
    }
    return QObject::eventFilter(watched, event);
}
