/*
 * Carries out the setup dialog's edits on the shared TFieldbookSettings in place, and each edit
 * ends in Changed so the `changed` hook can redraw. Tick-box edits stay in memory until Save
 * writes the settings file. Combo-box item lists are written to that file at once, one section per
 * combo name, by SaveComboItems on add, item edits, default changes that add an item, and template
 * import; DeleteComboBox erases the section. desiredShown_ is only switched on during edits, while
 * Cancel and ImportTemplate recompute it from the reloaded definitions.
 */
#include "FieldbookSetupRules.h"

#include "IniFiles.h"
#include "SafeSave.h"
#include "Win1252.h"
#include "tallymanfieldbook.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

const char *const OldFormatQuestion = "You have chosen \"Save UDT in Old Format\".\n"
                                      "You do not need to do this unless you intend to use your UDT files on the \n"
                                      "Qelvar PX-4410 portable verifier.\n"
                                      "If you save in the old format, your settings for \"Allow Blank\" \n"
                                      "and \"Editable Text\" will not be saved!\n"
                                      "\n"
                                      "Are you sure you want to use the old format?";

const char *const OldFormatLost = "You have chosen \"Save UDT in Old Format\".\n"
                                  "Your settings for \"Allow Blank\" and \"Editable Text\" cannot be saved!";

