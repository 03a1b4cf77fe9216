// The action prompt: after the lines were switched to their action levels
// it asks the operator whether they go back to their defaults. The run
// thread shows it without waiting and reads its answer later.
#pragma once

#include "Actions.h"

#include <QDialog>
#include <QPointer>

#include <atomic>

// What the prompt shows.
struct TActionPromptTexts {
    static constexpr const char *caption = "Action";
    static constexpr const char *question = "Hardware lines set, would you like to reset to defaults?";
    static constexpr const char *yes = "Yes";
    static constexpr const char *no = "No";
};

// The window: fixed size, on top; "Yes" the default button, "No" (or
// Escape) the cancel button.
class TActionWindow : public QDialog {
    Q_OBJECT
public:
    explicit TActionWindow(QWidget *parent = nullptr);
};

// The prompt of a window's thread; Show and Close may come from the run
// thread and are carried out there. Shown and the answer change at once,
// so that the run thread never waits for the window.
class TActionPrompt : public QObject, public IActionPrompt {
    Q_OBJECT
public:
    explicit TActionPrompt(QObject *parent = nullptr);
    ~TActionPrompt() override;

    void Show() override;
    bool Shown() const override { return shown_; }
    bool AnsweredYes() const override { return yes_; }
    void Close() override;

    // The window while it exists (tests answer it).
    TActionWindow *Window() const { return window_; }

private:
    void ShowWindow();
    void Answered(bool yes);

    std::atomic<bool> shown_ = false;
    std::atomic<bool> yes_ = false;
    QPointer<TActionWindow> window_;
};
