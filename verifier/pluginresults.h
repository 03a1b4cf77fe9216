// The plug-in results of the code in the store: the enabled plug-ins run
// over the average's data and their answers kept here, so that the summary's
// result tabs, the pass/fail grid, the reports and the saved scan file all
// read one list. Windows draw it; none keeps results of its own. The list
// as a scan file's extra block is read and written here too.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include <kestrel.h>

class TVerifierSettings;

// One plug-in result as the lists keep it; item 0 is the code itself.
struct TPluginResultItem {
    QString Name;
    QString Output;
    int Result = 0;
    QString Description;
    // 1 checked (passed), 0 unchecked (failed), 2 grayed (not applicable).
    int CheckState() const { return Result > 0 ? 1 : Result < 0 ? 0 : 2; }
    QString Text() const { return Name + u'=' + Output; }
};

// Runs one plug-in: its result, description and output.
struct TPluginRun {
    int Result = 0;
    QString Description;
    QString Output;
};

// How a plug-in runs (the program runs it through the plug-in host, tests
// play their own): its output and description start as input's (empty for
// a new code).
using TPluginRunner = std::function<TPluginRun(const QString &name, const QByteArray &data, int symbology, bool display,
                                               const TPluginRun &input)>;

class TPluginResults : public QObject {
    Q_OBJECT
public:
    // The settings name the plug-ins and which of them are enabled; without
    // settings no plug-in runs.
    explicit TPluginResults(const TVerifierSettings *settings = nullptr, QObject *parent = nullptr);

    TPluginRunner Runner;

    const QList<TPluginResultItem> &Items() const { return items_; }
    // The result tabs' captions as a tab shows them (an ampersand doubled),
    // by item index: the code's symbology name first. A saved scan may hold
    // more captions than items.
    const QStringList &Captions() const { return captions_; }
    // The code the results belong to. A new set of scans moves it on, so
    // results of a plug-in that was still running for an older code are
    // dropped instead of being kept with the next one.
    quint64 Generation() const { return generation_; }

    // No code: no results (any plug-in still running answers for nothing).
    void Clear();
    // A new code: item 0 names the average's code, nothing has run.
    void Reset(const polyscan *store);
    // A new complete code: reset, then every enabled plug-in runs without
    // its window.
    void ResetAndRun(const polyscan *store);
    // A loaded scan's results: the enabled plug-ins without a saved result
    // run with display, unless runMissing is false (nobody to answer them).
    void Refresh(const polyscan *store, bool runMissing = true);
    // Item 0 and the first caption follow the store's average (its
    // symbology name may change as the scans come in).
    void NameCode(const polyscan *store);
    // Records a result; the item's index.
    int SetResult(const QString &name, int result, const QString &output, const QString &description);
    // run false: no plug-in is called, the results stay as they are.
    void RunEnabled(bool display, int symbology, const QByteArray &data, bool run = true);
    // "More Info...": the plug-in of item index runs again with its window,
    // starting from its kept texts; true when it answered with a result.
    bool RunAgain(int index, const polyscan *store);
    // Results read back with a saved scan: the captions and the items (item
    // 0 the code). Any plug-in still running answers for another code.
    void SetSaved(const QStringList &captions, const QList<TPluginResultItem> &items);

    // The data and symbology a plug-in runs on: the average's text, cut to
    // 255 characters.
    static QByteArray PluginData(const polyscan *store);
    static int PluginSymbology(const polyscan *store);

Q_SIGNALS:
    // Every result was replaced (a new code, a loaded scan, a cleared store).
    void Replaced();
    // A result or caption changed, or was added.
    void Changed();
    // The enabled plug-ins have run: views select the result the operator
    // had chosen.
    void RunFinished();

private:
    const TVerifierSettings *settings_;
    QList<TPluginResultItem> items_;
    QStringList captions_;
    quint64 generation_ = 0;
    // The code's symbology name, as its tab shows it.
    QString CodeName(const polyscan *store) const;
};

// ---- the results in a scan file ----

// The capacity of a saved scan's extra block as the core reads it back (it
// returns the block's length within it).
inline constexpr unsigned kScanExtraCapacity = 65536;

// The three lines of plug-in results ("%s\n%s\n%s\n"): the result captions,
// the result lines made visible, and name=result for each plug-in.
QByteArray PluginResultsBlock(const TPluginResults &results);

// Plug-in results read back from a saved scan's extra block: the tabs'
// captions and the items (item 0 the code). A block of fewer than two lines
// gives none; without its third line every plug-in result is undetermined.
struct TSavedPluginResults {
    QStringList Captions;
    QList<TPluginResultItem> Items;
};
TSavedPluginResults ParsePluginResultsBlock(const QByteArray &block);
