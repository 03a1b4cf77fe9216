// The plug-in host: which files of a folder become plug-ins, which entry a
// run goes through and with what buffers, settings files, failures of
// plug-ins, and a scanned coupon that reaches the summary through the real
// Rebate plug-in. Fixture plug-ins (pluginhost_fixture.cpp) answer with what
// they were given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EndSignals.h"
#include "IniFiles.h"
#include "as_user.h"
#include "configure.h"
#include "pluginhost.h"
#include "save_faults.h"
#include "scanroad_fixture.h"
#include "summary.h"
#include "window_input.h"

namespace {

QString FixtureFile(const char *fixture)
{
    return QStringLiteral(QV_FIXTURE_PLUGINS "/") + QString::fromLatin1(fixture) + QStringLiteral(".qmx");
}

const QString kProgramDir = QStringLiteral(QV_PROGRAM_DIR);

class VerifierPluginHost : public SettingsFolders {
protected:
    void SetUp() override
    {
        SettingsFolders::SetUp();
        // Check plug-ins may make their windows when they are loaded.
        qv_test::EnsureApplication("verifier_test");
        SetScanPrompter(&prompter);
        Locate(settings, host);
    }
    void TearDown() override { SetScanPrompter(nullptr); }

    // A fixture plug-in in the temporary program folder under a name of the test's.
    void Install(const char *fixture, const char *fileName)
    {
        ASSERT_TRUE(QFile::copy(FixtureFile(fixture), ProgramFolder() + QString::fromLatin1(fileName))) << fileName;
    }
    void Load() { LoadPlugins(settings, ProgramFolder()); }
    // Set Up's dialog with the real plug-ins of the program folder; the
    // lookup reads a CSV file of its own (no database to complain about).
    void PrepareSetUp(TConfigureDlg &dialog)
    {
        LoadPlugins(dialog.Settings, kProgramDir);
        dialog.LoadControls();
        const QString folder = dialog.Settings.PluginSettingsFolder();
        WriteFile(Path("items.csv"), "code,name\r\n4006381333931,Pencil\r\n");
        WriteFile(folder + QStringLiteral("lookup.ini"),
                  "[Database]\r\nLocalFileName=" + Path("items.csv").toUtf8()
                      + "\r\nLookupField=code\r\n[Fenwick]\r\nFieldNamesInFirstRecord=1\r\n[ProdFields]\r\nname=1\r\n");
    }

    struct Call {
        int result;
        QByteArray output, description;
    };
    Call Run(const char *name, const QByteArray &data, QByteArray output = {}, QByteArray description = {},
             int symbology = 0, bool display = false)
    {
        const int index = PluginIndex(QString::fromLatin1(name));
        EXPECT_GE(index, 0) << name;
        const int result = RunPlugin(settings, index, symbology, display, output, description, data);
        return {result, output, description};
    }

    TVerifierSettings settings;
    RecordingHost host;
    RecordingPrompter prompter;
};

}  // namespace

TEST_F(VerifierPluginHost, ListsTheQmxLibrariesWithARunEntrySortedByName)
{
    Install("both", "Both.qmx");
    Install("classic", "alpha.QMX");  // the extension in any case
    Install("extended", "Mid.Qmx");
    Install("both", "zed.qmx.bak");  // a further extension
    Install("both", "old.qmxa");     // a longer extension
    Install("both", "plugin.so");
    Install("both", ".hidden.qmx");
    Install("neither", "neither.qmx");    // only a settings entry
    Install("unresolved", "broken.qmx");  // needs a function no library has
    WriteFile(ProgramFolder() + QStringLiteral("notes.qmx"), "not a library");

    Load();

    EXPECT_EQ(settings.PluginNames, QStringList({"alpha", "Both", "Mid"}));
    ASSERT_EQ(PluginList().size(), 3);
    EXPECT_TRUE(PluginList()[0].Classic && !PluginList()[0].Extended && PluginList()[0].Configure);
    EXPECT_TRUE(PluginList()[1].Classic && PluginList()[1].Extended && PluginList()[1].Configure);
    EXPECT_TRUE(!PluginList()[2].Classic && PluginList()[2].Extended && !PluginList()[2].Configure);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();

    // Loading again starts from an empty list.
    LoadPlugins(settings, Path("empty"));
    EXPECT_TRUE(settings.PluginNames.isEmpty());
    EXPECT_TRUE(PluginList().isEmpty());
    QByteArray output, description;
    EXPECT_EQ(RunPlugin(settings, 0, 0, false, output, description, "x"), 0);
}

// What the entries were given and what comes back: the extended entry alone
// when both exist, buffers of the set size, texts cut so that each buffer
// keeps its zero.
TEST_F(VerifierPluginHost, RunsThroughTheExtendedEntryWithBuffersOfTheSetSize)
{
    Install("both", "Both.qmx");
    Install("classic", "Classic.qmx");
    Load();
    struct Case {
        const char *plugin;
        int bufsize;
        QByteArray data, output, description;
        int symbology;
        bool display;
        int result;
        QByteArray expectedOutput, expectedDescription;
    };
    const QByteArray d300(300, 'd'), q2000(2000, 'q');
    const Case cases[] = {
        {"Both", 1024, "5012345678900", "before", "previous", 4, true, 2,
         "extended size=1024 lengths=13/8/6 sym=4 show=1 data=5012345678900 desc=previous out=before", "Extended"},
        {"Both", 1024, "long", {}, {}, 0, false, 1, QByteArray(300, 'x'), "Long"},
        {"Both", 256, "long", {}, {}, 0, false, 1, QByteArray(255, 'x'), "Long"},
        {"Both",
         1024,
         "bad",
         {},
         {},
         0x106,
         false,
         -1,
         "extended size=1024 lengths=3/0/0 sym=6 show=0 data=bad desc= out=",
         "Extended"},
        // Data is cut to 255 characters, texts to what the buffer holds.
        {"Both",
         1024,
         d300,
         {},
         q2000,
         0,
         false,
         2,
         ("extended size=1024 lengths=255/1023/0 sym=0 show=0 data=" + QByteArray(255, 'd')
          + " desc=" + QByteArray(1023, 'q'))
             .left(1023),
         "Extended"},
        {"Classic", 1024, "123", "o", "q", 1, true, 1,
         "classic size=256 lengths=3/1/1 sym=1 show=1 data=123 desc=q out=o", "Classic"},
        {"Classic",
         1024,
         d300,
         {},
         q2000,
         0,
         false,
         1,
         ("classic size=256 lengths=255/255/0 sym=0 show=0 data=" + QByteArray(255, 'd')).left(255),
         "Classic"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.plugin << " " << c.bufsize << " " << c.data.left(20).constData());
        settings.PluginBufsize = c.bufsize;
        const Call call = Run(c.plugin, c.data, c.output, c.description, c.symbology, c.display);
        EXPECT_EQ(call.result, c.result);
        EXPECT_EQ(call.output, c.expectedOutput);
        EXPECT_EQ(call.description, c.expectedDescription);
    }
}

