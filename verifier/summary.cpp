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
#include "calibrate.h"
#include "commandform.h"
#include "configure.h"
#include "details.h"
#include "helprouting.h"
#include "pluginhost.h"
#include "scanroad.h"
#include "scansession.h"
#include "structure.h"
#include "tallymanutils.h"
#include "verifierprogram.h"

namespace {

constexpr const char *kBarStateProperty = "qvBarState";

} // namespace

namespace {

const QString kMicrometres = QStringLiteral("\u00B5m");
constexpr int kValueWidth = 190;
// The display panel's rows: the column captions, then one bar a row; the
// ratio bar (row 2) is taller when its label needs a second line for the
// X dimension note.
constexpr int kBarsTop = 18, kBarPitch = 28, kBarHeight = 26, kRatioRow = 2;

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

int SymbologyOf(const scan_analysis *view)
{
    return view && view->symbology ? *view->symbology : NOSYMB;
}

} // namespace

TSummaryForm::TSummaryForm(TVerifierProgram &program, QWidget *parent) : QWidget(parent, Qt::Window), program_(program)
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
    SBGradeThis = MakeBar(QString(), kValueWidth - 10);
    SBGainThis = MakeBar(QString(), kValueWidth - 10);
    SBRatioThis = MakeBar(QString(), kValueWidth - 10);
    SBStructThis = MakeBar(QString(), kValueWidth - 10);
    SBLeftMarginThis = MakeBar(QString(), kValueWidth - 10);
    SBRightMarginThis = MakeBar(QString(), kValueWidth - 10);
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
        const TSummaryLongestTexts &texts = SummaryLongestTexts();
        const QFontMetrics metrics(SBGradeAv->font());
        const auto widest = [&](const QStringList &list) {
            int w = 0;
            for (const QString &text : list)
                w = std::max(w, metrics.horizontalAdvance(text));
            return w;
        };
        const int inset = SBGradeAv->frameWidth() + SBGradeAv->BorderWidth();
        const int segmentFrame = 2 * SBGradeAv->Segment(1)->frameWidth() + 8;
        needs_.Label = widest(texts.Labels) + 2 * inset + 4;
        needs_.AverageValue = widest(texts.AverageValues) + segmentFrame;
        needs_.ScanBar = widest(texts.ScanValues) + segmentFrame + 8;
        ratioExtra_ = std::max(0, 2 * metrics.lineSpacing() + 2 * inset + 2 - kBarHeight);
    }
    PSummaryDisplay->setFixedHeight(kBarsTop + 7 * kBarPitch + ratioExtra_);
    PSummaryDisplay->setMinimumWidth(SummaryMinimumWidth(needs_));
    for (QWidget *child : std::initializer_list<QWidget *>{LAverage, LThisScan, SBGradeAv, SBGainAv, SBRatioAv, SBCheck,
                                                           SBStructAv, SBLeftMarginAv, SBRightMarginAv, SBGradeThis,
                                                           SBGainThis, SBRatioThis, SBStructThis, SBLeftMarginThis,
                                                           SBRightMarginThis})
        child->setParent(PSummaryDisplay);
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
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 2);
    grid->setRowStretch(7, 1);
    connect(TCResults, &QTabBar::currentChanged, this, [this](int index) {
        selectedName_ = index > 0 && index < items_.size() ? items_[index].Name : QString();
        ShowSelectedResult();
    });
    connect(BMoreInfo, &QPushButton::clicked, this, &TSummaryForm::BMoreInfoClick);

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
    ClearSummary();
}

TStateColours TSummaryForm::Colours() const
{
    TStateColours colours;
    if (const TVerifierSettings *s = &program_.Settings()) {
        colours.Pass = ColorRefToQColor(static_cast<uint32_t>(s->PassColour));
        colours.Warning = ColorRefToQColor(static_cast<uint32_t>(s->WarnColour));
        colours.Fail = ColorRefToQColor(static_cast<uint32_t>(s->FailColour));
    }
    return colours;
}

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
    return bar->property(kBarStateProperty).toInt();
}

TSummaryStates TSummaryForm::States() const
{
    TSummaryStates states;
    states.Ratio = BarState(SBRatioAv);
    states.RatioLabel = SBRatioAv->Caption().replace(u'\n', u' ');
    states.RatioCaption = BarText(SBRatioAv);
    states.Check = BarState(SBCheck);
    states.StructureThis = BarState(SBStructThis);
    // One entry per plug-in tab; a tab without its item shows empty cells.
    for (int tab = 1; tab < TCResults->count(); ++tab) {
        const bool known = tab < items_.size();
        states.PluginStates << (known ? items_[tab].CheckState() : 2);
        states.PluginDescriptions << (known ? items_[tab].Description : QString());
        states.PluginOutputs << (known ? VisibleText(items_[tab].Output, false) : QString());
    }
    return states;
}

