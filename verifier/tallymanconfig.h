// TTallymanConfigForm: created at start in its place among the verifier's windows; its
// contents come with the unit that owns the window.
#pragma once

#include <QDialog>

class TTallymanConfigForm : public QDialog {
public:
    explicit TTallymanConfigForm(QWidget *parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("TallymanConfigForm"));
    }
};
