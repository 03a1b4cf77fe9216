#include "scenarios.h"

#include "symbol_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <strings.h>

namespace qv::reader {

namespace {

using render::RenderParams;
using render::Symbol;

// Per-scan variation drawn from the seed and the scan number, so that a
// scenario replays identically.
double scan_random(uint64_t seed, uint64_t scan, uint64_t salt)
{
    uint64_t z = seed * 0x9E3779B97F4A7C15ull + scan * 0xD1B54A32D192ED03ull + salt * 0x94D049BB133111EBull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 9007199254740992.0;  // [0, 1)
}

bool equals(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

std::vector<render::Defect> parse_defects(const std::string &text)
{
    std::vector<render::Defect> defects;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        render::Defect d;
        if (item.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (std::sscanf(item.c_str(), " %lf : %lf : %lf", &d.position_um, &d.width_um, &d.reflectance) != 3)
            throw std::invalid_argument("Defects: expected position:width:reflectance, got \"" + item + "\"");
        defects.push_back(d);
    }
    return defects;
}

enum class Direction { Forward, Reverse, Alternate };

// What one symbol looks like to the reader, from the port's settings.
struct SymbolSetup {
    int symbology = render::kEan;
    std::string data;
    render::EncodeOptions encoding;
    bool sweep = false;  // no Row given: scans cross the stacked symbol's rows in turn
    RenderParams params;
    Direction direction = Direction::Forward;
    double jitter = 0;
    double position = -1;  // -1: centred
};

SymbolSetup symbol_setup(const IniSection &s, const reader_record &record, RawScale scale,
                         const char *default_symbology, const char *default_data, double default_x,
                         double default_quiet)
{
    SymbolSetup st;
    const std::string name = s.text("Symbology", default_symbology);
    st.symbology = render::symbology_by_name(name);
    if (st.symbology < 0)
        throw std::invalid_argument("[" + s.name + "] Symbology: unknown \"" + name + "\"");
    st.data = s.text("Data", default_data);
    // PDF417's error-correction level and columns; a composite's linear data
    // and its component (1 CC-A, 2 CC-B, 3 CC-C; libzint chooses without).
    st.encoding.option_1 = static_cast<int>(s.integer(render::is_composite(st.symbology) ? "Component" : "ECLevel", -1));
    st.encoding.option_2 = static_cast<int>(s.integer("Columns", 0));
    // libzint prints MSI without a check digit unless asked; a valid MSI
    // symbol carries its MOD 10 digit, and the decoders refuse one without.
    if (st.symbology == render::kMsi && st.encoding.option_2 == 0)
        st.encoding.option_2 = 1;
    st.encoding.primary = s.text("Primary", "");
    RenderParams &p = st.params;
    p.x_dimension_um = s.number("XDim", default_x);
    st.sweep = !s.get("Row").has_value();
    p.row = static_cast<int>(s.integer("Row", 0));
    p.quiet_left_modules = s.number("QuietLeft", default_quiet);
    p.quiet_right_modules = s.number("QuietRight", default_quiet);
    p.dark = s.number("Dark", 0.03);
    p.light = s.number("Light", 0.88);
    p.surround = s.number("Surround", -1);
    p.bar_gain_um = s.number("BarGain", 0);
    p.negative = s.integer("Negative", 0) != 0;
    p.defects = parse_defects(s.text("Defects", ""));
    p.sampling.sample_pitch_nm = record.SizeOfSample;
    p.sampling.spot_um = record.Resolution;
    p.sampling.noise = s.number("Noise", 0.005);
    p.sampling.seed = static_cast<uint64_t>(s.integer("Seed", 1));
    p.sampling.speed_variation = s.number("SpeedVariation", 0);
    p.sampling.speed_period = s.number("SpeedPeriod", 700);
    p.sampling.raw_offset = scale.offset;
    p.sampling.raw_gain = scale.gain;
    const std::string dir = s.text("Direction", "forward");
    st.direction = equals(dir, "reverse") ? Direction::Reverse
                   : equals(dir, "alternate") ? Direction::Alternate
                                              : Direction::Forward;
    st.jitter = s.number("Jitter", 0);
    st.position = s.number("Position", -1);
    if (p.x_dimension_um <= 0 || record.SizeOfSample <= 0)
        throw std::invalid_argument("[" + s.name + "] XDim and SizeOfSample must be above 0");
    return st;
}

double pitch_um(const reader_record &r) { return r.SizeOfSample / 1000.0; }

// Where the scan meets the symbol (a sample coordinate) before any
// jitter: at Position, else centred in the scan.
double placed_start(const SymbolSetup &st, const Symbol &symbol, const reader_record &record)
{
    const double samples = symbol.width * st.params.x_dimension_um / pitch_um(record);
    return st.position >= 0 ? st.position : (st.params.sampling.sample_count - samples) / 2.0;
}

// The same for scan k, moved by up to Jitter samples.
double symbol_start(const SymbolSetup &st, const Symbol &symbol, const reader_record &record, uint64_t k)
{
    return placed_start(st, symbol, record) + st.jitter * (2 * scan_random(st.params.sampling.seed, k, 1) - 1);
}

std::string millimetres(double um)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", um / 1000);
    return text;
}

// Empty when every scan holds the symbol and the quiet zones the settings
// ask for; else what cuts them, for the reader log: a scan that cuts a
// quiet zone shows a fault the settings did not ask for.
std::string fit_warning(const Symbol &symbol, const SymbolSetup &st, const reader_record &record)
{
    const RenderParams &p = st.params;
    const double pitch = pitch_um(record);
    const double window = p.sampling.sample_count * pitch;
    const double x = p.x_dimension_um;
    const double need = (symbol.width + p.quiet_left_modules + p.quiet_right_modules) * x;
    if (need > window)
        return "the symbol with its quiet zones needs " + millimetres(need) + " mm, the reader's window ("
               + std::to_string(p.sampling.sample_count) + " samples of " + std::to_string(record.SizeOfSample)
               + " nm) holds " + millimetres(window) + " mm: every scan cuts its quiet zones";
    const double start = placed_start(st, symbol, record) * pitch;
    const double before = std::max(p.quiet_left_modules, p.quiet_right_modules) * x + st.jitter * pitch;
    if (start - before < 0 || start + symbol.width * x + before > window)
        return "Position and Jitter move the symbol's quiet zones out of the reader's window: scans cut them";
    return {};
}

// Samples a scan of this reader holds: its NumOfSamples, or for a reader
// without a fixed count, enough to cross the symbol and its quiet zones.
int scan_length(const reader_record &record, const Symbol &symbol, const RenderParams &p)
{
    if (record.NumOfSamples > 0)
        return std::min<int>(record.NumOfSamples, READER_MAX_SAMPLES);
    const double um = (symbol.width + p.quiet_left_modules + p.quiet_right_modules) * p.x_dimension_um * 1.2;
    return std::clamp(static_cast<int>(std::ceil(um / pitch_um(record))), 16, READER_MAX_SAMPLES);
}

// The verifier's symbol: the same symbol in every scan, each scan with its
// own noise, and the position and direction the settings ask for.
class FixedSource : public ScanSource {
public:
    FixedSource(SymbolSetup setup, const reader_record &record)
        : setup_(std::move(setup)), symbol_(render::encode(setup_.symbology, setup_.data, setup_.encoding))
    {
        if (setup_.sweep)
            rows_ = render::readable_rows(symbol_);
        else if (setup_.params.row < 0 || setup_.params.row >= static_cast<int>(symbol_.rows.size()))
            throw std::invalid_argument("Row: the symbol has " + std::to_string(symbol_.rows.size()) + " rows");
        setup_.params.sampling.sample_count = scan_length(record, symbol_, setup_.params);
        record_ = record;
        fit_ = fit_warning(symbol_, setup_, record);
    }

