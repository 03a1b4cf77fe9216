// Every text a label, bar or button shows must fit into the room it has:
// the names and texts of those that do not.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

#include "DispBar.h"

// Returns one "name: text" entry for each control shown within the window whose single-line text
// is wider than its room, measured with that control's own font metrics; an empty list means every
// text fits.
inline QStringList ClippedTexts(const QWidget *window)
{
    QStringList clipped;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        // Wrapped labels spread their text over several lines, so width alone cannot show clipping
        // there; labels holding a pixmap and empty labels are skipped too.
        if (!label->isVisibleTo(window) || label->wordWrap() || label->text().isEmpty() || label->pixmap().isNull() == false)
            continue;
        // A negative indent counts as zero. For example, a contents width of 120, a margin of 4
        // and an indent of -1 leave 120 - 8 - 0 = 112.
        const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
        if (label->fontMetrics().horizontalAdvance(label->text()) > room)
            clipped << label->objectName() + QStringLiteral(": ") + label->text();
    }
    for (const TDisplayBar *bar : window->findChildren<TDisplayBar *>()) {
        if (!bar->isVisibleTo(window) || bar->Caption().isEmpty())
            continue;
        // The caption may run from the inner edge of frame and border up to the leftmost shown
        // segment. For example, width 200, frame 1, border 2 and a segment at x 150 give a room of
        // 150 - 3 = 147.
        int captionEnd = bar->width() - bar->frameWidth() - bar->BorderWidth();
        for (int n = 1; n <= 3; ++n)
            if (bar->SegmentWidth(n) > 0 && bar->Segment(n)->isVisibleTo(bar))
                captionEnd = std::min(captionEnd, bar->Segment(n)->x());
        const int start = bar->frameWidth() + bar->BorderWidth();
        if (bar->fontMetrics().horizontalAdvance(bar->Caption()) > captionEnd - start)
            clipped << bar->objectName() + QStringLiteral(": ") + bar->Caption();
    }
    for (const QToolButton *button : window->findChildren<QToolButton *>()) {
        if (!button->isVisibleTo(window) || button->text().isEmpty())
            continue;
        // A tool button's text is compared with the button's whole width, with nothing taken off
        // for an icon or padding.
        if (button->fontMetrics().horizontalAdvance(button->text()) > button->width())
            clipped << QStringLiteral("button: ") + button->text();
    }
    // Check boxes, radio buttons and push buttons narrower than their
    // own text and indicator need.
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (qobject_cast<const QToolButton *>(button) || !button->isVisibleTo(window) || button->text().isEmpty())
            continue;
        // The size hint includes the indicator and padding besides the text, so this catches a box
        // or radio button too narrow for both.
        if (button->sizeHint().width() > button->width())
            clipped << QStringLiteral("button: ") + button->text();
    }
    return clipped;
}
