/*
 * Builds the command-line text that the saved-file log command passes to the report generator, and
 * runs the dialog that edits it. Each rule is a free function that takes a TTallymanConfig by
 * value and returns the changed copy. The dialog reads its controls into a config with Config(),
 * passes it through one rule, and writes the result back with SetConfig(), so the controls hold
 * all of the state. OK turns the final config into parameters_, and ConfigureTallyman copies that
 * text into the settings only on acceptance.
 */
#include "tallymanconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "TextFormat.h"
#include "settings.h"

namespace {

// Gives the suffix after the last dot, with the dot: "/t/report.html" gives ".html". A name
// without a suffix gives an empty string, which ChooseTallymanTemplate's compare depends on.
QString ExtensionOf(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

// Keeps everything up to and including the last '/': "/out/report.html" gives "/out/". A path with
// no slash gives an empty string, and backslashes are not treated as separators.
QString FolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

} // namespace

const QStringList &TallymanPresetNames()
{
    static const QStringList names = {QString(), QStringLiteral("CSV"), QStringLiteral("HTML"), QStringLiteral("GS1"),
                                      QStringLiteral("Text")};
    return names;
}

// The fields are set in declaration order: Template, Output, Extension, Append, OneLine. Preset 0,
// the empty entry, clears only the template, which makes TallymanParameters return empty text. An
// index outside 0..4 leaves the config unchanged.
TTallymanConfig ApplyTallymanPreset(TTallymanConfig config, int preset, const QString &csvFile)
{
    switch (preset) {
    case 0:
        config.Template.clear();
        break;
    case 1:
        // The CSV preset appends to the settings' CSV file, one line per scan.
        config = {QStringLiteral("csv-template.txt"), csvFile, QStringLiteral(".csv"), true, true};
        break;
    case 2:
        config = {QStringLiteral("html-report-template.html"), QString(), QStringLiteral(".html"), false, false};
        break;
    case 3:
        config = {QStringLiteral("gs1-template.html"), QString(), QStringLiteral(".html"), false, false};
        break;
    case 4:
        // The text preset's reports are named ".html", as they always were.
        config = {QStringLiteral("textfile-template.txt"), QString(), QStringLiteral(".html"), true, false};
        break;
    default:
        break;
    }
    return config;
}

TTallymanConfig ChooseTallymanTemplate(TTallymanConfig config, const QString &file)
{
    if (file.isEmpty())
        return config;
    // The extension follows the new template only while it is empty or still equals the old
    // template's, so a hand-typed one survives. With ".html" and "a.html", choosing "b.txt" gives
    // ".txt"; with ".csv" and "a.html", it stays ".csv".
    if (config.Extension.isEmpty() || config.Extension == ExtensionOf(config.Template))
        config.Extension = ExtensionOf(file);
    config.Template = file;
    return config;
}

TTallymanConfig ChooseTallymanOutput(TTallymanConfig config, const QString &chosen)
{
    if (chosen.isEmpty())
        return config;
    if (config.Append) {
        config.Output = chosen;
        config.Extension = ExtensionOf(chosen);
    } else {
        // A trailing slash is ensured so that SetTallymanAppend can add "report" straight onto the
        // folder.
        config.Output = chosen.endsWith(u'/') ? chosen : chosen + u'/';
    }
    return config;
}

TTallymanConfig SetTallymanAppend(TTallymanConfig config, bool append)
{
    // Returning early on no change stops repeated calls from adding "report" again.
    if (append == config.Append)
        return config;
    config.Append = append;
    // With "/out/" and ".html", switching on gives "/out/report.html"; switching back off gives
    // "/out/".
    config.Output = append ? config.Output + QStringLiteral("report") + config.Extension : FolderOf(config.Output);
    return config;
}

QString TallymanParameters(const TTallymanConfig &config)
{
    if (config.Template.isEmpty())
        return QString();
    // The flags follow a fixed order: -t, -o, then either -a or -e but never both, then -n, then "
    // %s". Template "t.txt", output "/o/", extension ".csv", one line and no append give: -t
    // "t.txt" -o "/o/" -e .csv -n %s. The extension is not quoted.
    QString text = QStringLiteral("-t \"") + config.Template + u'"';
    if (!config.Output.isEmpty())
        text += QStringLiteral(" -o \"") + config.Output + u'"';
    if (config.Append)
        text += QStringLiteral(" -a");
    else if (!config.Extension.isEmpty())
        text = Format(QStringLiteral("%s -e %s"), {text, config.Extension});
    if (config.OneLine)
        text += QStringLiteral(" -n");
    return text + QStringLiteral(" %s");
}

void ApplyTallymanParameters(TVerifierSettings &settings, const QString &parameters)
{
    settings.LogParameters = parameters;
    settings.LogCommand = QStringLiteral("tallyman");
    settings.LogRunHidden = true;
}

TTallymanConfigForm::TTallymanConfigForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TallymanConfigForm"));
    setWindowTitle(QStringLiteral("Tallyman Configuration"));

