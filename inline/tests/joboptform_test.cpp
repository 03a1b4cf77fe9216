// The Setup dialog: its enabling rules, its input check, and what OK writes
// to the settings file and hands to the main window.
#include "JobFolders.h"
#include "JobOptForm.h"
#include "MainFormRules.h"

#include "IniFiles.h"
#include "SettingsPath.h"
#include "as_user.h"
#include "no_view.h"
#include "qt_test_app.h"
#include "save_faults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <iostream>
#include <memory>

#include <sys/stat.h>

namespace {

// OK pressed in the dialog opened on these options: whether it closed, and
// the messages it gave.
struct TOkOutcome {
    bool accepted = false;
    QStringList messages;
};
TOkOutcome PressOk(const TJobOptions &o)
{
    TJobOptForm form(o, {}, {}, false, true, QStringLiteral("/jobs/"));
    TOkOutcome outcome;
    form.OnMessage = [&outcome](const QString &m) { outcome.messages += m; };
    form.accept();
    outcome.accepted = form.result() == QDialog::Accepted;
    return outcome;
}

TEST(JobOptForm, EnablingRulesFollowTheChoices)
{
    TJobOptions o;
    o.JobPath = QStringLiteral("/jobs/");
    o.Sequential = false;
    o.Duplicate = true;  // duplicate checking off
    o.DefDB = true;
    TJobOptForm form(o, {QStringLiteral("isbn")}, {}, false, true, QStringLiteral("/jobs/"));
    QStringList messages;
    form.OnMessage = [&](const QString &m) { messages += m; };

    EXPECT_FALSE(form.MaskLeft->isEnabled());
    EXPECT_FALSE(form.Delta->isEnabled());
    form.Sequential->setChecked(true);
    EXPECT_TRUE(form.MaskLeft->isEnabled());
    EXPECT_TRUE(form.RepeatCount->isEnabled());

    EXPECT_FALSE(form.DefDB->isEnabled());
    EXPECT_FALSE(form.Import->isEnabled());
    EXPECT_EQ(form.DBFileName->text(), QStringLiteral("/jobs/Database/inline.sqlite3"));
    form.DuplicateCheck->setChecked(true);
    EXPECT_TRUE(form.DefDB->isEnabled());
    EXPECT_FALSE(form.ChooseDatabase->isEnabled());
    form.DefDB->setChecked(false);
    EXPECT_TRUE(form.ChooseDatabase->isEnabled());
    ASSERT_TRUE(form.Import->isEnabled());
    QTemporaryDir program;  // no hayrick in it
    form.ProgramFolderPath = program.path() + u'/';
    form.Import->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Cannot find hayrick.exe!")});

    // No action-line device: no hardware interaction to choose.
    EXPECT_FALSE(form.HardAct->isEnabled());
    EXPECT_FALSE(form.Line1Def->isEnabled());
    EXPECT_FALSE(form.CustomXMin->isEnabled());
    form.EnvCustom->setChecked(true);
    EXPECT_TRUE(form.CustomXMin->isEnabled());
    EXPECT_FALSE(form.SoftAct->isVisibleTo(&form));

    // Pictures of every tab, to look at.
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty()) {
        form.show();
        for (int i = 0; i < form.Tabs->count(); ++i) {
            form.Tabs->setCurrentIndex(i);
            form.grab().save(QDir(shots).filePath(QStringLiteral("runwatch_setup_%1.png").arg(i)));
        }
    }
}

// "Import..." starts hayrick of the program folder and goes on at once;
// without it, or when it cannot be started, the operator hears why.
TEST(JobOptForm, ImportStartsHayrickOfTheProgramFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.path() + u'/';
    EXPECT_EQ(StartDuplicatesImport(program), QStringLiteral("Cannot find hayrick.exe!"));

    // It leaves a mark beside itself, after the caller has gone on.
    QFile hayrick(program + QStringLiteral("hayrick"));
    ASSERT_TRUE(hayrick.open(QIODevice::WriteOnly));
    hayrick.write("#!/bin/sh\nsleep 0.5\necho \"$#\" > \"$(dirname \"$0\")/started\"\n");
    hayrick.close();
    const QString refused = StartDuplicatesImport(program);  // not executable
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Cannot start hayrick: "))) << refused.toStdString();
    ASSERT_TRUE(hayrick.setPermissions(hayrick.permissions() | QFileDevice::ExeOwner));

    TJobOptions o;
    o.Duplicate = false;
    o.DefDB = false;
    TJobOptForm form(o, {}, {}, false, true, QStringLiteral("/jobs/"));
    QStringList messages;
    form.OnMessage = [&](const QString &m) { messages += m; };
    form.ProgramFolderPath = program;
    ASSERT_TRUE(form.Import->isEnabled());
    form.Import->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(program + QStringLiteral("started")));
    const QString started = program + QStringLiteral("started");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started) && QFileInfo(started).size() > 0; }, 10000));
    QFile mark(started);
    ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
    EXPECT_EQ(mark.readAll(), "0\n");  // no arguments
}

