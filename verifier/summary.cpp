/*
 * The summary window holds a tab bar of plug-in results, a code panel, a hand-placed panel of
 * display bars comparing the store's average (left column) with one scan (right column), and
 * panels for bar count, aperture, date and reader. UpdateSummary fills all of these from a
 * polyscan store and a slot index through SummaryBars and GetPassFailStrings, and ClearBars resets
 * them to neutral grey. The tabs follow TPluginResults through its Replaced, Changed and
 * RunFinished signals; tab 0 shows the decoded code text, and the other tabs show a plug-in's
 * output. Right clicks on panels go to help, and left clicks on the structure or grade bars raise
 * other windows.
 */
#include "summary.h"

#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>

#include "Colors.h"
#include "DispBar.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "helprouting.h"
#include "pluginhost.h"
#include "scanprompter.h"
#include "settings.h"
#include "tallymanutils.h"

namespace {

// Dynamic property on each value bar holding the state it was last set to, so BarState can read it
// back; ClearBars resets it to bsNeutral.
constexpr const char *kBarStateProperty = "qvBarState";

} // namespace

namespace {

const QString kMicrometres = QStringLiteral("\u00B5m");
// Starting width of a bar's value segment; the grade average bar gets 60 more and the scan bars 10
// less, until PSummaryDisplayResize sets the widths from the panel width.
constexpr int kValueWidth = 190;
// The display panel's rows: the column captions, then one bar a row; the
// ratio bar (row 2) is taller when its label needs a second line for the
// X dimension note.
constexpr int kBarsTop = 18, kBarPitch = 28, kBarHeight = 26, kRatioRow = 2;

// Segment 1 carries the value, and segments 2 and 3 start at zero width; only the list bars widen
// them later, through SetListBar. A valueWidth of 0 gives a bar with no value segment, as the
// three list bars have. The caption also becomes the object name, which is the help anchor used on
// a right click.
TDisplayBar *MakeBar(const QString &caption, int valueWidth)
{
    auto *bar = new TDisplayBar;
    bar->setObjectName(caption);
    bar->setCaption(caption);
    bar->setFixedHeight(kBarHeight);
    bar->setSegmentWidth(1, valueWidth);
    bar->setSegmentWidth(2, 0);
    bar->setSegmentWidth(3, 0);
    bar->setGap(1, 0);
    bar->setGap(2, 0);
    bar->setGap(3, 4);
    return bar;
}

} // namespace

