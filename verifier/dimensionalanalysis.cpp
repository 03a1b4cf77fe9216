/*
 * Shows one scan's dimensional analysis in a window. TDimensionalAnalysisForm gets a
 * TDimensionalView from DimensionalView, keeps it in shown_, and fills the grid, the decodability
 * chart and the element drawing from that one copy. The drawing keeps a pointer to shown_ rather
 * than its own copy. Clicking a group in the drawing selects the matching grid row. A change of
 * the current grid row updates the caption and the drawing's highlight. Draw and
 * PrintDimensionalAnalysis reuse the same data to lay out a printed page.
 */
#include "dimensionalanalysis.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Colors.h"
#include "TextFormat.h"
#include "debugkeys.h"
#include "scanprompter.h"
#include "settings.h"
#include "summaryrules.h"
#include "viewprinting.h"
#include "viewsettings.h"

namespace {

// Returns an invalid QColor for the neutral state, so grid cells keep their default background.
// Every other state is mapped through the colours in the view settings.
QColor StateFill(int state)
{
    if (state == bsNeutral)
        return {};
    return StateColour(state, StateColoursOf(ViewSettings()));
}

} // namespace

// ---- chart ----

TDecodabilityChart::TDecodabilityChart(QWidget *parent) : QWidget(parent) {}

// On screen the chart is always drawn in colour over the whole widget; printing calls Draw
// directly with its own area and mono flag.
void TDecodabilityChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Draw(p, rect(), false);
}

