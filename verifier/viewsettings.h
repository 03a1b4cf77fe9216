// What the result views read of the settings: the setup dialog's settings
// (defaults before it exists). Their pass, warning and fail colours come
// from StateColoursOf (summaryrules.h, included here).
#pragma once

#include "summaryrules.h"

class TVerifierSettings;

const TVerifierSettings &ViewSettings();
