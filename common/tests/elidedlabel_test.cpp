#include "ElidedLabel.h"

#include "qt_test_app.h"

#include <QHelpEvent>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolTip>

#include <gtest/gtest.h>

// A status bar's note longer than its panel neither widens the window nor
// is cut off mid-letter: it ends in an ellipsis and shows whole as the
// panel's tooltip; one that fits shows as it is, with no tooltip.
TEST(ElidedLabel, ALongNoteEndsInAnEllipsisAndShowsWholeAsItsTooltip)
{
    QMainWindow window;
    auto *first = new TElidedLabel, *second = new TElidedLabel;
    window.statusBar()->addWidget(first, 1);
    window.statusBar()->addWidget(second, 2);
    window.resize(600, 400);
    window.show();
    const QString longNote = QStringLiteral("Reader 1A01 not correctly calibrated (calmin 200, calmax 210): the "
                                            "scans are graded from a calibration no card could give");
    const struct {
        QString text;
        bool cut;
    } cases[] = {{QStringLiteral("Decoded!"), false}, {longNote, true}, {QStringLiteral("two\nlines"), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        second->setText(c.text);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.width(), 600);
        EXPECT_EQ(second->text(), c.text);
        EXPECT_EQ(second->ShownText().endsWith(QChar(0x2026)), c.cut) << second->ShownText().toStdString();
        EXPECT_LE(second->fontMetrics().horizontalAdvance(second->ShownText()), second->contentsRect().width());
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), second->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(second, &help);
        // A tooltip hides after a moment: only whether this note shows as
        // one is asked.
        EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == c.text, c.cut);
    }
}
