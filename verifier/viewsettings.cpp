#include "viewsettings.h"

#include "Colors.h"
#include "configure.h"
#include "forms.h"
#include "settings.h"

const TVerifierSettings &ViewSettings()
{
    static const TVerifierSettings defaults;
    return ConfigureDlg ? ConfigureDlg->Settings : defaults;
}

TStateColours StateColoursOf(const TVerifierSettings &s)
{
    return {ColorRefToQColor(static_cast<uint32_t>(s.PassColour)), ColorRefToQColor(static_cast<uint32_t>(s.WarnColour)),
            ColorRefToQColor(static_cast<uint32_t>(s.FailColour))};
}
