// The lookup plug-in behind its entries: loads its settings, opens the
// configured source, and answers each decoded symbol with the formatted
// record it finds (or checks a scanned barcode against a reference the
// operator gives, in the reference mode).
#pragma once

#include "dbcsv.h"
#include "qmxkit.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the plug-in asks the operator. The settings window's part brings the
// dialogs; without them a reference or field choice counts as cancelled and
// a question as answered OK.
class LookupPrompts {
public:
    virtual ~LookupPrompts() = default;
    // OK/Cancel or Yes/No: true for OK or Yes.
    virtual bool Confirm(const std::string & /*text*/) { return true; }
    // The reference dialog, starting with the last reference; false unless OK.
    virtual bool AskReference(std::string & /*reference*/) { return false; }
    // The choose-field dialog; false when cancelled.
    virtual bool ChooseField(const std::string & /*title*/, const std::string & /*prompt*/,
                             const std::vector<std::string> & /*fields*/, std::string & /*field*/)
    {
        return false;
    }
};

class TLookupPlugin {
public:
    TLookupPlugin();

    // PlugInConfigure: 0 load, 1 show the settings window, 2 reset; 0 done, -1
    // for any other action.
    int Configure(int action, const std::string &settingsFile);
    qmxkit::Answer Run(int symbology, const std::string &data, int display);

    void LoadSettings(const std::string &file);
    void SaveSettings(const std::string &file);
    void ResetSettings(const std::string &file);

    LookupSettings &Settings() { return settings_; }
    TDBCSVLookup &Facade() { return facade_; }
    void SetPrompts(std::unique_ptr<LookupPrompts> prompts) { prompts_ = std::move(prompts); }
    // The last reference (the reference box of the reference dialog).
    std::string &Reference() { return reference_; }
    // Messages for the operator since the last call began.
    const std::vector<std::string> &Messages() const { return messages_; }
    // The error of the last settings load that could not open the source.
    const std::string &LoadError() const { return loadError_; }

    std::mutex mutex;

private:
    void ApplyLookupOptions();
    qmxkit::Answer RunReference(int symbology, const std::string &data, bool display);
    void Notify(const std::string &message);

    LookupSettings settings_;
    TDBCSVLookup facade_;
    std::unique_ptr<LookupPrompts> prompts_;
    std::string settingsFile_;
    std::string reference_;
    std::vector<std::string> messages_;
    std::string loadError_;
    bool display_ = false;
};
