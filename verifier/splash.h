// TSplashScreen: the window shown while the verifier starts and from the
// about box: an animation, the product name and a tip.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QMovie;

// The four tips, in their order.
QStringList SplashTips();

class TSplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit TSplashScreen(QWidget *parent = nullptr);

    // Plays "splash.avi" (any animation Qt reads) from the program folder;
    // a missing or unreadable file is reported and start-up goes on.
    void StartSplashAnimation(bool timers);
    // Start-up has ended: a key or click may close the window now.
    void StartupFinished();
    // Shows a tip chosen at random (the same may come again).
    void ShowRandomTip();

    bool StartupDone = false;
    bool CloseRequested = false;
    QLabel *Animate1 = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Notice = nullptr;
    QLabel *PatronisingTip = nullptr;
    // Where the animation error goes (tests give their own).
    std::function<void(const QString &)> ShowMessage;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OperatorAction();
    QMovie *movie_ = nullptr;
};
