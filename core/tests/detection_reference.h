// Reference versions of the element-detection passes and the histogram
// thresholds: the plain sample-by-sample and bin-by-bin loops that the core's
// faster forms must match element for element and bin for bin. Kept apart
// from the core so that a change there cannot change the yardstick too.
#pragma once

#include "core.h"
#include "detection.h"
#include "engine.h"
#include "histogram.h"

#include <algorithm>
#include <cstdint>

namespace kestrel::reference {

namespace hist_detail {

using u128 = unsigned __int128;

// Unsigned integer of six 64-bit limbs, least significant first; enough for
// every product below (at most 2^273).
struct wide {
    uint64_t limb[6] = {};
};

inline wide make_wide(u128 v)
{
    wide w;
    w.limb[0] = static_cast<uint64_t>(v);
    w.limb[1] = static_cast<uint64_t>(v >> 64);
    return w;
}

inline wide operator*(const wide &a, const wide &b)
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

inline wide operator+(const wide &a, const wide &b)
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

inline int compare(const wide &a, const wide &b)
{
    for (int i = 5; i >= 0; --i)
        if (a.limb[i] != b.limb[i])
            return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

// A non-negative fraction num / den, compared exactly.
struct fraction {
    wide num;
    wide den;
};

inline int compare(const fraction &a, const fraction &b)
{
    return compare(a.num * b.den, b.num * a.den);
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

inline int middle_of_extremes(const uint32_t *h, int bins)
{
    const extremes e = extremes_plain(h, bins);
    return (e.low + e.high + 1) / 2;
}

inline u128 rounded_mean(u128 sum, u128 count)
{
    if (count == 0)
        count = 1;
    return (2 * sum + count) / (2 * count);
}

}  // namespace hist_detail

// otsu_threshold and variance_threshold as whole-histogram walks with every
// comparison made exactly.
inline int otsu_threshold(const uint32_t *h, int bins, uint32_t total)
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
    hist_detail::best_split best(+1);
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
            const hist_detail::u128 left = hist_detail::u128{s0} * w1;
            const hist_detail::u128 right = hist_detail::u128{s1} * w0;
            const hist_detail::wide a = hist_detail::make_wide(left > right ? left - right : right - left);
            best.offer(t, hist_detail::fraction{a * a, hist_detail::make_wide(hist_detail::u128{w0} * w1)});
            best.repeat_through(t, next - 1);
        }
        t = next;
    }
    return best.found ? best.middle() : hist_detail::middle_of_extremes(h, bins);
}

inline int variance_threshold(const uint32_t *h, int bins, uint32_t /*total: the folded bins are counted*/)
{
    if (!h || bins <= 0)
        return 0;
    uint64_t folded[256] = {};
    const int64_t span = bins - 1;
    for (int i = 0; i < bins; ++i) {
        // round(i x 255 / (bins - 1)), halves up; one bin folds onto 0.
        const int64_t j = span > 0 ? (2 * int64_t{i} * 255 + span) / (2 * span) : 0;
        folded[j] += h[i];
    }

    uint64_t w_all = 0;
    hist_detail::u128 s_all = 0, q_all = 0;
    for (int j = 0; j < 256; ++j) {
        w_all += folded[j];
        s_all += hist_detail::u128{folded[j]} * j;
        q_all += hist_detail::u128{folded[j]} * j * j;
    }

    // A class's variance is (Q w - S^2) / w^2; the sum of the two classes'
    // is (N0 D1 + N1 D0) / (D0 D1).
    hist_detail::best_split best(-1);
    uint64_t w0 = 0;
    hist_detail::u128 s0 = 0, q0 = 0;
    for (int j = 1; j < 256; ++j) {
        w0 += folded[j - 1];
        s0 += hist_detail::u128{folded[j - 1]} * (j - 1);
        q0 += hist_detail::u128{folded[j - 1]} * (j - 1) * (j - 1);
        const uint64_t w1 = w_all - w0;
        if (w0 == 0 || w1 == 0)
            continue;
        const hist_detail::u128 s1 = s_all - s0, q1 = q_all - q0;
        const hist_detail::wide n0 = hist_detail::make_wide(q0 * w0 - s0 * s0);
        const hist_detail::wide n1 = hist_detail::make_wide(q1 * w1 - s1 * s1);
        const hist_detail::wide d0 = hist_detail::make_wide(hist_detail::u128{w0} * w0);
        const hist_detail::wide d1 = hist_detail::make_wide(hist_detail::u128{w1} * w1);
        best.offer(j, hist_detail::fraction{n0 * d1 + n1 * d0, d0 * d1});
    }
    if (!best.found)
        return hist_detail::middle_of_extremes(h, bins);
    return static_cast<int>(span * best.middle() / 255);
}

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// Every element goes on to the decode driver (or to the receiver in its place).
int hand_on(int width, int32_t source, int mark, const detection_context &ctx)
{
    const auto w = static_cast<uint16_t>(std::clamp(width, 0, 65535));
    const element_receiver sink = engine().element_sink;
    return sink ? sink(w, source, mark, ctx) : feed_element(w, source, mark, ctx);
}

