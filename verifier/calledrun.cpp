/*
 * Keeps two process-wide settings, how long a called run may take and which report generator
 * program to run, and shows a finished run's title and captured output. The output goes to the
 * installed viewer when there is one, otherwise to standard error.
 */
#include "calledrun.h"

#include <QCoreApplication>

#include <cstdio>

#include "TextFormat.h"

namespace {

constexpr int kCalledRunTimeoutMs = 60000;
// Starts at the minute and changes only through SetCalledRunTimeoutMs.
int calledRunTimeoutMs = kCalledRunTimeoutMs;

QString &ReportGeneratorOverride()
{
    static QString path;
    return path;
}

}  // namespace

std::function<void(const QString &title, const QString &output)> &CalledRunViewer()
{
    static std::function<void(const QString &, const QString &)> viewer;
    return viewer;
}

void ShowCalledRun(const QString &program, const QString &parameters, int exitCode, const QByteArray &output)
{
    const QString title = Format(QStringLiteral("Called %s %s: returned %d"), {program, parameters, exitCode});
    // An empty std::function tests false, so output falls through to standard error.
    if (CalledRunViewer()) {
        CalledRunViewer()(title, QString::fromLocal8Bit(output));
        return;
    }
    std::fprintf(stderr, "%s\n", title.toLocal8Bit().constData());
    std::fwrite(output.constData(), 1, static_cast<size_t>(output.size()), stderr);
    std::fflush(stderr);
}

int CalledRunTimeoutMs()
{
    return calledRunTimeoutMs;
}

void SetCalledRunTimeoutMs(int milliseconds)
{
    // Zero or a negative value restores 60000.
    calledRunTimeoutMs = milliseconds > 0 ? milliseconds : kCalledRunTimeoutMs;
}

void SetReportGeneratorProgram(const QString &path)
{
    ReportGeneratorOverride() = path;
}

QString ReportGeneratorProgram()
{
    // An empty override means the default path below.
    if (!ReportGeneratorOverride().isEmpty())
        return ReportGeneratorOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tallyman");
}
