#include "Tessera.h"

#include <cerrno>
#include <cstring>

QString SymbologyFamilyName(int symbology)
{
    const int index = symbology + 1;
    if (index < 0 || index >= static_cast<int>(std::size(SymbologyFamilyNames)))
        return QString();
    return QString::fromLatin1(SymbologyFamilyNames[index]);
}

QString DecodeFlagNames(uint32_t flags, const QString &separator)
{
    QString text;
    for (int bit = 0; bit < 32; ++bit) {
        if (flags & (1u << bit))
            text += QString::fromLatin1(DecodeFlagName[bit]) + separator;
    }
    return text;
}

QString CountedTextToString(const char_array &text)
{
    // The core's texts are 8-bit; each byte becomes one character.
    if (text.length <= 0 || !text.bytes)
        return QString();
    return QString::fromLatin1(text.bytes, text.length);
}

QString ScanSaveReason(int result, int error)
{
    // -102 to -107 name the step that failed; the reason is the system's.
    if (result <= -102 && result >= -107) {
        if (const char *reason = tessera_save_reason(result, error); reason && *reason)
            return QString::fromLocal8Bit(reason);
        return QString::fromLocal8Bit(std::strerror(error ? error : EIO));
    }
    switch (result) {
    case -101: return QStringLiteral("there are no scans to save");
    case -1: return QStringLiteral("there is no scan store");
    case TESSERA_OUT_OF_MEMORY: return QStringLiteral("out of memory");
    default: return QStringLiteral("error %1").arg(result);
    }
}

QString ScanLoadReason(int result, int error)
{
    switch (result) {
    case -1:
        return error ? QString::fromLocal8Bit(std::strerror(error))
                     : QStringLiteral("the file cannot be opened, or is no regular file");
    case -2: return QStringLiteral("not a stored scan");
    case -3: return QStringLiteral("a stored scan of a newer version of the software");
    case -13: return QStringLiteral("the file holds no scans");
    case -101: return QStringLiteral("its extra block is longer than the program takes");
    case -102: return QStringLiteral("its extra block is cut short");
    // The code of a damaged summary view is also the core's "out of memory".
    case TESSERA_OUT_OF_MEMORY: return QStringLiteral("the file is damaged, or memory ran out");
    default: return QStringLiteral("the file is damaged");
    }
}