TSummaryForm::TSummaryForm(TVerifierServices &services, TPluginResults &results, QWidget *parent)
    : QWidget(parent, Qt::Window), services_(services), results_(results)
{
    setObjectName(QStringLiteral("SummaryForm"));
    setWindowTitle(QStringLiteral("Summary"));

    TCResults = new QTabBar;
    TCResults->setExpanding(false);
    PanBarCode = new QLabel;
    PanBarCode->setFrameShape(QFrame::StyledPanel);
    QFont codeFont = PanBarCode->font();
    codeFont.setPointSize(codeFont.pointSize() + 4);
    codeFont.setBold(true);
    PanBarCode->setFont(codeFont);
    // Decoded data has no bound (a stitch in progress shows its codewords):
    // it is cut at the panel's edge instead of widening the window past the
    // screen.
    PanBarCode->setSizePolicy(QSizePolicy::Ignored, PanBarCode->sizePolicy().verticalPolicy());
    BMoreInfo = new QPushButton(QStringLiteral("More Info..."));
    BMoreInfo->hide();
    LAverage = new QLabel(QStringLiteral("Average"));
    LThisScan = new QLabel(QStringLiteral("This Scan"));
    LAverage->setAlignment(Qt::AlignCenter);
    LThisScan->setAlignment(Qt::AlignCenter);

    // Kept so ClearBars can restore it after UpdateSummary has replaced it with the store's ratio
    // label.
    ratioCaption_ = QStringLiteral("W/N Ratio, X dimension");
    SBGradeAv = MakeBar(QStringLiteral("Grade"), kValueWidth + 60);
    SBGainAv = MakeBar(QStringLiteral("Average Bar Gain (tolerance)"), kValueWidth);
    SBRatioAv = MakeBar(ratioCaption_, kValueWidth);
    SBCheck = MakeBar(QStringLiteral("Check Character"), kValueWidth);
    SBStructAv = MakeBar(QStringLiteral("Structure"), 0);
    SBLeftMarginAv = MakeBar(QStringLiteral("Left quiet zone"), 0);
    SBRightMarginAv = MakeBar(QStringLiteral("Right quiet zone"), 0);
    for (TDisplayBar *bar : {SBStructAv, SBLeftMarginAv, SBRightMarginAv}) {
        bar->setGap(1, 2);
        bar->setGap(2, 2);
    }
    // The scan column's bars carry no caption; each row is labelled by the average bar beside it.
    SBGradeThis = MakeBar(QString(), kValueWidth - 10);
    SBGainThis = MakeBar(QString(), kValueWidth - 10);
    SBRatioThis = MakeBar(QString(), kValueWidth - 10);
    SBStructThis = MakeBar(QString(), kValueWidth - 10);
    SBLeftMarginThis = MakeBar(QString(), kValueWidth - 10);
    SBRightMarginThis = MakeBar(QString(), kValueWidth - 10);
    // The other scan bars keep the empty object name they got from their empty caption.
    SBGradeThis->setObjectName(QStringLiteral("SBGradeThis"));

    PanNoOfBars = new QLabel;
    PAperture = new QLabel;
    PDateTime = new QLabel;
    PReaderInfo = new QLabel;
    PReaderInfo->setWordWrap(true);
    // An aperture other than the recommended one names both.
    PAperture->setWordWrap(true);

    // The bars are placed by hand (PSummaryDisplayResize): the scan's
    // column keeps its width and the average's takes the rest.
    PSummaryDisplay = new QWidget;
    PSummaryDisplay->setObjectName(QStringLiteral("PSummaryDisplay"));
    // Room for the longest text of every part, measured in the bars' font.
    {
        // The widths in needs_ give SummaryMinimumWidth and SummaryColumns the room each part of a
        // row needs.
        const TSummaryLongestTexts &texts = SummaryLongestTexts();
        const QFontMetrics metrics(SBGradeAv->font());
        const auto widest = [&](const QStringList &list) {
            int w = 0;
            for (const QString &text : list)
                w = std::max(w, metrics.horizontalAdvance(text));
            return w;
        };
        // Padding lost inside a bar on each side, so every width counts it twice.
        const int inset = SBGradeAv->frameWidth() + SBGradeAv->BorderWidth();
        const int segmentFrame = 2 * SBGradeAv->Segment(1)->frameWidth() + 8;
        needs_.Label = widest(texts.Labels) + 2 * inset + 4;
        needs_.AverageValue = widest(texts.AverageValues) + segmentFrame;
        needs_.ScanBar = widest(texts.ScanValues) + segmentFrame + 8;
        // Extra height that lets the ratio bar show its label on two lines. Example: line spacing
        // 16 and inset 2 give 32 + 4 + 2 - 26 = 12 extra pixels; a single line that already fits
        // gives 0.
        ratioExtra_ = std::max(0, 2 * metrics.lineSpacing() + 2 * inset + 2 - kBarHeight);
    }
    // Caption strip plus seven rows, with the ratio row's extra height: 18 + 196 + ratioExtra_.
    PSummaryDisplay->setFixedHeight(kBarsTop + 7 * kBarPitch + ratioExtra_);
    PSummaryDisplay->setMinimumWidth(SummaryMinimumWidth(needs_));
    // Reparented rather than added to a layout, because PSummaryDisplayResize positions each of
    // these widgets with setGeometry.
    for (QWidget *child : std::initializer_list<QWidget *>{LAverage, LThisScan, SBGradeAv, SBGainAv, SBRatioAv, SBCheck,
                                                           SBStructAv, SBLeftMarginAv, SBRightMarginAv, SBGradeThis,
                                                           SBGainThis, SBRatioThis, SBStructThis, SBLeftMarginThis,
                                                           SBRightMarginThis})
        child->setParent(PSummaryDisplay);
    // The filter sees the panel's resizes and re-places the bars after each one.
    PSummaryDisplay->installEventFilter(this);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setVerticalSpacing(3);
    auto *top = new QHBoxLayout;
    top->addWidget(PanBarCode, 1);
    top->addWidget(BMoreInfo);
    grid->addWidget(TCResults, 0, 0, 1, 3);
    grid->addLayout(top, 1, 0, 1, 3);
    grid->addWidget(PSummaryDisplay, 2, 0, 1, 3);
    // The first three panels sit side by side in rows 3 and 4 (PanNoOfBars has no caption above
    // it). Reader info sits in rows 5 and 6 and spans all three columns.
    const std::pair<QString, QLabel *> panels[] = {{QString(), PanNoOfBars},
                                                    {QStringLiteral("Aperture"), PAperture},
                                                    {QStringLiteral("Date && Time"), PDateTime},
                                                    {QStringLiteral("Reader Info"), PReaderInfo}};
    int column = 0;
    for (const auto &[caption, panel] : panels) {
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setAutoFillBackground(true);
        const bool last = panel == PReaderInfo;
        const int row = last ? 5 : 3;
        if (!caption.isEmpty())
            grid->addWidget(new QLabel(QString(caption).replace(QStringLiteral("&&"), QStringLiteral("&"))), row, last ? 0 : column);
        grid->addWidget(panel, row + 1, last ? 0 : column, 1, last ? 3 : 1);
        ++column;
    }
    // Column 0, holding only the bar count, grows half as fast as the aperture and date columns.
    // Row 7 takes any spare height.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 2);
    grid->setRowStretch(7, 1);
    // Tab 0 is the decoded code itself and leaves selectedName_ empty. Other tabs are remembered
    // by plug-in name, so SelectChosenTab can find the tab again after a run.
    connect(TCResults, &QTabBar::currentChanged, this, [this](int index) {
        const QList<TPluginResultItem> &items = results_.Items();
        selectedName_ = index > 0 && index < items.size() ? items[index].Name : QString();
        ShowSelectedResult();
    });
    connect(&results_, &TPluginResults::Replaced, this, &TSummaryForm::ReplaceTabs);
    connect(&results_, &TPluginResults::Changed, this, &TSummaryForm::SyncTabs);
    connect(&results_, &TPluginResults::RunFinished, this, &TSummaryForm::SelectChosenTab);
    connect(BMoreInfo, &QPushButton::clicked, this, &TSummaryForm::BMoreInfoClick);

    // Two raw plug-in lists, hidden until Shift+Alt+F4 and filled only while shown.
    PHidden = new QWidget;
    PHidden->setObjectName(QStringLiteral("PHidden"));
    auto *hidden = new QHBoxLayout(PHidden);
    hidden->setContentsMargins(0, 0, 0, 0);
    LBPluginResults = new QListWidget;
    LBPluginResults->setObjectName(QStringLiteral("LBPluginResults"));
    LBPluginReturns = new QListWidget;
    LBPluginReturns->setObjectName(QStringLiteral("LBPluginReturns"));
    hidden->addWidget(LBPluginResults);
    hidden->addWidget(LBPluginReturns);
    PHidden->hide();
    grid->addWidget(PHidden, 8, 0, 1, 3);

    // Runs after the reparenting, so it finds every bar. Bars report clicks through MouseDown,
    // while the labels report them through eventFilter.
    for (TDisplayBar *bar : PSummaryDisplay->findChildren<TDisplayBar *>())
        connect(bar, &TDisplayBar::MouseDown, this,
                [this](TDisplayBar *sender, Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &) {
                    MouseDownAllPanels(sender, button);
                });
    for (QLabel *panel : {PanBarCode, PanNoOfBars, PAperture, PDateTime, PReaderInfo})
        panel->installEventFilter(this);
    PanBarCode->setObjectName(QStringLiteral("PanBarCode"));
    PanNoOfBars->setObjectName(QStringLiteral("PanNoOfBars"));
    PAperture->setObjectName(QStringLiteral("PAperture"));
    PDateTime->setObjectName(QStringLiteral("PDateTime"));
    PReaderInfo->setObjectName(QStringLiteral("PReaderInfo"));
    // Clearing comes before ReplaceTabs, so the first ShowSelectedResult shows an empty code text.
    ClearBars();
    ReplaceTabs();
}

