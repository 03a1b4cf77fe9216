/*
 * Draws a scan's reflectance profile as a chart and hosts it in a window with zoom, scrolling,
 * printing, copying and a static reflectance panel. TProfileChart holds a TProfileView and a
 * sample range; Draw paints title, axes, fills, series lines and legend, while the mouse handlers
 * only report drags and clicks through the Zoomed, Scrolled, SeriesClicked and DoubleClicked
 * callbacks. TProfileForm sets those callbacks to change the chart's range and then brings the
 * zoom slider and scroll bar into line, blocking their signals so that this does not move the
 * chart a second time. ShowScanProfile loads one store entry into shown_, and UpdateStatistics
 * refills the static panel from the samples in view after each range change. The three check boxes
 * are read from the user's INI file on construction and written back by SaveState.
 */
#include "profile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "IniFiles.h"
#include "TextFormat.h"
#include "scansession.h"
#include "settings.h"
#include "settingskeys.h"
#include "viewprinting.h"
#include "viewsettings.h"

#include <cmath>

namespace {

// Fill of the modulation area and its legend swatch; kRMax is the RMax line and its swatch.
const QColor kModulation(196, 220, 247);
const QColor kRMax(255, 128, 64);

} // namespace

// ---- the chart ----

TProfileChart::TProfileChart(QWidget *parent) : QWidget(parent)
{
    // Draw gives up on the plot below 10 pixels a side, so the widget keeps room for axes, labels
    // and legend.
    setMinimumSize(360, 240);
}

// Only the view changes: the range stays as it was, so a caller showing a new scan also resets the
// range, as ShowScanProfile does through UnZoom.
void TProfileChart::SetView(const TProfileView &view)
{
    view_ = view;
    update();
}

// The end is kept at least one sample past the start: SetRange(5, 5) shows 5 to 6, so the span
// drawn is never zero or negative.
void TProfileChart::SetRange(double from, double to)
{
    from_ = from;
    to_ = std::max(to, from + 1);
    update();
}

// Drawn in colour and as on screen; the drag box appears only during a left drag that has moved
// from where it started.
void TProfileChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Draw(painter, rect(), false, false);
    if (dragButton_ == Qt::LeftButton && dragNow_ != dragStart_) {
        // The box being dragged.
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(dragStart_, dragNow_).normalized());
    }
}

// Top: 6 pixels, a line per title line when the title shows, and a line plus 4 for the top axis
// when the sample length is known. Left: room for "100 %" plus 10. Right, on screen only: the
// legend, "Reflectance" plus 40. Bottom: two text lines plus 18 for the sample labels and
// "Samples". With an area ending at x 359, a left of 40 and a legend of 100, the width is 359 - 40
// - 100 - 8 = 211.
QRect TProfileChart::PlotRect(const QRect &area, const QFontMetrics &fm, bool printing) const
{
    int top = area.top() + 6;
    if (printing || ShowTitle)
        top += static_cast<int>(view_.Title.size()) * fm.height();
    if (view_.SampleLength > 0)
        top += fm.height() + 4;
    const int left = area.left() + fm.horizontalAdvance(QStringLiteral("100 %")) + 10;
    const int legendWidth = printing ? 0 : fm.horizontalAdvance(QStringLiteral("Reflectance")) + 40;
    return {left, top + 4, area.right() - left - legendWidth - 8, area.bottom() - top - 2 * fm.height() - 18};
}

// The on-screen frame, built as Draw builds it on screen, so that mouse positions map to the same
// samples as the pixels drawn.
TProfileFrame TProfileChart::Frame() const
{
    TProfileFrame frame;
    frame.Plot = PlotRect(rect(), fontMetrics(), false);
    frame.From = from_;
    frame.To = to_;
    return frame;
}

