// The road of a scan through the main window: from the reader's scan
// callback through the analysis core back to the views.
#include "scanroad.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "Exceptions.h"
#include "ReaderBindings.h"
#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "Version.h"
#include "commandform.h"
#include "decodefail.h"
#include "pluginresults.h"
#include "scanfiles.h"
#include "scanprompter.h"
#include "scansession.h"
#include "settings.h"
#include "summaryrules.h"
#include "unsavedsets.h"
#include "verifierservices.h"

namespace {

// The main window the core's and the reader's callbacks reach: they carry
// no context of their own.
TCommandForm *scanRoadForm = nullptr;

// A scan the set refused, in status panel 2.
const QString kMaxScansReached = QStringLiteral("Max scans reached");
const QString kSerialsDiffer = QStringLiteral("Serial numbers differ");
const QString kScansDoNotMatch = QStringLiteral("Scans do not match");

// The continuous-scan window's line buffer.
constexpr int kScanLineBuffer = 2049;

// Set by FailedCallback so that the next decode keeps the failure text.
bool DecodeFailHandled = false;

// A scan that came while a modal window was open (a refusal, a question,
// a dialog) is dropped whole: the operator answers one question at a time,
// and nothing the reader saw meanwhile waits to be asked about afterwards.
bool ScanUnderWay = false;
bool DroppingScan = false;

// A modal window opened during the scan in hand, and when the last such
// window closed (the scan's callback returned with it answered).
bool ScanWindowShown = false;
QElapsedTimer ScanWindowClosed;
// The scan that arrives is one the operator asked for (Get Scan).
bool ScanAskedFor = false;

// The work nobody attends that is under way (TNobodyAttends).
int NobodyAttendsDepth = 0;

// What a box would have said in work nobody attends is told, and every
// question answered No (Cancel), as by the unattended prompter; the
// decode failure's entry is not shown.
class TNobodyAttendsPrompter : public TUnattendedPrompter {
public:
    void Message(const QString &text) override { TellNobodyAttends(text); }
    bool DecodeFailEntry(TDecodeFailDlg &dialog) override
    {
        TellNobodyAttends(QStringLiteral("Decode of this barcode failed. \"") + dialog.windowTitle()
                          + QStringLiteral("\" was not shown: nobody asked for this scan"));
        return false;
    }
};

TNobodyAttendsPrompter &NobodyAttendsPrompter()
{
    static TNobodyAttendsPrompter prompter;
    return prompter;
}

// The scan callbacks the window is inside: it works meanwhile, but the
// reader cannot be asked for another scan until the scan in hand is done.
int ScanCallbackDepth = 0;
struct TScanInHand {
    TScanInHand() { ++ScanCallbackDepth; }
    ~TScanInHand()
    {
        if (--ScanCallbackDepth == 0 && ScanWindowShown) {
            ScanWindowShown = false;
            ScanWindowClosed.start();
        }
    }
};

// Sees every modal window shown while a scan is in hand, whoever shows it
// (the scan road's messages, the decode failure dialog, a plug-in's window).
class TScanWindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && (ScanCallbackDepth > 0 || NobodyAttendsDepth > 0)
            && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && widget->isModal()) {
                if (NobodyAttendsDepth > 0)
                    CloseUnanswered(widget);
                else
                    ScanWindowShown = true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Nobody is there to answer the window (a plug-in's prompt, its
    // message): it closes unanswered, from its own loop.
    static void CloseUnanswered(QWidget *window)
    {
        const QString title =
            window->windowTitle().isEmpty() ? QStringLiteral("A window") : u'"' + window->windowTitle() + u'"';
        // A message box's own words are what nobody read.
        const auto *box = qobject_cast<QMessageBox *>(window);
        TellNobodyAttends(title + QStringLiteral(" was closed unanswered: nobody attends this run")
                          + (box ? QStringLiteral(": ") + box->text() : QString()));
        QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] {
            if (!window)
                return;
            // Ended as unanswered even where the dialog keeps its operator
            // from Cancel (Fieldbook's pop-up has none with display off).
            if (auto *dialog = qobject_cast<QDialog *>(window.data()))
                dialog->done(QDialog::Rejected);
            else
                window->close();
        });
    }
};

