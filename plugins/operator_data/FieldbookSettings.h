// The user-data plug-in's definitions: the tick boxes and combo boxes the
// operator is asked about, the general options, their settings file and the
// User Data Template (".udt") files. Texts are Windows-1252 bytes.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

struct TTickBoxDef {
    std::string name, description;
    bool defaultChecked = false;
    int desiredState = 2;  // 0 must be unticked, 1 must be ticked, 2 don't care
};

struct TComboBoxDef {
    std::string name, description, defaultText;
    bool editable = true;
    bool allowBlank = true;
    std::vector<std::string> items;
    int itemType = -1;  // the template type index read from a template, -1 none
};

// The template types, in the order of their stored index.
extern const char *const UDTTypes[7];
constexpr int UDTTypeNumber = 4;

struct TFieldbookSettings {
    std::string description = "User Data";
    std::string delimiter = ",";
    bool showModal = true;
    bool oldUDTFormat = false;
    bool showDefaultsButton = true;
    bool showTickUntickAllButtons = true;
    bool checkBoxDefaultOnNewScan = true;
    bool comboBoxDefaultOnNewScan = true;
    bool comboBoxReturnItemIndex = false;
    std::vector<TTickBoxDef> tickBoxes;
    std::vector<TComboBoxDef> comboBoxes;

    // "Pop up every time" and at least one tick box or combo box.
    bool PopUpMode() const;
    bool NameExists(std::string_view name) const;
    // The name when free, else the first free of name1, name2, ...
    std::string UniqueName(std::string_view name) const;
};

// A text of the windows as the plug-in's Windows-1252 bytes.
std::string ToBytes(const QString &text);

// The name the add dialog proposes for a description: the first character
// of every run of letters and digits, in upper case.
std::string Initials(std::string_view description);

// A name that cannot be a key of the settings file: empty is allowed (such a
// definition is skipped), but not one of the fixed section names, nor one
// holding "[", "]" or "=", which would break the file.
bool NameFitsSettings(std::string_view name);

// What a settings file may hold: more definitions or items, or longer
// texts, than these are refused on reading (the file may be another
// operator's, in the folder all users share), and the window takes no
// longer texts either. A text is what one plug-in text carries.
constexpr int kFieldbookTickBoxesMax = 100;
constexpr int kFieldbookComboBoxesMax = 100;
constexpr int kFieldbookItemsMax = 1000;  // of one combo box
constexpr int kFieldbookTextMax = 255;

// With `refused` the values refused, one text naming the file (empty when
// none).
void LoadSettings(const QString &file, TFieldbookSettings &settings, QString *refused = nullptr);
// False (and the reason in error) when a name does not fit the file or the
// file cannot be written; the file is not touched for a refused name.
bool SaveSettings(const QString &file, const TFieldbookSettings &settings, QString *error = nullptr);
// Deletes the file and loads the defaults; when the file cannot be deleted
// the settings stay as they were.
void ResetSettings(const QString &file, TFieldbookSettings &settings);

// A pick-only combo box whose non-empty default text is not among its items
// gets it as its first item.
void AddDefaultToItems(TComboBoxDef &combo);

// One template line into the definitions (lines of fewer than 3 fields are
// ignored).
void AddUDFld(TFieldbookSettings &settings, std::string_view line);
// Replaces the definitions by the template's lines.
void ImportUDT(TFieldbookSettings &settings, std::string_view text);

struct TUDTExport {
    std::string text;        // the lines, each ended by CR LF
    bool oldFormatLost = false;  // some combo box's rules could not be kept
};
TUDTExport ExportUDT(const TFieldbookSettings &settings);
