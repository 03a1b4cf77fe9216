// Growable arrays of the core and the allocation rules behind them.
//
// Every allocation in the core goes through the checked_* helpers, which
// throw std::bad_alloc instead of ending the process; the exports catch it
// at the boundary (export_guard.h).
#pragma once

#include "kestrel.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <new>

namespace kestrel {

void *checked_malloc(size_t size);
void *checked_calloc(size_t count, size_t size);
void *checked_realloc(void *block, size_t size);
char *checked_strdup(const char *text);

// Grows a block of `old_count` elements to `new_count`, zeroing the new part;
// on failure the old block stays as it was.
template <typename T>
T *grow_zeroed(T *block, int old_count, int new_count) {
    T *grown = static_cast<T *>(checked_realloc(block, sizeof(T) * static_cast<size_t>(new_count)));
    if (new_count > old_count)
        std::memset(static_cast<void *>(grown + old_count), 0,
                         sizeof(T) * static_cast<size_t>(new_count - old_count));
    return grown;
}

// int_array: capacity, length, values, two tags (0 at start).
void intarray_init(int_array *array, int capacity);
void intarray_free(int_array *array);
void intarray_reserve(int_array *array, int capacity);
void intarray_copy(int_array *destination, const int_array *source);
void intarray_append(int_array *array, int32_t value);
void intarray_reverse(int_array *array);
int32_t intarray_first(const int_array *array);
int32_t intarray_last(const int_array *array);

// char_array: capacity, length, bytes (not zero-terminated as a rule), one
// tag (-1 at start).
void chararray_init(char_array *array, int capacity);
void chararray_free(char_array *array);
void chararray_reserve(char_array *array, int capacity);
void chararray_copy(char_array *destination, const char_array *source);
int chararray_append(char_array *array, char byte);
// Appends formatted text and leaves a zero byte behind the length, so the
// bytes read as a zero-terminated string. Characters added, or -1.
int chararray_appendf(char_array *array, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void chararray_pop(char_array *array);
char chararray_shift(char_array *array);

// Formats into an exactly sized new buffer (*out, freed with std::free).
// The length, or -1 (then *out is null).
int vasprintf_alloc(char **out, const char *format, va_list arguments)
    __attribute__((format(printf, 2, 0)));

}  // namespace kestrel