// A new scan waits for the operator: a modal window or a menu is open, or
// a window of a scan closed a moment ago (unless the operator asked for
// this scan). Not in a continuous run: the run asks for each scan itself,
// and takes what comes back as the scan it asked for.
bool ScanMustWait()
{
    if (scanRoadForm && scanRoadForm->Services().ContinuousRunning())
        return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return true;
    return !ScanAskedFor && ScanWindowClosed.isValid() && ScanWindowClosed.elapsed() < kScanWindowQuietMs;
}

TVerifierServices &RoadServices()
{
    return scanRoadForm->Services();
}

const TVerifierSettings &Settings()
{
    return RoadServices().Settings();
}

bool CalibrationVisible()
{
    return RoadServices().Calibrating();
}

bool ContScanRunning()
{
    return RoadServices().ContinuousRunning();
}

bool ContinuousScanVisible()
{
    return RoadServices().Windows.ContinuousScan && RoadServices().Windows.ContinuousScan->isVisible();
}

// The decode failure dialog's text limit: the record's own capacity.
void SetManualText(scan_decode *decode, const QString &code)
{
    const QByteArray bytes = code.toLatin1();
    const int length = std::min<int>(static_cast<int>(bytes.size()), decode->text.capacity);
    if (decode->text.bytes && length > 0)
        std::memcpy(decode->text.bytes, bytes.constData(), static_cast<size_t>(length));
    decode->text.length = decode->text.bytes ? length : 0;
}

void ClearManualText(scan_decode *decode)
{
    decode->text.length = 0;
}

} // namespace

void SetScanRoadWindow(TCommandForm *form)
{
    scanRoadForm = form;
}

void WatchScanWindows(QObject *owner)
{
    if (qApp)
        qApp->installEventFilter(new TScanWindowWatch(owner));
}

TAskedForScan::TAskedForScan() : previous_(ScanAskedFor)
{
    ScanAskedFor = true;
}

TAskedForScan::~TAskedForScan()
{
    ScanAskedFor = previous_;
}

TNobodyAttends::TNobodyAttends() : prompter_(NobodyAttendsPrompter())
{
    ++NobodyAttendsDepth;
}

TNobodyAttends::~TNobodyAttends()
{
    --NobodyAttendsDepth;
}

bool NobodyAttends()
{
    return NobodyAttendsDepth > 0;
}

void TellNobodyAttends(const QString &text)
{
    const QString line = text.simplified();
    if (scanRoadForm)
        scanRoadForm->SetInfoPanel(line);
    TUnattendedPrompter().Message(line);
}

// ---- pure pieces ----

bool StaticReflectance(unsigned firstSample, unsigned calmin, unsigned calmax, int &percent)
{
    // A reader without a calibration span has no reflectance scale.
    if (calmax == calmin)
        return false;
    const double value = (static_cast<double>(firstSample) * 256 - calmin) * 100.0 /
                         (static_cast<double>(calmax) - static_cast<double>(calmin));
    percent = static_cast<int>(std::lround(value));
    return true;
}

int ScanModeBits(bool genSpec, int scanningEnv, int resolution)
{
    int mode = genSpec ? 1 : 0;
    if (scanningEnv == 1) {
        if (resolution >= 125)
            mode += 4;
        if (resolution >= 200)
            mode += 2;
    } else if (scanningEnv == 2) {
        mode += 2;
    }
    return mode;
}

// ---- the core's start ----

bool TCommandForm::StartCore()
{
    TVerifierSettings &settings = services_.Settings();
    QString path = settings.DecodeSettingsPath(services_.Setup->SettingsHost());
    int result = tessera_init(QFile::encodeName(path).constData(), DecodedCallback, NoteCallback, AveragedCallback,
                              FailedCallback);
    if (result != 0 && QFileInfo(path).absolutePath() != QFileInfo(settings.ProgramFolder + u'/').absolutePath()) {
        ScanPrompter().Message(Format(QStringLiteral("Potentially obsolete 'tessera.ini' found: \"%s\". Retrying"), {path}));
        settings.Setwise = QFileInfo(settings.Setwise).fileName();
        path = settings.DecodeSettingsPath(services_.Setup->SettingsHost());
        result = tessera_init(QFile::encodeName(path).constData(), DecodedCallback, NoteCallback, AveragedCallback,
                              FailedCallback);
    }
    if (result != 0) {
        ScanPrompter().Message(
            Format(QStringLiteral("Tessera.Init (%s) failed: code %d. You should re-install the software."), {path, result}));
        session_.CoreReady = false;
        return false;
    }
    session_.CoreReady = true;
    return true;
}

