#include "arrays.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace kestrel;

namespace {

// Builds the string from the length rather than a terminator, so bytes such as 0xFF, and arrays
// without a trailing zero, still compare exactly.
std::string bytes_of(const char_array &array) { return std::string(array.bytes, static_cast<size_t>(array.length)); }

TEST(CharArray, AppendfLeavesAZeroBehindTheLength) {
    // Capacities 0, 2 and 3 must grow to hold seven bytes plus the zero, while 64 never grows.
    for (int capacity : {0, 2, 3, 64}) {
        SCOPED_TRACE(capacity);
        char_array text;
        chararray_init(&text, capacity);
        chararray_append(&text, 'a');
        chararray_append(&text, 'b');
        // The return value is the number of bytes added, 5 for "xy-42", not the new length.
        EXPECT_EQ(chararray_appendf(&text, "%s-%d", "xy", 42), 5);
        EXPECT_EQ(text.length, 7);
        EXPECT_GE(text.capacity, 8);
        EXPECT_EQ(text.bytes[7], '\0');
        EXPECT_STREQ(text.bytes, "abxy-42");
        // Nothing added still leaves the terminating zero.
        EXPECT_EQ(chararray_appendf(&text, "%s", ""), 0);
        EXPECT_STREQ(text.bytes, "abxy-42");
        chararray_free(&text);
        EXPECT_EQ(text.bytes, nullptr);
        EXPECT_EQ(text.tag, -1);
    }
}

TEST(CharArray, AppendPopShiftCopy) {
    char_array text;
    chararray_init(&text, 1);
    EXPECT_EQ(text.tag, -1);
    EXPECT_EQ(chararray_shift(&text), 0);
    chararray_pop(&text);
    EXPECT_EQ(text.length, 0);

    EXPECT_EQ(chararray_append(&text, 'x'), 0);
    EXPECT_EQ(chararray_append(&text, 'y'), 1);  // grows past the capacity
    // A byte above 127 checks that values are stored unchanged and that shift returns it.
    EXPECT_EQ(chararray_append(&text, static_cast<char>(0xFF)), 2);
    EXPECT_EQ(bytes_of(text), "xy\xFF");
    EXPECT_EQ(chararray_shift(&text), 'x');
    EXPECT_EQ(bytes_of(text), "y\xFF");
    chararray_pop(&text);
    EXPECT_EQ(bytes_of(text), "y");

    text.tag = 7;
    char_array copy;
    chararray_init(&copy, 0);
    chararray_copy(&copy, &text);
    EXPECT_EQ(bytes_of(copy), "y");
    EXPECT_EQ(copy.tag, 7);
    EXPECT_GE(copy.capacity, text.capacity);
    chararray_free(&copy);
    chararray_free(&text);
}

TEST(IntArray, AppendCopyReverseEnds) {
    int_array values;
    intarray_init(&values, 2);
    EXPECT_EQ(values.tag1, 0);
    EXPECT_EQ(values.tag2, 0);
    // Five appends to a capacity of 2 force at least one growth.
    for (int v = 1; v <= 5; v++) intarray_append(&values, v * 10);
    EXPECT_EQ(values.length, 5);
    EXPECT_EQ(intarray_first(&values), 10);
    EXPECT_EQ(intarray_last(&values), 50);
    intarray_reverse(&values);
    EXPECT_EQ(intarray_first(&values), 50);
    EXPECT_EQ(values.values[1], 40);
    EXPECT_EQ(intarray_last(&values), 10);

    values.tag1 = 3;
    values.tag2 = 95;
    int_array copy;
    intarray_init(&copy, 1);
    intarray_copy(&copy, &values);
    EXPECT_GE(copy.capacity, values.capacity);
    EXPECT_EQ(copy.length, 5);
    EXPECT_EQ(std::memcmp(copy.values, values.values, 5 * sizeof(int32_t)), 0);
    EXPECT_EQ(copy.tag1, 3);
    EXPECT_EQ(copy.tag2, 95);

    // After the reverse, values[4] holds 10; it must survive growth to 4000.
    intarray_reserve(&copy, 4000);
    EXPECT_GE(copy.capacity, 4000);
    EXPECT_EQ(copy.values[4], 10);  // kept through growth
    intarray_free(&copy);
    EXPECT_EQ(copy.capacity, 0);
    intarray_free(&values);
}

// Wraps vasprintf_alloc in a variadic function so that it can be handed a va_list; the format
// attribute lets the compiler check the arguments.
int format_into(char **out, const char *format, ...) __attribute__((format(printf, 2, 3)));
int format_into(char **out, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = vasprintf_alloc(out, format, arguments);
    va_end(arguments);
    return length;
}

TEST(Vasprintf, AllocatesExactlyTheFormattedText) {
    char *text = nullptr;
    const std::string long_text(5000, 'q');
    // 5003 is the 5000 letters plus the two brackets plus "7".
    EXPECT_EQ(format_into(&text, "[%s]%d", long_text.c_str(), 7), 5003);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "[" + long_text + "]7");
    std::free(text);
}

}  // namespace
