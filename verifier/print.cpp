#include "print.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TPrintForm::TPrintForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral("Test Form  'PRINT'"));
    auto *layout = new QVBoxLayout(this);
    BClear = new QPushButton(QStringLiteral("Clear"), this);
    Label1 = new QLabel(QStringLiteral("Label1"), this);
    ListBox1 = new QListWidget(this);
    auto *top = new QHBoxLayout;
    top->addWidget(BClear);
    top->addWidget(Label1, 1);
    layout->addLayout(top);
    layout->addWidget(ListBox1, 1);
    connect(BClear, &QPushButton::clicked, this, [this] { BClearClick(); });
    resize(400, 300);
}

void TPrintForm::BClearClick()
{
    // A widget paints only when asked: the white is its background from now
    // on rather than one fill that the next repaint would undo.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    update();
}
