#include "tm_template.h"

#include "tm_text.h"

#include "ScanUtils.h"
#include "SimpleCsv.h"
#include "Tessera.h"
#include "fileread.h"
#include "filesave.h"

#include <kestrel.h>
#include <qmx_library.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tallyman {

namespace {

constexpr std::string_view kRunPlugin = "runplugin";
constexpr std::string_view kIncludeScript = "IncludeScript";

// Walks the fields of a line from the left: calls visit(open, close) for
// each "%name%" (not for "%%") until it returns true. npos when none did.
template <typename Visit> size_t WalkFields(std::string_view line, Visit visit)
{
    size_t i = line.find('%');
    while (i != std::string_view::npos) {
        const size_t close = line.find('%', i + 1);
        if (close == std::string_view::npos)
            return std::string_view::npos;
        if (close > i + 1 && visit(i, close))
            return i;
        i = line.find('%', close + 1);
    }
    return std::string_view::npos;
}

std::string StemOf(const std::string &name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ChangeExtension(const std::string &path, const std::string &extension)
{
    const std::string folder = FolderOf(path);
    return folder + StemOf(NameOf(path)) + extension;
}

// Far above any stored scan: a few megabytes of samples at the most.
constexpr size_t kMaxScanFile = size_t{256} << 20;

// Copies the scan to its backup through the suite's save routine: a full
// disk or any other failure leaves the previous backup as it was, never an
// empty or cut one. The backup gets the scan's permissions.
bool CopyToBackup(const std::string &scan, const std::string &backup)
{
    struct stat source {};
    std::string bytes;
    if (::stat(scan.c_str(), &source) != 0 || !qvread::ReadFile(scan, bytes, {kMaxScanFile, 0}))
        return false;
    qvsave::Options options;
    options.forceMode = static_cast<int>(source.st_mode & 0777);
    return static_cast<bool>(qvsave::Save(backup, bytes, options));
}

int IntOrDefault(const std::string &text, int fallback)
{
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        return used == text.size() ? value : fallback;
    } catch (...) {
        return fallback;
    }
}

}  // namespace

struct TBlockKind {
    std::string_view begin;
    std::string_view end;
    enum { Scans, Plugins, Script } what;
};

namespace {

constexpr TBlockKind kBlockKinds[] = {
    {"beginscans", "endscans", TBlockKind::Scans},
    {"beginplugins", "endplugins", TBlockKind::Plugins},
    {"beginscript", "endscript", TBlockKind::Script},
};

// A block's text: the rest of the begin marker's line, the lines up to the
// one holding the end marker, and that line's part before it (or, with both
// markers on one line, the text between them); the text after the end
// marker; the index of the end marker's line. closed is false when no line
// holds the end marker.
struct TBlockText {
    std::vector<std::string_view> lines;
    std::string_view trailing;
    size_t last = 0;
    bool closed = false;
};

TBlockText BlockAt(const std::vector<std::string> &lines, size_t index, size_t position, const TBlockKind &kind)
{
    TBlockText block;
    const size_t beginLength = kind.begin.size() + 2, endLength = kind.end.size() + 2;
    const std::string_view rest = std::string_view(lines[index]).substr(position + beginLength);
    size_t end = FindTemplateTag(kind.end, rest);
    if (end != std::string_view::npos) {
        block.lines.push_back(rest.substr(0, end));
        block.trailing = rest.substr(end + endLength);
        block.last = index;
        block.closed = true;
        return block;
    }
    block.lines.push_back(rest);
    for (size_t next = index + 1; next < lines.size(); ++next) {
        end = FindTemplateTag(kind.end, lines[next]);
        if (end != std::string::npos) {
            block.lines.push_back(std::string_view(lines[next]).substr(0, end));
            block.trailing = std::string_view(lines[next]).substr(end + endLength);
            block.last = next;
            block.closed = true;
            return block;
        }
        block.lines.push_back(lines[next]);
    }
    return block;
}

// The first block that begins in the line (the leftmost begin marker), and
// where; null when none.
const TBlockKind *BlockBegun(std::string_view line, size_t &position)
{
    const TBlockKind *first = nullptr;
    size_t at = std::string_view::npos;
    for (const TBlockKind &kind : kBlockKinds) {
        const size_t found = FindTemplateTag(kind.begin, line);
        if (found < at) {
            at = found;
            first = &kind;
        }
    }
    position = at;
    return first;
}

// The leftmost field of the text that runs a plug-in or begins or ends a
// block, as "%name%" (a plug-in run as "%runplugin%"); empty when none.
// With `blocksOnly` a plug-in run is not counted.
std::string StructureTagIn(std::string_view text, bool blocksOnly = false)
{
    std::string tag;
    WalkFields(text, [&](size_t open, size_t close) {
        const std::string_view field = text.substr(open + 1, close - open - 1);
        if (!blocksOnly && SameText(field.substr(0, field.find(' ')), kRunPlugin)) {
            tag = "%" + std::string(kRunPlugin) + "%";
            return true;
        }
        for (const TBlockKind &kind : kBlockKinds)
            for (const std::string_view name : {kind.begin, kind.end})
                if (SameText(field, name)) {
                    tag = "%" + std::string(name) + "%";
                    return true;
                }
        return false;
    });
    return tag;
}

}  // namespace

