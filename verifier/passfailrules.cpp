/*
 * Works out what the pass/fail and structure views show, as texts and state codes, from a scan
 * store, the settings and the plug-in results. SummaryStates gathers the bar states and one row
 * per plug-in caption. PassFailView compares the average's grade with its pass grade, then adds
 * ShowQuietZones for the margins and ShowMisc for the other findings; target mode changes the
 * wording and what a finding counts. StructureView gives one scan's header and decode error names.
 */
#include "passfailrules.h"

#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "pluginresults.h"
#include "settings.h"

#include <cmath>

TSummaryStates SummaryStates(const polyscan *store, int index, const TPluginResults *results,
                             const TVerifierSettings &settings)
{
    // The grades' "n/a" while calibrating takes no part in a state.
    const TSummaryBars bars = SummaryBars(store, index, &settings, false);
    TSummaryStates states;
    states.Ratio = bars.RatioAverage.State;
    // Line breaks become spaces because the label is set into a one-line finding.
    states.RatioLabel = QString(bars.RatioLabel).replace(u'\n', u' ');
    states.RatioCaption = bars.RatioAverage.Caption;
    states.Check = bars.Check.State;
    states.StructureThis = bars.StructureScan.State;
    if (!results)
        return states;
    // One entry per plug-in caption; a caption without its item shows empty
    // cells.
    const QList<TPluginResultItem> &items = results->Items();
    // Starts at 1, so the first caption gives no row. Captions past the items give state 2 and
    // empty texts: four captions with three items give rows from items 1 and 2, then one row of
    // state 2.
    for (qsizetype tab = 1; tab < results->Captions().size(); ++tab) {
        const bool known = tab < items.size();
        states.PluginStates << (known ? items[tab].CheckState() : 2);
        states.PluginDescriptions << (known ? items[tab].Description : QString());
        states.PluginOutputs << (known ? VisibleText(items[tab].Output, false) : QString());
    }
    return states;
}

int AllowedMarginFailures(double passGrade, int count, bool failOnSingle)
{
    if (failOnSingle)
        return 0;
    // A pass grade of 1.5 over 10 scans allows trunc(2.5 × 10 / 4) = 6 failed scans; a pass grade
    // of 4 allows none.
    return static_cast<int>(std::trunc((4 - passGrade) * count / 4));
}

