/*
 * Runs a state machine over the reader's scan stream. It waits off a code, collects scans while
 * the code decodes and matches, tolerates a few trailing misses, then averages. TEngine keeps its
 * own polyscan store (own_), separate from the core's store (Core()). Each scan is read into the
 * core, checked against the first kept slot, and copied into own_. On averaging, the middle slice,
 * with edges and trailing scans dropped, is copied back into the core and averaged there. Run
 * drives the states until sEnd and only then acts on a cancel. The fields are shared state between
 * the state handlers.
 */
#include "contscan.h"

#include <algorithm>
#include <cstring>

#include <kestrel.h>

#include "IniFiles.h"
#include "ReaderBindings.h"
#include "TextFormat.h"
#include "reader.h"

namespace {

// The decode failed: the core keeps such a scan only to count it.
constexpr uint32_t kDecodeFailed = 0x40000;
// An error bit on the newest scan's decode that ScanMatches reads as a different code; seeing it
// also drops level_ back to 1.
constexpr uint32_t kMismatched = 0x01000000;

// Each handler returns the next state; Run's loop stops at sEnd.
enum TState { sOffCode = 0, sOnCode = 1, sTrailing = 2, sAverage = 3, sEnd = 4 };

class TEngine {
public:
    TEngine(const TContScanCancel &cancel, const TContScanSettings &settings, const TContScanTrace &trace,
            const TContScanTrace &notice)
        : cancel_(cancel), settings_(settings), trace_(trace), notice_(notice)
    {
        // The store always gets at least one slot, even when MaxScans is zero or negative; a null
        // store makes Run return false before any scan.
        own_ = tessera_newpolyscan(std::max(1, settings.MaxScans));
    }
    ~TEngine() { tessera_freepolyscan(own_); }

    bool Run();

private:
    void Trace(const QString &format, std::initializer_list<FormatArg> args = {})
    {
        if (trace_)
            trace_(Format(format, args));
    }
    static polyscan *Core() { return tessera_data(); }
    // The last filled slot of the core's store, or null when the core has no store or no scans
    // yet.
    static scan_slot *Newest()
    {
        polyscan *c = Core();
        return c && c->count > 0 ? &c->slots[c->count - 1] : nullptr;
    }
    static bool Failed(const scan_slot *slot) { return !slot->decode || (slot->decode->errors & kDecodeFailed); }

    int GetOneScan();
    bool LastScanDecoded();
    bool ScanMatches();
    bool CollectScan();
    TState OffCode();
    TState OnCode();
    TState Trailing();
    TState Average();

