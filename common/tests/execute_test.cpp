#include "Execute.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>

namespace {

const QString kChild = QStringLiteral(QV_TEST_CHILD);

// Checks that the captured output holds lines 0 .. count-1 in order.
void ExpectInterleavedLines(const QByteArray &output, long count)
{
    const QList<QByteArray> lines = output.split('\n');
    ASSERT_EQ(lines.size(), count + 1); // the last piece after the final line end is empty
    for (long i = 0; i < count; ++i) {
        const QByteArray expected = QByteArray(i % 2 ? "e " : "o ") + QByteArray::number(static_cast<qlonglong>(i)).rightJustified(7, '0');
        ASSERT_TRUE(lines[i].startsWith(expected)) << "line " << i << ": " << lines[i].toStdString();
    }
}

// The same behaviour with and without a running event loop: console
// programs wait blocking, windowed programs keep painting.
enum class Caller { console, windowed };

void PrintTo(Caller caller, std::ostream *out)
{
    *out << (caller == Caller::console ? "console program, no event loop" : "windowed program with its event loop");
}

// The sleepers that the "escape" child names in its output are ended (gone,
// or zombies that their new parent has yet to collect).
void ExpectSleepersEnded(const QByteArray &output)
{
    const QList<QByteArray> words = output.trimmed().split(' ');
    ASSERT_EQ(words.size(), 3) << output.toStdString();
    ASSERT_EQ(words[0], QByteArray("sleepers"));
    for (const QByteArray &word : words.mid(1)) {
        const pid_t pid = static_cast<pid_t>(word.toInt());
        ASSERT_GT(pid, 0) << output.toStdString();
        auto running = [pid] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            return close >= 0 && line.mid(close + 2, 1) != "Z";
        };
        for (int wait = 0; wait < 200 && running(); ++wait)
            QThread::msleep(10);
        EXPECT_FALSE(running()) << "pid " << pid << " still runs";
        ::kill(pid, SIGKILL);
    }
}

class ExecuteCapturedTest : public ::testing::TestWithParam<Caller> {
protected:
    void SetUp() override
    {
        if (GetParam() == Caller::windowed)
            app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "execute_test";
    char *argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

} // namespace

TEST_P(ExecuteCapturedTest, CapturesMoreThanAMegabyteOfInterleavedOutputInOrder)
{
    const long lines = 30000; // 47 bytes a line
    const TCapturedRun run = ExecuteCaptured(kChild, {QStringLiteral("interleave"), QString::number(lines)});
    ASSERT_TRUE(run.Started) << run.ErrorText.toStdString();
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_GT(run.Output.size(), 1024 * 1024);
    ExpectInterleavedLines(run.Output, lines);
}

TEST_P(ExecuteCapturedTest, ReportsAProgramThatCannotStart)
{
    for (const QString &program : {QStringLiteral("/nonexistent/folder/program"), QStringLiteral("no-such-program-qv"),
                                   QStringLiteral("/etc/hostname")}) {
        const TCapturedRun run = ExecuteCaptured(program, {});
        EXPECT_FALSE(run.Started) << program.toStdString();
        EXPECT_TRUE(run.Output.isEmpty());
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_FALSE(run.ErrorText.isEmpty());
    }
}

TEST_P(ExecuteCapturedTest, EndsAChildThatNeverEndsWithinTheBound)
{
    for (const char *mode : {"sleep", "spawn-sleep"}) {
        QElapsedTimer clock;
        clock.start();
        const TCapturedRun run = ExecuteCaptured(kChild, {QString::fromLatin1(mode)}, 300);
        EXPECT_LT(clock.elapsed(), 5000) << mode;
        EXPECT_TRUE(run.Started);
        EXPECT_TRUE(run.TimedOut);
        EXPECT_EQ(run.ExitCode, -1);
    }
}

// What the child started in a session of its own (setsid, as a daemon
// does), directly or through a parent that ended at once, is ended with it:
// the group's signal alone does not reach it.
TEST_P(ExecuteCapturedTest, EndsWhatTheChildStartedInSessionsOfItsOwn)
{
    const TCapturedRun run = ExecuteCaptured(kChild, {QStringLiteral("escape")}, 500);
    EXPECT_TRUE(run.TimedOut);
    ExpectSleepersEnded(run.Output);
}

// The calling program ends (a signal): the child it waits for, with no
// bound set, ends at once with all it started, in sessions of their own
// too; and a run started afterwards, on the program's way out, is bounded.
TEST_P(ExecuteCapturedTest, TheEndOfTheCallingProgramEndsTheChildsWholeTreeAtOnce)
{
    std::thread ender;
    if (GetParam() == Caller::windowed)
        QTimer::singleShot(500, [] { EndCapturedRuns(); });
    else
        ender = std::thread([] {
            QThread::msleep(500);
            EndCapturedRuns();
        });
    QElapsedTimer clock;
    clock.start();
    const TCapturedRun run = ExecuteCaptured(kChild, {QStringLiteral("escape")});
    if (ender.joinable())
        ender.join();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(run.Started);
    EXPECT_TRUE(run.Ended);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, -1);
    ExpectSleepersEnded(run.Output);

