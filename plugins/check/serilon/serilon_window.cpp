/*
 * Builds the Serilon plugin's fixed-size window and fills it from a serilon::View. Row 0 of the
 * grid holds the scanned code. Rows 1 to 5 hold the five identifier parts, each with a label, a
 * white text panel and a status light, and row 6 holds the SICI. apply sets every text and light
 * at once, so it can be called again for each read.
 */
#include "serilon_window.h"

#include "qmxkit_gui.h"

#include <QGridLayout>
#include <QLabel>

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
    auto white_panel = [this](const char *name, const char *style) {
        QLabel *panel = qmxkit::text_panel(this, name);
        panel->setFixedWidth(233);
        panel->setStyleSheet(style);
        return panel;
    };
    grid->addWidget(new QLabel("Code", this), 0, 0);
    code_ = white_panel("Panel6", "background: white; color: navy;");
    grid->addWidget(code_, 0, 1);
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(labels[i], this), i + 1, 0);
        panels_[i] = white_panel(panels[i], "background: white;");
        grid->addWidget(panels_[i], i + 1, 1);
        lights_[i] = qmxkit::status_light(this, lights[i], 25, 24);
        grid->addWidget(lights_[i], i + 1, 2);
    }
    grid->addWidget(new QLabel("SICI", this), 6, 0);
    result_ = white_panel("Panel7", "background: white; color: navy;");
    grid->addWidget(result_, 6, 1);
    // A default View shows blank texts and all five lights red until the first decode.
    apply({});
}

void TSerilonForm::apply(const serilon::View &view)
{
    code_->setText(qmxkit::from_cp1252(view.code));
    // Same order as View::green and the lights, ISSN first and version last.
    const std::string *texts[5] = {&view.issn, &view.chronology, &view.enumeration, &view.location, &view.version};
    for (int i = 0; i < 5; ++i) {
        panels_[i]->setText(qmxkit::from_cp1252(*texts[i]));
        qmxkit::set_light(lights_[i], view.green[static_cast<size_t>(i)] ? qmxkit::LightColour::green
                                                                         : qmxkit::LightColour::red);
    }
    result_->setText(qmxkit::from_cp1252(view.result));
}