void TProfileChart::mousePressEvent(QMouseEvent *event)
{
    // One drag at a time: a second button during a drag, or any button but left and right, goes to
    // QWidget's handling.
    if (dragButton_ != Qt::NoButton || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragButton_ = event->button();
    dragStart_ = dragNow_ = event->position().toPoint();
    // The frame is taken at the press, so the whole drag is measured against the range it started
    // from even as panning changes the range.
    dragFrame_ = Frame();
    // A left press reports the series under the pointer at once, before any drag is known; a miss
    // (empty title) reports nothing.
    if (dragButton_ == Qt::LeftButton && SeriesClicked) {
        const TSeriesHit hit = ProfileSeriesAt(view_, dragFrame_, event->position(), ShowDefects, ShowModulation);
        if (!hit.Title.isEmpty())
            SeriesClicked(hit);
    }
}

void TProfileChart::mouseMoveEvent(QMouseEvent *event)
{
    if (dragButton_ == Qt::NoButton)
        return;
    dragNow_ = event->position().toPoint();
    if (dragButton_ == Qt::RightButton) {
        // A right drag pans from the frame at the press by the horizontal distance moved; Scrolled
        // is called only when the start actually changes.
        const TProfileFrame frame = PannedFrame(dragFrame_, view_.SampleCount, dragNow_.x() - dragStart_.x());
        if (frame.From != from_ && Scrolled)
            Scrolled(frame.From, frame.To);
    }
    update();
}

void TProfileChart::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the release of the button that began the drag ends it.
    if (event->button() != dragButton_)
        return;
    // The release position counts as a last move, then the drag state is cleared before the
    // callbacks run.
    mouseMoveEvent(event);
    const Qt::MouseButton button = dragButton_;
    dragButton_ = Qt::NoButton;
    update();
    if (button != Qt::LeftButton)
        return;
    // A left drag becomes a zoom or other action through ProfileDrag; a drag too small for any
    // action does nothing.
    const TProfileDrag drag = ProfileDrag(dragFrame_, view_.SampleCount, dragStart_, dragNow_);
    if (drag.Action != TDragAction::None && Zoomed)
        Zoomed(drag);
}

void TProfileChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && DoubleClicked)
        DoubleClicked();
}