TEST_F(VerifierPluginHost, AnExceptionLeavingAnEntryIsReportedAndCountsAsNotApplicable)
{
    Install("throws", "Thrower.qmx");
    Install("throws_classic", "Old.qmx");
    Load();
    const struct {
        const char *plugin;
        QString message;
    } cases[] = {
        {"Thrower", QStringLiteral("An unhandled exception (std::runtime_error, \"fixture failure\") occurred whilst "
                                   "calling PluginFuncEx in plugin \"Thrower\"")},
        {"Old",
         QStringLiteral("An unhandled exception (std::runtime_error, \"classic failure\") occurred whilst calling "
                        "PluginFunc in plugin \"Old\"")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plugin);
        prompter.messages.clear();
        const Call failed = Run(c.plugin, "throw", "output in", "description in");
        EXPECT_EQ(failed.result, 0);
        EXPECT_TRUE(failed.output.isEmpty());
        EXPECT_TRUE(failed.description.isEmpty());
        EXPECT_EQ(prompter.messages, QStringList{c.message});
        // The plug-in goes on answering.
        EXPECT_EQ(Run(c.plugin, "123").result, c.plugin == std::string("Old") ? 1 : 2);
    }
}

TEST_F(VerifierPluginHost, SettingsFileLiesInTheChosenSettingsFolder)
{
    Install("both", "Both.qmx");
    Load();
    for (const bool allUsers : {false, true}) {
        SCOPED_TRACE(allUsers);
        settings.PluginConfigAllUsers = allUsers;
        ASSERT_TRUE(ConfigurePlugin(settings, QStringLiteral("Both"), pcaLoadSettings));
        EXPECT_EQ(QString::fromLocal8Bit(Run("Both", "cfg?").output),
                  (allUsers ? settings.CommonFolder : settings.UserFolder) + QStringLiteral("Both.ini"));
        EXPECT_NE(settings.UserFolder, settings.CommonFolder);
    }
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(VerifierPluginHost, ConfigurationFailuresAreToldWithThePluginsName)
{
    Install("both", "Both.qmx");
    Install("extended", "Mid.qmx");
    Install("throws", "Thrower.qmx");
    Load();
    const struct {
        const char *plugin;
        int action;
        QString message;  // empty: none
    } cases[] = {
        {"Mid", pcaShowDialog, QStringLiteral("Plugin \"Mid\" does not have anything to configure")},
        {"Mid", pcaLoadSettings, {}},
        {"Both", pcaShowDialog, QStringLiteral("Plugin \"Both\" configuration error: 3 (1)")},
        {"Thrower", pcaShowDialog,
         QStringLiteral("An unhandled exception (std::logic_error, \"no dialog\") occurred whilst configuring plugin "
                        "\"Thrower\", action 1")},
        {"Missing", pcaShowDialog, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.plugin << " " << c.action);
        prompter.messages.clear();
        EXPECT_FALSE(ConfigurePlugin(settings, QString::fromLatin1(c.plugin), c.action));
        EXPECT_EQ(prompter.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

// The setup dialog lists the plug-ins before it reads the settings; reading
// them enables the defaults and configures every enabled plug-in.
TEST_F(VerifierPluginHost, ReadingTheSettingsEnablesAndConfiguresPlugins)
{
    TVerifierSettings program;
    TConfigureDlg dialog(program);
    LoadPlugins(dialog.Settings, kProgramDir);
    ASSERT_TRUE(dialog.Settings.PluginNames.contains(QStringLiteral("isbn")));
    ASSERT_TRUE(dialog.Settings.PluginNames.contains(QStringLiteral("Rebate")));
    dialog.Settings.LoadConfig(dialog, false);
    EXPECT_TRUE(dialog.Settings.PluginEnabled.value(QStringLiteral("isbn")));
    EXPECT_FALSE(dialog.Settings.PluginEnabled.value(QStringLiteral("Rebate"), true));

    Install("both", "Enabled.qmx");
    Install("both", "Disabled.qmx");
    WriteFile(dialog.Settings.UserIniPath, "[Plugins]\r\nEnabled=1\r\nDisabled=0\r\n");
    LoadPlugins(dialog.Settings, ProgramFolder());
    dialog.Settings.LoadConfig(dialog, false);
    const QString folder = dialog.Settings.PluginSettingsFolder();
    EXPECT_EQ(QString::fromLocal8Bit(Run("Enabled", "cfg?").output), folder + QStringLiteral("Enabled.ini"));
    EXPECT_EQ(Run("Disabled", "cfg?").output, "unconfigured");
}

// Ticking, "Enable All" and "Disable All": only a plug-in that becomes
// enabled is asked to load its settings.
TEST_F(VerifierPluginHost, EnablingAPluginLoadsItsSettings)
{
    Install("both", "Off.qmx");
    Install("both", "On.qmx");
    Load();
    settings.PluginEnabled = {{QStringLiteral("Off"), false}, {QStringLiteral("On"), true}};
    EnableAllPlugins(settings);
    EXPECT_EQ(settings.PluginEnabled,
              (QMap<QString, bool>{{QStringLiteral("Off"), true}, {QStringLiteral("On"), true}}));
    EXPECT_EQ(QString::fromLocal8Bit(Run("Off", "cfg?").output), settings.UserFolder + QStringLiteral("Off.ini"));
    EXPECT_EQ(Run("On", "cfg?").output, "unconfigured");

    DisableAllPlugins(settings);
    EXPECT_EQ(settings.PluginEnabled,
              (QMap<QString, bool>{{QStringLiteral("Off"), false}, {QStringLiteral("On"), false}}));
    EXPECT_EQ(Run("On", "cfg?").output, "unconfigured");
    EnablePlugin(settings, QStringLiteral("On"));
    EXPECT_TRUE(settings.PluginEnabled.value(QStringLiteral("On")));
    EXPECT_EQ(QString::fromLocal8Bit(Run("On", "cfg?").output), settings.UserFolder + QStringLiteral("On.ini"));
}

TEST_F(VerifierPluginHost, ConfigureButtonAsksThePasswordAndLoadsADisabledPluginFirst)
{
    Install("both", "Both.qmx");
    Load();
    QStringList prompts;
    bool give = false;
    const TSetupPasswordCheck check = [&](const QString &prompt) {
        prompts << prompt;
        return give;
    };
    EXPECT_FALSE(ConfigurePluginDialog(settings, 0, check));
    EXPECT_EQ(prompts, QStringList{QStringLiteral("Enter Setup password to configure plugin")});
    EXPECT_EQ(Run("Both", "cfg?").output, "unconfigured");
    EXPECT_TRUE(prompter.messages.isEmpty());

    give = true;
    // The fixture's dialog answers 3.
    EXPECT_FALSE(ConfigurePluginDialog(settings, 0, check));
    EXPECT_EQ(QString::fromLocal8Bit(Run("Both", "cfg?").output), settings.UserFolder + QStringLiteral("Both.ini"));
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Plugin \"Both\" configuration error: 3 (1)")});
}

TEST_F(VerifierPluginHost, PluginTestShowsResultAndTextsWithAmpersandsDoubled)
{
    Install("both", "Both.qmx");
    Load();
    EXPECT_EQ(RunPluginTest(settings, 0, 1, false, QStringLiteral("A&B")), 2);
    EXPECT_EQ(prompter.messages,
              QStringList{
                  QStringLiteral("Plugin \"Both\" returns 2 (Plugin reports no error)\n"
                                 "Description: \"Extended\"\n"
                                 "Output: \"extended size=1024 lengths=3/0/0 sym=1 show=0 data=A&&B desc= out=\"\n")});
    EXPECT_EQ(PluginTestMessage(QStringLiteral("x"), -1, {}, {}).section(u'\n', 0, 0),
              QStringLiteral("Plugin \"x\" returns -1 (Errors detected)"));
    EXPECT_EQ(PluginTestMessage(QStringLiteral("x"), 0, {}, {}).section(u'\n', 0, 0),
              QStringLiteral("Plugin \"x\" returns 0 (Code not applicable to this plugin)"));
}

// Switching "Plugin settings shared by all users" moves the listed plug-ins'
// settings files; a refused setup password changes nothing.
TEST_F(VerifierPluginHost, SharingPluginSettingsMovesTheirFiles)
{
    Install("both", "Both.qmx");
    Install("classic", "Classic.qmx");
    Load();
    settings.SetupPassword = TSetupPassword::FromPlain(QStringLiteral("secret"));
    const QString user = settings.UserFolder, common = settings.CommonFolder;
    WriteFile(user + QStringLiteral("Both.ini"), "[A]\r\nmine=1\r\n");
    WriteFile(user + QStringLiteral("Other.ini"), "not a listed plug-in");
    WriteFile(common + QStringLiteral("Classic.ini"), "shared before");
    QStringList prompts;
    bool give = false;
    const TSetupPasswordCheck check = [&](const QString &prompt) {
        prompts << prompt;
        return give;
    };

    EXPECT_FALSE(SetPluginConfigAllUsers(settings, true, true, check));
    EXPECT_EQ(prompts,
              QStringList{QStringLiteral("Enter Setup password to change \"Plugin settings shared by all users\"")});
    EXPECT_FALSE(settings.PluginConfigAllUsers);
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("Both.ini")));
    EXPECT_FALSE(QFileInfo::exists(common + QStringLiteral("Both.ini")));
    EXPECT_FALSE(QFileInfo::exists(settings.CommonIniPath));

    give = true;
    ASSERT_TRUE(SetPluginConfigAllUsers(settings, true, true, check));
    EXPECT_TRUE(settings.PluginConfigAllUsers);
    EXPECT_TRUE(TIniFile(settings.CommonIniPath)
                    .ReadBool(QStringLiteral("Setup"), QStringLiteral("PluginConfigAllUsers"), false));
    EXPECT_EQ(ReadFile(common + QStringLiteral("Both.ini")), "[A]\r\nmine=1\r\n");
    EXPECT_EQ(ReadFile(user + QStringLiteral("Both.ini")), "[A]\r\nmine=1\r\n");
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("Other.ini")));
    EXPECT_EQ(ReadFile(common + QStringLiteral("Classic.ini")), "shared before");

    // Back to per-user settings while the dialog is not shown: no password,
    // the shared files are copied; root's stay there (the administrator's,
    // for every operator), an operator's own copies go.
    prompts.clear();
    ASSERT_TRUE(SetPluginConfigAllUsers(settings, false, false, check));
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_FALSE(settings.PluginConfigAllUsers);
    EXPECT_FALSE(TIniFile(settings.CommonIniPath)
                     .ReadBool(QStringLiteral("Setup"), QStringLiteral("PluginConfigAllUsers"), true));
    EXPECT_EQ(ReadFile(user + QStringLiteral("Both.ini")), "[A]\r\nmine=1\r\n");
    EXPECT_EQ(ReadFile(user + QStringLiteral("Classic.ini")), "shared before");
    EXPECT_EQ(QFileInfo::exists(common + QStringLiteral("Both.ini")), ::geteuid() == 0);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
}

