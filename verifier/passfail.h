// TPassFailForm: created at start in its place among the verifier's windows; its
// contents come with the unit that owns the window.
#pragma once

#include <QWidget>

class TPassFailForm : public QWidget {
public:
    explicit TPassFailForm(QWidget *parent = nullptr) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("PassFailForm"));
    }
};
