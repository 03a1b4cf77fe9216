// PDF417 high-level decoding: the corrected data codewords of a PDF417 or
// MicroPDF417 symbol to text (text, byte and numeric compaction, ECI,
// reader initialisation, macro data, the MicroPDF417 "[)>" headers), and
// the composite components CC-A, CC-B and CC-C, whose data bits the GS1
// DataBar decoder turns into element strings.
#include "pdf417.h"

#include "arrays.h"
#include "rss_composite.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kestrel {

namespace {

// Text compaction: characters below 0x80; 0x80 + m latches to sub-mode m,
// 0xC0 + m shifts to it for one value. The sub-modes are the table's rows;
// only the ones the latches start in are named in the code.
enum Submode { ALPHA, LOWER, MIXED, PUNCT };
// Each row is one sub-mode, indexed by a base-30 value. For example, in ALPHA the value 27 (0x81)
// latches to LOWER, 28 latches to MIXED, and 29 (0xC3) shifts to PUNCT for the next value only. A
// codeword such as 870 splits into 29 and 0, which in ALPHA gives ';'.
constexpr unsigned char SUBMODES[4][30] = {
    {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
     'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', ' ', 0x81, 0x82, 0xC3},
    {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
     'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', ' ', 0xC0, 0x82, 0xC3},
    {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '&', '\r', '\t', ',', ':',
     '#', '-', '.', '$', '/', '+', '%', '*', '=', '^', 0x83, ' ', 0x81, 0x80, 0xC3},
    {';', '<', '>', '@', '[', '\\', ']', '_', '`', '~', '!', '\r', '\t', ',', ':',
     '\n', '-', '.', '$', '/', '"', '|', '*', '(', ')', '?', '{', '}', '\'', 0x80},
};

// Control codewords 900..928.
constexpr int F_LATCH = 0x001, F_BYTE_SHIFT = 0x002, F_READER_INIT = 0x008, F_END = 0x010, F_ECI = 0x020,
              F_GROUP = 0x040, F_NOT_FIRST = 0x080, F_MACRO = 0x200;
// The table is indexed by codeword - 900. Bits that no F_ constant names, such as 0x004 for 918
// and 920, match no branch in control_codewords, so those codewords fail there with -5.
constexpr int CONTROL_FLAGS[29] = {
    0x001, 0x001, 0x001, 0x0C0, 0x0C0, 0x0C0, 0x180, 0x180, 0x080, 0x080,   // 900-909
    0x080, 0x080, 0x180, 0x002, 0x180, 0x180, 0x200, 0x200, 0x004, 0x000,   // 910-919
    0x004, 0x008, 0x010, 0x010, 0x001, 0x020, 0x020, 0x020, 0x010,          // 920-928
};

// NONE holds until a first codeword or latch sets a mode. A data run met while still in NONE makes
// the main loop fail with -6.
enum compaction { NONE = -1, TEXT = 0, BYTE = 1, BYTE_SIX = 2, NUMERIC = 3 };

// Shared by every segment decoder. mode and submode carry over from one run of data codewords to
// the next. macro holds the MicroPDF417 macro codeword (916 or 917), or 0. count can be cut short
// for composite components.
struct text_state {
    int type;
    int mode = NONE;
    int submode = ALPHA;
    int macro = 0;
    const int *codewords;
    int count;
    int index = 0;
    std::string out;
};

// Data codewords have no flags. Outside TYPE_MICRO only the low six bits are kept, so group,
// not-first and macro codewords such as 903 or 906 come out as 0 and are rejected.
int flags_of(const text_state &s, int codeword)
{
    if (codeword < 900 || codeword > 928)
        return 0;
    const int flags = CONTROL_FLAGS[codeword - 900];
    return s.type == TYPE_MICRO ? flags : flags & 0x3F;
}

// Each codeword gives two values, high first, so the codeword 1 gives 0 and 1, which is "AB" in
// ALPHA. A latch changes s.submode for the rest of the text. A shift takes the next value from the
// target row, leaves the submode as it was, and fails if that value is itself a latch or shift.
bool text_segment(text_state &s, int from, int to)
{
    std::vector<int> values;
    for (int i = from; i < to; ++i) {
        values.push_back(s.codewords[i] / 30);
        values.push_back(s.codewords[i] % 30);
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const unsigned char c = SUBMODES[s.submode][values[i]];
        if (c < 0x80) {
            s.out += static_cast<char>(c);
        } else if ((c & 0xC0) == 0x80) {
            s.submode = c & 3;
        } else {
            if (i + 1 >= values.size())
                return true;   // a shift with nothing after it
            const unsigned char shifted = SUBMODES[c & 3][values[++i]];
            if (shifted >= 0x80)
                return false;
            s.out += static_cast<char>(shifted);
        }
    }
    return true;
}

// BYTE_SIX runs must be a multiple of five long. In BYTE mode, five codewords are grouped only
// while more than five remain, so the last one to five codewords are single bytes below 256. Six
// codewords give one six-byte group and then one byte; exactly five give five single bytes.
bool byte_segment(text_state &s, int from, int to)
{
    const int n = to - from;
    if (s.mode == BYTE_SIX && n % 5 != 0)
        return false;
    int i = from;
    while ((s.mode == BYTE && to - i > 5) || (s.mode == BYTE_SIX && to - i >= 5)) {
        uint64_t value = 0;
        for (int k = 0; k < 5; ++k)
            value = value * 900 + static_cast<uint64_t>(s.codewords[i + k]);
        // Five codewords stand for six bytes; a larger number is no byte group.
        if (value >> 48)
            return false;
        // The six bytes come out most significant first.
        for (int k = 5; k >= 0; --k)
            s.out += static_cast<char>(value >> (8 * k) & 0xFF);
        i += 5;
    }
    for (; i < to; ++i) {
        if (s.codewords[i] >= 256)
            return false;
        s.out += static_cast<char>(s.codewords[i]);
    }
    return true;
}

// A base-900 group of up to 15 codewords as decimal digits, the leading 1
// dropped.
bool numeric_group(text_state &s, int from, int to)
{
    // The group value is built in decimal by multiplying the digit list by 900 and adding each
    // codeword. Fifteen base-900 codewords fit in 45 digits. For example, the codeword 112 gives
    // digits 2,1,1; its leading 1 is dropped, so "12" is written.
    std::vector<int> digits;   // least significant first
    for (int i = from; i < to; ++i) {
        int carry = s.codewords[i];
        for (int &d : digits) {
            const int v = d * 900 + carry;
            d = v % 10;
            carry = v / 10;
        }
        while (carry) {
            digits.push_back(carry % 10);
            carry /= 10;
        }
    }
    if (digits.size() > 45 || digits.empty() || digits.back() != 1)
        return false;
    // The loop starts below the top digit, so the leading 1 is skipped.
    for (size_t k = digits.size() - 1; k-- > 0;)
        s.out += static_cast<char>('0' + digits[k]);
    return true;
}

// The run is split into groups of 15 codewords, and the last group may be shorter. Each group is
// converted on its own.
bool numeric_segment(text_state &s, int from, int to)
{
    for (int i = from; i < to; i += 15)
        if (!numeric_group(s, i, std::min(to, i + 15)))
            return false;
    return true;
}

// Runs the control codewords at the current index. 0 to go on, 1 when the
// decoding ended here with success, or a failure code.
int control_codewords(text_state &s)
{
    // Consumes consecutive control codewords, updating mode and output. It returns 0 at the first
    // data codeword or at the end.
    while (s.index < s.count && s.codewords[s.index] >= 900) {
        const int c = s.codewords[s.index];
        const int flags = flags_of(s, c);
        if (flags & F_LATCH) {
            // 924, the only other latch, selects BYTE_SIX.
            s.mode = c == 900 ? TEXT : c == 901 ? BYTE : c == 902 ? NUMERIC : BYTE_SIX;
            if (s.mode == TEXT)
                s.submode = ALPHA;
            ++s.index;
        } else if (flags & F_GROUP) {
            // A group codeword puts a GS byte into the output and then selects its mode: 905
            // numeric, otherwise text, with 904 starting in MIXED.
            s.out += '\x1D';
            s.mode = c == 905 ? NUMERIC : TEXT;
            s.submode = c == 904 ? MIXED : ALPHA;
            ++s.index;
        } else if (flags & F_BYTE_SHIFT) {
            if (s.mode != TEXT)
                return -5;
            // A byte shift that is the last codeword is skipped without output.
            if (s.index + 1 >= s.count) {
                ++s.index;
                continue;
            }
            const int next = s.codewords[s.index + 1];
            if (next >= 256)
                return -5;
            s.out += static_cast<char>(next);
            s.index += 2;
        } else if (flags & F_READER_INIT) {
            s.out += '\x82';
            ++s.index;
        } else if (flags & F_END) {
            // Macro data and what follows: placeholders only.
            s.out += '\x81';
            // Each codeword after the end marker becomes one 0xFF byte, so the output length still
            // matches the codeword count.
            s.out.append(static_cast<size_t>(s.count - s.index - 1), '\xFF');
            s.index = s.count;
            return 1;
        } else if (flags & F_ECI) {
            // True when the codeword k places ahead exists and is a data codeword.
            auto parameter = [&](int k) { return s.index + k < s.count && s.codewords[s.index + k] < 900; };
            // 925 and 927 take one parameter, 926 two; a missing or bad one
            // ends the sequence there.
            int consumed = 1;
            if (parameter(1))
                consumed = c == 926 && parameter(2) ? 3 : 2;
            // The ECI codeword and its parameters are written as one 0xFF each; they are not
            // interpreted.
            s.out.append(static_cast<size_t>(consumed), '\xFF');
            s.index += consumed;
        } else {
            return -5;
        }
    }
    return 0;
}

}  // namespace

