#include "pluginhost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>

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

// The file that switching "Plugin settings shared by all users" takes from
// `folder`: read once, with the bounded read; back from the shared folder
// only what the trust rule lets choose (a plug-in's settings choose files
// and libraries: another operator's file there could name his library).
// Nothing when it is not there; with the message why when it is not taken.
std::optional<TSettingsCopy> TakeSettingsFile(const QString &folder, const QString &to, const QString &file,
                                              bool toShared, QString &refusal)
{
    const QString path = folder + file;
    qvread::Limits limits;
    limits.maxLine = 0;
    QByteArray bytes;
    const qvread::Result read = ReadBytes(path, bytes, limits);
    if (MissingFile(read))
        return std::nullopt;
    QString why = QString::fromLocal8Bit(read.Reason());
    std::string judged;
    if (read && !toShared
        && !qvsave::TrustedToChoose(QFile::encodeName(path).toStdString(), read.owner, read.mode, &judged))
        why = QString::fromLocal8Bit(judged.c_str());
    else if (read)
        why.clear();
    if (!why.isEmpty()) {
        // The operator's own file left at the tick, unchanged since: kept,
        // and nothing to say.
        QByteArray own;
        if (read && !toShared && ReadBytes(QString(to + file), own, limits) && own == bytes)
            return std::nullopt;
        refusal = Format(QStringLiteral("The plugin settings file \"%s\" was not taken (%s): %s"),
                         {path, why,
                          toShared ? QStringLiteral("it stays in the operator's own folder")
                                   : QStringLiteral("the operator's own settings stay")});
        return std::nullopt;
    }
    // Never readable by more than before without the operator's word: in
    // the shared folder by the group (the point of sharing) and by no one
    // outside it; back in the own folder as it was.
    const int mode = static_cast<int>(read.mode);
    return TSettingsCopy{file, bytes, toShared ? (mode & 0700) | 0040 : mode & 0755, toShared && !(mode & 0040)};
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

    const QString &from = shared ? settings.UserFolder : settings.CommonFolder;
    const QString &to = shared ? settings.CommonFolder : settings.UserFolder;
    QList<TSettingsCopy> copies;
    QStringList refusals;
    for (const QString &name : settings.PluginNames) {
        QString refusal;
        if (std::optional<TSettingsCopy> copy =
                TakeSettingsFile(from, to, name + QStringLiteral(".ini"), shared, refusal))
            copies.append(*copy);
        else if (!refusal.isEmpty())
            refusals.append(refusal);
    }
    // A private file is shared only when the operator says so; a No changes
    // nothing, as a refused password.
    if (shared)
        for (const TSettingsCopy &copy : std::as_const(copies))
            if (copy.Widened
                && !ScanPrompter().Question(Format(
                    QStringLiteral("The plugin settings file \"%s\" is readable by you alone; it may hold a "
                                   "password. Shared by all users, every operator of the group will read it. Share "
                                   "it?"),
                    {from + copy.File})))
                return false;

    for (const QString &refusal : std::as_const(refusals))
        ScanPrompter().Message(refusal);
    bool moved = false;
    bool copied = true;
    for (const TSettingsCopy &copy : std::as_const(copies)) {
        qvsave::Options options;
        options.forceMode = copy.Mode;
        const qvsave::Result saved = SaveBytes(to + copy.File, copy.Bytes, options);
        // The operator's own file stays where it is: the shared copy is one
        // that any operator of the group may replace, so it cannot choose
        // for him once he switches back, and his own must still be there.
        if (!saved) {
            ScanPrompter().Message(SaveErrorText(to + copy.File, saved));
            copied = false;
        } else if (shared) {
            moved = true;
        }
    }
    // Without the sticky bit, another operator could delete or replace the
    // files just copied there: the operator hears of it now.
    const QString unprotected = moved ? SharedFolderUnprotectedText(to) : QString();
    if (!unprotected.isEmpty())
        ScanPrompter().Message(unprotected);
    // Shared settings without the operator's own among them would give his
    // plug-ins other values than he set: the tick stays off. Back in his own
    // folder his files are there whatever failed.
    if (shared && !copied)
        return false;
    // Where it lasts: the station's file when this program may write it so
    // that it counts, else the operator's own.
    const TSettingsKey &allUsers = SettingsKeyOf(TSpecialKey::PluginConfigAllUsers);
    const QString section = allUsers.SectionName(), key = allUsers.KeyName();
    QString file;
    const QString why = WriteStationOrOwn(
        settings, [&](const TIniFile &own) { return own.ValueExists(section, key); },
        [&](TIniFile &ini) { return ini.WriteBool(section, key, shared); }, file);
    if (!why.isEmpty()) {
        ScanPrompter().Message(Format(QStringLiteral("Cannot write PluginConfigAllUsers to \"%s\": %s"), {file, why}));
        return false;
    }
    settings.PluginConfigAllUsers = shared;
    return true;
}
