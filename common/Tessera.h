// Tessera: the programs' binding to the analysis core - its declarations
// (symb_e and the records read through tessera_data come from kestrel.h),
// the names of the decode flag bits and of the symbology families, and the
// core's counted texts as program strings.
#ifndef QV_COMMON_TESSERA_H
#define QV_COMMON_TESSERA_H

#include "kestrel.h"

#include <QString>

#include <cstdint>

// Resource strings of the decode flag names, in bit order.
inline constexpr const char *rscodetooshort = "Code too short";
inline constexpr const char *rssuboptimalpacking = "Sub-optimal packing";
inline constexpr const char *rseparity = "Parity error";
inline constexpr const char *rsendigit = "Illegal char";
inline constexpr const char *rseuaddon = "Unexpected or invalid addon";
inline constexpr const char *rseaddlen = "Addon length error";
inline constexpr const char *rsenochars = "No data in code";
inline constexpr const char *rsebadchar = "Bad character";
inline constexpr const char *rsestart = "No start";
inline constexpr const char *rsestop = "No stop";
inline constexpr const char *rsebadstart = "Bad start";
inline constexpr const char *rsebadcentre = "Bad centre guard";
inline constexpr const char *rsebadstop = "Bad stop";
inline constexpr const char *rseaddelim = "Addon delimiter error";
inline constexpr const char *rseuss = "Unexpected start/stop";
inline constexpr const char *rsestruct = "Invalid EAN/UPC";
inline constexpr const char *rsenocode = "Empty barcode";
inline constexpr const char *rsedecfail = "Decode failed";
inline constexpr const char *decodecd = "Incorrect Check Character";
inline constexpr const char *decodebadchar = "Bad Character";
inline constexpr const char *decodebadformat = "Bad Format";
inline constexpr const char *decodemargin = "Quiet zone infringement";
inline constexpr const char *decodebadsymb = "Incorrect Symbology";
inline constexpr const char *decodemismatch = "Mismatched Scan";
inline constexpr const char *decoderefdecode = "Reference Decode Algorithm failed";
inline constexpr const char *decodenegative = "Negative Image";
inline constexpr const char *decodewavelength = "Reader wavelength unknown";
inline constexpr const char *decodenodecode = "No decode";
inline constexpr const char *decodeelemdet = "Element Determination failed";
inline constexpr const char *decodetlm = "Transmitted Light Mode";

// The names of the 32 error bits of a scan's decode, bit 0 first.
inline constexpr const char *DecodeFlagName[32] = {
    rscodetooshort, rssuboptimalpacking, "Undefined",    rseparity,       rsendigit,      rseuaddon,
    rseaddlen,      rsenochars,          rsebadchar,     rsestart,        rsestop,        rsebadstart,
    rsebadcentre,   rsebadstop,          rseaddelim,     rseuss,          rsestruct,      rsenocode,
    rsedecfail,     decodecd,            decodebadchar,  decodebadformat, decodemargin,   decodebadsymb,
    decodemismatch, decoderefdecode,     decodenegative, decodewavelength, decodenodecode, decodeelemdet,
    decodetlm,      "Unknown",
};

// Symbology family names, indexed by symbology + 1.
inline constexpr const char *SymbologyFamilyNames[11] = {
    "Unknown", "EAN/UPC", "Code 39", "ITF", "Codabar", "Code 128", "GS1 Databar", "MSI Plessey", "Code 93", "PDF417", "",
};

// The family name of a symbology number; empty outside the table.
QString SymbologyFamilyName(int symbology);

// The name of every set bit from 0 to 31, each followed by the separator
// (so the text ends with one); empty for 0.
QString DecodeFlagNames(uint32_t flags, const QString &separator);

// Exactly length characters of the counted text, zero bytes included.
QString CountedTextToString(const char_array &text);

// Why tessera_save (or tessera_savepsp) failed with `result`, for the
// operator: when the file could not be written, the save routine's own
// words (tessera_save_reason, asked on the thread that saved), as every
// other file the programs write is refused with ("not a regular file", "a
// link in a folder that other users can write is not followed"), else the
// system's reason (`error`, the errno the call left); otherwise what the
// code means.
QString ScanSaveReason(int result, int error);

// Why tessera_load failed with `result`, for the operator: the system's
// reason (`error`, the errno the call left) when the file could not be
// opened, else what the code says of the file.
QString ScanLoadReason(int result, int error);

// The same for the file `path` that failed: a file that cannot be opened
// is looked at again for what the system says of it ("not a regular file"
// for a FIFO, a device or a folder, which the core does not read), and a
// file that is no stored scan is named as a version-1 saved scan when it is
// one, with the converter that turns it into a stored scan.
QString ScanLoadReason(int result, int error, const QString &path);

// Whether the file begins as a version-1 saved scan does: a 16-bit zero and
// the counted text "Qelvar Verifier Saved Scan" in its block. Only a regular
// file is read.
bool IsVersion1SavedScan(const QString &path);

#endif
