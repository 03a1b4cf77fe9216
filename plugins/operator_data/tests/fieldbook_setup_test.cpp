// "Set Up User Data" and its add dialog: the edits the setup makes to the
// definitions and the settings file, and the windows driven as an operator
// would (their questions and file choices answered by the test).
#include "AddCheckBox.h"
#include "FieldbookSetup.h"
#include "IniFiles.h"
#include "qt_application.h"
#include "save_faults.h"
#include "tallymanfieldbook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The result is empty when the file cannot be opened, so a missing file compares as empty.
QByteArray Read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The window is saved as an image only when QV_SHOT_FOLDER is set. Otherwise this does nothing.
void Shot(QWidget *window, const char *file)
{
    const QString folder = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!folder.isEmpty())
        window->grab().save(QDir(folder).filePath(QString::fromLatin1(file)));
}

// The add model keeps OK disabled until there is a description. It proposes the description's
// initials as the name only while nameEnabled is set. AddTickBox returns the new index and renames
// duplicates.
TEST(FieldbookSetup, AddDialogProposesInitialsAndTheSetupMakesThemUnique)
{
    TAddCheckBoxModel model;
    model.Prepare(true);
    EXPECT_FALSE(model.OkEnabled());
    model.SetDescription("label is applied");
    EXPECT_EQ(model.name, "LIA");
    EXPECT_TRUE(model.OkEnabled());
    model.nameEnabled = false;  // editing: the name stays
    model.SetDescription("other words");
    EXPECT_EQ(model.name, "LIA");

    QTemporaryDir dir;
    TFieldbookSettings settings;
    TFieldbookSetup setup(settings, dir.filePath(QStringLiteral("Fieldbook.ini")));
    int changes = 0;
    setup.changed = [&] { ++changes; };
    EXPECT_EQ(setup.AddTickBox({"LIA", "label is applied", false, 2}), 0u);
    // The desired-state column stays hidden while every tick box has state 2. It shows once one
    // has 1.
    EXPECT_FALSE(setup.DesiredStateShown());
    EXPECT_EQ(setup.AddTickBox({"LIA", "lid is aligned", true, 1}), 1u);
    EXPECT_EQ(settings.tickBoxes[1].name, "LIA1");
    EXPECT_TRUE(setup.DesiredStateShown());
    TComboBoxDef combo;
    combo.name = "lia";  // names are unique across both lists, case ignored
    EXPECT_EQ(setup.AddComboBox(combo), 0u);
    EXPECT_EQ(settings.comboBoxes[0].name, "lia2");
    EXPECT_GT(changes, 0);

    // MoveTickBox returns the box's new index, and the desired state moves with the box. With no
    // neighbour in that direction, the box stays at index 0.
    EXPECT_EQ(setup.MoveTickBox(1, -1), 0u);
    EXPECT_EQ(settings.tickBoxes[0].name, "LIA1");
    EXPECT_EQ(settings.tickBoxes[0].desiredState, 1);  // the desired state moves with it
    EXPECT_EQ(setup.MoveTickBox(0, -1), 0u);           // no neighbour: stays
    EXPECT_EQ(setup.DeleteTickBoxQuestion(0), "Are you sure you want to delete tick box \"lid is aligned\"?");
}