// ---- the reader's scan callback ----

int TCommandForm::ReaderScanCallback(const uint8_t *samples, int count)
{
    TCommandForm *form = scanRoadForm;
    if (!form)
        return 0;
    TScanSession &session = form->Session();
    if (count > 0 && !ScanUnderWay) {
        DroppingScan = ScanMustWait();
        if (DroppingScan)
            form->SetStatusPanel(QStringLiteral("Scan dropped"));
    }
    ScanUnderWay = count > 0;
    if (DroppingScan) {
        if (!ScanUnderWay)
            DroppingScan = false;
        return 0;
    }
    const TScanInHand inHand;
    // Nobody asked for the reader's own scan: nothing it meets waits on him.
    std::optional<TNobodyAttends> unattended;
    if (!ScanAskedFor || ContScanRunning())
        unattended.emplace();
    TReaderInfo reader{};
    GetReaderInfo(reader);
    if (session.ContScanButtonDown && !CalibrationVisible() && !ContScanRunning()) {
        // The continuous-scan window takes over from the first piece on.
        if (count > 0 && form->ContinuousRunMayStart())
            RoadServices().ContinuousRun->StartScan();
        return 0;
    }
    int result = 0;
    if (count >= 0) {
        const TVerifierSettings &settings = form->Settings();
        // A continuous run must see the scans it cannot decode: they end the code.
        const int detect = reader.NumOfSamples == 0 || ContScanRunning() ? 1 : 0;
        result = tessera_inch(samples, count, detect, ScanModeBits(settings.ApplyGenSpec, settings.ScanningEnv, reader.Resolution));
    }
    if (count <= 0) {
        if (count == -2) {
            form->SetStatusPanel(QStringLiteral("Reader error!"));
        } else if (count < -2) {
            ScanPrompter().Message(Format(QStringLiteral("Unexpected error from reader: %d"), {count}));
            form->SetStatusPanel(QStringLiteral("Reader error!"));
        }
    }
    if (count > 0 && (session.StaticReflectanceOn || ContinuousScanVisible())) {
        session.FirstSample = samples[0];
        if (ContScanRunning()) {
            // The window draws whole lines of 2048 samples; a longer piece
            // is cut, a shorter one padded with zeros.
            std::array<uint8_t, kScanLineBuffer> line{};
            std::memcpy(line.data(), samples, static_cast<size_t>(std::min(count, kScanLineBuffer)));
            RoadServices().ContinuousRun->ShowScanLine(line.data(), kScanLineBuffer - 1);
        }
        form->ShowStaticReflectance();
    }
    QApplication::processEvents();
    return result;
}

bool TCommandForm::ScanInHand()
{
    return ScanCallbackDepth > 0;
}

TViewHooks &ViewHooks()
{
    static TViewHooks hooks;
    return hooks;
}

void TCommandForm::ShowStaticReflectance()
{
    if (!session_.StaticReflectanceOn)
        return;
    const TReaderInfo &reader = session_.ActiveReader;
    if (reader.ReaderType == 1) {
        int percent = 0;
        const bool known = StaticReflectance(session_.FirstSample, reader.calmin, reader.calmax, percent);
        StaticReflectanceText = known ? Format(QStringLiteral("%d%%"), {percent}) : QStringLiteral("n/a");
        if (known && ViewHooks().StaticReflectance)
            ViewHooks().StaticReflectance(percent);
    } else if (reader.ReaderType != 2 && reader.ReaderType != 3) {
        // 1 a wand, 2 a CCD, 3 a laser: only a wand has a static sample.
        ScanPrompter().Message(
            Format(QStringLiteral("Unknown reader type (%d)"), {static_cast<int>(reader.ReaderType)}));
    }
}

