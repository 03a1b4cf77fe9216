// The engine's interface to its host: registering routines, binding them
// at run time, and what a host routine may do to a running script.
#include "pascal_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvscript {
namespace {

// Host function that ignores its arguments and returns an empty Value, for declarations whose
// calls do not matter to the test.
HostFn nothing()
{
    return [](Args) { return Value(); };
}

TEST(HostLibrary, DeclarationsGiveTheSignature)
{
    HostLibrary lib;
    ASSERT_TRUE(
        lib.declare("function Lookup(const Key: string; var Found: Boolean; Limit: Integer): Double;", nothing()));
    // The closing semicolon is optional, and keywords and type names are matched without regard to
    // case, as the next declaration shows.
    ASSERT_TRUE(lib.declare("procedure Beep", nothing()));
    ASSERT_TRUE(lib.declare("FUNCTION Flag: boolean;", nothing()));
    // Lookup by name ignores case, while the stored name keeps the spelling from the declaration.
    const HostRoutine *r = lib.find("LOOKUP");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name, "Lookup");
    ASSERT_EQ(r->params.size(), 3u);
    // const maps to Pass::Const, var to Pass::Var, and no modifier to Pass::Value; Double maps to
    // Kind::Real.
    EXPECT_EQ(r->params[0].pass, Pass::Const);
    EXPECT_EQ(r->params[0].kind, Kind::String);
    EXPECT_EQ(r->params[1].pass, Pass::Var);
    EXPECT_EQ(r->params[1].kind, Kind::Boolean);
    EXPECT_EQ(r->params[2].pass, Pass::Value);
    EXPECT_EQ(r->params[2].kind, Kind::Integer);
    EXPECT_EQ(r->result, Kind::Real);
    EXPECT_TRUE(lib.find("beep")->params.empty());
    // A procedure's result is an empty optional, not a kind.
    EXPECT_FALSE(lib.find("beep")->result.has_value());
    EXPECT_EQ(lib.find("flag")->result, Kind::Boolean);
}

