#ifndef SERILON_WINDOW_H
#define SERILON_WINDOW_H

#include "serilon_rules.h"

#include <QWidget>

class QLabel;

// The identifier's parts, each with its status light.
class TSerilonForm : public QWidget {
public:
    TSerilonForm();
    void apply(const serilon::View &view);

private:
    QLabel *code_, *result_;
    QLabel *panels_[5];
    QLabel *lights_[5];
};

#endif
