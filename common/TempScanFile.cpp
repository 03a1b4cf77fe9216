// Kept apart from ScanUtils: it reaches the core's current store, and the
// other scan texts serve programs that only read stored records.
#include "ScanUtils.h"

#include <QDir>

QString TempScanFileName()
{
    QString folder = QDir::tempPath();
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder + ScanFileName(tessera_data(), true, false) + QStringLiteral(".scn");
}
