// The plug-in results model without any window: which plug-ins run and with
// what, answers that arrive for a code that is gone, saved captions that do
// not match the items, "More Info...", and what the pass/fail verdict and
// the reports read of it. Also the summary's structure bar by the decode
// flags, and a scan without its decode.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <functional>
#include <vector>

#include "passfailrules.h"
#include "pluginresults.h"
#include "report_store.h"
#include "reportvalues.h"
#include "settings.h"
#include "summaryrules.h"

namespace {

struct Call {
    QString name;
    QByteArray data;
    int symbology;
    bool display;
    TPluginRun input;
};

class PluginResultsModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.PluginNames = {QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Off"),
                                QStringLiteral("Silent"), QStringLiteral("Mute")};
        for (const QString &name : settings.PluginNames)
            settings.PluginEnabled.insert(name, name != QStringLiteral("Off"));
        answers = {{QStringLiteral("Zeta"), {1, QStringLiteral("Z & co"), QStringLiteral("z-out")}},
                   {QStringLiteral("Alpha"), {-1, QStringLiteral("Alpha check"), QStringLiteral("a-out")}},
                   // No result, and a result without a description: neither
                   // is kept.
                   {QStringLiteral("Silent"), {0, QStringLiteral("Silent"), QStringLiteral("s-out")}},
                   {QStringLiteral("Mute"), {1, QString(), QStringLiteral("m-out")}}};
        results.Runner = [this](const QString &name, const QByteArray &data, int symbology, bool display,
                                const TPluginRun &input) {
            calls.append({name, data, symbology, display, input});
            if (during)
                during(name);
            return answers.value(name);
        };
        store = reportStore.Build();
    }
    QStringList CalledNames() const
    {
        QStringList names;
        for (const Call &call : calls)
            names << call.name;
        return names;
    }

    TVerifierSettings settings;
    TPluginResults results{&settings};
    QMap<QString, TPluginRun> answers;
    QList<Call> calls;
    std::function<void(const QString &)> during;
    ReportStore reportStore;
    const polyscan *store = nullptr;
};

}  // namespace

TEST_F(PluginResultsModel, RunsTheEnabledPluginsInTheSettingsOrderOnTheAverage)
{
    QSignalSpy replaced(&results, &TPluginResults::Replaced), finished(&results, &TPluginResults::RunFinished);
    results.ResetAndRun(store);
    EXPECT_EQ(CalledNames(), QStringList({"Zeta", "Alpha", "Silent", "Mute"}));
    for (const Call &call : calls) {
        EXPECT_EQ(call.data, QByteArray("5901234123457"));
        EXPECT_EQ(call.symbology, SYMB_EAN);
        EXPECT_FALSE(call.display);
        EXPECT_TRUE(call.input.Description.isEmpty() && call.input.Output.isEmpty());
    }
    const QList<TPluginResultItem> &items = results.Items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].Output, QStringLiteral("5901234123457"));
    EXPECT_FALSE(items[0].Name.isEmpty());
    EXPECT_EQ(items[1].Name, QStringLiteral("Zeta"));
    EXPECT_EQ(items[1].Description, QStringLiteral("Z & co"));
    EXPECT_EQ(items[2].Name, QStringLiteral("Alpha"));
    EXPECT_EQ(items[2].Result, -1);
    // A tab shows an ampersand doubled; the reports show it once.
    EXPECT_EQ(results.Captions(), QStringList({items[0].Name, "Z && co", "Alpha check"}));
    EXPECT_EQ(ReportInputsFor(store, &results, settings).Captions,
              QStringList({items[0].Name, "Z & co", "Alpha check"}));
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(finished.count(), 1);

    // A loaded scan's refresh runs, with their windows, only the plug-ins
    // that have no result yet; without anybody to answer them, none.
    calls.clear();
    results.Refresh(store);
    EXPECT_EQ(CalledNames(), QStringList({"Silent", "Mute"}));
    EXPECT_TRUE(calls.value(0).display);
    calls.clear();
    results.Refresh(store, false);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(results.Items().size(), 3);
}

