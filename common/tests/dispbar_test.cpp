/*
 * Checks how a display bar of three segments lays them out. ArrangeSegmentRects places the
 * segments from the right edge leftwards, each after its gap. TDisplayBar applies that layout when
 * made, when resized and when its settings change; it also shows colours, captions and a shared
 * cursor, and reports presses through MouseDown.
 */
#include "DispBar.h"

#include "qt_test_app.h"

#include <QSignalSpy>
#include <QTest>

TEST(ArrangeSegmentRects, LaysTheSegmentsOutFromTheRight)
{
    struct Case {
        int width, height, topGap;
        std::array<int, 3> widths, gaps;
        std::array<int, 3> lefts;
        int height0;
    };
    // With width 200 and gaps 30, 20, 10, segment 3 ends at 200-10 and so starts at 170, segment 2
    // starts at 170-20-40=110, segment 1 at 110-30-60=20, and the height is 30-2*3=24; a zero
    // width still takes its gap.
    const Case cases[] = {
        {200, 30, 3, {60, 40, 20}, {30, 20, 10}, {20, 110, 170}, 24},
        {300, 40, 5, {60, 40, 20}, {30, 20, 10}, {120, 210, 270}, 30},
        {100, 30, 0, {50, 40, 20}, {0, 0, 0}, {-10, 40, 80}, 30}, // too narrow: segment 1 runs off the left
        {200, 30, 3, {60, 0, 20}, {30, 5, 10}, {75, 165, 170}, 24},
    };
    for (const Case &c : cases) {
        const auto rects = ArrangeSegmentRects(c.width, c.height, c.topGap, c.widths, c.gaps);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(rects[i].left(), c.lefts[i]) << c.width << " segment " << i + 1;
            EXPECT_EQ(rects[i].top(), c.topGap);
            EXPECT_EQ(rects[i].width(), c.widths[i]);
            EXPECT_EQ(rects[i].height(), c.height0);
        }
    }
}

TEST(TDisplayBar, StartsWithTheDefaultLayout)
{
    TDisplayBar bar;
    EXPECT_EQ(bar.size(), QSize(200, 30));
    EXPECT_EQ(bar.Segment(3)->geometry(), QRect(170, 3, 20, 24));
    EXPECT_EQ(bar.Segment(2)->geometry(), QRect(110, 3, 40, 24));
    EXPECT_EQ(bar.Segment(1)->geometry(), QRect(20, 3, 60, 24));
    EXPECT_EQ(bar.BorderWidth(), 2);
}

TEST(TDisplayBar, RearrangesOnChangesAndResizing)
{
    TDisplayBar bar;
    bar.show();
    bar.resize(300, 40);
    // The height is 40-2*3=34 with the default top gap of 3.
    EXPECT_EQ(bar.Segment(3)->geometry(), QRect(270, 3, 20, 34));

    // The same gap again does not rearrange: a segment moved by hand stays.
    bar.Segment(1)->move(0, 0);
    bar.setGap(2, 20);
    EXPECT_EQ(bar.Segment(1)->pos(), QPoint(0, 0));
    bar.setGap(2, 25);
    // Segment 3 starts at 270, segment 2 ends at 270-25=245 and starts at 205, and segment 1 ends
    // at 175 and starts at 115.
    EXPECT_EQ(bar.Segment(1)->geometry(), QRect(115, 3, 60, 34));

    // The top gap rearranges always.
    bar.Segment(1)->move(0, 0);
    bar.setTopGap(3);
    EXPECT_EQ(bar.Segment(1)->pos(), QPoint(115, 3));

    bar.setSegmentWidth(3, 50);
    EXPECT_EQ(bar.Segment(3)->geometry(), QRect(240, 3, 50, 34));
    // Indexes outside 1 to 3 give a zero gap and a null segment.
    EXPECT_EQ(bar.Gap(4), 0);
    EXPECT_EQ(bar.Segment(0), nullptr);
}

TEST(TDisplayBar, ShowsColoursAndCaptionsAndReportsPresses)
{
    TDisplayBar bar;
    bar.setSegmentColor(2, QColor(255, 0, 0));
    bar.setSegmentCaption(2, QStringLiteral("2.5/10/660"));
    EXPECT_EQ(bar.SegmentColor(2), QColor(255, 0, 0));
    EXPECT_EQ(bar.Segment(2)->text(), QStringLiteral("2.5/10/660"));
    bar.setBarCursor(Qt::PointingHandCursor);
    EXPECT_EQ(bar.Segment(1)->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(bar.cursor().shape(), Qt::PointingHandCursor);

    bar.show();
    QSignalSpy spy(&bar, &TDisplayBar::MouseDown);
    QTest::mousePress(bar.Segment(2), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mousePress(&bar, Qt::RightButton, Qt::ShiftModifier, QPoint(2, 2));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].value<TDisplayBar *>(), &bar);
    EXPECT_EQ(spy[0][1].value<Qt::MouseButton>(), Qt::LeftButton);
    // A press at (5,5) in segment 2, which sits at (110,3), is reported in the bar's coordinates.
    EXPECT_EQ(spy[0][3].toPoint(), QPoint(115, 8));
    EXPECT_EQ(spy[1][1].value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_EQ(spy[1][3].toPoint(), QPoint(2, 2));
}
