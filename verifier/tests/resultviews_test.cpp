// The result views over real stores: symbols that libzint encodes, scanned
// through the simulated reader and the core, and stored scans loaded from
// the test data. Every view opens every scan without a message; the
// dimensional analysis' nominal widths follow the symbols libzint drew; the
// traditional deviations are those the report generator writes; paging
// through a set updates every view; the printed pages hold their texts.
// Set QV_SHOT_FOLDER to keep pictures of the views to look at.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <span>

#include "Colors.h"
#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "clipped_texts.h"
#include "details.h"
#include "dimensionalanalysis.h"
#include "passfail.h"
#include "printing.h"
#include "profile.h"
#include "scanroad_fixture.h"
#include "structure.h"
#include "summary.h"
#include "tallymanutils.h"
#include "traditional.h"

namespace {

struct SymbolCase {
    const char *name;
    int zint;           // libzint symbology
    const char *data;   // what libzint encodes
    int symbology;      // what the core must read it as
    const char *text;   // the text it must read
};

const SymbolCase kSymbols[] = {
    {"EAN-13", qv::render::kEan, "5901234123457", SYMB_EAN, "5901234123457"},
    {"Code 39", qv::render::kCode39, "CODE39", SYMB_C39, "CODE39"},
    {"ITF", qv::render::kItf, "12345678", SYMB_ITF, "12345678"},
    {"Codabar", qv::render::kCodabar, "A12:3B", SYMB_CBAR, "A12:3B"},
    {"Code 128", qv::render::kCode128, "A&B 128", SYMB_C128, "A&B 128"},
    // libzint prints the data as given: the last digit is the MOD 10 check digit
    // every valid MSI symbol carries, which the text keeps while the MOD 10
    // check is not chosen in the decode settings.
    {"MSI", qv::render::kMsi, "12345674", SYMB_MSI, "12345674"},
    {"Code 93", qv::render::kCode93, "CODE93", SYMB_C93, "CODE93"},
    {"GS1 DataBar", qv::render::kDataBar, "0123456789012", SYMB_RSS, nullptr},
    {"UPC-E", qv::render::kUpcE, "0123456", SYMB_EAN, nullptr},
    {"EAN-13 with add-on", qv::render::kEan, "5901234123457+12", SYMB_EAN, nullptr},
    {"GS1-128", qv::render::kGs1_128, "[01]12345678901231", SYMB_C128, nullptr},
    {"ITF-14", qv::render::kItf14, "1234567890123", SYMB_ITF, nullptr},
    {"DataBar Limited", qv::render::kDataBarLimited, "0123456789012", SYMB_RSS, nullptr},
    {"PDF417 row", qv::render::kPdf417, "PDF417", SYMB_PDF417, nullptr},
};

class ResultViews : public ScanRoadFixture {
protected:
    void SetUp() override
    {
        ScanRoadFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        Program().Settings().StandardIsAnsi = 0;
    }

    // The store holding one scan of the case, read as what was encoded.
    const polyscan *ScanOne(const SymbolCase &c, double spotUm = 0, double noise = 0)
    {
        Program().CommandForm->ClearScans();
        Program().CommandForm->SetAverageOver(1);
        verifier_scans::ScanSymbol(c.zint, c.data, 330, spotUm, noise, 4096);
        const polyscan *store = tessera_data();
        EXPECT_EQ(store->count, 1) << c.name << ": " << prompter.messages.join(u'|').toStdString();
        if (store->count != 1)
            return nullptr;
        EXPECT_EQ(*store->views[0].symbology, c.symbology) << c.name;
        if (c.text) {
            EXPECT_EQ(CountedTextToString(*store->views[0].text), QString::fromLatin1(c.text)) << c.name;
        }
        return store;
    }

    // The views as they show the store's scan at the 1-based position.
    static void ShowPosition(int position)
    {
        Program().Session().SelectScan(position);
        Program().CommandForm->RefreshViews();
    }

    // The store's one scan of the case in a view of the given size on
    // screen, for the mouse and the keys.
    void OpenScanned(QWidget &window, const SymbolCase &c, QSize size)
    {
        ASSERT_NE(ScanOne(c), nullptr);
        ShowPosition(1);
        window.resize(size);
        window.show();
        QApplication::processEvents();
    }

    static QString Shots()
    {
        return qEnvironmentVariable("QV_SHOT_FOLDER");
    }

