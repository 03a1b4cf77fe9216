// Quarry's data module: the catalogue of 40 scan fields, the plug-in and
// operator-data columns, the settings the field chooser edits, and what
// is made from the scan last read: the CSV header and line, the window's
// name=value pairs, the export of a whole file list and the CSV template
// (with the operator-data script) that tallyman runs over the same files.
//
// The field values are the report generator's own tag values for the same
// store (tallyman's tag table), so that a template run by tallyman gives
// the lines Quarry writes itself.
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <string>

inline constexpr int kQuarryFieldCount = 40;
// The catalogue in chooser and column order.
extern const std::array<const char *, kQuarryFieldCount> QuarryFieldNames;

enum TQuarryPreset { qpMinimal = 0, qpStandard = 1, qpDetailed = 2, qpFull = 3, qpCustom = 4 };
// Fields ticked by a fixed preset: the first 6, 14, 27 or 40.
int PresetFieldCount(int preset);

// The default plug-in value format for the ticked parts.
QString DefaultPluginFormat(bool description, bool result, bool returnValue);

// The plug-in value: %0:s, %1:s and %2:s of the pattern stand for the
// description, the output and the result code; every other character of
// the pattern is itself ("100%" stays "100%"). The user edits the pattern,
// so it is never taken for a format string.
QString ApplyPluginPattern(const QString &pattern, const QString &description, const QString &output,
                           const QString &code);

// A CSV field: a cell a spreadsheet would run as a formula gets the suite's
// leading apostrophe (SpreadsheetSafeCell), then the field is enclosed in
// double quotes (inner ones doubled) when it holds a blank or control
// character, a double quote or the delimiter.
QString CSVField(const QString &cell, QChar delimiter);
// The fields joined by the delimiter, each as CSVField makes it.
QString CSVJoin(const QStringList &values, QChar delimiter);

// Whether the text can separate CSV fields: a quote would open a quoted
// field, a line break would end the record, a NUL ends the text for many
// readers, and each gives a table that reads back wrong.
bool UsableDelimiter(const QString &delimiter);
// The message for a refused delimiter, naming the one used instead.
QString RefusedDelimiterText();

// The chooser's settings (the program's settings file).
struct TQuarrySettings {
    int Presets = qpStandard;
    bool StoreDataPath = true;
    bool UseFieldNames = true;
    bool AllowDupFiles = true;
    QString CodePrefix = QStringLiteral(":");
    QString FileNameList;
    QString Delimiter = QStringLiteral(",");
    bool TemplateLineBreaks = true;
    std::array<bool, kQuarryFieldCount> Enabled{};
    std::array<bool, kQuarryFieldCount> Custom{};
    bool PluginDescription = true;
    bool PluginResult = true;
    bool PluginReturnValue = true;
    QString PluginFormat;
    QString NotPresent;
    QString FieldbookName = QStringLiteral("Fieldbook");
    int ColumnHeadings = 0;
    int FieldbookScript = 0;
    QMap<QString, bool> FieldbookItems;  // by item name; missing: ticked
    QMap<QString, bool> Plugins;         // by plug-in name; missing: not ticked
    QStringList AvailablePlugins;        // sorted, no duplicates (case ignored)

    TQuarrySettings();
    // userFolder: where the default file list lies. Returns the messages to
    // show: a settings file that could not be read, a delimiter refused.
    QStringList Load(const QString &iniFile, const QString &userFolder);
    // False with *error (the file and the reason) when the file could not
    // be written; then it keeps what it held.
    bool Save(const QString &iniFile, QString *error = nullptr) const;

    QChar DelimiterChar() const { return Delimiter.isEmpty() ? QChar(u',') : Delimiter.at(0); }
    void ApplyPreset(int preset);
    bool PluginTicked(const QString &name) const;
    bool ItemTicked(const QString &name) const;
    // Adds to the available plug-ins unless present (case ignored), sorted.
    void AddAvailablePlugin(const QString &name);
    bool PluginAvailable(const QString &name) const;
};

// The items of the operator-data plug-in's settings file.
struct TFieldbookItem {
    QString Name;
    QString Caption;  // its description; the name when none
    bool CheckBox = false;
};

