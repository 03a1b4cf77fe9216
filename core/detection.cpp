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
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define KESTREL_X86_CLONES 1
#include <immintrin.h>
#else
#define KESTREL_X86_CLONES 0
#endif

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

// The inflection passes' samples, slopes, curvatures and slope thresholds
// (positive and negated) in lanes of 16 or 32 bits.
template <typename L> struct inflection_lanes {
    std::vector<L> p, dd, ee, th, neg;
};

// Work arrays of the passes, kept for the process so that a pass allocates
// nothing once the first scan has sized them. The passes test every sample
// for an edge in plain loops over these arrays (which the compiler turns
// into vector code) and then visit only the samples where something
// happens; the time-out rule over the samples in between is counted in one
// step.
struct pass_scratch {
    inflection_lanes<int16_t> narrow;
    inflection_lanes<int32_t> wide;
    std::vector<uint8_t> flags;
    std::vector<int8_t> steps;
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

// The first step after `from` whose direction differs from that of step
// from (the steps are zero-padded beyond the samples, so one always does);
// a word of steps at a time.
int same_run_end(const int8_t *dirs, int from)
{
    int i = from + 1;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t same = uint64_t{0x0101010101010101u} * static_cast<uint8_t>(dirs[from]);
        for (;; i += 8) {
            uint64_t word;
            std::memcpy(&word, dirs + i, sizeof word);
            if (const uint64_t differ = word ^ same; differ != 0)
                return i + (std::countr_zero(differ) >> 3);
        }
    }
    while (dirs[i] == dirs[from])
        ++i;
    return i;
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
          cf(engine().passes.carried_fraction), td_shift(td > 0 && std::has_single_bit(static_cast<unsigned>(td))
                                                             ? std::countr_zero(static_cast<unsigned>(td))
                                                             : -1)
    {}
    ~pass_walk() { engine().passes.accumulator = acc; }

    const uint16_t *const x;
    const int n;
    detection_context &ctx;
    const int td;
    const int timeout;
    int acc;
    const int cf;
    // timerdiv is a power of two (the settings file takes no other): the
    // samples up to the time-out are then counted by a shift, which the
    // level passes do at every edge; -1 for any other timerdiv.
    const int td_shift;
    bool decoded = false;

    // Samples that take the accumulator from acc to the time-out (at least
    // 1): ceil((timeout - acc) / td) for acc below the time-out and td > 0.
    int64_t samples_to_timeout() const
    {
        const int64_t left = int64_t{timeout} - acc + td - 1;
        return td_shift >= 0 ? left >> td_shift : left / td;
    }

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
        // Mostly the samples do not reach the time-out: no division then.
        const int64_t grown = acc + int64_t{to - from} * td;
        if (grown < timeout) {
            acc = static_cast<int>(grown);
            return -1;
        }
        const int64_t need = samples_to_timeout();
        acc += static_cast<int>(need) * td;
        const int at = from + static_cast<int>(need) - 1;
        push(acc - cf, at, MARK_TIMEOUT);
        return at;
    }

    // The samples from to end - 1 cut before the one at which the element
    // would reach the time-out.
    int before_timeout(int from, int end) const
    {
        if (acc >= timeout || td <= 0)
            return end;
        // ceil((timeout - acc) / td) samples reach it, the time-out and
        // timerdiv being at most 2^16.
        return static_cast<int>(std::min<int64_t>(end, from + samples_to_timeout() - 1));
    }

    // Closes the element at an edge: its width, and what the new element
    // starts with.
    void edge(int width, int32_t source, int mark, int start_with)
    {
        push(width, source, mark);
        acc = start_with;
    }
};

// floor((a - b) / 2) without a wider type: a difference of two 16-bit
// samples, or of two halved differences, halved fits their own width, so
// that the slopes and curvatures are worked out in as many lanes as fit.
template <typename L> L halved_difference(L a, L b)
{
    return static_cast<L>((a >> 1) - (b >> 1) - (~a & b & 1));
}