    std::string warning() const override { return fit_; }

    bool next(ScanEvent &event) override
    {
        event = ScanEvent{};
        event.samples = scan(count_++).raw;
        return true;
    }

protected:
    render::Profile scan(uint64_t k)
    {
        RenderParams p = setup_.params;
        const uint64_t seed = p.sampling.seed;
        p.sampling.seed = seed * 1000003u + k;
        p.symbol_start = symbol_start(setup_, symbol_, record_, k);
        p.sampling.speed_phase = 2 * std::numbers::pi * scan_random(seed, k, 2);
        p.reversed = setup_.direction == Direction::Reverse ||
                     (setup_.direction == Direction::Alternate && k % 2 == 1);
        // The operator sweeps a stacked symbol: each scan crosses the next row.
        if (!rows_.empty())
            p.row = rows_[k % rows_.size()];
        return render::render(symbol_, p);
    }

    // What the reader sees with no symbol in front of it: the label's ground.
    render::Profile blank(uint64_t k)
    {
        const RenderParams &p = setup_.params;
        render::ReflectanceLine line;
        line.initial = p.surround >= 0 ? p.surround : (p.negative ? p.dark : p.light);
        render::SamplingParams s = p.sampling;
        s.seed = s.seed * 1000003u + k;
        return render::sample_line(line, s);
    }