// Returns -1 for no output, -2 for no codewords, -3 for a bad first codeword or type, -4 for a bad
// composite start, -5 for a control codeword error and -6 for a data run error. text changes only
// on success.
int pdf417_decode_plain(char_array *text, const int *codewords, int count, int type)
{
    if (!text)
        return -1;
    if (count <= 0 || !codewords)
        return -2;
    text_state s{type, NONE, ALPHA, 0, codewords, count, 0, {}};

    // First codeword.
    const int first = codewords[0];
    if (type == TYPE_PDF417 || type == TYPE_CC_C) {
        // For PDF417 and CC-C the first codeword must equal the number of data codewords.
        if (first != count)
            return -3;
        s.mode = TEXT;
        s.index = 1;
    } else if (type == TYPE_MICRO || type == TYPE_CC_B) {
        // A data codeword first makes the decoder start in byte mode past that codeword, with one
        // 0xFF in its place. A first control codeword that is neither macro nor not-first is left
        // at index 0 for control_codewords to run.
        if (first < 900) {
            if (type == TYPE_CC_B)
                return -3;
            s.out += '\xFF';
            s.mode = BYTE;
            s.index = 1;
        } else {
            const int flags = CONTROL_FLAGS[first - 900];
            if (flags & F_NOT_FIRST)
                return -3;
            if (flags & F_MACRO) {
                if (type == TYPE_CC_B)
                    return -3;
                s.macro = first;
                s.index = 1;
                // The header is "[)>" RS "05" GS for 916 (numeric) or "[)>" RS "06" GS for 917
                // (text in MIXED). The trailer RS EOT is added after the data.
                s.out += "[)>\x1E" "0";
                s.out += first == 916 ? '5' : '6';
                s.out += '\x1D';
                s.mode = first == 916 ? NUMERIC : TEXT;
                s.submode = first == 916 ? ALPHA : MIXED;
            } else {
                s.mode = BYTE;
            }
        }
    } else {
        return -3;
    }

    // Composite start: 920, then a byte latch; the data end at the first
    // control codeword after it.
    if (type == TYPE_CC_B || type == TYPE_CC_C) {
        if (s.count - s.index < 2 || codewords[s.index] != 920 ||
            (codewords[s.index + 1] != 901 && codewords[s.index + 1] != 924))
            return -4;
        // Only the 920 is passed over here, so control_codewords then runs the byte latch. For
        // example, with [n, 920, 901, d1, d2, 900] the count is cut to 5 at the 900.
        ++s.index;
        for (int i = s.index + 1; i < s.count; ++i)
            if (codewords[i] >= 900) {
                s.count = i;
                break;
            }
    }

    // Alternates between the control codewords and the run of data codewords up to the next
    // control codeword. Each run is decoded in the mode those control codewords left.
    while (s.index < s.count) {
        const int control = control_codewords(s);
        if (control < 0)
            return control;
        if (control == 1)
            break;
        int end = s.index;
        while (end < s.count && codewords[end] < 900)
            ++end;
        // After control_codewords returns 0 with no data run, the index can only be at count, so
        // the loop ends.
        if (end == s.index)
            continue;
        bool ok;
        switch (s.mode) {
        case TEXT: ok = text_segment(s, s.index, end); break;
        case BYTE:
        case BYTE_SIX: ok = byte_segment(s, s.index, end); break;
        case NUMERIC: ok = numeric_segment(s, s.index, end); break;
        default: ok = false; break;
        }
        if (!ok)
            return -6;
        s.index = end;
    }
    if (s.macro)
        s.out += "\x1E\x04";

    text->length = 0;
    chararray_reserve(text, static_cast<int>(s.out.size()) + 1);
    std::memcpy(text->bytes, s.out.data(), s.out.size());
    text->length = static_cast<int>(s.out.size());
    return 0;
}

