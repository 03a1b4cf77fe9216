/*
 * Implements the engine's public entry points: value helpers, a table of host routines that can be
 * filled from Pascal routine headings, compilation and running. compile passes the source to the
 * compiler together with a unit handler, which copies host routines into the library the compiler
 * sees. run binds each import of the program by name to a routine of the run-time library and
 * checks its signature. It then zeroes the globals and executes the main block, with a Watchdog
 * thread raising a stop flag when the time limit passes or the heap grows past the budget.
 * Failures of the main block come back in the RunResult, not as exceptions.
 */
#include "pascal_script.h"

#include "compiler.h"
#include "nodes.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer, heap usage is read from the sanitizer allocator's own count instead
// of from mallinfo2.
#define QVSCRIPT_ASAN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVSCRIPT_ASAN_ALLOCATOR 1
#endif
#endif
#if QVSCRIPT_ASAN_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#else
#define QVSCRIPT_ASAN_ALLOCATOR 0
#include <malloc.h>
#endif

namespace qvscript {

using detail::upper;

const char *kind_name(Kind kind)
{
    switch (kind) {
    case Kind::Integer: return "Integer";
    // Real is reported under the script name Double, and String in lower case, matching how the
    // script spells them.
    case Kind::Real: return "Double";
    case Kind::Boolean: return "Boolean";
    case Kind::Char: return "Char";
    case Kind::String: return "string";
    }
    // Reached only for a value outside the five enumerators.
    return "?";
}

Value Value::zero(Kind kind)
{
    switch (kind) {
    case Kind::Integer: return integer(0);
    case Kind::Real: return real(0);
    case Kind::Boolean: return boolean(false);
    case Kind::Char: return character('\0');
    case Kind::String: return string({});
    }
    // Same fallback as kind_name: a kind outside the enum yields the default Integer 0.
    return Value();
}

std::string Message::to_string() const
{
    return "[Error] (" + std::to_string(pos.line) + ":" + std::to_string(pos.column) + "): " + text;
}

// ---------------------------------------------------------------- host library

namespace {

// ASCII identifier rule: a letter or underscore, then letters, digits or underscores, and no
// keyword. "_x1" passes, while "1x" and "Begin" fail, since keywords are compared in upper case.
bool valid_identifier(const std::string &name)
{
    if (name.empty())
        return false;
    const auto ok_start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!ok_start(name[0]))
        return false;
    for (char c : name)
        if (!ok_start(c) && !(c >= '0' && c <= '9'))
            return false;
    const std::string up = upper(name);
    return !detail::is_supported_keyword(up) && !detail::is_unsupported_reserved(up);
}

// Always returns false, so a check can fail with one "return set_error(...)"; a null error pointer
// just drops the text.
bool set_error(std::string *error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

}  // namespace

bool HostLibrary::add(HostRoutine routine, std::string *error)
{
    if (!valid_identifier(routine.name))
        return set_error(error, "Invalid routine name '" + routine.name + "'");
    // find compares in upper case, so "tmwrite" is a duplicate of "TMWrite".
    if (find(routine.name))
        return set_error(error, "Duplicate routine '" + routine.name + "'");
    if (!routine.fn)
        return set_error(error, "Routine '" + routine.name + "' has no implementation");
    routines_.push_back(std::move(routine));
    return true;
}

// Parses the heading with the script lexer. For example, "function F(a, b: Integer; var s:
// string): string;" gives a and b as Integer by value, s as a var String, and a String result. The
// trailing ";" is optional, and any further token is an error.
bool HostLibrary::declare(std::string_view heading, HostFn fn, std::string *error)
{
    using detail::Tok;
    HostRoutine r;
    r.fn = std::move(fn);
    try {
        detail::Lexer lex(heading);
        detail::Token t = lex.next();
        const auto is_kw = [&](const char *k) { return t.kind == Tok::Keyword && t.text == k; };
        const auto is_sym = [&](const char *s) { return t.kind == Tok::Symbol && t.text == s; };
        const auto bad = [&]() -> bool {
            return set_error(error, "Bad routine heading at column " + std::to_string(t.pos.column) + ": "
                                        + std::string(heading));
        };
        // Accepts an identifier type name or the keyword STRING, since the lexer reports "string"
        // as a keyword; advances past it only on success.
        const auto type = [&](Kind &k) {
            if (t.kind != Tok::Ident && !is_kw("STRING"))
                return false;
            if (!detail::type_from_name(t.text, k))
                return false;
            t = lex.next();
            return true;
        };
        const bool is_function = is_kw("FUNCTION");
        if (!is_function && !is_kw("PROCEDURE"))
            return bad();
        t = lex.next();
        if (t.kind != Tok::Ident)
            return bad();
        // The name keeps its written case; lookups upper-case it anyway.
        r.name = t.raw;
        t = lex.next();
        if (is_sym("(")) {
            t = lex.next();
            while (!is_sym(")")) {
                Pass pass = Pass::Value;
                if (is_kw("VAR"))
                    pass = Pass::Var;
                if (is_kw("CONST"))
                    pass = Pass::Const;
                // A VAR or CONST prefix applies to every name of the group up to the colon.
                if (pass != Pass::Value)
                    t = lex.next();
                std::vector<std::string> names;
                for (;;) {
                    if (t.kind != Tok::Ident)
                        return bad();
                    names.push_back(t.raw);
                    t = lex.next();
                    if (!is_sym(","))
                        break;
                    t = lex.next();
                }
                if (!is_sym(":"))
                    return bad();
                t = lex.next();
                Kind k{};
                if (!type(k))
                    return bad();
                for (auto &n : names)
                    r.params.push_back(HostParam{n, k, pass});
                if (is_sym(";")) {
                    t = lex.next();
                } else if (!is_sym(")")) {
                    return bad();
                }
            }
            // Skips the closing ")"; an empty "()" leaves params empty.
            t = lex.next();
        }
        if (is_function) {
            if (!is_sym(":"))
                return bad();
            t = lex.next();
            Kind k{};
            if (!type(k))
                return bad();
            r.result = k;
        }
        if (is_sym(";"))
            t = lex.next();
        if (t.kind != Tok::End)
            return bad();
    } catch (const detail::CompileError &e) {
        // Lexer errors, such as a malformed token, are reported with the whole heading appended.
        return set_error(error, e.text + ": " + std::string(heading));
    }
    return add(std::move(r), error);
}

const HostRoutine *HostLibrary::find(std::string_view name) const
{
    // Linear, case-insensitive scan; the first match is returned, and add keeps names unique.
    const std::string key = upper(name);
    for (const HostRoutine &r : routines_)
        if (upper(r.name) == key)
            return &r;
    return nullptr;
}

// ---------------------------------------------------------------- compile and run

CompileResult compile(std::string_view source, const UnitHandler &on_uses)
{
    return detail::compile_source(source, on_uses);
}

CompileResult compile(std::string_view source, const HostLibrary &library)
{
    // The lambda holds the library by reference and is used only during compile_source. Only the
    // exact name "SYSTEM" is accepted, and it copies every routine into the compiler's library.
    const UnitHandler system_only = [&library](const std::string &unit, HostLibrary &into) {
        if (unit != "SYSTEM")
            return false;
        for (const HostRoutine &r : library.routines())
            into.add(r);
        return true;
    };
    return detail::compile_source(source, system_only);
}

namespace {

// Bytes the process holds on its heap now (the allocator's own count under
// the address sanitizer, whose allocator glibc does not see).
std::size_t heap_in_use()
{
#if QVSCRIPT_ASAN_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // Bytes in allocated chunks plus bytes in mmapped blocks.
    return info.uordblks + info.hblkhd;
#endif
}

// Watches one run from a thread of its own: sets the stop flag, with its
// text, when the run's time is spent or the heap has grown past the budget
// since the run began. The run sees the flag at its next step.
class Watchdog {
public:
    // thread_ is the last member, so the watcher thread starts only after the deadline, limit and
    // texts above are set.
    explicit Watchdog(const RunOptions &options)
        : deadline_(std::chrono::steady_clock::now() + options.time_limit),
          limit_(heap_in_use() + options.memory_budget),
          time_text_("Time limit of " + limit_text(options.time_limit) + " exceeded"),
          memory_text_("Memory limit of " + std::to_string(options.memory_budget >> 20) + " MiB exceeded"),
          thread_([this] { watch(); })
    {}
    // Setting done_ under the mutex and notifying wakes watch() at once instead of after its 2 ms
    // wait; the join keeps the thread from outliving stop_ and text_.
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    void attach(detail::Ctx &ctx) const
    {
        // The context holds pointers into this object, so the Watchdog must outlive the run's last
        // step.
        ctx.stop = &stop_;
        ctx.stop_text = &text_;
    }

private:
    // Whole seconds print as seconds: 10000 gives "10 s", 1500 gives "1500 ms".
    static std::string limit_text(std::chrono::milliseconds limit)
    {
        return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                         : std::to_string(limit.count()) + " ms";
    }

    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            // Polls every 2 ms, so a stop is raised at most about 2 ms plus one heap reading after
            // the limit.
            wake_.wait_for(lock, std::chrono::milliseconds(2));
            if (done_)
                break;
            const bool late = std::chrono::steady_clock::now() >= deadline_;
            if (late || heap_in_use() > limit_) {
                // text_ is written before the release store, so a reader that sees stop_ set also
                // sees the text. The thread then ends, and it is joined later.
                text_ = late ? time_text_ : memory_text_;
                stop_.store(true, std::memory_order_release);
                break;
            }
        }
    }