    clock.restart();
    const TCapturedRun late = ExecuteCaptured(kChild, {QStringLiteral("sleep")});
    EXPECT_TRUE(late.TimedOut);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST_P(ExecuteCapturedTest, GivesTheChildAnEmptyInput)
{
    QElapsedTimer clock;
    clock.start();
    const TCapturedRun run = ExecuteCaptured(kChild, {QStringLiteral("stdin")}, 10000);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(run.Output, QByteArray("read 0 bytes\n"));
    EXPECT_EQ(run.ExitCode, 3);
}

TEST_P(ExecuteCapturedTest, PassesArgumentsAsTheyAreAndRunsInTheProgramFolder)
{
    const QStringList args = {QStringLiteral("a b"), QStringLiteral("\"q\""), QStringLiteral("$(echo x);|&"), QString()};
    const TCapturedRun run = ExecuteCaptured(kChild, QStringList{QStringLiteral("args")} + args);
    EXPECT_EQ(run.Output, QByteArray("a b\n\"q\"\n$(echo x);|&\n\n"));

    const TCapturedRun cwd = ExecuteCaptured(kChild, {QStringLiteral("cwd")});
    EXPECT_EQ(cwd.Output.trimmed(), QFileInfo(kChild).absolutePath().toUtf8());

    const TCapturedRun exit = ExecuteCaptured(kChild, {QStringLiteral("exit"), QStringLiteral("7")});
    EXPECT_EQ(exit.ExitCode, 7);
    EXPECT_EQ(exit.Output, QByteArray("bye\n"));
}

INSTANTIATE_TEST_SUITE_P(EventLoop, ExecuteCapturedTest, ::testing::Values(Caller::console, Caller::windowed),
                         [](const auto &info) {
                             return info.param == Caller::windowed ? "WithEventLoop" : "Blocking";
                         });

TEST(ExecuteCaptured, KeepsTheEventLoopRunningWhileTheChildRuns)
{
    int argc = 1;
    char name[] = "execute_test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    const TCapturedRun run = ExecuteCaptured(kChild, {QStringLiteral("sleep")}, 400);
    EXPECT_TRUE(run.TimedOut);
    EXPECT_GE(ticks, 5);
}

// The application's exit leaves every event loop, the one that waits for
// the child too: the child is ended then, not waited for without a bound.
TEST(ExecuteCaptured, AnApplicationExitDuringTheWaitEndsTheChild)
{
    int argc = 1;
    char name[] = "execute_test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();
    const TCapturedRun run = ExecuteCaptured(kChild, {QStringLiteral("spawn-sleep")});
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, -1);
}

TEST(SplitCommandLine, FollowsTheWindowsQuotingRules)
{
    struct Case {
        const char *line;
        QStringList expected;
    };
    const Case cases[] = {
        {"-t \"my template.txt\" -e html \"C:\\temp\\x.scn\"",
         {"-t", "my template.txt", "-e", "html", "C:\\temp\\x.scn"}},
        {"  a   b  ", {"a", "b"}},
        {"\"\"", {""}},
        {"a\\\"b", {"a\"b"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"x\\y\\", {"x\\y\\"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitCommandLine(QString::fromLatin1(c.line)), c.expected) << c.line;
}