// Reserves a left strip for the rotated title and the axis numbers, then scales each bar's value
// into the plot. The outer save/restore keeps the caller's painter state, which matters when
// printing continues on the same painter afterwards.
void TDecodabilityChart::Draw(QPainter &p, const QRect &area, bool mono) const
{
    p.save();
    p.fillRect(area, Qt::white);
    const QFontMetrics fm = p.fontMetrics();
    // Room for the widest axis number ("100"), the rotated title's line height and 10 pixels of
    // padding.
    const int axis = fm.horizontalAdvance(QStringLiteral("100")) + fm.height() + 10;
    const QRect plot(area.left() + axis, area.top() + 6, area.width() - axis - 8, area.height() - fm.height() - 16);
    // A plot with no width or height draws only the white background; the painter state is
    // restored before returning.
    if (plot.width() <= 0 || plot.height() <= 0) {
        p.restore();
        return;
    }
    // Maps a percentage to a pixel row, with the top of the plot at 101 and values clamped to
    // 0..101. For example, with a plot height of 202, a value of 50 sits 100 pixels above the
    // bottom edge.
    const auto y = [&](double v) { return plot.bottom() - std::clamp(v, 0.0, 101.0) / 101 * plot.height(); };
    p.save();
    // After the -90 degree rotation the text runs bottom to top; shifting it by half its width
    // centres it on the plot's middle.
    p.translate(area.left() + fm.height(), plot.center().y());
    p.rotate(-90);
    const QString title = QStringLiteral("Decodability") + QStringLiteral(" (%)");
    p.drawText(-fm.horizontalAdvance(title) / 2, 0, title);
    p.restore();
    // Gridlines and labels at 0, 25, 50, 75 and 100; in mono the gridlines are black instead of
    // light grey.
    for (int v = 0; v <= 100; v += 25) {
        p.setPen(mono ? QColor(Qt::black) : QColor(Qt::lightGray));
        p.drawLine(plot.left(), static_cast<int>(y(v)), plot.right(), static_cast<int>(y(v)));
        p.setPen(Qt::black);
        p.drawText(QRect(area.left() + fm.height() + 4, static_cast<int>(y(v)) - fm.height() / 2,
                         axis - fm.height() - 8, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }
    p.drawRect(plot);
    const int n = static_cast<int>(bars_.size());
    int lastRight = -1;
    for (int i = 0; i < n; ++i) {
        // Each bar fills the middle 70 % of its equal slot. For example, with 4 bars and a
        // 400-pixel plot, bar 0 starts 15 pixels in and is 70 pixels wide.
        const double left = plot.left() + plot.width() * (i + 0.15) / n;
        const QRectF bar(left, y(bars_[i].Value), plot.width() * 0.7 / n, y(0) - y(bars_[i].Value));
        p.fillRect(bar, mono ? QColor(Qt::gray) : StateFill(bars_[i].State));
        p.drawRect(bar);
        const int centre = static_cast<int>(plot.left() + plot.width() * (i + 0.5) / n);
        const int w = fm.horizontalAdvance(bars_[i].Label);
        // A label is drawn only if it starts right of the previous drawn label plus a 4-pixel gap,
        // so crowded charts show every second or third label instead of overlapping text.
        if (centre - w / 2 > lastRight) {
            p.drawText(centre - w / 2, plot.bottom() + fm.ascent() + 4, bars_[i].Label);
            lastRight = centre + w / 2 + 4;
        }
    }
    p.restore();
}

// ---- element drawing ----

TElementDrawing::TElementDrawing(QWidget *parent) : QWidget(parent) {}

// Only the pointer is stored, so the view must outlive its use here; the form passes its own
// shown_. selectedGroup is a group index, with 0 for the left margin.
void TElementDrawing::SetView(const TDimensionalView *view, int selectedGroup)
{
    view_ = view;
    selected_ = selectedGroup;
    update();
}

// Uses the same proportional layout as paintEvent, so clicks hit the drawn columns. For example,
// widths 2, 3 and 5 on a 100-pixel widget end at 20, 50 and 100, so x = 30 falls in the second
// element's group.
int TElementDrawing::GroupAt(int x) const
{
    if (!view_ || view_->Elements.isEmpty())
        return -1;
    int total = 0;
    for (const TDimElement &e : view_->Elements)
        total += e.Width;
    // All-zero widths give no layout; -1 means no group.
    if (total <= 0)
        return -1;
    double at = 0;
    for (const TDimElement &e : view_->Elements) {
        at += static_cast<double>(e.Width) * width() / total;
        if (x < at)
            return e.Group;
    }
    // Reached only when x is at or past the right edge after rounding.
    return view_->Elements.last().Group;
}

void TElementDrawing::mousePressEvent(QMouseEvent *event)
{
    // GroupClicked is optional; a miss (-1) or a missing callback is ignored.
    const int group = GroupAt(static_cast<int>(event->position().x()));
    if (group >= 0 && GroupClicked)
        GroupClicked(group);
}

// Each element becomes a column as wide as its share of the total width. Dark elements are filled
// down to the label band at 85 % of the height. Each run of elements with the same group gets its
// group name centred underneath.
void TElementDrawing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!view_ || view_->Elements.isEmpty())
        return;
    int total = 0;
    for (const TDimElement &e : view_->Elements)
        total += e.Width;
    if (total <= 0)
        return;
    const int h = height();
    const int labelsAt = static_cast<int>(0.85 * h);
    QFont bold = font();
    bold.setBold(true);
    // Label font is 10 % of the height, never below 6 pixels.
    bold.setPixelSize(std::max(static_cast<int>(0.1 * h), 6));
    p.setFont(bold);
    const QFontMetrics fm(bold);
    double x = 0;
    // Groups are labelled when the group changes and once more after the loop, so the last run is
    // labelled too.
    int groupStart = 0, group = view_->Elements.first().Group;
    bool addOn = false;
    const auto label = [&](int g, int from, int to) {
        const QString name = view_->GroupNames.value(g);
        p.setPen(Qt::black);
        const int w = fm.horizontalAdvance(name);
        // Names wider than their run plus 8 pixels are left out rather than overlapping.
        if (w <= to - from + 8)
            p.drawText((from + to - w) / 2, labelsAt + fm.ascent(), name);
    };
    for (const TDimElement &e : view_->Elements) {
        if (e.Group != group) {
            label(group, groupStart, static_cast<int>(x));
            group = e.Group;
            groupStart = static_cast<int>(x);
        }
        const int left = static_cast<int>(x);
        x += static_cast<double>(e.Width) * width() / total;
        const int right = static_cast<int>(x);
        // The selected group draws cyan and blue instead of white and black.
        const bool selected = e.Group == selected_;
        const QColor light = selected ? QColor(Qt::cyan) : QColor(Qt::white);
        const QColor dark = selected ? QColor(Qt::blue) : QColor(Qt::black);
        p.fillRect(QRect(left, 0, right - left, h), light);
        const QString name = view_->GroupNames.value(e.Group);
        int top = 0, bottom = labelsAt;
        // Group 0 and the last group are the margins, so only character groups get the EAN shapes.
        // Once the " +" group is met, addOn stays set for every later element.
        if (view_->Ean && e.Group > 0 && e.Group <= view_->GroupNames.size() - 2) {
            // EAN/UPC guards reach further down than the digits; the add-on's
            // bars start lower.
            const bool guard = name == QStringLiteral("<||") || name == QStringLiteral("||") || name == QStringLiteral("||>");
            bottom = guard ? static_cast<int>(0.933 * 0.85 * h) : static_cast<int>(h / 1.07112 * 0.933 * 0.85);
            if (name == QStringLiteral(" +"))
                addOn = true;
            if (addOn)
                top = static_cast<int>(0.13912688698490412077 * 0.9 * h);
        }
        p.fillRect(QRect(left, top, right - left, bottom - top), e.Dark ? dark : light);
    }
    label(group, groupStart, static_cast<int>(x));
}

