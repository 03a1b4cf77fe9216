// Stands in for the stored-scan file until it lands (the scan file unit
// replaces this file): nothing is written or read.
#include "core.h"


extern "C" {

int tessera_save(const char *, int, const char *) { return -1; }

int tessera_savepsp(polyscan *, const char *) { return -1; }

int tessera_load(const char *, unsigned *, char *) { return -1; }

}  // extern "C"
