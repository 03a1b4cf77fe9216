// PDF417 error correction: the prime field GF(929), the Reed-Solomon
// errors-and-erasures decoder of ISO/IEC 15438 (generator element 3, roots
// 3^1 .. 3^k), the capacity rule behind the unused error correction, and
// the codeword vector of a stitched matrix with its quality figures.
#include "pdf417.h"

#include "arrays.h"
#include "decoders.h"

#include <algorithm>
#include <vector>

namespace kestrel {

namespace {

// GF(q) for a prime q with generator g: antilog[i] = g^i, log[antilog[i]] = i.
struct galois_field {
    int q;
    int g;
    std::vector<int> antilog;
    std::vector<int> log;

    galois_field(int size, int generator) : q(size), g(generator), antilog(size - 1), log(size, 0)
    {
        int x = 1;
        for (int i = 0; i < q - 1; ++i) {
            antilog[i] = x;
            log[x] = i;
            x = x * g % q;
        }
    }
};

const galois_field &field()
{
    static const galois_field gf(GF_SIZE, 3);
    return gf;
}

int norm(int a) { return ((a % GF_SIZE) + GF_SIZE) % GF_SIZE; }

// Polynomials hold their coefficients lowest power first.
using poly = std::vector<int>;

void poly_trim(poly &p)
{
    while (p.size() > 1 && p.back() == 0)
        p.pop_back();
}

poly poly_mul(const poly &a, const poly &b)
{
    poly r(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i])
            for (size_t j = 0; j < b.size(); ++j)
                r[i + j] = gf_add(r[i + j], gf_mul(a[i], b[j]));
    poly_trim(r);
    return r;
}

// Horner's rule.
int poly_eval(const poly &p, int x)
{
    int v = 0;
    for (size_t i = p.size(); i-- > 0;)
        v = gf_add(gf_mul(v, x), p[i]);
    return v;
}

int poly_degree(const poly &p)
{
    for (size_t i = p.size(); i-- > 0;)
        if (p[i])
            return static_cast<int>(i);
    return 0;
}

poly poly_derivative(const poly &p)
{
    poly d(p.size() > 1 ? p.size() - 1 : 1, 0);
    for (size_t i = 1; i < p.size(); ++i)
        d[i - 1] = gf_mul(static_cast<int>(i % GF_SIZE), p[i]);
    return d;
}

}  // namespace

int gf_add(int a, int b) { return (a + b) % GF_SIZE; }
int gf_sub(int a, int b) { return (a - b + GF_SIZE) % GF_SIZE; }
int gf_neg(int a) { return (GF_SIZE - a) % GF_SIZE; }
int gf_mul(int a, int b) { return a == 0 || b == 0 ? 0 : a * b % GF_SIZE; }

int gf_div(int a, int b)
{
    if (b == 0)
        return -1;
    if (a == 0)
        return 0;
    const galois_field &f = field();
    return gf_mul(a, f.antilog[(f.q - 1 - f.log[b]) % (f.q - 1)]);
}

int gf_alpha(int i)
{
    const int order = GF_SIZE - 1;
    return field().antilog[((i % order) + order) % order];
}

int gf_pow(int x, int e)
{
    if (x == 0)
        return 0;
    const galois_field &f = field();
    const int order = f.q - 1;
    const long long exponent = static_cast<long long>(f.log[x]) * (((e % order) + order) % order);
    return f.antilog[static_cast<size_t>(exponent % order)];
}

void rs_encode(const int *data, int count, int ec, int *check)
{
    // Generator: the product of (x - 3^i), i = 1 .. ec, term by term.
    poly gen{1};
    for (int i = 1; i <= ec; ++i)
        gen = poly_mul(gen, poly{gf_neg(gf_alpha(i)), 1});
    gen.resize(static_cast<size_t>(ec) + 1, 0);
    // Remainder of data(x) x^ec by the generator (long division, highest
    // power first); the check symbols are its negation.
    std::vector<int> rem(static_cast<size_t>(ec), 0);   // rem[0] highest power
    for (int i = 0; i < count; ++i) {
        const int factor = gf_add(norm(data[i]), ec > 0 ? rem[0] : 0);
        for (int j = 0; j < ec; ++j) {
            const int next = j + 1 < ec ? rem[static_cast<size_t>(j + 1)] : 0;
            rem[static_cast<size_t>(j)] = gf_sub(next, gf_mul(factor, gen[static_cast<size_t>(ec - 1 - j)]));
        }
    }
    for (int j = 0; j < ec; ++j)
        check[j] = gf_neg(rem[static_cast<size_t>(j)]);
}

