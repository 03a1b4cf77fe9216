/*
 * Builds the about box. OwnVersionInfo turns the build's version numbers into a TVersionInfo,
 * which TAboutBoxDlg reads once at creation. Fill writes its texts into a fresh TAboutBox, and
 * Execute shows that box modally. TAboutBox places its labels at fixed pixel positions. Its event
 * filter turns a press on the program icon into OnIconClick, and a drag of the icon onto the
 * hidden panel into OnEasterEgg; the icon can only be dragged after a double click.
 */
#include "AboutDlg.h"

#include "TextFormat.h"
#include "Version.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace {

// The drag carries only this format, with empty data. The hidden panel accepts only drags with
// this format, so nothing dragged in from elsewhere reaches OnEasterEgg.
constexpr auto kIconMime = "application/x-qelvar-about-icon";

QString VersionNumbersText(const std::array<int, 4> &v)
{
    return Format(QStringLiteral("%d.%d.%d.%d"), {v[0], v[1], v[2], v[3]});
}

// Top-left alignment makes wrapped description and comment text start at the top of its
// fixed-height box.
QLabel *MakeLabel(QWidget *parent, int x, int y, int w, int h, bool wrap = false)
{
    auto *label = new QLabel(parent);
    label->setGeometry(x, y, w, h);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

TVersionInfo OwnVersionInfo()
{
    TVersionInfo info;
    const TVersionNumbers v = OwnVersionNumbers();
    // A negative major number means the build gave no version: Present stays false, and Fill
    // leaves every version line empty.
    if (v.Major < 0)
        return info;
    info.Present = true;
    info.ProductVersion = {v.Major, v.Minor, v.Release, v.Build};
    info.FileVersion = info.ProductVersion;
#ifndef NDEBUG
    // Builds without NDEBUG report the Debug flag, which BuildFlagsText shows as "Debug ".
    info.Flags = 0x1;
#endif
    info.Language = 0x0409;
#ifdef QV_LEGAL_COPYRIGHT
    info.Copyright = QStringLiteral(QV_LEGAL_COPYRIGHT);
#endif
    return info;
}

QString BuildFlagsText(uint32_t flags)
{
    if (flags == 0)
        return QString();
    // The table sets the output order, not bit order: flags 0x3 give "Build Flags: Debug
    // Pre-release ", with a trailing space. A bit outside the table, such as 0x40 alone, gives
    // just "Build Flags: ".
    static const std::pair<uint32_t, const char *> names[] = {
        {0x1, "Debug "}, {0x10, "Inferred "}, {0x4, "Patched "}, {0x2, "Pre-release "}, {0x8, "Private "}, {0x20, "Special "}};
    QString text = QStringLiteral("Build Flags: ");
    for (const auto &[bit, name] : names)
        if (flags & bit)
            text += QLatin1String(name);
    return text;
}

QString LanguageName(uint16_t language)
{
    switch (language) {
    case 0x0409: return QStringLiteral("English (United States)");
    case 0x0809: return QStringLiteral("English (United Kingdom)");
    case 0x0407: return QStringLiteral("German (Germany)");
    case 0x040C: return QStringLiteral("French (France)");
    case 0x0410: return QStringLiteral("Italian (Italy)");
    case 0x0413: return QStringLiteral("Dutch (Netherlands)");
    case 0x040A: return QStringLiteral("Spanish (Spain)");
    case 0x0000: return QStringLiteral("Language Neutral");
    default: return QString();
    }
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    // Every child below is placed at absolute coordinates that assume this size and font.
    setFixedSize(298, 281);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    setFont(font);

    MainPanel = new QFrame(this);
    MainPanel->setGeometry(8, 8, 281, 225);
    MainPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    MainPanel->setLineWidth(2);

    ProgIcon = new QLabel(MainPanel);
    ProgIcon->setGeometry(8, 8, 41, 41);
    ProgIcon->setScaledContents(true);
    ProgIcon->setPixmap(QApplication::windowIcon().pixmap(41, 41));
    // The dialog watches the icon's mouse events itself; see eventFilter.
    ProgIcon->installEventFilter(this);

    ProdName = MakeLabel(MainPanel, 58, 16, 215, 16);
    ProdVers = MakeLabel(MainPanel, 2, 64, 277, 16);
    FileVers = MakeLabel(MainPanel, 2, 80, 277, 16);
    Language = MakeLabel(MainPanel, 2, 96, 277, 16);
    Flags = MakeLabel(MainPanel, 2, 112, 277, 16);
    Copyright = MakeLabel(MainPanel, 2, 128, 277, 16);
    Description = MakeLabel(MainPanel, 2, 143, 277, 34, true);
    Comments = MakeLabel(MainPanel, 2, 176, 277, 47, true);

    HiddenPanel = new QFrame(this);
    HiddenPanel->setGeometry(8, 248, 65, 25);
    HiddenPanel->setFrameStyle(QFrame::NoFrame);
    // The panel has no frame and no text, so it is invisible; it exists only to take drops of the
    // icon.
    HiddenPanel->setAcceptDrops(true);
    HiddenPanel->installEventFilter(this);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(208, 248, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(OKButton, HiddenPanel);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ProgIcon) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // Once armed by a double click, dragging stays armed for the box's life, so every
            // later press starts a drag instead of calling OnIconClick.
            iconDraggable_ = true;
            return true;
        case QEvent::MouseButtonPress:
            if (iconDraggable_) {
                auto *drag = new QDrag(ProgIcon);
                auto *mime = new QMimeData;
                mime->setData(QLatin1String(kIconMime), QByteArray());
                drag->setMimeData(mime);
                drag->exec(Qt::MoveAction);
                return true;
            }
            if (OnIconClick)
                OnIconClick();
            return true;
        default:
            break;
        }
    } else if (watched == HiddenPanel) {
        if (event->type() == QEvent::DragEnter) {
            auto *enter = static_cast<QDragEnterEvent *>(event);
            if (enter->mimeData()->hasFormat(QLatin1String(kIconMime))) {
                enter->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            if (drop->mimeData()->hasFormat(QLatin1String(kIconMime))) {
                drop->acceptProposedAction();
                if (OnEasterEgg)
                    OnEasterEgg();
                return true;
            }
        }
    }
    // Events on other objects, and unhandled ones on these two, go to the base class.
    return QDialog::eventFilter(watched, event);
}