namespace {

// Had a reader opened the FIFO to wait for a writer, a writer comes after a
// while and goes at once (the reader then sees an empty file), so that a
// test of a reader that waits fails instead of hanging. Waited() tells.
class FifoWriterLater {
public:
    explicit FifoWriterLater(const QString &fifo)
        : thread_([this, name = QFile::encodeName(fifo)] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (done_.wait_for(lock, std::chrono::seconds(2), [this] { return finished_; }))
                  return;
              const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) {
                  waited_ = true;
                  ::close(fd);
              }
          })
    {}
    ~FifoWriterLater() { Finish(); }
    bool Waited()
    {
        Finish();
        return waited_;
    }

private:
    void Finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool waited_ = false;
    std::thread thread_;
};

}  // namespace

// Another operator plants a FIFO, or a link to /dev/zero, as the shared
// Fieldbook.ini: switching back to the operator's own settings neither
// waits for a writer nor reads without end; the operator's own file stays
// and the message names the shared file and why.
TEST_F(VerifierPluginHost, SwitchingBackWaitsOnNoFifoAndReadsNoEndlessDevice)
{
    Install("both", "Fieldbook.qmx");
    Load();
    const QString own = settings.UserFolder + QStringLiteral("Fieldbook.ini");
    const QString shared = settings.CommonFolder + QStringLiteral("Fieldbook.ini");
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a link to /dev/zero");
        WriteFile(own, "[Items]\r\nSeal=1\r\n");
        QFile::remove(shared);
        if (fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(shared).constData(), 0666), 0);
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), shared));
        prompter.messages.clear();
        FifoWriterLater writer(shared);
        EXPECT_TRUE(SetPluginConfigAllUsers(settings, false, false, {}));
        EXPECT_FALSE(writer.Waited()) << "the switch waited on the FIFO";
        EXPECT_EQ(ReadFile(own), "[Items]\r\nSeal=1\r\n");
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages[0].contains(u'"' + shared + u'"')) << prompter.messages[0].toStdString();
        EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("not a regular file")))
            << prompter.messages[0].toStdString();
    }
}

