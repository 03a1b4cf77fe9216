// The operations of the nine decoders, one group per symbology, as the
// symbology table lists them. Each group is defined by its decoder's units
// (ean.cpp, code39.cpp, ..., rss_*.cpp, pdf417_*.cpp).
#pragma once

#include "symbology.h"

namespace kestrel {

// EAN/UPC
int ean_measure(char_measure *measure, decode_params *params, int tag);
int ean_init();
void ean_exit();
int ean_probe(ring_pos position, int start);
ring_pos ean_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc);
// ean_scan's readings (the bits of its structure mask, 0 to 9) from
// *reading on; the one that read (10 when none did) comes back in *reading.
ring_pos ean_scan_readings(int_array *chars, ring_pos start, ring_pos end, int direction, int struc, int *reading);
int ean_validate(const int_array *chars);
int ean_format(char_array *text, const int_array *chars);
void ean_char_pattern(element_item *item, int value);

// Code 39
int c39_measure(char_measure *measure, decode_params *params, int tag);
int c39_init();
void c39_exit();
int c39_probe(ring_pos position, int start);
ring_pos c39_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc);
int c39_validate(const int_array *chars);
int c39_format(char_array *text, const int_array *chars);
void c39_char_pattern(element_item *item, int value);

// ITF
int itf_measure(char_measure *measure, decode_params *params, int tag);
int itf_init();
void itf_exit();
int itf_probe(ring_pos position, int start);
ring_pos itf_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc);
int itf_validate(const int_array *chars);
int itf_format(char_array *text, const int_array *chars);
void itf_char_pattern(element_item *item, int value);

// Codabar
int cbar_measure(char_measure *measure, decode_params *params, int tag);
int cbar_init();
void cbar_exit();
int cbar_probe(ring_pos position, int start);
ring_pos cbar_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc);
int cbar_validate(const int_array *chars);
int cbar_format(char_array *text, const int_array *chars);
void cbar_char_pattern(element_item *item, int value);

// Code 128
int c128_measure(char_measure *measure, decode_params *params, int tag);
int c128_init();
void c128_exit();
int c128_probe(ring_pos position, int start);
ring_pos c128_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc);
int c128_validate(const int_array *chars);
int c128_format(char_array *text, const int_array *chars);
void c128_char_pattern(element_item *item, int value);

// GS1 DataBar
int rss_measure(char_measure *measure, decode_params *params, int tag);
int rss_init();
void rss_exit();
int rss_probe(ring_pos position, int start);
ring_pos rss_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc);
int rss_validate(const int_array *chars);
int rss_format(char_array *text, const int_array *chars);
void rss_char_pattern(element_item *item, int value);

// MSI
int msi_measure(char_measure *measure, decode_params *params, int tag);
int msi_init();
void msi_exit();
int msi_probe(ring_pos position, int start);
ring_pos msi_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc);
int msi_validate(const int_array *chars);
int msi_format(char_array *text, const int_array *chars);
void msi_char_pattern(element_item *item, int value);

// Code 93
int c93_measure(char_measure *measure, decode_params *params, int tag);
int c93_init();
void c93_exit();
int c93_probe(ring_pos position, int start);
ring_pos c93_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc);
int c93_validate(const int_array *chars);
int c93_format(char_array *text, const int_array *chars);
void c93_char_pattern(element_item *item, int value);

// PDF417
int pdf417_measure(char_measure *measure, decode_params *params, int tag);
int pdf417_init();
void pdf417_exit();
int pdf417_probe(ring_pos position, int start);
ring_pos pdf417_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc);
int pdf417_validate(const int_array *chars);
int pdf417_format(char_array *text, const int_array *chars);
void pdf417_char_pattern(element_item *item, int value);

// The EAN/UPC and 5-digit add-on parity table of ISO/IEC 15420: a digit's
// parity pattern, five bits, one per digit of the pattern (1 odd parity).
// The digit (0 to 9) whose pattern it is, or -1 for none.
constexpr int ean_parity_digit(int pattern)
{
    constexpr int parity_table[10] = {7, 11, 13, 14, 19, 25, 28, 21, 22, 26};
    for (int i = 0; i < 10; ++i)
        if (parity_table[i] == pattern)
            return i;
    return -1;
}

// Whether the digits of an EAN/UPC read from start that lie within
// `margin` modules of reading as other digits could read as another valid
// symbol (ean.cpp).
bool ean_other_symbol_within(const int_array *chars, ring_pos start, double margin);
// How far the widths of the digits of an EAN/UPC read from start stray
// from the 7 modules each digit spans, in modules: the largest (ean.cpp).
double ean_digit_width_error(const int_array *chars, ring_pos start);

// Check characters (check_chars.cpp, but the DataBar parity: its decoder).
int ean_check_compute(const int_array *values, const char_array *text);
int ean_check_read(const int_array *values, const char_array *text);
int ean_addon_parity_read(const int_array *values, const char_array *text);
int ean_addon_parity_compute(const int_array *values, const char_array *text);
int c39_mod43_compute(const int_array *values, const char_array *text);
int c39_weighted_mod43_compute(const int_array *values, const char_array *text);
int itf_check_read(const int_array *values, const char_array *text);
int cbar_check_compute(const int_array *values, const char_array *text);
int c128_check_compute(const int_array *values, const char_array *text);
int rss_parity_compute(const int_array *values, const char_array *text);
int rss_parity_read(const int_array *values, const char_array *text);
int rss_gtin_check_compute(const int_array *values, const char_array *text);
int rss_gtin_check_read(const int_array *values, const char_array *text);
int msi_mod10_compute(const int_array *values, const char_array *text);
int msi_mod11_compute(const int_array *values, const char_array *text);
int msi_mod11_read(const int_array *values, const char_array *text);
int weighted_mod_sum(int n, const int32_t *values, int max, int m);
int c93_check_c_compute(const int_array *values, const char_array *text);
int c93_check_k_compute(const int_array *values, const char_array *text);

}  // namespace kestrel
