// The plug-in result list and its block in a saved scan.
#include "plugin_host.h"

#include "arrays.h"
#include "core.h"
#include "textio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kestrel {

namespace {

struct PluginResult {
    std::string name;
    std::string description;
    std::string output;
    int result = 0;
};

// Entries live on the heap so that the texts of one stay where they are
// while others are added.
std::vector<std::unique_ptr<PluginResult>> &results() {
    static std::vector<std::unique_ptr<PluginResult>> list;
    return list;
}

int add_result(std::string_view name, std::string_view description, std::string_view output, int result) {
    auto &list = results();
    // New strings first: the texts given may be those of the entry replaced.
    auto entry = std::make_unique<PluginResult>();
    entry->name.assign(name);
    entry->description.assign(description);
    entry->output.assign(output);
    entry->result = result;
    for (size_t i = 0; i < list.size(); i++)
        if (same_plugin_name(list[i]->name, name)) {
            *list[i] = std::move(*entry);
            return static_cast<int>(i);
        }
    if (static_cast<int>(list.size()) >= MAX_PLUGIN_RESULTS) return -1;
    list.push_back(std::move(entry));
    return static_cast<int>(list.size() - 1);
}

// A field is quoted when it holds a character that the reader would take
// for syntax: a blank, a quote, a comma or a line break.
void append_field(std::string &line, std::string_view field) {
    if (field.find_first_of(" \",\r\n") == std::string_view::npos) {
        line.append(field);
        return;
    }
    line.push_back('"');
    for (char c : field) {
        if (c == '"') line.push_back('"');
        line.push_back(c);
    }
    line.push_back('"');
}

// One line's fields, the first one started without a comma.
struct Line {
    std::string text;
    bool empty = true;
    void add(std::string_view field) {
        if (!empty) text.push_back(',');
        empty = false;
        append_field(text, field);
    }
};

// A line of fields as read back.
using Fields = std::vector<std::string>;

// Cuts the block into lines of fields. Line breaks inside a quoted part
// belong to the field. Returns whether the block held a line break at all.
bool split_block(std::string_view block, std::vector<Fields> &lines) {
    bool any_break = false;
    Fields fields;
    std::string field;
    bool in_quote = false;
    bool pending = false;  // something of an unfinished line was read
    for (size_t i = 0; i < block.size(); i++) {
        const char c = block[i];
        const char next = i + 1 < block.size() ? block[i + 1] : '\0';
        if (in_quote) {
            if (c == '"') {
                if (next == '"') {
                    field.push_back('"');
                    i++;
                } else {
                    in_quote = false;
                }
            } else {
                field.push_back(c);
            }
            continue;
        }
        pending = true;
        if (c == '"') {
            in_quote = true;
        } else if (c == '\\' && next == '"') {
            // Older writers escaped a quote outside a quoted part this way.
            // Inside quotes a backslash is an ordinary character, so that a
            // quoted text may end in one.
            field.push_back('"');
            i++;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\r' && next == '\n') {
            // the line break follows
        } else if (c == '\n') {
            fields.push_back(std::move(field));
            field.clear();
            lines.push_back(std::move(fields));
            fields.clear();
            any_break = true;
            pending = false;
        } else {
            field.push_back(c);
        }
    }
    if (pending || in_quote) {
        fields.push_back(std::move(field));
        lines.push_back(std::move(fields));
    }
    return any_break;
}

}  // namespace

void clear_plugin_results() { results().clear(); }

