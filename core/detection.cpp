// The element-detection passes. Each pass walks the filled samples once and
// closes elements at the edges its detector finds; widths are counted in
// width units (1/timerdiv of a sample interval) by one accumulator that
// grows by timerdiv per sample, the edge's sub-sample fraction splitting the
// interval in which it lies between the closed element and the new one.
#include "detection.h"

#include "core.h"
#include "engine.h"
#include "histogram.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace kestrel {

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

// Work arrays of the passes, kept for the process so that a pass allocates
// nothing once the first scan has sized them. The passes test every sample
// for an edge in plain loops over these arrays (which the compiler turns
// into vector code) and then visit only the samples where something
// happens; the time-out rule over the samples in between is counted in one
// step.
struct pass_scratch {
    std::vector<int32_t> p, dd, ee, th;
    std::vector<uint16_t> lo, hi;
    std::vector<int8_t> sg;
    std::vector<uint8_t> flags, c1, c2, c4;
};

pass_scratch &scratch()
{
    static pass_scratch s;
    return s;
}

template <typename T> T *sized(std::vector<T> &v, int n)
{
    if (v.size() < static_cast<size_t>(n))
        v.resize(static_cast<size_t>(n));
    return v.data();
}

// Flags of samples where an edge lies, zero-padded beyond n so that they can
// be searched a word at a time.
constexpr int FLAG_PADDING = 8;

// The first sample at or after i whose flag is set; n when none.
int next_flagged(const uint8_t *flags, int i, int n)
{
    if constexpr (std::endian::native == std::endian::little) {
        while (i < n) {
            uint64_t word;
            std::memcpy(&word, flags + i, sizeof word);
            if (word != 0)
                return std::min(n, i + (std::countr_zero(word) >> 3));
            i += 8;
        }
        return n;
    } else {
        while (i < n && flags[i] == 0)
            ++i;
        return std::min(i, n);
    }
}

