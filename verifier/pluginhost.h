// The verifier's plug-in host: the ".qmx" plug-ins of the program folder,
// loaded once when the setup dialog is created and kept loaded for the
// program's life, their settings files, and one run of a plug-in on a code.
//
// The list of plug-ins is the program's one list; its order is the order of
// TVerifierSettings::PluginNames, which LoadPlugins fills. Every failure of a
// plug-in is told to the operator through ScanPrompter() and never ends the
// program.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include <qmx_plugin.h>

#include "pluginresults.h"

class TVerifierSettings;

// One listed plug-in: its name (file name without extension), its file and
// the entries it exports (each may be absent, but not both run entries).
struct TPluginModule {
    QString Name;
    QString FileName;
    TPluginFunc Classic = nullptr;
    TPluginFuncEx Extended = nullptr;
    TPlugInConfigureFunc Configure = nullptr;
};

// The plug-in list, sorted by name.
const QList<TPluginModule> &PluginList();
// The list index of the plug-in with that name, or -1.
int PluginIndex(const QString &name);

// Empties the list and fills it from the folder's files whose extension is
// ".qmx" in any case, listing those that export a run entry; the names go
// into settings.PluginNames. Files that do not load are passed over.
void LoadPlugins(TVerifierSettings &settings, const QString &folder);

// Calls the plug-in's settings entry with the action (pcaLoadSettings,
// pcaShowDialog) and its settings file "<name>.ini" in
// settings.PluginSettingsFolder(); false, after a message where the operator
// needs one, when it has no settings entry, answers non-zero or throws.
bool ConfigurePlugin(const TVerifierSettings &settings, int index, int action);
bool ConfigurePlugin(const TVerifierSettings &settings, const QString &name, int action);

// Runs the plug-in on data (Windows-1252, cut to 255 characters): through
// its extended entry with two buffers of settings.PluginBufsize bytes when it
// has one, else through its classic entry. output and description go in and
// come back as the plug-in left them. An exception from the plug-in is
// reported, empties both texts and gives 0; an index outside the list gives
// 0 without a call.
int RunPlugin(const TVerifierSettings &settings, int index, int symbology, bool display, QByteArray &output,
              QByteArray &description, const QByteArray &data);

// The summary view's runner: the named plug-in, its output and description
// starting as input's.
TPluginRun RunPluginForSummary(const TVerifierSettings &settings, const QString &name, const QByteArray &data,
                               int symbology, bool display, const TPluginRun &input = {});

// "Errors detected", "Code not applicable to this plugin" or "Plugin reports
// no error" for a result below, at or above 0.
QString PluginResultText(int result);

// ---- what the controls of the plug-in list do ----

// The setup dialog's password check: the prompt is shown when a setup
// password is set; true when the operator gave it (or none is set).
using TSetupPasswordCheck = std::function<bool(const QString &prompt)>;

// Ticking a plug-in: it loads its settings and is enabled.
void EnablePlugin(TVerifierSettings &settings, const QString &name);
// "Enable All": every disabled plug-in loads its settings and is enabled.
void EnableAllPlugins(TVerifierSettings &settings);
// "Disable All": no plug-in is asked anything.
void DisableAllPlugins(TVerifierSettings &settings);

// The Configure button: after the setup password, a disabled plug-in first
// loads its settings, then the plug-in shows its settings dialog.
bool ConfigurePluginDialog(const TVerifierSettings &settings, int index, const TSetupPasswordCheck &checkPassword);

// The plug-in test's message for the run's result and texts.
QString PluginTestMessage(const QString &name, int result, const QByteArray &description, const QByteArray &output);
// Runs the plug-in on the code with empty texts and shows the message; the
// plug-in's result.
int RunPluginTest(const TVerifierSettings &settings, int index, int symbology, bool display, const QString &code);

// "Plugin settings shared by all users" switched on or off: with a setup
// password and the dialog shown, the password first (refused: false and
// nothing changes). The state goes where it lasts (WriteStationOrOwn of
// settingsstation.h: the all-users file, else the operator's own).
//
// Ticked, the listed plug-ins' settings files are copied into the shared
// folder (held while they are made), each read once with the bounded read;
// the operator's own stay. A file goes there readable by the group and by
// no one else; a file that its group could not read (the lookup's, which
// may hold a password) only after the operator says Yes to being told that
// every operator of the group will read it (No: false and nothing changes).
// A copy that failed, or a write of the state that failed, is said with its
// reason (another operator's file at the name with its owner and who can
// remove it) and leaves the state as it was (false): the copies the tick
// made are taken back. A shared folder that others can write without the
// sticky bit is named in a message.
//
// Unticked, only a shared file that may choose (save/trust.h) comes back
// into the operator's folder; any other leaves his own file as it is, and
// a message says which file was not taken and why. His own copies in the
// shared folder (root's are the administrator's) are removed once the
// state is stored: at once when they came back or hold what his own file
// holds, otherwise only after he says Yes to losing the settings only they
// hold (No: false and nothing changes).
bool SetPluginConfigAllUsers(TVerifierSettings &settings, bool shared, bool dialogVisible,
                             const TSetupPasswordCheck &checkPassword);
