// TSetupPasswordDlg: created at start in its place among the verifier's windows; its
// contents come with the unit that owns the window.
#pragma once

#include <QDialog>

class TSetupPasswordDlg : public QDialog {
public:
    explicit TSetupPasswordDlg(QWidget *parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("SetupPasswordDlg"));
        setWindowTitle(QStringLiteral("Password Dialog"));
    }
};