// ListButtons gives four flags. With no valid selection (-1, or an index equal to the count), all
// four are false. Any valid selection enables the first two. The third needs a row above the
// selection and the fourth a row below.
TEST(FieldbookSetup, ListButtonsFollowTheSelection)
{
    struct Case {
        int selected;
        size_t count;
        TListButtons buttons;
    };
    const Case cases[] = {
        {-1, 3, {false, false, false, false}}, {0, 1, {true, true, false, false}}, {0, 3, {true, true, false, true}},
        {1, 3, {true, true, true, true}},      {2, 3, {true, true, true, false}},  {3, 3, {false, false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ListButtons(c.selected, c.count), c.buttons) << c.selected << "/" << c.count;
}

// SetComboItems drops trailing empty lines but keeps empty lines between items. The items go to
// the file at once, in a section named after the box with keys 0 to 3.
TEST(FieldbookSetup, ItemsReachTheFileAtOnceAndOkRefusesNamesThatBreakIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Fieldbook.ini"));
    TFieldbookSettings settings;
    TFieldbookSetup setup(settings, file);
    TComboBoxDef combo;
    combo.name = "C";
    combo.description = "Colour";
    combo.editable = false;
    combo.defaultText = "blue";
    setup.AddComboBox(combo);
    // A pick-only box gets its default text as its first item.
    setup.SetComboItems(0, {"blue", "red", "", "green", "", ""});
    EXPECT_EQ(settings.comboBoxes[0].items, (std::vector<std::string>{"blue", "red", "", "green"}));
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("C")), (QStringList{"0", "1", "2", "3"}));
    // For this pick-only box, the new default text ends up as the first item.
    setup.SetComboDefaultText(0, "white");
    EXPECT_EQ(settings.comboBoxes[0].items.front(), "white");
    EXPECT_EQ(setup.DefaultTextPrompt(0), "Enter Default text for Colour (C):");

    QString message;
    ASSERT_TRUE(setup.Save(&message)) << message.toStdString();
    TFieldbookSettings loaded;
    LoadSettings(file, loaded);
    EXPECT_EQ(loaded.comboBoxes.at(0).items, settings.comboBoxes[0].items);

    // Deleting the box erases its item section from the file at once, before any OK.
    setup.DeleteComboBox(0);
    EXPECT_TRUE(TIniFile(file).ReadSection(QStringLiteral("C")).isEmpty());

    // A combo box named like a fixed section would have its items written
    // over that section.
    const QByteArray before = Read(file);
    // The names clash with a fixed section, with case ignored, or hold INI syntax characters. Save
    // must refuse each one with a message naming the file. The following SetComboItems must not
    // write the file either.
    for (const char *name : {"GeneralInfo", "position", "a=b", "[x]"}) {
        TComboBoxDef bad;
        bad.name = name;
        bad.items = {"x"};
        settings.comboBoxes = {bad};
        EXPECT_FALSE(setup.Save(&message)) << name;
        EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot save settings to \"") + file + u'"'))
            << message.toStdString();
        setup.SetComboItems(0, {"y"});
        EXPECT_EQ(Read(file), before) << name;
    }

    // Cancel reloads what the file holds (the box saved by OK, its items
    // erased by the deletion).
    setup.Cancel();
    // Cancel reloads from the file. The box saved earlier by Save is still defined, but its items
    // section was erased by the deletion.
    ASSERT_EQ(settings.comboBoxes.size(), 1u);
    EXPECT_EQ(settings.comboBoxes[0].name, "C");
    EXPECT_TRUE(settings.comboBoxes[0].items.empty());
}

// ImportTemplate writes item lists and item types to the file at once. The tick and combo
// definitions wait for Save.
TEST(FieldbookSetup, TemplateImportWritesItemsAndTypesAndScriptExportSavesFirst)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Fieldbook.ini"));
    TFieldbookSettings settings;
    TFieldbookSetup setup(settings, file);
    setup.ImportTemplate("\"A\",\"Alpha\",\"Yes/No\",\"Yes\",1\r\n\"N\",\"Count\",\"Number\",\"\",\"1\",\"2\"\r\n");
    ASSERT_EQ(settings.tickBoxes.size(), 1u);
    ASSERT_EQ(settings.comboBoxes.size(), 1u);
    EXPECT_TRUE(setup.DesiredStateShown());
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("CBItemType"), QStringLiteral("N"), -1), UDTTypeNumber);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("N")), (QStringList{"0", "1"}));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("CheckBoxes")));  // the definitions wait for OK

    const QString script = dir.filePath(QStringLiteral("report.pas"));
    QString message;
    // ExportScript saves the settings first. The exported script therefore matches one generated
    // from the file, and it includes the imported tick box's OK tag.
    ASSERT_TRUE(setup.ExportScript(script, &message)) << message.toStdString();
    const std::string expected = MakeFieldbookScript(QStringLiteral("Fieldbook"), file);
    EXPECT_NE(expected.find("'Fieldbook_A_OK'"), std::string::npos);
    EXPECT_EQ(Read(script).toStdString(), expected);
}

