// The plug-in runner over fixture sub-plug-ins: the execution rules, the
// results grid, the listing rules and contained faults.
#include "FanoutRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <functional>
#include <map>

namespace {

// How often the fixture plug-in was called so far in this process.
int Calls(const std::string &name)
{
    const std::string path = std::string(FANOUT_FIXTURES) + "/" + name + ".qmx";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return 0;
    const auto calls = reinterpret_cast<int (*)()>(dlsym(handle, "FixtureCalls"));
    const int n = calls ? calls() : 0;
    dlclose(handle);
    return n;
}

struct Runner {
    QTemporaryDir dir;
    TFanoutRunner runner{QStringLiteral(FANOUT_FIXTURES)};

    // What LoadSelection answered, as Fanout's settings entry answers it.
    int answered = 0;

    Runner(const std::vector<std::string> &ticked, int rule, std::function<bool(const std::string &)> show = {})
    {
        runner.show = std::move(show);
        const QString file = dir.filePath(QStringLiteral("Fanout.ini"));
        QFile ini(file);
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        QByteArray text = "[plugins]\r\n";
        for (const std::string &name : ticked)
            text += QByteArray::fromStdString(name) + "=1\r\n";
        text += "[logic]\r\nexe=" + QByteArray::number(rule) + "\r\n[misc]\r\ndesc=Chain\r\n";
        ini.write(text);
        ini.close();
        answered = runner.LoadSelection(file, "Fanout");
    }
};

TEST(Fanout, ExecutionRules)
{
    struct Case {
        int rule;
        std::vector<std::string> ticked;
        int result;
        std::string output;
        std::map<std::string, int> calls;  // added calls per plug-in
    };
    // The runner lists plug-ins in name order: FailEx, Inapt, Pass, PassEx.
    const Case cases[] = {
        {0, {"Inapt", "Pass", "FailEx"}, 1, "Pass: out-Pass||4|D", {{"FailEx", 1}, {"Inapt", 1}, {"Pass", 1}}},
        {0, {"Inapt", "PassEx"}, 2, "PassEx: out-PassEx||4|D", {{"Inapt", 1}, {"PassEx", 1}}},
        {0, {"Inapt"}, -1, "No plugins passed!", {{"Inapt", 1}}},
        {1, {"Inapt", "Pass"}, 1, "All plugins passed!", {{"Inapt", 1}, {"Pass", 1}}},
        {1, {"FailEx", "Pass"}, -1, "FailEx: out-FailEx||4|D", {{"FailEx", 1}, {"Pass", 0}}},
        {2, {"Inapt", "Pass"}, -1, "Plugin \"Inapt\" is not applicable!", {{"Inapt", 1}, {"Pass", 0}}},
        {2, {"Pass", "PassEx"}, 1, "All plugins passed!", {{"Pass", 1}, {"PassEx", 1}}},
        // A rule no window offers (another operator's shared file, say):
        // the code fails and says why, instead of an answer without a word.
        {7,
         {"Pass"},
         -1,
         "Execution rule 7 is none of the three Fanout offers: choose one in its settings",
         {{"Pass", 1}}},
        {-2147483647 - 1,
         {"Pass"},
         -1,
         "Execution rule -2147483648 is none of the three Fanout offers: choose one in its settings",
         {{"Pass", 1}}},
    };
    for (const Case &c : cases) {
        Runner r(c.ticked, c.rule);
        std::map<std::string, int> before;
        for (const auto &[name, n] : c.calls)
            before[name] = Calls(name);
        const qmxkit::Answer a = r.runner.Run(4, "D", 0);
        EXPECT_EQ(a.result, c.result) << c.rule << " " << c.output;
        EXPECT_EQ(a.output, c.output) << c.rule;
        EXPECT_EQ(a.description, "Chain");
        for (const auto &[name, n] : c.calls) {
            if (c.rule < 0 || c.rule > 2)
                continue;  // an unknown rule calls nobody
            EXPECT_EQ(Calls(name) - before[name], n) << c.rule << " " << name;
        }
    }
}

TEST(Fanout, NothingTickedAnswersTheDescriptionAlone)
{
    Runner r({}, 0);
    const qmxkit::Answer a = r.runner.Run(4, "D", 0);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.description, "Chain");
    EXPECT_EQ(a.output, "");
}

