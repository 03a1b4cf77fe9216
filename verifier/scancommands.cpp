#include "scancommands.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <exception>

#include "AppFolders.h"
#include "Execute.h"
#include "SafeSave.h"
#include "ScanUtils.h"
#include "SelectDir.h"
#include "TextFormat.h"
#include "calledrun.h"
#include "scanfiles.h"
#include "scanprompter.h"
#include "scansession.h"
#include "settings.h"
#include "verifierservices.h"

namespace {

const QString kScanFilter = QStringLiteral("Saved Scan (*.scn)");
const QString kAllFilter = QStringLiteral("All Files (*)");

TScanFileDialogs &Dialogs()
{
    static TScanFileDialogs dialogs;
    return dialogs;
}

// Where the open and save dialogs start, and the names they keep.
struct TDialogPlaces {
    QString Folder;
    QString SaveName;
    QString LoadName;
};
TDialogPlaces &Places()
{
    static TDialogPlaces places;
    return places;
}

QString StartFolder(const TVerifierServices &services)
{
    return ScanDialogFolder(DataDialogFolder(services));
}

// A file chosen in either dialog: the data folder follows it.
void RememberFolder(TVerifierServices &services, const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    Places().Folder = folder;
    services.Settings().SetDataFolder(folder);
}

QString SaveWithDialog(QWidget *parent, const QString &folder, const QString &name)
{
    QFileDialog dialog(parent, QStringLiteral("Save Scan Data File"), folder,
                       kScanFilter + QStringLiteral(";;") + kAllFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // The dialog adds the chosen filter's extension itself, so that the
    // overwrite question asks about the file that will be written.
    dialog.setDefaultSuffix(QStringLiteral("scn"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(filter == kScanFilter ? QStringLiteral("scn") : QStringLiteral("txt"));
    });
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return SavePathWithExtension(dialog.selectedFiles().first(), dialog.selectedNameFilter() == kScanFilter);
}

QString LoadWithDialog(QWidget *parent, const QString &folder)
{
    QFileDialog dialog(parent, QStringLiteral("Load Scan Data File"), folder,
                       kScanFilter + QStringLiteral(";;") + kAllFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!Places().LoadName.isEmpty())
        dialog.selectFile(Places().LoadName);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                  : QString();
}

QString BatchFolderWithDialog(QWidget *parent, const QString &start)
{
    QString folder = start;
    return SelectFolder(QStringLiteral("Select Batch Path"), QString(), folder, true, parent) ? folder : QString();
}

// What batch mode changed, to be put back when it ends.
struct TBatchState {
    QString AutoSaveDir;
    Qt::CheckState AutoSaveData = Qt::Unchecked;
    bool LogAutoSave = false;
    bool LogManualSave = false;
    TSaveBoxesEnabled Boxes;
    QString Folder;
};
TBatchState &Batch()
{
    static TBatchState state;
    return state;
}

// Runs the report generator over the batch folder; told like the saved-file
// log command.
void WriteBatchReport(const TVerifierSettings &settings, const QString &folder)
{
    const QString report = BatchReportFile(folder);
    // The report starts empty and the generator appends a row per scan
    // file; when it cannot be emptied, appending would add the rows to the
    // old report, so nothing runs.
    QString error;
    if (!SaveFileBytes(report, QByteArray(), &error)) {
        ScanPrompter().Message(error);
        return;
    }
    QStringList arguments = {QStringLiteral("-t"),
                             QStringLiteral("batch-report-template.txt"),
                             QStringLiteral("-n"),
                             QStringLiteral("-a"),
                             QStringLiteral("-k"),
                             QStringLiteral("-o"),
                             report,
                             folder};
    if (settings.DebugTallyman)
        arguments.prepend(QStringLiteral("-v"));
    const QString program = ReportGeneratorProgram();
    const QString parameters = Format(QStringLiteral("%s-t batch-report-template.txt -n -a -k -o \"%s\" \"%s\""),
                                      {settings.DebugTallyman ? QStringLiteral("-v ") : QString(), report, folder});
    const TCapturedRun run = ExecuteCaptured(program, arguments);
    if (!run.Started)
        ScanPrompter().Message(
            Format(QStringLiteral("An error occurred whilst running %s %s: %s"), {program, parameters, run.ErrorText}));
    // With -k a scan file that cannot be read is skipped, so a failing exit
    // code means the report itself could not be written, or that a script
    // of its template failed (the report then lacks that scan file's row).
    else if (run.ExitCode != 0)
        ScanPrompter().Message(Format(QStringLiteral("An error occurred whilst running %s %s: %s"),
                                      {program, parameters, Format(QStringLiteral("returned %d"), {run.ExitCode})}));
    if (settings.DebugTallyman)
        ShowCalledRun(program, parameters, run.Started ? run.ExitCode : -1, run.Output);
}

}  // namespace

QString DataDialogFolder(const TVerifierServices &services)
{
    if (!Places().Folder.isEmpty())
        return Places().Folder;
    if (services.MainWindow && !services.MainWindow->StartFolder().isEmpty())
        return services.MainWindow->StartFolder();
    return services.Settings().FieldbookPath;
}

void SetScanFileDialogs(TScanFileDialogs dialogs)
{
    Dialogs() = std::move(dialogs);
}

QString SavePathWithExtension(const QString &chosen, bool savedScanFilter)
{
    if (!QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + (savedScanFilter ? QStringLiteral(".scn") : QStringLiteral(".txt"));
}

bool LoadScanAsking(TVerifierServices &services, const QString &file, QString &error)
{
    error.clear();
    // Nothing to ask about while a continuous run fills the store: the file
    // is not loaded then (TCommandForm::LoadScan).
    if (services.MainWindow->ContinuousScanRunning())
        return false;
    // No question about a file that is not there: loading it would fail.
    if (!QFileInfo::exists(file)) {
        error = Format(QStringLiteral("The file \"%s\" could not be found"), {file});
        return false;
    }
    // Loading replaces the store: unsaved scans go only when the operator
    // says so, as with Clear.
    if (services.Session().ScansUnsaved()
        && !ScanPrompter().Question(
            Format(QStringLiteral("The scans have not been saved. Load \"%s\" in their place?"), {file})))
        return false;
    return services.MainWindow->LoadScan(file, error);
}

void SaveCommand(TVerifierServices &services)
{
    const polyscan *store = tessera_data();
    if (!store || store->count == 0)
        return;
    TVerifierSettings &settings = services.Settings();
    const QString name = Places().SaveName.isEmpty()
                             ? ScanFileName(store, settings.AppendDateAndTime, settings.PermitNonASCII)
                             : Places().SaveName;
    const QString folder = StartFolder(services);
    const QString path =
        Dialogs().Save ? Dialogs().Save(folder, name) : SaveWithDialog(services.Windows.Main, folder, name);
    if (path.isEmpty())
        return;
    if (!SaveScan(services, path, settings.LogManualSave, TScanSave::Manual))
        return;
    services.Session().SetCurrentScanFile(path);
    services.MainWindow->SetInfoPanel(path);
    RememberFolder(services, path);
    Places().SaveName = QFileInfo(path).fileName();
    services.MainWindow->UpdateCommands();
}

void LoadCommand(TVerifierServices &services)
{
    const QString folder = StartFolder(services);
    const QString file = Dialogs().Load ? Dialogs().Load(folder) : LoadWithDialog(services.Windows.Main, folder);
    if (file.isEmpty())
        return;
    QString error;
    if (!LoadScanAsking(services, file, error) && !error.isEmpty())
        ScanPrompter().Message(error);
    RememberFolder(services, file);
    Places().LoadName = QFileInfo(file).fileName();
    services.MainWindow->UpdateCommands();
}

QString BatchReportFile(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    return clean + u'/' + QFileInfo(clean).fileName() + QStringLiteral(".html");
}

bool SetBatchMode(TVerifierServices &services, bool on)
{
    TVerifierSettings &settings = services.Settings();
    TSetupService &dialog = *services.Setup;
    TMainWindowService &form = *services.MainWindow;
    TBatchState &batch = Batch();
    if (on == form.BatchMode())
        return true;
    if (on) {
        const QString start = settings.AutoSaveFolder();
        const QString folder =
            Dialogs().BatchFolder ? Dialogs().BatchFolder(start) : BatchFolderWithDialog(services.Windows.Main, start);
        if (folder.isEmpty())
            return false;
        batch.AutoSaveDir = settings.AutoSaveDir;
        batch.AutoSaveData = settings.AutoSaveData;
        batch.LogAutoSave = settings.LogAutoSave;
        batch.LogManualSave = settings.LogManualSave;
        batch.Boxes = dialog.SaveBoxesEnabled();
        batch.Folder = folder;

        settings.AutoSaveDir = folder;
        // A greyed box still auto-saves; it only says batch mode holds it.
        settings.AutoSaveData = Qt::PartiallyChecked;
        settings.LogAutoSave = false;
        settings.LogManualSave = false;
        dialog.EnableSaveBoxes({false, false, false});
        form.SetBatchModeShown(true);
        return true;
    }

    // The settings come back whatever the report run does.
    struct TRestore {
        TVerifierSettings &settings;
        TSetupService &dialog;
        TBatchState &batch;
        TMainWindowService &form;
        ~TRestore()
        {
            settings.AutoSaveDir = batch.AutoSaveDir;
            settings.AutoSaveData = batch.AutoSaveData;
            settings.LogAutoSave = batch.LogAutoSave;
            settings.LogManualSave = batch.LogManualSave;
            dialog.EnableSaveBoxes(batch.Boxes);
            form.SetBatchModeShown(false);
        }
    } restore{settings, dialog, batch, form};
    try {
        WriteBatchReport(settings, batch.Folder);
    } catch (const std::exception &error) {
        ScanPrompter().Message(Format(QStringLiteral("An error occurred whilst running %s %s: %s"),
                                      {ReportGeneratorProgram(), BatchReportFile(batch.Folder),
                                       QString::fromLocal8Bit(error.what())}));
    }
    return true;
}

void ConnectScanFileCommands(TVerifierServices &services)
{
    TMainWindowService &form = *services.MainWindow;
    form.SetCommandHandler(TCommand::Save, [&services] { SaveCommand(services); });
    form.SetCommandHandler(TCommand::Load, [&services] { LoadCommand(services); });
    form.SetCommandHandler(TCommand::BatchMode, [&services, &form] {
        QAction *action = form.Action(TCommand::BatchMode);
        SetBatchMode(services, action->isChecked());
        action->setChecked(form.BatchMode());
    });
    // The batch button ends the batch.
    form.SetCommandHandler(TCommand::BatchButton, [&services, &form] {
        SetBatchMode(services, false);
        form.Action(TCommand::BatchMode)->setChecked(false);
    });
}
