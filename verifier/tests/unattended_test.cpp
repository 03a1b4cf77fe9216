// The verifier started to print a scan file and end ("/P"), as a script or
// a desktop's Print command starts it: nobody is there to answer, so it asks
// nothing (no plug-in window, no reader), says on standard error what went
// wrong, and ends with a status that tells whether it printed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <functional>

#include "commandline.h"

#include "printing.h"
#include "settings_fixture.h"
#include "verifier_child.h"

namespace {

class Unattended : public SettingsFolders {
protected:
    using Run = VerifierRun;

    // The verifier program on the arguments, with the settings given;
    // without a printer (no print server answers).
    Run Verifier(const QStringList &arguments, const QByteArray &settings,
                 const std::function<void(QProcessEnvironment &)> &adjust = {})
    {
        const QString folder = Path("config/Qelvar/Verifier");
        WriteFile(folder + QStringLiteral("/Verifier.ini"), settings);
        WriteFile(folder + QStringLiteral("/Fieldbook.ini"),
                  "[GeneralInfo]\r\nDescription=Line check\r\n[CheckBoxes]\r\nLIA=Label is applied\r\n"
                  "[DesiredState]\r\nLIA=1\r\n");
        // Generous: the program only starts, loads and tries to print.
        return RunVerifier(
            arguments,
            [this, &adjust](QProcessEnvironment &environment) {
                environment.insert(QStringLiteral("CUPS_SERVER"), Path("no-print-server"));
                if (adjust)
                    adjust(environment);
            },
            60000);
    }
    // A stored scan at `scan`, a report template, and a stand-in "lp" that
    // keeps what it was given in printed.txt: the settings that print the
    // custom report of it.
    QByteArray CustomReportPrintedByLp(const QString &scan)
    {
        EXPECT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/ean.scn"), scan));
        WriteFile(Path("report.txt"), "Code %Code%\n");
        WriteFile(Path("bin/lp"), "#!/bin/sh\ncat \"$1\" > '" + QFile::encodeName(Path("printed.txt")) + "'\n");
        QFile::setPermissions(Path("bin/lp"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return "[Preferences]\nPrintReport=0\nCustomReport=1\nTallymanReportTemplate="
               + QFile::encodeName(Path("report.txt")) + "\nTallymanOutputFileExt=txt\n";
    }
    // The stand-in "lp" first on the program's PATH.
    void UseLp(QProcessEnvironment &environment)
    {
        environment.insert(QStringLiteral("PATH"), Path("bin") + QStringLiteral(":/usr/bin:/bin"));
    }
};

TEST_F(Unattended, PrintAndExitEndsWithAStatusThatTellsWhetherItPrinted)
{
    // An ISBN: the isbn plug-in (on by default) shows a window when run with
    // display, as a loaded scan's plug-ins are; Fieldbook asks its data.
    const QString scan = Path("isbn.scn");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/ean.scn"), scan));
    struct Case {
        const char *name;
        QStringList arguments;
        QByteArray settings;
        bool printed;
        const char *told;
    };
    const Case cases[] = {
        {"no printer",
         {scan, "/P"},
         "[Plugins]\nFieldbook=1\n",
         false,
         "Sorry, an error occurred whilst trying to print:\nNo printer is set up: README.md, \"Printing, sounds, "
         "charts, mail and updates\", shows how to add one to CUPS (lpadmin)"},
        {"print settings first", {"/P", scan}, "[Plugins]\nFieldbook=1\n", false, "Sorry, an error occurred"},
        {"nothing chosen to print", {scan, "/P"}, "[Preferences]\nPrintReport=0\n", true, ""},
        {"no such file", {Path("missing.scn"), "/P"}, "", false, "could not be found"},
    };
    for (const Case &c : cases) {
        const Run run = Verifier(c.arguments, c.settings);
        ASSERT_TRUE(run.finished) << c.name << ": it waits for somebody";
        EXPECT_EQ(run.exitCode == 0, c.printed) << c.name << ": " << run.exitCode;
        EXPECT_TRUE(run.errors.contains(QString::fromLatin1(c.told))) << c.name << ": " << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QStringLiteral("Reader"))) << c.name << ": no reader for a print";
        EXPECT_FALSE(run.errors.contains(QStringLiteral("QPainter"))) << c.name << ": " << run.errors.toStdString();
    }
}

// No display at all (a service, a cron job, an ssh session): "/P" shows no
// window, so it prints all the same (here the custom report, through the
// real report generator and a stand-in "lp") and ends with 0; a failed
// print ends with 1 and its reason. A start that would show windows says
// why it cannot and ends with 1 (Qt would abort with its platform text).
TEST_F(Unattended, WithoutADisplayPrintAndExitStillPrints)
{
    const QString scan = Path("ean.scn");
    QByteArray customReport;
    ASSERT_NO_FATAL_FAILURE(customReport = CustomReportPrintedByLp(scan));
    const auto noDisplay = [this](QProcessEnvironment &environment) {
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        UseLp(environment);
    };
    struct Case {
        const char *name;
        QStringList arguments;
        QByteArray settings;
        int status;
        QString told;
    };
    const Case cases[] = {
        {"custom report", {scan, "/P"}, customReport, 0, {}},
        {"no printer", {"/P", scan}, "", 1, QStringLiteral("No printer is set up")},
        {"windows", {scan}, "", 1, QString::fromLatin1(kNoDisplayText)},
        {"/P without a file", {"/P"}, "", 1, QString::fromLatin1(kNoDisplayText)},
    };
    for (const Case &c : cases) {
        QFile::remove(Path("printed.txt"));
        const Run run = Verifier(c.arguments, c.settings, noDisplay);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, c.status) << c.name << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.told)) << c.name << ": " << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QStringLiteral("platform plugin")))
            << c.name << ": " << run.errors.toStdString();
        EXPECT_EQ(QFile::exists(Path("printed.txt")), c.status == 0) << c.name;
        if (c.status == 0) {
            EXPECT_TRUE(ReadFile(Path("printed.txt")).startsWith("Code 9780306406157"))
                << ReadFile(Path("printed.txt")).toStdString();
        }
    }
}

