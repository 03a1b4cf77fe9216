// TDetailsForm: created at start in its place among the verifier's windows; its
// contents come with the unit that owns the window.
#pragma once

#include <QWidget>

class TDetailsForm : public QWidget {
public:
    explicit TDetailsForm(QWidget *parent = nullptr) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("DetailsForm"));
    }
};
