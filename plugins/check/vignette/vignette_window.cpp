#include "vignette_window.h"

#include "qmxkit_gui.h"

#include <QGridLayout>
#include <QLabel>

namespace {

QLabel *text_panel(QWidget *parent, const char *name)
{
    auto *panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

} // namespace

TForm1::TForm1()
{
    setWindowTitle("Vignette");
    setFixedSize(429, 238);
    auto *grid = new QGridLayout(this);
    static const char *const labels[4] = {"Premier chiffre", "CIP", "Prix", "Code tarif"};
    static const char *const panels[4] = {"Panel3", "Panel4", "Panel5", "Panel6"};
    static const char *const lights[4] = {"Panel7", "Panel8", "Panel9", "Panel10"};
    grid->addWidget(new QLabel("Code", this), 0, 0);
    code_ = text_panel(this, "Panel1");
    code_->setStyleSheet("color: navy; font-weight: bold;");
    grid->addWidget(code_, 0, 1);
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(labels[i], this), i + 1, 0);
        panels_[i] = text_panel(this, panels[i]);
        grid->addWidget(panels_[i], i + 1, 1);
        lights_[i] = new QLabel(this);
        lights_[i]->setObjectName(lights[i]);
        lights_[i]->setFixedSize(25, 25);
        lights_[i]->setFrameStyle(QFrame::Panel | QFrame::Raised);
        grid->addWidget(lights_[i], i + 1, 2);
    }
    grid->addWidget(new QLabel("Commentaire", this), 5, 0);
    verdict_ = text_panel(this, "Panel2");
    grid->addWidget(verdict_, 5, 1);
    apply({});
}

void TForm1::apply(const vignette::View &view)
{
    code_->setText(qmxkit::from_cp1252(view.code));
    const std::string *texts[4] = {&view.first, &view.cip, &view.price, &view.tariff};
    for (int i = 0; i < 4; ++i) {
        panels_[i]->setText(qmxkit::from_cp1252(*texts[i]));
        const vignette::Light light = view.lights[static_cast<size_t>(i)];
        lights_[i]->setStyleSheet(light == vignette::Light::green ? "background: #00ff00;"
                                  : light == vignette::Light::red ? "background: #ff0000;"
                                                                  : "");
        lights_[i]->setProperty("light", static_cast<int>(light));
    }
    verdict_->setText(qmxkit::from_cp1252(view.verdict));
    verdict_->setStyleSheet(view.verdict_red ? "color: red; font-weight: bold;" : "color: navy; font-weight: bold;");
}
