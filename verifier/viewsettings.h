// What the result views read of the settings: the setup dialog's settings
// (defaults before it exists) and the pass, warning and fail colours.
#pragma once

#include "summaryrules.h"

class TVerifierSettings;

const TVerifierSettings &ViewSettings();
TStateColours StateColoursOf(const TVerifierSettings &settings);
