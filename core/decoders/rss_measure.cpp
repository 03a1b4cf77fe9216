// GS1 DataBar measurement: every character, finder and guard of a decoded
// scan gets its own decodability from the profile's measured element
// widths, which are read again for the symbol's structure. The characters
// of stacked rows are voted on across the scans of one set.
#include "char_measure.h"
#include "rss.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel {

namespace {

// One position's vote: the value that stands, how sure (0 to 3), and the
// value that challenges it.
struct vote {
    int32_t current = -1;
    int32_t challenger = -1;
    int count = 0;
    bool set = false;
};

struct vote_state {
    vote omni[4];          // left outside, left inside, right outside, right inside
    vote expanded[24];     // per Expanded finder (A1 .. F2) and side
    const polyscan *store = nullptr;
};

vote_state votes;

void clear_omni_votes() { std::fill(std::begin(votes.omni), std::end(votes.omni), vote{}); }
void clear_expanded_votes() { std::fill(std::begin(votes.expanded), std::end(votes.expanded), vote{}); }

// A read equal to the standing value makes it surer; another one makes it
// less sure and takes its place once it is not sure at all.
int32_t cast(vote &v, int32_t value)
{
    if (value == -1)
        return v.set ? v.current : -1;
    if (!v.set) {
        v = {value, -1, 1, true};
    } else if (v.current == value) {
        v.count = std::min(v.count + 1, 3);
    } else if (v.count > 0) {
        --v.count;
        v.challenger = value;
    } else {
        v.current = value;
        v.count = 1;
    }
    return v.current;
}

// The votes belong to the set of scans in the store: a new set (the first
// scan of a store, or a scan that starts the set over) starts them afresh.
void follow_store()
{
    const polyscan *store = engine().host.current;
    if (!store || store != votes.store || store->count == 0 || store->count >= std::max<int>(store->limit, 1)) {
        clear_omni_votes();
        clear_expanded_votes();
    }
    votes.store = store;
}

struct measurer {
    char_measure *cm;
    std::vector<double> w;   // element widths, element 0 the leading one
    int count = 0;

    double at(int i) const { return i >= 0 && i < static_cast<int>(w.size()) ? w[static_cast<size_t>(i)] : 0; }
    int size() const { return static_cast<int>(w.size()); }

    void widths(int first, int n, bool reversed, double *out) const
    {
        for (int i = 0; i < n; ++i)
            out[i] = at(first + (reversed ? n - 1 - i : i));
    }

    double sum(int first, int n) const
    {
        double s = 0;
        for (int i = 0; i < n; ++i)
            s += at(first + i);
        return s;
    }

    // Elements at odd indexes are dark: element 0 is the leading light one.
    double bar_sum(int first, int n) const
    {
        double s = 0;
        for (int i = first; i < first + n; ++i)
            if (i % 2 == 1)
                s += at(i);
        return s;
    }

    char_info *add(int32_t value, int first, int n)
    {
        if (count >= 1024)
            return nullptr;
        char_info *info = &cm->chars[count++];
        *info = char_info{};
        info->value = static_cast<uint32_t>(value);
        info->total_width = static_cast<float>(sum(first, n));
        info->bar_sum = static_cast<float>(bar_sum(first, n));
        return info;
    }

    // A character or finder of n elements over m modules.
    void add_measured(int32_t value, int first, int n, int m)
    {
        char_info *info = add(value, first, n);
        if (!info)
            return;
        // In reading order: a finder's fourteen-module part comes first.
        double widths[14];
        this->widths(first, n, value != -1 && (rss_bits(value) & RSS_REVERSED), widths);
        info->decodability = value == -1 ? 0.0f : rss_char_decodability(info, widths, m, n);
    }

    // A guard element next to a character of `modules` modules whose
    // elements start at neighbour.
    void add_guard(int32_t value, int element, int neighbour, int n, int modules)
    {
        char_info *info = add(value, element, 1);
        if (!info)
            return;
        const double module = sum(neighbour, n) / modules;
        const bool present = element >= 0 && element < size();
        info->decodability = present && at(element) * modules <= 3 * sum(neighbour, n) && module > 0 ? 1.0f : 0.0f;
    }

