// The entries of "Fanout.qmx": the classic entry, the settings entry and the
// marker by which runners stay out of a runner's list.
#include "FanoutWindows.h"
#include "qmxkit_gui.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <mutex>

namespace {

std::string OwnName()
{
    const std::string path = qmxkit::library_file(reinterpret_cast<const void *>(&OwnName));
    if (!path.empty())
        return QFileInfo(QFile::decodeName(path.c_str())).completeBaseName().toStdString();
    return "Fanout";
}

// The host program's folder.
QString ProgramFolder()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

struct TFanoutState {
    // The configure window waits for the operator inside a call; a scan
    // arriving from its event loop takes the lock again on the same thread.
    std::recursive_mutex mutex;
    TFanoutRunner runner{ProgramFolder()};
    QString settingsFile;
    // Made on first display, through the kit's gate; the host may delete
    // its top-level windows at its exit.
    QPointer<TFrmMoreInfo> results;
    TFanoutState()
    {
        runner.show = [](const std::string &text) {
            return qmxkit::message_box("Fanout", text, qmxkit::BoxIcon::error);
        };
    }
};

TFanoutState &Instance()
{
    static TFanoutState fanout;
    return fanout;
}

qmxkit::Answer Run(TFanoutState &fanout, int symbology, const unsigned char *data, int display)
{
    const bool gui = qmxkit::gui_thread();
    // The results window counts as open only where this thread may touch it.
    fanout.runner.resultsShowing = gui && fanout.results && fanout.results->isVisible();
    qmxkit::Answer answer = fanout.runner.Run(symbology, std::string(qmxkit::text_view(data)), display);
    if (gui && !fanout.runner.ticked.empty() && (display != 0 || fanout.runner.resultsShowing)) {
        if (!fanout.results)
            fanout.results = new TFrmMoreInfo;
        fanout.results->Show(fanout.runner.rows);
        qmxkit::show_window(fanout.results);
    }
    return answer;
}

int Configure(TFanoutState &fanout, int action, const char *settingsPath)
{
    switch (action) {
    case pcaLoadSettings:
        fanout.settingsFile = QFile::decodeName(settingsPath ? settingsPath : "");
        return fanout.runner.LoadSelection(fanout.settingsFile, OwnName());
    case pcaShowDialog:
        if (qmxkit::gui_thread()) {
            TFrmConfigure window(QString::fromStdString(OwnName()));
            window.Show(ReadFanoutConfigure(fanout.runner, fanout.settingsFile, OwnName()));
            if (window.exec() != QDialog::Accepted)
                fanout.runner.LoadSelection(fanout.settingsFile, OwnName());
            else if (QString error;
                     !WriteFanoutConfigure(fanout.runner, fanout.settingsFile, OwnName(), window.Choice(), &error))
                qmxkit::message_box("Fanout", error.toStdString(), qmxkit::BoxIcon::error);
        }
        return 0;
    case pcaReset: return 0;
    default: return -1;
    }
}

}  // namespace

QMX_EXPORT void Fanout() {}

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int display)
{
    return qmxkit::classic_entry(description, output, [&] {
        TFanoutState &fanout = Instance();
        const std::lock_guard<std::recursive_mutex> lock(fanout.mutex);
        return Run(fanout, symbology, data, qmxkit::low_byte(display));
    });
}

QMX_EXPORT int PlugInConfigure(int action, const char *settingsPath, int /*reserved*/)
{
    return qmxkit::guarded(-1, [&] {
        TFanoutState &fanout = Instance();
        const std::lock_guard<std::recursive_mutex> lock(fanout.mutex);
        return Configure(fanout, action, settingsPath);
    });
}