    // Every line of every label and grid cell that its room cuts.
    static QStringList ClippedTexts(QWidget *window)
    {
        QStringList faults;
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(window) || label->wordWrap())
                continue;
            for (const QString &line : label->text().split(u'\n'))
                if (label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width())
                    faults << QStringLiteral("%1: %2").arg(label->objectName(), line);
        }
        for (const QTableWidget *grid : window->findChildren<QTableWidget *>()) {
            if (!grid->isVisibleTo(window))
                continue;
            for (int r = 0; r < grid->rowCount(); ++r)
                for (int c = 0; c < grid->columnCount(); ++c) {
                    const QTableWidgetItem *item = grid->item(r, c);
                    if (!item)
                        continue;
                    const QFontMetrics fm(item->font());
                    const QStringList lines = item->text().split(u'\n');
                    for (const QString &line : lines)
                        if (fm.horizontalAdvance(line) + 6 > grid->columnWidth(c))
                            faults << QStringLiteral("cell %1,%2: %3").arg(r).arg(c).arg(line);
                    if (static_cast<int>(lines.size()) * fm.lineSpacing() > grid->rowHeight(r))
                        faults << QStringLiteral("row %1 height: %2").arg(r).arg(item->text());
                }
            // A grid that cannot scroll shows all of itself.
            int width = 0, height = 0;
            for (int c = 0; c < grid->columnCount(); ++c)
                width += grid->columnWidth(c);
            for (int r = 0; r < grid->rowCount(); ++r)
                height += grid->rowHeight(r);
            if (grid->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && width > grid->viewport()->width())
                faults << QStringLiteral("%1 cut at the right").arg(grid->objectName());
            if (grid->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && height > grid->viewport()->height())
                faults << QStringLiteral("%1 cut at the bottom").arg(grid->objectName());
        }
        return faults;
    }

    // Shows the window, keeps its picture when asked, and reports cut texts.
    static void Look(QWidget *window, const QString &name)
    {
        window->show();
        QApplication::processEvents();
        if (!Shots().isEmpty()) {
            QDir().mkpath(Shots());
            EXPECT_TRUE(window->grab().save(Shots() + u'/' + name + QStringLiteral(".png")));
        }
        EXPECT_EQ(ClippedTexts(window), QStringList()) << name.toStdString();
        window->hide();
    }
};

TEST_F(ResultViews, EveryRenderedSymbologyOpensInEveryView)
{
    for (const SymbolCase &c : kSymbols) {
        const polyscan *store = ScanOne(c);
        ASSERT_NE(store, nullptr) << c.name;
        // What the scan road itself said (a PDF417 row is no whole symbol)
        // is not the views' concern.
        prompter.messages.clear();
        ShowPosition(1);
        EXPECT_EQ(prompter.messages, QStringList()) << c.name;
        const QString visible = CountedTextToVisible(store->slots[0].view->text, false);
        // A PDF417 row asks for one more scan: the limit grows.
        const int limit = store->limit;
        EXPECT_EQ(Program().StructureForm->PCode->text(), Format(QStringLiteral("Scan 1 of %d: "), {limit}) + visible)
            << c.name;
        EXPECT_FALSE(Program().DetailsForm->Shown().Grid[1][1].isEmpty()) << c.name;
        EXPECT_TRUE(
            Program().DetailsForm->Shown().ScanLine.startsWith(SymbologyFamilyName(store->slots[0].decode->symbology)
                                                               + Format(QStringLiteral(" - Scan 1 of %d"), {limit})))
            << Program().DetailsForm->Shown().ScanLine.toStdString();
        EXPECT_EQ(Program().ProfileForm->Shown().Reflectance.size(), store->slots[0].profile->sample_count) << c.name;
        // A limit of 1 writes no scan number.
        EXPECT_EQ(Program().ProfileForm->Shown().Title.value(1),
                  visible + (limit < 2 ? QStringLiteral(" - ") : QStringLiteral(" - Scan 1 of 1 "))
                      + QStringLiteral("Forwards"))
            << c.name;
        EXPECT_FALSE(Program().PassFailForm->Shown().Verdict.isEmpty()) << c.name;
        if (c.symbology == SYMB_PDF417)
            continue;
        EXPECT_TRUE(Program().DimensionalAnalysisForm->Shown().Shown)
            << c.name << ": " << Program().DimensionalAnalysisForm->CharDec->text().toStdString();
        EXPECT_GE(Program().TraditionalAnalysisForm->Shown().Deviations.size(), 2) << c.name;
    }
}

TEST_F(ResultViews, StoredScansOpenInEveryView)
{
    const QString root = QStringLiteral(QV_SOURCE_DIR);
    const QStringList files = {root + QStringLiteral("/core/tests/data/golden.scn"),
                               root + QStringLiteral("/core/tests/data/golden_crlf.scn"),
                               root + QStringLiteral("/core/tests/data/older_forms.scn"),
                               root + QStringLiteral("/report_generator/tests/data/c128.scn"),
                               root + QStringLiteral("/report_generator/tests/data/ean.scn")};
    for (const QString &file : files) {
        QString error;
        prompter.messages.clear();
        ASSERT_TRUE(Program().CommandForm->LoadScan(file, error)) << file.toStdString() << ": " << error.toStdString();
        const polyscan *store = tessera_data();
        ASSERT_GT(store->count, 0) << file.toStdString();
        for (int position = 1; position <= store->count; ++position) {
            ShowPosition(position);
            EXPECT_TRUE(
                Program().StructureForm->PCode->text().startsWith(Format(QStringLiteral("Scan %d of "), {position})))
                << file.toStdString();
        }
        EXPECT_EQ(prompter.messages, QStringList()) << file.toStdString();
    }
}