    const std::chrono::steady_clock::time_point deadline_;
    const std::size_t limit_;
    const std::string time_text_, memory_text_;
    std::string text_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// Parameter names are not compared, and Const and Value count as the same passing; only the
// result, the count, each kind and whether a parameter is var must agree.
bool same_signature(const detail::Import &want, const HostRoutine &have)
{
    if (want.result != have.result || want.params.size() != have.params.size())
        return false;
    for (std::size_t i = 0; i < want.params.size(); ++i) {
        const HostParam &a = want.params[i];
        const HostParam &b = have.params[i];
        if (a.kind != b.kind || (a.pass == Pass::Var) != (b.pass == Pass::Var))
            return false;
    }
    return true;
}

}  // namespace

RunResult run(const Program &program, const HostLibrary &library, const RunOptions &options)
{
    RunResult result;
    detail::Ctx ctx;
    ctx.program = &program;
    ctx.budget = options.step_budget;
    ctx.steps = options.steps_taken;
    // ctx.imports is filled in program.imports order, so an import's index is its slot in
    // ctx.imports; any miss aborts before anything runs.
    for (const detail::Import &imp : program.imports) {
        const HostRoutine *r = library.find(imp.name);
        if (!r) {
            result.status = RunStatus::LoadError;
            result.error = "Host routine '" + imp.name + "' is not available";
            return result;
        }
        if (!same_signature(imp, *r)) {
            result.status = RunStatus::LoadError;
            result.error = "Host routine '" + imp.name + "' is declared differently";
            return result;
        }
        ctx.imports.push_back(&r->fn);
    }
    // Each global starts as its kind's zero: 0, 0.0, False, #0 or ''.
    ctx.globals.reserve(program.global_types.size());
    for (const detail::Type &t : program.global_types)
        ctx.globals.push_back(Value::zero(t.kind));

    const auto failed = [&](std::string text) {
        result.status = RunStatus::RuntimeError;
        result.error = std::move(text);
        result.pos = ctx.fault_pos;
    };
    // Started only after binding succeeds, so a load error never spawns the watcher thread. Being
    // declared after ctx, it is destroyed, and its thread joined, first.
    Watchdog watchdog(options);
    watchdog.attach(ctx);
    try {
        program.main->exec(ctx);
    } catch (const detail::ScriptFault &f) {
        failed(f.text);
    } catch (const HostError &e) {
        failed(e.what());
    } catch (const std::bad_alloc &) {
        failed("Out of memory");
    } catch (const std::exception &e) {
        failed(std::string("Exception: ") + e.what());
    }
    // ctx.steps started at steps_taken, so the difference is this run's share. For example, 1000
    // taken earlier and 1500 at the end give 500, on failure as well.
    result.steps = ctx.steps - options.steps_taken;
    return result;
}

std::vector<std::string> imported_routines(const Program &program)
{
    std::vector<std::string> names;
    // Upper-case names in import order, the order run binds them.
    for (const detail::Import &imp : program.imports)
        names.push_back(imp.name);
    return names;
}

}  // namespace qvscript
