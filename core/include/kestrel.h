/*
 * Kestrel: the analysis core of the Qelvar verifier suite.
 *
 * One public header. The records below are read directly by the programs
 * through the pointer that tessera_data() returns, so their field order,
 * widths and meanings are a shared interface. Layout need not match any
 * other platform: the stored-scan file is the exchange format.
 */
#ifndef KESTREL_H
#define KESTREL_H

#include <stddef.h>
#include <stdint.h>

#include "reader_record.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KESTREL_BUILDING)
#define KESTREL_API __attribute__((visibility("default")))
#else
#define KESTREL_API
#endif

/* Symbology numbers (symb_e). */
typedef enum symb_e {
    NOSYMB = -1,
    SYMB_EAN = 0,
    SYMB_C39 = 1,
    SYMB_ITF = 2,
    SYMB_CBAR = 3,
    SYMB_C128 = 4,
    SYMB_RSS = 5,
    SYMB_MSI = 6,
    SYMB_C93 = 7,
    SYMB_PDF417 = 8,
    MAXSYMB = 9
} symb_e;

/* A position in the element ring. */
typedef int32_t ring_pos;

/* Decode error codes (tessera_errmsg). */
enum {
    TESSERA_OK = 0,
    ERR_EAN_PARITY = -200,
    ERR_BAD_DIGIT = -199,
    ERR_UNEXPECTED_ADDON = -195,
    ERR_ADDON_LENGTH = -194,
    ERR_NO_DATA = -193,
    ERR_BAD_CHAR = -192,
    ERR_NO_START = -191,
    ERR_NO_STOP = -190,
    ERR_BAD_START = -189,
    ERR_BAD_CENTRE = -188,
    ERR_BAD_STOP = -187,
    ERR_ADDON = -186,
    ERR_UNEXPECTED_START_STOP = -185,
    ERR_STRUCTURE = -184,
    ERR_EMPTY = -183,
    ERR_DECODE_FAILED = -182,
    ERR_TOO_SHORT = -99,
    ERR_SUBOPTIMAL_PACKING = -91
};

/* Error bits of scan_decode.errors that the analysis sets itself. */
#define DECODE_ERR_CHECK_CHAR       0x00080000u
#define DECODE_ERR_BAD_CHARACTER    0x00100000u
#define DECODE_ERR_QUIET_ZONE       0x00400000u
#define DECODE_ERR_MISMATCH         0x01000000u
#define DECODE_ERR_REFERENCE_DECODE 0x02000000u
#define DECODE_ERR_NEGATIVE_IMAGE   0x04000000u
#define DECODE_ERR_WAVELENGTH       0x08000000u
#define DECODE_ERR_NO_DECODE        0x10000000u
#define DECODE_ERR_ELEMENT_DET      0x20000000u
#define DECODE_ERR_TRANSMITTED      0x40000000u
#define DECODE_ERR_UNKNOWN          0x80000000u
#define DECODE_ERR_DECODE_FAILED    0x00040000u
/* A scan is good when none of these bits is set. */
#define DECODE_BAD_SCAN_MASK        0x121FFFD8u

/* dflags of scan_decode. */
#define DFLAG_BACKWARDS      0x2
#define DFLAG_NEGATIVE       0x4
#define DFLAG_NEGATIVE_IMAGE 0x8

/* Growable arrays. */
typedef struct int_array {
    int32_t capacity;
    int32_t length;
    int32_t *values;
    int32_t tag1;
    int32_t tag2;
} int_array;

typedef struct char_array {
    int32_t capacity;
    int32_t length;
    char *bytes; /* not zero-terminated as a rule */
    int32_t tag; /* -1 at start */
} char_array;

/* -2 in both values: not evaluated or not applicable. */
typedef struct check_result {
    int16_t read;
    int16_t computed;
    uint32_t source; /* 0 evaluated on character values, 1 on the text */
} check_result;

typedef struct scan_decode {
    ring_pos start;
    ring_pos end;
    uint16_t dflags;
    uint16_t element_count;
    uint16_t *widths;
    int32_t symbology;
    int_array chars;
    char_array text;
    check_result checks[2];
    uint32_t errors;
    uint32_t detect_flags;
    uint32_t detect_pass;
} scan_decode;

typedef struct scan_profile {
    int32_t reserved_count;
    int32_t sample_count;
    uint16_t *samples;
    int32_t capacity;
    int32_t symbol_first;
    int32_t symbol_end;
} scan_profile;

typedef struct margin_info {
    uint16_t required;
    float measured;
    uint16_t width;
    int32_t status;
    float tolerance;
} margin_info;

