// The plug-in host: which files of a folder load, which entry is called with
// what, what comes back, and that names from outside never leave the folder.
#include "core.h"
#include "plugin_host.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kestrel;
namespace fs = std::filesystem;

namespace {

// The folder of prebuilt fixture plug-ins, each a .qmx file named after the behaviour it shows.
const std::string FIXTURES = KESTREL_FIXTURE_PLUGINS;

// Each test gets its own temporary folder, named by the test and the process id, with plugins and
// settings subfolders.
class PluginHost : public ::testing::Test {
protected:
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = (fs::path(::testing::TempDir()) / (std::string("qmx_") + info->name() + "_" + std::to_string(getpid())))
                   .string();
        // Clears anything a previous run left under the same name before the folders are made.
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/plugins");
        fs::create_directories(dir_ + "/settings");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string plugins() const { return dir_ + "/plugins"; }
    // The trailing slash lets expectations join settings() and a file name directly, as in
    // settings() + "a.ini".
    std::string settings() const { return dir_ + "/settings/"; }
    // Copies a fixture under any name, so one fixture can appear with different names, cases or
    // extensions.
    void install(const std::string &fixture, const std::string &as) const {
        fs::copy_file(FIXTURES + "/" + fixture + ".qmx", plugins() + "/" + as);
    }

    std::string dir_;
};

// The kept flags say whether the host left the caller's pointer as it was, rather than whether the
// text is equal.
struct Answer {
    int result;
    std::string description, output;
    bool description_kept, output_kept;
};

// Passes pointers to the caller's texts. The host may point them elsewhere; they are copied into
// the Answer right after the call.
Answer run(const char *name, const char *data, const char *description = "before", const char *output = "out",
        int symbology = SYMB_C128, int display = 0) {
    const char *d = description, *o = output;
    const int result = tessera_plugin_run(name, data, &d, &o, symbology, display);
    // Pointer comparison: true only if the host did not replace that text.
    return {result, d, o, d == description, o == output};
}

TEST_F(PluginHost, LoadsEveryQmxOfTheFolderButHiddenOnes) {
    // Only a.qmx and B.QMX are expected to load. The hidden .x.qmx and c.dll do not, and d.qmx is
    // a fixture with neither entry.
    for (const char *name : {"a.qmx", "B.QMX", ".x.qmx", "c.dll"}) install("fx_classic", name);
    install("fx_neither", "d.qmx");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A second argument of 1 loads the whole folder now, which plugin_mode reports as 2. With 0,
    // plug-ins load on first use, reported as 1.
    ASSERT_EQ(tessera_plugins_init(plugins().c_str(), 1, settings().c_str()), 0);
    // Standard output belongs to the report generator's report.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostics.find("found 2 plugins!"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("2 not a plugin"), std::string::npos) << diagnostics;
    EXPECT_EQ(plugin_mode(), 2);

    // Both were configured when loaded; B answers under either case.
    EXPECT_EQ(run("a", "cfg?").output, "load " + settings() + "a.ini");
    EXPECT_EQ(run("b", "cfg?").output, "load " + settings() + "B.ini");
    // d never loaded, so running it returns 0.
    EXPECT_EQ(run("d", "x").result, 0);
    EXPECT_EQ(load_plugin("d", plugins().c_str()), -1);  // a failed load is no index
}

TEST_F(PluginHost, RunLoadsAPluginOnFirstUseAndConfiguresIt) {
    ASSERT_EQ(tessera_plugins_init(FIXTURES.c_str(), 0, settings().c_str()), 0);
    EXPECT_EQ(plugin_mode(), 1);
    // Lookup ignores case. The settings file takes the name of the file found, fx_classic.
    const Answer first = run("FX_Classic", "cfg?");
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.output, "load " + settings() + "fx_classic.ini");

    // The fixture echoes the data into the description and notes in its output what it was passed.
    // The result is 1.
    const Answer second = run("fx_classic", "4012345", "d", "o", SYMB_EAN + 0x300, 1);
    EXPECT_EQ(second.result, 1);
    EXPECT_EQ(second.description, "classic:4012345");
    EXPECT_EQ(second.output, "o+0/1");
    // The fixture's failure code -1 comes back as it is.
    EXPECT_EQ(run("fx_classic", "bad").result, -1);

    // No settings folder: used unconfigured.
    ASSERT_EQ(tessera_plugins_init(FIXTURES.c_str(), 0, nullptr), 0);
    EXPECT_EQ(run("fx_extended", "cfg?").output, "unconfigured");
    // No plug-in folder: nothing new is loaded.
    ASSERT_EQ(tessera_plugins_init(nullptr, 0, nullptr), 0);
    EXPECT_EQ(run("fx_both", "x").result, 0);
}

