/*
 * Builds and drives a window that shows a large pass/fail verdict for a scan store, with the
 * decoded code, a grid of plug-in states, a findings panel, a quiet-zone panel and an instruction
 * line. UpdatePassFail and RefreshPluginGrid record their inputs, work out the texts into shown_
 * through PassFailView or ShowMisc, and then Draw puts shown_ and gridStates_ on screen.
 * SetTargetMode moves panels between two layouts and works the texts out again. PlacePanels sizes
 * the grid and the panel heights after each draw, mode change and resize, and ClearPassFail
 * empties the store, the view and the grid together.
 */
#include "passfail.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Colors.h"
#include "settings.h"
#include "viewsettings.h"

namespace {

// An invalid colour turns auto-fill off and puts back the default window colour, so the widget
// looks unpainted; a valid colour fills its background.
void Paint(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(colour.isValid());
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour.isValid() ? colour : QPalette().color(QPalette::Window));
    widget->setPalette(palette);
}

// Size and boldness are set together, so a call without bold clears any boldness the widget had.
void SetFontSize(QWidget *widget, int points, bool bold = false)
{
    QFont font = widget->font();
    font.setPointSize(points);
    font.setBold(bold);
    widget->setFont(font);
}

QLabel *Panel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    return label;
}

} // namespace

// The widgets go in the standard order first, then the CustomPassFail setting (1 means target
// mode) picks the mode. modeSet_ is still false here, so this first SetTargetMode rearranges even
// for the standard mode. ClearPassFail comes last, so the window opens empty with one blank grid
// row.
TPassFailForm::TPassFailForm(TPluginResults &results, QWidget *parent) : QWidget(parent, Qt::Window), results_(results)
{
    setObjectName(QStringLiteral("PassFailForm"));
    setWindowTitle(QStringLiteral("Pass/Fail"));
    resize(420, 380);
    auto *layout = new QVBoxLayout(this);
    PCode = Panel(this);
    SetFontSize(PCode, 12, true);
    // Column 0 holds a colour cell per plug-in state, column 1 the description and column 2 the
    // output. Headers, editing, selection and scroll bars are off because PlacePanels gives the
    // grid room for every row.
    SGPluginResults = new QTableWidget(0, 3, this);
    SGPluginResults->setObjectName(QStringLiteral("SGPluginResults"));
    SGPluginResults->horizontalHeader()->hide();
    SGPluginResults->verticalHeader()->hide();
    SGPluginResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGPluginResults->setSelectionMode(QAbstractItemView::NoSelection);
    SGPluginResults->setFocusPolicy(Qt::NoFocus);
    SGPluginResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SGPluginResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PPassFailGrade = new QWidget(this);
    auto *verdict = new QVBoxLayout(PPassFailGrade);
    PPassFail = new QLabel(PPassFailGrade);
    PPassFail->setAlignment(Qt::AlignCenter);
    PPassFail->setWordWrap(true);
    SetFontSize(PPassFail, 36, true);
    LGrade = new QLabel(PPassFailGrade);
    LGrade->setAlignment(Qt::AlignCenter);
    SetFontSize(LGrade, 14);
    verdict->addWidget(PPassFail, 1);
    verdict->addWidget(LGrade);
    PMisc = Panel(this);
    PMargins = Panel(this);
    LInstruct = new QLabel(this);
    LInstruct->setAlignment(Qt::AlignCenter);
    LInstruct->setWordWrap(true);
    layout->addWidget(PCode);
    layout->addWidget(SGPluginResults);
    layout->addWidget(PMisc);
    layout->addWidget(PPassFailGrade, 1);
    layout->addWidget(PMargins);
    layout->addWidget(LInstruct);
    SetTargetMode(ViewSettings().CustomPassFail == 1);
    PlacePanels();
    ClearPassFail();
}

TSummaryStates TPassFailForm::States() const
{
    // Worked out again on each call from store_ and index_; store_ is null after ClearPassFail.
    return SummaryStates(store_, index_, &results_, ViewSettings());
}