// A plug-in may keep the program waiting while the store moves on: its
// answer belongs to a code that is gone, and the plug-ins after it do not
// run for that code either.
TEST_F(PluginResultsModel, AnswersForACodeThatIsGoneAreDropped)
{
    const struct {
        const char *what;
        std::function<void(TPluginResults &, const polyscan *)> act;
        qsizetype items;
    } cases[] = {
        {"a new code", [](TPluginResults &r, const polyscan *s) { r.Reset(s); }, 1},
        {"an emptied store", [](TPluginResults &r, const polyscan *) { r.Clear(); }, 0},
        {"a loaded scan",
         [](TPluginResults &r, const polyscan *) {
             r.SetSaved({QStringLiteral("EAN-13")}, {{QStringLiteral("EAN-13"), QStringLiteral("1"), 0, {}}});
         },
         1},
    };
    for (const auto &c : cases) {
        calls.clear();
        results.Reset(store);
        bool acted = false;
        during = [&](const QString &name) {
            if (name == QStringLiteral("Zeta") && !acted) {
                acted = true;
                c.act(results, store);
            }
        };
        QSignalSpy finished(&results, &TPluginResults::RunFinished);
        results.RunEnabled(false, SYMB_EAN, "5901234123457");
        EXPECT_EQ(CalledNames(), QStringList({"Zeta"})) << c.what;
        EXPECT_EQ(results.Items().size(), c.items) << c.what;
        EXPECT_EQ(results.Captions().size(), c.items) << c.what;
        EXPECT_EQ(finished.count(), 0) << c.what;
    }
}

// A saved scan's captions and items need not match: the verdict counts
// every caption, the reports print the captions as saved, and a result
// that comes later takes its own caption or is marked as an error.
TEST_F(PluginResultsModel, SavedCaptionsThatDoNotMatchTheItems)
{
    const TPluginResultItem code{QStringLiteral("EAN-13"), QStringLiteral("5901234123457"), 0, {}};
    results.SetSaved({QStringLiteral("EAN-13"), QStringLiteral("A && B"), QStringLiteral("Gone")},
                     {code, {QStringLiteral("A"), QStringLiteral("line\x01"), 1, QStringLiteral("A & B")}});
    const TSummaryStates states = SummaryStates(store, 0, &results, settings);
    EXPECT_EQ(states.PluginStates, QList<int>({1, 2}));
    EXPECT_EQ(states.PluginDescriptions, QStringList({"A & B", ""}));
    EXPECT_EQ(states.PluginOutputs.value(1), QString());
    EXPECT_NE(states.PluginOutputs.value(0), QStringLiteral("line\x01")) << "control characters are made visible";
    EXPECT_EQ(ReportInputsFor(store, &results, settings).Captions, QStringList({"EAN-13", "A & B", "Gone"}));

    settings.PluginNames = {QStringLiteral("Zeta")};
    results.RunEnabled(false, SYMB_EAN, "5901234123457");
    EXPECT_EQ(results.Captions(), QStringList({"EAN-13", "A && B", "Z && co"}));

    results.SetSaved({QStringLiteral("EAN-13")}, {code, {QStringLiteral("A"), QString(), 1, QStringLiteral("A")}});
    results.RunEnabled(false, SYMB_EAN, "5901234123457");
    EXPECT_EQ(results.Captions(), QStringList({"EAN-13", "Error in Zeta (2)"}));
    EXPECT_EQ(results.Items().value(2).Name, QStringLiteral("Zeta"));
}

