// The setup dialog: every control reaches its key of the settings file and
// comes back from it, Cancel leaves the file as it was, the checks of OK,
// the setup password (changed, checked, never stored as typed), the folders
// offered for creation, and the colour rules.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>

#include <deque>

#include <sys/stat.h>
#include <unistd.h>

#include "IniFiles.h"
#include "as_user.h"
#include "clipped_texts.h"
#include "configure.h"
#include "helprouting.h"
#include "qt_application.h"
#include "save_faults.h"
#include "scanprompter.h"
#include "settings_fixture.h"
#include "settingskeys.h"
#include "setuprules.h"
#include "SettingsPath.h"

namespace {

// Answers given in turn; records every text shown or asked.
struct ScriptedPrompter : TSetupPrompter {
    // Each password prompt takes the next entry: nullopt cancels.
    std::deque<std::optional<QString>> passwords;
    std::deque<TAnswer> answers;
    bool okNo = true;
    QStringList prompts, messages, questions;

    bool AskPassword(const QString &caption, const QString &prompt, QString &text) override
    {
        prompts << caption + u'/' + prompt;
        if (passwords.empty())
            return false;
        const std::optional<QString> next = passwords.front();
        passwords.pop_front();
        text = next.value_or(QString());
        return next.has_value();
    }
    void Message(const QString &text) override { messages << text; }
    TAnswer YesNoCancel(const QString &text) override
    {
        questions << text;
        if (answers.empty())
            return Cancel;
        const TAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool OkNo(const QString &text) override
    {
        questions << text;
        return okNo;
    }
};

class Setup : public SettingsFolders {
protected:
    void SetUp() override
    {
        SettingsFolders::SetUp();
        qv_test::EnsureApplication("setup_test");
    }
    // A dialog on settings of its own, as the program hands them over.
    std::unique_ptr<TConfigureDlg> NewDialog()
    {
        auto dialog = std::make_unique<TConfigureDlg>(programs_.emplace_back());
        dialog->Prompter = &prompter;
        return dialog;
    }
    static QString Value(const TConfigureDlg &dialog, const TSetupBinding &binding)
    {
        return TIniFile(dialog.Settings.UserIniPath).ReadString(binding.Section, binding.Key, QStringLiteral("<none>"));
    }
    ScriptedPrompter prompter;
    std::deque<TVerifierSettings> programs_;
};

// Moves a control to another value than it shows.
void Flip(QWidget *control)
{
    if (auto *box = qobject_cast<QCheckBox *>(control)) {
        box->setChecked(!box->isChecked());
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(edit->text() + QStringLiteral("x"));
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        spin->setValue(spin->value() < spin->maximum() ? spin->value() + spin->singleStep() : spin->minimum());
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        if (combo->isEditable())
            combo->setEditText(combo->currentText() == QStringLiteral("2.5") ? QStringLiteral("1.5")
                                                                              : QStringLiteral("2.5"));
        else
            combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
    } else if (auto *panel = qobject_cast<TColourPanel *>(control)) {
        panel->SetColour(panel->Colour() ^ 0x102030);
    } else if (auto *list = qobject_cast<QListWidget *>(control)) {
        list->addItem(QStringLiteral("X42"));
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(control)) {
        text->setPlainText(text->toPlainText() + QStringLiteral("\nmore"));
    } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
        for (QRadioButton *radio : group->findChildren<QRadioButton *>())
            if (!radio->isChecked()) {
                radio->setChecked(true);
                break;
            }
    } else {
        ADD_FAILURE() << "no way to change " << control->metaObject()->className();
    }
}

TEST_F(Setup, EveryControlReachesItsKeyAndComesBack)
{
    auto dialog = NewDialog();
    ASSERT_TRUE(dialog->ApplyOk());
    int bound = 0;
    // Each control changed alone: OK writes the change to its key.
    for (const TSetupBinding &binding : dialog->Bindings()) {
        if (binding.Key.isEmpty())
            continue;
        ++bound;
        const QString before = Value(*dialog, binding);
        Flip(binding.Control);
        prompter.answers = {TSetupPrompter::No, TSetupPrompter::No, TSetupPrompter::No};
        ASSERT_TRUE(dialog->ApplyOk()) << binding.Key.toStdString();
        EXPECT_NE(Value(*dialog, binding), before) << binding.Section.toStdString() << "/" << binding.Key.toStdString();
    }
    // Every stored setting the dialog lists.
    EXPECT_EQ(bound, 75);

    // A dialog made anew shows what the file holds, and OK unchanged
    // writes every key as it was.
    QMap<QString, QString> written;
    for (const TSetupBinding &binding : dialog->Bindings())
        if (!binding.Key.isEmpty())
            written[binding.Section + u'/' + binding.Key] = Value(*dialog, binding);
    dialog.reset();
    const auto ExpectWritten = [&written](const TConfigureDlg &shown) {
        for (const TSetupBinding &binding : shown.Bindings()) {
            if (!binding.Key.isEmpty()) {
                EXPECT_EQ(Value(shown, binding), written.value(binding.Section + u'/' + binding.Key))
                    << binding.Section.toStdString() << "/" << binding.Key.toStdString();
            }
        }
    };
    auto again = NewDialog();
    prompter.answers = {TSetupPrompter::No, TSetupPrompter::No, TSetupPrompter::No};
    ASSERT_TRUE(again->ApplyOk());
    ExpectWritten(*again);

    // Cancel after changing everything: the file byte for byte as it was,
    // and the controls back at its values.
    const QByteArray file = ReadFile(again->Settings.UserIniPath);
    const QByteArray common = ReadFile(again->Settings.CommonIniPath);
    for (const TSetupBinding &binding : again->Bindings())
        if (!binding.Key.isEmpty())
            Flip(binding.Control);
    again->reject();
    EXPECT_EQ(ReadFile(again->Settings.UserIniPath), file);
    EXPECT_EQ(ReadFile(again->Settings.CommonIniPath), common);
    prompter.answers = {TSetupPrompter::No, TSetupPrompter::No, TSetupPrompter::No};
    ASSERT_TRUE(again->ApplyOk());
    ExpectWritten(*again);
}

// Each control is bound to a key of the settings' key table, no key to two
// controls.
TEST_F(Setup, EveryBoundKeyIsARowOfTheKeyTable)
{
    auto dialog = NewDialog();
    QSet<QString> keys;
    for (const TSetupBinding &binding : dialog->Bindings()) {
        if (binding.Key.isEmpty())
            continue;
        const QString name = binding.Section + u'/' + binding.Key;
        EXPECT_NE(FindSettingsKey(binding.Section, binding.Key), nullptr) << name.toStdString();
        EXPECT_FALSE(keys.contains(name)) << name.toStdString() << " bound twice";
        keys.insert(name);
    }
}

// The dialog edits a copy: the program's settings take it on OK and only
// then; Cancel leaves them and the file alone and shows them again. What
// the dialog writes at once (the setup password) reaches them at once, and
// what the program moves on while the dialog is open stays the program's.
TEST_F(Setup, OkHandsTheEditedCopyBackAndCancelChangesNothing)
{
    auto dialog = NewDialog();
    TVerifierSettings &program = dialog->Settings;
    prompter.answers = {TSetupPrompter::No, TSetupPrompter::No, TSetupPrompter::No};
    ASSERT_TRUE(dialog->ApplyOk());
    const QByteArray file = ReadFile(program.UserIniPath);
    const auto edit = [&dialog] {
        dialog->LoadControls();
        dialog->ELogParameters->setText(QStringLiteral("-v %s"));
        dialog->SEMinScanUpTo->setValue(4);
        dialog->CBLogRunHidden->setChecked(true);
    };

    edit();
    dialog->StoreControls();
    EXPECT_EQ(dialog->Edited().LogParameters, QStringLiteral("-v %s"));
    EXPECT_EQ(program.LogParameters, QStringLiteral("%s"));
    dialog->reject();
    EXPECT_EQ(program.LogParameters, QStringLiteral("%s"));
    EXPECT_EQ(program.MinScanUpTo, 1);
    EXPECT_FALSE(program.LogRunHidden);
    EXPECT_EQ(dialog->ELogParameters->text(), QStringLiteral("%s"));
    EXPECT_EQ(dialog->SEMinScanUpTo->value(), 1);
    EXPECT_EQ(ReadFile(program.UserIniPath), file);

    // A password confirmed through "Change..." is in force though the
    // dialog is cancelled: the all-users file holds it already.
    dialog->LoadControls();
    dialog->EPassword->setText(QStringLiteral("guard"));
    prompter.passwords = {QStringLiteral("guard")};
    dialog->BChangePassword->click();
    dialog->reject();
    EXPECT_TRUE(program.SetupPassword.Matches(QStringLiteral("guard")));

    edit();
    // Meanwhile an auto-save numbers a file and a save chooses a folder.
    program.AutoSaveNum = 41;
    program.SetDataFolder(Path("lot7"));
    prompter.passwords = {QStringLiteral("guard")};
    prompter.answers = {TSetupPrompter::No, TSetupPrompter::No, TSetupPrompter::No};
    ASSERT_TRUE(dialog->ApplyOk());
    EXPECT_EQ(program.LogParameters, QStringLiteral("-v %s"));
    EXPECT_EQ(program.MinScanUpTo, 4);
    EXPECT_TRUE(program.LogRunHidden);
    EXPECT_EQ(program.AutoSaveNum, 41);
    EXPECT_EQ(program.FieldbookPath, Path("lot7") + u'/');
    const TIniFile written(program.UserIniPath);
    EXPECT_EQ(written.ReadString(QStringLiteral("Application"), QStringLiteral("LogParameters"), {}), "-v %s");
    EXPECT_EQ(written.ReadInteger(QStringLiteral("Application"), QStringLiteral("AutoSaveNum"), 0), 41);
}

TEST_F(Setup, ChangingThePassword)
{
    struct Case {
        const char *name;
        const char *existing; // "" for none
        const char *typed;    // the password edit
        std::deque<std::optional<QString>> answers;
        bool removeAnswer;
        const char *after;   // the password in force afterwards, "" none
        const char *edit;    // the edit afterwards
        const char *message; // "" for none
    };
    const std::optional<QString> cancel;
    const Case cases[] = {
        {"new password, confirmed", "", "s3cret", {QStringLiteral("s3cret")}, true, "s3cret", "s3cret", ""},
        {"new password, confirmed wrongly", "", "s3cret", {QStringLiteral("s3cret!")}, true, "", "s3cret",
         "Confirm error - try again"},
        {"changed with the current one", "old", "newer", {QStringLiteral("old"), QStringLiteral("newer")}, true,
         "newer", "newer", ""},
        {"current one wrong", "old", "newer", {QStringLiteral("olt")}, true, "old", "newer", "Incorrect password!"},
        {"new one asked, cancelled", "old", "old", {cancel}, true, "old", "old", ""},
        {"removed", "old", "old", {QString()}, true, "", "", ""},
        {"removal refused", "old", "old", {QString()}, false, "old", "old", ""},
    };
    for (const Case &c : cases) {
        TVerifierSettings settings;
        RecordingHost host;
        Locate(settings, host);
        TIniFile(settings.CommonIniPath).DeleteKey(QStringLiteral("Setup"), QStringLiteral("Password"));
        settings.SetupPassword = TSetupPassword();
        if (*c.existing) {
            const TSetupPassword existing = TSetupPassword::FromPlain(QString::fromLatin1(c.existing));
            TIniFile(settings.CommonIniPath).WriteString(QStringLiteral("Setup"), QStringLiteral("Password"), existing.Stored());
            settings.SetupPassword = existing;
        }
        ScriptedPrompter script;
        script.passwords = c.answers;
        script.okNo = c.removeAnswer;
        QString edit = QString::fromLatin1(c.typed);
        ChangeSetupPassword(settings, edit, script);

        EXPECT_EQ(edit, QString::fromLatin1(c.edit)) << c.name;
        EXPECT_EQ(script.messages.join(u'|'), QString::fromLatin1(c.message)) << c.name;
        EXPECT_TRUE(script.passwords.empty()) << c.name << ": not every answer was asked for";
        // What is in force is what the file holds, read afresh.
        TVerifierSettings reread;
        RecordingHost rereadHost;
        Locate(reread, rereadHost);
        reread.LoadConfig(rereadHost, false);
        for (const TVerifierSettings *s : {&settings, &reread}) {
            EXPECT_EQ(s->SetupPassword.IsSet(), *c.after != 0) << c.name;
            if (*c.after) {
                EXPECT_TRUE(s->SetupPassword.Matches(QString::fromLatin1(c.after))) << c.name;
            }
        }
        // Never in the clear.
        if (*c.after) {
            EXPECT_FALSE(ReadFile(settings.CommonIniPath).contains(c.after)) << c.name;
        }
    }
}

TEST_F(Setup, OkAsksForThePasswordAndStaysOnTheAdvancedPage)
{
    auto dialog = NewDialog();
    // No password yet: a typed one needs only its confirmation.
    dialog->EPassword->setText(QStringLiteral("guard"));
    prompter.passwords = {QStringLiteral("guard")};
    ASSERT_TRUE(dialog->ApplyOk());
    EXPECT_EQ(prompter.prompts, QStringList({"Setup Password/Confirm New Password"}));
    EXPECT_TRUE(dialog->Settings.SetupPassword.Matches(QStringLiteral("guard")));

    // With a password, OK without it asks; each wrong text is told; Cancel
    // keeps the dialog on the Advanced page.
    dialog->PrepareShowing();
    EXPECT_TRUE(dialog->EPassword->text().isEmpty());
    prompter.prompts.clear();
    prompter.passwords = {QStringLiteral("guart"), std::nullopt};
    dialog->Pages->setCurrentIndex(TConfigureDlg::pgGeneral);
    EXPECT_FALSE(dialog->ApplyOk());
    EXPECT_EQ(prompter.prompts, QStringList({"Enter Setup Password/Enter Setup password",
                                             "Enter Setup Password/Enter Setup password"}));
    EXPECT_EQ(prompter.messages, QStringList({"Incorrect Password for Setup"}));
    EXPECT_EQ(dialog->Pages->currentIndex(), TConfigureDlg::pgAdvanced);

    prompter.passwords = {QStringLiteral("guard")};
    EXPECT_TRUE(dialog->ApplyOk());
    // The plug-in host's checks ask the same way.
    prompter.passwords = {std::nullopt};
    EXPECT_FALSE(CheckSetupPassword(dialog->Settings.SetupPassword, prompter, QStringLiteral("Enter Setup password to configure plugin")));
    EXPECT_TRUE(CheckSetupPassword(TSetupPassword(), prompter, QStringLiteral("unused")));
}

// A folder or file whose path Verifier.ini cannot keep is refused with the
// shared message, and the dialog stays at its edit; nothing is written.
TEST_F(Setup, PathsTheSettingsFileCannotKeepAreRefused)
{
    const QString polish = Path(".") + QStringLiteral("/\u0141\u00f3d\u017a");
    struct Case {
        QLineEdit *TConfigureDlg::*edit;
        QString path;
        const char *what;
        TConfigureDlg::TPage page;
    };
    const Case cases[] = {
        {&TConfigureDlg::EAutoSaveDir, polish + QStringLiteral("/scans/"), "Auto Save Scan File",
         TConfigureDlg::pgLogging},
        {&TConfigureDlg::ECsvFile, polish + QStringLiteral("/log.csv"), "CSV file", TConfigureDlg::pgLogging},
        {&TConfigureDlg::ECalibFile, polish + QStringLiteral("/calib.cal"), "Calibration File",
         TConfigureDlg::pgCalibration},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = NewDialog();
        const QByteArray before = ReadFile(dialog->Settings.UserIniPath);
        QLineEdit *edit = (*dialog).*c.edit;
        edit->setText(c.path);
        prompter.messages.clear();
        dialog->Pages->setCurrentIndex(TConfigureDlg::pgGeneral);
        EXPECT_FALSE(dialog->ApplyOk());
        EXPECT_EQ(prompter.messages, QStringList{PathNotStorableMessage(QString::fromLatin1(c.what), c.path)});
        EXPECT_EQ(dialog->Pages->currentIndex(), c.page);
        EXPECT_EQ(ReadFile(dialog->Settings.UserIniPath), before);
    }
    // Accented letters the file can keep pass.
    auto dialog = NewDialog();
    const QString kept = Path(".") + QStringLiteral("/caf\u00e9/scans/");
    ASSERT_TRUE(QDir().mkpath(kept));
    dialog->EAutoSaveDir->setText(kept);
    prompter.messages.clear();
    EXPECT_TRUE(dialog->ApplyOk()) << prompter.messages.join(u'|').toStdString();
    EXPECT_EQ(dialog->Settings.AutoSaveDir, kept);
}

// An auto-save folder below a folder that others can write, where another
// operator put a link to the victim's own folder on the way: the folder is
// not made through the link, and the question comes again until the
// operator gives up.
TEST_F(Setup, NoFolderIsMadeThroughALinkBelowASharedFolder)
{
    const QString shared = Path("shared"), victim = Path("victim");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup
                                                  | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                                  | QFile::WriteOther | QFile::ExeOther));
    ASSERT_TRUE(QFile::link(victim, shared + QStringLiteral("/scans")));
    ScriptedPrompter script;
    script.answers = {TSetupPrompter::Yes, TSetupPrompter::Cancel};
    EXPECT_FALSE(EnsureFolder(shared + QStringLiteral("/scans/auto"), QStringLiteral("Auto Save Scan File"), script));
    EXPECT_EQ(script.questions.size(), 2);
    EXPECT_TRUE(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A folder another operator made first (his, 0777, in a shared folder)
// would give him what the programs write there: it is refused with its
// owner. The operator's own folder is taken. Real owners need root.
TEST_F(Setup, AFolderOfAnotherOperatorIsRefusedWithItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QString his = Path("shared/scans"), own = Path("shared/mine");
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_TRUE(qvtest::MakeFolderOf(QFile::encodeName(his).toStdString()));
    for (const char *what : {"Auto Save Scan File", "CSV file", "Calibration File"}) {
        SCOPED_TRACE(what);
        ScriptedPrompter script;
        EXPECT_FALSE(EnsureFolder(his, QString::fromLatin1(what), script));
        EXPECT_EQ(script.messages,
                  QStringList{QStringLiteral("%1: directory \"%2\" cannot be used: the folder %2 belongs to another "
                                             "user (uid %3)")
                                  .arg(QString::fromLatin1(what), his)
                                  .arg(qvtest::kThirdUser)});
        ScriptedPrompter none;
        EXPECT_TRUE(EnsureFolder(own, QString::fromLatin1(what), none));
        EXPECT_TRUE(none.messages.isEmpty()) << none.messages.join(u'|').toStdString();
    }
}

// The folders of the scans and the CSV lines hold the operator's files
// alone: one that another user could rename away, or empty (it, or a
// folder on its way, can be written by others and lacks the sticky bit),
// is refused with the reason and the fix, at OK too, as Runwatch refuses
// such a job root; a sticky folder others can write (as /tmp, or the
// station's root:group 3775) and his own are taken. The calibration log's
// folder is not held to it: the log is the group's by design. A folder Set
// Up makes for them is his alone whatever the umask.
TEST_F(Setup, FoldersOthersCouldEmptyAreRefusedForScansAndLines)
{
    const QString lot = Path("lot"), folder = Path("lot/scans");
    const auto setMode = [](const QString &path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    struct Case {
        const char *what;
        mode_t lotMode, folderMode;
        QString exposed;  // empty: taken
    };
    const QString noSticky = QStringLiteral("other users can write the folder %1 (mode %2) and it has no sticky bit");
    const Case cases[] = {
        {"in a folder others can write", 0777, 0755, noSticky.arg(lot, QStringLiteral("0777"))},
        {"itself open to others", 0755, 0777, noSticky.arg(folder, QStringLiteral("0777"))},
        {"its group's without the sticky bit", 0755, 02775, noSticky.arg(folder, QStringLiteral("2775"))},
        {"in a sticky folder others can write", 01777, 0755, QString()},
        {"the group's with the sticky bit", 0755, 03775, QString()},
        {"the operator's own", 0755, 0755, QString()},
    };
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(setMode(lot, c.lotMode));
        ASSERT_TRUE(setMode(folder, c.folderMode));
        for (const char *what : {"Auto Save Scan File", "CSV file"}) {
            ScriptedPrompter script;
            EXPECT_EQ(EnsureFolder(folder, QString::fromLatin1(what), script, true), c.exposed.isEmpty()) << what;
            const QStringList said =
                c.exposed.isEmpty()
                    ? QStringList()
                    : QStringList{QStringLiteral("%1: directory \"%2\" cannot be used: %3: another operator could "
                                                 "delete or replace the files saved there; choose a folder of your "
                                                 "own (mode 755), or have it set up as root:<group> with mode 3775")
                                      .arg(QString::fromLatin1(what), folder, c.exposed)};
            EXPECT_EQ(script.messages, said) << what;
        }
        ScriptedPrompter calibration;
        EXPECT_TRUE(EnsureFolder(folder, QStringLiteral("Calibration File"), calibration));
    }

    // OK refuses it for the auto-save, and goes back to its edit.
    ASSERT_TRUE(setMode(lot, 0777));
    ASSERT_TRUE(setMode(folder, 0755));
    auto dialog = NewDialog();
    dialog->ECalibFile->clear();
    dialog->CBAutoSaveCsv->setChecked(false);
    dialog->EAutoSaveDir->setText(folder);
    dialog->CBAutoSaveEnable->setChecked(true);
    prompter.messages.clear();
    EXPECT_FALSE(dialog->ApplyOk());
    EXPECT_EQ(dialog->Pages->currentIndex(), TConfigureDlg::pgLogging);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(
        prompter.messages[0].startsWith(QStringLiteral("Auto Save Scan File: directory \"%1\" cannot be used: %2")
                                            .arg(folder, noSticky.arg(lot, QStringLiteral("0777")))))
        << prompter.messages[0].toStdString();

    // And for the CSV file with CSV saving off too: Write to CSV still
    // writes there.
    dialog->CBAutoSaveEnable->setChecked(false);
    dialog->ECsvFile->setText(folder + QStringLiteral("/lines.csv"));
    prompter.messages.clear();
    EXPECT_FALSE(dialog->ApplyOk());
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("CSV file: directory \"%1\" cannot be used: %2")
                                                    .arg(folder, noSticky.arg(lot, QStringLiteral("0777")))))
        << prompter.messages[0].toStdString();

    // Made under any umask, the folder and its new parents are his alone.
    ASSERT_TRUE(setMode(lot, 0755));
    for (const mode_t mask : {mode_t{002}, mode_t{000}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        QDir(Path("lot/new")).removeRecursively();
        const mode_t umask = ::umask(mask);
        ScriptedPrompter yes;
        yes.answers = {TSetupPrompter::Yes};
        const bool made = EnsureFolder(Path("lot/new/auto"), QStringLiteral("Auto Save Scan File"), yes, true);
        ::umask(umask);
        EXPECT_TRUE(made) << yes.messages.join(u'|').toStdString();
        for (const char *made : {"lot/new", "lot/new/auto"}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(Path(made)).constData(), &st), 0) << made;
            EXPECT_EQ(st.st_mode & 07777, 0755u) << made;
        }
    }
}

