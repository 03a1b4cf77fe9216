// TDecodeFailDlg: the operator types the data and symbology of a code the
// decoder failed on, so that the scan counts as a failing scan.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TDecodeFailDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDecodeFailDlg(QWidget *parent = nullptr);

    // The scan road fills the dialog before showing it; symbology -1: none.
    void Prefill(const QString &code, int symbology);
    QString Code() const;
    // 0 EAN/UPC .. 7 Code 93; -1 none chosen.
    int Symbology() const;

    QLabel *LDecodeFailMsg = nullptr;
    QLineEdit *ECode = nullptr;
    QComboBox *CBSymbology = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    // OK needs data and a symbology; the focus goes back to the code.
    void SetOKBtnEnabled();

protected:
    void showEvent(QShowEvent *event) override;
};
