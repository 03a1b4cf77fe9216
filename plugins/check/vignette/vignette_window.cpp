/*
 * Builds the vignette window as a fixed-size grid: a code panel, four rows of caption, text panel
 * and status light, and a verdict panel, named Panel1 to Panel10 as the tests look them up. apply
 * copies a View into the panels, converting Windows-1252 bytes, and sets each light.
 */
#include "vignette_window.h"

#include "qmxkit_gui.h"

#include <QGridLayout>
#include <QLabel>

TForm1::TForm1()
{
    setWindowTitle("Vignette");
    setFixedSize(429, 238);
    auto *grid = new QGridLayout(this);
    static const char *const labels[4] = {"Premier chiffre", "CIP", "Prix", "Code tarif"};
    static const char *const panels[4] = {"Panel3", "Panel4", "Panel5", "Panel6"};
    static const char *const lights[4] = {"Panel7", "Panel8", "Panel9", "Panel10"};
    grid->addWidget(new QLabel("Code", this), 0, 0);
    code_ = qmxkit::text_panel(this, "Panel1");
    code_->setStyleSheet("color: navy; font-weight: bold;");
    grid->addWidget(code_, 0, 1);
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(labels[i], this), i + 1, 0);
        panels_[i] = qmxkit::text_panel(this, panels[i]);
        grid->addWidget(panels_[i], i + 1, 1);
        lights_[i] = qmxkit::status_light(this, lights[i], 25, 25);
        grid->addWidget(lights_[i], i + 1, 2);
    }
    grid->addWidget(new QLabel("Commentaire", this), 5, 0);
    verdict_ = qmxkit::text_panel(this, "Panel2");
    grid->addWidget(verdict_, 5, 1);
    // An empty View starts a new window blank, with neutral lights.
    apply({});
}

void TForm1::apply(const vignette::View &view)
{
    code_->setText(qmxkit::from_cp1252(view.code));
    const std::string *texts[4] = {&view.first, &view.cip, &view.price, &view.tariff};
    for (int i = 0; i < 4; ++i) {
        panels_[i]->setText(qmxkit::from_cp1252(*texts[i]));
        qmxkit::set_light(lights_[i], view.lights[static_cast<size_t>(i)]);
    }
    verdict_->setText(qmxkit::from_cp1252(view.verdict));
    // Red when the vignette fails, navy otherwise.
    verdict_->setStyleSheet(view.verdict_red ? "color: red; font-weight: bold;" : "color: navy; font-weight: bold;");
}
