#include "scansession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "pluginresults.h"
#include "settings.h"

QString ScansText(int count)
{
    return Format(count == 1 ? QStringLiteral("%d scan") : QStringLiteral("%d scans"), {count});
}

// ---- the scan road's decisions ----

TScanAdmission AdmitScan(const polyscan *store, uint16_t serial, bool autoclear)
{
    if (!store || store->count <= 0)
        return TScanAdmission::Admit;
    // A single-scan store takes each scan in the last one's place, whichever
    // reader took it. Its one scan is a whole set: "Automatically clear
    // scans" replaces it as it replaces a full set, so that a set that was
    // not saved goes only when the operator says so.
    if (store->limit <= 1)
        return autoclear ? TScanAdmission::ReplaceFullSet : TScanAdmission::Admit;
    // The scans of a set are averaged: they must come from one reader.
    if (store->reader && store->reader->SerialNumber != serial)
        return TScanAdmission::SerialsDiffer;
    if (store->count >= store->limit)
        return autoclear ? TScanAdmission::ReplaceFullSet : TScanAdmission::StoreFull;
    return TScanAdmission::Admit;
}

TReaderCalibration ReaderCalibrationState(const reader_record &r, const TVerifierSettings &settings,
                                          const QDateTime &now)
{
    if (r.calmin == r.admin && r.calmax == r.admax)
        return TReaderCalibration::NotCalibrated;
    if (r.admin < r.calmin && r.calmax < r.admax)
        return settings.CalibrationCurrent(UnixTimeToDateTime(r.lastcal), now) ? TReaderCalibration::Good
                                                                               : TReaderCalibration::Expired;
    return TReaderCalibration::Bad;
}

bool AverageDecoded(const polyscan *store)
{
    return store && store->views && store->views[0].symbology && *store->views[0].symbology >= 0;
}

bool CombinationPending(const polyscan *store)
{
    if (!AverageDecoded(store))
        return false;
    const scan_analysis &average = store->views[0];
    const char_array *text = average.text;
    // Until the stitch decodes the symbol, a PDF417 average holds a dump of
    // the codewords read so far (its text tag -1); DataBar rows joined so
    // far end with "|".
    if (*average.symbology == SYMB_PDF417)
        return !text || text->tag < 0;
    if (*average.symbology == SYMB_RSS)
        return text && text->bytes && text->length > 0 && text->bytes[text->length - 1] == '|';
    return false;
}

TCodeStep CodeCompletion(const polyscan *store, int averagingBits, bool codeComplete)
{
    if (averagingBits & 2)
        return TCodeStep::Reset;
    if (!store || CombinationPending(store))
        return TCodeStep::Unchanged;
    // A set is complete once its reference moved, it is full, or its
    // average decoded; a single-scan store completes with every scan.
    const bool whole =
        store->reference != 0 || store->limit <= 1 || store->count >= store->limit || AverageDecoded(store);
    if (whole && (store->limit == 1 || !codeComplete))
        return TCodeStep::Complete;
    return TCodeStep::Unchanged;
}

// ---- the session ----

TScanSession::TScanSession(QObject *parent) : QObject(parent) {}

void TScanSession::ReadStore()
{
    const polyscan *store = tessera_data();
    count_ = store ? store->count : 0;
    position_ = count_;
    fullSetRefusalTold_ = false;
    currentFile_.clear();
    autoSavedFile_.clear();
    if (count_ == 0)
        SetCodeComplete(false);
    Q_EMIT ScanFileChanged();
    Q_EMIT ScansChanged();
}

void TScanSession::SelectScan(int position)
{
    if (position == position_)
        return;
    position_ = position;
    Q_EMIT ScansChanged();
}

bool TScanSession::DeleteShownScan()
{
    if (position_ <= 0)
        return false;
    tessera_delscan(position_ - 1);
    return true;
}

void TScanSession::ClearStore()
{
    tessera_clear();
}