TEST_F(ResultViews, PagingThroughASetUpdatesEveryView)
{
    Program().CommandForm->ClearScans();
    Program().CommandForm->SetAverageOver(3);
    for (int n = 0; n < 3; ++n)
        Scan();
    ASSERT_EQ(Count(), 3);
    for (int position : {2, 1, 3}) {
        ShowPosition(position);
        const QString scan = Format(QStringLiteral("Scan %d of 3"), {position});
        EXPECT_TRUE(Program().StructureForm->PCode->text().startsWith(scan + u':'));
        EXPECT_TRUE(Program().DetailsForm->Shown().ScanLine.contains(scan));
        EXPECT_EQ(Program().DetailsForm->ShowScan->text(), QStringLiteral("Show s") + scan.mid(1));
        EXPECT_TRUE(Program().ProfileForm->Shown().Title.value(1).contains(QStringLiteral(" - ") + scan + u' '));
        EXPECT_TRUE(
            Program().TraditionalAnalysisForm->Shown().Pcs.contains(Format(QStringLiteral(". Scan %d="), {position})));
        EXPECT_EQ(Program().DimensionalAnalysisForm->Shown().Shown, true);
    }
    // The store emptied: every view clears.
    Program().CommandForm->ClearScans();
    EXPECT_TRUE(Program().StructureForm->PCode->text().isEmpty());
    EXPECT_TRUE(Program().DetailsForm->Shown().ScanLine.isEmpty());
    EXPECT_EQ(Program().DetailsForm->ShowScan->text(), QStringLiteral("Show individual scan"));
    EXPECT_TRUE(Program().ProfileForm->Shown().Reflectance.isEmpty());
    EXPECT_TRUE(Program().PassFailForm->Shown().Verdict.isEmpty());
    EXPECT_EQ(Program().PassFailForm->LInstruct->text(), QStringLiteral("Scan a Code."));
    EXPECT_FALSE(Program().DimensionalAnalysisForm->Shown().Shown);
    EXPECT_TRUE(Program().TraditionalAnalysisForm->MDeviations->toPlainText().isEmpty());
}

TEST_F(ResultViews, PassFailReadsStatesNotColours)
{
    // Every state in one colour: the verdict and the findings still follow
    // the states.
    TVerifierSettings &settings = Program().Settings();
    settings.PassColour = settings.WarnColour = settings.FailColour = 0x808080;
    Program().CommandForm->ClearScans();
    Program().CommandForm->SetAverageOver(1);
    Scan();
    ASSERT_EQ(Count(), 1);
    ShowPosition(1);
    const TPassFailView &view = Program().PassFailForm->Shown();
    EXPECT_EQ(view.Verdict, QStringLiteral("Pass"));
    EXPECT_FALSE(view.Misc.Shown) << view.Misc.Text.toStdString();
    EXPECT_EQ(view.Margins.Text, QStringLiteral("Quiet zones:  OK"));
    EXPECT_EQ(Program().PassFailForm->windowTitle(), QStringLiteral("Pass"));
    // The summary's states as the view read them, and as its bars show them.
    const TSummaryStates states = SummaryStates(tessera_data(), 0, &Program().Session().PluginResults(), settings);
    EXPECT_EQ(states.Check, bsPass);
    EXPECT_EQ(states.StructureThis, bsPass);
    EXPECT_EQ(TSummaryForm::BarState(Program().SummaryForm->SBCheck), bsPass);
    EXPECT_EQ(TSummaryForm::BarState(Program().SummaryForm->SBStructThis), bsPass);
}

// The plug-ins' results reach the pass/fail grid when they run, and a
// failed one fails the data content; a wand's live static reflectance
// reaches the profile's panel.
TEST_F(ResultViews, PluginGridAndStaticReflectanceFollowTheScanRoad)
{
    TVerifierSettings &settings = Program().Settings();
    settings.PluginNames = {QStringLiteral("Checker")};
    settings.PluginEnabled.insert(QStringLiteral("Checker"), true);
    Program().Session().PluginResults().Runner = [](const QString &, const QByteArray &, int, bool,
                                                    const TPluginRun &) {
        return TPluginRun{-1, QStringLiteral("Content check"), QStringLiteral("wrong prefix")};
    };
    Program().CommandForm->ClearScans();
    Program().CommandForm->SetAverageOver(1);
    Scan();
    ASSERT_EQ(Count(), 1);
    QTableWidget &grid = *Program().PassFailForm->SGPluginResults;
    ASSERT_EQ(grid.rowCount(), 1);
    ASSERT_NE(grid.item(0, 1), nullptr);
    EXPECT_EQ(grid.item(0, 1)->text(), QStringLiteral("Content check"));
    EXPECT_EQ(grid.item(0, 2)->text(), QStringLiteral("wrong prefix"));
    EXPECT_EQ(grid.item(0, 0)->background().color(), ColorRefToQColor(static_cast<uint32_t>(settings.FailColour)));
    EXPECT_TRUE(Program().PassFailForm->Shown().Misc.Text.contains(QStringLiteral("Data Content error. ")));
    // The store emptied: one empty row.
    Program().CommandForm->ClearScans();
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_TRUE(!grid.item(0, 1) || grid.item(0, 1)->text().isEmpty());

    Program().ProfileForm->CBShowReflectance->setChecked(true);
    ASSERT_TRUE(Program().Session().StaticReflectanceOn);
    Program().Session().ActiveReader.ReaderType = 1;
    Program().Session().FirstSample = 100;
    int percent = 0;
    ASSERT_TRUE(StaticReflectance(100, Program().Session().ActiveReader.calmin, Program().Session().ActiveReader.calmax,
                                  percent));
    Program().CommandForm->ShowStaticReflectance();
    EXPECT_EQ(Program().ProfileForm->LRefl->text(), Format(QStringLiteral("Refl %d%%"), {percent}));
    EXPECT_TRUE(Program().ProfileForm->LRefl->isVisibleTo(Program().ProfileForm));
    EXPECT_EQ(Program().ProfileForm->LMin->text(), Format(QStringLiteral("Min %d%%"), {percent}));
}