// ---- the core's callbacks ----

const reader_record *DecodedCallback(scan_decode *decode)
{
    (void)decode;
    TCommandForm *form = scanRoadForm;
    TScanSession &session = RoadServices().Session();
    GetReaderInfo(session.ActiveReader);
    if (ContScanRunning()) {
        if (form->CheckReaderCalibration()) {
            form->StopContinuousScan();
            return nullptr;
        }
        return &session.ActiveReader;
    }
    if (Settings().DecodeBeep)
        QApplication::beep();
    if (!DecodeFailHandled)
        form->SetInfoPanel(QStringLiteral("Decoded!"));
    DecodeFailHandled = false;
    form->SetStatusPanel(QStringLiteral("Analysing..."));

    const polyscan *store = tessera_data();
    switch (AdmitScan(store, session.ActiveReader.SerialNumber, Settings().Autoclear)) {
    case TScanAdmission::Admit: break;
    case TScanAdmission::SerialsDiffer:
        // The reader's own scan while another reader's set is on show (a
        // file loaded): nobody is there to clear it, so the scan starts a
        // new set, the set on show kept first as a run keeps it.
        if (!ScanAskedFor && form->ClearUnasked()) {
            session.SetCodeComplete(false);
            break;
        }
        ScanPrompter().Message(Format(
            QStringLiteral("Serial numbers differ: %.4x (prev %.4x)"),
            {static_cast<int>(session.ActiveReader.SerialNumber), static_cast<int>(store->reader->SerialNumber)}));
        form->SetStatusPanel(kSerialsDiffer);
        return nullptr;
    case TScanAdmission::StoreFull: {
        const QString refusal = QStringLiteral("You must clear this scan before you can scan another code");
        form->SetInfoPanel(refusal);
        if (session.TellFullSetRefusal(ScanAskedFor))
            ScanPrompter().Message(refusal);
        form->SetStatusPanel(kMaxScansReached);
        return nullptr;
    }
    case TScanAdmission::ReplaceFullSet:
        // The new set takes the full one's place: scans nobody saved (nor
        // auto-saved) go only when the operator says so, as with Clear, at
        // the scan he asked for; the reader's own scans ask nothing and
        // keep them first.
        if (!form->UnsavedScansMayGo(ScanAskedFor)) {
            form->SetStatusPanel(kMaxScansReached);
            return nullptr;
        }
        session.SetCodeComplete(false);
        break;
    }
    return form->CheckReaderCalibration() ? nullptr : &session.ActiveReader;
}

bool TCommandForm::CheckReaderCalibration()
{
    if (CalibrationVisible())
        return false;
    const TVerifierSettings &settings = Settings();
    const bool ask = settings.AllowKeepUncal && !ContScanRunning();
    const QString question = ask ? QStringLiteral("Are you sure you want to keep this scan?") : QString();
    const auto refuse = [&](const char *warning, const char *panel, bool expired = false) {
        // Nobody is there to be asked: where the operator allows scans after
        // the calibration has expired, the reader's own are kept, and the
        // status bar says so at each. A reader never calibrated, or
        // calibrated wrongly, would grade wrongly: its scans are refused
        // there with no box, and the run goes on.
        if (NobodyAttends()) {
            if (ask && expired) {
                TellNobodyAttends(
                    QString::fromLatin1(warning)
                    + QStringLiteral("The scan is kept (\"Allow scans after calibration has expired\")."));
                return false;
            }
            TellNobodyAttends(QString::fromLatin1(warning) + QStringLiteral("The scan is not kept."));
            SetStatusPanel(QString::fromLatin1(panel));
            return true;
        }
        if (ScanPrompter().Warning(QString::fromLatin1(warning) + question, ask) && ask)
            return false;
        SetStatusPanel(QString::fromLatin1(panel));
        return true;
    };
    switch (ReaderCalibrationState(session_.ActiveReader, settings, QDateTime::currentDateTime())) {
    case TReaderCalibration::Good: return false;
    case TReaderCalibration::NotCalibrated: return refuse("The reader is not calibrated. ", "Cancelled (uncalibrated)");
    case TReaderCalibration::Expired:
        return refuse("Reader calibration expired. ", "Cancelled (calibration expired)", true);
    case TReaderCalibration::Bad: break;
    }
    return refuse("The reader was not calibrated correctly. ", "Cancelled (bad calibration)");
}