void TProfileChart::Draw(QPainter &p, const QRect &area, bool printing, bool mono) const
{
    // The painter's state is saved and restored, so callers drawing onto a page or image keep
    // their pen, brush and clipping.
    p.save();
    p.fillRect(area, Qt::white);
    const QFontMetrics fm = p.fontMetrics();
    // Printing always draws the title; on screen a double click toggles it.
    if (printing || ShowTitle) {
        int top = area.top() + 6;
        for (const QString &line : view_.Title) {
            p.drawText(QRect(area.left(), top, area.width(), fm.height()), Qt::AlignHCenter, line);
            top += fm.height();
        }
    }
    const bool topAxis = view_.SampleLength > 0;
    const QString topTitle = topAxis ? TopAxisTitle(from_, to_, view_.SampleLength, Imperial) : QString();
    const QRect plot = PlotRect(area, fm, printing);
    const int left = plot.left();
    // Too small a plot leaves just the white background and title.
    if (plot.width() <= 10 || plot.height() <= 10) {
        p.restore();
        return;
    }
    const double span = to_ - from_;
    // The mouse reads the chart through the same frame.
    const TProfileFrame frame{QRectF(plot), from_, to_};
    const auto X = [&frame](double x) { return frame.X(x); };
    const auto Y = [&frame](double y) { return frame.Y(y); };
    // Axes: 0 to 100 % on the left, samples at the bottom.
    p.setPen(Qt::lightGray);
    // Grid lines and labels every 20 %; in mono the grid is black so it survives a black and white
    // printer.
    for (int v = 0; v <= 100; v += 20) {
        p.setPen(mono ? QColor(Qt::black) : QColor(Qt::lightGray));
        p.drawLine(plot.left(), static_cast<int>(Y(v)), plot.right(), static_cast<int>(Y(v)));
        p.setPen(Qt::black);
        p.drawText(QRect(area.left(), static_cast<int>(Y(v)) - fm.height() / 2, left - area.left() - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, Format(QStringLiteral("%d %%"), {v}));
    }
    // A step of 1, 2 or 5 times a power of ten that leaves room for every
    // label.
    const int labelRoom = fm.horizontalAdvance(QString::number(static_cast<qint64>(to_))) + 12;
    const double labels = std::max(1.0, static_cast<double>(plot.width()) / labelRoom);
    // With a plot 400 pixels wide and 40 per label there is room for 10 labels; over a span of
    // 1000 the loop tries 1, 2, 5, 10, 20, 50 and stops at 100, since 100 times 10 reaches 1000.
    double step = 1;
    for (double power = 1; step * labels < span; power *= 10) {
        for (double factor : {1.0, 2.0, 5.0}) {
            step = factor * power;
            if (step * labels >= span)
                break;
        }
    }
    // The first label is the first multiple of the step at or after the range start: from 130 with
    // a step of 100 it is 200.
    for (double x = std::ceil(from_ / step) * step; x <= to_; x += step) {
        const QString t = QString::number(static_cast<qint64>(x));
        p.drawText(static_cast<int>(X(x)) - fm.horizontalAdvance(t) / 2, plot.bottom() + fm.ascent() + 4, t);
    }
    p.drawText(QRect(plot.left(), plot.bottom() + fm.height() + 6, plot.width(), fm.height()), Qt::AlignHCenter,
               QStringLiteral("Samples"));
    if (topAxis)
        p.drawText(QRect(plot.left(), plot.top() - fm.height() - 4, plot.width(), fm.height()), Qt::AlignHCenter, topTitle);
    // Clipped to the plot, so fills and lines beyond a zoomed range do not spill over the axes.
    p.setClipRect(plot);
    // Margins: silver stairs.
    for (int i = 0; i + 1 < view_.Margins.size(); ++i) {
        const QPointF a = view_.Margins[i], b = view_.Margins[i + 1];
        if (a.y() > 0)
            p.fillRect(QRectF(QPointF(X(a.x()), Y(a.y())), QPointF(X(b.x()), Y(0))), QColor(0xC0, 0xC0, 0xC0));
    }
    if (ShowModulation && view_.Modulation.size() > 1) {
        // The path starts and ends on the zero line, so the fill is the closed area under the
        // modulation curve.
        QPainterPath path(QPointF(X(view_.Modulation.first().x()), Y(0)));
        for (const QPointF &pt : view_.Modulation)
            path.lineTo(X(pt.x()), Y(pt.y()));
        path.lineTo(X(view_.Modulation.last().x()), Y(0));
        p.fillPath(path, kModulation);
    }
    if (ShowDefects) {
        // Inverted stairs: each point's value stands over the stretch up to
        // it, in the point's own colour.
        for (int i = 1; i < view_.Defects.size(); ++i) {
            const TColouredPoint &pt = view_.Defects[i];
            // A point without a colour of its own takes the view's defects colour.
            const QColor colour = pt.Colour.isValid() ? pt.Colour : view_.DefectsColour;
            p.fillRect(QRectF(QPointF(X(view_.Defects[i - 1].Point.x()), Y(pt.Point.y())), QPointF(X(pt.Point.x()), Y(0))),
                       colour);
        }
    }
    const auto line = [&](const QList<QPointF> &points, const QColor &colour) {
        if (points.size() < 2)
            return;
        p.setPen(QPen(mono ? QColor(Qt::black) : colour, printing ? 2 : 1));
        QPolygonF poly;
        // Indices are taken as sample positions: only one point before the visible start to one
        // past its end are drawn, so from 10.4 to 20.2 uses indices 9 to 22, limited to the
        // series' size.
        const int from = std::max(0, static_cast<int>(std::floor(from_)) - 1);
        const int to = std::min(static_cast<int>(points.size()), static_cast<int>(std::ceil(to_)) + 2);
        // A series of exactly two points is drawn end to end whatever the range.
        if (points.size() == 2) {
            poly << QPointF(X(points[0].x()), Y(points[0].y())) << QPointF(X(points[1].x()), Y(points[1].y()));
        } else {
            for (int i = from; i < to; ++i)
                poly << QPointF(X(points[i].x()), Y(points[i].y()));
        }
        p.drawPolyline(poly);
    };
    line(view_.Reflectance, Qt::red);
    line(view_.RMin, Qt::green);
    line(view_.RMax, kRMax);
    line(view_.Threshold, Qt::blue);
    // Clipping ends here: the frame is the plot's own edge and the legend lies to its right.
    p.setClipping(false);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    // The legend goes in the room PlotRect leaves on screen; Modulation and Defects are listed
    // only when shown.
    if (!printing) {
        struct Entry {
            const char *title;
            QColor colour;
            bool shown;
        };
        const Entry entries[] = {{"Modulation", kModulation, ShowModulation}, {"Defects", view_.DefectsColour, ShowDefects},
                                 {"Reflectance", Qt::red, true},           {"RMin", Qt::green, true},
                                 {"RMax", kRMax, true},                    {"Threshold", Qt::blue, true}};
        int y = plot.top();
        for (const Entry &e : entries) {
            if (!e.shown)
                continue;
            p.fillRect(QRect(plot.right() + 8, y + 3, 14, fm.height() - 6), e.colour);
            p.drawText(plot.right() + 26, y + fm.ascent(), QString::fromLatin1(e.title));
            y += fm.height() + 2;
        }
    }
    p.restore();
}

// ---- the window ----

TProfileForm::TProfileForm(TScanSession &session, QWidget *parent) : QWidget(parent, Qt::Window), session_(session)
{
    setObjectName(QStringLiteral("ProfileForm"));
    setWindowTitle(QStringLiteral("Scan Reflectance Profile"));
    auto *layout = new QVBoxLayout(this);
    BUnZoom = new QPushButton(QStringLiteral("Un-zoom"), this);
    ZoomFactor = new QSlider(Qt::Horizontal, this);
    // ZoomWidth turns the 0 to 1000 track position into a width in samples; 0 is the whole
    // profile, as UnZoom sets it.
    ZoomFactor->setRange(0, 1000);
    ZoomFactor->setPageStep(100);
    ZoomFactor->setMinimumWidth(160);
    BPrint = new QPushButton(QStringLiteral("Print"), this);
    BCopy = new QPushButton(QStringLiteral("Copy"), this);
    CBShowReflectance = new QCheckBox(QStringLiteral("Static Reflectance"), this);
    CBDefects = new QCheckBox(QStringLiteral("Defects"), this);
    CBModulation = new QCheckBox(QStringLiteral("Modulation"), this);

    // Two tool bars on one control bar; its pop-up menu shows or hides each.
    ControlBar = new QWidget(this);
    ControlBar->setObjectName(QStringLiteral("ControlBar"));
    auto *bands = new QHBoxLayout(ControlBar);
    bands->setContentsMargins(0, 0, 0, 0);
    TBGraphControl = new QToolBar(QStringLiteral("Graph Control"), ControlBar);
    TBGraphControl->setObjectName(QStringLiteral("TBGraphControl"));
    for (QWidget *w : std::initializer_list<QWidget *>{BUnZoom, ZoomFactor, BPrint, BCopy})
        TBGraphControl->addWidget(w);
    TBStatic = new QToolBar(QStringLiteral("Static Reflectance"), ControlBar);
    TBStatic->setObjectName(QStringLiteral("TBStatic"));
    for (QCheckBox *box : {CBShowReflectance, CBDefects, CBModulation}) {
        // The caption's width and 24, or what the style's tick needs more.
        box->setFixedWidth(std::max(box->fontMetrics().horizontalAdvance(box->text()) + 24, box->sizeHint().width()));
        TBStatic->addWidget(box);
    }
    bands->addWidget(TBGraphControl);
    bands->addWidget(TBStatic);
    bands->addStretch(1);
    // With both bars hidden the control bar keeps their height, so that its
    // pop-up menu can still bring them back.
    ControlBar->setMinimumHeight(TBGraphControl->sizeHint().height());
    ControlBar->setContextMenuPolicy(Qt::CustomContextMenu);
    PMToolBars = new QMenu(this);
    for (QToolBar *bar : {TBGraphControl, TBStatic}) {
        QAction *item = PMToolBars->addAction(bar->windowTitle());
        item->setCheckable(true);
        // The item flips its bar; its tick is set again from the bars each time the menu opens
        // (PMToolBarsPopup).
        connect(item, &QAction::triggered, this, [bar](bool) { bar->setVisible(bar->isHidden()); });
    }
    connect(PMToolBars, &QMenu::aboutToShow, this, [this] { PMToolBarsPopup(); });
    connect(ControlBar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PMToolBars->popup(ControlBar->mapToGlobal(at)); });
    layout->addWidget(ControlBar);

    auto *middle = new QHBoxLayout;
    auto *chartColumn = new QVBoxLayout;
    ProfileChart = new TProfileChart(this);
    ZoomPosition = new QScrollBar(Qt::Horizontal, this);
    chartColumn->addWidget(ProfileChart, 1);
    chartColumn->addWidget(ZoomPosition);
    middle->addLayout(chartColumn, 1);
    PStatic = new QWidget(this);
    auto *side = new QVBoxLayout(PStatic);
    LMin = new QLabel(PStatic);
    LRefl = new QLabel(PStatic);
    LMax = new QLabel(PStatic);
    BResetMinMax = new QPushButton(QStringLiteral("Reset"), PStatic);
    PGrade = new QLabel(PStatic);
    PStatistics = new QLabel(PStatic);
    for (QLabel *label : {PGrade, PStatistics}) {
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
    }
    side->addWidget(new QLabel(QStringLiteral("Static Reflectance"), PStatic));
    for (QWidget *w : std::initializer_list<QWidget *>{LMin, LRefl, LMax, BResetMinMax, PGrade, PStatistics})
        side->addWidget(w);
    side->addStretch(1);
    PStatic->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Contrast=100%, A (4.0)")) + 24);
    middle->addWidget(PStatic);
    layout->addLayout(middle, 1);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    // Each status panel is a label with equal stretch; SetStatusText writes only the first, and
    // the bar starts hidden.
    for (QLabel *&panel : statusPanels_) {
        panel = new QLabel(StatusBar);
        StatusBar->addWidget(panel, 1);
    }
    StatusBar->setSizeGripEnabled(false);
    StatusBar->hide();
    layout->addWidget(StatusBar);

    // A zoom action shows the dragged stretch; any other action shows the whole profile, at least
    // one sample wide.
    ProfileChart->Zoomed = [this](const TProfileDrag &drag) {
        if (drag.Action == TDragAction::Zoom)
            ProfileChart->SetRange(drag.From, drag.To);
        else
            ProfileChart->SetRange(0, std::max(shown_.SampleCount, 1));
        ProfileChartZoom();
    };
    ProfileChart->Scrolled = [this](double from, double to) {
        ProfileChart->SetRange(from, to);
        ProfileChartScroll();
    };
    ProfileChart->SeriesClicked = [this](const TSeriesHit &hit) { ProfileChartClickSeries(hit); };
    ProfileChart->DoubleClicked = [this] { ProfileChartDblClick(); };

    // Missing keys leave the boxes unchecked; the same keys are written by SaveState.
    const TIniFile ini(ViewSettings().UserIniPath);
    CBShowReflectance->setChecked(
        ini.ReadBool(kKeyProfileStaticReflectance.SectionName(), kKeyProfileStaticReflectance.KeyName(), false));
    CBDefects->setChecked(ini.ReadBool(kKeyProfileDefects.SectionName(), kKeyProfileDefects.KeyName(), false));
    CBModulation->setChecked(ini.ReadBool(kKeyProfileModulation.SectionName(), kKeyProfileModulation.KeyName(), false));
    const auto options = [this] {
        ProfileChart->ShowDefects = CBDefects->isChecked();
        ProfileChart->ShowModulation = CBModulation->isChecked();
        PStatic->setVisible(CBShowReflectance->isChecked());
        session_.StaticReflectanceOn = CBShowReflectance->isChecked();
        ProfileChart->update();
        UpdateStatistics();
    };
    // Applied once before the signals are connected, so the chart, the panel and the session match
    // the loaded states from the start.
    options();
    for (QCheckBox *box : {CBShowReflectance, CBDefects, CBModulation})
        connect(box, &QCheckBox::toggled, this, options);
    connect(BUnZoom, &QPushButton::clicked, this, [this] { UnZoom(); });
    connect(ZoomFactor, &QSlider::valueChanged, this, [this] { ZoomFactorChange(); });
    connect(ZoomPosition, &QScrollBar::valueChanged, this, [this] { ZoomPositionChange(); });
    connect(BResetMinMax, &QPushButton::clicked, this, [this] { ResetStaticPanel(); });
    connect(BPrint, &QPushButton::clicked, this, [this] {
        // The second title line names the printed job when there is one.
        const QString title = shown_.Title.size() > 1 ? shown_.Title[1] : QStringLiteral("Static Reflectance Graph");
        PrintFromView(this, title, [this](QPrinter &printer) {
            PrintPaintedDocument(printer, [this](QPainter &p, QPrinter &pr) { PrintProfile(p, pr); });
        });
    });
    connect(BCopy, &QPushButton::clicked, this, [this] {
        // A fixed 640 by 480 image drawn as on screen (legend, colour), whatever the window's
        // size.
        QImage image(640, 480, QImage::Format_RGB32);
        QPainter painter(&image);
        ProfileChart->Draw(painter, image.rect(), false, false);
        painter.end();
        QApplication::clipboard()->setImage(image);
    });
    resize(760, 420);
    // The window opens with an empty view until a scan is shown.
    ClearProfile();
}