TStateColours TSummaryForm::Colours() const
{
    const TVerifierSettings *settings = &services_.Settings();
    // Each state's colour comes from the settings through StateColoursOf.
    return settings ? StateColoursOf(*settings) : TStateColours{};
}

// A bar's shown value and its colour both live in segment 1.
QString TSummaryForm::BarText(const TDisplayBar *bar)
{
    return bar->SegmentCaption(1);
}

QColor TSummaryForm::BarColour(const TDisplayBar *bar)
{
    return bar->SegmentColor(1);
}

int TSummaryForm::BarState(const TDisplayBar *bar)
{
    // A bar whose property was never set reads as 0.
    return bar->property(kBarStateProperty).toInt();
}

// The colour is always derived from the state, so the stored state and the shown colour stay in
// step.
void TSummaryForm::SetBar(TDisplayBar *bar, const TBarText &text)
{
    bar->setProperty(kBarStateProperty, text.State);
    bar->setSegmentCaption(1, text.Caption);
    bar->setSegmentColor(1, StateColour(text.State, Colours()));
}

void TSummaryForm::showEvent(QShowEvent *event)
{
    QLayout *grid = layout();
    // The layout is activated first, so that its minimum size is up to date when it is read.
    grid->activate();
    const int width = grid->minimumSize().width();
    // Wrapped texts are tallest at the narrowest width.
    setMinimumSize(width, grid->hasHeightForWidth() ? grid->totalHeightForWidth(width) : grid->minimumSize().height());
    QWidget::showEvent(event);
}