// The dimensional analysis' nominal widths against the modules libzint
// drew, at a known X dimension: each element its module count times the
// character's module width, EAN/UPC digits 1, 2, 7 and 8 moved by a
// thirteenth of a module in turn (their sum unchanged), and the Code 128
// stop of 13 modules measured over its first 11.
TEST_F(ResultViews, NominalWidthsFollowTheSymbolsModules)
{
    struct Case {
        SymbolCase symbol;
        bool twoWidth;
    } cases[] = {{kSymbols[0], false}, {kSymbols[4], false}, {kSymbols[6], false}, {kSymbols[1], true}};
    for (const Case &c : cases) {
        const polyscan *store = ScanOne(c.symbol);
        ASSERT_NE(store, nullptr);
        const TDimensionalView view = DimensionalView(store, 0, Program().Settings());
        ASSERT_TRUE(view.Shown) << c.symbol.name;
        const auto symbol = qv::render::encode(c.symbol.zint, c.symbol.data);
        const std::vector<int> runs = qv::render::elements_of(symbol.rows.back()).widths;
        const element_list &list = *store->slots[0].elements;
        int element = 0; // libzint's run = the scan's element + 1
        int checked = 0;
        for (int r = 0; r < view.Infos.size(); ++r) {
            const element_item &item = list.items[r];
            const TCharInfo &info = view.Infos[r];
            const int own = std::min<int>(item.element_count, item.advance);
            // Two-width characters end with their gap, the EAN/UPC add-on
            // guard starts with it.
            const int first = c.twoWidth ? element : element + item.advance - own;
            const bool stop = c.symbol.symbology == SYMB_C128 && item.value == 106;
            double modules = 0;
            for (int j = 0; j < own; ++j)
                modules += runs[static_cast<size_t>(first + j)];
            if (c.twoWidth) {
                // Narrow and wide by the measured ratio, in libzint's order.
                const double narrow = *std::min_element(info.ElementWidths.begin(), info.ElementWidths.begin() + own);
                for (int j = 0; j < own; ++j)
                    EXPECT_EQ(info.ElementWidths[static_cast<size_t>(j)] > 1.5 * narrow, runs[static_cast<size_t>(first + j)] > 1)
                        << c.symbol.name << " row " << r << " element " << j;
                ++checked;
            } else if (item.modules > 0) {
                ASSERT_EQ(modules, stop ? 13 : item.modules) << c.symbol.name << " row " << r;
                const double module = static_cast<double>(info.CharWidth) / (stop ? 13 : item.modules);
                // The character is close to libzint's X dimension.
                EXPECT_NEAR(module, 330, 330 * 0.04) << c.symbol.name << " row " << r;
                const uint32_t digit = item.value & 0xF;
                const bool guard = item.value >= 42 && item.value <= 47;
                const bool shifted = c.symbol.symbology == SYMB_EAN && !guard &&
                                     (digit == 1 || digit == 2 || digit == 7 || digit == 8);
                const double thirteenth = std::trunc(module / 13);
                double sum = 0, lastShift = 0;
                for (int j = 0; j < own; ++j) {
                    const double nominal = info.ElementWidths[static_cast<size_t>(item.advance - own + j)];
                    const double plain = runs[static_cast<size_t>(first + j)] * module;
                    const double shift = nominal - plain;
                    sum += nominal;
                    if (shifted) {
                        EXPECT_NEAR(std::abs(shift), thirteenth, 2.0) << c.symbol.name << " row " << r << " element " << j;
                        if (j > 0) {
                            EXPECT_LT(shift * lastShift, 0) << "the shifts alternate, row " << r;
                        }
                    } else {
                        EXPECT_NEAR(shift, 0, 2.0) << c.symbol.name << " row " << r << " element " << j;
                    }
                    lastShift = shift;
                }
                EXPECT_NEAR(sum, info.CharWidth, own + 1.0) << c.symbol.name << " row " << r;
                ++checked;
            }
            element += item.advance;
        }
        EXPECT_GE(checked, 3) << c.symbol.name;
        if (c.symbol.symbology == SYMB_C128) {
            // The stop and its termination bar: one row, two decodabilities.
            ASSERT_GE(view.Rows.size(), 3);
            const TDimCell &last = view.Rows[view.Rows.size() - 2][1];
            EXPECT_EQ(last.Lines.value(0).count(u'%'), 2) << last.Lines.value(0).toStdString();
            EXPECT_EQ(view.Infos.last().ElementWidths.size(), 7u);
        }
        // A clean symbol: every character's width passes.
        for (int r = 1; r + 1 < view.Rows.size(); ++r)
            EXPECT_EQ(view.Rows[r][2].State, bsPass) << c.symbol.name << " row " << r;
    }
}

