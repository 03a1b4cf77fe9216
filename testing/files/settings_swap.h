// Another operator who swaps a settings file for one of his own while our
// program reads it (renameat2 with RENAME_EXCHANGE in a loop). Here the swap
// happens at the very moment a test names: each time the file's bytes were
// read from the disk, or each time they were judged, so that a second read
// of the file, had the program made one, sees the other file.
#pragma once

#include "IniFiles.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <memory>

namespace qvtest {

// Exchanges the two names' files at once; where the file system cannot,
// through a third name (the same for a test, which does not race).
inline bool ExchangeFiles(const QString &a, const QString &b)
{
    const QByteArray x = QFile::encodeName(a), y = QFile::encodeName(b);
    if (::renameat2(AT_FDCWD, x.constData(), AT_FDCWD, y.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    const QByteArray z = y + ".swap";
    return ::rename(x.constData(), z.constData()) == 0 && ::rename(y.constData(), x.constData()) == 0
           && ::rename(z.constData(), y.constData()) == 0;
}

// While it lives, `file` and `other` change places each time `file` reaches
// `moment`, up to `times` times (-1: every time); Swaps() counts them.
class SwapSettingsAt {
public:
    SwapSettingsAt(TIniFile::Moment moment, const QString &file, const QString &other, int times = -1)
        : swaps_(std::make_shared<int>(0))
    {
        TIniFile::SetTestHook([moment, file = QDir::cleanPath(file), other, times,
                               swaps = swaps_](TIniFile::Moment now, const QString &name) {
            if (now == moment && QDir::cleanPath(name) == file && *swaps != times && ExchangeFiles(file, other))
                ++*swaps;
        });
    }
    ~SwapSettingsAt() { TIniFile::SetTestHook(nullptr); }
    SwapSettingsAt(const SwapSettingsAt &) = delete;
    SwapSettingsAt &operator=(const SwapSettingsAt &) = delete;
    int Swaps() const { return *swaps_; }

private:
    std::shared_ptr<int> swaps_;
};

}  // namespace qvtest
