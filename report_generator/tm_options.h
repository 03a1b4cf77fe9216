// Tallyman's program frame: the options record, the command line, the
// files a run opens and the start of the core.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tallyman {

inline constexpr const char *kOptionString = "c:t:o:e:l:i:p:s:rvakgdnm:wh";
inline constexpr const char *kVersion = "0.0.8";
// Room for the plug-in results block of a loaded scan file.
inline constexpr unsigned kPluginBufferSize = 65536;

// The options record: one instance for the run.
struct TTMInf {
    std::string InputPath;                  // the path being processed; first input after parsing
    std::string CoreSettingsFile;           // -c, else tessera.ini in the program folder
    std::string Template;                   // -t as given
    std::string Output;                     // -o; empty for the standard output
    std::string Log;                        // -l; "-" for the standard output
    std::string InputList;                  // -i
    std::vector<std::string> TemplateText;  // the template's lines, read when it is opened
    // The standard output when it is the single output; null when the output
    // is a file (per file or one for all).
    std::FILE *OutputText = nullptr;
    // A file is written whole when the run ends (CloseReportFiles), through
    // the suite's save routine: a run that fails, or a disk that fills up,
    // leaves the old file exactly as it was.
    std::string OutputBytes;            // the single output file's text
    std::FILE *LogText = nullptr;       // the standard output for "-l -", else null
    std::string LogBytes;               // the log file's lines
    std::vector<std::string> ListText;  // the input list's paths
    bool Recurse = false;               // -r
    bool Verbose = false;               // -v
    bool OnePerFile = false;            // each scan file gets its own output file
    bool Append = false;                // -a
    bool LogGiven = false;              // -l
    bool ListGiven = false;             // -i
    bool KeepGoing = false;             // -k
    bool ListTags = false;              // -g
    bool GS1Rules = true;               // off with -d
    std::string LineEnd = "\n";         // "\n" stands for the system line end; -n empties it, -m sets it
    std::vector<std::string> UserTags;  // -s tag=value, in order
    std::string OutputFolder;           // with a final separator when per-file outputs go to a named folder
    std::string OutputExtension;        // with its dot
    std::string PluginFolder;           // -p, else the program folder
    bool Resave = false;                // -w
    std::vector<std::string> Inputs;    // the input arguments, in order
    std::string TemplateFile;           // the template as found (ResolveReportFile)
};

// The running program's folder with a final separator.
std::string ProgramFolderPath();

// Standard files that the process was started without are opened on the
// null device, so that writing to them never fails the run.
void RebindStdFiles();

void ShowUsage();

// Fills the record from the command line. False when the run must not go
// on: error holds the message (empty when the usage was shown instead).
bool ParseOptions(int argc, char **argv, TTMInf &inf, std::string &error);

// A relative name: folder + name when that exists, else the program
// folder + name when that exists, else the name unchanged.
std::string ResolveReportFile(const std::string &name, const std::string &folder);

// Opens the template, the output, the log and the input list, and starts
// the core and its plug-in host. False with the message on failure.
bool OpenReportFiles(TTMInf &inf, std::string &error);

// What the run reads under the name path (the template, the decode
// settings file, the input list, an input scan file or a scan file that a
// folder input walks to), as the end of a refusal such as "is the template
// file"; empty when it reads nothing there. A file the run writes must not
// be one of them: creating it would destroy what the run is about to read.
std::string ReadByRun(const TTMInf &inf, const std::string &path);

// Ends the run's files: the single output file gets what the run wrote
// (replaced, or added to its end with -a) when saveOutput is set, and the
// log file its lines when saveLog is set; each whole or not at all. False
// when a file or the standard output could not take its text (each named
// on the standard error); such a file keeps what it held.
bool CloseReportFiles(TTMInf &inf, bool saveOutput = true, bool saveLog = true);

// Whether the run may write the file: false with the reason for people
// when it could not be created or, existing, the save routine refuses it
// (a FIFO or a device, a link below a folder that others can write,
// another user's file there) or it cannot be written. Nothing is created
// or changed, and nothing at the name is waited on.
bool CanWriteFile(const std::string &path, std::string &reason);

// Saves text as the whole file (append: added to its end) through the
// save routine, all of it or nothing; false with the reason for people.
bool SaveWrittenFile(const std::string &path, const std::string &text, bool append, std::string &reason);

// Text file lines: line feeds end lines, a carriage return before one is
// dropped, a last line without an end still counts.
std::vector<std::string> SplitLines(const std::string &text);
// The largest text file and line read: templates, scripts and lists have
// no length of their own to check a file against.
inline constexpr std::size_t kMaxTextFile = 16u << 20;
inline constexpr std::size_t kMaxTextLine = 1u << 20;
// Reads a regular file within those limits; else false with the reason
// for people ("not a regular file", "longer than 16 MiB", ...).
bool ReadWholeFile(const std::string &path, std::string &text, std::string &reason);

// Folder part of a path with its final separator ("" for a bare name).
std::string FolderOf(const std::string &path);
std::string NameOf(const std::string &path);
// An absolute, normalised path (relative ones against the current folder).
std::string FullPath(const std::string &path);
bool FileExists(const std::string &path);
bool FolderExists(const std::string &path);
bool SameFile(const std::string &a, const std::string &b);

}  // namespace tallyman
