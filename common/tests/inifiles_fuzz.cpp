// libFuzzer target: any bytes as a settings file. Reading must stay inside
// the text whatever it holds, and a write must change only what it names:
// every other key reads the same before and after a write and a delete.
#include "IniFiles.h"

#include "fuzz_support.h"

#include <QFile>

#include <utility>
#include <vector>

namespace {

struct Entry {
    QString section, key;
    QByteArray value;
};

// Every key the reader finds (the first section of each name, as reads
// do), with the typed reads over each.
std::vector<Entry> ReadAll(const TIniFile &ini)
{
    std::vector<Entry> entries;
    for (const QString &section : ini.ReadSections()) {
        ini.ReadSectionValues(section);
        for (const QString &key : ini.ReadSection(section)) {
            entries.push_back({section, key, ini.ReadRaw(section, key, QByteArray())});
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
            ini.ReadFloat(section, key, 0);
            ini.ReadFloat(section, key, 0, u',');
            if (!ini.ValueExists(section, key))
                qvfuzz::Fail("a key the section lists does not exist");
        }
    }
    return entries;
}

bool Same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void ExpectUnchanged(const TIniFile &ini, const std::vector<Entry> &before, const QString &section, const QString &key,
                     const char *after)
{
    for (const Entry &e : before) {
        if (Same(e.section, section) && Same(e.key, key))
            continue;
        if (ini.ReadRaw(e.section, e.key, QByteArrayLiteral("\x01missing")) != e.value)
            qvfuzz::Fail(
                QStringLiteral("[%1] %2 changed after %3").arg(e.section, e.key, QLatin1String(after)).toStdString());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = qvfuzz::ScratchPath("inifiles_fuzz", ".ini");
    if (!qvfuzz::WriteFile(path, data, size))
        return 0;
    TIniFile ini(QString::fromStdString(path));
    const std::vector<Entry> before = ReadAll(ini);
    // Bytes that a byte-order mark calls Unicode and that are not (or hold
    // letters Windows-1252 lacks) read as nothing and are never written over.
    if (!ini.ReadError().isEmpty()) {
        if (!before.empty())
            qvfuzz::Fail("a file not read holds keys");
        if (ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("written")))
            qvfuzz::Fail("a file not read was written over");
        QFile::remove(QString::fromStdString(path));
        return 0;
    }

    const QString section = QStringLiteral("Fuzz"), key = QStringLiteral("Key");
    if (!ini.WriteString(section, key, QStringLiteral("written")))
        qvfuzz::Fail("the write failed: " + ini.LastError().toStdString());
    if (ini.ReadString(section, key, QString()) != QLatin1String("written"))
        qvfuzz::Fail("the written key does not read back");
    ExpectUnchanged(ini, before, section, key, "a write");

    if (!ini.DeleteKey(section, key))
        qvfuzz::Fail("the delete failed: " + ini.LastError().toStdString());
    ExpectUnchanged(ini, before, section, key, "a delete");
    ReadAll(ini);
    QFile::remove(QString::fromStdString(path));
    return 0;
}