namespace {

// The listing of the results on every save is for whoever debugs a
// plug-in: only with KESTREL_DEBUG set (not empty, not "0") in the
// environment, never on the normal road of a verifier or tallyman.
bool debugging() {
    const char *value = std::getenv("KESTREL_DEBUG");
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

std::string format_plugin_results(std::string_view caption, std::string_view text, size_t capacity) {
    const auto &list = results();
    if (debugging()) {
        std::fprintf(stderr, "format_plugin_results(): %d results...\n", static_cast<int>(list.size()));
        for (size_t i = 0; i < list.size(); i++) {
            std::fprintf(stderr, "%d: %s\n", static_cast<int>(i), list[i]->name.c_str());
            std::fprintf(stderr, "%d: %d\n", static_cast<int>(i), list[i]->result);
        }
    }

    Line captions, values, codes;
    captions.add(caption);
    std::string first(caption);
    first.push_back('=');
    first.append(text);
    values.add(first);
    // Three line breaks and the closing zero byte.
    auto length = [&] { return captions.text.size() + values.text.size() + codes.text.size() + 4; };
    if (length() > capacity) return std::string();

    int left_out = 0;
    for (const auto &entry : list) {
        if (entry->result == 0) continue;
        Line c = captions, v = values, r = codes;
        c.add(entry->description);
        v.add(entry->name + "=" + entry->output);
        r.add(entry->name + "=" + std::to_string(entry->result));
        if (c.text.size() + v.text.size() + r.text.size() + 4 > capacity) {
            left_out++;
            continue;
        }
        captions = std::move(c);
        values = std::move(v);
        codes = std::move(r);
    }
    if (left_out)
        std::fprintf(stderr, "format_plugin_results(): %d results left out, the block is full\n", left_out);

    std::string block;
    block.reserve(length());
    block.append(captions.text).push_back('\n');
    block.append(values.text).push_back('\n');
    block.append(codes.text).push_back('\n');
    block.push_back('\0');
    return block;
}

int format_plugin_results(char *block, int capacity, const char *caption, std::string_view text) {
    if (!block || capacity <= 0) return 0;
    const std::string formatted =
        format_plugin_results(caption ? caption : "", text, static_cast<size_t>(capacity));
    std::memcpy(block, formatted.data(), formatted.size());
    if (formatted.empty()) block[0] = '\0';
    return static_cast<int>(formatted.size());
}

int parse_plugin_results(std::string_view block) {
    clear_plugin_results();
    block = block.substr(0, block.find('\0'));
    if (block.empty() || block[0] == '\n' || block.substr(0, 2) == "\r\n") return 0;
    std::vector<Fields> lines;
    if (!split_block(block, lines) || lines.size() < 2) return 0;

    const Fields &descriptions = lines[0];
    const Fields &pairs = lines[1];
    const Fields *codes = lines.size() > 2 ? &lines[2] : nullptr;
    constexpr size_t MAX_FIELDS = 100;

    int added = 0;
    // The first pair is the caption and the decoded text.
    for (size_t i = 1; i < pairs.size() && i < MAX_FIELDS; i++) {
        const std::string &pair = pairs[i];
        if (pair.empty()) break;
        const size_t eq = pair.find('=');
        const std::string_view name = std::string_view(pair).substr(0, eq);
        const std::string_view output = eq == std::string::npos ? std::string_view() : std::string_view(pair).substr(eq + 1);
        const std::string_view description = i < descriptions.size() ? std::string_view(descriptions[i]) : std::string_view();
        // A result whose code is not in the block was not determined: 0,
        // not applicable, rather than a pass nobody recorded.
        int result = 0;
        if (codes)
            for (const std::string &field : *codes) {
                const size_t at = field.find('=');
                if (at == std::string::npos || std::string_view(field).substr(0, at) != name) continue;
                int64_t value = 0;
                result = textio::parse_integer(std::string_view(field).substr(at + 1), 10, value) ? static_cast<int>(value) : 0;
                break;
            }
        if (add_result(name, description, output, result) >= 0) added++;
    }
    return added;
}

int parse_plugin_results(const char *block) { return parse_plugin_results(std::string_view(block ? block : "")); }

int plugin_result(int index, const char **name, const char **description, const char **output, int *result) {
    const auto &list = results();
    if (index < 0 || index >= static_cast<int>(list.size())) return -1;
    const PluginResult &entry = *list[static_cast<size_t>(index)];
    if (name) *name = entry.name.c_str();
    if (description) *description = entry.description.c_str();
    if (output) *output = entry.output.c_str();
    if (result) *result = entry.result;
    return 0;
}

int plugin_result_count() { return static_cast<int>(results().size()); }

int add_plugin_result(const char *name, const char *description, const char *output, int result) {
    if (!name) return -1;
    return add_result(name, description ? description : "", output ? output : "", result);
}

}  // namespace kestrel
