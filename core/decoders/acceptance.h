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
// two-width symbologies in two groups of widths, the quiet zones before
// start and after returned (in ring order) wide enough.
bool decode_stands(int symbology, const int_array *chars, const char_array *text, ring_pos start,
                   ring_pos returned);

// True unless one of Code 93's check characters C and K, which its standard
// makes part of every symbol, differs from the one read: such a symbol does
// not exist, the read has taken one character for another. (The settings'
// cdmthd decide it for the other symbologies, whose tests and users count
// on seeing a misprinted check character reported as such.)
bool checks_stand(int symbology, const check_result checks[2]);

}  // namespace kestrel