TAboutBoxDlg::TAboutBoxDlg(QObject *parent) : QObject(parent), info_(OwnVersionInfo())
{
    Font = QFont(QStringLiteral("Arial"));
    Font.setPixelSize(14);
}

QString TAboutBoxDlg::FileVersion() const
{
    return info_.Present ? VersionNumbersText(info_.FileVersion) : QString();
}

void TAboutBoxDlg::Fill(TAboutBox &box) const
{
    box.setFont(Font);
    // Without a ProductName, the application's display name fills both the title and the name
    // label.
    const QString product = ProductName.isEmpty() ? QApplication::applicationDisplayName() : ProductName;
    box.setWindowTitle(QStringLiteral("About ") + product);
    box.ProdName->setText(product);
    // Each value says what it is: two version numbers side by side read
    // as one repeated. A value that is not there leaves its line empty.
    const auto labelled = [](const QString &label, const QString &value) {
        return value.isEmpty() ? QString() : label + QStringLiteral(": ") + value;
    };
    box.ProdVers->setText(labelled(QStringLiteral("Product Version"),
                                   info_.Present ? VersionNumbersText(info_.ProductVersion) : QString()));
    box.FileVers->setText(labelled(QStringLiteral("File Version"), FileVersion()));
    box.Language->setText(
        labelled(QStringLiteral("Language"), info_.Present ? LanguageName(info_.Language) : QString()));
    // No labelled() here, because BuildFlagsText already begins with its own "Build Flags: ".
    box.Flags->setText(info_.Present ? BuildFlagsText(info_.Flags) : QString());
    box.Copyright->setText(info_.Present ? info_.Copyright : QString());
    box.Description->setText(Description);
    box.Comments->setText(Comments);
    // The callbacks are copied, so assigning new ones after Fill does not change an open box.
    box.OnEasterEgg = OnEasterEgg;
    box.OnIconClick = OnIconClick;
}

bool TAboutBoxDlg::Execute(QWidget *parent)
{
    // Without a parent, the box centres over nothing new but belongs to the active window. It
    // lives on the stack, so it is destroyed as soon as exec returns.
    TAboutBox box(parent ? parent : QApplication::activeWindow());
    Fill(box);
    return box.exec() == QDialog::Accepted;
}
