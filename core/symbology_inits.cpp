// Runs the symbologies' start-up. Stands in until the symbology table lands;
// the decoders' unit replaces this file with the walk over `symbologies`.
#include "core.h"

namespace kestrel {

int run_symbology_inits() { return 0; }

}  // namespace kestrel
