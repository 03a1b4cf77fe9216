// The script language: every construct gives the output it must, failures
// stop the script with their text and line, compile errors carry their
// position, and no script can hang or exhaust its caller.
#include "pascal_script.h"
#include "program_table.h"
#include "script_fakes.h"

#include <gtest/gtest.h>

#include <string>

namespace qvscript::testing {
namespace {

class ProgramTableTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramTableTest, GivesExpectedOutputAndTags)
{
    const ProgramCase &c = GetParam();
    // Once as written (line feeds) and once as the template engine passes
    // scripts (every line ended by carriage return and line feed).
    for (const std::string &text : {c.source, as_script_lines(c.source)}) {
        ScriptBench bench;
        // Preset tags stand in for what the plug-in left for the scan.
        for (const auto &[name, value] : c.tags)
            bench.tags.set(name, value);
        EXPECT_EQ(bench.run(text), c.expected);
        // Added tags are compared in the order the script added them.
        EXPECT_EQ(bench.tags.added(), c.added);
        // The only tolerated errors are tags that could not be added; anything else reported fails
        // the case.
        for (const std::string &e : bench.errors)
            EXPECT_EQ(e.rfind("Adding ", 0), 0u) << e;
    }
}

INSTANTIATE_TEST_SUITE_P(Language, ProgramTableTest, ::testing::ValuesIn(program_table()),
                         [](const auto &info) { return info.param.name; });

// ---------------------------------------------------------------- run-time errors

struct FaultCase {
    const char *name;
    const char *source;
    const char *error;
    int line;
    const char *output_before;  // written before the fault (dropped by the host)
};

// Prints only the name, so failure listings stay short.
void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class RuntimeErrorTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RuntimeErrorTest, StopsWithTextAndLine)
{
    const FaultCase &c = GetParam();
    HostLibrary lib;
    std::string out;
    // Collects TMWrite output, so the test can see what was written before the fault stopped the
    // run.
    lib.declare("procedure TMWrite(const s: string);", [&out](Args a) {
        out += a[0].as_string();
        return Value();
    });
    const CompileResult compiled = compile(c.source, lib);
    ASSERT_TRUE(compiled.ok()) << compiled.messages[0].to_string();
    // The fault under test ends the run, not the clock of a slow machine.
    RunOptions options;
    options.time_limit = std::chrono::hours(1);
    const RunResult r = run(*compiled.program, lib, options);
    EXPECT_EQ(r.status, RunStatus::RuntimeError);
    EXPECT_EQ(r.error, c.error);
    // The line is that of the statement that faulted, even inside a called function.
    EXPECT_EQ(r.pos.line, c.line);
    EXPECT_EQ(out, c.output_before);
}

