// TSplashScreen: the window shown while the verifier starts; its pictures,
// tips and animation come with the unit that owns the window.
#pragma once

#include <QWidget>

class TSplashScreen : public QWidget {
public:
    explicit TSplashScreen(QWidget *parent = nullptr)
        : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("SplashScreen"));
        setFixedSize(472, 313);
        setStyleSheet(QStringLiteral("background-color: navy;"));
    }
    void StartSplashAnimation(bool timers) { (void)timers; }
    // Start-up has ended: a key or click may close the window now.
    void StartupFinished() { StartupDone = true; }
    bool StartupDone = false;
};