TEST(JobOptForm, EveryNumberEditMustHoldAnInteger)
{
    TJobOptions o;
    TJobOptForm form(o, {}, {}, true, true, QStringLiteral("/jobs/"));
    QStringList messages;
    form.OnMessage = [&](const QString &m) { messages += m; };
    for (QLineEdit *edit : {form.IgnoreFirst, form.Delta, form.MaskLeft, form.MaskRight, form.ActionDelay,
                            form.CodesPerLabel, form.ScansPerCode, form.RepeatCount}) {
        const QString kept = edit->text();
        edit->setText(QStringLiteral("1x"));
        form.accept();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        edit->setText(kept);
    }
    ASSERT_EQ(messages.size(), 8);
    EXPECT_EQ(messages[0], QStringLiteral("Input error!  Please check that there aren't any\r\n"
                                          "letters in an edit box that expects numbers."));
    form.RepeatCount->setText(QStringLiteral(" 3 "));
    form.EnvHealth->setChecked(true);
    form.GradeIndex->setCurrentIndex(0);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Result().RepeatCount, 3);
    EXPECT_EQ(form.Result().ScanningEnv, 2);
    EXPECT_FLOAT_EQ(form.Result().PassGrade, 3.5f);
}

// A job folder or database file chosen where the settings file cannot keep
// its name is refused with the shared message; one it can keep passes.
TEST(JobOptForm, AChosenPathTheSettingsFileCannotKeepIsRefused)
{
    struct Case {
        bool folder;  // else the database file
        QString path;
        bool refused;
    };
    const Case cases[] = {
        {true, QStringLiteral("/srv/\u0141\u00f3d\u017a jobs/"), true},
        {true, QStringLiteral("/srv/jobs \u00e9t\u00e9/"), false},
        {false, QStringLiteral("/srv/\u0141\u00f3d\u017a/inline.sqlite3"), true},
        {false, QStringLiteral("/srv/caf\u00e9/inline.sqlite3"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TJobOptions o;
        o.JobPathDef = !c.folder;
        o.JobPath = c.folder ? c.path : QStringLiteral("/jobs/");
        o.Duplicate = false;
        o.DefDB = c.folder;
        o.DBFileName = c.folder ? QStringLiteral("/jobs/Database/inline.sqlite3") : c.path;
        TJobOptForm form(o, {}, {}, false, true, QStringLiteral("/jobs/"));
        QStringList messages;
        form.OnMessage = [&](const QString &m) { messages += m; };
        form.accept();
        EXPECT_EQ(form.result(), c.refused ? QDialog::Rejected : QDialog::Accepted);
        if (c.refused)
            EXPECT_EQ(messages,
                      QStringList{PathNotStorableMessage(
                          c.folder ? QStringLiteral("Job folder") : QStringLiteral("Database file"), c.path)});
        else
            EXPECT_EQ(c.folder ? form.Result().JobPath : form.Result().DBFileName, c.path);
    }
}

// A job folder that other operators can write without the sticky bit runs
// no job (another operator could swap a job's folder there): OK refuses it
// with the reason and README's set-up; a sticky one, the operator's own one
// and one not made yet are taken.
TEST(JobOptForm, AJobRootOthersCanReplaceFoldersInIsRefused)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        int mode;  // -1: not made
        QString refusal;
    };
    const Case cases[] = {
        {"open", 0777, QStringLiteral("lacks the sticky bit (mode 0777)")},
        {"group", 02775, QStringLiteral("lacks the sticky bit (mode 2775)")},
        {"sticky", 01777, QString()},
        {"shared as README sets it up", 03775, QString()},
        {"own", 0755, QString()},
        {"new", -1, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.filePath(QLatin1String(c.name)) + u'/';
        if (c.mode >= 0) {
            ASSERT_TRUE(QDir().mkpath(root));
            ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), static_cast<mode_t>(c.mode)), 0);
        }
        TJobOptions o;
        o.JobPathDef = false;
        o.JobPath = root;
        const auto [accepted, messages] = PressOk(o);
        EXPECT_EQ(accepted, c.refusal.isEmpty());
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
            EXPECT_FALSE(c.mode < 0 && QFileInfo::exists(root)) << "made by the first job, not by Setup";
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The job root \"%1\" ").arg(root) + c.refusal))
                << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains(QStringLiteral("set it up as root:<group> with mode 3775")));
        }
    }
}

