// Which settings may choose what the programs write and start. A settings
// file in the operator's own settings folder is his. Any other one (the
// all-users folder's UserConfig.ini and Verifier.ini, the file that
// UserConfig.ini names, a plug-in's settings in the shared folder) may
// have been written by another operator: its keys that choose a file or
// folder we write into, or a program or library we start, count only when
// the file belongs to the operator or to root and neither its group nor
// others can write it (save/trust.h). Otherwise the operator's own or the
// default value stands, and the log says once which file and why.
#pragma once

#include <QString>

#include <functional>

class TIniFile;

// Whether `ini`'s keys that choose files, folders, programs or libraries
// may be honoured. `ini` is a file read once (TIniFile::ReadOnce), so that
// the keys taken from it are the bytes judged here. When not, `report` (standard error when none is given)
// hears the first time in this process that this file is refused, e.g.
// "Settings file "/var/lib/qelvar/verifier/UserConfig.ini" may not choose
// files to write or programs to start (it belongs to another user (uid
// 1001)): the operator's own or the default ones are used".
bool SettingsMayChoose(const TIniFile &ini, const std::function<void(const QString &)> &report = {});

// The refusal as SettingsMayChoose words it; for the station's Verifier.ini,
// whose every value goes with it, "The station's settings file "..."
// counts for no one (...)", with what is lost and how the administrator
// sets the file.
QString SettingsRefusedText(const QString &file, const QString &why);

// Whether the plug-ins keep their settings in the all-users folder: [Setup]
// PluginConfigAllUsers of the operator's own Verifier.ini when it holds the
// key (his own choice, where he may not write the station's file), else of
// the all-users Verifier.ini (`commonVerifierIni`), honoured only when that
// file may choose (it chooses a folder the plug-ins write into); `report`
// as above. Files read once, as above. Without `ownVerifierIni`, the one
// in the operator's own settings folder.
bool PluginSettingsAllUsers(const TIniFile &commonVerifierIni,
                            const std::function<void(const QString &)> &report = {});
bool PluginSettingsAllUsers(const TIniFile &ownVerifierIni, const TIniFile &commonVerifierIni,
                            const std::function<void(const QString &)> &report = {});

// Empty when files that an operator puts into `folder` (the settings folder
// of all operators) stay his: others cannot write the folder, or it has the
// sticky bit. Otherwise the text that says so, e.g. "The shared settings
// folder "/var/lib/qelvar/verifier/" lacks the sticky bit (mode 2775): any
// operator who can write it can delete or replace another operator's files
// in it; set it up as root:<group> with mode 3775".
QString SharedFolderUnprotectedText(const QString &folder);

// Says SharedFolderUnprotectedText once in this process for each folder
// (`report`, standard error when none is given); true when it had to.
bool ReportSharedFolderUnprotected(const QString &folder, const std::function<void(const QString &)> &report = {});
