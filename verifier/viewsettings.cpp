#include "viewsettings.h"

#include "Colors.h"
#include "settings.h"

namespace {

const TVerifierSettings *viewSettings = nullptr;

}  // namespace

const TVerifierSettings &ViewSettings()
{
    static const TVerifierSettings defaults;
    return viewSettings ? *viewSettings : defaults;
}

void SetViewSettings(const TVerifierSettings *settings)
{
    viewSettings = settings;
}

TStateColours StateColoursOf(const TVerifierSettings &s)
{
    return {ColorRefToQColor(static_cast<uint32_t>(s.PassColour)), ColorRefToQColor(static_cast<uint32_t>(s.WarnColour)),
            ColorRefToQColor(static_cast<uint32_t>(s.FailColour))};
}