TEST_F(Setup, MissingFoldersAreOfferedForCreation)
{
    const QString folder = Path("data/deep/calibration");
    const struct {
        TSetupPrompter::TAnswer answer;
        bool result;
        bool created;
    } cases[] = {{TSetupPrompter::Yes, true, true}, {TSetupPrompter::No, true, false}, {TSetupPrompter::Cancel, false, false}};
    for (const auto &c : cases) {
        QDir(Path("data")).removeRecursively();
        ScriptedPrompter script;
        script.answers = {c.answer};
        EXPECT_EQ(EnsureFolder(folder, QStringLiteral("Calibration File"), script), c.result) << c.answer;
        EXPECT_EQ(QFileInfo(folder).isDir(), c.created) << c.answer;
        EXPECT_EQ(script.questions, QStringList({QStringLiteral("Calibration File: directory \"%1\" does not exist. Try "
                                                                "to create it?").arg(folder)}));
    }
    ScriptedPrompter none;
    EXPECT_TRUE(EnsureFolder(Path("program"), QStringLiteral("CSV file"), none));
    EXPECT_TRUE(none.questions.isEmpty());

    // Through OK: Cancel goes back to the calibration file's edit; a
    // missing CSV folder is asked about, and stops OK, only while CSV
    // saving is on, and the auto-save folder only while auto-saving is.
    QDir(Path("data")).removeRecursively();
    auto dialog = NewDialog();
    dialog->ECalibFile->setText(folder + QStringLiteral("/cal.log"));
    prompter.answers = {TSetupPrompter::Cancel};
    EXPECT_FALSE(dialog->ApplyOk());
    EXPECT_EQ(dialog->Pages->currentIndex(), TConfigureDlg::pgCalibration);
    dialog->ECalibFile->clear();
    dialog->ECsvFile->setText(Path("data/csv/out.csv"));
    dialog->CBAutoSaveCsv->setChecked(false);
    dialog->EAutoSaveDir->setText(Path("data/scans"));
    dialog->CBAutoSaveEnable->setChecked(false);
    prompter.answers = {TSetupPrompter::Cancel};
    prompter.questions.clear();
    EXPECT_TRUE(dialog->ApplyOk());
    EXPECT_EQ(prompter.questions, QStringList());
    EXPECT_FALSE(QFileInfo::exists(Path("data/csv")));
    dialog->CBAutoSaveCsv->setChecked(true);
    prompter.answers = {TSetupPrompter::Cancel};
    EXPECT_FALSE(dialog->ApplyOk());
    EXPECT_EQ(dialog->Pages->currentIndex(), TConfigureDlg::pgLogging);
    EXPECT_EQ(
        prompter.questions,
        QStringList(
            {QStringLiteral("CSV file: directory \"%1\" does not exist. Try to create it?").arg(Path("data/csv"))}));
    // Yes makes the folder; then the auto-save folder, once auto-saving
    // is on, is the one asked about.
    dialog->CBAutoSaveEnable->setChecked(true);
    prompter.answers = {TSetupPrompter::Yes, TSetupPrompter::Cancel};
    prompter.questions.clear();
    EXPECT_FALSE(dialog->ApplyOk());
    EXPECT_TRUE(QFileInfo(Path("data/csv")).isDir());
    EXPECT_EQ(prompter.questions.size(), 2);
    EXPECT_TRUE(prompter.questions.value(1).startsWith(QStringLiteral("Auto Save Scan File: ")))
        << prompter.questions.join(u'\n').toStdString();
}

