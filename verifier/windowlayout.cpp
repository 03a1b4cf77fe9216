#include "windowlayout.h"

#include <algorithm>

#include "IniFiles.h"
#include "TextFormat.h"

namespace {

QString Key(const QString &prefix, const char *name)
{
    return prefix + QString::fromLatin1(name);
}

} // namespace

QString LayoutSection(const TIniFile &ini, const QSize &screen)
{
    const QString windows = QStringLiteral("Windows");
    const int height = ini.ReadInteger(windows, QStringLiteral("Screen.Height"), screen.height());
    const int width = ini.ReadInteger(windows, QStringLiteral("Screen.Width"), screen.width());
    if (height == screen.height() && width == screen.width())
        return windows;
    return Format(QStringLiteral("%s-%dx%d"), {windows, width, height});
}

TWindowPlace ReadWindowPlace(const TIniFile &ini, const QString &section, const QString &prefix,
                             const TWindowPlace &defaults, const QSize &screen)
{
    TWindowPlace place;
    int top = ini.ReadInteger(section, Key(prefix, ".Top"), defaults.Bounds.top());
    int left = ini.ReadInteger(section, Key(prefix, ".Left"), defaults.Bounds.left());
    const int height = std::max(0, ini.ReadInteger(section, Key(prefix, ".Height"), defaults.Bounds.height()));
    const int width = std::max(0, ini.ReadInteger(section, Key(prefix, ".Width"), defaults.Bounds.width()));
    place.State = ini.ReadInteger(section, Key(prefix, ".State"), defaults.State);
    if (place.State < psNormal || place.State > psMaximised)
        place.State = psNormal;
    place.Visible = ini.ReadBool(section, Key(prefix, ".Visible"), defaults.Visible);
    place.ZOrder = place.Visible ? ini.ReadInteger(section, Key(prefix, ".ZOrder"), defaults.ZOrder) : 0;
    if (top + height < 0 || top >= screen.height())
        top = 0;
    if (left + width < 0 || left >= screen.width())
        left = 0;
    place.Bounds = QRect(left, top, width, height);
    return place;
}

void WriteWindowPlace(TIniFile &ini, const QString &section, const QString &prefix, const TWindowPlace &place)
{
    ini.WriteInteger(section, Key(prefix, ".Width"), place.Bounds.width());
    ini.WriteInteger(section, Key(prefix, ".Height"), place.Bounds.height());
    ini.WriteInteger(section, Key(prefix, ".Top"), place.Bounds.top());
    ini.WriteInteger(section, Key(prefix, ".Left"), place.Bounds.left());
    ini.WriteInteger(section, Key(prefix, ".State"), place.State);
    ini.WriteBool(section, Key(prefix, ".Visible"), place.Visible);
    ini.WriteInteger(section, Key(prefix, ".ZOrder"), place.ZOrder);
}

void WriteScreenSize(TIniFile &ini, const QString &section, const QSize &screen)
{
    ini.WriteInteger(section, QStringLiteral("Screen.Height"), screen.height());
    ini.WriteInteger(section, QStringLiteral("Screen.Width"), screen.width());
}

QList<TWindowPlace> DefaultResultPlaces(const QRect &mainFrame, const QSize &screen, const TWindowPlace &traditional,
                                        const TWindowPlace &structure, const TWindowPlace &continuous)
{
    const int t = mainFrame.top() + mainFrame.height();
    const int l = mainFrame.left();
    const int w = screen.width();
    const int h = screen.height();
    auto place = [](int left, int top, int right, int bottom, int z, bool visible, int state) {
        TWindowPlace p;
        p.Bounds = QRect(left, top, right - left, bottom - top);
        p.ZOrder = z;
        p.Visible = visible;
        p.State = state;
        return p;
    };
    auto keep = [](TWindowPlace p, int z) {
        p.ZOrder = z;
        p.Visible = false;
        return p;
    };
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
    std::stable_sort(order.begin(), order.end(),
                     [&places](int a, int b) { return places[a].ZOrder > places[b].ZOrder; });
    return order;
}
