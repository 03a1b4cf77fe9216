// Internal pieces of the script engine shared by its translation units:
// the lexer, the tree of typed nodes the compiler builds and the interpreter
// walks, and the run context.
#pragma once

#include "pascal_script.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvscript {
class Program;
}

namespace qvscript::detail {

// Longest string a script may build. Keeps "s := s + s" in a loop from
// eating the machine's memory long before the step budget runs out.
constexpr std::size_t kMaxStringLength = 64u * 1024u * 1024u;
// Deepest nesting of script calls, and of expressions and statements in the
// source; the interpreter recurses on both.
constexpr int kMaxCallDepth = 400;
constexpr int kMaxNesting = 256;

struct CompileError {
    SourcePos pos;
    std::string text;
};

// A run-time failure; carries the text the run reports.
struct ScriptFault {
    std::string text;
};

std::string upper(std::string_view s);

// ---------------------------------------------------------------- lexer

enum class Tok : std::uint8_t { End, Ident, Keyword, Integer, Real, String, Symbol };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifiers and keywords: upper case; symbols: as written
    std::string raw;   // identifiers: as written
    std::string str;   // string literal bytes
    std::int64_t ival = 0;
    double rval = 0;
    SourcePos pos;
};

class Lexer {
public:
    explicit Lexer(std::string_view src) : src_(src) {}
    Token next();  // throws CompileError
    SourcePos here() const { return pos_; }

private:
    void skip_blanks_and_comments();
    char peek(std::size_t ahead = 0) const
    {
        return pos_.offset + ahead < src_.size() ? src_[pos_.offset + ahead] : '\0';
    }
    bool at_end() const { return pos_.offset >= src_.size(); }
    void advance();
    Token number();
    Token string_literal();

    std::string_view src_;
    SourcePos pos_;
};

bool is_supported_keyword(const std::string &up);
bool is_unsupported_reserved(const std::string &up);

// ---------------------------------------------------------------- run state

struct Function;

struct Frame {
    Value *locals = nullptr;
    Value **refs = nullptr;
};

struct Ctx {
    const qvscript::Program *program = nullptr;
    std::vector<Value> globals;
    std::vector<const HostFn *> imports;  // bound host routines, by import index
    Frame frame;
    std::uint64_t steps = 0;
    std::uint64_t budget = 0;
    // Set by the run's watchdog when its time or memory is spent; the text
    // says which (read only once stop is set).
    const std::atomic<bool> *stop = nullptr;
    const std::string *stop_text = nullptr;
    int depth = 0;
    SourcePos fault_pos;  // the place of the node that last started failing

    void step(const SourcePos &at);
};

[[noreturn]] void fault_at(Ctx &ctx, const SourcePos &pos, std::string text);

// ---------------------------------------------------------------- nodes

// Types the compiler tracks: the five value kinds and "no value" for a
// procedure call.
struct Type {
    bool is_void = false;
    Kind kind = Kind::Integer;
    static Type of(Kind k) { return Type{false, k}; }
    static Type none() { return Type{true, Kind::Integer}; }
    bool is(Kind k) const { return !is_void && kind == k; }
    bool ordinal() const { return !is_void && (kind == Kind::Integer || kind == Kind::Char || kind == Kind::Boolean); }
    bool operator==(const Type &o) const { return is_void == o.is_void && (is_void || kind == o.kind); }
};

std::string type_name(Type t);

struct Expr {
    Type type;
    SourcePos pos;
    bool constant = false;  // value known when compiling (see folded())
    int height = 1;         // depth of this expression tree
    virtual ~Expr() = default;
    virtual Value eval(Ctx &ctx) const = 0;
};
using ExprP = std::unique_ptr<Expr>;

// A place a value can be stored: a variable, a var parameter, Result.
struct VarRef {
    enum class Where : std::uint8_t { Global, Local, Ref } where = Where::Global;
    int slot = 0;
    Value &at(Ctx &ctx) const
    {
        switch (where) {
        case Where::Global: return ctx.globals[static_cast<std::size_t>(slot)];
        case Where::Local: return ctx.frame.locals[slot];
        case Where::Ref: break;
        }
        return *ctx.frame.refs[slot];
    }
};

enum class Flow : std::uint8_t { Normal, Break, Continue, Exit };

struct Stmt {
    SourcePos pos;
    virtual ~Stmt() = default;
    virtual Flow exec(Ctx &ctx) const = 0;
};
using StmtP = std::unique_ptr<Stmt>;

struct Param {
    std::string name;
    Type type;
    Pass pass = Pass::Value;
};

struct Function {
    std::string name;
    std::vector<Param> params;
    Type result = Type::none();
    int result_slot = -1;
    std::vector<Type> local_types;  // every local slot: parameters, Result, variables
    std::vector<int> param_slot;    // per parameter: its index in refs (var) or locals (others)
    int ref_count = 0;
    StmtP body;
};

struct Import {
    std::string name;  // upper case
    std::vector<HostParam> params;
    std::optional<Kind> result;
};

}  // namespace qvscript::detail

namespace qvscript {

class Program {
public:
    std::vector<std::unique_ptr<detail::Function>> functions;
    std::vector<detail::Type> global_types;
    std::vector<detail::Import> imports;
    detail::StmtP main;
};

}  // namespace qvscript

namespace qvscript::detail {

// ---------------------------------------------------------------- routines
// The script's built-in routines that work on values only; shared by the
// interpreter and by constant folding in the compiler. They throw
// ScriptFault on bad input.

std::string int_to_str(std::int64_t v);
std::int32_t str_to_int(const std::string &s);
bool try_str_to_int(const std::string &s, std::int32_t &out);
double str_to_float(const std::string &s);
std::string float_to_str(double v);
std::string upper_case(std::string s);
std::string lower_case(std::string s);
std::string trim(const std::string &s);
std::string copy(const std::string &s, std::int64_t index, std::int64_t count);
std::int32_t find_pos(const std::string &sub, const std::string &s);
void delete_chars(std::string &s, std::int64_t index, std::int64_t count);
void insert_chars(const std::string &sub, std::string &s, std::int64_t index);
std::string format(const std::string &fmt, const std::vector<Value> &args);
std::int32_t wrap32(std::int64_t v);
void check_length(std::size_t n);

}  // namespace qvscript::detail
