#include "QuarryProgram.h"

#include "AppFolders.h"
#include "SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString QuarrySettingsFile()
{
    const QString name = QStringLiteral("quarry.ini");
    const QString file = UserSettingsFolder() + name;
    const QString beside = ProgramFolder() + name;
    if (!QFileInfo::exists(file) && QFileInfo::exists(beside) && file != beside) {
        // The file beside the program goes only once its copy is whole.
        if (CopyFileBytes(beside, file))
            QFile::remove(beside);
    }
    return file;
}

TQuarryProgram::TQuarryProgram() : SettingsFile(QuarrySettingsFile()), PluginFolder(ProgramFolder()) {}

QStringList TQuarryProgram::Start()
{
    QStringList messages = Settings.Load(SettingsFile, UserSettingsFolder());
    // Plug-ins lie in the program folder.
    if (!QFileInfo(PluginFolder).isDir())
        messages.append(QStringLiteral("Can't find a suitable directory to search for installed plugins."));
    else
        for (const QFileInfo &plugin : QDir(PluginFolder).entryInfoList({QStringLiteral("*.qmx")}, QDir::Files))
            Settings.AddAvailablePlugin(plugin.completeBaseName());
    // A Fieldbook that was never set up has no settings file: that is no
    // fault to report at every start, it only leaves no operator data.
    Module.LocateFieldbookFile();
    if (QString error; !List.Load(Settings.FileNameList, &error))
        messages.append(error);
    return messages;
}

bool TQuarryProgram::Finish(QStringList *errors)
{
    QString listError, settingsError;
    const bool listSaved = List.Save(Settings.FileNameList, &listError);
    const bool settingsSaved = Settings.Save(SettingsFile, &settingsError);
    if (errors) {
        if (!listSaved)
            errors->append(listError);
        if (!settingsSaved)
            errors->append(settingsError);
    }
    return listSaved && settingsSaved;
}
