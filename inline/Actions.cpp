/*
 * Drives the failure actions. TFtdiDevice loads libftdi with dlopen and forwards each device step
 * to it. TActionLines guards any IActionDevice with one mutex and opens it in a fixed order: load,
 * open, read EEPROM, poll status, set format, then idle levels. TCupsPrinter sends a byte command
 * to a printer as a raw CUPS job. TActionStep counts, for one run, the codes that leave an action
 * pending; at the configured delay it sends the printer command, switches the lines and shows the
 * prompt, whose answer Poll applies later.
 */
#include "Actions.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <ftdi.h>

#include <array>

// --- the driver ---------------------------------------------------------

struct TFtdiDevice::Api {
    // Pointers to the libftdi entry points that Load resolves by name. Load keeps the table only
    // when every one of them is found, so later calls use them without null checks.
    ftdi_context *(*create)();
    void (*destroy)(ftdi_context *);
    int (*openDesc)(ftdi_context *, int, int, const char *, const char *);
    int (*close)(ftdi_context *);
    int (*readEeprom)(ftdi_context *);
    int (*pollModemStatus)(ftdi_context *, unsigned short *);
    int (*setBaudrate)(ftdi_context *, int);
    int (*setLineProperty)(ftdi_context *, ftdi_bits_type, ftdi_stopbits_type, ftdi_parity_type);
    int (*setFlowControl)(ftdi_context *, int);
    int (*setRts)(ftdi_context *, int);
    int (*setDtr)(ftdi_context *, int);
};

namespace {

// Looks up one symbol and stores it cast to the member's pointer type. It returns false when the
// library lacks that symbol.
template <typename F>
bool Take(void *library, const char *name, F &entry)
{
    entry = reinterpret_cast<F>(dlsym(library, name));
    return entry != nullptr;
}

// The header keeps context_ untyped, so this casts it back for the libftdi calls.
ftdi_context *Context(void *context)
{
    return static_cast<ftdi_context *>(context);
}

}  // namespace

TFtdiDevice::TFtdiDevice(std::string library) : library_(std::move(library)) {}

TFtdiDevice::~TFtdiDevice()
{
    // Close runs first because it calls through api_, which Unload frees.
    Close();
    Unload();
}

bool TFtdiDevice::Load()
{
    // Once api_ is set, repeat calls succeed without opening the library again.
    if (api_)
        return true;
    void *library = dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    auto *api = new Api{};
    // The && chain stops at the first missing symbol. handle_ and api_ are set only after all
    // eleven symbols resolve, so a partial table is never kept.
    const bool all = Take(library, "ftdi_new", api->create) && Take(library, "ftdi_free", api->destroy)
                     && Take(library, "ftdi_usb_open_desc", api->openDesc)
                     && Take(library, "ftdi_usb_close", api->close)
                     && Take(library, "ftdi_read_eeprom", api->readEeprom)
                     && Take(library, "ftdi_poll_modem_status", api->pollModemStatus)
                     && Take(library, "ftdi_set_baudrate", api->setBaudrate)
                     && Take(library, "ftdi_set_line_property", api->setLineProperty)
                     && Take(library, "ftdi_setflowctrl", api->setFlowControl)
                     && Take(library, "ftdi_setrts", api->setRts) && Take(library, "ftdi_setdtr", api->setDtr);
    if (!all) {
        delete api;
        dlclose(library);
        return false;
    }
    handle_ = library;
    api_ = api;
    return true;
}

void TFtdiDevice::Unload()
{
    if (!api_)
        return;
    // Closing comes first because it calls through api_, which is deleted next.
    Close();
    delete api_;
    api_ = nullptr;
    dlclose(handle_);
    handle_ = nullptr;
}

bool TFtdiDevice::Open(const char *description)
{
    if (!api_)
        return false;
    // Any earlier context is released, so at most one is held.
    Close();
    ftdi_context *context = api_->create();
    if (!context)
        return false;
    // The product ids FTDI's chips report by default; the interface is
    // told apart by its description.
    static constexpr std::array<int, 5> kProducts{0x6001, 0x6010, 0x6011, 0x6014, 0x6015};
    for (const int product : kProducts) {
        // 0x0403 is passed as the vendor id together with each product id in turn. The first
        // device that matches the description keeps the context.
        if (api_->openDesc(context, 0x0403, product, description, nullptr) == 0) {
            context_ = context;
            return true;
        }
    }
    // No product id matched, so the new context is freed and context_ stays null.
    api_->destroy(context);
    return false;
}

bool TFtdiDevice::ReadData()
{
    // Each device call checks context_ first and fails without a libftdi call when nothing is
    // open.
    return context_ && api_->readEeprom(Context(context_)) == 0;
}

bool TFtdiDevice::ReadStatus()
{
    unsigned short status = 0;
    // The status word is thrown away; only the call's return value counts.
    return context_ && api_->pollModemStatus(Context(context_), &status) == 0;
}

