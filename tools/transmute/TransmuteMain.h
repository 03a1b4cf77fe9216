// The converter's window: buttons that load, convert and save step by step
// on the left, the memo with the stored scan's extra block on the right.
// Thin: each button asks for a file and calls TTransmute.
#pragma once

#include "Transmute.h"

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

class TTransmuteForm : public QWidget {
    Q_OBJECT
public:
    explicit TTransmuteForm(TTransmute &transmute, QWidget *parent = nullptr);

    QPushButton *BOpenOld;
    QPushButton *BOpenNew;
    QPushButton *BSaveOld;
    QPushButton *BSaveNew;
    QPushButton *BOldToNew;
    QPushButton *BNewToOld;
    QPlainTextEdit *Memo1;

    // Asks for the file of a button (save: a file to write), starting in
    // `folder`; empty when cancelled. The standard dialogs unless replaced.
    std::function<QString(bool save, const QString &folder)> AskFile;

    // Where the dialogs start: the folder of the file chosen last, else the
    // operator's Saved Scans folder, as the verifier's dialogs do.
    QString DialogFolder() const;

    // The memo shows what the actions left in TTransmute's memo, and
    // hands its edited lines back before a save.
    void ShowMemo();
    void TakeMemo();

private:
    TTransmute &transmute_;
    QString lastFolder_;
};
