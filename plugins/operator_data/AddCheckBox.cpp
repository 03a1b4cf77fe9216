/*
 * Builds the form model for adding or editing a check box or a combo box, and runs the dialog that
 * edits it. TickBoxModel and ComboBoxModel reset a model with Prepare and, when given an existing
 * definition, copy its values in and lock the name. Edit passes the model to Show, which fills the
 * widgets and hides those the other mode uses. Edit then runs the dialog and, on OK, has Collect
 * read every widget back into model_ before copying it to the caller. While the dialog is open,
 * typing keeps model_ in step, so OkEnabled always judges what is on screen.
 */
#include "AddCheckBox.h"

#include "FieldbookSettings.h"
#include "Win1252.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Every field is reset so a reused model carries nothing over. desiredState 2 is the "don't care"
// state that Show draws as partly ticked. caption is left alone because each caller sets it.
void TAddCheckBoxModel::Prepare(bool tick)
{
    tickMode = tick;
    nameEnabled = true;
    name.clear();
    description.clear();
    defaultState = false;
    desiredState = 2;
    defaultText.clear();
    allowBlank = editable = true;
}

// While the name is unlocked, each change to the description replaces the name with its Initials,
// overwriting any name typed earlier.
void TAddCheckBoxModel::SetDescription(std::string text)
{
    description = std::move(text);
    if (nameEnabled)
        name = Initials(description);
}

// Given null, this gives the "Add" caption with Prepare's defaults. Given a definition, it locks
// the name so an existing box keeps its identity.
TAddCheckBoxModel TickBoxModel(const TTickBoxDef *edited)
{
    TAddCheckBoxModel model;
    model.Prepare(true);
    model.caption = edited ? QStringLiteral("Edit Check Box") : QStringLiteral("Add Check Box");
    if (edited) {
        model.nameEnabled = false;
        model.name = edited->name;
        model.description = edited->description;
        model.defaultState = edited->defaultChecked;
        model.desiredState = edited->desiredState;
    }
    return model;
}

// Same pattern as TickBoxModel, copying the combo-only fields instead of the tick states.
TAddCheckBoxModel ComboBoxModel(const TComboBoxDef *edited)
{
    TAddCheckBoxModel model;
    model.Prepare(false);
    model.caption = edited ? QStringLiteral("Edit Combo Box") : QStringLiteral("Add Combo Box");
    if (edited) {
        model.nameEnabled = false;
        model.name = edited->name;
        model.description = edited->description;
        model.defaultText = edited->defaultText;
        model.allowBlank = edited->allowBlank;
        model.editable = edited->editable;
    }
    return model;
}

// Widgets for both modes are built once; Show decides which of them are visible.
TAddCheckBoxDlg::TAddCheckBoxDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAddCheckBoxDlg"));
    setWindowTitle(QStringLiteral("Add Check Box"));
    EDescription = new QLineEdit(this);
    EDescription->setObjectName(QStringLiteral("EDescription"));
    EName = new QLineEdit(this);
    EName->setObjectName(QStringLiteral("EName"));
    CBDefaultState = new QCheckBox(QStringLiteral("Default State"), this);
    CBDesiredState = new QCheckBox(QStringLiteral("Desired State"), this);
    CBDesiredState->setTristate(true);
    CBDesiredState->setToolTip(QStringLiteral("Partly ticked: don't care"));
    EDefaultText = new QLineEdit(this);
    EDefaultText->setObjectName(QStringLiteral("EDefaultText"));
    defaultTextLabel_ = new QLabel(QStringLiteral("Default Text:"), this);
    CBAllowBlank = new QCheckBox(QStringLiteral("Allow Blank"), this);
    CBEditableText = new QCheckBox(QStringLiteral("Editable Text"), this);
    // As long as the settings file may hold them.
    for (QLineEdit *edit : {EDescription, EName, EDefaultText})
        edit->setMaxLength(kFieldbookTextMax);
    BOK = new QPushButton(QStringLiteral("OK"), this);
    BOK->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Description:"), EDescription);
    form->addRow(QStringLiteral("Name:"), EName);
    form->addRow(defaultTextLabel_, EDefaultText);
    auto *ticks = new QHBoxLayout;
    for (QCheckBox *box : {CBDefaultState, CBDesiredState, CBAllowBlank, CBEditableText})
        ticks->addWidget(box);
    ticks->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BOK);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(ticks);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(420, 170);

    // textEdited fires only on user typing, not on setText, so Show filling the fields does not
    // rederive the name.
    connect(EDescription, &QLineEdit::textEdited, this, [this](const QString &text) {
        model_.SetDescription(ToBytes(text));
        if (model_.nameEnabled)
            EName->setText(Win1252ToString(model_.name));
        BOK->setEnabled(model_.OkEnabled());
    });
    connect(EName, &QLineEdit::textEdited, this, [this](const QString &text) {
        model_.name = ToBytes(text);
        BOK->setEnabled(model_.OkEnabled());
    });
    connect(BOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAddCheckBoxDlg::Show(const TAddCheckBoxModel &model)
{
    model_ = model;
    setWindowTitle(model.caption);
    EName->setText(Win1252ToString(model.name));
    EName->setEnabled(model.nameEnabled);
    EDescription->setText(Win1252ToString(model.description));
    CBDefaultState->setChecked(model.defaultState);
    // Stored 0 is unticked and 1 is ticked; any other value, such as Prepare's 2, shows as partly
    // ticked.
    CBDesiredState->setCheckState(model.desiredState == 0   ? Qt::Unchecked
                                  : model.desiredState == 1 ? Qt::Checked
                                                            : Qt::PartiallyChecked);
    EDefaultText->setText(Win1252ToString(model.defaultText));
    CBAllowBlank->setChecked(model.allowBlank);
    CBEditableText->setChecked(model.editable);
    // The tick states show only for a check box; the default text, its label and the
    // blank/editable ticks show only for a combo box.
    for (QWidget *w : {static_cast<QWidget *>(CBDefaultState), static_cast<QWidget *>(CBDesiredState)})
        w->setVisible(model.tickMode);
    for (QWidget *w : {static_cast<QWidget *>(EDefaultText), static_cast<QWidget *>(defaultTextLabel_),
                       static_cast<QWidget *>(CBAllowBlank), static_cast<QWidget *>(CBEditableText)})
        w->setVisible(!model.tickMode);
    BOK->setEnabled(model.OkEnabled());
    EDescription->setFocus();
}

// Hidden widgets are read too, so fields of the unused mode come back with the values Show gave
// them.
void TAddCheckBoxDlg::Collect()
{
    model_.name = ToBytes(EName->text());
    model_.description = ToBytes(EDescription->text());
    model_.defaultState = CBDefaultState->isChecked();
    const Qt::CheckState desired = CBDesiredState->checkState();
    // This inverts Show's mapping, so a partly ticked box is stored as 2.
    model_.desiredState = desired == Qt::Unchecked ? 0 : desired == Qt::Checked ? 1 : 2;
    model_.defaultText = ToBytes(EDefaultText->text());
    model_.allowBlank = CBAllowBlank->isChecked();
    model_.editable = CBEditableText->isChecked();
}

// On Cancel the caller's model is left untouched and false is returned.
bool TAddCheckBoxDlg::Edit(TAddCheckBoxModel &model)
{
    Show(model);
    if (exec() != QDialog::Accepted)
        return false;
    Collect();
    model = model_;
    return true;
}
