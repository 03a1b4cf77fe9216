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

    // What a button's file dialog asks for: a file to open or to write, of
    // the stored-scan or the version-1 kind, with that kind's filter, the
    // extension a name typed without one gets, and where it starts (a
    // folder, or for a version-1 save the file name it proposes there).
    struct TFileQuestion {
        bool Save = false;
        bool Version1 = false;
        QString Start;
        QString Filter;
        QString Suffix;
    };
    // Asks the question; the chosen path, empty when cancelled. The
    // standard dialogs unless replaced.
    std::function<QString(const TFileQuestion &)> AskFile;

    // Where the stored-scan dialogs start: the folder of the file chosen
    // last, else the operator's Saved Scans folder, as the verifier's
    // dialogs do.
    QString DialogFolder() const;
    // Where the version-1 dialogs start: the folder of the version-1 file
    // chosen last, else the documents folder; never Saved Scans by itself,
    // whose scans the verifier and Quarry read as stored scans.
    QString Version1Folder() const;

    // The memo shows what the actions left in TTransmute's memo, and
    // hands its edited lines back before a save.
    void ShowMemo();
    void TakeMemo();

private:
    TTransmute &transmute_;
    QString lastFolder_;
    QString lastVersion1Folder_;
    QString lastBaseName_;  // of the file opened last, for a version-1 save
};
