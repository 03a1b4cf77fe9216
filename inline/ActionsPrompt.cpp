/*
 * Shows the action question in a fixed, on-top dialog and carries requests from the run thread to
 * the prompt's own thread. Show and Close change shown_ at once and queue the window work. The
 * dialog's finished signal writes the answer and clears shown_, which the run thread polls through
 * Shown and AnsweredYes. The window is made on first show and reused after that.
 */
#include "ActionsPrompt.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TActionWindow::TActionWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(TActionPromptTexts::caption));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QString::fromLatin1(TActionPromptTexts::question));
    label->setObjectName(QStringLiteral("question"));
    layout->addWidget(label);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *yes = new QPushButton(QString::fromLatin1(TActionPromptTexts::yes));
    yes->setObjectName(QStringLiteral("yes"));
    yes->setDefault(true);
    auto *no = new QPushButton(QString::fromLatin1(TActionPromptTexts::no));
    no->setObjectName(QStringLiteral("no"));
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Yes accepts and No rejects; both end in QDialog::finished, which the prompt reads.
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
}

TActionPrompt::TActionPrompt(QObject *parent) : QObject(parent) {}

TActionPrompt::~TActionPrompt()
{
    delete window_;
}

void TActionPrompt::Show()
{
    // exchange lets only the first of several Show calls go on until the prompt is answered or
    // closed.
    if (shown_.exchange(true))
        return;
    // The answer is reset before queueing, so an earlier Yes is not read for this prompt.
    yes_ = false;
    QMetaObject::invokeMethod(this, &TActionPrompt::ShowWindow, Qt::QueuedConnection);
}

void TActionPrompt::ShowWindow()
{
    // Closed again before the window's thread came to it.
    if (!shown_)
        return;
    if (!window_) {
        window_ = new TActionWindow;
        // Connected once, when the window is made, so each close of the dialog reports exactly one
        // answer.
        connect(window_, &QDialog::finished, this, [this](int result) { Answered(result == QDialog::Accepted); });
    }
    window_->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().center() - window_->rect().center());
    window_->show();
    window_->raise();
}

void TActionPrompt::Answered(bool yes)
{
    // The answer is stored before shown_ clears, so a reader that sees the prompt closed reads
    // this answer.
    yes_ = yes;
    shown_ = false;
}

void TActionPrompt::Close()
{
    // The run thread sees the prompt closed at once; hiding the window waits for the prompt's
    // thread.
    shown_ = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Hidden, not answered: a prompt shown again meanwhile stays.
            if (window_ && !shown_)
                window_->hide();
        },
        Qt::QueuedConnection);
}
