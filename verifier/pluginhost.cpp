#include "pluginhost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qmx_library.h>
#include <qmx_text.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "BoundedRead.h"
#include "Exceptions.h"
#include "IniFiles.h"
#include "SafeSave.h"
#include "SettingsTrust.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "scanprompter.h"
#include "settings.h"
#include "settingskeys.h"
#include "settingsstation.h"
#include "trust.h"

namespace {

QList<TPluginModule> &Modules()
{
    static QList<TPluginModule> modules;
    return modules;
}

// What left a plug-in's entry: the exception's class and text.
struct TCaught {
    QString ClassName;
    QString Text;
};

// Calls into a plug-in. A real plug-in never lets an exception cross its C
// entries, but one built with our compiler can: catch what can be caught so
// that a faulty plug-in costs its own result only.
template <class Call> std::optional<TCaught> Guarded(Call &&call)
{
    try {
        call();
        return std::nullopt;
    } catch (abi::__forced_unwind &) {
        throw;  // thread cancellation must go on
    } catch (const std::exception &e) {
        return TCaught{DemangledTypeName(typeid(e).name()), Win1252ToString(e.what())};
    } catch (...) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        return TCaught{type ? DemangledTypeName(type->name()) : QStringLiteral("unknown"), QString()};
    }
}

// The host's Windows-1252 bytes as the interface's texts take them, and back.
std::string_view View(const QByteArray &s)
{
    return {s.constData(), static_cast<size_t>(s.size())};
}

QByteArray Bytes(std::string_view s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// The plug-in text of data: the length byte, at most 255 characters and a
// zero, which extended entries may rely on.
std::array<unsigned char, QMX_TEXT_SIZE + 1> DataText(const QByteArray &data)
{
    std::array<unsigned char, QMX_TEXT_SIZE + 1> text{};
    qmx::to_text(text.data(), View(data));
    return text;
}

// A zero-terminated buffer of size bytes holding s; a text that does not
// fit is cut to leave room for its zero.
std::vector<char> ToBuffer(const QByteArray &s, int size)
{
    std::vector<char> buffer(static_cast<size_t>(size), '\0');
    qmx::to_buffer(buffer.data(), size, View(s));
    return buffer;
}

}  // namespace

const QList<TPluginModule> &PluginList()
{
    return Modules();
}

int PluginIndex(const QString &name)
{
    const QList<TPluginModule> &modules = Modules();
    for (int i = 0; i < modules.size(); ++i)
        if (modules[i].Name == name)
            return i;
    return -1;
}

void LoadPlugins(TVerifierSettings &settings, const QString &folder)
{
    QList<TPluginModule> &modules = Modules();
    modules.clear();
    // Hidden files (names beginning with ".") are not plug-ins.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        // Only ".qmx" itself: no longer or further extension.
        if (file.suffix().toLower() != QLatin1String("qmx"))
            continue;
        // Every import is bound now: a plug-in that lacks a library it needs
        // is passed over here instead of ending the program at its first
        // call. Every library that loads stays loaded, listed or not.
        void *library = qmx::open_library(QFile::encodeName(file.absoluteFilePath()).constData(), qmx::binding::now);
        if (!library)
            continue;
        const qmx::entries found = qmx::find_entries(library);
        TPluginModule module;
        module.Name = file.completeBaseName();
        module.FileName = file.absoluteFilePath();
        module.Classic = found.classic;
        module.Extended = found.extended;
        module.Configure = found.configure;
        if (found.runs())
            modules.append(module);
    }
    // The list is sorted by name as the operator reads it: case ignored.
    std::stable_sort(modules.begin(), modules.end(), [](const TPluginModule &a, const TPluginModule &b) {
        return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) < 0;
    });
    settings.PluginNames.clear();
    for (const TPluginModule &module : modules)
        settings.PluginNames.append(module.Name);
}