namespace {

// Q reads the bytes as Windows-1252 for section and key names, while B below hands the same bytes
// over unchanged as a raw value.
QString Q(std::string_view bytes)
{
    return Win1252ToString(bytes);
}
QByteArray B(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

template <class T> size_t Swap(std::vector<T> &list, size_t index, int step)
{
    // Computed as a signed long so a step of -1 from index 0 gives -1 and is refused, instead of
    // wrapping around as a size_t would.
    const long target = static_cast<long>(index) + step;
    // Out-of-range moves keep the index: with 3 items, index 2 and step +1 give target 3, so 2 is
    // returned and nothing is swapped.
    if (index >= list.size() || target < 0 || target >= static_cast<long>(list.size()))
        return index;
    std::swap(list[index], list[static_cast<size_t>(target)]);
    return static_cast<size_t>(target);
}

}  // namespace

TListButtons ListButtons(int selected, size_t count)
{
    TListButtons b;
    // A selection of -1, or one past the end, leaves all four buttons off.
    if (selected < 0 || static_cast<size_t>(selected) >= count)
        return b;
    b.edit = b.del = true;
    // With 3 items, row 0 enables edit, delete and down but not up; row 2 enables up but not down.
    b.up = selected > 0;
    b.down = static_cast<size_t>(selected) + 1 < count;
    return b;
}

TFieldbookSetup::TFieldbookSetup(TFieldbookSettings &s, QString file) : settings(s), file_(std::move(file))
{
    // A desired state of 2 means none, so the list shows once any loaded tick box has 0 or 1.
    for (const TTickBoxDef &t : settings.tickBoxes)
        desiredShown_ = desiredShown_ || t.desiredState != 2;
}

void TFieldbookSetup::Changed()
{
    if (changed)
        changed();
}

size_t TFieldbookSetup::AddTickBox(TTickBoxDef def)
{
    def.name = settings.UniqueName(def.name);
    // The box is stored with state 2 first, and the requested state then goes through
    // SetDesiredState, so an out-of-range value is clamped and desiredShown_ is updated.
    const int desired = def.desiredState;
    def.desiredState = 2;
    settings.tickBoxes.push_back(std::move(def));
    SetDesiredState(settings.tickBoxes.size() - 1, desired);
    Changed();
    return settings.tickBoxes.size() - 1;
}

void TFieldbookSetup::EditTickBox(size_t index, std::string description, bool defaultChecked, int desiredState)
{
    TTickBoxDef &t = settings.tickBoxes.at(index);
    t.description = std::move(description);
    t.defaultChecked = defaultChecked;
    SetDesiredState(index, desiredState);
    Changed();
}

void TFieldbookSetup::SetTickDefault(size_t index, bool ticked)
{
    settings.tickBoxes.at(index).defaultChecked = ticked;
    Changed();
}

void TFieldbookSetup::SetDesiredState(size_t index, int state)
{
    // An out-of-range state such as -1 or 5 becomes 2.
    if (state < 0 || state > 2)
        state = 2;
    settings.tickBoxes.at(index).desiredState = state;
    // desiredShown_ only ever turns on here; setting every box back to 2 leaves the list showing
    // until Cancel or ImportTemplate.
    desiredShown_ = desiredShown_ || state != 2;
    Changed();
}

std::string TFieldbookSetup::DeleteTickBoxQuestion(size_t index) const
{
    return "Are you sure you want to delete tick box \"" + settings.tickBoxes.at(index).description + "\"?";
}

void TFieldbookSetup::DeleteTickBox(size_t index)
{
    settings.tickBoxes.erase(settings.tickBoxes.begin() + static_cast<long>(index));
    Changed();
}

size_t TFieldbookSetup::MoveTickBox(size_t index, int step)
{
    const size_t moved = Swap(settings.tickBoxes, index, step);
    Changed();
    return moved;
}

size_t TFieldbookSetup::AddComboBox(TComboBoxDef def)
{
    def.name = settings.UniqueName(def.name);
    AddDefaultToItems(def);
    settings.comboBoxes.push_back(std::move(def));
    SaveComboItems(settings.comboBoxes.back());
    Changed();
    return settings.comboBoxes.size() - 1;
}

void TFieldbookSetup::EditComboBox(size_t index, std::string description, std::string defaultText, bool allowBlank,
                                   bool editable)
{
    TComboBoxDef &c = settings.comboBoxes.at(index);
    c.description = std::move(description);
    c.defaultText = std::move(defaultText);
    c.allowBlank = allowBlank;
    c.editable = editable;
    DefaultToItems(c);
    Changed();
}

std::string TFieldbookSetup::DeleteComboBoxQuestion(size_t index) const
{
    return "Are you sure you want to delete combo box \"" + settings.comboBoxes.at(index).description + "\"?";
}

void TFieldbookSetup::DeleteComboBox(size_t index)
{
    // The name is copied because the erase below invalidates the element, and its file section is
    // removed at once so its items do not outlive the box.
    const std::string name = settings.comboBoxes.at(index).name;
    if (!name.empty() && NameFitsSettings(name)) {
        TIniFile ini(file_);
        ini.EraseSection(Q(name));
    }
    settings.comboBoxes.erase(settings.comboBoxes.begin() + static_cast<long>(index));
    Changed();
}

size_t TFieldbookSetup::MoveComboBox(size_t index, int step)
{
    const size_t moved = Swap(settings.comboBoxes, index, step);
    Changed();
    return moved;
}

void TFieldbookSetup::DefaultToItems(TComboBoxDef &combo)
{
    // The file is written only when AddDefaultToItems changed the item count, so edits that add no
    // item cause no write.
    const size_t before = combo.items.size();
    AddDefaultToItems(combo);
    if (combo.items.size() != before)
        SaveComboItems(combo);
}

bool TFieldbookSetup::SaveComboItems(const TComboBoxDef &combo)
{
    // A name that cannot be a section is refused here as by SaveSettings:
    // its items stay in the definitions until the name is usable.
    if (combo.name.empty() || !NameFitsSettings(combo.name))
        return false;
    TIniFile ini(file_);
    // Erasing the section first means a shorter list leaves no stale keys; keys are written as 0,
    // 1, 2 and so on, and a failed write makes the result false but later writes are still tried.
    bool ok = ini.EraseSection(Q(combo.name));
    for (size_t i = 0; i < combo.items.size(); ++i)
        ok &= ini.WriteRaw(Q(combo.name), QString::number(i), B(combo.items[i]));
    return ok;
}

void TFieldbookSetup::SetComboItems(size_t index, const std::vector<std::string> &lines)
{
    TComboBoxDef &c = settings.comboBoxes.at(index);
    // Only trailing empty lines go: {"a", "", "b", "", ""} keeps "a", "", "b", so blank lines
    // inside the list survive.
    size_t keep = lines.size();
    while (keep > 0 && lines[keep - 1].empty())
        --keep;
    c.items.assign(lines.begin(), lines.begin() + static_cast<long>(keep));
    SaveComboItems(c);
    Changed();
}

void TFieldbookSetup::SetComboDefaultText(size_t index, std::string text)
{
    TComboBoxDef &c = settings.comboBoxes.at(index);
    c.defaultText = std::move(text);
    DefaultToItems(c);
    Changed();
}

void TFieldbookSetup::SetComboEditable(size_t index, bool editable)
{
    TComboBoxDef &c = settings.comboBoxes.at(index);
    c.editable = editable;
    DefaultToItems(c);
    Changed();
}

void TFieldbookSetup::SetComboAllowBlank(size_t index, bool allowBlank)
{
    settings.comboBoxes.at(index).allowBlank = allowBlank;
    Changed();
}

std::string TFieldbookSetup::DefaultTextPrompt(size_t index) const
{
    const TComboBoxDef &c = settings.comboBoxes.at(index);
    return "Enter Default text for " + c.description + " (" + c.name + "):";
}

bool TFieldbookSetup::Save(QString *message)
{
    QString why;
    // Changed runs only after a successful write; on failure the message names the file and adds
    // the reason only when SaveSettings gave one.
    if (SaveSettings(file_, settings, &why)) {
        Changed();
        return true;
    }
    if (message)
        *message = QStringLiteral("Cannot save settings to \"%1\"").arg(file_)
                   + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    return false;
}

void TFieldbookSetup::Cancel()
{
    // Reverting to the file undoes every in-memory edit, and desiredShown_ is reset to match the
    // reloaded boxes.
    LoadSettings(file_, settings);
    desiredShown_ = false;
    for (const TTickBoxDef &t : settings.tickBoxes)
        desiredShown_ = desiredShown_ || t.desiredState != 2;
    Changed();
}

void TFieldbookSetup::ImportTemplate(std::string_view text)
{
    // The definitions are replaced first; only afterwards are item types and item lists written to
    // the file, combo by combo.
    ImportUDT(settings, text);
    desiredShown_ = false;
    for (const TTickBoxDef &t : settings.tickBoxes)
        desiredShown_ = desiredShown_ || t.desiredState != 2;
    TIniFile ini(file_);
    for (const TComboBoxDef &c : settings.comboBoxes) {
        // An item type is written under the CBItemType section, keyed by the combo's name, only
        // when it is not negative and the name can be a key.
        if (c.itemType >= 0 && !c.name.empty() && NameFitsSettings(c.name))
            ini.WriteInteger(QStringLiteral("CBItemType"), Q(c.name), c.itemType);
        if (!c.items.empty())
            SaveComboItems(c);
    }
    Changed();
}

bool SaveTextFile(const QString &target, std::string_view text, QString *message)
{
    // The text's bytes are written unchanged; on failure the reason text from the save result goes
    // into the message.
    const qvsave::Result saved = SaveBytes(target, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    if (!saved && message)
        *message = QStringLiteral("Cannot write \"%1\": %2").arg(target, ReasonText(saved));
    return static_cast<bool>(saved);
}

bool TFieldbookSetup::ExportScript(const QString &target, QString *message)
{
    // The settings are saved first so the script refers to what is on disk; a failed save stops
    // the export before the target is touched.
    if (!Save(message))
        return false;
    // The script takes the settings file's name without its last suffix, so "Fieldbook.ini" gives
    // "Fieldbook".
    const std::string script = MakeFieldbookScript(QFileInfo(file_).completeBaseName(), file_);
    return SaveTextFile(target, script, message);
}