void TSummaryForm::SetBar(TDisplayBar *bar, const TBarText &text)
{
    bar->setProperty(kBarStateProperty, text.State);
    bar->setSegmentCaption(1, text.Caption);
    bar->setSegmentColor(1, StateColour(text.State, Colours()));
}

void TSummaryForm::showEvent(QShowEvent *event)
{
    QLayout *grid = layout();
    grid->activate();
    const int width = grid->minimumSize().width();
    // Wrapped texts are tallest at the narrowest width.
    setMinimumSize(width, grid->hasHeightForWidth() ? grid->totalHeightForWidth(width) : grid->minimumSize().height());
    QWidget::showEvent(event);
}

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
    const TSummaryColumns c = SummaryColumns(PSummaryDisplay->width(), needs_);
    TDisplayBar *const right[] = {SBGradeThis, SBGainThis, SBRatioThis, nullptr, SBStructThis, SBLeftMarginThis,
                                  SBRightMarginThis};
    for (int row = 0; row < 7; ++row) {
        left[row]->setFixedHeight(RowHeight(row));
        left[row]->setGeometry(0, RowTop(row), c.LeftWidth, RowHeight(row));
        if (row < 4)
            left[row]->setSegmentWidth(1, c.LeftValueWidth);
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
    LAverage->setGeometry(c.LabelColumn, 0, c.LeftValueWidth, kBarsTop);
    LThisScan->setGeometry(c.RightLeft, 0, c.RightWidth, kBarsTop);
}

bool TSummaryForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PSummaryDisplay && event->type() == QEvent::Resize)
        PSummaryDisplayResize();
    if (event->type() == QEvent::MouseButtonPress && watched != PSummaryDisplay && watched->isWidgetType())
        MouseDownAllPanels(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event)->button());
    return QWidget::eventFilter(watched, event);
}