// Rows below the ratio row move down by its extra height. Example: with ratioExtra_ 12, row 2 is
// at 74 and 38 high, and row 3 is at 18 + 84 + 12 = 114.
int TSummaryForm::RowTop(int row) const
{
    return kBarsTop + row * kBarPitch + (row > kRatioRow ? ratioExtra_ : 0);
}

int TSummaryForm::RowHeight(int row) const
{
    return kBarHeight + (row == kRatioRow ? ratioExtra_ : 0);
}

void TSummaryForm::PSummaryDisplayResize()
{
    TDisplayBar *const left[] = {SBGradeAv, SBGainAv, SBRatioAv, SBCheck, SBStructAv, SBLeftMarginAv, SBRightMarginAv};
    // Both columns come from SummaryColumns, based on the current panel width and the measured
    // needs.
    const TSummaryColumns c = SummaryColumns(PSummaryDisplay->width(), needs_);
    TDisplayBar *const right[] = {SBGradeThis, SBGainThis, SBRatioThis, nullptr, SBStructThis, SBLeftMarginThis,
                                  SBRightMarginThis};
    for (int row = 0; row < 7; ++row) {
        left[row]->setFixedHeight(RowHeight(row));
        left[row]->setGeometry(0, RowTop(row), c.LeftWidth, RowHeight(row));
        // Only the first four rows have a value segment; the list bars in rows 4 to 6 split their
        // width in SetListBar instead.
        if (row < 4)
            left[row]->setSegmentWidth(1, c.LeftValueWidth);
        // Row 3 (check character) has no scan bar; its slot in right is null.
        if (TDisplayBar *scan = right[row]) {
            scan->setFixedHeight(RowHeight(row));
            scan->setGeometry(c.RightLeft, RowTop(row), c.RightWidth, RowHeight(row));
            scan->setSegmentWidth(1, c.RightValueWidth);
        }
    }
    // The list bars keep the share each list has of them.
    for (TDisplayBar *bar : {SBStructAv, SBLeftMarginAv, SBRightMarginAv}) {
        const auto [ok, failed] = ListBarWidths(bar->width(), bar->SegmentCaption(2), bar->SegmentCaption(3));
        bar->setSegmentWidth(2, ok);
        bar->setSegmentWidth(3, failed);
    }
    // "Average" sits over the value part of the left column, past the labels.
    LAverage->setGeometry(c.LabelColumn, 0, c.LeftValueWidth, kBarsTop);
    LThisScan->setGeometry(c.RightLeft, 0, c.RightWidth, kBarsTop);
}

