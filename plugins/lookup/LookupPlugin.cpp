#include "LookupPlugin.h"

#include "Connection.h"
#include "IniFiles.h"
#include "TextFormat.h"
#include "qmxkit_gui.h"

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
}

void TLookupPlugin::Notify(const std::string &message)
{
    messages_.push_back(message);
    // A live scan is never held up by a message box; a host that asks for
    // the result to be shown gets the messages in boxes.
    if (display_)
        qmxkit::message_box("Lookup", message, qmxkit::BoxIcon::information);
}

int TLookupPlugin::Configure(int action, const std::string &settingsFile)
{
    switch (action) {
    case pcaLoadSettings: LoadSettings(settingsFile); return 0;
    case pcaShowDialog: return 0;
    case pcaReset: ResetSettings(settingsFile); return 0;
    default: return -1;
    }
}

void TLookupPlugin::ApplyLookupOptions()
{
    facade_.SetOptions(settings_.LookupField, settings_.LogField, settings_.LookupFlags(), settings_.OrderDescending,
                       settings_.OrderByField);
}

void TLookupPlugin::LoadSettings(const std::string &file)
{
    settingsFile_ = file;
    const TIniFile ini(ToQ(file));
    settings_.LoadOptions(ini);
    loadError_.clear();
    facade_.CloseLookup();
    settings_.FieldNames.clear();
    settings_.Ticked.clear();
    try {
        bool open = false;
        if (!settings_.LocalFileName.empty() && settings_.LocalIsCSV()) {
            facade_.OpenCSV(settings_.LocalFileName, settings_.CustomDelimChar, settings_.FieldNamesInFirstRecord,
                            settings_.CustomQuoteChar);
            // The settings file's log field comes back after the CSV file
            // emptied it (every found CSV lookup then refuses it).
            settings_.LogField =
                FromQ(ini.ReadString(QStringLiteral("Database"), QStringLiteral("LogField"), QString()));
            open = true;
        } else if (!settings_.LocalFileName.empty()) {
            throw std::runtime_error("The local file \"" + settings_.LocalFileName + "\" is no CSV or text file");
        } else if (!settings_.ConnectionStr.empty()) {
            if (settings_.TableName.empty()) {
                const std::vector<std::string> tables = TSqlLookup::GetTableNames(settings_.ConnectionStr);
                if (!tables.empty())
                    settings_.TableName = tables.front();
            }
            facade_.OpenDatabase(settings_.ConnectionStr, settings_.TableName);
            std::vector<std::string> names;
            facade_.GetFieldNames(names);
            settings_.FieldNames = names;
            open = true;
        }
        if (open) {
            settings_.LoadSourceFields(ini);
            if (!settings_.LookupField.empty())
                ApplyLookupOptions();
        }
    } catch (const std::exception &e) {
        // The settings window asks whether to try this database again; the
        // source is named without its password.
        const std::string source = settings_.LocalFileName.empty() ? FromQ(DisplayName(ToQ(settings_.ConnectionStr)))
                                                                   : settings_.LocalFileName;
        loadError_ = e.what();
        Notify(Fmt("An error occurred whilst trying to initialise database \"%s\".", {source}) + "\n\n" + loadError_);
    }
}

void TLookupPlugin::SaveSettings(const std::string &file)
{
    TIniFile ini(ToQ(file));
    settings_.Save(ini);
}

void TLookupPlugin::ResetSettings(const std::string &file)
{
    TIniFile ini(ToQ(file));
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
    qmxkit::Answer answer;
    if (symbology < 0 || symbology > 7)
        return answer;
    if (settings_.PromptForRef)
        return RunReference(symbology, data, display_);
    const std::string key = settings_.Parsing.ParseData(data, symbology);
    const bool found = facade_.Lookup(key, display_);
    std::string output;
    if (found) {
        facade_.UpdateLogField(key, settings_.LogFound);
        output = facade_.FormatResult();
        answer.result = settings_.BlankError && facade_.AllBlank() ? -1 : 1;
    } else {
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
