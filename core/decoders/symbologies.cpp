// The symbology table: nine descriptors in symb_e order, and the start-up
// walk over their init operations.
#include "decoders.h"

#include <cstdlib>

namespace kestrel {

// Expands a prefix into the eight operation pointers in symbology_desc field order; the prefix
// ean, for example, yields ean_measure through ean_char_pattern, so each decoder unit must define
// all eight under its prefix.
#define KESTREL_SYMBOLOGY_OPS(p) \
    p##_measure, p##_init, p##_exit, p##_probe, p##_scan, p##_validate, p##_format, p##_char_pattern

// Rows must stay in symb_e order because symbology_of indexes this array by symbology number. Each
// check entry lists the compute operation, the read operation, the flags and the name. Slots
// filled with check_none return CHECK_NOT_APPLICABLE for both values, so check_failed never
// reports them.
const symbology_desc symbologies[MAXSYMB] = {
    {"EAN/UPC", KESTREL_SYMBOLOGY_OPS(ean),
     {{ean_check_compute, ean_check_read, CHECK_MANDATORY | CHECK_ON_TEXT, "Check digit"},
      {ean_addon_parity_read, ean_addon_parity_compute, CHECK_MANDATORY, "Addon parity"}}},
    {"Code 39", KESTREL_SYMBOLOGY_OPS(c39),
     {{c39_mod43_compute, chars_before_last, 0, "MOD 43 check character"},
      {c39_weighted_mod43_compute, chars_before_last, 0, "Weighted MOD 43 check character"}}},
    {"ITF", KESTREL_SYMBOLOGY_OPS(itf),
     {{mod10_text_compute, itf_check_read, CHECK_ON_TEXT, "Check digit"},
      {check_none, check_none, 0, "Not implemented"}}},
    {"Codabar", KESTREL_SYMBOLOGY_OPS(cbar),
     {{cbar_check_compute, chars_before_last, 0, "Check character"},
      {check_none, check_none, 0, "Not implemented"}}},
    {"Code 128", KESTREL_SYMBOLOGY_OPS(c128),
     {{c128_check_compute, chars_before_last, CHECK_MANDATORY, "Check character"},
      {check_none, check_none, 0, "Not implemented"}}},
    {"RSS", KESTREL_SYMBOLOGY_OPS(rss),
     {{rss_parity_compute, rss_parity_read, CHECK_MANDATORY, "GS-1 Databar Parity"},
      {rss_gtin_check_compute, rss_gtin_check_read, CHECK_MANDATORY | CHECK_ON_TEXT,
       "EAN/UCC Check Digit"}}},
    {"MSI", KESTREL_SYMBOLOGY_OPS(msi),
     {{msi_mod10_compute, chars_before_last, CHECK_MANDATORY, "MOD 10 check digit"},
      {msi_mod11_compute, msi_mod11_read, 0, "MOD 11 check digit"}}},
    {"Code 93", KESTREL_SYMBOLOGY_OPS(c93),
     {{c93_check_c_compute, chars_third_last, CHECK_MANDATORY, "Check character C"},
      {c93_check_k_compute, chars_before_last, CHECK_MANDATORY, "Check character K"}}},
    {"PDF417", KESTREL_SYMBOLOGY_OPS(pdf417),
     {{check_none, check_none, 0, "none (error correction instead)"},
      {check_none, check_none, 0, "none (error correction instead)"}}},
};

#undef KESTREL_SYMBOLOGY_OPS

namespace {

// Registered with atexit and run at process exit. It calls every descriptor's exit in table order,
// whether or not that descriptor's init ran.
void run_symbology_exits()
{
    for (const symbology_desc &desc : symbologies)
        desc.exit();
}

}  // namespace

int run_symbology_inits()
{
    // The exits do nothing beyond what process exit does anyway; they are
    // registered once however often the core is started.
    static const bool exits_registered = std::atexit(run_symbology_exits) == 0;
    (void)exits_registered;
    // Inits run in table order. The first non-zero result returns -1 at once, so later inits never
    // run and earlier ones are not undone.
    for (const symbology_desc &desc : symbologies)
        if (desc.init() != 0)
            return -1;
    // Zero only when all nine inits reported ready.
    return 0;
}

}  // namespace kestrel
