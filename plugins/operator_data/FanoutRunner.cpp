#include "FanoutRunner.h"

#include "IniFiles.h"
#include "qmx_library.h"
#include "qmx_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <exception>

const char *VerdictText(int result)
{
    return result < 0 ? "Fail" : result == 0 ? "N/A" : "Pass";
}

TSubPlugin::TSubPlugin(std::string name, void *handle) : name_(std::move(name)), handle_(handle)
{
    const qmx::entries found = qmx::find_entries(handle_);
    classic_ = found.classic;
    extended_ = found.extended;
    configure_ = found.configure;
    runner_ = found.runner;
}

TSubPlugin::~TSubPlugin()
{
    // A plug-in whose code has run may keep what it made for the life of
    // the process (objects it never frees, connections Qt keeps a list of),
    // as every host keeps the libraries it loaded: only one that was merely
    // looked at goes again.
    if (!used_)
        dlclose(handle_);
}

int TSubPlugin::Call(std::string &description, std::string &output, int symbology, const std::string &data,
                     std::string &message) const
{
    used_ = true;
    constexpr int size = 1024;
    int result = 0;
    try {
        std::vector<unsigned char> in(qmx::text_length(data.size()) + 1u);
        qmx::to_text(in.data(), data);
        if (extended_) {
            std::vector<char> desc(size), out(size);
            qmx::to_buffer(desc.data(), size, description);
            qmx::to_buffer(out.data(), size, output);
            result = extended_(symbology & 0xFF, in.data(), size, desc.data(), out.data(), 0, 0, 0);
            description = std::string(qmx::buffer_view(desc.data(), size));
            output = std::string(qmx::buffer_view(out.data(), size));
        } else if (classic_) {
            qmx_text desc{}, out{};
            qmx::to_text(desc, description);
            qmx::to_text(out, output);
            result = classic_(symbology & 0xFF, in.data(), desc, out, 0);
            description = std::string(qmx::text_view(desc));
            output = std::string(qmx::text_view(out));
        }
    } catch (const std::exception &e) {
        message = std::string("Oops! Fanout: ") + e.what();
        result = 0;
    } catch (...) {
        message = "Oops! Fanout: unknown error";
        result = 0;
    }
    return result;
}

std::string TSubPlugin::Configure(const std::string &settingsFile)
{
    answered_ = 0;
    if (!configure_)
        return {};
    used_ = true;
    try {
        answered_ = configure_(pcaLoadSettings, settingsFile.c_str(), 0);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
    return {};
}

std::vector<std::string> TFanoutRunner::ScanPlugins(const std::string &ownName) const
{
    std::vector<std::string> names;
    const QFileInfoList files = QDir(folder_).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString fileName = file.fileName();
        if (fileName.startsWith(u'.') || !fileName.endsWith(QStringLiteral(".qmx"), Qt::CaseInsensitive))
            continue;
        const std::string name = file.completeBaseName().toStdString();
        bool listed = QString::fromStdString(name).compare(QString::fromStdString(ownName), Qt::CaseInsensitive) == 0;
        for (const std::string &n : names)
            listed = listed || QString::fromStdString(n).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0;
        if (!listed)
            names.push_back(name);
    }
    return names;
}

bool TFanoutRunner::Tell(const std::string &text)
{
    messages.push_back(text);
    if (show && show(text))
        return true;
    std::fprintf(stderr, "Fanout: %s\n", text.c_str());
    return false;
}

QString TFanoutRunner::PluginPath(const std::string &name) const
{
    // The name was listed from the folder; the path is built from the
    // listing, never from the settings text.
    for (const QFileInfo &file : QDir(folder_).entryInfoList(QDir::Files))
        if (file.completeBaseName().toStdString() == name
            && file.suffix().compare(QStringLiteral("qmx"), Qt::CaseInsensitive) == 0)
            return file.absoluteFilePath();
    return {};
}

std::vector<std::string> TFanoutRunner::ListPlugins(const std::string &ownName) const
{
    std::vector<std::string> listed;
    for (const std::string &name : ScanPlugins(ownName)) {
        bool loaded = false;
        for (const auto &p : ticked)
            loaded = loaded || p->Name() == name;
        if (loaded) {
            listed.push_back(name);
            continue;
        }
        // Only its exports are looked at; it is unloaded again at once (a
        // library the host holds stays loaded by the host).
        void *handle = qmx::open_library(QFile::encodeName(PluginPath(name)).constData(), qmx::binding::lazy);
        if (!handle)
            continue;
        const TSubPlugin plugin(name, handle);
        if (!plugin.IsRunner() && plugin.HasEntry())
            listed.push_back(name);
    }
    return listed;
}

