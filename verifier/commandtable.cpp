/*
 * Holds the one table of commands that the main window builds its actions, menus, tool bars and
 * short cuts from, and turns a snapshot of the program's state into each command's enabled and
 * visible flags. CommandTable builds the rows of MakeTable once, and CommandSpec finds a row by
 * its id. A process-wide array records whether each command's function is there; CommandEnabling
 * applies its state rules first and that array last. Hints are written as a short part, '|', then
 * a long part: the short part serves as the tool tip and LongHint returns the rest.
 */
#include "commandtable.h"

namespace {

// Lets each row's braced key list hold QKeySequence values built from key combinations.
QKeySequence Key(QKeyCombination key)
{
    return QKeySequence(key);
}

// Row order is the order of the items within each menu and each tool bar. A row gives the id, the
// caption with its '&' mnemonic, the keys, the hint, the menu, the tool bar, and a trailing true
// on the checkable rows. An empty hint leaves the tool tip to fall back on the caption.
QList<TCommandSpec> MakeTable()
{
    using C = TCommand;
    using M = TMenu;
    using T = TToolBar;
    // Converts the table's UTF-8 literals to QString.
    const auto S = [](const char *text) { return QString::fromUtf8(text); };
    // Tool-bar-only commands have no menu; their hint's short part is the
    // caption the tool bar shows.
    return {
        {C::Load, S("L&oad"), {Key(Qt::CTRL | Qt::Key_O)}, S("Load|Load scan data from disk"), M::File, T::File},
        {C::Save, S("&Save"), {Key(Qt::CTRL | Qt::Key_S)}, S("Save|Save scan to disk as data"), M::File, T::File},
        {C::SaveAsText, S("Save &As Text"), {Key(Qt::CTRL | Qt::Key_A)}, S("Save As Text|Save report to text file"),
         M::File, T::File},
        {C::Email, S("Email scan"), {}, {}, M::File, T::None},
        {C::WriteCsv, S("&Write to CSV"), {Key(Qt::CTRL | Qt::Key_W)},
         S("Write to CSV|Writes current scan data to CSV file"), M::None, T::File},
        {C::PrinterSetup, S("Printer Se&tup"), {}, S("Printer Setup|Set up Windows printer"), M::File, T::File},
        {C::Print, S("&Print"), {Key(Qt::CTRL | Qt::Key_P)}, S("Print|Print a report of the code"), M::File, T::File},
        {C::Exit, S("E&xit"), {Key(Qt::CTRL | Qt::Key_Q)}, S("Exit|Exit the verifier program"), M::File, T::File},
        {C::Copy, S("&Copy"), {Key(Qt::CTRL | Qt::Key_C)}, {}, M::Edit, T::None},
        {C::Delete, S("&Delete"), {Key(Qt::CTRL | Qt::Key_Delete)}, S("Delete|Delete the currently displayed scan"),
         M::Edit, T::ScanControl},
        {C::Clear, S("&Clear"), {Key(Qt::Key_Delete)}, S("Clear|Clear - delete all scans"), M::Edit, T::ScanControl},
        {C::PreviousScan, S("&Previous Scan"), {Key(Qt::Key_PageDown)}, {}, M::Edit, T::None},
        {C::NextScan, S("&Next Scan"), {Key(Qt::Key_PageUp)}, {}, M::Edit, T::None},
        {C::AverageMore, S("Average More Scans"), {Key(Qt::CTRL | Qt::Key_PageUp)}, {}, M::None, T::None},
        {C::AverageFewer, S("Average Fewer Scans"), {Key(Qt::CTRL | Qt::Key_PageDown)}, {}, M::None, T::None},
        {C::Command, S("Co&mmand"), {Key(Qt::Key_F6)}, S("Command|Display the command window"), M::None, T::Windows},
        {C::Summary, S("&Summary"), {Key(Qt::Key_F7)}, S("Summary|Display the summary form"), M::View, T::Windows},
        {C::Details, S("&Details"), {Key(Qt::Key_F8)}, S("Details|Display the details form"), M::View, T::Windows},
        {C::Profile, S("&Reflectance Profile"), {Key(Qt::Key_F9)}, S("Reflectance Profile|Display the reflectance graph"),
         M::View, T::Windows},
        {C::PassFail, S("&Pass/Fail"), {Key(Qt::Key_F10)}, S("Pass/Fail|Display Pass/Fail information"), M::View,
         T::Windows},
        {C::Structure, S("&Structure"), {Key(Qt::CTRL | Qt::Key_F11)}, {}, M::View, T::None},
        {C::Dimensional, S("D&imensional Analysis"), {Key(Qt::Key_F11)},
         S("Dimensional Analysis|Display dimensions of individual elements"), M::View, T::Windows},
        {C::Traditional, S("&Traditional Analysis"), {Key(Qt::CTRL | Qt::Key_F12)}, {}, M::View, T::None},
        {C::SavePositions, S("Sa&ve Positions"), {Key(Qt::Key_F4)}, S("Save Positions|Save positions of windows"),
         M::View, T::None},
        {C::CloseAll, S("&Close All"), {Key(Qt::CTRL | Qt::SHIFT | Qt::Key_F4)}, S("Close All|Close all windows"),
         M::None, T::None},
        {C::Calibrate, S("&Calibrate"), {Key(Qt::Key_F2)}, S("Calibrate|Calibrate using test symbol"), M::Options,
         T::Windows},
        {C::ResetReader, S("&Reset Reader"), {Key(Qt::CTRL | Qt::Key_F3)},
         S("Reset Reader|Try this if no response from reader"), M::Options, T::Windows},
        {C::NextReader, S("&Next Reader"), {Key(Qt::SHIFT | Qt::Key_F3)}, {}, M::None, T::None},
        {C::ReaderInfo, S("Show Reader &Info"), {Key(Qt::Key_F3)}, S("Show Reader Info|Displays information about reader"),
         M::Options, T::Windows},
        {C::GetScan, S("Get Scan"), {Key(Qt::CTRL | Qt::Key_G), Key(Qt::Key_G)}, S("Get Scan|Triggers the reader to scan"),
         M::None, T::Windows},
        {C::ContScanMode, S("Continuous Scan Mode"), {Key(Qt::CTRL | Qt::Key_F2)}, {}, M::Options, T::None, true},
        {C::ContScanButton, S("&C"), {},
         S("Continuous Scan mode|When using a high-speed verifier, scan continuously to capture the whole height of "
           "the bar code"),
         M::None, T::Windows, true},
        {C::BatchMode, S("Batch mode"), {}, S("Batch mode|Save all scans of a batch into a directory"), M::Options,
         T::None, true},
        {C::BatchButton, S("Batch"), {}, S("Batch mode|Save all scans of a batch into a directory"), M::None, T::Windows},
        {C::ScanLogging, S("Scan &Logging"), {}, {}, M::Options, T::None},
        {C::SetUp, S("&Set Up"), {Key(Qt::Key_F5)}, S("Set Up|Select check digits/magnification etc."), M::Options,
         T::Windows},
        {C::StaticReflectance, S("Show Static Reflectance"), {Key(Qt::CTRL | Qt::Key_F9)}, {}, M::None, T::None},
        {C::HelpContents, S("&Contents"), {}, S("Contents|Display the contents page of the on-line help"), M::Help,
         T::Help},
        {C::HelpSearch, S("&Search for Help On..."), {}, S("Search|Search the on-line help"), M::Help, T::Help},
        {C::CheckUpdates, S("Check for Updates..."), {}, {}, M::Help, T::None},
        {C::About, S("&About..."), {}, S("About|Display information about this software"), M::Help, T::Help},
    };
}

// Functions another part of the program brings: Save, Load and batch mode
// (the scan files), Save As Text and Write to CSV (the reports), e-mail and
// the update check.
std::array<bool, kCommandCount> &Available()
{
    // Every entry starts true, so a command counts as available until SetCommandFunctionAvailable
    // sets it false; the static array is made once, on the first call.
    static std::array<bool, kCommandCount> available = [] {
        std::array<bool, kCommandCount> all;
        all.fill(true);
        return all;
    }();
    return available;
}

} // namespace