// Unassigned globals start at zero and empty, so b is 0 and s is '' in these cases. Faults go
// through variables because constant operands are caught at compile time, as the compile cases
// show. Both doubling and appending hit the same string-length limit, reported at the assignment.
const FaultCase kFaults[] = {
    {"integer_division", "var a, b: Integer;\nbegin\n  a := 1;\n  TMWrite('x');\n  a := a div b;\nend.\n",
     "Division by zero", 5, "x"},
    {"modulo", "var a, b: Integer;\nbegin\n  a := 7 mod b;\nend.\n", "Division by zero", 3, ""},
    {"real_division", "var a: Integer; d: Double;\nbegin\n  d := 2.5 / a;\nend.\n", "Division by zero", 3, ""},
    {"integer_operands_real_division", "var a: Integer; d: Double;\nbegin\n  d := 1 / a;\nend.\n", "Division by zero",
     3, ""},
    {"string_index_read", "var s: string; c: Char;\nbegin\n  s := 'abc';\n  c := s[4];\nend.\n",
     "Range check error: string index 4, length 3", 4, ""},
    {"string_index_write", "var s: string;\nbegin\n  s := 'abc';\n  s[0] := 'x';\nend.\n",
     "Range check error: string index 0, length 3", 4, ""},
    {"empty_string_index", "var s: string;\nbegin\n  if s[1] = 'a' then ;\nend.\n",
     "Range check error: string index 1, length 0", 3, ""},
    {"chr_range", "var i: Integer;\nbegin\n  i := 256;\n  TMWrite(Chr(i));\nend.\n", "Range check error: Chr(256)", 4,
     ""},
    {"str_to_int", "var s: string;\nbegin\n  s := 'x1';\n  s := IntToStr(StrToInt(s));\nend.\n",
     "'x1' is not a valid integer value", 4, ""},
    {"str_to_int_overflow", "var i: Integer;\nbegin\n  i := StrToInt('2147483648');\nend.\n",
     "'2147483648' is not a valid integer value", 3, ""},
    {"str_to_float", "var d: Double;\nbegin\n  d := StrToFloat('1,5');\nend.\n",
     "'1,5' is not a valid floating point value", 3, ""},
    {"format_type", "var s: string;\nbegin\n  s := 'x';\n  s := Format('%d', [s]);\nend.\n",
     "Format '%d' invalid or incompatible with argument", 4, ""},
    {"format_missing_argument", "var s: string;\nbegin\n  s := Format('%d %d', [1]);\nend.\n",
     "No argument for format '%d %d'", 3, ""},
    {"format_real_for_integer", "begin\n  TMWrite(Format('%f', [1]));\nend.\n",
     "Format '%f' invalid or incompatible with argument", 2, ""},
    {"inside_function",
     "function Half(n: Integer): Integer;\nbegin\n  Result := 10 div n;\nend;\nbegin\n  "
     "TMWrite(IntToStr(Half(0)));\nend.\n",
     "Division by zero", 3, ""},
    {"endless_recursion", "procedure Down;\nbegin\n  Down;\nend;\nbegin\n  Down;\nend.\n",
     "Stack overflow: calls nested deeper than 400", 3, ""},
    {"string_growth", "var s: string;\nbegin\n  s := 'x';\n  while True do\n    s := s + s;\nend.\n",
     "Out of memory: string longer than 67108864 characters", 5, ""},
    {"string_growth_in_place", "var s: string;\nbegin\n  s := 'x';\n  while True do\n    s := s + 'abcdefgh';\nend.\n",
     "Out of memory: string longer than 67108864 characters", 5, ""},
};

// Test names come from the case names.
INSTANTIATE_TEST_SUITE_P(Language, RuntimeErrorTest, ::testing::ValuesIn(kFaults),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- compile errors

struct CompileCase {
    const char *name;
    const char *source;
    const char *message;  // as Message::to_string gives it
};

void PrintTo(const CompileCase &c, std::ostream *os)
{
    *os << c.name;
}

class CompileErrorTest : public ::testing::TestWithParam<CompileCase> {};

// Compilation stops at the first error, so exactly one message is expected.
TEST_P(CompileErrorTest, ReportsMessageWithPosition)
{
    const CompileCase &c = GetParam();
    HostLibrary lib;
    // TMWrite and TMWriteln are declared, so cases can call them and reach argument-count and
    // no-value errors.
    lib.declare("procedure TMWrite(const s: string);", [](Args) { return Value(); });
    lib.declare("procedure TMWriteln(const s: string);", [](Args) { return Value(); });
    const CompileResult r = compile(c.source, lib);
    ASSERT_FALSE(r.ok());
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].to_string(), c.message);
}

