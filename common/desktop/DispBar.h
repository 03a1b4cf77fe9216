// A panel with three coloured segments laid out from its right edge, which
// shows a grade or a state at a glance.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QRect>
#include <QString>

#include <array>

// The segments' places in a bar of the given size: every segment's top is
// topGap and its height the bar's height less twice topGap; segment 3 ends
// gaps[2] before the right edge, segment 2 ends gaps[1] before segment 3,
// segment 1 ends gaps[0] before segment 2.
std::array<QRect, 3> ArrangeSegmentRects(int barWidth, int barHeight, int topGap, const std::array<int, 3> &widths,
                                         const std::array<int, 3> &gaps);

// One segment: a plain panel with a lowered bevel and centred text.
class TSubPanel : public QLabel {
    Q_OBJECT
public:
    explicit TSubPanel(QWidget *parent);
};

class TDisplayBar : public QFrame {
    Q_OBJECT
public:
    // Size 200 x 30, caption on the left, border width 2, top gap 3, segment
    // widths 60, 40, 20 and gaps 30, 20, 10.
    explicit TDisplayBar(QWidget *parent = nullptr);

    // Segments are numbered 1 to 3; other numbers are ignored (getters give
    // 0, an invalid colour, an empty text).
    int TopGap() const { return topGap_; }
    void setTopGap(int value); // rearranges always
    int Gap(int n) const;
    void setGap(int n, int value); // rearranges when the value changes
    int SegmentWidth(int n) const;
    void setSegmentWidth(int n, int value);
    QColor SegmentColor(int n) const;
    void setSegmentColor(int n, const QColor &color);
    QString SegmentCaption(int n) const;
    void setSegmentCaption(int n, const QString &text);
    TSubPanel *Segment(int n) const;

    // The bar's own caption, drawn on its left.
    QString Caption() const { return caption_; }
    void setCaption(const QString &text);
    QColor Color() const;
    void setColor(const QColor &color);
    int BorderWidth() const { return borderWidth_; }
    void setBorderWidth(int value);
    // The bar's and every segment's cursor.
    void setBarCursor(const QCursor &cursor);

    // Places the segments (ArrangeSegmentRects) and repaints.
    void ArrangeSegments();

Q_SIGNALS:
    // A mouse press on the bar or on one of its segments, with the bar as
    // sender and the position in the bar's coordinates.
    void MouseDown(TDisplayBar *sender, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Valid(int n) const { return n >= 1 && n <= 3; }

    std::array<TSubPanel *, 3> segments_{};
    std::array<int, 3> widths_{60, 40, 20};
    std::array<int, 3> gaps_{30, 20, 10};
    int topGap_ = 3;
    int borderWidth_ = 2;
    QString caption_;
};
