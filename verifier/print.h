// TPrintForm: created at start in its place among the verifier's windows; its
// contents come with the unit that owns the window.
#pragma once

#include <QWidget>

class TPrintForm : public QWidget {
public:
    explicit TPrintForm(QWidget *parent = nullptr) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("PrintForm"));
    }
};
