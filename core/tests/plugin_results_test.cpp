// The plug-in result list and the results block a saved scan carries.
#include "core.h"
#include "plugin_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// The defaulted == compares all four fields, so the name's case and the result code must match
// exactly.
struct Entry {
    std::string name, description, output;
    int result;
    bool operator==(const Entry &) const = default;
};

// Reads the host's result list through its public accessor; each read must succeed.
std::vector<Entry> entries() {
    std::vector<Entry> list;
    for (int i = 0; i < tessera_plugin_result_count(); i++) {
        const char *name, *description, *output;
        int result;
        EXPECT_EQ(tessera_plugin_result(i, &name, &description, &output, &result), 0);
        list.push_back({name, description, output, result});
    }
    return list;
}

// Lets gtest print entries when a comparison fails.
std::ostream &operator<<(std::ostream &out, const Entry &e) {
    return out << e.name << "|" << e.description << "|" << e.output << "|" << e.result;
}

// Formats the current results with the usual caption. An empty string means they did not fit in
// capacity.
std::string format(const std::string &text, size_t capacity = PLUGIN_BLOCK_CAPACITY) {
    return format_plugin_results(PLUGIN_BLOCK_CAPTION, text, capacity);
}

TEST(PluginResults, BlockOfTheExampleRoundTrips) {
    tessera_add_plugin_result("a", "descA", "out", 1);
    tessera_add_plugin_result("b", "descB", "outB", 0);
    const std::string block = format("123");
    // The first line has the caption and descriptions, the second caption=data and name=output,
    // the third name=result. b's result of 0 leaves b out. The sizes are 14 + 18 + 4 + 1 NUL = 37
    // bytes.
    EXPECT_EQ(block, std::string("subsymb,descA\nsubsymb=123,a=out\na=1\n\0", 37));

    char buffer[64];
    // The buffer form writes the same 37 bytes and returns that count.
    EXPECT_EQ(format_plugin_results(buffer, sizeof buffer, "subsymb", "123"), 37);
    // Parsing replaces the list, so only a remains and b is gone.
    EXPECT_EQ(parse_plugin_results(buffer), 1);
    EXPECT_EQ(entries(), (std::vector<Entry>{{"a", "descA", "out", 1}}));
}

// Formatting, which every save does, lists the results on the standard
// error only when debugging is asked for.
TEST(PluginResults, FormattingIsQuietUnlessDebugging) {
    tessera_add_plugin_result("a", "descA", "out", 1);
    // Unset, empty, "0" and "1". Only "1" turns the listing on.
    for (const char *debug : {static_cast<const char *>(nullptr), "", "0", "1"}) {
        if (debug) setenv("KESTREL_DEBUG", debug, 1);
        else unsetenv("KESTREL_DEBUG");
        testing::internal::CaptureStderr();
        format("123");
        const std::string err = testing::internal::GetCapturedStderr();
        if (debug && std::string(debug) == "1") EXPECT_EQ(err, "format_plugin_results(): 1 results...\n0: a\n0: 1\n");
        else EXPECT_EQ(err, "") << (debug ? debug : "unset");
    }
    // Leaves the variable unset so later tests format quietly.
    unsetenv("KESTREL_DEBUG");
}

TEST(PluginResults, TextsWithSyntaxComeBackPairedWithTheirPlugin) {
    // Texts with commas, quotes, line breaks, backslashes and equals signs, plus results of 0 and
    // below.
    const std::vector<Entry> awkward = {
        {"lookup", "Record found, 3 fields", "a,b,\"c\"", 1},
        {"Fieldbook", "", "line one\nline two\r\nline three", -1},
        {"paths", "C:\\my dir\\", "\\\"quoted\\\"", 2},
        {"eq", "x=y", "k=v=w", 1},
        {"isbn", "ISBN 978-3-16", "", -3},
    };
    for (const Entry &e : awkward) tessera_add_plugin_result(e.name.c_str(), e.description.c_str(), e.output.c_str(), e.result);
    // The data text has a space and a comma of its own.
    const std::string block = format("12 34,56");
    EXPECT_EQ(parse_plugin_results(block.c_str()), static_cast<int>(awkward.size()));
    EXPECT_EQ(entries(), awkward);
    // The block reads back the same way when written with Windows line ends.
    std::string crlf;
    for (char c : block) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(parse_plugin_results(crlf.c_str()), static_cast<int>(awkward.size()));
    EXPECT_EQ(entries()[0], awkward[0]);
}

