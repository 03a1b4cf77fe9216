// The "Tallyman Configuration" presets: the fields each preset sets, the
// template and output choices, the append switch, the parameter text; the
// dialog driven through its controls; and the CSV preset's parameters run
// as the saved-file log command on a libzint symbol scanned through the
// real core, adding the scan's line to the CSV file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "Execute.h"
#include "scanfiles.h"
#include "scanroad_fixture.h"
#include "settings.h"
#include "tallymanconfig.h"

namespace {

// One preset index, the config it should produce from start, and the parameter text that config
// gives.
struct PresetCase {
    int preset;
    TTallymanConfig expected;
    QString parameters;
};

// Preset 0 only clears Template and keeps the other fields of start. It gives empty parameters
// even with OneLine set, since the template is empty. The other presets overwrite all five fields.
// In these cases the text has -o only with a non-empty Output, -a with Append, -e only when not
// appending, and -n only for the CSV preset. It always ends with %s.
TEST(TallymanPresets, EachPresetFillsTheFieldsAndGivesItsParameters)
{
    // Field order: Template, Output, Extension, Append, OneLine.
    const TTallymanConfig start{QStringLiteral("old.txt"), QStringLiteral("/out/"), QStringLiteral(".log"), false, true};
    const PresetCase cases[] = {
        {0, {QString(), QStringLiteral("/out/"), QStringLiteral(".log"), false, true}, QString()},
        {1, {QStringLiteral("csv-template.txt"), QStringLiteral("/data/codes.csv"), QStringLiteral(".csv"), true, true},
         QStringLiteral("-t \"csv-template.txt\" -o \"/data/codes.csv\" -a -n %s")},
        {2, {QStringLiteral("html-report-template.html"), QString(), QStringLiteral(".html"), false, false},
         QStringLiteral("-t \"html-report-template.html\" -e .html %s")},
        {3, {QStringLiteral("gs1-template.html"), QString(), QStringLiteral(".html"), false, false},
         QStringLiteral("-t \"gs1-template.html\" -e .html %s")},
        {4, {QStringLiteral("textfile-template.txt"), QString(), QStringLiteral(".html"), true, false},
         QStringLiteral("-t \"textfile-template.txt\" -a %s")},
    };
    // Index 0 is the empty name, which matches preset 0 below.
    ASSERT_EQ(TallymanPresetNames(), (QStringList{QString(), QStringLiteral("CSV"), QStringLiteral("HTML"),
                                                  QStringLiteral("GS1"), QStringLiteral("Text")}));
    for (const PresetCase &c : cases) {
        SCOPED_TRACE(c.preset);
        // The third argument becomes Output for the CSV preset only.
        const TTallymanConfig got = ApplyTallymanPreset(start, c.preset, QStringLiteral("/data/codes.csv"));
        EXPECT_EQ(got.Template, c.expected.Template);
        EXPECT_EQ(got.Output, c.expected.Output);
        EXPECT_EQ(got.Extension, c.expected.Extension);
        EXPECT_EQ(got.Append, c.expected.Append);
        EXPECT_EQ(got.OneLine, c.expected.OneLine);
        EXPECT_EQ(TallymanParameters(got), c.parameters);
    }
}

// Starting from a.html with extension .html: choosing b.txt moves the extension to .txt because it
// matched the old template's. The operator's .rep then survives the choice of c.html. Without
// appending, /srv/out gains a trailing slash. Turning Append on makes the output that folder plus
// "report" plus the extension. Choosing /srv/all.csv while appending takes .csv as the extension.
// Turning Append off cuts the output back to the folder /srv/.
TEST(TallymanPresets, ChoosingTemplateAndOutputAndSwitchingAppend)
{
    TTallymanConfig config{QStringLiteral("a.html"), QStringLiteral("/reports/"), QStringLiteral(".html"), false, false};
    // The extension follows a new template when it was the old one's ...
    config = ChooseTallymanTemplate(config, QStringLiteral("/t/b.txt"));
    EXPECT_EQ(config.Extension, QStringLiteral(".txt"));
    // ... but an extension of the operator's own stays.
    config.Extension = QStringLiteral(".rep");
    config = ChooseTallymanTemplate(config, QStringLiteral("/t/c.html"));
    EXPECT_EQ(config.Template, QStringLiteral("/t/c.html"));
    EXPECT_EQ(config.Extension, QStringLiteral(".rep"));
    // Not appending, the output is a folder.
    config = ChooseTallymanOutput(config, QStringLiteral("/srv/out"));
    EXPECT_EQ(config.Output, QStringLiteral("/srv/out/"));
    config = SetTallymanAppend(config, true);
    EXPECT_EQ(config.Output, QStringLiteral("/srv/out/report.rep"));
    EXPECT_EQ(TallymanParameters(config), QStringLiteral("-t \"/t/c.html\" -o \"/srv/out/report.rep\" -a %s"));
    config = ChooseTallymanOutput(config, QStringLiteral("/srv/all.csv"));
    EXPECT_EQ(config.Extension, QStringLiteral(".csv"));
    config = SetTallymanAppend(config, false);
    EXPECT_EQ(config.Output, QStringLiteral("/srv/"));
    EXPECT_EQ(TallymanParameters(config), QStringLiteral("-t \"/t/c.html\" -o \"/srv/\" -e .csv %s"));
}

// activated is emitted by hand because setCurrentIndex alone does not emit it in Qt. Clicking
// Append turns the folder /srv/ into /srv/report.html. Choosing preset 0 empties the template, so
// OK then rejects the dialog and leaves no parameter text.
TEST(TallymanPresets, TheDialogBuildsTheParametersAndAnEmptyTemplateCancels)
{
    qv_test::EnsureApplication("tallymanconfig_test");
    TTallymanConfigForm form;
    form.CsvFile = QStringLiteral("/data/codes.csv");
    form.CBPresets->setCurrentIndex(3);
    Q_EMIT form.CBPresets->activated(3);
    EXPECT_EQ(form.ETemplate->text(), QStringLiteral("gs1-template.html"));
    form.EOutput->setText(QStringLiteral("/srv/"));
    form.CBAppend->click();
    EXPECT_EQ(form.EOutput->text(), QStringLiteral("/srv/report.html"));
    form.BOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.ParameterText(), QStringLiteral("-t \"gs1-template.html\" -o \"/srv/report.html\" -a %s"));

