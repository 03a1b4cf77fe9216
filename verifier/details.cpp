#include "details.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "IniFiles.h"
#include "configure.h"
#include "forms.h"
#include "settings.h"
#include "viewsettings.h"

namespace {

const QColor kAverageColour(0x40, 0x80, 0xFF);
const QColor kScanColour(0xFF, 0xA0, 0x40);

} // namespace

// ---- the chart ----

TGradeChart::TGradeChart(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void TGradeChart::SetSeries(const QList<TGradeBar> &average, const QList<TGradeBar> &scan, bool scanInFront)
{
    average_ = average;
    scan_ = scan;
    scanInFront_ = scanInFront;
    update();
}

QSize TGradeChart::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("Min. Edge Contrast")) + 120, 8 * (fontMetrics().height() + 4) + 40};
}

void TGradeChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const QList<TGradeBar> &labels = average_.isEmpty() ? scan_ : average_;
    int labelWidth = fm.horizontalAdvance(QStringLiteral("Min. Edge Contrast"));
    for (const TGradeBar &bar : labels)
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(bar.Label));
    const QRect plot(labelWidth + 12, 8, width() - labelWidth - 24, height() - fm.height() - 20);
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    // Axis 0 to 4 in steps of 1.
    p.setPen(Qt::lightGray);
    for (int g = 0; g <= 4; ++g) {
        const int x = plot.left() + plot.width() * g / 4;
        p.drawLine(x, plot.top(), x, plot.bottom());
        p.setPen(Qt::black);
        const QString t = QString::number(g);
        p.drawText(x - fm.horizontalAdvance(t) / 2, plot.bottom() + fm.ascent() + 4, t);
        p.setPen(Qt::lightGray);
    }
    p.setPen(Qt::black);
    p.drawRect(plot);
    const int rows = static_cast<int>(labels.size());
    if (rows == 0)
        return;
    const double slot = static_cast<double>(plot.height()) / rows;
    // Bars from the bottom up in series order, as a horizontal bar chart
    // lists its first point at the bottom.
    const auto drawSeries = [&](const QList<TGradeBar> &series, const QColor &own, int offset, int parts) {
        for (int i = 0; i < series.size(); ++i) {
            const double top = plot.bottom() - (i + 1) * slot + slot * 0.15 + offset * slot * 0.7 / parts;
            const double w = std::clamp(series[i].Value, 0.0, 4.0) / 4 * plot.width();
            const QRectF r(plot.left(), top, w, slot * 0.7 / parts);
            p.fillRect(r, series[i].Colour.isValid() ? series[i].Colour : own);
            p.drawRect(r);
        }
    };
    const bool both = !scan_.isEmpty() && !average_.isEmpty();
    const int parts = both ? 2 : 1;
    // The series in front is drawn last, on the upper half.
    if (scanInFront_ && both) {
        drawSeries(average_, kAverageColour, 0, parts);
        drawSeries(scan_, kScanColour, 1, parts);
    } else {
        drawSeries(scan_, kScanColour, 0, parts);
        drawSeries(average_, kAverageColour, both ? 1 : 0, parts);
    }
    for (int i = 0; i < rows; ++i) {
        const int y = static_cast<int>(plot.bottom() - (i + 0.5) * slot);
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
    TCCode = new QTabBar(this);
    for (const char *tab : {"Code", "Encodation", "Scan"})
        TCCode->addTab(QString::fromLatin1(tab));
    PanBarCode = new QLabel(this);
    PanBarCode->setFrameShape(QFrame::Panel);
    PanBarCode->setFrameShadow(QFrame::Sunken);
    PanBarCode->setWordWrap(true);
    PanBarCode->setMinimumHeight(2 * fontMetrics().height() + 8);
    layout->addWidget(TCCode);
    layout->addWidget(PanBarCode);

    auto *middle = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    Chart1 = new TGradeChart(this);
    ShowAverage = new QRadioButton(QStringLiteral("Show average of scans"), this);
    ShowScan = new QRadioButton(QStringLiteral("Show individual scan"), this);
    auto *group = new QButtonGroup(this);
    group->addButton(ShowAverage, 0);
    group->addButton(ShowScan, 1);
    left->addWidget(Chart1, 1);
    left->addWidget(ShowAverage);
    left->addWidget(ShowScan);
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

    const TIniFile ini(ViewSettings().UserIniPath);
    (ini.ReadInteger(QStringLiteral("Details"), QStringLiteral("AverageDisplay"), 0) == 1 ? ShowScan : ShowAverage)
        ->setChecked(true);
    Chart1->setMinimumWidth(ini.ReadInteger(QStringLiteral("Details"), QStringLiteral("GraphWidth"), 266));
    connect(group, &QButtonGroup::idClicked, this, [this] { ToggleAverage(); });
    connect(TCCode, &QTabBar::currentChanged, this, [this] { TCCodeChange(); });
    ClearDetails();
    FitGrid();
    resize(SGDetails->minimumWidth() + 380, SGDetails->minimumHeight() + 150);
}

TDetailsForm::~TDetailsForm()
{
    TIniFile ini(ViewSettings().UserIniPath);
    if (ViewSettings().UserIniPath.isEmpty())
        return;
    ini.WriteInteger(QStringLiteral("Details"), QStringLiteral("AverageDisplay"), ShowScan->isChecked() ? 1 : 0);
    ini.WriteInteger(QStringLiteral("Details"), QStringLiteral("GraphWidth"), Chart1->minimumWidth());
}

void TDetailsForm::UpdateDetails(const polyscan *store, int index)
{
    shown_ = DetailsView(store, index, ViewSettings());
    Draw();
}

void TDetailsForm::ClearDetails()
{
    shown_ = TDetailsView{};
    shown_.Grid = EmptyDetailsGrid();
    Draw();
}

void TDetailsForm::Draw()
{
    for (int r = 0; r < shown_.Grid.size(); ++r)
        for (int c = 0; c < shown_.Grid[r].size(); ++c) {
            auto *item = new QTableWidgetItem(shown_.Grid[r][c]);
            if (r == 0 || c == 0) {
                QFont bold = item->font();
                bold.setBold(r == 0 || r == 1);
                item->setFont(bold);
            } else {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            SGDetails->setItem(r, c, item);
        }
    ShowScan->setText(shown_.ScanChoice);
    FitGrid();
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
    SGDetails->setMinimumSize(std::max(width, SGDetails->minimumWidth()), std::max(height, SGDetails->minimumHeight()));
}

void TDetailsForm::TCCodeChange()
{
    const QString texts[3] = {shown_.CodeText, shown_.EncodationText, shown_.ScanLine};
    PanBarCode->setText(texts[std::clamp(TCCode->currentIndex(), 0, 2)]);
}

void TDetailsForm::ToggleAverage()
{
    Chart1->SetSeries(shown_.AverageSeries, shown_.ScanSeries, ShowScan->isChecked());
}

void TDetailsForm::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        const int step = event->key() == Qt::Key_Backtab ? 2 : 1;
        TCCode->setCurrentIndex((TCCode->currentIndex() + step) % 3);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