TEST(Fanout, RunnersAndPluginsWithoutEntriesAreNeverLoaded)
{
    Runner r({"Runner", "Bare", "Pass", "Fanout"}, 0);
    ASSERT_EQ(r.runner.ticked.size(), 1u);
    EXPECT_EQ(r.runner.ticked[0]->Name(), "Pass");
    // Only what is ticked is loaded.
    const std::string inapt = std::string(FANOUT_FIXTURES) + "/Inapt.qmx";
    Runner other({"PassEx"}, 0);
    void *handle = dlopen(inapt.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr);
    if (handle)
        dlclose(handle);
    const std::vector<std::string> listed = r.runner.ScanPlugins("Runner");
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Runner"), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Pass"), 1);
}

TEST(Fanout, ResultsWindowRunsEachPluginOnce)
{
    Runner r({"Inapt", "Pass", "FailEx"}, 0);
    const int pass = Calls("Pass"), fail = Calls("FailEx");
    // Display: the grid, and 0 with an empty output.
    qmxkit::Answer a = r.runner.Run(4, "D", 1);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.output, "");
    ASSERT_EQ(r.runner.rows.size(), 3u);
    EXPECT_EQ(r.runner.rows[0].name, "FailEx");
    EXPECT_EQ(r.runner.rows[0].output, "out-FailEx||4|D");
    EXPECT_EQ(r.runner.rows[0].verdict, "Fail");
    EXPECT_EQ(r.runner.rows[1].verdict, "N/A");
    EXPECT_EQ(r.runner.rows[1].description, "");  // texts of a 0 result are left out
    EXPECT_EQ(r.runner.rows[2].verdict, "Pass");
    // With the window open the next scan fills it and gives the rule's
    // answer from the same calls.
    a = r.runner.Run(4, "D", 0);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.output, "Pass: out-Pass||4|D");
    EXPECT_EQ(Calls("Pass") - pass, 2);
    EXPECT_EQ(Calls("FailEx") - fail, 2);
}

TEST(Fanout, FaultsInSubCallsAreContained)
{
    for (const char *name : {"ThrowEx", "ThrowClassic"}) {
        Runner r({name, "Pass"}, 2);
        const qmxkit::Answer a = r.runner.Run(4, "D", 0);
        EXPECT_EQ(a.result, -1) << name;
        EXPECT_EQ(a.output, "Plugin \"" + std::string(name) + "\" is not applicable!");
        ASSERT_EQ(r.runner.messages.size(), 1u);
        EXPECT_EQ(r.runner.messages[0], "Oops! Fanout: boom");
    }
}

// Loading the settings answers what the ticked plug-ins answered: the
// first one that could not load its own (Unset answers 3), so that a host
// without windows fails as it does with the plug-in alone; an error that
// escaped one counts as -1 unless a box told the operator. A plug-in that
// stays ticked keeps its answer.
TEST(Fanout, ConfigureAnswersOfTheTickedPluginsArePassedOn)
{
    const struct {
        std::vector<std::string> ticked;
        bool boxShown;
        int answer;
        std::vector<std::string> messages;
    } cases[] = {
        {{"Pass", "PassEx"}, false, 0, {}},
        {{"Pass", "Unset"}, false, 3, {}},
        {{"Unset", "ThrowSetup"}, false, -1, {"no settings (ThrowSetup)"}},
        {{"ThrowSetup"}, true, 0, {"no settings (ThrowSetup)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ticked.back());
        Runner r(c.ticked, 0, [&](const std::string &) { return c.boxShown; });
        EXPECT_EQ(r.answered, c.answer);
        EXPECT_EQ(r.runner.messages, c.messages);
        EXPECT_EQ(r.runner.ticked.size(), c.ticked.size());
        const QString file = r.dir.filePath(QStringLiteral("Fanout.ini"));
        EXPECT_EQ(r.runner.LoadSelection(file, "Fanout"), c.answer == -1 ? 3 : c.answer);
    }
}

TEST(Fanout, SymbologyLowByteAndTheCutTo255)
{
    Runner r({"PassEx"}, 0);
    EXPECT_EQ(r.runner.Run(-1, "D", 0).output, "PassEx: out-PassEx||255|D");
    Runner l({"LongEx"}, 0);
    const qmxkit::Answer a = l.runner.Run(4, "D", 0);
    EXPECT_EQ(a.output, "LongEx: " + std::string(247, 'x'));
}

}  // namespace
