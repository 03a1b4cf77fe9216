/*
 * Keeps the plug-in results of one code: item 0 names the code, and each later item is a plug-in
 * that answered with a non-zero result and a description. Captions run parallel to the items by
 * index. Clear, Reset and SetSaved move the generation on. RunEnabled and RunAgain compare it once
 * the runner returns and drop answers that belong to an older code. The list is also written to
 * and read from the scan file's three-line block.
 */
#include "pluginresults.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

#include "CommaText.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "settings.h"
#include "summaryrules.h"

TPluginResults::TPluginResults(const TVerifierSettings *settings, QObject *parent)
    : QObject(parent), settings_(settings)
{}

QByteArray TPluginResults::PluginData(const polyscan *store)
{
    // views[0] is the average. A null store or null views gives empty data, and the text is cut to
    // at most 255 bytes.
    const scan_analysis *average = store && store->views ? &store->views[0] : nullptr;
    return average && average->text && average->text->bytes
               ? QByteArray(average->text->bytes, std::min<int>(average->text->length, 255))
               : QByteArray();
}

int TPluginResults::PluginSymbology(const polyscan *store)
{
    return ViewSymbology(store && store->views ? &store->views[0] : nullptr);
}

QString TPluginResults::CodeName(const polyscan *store) const
{
    const scan_analysis *average = store && store->views ? &store->views[0] : nullptr;
    if (!average || store->count <= 0)
        return {};
    // The count check above means a slot exists. The clamp keeps any stored reference in range, so
    // reference 7 with count 3 reads slot 2.
    const int reference = std::clamp<int>(store->reference, 0, store->count - 1);
    return SummarySymbologyName(average, store->slots[reference].decode,
                                settings_ && settings_->GenSpecApplies(average));
}

void TPluginResults::Clear()
{
    // Nothing in the store: a plug-in still running answers for a code
    // that is gone.
    ++generation_;
    items_.clear();
    captions_.clear();
    Q_EMIT Replaced();
}

void TPluginResults::Reset(const polyscan *store)
{
    // A new code: any plug-in still running answers for an older one.
    ++generation_;
    const scan_analysis *average = store && store->views ? &store->views[0] : nullptr;
    const QString name = CodeName(store);
    // Item 0 holds the average's visible text with result 0, which shows as grayed.
    items_ = {{name, average ? CountedTextToVisible(average->text, false) : QString(), 0, {}}};
    captions_ = {name};
    Q_EMIT Replaced();
}

void TPluginResults::ResetAndRun(const polyscan *store)
{
    Reset(store);
    RunEnabled(false, PluginSymbology(store), PluginData(store));
}

void TPluginResults::Refresh(const polyscan *store, bool runMissing)
{
    // A loaded scan with no items first gets item 0, so plug-in items always start at index 1.
    if (items_.isEmpty())
        Reset(store);
    RunEnabled(true, PluginSymbology(store), PluginData(store), runMissing);
}

void TPluginResults::NameCode(const polyscan *store)
{
    if (!store || !store->views || store->count <= 0)
        return;
    const QString name = CodeName(store);
    if (captions_.isEmpty())
        captions_.append(name);
    else
        captions_[0] = name;
    if (items_.isEmpty())
        items_.append({name, CountedTextToVisible(store->views[0].text, false), 0, {}});
    else
        items_[0].Name = name;
    Q_EMIT Changed();
}

int TPluginResults::SetResult(const QString &name, int result, const QString &output, const QString &description)
{
    // The search starts at 1, so item 0 is never overwritten, even by a plug-in with the code's
    // name. An unknown name is appended at the end.
    for (int i = 1; i < items_.size(); ++i)
        if (items_[i].Name == name) {
            items_[i].Output = output;
            items_[i].Result = result;
            items_[i].Description = description;
            return i;
        }
    items_.append({name, output, result, description});
    return static_cast<int>(items_.size()) - 1;
}

