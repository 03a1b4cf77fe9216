// Stands in for the reader input until it lands (the detection unit replaces
// this file): no input buffer; samples are refused while frozen and
// otherwise dropped.
#include "core.h"

namespace kestrel {

void ensure_input_buffer() {}

}  // namespace kestrel

using kestrel::host;

extern "C" {

int tessera_inch(const uint8_t *, int, int, int) { return host.current && host.thawed ? 1 : -1; }

int tessera_inwd(const uint16_t *, int, int, int) { return host.current && host.thawed ? 1 : -1; }

}  // extern "C"
