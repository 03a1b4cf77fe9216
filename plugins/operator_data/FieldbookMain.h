// "Enter User Data": shows the scan's data and lets the operator set the
// tick boxes and combo boxes of a TFieldbookEntry. The window edits the
// entry's state; building and checking the answers is the entry's.
#pragma once

#include "FieldbookEntry.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;

class TFieldbookForm : public QDialog {
public:
    TFieldbookForm(TFieldbookEntry &entry, const TFieldbookSettings &settings, QString settingsFile);

    // Shows the window modally for one scan; true for OK.
    bool Ask(const QString &code, bool showCancel);
    // Fills the controls from the entry (after the definitions changed).
    void BuildControls();

    QLabel *PCode = nullptr;
    QListWidget *CLBInfo = nullptr;
    QScrollArea *GBComboBoxes = nullptr;
    std::vector<QComboBox *> FComboBoxes;
    QPushButton *BBOK = nullptr, *BBCancel = nullptr, *BTickAll = nullptr, *BUntickAll = nullptr,
                *BDefaults = nullptr, *BPrevious = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ToControls();
    void FromControls();
    void BBOKClick();
    void LoadPosition();
    void SavePosition();
    void FocusFirst();
    // CheckCombos: -1 checks all; true when the window may close.
    bool CheckCombos(int index);

    TFieldbookEntry &entry_;
    const TFieldbookSettings &settings_;
    QString settingsFile_;
    bool moved_ = false;
    bool shown_ = false;
};