// Lowest and highest sample of every window of 2^log2w samples: lo[i] and
// hi[i] cover x[i] to x[i + 2^log2w - 1] (for the windows that fit in n).
void window_extremes(const uint16_t *x, int n, int log2w, uint16_t *lo, uint16_t *hi)
{
    std::memcpy(lo, x, sizeof(uint16_t) * static_cast<size_t>(n));
    std::memcpy(hi, x, sizeof(uint16_t) * static_cast<size_t>(n));
    for (int k = 0, step = 1; k < log2w; ++k, step *= 2) {
        for (int i = 0; i + step < n; ++i) {
            lo[i] = std::min(lo[i], lo[i + step]);
            hi[i] = std::max(hi[i], hi[i + step]);
        }
    }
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

    // The time-out rule over the samples from to to - 1, none of which holds
    // an edge: the sample at which the element reached the time-out (and was
    // pushed), or -1. The same as tick() sample by sample.
    int ticks(int from, int to)
    {
        if (from >= to || acc >= timeout)
            return -1;
        if (td <= 0) {
            for (int i = from; i < to; ++i)
                if (tick(i))
                    return i;
            return -1;
        }
        const int64_t need = (int64_t{timeout} - acc + td - 1) / td;  // at least 1
        if (need > to - from) {
            acc += (to - from) * td;
            return -1;
        }
        acc += static_cast<int>(need) * td;
        const int at = from + static_cast<int>(need) - 1;
        push(acc - cf, at, MARK_TIMEOUT);
        return at;
    }

    // True when count ticks from here cannot reach the time-out.
    bool ticks_stay_below(int count) const
    {
        return acc >= timeout || (td > 0 && int64_t{acc} + int64_t{count} * td < timeout);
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
// curvatures Ek = (D(k+2) - Dk) / 2, halved by arithmetic shifts. The pass
// starts with the first sample five times in the window and a 0 before
// them; with the samples laid out that way (p[i + 6] = sample i) the window
// of sample i is p[i] to p[i + 6], its slopes dd[i + 2] to dd[i + 6] and
// its curvatures ee[i + 4] to ee[i + 6].
void inflection_pass(pass_walk &w, int64_t t)
{
    const int n = w.n;
    if (n <= 0)
        return;
    pass_scratch &s = scratch();
    const int m = n + 6;
    int32_t *p = sized(s.p, m);
    int32_t *dd = sized(s.dd, m);
    int32_t *ee = sized(s.ee, m);
    int32_t *th = sized(s.th, m);
    uint8_t *flags = sized(s.flags, n + FLAG_PADDING);

    p[0] = 0;
    for (int k = 1; k < 6; ++k)
        p[k] = w.x[0];
    for (int i = 0; i < n; ++i)
        p[i + 6] = w.x[i];
    // A slope is at most 32767 either way: beyond 65536 the factor decides
    // no comparison differently, and the products stay in 32 bits.
    const int32_t tc = static_cast<int32_t>(std::clamp<int64_t>(t, -65536, 65536));
    for (int k = 0; k < m; ++k)
        th[k] = tc * (p[k] >> 8);
    dd[0] = dd[1] = 0;
    for (int k = 2; k < m; ++k)
        dd[k] = (p[k] - p[k - 2]) >> 1;
    ee[0] = ee[1] = ee[2] = ee[3] = 0;
    for (int k = 4; k < m; ++k)
        ee[k] = (dd[k] - dd[k - 2]) >> 1;
    for (int i = 0; i < n; ++i) {
        const int32_t E0 = ee[i + 4], E1 = ee[i + 5], E2 = ee[i + 6];
        const int32_t D2 = dd[i + 4], D3 = dd[i + 5];
        const bool rising =
            (((E1 == 0) & (E0 > 0) & (E2 < 0)) | ((E1 > 0) & (E2 < 0))) & (D2 > th[i + 1]) & (D3 > th[i + 2]);
        const bool falling =
            (((E1 == 0) & (E0 < 0) & (E2 > 0)) | ((E1 < 0) & (E2 > 0))) & (D2 < -th[i + 5]) & (D3 < -th[i + 6]);
        flags[i] = static_cast<uint8_t>(rising | (falling << 1));
    }
    std::memset(flags + n, 0, FLAG_PADDING);

    const int td = w.td;
    for (int i = 0; !w.decoded;) {
        const int j = next_flagged(flags, i, n);
        w.ticks(i, j);
        if (w.decoded || j >= n)
            break;
        const int E1 = ee[j + 5], E2 = ee[j + 6];
        const int f = static_cast<int>(int64_t{E1} * td / (E1 - E2));
        w.edge(w.acc + f, std::max(j - 2, 0), flags[j] == 1 ? MARK_DARK : MARK_LIGHT, td - f);
        i = j + 1;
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
        const int n = w.n;
        if (n <= 0)
            return;
        prepare(w.x, n);
        bool restart_next = true;
        for (int i = 0; i < n && !w.decoded;) {
            // Eight samples at once when no threshold can be crossed in them.
            if (!restart_next && i + BLOCK <= n && w.ticks_stay_below(BLOCK) && pass_over(w.x, i)) {
                w.ticks(i, i + BLOCK);
                i += BLOCK;
                continue;
            }
            const int d = w.x[i];
            const bool timed_out = w.tick(i);
            if (restart_next) {
                restart(d);
                restart_next = timed_out;
            } else if (timed_out) {
                restart_next = true;
            } else {
                step(w, d, i);
            }
            ++i;
        }
    }

private:
    static constexpr int BLOCK = 8;

    const int factor;  // hundredths
    const int offset;  // percent of the 8-bit scale
    const int decay;

    int peak = 0, trough = 0, previous = 0;
    int high = 0, low = 0;
    int direction = 0;
    bool armed = true;
    int peak_average = 0, peak_count = 0;
    int trough_average = 0, trough_count = 0;

    // Per sample: the lowest and highest of the BLOCK samples from it, the
    // direction of the step into it, and whether that step turns the
    // direction (flags c1, c2, c4: a turn at this sample or the 1, 2 or 4
    // samples from it).
    const uint16_t *lo8 = nullptr, *hi8 = nullptr;
    const int8_t *sg = nullptr;
    const uint8_t *turn1 = nullptr, *turn2 = nullptr, *turn4 = nullptr;

    void prepare(const uint16_t *x, int n)
    {
        pass_scratch &s = scratch();
        uint16_t *lo = sized(s.lo, n);
        uint16_t *hi = sized(s.hi, n);
        window_extremes(x, n, 3, lo, hi);
        int8_t *signs = sized(s.sg, n);
        uint8_t *c1 = sized(s.c1, n + BLOCK);
        uint8_t *c2 = sized(s.c2, n + BLOCK);
        uint8_t *c4 = sized(s.c4, n + BLOCK);
        signs[0] = 0;
        for (int i = 1; i < n; ++i)
            signs[i] = static_cast<int8_t>((x[i] > x[i - 1]) - (x[i] < x[i - 1]));
        std::memset(c1, 0, static_cast<size_t>(n + BLOCK));
        for (int i = 2; i < n; ++i)
            c1[i] = (signs[i] != 0) & (signs[i] != signs[i - 1]);
        for (int i = 0; i + 1 < n + BLOCK; ++i)
            c2[i] = c1[i] | c1[i + 1];
        c2[n + BLOCK - 1] = 0;
        for (int i = 0; i + 2 < n + BLOCK; ++i)
            c4[i] = c2[i] | c2[i + 2];
        c4[n + BLOCK - 2] = c4[n + BLOCK - 1] = 0;
        lo8 = lo;
        hi8 = hi;
        sg = signs;
        turn1 = c1;
        turn2 = c2;
        turn4 = c4;
    }

    // Samples a to a + BLOCK - 1 as step() would take them one by one, when
    // neither threshold can be crossed in them: a falling crossing needs a
    // previous sample at or above the low threshold and a sample below it, a
    // rising one a previous sample at or below the high threshold and a
    // sample above it. The thresholds move only with new extremes while no
    // average is kept, and then monotonically with the extreme, so the
    // range each can take in the block is known from the block's extremes.
    bool pass_over(const uint16_t *x, int a)
    {
        const int mx = hi8[a], mn = lo8[a];
        const bool new_peak = mx > peak, new_trough = mn < trough;
        const bool low_moves = new_peak && peak_count == 0;
        const bool high_moves = new_trough && trough_count == 0;
        const int low_end = low_moves ? low_of(mx) : low;
        const int high_end = high_moves ? high_of(mn) : high;
        const int low_most = std::max(low, low_end);
        const int high_least = std::min(high, high_end);
        const int before_lo = std::min(previous, mn), before_hi = std::max(previous, mx);
        const bool no_fall = mn >= low_most || before_hi < (low_moves ? std::min(low, low_of(peak)) : low);
        if (!no_fall)
            return false;
        const bool no_rise = mx <= high_least || before_lo > (high_moves ? std::max(high, high_of(trough)) : high);
        if (!no_rise)
            return false;
        if (new_peak) {
            peak = mx;
            low = low_end;
        }
        if (new_trough) {
            trough = mn;
            high = high_end;
        }
        const int first = sg[a];
        if ((first != 0 && first != direction) || turn4[a + 1] || turn2[a + 5] || turn1[a + 7])
            armed = true;
        direction = sg[a + BLOCK - 1];
        previous = x[a + BLOCK - 1];
        return true;
    }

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
    // No run from sample i can hold an edge while the samples i to
    // i + search_w span less than the threshold: with windows of WINDOW
    // samples that span less, WINDOW - search_w searches are passed over at
    // once (the search holds no state but the time-out).
    constexpr int LOG2_WINDOW = 5, WINDOW = 1 << LOG2_WINDOW;
    const int64_t needed = (int64_t{threshold} + 1) * 256;  // |difference| >> 8 above the threshold
    const int stride = WINDOW - std::max(search_w, 0);
    const bool can_skip = threshold >= 0 && stride > 0 && n >= WINDOW;
    const uint16_t *lo = nullptr, *hi = nullptr;
    if (can_skip) {
        pass_scratch &s = scratch();
        uint16_t *l = sized(s.lo, n);
        uint16_t *h = sized(s.hi, n);
        window_extremes(x, n, LOG2_WINDOW, l, h);
        lo = l;
        hi = h;
    }
    int ticked = -1;  // samples up to here are counted in the accumulator
    int i = 0;
    while (i < n && !w.decoded) {
        if (can_skip && i > ticked && i + WINDOW <= n && hi[i] - lo[i] < needed) {
            // Searches at i to i + stride - 1 find nothing: each only ticks.
            w.ticks(i, i + stride);
            ticked = i + stride - 1;
            i += stride;
            continue;
        }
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
        if (!w.decoded)
            w.ticks(i + best + 1, end + 1);
        ticked = end;
        i = end;
    }
}

// Passes 8 and 9: crossings of one threshold, interpolated between samples.
void crossing_pass(pass_walk &w, int T)
{
    const uint16_t *x = w.x;
    const int n = w.n;
    const int td = w.td;
    if (n > 0) {
        uint8_t *flags = sized(scratch().flags, n + FLAG_PADDING);
        flags[0] = 0;
        for (int i = 1; i < n; ++i) {
            const int p = x[i - 1], d = x[i];
            flags[i] = static_cast<uint8_t>(((p <= T) & (T < d)) | (((d < T) & (T <= p)) << 1));
        }
        std::memset(flags + n, 0, FLAG_PADDING);
        for (int i = 0; !w.decoded;) {
            const int j = next_flagged(flags, i, n);
            w.ticks(i, j);
            if (w.decoded || j >= n)
                break;
            const int p = x[j - 1], d = x[j];
            if (flags[j] == 1) {
                const int f = static_cast<int>(int64_t{td} * (d - T) / (d - p));
                w.edge(w.acc + td - f, j, MARK_DARK, f);
            } else {
                const int f = static_cast<int>(int64_t{td} * (T - d) / (p - d));
                w.edge(w.acc + td - f, j, MARK_LIGHT, f);
            }
            i = j + 1;
        }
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
    if (window == 3) {
        // The usual case, with the sums compared before the division.
        int lo3 = 3 * 65280 + 2, hi3 = 0;
        for (int i = first; i <= last; ++i) {
            const int sum = x[i] + x[i + 1] + x[i + 2];
            lo3 = std::min(lo3, sum);
            hi3 = std::max(hi3, sum);
        }
        lo = lo3 / 3;
        hi = hi3 / 3;
    } else {
        for (int i = first; i <= last && window > 0; ++i) {
            int sum = 0;
            for (int k = 0; k < window; ++k)
                sum += x[i + k];
            lo = std::min(lo, sum / window);
            hi = std::max(hi, sum / window);
        }
    }
    const int64_t T = lo + int64_t{hi - lo} * engine().settings.general.stupidthresh / 100;
    return static_cast<int>(std::clamp<int64_t>(T, -1, 65536));
}

// Pass 9: Otsu's threshold of the samples without the first and last tenth.
int otsu_pass_threshold(const uint16_t *x, int n)
{
    const int first = n / 10;
    const int end = n - n / 10;
    return otsu_threshold_of_samples(x + first, end - first);
}

// The pass-start and pass-end elements carry what the accumulator holds and
// leave the next pass a clean start.
int push_pass_mark(int mark, int32_t source, detection_context &ctx)
{
    pass_state &passes = engine().passes;
    const int result = hand_on(passes.accumulator - passes.carried_fraction, source, mark, ctx);
    passes.accumulator = 0;
    passes.carried_fraction = 0;
    return result;
}

int pass_for_bit(int flags, int pass)
{
    return pass >= 1 && pass <= 9 && (flags >> pass & 1);
}

}  // namespace

int run_pass(int pass, const uint16_t *samples, int count, detection_context &context)
{
    const core_settings &g = engine().settings.general;
    pass_walk w(samples, count, context);
    // Each pass builds its detector afresh: the family's state starts clean.
    switch (pass) {
    case 1: inflection_pass(w, g.threshold); break;
    case 2: inflection_pass(w, g.threshold / 2); break;
    case 3: inflection_pass(w, int64_t{g.threshold} * 2); break;
    case 4:
    case 5:
        // A factor of 0 or less has no low threshold at all.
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

int detection_passes(int flags, const uint16_t *samples, int count, int mode)
{
    // Only the pass bits decide whether the default passes apply: bit 0
    // alone (report undecodable scans) must not leave the scan without one.
    if ((flags & DETECT_PASS_BITS) == 0)
        flags |= DETECT_DEFAULT_PASSES;

    detection_context ctx;
    ctx.flags = flags;
    ctx.mode = mode;
    // The passes that will run, counted along dorder itself, so that the
    // last one run always ends with passes_left 0 even when the order lists
    // a pass twice or leaves an enabled one out.
    for (int k = 0; k < ORDER_LENGTH; ++k)
        ctx.passes_left += pass_for_bit(flags, engine().settings.dorder[k]);

    int result = 1;
    bool stopped = false;
    for (int k = 0; k < ORDER_LENGTH && !stopped; ++k) {
        const int pass = engine().settings.dorder[k];
        if (!pass_for_bit(flags, pass))
            continue;
        --ctx.passes_left;
        ctx.pass_bit = 1 << pass;
        push_pass_mark(MARK_PASS_START, 0, ctx);
        if (run_pass(pass, samples, count, ctx) == 0) {
            stopped = true;
            break;
        }
        result = push_pass_mark(MARK_PASS_END, count, ctx);
        if (ctx.passes_left > 0 && result == 0)
            stopped = true;
    }
    if (stopped) {
        ctx.passes_left = 0;
        push_pass_mark(MARK_PASS_END, count, ctx);
        return 0;
    }
    return result;
}

int run_detection(int flags, int end_of_scan, int mode)
{
    Engine &e = engine();
    if (!end_of_scan) {
        e.passes.already_run = false;
        return 0;
    }
    if (e.passes.already_run)
        return -1;
    const int result = detection_passes(flags, e.input.cells, e.input.cells ? e.input.filled : 0, mode);
    e.passes.already_run = true;
    e.input.filled = 0;
    return result;
}

void reset_detection_state()
{
    engine().passes = pass_state{};
}

}  // namespace kestrel