    static float rss_char_decodability(char_info *info, const double *widths, int m, int n)
    {
        const int even = n & ~1;
        double S = 0;
        for (int i = 0; i < even; ++i)
            S += widths[i];
        const double module = S / (m - (n % 2 == 1 ? 1 : 0));
        info->second_threshold = static_cast<float>(info->total_width / 8 - 0.5);
        if (module <= 0)
            return 0;
        double lowest = 1;
        for (int i = 0; i + 1 < n; ++i) {
            const double x = (widths[i] + widths[i + 1]) / module;
            const double d = std::fabs(x - std::round(x));
            lowest = std::min(lowest, 1 - 2 * d);
        }
        info->reference_threshold = static_cast<float>(module);
        return static_cast<float>(std::max(0.0, lowest));
    }
};

constexpr int NO_VALUE = -1;

int32_t char_value(const measurer &m, int first, int kind, bool reversed, double F, uint32_t bits)
{
    double widths[14];
    m.widths(first, kind == RSS_LTD_CHAR ? 14 : 8, reversed, widths);
    return rss_value(rss_char_of(widths, kind, F), bits);
}

// A DataBar-14 half from h (finder eight elements on): its three values,
// or false.
bool omni_half(const measurer &m, int h, int32_t out[3], bool *backward)
{
    if (h < 0 || h + 21 > m.size())
        return false;
    double f[5];
    m.widths(h + 8, 5, false, f);
    const int shape = rss_finder_shape(f);
    for (const int direction : {1, 2}) {
        if (!(shape & direction))
            continue;
        const bool back = direction == 2;
        double fr[5];
        m.widths(h + 8, 5, back, fr);
        const int number = rss_finder_of(fr, false);
        if (number < 0)
            continue;
        const double F = m.sum(back ? h + 9 : h + 8, 4);
        out[0] = char_value(m, h, back ? RSS_INSIDE : RSS_OUTSIDE, false, F, back ? 0 : RSS_OUTSIDE_CHAR);
        out[1] = rss_value(number, RSS_FINDER | (back ? RSS_REVERSED : 0));
        out[2] = char_value(m, h + 13, back ? RSS_OUTSIDE : RSS_INSIDE, true, F, RSS_REVERSED | (back ? RSS_OUTSIDE_CHAR : 0));
        if (out[0] == NO_VALUE || out[2] == NO_VALUE)
            return false;
        *backward = back;
        return true;
    }
    return false;
}

int parity_of(const int32_t *v8)
{
    int_array values{8, 8, const_cast<int32_t *>(v8), 0, 0};
    const int computed = rss_parity_compute(&values, nullptr);
    const int read = rss_parity_read(&values, nullptr);
    return computed >= 0 && computed == read ? 0 : -1;
}

int rss_measure_omni(measurer &m)
{
    for (int h = 1; h + 21 <= m.size(); ++h) {
        int32_t left[3];
        bool back = false;
        if (!omni_half(m, h, left, &back))
            continue;
        int32_t right[3];
        bool right_back = false;
        const bool whole = !back && omni_half(m, h + 21, right, &right_back) && right_back;
        if (whole) {
            const int32_t v[8] = {static_cast<int32_t>(RSS_GUARD), left[0], left[1], left[2],
                                  right[0], right[1], right[2], static_cast<int32_t>(RSS_GUARD)};
            if (parity_of(v) != 0)
                return 0;
            m.add_guard(v[0], h - 1, h, 8, 16);
            m.add_measured(v[1], h, 8, 16);
            m.add_measured(v[2], h + 8, 5, 15);
            m.add_measured(v[3], h + 13, 8, 15);
            m.add_measured(v[4], h + 21, 8, 15);
            m.add_measured(v[5], h + 29, 5, 15);
            m.add_measured(v[6], h + 34, 8, 16);
            m.add_guard(v[7], h + 42, h + 34, 8, 16);
            clear_omni_votes();
            return m.count;
        }
        // One stacked row: the upper holds the left characters (0, 1), the
        // lower the right ones (3, 2) with their finder backwards.
        const int before = back ? 3 : 0, after = back ? 2 : 1;
        const int32_t first = cast(votes.omni[before], left[0]);
        const int32_t second = cast(votes.omni[after], left[2]);
        const int first_modules = back ? 15 : 16, second_modules = back ? 16 : 15;
        m.add_guard(static_cast<int32_t>(RSS_GUARD), h - 1, h, 8, first_modules);
        m.add_measured(first, h, 8, first_modules);
        m.add_measured(left[1], h + 8, 5, 15);
        m.add_measured(second, h + 13, 8, second_modules);
        m.add_guard(static_cast<int32_t>(RSS_GUARD), h + 21, h + 13, 8, second_modules);
        return m.count;
    }
    return 0;
}

int rss_measure_limited(measurer &m)
{
    for (int s = 1; s + 42 <= m.size(); ++s) {
        const double W1 = m.sum(s, 14), W2 = m.sum(s + 14, 14), W3 = m.sum(s + 28, 14);
        const double module = (W1 + W3) / 52;
        if (module <= 0 || W2 / module <= 16.5 || W2 / module >= 19.5)
            continue;
        double check_widths[14];
        m.widths(s + 14, 14, false, check_widths);
        const int check = rss_limited_check_of(check_widths);
        const int32_t left = char_value(m, s, RSS_LTD_CHAR, false, 0, RSS_LIMITED);
        const int32_t right = char_value(m, s + 28, RSS_LTD_CHAR, false, 0, RSS_LIMITED);
        if (check < 0 || left == NO_VALUE || right == NO_VALUE)
            continue;
        const int32_t v[5] = {static_cast<int32_t>(RSS_LIMITED_LEFT), left,
                              rss_value(check, RSS_LIMITED | RSS_FINDER), right,
                              static_cast<int32_t>(RSS_LIMITED_RIGHT)};
        int_array values{5, 5, const_cast<int32_t *>(v), 0, 0};
        if (rss_parity_compute(&values, nullptr) != check)
            continue;
        const double left_module = W1 / 26, right_module = W3 / 26;
        char_info *guard = m.add(v[0], s - 1, 1);
        if (guard)
            guard->decodability = s >= 1 && m.at(s - 1) <= 1.5 * left_module ? 1.0f : 0.0f;
        m.add_measured(v[1], s, 14, 26);
        m.add_measured(v[2], s + 14, 14, 18);
        m.add_measured(v[3], s + 28, 14, 26);
        // The right guard: a space and a bar of a module each, then at
        // least five modules of quiet zone.
        char_info *end = m.add(v[4], s + 42, 2);
        if (end) {
            const double pair = m.sum(s + 42, 2) / (2 * right_module);
            const bool quiet = s + 44 >= m.size() || m.at(s + 44) >= 2.5 * 2 * right_module;
            end->decodability = s + 44 <= m.size() && pair >= 0.75 && pair <= 1.25 && quiet ? 1.0f : 0.0f;
        }
        return m.count;
    }
    return 0;
}

int rss_measure_expanded(measurer &m)
{
    for (int h = 1; h + 13 <= m.size(); ++h) {
        std::vector<int32_t> values = {static_cast<int32_t>(RSS_GUARD)};
        struct placed {
            int first, n, modules;
        };
        std::vector<placed> places = {{h - 1, 1, 0}};
        int at = h;
        int finders = 0;
        bool last = false;
        while (!last && at + 13 <= m.size()) {
            double f[5];
            m.widths(at + 8, 5, false, f);
            const int shape = rss_finder_shape(f);
            int number = -1;
            bool back = false;
            for (const int direction : {1, 2}) {
                if (!(shape & direction) || number >= 0)
                    continue;
                double fr[5];
                m.widths(at + 8, 5, direction == 2, fr);
                number = rss_finder_of(fr, true);
                back = direction == 2;
            }
            if (number < 0)
                break;
            const double F = m.sum(back ? at + 9 : at + 8, 4);
            // 27 W <= 35 F and 33 F <= 29 W: the character's width against
            // its finder's.
            const int32_t before = char_value(m, at, RSS_EXP_CHAR, false, F, RSS_EXPANDED);
            if (before == NO_VALUE)
                break;
            const int32_t finder = rss_value(number, RSS_FINDER | RSS_EXPANDED | (back ? RSS_REVERSED : 0));
            const int id = rss_finder_id(finder);
            values.push_back(cast(votes.expanded[2 * id], before));
            places.push_back({at, 8, 17});
            values.push_back(finder);
            places.push_back({at + 8, 5, 15});
            ++finders;
            int32_t after = NO_VALUE;
            if (at + 21 <= m.size())
                after = char_value(m, at + 13, RSS_EXP_CHAR, true, F, RSS_EXPANDED | RSS_REVERSED);
            if (after == NO_VALUE) {
                last = true;
                at += 13;
                break;
            }
            values.push_back(cast(votes.expanded[2 * id + 1], after));
            places.push_back({at + 13, 8, 17});
            at += 21;
        }
        if (finders == 0)
            continue;
        values.push_back(static_cast<int32_t>(RSS_GUARD));
        places.push_back({at, 1, 0});
        for (size_t i = 0; i < values.size(); ++i) {
            const placed &p = places[i];
            if (p.modules == 0) {
                const placed &neighbour = i == 0 ? places[1] : places[i - 1];
                m.add_guard(values[i], p.first, neighbour.first, neighbour.n, neighbour.modules);
            } else {
                m.add_measured(values[i], p.first, p.n, p.modules);
            }
        }
        if (rss_expanded_complete(values.data(), static_cast<int>(values.size())) == 0)
            clear_expanded_votes();
        return m.count;
    }
    return 0;
}

}  // namespace

int rss_measure(char_measure *cm, decode_params *params, int)
{
    follow_store();
    measurer m{cm, {}};
    const int n = cm->bar_count + 1;
    m.w.resize(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        m.w[static_cast<size_t>(i)] = cm->bars[i].width;
    int produced = rss_measure_omni(m);
    if (produced == 0) {
        m.count = 0;
        produced = rss_measure_limited(m);
    }
    if (produced == 0) {
        m.count = 0;
        produced = rss_measure_expanded(m);
    }
    if (produced == 0 && params)
        params->decodability = 0;
    return produced;
}

int rss_init()
{
    votes = vote_state{};
    return 0;
}

}  // namespace kestrel
