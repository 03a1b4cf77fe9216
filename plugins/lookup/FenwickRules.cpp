/*
 * Holds the state of the delivery-date lookup plug-in: settings read from and written to an INI
 * file, a CSV table indexed by key, the ticked result fields, and the rules that turn a scanned
 * symbol into an answer. Run checks the symbol, takes out the key, and LookupKey formats it and
 * searches the table. Found then takes the chosen date AI less the cutoff days held in the last
 * ticked field. LoadSettings opens the table, so no lookup can find anything before a load. The
 * window's setters change settings_, then reopen or reindex the table, and View gathers everything
 * for drawing.
 */
#include "FenwickRules.h"

#include "AIutils.h"
#include "Clock.h"
#include "DateTexts.h"
#include "IniFiles.h"
#include "LookupSettings.h"
#include "SettingsBounds.h"
#include "SettingsPath.h"
#include "SettingsTrust.h"

#include <QDate>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

const QString kFenwick = QStringLiteral("Fenwick");
const QString kSettings = QStringLiteral("Settings");
const QString kResFields = QStringLiteral("ResFields");
// The INI section for the parsing options that are applied to every key.
const QString kParsing = QStringLiteral("Parsing.C128");

// The value is read as raw bytes, so the text keeps the bytes the file holds. def is returned when
// the key is absent.
std::string ReadText(TBoundedSettings &ini, const QString &section, const char *key, const std::string &def)
{
    const QByteArray raw =
        ini.Raw(section, QString::fromLatin1(key), QByteArray(def.data(), static_cast<qsizetype>(def.size())));
    return std::string(raw.constData(), static_cast<size_t>(raw.size()));
}

void WriteText(TIniFile &ini, const QString &section, const char *key, const std::string &value)
{
    ini.WriteRaw(section, QString::fromLatin1(key), QByteArray(value.data(), static_cast<qsizetype>(value.size())));
}

// A whole number as the settings and the data file hold it (blanks around
// it allowed); false for anything else.
bool WholeNumber(const std::string &text, long &value)
{
    // Only spaces count as blanks. An empty or all-blank text is not a number.
    const size_t from = text.find_first_not_of(' ');
    const size_t to = text.find_last_not_of(' ');
    if (from == std::string::npos)
        return false;
    const char *first = text.data() + from;
    const char *last = text.data() + to + 1;
    // std::from_chars does not accept a leading '+', so it is skipped by hand. A lone "+" or "+-5"
    // keeps the '+' and fails. Example: " +12 " gives 12.
    if (*first == '+' && first + 1 != last && first[1] != '-')
        ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole trimmed text must be used up, so "12a" fails. A value too large for long also
    // fails, because from_chars reports it as an error.
    return error == std::errc() && end == last && first != last;
}

int Compare(const QDate &a, const QDate &b)
{
    return a < b ? -1 : a == b ? 0 : 1;
}

QDate DayCountToDate(double dayCount)
{
    // The day count runs from 1899-12-30, and std::floor drops any fraction of a day. For example,
    // 2.5 gives two days after the base.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(dayCount)));
}

}  // namespace

QDate FenwickToday()
{
    return Now().date();
}

const std::vector<TFenwickDateAI> &FenwickDateAIs()
{
    // DateAIIndex is a position in this list, so its order must not change. The default 3 selects
    // AI 15.
    static const std::vector<TFenwickDateAI> items = {
        {"11", "Production date"},
        {"12", "Due date"},
        {"13", "Packaging date"},
        {"15", "Best before date"},
        {"16", "Sell by date"},
        {"17", "Expiration date"},
        {"4324", "Not before delivery date/time"},
        {"4325", "Not after delivery date/time"},
        {"4326", "Release date"},
        {"7003", "Expiration date and time"},
        {"7006", "First freeze date"},
        {"7007", "Harvest date"},
        {"7011", "Test by date"},
        {"8008", "Date and time of production"},
    };
    return items;
}

std::string FenwickDateAIItem(int index)
{
    // at() throws for an index outside the list.
    const TFenwickDateAI &item = FenwickDateAIs().at(static_cast<size_t>(index));
    return std::string(item.ai) + " \"" + item.title + "\"";
}

// The default prompts confirm every question and show no message.
TFenwick::TFenwick() : prompts_(std::make_shared<TFenwickPrompts>()) {}

void TFenwick::Notify(const std::string &message)
{
    // Every message is recorded for Messages(), even when none is shown.
    messages_.push_back(message);
    // A live scan is never held up by a box; a host that asks to see the
    // result, and the operator at the window, get the messages in boxes.
    if (display_ || interactive)
        prompts_->Message(message);
}