    const TContScanCancel &cancel_;
    TContScanSettings settings_;
    const TContScanTrace &trace_;
    const TContScanTrace &notice_;
    polyscan *own_ = nullptr;
    // Starts as 5, which is no TState, so the first OffCode call always traces where it came from.
    int previous_ = 5;
    int collected_ = 0;
    bool failed_ = false;
    bool cancelled_ = false;
    int trailing_ = 0;
    // The count handed to tessera_scanupto. It is raised when the core reports
    // POLYSCAN_COMBINED_NONZERO and reset by a mismatch. OffCode restarts the collection only
    // while it is at most 1.
    int level_ = 1;
    // The value of collected_ at the latest OnCode match past MinScans, or -1; Trailing rewinds to
    // it when the code comes back in a new group.
    int lastGood_ = -1;
    bool averaged_ = false;
};

// Returns 0 for a scan, 1 for a cancel and -1 for a reader failure. Only timeouts are retried, up
// to MaxRetries calls; with MaxRetries at 0 or below, it fails at once.
int TEngine::GetOneScan()
{
    if (cancel_ && cancel_(collected_)) {
        cancelled_ = true;
        return 1;
    }
    for (int call = 0; call < settings_.MaxRetries; ++call) {
        const int answer = reader_getscan();
        if (answer == READER_TIMEOUT)
            continue;
        if (answer == READER_OK) {
            tessera_thaw();
            return 0;
        }
        break;
    }
    tessera_clear();
    failed_ = true;
    return -1;
}

bool TEngine::LastScanDecoded()
{
    const scan_slot *newest = Newest();
    return newest && newest->decode && newest->decode->symbology != -1 && !(newest->decode->errors & kDecodeFailed);
}

// Compares the first kept slot with the newest scan; before anything is collected there is nothing
// to match.
bool TEngine::ScanMatches()
{
    const scan_slot *newest = Newest();
    if (!newest) {
        Trace(QStringLiteral("Attempt to compare non-existent scan!"));
        return false;
    }
    if (collected_ == 0)
        return false;
    if (Failed(&own_->slots[0]) || Failed(newest))
        return false;
    if (newest->decode->errors & kMismatched) {
        level_ = 1;
        return false;
    }
    return true;
}

// A full store returns false without setting failed_, so callers go on to average; a missing scan
// or a failed copy sets failed_ and ends the run.
bool TEngine::CollectScan()
{
    if (collected_ >= own_->capacity)
        return false;
    polyscan *c = Core();
    const scan_slot *newest = Newest();
    if (!newest) {
        // Nothing to collect where a scan must be: the run ends as a failure.
        failed_ = true;
        return false;
    }
    // The first kept scan supplies the aperture, time and note that Average later writes back into
    // the core.
    if (collected_ == 0) {
        own_->views[0].aperture = c->views[0].aperture;
        own_->time = c->time;
        std::memcpy(own_->note, c->note, TESSERA_NOTE_SIZE);
    }
    if (!tessera_copyscaninfo(&own_->slots[collected_], newest)) {
        failed_ = true;
        return false;
    }
    ++collected_;
    own_->count = static_cast<uint16_t>(collected_);
    tessera_scanupto(level_);
    tessera_scanupto(level_ + 1);
    return true;
}

// A miss returns sOffCode, so Run calls again and the collection restarts when level_ is at most
// 1. Once EdgeDiscard scans are kept, the next good scan moves to OnCode uncollected. For example,
// with EdgeDiscard 3, scans 1–3 are kept here and the 4th is kept by OnCode.
TState TEngine::OffCode()
{
    if (previous_ != sOffCode)
        Trace(QStringLiteral("OffCode: was %d"), {previous_});
    if (level_ <= 1) {
        collected_ = 0;
        trailing_ = 0;
        tessera_clear();
    }
    tessera_scanupto(level_);
    for (;;) {
        if (GetOneScan() != 0) {
            Trace(QStringLiteral("GetScan failed in OffCode"));
            return sEnd;
        }
        if (!LastScanDecoded() || (collected_ > 0 && !ScanMatches()))
            return sOffCode;
        if (collected_ == settings_.EdgeDiscard) {
            if (Core()->flags & POLYSCAN_COMBINED_NONZERO)
                ++level_;
            return sOnCode;
        }
        if (!CollectScan()) {
            tessera_clear();
            return sEnd;
        }
    }
}

// Collects the scan read last, then reads the next one. A miss goes to Trailing with that scan
// still uncollected, and Trailing collects it first.
TState TEngine::OnCode()
{
    for (int r = 0;; ++r) {
        if (!CollectScan())
            return failed_ ? sEnd : sAverage;
        trailing_ = 0;
        if (GetOneScan() != 0)
            return sEnd;
        if (!LastScanDecoded() || !ScanMatches())
            return sTrailing;
        if (r >= settings_.MinScans) {
            lastGood_ = collected_;
            Trace(QStringLiteral("set LastGoodScan to %d"), {lastGood_});
        }
    }
}

// trailing_ counts the scans kept after a miss, so that Average drops them. With MaxMismatch 5,
// the 5th trailing scan collected leads straight to averaging.
TState TEngine::Trailing()
{
    for (int i = 1;; ++i) {
        if (!CollectScan())
            return failed_ ? sEnd : sAverage;
        trailing_ = i;
        if (i >= settings_.MaxMismatch)
            return sAverage;
        if (GetOneScan() != 0)
            return sEnd;
        if (!LastScanDecoded() || !ScanMatches())
            continue;
        // The code is back.
        polyscan *c = Core();
        if (c->flags & POLYSCAN_COMBINED_NONZERO)
            ++level_;
        // If the two newest core scans share a group, the same code continues and the trailing
        // scans stay kept.
        if (c->count >= 2 && c->slots[c->count - 1].group == c->slots[c->count - 2].group)
            return sOnCode;
        // Otherwise the store is rewound. For example, with lastGood_ 20 and EdgeDiscard 3,
        // collected_ becomes 17; if lastGood_ is -1 or not above EdgeDiscard, it becomes 0.
        if (settings_.EdgeDiscard < lastGood_) {
            Trace(QStringLiteral("Numscans = %d, removing %d scans back down to %d"),
                  {collected_, settings_.EdgeDiscard, lastGood_});
            collected_ = lastGood_ - settings_.EdgeDiscard;
        } else {
            Trace(QStringLiteral("Numscans = %d, setting to 0"), {collected_});
            collected_ = 0;
        }
        return sOnCode;
    }
}

TState TEngine::Average()
{
    // Kept scans minus EdgeDiscard at each edge and the trailing ones. For example, 30 − 2·3 − 5 =
    // 19.
    const int n = collected_ - 2 * settings_.EdgeDiscard - trailing_;
    // Too few scans: no result, and the run looks for the next code.
    if (n < settings_.MinScans || n < 1) {
        Trace(QStringLiteral("Not enough scans to average (%d)"), {n});
        // Else a code that passed too quickly leaves the operator waiting
        // for a result that does not come.
        if (notice_)
            notice_(Format(QStringLiteral("Not enough scans to average (%d)"), {n}));
        return sOffCode;
    }
    tessera_scanupto(n);
    polyscan *c = Core();
    c->count = static_cast<uint16_t>(n);
    c->views[0].aperture = own_->views[0].aperture;
    c->time = own_->time;
    std::memcpy(c->note, own_->note, TESSERA_NOTE_SIZE - 1);
    // Own slots EdgeDiscard through EdgeDiscard+n−1 become core slots 0 through n−1.
    for (int i = 0; i < n; ++i)
        tessera_copyscaninfo(&c->slots[i], &own_->slots[settings_.EdgeDiscard + i]);
    tessera_average(c);
    averaged_ = true;
    return sEnd;
}

// Without a cancel, the result is true only if averaging ran and nothing failed. After a cancel,
// AvgOnCancel tries to average what was collected; otherwise the core is cleared.
bool TEngine::Run()
{
    if (!own_)
        return false;
    TReaderInfo info{};
    GetReaderInfo(info);
    if (own_->reader)
        *own_->reader = info;
    int state = sOffCode;
    while (state != sEnd) {
        Trace(QStringLiteral("NextState = %d, NumScans = %d"), {state, collected_});
        TState next = sEnd;
        switch (state) {
        case sOffCode: next = OffCode(); break;
        case sOnCode: next = OnCode(); break;
        case sTrailing: next = Trailing(); break;
        case sAverage: next = Average(); break;
        }
        // Kept for OffCode's trace of the state it came from.
        previous_ = state;
        state = next;
    }
    if (!cancelled_)
        return !failed_ && averaged_;
    if (settings_.AvgOnCancel) {
        // Reset so that only this call's averaging counts.
        averaged_ = false;
        Average();
        if (averaged_)
            return true;
    }
    tessera_clear();
    return false;
}

} // namespace