// Positions are 1-based line:column of the offending token. In 'i := 'a'' the column is 8, the
// opening quote. A missing semicolon is reported at the next statement's first token, and a
// semicolon before else at the else.
const CompileCase kCompileErrors[] = {
    {"unknown_identifier", "begin\n  x := 1;\nend.", "[Error] (2:3): Unknown identifier 'x'"},
    {"incompatible_assignment", "var i: Integer;\nbegin\n  i := 'a';\nend.",
     "[Error] (3:8): Incompatible types: 'Integer' and 'Char'"},
    {"string_to_integer", "var i: Integer;\nbegin\n  i := 'ab' + 'c';\nend.",
     "[Error] (3:13): Incompatible types: 'Integer' and 'string'"},
    {"missing_semicolon", "var i: Integer;\nbegin\n  i := 1\n  i := 2;\nend.",
     "[Error] (4:3): ';' expected but 'i' found"},
    {"semicolon_before_else", "begin\n  if True then TMWrite('a'); else TMWrite('b');\nend.",
     "[Error] (2:30): ';' not allowed before 'else'"},
    {"unterminated_string", "begin\n  TMWrite('abc);\nend.", "[Error] (2:11): Unterminated string"},
    {"unterminated_comment", "{ open\nbegin end.", "[Error] (1:1): Unterminated comment"},
    {"unterminated_paren_comment", "begin (* open\nend.", "[Error] (1:7): Unterminated comment"},
    {"missing_end", "begin\n  TMWrite('a');\n", "[Error] (3:1): 'end' expected but end of file found"},
    {"missing_final_dot", "begin\nend", "[Error] (2:4): '.' expected but end of file found"},
    {"no_main_block", "var i: Integer;\n", "[Error] (2:1): 'begin' expected but end of file found"},
    {"condition_not_boolean", "begin\n  if 1 then TMWrite('x');\nend.",
     "[Error] (2:6): Boolean expression expected but Integer found"},
    {"too_many_arguments", "begin\n  TMWriteln('a', 'b');\nend.",
     "[Error] (2:18): Too many actual parameters for 'TMWriteln'"},
    {"not_enough_arguments", "function F(a, b: Integer): Integer;\nbegin\n  Result := a;\nend;\nbegin\n  F(1);\nend.",
     "[Error] (6:3): Not enough actual parameters for 'F'"},
    {"var_argument_not_variable", "procedure P(var x: Integer);\nbegin\nend;\nbegin\n  P(5);\nend.",
     "[Error] (5:5): Variable required"},
    {"var_argument_type", "procedure P(var x: Integer);\nbegin\nend;\nvar c: Char;\nbegin\n  P(c);\nend.",
     "[Error] (6:5): Types of actual and formal var parameters must be identical: Integer expected but Char found"},
    {"const_parameter_assigned", "procedure P(const s: string);\nbegin\n  s := 'x';\nend;\nbegin\nend.",
     "[Error] (3:3): Cannot assign to constant parameter 's'"},
    {"constant_assigned", "const K = 1;\nbegin\n  K := 2;\nend.", "[Error] (3:3): Cannot assign to constant 'K'"},
    {"for_variable_assigned", "var i: Integer;\nbegin\n  for i := 1 to 3 do i := 5;\nend.",
     "[Error] (3:22): Cannot assign to for-loop variable 'i'"},
    {"for_variable_incremented", "var i: Integer;\nbegin\n  for i := 1 to 3 do Inc(i);\nend.",
     "[Error] (3:26): Cannot assign to for-loop variable 'i'"},
    {"for_variable_not_ordinal", "var d: Double;\nbegin\n  for d := 1 to 3 do ;\nend.",
     "[Error] (3:7): Ordinal type required but Double found"},
    {"break_outside_loop", "begin\n  Break;\nend.", "[Error] (2:3): Break outside a loop"},
    {"continue_outside_loop", "procedure P;\nbegin\n  Continue;\nend;\nbegin\nend.",
     "[Error] (3:3): Continue outside a loop"},
    {"duplicate_variable", "var a: Integer;\n    a: string;\nbegin\nend.", "[Error] (2:5): Duplicate identifier 'a'"},
    {"duplicate_routine", "procedure P;\nbegin\nend;\nprocedure p;\nbegin\nend;\nbegin\nend.",
     "[Error] (4:11): Duplicate identifier 'p'"},
    {"parameter_named_result", "function F(Result: Integer): Integer;\nbegin\nend;\nbegin\nend.",
     "[Error] (1:10): Duplicate identifier 'Result'"},
    {"unknown_type", "var a: Word;\nbegin\nend.", "[Error] (1:8): Unknown type 'Word'"},
    {"unsupported_try", "begin\n  try\n  finally\n  end;\nend.",
     "[Error] (2:3): 'try' is not supported by this script language"},
    {"unsupported_program_heading", "program Report;\nbegin\nend.",
     "[Error] (1:1): 'program' is not supported by this script language"},
    {"unsupported_in", "var c: Char;\nbegin\n  if c in ['a'] then ;\nend.",
     "[Error] (3:8): 'in' is not supported by this script language"},
    {"unknown_unit", "uses SysUtils;\nbegin\nend.", "[Error] (1:6): Unit 'SYSUTILS' not found"},
    {"duplicate_case_label", "var i: Integer;\nbegin\n  case i of\n    1..3: ;\n    2: ;\n  end;\nend.",
     "[Error] (5:5): Duplicate case label"},
    {"case_label_not_constant", "var i, j: Integer;\nbegin\n  case i of\n    j: ;\n  end;\nend.",
     "[Error] (4:5): Constant expression expected"},
    {"case_selector_string", "var s: string;\nbegin\n  case s of\n  end;\nend.",
     "[Error] (3:8): Ordinal type required but string found"},
    {"operator_types", "begin\n  TMWrite('a' + 1);\nend.",
     "[Error] (2:15): Operator not applicable to these operand types: 'Char' and 'Integer'"},
    {"div_on_reals", "var d: Double;\nbegin\n  d := d div 2;\nend.",
     "[Error] (3:10): Operator not applicable to these operand types: 'Double' and 'Integer'"},
    {"integer_too_large", "var i: Integer;\nbegin\n  i := 3000000000;\nend.",
     "[Error] (3:8): Integer constant too large"},
    {"constant_division_by_zero", "var i: Integer;\nbegin\n  i := 1 div 0;\nend.", "[Error] (3:10): Division by zero"},
    {"procedure_as_value", "var s: string;\nbegin\n  s := TMWrite('x');\nend.",
     "[Error] (3:8): Procedure 'TMWrite' has no value"},
    {"builtin_procedure_as_value", "var s: string;\nbegin\n  s := Delete(s, 1, 1);\nend.",
     "[Error] (3:8): Procedure 'DELETE' has no value"},
    {"nested_routine", "procedure P;\n  procedure Q;\n  begin\n  end;\nbegin\nend;\nbegin\nend.",
     "[Error] (2:3): Nested routines are not supported"},
    {"index_non_string", "var i: Integer;\nbegin\n  i := i[1];\nend.", "[Error] (3:9): Only strings can be indexed"},
    {"bad_character", "begin\n  TMWrite(@x);\nend.", "[Error] (2:11): Unexpected character '@'"},
    {"char_code_too_large", "begin\n  TMWrite(#256);\nend.", "[Error] (2:11): Character code out of range"},
    {"string_broken_by_line_end", "begin\n  TMWrite('abc\n  ');\nend.", "[Error] (2:11): Unterminated string"},
    {"function_result_in_procedure", "procedure P;\nbegin\n  Result := 1;\nend;\nbegin\nend.",
     "[Error] (3:3): Unknown identifier 'Result'"},
    {"typed_constant", "const K: Integer = 1;\nbegin\nend.",
     "[Error] (1:8): Typed constants are not supported; use a variable"},
};

