// The summary window's layout with the longest text each of its fields can
// hold: at the default 640 pixels and at its minimum size no text is cut
// and no two parts overlap; an empty summary shows no colour. Set
// QV_SHOT_FOLDER to keep pictures of the window to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTabBar>

#include "DispBar.h"
#include "scanroad_fixture.h"
#include "summary.h"
#include "summaryrules.h"

namespace {

// Fills the summary window with the longest captions its bars and panels can carry, lays it out at
// 640 pixels and then at its minimum size, and collects every text that would be clipped and every
// pair of sibling widgets whose rectangles intersect. A second test clears the scans and checks
// that no bar segment or info panel keeps a colour or text. The texts are written straight into
// the form's widgets after the scans are taken, and Faults reads live geometry and font metrics,
// so each check follows show, resize and processEvents. Shoot saves a picture only when
// QV_SHOT_FOLDER is set.
class SummaryLayout : public ScanRoadFixture {
protected:
    // Fills every field with its longest text, as the summary's own rules
    // write them.
    static void FillWithLongestTexts()
    {
        TSummaryForm &f = *Program().SummaryForm;
        const QString um = QStringLiteral("\u00B5m");
        // Only the first entry is read because the count passed is 1. The assert pins the exact
        // caption the check-character rule produces, so if that wording changes the test stops
        // here instead of measuring a stale string.
        check_result msi[2] = {{88, 87, 0}, {-2, -2, 0}};
        const TBarText checkText = ShowCheckCharacters(SYMB_MSI, msi, 1);
        ASSERT_EQ(checkText.Caption, QStringLiteral("Mod10 Symbol CD error (r88, x87)"));
        // Zero-initialised so that only the three fields set below differ from the default; the
        // measured 99.94 shows with one decimal as 99.9 in the asserted caption.
        margin_info warning{};
        warning.status = 4;
        warning.measured = 99.94f;
        warning.required = 99;
        const TBarText margin = ShowMargin(warning);
        ASSERT_EQ(margin.Caption, QStringLiteral("Warning: =99.9 ( <=99)"));

        // These captions are set directly on the bars, not produced by the summary's rules, so
        // they must be kept as long as anything the rules can write.
        f.SBGradeAv->setCaption(QStringLiteral("Grade (Pass=4.0)"));
        f.SBGradeAv->setSegmentCaption(1, QStringLiteral("4.0/99/65535 (A)"));
        f.SBGainAv->setSegmentCaption(1, QStringLiteral("-100% (\u00B1100.0%)"));
        // The embedded newline makes a two-line caption, which Faults measures line by line and
        // also checks for total height.
        f.SBRatioAv->setCaption(QStringLiteral("W/N Ratio, X dim\n(Error: > 1225 ") + um + QStringLiteral("; W:N < 2.25:1)"));
        f.SBRatioAv->setSegmentCaption(1, QStringLiteral("3.1:1, 1225 ") + um + QStringLiteral(" (121%)"));
        f.SBCheck->setCaption(QStringLiteral("Error Correction (level 8)"));
        f.SBCheck->setSegmentCaption(1, checkText.Caption);
        f.SBGradeThis->setSegmentCaption(1, QStringLiteral("4.0"));
        f.SBGainThis->setSegmentCaption(1, QStringLiteral("-100% (\u00B1100.0%)"));
        f.SBRatioThis->setSegmentCaption(1, QStringLiteral("3.1:1, 1225 ") + um + QStringLiteral(" (121%)"));
        f.SBStructThis->setSegmentCaption(1, QStringLiteral("Negative Image"));
        f.SBLeftMarginThis->setSegmentCaption(1, margin.Caption);
        f.SBRightMarginThis->setSegmentCaption(1, QStringLiteral("Error: =99 ( < 99)"));
        // Plain labels, measured by the label branch of Faults rather than the bar branch.
        f.PanNoOfBars->setText(QStringLiteral("999 bars + spaces"));
        f.PAperture->setText(QStringLiteral("1250 ") + um + QStringLiteral(" (50), 1250 ") + um +
                             QStringLiteral(" (50) recommended"));
        f.PDateTime->setText(QStringLiteral("31/12/2026 23:59"));
        f.PReaderInfo->setText(QStringLiteral("$FFFF (vFFFF): Resolution=65535") + um +
                               QStringLiteral("; Wavelength=65535nm; Pixel size=2147483647nm; Last calibrated=31/12/2026 "
                                              "23:59"));
    }