class TFieldbookConfig {
public:
    // Reads the file; false (and no items) when it does not exist.
    bool Load(const QString &settingsFile);
    const QList<TFieldbookItem> &Items() const { return items_; }
    const QString &File() const { return file_; }
    // The output's name and value pairs (split with the plug-in's delimiter,
    // double quote as quote character), each value as shown.
    QMap<QString, QString> ShownValues(const QString &output) const;
    // The plug-in's delimiter setting (each of its characters separates).
    const QString &Delimiter() const { return delimiter_; }
    // Report-script statements that turn the answer held in the string
    // variable V into the value shown for the item, as ShownValues does.
    std::string ShownValueScript(const TFieldbookItem &item) const;

private:
    QString ShownValue(const TFieldbookItem &item, const QString &value) const;
    struct Combo {
        bool editable = true;
        QString defaultText = QStringLiteral("-1");
        QMap<QString, QString> items;  // key -> text
    };
    QString file_;
    QList<TFieldbookItem> items_;
    QMap<QString, Combo> combos_;
    QString delimiter_ = QStringLiteral(",");
    bool returnItemIndex_ = false;
};

// Messages of an export; the window shows them, the console writes them.
class TQuarryReporter {
public:
    virtual ~TQuarryReporter() = default;
    virtual void Message(const QString &text) { (void)text; }
    virtual void Status(const QString &text) { (void)text; }
    // Called after each file: a window lets its messages through.
    virtual void Progress() {}
};

struct TExportResult {
    int Records = 0;   // every file of the list, loaded or not
    int Failed = 0;    // files that could not be loaded or read
    bool Written = false;  // the CSV file was written whole
};

class TQuarryDataModule {
public:
    explicit TQuarryDataModule(TQuarrySettings &settings);

    TQuarrySettings &Settings() { return settings_; }
    // The operator-data plug-in's settings file, from the plug-in settings
    // folder; reloaded when the plug-in name changes or a file is chosen.
    void SetFieldbookFile(const QString &settingsFile);
    // From [Setup] PluginConfigAllUsers of the all-users "Verifier.ini".
    void LocateFieldbookFile();
    const TFieldbookConfig &Fieldbook() const { return fieldbook_; }
    // Operator data applies: the plug-in is available and its file was read.
    bool FieldbookActive() const;
    // The text of a missing settings file (empty when none is missing).
    QString FieldbookMissingText() const;

    // The core's store after tessera_load of file (the extra bytes as read).
    // False when the store holds nothing to read; error tells why.
    bool ReadScan(const QString &file, const QByteArray &extra, QString *error = nullptr);
    QString Value(const QString &name) const;
    QList<QPair<QString, QString>> Values() const { return values_; }

    QString CSVHeader() const;
    QString CSVLine() const;
    QList<QPair<QString, QString>> DisplayPairs() const;
    // The template text; with an external script (FieldbookScript 1 or 2)
    // the script is written beside templateFile with ".pas".
    QString MakeTemplate(const QString &templateFile, QString *error = nullptr) const;

    // Loads and reads each file and writes the CSV file (appending or
    // replacing); preview receives the file's lines.
    TExportResult Export(const QString &csvFile, bool append, const QStringList &files, TQuarryReporter &reporter,
                         QStringList &preview);

private:
    QString FieldValue(int field) const;
    QString PluginValue(const QString &name) const;
    QStringList TickedItems() const;  // operator-data item names
    QStringList PluginColumns() const;  // ticked available plug-ins

    TQuarrySettings &settings_;
    TFieldbookConfig fieldbook_;
    bool fieldbookRead_ = false;
    std::array<QString, kQuarryFieldCount> fields_;
    QMap<QString, QString> plugins_;   // plug-in name (lower case) -> value
    QMap<QString, QString> operator_;  // item name -> shown value
    QList<QPair<QString, QString>> values_;
    bool exporting_ = false;
    QStringList exportPlugins_;
};

// "%" + tagPrefix + "Fieldbook_" + the name part of each ticked entry
// ("name=description") + "_Value%", each enclosed in quote, separated by
// separator.
QString JoinFieldbookValueTags(const QList<QPair<QString, bool>> &entries, const QString &separator,
                               const QString &quote = QString(), const QString &tagPrefix = QString());

// "Loading file "<file>" failed: <why>" for a file tessera_load refused
// with `result`, `error` the errno it left.
QString LoadFailureText(const QString &file, int result, int error);

// The names of the plug-in results in the second line of a stored scan's
// extra text (its fields after the first, each "name=output").
QStringList PluginNamesFromExtra(const QByteArray &extra);