// The cells a character lacks stay empty: the ITF start character has no
// wide element, Codabar's ":" no wide space; the drawing beyond the last
// character selects the right quiet zone.
TEST_F(ResultViews, DimensionalCellsFollowTheCharacters)
{
    ASSERT_NE(ScanOne(kSymbols[2]), nullptr);
    ShowPosition(1);
    const TDimensionalView &itf = Program().DimensionalAnalysisForm->Shown();
    ASSERT_GT(itf.Rows.size(), 3);
    EXPECT_EQ(itf.Headings.value(5), QStringLiteral("Smallest Wide"));
    EXPECT_FALSE(itf.Rows[1][5].Deviation);
    EXPECT_TRUE(itf.Rows[1][4].Deviation);
    EXPECT_TRUE(itf.Rows[2][5].Deviation);

    ASSERT_NE(ScanOne(kSymbols[3]), nullptr);
    ShowPosition(1);
    const TDimensionalView &codabar = Program().DimensionalAnalysisForm->Shown();
    const int colon = static_cast<int>(codabar.RowNames.indexOf(QStringLiteral(":")));
    ASSERT_GT(colon, 0) << codabar.RowNames.join(u' ').toStdString();
    EXPECT_EQ(codabar.Headings.value(7), QStringLiteral("Narrowest Wide Space"));
    EXPECT_FALSE(codabar.Rows[colon][7].Deviation);
    EXPECT_TRUE(codabar.Rows[colon][5].Deviation);
    EXPECT_TRUE(codabar.Rows[colon][8].Lines.value(0).startsWith(QStringLiteral("ICG: ")));
    // The last character has no gap after it.
    EXPECT_TRUE(codabar.Rows[codabar.Rows.size() - 2][8].Lines.isEmpty());

    TElementDrawing &drawing = *Program().DimensionalAnalysisForm->PaintBox1;
    drawing.resize(400, 90);
    const int rm = drawing.GroupAt(399);
    EXPECT_EQ(rm, static_cast<int>(codabar.Rows.size()) - 1);
    drawing.GroupClicked(rm);
    EXPECT_EQ(Program().DimensionalAnalysisForm->CharDec->text(), QStringLiteral("Right quiet zone"));
    drawing.GroupClicked(drawing.GroupAt(0));
    EXPECT_EQ(Program().DimensionalAnalysisForm->CharDec->text(), QStringLiteral("Left quiet zone"));
}

// The deviations on screen are the report generator's for the same record.
TEST_F(ResultViews, TraditionalDeviationsAreTheReportGenerators)
{
    for (const SymbolCase &c : {kSymbols[0], kSymbols[1], kSymbols[2], kSymbols[4], kSymbols[6]}) {
        const polyscan *store = ScanOne(c);
        ASSERT_NE(store, nullptr);
        const scan_slot &slot = store->slots[0];
        const double scale = store->reader->SizeOfSample / 1000.0;
        const QStringList lines = DeviationLines(store, 0, {scale, false, false, false});
        ASSERT_GT(lines.size(), 2) << c.name;
        int first = 1;
        for (int n = 0; n < lines.size(); ++n) {
            const element_item &item = slot.elements->items[n];
            const std::span<const uint16_t> widths(slot.decode->widths + first, item.advance);
            const QString deviations = FormatTradDeviations(item, c.symbology, widths, scale);
            EXPECT_FALSE(deviations.isEmpty());
            EXPECT_TRUE(lines[n].endsWith(u':' + deviations)) << c.name << '\n'
                                                              << lines[n].toStdString() << '\n'
                                                              << deviations.toStdString();
            first += item.advance;
        }
        // The screen shows the same lines under its heading; the verdict
        // and the lamp follow the average.
        ShowPosition(1);
        const TTraditionalView &view = Program().TraditionalAnalysisForm->Shown();
        EXPECT_EQ(view.Deviations.mid(1), lines) << c.name;
        const traditional_params &t = *store->views[0].traditional;
        EXPECT_EQ(view.Lamp.Zone, GainGauge(t.bar_gain, t.print_tolerance).Zone);
        EXPECT_EQ(view.Pass, TraditionalFailures(store->views[0]).isEmpty());
        // The report ends with them too.
        const QStringList report = TraditionalReportText(store, 0, Program().Settings(), QDateTime::currentDateTime());
        EXPECT_EQ(report.mid(report.size() - lines.size()), lines) << c.name;
    }
}

TEST_F(ResultViews, ProfileDefectsAreTheCoresDefects)
{
    const polyscan *store = ScanOne(kSymbols[0]);
    ASSERT_NE(store, nullptr);
    Program().Settings().PassColour = 0x00FF00;
    const TProfileView view = ProfileView(store, 0, Program().Settings());
    ASSERT_GT(view.Defects.size(), 10);
    // The tallest defect is the core's defects parameter.
    double highest = 0;
    for (const TColouredPoint &point : view.Defects)
        highest = std::max(highest, point.Point.y());
    EXPECT_NEAR(highest, store->slots[0].view->decodability->defects * 100, 1e-3);
    // A clean symbol: every defect in the pass colour, lightened by 192 or 128.
    for (int i = 1; i + 1 < view.Defects.size(); ++i) {
        const QColor colour = view.Defects[i].Colour;
        EXPECT_TRUE(colour == QColor(192, 255, 192) || colour == QColor(128, 255, 128)) << colour.name().toStdString();
    }
    EXPECT_EQ(view.DefectsColour, QColor(128, 255, 128));
    EXPECT_DOUBLE_EQ(view.SampleLength, store->reader->SizeOfSample * 1e-6);
    EXPECT_EQ(view.RMin.size(), 2);
    // No sample size: no top axis.
    reader_record reader = *store->reader;
    reader.SizeOfSample = 0;
    polyscan copy = *store;
    copy.reader = &reader;
    EXPECT_EQ(ProfileView(&copy, 0, Program().Settings()).SampleLength, 0);
    EXPECT_EQ(DimensionalView(&copy, 0, Program().Settings()).Units, QStringLiteral("Dimensionless measurements"));
    EXPECT_TRUE(TraditionalView(&copy, 0, Program().Settings(), false, false).ModuleDeviationsForced);
}

