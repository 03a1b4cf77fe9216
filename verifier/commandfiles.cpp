// The main window's scan files: loading a file into the store, the
// automatic save (and print) after each complete code, and printing; and
// what the scan session's operations ask of the window.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <exception>

#include "TextFormat.h"
#include "commandform.h"
#include "printing.h"
#include "scancsv.h"
#include "scanfiles.h"
#include "scanprompter.h"
#include "scansession.h"
#include "settings.h"

bool TCommandForm::PrintScan()
{
    return PrintScanDocuments(services_);
}

void TCommandForm::AutoSave()
{
    session_.AutoSave(services_.Settings(), *this);
}

// ---- what the session's operations ask of the window ----

void TCommandForm::ShowProgress(const QString &text)
{
    SetStatusPanel(text);
}

void TCommandForm::TellOperator(const QString &text)
{
    ScanPrompter().Message(text);
}

QString TCommandForm::ChooseAutoSaveFile()
{
    return AutoSaveFileName(tessera_data(), services_.Settings());
}

bool TCommandForm::SaveScanFile(const QString &file, bool runLogCommand)
{
    return SaveScan(services_, file, runLogCommand);
}

void TCommandForm::WriteCsvLine(const QString &csvFile, const QString &scanFile)
{
    WriteScanCSV(services_, csvFile, scanFile);
}

bool TCommandForm::PrintScans()
{
    return PrintScan();
}

bool TCommandForm::LoadScan(const QString &file, QString &error)
{
    error.clear();
    // A file dropped on the window or handed over by a second start would
    // replace the store a continuous run is filling: its scans would be
    // collected and averaged as the code under the reader.
    if (ContinuousScanRunning())
        return false;
    TScanPrompter &prompter = ScanPrompter();
    if (!QFileInfo::exists(file)) {
        prompter.Message(Format(QStringLiteral("The file \"%s\" could not be found"), {file}));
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
        const QByteArray block = PluginResultsBlock(session_.PluginResults());
        keptScans = tessera_save(QFile::encodeName(kept.fileName()).constData(), static_cast<int>(block.size()),
                                 block.constData())
                    == 0;
    }
    const QString keptFile = session_.CurrentScanFile(), keptAutoSave = session_.AutoSavedFile();
    auto notUnderstood = [&](int result, const QString &reason = QString()) {
        QString message = Format(QStringLiteral("The file \"%s\" is not a valid saved scan (%d)"), {file, result});
        if (!reason.isEmpty())
            message += u'\n' + reason;
        prompter.Message(message);
        unsigned keptLength = kScanExtraCapacity;
        QByteArray keptExtra(static_cast<qsizetype>(kScanExtraCapacity), '\0');
        if (!keptScans
            || tessera_load(QFile::encodeName(kept.fileName()).constData(), &keptLength, keptExtra.data()) != 0)
            tessera_clear();
        UpdateScanCount();
        if (keptScans) {
            session_.SetCurrentScanFile(keptFile);
            session_.SetAutoSavedFile(keptAutoSave);
        }
        SetInfoPanel(QStringLiteral("Cannot understand file"));
        return false;
    };

    QByteArray extra(static_cast<qsizetype>(kScanExtraCapacity), '\0');
    unsigned length = kScanExtraCapacity;
    const int result = tessera_load(QFile::encodeName(file).constData(), &length, extra.data());
    if (result == -3) {
        prompter.Message(QStringLiteral("This scan file cannot be opened, because it was saved by a newer version of "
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
        converter.setProgram(ConverterProgram.isEmpty()
                                 ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("transmute"))
                                 : ConverterProgram);
        converter.setArguments({file, convertedName});
        converter.setStandardInputFile(QProcess::nullDevice());
        converter.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        converter.start();
        if (!converter.waitForStarted(-1)) {
            prompter.Message(Format(QStringLiteral("Error executing Transmute.EXE %s %s (%d)"),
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
        prompter.Message(
            Format(QStringLiteral("The file \"%s\" was saved by an older version of the verifier software. "
                                  "\nThe information displayed about this scan may be incomplete."),
                   {file}));
    } else if (result == -1) {
        prompter.Message(Format(QStringLiteral("The file \"%s\" cannot be opened"), {file}));
        return false;
    } else if (result != 0) {
        return notUnderstood(result);
    }

    const TSavedPluginResults saved =
        ParsePluginResultsBlock(extra.left(static_cast<qsizetype>(std::min(length, kScanExtraCapacity))));
    session_.PluginResults().SetSaved(saved.Captions, saved.Items);

    const polyscan *store = tessera_data();
    const bool busy = session_.AverageOverBusy;
    session_.AverageOverBusy = true;
    // A stored set may be larger than a set the operator can choose.
    session_.SetAverageOverMaximum(std::max<int>(store->capacity - 1, 1));
    session_.SetAveragingCount(store->limit, store->limit);
    SetAverageOver(store->limit);
    session_.AverageOverBusy = busy;
    // A plug-in run with display may open a window: not for a print that
    // nobody watches, which prints the results as the file holds them.
    session_.PluginResults().Refresh(store, !Unattended);
    session_.SetCurrentScanFile(file);
    SetInfoPanel(file);
    return true;
}