int TFenwick::Configure(int action, const std::string &settingsFile)
{
    // Messages() then holds only what this call reports.
    messages_.clear();
    switch (action) {
    case pcaLoadSettings: LoadSettings(settingsFile); return 0;
    case pcaShowDialog: showConfigure = true; return 0;
    case pcaReset:
        // ResetSettings writes to settingsFile_, so it must be set first.
        settingsFile_ = settingsFile;
        ResetSettings();
        return 0;
    default: return -1;
    }
}

void TFenwick::LoadSettings(const std::string &settingsFile)
{
    settingsFile_ = settingsFile;
    // One read: the data file is taken from the bytes judged.
    const TIniFile ini = TIniFile::ReadOnce(PathQ(settingsFile));
    TBoundedSettings bounded(ini);
    TFenwickSettings s;
    // The data file (and its field names beside it) is written from the
    // window: another operator's settings file does not choose it.
    if (SettingsMayChoose(ini))
        s.Filename = PathBytes(bounded.Text(kFenwick, QStringLiteral("Filename"), QString()));
    s.FieldNamesInFirstRecord = bounded.Flag(kFenwick, QStringLiteral("FieldNamesInFirstRecord"), false);
    // Its upper end is the data file's last field, judged once it is open.
    s.IndexField = bounded.Integer(kFenwick, QStringLiteral("IndexField"), 0, 0, TBoundedSettings::kTextMax);
    s.Description = ReadText(bounded, kFenwick, "Description", s.Description);
    s.IncludeFilename = bounded.Flag(kFenwick, QStringLiteral("IncludeFilename"), false);
    s.UseCustomDelimiter = bounded.Flag(kSettings, QStringLiteral("UseCustomDelimiter"), true);
    s.CustomDelimChar = ReadText(bounded, kSettings, "CustomDelimChar", s.CustomDelimChar);
    s.CustomQuoteChar = ReadText(bounded, kSettings, "CustomQuoteChar", s.CustomQuoteChar);
    s.ExtractGTIN = bounded.Flag(kSettings, QStringLiteral("ExtractGTIN"), true);
    // The range is bounded by the size of the date AI list, so the Found step's at() stays in
    // range.
    s.DateAIIndex =
        bounded.Integer(kSettings, QStringLiteral("DateAIIndex"), 3, 0, static_cast<int>(FenwickDateAIs().size()) - 1);
    s.NotFoundMsg = ReadText(bounded, kSettings, "NotFoundMsg", s.NotFoundMsg);
    s.MaxDelDays = ReadText(bounded, kSettings, "MaxDelDays", s.MaxDelDays);
    s.Parsing.LoadFromIni(bounded, kParsing, true);
    // Enabled is forced on whatever the file says, because this format always applies.
    s.Parsing.Enabled = true;
    settings_ = s;

    // The old table, its error, its ticks and its status are dropped first. A missing or non-file
    // path leaves them empty.
    table_.reset();
    tableError_.clear();
    ticked_.clear();
    status_.clear();
    if (!settings_.Filename.empty() && QFileInfo(PathQ(settings_.Filename)).isFile()) {
        OpenTable(false);
        // IndexField could only be checked against the field count once the file was open. An
        // index past the last field is reported and replaced by 0, and the index is rebuilt.
        if (table_ && settings_.IndexField >= table_->FieldCount()) {
            bounded.Refuse(QStringLiteral("[Fenwick] IndexField=%1 refused: the data file has %2 fields; 0 is used")
                               .arg(settings_.IndexField)
                               .arg(table_->FieldCount()));
            SetLookupField(0);
        }
        for (size_t i = 0; i < ticked_.size(); ++i)
            ticked_[i] = ini.ReadBool(kResFields, QStringLiteral("Result%1").arg(i), i == 1);
    }
    // Said once a load, as the lookup says its own.
    loadReport_ = FromQ(bounded.Report(QStringLiteral("Fenwick")));
    if (!loadReport_.empty()) {
        std::fprintf(stderr, "%s\n", loadReport_.c_str());
        std::fflush(stderr);
    }
}