size_t FindTemplateTag(std::string_view name, std::string_view line)
{
    return WalkFields(
        line, [&](size_t open, size_t close) { return SameText(line.substr(open + 1, close - open - 1), name); });
}

size_t FindRunPluginTag(std::string_view line, std::string &arguments)
{
    arguments.clear();
    return WalkFields(line, [&](size_t open, size_t close) {
        const std::string_view field = line.substr(open + 1, close - open - 1);
        const size_t blank = field.find(' ');
        if (!SameText(field.substr(0, blank), kRunPlugin))
            return false;
        if (blank != std::string_view::npos)
            arguments = std::string(field.substr(blank));
        return true;
    });
}

TRunPluginArgs ParseRunPluginArgs(std::string_view arguments)
{
    TRunPluginArgs run;
    const size_t colon = arguments.find(':');
    std::string options;
    if (colon == std::string_view::npos) {
        run.Name = std::string(Trim(arguments));
    } else {
        run.Name = std::string(Trim(arguments.substr(0, colon)));
        options = FoldCase(arguments.substr(colon + 1));
    }
    run.Display = options.find("disp") != std::string::npos;
    run.Mode = options.find("repl") != std::string::npos ? 1 : options.find("keep") != std::string::npos ? 2 : 0;
    return run;
}

std::string CheckTemplateBlocks(const std::vector<std::string> &lines)
{
    std::string arguments;
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string &line = lines[index];
        const int number = static_cast<int>(index + 1);
        size_t position = 0;
        const TBlockKind *kind = BlockBegun(line, position);
        // A plug-in run's line is written after the field as text: a block
        // marker there (before or after the run) would come out as an
        // unmatched tag. A run after a block's begin is inside that block.
        const size_t run = FindRunPluginTag(line, arguments);
        if (run != std::string::npos && (!kind || run < position)) {
            if (const std::string tag = StructureTagIn(line, true); !tag.empty())
                return Fmt("Error in template file: %s used on the line of %%%s%% (line %d)",
                           {tag, std::string(kRunPlugin), number});
            continue;
        }
        if (!kind)
            continue;
        const std::string begin(kind->begin), end(kind->end);
        if (const std::string tag = StructureTagIn(std::string_view(line).substr(0, position)); !tag.empty())
            return Fmt("Error in template file: %s used before %%%s%% on its line (line %d)", {tag, begin, number});
        const TBlockText block = BlockAt(lines, index, position, *kind);
        if (!block.closed)
            return {};
        // A script's source is the script's own: only the end marker counts
        // there.
        if (kind->what != TBlockKind::Script) {
            for (size_t i = 0; i < block.lines.size(); ++i) {
                if (const std::string tag = StructureTagIn(block.lines[i]); !tag.empty())
                    return Fmt("Error in template file: %s used inside %%%s%%/%%%s%% (line %d)",
                               {tag, begin, end, static_cast<int>(index + i + 1)});
            }
        }
        // The text after the end marker is written as text too.
        if (const std::string tag = StructureTagIn(block.trailing); !tag.empty())
            return Fmt("Error in template file: %s used after %%%s%% on its line (line %d)",
                       {tag, end, static_cast<int>(block.last + 1)});
        index = block.last;
    }
    return {};
}

