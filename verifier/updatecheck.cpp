/*
 * Runs the outside update checker and turns what it left behind into one message for the operator.
 * RunUpdateChecker starts the program, ReadUpdateIni reads the [Version] section it wrote, and
 * UpdateCheckMessage weighs the found version, the exit code and the output in that order.
 * CheckForUpdatesCommand strings these together under a wait cursor. Program() holds a name set by
 * SetUpdateCheckerProgram, which is used in place of the default while it is not empty.
 */
#include "updatecheck.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Execute.h"
#include "IniFiles.h"
#include "TextFormat.h"
#include "scanprompter.h"
#include "settings.h"
#include "verifierservices.h"

namespace {

// The maker's version file, which the checker reads.
const QString kMakersVersionFile = QStringLiteral("https://www.qelvar.example/verifier/version.ini");

QString &Program()
{
    static QString program;
    return program;
}

} // namespace

TUpdateVersion ReadUpdateIni(const QString &file)
{
    const TIniFile ini(file);
    const QString section = QStringLiteral("Version");
    TUpdateVersion version;
    version.Major = ini.ReadInteger(section, QStringLiteral("Major"), -1);
    version.Minor = ini.ReadInteger(section, QStringLiteral("Minor"), -1);
    bool number = false;
    // BuildID is read as text and trimmed before conversion, so " 42 " gives 42, while "42a" or an
    // empty value gives -1.
    const int build = ini.ReadString(section, QStringLiteral("BuildID"), QString()).trimmed().toInt(&number);
    version.BuildID = number ? build : -1;
    version.BuildTime = ini.ReadInteger(section, QStringLiteral("BuildTime"), -1);
    return version;
}

QString ShortVersionText(const TUpdateVersion &version)
{
    return Format(QStringLiteral("%d.%d.%d"), {version.Major, version.Minor, version.BuildID});
}

QString ShortVersionText(const TVersionNumbers &version)
{
    return Format(QStringLiteral("%d.%d.%d"), {version.Major, version.Minor, version.Release});
}

TUpdateRun RunUpdateChecker(const QString &program, const QString &updateFile, const QString &address)
{
    // The old file goes even when the checker below is rejected, so a later read never finds a
    // stale answer.
    QFile::remove(updateFile);
    TUpdateRun run;
    // By its full path only: a missing checker is not looked for elsewhere.
    const QFileInfo checker(program);
    if (!checker.isAbsolute() || !checker.isFile() || !checker.isExecutable())
        return run;
    const TCapturedRun captured = ExecuteCaptured(program, {QStringLiteral("--ini=") + updateFile, address});
    run.Started = captured.Started;
    run.ExitCode = captured.ExitCode;
    run.Output = QString::fromLocal8Bit(captured.Output).trimmed();
    return run;
}

QString UpdateCheckMessage(const TUpdateRun &run, const QString &updateFile, const TVersionNumbers &own)
{
    if (!run.Started)
        return QStringLiteral("Unable to check for updates");
    const TUpdateVersion found = ReadUpdateIni(updateFile);
    // The build ID stands in the release's place, so it is compared with the operator's own
    // Release. The fourth number is -1.
    const TVersionNumbers latest{found.Major, found.Minor, found.BuildID, -1};
    // A newer version is reported before the exit code or output are looked at, so a checker that
    // wrote the file and then failed still announces it.
    if (CompareVersionNumbers(latest, own) > 0)
        return Format(QStringLiteral("Current version is %s; new version %s is available"),
                      {ShortVersionText(own), ShortVersionText(found)});
    if (run.ExitCode != 0)
        return Format(QStringLiteral("%s (%d):\n%s"),
                      {QStringLiteral("Error checking for updates"), run.ExitCode, run.Output});
    if (!run.Output.isEmpty())
        return Format(QStringLiteral("%s:\n%s"), {QStringLiteral("Check for updates reports"), run.Output});
    return QStringLiteral("You are running the latest version. No updates are available");
}

void SetUpdateCheckerProgram(const QString &program)
{
    Program() = program;
}

QString UpdateCheckerProgram(const TVerifierSettings &settings)
{
    // The program folder is joined to the name with no separator added, so it must end in one.
    return Program().isEmpty() ? settings.ProgramFolder + QStringLiteral("brindle") : Program();
}

void CheckForUpdatesCommand(TVerifierServices &services)
{
    const TVerifierSettings &settings = services.Settings();
    const QString updateFile = QDir(settings.UserFolder).filePath(QStringLiteral("update.ini"));
    services.MainWindow->SetInfoPanel(QStringLiteral("Checking for updates..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TUpdateRun run = RunUpdateChecker(UpdateCheckerProgram(settings), updateFile, kMakersVersionFile);
    const QString message = UpdateCheckMessage(run, updateFile, OwnVersionNumbers());
    // The cursor and the panel are reset before the message is shown.
    QApplication::restoreOverrideCursor();
    services.MainWindow->SetInfoPanel(QString());
    ScanPrompter().Message(message);
}

void ConnectUpdateCheckCommand(TVerifierServices &services)
{
    // The handler keeps services by reference, so they must outlive the main window's command.
    services.MainWindow->SetCommandHandler(TCommand::CheckUpdates, [&services] { CheckForUpdatesCommand(services); });
}
