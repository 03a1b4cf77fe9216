// The reader library's C interface over a backend.
#include "reader.h"

#include "backend.h"
#include "calibration.h"
#include "sim_state.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

static_assert(sizeof(reader_record) == 296, "the reader record is 296 bytes");
static_assert(offsetof(reader_record, SizeOfSample) == 12 && offsetof(reader_record, NumOfSamples) == 16
                  && offsetof(reader_record, ReaderType) == 18 && offsetof(reader_record, MotivePower) == 22
                  && offsetof(reader_record, calmin) == 26 && offsetof(reader_record, lastcal) == 34
                  && offsetof(reader_record, CertifiedOn) == 38 && offsetof(reader_record, CertifiedBy) == 42,
              "reader record fields follow one another without gaps");

namespace qv::reader {
namespace {

// The library failed inside (out of memory and the like).
constexpr int kFailure = -100;

struct Session {
    Port port;
    reader_record stored{};     // the record with the calibration the reader holds
    std::string settings_path;  // the reader settings it was activated with
    bool raw = false;           // reader_uncal: report no calibration until the next one
    // The log line whose calibration is in force (none: the reader's own),
    // whether it is the operator's own latest, and the date of that.
    std::optional<LoggedCalibration> origin;
    bool origin_own = true;
    int32_t own_lastcal = -1;
    std::unique_ptr<ScanSource> source;
    reader_scan_callback scan = nullptr;
    bool started = false;
    Clock::time_point next_due{};
    long long delivered = 0;
    long long own = 0;  // scans it made on its own (reader_poll)

    reader_record reported() const
    {
        reader_record r = stored;
        if (raw) {
            r.calmin = r.admin;
            r.calmax = r.admax;
        }
        return r;
    }
};

std::recursive_mutex g_mutex;
std::condition_variable_any g_session_changed;
std::shared_ptr<Session> g_session;
bool g_delivering = false;
// Why the last reader_calib could not store the calibration (the save
// routine's reason, or why its values were refused), or where it stored it
// when not in the file it was given.
std::string g_calib_reason;

struct DeliveringMark {
    DeliveringMark() { g_delivering = true; }
    ~DeliveringMark() { g_delivering = false; }
};

// Sends one line to the log callback; true when it asks to stop.
bool log_line(reader_log_callback log, const std::string &text)
{
    return log && log(text.c_str()) != 0;
}

std::string hex4(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFFu);
    return b;
}

// Hands one scan to the scan callback: all its samples in one call (or in
// pieces when the device splits them), then the end of the scan.
int deliver(const std::shared_ptr<Session> &s, const ScanEvent &event)
{
    ++s->delivered;
    const reader_scan_callback callback = s->scan;
    static const uint8_t none[1] = {0};
    if (event.samples.empty()) {
        if (event.callback_code != 0) {
            DeliveringMark mark;
            callback(none, event.callback_code);
        }
        return event.result;
    }
    const size_t n = std::min<size_t>(event.samples.size(), READER_MAX_SAMPLES);
    const size_t piece = s->port.behaviour.split ? s->port.behaviour.split : n;
    DeliveringMark mark;
    for (size_t at = 0; at < n; at += piece) {
        callback(event.samples.data() + at, static_cast<int>(std::min(piece, n - at)));
        // reader_stop (or a new activation) inside the callback ends the scan here.
        if (g_session != s || !s->started)
            return event.result;
    }
    callback(event.samples.data() + n, READER_SCAN_END);
    return event.result;
}

bool exhausted(const Session &s)
{
    return s.port.behaviour.scan_count >= 0 && s.delivered >= s.port.behaviour.scan_count;
}

// A desk reader, or one whose own scans are used up: it scans when asked.
bool scans_when_asked(const Session &s)
{
    return s.port.behaviour.auto_scans >= 0 && s.own >= s.port.behaviour.auto_scans;
}

void schedule_next(Session &s, Clock::time_point due)
{
    const auto interval = std::chrono::milliseconds(s.port.behaviour.scan_interval_ms);
    const auto now = Clock::now();
    s.next_due = due + interval;
    if (s.next_due < now)
        s.next_due = now;
}

// Ends the active session and wakes a reader_getscan waiting on it.
void end_session()
{
    if (g_session) {
        g_session->started = false;
        g_session->source->interrupt();
        g_session.reset();
    }
    g_session_changed.notify_all();
}

// The started session that a scan request goes to, or the code that refuses the request.
int scanning_session(std::shared_ptr<Session> &s, bool getscan)
{
    if (!g_session)
        return READER_ERR_NOT_ACTIVE;
    s = g_session;
    if (getscan && !s->port.behaviour.getscan_available)
        return READER_ERR_NOT_AVAILABLE;
    return s->started ? READER_OK : READER_ERR_NOT_STARTED;
}

// Delivers the source's next scan, which came due at `due`; empty when the source has none.
std::optional<int> take_scan(const std::shared_ptr<Session> &s, Clock::time_point due)
{
    ScanEvent event;
    if (!s->source->next(event))
        return std::nullopt;
    schedule_next(*s, due);
    const int result = deliver(s, event);
    // The device goes on at its pace while the host is busy with a scan (a
    // question to the operator may stay open for minutes); what it saw
    // meanwhile had nowhere to go and is lost, not handed over in a burst.
    // Its next scan comes a whole interval after the host is free again.
    const auto now = Clock::now();
    if (s->next_due < now)
        s->next_due = now + std::chrono::milliseconds(s->port.behaviour.scan_interval_ms);
    return result;
}

template <typename F> int guarded(F &&body)
{
    try {
        return body();
    } catch (const std::exception &) {
        return kFailure;
    }
}

}  // namespace
}  // namespace qv::reader

