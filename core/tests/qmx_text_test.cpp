// The plug-in interface's texts as every host and the plug-in kit convert
// them: the classic entry's length byte and the extended entry's buffers.
#include "qmx_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace {

// Fill value of the guard bytes; it differs from every character the cases write, so a guard that
// no longer holds it shows a write past the allowed bytes.
constexpr unsigned char kGuard = 0xEE;

TEST(QmxText, LengthPrefixedTextsCutAt255AndWriteNothingAfterTheCharacters) {
    struct Case {
        std::string in;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"ISBN-13", "ISBN-13"},
        {std::string("a\0b\xFF", 4), std::string("a\0b\xFF", 4)},  // zero and 255 bytes are characters
        {std::string(254, 'c'), std::string(254, 'c')},
        {std::string(255, 'a'), std::string(255, 'a')},  // fits exactly
        {std::string(256, 'b'), std::string(255, 'b')},  // one too long
        {std::string(5000, 'd'), std::string(255, 'd')},
    };
    for (const auto &c : cases) {
        // One guard byte after the 256-byte text.
        std::array<unsigned char, QMX_TEXT_SIZE + 1> text;
        text.fill(kGuard);
        qmx::to_text(text.data(), c.in);
        const size_t n = c.expected.size();
        // The length byte is the expected size, which is capped at 255: the 256- and 5000-byte
        // inputs both give 255.
        EXPECT_EQ(text[0], n) << c.in.size();
        EXPECT_EQ(qmx::text_view(text.data()), c.expected) << c.in.size();
        // text[n + 1] is the first byte after the characters; for n = 255 it is text[256], the
        // same guard that the next check reads.
        EXPECT_EQ(text[n + 1], kGuard) << "wrote past the characters of " << c.in.size();
        EXPECT_EQ(text[QMX_TEXT_SIZE], kGuard);
    }
    // A null text is accepted without writing anything, and reads back as an empty text.
    qmx::to_text(nullptr, "ignored");
    EXPECT_EQ(qmx::text_view(nullptr), "");
}

TEST(QmxText, ATextIsReadOnlyAsFarAsItsLengthByteCounts) {
    const unsigned char text[] = {3, 'a', 'b', 'c', 'd', 0};
    EXPECT_EQ(qmx::text_view(text), "abc");
    const unsigned char empty[] = {0, 'x'};
    EXPECT_EQ(qmx::text_view(empty), "");
}

TEST(QmxText, LengthByteOfAnyCount) {
    // size_t(-1), the largest count, still gives 255 rather than wrapping to a small byte.
    const std::pair<size_t, unsigned> cases[] = {{0, 0}, {1, 1}, {255, 255}, {256, 255}, {size_t(-1), 255}};
    for (const auto &[n, expected] : cases) EXPECT_EQ(qmx::text_length(n), expected) << n;
}

TEST(QmxText, ExtendedBuffersHoldAtMostSizeLessOneCharactersAndAZero) {
    struct Case {
        std::string in;
        int size;
        std::string expected;
    } cases[] = {
        {"abcdef", 7, "abcdef"},  // fits exactly with its zero
        {"abcdef", 6, "abcde"},   // one too long
        {"abcdef", 1, ""},
        {"", 4, ""},
        {std::string("ab\0cd", 5), 8, "ab"},  // read back up to the first zero
        {std::string(5000, 'x'), 4096, std::string(4095, 'x')},
    };
    for (const auto &c : cases) {
        // The guard '#' sits at index size, just past the room given to to_buffer.
        std::string buffer(static_cast<size_t>(c.size) + 1, '#');  // one guard byte after the buffer
        qmx::to_buffer(buffer.data(), c.size, c.in);
        EXPECT_EQ(qmx::buffer_view(buffer.data(), c.size), c.expected) << c.size;
        // The terminating zero lands at min(input length, size - 1): "abcdef" in 6 bytes puts it
        // at 5, leaving "abcde"; "ab\0cd" in 8 puts it at 5, and the read still stops at the inner
        // zero.
        EXPECT_EQ(buffer[std::min(c.in.size(), static_cast<size_t>(c.size) - 1)], '\0') << c.size;
        EXPECT_EQ(buffer[static_cast<size_t>(c.size)], '#') << "wrote past the buffer of " << c.size;
    }
    char untouched[2] = {'x', 'y'};
    // A size of zero or below leaves the buffer unwritten.
    qmx::to_buffer(untouched, 0, "abc");
    qmx::to_buffer(untouched, -1, "abc");
    EXPECT_EQ(untouched[0], 'x');
    qmx::to_buffer(nullptr, 10, "abc");
}

TEST(QmxText, ABufferWithoutAZeroIsReadToItsEndAndNeverBeyond) {
    const char full[4] = {'a', 'b', 'c', 'd'};
    // Without a zero the read stops at the given size, so size 3 yields "abc" and size 4 yields
    // all four bytes.
    EXPECT_EQ(qmx::buffer_view(full, 3), "abc");
    EXPECT_EQ(qmx::buffer_view(full, 4), "abcd");
    EXPECT_EQ(qmx::buffer_view(full, 0), "");
    EXPECT_EQ(qmx::buffer_view(full, -5), "");
    EXPECT_EQ(qmx::buffer_view(nullptr, 10), "");
}

}  // namespace
