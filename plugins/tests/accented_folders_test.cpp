// Every plug-in of the program folder as the report generator runs it: the
// core's plug-in host configures it from the per-user settings folder of a
// home folder with an accented name, and the data file its settings name
// (where it has one) lies in a folder with an accented name. The settings
// files are written as the suite writes them (Windows-1252); the host
// passes their path in the file system's encoding.
#include "AppFolders.h"
#include "Win1252.h"
#include "check_cases.h"
#include "kestrel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <string>

namespace {

void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

struct Row {
    std::string plugin;
    QString settingsName;   // the plug-in's settings file, empty for none
    QString settings;       // its text (stored as Windows-1252)
    QString dataName;       // the data file in the accented data folder, empty for none
    QByteArray data;
    int symbology;
    std::string scanned;
    int result;
    std::string description;
    std::string output;     // exact, or the beginning with `prefixOnly`
    bool prefixOnly;
};

TEST(PluginsInAccentedFolders, EveryPluginReadsItsSettingsAndItsDataFile)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("jos\u00e9"));
    const QString tables = dir.filePath(QStringLiteral("tables \u00e9"));
    ASSERT_TRUE(QDir().mkpath(home));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    const QString settingsFolder = UserSettingsFolder();
    ASSERT_TRUE(settingsFolder.startsWith(home)) << settingsFolder.toStdString();

    const QByteArray items = "code,name\r\nAB%_1,Odd code \xE9t\xE9\r\n";
    const QString lookupIni = QStringLiteral("[Database]\r\nLocalFileName=") + tables
                              + QStringLiteral("/caf\u00e9 items.csv\r\nLookupField=code\r\n[ProdFields]\r\nname=1\r\n"
                                               "[Fenwick]\r\nFieldNamesInFirstRecord=1\r\n");
    const QString bestBefore = QDate::currentDate().addDays(40).toString(QStringLiteral("yyMMdd"));
    std::vector<Row> rows = {
        {"lookup", QStringLiteral("lookup.ini"), lookupIni, QStringLiteral("caf\u00e9 items.csv"), items, 4, "AB%_1", 1,
         "Lookup", "Odd code \xE9t\xE9", false},
        {"Fenwick", QStringLiteral("Fenwick.ini"),
         QStringLiteral("[Fenwick]\r\nFilename=") + tables
             + QStringLiteral("/d\u00e9lais.csv\r\n[ResFields]\r\nResult1=1\r\nResult2=1\r\n"),
         QStringLiteral("d\u00e9lais.csv"), "09501101530003,Oat milk,14\r\n", 4,
         "\x80" "0109501101530003" "15" + bestBefore.toStdString(), 1, "Delivery Date", "Oat milk Del. Date ", true},
        {"Fieldbook", QStringLiteral("Fieldbook.ini"),
         QStringLiteral("[GeneralInfo]\r\nDescription=Contr\u00f4le\r\n[CheckBoxes]\r\nA=Label applied\r\n"
                        "[DefaultChecked]\r\nA=1\r\n[DesiredState]\r\nA=1\r\n"),
         {}, {}, 4, "ABC", 1, "Contr\xF4le", "A=1", false},
        // Fanout configures the lookup from the same folder.
        {"Fanout", QStringLiteral("Fanout.ini"),
         QStringLiteral("[plugins]\r\nlookup=1\r\n[logic]\r\nexe=0\r\n[misc]\r\ndesc=Fan \u00e9\r\n"), {}, {}, 4, "AB%_1",
         1, "Fan \xE9", "Lookup: Odd code \xE9t\xE9", false},
    };
    // The check plug-ins have no settings: the first case of each that
    // answers.
    for (const auto &table : checkcases::all_tables())
        for (const auto &c : table.cases)
            if (c.result != 0) {
                rows.push_back(
                    {table.plugin, {}, {}, {}, {}, c.symbology, c.data, c.result, c.description, c.output, false});
                break;
            }

    for (const Row &row : rows) {
        if (!row.settingsName.isEmpty())
            WriteFile(settingsFolder + row.settingsName, StringToWin1252(row.settings));
        if (!row.dataName.isEmpty())
            WriteFile(tables + u'/' + row.dataName, row.data);
    }
    // Every plug-in of the program folder has its row.
    std::map<std::string, bool> covered;
    for (const QString &file : QDir(QStringLiteral(QMX_PROGRAM_DIR)).entryList({QStringLiteral("*.qmx")}, QDir::Files))
        covered[QFileInfo(file).completeBaseName().toStdString()] = false;
    ASSERT_EQ(tessera_plugins_init(QMX_PROGRAM_DIR, 0, QFile::encodeName(settingsFolder).constData()), 0);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.plugin);
        covered[row.plugin] = true;
        const char *description = checkcases::kHostDescription.c_str();
        const char *output = checkcases::kHostOutput.c_str();
        EXPECT_EQ(tessera_plugin_run(row.plugin.c_str(), row.scanned.c_str(), &description, &output, row.symbology, 0),
                  row.result);
        ASSERT_NE(description, nullptr);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(std::string(description), row.description);
        if (row.prefixOnly)
            EXPECT_EQ(std::string(output).substr(0, row.output.size()), row.output) << output;
        else
            EXPECT_EQ(std::string(output), row.output);
    }
    for (const auto &[plugin, done] : covered)
        EXPECT_TRUE(done) << plugin << " has no row";

    // Nothing was written under a misread name (the home folder's name read
    // as Windows-1252 is "josÃ©").
    QStringList entries;
    for (QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        entries << it.next().mid(dir.path().size());
    for (const QString &entry : entries)
        EXPECT_FALSE(entry.contains(QStringLiteral("\u00c3"))) << entry.toStdString();
}

} // namespace
