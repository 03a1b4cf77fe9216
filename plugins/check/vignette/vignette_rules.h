// vignette: the French medicine vignette in Code 128: tariff digit, CIP code
// with its key, price and tariff pair. Its texts are French.
#ifndef VIGNETTE_H
#define VIGNETTE_H

#include "cip_key.h"
#include "qmxkit.h"

#include <array>
#include <string>
#include <string_view>

namespace vignette {

using Light = qmxkit::LightColour;

// What the window shows: the code, the four checked parts with their
// lights, and the verdict (navy, or red when the vignette fails).
struct View {
    std::string code, first, cip, price, tariff, verdict;
    std::array<Light, 4> lights{};
    bool verdict_red = false;
};

struct Checked {
    View view;
    bool success = false;
    std::string output; // the formatted code; empty for a wrong length
};

using cip::CipKey;
Checked CheckVignette(std::string_view data);
qmxkit::Answer answer(const Checked &checked);

} // namespace vignette

#endif
