// Fanout's windows: the configure window (the plug-ins to run, the
// execution rule, the description) and the results window "Fanout info"
// (each sub-plug-in's texts and verdict). They draw what FanoutWindowsRules
// gives them and hand the operator's choices back.
#pragma once

#include "FanoutWindowsRules.h"

#include <QDialog>
#include <QWidget>

class QButtonGroup;
class QLineEdit;
class QListWidget;
class QTableWidget;

class TFrmConfigure : public QDialog {
public:
    explicit TFrmConfigure(const QString &caption, QWidget *parent = nullptr);

    void Show(const TFanoutConfigureView &view);
    // The list's ticks, the rule and the description as the operator left them.
    TFanoutConfigureView Choice() const;

    QListWidget *CLBPlugins = nullptr;
    QButtonGroup *RGLogic = nullptr;
    QLineEdit *EdtPluginDesc = nullptr;

private:
    void SetAll(bool ticked);
    std::vector<std::string> names_;
};

class TFrmMoreInfo : public QWidget {
public:
    TFrmMoreInfo();

    void Show(const std::vector<TFanoutRow> &rows);

    QTableWidget *SGMoreInfo = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
