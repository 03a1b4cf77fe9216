// The main window's commands: each command's caption, short cuts, hint,
// menu and tool bar in one table, and when each command can be used, as a
// pure function of the window's state so that every rule is seen in one
// place.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <array>

enum class TCommand {
    Load, Save, SaveAsText, Email, WriteCsv, PrinterSetup, Print, Exit,
    Copy, Delete, Clear, PreviousScan, NextScan, AverageMore, AverageFewer,
    Command, Summary, Details, Profile, PassFail, Structure, Dimensional, Traditional, SavePositions, CloseAll,
    Calibrate, ResetReader, NextReader, ReaderInfo, GetScan, ContScanMode, ContScanButton, BatchMode, BatchButton,
    ScanLogging, SetUp, StaticReflectance,
    HelpContents, HelpSearch, CheckUpdates, About,
    Count
};
inline constexpr int kCommandCount = static_cast<int>(TCommand::Count);

enum class TMenu { None, File, Edit, View, Options, Help };
enum class TToolBar { None, File, Windows, ScanControl, Help };

struct TCommandSpec {
    TCommand Id;
    QString Caption;
    QList<QKeySequence> Keys;
    // Short part "|" long part; the long part shows in status panel 0.
    QString Hint;
    TMenu Menu;
    TToolBar ToolBar;
    // A toggle (the continuous-scan button and its menu item).
    bool Checkable = false;
};

// Every command, in the order of its menu and tool bar.
const QList<TCommandSpec> &CommandTable();
const TCommandSpec &CommandSpec(TCommand id);

// Commands whose function comes with another part of the program: until it
// is there the command is present and disabled. This is the one place that
// says which are there; SetCommandFunctionAvailable is the switch.
bool CommandFunctionAvailable(TCommand id);
void SetCommandFunctionAvailable(TCommand id, bool available);

// What the enabling of the commands depends on.
struct TCommandState {
    bool HasScans = false;            // the store holds scans
    bool Calibrating = false;         // the calibration window is visible
    bool ContinuousRun = false;       // a continuous scan is running
    bool CodeComplete = false;        // a complete code was found in this set
    bool EmailConfigured = false;     // [Email] has a server and a sender
    bool CsvFileNamed = false;        // [Application] AutoSaveFile is not empty
    bool ReaderAvailable = false;     // a reader is active and known
    bool FastReader = false;          // the active reader can scan continuously
    bool BatchMode = false;
    bool CopyTextAvailable = false;   // the summary shows a code under a chosen tab
};

struct TCommandEnabling {
    std::array<bool, kCommandCount> Enabled{};
    std::array<bool, kCommandCount> Visible{};
    bool enabled(TCommand id) const { return Enabled[static_cast<size_t>(id)]; }
    bool visible(TCommand id) const { return Visible[static_cast<size_t>(id)]; }
};

TCommandEnabling CommandEnabling(const TCommandState &state);

// The long part of a hint (the whole hint when it has no "|").
QString LongHint(const QString &hint);
