/*
 * Edits the user-data settings held by a TFieldbookSetup on three tabs (general options, tick
 * boxes, combo boxes), handing each list change to setup_ at once and then rebuilding the lists
 * from setup_.settings through Refresh. The general tab's controls are filled once at construction
 * and copied back only on OK or Save. The combo box item memo is written back to the combo it
 * shows, tracked by lastComboIndex_, when it loses focus and before any step that moves, adds,
 * edits, loads or saves. While filling_ is set, the lists' change handlers ignore the signals that
 * rebuilding raises. All dialogs are reached through replaceable function members, so the flow can
 * run without windows.
 */
#include "FieldbookSetup.h"
#include "BoundedRead.h"

#include "Win1252.h"
#include "qmxkit_gui.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Turns the plug-in's Windows-1252 bytes into a QString for the widgets; ToBytes does the reverse
// when values go back into the settings.
QString Q(std::string_view bytes)
{
    return Win1252ToString(bytes);
}

QPushButton *Button(const QString &text, QWidget *parent)
{
    return new QPushButton(text, parent);
}

// Maps a stored desired state to the tristate check: 0 unticked, 1 ticked, anything else partially
// checked, so the "don't care" value 2 shows as the middle state.
Qt::CheckState Desired(int state)
{
    return state == 0 ? Qt::Unchecked : state == 1 ? Qt::Checked : Qt::PartiallyChecked;
}

}  // namespace