bool TFtdiDevice::SetFormat()
{
    // The chain short-circuits: a failed baud rate skips the line and flow settings.
    return context_ && api_->setBaudrate(Context(context_), 115200) == 0
           && api_->setLineProperty(Context(context_), BITS_8, STOP_BIT_1, NONE) == 0
           && api_->setFlowControl(Context(context_), SIO_DISABLE_FLOW_CTRL) == 0;
}

bool TFtdiDevice::SetRts(bool asserted)
{
    return context_ && api_->setRts(Context(context_), asserted ? 1 : 0) == 0;
}

bool TFtdiDevice::SetDtr(bool asserted)
{
    return context_ && api_->setDtr(Context(context_), asserted ? 1 : 0) == 0;
}

void TFtdiDevice::Close()
{
    if (!context_)
        return;
    api_->close(Context(context_));
    api_->destroy(Context(context_));
    context_ = nullptr;
}

// --- the lines ----------------------------------------------------------

TActionLines::~TActionLines()
{
    Close();
}

TActionOpenResult TActionLines::Open(const TJobOptions &options)
{
    std::unique_lock lock(mutex_);
    // The driver is loaded once and stays loaded across reopenings; only Close unloads it.
    if (!loaded_) {
        if (!device_.Load())
            return {false, QStringLiteral("FTDI library not present!")};
        loaded_ = true;
    }
    // A device still open from an earlier detection is closed before it is opened again.
    if (open_) {
        device_.Close();
        open_ = false;
    }
    if (!device_.Open(kActionDeviceDescription))
        return {false, QStringLiteral("Printer interface not found!")};
    // A device that fails a later step is closed at once: it is not used,
    // and nothing else could close it before the next opening.
    const auto fail = [this](const char *text) {
        device_.Close();
        return TActionOpenResult{false, QString::fromLatin1(text)};
    };
    if (!device_.ReadData())
        return fail("Printer interface data could not be retrieved!");
    if (!device_.ReadStatus())
        return fail("Printer interface status could not be retrieved!");
    if (!device_.SetFormat())
        return fail("Printer interface status could not be set!");
    open_ = true;
    // The lock is released because SetIdle reaches Set, which locks the same std::mutex again and
    // would deadlock.
    lock.unlock();
    // The start-up and Setup then set this same idle level: opening again at
    // a reader detection must not pulse the lines.
    SetIdle(options);
    return {true, QStringLiteral("Printer interface initialised!")};
}

void TActionLines::Close()
{
    std::lock_guard lock(mutex_);
    CloseLocked();
}

void TActionLines::CloseLocked()
{
    // Runs with mutex_ held. It closes before unloading because the close calls go through the
    // loaded driver.
    if (open_)
        device_.Close();
    open_ = false;
    if (loaded_)
        device_.Unload();
    loaded_ = false;
}

bool TActionLines::Present() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

bool TActionLines::Set(int line1, int line2)
{
    std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    // "High" is the signal cleared, "Low" the signal set.
    const bool rts = device_.SetRts(line1 != kLineHigh);
    // DTR is set even when RTS failed. The result is true only when both calls took.
    const bool dtr = device_.SetDtr(line2 != kLineHigh);
    return rts && dtr;
}

// --- the printer --------------------------------------------------------

QByteArray PrinterCommand(int prnLang)
{
    // Any other language gives an empty command, which SendPrinterCommand treats as nothing to
    // send.
    switch (prnLang) {
    case 0:
        return QByteArrayLiteral("~PP");
    case 1:
        return QByteArrayLiteral("\x1b*1a\x04");
    default:
        return {};
    }
}

bool TCupsPrinter::HasPrinters()
{
    cups_dest_t *dests = nullptr;
    // Only the count is needed, so the destination list is freed at once.
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    cupsFreeDests(count, dests);
    return count > 0;
}

cups_dest_s *TCupsPrinter::FindDestination(const QString &printer)
{
    // The name goes to CUPS as UTF-8. The temporary byte array lives until the call returns.
    return cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(), nullptr);
}