    // Every text that is cut, and every pair of parts that overlap.
    static QStringList Faults(const QWidget *window)
    {
        QStringList faults;
        // Only bars visible inside this window are measured; hidden ones have no meaningful
        // geometry.
        for (const TDisplayBar *bar : window->findChildren<TDisplayBar *>()) {
            if (!bar->isVisibleTo(window))
                continue;
            // Frame plus border is the inset on each side of the bar's content.
            const int inset = bar->frameWidth() + bar->BorderWidth();
            // The caption's room starts at the inner right edge and is pulled left to the x of the
            // leftmost visible segment. Example: a bar 600 wide with inset 3 and segment 1 at
            // x=300 leaves a caption room of 300 - 3 = 297 pixels.
            int captionEnd = bar->width() - inset;
            for (int n = 1; n <= 3; ++n) {
                const TSubPanel *segment = bar->Segment(n);
                // Zero-width or hidden segments are skipped and therefore never narrow the caption
                // room.
                if (bar->SegmentWidth(n) <= 0 || !segment->isVisibleTo(bar))
                    continue;
                captionEnd = std::min(captionEnd, segment->x());
                const QString text = segment->text();
                // Each segment is measured with its own font against its own contents width.
                if (segment->fontMetrics().horizontalAdvance(text) > segment->contentsRect().width())
                    faults << QStringLiteral("segment of %1: %2").arg(bar->objectName(), text);
            }
            // SkipEmptyParts means a trailing newline adds no line to the height check.
            const QStringList lines = bar->Caption().split(u'\n', Qt::SkipEmptyParts);
            for (const QString &line : lines)
                if (bar->fontMetrics().horizontalAdvance(line) > captionEnd - inset)
                    faults << QStringLiteral("label of %1: %2").arg(bar->objectName(), line);
            // All caption lines must fit in the inner height, e.g. two lines at 16 pixels of
            // spacing need 32 pixels within height minus both insets.
            if (lines.size() * bar->fontMetrics().lineSpacing() > bar->height() - 2 * inset)
                faults << QStringLiteral("label lines of %1").arg(bar->objectName());
        }
        // Segments are excluded here because they were already measured against their bar above.
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(window) || label->text().isEmpty() || qobject_cast<const TSubPanel *>(label))
                continue;
            const QRect room = label->contentsRect();
            // A wrapping label is cut when the height it needs at its current width exceeds its
            // height; a single-line label is cut when its text is wider than the contents width
            // less the margin on both sides.
            const bool cut = label->wordWrap()
                                 ? label->heightForWidth(label->width()) > label->height()
                                 : label->fontMetrics().horizontalAdvance(label->text()) > room.width() - 2 * label->margin();
            if (cut)
                faults << QStringLiteral("%1: %2").arg(label->objectName(), label->text());
        }
        // Parts side by side: the bars of the display panel, and the
        // window's own parts.
        const auto overlaps = [&](const QList<QWidget *> &parts) {
            // Each pair is compared once with k after i, and no widget is compared with itself;
            // geometry is in parent coordinates, so both lists passed in hold children of one
            // parent.
            for (qsizetype i = 0; i < parts.size(); ++i)
                for (qsizetype k = i + 1; k < parts.size(); ++k)
                    if (parts[i]->geometry().intersects(parts[k]->geometry()))
                        faults << QStringLiteral("%1 overlaps %2")
                                      .arg(parts[i]->objectName(), parts[k]->objectName());
        };
        // The display panel's own bars are compared with each other without a visibility filter.
        QList<QWidget *> bars;
        for (TDisplayBar *bar :
             Program().SummaryForm->PSummaryDisplay->findChildren<TDisplayBar *>(Qt::FindDirectChildrenOnly))
            bars << bar;
        overlaps(bars);
        QList<QWidget *> parts;
        // Top-level children are left out since their geometry is not relative to this window;
        // every other visible direct child must also lie wholly inside the window's rect.
        for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(window) && !child->isWindow()) {
                parts << child;
                if (!window->rect().contains(child->geometry()))
                    faults << QStringLiteral("%1 outside the window").arg(child->objectName());
            }
        overlaps(parts);
        // An empty list means the layout holds; the tests compare against an empty list so any
        // fault strings are printed on failure.
        return faults;
    }

    static void Shoot(const QString &name)
    {
        // Unset or empty means no picture; otherwise the file name's suffix chooses the image
        // format.
        const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
        if (!shots.isEmpty())
            Program().SummaryForm->grab().save(QDir(shots).filePath(name));
    }
};