// ---- the generator -----------------------------------------------------------

TReportGenerator::TReportGenerator(TTMInf &inf, const qvscript::RunOptions &scriptOptions)
    : inf_(inf), scripts_([](const std::string &line) { ErrorLine(line); }, scriptOptions),
      extra_(kPluginBufferSize + 1)
{
    scripts_.SetScriptTags(
        {[this](const std::string &name, std::string &value) { return tags_.GetTag(name, value); },
         [this](const std::string &name, const std::string &value) { tags_.AddTag(name, value, false); }});
}

bool TReportGenerator::ProcessScanPath(const std::string &path)
{
    if (FolderExists(path))
        return ProcessFolder(path);
    return ProcessScanFile(path);
}

bool TReportGenerator::ProcessFolder(std::string folder)
{
    if (folder.back() != '/')
        folder += '/';
    if (inf_.Verbose)
        ErrorLine("Entering directory: " + folder);
    struct Entry {
        std::string name;
        bool folder;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        // A link to a folder is not walked: it may lead back up the tree.
        const bool isFolder = it->is_directory(kind) && !it->is_symlink(kind);
        entries.push_back({it->path().filename().string(), isFolder});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    for (const Entry &entry : entries) {
        // Only stored scans: a folder also holds reports, the ".bak" copies
        // that -w leaves, and whatever else the operator keeps there.
        const bool take = entry.folder ? inf_.Recurse : EndsWithText(entry.name, ".scn");
        if (take && !ProcessScanPath(folder + entry.name))
            return false;
    }
    return true;
}

bool TReportGenerator::ProcessScanFile(const std::string &path)
{
    if (!inf_.OnePerFile && inf_.OutputText != stdout && SameFile(path, inf_.Output)) {
        ErrorLine("Skipping \"" + path + "\": it is the output file!");
        return true;
    }

    unsigned length = kPluginBufferSize;
    errno = 0;
    const int loaded = tessera_load(path.c_str(), &length, extra_.data());
    const int error = errno;
    if (loaded != 0) {
        if (inf_.Verbose || EndsWithText(path, ".scn")) {
            const QString reason = ScanLoadReason(loaded, error, QFile::decodeName(path.c_str()));
            ErrorLine(Fmt("Failed to load \"%s\" (%d): %s!", {path, loaded, reason.toLocal8Bit().toStdString()}));
        }
        return FailedFile();
    }
    if (inf_.LogGiven) {
        const std::string line = FullPath(path) + std::string(kSystemLineEnd);
        if (inf_.LogText)
            std::fwrite(line.data(), 1, line.size(), inf_.LogText);
        else
            inf_.LogBytes += line;
    }
    if (length == kPluginBufferSize) {
        if (inf_.Verbose)
            ErrorLine(Fmt("\"%s\" insufficient plugin buffer size (%d)!", {path, static_cast<int>(kPluginBufferSize)}));
        return FailedFile();
    }

    pluginNames_.clear();
    results_.clear();
    const int count = tessera_plugin_result_count();
    results_.resize(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const char *name = nullptr, *description = nullptr, *output = nullptr;
        int result = 0;
        if (tessera_plugin_result(i, &name, &description, &output, &result) != 0) {
            ErrorLine(Fmt("unable to get result for plugin index %d", {i}));
            continue;
        }
        results_[static_cast<size_t>(i)] = {name ? name : "", output ? output : "", description ? description : "",
                                            result};
        pluginNames_.push_back(results_[static_cast<size_t>(i)].Name);
    }

    BuildScanTags(tags_, tessera_data(), inf_.GS1Rules);
    AddFileTags(path);

    if (inf_.OnePerFile && !OpenFileOutput(path))
        return FailedFile();
    if (!inf_.OnePerFile) {
        out_ = inf_.OutputText;
        buffer_ = out_ ? nullptr : &inf_.OutputBytes;
    }
    changed_ = false;
    templateFolder_ = FolderOf(inf_.Template);

    scripts_.StartPass();
    // A report added to the end of a file (-a: a CSV log, a batch report)
    // stays there for good, and a caller that tries again adds it again:
    // one that a script failed in is not added at all.
    const bool appended = inf_.Append && buffer_ == &inf_.OutputBytes;
    const size_t outputBefore = inf_.OutputBytes.size();
    const size_t scriptsFailedBefore = ScriptFailures();
    if (!RunTemplate()) {
        // A report cut short by the template is not saved: its file keeps
        // what it held.
        CloseFileOutput(false);
        tags_ = TTagResultArray();
        return false;
    }
    if (inf_.LineEnd != "\n")
        Write(kSystemLineEnd);
    if (appended && ScriptFailures() > scriptsFailedBefore) {
        inf_.OutputBytes.resize(outputBefore);
        ErrorLine(Fmt("The report of \"%s\" was not added to \"%s\": a script failed!", {path, inf_.Output}));
    }
    if (inf_.ListTags) {
        if (out_)
            std::fflush(out_);
        tags_.DumpTags(stdout, kSystemLineEnd);
    }
    const bool written = CloseFileOutput(true);
    tags_ = TTagResultArray();
    if (!written)
        return FailedFile();

    if (inf_.Resave && changed_ && !Resave(path))
        return FailedFile();
    return true;
}

void TReportGenerator::AddFileTags(const std::string &path)
{
    tags_.AddTag("Filename", NameOf(path), false);
    tags_.AddTag("Filepath", FolderOf(FullPath(path)), false);
    // The template's path as the command line gave it, expanded against the
    // working folder, as the scripts' folder is taken from it too (a bare
    // name found only in the program folder still names the working folder).
    const std::string templatePath = FullPath(inf_.Template);
    tags_.AddTag("Template", templatePath, false);
    tags_.AddTag("TemplatePath", FolderOf(templatePath), false);
    for (const std::string &tag : inf_.UserTags) {
        const size_t equals = tag.find('=');
        tags_.AddTag(std::string_view(tag).substr(0, equals), std::string_view(tag).substr(equals + 1), false);
    }
    std::string separator;
    if (!tags_.GetTag("CSVSep", separator))
        tags_.AddTag("CSVSep", ",", false);
    const std::string count = std::to_string(pluginNames_.size());
    tags_.AddTag("NumPlugins", count, false);
    tags_.AddTag("PluginCount", count, false);
    for (size_t i = 0; i < pluginNames_.size(); ++i)
        tags_.AddIndexedTag(static_cast<int>(i), "Plugin_Name", pluginNames_[i]);
    for (const TPluginData &data : results_)
        if (!data.Name.empty())
            SetPluginResultTags(tags_, data, false);
    AddSimpleCsvTags(path);
}

void TReportGenerator::AddSimpleCsvTags(const std::string &path)
{
    // The columns of the verifier's simple CSV file, worked out as the
    // verifier writes its own line, so that csv-template.txt gives the same
    // line: the plug-in outputs as shown, the grade with its letter (the
    // template takes the number alone for CSVGrades=ISO).
    const auto shownOutput = [this](const char *plugin) {
        for (const TPluginData &data : results_)
            if (FromBytes(data.Name).compare(QString::fromLatin1(plugin), Qt::CaseInsensitive) == 0)
                return VisibleText(FromBytes(data.Output), false);
        return QString();
    };
    TSimpleCsvInputs inputs;
    inputs.Product = shownOutput(kProductPlugin);
    inputs.JobReference = shownOutput(kJobReferencePlugin);
    inputs.AnsiGrades = true;
    const QStringList values = SimpleCsvValues(tessera_data(), inputs);
    for (int column = 0; column < static_cast<int>(values.size()); ++column) {
        const std::string tag = ToBytes(SimpleCsvTag(column));
        // The scan file's name as tallyman was given it, bytes as they are.
        tags_.AddTag(tag, column == 3 ? FullPath(path) : ToBytes(values[column]), false);
    }
}

bool TReportGenerator::OpenFileOutput(const std::string &path)
{
    const std::string folder = inf_.OutputFolder.empty() ? FolderOf(path) : inf_.OutputFolder;
    const std::string name = folder + StemOf(NameOf(path)) + inf_.OutputExtension;
    if (SameFile(name, path)) {
        // The report would overwrite the scan it is made from.
        ErrorLine("Could not create output file for writing (\"" + name + "\" is the scan file itself)!");
        return false;
    }
    std::string role = ReadByRun(inf_, name);
    if (role.empty() && inf_.LogGiven && inf_.Log != "-" && SameFile(name, inf_.Log))
        role = "the log file";
    if (!role.empty()) {
        ErrorLine("Could not create output file for writing (\"" + name + "\" is " + role + ")!");
        return false;
    }
    // The report is saved whole once the template has run (CloseFileOutput);
    // here it is only checked that the file can be written.
    std::string why;
    if (!CanWriteFile(name, why)) {
        ErrorLine("Could not create output file for writing (" + why + ")!");
        return false;
    }
    fileOutput_ = true;
    outputName_ = name;
    fileBytes_.clear();
    out_ = nullptr;
    buffer_ = &fileBytes_;
    return true;
}

bool TReportGenerator::CloseFileOutput(bool save)
{
    bool written = true;
    std::string why;
    if (fileOutput_ && save && !SaveWrittenFile(outputName_, fileBytes_, false, why)) {
        ErrorLine("Could not write \"" + outputName_ + "\" (" + why + ")!");
        written = false;
    }
    fileOutput_ = false;
    fileBytes_.clear();
    out_ = nullptr;
    buffer_ = nullptr;
    return written;
}

bool TReportGenerator::RunTemplate()
{
    const std::vector<std::string> &lines = inf_.TemplateText;
    std::string arguments;
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string &line = lines[index];
        size_t position = FindRunPluginTag(line, arguments);
        if (position != std::string::npos) {
            if (!RunPluginLine(line, position, arguments))
                return false;
            continue;
        }
        if (const TBlockKind *block = BlockBegun(line, position)) {
            if (!RunBlock(*block, index, position))
                return false;
            continue;
        }
        WriteExpanded(line);
        WriteLineEnd();
    }
    return true;
}

