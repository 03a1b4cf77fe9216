/*
 * Fills the function slots through which the scan road and printing reach the result views. Each
 * command-form refresh entry gets its view's update; the view hooks get clearing, plug-in grid and
 * static-reflectance calls; the print painters get the forms' print methods. Every lambda holds
 * only a pointer to the program, and DisconnectResultViews empties the same slots so that none of
 * them calls a form after it is gone.
 */
#include "viewwiring.h"

#include <QPrinter>

#include <map>

#include "commandform.h"
#include "details.h"
#include "dimensionalanalysis.h"
#include "passfail.h"
#include "printing.h"
#include "profile.h"
#include "scanroad.h"
#include "structure.h"
#include "summary.h"
#include "traditional.h"
#include "verifierprogram.h"

namespace {

using TUpdate = std::function<void(const polyscan *, int)>;

} // namespace

void ConnectResultViews(TVerifierProgram &program)
{
    TVerifierProgram *p = &program;
    // Keyed by view, so the refresh list's own order decides the order the updates run in; an
    // entry whose view is missing here makes at() throw.
    const std::map<TResultView, TUpdate> updates = {
        {TResultView::Details, [p](const polyscan *store, int index) { p->DetailsForm->UpdateDetails(store, index); }},
        {TResultView::Profile,
         [p](const polyscan *store, int index) { p->ProfileForm->ShowScanProfile(store, index); }},
        {TResultView::Structure,
         [p](const polyscan *store, int index) { p->StructureForm->ShowStructure(store, index); }},
        {TResultView::PassFail,
         [p](const polyscan *store, int index) {
             p->PassFailForm->UpdatePassFail(store, index);
             p->PassFailForm->RefreshPluginGrid();
         }},
        {TResultView::Dimensional,
         [p](const polyscan *store, int index) { p->DimensionalAnalysisForm->ShowDimensionalAnalysis(store, index); }},
        {TResultView::Traditional,
         [p](const polyscan *store, int index) { p->TraditionalAnalysisForm->ShowTraditionalAnalysis(store, index); }},
    };
    for (TViewRefresh &view : program.CommandForm->ViewRefreshes)
        view.Update = updates.at(view.View);

    TViewHooks &hooks = ViewHooks();
    // Clearing empties all six result views together.
    hooks.Clear = [p] {
        p->DetailsForm->ClearDetails();
        p->DimensionalAnalysisForm->ClearDimensionalAnalysis();
        p->ProfileForm->ClearProfile();
        p->StructureForm->ClearStructure();
        p->PassFailForm->ClearPassFail();
        p->TraditionalAnalysisForm->ClearTraditionalAnalysis();
    };
    hooks.ClearPluginGrid = [p] { p->PassFailForm->ClearPluginGrid(); };
    hooks.RefreshPluginGrid = [p] { p->PassFailForm->RefreshPluginGrid(); };
    // Called with the live percentage; the fractional-grades flag comes from the current store and
    // is false when there is no store.
    hooks.StaticReflectance = [p](int percent) {
        const polyscan *store = tessera_data();
        p->ProfileForm->UpdateStaticPanel(percent, true, store && (store->flags & POLYSCAN_FRACGRADES));
    };

    // Profile and dimensional analysis draw onto a painter handed to them, while the traditional
    // report is given the printer and drives it itself.
    TPrintPainters &painters = PrintPainters();
    painters.Profile = [p](QPainter &painter, QPrinter &printer) { p->ProfileForm->PrintProfile(painter, printer); };
    painters.DimensionalAnalysis = [p](QPainter &painter, QPrinter &printer) {
        p->DimensionalAnalysisForm->PrintDimensionalAnalysis(painter, printer);
    };
    painters.TraditionalReport = [p](QPrinter &printer) {
        p->TraditionalAnalysisForm->PrintTraditionalReport(printer);
    };
}

// Undoes the wiring; the refresh entries are reached only while the command form still exists.
void DisconnectResultViews(TVerifierProgram &program)
{
    ViewHooks() = TViewHooks{};
    TPrintPainters &painters = PrintPainters();
    painters.Profile = nullptr;
    painters.DimensionalAnalysis = nullptr;
    painters.TraditionalReport = nullptr;
    if (program.CommandForm)
        for (TViewRefresh &view : program.CommandForm->ViewRefreshes)
            view.Update = nullptr;
}
