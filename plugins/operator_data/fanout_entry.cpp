// The entries of "Fanout.qmx": the classic entry, the settings entry and the
// marker by which runners stay out of a runner's list.
#include "FanoutRunner.h"
#include "qmxkit_gui.h"

#include <QFileInfo>

#include <dlfcn.h>

#include <mutex>

namespace {

std::string OwnName()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&OwnName), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).completeBaseName().toStdString();
    return "Fanout";
}

// The host program's folder.
QString ProgramFolder()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

struct TFanoutState {
    std::mutex mutex;
    TFanoutRunner runner{ProgramFolder()};
    TFanoutState()
    {
        runner.show = [](const std::string &text) { qmxkit::message_box("Fanout", text, qmxkit::BoxIcon::error); };
    }
};

TFanoutState &Instance()
{
    static TFanoutState fanout;
    return fanout;
}

}  // namespace

QMX_EXPORT void Fanout() {}

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int display)
{
    return qmxkit::classic_entry(description, output, [&] {
        TFanoutState &fanout = Instance();
        const std::lock_guard<std::mutex> lock(fanout.mutex);
        return fanout.runner.Run(symbology, std::string(qmxkit::text_view(data)), qmxkit::low_byte(display));
    });
}

QMX_EXPORT int PlugInConfigure(int action, const char *settingsPath, int /*reserved*/)
{
    return qmxkit::guarded(-1, [&] {
        TFanoutState &fanout = Instance();
        const std::lock_guard<std::mutex> lock(fanout.mutex);
        switch (action) {
        case pcaLoadSettings:
            fanout.runner.LoadSelection(QString::fromLocal8Bit(settingsPath ? settingsPath : ""), OwnName());
            return 0;
        case pcaShowDialog:
        case pcaReset:
            return 0;
        default:
            return -1;
        }
    });
}
