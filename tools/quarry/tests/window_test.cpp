// The window as a user drives it, headless: import the folder the
// verifier auto-saved to, choose fields in the chooser, look at a file's
// values and save the CSV. With QV_SHOT_FOLDER set the window and the
// chooser are saved as pictures.
#include "quarry_fixtures.h"

#include "ChooseFields.h"
#include "QuarryMain.h"
#include "SettingsPath.h"
#include "qt_application.h"
#include "save_faults.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace quarry_test;

namespace {

void Shot(QWidget *widget, const char *name)
{
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty())
        widget->grab().save(QDir(shots).filePath(QString::fromLatin1(name)));
}

class Window : public testing::Test {
protected:
    void SetUp() override
    {
        qv_test::EnsureApplication("quarry");
        autoSave_ = home_.Path(QStringLiteral("Saved Scans/auto"));
        QDir().mkpath(autoSave_);
        home_.Write(home_.UserFolder() + QStringLiteral("Verifier.ini"),
                    "[Application]\nAutoSaveDir=" + autoSave_.toLocal8Bit() + "/\n");
        SaveSymbol(kEan, autoSave_ + QStringLiteral("/5901234123457-20231114-221320.scn"),
                   {{"Checker", "Check digit", "100% OK", 1}});
        SaveSymbol(kItf, autoSave_ + QStringLiteral("/12345678901231-20231114-221320.scn"), {});
        StartReadingCore();
    }

    Home home_;
    QString autoSave_;
};

// A started Quarry with its window and Choose CSV Fields shown, whose
// messages come into `told` instead of a box.
struct TChooserAtHand {
    TChooserAtHand()
    {
        program.Start();
        // The window is made on the started program.
        form = std::make_unique<TQuarryMainForm>(program);
        form->QuietMessages = true;
        form->ChooseFields->OnMessage = [this](const QString &m) { told << m; };
        form->ChooseFields->ShowSettings();
    }
    TQuarryProgram program;
    std::unique_ptr<TQuarryMainForm> form;
    QStringList told;
};

} // namespace

TEST_F(Window, ExportsChosenFieldsOfTheAutoSavedFolder)
{
    TQuarryProgram program;
    program.Start();
    TQuarryMainForm form(program);
    form.QuietMessages = true;
    form.show();

    ASSERT_EQ(form.ImportFolder(autoSave_), 2);
    EXPECT_EQ(form.FileList->count(), 2);

    // Reading a file makes its plug-ins known to the chooser.
    form.FileList->setCurrentRow(1);
    // Minimal, then XDim ticked by hand: the chooser goes to Custom.
    TChooseFieldsDlg &chooser = *form.ChooseFields;
    chooser.ShowSettings();
    chooser.PresetTabs->setCurrentIndex(qpMinimal);
    chooser.FieldList->item(13)->setCheckState(Qt::Checked);
    EXPECT_EQ(chooser.PresetTabs->currentIndex(), qpCustom);
    for (int i = 0; i < chooser.PluginList->count(); ++i)
        if (chooser.PluginList->item(i)->text() == QStringLiteral("Checker"))
            chooser.PluginList->item(i)->setCheckState(Qt::Checked);
    chooser.show();
    Shot(&chooser, "quarry_choose_fields.png");
    chooser.accept();
    form.SelectFile(form.FileList->currentRow());
    ASSERT_EQ(form.ValueList->rowCount(), 8);
    EXPECT_EQ(form.ValueList->item(0, 0)->text(), QStringLiteral("Code"));
    EXPECT_EQ(form.ValueList->item(0, 1)->text(), QStringLiteral(":5901234123457"));
    EXPECT_EQ(form.ValueList->item(7, 0)->text(), QStringLiteral("Checker"));
    EXPECT_EQ(form.ValueList->item(7, 1)->text(), QStringLiteral("Check digit=100% OK; (1)"));

    const QString csv = home_.Path(QStringLiteral("out.csv"));
    const TExportResult result = form.SaveCSV(csv, false);
    EXPECT_EQ(result.Records, 2);
    EXPECT_EQ(result.Failed, 0);
    const QStringList lines = form.Preview->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Code,Symbology,Filename,Date,Time,Grade,XDim,Checker"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(":12345678901231,ITF-14,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",\"Check digit=100% OK; (1)\""))) << lines[2].toStdString();
    form.resize(900, 600);
    Shot(&form, "quarry_main.png");

    // The choice outlives the session.
    ASSERT_TRUE(program.Finish());
    TQuarryProgram again;
    again.Start();
    EXPECT_EQ(again.List.Files(), program.List.Files());
    EXPECT_EQ(again.Settings.Presets, qpCustom);
    EXPECT_TRUE(again.Settings.Enabled[13]);
    EXPECT_TRUE(again.Settings.PluginTicked(QStringLiteral("checker")));
}

// Duplicates refused by the settings, Delete and Clear Database.
TEST_F(Window, ListEditing)
{
    TQuarryProgram program;
    program.Start();
    program.Settings.AllowDupFiles = false;
    TQuarryMainForm form(program);
    form.QuietMessages = true;
    EXPECT_EQ(form.ImportFolder(autoSave_), 2);
    EXPECT_EQ(form.ImportFolder(autoSave_), 0);
    EXPECT_EQ(form.Messages.last(), QStringLiteral("Warning! No scan files imported!"));
    form.FileList->setCurrentRow(0);
    form.DeleteSelected();
    EXPECT_EQ(program.List.Files().size(), 1);
    EXPECT_EQ(form.FileList->count(), 1);
    form.ClearDatabase();
    EXPECT_TRUE(program.List.Files().isEmpty());
    EXPECT_EQ(form.ValueList->rowCount(), 0);
}