// The profile under the mouse: a box dragged to the lower right zooms to
// its samples and the track bar, scroll bar and statistics follow; the
// right button moves the samples in view; a drag to the left undoes the
// zoom.
TEST_F(ResultViews, ProfileZoomsAndScrollsWithTheMouse)
{
    TProfileForm &form = *Program().ProfileForm;
    form.CBShowReflectance->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(OpenScanned(form, kSymbols[0], {900, 520}));
    TProfileChart &chart = *form.ProfileChart;
    const int count = form.Shown().SampleCount;
    ASSERT_GT(count, 1000);
    ASSERT_EQ(chart.From(), 0);
    ASSERT_EQ(chart.To(), count);
    const TProfileFrame frame = chart.Frame();
    const auto at = [&frame](double sample, double percent) {
        return QPoint(static_cast<int>(std::lround(frame.X(sample))), static_cast<int>(std::lround(frame.Y(percent))));
    };
    const auto drag = [&chart](Qt::MouseButton button, QPoint from, QPoint to) {
        QTest::mousePress(&chart, button, {}, from);
        QTest::mouseMove(&chart, to);
        QTest::mouseRelease(&chart, button, {}, to);
    };

    // A quarter of the samples, from the first quarter to the half.
    drag(Qt::LeftButton, at(count / 4.0, 80), at(count / 2.0, 20));
    const double perPixel = count / frame.Plot.width();
    EXPECT_NEAR(chart.From(), count / 4.0, perPixel);
    EXPECT_NEAR(chart.To(), count / 2.0, perPixel);
    const double shown = chart.To() - chart.From();
    EXPECT_NEAR(form.ZoomFactor->value(), (count - shown) / (count - 1) * 1000, 0.5);
    EXPECT_EQ(form.ZoomPosition->value(), static_cast<int>(chart.From()));
    EXPECT_EQ(form.ZoomPosition->pageStep(), static_cast<int>(std::lround(shown)));
    EXPECT_EQ(form.PStatistics->text(), StretchStatistics(form.Shown().Reflectance, chart.From(), chart.To()).Text);
    EXPECT_NEAR(StretchStatistics(form.Shown().Reflectance, chart.From(), chart.To()).Count, shown, 1);
    // The scroll bar moves the zoomed view and keeps its width.
    form.ZoomPosition->setValue(form.ZoomPosition->value() + 100);
    EXPECT_NEAR(chart.To() - chart.From(), shown, 1e-9);
    EXPECT_EQ(chart.From(), form.ZoomPosition->value());

    // The right button drags the samples along; the scroll bar follows
    // without moving the chart again.
    const double before = chart.From();
    const TProfileFrame zoomed = chart.Frame();
    const QPoint middle = zoomed.Plot.center().toPoint();
    drag(Qt::RightButton, middle, middle - QPoint(200, 0));
    EXPECT_NEAR(chart.From(), before + 200 * shown / zoomed.Plot.width(), 1e-6);
    EXPECT_NEAR(chart.To() - chart.From(), shown, 1e-9);
    EXPECT_EQ(form.ZoomPosition->value(), static_cast<int>(chart.From()));
    EXPECT_EQ(form.StatusText(), QStringLiteral("ZoomPositionChange re-entered!"));
    EXPECT_TRUE(form.StatusBar->isHidden());

    // A drag to the left undoes the zoom.
    drag(Qt::LeftButton, middle, middle - QPoint(100, 0));
    EXPECT_EQ(chart.From(), 0);
    EXPECT_EQ(chart.To(), count);
    EXPECT_EQ(form.ZoomFactor->value(), 0);
    EXPECT_EQ(form.ZoomPosition->maximum(), 0);
    EXPECT_TRUE(form.PStatistics->text().startsWith(Format(QStringLiteral("%d: "), {count})));
    form.hide();
}