void TProfileForm::SaveState(TIniFile &ini) const
{
    ini.WriteBool(kKeyProfileStaticReflectance.SectionName(), kKeyProfileStaticReflectance.KeyName(),
                  CBShowReflectance->isChecked());
    ini.WriteBool(kKeyProfileDefects.SectionName(), kKeyProfileDefects.KeyName(), CBDefects->isChecked());
    ini.WriteBool(kKeyProfileModulation.SectionName(), kKeyProfileModulation.KeyName(), CBModulation->isChecked());
}

bool TProfileForm::StaticReflectanceOn() const
{
    return CBShowReflectance->isChecked();
}

void TProfileForm::ShowScanProfile(const polyscan *store, int index)
{
    // Order matters: UnZoom sets the whole range and refreshes statistics, ResetStaticPanel then
    // clears the panel, and the two calls after fill Min and Max from the view's static values.
    shown_ = ProfileView(store, index, ViewSettings());
    fractional_ = store && (store->flags & POLYSCAN_FRACGRADES);
    // Unit system 1 makes the top axis imperial.
    ProfileChart->Imperial = ViewSettings().UnitsSystem() == 1;
    ProfileChart->SetView(shown_);
    UnZoom();
    ResetStaticPanel();
    UpdateStaticPanel(shown_.StaticMin, false, fractional_);
    UpdateStaticPanel(shown_.StaticMax, false, fractional_);
}