// One pass over the samples: the element output, the time-out rule and the
// stop once an element completed a decode. The accumulator lives here during
// the pass (in a register, the passes being tight loops) and goes back into
// the pass state when the pass ends.
class pass_walk {
public:
    pass_walk(const uint16_t *samples, int count, detection_context &context)
        : x(samples), n(count), ctx(context), td(engine().settings.general.timerdiv),
          timeout(engine().settings.general.timeout), acc(engine().passes.accumulator),
          cf(engine().passes.carried_fraction)
    {}
    ~pass_walk() { engine().passes.accumulator = acc; }

    const uint16_t *const x;
    const int n;
    detection_context &ctx;
    const int td;
    const int timeout;
    int acc;
    const int cf;
    bool decoded = false;

    void push(int width, int32_t source, int mark)
    {
        if (hand_on(width, source, mark, ctx) == 0)
            decoded = true;
    }

    // The time-out rule for one sample: true when the element reached the
    // time-out at this sample (the rest of the sample's work is skipped).
    // Once there, the accumulator stays until an edge closes the element.
    bool tick(int32_t source)
    {
        if (acc >= timeout)
            return false;
        acc += td;
        if (acc < timeout)
            return false;
        push(acc - cf, source, MARK_TIMEOUT);
        return true;
    }

    // Closes the element at an edge: its width, and what the new element
    // starts with.
    void edge(int width, int32_t source, int mark, int start_with)
    {
        push(width, source, mark);
        acc = start_with;
    }
};

// Passes 1 to 3: the edge lies where the curvature of the profile changes
// sign, provided the slope on both sides is steep against the darker level.
// Window s0 to s6 (s6 the newest), slopes Dk = (s(k+2) - sk) / 2 and
// curvatures Ek = (D(k+2) - Dk) / 2, halved by arithmetic shifts; each new
// sample adds one slope and one curvature, the others move down.
void inflection_pass(pass_walk &w, int64_t t)
{
    if (w.n <= 0)
        return;
    // The first sample five times: s2 to s6.
    int s0 = 0, s1 = 0, s2 = w.x[0], s3 = s2, s4 = s2, s5 = s2, s6 = s2;
    int D0 = (s2 - s0) >> 1, D1 = (s3 - s1) >> 1, D2 = 0, D3 = 0, D4 = 0;
    int E0 = (D2 - D0) >> 1, E1 = (D3 - D1) >> 1, E2 = 0;
    const int td = w.td;
    for (int i = 0; i < w.n && !w.decoded; ++i) {
        s0 = s1, s1 = s2, s2 = s3, s3 = s4, s4 = s5, s5 = s6, s6 = w.x[i];
        D0 = D1, D1 = D2, D2 = D3, D3 = D4, D4 = (s6 - s4) >> 1;
        E0 = E1, E1 = E2, E2 = (D4 - D2) >> 1;
        const bool rising =
            ((E1 == 0 && E0 > 0 && E2 < 0) || (E1 > 0 && E2 < 0)) && D2 > t * (s1 >> 8) && D3 > t * (s2 >> 8);
        const bool falling =
            ((E1 == 0 && E0 < 0 && E2 > 0) || (E1 < 0 && E2 > 0)) && D2 < -t * (s5 >> 8) && D3 < -t * (s6 >> 8);
        if (rising || falling) {
            const int f = static_cast<int>(int64_t{E1} * td / (E1 - E2));
            w.edge(w.acc + f, std::max(i - 2, 0), rising ? MARK_DARK : MARK_LIGHT, td - f);
        } else {
            w.tick(i);
        }
    }
}

