// What the result views read of the settings: the program's settings
// (defaults while there is no program). Their pass, warning and fail
// colours come from StateColoursOf (summaryrules.h, included here).
#pragma once

#include "summaryrules.h"

class TVerifierSettings;

const TVerifierSettings &ViewSettings();
// The settings the views read from now on; null: the defaults.
void SetViewSettings(const TVerifierSettings *settings);