bool TFenwick::SaveSettings(QString *error) const
{
    // A window shown before the host configured the plug-in has no file.
    if (settingsFile_.empty())
        return true;
    // BeginUpdate and EndUpdate turn all the writes below into one write of the file.
    TIniFile ini(PathQ(settingsFile_));
    ini.BeginUpdate();
    const TFenwickSettings &s = settings_;
    ini.WriteString(kFenwick, QStringLiteral("Filename"), PathQ(s.Filename));
    ini.WriteBool(kFenwick, QStringLiteral("FieldNamesInFirstRecord"), s.FieldNamesInFirstRecord);
    ini.WriteInteger(kFenwick, QStringLiteral("IndexField"), s.IndexField);
    WriteText(ini, kFenwick, "Description", s.Description);
    ini.WriteBool(kFenwick, QStringLiteral("IncludeFilename"), s.IncludeFilename);
    ini.WriteBool(kSettings, QStringLiteral("UseCustomDelimiter"), s.UseCustomDelimiter);
    WriteText(ini, kSettings, "CustomDelimChar", s.CustomDelimChar);
    WriteText(ini, kSettings, "CustomQuoteChar", s.CustomQuoteChar);
    ini.WriteBool(kSettings, QStringLiteral("ExtractGTIN"), s.ExtractGTIN);
    ini.WriteInteger(kSettings, QStringLiteral("DateAIIndex"), s.DateAIIndex);
    WriteText(ini, kSettings, "NotFoundMsg", s.NotFoundMsg);
    WriteText(ini, kSettings, "MaxDelDays", s.MaxDelDays);
    // One key per field of the current file: keys of a wider file before it
    // would tick fields that are not there.
    ini.EraseSection(kResFields);
    for (size_t i = 0; i < ticked_.size(); ++i)
        ini.WriteBool(kResFields, QStringLiteral("Result%1").arg(i), ticked_[i]);
    s.Parsing.SaveToIni(ini, kParsing);
    // Its format always applies here: there is no switch to store.
    ini.DeleteKey(kParsing, QStringLiteral("Enabled"));
    // On failure the file keeps what it held, and the reason goes to *error when it is given.
    if (ini.EndUpdate())
        return true;
    if (error)
        *error = ini.LastError();
    return false;
}

void TFenwick::ResetSettings()
{
    {
        // The block ends this writer before LoadSettings reads the file again.
        TIniFile ini(PathQ(settingsFile_));
        // One write: a full disk leaves the file as it was, and says so.
        ini.BeginUpdate();
        ini.EraseSection(kFenwick);
        ini.EraseSection(kResFields);
        ini.EraseSection(kSettings);
        // The parsing section is erased only on confirmation. The default prompts always confirm.
        if (prompts_->Confirm("Are you sure you want to reset parsing defaults?"))
            ini.EraseSection(kParsing);
        if (!ini.EndUpdate())
            Notify("The settings were not reset: " + FromQ(ini.LastError())
                   + ".\nThe settings the file holds stay in force.");
    }
    // Everything is read again, so the window shows the defaults and its next
    // save writes them instead of the values the reset was to remove.
    LoadSettings(settingsFile_);
}

// With custom delimiters only the first character of each setting is used, and an empty setting
// gives an empty string. Without them the delimiter is a comma and the quote is a double quote.
void TFenwick::OpenTable(bool tickDefaults)
{
    table_.reset();
    tableError_.clear();
    const std::string quote =
        settings_.UseCustomDelimiter ? settings_.CustomQuoteChar.substr(0, 1) : std::string("\"");
    const std::string delimiter =
        settings_.UseCustomDelimiter ? settings_.CustomDelimChar.substr(0, 1) : std::string(",");
    try {
        auto table = std::make_unique<TCSVLookup>(settings_.Filename, settings_.IndexField,
                                                  settings_.FieldNamesInFirstRecord, quote, delimiter);
        table->ignoreCase = true;
        // The lambda reads ExtractGTIN when the index is built, so changing that setting needs
        // RebuildIndex. With extraction on, a value with no GTIN found is indexed by its first 14
        // characters.
        table->indexKey = [this](const std::string &value) {
            if (!settings_.ExtractGTIN)
                return value;
            const std::string gtin = FindGTIN(value);
            return gtin.empty() ? value.substr(0, 14) : gtin;
        };
        table_ = std::move(table);
        // The status shows only while BuildIndex runs. It is cleared when the build succeeds.
        status_ = "Rebuilding index...";
        table_->BuildIndex();
        status_.clear();
    } catch (const std::exception &e) {
        tableError_ = e.what();
        Notify(e.what());
        ticked_.clear();
        return;
    }
    const size_t count = static_cast<size_t>(table_->FieldCount());
    // A newly chosen file starts with every field unticked. A reopen keeps the existing ticks,
    // unticks fields it adds and drops fields past the new count.
    if (tickDefaults)
        ticked_.assign(count, false);
    else
        ticked_.resize(count, false);
}