    SymbolSetup setup_;
    Symbol symbol_;
    std::vector<int> rows_;  // the rows swept in turn; empty: the Row given
    reader_record record_{};
    std::string fit_;
    uint64_t count_ = 0;
};

// A fast reader scanning continuously: the symbol comes for OnScans scans,
// then the reader sees blank ground for OffScans scans, and again.
class FastSource : public FixedSource {
public:
    FastSource(SymbolSetup setup, const reader_record &record, long long on, long long off)
        : FixedSource(std::move(setup), record), on_(std::max(1LL, on)), off_(std::max(0LL, off))
    {
    }

    bool next(ScanEvent &event) override
    {
        event = ScanEvent{};
        const uint64_t k = count_++;
        const bool on_code = static_cast<long long>(k % static_cast<uint64_t>(on_ + off_)) < on_;
        event.samples = on_code ? scan(k).raw : blank(k).raw;
        return true;
    }

private:
    long long on_, off_;
};

// The inline reader: labels on a conveyor pass under a fixed reader whose
// scan line lies across the web, as the run's gap test and its grouping of
// scans into codes expect. The symbol's bars run along the web, so while
// they pass the scan line every scan crosses the whole symbol, its quiet
// zones and the label's ground beside them; before and after the symbol
// the scan sees plain label, and between two labels the liner of the gap
// across the whole window. A symbol cut by the window's ends comes only
// from settings that make it wider than the window (the log says so).
class ConveyorSource : public ScanSource {
public:
    ConveyorSource(SymbolSetup setup, const IniSection &s, const reader_record &record)
        : setup_(std::move(setup)), record_(record)
    {
        label_um_ = s.number("LabelLength", 80) * 1000;
        gap_um_ = s.number("GapLength", 3) * 1000;
        offset_um_ = s.number("LabelOffset", -1) * 1000;
        gap_reflectance_ = s.number("Gap", kDefaultGap);
        const double speed = s.number("BeltSpeed", 100);  // mm/s
        const double rate = s.number("ScanRate", 200);    // scans/s
        if (label_um_ <= 0 || gap_um_ <= 0 || speed <= 0 || rate <= 0)
            throw std::invalid_argument("[" + s.name
                                        + "] LabelLength, GapLength, BeltSpeed and ScanRate must be above 0");
        advance_um_ = speed / rate * 1000;
        increment_ = s.integer("Increment", 1);
        RenderParams &p = setup_.params;
        p.sampling.sample_count =
            record.NumOfSamples > 0 ? std::min<int>(record.NumOfSamples, READER_MAX_SAMPLES) : 2048;
        p.sampling.first_sample_um = 0;
        ground_ = p.surround >= 0 ? p.surround : (p.negative ? p.dark : p.light);
        const Symbol *first = label_symbol(0);  // fails now, at activation, when the data cannot be encoded
        for (const render::ModuleRow &row : first->rows)
            height_x_ += std::max(row.height, 0.0);
        if (height_x_ <= 0)
            height_x_ = 50;
        const double symbol_um = height_x_ * p.x_dimension_um;
        symbol_from_um_ = offset_um_ >= 0 ? offset_um_ : (label_um_ - symbol_um) / 2;
        symbol_to_um_ = std::min(symbol_from_um_ + symbol_um, label_um_);
        if (symbol_to_um_ - symbol_from_um_ < advance_um_)
            throw std::invalid_argument("[" + s.name
                                        + "] the symbol passes between two scans: lower BeltSpeed, "
                                          "raise ScanRate or make the symbol higher");
        fit_ = fit_warning(*first, setup_, record);
    }

