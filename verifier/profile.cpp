#include "profile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "IniFiles.h"
#include "TextFormat.h"
#include "commandform.h"
#include "configure.h"
#include "forms.h"
#include "settings.h"
#include "viewsettings.h"
#include "viewprinting.h"

#include <cmath>

namespace {

const QColor kModulation(196, 220, 247);
const QColor kRMax(255, 128, 64);

} // namespace

// ---- the chart ----

TProfileChart::TProfileChart(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(360, 240);
}

void TProfileChart::SetView(const TProfileView &view)
{
    view_ = view;
    update();
}

void TProfileChart::SetRange(double from, double to)
{
    from_ = from;
    to_ = std::max(to, from + 1);
    update();
}

void TProfileChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Draw(painter, rect(), false, false);
}

void TProfileChart::Draw(QPainter &p, const QRect &area, bool printing, bool mono) const
{
    p.save();
    p.fillRect(area, Qt::white);
    const QFontMetrics fm = p.fontMetrics();
    int top = area.top() + 6;
    if (printing) {
        for (const QString &line : view_.Title) {
            p.drawText(QRect(area.left(), top, area.width(), fm.height()), Qt::AlignHCenter, line);
            top += fm.height();
        }
    }
    const bool topAxis = view_.SampleLength > 0;
    const QString topTitle = topAxis ? TopAxisTitle(from_, to_, view_.SampleLength, Imperial) : QString();
    if (topAxis)
        top += fm.height() + 4;
    const int left = area.left() + fm.horizontalAdvance(QStringLiteral("100 %")) + 10;
    const int legendWidth = printing ? 0 : fm.horizontalAdvance(QStringLiteral("Reflectance")) + 40;
    const QRect plot(left, top + 4, area.right() - left - legendWidth - 8, area.bottom() - top - 2 * fm.height() - 18);
    if (plot.width() <= 10 || plot.height() <= 10) {
        p.restore();
        return;
    }
    const double span = to_ - from_;
    const auto X = [&](double x) { return plot.left() + (x - from_) / span * plot.width(); };
    const auto Y = [&](double y) { return plot.bottom() - std::clamp(y, 0.0, 100.0) / 100 * plot.height(); };
    // Axes: 0 to 100 % on the left, samples at the bottom.
    p.setPen(Qt::lightGray);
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
    double step = 1;
    for (double power = 1; step * labels < span; power *= 10) {
        for (double factor : {1.0, 2.0, 5.0}) {
            step = factor * power;
            if (step * labels >= span)
                break;
        }
    }
    for (double x = std::ceil(from_ / step) * step; x <= to_; x += step) {
        const QString t = QString::number(static_cast<qint64>(x));
        p.drawText(static_cast<int>(X(x)) - fm.horizontalAdvance(t) / 2, plot.bottom() + fm.ascent() + 4, t);
    }
    p.drawText(QRect(plot.left(), plot.bottom() + fm.height() + 6, plot.width(), fm.height()), Qt::AlignHCenter,
               QStringLiteral("Samples"));
    if (topAxis)
        p.drawText(QRect(plot.left(), plot.top() - fm.height() - 4, plot.width(), fm.height()), Qt::AlignHCenter, topTitle);
    p.setClipRect(plot);
    // Margins: silver stairs.
    for (int i = 0; i + 1 < view_.Margins.size(); ++i) {
        const QPointF a = view_.Margins[i], b = view_.Margins[i + 1];
        if (a.y() > 0)
            p.fillRect(QRectF(QPointF(X(a.x()), Y(a.y())), QPointF(X(b.x()), Y(0))), QColor(0xC0, 0xC0, 0xC0));
    }
    if (ShowModulation && view_.Modulation.size() > 1) {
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
        const int from = std::max(0, static_cast<int>(std::floor(from_)) - 1);
        const int to = std::min(static_cast<int>(points.size()), static_cast<int>(std::ceil(to_)) + 2);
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
    p.setClipping(false);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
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

TProfileForm::TProfileForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ProfileForm"));
    setWindowTitle(QStringLiteral("Scan Reflectance Profile"));
    auto *layout = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    BUnZoom = new QPushButton(QStringLiteral("Un-zoom"), this);
    ZoomFactor = new QSlider(Qt::Horizontal, this);
    ZoomFactor->setRange(0, 1000);
    ZoomFactor->setPageStep(100);
    BPrint = new QPushButton(QStringLiteral("Print"), this);
    BCopy = new QPushButton(QStringLiteral("Copy"), this);
    CBShowReflectance = new QCheckBox(QStringLiteral("Static Reflectance"), this);
    CBDefects = new QCheckBox(QStringLiteral("Defects"), this);
    CBModulation = new QCheckBox(QStringLiteral("Modulation"), this);
    for (QWidget *w : std::initializer_list<QWidget *>{BUnZoom, ZoomFactor, BPrint, BCopy, CBShowReflectance, CBDefects, CBModulation})
        tools->addWidget(w, w == ZoomFactor ? 1 : 0);
    layout->addLayout(tools);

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

    const TIniFile ini(ViewSettings().UserIniPath);
    CBShowReflectance->setChecked(ini.ReadBool(QStringLiteral("Profile"), QStringLiteral("StaticReflectance"), false));
    CBDefects->setChecked(ini.ReadBool(QStringLiteral("Profile"), QStringLiteral("Defects"), false));
    CBModulation->setChecked(ini.ReadBool(QStringLiteral("Profile"), QStringLiteral("Modulation"), false));
    const auto options = [this] {
        ProfileChart->ShowDefects = CBDefects->isChecked();
        ProfileChart->ShowModulation = CBModulation->isChecked();
        PStatic->setVisible(CBShowReflectance->isChecked());
        if (CommandForm)
            CommandForm->StaticReflectanceOn = CBShowReflectance->isChecked();
        ProfileChart->update();
        UpdateStatistics();
    };
    options();
    for (QCheckBox *box : {CBShowReflectance, CBDefects, CBModulation})
        connect(box, &QCheckBox::toggled, this, options);
    connect(BUnZoom, &QPushButton::clicked, this, [this] { UnZoom(); });
    connect(ZoomFactor, &QSlider::valueChanged, this, [this] { ZoomFactorChange(); });
    connect(ZoomPosition, &QScrollBar::valueChanged, this, [this] { ZoomPositionChange(); });
    connect(BResetMinMax, &QPushButton::clicked, this, [this] { ResetStaticPanel(); });
    connect(BPrint, &QPushButton::clicked, this, [this] {
        const QString title = shown_.Title.size() > 1 ? shown_.Title[1] : QStringLiteral("Static Reflectance Graph");
        PrintFromView(this, title, [this](QPrinter &printer) {
            PrintPaintedDocument(printer, [this](QPainter &p, QPrinter &pr) { PrintProfile(p, pr); });
        });
    });
    connect(BCopy, &QPushButton::clicked, this, [this] {
        QImage image(640, 480, QImage::Format_RGB32);
        QPainter painter(&image);
        ProfileChart->Draw(painter, image.rect(), false, false);
        painter.end();
        QApplication::clipboard()->setImage(image);
    });
    resize(760, 420);
    ClearProfile();
}

TProfileForm::~TProfileForm()
{
    if (ViewSettings().UserIniPath.isEmpty())
        return;
    TIniFile ini(ViewSettings().UserIniPath);
    ini.WriteBool(QStringLiteral("Profile"), QStringLiteral("StaticReflectance"), CBShowReflectance->isChecked());
    ini.WriteBool(QStringLiteral("Profile"), QStringLiteral("Defects"), CBDefects->isChecked());
    ini.WriteBool(QStringLiteral("Profile"), QStringLiteral("Modulation"), CBModulation->isChecked());
}

bool TProfileForm::StaticReflectanceOn() const
{
    return CBShowReflectance->isChecked();
}

void TProfileForm::ShowScanProfile(const polyscan *store, int index)
{
    shown_ = ProfileView(store, index, ViewSettings());
    fractional_ = store && (store->flags & POLYSCAN_FRACGRADES);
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
    const reader_record *reader = CommandForm ? &CommandForm->ActiveReader : nullptr;
    shown_.SampleLength = reader && reader->SizeOfSample > 0 ? reader->SizeOfSample * 1e-6 : 0;
    ProfileChart->SetView(shown_);
    ProfileChart->SetRange(0, 1);
    ResetStaticPanel();
}

void TProfileForm::ResetStaticPanel()
{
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
    if (changed && staticMax_ >= staticMin_)
        PGrade->setText(StaticContrastText(staticMax_ - staticMin_, fractional, ViewSettings()));
}

void TProfileForm::UnZoom()
{
    const QSignalBlocker a(ZoomFactor), b(ZoomPosition);
    ZoomFactor->setValue(0);
    // Qt's scroll bar ends a page before its maximum: the whole profile in
    // view leaves nothing to scroll.
    ZoomPosition->setRange(0, 0);
    ZoomPosition->setValue(0);
    ZoomPosition->setPageStep(std::max(shown_.SampleCount, 1));
    ProfileChart->SetRange(0, std::max(shown_.SampleCount, 1));
    UpdateStatistics();
}

void TProfileForm::ZoomFactorChange()
{
    const int count = shown_.SampleCount;
    if (count <= 0)
        return;
    const double width = std::round(count - ZoomFactor->value() / 1000.0 * (count - 1));
    double from = ProfileChart->From();
    if (ZoomPosition->value() != 0)
        from = (ProfileChart->From() + ProfileChart->To()) / 2 - width / 2;
    from = std::clamp(from, 0.0, std::max(count - width, 0.0));
    ProfileChart->SetRange(from, from + width);
    const QSignalBlocker block(ZoomPosition);
    ZoomPosition->setRange(0, std::max(0, count - static_cast<int>(width)));
    ZoomPosition->setPageStep(std::max(1, static_cast<int>(width)));
    ZoomPosition->setSingleStep(ZoomPosition->pageStep() / 2 + 1);
    ZoomPosition->setValue(static_cast<int>(from));
    UpdateStatistics();
}

void TProfileForm::ZoomPositionChange()
{
    if (scrolling_)
        return;
    scrolling_ = true;
    const double width = ProfileChart->To() - ProfileChart->From();
    ProfileChart->SetRange(ZoomPosition->value(), ZoomPosition->value() + width);
    UpdateStatistics();
    scrolling_ = false;
}

void TProfileForm::UpdateStatistics()
{
    if (!CBShowReflectance->isChecked() || shown_.Reflectance.isEmpty())
        return;
    const TStretchStatistics s = StretchStatistics(shown_.Reflectance, ProfileChart->From(), ProfileChart->To());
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
    ProfileChart->Draw(painter, painter.viewport(), true, ViewSettings().PrintBW);
}