namespace {

// Bit string of a composite component, bounded.
struct bit_string {
    unsigned char bytes[COMPOSITE_BITS_BYTES] = {};
    int length = 0;

    // Bits are ORed in, so this only works on bits still zero. length is the furthest bit written,
    // not the number of bits set.
    bool put(int position, int n, unsigned __int128 value)
    {
        if (position < 0 || n < 0 || position + n > COMPOSITE_BITS_BYTES * 8)
            return false;
        for (int k = 0; k < n; ++k) {
            const int bit = static_cast<int>(value >> (n - 1 - k) & 1);
            const int at = position + k;
            if (bit)
                bytes[at / 8] |= static_cast<unsigned char>(0x80 >> (at % 8));
        }
        length = std::max(length, position + n);
        return true;
    }
};

}  // namespace

int pdf417_decode_composite(char_array *text, const int *codewords, int count, int type)
{
    if (!text)
        return -1;
    const std::unique_ptr<bit_string> bits = std::make_unique<bit_string>();
    if (type == TYPE_CC_A) {
        // Base 928: a group of a codewords is a x 10 - 1 bits.
        for (int g = 0; g * 7 < count; ++g) {
            const int a = std::min(7, count - g * 7);
            unsigned __int128 value = 0;
            for (int k = 0; k < a; ++k)
                value = value * 928 + static_cast<unsigned>(codewords[g * 7 + k]);
            const int n = a * 10 - 1;
            if (value >> n)
                return -3;   // more than its bits can hold: not composite data
            if (!bits->put(g * 69, n, value))
                return -2;
        }
    } else {
        owned_text plain;
        const int result = pdf417_decode_plain(&plain.array, codewords, count, type);
        if (result != 0)
            return result;
        // CC-B and CC-C data are the bytes of the plain decode, one byte giving 8 bits.
        for (int i = 0; i < plain.array.length; ++i)
            if (!bits->put(8 * i, 8, static_cast<unsigned char>(plain.array.bytes[i])))
                return -2;   // more bits than the composite buffer holds
    }
    if (bits->length <= 0)
        return -2;
    std::vector<char> element_string(RSS_COMPOSITE_TEXT_SIZE, '\0');
    if (!rss_decode_composite(bits->bytes, bits->length, element_string.data(), RSS_COMPOSITE_TEXT_SIZE))
        return -3;   // invalid data, or an element string beyond its buffer
    // The string's zero terminator gives its length. An empty element string gives -4.
    const size_t length = strnlen(element_string.data(), RSS_COMPOSITE_TEXT_SIZE - 1);
    if (length == 0)
        return -4;
    chararray_reserve(text, static_cast<int>(length) + 1);
    std::memcpy(text->bytes, element_string.data(), length);
    text->length = static_cast<int>(length);
    return 0;
}

