// libFuzzer target: any bytes as a Tovrin scan file (".bpc"). Whatever an
// old or damaged file holds, loading must keep its values inside the
// scan's tables, and what loaded must show, export and save.
#include "bpcfile.h"

#include "fuzz_support.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = qvfuzz::ScratchPath("bpcfile_fuzz", ".bpc");
    static const QString saved = QString::fromStdString(qvfuzz::ScratchPath("bpcfile_fuzz_saved", ".bpc"));
    static const QString exported = QString::fromStdString(qvfuzz::ScratchPath("bpcfile_fuzz", ".scn"));
    if (!qvfuzz::WriteFile(path, data, size))
        return 0;
    TTovrinScan scan;
    if (!LoadScanFile(QString::fromStdString(path), scan))
        return 0;
    if (scan.decode.records.size() != static_cast<size_t>(scan.decode.codeLength) + 1)
        qvfuzz::Fail("the records do not match the code length");
    // What the windows show of it.
    scan.StandardValue();
    scan.InverseValue();
    scan.when.toString();
    StoredScanLines(scan);
    // The shortest codes the settings allow.
    for (const int shortest : {1, 3}) {
        ExportStoredScan(exported, scan, shortest);
        SaveScanFile(saved, scan, shortest, QStringLiteral("lookup"));
    }
    QFile::remove(exported);
    QFile::remove(saved);
    QFile::remove(saved + u'~');
    return 0;
}
