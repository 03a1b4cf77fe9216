/*
 * Runs the program's command line against a list of scan file paths. TQuarryFileList holds
 * absolute paths and is loaded from and saved to a text file of one path a line.
 * RunQuarryCommandLine carries out the words in order: it imports the scans matched by patterns
 * into the list, erases it, sets verbosity, or exports the list's files through the module with a
 * reporter that writes to the standard error, saving the list first if it changed. The remaining
 * functions decide whether a window should follow a failed run and build, pass on and take back a
 * one-line failure status through an environment variable.
 */
#include "QuarryConsole.h"

#include "BoundedRead.h"
#include "CommandLineWords.h"
#include "SafeSave.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

// The duplicate test compares absolute path strings, so two spellings that resolve to the same
// absolute path count as one file.
bool TQuarryFileList::Add(const QString &path, bool allowDuplicates)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!allowDuplicates && files_.contains(absolute))
        return false;
    files_.append(absolute);
    return true;
}

// An index out of range is ignored.
void TQuarryFileList::RemoveAt(qsizetype index)
{
    if (index >= 0 && index < files_.size())
        files_.removeAt(index);
}

namespace {

// A name of the list in the file system's encoding, as the list is written;
// a list written before in Windows-1252 (not UTF-8) still reads.
QString ListedFileName(const QByteArray &line)
{
    // The decoder is stateless and is used only to test whether the bytes are valid UTF-8; the
    // name kept comes from one of the two decodings on the next line.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString name = utf8(line);
    return utf8.hasError() ? Win1252ToString(line) : QFile::decodeName(line);
}

}  // namespace

// The list and any earlier read error are cleared first, so a failed load leaves only what this
// read produced.
bool TQuarryFileList::Load(const QString &listFile, QString *error)
{
    files_.clear();
    readError_.clear();
    // A path a line: a hundred thousand scans stay far below the size.
    QByteArray text;
    // The two bounds are 64 MiB and 64 KiB. A missing file counts as no error and gives an empty
    // list.
    const qvread::Result read = ReadBytes(listFile, text, {size_t{64} << 20, size_t{64} << 10});
    if (!read && !MissingFile(read))
        readError_ = QStringLiteral("The file list \"%1\" was not read: %2")
                         .arg(listFile, QString::fromLocal8Bit(read.Reason()));
    if (error)
        *error = readError_;
    // Empty lines are skipped. Lines of the text that was read are still listed when there was a
    // read error, and the call then returns false.
    for (const QByteArray &line : TextLines(text)) {
        if (!line.isEmpty())
            files_.append(ListedFileName(line));
    }
    return readError_.isEmpty();
}

// Lines end in CRLF and are encoded with the file system's encoding, which is what ListedFileName
// reads back.
bool TQuarryFileList::Save(const QString &listFile, QString *error) const
{
    // What could not be read would be lost by the rewrite.
    if (!readError_.isEmpty()) {
        if (error)
            *error = readError_ + QStringLiteral(", so it is not written");
        return false;
    }
    QByteArray text;
    for (const QString &file : files_)
        text += QFile::encodeName(file) + "\r\n";
    return SaveFileBytes(listFile, text, error);
}

const char *const kQuarryUsage = "Usage: Quarry <scan files to add to database> [options]\n"
                                 "Options are:\n"
                                 "    /e            - erase all scans from database\n"
                                 "    /w <filename> - write CSV file of database\n"
                                 "    /a <filename> - append to CSV file\n"
                                 "    /v            - verbose mode on\n"
                                 "    /q            - quiet (verbose mode off)\n"
                                 "N.B.: Commands are carried out in the given order.";

