#ifndef VIGNETTE_WINDOW_H
#define VIGNETTE_WINDOW_H

#include "vignette_rules.h"

#include <QWidget>

class QLabel;

// The vignette's parts, each with its light, and the verdict.
class TForm1 : public QWidget {
public:
    TForm1();
    void apply(const vignette::View &view);

private:
    QLabel *code_, *verdict_;
    QLabel *panels_[4];
    QLabel *lights_[4];
};

#endif