// A duplicates database chosen in a folder that another operator could
// fill with his own files is refused at OK with the reason and what to do,
// before a job meets it: a folder others can write without the sticky bit,
// one of another user's, something other than the operator's plain file at
// the database's names (the other operator's -wal, a FIFO as the -shm). A
// sticky folder of root's and the group's (README's all-users folder) or
// one of the operator's own is taken, and so is a folder not there yet.
TEST(JobOptForm, AChosenDatabaseAnotherOperatorCouldFillIsRefused)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const bool root = ::geteuid() == 0;
    struct Case {
        const char *name;
        int mode;          // of the database's folder; -1: not made
        const char *his;   // another user's file at that name beside the database (root only)
        const char *fifo;  // a FIFO at that name
        bool hisFolder;    // the folder is another user's (root only)
        QString refusal;   // after the folder or the file
    };
    const QString fix = QStringLiteral("; ") + QLatin1String(kDatabaseRefusalFix);
    const std::vector<Case> cases = {
        {"open", 0777, nullptr, nullptr, false,
         QStringLiteral(" (mode 0777) and it lacks the sticky bit: another operator could put his own database in the "
                        "place of yours; choose a database in a folder only you can write, or one set up as "
                        "root:<group> with mode 3775")},
        {"fifo", 01777, nullptr, "dup.sqlite3-shm", false,
         QStringLiteral("dup.sqlite3-shm is not a regular file") + fix},
        {"his wal", 03775, "dup.sqlite3-wal", nullptr, false,
         QStringLiteral("dup.sqlite3-wal belongs to another user (uid %1)").arg(qvtest::kThirdUser) + fix},
        {"his folder", 0755, nullptr, nullptr, true,
         QStringLiteral(" belongs to another user (uid %1); he could replace the database: choose a database in a "
                        "folder of your own or of root's in the setup dialog")
             .arg(qvtest::kThirdUser)},
        {"shared as README sets it up", 03775, nullptr, nullptr, false, QString()},
        {"own", 0700, nullptr, nullptr, false, QString()},
        {"not there yet", -1, nullptr, nullptr, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.his || c.hisFolder) && !root) {
            std::cout << "[ SKIPPED  ] " << c.name << ": another user's file needs root (to give it uid 4242)\n";
            continue;
        }
        const QString folder = dir.filePath(QLatin1String(c.name));
        const QString database = folder + QStringLiteral("/dup.sqlite3");
        const QByteArray native = QFile::encodeName(folder);
        if (c.mode >= 0) {
            ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
            ASSERT_EQ(::chmod(native.constData(), static_cast<mode_t>(c.mode)), 0);
        }
        if (c.his) {
            const QByteArray his = QFile::encodeName(folder + u'/' + QLatin1String(c.his));
            std::ofstream(his.toStdString()) << "";
            ASSERT_EQ(::chown(his.constData(), qvtest::kThirdUser, qvtest::kThirdUser), 0);
        }
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(folder + u'/' + QLatin1String(c.fifo)).constData(), 0666), 0);
        }
        if (c.hisFolder) {
            ASSERT_EQ(::chown(native.constData(), qvtest::kThirdUser, qvtest::kThirdUser), 0);
        }
        TJobOptions o;
        o.Duplicate = false;
        o.DefDB = false;
        o.DBFileName = database;
        const auto [accepted, messages] = PressOk(o);
        EXPECT_EQ(accepted, c.refusal.isEmpty());
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
            continue;
        }
        const QString where = c.his || c.fifo ? QString()
                              : c.hisFolder   ? QStringLiteral("the folder %1").arg(folder)
                                              : QStringLiteral("other users can write the folder %1").arg(folder);
        EXPECT_EQ(messages, QStringList{QStringLiteral("The duplicates database \"%1\" cannot be used: ").arg(database)
                                        + where + c.refusal});
    }
}

// A settings file in a folder of its own, holding `content`, and the main
// window's presenter over it.
struct SetupHome {
    QTemporaryDir dir;
    TRunwatchFolders folders;
    QString settings;
    NoView view;
    std::unique_ptr<TRunwatch> presenter;

