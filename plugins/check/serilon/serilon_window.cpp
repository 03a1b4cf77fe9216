#include "serilon_window.h"

#include "qmxkit_gui.h"

#include <QGridLayout>
#include <QLabel>

namespace {

QLabel *text_panel(QWidget *parent, const char *name, bool navy)
{
    auto *panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setFixedWidth(233);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(navy ? "background: white; color: navy;" : "background: white;");
    return panel;
}

} // namespace

TSerilonForm::TSerilonForm()
{
    setWindowTitle("Serilon Plugin");
    setFixedSize(578, 281);
    auto *grid = new QGridLayout(this);
    static const char *const labels[5] = {
        "International Standard Serial Number (checked)", "Chronology", "Enumeration and Supplement/Index",
        "Starting Location (page):Contribution Abbreviation", "Standard Version Number - Check Character"};
    static const char *const panels[5] = {"Panel8", "Panel9", "Panel10", "Panel11", "Panel12"};
    static const char *const lights[5] = {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5"};
    grid->addWidget(new QLabel("Code", this), 0, 0);
    code_ = text_panel(this, "Panel6", true);
    grid->addWidget(code_, 0, 1);
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(labels[i], this), i + 1, 0);
        panels_[i] = text_panel(this, panels[i], false);
        grid->addWidget(panels_[i], i + 1, 1);
        lights_[i] = new QLabel(this);
        lights_[i]->setObjectName(lights[i]);
        lights_[i]->setFixedSize(25, 24);
        lights_[i]->setFrameStyle(QFrame::Panel | QFrame::Raised);
        grid->addWidget(lights_[i], i + 1, 2);
    }
    grid->addWidget(new QLabel("SICI", this), 6, 0);
    result_ = text_panel(this, "Panel7", true);
    grid->addWidget(result_, 6, 1);
    apply({});
}

void TSerilonForm::apply(const serilon::View &view)
{
    code_->setText(qmxkit::from_cp1252(view.code));
    const std::string *texts[5] = {&view.issn, &view.chronology, &view.enumeration, &view.location, &view.version};
    for (int i = 0; i < 5; ++i) {
        panels_[i]->setText(qmxkit::from_cp1252(*texts[i]));
        lights_[i]->setStyleSheet(view.green[static_cast<size_t>(i)] ? "background: #00ff00;" : "background: #ff0000;");
        lights_[i]->setProperty("green", view.green[static_cast<size_t>(i)]);
    }
    result_->setText(qmxkit::from_cp1252(view.result));
}
