/*
 * Carries out the converter's actions between version-1 files, held in AllResults, and the
 * analysis core's scan store, reached through tessera_data, tessera_load and tessera_save. source_
 * records which of the two the last successful open filled, and SaveOld uses it to choose between
 * writing AllResults as read and first converting the store into it. Messages go through Show,
 * which quiet calls suppress, while LastError keeps the reason for each failure. Memo holds the
 * store's extra block as lines, decoded from and encoded to Windows-1252 wherever it crosses to
 * the core.
 */
#include "Transmute.h"

#include "CommaText.h"
#include "Convert.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "Win1252.h"

#include <kestrel.h>

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>

namespace {

// Capacity of the buffer that tessera_load fills with the extra block; length passes it in and
// comes back with the size the core reports.
constexpr unsigned kExtraCapacity = 4096;

// The version-1 reader and the core take paths as bytes in the file system's encoding, so a name
// with non-ASCII letters reaches the same file.
std::string NativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// A message of the version-1 reader: it names files by their paths, in the
// file system's encoding, and quotes the file's own texts, in
// Windows-1252. A path with accented letters must read as it was typed.
QString MessageText(const std::string &bytes)
{
    // A message that decodes as UTF-8 without error is taken as such; any invalid sequence, such
    // as a lone byte above 0x7F from a quoted Windows-1252 text, makes the whole message read as
    // Windows-1252 instead.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return utf8.hasError() ? Win1252ToString(bytes) : text;
}

}  // namespace

TTransmute::TTransmute()
{
    // Every message from the version-1 reader is decoded and routed through this object's Show, so
    // it reaches the same ShowMessage as the converter's own messages.
    AllResults.ShowMessage = [this](const std::string &message) { Show(MessageText(message)); };
}

void TTransmute::Show(const QString &message, bool quiet)
{
    // Nothing is shown for quiet calls or while no ShowMessage is set; LastError still holds the
    // reason.
    if (!quiet && ShowMessage)
        ShowMessage(message);
}

bool TTransmute::OpenOld(const QString &path)
{
    // Loaded quietly so that the reader's message is not shown before JudgeStoredScan may replace
    // it; only the final LastError is shown.
    const bool loaded = AllResults.LoadFromFile(NativePath(path), true);
    LastError = MessageText(AllResults.LastError);
    if (!loaded) {
        JudgeStoredScan(path);
        Show(LastError);
        return false;
    }
    // A very-old file still counts as opened; the notice only informs.
    if (AllResults.VeryOld)
        Show(Format(QStringLiteral("File \"%s\" is a very old format."), {path}));
    source_ = TSource::Version1;
    return true;
}

void TTransmute::JudgeStoredScan(const QString &path)
{
    // The core reads a file only into its store, which holds what the
    // window would save: only an empty one is read into, and emptied again.
    polyscan *store = tessera_data();
    // Only a file the reader flagged as beginning like a stored scan is judged, and only when a
    // store exists; otherwise LastError stays the reader's reason.
    if (!AllResults.BeginsAsStoredScan || !store)
        return;
    // A store holding scans is not loaded into, so the scans the window holds are kept.
    if (store->count > 0) {
        // Not read: what is known is how it begins.
        LastError = Format(QStringLiteral("The file \"%s\" begins as a stored scan in the current format, not a "
                                          "version-1 saved scan: it needs no conversion (Open Stored Scan... reads it "
                                          "if it is whole)"),
                           {path});
        return;
    }
    // A trial load with no extra-block buffer, cleared at once whatever the result so the store is
    // empty again; a result of 0 means a whole stored scan and leaves LastError as it was.
    const int result = tessera_load(QFile::encodeName(path).constData(), nullptr, nullptr);
    tessera_clear();
    if (result == 0)
        return;
    // The reader's own reason for a file whose lines stop short (a newer
    // version, a damaged block) would name what the file is not.
    LastError = Format(QStringLiteral("The file \"%s\" begins as a stored scan but is cut short or damaged: it is no "
                                      "readable stored scan, and there is nothing to convert"),
                       {path});
}

bool TTransmute::OpenNew(const QString &path)
{
    QByteArray extra(kExtraCapacity, '\0');
    unsigned length = kExtraCapacity;
    // errno is cleared so that the value read right after the call belongs to this load;
    // ScanLoadReason combines it with the result code.
    errno = 0;
    const int result = tessera_load(QFile::encodeName(path).constData(), &length, extra.data());
    const int error = errno;
    if (result != 0) {
        Memo.clear();
        LastError = Format(QStringLiteral("Tessera.LoadScan returns %d (%s)"), {result, ScanLoadReason(result, error)});
        Show(LastError);
        return false;
    }
    // The min keeps the read within the buffer even if length comes back larger than
    // kExtraCapacity; the text is then split at commas into memo lines.
    Memo = SplitCommaText(Win1252ToString(extra.constData(), std::min<qsizetype>(length, kExtraCapacity)));
    source_ = TSource::Store;
    return true;
}

