// Fanout's configure window and results window over the fixture
// sub-plug-ins: what the list offers, what OK stores and loads, and how the
// results grid shares its width.
#include "FanoutWindows.h"
#include "IniFiles.h"
#include "qt_application.h"
#include "save_faults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace {

// A fixture plug-in's counter (0 when it is not loaded).
int Counter(const std::string &name, const char *counter)
{
    // Builds the fixture library's path from FANOUT_FIXTURES, the plug-in name and the ".qmx"
    // suffix, the same way the runner finds its sub-plug-ins.
    const std::string path = std::string(FANOUT_FIXTURES) + "/" + name + ".qmx";
    // RTLD_NOLOAD only returns a handle when the library is already resident and never loads it,
    // so reading a counter cannot itself load a plug-in; an unloaded plug-in therefore counts 0.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return 0;
    // A library without the named counter symbol also counts 0, because dlsym then yields null.
    const auto count = reinterpret_cast<int (*)()>(dlsym(handle, counter));
    const int n = count ? count() : 0;
    // Drops the reference the probing dlopen added, so the library stays loaded exactly as the
    // runner left it.
    dlclose(handle);
    return n;
}

// True only when the plug-in is already resident; it uses the same non-loading probe as Counter,
// so asking never changes the answer.
bool Loaded(const std::string &name)
{
    const std::string path = std::string(FANOUT_FIXTURES) + "/" + name + ".qmx";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Collects the ticked plug-ins' names in the runner's order, so a whole selection can be compared
// against one vector.
std::vector<std::string> Names(const TFanoutRunner &runner)
{
    std::vector<std::string> names;
    for (const auto &p : runner.ticked)
        names.push_back(p->Name());
    return names;
}

void Shot(QWidget *window, const char *file)
{
    // Screenshots are saved only when QV_SHOT_FOLDER is set; otherwise nothing is written.
    const QString folder = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!folder.isEmpty())
        window->grab().save(QDir(folder).filePath(QString::fromLatin1(file)));
}

TEST(FanoutConfigure, ListsRunnablePluginsAndOkLoadsOnlyTheNewlyTicked)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Fanout.ini"));
    TFanoutRunner runner{QStringLiteral(FANOUT_FIXTURES)};

    // Reading with the name "PassEx" makes that plug-in the one whose own file is left off the
    // list; a settings file that does not exist yet gives the defaults checked below.
    TFanoutConfigureView view = ReadFanoutConfigure(runner, file, "PassEx");
    // Its own file, the other runner and the library without a run entry
    // are not offered; looking did not leave the others loaded.
    const std::vector<std::string> offered = {"FailEx",  "Inapt",      "LongEx", "Pass",
                                              "ThrowClassic", "ThrowEx", "ThrowSetup", "Unset"};
    EXPECT_EQ(view.names, offered);
    EXPECT_EQ(view.ticks, std::vector<bool>(offered.size(), false));
    EXPECT_EQ(view.rule, 0);
    EXPECT_EQ(view.description, "Plugin Aggregator");
    EXPECT_FALSE(Loaded("Inapt"));

    // The ticks line up with the offered names by index: 0 is FailEx and 3 is Pass.
    view.ticks = {true, false, false, true, false, false, false, false};
    view.rule = 2;
    view.description = "Chain";
    // Records FailEx's configure count so the write can be shown to configure a newly ticked
    // plug-in exactly once.
    const int failExBefore = Counter("FailEx", "FixtureConfigures");
    ASSERT_TRUE(WriteFanoutConfigure(runner, file, "PassEx", view));
    EXPECT_EQ(Names(runner), (std::vector<std::string>{"FailEx", "Pass"}));
    EXPECT_EQ(runner.rule, 2);
    EXPECT_EQ(runner.description, "Chain");
    EXPECT_EQ(Counter("FailEx", "FixtureConfigures") - failExBefore, 1);
    // Each sub-plug-in's settings file lies beside Fanout's.
    const auto from = reinterpret_cast<const char *(*)()>(dlsym(
        dlopen((std::string(FANOUT_FIXTURES) + "/Pass.qmx").c_str(), RTLD_NOW | RTLD_NOLOAD), "FixtureConfiguredFrom"));
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(std::string(from()), dir.filePath(QStringLiteral("Pass.ini")).toStdString());
    const TIniFile ini(file);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("plugins"), QStringLiteral("Pass"), false));
    // An unticked plug-in is still stored as a key: ValueExists is true, and ReadBool with a
    // default of true still gives false, so the stored value is an explicit off.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("plugins"), QStringLiteral("Inapt")));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("plugins"), QStringLiteral("Inapt"), true));

    // Read back as stored; a plug-in that stays ticked is not configured
    // again, an unticked one is let go.
    view = ReadFanoutConfigure(runner, file, "PassEx");
    EXPECT_EQ(view.ticks, (std::vector<bool>{true, false, false, true, false, false, false, false}));
    EXPECT_EQ(view.rule, 2);
    EXPECT_EQ(view.description, "Chain");
    // Pass stays ticked from the first write, so its configure count must not move; Inapt is newly
    // ticked and FailEx is dropped.
    const int passBefore = Counter("Pass", "FixtureConfigures");
    view.ticks = {false, true, false, true, false, false, false, false};
    ASSERT_TRUE(WriteFanoutConfigure(runner, file, "PassEx", view));
    EXPECT_EQ(Names(runner), (std::vector<std::string>{"Inapt", "Pass"}));
    EXPECT_EQ(Counter("Pass", "FixtureConfigures"), passBefore);
}

