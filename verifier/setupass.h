// TSetupPasswordDlg: the password dialog ("Password Dialog"): one prompt,
// an edit that shows asterisks, OK and Cancel. The typed text is never
// kept beyond the call that asked for it.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

class TSetupPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSetupPasswordDlg(QWidget *parent = nullptr);

    QLabel *Prompt = nullptr;
    QLineEdit *Edit = nullptr;

    // Sets the caption and the prompt, empties the edit, shows the dialog
    // modally; true for OK, with the typed text in text.
    bool AskPassword(const QString &caption, const QString &prompt, QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
};
