// A label of a status bar whose text may be longer than the room the bar
// gives it: the text ends in an ellipsis there, and shows whole as its
// tooltip. text() stays the whole text; the label wants the room of its
// whole text but makes do with any, so a long text never widens the window
// or pushes its neighbours off.
#pragma once

#include <QLabel>

class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as the label shows it in its room now.
    QString ShownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
