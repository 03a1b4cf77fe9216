// "Fanout.qmx": runs the plug-ins the user ticked, in turn, and combines
// their results under one execution rule into one result and one text.
// The runner takes the folder it lists, so tests can point it at fixture
// plug-ins; the entry gives it the host program's folder.
#pragma once

#include "qmx_plugin.h"
#include "qmxkit.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The keys of Fanout's settings file, which the runner reads and the
// configure window writes: [plugins] name = ticked, [logic] exe = the
// execution rule, [misc] desc = the description.
inline const QString kFanoutPluginsSection = QStringLiteral("plugins");
inline const QString kFanoutLogicSection = QStringLiteral("logic");
inline const QString kFanoutRuleKey = QStringLiteral("exe");
inline const QString kFanoutMiscSection = QStringLiteral("misc");
inline const QString kFanoutDescriptionKey = QStringLiteral("desc");

// "Fail" below 0, "N/A" for 0, "Pass" above 0.
const char *VerdictText(int result);

// A sub-plug-in's library, loaded only when it is to run.
class TSubPlugin {
public:
    TSubPlugin(std::string name, void *handle);
    ~TSubPlugin();
    TSubPlugin(const TSubPlugin &) = delete;
    TSubPlugin &operator=(const TSubPlugin &) = delete;

    const std::string &Name() const { return name_; }
    bool IsRunner() const { return runner_; }
    bool HasEntry() const { return classic_ || extended_; }
    // The sub-call: the extended entry preferred; any error inside it is
    // contained and answers 0 (message receives the text to show).
    int Call(std::string &description, std::string &output, int symbology, const std::string &data,
             std::string &message) const;
    // PlugInConfigure(pcaLoadSettings, file); the error's text when one
    // escaped it, else empty. Answered() keeps what the plug-in answered
    // (0 before it was asked).
    std::string Configure(const std::string &settingsFile);
    int Answered() const { return answered_; }

private:
    std::string name_;
    void *handle_;
    TPluginFunc classic_ = nullptr;
    TPluginFuncEx extended_ = nullptr;
    TPlugInConfigureFunc configure_ = nullptr;
    bool runner_ = false;
    int answered_ = 0;
    // Its code has run: the library stays loaded.
    mutable bool used_ = false;
};

struct TFanoutRow {
    std::string name, description, output, verdict;
};

class TFanoutRunner {
public:
    explicit TFanoutRunner(QString folder) : folder_(std::move(folder)) {}

    // The folder's "*.qmx" files by name (case ignored, hidden files and
    // this runner's own file left out), nothing loaded.
    std::vector<std::string> ScanPlugins(const std::string &ownName) const;

    // The configure window's list: the folder's plug-ins with a run entry,
    // runners left out. A plug-in that is not ticked is loaded only to look
    // at its exports and unloaded again.
    std::vector<std::string> ListPlugins(const std::string &ownName) const;

    // pcaLoadSettings: reads the selection and loads and configures only the
    // ticked plug-ins; a file that is a runner or has no entry is dropped.
    // Fanout's own answer: the first ticked plug-in's non-zero answer (a
    // plug-in that could not load its settings, and could not show why, so
    // that a host without windows fails instead of running it without its
    // data), -1 for an error that escaped one and that no box could show,
    // else 0.
    int LoadSelection(const QString &settingsFile, const std::string &ownName);

    qmxkit::Answer Run(int symbology, const std::string &data, int display);

    int rule = 0;
    std::string description = "Plugin Aggregator";
    std::vector<std::unique_ptr<TSubPlugin>> ticked;
    std::vector<TFanoutRow> rows;     // the results window's grid
    bool resultsShowing = false;      // the results window is open
    std::vector<std::string> messages;  // shown to the operator
    // Shows a message in a box; false when none could be shown (a host
    // without windows), and the message goes to the standard error.
    std::function<bool(const std::string &)> show;

private:
    // True when the operator was shown the text in a box.
    bool Tell(const std::string &text);
    QString PluginPath(const std::string &name) const;
    QString folder_;
};