bool TCupsPrinter::PrintRaw(const QString &printer, const QString &document, const QByteArray &bytes,
                            QString *error)
{
    // Fills *error, when one is given, with the message and the last CUPS error text, and always
    // returns false.
    const auto failed = [error](const QString &what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromUtf8(cupsLastErrorString());
        return false;
    };
    cups_dest_t *dest = FindDestination(printer);
    if (!dest)
        return failed(QStringLiteral("Printer %1 not found").arg(printer));
    char resource[1024];
    // The connect timeout is 30000 ms. resource receives the destination's resource path, which
    // nothing here reads afterwards.
    http_t *http =
        cupsConnectDest(dest, CUPS_DEST_FLAGS_NONE, 30000, nullptr, resource, sizeof resource, nullptr, nullptr);
    if (!http) {
        cupsFreeDests(1, dest);
        return failed(QStringLiteral("Printer %1 cannot be reached").arg(printer));
    }
    cups_dinfo_t *info = cupsCopyDestInfo(http, dest);
    const QByteArray title = document.toUtf8();
    int job = 0;
    bool ok = false;
    QString what;
    // IPP statuses above IPP_STATUS_OK_CONFLICTING are errors, so every successful-ok status
    // passes.
    if (cupsCreateDestJob(http, dest, info, &job, title.constData(), 0, nullptr) > IPP_STATUS_OK_CONFLICTING) {
        what = QStringLiteral("Printer %1 refused the job").arg(printer);
    } else if (cupsStartDestDocument(http, dest, info, job, title.constData(), CUPS_FORMAT_RAW, 0, nullptr, 1)
               != HTTP_STATUS_CONTINUE) {
        what = QStringLiteral("Printer %1 refused the document").arg(printer);
        // The created job is cancelled so that it does not wait for a document that never arrives.
        cupsCancelDestJob(http, dest, job);
    } else {
        const bool written = cupsWriteRequestData(http, bytes.constData(), static_cast<size_t>(bytes.size()))
                             == HTTP_STATUS_CONTINUE;
        // The document is ended whether or not the bytes went through.
        const bool finished = cupsFinishDestDocument(http, dest, info) <= IPP_STATUS_OK_CONFLICTING;
        ok = written && finished;
        if (!ok)
            what = QStringLiteral("Printer %1 did not take the command").arg(printer);
    }
    if (!ok)
        failed(what);
    cupsFreeDestInfo(info);
    httpClose(http);
    cupsFreeDests(1, dest);
    return ok;
}

bool SendPrinterCommand(IRawPrinter &printer, const TJobOptions &options,
                        const std::function<void(const QString &)> &log)
{
    const QByteArray command = PrinterCommand(options.PrnLang);
    // No command, or no printer on the system, returns false without logging.
    if (command.isEmpty() || !printer.HasPrinters())
        return false;
    QString error;
    if (printer.PrintRaw(options.PrnName, QString::fromLatin1(kPrinterDocumentName), command, &error))
        return true;
    if (log)
        log(QStringLiteral("Printer command failed: %1").arg(error));
    return false;
}

// --- the action step ----------------------------------------------------

void TActionStep::BeginRun(const TJobOptions &options)
{
    // The options are copied, so the run keeps the settings it began with.
    options_ = options;
    counter_ = 0;
    promptPending_ = false;
}

bool TActionStep::AfterCode(bool hardwarePending, bool softwarePending)
{
    // Codes with nothing pending do not advance the counter.
    if (!hardwarePending && !softwarePending)
        return false;
    bool clearTiming = false;
    // With ActionDelay 3, the third pending code triggers the actions and the counter restarts at
    // 0. A delay of 0 or 1 acts on every pending code.
    if (++counter_ >= options_.ActionDelay) {
        if (softwarePending && parts_.printer)
            SendPrinterCommand(*parts_.printer, options_, parts_.log);
        if (hardwarePending && parts_.lines) {
            // Timing is cleared only when a lines object exists to switch, and only if
            // DecodeTiming is on.
            clearTiming = options_.DecodeTiming;
            if (!parts_.lines->SetActionLevels(options_) && parts_.log)
                parts_.log(QStringLiteral("The action lines could not be set"));
            // Lines whose action levels are their defaults need no putting
            // back.
            if (options_.Line1Def != options_.Line1Act || options_.Line2Def != options_.Line2Act) {
                // promptPending_ is set even without a prompt object, so Poll drops it on its next
                // turn.
                promptPending_ = true;
                if (parts_.prompt && !parts_.prompt->Shown())
                    parts_.prompt->Show();
            }
        }
        counter_ = 0;
    }
    return clearTiming;
}

void TActionStep::RunFailed()
{
    // Unlike AfterCode, this follows the job's SoftAct and HardAct settings, ignores the counter
    // and shows no prompt.
    if (options_.SoftAct && parts_.printer)
        SendPrinterCommand(*parts_.printer, options_, parts_.log);
    if (options_.HardAct && parts_.lines && !parts_.lines->SetActionLevels(options_) && parts_.log)
        parts_.log(QStringLiteral("The action lines could not be set"));
    counter_ = 0;
}

void TActionStep::Poll()
{
    // Poll waits while the prompt is still shown. With no prompt object, the pending flag is
    // dropped without restoring the defaults.
    if (!promptPending_ || (parts_.prompt && parts_.prompt->Shown()))
        return;
    promptPending_ = false;
    // A No answer leaves the lines at their action levels.
    if (parts_.prompt && parts_.prompt->AnsweredYes() && parts_.lines)
        parts_.lines->SetDefaults(options_);
}

void TActionStep::EndRun()
{
    // The prompt is closed only if this run raised it.
    if (promptPending_ && parts_.prompt)
        parts_.prompt->Close();
    promptPending_ = false;
}