// ---- window ----

TDimensionalAnalysisForm::TDimensionalAnalysisForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // The object name lets Button1Click report it as BPrint's parent name through the Panel1
    // naming pattern.
    setObjectName(QStringLiteral("DimensionalAnalysisForm"));
    setWindowTitle(QStringLiteral("Dimensional Analysis"));
    auto *layout = new QVBoxLayout(this);
    Chart1 = new TDecodabilityChart(this);
    PaintBox1 = new TElementDrawing(this);
    CharDec = new QLabel(this);
    QFont bold = CharDec->font();
    bold.setBold(true);
    CharDec->setFont(bold);
    Dim = new QLabel(this);
    Dim->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    BarGain = new QLabel(this);
    BarGain->setFont(bold);
    BPrint = new QPushButton(QStringLiteral("&Print"), this);
    // The grid is read-only and selects whole single rows; each row is one character or margin.
    StringGrid1 = new QTableWidget(this);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setWordWrap(false);
    // Stretch factors share the height 2:1:3 between chart, drawing and grid.
    layout->addWidget(Chart1, 2);
    layout->addWidget(PaintBox1, 1);
    auto *labels = new QHBoxLayout;
    labels->addWidget(CharDec, 1);
    labels->addWidget(Dim);
    layout->addLayout(labels);
    // The bar gain with "&Print" kept at the panel's right edge.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *gain = new QHBoxLayout(Panel1);
    gain->setContentsMargins(0, 0, 0, 0);
    BarGain->setParent(Panel1);
    BPrint->setParent(Panel1);
    gain->addWidget(BarGain, 1);
    gain->addWidget(BPrint);
    layout->addWidget(Panel1);
    layout->addWidget(StringGrid1, 3);
    // Hidden until Shift+Alt+F4: a button that tells where "&Print" is.
    PDebug = new QWidget(this);
    PDebug->setObjectName(QStringLiteral("PDebug"));
    auto *debug = new QHBoxLayout(PDebug);
    debug->setContentsMargins(0, 0, 0, 0);
    Button1 = new QPushButton(QStringLiteral("Print Button Position"), PDebug);
    debug->addWidget(Button1);
    debug->addStretch(1);
    PDebug->hide();
    layout->addWidget(PDebug);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Groups and table rows share the same index (0 is the left margin), while SelectRow counts
    // from 1, hence the +1.
    PaintBox1->GroupClicked = [this](int group) { SelectRow(group + 1); };
    // The headings stay in view as the header; table row 0 is grid row 1.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row) {
        // With no view shown, row changes only clear the caption.
        if (!shown_.Shown) {
            CharDec->clear();
            return;
        }
        if (row >= 0)
            CharDec->setText(shown_.Selections.value(row));
        // The table row index doubles as the group to highlight; row -1 after a clear removes the
        // highlight.
        PaintBox1->SetView(&shown_, row);
    });
    connect(BPrint, &QPushButton::clicked, this, [this] {
        // The print job's title is the window title plus the decoded text.
        PrintFromView(this, windowTitle() + QStringLiteral(" - ") + shown_.CodeText, [this](QPrinter &printer) {
            PrintPaintedDocument(printer, [this](QPainter &p, QPrinter &pr) { PrintDimensionalAnalysis(p, pr); });
        });
    });
    resize(820, 640);
    // Starts empty, with Print disabled until a view is shown.
    ClearDimensionalAnalysis();
}