// Passes 4 and 5: crossings of a high and a low threshold that start from
// the first level (factor and offset) and, with decay above 1, follow the
// averaged peaks and troughs.
class adaptive_level {
public:
    adaptive_level(int factor, int offset, int decay) : factor(factor), offset(offset), decay(decay) {}

    void run(pass_walk &w)
    {
        bool restart_next = true;
        for (int i = 0; i < w.n && !w.decoded; ++i) {
            const int d = w.x[i];
            const bool timed_out = w.tick(i);
            if (restart_next) {
                restart(d);
                restart_next = timed_out;
                continue;
            }
            if (timed_out) {
                restart_next = true;
                continue;
            }
            step(w, d, i);
        }
    }

private:
    const int factor;  // hundredths
    const int offset;  // percent of the 8-bit scale
    const int decay;

    int peak = 0, trough = 0, previous = 0;
    int high = 0, low = 0;
    int direction = 0;
    bool armed = true;
    int peak_average = 0, peak_count = 0;
    int trough_average = 0, trough_count = 0;

    // factor / 100 x (d + offset x 652.8), exactly.
    int high_of(int d) const
    {
        const int64_t v = int64_t{factor} * (100 * int64_t{d} + int64_t{offset} * 65280) / 10000;
        return static_cast<int>(std::clamp<int64_t>(v, 0, 65535));
    }

    // (d - offset x 652.8) / (factor / 100), exactly; 0 unless d is above the offset.
    int low_of(int d) const
    {
        const int64_t above = 100 * int64_t{d} - int64_t{offset} * 65280;
        if (above <= 0)
            return 0;
        return static_cast<int>(std::min<int64_t>(above / factor, 65535));
    }

    void restart(int d)
    {
        peak = trough = previous = d;
        high = high_of(d);
        low = low_of(d);
        direction = 0;
        armed = true;
        peak_average = peak_count = trough_average = trough_count = 0;
    }

    void average(int value, int &avg, int &count)
    {
        avg = static_cast<int>((int64_t{value} * (decay - count) + int64_t{count} * avg) / decay);
        if (count < decay - 1)
            ++count;
        if (peak_count > 0 && trough_count > 0)
            high = low = peak_average / 2 + trough_average / 2;
    }

    void step(pass_walk &w, int d, int i)
    {
        if (d > peak) {
            peak = d;
            if (peak_count == 0)
                low = low_of(d);
        }
        if (d < trough) {
            trough = d;
            if (trough_count == 0)
                high = high_of(d);
        }
        const int dir = sign(d - previous);
        if (dir != direction && dir != 0)
            armed = true;
        direction = dir;

        const int td = w.td;
        if (armed && previous >= low && low > d) {
            const int f = static_cast<int>(int64_t{td} * (low - d) / (previous - d));
            w.edge(w.acc - f, i, MARK_LIGHT, f);
            average(peak, peak_average, peak_count);
            trough = d;
            armed = false;
        } else if (armed && previous <= high && high < d) {
            const int f = static_cast<int>(int64_t{d - high} * td / (d - previous));
            w.edge(w.acc - f, i, MARK_DARK, f);
            average(trough, trough_average, trough_count);
            peak = d;
            armed = false;
        }
        previous = d;
    }
};

// Passes 6 and 7: a monotonic run of at most search_w samples that moves
// more than the threshold (8-bit units) holds an edge; it lies in the
// steepest step near the run's start.
void slope_pass(pass_walk &w, int threshold, int search_w)
{
    const uint16_t *x = w.x;
    const int n = w.n;
    int ticked = -1;  // samples up to here are counted in the accumulator
    int i = 0;
    while (i < n && !w.decoded) {
        if (i > ticked) {
            ticked = i;
            if (w.tick(i)) {
                ++i;
                continue;
            }
        }
        if (i + 1 >= n)
            break;
        const int dir = sign(x[i + 1] - x[i]);
        bool found = false;
        for (int j = i + 1; j < n && j - i <= search_w && sign(x[j] - x[j - 1]) == dir && dir != 0; ++j) {
            if ((dir * (x[j] - x[i])) >> 8 > threshold) {
                found = true;
                break;
            }
        }
        if (!found) {
            ++i;
            continue;
        }
        // The steepest of the first step and up to ten more in the run's
        // direction; the first of equal steepness.
        int best = 1;
        int steepest = dir * (x[i + 1] - x[i]);
        for (int k = 2; k <= 11 && i + k < n && sign(x[i + k] - x[i + k - 1]) == dir; ++k) {
            const int step = dir * (x[i + k] - x[i + k - 1]);
            if (step > steepest) {
                steepest = step;
                best = k;
            }
        }
        for (int m = i + 1; m <= i + best && !w.decoded; ++m)
            w.tick(m);
        if (w.decoded)
            break;
        const int half = w.td / 2;
        w.edge(w.acc - half, i + best, dir > 0 ? MARK_DARK : MARK_LIGHT, half);
        // On to the end of the run; the search goes on from its last sample.
        int end = i + best;
        while (end + 1 < n && sign(x[end + 1] - x[end]) == dir)
            ++end;
        for (int m = i + best + 1; m <= end && !w.decoded; ++m)
            w.tick(m);
        ticked = end;
        i = end;
    }
}