const QList<TCommandSpec> &CommandTable()
{
    // Built on the first call; every later call returns the same table.
    static const QList<TCommandSpec> table = MakeTable();
    return table;
}

const TCommandSpec &CommandSpec(TCommand id)
{
    // Linear search that returns the first row with this id.
    for (const TCommandSpec &spec : CommandTable())
        if (spec.Id == id)
            return spec;
    // Every command has its row: a missing one is a fault of the table.
    static const TCommandSpec none{TCommand::Count, {}, {}, {}, TMenu::None, TToolBar::None};
    // The fallback row carries TCommand::Count and empty fields, so the caller gets an empty
    // caption, no keys and no hint.
    return none;
}

bool CommandFunctionAvailable(TCommand id)
{
    // The array is indexed directly, so id must lie below kCommandCount.
    return Available()[static_cast<size_t>(id)];
}

void SetCommandFunctionAvailable(TCommand id, bool available)
{
    Available()[static_cast<size_t>(id)] = available;
}

// Starts with every command enabled and visible, and each rule below only overwrites entries, so a
// later rule wins over an earlier one. With HasScans and ContinuousRun both true, Save stays on
// while Delete, Clear, Load, Calibrate and Get Scan go off.
TCommandEnabling CommandEnabling(const TCommandState &state)
{
    TCommandEnabling result;
    result.Enabled.fill(true);
    result.Visible.fill(true);
    auto set = [&result](TCommand id, bool enabled) { result.Enabled[static_cast<size_t>(id)] = enabled; };
    auto show = [&result](TCommand id, bool visible) { result.Visible[static_cast<size_t>(id)] = visible; };

    // Most file and edit commands need at least one scan; Save As Text and Print also wait until
    // no calibration is running.
    const bool scans = state.HasScans;
    set(TCommand::Save, scans);
    set(TCommand::SaveAsText, scans && !state.Calibrating);
    set(TCommand::Print, scans && !state.Calibrating);
    set(TCommand::Email, scans);
    set(TCommand::WriteCsv, scans && state.CsvFileNamed);
    set(TCommand::Delete, scans);
    set(TCommand::Clear, scans);
    set(TCommand::PreviousScan, scans);
    set(TCommand::NextScan, scans);
    set(TCommand::Copy, state.CopyTextAvailable);
    set(TCommand::Calibrate, state.ReaderAvailable);
    // A continuous scan takes the reader's every scan itself.
    set(TCommand::GetScan, !state.ContinuousRun);
    // Events handled inside a run must not change the store under it. Exit
    // stays: it ends the run first.
    if (state.ContinuousRun)
        for (TCommand id : {TCommand::Load, TCommand::Delete, TCommand::Clear, TCommand::Calibrate})
            set(id, false);
    set(TCommand::ContScanButton, state.ReaderAvailable && state.FastReader);
    set(TCommand::ContScanMode, state.ReaderAvailable && state.FastReader);
    // Hidden until e-mail is configured; the setup dialog's e-mail button
    // is the way to configure it.
    show(TCommand::Email, state.EmailConfigured);
    // The Batch button shows only in batch mode.
    show(TCommand::BatchButton, state.BatchMode);
    // Scan Logging is hidden and disabled whatever the state.
    show(TCommand::ScanLogging, false);
    set(TCommand::ScanLogging, false);

    // Applied last, so a missing function only ever turns a command off and never on; visibility
    // is left alone, so Email can show while disabled.
    for (int i = 0; i < kCommandCount; ++i)
        if (!CommandFunctionAvailable(static_cast<TCommand>(i)))
            result.Enabled[static_cast<size_t>(i)] = false;
    return result;
}

QString LongHint(const QString &hint)
{
    // The long part is everything after the first '|': "Load|Load scan data from disk" gives "Load
    // scan data from disk". Any further '|' stays in the result, and a hint without one is
    // returned whole.
    return hint.contains(u'|') ? hint.section(u'|', 1) : hint;
}
