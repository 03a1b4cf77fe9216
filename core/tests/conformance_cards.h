// Conformance test cards: reflectance profiles built sample by sample from a
// symbol's element widths (libzint encodes it), with flat bar and space
// levels and deliberate marks whose effect on the graded figures is known by
// construction. The blur is kept small enough that every element, the
// narrowest included, reaches its flat level through the measuring aperture,
// so that Rmin, Rmax, edge contrasts, non-uniformity and decodability are
// exact figures of the card, not estimates.
#pragma once

#include "test_symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace conformance {

// A reader that samples every 25 um: ten samples a module give X = 0.25 mm,
// for which the measuring apertures of every symbology span 2 to 5 samples.
constexpr double SAMPLE_UM = 25.0;
constexpr double SAMPLES_PER_MODULE = 10.0;

// A patch inside one element: a spot in a bar (lighter) or a void in a
// space (darker), `depth` the reflectance it moves by, toward the other colour.
struct patch {
    int element = -1;      // index in the symbol's elements (0 the first bar)
    double depth = 0;      // fraction of full scale
};

struct card {
    std::string name;
    int symbology = -1;            // the core's symbology number
    std::vector<int> modules;      // the symbol's elements, first a bar
    double bar = 0.05;             // flat reflectances, fractions of full scale
    double space = 0.80;
    double blur = 0.06;            // Gaussian sigma of the print and spot, in modules
    double leading_qz = 15;        // quiet zones in modules
    double trailing_qz = 15;
    bool bounded = false;          // a dark border lies beyond each quiet zone
    int darker_space = -1;         // this space (element index) at level `darker`
    double darker = 0;
    patch mark;                    // one spot or void
    int moved_edge = -1;           // the edge after this element moves ...
    double moved_by = 0;           // ... by this many modules (the element widens)
};

// The positions of the card's edges in modules from the start of the card.
inline std::vector<double> edges_of(const card &c)
{
    std::vector<double> edges;
    double at = (c.bounded ? 4.0 : 0.0) + c.leading_qz;
    edges.push_back(at);
    for (size_t i = 0; i < c.modules.size(); ++i) {
        at += c.modules[i];
        edges.push_back(at + (static_cast<int>(i) == c.moved_edge ? c.moved_by : 0.0));
    }
    return edges;
}

// The card's ideal reflectance at position u (modules).
inline double ideal(const card &c, const std::vector<double> &edges, double u, double total)
{
    if (c.bounded && (u < 4.0 || u >= total - 4.0))
        return c.bar;
    const auto it = std::upper_bound(edges.begin(), edges.end(), u);
    const long k = (it - edges.begin()) - 1;   // element index; -1 leading quiet zone
    if (k < 0 || k >= static_cast<long>(c.modules.size()))
        return c.space;
    const bool dark = k % 2 == 0;
    double level = dark ? c.bar : c.space;
    if (k == c.darker_space)
        level = c.darker;
    if (k == c.mark.element) {
        // The patch covers the element but for half a module at each edge.
        const double a = edges[static_cast<size_t>(k)], b = edges[static_cast<size_t>(k) + 1];
        if (u >= a + 0.5 && u < b - 0.5)
            level += dark ? c.mark.depth : -c.mark.depth;
    }
    return level;
}

// The 8-bit samples of the card as a reader of SAMPLE_UM would give them
// (the test reader maps 0..255 onto 0..100 %): the ideal profile blurred by a
// Gaussian, averaged over each sample's interval.
inline std::vector<uint8_t> render(const card &c)
{
    const std::vector<double> edges = edges_of(c);
    const double total = edges.back() + c.trailing_qz + (c.bounded ? 4.0 : 0.0);
    const int n = static_cast<int>(std::ceil(total * SAMPLES_PER_MODULE));
    constexpr int fine = 20;   // sub-samples per sample
    const double step = 1.0 / (SAMPLES_PER_MODULE * fine);
    const int radius = static_cast<int>(std::ceil(5 * c.blur / step));
    std::vector<double> kernel(static_cast<size_t>(2 * radius + 1), 0.0);
    double weight = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double x = i * step / c.blur;
        weight += kernel[static_cast<size_t>(i + radius)] = std::exp(-0.5 * x * x);
    }
    std::vector<double> fine_ideal(static_cast<size_t>(n * fine + 2 * radius));
    for (size_t k = 0; k < fine_ideal.size(); ++k) {
        const double u = (static_cast<double>(k) - radius + 0.5) * step;
        fine_ideal[k] = ideal(c, edges, std::clamp(u, 0.0, total - step), total);
    }
    std::vector<uint8_t> out(static_cast<size_t>(n));
    for (int s = 0; s < n; ++s) {
        double sum = 0;
        for (int f = 0; f < fine; ++f) {
            const size_t centre = static_cast<size_t>(s * fine + f + radius);
            double v = 0;
            for (int i = -radius; i <= radius; ++i)
                v += kernel[static_cast<size_t>(i + radius)] * fine_ideal[centre + static_cast<size_t>(i)];
            sum += v / weight;
        }
        out[static_cast<size_t>(s)] = static_cast<uint8_t>(std::lround(std::clamp(sum / fine, 0.0, 1.0) * 255));
    }
    return out;
}

// A card level as the 8-bit sample the reader gives for it, as a fraction.
inline double quantised(double level) { return std::lround(level * 255) / 255.0; }

}  // namespace conformance