namespace {

// The word (first symbol the highest power) at 3^j, by Horner's rule.
int syndrome(const int *word, int n, int j)
{
    const int x = gf_alpha(j);
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = gf_add(gf_mul(v, x), word[i]);
    return v;
}

}  // namespace

int rs_decode(const int *received, int n, int ec, int *corrected)
{
    const int t = ec / 2;
    const int two_t = 2 * t;
    std::vector<int> r(static_cast<size_t>(n));
    std::vector<int> erasures;
    for (int i = 0; i < n; ++i) {
        if (received[i] < 0 || received[i] >= GF_SIZE) {
            erasures.push_back(i);
            r[static_cast<size_t>(i)] = 0;
        } else {
            r[static_cast<size_t>(i)] = received[i];
        }
    }
    const int rho = static_cast<int>(erasures.size());
    if (rho > two_t)
        return -5;

    // Erasure locator: the product of (1 - X x), X = 3^(n - 1 - index).
    poly gamma{1};
    for (const int e : erasures)
        gamma = poly_mul(gamma, poly{1, gf_neg(gf_alpha(n - 1 - e))});

    // Syndromes S_j = r(3^j), j = 1 .. 2t.
    std::vector<int> S(static_cast<size_t>(two_t) + 1, 0);
    bool all_zero = true;
    for (int j = 1; j <= two_t; ++j) {
        S[static_cast<size_t>(j)] = syndrome(r.data(), n, j);
        all_zero = all_zero && S[static_cast<size_t>(j)] == 0;
    }
    std::copy(r.begin(), r.end(), corrected);
    // A word that already checks needs nothing; with erasures it still does:
    // the erased symbols were 0 and count as corrected.
    if (all_zero)
        return rho;

    // Berlekamp-Massey over the syndromes, started from the erasure locator,
    // gives the errata locator (errors and erasures together).
    poly lambda = gamma;
    poly B = gamma;
    int L = rho;
    for (int step = rho + 1; step <= two_t; ++step) {
        int delta = 0;
        for (size_t j = 0; j < lambda.size(); ++j)
            if (step - static_cast<int>(j) >= 1)
                delta = gf_add(delta, gf_mul(lambda[j], S[static_cast<size_t>(step) - j]));
        poly shifted(B.size() + 1, 0);
        std::copy(B.begin(), B.end(), shifted.begin() + 1);
        if (delta == 0) {
            B = shifted;
            continue;
        }
        poly next(std::max(lambda.size(), shifted.size()), 0);
        for (size_t j = 0; j < next.size(); ++j) {
            const int a = j < lambda.size() ? lambda[j] : 0;
            const int b = j < shifted.size() ? shifted[j] : 0;
            next[j] = gf_sub(a, gf_mul(delta, b));
        }
        if (2 * L <= step + rho - 1) {
            B = lambda;
            const int inverse = gf_div(1, delta);
            for (int &c : B)
                c = gf_mul(c, inverse);
            L = step + rho - L;
        } else {
            B = shifted;
        }
        lambda = next;
        poly_trim(lambda);
        poly_trim(B);
    }
    const int degree = poly_degree(lambda);
    const int errors = degree - rho;
    if (errors > t || errors < 0)
        return -1;

    // Chien search: position i is in errata when the locator vanishes at
    // 3^(i - n + 1).
    std::vector<int> positions;
    for (int i = 0; i < n; ++i)
        if (poly_eval(lambda, gf_alpha(i - n + 1)) == 0)
            positions.push_back(i);
    if (2 * errors + rho > two_t)
        return -5;
    if (static_cast<int>(positions.size()) != degree)
        return -2;

    // Evaluator: syndromes times errata locator, cut to 2t terms.
    poly syndromes(static_cast<size_t>(two_t), 0);
    for (int j = 0; j < two_t; ++j)
        syndromes[static_cast<size_t>(j)] = S[static_cast<size_t>(j) + 1];
    poly omega = poly_mul(syndromes, lambda);
    omega.resize(static_cast<size_t>(two_t), 0);
    const poly derivative = poly_derivative(lambda);

    // Forney (first root 1, so no extra factor of X).
    for (const int i : positions) {
        if (i < 0 || i >= n)
            return -4;
        const int x_inverse = gf_alpha(i - n + 1);
        const int denominator = poly_eval(derivative, x_inverse);
        if (denominator == 0)
            return -3;
        const int value = gf_neg(gf_div(poly_eval(omega, x_inverse), denominator));
        corrected[i] = gf_sub(r[static_cast<size_t>(i)], value);
    }
    // The corrected word must check; anything else is a miscorrection.
    for (int j = 1; j <= two_t; ++j)
        if (syndrome(corrected, n, j) != 0)
            return -2;
    return degree;
}

