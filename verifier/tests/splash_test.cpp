// The splash window: its animation from the program folder, and how a key
// or click before and after start-up closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>

#include "qt_application.h"
#include "splash.h"

TEST(Splash, TheAnimationBesideTheProgramPlays)
{
    qv_test::EnsureApplication("splash_test");
    TSplashScreen splash;
    QStringList messages;
    splash.ShowMessage = [&](const QString &text) { messages << text; };
    // ShowMessage is replaced by a collector, so the test sees every message that starting the
    // animation would show; an empty list means it showed none.
    splash.StartSplashAnimation(false);
    EXPECT_EQ(messages, QStringList());
    QMovie *movie = splash.Animate1->movie();
    ASSERT_NE(movie, nullptr);
    // The animation must have 24 frames of 160 by 160 pixels, so a different file beside the
    // program fails here.
    EXPECT_EQ(movie->frameCount(), 24);
    EXPECT_EQ(movie->currentImage().size(), QSize(160, 160));
    // The first frame shows the label and its bars on the window's navy.
    const QImage frame = movie->currentImage();
    EXPECT_EQ(frame.pixelColor(2, 2), QColor(0, 0, 128));
    EXPECT_EQ(frame.pixelColor(20, 120), QColor(255, 255, 255));
    EXPECT_EQ(frame.pixelColor(34, 80), QColor(0, 0, 0));
}

// A key press during start-up only sets CloseRequested and leaves the window shown;
// StartupFinished then acts on that flag and hides it.
TEST(Splash, AKeyDuringStartUpClosesTheWindowWhenStartUpEnds)
{
    qv_test::EnsureApplication("splash_test");
    TSplashScreen splash;
    splash.show();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&splash, &key);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.CloseRequested);
    splash.StartupFinished();
    EXPECT_FALSE(splash.isVisible());
}

TEST(Splash, AfterStartUpAClickHidesTheWindowExceptOnTheTip)
{
    qv_test::EnsureApplication("splash_test");
    TSplashScreen splash;
    splash.show();
    splash.StartupFinished();
    const QPointF at(5, 5);
    // Both presses use the local point (5, 5), mapped to global coordinates from the widget that
    // receives the event.
    QMouseEvent onTip(QEvent::MouseButtonPress, at, splash.PatronisingTip->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(splash.PatronisingTip, &onTip);
    EXPECT_TRUE(splash.isVisible());
    // The press on the tip keeps the window open, and the tip's text is one of SplashTips.
    EXPECT_TRUE(SplashTips().contains(splash.PatronisingTip->text()));
    QMouseEvent onName(QEvent::MouseButtonPress, at, splash.ProductName->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(splash.ProductName, &onName);
    EXPECT_FALSE(splash.isVisible());
}