void TSummaryForm::UpdateSummary(const polyscan *store, int index)
{
    if (!store || index < 0 || index >= store->count)
        return;
    const TVerifierSettings *settings = &program_.Settings();
    const scan_analysis *average = &store->views[0];
    const scan_analysis *scan = store->slots[index].view;
    const scan_slot &slot = store->slots[index];
    const double pass = settings ? settings->PassGradeFor(scan) : 1.5;
    const bool imperial = settings && settings->UnitsSystem() == 1;
    const int env = settings ? settings->ScanningEnv : 1;
    const auto genSpec = [&](const scan_analysis *view) { return settings && settings->GenSpecApplies(view); };
    const int decimals = store->flags & POLYSCAN_FRACGRADES ? 1 : 0;

    PanNoOfBars->setText(Format(QStringLiteral("%d %s"), {slot.decode ? slot.decode->element_count - 1 : 0,
                                                        QStringLiteral("bars + spaces")}));
    const auto grade = [](const scan_analysis *view) { return view->grades ? view->grades->scan_grade : 0.0f; };
    if (program_.Calibrating())
        SetBar(SBGradeThis, {QStringLiteral("n/a"), bsNeutral, {}});
    else
        SetBar(SBGradeThis, {settings ? settings->GradeText(decimals, grade(scan)) : QString::number(grade(scan)),
                             GradeState(pass, grade(scan)), {}});
    SetBar(SBRatioThis, ShowXDimension({scan, genSpec(scan), imperial, env}));

    const auto gainText = [&](const scan_analysis *view) {
        const double gain = view->traditional ? view->traditional->bar_gain : 0;
        const double tolerance = view->traditional ? view->traditional->print_tolerance : 0;
        return TBarText{Format(QStringLiteral("%3.0f%% (%s%4.1f%%)"), {gain * 100, QStringLiteral("\u00B1"), tolerance * 100}),
                        GainState(tolerance, gain), {}};
    };
    SetBar(SBGainThis, gainText(scan));
    if (slot.elements) {
        SetBar(SBLeftMarginThis, ShowMargin(slot.elements->margins[0]));
        SetBar(SBRightMarginThis, ShowMargin(slot.elements->margins[1]));
    }
    if (slot.decode) {
        const uint32_t errors = slot.decode->errors;
        TBarText structure;
        if (DecodeFlagsAcceptable(errors))
            structure = slot.decode->dflags & 0x8 ? TBarText{QStringLiteral("Negative Image"), bsFail, {}}
                                                 : TBarText{QStringLiteral("OK"), bsPass, {}};
        else
            structure = scan->grades && scan->grades->decode > 0 ? TBarText{QStringLiteral("Warning"), bsWarning, {}}
                                                                 : TBarText{QStringLiteral("Error"), bsFail, {}};
        SetBar(SBStructThis, structure);
        SBStructThis->setToolTip(Format(QStringLiteral("$%.08x: %s"), {errors, structure.Caption}));
    }

    codeText_ = CountedTextToVisible(average->text, true);
    const int reference = std::clamp<int>(store->reference, 0, store->count - 1);
    const QString name = SummarySymbologyName(average, store->slots[reference].decode, genSpec(average));
    if (TCResults->count() == 0)
        TCResults->addTab(name);
    else
        TCResults->setTabText(0, name);
    if (items_.isEmpty())
        items_.append({name, CountedTextToVisible(average->text, false), 0, {}});
    else
        items_[0].Name = name;
    ShowSelectedResult();
    TCResultsGetImageIndex();

    const double averagePass = settings ? settings->PassGradeFor(average) : 1.5;
    if (program_.Calibrating()) {
        SBGradeAv->setCaption(QStringLiteral("Grade"));
        SetBar(SBGradeAv, {QStringLiteral("n/a"), bsNeutral, {}});
    } else {
        SBGradeAv->setCaption(QStringLiteral("Grade") + u' ' + Format(QStringLiteral("(Pass=%3.1f)"), {averagePass + 0.05}));
        QString caption = Format(QStringLiteral("%3.1f/%.2d/%.3d"),
                                 {static_cast<double>(grade(average)), average->aperture / 25,
                                  store->reader ? static_cast<int>(store->reader->Wavelength) : 0});
        if (settings && settings->IsAnsiStandard())
            caption = Format(QStringLiteral("%s (%s)"), {caption, ANSIGradeLetter(grade(average))});
        SetBar(SBGradeAv, {caption, GradeState(averagePass, grade(average)), {}});
    }
    const TBarText ratio = ShowXDimension({average, genSpec(average), imperial, env});
    // The note goes on a line of its own under the label, so that the
    // label column stays narrow enough for the values beside it.
    SBRatioAv->setCaption(ratio.LabelNote.isEmpty()
                              ? RatioBarLabel(SymbologyOf(average))
                              : RatioBarLabel(SymbologyOf(average)) + u'\n' + u'(' + ratio.LabelNote + u')');
    SetBar(SBRatioAv, ratio);
    SetBar(SBGainAv, gainText(average));

    const int symbology = SymbologyOf(average);
    const int mode = settings ? settings->CheckCharacterMode(symbology) : 0;
    SBCheck->setCaption(QStringLiteral("Check Character"));
    if (symbology == SYMB_PDF417 && store->pdf417) {
        SBCheck->setCaption(Pdf417QualityLabel(*store->pdf417));
        SetBar(SBCheck, ShowPdf417Quality(*store->pdf417, averagePass));
    } else if ((mode < 0 && !genSpec(average)) || !average->checks) {
        SetBar(SBCheck, {QString(), bsNeutral, {}});
    } else {
        SetBar(SBCheck, ShowCheckCharacters(symbology, average->checks, mode));
    }

    ShowAperture(store, index);
    const TPassFailStrings lists = GetPassFailStrings(store);
    SetListBar(lists.LeftMarginOK, lists.LeftMarginFail, 0, SBLeftMarginAv);
    SetListBar(lists.RightMarginOK, lists.RightMarginFail, 0, SBRightMarginAv);
    SetListBar(lists.DecodeOK, lists.DecodeFail, average->grades && average->grades->decode >= 4 ? 1 : 0, SBStructAv);
    PSummaryDisplayResize();

    PDateTime->setText(store->time == 0xFFFFFFFFu ? QString()
                                                  : QLocale().toString(UnixTimeToDateTime(store->time), QLocale::ShortFormat));
    if (store->reader) {
        const reader_record &r = *store->reader;
        PReaderInfo->setText(Format(
            QStringLiteral("$%.04x (v%.04x): Resolution=%d%s; Wavelength=%dnm; Pixel size=%dnm; Last calibrated=%s"),
            {static_cast<int>(r.SerialNumber), static_cast<int>(r.FirmwareVers), static_cast<int>(r.Resolution), kMicrometres,
             static_cast<int>(r.Wavelength), static_cast<int>(r.SizeOfSample),
             r.lastcal == -1 ? QStringLiteral("Never") : QLocale().toString(UnixTimeToDateTime(r.lastcal), QLocale::ShortFormat)}));
    }
}

