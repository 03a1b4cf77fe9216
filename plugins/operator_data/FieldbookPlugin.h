// "Fieldbook.qmx": the user-data plug-in's state for the life of the
// library: its definitions, the answers of the last scan and the window.
#pragma once

#include "FieldbookEntry.h"
#include "FieldbookSettings.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class TFieldbookForm;

class TFieldbookPlugin {
public:
    TFieldbookPlugin();
    ~TFieldbookPlugin();

    qmxkit::Answer RunEx(std::string_view data, int size, std::string_view storedOutput, int display);
    int Configure(int action, const std::string &settingsPath);
    static qmxkit::Answer Classic(int display, const std::string &libraryName);

    // A call may arrive on the GUI thread while the window waits for the
    // operator (from its event loop), so the lock may be taken again there.
    std::recursive_mutex mutex;

private:
    void Rebuild();

    QString settingsFile_;
    TFieldbookSettings settings_;
    TFieldbookEntry entry_{settings_};
    QPointer<TFieldbookForm> form_;
};
