// "Set Up User Data": what the setup dialog does to the user-data plug-in's
// definitions, kept out of the window so it runs and is tested without one.
// The definitions are edited in place (they are the ones in force); the
// settings file is written by OK, by item edits and by template import.
#pragma once

#include "FieldbookSettings.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Writes a template (".udt") or report script the operator saves: the whole
// text or, on a failure, nothing (the old file stays) and *message says
// "Cannot write "<file>": <reason>".
bool SaveTextFile(const QString &target, std::string_view text, QString *message);

// The warning of the old template format (its buttons are No and OK).
extern const char *const OldFormatQuestion;
// Shown once per export when a combo box's rules cannot be kept.
extern const char *const OldFormatLost;

// Which of a list's buttons are enabled for a selection (-1 none).
struct TListButtons {
    bool edit = false, del = false, up = false, down = false;
    bool operator==(const TListButtons &) const = default;
};
TListButtons ListButtons(int selected, size_t count);

class TFieldbookSetup {
public:
    TFieldbookSetup(TFieldbookSettings &settings, QString file);

    TFieldbookSettings &settings;
    const QString &File() const { return file_; }
    // Runs after every change of the definitions (the entry window rebuilds).
    std::function<void()> changed;

    // Tick boxes. Add makes the name unique and answers the index.
    size_t AddTickBox(TTickBoxDef def);
    void EditTickBox(size_t index, std::string description, bool defaultChecked, int desiredState);
    void SetTickDefault(size_t index, bool ticked);
    void SetDesiredState(size_t index, int state);
    std::string DeleteTickBoxQuestion(size_t index) const;
    void DeleteTickBox(size_t index);
    // Swaps with the neighbour; the moved box's new index.
    size_t MoveTickBox(size_t index, int step);
    // The desired-state list shows once some tick box has a desired state.
    bool DesiredStateShown() const { return desiredShown_; }

    // Combo boxes.
    size_t AddComboBox(TComboBoxDef def);
    void EditComboBox(size_t index, std::string description, std::string defaultText, bool allowBlank, bool editable);
    std::string DeleteComboBoxQuestion(size_t index) const;
    void DeleteComboBox(size_t index);
    size_t MoveComboBox(size_t index, int step);
    // The item memo's lines (empty lines at the end dropped), saved at once.
    void SetComboItems(size_t index, const std::vector<std::string> &lines);
    void SetComboDefaultText(size_t index, std::string text);
    void SetComboEditable(size_t index, bool editable);
    void SetComboAllowBlank(size_t index, bool allowBlank);
    std::string DefaultTextPrompt(size_t index) const;

    // OK: writes the settings file; false with the message to show.
    bool Save(QString *message);
    // Cancel: reloads the settings file; one not written yet (the operator
    // never pressed OK) holds the defaults.
    void Cancel();

    // Templates: Load replaces the definitions (items and types reach the
    // file at once); Save writes a template or, as a Tallyman script, the
    // settings and the report script for them.
    void ImportTemplate(std::string_view text);
    TUDTExport ExportTemplate() const { return ExportUDT(settings); }
    bool ExportScript(const QString &target, QString *message);

private:
    void Changed();
    bool SaveComboItems(const TComboBoxDef &combo);
    // AddDefaultToItems, and the items saved when it added one.
    void DefaultToItems(TComboBoxDef &combo);
    QString file_;
    bool desiredShown_ = false;
};
