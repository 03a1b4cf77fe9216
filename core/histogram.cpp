// Histogram thresholds and reflectance extremes. The class variances are
// compared as exact fractions of wide integers: a floating-point comparison
// would let near ties fall either way depending on the compiler.
#include "histogram.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace kestrel {

namespace {

using u128 = unsigned __int128;

// Unsigned integer of six 64-bit limbs, least significant first; enough for
// every product below (at most 2^273).
struct wide {
    uint64_t limb[6] = {};
};

wide make_wide(u128 v)
{
    wide w;
    w.limb[0] = static_cast<uint64_t>(v);
    w.limb[1] = static_cast<uint64_t>(v >> 64);
    return w;
}

wide operator*(const wide &a, const wide &b)
{
    wide r;
    for (int i = 0; i < 6; ++i) {
        if (a.limb[i] == 0)
            continue;
        u128 carry = 0;
        for (int j = 0; i + j < 6; ++j) {
            const u128 cur = u128{a.limb[i]} * b.limb[j] + r.limb[i + j] + carry;
            r.limb[i + j] = static_cast<uint64_t>(cur);
            carry = cur >> 64;
        }
    }
    return r;
}

wide operator+(const wide &a, const wide &b)
{
    wide r;
    u128 carry = 0;
    for (int i = 0; i < 6; ++i) {
        const u128 cur = u128{a.limb[i]} + b.limb[i] + carry;
        r.limb[i] = static_cast<uint64_t>(cur);
        carry = cur >> 64;
    }
    return r;
}

int compare(const wide &a, const wide &b)
{
    for (int i = 5; i >= 0; --i)
        if (a.limb[i] != b.limb[i])
            return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

// A non-negative fraction num / den, compared exactly; approx is its value
// in floating point (relative error below 1e-15), which decides every
// comparison that is not a near tie at a fraction of the cost.
// The exact terms are kept in their factors and multiplied out only when
// the approximation cannot decide.
struct fraction {
    // Otsu: num = diff^2, den = w0 w1 (n1 and d1 unused). Class variances:
    // num / den = n0 / d0 + n1 / d1.
    bool two_terms = false;
    u128 n0 = 0, d0 = 1, n1 = 0, d1 = 1;
    double approx = 0;

    wide num() const
    {
        if (!two_terms)
            return make_wide(n0) * make_wide(n0);
        return make_wide(n0) * make_wide(d1) + make_wide(n1) * make_wide(d0);
    }
    wide den() const { return two_terms ? make_wide(d0) * make_wide(d1) : make_wide(d0); }
};

int compare_exactly(const fraction &a, const fraction &b)
{
    return compare(a.num() * b.den(), b.num() * a.den());
}

int compare(const fraction &a, const fraction &b)
{
    const double scale = std::max(a.approx, b.approx);
    if (a.approx - b.approx > scale * 1e-12)
        return 1;
    if (b.approx - a.approx > scale * 1e-12)
        return -1;
    return compare_exactly(a, b);
}

// The first and the last candidate of equal best value; the middle, rounded
// half up, is the answer.
class best_split {
public:
    // sign +1 keeps the largest value, -1 the smallest.
    explicit best_split(int sign) : sign(sign) {}

    void offer(int t, const fraction &value)
    {
        const int c = found ? compare(value, best) * sign : 1;
        if (c > 0) {
            best = value;
            first = last = t;
            found = true;
        } else if (c == 0) {
            last = t;
        }
    }

    // The splits after t up to through have the value offered at t.
    void repeat_through(int t, int through)
    {
        if (found && last == t)
            last = through;
    }

    bool found = false;
    int middle() const { return (first + last + 1) / 2; }

private:
    const int sign;
    fraction best;
    int first = 0, last = 0;
};

// Otsu's between-class variance (S0 w1 - S1 w0)^2 / (w0 w1), diff being
// |S0 w1 - S1 w0|. The exact products are formed only for a near tie.
fraction between_class(u128 diff, uint64_t w0, uint64_t w1)
{
    const double d = static_cast<double>(diff);
    const double approx = d * d / (static_cast<double>(w0) * static_cast<double>(w1));
    fraction f;
    f.n0 = diff;
    f.d0 = u128{w0} * w1;
    f.approx = approx;
    return f;
}

// The sum of two class variances n0 / d0 + n1 / d1 as one fraction. The
// terms convert to the same doubles from either width.
template <typename W> fraction class_variances(W n0, W d0, W n1, W d1)
{
    const double approx =
        static_cast<double>(n0) / static_cast<double>(d0) + static_cast<double>(n1) / static_cast<double>(d1);
    fraction f;
    f.two_terms = true;
    f.n0 = n0;
    f.d0 = d0;
    f.n1 = n1;
    f.d1 = d1;
    f.approx = approx;
    return f;
}

int middle_of_extremes(const uint32_t *h, int bins)
{
    const extremes e = extremes_plain(h, bins);
    return (e.low + e.high + 1) / 2;
}

u128 rounded_mean(u128 sum, u128 count)
{
    if (count == 0)
        count = 1;
    return (2 * sum + count) / (2 * count);
}

}  // namespace

histogram histogram_new()
{
    return histogram(HISTOGRAM_BINS, 0);
}

int otsu_threshold(const uint32_t *h, int bins, uint32_t total)
{
    if (!h || bins <= 0)
        return 0;
    // Counts stay below 2^32 and values below 2^16: sums fit 64 bits.
    uint64_t sum_all = 0;
    for (int t = 0; t < bins; ++t)
        sum_all += uint64_t{h[t]} * static_cast<unsigned>(t);

    // w0 w1 (mean0 - mean1)^2 = (S0 w1 - S1 w0)^2 / (w0 w1); only splits
    // with both classes non-empty count. An empty bin repeats the split
    // before it, so runs of them are passed over at once.
    best_split best(+1);
    uint64_t w0 = 0, s0 = 0;
    for (int t = 0; t < bins;) {
        w0 += h[t];
        s0 += uint64_t{h[t]} * static_cast<unsigned>(t);
        if (w0 >= total)
            break;
        int next = t + 1;
        while (next < bins && h[next] == 0)
            ++next;
        if (w0 > 0) {
            const uint64_t w1 = total - w0;
            const uint64_t s1 = sum_all - s0;
            const u128 left = u128{s0} * w1;
            const u128 right = u128{s1} * w0;
            const u128 diff = left > right ? left - right : right - left;
            best.offer(t, between_class(diff, w0, w1));
            best.repeat_through(t, next - 1);
        }
        t = next;
    }
    return best.found ? best.middle() : middle_of_extremes(h, bins);
}

int otsu_threshold_of_samples(const uint16_t *x, int count)
{
    if (!x || count <= 0)
        return 0;
    // The bins the samples occupy, found through a bitmap of the 65536
    // bins and a summary word per 4096 of them; everything is cleared again
    // on the way out.
    static std::vector<uint32_t> counts(HISTOGRAM_BINS, 0);
    static uint64_t occupied[HISTOGRAM_BINS / 64];
    static uint64_t summary[HISTOGRAM_BINS / 4096];
    static std::vector<std::pair<uint16_t, uint32_t>> bins_used;
    for (int i = 0; i < count; ++i) {
        const unsigned v = x[i];
        if (counts[v]++ == 0) {
            occupied[v >> 6] |= uint64_t{1} << (v & 63);
            summary[v >> 12] |= uint64_t{1} << ((v >> 6) & 63);
        }
    }
    bins_used.clear();
    for (unsigned s = 0; s < HISTOGRAM_BINS / 4096; ++s) {
        for (uint64_t words = summary[s]; words != 0; words &= words - 1) {
            const unsigned w = s * 64 + static_cast<unsigned>(std::countr_zero(words));
            for (uint64_t bits = occupied[w]; bits != 0; bits &= bits - 1) {
                const unsigned v = w * 64 + static_cast<unsigned>(std::countr_zero(bits));
                bins_used.emplace_back(static_cast<uint16_t>(v), counts[v]);
                counts[v] = 0;
            }
            occupied[w] = 0;
        }
        summary[s] = 0;
    }

    // otsu_threshold's walk over the occupied bins only.
    const uint64_t total = static_cast<uint64_t>(count);
    uint64_t sum_all = 0;
    for (const auto &[v, c] : bins_used)
        sum_all += uint64_t{c} * v;
    best_split best(+1);
    uint64_t w0 = 0, s0 = 0;
    for (size_t i = 0; i < bins_used.size(); ++i) {
        const auto [t, c] = bins_used[i];
        w0 += c;
        s0 += uint64_t{c} * t;
        if (w0 >= total)
            break;
        const int next = i + 1 < bins_used.size() ? bins_used[i + 1].first : HISTOGRAM_BINS;
        const uint64_t w1 = total - w0;
        const uint64_t s1 = sum_all - s0;
        const u128 left = u128{s0} * w1;
        const u128 right = u128{s1} * w0;
        best.offer(t, between_class(left > right ? left - right : right - left, w0, w1));
        best.repeat_through(t, next - 1);
    }
    if (best.found)
        return best.middle();
    return (bins_used.front().first + bins_used.back().first + 1) / 2;
}

namespace {

// The splits of variance_threshold over 256 folded bins, in integers of
// type W (wide enough for Q w and S^2 of all the samples).
template <typename W> void class_variance_walk(const uint64_t *folded, uint64_t w_all, best_split &best)
{
    W s_all = 0, q_all = 0;
    for (int j = 0; j < 256; ++j) {
        s_all += W{folded[j]} * static_cast<unsigned>(j);
        q_all += W{folded[j]} * static_cast<unsigned>(j) * static_cast<unsigned>(j);
    }
    // A class's variance is (Q w - S^2) / w^2; the sum of the two classes'
    // is (N0 D1 + N1 D0) / (D0 D1).
    uint64_t w0 = 0;
    W s0 = 0, q0 = 0;
    for (int j = 1; j < 256; ++j) {
        if (j > 1 && folded[j - 1] == 0) {
            // Nothing moves between the classes: the split repeats the one before.
            best.repeat_through(j - 1, j);
            continue;
        }
        const auto k = static_cast<unsigned>(j - 1);
        w0 += folded[j - 1];
        s0 += W{folded[j - 1]} * k;
        q0 += W{folded[j - 1]} * k * k;
        const uint64_t w1 = w_all - w0;
        if (w0 == 0 || w1 == 0)
            continue;
        const W s1 = s_all - s0, q1 = q_all - q0;
        const W n0 = q0 * w0 - s0 * s0, n1 = q1 * w1 - s1 * s1;
        const W d0 = W{w0} * w0, d1 = W{w1} * w1;
        best.offer(j, class_variances(n0, d0, n1, d1));
    }
}

}  // namespace

int variance_threshold(const uint32_t *h, int bins, uint32_t /*total: the folded bins are counted*/)
{
    if (!h || bins <= 0)
        return 0;
    uint64_t folded[256] = {};
    const int64_t span = bins - 1;
    if (bins == 256) {
        // round(i x 255 / 255) is i: the bins are folded already.
        std::copy(h, h + 256, folded);
    } else {
        for (int i = 0; i < bins; ++i) {
            // round(i x 255 / (bins - 1)), halves up; one bin folds onto 0.
            const int64_t j = span > 0 ? (2 * int64_t{i} * 255 + span) / (2 * span) : 0;
            folded[j] += h[i];
        }
    }

    uint64_t w_all = 0;
    for (int j = 0; j < 256; ++j)
        w_all += folded[j];
    // With fewer than 2^20 samples (a scan has at most 8192) every sum and
    // product of the walk fits 64 bits: S < 2^28, Q < 2^36, Q w < 2^56.
    best_split best(-1);
    if (w_all < (uint64_t{1} << 20))
        class_variance_walk<uint64_t>(folded, w_all, best);
    else
        class_variance_walk<u128>(folded, w_all, best);
    if (!best.found)
        return middle_of_extremes(h, bins);
    return static_cast<int>(span * best.middle() / 255);
}

extremes extremes_plain(const uint32_t *h, int bins)
{
    extremes e{0, 0};
    if (!h)
        return e;
    int lo = 0;
    while (lo < bins && h[lo] == 0)
        ++lo;
    if (lo == bins)
        return e;
    int hi = bins - 1;
    while (h[hi] == 0)
        --hi;
    return extremes{lo, hi};
}

extremes extremes_around_threshold(const uint32_t *h, int T, int per_mille, int bins)
{
    extremes e{0, 0};
    if (!h || bins <= 0)
        return e;
    T = std::clamp(T, 0, bins);
    u128 below = 0, above = 0;
    for (int b = 0; b < bins; ++b)
        (b < T ? below : above) += h[b];
    const u128 share = static_cast<u128>(std::max(per_mille, 0));

    u128 taken = 0, sum = 0;
    for (int b = bins - 1; b >= 0 && taken * 1000 < share * above; --b) {
        taken += h[b];
        sum += u128{h[b]} * static_cast<unsigned>(b);
    }
    e.high = static_cast<int>(rounded_mean(sum, taken));

    taken = sum = 0;
    for (int b = 0; b < bins && taken * 1000 < share * below; ++b) {
        taken += h[b];
        sum += u128{h[b]} * static_cast<unsigned>(b);
    }
    e.low = static_cast<int>(rounded_mean(sum, taken));
    return e;
}

extremes extremes_by_count(const uint32_t *h, int64_t m, int bins)
{
    extremes e{0, 0};
    if (!h || bins <= 0)
        return e;
    const u128 want = static_cast<u128>(std::max<int64_t>(m, 1));

    // A profile of 16-bit samples leaves most bins between its extremes
    // empty: they are passed over four at a time, as they take nothing.
    u128 taken = 0, sum = 0;
    for (int b = bins - 1; b >= 0 && taken < want; --b) {
        while (b >= 3 && (h[b] | h[b - 1] | h[b - 2] | h[b - 3]) == 0)
            b -= 4;
        if (b < 0)
            break;
        const u128 take = std::min<u128>(h[b], want - taken);
        taken += take;
        sum += take * static_cast<unsigned>(b);
    }
    e.high = static_cast<int>(rounded_mean(sum, taken));

    taken = sum = 0;
    for (int b = 0; b < bins && taken < want; ++b) {
        while (b + 3 < bins && (h[b] | h[b + 1] | h[b + 2] | h[b + 3]) == 0)
            b += 4;
        if (b >= bins)
            break;
        const u128 take = std::min<u128>(h[b], want - taken);
        taken += take;
        sum += take * static_cast<unsigned>(b);
    }
    e.low = static_cast<int>(rounded_mean(sum, taken));
    return e;
}

}  // namespace kestrel
