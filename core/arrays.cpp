// Growable arrays and checked allocation.
#include "arrays.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrel {

// A request for 0 bytes asks for 1, so a successful call never returns null and null always means
// failure.
void *checked_malloc(size_t size) {
    void *block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void *checked_calloc(size_t count, size_t size) {
    // A zero count or size becomes 1 for the same reason: a null return then only ever means the
    // allocation failed.
    void *block = std::calloc(count ? count : 1, size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void *checked_realloc(void *block, size_t size) {
    // Asking for at least 1 byte keeps realloc from freeing the block and returning null when the
    // size is 0.
    void *grown = std::realloc(block, size ? size : 1);
    if (!grown) throw std::bad_alloc();  // the old block stays valid
    return grown;
}

char *checked_strdup(const char *text) {
    // The text must be non-null; length + 1 copies the terminating zero as well.
    size_t length = std::strlen(text);
    char *copy = static_cast<char *>(checked_malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// ---- int_array ------------------------------------------------------------

void intarray_init(int_array *array, int capacity) {
    // A negative capacity becomes 0. calloc leaves every slot zeroed.
    if (capacity < 0) capacity = 0;
    array->values = static_cast<int32_t *>(checked_calloc(static_cast<size_t>(capacity), sizeof(int32_t)));
    array->capacity = capacity;
    array->length = 0;
    array->tag1 = 0;
    array->tag2 = 0;
}

void intarray_free(int_array *array) {
    std::free(array->values);
    array->values = nullptr;
    array->capacity = 0;
    array->length = 0;
    array->tag1 = 0;
    array->tag2 = 0;
}

void intarray_reserve(int_array *array, int capacity) {
    // Requests to shrink are ignored, and grow_zeroed zeroes the new slots.
    if (capacity <= array->capacity) return;
    array->values = grow_zeroed(array->values, array->capacity, capacity);
    array->capacity = capacity;
}

void intarray_copy(int_array *destination, const int_array *source) {
    if (destination == source) return;
    // Reserving the source's capacity rather than its length leaves the destination at least as
    // large as the source, but only `length` values are copied.
    intarray_reserve(destination, source->capacity);
    if (source->length > 0)
        std::memcpy(destination->values, source->values, sizeof(int32_t) * static_cast<size_t>(source->length));
    destination->length = source->length;
    destination->tag1 = source->tag1;
    destination->tag2 = source->tag2;
}

void intarray_append(int_array *array, int32_t value) {
    // When the array is full it grows by exactly one slot, so n appends to a full array reallocate
    // n times.
    if (array->length >= array->capacity) intarray_reserve(array, array->length + 1);
    array->values[array->length++] = value;
}

void intarray_reverse(int_array *array) {
    if (array->length > 1) std::reverse(array->values, array->values + array->length);
}

// An empty array gives 0, which cannot be told apart from a stored 0.
int32_t intarray_first(const int_array *array) { return array->length > 0 ? array->values[0] : 0; }

int32_t intarray_last(const int_array *array) {
    return array->length > 0 ? array->values[array->length - 1] : 0;
}

// ---- char_array -----------------------------------------------------------

void chararray_init(char_array *array, int capacity) {
    if (capacity < 0) capacity = 0;
    array->bytes = static_cast<char *>(checked_calloc(static_cast<size_t>(capacity), 1));
    array->capacity = capacity;
    array->length = 0;
    // The tag starts at -1, unlike the int_array tags, which start at 0.
    array->tag = -1;
}

void chararray_free(char_array *array) {
    std::free(array->bytes);
    array->bytes = nullptr;
    array->capacity = 0;
    array->length = 0;
    array->tag = -1;
}

void chararray_reserve(char_array *array, int capacity) {
    if (capacity <= array->capacity) return;
    array->bytes = grow_zeroed(array->bytes, array->capacity, capacity);
    array->capacity = capacity;
}

void chararray_copy(char_array *destination, const char_array *source) {
    if (destination == source) return;
    chararray_reserve(destination, source->capacity);
    if (source->length > 0)
        std::memcpy(destination->bytes, source->bytes, static_cast<size_t>(source->length));
    destination->length = source->length;
    destination->tag = source->tag;
}

int chararray_append(char_array *array, char byte) {
    if (array->length >= array->capacity) chararray_reserve(array, array->length + 1);
    array->bytes[array->length] = byte;
    // Returns the index where the byte was stored, i.e. the length before the append.
    return array->length++;
}

int chararray_appendf(char_array *array, const char *format, ...) {
    char *text = nullptr;
    va_list arguments;
    va_start(arguments, format);
    int added = vasprintf_alloc(&text, format, arguments);
    va_end(arguments);
    if (added < 0) return added;
    try {
        // The extra 1 makes room for the zero byte that follows the text. For example, length 3
        // plus 4 added characters needs capacity 8: the text goes in bytes 3 to 6 and the zero in
        // byte 7.
        chararray_reserve(array, array->length + added + 1);
    } catch (...) {
        // The formatted buffer is freed before rethrowing, so it does not leak; the array is left
        // as it was.
        std::free(text);
        throw;
    }
    std::memcpy(array->bytes + array->length, text, static_cast<size_t>(added) + 1);
    array->length += added;
    std::free(text);
    return added;
}

void chararray_pop(char_array *array) {
    if (array->length > 0) array->length--;
}

char chararray_shift(char_array *array) {
    // An empty array returns 0 and is left unchanged.
    if (array->length <= 0) return 0;
    char first = array->bytes[0];
    // Each call moves every remaining byte down by one, so the cost grows with the length.
    std::memmove(array->bytes, array->bytes + 1, static_cast<size_t>(array->length - 1));
    array->length--;
    return first;
}

int vasprintf_alloc(char **out, const char *format, va_list arguments) {
    *out = nullptr;
    va_list measuring;
    // vsnprintf consumes the va_list it is given, so the length is measured on a copy and the
    // original stays usable for the real formatting.
    va_copy(measuring, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) return -1;
    char *text = static_cast<char *>(checked_malloc(static_cast<size_t>(length) + 1));
    // If the second pass writes a different length than was measured, the buffer is freed and -1
    // is returned with *out still null.
    if (std::vsnprintf(text, static_cast<size_t>(length) + 1, format, arguments) != length) {
        std::free(text);
        return -1;
    }
    *out = text;
    return length;
}

}  // namespace kestrel