// Always passes the event on, so resizes and clicks still reach the watched widgets. Presses on
// the bar panel itself are ignored here.
bool TSummaryForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PSummaryDisplay && event->type() == QEvent::Resize)
        PSummaryDisplayResize();
    if (event->type() == QEvent::MouseButtonPress && watched != PSummaryDisplay && watched->isWidgetType())
        MouseDownAllPanels(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event)->button());
    return QWidget::eventFilter(watched, event);
}

// A null store or an index outside 0..count-1 returns at once and leaves the previous display as
// it was. views[0] supplies the average figures, and the slot supplies the scan's own.
void TSummaryForm::UpdateSummary(const polyscan *store, int index)
{
    if (!store || index < 0 || index >= store->count)
        return;
    const scan_analysis *average = &store->views[0];
    const scan_slot &slot = store->slots[index];
    const TSummaryBars bars = SummaryBars(store, index, &services_.Settings(), services_.Calibrating());

    // One fewer than the decode's element count. Example: 60 elements show "59 bars + spaces"; a
    // slot with no decode shows 0.
    PanNoOfBars->setText(Format(QStringLiteral("%d %s"), {slot.decode ? slot.decode->element_count - 1 : 0,
                                                        QStringLiteral("bars + spaces")}));
    SetBar(SBGradeThis, bars.GradeScan);
    SetBar(SBRatioThis, bars.RatioScan);
    SetBar(SBGainThis, bars.GainScan);
    SetBar(SBLeftMarginThis, bars.LeftMarginScan);
    SetBar(SBRightMarginThis, bars.RightMarginScan);
    SetBar(SBStructThis, bars.StructureScan);
    SBStructThis->setToolTip(bars.StructureScanTip);

    // Only stored here: PanBarCode shows it when ShowSelectedResult runs with tab 0 current.
    codeText_ = CountedTextToVisible(average->text, true);
    results_.NameCode(store);

    SBGradeAv->setCaption(bars.GradeLabel);
    SetBar(SBGradeAv, bars.GradeAverage);
    SBRatioAv->setCaption(bars.RatioLabel);
    SetBar(SBRatioAv, bars.RatioAverage);
    SetBar(SBGainAv, bars.GainAverage);
    SBCheck->setCaption(bars.CheckLabel);
    SetBar(SBCheck, bars.Check);

    ShowAperture(store, index);
    // The list bars come last, and the bars are then placed again, so the lists are split over the
    // widths just computed.
    const TPassFailStrings lists = GetPassFailStrings(store);
    SetListBar(lists.LeftMarginOK, lists.LeftMarginFail, 0, SBLeftMarginAv);
    SetListBar(lists.RightMarginOK, lists.RightMarginFail, 0, SBRightMarginAv);
    SetListBar(lists.DecodeOK, lists.DecodeFail, bars.StructureFailuresWarn ? 1 : 0, SBStructAv);
    PSummaryDisplayResize();

    // A time of all ones leaves the date panel empty.
    PDateTime->setText(store->time == 0xFFFFFFFFu ? QString()
                                                  : QLocale().toString(UnixTimeToDateTime(store->time), QLocale::ShortFormat));
    if (store->reader) {
        const reader_record &r = *store->reader;
        // Serial and firmware are printed as four hex digits each. A lastcal of -1 prints "Never".
        PReaderInfo->setText(Format(
            QStringLiteral("$%.04x (v%.04x): Resolution=%d%s; Wavelength=%dnm; Pixel size=%dnm; Last calibrated=%s"),
            {static_cast<int>(r.SerialNumber), static_cast<int>(r.FirmwareVers), static_cast<int>(r.Resolution), kMicrometres,
             static_cast<int>(r.Wavelength), static_cast<int>(r.SizeOfSample),
             r.lastcal == -1 ? QStringLiteral("Never") : QLocale().toString(UnixTimeToDateTime(r.lastcal), QLocale::ShortFormat)}));
    }
}

