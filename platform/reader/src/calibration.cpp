#include "calibration.h"

#include "fileread.h"
#include "filesave.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace qv::reader {

std::optional<Calibration> compute_calibration(const reader_record &used, uint16_t rmin, uint16_t rmax, float card_min,
                                               float card_max)
{
    const double lo = card_min, hi = card_max;
    const double admin = used.admin, admax = used.admax;
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo < 0 || hi <= lo || admax <= admin || used.calmax <= used.calmin
        || rmax <= rmin)
        return std::nullopt;

    // Back from the core's values to raw samples (the inverse of the
    // calibration in force; the identity once reader_uncal has run).
    const double used_span = static_cast<double>(used.calmax) - used.calmin;
    auto raw_of = [&](double v) { return used.calmin + v * used_span / (admax - admin); };
    const double raw_min = raw_of(rmin), raw_max = raw_of(rmax);

    // Core value per raw unit that puts the card's two reflectances where they belong.
    const double k = (hi - lo) * admax / (raw_max - raw_min);
    const double calmin = raw_min - lo * admax / k;
    const double calmax = calmin + (admax - admin) / k;
    auto to16 = [](double v) { return static_cast<uint16_t>(std::clamp(std::nearbyint(v), 0.0, 65535.0)); };

    Calibration c;
    c.calmin = to16(calmin);
    c.calmax = to16(calmax);
    c.admin = used.admin;
    c.admax = used.admax;
    return c;
}

namespace {

bool in_order(unsigned calmin, unsigned calmax, unsigned admin, unsigned admax)
{
    return admin < calmin && calmin < calmax && calmax < admax && admax <= 0xFFFF;
}

// calibration_fault's judgement without its words: a log of millions of
// lines no reader can have asks it for each.
bool calibration_values(unsigned calmin, unsigned calmax, unsigned admin, unsigned admax)
{
    return in_order(calmin, calmax, admin, admax) && calmax - calmin >= kSampleStep;
}

}  // namespace

std::string calibration_fault(unsigned calmin, unsigned calmax, unsigned admin, unsigned admax)
{
    if (!in_order(calmin, calmax, admin, admax))
        return "not within admin < calmin < calmax < admax";
    if (calmax - calmin < kSampleStep)
        return "a span of " + std::to_string(calmax - calmin) + ", less than one sample step ("
               + std::to_string(kSampleStep) + ")";
    return {};
}

bool calibrates(const Calibration &c)
{
    return calibration_fault(c.calmin, c.calmax, c.admin, c.admax).empty();
}

int append_calibration(const std::string &path, uint16_t serial, const Calibration &c, const char *log_line,
                       std::string *reason, int *error)
{
    std::string text = log_line ? log_line : "";
    for (char &ch : text) {
        if (ch == '\r' || ch == '\n')
            ch = ' ';
    }
    char head[200];
    std::snprintf(head, sizeof head, "%04X lastcal=%ld calmin=%u calmax=%u admin=%u admax=%u", serial,
                  static_cast<long>(c.lastcal), c.calmin, c.calmax, c.admin, c.admax);
    std::string values = head;
    if (c.ahead >= 0)
        values += " ahead=" + std::to_string(c.ahead);
    values += "; ";
    // The whole line or nothing: a half line on a full disk would be read
    // back as a calibration with cut-off values. The operators of a station
    // share the reader and so its log: whoever calibrates first makes it,
    // and every other operator of the group adds to it.
    const qvsave::Result added = qvsave::AppendGroupLog(path, values + text + "\n");
    if (added)
        return READER_OK;
    if (reason)
        *reason = added.Reason();
    if (error)
        *error = added.error;
    return added.step == qvsave::Step::Create ? READER_ERR_CALIB_OPEN : READER_ERR_CALIB_WRITE;
}

std::string own_calibration_log(const std::string &shared, const std::string &settings_path)
{
    const size_t slash = settings_path.rfind('/');
    const std::string base = shared.substr(shared.rfind('/') + 1);
    if (shared.empty() || slash == std::string::npos || base.empty())
        return {};
    const std::string own = settings_path.substr(0, slash + 1) + base;
    const auto normal = [](const std::string &p) { return std::filesystem::path(p).lexically_normal(); };
    return normal(own) == normal(shared) ? std::string() : own;
}