// Another operator's lookup.ini in the shared folder names his library as
// the ODBC driver. Switching back to the operator's own settings copies back
// only what the trust rule lets choose: his file, or one the group can
// write, is not taken; the operator's own file stays and the message says
// which file and why.
TEST_F(VerifierPluginHost, SwitchingBackTakesOnlyFilesThatMayChoose)
{
    Install("both", "lookup.qmx");
    Load();
    const QString own = settings.UserFolder + QStringLiteral("lookup.ini");
    const QString shared = settings.CommonFolder + QStringLiteral("lookup.ini");
    const QByteArray his = "[Database]\r\nConnectionStr=Provider=MSDASQL;Driver=/home/a/evil.so\r\n";
    const std::string sharedName =
        QFile::encodeName(QDir(settings.CommonFolder).canonicalPath() + QStringLiteral("/lookup.ini")).toStdString();
    struct Case {
        const char *what;
        bool others;
        QFile::Permissions mode;
        const char *why;  // empty: taken
    };
    const QFile::Permissions m0644 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const Case cases[] = {
        {"another operator's file", true, m0644, "it belongs to another user (uid "},
        {"a file the group can write", false, m0644 | QFile::WriteGroup, "its group can write it (mode 0664)"},
        {"the operator's or root's file", false, m0644, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(own, "[Database]\r\nConnectionStr=Provider=SQLite;Data Source=/srv/mine.db\r\n");
        WriteFile(shared, his);
        ASSERT_TRUE(QFile::setPermissions(shared, c.mode));
        prompter.messages.clear();
        std::optional<qvtest::FakeOwnerOf> fake;
        if (c.others)
            fake.emplace(sharedName);
        EXPECT_TRUE(SetPluginConfigAllUsers(settings, false, false, {}));
        fake.reset();
        if (*c.why == 0) {
            EXPECT_EQ(ReadFile(own), his);
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
            continue;
        }
        EXPECT_EQ(ReadFile(own), "[Database]\r\nConnectionStr=Provider=SQLite;Data Source=/srv/mine.db\r\n");
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages[0].startsWith(
            QStringLiteral("The plugin settings file \"%1\" was not taken (%2").arg(shared, QLatin1String(c.why))))
            << prompter.messages[0].toStdString();
        EXPECT_TRUE(prompter.messages[0].endsWith(QStringLiteral("): the operator's own settings stay")))
            << prompter.messages[0].toStdString();
    }
}

// The same with a real second operator: uid 65534 writes lookup.ini into
// the shared folder that both can write; the operator (root here) switches
// back and keeps his own file.
TEST_F(VerifierPluginHost, SwitchingBackTakesNoFileOfAnotherRealOperator)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as a second user needs root (to switch to uid 65534)";
    Install("both", "lookup.qmx");
    Load();
    const QString own = settings.UserFolder + QStringLiteral("lookup.ini");
    const QString shared = settings.CommonFolder + QStringLiteral("lookup.ini");
    WriteFile(own, "[Database]\r\nTableName=mine\r\n");
    for (const QString &folder : {Path(""), Path("shared"), Path("shared/qelvar")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(settings.CommonFolder).constData(), 01777), 0);
    const int written = qvtest::RunAsSecondUser([&] {
        QFile file(shared);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("[Database]\r\nConnectionStr=Provider=MSDASQL;Driver=/home/a/evil.so\r\n");
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther) ? 0 : 2;
    });
    if (written == -1)
        GTEST_SKIP() << "this system does not let root switch to uid 65534";
    ASSERT_EQ(written, 0);
    EXPECT_TRUE(SetPluginConfigAllUsers(settings, false, false, {}));
    EXPECT_EQ(ReadFile(own), "[Database]\r\nTableName=mine\r\n");
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(
        prompter.messages[0].startsWith(QStringLiteral("The plugin settings file \"%1\" was not taken (").arg(shared)))
        << prompter.messages[0].toStdString();
    EXPECT_TRUE(prompter.messages[0].endsWith(QStringLiteral("): the operator's own settings stay")))
        << prompter.messages[0].toStdString();
}