    bool next(ScanEvent &event) override
    {
        event = ScanEvent{};
        const uint64_t k = count_++;
        // Where the scan line lies along the web, from the first label's
        // leading edge: the first scans look at the gap before it.
        const double along = static_cast<double>(k) * advance_um_ - gap_um_ / 2;
        const double period = label_um_ + gap_um_;
        const long long n = static_cast<long long>(std::floor(along / period));
        const double on_label = along - static_cast<double>(n) * period;

        render::SamplingParams sampling = setup_.params.sampling;
        sampling.seed = sampling.seed * 1000003u + k;
        render::ReflectanceLine line;
        line.initial = n < 0 || on_label >= label_um_ ? gap_reflectance_ : ground_;
        const Symbol *symbol =
            n >= 0 && on_label >= symbol_from_um_ && on_label < symbol_to_um_ ? label_symbol(n) : nullptr;
        if (symbol) {
            RenderParams p = setup_.params;
            p.row = row_at((on_label - symbol_from_um_) / p.x_dimension_um, *symbol);
            p.symbol_start = symbol_start(setup_, *symbol, record_, k);
            p.reversed =
                setup_.direction == Direction::Reverse || (setup_.direction == Direction::Alternate && k % 2 == 1);
            line = render::paint(ground_, render::symbol_patches(*symbol, p));
        }
        event.samples = render::sample_line(line, sampling).raw;
        return true;
    }

    std::string warning() const override { return fit_; }

    // A liner that reads as the gap a new job's gap settings look for
    // (TrMean 115 of 255) through the default raw scale: 24 + 200 x 0.455.
    static constexpr double kDefaultGap = 0.455;

private:
    // The symbol of label n (its data counts up by Increment per label), or
    // none when that data cannot be encoded.
    const Symbol *label_symbol(long long n)
    {
        auto it = cache_.find(n);
        if (it != cache_.end())
            return it->second ? &*it->second : nullptr;
        if (cache_.size() > 16)
            cache_.erase(cache_.begin());
        std::optional<Symbol> symbol;
        const std::string data = label_data(n);
        if (n == 0) {
            symbol = render::encode(setup_.symbology, data, setup_.encoding);
        } else {
            try {
                symbol = render::encode(setup_.symbology, data, setup_.encoding);
            } catch (const render::EncodeError &) {
            }
        }
        auto [pos, inserted] = cache_.emplace(n, std::move(symbol));
        (void)inserted;
        return pos->second ? &*pos->second : nullptr;
    }

    // The row of the symbol that the scan line crosses at this height (in
    // X from the symbol's leading edge).
    static int row_at(double height_x, const Symbol &symbol)
    {
        double top = 0;
        for (size_t r = 0; r < symbol.rows.size(); ++r) {
            top += std::max(symbol.rows[r].height, 0.0);
            if (height_x < top)
                return static_cast<int>(r);
        }
        return static_cast<int>(symbol.rows.size()) - 1;
    }

    std::string label_data(long long n) const
    {
        const std::string &d = setup_.data;
        size_t digits = d.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(d[digits - 1])))
            --digits;
        const size_t width = d.size() - digits;
        if (width == 0 || increment_ == 0 || n == 0)
            return d;
        // Count up in the trailing digits (at most 18 of them), wrapping within their width.
        const size_t n_digits = std::min<size_t>(d.size() - digits, 18);
        const size_t keep = d.size() - n_digits;
        long long modulus = 1;
        for (size_t i = 0; i < n_digits; ++i)
            modulus *= 10;
        const long long value = std::stoll(d.substr(keep));
        const long long step = static_cast<long long>((static_cast<__int128>(increment_) * n) % modulus);
        const long long next = ((value + step) % modulus + modulus) % modulus;
        std::string number = std::to_string(next);
        number.insert(0, n_digits - number.size(), '0');
        return d.substr(0, keep) + number;
    }

    SymbolSetup setup_;
    reader_record record_;
    double label_um_ = 0, gap_um_ = 0, offset_um_ = -1, gap_reflectance_ = 0, advance_um_ = 0;
    double ground_ = 0, height_x_ = 0, symbol_from_um_ = 0, symbol_to_um_ = 0;
    std::string fit_;
    long long increment_ = 1;
    uint64_t count_ = 0;
    std::map<long long, std::optional<Symbol>> cache_;
};

// Recorded scans, replayed in order (and again from the start with Loop).
class ReplaySource : public ScanSource {
public:
    ReplaySource(const std::string &path, bool loop) : scans_(reader_sim::read_replay_file(path)), loop_(loop) {}