QString TFenwick::LoadDataFile(const std::string &fileName)
{
    // A path that cannot be stored returns the message and leaves Filename and the table as they
    // were.
    if (const QString refused = PathNotStorableMessage(QStringLiteral("Text/CSV file"), PathQ(fileName));
        !refused.isEmpty())
        return refused;
    settings_.Filename = fileName;
    OpenTable(true);
    // An open failure has already been reported through Notify.
    if (!table_)
        return {};
    // With fewer than three fields nothing is ticked, because Found needs the description and the
    // cutoff field.
    if (table_->FieldCount() < 3) {
        Notify("Not enough columns in file \"" + PathText(fileName)
               + "\": at least 3 required for GTIN, description, and date cutoff days");
        return {};
    }
    // Field 1 (the description) and the last field (the cutoff days) are ticked. Found reads the
    // last ticked field as the cutoff.
    ticked_[1] = true;
    ticked_.back() = true;
    return {};
}

void TFenwick::RebuildIndex()
{
    if (!table_)
        return;
    status_ = "Rebuilding index...";
    table_->BuildIndex();
    status_.clear();
}

void TFenwick::SetLookupField(int field)
{
    // Negative fields become 0. The upper end is not checked here.
    settings_.IndexField = std::max(0, field);
    if (table_)
        table_->SetIndexField(settings_.IndexField);
    RebuildIndex();
}

void TFenwick::SetFromFirstRecord(bool on)
{
    settings_.FieldNamesInFirstRecord = on;
    // Reopening the file reads the records and names again, because the header row changes both.
    // Existing ticks are kept.
    if (table_)
        OpenTable(false);
}

void TFenwick::SetTicked(int field, bool on)
{
    // A field outside the tick list is ignored.
    if (field >= 0 && field < static_cast<int>(ticked_.size()))
        ticked_[static_cast<size_t>(field)] = on;
}

void TFenwick::RenameField(int field, const std::string &name)
{
    if (table_)
        table_->SetFieldName(field, name);
}

bool TFenwick::SaveFieldNames(QString *error)
{
    if (!table_)
        return false;
    std::string why;
    if (table_->SaveSchema(&why))
        return true;
    if (error)
        *error = ToQ(why);
    // The names renamed in the window would stand only until the file is
    // read again: they go back to what the files hold now.
    OpenTable(false);
    return false;
}

void TFenwick::SetExtractGTIN(bool on)
{
    settings_.ExtractGTIN = on;
    // The index keys depend on ExtractGTIN, so they are built again.
    RebuildIndex();
}

void TFenwick::SetCustomDelimiters(bool use, const std::string &delimiter, const std::string &quote)
{
    settings_.UseCustomDelimiter = use;
    settings_.CustomDelimChar = delimiter;
    settings_.CustomQuoteChar = quote;
    // The file is parsed again with the new delimiter and quote, and only when a table is open.
    if (table_)
        OpenTable(false);
}

void TFenwick::SetParsing(int fixLen, const std::string &prefix, const std::string &padChar,
                          const std::string &suffix, int lTrunc, int fixedL, int rTrunc)
{
    TFormatOptions &p = settings_.Parsing;
    // FixLen is held to 0 to 2 and the truncation counts to 0 to 48. Prefix and suffix are cut to
    // 16 bytes after unescaping. An empty pad gives a space, and only the first character of the
    // pad is used.
    p.FixLen = std::clamp(fixLen, 0, 2);
    p.Prefix = UnescapeText(prefix).substr(0, 16);
    const std::string pad = UnescapeText(padChar);
    p.PadChar = pad.empty() ? ' ' : pad[0];
    p.Suffix = UnescapeText(suffix).substr(0, 16);
    p.LTrunc = std::clamp(lTrunc, 0, 48);
    p.FixedL = std::clamp(fixedL, 0, 48);
    p.RTrunc = std::clamp(rTrunc, 0, 48);
}

std::string TFenwick::StatusOfLine() const
{
    // A negative line means no record is current, and the not-found message is shown instead.
    if (table_ && table_->Line() >= 0)
        return "Line " + std::to_string(table_->Line());
    return settings_.NotFoundMsg;
}

void TFenwick::ShowLine(int line)
{
    if (!table_)
        return;
    table_->GoToLine(line);
    status_ = StatusOfLine();
}

