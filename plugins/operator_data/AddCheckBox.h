// The add dialog of the setup window: one tick box or combo box definition.
// TAddCheckBoxModel holds its rules (the proposed name, OK's state); the
// window TAddCheckBoxDlg only shows and edits it.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct TAddCheckBoxModel {
    QString caption;  // "Add Check Box", "Edit Check Box", "Add Combo Box", "Edit Combo Box"
    bool tickMode = true;
    bool nameEnabled = true;
    std::string name, description;
    // tick mode
    bool defaultState = false;
    int desiredState = 2;  // 0 unticked, 1 ticked, 2 don't care
    // combo mode
    std::string defaultText;
    bool allowBlank = true, editable = true;

    // Empties name and description and enables the name box; the rules
    // start as a new definition's.
    void Prepare(bool tick);
    // While the name box is enabled, the name follows the description's
    // initials.
    void SetDescription(std::string text);
    bool OkEnabled() const { return !name.empty(); }
};

struct TTickBoxDef;
struct TComboBoxDef;
// The dialog's model for adding (null) or editing (the name locked) a
// definition, captioned for what it does.
TAddCheckBoxModel TickBoxModel(const TTickBoxDef *edited);
TAddCheckBoxModel ComboBoxModel(const TComboBoxDef *edited);

class TAddCheckBoxDlg : public QDialog {
public:
    explicit TAddCheckBoxDlg(QWidget *parent = nullptr);

    // Shows the model modally; on OK the model holds the answers.
    bool Edit(TAddCheckBoxModel &model);
    void Show(const TAddCheckBoxModel &model);

    QLineEdit *EName = nullptr, *EDescription = nullptr, *EDefaultText = nullptr;
    QCheckBox *CBDefaultState = nullptr, *CBDesiredState = nullptr, *CBAllowBlank = nullptr, *CBEditableText = nullptr;
    QPushButton *BOK = nullptr;

private:
    void Collect();
    TAddCheckBoxModel model_;
    QLabel *defaultTextLabel_ = nullptr;
};
