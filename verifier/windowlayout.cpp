/*
 * Reads and writes window places in an ini file and computes default layouts. Each window stores
 * seven keys under its own prefix. LayoutSection picks the section from the stored screen size,
 * and ReadWindowPlace corrects what comes back. ShowOrder turns the saved z-orders into a showing
 * sequence that leaves the lowest number in front.
 */
#include "windowlayout.h"

#include <algorithm>

#include "IniFiles.h"
#include "TextFormat.h"

namespace {

// The keys of a window's place, after the window's own prefix; read and
// written by the two functions below.
constexpr const char *kTop = ".Top";
constexpr const char *kLeft = ".Left";
constexpr const char *kHeight = ".Height";
constexpr const char *kWidth = ".Width";
constexpr const char *kState = ".State";
constexpr const char *kVisible = ".Visible";
constexpr const char *kZOrder = ".ZOrder";
// The screen size a section's places were saved for.
constexpr const char *kScreenHeight = "Screen.Height";
constexpr const char *kScreenWidth = "Screen.Width";

// Key("Profile", kTop) gives "Profile.Top".
QString Key(const QString &prefix, const char *name)
{
    return prefix + QString::fromLatin1(name);
}

} // namespace

QString LayoutSection(const TIniFile &ini, const QSize &screen)
{
    const QString windows = QStringLiteral("Windows");
    // Absent keys default to the current screen, so a file with no stored size uses the plain
    // section.
    const int height = ini.ReadInteger(windows, QString::fromLatin1(kScreenHeight), screen.height());
    const int width = ini.ReadInteger(windows, QString::fromLatin1(kScreenWidth), screen.width());
    if (height == screen.height() && width == screen.width())
        return windows;
    // A stored 1280x1024 on a 1920x1080 screen gives "Windows-1280x1024".
    return Format(QStringLiteral("%s-%dx%d"), {windows, width, height});
}

TWindowPlace ReadWindowPlace(const TIniFile &ini, const QString &section, const QString &prefix,
                             const TWindowPlace &defaults, const QSize &screen)
{
    TWindowPlace place;
    int top = ini.ReadInteger(section, Key(prefix, kTop), defaults.Bounds.top());
    int left = ini.ReadInteger(section, Key(prefix, kLeft), defaults.Bounds.left());
    // Negative sizes are clamped to zero.
    const int height = std::max(0, ini.ReadInteger(section, Key(prefix, kHeight), defaults.Bounds.height()));
    const int width = std::max(0, ini.ReadInteger(section, Key(prefix, kWidth), defaults.Bounds.width()));
    // A stored state outside 0..2 falls back to normal.
    place.State = ini.ReadInteger(section, Key(prefix, kState), defaults.State);
    if (place.State < psNormal || place.State > psMaximised)
        place.State = psNormal;
    place.Visible = ini.ReadBool(section, Key(prefix, kVisible), defaults.Visible);
    // A hidden window's stored z-order is ignored and becomes 0.
    place.ZOrder = place.Visible ? ini.ReadInteger(section, Key(prefix, kZOrder), defaults.ZOrder) : 0;
    // Top -700 with height 600 ends at -100, wholly above the screen, so top becomes 0; top 1080
    // on a 1080-high screen is wholly below and also becomes 0. Only that coordinate is reset, and
    // the size is kept.
    if (top + height < 0 || top >= screen.height())
        top = 0;
    if (left + width < 0 || left >= screen.width())
        left = 0;
    place.Bounds = QRect(left, top, width, height);
    return place;
}

void WriteWindowPlace(TIniFile &ini, const QString &section, const QString &prefix, const TWindowPlace &place)
{
    ini.WriteInteger(section, Key(prefix, kWidth), place.Bounds.width());
    ini.WriteInteger(section, Key(prefix, kHeight), place.Bounds.height());
    ini.WriteInteger(section, Key(prefix, kTop), place.Bounds.top());
    ini.WriteInteger(section, Key(prefix, kLeft), place.Bounds.left());
    ini.WriteInteger(section, Key(prefix, kState), place.State);
    ini.WriteBool(section, Key(prefix, kVisible), place.Visible);
    ini.WriteInteger(section, Key(prefix, kZOrder), place.ZOrder);
}

// LayoutSection reads these two keys from the Windows section.
void WriteScreenSize(TIniFile &ini, const QString &section, const QSize &screen)
{
    ini.WriteInteger(section, QString::fromLatin1(kScreenHeight), screen.height());
    ini.WriteInteger(section, QString::fromLatin1(kScreenWidth), screen.width());
}

QList<TWindowPlace> DefaultResultPlaces(const QRect &mainFrame, const QSize &screen, const TWindowPlace &traditional,
                                        const TWindowPlace &structure, const TWindowPlace &continuous)
{
    // t is the main frame's bottom edge, where the result windows start; w and h are the screen's
    // size.
    const int t = mainFrame.top() + mainFrame.height();
    const int l = mainFrame.left();
    const int w = screen.width();
    const int h = screen.height();
    // Takes right and bottom edges, not sizes: Summary at l=10, t=100 spans 10..650 and 100..480,
    // so it is 640 by 380.
    auto place = [](int left, int top, int right, int bottom, int z, bool visible, int state) {
        TWindowPlace p;
        p.Bounds = QRect(left, top, right - left, bottom - top);
        p.ZOrder = z;
        p.Visible = visible;
        p.State = state;
        return p;
    };
    // The three windows passed in keep their bounds and state but start hidden with a fixed show
    // order.
    auto keep = [](TWindowPlace p, int z) {
        p.ZOrder = z;
        p.Visible = false;
        return p;
    };
    // Only Summary starts visible; Details is 480 minus the main frame's height tall, for example
    // 380 under a 100-high frame.
    return {
        place(0, h / 2, w, h - 32, 9, false, psNormal),                            // Profile
        place(l, t, l + 640, t - mainFrame.height() + 480, 8, false, psNormal),    // Details
        place(l, t, l + 640, t + 380, 7, true, psNormal),                          // Summary
        place(0, t, w, h, 6, false, psMaximised),                                  // PassFail
        place(48, t + 48, w - 48, h - 48, 10, false, psNormal),                    // DimensionalAnalysis
        keep(traditional, 11),
        keep(structure, 12),
        keep(continuous, 13),
    };
}

QList<int> ShowOrder(const QList<TWindowPlace> &places)
{
    QList<int> order;
    for (int i = 0; i < places.size(); ++i)
        if (places[i].Visible)
            order << i;
    // stable_sort keeps index order between equal z-orders: z-orders 7, 3, 7 at indexes 0, 1, 2
    // give 0, 2, 1, so index 1 is shown last and ends in front.
    std::stable_sort(order.begin(), order.end(),
                     [&places](int a, int b) { return places[a].ZOrder > places[b].ZOrder; });
    return order;
}