// Passes 1 to 3: the edge lies where the curvature of the profile changes
// sign, provided the slope on both sides is steep against the darker level.
// Window s0 to s6 (s6 the newest), slopes Dk = (s(k+2) - sk) / 2 and
// curvatures Ek = (D(k+2) - Dk) / 2, halved by arithmetic shifts. The pass
// starts with the first sample five times in the window and a 0 before
// them; with the samples laid out that way (p[i + 6] = sample i) the window
// of sample i is p[i] to p[i + 6], its slopes dd[i + 2] to dd[i + 6] and
// its curvatures ee[i + 4] to ee[i + 6]. Samples, slopes and curvatures fit
// 16 bits (as unsigned, signed and signed values), and so do the slope
// thresholds t x (s / 256) for t from 0 to 128: those passes (all three
// with the default threshold) work in 16-bit lanes, others in 32 bits.
template <typename L>
[[gnu::always_inline]] inline void inflection_flags(const uint16_t *x, int n, int32_t t, inflection_lanes<L> &a,
                                                    uint8_t *flags)
{
    using U = std::make_unsigned_t<L>;
    const int m = n + 6;
    U *p = reinterpret_cast<U *>(sized(a.p, m));
    L *dd = sized(a.dd, m);
    L *ee = sized(a.ee, m);
    L *th = sized(a.th, m);
    L *neg = sized(a.neg, m);
    p[0] = 0;
    for (int k = 1; k < 6; ++k)
        p[k] = x[0];
    for (int i = 0; i < n; ++i)
        p[i + 6] = x[i];
    const L tc = static_cast<L>(t);
    for (int k = 0; k < m; ++k) {
        th[k] = static_cast<L>(tc * static_cast<L>(p[k] >> 8));
        neg[k] = static_cast<L>(-th[k]);
    }
    dd[0] = dd[1] = 0;
    for (int k = 2; k < m; ++k)
        dd[k] = static_cast<L>(halved_difference<U>(p[k], p[k - 2]));
    ee[0] = ee[1] = ee[2] = ee[3] = 0;
    for (int k = 4; k < m; ++k)
        ee[k] = halved_difference<L>(dd[k], dd[k - 2]);
    for (int i = 0; i < n; ++i) {
        const L E0 = ee[i + 4], E1 = ee[i + 5], E2 = ee[i + 6];
        const L D2 = dd[i + 4], D3 = dd[i + 5];
        const bool rising =
            (((E1 == 0) & (E0 > 0) & (E2 < 0)) | ((E1 > 0) & (E2 < 0))) & (D2 > th[i + 1]) & (D3 > th[i + 2]);
        const bool falling =
            (((E1 == 0) & (E0 < 0) & (E2 > 0)) | ((E1 < 0) & (E2 > 0))) & (D2 < neg[i + 5]) & (D3 < neg[i + 6]);
        flags[i] = static_cast<uint8_t>(rising | (falling << 1));
    }
}

// The same loops in AVX2 lanes where the processor has them (chosen once
// when the library loads); integer arithmetic, so the flags are the same.
#if KESTREL_X86_CLONES
#define KESTREL_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define KESTREL_VECTOR_CLONES
#endif

KESTREL_VECTOR_CLONES void inflection_flags_narrow(const uint16_t *x, int n, int32_t t, inflection_lanes<int16_t> &a,
                                                   uint8_t *flags)
{
    inflection_flags(x, n, t, a, flags);
}

KESTREL_VECTOR_CLONES void inflection_flags_wide(const uint16_t *x, int n, int32_t t, inflection_lanes<int32_t> &a,
                                                 uint8_t *flags)
{
    inflection_flags(x, n, t, a, flags);
}

void inflection_pass(pass_walk &w, int64_t t)
{
    const int n = w.n;
    if (n <= 0)
        return;
    uint8_t *flags = sized(scratch().flags, n + FLAG_PADDING);
    inflection_lanes<int16_t> &narrow = scratch().narrow;
    inflection_lanes<int32_t> &wide = scratch().wide;
    // A slope is at most 32767 either way: beyond 65536 the factor decides
    // no comparison differently, and the products stay in 32 bits.
    const int32_t tc = static_cast<int32_t>(std::clamp<int64_t>(t, -65536, 65536));
    const bool in_16_bits = tc >= 0 && tc * 255 <= 32767;
    if (in_16_bits)
        inflection_flags_narrow(w.x, n, tc, narrow, flags);
    else
        inflection_flags_wide(w.x, n, tc, wide, flags);
    std::memset(flags + n, 0, FLAG_PADDING);

    const int td = w.td;
    for (int i = 0; !w.decoded;) {
        const int j = next_flagged(flags, i, n);
        w.ticks(i, j);
        if (w.decoded || j >= n)
            break;
        const int E1 = in_16_bits ? narrow.ee[static_cast<size_t>(j + 5)] : wide.ee[static_cast<size_t>(j + 5)];
        const int E2 = in_16_bits ? narrow.ee[static_cast<size_t>(j + 6)] : wide.ee[static_cast<size_t>(j + 6)];
        const int f = static_cast<int>(int64_t{E1} * td / (E1 - E2));
        w.edge(w.acc + f, std::max(j - 2, 0), flags[j] == 1 ? MARK_DARK : MARK_LIGHT, td - f);
        i = j + 1;
    }
}