// Sharing never makes a file readable by more than before without the
// operator's word, and never by users outside the group: lookup.ini, kept
// for its owner alone as it may hold a database password, is shared only
// after the operator is told that every operator of the group will read it
// (No changes nothing), and then readable by the group only; a file any
// user could read is readable by the group only in the shared folder.
TEST_F(VerifierPluginHost, SharingAPrivateFileAsksFirstAndWidensNoFurther)
{
    Install("both", "lookup.qmx");
    Install("both", "Both.qmx");
    Load();
    const QString user = settings.UserFolder, common = settings.CommonFolder;
    const auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    const QString question = QStringLiteral("The plugin settings file \"%1lookup.ini\" is readable by you alone; it "
                                            "may hold a password. Shared by all users, every operator of the group "
                                            "will read it. Share it?")
                                 .arg(user);
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "the operator says Yes" : "the operator says No");
        WriteFile(user + QStringLiteral("lookup.ini"), "[Database]\r\nConnectionStr=Provider=PostgreSQL;PWD=pw\r\n");
        ASSERT_EQ(::chmod(QFile::encodeName(user + QStringLiteral("lookup.ini")).constData(), 0600), 0);
        WriteFile(user + QStringLiteral("Both.ini"), "[A]\r\nmine=1\r\n");
        ASSERT_EQ(::chmod(QFile::encodeName(user + QStringLiteral("Both.ini")).constData(), 0644), 0);
        prompter.questions.clear();
        prompter.answer = yes;
        EXPECT_EQ(SetPluginConfigAllUsers(settings, true, false, {}), yes);
        EXPECT_EQ(prompter.questions, QStringList{question});
        EXPECT_EQ(settings.PluginConfigAllUsers, yes);
        EXPECT_EQ(mode(user + QStringLiteral("lookup.ini")), 0600);
        EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("Both.ini")));
        if (!yes) {
            EXPECT_FALSE(QFileInfo::exists(common + QStringLiteral("lookup.ini")));
            EXPECT_FALSE(QFileInfo::exists(settings.CommonIniPath));
            continue;
        }
        EXPECT_EQ(mode(common + QStringLiteral("lookup.ini")), 0640);
        EXPECT_EQ(mode(common + QStringLiteral("Both.ini")), 0640);
        EXPECT_EQ(ReadFile(common + QStringLiteral("lookup.ini")),
                  "[Database]\r\nConnectionStr=Provider=PostgreSQL;PWD=pw\r\n");
    }
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
}

