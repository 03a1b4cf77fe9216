// The bounded read: a regular file within the limits is read whole; every
// other thing a name can point at is refused at once with its reason; and
// the lines of a text end at CR, LF or CR LF alike.
#include "fileread.h"
#include "hostile_files.h"
#include "save_faults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

class FileRead : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/fileread_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
    std::string folder_;
};

TEST_F(FileRead, RefusesWhatIsNoRegularFileOrTooLongWithoutWaiting)
{
    const qvread::Limits limits{4096, 100};
    for (const qvtest::HostileFile &file : qvtest::HostileFiles(folder_, limits)) {
        SCOPED_TRACE(file.what);
        std::string content = "old";
        const auto start = std::chrono::steady_clock::now();
        const qvread::Result read = qvread::ReadFile(file.path, content, limits);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(read);
        EXPECT_NE(read.Reason().find(file.reason), std::string::npos) << read.Reason();
        EXPECT_EQ(content, "");
    }
    std::string content;
    const qvread::Result missing = qvread::ReadFile(folder_ + "/none", content);
    EXPECT_EQ(missing.fault, qvread::Fault::Open);
    EXPECT_EQ(missing.Reason(), "No such file or directory");
}

TEST_F(FileRead, ReadsAFileUpToItsLimitsAndNamesThem)
{
    struct Case {
        std::string bytes;
        qvread::Limits limits;
        qvread::Fault fault;
        const char *reason;
    };
    const std::string line(100, 'x');
    const Case cases[] = {
        {"", {}, qvread::Fault::None, ""},
        {std::string(4096, 'x'), {4096, 0}, qvread::Fault::None, ""},
        {std::string(4097, 'x'), {4096, 0}, qvread::Fault::TooLarge, "longer than 4 KiB"},
        {std::string(3u << 20, '\n') + "x", {3u << 20, 10}, qvread::Fault::TooLarge, "longer than 3 MiB"},
        {line + "\r" + line + "\n" + line + "\r\n" + line, {4096, 100}, qvread::Fault::None, ""},
        {line + "\r" + line + "x\n", {4096, 100}, qvread::Fault::LineTooLong, "line 2 is longer than 100 bytes"},
        {"a\r\n\r\n" + line + "xy", {4096, 100}, qvread::Fault::LineTooLong, "line 3 is longer than 100 bytes"},
        {std::string(2u << 20, 'x'), {4u << 20, 1u << 20}, qvread::Fault::LineTooLong, "line 1 is longer than 1 MiB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string path = folder_ + "/file";
        qvtest::PutFile(path, c.bytes);
        std::string content;
        const qvread::Result read = qvread::ReadFile(path, content, c.limits);
        EXPECT_EQ(read.fault, c.fault);
        EXPECT_EQ(read.Reason(), c.reason);
        EXPECT_EQ(content, c.fault == qvread::Fault::None ? c.bytes : "");
    }
}

TEST(FileLines, EndAtCarriageReturnLineFeedOrBoth)
{
    using Lines = std::vector<std::string_view>;
    struct Case {
        std::string_view text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\nb\r", {"a", "", "b"}},
        {"\n", {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(qvread::SplitLines(c.text), c.lines);
    }
}

}  // namespace

// A file read a piece at a time gives the lines that the whole text gives
// (SplitLines on ReadFile's bytes), wherever a piece ends: inside a line,
// between the CR and the LF of a line end, at a CR that ends the file. A
// line longer than the line limit comes cut to the limit and marked, the
// lines after it standing; what ReadFile refuses it refuses too.
TEST_F(FileRead, LinesReadAPieceAtATimeAreTheLinesOfTheWholeText)
{
    constexpr size_t kPiece = size_t{1} << 16;
    const std::string line(100, 'x');
    const std::string crAtPieceEnd = std::string(kPiece - 1, 'a') + "\r\nb\r\n";
    const struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"no end", "a"},
        {"each end", "a\rb\nc\r\nd\r\re\n\nf"},
        {"CR LF across a piece end", crAtPieceEnd},
        {"CR ending a piece and the file", std::string(kPiece - 1, 'a') + "\r"},
        {"CR CR across a piece end", std::string(kPiece - 1, 'a') + "\r\rb"},
        {"lines across many pieces",
         [&] {
             std::string text;
             for (int i = 0; text.size() < 5 * kPiece; ++i)
                 text += std::to_string(i) + line.substr(0, static_cast<size_t>(i % 97)) + (i % 3 ? "\n" : "\r\n");
             return text;
         }()},
        {"a line within a piece", std::string(kPiece / 2, 'a') + "\n" + line},
        {"one line of many pieces", std::string(3 * kPiece + 5, 'z') + "\nlast"},
    };
    const std::string path = folder_ + "/log";
    for (const size_t longest : {size_t{0}, size_t{150}, kPiece}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", lines up to " + std::to_string(longest));
            qvtest::PutFile(path, c.bytes);
            std::vector<std::pair<std::string, bool>> got, expected;
            for (const std::string_view l : qvread::SplitLines(c.bytes)) {
                const bool whole = longest == 0 || l.size() <= longest;
                expected.emplace_back(std::string(whole ? l : l.substr(0, longest)), whole);
            }
            const qvread::Result read =
                qvread::ForEachFileLine(path, {size_t{16} << 20, longest}, [&](std::string_view l, bool whole) {
                    got.emplace_back(std::string(l), whole);
                });
            EXPECT_TRUE(read) << read.Reason();
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_TRUE(got == expected);
        }
    }
    // (A line over the limit is no refusal here: above.)
    for (const qvtest::HostileFile &file : qvtest::HostileFiles(folder_, {4096, 0})) {
        SCOPED_TRACE(file.what);
        size_t lines = 0;
        const qvread::Result read =
            qvread::ForEachFileLine(file.path, {4096, 0}, [&](std::string_view, bool) { ++lines; });
        EXPECT_FALSE(read);
        EXPECT_NE(read.Reason().find(file.reason), std::string::npos) << read.Reason();
    }
}