int NoteCallback(char *note)
{
    const polyscan *store = tessera_data();
    if (store && store->views && !ContScanRunning() && Settings().ApertureWarnDlg) {
        // The core completes a scan in the slot after the set's scans (the
        // store keeps one slot more than its limit) before it joins the set.
        const int slot = std::min<int>(store->count, std::max<int>(store->limit, 1));
        const int own = slot < store->capacity && store->slots[slot].view ? store->slots[slot].view->aperture : 0;
        const int recommended = store->views[0].aperture;
        if (own != 0 && own != recommended) {
            if (Settings().UnitsSystem() == 1)
                ScanPrompter().Message(Format(QStringLiteral("Warning: Aperture %.4f\"%s used, %.4f\"%s recommended"),
                                              {recommended / 25400.0, ApertureNumberText(recommended), own / 25400.0,
                                               ApertureNumberText(own)}));
            else
                ScanPrompter().Message(Format(QStringLiteral("Warning: Aperture %d %s%s used, %d %s%s recommended"),
                                              {recommended, QStringLiteral("\u00B5m"), ApertureNumberText(recommended), own,
                                               QStringLiteral("\u00B5m"), ApertureNumberText(own)}));
        }
    }
    const QByteArray version = NoteVersionText().toLatin1().left(TESSERA_NOTE_SIZE - 1);
    std::memcpy(note, version.constData(), static_cast<size_t>(version.size()));
    note[version.size()] = '\0';
    return 0;
}

int AveragedCallback(int averagingBits)
{
    if (ContScanRunning())
        return 0;
    if (averagingBits & 1) {
        const polyscan *store = tessera_data();
        const scan_analysis *newest = store->slots[store->count - 1].view;
        const int reference = std::clamp<int>(store->reference, 0, std::max(0, store->count - 1));
        const scan_analysis *first = store->slots[reference].view;
        const bool gs1 = Settings().ApplyGenSpec;
        const QString newestName =
            SummarySymbologyName(newest, store->slots[store->count - 1].decode, gs1 && Settings().GenSpecApplies(newest));
        const QString firstName =
            SummarySymbologyName(first, store->slots[reference].decode, gs1 && Settings().GenSpecApplies(first));
        // A run nobody attends waits on no box: the scan of another code is
        // not kept (kept, it would grade the set's decode 0), the status bar
        // says so, and the set goes on with the scans of its own code.
        if (!ScanAskedFor) {
            scanRoadForm->SetInfoPanel(
                Format(QStringLiteral("Scans do not match: this \"%s\" (%s), first \"%s\" (%s). Not kept."),
                       {CountedTextToVisible(newest->text, false), newestName, CountedTextToVisible(first->text, false),
                        firstName}));
            scanRoadForm->SetStatusPanel(kScansDoNotMatch);
            tessera_thaw();
            return -1;
        }
        const QString text = Format(QStringLiteral("Scans do not match: this \"%s\" (%s), first \"%s\" (%s). Keep?"),
                                    {CountedTextToVisible(newest->text, true), newestName,
                                     CountedTextToVisible(first->text, true), firstName}) +
                             u'\n' + QStringLiteral("If you keep this scan, the overall Decode Grade will be 0.");
        if (!ScanPrompter().OkCancel(text)) {
            tessera_thaw();
            return -1;
        }
    }
    scanRoadForm->UpdateAfterScan(averagingBits);
    return 0;
}