void TPassFailForm::UpdatePassFail(const polyscan *store, int index)
{
    store_ = store;
    index_ = index;
    shown_ = PassFailView(store, ViewSettings(), target_, States());
    Draw();
}

void TPassFailForm::RefreshPluginGrid()
{
    const TSummaryStates summary = States();
    gridStates_ = summary.PluginStates;
    const qsizetype rows = summary.PluginStates.size();
    // At least one row stays, so the grid keeps its height without plug-ins: no states give one
    // blank row, three states give three rows.
    SGPluginResults->setRowCount(static_cast<int>(std::max<qsizetype>(rows, 1)));
    // clearContents keeps the rows; Draw makes the column 0 colour cells afresh.
    SGPluginResults->clearContents();
    for (int r = 0; r < rows; ++r) {
        SGPluginResults->setItem(r, 1, new QTableWidgetItem(summary.PluginDescriptions.value(r)));
        SGPluginResults->setItem(r, 2, new QTableWidgetItem(summary.PluginOutputs.value(r)));
    }
    // Only the findings depend on the plug-in states, so only Misc is replaced and the rest of
    // shown_ stays from the last UpdatePassFail.
    shown_.Misc = ShowMisc(summary, target_, ViewSettings().Warnings);
    Draw();
}

void TPassFailForm::ClearPluginGrid()
{
    gridStates_.clear();
    SGPluginResults->clearContents();
    SGPluginResults->setRowCount(1);
    PlacePanels();
}

void TPassFailForm::ClearPassFail()
{
    store_ = nullptr;
    index_ = 0;
    // The default view has an empty verdict, so Draw leaves the verdict and quiet-zone panels
    // uncoloured.
    shown_ = TPassFailView{};
    shown_.Margins.Text.clear();
    Draw();
    // Runs after Draw, so the colour cells Draw made from the old gridStates_ are taken away
    // again.
    ClearPluginGrid();
}

void TPassFailForm::SetTargetMode(bool on)
{
    // Returns early only after the first call has set the layout.
    if (target_ == on && modeSet_)
        return;
    modeSet_ = true;
    target_ = on;
    PCode->setVisible(!on);
    SGPluginResults->setVisible(!on);
    LGrade->setVisible(!on);
    // The cast relies on the QVBoxLayout the constructor made.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->removeWidget(PMisc);
    layout->removeWidget(PMargins);
    // The target mode puts the quiet zones at the top and the format at the
    // bottom, in big type; the standard mode the other way round.
    if (on) {
        layout->insertWidget(0, PMargins);
        layout->insertWidget(layout->indexOf(LInstruct), PMisc);
        PMisc->show();
    } else {
        // Standard mode: findings directly under the grid, quiet zones just above the instruction.
        layout->insertWidget(layout->indexOf(SGPluginResults) + 1, PMisc);
        layout->insertWidget(layout->indexOf(LInstruct), PMargins);
    }
    SetFontSize(PMisc, on ? 36 : 16);
    SetFontSize(PMargins, on ? 36 : 16);
    SetFontSize(PPassFail, on ? 30 : 36, true);
    // Three panels of two lines in big type.
    if (on)
        resize(std::max(width(), 640), std::max(height(), 600));
    // The texts differ by mode: what is shown is worked out again.
    if (store_)
        shown_ = PassFailView(store_, ViewSettings(), target_, States());
    PlacePanels();
    Draw();
}

