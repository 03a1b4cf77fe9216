/*
 * Builds the user-data window and moves answers between its controls and a TFieldbookEntry.
 * ToControls copies the entry's ticks and combo choices into the widgets, and FromControls copies
 * them back before any check, so the entry always holds the state being judged. BuildControls
 * rebuilds the widgets from the definitions, and Ask fills them for one scan and runs the window
 * modally. Return in a combo box steps to the next valid box, while OK or Ctrl+Return checks the
 * boxes before closing. The window's place is read from the settings file when it is shown and
 * written back only if the operator moved or resized it.
 */
#include "FieldbookMain.h"

#include "IniFiles.h"
#include "Win1252.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// Convert between the entry's byte strings and Qt text through the Win1252 helpers.
QString Q(const std::string &bytes) { return Win1252ToString(bytes); }
std::string S(const QString &text) { return ToBytes(text); }
}  // namespace

// The widgets are children of the dialog. Each button that changes the entry is followed by
// ToControls, so the widgets show the entry's new state.
TFieldbookForm::TFieldbookForm(TFieldbookEntry &entry, const TFieldbookSettings &settings, QString settingsFile)
    : entry_(entry), settings_(settings), settingsFile_(std::move(settingsFile))
{
    setObjectName(QStringLiteral("TFieldbookForm"));
    setWindowTitle(QStringLiteral("Enter User Data"));
    resize(560, 360);
    PCode = new QLabel(this);
    PCode->setObjectName(QStringLiteral("PCode"));
    PCode->setAlignment(Qt::AlignCenter);
    PCode->setTextFormat(Qt::PlainText);
    PCode->setAutoFillBackground(true);
    PCode->setStyleSheet(QStringLiteral("background: green; color: lime; font-size: 16pt; font-weight: bold;"));
    PCode->setMinimumHeight(40);
    CLBInfo = new QListWidget(this);
    CLBInfo->setObjectName(QStringLiteral("CLBInfo"));
    GBComboBoxes = new QScrollArea(this);
    GBComboBoxes->setObjectName(QStringLiteral("GBComboBoxes"));
    GBComboBoxes->setWidgetResizable(true);

    BTickAll = new QPushButton(QStringLiteral("&Tick All"), this);
    BUntickAll = new QPushButton(QStringLiteral("&Untick All"), this);
    BDefaults = new QPushButton(QStringLiteral("De&faults"), this);
    BPrevious = new QPushButton(QStringLiteral("P&revious"), this);
    BBOK = new QPushButton(QStringLiteral("OK"), this);
    BBCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BBOK->setDefault(true);

    auto *middle = new QHBoxLayout;
    middle->addWidget(CLBInfo);
    middle->addWidget(GBComboBoxes, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BTickAll, BUntickAll, BDefaults, BPrevious})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(BBOK);
    buttons->addWidget(BBCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PCode);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);

    connect(BBOK, &QPushButton::clicked, this, [this] { BBOKClick(); });
    connect(BBCancel, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    connect(BTickAll, &QPushButton::clicked, this, [this] { entry_.SetAllTicks(true); ToControls(); });
    connect(BUntickAll, &QPushButton::clicked, this, [this] { entry_.SetAllTicks(false); ToControls(); });
    connect(BDefaults, &QPushButton::clicked, this, [this] { entry_.Defaults(); ToControls(); });
    // Previous reads the last result string back into the entry, then puts focus on the first
    // control so the operator starts again from the top.
    connect(BPrevious, &QPushButton::clicked, this, [this] {
        entry_.RestorePrevious();
        ToControls();
        FocusFirst();
    });
    BuildControls();
}

