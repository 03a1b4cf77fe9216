/*
 * Runs the traditional analysis window: a five-lamp bar gain gauge, the failure reasons, a
 * pass/fail panel, PCS and bar gain texts, a deviation listing and a hidden print-gain chart.
 * ShowTraditionalAnalysis stores the store and scan index. Redisplay rebuilds every widget from
 * one TTraditionalView and is also triggered by the two checkboxes; ClearTraditionalAnalysis
 * empties them all. Printing goes through PrintFromView and PrintPaintedDocument into
 * PrintTraditionalReport, which lays out TraditionalReportText with PrintTextLines.
 */
#include "traditional.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Colors.h"
#include "printing.h"
#include "settings.h"
#include "summaryrules.h"
#include "viewprinting.h"
#include "viewsettings.h"

#include <stdexcept>

namespace {

// The lamps' colours at rest: dim red, dim amber and dim green.
QColor RestingColour(int zone)
{
    // Zones 0 and 4 are the outer lamps, 1 and 3 the inner ones, and 2, like any other value, the
    // middle one; these are the zones GainGauge returns.
    switch (zone) {
    case 0:
    case 4: return {128, 64, 64};
    case 1:
    case 3: return {128, 64, 0};
    default: return {0, 64, 0};
    }
}

}  // namespace

TGainGauge::TGainGauge(QWidget *parent) : QWidget(parent) {}

// A zone outside 0 to 4, such as -1, leaves every lamp at rest; update() schedules the repaint.
void TGainGauge::Light(int zone, const QColor &colour)
{
    zone_ = zone;
    colour_ = colour;
    update();
}

void TGainGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Each lamp gets a fifth of the width. Its diameter is the smaller of that slot and the
    // height, less 16 pixels of margin, and never below 4. For example, a 300x56 widget gives
    // 60-pixel slots and 40-pixel lamps centred in them.
    const int w = width() / 5;
    const int d = std::max(std::min(w - 16, height() - 16), 4);
    for (int zone = 0; zone < 5; ++zone) {
        // The lit lamp gets a light grey border and its given colour; the others get a black
        // border and their resting colour.
        const bool lit = zone == zone_;
        p.setPen(QPen(lit ? QColor(Qt::lightGray) : QColor(Qt::black), 4));
        p.setBrush(lit ? colour_ : RestingColour(zone));
        p.drawEllipse(QRect(zone * w + (w - d) / 2, (height() - d) / 2, d, d));
    }
}

TGainChart::TGainChart(QWidget *parent) : QWidget(parent) {}

void TGainChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics fm = fontMetrics();
    const QString title = QStringLiteral("Print Gain (%)");
    p.drawText(QRect(0, 2, width(), fm.height()), Qt::AlignHCenter, title);
    // The left axis is as wide as its widest label, "-100", plus 8 pixels. The plot leaves room
    // for the title above and the bar labels below, and nothing is drawn beyond the title when no
    // room is left.
    const int axis = fm.horizontalAdvance(QStringLiteral("-100")) + 8;
    const QRect plot(axis, fm.height() + 8, width() - axis - 8, height() - 2 * fm.height() - 20);
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    // Maps a percentage to a y coordinate: 100 at the top, 0 in the middle, -100 at the bottom,
    // with values beyond clamped. On a 200-pixel plot, 50 lies 50 pixels below the top.
    const auto y = [&](double v) { return plot.top() + (100 - std::clamp(v, -100.0, 100.0)) / 200 * plot.height(); };
    p.setPen(Qt::lightGray);
    // Grid lines come every 50 % with the number at the left; the pen turns black for each label
    // and back to grey for the next line.
    for (int v = -100; v <= 100; v += 50) {
        p.drawLine(plot.left(), static_cast<int>(y(v)), plot.right(), static_cast<int>(y(v)));
        p.setPen(Qt::black);
        p.drawText(QRect(0, static_cast<int>(y(v)) - fm.height() / 2, axis - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
        p.setPen(Qt::lightGray);
    }
    p.setPen(Qt::black);
    p.drawRect(plot);
    const TStateColours colours = StateColoursOf(ViewSettings());
    const int n = static_cast<int>(bars_.size());
    for (int i = 0; i < n; ++i) {
        // Each bar takes the middle 70 % of its 1/n slot and runs from the zero line to its value.
        // It is at least one pixel high, so a zero gain still shows, and is coloured by its state.
        const double left = plot.left() + plot.width() * (i + 0.15) / n;
        const double w = plot.width() * 0.7 / n;
        const double top = std::min(y(0), y(bars_[i].Value)), bottom = std::max(y(0), y(bars_[i].Value));
        p.fillRect(QRectF(left, top, w, std::max(bottom - top, 1.0)), StateColour(bars_[i].State, colours));
    }
    // Every label that fits under its bar, the others left out.
    int lastRight = -1;
    for (int i = 0; i < n; ++i) {
        const int centre = plot.left() + static_cast<int>(plot.width() * (i + 0.5) / n);
        const int tw = fm.horizontalAdvance(bars_[i].Label);
        if (centre - tw / 2 <= lastRight)
            continue;
        p.drawText(centre - tw / 2, plot.bottom() + fm.ascent() + 4, bars_[i].Label);
        lastRight = centre + tw / 2 + 4;
    }
}

// Builds the widgets in layout order, with the two checkboxes and the chart in PHidden, which
// stays hidden until Shift+Alt+F4. It ends by clearing the view, which also sets the verdict's
// navy text colour again.
TTraditionalAnalysisForm::TTraditionalAnalysisForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TraditionalAnalysisForm"));
    setWindowTitle(QStringLiteral("Traditional Analysis"));
    auto *layout = new QVBoxLayout(this);
    Gauge = new TGainGauge(this);
    Gauge->setMinimumHeight(56);
    LReasons = new QLabel(this);
    LReasons->setWordWrap(true);
    PPassFailGrade = new QLabel(QStringLiteral("Pass/Fail"), this);
    PPassFailGrade->setAlignment(Qt::AlignCenter);
    PPassFailGrade->setAutoFillBackground(true);
    QFont big = PPassFailGrade->font();
    big.setPointSize(28);
    big.setBold(true);
    PPassFailGrade->setFont(big);
    QPalette navy = PPassFailGrade->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    PPassFailGrade->setPalette(navy);
    // The minimum height follows the 28-point bold font, so the verdict is not clipped.
    PPassFailGrade->setMinimumHeight(QFontMetrics(big).height() + 12);
    LPCS = new QLabel(this);
    LBarGain = new QLabel(this);
    LPCS->setWordWrap(true);
    LBarGain->setWordWrap(true);
    BBPrint = new QPushButton(QStringLiteral("&Print"), this);
    MDeviations = new QPlainTextEdit(this);
    MDeviations->setReadOnly(true);
    MDeviations->setLineWrapMode(QPlainTextEdit::NoWrap);
    MDeviations->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    PHidden = new QWidget(this);
    auto *hidden = new QVBoxLayout(PHidden);
    CBModuleDeviations = new QCheckBox(QStringLiteral("Module Deviations"), PHidden);
    CBDetailed = new QCheckBox(QStringLiteral("Detailed deviations"), PHidden);
    PrintChart = new TGainChart(PHidden);
    hidden->addWidget(CBModuleDeviations);
    hidden->addWidget(CBDetailed);
    hidden->addWidget(PrintChart, 1);
    PHidden->hide();

    auto *verdictRow = new QHBoxLayout;
    verdictRow->addWidget(PPassFailGrade, 1);
    verdictRow->addWidget(BBPrint, 0, Qt::AlignRight | Qt::AlignBottom);
    layout->addWidget(Gauge);
    layout->addWidget(LReasons);
    layout->addLayout(verdictRow);
    layout->addWidget(LPCS);
    layout->addWidget(LBarGain);
    layout->addWidget(MDeviations, 1);
    layout->addWidget(PHidden, 1);
    // Either checkbox rebuilds the view with the new options.
    connect(CBModuleDeviations, &QCheckBox::toggled, this, [this] { Redisplay(); });
    connect(CBDetailed, &QCheckBox::toggled, this, [this] { Redisplay(); });
    // Print hands PrintFromView a callback that paints the report through PrintPaintedDocument
    // into PrintTraditionalReport.
    connect(BBPrint, &QPushButton::clicked, this, [this] {
        PrintFromView(this, windowTitle(), [this](QPrinter &printer) {
            PrintPaintedDocument(printer, [this](QPainter &p, QPrinter &pr) { PrintTraditionalReport(p, pr); });
        });
    });
    resize(560, 480);
    ClearTraditionalAnalysis();
}

