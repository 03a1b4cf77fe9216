/*
 * Holds the counting host that start_core hands to tessera_init: each callback bumps its counter
 * in `calls` and answers from `answers`. scan feeds one scan's samples and then closes it with a
 * call that carries none.
 */
#include "scan_support.h"

#include <cstring>

namespace scan_support {

host_answers answers;
host_calls calls;
reader_record reader = test_reader();

namespace {

const reader_record *on_decoded(scan_decode *)
{
    ++calls.decoded;
    return answers.decoded ? &reader : nullptr;
}

int on_note(char *note)
{
    ++calls.note;
    // With fill_note every one of the TESSERA_NOTE_SIZE bytes becomes 'x' and none is zero;
    // otherwise at most TESSERA_NOTE_SIZE - 1 bytes of note_text are copied.
    if (answers.fill_note)
        std::memset(note, 'x', TESSERA_NOTE_SIZE);
    else
        std::strncpy(note, answers.note_text.c_str(), TESSERA_NOTE_SIZE - 1);
    return answers.note;
}

int on_averaged(int bits)
{
    ++calls.averaged;
    calls.last_averaging_bits = bits;
    return answers.averaged;
}

int on_failed(scan_decode *)
{
    ++calls.failed;
    if (answers.in_failed)
        answers.in_failed();
    return answers.failed;
}

}  // namespace

int start_core(unsigned with)
{
    // Both records are reset before tessera_init, so answers and counts from an earlier start
    // never carry over.
    answers = host_answers{};
    calls = host_calls{};
    const int started = tessera_init(nullptr, (with & 1) ? on_decoded : nullptr, (with & 2) ? on_note : nullptr,
                                     (with & 4) ? on_averaged : nullptr, (with & 8) ? on_failed : nullptr);
    // Tests that share a process start from an empty store of one scan.
    tessera_clear();
    tessera_scanupto(1);
    return started;
}

int scan(const std::vector<uint8_t> &samples, int detect_flags, int mode)
{
    const int fed = tessera_inch(samples.data(), static_cast<int>(samples.size()), detect_flags, mode);
    // A nonzero result from the samples is returned at once, and the closing call is then not
    // made.
    if (fed != 0)
        return fed;
    return tessera_inch(nullptr, 0, detect_flags, mode);
}

std::string text_of(const scan_decode *decode)
{
    return std::string(decode->text.bytes, decode->text.bytes + decode->text.length);
}

}  // namespace scan_support