// A double click shows the chart's title and hides it again; a press on a
// series writes its title and the point to the status bar; the tool bars'
// pop-up menu hides and shows each bar by its caption.
TEST_F(ResultViews, ProfileTitleClicksAndToolBars)
{
    TProfileForm &form = *Program().ProfileForm;
    ASSERT_NO_FATAL_FAILURE(OpenScanned(form, kSymbols[0], {900, 520}));
    EXPECT_EQ(::ClippedTexts(&form), QStringList());
    TProfileChart &chart = *form.ProfileChart;
    const TProfileView &view = form.Shown();
    const QImage plain = chart.grab().toImage();
    const QPoint corner(5, 5);
    QTest::mouseDClick(&chart, Qt::LeftButton, {}, corner);
    EXPECT_TRUE(chart.ShowTitle);
    const QImage titled = chart.grab().toImage();
    EXPECT_NE(titled, plain);
    // The title's lines push the plot down: the mouse reads the same frame.
    EXPECT_GT(chart.Frame().Plot.top(), 0);
    QTest::mouseDClick(&chart, Qt::LeftButton, {}, corner);
    EXPECT_FALSE(chart.ShowTitle);
    EXPECT_EQ(chart.grab().toImage(), plain);

    // Zoomed in so far that samples lie pixels apart: a press on one of the
    // profile's samples away from the level lines names it.
    form.ZoomFactor->setValue(990);
    form.ZoomPosition->setValue(view.SampleCount / 2);
    const TProfileFrame frame = chart.Frame();
    ASSERT_GT(frame.Plot.width() / (chart.To() - chart.From()), 8);
    const double rmin = view.RMin[0].y(), rmax = view.RMax[0].y(), threshold = view.Threshold[0].y();
    int sample = -1;
    for (int x = static_cast<int>(std::ceil(chart.From())) + 1; x < chart.To() - 1 && sample < 0; ++x) {
        const double y = view.Reflectance[x].y();
        if (std::abs(y - rmin) > 5 && std::abs(y - rmax) > 5 && std::abs(y - threshold) > 5)
            sample = x;
    }
    ASSERT_GE(sample, 0);
    QTest::mouseClick(&chart, Qt::LeftButton, {},
                      QPoint(static_cast<int>(std::lround(frame.X(sample))),
                             static_cast<int>(std::lround(frame.Y(view.Reflectance[sample].y())))));
    EXPECT_EQ(form.StatusText(), Format(QStringLiteral("Reflectance: %d"), {sample}));
    // The zoom is untouched by a click.
    EXPECT_EQ(form.ZoomFactor->value(), 990);
    form.ZoomFactor->setValue(0);
    const TProfileFrame all = chart.Frame();
    QTest::mouseClick(&chart, Qt::LeftButton, {},
                      QPoint(static_cast<int>(all.Plot.right()) - 2, static_cast<int>(std::lround(all.Y(rmin)))));
    EXPECT_EQ(form.StatusText(), QStringLiteral("RMin: 1"));

    // The pop-up menu: one item per tool bar, ticked while it shows.
    const QList<QAction *> items = form.PMToolBars->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Graph Control"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Static Reflectance"));
    form.PMToolBarsPopup();
    EXPECT_TRUE(items[0]->isChecked() && items[1]->isChecked());
    items[0]->trigger();
    EXPECT_TRUE(form.TBGraphControl->isHidden());
    EXPECT_FALSE(form.TBStatic->isHidden());
    items[1]->trigger();
    EXPECT_TRUE(form.TBStatic->isHidden());
    form.PMToolBarsPopup();
    EXPECT_FALSE(items[0]->isChecked() || items[1]->isChecked());
    // Both hidden, the control bar keeps room to be right-clicked.
    QApplication::processEvents();
    EXPECT_GT(form.ControlBar->height(), 10);
    items[0]->trigger();
    EXPECT_FALSE(form.TBGraphControl->isHidden());
    form.hide();
}

