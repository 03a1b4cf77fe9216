// Quarry: the CSV export of a folder of 1,000 stored scans - every one of
// the 40 fields, a plug-in column and the user-data plug-in's answers.
// Target: the whole folder in under 2 seconds.
//
// The stored scans are written by the core from scans of a libzint EAN-13
// (five scans a file, as the verifier auto-saves them, with two plug-in
// results), one file copied under 1,000 names; loading re-averages each
// with the program folder's decode settings, as Quarry does.
#include "QuarryModule.h"
#include "scan_support.h"

#include <kestrel.h>
#include <zint.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int kFiles = 1000;
constexpr int kScans = 5;

class Quiet : public TQuarryReporter {};

struct Folder {
    QTemporaryDir dir;
    QStringList files;
    QString fieldbook;

    Folder()
    {
        using namespace scan_support;
        start_core();
        tessera_scanupto(kScans);
        tessera_plugins_init(nullptr, 0, nullptr);
        tessera_thaw();
        const encoded row = encode_row(BARCODE_EANX, "590123412345");
        for (int pass = 0; pass < kScans; ++pass) {
            scan_params options;
            options.reversed = pass % 2 == 1;
            options.start = 300 + 30 * pass;
            scan(render(run_lengths(row.modules), options));
            tessera_thaw();
        }
        tessera_add_plugin_result("Checker", "Check digit", "OK", 1);
        tessera_add_plugin_result("Fieldbook", "User Data", "Seal=1,Shift=2,Lot=\"A,7\"", 1);
        const QString first = dir.filePath(QStringLiteral("scan-0000.scn"));
        tessera_save(QFile::encodeName(first).constData(), -1, nullptr);
        files.append(first);
        for (int i = 1; i < kFiles; ++i) {
            const QString copy = dir.filePath(QStringLiteral("scan-%1.scn").arg(i, 4, 10, QLatin1Char('0')));
            QFile::copy(first, copy);
            files.append(copy);
        }
        fieldbook = dir.filePath(QStringLiteral("Fieldbook.ini"));
        QFile ini(fieldbook);
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[CheckBoxes]\nSeal=Seal intact\n[ComboBoxes]\nShift=Shift\nLot=Lot\n"
                      "[GeneralInfo]\nComboBoxReturnItemIndex=1\n[EditableText]\nShift=0\n"
                      "[Shift]\n0=Early\n1=Late\n2=Night\n");
        const QString settings = QCoreApplication::applicationDirPath() + QStringLiteral("/tessera.ini");
        tessera_init(QFile::encodeName(settings).constData(), nullptr, nullptr, nullptr, nullptr);
        tessera_plugins_init(nullptr, 0, nullptr);
    }
};

void BM_ExportFolderOf1000Scans(benchmark::State &state)
{
    static Folder folder;
    TQuarrySettings settings;
    settings.ApplyPreset(qpFull);
    settings.AddAvailablePlugin(QStringLiteral("Checker"));
    settings.AddAvailablePlugin(QStringLiteral("Fieldbook"));
    settings.Plugins.insert(QStringLiteral("checker"), true);
    TQuarryDataModule module(settings);
    module.SetFieldbookFile(folder.fieldbook);
    const QString csv = folder.dir.filePath(QStringLiteral("out.csv"));
    Quiet reporter;
    QStringList preview;
    for (auto _ : state) {
        const TExportResult result = module.Export(csv, false, folder.files, reporter, preview);
        if (result.Failed != 0 || !result.Written)
            state.SkipWithError("files failed to export");
        benchmark::DoNotOptimize(preview);
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_ExportFolderOf1000Scans)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