// Inches are used when UnitsSystem() is 1. The window colour is chosen by case: a slot aperture of
// 0 gives the application default; one equal to the average view's aperture gives the pass colour;
// any other gives the warning colour and the two-aperture text.
void TSummaryForm::ShowAperture(const polyscan *store, int index)
{
    const TVerifierSettings *settings = &services_.Settings();
    const bool imperial = settings && settings->UnitsSystem() == 1;
    const int recommended = store->views[0].aperture;
    const int own = store->slots[index].view->aperture;
    QPalette palette = PAperture->palette();
    const TStateColours colours = Colours();
    if (own != 0 && own != recommended) {
        PAperture->setText(ApertureText(recommended, imperial) + QStringLiteral(", ") + ApertureText(own, imperial) +
                           QStringLiteral(" recommended"));
        palette.setColor(QPalette::Window, colours.Warning);
    } else {
        PAperture->setText(ApertureText(recommended, imperial));
        palette.setColor(QPalette::Window, own != 0 ? colours.Pass : QApplication::palette().color(QPalette::Window));
    }
    PAperture->setPalette(palette);
}

// warningFlag 1 paints the failed part in the warning colour instead of fail, 2 paints the ok part
// in warning instead of pass, and 0 keeps pass and fail. Each part's width is its share from
// ListBarWidths at the bar's current width.
void TSummaryForm::SetListBar(const QString &ok, const QString &failed, int warningFlag, TDisplayBar *bar)
{
    const TStateColours colours = Colours();
    const auto [okWidth, failedWidth] = ListBarWidths(bar->width(), ok, failed);
    bar->setSegmentCaption(2, ok);
    bar->setSegmentColor(2, warningFlag == 2 ? colours.Warning : colours.Pass);
    bar->setSegmentWidth(2, okWidth);
    bar->setSegmentCaption(3, failed);
    bar->setSegmentColor(3, warningFlag == 1 ? colours.Warning : colours.Fail);
    bar->setSegmentWidth(3, failedWidth);
}

// Unlike ClearBars, this also empties the plug-in results.
void TSummaryForm::ClearSummary()
{
    codeText_.clear();
    results_.Clear();
    ClearBars();
}

// Every value bar goes to a grey neutral state and every list segment to zero width.
void TSummaryForm::ClearBars()
{
    const QColor silver(0xC0, 0xC0, 0xC0);
    for (TDisplayBar *bar : {SBGradeAv, SBGainAv, SBRatioAv, SBCheck, SBGradeThis, SBGainThis, SBRatioThis, SBStructThis,
                             SBLeftMarginThis, SBRightMarginThis}) {
        bar->setSegmentCaption(1, QString());
        bar->setSegmentColor(1, silver);
        bar->setProperty(kBarStateProperty, bsNeutral);
    }
    for (TDisplayBar *bar : {SBStructAv, SBLeftMarginAv, SBRightMarginAv})
        for (int n = 2; n <= 3; ++n) {
            bar->setSegmentCaption(n, QString());
            bar->setSegmentColor(n, silver);
            bar->setSegmentWidth(n, 0);
        }
    // Restores the captions that UpdateSummary replaces with store-specific labels.
    SBGradeAv->setCaption(QStringLiteral("Grade"));
    SBRatioAv->setCaption(ratioCaption_);
    SBCheck->setCaption(QStringLiteral("Check Character"));
    codeText_.clear();
    PanBarCode->clear();
    BMoreInfo->hide();
    for (QLabel *panel : {PanNoOfBars, PAperture, PDateTime, PReaderInfo})
        panel->clear();
    // Nothing of the last scan's colours stays on an empty summary.
    PAperture->setPalette(QApplication::palette());
}

// ---- plug-in results ----

void TSummaryForm::ReplaceTabs()
{
    // Rebuilds every tab from the captions, then refreshes the shown text and icons.
    while (TCResults->count() > 0)
        TCResults->removeTab(0);
    for (const QString &caption : results_.Captions())
        TCResults->addTab(caption);
    ShowSelectedResult();
    TCResultsGetImageIndex();
}

// Edits the tabs in place, trimming extras, appending new ones and renaming changed ones, so the
// current tab survives a change that only alters captions.
void TSummaryForm::SyncTabs()
{
    const QStringList &captions = results_.Captions();
    while (TCResults->count() > captions.size())
        TCResults->removeTab(TCResults->count() - 1);
    for (int i = 0; i < captions.size(); ++i)
        if (i == TCResults->count())
            TCResults->addTab(captions[i]);
        else if (TCResults->tabText(i) != captions[i])
            TCResults->setTabText(i, captions[i]);
    ShowSelectedResult();
    TCResultsGetImageIndex();
}