typedef struct element_item {
    uint16_t advance;
    uint16_t element_count;
    int32_t pattern;
    uint16_t modules;
    float bar_modules;
    uint32_t value;
    float bar_sum;
    float space_sum;
    uint16_t first_element;
    float gain;
    float ratio;
    float module_width;
} element_item;

typedef struct element_list {
    margin_info margins[2];
    uint16_t item_count;
    element_item *items;
} element_list;

typedef struct element_stat {
    float mean;
    uint16_t count;
} element_stat;

/* Element statistics in this order. */
enum { STAT_NARROW_BARS = 0, STAT_NARROW_SPACES = 1, STAT_WIDE_BARS = 2, STAT_WIDE_SPACES = 3 };

typedef struct char_info {
    float decodability;
    uint32_t value; /* (uint32_t)-1: undecodable */
    int32_t work[3];
    float total_width;
    float bar_sum;
    float reference_threshold;
    float second_threshold;
    element_stat stats[4];
    float widest_narrow_space;
    float widest_narrow;
    float narrowest_wide_space;
    float narrowest_wide;
} char_info;

typedef struct bar_info {
    int32_t start;
    float width;
    uint16_t extreme;
    uint16_t inner;
    uint16_t ern;
    int32_t extreme_index;
    int32_t threshold_margin; /* 65535 when unknown */
} bar_info;

typedef struct char_measure {
    uint16_t char_count;
    char_info *chars;
    uint16_t bar_count;
    bar_info *bars;
} char_measure;

typedef struct traditional_params {
    float bar_gain;
    float ratio;
    float module_width;
    float pcs;
    float print_tolerance;
    float x_dimension;
    float min_pcs;
} traditional_params;

typedef struct decode_params {
    uint16_t rmin;
    uint16_t rmax;
    uint16_t symbol_contrast;
    uint16_t ecmin;
    uint16_t global_threshold;
    float modulation;
    float defects;
    float decodability;
    float threshold_margin;
    float ratio;
    float gain;
    float narrow;
    float char_width;
} decode_params;

typedef struct profile_grades {
    float rmin;
    float symbol_contrast;
    float ecmin;
    float modulation;
    float decodability;
    float defects;
    float decode;
    float scan_grade;
} profile_grades;

typedef struct scan_analysis {
    int32_t *symbology;
    int_array *chars;
    char_array *text;
    check_result *checks;
    traditional_params *traditional;
    decode_params *decodability;
    profile_grades *grades;
    float sample_size; /* nanometres per width unit */
    uint16_t aperture; /* thousandths of a millimetre */
} scan_analysis;

typedef struct pdf417_quality {
    float codeword_yield;
    float unused_ec;
    float codeword_yield_grade;
    float unused_ec_grade;
    int32_t recommended_ec_level; /* -1 when unset */
    int32_t ec_level;             /* -1 when unset */
} pdf417_quality;

typedef struct scan_slot {
    scan_decode *decode;
    scan_profile *profile;
    element_list *elements;
    char_measure *measure;
    scan_analysis *view;
    uint16_t group; /* 0xFFFF when not grouped */
    uint16_t cells;
} scan_slot;

/* polyscan.flags */
#define POLYSCAN_COMBINED_NONZERO 0x2
#define POLYSCAN_FRACGRADES       0x4
#define POLYSCAN_FRACGRADES_CUT   0x8

typedef struct polyscan {
    uint16_t capacity;
    uint16_t count;
    uint16_t limit;
    scan_slot *slots;
    int16_t groups;
    int16_t reference;
    int16_t pdf417_rows;
    uint16_t flags;
    scan_analysis *views; /* capacity + 1; view 0 is the average */
    pdf417_quality *pdf417;
    uint32_t time;        /* 0xFFFFFFFF in a new store */
    reader_record *reader;
    char *note;           /* 256 bytes */
} polyscan;

#define TESSERA_NOTE_SIZE 256

/*
 * Host callbacks of tessera_init. The core calls them on the caller's thread,
 * inside the tessera_inch or tessera_inwd call that ends a scan.
 *
 * decoded: a scan decoded into *decode. Return the record of the reader that
 *   took it (the core copies it into the store) to have the scan analysed
 *   and kept; null drops the scan and thaws the core.
 * note: the scan's note (TESSERA_NOTE_SIZE bytes, the core's) to fill in.
 *   0 keeps the scan, non-zero drops it.
 * averaged: the scan is counted into the store and averaged; the averaging
 *   bits. 0 keeps it, non-zero takes it out again.
 * failed: an undecodable scan when the detect flags ask for those (bit 0).
 *   0 drops it and thaws the core; non-zero keeps it as a failed decode,
 *   which then goes on as a decoded scan does.
 */
typedef const reader_record *(*decoded_callback_fn)(scan_decode *decode);
typedef int (*note_callback_fn)(char *note);
typedef int (*averaged_callback_fn)(int averaging_bits);
typedef int (*failed_callback_fn)(scan_decode *decode);

