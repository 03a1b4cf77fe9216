/*
 * Hands the views the registered settings, or a static default-built object while none is
 * registered.
 */
#include "viewsettings.h"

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