TFieldbookSetupDlg::TFieldbookSetupDlg(TFieldbookSetup &setup, QWidget *parent) : QDialog(parent), setup_(setup)
{
    setObjectName(QStringLiteral("TFieldbookSetupDlg"));
    setWindowTitle(QStringLiteral("Set Up User Data"));
    Pages = new QTabWidget(this);

    // General Info
    auto *general = new QWidget;
    EDescription = new QLineEdit(general);
    EDelimiter = new QLineEdit(general);
    // As long as the settings file may hold them.
    EDescription->setMaxLength(kFieldbookTextMax);
    EDelimiter->setMaxLength(kFieldbookTextMax);
    CBShowModal = new QCheckBox(QStringLiteral("Pop up every time"), general);
    CBShowDefaultsButton = new QCheckBox(QStringLiteral("Show 'Defaults' button"), general);
    // A doubled ampersand shows one literal "&" in the caption, since a single one marks the
    // keyboard shortcut.
    CBShowTickUntickAllButtons = new QCheckBox(QStringLiteral("Show 'Tick All' && 'Untick All' buttons"), general);
    CBOldUDTFormat = new QCheckBox(QStringLiteral("Save UDT in old format (for PX-4410)"), general);
    auto *generalForm = new QFormLayout(general);
    generalForm->addRow(QStringLiteral("Des&cription:"), EDescription);
    generalForm->addRow(QStringLiteral("Return Deli&miter:"), EDelimiter);
    for (QCheckBox *box : {CBShowModal, CBShowDefaultsButton, CBShowTickUntickAllButtons, CBOldUDTFormat})
        generalForm->addRow(box);
    Pages->addTab(general, QStringLiteral("General Info"));

    // Tick Box Settings
    auto *ticks = new QWidget;
    CLBSettings = new QListWidget(ticks);
    CLBSettings->setObjectName(QStringLiteral("CLBSettings"));
    CLBDesiredState = new QListWidget(ticks);
    CLBDesiredState->setObjectName(QStringLiteral("CLBDesiredState"));
    CLBDesiredState->setMaximumWidth(140);
    LDesiredState = new QLabel(QStringLiteral("Desired State:"), ticks);
    BAddCheckBox = Button(QStringLiteral("&Add"), ticks);
    BEditCheckBox = Button(QStringLiteral("&Edit"), ticks);
    BDeleteCheckBox = Button(QStringLiteral("&Delete"), ticks);
    BBCheckBoxUp = Button(QStringLiteral("\u2191"), ticks);
    BBCheckBoxDown = Button(QStringLiteral("\u2193"), ticks);
    CBCheckBoxDefaultOnNewScan = new QCheckBox(QStringLiteral("Default on new scan"), ticks);
    auto *tickGrid = new QGridLayout(ticks);
    tickGrid->addWidget(new QLabel(QStringLiteral("Tick Boxes:"), ticks), 0, 0);
    tickGrid->addWidget(LDesiredState, 0, 1);
    tickGrid->addWidget(CLBSettings, 1, 0);
    tickGrid->addWidget(CLBDesiredState, 1, 1);
    auto *tickButtons = new QVBoxLayout;
    for (QPushButton *b : {BAddCheckBox, BEditCheckBox, BDeleteCheckBox, BBCheckBoxUp, BBCheckBoxDown})
        tickButtons->addWidget(b);
    tickButtons->addStretch();
    tickGrid->addLayout(tickButtons, 1, 2);
    tickGrid->addWidget(CBCheckBoxDefaultOnNewScan, 2, 0, 1, 3);
    Pages->addTab(ticks, QStringLiteral("Tick Box Settings"));

    // Combo Box Settings
    auto *combos = new QWidget;
    LBComboBoxes = new QListWidget(combos);
    LBComboBoxes->setObjectName(QStringLiteral("LBComboBoxes"));
    LBComboBoxes->setToolTip(QStringLiteral("Ticked: a blank answer is allowed"));
    LBDefaultComboText = new QListWidget(combos);
    LBDefaultComboText->setObjectName(QStringLiteral("LBDefaultComboText"));
    LBDefaultComboText->setToolTip(QStringLiteral("Ticked: the text may be edited; double click sets the default"));
    MComboBoxItems = new QPlainTextEdit(combos);
    MComboBoxItems->setObjectName(QStringLiteral("MComboBoxItems"));
    // Lets eventFilter see the memo's focus-out, which is when typed items are written back to the
    // current combo box.
    MComboBoxItems->installEventFilter(this);
    BAddComboBox = Button(QStringLiteral("&Add"), combos);
    BEditComboBox = Button(QStringLiteral("&Edit"), combos);
    BDeleteComboBox = Button(QStringLiteral("&Delete"), combos);
    BBComboBoxUp = Button(QStringLiteral("\u2191"), combos);
    BBComboBoxDown = Button(QStringLiteral("\u2193"), combos);
    CBComboBoxDefaultOnNewScan = new QCheckBox(QStringLiteral("Default on new scan"), combos);
    CBComboBoxReturnItemIndex = new QCheckBox(QStringLiteral("Return Item Index"), combos);
    auto *comboGrid = new QGridLayout(combos);
    comboGrid->addWidget(new QLabel(QStringLiteral("Combo Boxes:"), combos), 0, 0);
    comboGrid->addWidget(new QLabel(QStringLiteral("Editable Text & Default:"), combos), 0, 1);
    comboGrid->addWidget(new QLabel(QStringLiteral("Item List:"), combos), 0, 2);
    comboGrid->addWidget(LBComboBoxes, 1, 0);
    comboGrid->addWidget(LBDefaultComboText, 1, 1);
    comboGrid->addWidget(MComboBoxItems, 1, 2);
    auto *comboButtons = new QVBoxLayout;
    for (QPushButton *b : {BAddComboBox, BEditComboBox, BDeleteComboBox, BBComboBoxUp, BBComboBoxDown})
        comboButtons->addWidget(b);
    comboButtons->addStretch();
    comboGrid->addLayout(comboButtons, 1, 3);
    auto *comboChecks = new QHBoxLayout;
    comboChecks->addWidget(CBComboBoxDefaultOnNewScan);
    comboChecks->addWidget(CBComboBoxReturnItemIndex);
    comboChecks->addStretch();
    comboGrid->addLayout(comboChecks, 2, 0, 1, 4);
    Pages->addTab(combos, QStringLiteral("Combo Box Settings"));

    BSave = Button(QStringLiteral("Save"), this);
    BLoad = Button(QStringLiteral("Load"), this);
    BCancel = Button(QStringLiteral("Cancel"), this);
    BOK = Button(QStringLiteral("OK"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(BSave);
    bottom->addWidget(BLoad);
    bottom->addStretch();
    bottom->addWidget(BCancel);
    bottom->addWidget(BOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(bottom);
    resize(640, 420);

    // The real dialogs; tests replace them.
    editDefinition = [this](TAddCheckBoxModel &model) { return TAddCheckBoxDlg(this).Edit(model); };
    confirm = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
    // Only Ok counts as agreement; No or closing the warning returns false.
    confirmOldFormat = [this](const QString &warning) {
        return QMessageBox::warning(this, windowTitle(), warning, QMessageBox::No | QMessageBox::Ok) == QMessageBox::Ok;
    };
    // The message goes to qmxkit as Windows-1252 bytes under a fixed title, whatever the dialog's
    // title is.
    tell = [](const QString &message) { qmxkit::message_box("Set Up User Data", ToBytes(message)); };
    // The caller's text is overwritten only when the input dialog is confirmed; the return value
    // says whether it was.
    askText = [this](const QString &title, const QString &prompt, QString &text) {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, text, &ok);
        if (ok)
            text = answer;
        return ok;
    };
    chooseTemplate = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QStringLiteral("User Data Template (*.udt);;All Files (*)"));
    };
    // Returns the chosen file and the 1-based position of the chosen filter: 1 template, 2 script,
    // 3 all files; a cancelled dialog returns an empty name.
    chooseSaveTarget = [this]() -> std::pair<QString, int> {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const QStringList filters = {QStringLiteral("User Data Template (*.udt)"),
                                     QStringLiteral("Tallyman Script (*.pas)"), QStringLiteral("All Files (*)")};
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(QStringLiteral("udt"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        // A filter not found in the list gives indexOf -1 and so the number 0, which BSaveClick
        // treats like a template.
        return {dialog.selectedFiles().front(), static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1};
    };

    connect(CLBSettings, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { TickItemChanged(item); });
    connect(CLBDesiredState, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (filling_)
            return;
        // Reverses Desired: partially checked becomes 2; visibility is then re-read because
        // whether the column shows may depend on the states just changed.
        setup_.SetDesiredState(static_cast<size_t>(CLBDesiredState->row(item)), item->checkState() == Qt::Unchecked ? 0
                                                                                : item->checkState() == Qt::Checked
                                                                                    ? 1
                                                                                    : 2);
        CLBDesiredState->setVisible(setup_.DesiredStateShown());
        LDesiredState->setVisible(setup_.DesiredStateShown());
    });
    connect(CLBSettings, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(CLBSettings, &QListWidget::itemDoubleClicked, this, [this] { EditTick(CLBSettings->currentRow()); });
    connect(BAddCheckBox, &QPushButton::clicked, this, [this] { AddTick(); });
    connect(BEditCheckBox, &QPushButton::clicked, this, [this] { EditTick(CLBSettings->currentRow()); });
    connect(BDeleteCheckBox, &QPushButton::clicked, this, [this] {
        const int row = CLBSettings->currentRow();
        // Row -1 means nothing is selected, so nothing is asked or deleted; the question text
        // comes from setup_ for that row.
        if (row >= 0 && confirm(Q(setup_.DeleteTickBoxQuestion(static_cast<size_t>(row))))) {
            setup_.DeleteTickBox(static_cast<size_t>(row));
            Refresh();
        }
    });
    connect(BBCheckBoxUp, &QPushButton::clicked, this, [this] {
        // MoveTickBox returns the row the box ends in, which is selected after the rebuild so the
        // selection follows the moved box.
        SelectTick(static_cast<int>(setup_.MoveTickBox(static_cast<size_t>(CLBSettings->currentRow()), -1)));
    });
    connect(BBCheckBoxDown, &QPushButton::clicked, this, [this] {
        SelectTick(static_cast<int>(setup_.MoveTickBox(static_cast<size_t>(CLBSettings->currentRow()), 1)));
    });

    connect(LBComboBoxes, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { ComboItemChanged(item); });
    connect(LBDefaultComboText, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { ComboItemChanged(item); });
    connect(LBComboBoxes, &QListWidget::currentRowChanged, this, [this] { ShowComboItems(); });
    connect(LBDefaultComboText, &QListWidget::currentRowChanged, this, [this](int row) {
        // Picking a default text selects the same combo on the left, whose row change then loads
        // the memo; skipped while filling_ so Refresh's own row setting does not feed back.
        if (!filling_ && row != LBComboBoxes->currentRow())
            LBComboBoxes->setCurrentRow(row);
    });
    connect(LBComboBoxes, &QListWidget::itemDoubleClicked, this, [this] { EditCombo(LBComboBoxes->currentRow()); });
    connect(LBDefaultComboText, &QListWidget::itemDoubleClicked, this, [this] {
        const int row = LBDefaultComboText->currentRow();
        if (row < 0)
            return;
        const TComboBoxDef &c = setup_.settings.comboBoxes[static_cast<size_t>(row)];
        QString text = Q(c.defaultText);
        // The input is pre-filled with the current default and written back as bytes only when
        // confirmed.
        if (askText(QStringLiteral("Default Combo Box Text"), Q(setup_.DefaultTextPrompt(static_cast<size_t>(row))),
                    text)) {
            setup_.SetComboDefaultText(static_cast<size_t>(row), ToBytes(text));
            SelectCombo(row);
        }
    });
    connect(BAddComboBox, &QPushButton::clicked, this, [this] { AddCombo(); });
    connect(BEditComboBox, &QPushButton::clicked, this, [this] { EditCombo(LBComboBoxes->currentRow()); });
    connect(BDeleteComboBox, &QPushButton::clicked, this, [this] {
        const int row = LBComboBoxes->currentRow();
        if (row >= 0 && confirm(Q(setup_.DeleteComboBoxQuestion(static_cast<size_t>(row))))) {
            setup_.DeleteComboBox(static_cast<size_t>(row));
            // The memo still holds the deleted combo's items; -1 keeps a write-back from handing
            // them to the combo that moves into its row.
            lastComboIndex_ = -1;
            Refresh();
        }
    });
    connect(BBComboBoxUp, &QPushButton::clicked, this, [this] {
        // The memo is saved before the move so its edits stay with the combo they were typed for.
        MComboBoxItemsExit();
        SelectCombo(static_cast<int>(setup_.MoveComboBox(static_cast<size_t>(LBComboBoxes->currentRow()), -1)));
    });
    connect(BBComboBoxDown, &QPushButton::clicked, this, [this] {
        MComboBoxItemsExit();
        SelectCombo(static_cast<int>(setup_.MoveComboBox(static_cast<size_t>(LBComboBoxes->currentRow()), 1)));
    });

    connect(CBOldUDTFormat, &QCheckBox::clicked, this, [this] { CBOldUDTFormatClick(); });
    connect(BOK, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(BCancel, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(BLoad, &QPushButton::clicked, this, [this] { BLoadClick(); });
    connect(BSave, &QPushButton::clicked, this, [this] { BSaveClick(); });

    // While loading_ is set, CBOldUDTFormatClick shows no warning for the stored settings.
    loading_ = true;
    GeneralFromSettings();
    loading_ = false;
    Refresh();
}

void TFieldbookSetupDlg::GeneralFromSettings()
{
    const TFieldbookSettings &s = setup_.settings;
    EDescription->setText(Q(s.description));
    EDelimiter->setText(Q(s.delimiter));
    CBShowModal->setChecked(s.showModal);
    CBShowDefaultsButton->setChecked(s.showDefaultsButton);
    CBShowTickUntickAllButtons->setChecked(s.showTickUntickAllButtons);
    CBOldUDTFormat->setChecked(s.oldUDTFormat);
    CBCheckBoxDefaultOnNewScan->setChecked(s.checkBoxDefaultOnNewScan);
    CBComboBoxDefaultOnNewScan->setChecked(s.comboBoxDefaultOnNewScan);
    CBComboBoxReturnItemIndex->setChecked(s.comboBoxReturnItemIndex);
}

void TFieldbookSetupDlg::GeneralToSettings()
{
    TFieldbookSettings &s = setup_.settings;
    // Texts are stored as Windows-1252 bytes, the form the settings file and templates use.
    s.description = ToBytes(EDescription->text());
    s.delimiter = ToBytes(EDelimiter->text());
    s.showModal = CBShowModal->isChecked();
    s.showDefaultsButton = CBShowDefaultsButton->isChecked();
    s.showTickUntickAllButtons = CBShowTickUntickAllButtons->isChecked();
    s.oldUDTFormat = CBOldUDTFormat->isChecked();
    s.checkBoxDefaultOnNewScan = CBCheckBoxDefaultOnNewScan->isChecked();
    s.comboBoxDefaultOnNewScan = CBComboBoxDefaultOnNewScan->isChecked();
    s.comboBoxReturnItemIndex = CBComboBoxReturnItemIndex->isChecked();
}

// Row i of each pair of lists is definition i. The old current row is kept when still in range:
// row 4 with only 3 boxes left becomes 2, and with none left -1, no selection.
void TFieldbookSetupDlg::Refresh()
{
    // Set first, so setting each new item's check state does not write it back into setup_ through
    // the itemChanged handlers.
    filling_ = true;
    const TFieldbookSettings &s = setup_.settings;
    const int tickRow = CLBSettings->currentRow();
    CLBSettings->clear();
    CLBDesiredState->clear();
    for (const TTickBoxDef &t : s.tickBoxes) {
        auto *item = new QListWidgetItem(Q(t.name + '=' + t.description), CLBSettings);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(t.defaultChecked ? Qt::Checked : Qt::Unchecked);
        auto *desired = new QListWidgetItem(Q(t.name), CLBDesiredState);
        // The tristate flag lets a click cycle through unticked, ticked and don't care.
        desired->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
        desired->setCheckState(Desired(t.desiredState));
    }
    CLBSettings->setCurrentRow(std::min(tickRow, CLBSettings->count() - 1));
    CLBDesiredState->setVisible(setup_.DesiredStateShown());
    LDesiredState->setVisible(setup_.DesiredStateShown());

    const int comboRow = LBComboBoxes->currentRow();
    LBComboBoxes->clear();
    LBDefaultComboText->clear();
    for (const TComboBoxDef &c : s.comboBoxes) {
        auto *item = new QListWidgetItem(Q(c.name + '=' + c.description), LBComboBoxes);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(c.allowBlank ? Qt::Checked : Qt::Unchecked);
        auto *text = new QListWidgetItem(Q(c.defaultText), LBDefaultComboText);
        text->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        text->setCheckState(c.editable ? Qt::Checked : Qt::Unchecked);
    }
    const int row = std::min(comboRow, LBComboBoxes->count() - 1);
    LBComboBoxes->setCurrentRow(row);
    LBDefaultComboText->setCurrentRow(row);
    filling_ = false;
    // -2 matches no row, -1 included, so the call below always reloads the memo, and being
    // negative it writes nothing back first.
    lastComboIndex_ = -2;  // the memo is filled again
    ShowComboItems();
    UpdateButtons();
}

void TFieldbookSetupDlg::UpdateButtons()
{
    // ListButtons decides from the current row and the count which of edit, delete, up and down
    // make sense.
    const TListButtons t = ListButtons(CLBSettings->currentRow(), setup_.settings.tickBoxes.size());
    BEditCheckBox->setEnabled(t.edit);
    BDeleteCheckBox->setEnabled(t.del);
    BBCheckBoxUp->setEnabled(t.up);
    BBCheckBoxDown->setEnabled(t.down);
    const TListButtons c = ListButtons(LBComboBoxes->currentRow(), setup_.settings.comboBoxes.size());
    BEditComboBox->setEnabled(c.edit);
    BDeleteComboBox->setEnabled(c.del);
    BBComboBoxUp->setEnabled(c.up);
    BBComboBoxDown->setEnabled(c.down);
}

void TFieldbookSetupDlg::SelectTick(int row)
{
    // The lists are rebuilt first and the row selected afterwards, since rebuilding would
    // otherwise replace the selection.
    Refresh();
    CLBSettings->setCurrentRow(row);
}

void TFieldbookSetupDlg::SelectCombo(int row)
{
    Refresh();
    LBComboBoxes->setCurrentRow(row);
}

void TFieldbookSetupDlg::ShowComboItems()
{
    if (filling_)
        return;
    const int row = LBComboBoxes->currentRow();
    // A repeated signal for the same row returns here, so memo edits are not overwritten by a
    // reload of the stored items.
    if (row == lastComboIndex_)
        return;
    if (lastComboIndex_ >= 0)
        MComboBoxItemsExit();
    lastComboIndex_ = row;
    filling_ = true;
    LBDefaultComboText->setCurrentRow(row);
    filling_ = false;
    if (row < 0) {
        MComboBoxItems->clear();
        MComboBoxItems->setEnabled(false);
    } else {
        QStringList lines;
        for (const std::string &item : setup_.settings.comboBoxes[static_cast<size_t>(row)].items)
            lines << Q(item);
        // One item per line; MComboBoxItemsExit splits on the same character.
        MComboBoxItems->setPlainText(lines.join(u'\n'));
        MComboBoxItems->setEnabled(true);
    }
    UpdateButtons();
}

void TFieldbookSetupDlg::MComboBoxItemsExit()
{
    const int row = lastComboIndex_;
    // The stored index can be past the end after deletions or a load, so it is checked before use.
    if (row < 0 || static_cast<size_t>(row) >= setup_.settings.comboBoxes.size())
        return;
    std::vector<std::string> lines;
    const QString text = MComboBoxItems->toPlainText();
    // An empty memo means no items; splitting an empty text would give one blank item instead.
    if (!text.isEmpty())
        for (const QString &line : text.split(u'\n'))
            lines.push_back(ToBytes(line));
    // "a\n\nb" gives three items, the middle one blank; SetComboItems runs only when the list
    // differs from the stored one.
    if (lines == setup_.settings.comboBoxes[static_cast<size_t>(row)].items)
        return;
    setup_.SetComboItems(static_cast<size_t>(row), lines);
}

bool TFieldbookSetupDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MComboBoxItems && event->type() == QEvent::FocusOut)
        MComboBoxItemsExit();
    // The focus-out is only observed; the event still reaches the memo.
    return QDialog::eventFilter(watched, event);
}

void TFieldbookSetupDlg::TickItemChanged(QListWidgetItem *item)
{
    if (filling_)
        return;
    // In this list a tick is the box's default state on the form.
    setup_.SetTickDefault(static_cast<size_t>(CLBSettings->row(item)), item->checkState() == Qt::Checked);
}

void TFieldbookSetupDlg::ComboItemChanged(QListWidgetItem *item)
{
    if (filling_)
        return;
    // On the left a tick means a blank answer is allowed; in the default-text list it means the
    // text may be edited.
    if (item->listWidget() == LBComboBoxes) {
        setup_.SetComboAllowBlank(static_cast<size_t>(LBComboBoxes->row(item)), item->checkState() == Qt::Checked);
        return;
    }
    const int row = LBDefaultComboText->row(item);
    MComboBoxItemsExit();
    setup_.SetComboEditable(static_cast<size_t>(row), item->checkState() == Qt::Checked);
    // The rebuild is queued so the list is not cleared while one of its own items' itemChanged
    // signal is still being delivered.
    QMetaObject::invokeMethod(
        this, [this, row] { SelectCombo(row); }, Qt::QueuedConnection);
}

void TFieldbookSetupDlg::AddTick()
{
    // A null definition gives the model of a new tick box; AddTickBox returns its index, which is
    // then selected.
    TAddCheckBoxModel model = TickBoxModel(nullptr);
    if (!editDefinition(model))
        return;
    TTickBoxDef def{model.name, model.description, model.defaultState, model.desiredState};
    SelectTick(static_cast<int>(setup_.AddTickBox(std::move(def))));
}

void TFieldbookSetupDlg::EditTick(int index)
{
    if (index < 0)
        return;
    TAddCheckBoxModel model = TickBoxModel(&setup_.settings.tickBoxes[static_cast<size_t>(index)]);
    if (!editDefinition(model))
        return;
    // The name is not passed on, so editing keeps it; only description, default and desired state
    // change.
    setup_.EditTickBox(static_cast<size_t>(index), model.description, model.defaultState, model.desiredState);
    SelectTick(index);
}

void TFieldbookSetupDlg::AddCombo()
{
    // Written back first, as adding rebuilds the lists and the memo; the new combo starts without
    // items.
    MComboBoxItemsExit();
    TAddCheckBoxModel model = ComboBoxModel(nullptr);
    if (!editDefinition(model))
        return;
    TComboBoxDef def;
    def.name = model.name;
    def.description = model.description;
    def.defaultText = model.defaultText;
    def.allowBlank = model.allowBlank;
    def.editable = model.editable;
    SelectCombo(static_cast<int>(setup_.AddComboBox(std::move(def))));
}

void TFieldbookSetupDlg::EditCombo(int index)
{
    if (index < 0)
        return;
    MComboBoxItemsExit();
    TAddCheckBoxModel model = ComboBoxModel(&setup_.settings.comboBoxes[static_cast<size_t>(index)]);
    if (!editDefinition(model))
        return;
    // As for tick boxes, the name is kept; only description, default text, blank and editable
    // rules change.
    setup_.EditComboBox(static_cast<size_t>(index), model.description, model.defaultText, model.allowBlank,
                        model.editable);
    SelectCombo(index);
}

void TFieldbookSetupDlg::CBOldUDTFormatClick()
{
    // Called again from OKBtnClick, so with the box ticked each OK repeats the warning, and No
    // then saves with it unticked.
    if (!loading_ && CBOldUDTFormat->isChecked() && !confirmOldFormat(QString::fromLatin1(OldFormatQuestion)))
        CBOldUDTFormat->setChecked(false);
}

void TFieldbookSetupDlg::OKBtnClick()
{
    // Order matters: the format is confirmed and memo and general fields copied into the settings
    // before setup_.Save writes them.
    CBOldUDTFormatClick();
    MComboBoxItemsExit();
    GeneralToSettings();
    QString message;
    // On failure the message is shown and the dialog stays open with the edits intact.
    if (!setup_.Save(&message)) {
        tell(message);
        return;
    }
    accept();
}

void TFieldbookSetupDlg::CancelBtnClick()
{
    reject();
}

// Escape and the window's close button also come here, so setup_.Cancel runs however the dialog is
// dismissed.
void TFieldbookSetupDlg::reject()
{
    setup_.Cancel();
    QDialog::reject();
}

void TFieldbookSetupDlg::BLoadClick()
{
    const QString file = chooseTemplate();
    if (file.isEmpty())
        return;
    // A template is a line an item.
    QByteArray text;
    // Read with the bounds given to ReadBytes; on failure the reason is shown and the settings are
    // left as they were.
    if (const qvread::Result read = ReadBytes(file, text, {size_t{16} << 20, size_t{1} << 20}); !read) {
        tell(QStringLiteral("Cannot load settings from \"%1\": %2").arg(file, QString::fromLocal8Bit(read.Reason())));
        return;
    }
    // The memo's contents belong to the old definitions; -1 keeps them from being written into the
    // imported ones.
    lastComboIndex_ = -1;
    setup_.ImportTemplate(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    Refresh();
}

void TFieldbookSetupDlg::BSaveClick()
{
    // Saved before the file dialog opens, so the export includes what was typed in the memo.
    MComboBoxItemsExit();
    const auto [file, filter] = chooseSaveTarget();
    if (file.isEmpty())
        return;
    GeneralToSettings();
    // Filter 2 is the script choice; it writes a script instead of a template and returns.
    if (filter == 2) {
        QString message;
        if (!setup_.ExportScript(file, &message))
            tell(message);
        return;
    }
    const TUDTExport udt = setup_.ExportTemplate();
    // The template is still written; the message only says that some combo box's rules did not fit
    // the old format.
    if (udt.oldFormatLost)
        tell(QString::fromLatin1(OldFormatLost));
    QString message;
    if (!SaveTextFile(file, udt.text, &message))
        tell(message);
}