int FailedCallback(scan_decode *decode)
{
    TCommandForm *form = scanRoadForm;
    TDecodeFailDlg *dialog = RoadServices().DecodeFailDialog;
    DecodeFailHandled = true;
    if (ContScanRunning()) {
        decode->symbology = -1;
        return 1;
    }
    const bool reflectance = RoadServices().Session().StaticReflectanceOn;
    // A symbol refused for its check character says so: the operator sees
    // a misprinted check digit, not only a failed decode.
    const QString reason = (decode->errors & DECODE_ERR_CHECK_CHAR)
                               ? u'\n' + DecodeFlagNames(DECODE_ERR_CHECK_CHAR, QString()) : QString();
    form->SetInfoPanel(QStringLiteral("Decode of this barcode failed.") + reason);
    const TVerifierSettings &settings = Settings();
    if (settings.DecodeFailManual) {
        if (settings.DefaultLastScan)
            dialog->Prefill(QString::fromLatin1(decode->text.bytes, decode->text.bytes ? decode->text.length : 0),
                            decode->symbology);
        else
            dialog->Prefill(QString(), -1);
        if (dialog->isVisible())
            return 0;
        if (ScanPrompter().DecodeFailEntry(*dialog)) {
            SetManualText(decode, dialog->Code());
            decode->symbology = dialog->Symbology();
            return 1;
        }
        ClearManualText(decode);
        decode->symbology = -1;
        return reflectance ? 1 : 0;
    }
    if (!settings.DefaultLastScan) {
        ClearManualText(decode);
        decode->symbology = -1;
    }
    if (settings.DecodeFailDialog && !reflectance)
        ScanPrompter().Message(QStringLiteral("Decode of this barcode failed.") + u'\n' +
                               QStringLiteral("It may be incorrectly printed, or the type of the code might not be "
                                              "recognised by the verifier") + reason);
    // "Clear existing scan" does to a one-scan set what a good scan would:
    // without "Automatically clear scans" it takes the last scan's place
    // unasked; with it, it starts a new set, and a set nobody saved (nor
    // auto-saved) goes only as it would then: asked at the scan the
    // operator asked for, kept first at the reader's own.
    const polyscan *store = tessera_data();
    if (settings.DecodeFailClear && store && store->limit == 1
        && (!settings.Autoclear || form->UnsavedScansMayGo(ScanAskedFor))) {
        tessera_clear();
        form->UpdateScanCount();
    }
    return reflectance ? 1 : 0;
}

// ---- after a scan ----

void TCommandForm::UpdateAfterScan(int averagingBits)
{
    session_.UpdateAfterScan(averagingBits, Settings(), *this);
}

bool TCommandForm::CalibrationShown()
{
    return services_.Calibrating();
}

void TCommandForm::ScanCountChanged()
{
    UpdateScanCount();
}

void TCommandForm::ShowPluginResults(bool reset)
{
    const std::function<void()> &grid = reset ? ViewHooks().ClearPluginGrid : ViewHooks().RefreshPluginGrid;
    if (grid)
        grid();
}

void TCommandForm::UpdateScanCount()
{
    // The scans in the store are no longer those of a file.
    ViewsReady = false;
    session_.ReadStore();
    ViewsReady = true;
    if (session_.ScanCount() > 0) {
        RefreshViews();
        EnableScanActions(true);
        if (CalibrationVisible())
            services_.Calibration->ScanArrived();
    } else {
        if (!CalibrationVisible())
            RestoreAverageOver();
        services_.Summary->ClearSummary();
        if (ViewHooks().Clear)
            ViewHooks().Clear();
        EnableScanActions(false);
    }
    SyncScanControls();
    if (Settings().AllowScanWhilstPluginsUpdate)
        tessera_thaw();
}

void TCommandForm::EnableScanActions(bool enabled)
{
    ScanActionsEnabled = enabled;
    for (QAction *action : {ActPrint, ActDelete, ActClear})
        if (action)
            action->setEnabled(enabled);
    UpdateCommands();
}

