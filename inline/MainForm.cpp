/*
 * Holds the main window and its helpers: a table model over the presenter's result rows, a log
 * window that mirrors TLogLines, a notes dialog, and the window with its actions, menus, tool bar
 * and status panels. Each command runs through a QAction into the TRunwatch presenter. Changed()
 * then reads the presenter's state (enabled actions, status texts, rows, selected row) and updates
 * the grid incrementally through TResultModel::Refresh. The presenter numbers rows from 1 and Qt
 * from 0, hence the +1 and -1 at every crossing. A factory makes the presenter from the window,
 * and the presenter is destroyed only after the grid and the model.
 */
#include "MainForm.h"

#include "EndSignals.h"

#include "AboutDlg.h"
#include "JobOptForm.h"
#include "SetupForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <array>

// --- grid ---

int TResultModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : rows_;
}

int TResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant TResultModel::data(const QModelIndex &index, int role) const
{
    // A row beyond Rows() shows nothing, for example while the model's count is ahead of the
    // presenter; a short row gives empty cells.
    const int gridRow = index.row() + 1;
    if (role == Qt::DisplayRole) {
        const auto &rows = p_.Rows();
        if (gridRow > static_cast<int>(rows.size()))
            return {};
        const QStringList &row = rows[static_cast<size_t>(index.row())];
        return index.column() < row.size() ? row[index.column()] : QString();
    }
    if (role == Qt::BackgroundRole)
        return p_.RowColour(gridRow);
    return {};
}

QVariant TResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    const QStringList header = p_.Header();
    // Sections without a header text show empty.
    return section < header.size() ? header[section] : QString();
}

int TResultModel::Refresh()
{
    const int rows = static_cast<int>(p_.Rows().size());
    const int columns = p_.ColumnCount();
    // The oldest rows that left the grid since, from its top.
    const int gone = p_.FirstCode() - firstCode_;
    // A full reset is needed when the column count changes, when the window moved backwards, when
    // every old row has gone, or when fewer rows remain than survived the removal.
    if (columns != columns_ || gone < 0 || (gone > 0 && gone >= rows_) || rows < rows_ - gone) {
        beginResetModel();
        rows_ = rows;
        columns_ = columns;
        firstCode_ = p_.FirstCode();
        endResetModel();
        return 0;
    }
    if (gone > 0) {
        // Worked through with rows_ 10, gone 3 and rows 9: rows 0..2 are removed, leaving rows_ 7,
        // and firstCode_ moves to 103.
        beginRemoveRows({}, 0, gone - 1);
        rows_ -= gone;
        firstCode_ += gone;
        endRemoveRows();
    }
    if (rows > rows_) {
        // Continuing the example, rows 7..8 are inserted, so rows_ becomes 9.
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }
    if (rows_ > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
    // The number of rows removed from the top, which Changed() needs to keep the view still; it is
    // 0 after a reset.
    return gone;
}

// --- log window and notes ---

TLogForm::TLogForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Log"));
    auto *layout = new QVBoxLayout(this);
    List = new QListWidget(this);
    // One line per item: the list is laid out without measuring each item.
    List->setUniformItemSizes(true);
    layout->addWidget(List);
    resize(520, 320);
}

void TLogForm::Follow(const TLogLines &log)
{
    // The list is trimmed to the log's own capacity, so the two stay equal.
    capacity_ = log.Capacity();
    List->clear();
    // The lines logged before Follow are copied first; the connections that follow carry each
    // later change.
    List->addItems(log.Lines());
    connect(&log, &TLogLines::Appended, this, &TLogForm::Append);
    connect(&log, &TLogLines::LastReplaced, this, &TLogForm::ReplaceLast);
    connect(&log, &TLogLines::Cleared, List, &QListWidget::clear);
    if (isVisible())
        List->scrollToBottom();
}

void TLogForm::Append(const QString &line)
{
    List->addItem(line);
    // The loop normally removes at most one item. takeItem hands the item back to the caller, so
    // it is deleted here.
    while (List->count() > capacity_)
        delete List->takeItem(0);
    // A hidden list is scrolled when it is shown: scrolling lays it out.
    if (isVisible())
        List->scrollToBottom();
}

void TLogForm::ReplaceLast(const QString &line)
{
    // This mirrors the log's rule of adding a line to an empty log.
    if (List->count() == 0)
        List->addItem(line);
    else
        List->item(List->count() - 1)->setText(line);
}

void TLogForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Appends made while hidden did not scroll, so the newest line is brought into view on each
    // show.
    List->scrollToBottom();
}