// The level passes' detector, once for any x86-64 processor (or other) and,
// where the compiler can, once more with the newer vector instructions,
// chosen by what the processor has. Each copy lives in a namespace of its
// own, every function of the second built for those instructions only.
namespace level_plain {
#define KESTREL_LEVEL_WIDE 0
#include "level_detector.inc"
#undef KESTREL_LEVEL_WIDE
}  // namespace level_plain

#if KESTREL_X86_CLONES
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi")
#endif
namespace level_wide {
#define KESTREL_LEVEL_WIDE 1
#include "level_detector.inc"
#undef KESTREL_LEVEL_WIDE
}  // namespace level_wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

bool wide_level_allowed = true;

// Passes 4 and 5 with the detector for this processor.
void level_pass(pass_walk &w, int factor, int offset, int decay)
{
#if KESTREL_X86_CLONES
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    if (wide && wide_level_allowed) {
        level_wide::adaptive_level(factor, offset, decay).run(w);
        return;
    }
#endif
    level_plain::adaptive_level(factor, offset, decay).run(w);
}

// The big steps (or pairs of steps) and the direction of every step of
// the slope passes, the last step's included (see below).
KESTREL_VECTOR_CLONES void slope_flags(const uint16_t *x, int n, int64_t needed, int reach, uint8_t *big, int8_t *dirs)
{
    auto moved = [](int16_t a, int16_t b) {
        return static_cast<int16_t>(static_cast<uint16_t>(std::max(a, b) - std::min(a, b)) ^ 0x8000);
    };
    auto biased = [x](int k) { return static_cast<int16_t>(x[k] ^ 0x8000); };
    auto bound = [](int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v) ^ 0x8000); };
    constexpr int64_t NOISY_STEP = 1024;  // 4 units of the 8-bit scale
    const int64_t least = (needed + reach - 1) / reach;
    int k = 0;
    if (least >= NOISY_STEP || reach < 3) {
        const int16_t at_least = bound(least);
        for (; k + 1 < n; ++k) {
            const int16_t a = biased(k), b = biased(k + 1);
            big[k] = moved(a, b) >= at_least;
            dirs[k] = static_cast<int8_t>((b > a) - (b < a));
        }
    } else {
        const int64_t pairs = (reach + 1) / 2;
        const int16_t one = bound(needed), two = bound((needed + pairs - 1) / pairs);
        for (; k + 2 < n; ++k) {
            const int16_t a = biased(k), b = biased(k + 1), c = biased(k + 2);
            big[k] = static_cast<uint8_t>(static_cast<int>(moved(a, b) >= one) | static_cast<int>(moved(a, c) >= two));
            dirs[k] = static_cast<int8_t>((b > a) - (b < a));
        }
        const int16_t a = biased(k), b = biased(k + 1);  // the last step has no pair
        big[k] = moved(a, b) >= one;
        dirs[k] = static_cast<int8_t>((b > a) - (b < a));
    }
}

