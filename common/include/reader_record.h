/*
 * The reader record: what a reader reports about itself. The reader library
 * fills it and the core keeps a copy of it with every store, so both
 * interfaces (reader.h and kestrel.h) take it from here. A C header.
 */
#ifndef QV_READER_RECORD_H
#define QV_READER_RECORD_H

#include <stdint.h>

/*
 * 296 bytes, each field starting at the byte after the one before. The
 * programs' own record (TReaderInfo) adds two trailing fields that carry no
 * meaning here.
 */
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

#ifdef __cplusplus
static_assert(sizeof(reader_record) == 296, "the reader record is 296 bytes");
#else
_Static_assert(sizeof(reader_record) == 296, "the reader record is 296 bytes");
#endif

#endif /* QV_READER_RECORD_H */