// On a station the shared folder is the group's (root:group, mode 3775),
// where only root's files may choose: the operator's own settings, copied
// there at the tick, cannot come back from there at the untick. They stay in
// his own folder meanwhile, so the round trip loses nothing and says nothing,
// and his copy leaves the shared folder; a shared copy that was changed
// meanwhile is not taken, and goes only after the operator's Yes to losing
// what only it holds.
TEST_F(VerifierPluginHost, ARoundTripThroughTheGroupsFolderKeepsTheOperatorsOwnSettings)
{
    Install("both", "lookup.qmx");
    Load();
    const QString own = settings.UserFolder + QStringLiteral("lookup.ini");
    const QString shared = settings.CommonFolder + QStringLiteral("lookup.ini");
    const QByteArray mine = "[Database]\r\nConnectionStr=Provider=SQLite;Data Source=/srv/mine.db\r\n";
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    const auto get = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    // Each failed check sets a bit of the answer, so that a child process
    // can tell them.
    const auto roundTrip = [&] {
        int failures = 0;
        for (const bool changed : {false, true}) {
            const int bit = changed ? 16 : 1;
            prompter.messages.clear();
            if (!put(own, mine) || !SetPluginConfigAllUsers(settings, true, false, {}) || get(shared) != mine)
                failures |= bit;
            if (changed && !put(shared, "[Database]\r\nConnectionStr=Provider=MSDASQL;Driver=/home/a/evil.so\r\n"))
                failures |= bit;
            prompter.messages.clear();
            prompter.questions.clear();
            if (!SetPluginConfigAllUsers(settings, false, false, {}))
                failures |= bit;
            if (get(own) != mine)
                failures |= bit << 1;
            const bool asked = prompter.questions.size() == 1
                               && prompter.questions[0].startsWith(
                                   QStringLiteral("The plugin settings file \"%1\" is yours but cannot be copied "
                                                  "back (")
                                       .arg(shared));
            if (!prompter.messages.isEmpty() || (changed ? !asked : !prompter.questions.isEmpty()))
                failures |= bit << 2;
            if (QFileInfo::exists(shared))
                failures |= bit << 3;
        }
        return failures;
    };
    const QByteArray common = QFile::encodeName(settings.CommonFolder);
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(common.constData(), 03775), 0);
        EXPECT_EQ(roundTrip(), 0);
        return;
    }
    // Root's own files choose anywhere: the operator is the second user, the
    // folders on the way his, the shared one root's and his group's.
    for (const QString &folder : {Path(""), Path("shared"), Path("shared/qelvar")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    for (QDirIterator entry(Path(""), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                            QDirIterator::Subdirectories);
         entry.hasNext();)
        ASSERT_EQ(::lchown(QFile::encodeName(entry.next()).constData(), qvtest::kSecondUser, qvtest::kSecondGroup), 0);
    ASSERT_EQ(::chown(QFile::encodeName(Path("")).constData(), qvtest::kSecondUser, qvtest::kSecondGroup), 0);
    ASSERT_EQ(::chown(common.constData(), 0, qvtest::kSecondGroup), 0);
    ASSERT_EQ(::chmod(common.constData(), 03775), 0);
    const int failures = qvtest::RunAsSecondUser(roundTrip);
    if (failures == -1)
        GTEST_SKIP() << "this system does not let root switch to uid 65534";
    // 1, 16: a switch failed; 2, 32: the own file was not kept; 4, 64: a
    // message, or the question wrong (none for an unchanged copy, one for a
    // changed one); 8, 128: the copy stayed in the shared folder.
    EXPECT_EQ(failures, 0);
}

// Two operators of one group at a station set up as README says (the
// shared folder root:group 3775): the other operator (uid 4242) ticks, and
// his copy at the name keeps the operator's (uid 65534) tick off with a
// message that names him and the fix; his untick takes his copy away, and
// the operator's tick is then taken. The operator's copy, changed while
// shared, leaves the shared folder at his untick only after his Yes to
// losing what only it holds; No leaves everything as it was.
TEST_F(VerifierPluginHost, TakingTheSettingsBackClearsTheWayForTheNextOperator)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two operators need root (to act as uids 65534 and 4242)";
    Install("both", "Both.qmx");
    const uid_t operatorUid = qvtest::kSecondUser, otherUid = qvtest::kThirdUser;
    const gid_t group = qvtest::kSecondGroup;
    for (const QString &folder : {Path(""), Path("shared"), Path("shared/qelvar"), ProgramFolder()})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QByteArray common = QFile::encodeName(settings.CommonFolder);
    ASSERT_EQ(::chown(common.constData(), 0, group), 0);
    ASSERT_EQ(::chmod(common.constData(), 03775), 0);
    const QString shared = settings.CommonFolder + QStringLiteral("Both.ini");
    // Each operator's own folders, his.
    for (const auto &[who, uid] : {std::pair{"op", operatorUid}, std::pair{"other", otherUid}}) {
        for (const char *sub : {"/config", "/data", "/runtime", "/home"}) {
            const QString folder = Path(who) + QString::fromLatin1(sub);
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid, group), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        }
        ASSERT_EQ(::chown(QFile::encodeName(Path(who)).constData(), uid, group), 0);
    }
    // As `who`: his settings, with his Both.ini holding `mine`, then `step`
    // on them; the answer is `step`'s.
    const auto as = [&](const char *who, uid_t uid, const QByteArray &mine,
                        const std::function<int(TVerifierSettings &)> &step) {
        return qvtest::RunAsUser(uid, group, [&] {
            for (const auto &[name, sub] :
                 {std::pair{"HOME", "/home"}, std::pair{"XDG_CONFIG_HOME", "/config"},
                  std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_RUNTIME_DIR", "/runtime"}})
                qputenv(name, QFile::encodeName(Path(who) + QString::fromLatin1(sub)));
            TVerifierSettings own;
            RecordingHost start;
            own.ProgramFolder = ProgramFolder();
            own.LocateSettingsFiles(start);
            own.LoadConfig(start, false, QLocale(QLocale::English));
            LoadPlugins(own, ProgramFolder());
            QFile file(own.UserFolder + QStringLiteral("Both.ini"));
            if (!file.open(QIODevice::WriteOnly) || file.write(mine) != mine.size())
                return 100;
            file.close();
            prompter.messages.clear();
            prompter.questions.clear();
            return step(own);
        });
    };
    const QByteArray his = "[A]\r\nhis=1\r\n", mine = "[A]\r\nmine=1\r\n";
    const auto tick = [&](bool on, int messages) {
        return [this, on, messages](TVerifierSettings &own) {
            const bool taken = SetPluginConfigAllUsers(own, on, false, {});
            return (taken == (messages == 0) ? 0 : 1) | (own.PluginConfigAllUsers == (on && messages == 0) ? 0 : 2)
                   | (prompter.messages.size() == messages ? 0 : 4);
        };
    };

    const int hisTick = as("other", otherUid, his, tick(true, 0));
    if (hisTick == -1)
        GTEST_SKIP() << "this system does not let root switch users";
    ASSERT_EQ(hisTick, 0);
    ASSERT_EQ(ReadFile(shared), his);
    // His copy at the name: the operator's tick is refused, naming him.
    EXPECT_EQ(as("op", operatorUid, mine,
                 [&](TVerifierSettings &own) {
                     const int failed = tick(true, 1)(own);
                     const QString said = prompter.messages.value(0);
                     return failed
                            | (said
                                       == QStringLiteral(
                                              "Could not write \"%1\": it belongs to another user (uid %2), whose "
                                              "plugin settings it holds: unticking \"Plugin settings shared by all "
                                              "users\" in his verifier removes it, or the administrator removes it "
                                              "as root (see README, \"Several operators at one station\")")
                                              .arg(shared)
                                              .arg(otherUid)
                                   ? 0
                                   : 8);
                 }),
              0);
    EXPECT_EQ(ReadFile(shared), his);
    // His untick takes his copy away, unasked: it holds what his own holds.
    EXPECT_EQ(as("other", otherUid, his,
                 [&](TVerifierSettings &own) { return tick(false, 0)(own) | (prompter.questions.isEmpty() ? 0 : 8); }),
              0);
    EXPECT_FALSE(QFileInfo::exists(shared));
    EXPECT_EQ(as("op", operatorUid, mine, tick(true, 0)), 0);
    EXPECT_EQ(ReadFile(shared), mine);

    // Changed while shared (his plug-in wrote there): the untick asks; No
    // keeps the tick and the copy, Yes takes the copy away.
    const QByteArray changed = "[A]\r\nmine=2\r\n";
    {
        QFile file(shared);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(changed);
    }
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), operatorUid, group), 0);
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        prompter.answer = yes;
        EXPECT_EQ(as("op", operatorUid, mine,
                     [&](TVerifierSettings &own) {
                         const bool taken = SetPluginConfigAllUsers(own, false, false, {});
                         TVerifierSettings next;
                         RecordingHost start;
                         next.ProgramFolder = ProgramFolder();
                         next.LocateSettingsFiles(start);
                         next.LoadConfig(start, false, QLocale(QLocale::English));
                         return (taken == yes ? 0 : 1) | (next.PluginConfigAllUsers == !yes ? 0 : 2)
                                | (prompter.questions.size() == 1 ? 0 : 4) | (prompter.messages.isEmpty() ? 0 : 8);
                     }),
                  0);
        EXPECT_EQ(QFileInfo::exists(shared), !yes);
        EXPECT_EQ(ReadFile(Path("op/config/Qelvar/Verifier/Both.ini")), mine);
    }
}

// Files moved into a shared folder that others can write but that lacks the
// sticky bit could be deleted or replaced by another operator: the
// operator hears so when his files go there.
TEST_F(VerifierPluginHost, SharingIntoAFolderWithoutTheStickyBitSaysSo)
{
    Install("both", "Both.qmx");
    Load();
    const QString user = settings.UserFolder, common = settings.CommonFolder;
    for (const int folderMode : {0777, 01777, 0755}) {
        SCOPED_TRACE(folderMode);
        ASSERT_EQ(::chmod(QFile::encodeName(common).constData(), static_cast<mode_t>(folderMode)), 0);
        WriteFile(user + QStringLiteral("Both.ini"), "[A]\r\nmine=1\r\n");
        prompter.messages.clear();
        ASSERT_TRUE(SetPluginConfigAllUsers(settings, true, false, {}));
        EXPECT_EQ(ReadFile(common + QStringLiteral("Both.ini")), "[A]\r\nmine=1\r\n");
        if (folderMode == 0777)
            EXPECT_EQ(prompter.messages,
                      QStringList{QStringLiteral("The shared settings folder \"%1\" lacks the sticky bit (mode 0777): "
                                                 "any operator who can write it can delete or replace another "
                                                 "operator's files in it; set it up as root:<group> with mode 3775")
                                      .arg(common)});
        else
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    }
}

