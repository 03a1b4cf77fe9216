/*
 * Builds the details window and the grade chart inside it. UpdateDetails or ClearDetails replaces
 * the stored TDetailsView, and Draw pushes it into every widget: the grid items, the scan radio
 * button's text, the panel text through TCCodeChange and the chart series through ToggleAverage.
 * TGradeChart keeps its series and turn and repaints after each setter, either face on or through
 * TChartProjection when turned. A hidden panel, toggled by Shift+Alt+F4, holds a check box and two
 * sliders that feed SetTurn. The display choice and the chart width are read from the user ini in
 * the constructor and written back by SaveState.
 */
#include "details.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <tuple>

#include "IniFiles.h"
#include "debugkeys.h"
#include "settings.h"
#include "settingskeys.h"
#include "viewsettings.h"

namespace {

// Series colours for the legend boxes and for any bar whose TGradeBar colour is invalid.
const QColor kAverageColour(0x40, 0x80, 0xFF);
const QColor kScanColour(0xFF, 0xA0, 0x40);

} // namespace

// ---- the chart ----

TGradeChart::TGradeChart(QWidget *parent) : QWidget(parent)
{
    // Qt fills the white background before each paint, so paintEvent never clears the widget
    // itself.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

// The series are stored and a repaint is queued; scanInFront only changes the drawing when both
// series have bars.
void TGradeChart::SetSeries(const QList<TGradeBar> &average, const QList<TGradeBar> &scan, bool scanInFront)
{
    average_ = average;
    scan_ = scan;
    scanInFront_ = scanInFront;
    update();
}

QSize TGradeChart::minimumSizeHint() const
{
    // The labels and bars, the legend's two lines above them.
    const QFontMetrics fm = fontMetrics();
    // Example: with a font height of 14, the height is 10 × 18 + 40 = 220 pixels, room for eight
    // bar rows and two legend lines.
    return {fm.horizontalAdvance(QStringLiteral("Min. Edge Contrast")) + 150, 10 * (fm.height() + 4) + 40};
}

void TGradeChart::SetTurn(bool turned, const TChartTurn &turn)
{
    turned_ = turned;
    turn_ = turn;
    update();
}

void TGradeChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    // Either series can supply the labels, because Series gives both the same eight labels in the
    // same order.
    const QList<TGradeBar> &labels = average_.isEmpty() ? scan_ : average_;
    // Starting from this label keeps the plot's left edge consistent with minimumSizeHint.
    int labelWidth = fm.horizontalAdvance(QStringLiteral("Min. Edge Contrast"));
    for (const TGradeBar &bar : labels)
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(bar.Label));
    QFont markFont = font();
    markFont.setPointSizeF(font().pointSizeF() * 0.8);
    const QFontMetrics markMetrics(markFont);
    // Room to the right of the plot for the mark beside a full-length bar, which reaches the
    // plot's right edge.
    const int markRoom = markMetrics.horizontalAdvance(QStringLiteral("0.0")) + 6;

    // The legend: the series shown, by their titles, above the chart.
    const bool both = !scan_.isEmpty() && !average_.isEmpty();
    struct Entry {
        QString Title;
        QColor Colour;
    };
    QList<Entry> legend;
    if (!average_.isEmpty())
        legend.append({kAverageSeriesTitle, kAverageColour});
    if (!scan_.isEmpty())
        legend.append({kScanSeriesTitle, kScanColour});
    // One line when the titles fit side by side, else one line each.
    int legendWidth = 0;
    for (const Entry &entry : legend)
        legendWidth += fm.horizontalAdvance(entry.Title) + 30;
    // Each entry takes its title's width plus 30 pixels (a 6-pixel gap, a 12-pixel box and 12
    // pixels before the next title); 16 pixels are left for the margins.
    const bool oneLine = legendWidth <= width() - 16;
    int legendX = width() - 8, legendY = 4;
    // Entries are laid out right to left from the last, so on one line the first entry ends up
    // leftmost, and on separate lines the last entry takes the top line.
    for (auto it = legend.crbegin(); it != legend.crend(); ++it) {
        if (!oneLine && it != legend.crbegin()) {
            legendX = width() - 8;
            legendY += fm.height() + 2;
        }
        legendX -= fm.horizontalAdvance(it->Title);
        p.drawText(legendX, legendY + fm.ascent(), it->Title);
        legendX -= 18;
        const QRect box(legendX, legendY + fm.height() / 2 - 5, 12, 10);
        p.fillRect(box, it->Colour);
        p.drawRect(box);
        legendX -= 12;
    }
    // After the loop, legendY is the top of the legend's last line, so the plot starts 6 pixels
    // below that line.
    const int top = legend.isEmpty() ? 8 : legendY + fm.height() + 6;
    // The plot leaves the label column plus 12 pixels on the left, markRoom plus 12 on the right,
    // and a text line for the axis numbers below; a window too small for it shows only the legend.
    const QRect plot(labelWidth + 12, top, width() - labelWidth - 24 - markRoom, height() - top - fm.height() - 12);
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    const int rows = static_cast<int>(labels.size());
    // Each row's share of the unit height; with no rows, 1 avoids a division by zero and no bars
    // are added.
    const double slot = rows > 0 ? 1.0 / rows : 1;
    const int parts = both ? 2 : 1;
    // Bars from the bottom up in series order, as a horizontal bar chart
    // lists its first point at the bottom; the series in front on the upper
    // half of each row, drawn last.
    struct Bar {
        double Value, Bottom, Top;
        QColor Colour;
        bool Average;
    };
    QList<Bar> bars;
    const auto addSeries = [&](const QList<TGradeBar> &series, const QColor &own, int offset, bool average) {
        for (int i = 0; i < series.size(); ++i) {
            // Bars fill the middle 70% of their row, split in half when both series show. Example:
            // 8 rows give a slot of 0.125; row 0 gives the offset-0 bar 0.01875 to 0.0625 and the
            // offset-1 bar 0.0625 to 0.10625.
            const double bottom = i * slot + slot * 0.15 + offset * slot * 0.7 / parts;
            // Values are clamped to the grade range 0 to 4 and stored as a share of the axis; the
            // mark multiplies by 4 again, so a clamped value shows its clamped grade.
            bars.append({std::clamp(series[i].Value, 0.0, 4.0) / 4, bottom, bottom + slot * 0.7 / parts,
                         series[i].Colour.isValid() ? series[i].Colour : own, average});
        }
    };
    // The series given offset 1 takes the upper half of each row, so the sort below draws it last,
    // in front.
    if (scanInFront_ && both) {
        addSeries(average_, kAverageColour, 0, true);
        addSeries(scan_, kScanColour, 1, false);
    } else {
        addSeries(scan_, kScanColour, 0, false);
        addSeries(average_, kAverageColour, both ? 1 : 0, true);
    }
    // Lower bars first: a bar hides what lies below and behind it.
    std::stable_sort(bars.begin(), bars.end(), [](const Bar &a, const Bar &b) { return a.Bottom < b.Bottom; });
    // A mark only beside a bar thick enough to carry it: thinner bars
    // would run their marks into each other.
    const auto mark = [&](const Bar &bar, QPointF at, double thickness) {
        // The thickness is in pixels; a bar thinner than the mark font's ascent gets no mark.
        if (thickness < markMetrics.ascent())
            return;
        p.setFont(markFont);
        p.setPen(Qt::black);
        p.drawText(QRectF(at.x() + 3, at.y() - markMetrics.height() / 2.0, markRoom, markMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, GradeMarkText(bar.Value * 4, bar.Average));
        p.setFont(font());
    };

    // Turned branch: everything goes through the projection, and the face-on drawing below is
    // skipped.
    if (turned_) {
        // The box turned: back wall, left wall and floor, the grid on them,
        // then the bars with their fronts, tops and right ends.
        const TChartProjection projection(turn_, plot, 0.25);
        const auto at = [&projection](double x, double y, double z) { return projection.Map(x, y, z); };
        const auto face = [&p](const QPolygonF &polygon, const QColor &fill) {
            p.setBrush(fill);
            p.drawPolygon(polygon);
        };
        p.setPen(Qt::gray);
        face(QPolygonF{at(0, 0, 1), at(1, 0, 1), at(1, 1, 1), at(0, 1, 1)}, Qt::white);
        face(QPolygonF{at(0, 0, 0), at(0, 0, 1), at(0, 1, 1), at(0, 1, 0)}, QColor(0xF0, 0xF0, 0xF0));
        face(QPolygonF{at(0, 0, 0), at(1, 0, 0), at(1, 0, 1), at(0, 0, 1)}, QColor(0xE0, 0xE0, 0xE0));
        p.setPen(Qt::lightGray);
        // Grid lines at grades 1 to 4 on the back wall and the floor; grade 0 lies on the left
        // wall's edge.
        for (int g = 1; g <= 4; ++g) {
            p.drawLine(at(g / 4.0, 0, 1), at(g / 4.0, 1, 1));
            p.drawLine(at(g / 4.0, 0, 0), at(g / 4.0, 0, 1));
        }
        p.setPen(Qt::black);
        // Front, top, then right end, so the end faces overlap the front; Front[1] to Front[2] is
        // the front's right edge, whose on-screen length is the bar's thickness for the mark.
        for (const Bar &bar : bars) {
            const TBarFaces faces = BarFaces(projection, 0, bar.Value, bar.Bottom, bar.Top);
            face(faces.Front, bar.Colour);
            face(faces.Top, bar.Colour.lighter(115));
            face(faces.Side, bar.Colour.darker(130));
            mark(bar, at(bar.Value, (bar.Bottom + bar.Top) / 2, 0), QLineF(faces.Front[1], faces.Front[2]).length());
        }
        p.setBrush(Qt::NoBrush);
        // Turned far, the labels crowd together: each is written only
        // where it stays clear of the last one written.
        QRectF last;
        for (int g = 0; g <= 4; ++g) {
            const QPointF foot = at(g / 4.0, 0, 0);
            const QString t = QString::number(g);
            const QRectF room(foot.x() - fm.horizontalAdvance(t) / 2.0, foot.y() + 4, fm.horizontalAdvance(t),
                              fm.height());
            if (g > 0 && room.intersects(last))
                continue;
            p.drawText(room, Qt::AlignCenter, t);
            last = room;
        }
        last = QRectF();
        for (int i = 0; i < rows; ++i) {
            const QPointF left = at(0, (i + 0.5) * slot, 0);
            // Labels are right-aligned 6 pixels left of the row's point on the left wall; the
            // width is clamped at zero when that point nears the widget's edge.
            const QRectF room(0, left.y() - fm.height() / 2.0, std::max(left.x() - 6, 0.0), fm.height());
            if (i > 0 && room.intersects(last))
                continue;
            p.drawText(room, Qt::AlignRight | Qt::AlignVCenter, labels[i].Label);
            last = room;
        }
        return;
    }

    // Face on: axis 0 to 4 in steps of 1.
    const auto X = [&plot](double share) { return plot.left() + share * plot.width(); };
    const auto Y = [&plot](double share) { return plot.bottom() - share * plot.height(); };
    p.setPen(Qt::lightGray);
    for (int g = 0; g <= 4; ++g) {
        // Integer division places each grid line on a whole pixel.
        const int x = plot.left() + plot.width() * g / 4;
        p.drawLine(x, plot.top(), x, plot.bottom());
        // The pen switches to black for each axis number and back to light grey for the next grid
        // line.
        p.setPen(Qt::black);
        const QString t = QString::number(g);
        p.drawText(x - fm.horizontalAdvance(t) / 2, plot.bottom() + fm.ascent() + 4, t);
        p.setPen(Qt::lightGray);
    }
    p.setPen(Qt::black);
    // The frame goes over the grid lines and under the bars.
    p.drawRect(plot);
    for (const Bar &bar : bars) {
        // Y grows downwards, so the bar's Top share gives the rectangle's upper edge.
        const QRectF r(QPointF(X(0), Y(bar.Top)), QPointF(X(bar.Value), Y(bar.Bottom)));
        p.fillRect(r, bar.Colour);
        p.drawRect(r);
        mark(bar, QPointF(r.right(), r.center().y()), r.height());
    }
    for (int i = 0; i < rows; ++i) {
        // Rows count from the bottom, so labels[0] sits lowest.
        const int y = static_cast<int>(Y((i + 0.5) * slot));
        p.drawText(QRect(0, y - fm.height() / 2, labelWidth + 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   labels[i].Label);
    }
}

// ---- the window ----

TDetailsForm::TDetailsForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("DetailsForm"));
    setWindowTitle(QStringLiteral("Details"));
    auto *layout = new QVBoxLayout(this);
    // Tab indices 0, 1 and 2 select CodeText, EncodationText and ScanLine in TCCodeChange.
    TCCode = new QTabBar(this);
    for (const char *tab : {"Code", "Encodation", "Scan"})
        TCCode->addTab(QString::fromLatin1(tab));
    PanBarCode = new QLabel(this);
    PanBarCode->setFrameShape(QFrame::Panel);
    PanBarCode->setFrameShadow(QFrame::Sunken);
    PanBarCode->setWordWrap(true);
    // Room for two lines of wrapped text.
    PanBarCode->setMinimumHeight(2 * fontMetrics().height() + 8);
    layout->addWidget(TCCode);
    layout->addWidget(PanBarCode);

    auto *middle = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    Chart1 = new TGradeChart(this);
    ShowAverage = new QRadioButton(QStringLiteral("Show average of scans"), this);
    ShowScan = new QRadioButton(QStringLiteral("Show individual scan"), this);
    auto *group = new QButtonGroup(this);
    // idClicked only triggers ToggleAverage, which reads ShowScan's state; the ids themselves are
    // not read.
    group->addButton(ShowAverage, 0);
    group->addButton(ShowScan, 1);
    left->addWidget(Chart1, 1);
    left->addWidget(ShowAverage);
    left->addWidget(ShowScan);
    // Twelve rows of five columns, matching EmptyDetailsGrid. Row 0 and column 0 carry the
    // headings, so the headers are hidden, and FitGrid sizes the table to show every cell without
    // scroll bars.
    SGDetails = new QTableWidget(12, 5, this);
    SGDetails->setObjectName(QStringLiteral("SGDetails"));
    SGDetails->horizontalHeader()->hide();
    SGDetails->verticalHeader()->hide();
    SGDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SGDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    middle->addLayout(left, 1);
    middle->addWidget(SGDetails, 1);
    layout->addLayout(middle, 1);

    PHidden = new QWidget(this);
    PHidden->setObjectName(QStringLiteral("PHidden"));
    auto *hidden = new QHBoxLayout(PHidden);
    hidden->setContentsMargins(0, 0, 0, 0);
    CBAllowRotation = new QCheckBox(QStringLiteral("Allow Rotation"), PHidden);
    hidden->addWidget(CBAllowRotation);
    // The sliders start at the default turn, the same value the chart's turn_ starts with.
    const TChartTurn turn;
    for (auto [bar, value, tip] :
         {std::tuple{&TrackBar1, turn.Rotation, "Rotation"}, std::tuple{&TrackBar2, turn.Elevation, "Elevation"}}) {
        *bar = new QSlider(Qt::Horizontal, PHidden);
        (*bar)->setRange(kTurnMinimum, kTurnMaximum);
        (*bar)->setSingleStep(kTurnStep);
        (*bar)->setPageStep(kTurnStep);
        (*bar)->setTickInterval(kTurnStep);
        (*bar)->setTickPosition(QSlider::TicksBelow);
        (*bar)->setValue(value);
        (*bar)->setToolTip(QString::fromLatin1(tip));
        (*bar)->hide();
        // Each value is set before the connect below, so building the sliders never calls
        // TrackBarChange.
        hidden->addWidget(*bar, 1);
        connect(*bar, &QSlider::valueChanged, this, [this] { TrackBarChange(); });
    }
    hidden->addStretch(0);
    PHidden->hide();
    layout->addWidget(PHidden);
    connect(CBAllowRotation, &QCheckBox::toggled, this, [this] { CBAllowRotationClick(); });

    // A stored display value of 1 selects the individual scan and anything else the average; the
    // chart's minimum width defaults to 266.
    const TIniFile ini(ViewSettings().UserIniPath);
    (ini.ReadInteger(kKeyDetailsAverageDisplay.SectionName(), kKeyDetailsAverageDisplay.KeyName(), 0) == 1
         ? ShowScan
         : ShowAverage)
        ->setChecked(true);
    Chart1->setMinimumWidth(ini.ReadInteger(kKeyDetailsGraphWidth.SectionName(), kKeyDetailsGraphWidth.KeyName(), 266));
    // These connections come after the initial check, so that check triggers nothing; ClearDetails
    // then applies it through Draw.
    connect(group, &QButtonGroup::idClicked, this, [this] { ToggleAverage(); });
    connect(TCCode, &QTabBar::currentChanged, this, [this] { TCCodeChange(); });
    ClearDetails();
    FitGrid();
    // The initial size is the grid's fitted minimum plus room for the chart beside it and the tab
    // row above.
    resize(SGDetails->minimumWidth() + 380, SGDetails->minimumHeight() + 150);
}