int TFanoutRunner::LoadSelection(const QString &settingsFile, const std::string &ownName)
{
    int answer = 0;
    // A plug-in that stays ticked keeps its library and its settings; only
    // a newly ticked one is loaded and configured.
    std::vector<std::unique_ptr<TSubPlugin>> before = std::move(ticked);
    ticked.clear();
    const TIniFile ini(settingsFile);
    const QString settingsFolder = QFileInfo(settingsFile).absolutePath();
    for (const std::string &name : ScanPlugins(ownName)) {
        if (!ini.ReadBool(kFanoutPluginsSection, QString::fromStdString(name), false))
            continue;
        bool kept = false;
        for (auto &p : before)
            if (p && p->Name() == name) {
                ticked.push_back(std::move(p));
                kept = true;
            }
        if (kept) {
            if (answer == 0)
                answer = ticked.back()->Answered();
            continue;
        }
        void *handle = qmx::open_library(QFile::encodeName(PluginPath(name)).constData(), qmx::binding::now);
        if (!handle)
            continue;
        auto plugin = std::make_unique<TSubPlugin>(name, handle);
        if (plugin->IsRunner() || !plugin->HasEntry())
            continue;  // unloaded again
        const std::string subSettings =
            QFile::encodeName(QDir(settingsFolder).filePath(QString::fromStdString(name) + QStringLiteral(".ini")))
                .toStdString();
        // What the plug-in answers is Fanout's answer to its host: a lookup
        // whose table cannot be read fails a run nobody watches here as it
        // does when the host runs it directly.
        if (const std::string error = plugin->Configure(subSettings); !error.empty()) {
            if (!Tell(error + " (" + name + ")") && answer == 0)
                answer = -1;
        } else if (answer == 0) {
            answer = plugin->Answered();
        }
        ticked.push_back(std::move(plugin));
    }
    rule = ini.ReadInteger(kFanoutLogicSection, kFanoutRuleKey, 0);
    description = ini.ReadRaw(kFanoutMiscSection, kFanoutDescriptionKey, "Plugin Aggregator").toStdString();
    return answer;
}

qmxkit::Answer TFanoutRunner::Run(int symbology, const std::string &data, int display)
{
    qmxkit::Answer answer;
    answer.description = description.substr(0, QMX_TEXT_MAX);
    answer.output = std::string();
    if (ticked.empty())
        return answer;

    struct Called {
        const TSubPlugin *plugin;
        int result;
        std::string description, output;
    };
    std::vector<Called> called;
    // Each sub-call starts from empty texts: one plug-in's answer never
    // passes for the next one's.
    auto call = [&](const TSubPlugin &p) {
        Called c{&p, 0, {}, {}};
        std::string message;
        c.result = p.Call(c.description, c.output, symbology, data, message);
        if (!message.empty())
            Tell(message);
        return c;
    };
    const bool grid = display != 0 || resultsShowing;
    if (grid) {
        // Every ticked plug-in runs once; the rule then reads these results.
        rows.clear();
        for (const auto &p : ticked) {
            called.push_back(call(*p));
            const Called &c = called.back();
            rows.push_back({p->Name(), c.result ? c.description : std::string(), c.result ? c.output : std::string(),
                            VerdictText(c.result)});
        }
        resultsShowing = true;
        if (display != 0)
            return answer;
    }
    auto result = [&](size_t i) -> const Called & {
        if (i >= called.size())
            called.push_back(call(*ticked[i]));
        return called[i];
    };
    std::string output;
    int code = 0;
    switch (rule) {
    case 0:
        code = -1;
        output = "No plugins passed!";
        for (size_t i = 0; i < ticked.size(); ++i)
            if (const Called &c = result(i); c.result > 0) {
                output = c.description + ": " + c.output;
                code = c.result;
                break;
            }
        break;
    case 1:
    case 2:
        code = 1;
        output = "All plugins passed!";
        for (size_t i = 0; i < ticked.size(); ++i) {
            const Called &c = result(i);
            if (c.result < 0) {
                output = c.description + ": " + c.output;
                code = c.result;
                break;
            }
            if (rule == 2 && c.result == 0) {
                output = "Plugin \"" + c.plugin->Name() + "\" is not applicable!";
                code = -1;
                break;
            }
        }
        break;
    default:
        // A rule no window offers (a file another operator wrote, say): the
        // code fails and says why, instead of an answer without a word.
        code = -1;
        output = "Execution rule " + std::to_string(rule)
                 + " is none of the three Fanout offers: choose one in its settings";
        break;
    }
    answer.result = code;
    answer.output = output.substr(0, QMX_TEXT_MAX);
    return answer;
}
