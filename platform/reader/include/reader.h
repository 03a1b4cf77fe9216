/*
 * The verifier reader library: finds readers, activates one with its
 * calibration, delivers its scans through a callback and calibrates it.
 *
 * Results: 0 success, else a negative code (below). Every callback runs on the
 * caller's thread, inside the call that triggers it. A scan arrives as one
 * scan callback holding all its samples (at most READER_MAX_SAMPLES), then one
 * with a count of 0 that ends it.
 */
#ifndef QV_READER_H
#define QV_READER_H

#include <stdint.h>

#include "reader_record.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(READER_BUILDING)
#define READER_API __attribute__((visibility("default")))
#else
#define READER_API
#endif

/* Results and codes. */
#define READER_OK 0
#define READER_TIMEOUT (-4)             /* reader_getscan: no scan came in time */
#define READER_ERR_NOT_ACTIVE (-101)    /* no active reader */
#define READER_ERR_ARGUMENT (-102)      /* a missing callback, or calibration values without meaning */
#define READER_ERR_NOT_STARTED (-103)   /* active, but reader_start was not called */
#define READER_ERR_SETTINGS (-105)      /* the reader settings file cannot be read */
#define READER_ERR_IN_USE (-106)        /* enumeration id: the port is used by another program */
#define READER_ERR_CANCELLED (-108)     /* the log callback asked the library to stop */
#define READER_ERR_UNKNOWN (-111)       /* enumeration id: something unknown answers on the port */
#define READER_ERR_INACTIVE (-115)      /* enumeration id: the port does not answer */
#define READER_ERR_NOT_AVAILABLE (-701) /* reader_getscan is not available on this reader */
/* Calibration file errors (reader_calib). */
#define READER_ERR_TEMP_OPEN (-600)
#define READER_ERR_CALIB_WRITE (-601)
#define READER_ERR_INFO_WRITE (-602)
#define READER_ERR_NEW_CALIB_OPEN (-603)
#define READER_ERR_CALIB_COPY (-604)
#define READER_ERR_BACKUP_CLOSE (-605)
#define READER_ERR_BACKUP_OPEN (-606)
#define READER_ERR_BACKUP_CLOSE2 (-607)
#define READER_ERR_TEMP_DELETE (-608)
#define READER_ERR_CALIB_OPEN (-610)

/* The largest scan the library delivers in one callback. */
#define READER_MAX_SAMPLES 8192

/* Scan callback codes besides a positive count. */
#define READER_SCAN_END 0
#define READER_SCAN_NOTHING (-1)
#define READER_SCAN_ERROR (-2)

/* A line for the reader log; a non-zero result asks the library to stop. */
typedef int (*reader_log_callback)(const char *text);
/* Once per port found: id (below 0 an unusable port), port name, its record or none. */
typedef int (*reader_enum_callback)(int id, const char *port, const reader_record *record);
/* Samples of a scan (count > 0), its end (0), or a code (below 0). */
typedef int (*reader_scan_callback)(const uint8_t *samples, int count);

/* Number of readers found (ports that answer with a record), or a code. */
READER_API int reader_enumerate(reader_log_callback log, reader_enum_callback enumerate, const char *settings_path,
                                int rescan);
READER_API int reader_activate(reader_log_callback log, const char *calibration_path, const char *settings_path, int id,
                               int flags);
READER_API int reader_start(reader_scan_callback scan);
/* Never blocks; delivers at most one due scan. */
READER_API int reader_poll(void);
/* Waits for one scan up to the reader's time-out: 0 taken, READER_TIMEOUT, or a code. */
READER_API int reader_getscan(void);
READER_API int reader_info(reader_record *record);
/* The next scans are raw, until reader_calib or a new activation. */
READER_API int reader_uncal(void);
/* Records the calibration in the file and in the operator's own log of that
   name beside the reader settings of the activation, then puts it in force;
   when it cannot be recorded (any code), the calibration before stays in
   force. Values that would not calibrate the reader (admin < calmin < calmax
   < admax fails, or calmin and calmax lie less than one step of the 8-bit
   samples, 256, apart) are refused with READER_ERR_ARGUMENT. When only one
   of the two logs takes it: 0, and reader_calib_reason says so. Every
   activation reads both logs; the newest date wins, but no line dated after
   the moment it is read, nor one written before the operator's own latest
   calibration. */
READER_API int reader_calib(uint16_t rmin, uint16_t rmax, float card_min, float card_max, const char *calibration_path,
                            int32_t scan_time, const char *log_line);
/* Why the last reader_calib could not store the calibration in its file, or
   refused its values, for people ("Permission denied"); after 0, which of
   the two logs did not take it, and why (else empty). Copies at most
   size - 1 bytes and a NUL into text; returns the reason's whole length. */
READER_API int reader_calib_reason(char *text, int size);

/* Where the active reader's calibration in force comes from. */
typedef struct reader_calib_origin {
    int32_t found;       /* 1: a calibration log's line; 0: the reader's own calibration */
    int32_t own;         /* 1: the operator's own latest calibration of the reader: his own
                            log's newest line, one he has just made, or a line of the only
                            log there is; 0: a newer line of the shared log than his latest */
    int32_t line;        /* the line's number in its log, from 1 */
    int32_t lastcal;     /* the line's date, seconds since 1970 */
    int32_t own_lastcal; /* the date of the operator's own latest calibration of the reader
                            (his own log's newest line); -1: none */
    char log[4096];      /* the log's path, NUL-terminated (cut when longer) */
    char note[1024];     /* the line after its values (who calibrated, with which symbol),
                            NUL-terminated, cut when longer */
} reader_calib_origin;

/* Fills *origin for the active reader: 0, or READER_ERR_NOT_ACTIVE. */
READER_API int reader_calib_from(reader_calib_origin *origin);
READER_API int reader_stop(void);

#ifdef __cplusplus
}
#endif

#endif /* QV_READER_H */
