// TDecodeFailDlg: created at start in its place among the verifier's windows; its
// contents come with the unit that owns the window.
#pragma once

#include <QDialog>

class TDecodeFailDlg : public QDialog {
public:
    explicit TDecodeFailDlg(QWidget *parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("DecodeFailDlg"));
        setWindowTitle(QStringLiteral("Decode Failed!"));
    }
};
