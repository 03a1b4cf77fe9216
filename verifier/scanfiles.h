// Stored-scan files as the verifier writes and reads them: the core's store
// with the summary view's plug-in results as the file's extra block, the
// automatic save after each complete code, the saved-file log command and
// loading.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <kestrel.h>

class TSummaryForm;


// The three lines of plug-in results ("%s\n%s\n%s\n"): the result captions,
// the result lines made visible, and name=result for each plug-in.
QByteArray PluginResultsBlock(const TSummaryForm &summary);

// Saves the core's store with the plug-in results; false after telling the
// operator why. The log command runs after a successful save when asked.
bool SaveScan(const QString &path, bool runLogCommand);

// Runs [Application] LogCommand for a saved file; the file reaches it as one
// argument wherever the parameters hold "%s".
void RunLogCommand(const QString &file);