void TProfileForm::ClearProfile()
{
    shown_ = TProfileView{};
    const reader_record &reader = session_.ActiveReader;
    // The reader's sample size scaled by 1e-6 (250 gives 0.00025); zero or less leaves no top
    // axis, since Draw shows it only when SampleLength is positive.
    shown_.SampleLength = reader.SizeOfSample > 0 ? reader.SizeOfSample * 1e-6 : 0;
    ProfileChart->ShowTitle = false;
    ProfileChart->SetView(shown_);
    ProfileChart->SetRange(0, 1);
    ResetStaticPanel();
}

void TProfileForm::ResetStaticPanel()
{
    // Min starts at 100 and Max at 0, so the first value fed in sets both.
    staticMin_ = 100;
    staticMax_ = 0;
    LMin->setText(QStringLiteral("Min"));
    LMax->setText(QStringLiteral("Max"));
    LRefl->setText(QStringLiteral("Refl"));
    LRefl->hide();
    BResetMinMax->hide();
    PGrade->clear();
    PStatistics->clear();
}

void TProfileForm::UpdateStaticPanel(int value, bool live, bool fractional)
{
    // A live reading shows the current value and the Reset button; a non-live one hides both.
    if (live)
        LRefl->setText(Format(QStringLiteral("Refl %d%%"), {value}));
    LRefl->setVisible(live);
    BResetMinMax->setVisible(live);
    bool changed = false;
    if (value < staticMin_) {
        staticMin_ = value;
        LMin->setText(Format(QStringLiteral("Min %d%%"), {value}));
        changed = true;
    }
    if (value > staticMax_) {
        staticMax_ = value;
        LMax->setText(Format(QStringLiteral("Max %d%%"), {value}));
        changed = true;
    }
    // The grade is recomputed only when Min or Max moved: after a reset, 40 sets both to 40
    // (contrast 0), and a later 80 raises Max and gives a contrast of 40.
    if (changed && staticMax_ >= staticMin_)
        PGrade->setText(StaticContrastText(staticMax_ - staticMin_, fractional, ViewSettings()));
}