// A list entry kept without its folder is found where the verifier
// auto-saves; a name found nowhere gives nothing.
TEST_F(Window, EntryWithoutFolderFoundInAutoSaveFolder)
{
    const QString name = QStringLiteral("12345678901231-20231114-221320.scn");
    EXPECT_EQ(FindScanFile(name, QString()), QDir(autoSave_ + u'/').filePath(name));
    EXPECT_EQ(FindScanFile(QStringLiteral("missing.scn"), QString()), QString());
}

// A Fieldbook that was never set up (available, without its settings file)
// is not reported at the start; a file that cannot be loaded is told in the
// status bar, and choosing another entry clears it.
TEST_F(Window, StartIsQuietAndALoadFailureGoesWithItsEntry)
{
    home_.Write(home_.UserFolder() + QStringLiteral("quarry.ini"), "[AvailablePlugins]\nFieldbook=\n");
    TQuarryProgram program;
    EXPECT_EQ(program.Start(), QStringList());
    EXPECT_TRUE(program.Settings.PluginAvailable(QStringLiteral("Fieldbook")));
    TQuarryMainForm form(program);
    form.QuietMessages = true;
    home_.Write(autoSave_ + QStringLiteral("/broken.scn"), "!?\nnot a stored scan\n");
    ASSERT_EQ(form.ImportFolder(autoSave_), 3);
    const int broken = static_cast<int>(program.List.Files().indexOf(autoSave_ + QStringLiteral("/broken.scn")));
    ASSERT_GE(broken, 0);
    form.FileList->setCurrentRow(broken);
    EXPECT_TRUE(form.statusBar()->currentMessage().contains(QStringLiteral("broken.scn")))
        << form.statusBar()->currentMessage().toStdString();
    EXPECT_EQ(form.ValueList->rowCount(), 0);
    form.FileList->setCurrentRow(broken == 0 ? 1 : 0);
    EXPECT_EQ(form.statusBar()->currentMessage(), QString());
    EXPECT_GT(form.ValueList->rowCount(), 0);
}

// A list file whose name quarry.ini cannot keep is refused at OK with the
// shared message, and the list stays where it was; one it can keep is taken.
TEST_F(Window, AListFileTheSettingsCannotKeepIsRefused)
{
    TChooserAtHand at;
    TQuarryProgram &program = at.program;
    TChooseFieldsDlg &chooser = *at.form->ChooseFields;
    QStringList &told = at.told;
    const QString before = program.Settings.FileNameList;
    const QString refused = home_.Path(QStringLiteral("\u0141\u00f3d\u017a/Quarry.txt"));
    chooser.FileNameList->setText(refused);
    chooser.accept();
    EXPECT_EQ(told, QStringList{PathNotStorableMessage(QStringLiteral("File list"), refused)});
    EXPECT_EQ(program.Settings.FileNameList, before);
    const QString kept = home_.Path(QStringLiteral("caf\u00e9/Quarry.txt"));
    chooser.FileNameList->setText(kept);
    chooser.accept();
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(program.Settings.FileNameList, kept);
}

// "Choose CSV Fields" OK on a full disk: the window says which file was not
// written and why and stays open with the choice; Quarry goes on with what
// quarry.ini holds. With room again, OK takes the choice.
TEST_F(Window, ChosenFieldsThatCannotBeSavedSayWhyAndStayOutOfForce)
{
    TChooserAtHand at;
    TQuarryProgram &program = at.program;
    TChooseFieldsDlg &chooser = *at.form->ChooseFields;
    QStringList &told = at.told;
    chooser.accept();
    ASSERT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
    const std::string before = qvtest::FileBytes(QFile::encodeName(program.SettingsFile).toStdString());
    const int presets = program.Settings.Presets;
    ASSERT_NE(presets, qpMinimal);

    chooser.ShowSettings();
    chooser.PresetTabs->setCurrentIndex(qpMinimal);
    for (const qvsave::Step step : {qvsave::Step::Create, qvsave::Step::Write, qvsave::Step::Replace}) {
        SCOPED_TRACE(static_cast<int>(step));
        told.clear();
        chooser.setResult(QDialog::Rejected);
        {
            const qvtest::SaveFault full(step, "/quarry.ini");
            chooser.accept();
        }
        EXPECT_EQ(told, QStringList{QStringLiteral("The settings were not saved: Unable to write to %1: No space "
                                                   "left on device")
                                        .arg(program.SettingsFile)});
        EXPECT_EQ(chooser.result(), QDialog::Rejected);
        EXPECT_EQ(program.Settings.Presets, presets);
        EXPECT_EQ(qvtest::FileBytes(QFile::encodeName(program.SettingsFile).toStdString()), before);
        EXPECT_EQ(chooser.PresetTabs->currentIndex(), qpMinimal);
    }
    told.clear();
    chooser.accept();
    EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(program.Settings.Presets, qpMinimal);
    TQuarryProgram again;
    again.Start();
    EXPECT_EQ(again.Settings.Presets, qpMinimal);
}
