// What Runwatch does on the production line when codes fail: it switches
// the two output lines of the gap-sensor interface (an FTDI chip; line 1 is
// its RTS output, line 2 its DTR output), sends a short command to the
// label printer as a raw print job, and asks the operator through the
// action prompt whether the lines go back to their defaults.
#pragma once

#include "JobOptions.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>
#include <string>

// The description the gap-sensor interface reports over USB.
inline constexpr const char *kActionDeviceDescription = "Qelvar Gap Sensor";

// The driver and the device as the action lines use them. Each call is one
// step of the opening; false says the step failed.
class IActionDevice {
public:
    virtual ~IActionDevice() = default;
    // Loads the driver library (once; later calls succeed at once).
    virtual bool Load() = 0;
    virtual void Unload() = 0;
    // Opens the first connected device of that description.
    virtual bool Open(const char *description) = 0;
    // Reads the device's EEPROM, only to prove that the device answers.
    virtual bool ReadData() = 0;
    // Reads the modem status of the port.
    virtual bool ReadStatus() = 0;
    // 115200 baud, 8 data bits, no parity, one stop bit, no handshake: RTS
    // and DTR stay under our control.
    virtual bool SetFormat() = 0;
    // Asserts (sets) or clears the signal.
    virtual bool SetRts(bool asserted) = 0;
    virtual bool SetDtr(bool asserted) = 0;
    virtual void Close() = 0;
};

// The device through libftdi1, loaded at run time so that the program runs
// on without it.
class TFtdiDevice : public IActionDevice {
public:
    explicit TFtdiDevice(std::string library = "libftdi1.so.2");
    ~TFtdiDevice() override;
    TFtdiDevice(const TFtdiDevice &) = delete;
    TFtdiDevice &operator=(const TFtdiDevice &) = delete;

    bool Load() override;
    void Unload() override;
    bool Open(const char *description) override;
    bool ReadData() override;
    bool ReadStatus() override;
    bool SetFormat() override;
    bool SetRts(bool asserted) override;
    bool SetDtr(bool asserted) override;
    void Close() override;

private:
    struct Api;
    std::string library_;
    void *handle_ = nullptr;
    Api *api_ = nullptr;
    void *context_ = nullptr;  // ftdi_context, open when not null
};

// A line's level: "Low" or "High".
enum TLineLevel : int { kLineLow = 0, kLineHigh = 1 };

struct TActionOpenResult {
    bool ok = false;
    QString text;  // for the log and the status panel
};

// The two action lines. Called from the window's thread (opening, Setup)
// and from the run thread (the action step); one lock keeps them apart.
class TActionLines {
public:
    explicit TActionLines(IActionDevice &device) : device_(device) {}
    ~TActionLines();
    TActionLines(const TActionLines &) = delete;
    TActionLines &operator=(const TActionLines &) = delete;

    // Opens the device (again, at every reader detection) and puts the
    // lines to their idle level. A failure leaves no handle open.
    TActionOpenResult Open(const TJobOptions &options);
    // Closes the device and unloads the driver (the window closes).
    void Close();
    bool Present() const;

    // Levels 0 "Low" (the signal set) or 1 "High" (the signal cleared).
    // False when the device is not open or did not take them.
    bool Set(int line1, int line2);
    // The idle level: with hardware actions on the defaults, else both Low.
    bool SetIdle(const TJobOptions &o) { return o.HardAct ? SetDefaults(o) : Set(kLineLow, kLineLow); }
    bool SetDefaults(const TJobOptions &o) { return Set(o.Line1Def, o.Line2Def); }
    bool SetActionLevels(const TJobOptions &o) { return Set(o.Line1Act, o.Line2Act); }

private:
    void CloseLocked();

    IActionDevice &device_;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    bool open_ = false;
};

// The printer command of a printer language: 0 "~PP", 1 ESC "*1a" EOT,
// other values none.
QByteArray PrinterCommand(int prnLang);

inline constexpr const char *kPrinterDocumentName = "Qelvar Inline Verifier";

// Raw print jobs.
class IRawPrinter {
public:
    virtual ~IRawPrinter() = default;
    // The system has at least one printer.
    virtual bool HasPrinters() = 0;
    // One raw document of those bytes to the printer; false with *error.
    virtual bool PrintRaw(const QString &printer, const QString &document, const QByteArray &bytes,
                          QString *error) = 0;
};

struct cups_dest_s;

// Raw jobs through CUPS.
class TCupsPrinter : public IRawPrinter {
public:
    bool HasPrinters() override;
    bool PrintRaw(const QString &printer, const QString &document, const QByteArray &bytes, QString *error) override;

protected:
    // The destination of a printer name (null: there is none); freed with
    // cupsFreeDests(1, ...).
    virtual cups_dest_s *FindDestination(const QString &printer);
};

// Sends the printer command of the options' language to their printer;
// a failure goes to the log. True when the bytes were sent.
bool SendPrinterCommand(IRawPrinter &printer, const TJobOptions &options,
                        const std::function<void(const QString &)> &log);

// The action prompt as the run thread sees it. Safe to call from any thread.
class IActionPrompt {
public:
    virtual ~IActionPrompt() = default;
    // Unless it is shown already: its answer No, shown centred without
    // waiting for the answer.
    virtual void Show() = 0;
    virtual bool Shown() const = 0;
    virtual bool AnsweredYes() const = 0;
    virtual void Close() = 0;
};

struct TActionParts {
    TActionLines *lines = nullptr;  // none: no hardware action
    IRawPrinter *printer = nullptr;  // none: no software action
    IActionPrompt *prompt = nullptr;
    std::function<void(const QString &)> log;
};

// The failure actions of one run, on the run thread.
class TActionStep {
public:
    explicit TActionStep(TActionParts parts) : parts_(std::move(parts)) {}

    // A run begins: the counter at 0, no prompt pending.
    void BeginRun(const TJobOptions &options);
    // After the row of a code whose evaluation left an action pending. True
    // when the decode-timing state is to be cleared (the line was stopped,
    // so the next interval means nothing).
    bool AfterCode(bool hardwarePending, bool softwarePending);
    // The run ends by a failure (the reader's) while the line goes on: the
    // job's failure actions are taken at once, whatever the count, so that
    // no label passes unverified. The lines stay at their action levels.
    void RunFailed();
    // Each turn of the run loop: a prompt that was closed since is taken
    // in; on Yes the lines go back to their defaults.
    void Poll();
    // The run ends: a prompt still shown is closed.
    void EndRun();

    int Counter() const { return counter_; }
    bool PromptPending() const { return promptPending_; }

private:
    TActionParts parts_;
    TJobOptions options_;
    int counter_ = 0;
    bool promptPending_ = false;
};
