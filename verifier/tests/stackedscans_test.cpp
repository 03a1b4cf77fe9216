// Stacked symbols through the simulated reader and the scan road: the
// operator's scans cross the symbol's rows in turn, and the rows of one
// symbol are one code. The stitched average must carry the data that
// libzint encoded, be named by its symbol, show the PDF417 quality grades,
// and keep the averaging count the operator chose.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTabBar>

#include "DispBar.h"
#include "scanroad_fixture.h"
#include "simulated_reader.h"
#include "summary.h"
#include "symbol_render.h"

namespace {

struct StackedCase {
    const char *name;
    const char *readerKeys;  // the symbol's keys in Reader.ini
    const char *expected;    // the decoded data as the summary shows it
    const char *symbology;   // the summary's name for it
    int ecLevel;             // the PDF417 error-correction level (-1 not shown)
};

// The symbol's keys in the reader's settings, on one line.
void PrintTo(const StackedCase &c, std::ostream *out)
{
    std::string keys = c.readerKeys;
    while (!keys.empty() && keys.back() == '\n')
        keys.pop_back();
    for (size_t at = keys.find('\n'); at != std::string::npos; at = keys.find('\n', at))
        keys.replace(at, 1, ", ");
    *out << keys;
}

class StackedScans : public SettingsFolders, public testing::WithParamInterface<StackedCase> {
protected:
    void TearDown() override
    {
        simulated_reader::StopVerifier();
        SetScanPrompter(nullptr);
    }
    RecordingPrompter prompter;
};

TEST_P(StackedScans, RowsOfOneSymbolAverageToItsData)
{
    const StackedCase &c = GetParam();
    SetScanPrompter(&prompter);
    const QByteArray ini = QByteArray("[SIM1]\nScenario=verifier\n") + c.readerKeys;
    ASSERT_NO_FATAL_FAILURE(simulated_reader::StartVerifier(ini));
    // A plug-in that records the data it is given: it must only ever see
    // the symbol's data, never the rows of a stitch that is not yet whole.
    QList<QByteArray> pluginData;
    Program().Settings().PluginNames = {QStringLiteral("Recorder")};
    Program().Settings().PluginEnabled.insert(QStringLiteral("Recorder"), true);
    Program().Session().PluginResults().Runner = [&](const QString &, const QByteArray &data, int, bool,
                                                     const TPluginRun &) {
        pluginData << data;
        return TPluginRun{1, QStringLiteral("Recorder"), QStringLiteral("seen")};
    };
    Program().Settings().Units = 0;  // metric, whatever the locale
    const int chosen = Program().Session().AverageOver();
    ASSERT_EQ(chosen, 10);

    for (int k = 1; k <= chosen; ++k) {
        Program().CommandForm->ActGetScan->trigger();
        ASSERT_EQ(simulated_reader::Count(), k) << "scan " << k << ": " << prompter.messages.join(u'|').toStdString()
                                                 << prompter.questions.join(u'|').toStdString();
    }
    EXPECT_EQ(prompter.messages, QStringList());
    EXPECT_EQ(prompter.questions, QStringList());
    EXPECT_EQ(Program().Session().AverageOver(), chosen);
    ASSERT_FALSE(pluginData.isEmpty());
    for (const QByteArray &data : pluginData)
        EXPECT_EQ(data, QByteArray(c.expected));

    const polyscan *store = tessera_data();
    ASSERT_EQ(*store->views[0].symbology, SYMB_PDF417);
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QString::fromLatin1(c.expected));
    EXPECT_EQ(Program().SummaryForm->TCResults->tabText(0), QString::fromLatin1(c.symbology));
    // Every scan is clean, and so is their average.
    for (int i = 0; i < store->count; ++i)
        EXPECT_GE(store->slots[i].view->grades->scan_grade, 3.5f) << "scan " << i;
    EXPECT_GE(store->views[0].grades->scan_grade, 3.5f);
    EXPECT_TRUE(TSummaryForm::BarText(Program().SummaryForm->SBGradeAv).startsWith(QStringLiteral("4.0/")))
        << TSummaryForm::BarText(Program().SummaryForm->SBGradeAv).toStdString();
    ASSERT_NE(store->pdf417, nullptr);
    EXPECT_EQ(store->pdf417->ec_level, c.ecLevel);
    EXPECT_EQ(TSummaryForm::BarText(Program().SummaryForm->SBCheck),
              QStringLiteral("Yield 100% (4.0), UEC 100% (4.0)"));
    if (c.ecLevel >= 0) {
        EXPECT_EQ(Program().SummaryForm->SBCheck->Caption(),
                  QStringLiteral("Error Correction (level %1)").arg(c.ecLevel));
    }
    // The X dimension row names itself and shows the module the symbol was
    // printed with (XDim=250 for all of them), on both sides.
    EXPECT_EQ(Program().SummaryForm->SBRatioAv->Caption(), QStringLiteral("X dimension"));
    for (const TDisplayBar *bar : {Program().SummaryForm->SBRatioAv, Program().SummaryForm->SBRatioThis}) {
        const QString text = TSummaryForm::BarText(bar);
        ASSERT_TRUE(text.endsWith(QStringLiteral(" \u00B5m"))) << text.toStdString();
        EXPECT_NEAR(text.section(u' ', 0, 0).toDouble(), 250, 10) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, StackedScans,
    testing::Values(
        StackedCase{"PDF417_level0", "Symbology=PDF417\nData=PDF417 LEVEL 0\nECLevel=0\nColumns=4\nXDim=250\n",
                    "PDF417 LEVEL 0", "PDF417", 0},
        StackedCase{"PDF417_level2", "Symbology=PDF417\nData=Lot 4711/B\nECLevel=2\nColumns=4\nXDim=250\n",
                    "Lot 4711/B", "PDF417", 2},
        StackedCase{"PDF417_level4", "Symbology=PDF417\nData=0123456789\nECLevel=4\nColumns=5\nXDim=250\n",
                    "0123456789", "PDF417", 4},
        StackedCase{"MicroPDF417", "Symbology=MicroPDF417\nData=MICRO 417\nColumns=4\nXDim=250\n", "MICRO 417",
                    "MicroPDF417", -1},
        StackedCase{"CC_A_over_DataBar",
                    "Symbology=DataBarCC\nPrimary=0331234567890\nData=[17]261231[10]LOT7\nComponent=1\nXDim=250\n",
                    "1726123110LOT7", "GS1 Composite (CC-A/B)", -1}),
    [](const testing::TestParamInfo<StackedCase> &info) { return std::string(info.param.name); });

} // namespace
