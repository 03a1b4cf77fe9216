// Where a window goes whose place and size a settings file gives: on a
// screen, whole, whatever the file says. A window placed off every screen
// (at -30000,-30000) cannot be seen or clicked, and a modal one then holds
// its program; one sized 20000x20000 costs its program gigabytes.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// The stored rectangle moved and cut so that it lies whole within one of the
// screens' available areas: the one it overlaps most, else the first (the
// primary). It keeps at least `minimum` and at most that area's size.
// Without screens (no window system) the rectangle comes back as given.
// The four values are taken as the file holds them (any int: a QRect of
// them could overflow).
struct StoredPlace {
    int left = 0, top = 0, width = 0, height = 0;
};
QRect PlaceOnScreen(const StoredPlace &stored, const QList<QRect> &screens, const QSize &minimum = {});