// Must run after the entry's own BuildControls. ToControls looks up the entry by control index, so
// the entry's vectors must already match the new definitions.
void TFieldbookForm::BuildControls()
{
    CLBInfo->clear();
    for (const TTickBoxDef &t : settings_.tickBoxes) {
        auto *item = new QListWidgetItem(Q(t.description), CLBInfo);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // A hidden list also sends FocusFirst on to the first combo box.
    CLBInfo->setVisible(!settings_.tickBoxes.empty());
    // Emptied before setWidget deletes the old area, so the vector never holds pointers to the
    // deleted boxes.
    FComboBoxes.clear();
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(4, 4, 4, 4);
    for (const TComboBoxDef &c : settings_.comboBoxes) {
        column->addWidget(new QLabel(Q(c.description), area));
        auto *combo = new QComboBox(area);
        combo->setObjectName(Q(c.name));
        for (const std::string &item : c.items)
            combo->addItem(Q(item));
        // Without entries the box is a plain edit box.
        combo->setEditable(c.editable || c.items.empty());
        // The filter lets eventFilter see Return and Enter in each box.
        combo->installEventFilter(this);
        column->addWidget(combo);
        FComboBoxes.push_back(combo);
    }
    column->addStretch();
    GBComboBoxes->setWidget(area);  // the old area and its boxes go
    GBComboBoxes->setVisible(!settings_.comboBoxes.empty());
    // With no combo boxes the list takes the whole row. Otherwise the list has a fixed width, and
    // the combo area takes the stretch.
    if (settings_.comboBoxes.empty())
        CLBInfo->setMaximumWidth(QWIDGETSIZE_MAX);
    else
        CLBInfo->setFixedWidth(249);
    ToControls();
}

// List item i stands for tick i and combo i for combo i. Pick-only boxes get their entry index,
// and -1 leaves no entry selected. Other boxes get their text.
void TFieldbookForm::ToControls()
{
    for (int i = 0; i < CLBInfo->count(); ++i)
        CLBInfo->item(i)->setCheckState(entry_.Ticked(static_cast<size_t>(i)) ? Qt::Checked : Qt::Unchecked);
    for (size_t i = 0; i < FComboBoxes.size(); ++i) {
        QComboBox *combo = FComboBoxes[i];
        if (entry_.PickOnly(i))
            combo->setCurrentIndex(entry_.ItemIndex(i));
        else
            combo->setEditText(Q(entry_.ComboText(i)));
    }
}

// The reverse of ToControls. It runs before every validity check, so the entry judges what is on
// screen.
void TFieldbookForm::FromControls()
{
    for (int i = 0; i < CLBInfo->count(); ++i)
        entry_.SetTicked(static_cast<size_t>(i), CLBInfo->item(i)->checkState() == Qt::Checked);
    for (size_t i = 0; i < FComboBoxes.size(); ++i) {
        if (entry_.PickOnly(i))
            entry_.SelectItem(i, FComboBoxes[i]->currentIndex());
        else
            entry_.SetComboText(i, S(FComboBoxes[i]->currentText()));
    }
}

// ToControls runs before exec, so the window opens on the entry's state for this scan. exec blocks
// until accept or reject.
bool TFieldbookForm::Ask(const QString &code, bool showCancel)
{
    PCode->setText(code);
    setWindowTitle(Q(settings_.description));
    BBCancel->setVisible(showCancel);
    ToControls();
    return exec() == QDialog::Accepted;
}

// LoadPosition's own setGeometry runs before shown_ is set, and moved_ is cleared afterwards. Only
// the operator's moves and resizes then count toward saving.
void TFieldbookForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    LoadPosition();
    moved_ = false;
    shown_ = true;
    BDefaults->setVisible(settings_.showDefaultsButton);
    const bool tickAll = settings_.showTickUntickAllButtons && !settings_.tickBoxes.empty();
    BTickAll->setVisible(tickAll);
    BUntickAll->setVisible(tickAll);
    FocusFirst();
}

void TFieldbookForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (shown_)
        moved_ = true;
}

void TFieldbookForm::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    if (shown_)
        moved_ = true;
}

void TFieldbookForm::reject()
{
    // Without Cancel the operator must answer: Escape and the close box do
    // nothing.
    if (BBCancel->isVisible())
        QDialog::reject();
}

