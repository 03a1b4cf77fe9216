// The built "Fanout.qmx" through its entries over the real plug-ins of the
// program folder: its configure window and its results window open only
// on a GUI host's thread, and a scan with the results window open runs
// each plug-in once for the grid and the rule together.
#include "IniFiles.h"
#include "plugin_windows.h"
#include "qmx_loader.h"
#include "qt_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>

namespace {

QWidget *Window(const char *name)
{
    return plugin_windows::Shown(QString::fromLatin1(name));
}

TEST(FanoutEntries, ConfigureAndResultsWindowsThroughTheGate)
{
    qv_test::EnsureApplication("fanout_plugin_tests");
    const qmxtest::QmxLibrary fanout("Fanout");
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Fanout.ini"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[plugins]\r\nisbn=1\r\n[logic]\r\nexe=1\r\n[misc]\r\ndesc=Books\r\n");
    file.close();
    const std::string path = ini.toStdString();
    ASSERT_EQ(fanout.configure(pcaLoadSettings, path.c_str()), 0);

    // On a worker thread neither window opens.
    qmxtest::Call call;
    std::thread worker([&] {
        EXPECT_EQ(fanout.configure(pcaShowDialog, path.c_str()), 0);
        call = fanout.classic(4, "9780306406157", "", "", 1);
    });
    worker.join();
    EXPECT_EQ(call.result, 0);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());

    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget *window = Window("TFrmConfigure");
        ASSERT_NE(window, nullptr);
        seen = true;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Fanout"));
        QListWidget *list = window->findChild<QListWidget *>(QStringLiteral("CLBPlugins"));
        ASSERT_NE(list, nullptr);
        QStringList names;
        for (int i = 0; i < list->count(); ++i) {
            names << list->item(i)->text();
            if (names.last() == QStringLiteral("Marne"))
                list->item(i)->setCheckState(Qt::Checked);
            if (names.last() == QStringLiteral("isbn")) {
                EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
            }
        }
        EXPECT_TRUE(names.contains(QStringLiteral("isbn"))) << names.join(u',').toStdString();
        EXPECT_FALSE(names.contains(QStringLiteral("Fanout")));
        plugin_windows::Button(window, QStringLiteral("OK"))->click();
    });
    EXPECT_EQ(fanout.configure(pcaShowDialog, path.c_str()), 0);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(TIniFile(ini).ReadBool(QStringLiteral("plugins"), QStringLiteral("Marne"), false));

    // Display: the results window with one row per ticked plug-in, 0 and
    // no output.
    // (Symbology 0 is EAN-13, which the isbn plug-in checks.)
    call = fanout.classic(0, "9780306406157", "", "", 1);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.output, "");
    EXPECT_EQ(call.description, "Books");
    QWidget *results = Window("TFrmMoreInfo");
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->windowTitle(), QStringLiteral("Fanout info"));
    const QTableWidget *grid = results->findChild<QTableWidget *>(QStringLiteral("SGMoreInfo"));
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Marne"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("N/A"));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("isbn"));
    EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("Pass"));
    EXPECT_NE(grid->item(1, 2)->text(), QString());
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty())
        results->grab().save(QDir(shots).filePath(QStringLiteral("fanout_info_live.png")));

    // With the window open, a scan gives the rule's answer and refreshes
    // the grid; closed, the grid is left alone.
    call = fanout.classic(0, "0000", "", "", 0);
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.output, "All plugins passed!");  // neither applies to 0000
    EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("N/A"));
    EXPECT_EQ(grid->item(1, 2)->text(), QString());
    results->close();
    fanout.classic(0, "9780306406157", "", "", 0);
    EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("N/A"));
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
