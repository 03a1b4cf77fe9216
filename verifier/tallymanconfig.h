// TTallymanConfigForm ("Tallyman Configuration"): builds the report
// generator's parameters for the saved-file log command from one of four
// presets (CSV, HTML, GS1, text) or a template of the operator's own. The
// rules live in the functions below; the dialog only shows them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TVerifierSettings;

struct TTallymanConfig {
    QString Template;
    QString Output;
    QString Extension;
    bool Append = false;
    bool OneLine = false;
};

// The "Presets" list: an empty entry, then "CSV", "HTML", "GS1", "Text".
const QStringList &TallymanPresetNames();
// The fields after choosing the preset of that index; csvFile is the
// simple CSV file of the settings.
TTallymanConfig ApplyTallymanPreset(TTallymanConfig config, int preset, const QString &csvFile);
// A template chosen with "...": its extension becomes the output extension
// when that was empty or the old template's.
TTallymanConfig ChooseTallymanTemplate(TTallymanConfig config, const QString &file);
// An output chosen with "...": a file when appending (its extension
// becomes the output extension), else a folder.
TTallymanConfig ChooseTallymanOutput(TTallymanConfig config, const QString &chosen);
// "Append to output file" switched: on adds "report" and the extension to
// the output, off keeps the output's folder.
TTallymanConfig SetTallymanAppend(TTallymanConfig config, bool append);
// The parameter text, "%s" standing for the saved file; empty without a
// template.
QString TallymanParameters(const TTallymanConfig &config);
// The log command runs the report generator with the parameters, hidden.
void ApplyTallymanParameters(TVerifierSettings &settings, const QString &parameters);

class TTallymanConfigForm : public QDialog {
public:
    explicit TTallymanConfigForm(QWidget *parent = nullptr);

    // Fields from and to the controls.
    TTallymanConfig Config() const;
    void SetConfig(const TTallymanConfig &config);
    // The CSV preset's output.
    QString CsvFile;
    // Set by OK; empty when cancelled.
    QString ParameterText() const { return parameters_; }

    QComboBox *CBPresets = nullptr;
    QLineEdit *ETemplate = nullptr, *EOutput = nullptr, *EExtension = nullptr;
    QCheckBox *CBAppend = nullptr, *CBOneLine = nullptr;
    QPushButton *BTemplate = nullptr, *BOutput = nullptr, *BOK = nullptr, *BCancel = nullptr;

    void OKClick();

private:
    QString parameters_;
};

// The setup dialog's "Configure Tallyman...": the dialog shown modally; on
// OK the log command becomes the report generator with its parameters.
bool ConfigureTallyman(TVerifierSettings &settings, QWidget *parent);
