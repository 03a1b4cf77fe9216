/*
 * Fits a rectangle read from settings into one screen's area. Overlap measures the shared area in
 * 64 bits and treats a negative stored size as empty. PlaceOnScreen keeps the screen with the most
 * overlap, cuts the width and height to that screen, then slides the corner inside it.
 */
#include "WindowPlacement.h"

#include <algorithm>

namespace {

// The area two rectangles share, in 64 bits: a stored one may span any int.
qint64 Overlap(const StoredPlace &a, const QRect &b)
{
    const qint64 left = std::max<qint64>(a.left, b.left());
    const qint64 top = std::max<qint64>(a.top, b.top());
    const qint64 right =
        std::min<qint64>(static_cast<qint64>(a.left) + std::max(a.width, 0), static_cast<qint64>(b.left()) + b.width());
    const qint64 bottom =
        std::min<qint64>(static_cast<qint64>(a.top) + std::max(a.height, 0), static_cast<qint64>(b.top()) + b.height());
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

}  // namespace

QRect PlaceOnScreen(const StoredPlace &stored, const QList<QRect> &screens, const QSize &minimum)
{
    if (screens.isEmpty())
        return QRect(stored.left, stored.top, stored.width, stored.height);
    QRect room = screens.front();
    // Only a strictly larger overlap replaces the pick, so with no overlap the first screen stays,
    // and a tie keeps the earlier screen.
    qint64 best = 0;
    for (const QRect &screen : screens)
        if (const qint64 shared = Overlap(stored, screen); shared > best) {
            best = shared;
            room = screen;
        }
    // The minimum is cut to the room first so that clamp's low bound never passes its high one: a
    // minimum of 900 in an 800-wide room becomes 800, and a stored 20000 then gives 800.
    const int width = std::clamp(stored.width, std::clamp(minimum.width(), 0, room.width()), room.width());
    const int height = std::clamp(stored.height, std::clamp(minimum.height(), 0, room.height()), room.height());
    const int left = static_cast<int>(
        std::clamp<qint64>(stored.left, room.left(), static_cast<qint64>(room.left()) + room.width() - width));
    const int top = static_cast<int>(
        std::clamp<qint64>(stored.top, room.top(), static_cast<qint64>(room.top()) + room.height() - height));
    return QRect(left, top, width, height);
}
