// PDF417 and MicroPDF417 inside the decoders: row records, the pattern
// tables, Reed-Solomon correction over GF(929), high-level decoding and the
// stitching of the rows that many scans read.
//
// A scan line crosses one row of a stacked symbol (or drifts across a few),
// so a single scan yields a *row record*: the codewords, start and stop
// patterns and row address patterns (RAPs) it met, in reading order, as
// 32-bit entries:
//   0..928 + 1024 x K   a codeword of cluster K (0, 3 or 6, bits 10-12)
//   n + 8192 x k        RAP number n (1..52) of kind k (bits 13-14):
//                       1 left/right pattern, 2 centre pattern
//   929, 930, 931       start, stop, reversed stop
//   negative            unread (see the ENTRY_* values)
// The record's first tag holds the row form read, its second tag the symbol
// descriptor (0 for a single scan; averaging writes the stitched one).
// Averaging combines the records into a codeword matrix (stitch_pdf417),
// corrects it (pdf417_correct_matrix) and decodes the data
// (pdf417_decode_data).
#pragma once

#include "arrays.h"
#include "kestrel.h"
#include "stacked_hooks.h"

#include <cstdint>

namespace kestrel {

// Scratch arrays that free themselves (allocation failures throw through).
struct owned_ints {
    int_array array{};
    explicit owned_ints(int capacity = 0) { intarray_init(&array, capacity); }
    ~owned_ints() { intarray_free(&array); }
    owned_ints(const owned_ints &) = delete;
    owned_ints &operator=(const owned_ints &) = delete;
};

struct owned_text {
    char_array array{};
    explicit owned_text(int capacity = 64) { chararray_init(&array, capacity); }
    ~owned_text() { chararray_free(&array); }
    owned_text(const owned_text &) = delete;
    owned_text &operator=(const owned_text &) = delete;
};

// ---------------------------------------------------------------------------
// Row entries

constexpr int32_t ENTRY_START = 929;
constexpr int32_t ENTRY_STOP = 930;
constexpr int32_t ENTRY_REVERSED_STOP = 931;
constexpr int32_t ENTRY_UNREAD = -1;         // codeword not recognised
constexpr int32_t ENTRY_MISREAD = -101;      // never produced here; shown in dumps
constexpr int32_t ENTRY_NO_VOTE = -102;      // a stitched cell no scan supplied
constexpr int32_t ENTRY_RAP_UNREAD = -103;   // RAP not recognised
constexpr int32_t RAP_LEFT_RIGHT = 1;
constexpr int32_t RAP_CENTRE = 2;

// Cluster bits 10-12 (-1 for a negative entry).
int entry_cluster(int32_t entry);
// Codeword bits 0-9 (-1 for a negative entry).
int entry_codeword(int32_t entry);
// RAP kind bits 13-14 (255 for a negative entry).
int entry_rap_kind(int32_t entry);
// A RAP entry: at least 0 with bit 13 or 14 set.
bool entry_is_rap(int32_t entry);
// A codeword entry 0..928 of any cluster (no RAP, start or stop).
bool entry_is_codeword(int32_t entry);
inline int32_t make_codeword_entry(int value, int cluster) { return value + 1024 * cluster; }
inline int32_t make_rap_entry(int number, int kind) { return number + 8192 * kind; }

// ---------------------------------------------------------------------------
// Pattern tables

// 929 records: value, then the bar-space pattern in clusters 0, 3 and 6,
// eight 4-bit widths in modules with the first bar in the top nibble.
using codeword_record = uint32_t[4];
const codeword_record *pdf417_codeword_patterns();
// The pattern of a value in a cluster (0, 3, 6); 0 outside the table.
uint32_t pdf417_pattern_of(int value, int cluster);
// The value whose seven adjacent-width sums (packed, first sum in bits
// 24-27) are `sums` in cluster K; -1 when none.
int pdf417_value_of_sums(uint32_t sums, int cluster);
// The first `count` adjacent-width sums of a packed pattern of `elements`
// widths, packed with the first sum in the highest nibble used.
uint32_t pattern_pair_sums(uint32_t pattern, int elements, int count);

// 52 records: RAP number, left/right pattern, centre pattern (six 4-bit
// widths in the low 24 bits, the first bar highest).
using rap_record = uint32_t[3];
extern const rap_record micropdf417_rap_patterns[52];
// The pattern of RAP number (1..52) and kind; 0 outside.
uint32_t rap_pattern_of(int number, int kind);

constexpr uint32_t START_PATTERN = 0x81111113;   // eight elements, 17 modules
constexpr uint32_t STOP_PATTERN = 0x71131112;    // eight elements, then a one-module bar

// ---------------------------------------------------------------------------
// Symbol descriptor (kept in the second tag of the stitched characters)

constexpr uint32_t DESC_MICRO = 0x1;
constexpr uint32_t DESC_COMPOSITE = 0x2;

struct symbol_shape {
    bool micro = false;
    bool composite = false;
    int entries = 0;      // entries per row record
    int columns = 0;      // data columns
    int rows = 0;
    int ec = 0;           // error-correction codewords
    int rap_offset = 0;   // MicroPDF417
    int first_rap = 0;    // MicroPDF417: left RAP number of the first row
};

symbol_shape shape_of(int32_t descriptor);
int32_t pdf417_descriptor(int columns, int rows, int ec);
int32_t micro_descriptor(int record_length, int columns, int rows, int rap_offset, int first_rap, int ec,
                         bool composite);

// True when columns x rows and the error correction lie within the
// symbology's limits, so that the field's tables cannot wrap: a size voted
// from misread row indicators is never corrected as if it were real.
bool shape_is_valid(const symbol_shape &shape);

// The 51 MicroPDF417 and CC-A sizes (rows 34-50 composite).
constexpr int MICRO_SIZE_COUNT = 51;
extern const int32_t micropdf417_sizes[MICRO_SIZE_COUNT];
// First size row with this record length and RAP offset whose first left
// RAP F satisfies F <= left_rap < F + rows; -1 when none.
int pdf417_micro_size_index(int record_length, int rap_offset, int left_rap);

// ---------------------------------------------------------------------------
// Reading rows from the element ring

// Settings bits.
constexpr int STRUC_FAIL_UNREAD = 0x1;      // a row fails at its first unplaced codeword
constexpr int STRUC_NO_MICRO_QUIET = 0x2;
constexpr int STRUC_NEED_END = 0x4;         // must end in its stop or right RAP
constexpr int STRUC_END_AT_END = 0x8;       // ends at its stop or right RAP
constexpr int FLAG_SKIP_RAP_OFFSET = 0x1;
constexpr int FLAG_SKIP_RAP_KIND = 0x2;
constexpr int FLAG_SKIP_UNREAD_LIMIT = 0x4;

// Row forms (probe bits, first tag of a record).
constexpr int FORM_STANDARD = 1;
constexpr int FORM_STANDARD_REVERSE = 2;
constexpr int FORM_MICRO_1 = 4;
constexpr int FORM_MICRO_2 = 8;
constexpr int FORM_MICRO_REVERSE = 16;
constexpr int FORM_MICRO_CENTRE = 32;

// Edge-to-similar-edge values of count pairs over count + 1 elements of
// `modules` modules, packed first value highest; false when a value
// exceeds max or the width is unusable.
bool pdf417_read_pairs(uint32_t *packed, int count, int max, ring_pos position, int modules, int direction);
int32_t pdf417_read_codeword(ring_pos position, int direction);
int32_t pdf417_read_rap(ring_pos position, int direction);
bool pdf417_quiet_zone_ok(ring_pos position, ring_pos pattern, int requirement);

// The row readers: the new position, or `position` when the row failed.
ring_pos pdf417_read_standard_row(int_array *record, ring_pos position, ring_pos end, int direction, int struc);
ring_pos pdf417_read_micro_row(int_array *record, ring_pos position, ring_pos end, int direction, int struc,
                               int first_block);
ring_pos pdf417_read_micro_row_centre(int_array *record, ring_pos position, ring_pos end, int struc);

bool pdf417_standard_row_ok(const int_array *record);
bool pdf417_micro_row_ok(const int_array *record, int flags);

// Record shape helpers (and pdf417_scan_is_micro, stacked_hooks.h).
int pdf417_rap_offset(const int_array *record);
int pdf417_left_rap(const int_array *record, int offset);

// Text of a record: "START,", "0:123,", "[01]" ... (tag -1); returns 0.
int pdf417_dump_codewords(char_array *text, const int_array *record);

// ---------------------------------------------------------------------------
// Error correction (GF(929))

constexpr int GF_SIZE = 929;

int gf_add(int a, int b);
int gf_sub(int a, int b);
int gf_neg(int a);
int gf_mul(int a, int b);
int gf_div(int a, int b);   // -1 for a division by 0
int gf_pow(int x, int e);
int gf_alpha(int i);        // 3^i

// Errors-and-erasures decoding of n codewords (first the highest power;
// -1 marks an erasure). Fills corrected (n values) and returns the number of
// symbols corrected, or a negative code (-1 locator too large, -2 roots
// and degree differ, -3 Forney failed, -4 bad position, -5 beyond the
// syndromes). ec: error-correction codewords.
int rs_decode(const int *received, int n, int ec, int *corrected);

// Corrects the vector in place when the unused error correction allows;
// else -1 and the vector is untouched. unused_figure receives the unused
// error correction (0..1) when given.
int rs_correct(int *vector, bool micro, int n, int ec, int erasures, float *unused_figure);

// The error-correction codewords of data codewords (for tests and tools):
// the PDF417 code's check symbols, ec of them, appended to data.
void rs_encode(const int *data, int count, int ec, int *check);

// Matrix (row records in row order) to corrected codeword vector
// (columns x rows). 0 corrected; -1 correction failed; -2 the values taken
// are not columns x rows; -3 fewer values than error-correction codewords;
// -4 a size outside the symbology's limits. With a quality record the
// codeword yield, unused error correction and levels are filled.
int pdf417_correct_matrix(int_array *vector, pdf417_quality *quality, const int_array *matrix, int32_t descriptor);

// ---------------------------------------------------------------------------
// High-level decoding

enum pdf417_symbol_type { TYPE_PDF417 = 30, TYPE_MICRO = 31, TYPE_CC_A = 32, TYPE_CC_B = 33, TYPE_CC_C = 34 };

// The corrected codewords (data, then error correction) to text.
int pdf417_decode_data(char_array *text, const int_array *codewords, int32_t descriptor);
int pdf417_decode_plain(char_array *text, const int *codewords, int count, int type);
int pdf417_decode_composite(char_array *text, const int *codewords, int count, int type);

// Composite component data (ISO/IEC 24723) to its element string, by the
// GS1 DataBar decoder: bits most significant first; writes a zero-terminated
// text of at most text_size bytes. 1 when the data ended properly, 0 on an
// invalid mode or a text that would not fit.
constexpr int COMPOSITE_BITS_BYTES = 2048;
constexpr int COMPOSITE_TEXT_SIZE = 4096;
int rss_decode_composite(const uint8_t *bits, int bit_count, char *text, int text_size);

// The averaging hooks stitch_pdf417, pdf417_correct_scans and
// pdf417_scan_is_micro are declared in stacked_hooks.h.

}  // namespace kestrel
