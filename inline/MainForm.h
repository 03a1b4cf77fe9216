// The inline verifier's main window: menus, tool bar, status panels and the
// result grid, drawn from the presenter (TRunwatch); the log window; the
// job name and notes dialogs.
#pragma once

#include "MainFormRules.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMessageBox;
class QPlainTextEdit;
class QTableView;
class QToolButton;

// The grid over the presenter's rows.
class TResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TResultModel(const TRunwatch &presenter, QObject *parent = nullptr)
        : QAbstractTableModel(parent), p_(presenter)
    {}
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The rows that left the grid from its top since the last call.
    int Refresh();

private:
    const TRunwatch &p_;
    int rows_ = 0, columns_ = 0;
    int firstCode_ = 1;  // of the first row
};

// The log window: closing only hides it. It shows the lines of the log it
// follows, taking each change as it comes.
class TLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogForm(QWidget *parent = nullptr);
    void Follow(const TLogLines &log);
    QListWidget *List = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Append(const QString &line);
    void ReplaceLast(const QString &line);

    int capacity_ = TLogLines::kCapacity;
};

// "Notes": what the operator writes about the job at its end.
class TFrmNotes : public QDialog {
    Q_OBJECT
public:
    explicit TFrmNotes(QWidget *parent = nullptr);
    QPlainTextEdit *Memo = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The advanced setup window over the running reader; afterwards the
// training values go to the settings file.
void RunAdvancedSetup(TRunwatch &presenter, QWidget *parent);

class TForm1 : public QMainWindow, public IRunwatchView {
    Q_OBJECT
public:
    // The presenter is made by the window (it needs the window as its view).
    using PresenterFactory = std::function<std::unique_ptr<TRunwatch>(IRunwatchView &)>;
    explicit TForm1(const PresenterFactory &make, QWidget *parent = nullptr);
    ~TForm1() override;

    TRunwatch &Presenter() { return *presenter_; }
    TLogForm &LogForm() { return *log_; }
    QTableView *Grid() const { return grid_; }

    // The Setup and Advanced Setup windows (tests replace them).
    std::function<void()> OnSetup;
    std::function<void()> OnAdvancedSetup;

    // IRunwatchView
    void Changed() override;
    void ShowMessage(const QString &text, Box box) override;
    bool RunFailureShown() const override;
    std::optional<QString> AskJobName() override;
    std::optional<QString> AskNotes() override;
    void OpenDocument(const QString &path) override;
    void CloseNow() override;
    // A shutdown, a logout or Ctrl+C (cause: the signal's name): the job
    // ends as a STOP! ends it and the window closes, with no box left open
    // and none shown.
    void EndUnasked(const QString &cause);

    QAction *ALGo = nullptr, *ALPause = nullptr, *ALUnPause = nullptr, *ALStop = nullptr, *ALSummary = nullptr,
            *ALDetect = nullptr, *ALSetup = nullptr, *ALAdvancedSetup = nullptr, *ALTrack = nullptr,
            *ALShowLog = nullptr, *ALAbout = nullptr, *ALExit = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildActions();
    void ShowAbout();

    std::unique_ptr<TRunwatch> presenter_;
    TResultModel *model_ = nullptr;
    QTableView *grid_ = nullptr;
    QLabel *status_ = nullptr, *total_ = nullptr, *failed_ = nullptr;
    QToolButton *pauseButton_ = nullptr;
    QPointer<QMessageBox> runBox_;  // a RunFailure box, while it is up
    TLogForm *log_ = nullptr;
    bool closeNow_ = false;
    bool inChanged_ = false;
};