// Shift+Alt+F4 shows the hidden panel and the window grows by it; "Allow
// Rotation" shows the track bars and turns the chart, each angle drawing
// it anew; unticked it is drawn face on as before.
TEST_F(ResultViews, DetailsChartTurnsOnTheHiddenPanel)
{
    Program().CommandForm->ClearScans();
    Program().CommandForm->SetAverageOver(2);
    Scan();
    Scan();
    ASSERT_EQ(Count(), 2);
    ShowPosition(2);
    TDetailsForm &form = *Program().DetailsForm;
    form.show();
    QApplication::processEvents();
    const int height = form.height(), chartHeight = form.Chart1->height();
    const QImage face = form.Chart1->grab().toImage();
    ASSERT_TRUE(form.PHidden->isHidden());

    QTest::keyClick(&form, Qt::Key_F4, Qt::ShiftModifier | Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_FALSE(form.PHidden->isHidden());
    EXPECT_GT(form.height(), height);
    EXPECT_NEAR(form.Chart1->height(), chartHeight, 2);
    EXPECT_EQ(form.CBAllowRotation->text(), QStringLiteral("Allow Rotation"));
    EXPECT_FALSE(form.TrackBar1->isVisibleTo(&form));
    EXPECT_FALSE(form.TrackBar2->isVisibleTo(&form));

    form.CBAllowRotation->setChecked(true);
    QApplication::processEvents();
    EXPECT_EQ(::ClippedTexts(&form), QStringList());
    EXPECT_TRUE(form.TrackBar1->isVisibleTo(&form));
    EXPECT_TRUE(form.TrackBar2->isVisibleTo(&form));
    EXPECT_EQ(form.TrackBar1->value(), 330);
    EXPECT_EQ(form.TrackBar2->value(), 330);
    EXPECT_TRUE(form.Chart1->Turned());
    QApplication::processEvents();
    const QImage turned = form.Chart1->grab().toImage();
    EXPECT_NE(turned, face);
    form.TrackBar1->setValue(270);
    const QImage side = form.Chart1->grab().toImage();
    EXPECT_NE(side, turned);
    // Between the steps of 15 degrees the bar takes the nearer step.
    form.TrackBar2->setValue(307);
    EXPECT_EQ(form.TrackBar2->value(), 300);
    EXPECT_NE(form.Chart1->grab().toImage(), side);
    form.CBAllowRotation->setChecked(false);
    EXPECT_FALSE(form.TrackBar1->isVisibleTo(&form));
    EXPECT_FALSE(form.Chart1->Turned());
    EXPECT_EQ(form.Chart1->grab().toImage(), face);

    QTest::keyClick(&form, Qt::Key_F4, Qt::ShiftModifier | Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_TRUE(form.PHidden->isHidden());
    EXPECT_EQ(form.height(), height);
    form.hide();
}

// Shift+Alt+F4 shows the dimensional analysis' debug panel; its button
// tells where "&Print" is, which stays at its panel's right edge.
TEST_F(ResultViews, DimensionalDebugPanelTellsWhereThePrintButtonIs)
{
    TDimensionalAnalysisForm &form = *Program().DimensionalAnalysisForm;
    ASSERT_NO_FATAL_FAILURE(OpenScanned(form, kSymbols[1], {820, 640}));
    ASSERT_TRUE(form.PDebug->isHidden());
    QTest::keyClick(&form, Qt::Key_F4, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_FALSE(form.PDebug->isHidden());
    QApplication::processEvents();
    EXPECT_EQ(::ClippedTexts(&form), QStringList());
    prompter.messages.clear();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const int left = form.BPrint->x();
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0],
              Format(QStringLiteral("Top:%d Left:%d Parent:Panel1 Visible:True"), {form.BPrint->y(), left}));
    // Wider by 100: the button moves with the panel's right edge.
    form.resize(920, 640);
    QApplication::processEvents();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(prompter.messages.value(1),
              Format(QStringLiteral("Top:%d Left:%d Parent:Panel1 Visible:True"), {form.BPrint->y(), left + 100}));
    form.hide();
    form.Button1Click();
    EXPECT_TRUE(prompter.messages.value(2).endsWith(QStringLiteral("Visible:False")));
    QTest::keyClick(&form, Qt::Key_F4, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(form.PDebug->isHidden());
}

QString PdfText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(30000))
        return {};
    // Ligatures ("fl", "fi") as their letters.
    return QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

TEST_F(ResultViews, PrintedPagesHoldTheirTexts)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const polyscan *store = ScanOne(kSymbols[1]);
    ASSERT_NE(store, nullptr);
    ShowPosition(1);
    TVerifierSettings &settings = Program().Settings();
    settings.PrintReport = settings.CustomReport = false;
    settings.PrintProfile = settings.PrintDimensional = true;
    settings.PrintTraditional = false;
    QPrinter &printer = VerifierPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Path("pages.pdf"));
    Program().CommandForm->PrintScan();
    EXPECT_EQ(prompter.messages, QStringList());
    const QString pages = PdfText(Path("pages.pdf"));
    for (const char *text : {"Scan Reflectance Profile", "CODE39 - Forwards", "Samples", "Millimetres (Overall length",
                             "Dimensional Analysis", "Decodability", "Largest", "Smallest Wide", "ICG: 3", "LM", "RM"})
        EXPECT_TRUE(pages.contains(QString::fromLatin1(text))) << text << '\n' << pages.toStdString();

    settings.PrintProfile = settings.PrintDimensional = false;
    settings.PrintTraditional = true;
    printer.setOutputFileName(Path("traditional.pdf"));
    Program().CommandForm->PrintScan();
    const QString report = PdfText(Path("traditional.pdf"));
    for (const char *text : {"Qelvar Linear Verifier Version", "TRADITIONAL EVALUATION", "Scan number", "CODE39",
                             "Module Z", "----------------------"})
        EXPECT_TRUE(report.contains(QString::fromLatin1(text))) << text << '\n' << report.toStdString();
}

TEST_F(ResultViews, ScreenshotsShowNoClippedText)
{
    // A reader's spot and some noise, so that the profile's defects and
    // modulation vary from element to element.
    for (const SymbolCase &c : {kSymbols[0], kSymbols[3]}) {
        const polyscan *store = ScanOne(c, 150, 0.02);
        ASSERT_NE(store, nullptr);
        ShowPosition(1);
        Program().ProfileForm->CBDefects->setChecked(true);
        Program().ProfileForm->CBModulation->setChecked(true);
        Program().ProfileForm->CBShowReflectance->setChecked(true);
        const QString suffix = QString::fromLatin1(c.name).replace(u' ', u'_');
        Look(Program().PassFailForm, QStringLiteral("passfail_") + suffix);
        Look(Program().StructureForm, QStringLiteral("structure_") + suffix);
        Look(Program().DetailsForm, QStringLiteral("details_") + suffix);
        Look(Program().ProfileForm, QStringLiteral("profile_") + suffix);
        Look(Program().DimensionalAnalysisForm, QStringLiteral("dimensional_") + suffix);
        Look(Program().TraditionalAnalysisForm, QStringLiteral("traditional_") + suffix);
    }
    // The big verdict of the target mode, and the traditional view's print
    // gain chart (Shift+Alt+F4).
    Program().PassFailForm->SetTargetMode(true);
    EXPECT_EQ(Program().PassFailForm->PMargins->text(), QStringLiteral("Quiet Zones:  PASS"));
    EXPECT_EQ(Program().PassFailForm->PMisc->text(), QStringLiteral("Format: PASS"));
    EXPECT_EQ(Program().PassFailForm->PPassFail->text(), QStringLiteral("Print Quality: PASS"));
    Look(Program().PassFailForm, QStringLiteral("passfail_target"));
    Program().PassFailForm->SetTargetMode(false);
    Program().TraditionalAnalysisForm->PHidden->show();
    Look(Program().TraditionalAnalysisForm, QStringLiteral("traditional_chart"));
}

} // namespace