// The template and the report script the operator saves, under a failing
// save: the old file stays and the message names the reason.
TEST(FieldbookSetup, FailedSavesKeepTheOldFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Fieldbook.ini"));
    TFieldbookSettings settings;
    TFieldbookSetup setup(settings, file);
    setup.ImportTemplate("\"A\",\"Alpha\",\"Yes/No\",\"Yes\",1\r\n");
    // A null message pointer is accepted.
    ASSERT_TRUE(setup.Save(nullptr));
    const QString udt = dir.filePath(QStringLiteral("boxes.udt")), script = dir.filePath(QStringLiteral("report.pas"));
    // told adapts a call that returns a result and fills a QString error to the helper's string
    // out-parameter.
    auto told = [](bool ok, const QString &error, std::string &message) {
        message = error.toStdString();
        return ok;
    };
    // Each entry names the target, gives its path, the content it must keep, and the save to run
    // while saving fails.
    qvtest::ExpectFailedSavesKeepOldFiles({
        {"the settings", file.toStdString(), "[GeneralInfo]\r\nDescription=old\r\n", false,
         [&](std::string &message) {
             QString error;
             return told(SaveSettings(file, settings, &error), error, message);
         }},
        {"a template", udt.toStdString(), "\"Old\",\"Old\",\"Yes/No\",\"No\",0\r\n", false,
         [&](std::string &message) {
             QString error;
             return told(SaveTextFile(udt, setup.ExportTemplate().text, &error), error, message);
         }},
        {"the report script", script.toStdString(), "{ old }\r\n", false,
         [&](std::string &message) {
             QString error;
             return told(setup.ExportScript(script, &error), error, message);
         }},
    });
}