bool ConfigurePlugin(const TVerifierSettings &settings, int index, int action)
{
    const QList<TPluginModule> &modules = Modules();
    if (index < 0 || index >= modules.size())
        return false;
    const TPluginModule &module = modules[index];
    if (!module.Configure) {
        if (action == pcaShowDialog)
            ScanPrompter().Message(
                Format(QStringLiteral("Plugin \"%s\" does not have anything to configure"), {module.Name}));
        return false;
    }
    const QByteArray path = QFile::encodeName(settings.PluginSettingsFolder() + module.Name + QStringLiteral(".ini"));
    int result = 0;
    if (const auto caught = Guarded([&] { result = module.Configure(action, path.constData(), 0); })) {
        ScanPrompter().Message(Format(
            QStringLiteral("An unhandled exception (%s, \"%s\") occurred whilst configuring plugin \"%s\", action %d"),
            {caught->ClassName, caught->Text, module.Name, action}));
        return false;
    }
    if (result != 0) {
        ScanPrompter().Message(
            Format(QStringLiteral("Plugin \"%s\" configuration error: %d (%d)"), {module.Name, result, action}));
        return false;
    }
    return true;
}

bool ConfigurePlugin(const TVerifierSettings &settings, const QString &name, int action)
{
    return ConfigurePlugin(settings, PluginIndex(name), action);
}

int RunPlugin(const TVerifierSettings &settings, int index, int symbology, bool display, QByteArray &output,
              QByteArray &description, const QByteArray &data)
{
    const QList<TPluginModule> &modules = Modules();
    if (index < 0 || index >= modules.size())
        return 0;
    const TPluginModule &module = modules[index];
    const auto text = DataText(data);
    const int show = display ? 1 : 0;
    int result = 0;
    std::optional<TCaught> caught;
    QString entry;
    if (module.Extended) {
        entry = QStringLiteral("PluginFuncEx");
        const int size = std::clamp(settings.PluginBufsize, 256, 32767);
        std::vector<char> descriptionBuffer = ToBuffer(description, size);
        std::vector<char> outputBuffer = ToBuffer(output, size);
        caught = Guarded([&] {
            result = module.Extended(symbology, text.data(), size, descriptionBuffer.data(), outputBuffer.data(), show,
                                     0, 0);
        });
        if (!caught) {
            description = Bytes(qmx::buffer_view(descriptionBuffer.data(), size));
            output = Bytes(qmx::buffer_view(outputBuffer.data(), size));
        }
    } else if (module.Classic) {
        entry = QStringLiteral("PluginFunc");
        qmx_text descriptionText{}, outputText{};
        qmx::to_text(descriptionText, View(description));
        qmx::to_text(outputText, View(output));
        caught = Guarded([&] { result = module.Classic(symbology, text.data(), descriptionText, outputText, show); });
        if (!caught) {
            description = Bytes(qmx::text_view(descriptionText));
            output = Bytes(qmx::text_view(outputText));
        }
    }
    if (caught) {
        ScanPrompter().Message(
            Format(QStringLiteral("An unhandled exception (%s, \"%s\") occurred whilst calling %s in plugin \"%s\""),
                   {caught->ClassName, caught->Text, entry, module.Name}));
        description.clear();
        output.clear();
        return 0;
    }
    return result;
}

TPluginRun RunPluginForSummary(const TVerifierSettings &settings, const QString &name, const QByteArray &data,
                               int symbology, bool display, const TPluginRun &input)
{
    QByteArray output = StringToWin1252(input.Output), description = StringToWin1252(input.Description);
    TPluginRun run;
    run.Result = RunPlugin(settings, PluginIndex(name), symbology, display, output, description, data);
    run.Description = Win1252ToString(description);
    run.Output = Win1252ToString(output);
    return run;
}

QString PluginResultText(int result)
{
    if (result < 0)
        return QStringLiteral("Errors detected");
    if (result == 0)
        return QStringLiteral("Code not applicable to this plugin");
    return QStringLiteral("Plugin reports no error");
}

