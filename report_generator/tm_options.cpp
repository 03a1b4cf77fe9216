/*
 * Turns the command line into a TTMInf and prepares the run. ParseOptions fills in the options and
 * checks them. OpenReportFiles reads the template and input list, refuses an output or log path
 * that the run also reads, checks that those files can be written, and starts the core and its
 * plug-ins. Output and log text stay in memory until CloseReportFiles saves them, so no named file
 * is touched while scans are read. The path helpers compare files by identity through
 * std::filesystem, not by spelling.
 */
#include "tm_options.h"

#include "tm_text.h"

#include "AppFolders.h"
#include "DecodeSettingsFile.h"
#include "fileread.h"
#include "filesave.h"

#include <kestrel.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tallyman {

namespace {

// The usage text shown after the version line, listing the options that ParseOptions handles.
constexpr const char *kUsage[] = {
    "",
    "Usage: tallyman [options] <scan file/s>",
    "",
    "Options:",
    "  -t <template file> the template file to process (required)",
    "  -c <tessera ini>  tessera ini file to use",
    "  -o <output file>   file to write the results to (default is standard output)",
    "  -e <extension>     output file extension (when using multiple scan files)",
    "  -l <log file>      log file to write to (use \"-\" to write to standard output)",
    "  -i <input list>    text file with list of scan files to process (one per line)",
    "  -s <tag>=<value>   set <tag> to <value>",
    "  -n                 output all on one line",
    "  -m=<s>             set EOL to <s>",
    "  -p <plugin dir>    search for plugins in <plugin dir>",
    "",
    "  -r  recurse sub-directories",
    "  -v  verbose output (to standard error)",
    "  -a  append output file (when using multiple scan files)",
    "  -k  keep going when a scan file can not be opened",
    "  -g  show all available tags and their values",
    "  -d  disable GS-1 General Specifications",
    "  -w  re-save .scn file if plugin results updated",
    "  -h  display these usage instructions",
};

std::string Quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// Trailing slashes are dropped, but a lone "/" is kept because the loop stops at size 1;
// "plugins//" gives "plugins".
std::string WithoutSeparator(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The template's extension with its dot ("" when it has none).
std::string ExtensionOf(const std::string &path)
{
    // Only the last path part is searched, so a dot in a folder name is never taken: "t/a.b/rep"
    // gives "" and "rep.txt" gives ".txt".
    const std::string name = NameOf(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Input list lines: a carriage return is dropped, blank lines are skipped.
std::vector<std::string> ListPaths(const std::string &text)
{
    std::vector<std::string> paths;
    // SplitLines has already dropped the carriage return before each line feed, and only lines
    // that Trim leaves non-empty are kept.
    for (std::string &line : SplitLines(text))
        if (!Trim(line).empty())
            paths.push_back(std::move(line));
    return paths;
}

// Only inputs that exist are compared, and by file identity, so a different spelling of the same
// path is still caught.
bool NamesInput(const std::string &output, const std::vector<std::string> &inputs)
{
    for (const std::string &input : inputs)
        if (FileExists(input) && SameFile(output, input))
            return true;
    return false;
}

std::string IsInputMessage(const std::string &output)
{
    return "Output file " + Quoted(output) + " is one of the input scan files!";
}

// A scan file that the walk of folder would load is the file `written`
// (the walk's rules: only ".scn" files, sub-folders with -r, no links to
// folders).
bool FolderHolds(const std::string &folder, const std::string &written, bool recurse)
{
    // An error while listing a folder ends its walk quietly, so an unreadable folder counts as
    // holding nothing.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        // A link to a folder is treated as a file here, so it matches only when its name ends in
        // .scn.
        const bool isFolder = it->is_directory(kind) && !it->is_symlink(kind);
        const std::string path = it->path().string();
        if (isFolder ? recurse && FolderHolds(path, written, recurse)
                     : EndsWithText(it->path().filename().string(), ".scn") && SameFile(path, written))
            return true;
    }
    return false;
}

// Refuses a file the run is about to create when the run reads it, or when
// it is the other file the run writes.
bool CheckWrittenFile(const TTMInf &inf, const std::string &written, const std::string &kind,
                      const std::string &other, std::string &error)
{
    // A file the run reads is named first. Failing that, the file is refused when it is the other
    // written file: by identity when both exist, or by normalized absolute path when they do not
    // exist yet.
    std::string role = ReadByRun(inf, written);
    if (role.empty() && !other.empty() &&
        (SameFile(written, other) || FullPath(written) == FullPath(other)))
        role = "the output file";
    if (role.empty())
        return true;
    error = kind + " " + Quoted(written) + " is " + role + "!";
    return false;
}

}  // namespace

// The result ends with a separator, so a name can be appended directly, as ResolveReportFile does.
std::string ProgramFolderPath()
{
    return WithSeparator(QFile::encodeName(ProgramFolder()).toStdString());
}

// F_GETFD fails on a closed descriptor. Each closed one of 0, 1 and 2 is pointed at /dev/null, so
// later opens cannot take those numbers and mix report text into them. When open itself returns
// the missing number, the descriptor is already in place and is kept.
void RebindStdFiles()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

void ShowUsage()
{
    std::string text = std::string("Tallyman, version ") + kVersion + ", built " + __DATE__ + "\n";
    for (const char *line : kUsage)
        text += std::string(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool ParseOptions(int argc, char **argv, TTMInf &inf, std::string &error)
{
    // Each call starts from defaults, with plug-ins looked up in the program's folder unless -p is
    // given.
    inf = TTMInf();
    inf.PluginFolder = ProgramFolderPath();
    error.clear();
    bool extensionGiven = false;

    // With opterr 0 getopt prints nothing, and unknown options and missing arguments come back as
    // '?' and reach the default case.
    opterr = 0;
    optind = 0;  // a full restart of the parser, as for a new process
    int option;
    while ((option = getopt(argc, argv, kOptionString)) != -1) {
        // optarg is null for options that take no argument, so arg is then empty.
        const std::string arg = optarg ? optarg : "";
        switch (option) {
        case 'c':
            if (!FileExists(arg)) {
                error = Quoted(arg) + " doesn't exist!";
                return false;
            }
            inf.CoreSettingsFile = arg;
            break;
        case 't':
            // The template is looked up the way ResolveReportFile finds it, so a bare name found
            // in the program folder passes.
            if (!FileExists(ResolveReportFile(arg, ""))) {
                error = Quoted(arg) + " doesn't exist!";
                return false;
            }
            inf.Template = arg;
            break;
        case 'o':
            if (arg.empty()) {
                error = "Output file name must be given with -o!";
                return false;
            }
            inf.Output = arg;
            break;
        case 'e':
            if (arg.empty()) {
                error = "Extension must be given with -e!";
                return false;
            }
            // A missing dot is added, so "txt" and ".txt" both give ".txt".
            inf.OutputExtension = arg[0] == '.' ? arg : "." + arg;
            extensionGiven = true;
            break;
        case 'l':
            if (arg.empty()) {
                error = "Log file name (or \"-\") must be given with -l!";
                return false;
            }
            inf.Log = arg;
            inf.LogGiven = true;
            break;
        case 'i':
            if (arg.empty()) {
                error = "Input list file name must be given with -i!";
                return false;
            }
            inf.InputList = arg;
            inf.ListGiven = true;
            break;
        case 'p':
            if (arg.empty()) {
                error = "path to plugins must be given with -p!";
                return false;
            }
            inf.PluginFolder = arg;
            break;
        case 's': {
            if (arg.empty()) {
                error = "<tag>=<value> must be given with -s!";
                return false;
            }
            const size_t equals = arg.find('=');
            // The tag must be named but the value may be empty: "a=" passes and "=x" is refused.
            if (equals == std::string::npos || equals == 0) {
                error = "-s <tag>=<value>: missing tag or \"=\"!";
                return false;
            }
            inf.UserTags.push_back(arg);
            break;
        }
        case 'r': inf.Recurse = true; break;
        case 'v': inf.Verbose = true; break;
        case 'a': inf.Append = true; break;
        case 'k': inf.KeepGoing = true; break;
        case 'g': inf.ListTags = true; break;
        case 'd': inf.GS1Rules = false; break;
        // -n and -m both set the line end, and whichever comes later on the command line wins.
        case 'n': inf.LineEnd.clear(); break;
        case 'm': inf.LineEnd = arg; break;
        case 'w': inf.Resave = true; break;
        default:  // -h, an unknown option or a missing argument
            ShowUsage();
            return false;
        }
    }

    // With no arguments at all, usage is shown instead of the missing-template error.
    if (argc <= 1) {
        ShowUsage();
        return false;
    }
    if (inf.Template.empty()) {
        error = "Template file must be specified (use -t)";
        return false;
    }
    if (inf.CoreSettingsFile.empty()) {
        // Without -c, the default decode settings file is looked up from the program folder, and
        // the run stops if none is found.
        inf.CoreSettingsFile =
            QFile::encodeName(DecodeSettingsFile(QString::fromLatin1(kDefaultDecodeSettings), ProgramFolder()))
                .toStdString();
        if (!FileExists(inf.CoreSettingsFile)) {
            error = "No tessera ini file found (use -c to specify)!";
            return false;
        }
    }
    // The remaining operands are the inputs. Only the first is checked to exist, and it becomes
    // InputPath.
    for (int i = optind; i < argc; ++i)
        inf.Inputs.emplace_back(argv[i]);
    if (!inf.ListGiven) {
        if (inf.Inputs.empty()) {
            error = "No input file specified!";
            return false;
        }
        if (!FileExists(inf.Inputs[0]) && !FolderExists(inf.Inputs[0])) {
            error = Quoted(inf.Inputs[0]) + " doesn't exist!";
            return false;
        }
        inf.InputPath = inf.Inputs[0];
    }

    // Without -o, -e alone switches to one file per scan with no output folder. Otherwise the
    // report goes to standard output, which the log then may not share.
    if (inf.Output.empty()) {
        if (extensionGiven) {
            inf.OnePerFile = true;
            inf.OutputFolder.clear();
        } else if (inf.LogGiven && inf.Log == "-") {
            error = "Cannot write both log and output to standard output, please specify a filename for one (or "
                    "both) of them!";
            return false;
        }
    } else if (FolderExists(inf.Output)) {
        inf.OnePerFile = true;
        inf.OutputFolder = WithSeparator(inf.Output);
        if (!extensionGiven)
            inf.OutputExtension = ExtensionOf(inf.Template);
    } else if (!inf.ListGiven && NamesInput(inf.Output, inf.Inputs)) {
        // Creating the output would destroy the scan before it is read.
        error = IsInputMessage(inf.Output);
        return false;
    }
    return true;
}

std::string ResolveReportFile(const std::string &name, const std::string &folder)
{
    // Empty and absolute names come back as given. A relative name is tried under folder, then
    // under the program folder, and otherwise returned unchanged, so an open error names what the
    // user typed.
    if (name.empty() || name[0] == '/')
        return name;
    if (FileExists(folder + name))
        return folder + name;
    const std::string program = ProgramFolderPath() + name;
    if (FileExists(program))
        return program;
    return name;
}

bool OpenReportFiles(TTMInf &inf, std::string &error)
{
    // The template path is fixed here once, so ReadByRun and later steps compare against this
    // resolved path.
    inf.TemplateFile = ResolveReportFile(inf.Template, "");
    std::string text, reason;
    if (!ReadWholeFile(inf.TemplateFile, text, reason)) {
        error = "Could not open template file \"" + inf.TemplateFile + "\" for reading (" + reason + ")!";
        return false;
    }
    inf.TemplateText = SplitLines(text);

    std::string listText, listError;
    // The list is read before the written-file checks because ReadByRun compares the written paths
    // with the list's lines. A failure is reported only further down, with its reason kept in
    // listError.
    const bool listRead = inf.ListGiven && ReadWholeFile(inf.InputList, listText, listError);
    if (listRead)
        inf.ListText = ListPaths(listText);

    // Every file the run writes is checked before any of them is created.
    const bool singleOutput = !inf.OnePerFile && !inf.Output.empty();
    if (singleOutput && !CheckWrittenFile(inf, inf.Output, "Output file", "", error))
        return false;
    // The log is also compared with the single output file, so the two cannot name one file.
    if (inf.LogGiven && inf.Log != "-" &&
        !CheckWrittenFile(inf, inf.Log, "Log file", singleOutput ? inf.Output : "", error))
        return false;

    // The files are written when the run ends; here they are only checked,
    // so that a run that cannot write them stops before it begins.
    inf.OutputBytes.clear();
    inf.LogBytes.clear();
    // With one file per scan the names are not known yet, so no output check is made here.
    if (!inf.OnePerFile) {
        std::string why;
        if (inf.Output.empty()) {
            inf.OutputText = stdout;
        } else if (!CanWriteFile(inf.Output, why)) {
            error = inf.Append ? Fmt("Could not open output file \"%s\" for appending (%s)!", {inf.Output, why})
                               : Fmt("Could not create output file \"%s\" for writing (%s)!", {inf.Output, why});
            return false;
        }
    }

    if (inf.LogGiven) {
        std::string why;
        if (inf.Log == "-") {
            inf.LogText = stdout;
        } else if (!CanWriteFile(inf.Log, why)) {
            error = Fmt("Could not create log file \"%s\" for writing (%s)!", {inf.Log, why});
            return false;
        }
    }

    if (inf.ListGiven && !listRead) {
        error = Fmt("Could not open input list file \"%s\" for reading (%s)!", {inf.InputList, listError});
        return false;
    }

    // The core starts only after every file check has passed, so a refused path never starts it.
    const int init = tessera_init(inf.CoreSettingsFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (init != 0) {
        error = Fmt("Tessera init(\"%s\") failed (%d)!", {inf.CoreSettingsFile, init});
        return false;
    }
    const std::string settings = QFile::encodeName(UserSettingsFolder()).toStdString();
    // The plug-in folder is passed without its trailing slash, along with the user settings
    // folder.
    const int plugins = tessera_plugins_init(WithoutSeparator(inf.PluginFolder).c_str(), 0, settings.c_str());
    if (plugins != 0) {
        error = Fmt("Plugins init failed (%d)!", {plugins});
        return false;
    }
    return true;
}

std::string ReadByRun(const TTMInf &inf, const std::string &path)
{
    if (!FileExists(path))
        return {};
    // When TemplateFile is not set yet, the template is resolved here the same way OpenReportFiles
    // would.
    if (SameFile(path, inf.TemplateFile.empty() ? ResolveReportFile(inf.Template, "") : inf.TemplateFile))
        return "the template file";
    if (SameFile(path, inf.CoreSettingsFile))
        return "the tessera ini file";
    if (inf.ListGiven && SameFile(path, inf.InputList))
        return "the input list file";
    // With an input list its lines are the inputs. A folder input counts as reading every .scn
    // file its walk would load.
    for (const std::string &input : inf.ListGiven ? inf.ListText : inf.Inputs) {
        if (FolderExists(input) ? FolderHolds(input, path, inf.Recurse) : SameFile(path, input))
            return "one of the input scan files";
    }
    return {};
}

bool CanWriteFile(const std::string &path, std::string &reason)
{
    reason.clear();
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        // What stands at the name is judged by the save routine itself, as
        // the save at the end will judge it: an append of nothing opens it
        // without waiting and without following a link where others could
        // have put one, and changes nothing in it. (A name that leads to
        // nothing yet is left to the save, which makes nothing there.)
        const qvsave::Result judged = qvsave::Append(path, {}, false);
        reason = judged.Reason();
        return static_cast<bool>(judged);
    }
    // Any stat failure other than a missing name, such as a denied folder on the way, is reported
    // with its own message.
    if (errno != ENOENT) {
        reason = SystemMessage(errno);
        return false;
    }
    // A new file needs write and search permission on its folder: "rep.txt" checks "." and
    // "/rep.txt" checks "/".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        reason = SystemMessage(errno);
        return false;
    }
    return true;
}

bool SaveWrittenFile(const std::string &path, const std::string &text, bool append, std::string &reason)
{
    // Whatever stands at the name (a FIFO, a device, a link that another
    // user put in a shared folder) is the save routine's to refuse: the
    // report never waits on it and never reaches it.
    const qvsave::Result result = append && FileExists(path) ? qvsave::Append(path, text) : qvsave::Save(path, text);
    reason = result.Reason();
    return static_cast<bool>(result);
}

bool CloseReportFiles(TTMInf &inf, bool saveOutput, bool saveLog)
{
    bool written = true;
    // Each buffer is cleared after its save, whether or not the save succeeded.
    auto save = [&](const std::string &name, std::string &text, bool append) {
        std::string why;
        if (!SaveWrittenFile(name, text, append, why)) {
            ErrorLine("Could not write \"" + name + "\" (" + why + ")!");
            written = false;
        }
        text.clear();
    };
    // These conditions match the checks in OpenReportFiles, and saveOutput and saveLog let the
    // caller skip either save.
    if (!inf.OnePerFile && !inf.Output.empty() && saveOutput)
        save(inf.Output, inf.OutputBytes, inf.Append);
    if (inf.LogGiven && inf.Log != "-" && saveLog)
        save(inf.Log, inf.LogBytes, false);
    inf.OutputBytes.clear();
    inf.LogBytes.clear();
    inf.OutputText = nullptr;
    inf.LogText = nullptr;
    // A report on the standard output that did not all get there (a pipe
    // closed early, a redirected file on a full disk) is no success either.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        ErrorLine("Could not write the standard output (" + SystemMessage(errno ? errno : EIO) + ")!");
        written = false;
        // The error flag is reset so that a later flush is judged on its own.
        std::clearerr(stdout);
    }
    return written;
}

// Splits on line feeds and drops one carriage return before each. A last line without a feed keeps
// its carriage return, and a trailing feed adds no empty line: "a\r\nb\r" gives "a" and "b\r",
// "\n\n" gives two empty lines, and "" gives none.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        size_t cut = end;
        if (!last && cut > start && text[cut - 1] == '\r')
            --cut;
        lines.push_back(text.substr(start, cut - start));
        start = end + 1;
    }
    return lines;
}

bool ReadWholeFile(const std::string &path, std::string &text, std::string &reason)
{
    // Reads under size limits for the whole file and for each line, and a refusal comes back as
    // the reason text.
    const qvread::Result read = qvread::ReadFile(path, text, {kMaxTextFile, kMaxTextLine});
    reason = read.Reason();
    return static_cast<bool>(read);
}

// The trailing slash is kept so that a name can be appended: "a/b.txt" gives "a/", and a path
// without a slash gives "".
std::string FolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// When no absolute form can be made, the path is normalized as given. The result is lexical only
// and does not follow links.
std::string FullPath(const std::string &path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

bool FileExists(const std::string &path)
{
    std::error_code ec;
    // The error_code overloads turn any failure into false instead of an exception.
    return !path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec);
}

bool FolderExists(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool SameFile(const std::string &a, const std::string &b)
{
    std::error_code ec;
    // Both paths must exist; a missing one gives false instead of an exception.
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace tallyman