// True when the edit shows its text from the first character to the last:
// with the cursor at the end, the left edge is still at the start.
bool ShowsWholeText(QLineEdit *edit)
{
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
    return edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 1, edit->height() / 2)) == 0
           && edit->cursorPositionAt(QPoint(edit->contentsRect().right() - 1, edit->height() / 2))
                  == edit->text().size();
}

TEST_F(Setup, PathEditsShowTheWholePathInADialogThatWidens)
{
    auto dialog = NewDialog();
    QLineEdit *const edits[] = {dialog->ECalibFile, dialog->ECsvFile, dialog->EAutoSaveDir, dialog->ELogCommand};
    for (QLineEdit *edit : edits)
        edit->setText(QStringLiteral("/srv/") + edit->objectName());
    dialog->show();
    dialog->Pages->setCurrentIndex(TConfigureDlg::pgCalibration);
    QApplication::processEvents();

    // A path that grows while the dialog shows is shown whole, and the
    // list beside it keeps its room (the dialog widens when it must).
    dialog->ECalibFile->setText(QStringLiteral("/srv/qelvar/line-4/verifier/calibration/2026/lot7/Calibration.LOG"));
    QApplication::processEvents();
    EXPECT_TRUE(ShowsWholeText(dialog->ECalibFile)) << dialog->ECalibFile->width() << " wide";
    EXPECT_GE(dialog->LBAllowedCodes->width(), dialog->LBAllowedCodes->sizeHint().width());

    // Paths given before the dialog shows, on the pages they are on.
    const QString deep = QStringLiteral("/srv/qelvar/line-4/verifier/shared settings/calibration/");
    const TConfigureDlg::TPage pages[] = {TConfigureDlg::pgCalibration, TConfigureDlg::pgLogging,
                                          TConfigureDlg::pgLogging, TConfigureDlg::pgLogging};
    dialog->hide();
    for (QLineEdit *edit : edits)
        edit->setText(deep + edit->objectName() + QStringLiteral(".file"));
    dialog->show();
    for (size_t i = 0; i < std::size(edits); ++i) {
        dialog->Pages->setCurrentIndex(pages[i]);
        QApplication::processEvents();
        EXPECT_TRUE(ShowsWholeText(edits[i]))
            << edits[i]->objectName().toStdString() << " is " << edits[i]->width() << " wide";
        EXPECT_EQ(edits[i]->toolTip(), edits[i]->text());
    }

    // A path longer than half the screen scrolls in its edit rather than
    // run the dialog off the screen; widening the dialog shows more of it.
    dialog->Pages->setCurrentIndex(TConfigureDlg::pgCalibration);
    QApplication::processEvents();
    const int wideWidth = dialog->width();
    const int half = dialog->screen()->availableGeometry().width() / 2;
    dialog->ECalibFile->setText(deep.repeated(8) + QStringLiteral("Calibration.LOG"));
    QApplication::processEvents();
    EXPECT_LE(dialog->ECalibFile->width(), half);
    EXPECT_LE(dialog->width(), wideWidth + half);
    EXPECT_FALSE(ShowsWholeText(dialog->ECalibFile));
    EXPECT_EQ(dialog->ECalibFile->toolTip(), dialog->ECalibFile->text());
    const int before = dialog->ECalibFile->width();
    dialog->resize(dialog->width() + 2 * half, dialog->height());
    QApplication::processEvents();
    EXPECT_GE(dialog->ECalibFile->width(), before + half / 2);
    dialog->hide();
}