void TTraditionalAnalysisForm::ShowTraditionalAnalysis(const polyscan *store, int index)
{
    store_ = store;
    index_ = index;
    Redisplay();
}

void TTraditionalAnalysisForm::Redisplay()
{
    // Nothing is shown until ShowTraditionalAnalysis gives a store and a non-negative index; after
    // ClearTraditionalAnalysis the checkboxes change nothing.
    if (!store_ || index_ < 0)
        return;
    shown_ = TraditionalView(store_, index_, ViewSettings(), CBModuleDeviations->isChecked(), CBDetailed->isChecked());
    {
        // The blocker stops setChecked from firing toggled, which would call Redisplay again in
        // the middle of this call. When the view forces module deviations, the box is ticked and
        // disabled; a later view that does not force them leaves it ticked but enabled.
        const QSignalBlocker block(CBModuleDeviations);
        if (shown_.ModuleDeviationsForced)
            CBModuleDeviations->setChecked(true);
        CBModuleDeviations->setEnabled(!shown_.ModuleDeviationsForced);
    }
    const TStateColours colours = StateColoursOf(ViewSettings());
    Gauge->Light(shown_.Lamp.Zone, StateColour(shown_.Lamp.State, colours));
    LReasons->setText(shown_.Reasons.join(u'\n'));
    PPassFailGrade->setText(shown_.Verdict);
    QPalette palette = PPassFailGrade->palette();
    // The verdict's background is the pass or fail state colour from the view settings; only the
    // Window role changes, so the navy text stays.
    palette.setColor(QPalette::Window, StateColour(shown_.Pass ? bsPass : bsFail, colours));
    PPassFailGrade->setPalette(palette);
    LPCS->setText(shown_.Pcs);
    LBarGain->setText(shown_.BarGain);
    MDeviations->setPlainText(shown_.Deviations.join(u'\n'));
    PrintChart->SetBars(shown_.Chart);
}

void TTraditionalAnalysisForm::ClearTraditionalAnalysis()
{
    store_ = nullptr;
    index_ = -1;
    shown_ = TTraditionalView{};
    Gauge->Light(-1, QColor());
    LReasons->clear();
    PPassFailGrade->clear();
    // Resetting the palette drops the pass/fail background and the navy text with it, so navy is
    // set again afterwards.
    PPassFailGrade->setPalette(QPalette());
    QPalette navy = PPassFailGrade->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    PPassFailGrade->setPalette(navy);
    LPCS->clear();
    LBarGain->clear();
    MDeviations->clear();
    PrintChart->SetBars({});
}

void TTraditionalAnalysisForm::PrintTraditionalReport(QPainter &painter, QPrinter &printer)
{
    // The date and time in the report are those of printing, not of the scan.
    PrintTextLines(painter, printer,
                   TraditionalReportText(store_, index_, ViewSettings(), QDateTime::currentDateTime()));
}

void TTraditionalAnalysisForm::keyPressEvent(QKeyEvent *event)
{
    // Shift and Alt must both be held, and other modifiers are allowed too; the key toggles the
    // hidden panel and is not passed on.
    if ((event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) == (Qt::ShiftModifier | Qt::AltModifier)
        && event->key() == Qt::Key_F4) {
        PHidden->setVisible(!PHidden->isVisible());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PrintTextLines(QPainter &painter, QPrinter &printer, const QStringList &lines)
{
    // The painter's state is saved and restored, so the font change does not outlast the call.
    painter.save();
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    painter.setFont(font);
    // Metrics are taken at the printer's resolution, so the line spacing matches what is printed.
    const QFontMetrics fm(font, &printer);
    const QRect page = painter.viewport();
    int y = fm.ascent();
    for (const QString &line : lines) {
        // A new page starts when a line's descent would pass the viewport's bottom, and y restarts
        // at the ascent so that the first line sits at the page top.
        if (y + fm.descent() > page.height()) {
            if (!printer.newPage())
                throw std::runtime_error("The printer could not start a new page");
            y = fm.ascent();
        }
        painter.drawText(0, y, line);
        y += fm.lineSpacing();
    }
    painter.restore();
}