using namespace qv::reader;

extern "C" {

READER_API int reader_enumerate(reader_log_callback log, reader_enum_callback enumerate, const char *settings_path,
                                int rescan)
{
    return guarded([&] {
        std::lock_guard lock(g_mutex);
        sim_state::observe_enumerate(rescan, settings_path);
        if (!enumerate)
            return READER_ERR_ARGUMENT;
        std::vector<Port> ports;
        std::string message;
        const int rc = sim_backend().ports(settings_path ? settings_path : "", ports, message);
        if (rc != READER_OK) {
            log_line(log, message);
            return rc;
        }
        if (log_line(log, rescan ? "Looking for readers on all ports" : "Looking for readers"))
            return READER_ERR_CANCELLED;
        int found = 0;
        for (const Port &p : ports) {
            const bool with_record = p.id >= 0 && p.has_record && (!p.needs_rescan || rescan);
            std::string line = "    " + p.name + ": ";
            if (p.id < 0)
                line += "not usable (" + std::to_string(p.id) + ")";
            else if (with_record)
                line += "reader " + hex4(p.record.SerialNumber);
            else
                line += "no reader record";
            if (log_line(log, line))
                return READER_ERR_CANCELLED;
            const reader_record record = p.record;
            enumerate(p.id, p.name.c_str(), with_record ? &record : nullptr);
            if (with_record)
                ++found;
        }
        return found;
    });
}

READER_API int reader_activate(reader_log_callback log, const char *calibration_path, const char *settings_path, int id,
                               int flags)
{
    return guarded([&] {
        std::lock_guard lock(g_mutex);
        sim_state::observe_activate(id, flags, settings_path, calibration_path);
        end_session();
        std::vector<Port> ports;
        std::string message;
        const int rc = sim_backend().ports(settings_path ? settings_path : "", ports, message);
        if (rc != READER_OK) {
            log_line(log, message);
            return rc;
        }
        const Port *port = nullptr;
        for (const Port &p : ports) {
            if (p.id == id) {
                port = &p;
                break;
            }
        }
        if (!port || id < 0) {
            log_line(log, "No reader with id " + std::to_string(id));
            return id < 0 && port ? id : READER_ERR_UNKNOWN;
        }
        if (!port->make_source) {
            log_line(log, port->name + ": no reader answers");
            return READER_ERR_UNKNOWN;
        }
        if (port->behaviour.activate_result != READER_OK) {
            log_line(log, port->name + ": activation failed (" + std::to_string(port->behaviour.activate_result) + ")");
            return port->behaviour.activate_result;
        }
        auto session = std::make_shared<Session>();
        session->port = *port;
        session->stored = port->record;
        try {
            session->source = port->make_source();
        } catch (const std::exception &e) {
            log_line(log, port->name + ": " + e.what());
            return READER_ERR_SETTINGS;
        }
        if (const std::string warning = session->source->warning(); !warning.empty()) {
            if (log_line(log, port->name + ": " + warning))
                return READER_ERR_CANCELLED;
        }
        // The newest calibration recorded for this reader wins over what it
        // held: from the shared log, or from the operator's own log, which
        // holds each of his calibrations whatever is done to the shared one.
        const std::string shared = calibration_path ? calibration_path : "";
        session->settings_path = settings_path ? settings_path : "";
        const std::string own = own_calibration_log(shared, session->settings_path);
        std::vector<std::string> problems;
        const std::time_t now = std::time(nullptr);
        // The own log first: his latest line decides which of the shared
        // log's lines were written before it (and so cannot outweigh it).
        const auto own_c = find_calibration(own, session->stored, &problems, now);
        const auto shared_c = find_calibration(shared, session->stored, &problems, now, own_c ? &*own_c : nullptr);
        const std::optional<LoggedCalibration> &c = newest_calibration(shared_c, own_c);
        for (const std::string &problem : problems) {
            if (log_line(log, port->name + ": " + problem))
                return READER_ERR_CANCELLED;
        }
        // Without a log of his own apart from the shared one (a station of
        // one operator, whose shared log is his own), its lines are his.
        const std::optional<LoggedCalibration> &his = own.empty() ? shared_c : own_c;
        session->own_lastcal = his ? his->lastcal : -1;
        if (c) {
            session->stored.calmin = c->calmin;
            session->stored.calmax = c->calmax;
            session->stored.admin = c->admin;
            session->stored.admax = c->admax;
            session->stored.lastcal = c->lastcal;
            session->origin = c;
            session->origin_own = &c == &his;
            std::string from = port->name + ": calibration from \"" + c->log + "\" line " + std::to_string(c->line)
                               + " (lastcal=" + std::to_string(c->lastcal) + ")";
            if (!session->origin_own)
                from += ", not your own latest calibration ("
                        + (his ? "yours: lastcal=" + std::to_string(his->lastcal) : std::string("you have none")) + ")";
            if (log_line(log, from))
                return READER_ERR_CANCELLED;
        }
        if (log_line(log, "Reader " + hex4(session->stored.SerialNumber) + " on " + port->name + " ready"))
            return READER_ERR_CANCELLED;
        g_session = std::move(session);
        g_session_changed.notify_all();
        return READER_OK;
    });
}

READER_API int reader_start(reader_scan_callback scan)
{
    return guarded([&] {
        std::lock_guard lock(g_mutex);
        if (!g_session)
            return READER_ERR_NOT_ACTIVE;
        if (!scan)
            return READER_ERR_ARGUMENT;
        Session &s = *g_session;
        if (s.port.behaviour.start_result != READER_OK)
            return s.port.behaviour.start_result;
        s.scan = scan;
        if (!s.started) {
            s.started = true;
            s.next_due = Clock::now() + std::chrono::milliseconds(s.port.behaviour.scan_interval_ms);
        }
        return READER_OK;
    });
}

READER_API int reader_poll(void)
{
    return guarded([&] {
        std::lock_guard lock(g_mutex);
        if (g_delivering)
            return READER_OK;
        std::shared_ptr<Session> s;
        if (const int rc = scanning_session(s, false); rc != READER_OK)
            return rc;
        const auto due = s->next_due;
        if (Clock::now() < due || exhausted(*s) || scans_when_asked(*s))
            return READER_OK;
        const auto rc = take_scan(s, due);
        if (rc)
            ++s->own;
        return rc.value_or(READER_OK);
    });
}

READER_API int reader_getscan(void)
{
    return guarded([&] {
        std::unique_lock lock(g_mutex);
        if (g_delivering)
            return READER_TIMEOUT;
        std::shared_ptr<Session> s;
        if (const int rc = scanning_session(s, true); rc != READER_OK)
            return rc;
        const auto deadline = Clock::now() + std::chrono::milliseconds(s->port.behaviour.getscan_timeout_ms);

        // Waits without holding the library, so that other threads may stop the reader.
        auto wait_until = [&](Clock::time_point t, bool on_source) {
            if (on_source) {
                lock.unlock();
                s->source->wait(t);
                lock.lock();
            } else {
                g_session_changed.wait_until(lock, t, [&] { return g_session != s; });
            }
            return g_session == s;
        };

        // The operator's trigger: a desk reader scans now.
        if (scans_when_asked(*s) && !exhausted(*s)) {
            if (const auto rc = take_scan(s, Clock::now()))
                return *rc;
        }
        for (;;) {
            if (exhausted(*s) || s->next_due > deadline) {
                if (!wait_until(deadline, false))
                    return READER_ERR_NOT_ACTIVE;
                return READER_TIMEOUT;
            }
            const auto due = s->next_due;
            if (Clock::now() < due && !wait_until(due, false))
                return READER_ERR_NOT_ACTIVE;
            if (const auto rc = take_scan(s, due))
                return *rc;
            if (Clock::now() >= deadline)
                return READER_TIMEOUT;
            if (!wait_until(deadline, !s->source->on_demand()))
                return READER_ERR_NOT_ACTIVE;
        }
    });
}

READER_API int reader_info(reader_record *record)
{
    return guarded([&] {
        std::lock_guard lock(g_mutex);
        if (!g_session)
            return READER_ERR_NOT_ACTIVE;
        if (!record)
            return READER_ERR_ARGUMENT;
        if (g_session->port.behaviour.info_result != READER_OK)
            return g_session->port.behaviour.info_result;
        *record = g_session->reported();
        return READER_OK;
    });
}

READER_API int reader_uncal(void)
{
    return guarded([&] {
        std::lock_guard lock(g_mutex);
        if (!g_session)
            return READER_ERR_NOT_ACTIVE;
        g_session->raw = true;
        return READER_OK;
    });
}

READER_API int reader_calib(uint16_t rmin, uint16_t rmax, float card_min, float card_max, const char *calibration_path,
                            int32_t scan_time, const char *log)
{
    return guarded([&] {
        std::lock_guard lock(g_mutex);
        g_calib_reason.clear();
        if (!g_session)
            return READER_ERR_NOT_ACTIVE;
        Session &s = *g_session;
        // The calibration run ends here: the scans were taken raw, and a
        // calibration that is not recorded leaves the one before in force.
        const reader_record used = s.reported();
        s.raw = false;
        if (s.port.behaviour.calib_result != READER_OK)
            return s.port.behaviour.calib_result;
        const auto c = compute_calibration(used, rmin, rmax, card_min, card_max);
        // A calibration that its own next activation would skip is none:
        // refused before it is recorded or put in force.
        if (!c || !calibrates(*c)) {
            char why[400];
            std::snprintf(why, sizeof why,
                          "the calibration scans (rmin %u, rmax %u) and the card's reflectances (%g %% and %g %%) "
                          "give no calibration of reader %s",
                          rmin, rmax, static_cast<double>(card_min) * 100, static_cast<double>(card_max) * 100,
                          hex4(s.stored.SerialNumber).c_str());
            g_calib_reason = why;
            if (c && !(c->admin < c->calmin && c->calmin < c->calmax && c->calmax < c->admax)) {
                std::snprintf(why, sizeof why,
                              " (calmin=%u calmax=%u, not within admin=%u < calmin < calmax < admax=%u)", c->calmin,
                              c->calmax, c->admin, c->admax);
                g_calib_reason += why;
            } else if (c) {
                std::snprintf(why, sizeof why, " (calmin=%u calmax=%u, ", c->calmin, c->calmax);
                g_calib_reason += why + calibration_fault(c->calmin, c->calmax, c->admin, c->admax) + ")";
            }
            return READER_ERR_ARGUMENT;
        }
        Calibration recorded = *c;
        recorded.lastcal = scan_time;
        const std::string shared = calibration_path ? calibration_path : "";
        // The shared log's lines dated after this moment were written before
        // this calibration, whatever their dates: the line says how far
        // ahead they go, so that none of them outweighs it when its date
        // comes.
        find_calibration(shared, s.stored, nullptr, std::time(nullptr), nullptr, &recorded.ahead);
        std::string kept;
        const int rc = record_calibration(shared, own_calibration_log(shared, s.settings_path), s.stored.SerialNumber,
                                          recorded, log, &g_calib_reason, &kept);
        if (rc != READER_OK)
            return rc;
        s.stored.calmin = recorded.calmin;
        s.stored.calmax = recorded.calmax;
        s.stored.lastcal = recorded.lastcal;
        // The operator's own latest now, wherever another operator's lines
        // stand: where it was recorded for him, and on which line.
        LoggedCalibration origin;
        static_cast<Calibration &>(origin) = recorded;
        origin.log = kept;
        origin.note = log ? log : "";
        if (const auto found = find_calibration(kept, s.stored); found && found->lastcal == recorded.lastcal
                                                                 && found->calmin == recorded.calmin
                                                                 && found->calmax == recorded.calmax)
            origin = *found;
        s.origin = std::move(origin);
        s.origin_own = true;
        s.own_lastcal = recorded.lastcal;
        return READER_OK;
    });
}

READER_API int reader_calib_reason(char *text, int size)
{
    std::lock_guard lock(g_mutex);
    if (text && size > 0) {
        const size_t n = std::min(g_calib_reason.size(), static_cast<size_t>(size) - 1);
        std::memcpy(text, g_calib_reason.data(), n);
        text[n] = '\0';
    }
    return static_cast<int>(g_calib_reason.size());
}

READER_API int reader_calib_from(reader_calib_origin *origin)
{
    return guarded([&] {
        std::lock_guard lock(g_mutex);
        if (!g_session)
            return READER_ERR_NOT_ACTIVE;
        if (!origin)
            return READER_ERR_ARGUMENT;
        const Session &s = *g_session;
        *origin = reader_calib_origin{};
        origin->own = s.origin_own ? 1 : 0;
        origin->own_lastcal = s.own_lastcal;
        if (s.origin) {
            const LoggedCalibration &c = *s.origin;
            origin->found = 1;
            origin->line = static_cast<int32_t>(std::min<size_t>(c.line, INT32_MAX));
            origin->lastcal = c.lastcal;
            const auto copy = [](char *to, size_t size, const std::string &text) {
                const size_t n = std::min(text.size(), size - 1);
                std::memcpy(to, text.data(), n);
                to[n] = '\0';
            };
            copy(origin->log, sizeof origin->log, c.log);
            copy(origin->note, sizeof origin->note, c.note);
        } else {
            origin->lastcal = s.stored.lastcal;
        }
        return READER_OK;
    });
}

READER_API int reader_stop(void)
{
    return guarded([&] {
        std::lock_guard lock(g_mutex);
        end_session();
        return READER_OK;
    });
}

}  // extern "C"