bool TReportGenerator::RunBlock(const TBlockKind &kind, size_t &lineIndex, size_t position)
{
    const std::vector<std::string> &lines = inf_.TemplateText;
    if (position > 0)
        WriteExpanded(std::string_view(lines[lineIndex]).substr(0, position));
    const TBlockText text = BlockAt(lines, lineIndex, position, kind);
    if (!text.closed) {
        ErrorLine("Error in template file: \"%" + std::string(kind.end) + "%\" not found");
        return false;
    }
    lineIndex = text.last;
    const std::vector<std::string_view> &block = text.lines;

    auto repeat = [&](int scanIndex, std::string_view pluginName) {
        for (size_t i = 0; i < block.size(); ++i) {
            WriteExpanded(block[i], scanIndex, pluginName);
            if (i + 1 < block.size())
                WriteLineEnd();
        }
    };
    switch (kind.what) {
    case TBlockKind::Scans: {
        const polyscan *store = tessera_data();
        const int scans = store ? store->count : 0;
        for (int scan = 1; scan <= scans; ++scan)
            repeat(scan, {});
        break;
    }
    case TBlockKind::Plugins:
        for (const std::string &name : pluginNames_)
            repeat(-1, name);
        break;
    case TBlockKind::Script: {
        std::string script;
        for (const std::string_view line : block) {
            script += line;
            script += "\r\n";
        }
        // A script's TMWriteln ends its lines as every other line of the
        // report ends: a report never mixes CR LF with bare line feeds.
        Write(scripts_.RunReportScript(script, std::string(LineEndText())));
        break;
    }
    }

    WriteExpanded(text.trailing);
    if (kind.what != TBlockKind::Script || !text.trailing.empty())
        WriteLineEnd();
    return true;
}