/* tessera_init result of our own: a symbology failed to start. */
#define TESSERA_INIT_SYMBOLOGY_FAILED (-4)
/* Result of an export that ran out of memory. */
#define TESSERA_OUT_OF_MEMORY (-12)

/*
 * Process-wide state. The core keeps one set of state for the process:
 * the decode settings, the host callbacks, the core's own scan store, the
 * freeze flag, the input buffer, the element ring and the detection and
 * decode progress. The exports below name what they read or change of it.
 * None of them is safe to call from two threads at once.
 */

/*
 * Starts the core: creates the input buffer and the core's own store (both
 * once; the store lives until process exit), puts the general settings
 * back to their built-in values and reads settings_path (may be null) over
 * the settings, starts every symbology and keeps the four callbacks (each
 * may be null). Does not thaw the core. 0; -1 without a store; -2 the file
 * cannot be read or is not a version 4 settings file (the settings are left
 * as they were, the callbacks too); TESSERA_INIT_SYMBOLOGY_FAILED;
 * TESSERA_OUT_OF_MEMORY. Changes: settings, callbacks, store, input buffer.
 */
KESTREL_API int tessera_init(const char *settings_path, decoded_callback_fn decoded,
                             note_callback_fn note, averaged_callback_fn averaged,
                             failed_callback_fn failed);

/*
 * Reads a settings file over the current settings. 0; -1 null path, file
 * cannot be opened or has no version; 1 not a version 4 file;
 * TESSERA_OUT_OF_MEMORY. The settings change only on 0.
 */
KESTREL_API int tessera_readini(const char *settings_path);

/*
 * Reader input, 8-bit (tessera_inch; kept shifted left by 8) or 16-bit
 * samples (tessera_inwd). count > 0 replaces the input buffer with a copy of
 * the samples and returns 0; count <= 0 ends the scan: the detection passes
 * (detect_flags bits 1-9, or'ed with the settings' dflags; bit 0 reports
 * undecodable scans) run once over the buffer and hand each element to the
 * decoders. The end returns 0 when a scan was decoded and handed on, -1 when
 * the passes already ran over this buffer or the scan was dropped, else the
 * decode driver's last result (1 nothing found, 2 candidate, 3 undecodable,
 * 5 merged, 7 blocked). -1 at once while frozen, before tessera_init, for
 * more than 8192 samples or for null samples. mode bit 0 (generic
 * specification) is kept in the settings. Changes: input buffer, ring,
 * detection and decode state, the core's store, the freeze flag (set when a
 * scan is handed on); calls the host callbacks.
 */
KESTREL_API int tessera_inch(const uint8_t *samples, int count, int detect_flags, int mode);
KESTREL_API int tessera_inwd(const uint16_t *samples, int count, int detect_flags, int mode);

/* Lets the core take the next scan (clears the freeze flag). 0. */
KESTREL_API int tessera_thaw(void);

/*
 * The core's own store, which every scan lands in; null before
 * tessera_init. Owned by the core until process exit: read and change it,
 * never free it.
 */
KESTREL_API polyscan *tessera_data(void);

/*
 * A new, empty store of `slots` slots (1 to 65535), owned by the caller and
 * freed with tessera_freepolyscan. Null for another count or when memory
 * runs out. No process-wide state.
 */
KESTREL_API polyscan *tessera_newpolyscan(int slots);

/* Frees a store of tessera_newpolyscan; null and the core's own store are
 * left alone. */
KESTREL_API void tessera_freepolyscan(polyscan *store);

/*
 * Copies every record of one slot into another (the destination keeps its
 * own buffers, grown as needed). The cells copied; 0 for a null slot or when
 * memory runs out (nothing copied then). No process-wide state.
 */
KESTREL_API uint16_t tessera_copyscaninfo(scan_slot *destination, const scan_slot *source);

/*
 * 0 when two slots decoded the same symbol (symbology and character values;
 * for failed decodes, the text), else non-zero; 1 for a missing slot or
 * decode. No process-wide state.
 */
KESTREL_API int tessera_comparescaninfo(const scan_slot *a, const scan_slot *b);

/* The core's store: removes scan `index` and averages again. The scans
 * left; -1 without a store or for an index outside the scans. */
KESTREL_API int tessera_delscan(int index);

/* The core's store: no scans, no flags; empties the plug-in result list.
 * 0; -1 without a store. */
KESTREL_API int tessera_clear(void);

/*
 * The core's store: keeps at most `limit` scans (clamped to 1..65534),
 * growing to limit + 1 slots and dropping the scans beyond the limit. The
 * limit set; -1 without a store; TESSERA_OUT_OF_MEMORY.
 */
