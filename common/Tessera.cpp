#include "Tessera.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Opens the file as the core opens a scan file: read only, never waiting
// on a FIFO. The descriptor of a regular file, else -1 with `reason` (the
// system's, or "not a regular file").
int OpenScanFile(const QString &path, QString &reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = QStringLiteral("not a regular file");
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool IsVersion1SavedScan(const QString &path)
{
    // u16 0, the block length (27 as written), the text's length byte and
    // its 26 characters.
    static constexpr char kMagic[] = "Qelvar Verifier Saved Scan";
    constexpr size_t kTextLength = sizeof kMagic - 1;
    QString reason;
    const int fd = OpenScanFile(path, reason);
    if (fd < 0)
        return false;
    unsigned char head[5 + kTextLength] = {};
    size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    const unsigned blockLength = head[2] | (head[3] << 8);
    return got == sizeof head && head[0] == 0 && head[1] == 0 && blockLength >= kTextLength + 1
           && head[4] == kTextLength && std::memcmp(head + 5, kMagic, kTextLength) == 0;
}

QString ScanLoadReason(int result, int error, const QString &path)
{
    if (result == -1) {
        QString reason;
        const int fd = OpenScanFile(path, reason);
        if (fd >= 0)
            ::close(fd);
        if (!reason.isEmpty())
            return reason;
    }
    if (result == -2 && IsVersion1SavedScan(path))
        return QStringLiteral("a version-1 saved scan (convert it into a stored scan with transmute)");
    return ScanLoadReason(result, error);
}
