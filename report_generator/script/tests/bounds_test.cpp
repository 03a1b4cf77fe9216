// The bounds of one run besides its steps: wall-clock time and memory.
// Scripts that take few steps but long ones (work on long strings), or few
// steps but much memory (recursion with a long string, tags kept by the
// host), stop with a message like the step limit's; Length reads a string
// without copying it.
#include "pascal_script.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// Bytes allocated through operator new while counting is on: shows what an
// expression copies. The replacements pair malloc with free, which GCC
// cannot see through inlined library code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_counted{0};
}  // namespace

void *operator new(std::size_t n)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_counted.fetch_add(n, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace qvscript {
namespace {

RunResult RunWith(const char *source, const HostLibrary &library, const RunOptions &options)
{
    const CompileResult c = compile(source, library);
    EXPECT_TRUE(c.ok()) << (c.messages.empty() ? "" : c.messages[0].to_string());
    if (!c.ok())
        return RunResult{RunStatus::LoadError, "did not compile", {}, 0};
    return run(*c.program, library, options);
}

TEST(RunBounds, TimeLimitStopsLongStepsTheStepBudgetWouldAllow)
{
    // Two steps a turn, each comparing 32 MiB: weeks within the step budget.
    RunOptions options;
    options.time_limit = std::chrono::milliseconds(300);
    const RunResult r = RunWith("var s: string;\nbegin\n  s := 'x';\n  while Length(s) < 33554432 do s := s + s;\n"
                                "  while s = s + '' do ;\nend.",
                                HostLibrary(), options);
    EXPECT_EQ(r.status, RunStatus::RuntimeError);
    EXPECT_EQ(r.error, "Time limit of 300 ms exceeded");
    EXPECT_LT(r.steps, 100000u);
}

TEST(RunBounds, MemoryBudgetCoversStringsFramesAndTheHostsTags)
{
    std::vector<std::string> tags;
    HostLibrary library;
    ASSERT_TRUE(library.declare("procedure Keep(const s: string);", [&](Args a) {
        tags.push_back(a[0].as_string());
        return Value();
    }));
    struct Case {
        const char *what;
        const char *source;
    };
    const Case cases[] = {
        {"recursion with a long string",
         "procedure Deeper(s: string; n: Integer);\nbegin\n  if n > 0 then Deeper(s + 'x', n - 1);\nend;\n"
         "var s: string;\nbegin\n  s := 'x';\n  while Length(s) < 4194304 do s := s + s;\n  Deeper(s, 390);\nend."},
        {"tags kept by the host",
         "var s: string; i: Integer;\nbegin\n  s := 'x';\n  while Length(s) < 1048576 do s := s + s;\n"
         "  for i := 1 to 2000 do Keep(s);\nend."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.memory_budget = std::size_t{64} << 20;
        // Only the memory budget may end the run, however slow the machine.
        options.time_limit = std::chrono::hours(1);
        const RunResult r = RunWith(c.source, library, options);
        EXPECT_EQ(r.status, RunStatus::RuntimeError);
        EXPECT_EQ(r.error, "Memory limit of 64 MiB exceeded");
        tags.clear();
        tags.shrink_to_fit();
    }
}

TEST(RunBounds, LengthDoesNotCopyItsString)
{
    const CompileResult c = compile("var s: string; i, n: Integer;\nbegin\n  s := 'x';\n"
                                    "  while Length(s) < 1048576 do s := s + s;\n"
                                    "  for i := 1 to 100 do n := n + Length(s);\nend.",
                                    HostLibrary());
    ASSERT_TRUE(c.ok());
    // The doubling loop allocates about 2 MiB; a copy per Length would add
    // 100 MiB.
    g_counted = 0;
    g_counting = true;
    const RunResult r = run(*c.program, HostLibrary());
    g_counting = false;
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_LT(g_counted.load(), std::size_t{16} << 20);
}

}  // namespace
}  // namespace qvscript
