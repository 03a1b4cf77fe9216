// "Fenwick.qmx", the delivery-date check: the GTIN of a GS1-128 symbol is
// looked up in a text/CSV file whose records hold the GTIN, a description
// and the cutoff days; the delivery date is the symbol's chosen date (best
// before, expiry, ...) less the cutoff days, and the symbol passes while
// that date has not gone by (and, with a maximum, when the date is not too
// far ahead). The plug-in's state, its settings file and the presenter of
// its window live here; the window (FenwickWindow) only draws a view and
// hands the operator's edits back.
#pragma once

#include "CSVLookup.h"
#include "FormatOptions.h"
#include "qmxkit.h"

#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TIniFile;
class QDate;

// The date AIs of the "Date AI:" list, in its order.
struct TFenwickDateAI {
    const char *ai;
    const char *title;
};
const std::vector<TFenwickDateAI> &FenwickDateAIs();
// "15 \"Best before date\"": one item of the list.
std::string FenwickDateAIItem(int index);

struct TFenwickSettings {
    // [Fenwick]
    std::string Filename;  // a path (PathQ)
    bool FieldNamesInFirstRecord = false;
    int IndexField = 0;
    std::string Description = "Delivery Date";
    bool IncludeFilename = false;
    // [Settings]
    bool UseCustomDelimiter = true;
    std::string CustomDelimChar = ",";
    std::string CustomQuoteChar = "\"";
    bool ExtractGTIN = true;
    int DateAIIndex = 3;  // AI 15
    std::string NotFoundMsg = "Not Found";
    std::string MaxDelDays = "0";
    // [Parsing.C128]: always applied (no Enabled switch here).
    TFormatOptions Parsing;
};

// Everything the window shows, as the presenter builds it.
struct TFenwickView {
    // "Results"
    std::vector<std::string> recordNames, recordValues;
    bool useIndexOrder = true;
    // "Parsing"
    std::vector<std::string> dateAIItems;
    int dateAIIndex = 3;
    bool extractGTIN = true;
    int fixLen = 0;
    std::string prefix, padChar, suffix;  // escaped
    int lTrunc = 0, fixedL = 0, rTrunc = 0;
    // "Configure"
    std::vector<std::string> fieldNames;
    std::vector<bool> ticked;
    int lookupField = 0;
    bool fromFirstRecord = false;
    bool useCustomDelimiter = true;
    std::string delimChar, quoteChar, description;
    bool includeFilename = false;
    std::string notFoundMsg, maxDelDays;
    // "View Data"
    std::vector<std::string> indexKeys, lines;
    int indexPos = -2, line = -2;
    // Status bar
    std::string status, fileName;
};

// What the plug-in asks or tells the operator; the window's part shows
// boxes, a console host and the tests answer without them.
class TFenwickPrompts {
public:
    virtual ~TFenwickPrompts() = default;
    // A warning with OK and Cancel: true for OK. Without an operator to ask,
    // a reset asked for by the host goes through.
    virtual bool Confirm(const std::string & /*text*/) { return true; }
    virtual void Message(const std::string & /*text*/) {}
};

class TFenwick {
public:
    TFenwick();
    TFenwick(const TFenwick &) = delete;
    TFenwick &operator=(const TFenwick &) = delete;

    // PlugInConfigure: 0 load, 1 show the window, 2 reset; -1 otherwise.
    int Configure(int action, const std::string &settingsFile);
    qmxkit::Answer Run(int symbology, std::string_view data, int display);

    void LoadSettings(const std::string &settingsFile);
    // Every setting into the file, in one write; false with *error (the
    // file and why) when it was not written: the file keeps what it held.
    bool SaveSettings(QString *error = nullptr) const;
    // Back to the defaults: the settings sections are erased (the parsing
    // section when the operator confirms) and everything is read again.
    // A file that cannot be written is named with the reason (Messages())
    // and keeps what it held.
    void ResetSettings();

    // The lookup text of a key: the ticked fields of the found record joined
    // by ",", the not-found message, or empty when parsing leaves nothing.
    struct Lookup {
        std::string text;
        bool found = false;
        std::vector<std::string> fields;  // the ticked fields, found only
    };
    Lookup LookupKey(const std::string &key);

    // "Load Text/CSV File" (fileName: a path, PathQ). The text for the
    // operator when the path cannot be kept in the settings file (nothing
    // changes then), else empty.
    QString LoadDataFile(const std::string &fileName);
    void SetLookupField(int field);
    void SetFromFirstRecord(bool on);
    void SetTicked(int field, bool on);
    void RenameField(int field, const std::string &name);
    // The field names into the data file's schema file; false with *error
    // (the file and why) when it was not written, and then the names are
    // again those the files give.
    bool SaveFieldNames(QString *error = nullptr);
    void SetExtractGTIN(bool on);
    void SetCustomDelimiters(bool use, const std::string &delimiter, const std::string &quote);
    // The "Parsing" page's controls, texts in escape notation.
    void SetParsing(int fixLen, const std::string &prefix, const std::string &padChar, const std::string &suffix,
                    int lTrunc, int fixedL, int rTrunc);
    void ShowLine(int line);
    void SelectIndex(int position);
    enum class Move { first, prior, next, last };
    void Navigate(Move move);

    TFenwickSettings &Settings() { return settings_; }
    bool &UseIndexOrder() { return useIndexOrder_; }
    const TCSVLookup *Table() const { return table_.get(); }
    const std::string &SettingsFile() const { return settingsFile_; }
    // Messages for the operator since the last call began.
    const std::vector<std::string> &Messages() const { return messages_; }
    // The values the last load refused, as standard error heard them; empty
    // when none.
    const std::string &LoadReport() const { return loadReport_; }
    void SetPrompts(std::shared_ptr<TFenwickPrompts> prompts) { prompts_ = std::move(prompts); }

    TFenwickView View() const;

    // Set by the entries: the window is asked to show on the next step.
    bool showResults = false;
    bool showConfigure = false;
    // Set while the operator works in the window: messages go to boxes.
    bool interactive = false;

    // The window calls in from the GUI thread's event loop, also while an
    // entry on that thread waits in a message box.
    std::recursive_mutex mutex;

private:
    void Notify(const std::string &message);
    void OpenTable(bool tickDefaults);
    void BuildNames();
    void RebuildIndex();
    std::string StatusOfLine() const;
    std::string DescriptionText() const;
    qmxkit::Answer Found(const Lookup &lookup, std::string_view data);

    TFenwickSettings settings_;
    std::unique_ptr<TCSVLookup> table_;
    // Why the data file named could not be opened: every label says it,
    // never "Not Found", which would pass for an answer from the file.
    std::string tableError_;
    std::vector<std::string> fieldNames_;
    std::vector<bool> ticked_;
    std::string settingsFile_;
    std::string status_;
    bool useIndexOrder_ = true;
    bool display_ = false;
    std::vector<std::string> messages_;
    std::string loadReport_;
    std::shared_ptr<TFenwickPrompts> prompts_;
};

// The local date of the clock (common/Clock), so tests can fix "today".
QDate FenwickToday();