TEST_F(SummaryLayout, TheLongestTextsFitAt640PixelsAndAtTheMinimumSize)
{
    StartWith(true);
    // Averaging over 2 with two scans gives the Count() of 2 checked below before the long texts
    // overwrite the captions.
    Program().CommandForm->SetAverageOver(2);
    Scan();
    Scan();
    ASSERT_EQ(Count(), 2);
    // ASSERT failures inside a helper only return from that helper; this stops the test as well.
    ASSERT_NO_FATAL_FAILURE(FillWithLongestTexts());
    Program().SummaryForm->show();
    // Resized after show so the layout runs on the next processEvents; the width assert fails if
    // the window's minimum is wider than 640.
    Program().SummaryForm->resize(640, 420);
    QApplication::processEvents();
    ASSERT_EQ(Program().SummaryForm->width(), 640);
    EXPECT_EQ(Faults(Program().SummaryForm), QStringList());
    Shoot(QStringLiteral("summary-640.png"));

    // Narrowed as far as it goes: the window keeps a minimum size, and at it
    // nothing is cut or overlaps.
    EXPECT_LE(Program().SummaryForm->minimumSizeHint().width(), 640);
    // 200 by 150 is below the minimum, so the window stays at its minimum size, which the next
    // check confirms.
    Program().SummaryForm->resize(200, 150);
    QApplication::processEvents();
    EXPECT_GE(Program().SummaryForm->width(), Program().SummaryForm->minimumSizeHint().width());
    EXPECT_EQ(Faults(Program().SummaryForm), QStringList());
    Shoot(QStringLiteral("summary-minimum.png"));
}

TEST_F(SummaryLayout, AnEmptySummaryShowsNoColour)
{
    StartWith(true);
    // One scan with averaging over 1, then ClearScans, leaves the summary with nothing to show.
    Program().CommandForm->SetAverageOver(1);
    Scan();
    ASSERT_EQ(Count(), 1);
    Program().CommandForm->ClearScans();
    Program().SummaryForm->show();
    QApplication::processEvents();
    const QColor silver(0xC0, 0xC0, 0xC0);
    for (const TDisplayBar *bar : Program().SummaryForm->findChildren<TDisplayBar *>())
        for (int n = 1; n <= 3; ++n)
            if (bar->SegmentWidth(n) > 0) {
                EXPECT_EQ(bar->SegmentColor(n), silver) << bar->objectName().toStdString() << " " << n;
                EXPECT_TRUE(bar->SegmentCaption(n).isEmpty());
            }
    for (const QLabel *panel : {Program().SummaryForm->PanNoOfBars, Program().SummaryForm->PAperture,
                                Program().SummaryForm->PDateTime, Program().SummaryForm->PReaderInfo}) {
        EXPECT_TRUE(panel->text().isEmpty());
        // Matching the application palette's Window colour means the panel shows no background of
        // its own.
        EXPECT_EQ(panel->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window))
            << panel->objectName().toStdString();
    }
    Shoot(QStringLiteral("summary-empty.png"));
}

} // namespace
