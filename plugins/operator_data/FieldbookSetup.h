// "Set Up User Data": the setup window of the user-data plug-in. It draws
// the definitions of a TFieldbookSetup and hands every edit to it; the
// questions, file choices and the add dialog go through replaceable hooks
// so the window can be driven without an operator.
#pragma once

#include "AddCheckBox.h"
#include "FieldbookSetupRules.h"

#include <QDialog>

#include <functional>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TFieldbookSetupDlg : public QDialog {
public:
    explicit TFieldbookSetupDlg(TFieldbookSetup &setup, QWidget *parent = nullptr);

    // Hooks (defaults: the real dialogs).
    std::function<bool(TAddCheckBoxModel &)> editDefinition;
    std::function<bool(const QString &question)> confirm;          // Yes / No
    std::function<bool(const QString &warning)> confirmOldFormat;  // OK / No
    std::function<void(const QString &message)> tell;
    std::function<bool(const QString &title, const QString &prompt, QString &text)> askText;
    std::function<QString()> chooseTemplate;                    // empty: cancelled
    std::function<std::pair<QString, int>()> chooseSaveTarget;  // file and filter (1 template, 2 script)

    // Draws the definitions (after every change).
    void Refresh();

    QTabWidget *Pages = nullptr;
    QLineEdit *EDescription = nullptr, *EDelimiter = nullptr;
    QCheckBox *CBShowModal = nullptr, *CBShowDefaultsButton = nullptr, *CBShowTickUntickAllButtons = nullptr,
              *CBOldUDTFormat = nullptr, *CBCheckBoxDefaultOnNewScan = nullptr, *CBComboBoxDefaultOnNewScan = nullptr,
              *CBComboBoxReturnItemIndex = nullptr;
    QListWidget *CLBSettings = nullptr, *CLBDesiredState = nullptr, *LBComboBoxes = nullptr,
                *LBDefaultComboText = nullptr;
    QLabel *LDesiredState = nullptr;
    QPlainTextEdit *MComboBoxItems = nullptr;
    QPushButton *BAddCheckBox = nullptr, *BEditCheckBox = nullptr, *BDeleteCheckBox = nullptr, *BBCheckBoxUp = nullptr,
                *BBCheckBoxDown = nullptr, *BAddComboBox = nullptr, *BEditComboBox = nullptr,
                *BDeleteComboBox = nullptr, *BBComboBoxUp = nullptr, *BBComboBoxDown = nullptr, *BSave = nullptr,
                *BLoad = nullptr, *BOK = nullptr, *BCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape and the close box cancel as the Cancel button does.
    void reject() override;

private:
    void GeneralToSettings();
    void GeneralFromSettings();
    void CBOldUDTFormatClick();
    void MComboBoxItemsExit();
    void TickItemChanged(QListWidgetItem *item);
    void ComboItemChanged(QListWidgetItem *item);
    void EditTick(int index);
    void EditCombo(int index);
    void AddTick();
    void AddCombo();
    void ShowComboItems();
    void UpdateButtons();
    void OKBtnClick();
    void CancelBtnClick();
    void BLoadClick();
    void BSaveClick();
    void SelectTick(int row);
    void SelectCombo(int row);

    TFieldbookSetup &setup_;
    int lastComboIndex_ = -1;
    bool filling_ = false;
    bool loading_ = false;
};
