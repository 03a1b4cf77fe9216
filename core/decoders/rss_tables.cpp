// GS1 DataBar tables of ISO/IEC 24724: the character groups with the
// combinatorial width method, the finder patterns, the checksum weights,
// the Limited check characters and the Expanded finder sequences.
#include "rss.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kestrel {

namespace {

// Binomial coefficient; 0 outside 0 <= r <= n.
long combinations(int n, int r)
{
    if (r < 0 || r > n)
        return 0;
    long value = 1;
    for (int i = 1; i <= r; ++i)
        value = value * (n - r + i) / i;
    return value;
}

// The number of width sets of `elements` widths summing to n modules whose
// element `bar` is `width` wide (the ones before it fixed), none wider than
// max_width; with no_narrow false a set needs a width of 1, which
// narrow_mask says the fixed ones already hold (0: none does).
long sets_with(int n, int width, int elements, int bar, int max_width, bool no_narrow, int narrow_mask)
{
    long sub = combinations(n - width - 1, elements - bar - 2);
    if (!no_narrow && narrow_mask == 0 && n - width - (elements - bar - 1) >= elements - bar - 1)
        sub -= combinations(n - width - (elements - bar), elements - bar - 2);
    if (elements - bar - 1 > 1) {
        long less = 0;
        for (int widest = n - width - (elements - bar - 2); widest > max_width; --widest)
            less += combinations(n - width - widest - 1, elements - bar - 3);
        sub -= less * (elements - 1 - bar);
    } else if (n - width > max_width) {
        --sub;
    }
    return sub;
}

// The combinatorial value of `elements` widths summing to n modules, none
// wider than max_width; with no_narrow false at least one width must be 1.
long widths_value(const int *widths, int elements, int max_width, bool no_narrow)
{
    int n = 0;
    for (int i = 0; i < elements; ++i)
        n += widths[i];
    long value = 0;
    int narrow_mask = 0;
    for (int bar = 0; bar < elements - 1; ++bar) {
        int width = 1;
        for (narrow_mask |= 1 << bar; width < widths[bar]; ++width, narrow_mask &= ~(1 << bar))
            value += sets_with(n, width, elements, bar, max_width, no_narrow, narrow_mask);
        n -= width;
    }
    return value;
}

// The inverse: the widths of value (elements widths summing to n).
void value_widths(long value, int n, int elements, int max_width, bool no_narrow, int *widths)
{
    int narrow_mask = 0;
    int bar = 0;
    for (; bar < elements - 1; ++bar) {
        int width = 1;
        long sub = 0;
        for (narrow_mask |= 1 << bar;; ++width, narrow_mask &= ~(1 << bar)) {
            sub = sets_with(n, width, elements, bar, max_width, no_narrow, narrow_mask);
            value -= sub;
            if (value < 0 || width > n)
                break;
        }
        value += sub;
        n -= width;
        widths[bar] = width;
    }
    widths[bar] = n;
}

// One kind's character groups.
struct group {
    long first;          // first value of the group
    long combinations;   // the partner set's number of combinations
    int odd_modules, even_modules, odd_widest, even_widest;
};

struct kind_table {
    int kind;
    int elements;           // per set (odd or even)
    bool odd_no_narrow;     // the odd set may lack a narrow element
    bool even_no_narrow;
    bool odd_major;         // value = first + odd x combinations + even (else even x combinations + odd)
    long end;               // one past the last value
    int groups;
    group g[7];
};

constexpr kind_table outside = {RSS_OUTSIDE, 4, true, false, true, 2841, 5,
                                {{0, 1, 12, 4, 8, 1},
                                 {161, 10, 10, 6, 6, 3},
                                 {961, 34, 8, 8, 4, 5},
                                 {2015, 70, 6, 10, 3, 6},
                                 {2715, 126, 4, 12, 1, 8}}};
constexpr kind_table inside = {RSS_INSIDE, 4, false, true, false, 1597, 4,
                               {{0, 4, 5, 10, 2, 7}, {336, 20, 7, 8, 4, 5}, {1036, 48, 9, 6, 6, 3}, {1516, 81, 11, 4, 8, 1}}};
constexpr kind_table expanded = {RSS_EXP_CHAR, 4, false, true, true, 4192, 5,
                                 {{0, 4, 12, 5, 7, 2},
                                  {348, 20, 10, 7, 5, 4},
                                  {1388, 52, 8, 9, 4, 5},
                                  {2948, 104, 6, 11, 3, 6},
                                  {3988, 204, 4, 13, 1, 8}}};
constexpr kind_table limited = {RSS_LTD_CHAR, 7, true, false, true, 2013571, 7,
                                {{0, 28, 17, 9, 6, 3},
                                 {183064, 728, 13, 13, 5, 4},
                                 {820064, 6454, 9, 17, 3, 6},
                                 {1000776, 203, 15, 11, 5, 4},
                                 {1491021, 2408, 11, 15, 4, 5},
                                 {1979845, 1, 19, 7, 8, 1},
                                 {1996939, 16632, 7, 19, 1, 8}}};

const kind_table *table_of(int kind)
{
    switch (kind) {
    case RSS_OUTSIDE: return &outside;
    case RSS_INSIDE: return &inside;
    case RSS_EXP_CHAR: return &expanded;
    case RSS_LTD_CHAR: return &limited;
    default: return nullptr;
    }
}

}  // namespace

