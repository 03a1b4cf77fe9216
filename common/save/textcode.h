// The suite's texts are 8-bit Windows-1252. Editors also save a settings
// file as Unicode with a byte-order mark first (Notepad's "Unicode",
// "Unicode big endian" and "UTF-8 with BOM"): such a file is read as the
// Windows-1252 text it holds, and written back in its own encoding, so that
// the editor that saved it opens it again and no write leaves it half one
// encoding and half the other. A file whose letters Windows-1252 lacks
// cannot be taken into the suite's text without losing them: it is refused
// with the letters named, and never rewritten.
// Standard library only, so that the core, the reader library and the Qt
// programs share it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvtext {

// How a file's characters are stored; all but the first begin with their
// byte-order mark.
enum class Encoding { Win1252, Utf8, Utf16LE, Utf16BE };

// The Unicode character of a Windows-1252 byte. The five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1
// controls of the same number, so that every byte survives a round trip.
char16_t Win1252Char(unsigned char byte);
// The Windows-1252 byte of a character; false for a character the code
// page lacks.
bool Win1252Byte(char32_t character, unsigned char &byte);

struct Decoded {
    bool ok = true;
    Encoding encoding = Encoding::Win1252;
    // When not ok: the 1-based line where the trouble begins and why, e.g.
    // "it is UTF-16 text, and line 3 holds letters that Windows-1252 lacks
    // (Ł, ź)".
    size_t line = 0;
    std::string reason;
};

// Turns a file's bytes into the suite's Windows-1252 text in place: a text
// without a byte-order mark stays as it is; UTF-8 and UTF-16 (either byte
// order) with one are decoded. Not ok, with `text` unchanged, for a text
// that is not what its mark says, a UTF-32 text, or letters that
// Windows-1252 lacks.
Decoded ToWin1252(std::string &text);

// A Windows-1252 text as a file of `encoding` holds it, byte-order mark
// first.
std::string FromWin1252(std::string_view text, Encoding encoding);

// Appends the UTF-8 bytes of a character.
void AppendUtf8(std::string &out, char32_t character);

// "UTF-8", "UTF-16" ... as a reason names the encoding.
const char *EncodingName(Encoding encoding);

}  // namespace qvtext
