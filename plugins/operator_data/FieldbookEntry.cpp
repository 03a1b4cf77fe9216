/*
 * Holds one fieldbook form's state: a tick for each tick-box definition and, for each combo
 * definition, either free text or, for a pick-only list, an item index. BuildControls sizes and
 * seeds this state, Defaults and ApplyNewScanDefaults reset it, BuildResult turns it into a
 * delimited "name=value" text, and RestoreResult reads such a text back. Run uses all of these for
 * one scan: it refuses while an earlier pop-up is still open, restores or defaults the controls,
 * lets the ask callback show them, then builds the output and scores the ticks against their
 * desired states. BuildControls must run before the other calls, because they index ticks_, texts_
 * and index_ by definition.
 */
#include "FieldbookEntry.h"

#include "CSVUtils.h"
#include "ScanUtils.h"

#include <charconv>

QString VisibleDataText(std::string_view data)
{
    // The bytes are wrapped, not copied: the struct borrows data's buffer only for the conversion
    // call.
    char_array text{};
    text.capacity = text.length = static_cast<int32_t>(data.size());
    text.bytes = const_cast<char *>(data.data());
    text.tag = -1;
    return CountedTextToVisible(&text, true);
}

namespace {

bool ToInt(std::string_view text, int &value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse. For example, "3" gives 3, while "3x", " 3" and "" give false.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

void TFieldbookEntry::BuildControls()
{
    ticks_.assign(settings_.tickBoxes.size(), false);
    texts_.assign(settings_.comboBoxes.size(), std::string());
    // index_ gets an entry for every combo, not only pick-only ones, so all three vectors stay
    // aligned with the definitions.
    index_.assign(settings_.comboBoxes.size(), -1);
    for (size_t i = 0; i < ticks_.size(); ++i)
        ticks_[i] = settings_.tickBoxes[i].defaultChecked;
    for (size_t i = 0; i < texts_.size(); ++i)
        SetComboText(i, settings_.comboBoxes[i].defaultText);
}

void TFieldbookEntry::ApplyNewScanDefaults()
{
    // Each group is reset only when its own setting asks; otherwise the previous scan's choices
    // carry over.
    if (settings_.checkBoxDefaultOnNewScan)
        for (size_t i = 0; i < ticks_.size(); ++i)
            ticks_[i] = settings_.tickBoxes[i].defaultChecked;
    if (settings_.comboBoxDefaultOnNewScan)
        for (size_t i = 0; i < texts_.size(); ++i)
            SetComboText(i, settings_.comboBoxes[i].defaultText);
}

void TFieldbookEntry::Defaults()
{
    // Unlike ApplyNewScanDefaults, this resets both groups whatever the settings say.
    for (size_t i = 0; i < ticks_.size(); ++i)
        ticks_[i] = settings_.tickBoxes[i].defaultChecked;
    for (size_t i = 0; i < texts_.size(); ++i)
        SetComboText(i, settings_.comboBoxes[i].defaultText);
}

void TFieldbookEntry::SetAllTicks(bool ticked)
{
    ticks_.assign(ticks_.size(), ticked);
}

bool TFieldbookEntry::PickOnly(size_t combo) const
{
    const TComboBoxDef &def = settings_.comboBoxes.at(combo);
    // at() throws for a combo number out of range. A non-editable combo without items counts as
    // free text, not pick-only.
    return !def.editable && !def.items.empty();
}

std::string TFieldbookEntry::ComboText(size_t combo) const
{
    if (!PickOnly(combo))
        return texts_.at(combo);
    const int i = index_.at(combo);
    const std::vector<std::string> &items = settings_.comboBoxes[combo].items;
    // An index of -1 or one past the items reads as empty text.
    return i >= 0 && static_cast<size_t>(i) < items.size() ? items[static_cast<size_t>(i)] : std::string();
}

void TFieldbookEntry::SetComboText(size_t combo, std::string_view text)
{
    if (!PickOnly(combo)) {
        texts_.at(combo) = std::string(text);
        return;
    }
    // A pick-only list holds only its entries: another text selects none.
    const std::vector<std::string> &items = settings_.comboBoxes[combo].items;
    index_.at(combo) = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) {
            index_[combo] = static_cast<int>(i);
            break;
        }
}

void TFieldbookEntry::SelectItem(size_t combo, int index)
{
    const std::vector<std::string> &items = settings_.comboBoxes.at(combo).items;
    if (!PickOnly(combo)) {
        // For a free-text combo, picking an item copies its text, and an invalid index leaves the
        // text unchanged; a pick-only combo stores -1 instead.
        if (index >= 0 && static_cast<size_t>(index) < items.size())
            texts_[combo] = items[static_cast<size_t>(index)];
        return;
    }
    index_[combo] = index >= 0 && static_cast<size_t>(index) < items.size() ? index : -1;
}

std::string TFieldbookEntry::BuildResult(int size, std::string *warning)
{
    std::vector<std::string> parts;
    for (size_t i = 0; i < ticks_.size(); ++i)
        parts.push_back(settings_.tickBoxes[i].name + '=' + (ticks_[i] ? '1' : '0'));
    for (size_t i = 0; i < texts_.size(); ++i) {
        const std::string &name = settings_.comboBoxes[i].name;
        // In item-index mode every non-editable combo is written as a number, for example
        // Colour=2; one without items is not pick-only and writes -1.
        if (settings_.comboBoxReturnItemIndex && !settings_.comboBoxes[i].editable) {
            parts.push_back(name + '=' + std::to_string(PickOnly(i) ? index_[i] : -1));
            continue;
        }
        // A quote in the text is doubled, so the text reads back whole
        // through the quote-aware split.
        std::string quoted = name + "=\"";
        // Example: the text He said "hi" under the name N becomes N="He said ""hi""".
        for (const char c : ComboText(i)) {
            if (c == '"')
                quoted += '"';
            quoted += c;
        }
        parts.push_back(quoted + '"');
    }
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += settings_.delimiter;
        result += parts[i];
    }
    // The limit is one below size: a size of 256 allows 255 characters, and a 300-character result
    // is still returned whole, only with a warning.
    const long limit = static_cast<long>(size) - 1;
    if (warning) {
        warning->clear();
        if (static_cast<long>(result.size()) > limit)
            *warning = "Warning: limit of " + std::to_string(limit) + " characters exceeded ("
                       + std::to_string(result.size()) + ") in Fieldbook result!";
    }
    lastResult_ = result;
    return result;
}