// Each key of [ContinuousScan] falls back to the struct's default passed to the reader.
TContScanSettings ReadContScanSettings(const QString &userIniPath)
{
    const TIniFile ini(userIniPath);
    const QString s = QStringLiteral("ContinuousScan");
    TContScanSettings settings;
    settings.MinScans = ini.ReadInteger(s, QStringLiteral("MinScans"), settings.MinScans);
    settings.MaxScans = ini.ReadInteger(s, QStringLiteral("MaxScans"), settings.MaxScans);
    settings.EdgeDiscard = ini.ReadInteger(s, QStringLiteral("EdgeDiscard"), settings.EdgeDiscard);
    settings.MaxMismatch = ini.ReadInteger(s, QStringLiteral("MaxMismatch"), settings.MaxMismatch);
    settings.MaxRetries = ini.ReadInteger(s, QStringLiteral("MaxRetries"), settings.MaxRetries);
    settings.AvgOnCancel = ini.ReadBool(s, QStringLiteral("AvgOnCancel"), settings.AvgOnCancel);
    return settings;
}

bool RunContinuousScanEngine(const TContScanCancel &cancel, const TContScanSettings &settings,
                             const TContScanTrace &trace, const TContScanTrace &notice)
{
    TEngine engine(cancel, settings, trace, notice);
    return engine.Run();
}