    explicit SetupHome(const QByteArray &content)
    {
        folders.user = folders.common = folders.documents = dir.path() + u'/';
        folders.program = QStringLiteral(QV_PROGRAM_DIR "/");
        settings = dir.filePath(QStringLiteral("Runwatch.ini"));
        QFile file(settings);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        presenter = std::make_unique<TRunwatch>(folders, folders.InlineJobs(), settings, view);
    }
};

TEST(JobOptForm, OkWritesTheFileAndTheMainWindowTakesTheNewPlugins)
{
    SetupHome home("[JobOptions]\nDuplicate=0\nServerPortNo=1234\n[Plugins]\nRebate=1\n");
    const QString &settings = home.settings;
    TRunwatch &presenter = *home.presenter;
    ASSERT_EQ(presenter.PluginNames(), QStringList{QStringLiteral("Rebate")});

    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TJobOptForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->OK->isEnabled());
        EXPECT_TRUE(form->DuplicateCheck->isChecked());
        form->DuplicateCheck->setChecked(false);
        for (int i = 0; i < form->Plugins->count(); ++i) {
            QListWidgetItem *item = form->Plugins->item(i);
            EXPECT_EQ(item->checkState() == Qt::Checked, item->text() == QStringLiteral("Rebate"));
            item->setCheckState(item->text() == QStringLiteral("isbn") ? Qt::Checked : Qt::Unchecked);
        }
        form->OK->click();
    });
    ASSERT_TRUE(RunJobOptionsDialog(presenter, nullptr));

    const TIniFile ini(settings);
    EXPECT_EQ(ini.ReadString(QStringLiteral("JobOptions"), QStringLiteral("Duplicate"), QString()),
              QStringLiteral("1"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Plugins")), QStringList{QStringLiteral("isbn")});
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("JobOptions"), QStringLiteral("ServerPortNo"), 0), 1234);
    EXPECT_TRUE(presenter.Options().Duplicate);
    EXPECT_EQ(presenter.PluginNames(), QStringList{QStringLiteral("isbn")});
    EXPECT_EQ(presenter.Header().at(9), QStringLiteral("isbn"));
}

// OK on a full disk: the message says that the settings were not saved and
// why, the dialog stays open with the values, and the program goes on with
// what the file holds (a Custom Max X the file never took would fail every
// label on "Magnification"). Once the disk takes the file, OK puts them in
// force. Before, the values were in force after the message.
TEST(JobOptForm, OkThatTheFileDoesNotTakePutsNothingInForce)
{
    const QByteArray held = "[JobOptions]\r\nScanningEnv=3\r\nCustomEnvXMax=600\r\n[Plugins]\r\nRebate=1\r\n";
    SetupHome home(held);
    const QString &settings = home.settings;
    TRunwatch &presenter = *home.presenter;
    ASSERT_EQ(presenter.Options().CustomEnvXMax, 600);
    const auto fileBytes = [&settings] {
        QFile file(settings);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // The messages, each closed as it comes.
    QStringList messages;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&messages] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            messages += box->text();
            box->close();
        }
    });
    boxes.start(5);

    bool stillOpen = false;
    {
        const qvtest::SaveFault full(qvsave::Step::Write, "/Runwatch.ini");
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<TJobOptForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            form->CustomXMax->setValue(700);
            form->Plugins->item(0)->setCheckState(Qt::Checked);
            form->OK->click();
            // The box came and went inside the click; the dialog is still up
            // for another OK or Cancel.
            stillOpen = form->isVisible();
            form->reject();
        });
        EXPECT_FALSE(RunJobOptionsDialog(presenter, nullptr));
    }
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(messages, QStringList{QStringLiteral("The settings were not saved: Unable to write to %1: No space left "
                                                   "on device")
                                        .arg(settings)});
    EXPECT_EQ(presenter.Options().CustomEnvXMax, 600);
    EXPECT_EQ(presenter.PluginNames(), QStringList{QStringLiteral("Rebate")});
    EXPECT_EQ(fileBytes(), held);

    // Room again: the same OK writes them and puts them in force.
    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TJobOptForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->CustomXMax->setValue(700);
        form->OK->click();
    });
    EXPECT_TRUE(RunJobOptionsDialog(presenter, nullptr));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(presenter.Options().CustomEnvXMax, 700);
    EXPECT_EQ(TIniFile(settings).ReadInteger(QStringLiteral("JobOptions"), QStringLiteral("CustomEnvXMax"), 0), 700);
}

}  // namespace