void TFieldbookEntry::RestoreResult(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> items;
    // Items without '=' are skipped; the split is at the first '=', so a value may itself contain
    // '='.
    for (const std::string &item : SplitCSV("\"", settings_.delimiter, text)) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos)
            items.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    auto value = [&](const std::string &name) -> const std::string * {
        // When a name appears twice, the first occurrence wins.
        for (const auto &item : items)
            if (item.first == name)
                return &item.second;
        return nullptr;
    };
    for (size_t i = 0; i < ticks_.size(); ++i) {
        const std::string *v = value(settings_.tickBoxes[i].name);
        int state = 0;
        // Only a whole non-zero integer ticks the box; a missing name or a text such as "yes"
        // leaves it unticked.
        ticks_[i] = v && ToInt(*v, state) && state != 0;
    }
    for (size_t i = 0; i < texts_.size(); ++i) {
        const std::string *v = value(settings_.comboBoxes[i].name);
        const std::string text = v ? *v : std::string();
        int index = 0;
        // An index is taken only in item-index mode and only when it is in range; any other value,
        // an out-of-range number included, is matched as item text and usually selects none.
        if (PickOnly(i) && settings_.comboBoxReturnItemIndex && ToInt(text, index) && index >= 0
            && static_cast<size_t>(index) < settings_.comboBoxes[i].items.size())
            index_[i] = index;
        else
            SetComboText(i, text);
    }
    lastResult_ = std::string(text);
}

int TFieldbookEntry::PassResult() const
{
    for (size_t i = 0; i < ticks_.size(); ++i) {
        const int desired = settings_.tickBoxes[i].desiredState;
        // A desired state of 2 means any state is accepted; a single mismatch fails the whole
        // scan, and with no tick boxes the result is 1. Combo boxes do not affect the verdict.
        if (desired != 2 && (ticks_[i] ? 1 : 0) != desired)
            return -1;
    }
    return 1;
}

bool TFieldbookEntry::ComboValid(size_t combo) const
{
    return settings_.comboBoxes.at(combo).allowBlank || !ComboText(combo).empty();
}

int TFieldbookEntry::FirstInvalidCombo() const
{
    for (size_t i = 0; i < texts_.size(); ++i)
        if (!ComboValid(i))
            return static_cast<int>(i);
    return -1;
}

qmxkit::Answer TFieldbookEntry::Run(std::string_view data, int size, std::string_view storedOutput, int display,
                                    const std::function<bool(const QString &, bool)> &ask,
                                    const std::function<void(const std::string &)> &warn)
{
    qmxkit::Answer answer;
    const bool popUp = settings_.PopUpMode();
    // showing_ is still set only while ask has not returned, so a scan arriving during an open
    // pop-up is refused with -1.
    if (showing_ && popUp) {
        answer.result = -1;
        answer.output = "Previous scan not OK'ed";
        answer.description = "Not OK'ed";
        return answer;
    }
    const QString code = VisibleDataText(data);
    // A display call shows a stored result, so the controls come from storedOutput rather than
    // from the new-scan defaults.
    if (display != 0)
        RestoreResult(storedOutput);
    else
        ApplyNewScanDefaults();
    // ask runs only to display a stored result or in pop-up mode; its second argument tells it
    // which of the two.
    if ((display != 0 || popUp) && ask) {
        showing_ = true;
        bool ok = false;
        try {
            ok = ask(code, display != 0);
        } catch (...) {
            showing_ = false;
            throw;
        }
        showing_ = false;
        if (!ok)
            return answer;  // 0, texts as the host gave them
    }
    std::string warning;
    answer.output = BuildResult(size, &warning);
    if (!warning.empty() && warn)
        warn(warning);
    answer.description = settings_.description;
    answer.result = PassResult();
    return answer;
}
