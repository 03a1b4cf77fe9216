// vignette: the French medicine vignette in Code 128: tariff digit, CIP code
// with its key, price and tariff pair. Its texts are French.
#ifndef VIGNETTE_H
#define VIGNETTE_H

#include "qmxkit.h"

#include <array>
#include <string>
#include <string_view>

namespace vignette {

enum class Light { neutral, green, red };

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

// The CIP key over the first six of seven characters; -2 when one of them is
// not a digit.
int CipKey(std::string_view seven);
Checked CheckVignette(std::string_view data);
qmxkit::Answer answer(const Checked &checked);

} // namespace vignette

#endif