int pdf417_decode_data(char_array *text, const int_array *codewords, int32_t descriptor)
{
    if (!text)
        return -1;
    if (!codewords || descriptor == 0 || descriptor == -1)
        return -2;
    const symbol_shape s = shape_of(descriptor);
    int type;
    // A micro composite with a RAP offset of 32 is CC-A, any other micro composite is CC-B, and a
    // full-width composite is CC-C.
    if (s.composite)
        type = s.micro ? (s.rap_offset == 32 ? TYPE_CC_A : TYPE_CC_B) : TYPE_CC_C;
    else
        type = s.micro ? TYPE_MICRO : TYPE_PDF417;
    struct limits {
        int low, high, top;
    };
    // low and high bound the number of data codewords; top is the largest codeword value allowed.
    const limits l = type == TYPE_PDF417 ? limits{1, 926, 928}
                     : type == TYPE_MICRO ? limits{4, 126, 928}
                     : type == TYPE_CC_A  ? limits{6, 20, 927}
                     : type == TYPE_CC_B  ? limits{6, 126, 928}
                                          : limits{3, 864, 928};
    // For example, 3 columns x 10 rows with 8 error correction codewords leave 22 data codewords.
    const int data = s.columns * s.rows - s.ec;
    if (data < l.low || data > l.high || data > codewords->length)
        return -3;
    for (int i = 0; i < data; ++i)
        if (codewords->values[i] < 0 || codewords->values[i] > l.top)
            return -3;

    if (s.composite) {
        // Micro composites are tagged 8 + columns, or -1 below two columns; CC-C is tagged 13 and
        // plain symbols 0.
        text->tag = s.micro ? (s.columns >= 2 ? 8 + s.columns : -1) : 13;
        return pdf417_decode_composite(text, codewords->values, data, type);
    }
    // Decoding into scratch leaves text untouched when the decode fails.
    owned_text scratch;
    const int result = pdf417_decode_plain(&scratch.array, codewords->values, data, type);
    if (result == 0) {
        chararray_copy(text, &scratch.array);
        text->tag = 0;
    }
    return result;
}

}  // namespace kestrel