void TFenwick::SelectIndex(int position)
{
    if (!table_)
        return;
    table_->GoToIndexPos(position);
    status_ = StatusOfLine();
}

void TFenwick::Navigate(Move move)
{
    if (!table_)
        return;
    switch (move) {
    // useIndexOrder_ chooses whether the moves follow the index or the file's line order.
    case Move::first: table_->First(useIndexOrder_); break;
    case Move::prior: table_->Prior(useIndexOrder_); break;
    case Move::next: table_->Next(useIndexOrder_); break;
    case Move::last: table_->Last(useIndexOrder_); break;
    }
    status_ = StatusOfLine();
}

TFenwick::Lookup TFenwick::LookupKey(const std::string &key)
{
    Lookup lookup;
    std::string text;
    try {
        // A formatting exception is reported and returns a lookup with empty text, which Run
        // answers with a default answer.
        text = settings_.Parsing.Format(key);
    } catch (const std::exception &e) {
        Notify("Exception whilst parsing key: " + key + ": \"" + e.what() + "\"");
        return lookup;
    }
    if (text.empty())
        return lookup;
    bool found = false;
    try {
        // With no table the search counts as not found, so the answer is the not-found message.
        found = table_ && table_->Search(text);
    } catch (const std::exception &e) {
        Notify("Exception whilst searching index for " + text + ": \"" + e.what() + "\"");
        found = false;
    }
    if (table_)
        status_ = StatusOfLine();
    if (!found) {
        lookup.text = settings_.NotFoundMsg;
        return lookup;
    }
    lookup.found = true;
    const std::vector<std::string> &record = table_->Record();
    // Ticked fields are taken in field order. A field missing from a short record is reported and
    // stands as "(blank)".
    for (size_t i = 0; i < ticked_.size(); ++i) {
        if (!ticked_[i])
            continue;
        if (i < record.size())
            lookup.fields.push_back(record[i]);
        else {
            Notify("Malformed record, line " + std::to_string(table_->Line()));
            lookup.fields.emplace_back("(blank)");
        }
    }
    // The fields are joined by commas, e.g. {"123","Milk","5"} gives "123,Milk,5".
    for (size_t i = 0; i < lookup.fields.size(); ++i)
        lookup.text += (i ? "," : "") + lookup.fields[i];
    return lookup;
}

std::string TFenwick::DescriptionText() const
{
    std::string description = settings_.Description;
    if (settings_.IncludeFilename)
        description += " " + FromQ(QFileInfo(PathQ(settings_.Filename)).fileName());
    return description;
}

qmxkit::Answer TFenwick::Run(int symbology, std::string_view data, int display)
{
    messages_.clear();
    display_ = display != 0;
    qmxkit::Answer answer;
    // Only symbology 4 whose data starts with FNC1 is handled. Anything else gets a default
    // answer.
    if (symbology != 4 || data.empty() || data[0] != kFNC1)
        return answer;
    // An open failure is answered with its reason and a fail result, never with the not-found
    // message.
    if (!table_ && !tableError_.empty()) {
        answer.output = tableError_;
        answer.result = -1;
        answer.description = DescriptionText();
        showResults = display_;
        return answer;
    }
    const std::string key = settings_.ExtractGTIN ? FindGTIN(data) : std::string(data);
    const Lookup lookup = LookupKey(key);
    // Empty text means parsing left nothing, and then the default answer is returned.
    if (lookup.text.empty())
        return answer;
    if (!lookup.found) {
        answer.output = lookup.text;
        answer.result = -1;
    } else
        answer = Found(lookup, data);
    answer.description = DescriptionText();
    showResults = display_;
    return answer;
}