bool TReportGenerator::RunPluginLine(const std::string &line, size_t position, const std::string &arguments)
{
    if (position > 0)
        WriteExpanded(std::string_view(line).substr(0, position));
    const TRunPluginArgs run = ParseRunPluginArgs(arguments);
    const int index = RunPluginDirective(run.Name, run.Mode, run.Display);
    if (const int configured = tessera_plugin_configured(run.Name.c_str()); configured != 0) {
        ErrorLine(Fmt("Plugin \"%s\" could not load its settings (%d)!", {run.Name, configured}));
        return false;
    }
    if (index >= 0) {
        if (static_cast<size_t>(index) >= results_.size())
            results_.resize(static_cast<size_t>(index) + 1);
        const char *name = nullptr, *description = nullptr, *output = nullptr;
        int result = 0;
        if (tessera_plugin_result(index, &name, &description, &output, &result) == 0) {
            TPluginData &data = results_[static_cast<size_t>(index)];
            data = {name ? name : "", output ? output : "", description ? description : "", result};
            SetPluginResultTags(tags_, data, true);
        }
        changed_ = true;
    }
    const size_t close = line.find('%', position + 1);
    WriteExpanded(std::string_view(line).substr(close + 1));
    return true;
}

int TReportGenerator::RunPluginDirective(const std::string &name, int mode, bool display)
{
    if (!qmx::is_plain_name(name)) {
        ErrorLine("Error in template file: %runplugin " + name + "%: \"" + name + "\" is not a plugin name");
        return -1;
    }
    std::string returned;
    const bool hasResult = tags_.GetTag("Plugin_Return_" + name, returned);
    if ((mode == 2 && hasResult) || (mode == 1 && !hasResult))
        return -1;
    std::string description, output;
    if (hasResult) {
        description = tags_.GetTagOrEmpty("Plugin_Desc_" + name);
        output = tags_.GetTagOrEmpty("Plugin_Output_" + name);
    }
    const char *descriptionText = description.c_str();
    const char *outputText = output.c_str();
    // The plug-in gets the decoded text as every host passes it (FNC1 as the
    // byte 0x80), not the Code tag's visible form, in which a GS1-128
    // symbol's FNC1 is a printable mark no GS1 plug-in recognises.
    const polyscan *store = tessera_data();
    const scan_analysis *view = store && store->views ? &store->views[0] : nullptr;
    const std::string code = view && view->text && view->text->bytes && view->text->length > 0
                                 ? std::string(view->text->bytes, static_cast<size_t>(view->text->length))
                                 : std::string();
    const int symbology = IntOrDefault(tags_.GetTagOrEmpty("SymbologyNumber"), -1);
    const int result =
        tessera_plugin_run(name.c_str(), code.c_str(), &descriptionText, &outputText, symbology, display ? 1 : 0);
    return tessera_add_plugin_result(name.c_str(), descriptionText, outputText, result);
}

