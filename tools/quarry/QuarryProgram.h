// What Quarry holds for a run, windowed or console: its settings file, the
// data module and the file list, read at start and written at the end.
#pragma once

#include "QuarryConsole.h"
#include "QuarryModule.h"

#include <QString>
#include <QStringList>

class TQuarryProgram {
public:
    TQuarryProgram();
    // Reads the settings (taking over a file beside the program), the
    // available plug-ins, the operator-data settings and the file list.
    // Messages: texts to show (a missing plug-in folder). A Fieldbook never
    // set up (no settings file) is not one: it leaves no operator data.
    QStringList Start();
    // Writes the file list and the settings (with every plug-in seen);
    // false when either could not be written, with a message for each in
    // *errors (a file that could not be written keeps what it held).
    bool Finish(QStringList *errors = nullptr);

    QString SettingsFile;
    QString PluginFolder;
    TQuarrySettings Settings;
    TQuarryDataModule Module{Settings};
    TQuarryFileList List;
};

// The settings file: "quarry.ini" in the per-user settings folder; one
// found beside the program and not yet there is moved there.
QString QuarrySettingsFile();