qmxkit::Answer TFenwick::Found(const Lookup &lookup, std::string_view data)
{
    qmxkit::Answer answer;
    // The result starts as a fail, so each early return below fails the symbol.
    answer.result = -1;
    // The ticked fields as they stand in the record: splitting the joined
    // text again would take a comma inside a description for a field break.
    std::string prefix;
    // All ticked fields but the last go into the output, each followed by a space. The last one is
    // the cutoff.
    for (size_t i = 0; i + 1 < lookup.fields.size(); ++i)
        prefix += lookup.fields[i] + " ";
    // With no ticked fields the cutoff text is empty, and that is reported as not a whole number.
    const std::string cutoffText = lookup.fields.empty() ? std::string() : lookup.fields.back();
    long cutoff = 0;
    if (!WholeNumber(cutoffText, cutoff)) {
        const std::string reason = "Error with cutoff days: \"" + cutoffText + "\" is not a whole number";
        Notify(reason);
        answer.output = prefix + reason;
        return answer;
    }
    const TFenwickDateAI &dateAI = FenwickDateAIs().at(static_cast<size_t>(settings_.DateAIIndex));
    const std::string dateData = FindAIData(data, dateAI.ai);
    // Without the date there is no delivery date to show: the symbol fails
    // and the output stays as the host passed it.
    if (dateData.empty())
        return answer;
    const QDate today = FenwickToday();
    // These starting values make the symbol fail whenever the date step throws before replacing
    // them.
    int past = 1;
    int ahead = -1;
    try {
        const double date = ParseGS1Date(dateData, GS1DateAllowsDayZero(dateAI.ai), today.year());
        // The delivery date is the chosen date less the cutoff. For example, a date N days on with
        // cutoff 5 gives a delivery date N-5 days on.
        const QDate delivery = DayCountToDate(date).addDays(-cutoff);
        answer.output = prefix + "Del. Date " + FromQ(DateText(delivery));
        // past is 1 only when today is after the delivery date. On the day itself it is 0, which
        // passes.
        past = Compare(today, delivery);
        // Only the exact text "0" turns the maximum off. A text such as "00" is parsed and used as
        // the number 0.
        if (settings_.MaxDelDays != "0") {
            long max = 0;
            if (!WholeNumber(settings_.MaxDelDays, max))
                throw EGS1DateError("'" + settings_.MaxDelDays + "' is not a valid integer value");
            // ahead is -1 when today is before the date less the maximum, meaning the date is too
            // far off. Example: max 30 with a date 40 days ahead gives -1, so the symbol fails.
            ahead = Compare(today, DayCountToDate(date).addDays(-max));
        }
    } catch (const EGS1DateError &e) {
        // Either kind of date error fails the symbol: a parse error leaves past at 1, and a bad
        // maximum leaves ahead at -1.
        Notify(std::string("EConvertError\n") + e.what());
        answer.output = "Error with date";
    }
    answer.result = 1;
    if (past == 1)
        answer.result = -1;
    if (settings_.MaxDelDays != "0" && ahead == -1)
        answer.result = -1;
    return answer;
}

TFenwickView TFenwick::View() const
{
    TFenwickView v;
    const TFenwickSettings &s = settings_;
    if (table_) {
        v.recordNames = table_->FieldNames();
        const std::vector<std::string> &record = table_->Record();
        // Record values are padded with empty texts so that each name has a value.
        for (size_t i = 0; i < v.recordNames.size(); ++i)
            v.recordValues.push_back(i < record.size() ? record[i] : std::string());
        v.fieldNames = table_->FieldNames();
        v.lines = table_->Lines();
        for (int p = 0; p < table_->IndexCount(); ++p)
            v.indexKeys.push_back(table_->IndexKeyAt(p));
        v.indexPos = table_->IndexPos();
        v.line = table_->Line();
        v.fileName = PathText(s.Filename);
    }
    v.useIndexOrder = useIndexOrder_;
    for (size_t i = 0; i < FenwickDateAIs().size(); ++i)
        v.dateAIItems.push_back(FenwickDateAIItem(static_cast<int>(i)));
    v.dateAIIndex = s.DateAIIndex;
    v.extractGTIN = s.ExtractGTIN;
    v.fixLen = s.Parsing.FixLen;
    v.prefix = EscapeText(s.Parsing.Prefix);
    v.padChar = EscapeText(std::string(1, s.Parsing.PadChar));
    v.suffix = EscapeText(s.Parsing.Suffix);
    v.lTrunc = s.Parsing.LTrunc;
    v.fixedL = s.Parsing.FixedL;
    v.rTrunc = s.Parsing.RTrunc;
    v.ticked = ticked_;
    // The ticks are sized to the field names, so with no table they are empty.
    v.ticked.resize(v.fieldNames.size(), false);
    v.lookupField = s.IndexField;
    v.fromFirstRecord = s.FieldNamesInFirstRecord;
    v.useCustomDelimiter = s.UseCustomDelimiter;
    v.delimChar = s.CustomDelimChar;
    v.quoteChar = s.CustomQuoteChar;
    v.description = s.Description;
    v.includeFilename = s.IncludeFilename;
    v.notFoundMsg = s.NotFoundMsg;
    v.maxDelDays = s.MaxDelDays;
    v.status = status_;
    return v;
}