namespace {

// Error-correction capacity as the unused error correction counts it.
int capacity(int ec, bool micro, int erasures, int substitutions)
{
    if (ec < 2)
        return -1;
    if (micro && ec == 4)
        return erasures > 0 ? 1 : 2;
    if (substitutions > 3)
        return ec - 2;
    return std::max(ec - 3, 0);
}

}  // namespace

int rs_correct(int *vector, bool micro, int n, int ec, int erasures, float *unused_figure)
{
    if (unused_figure)
        *unused_figure = 0;
    if (n <= 0 || ec < 0 || ec >= n)
        return -1;
    std::vector<int> corrected(static_cast<size_t>(n));
    const int result = rs_decode(vector, n, ec, corrected.data());

    int C = 0, unused = -1;
    if (result >= 0 && result >= erasures) {
        const int substitutions = result - erasures;
        C = capacity(ec, micro, erasures, substitutions);
        unused = C < 0 || erasures < 0 ? -1 : C - erasures - 2 * substitutions;
    }
    if (unused_figure)
        *unused_figure = unused < 0 ? 0.0f : unused < C ? static_cast<float>(unused) / static_cast<float>(C) : 1.0f;
    if (result < 0 || unused < 0)
        return -1;
    std::copy(corrected.begin(), corrected.end(), vector);
    return 0;
}

// ---------------------------------------------------------------------------
// Matrix to codeword vector

namespace {

// Entry indexes of the data codewords in a row record of this shape.
std::vector<int> data_positions(const symbol_shape &s)
{
    std::vector<int> positions;
    if (!s.micro) {
        for (int k = 2; k <= s.columns + 1 && k < s.entries; ++k)
            positions.push_back(k);
        return positions;
    }
    switch (s.entries) {
    case 3: return {1};
    case 4: return {1, 2};
    case 5: return {0, 2, 3};
    case 6: return {1, 3, 4};
    case 7: return {1, 2, 4, 5};
    default: return {};
    }
}

int matrix_entry(const int_array *matrix, int index)
{
    return index >= 0 && index < matrix->length ? matrix->values[index] : ENTRY_UNREAD;
}

float codeword_yield(const int_array *matrix, const symbol_shape &s, const std::vector<int> &positions)
{
    long long sum = 0;
    for (int r = 0; r < s.rows; ++r) {
        const int base = r * s.entries;
        int count = 0, marks = 0;
        if (s.micro) {
            for (int k = 0; k < s.entries; ++k) {
                const int32_t v = matrix_entry(matrix, base + k);
                if (entry_is_codeword(v))
                    ++count;
                else if (entry_is_rap(v))
                    ++marks;
            }
        } else {
            for (const int k : positions)
                if (matrix_entry(matrix, base + k) >= 0)
                    ++count;
            marks = (matrix_entry(matrix, base) == ENTRY_START) + (matrix_entry(matrix, base + s.entries - 1) == ENTRY_STOP);
        }
        const bool inner = r != 0 && r != s.rows - 1;
        if (marks > 1 || (inner && marks > 0 && count > 0))
            sum += count;
    }
    const long long cells = static_cast<long long>(s.columns) * s.rows;
    return cells > 0 ? static_cast<float>(static_cast<double>(sum) / static_cast<double>(cells)) : 0.0f;
}

void error_correction_levels(pdf417_quality *quality, const symbol_shape &s)
{
    if (s.micro || s.ec < 2 || (s.ec & (s.ec - 1)) != 0)
        return;
    int log2 = 0;
    while ((1 << log2) < s.ec)
        ++log2;
    quality->ec_level = log2 - 1;
    const int D = s.columns * s.rows - s.ec;
    quality->recommended_ec_level = D <= 41 ? 2 : D <= 161 ? 3 : D <= 321 ? 4 : 5;
}

}  // namespace

