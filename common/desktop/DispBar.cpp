/*
 * Lays out and drives a raised bar with three sunken label segments anchored to its right edge.
 * The width, gap and top-gap setters store a value and call ArrangeSegments, which takes its
 * rectangles from ArrangeSegmentRects; resizeEvent does the same, so the segments follow the right
 * edge. A mouse press on the bar or on any segment comes out as one MouseDown signal, in the bar's
 * coordinates.
 */
#include "DispBar.h"

#include <QMouseEvent>
#include <QPainter>

std::array<QRect, 3> ArrangeSegmentRects(int barWidth, int barHeight, int topGap, const std::array<int, 3> &widths,
                                         const std::array<int, 3> &gaps)
{
    // With the defaults on a 200x30 bar: height 30-6=24, segment 3 starts at 200-20-10=170,
    // segment 2 at 170-40-20=110, and segment 1 at 110-60-30=20.
    const int height = barHeight - 2 * topGap;
    const int left3 = barWidth - widths[2] - gaps[2];
    const int left2 = left3 - widths[1] - gaps[1];
    const int left1 = left2 - widths[0] - gaps[0];
    return {QRect(left1, topGap, widths[0], height), QRect(left2, topGap, widths[1], height),
            QRect(left3, topGap, widths[2], height)};
}

TSubPanel::TSubPanel(QWidget *parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    // Filling the background makes the palette's Window colour, set by setSegmentColor, visible.
    setAutoFillBackground(true);
}

TDisplayBar::TDisplayBar(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    for (auto &segment : segments_) {
        segment = new TSubPanel(this);
        // The bar filters each segment's events so that presses on a segment also reach MouseDown.
        segment->installEventFilter(this);
    }
    resize(200, 30);
    ArrangeSegments();
}

void TDisplayBar::ArrangeSegments()
{
    const auto rects = ArrangeSegmentRects(width(), height(), topGap_, widths_, gaps_);
    for (size_t i = 0; i < segments_.size(); ++i)
        segments_[i]->setGeometry(rects[i]);
    update();
}

void TDisplayBar::setTopGap(int value)
{
    topGap_ = value;
    ArrangeSegments();
}

int TDisplayBar::Gap(int n) const
{
    // Public numbers run from 1 to 3; the arrays are indexed from 0.
    return Valid(n) ? gaps_[static_cast<size_t>(n - 1)] : 0;
}

void TDisplayBar::setGap(int n, int value)
{
    // An unchanged gap returns early; setSegmentWidth and setTopGap rearrange even when the value
    // is the same.
    if (!Valid(n) || gaps_[static_cast<size_t>(n - 1)] == value)
        return;
    gaps_[static_cast<size_t>(n - 1)] = value;
    ArrangeSegments();
}

int TDisplayBar::SegmentWidth(int n) const
{
    return Valid(n) ? widths_[static_cast<size_t>(n - 1)] : 0;
}

void TDisplayBar::setSegmentWidth(int n, int value)
{
    if (!Valid(n))
        return;
    widths_[static_cast<size_t>(n - 1)] = value;
    ArrangeSegments();
}

QColor TDisplayBar::SegmentColor(int n) const
{
    // This reads the Window role, the same role setSegmentColor writes.
    return Valid(n) ? segments_[static_cast<size_t>(n - 1)]->palette().color(QPalette::Window) : QColor();
}

void TDisplayBar::setSegmentColor(int n, const QColor &color)
{
    if (!Valid(n))
        return;
    TSubPanel *segment = segments_[static_cast<size_t>(n - 1)];
    QPalette palette = segment->palette();
    palette.setColor(QPalette::Window, color);
    segment->setPalette(palette);
    segment->update();
}

QString TDisplayBar::SegmentCaption(int n) const
{
    return Valid(n) ? segments_[static_cast<size_t>(n - 1)]->text() : QString();
}

void TDisplayBar::setSegmentCaption(int n, const QString &text)
{
    if (Valid(n))
        segments_[static_cast<size_t>(n - 1)]->setText(text);
}

TSubPanel *TDisplayBar::Segment(int n) const
{
    return Valid(n) ? segments_[static_cast<size_t>(n - 1)] : nullptr;
}

void TDisplayBar::setCaption(const QString &text)
{
    caption_ = text;
    update();
}

QColor TDisplayBar::Color() const
{
    return palette().color(QPalette::Window);
}

void TDisplayBar::setColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    update();
}

void TDisplayBar::setBorderWidth(int value)
{
    // The border width only moves the caption inward; the segments' places do not depend on it.
    borderWidth_ = value;
    update();
}

void TDisplayBar::setBarCursor(const QCursor &cursor)
{
    setCursor(cursor);
    for (TSubPanel *segment : segments_)
        segment->setCursor(cursor);
}

void TDisplayBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    ArrangeSegments();
}

void TDisplayBar::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (caption_.isEmpty())
        return;
    QPainter painter(this);
    // The caption is inset by the frame's width plus borderWidth_ on every side. The segments are
    // child widgets and paint over the caption wherever they overlap it.
    const int inset = frameWidth() + borderWidth_;
    painter.drawText(rect().adjusted(inset, inset, -inset, -inset), Qt::AlignLeft | Qt::AlignVCenter, caption_);
}

void TDisplayBar::mousePressEvent(QMouseEvent *event)
{
    // The signal is emitted before the base handler runs, with the press position already in the
    // bar's coordinates.
    Q_EMIT MouseDown(this, event->button(), event->modifiers(), event->position().toPoint());
    QFrame::mousePressEvent(event);
}

bool TDisplayBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (TSubPanel *segment : segments_) {
            if (watched == segment) {
                auto *mouse = static_cast<QMouseEvent *>(event);
                Q_EMIT MouseDown(this, mouse->button(), mouse->modifiers(),
                               segment->mapToParent(mouse->position().toPoint()));
                // Returning true consumes the press, so the segment's own label handling never
                // sees it.
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}
