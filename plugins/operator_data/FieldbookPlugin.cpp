#include "FieldbookPlugin.h"

#include "FieldbookMain.h"
#include "FieldbookSetup.h"
#include "qmx_plugin.h"
#include "qmxkit_gui.h"

#include <QFile>

#include <cstdio>

TFieldbookPlugin::TFieldbookPlugin() = default;

// The window is left to the host, which deletes its top-level windows at
// its exit; deleting it from here, during the process's exit handlers, runs
// after the GUI is partly torn down.
TFieldbookPlugin::~TFieldbookPlugin() = default;

void TFieldbookPlugin::Rebuild()
{
    entry_.BuildControls();
    if (form_)
        form_->BuildControls();
}

qmxkit::Answer TFieldbookPlugin::RunEx(std::string_view data, int size, std::string_view storedOutput, int display)
{
    std::function<bool(const QString &, bool)> ask;
    // Windows only on the GUI thread; elsewhere the answers stand as they are.
    if (qmxkit::gui_thread())
        ask = [this](const QString &code, bool showCancel) {
            if (!form_)
                form_ = new TFieldbookForm(entry_, settings_, settingsFile_);
            return form_->Ask(code, showCancel);
        };
    const auto warn = [](const std::string &text) { qmxkit::message_box("Fieldbook", text); };
    return entry_.Run(data, size, storedOutput, display, ask, warn);
}

int TFieldbookPlugin::Configure(int action, const std::string &settingsPath)
{
    const QString file = QFile::decodeName(settingsPath.c_str());
    if (file != settingsFile_ && form_ && qmxkit::gui_thread()) {
        delete form_.data();  // it keeps its position in the old file
    }
    settingsFile_ = file;
    switch (action) {
    case pcaLoadSettings: {
        QString refused;
        LoadSettings(settingsFile_, settings_, &refused);
        // Said once a load: the file may be another operator's.
        if (!refused.isEmpty()) {
            std::fprintf(stderr, "%s\n", refused.toLocal8Bit().constData());
            std::fflush(stderr);
        }
        Rebuild();
        return 0;
    }
    case pcaShowDialog:
        LoadSettings(settingsFile_, settings_);
        Rebuild();
        // The setup window only on the GUI thread; elsewhere the settings
        // are loaded and nothing is asked.
        if (qmxkit::gui_thread()) {
            TFieldbookSetup setup(settings_, settingsFile_);
            setup.changed = [this] { Rebuild(); };
            TFieldbookSetupDlg dialog(setup);
            dialog.exec();
            Rebuild();
        }
        return 0;
    case pcaReset:
        ResetSettings(settingsFile_, settings_);
        Rebuild();
        return 0;
    default:
        return -1;
    }
}

qmxkit::Answer TFieldbookPlugin::Classic(int display, const std::string &libraryName)
{
    qmxkit::Answer answer;
    answer.result = -1;
    answer.description = "Error!";
    answer.output = "This plugin is not compatible with your current verifier software version.";
    if (display != 0)
        qmxkit::message_box("Fieldbook", libraryName + ":\n\n" + *answer.output
                                             + "\nPlease upgrade your verifier software to the latest version from "
                                               "https://www.qelvar.com");
    return answer;
}