// Passes 8 and 9: crossings of one threshold, interpolated between samples.
void crossing_pass(pass_walk &w, int T)
{
    const uint16_t *x = w.x;
    const int td = w.td;
    int p = w.n > 0 ? x[0] : 0;
    for (int i = 0; i < w.n && !w.decoded; ++i) {
        const int d = x[i];
        if (p <= T && T < d) {
            const int f = static_cast<int>(int64_t{td} * (d - T) / (d - p));
            w.edge(w.acc + td - f, i, MARK_DARK, f);
        } else if (d < T && T <= p) {
            const int f = static_cast<int>(int64_t{td} * (T - d) / (p - d));
            w.edge(w.acc + td - f, i, MARK_LIGHT, f);
        } else {
            w.tick(i);
        }
        p = d;
    }
    if (w.decoded)
        return;
    // The element the samples ended in is closed as it stands.
    w.edge(w.acc - w.cf, std::max(w.n - 1, 0), MARK_TIMEOUT, 0);
}

// Pass 8: lo + (hi - lo) x stupidthresh / 100 from the darkest and lightest
// mean of three samples in the middle third of the scan. A scan too short
// for a middle third takes its levels from the whole scan.
int stupid_threshold(const uint16_t *x, int n)
{
    int first = n / 3;
    int last = n - n / 3 - 3;
    int window = 3;
    if (last < first) {
        first = 0;
        window = std::min(3, n);
        last = n - window;
    }
    int lo = 65280, hi = 0;
    for (int i = first; i <= last && window > 0; ++i) {
        int sum = 0;
        for (int k = 0; k < window; ++k)
            sum += x[i + k];
        lo = std::min(lo, sum / window);
        hi = std::max(hi, sum / window);
    }
    const int64_t T = lo + int64_t{hi - lo} * engine().settings.general.stupidthresh / 100;
    return static_cast<int>(std::clamp<int64_t>(T, -1, 65536));
}

// Pass 9: Otsu's threshold of the samples without the first and last tenth.
int otsu_pass_threshold(const uint16_t *x, int n)
{
    histogram h = histogram_new();
    const int first = n / 10;
    const int end = n - n / 10;
    for (int i = first; i < end; ++i)
        ++h[x[i]];
    return reference::otsu_threshold(h.data(), HISTOGRAM_BINS, static_cast<uint32_t>(end - first));
}

}  // namespace

// run_pass as the straightforward sample-by-sample loops.
inline int run_pass(int pass, const uint16_t *samples, int count, detection_context &context)
{
    const core_settings &g = engine().settings.general;
    pass_walk w(samples, count, context);
    switch (pass) {
    case 1: inflection_pass(w, g.threshold); break;
    case 2: inflection_pass(w, g.threshold / 2); break;
    case 3: inflection_pass(w, int64_t{g.threshold} * 2); break;
    case 4:
    case 5:
        if (g.factor > 0) {
            adaptive_level detector(g.factor, g.offset, pass == 4 ? 1 : std::max(g.avgedecay, 1));
            detector.run(w);
        }
        break;
    case 6:
    case 7: {
        const int threshold = pass == 6 ? g.hithresh : g.lothresh;
        if (threshold != 0)
            slope_pass(w, threshold, g.search_w);
        break;
    }
    case 8:
        if (count > 0)
            crossing_pass(w, stupid_threshold(samples, count));
        break;
    case 9:
        if (count > 0)
            crossing_pass(w, otsu_pass_threshold(samples, count));
        break;
    default: break;
    }
    return w.decoded ? 0 : 1;
}

}  // namespace kestrel::reference
