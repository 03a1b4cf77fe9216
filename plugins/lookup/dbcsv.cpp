/*
 * Routes each lookup operation to the CSV lookup or the database lookup, whichever of OpenCSV and
 * OpenDatabase ran last, and turns the outcome into the plug-in's result text. The database lookup
 * is created on first use and kept across opens. Before a database lookup or match, the current
 * settings are copied into it so it works with the latest ones. Lookup stores the key and the
 * found flag that FormatResult later reads, so FormatResult always describes the most recent
 * Lookup.
 */
#include "dbcsv.h"

#include "TextFormat.h"

#include <algorithm>

TDBCSVLookup::TDBCSVLookup(LookupSettings &settings) : settings_(settings) {}

TSqlLookup &TDBCSVLookup::DatabaseLookup()
{
    if (!sql_) {
        sql_ = std::make_unique<TSqlLookup>();
        // Goes through this object's notify at the moment of the message, so a handler assigned
        // after the database lookup was created still receives it.
        sql_->notify = [this](const std::string &m) {
            if (notify)
                notify(m);
        };
    }
    return *sql_;
}

void TDBCSVLookup::PassSettings()
{
    TSqlLookup &sql = DatabaseLookup();
    sql.settings.resultFields = settings_.CheckedFields();
    sql.settings.blankMessage = settings_.BlankDescMsg;
    sql.settings.warnOnDuplicates = settings_.WarnOnDuplicates;
    sql.settings.warnNoIndex = settings_.WarnNoIndex;
    sql.settings.spaceColumnDelimiter = settings_.SQLSpaceColDelim;
    sql.settings.newRecordLogValue = settings_.LogNewRec;
}

bool TDBCSVLookup::Lookup(const std::string &key, bool show)
{
    bool found = false;
    // With CSV selected but no file open, or with no database lookup created yet, nothing is
    // searched and found stays false.
    if (useCSV_) {
        if (csv_)
            found = csv_->Search(key);
    } else if (sql_) {
        PassSettings();
        found = sql_->Lookup(key, show);
    }
    // Stored even when nothing was found, so FormatResult reports "not found" for this key.
    key_ = key;
    found_ = found;
    return found;
}

std::string TDBCSVLookup::FormatResult()
{
    std::string format, values, duplicates;
    if (found_) {
        format = settings_.FormatFound;
        if (useCSV_) {
            allBlank_ = true;
            bool first = true;
            // A ticked field missing from the file counts as empty. Values are joined by commas,
            // with the blank message for each empty one: ticked "Name","Qty" with Qty empty and
            // the message "(blank)" give "Bob,(blank)", and allBlank_ becomes false. With no
            // ticked fields allBlank_ stays true.
            for (const std::string &name : settings_.CheckedFields()) {
                const auto &names = csv_->FieldNames();
                const auto it = std::find(names.begin(), names.end(), name);
                const std::string value =
                    it == names.end() ? std::string() : csv_->GetFieldValue(static_cast<int>(it - names.begin()));
                if (!first)
                    values += ",";
                first = false;
                if (value.empty())
                    values += settings_.BlankDescMsg;
                else {
                    values += value;
                    allBlank_ = false;
                }
            }
        } else {
            values = sql_->GetLastResult();
            allBlank_ = sql_->AllBlank();
            // Only two or more matching records fill the duplicates part; three matches give "3
            // matches".
            if (sql_->RecordCount() >= 2)
                duplicates = FromQ(Format(QStringLiteral("%d matches"), {sql_->RecordCount()}));
        }
    } else {
        format = settings_.FormatNotFound;
        values = settings_.NotFoundMsg;
    }
    std::string database;
    if (useCSV_)
        database = PathText(csv_ ? csv_->FileName() : settings_.LocalFileName);
    else
        database = sql_ ? sql_->DatabaseName() : std::string();
    return ApplyResultFormat(format, {database, settings_.TableName, settings_.LookupField, key_,
                                      settings_.CheckedFieldNames(","), duplicates, values});
}

void TDBCSVLookup::MatchField(const std::string &barcode, bool &allBlank, std::string &field)
{
    if (useCSV_)
        throw ENotForCSV("'Prompt for Reference' is not implemented for CSV");
    PassSettings();
    DatabaseLookup().MatchField(barcode, allBlank, field);
}

bool TDBCSVLookup::InsertReference(const std::string &reference, const std::string &field, const std::string &barcode)
{
    if (useCSV_)
        throw ENotForCSV("'Insert New Reference' is not implemented for CSV");
    return DatabaseLookup().InsertReference(reference, field, barcode);
}