    // A screenshot is saved only when QV_SHOT_FOLDER names a folder.
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty())
        form.grab().save(QDir(shots).filePath(QStringLiteral("tallymanconfig.png")));

    Q_EMIT form.CBPresets->activated(0);
    form.BOK->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.ParameterText(), QString());

    // The parameters are stored as the log command's arguments, with the command set to "tallyman"
    // and run hidden.
    TVerifierSettings settings;
    ApplyTallymanParameters(settings, QStringLiteral("-t \"x\" %s"));
    EXPECT_EQ(settings.LogCommand, QStringLiteral("tallyman"));
    EXPECT_EQ(settings.LogParameters, QStringLiteral("-t \"x\" %s"));
    EXPECT_TRUE(settings.LogRunHidden);
}

class TallymanLogCommand : public ScanRoadFixture {};

// The CSV preset is applied to an empty config with the temporary log.csv as its output. The save
// is what runs the log command, and the check is that it adds the scan's line after the header.
TEST_F(TallymanLogCommand, TheCsvPresetRunAfterASaveAddsTheScansLine)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(true));
    Program().CommandForm->SetAverageOver(1);
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("log.csv"));
    const QString bin = QFileInfo(QStringLiteral(QV_VERIFIER_PROGRAM)).absolutePath();
    // The header file is copied in first, so the scan's line is expected at index 1.
    QFile::copy(bin + QStringLiteral("/example-csv-headers.txt"), csv);
    TVerifierSettings &settings = Program().Settings();
    ApplyTallymanParameters(settings, TallymanParameters(ApplyTallymanPreset({}, 1, csv)));
    // The program folder's generator, which finds its template beside it.
    settings.LogCommand = bin + QStringLiteral("/tallyman");
    Scan("5901234123457");
    const QString scan = folder.filePath(QStringLiteral("saved scan.scn"));
    // Any message from the save or from the log command lands in prompter.messages, and the next
    // line expects none.
    ASSERT_TRUE(SaveScan(Program(), scan, true, TScanSave::Manual));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("\"5901234123457\",")) << lines[1].constData();
}

} // namespace

namespace {

// Every template the verifier ships, run by tallyman on a scanned libzint
// symbol: it runs cleanly and shows the encoded data.
TEST_F(TallymanLogCommand, EveryShippedTemplateReportsTheScannedCode)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(true));
    Program().CommandForm->SetAverageOver(1);
    Scan("4006381333931");
    QTemporaryDir folder;
    const QString scan = folder.filePath(QStringLiteral("scan.scn"));
    ASSERT_TRUE(SaveScan(Program(), scan, false, TScanSave::Manual));
    const QString bin = QFileInfo(QStringLiteral(QV_VERIFIER_PROGRAM)).absolutePath();
    // Each template is run directly with -n on the saved scan, with a 60-second limit per run. The
    // run must exit with 0, contain the code and print no "Error".
    for (const char *name : {"csv-template.txt", "html-report-template.html", "gs1-template.html",
                             "textfile-template.txt", "batch-report-template.txt"}) {
        SCOPED_TRACE(name);
        const TCapturedRun run =
            ExecuteCaptured(bin + QStringLiteral("/tallyman"),
                            {QStringLiteral("-t"), bin + u'/' + QString::fromLatin1(name), QStringLiteral("-n"), scan},
                            60000);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_TRUE(run.Output.contains("4006381333931")) << run.Output.constData();
        EXPECT_FALSE(run.Output.contains("Error")) << run.Output.constData();
    }
}

} // namespace
