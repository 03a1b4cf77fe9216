// Reading rendered scans back in tests: threshold crossings and a plain
// EAN-13 decoder, independent of the renderer.
#ifndef QV_READER_TESTS_SCAN_READING_H
#define QV_READER_TESTS_SCAN_READING_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Interpolated positions where the profile crosses the threshold.
inline std::vector<double> crossings(const std::vector<double> &r, double threshold)
{
    std::vector<double> out;
    for (size_t i = 1; i < r.size(); ++i) {
        // A sample exactly on the threshold counts as not below it.
        const double a = r[i - 1] - threshold, b = r[i] - threshold;
        if ((a < 0) != (b < 0))
            out.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    return out;
}

// EAN-13 decoded from the crossings of a rendered scan: the outside check
// that what the reader sees still carries what libzint encoded.
inline std::string decode_ean13_at(const std::vector<double> &edges)
{
    // 60 edges bound the 59 elements of EAN-13: 3 start guard, 24 left, 5 centre, 24 right and 3
    // end guard.
    if (edges.size() < 60)
        return "too few edges";
    std::vector<double> w;
    for (size_t i = 1; i < 60; ++i)
        w.push_back(edges[i] - edges[i - 1]);
    static const char *const L[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                    "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char *const parity[] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                         "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    auto symbol_char = [&](size_t first, bool dark_first) {
        const double total = w[first] + w[first + 1] + w[first + 2] + w[first + 3];
        std::string bits;
        bool dark = dark_first;
        int sum = 0;
        for (size_t k = 0; k < 4; ++k) {
            // Each of the four widths is scaled to the character's seven modules. A width that
            // rounds to zero counts as one, and any total other than seven rejects the character
            // as "?".
            int m = static_cast<int>(std::lround(w[first + k] * 7 / total));
            m = std::max(1, m);
            sum += m;
            bits.append(static_cast<size_t>(m), dark ? '1' : '0');
            dark = !dark;
        }
        return sum == 7 ? bits : std::string("?");
    };
    auto digit_of = [&](const std::string &bits, char &set) -> int {
        for (int d = 0; d < 10; ++d) {
            std::string l = L[d], r, g;
            // The R pattern is the complement of L, and G is R reversed.
            for (char ch : l)
                r.push_back(ch == '0' ? '1' : '0');
            g.assign(r.rbegin(), r.rend());
            if (bits == l) { set = 'L'; return d; }
            if (bits == g) { set = 'G'; return d; }
            if (bits == r) { set = 'R'; return d; }
        }
        return -1;
    };
    std::string digits, sets;
    for (int i = 0; i < 6; ++i) {
        char set = 0;
        // Left characters begin after the 3-element guard with a space. Right ones begin at 3 + 24
        // + 5 = 32 with a bar and must be of set R.
        const int d = digit_of(symbol_char(3 + 4 * static_cast<size_t>(i), false), set);
        if (d < 0)
            return "bad left digit";
        digits.push_back(static_cast<char>('0' + d));
        sets.push_back(set);
    }
    for (int i = 0; i < 6; ++i) {
        char set = 0;
        const int d = digit_of(symbol_char(32 + 4 * static_cast<size_t>(i), true), set);
        if (d < 0 || set != 'R')
            return "bad right digit";
        digits.push_back(static_cast<char>('0' + d));
    }
    // The L/G pattern of the six left digits gives the leading thirteenth digit.
    for (int d = 0; d < 10; ++d) {
        if (sets == parity[d])
            return std::string(1, static_cast<char>('0' + d)) + digits;
    }
    return "bad parity";
}

// The first EAN-13 found among the edges (others, such as a label's edges, may come before).
inline std::string decode_ean13(const std::vector<double> &edges)
{
    std::string result = "too few edges";
    // Each start position is tried in turn. Error strings begin with a letter, so a 13-character
    // result starting with a digit marks a decode; otherwise the last error is returned.
    for (size_t i = 0; i + 60 <= edges.size(); ++i) {
        result = decode_ean13_at(std::vector<double>(edges.begin() + static_cast<long>(i), edges.end()));
        if (result.size() == 13 && std::isdigit(static_cast<unsigned char>(result[0])))
            return result;
    }
    return result;
}

}  // namespace

#endif