namespace {

// The console's messages of an export: each on the standard error.
class TConsoleReporter : public TQuarryReporter {
public:
    // Holds a reference, so the console must outlive the reporter.
    explicit TConsoleReporter(const TConsoleOutput &console) : console_(console) {}
    void Message(const QString &text) override { console_.Err(text + u'\n'); }

private:
    const TConsoleOutput &console_;
};

// The names a parameter matches: the matches of its name part (wildcards
// allowed) in its folder, in name order, whatever each is.
QStringList MatchingNames(const QString &pattern)
{
    const QFileInfo info(pattern);
    const QString name = info.fileName();
    QString folder = pattern.left(pattern.size() - name.size());
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QStringList found;
    for (const QString &match :
         dir.entryList({name}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        found.append(folder + match);
    return found;
}

// Only the name part counts: a '*', '?' or '[' in the folder part is not a wildcard here.
bool HasWildcards(const QString &pattern)
{
    return QFileInfo(pattern).fileName().contains(QRegularExpression(QStringLiteral("[*?[]")));
}

// Why a name matched cannot be imported: what it is when it is no regular
// file (links followed); empty for a regular file.
QString NotAScanFile(const QString &path, bool &folder)
{
    folder = false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ELOOP)
            return QStringLiteral("a link loop (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
        // stat failing with ENOENT while lstat finds a symbolic link means the link's target is
        // missing.
        if (error == ENOENT && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return QStringLiteral("a link to a file that is not there");
        return QString::fromLocal8Bit(std::strerror(error));
    }
    if (S_ISREG(st.st_mode))
        return QString();
    folder = S_ISDIR(st.st_mode);
    if (folder)
        return QStringLiteral("a folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a FIFO (named pipe)");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

}  // namespace

// Returns false with no output for an empty command line. Otherwise it returns true only if every
// import and export succeeded. Verbose output is on until a /q.
bool RunQuarryCommandLine(const QStringList &parameters, TQuarryDataModule &module, TQuarryFileList &list,
                          const TConsoleOutput &console)
{
    if (parameters.isEmpty())
        return false;
    bool verbose = true;
    bool success = true;
    // The list is written once it holds the imports, before an export (and
    // by the program at its end): a run ended during the export leaves it
    // as imported, and one ended before leaves it as it was, never emptied
    // by the erase alone.
    bool listChanged = false;
    // A reference to the module's live settings, so the duplicates rule and the list file are read
    // as they stand.
    const TQuarrySettings &settings = module.Settings();
    for (qsizetype p = 0; p < parameters.size(); ++p) {
        const QString &parameter = parameters[p];
        if (!IsCommandLineOptionWord(parameter)) {
            if (verbose)
                console.Out(QStringLiteral("Importing scan files: ") + parameter + u'\n');
            int count = 0;
            // The length of the last name shown. In interactive mode it pads a shorter next name
            // so the "\r" overwrite clears the line: after "longname.dat" (12), "a.dat" (5) gets 7
            // spaces.
            qsizetype previous = 0;
            const bool wildcards = HasWildcards(parameter);
            for (const QString &path : MatchingNames(parameter)) {
                bool folder = false;
                const QString what = NotAScanFile(path, folder);
                if (!what.isEmpty()) {
                    // A pattern's folders are no scans it meant; anything
                    // else that is no file is named for what it is.
                    if (folder && wildcards)
                        continue;
                    console.Err(QStringLiteral("Error: Import of file ") + path + QStringLiteral(" failed: ") + what
                                + QStringLiteral(", not a stored scan\n"));
                    success = false;
                    continue;
                }
                if (verbose) {
                    const QString name = QFileInfo(path).fileName();
                    if (console.Interactive)
                        console.Out(name + QString(std::max<qsizetype>(0, previous - name.size()), u' ') + u'\r');
                    else
                        console.Out(name + u'\n');
                    previous = name.size();
                }
                // A refused duplicate stops the rest of this parameter's matches, but later words
                // still run.
                if (!list.Add(path, settings.AllowDupFiles)) {
                    console.Err(QStringLiteral("Error: Import of file ") + path + QStringLiteral(" failed!\n"));
                    success = false;
                    break;
                }
                ++count;
                listChanged = true;
            }
            if (verbose) {
                if (count > 0 && console.Interactive)
                    console.Out(QStringLiteral("\n"));
                console.Out(QStringLiteral("Imported ") + QString::number(count) + QStringLiteral(" files.\n"));
            }
            continue;
        }
        // Only the second character counts, lowercased, so "/E" and "/e" both erase. A word of one
        // character gives a null option and is reported as unrecognised.
        const QChar option = parameter.size() > 1 ? parameter.at(1).toLower() : QChar();
        if (option == u'?') {
            console.Out(QString::fromLatin1(kQuarryUsage) + u'\n');
        } else if (option == u'a' || option == u'w') {
            QString file;
            // "/wout.csv" takes the name from the word itself, up to 260 characters; a bare "/w"
            // takes the next word and moves past it.
            if (parameter.size() >= 3)
                file = parameter.mid(2, 260);
            else if (p + 1 < parameters.size())
                file = parameters[++p];
            // A missing file name ends the run at once, and the remaining words are not carried
            // out.
            if (file.isEmpty()) {
                console.Err(QStringLiteral("Error: No CSV filename given!\n"));
                return false;
            }
            const bool append = option == u'a';
            if (listChanged) {
                listChanged = false;
                QString error;
                if (!list.Save(settings.FileNameList, &error)) {
                    console.Err(QStringLiteral("Error: ") + error + u'\n');
                    success = false;
                }
            }
            if (verbose)
                console.Out(QStringLiteral("Exporting to CSV file: ") + file + QStringLiteral(" Append: ")
                            + (append ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) + u'\n');
            TConsoleReporter reporter(console);
            QStringList preview;
            // The export reads the list's files as they stand after all earlier words.
            const TExportResult result = module.Export(file, append, list.Files(), reporter, preview);
            // A file that could not be written holds no records: the
            // reason is on the standard error already.
            if (verbose && result.Written)
                console.Out(QStringLiteral("Exported ") + QString::number(result.Records - result.Failed)
                            + QStringLiteral(" records to ") + file + u'\n');
            // For example, 10 records with 2 failed prints "Exported 8" and the error "2 of 10".
            if (result.Failed > 0) {
                console.Err(QStringLiteral("Error: ") + QString::number(result.Failed) + QStringLiteral(" of ")
                            + QString::number(result.Records) + QStringLiteral(" files could not be exported\n"));
                success = false;
            }
            if (!result.Written)
                success = false;
        } else if (option == u'e') {
            if (verbose)
                console.Out(QStringLiteral("Erasing database...\n"));
            // The clearing happens only in memory; the list file changes only when it is saved
            // later.
            list.Clear();
            listChanged = true;
            if (verbose)
                console.Out(QStringLiteral("Erased.\n"));
        } else if (option == u'q') {
            verbose = false;
        } else if (option == u'v') {
            verbose = true;
        } else {
            // An unknown switch ends the run at once and returns false.
            console.Err(QStringLiteral("Unrecognised command-line switch: ") + parameter + u'\n');
            return false;
        }
    }
    return success;
}

// Decides whether a window could be shown from the environment given, without opening a
// connection.
bool DisplayAvailable(const QProcessEnvironment &environment)
{
    const auto named = [&](const char *variable) {
        return !environment.value(QString::fromLatin1(variable)).isEmpty();
    };
    const QString platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM")).trimmed();
    if (platforms.isEmpty())
        return named("DISPLAY") || named("WAYLAND_DISPLAY");
    // QT_QPA_PLATFORM lists platforms split by ';', each with optional ':' options. With
    // "wayland;xcb" and only DISPLAY set, the wayland entry fails and xcb returns true. offscreen
    // and minimal entries never count.
    for (const QString &entry : platforms.split(u';', Qt::SkipEmptyParts)) {
        const QString platform = entry.section(u':', 0, 0).trimmed().toLower();
        if (platform == QLatin1String("xcb")) {
            if (named("DISPLAY"))
                return true;
        } else if (platform.startsWith(QLatin1String("wayland"))) {
            if (named("WAYLAND_DISPLAY"))
                return true;
        } else if (!platform.isEmpty() && platform != QLatin1String("offscreen")
                   && !platform.startsWith(QLatin1String("minimal"))) {
            // A frame buffer or a remote screen (eglfs, linuxfb, vnc) shows it.
            return true;
        }
    }
    return false;
}

// A window follows the console run only when the run failed, a display is available and the
// program was started from a terminal.
bool WindowAfterConsole(bool succeeded, bool displayAvailable, bool fromTerminal)
{
    return !succeeded && displayAvailable && fromTerminal;
}

bool StartedFromTerminal()
{
    // Opening the controlling terminal succeeds only if the process has one. O_NOCTTY keeps the
    // process from gaining one, O_NONBLOCK keeps the open from waiting, and the descriptor is
    // closed at once.
    const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

const char *const kConsoleFailureVariable = "QV_QUARRY_CONSOLE_FAILURE";

// Trimmed, non-blank lines from all texts are gathered. For example, {"Error: A\nError: B",
// "Error: C"} gives "The command line failed: Error: A (and 2 more on the standard error)".
QString ConsoleFailureStatus(const QStringList &errors)
{
    QStringList lines;
    for (const QString &text : errors)
        for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty())
                lines.append(line.trimmed());
    if (lines.isEmpty())
        return QStringLiteral("The command line failed");
    QString status = QStringLiteral("The command line failed: ") + lines.first();
    if (lines.size() > 1)
        status += QStringLiteral(" (and %1 more on the standard error)").arg(lines.size() - 1);
    return status;
}

QString TakeConsoleFailureStatus()
{
    // An unset variable gives an empty status. Unsetting it means the status is taken only once.
    const QString status = qEnvironmentVariable(kConsoleFailureVariable);
    qunsetenv(kConsoleFailureVariable);
    return status;
}