bool TScanSession::TellFullSetRefusal(bool askedFor)
{
    const bool tell = askedFor || !fullSetRefusalTold_;
    fullSetRefusalTold_ = true;
    return tell;
}

void TScanSession::SetCurrentScanFile(const QString &file)
{
    currentFile_ = file;
    Q_EMIT ScanFileChanged();
}

void TScanSession::SetAutoSavedFile(const QString &file)
{
    autoSavedFile_ = file;
    Q_EMIT ScanFileChanged();
}

bool TScanSession::FollowContScanReader(bool fastReader, bool readerAvailable)
{
    const bool wasDown = ContScanButtonDown;
    ContScanButtonEnabled = fastReader && readerAvailable;
    ContScanButtonDown = ContScanButtonEnabled && ContScanSetting;
    return ContScanButtonDown != wasDown;
}

void TScanSession::ChooseContScan(bool down)
{
    ContScanButtonDown = down;
    if (!ContScanButtonEnabled)
        return;
    ContScanSetting = down;
    contScanChosen_ = true;
}

bool TScanSession::ScansUnsaved() const
{
    const polyscan *store = tessera_data();
    return store && store->count > 0 && currentFile_.isEmpty() && autoSavedFile_.isEmpty();
}

bool TScanSession::LoadScan(const QString &file, QString &error, const QString &converterProgram, bool watched,
                            TScanSessionHost &host)
{
    error.clear();
    // A file dropped on the window or handed over by a second start would
    // replace the store a continuous run is filling: its scans would be
    // collected and averaged as the code under the reader.
    if (host.ContinuousScanRunning())
        return false;
    if (!QFileInfo::exists(file)) {
        host.TellOperator(Format(QStringLiteral("The file \"%s\" could not be found"), {file}));
        return false;
    }

    // The core reads a file into the store itself, so a file that does not
    // read may leave part of it there. The scans in hand are kept aside
    // first and come back whole: never part of a file on show as if it were
    // the file's, and never the operator's scans lost to a bad file.
    QTemporaryFile kept(QDir(QDir::tempPath()).filePath(QStringLiteral("SCNXXXXXX.tmp")));
    const polyscan *before = tessera_data();
    bool keptScans = false;
    if (before && before->count > 0 && kept.open()) {
        kept.close();
        const QByteArray block = PluginResultsBlock(PluginResults());
        keptScans = tessera_save(QFile::encodeName(kept.fileName()).constData(), static_cast<int>(block.size()),
                                 block.constData())
                    == 0;
    }
    const QString keptFile = CurrentScanFile(), keptAutoSave = AutoSavedFile();
    auto notUnderstood = [&](int result, const QString &reason = QString()) {
        QString message = Format(QStringLiteral("The file \"%s\" is not a valid saved scan (%d)"), {file, result});
        if (!reason.isEmpty())
            message += u'\n' + reason;
        host.TellOperator(message);
        unsigned keptLength = kScanExtraCapacity;
        QByteArray keptExtra(static_cast<qsizetype>(kScanExtraCapacity), '\0');
        if (!keptScans
            || tessera_load(QFile::encodeName(kept.fileName()).constData(), &keptLength, keptExtra.data()) != 0)
            tessera_clear();
        host.ScanCountChanged();
        if (keptScans) {
            SetCurrentScanFile(keptFile);
            SetAutoSavedFile(keptAutoSave);
        }
        host.ShowInfo(QStringLiteral("Cannot understand file"));
        return false;
    };

    QByteArray extra(static_cast<qsizetype>(kScanExtraCapacity), '\0');
    unsigned length = kScanExtraCapacity;
    errno = 0;
    const int result = tessera_load(QFile::encodeName(file).constData(), &length, extra.data());
    const int loadError = errno;
    if (result == -3) {
        host.TellOperator(QStringLiteral("This scan file cannot be opened, because it was saved by a newer version of "
                                         "the Qelvar Linear Verifier software. \n"
                                         "Please visit the Qelvar web site for the latest version."));
        return false;
    }
    if (result == -2) {
        const QString tempFolder = QDir::tempPath();
        if (tempFolder.isEmpty() || !QFileInfo(tempFolder).isDir()) {
            error = QStringLiteral("No temporary folder for the conversion of an older scan file");
            return false;
        }
        QTemporaryFile converted(QDir(tempFolder).filePath(QStringLiteral("SCNXXXXXX.tmp")));
        if (!converted.open()) {
            error = converted.errorString();
            return false;
        }
        const QString convertedName = converted.fileName();
        converted.close();

        // The converter converts at its start and ends; its file is read
        // only once it has ended, and only when its exit code says it was
        // written whole. It tells why it refused a file on standard error.
        QProcess converter;
        converter.setProgram(converterProgram.isEmpty()
                                 ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("transmute"))
                                 : converterProgram);
        converter.setArguments({file, convertedName});
        converter.setStandardInputFile(QProcess::nullDevice());
        converter.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        converter.start();
        if (!converter.waitForStarted(-1)) {
            host.TellOperator(Format(QStringLiteral("Error executing Transmute.EXE %s %s (%d)"),
                                     {file, convertedName, static_cast<int>(converter.error())}));
            return false;
        }
        converter.waitForFinished(-1);
        if (converter.exitStatus() != QProcess::NormalExit || converter.exitCode() != 0)
            return notUnderstood(converter.exitStatus() == QProcess::NormalExit ? converter.exitCode() : -1,
                                 QString::fromLocal8Bit(converter.readAllStandardError()).trimmed());

        length = kScanExtraCapacity;
        extra.fill('\0');
        const int loaded = tessera_load(QFile::encodeName(convertedName).constData(), &length, extra.data());
        if (loaded != 0)
            return notUnderstood(loaded);
        host.TellOperator(
            Format(QStringLiteral("The file \"%s\" was saved by an older version of the verifier software. "
                                  "\nThe information displayed about this scan may be incomplete."),
                   {file}));
    } else if (result == -1) {
        host.TellOperator(Format(QStringLiteral("The file \"%s\" cannot be opened: %s"),
                                 {file, ScanLoadReason(result, loadError, file)}));
        return false;
    } else if (result != 0) {
        return notUnderstood(result);
    }

    const TSavedPluginResults saved =
        ParsePluginResultsBlock(extra.left(static_cast<qsizetype>(std::min(length, kScanExtraCapacity))));
    PluginResults().SetSaved(saved.Captions, saved.Items);

    const polyscan *store = tessera_data();
    const bool busy = AverageOverBusy;
    AverageOverBusy = true;
    // A stored set may be larger than a set the operator can choose.
    SetAverageOverMaximum(std::max<int>(store->capacity - 1, 1));
    SetAveragingCount(store->limit, store->limit);
    ChangeAverageOver(store->limit, host);
    AverageOverBusy = busy;
    // The scans are the file's before a plug-in's window may open over
    // them: ended there (a signal), the program keeps no copy of them.
    SetCurrentScanFile(file);
    host.ShowInfo(file);
    // A plug-in run with display may open a window: not for a print that
    // nobody watches, which prints the results as the file holds them.
    PluginResults().Refresh(store, watched);
    return true;
}

