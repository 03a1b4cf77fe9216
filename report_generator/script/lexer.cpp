/*
 * Splits script source into tokens on demand through Lexer::next, keeping line, column and offset
 * in pos_ as each character is consumed. Identifiers are upper-cased for keyword matching, and
 * their spelling is kept in raw. Numbers, string constants and symbols each have their own
 * scanner. Errors are thrown as CompileError carrying the position where the faulty construct
 * began. A second word list feeds is_unsupported_reserved, which next does not consult.
 */
#include "script_internal.h"

#include <array>
#include <cerrno>
#include <cstdlib>

namespace qvscript::detail {

// Names are ASCII; none of this may depend on the process locale.
std::string upper(std::string_view s)
{
    // Only a..z change; every other byte, including non-ASCII, is kept as is.
    std::string out(s);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

namespace {

// next marks these words as Tok::Keyword; every other identifier, including the words in
// kUnsupported, becomes Tok::Ident.
constexpr std::array kKeywords = {
    "AND",      "BEGIN", "CASE", "CONST", "DIV",  "DO",  "DOWNTO",    "ELSE",   "END", "FOR",
    "FUNCTION", "IF",    "MOD",  "NOT",   "OF",   "OR",  "PROCEDURE", "REPEAT", "SHL", "SHR",
    "STRING",   "THEN",  "TO",   "UNTIL", "USES", "VAR", "WHILE",     "XOR",
};

// Reserved words of the full language that this engine does not implement;
// naming them gives a clear message instead of a puzzling syntax error.
constexpr std::array kUnsupported = {
    "ARRAY",
    "AS",
    "ASM",
    "CLASS",
    "CONSTRUCTOR",
    "DESTRUCTOR",
    "EXCEPT",
    "EXPORTS",
    "FILE",
    "FINALIZATION",
    "FINALLY",
    "GOTO",
    "IMPLEMENTATION",
    "IN",
    "INHERITED",
    "INITIALIZATION",
    "INTERFACE",
    "IS",
    "LABEL",
    "LIBRARY",
    "NIL",
    "OBJECT",
    "PACKED",
    "PROGRAM",
    "PROPERTY",
    "RAISE",
    "RECORD",
    "RESOURCESTRING",
    "SET",
    "THREADVAR",
    "TRY",
    "TYPE",
    "UNIT",
    "WITH",
};

bool ident_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool digit(char c)
{
    return c >= '0' && c <= '9';
}
bool ident_char(char c)
{
    return ident_start(c) || digit(c);
}
// -1 means "not a hex digit", which ends the digit loops in number and string_literal.
int hex_value(char c)
{
    if (digit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

// A linear search against upper-case spellings, so callers must pass text already run through
// upper.
bool is_supported_keyword(const std::string &up)
{
    for (const char *k : kKeywords)
        if (up == k)
            return true;
    return false;
}

bool is_unsupported_reserved(const std::string &up)
{
    for (const char *k : kUnsupported)
        if (up == k)
            return true;
    return false;
}

void Lexer::advance()
{
    // Does nothing at the end of input, so scanning loops may call it without checking. A newline
    // starts the next line at column 1; '\r' counts as an ordinary column.
    if (at_end())
        return;
    if (src_[pos_.offset] == '\n') {
        ++pos_.line;
        pos_.column = 1;
    } else {
        ++pos_.column;
    }
    ++pos_.offset;
}

void Lexer::skip_blanks_and_comments()
{
    for (;;) {
        // Every byte up to and including the space counts as blank, so tabs, CR and other control
        // bytes are skipped.
        while (!at_end() && static_cast<unsigned char>(peek()) <= ' ')
            advance();
        if (at_end())
            return;
        // Saved so that an unterminated comment is reported where it opened.
        const SourcePos start = pos_;
        if (peek() == '{') {
            // Brace comments do not nest: the first '}' closes them.
            while (!at_end() && peek() != '}')
                advance();
            if (at_end())
                throw CompileError{start, "Unterminated comment"};
            advance();
        } else if (peek() == '(' && peek(1) == '*') {
            advance();
            advance();
            while (!at_end() && !(peek() == '*' && peek(1) == ')'))
                advance();
            if (at_end())
                throw CompileError{start, "Unterminated comment"};
            advance();
            advance();
        } else if (peek() == '/' && peek(1) == '/') {
            // The newline itself is left for the blank loop above.
            while (!at_end() && peek() != '\n')
                advance();
        } else {
            return;
        }
    }
}

Token Lexer::number()
{
    Token t;
    t.pos = pos_;
    const std::size_t start = pos_.offset;
    // The size check runs after each digit, so $100000000 faults on its ninth digit and v never
    // goes far past 32 bits.
    if (peek() == '$') {
        advance();
        std::uint64_t v = 0;
        bool any = false;
        while (hex_value(peek()) >= 0) {
            v = v * 16 + static_cast<std::uint64_t>(hex_value(peek()));
            if (v > 0xFFFFFFFFull)
                throw CompileError{t.pos, "Integer constant too large"};
            any = true;
            advance();
        }
        if (!any)
            throw CompileError{t.pos, "Hexadecimal digits expected after '$'"};
        t.kind = Tok::Integer;
        // $80000000..$FFFFFFFF stand for the negative Integers with those bits.
        t.ival = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        t.text = std::string(src_.substr(start, pos_.offset - start));
        return t;
    }
    while (digit(peek()))
        advance();
    bool real = false;
    // A '.' starts a fraction only when a digit follows, so 1..5 gives 1, '..', 5.
    if (peek() == '.' && digit(peek(1))) {
        real = true;
        advance();
        while (digit(peek()))
            advance();
    }
    // An exponent is taken only when digits follow the 'e' and its optional sign. For 1e, the
    // letter is left and then rejected just below.
    if ((peek() == 'e' || peek() == 'E')
        && (digit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && digit(peek(2))))) {
        real = true;
        advance();
        if (peek() == '+' || peek() == '-')
            advance();
        while (digit(peek()))
            advance();
    }
    // A number run straight into a letter or underscore, as in 12abc, is refused.
    if (ident_start(peek()))
        throw CompileError{pos_, "Invalid number"};
    t.text = std::string(src_.substr(start, pos_.offset - start));
    if (real) {
        t.kind = Tok::Real;
        t.rval = std::strtod(t.text.c_str(), nullptr);
    } else {
        t.kind = Tok::Integer;
        // errno is cleared so that ERANGE reflects this call only. Decimal constants must fit
        // 0..2147483647, because a minus sign is a separate Symbol token.
        errno = 0;
        const unsigned long long v = std::strtoull(t.text.c_str(), nullptr, 10);
        if (errno == ERANGE || v > 2147483647ull)
            throw CompileError{t.pos, "Integer constant too large"};
        t.ival = static_cast<std::int64_t>(v);
    }
    return t;
}

// A string constant: quoted pieces ('' inside stands for one quote) and
// control characters #nn or #$hh, written next to each other.
Token Lexer::string_literal()
{
    Token t;
    t.kind = Tok::String;
    t.pos = pos_;
    for (;;) {
        if (peek() == '\'') {
            const SourcePos start = pos_;
            advance();
            for (;;) {
                // A quoted piece may not cross a line end.
                if (at_end() || peek() == '\n' || peek() == '\r')
                    throw CompileError{start, "Unterminated string"};
                if (peek() == '\'') {
                    // A doubled quote stands for one quote: 'It''s' gives It's.
                    if (peek(1) == '\'') {
                        t.str += '\'';
                        advance();
                        advance();
                        continue;
                    }
                    advance();
                    break;
                }
                t.str += peek();
                advance();
            }
        } else if (peek() == '#') {
            const SourcePos start = pos_;
            advance();
            std::uint32_t v = 0;
            bool any = false;
            if (peek() == '$') {
                advance();
                while (hex_value(peek()) >= 0) {
                    v = v * 16 + static_cast<std::uint32_t>(hex_value(peek()));
                    // Codes above 255 are refused, in either base: #256 and #$100 both fault.
                    if (v > 255)
                        throw CompileError{start, "Character code out of range"};
                    any = true;
                    advance();
                }
            } else {
                while (digit(peek())) {
                    v = v * 10 + static_cast<std::uint32_t>(peek() - '0');
                    if (v > 255)
                        throw CompileError{start, "Character code out of range"};
                    any = true;
                    advance();
                }
            }
            if (!any)
                throw CompileError{start, "Character code expected after '#'"};
            t.str += static_cast<char>(v);
        } else {
            // The constant ends at the first character that is neither a quote nor '#', so pieces
            // joined by a blank become separate tokens.
            break;
        }
    }
    return t;
}

Token Lexer::next()
{
    skip_blanks_and_comments();
    Token t;
    t.pos = pos_;
    if (at_end()) {
        t.kind = Tok::End;
        t.text = "end of file";
        return t;
    }
    const char c = peek();
    if (ident_start(c)) {
        const std::size_t start = pos_.offset;
        while (ident_char(peek()))
            advance();
        // raw keeps the spelling as written, while text is the upper-cased form used for matching.
        t.raw = std::string(src_.substr(start, pos_.offset - start));
        t.text = upper(t.raw);
        t.kind = is_supported_keyword(t.text) ? Tok::Keyword : Tok::Ident;
        return t;
    }
    // A '$' always begins a hexadecimal number.
    if (digit(c) || c == '$')
        return number();
    if (c == '\'' || c == '#')
        return string_literal();

    t.kind = Tok::Symbol;
    // The two-character symbols are tried first, so := is not read as ':' followed by '='.
    static constexpr std::array kTwo = {":=", "..", "<=", ">=", "<>"};
    for (const char *two : kTwo) {
        if (c == two[0] && peek(1) == two[1]) {
            t.text = two;
            advance();
            advance();
            return t;
        }
    }
    static constexpr std::string_view kOne = "+-*/=<>()[],;:.";
    if (kOne.find(c) == std::string_view::npos) {
        // Bytes that cannot be printed are shown as #code in the message.
        std::string shown = (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
                                ? "#" + std::to_string(static_cast<unsigned char>(c))
                                : std::string(1, c);
        throw CompileError{t.pos, "Unexpected character '" + shown + "'"};
    }
    t.text = std::string(1, c);
    advance();
    return t;
}

}  // namespace qvscript::detail
