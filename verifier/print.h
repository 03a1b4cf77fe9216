// TPrintForm: the window the standard report is laid out for. It is never
// shown in normal use (Shift+Alt+F7 shows it for testing): "Clear" paints
// its client area white; a label and an empty list are all it holds.
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

class TPrintForm : public QWidget {
public:
    explicit TPrintForm(QWidget *parent = nullptr);

    QPushButton *BClear = nullptr;
    QLabel *Label1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    // Paints the client area white; it stays white from then on.
    void BClearClick();
};