void TCommandForm::RefreshViews()
{
    const polyscan *store = tessera_data();
    if (!store || store->count == 0)
        return;
    const TVerifierSettings &settings = Settings();
    const double pass = settings.PassGradeFor(&store->views[0]);
    const double grade = store->views[0].grades ? store->views[0].grades->scan_grade : 0.0;
    LastSound = SoundFor(pass, grade, settings.FailSound, settings.WarnSound, settings.PassSound);
    PlaySound(LastSound);
    const int index = std::clamp(session_.ScanPosition() - 1, 0, store->count - 1);
    SetStatusPanel(QStringLiteral("Updating Summary..."));
    services_.Summary->UpdateSummary(store, index);
    const bool calibrating = CalibrationVisible();
    for (const TViewRefresh &view : std::as_const(ViewRefreshes)) {
        if (view.SkipWhileCalibrating && calibrating)
            continue;
        SetStatusPanel(view.Announcement);
        if (!view.Update)
            continue;
        if (!view.ReportFaults) {
            view.Update(store, index);
            continue;
        }
        // A fault in the element-by-element analysis must not keep the
        // other views from showing the scan.
        try {
            view.Update(store, index);
        } catch (const std::exception &error) {
            ScanPrompter().Message(
                Format(QStringLiteral("An unhandled exception (%s, \"%s\") occurred whilst attempting Dimensional Analysis"),
                       {ExceptionClassName(error), QString::fromLocal8Bit(error.what())}));
        }
    }
    SetStatusPanel(QString());
}

void TCommandForm::SetAverageOver(int count)
{
    ChangeAverageOver(count, false);
}

void TCommandForm::ChooseAverageOver(int count)
{
    ChangeAverageOver(count, true);
}

void TCommandForm::ChangeAverageOver(int count, bool operatorsChoice)
{
    // A count below the scans held cuts the newest of them off: a set nobody
    // saved (nor auto-saved) goes only when the operator says so, and then
    // whole, as the question says; No keeps the set and the count. A run's
    // or a calibration's scans are no such set.
    const polyscan *store = tessera_data();
    const int held = store ? store->count : 0;
    const bool cuts = std::max(count, session_.AverageOverMinimum()) < held;
    if (cuts && !ContScanRunning() && !CalibrationVisible() && session_.ScansUnsaved()) {
        if (!UnsavedScansMayGo()) {
            SyncScanControls();
            return;
        }
        ClearScans();
    }
    // Scans the count keeps are still those of the file they were loaded
    // from, saved or auto-saved to, also the first of them that a lower
    // count keeps: saved again, they would be counted twice.
    const QString file = session_.CurrentScanFile(), autoSaved = session_.AutoSavedFile();
    session_.SetAverageOver(count);
    if (operatorsChoice)
        session_.RememberAverageOver(session_.AverageOver());
    UpdateScanCount();
    if (session_.ScanCount() <= held) {
        session_.SetCurrentScanFile(file);
        session_.SetAutoSavedFile(autoSaved);
    }
}

void TCommandForm::RestoreAverageOver()
{
    const bool busy = session_.AverageOverBusy;
    session_.AverageOverBusy = true;
    session_.RestoreAverageOver();
    session_.AverageOverBusy = busy;
}

void TCommandForm::StopContinuousScan()
{
    if (!ContScanRunning())
        return;
    session_.ContScanButtonDown = false;
    if (ActContScan) {
        const QSignalBlocker block(ActContScan);
        ActContScan->setChecked(false);
    }
    // This may be called from inside the core's callback, and the store is
    // the run's until the engine returns: the window restores the averaging
    // count and clears then.
    services_.ContinuousRun->RequestStopAndClear();
    services_.Windows.ContinuousScan->close();
}

bool TCommandForm::ContinuousRunMayStart()
{
    if (closing_ || closeAfterRun_ || !endedBy_.isEmpty()
        || (services_.ContinuousRun && services_.ContinuousRun->Halted()))
        return false;
    const polyscan *store = tessera_data();
    if (!store || store->count == 0)
        return true;
    // Without a window: the reader scans on, and a refusal box each moment
    // would keep the operator from the result.
    if (!Settings().Autoclear) {
        SetInfoPanel(QStringLiteral("You must clear this scan before you can scan another code"));
        SetStatusPanel(kMaxScansReached);
        return false;
    }
    // The operator is asked at his own Get Scan; the reader's own scan asks
    // nothing and keeps scans nobody saved first.
    if (!(ScanAskedFor ? ClearCommand() : ClearUnasked())) {
        SetStatusPanel(kMaxScansReached);
        return false;
    }
    return true;
}

