// Test support for the decode road: symbols encoded by libzint (the outside
// oracle), drawn as a reader would sample them, and a small host that
// counts its callbacks.
#pragma once

#include "kestrel.h"
#include "test_symbols.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scan_support {

// The host: counts callbacks and answers as told.
struct host_answers {
    bool decoded = true;     // return the reader record (else null)
    int note = 0;
    int averaged = 0;
    int failed = 0;
    std::string note_text = "host";
    bool fill_note = false;   // write all 256 bytes, no terminating zero
    void (*in_failed)() = nullptr;   // what the host does to the store first
};

struct host_calls {
    int decoded = 0;
    int note = 0;
    int averaged = 0;
    int failed = 0;
    int last_averaging_bits = -1;
};

extern host_answers answers;
extern host_calls calls;
extern reader_record reader;

// tessera_init with the four counting callbacks (a null slot for each one
// `with` leaves out: bit 0 decoded, 1 note, 2 averaged, 3 failed).
int start_core(unsigned with = 0xF);

// One scan through tessera_inch: the samples, then the end of the scan.
int scan(const std::vector<uint8_t> &samples, int detect_flags = 0, int mode = 0);

// The decoded text of a scan_decode as a string.
std::string text_of(const scan_decode *decode);

}  // namespace scan_support
