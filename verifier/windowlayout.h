// Where the main window and the result windows stand: read at start from
// the settings file's [Windows] section and written by Save Positions. The
// rules are plain functions over the file and the screen size, so that a
// layout can be checked without windows.
#pragma once

#include <iterator>

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class TIniFile;

// 0 normal, 1 minimised, 2 maximised (the stored ".State").
enum TPlaceState { psNormal = 0, psMinimised = 1, psMaximised = 2 };

struct TWindowPlace {
    QRect Bounds;
    int State = psNormal;
    bool Visible = false;
    // Show order: the lowest number ends in front.
    int ZOrder = 0;
};

// "Windows" when the file's Screen.Width and Screen.Height are the screen's
// size (or absent), else "Windows-<stored width>x<stored height>", which
// holds nothing unless the operator kept a layout under that name: another
// screen size then gives the defaults.
QString LayoutSection(const TIniFile &ini, const QSize &screen);

// One window's place under the key prefix, each value defaulting to the
// given place, then held on the screen: a window wholly above or below the
// screen comes back at the top, one wholly left or right of it at the left.
TWindowPlace ReadWindowPlace(const TIniFile &ini, const QString &section, const QString &prefix,
                             const TWindowPlace &defaults, const QSize &screen);
void WriteWindowPlace(TIniFile &ini, const QString &section, const QString &prefix, const TWindowPlace &place);
void WriteScreenSize(TIniFile &ini, const QString &section, const QSize &screen);

// The windows the layout knows, in the order Save Positions writes them.
inline constexpr const char *kLayoutPrefixes[] = {"Command",    "Profile",      "Details",
                                                  "Summary",    "PassFail",     "DimensionalAnalysis",
                                                  "TraditionalAnalysis", "Structure", "ContinuousScan"};
inline constexpr int kLayoutWindows = int(std::size(kLayoutPrefixes));

// The default places of the result windows (the same order as
// kLayoutPrefixes from "Profile" on) for the main window's frame on a
// screen of that size; "current" holds the present bounds and states of the
// traditional analysis, structure and continuous-scan windows, which keep
// them by default.
QList<TWindowPlace> DefaultResultPlaces(const QRect &mainFrame, const QSize &screen, const TWindowPlace &traditional,
                                        const TWindowPlace &structure, const TWindowPlace &continuous);

// Indexes of the visible places, in the order they are to be shown: the
// highest show order first, so that the lowest ends in front.
QList<int> ShowOrder(const QList<TWindowPlace> &places);
