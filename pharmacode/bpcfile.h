// Tovrin's scan file (".bpc", an ini file) and the rendering of a scan in
// the suite's stored-scan format (".scn") that the core, tallyman and the
// verifier load.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "tovrinscan.h"

inline constexpr const char *kBpcMagic = "Qelvar Binary Pharmaceutical Code Verifier 1.0 Stored Scan";

// Status texts while saving ("Saving file %s...", "Written sample %d to %s",
// "File %s saved").
using StatusFn = std::function<void(const QString &)>;

// Writes the scan; an existing file of that name is kept as name + "~". A
// scan without a code (fewer than 2 x shortestCode records) is not saved.
// A failed write leaves the old file in place and says why in *error.
bool SaveScanFile(const QString &fileName, const TTovrinScan &scan, int shortestCode, const QString &lookupValue,
                  const StatusFn &status = {}, QString *error = nullptr);

// Reads a ".bpc" file into the scan (records as stored, not decoded again);
// false when the file is no Tovrin scan file (other magic), or when it
// cannot be read or is refused (a FIFO, a folder, far too long): then
// *error names the file and why.
bool LoadScanFile(const QString &fileName, TTovrinScan &scan, QString *error = nullptr);

// The stored-scan text, CR LF line ends; empty for a scan without records.
QStringList StoredScanLines(const TTovrinScan &scan);
// Not for a scan without a code, as the scan file.
// A failed write leaves the old file in place and says why in *error.
bool ExportStoredScan(const QString &fileName, const TTovrinScan &scan, int shortestCode, QString *error = nullptr);

// The file a save writes: the name as chosen, with the extension of the
// kind chosen (".bpc", or ".scn" for the stored-scan export) when it has
// none.
QString TovrinSavePath(const QString &chosen, bool storedScan);