TEST_F(PluginResultsModel, MoreInfoRunsThePluginAgainFromItsKeptTexts)
{
    results.ResetAndRun(store);
    calls.clear();
    answers[QStringLiteral("Alpha")] = {2, QStringLiteral("Alpha & more"), QStringLiteral("a-more")};
    EXPECT_TRUE(results.RunAgain(2, store));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].name, QStringLiteral("Alpha"));
    EXPECT_TRUE(calls[0].display);
    EXPECT_EQ(calls[0].input.Description, QStringLiteral("Alpha check"));
    EXPECT_EQ(calls[0].input.Output, QStringLiteral("a-out"));
    EXPECT_EQ(results.Items()[2].Result, 2);
    EXPECT_EQ(results.Captions()[2], QStringLiteral("Alpha && more"));

    // No answer keeps the result; the code's own item runs nothing; a new
    // code while the window is open drops the answer.
    answers[QStringLiteral("Alpha")] = {};
    EXPECT_FALSE(results.RunAgain(2, store));
    EXPECT_EQ(results.Items()[2].Output, QStringLiteral("a-more"));
    calls.clear();
    EXPECT_FALSE(results.RunAgain(0, store));
    EXPECT_TRUE(calls.isEmpty());
    answers[QStringLiteral("Zeta")] = {-1, QStringLiteral("late"), QStringLiteral("late")};
    during = [&](const QString &) { results.Reset(store); };
    EXPECT_FALSE(results.RunAgain(1, store));
    EXPECT_EQ(results.Items().size(), 1);
}

TEST(SummaryRules, StructureBarByDecodeErrorsAndFlags)
{
    profile_grades decodable{}, undecodable{};
    decodable.decode = 2;
    scan_analysis withGrade{}, withoutGrade{};
    withGrade.grades = &decodable;
    withoutGrade.grades = &undecodable;
    const struct {
        uint32_t errors;
        uint16_t dflags;
        const scan_analysis *view;
        const char *caption;
        int state;
    } cases[] = {
        {0, 0, &withGrade, "OK", bsPass},
        {0, DFLAG_NEGATIVE_IMAGE, &withGrade, "Negative Image", bsFail},
        // Read backwards or as light bars on dark: the image is not the
        // negative of the symbol.
        {0, DFLAG_BACKWARDS | DFLAG_NEGATIVE, &withGrade, "OK", bsPass},
        {0x80000000u, 0, &withGrade, "Warning", bsWarning},
        {0x80000000u, DFLAG_NEGATIVE_IMAGE, &withoutGrade, "Error", bsFail},
        {0x80000000u, 0, nullptr, "Error", bsFail},
    };
    for (const auto &c : cases) {
        scan_decode decode{};
        decode.errors = c.errors;
        decode.dflags = c.dflags;
        const TBarText bar = StructureText(decode, c.view);
        EXPECT_EQ(bar.Caption, QString::fromLatin1(c.caption)) << c.errors << '/' << c.dflags;
        EXPECT_EQ(bar.State, c.state) << c.errors << '/' << c.dflags;
        EXPECT_EQ(StructureTip(decode, bar),
                  QStringLiteral("$%1: %2").arg(c.errors, 8, 16, QChar(u'0')).arg(bar.Caption));
    }
}

// A scan without its decode shows no structure, instead of the structure
// of the scan shown before it, and the verdict does not fail on it.
TEST(SummaryRules, ScanWithoutDecodeShowsNoStructure)
{
    ReportStore reportStore;
    const polyscan *built = reportStore.Build();
    std::vector<scan_slot> slots(built->slots, built->slots + built->count);
    slots[1].decode = nullptr;
    polyscan store = *built;
    store.slots = slots.data();
    const TVerifierSettings settings;
    EXPECT_EQ(SummaryBars(&store, 0, &settings, false).StructureScan.State, bsPass);
    const TSummaryBars bars = SummaryBars(&store, 1, &settings, false);
    EXPECT_EQ(bars.StructureScan.State, bsNeutral);
    EXPECT_TRUE(bars.StructureScan.Caption.isEmpty());
    EXPECT_TRUE(bars.StructureScanTip.isEmpty());
    EXPECT_EQ(SummaryStates(&store, 1, nullptr, settings).StructureThis, bsNeutral);
    EXPECT_EQ(SummaryStates(built, 1, nullptr, settings).StructureThis, bsFail) << "the negative image";
}
