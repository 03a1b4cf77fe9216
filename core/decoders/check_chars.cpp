// Check characters: evaluation of a symbology's two check descriptors, the
// value readers and the compute operations of every symbology.
#include "decoders.h"

#include <cstring>
#include <string>

namespace kestrel {

namespace {

// Empty arrays are handed to compute and read so a descriptor sees only the one source being
// checked.
const int_array no_values{0, 0, nullptr, 0, 0};
const char_array no_text{0, 0, nullptr, -1};

// Values are kept as 16 bits. Example: -1 stays -1 and 65534 becomes -2, the not-applicable
// marker.
int16_t as_16_bits(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

constexpr int16_t NOT_APPLICABLE_16 = -2;   // 0xFFFE

// A value the arrays hold at index i, -1 when outside.
int value_at(const int_array *values, int i)
{
    // Positions outside the array or a null array read as -1, the same as an undecodable
    // character.
    return values && i >= 0 && i < values->length ? values->values[i] : -1;
}

}  // namespace

bool check_failed(const check_result &result)
{
    // A not-applicable computed value never fails. Any other mismatch fails, including a read of
    // -1 against a real digit.
    return result.computed != NOT_APPLICABLE_16 && result.read != result.computed;
}

int check_pair_on_chars(check_result *result, const check_char_desc *desc, int cdmthd,
                        const int_array *values)
{
    check_result r{NOT_APPLICABLE_16, NOT_APPLICABLE_16, 0};
    // Unless the check is mandatory or a method is set, both values stay not applicable. The third
    // field is 0 here and 1 in the text variant.
    if ((desc->flags & CHECK_MANDATORY) || cdmthd != 0) {
        r.computed = as_16_bits(desc->compute(values, &no_text));
        r.read = as_16_bits(desc->read(values, &no_text));
        // Forcing read to not applicable as well keeps check_failed false for this pair.
        if (r.computed == NOT_APPLICABLE_16)
            r.read = NOT_APPLICABLE_16;
        else if (cdmthd != 0 && (desc->flags & CHECK_MANDATORY) && r.computed != r.read)
            return -1;
    }
    *result = r;
    return 0;
}

int check_pair_on_text(check_result *result, const check_char_desc *desc, int cdmthd,
                       const char_array *text)
{
    check_result r{NOT_APPLICABLE_16, NOT_APPLICABLE_16, 1};
    if ((desc->flags & CHECK_MANDATORY) || cdmthd != 0) {
        r.computed = as_16_bits(desc->compute(&no_values, text));
        r.read = as_16_bits(desc->read(&no_values, text));
        if (r.computed != NOT_APPLICABLE_16 && cdmthd != 0 && (desc->flags & CHECK_MANDATORY) &&
            r.computed != r.read)
            return -1;
    }
    *result = r;
    return 0;
}

// ---------------------------------------------------------------------------
// Readers

int chars_from_end(const int_array *values, int k)
{
    // Here k = 0 is the last value, 1 the one before it, and so on.
    if (!values || k < 0 || k >= values->length)
        return -1;
    const int v = values->values[values->length - 1 - k];
    return v == -1 ? -1 : v;
}

int chars_last(const int_array *values, const char_array *) { return chars_from_end(values, 0); }
int chars_before_last(const int_array *values, const char_array *) { return chars_from_end(values, 1); }
int chars_third_last(const int_array *values, const char_array *) { return chars_from_end(values, 2); }

// A 0xFF byte, which mod10_check_digit treats as undecodable, reads as -1 through the signed
// conversion.
int text_char_value(char byte) { return static_cast<signed char>(byte); }

int text_from_end(const char_array *text, int k)
{
    if (!text || k < 0 || k >= text->length)
        return -1;
    return text_char_value(text->bytes[text->length - 1 - k]);
}

int text_last(const int_array *, const char_array *text) { return text_from_end(text, 0); }
int text_before_last(const int_array *, const char_array *text) { return text_from_end(text, 1); }
int text_third_last(const int_array *, const char_array *text) { return text_from_end(text, 2); }

int check_none(const int_array *, const char_array *) { return CHECK_NOT_APPLICABLE; }

// ---------------------------------------------------------------------------
// EAN/UPC

namespace {

// The GS1 modulo-10 check digit of the digits bytes[0 .. last], weighted
// 3, 1, 3 ... from the right; -1 over an undecodable character.
int mod10_check_digit(const char_array *text, int last)
{
    int sum = 0;
    int weight = 3;
    for (int i = last; i >= 0; --i) {
        const unsigned char byte = static_cast<unsigned char>(text->bytes[i]);
        if (byte == 0xFF)
            return -1;
        // The weight alternates 3, 1, 3 from the rightmost digit. Example: "123" gives 3·3 + 2·1 +
        // 1·3 = 14, so the result is '6'.
        sum += weight * (byte - '0');
        weight = 4 - weight;
    }
    // Bytes below '0' can make the sum negative, so it is brought back into 0 to 9. A last of -1
    // yields '0'. The result is a character code, not a digit value.
    sum %= 10;
    if (sum < 0)
        sum += 10;
    return '0' + (10 - sum) % 10;
}

}  // namespace


int ean_check_compute(const int_array *, const char_array *text)
{
    if (!text || text->length < 2)
        return -1;
    // The main symbol ends at the blank in front of an add-on.
    int check = 0;
    // Example: "12345670 12" stops check at 7 and "4006381333931" at 12. The digits before check
    // are then summed.
    while (check + 1 < text->length && text->bytes[check + 1] != ' ')
        ++check;
    // The digit is computed from the data digits alone. An unreadable check
    // digit (a UPC-E whose parity pattern gives none) must not make the
    // computed value -1 too: two -1 compare equal, and the check would pass
    // exactly when there is no check digit to pass it.
    return mod10_check_digit(text, check - 1);
}

int ean_check_read(const int_array *, const char_array *text)
{
    if (!text)
        return -1;
    const int n = text->length;
    auto byte_at = [&](int position) { return text_char_value(text->bytes[position - 1]); };   // 1-based
    auto blank_at = [&](int position) { return position <= n && text->bytes[position - 1] == ' '; };
    // Lengths with an add-on: 11 and 14 are 8 digits, a blank and 2 or 5 more; 16 and 19 are 13
    // digits, a blank and 2 or 5 more. Example: length 16 with a blank at 14 reads byte 13.
    switch (n) {
    case 11:
    case 14:
        return blank_at(9) ? byte_at(8) : -1;
    case 16:
    case 19:
        return blank_at(14) ? byte_at(13) : -1;
    case 8:
    case 13:
        return byte_at(n);
    default:
        // For other lengths, a blank at 9 or 14 marks a main symbol of 8 or 13 digits. Empty text
        // returns -1.
        if (blank_at(9))
            return byte_at(8);
        if (blank_at(14))
            return byte_at(13);
        return n > 0 ? byte_at(n) : -1;
    }
}

int ean_addon_parity_read(const int_array *values, const char_array *)
{
    const int n = values ? values->length : 0;
    // Add-on digits sit at values 16 and 18 (two digits) or 16 to 24 in steps of 2 (five), with
    // bit 0x10 giving each digit's parity.
    if (n == 19) {
        const int d1 = value_at(values, 16), d2 = value_at(values, 18);
        if (d1 == -1 || d2 == -1)
            return -1;
        // A clear bit on the first digit adds 2 and on the second adds 1, so the two parities read
        // as 0 to 3.
        return ((d1 & 0x10) ? 0 : 2) + ((d2 & 0x10) ? 0 : 1);
    }
    if (n == 25) {
        int pattern = 0;
        for (int i = 16; i <= 24; i += 2) {
            const int d = value_at(values, i);
            if (d == -1)
                return -1;
            // The first digit lands in the highest bit of the five-bit pattern handed to
            // ean_parity_digit.
            pattern = pattern << 1 | ((d & 0x10) ? 1 : 0);
        }
        return ean_parity_digit(pattern);
    }
    return CHECK_NOT_APPLICABLE;
}

int ean_addon_parity_compute(const int_array *values, const char_array *)
{
    const int n = values ? values->length : 0;
    if (n != 19 && n != 25)
        return CHECK_NOT_APPLICABLE;
    int d[5] = {};
    const int digits = n == 19 ? 2 : 5;
    for (int i = 0; i < digits; ++i) {
        const int v = value_at(values, 16 + 2 * i);
        if (v == -1)
            return -1;
        d[i] = v & 0xF;
    }
    if (digits == 2)
        return (10 * d[0] + d[1]) % 4;
    // Example: 52495 gives 3·(5 + 4 + 5) + 9·(2 + 9) = 141, so the result is 1.
    return (3 * (d[0] + d[2] + d[4]) + 9 * (d[1] + d[3])) % 10;
}

// ---------------------------------------------------------------------------
// Code 39, ITF, Codabar, Code 128

namespace {

constexpr char mod43_order[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr char codabar_order[] = "0123456789-$:/.+ABCD";

// An unknown code maps to index 0, the same value as '0'.
int index_in(const char *order, int length, int code)
{
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(order[i]) == code)
            return i;
    return 0;
}

int c39_mod43(const int_array *values, bool weighted)
{
    const int n = values ? values->length : 0;
    if (n < 4)
        return -1;
    long sum = 0;
    // Between the start character and the check character.
    for (int i = 1; i <= n - 3; ++i) {
        const int index = index_in(mod43_order, 43, values->values[i]);
        // The last data character gets weight 1. Example: n = 6 weights positions 1 to 3 as 3, 2,
        // 1. Unweighted, data "AB" sums 10 + 11 = 21, which gives 'L'.
        const int weight = weighted ? n - 2 - i : 1;
        sum = (sum + static_cast<long>(index) * weight) % 43;
    }
    return static_cast<unsigned char>(mod43_order[sum % 43]);
}

}  // namespace

int c39_mod43_compute(const int_array *values, const char_array *) { return c39_mod43(values, false); }
int c39_weighted_mod43_compute(const int_array *values, const char_array *) { return c39_mod43(values, true); }

int mod10_text_compute(const int_array *, const char_array *text)
{
    if (!text || text->length < 1)
        return -1;
    // Index length - 1 is the check digit itself, so summing stops before it.
    return mod10_check_digit(text, text->length - 2);
}

int itf_check_read(const int_array *values, const char_array *text) { return text_last(values, text); }

int cbar_check_compute(const int_array *values, const char_array *)
{
    const int n = values ? values->length : 0;
    if (n < 4)
        return -1;
    // Start, data and stop all count; only the check at n - 2 is skipped. Example: sum 35 gives
    // (16 - 3) % 16 = 13, which is '/'.
    int sum = 0;
    for (int i = 0; i < n; ++i)
        if (i != n - 2)
            sum += index_in(codabar_order, 20, values->values[i]);
    return static_cast<unsigned char>(codabar_order[(16 - sum % 16) % 16]);
}

int c128_check_compute(const int_array *values, const char_array *)
{
    const int n = values ? values->length : 0;
    if (n < 3)
        return -1;
    long sum = values->values[0];
    if (sum == -1)
        return -1;
    // The short variant's check counts its start marker (208) as 209: that
    // is what its symbols carry.
    if (sum == 208)
        sum = 209;
    // Data positions 1 to n - 3 are weighted by position. Example: start 104 with data 33 and 34
    // gives 104 + 33 + 68 = 205, so the result is 102, a value rather than a character.
    for (int i = 1; i <= n - 3; ++i) {
        if (values->values[i] == -1)
            return -1;
        sum += static_cast<long>(values->values[i]) * i;
    }
    sum %= 103;
    return static_cast<int>(sum < 0 ? sum + 103 : sum);
}

// ---------------------------------------------------------------------------
// DataBar

int rss_gtin_check_compute(const int_array *values, const char_array *text)
{
    // Only a 14-character text is checked; every other length is not applicable.
    return text && text->length == 14 ? mod10_text_compute(values, text) : CHECK_NOT_APPLICABLE;
}

int rss_gtin_check_read(const int_array *values, const char_array *text)
{
    return text && text->length == 14 ? text_last(values, text) : CHECK_NOT_APPLICABLE;
}

// ---------------------------------------------------------------------------
// MSI, Code 93

int msi_mod10_compute(const int_array *values, const char_array *)
{
    const int n = values ? values->length : 0;
    if (n < 4)
        return -1;
    // Data digits are positions 1 to n - 3. The rightmost and every second
    // one to its left form one decimal number, which is doubled.
    std::string number;
    int others = 0;
    const int last = n - 3;
    // Example: data 1234 puts 4 and 2 into "24" and 1 + 3 into others. Doubling digit by digit
    // with carry gives 48, so the sum is 4 + 8 + 4 = 16 and the check is 4.
    for (int i = 1; i <= last; ++i) {
        const int v = values->values[i];
        if (v < 0 || v > 9)
            return -1;
        if ((last - i) % 2 == 0)
            number.push_back(static_cast<char>('0' + v));
        else
            others += v;
    }
    int sum = others;
    int carry = 0;
    for (int i = static_cast<int>(number.size()) - 1; i >= 0; --i) {
        const int d = (number[i] - '0') * 2 + carry;
        sum += d % 10;
        carry = d / 10;
    }
    sum += carry;
    return (10 - sum % 10) % 10;
}

// MOD 11 with the weights 2 to 7 from the right: the check digit is
// (11 - sum mod 11) mod 11. It stands before the MOD 10 digit when the
// settings verify both, else last; a check value of 10 cannot be carried
// by one digit and never matches.
int msi_mod11_compute(const int_array *values, const char_array *)
{
    const int n = values ? values->length : 0;
    // When the MOD 10 digit is set to be verified, it occupies the position before the final one,
    // so the data end one position earlier.
    const int last_data = n - 3 - (engine().settings.symbology[SYMB_MSI].cdmthd[0] != 0 ? 1 : 0);
    if (n < 4 || last_data < 1)
        return -1;
    int sum = 0;
    int weight = 2;
    for (int i = last_data; i >= 1; --i) {
        const int v = values->values[i];
        if (v < 0 || v > 9)
            return -1;
        sum += v * weight;
        // Example: data 1234 gives 4·2 + 3·3 + 2·4 + 1·5 = 30, 30 % 11 = 8, so the check is 3.
        weight = weight == 7 ? 2 : weight + 1;
    }
    return (11 - sum % 11) % 11;
}

int msi_mod11_read(const int_array *values, const char_array *text)
{
    // The MOD 11 digit is read third from last when a MOD 10 digit follows it, else second from
    // last.
    return engine().settings.symbology[SYMB_MSI].cdmthd[0] != 0 ? chars_third_last(values, text)
                                                       : chars_before_last(values, text);
}

int weighted_mod_sum(int n, const int32_t *values, int max, int m)
{
    if (n <= 0 || max <= 0 || m <= 0)
        return -1;
    long sum = 0;
    int weight = 1;
    // Weights run 1 up to max from the rightmost value and then restart at 1. An undecodable value
    // yields -1.
    for (int i = n - 1; i >= 0; --i) {
        if (values[i] == -1)
            return -1;
        sum += static_cast<long>(values[i]) * weight;
        weight = weight == max ? 1 : weight + 1;
    }
    sum %= m;
    return static_cast<int>(sum < 0 ? sum + m : sum);
}

int c93_check_c_compute(const int_array *values, const char_array *)
{
    const int n = values ? values->length : 0;
    // This skips the start and excludes C, K and the stop. Too short a symbol makes the count zero
    // or less, which returns -1.
    return n < 1 ? -1 : weighted_mod_sum(n - 4, values->values + 1, 20, 47);
}

int c93_check_k_compute(const int_array *values, const char_array *)
{
    const int n = values ? values->length : 0;
    // K's sum includes the C character, so it covers one more value than C's sum.
    return n < 1 ? -1 : weighted_mod_sum(n - 3, values->values + 1, 15, 47);
}

}  // namespace kestrel