void TPluginResults::RunEnabled(bool display, int symbology, const QByteArray &data, bool run)
{
    if (!settings_ || !Runner)
        return;
    // The code these runs belong to; the core may take the next scan while
    // they run.
    const quint64 generation = generation_;
    for (const QString &name : settings_->PluginNames) {
        // With run false every plug-in is skipped, but RunFinished is still emitted.
        if (!run || !settings_->PluginEnabled.value(name, false))
            continue;
        // A plug-in that already has an item, such as a saved result, is not run again.
        bool listed = false;
        for (int i = 1; i < items_.size(); ++i)
            listed = listed || items_[i].Name == name;
        if (listed)
            continue;
        const TPluginRun answer = Runner(name, data, symbology, display, {});
        // Handling events here can let the next scan call Reset or Clear. The changed generation
        // then ends the loop without RunFinished, so the answer is not kept with the new code.
        QCoreApplication::processEvents();
        if (generation != generation_)
            return;
        // A result of 0 ("not applicable") or an answer without a description adds no item.
        if (answer.Result == 0 || answer.Description.isEmpty())
            continue;
        const int index = SetResult(name, answer.Result, answer.Output, answer.Description);
        // The caption of the item's tab; an item without its place among
        // the captions (saved captions that do not match the items) is
        // shown as an error instead of under another plug-in's caption.
        const QString caption = DoubleAmpersands(answer.Description);
        // Caption placement, with three captions: index 2 replaces caption 2, and index 3 appends.
        // Index 5 appends "Error in name (5)" instead.
        if (index > 0 && index < captions_.size())
            captions_[index] = caption;
        else if (index == captions_.size())
            captions_.append(caption);
        else
            captions_.append(Format(QStringLiteral("Error in %s (%d)"), {name, index}));
        Q_EMIT Changed();
    }
    Q_EMIT RunFinished();
}

bool TPluginResults::RunAgain(int index, const polyscan *store)
{
    if (!Runner || !store || !store->views || index <= 0 || index >= items_.size())
        return false;
    const QString name = items_[index].Name;
    // The kept texts seed the run: Result 0, then the item's Description and Output in
    // TPluginRun's order.
    const TPluginRun input{0, items_[index].Description, items_[index].Output};
    const quint64 generation = generation_;
    const TPluginRun answer = Runner(name, PluginData(store), PluginSymbology(store), true, input);
    // The plug-in's window may have stayed open while the next code came.
    if (answer.Result == 0 || generation != generation_)
        return false;
    SetResult(name, answer.Result, answer.Output, answer.Description);
    // Here a caption is only replaced, never appended, so a missing caption stays missing.
    if (index < captions_.size())
        captions_[index] = DoubleAmpersands(answer.Description);
    Q_EMIT Changed();
    return true;
}

void TPluginResults::SetSaved(const QStringList &captions, const QList<TPluginResultItem> &items)
{
    ++generation_;
    items_ = items;
    captions_ = captions;
    Q_EMIT Replaced();
}

// ---- the results in a scan file ----

QByteArray PluginResultsBlock(const TPluginResults &results)
{
    QStringList lines, values;
    const QStringList &captions = results.Captions();
    const QList<TPluginResultItem> &items = results.Items();
    for (int i = 0; i < items.size(); ++i) {
        // Every item, including item 0, gives a "Name=Output" line. Only items from index 1 give a
        // name=result value.
        lines << VisibleText(items[i].Text(), false);
        if (i > 0)
            values << items[i].Name + u'=' + QString::number(items[i].Result);
    }
    const QString block = CommaText(captions) + u'\n' + CommaText(lines) + u'\n' + CommaText(values) + u'\n';
    return StringToWin1252(block);
}

TSavedPluginResults ParsePluginResultsBlock(const QByteArray &block)
{
    // The block's final newline leaves an empty last piece, which is removed. A trailing '\r' is
    // chopped so CRLF blocks read the same.
    QStringList lines = Win1252ToString(block).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);

    TSavedPluginResults saved;
    if (lines.size() < 2)
        return saved;
    saved.Captions = SplitCommaText(lines[0]);

    QHash<QString, int> results;
    if (lines.size() >= 3)
        for (const QString &value : SplitCommaText(lines[2])) {
            // The last '=' is used, so a name containing '=' stays whole. A result that is not a
            // number reads as 0.
            const qsizetype equals = value.lastIndexOf(u'=');
            if (equals >= 0)
                results.insert(value.left(equals), value.mid(equals + 1).trimmed().toInt());
        }

    const QStringList items = SplitCommaText(lines[1]);
    for (int i = 0; i < items.size(); ++i) {
        const QString text = VisibleToText(items[i]);
        // The first '=' splits the line into name and output. Item 0 keeps result 0 and no
        // description.
        const qsizetype equals = text.indexOf(u'=');
        TPluginResultItem item;
        item.Name = equals < 0 ? text : text.left(equals);
        item.Output = equals < 0 ? QString() : text.mid(equals + 1);
        if (i > 0) {
            item.Result = results.value(item.Name, 0);
            // The description is the caption at the same index with doubled ampersands undone. A
            // missing caption gives an empty description.
            item.Description = saved.Captions.value(i).replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
        saved.Items << item;
    }
    return saved;
}
