#include "viewsettings.h"

#include "configure.h"
#include "forms.h"
#include "settings.h"

const TVerifierSettings &ViewSettings()
{
    static const TVerifierSettings defaults;
    return ConfigureDlg ? ConfigureDlg->Settings : defaults;
}