bool TTransmute::CanSaveOld()
{
    const polyscan *store = tessera_data();
    // Store needs at least one scan in the store, Version1 a header count of at least 1, and None
    // is never ready.
    const bool scans = source_ == TSource::Store ? store && store->count > 0
                                                 : source_ == TSource::Version1 && AllResults.Header.Count >= 1;
    if (scans)
        return true;
    LastError = QStringLiteral("There are no scans to save: open a version-1 scan or a stored scan first.");
    Show(LastError);
    return false;
}

bool TTransmute::SaveOld(const QString &path)
{
    if (!CanSaveOld())
        return false;
    std::string error;
    if (source_ == TSource::Store) {
        // CanSaveOld found the store holding scans.
        const polyscan &store = *tessera_data();
        std::vector<std::string> memo;
        // Memo lines go back to Windows-1252 bytes for the converter.
        for (const QString &line : std::as_const(Memo))
            memo.push_back(StringToWin1252(line).toStdString());
        // On success AllResults is overwritten with the converted scans, which SaveToFile below
        // writes.
        if (!ConvertFromStore(store, memo, AllResults, error)) {
            LastError = Format(QStringLiteral("The scans cannot be saved as version 1: %s"), {Win1252ToString(error)});
            Show(LastError);
            return false;
        }
    }
    if (AllResults.SaveToFile(NativePath(path))) {
        Show(Format(QStringLiteral("The version-1 scan was saved as \"%s\"."), {path}));
        return true;
    }
    LastError = MessageText(AllResults.LastError);
    Show(LastError);
    return false;
}

int TTransmute::SaveStore(const QString &path)
{
    // Memo joined into comma text and encoded as Windows-1252, the reverse of OpenNew's decoding.
    const QByteArray extra = StringToWin1252(CommaText(Memo));
    errno = 0;
    const int result =
        tessera_save(QFile::encodeName(path).constData(), static_cast<int>(extra.size()), extra.constData());
    // errno is saved at once, before other calls can change it, for SaveFailureText.
    saveError_ = errno;
    return result;
}

QString TTransmute::SaveFailureText(const QString &path, int result) const
{
    // The verifier's words for a scan file it cannot write.
    return Format(QStringLiteral("Save of file \"%s\" failed (%d): %s"),
                  {path, result, ScanSaveReason(result, saveError_)});
}

bool TTransmute::SaveNew(const QString &path)
{
    const int result = SaveStore(path);
    if (result == 0) {
        Show(Format(QStringLiteral("The stored scan was saved as \"%s\"."), {path}));
        return true;
    }
    LastError = SaveFailureText(path, result);
    Show(LastError);
    return false;
}

bool TTransmute::ConvertToStore(bool quiet)
{
    polyscan *store = tessera_data();
    if (!store) {
        LastError = QStringLiteral("The analysis core has no scan store");
        Show(LastError, quiet);
        return false;
    }
    std::vector<std::string> lines;
    std::string error;
    // The global ConvertToStore, not this member: it fills the store from AllResults and returns
    // the memo lines.
    if (!::ConvertToStore(AllResults, *store, lines, error)) {
        LastError = Win1252ToString(error);
        Show(LastError, quiet);
        return false;
    }
    // Memo is replaced only after a successful conversion.
    Memo.clear();
    for (const std::string &line : lines)
        Memo << Win1252ToString(line);
    return true;
}

bool TTransmute::OldToNew()
{
    return ConvertToStore(false);
}

void TTransmute::NewToOld()
{
    Show(QStringLiteral("Sorry. Converting from version 2.0 to version 1.x scanfiles is not implemented"));
}

bool TTransmute::ConvertFiles(const QString &oldPath, const QString &newPath, bool quiet)
{
    // Load, conversion and save run in this order, and each failure returns before the next step,
    // so no new file is written unless both earlier steps succeed.
    if (!AllResults.LoadFromFile(NativePath(oldPath), true)) {
        // The reader's reason says what is wrong with which file; the
        // call that failed means nothing to an operator.
        LastError = MessageText(AllResults.LastError);
        JudgeStoredScan(oldPath);
        Show(LastError, quiet);
        return false;
    }
    if (!ConvertToStore(quiet))
        return false;
    const int result = SaveStore(newPath);
    if (result != 0) {
        LastError = SaveFailureText(newPath, result);
        Show(LastError, quiet);
        return false;
    }
    // Cleared on success so a caller reads no stale reason.
    LastError.clear();
    return true;
}

int RunConversion(const QString &oldPath, const QString &newPath)
{
    TTransmute transmute;
    const bool converted = transmute.ConvertFiles(oldPath, newPath, true);
    // The very-old notice goes to standard error even though the conversion ran quietly.
    if (converted && transmute.AllResults.VeryOld)
        std::fprintf(stderr, "%s\n",
                     Format(QStringLiteral("File \"%s\" is a very old format."), {oldPath}).toLocal8Bit().constData());
    if (!converted) {
        std::fprintf(stderr, "%s\n", transmute.LastError.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