void TFieldbookForm::FocusFirst()
{
    if (CLBInfo->isVisible())
        CLBInfo->setFocus();
    else if (!FComboBoxes.empty())
        FComboBoxes.front()->setFocus();
}

// Example with three boxes and focus in box 0: if box 0 is valid, focus moves to box 1 and false
// keeps the window open. Only with focus in the last box (2), or in none, are all boxes checked,
// and the first invalid one gets the focus.
bool TFieldbookForm::CheckCombos(int index)
{
    FromControls();
    // With no combo boxes, last is -1, so any index takes the full check, which then finds nothing
    // invalid.
    const int last = static_cast<int>(FComboBoxes.size()) - 1;
    if (index < 0 || index == last) {
        const int invalid = entry_.FirstInvalidCombo();
        if (invalid >= 0) {
            FComboBoxes[static_cast<size_t>(invalid)]->setFocus();
            QApplication::beep();
            return false;
        }
        return true;
    }
    if (entry_.ComboValid(static_cast<size_t>(index)))
        FComboBoxes[static_cast<size_t>(index) + 1]->setFocus();
    else
        QApplication::beep();
    return false;
}

// A box counts as focused also when focus is in a child, such as the line edit of an editable box.
// shown_ is cleared before accept, so the moves while closing do not set moved_.
void TFieldbookForm::BBOKClick()
{
    int focused = -1;
    for (size_t i = 0; i < FComboBoxes.size(); ++i)
        if (FComboBoxes[i]->hasFocus() || FComboBoxes[i]->isAncestorOf(QApplication::focusWidget()))
            focused = static_cast<int>(i);
    if (!CheckCombos(focused))
        return;
    if (moved_)
        SavePosition();
    shown_ = false;
    accept();
}

// Ctrl+Return closes like OK, but it checks every box whatever has the focus. Plain Return moves
// to the next box when this one is valid. Returning true consumes the key; false passes it on,
// which happens on the last box or an invalid one.
bool TFieldbookForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            for (size_t i = 0; i < FComboBoxes.size(); ++i) {
                if (FComboBoxes[i] != watched)
                    continue;
                if (key->modifiers() & Qt::ControlModifier) {
                    if (CheckCombos(-1)) {
                        if (moved_)
                            SavePosition();
                        shown_ = false;
                        accept();
                    }
                    return true;
                }
                FromControls();
                if (entry_.ComboValid(i) && i + 1 < FComboBoxes.size()) {
                    FComboBoxes[i + 1]->setFocus();
                    return true;
                }
                return false;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Without a settings file the window keeps its current geometry. Missing keys default to that
// geometry.
void TFieldbookForm::LoadPosition()
{
    if (settingsFile_.isEmpty())
        return;
    const TIniFile ini(settingsFile_);
    const QString section = QStringLiteral("Position");
    const QRect g = geometry();
    const StoredPlace stored{ini.ReadInteger(section, QStringLiteral("Left"), g.left()),
                             ini.ReadInteger(section, QStringLiteral("Top"), g.top()),
                             ini.ReadInteger(section, QStringLiteral("Width"), g.width()),
                             ini.ReadInteger(section, QStringLiteral("Height"), g.height())};
    // The window is modal: placed where no one sees it, it would hold the
    // host until a blind Return; the file may be another operator's.
    // The rectangle stored is the window's inside: its frame must fit too.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry().marginsRemoved(frame);
    setGeometry(PlaceOnScreen(stored, screens, minimumSizeHint()));
}

// Writes the inside geometry, the same rectangle LoadPosition reads back.
void TFieldbookForm::SavePosition()
{
    if (settingsFile_.isEmpty())
        return;
    TIniFile ini(settingsFile_);
    const QString section = QStringLiteral("Position");
    const QRect g = geometry();
    ini.WriteInteger(section, QStringLiteral("Top"), g.top());
    ini.WriteInteger(section, QStringLiteral("Left"), g.left());
    ini.WriteInteger(section, QStringLiteral("Width"), g.width());
    ini.WriteInteger(section, QStringLiteral("Height"), g.height());
}