bool TReportGenerator::ExpandTemplateLine(std::string_view line, int scanIndex, std::string_view pluginName,
                                          std::string &out)
{
    out.clear();
    std::string value;
    size_t i = 0;
    while (i < line.size()) {
        const size_t percent = line.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(line.substr(i));
            break;
        }
        out.append(line.substr(i, percent - i));
        const size_t close = line.find('%', percent + 1);
        if (close == std::string_view::npos) {
            out.append(line.substr(percent));
            break;
        }
        std::string name(line.substr(percent + 1, close - percent - 1));
        i = close + 1;
        if (name.empty()) {
            out += '%';
            continue;
        }
        if (EndsWithText(name, "_n")) {
            if (scanIndex > 0)
                name = name.substr(0, name.size() - 1) + std::to_string(scanIndex);
            else if (!pluginName.empty())
                name = name.substr(0, name.size() - 1) + std::string(pluginName);
        }

        std::string error;
        if (SameText(name, "scanindex")) {
            if (scanIndex > 0)
                out += std::to_string(scanIndex);
            else
                error = "Error in template file: %scanindex% used outside %beginscans%/%endscans%";
        } else if (SameText(name, "pluginindex")) {
            if (!pluginName.empty())
                out += pluginName;
            else
                error = "Error in template file: %pluginindex% used outside %beginplugins%/%endplugins%";
        } else if (StartsWithText(name, kIncludeScript)) {
            std::string_view file = Trim(std::string_view(name).substr(kIncludeScript.size()));
            if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
                file = file.substr(1, file.size() - 2);
            file = Trim(file);
            if (file.size() < 3)
                error = "Error in template file: no file name given to %IncludeScript <name>%";
            else
                out += RunIncludedScript(std::string(file));
        } else if (tags_.GetTag(name, value)) {
            out += value;
        } else if (!StartsWithText(name, "plugin_")) {
            error = "Error in template file: Unmatched tag \"%" + name + "%\"";
        }
        if (!error.empty()) {
            ErrorLine(error);
            out.clear();
            return false;
        }
    }
    return true;
}

void TReportGenerator::WriteExpanded(std::string_view line, int scanIndex, std::string_view pluginName)
{
    std::string text;
    if (ExpandTemplateLine(line, scanIndex, pluginName, text))
        Write(text);
}

