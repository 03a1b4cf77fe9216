// What a decode must show beyond its decoder's own tests before the driver
// reports it: a symbol is only a symbol with its quiet zones, every
// character read, the element widths of its kind and the check characters
// its standard makes part of it. Reads that lack them come from inside other
// symbols, from part of a symbol, or from print that is no symbol at all,
// and are wrong reads, the worst thing a verifier can show.
#pragma once

#include "decoders.h"

namespace kestrel {

// True when a decode of a symbology that its decoder has accepted and
// formatted into text also stands as a whole symbol: every character read,
// the structure its validation asks (EAN/UPC digits of the number sets of
// their places, Code 39 between a start and a stop), no other EAN/UPC
// symbol within reach of its doubtful digits, two-width symbologies in two
// groups of widths and with characters as a print makes them, the quiet
// zones before start and after returned (in ring order) wide enough (more
// for a short symbol), a PDF417 row from its start to its stop pattern.
bool decode_stands(int symbology, const int_array *chars, const char_array *text, ring_pos start,
                   ring_pos returned);

// True unless a check character its symbology's standard makes part of
// every symbol (the mandatory ones: EAN/UPC check digit and add-on parity,
// Code 128, MSI MOD 10, Code 93 C and K, DataBar parity and GTIN check
// digit) differs from the one read: such a symbol does not exist, the read
// has taken one character for another, whatever cdmthd says. A misprinted
// check character is still reported as such, on the undecodable road. The
// settings' cdmthd decide only the optional checks (Code 39, ITF, Codabar,
// MSI MOD 11).
bool checks_stand(int symbology, const check_result checks[2]);

}  // namespace kestrel