// OK on a full disk: the message names the settings file and the reason,
// the file keeps the choice before, and the runner runs what it holds.
TEST(FanoutConfigure, OkOnAFullDiskSaysWhyAndRunsWhatTheFileHolds)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Fanout.ini"));
    TFanoutRunner runner{QStringLiteral(FANOUT_FIXTURES)};
    TFanoutConfigureView view = ReadFanoutConfigure(runner, file, "PassEx");
    view.ticks = {true, false, false, true, false, false, false, false};
    view.rule = 2;
    ASSERT_TRUE(WriteFanoutConfigure(runner, file, "PassEx", view));
    // The file's bytes after the successful write are the baseline that every failed save below
    // must leave untouched.
    const std::string before = qvtest::FileBytes(file.toStdString());

    view.ticks = {false, true, false, false, false, false};
    view.rule = 1;
    view.description = "Other";
    // Each save step (create, write, replace) is failed in turn, one pass of the loop per step.
    for (const qvsave::Step step : {qvsave::Step::Create, qvsave::Step::Write, qvsave::Step::Replace}) {
        SCOPED_TRACE(static_cast<int>(step));
        QString error;
        {
            // The fault is active only inside this block and applies to paths ending in
            // "/Fanout.ini"; it leaves the block before the checks run.
            const qvtest::SaveFault full(step, "/Fanout.ini");
            EXPECT_FALSE(WriteFanoutConfigure(runner, file, "PassEx", view, &error));
        }
        EXPECT_EQ(error, QStringLiteral("Cannot save settings to \"%1\": No space left on device").arg(file));
        EXPECT_EQ(qvtest::FileBytes(file.toStdString()), before);
        // The runner still holds the first write's selection and rule 2, not the view that failed
        // to save.
        EXPECT_EQ(Names(runner), (std::vector<std::string>{"FailEx", "Pass"}));
        EXPECT_EQ(runner.rule, 2);
    }
}

// Worked example: a client width of 505 minus 100 and 100 for columns 0 and 3, minus 5 for the
// lines, leaves 300, which gives 150 each to columns 1 and 2. With 906 - 150 - 50 - 5 the
// remainder is 701, so one pixel would be lost the same way.
TEST(FanoutConfigure, ResultsColumnsShareTheRestOfTheWidth)
{
    struct Case {
        int client, c0, c3;
        std::array<int, 4> widths;
    };
    const Case cases[] = {
        {505, 100, 100, {100, 150, 150, 100}},  // 505 - 200 - 5 lines = 300
        {506, 100, 100, {100, 150, 150, 100}},  // an odd pixel is left over
        {300, 100, 100, {100, 100, 100, 100}},  // never below the default width
        {905, 150, 50, {150, 350, 350, 50}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MoreInfoColumnWidths(c.client, c.c0, c.c3), c.widths) << c.client;
}

TEST(FanoutConfigure, WindowsShowAndReturnTheChoice)
{
    // Widgets need a QApplication before any of them is built.
    qv_test::EnsureApplication("fanout_windows_tests");
    TFrmConfigure configure(QStringLiteral("Fanout"));
    TFanoutConfigureView view;
    view.names = {"isbn", "Marne", "Rebate"};
    view.ticks = {false, true, false};
    view.rule = 1;
    view.description = "Pharma \x80 checks";
    // Show fills the controls from the view, and Choice reads them back, so the checks below test
    // that round trip.
    configure.Show(view);
    configure.show();
    EXPECT_EQ(configure.windowTitle(), QStringLiteral("Fanout"));
    EXPECT_GE(configure.width(), 400);
    EXPECT_GE(configure.height(), 300);
    Shot(&configure, "fanout_configure.png");
    TFanoutConfigureView choice = configure.Choice();
    EXPECT_EQ(choice.names, view.names);
    EXPECT_EQ(choice.ticks, view.ticks);
    EXPECT_EQ(choice.rule, 1);
    EXPECT_EQ(choice.description, view.description);  // Windows-1252 both ways

    // Buttons are found by their caption; the check after each click shows the effect on every
    // tick.
    for (QPushButton *b : configure.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Select All"))
            b->click();
    EXPECT_EQ(configure.Choice().ticks, std::vector<bool>(3, true));
    for (QPushButton *b : configure.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Select None"))
            b->click();
    EXPECT_EQ(configure.Choice().ticks, std::vector<bool>(3, false));

    TFrmMoreInfo results;
    // Each row holds a name, a description, an output and a verdict, in that order.
    results.Show({{"isbn", "ISBN", "978-0-306-40615-7", "Pass"}, {"Marne", "", "", "N/A"}});
    results.resize(640, 180);
    results.show();
    EXPECT_EQ(results.windowTitle(), QStringLiteral("Fanout info"));
    ASSERT_EQ(results.SGMoreInfo->rowCount(), 2);
    EXPECT_EQ(results.SGMoreInfo->horizontalHeaderItem(3)->text(), QStringLiteral("Verdict"));
    EXPECT_EQ(results.SGMoreInfo->item(0, 2)->text(), QStringLiteral("978-0-306-40615-7"));
    // With a 640-pixel-wide window the two middle columns share what is left equally, which is
    // more than the 100-pixel default.
    EXPECT_EQ(results.SGMoreInfo->columnWidth(1), results.SGMoreInfo->columnWidth(2));
    EXPECT_GT(results.SGMoreInfo->columnWidth(1), 100);
    Shot(&results, "fanout_info.png");
}

}  // namespace