TEST(FieldbookSetupWindow, OperatorDefinesBoxesAndSavesTheReportScript)
{
    // The window's question, message and edit-dialog hooks are replaced below, so no modal window
    // blocks the test.
    qv_test::EnsureApplication("fieldbook_tests");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Fieldbook.ini"));
    TFieldbookSettings settings;
    TFieldbookSetup setup(settings, file);
    TFieldbookSetupDlg window(setup);
    QStringList told;
    window.tell = [&](const QString &m) { told << m; };
    window.confirm = [](const QString &) { return true; };
    std::vector<TAddCheckBoxModel> answers;
    // Each edit request takes the next queued answer but keeps the caption the window set.
    window.editDefinition = [&](TAddCheckBoxModel &model) {
        EXPECT_FALSE(answers.empty());
        const QString caption = model.caption;
        model = answers.front();
        model.caption = caption;
        answers.erase(answers.begin());
        return true;
    };
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Set Up User Data"));
    window.show();

    TAddCheckBoxModel tick;
    tick.Prepare(true);
    tick.SetDescription("label is applied");
    tick.defaultState = true;
    answers.push_back(tick);
    window.BAddCheckBox->click();
    ASSERT_EQ(window.CLBSettings->count(), 1);
    // A row reads as name=description. Its check state shows whether the box is checked by
    // default.
    EXPECT_EQ(window.CLBSettings->item(0)->text(), QStringLiteral("LIA=label is applied"));
    EXPECT_EQ(window.CLBSettings->item(0)->checkState(), Qt::Checked);
    EXPECT_TRUE(window.CLBDesiredState->isHidden());
    // Setting a desired state shows the list.
    window.CLBDesiredState->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(settings.tickBoxes[0].desiredState, 1);
    EXPECT_FALSE(window.CLBDesiredState->isHidden());

    TAddCheckBoxModel combo;
    combo.Prepare(false);
    combo.SetDescription("Shift colour");
    combo.defaultText = "Early";
    combo.editable = false;
    answers.push_back(combo);
    window.BAddComboBox->click();
    ASSERT_EQ(window.LBComboBoxes->count(), 1);
    EXPECT_EQ(window.LBComboBoxes->item(0)->text(), QStringLiteral("SC=Shift colour"));
    // The unchecked row shows that this combo box is not editable.
    EXPECT_EQ(window.LBDefaultComboText->item(0)->checkState(), Qt::Unchecked);
    // The pick-only box starts with its default text as its only item.
    EXPECT_EQ(window.MComboBoxItems->toPlainText(), QStringLiteral("Early"));
    window.MComboBoxItems->setPlainText(QStringLiteral("Early\nLate\n"));
    // The page changes before the focus-out, as when an operator leaves the memo. The trailing
    // empty line is dropped, and the items reach the SC section of the file.
    window.Pages->setCurrentIndex(2);
    QFocusEvent leave(QEvent::FocusOut);  // leaving the memo saves the items
    QApplication::sendEvent(window.MComboBoxItems, &leave);
    EXPECT_EQ(settings.comboBoxes[0].items, (std::vector<std::string>{"Early", "Late"}));
    EXPECT_EQ(TIniFile(file).ReadSection(QStringLiteral("SC")), (QStringList{"0", "1"}));
    Shot(&window, "fieldbook_setup_combos.png");
    window.Pages->setCurrentIndex(1);
    Shot(&window, "fieldbook_setup_ticks.png");
    window.Pages->setCurrentIndex(0);
    Shot(&window, "fieldbook_setup_general.png");

    // Save as a template in the old format: the lost rules are told once.
    window.confirmOldFormat = [](const QString &) { return true; };
    // Ticking the old format asks first. Answering yes keeps the tick.
    window.CBOldUDTFormat->click();
    EXPECT_TRUE(window.CBOldUDTFormat->isChecked());
    const QString udt = dir.filePath(QStringLiteral("t.udt"));
    // The save target is a path and a filter index: 1 saves a template and 2 saves a Tallyman
    // script.
    window.chooseSaveTarget = [&] { return std::pair<QString, int>(udt, 1); };
    window.BSave->click();
    // The pick-only SC box becomes Text in the old format, so the lost rules are told exactly
    // once.
    EXPECT_EQ(told, QStringList{QString::fromLatin1(OldFormatLost)});
    EXPECT_EQ(Read(udt), QByteArray("\"LIA\",\"label is applied\",\"Yes/No\",\"Yes\",1\r\n"
                                    "\"SC\",\"Shift colour\",\"Text\",\"Early\",\"Early\",\"Late\"\r\n"));
    // Answering No to the old-format warning unticks it again.
    window.confirmOldFormat = [](const QString &) { return false; };
    // The first click unticks without a question. The second ticks, asks, and is answered no, so
    // the box ends unticked.
    window.CBOldUDTFormat->click();
    window.CBOldUDTFormat->click();
    EXPECT_FALSE(window.CBOldUDTFormat->isChecked());

    // Save as a Tallyman script: the settings first, then their script.
    const QString pas = dir.filePath(QStringLiteral("Fieldbook.pas"));
    // The description is typed before the script save. That save writes the settings first, so the
    // file already holds it.
    window.EDescription->setText(QStringLiteral("Line check"));
    window.chooseSaveTarget = [&] { return std::pair<QString, int>(pas, 2); };
    window.BSave->click();
    EXPECT_EQ(Read(pas).toStdString(), MakeFieldbookScript(QStringLiteral("Fieldbook"), file));
    EXPECT_EQ(TIniFile(file).ReadString(QStringLiteral("GeneralInfo"), QStringLiteral("Description"), {}),
              QStringLiteral("Line check"));

    // Load replaces everything by the template's definitions.
    window.chooseTemplate = [&] { return udt; };
    // Load replaces the definitions with the template's. Saving with OK then stores them with the
    // desired state the template kept.
    window.BLoad->click();
    EXPECT_EQ(window.LBDefaultComboText->item(0)->checkState(), Qt::Checked);  // "Text": editable
    window.BOK->click();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    TFieldbookSettings saved;
    LoadSettings(file, saved);
    ASSERT_EQ(saved.comboBoxes.size(), 1u);
    EXPECT_TRUE(saved.comboBoxes[0].editable);
    EXPECT_EQ(saved.tickBoxes.at(0).desiredState, 1);
}

