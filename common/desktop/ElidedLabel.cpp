/*
 * Paints a label's text on a single line, cut with a trailing ellipsis to fit its room, and shows
 * the whole text as a tooltip only when it was cut. paintEvent and the tooltip check both use
 * ShownText, so they always agree on whether the text was cut.
 */
#include "ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

TElidedLabel::TElidedLabel(QWidget *parent) : QLabel(parent) {}

QSize TElidedLabel::minimumSizeHint() const
{
    // A zero minimum width lets the layout shrink the label to nothing, instead of growing the
    // window.
    return {0, QLabel::minimumSizeHint().height()};
}

QString TElidedLabel::ShownText() const
{
    const int room = contentsRect().width() - 2 * margin();
    // Newlines become spaces so the text fits on one line; the room never goes below 0.
    return fontMetrics().elidedText(QString(text()).replace(u'\n', u' '), Qt::ElideRight, std::max(0, room));
}

bool TElidedLabel::event(QEvent *event)
{
    // A tooltip set explicitly takes precedence; the whole-text tooltip appears only when none is
    // set.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString line = QString(text()).replace(u'\n', u' ');
        if (ShownText() != line)
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void TElidedLabel::paintEvent(QPaintEvent *event)
{
    (void)event;
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    painter.drawText(room, static_cast<int>(alignment()) | Qt::TextSingleLine, ShownText());
}