TEST(SetupRules, ColoursWorkPerChannel)
{
    // Red, green and blue are the low, middle and high bytes.
    EXPECT_EQ(DefaultFailColour(), 0x0000FFu);
    EXPECT_EQ(DefaultWarnColour(), 0x00FFFFu);
    EXPECT_EQ(DefaultPassColour(), 0x00FF00u);
    const struct {
        uint32_t colour, text;
    } cases[] = {
        // Adding 0x808080 as one number would carry red into green here.
        {0x0000FF, 0x80807F},
        {0x00FFFF, 0x807F7F},
        {0xFFFFFF, 0x7F7F7F},
        {0x808080, 0x000000},
        {0x000000, 0x808080},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PanelTextColour(c.colour), c.text) << std::hex << c.colour;
}

TEST(SetupRules, ButtonsFillTheirNeighbours)
{
    // The extension follows a new template unless the operator chose one.
    EXPECT_EQ(TemplateExtensionAfterBrowse(QString(), QStringLiteral("/t/report.htm"), QString()), QStringLiteral(".htm"));
    EXPECT_EQ(TemplateExtensionAfterBrowse(QStringLiteral("/t/a.htm"), QStringLiteral("/t/b.rtf"), QStringLiteral(".HTM")),
              QStringLiteral(".rtf"));
    EXPECT_EQ(TemplateExtensionAfterBrowse(QStringLiteral("/t/a.htm"), QStringLiteral("/t/b.rtf"), QStringLiteral(".txt")),
              QStringLiteral(".txt"));
    // Another program gets "%s" as its parameters; the same one keeps them.
    EXPECT_EQ(LogParametersAfterBrowse(QStringLiteral("/bin/log"), QStringLiteral("/usr/bin/other"), QStringLiteral("-f %s")),
              QStringLiteral("%s"));
    EXPECT_EQ(LogParametersAfterBrowse(QStringLiteral("/bin/Log"), QStringLiteral("/usr/bin/log"), QStringLiteral("-f %s")),
              QStringLiteral("-f %s"));
    EXPECT_EQ(DefaultCsvFile(QStringLiteral("/data/")), QStringLiteral("/data/autosave.csv"));
    EXPECT_FALSE(FailOneMarginFor(1));
    EXPECT_TRUE(FailOneMarginFor(0));
}