int pdf417_correct_matrix(int_array *vector, pdf417_quality *quality, const int_array *matrix, int32_t descriptor)
{
    const symbol_shape s = shape_of(descriptor);
    if (!matrix || !vector || !shape_is_valid(s))
        return -4;
    const std::vector<int> positions = data_positions(s);
    const int n = s.columns * s.rows;
    std::vector<int> values;
    values.reserve(static_cast<size_t>(n));
    for (int r = 0; r < s.rows; ++r)
        for (const int k : positions) {
            const int32_t v = matrix_entry(matrix, r * s.entries + k);
            values.push_back(entry_is_codeword(v) ? entry_codeword(v) : -1);
        }
    if (static_cast<int>(values.size()) != n)
        return -2;
    if (n < s.ec)
        return -3;
    const int erasures = static_cast<int>(std::count(values.begin(), values.end(), -1));

    float unused = 0;
    const int result = rs_correct(values.data(), s.micro, n, s.ec, erasures, &unused);
    if (quality) {
        quality->codeword_yield = codeword_yield(matrix, s, positions);
        quality->unused_ec = unused;
        error_correction_levels(quality, s);
    }
    if (result != 0)
        return -1;
    intarray_reserve(vector, n);
    std::copy(values.begin(), values.end(), vector->values);
    vector->length = n;
    return 0;
}

// ---------------------------------------------------------------------------
// Quality from the scans

namespace {

// The 0-based row a standard row record belongs to, from its left row
// indicator or, failing that, its right one; -1 when neither is readable.
int standard_row_of(const std::vector<int32_t> &values)
{
    const size_t n = values.size();
    for (const size_t k : {size_t{1}, n >= 2 ? n - 2 : size_t{0}}) {
        if (k >= n || k == 0 || !entry_is_codeword(values[k]))
            continue;
        return 3 * (entry_codeword(values[k]) / 30) + entry_cluster(values[k]) / 3;
    }
    return -1;
}

}  // namespace

int pdf417_correct_scans(pdf417_quality *quality, int32_t descriptor, const scan_slot *slots, int count)
{
    if (!quality)
        return -1;
    quality->codeword_yield = quality->unused_ec = 0;
    quality->codeword_yield_grade = quality->unused_ec_grade = 0;
    quality->recommended_ec_level = quality->ec_level = -1;
    const symbol_shape s = shape_of(descriptor);
    if (descriptor == 0 || s.rows <= 0 || s.entries <= 0 || !slots)
        return -1;

    owned_ints cells(s.entries * s.rows);
    int_array &matrix = cells.array;
    std::fill(matrix.values, matrix.values + s.entries * s.rows, ENTRY_UNREAD);
    matrix.length = s.entries * s.rows;
    auto put = [&](int row, int k, int32_t v) {
        if (row < 0 || row >= s.rows || k < 0 || k >= s.entries)
            return;
        int32_t &cell = matrix.values[row * s.entries + k];
        if (cell == ENTRY_UNREAD)
            cell = v;
    };

    // Each scan is placed by the row it names (row indicator or RAP), not by
    // its slot: a row read twice or not at all moves no other row; the
    // first reading of a row stands.
    for (int i = 0; i < count; ++i) {
        const scan_slot &slot = slots[i];
        if (!slot.decode || !slot.measure || slot.decode->symbology != SYMB_PDF417)
            continue;
        if ((pdf417_scan_is_micro(&slot.decode->chars) != 0) != s.micro)
            continue;
        std::vector<int32_t> values;
        for (int k = 0; k < slot.measure->char_count; ++k)
            values.push_back(static_cast<int32_t>(slot.measure->chars[k].value));
        if (s.micro) {
            int_array record{static_cast<int32_t>(values.size()), static_cast<int32_t>(values.size()), values.data(), 0, 0};
            const int left = pdf417_left_rap(&record, s.rap_offset);
            if (left < 1)
                continue;
            const int row = ((left - s.first_rap) % 52 + 52) % 52;
            for (int k = 0; k < std::min(static_cast<int>(values.size()), s.entries); ++k)
                if (values[static_cast<size_t>(k)] >= 0)
                    put(row, k, values[static_cast<size_t>(k)]);
            continue;
        }
        int row = standard_row_of(values);
        if (row < 0 || row >= s.rows)
            continue;
        // A scan line that drifts into the next row changes cluster there.
        const int n = std::min(static_cast<int>(values.size()), s.entries);
        int previous = -1;
        for (int k = 0; k < n; ++k) {
            const int32_t v = values[static_cast<size_t>(k)];
            if (v < 0)
                continue;
            if (k != 0 && k != static_cast<int>(values.size()) - 1) {
                const int cluster = entry_cluster(v);
                if (previous >= 0 && cluster != previous) {
                    const int step = cluster - previous;
                    row += step == 3 || step == -6 ? 1 : step == 6 || step == -3 ? -1 : 0;
                    if (row < 0 || row >= s.rows)
                        break;
                }
                previous = cluster;
            }
            put(row, k, v);
        }
    }

    owned_ints vector;
    return pdf417_correct_matrix(&vector.array, quality, &matrix, descriptor);
}

}  // namespace kestrel