TQuietZoneVerdict ShowQuietZones(const polyscan *store, double passGrade, bool failOnSingle, bool target)
{
    TQuietZoneVerdict verdict;
    verdict.Text = target ? QStringLiteral("Quiet Zones: ") : QStringLiteral("Quiet zones") + QStringLiteral(": ");
    const int count = store ? store->count : 0;
    // A side fails only when its margin status is 2; a missing slot or elements counts as not
    // failed.
    const auto failed = [&](int n, int side) {
        const scan_slot *slot = ScanSlot(store, n);
        return slot && slot->elements && slot->elements->margins[side].status == 2;
    };
    // Without a store, or with fewer than two scans expected, only the first scan counts and
    // either failed side fails the verdict.
    if (!store || store->limit < 2) {
        verdict.Pass = !failed(0, 0) && !failed(0, 1);
    } else {
        int failures = 0;
        for (int n = 0; n < count; ++n) {
            const bool left = failed(n, 0), right = failed(n, 1);
            if (!target && left)
                verdict.Text = Format(QStringLiteral("%s %dL "), {verdict.Text, n + 1});
            if (!target && right)
                verdict.Text = Format(QStringLiteral("%s %dR"), {verdict.Text, n + 1});
            // A scan failing both sides counts once.
            failures += left || right ? 1 : 0;
        }
        // Pass grade 2 over 5 scans allows 2 failed scans, so a third fails the quiet zones.
        verdict.Pass = AllowedMarginFailures(passGrade, count, failOnSingle) >= failures;
    }
    if (target)
        verdict.Text += u' ' + (verdict.Pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    else
        verdict.Text += verdict.Pass ? QStringLiteral(" OK") : QStringLiteral(" Error");
    return verdict;
}

TMiscFinding ShowMisc(const TSummaryStates &summary, bool target, int warnings)
{
    const bool pluginFailed = summary.PluginStates.contains(0);
    TMiscFinding finding;
    if (target) {
        // Target mode: a ratio warning still passes, and a failed ratio, a plug-in state 0 or a
        // failed check fails; the structure state is not read. The finding is always shown.
        bool pass = summary.Ratio != bsFail;
        if (pluginFailed)
            pass = false;
        else if (summary.Check == bsFail)
            pass = false;
        finding.Shown = true;
        finding.State = pass ? bsPass : bsFail;
        finding.Text = QStringLiteral("Format: ") + (pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
        return finding;
    }
    bool ok = true;
    int state = summary.Ratio;
    QString text;
    if (summary.Ratio == bsWarning) {
        text = Format(QStringLiteral("Warning! %s: %s. "), {summary.RatioLabel, summary.RatioCaption});
        // Standard mode: the warnings setting maps a ratio warning to fail (0), pass (2) or
        // warning (any other value).
        state = warnings == 0 ? bsFail : warnings == 2 ? bsPass : bsWarning;
        ok = false;
    } else if (summary.Ratio == bsFail) {
        text = Format(QStringLiteral("Fail! %s: %s. "), {summary.RatioLabel, summary.RatioCaption});
        ok = false;
    }
    // Check, plug-in and structure failures force the fail state whatever the warnings setting.
    if (summary.Check == bsFail) {
        text += QStringLiteral("CD Error. ");
        state = bsFail;
        ok = false;
    }
    if (pluginFailed) {
        text += QStringLiteral("Data Content error. ");
        state = bsFail;
        ok = false;
    }
    if (summary.StructureThis == bsFail) {
        text += QStringLiteral("Structure fail: ");
        state = bsFail;
        ok = false;
    }
    // Shown only when something was found; a ratio not warning or failing, with no other failure,
    // hides it.
    finding.Shown = !ok;
    finding.Text = text;
    finding.State = state;
    return finding;
}

TPassFailView PassFailView(const polyscan *store, const TVerifierSettings &settings, bool target,
                           const TSummaryStates &summary)
{
    TPassFailView view;
    // The empty default view leaves Draw without colours.
    if (!store || store->count == 0 || !store->views)
        return view;
    // The first view is the average the verdict is given for.
    const scan_analysis &average = store->views[0];
    const double pass = settings.PassGradeFor(&average);
    // Without grades the grade is 0.0, which fails unless the pass grade is 0 or less.
    const double grade = average.grades ? average.grades->scan_grade : 0.0;
    // Labels show an ampersand as it is: no doubling.
    view.Code = CountedTextToVisible(average.text, false);
    // Fails only when the grade is below the pass grade: grade 2.0 against pass grade 2.0 passes.
    const bool fail = pass > grade;
    if (target) {
        view.Verdict = QStringLiteral("Print Quality: ") + (fail ? QStringLiteral("FAIL") : QStringLiteral("PASS"));
    } else {
        view.Grade = Format(QStringLiteral("%s %s"), {QStringLiteral("Grade"), settings.GradeText(1, grade)});
        view.Verdict = fail ? QStringLiteral("Fail") : QStringLiteral("Pass");
    }
    view.VerdictState = fail ? bsFail : bsPass;
    view.Margins = ShowQuietZones(store, pass, settings.FailOneMargin, target);
    const int count = store->count, limit = store->limit;
    // With limit 5 and count 3: "Scan 3 of 5. Please scan code 2 more times.", and the verdict
    // stays uncoloured.
    if (count < limit) {
        view.VerdictColoured = false;
        view.Instruction = limit - count == 1
                               ? Format(QStringLiteral("Scan %d of %d. Please scan code once more."), {count, limit})
                               : Format(QStringLiteral("Scan %d of %d. Please scan code %d more times."),
                                        {count, limit, limit - count});
    } else {
        view.VerdictColoured = true;
        view.Instruction = limit == 1 ? QStringLiteral("Scan a Code.")
                                      : QStringLiteral("To scan another code, press the 'Delete' key.");
    }
    view.Misc = ShowMisc(summary, target, settings.Warnings);
    // The window title follows the verdict text.
    view.Caption = view.Verdict;
    return view;
}

TStructureView StructureView(const polyscan *store, int index)
{
    TStructureView view;
    const scan_slot *slot = ScanSlot(store, index);
    // An index with no slot gives an empty view.
    if (!slot)
        return view;
    if (slot->decode)
        view.Errors = DecodeFlagNames(slot->decode->errors, QStringLiteral("\n")).split(u'\n', Qt::SkipEmptyParts);
    // The view's text is preferred over the decoded text; with neither, the text is null.
    const char_array *text = slot->view ? slot->view->text : (slot->decode ? &slot->decode->text : nullptr);
    // The index counts from zero, so the first scan reads as "Scan 1".
    view.Header = Format(QStringLiteral("Scan %d of %d: %s"),
                         {index + 1, static_cast<int>(store->limit), CountedTextToVisible(text, false)});
    return view;
}