TEST_F(Setup, PagesInOrderWithNothingClipped)
{
    auto dialog = NewDialog();
    QStringList tabs;
    for (int i = 0; i < dialog->Pages->count(); ++i)
        tabs << dialog->Pages->tabText(i);
    EXPECT_EQ(tabs, QStringList({"&General", "&Check Characters", "&Appearance", "P&rinting", "&Logging", "Cali&bration",
                                 "&Plugins", "&Email", "Ad&vanced"}));
    dialog->show();
    // The Email page shows once asked for; the button is always there.
    EXPECT_FALSE(dialog->EmailPageShown());
    dialog->Pages->setCurrentIndex(TConfigureDlg::pgAdvanced);
    EXPECT_TRUE(dialog->BEmailSettings->isVisible());
    // Without the settings editor its group and box are hidden.
    EXPECT_FALSE(dialog->GBDecodeConfiguration->isVisible());
    EXPECT_FALSE(dialog->CBTesseraHandlesPlugins->isVisibleTo(dialog.get()));
    dialog->BEmailSettings->click();
    EXPECT_TRUE(dialog->EmailPageShown());

    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    for (int i = 0; i < dialog->Pages->count(); ++i) {
        dialog->Pages->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_EQ(HelpKeyword(dialog.get()), QStringLiteral("setup.html#") + TConfigureDlg::PageKeyword(static_cast<TConfigureDlg::TPage>(i)));
        EXPECT_EQ(ClippedTexts(dialog->Pages->currentWidget()), QStringList()) << i;
        if (!shots.isEmpty())
            dialog->grab().save(QDir(shots).filePath(
                QStringLiteral("setup-%1.png").arg(TConfigureDlg::PageKeyword(static_cast<TConfigureDlg::TPage>(i)))));
    }
    dialog->hide();
}

} // namespace