bool TCommandForm::UnsavedScansMayGo(bool attended)
{
    return attended ? UnsavedScansMayGo() : KeepUnsavedScansUnasked();
}

bool TCommandForm::KeepUnsavedScansUnasked()
{
    if (!session_.ScansUnsaved())
        return true;
    const polyscan *store = tessera_data();
    TVerifierSettings &settings = Settings();
    // No box waits here: what a save would show is the status bar's.
    TCollectingPrompter quiet;
    const TPrompterScope scope(quiet);
    QString kept;
    if (settings.AutoSaveEnabled() && !settings.AutoSaveDir.isEmpty()) {
        const QString file = autoSave_.ChooseUnasked(store, settings);
        if (!file.isEmpty() && autoSave_.Save(services_, file, false))
            kept = file;
    }
    if (kept.isEmpty())
        kept = KeepInUnsavedFolder(quiet.Messages);
    if (kept.isEmpty()) {
        SetInfoPanel(QStringLiteral("Scans not saved stay: ") + quiet.Messages.join(u' '));
        return false;
    }
    session_.SetAutoSavedFile(kept);
    const QString folder = QFileInfo(kept).absolutePath();
    QString note;
    if (folder != keptFolderNamed_) {
        keptFolderNamed_ = folder;
        note = Format(QStringLiteral("Scans nobody saved are kept in %s"), {folder});
    }
    if (!keptLowNote_.isEmpty()) {
        note = note.isEmpty() ? keptLowNote_ : note + QStringLiteral(". ") + keptLowNote_;
        keptLowNote_.clear();
        TUnattendedPrompter().Message(note);
    }
    if (!note.isEmpty()) {
        keptNote_ = note;
        SetInfoPanel(note);
    }
    return true;
}

QString TCommandForm::KeepInUnsavedFolder(QStringList &why)
{
    QString reason;
    const QString kept =
        SaveUnsavedSet(tessera_data(), PluginResultsBlock(session_.PluginResults()), Settings().PermitNonASCII, reason);
    if (kept.isEmpty()) {
        why << reason;
        return {};
    }
    // Said once, before the disk refuses every set: what is left there.
    const QString low = UnsavedDiskLowText(kept);
    if (!low.isEmpty() && !keptDiskLowTold_) {
        keptDiskLowTold_ = true;
        keptLowNote_ = low;
    }
    return kept;
}

bool TCommandForm::ClearUnasked()
{
    keptNote_.clear();
    if (!KeepUnsavedScansUnasked())
        return false;
    ClearScans();
    // Clear empties the panel; the folder is named all the same.
    if (!keptNote_.isEmpty())
        SetInfoPanel(keptNote_);
    return true;
}

void TCommandForm::SetContScanButton(bool fastReader)
{
    TScanSession &session = session_;
    const bool moved = session.FollowContScanReader(fastReader, ReaderInfoAvailable());
    if (ActContScan) {
        const QSignalBlocker block(ActContScan);
        ActContScan->setEnabled(session.ContScanButtonEnabled);
        ActContScan->setChecked(session.ContScanButtonDown);
    }
    // The button's state shows the window, as when the operator presses it:
    // its Stop button and picture tell that the reader's scans go to runs.
    if (services_.Windows.ContinuousScan && moved) {
        if (!session.ContScanButtonDown)
            StopContinuousScan();
        services_.Windows.ContinuousScan->setVisible(session.ContScanButtonDown);
    }
    // The menu item and its key follow the button at once, not at the
    // menu's next opening.
    UpdateCommands();
}

void TCommandForm::ClearScans()
{
    session_.ClearStore();
    SetInfoPanel(QString());
    // What the set refused is over with the set.
    if (PanelText(2) == kMaxScansReached || PanelText(2) == kSerialsDiffer || PanelText(2) == kScansDoNotMatch)
        SetStatusPanel(QString());
    UpdateScanCount();
    const int minimum = Settings().MinScanUpTo;
    session_.SetAverageOverMinimum(minimum);
    if (session_.AverageOver() < minimum)
        session_.ShowAverageOver(minimum);
    if (!CalibrationVisible())
        RestoreAverageOver();
}

QString NoteVersionText()
{
    return OwnVersionText(4);
}