TEST_F(PluginHost, BothEntriesCallOnlyTheExtendedOneWithWholeTexts) {
    ASSERT_EQ(tessera_plugins_init(FIXTURES.c_str(), 0, nullptr), 0);
    const std::string long_data(300, '7');
    const std::string long_output(5000, 'o');
    const Answer both = run("fx_both", long_data.c_str(), "earlier", long_output.c_str());
    // A plug-in with both entries is called only through the extended one, which returns 2. Its
    // description shows a 4096 buffer.
    EXPECT_EQ(both.result, 2);
    EXPECT_EQ(both.description, "ex:4096:earlier");
    // The whole data after the length byte (255); the output cut to 4095.
    EXPECT_EQ(both.output, "length 300 byte 255 reserved 0 output 4095");

    // A text cut for the buffer and left untouched comes back whole.
    const Answer kept = run("fx_both", "keep", "d", long_output.c_str());
    // The output that was cut to fit the buffer but left unchanged comes back as the caller's full
    // 5000 characters.
    EXPECT_EQ(kept.result, 1);
    EXPECT_EQ(kept.output, long_output);
    EXPECT_EQ(kept.description, "d");
}

TEST_F(PluginHost, ClassicEntryCutsOnlyWhatItMust) {
    ASSERT_EQ(tessera_plugins_init(FIXTURES.c_str(), 0, nullptr), 0);
    const std::string long_text(300, 'd');
    // A 300-character description the classic entry leaves alone is returned whole, not cut.
    const Answer kept = run("fx_classic", "keep", long_text.c_str(), "o");
    EXPECT_EQ(kept.result, 1);
    EXPECT_EQ(kept.description, long_text);

    // Data longer than the classic text is not checked as if it were whole.
    const Answer too_long = run("fx_classic", std::string(256, '1').c_str());
    // With 256 characters of data the classic entry is not called: the result is 0 and both texts
    // are kept. 255 characters still run.
    EXPECT_EQ(too_long.result, 0);
    EXPECT_TRUE(too_long.description_kept && too_long.output_kept);
    EXPECT_EQ(run("fx_classic", std::string(255, '1').c_str()).result, 1);
}

TEST_F(PluginHost, NotApplicableAndExceptionsLeaveTheCallersTexts) {
    ASSERT_EQ(tessera_plugins_init(FIXTURES.c_str(), 0, nullptr), 0);
    // A result of 0 leaves both of the caller's pointers in place.
    const Answer zero = run("fx_classic", "none");
    EXPECT_EQ(zero.result, 0);
    EXPECT_TRUE(zero.description_kept && zero.output_kept);

    // An exception from the plug-in is returned as 0, with the texts untouched.
    const Answer thrown = run("fx_throws", "123");
    EXPECT_EQ(thrown.result, 0);
    EXPECT_TRUE(thrown.description_kept && thrown.output_kept);

    // A plug-in with no entry, like an unknown name, also gives 0.
    EXPECT_EQ(run("fx_neither", "123").result, 0);
    EXPECT_EQ(run("no_such_plugin", "123").result, 0);
}

TEST_F(PluginHost, NamesFromTemplatesStayInsideThePluginFolder) {
    install("fx_classic", "inside.qmx");
    fs::copy_file(FIXTURES + "/fx_classic.qmx", dir_ + "/outside.qmx");
    ASSERT_EQ(tessera_plugins_init(plugins().c_str(), 0, nullptr), 0);
    // Relative or absolute paths, an extension, "..", an empty name and a trailing slash all fail
    // to run, so none reaches outside.qmx or inside.qmx by another name.
    for (const std::string &name : std::vector<std::string>{"../outside", "./inside", "inside.qmx", dir_ + "/outside", "..", "", "inside/"})
        EXPECT_EQ(run(name.c_str(), "123").result, 0) << name;
    EXPECT_EQ(load_plugin("../outside", plugins().c_str()), -1);
    // The bare name still works, so the rejections above come from the name's form and not from
    // the file.
    EXPECT_EQ(run("inside", "123").result, 1);
}

TEST_F(PluginHost, TheHundredAndFirstPluginIsNotLoaded) {
    // MAX_PLUGINS + 1 copies named p1000 upward, so p1100 is the one past the limit.
    for (int i = 0; i < MAX_PLUGINS + 1; i++) install("fx_classic", "p" + std::to_string(1000 + i) + ".qmx");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(tessera_plugins_init(plugins().c_str(), 1, nullptr), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(run("p1099", "x").result, 1);
    EXPECT_EQ(run("p1100", "x").result, -1);  // the table is full
}

TEST_F(PluginHost, ConfigureNeedsASettingsEntryAndFolder) {
    install("fx_throws", "t.qmx");
    install("fx_extended", "e.qmx");
    // Each fixture is loaded once, at indices 0 and 1.
    ASSERT_EQ(load_all_plugins(plugins().c_str()), 2);
    EXPECT_EQ(configure_plugin(0, settings().c_str()), 0);   // e
    EXPECT_EQ(configure_plugin(1, settings().c_str()), -1);  // t has none
    EXPECT_EQ(configure_plugin(0, nullptr), -1);
    // Index 2 is past the two loaded plug-ins.
    EXPECT_EQ(configure_plugin(2, settings().c_str()), -1);
    EXPECT_EQ(load_all_plugins(nullptr), 2);  // nothing happens
}

}  // namespace