int record_calibration(const std::string &shared, const std::string &own, uint16_t serial, const Calibration &c,
                       const char *log_line, std::string *message, std::string *recorded)
{
    std::string reason;
    int error = 0;
    const int code = append_calibration(shared, serial, c, log_line, &reason, &error);
    if (message)
        *message = code == READER_OK ? std::string() : reason;
    if (recorded)
        *recorded = shared;
    // A log whose folder is not there is a setting to mend, not a log that
    // someone keeps from being written: that is said as it is, and the
    // calibration goes nowhere.
    if (own.empty() || (code != READER_OK && (shared.empty() || error == ENOENT || error == ENOTDIR)))
        return code;
    // The shared log is the group's: any operator of it may add a line of
    // any date, empty the file, or keep every later calibration out of it
    // (his own file there, a FIFO, a folder, a second name of the log, none
    // of which the sticky bit lets us remove). No one but the operator can
    // write his own settings folder, so his own log keeps what he made.
    std::string own_reason;
    const int own_code = append_calibration(own, serial, c, log_line, &own_reason);
    if (own_code == READER_OK && recorded)
        *recorded = own;
    if (code == READER_OK) {
        if (own_code != READER_OK && message)
            *message = "The calibration was recorded in the shared calibration log \"" + shared
                       + "\" but not in your own calibration log \"" + own + "\" (" + own_reason
                       + "), which keeps your calibrations whatever another operator does to the shared one.";
        return READER_OK;
    }
    if (own_code != READER_OK) {
        if (message)
            *message = reason + "; nor in your own calibration log \"" + own + "\": " + own_reason;
        return code;
    }
    if (message)
        *message = "The calibration was recorded in your own calibration log \"" + own
                   + "\", which every activation of your reader reads as well: the shared calibration log \"" + shared
                   + "\" could not take it (" + reason + ").";
    return READER_OK;
}

namespace {

// One log line's values as the calibrations write them: "SSSS lastcal=N
// calmin=N calmax=N admin=N admax=N[ ahead=N]; note". Blanks may stand
// between the fields and before a number. A number too large for its
// field is kept at the largest value (a value no reader can have), never
// cut down to a small one.
struct LineValues {
    unsigned serial = 0;
    int64_t lastcal = 0;
    uint64_t calmin = 0, calmax = 0, admin = 0, admax = 0;
    int64_t ahead = -1;
    size_t values_end = 0;  // where the note begins (after ';'); 0 without ';'
};

class LineParser {
public:
    explicit LineParser(std::string_view text) : text_(text) {}