bool TDBCSVLookup::UpdateField(const std::string &field, const std::string &value)
{
    if (useCSV_)
        throw ENotForCSV("'Update Field' is not implemented for CSV");
    return DatabaseLookup().UpdateField(field, value);
}

void TDBCSVLookup::UpdateLogField(const std::string &key, const std::string &value)
{
    // This returns before the CSV check, so with no log field set the call does nothing for either
    // source. The throw is reached only when a log field was set after OpenCSV cleared it.
    if (settings_.LogField.empty())
        return;
    if (useCSV_)
        throw ENotForCSV("'Log Field' is not implemented for CSV");
    DatabaseLookup().UpdateLogField(settings_.LogField, key, value);
}

void TDBCSVLookup::FillFieldLists()
{
    std::vector<std::string> names;
    GetFieldNames(names);
    settings_.FieldNames = names;
    // Every field starts unticked, one flag per name, so the two lists stay the same length.
    settings_.Ticked.assign(names.size(), false);
}

void TDBCSVLookup::OpenCSV(const std::string &file, const std::string &delimiter, bool namesInFirstRecord,
                           const std::string &quote)
{
    useCSV_ = true;
    // If the constructor below throws, no CSV lookup remains while useCSV_ is still true, and
    // later lookups find nothing.
    csv_.reset();
    csv_ = std::make_unique<TCSVLookup>(file, -1, namesInFirstRecord, quote, delimiter);
    FillFieldLists();
    // A CSV file has no log field.
    settings_.LogField.clear();
}

bool TDBCSVLookup::OpenDatabase(const std::string &connection, const std::string &table)
{
    useCSV_ = false;
    csv_.reset();
    // Makes sure sql_ exists before Open is called through it.
    DatabaseLookup();
    return sql_->Open(connection, table);
}

void TDBCSVLookup::SetOptions(const std::string &lookupField, const std::string &logField, int flags, bool descending,
                              const std::string &orderByField)
{
    if (useCSV_) {
        if (csv_) {
            // Bit 1 of flags turns on ignoring case and bit 2 turns on partial matching. A lookup
            // field that is not in the file gives index -1.
            csv_->ignoreCase = flags & 1;
            csv_->partialMatch = flags & 2;
            const auto &names = csv_->FieldNames();
            const auto it = std::find(names.begin(), names.end(), lookupField);
            csv_->SetIndexField(it == names.end() ? -1 : static_cast<int>(it - names.begin()));
        }
    } else {
        TSqlLookup &sql = DatabaseLookup();
        PassSettings();
        sql.SetOptions(lookupField, logField, flags, descending, orderByField);
        // Runs after SetOptions so the index check uses the lookup field just set.
        sql.CheckIndex(lookupField);
    }
    lookupField_ = lookupField;
}

void TDBCSVLookup::RenameField(int index, const std::string &name)
{
    if (!useCSV_ || !csv_)
        return;
    const std::string old = csv_->GetFieldName(index);
    csv_->SetFieldName(index, name);
    // The name in force is the one the schema file holds.
    if (std::string why; !csv_->SaveSchema(&why)) {
        // Puts the old name back so the name in memory matches the name the schema file still
        // holds.
        csv_->SetFieldName(index, old);
        throw std::runtime_error("The field name \"" + name + "\" was not saved: " + why);
    }
    // FillFieldLists clears the ticks, so they are saved first. After the refill the list is
    // resized to the new field count, and any added entries start unticked.
    const std::vector<bool> ticks = settings_.Ticked;
    FillFieldLists();
    settings_.Ticked = ticks;
    settings_.Ticked.resize(settings_.FieldNames.size(), false);
}

int TDBCSVLookup::GetFieldNames(std::vector<std::string> &names)
{
    names.clear();
    if (useCSV_) {
        if (csv_)
            names = csv_->FieldNames();
        return static_cast<int>(names.size());
    }
    return DatabaseLookup().GetFieldNames(names);
}

int TDBCSVLookup::GetRecordValues(std::vector<std::string> &values)
{
    values.clear();
    if (useCSV_) {
        if (csv_)
            for (int i = 0; i < csv_->FieldCount(); ++i)
                values.push_back(csv_->GetFieldValue(i));
        return static_cast<int>(values.size());
    }
    return DatabaseLookup().GetRecordValues(values);
}

void TDBCSVLookup::CloseLookup()
{
    // The database lookup object is kept and only disconnected, while the CSV lookup is destroyed.
    // useCSV_ keeps its value.
    if (sql_)
        sql_->Close();
    csv_.reset();
}

std::string TDBCSVLookup::GetStatusText() const
{
    if (useCSV_)
        return csv_ ? csv_->GetStatusText() : std::string();
    return sql_ ? sql_->GetStatusText() : std::string();
}