    auto *presets = new QGroupBox(QStringLiteral("Presets"), this);
    CBPresets = new QComboBox(presets);
    CBPresets->addItems(TallymanPresetNames());
    (new QVBoxLayout(presets))->addWidget(CBPresets);

    auto *configuration = new QGroupBox(QStringLiteral("Configuration"), this);
    ETemplate = new QLineEdit(configuration);
    EOutput = new QLineEdit(configuration);
    EExtension = new QLineEdit(configuration);
    BTemplate = new QPushButton(QStringLiteral("..."), configuration);
    BOutput = new QPushButton(QStringLiteral("..."), configuration);
    CBAppend = new QCheckBox(QStringLiteral("Append to output file"), configuration);
    CBOneLine = new QCheckBox(QStringLiteral("One line per scan"), configuration);
    auto withButton = [](QLineEdit *edit, QPushButton *button) {
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };
    auto *form = new QFormLayout(configuration);
    form->addRow(QStringLiteral("Template:"), withButton(ETemplate, BTemplate));
    form->addRow(QStringLiteral("Output:"), withButton(EOutput, BOutput));
    form->addRow(CBAppend);
    form->addRow(CBOneLine);
    form->addRow(QStringLiteral("Output file extension:"), EExtension);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BOK = buttons->button(QDialogButtonBox::Ok);
    BCancel = buttons->button(QDialogButtonBox::Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(presets);
    layout->addWidget(configuration);
    layout->addWidget(buttons);
    setMinimumWidth(480);

    connect(CBPresets, &QComboBox::activated, this,
            [this](int index) { SetConfig(ApplyTallymanPreset(Config(), index, CsvFile)); });
    // Config() already reads the box in its new state, so Append is first set back to the old
    // state; otherwise SetTallymanAppend would see no change and leave the output unrewritten.
    connect(CBAppend, &QCheckBox::clicked, this, [this](bool on) {
        TTallymanConfig config = Config();
        config.Append = !on;
        SetConfig(SetTallymanAppend(config, on));
    });
    connect(BTemplate, &QPushButton::clicked, this, [this] {
        SetConfig(ChooseTallymanTemplate(Config(), QFileDialog::getOpenFileName(this, QString(), ETemplate->text())));
    });
    connect(BOutput, &QPushButton::clicked, this, [this] {
        // When appending, an existing file is picked; otherwise a folder is picked.
        const QString chosen =
            CBAppend->isChecked()
                ? QFileDialog::getOpenFileName(this, QString(), EOutput->text())
                : QFileDialog::getExistingDirectory(this, QStringLiteral("Select output directory"), EOutput->text());
        SetConfig(ChooseTallymanOutput(Config(), chosen));
    });
    connect(BOK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(BCancel, &QPushButton::clicked, this, [this] {
        // Clearing makes ParameterText() empty after Cancel.
        parameters_.clear();
        reject();
    });
}

TTallymanConfig TTallymanConfigForm::Config() const
{
    return {ETemplate->text(), EOutput->text(), EExtension->text(), CBAppend->isChecked(), CBOneLine->isChecked()};
}

void TTallymanConfigForm::SetConfig(const TTallymanConfig &config)
{
    ETemplate->setText(config.Template);
    EOutput->setText(config.Output);
    EExtension->setText(config.Extension);
    CBAppend->setChecked(config.Append);
    CBOneLine->setChecked(config.OneLine);
}

// Without a template the text is empty and the dialog is rejected, so the settings stay as they
// were.
void TTallymanConfigForm::OKClick()
{
    parameters_ = TallymanParameters(Config());
    if (parameters_.isEmpty())
        reject();
    else
        accept();
}

bool ConfigureTallyman(TVerifierSettings &settings, QWidget *parent)
{
    TTallymanConfigForm form(parent);
    // The CSV preset takes the auto-save file as its output.
    form.CsvFile = settings.AutoSaveFile;
    if (form.exec() != QDialog::Accepted || form.ParameterText().isEmpty())
        return false;
    ApplyTallymanParameters(settings, form.ParameterText());
    return true;
}