bool rss_value_to_widths(int value, int kind, int *widths)
{
    const kind_table *t = table_of(kind);
    if (!t || value < 0 || value >= t->end)
        return false;
    int k = t->groups - 1;
    while (k > 0 && value < t->g[k].first)
        --k;
    const group &g = t->g[k];
    const long rest = value - g.first;
    const long major = rest / g.combinations, minor = rest % g.combinations;
    const long v_odd = t->odd_major ? major : minor;
    const long v_even = t->odd_major ? minor : major;
    int odd[7], even[7];
    value_widths(v_odd, g.odd_modules, t->elements, g.odd_widest, t->odd_no_narrow, odd);
    value_widths(v_even, g.even_modules, t->elements, g.even_widest, t->even_no_narrow, even);
    for (int i = 0; i < t->elements; ++i) {
        widths[2 * i] = odd[i];
        widths[2 * i + 1] = even[i];
    }
    return true;
}

int rss_widths_to_value(const int *widths, int kind)
{
    const kind_table *t = table_of(kind);
    if (!t)
        return -1;
    int odd[7], even[7];
    int odd_sum = 0, even_sum = 0;
    for (int i = 0; i < t->elements; ++i) {
        odd[i] = widths[2 * i];
        even[i] = widths[2 * i + 1];
        if (odd[i] < 1 || even[i] < 1)
            return -1;
        odd_sum += odd[i];
        even_sum += even[i];
    }
    for (int k = 0; k < t->groups; ++k) {
        const group &g = t->g[k];
        if (g.odd_modules != odd_sum || g.even_modules != even_sum)
            continue;
        const long v_odd = widths_value(odd, t->elements, g.odd_widest, t->odd_no_narrow);
        const long v_even = widths_value(even, t->elements, g.even_widest, t->even_no_narrow);
        const long value = t->odd_major ? g.first + v_odd * g.combinations + v_even
                                        : g.first + v_even * g.combinations + v_odd;
        // The widths must be the ones the value stands for: this rejects
        // widths beyond the group's widest and sets without a narrow element.
        int check[14];
        if (!rss_value_to_widths(static_cast<int>(value), kind, check))
            return -1;
        if (!std::equal(check, check + 2 * t->elements, widths))
            return -1;
        return static_cast<int>(value);
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Finders

namespace {

constexpr int omni_finders[9][5] = {{3, 8, 2, 1, 1}, {3, 5, 5, 1, 1}, {3, 3, 7, 1, 1},
                                    {3, 1, 9, 1, 1}, {2, 7, 4, 1, 1}, {2, 5, 6, 1, 1},
                                    {2, 3, 8, 1, 1}, {1, 5, 7, 1, 1}, {1, 3, 9, 1, 1}};
constexpr int expanded_finders[6][5] = {{1, 8, 4, 1, 1}, {3, 6, 4, 1, 1}, {3, 4, 6, 1, 1},
                                        {3, 2, 8, 1, 1}, {2, 6, 5, 1, 1}, {2, 2, 9, 1, 1}};

}  // namespace

const int *rss_finder_widths(bool is_expanded, int number)
{
    if (is_expanded)
        return number >= 0 && number < 6 ? expanded_finders[number] : nullptr;
    return number >= 0 && number < 9 ? omni_finders[number] : nullptr;
}

int rss_finder_from_edges(const int *e, bool is_expanded)
{
    const int count = is_expanded ? 6 : 9;
    for (int f = 0; f < count; ++f) {
        const int *w = rss_finder_widths(is_expanded, f);
        bool same = true;
        for (int i = 0; i < 4 && same; ++i)
            same = e[i] == w[i] + w[i + 1];
        if (same)
            return f;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Limited check characters: six odd and six even widths of 8 modules each,
// then two single modules.

namespace {

constexpr const char *limited_checks[89] = {
    "11111111113311", "11111111123211", "11111111133111", "11111112113211", "11111112123111",
    "11111113113111", "11111211113211", "11111211123111", "11111212113111", "11111311113111",
    "11121111113211", "11121111123111", "11121112113111", "11121211113111", "11131111113111",
    "12111111113211", "12111111123111", "12111112113111", "12111211113111", "12121111113111",
    "13111111113111", "11111111212311", "11111111222211", "11111111232111", "11111112212211",
    "11111112222111", "11111113212111", "11111211212211", "11111211222111", "11111212212111",
    "11111311212111", "11121111212211", "11121111222111", "11121112212111", "11121211212111",
    "11131111212111", "12111111212211", "12111111222111", "12111112212111", "12111211212111",
    "12121111212111", "13111111212111", "11111111311311", "11111111321211", "11111112311211",
    "11121111311211", "12111111311211", "11111121112311", "11111121122211", "11111121132111",
    "11111122112211", "11121121112211", "11121121122111", "11121122112111", "11121221112111",
    "11131121112111", "12111121112211", "12111121122111", "12121121112111", "11112111112311",
    "11112111122211", "11112111132111", "11112112112211", "11112112122111", "11112211112211",
    "12112111112211", "12112111122111", "12112112112111", "12112211112111", "12122111112111",
    "13112111112111", "11211111112311", "11211111122211", "11211111132111", "11211112112211",
    "11211112122111", "11211113112111", "11211211112211", "11211211122111", "11221111112211",
    "21111111122211", "21111111132111", "21111112112211", "21111112122111", "21111113112111",
    "21111211122111", "21111212112111", "21121111122111", "21111111221211"};

struct limited_check_table {
    int widths[89][14];
    constexpr limited_check_table() : widths{}
    {
        for (int v = 0; v < 89; ++v)
            for (int i = 0; i < 14; ++i)
                widths[v][i] = limited_checks[v][i] - '0';
    }
};

constexpr limited_check_table limited_check{};

}  // namespace

const int *rss_limited_check_widths(int value)
{
    return value >= 0 && value < 89 ? limited_check.widths[value] : nullptr;
}

int rss_limited_check_from_widths(const int *widths)
{
    for (int v = 0; v < 89; ++v)
        if (std::equal(widths, widths + 14, limited_check.widths[v]))
            return v;
    return -1;
}

// ---------------------------------------------------------------------------
// Readings of measured widths

bool rss_rebuild_modules(const double *measured, int n, int m, int *out)
{
    double S = 0;
    for (int i = 0; i < n; ++i)
        S += measured[i];
    if (S <= 0 || n > 16)
        return false;
    const double module = S / m;
    // Widths with the first one 0: each edge distance fixes the next width.
    int a[16];
    a[0] = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const int e = static_cast<int>(std::lround((measured[i] + measured[i + 1]) / module));
        a[i + 1] = e - a[i];
    }
    // The first width from all measured widths: a common spread of the
    // elements of one colour averages out.
    double x = 0;
    for (int i = 0; i < n; ++i)
        x += (i % 2 == 0 ? 1 : -1) * (measured[i] / module - a[i]);
    const int first = static_cast<int>(std::lround(x / n));
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        out[i] = a[i] + (i % 2 == 0 ? first : -first);
        if (out[i] < 1)
            return false;
        sum += out[i];
    }
    return sum == m;
}

int rss_finder_shape(const double *w)
{
    auto agree = [](double b, double a) { return 24 * b >= 19 * a && 25 * a >= 28 * b; };
    int answer = 0;
    if (agree(w[1] + w[2], w[1] + w[2] + w[3] + w[4]))
        answer |= 1;
    if (agree(w[2] + w[3], w[0] + w[1] + w[2] + w[3]))
        answer |= 2;
    return answer;
}

int rss_finder_of(const double *w, bool is_expanded)
{
    const double module = (w[0] + w[1] + w[2] + w[3]) / 14;
    if (module <= 0)
        return -1;
    int e[4];
    for (int i = 0; i < 4; ++i)
        e[i] = static_cast<int>(std::lround((w[i] + w[i + 1]) / module));
    return rss_finder_from_edges(e, is_expanded);
}

int rss_char_of(const double *widths, int kind, double F)
{
    const int n = kind == RSS_LTD_CHAR ? 14 : 8;
    if (F > 0) {
        const double S = std::accumulate(widths, widths + n, 0.0);
        if (F * (2.0 * kind + 1) < S * 27 || S * 29 < F * (2.0 * kind - 1))
            return -1;
    }
    int modules[14];
    if (!rss_rebuild_modules(widths, n, kind, modules))
        return -1;
    // Expanded characters open with at most four modules and hold a narrow
    // element.
    if (kind == RSS_EXP_CHAR && (modules[0] > 4 || std::find(modules, modules + 8, 1) == modules + 8))
        return -1;
    return rss_widths_to_value(modules, kind);
}

int rss_limited_check_of(const double *widths)
{
    const double module = std::accumulate(widths, widths + 14, 0.0) / 18;
    if (module <= 0)
        return -1;
    // The closing pair is two modules, the pair before it wider: as pair
    // sums, since single elements of a valid character need not pass.
    const double last = (widths[12] + widths[13]) / module;
    const double before = (widths[10] + widths[11]) / module;
    if (last < 1.5 || last > 2.5 || before < 2.5)
        return -1;
    int modules[14];
    if (!rss_rebuild_modules(widths, 14, 18, modules))
        return -1;
    return rss_limited_check_from_widths(modules);
}

// ---------------------------------------------------------------------------
// Checksum weights: successive powers of 3 modulo 79 (DataBar-14, four
// characters of eight elements), 89 (Limited, two of fourteen) and 211
// (Expanded, 23 rows of eight).

namespace {

template <int N, int M>
struct powers {
    int value[N];
    constexpr powers() : value{}
    {
        int p = 1;
        for (int i = 0; i < N; ++i) {
            value[i] = p;
            p = p * 3 % M;
        }
    }
};

constexpr powers<32, 79> omni_weights{};
constexpr powers<28, 89> limited_weights{};
constexpr powers<184, 211> expanded_weights{};

}  // namespace

int rss_weight_omni(int character, int j) { return omni_weights.value[(character & 3) * 8 + (j & 7)]; }
int rss_weight_limited(int character, int j) { return limited_weights.value[(character & 1) * 14 + j % 14]; }
int rss_weight_expanded(int row, int j)
{
    return row >= 0 && row < 23 ? expanded_weights.value[row * 8 + (j & 7)] : 0;
}

// ---------------------------------------------------------------------------
// Expanded finder sequences (A1 = 0, A2 = 1, B1 = 2 ... F2 = 11)

namespace {

constexpr int sequences[RSS_SEQUENCES][11] = {
    {0, 1},
    {0, 3, 2},
    {0, 5, 2, 7},
    {0, 9, 2, 7, 4},
    {0, 9, 2, 7, 6, 11},
    {0, 9, 2, 7, 8, 11, 10},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {0, 1, 2, 3, 4, 5, 6, 9, 8},
    {0, 1, 2, 3, 4, 5, 6, 9, 10, 11},
    {0, 1, 2, 3, 4, 7, 6, 9, 8, 11, 10},
};

}  // namespace

int rss_sequence_length(int k) { return k >= 0 && k < RSS_SEQUENCES ? k + 2 : 0; }
int rss_sequence_finder(int k, int i) { return i >= 0 && i < rss_sequence_length(k) ? sequences[k][i] : -1; }

}  // namespace kestrel