TFrmNotes::TFrmNotes(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Notes"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please enter any notes concerning this job:"), this));
    Memo = new QPlainTextEdit(this);
    // The filter catches Escape inside the memo.
    Memo->installEventFilter(this);
    layout->addWidget(Memo);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 260);
}

bool TFrmNotes::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the memo cancels the dialog, and the key is consumed.
    if (watched == Memo && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// --- main window ---

void RunAdvancedSetup(TRunwatch &presenter, QWidget *parent)
{
    // The window is refused without a message while a job runs or when no reader is present.
    if (presenter.Running() || !presenter.ReaderPresent())
        return;
    TSetupWindow window(presenter.Options(), presenter.Reader(), presenter.RunReader(), parent);
    // A job a remote command starts meanwhile needs the reader: the window
    // ends its capture and closes, keeping what was trained so far.
    const QMetaObject::Connection closing =
        QObject::connect(&presenter, &TRunwatch::JobStarting, &window, &QDialog::reject);
    window.exec();
    // The connection is only needed while the window's loop runs.
    QObject::disconnect(closing);
    // The training values are merged into the presenter's current options and handed back however
    // the window closed: OK, Cancel, or the reject from JobStarting.
    TJobOptions options = presenter.Options();
    window.TakeTrainingValues(options);
    presenter.TrainingChanged(options);
}

TForm1::TForm1(const PresenterFactory &make, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Qelvar Inline Verifier"));
    log_ = new TLogForm(this);
    presenter_ = make(*this);
    // Lines the presenter logged while it was being made are copied first; after that, the log
    // window follows each change.
    log_->Follow(presenter_->Log());
    // These are replaceable hooks; the F5 and F7 actions call them only when they are set.
    OnSetup = [this] { RunJobOptionsDialog(*presenter_, this); };
    OnAdvancedSetup = [this] { RunAdvancedSetup(*presenter_, this); };
    BuildActions();

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The status panels lie under the tool bar.
    auto *panels = new QFrame(central);
    auto *row = new QHBoxLayout(panels);
    row->setContentsMargins(4, 2, 4, 2);
    status_ = new QLabel(panels);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    total_ = new QLabel(panels);
    total_->setToolTip(QStringLiteral("Number of codes in this job"));
    failed_ = new QLabel(panels);
    failed_->setToolTip(QStringLiteral("Number of failed codes in this job"));
    for (QLabel *label : {status_, total_, failed_})
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    row->addWidget(status_, 1);
    row->addWidget(total_);
    row->addWidget(failed_);
    layout->addWidget(panels);

    model_ = new TResultModel(*presenter_, this);
    grid_ = new QTableView(central);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Qt emits entered only when mouse tracking is on.
    grid_->setMouseTracking(true);
    grid_->viewport()->installEventFilter(this);
    // Key presses on the grid reach eventFilter.
    grid_->installEventFilter(this);
    layout->addWidget(grid_, 1);
    setCentralWidget(central);

    connect(grid_, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { presenter_->OpenRow(index.row() + 1); });
    connect(grid_, &QTableView::entered, this, [this](const QModelIndex &index) {
        // The hand cursor appears over rows the presenter reports as failed.
        grid_->viewport()->setCursor(presenter_->RowFailed(index.row() + 1) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        // inChanged_ is set while Changed() moves the current index itself, so that move is not
        // sent back as the operator's choice.
        if (inChanged_ || !current.isValid())
            return;
        const int top = grid_->rowAt(0) + 1;
        // The rows that fit in the viewport, for example 440 px / 22 px = 20; dividing by at least
        // 1 avoids a zero row height.
        const int visible = grid_->viewport()->height() / std::max(1, grid_->rowHeight(0));
        // When the presenter refuses the row, Changed() redraws from the presenter's state,
        // including its selected row.
        if (!presenter_->SelectRow(current.row() + 1, visible, top))
            Changed();
    });
    resize(1000, 520);
    // The first draw, before any run.
    Changed();
}

TForm1::~TForm1()
{
    // The grid and its model read the presenter up to their own end (the
    // header view asks for its texts as it goes), so they go before it;
    // Changed() draws nothing once the model is gone, should the presenter's
    // last events reach the window.
    delete grid_;
    grid_ = nullptr;
    delete model_;
    model_ = nullptr;
    // The presenter goes last.
    presenter_.reset();
}

void TForm1::BuildActions()
{
    // Each action is a child of the window and is added to it, so its shortcut works even without
    // a menu entry, as with Ctrl+Alt+L for the log and ALUnPause, which only the pause button
    // uses.
    auto make = [this](const QString &text, const QKeySequence &keys, auto slot) {
        auto *action = new QAction(text, this);
        if (!keys.isEmpty())
            action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    TRunwatch &p = *presenter_;
    ALGo = make(QStringLiteral("Go"), QKeySequence(Qt::Key_F2), [&p] { p.Go(); });
    ALPause = make(QStringLiteral("Pause"), {}, [&p] { p.Pause(); });
    // The action's text is its name; the tooltip and icon text show "Continue".
    ALUnPause = make(QStringLiteral("ALUnPause"), {}, [&p] { p.Continue(); });
    ALUnPause->setToolTip(QStringLiteral("Continue"));
    ALUnPause->setIconText(QStringLiteral("Continue"));
    ALStop = make(QStringLiteral("Stop"), QKeySequence(Qt::Key_F4), [&p] { p.Stop(); });
    ALSummary = make(QStringLiteral("Summary..."), QKeySequence(Qt::Key_F6), [&p] { p.OpenSummary(); });
    ALDetect = make(QStringLiteral("Detect Reader"), QKeySequence(Qt::Key_F3), [&p] { p.InterfaceStartup(); });
    ALSetup = make(QStringLiteral("Setup..."), QKeySequence(Qt::Key_F5), [this] {
        if (OnSetup)
            OnSetup();
    });
    ALAdvancedSetup = make(QStringLiteral("Advanced Setup..."), QKeySequence(Qt::Key_F7), [this] {
        if (OnAdvancedSetup)
            OnAdvancedSetup();
    });
    ALTrack = make(QStringLiteral("Tracking"), {}, [&p] { p.ToggleTracking(); });
    ALTrack->setCheckable(true);
    ALTrack->setToolTip(QStringLiteral("Toggle scan display tracking"));
    // A shortcut only, with no visible text.
    ALShowLog = make(QString(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L), [this] {
        log_->show();
        log_->raise();
    });
    ALAbout = make(QStringLiteral("About..."), {}, [this] { ShowAbout(); });
    ALExit = make(QStringLiteral("Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(ALSummary);
    file->addAction(ALExit);
    QMenu *run = menuBar()->addMenu(QStringLiteral("&Run"));
    run->addAction(ALGo);
    run->addAction(ALPause);
    run->addAction(ALStop);
    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->addAction(ALDetect);
    options->addAction(ALSetup);
    options->addAction(ALAdvancedSetup);
    options->addAction(ALTrack);
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(ALAbout);

    QToolBar *bar = addToolBar(QStringLiteral("Tools"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(ALGo);
    // One button for Pause and Continue.
    pauseButton_ = new QToolButton(bar);
    pauseButton_->setDefaultAction(ALPause);
    bar->addWidget(pauseButton_);
    bar->addAction(ALStop);
    bar->addSeparator();
    bar->addAction(ALSummary);
    bar->addAction(ALDetect);
    bar->addAction(ALSetup);
    bar->addAction(ALAdvancedSetup);
    bar->addAction(ALTrack);
}

void TForm1::Changed()
{
    // The model is null once the destructor has started.
    if (!model_)
        return;
    inChanged_ = true;
    const TRunwatch &p = *presenter_;
    const TRunwatch::TActions a = p.Actions();
    ALGo->setEnabled(a.go);
    ALPause->setEnabled(a.pause);
    ALUnPause->setEnabled(a.unpause);
    ALStop->setEnabled(a.stop);
    ALSummary->setEnabled(a.summary);
    ALDetect->setEnabled(a.detect);
    ALSetup->setEnabled(a.setup);
    ALAdvancedSetup->setEnabled(a.advancedSetup);
    ALTrack->setChecked(p.Tracking());
    // The button's action is swapped only when it differs, and its text is set explicitly for
    // either action.
    QAction *pauseAction = a.pauseShowsContinue ? ALUnPause : ALPause;
    if (pauseButton_->defaultAction() != pauseAction) {
        pauseButton_->setDefaultAction(pauseAction);
        pauseButton_->setText(a.pauseShowsContinue ? QStringLiteral("Continue") : QStringLiteral("Pause"));
    }
    status_->setText(p.Status());
    total_->setText(p.TotalText());
    failed_->setText(p.FailedText());

    // The count is taken before Refresh, so widths are reset only when the number of columns
    // changes.
    const int columnsBefore = model_->columnCount();
    const int gone = model_->Refresh();
    // Without tracking, the rows in sight stay there while older ones leave
    // the grid above them.
    if (gone > 0 && !p.Tracking()) {
        QScrollBar *bar = grid_->verticalScrollBar();
        const int step = grid_->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                             ? 1
                             : grid_->verticalHeader()->defaultSectionSize();
        // For example, 3 rows gone with 22-pixel sections in per-pixel scrolling moves the bar up
        // by 66, which keeps the same rows in sight.
        bar->setValue(bar->value() - gone * step);
    }
    if (columnsBefore != model_->columnCount()) {
        // The default widths, widened where a header would be cut (the
        // header's font may be wider than the one the widths were made for).
        static constexpr std::array<int, 10> kWidths = {56, 60, 148, 82, 71, 75, 53, 81, 127, 88};
        QFont bold = grid_->horizontalHeader()->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const QStringList header = p.Header();
        for (int c = 0; c < model_->columnCount(); ++c) {
            // Columns past the ninth reuse the last width.
            const int width = c < 9 ? kWidths[static_cast<size_t>(c)] : kWidths[9];
            // For example, a header measuring 70 px in bold widens a 56 px default to 86.
            grid_->setColumnWidth(c, std::max(width, metrics.horizontalAdvance(header.value(c)) + 16));
        }
    }
    // A SelectedRow() of 0 gives row -1, an invalid index, so the current row stays as it is.
    const QModelIndex selected = model_->index(p.SelectedRow() - 1, 0);
    if (selected.isValid() && grid_->currentIndex().row() != selected.row()) {
        grid_->setCurrentIndex(selected);
        // The grid scrolls to the selection only with tracking on; otherwise the operator's scroll
        // position is kept.
        if (p.Tracking())
            grid_->scrollTo(selected);
    }
    inChanged_ = false;
}

void TForm1::ShowMessage(const QString &text, Box box)
{
    switch (box) {
    case Box::Error: QMessageBox::critical(this, windowTitle(), text); break;
    // The box offers only a Retry button.
    case Box::ErrorRetry: QMessageBox::critical(this, windowTitle(), text, QMessageBox::Retry); break;
    case Box::Warning: QMessageBox::warning(this, windowTitle(), text); break;
    case Box::Information: QMessageBox::information(this, windowTitle(), text); break;
    case Box::RunFailure: {
        // Shown without a loop of its own: the window goes on taking the
        // run's rows, and Stop stays in reach.
        auto *box = new QMessageBox(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
        // runBox_ is kept so RunFailureShown can tell whether the box is still up.
        runBox_ = box;
        break;
    }
    }
}

bool TForm1::RunFailureShown() const
{
    return runBox_ && runBox_->isVisible();
}

std::optional<QString> TForm1::AskJobName()
{
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QStringLiteral("Job Name"),
        QStringLiteral("Enter a job name: \r\n\r\nCancel or leave blank to use the \"default\" job\r\n"
                       "(which disables saving scan files)."),
        QLineEdit::Normal, QString(), &ok);
    // Cancel gives no value; OK with blank text gives an empty string. The prompt tells the
    // operator that both mean the default job.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> TForm1::AskNotes()
{
    TFrmNotes notes(this);
    // Cancel, and Escape in the memo, give no value.
    if (notes.exec() != QDialog::Accepted)
        return std::nullopt;
    return notes.Memo->toPlainText();
}

void TForm1::OpenDocument(const QString &path)
{
    // The system's default handler opens the file.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TForm1::CloseNow()
{
    // closeEvent accepts without asking the presenter.
    closeNow_ = true;
    close();
}

void TForm1::EndUnasked(const QString &cause)
{
    presenter_->EndUnasked(cause);
    // The boxes open now (the notes dialog, a message) close as by their
    // Cancel button; the presenter shows none from now on.
    TEndSignals::CloseWhatIsOpen();
}

void TForm1::ShowAbout()
{
    TAboutBoxDlg about(this);
    about.ProductName = QStringLiteral("Qelvar Inline Verifier");
    about.Comments = QStringLiteral("Interface for verifying barcodes inline");
    about.Execute(this);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The first activation starts the interfaces once the window is up.
    QTimer::singleShot(0, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        presenter_->Activate();
        QApplication::restoreOverrideCursor();
    });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The presenter may refuse the close, in which case the event is ignored and the window stays
    // open.
    if (closeNow_ || presenter_->CloseRequested()) {
        // The log dialog is closed with the window.
        log_->close();
        event->accept();
    } else {
        event->ignore();
    }
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Without a current index the row is -1, so row 0 is sent.
            presenter_->OpenRow(grid_->currentIndex().row() + 1);
            return true;
        }
        if (presenter_->Running()) {
            // While running the keys only scroll, and only without tracking.
            if (!presenter_->Tracking()) {
                QScrollBar *bar = grid_->verticalScrollBar();
                switch (key->key()) {
                case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
                case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
                case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
                case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
                default: break;
                }
            }
            // While running, every key on the grid is consumed, so the keyboard never moves the
            // current row; without tracking, only the page and arrow keys move the scroll bar.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