std::string TReportGenerator::RunIncludedScript(const std::string &fileName)
{
    std::string found = ResolveReportFile(fileName, templateFolder_);
    std::string text, reason;
    if (!FileExists(found)) {
        ErrorLine("%IncludeScript " + fileName + "%: file " + found + " not found! (cwd = \"" + templateFolder_
                  + "\")");
        ++scriptFilesFailed_;
        return {};
    }
    if (!ReadWholeFile(found, text, reason)) {
        ErrorLine("%IncludeScript " + fileName + "%: file " + found + " could not be read (" + reason + ")!");
        ++scriptFilesFailed_;
        return {};
    }
    if (inf_.Verbose)
        ErrorLine("%IncludeScript " + fileName + "%: loading " + FullPath(found) + "...");
    std::string script;
    for (const std::string &line : SplitLines(text)) {
        script += line;
        script += "\r\n";
    }
    return scripts_.RunReportScript(script, std::string(LineEndText()));
}

bool TReportGenerator::Resave(const std::string &path)
{
    // The scan is copied to its ".bak" and written anew through the core,
    // which writes a temporary file and renames it over the scan: the scan
    // file is never missing, whatever fails.
    const std::string backup = ChangeExtension(path, ".bak");
    if (!CopyToBackup(path, backup)) {
        ErrorLine("Unable to create backup scan file, not saving: " + path);
        return false;
    }
    const int saved = tessera_save(path.c_str(), -1, nullptr);
    if (saved != 0) {
        ErrorLine(Fmt("Unable to re-save scan file \"%s\" (%d)!", {path, saved}));
        return false;
    }
    return true;
}

void TReportGenerator::Write(std::string_view text)
{
    if (text.empty())
        return;
    if (buffer_)
        buffer_->append(text);
    else if (out_)
        std::fwrite(text.data(), 1, text.size(), out_);
}

std::string_view TReportGenerator::LineEndText() const
{
    return inf_.LineEnd == "\n" ? kSystemLineEnd : std::string_view(inf_.LineEnd);
}

void TReportGenerator::WriteLineEnd()
{
    Write(LineEndText());
}

// ---- the main block ----------------------------------------------------------

int RunReportGenerator(int argc, char **argv)
{
    RebindStdFiles();
    TTMInf inf;
    std::string error;
    if (!ParseOptions(argc, argv, inf, error)) {
        if (!error.empty())
            ErrorLine(error);
        return 1;
    }
    if (inf.Verbose) {
        ErrorLine("InitOpts OK");
        ErrorLine("  Tessera ini: " + inf.CoreSettingsFile);
        ErrorLine("  Template: " + inf.Template);
        ErrorLine("  Input: " + inf.InputPath);
        ErrorLine("  Output: " + inf.Output);
    }
    if (!OpenReportFiles(inf, error)) {
        ErrorLine(error);
        CloseReportFiles(inf, false, false);
        return 2;
    }
    if (inf.Verbose)
        ErrorLine("InitTm OK");
    // A template that would write script source for a report is refused
    // before any scan file is read and anything is written.
    if (const std::string refused = CheckTemplateBlocks(inf.TemplateText); !refused.empty()) {
        ErrorLine(refused);
        CloseReportFiles(inf, false, false);
        return 3;
    }

    int code = 0;
    {
        TReportGenerator generator(inf);
        const std::vector<std::string> inputs = inf.ListGiven ? inf.ListText : inf.Inputs;
        for (const std::string &path : inputs) {
            inf.InputPath = path;
            if (!generator.ProcessScanPath(path)) {
                code = 3;
                break;
            }
        }
        // A failed script leaves its place in the report empty while the
        // report goes on; the run is still no success, so that a caller
        // (the verifier's CSV line, a batch report) learns of it.
        if (code == 0 && generator.ScriptsFailed())
            code = kScriptFailedExit;
    }
    if (inf.Verbose)
        ErrorLine("Done");
    // A run that stopped at a failed input leaves the output file as it was
    // (never a report cut short); the log tells which files were read. A
    // report that did not reach its file is no success.
    if (!CloseReportFiles(inf, code != 3, true) && code != 3)
        code = 2;
    return code;
}

}  // namespace tallyman