void TSummaryForm::SelectChosenTab()
{
    const QList<TPluginResultItem> &items = results_.Items();
    int selected = 0;
    // The last item whose name matches wins. Example: names [code, A, B] with "B" remembered
    // select tab 2; no match selects tab 0.
    for (int i = 1; i < items.size(); ++i)
        if (items[i].Name == selectedName_)
            selected = i;
    // Clamped to the tab count, in case the tab bar holds fewer tabs than there are items.
    TCResults->setCurrentIndex(std::min(selected, TCResults->count() - 1));
    ShowSelectedResult();
    TCResultsGetImageIndex();
}

// Maps a tab to an icon index: tab 0 gets the bars icon (3), a tab with no item gets the dot (4),
// and check state 0, 1 or any other gives the cross, tick or dash.
int TSummaryForm::ResultImageIndex(int tab, const QList<TPluginResultItem> &items)
{
    if (tab == 0)
        return 3;
    if (tab < 0 || tab >= items.size())
        return 4;
    switch (items[tab].CheckState()) {
    case 0:
        return 0;
    case 1:
        return 1;
    default:
        return 2;
    }
}

namespace {

// The tab images: a cross, a tick, a dash, bars, and a dot.
QIcon ResultImage(int index)
{
    // Painted once, on the first call, and shared afterwards.
    static const std::array<QIcon, 5> images = [] {
        std::array<QIcon, 5> made;
        const auto draw = [](const std::function<void(QPainter &)> &paint) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter);
            return QIcon(pixmap);
        };
        made[0] = draw([](QPainter &p) {
            p.setPen(QPen(QColor(0xC0, 0, 0), 3));
            p.drawLine(3, 3, 13, 13);
            p.drawLine(13, 3, 3, 13);
        });
        made[1] = draw([](QPainter &p) {
            p.setPen(QPen(QColor(0, 0x90, 0), 3));
            p.drawPolyline(QPolygon({QPoint(2, 8), QPoint(6, 12), QPoint(14, 3)}));
        });
        made[2] = draw([](QPainter &p) {
            p.setPen(QPen(QColor(0x80, 0x80, 0x80), 3));
            p.drawLine(3, 8, 13, 8);
        });
        made[3] = draw([](QPainter &p) {
            // Five black stripes of varying width form the bars icon.
            for (const auto &[x, w] : {std::pair{2, 2}, {5, 1}, {7, 3}, {11, 1}, {13, 2}})
                p.fillRect(x, 2, w, 12, Qt::black);
        });
        made[4] = draw([](QPainter &p) {
            p.setBrush(QColor(0x80, 0x80, 0x80));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPoint(8, 8), 2, 2);
        });
        return made;
    }();
    // Indexes outside 0..4 are clamped to the nearest icon.
    return images[static_cast<size_t>(std::clamp(index, 0, 4))];
}

} // namespace

// Every path that changes the tabs ends here, so the icons and the hidden lists are refreshed
// together.
void TSummaryForm::TCResultsGetImageIndex()
{
    for (int tab = 0; tab < TCResults->count(); ++tab)
        TCResults->setTabIcon(tab, ResultImage(ResultImageIndex(tab, results_.Items())));
    FillHiddenLists();
}