void TProfileForm::UnZoom()
{
    {
        // With both signals blocked, setting the slider and scroll bar here does not call
        // ZoomFactorChange or ZoomPositionChange.
        const QSignalBlocker a(ZoomFactor), b(ZoomPosition);
        ZoomFactor->setValue(0);
        ProfileChart->SetRange(0, std::max(shown_.SampleCount, 1));
        UpdateZoomPos();
    }
    UpdateStatistics();
}

void TProfileForm::ZoomFactorChange()
{
    const int count = shown_.SampleCount;
    // Nothing to zoom with no samples.
    if (count <= 0)
        return;
    const double width = ZoomWidth(count, ZoomFactor->value());
    double from = ProfileChart->From();
    // At scroll position 0 the left edge stays put; elsewhere the zoom keeps the centre: range 400
    // to 600 with a new width of 100 becomes 450 to 550.
    if (ZoomPosition->value() != 0)
        from = (ProfileChart->From() + ProfileChart->To()) / 2 - width / 2;
    // Kept inside the profile: a start past count minus width is pulled back.
    from = std::clamp(from, 0.0, std::max(count - width, 0.0));
    ProfileChart->SetRange(from, from + width);
    {
        const QSignalBlocker block(ZoomPosition);
        UpdateZoomPos();
    }
    UpdateStatistics();
}

