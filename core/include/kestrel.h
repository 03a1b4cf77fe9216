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

/*
 * The reader record as the reader library fills it: 296 bytes, each field
 * starting at the byte after the one before. The programs' own record
 * (TReaderInfo) adds two trailing fields that carry no meaning here.
 */
#ifndef QV_READER_RECORD_DEFINED
#define QV_READER_RECORD_DEFINED
#pragma pack(push, 1)
typedef struct reader_record {
    uint16_t SerialNumber;
    uint16_t FirmwareVers;
    uint16_t ProgChecksum;
    uint16_t BootCheckSum;
    uint16_t Resolution;    /* optical spot, thousandths of a millimetre */
    uint16_t Wavelength;    /* nm; 0 unknown, 0xFFFF transmitted light */
    int32_t SizeOfSample;   /* distance between samples, nanometres */
    uint16_t NumOfSamples;
    int32_t ReaderType;     /* 0 unknown, 1 wand, 2 CCD, 3 laser */
    int32_t MotivePower;    /* 0 unknown, 1 hand, 2 hand (clocked), 3 clocked, 4 motor */
    uint16_t calmin;
    uint16_t calmax;
    uint16_t admin;
    uint16_t admax;
    int32_t lastcal;
    int32_t CertifiedOn;
    char CertifiedBy[254];
} reader_record;
#pragma pack(pop)
#endif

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

/* Host callbacks of tessera_init. */
typedef const reader_record *(*decoded_callback_fn)(scan_decode *decode);
typedef int (*note_callback_fn)(char *note);
typedef int (*averaged_callback_fn)(int averaging_bits);
typedef int (*failed_callback_fn)(scan_decode *decode);

/* tessera_init result of our own: a symbology failed to start. */
#define TESSERA_INIT_SYMBOLOGY_FAILED (-4)
/* Result of an export that ran out of memory. */
#define TESSERA_OUT_OF_MEMORY (-12)

KESTREL_API int tessera_init(const char *settings_path, decoded_callback_fn decoded,
                             note_callback_fn note, averaged_callback_fn averaged,
                             failed_callback_fn failed);
KESTREL_API int tessera_readini(const char *settings_path);
KESTREL_API int tessera_inch(const uint8_t *samples, int count, int detect_flags, int mode);
KESTREL_API int tessera_inwd(const uint16_t *samples, int count, int detect_flags, int mode);
KESTREL_API int tessera_thaw(void);
KESTREL_API polyscan *tessera_data(void);
KESTREL_API polyscan *tessera_newpolyscan(int slots);
KESTREL_API void tessera_freepolyscan(polyscan *store);
KESTREL_API uint16_t tessera_copyscaninfo(scan_slot *destination, const scan_slot *source);
KESTREL_API int tessera_comparescaninfo(const scan_slot *a, const scan_slot *b);
KESTREL_API int tessera_delscan(int index);
KESTREL_API int tessera_clear(void);
KESTREL_API int tessera_scanupto(int limit);
KESTREL_API int tessera_average(polyscan *store);
KESTREL_API int tessera_save(const char *path, int extra_length, const char *extra);
KESTREL_API int tessera_savepsp(polyscan *store, const char *path);
KESTREL_API int tessera_load(const char *path, unsigned *extra_length, char *extra);
KESTREL_API int tessera_plugins_init(const char *plugin_folder, int enable, const char *settings_folder);
KESTREL_API int tessera_plugin_run(const char *name, const char *data, const char **description,
                                   const char **output, int symbology, int display);
KESTREL_API int tessera_plugin_result(int index, const char **name, const char **description,
                                      const char **output, int *result);
KESTREL_API int tessera_plugin_result_count(void);
KESTREL_API int tessera_add_plugin_result(const char *name, const char *description,
                                          const char *output, int result);
KESTREL_API const char *tessera_errmsg(int code);
KESTREL_API const char *tessera_version_string(void);

#ifdef __cplusplus
}
#endif

#endif /* KESTREL_H */
