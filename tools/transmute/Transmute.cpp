#include "Transmute.h"

#include "CommaText.h"
#include "Convert.h"
#include "TextFormat.h"
#include "Win1252.h"

#include <kestrel.h>

#include <QFile>

#include <cstdio>

namespace {

constexpr unsigned kExtraCapacity = 4096;

std::string NativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

TTransmute::TTransmute()
{
    AllResults.ShowMessage = [this](const std::string &message) { Show(Win1252ToString(message)); };
}

void TTransmute::Show(const QString &message, bool quiet)
{
    if (!quiet && ShowMessage)
        ShowMessage(message);
}

bool TTransmute::OpenOld(const QString &path)
{
    const bool loaded = AllResults.LoadFromFile(NativePath(path), false);
    LastError = Win1252ToString(AllResults.LastError);
    return loaded;
}

bool TTransmute::OpenNew(const QString &path)
{
    QByteArray extra(kExtraCapacity, '\0');
    unsigned length = kExtraCapacity;
    const int result = tessera_load(QFile::encodeName(path).constData(), &length, extra.data());
    if (result != 0) {
        Memo.clear();
        LastError = Format(QStringLiteral("Tessera.LoadScan returns %d"), {result});
        Show(LastError);
        return false;
    }
    Memo = SplitCommaText(Win1252ToString(extra.constData(), std::min<qsizetype>(length, kExtraCapacity)));
    return true;
}

bool TTransmute::SaveOld(const QString &path)
{
    if (AllResults.SaveToFile(NativePath(path))) {
        Show(Format(QStringLiteral("The version-1 scan was saved as \"%s\"."), {path}));
        return true;
    }
    LastError = Win1252ToString(AllResults.LastError);
    Show(LastError);
    return false;
}

int TTransmute::SaveStore(const QString &path)
{
    const QByteArray extra = StringToWin1252(CommaText(Memo));
    return tessera_save(QFile::encodeName(path).constData(), static_cast<int>(extra.size()), extra.constData());
}

bool TTransmute::SaveNew(const QString &path)
{
    const int result = SaveStore(path);
    if (result == 0) {
        Show(Format(QStringLiteral("The stored scan was saved as \"%s\"."), {path}));
        return true;
    }
    LastError = Format(QStringLiteral("Tessera.Save(%s) failed: %d"), {path, result});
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
    if (!::ConvertToStore(AllResults, *store, lines, error)) {
        LastError = Win1252ToString(error);
        Show(LastError, quiet);
        return false;
    }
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
    if (!AllResults.LoadFromFile(NativePath(oldPath), true)) {
        LastError = Win1252ToString(AllResults.LastError) + u'\n' +
                    Format(QStringLiteral("AllResults.LoadFromFile(%s) failed"), {oldPath});
        Show(LastError, quiet);
        return false;
    }
    if (!ConvertToStore(quiet))
        return false;
    const int result = SaveStore(newPath);
    if (result != 0) {
        LastError = Format(QStringLiteral("Tessera.Save(%s) failed: %d"), {newPath, result});
        Show(LastError, quiet);
        return false;
    }
    LastError.clear();
    return true;
}

int RunConversion(const QString &oldPath, const QString &newPath)
{
    TTransmute transmute;
    const bool converted = transmute.ConvertFiles(oldPath, newPath, true);
    if (converted && transmute.AllResults.VeryOld)
        std::fprintf(stderr, "%s\n",
                     Format(QStringLiteral("File \"%s\" is a very old format."), {oldPath}).toLocal8Bit().constData());
    if (!converted) {
        std::fprintf(stderr, "%s\n", transmute.LastError.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