// Passes 6 and 7: a monotonic run of at most search_w samples that moves
// more than the threshold (8-bit units) holds an edge; it lies in the
// steepest step near the run's start.
//
// The search from sample i succeeds when the samples after i keep the
// direction of the first step for some steps and, within search_w of them,
// the last one lies at least `needed` away (they move monotonically, so the
// last is the farthest). Such a run holds a "big" step or pair of steps
// (below): only the runs through one (found a word of flags at a time) are
// searched, each from its first sample; the samples before them only count
// towards the time-out.
void slope_pass(pass_walk &w, int threshold, int search_w)
{
    const uint16_t *x = w.x;
    const int n = w.n;
    // |difference| >> 8 above the threshold: at least needed; any step
    // counts for a negative threshold, none can reach more than 65535.
    const int64_t needed = std::max<int64_t>((int64_t{threshold} + 1) * 256, 1);
    const int reach = std::min(search_w, n);  // no run is longer than the samples
    if (n < 2 || reach <= 0 || needed > 65535) {
        w.ticks(0, n);
        return;
    }
    pass_scratch &scratch_arrays = scratch();
    uint8_t *big = sized(scratch_arrays.flags, n + FLAG_PADDING);
    int8_t *dirs = sized(scratch_arrays.steps, n + FLAG_PADDING);
    // A run of at most search_w steps that moves at least needed holds a
    // step of at least needed / search_w. When that is a step the noise of
    // a flat line passes often (a low threshold), pairs of steps sort better:
    // a run of L steps that moves at least needed is either one step of at
    // least needed or covered by ceil(L / 2) pairs of its steps, one of
    // which then moves at least needed / ceil(L / 2). Such a step or pair,
    // found by its first step, marks the runs worth searching. Samples and
    // bounds are offset by 32768 into signed 16-bit values, which the
    // compiler compares in vector lanes.
    slope_flags(x, n, needed, reach, big, dirs);
    std::memset(big + n - 1, 0, FLAG_PADDING + 1);
    std::memset(dirs + n - 1, 0, FLAG_PADDING + 1);
    auto step_dir = [dirs](int k) { return int{dirs[k]}; };

    // The first sample at or after from whose search succeeds (n when
    // none), and the last step of the run it starts.
    struct edge_run {
        int at, last;
    };
    auto next_edge = [&](int from) {
        for (;;) {
            const int b = next_flagged(big, from, n);
            if (b >= n)
                return edge_run{n, n};
            // The run of steps in b's direction through it (step k leads
            // from sample k to k + 1). A search before the run, or more than
            // search_w steps before b, ends before b and finds nothing.
            const int d = step_dir(b);
            const int earliest = std::max(from, b - reach + 1);
            int first = b, last = b;
            while (first > earliest && step_dir(first - 1) == d)
                --first;
            last = same_run_end(dirs, b) - 1;
            for (int c = first; c <= last; ++c)
                if (d * (x[std::min(last + 1, c + reach)] - x[c]) >= needed)
                    return edge_run{c, last};
            from = last + 1;
        }
    };

    int ticked = -1;  // samples up to here are counted in the accumulator
    int i = 0;
    while (i < n && !w.decoded) {
        const edge_run run = next_edge(i);
        const int from = std::max(i, ticked + 1);
        if (from < run.at) {
            w.ticks(from, run.at);
            ticked = run.at - 1;
        }
        i = run.at;
        if (i >= n || w.decoded)
            break;
        if (i > ticked) {
            ticked = i;
            if (w.tick(i)) {
                ++i;
                continue;
            }
        }
        const int dir = step_dir(i);
        // The steepest of the first step and up to ten more in the run's
        // direction; the first of equal steepness.
        int best = 1;
        int steepest = dir * (x[i + 1] - x[i]);
        const int steps = std::min(11, run.last + 1 - i);
        for (int k = 2; k <= steps; ++k) {
            const int step = dir * (x[i + k] - x[i + k - 1]);
            if (step > steepest) {
                steepest = step;
                best = k;
            }
        }
        w.ticks(i + 1, i + best + 1);
        if (w.decoded)
            break;
        const int half = w.td / 2;
        w.edge(w.acc - half, i + best, dir > 0 ? MARK_DARK : MARK_LIGHT, half);
        // On to the end of the run; the search goes on from its last sample.
        const int end = run.last + 1;
        if (!w.decoded)
            w.ticks(i + best + 1, end + 1);
        ticked = end;
        i = end;
    }
}

// Rising (1) and falling (2) crossings of t at samples 1 to n - 1.
KESTREL_VECTOR_CLONES void crossing_flags(const uint16_t *x, int n, uint16_t t, uint8_t *flags)
{
    for (int i = 1; i < n; ++i) {
        const uint16_t p = x[i - 1], d = x[i];
        flags[i] = static_cast<uint8_t>(((p <= t) & (t < d)) | (((d < t) & (t <= p)) << 1));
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
        // A threshold outside the sample range is never crossed; inside it
        // the comparisons stay in 16-bit lanes.
        std::memset(flags, 0, static_cast<size_t>(n + FLAG_PADDING));
        if (T >= 0 && T <= 65535)
            crossing_flags(x, n, static_cast<uint16_t>(T), flags);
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

void allow_wide_level_detector(bool allow)
{
    wide_level_allowed = allow;
}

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
            level_pass(w, g.factor, g.offset, pass == 4 ? 1 : std::max(g.avgedecay, 1));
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