void TSummaryForm::ShowAperture(const polyscan *store, int index)
{
    const TVerifierSettings *settings = &program_.Settings();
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

void TSummaryForm::ClearSummary()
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
    SBGradeAv->setCaption(QStringLiteral("Grade"));
    SBRatioAv->setCaption(ratioCaption_);
    SBCheck->setCaption(QStringLiteral("Check Character"));
    items_.clear();
    while (TCResults->count() > 0)
        TCResults->removeTab(0);
    codeText_.clear();
    PanBarCode->clear();
    BMoreInfo->hide();
    for (QLabel *panel : {PanNoOfBars, PAperture, PDateTime, PReaderInfo})
        panel->clear();
    // Nothing of the last scan's colours stays on an empty summary.
    PAperture->setPalette(QApplication::palette());
}

// ---- plug-in results ----

void TSummaryForm::ResetPluginResults(const polyscan *store)
{
    // A new code: any plug-in still running answers for an older one.
    ++generation_;
    items_.clear();
    while (TCResults->count() > 0)
        TCResults->removeTab(0);
    const scan_analysis *average = store ? &store->views[0] : nullptr;
    const TVerifierSettings *settings = &program_.Settings();
    const QString name = average && store->count > 0
                             ? SummarySymbologyName(average, store->slots[std::clamp<int>(store->reference, 0, store->count - 1)].decode,
                                                    settings && settings->GenSpecApplies(average))
                             : QString();
    items_.append({name, average ? CountedTextToVisible(average->text, false) : QString(), 0, {}});
    TCResults->addTab(name);
    ShowSelectedResult();
    TCResultsGetImageIndex();
}

void TSummaryForm::ResetAndRunPlugins(const polyscan *store)
{
    ResetPluginResults(store);
    const scan_analysis *average = &store->views[0];
    const QByteArray data = average->text && average->text->bytes
                                ? QByteArray(average->text->bytes, std::min<int>(average->text->length, 255))
                                : QByteArray();
    RunEnabledPlugins(false, SymbologyOf(average), data);
}

void TSummaryForm::RefreshPluginResults(const polyscan *store, bool runMissing)
{
    const scan_analysis *average = &store->views[0];
    if (items_.isEmpty())
        ResetPluginResults(store);
    const QByteArray data = average->text && average->text->bytes
                                ? QByteArray(average->text->bytes, std::min<int>(average->text->length, 255))
                                : QByteArray();
    RunEnabledPlugins(true, SymbologyOf(average), data, runMissing);
}

int TSummaryForm::SetPluginResult(const QString &name, int result, const QString &output, const QString &description)
{
    for (int i = 1; i < items_.size(); ++i)
        if (items_[i].Name == name) {
            items_[i].Output = output;
            items_[i].Result = result;
            items_[i].Description = description;
            return i;
        }
    items_.append({name, output, result, description});
    return static_cast<int>(items_.size()) - 1;
}

void TSummaryForm::AddTabFor(int index, const QString &name, const QString &description)
{
    const QString caption = DoubleAmpersands(description);
    if (index > 0 && index < TCResults->count())
        TCResults->setTabText(index, caption);
    else if (index == TCResults->count())
        TCResults->addTab(caption);
    else
        TCResults->addTab(Format(QStringLiteral("Error in %s (%d)"), {name, index}));
}

void TSummaryForm::RunEnabledPlugins(bool display, int symbology, const QByteArray &data, bool run)
{
    const TVerifierSettings *settings = &program_.Settings();
    if (!settings || !PluginRunner)
        return;
    // The code these runs belong to; the core may take the next scan while
    // they run.
    const quint64 generation = generation_;
    for (const QString &name : settings->PluginNames) {
        if (!run || !settings->PluginEnabled.value(name, false))
            continue;
        bool listed = false;
        for (int i = 1; i < items_.size(); ++i)
            listed = listed || items_[i].Name == name;
        if (listed)
            continue;
        const TPluginRun run = PluginRunner(name, data, symbology, display, {});
        QApplication::processEvents();
        if (generation != generation_)
            return;
        if (run.Result != 0 && !run.Description.isEmpty())
            AddTabFor(SetPluginResult(name, run.Result, run.Output, run.Description), name, run.Description);
    }
    int selected = 0;
    for (int i = 1; i < items_.size(); ++i)
        if (items_[i].Name == selectedName_)
            selected = i;
    TCResults->setCurrentIndex(std::min(selected, TCResults->count() - 1));
    ShowSelectedResult();
    TCResultsGetImageIndex();
}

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
    return images[static_cast<size_t>(std::clamp(index, 0, 4))];
}

} // namespace

