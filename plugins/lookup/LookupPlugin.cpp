#include "LookupPlugin.h"

#include "Connection.h"
#include "IniFiles.h"
#include "LookupSources.h"
#include "SettingsBounds.h"
#include "SettingsTrust.h"
#include "TextFormat.h"

#include <QFile>

#include <sys/stat.h>

#include <cstdio>

namespace {

std::string Fmt(const char *format, std::initializer_list<std::string> args)
{
    QList<FormatArg> list;
    for (const std::string &a : args)
        list << FormatArg(ToQ(a));
    return FromQ(Format(QString::fromLatin1(format), list));
}

}  // namespace

TLookupPlugin::TLookupPlugin() : facade_(settings_), prompts_(std::make_unique<LookupPrompts>())
{
    facade_.notify = [this](const std::string &m) { Notify(m); };
    log = [](const std::string &line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
}

// A settings file written by hand keeps the mode it was given until the
// plug-in saves it; meanwhile other users can read the password in it.
QString TLookupPlugin::PasswordWarning() const
{
    if (settingsFile_.empty() || !HoldsPassword(ToQ(settings_.ConnectionStr)))
        return {};
    struct stat st;
    if (::stat(settingsFile_.c_str(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return {};
    return QStringLiteral("Lookup: warning: the settings file \"%1\" holds a database password and other users can "
                          "read it (mode %2); it is made readable by its owner only at the next save of the settings")
        .arg(PathQ(settingsFile_))
        .arg(static_cast<unsigned>(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
}

void TLookupPlugin::WarnIfPasswordReadable(const std::string &file)
{
    if (warnedFiles_.count(file))
        return;
    const QString warning = PasswordWarning();
    if (warning.isEmpty())
        return;
    warnedFiles_.insert(file);
    if (log)
        log(warning.toStdString());
}

void TLookupPlugin::Notify(const std::string &message)
{
    // Every message is shown, on live scans too: only kept, a duplicate key
    // or a failed update would go unnoticed.
    messages_.push_back(message);
    prompts_->Message(message);
}

int TLookupPlugin::Configure(int action, const std::string &settingsFile)
{
    switch (action) {
    case pcaLoadSettings:
        LoadSettings(settingsFile);
        // A host without windows (tallyman) hears of a source that could
        // not be opened, or would answer "Not Found" for every code.
        return loadError_.empty() || loadErrorShown_ ? 0 : kSourceNotOpened;
    case pcaShowDialog: prompts_->ShowSettings(); return 0;
    case pcaReset: ResetSettings(settingsFile); return 0;
    default: return -1;
    }
}

void TLookupPlugin::ApplyLookupOptions()
{
    facade_.SetOptions(settings_.LookupField, settings_.LogField, settings_.LookupFlags(), settings_.OrderDescending,
                       settings_.OrderByField);
}

void TLookupPlugin::SetUpRecordView()
{
    if (settings_.LookupField.empty())
        return;
    recordView_.SetFields(settings_.FieldNames, settings_.LookupField, facade_.UseCSV(), insertEnabled_);
    ApplyLookupOptions();
}

void TLookupPlugin::LoadSettings(const std::string &file)
{
    settingsFile_ = file;
    // One read: the keys below and the judgement of whether they may choose
    // the source come from the same bytes.
    TIniFile ini = SettingsIniReadOnce(file);
    TBoundedSettings bounded(ini);
    settings_.LoadOptions(bounded);
    // Said once a load, not at every code: the values refused cost nothing
    // more, and a refused result format answers its reason at each lookup.
    if (const QString report = bounded.Report(QStringLiteral("Lookup")); !report.isEmpty() && log)
        log(FromQ(report));
    WarnIfPasswordReadable(file);
    // The source is written into (new records) and an ODBC driver is a
    // library loaded: a settings file another operator wrote does not
    // choose it; the example stands in.
    const bool mayChoose = SettingsMayChoose(ini, [this](const QString &text) {
        if (log)
            log("Lookup: " + text.toStdString());
    });
    if (!mayChoose) {
        settings_.LocalFileName.clear();
        settings_.ConnectionStr.clear();
    }
    loadError_.clear();
    facade_.CloseLookup();
    held_.reset();
    settings_.FieldNames.clear();
    settings_.Ticked.clear();
    tables_.clear();
    insertEnabled_ = true;
    try {
        bool open = false;
        if (!settings_.LocalFileName.empty() && settings_.LocalIsCSV()) {
            // The settings file's log field comes back after the CSV file
            // emptied it (every found CSV lookup then refuses it), as read.
            const std::string logField = settings_.LogField;
            facade_.OpenCSV(settings_.LocalFileName, settings_.CustomDelimChar, settings_.FieldNamesInFirstRecord,
                            settings_.CustomQuoteChar);
            settings_.LogField = logField;
            open = true;
        } else {
            if (!settings_.LocalFileName.empty()) {
                const FileSource source = ConnectionStringForFile(settings_.LocalFileName);
                if (source.connection.empty())
                    throw std::runtime_error(source.message.empty() ? "No database file" : source.message);
                settings_.ConnectionStr = source.connection;
                insertEnabled_ = source.insertEnabled;
            }
            // A file where other users can put files (the example of the
            // folder all users share, as settings saved it, among them):
            // judged on its one open, never opened by its name.
            const MigrationFolders folders = Folders();
            const QString shared = SharedTableFileOf(settings_.ConnectionStr, folders);
            if (!shared.isEmpty() || settings_.ConnectionStr.empty()) {
                TIniFile none{QString()};
                Migrated migrated = shared.isEmpty() ? MigrateDatabaseSettings(mayChoose ? ini : none, folders)
                                                     : SharedTableSource(shared, folders);
                if (!migrated.passedOver.empty() && log)
                    log("Lookup: " + migrated.passedOver);
                held_ = std::move(migrated.held);
                // A refused table file: the connection that named it stays,
                // so that the refusal names the database it refused.
                if (migrated.connection.empty() && !migrated.message.empty())
                    throw std::runtime_error(migrated.message);
                settings_.ConnectionStr = migrated.connection;
                if (shared.isEmpty())
                    settings_.TableName = migrated.table;
                insertEnabled_ = migrated.insertEnabled;
            }
            if (!settings_.ConnectionStr.empty()) {
                tables_ = TSqlLookup::GetTableNames(settings_.ConnectionStr);
                if (settings_.TableName.empty() && !tables_.empty())
                    settings_.TableName = tables_.front();
                // A database without the table looks nothing up: said now,
                // not as "Not Found" for every code.
                if (settings_.TableName.empty())
                    throw std::runtime_error("The database \"" + FromQ(DisplayName(ToQ(settings_.ConnectionStr)))
                                             + "\" holds no table");
                facade_.OpenDatabase(settings_.ConnectionStr, settings_.TableName);
                std::vector<std::string> names;
                facade_.GetFieldNames(names);
                settings_.FieldNames = names;
                open = true;
            }
        }
        if (open) {
            settings_.LoadSourceFields(ini);
            SetUpRecordView();
        }
    } catch (const std::exception &e) {
        DatabaseErrorPrompt(e.what());
    }
}

void TLookupPlugin::DatabaseErrorPrompt(const std::string &error)
{
    // The source is named without its password.
    const std::string source = settings_.LocalFileName.empty() ? FromQ(DisplayName(ToQ(settings_.ConnectionStr)))
                                                               : PathText(settings_.LocalFileName);
    loadError_ = error;
    loadErrorShown_ = false;
    const std::string question =
        Fmt("An error occurred whilst trying to initialise database \"%s\".Do you want to try to access this database "
            "the next time you start up this software? (Press \"Ignore\" to pretend the error never happened)",
            {source})
        + "\n\n" + error;
    const LookupPrompts::DatabaseAnswer answer = prompts_->DatabaseError(question);
    loadErrorShown_ = answer != LookupPrompts::DatabaseAnswer::unasked;
    switch (answer) {
    case LookupPrompts::DatabaseAnswer::unasked:
        Notify(Fmt("An error occurred whilst trying to initialise database \"%s\".", {source}) + "\n\n" + error);
        break;
    case LookupPrompts::DatabaseAnswer::no: {
        // Not to be tried again: the source leaves the settings file now, so
        // the next start does not meet the same error.
        settings_.ConnectionStr.clear();
        settings_.LocalFileName.clear();
        settings_.TableName.clear();
        TIniFile ini = SettingsIni(settingsFile_);
        ini.BeginUpdate();
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("ConnectionStr"), QString());
        ini.DeleteKey(QStringLiteral("Database"), QStringLiteral("LocalFileName"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("TableName"), QString());
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("DatabaseName"), QString());
        ini.EndUpdate();
        break;
    }
    case LookupPrompts::DatabaseAnswer::yes:
    case LookupPrompts::DatabaseAnswer::ignore:
        // Yes keeps the source for the next start; Ignore changes nothing.
        break;
    }
}

std::string TLookupPlugin::SaveSettings(const std::string &file)
{
    TIniFile ini = SettingsIni(file);
    ini.BeginUpdate();
    const bool values = settings_.Save(ini);
    const QString refused = ini.LastError();
    if (ini.EndUpdate() && values)
        return {};
    const std::string failure = "The lookup settings were not saved ("
                                + FromQ(ini.LastError().isEmpty() ? refused : ini.LastError())
                                + "): the lookup goes on with the settings that file holds";
    LoadSettings(file);
    return failure;
}

void TLookupPlugin::ResetSettings(const std::string &file)
{
    TIniFile ini = SettingsIni(file);
    if (!prompts_->Confirm("Are you sure you want to reset all the lookup settings ?"))
        return;
    LookupSettings::EraseSections(ini);
    if (prompts_->Confirm("Are you sure you want to reset parsing defaults?"))
        TParsingOptions::Erase(ini);
    LoadSettings(file);
}

qmxkit::Answer TLookupPlugin::Run(int symbology, const std::string &data, int display)
{
    messages_.clear();
    display_ = display != 0;
    if (display_)
        prompts_->ShowRecordView();
    qmxkit::Answer answer;
    if (symbology < 0 || symbology > 7)
        return answer;
    if (settings_.PromptForRef) {
        answer = RunReference(symbology, data, display_);
        if (display_) {
            recordView_.ShowCurrentRecord();
            prompts_->RecordViewChanged();
        }
        return answer;
    }
    const std::string key = settings_.Parsing.ParseData(data, symbology);
    const bool found = facade_.Lookup(key, display_);
    try {
        return Answered(found, key);
    } catch (const EResultFormat &refused) {
        // Never an empty answer without a word: the code fails, and its
        // output says why. A code not found shows no record of an earlier one.
        if (display_ && !found) {
            recordView_.ClearRecord();
            prompts_->RecordViewChanged();
        }
        answer.result = -1;
        answer.output = refused.what();
        answer.description = settings_.Desc;
        return answer;
    }
}

qmxkit::Answer TLookupPlugin::Answered(bool found, const std::string &key)
{
    qmxkit::Answer answer;
    std::string output;
    if (found) {
        facade_.UpdateLogField(key, settings_.LogFound);
        if (display_) {
            recordView_.ShowCurrentRecord();
            prompts_->RecordViewChanged();
        }
        output = facade_.FormatResult();
        answer.result = settings_.BlankError && facade_.AllBlank() ? -1 : 1;
    } else {
        if (display_) {
            if (settings_.InsertNew && insertEnabled_
                && prompts_->Confirm(Fmt("%s. Do you want to insert a new record?", {facade_.FormatResult()})))
                recordView_.NewRecord(key);
            else
                recordView_.ClearRecord();
            prompts_->RecordViewChanged();
        }
        if (!settings_.ReturnNotFound)
            return answer;
        answer.result = settings_.NotFoundError ? -1 : 1;
        output = facade_.FormatResult();
    }
    answer.output = output;
    answer.description = settings_.Desc;
    return answer;
}

qmxkit::Answer TLookupPlugin::RunReference(int symbology, const std::string &data, bool display)
{
    qmxkit::Answer answer;
    if (!display || reference_.empty()) {
        std::string reference = reference_;
        if (!prompts_->AskReference(reference))
            return answer;
        reference_ = reference;
        references_.Add(reference);
    }
    const std::string barcode = settings_.Parsing.ParseData(data, symbology);
    const std::string reference = reference_;
    const auto fields = settings_.CheckedFields();
    if (facade_.Lookup(reference, false)) {
        bool allBlank = true;
        std::string field;
        facade_.MatchField(barcode, allBlank, field);
        if (!field.empty()) {
            facade_.UpdateLogField(reference, settings_.LogFound);
            answer.output = Fmt("Reference \"%s\" matched \"%s\" in \"%s\"", {reference, barcode, field});
            answer.description = Fmt("Matched: %s", {field});
            answer.result = 1;
        } else if (allBlank) {
            std::string chosen;
            if (!display && settings_.InsertNew
                && prompts_->ChooseField("Update Reference",
                                         Fmt("Choose field to update for reference \"%s\"", {reference}), fields,
                                         chosen)) {
                facade_.UpdateField(chosen, barcode);
                facade_.UpdateLogField(reference, settings_.LogNewRec);
                answer.output = Fmt("Reference \"%s\" updated: field \"%s\" = \"%s\"", {reference, chosen, barcode});
                answer.description = "Updated";
                answer.result = 1;
            } else {
                answer.output = Fmt("Reference \"%s\" found, but all fields are empty", {reference});
                answer.description = "Blank";
                answer.result = settings_.BlankError ? -1 : 1;
            }
        } else {
            facade_.UpdateLogField(reference, settings_.LogMismatch);
            answer.output = Fmt("Reference \"%s\" found, but barcode \"%s\" does not match", {reference, barcode});
            answer.description = "Mismatch";
            answer.result = -1;
        }
    } else if (settings_.InsertNew) {
        std::string chosen;
        if (!prompts_->ChooseField("New Reference", Fmt("Choose field to set for new reference \"%s\"", {reference}),
                                   fields, chosen))
            return answer;
        facade_.InsertReference(reference, chosen, barcode);
        facade_.UpdateLogField(reference, settings_.LogNewRec);
        answer.output =
            Fmt("New record added for reference \"%s\": field \"%s\" = \"%s\"", {reference, chosen, barcode});
        answer.description = "Added record";
        answer.result = 1;
    } else {
        answer.output = Fmt("Reference \"%s\" not found", {reference});
        answer.description = "Not Found";
        answer.result = -1;
    }
    return answer;
}