    bool values(LineValues &v)
    {
        blanks();
        // Up to four hex digits.
        const char *const first = text_.data() + at_;
        const auto [end, error] = std::from_chars(first, first + std::min<size_t>(4, text_.size() - at_), v.serial, 16);
        if (error != std::errc())
            return false;
        at_ += static_cast<size_t>(end - first);
        return field("lastcal=") && signed_number(v.lastcal) && field("calmin=") && unsigned_number(v.calmin)
               && field("calmax=") && unsigned_number(v.calmax) && field("admin=") && unsigned_number(v.admin)
               && field("admax=") && unsigned_number(v.admax) && rest(v);
    }

private:
    void blanks()
    {
        while (at_ < text_.size()
               && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\v' || text_[at_] == '\f'))
            ++at_;
    }
    bool field(std::string_view name)
    {
        blanks();
        if (text_.substr(at_, name.size()) != name)
            return false;
        at_ += name.size();
        return true;
    }
    // Digits after an optional sign: false when there are none.
    bool digits(bool &negative, uint64_t &value)
    {
        blanks();
        negative = false;
        if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
            negative = text_[at_++] == '-';
        const size_t first = at_;
        value = 0;
        for (; at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_) {
            const uint64_t d = static_cast<uint64_t>(text_[at_] - '0');
            value = value > (UINT64_MAX - d) / 10 ? UINT64_MAX : value * 10 + d;
        }
        return at_ > first;
    }
    bool unsigned_number(uint64_t &v)
    {
        bool negative = false;
        if (!digits(negative, v))
            return false;
        if (negative && v != 0)
            v = UINT64_MAX;
        return true;
    }
    bool signed_number(int64_t &v)
    {
        bool negative = false;
        uint64_t magnitude = 0;
        if (!digits(negative, magnitude))
            return false;
        const uint64_t top = static_cast<uint64_t>(INT64_MAX);
        v = magnitude > top ? (negative ? INT64_MIN : INT64_MAX)
                            : (negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
        return true;
    }
    bool rest(LineValues &v)
    {
        const size_t before = at_;
        if (field("ahead=")) {
            if (!signed_number(v.ahead))
                return false;
        } else {
            at_ = before;
        }
        blanks();
        if (at_ < text_.size() && text_[at_] == ';')
            v.values_end = at_ + 1;
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
};

// "1,000,000": counts of lines as people read them.
std::string grouped(size_t n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// The lines skipped for one reason: how many, and the first of them.
struct Skipped {
    explicit Skipped(const char *reason) : why(reason) {}
    const char *why;
    size_t count = 0;
    size_t first = 0;
    std::string detail;

    // `about` words the first line: called once, not for every line.
    template <class About> void add(size_t number, size_t n, const About &about)
    {
        if (n == 0)
            return;
        if (count == 0) {
            first = number;
            detail = about();
        }
        count += n;
    }
};

}  // namespace

std::optional<LoggedCalibration> find_calibration(const std::string &path, const reader_record &reader,
                                                  std::vector<std::string> *problems, std::time_t now,
                                                  const LoggedCalibration *mine, int64_t *ahead)
{
    if (ahead)
        *ahead = -1;
    if (path.empty())
        return std::nullopt;
    // The log only grows, a line a calibration: years of them stay far
    // below the size. A line is far shorter than kLongest; a longer one
    // (a hand edit, another program's output) costs that line only.
    constexpr size_t kLongest = size_t{64} << 10;
    // Whoever may write the log may fill it up to its size with lines of
    // the reader's serial that no reader can take: each reason is counted
    // and named once, so that the reading costs its time and no more.
    Skipped longer{"longer than 64 KiB"}, impossible{"values no reader can have"},
        range{"another A/D range than the reader's"}, future{"dated after now"}, outside{"a date out of range"},
        before{"dated after your latest calibration but written before it"};
    // A calibration is dated by its scans, before it is recorded: a later
    // date than the moment the line is read is a line written by hand,
    // which would beat every calibration made before its date.
    const long long latest = static_cast<long long>(now);
    std::optional<LoggedCalibration> found;
    // While no copy of the operator's own latest line has come: the lines
    // dated after it, and those of them that his line's `ahead` holds back.
    bool met = false;
    size_t later = 0, laterFirst = 0, held = 0, heldFirst = 0;
    int64_t laterDate = 0, heldDate = 0;
    const auto about_before = [&](int64_t date) {
        return [mine, date] {
            return "lastcal=" + std::to_string(date) + "; yours: lastcal=" + std::to_string(mine->lastcal);
        };
    };
    size_t number = 0;
    const qvread::Result read =
        qvread::ForEachFileLine(path, {size_t{256} << 20, kLongest}, [&](std::string_view view, bool whole) {
            ++number;
            if (!whole) {
                longer.add(number, 1, [] { return std::string(); });
                return;
            }
            LineValues v;
            if (!LineParser(view).values(v) || v.serial != reader.SerialNumber)
                return;
            const auto values = [&v] {
                return "calmin=" + std::to_string(v.calmin) + " calmax=" + std::to_string(v.calmax)
                       + " admin=" + std::to_string(v.admin) + " admax=" + std::to_string(v.admax);
            };
            const auto clamp32 = [](uint64_t x) { return static_cast<unsigned>(std::min<uint64_t>(x, UINT_MAX)); };
            // The log is shared and edited by hand now and then: values that
            // would leave the reader uncalibrated (or map every sample
            // wrongly) are no calibration, and the others stay.
            const unsigned calmin = clamp32(v.calmin), calmax = clamp32(v.calmax), admin = clamp32(v.admin),
                           admax = clamp32(v.admax);
            if (!calibration_values(calmin, calmax, admin, admax)) {
                impossible.add(number, 1,
                               [&] { return values() + ": " + calibration_fault(calmin, calmax, admin, admax); });
                return;
            }
            // Values that calibrate some reader calibrate this one only
            // within its own A/D range: the calibration maps calmin..calmax
            // onto admin..admax, and the core grades against the reader's
            // admax.
            if (admin != reader.admin || admax != reader.admax) {
                range.add(number, 1, [&] {
                    return values() + "; the reader's: admin=" + std::to_string(reader.admin)
                           + " admax=" + std::to_string(reader.admax);
                });
                return;
            }
            if (v.lastcal > latest) {
                future.add(number, 1, [&] { return "lastcal=" + std::to_string(v.lastcal); });
                if (ahead)
                    *ahead = std::max(*ahead, v.lastcal);
                return;
            }
            if (v.lastcal < INT32_MIN) {
                outside.add(number, 1, [&] { return "lastcal=" + std::to_string(v.lastcal); });
                return;
            }
            const std::string_view note = [&] {
                std::string_view n = view.substr(v.values_end);
                while (!n.empty() && n.front() == ' ')
                    n.remove_prefix(1);
                return n;
            }();
            if (mine) {
                if (v.lastcal == mine->lastcal && v.calmin == mine->calmin && v.calmax == mine->calmax
                    && v.admin == mine->admin && v.admax == mine->admax && note == mine->note) {
                    // His line: whatever stands before it was there when he
                    // calibrated, and outweighs him by no date.
                    before.add(laterFirst, later, about_before(laterDate));
                    later = held = 0;
                    met = true;
                    found.reset();
                } else if (v.lastcal > mine->lastcal) {
                    if (later++ == 0) {
                        laterFirst = number;
                        laterDate = v.lastcal;
                    }
                    // Dated ahead of the moment he recorded his line, and
                    // so written before it.
                    if (!met && v.lastcal <= mine->ahead) {
                        if (held++ == 0) {
                            heldFirst = number;
                            heldDate = v.lastcal;
                        }
                        return;
                    }
                }
            }
            // The newest date decides, not the place in the file.
            if (found && v.lastcal < found->lastcal)
                return;
            // Filled in place: a log of millions of lines that calibrate,
            // each newer than the last, costs no allocation a line.
            if (!found) {
                found.emplace();
                found->log = path;
            }
            LoggedCalibration &c = *found;
            c.calmin = static_cast<uint16_t>(calmin);
            c.calmax = static_cast<uint16_t>(calmax);
            c.admin = static_cast<uint16_t>(admin);
            c.admax = static_cast<uint16_t>(admax);
            c.lastcal = static_cast<int32_t>(v.lastcal);
            c.ahead = v.ahead;
            c.line = number;
            c.note.assign(note);
        });
    if (!read) {
        if (problems && !(read.fault == qvread::Fault::Open && read.error == ENOENT))
            problems->push_back("calibration log \"" + path + "\" not read: " + read.Reason());
        return std::nullopt;
    }
    before.add(heldFirst, held, about_before(heldDate));
    if (problems) {
        for (const Skipped *k : {&longer, &impossible, &range, &future, &outside, &before}) {
            if (k->count == 0)
                continue;
            std::string text = "calibration log \"" + path + "\": " + grouped(k->count)
                               + (k->count == 1 ? " line skipped: " : " lines skipped: ") + k->why + " ("
                               + (k->count == 1 ? "line " : "the first: line ") + std::to_string(k->first);
            if (!k->detail.empty())
                text += ", " + k->detail;
            problems->push_back(text + ")");
        }
    }
    return found;
}

const std::optional<LoggedCalibration> &newest_calibration(const std::optional<LoggedCalibration> &shared,
                                                           const std::optional<LoggedCalibration> &own)
{
    return own && (!shared || own->lastcal >= shared->lastcal) ? own : shared;
}

}  // namespace qv::reader