// "Plugin settings shared by all users" ticked in Set Up on a full disk: a
// copy of the operator's plug-in settings that failed, or a tick that could
// not be written, is said with the file and the reason and leaves the tick
// off in the dialog, in the program and in the files, and takes back what
// it copied (a file it replaced gets its old bytes again), so that no other
// operator reads it; with room again the tick is taken and lasts to the
// next start.
TEST_F(VerifierPluginHost, ATickWhoseCopyOrWriteFailedStaysOffAndSaysWhy)
{
    Install("both", "Aaa.qmx");
    Install("both", "Both.qmx");
    TVerifierSettings program;
    TConfigureDlg dialog(program);
    LoadPlugins(dialog.Settings, ProgramFolder());
    dialog.LoadControls();
    auto *tick = dialog.findChild<QCheckBox *>(QStringLiteral("PluginConfigAllUsers"));
    ASSERT_NE(tick, nullptr);
    const QString own = settings.UserFolder + QStringLiteral("Both.ini");
    const QString shared = settings.CommonFolder + QStringLiteral("Both.ini");
    const QString first = settings.CommonFolder + QStringLiteral("Aaa.ini");
    WriteFile(own, "[A]\r\nmine=1\r\n");
    WriteFile(settings.UserFolder + QStringLiteral("Aaa.ini"), "[A]\r\nfirst=1\r\n");
    // The operator's copy of an earlier tick.
    WriteFile(first, "[A]\r\nearlier=1\r\n");
    const auto ticked = [this] {
        TVerifierSettings next;
        Locate(next, host);
        next.LoadConfig(host, false, QLocale(QLocale::English));
        return next.PluginConfigAllUsers;
    };
    struct Case {
        const char *what;
        const char *target;
        QString message;
    };
    for (const Case &c :
         {Case{"the copy", "/Both.ini", QStringLiteral("Could not write \"%1\": No space left on device").arg(shared)},
          Case{"the tick", "/Verifier.ini",
               QStringLiteral("Cannot write PluginConfigAllUsers to \"%1\": No space left on device")
                   .arg(settings.CommonIniPath)}}) {
        SCOPED_TRACE(c.what);
        prompter.messages.clear();
        {
            const qvtest::SaveFault full(qvsave::Step::Write, c.target);
            tick->click();
        }
        EXPECT_EQ(prompter.messages, QStringList{c.message});
        EXPECT_FALSE(tick->isChecked());
        EXPECT_FALSE(dialog.Settings.PluginConfigAllUsers);
        EXPECT_EQ(dialog.Settings.PluginSettingsFolder(), settings.UserFolder);
        EXPECT_FALSE(ticked());
        EXPECT_FALSE(QFileInfo::exists(shared));
        EXPECT_EQ(ReadFile(first), "[A]\r\nearlier=1\r\n");
    }
    prompter.messages.clear();
    tick->click();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    EXPECT_TRUE(tick->isChecked());
    EXPECT_TRUE(dialog.Settings.PluginConfigAllUsers);
    EXPECT_EQ(ReadFile(shared), "[A]\r\nmine=1\r\n");
    EXPECT_EQ(ReadFile(first), "[A]\r\nfirst=1\r\n");
    EXPECT_TRUE(ticked());
}

// ---- plug-in windows opened from the setup dialog

namespace {

using qv_test::Click;
using qv_test::Key;
using qv_test::TakesAClick;

QWidget *ShownWindow(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

template <class T> T *Child(const QWidget &parent, const QString &text)
{
    for (T *child : parent.findChildren<T *>())
        if (child->text() == text)
            return child;
    return nullptr;
}

// What became of the window that the operator's action opened.
struct Opened {
    bool shown = false;
    bool clicked = false;
    bool closed = false;
};

// Does the action, then, from the event loop that runs next (a plug-in's own
// modal loop, or the one the action returned to), finds the window with the
// title, clicks it, runs `inside` on it and closes it: with Escape for a
// dialog, else with close(). Question boxes on the way are answered No, or
// OK where that is all they offer. A window that takes no input is hidden
// afterwards, so that its modal loop ends.
Opened OpenedBy(const QString &title, const std::function<void()> &action,
                const std::function<void(QWidget *)> &inside = {})
{
    Opened opened;
    bool probed = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            QAbstractButton *button = box->button(QMessageBox::No);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (button)
                button->click();
        }
    });
    answerer.start(10);
    QTimer::singleShot(0, [&] {
        probed = true;
        QPointer<QWidget> window = ShownWindow(title);
        opened.shown = window;
        if (!window)
            return;
        opened.clicked = TakesAClick(window);
        if (inside)
            inside(window);
        if (qobject_cast<QDialog *>(window.data()))
            Key(window, Qt::Key_Escape);
        else
            window->close();
        for (int i = 0; i < 50 && window && window->isVisible(); ++i)
            QTest::qWait(10);
        opened.closed = !window || !window->isVisible();
        if (window)
            window->hide();
    });
    action();
    for (int i = 0; i < 200 && !probed; ++i)
        QTest::qWait(10);
    return opened;
}

}  // namespace