void TDetailsForm::SaveState(TIniFile &ini) const
{
    // The same two keys the constructor reads, so the choice and width return at the next start.
    ini.WriteInteger(kKeyDetailsAverageDisplay.SectionName(), kKeyDetailsAverageDisplay.KeyName(),
                     ShowScan->isChecked() ? 1 : 0);
    ini.WriteInteger(kKeyDetailsGraphWidth.SectionName(), kKeyDetailsGraphWidth.KeyName(), Chart1->minimumWidth());
}

void TDetailsForm::UpdateDetails(const polyscan *store, int index)
{
    // DetailsView builds every text, cell and series; Draw only copies them into the widgets.
    shown_ = DetailsView(store, index, ViewSettings());
    Draw();
}

void TDetailsForm::ClearDetails()
{
    shown_ = TDetailsView{};
    // A default view has an empty grid, which Draw would leave untouched; the caption grid
    // overwrites all 60 cells and so clears the old values.
    shown_.Grid = EmptyDetailsGrid();
    Draw();
}

void TDetailsForm::Draw()
{
    // Each cell gets a new item, which the table owns in place of the one it replaces.
    for (int r = 0; r < shown_.Grid.size(); ++r)
        for (int c = 0; c < shown_.Grid[r].size(); ++c) {
            auto *item = new QTableWidgetItem(shown_.Grid[r][c]);
            if (r == 0 || c == 0) {
                QFont bold = item->font();
                // In the heading row and the caption column, only row 0 and the OVERALL caption
                // are bold; value cells are right-aligned instead.
                bold.setBold(r == 0 || r == 1);
                item->setFont(bold);
            } else {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            SGDetails->setItem(r, c, item);
        }
    ShowScan->setText(shown_.ScanChoice);
    FitGrid();
    // The panel and chart are refreshed for the new view while keeping the current tab and radio
    // choice.
    TCCodeChange();
    ToggleAverage();
}

void TDetailsForm::FitGrid()
{
    // Room for the widest text a cell can hold ("100.0%", "A (4.0)") and
    // every row without scrolling.
    SGDetails->resizeColumnsToContents();
    SGDetails->resizeRowsToContents();
    const int widest = SGDetails->fontMetrics().horizontalAdvance(QStringLiteral("100.0%")) + 16;
    int width = 2 * SGDetails->frameWidth(), height = 2 * SGDetails->frameWidth();
    for (int c = 0; c < SGDetails->columnCount(); ++c) {
        if (c > 0)
            SGDetails->setColumnWidth(c, std::max(SGDetails->columnWidth(c) + 4, widest));
        else
            SGDetails->setColumnWidth(c, SGDetails->columnWidth(c) + 8);
        width += SGDetails->columnWidth(c);
    }
    for (int r = 0; r < SGDetails->rowCount(); ++r)
        height += SGDetails->rowHeight(r);
    // Taking the maximum with the current minimum means the grid never shrinks when its texts get
    // shorter, for example after ClearDetails.
    SGDetails->setMinimumSize(std::max(width, SGDetails->minimumWidth()), std::max(height, SGDetails->minimumHeight()));
}

void TDetailsForm::TCCodeChange()
{
    const QString texts[3] = {shown_.CodeText, shown_.EncodationText, shown_.ScanLine};
    // The clamp covers currentIndex returning -1 when no tab is current.
    PanBarCode->setText(texts[std::clamp(TCCode->currentIndex(), 0, 2)]);
}

void TDetailsForm::ToggleAverage()
{
    // A ticked ShowScan puts the scan's bars in front.
    Chart1->SetSeries(shown_.AverageSeries, shown_.ScanSeries, ShowScan->isChecked());
}

void TDetailsForm::ToggleHiddenPanel()
{
    // The chart keeps its room: the window grows by the panel's height.
    const bool show = PHidden->isHidden();
    // The height is measured before the visibility changes; the layout's spacing is added for the
    // gap the panel adds or removes.
    const int height = PHidden->sizeHint().height() + layout()->spacing();
    const int before = this->height();
    PHidden->setVisible(show);
    // Activating the layout first lets it take the panel's change in before the window is resized.
    layout()->activate();
    resize(width(), before + (show ? height : -height));
}

void TDetailsForm::CBAllowRotationClick()
{
    const bool allowed = CBAllowRotation->isChecked();
    // Hiding the sliders keeps their values; TrackBarChange then passes the unticked state on, and
    // the chart returns face on.
    TrackBar1->setVisible(allowed);
    TrackBar2->setVisible(allowed);
    TrackBarChange();
}

void TDetailsForm::TrackBarChange()
{
    // The track bars move in steps of 15 degrees, dragged or not.
    for (QSlider *bar : {TrackBar1, TrackBar2}) {
        // Snaps to the nearest step counted from the minimum, rounding halves up. Example: 337
        // gives 270 + 74 / 15 × 15 = 330, and 338 gives 345.
        const int stepped = kTurnMinimum + (bar->value() - kTurnMinimum + kTurnStep / 2) / kTurnStep * kTurnStep;
        if (stepped != bar->value()) {
            bar->setValue(stepped);
            // setValue emits valueChanged, which calls this method again with the snapped value;
            // returning here keeps the unsnapped turn from reaching the chart.
            return;
        }
    }
    Chart1->SetTurn(CBAllowRotation->isChecked(), {TrackBar1->value(), TrackBar2->value()});
}

void TDetailsForm::keyPressEvent(QKeyEvent *event)
{
    if (IsShiftAltKey(event, Qt::Key_F4)) {
        ToggleHiddenPanel();
        event->accept();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        const int step = event->key() == Qt::Key_Backtab ? 2 : 1;
        // Ctrl+Tab moves one tab forward; Backtab adds 2, which modulo 3 is one tab back. Example:
        // index 0 goes to 2.
        TCCode->setCurrentIndex((TCCode->currentIndex() + step) % 3);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