// OK on a full disk: the dialog says which file was not written and why and
// stays open with the edits; the program goes on with what the file holds
// (not the new values). With room again, OK takes them.
TEST_F(Setup, OkOnAFullDiskSaysWhyAndKeepsWhatTheFileHolds)
{
    auto dialog = NewDialog();
    TVerifierSettings &program = dialog->Settings;
    prompter.answers = {TSetupPrompter::No, TSetupPrompter::No, TSetupPrompter::No};
    ASSERT_TRUE(dialog->ApplyOk());
    const QByteArray file = ReadFile(program.UserIniPath);
    dialog->LoadControls();
    dialog->ELogParameters->setText(QStringLiteral("-v %s"));
    dialog->SEMinScanUpTo->setValue(4);
    for (const qvsave::Step step :
         {qvsave::Step::Create, qvsave::Step::Write, qvsave::Step::Sync, qvsave::Step::Replace}) {
        SCOPED_TRACE(static_cast<int>(step));
        prompter.messages.clear();
        prompter.answers = {TSetupPrompter::No, TSetupPrompter::No, TSetupPrompter::No};
        {
            const qvtest::SaveFault full(step, "/Verifier.ini");
            EXPECT_FALSE(dialog->ApplyOk());
        }
        EXPECT_EQ(prompter.messages,
                  QStringList{QStringLiteral("The settings were not saved: Unable to write to %1: No space left on "
                                             "device")
                                  .arg(program.UserIniPath)});
        EXPECT_EQ(program.LogParameters, QStringLiteral("%s"));
        EXPECT_EQ(program.MinScanUpTo, 1);
        EXPECT_EQ(ReadFile(program.UserIniPath), file);
        EXPECT_EQ(dialog->ELogParameters->text(), QStringLiteral("-v %s"));
        EXPECT_EQ(dialog->SEMinScanUpTo->value(), 4);
    }
    prompter.messages.clear();
    prompter.answers = {TSetupPrompter::No, TSetupPrompter::No, TSetupPrompter::No};
    ASSERT_TRUE(dialog->ApplyOk());
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    EXPECT_EQ(program.LogParameters, QStringLiteral("-v %s"));
    EXPECT_EQ(program.MinScanUpTo, 4);
    EXPECT_EQ(
        TIniFile(program.UserIniPath).ReadString(QStringLiteral("Application"), QStringLiteral("LogParameters"), {}),
        QStringLiteral("-v %s"));
}