// ---- what the controls of the plug-in list do ----

void EnablePlugin(TVerifierSettings &settings, const QString &name)
{
    ConfigurePlugin(settings, name, pcaLoadSettings);
    settings.PluginEnabled.insert(name, true);
}

void EnableAllPlugins(TVerifierSettings &settings)
{
    for (const QString &name : settings.PluginNames)
        if (!settings.PluginEnabled.value(name, false))
            EnablePlugin(settings, name);
}

void DisableAllPlugins(TVerifierSettings &settings)
{
    for (const QString &name : settings.PluginNames)
        settings.PluginEnabled.insert(name, false);
}

bool ConfigurePluginDialog(const TVerifierSettings &settings, int index, const TSetupPasswordCheck &checkPassword)
{
    const QList<TPluginModule> &modules = Modules();
    if (index < 0 || index >= modules.size())
        return false;
    if (!checkPassword || !checkPassword(QStringLiteral("Enter Setup password to configure plugin")))
        return false;
    if (!settings.PluginEnabled.value(modules[index].Name, false))
        ConfigurePlugin(settings, index, pcaLoadSettings);
    return ConfigurePlugin(settings, index, pcaShowDialog);
}

QString PluginTestMessage(const QString &name, int result, const QByteArray &description, const QByteArray &output)
{
    QString text =
        Format(QStringLiteral("Plugin \"%s\" returns %d (%s)"), {name, result, PluginResultText(result)}) + u'\n'
        + Format(QStringLiteral("%s: \"%s\"\n"), {QStringLiteral("Description"), Win1252ToString(description)})
        + Format(QStringLiteral("%s: \"%s\"\n"), {QStringLiteral("Output"), Win1252ToString(output)});
    return text.replace(u'&', QStringLiteral("&&"));
}

int RunPluginTest(const TVerifierSettings &settings, int index, int symbology, bool display, const QString &code)
{
    const QList<TPluginModule> &modules = Modules();
    if (index < 0 || index >= modules.size())
        return 0;
    QByteArray output, description;
    const int result = RunPlugin(settings, index, symbology, display, output, description, StringToWin1252(code));
    ScanPrompter().Message(PluginTestMessage(modules[index].Name, result, description, output));
    return result;
}

