// The failure actions: opening the action-line device step by step, the
// lines' levels, the action step's delay and prompt rules, and the printer
// command as a raw job that a real IPP printer (ippeveprinter on loopback)
// receives byte for byte.
#include "Actions.h"
#include "ActionsRecording.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>

namespace {

TJobOptions Lines(int def1, int act1, int def2, int act2)
{
    TJobOptions o;
    o.HardAct = true;
    o.Line1Def = def1;
    o.Line1Act = act1;
    o.Line2Def = def2;
    o.Line2Act = act2;
    return o;
}

}  // namespace

// Each step of the opening that fails gives its own text; a device opened
// before the failing step is closed at once.
TEST(ActionLines, OpeningStepsAndTheirTexts)
{
    struct Case {
        const char *failAt;
        const char *text;
        QStringList calls;
    };
    const QString open = QStringLiteral("open Qelvar Gap Sensor");
    const std::vector<Case> cases = {
        {"load", "FTDI library not present!", {"load"}},
        {"open", "Printer interface not found!", {"load", open}},
        {"read", "Printer interface data could not be retrieved!", {"load", open, "read", "close"}},
        {"status", "Printer interface status could not be retrieved!", {"load", open, "read", "status", "close"}},
        {"format", "Printer interface status could not be set!",
         {"load", open, "read", "status", "format", "close"}},
        // Line 1 High (RTS cleared), line 2 Low (DTR set): the defaults.
        {"", "Printer interface initialised!", {"load", open, "read", "status", "format", "rts 0", "dtr 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failAt);
        TRecordingActionDevice device;
        device.failAt = QString::fromLatin1(c.failAt);
        TActionLines lines(device);
        const TActionOpenResult result = lines.Open(Lines(kLineHigh, kLineLow, kLineLow, kLineHigh));
        EXPECT_EQ(result.ok, *c.failAt == 0);
        EXPECT_EQ(result.text, QString::fromLatin1(c.text));
        EXPECT_EQ(device.Calls(), c.calls);
        EXPECT_EQ(lines.Present(), result.ok);
        EXPECT_EQ(device.IsOpen(), result.ok);
        EXPECT_FALSE(lines.Set(kLineHigh, kLineHigh) && !result.ok);
    }
}

// Opening again at every reader detection keeps the idle level: without
// hardware actions the lines stay Low (no High pulse), with them they stay
// at their defaults. Closing the window closes the device and the driver.
TEST(ActionLines, ReopeningKeepsOneIdleLevel)
{
    for (const bool hardAct : {false, true}) {
        SCOPED_TRACE(hardAct);
        TRecordingActionDevice device;
        TActionLines lines(device);
        TJobOptions o = Lines(kLineLow, kLineHigh, kLineLow, kLineHigh);
        o.HardAct = hardAct;
        ASSERT_TRUE(lines.Open(o).ok);
        ASSERT_TRUE(lines.SetIdle(o));  // the start-up's own setting
        ASSERT_TRUE(lines.Open(o).ok);
        const QStringList calls = device.Calls();
        EXPECT_FALSE(calls.contains(QStringLiteral("rts 0"))) << calls.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(calls.contains(QStringLiteral("dtr 0"))) << calls.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(calls.count(QStringLiteral("close")), 1);  // the first handle, before the second opening
        EXPECT_EQ(calls.count(QStringLiteral("load")), 1);
        lines.Close();
        EXPECT_EQ(device.Calls().mid(calls.size()), (QStringList{"close", "unload"}));
        EXPECT_FALSE(lines.Present());
    }
}

// "High" clears the signal and "Low" sets it, on RTS for line 1 and DTR for
// line 2.
TEST(ActionLines, LevelsDriveRtsAndDtr)
{
    TRecordingActionDevice device;
    TActionLines lines(device);
    ASSERT_TRUE(lines.Open(TJobOptions{}).ok);
    const struct {
        int line1, line2;
        bool rts, dtr;
    } cases[] = {{kLineHigh, kLineHigh, false, false},
                 {kLineLow, kLineHigh, true, false},
                 {kLineHigh, kLineLow, false, true},
                 {kLineLow, kLineLow, true, true}};
    for (const auto &c : cases) {
        EXPECT_TRUE(lines.Set(c.line1, c.line2));
        EXPECT_EQ(device.Rts(), c.rts) << c.line1 << c.line2;
        EXPECT_EQ(device.Dtr(), c.dtr) << c.line1 << c.line2;
    }
}

// The real driver: a library that is not there, or one without the
// driver's entries, is "not present"; libftdi1 with no gap sensor
// connected finds no interface.
TEST(FtdiDevice, LoadingTheDriverAtRunTime)
{
    const struct {
        const char *library;
        const char *text;
    } cases[] = {{"libftdi-not-installed.so.9", "FTDI library not present!"},
                 {"libc.so.6", "FTDI library not present!"},
                 {"libftdi1.so.2", "Printer interface not found!"}};
    for (const auto &c : cases) {
        TFtdiDevice device(c.library);
        TActionLines lines(device);
        const TActionOpenResult result = lines.Open(TJobOptions{});
        EXPECT_FALSE(result.ok) << c.library;
        EXPECT_EQ(result.text, QString::fromLatin1(c.text)) << c.library;
        EXPECT_FALSE(lines.Set(kLineLow, kLineLow));
    }
}

namespace {

// One code as the evaluation left it.
struct Code {
    bool hardware, software;
};
constexpr Code kPass{false, false};
constexpr Code kFailBoth{true, true};
constexpr Code kFailSoft{false, true};
constexpr Code kFailHard{true, false};

// The action step of one run over a recording device, printer and prompt.
struct ActionRun {
    TRecordingActionDevice device;
    TActionLines lines{device};
    TRecordingPrinter printer;
    TRecordingPrompt prompt;
    QStringList log;
    TActionStep step{TActionParts{&lines, &printer, &prompt, [this](const QString &t) { log += t; }}};

    explicit ActionRun(const TJobOptions &o)
    {
        EXPECT_TRUE(lines.Open(o).ok);
        device.ClearCalls();
        step.BeginRun(o);
    }
    // The codes after which an action fired (1-based).
    std::vector<int> Run(const std::vector<Code> &codes)
    {
        std::vector<int> fired;
        for (size_t i = 0; i < codes.size(); ++i) {
            const size_t before = printer.jobs.size() + static_cast<size_t>(device.Calls().size());
            step.AfterCode(codes[i].hardware, codes[i].software);
            if (printer.jobs.size() + static_cast<size_t>(device.Calls().size()) > before)
                fired.push_back(static_cast<int>(i + 1));
        }
        return fired;
    }
};

}  // namespace

// The delay counts failed codes with an action only; passing codes neither
// count nor reset the counter; after firing it starts again.
TEST(ActionStep, DelayCountsFailedCodes)
{
    const struct {
        int delay;
        std::vector<Code> codes;
        std::vector<int> fired;
    } cases[] = {
        {3, {kFailBoth, kPass, kFailBoth, kPass, kFailBoth}, {5}},
        {1, {kFailSoft, kPass, kFailHard, kFailBoth}, {1, 3, 4}},
        {0, {kFailSoft, kFailSoft}, {1, 2}},
        {2, {kFailSoft, kFailHard, kFailSoft, kPass, kPass, kFailBoth, kFailSoft}, {2, 6}},
        {4, {kFailBoth, kFailBoth, kFailBoth}, {}},
    };
    for (const auto &c : cases) {
        TJobOptions o = Lines(kLineLow, kLineHigh, kLineLow, kLineLow);
        o.ActionDelay = c.delay;
        ActionRun run(o);
        EXPECT_EQ(run.Run(c.codes), c.fired) << "delay " << c.delay;
    }
    // A new run starts counting again.
    TJobOptions o = Lines(kLineLow, kLineHigh, kLineLow, kLineLow);
    o.ActionDelay = 2;
    ActionRun run(o);
    EXPECT_TRUE(run.Run({kFailSoft}).empty());
    run.step.BeginRun(o);
    EXPECT_TRUE(run.Run({kFailSoft}).empty());
    EXPECT_EQ(run.Run({kFailSoft}), std::vector<int>{1});
}

// Hardware actions switch the lines to their action levels; the prompt
// comes only when a line's action level differs from its default, and is
// not shown twice. The run loop takes the answer in once the prompt is
// closed: Yes puts the defaults back, No leaves the action levels.
TEST(ActionStep, LevelsAndPromptRules)
{
    const struct {
        int def1, act1, def2, act2;
        bool prompt;
    } levels[] = {{kLineLow, kLineHigh, kLineLow, kLineLow, true},
                  {kLineHigh, kLineHigh, kLineHigh, kLineLow, true},
                  {kLineLow, kLineLow, kLineHigh, kLineHigh, false},
                  {kLineHigh, kLineHigh, kLineLow, kLineLow, false}};
    for (const auto &l : levels) {
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(testing::Message() << l.def1 << l.act1 << l.def2 << l.act2 << " yes " << yes);
            ActionRun run(Lines(l.def1, l.act1, l.def2, l.act2));
            run.step.AfterCode(true, false);
            // Asserted means Low.
            EXPECT_EQ(run.device.Rts(), l.act1 == kLineLow);
            EXPECT_EQ(run.device.Dtr(), l.act2 == kLineLow);
            EXPECT_EQ(run.prompt.shows, l.prompt ? 1 : 0);
            EXPECT_EQ(run.step.PromptPending(), l.prompt);
            run.step.AfterCode(true, false);
            EXPECT_EQ(run.prompt.shows, l.prompt ? 1 : 0);
            run.step.Poll();  // still shown: nothing changes
            EXPECT_EQ(run.step.PromptPending(), l.prompt);
            if (!l.prompt)
                continue;
            run.prompt.Answer(yes);
            run.step.Poll();
            EXPECT_FALSE(run.step.PromptPending());
            const int line1 = yes ? l.def1 : l.act1, line2 = yes ? l.def2 : l.act2;
            EXPECT_EQ(run.device.Rts(), line1 == kLineLow);
            EXPECT_EQ(run.device.Dtr(), line2 == kLineLow);
            // Taken in once only: a later No must not undo a Yes.
            const int calls = static_cast<int>(run.device.Calls().size());
            run.step.Poll();
            EXPECT_EQ(run.device.Calls().size(), calls);
        }
    }
}

// Software actions alone never touch the lines or the prompt; a run that
// ends with the prompt up closes it; with decode timing on a hardware
// action asks for the timing to be cleared.
TEST(ActionStep, SoftwareOnlyEndOfRunAndTiming)
{
    TJobOptions o = Lines(kLineLow, kLineHigh, kLineLow, kLineLow);
    o.DecodeTiming = true;
    o.PrnName = QStringLiteral("Labels");
    ActionRun run(o);
    EXPECT_FALSE(run.step.AfterCode(false, true));
    EXPECT_TRUE(run.device.Calls().isEmpty());
    EXPECT_EQ(run.prompt.shows, 0);
    EXPECT_EQ(run.printer.jobs, std::vector<QByteArray>{QByteArray("~PP")});
    EXPECT_EQ(run.printer.printer, QStringLiteral("Labels"));
    EXPECT_EQ(run.printer.document, QStringLiteral("Qelvar Inline Verifier"));

    EXPECT_TRUE(run.step.AfterCode(true, false));
    EXPECT_TRUE(run.prompt.Shown());
    run.step.EndRun();
    EXPECT_EQ(run.prompt.closes, 1);
    EXPECT_FALSE(run.prompt.Shown());

    o.DecodeTiming = false;
    run.step.BeginRun(o);
    EXPECT_FALSE(run.step.AfterCode(true, true));
    run.prompt.Answer(false);
    run.step.Poll();
    run.step.EndRun();  // nothing left to close
    EXPECT_EQ(run.prompt.closes, 1);
}

// A run that ends by a failure takes the job's failure actions at once,
// whatever the delay has counted: the line stops rather than carry labels
// past a reader that no longer verifies them. Only the actions the job has
// switched on are taken; no prompt is shown, the run being over.
TEST(ActionStep, RunThatFailsTakesTheJobsActionsAtOnce)
{
    const struct {
        bool hard, soft;
    } jobs[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto &job : jobs) {
        SCOPED_TRACE(testing::Message() << "hardware " << job.hard << " software " << job.soft);
        TJobOptions o = Lines(kLineLow, kLineHigh, kLineLow, kLineHigh);
        o.HardAct = job.hard;
        o.SoftAct = job.soft;
        o.ActionDelay = 5;
        ActionRun run(o);
        EXPECT_TRUE(run.Run({kFailBoth}).empty());
        run.step.RunFailed();
        EXPECT_EQ(run.printer.jobs.size(), job.soft ? 1u : 0u);
        // Action levels High: the signals cleared.
        EXPECT_EQ(run.device.Calls(),
                  job.hard ? (QStringList{QStringLiteral("rts 0"), QStringLiteral("dtr 0")}) : QStringList{});
        EXPECT_EQ(run.prompt.shows, 0);
        EXPECT_EQ(run.step.Counter(), 0);
        EXPECT_TRUE(run.log.isEmpty()) << run.log.join(u'\n').toStdString();
    }
}

// The command of each printer language; nothing without a printer or for an
// unknown language; a refused job goes to the log.
TEST(PrinterCommand, BytesPrintersAndFailures)
{
    EXPECT_EQ(PrinterCommand(0), QByteArray("~PP"));
    EXPECT_EQ(PrinterCommand(1), QByteArray::fromHex("1b2a316104"));
    EXPECT_TRUE(PrinterCommand(2).isEmpty());
    EXPECT_TRUE(PrinterCommand(-1).isEmpty());

    QStringList log;
    const auto toLog = [&log](const QString &t) { log += t; };
    TRecordingPrinter printer;
    TJobOptions o;
    o.PrnLang = 2;
    EXPECT_FALSE(SendPrinterCommand(printer, o, toLog));
    o.PrnLang = 1;
    printer.printers = false;
    EXPECT_FALSE(SendPrinterCommand(printer, o, toLog));
    EXPECT_TRUE(printer.jobs.empty());
    printer.printers = true;
    EXPECT_TRUE(SendPrinterCommand(printer, o, toLog));
    EXPECT_TRUE(log.isEmpty());
    printer.fails = true;
    EXPECT_FALSE(SendPrinterCommand(printer, o, toLog));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("refused"))) << log[0].toStdString();
}