void TScanSession::UpdateAfterScan(int averagingBits, const TVerifierSettings &settings, TScanSessionHost &host)
{
    host.ShowProgress(QStringLiteral("Updating display..."));
    AverageOverBusy = true;
    host.ScanCountChanged();
    if (AverageOver() < settings.MinScanUpTo)
        ChangeAverageOver(settings.MinScanUpTo, host);
    SetAverageOverMinimum(settings.MinScanUpTo);

    const polyscan *store = tessera_data();
    switch (CodeCompletion(store, averagingBits, CodeComplete())) {
    case TCodeStep::Reset:
        if (store->count == store->limit)
            ChangeAverageOver(AverageOver() + 1, host);
        SetCodeComplete(false);
        PluginResults().Reset(store);
        host.ShowPluginResults(true);
        break;
    case TCodeStep::Complete:
        SetCodeComplete(true);
        if (settings.CalibRunPlugins || !host.CalibrationShown()) {
            PluginResults().ResetAndRun(store);
            host.ShowPluginResults(false);
        }
        break;
    case TCodeStep::Unchanged: break;
    }
    store = tessera_data();
    if (store->count == store->limit) {
        if (!CodeComplete())
            host.TellOperator(QStringLiteral("Warning: complete code not found in ") + ScansText(store->limit));
        if (settings.CalibAutoSave || !host.CalibrationShown())
            AutoSave(settings, host);
    }
    tessera_thaw();
    AverageOverBusy = false;
    host.ShowProgress(QStringLiteral("Ready to scan"));
}