void TSummaryForm::FillHiddenLists()
{
    // Does nothing while the lists are hidden; they are filled when Shift+Alt+F4 shows them.
    if (PHidden->isHidden())
        return;
    LBPluginResults->clear();
    LBPluginReturns->clear();
    const QList<TPluginResultItem> &items = results_.Items();
    for (int i = 0; i < items.size(); ++i) {
        auto *line = new QListWidgetItem(items[i].Text(), LBPluginResults);
        // Item 0 is listed without a check box or a return line, so the returns list has one line
        // fewer than the results list.
        if (i > 0) {
            line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
            const int state = items[i].CheckState();
            line->setCheckState(state == 1 ? Qt::Checked : state == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
            LBPluginReturns->addItem(items[i].Name + u'=' + QString::number(items[i].Result));
        }
    }
}

// A right click points the hint panel and help at the widget's object name, and help is keyed as
// "<form keyword>#<name>". A left click on a structure or grade bar raises the Structure or
// Details window. Other buttons do nothing.
void TSummaryForm::MouseDownAllPanels(QWidget *control, Qt::MouseButton button)
{
    if (button == Qt::RightButton) {
        const QString name = control->objectName();
        if (services_.MainWindow)
            services_.MainWindow->SetHintPanel(name);
        if (TconHTMLHelp *help = ApplicationHelp()) {
            bool callHelp = true;
            help->RouteHelpCommand(HELP_KEY, HelpKeyword(this) + u'#' + name, callHelp);
        }
        return;
    }
    if (button != Qt::LeftButton)
        return;
    QWidget *view = nullptr;
    // Other bars and panels have no window to raise.
    if (control == SBStructAv || control == SBStructThis)
        view = services_.Windows.Structure;
    else if (control == SBGradeAv || control == SBGradeThis)
        view = services_.Windows.Details;
    if (view) {
        view->showNormal();
        view->raise();
        view->activateWindow();
    }
}

// Tab 0, or no current tab, does nothing. A plug-in tab is run again only once its plug-in is
// installed and enabled; the user may enable a disabled plug-in here.
void TSummaryForm::BMoreInfoClick()
{
    const int tab = TCResults->currentIndex();
    if (tab <= 0 || tab >= results_.Items().size())
        return;
    TVerifierSettings *settings = &services_.Settings();
    const QString name = results_.Items()[tab].Name;
    if (!settings || !settings->PluginNames.contains(name)) {
        ScanPrompter().Message(Format(
            QStringLiteral("Plugin \"%s\" has not been installed on this system. There is no more information to display"),
            {name}));
        return;
    }
    if (!settings->PluginEnabled.value(name, false)) {
        if (!ScanPrompter().Question(Format(QStringLiteral("Plugin \"%s\" has been disabled. It must be enabled to display "
                                                           "more information. Do you want to enable it now?"),
                                            {name})))
            return;
        EnablePlugin(*settings, name);
    }
    // Run with an empty tessera_data.
    results_.RunAgain(tab, tessera_data());
}

// Only plug-in tabs offer More Info; tab 0, and any tab with no item, falls back to the decoded
// code text.
void TSummaryForm::ShowSelectedResult()
{
    const int tab = TCResults->currentIndex();
    const QList<TPluginResultItem> &items = results_.Items();
    if (tab > 0 && tab < items.size()) {
        PanBarCode->setText(VisibleText(items[tab].Output, true));
        BMoreInfo->show();
    } else {
        PanBarCode->setText(codeText_);
        BMoreInfo->hide();
    }
}

void TSummaryForm::keyPressEvent(QKeyEvent *event)
{
    // Shift+Alt+F4 toggles the raw plug-in lists, and fills them when they appear.
    if (event->key() == Qt::Key_F4 && event->modifiers() == (Qt::ShiftModifier | Qt::AltModifier)) {
        PHidden->setHidden(!PHidden->isHidden());
        FillHiddenLists();
        return;
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        if ((event->modifiers() & Qt::ControlModifier) && TCResults->count() > 0) {
            // Ctrl+Tab steps forward; Backtab or Ctrl+Shift+Tab steps back, wrapping round.
            // Example: 3 tabs, current 0, step -1 gives (0 - 1 + 3) % 3 = 2.
            const int step = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
            TCResults->setCurrentIndex((TCResults->currentIndex() + step + TCResults->count()) % TCResults->count());
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// Copying needs a current tab and some text in the code panel.
bool TSummaryForm::CopyAvailable() const
{
    return TCResults->currentIndex() >= 0 && !PanBarCode->text().isEmpty();
}

QString TSummaryForm::CopyText() const
{
    // The label doubles an ampersand so that it is not a shortcut.
    return PanBarCode->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// The current tab's caption, which names what CopyText returns.
QString TSummaryForm::CopyCaption() const
{
    return TCResults->tabText(TCResults->currentIndex());
}
