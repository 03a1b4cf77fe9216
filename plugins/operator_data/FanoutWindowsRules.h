// What Fanout's two windows show and store: the configure window's list of
// plug-ins with their ticks, the execution rule and the description, read
// from and written to Fanout's settings file; the results window's column
// widths. The windows only draw these.
#pragma once

#include "FanoutRunner.h"

#include <QString>

#include <array>
#include <string>
#include <vector>

// The execution rules in the order of their stored number.
extern const char *const FanoutRuleTexts[3];

struct TFanoutConfigureView {
    std::vector<std::string> names;  // the plug-ins found, in list order
    std::vector<bool> ticks;
    int rule = 0;
    std::string description = "Plugin Aggregator";
};

// FormShow: the folder's plug-ins (runners left out) and the selection,
// rule and description the settings file holds.
TFanoutConfigureView ReadFanoutConfigure(const TFanoutRunner &runner, const QString &settingsFile,
                                         const std::string &ownName);

// OK: every listed plug-in's tick, the rule and the description into the
// settings file; the runner then loads and configures the newly ticked ones
// and lets go of the unticked ones. False when the file cannot be written,
// with `error` (when given) naming the file and why; the runner then keeps
// what the file holds.
bool WriteFanoutConfigure(TFanoutRunner &runner, const QString &settingsFile, const std::string &ownName,
                          const TFanoutConfigureView &view, QString *error = nullptr);

// The results grid's header row.
extern const char *const FanoutInfoHeader[4];

// The results grid's column widths for a client width: columns 0 and 3 keep
// theirs, 1 and 2 share what remains after them and the grid lines (one
// more than there are columns), each at least the default width.
std::array<int, 4> MoreInfoColumnWidths(int clientWidth, int column0, int column3, int lineWidth = 1,
                                        int defaultWidth = 100);
