// The report script engine: a small Pascal Script interpreter.
//
// Tallyman runs Pascal Script programs embedded in report templates. This
// library compiles such a script text into an immutable Program and runs it
// against routines the host registers. It uses the standard library only.
//
//   qvscript::HostLibrary lib;
//   lib.declare("procedure Say(const s: string);",
//               [&](qvscript::Args a) { out += a[0].as_string(); return qvscript::Value(); });
//   auto compiled = qvscript::compile(text, lib);
//   if (!compiled.ok()) { report compiled.messages; }
//   auto result = qvscript::run(*compiled.program, lib);
//   if (!result.ok()) { report result.error, result.pos; }
//
// The language the engine accepts is described in LANGUAGE.md beside this
// header.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qvscript {

// The script's value types. Integer is 32-bit signed and wraps on overflow;
// Real is an IEEE double (the script names Double, Extended and Real all map
// to it); Char is one byte; String is a byte string (Windows-1252 text).
enum class Kind : std::uint8_t { Integer, Real, Boolean, Char, String };

// "Integer", "Double", "Boolean", "Char", "string".
const char *kind_name(Kind kind);

class Value {
public:
    Value() = default;  // Integer 0
    static Value integer(std::int32_t v);
    static Value real(double v);
    static Value boolean(bool v);
    static Value character(char c);
    static Value string(std::string s);
    static Value zero(Kind kind);  // 0, 0.0, False, #0, ''

    Kind kind() const { return kind_; }
    std::int32_t as_integer() const;  // Integer, Char (its code) or Boolean
    double as_real() const;           // Real or Integer
    bool as_boolean() const;
    char as_char() const;
    const std::string &as_string() const;  // String only; empty for others
    std::string &string_ref();             // String only

private:
    Kind kind_ = Kind::Integer;
    std::int64_t i_ = 0;
    double r_ = 0;
    std::string s_;
};

inline Value Value::integer(std::int32_t v)
{
    Value r;
    r.i_ = v;
    return r;
}
inline Value Value::real(double v)
{
    Value r;
    r.kind_ = Kind::Real;
    r.r_ = v;
    return r;
}
inline Value Value::boolean(bool v)
{
    Value r;
    r.kind_ = Kind::Boolean;
    r.i_ = v ? 1 : 0;
    return r;
}
inline Value Value::character(char c)
{
    Value r;
    r.kind_ = Kind::Char;
    r.i_ = static_cast<unsigned char>(c);
    return r;
}
inline Value Value::string(std::string s)
{
    Value r;
    r.kind_ = Kind::String;
    r.s_ = std::move(s);
    return r;
}
inline std::int32_t Value::as_integer() const
{
    return static_cast<std::int32_t>(i_);
}
inline double Value::as_real() const
{
    return kind_ == Kind::Real ? r_ : static_cast<double>(i_);
}
inline bool Value::as_boolean() const
{
    return i_ != 0;
}
inline char Value::as_char() const
{
    return static_cast<char>(static_cast<unsigned char>(i_));
}
inline const std::string &Value::as_string() const
{
    return s_;
}
inline std::string &Value::string_ref()
{
    return s_;
}

// A place in a script text: byte offset from 0, line and column from 1.
struct SourcePos {
    std::size_t offset = 0;
    int line = 1;
    int column = 1;
};

struct Message {
    SourcePos pos;
    std::string text;
    // "[Error] (line:column): text"
    std::string to_string() const;
};

// Thrown by a host routine to stop the script with a run-time error; the
// text becomes the run's error text.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Arguments of a host routine call, in declaration order. A var parameter's
// slot may be changed; the new value is stored back into the script's
// variable when the routine returns.
using Args = std::vector<Value> &;
// Returns the function result (ignored for procedures).
using HostFn = std::function<Value(Args)>;

enum class Pass : std::uint8_t { Value, Const, Var };

struct HostParam {
    std::string name;
    Kind kind = Kind::Integer;
    Pass pass = Pass::Value;
};

struct HostRoutine {
    std::string name;
    std::vector<HostParam> params;
    std::optional<Kind> result;  // empty for a procedure
    HostFn fn;
};

// Routines a host offers to scripts. Names are case-insensitive. A script's
// own declarations hide host routines of the same name, and host routines
// hide the built-in ones (Length, Copy, Format ...).
class HostLibrary {
public:
    // Adds a routine; false (with the reason) when the name is taken or the
    // routine is malformed.
    bool add(HostRoutine routine, std::string *error = nullptr);
    // Adds a routine from its Pascal heading, for example
    // "function TMGetTagResult(tag: string): string;".
    bool declare(std::string_view heading, HostFn fn, std::string *error = nullptr);

    const HostRoutine *find(std::string_view name) const;
    const std::vector<HostRoutine> &routines() const { return routines_; }

private:
    std::vector<HostRoutine> routines_;
};

// A compiled script. Immutable once compiled: one Program may be run any
// number of times, against any library that binds the host routines it uses.
class Program;

struct CompileResult {
    std::shared_ptr<const Program> program;  // null when compiling failed
    std::vector<Message> messages;           // the errors; empty on success
    bool ok() const { return program != nullptr; }
};

// Asked for each unit a script uses: first the implicit "SYSTEM", then every
// name of a "uses" clause in upper case. Declares the unit's routines into
// the library and returns true, or refuses the unit with false.
using UnitHandler = std::function<bool(const std::string &unit, HostLibrary &library)>;

CompileResult compile(std::string_view source, const UnitHandler &on_uses);
// Every routine of the library visible without a "uses" clause; a "uses"
// clause naming any unit but SYSTEM is refused.
CompileResult compile(std::string_view source, const HostLibrary &library);

struct RunOptions {
    // Statements, loop turns and calls the script may take before it is
    // stopped; keeps a script that never ends from hanging its caller.
    std::uint64_t step_budget = 50'000'000;
    // Steps that earlier runs sharing the budget took already: this run may
    // take what they left of step_budget (a report's scripts share one).
    std::uint64_t steps_taken = 0;
    // Wall-clock time of one run: a step over long strings can take tens of
    // milliseconds, so the step budget alone does not bound the time.
    std::chrono::milliseconds time_limit{10'000};
    // Memory one run may take on top of what was in use when it started:
    // its strings and frames and the tags its host routines keep, together.
    std::size_t memory_budget = std::size_t{256} << 20;
};

enum class RunStatus : std::uint8_t {
    Ok,
    LoadError,     // a host routine the program uses is not bound (or differs)
    RuntimeError,  // the script stopped with an error
};

struct RunResult {
    RunStatus status = RunStatus::Ok;
    std::string error;        // the run-time error text
    SourcePos pos;            // where it happened
    std::uint64_t steps = 0;  // the steps this run took
    bool ok() const { return status == RunStatus::Ok; }
};

// Binds the program's host routines by name in `library` and runs the main
// block.
RunResult run(const Program &program, const HostLibrary &library, const RunOptions &options = {});

// Names (upper case) of the host routines a program calls.
std::vector<std::string> imported_routines(const Program &program);

}  // namespace qvscript