namespace {

// CUPS's raw job to one IPP printer given by its address.
class AddressedPrinter : public TCupsPrinter {
public:
    explicit AddressedPrinter(QByteArray uri) : uri_(std::move(uri)) {}

protected:
    cups_dest_s *FindDestination(const QString &printer) override
    {
        cups_dest_t *dest = cupsGetDestWithURI(printer.toUtf8().constData(), uri_.constData());
        // As the scheduler's own destinations carry it.
        if (dest)
            dest->num_options =
                cupsAddOption("printer-uri-supported", uri_.constData(), dest->num_options, &dest->options);
        return dest;
    }

private:
    QByteArray uri_;
};

int FreePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// ippeveprinter on loopback, spooling every document it receives into a
// folder and keeping it there; its print command does nothing, so that a
// job is done at once and the next one is taken. It starts its DNS-SD client even with
// advertising off, and that client needs a system bus: a private bus of
// its own stands in where the machine runs none.
class IppPrinter {
public:
    QTemporaryDir spool;
    QProcess bus;
    QProcess process;
    int port = FreePort();

    // Empty when it runs, else why not.
    QString Start()
    {
        const QString program = QStringLiteral("/usr/sbin/ippeveprinter");
        if (!QFile::exists(program))
            return program + QStringLiteral(" is not installed");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
        if (bus.waitForStarted(5000) && bus.waitForReadyRead(5000))
            environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QString::fromUtf8(bus.readLine()).trimmed());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {QStringLiteral("-r"), QStringLiteral("off"), QStringLiteral("-p"),
                                QString::number(port), QStringLiteral("-n"),
                                QStringLiteral("localhost"), QStringLiteral("-d"), spool.path(), QStringLiteral("-k"),
                                QStringLiteral("-c"), QStringLiteral("/bin/true"),
                                QStringLiteral("-f"), QStringLiteral("application/vnd.cups-raw,application/octet-stream"),
                                QStringLiteral("Runwatch Test")});
        if (!process.waitForStarted(5000))
            return QStringLiteral("ippeveprinter does not start");
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            if (socket.waitForConnected(200))
                return {};
            if (process.waitForFinished(100))
                return QStringLiteral("ippeveprinter ended: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        }
        return QStringLiteral("ippeveprinter does not listen");
    }
    ~IppPrinter()
    {
        for (QProcess *p : {&process, &bus}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    // The documents spooled so far.
    std::vector<QByteArray> Documents() const
    {
        std::vector<QByteArray> documents;
        // The print command's output files (".prn") are not what was sent.
        for (const QFileInfo &file : QDir(spool.path()).entryInfoList(QDir::Files, QDir::Name)) {
            if (file.suffix() == QLatin1String("prn"))
                continue;
            QFile f(file.filePath());
            if (f.open(QIODevice::ReadOnly))
                documents.push_back(f.readAll());
        }
        return documents;
    }
};

}  // namespace

// The bytes of each printer language reach an IPP printer exactly, as one
// raw document each.
TEST(PrinterCommand, RawJobReachesAnIppPrinter)
{
    IppPrinter ipp;
    ASSERT_TRUE(ipp.spool.isValid());
    if (const QString why = ipp.Start(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    AddressedPrinter printer("ipp://127.0.0.1:" + QByteArray::number(ipp.port) + "/ipp/print");
    std::vector<QByteArray> sent;
    for (const int language : {0, 1}) {
        const QByteArray bytes = PrinterCommand(language);
        // The printer takes one job at a time: the next waits until the
        // last is done.
        QString error;
        QElapsedTimer timer;
        timer.start();
        bool printed = false;
        while (!(printed = printer.PrintRaw(QStringLiteral("Runwatch Test"), QStringLiteral("Qelvar Inline Verifier"),
                                            bytes, &error))
               && timer.elapsed() < 10000)
            QThread::msleep(100);
        ASSERT_TRUE(printed) << error.toStdString();
        sent.push_back(bytes);
        timer.restart();
        while (ipp.Documents().size() < sent.size() && timer.elapsed() < 10000)
            QThread::msleep(50);
        EXPECT_EQ(ipp.Documents(), sent);
    }
    ASSERT_EQ(sent.back().size(), 5);
    // The printer names the spooled document after the job.
    EXPECT_TRUE(QFile::exists(ipp.spool.filePath(QStringLiteral("1-qelvar_inline_verifier.dat"))));

    // A printer that is not there: nothing sent, the reason told.
    AddressedPrinter nowhere("ipp://127.0.0.1:" + QByteArray::number(FreePort()) + "/ipp/print");
    QString error;
    EXPECT_FALSE(nowhere.PrintRaw(QStringLiteral("Gone"), QStringLiteral("Qelvar Inline Verifier"), "~PP", &error));
    EXPECT_FALSE(error.isEmpty());
}
