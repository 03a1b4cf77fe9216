/*
 * Holds the text tables and the logic behind Fanout's windows: reading the configure view from the
 * settings file, writing it back and reloading the runner, and sizing the results grid. Reading
 * lists plug-ins through ListPlugins, so runners never appear, and looks up each tick in [plugins]
 * by name, unticked when absent. Writing batches every key into one update and then always reloads
 * the runner, so what runs follows the file whether or not the write succeeded.
 */
#include "FanoutWindowsRules.h"

#include "IniFiles.h"

#include <algorithm>

// The indexes match Run's switch: 0 needs any pass, 1 needs no fail, and 2 also fails on a
// not-applicable plug-in.
const char *const FanoutRuleTexts[3] = {"At least one plugin must pass", "All plugins must pass",
                                        "All plugins must pass (fail on unapplicable plugin)"};

const char *const FanoutInfoHeader[4] = {"Plugin", "Description", "Output", "Verdict"};

TFanoutConfigureView ReadFanoutConfigure(const TFanoutRunner &runner, const QString &settingsFile,
                                         const std::string &ownName)
{
    TFanoutConfigureView view;
    const TIniFile ini(settingsFile);
    view.names = runner.ListPlugins(ownName);
    for (const std::string &name : view.names)
        view.ticks.push_back(ini.ReadBool(kFanoutPluginsSection, QString::fromStdString(name), false));
    view.rule = ini.ReadInteger(kFanoutLogicSection, kFanoutRuleKey, 0);
    view.description = ini.ReadRaw(kFanoutMiscSection, kFanoutDescriptionKey, "Plugin Aggregator").toStdString();
    return view;
}

bool WriteFanoutConfigure(TFanoutRunner &runner, const QString &settingsFile, const std::string &ownName,
                          const TFanoutConfigureView &view, QString *error)
{
    TIniFile ini(settingsFile);
    // One rewrite: a full disk leaves the file whole as it was, never half
    // the new choice.
    ini.BeginUpdate();
    bool ok = true;
    // Both bounds guard against names and ticks of unequal length; only pairs present in both are
    // written.
    for (size_t i = 0; i < view.names.size() && i < view.ticks.size(); ++i)
        ok &= ini.WriteBool(kFanoutPluginsSection, QString::fromStdString(view.names[i]), view.ticks[i]);
    ok &= ini.WriteInteger(kFanoutLogicSection, kFanoutRuleKey, view.rule);
    ok &= ini.WriteRaw(kFanoutMiscSection, kFanoutDescriptionKey, QByteArray::fromStdString(view.description));
    // EndUpdate is called before ok is tested, so the batch is closed even after an earlier write
    // failed.
    ok = ini.EndUpdate() && ok;
    if (!ok && error)
        *error = QStringLiteral("Cannot save settings to \"%1\": %2").arg(settingsFile, ini.LastReason());
    // What runs is what the file holds, written or not.
    runner.LoadSelection(settingsFile, ownName);
    return ok;
}

std::array<int, 4> MoreInfoColumnWidths(int clientWidth, int column0, int column3, int lineWidth, int defaultWidth)
{
    const int rest = clientWidth - column0 - column3 - 5 * lineWidth;
    // Integer division, then a floor at the default width. Example: a client width of 250 with
    // columns of 100 and 100 leaves a rest of 45 and a half of 22, so each middle column still
    // gets 100 and the grid becomes wider than the window.
    const int half = std::max(rest / 2, defaultWidth);
    return {column0, half, half, column3};
}