// On failure the form is cleared and the view's Message, which may be empty, becomes the caption.
// shown_ is assigned before the grid is rebuilt because the grid's current-cell handler, which can
// run while rows are replaced, reads shown_.
void TDimensionalAnalysisForm::ShowDimensionalAnalysis(const polyscan *store, int index)
{
    const TDimensionalView view = DimensionalView(store, index, ViewSettings());
    if (!view.Shown) {
        ClearDimensionalAnalysis();
        CharDec->setText(view.Message);
        return;
    }
    shown_ = view;
    Dim->setText(shown_.Units);
    BarGain->setText(shown_.BarGain);
    const int columns = static_cast<int>(shown_.Headings.size());
    StringGrid1->clear();
    StringGrid1->setColumnCount(columns);
    StringGrid1->setRowCount(static_cast<int>(shown_.Rows.size()));
    StringGrid1->setHorizontalHeaderLabels(shown_.Headings);
    QFont bold = StringGrid1->font();
    bold.setBold(true);
    for (int r = 0; r < shown_.Rows.size(); ++r) {
        // Stops at the shorter of the heading count and the row's own cell count. Column 0 shows
        // the row name instead of the cell's text.
        for (int c = 0; c < columns && c < shown_.Rows[r].size(); ++c) {
            const TDimCell &cell = shown_.Rows[r][c];
            auto *item = new QTableWidgetItem(c == 0 ? shown_.RowNames.value(r) : cell.ScreenLines().join(u'\n'));
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            if (cell.Bold || c == 0)
                item->setFont(bold);
            // Neutral cells give an invalid colour and keep the grid's default background.
            if (const QColor fill = StateFill(cell.State); fill.isValid())
                item->setBackground(fill);
            StringGrid1->setItem(r, c, item);
        }
    }
    StringGrid1->resizeColumnsToContents();
    for (int c = 0; c < columns; ++c)
        StringGrid1->setColumnWidth(c, std::max(StringGrid1->columnWidth(c) + 8, 96));
    StringGrid1->resizeRowsToContents();
    Chart1->SetBars(shown_.Chart);
    BPrint->setEnabled(true);
    // SelectedRow is 1-based; setting the drawing directly afterwards keeps the highlight right
    // even when the current cell did not change and no signal fired.
    SelectRow(shown_.SelectedRow);
    PaintBox1->SetView(&shown_, shown_.SelectedRow - 1);
}

void TDimensionalAnalysisForm::Button1Click()
{
    // Reports BPrint's position within its parent, the parent's object name and whether the button
    // is visible.
    const QWidget *parent = BPrint->parentWidget();
    ScanPrompter().Message(Format(QStringLiteral("Top:%d Left:%d Parent:%s Visible:%s"),
                                  {BPrint->y(), BPrint->x(), parent ? parent->objectName() : QString(),
                                   BPrint->isVisible() ? QStringLiteral("True") : QStringLiteral("False")}));
}