    bool next(ScanEvent &event) override
    {
        if (scan_ >= scans_.lengths.size()) {
            if (!loop_ || scans_.lengths.empty())
                return false;
            scan_ = 0;
            sample_ = 0;
        }
        event = ScanEvent{};
        const uint8_t *first = scans_.samples.data() + sample_;
        const size_t count = scans_.lengths[scan_++];
        event.samples.assign(first, first + count);
        sample_ += count;
        return true;
    }

private:
    reader_sim::ReplayScans scans_;
    bool loop_;
    size_t scan_ = 0;    // the next scan
    size_t sample_ = 0;  // where its samples begin
};

class NoScans : public ScanSource {
public:
    bool next(ScanEvent &) override { return false; }
};

class QueueSource : public ScanSource {
public:
    bool next(ScanEvent &event) override { return TestQueue::instance().pop(event); }
    void wait(Clock::time_point deadline) override { TestQueue::instance().wait(deadline); }
    void interrupt() override { TestQueue::instance().interrupt(); }
    bool on_demand() const override { return false; }
};

}  // namespace

std::unique_ptr<ScanSource> make_scenario_source(const std::string &scenario, const IniSection &s,
                                                 const reader_record &record, RawScale scale)
{
    if (equals(scenario, "verifier"))
        return std::make_unique<FixedSource>(
            symbol_setup(s, record, scale, "EAN13", "5901234123457", 330, 11), record);
    if (equals(scenario, "fast"))
        return std::make_unique<FastSource>(symbol_setup(s, record, scale, "EAN13", "5901234123457", 330, 11),
                                            record, s.integer("OnScans", 20), s.integer("OffScans", 10));
    // The conveyor's labels go to general distribution: their EAN-13 at
    // magnification 1.75 lies within the X range (495 to 667 um) of the
    // inline verifier's default scanning environment, fixed scanners.
    if (equals(scenario, "inline"))
        return std::make_unique<ConveyorSource>(symbol_setup(s, record, scale, "EAN13", "590123412345", 577.5, 11), s,
                                                record);
    if (equals(scenario, "pharmacode")) {
        // The pharmacode reader's window reaches past the code's margins onto
        // the carton's print, in the bars' colour: it ends each margin with an
        // edge, so the end margin is a completed element when the scan ends.
        // The pharmacode verifier reads completed elements only; a margin
        // running to the scan's end (Surround=-1) is no stop for it.
        SymbolSetup setup = symbol_setup(s, record, scale, "Pharmacode", "1234", 500, 12);
        if (!s.get("Surround").has_value())
            setup.params.surround = setup.params.negative ? setup.params.light : setup.params.dark;
        return std::make_unique<FixedSource>(std::move(setup), record);
    }
    if (equals(scenario, "replay")) {
        const std::string file = s.text("ReplayFile", "");
        if (file.empty())
            throw std::invalid_argument("[" + s.name + "] ReplayFile is missing");
        return std::make_unique<ReplaySource>(file, s.integer("Loop", 0) != 0);
    }
    if (equals(scenario, "queue"))
        return make_queue_source();
    if (equals(scenario, "none"))
        return std::make_unique<NoScans>();
    throw std::invalid_argument("[" + s.name + "] Scenario: unknown \"" + scenario + "\"");
}

std::unique_ptr<ScanSource> make_queue_source() { return std::make_unique<QueueSource>(); }

TestQueue &TestQueue::instance()
{
    static TestQueue queue;
    return queue;
}

void TestQueue::push(ScanEvent event)
{
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    ready_.notify_all();
}

bool TestQueue::pop(ScanEvent &event)
{
    std::lock_guard lock(mutex_);
    if (events_.empty())
        return false;
    event = std::move(events_.front());
    events_.pop_front();
    return true;
}

void TestQueue::wait(Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    const auto interrupts = interrupts_;
    ready_.wait_until(lock, deadline, [&] { return !events_.empty() || interrupts_ != interrupts; });
}

void TestQueue::interrupt()
{
    {
        std::lock_guard lock(mutex_);
        ++interrupts_;
    }
    ready_.notify_all();
}

std::size_t TestQueue::size()
{
    std::lock_guard lock(mutex_);
    return events_.size();
}

void TestQueue::clear()
{
    std::lock_guard lock(mutex_);
    events_.clear();
}

}  // namespace qv::reader
