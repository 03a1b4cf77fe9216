#include "QuarryProgram.h"

#include "AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString QuarrySettingsFile()
{
    const QString name = QStringLiteral("quarry.ini");
    const QString file = UserSettingsFolder() + name;
    const QString beside = ProgramFolder() + name;
    if (!QFileInfo::exists(file) && QFileInfo::exists(beside) && file != beside && QFile::copy(beside, file))
        QFile::remove(beside);
    return file;
}

TQuarryProgram::TQuarryProgram() : SettingsFile(QuarrySettingsFile()), PluginFolder(ProgramFolder()) {}

QStringList TQuarryProgram::Start()
{
    QStringList messages;
    Settings.Load(SettingsFile, UserSettingsFolder());
    // Plug-ins lie in the program folder.
    if (!QFileInfo(PluginFolder).isDir())
        messages.append(QStringLiteral("Can't find a suitable directory to search for installed plugins."));
    else
        for (const QFileInfo &plugin : QDir(PluginFolder).entryInfoList({QStringLiteral("*.qmx")}, QDir::Files))
            Settings.AddAvailablePlugin(plugin.completeBaseName());
    Module.LocateFieldbookFile();
    const QString missing = Module.FieldbookMissingText();
    if (!missing.isEmpty())
        messages.append(missing);
    List.Load(Settings.FileNameList);
    return messages;
}

bool TQuarryProgram::Finish()
{
    const bool listSaved = List.Save(Settings.FileNameList);
    return Settings.Save(SettingsFile) && listSaved;
}