TEST(PluginResults, ParsingReadsWhatOtherWritersWrite) {
    struct Case {
        const char *what;
        const char *block;
        std::vector<Entry> expected;
    } cases[] = {
        {"a result code naming a longer plug-in is not its code", "subsymb,d\nsubsymb=1,isbn2=x\nisbn=-1\n",
         {{"isbn2", "d", "x", 0}}},
        {"no third line: not applicable", "subsymb,d,e\nsubsymb=1,p=x,q=y\n", {{"p", "d", "x", 0}, {"q", "e", "y", 0}}},
        {"code fields without \"=\" are passed over", "c,d\nc=1,p=x\nnoise,p=-4\n", {{"p", "d", "x", -4}}},
        {"an empty description does not end the walk", "c,,d2\nc=1,p=x,q=y\np=1,q=2\n",
         {{"p", "", "x", 1}, {"q", "d2", "y", 2}}},
        {"an empty result field does", "c,d,e\nc=1,,q=y\nq=2\n", {}},
        {"a pair without \"=\" has an empty output", "c,d\nc=1,p\np=3\n", {{"p", "d", "", 3}}},
        {"quotes doubled, and escaped outside quotes", "c,\"say \"\"hi\"\"\",a\\\"b\nc=1,p=x,q=y\n",
         {{"p", "say \"hi\"", "x", 0}, {"q", "a\"b", "y", 0}}},
        {"no line break", "c,d", {}},
        {"empty first line", "\nc=1,p=x\np=1\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A stale entry is added before each parse. The expectations show that parsing leaves only
        // what the block holds, even when that is nothing.
        tessera_add_plugin_result("stale", "", "", 1);
        EXPECT_EQ(parse_plugin_results(c.block), static_cast<int>(c.expected.size()));
        EXPECT_EQ(entries(), c.expected);
    }
}

TEST(PluginResults, EntriesAreReplacedByNameAndTheListHoldsNinetyNine) {
    // Adding returns the entry's index.
    EXPECT_EQ(tessera_add_plugin_result("ISBN", "first", "1", 1), 0);
    const char *kept;
    EXPECT_EQ(tessera_add_plugin_result("other", "o", "o", 1), 1);
    ASSERT_EQ(tessera_plugin_result(1, nullptr, &kept, nullptr, nullptr), 0);
    // The name matches "ISBN" regardless of case, so the entry at index 0 is replaced and takes
    // the new name's case.
    EXPECT_EQ(tessera_add_plugin_result("isbn", "second", "2", -1), 0);
    EXPECT_EQ(entries()[0], (Entry{"isbn", "second", "2", -1}));
    EXPECT_STREQ(kept, "o");  // other entries' texts stay where they are

    // Fills the list up to MAX_PLUGIN_RESULTS entries, each at the next index.
    for (int i = 2; i < MAX_PLUGIN_RESULTS; i++)
        ASSERT_EQ(tessera_add_plugin_result(("p" + std::to_string(i)).c_str(), "", "", 1), i);
    // A new name on a full list is refused with -1.
    EXPECT_EQ(tessera_add_plugin_result("one too many", "", "", 1), -1);
    EXPECT_EQ(tessera_plugin_result_count(), MAX_PLUGIN_RESULTS);
    // Replacing by name still works on a full list; "P5" matches p5 at index 5.
    EXPECT_EQ(tessera_add_plugin_result("P5", "new", "", 1), 5);
    EXPECT_EQ(tessera_plugin_result(MAX_PLUGIN_RESULTS, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(tessera_plugin_result(-1, nullptr, nullptr, nullptr, nullptr), -1);
    clear_plugin_results();
    EXPECT_EQ(tessera_plugin_result_count(), 0);
}

TEST(PluginResults, AFullBlockLeavesOutWholeResults) {
    tessera_add_plugin_result("a", "descA", "out", 1);
    tessera_add_plugin_result("big", "", std::string(200, 'x').c_str(), 1);
    tessera_add_plugin_result("c", "descC", "outC", -1);
    // 80 bytes hold a and c but not big's 200-character output. big is left out whole, not cut.
    const std::string block = format("123", 80);
    ASSERT_FALSE(block.empty());
    EXPECT_LE(block.size(), 80u);
    EXPECT_EQ(parse_plugin_results(block.c_str()), 2);
    EXPECT_EQ(entries(), (std::vector<Entry>{{"a", "descA", "out", 1}, {"c", "descC", "outC", -1}}));
    // A data text of 100 characters does not fit in 80 on its own, so nothing is written.
    EXPECT_EQ(format(std::string(100, '9'), 80), "");
}

}  // namespace