void TScanSession::AutoSave(const TVerifierSettings &settings, TScanSessionHost &host)
{
    try {
        QString saved;
        if (settings.AutoSaveEnabled()) {
            const QString name = host.ChooseAutoSaveFile();
            if (!name.isEmpty()) {
                host.ShowProgress(Format(QStringLiteral("Autosaving \"%s\"..."), {name}));
                if (host.SaveScanFile(name, settings.LogAutoSave))
                    saved = name;
                else
                    saved = host.KeepSetAutoSaveRefused();
                if (!saved.isEmpty())
                    SetAutoSavedFile(saved);
            }
        }
        if (settings.SimpleCSVEnabled() && !settings.AutoSaveFile.isEmpty())
            host.WriteCsvLine(settings.AutoSaveFile, saved);
    } catch (const std::exception &error) {
        host.TellOperator(
            Format(QStringLiteral("Error \"%s\" while auto-saving"), {QString::fromLocal8Bit(error.what())}));
    }
    try {
        if (settings.AutoPrint) {
            host.ShowProgress(QStringLiteral("Autoprinting..."));
            host.PrintScans();
        }
    } catch (const std::exception &error) {
        host.TellOperator(
            Format(QStringLiteral("Error \"%s\" while auto-printing"), {QString::fromLocal8Bit(error.what())}));
    }
}

void TScanSession::SetCodeComplete(bool complete)
{
    if (codeComplete_ == complete)
        return;
    codeComplete_ = complete;
    Q_EMIT CodeCompleteChanged(complete);
}

void TScanSession::SetAverageOver(int count)
{
    averageOver_ = std::max(count, averageOverMinimum_);
    if (CoreReady)
        tessera_scanupto(averageOver_);
    if (!AverageOverBusy)
        averageOverRequest_ = averageOver_;
    Q_EMIT AveragingChanged();
}

void TScanSession::ChangeAverageOver(int count, TScanSessionHost &host)
{
    SetAverageOver(count);
    host.ScanCountChanged();
}

void TScanSession::ShowAverageOver(int count)
{
    averageOver_ = count;
    Q_EMIT AveragingChanged();
}

void TScanSession::RememberAverageOver(int count)
{
    averageOverRequest_ = count;
    Q_EMIT AveragingChanged();
}

void TScanSession::RestoreAverageOver()
{
    averageOverMaximum_ = 10;
    averageOver_ = std::max(averageOverRequest_, averageOverMinimum_);
    Q_EMIT AveragingChanged();
    if (CoreReady)
        tessera_scanupto(averageOver_);
}

void TScanSession::SetAverageOverMinimum(int minimum)
{
    averageOverMinimum_ = minimum;
    Q_EMIT AveragingChanged();
}

void TScanSession::SetAverageOverMaximum(int maximum)
{
    averageOverMaximum_ = maximum;
    Q_EMIT AveragingChanged();
}

void TScanSession::SetAveragingCount(int minimum, int position)
{
    averageOverMinimum_ = minimum;
    averageOver_ = std::max(position, minimum);
    Q_EMIT AveragingChanged();
}
