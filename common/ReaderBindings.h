// ReaderBindings: the programs' binding to the reader library - the reader
// information record, reading it, and the texts of reader errors and types.
#ifndef QV_COMMON_READER_BINDINGS_H
#define QV_COMMON_READER_BINDINGS_H

#include "reader.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// The library's 296-byte record followed by two fields of the programs' own,
// which the library never fills and which carry no meaning (299 bytes).
// A TReaderInfo is a reader_record, so it goes to reader_info and back to the
// core's decoded callback as it is.
#pragma pack(push, 1)
struct TReaderInfo : reader_record {
    uint16_t TrailingWord;
    uint8_t TrailingByte;
};
#pragma pack(pop)

static_assert(sizeof(reader_record) == 296);
static_assert(sizeof(TReaderInfo) == 299);
static_assert(offsetof(reader_record, SerialNumber) == 0 && offsetof(reader_record, FirmwareVers) == 2
              && offsetof(reader_record, ProgChecksum) == 4 && offsetof(reader_record, BootCheckSum) == 6
              && offsetof(reader_record, Resolution) == 8 && offsetof(reader_record, Wavelength) == 10
              && offsetof(reader_record, SizeOfSample) == 12 && offsetof(reader_record, NumOfSamples) == 16
              && offsetof(reader_record, ReaderType) == 18 && offsetof(reader_record, MotivePower) == 22
              && offsetof(reader_record, calmin) == 26 && offsetof(reader_record, calmax) == 28
              && offsetof(reader_record, admin) == 30 && offsetof(reader_record, admax) == 32
              && offsetof(reader_record, lastcal) == 34 && offsetof(reader_record, CertifiedOn) == 38
              && offsetof(reader_record, CertifiedBy) == 42);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(TReaderInfo, TrailingWord) == 296 && offsetof(TReaderInfo, TrailingByte) == 298);
#pragma GCC diagnostic pop

struct TReaderErrorDesc {
    int Code;
    const char *Text;
};

// Resource strings.
inline constexpr const char *ReaderError600 = "Error opening temporary file";
inline constexpr const char *ReaderError601 = "Error writing calibration file";
inline constexpr const char *ReaderError602 = "Error writing reader info";
inline constexpr const char *ReaderError603 = "Error opening new calibration file";
inline constexpr const char *ReaderError604 = "Error copying calibration records";
inline constexpr const char *ReaderError605 = "Error closing backup file";
inline constexpr const char *ReaderError606 = "Error opening backup file";
inline constexpr const char *ReaderError607 = "Error closing backup file";
inline constexpr const char *ReaderError608 = "Error deleting temporary file";
inline constexpr const char *ReaderError610 = "Error opening calibration file";
inline constexpr const char *ReaderErrorUnknown = "Unknown error";

// -600 to -608 and -610 (-609 has no entry).
inline constexpr TReaderErrorDesc ReaderErrors[10] = {
    {-600, ReaderError600}, {-601, ReaderError601}, {-602, ReaderError602}, {-603, ReaderError603},
    {-604, ReaderError604}, {-605, ReaderError605}, {-606, ReaderError606}, {-607, ReaderError607},
    {-608, ReaderError608}, {-610, ReaderError610},
};

// The active reader's serial number, 0 when no record is to be had.
uint16_t ReaderSerial();
// The active reader's record; all zeros when the library gives none.
void GetReaderInfo(TReaderInfo &info);
bool ReaderInfoAvailable();
// "-605: Error closing backup file", or "Unknown error: -609".
QString ReaderErrorText(int code);
// The text of a failed reader_calib's result, followed by the library's
// reason when the calibration file could not be written:
// "-610: Error opening calibration file: Permission denied".
QString ReaderCalibErrorText(int code);
// The library's text on the last reader_calib alone: why it failed, or,
// after a success, which of the shared and the operator's own log did not
// take it, and why (empty: nothing to say).
QString ReaderCalibReason();
// Where the active reader's calibration in force comes from
// (reader_calib_from): a line of a calibration log, or the reader's own.
struct TCalibrationOrigin {
    bool Found = false;   // a log's line; otherwise the reader's own calibration
    bool Own = true;      // the operator's own latest calibration of the reader
    int Line = 0;         // from 1
    qint64 Date = -1;     // the line's date, seconds since 1970
    qint64 OwnDate = -1;  // the operator's own latest calibration's; -1: none
    QString Log;
    // What the line says after its values (who calibrated, with which
    // symbol): any program of the group may have written it, so control
    // and format characters are blanks and it is cut to 200 characters.
    QString Note;
};
// All defaults when no reader is active.
TCalibrationOrigin ReaderCalibrationOrigin();
// What a code of the reader library's results means, for a text that would
// otherwise show it bare: -4 "no scan came within the reader's time-out";
// empty for a code without a meaning of its own.
QString ReaderCodeReason(int code);
// 0 "Unknown", 1 "Wand", 2 "CCD", 3 "Laser", other "not detected".
QString ReaderTypeName(int type);
// A reader's serial number as the programs show it: four upper-case
// hexadecimal digits at least ("%.4x"), "002B", "1A2B".
QString Hex4(unsigned value);

#endif