// "Clear List" of the plug-in test erases the list from the file at once:
// on a full disk it says why and the list stays, in the file and in force.
TEST_F(Setup, ClearListOnAFullDiskSaysWhyAndKeepsTheList)
{
    WriteFile(Path("config/Qelvar/Verifier/Verifier.ini"),
              "[Application]\r\nUnits=1\r\n[PluginTest]\r\n9780201379624=0\r\n");
    auto dialog = NewDialog();
    TVerifierSettings &program = dialog->Settings;
    ASSERT_EQ(program.PluginTests.size(), 1);
    QPushButton *clear = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Clear List"))
            clear = button;
    ASSERT_NE(clear, nullptr);
    const QByteArray file = ReadFile(program.UserIniPath);
    {
        const qvtest::SaveFault full(qvsave::Step::Write, "/Verifier.ini");
        clear->click();
    }
    EXPECT_EQ(prompter.messages,
              QStringList{QStringLiteral("The settings were not saved: Unable to write to %1: No space left on device")
                              .arg(program.UserIniPath)});
    EXPECT_EQ(program.PluginTests.size(), 1);
    EXPECT_EQ(ReadFile(program.UserIniPath), file);
    prompter.messages.clear();
    clear->click();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    EXPECT_TRUE(program.PluginTests.isEmpty());
    EXPECT_FALSE(TIniFile(program.UserIniPath).SectionExists(QStringLiteral("PluginTest")));
}