void TProfileForm::ZoomPositionChange()
{
    // The scroll bar following a scroll of the chart itself must not move
    // the chart again.
    if (scrolling_) {
        SetStatusText(QStringLiteral("ZoomPositionChange re-entered!"));
        return;
    }
    const double width = ProfileChart->To() - ProfileChart->From();
    // The width in view is kept and only its start follows the scroll bar.
    ProfileChart->SetRange(ZoomPosition->value(), ZoomPosition->value() + width);
    UpdateStatistics();
}

void TProfileForm::UpdateZoomPos()
{
    // Qt's scroll bar ends a page before its maximum: the whole profile in
    // view leaves nothing to scroll.
    const int count = shown_.SampleCount;
    // Widths are rounded to whole samples and at least 1: 1000 samples with 200 in view give a
    // range of 0 to 800, a page of 200 and a single step of 101.
    const int width = std::max(1, static_cast<int>(std::lround(ProfileChart->To() - ProfileChart->From())));
    ZoomPosition->setRange(0, std::max(0, count - width));
    ZoomPosition->setPageStep(width);
    ZoomPosition->setSingleStep(width / 2 + 1);
    ZoomPosition->setValue(static_cast<int>(ProfileChart->From()));
}

void TProfileForm::ProfileChartZoom()
{
    // Only the samples across the box count: the left axis keeps 0 to 100 %.
    {
        const QSignalBlocker a(ZoomFactor), b(ZoomPosition);
        // The slider is set from the new width; both signals are blocked so neither widget moves
        // the chart back.
        ZoomFactor->setValue(ZoomTrackPosition(shown_.SampleCount, ProfileChart->To() - ProfileChart->From()));
        UpdateZoomPos();
    }
    UpdateStatistics();
}

void TProfileForm::ProfileChartScroll()
{
    // ZoomPosition's signal is not blocked here: setValue calls ZoomPositionChange, which the flag
    // turns away.
    scrolling_ = true;
    UpdateZoomPos();
    scrolling_ = false;
    UpdateStatistics();
}

void TProfileForm::ProfileChartDblClick()
{
    ProfileChart->ShowTitle = !ProfileChart->ShowTitle;
    ProfileChart->update();
}

void TProfileForm::ProfileChartClickSeries(const TSeriesHit &hit)
{
    SetStatusText(SeriesClickText(hit));
}

void TProfileForm::PMToolBarsPopup()
{
    const QList<QAction *> items = PMToolBars->actions();
    // The menu's items were added in this order, so each item matches its bar by position.
    const QToolBar *bars[] = {TBGraphControl, TBStatic};
    for (int i = 0; i < items.size() && i < 2; ++i)
        items[i]->setChecked(!bars[i]->isHidden());
}

void TProfileForm::SetStatusText(const QString &text)
{
    statusPanels_[0]->setText(text);
}

QString TProfileForm::StatusText() const
{
    return statusPanels_[0]->text();
}

void TProfileForm::UpdateStatistics()
{
    // Statistics only when the static panel shows and there are samples.
    if (!CBShowReflectance->isChecked() || shown_.Reflectance.isEmpty())
        return;
    const TStretchStatistics s = StretchStatistics(shown_.Reflectance, ProfileChart->From(), ProfileChart->To());
    // The panel is cleared and refilled from the stretch in view; an empty stretch leaves it
    // reset.
    ResetStaticPanel();
    if (s.Count == 0)
        return;
    UpdateStaticPanel(s.Minimum, false, fractional_);
    UpdateStaticPanel(s.Maximum, false, fractional_);
    PStatistics->setText(s.Text);
}

void TProfileForm::PrintProfile(QPainter &painter, QPrinter &printer)
{
    Q_UNUSED(printer);
    QFont font = painter.font();
    font.setPointSize(10);
    painter.setFont(font);
    // Drawn at 10 points into the whole viewport as a printed page: title, thicker lines, no
    // legend, and black lines when PrintBW is set.
    ProfileChart->Draw(painter, painter.viewport(), true, ViewSettings().PrintBW);
    // The page shows the title; the screen is left without it.
    ProfileChart->ShowTitle = false;
    ProfileChart->update();
}