void TSummaryForm::TCResultsGetImageIndex()
{
    for (int tab = 0; tab < TCResults->count(); ++tab)
        TCResults->setTabIcon(tab, ResultImage(ResultImageIndex(tab, items_)));
    FillHiddenLists();
}

void TSummaryForm::FillHiddenLists()
{
    if (PHidden->isHidden())
        return;
    LBPluginResults->clear();
    LBPluginReturns->clear();
    for (int i = 0; i < items_.size(); ++i) {
        auto *line = new QListWidgetItem(items_[i].Text(), LBPluginResults);
        if (i > 0) {
            line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
            const int state = items_[i].CheckState();
            line->setCheckState(state == 1 ? Qt::Checked : state == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
            LBPluginReturns->addItem(items_[i].Name + u'=' + QString::number(items_[i].Result));
        }
    }
}

void TSummaryForm::MouseDownAllPanels(QWidget *control, Qt::MouseButton button)
{
    if (button == Qt::RightButton) {
        const QString name = control->objectName();
        if (program_.CommandForm)
            program_.CommandForm->SetHintPanel(name);
        if (TconHTMLHelp *help = ApplicationHelp()) {
            bool callHelp = true;
            help->RouteHelpCommand(HELP_KEY, HelpKeyword(this) + u'#' + name, callHelp);
        }
        return;
    }
    if (button != Qt::LeftButton)
        return;
    QWidget *view = nullptr;
    if (control == SBStructAv || control == SBStructThis)
        view = program_.StructureForm;
    else if (control == SBGradeAv || control == SBGradeThis)
        view = program_.DetailsForm;
    if (view) {
        view->showNormal();
        view->raise();
        view->activateWindow();
    }
}

void TSummaryForm::BMoreInfoClick()
{
    const int tab = TCResults->currentIndex();
    if (tab <= 0 || tab >= items_.size())
        return;
    TVerifierSettings *settings = &program_.Settings();
    const QString name = items_[tab].Name;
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
    const polyscan *store = tessera_data();
    if (!PluginRunner || !store || !store->views)
        return;
    const scan_analysis *average = &store->views[0];
    const QByteArray data = average->text && average->text->bytes
                                ? QByteArray(average->text->bytes, std::min<int>(average->text->length, 255))
                                : QByteArray();
    const TPluginRun input{0, items_[tab].Description, items_[tab].Output};
    const TPluginRun run = PluginRunner(name, data, SymbologyOf(average), true, input);
    if (run.Result != 0) {
        SetPluginResult(name, run.Result, run.Output, run.Description);
        TCResults->setTabText(tab, DoubleAmpersands(run.Description));
        ShowSelectedResult();
        TCResultsGetImageIndex();
    }
}

void TSummaryForm::ShowSelectedResult()
{
    const int tab = TCResults->currentIndex();
    if (tab > 0 && tab < items_.size()) {
        PanBarCode->setText(VisibleText(items_[tab].Output, true));
        BMoreInfo->show();
    } else {
        PanBarCode->setText(codeText_);
        BMoreInfo->hide();
    }
}

void TSummaryForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4 && event->modifiers() == (Qt::ShiftModifier | Qt::AltModifier)) {
        PHidden->setHidden(!PHidden->isHidden());
        FillHiddenLists();
        return;
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        if ((event->modifiers() & Qt::ControlModifier) && TCResults->count() > 0) {
            const int step = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
            TCResults->setCurrentIndex((TCResults->currentIndex() + step + TCResults->count()) % TCResults->count());
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TSummaryForm::SetSavedPluginResults(const QStringList &captions, const QList<TPluginResultItem> &items)
{
    ++generation_;
    items_ = items;
    while (TCResults->count() > 0)
        TCResults->removeTab(0);
    for (const QString &caption : captions)
        TCResults->addTab(caption);
    ShowSelectedResult();
}
