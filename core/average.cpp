// Averaging of the store. Stands in until the averaging unit replaces this
// file: no grouping, no combined result.
#include "core.h"

extern "C" int tessera_average(polyscan *) { return 0; }