// "/P" while the operator's verifier runs: it prints in the process that
// was started, as with none running, and is never handed over (handed
// over, it ended 0 at once having printed nothing, and the running one
// asked or showed its boxes on the operator's screen). A plain start is
// still handed over.
TEST_F(Unattended, PrintAndExitPrintsItselfWhileAVerifierRuns)
{
    const QString scan = Path("ean.scn");
    QByteArray customReport;
    ASSERT_NO_FATAL_FAILURE(customReport = CustomReportPrintedByLp(scan));
    const auto withLp = [this](QProcessEnvironment &environment) { UseLp(environment); };

    QProcess running;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    running.setProcessEnvironment(environment);
    running.setProgram(QStringLiteral(QV_VERIFIER_PROGRAM));
    running.setArguments({QStringLiteral("/S3")});
    running.start();
    ASSERT_TRUE(running.waitForStarted(10000));
    for (int i = 0; i < 300 && !QFile::exists(Path("runtime/QelvarVerifierMutex")); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(Path("runtime/QelvarVerifierMutex")));

    struct Case {
        const char *name;
        QStringList arguments;
        QByteArray settings;
        int status;
        const char *told;
    };
    const Case cases[] = {
        {"no printer", {scan, "/P"}, "", 1, "No printer is set up"},
        {"custom report", {"/P", scan}, customReport, 0, ""},
        {"no such file", {"/P", Path("missing.scn")}, "", 1, "could not be found"},
    };
    for (const Case &c : cases) {
        QFile::remove(Path("printed.txt"));
        const Run run = Verifier(c.arguments, c.settings, withLp);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, c.status) << c.name << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromLatin1(c.told))) << c.name << ": " << run.errors.toStdString();
        EXPECT_EQ(QFile::exists(Path("printed.txt")), c.status == 0) << c.name;
        EXPECT_EQ(running.state(), QProcess::Running) << c.name;
    }
    // Without /P the running verifier takes the file, and the start ends.
    const Run handed = Verifier({scan}, "");
    EXPECT_TRUE(handed.finished);
    EXPECT_EQ(handed.exitCode, 0) << handed.errors.toStdString();
    EXPECT_EQ(running.state(), QProcess::Running);
    running.kill();
    running.waitForFinished(10000);
}

// The message without a printer sends the operator to README: the section
// it names is there, and says how a printer is set up.
TEST(UnattendedReadme, TheSectionTheNoPrinterMessageNamesSaysHowToSetOneUp)
{
    const QString message = QString::fromLatin1(kNoPrinterText);
    const qsizetype open = message.indexOf(u'"');
    const qsizetype close = message.indexOf(u'"', open + 1);
    ASSERT_GT(close, open + 1) << "the message names a section";
    const QString heading = QStringLiteral("\n## ") + message.mid(open + 1, close - open - 1) + u'\n';
    QFile readme(QStringLiteral(QV_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype section = text.indexOf(heading);
    ASSERT_GE(section, 0) << heading.toStdString();
    const qsizetype next = text.indexOf(QStringLiteral("\n## "), section + 1);
    const QString body = text.mid(section, next < 0 ? -1 : next - section);
    EXPECT_TRUE(body.contains(QStringLiteral("lpadmin"))) << body.toStdString();
}

}  // namespace