TEST(HostLibrary, BadDeclarationsAreRefused)
{
    const char *bad[] = {
        "procedure",                      // no name
        "function F(a: Integer);",        // function without result
        "procedure P(a: Word);",          // unknown type
        "procedure P(a Integer);",        // missing colon
        "procedure P(a: Integer; extra",  // unterminated
        "procedure begin;",               // keyword as name
        "procedure P; trailing",          // junk
        "var x: Integer;",                // no routine
        "procedure P(s: 'x');",           // literal as type
    };
    for (const char *text : bad) {
        // A fresh library for each text shows that a refused declaration adds nothing and always
        // sets an error text.
        HostLibrary lib;
        std::string error;
        EXPECT_FALSE(lib.declare(text, nothing(), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_TRUE(lib.routines().empty()) << text;
    }
    HostLibrary lib;
    ASSERT_TRUE(lib.declare("procedure P;", nothing()));
    std::string error;
    // Duplicate detection ignores case and ignores a different parameter list. The message quotes
    // the new spelling.
    EXPECT_FALSE(lib.declare("procedure p(x: Integer);", nothing(), &error));
    EXPECT_EQ(error, "Duplicate routine 'p'");
    // add refuses a routine with no function and a name that begins with a digit.
    EXPECT_FALSE(lib.add(HostRoutine{"Q", {}, std::nullopt, nullptr}, &error));
    EXPECT_FALSE(lib.add(HostRoutine{"9Q", {}, std::nullopt, nothing()}, &error));
}

TEST(HostLibrary, VarParametersAndResultsReachTheScript)
{
    HostLibrary lib;
    std::vector<std::string> seen;
    lib.declare("function Split(const s: string; var head: string; var n: Integer; var c: Char): Boolean;",
                [&seen](Args a) {
                    // Records the arguments as the host receives them: the var string still holds
                    // 'old' and the var integer 41.
                    seen.push_back(a[0].as_string() + "|" + a[1].as_string() + "|" + std::to_string(a[2].as_integer()));
                    // Assigning to a var argument's slot in Args writes the value back to the
                    // script's variable when the call returns.
                    a[1] = Value::string(a[0].as_string().substr(0, 2));
                    a[2] = Value::integer(a[2].as_integer() + 1);
                    a[3] = Value::character('z');
                    return Value::boolean(true);
                });
    std::string out;
    lib.declare("procedure Out(const s: string);", [&out](Args a) {
        out += a[0].as_string();
        return Value();
    });
    const CompileResult c = compile("var h: string; n: Integer; c: Char;\n"
                                    "begin\n"
                                    "  h := 'old'; n := 41;\n"
                                    "  if Split('abcdef', h, n, c) then Out(h + ' ' + IntToStr(n) + ' ' + c);\n"
                                    "end.",
                                    lib);
    ASSERT_TRUE(c.ok()) << c.messages[0].to_string();
    const RunResult r = run(*c.program, lib);
    ASSERT_TRUE(r.ok()) << r.error;
    // Traced: head becomes the first two characters of 'abcdef', n becomes 41 + 1, and c becomes
    // 'z', giving 'ab 42 z'.
    EXPECT_EQ(out, "ab 42 z");
    EXPECT_EQ(seen, std::vector<std::string>{"abcdef|old|41"});
}

TEST(HostLibrary, HostErrorStopsTheScript)
{
    HostLibrary lib;
    int calls = 0;
    lib.declare("procedure Fail(n: Integer);", [&calls](Args a) -> Value {
        ++calls;
        // A HostError thrown by a host function ends the run as a RuntimeError. Its message
        // becomes the error, and the position is that of the calling statement.
        if (a[0].as_integer() == 2)
            throw HostError("no second chance");
        return Value();
    });
    const CompileResult c = compile("begin\n  Fail(1);\n  Fail(2);\n  Fail(3);\nend.", lib);
    ASSERT_TRUE(c.ok());
    const RunResult r = run(*c.program, lib);
    EXPECT_EQ(r.status, RunStatus::RuntimeError);
    EXPECT_EQ(r.error, "no second chance");
    EXPECT_EQ(r.pos.line, 3);
    EXPECT_EQ(calls, 2);
}

TEST(HostLibrary, WrongResultKindFromHostIsAnError)
{
    HostLibrary lib;
    // The declared Integer result is checked only when the call returns, so the script compiles
    // and fails at run time.
    lib.declare("function Count: Integer;", [](Args) { return Value::string("seven"); });
    const CompileResult c = compile("var n: Integer;\nbegin\n  n := Count;\nend.", lib);
    ASSERT_TRUE(c.ok());
    const RunResult r = run(*c.program, lib);
    // The message spells the kind as given: 'a Integer'.
    EXPECT_EQ(r.error, "Host routine Count returned a string instead of a Integer");
}

TEST(HostLibrary, RunBindsByNameAndSignature)
{
    HostLibrary compile_lib;
    compile_lib.declare("procedure Log(const s: string);", nothing());
    compile_lib.declare("procedure Unused;", nothing());
    const CompileResult c = compile("begin\n  log('x');\nend.", compile_lib);
    ASSERT_TRUE(c.ok());
    // Only routines the script calls are imported, under upper-case names, so Unused is not
    // required at run time.
    EXPECT_EQ(imported_routines(*c.program), std::vector<std::string>{"LOG"});

    std::string got;
    HostLibrary same;
    // The run binds by name regardless of case. A value parameter matches the compiled const
    // parameter, so this library is accepted.
    same.declare("procedure LOG(s: string);", [&got](Args a) {
        got = a[0].as_string();
        return Value();
    });
    EXPECT_TRUE(run(*c.program, same).ok());
    EXPECT_EQ(got, "x");

    // A missing routine is a LoadError found before any statement runs.
    const RunResult missing = run(*c.program, HostLibrary());
    EXPECT_EQ(missing.status, RunStatus::LoadError);
    EXPECT_EQ(missing.error, "Host routine 'LOG' is not available");

    HostLibrary different;
    // Changing the parameter to var does count as a different declaration.
    different.declare("procedure Log(var s: string);", nothing());
    const RunResult changed = run(*c.program, different);
    EXPECT_EQ(changed.status, RunStatus::LoadError);
    EXPECT_EQ(changed.error, "Host routine 'LOG' is declared differently");
}

// Lookup order: routines the script declares, then host routines, then builtins. The host Trim
// hides the builtin, while the script's Shout hides the host Shout.
TEST(HostLibrary, ScriptNamesHideHostNamesWhichHideBuiltins)
{
    HostLibrary lib;
    std::string out;
    lib.declare("procedure Out(const s: string);", [&out](Args a) {
        out += a[0].as_string() + ";";
        return Value();
    });
    lib.declare("function Trim(const s: string): string;", [](Args) { return Value::string("host trim"); });
    lib.declare("function Shout(const s: string): string;", [](Args) { return Value::string("host shout"); });
    const CompileResult c = compile("function Shout(const s: string): string;\n"
                                    "begin\n"
                                    "  Result := UpperCase(s) + '!';\n"
                                    "end;\n"
                                    "begin\n"
                                    "  Out(Trim(' a '));\n"
                                    "  Out(Shout('hey'));\n"
                                    "end.",
                                    lib);
    ASSERT_TRUE(c.ok()) << c.messages[0].to_string();
    ASSERT_TRUE(run(*c.program, lib).ok());
    // Traced: Trim gives the host's fixed text, and Shout('hey') runs the script's version, giving
    // UpperCase('hey') + '!'.
    EXPECT_EQ(out, "host trim;HEY!;");
}

// Globals start at zero and empty on each run. A second run of the same program writes '1x' again,
// not '2xx'.
TEST(HostLibrary, EachRunStartsFromFreshGlobals)
{
    HostLibrary lib;
    std::string out;
    lib.declare("procedure Out(const s: string);", [&out](Args a) {
        out += a[0].as_string() + ";";
        return Value();
    });
    const CompileResult c = compile(
        "var n: Integer; s: string;\nbegin\n  n := n + 1;\n  s := s + 'x';\n  Out(IntToStr(n) + s);\nend.", lib);
    ASSERT_TRUE(c.ok());
    EXPECT_TRUE(run(*c.program, lib).ok());
    EXPECT_TRUE(run(*c.program, lib).ok());
    EXPECT_EQ(out, "1x;1x;");
}

TEST(HostLibrary, UsesClauseReachesTheUnitHandler)
{
    std::vector<std::string> asked;
    // The handler gets upper-cased unit names and returns whether it knows the unit; it may
    // declare the unit's routines into the library it is given.
    const UnitHandler handler = [&asked](const std::string &unit, HostLibrary &lib) {
        asked.push_back(unit);
        if (unit == "REPORTING")
            return lib.declare("function Answer: Integer;", [](Args) { return Value::integer(42); });
        return unit == "SYSTEM";
    };
    const CompileResult c =
        compile("uses Reporting, System, reporting;\nbegin\n  if Answer = 42 then ;\nend.", handler);
    ASSERT_TRUE(c.ok()) << c.messages[0].to_string();
    // SYSTEM is always asked first, before the listed units, and each unit is asked once: the
    // listed System and the second reporting add no calls.
    EXPECT_EQ(asked, (std::vector<std::string>{"SYSTEM", "REPORTING"}));
    EXPECT_EQ(imported_routines(*c.program), std::vector<std::string>{"ANSWER"});

    // A handler that refuses SYSTEM makes every compile fail, reported at the very start of the
    // source.
    const CompileResult refused =
        compile("begin\nend.", UnitHandler([](const std::string &, HostLibrary &) { return false; }));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.messages[0].to_string(), "[Error] (1:1): Unit 'SYSTEM' not found");
}

TEST(HostLibrary, TextAfterTheFinalEndIsIgnored)
{
    // Nothing after the final 'end.' is scanned, so an unterminated comment or string there is no
    // error.
    const CompileResult c = compile("begin\nend.\n this is not { Pascal ' at all", HostLibrary());
    EXPECT_TRUE(c.ok());
}

}  // namespace
}  // namespace qvscript
