#include "scanfiles.h"

#include <QFile>
#include <QTabBar>

#include "IniFiles.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "configure.h"
#include "forms.h"
#include "scanroad.h"
#include "settings.h"
#include "summary.h"

QByteArray PluginResultsBlock(const TSummaryForm &summary)
{
    QStringList captions, lines, values;
    for (int i = 0; i < summary.TCResults->count(); ++i)
        captions << summary.TCResults->tabText(i);
    const QList<TPluginResultItem> &items = summary.PluginResultItems();
    for (int i = 0; i < items.size(); ++i) {
        lines << VisibleText(items[i].Text(), false);
        if (i > 0)
            values << items[i].Name + u'=' + QString::number(items[i].Result);
    }
    const QString block = CommaText(captions) + u'\n' + CommaText(lines) + u'\n' + CommaText(values) + u'\n';
    return StringToWin1252(block);
}

bool SaveScan(const QString &path, bool runLogCommand)
{
    const QByteArray block = SummaryForm ? PluginResultsBlock(*SummaryForm) : QByteArray();
    const int result = tessera_save(QFile::encodeName(path).constData(), static_cast<int>(block.size()), block.constData());
    if (result != 0) {
        ScanPrompter().Message(Format(QStringLiteral("Autosave of file \"%s\" failed (%d)"), {path, result}));
        return false;
    }
    if (runLogCommand && !ConfigureDlg->Settings.LogCommand.isEmpty())
        RunLogCommand(path);
    return true;
}

void RunLogCommand(const QString &file)
{
    (void)file;
}
