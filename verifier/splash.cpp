/*
 * Builds the start-up splash window: a fixed-size navy frameless window with an animation area on
 * the left and two sunken panels on the right, one holding the product name and notice, the other
 * a random tip. Closing is deferred: a key or click during start-up only records the request, and
 * StartupFinished then either hides the window or takes focus so the next key or click hides it.
 * Filters on the child widgets send their clicks through the same logic, except a click on the
 * tip, which draws another tip. If the animation file cannot be opened, the operator is told and
 * the window stays without it.
 */
#include "splash.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QRandomGenerator>
#include <QScreen>

#include "TextFormat.h"
#include "Version.h"

namespace {

// A word-wrapped label in 13-pixel lime Arial on a transparent background, placed inside `parent`,
// which owns it.
QLabel *MakeLabel(QWidget *parent, const QRect &geometry)
{
    auto *label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setWordWrap(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: lime; background: transparent;"));
    return label;
}

} // namespace

// Exactly four tips; ShowRandomTip draws its index with a fixed bound of 4 that matches this
// count.
QStringList SplashTips()
{
    return {QStringLiteral("Remember! To obtain the best results from your verifier, you should calibrate regularly."),
            QStringLiteral("Calibrating the verifier will improve the accuracy and consistency of your results."),
            QStringLiteral("For greatest accuracy, always average over several scans taken at different heights across the code"),
            QStringLiteral("If at first you don't succeed, Read The Fine (on-line) Manual!")};
}

TSplashScreen::TSplashScreen(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashScreen"));
    setFixedSize(472, 313);
    setAutoFillBackground(true);
    // With autoFillBackground set, the Window colour of this palette fills the window navy behind
    // every panel.
    QPalette navy = palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 0x80));
    setPalette(navy);

    // Covers the whole window so its raised panel edge draws the window's border.
    auto *frame = new QFrame(this);
    frame->setGeometry(rect());
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(2);

    Animate1 = new QLabel(this);
    Animate1->setGeometry(42, 26, 160, 160);
    auto *info = new QFrame(this);
    info->setObjectName(QStringLiteral("InfoPanel"));
    info->setGeometry(240, 16, 217, 105);
    info->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *tips = new QFrame(this);
    tips->setObjectName(QStringLiteral("TipPanel"));
    tips->setGeometry(240, 200, 217, 97);
    tips->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    ProductName = MakeLabel(info, QRect(8, 8, 200, 33));
    Notice = MakeLabel(info, QRect(8, 48, 152, 33));
    PatronisingTip = MakeLabel(tips, QRect(8, 8, 200, 80));
    // The version in full, as each scan's note records it.
    ProductName->setText(QStringLiteral("Qelvar Linear Verifier ") + OwnVersionText(4));
    Notice->setText(QStringLiteral("\u00A9 Qelvar. All rights reserved."));
    ShowRandomTip();

    // Clicks on a child go to that child, not to this window, so each child is filtered to let
    // eventFilter see them.
    for (QWidget *w : std::initializer_list<QWidget *>{info, tips, ProductName, Notice, PatronisingTip, Animate1, frame})
        w->installEventFilter(this);
    // Takes key presses once focused; StartupFinished gives the focus.
    setFocusPolicy(Qt::StrongFocus);
    // Centred on the primary screen; with no screen the window keeps its position.
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TSplashScreen::ShowRandomTip()
{
    const QStringList tips = SplashTips();
    // bounded(4) yields 0 to 3, one index per tip; a new draw may repeat the tip already shown.
    PatronisingTip->setText(tips.at(static_cast<int>(QRandomGenerator::global()->bounded(4))));
}

void TSplashScreen::StartSplashAnimation(bool timers)
{
    (void)timers; // the player keeps its own timing either way
    // The animation is read from beside the executable.
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/splash.avi");
    movie_ = new QMovie(file, QByteArray(), this);
    // On failure the movie is deleted and the member nulled, so no invalid movie is left attached
    // to Animate1.
    if (!movie_->isValid()) {
        const QString text = Format(QStringLiteral("An unhandled exception (%s, \"%s\") occurred opening \"%s\"; "),
                                    {QStringLiteral("EMovieError"), movie_->lastErrorString(), QFileInfo(file).absoluteFilePath()});
        delete movie_;
        movie_ = nullptr;
        // The ShowMessage callback, where set, takes the text in place of a modal warning.
        if (ShowMessage)
            ShowMessage(text);
        else
            QMessageBox::warning(nullptr, QApplication::applicationName(), text);
        return;
    }
    Animate1->setMovie(movie_);
    movie_->start();
}

// A close asked for during start-up takes effect now; otherwise focus lets the next key reach
// keyPressEvent.
void TSplashScreen::StartupFinished()
{
    StartupDone = true;
    if (CloseRequested)
        hide();
    else
        setFocus();
}

void TSplashScreen::OperatorAction()
{
    // While the application is closing down, the window hides at once even before start-up is
    // done.
    if (StartupDone || QCoreApplication::closingDown())
        hide();
    else
        CloseRequested = true;
}

void TSplashScreen::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    OperatorAction();
}

void TSplashScreen::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    OperatorAction();
}

bool TSplashScreen::eventFilter(QObject *watched, QEvent *event)
{
    // A press on any filtered child is consumed (true) so the child never handles it; other events
    // keep their default handling.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == PatronisingTip)
            ShowRandomTip();
        else
            OperatorAction();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
