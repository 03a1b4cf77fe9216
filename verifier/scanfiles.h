// Stored-scan files as the verifier writes and reads them: the core's store
// with the summary view's plug-in results as the file's extra block, the
// automatic save after each complete code, the saved-file log command and
// loading.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <kestrel.h>

#include "heldfolder.h"
#include "pluginresults.h"

class TVerifierServices;
class TVerifierSettings;

// What a save is for: a failure names it to the operator.
enum class TScanSave {
    Manual,     // the Save command
    Auto,       // the automatic save after a complete code
    Temporary,  // a copy for a report, a CSV line, a mail or the text window
};

// Saves the core's store with the plug-in results; false after telling the
// operator which save failed and why. The log command runs after a
// successful save when asked. The folder is held (qvsave::HeldFolder) and
// judged by its handle, and the core writes through the held folder's own
// name: a folder of another user's (one he made first in a shared folder)
// is refused with its owner, and one swapped for his after the judgement
// takes nothing.
bool SaveScan(TVerifierServices &services, const QString &path, bool runLogCommand, TScanSave kind);
// The same into a folder held already; `path` names the file for people
// and for the log command.
bool SaveScanIn(TVerifierServices &services, const qvsave::HeldFolder &folder, const QString &path, bool runLogCommand,
                TScanSave kind);
// The message for a failed save of `path`: tessera_save's result and the
// errno it left (or the core's own words for the failure, when it gave
// them).
QString ScanSaveFailureText(TScanSave kind, const QString &path, int result, int error);

// Runs [Application] LogCommand for a saved file; the file reaches it as one
// argument wherever the parameters hold "%s". A command that does not end
// within CalledRunTimeoutMs() is ended, and the operator told so.
void RunLogCommand(const TVerifierSettings &settings, const QString &file);
// The log command's arguments: the parameter text split as a command line,
// then the file put into each argument in place of "%s"; any other "%"
// stays as it is.
QStringList LogCommandArguments(const QString &parameters, const QString &file);

// The save dialog of auto-saving: the folder it starts in and the name it
// offers; the chosen path, or empty when cancelled.
using TAutoSaveChooser = std::function<QString(const QString &folder, const QString &name)>;
// Tests choose without a screen; an empty chooser restores the dialog.
void SetAutoSaveChooser(TAutoSaveChooser chooser);

// The file an auto-save of the store goes to, empty to skip the save. The
// numbered names move settings.AutoSaveNum on past every name they use or
// find taken; with `folder` (the auto-save folder, held) a name counts as
// taken by what stands in that folder.
QString AutoSaveFileName(const polyscan *store, TVerifierSettings &settings,
                         const qvsave::HeldFolder *folder = nullptr);

// An auto-save's folder, held from the choice of the name to the save: the
// name is free in the very folder the scan goes into, whatever the folder's
// path holds meanwhile.
class TAutoSaveTarget {
public:
    // AutoSaveFileName in the held auto-save folder (by the path when it
    // cannot be held: the save then says why).
    QString Choose(const polyscan *store, TVerifierSettings &settings);
    // Choose when nobody is there to be asked (a run nobody attends, a
    // signal): never the dialog.
    QString ChooseUnasked(const polyscan *store, TVerifierSettings &settings);
    // SaveScan of an auto-save: through the folder Choose held when it chose
    // `path`, else holding its folder now. Lets the folder go.
    bool Save(TVerifierServices &services, const QString &path, bool runLogCommand);

private:
    qvsave::HeldFolder folder_;
    QString chosen_;
};