TEST(FieldbookSetupWindow, CancelAndEscapeGoBackToTheFile)
{
    qv_test::EnsureApplication("fieldbook_tests");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Fieldbook.ini"));
    TFieldbookSettings settings;
    settings.tickBoxes = {{"A", "Alpha", false, 2}};
    ASSERT_TRUE(SaveSettings(file, settings));
    for (const bool escape : {false, true}) {
        TFieldbookSetup setup(settings, file);
        TFieldbookSetupDlg window(setup);
        window.confirm = [](const QString &) { return true; };
        window.show();
        // The row must be selected for delete to act on it. confirm answers yes to the delete
        // question.
        window.CLBSettings->setCurrentRow(0);
        window.BDeleteCheckBox->click();
        EXPECT_TRUE(settings.tickBoxes.empty());
        if (escape)
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            window.BCancel->click();
        // Escape rejects the dialog just as Cancel does, and both reload the saved tick box.
        EXPECT_EQ(window.result(), QDialog::Rejected);
        ASSERT_EQ(settings.tickBoxes.size(), 1u) << escape;
    }
    // An operator who never pressed OK has no file yet: its settings are
    // the defaults, and Cancel goes back to them without a word and without
    // writing the file.
    const QString unset = dir.filePath(QStringLiteral("never set up/Fieldbook.ini"));
    for (const bool escape : {false, true}) {
        TFieldbookSettings none;
        LoadSettings(unset, none);
        TFieldbookSetup setup(none, unset);
        TFieldbookSetupDlg window(setup);
        QStringList told;
        window.tell = [&](const QString &m) { told << m; };
        window.show();
        // Edits the operator then drops.
        none.description = "Batch data";
        none.tickBoxes = {{"B", "Beta", true, 1}};
        if (escape)
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            window.BCancel->click();
        EXPECT_EQ(window.result(), QDialog::Rejected);
        EXPECT_EQ(told, QStringList()) << escape;
        EXPECT_TRUE(none.tickBoxes.empty()) << escape;
        EXPECT_EQ(none.description, TFieldbookSettings().description) << escape;
        // Cancel must neither create the file nor its folder.
        EXPECT_FALSE(QFileInfo::exists(unset)) << escape;
    }
}

TEST(FieldbookSetupWindow, AddDialogFollowsTheTypedDescription)
{
    qv_test::EnsureApplication("fieldbook_tests");
    // Prepare(false) sets up a combo box: the desired-state box is hidden, allow blank is ticked,
    // and OK waits for a description.
    TAddCheckBoxDlg dialog;
    TAddCheckBoxModel model;
    model.Prepare(false);
    model.caption = QStringLiteral("Add Combo Box");
    dialog.Show(model);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Combo Box"));
    EXPECT_FALSE(dialog.BOK->isEnabled());
    EXPECT_FALSE(dialog.CBDesiredState->isVisible());
    EXPECT_TRUE(dialog.CBAllowBlank->isChecked());
    QTest::keyClicks(dialog.EDescription, QStringLiteral("batch of 12 cartons"));
    // "12" contributes its first digit, so the proposal is BO1C.
    EXPECT_EQ(dialog.EName->text(), QStringLiteral("BO1C"));
    EXPECT_TRUE(dialog.BOK->isEnabled());
    Shot(&dialog, "fieldbook_add_combo.png");

    // For a tick box being edited, the name field is disabled and keeps LIA while the description
    // changes. The default desired state shows as partially checked.
    model.Prepare(true);
    model.caption = QStringLiteral("Edit Check Box");
    model.nameEnabled = false;
    model.name = "LIA";
    model.description = "label is applied";
    dialog.Show(model);
    EXPECT_FALSE(dialog.EName->isEnabled());
    EXPECT_EQ(dialog.CBDesiredState->checkState(), Qt::PartiallyChecked);
    QTest::keyClicks(dialog.EDescription, QStringLiteral(" twice"));
    EXPECT_EQ(dialog.EName->text(), QStringLiteral("LIA"));
    Shot(&dialog, "fieldbook_edit_tick.png");
}

}  // namespace