// The settings written as the program ends: a write that fails is told
// once, with the reason, through the scan prompter; a run that prints and
// ends (no window) tells it on standard error and shows no box.
TEST_F(Setup, ASettingsSaveThatFailsAtExitIsToldOnceWithItsReason)
{
    struct TRecorder : TScanPrompter {
        QStringList messages;
        void Message(const QString &text) override { messages << text; }
    } recorder;
    struct TRestore {
        ~TRestore() { SetScanPrompter(nullptr); }
    } restore;
    SetScanPrompter(&recorder);
    auto dialog = NewDialog();
    const QString ini = dialog->Settings.UserIniPath;
    {
        const qvtest::SaveFault full(qvsave::Step::Write, "/Verifier.ini");
        dialog->SaveAtExit();
        dialog.reset();
    }
    ASSERT_EQ(recorder.messages.size(), 1) << recorder.messages.join(u'|').toStdString();
    EXPECT_EQ(recorder.messages[0],
              QStringLiteral("The settings were not saved: Unable to write to %1: No space left on device").arg(ini));
    EXPECT_TRUE(prompter.messages.isEmpty());

    TUnattendedPrompter unattended;
    SetScanPrompter(&unattended);
    auto printing = NewDialog();
    ::testing::internal::CaptureStderr();
    {
        const qvtest::SaveFault full(qvsave::Step::Create, "/Verifier.ini");
        printing.reset();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The settings were not saved: "), std::string::npos) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
}