// Test names come from the case names.
INSTANTIATE_TEST_SUITE_P(Language, CompileErrorTest, ::testing::ValuesIn(kCompileErrors),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- limits

TEST(StepBudget, EndlessLoopsStopWithinTheBudget)
{
    // Five shapes of endless run: an empty while, a repeat, a for loop too long to finish,
    // Continue inside a nested for, and a call made on each turn.
    const char *loops[] = {
        "begin\n  while True do ;\nend.",
        "begin\n  repeat\n  until False;\nend.",
        "var i: Integer;\nbegin\n  for i := 1 to 2147483647 do ;\nend.",
        "var i: Integer;\nbegin\n  while True do\n    for i := 1 to 3 do\n      Continue;\nend.",
        "procedure P;\nbegin\nend;\nbegin\n  while True do P;\nend.",
    };
    for (const char *text : loops) {
        const CompileResult c = compile(text, HostLibrary());
        ASSERT_TRUE(c.ok()) << text;
        RunOptions options;
        options.step_budget = 100000;
        const RunResult r = run(*c.program, HostLibrary(), options);
        EXPECT_EQ(r.status, RunStatus::RuntimeError) << text;
        EXPECT_EQ(r.error, "Step limit of 100000 exceeded") << text;
        // The step that goes over the budget is counted too, so the count stops at budget plus
        // one.
        EXPECT_EQ(r.steps, 100001u) << text;
    }
}

TEST(StepBudget, DefaultBudgetStopsAnEndlessLoop)
{
    const CompileResult c = compile("begin\n  while True do ;\nend.", HostLibrary());
    ASSERT_TRUE(c.ok());
    RunOptions options;
    options.time_limit = std::chrono::hours(1);  // the default step budget, not the clock
    const RunResult r = run(*c.program, HostLibrary(), options);
    // Without a step_budget in the options, the run uses a default budget of 50000000 steps.
    EXPECT_EQ(r.error, "Step limit of 50000000 exceeded");
    // The error is placed at the while statement that kept the loop going.
    EXPECT_EQ(r.pos.line, 2);
}

TEST(StepBudget, FinishingScriptReportsItsSteps)
{
    const CompileResult c =
        compile("var i, n: Integer;\nbegin\n  for i := 1 to 10 do n := n + i;\nend.", HostLibrary());
    ASSERT_TRUE(c.ok());
    const RunResult r = run(*c.program, HostLibrary());
    EXPECT_TRUE(r.ok());
    // The loop statement, ten turns and ten assignments.
    EXPECT_EQ(r.steps, 21u);
}

TEST(Limits, DeepNestingIsACompileErrorNotACrash)
{
    // Builds 100000 nested parentheses around one literal.
    std::string parens = "var i: Integer;\nbegin\n  i := ";
    for (int k = 0; k < 100000; ++k)
        parens += '(';
    parens += "1";
    for (int k = 0; k < 100000; ++k)
        parens += ')';
    parens += ";\nend.";
    CompileResult r = compile(parens, HostLibrary());
    ASSERT_FALSE(r.ok());
    // Deep nesting ends in a compile message rather than a crash of the caller.
    EXPECT_EQ(r.messages[0].text, "Program too deeply nested");

    // 100000 begins with no matching ends: the nesting limit is reported before the end of file is
    // reached.
    std::string blocks = "begin\n";
    for (int k = 0; k < 100000; ++k)
        blocks += "begin ";
    r = compile(blocks, HostLibrary());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.messages[0].text, "Program too deeply nested");

    // A flat chain of 100000 additions has no nesting, yet it is refused with its own message.
    std::string chain = "var i: Integer;\nbegin\n  i := 0";
    for (int k = 0; k < 100000; ++k)
        chain += " + i";
    chain += ";\nend.";
    r = compile(chain, HostLibrary());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.messages[0].text, "Expression too complex");
}

TEST(Limits, ReasonableNestingCompilesAndRuns)
{
    // A long else-if chain and a long concatenation, as hand-written report
    // scripts have them.
    std::string text = "var i: Integer; s: string;\nbegin\n  i := 150;\n  ";
    for (int k = 0; k < 200; ++k)
        text += "if i = " + std::to_string(k) + " then s := 'v" + std::to_string(k) + "' else ";
    text += "s := 'none';\n  s := s";
    for (int k = 0; k < 500; ++k)
        text += " + 'x'";
    text += ";\n  TMWrite(IntToStr(Length(s)) + Copy(s, 1, 4));\nend.";
    ScriptBench bench;
    EXPECT_EQ(bench.run(text), "504v150");
    // The streamed message is built only when the expectation fails, that is, when errors is
    // non-empty, so errors[0] exists.
    EXPECT_TRUE(bench.errors.empty()) << bench.errors[0];
}

}  // namespace
}  // namespace qvscript::testing