void TPassFailForm::Draw()
{
    // Colours come from the settings at each draw, so a colour change shows on the next Draw
    // without working the view out again.
    const TStateColours colours = StateColoursOf(ViewSettings());
    // An empty verdict means no store is shown.
    const bool empty = shown_.Verdict.isEmpty();
    setWindowTitle(shown_.Caption);
    PCode->setText(shown_.Code);
    PPassFail->setText(shown_.Verdict);
    LGrade->setText(shown_.Grade);
    LInstruct->setText(shown_.Instruction);
    // The verdict panel is coloured only once every expected scan is in, as VerdictColoured says.
    Paint(PPassFailGrade, !empty && shown_.VerdictColoured ? StateColour(shown_.VerdictState, colours) : QColor());
    PMargins->setText(shown_.Margins.Text);
    Paint(PMargins, empty ? QColor() : StateColour(shown_.Margins.Pass ? bsPass : bsFail, colours));
    PMisc->setText(shown_.Misc.Shown ? shown_.Misc.Text : QString());
    Paint(PMisc, shown_.Misc.Shown ? StateColour(shown_.Misc.State, colours) : QColor());
    // Target mode always shows the findings panel; standard mode hides it when nothing was found.
    if (!target_)
        PMisc->setVisible(shown_.Misc.Shown);
    // State 0 gets the fail colour, 1 the pass colour and anything else, such as 2 for not
    // applicable, the warning colour. Rows past gridStates_ get an uncoloured cell, such as the
    // one blank row kept without plug-ins.
    for (int r = 0; r < SGPluginResults->rowCount(); ++r) {
        auto *cell = new QTableWidgetItem;
        if (r < gridStates_.size()) {
            const int state = gridStates_[r];
            cell->setBackground(StateColour(state == 0 ? bsFail : state == 1 ? bsPass : bsWarning, colours));
        }
        SGPluginResults->setItem(r, 0, cell);
    }
    PlacePanels();
}

void TPassFailForm::PlacePanels()
{
    QHeaderView *rows = SGPluginResults->verticalHeader();
    const int rowHeight = rows->defaultSectionSize();
    // The row height also makes the colour column square.
    SGPluginResults->setColumnWidth(0, rowHeight);
    int widest = 0;
    for (int r = 0; r < SGPluginResults->rowCount(); ++r)
        if (const QTableWidgetItem *item = SGPluginResults->item(r, 1))
            widest = std::max(widest, SGPluginResults->fontMetrics().horizontalAdvance(item->text()));
    // The widest description plus the window's point size and 8 pixels: a 120-pixel text at 9
    // points gives 137.
    SGPluginResults->setColumnWidth(1, widest + font().pointSize() + 8);
    const int rest = SGPluginResults->viewport()->width() - rowHeight - SGPluginResults->columnWidth(1);
    // The output column takes what is left of the viewport, but never less than 40 pixels.
    SGPluginResults->setColumnWidth(2, std::max(rest, 40));
    // Tall enough for every row, since the scroll bars are off.
    SGPluginResults->setFixedHeight(SGPluginResults->rowCount() * rowHeight + 2 * SGPluginResults->frameWidth());
    if (target_) {
        // A third of the room the instruction line and the spacing leave.
        const QMargins m = layout()->contentsMargins();
        // With a height of 600, margins of 11 and 11, an instruction of 17 and spacing 6, the room
        // is 600 - 22 - 17 - 18 = 543 and each third 181.
        const int room = height() - m.top() - m.bottom() - LInstruct->sizeHint().height() - 3 * layout()->spacing();
        // At least 1, so a very small window still gets a valid fixed height.
        const int third = std::max(room / 3, 1);
        PMargins->setFixedHeight(third);
        PMisc->setFixedHeight(third);
    } else {
        // Undoes the fixed heights of target mode, leaving a 48-pixel minimum.
        PMargins->setMinimumHeight(48);
        PMargins->setMaximumHeight(QWIDGETSIZE_MAX);
        PMisc->setMinimumHeight(48);
        PMisc->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void TPassFailForm::keyPressEvent(QKeyEvent *event)
{
    // Only Shift, Alt and Control are compared, so other modifiers such as the keypad flag do not
    // stop a match. Shift+Alt+F4 turns target mode on, Shift+Alt+F5 turns it off, and adding
    // Control matches neither.
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    if (mods == (Qt::ShiftModifier | Qt::AltModifier) && (event->key() == Qt::Key_F4 || event->key() == Qt::Key_F5)) {
        SetTargetMode(event->key() == Qt::Key_F4);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TPassFailForm::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, then the widths and heights follow the new size.
    QWidget::resizeEvent(event);
    PlacePanels();
}
