// The verdict on averaged codes that the core read from libzint-encoded
// symbols: the check-digit rule of ITF-14, saving by the measurements'
// verdict, duplicates and the plug-in columns.
#include "Evaluation.h"

#include "scan_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// The core's store averaging `scans` scans of one symbol (82.5 um samples,
// `x` samples a module: 4 gives X = 330 um).
polyscan *Read(int symbology, const std::string &data, int scans = 3, const char *settings = nullptr, double x = 4)
{
    EXPECT_EQ(scan_support::start_core(), 0);
    if (settings) {
        EXPECT_EQ(tessera_readini(settings), 0);
    }
    tessera_scanupto(scans);
    tessera_thaw();
    const qv::render::Symbol symbol = scan_support::encode(symbology, data);
    for (int i = 0; i < scans; ++i) {
        scan_support::scan_params p;
        p.start = 300 + 7 * i;
        p.x = x;
        EXPECT_EQ(scan_support::scan(scan_support::render(symbol, p)), 0) << data;
        tessera_thaw();
    }
    polyscan *store = tessera_data();
    EXPECT_EQ(store->count, scans);
    return store;
}

class FakePlugins : public IPluginRunner {
public:
    QStringList calls;
    int Run(const QString &name, const QByteArray &data, int symbology, QString &output) override
    {
        calls += QStringLiteral("%1(%2,%3)").arg(name, QString::fromLatin1(data)).arg(symbology);
        output = name + QStringLiteral(" says");
        return name == QStringLiteral("bad") ? -1 : name == QStringLiteral("none") ? 0 : 1;
    }
};

TEvaluationSetup RetailSetup(TJobOptions o)
{
    TEvaluationSetup s;
    o.ScanningEnv = 1;
    s.options = o;
    return s;
}

const QDateTime kNow(QDate(2026, 5, 6), QTime(7, 8, 9));

}  // namespace

TEST(Evaluation, Itf14CheckDigitCountsUnderGs1Rules)
{
    struct Case {
        const char *data;
        bool gs1;
        int itfCheck;
        bool checkDigitFails;
    };
    // 1540014128876 has the check digit 3.
    const Case cases[] = {
        {"15400141288763", true, 1, false},  {"15400141288760", true, 1, true},
        {"15400141288760", true, 0, true},    // ITF-14 under GS1 rules: always checked
        {"15400141288760", false, 0, false},  // plain ITF, checking off
        {"15400141288760", false, 1, true},
    };
    // The decode settings ask the core for the ITF check digit, as a line
    // that checks ITF-14 is set up.
    QTemporaryDir dir;
    const QString settings = dir.path() + QStringLiteral("/tessera.ini");
    {
        QFile in(QStringLiteral(QV_TESSERA_INI));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        const qsizetype itf = text.indexOf("[ITF]");
        ASSERT_GE(itf, 0);
        text.replace(text.indexOf("cdmthd=0,0", itf), 10, "cdmthd=1,0");
        QFile out(settings);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    for (const Case &c : cases) {
        polyscan *store = Read(BARCODE_C25INTER, c.data, 3, settings.toUtf8().constData(), 6);
        TJobOptions o;
        o.GenSpec = c.gs1;
        o.ITFCheck = c.itfCheck;
        TEvaluator e(RetailSetup(o));
        const TCodeResult r = e.Evaluate(store, 1, 1, 1, kNow, 0);
        EXPECT_EQ(r.row[2], QString::fromLatin1(c.data));
        EXPECT_EQ(r.messages.contains(QStringLiteral("Check digit")), c.checkDigitFails)
            << c.data << " gs1 " << c.gs1 << " ITFCheck " << c.itfCheck << ": " << r.row[8].toStdString();
        EXPECT_EQ(r.row[34], c.checkDigitFails ? QStringLiteral("Error") : QStringLiteral("OK"));
    }
}

TEST(Evaluation, FailedScansSavedOnTheMeasurementsAlone)
{
    QTemporaryDir dir;
    TDuplicateStore db(dir.path() + QStringLiteral("/dups.sqlite3"), false);
    TJobOptions o;
    o.SaveAll = 1;
    o.Duplicate = false;
    TEvaluationSetup s = RetailSetup(o);
    s.duplicates = &db;
    s.jobFolder = dir.path() + QStringLiteral("/");
    s.savingAllowed = true;
    TEvaluator e(s);

    const TCodeResult first = e.Evaluate(Read(BARCODE_EANX, "590123412345"), 1, 1, 1, kNow, 0);
    EXPECT_EQ(first.row[8], QStringLiteral("Pass"));
    EXPECT_EQ(first.row[9], QStringLiteral("n/a"));
    // The same text again: a duplicate that passed every measurement is not saved.
    const TCodeResult second = e.Evaluate(Read(BARCODE_EANX, "590123412345"), 2, 1, 2, kNow, 0);
    EXPECT_EQ(second.row[8], QStringLiteral("Fail - Duplicate"));
    EXPECT_EQ(second.row[9], QStringLiteral("n/a"));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/000002.scn")));

    // A code that fails a measurement is saved under its number.
    TEvaluationSetup s2 = s;
    s2.options.ScanningEnv = 0;  // X = 330 um is below the 494.5 um of fixed scanners
    TEvaluator e2(s2);
    const TCodeResult third = e2.Evaluate(Read(BARCODE_EANX, "400638133393"), 12, 3, 1, kNow, 0);
    EXPECT_EQ(third.row[8], QStringLiteral("Fail - Magnification"));
    EXPECT_EQ(third.row[9], QStringLiteral("000012.scn"));
    EXPECT_EQ(third.row[32], QStringLiteral("Error"));
    ASSERT_TRUE(QFile::exists(dir.path() + QStringLiteral("/000012.scn")));
    unsigned extra = 0;
    ASSERT_EQ(tessera_load((dir.path() + QStringLiteral("/000012.scn")).toUtf8().constData(), &extra, nullptr), 0);
    const char_array *text = tessera_data()->views[0].text;
    EXPECT_EQ(std::string(text->bytes, static_cast<size_t>(text->length)), "4006381333931");
    EXPECT_EQ(e.Passed(), 1);
    EXPECT_EQ(e.Failed(), 1);
}

TEST(Evaluation, PluginColumnsInNameOrder)
{
    FakePlugins plugins;
    TEvaluationSetup s = RetailSetup(TJobOptions{});
    s.pluginNames = {QStringLiteral("good"), QStringLiteral("none"), QStringLiteral("bad")};
    s.plugins = &plugins;
    TEvaluator e(s);
    const TCodeResult r = e.Evaluate(Read(BARCODE_EANX, "978014300723"), 1, 1, 1, kNow, 0);
    EXPECT_EQ(plugins.calls,
              (QStringList{QStringLiteral("good(9780143007234,0)"), QStringLiteral("none(9780143007234,0)"),
                           QStringLiteral("bad(9780143007234,0)")}));
    EXPECT_EQ(r.row.mid(8, 5),
              (QStringList{QStringLiteral("Fail - Plugin/s"), QStringLiteral("Passed: good says"),
                           QStringLiteral("n/a"), QStringLiteral("Failed: bad says"), QStringLiteral("n/a")}));
    EXPECT_EQ(r.row.size(), 9 + 3 + 1 + 25);
}
