// Runwatch's window thread: one log line, from the presenter to the log
// window (the command server logs each client's connect, command and
// disconnect; the reader and the run log theirs).
//
// Target: a line costs the same after 10,000 lines as after 10, with the
// log window hidden (as it usually is) and shown. The window thread's whole
// share is counted: the line, then the events it leaves (layout, painting).
#include "MainForm.h"
#include "MainFormRules.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <memory>

namespace {

// The main window over a presenter that has not started its interfaces
// (no reader): only the log moves.
struct LogWindow {
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;

    LogWindow()
    {
        for (const char *sub : {"user", "common", "documents/Inline Jobs"})
            QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
        TRunwatchFolders folders;
        folders.user = dir.filePath(QStringLiteral("user/"));
        folders.common = dir.filePath(QStringLiteral("common/"));
        folders.documents = dir.filePath(QStringLiteral("documents/"));
        folders.program = dir.filePath(QStringLiteral("program/"));
        const QString settings = folders.user + QStringLiteral("Runwatch.ini");
        std::ofstream(settings.toStdString()) << "[JobOptions]\nServerPortNo=0\n";
        form = std::make_unique<TForm1>([&](IRunwatchView &view) {
            return std::make_unique<TRunwatch>(folders, folders.InlineJobs(), settings, view);
        });
    }

    void Line(int i)
    {
        Q_EMIT form->Presenter().Server().LogLine(
            QStringLiteral("Client connect: 127.0.0.1 (localhost) port %1").arg(40000 + i % 20000));
        QCoreApplication::processEvents();
    }
};

// range(0): lines logged before the measured ones (the few measured lines
// barely add to them); range(1): 1 with the log window shown.
void BM_LogLine(benchmark::State &state)
{
    LogWindow window;
    if (state.range(1) != 0) {
        window.form->LogForm().show();
        QCoreApplication::processEvents();
    }
    const int before = static_cast<int>(state.range(0));
    for (int i = 0; i < before; ++i)
        window.Line(i);
    int i = before;
    for (auto _ : state)
        window.Line(i++);
    state.counters["lines shown"] = window.form->Presenter().LogLines().size();
}
BENCHMARK(BM_LogLine)
    ->ArgNames({"before", "shown"})
    ->ArgsProduct({{10, 10000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