KESTREL_API int tessera_scanupto(int limit);

/*
 * Groups the store's scans by what they decoded, chooses the reference
 * scan and builds the average in view 0. The averaging bits (1 the newest
 * scan lies outside the chosen groups, 2 a stacked combination returned
 * non-zero, 4 a bad scan lies outside them); -1 for a null store or when
 * memory runs out. Reads the settings.
 */
KESTREL_API int tessera_average(polyscan *store);

/*
 * Writes the core's store to a scan file with `extra_length` extra bytes,
 * or, for -1 and a null extra, the plug-in results block. The file appears
 * whole or not at all. 0; -1 without a store; -101 no scans; -102 to -107
 * the file could not be written, with errno set to the system's reason;
 * TESSERA_OUT_OF_MEMORY. Reads the plug-in result list.
 */
KESTREL_API int tessera_save(const char *path, int extra_length, const char *extra);

/* Writes `store` as tessera_save does, with the plug-in results block once
 * tessera_plugins_init has run. Same results (-1 for a null store). */
KESTREL_API int tessera_savepsp(polyscan *store, const char *path);

/*
 * Why the calling thread's last tessera_save or tessera_savepsp failed, in
 * words for people ("No space left on device", "not a regular file" for a
 * FIFO at the name, "a link in a folder that other users can write is not
 * followed"), when it failed with `result` (-102 to -107) and left `error`
 * in errno; "" otherwise (it succeeded, or failed otherwise). Valid until
 * the thread's next save.
 */
KESTREL_API const char *tessera_save_reason(int result, int error);

/*
 * Reads a scan file into the core's store, which is left as it was when the
 * file fails. *extra_length is, in, the room of `extra` and, out, the extra
 * bytes read (0 on failure); a zero byte follows them. 0; -1 without a store
 * or the file cannot be opened; -2 to -13, -99 and -101 the file is not a
 * scan file of this version or is damaged; TESSERA_OUT_OF_MEMORY. After
 * tessera_plugins_init the plug-in result list is read from the extra bytes,
 * otherwise emptied. Re-runs the analysis as the settings' recalc asks.
 */
KESTREL_API int tessera_load(const char *path, unsigned *extra_length, char *extra);

/*
 * Keeps the plug-in and settings folders for plug-ins loaded on first use;
 * with enable, loads every ".qmx" plug-in of the folder at once and
 * configures each. 0; TESSERA_OUT_OF_MEMORY. Changes the plug-in table and
 * mode (read by tessera_savepsp and tessera_load).
 */
KESTREL_API int tessera_plugins_init(const char *plugin_folder, int enable, const char *settings_folder);

/*
 * Runs plug-in `name` (loading and configuring it on first use) on `data`.
 * The plug-in's result; 0 for a null name, a plug-in that cannot be found or
 * loaded, one that raised an exception or data longer than a plug-in with
 * only the classic entry takes; -1 when the table of 100 plug-ins is full. On a non-zero result *description and *output receive
 * texts owned by the core and valid until process exit. Changes the
 * plug-in table.
 */
KESTREL_API int tessera_plugin_run(const char *name, const char *data, const char **description,
                                   const char **output, int symbology, int display);

/*
 * What the loaded plug-in `name` answered when the core loaded its settings
 * (PlugInConfigure, pcaLoadSettings): 0 when it loaded them, or when it was
 * not asked or is not loaded; non-zero when it could not (a plug-in that
 * cannot show a window says why on the standard error), so that a host
 * without windows can fail the run instead of keeping answers made without
 * the plug-in's data.
 */
KESTREL_API int tessera_plugin_configured(const char *name);

/*
 * Entry `index` of the plug-in result list into the given pointers (each
 * may be null). The texts are the list's, valid until the entry is replaced
 * or the list emptied (tessera_clear, tessera_load). 0; -1 outside the list.
 */
KESTREL_API int tessera_plugin_result(int index, const char **name, const char **description,
                                      const char **output, int *result);

/* Entries in the plug-in result list. */
KESTREL_API int tessera_plugin_result_count(void);

/*
 * Adds a copy of a result to the list, or replaces the entry of the same
 * name (case ignored). Its index; -1 for a null name, a full list (99
 * entries) or when memory runs out.
 */
KESTREL_API int tessera_add_plugin_result(const char *name, const char *description,
                                          const char *output, int result);

/* The text of a decode error code; "Unknown" for a code without one. A
 * constant string. */
KESTREL_API const char *tessera_errmsg(int code);

/* The library's version text ("Unknown" when the build gives none). A
 * constant string. */
KESTREL_API const char *tessera_version_string(void);

#ifdef __cplusplus
}
#endif

#endif /* KESTREL_H */