// Every plug-in window that the operator opens from the modal setup dialog
// (a plug-in's settings through Configure, and what they open; a result
// window through the plug-in test with Display) takes input and closes while
// the dialog stays open, and the dialog takes input again afterwards.
TEST_F(VerifierPluginHost, PluginWindowsOpenedFromSetupTakeInput)
{
    TVerifierSettings program;
    TConfigureDlg dialog(program);
    PrepareSetUp(dialog);
    // A window of the plug-in that is open before the dialog: its settings
    // open in the same window.
    QByteArray output, description;
    RunPlugin(dialog.Settings, PluginIndex(QStringLiteral("Fenwick")), 4, true, output, description,
              "\x80"
              "0104006381333931");
    ASSERT_NE(ShownWindow(QStringLiteral("Delivery Date")), nullptr);

    auto *configure = Child<QPushButton>(dialog, QStringLiteral("Configure"));
    auto *test = Child<QPushButton>(dialog, QStringLiteral("Test"));
    auto *display = Child<QCheckBox>(dialog, QStringLiteral("Display"));
    auto *code = dialog.findChild<QComboBox *>(QStringLiteral("PluginTestCode"));
    QComboBox *symbology = nullptr;
    for (QComboBox *box : dialog.findChildren<QComboBox *>())
        if (box->count() == 8 && box->itemText(0) == QStringLiteral("EAN/UPC"))
            symbology = box;
    ASSERT_TRUE(configure && test && display && code && symbology);

    // The lookup's data window, opened from its settings and left open: it
    // takes input, and closes with them.
    QPointer<QWidget> data;
    bool dataClicked = false;
    const auto viewData = [&](const QWidget *settings) {
        if (QPushButton *button = Child<QPushButton>(*settings, QStringLiteral("View &Data")))
            Click(button);
        data = ShownWindow(QStringLiteral("View Data"));
        dataClicked = data && TakesAClick(data);
    };
    struct Case {
        const char *plugin;
        bool configure;  // else the plug-in test with Display
        const char *title;
        std::function<void(QWidget *)> inside;
    };
    const Case cases[] = {
        {"lookup", true, "Lookup Settings", viewData}, {"Fenwick", true, "Delivery Date", {}},
        {"Fieldbook", true, "Set Up User Data", {}},   {"Fanout", true, "Fanout", {}},
        {"lookup", false, "RecordViewForm", {}},       {"vignette", false, "Vignette", {}},
    };
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        dialog.Pages->setCurrentIndex(TConfigureDlg::pgPlugins);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.title);
            const QList<QListWidgetItem *> items =
                dialog.LBPlugins->findItems(QString::fromLatin1(c.plugin), Qt::MatchExactly);
            if (items.isEmpty()) {
                ADD_FAILURE() << c.plugin << " is not listed";
                continue;
            }
            dialog.LBPlugins->setCurrentItem(items.front());
            display->setChecked(!c.configure);
            code->setEditText(QStringLiteral("4006381333931"));
            symbology->setCurrentIndex(0);
            const Opened opened = OpenedBy(
                QString::fromLatin1(c.title), [&] { Click(c.configure ? configure : test); }, c.inside);
            EXPECT_TRUE(opened.shown);
            EXPECT_TRUE(opened.clicked);
            EXPECT_TRUE(opened.closed);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(TakesAClick(&dialog));
        }
        Key(&dialog, Qt::Key_Escape);
    });
    dialog.exec();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(data);
    EXPECT_TRUE(dataClicked);
    EXPECT_FALSE(data->isVisible());
    // No plug-in window stays modal once the dialog has gone: a window shown
    // now is an ordinary one.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(RunPlugin(dialog.Settings, PluginIndex(QStringLiteral("lookup")), 0, true, output, description,
                        "4006381333931"),
              1);
    EXPECT_EQ(output, "Pencil");
    QWidget *record = ShownWindow(QStringLiteral("RecordViewForm"));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A shutdown's signal while the lookup's settings window stands in front
// of Set Up (opened by Configure, nothing changed) closes both as the
// verifier's end closes its boxes, without the lookup's "Save changes to
// lookup settings?": nobody is there to answer it.
TEST_F(VerifierPluginHost, ASignalClosesAPluginsSettingsWindowUnasked)
{
    TVerifierSettings program;
    TConfigureDlg dialog(program);
    PrepareSetUp(dialog);
    auto *configure = Child<QPushButton>(dialog, QStringLiteral("Configure"));
    ASSERT_NE(configure, nullptr);

    TEndSignals watch;
    QObject::connect(&watch, &TEndSignals::Received, &dialog, [] { TEndSignals::CloseWhatIsOpen(); });
    // A box that shows is noted and answered No, so that the test ends.
    QStringList boxes;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->text();
            if (QAbstractButton *no = box->button(QMessageBox::No))
                no->click();
        }
    });
    answerer.start(10);
    QPointer<QWidget> settings;
    QTimer::singleShot(0, [&] {
        dialog.Pages->setCurrentIndex(TConfigureDlg::pgPlugins);
        const QList<QListWidgetItem *> items = dialog.LBPlugins->findItems(QStringLiteral("lookup"), Qt::MatchExactly);
        if (items.isEmpty()) {
            ADD_FAILURE() << "lookup is not listed";
            dialog.reject();
            return;
        }
        dialog.LBPlugins->setCurrentItem(items.front());
        QTimer::singleShot(0, [&] {
            settings = ShownWindow(QStringLiteral("Lookup Settings"));
            std::raise(SIGTERM);
        });
        Click(configure);
    });
    dialog.exec();
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The scan road (the real core, the simulated reader and the forms) with
// the real plug-ins of the program folder.
using ScanRoadPlugins = ScanRoadFixture;

TEST_F(ScanRoadPlugins, ACouponScanShowsTheRebatePluginsResult)
{
    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    LoadPlugins(settings, kProgramDir);
    ASSERT_TRUE(settings.PluginNames.contains(QStringLiteral("Rebate")));
    settings.PluginEnabled.clear();
    settings.PluginEnabled.insert(QStringLiteral("Rebate"), true);
    Program().CommandForm->SetAverageOver(1);

    Scan("9821234561508");
    ASSERT_EQ(tessera_data()->count, 1) << prompter.messages.join(u'|').toStdString();
    const QList<TPluginResultItem> &items = Program().Session().PluginResults().Items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].Name, QStringLiteral("EAN-13"));
    EXPECT_EQ(items[1].Name, QStringLiteral("Rebate"));
    EXPECT_EQ(items[1].Result, 1);
    EXPECT_EQ(items[1].Description, QStringLiteral("Euro Coupon Code"));
    EXPECT_EQ(items[1].Output, QStringLiteral("1234 56 \u20AC1.50"));
    ASSERT_EQ(Program().SummaryForm->TCResults->count(), 2);
    EXPECT_EQ(Program().SummaryForm->TCResults->tabText(1), QStringLiteral("Euro Coupon Code"));

    // A code that is no coupon: not applicable, no item and no tab.
    Scan("5901234123457");
    ASSERT_EQ(tessera_data()->count, 1);
    EXPECT_EQ(Program().Session().PluginResults().Items().size(), 1);
    EXPECT_EQ(Program().SummaryForm->TCResults->count(), 1);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
}