void TDimensionalAnalysisForm::keyPressEvent(QKeyEvent *event)
{
    // Shift+Alt+F4 toggles the debug panel; every other key goes to QWidget's default handling.
    if (IsShiftAltKey(event, Qt::Key_F4)) {
        PDebug->setVisible(PDebug->isHidden());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TDimensionalAnalysisForm::SelectRow(int row)
{
    // row is 1-based: row 1 is the left margin's table row 0. Out-of-range rows leave the
    // selection unchanged.
    if (row >= 1 && row <= StringGrid1->rowCount())
        StringGrid1->setCurrentCell(row - 1, 0);
}

void TDimensionalAnalysisForm::ClearDimensionalAnalysis()
{
    BPrint->setEnabled(false);
    // shown_ is reset before the grid is cleared, so the current-cell handler sees nothing shown
    // and only clears the caption.
    shown_ = TDimensionalView{};
    StringGrid1->clear();
    StringGrid1->setRowCount(0);
    StringGrid1->setColumnCount(0);
    StringGrid1->setHorizontalHeaderLabels({});
    Chart1->SetBars({});
    CharDec->clear();
    BarGain->clear();
    Dim->clear();
    // The drawing still points at shown_, now empty, and paints a blank white area.
    PaintBox1->SetView(&shown_, -1);
}

void TDimensionalAnalysisForm::PrintDimensionalAnalysis(QPainter &painter, QPrinter &printer)
{
    Q_UNUSED(printer);
    // Prints nothing when no view is shown.
    if (!shown_.Shown)
        return;
    printing_ = true;
    const QRect page = painter.viewport();
    // Lays out the page in fractions of its width: s is a twelfth, one table column, and a is a
    // 36th, used as spacing. For example, a 4800-unit page gives s = 400 and a = 133.
    const int a = page.width() / 36, s = page.width() / 12;
    const bool small = ViewSettings().UseSmallerFont;
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(small ? 8 : 12);
    painter.setFont(font);
    const QFontMetrics titleMetrics(font, painter.device());
    painter.drawText(0, titleMetrics.ascent(), windowTitle());
    // Body text is 8 pt, or 5 pt with the smaller-font setting; the title is 12 pt or 8 pt.
    font.setPointSize(small ? 5 : 8);
    painter.setFont(font);
    const QFontMetrics fm(font, painter.device());
    // The chart under the title, the grid under the chart.
    const int chartTop = std::max(80, titleMetrics.lineSpacing() + a / 2);
    // The chart is at least a quarter of the page width tall and at least 8 body lines high.
    const int chartBottom = std::max(page.width() / 4, chartTop + 8 * fm.lineSpacing());
    Chart1->Draw(painter, QRect(0, chartTop, page.width() - 1, chartBottom - chartTop), ViewSettings().PrintBW);
    // Prints each line of a cell on its own line, each cut with an ellipsis to fit the column
    // minus 4 units.
    const auto cell = [&](int column, int top, const QString &text) {
        int y = top;
        for (const QString &line : text.split(u'\n')) {
            painter.drawText(QRect(column * s, y, s - 4, fm.height()), Qt::AlignLeft | Qt::TextSingleLine,
                             fm.elidedText(line, Qt::ElideRight, s - 4));
            y += fm.lineSpacing();
        }
    };
    int y = chartBottom + a;
    // Headings wrap within their column.
    int headingHeight = fm.lineSpacing();
    for (int c = 0; c < shown_.Headings.size(); ++c) {
        const QRect room(c * s, y, s - 4, 3 * fm.lineSpacing());
        painter.drawText(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown_.Headings[c]);
        headingHeight = std::max(headingHeight, painter.boundingRect(room, Qt::AlignLeft | Qt::TextWordWrap,
                                                                     shown_.Headings[c]).height());
    }
    y += headingHeight + a / 4;
    const int last = static_cast<int>(shown_.Rows.size()) - 1;
    for (int r = 0; r <= last; ++r) {
        // A row is as tall as its cell with the most lines, but never less than a.
        int lines = 1;
        for (const TDimCell &c : shown_.Rows[r])
            lines = std::max<int>(lines, static_cast<int>(c.PrintText().count(u'\n')) + 1);
        const int step = std::max(a, lines * fm.lineSpacing());
        // Rows that do not fit below the page bottom are not printed.
        if (y + step > page.height())
            break;
        cell(0, y, shown_.RowNames.value(r));
        // For the margin rows the margin cell in column 2 prints its measured and nominal widths
        // in column 1.
        if (r == 0 || r == last) {
            // The quiet zones: measured and nominal width.
            const TDimCell &margin = shown_.Rows[r].value(2);
            cell(1, y, QStringLiteral("%1 (%2)").arg(margin.Measured).arg(margin.Nominal));
        } else {
            for (int c = 1; c < shown_.Rows[r].size(); ++c)
                cell(c, y, shown_.Rows[r][c].PrintText());
        }
        y += step;
    }
    printing_ = false;
}