namespace {

// A plug-in's settings file on its way between the operator's own folder
// and the shared one: the bytes of its one read and the mode it gets.
struct TSettingsCopy {
    QString File;
    QByteArray Bytes;
    int Mode = 0;
    // Readable by the group only from now on: a file its owner kept to
    // himself (the lookup's, which may hold a database password).
    bool Widened = false;
};

qvread::Limits WholeFile()
{
    qvread::Limits limits;
    limits.maxLine = 0;
    return limits;
}

// The file that switching "Plugin settings shared by all users" takes from
// `folder`: read once, with the bounded read; back from the shared folder
// only what the trust rule lets choose (a plug-in's settings choose files
// and libraries: another operator's file there could name his library).
// Nothing when it is not there; with why when it is not taken (`read` says
// whether it was read, and its bytes are in `bytes`).
std::optional<TSettingsCopy> TakeSettingsFile(const QString &folder, const QString &file, bool toShared, QString &why,
                                              QByteArray &bytes, bool &read)
{
    const QString path = folder + file;
    const qvread::Result result = ReadBytes(path, bytes, WholeFile());
    read = static_cast<bool>(result);
    why.clear();
    if (MissingFile(result))
        return std::nullopt;
    why = QString::fromLocal8Bit(result.Reason());
    std::string judged;
    if (result && !toShared
        && !qvsave::TrustedToChoose(QFile::encodeName(path).toStdString(), result.owner, result.mode, &judged))
        why = QString::fromLocal8Bit(judged.c_str());
    else if (result)
        why.clear();
    if (!why.isEmpty())
        return std::nullopt;
    // Never readable by more than before without the operator's word: in
    // the shared folder by the group (the point of sharing) and by no one
    // outside it; back in the own folder as it was.
    const int mode = static_cast<int>(result.mode);
    return TSettingsCopy{file, bytes, toShared ? (mode & 0700) | 0040 : mode & 0755, toShared && !(mode & 0040)};
}

// Whether the file `name` of the held shared folder is one this program
// wrote for the operator: a regular file of his with one name.
bool Written(const qvsave::HeldFolder &folder, const std::string &name)
{
    struct stat st;
    return folder.IsOpen() && ::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
           && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// Whether it is a copy of the operator's own that the untick takes away.
// Root's files there are the administrator's, for every operator: never
// taken away by a switch.
bool OwnCopy(const qvsave::HeldFolder &folder, const std::string &name)
{
    return ::geteuid() != 0 && Written(folder, name);
}

// Removes the file this program wrote from the held shared folder; false
// after a message saying why it could not.
bool RemoveWritten(const qvsave::HeldFolder &folder, const QString &path)
{
    const std::string name = NameInFolder(path);
    if (!Written(folder, name))
        return true;
    const qvsave::Result removed = folder.Remove(name);
    if (removed)
        return true;
    ScanPrompter().Message(Format(QStringLiteral("The plugin settings file \"%s\" could not be removed: %s"),
                                  {path, ReasonText(removed)}));
    return false;
}

// A copy into the shared folder that failed: another operator's file at the
// name (his copy, left there by his tick) keeps every tick off until he, or
// the administrator, takes it away: the message says whose it is and how.
QString ShareFailureText(const qvsave::HeldFolder &folder, const QString &path, const qvsave::Result &saved)
{
    struct stat st;
    if (saved.refusal != qvsave::Refusal::Owner
        || ::fstatat(folder.Fd(), NameInFolder(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return SaveErrorText(path, saved);
    if (st.st_uid == 0)
        return Format(QStringLiteral("Could not write \"%s\": it belongs to root, who put it there for every "
                                     "operator; only the administrator can remove it (see README, \"Several "
                                     "operators at one station\")"),
                      {path});
    return Format(QStringLiteral("Could not write \"%s\": it belongs to another user (uid %d), whose plugin "
                                 "settings it holds: unticking \"Plugin settings shared by all users\" in his "
                                 "verifier removes it, or the administrator removes it as root (see README, "
                                 "\"Several operators at one station\")"),
                  {path, static_cast<int>(st.st_uid)});
}

// What a tick put into the shared folder, to be taken back when the tick
// fails: the file it made (removed again) or replaced (its old bytes put
// back).
struct TSharedCopy {
    QString Path;
    std::optional<QByteArray> Before;
    int BeforeMode = 0;
};

void TakeBackCopies(const qvsave::HeldFolder &folder, const QList<TSharedCopy> &made)
{
    for (auto copy = made.crbegin(); copy != made.crend(); ++copy) {
        if (!copy->Before) {
            RemoveWritten(folder, copy->Path);
            continue;
        }
        qvsave::Options options;
        options.forceMode = copy->BeforeMode;
        const qvsave::Result restored = folder.Save(
            NameInFolder(copy->Path),
            std::string_view(copy->Before->constData(), static_cast<size_t>(copy->Before->size())), options);
        if (!restored)
            ScanPrompter().Message(SaveErrorText(copy->Path, restored));
    }
}

// Stores the tick's new state where it lasts: the station's file when this
// program may write it so that it counts, else the operator's own. False
// after the message.
bool StoreAllUsersState(const TVerifierSettings &settings, bool shared)
{
    const TSettingsKey &allUsers = SettingsKeyOf(TSpecialKey::PluginConfigAllUsers);
    const QString section = allUsers.SectionName(), key = allUsers.KeyName();
    QString file;
    const QString why = WriteStationOrOwn(
        settings, [&](const TIniFile &own) { return own.ValueExists(section, key); },
        [&](TIniFile &ini) { return ini.WriteBool(section, key, shared); }, file);
    if (why.isEmpty())
        return true;
    ScanPrompter().Message(Format(QStringLiteral("Cannot write PluginConfigAllUsers to \"%s\": %s"), {file, why}));
    return false;
}

// The tick: the operator's files go into the shared folder (his own stay).
bool ShareSettingsFiles(TVerifierSettings &settings)
{
    const QString &from = settings.UserFolder;
    const QString &to = settings.CommonFolder;
    QList<TSettingsCopy> copies;
    QStringList refusals;
    for (const QString &name : settings.PluginNames) {
        QString why;
        QByteArray bytes;
        bool read = false;
        const QString file = name + QStringLiteral(".ini");
        if (std::optional<TSettingsCopy> copy = TakeSettingsFile(from, file, true, why, bytes, read))
            copies.append(*copy);
        else if (!why.isEmpty())
            refusals.append(Format(QStringLiteral("The plugin settings file \"%s\" was not taken (%s): it stays in "
                                                  "the operator's own folder"),
                                   {from + file, why}));
    }
    // A private file is shared only when the operator says so; a No changes
    // nothing, as a refused password.
    for (const TSettingsCopy &copy : std::as_const(copies))
        if (copy.Widened
            && !ScanPrompter().Question(
                Format(QStringLiteral("The plugin settings file \"%s\" is readable by you alone; it may hold a "
                                      "password. Shared by all users, every operator of the group will read it. "
                                      "Share it?"),
                       {from + copy.File})))
            return false;
    for (const QString &refusal : std::as_const(refusals))
        ScanPrompter().Message(refusal);

    // The copies go into the folder judged, held while they are made and,
    // should the tick fail, taken back.
    qvsave::HeldFolder folder;
    if (!copies.isEmpty()) {
        if (const QString why = HoldOwnFolder(to, folder); !why.isEmpty()) {
            ScanPrompter().Message(Format(QStringLiteral("Could not write \"%s\": %s"), {to + copies[0].File, why}));
            return false;
        }
    }
    QList<TSharedCopy> made;
    for (const TSettingsCopy &copy : std::as_const(copies)) {
        const QString path = to + copy.File;
        TSharedCopy record{path, std::nullopt, 0};
        QByteArray before;
        if (const qvread::Result old = ReadBytes(path, before, WholeFile());
            old && Written(folder, NameInFolder(path))) {
            record.Before = before;
            record.BeforeMode = static_cast<int>(old.mode & 07777);
        }
        qvsave::Options options;
        options.forceMode = copy.Mode;
        const qvsave::Result saved =
            folder.Save(NameInFolder(path),
                        std::string_view(copy.Bytes.constData(), static_cast<size_t>(copy.Bytes.size())), options);
        // Shared settings without the operator's own among them would give
        // his plug-ins other values than he set: the tick stays off, and
        // what it copied goes again, so that no one reads it.
        if (!saved) {
            ScanPrompter().Message(ShareFailureText(folder, path, saved));
            TakeBackCopies(folder, made);
            return false;
        }
        made.append(record);
    }
    // Without the sticky bit, another operator could delete or replace the
    // files just copied there: the operator hears of it now.
    if (!made.isEmpty())
        if (const QString unprotected = SharedFolderUnprotectedText(to); !unprotected.isEmpty())
            ScanPrompter().Message(unprotected);
    if (!StoreAllUsersState(settings, true)) {
        TakeBackCopies(folder, made);
        return false;
    }
    settings.PluginConfigAllUsers = true;
    return true;
}

// The untick: the shared files that may choose come back into the
// operator's own folder, and his own copies leave the shared folder, where
// they would keep every other operator's tick off (his file at the name)
// and hold what may be private (the lookup's password) for the group.
bool TakeSettingsFilesBack(TVerifierSettings &settings)
{
    const QString &from = settings.CommonFolder;
    const QString &to = settings.UserFolder;
    qvsave::HeldFolder folder;
    HoldOwnFolder(from, folder);
    QList<TSettingsCopy> copies;
    QStringList refusals, removals;
    // The operator's own copies that cannot come back and differ from his
    // own file: the shared copy's path, why, and whether he has one.
    struct TLost {
        QString Path, Why;
        bool OwnExists;
    };
    QList<TLost> lost;
    for (const QString &name : settings.PluginNames) {
        const QString file = name + QStringLiteral(".ini");
        QString why;
        QByteArray bytes;
        bool read = false;
        const std::optional<TSettingsCopy> copy = TakeSettingsFile(from, file, false, why, bytes, read);
        const bool own = OwnCopy(folder, NameInFolder(file));
        if (copy) {
            copies.append(*copy);
            if (own)
                removals.append(from + file);
            continue;
        }
        if (why.isEmpty())
            continue;
        // Not taken: kept, and nothing to say, when the operator's own file
        // holds the same (his copy as the tick left it).
        QByteArray mine;
        const qvread::Result ownRead = ReadBytes(to + file, mine, WholeFile());
        const bool same = read && ownRead && mine == bytes;
        if (own) {
            removals.append(from + file);
            if (!same)
                lost.append({from + file, why, !MissingFile(ownRead)});
        } else if (!same) {
            refusals.append(Format(
                QStringLiteral("The plugin settings file \"%s\" was not taken (%s): the operator's own settings stay"),
                {from + file, why}));
        }
    }
    // What the shared copy holds and his own file does not goes only on
    // his word; No leaves everything as it was.
    for (const TLost &copy : std::as_const(lost))
        if (!ScanPrompter().Question(Format(
                copy.OwnExists ? QStringLiteral("The plugin settings file \"%s\" is yours but cannot be copied back "
                                                "(%s), and your own \"%s\" holds other settings. Take it out of the "
                                                "shared folder all the same, with the settings only it holds?")
                               : QStringLiteral("The plugin settings file \"%s\" is yours but cannot be copied back "
                                                "(%s), and you have no \"%s\" of your own. Take it out of the shared "
                                                "folder all the same, with the settings only it holds?"),
                {copy.Path, copy.Why, to + QFileInfo(copy.Path).fileName()})))
            return false;
    for (const QString &refusal : std::as_const(refusals))
        ScanPrompter().Message(refusal);
    QStringList notCopied;
    for (const TSettingsCopy &copy : std::as_const(copies)) {
        qvsave::Options options;
        options.forceMode = copy.Mode;
        const qvsave::Result saved = SaveBytes(to + copy.File, copy.Bytes, options);
        if (!saved) {
            ScanPrompter().Message(SaveErrorText(to + copy.File, saved));
            notCopied.append(from + copy.File);
        }
    }
    if (!StoreAllUsersState(settings, false))
        return false;
    settings.PluginConfigAllUsers = false;
    // A copy whose way back failed stays: it is all there is of it.
    for (const QString &path : std::as_const(removals))
        if (!notCopied.contains(path))
            RemoveWritten(folder, path);
    return true;
}

}  // namespace

bool SetPluginConfigAllUsers(TVerifierSettings &settings, bool shared, bool dialogVisible,
                             const TSetupPasswordCheck &checkPassword)
{
    // A refused password changes nothing: the plug-ins keep reading their
    // settings where they did.
    if (dialogVisible && settings.SetupPassword.IsSet()
        && (!checkPassword
            || !checkPassword(
                QStringLiteral("Enter Setup password to change \"Plugin settings shared by all users\""))))
        return false;
    return shared ? ShareSettingsFiles(settings) : TakeSettingsFilesBack(settings);
}
