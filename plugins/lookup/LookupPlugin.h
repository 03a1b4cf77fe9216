// The lookup plug-in behind its entries: loads its settings, opens the
// configured source, and answers each decoded symbol with the formatted
// record it finds (or checks a scanned barcode against a reference the
// operator gives, in the reference mode).
#pragma once

#include "LookupSources.h"
#include "LookupWindowsRules.h"
#include "dbcsv.h"
#include "qmxkit.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the plug-in asks and tells the operator. The dialogs answer these on
// a GUI host's user-interface thread; without them a reference or field
// choice counts as cancelled, a question as answered OK, a database error is
// only reported and a message is only kept (Messages()).
class LookupPrompts {
public:
    enum class DatabaseAnswer { unasked, yes, no, ignore };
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
    // The database error question (Yes, No, Ignore).
    virtual DatabaseAnswer DatabaseError(const std::string & /*text*/) { return DatabaseAnswer::unasked; }
    // A message for the operator (a plain message box).
    virtual void Message(const std::string & /*text*/) {}
    // A call with display: the record view is shown, or redrawn.
    virtual void ShowRecordView() {}
    virtual void RecordViewChanged() {}
    // The host's "Configure" (action 1): the settings window.
    virtual void ShowSettings() {}
};

class TLookupPlugin {
public:
    TLookupPlugin();

    // What the load answers when the source could not be opened and the
    // operator was not asked about it in a window (the reason went to the
    // standard error).
    static constexpr int kSourceNotOpened = 1;

    // PlugInConfigure: 0 load, 1 show the settings window, 2 reset; 0 done
    // (kSourceNotOpened: see there), -1 for any other action.
    int Configure(int action, const std::string &settingsFile);
    qmxkit::Answer Run(int symbology, const std::string &data, int display);

    void LoadSettings(const std::string &file);
    // Empty when the file was written; else the text for the operator, which
    // names the file and the reason, and the settings in force are the
    // file's again.
    std::string SaveSettings(const std::string &file);
    void ResetSettings(const std::string &file);

    LookupSettings &Settings() { return settings_; }
    TDBCSVLookup &Facade() { return facade_; }
    void SetPrompts(std::unique_ptr<LookupPrompts> prompts) { prompts_ = std::move(prompts); }
    LookupPrompts &Prompts() { return *prompts_; }
    TRecordView &RecordView() { return recordView_; }
    TReferenceList &References() { return references_; }
    // The settings file of the last load.
    const std::string &SettingsFile() const { return settingsFile_; }
    // The tables of the open connection.
    std::vector<std::string> &Tables() { return tables_; }
    // New records can be added to the source (not to a read-only one).
    bool InsertEnabled() const { return insertEnabled_; }
    void SetInsertEnabled(bool enabled) { insertEnabled_ = enabled; }
    // Where older settings find the example database: the host's folders
    // as they are at each load, unless set.
    void SetMigrationFolders(MigrationFolders folders) { folders_ = std::move(folders); }
    MigrationFolders Folders() const { return folders_ ? *folders_ : DefaultMigrationFolders(); }
    // The source's field names into the settings and the lookup options to
    // the facade; SetUpRecordView gives the record view the fields and, once
    // there is a lookup field, applies the options too.
    void ApplyLookupOptions();
    void SetUpRecordView();
    // The last reference (the reference box of the reference dialog).
    std::string &Reference() { return reference_; }
    // Messages for the operator since the last call began (each one is also
    // shown through the prompter, on live scans too).
    const std::vector<std::string> &Messages() const { return messages_; }
    // The error of the last settings load that could not open the source.
    const std::string &LoadError() const { return loadError_; }
    // The settings file holds a connection password and other users can
    // read it: the warning for the operator (logged once per file at a load,
    // shown in the settings window); empty otherwise.
    QString PasswordWarning() const;

    std::mutex mutex;

    // Where the plug-in logs: a line to standard error, as the hosts' plug-in
    // loader logs.
    std::function<void(const std::string &)> log;

private:
    void DatabaseErrorPrompt(const std::string &error);
    qmxkit::Answer RunReference(int symbology, const std::string &data, bool display);
    // The answer of a lookup made; throws EResultFormat when its result
    // format is refused.
    qmxkit::Answer Answered(bool found, const std::string &key);
    void Notify(const std::string &message);
    void WarnIfPasswordReadable(const std::string &file);

    LookupSettings settings_;
    TDBCSVLookup facade_;
    std::unique_ptr<LookupPrompts> prompts_;
    std::string settingsFile_;
    std::string reference_;
    std::vector<std::string> messages_;
    std::string loadError_;
    bool loadErrorShown_ = false;  // the operator answered the load error in a window
    bool display_ = false;
    TRecordView recordView_{facade_};
    TReferenceList references_;
    std::vector<std::string> tables_;
    bool insertEnabled_ = true;
    std::optional<MigrationFolders> folders_;
    std::set<std::string> warnedFiles_;  // each file's readable password is logged once
    // The common folder's table file the source reads, held from the load
    // that judged it until the next load.
    std::shared_ptr<THeldSQLiteFile> held_;
};
