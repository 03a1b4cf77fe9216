#include "viewwiring.h"

#include <QPrinter>

#include "commandform.h"
#include "details.h"
#include "dimensionalanalysis.h"
#include "forms.h"
#include "passfail.h"
#include "printing.h"
#include "profile.h"
#include "scanroad.h"
#include "structure.h"
#include "summary.h"
#include "traditional.h"

namespace {

using TUpdate = std::function<void(const polyscan *, int)>;

void SetUpdate(const QString &announcement, const TUpdate &update)
{
    for (TViewRefresh &view : CommandForm->ViewRefreshes)
        if (view.Announcement == announcement)
            view.Update = update;
}

} // namespace

void ConnectResultViews()
{
    if (!CommandForm)
        return;
    SetUpdate(QStringLiteral("Updating Details..."),
              [](const polyscan *store, int index) { DetailsForm->UpdateDetails(store, index); });
    SetUpdate(QStringLiteral("Updating Profile..."),
              [](const polyscan *store, int index) { ProfileForm->ShowScanProfile(store, index); });
    SetUpdate(QStringLiteral("Updating Structure..."),
              [](const polyscan *store, int index) { StructureForm->ShowStructure(store, index); });
    SetUpdate(QStringLiteral("Updating Pass/Fail..."), [](const polyscan *store, int index) {
        PassFailForm->UpdatePassFail(store, index);
        PassFailForm->RefreshPluginGrid();
    });
    SetUpdate(QStringLiteral("Updating Dimensional Analysis..."), [](const polyscan *store, int index) {
        DimensionalAnalysisForm->ShowDimensionalAnalysis(store, index);
    });
    SetUpdate(QStringLiteral("Updating Traditional Analysis..."), [](const polyscan *store, int index) {
        TraditionalAnalysisForm->ShowTraditionalAnalysis(store, index);
    });

    TViewHooks &hooks = ViewHooks();
    hooks.Clear = [] {
        DetailsForm->ClearDetails();
        DimensionalAnalysisForm->ClearDimensionalAnalysis();
        ProfileForm->ClearProfile();
        StructureForm->ClearStructure();
        PassFailForm->ClearPassFail();
        TraditionalAnalysisForm->ClearTraditionalAnalysis();
    };
    hooks.ClearPluginGrid = [] { PassFailForm->ClearPluginGrid(); };
    hooks.RefreshPluginGrid = [] { PassFailForm->RefreshPluginGrid(); };
    hooks.StaticReflectance = [](int percent) {
        const polyscan *store = tessera_data();
        ProfileForm->UpdateStaticPanel(percent, true, store && (store->flags & POLYSCAN_FRACGRADES));
    };

    TPrintPainters &painters = PrintPainters();
    painters.Profile = [](QPainter &painter, QPrinter &printer) { ProfileForm->PrintProfile(painter, printer); };
    painters.DimensionalAnalysis = [](QPainter &painter, QPrinter &printer) {
        DimensionalAnalysisForm->PrintDimensionalAnalysis(painter, printer);
    };
    painters.TraditionalReport = [](QPrinter &printer) { TraditionalAnalysisForm->PrintTraditionalReport(printer); };
}

void DisconnectResultViews()
{
    ViewHooks() = TViewHooks{};
    TPrintPainters &painters = PrintPainters();
    painters.Profile = nullptr;
    painters.DimensionalAnalysis = nullptr;
    painters.TraditionalReport = nullptr;
    if (CommandForm)
        for (TViewRefresh &view : CommandForm->ViewRefreshes)
            view.Update = nullptr;
}
