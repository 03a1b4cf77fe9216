/*
 * Reads and writes version-1 saved scans for TAllResults. LoadFromFile checks the path and size
 * and hands the bytes to LoadFromBytes. LoadFromBytes tells three cases apart: a current-format
 * stored scan (refused), a very old file (nonzero first word) and a version-1 file (zero first
 * word). It reads into a copy, so a failed read leaves the header and scans as they were, and a
 * successful one replaces them and recomputes the overall averages with AverageScans. SaveToFile
 * builds the version-1 bytes, each record as a length-prefixed block that TByteReader::Block reads
 * back, and passes them to qvsave::Save.
 */
#include "Results.h"

#include "Rounding.h"

#include "filesave.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

constexpr char kMagic[] = "Qelvar Verifier Saved Scan";
// The format name is written and read as a block whose stored length is 27, and a read counts only
// when its Length field is 26 and its characters match kMagic.
constexpr std::size_t kMagicBlock = 27;
// Very old files store their samples in pieces of at most this many; readVeryOld reads them piece
// by piece.
constexpr std::size_t kSamplePiece = 2048;
// No version-1 file comes near this: ten scans of 65535 samples with every
// block and text at its largest stay below 8 MB.
constexpr std::size_t kLargestFile = 16u << 20;

// Output longer than 1023 characters is cut by snprintf, so long paths in messages come out
// truncated rather than overflowing.
std::string Printf(const char *format, auto... args)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Reads the file's bytes in order; every read is checked against what is
// left, so a file cut short or a length beyond the data fails the read
// instead of reaching past the bytes.
class TByteReader {
public:
    explicit TByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Read(void *target, std::size_t n)
    {
        // Comparing against what is left, rather than adding n to the position, keeps a huge
        // length from the file from wrapping the sum; position_ never passes the size, so the
        // subtraction cannot wrap either.
        if (n > bytes_.size() - position_)
            return false;
        // An empty read may pass a null target, as an empty sample vector's data() can be, and
        // memcpy must not see one.
        if (n)
            std::memcpy(target, bytes_.data() + position_, n);
        position_ += n;
        return true;
    }
    bool Skip(std::size_t n)
    {
        if (n > bytes_.size() - position_)
            return false;
        position_ += n;
        return true;
    }
    template <typename T>
    bool Value(T &value)
    {
        // The bytes are copied as they lie in the file, so a value reads in the host's byte order.
        return Read(&value, sizeof value);
    }
    std::size_t Position() const { return position_; }

    // A block stored with its own length L for a record of size E: L < E
    // leaves the rest of the record zero, L > E drops what the record has no
    // room for.
    bool Block(void *record, std::size_t size)
    {
        uint16_t stored = 0;
        if (!Value(stored))
            return false;
        // The record is zeroed before the read, so a short block leaves the rest zero; a read that
        // then fails leaves it part-cleared. For example, stored 10 and size 27 reads 10 bytes,
        // while stored 40 and size 27 reads 27 bytes and skips 13.
        std::memset(record, 0, size);
        const std::size_t kept = std::min<std::size_t>(stored, size);
        return Read(record, kept) && Skip(stored - kept);
    }

private:
    std::span<const uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Appends values byte by byte; Block writes the record's size as a u16 followed by the record, the
// form TByteReader::Block expects.
class TByteWriter {
public:
    template <typename T>
    void Value(const T &value)
    {
        // resize and copy: GCC 12 at -O3 misreads a ranged insert of a few
        // bytes as an overflow.
        const std::size_t at = bytes.size();
        bytes.resize(at + sizeof value);
        std::memcpy(bytes.data() + at, &value, sizeof value);
    }
    template <typename T>
    void Block(const T &record)
    {
        Value(static_cast<uint16_t>(sizeof record));
        Value(record);
    }
    std::vector<uint8_t> bytes;
};

// The very old form: a text is an i16 length and that many bytes, cut to
// the 255 characters a counted text holds; a flag word is true when its
// first byte is 0xFF.
bool OldText(TByteReader &in, TCountedText<255> *text)
{
    int16_t length = 0;
    if (!in.Value(length))
        return false;
    // A zero or negative length reads no bytes, so a length of -3 gives an empty text and the next
    // field starts right after the length.
    const std::size_t n = length < 1 ? 0 : static_cast<std::size_t>(length);
    std::string bytes(n, '\0');
    if (!in.Read(bytes.data(), n))
        return false;
    // With a null text the bytes are still consumed, which is how fields that are not kept get
    // skipped.
    if (text)
        SetCountedText(*text, bytes);
    return true;
}

bool OldFlag(TByteReader &in, uint16_t &flag)
{
    uint8_t word[2];
    if (!in.Read(word, 2))
        return false;
    // Both bytes are consumed but only the first is looked at: 0xFF gives 1, and any other value,
    // 0x01 included, gives 0.
    flag = word[0] == 0xFF ? 1 : 0;
    return true;
}

bool OldSkipWords(TByteReader &in, int words)
{
    return in.Skip(2 * static_cast<std::size_t>(words));
}

} // namespace

// The lowest of the seven grades, starting from 400: grades 300, 250 and five of 400 give 250, and
// a scan whose grades are all above 400 gives 400.
int TSingleResult::ScanGrade() const
{
    int grade = 400;
    for (int i = 0; i < 7; ++i)
        grade = std::min<int>(grade, A.Grades[i]);
    return grade;
}

// The tolerance depends on Type, with the ratio capped at 30 and the sums done in long double
// before the final cast to float. For type 0, magnification 80 gives 100 - 90000/1040 ≈ 13.46, 100
// gives exactly 30.5, and 200 gives 47 - 21600/2600 ≈ 38.69. A ratio of 25 gives ≈ 27.16 for type
// 1, 30 for type 2 and 22.5 for type 3. Any type not listed gives 0.
float PrintTolerance(const TBaseResult &result)
{
    const long double m = result.A.Magnification;
    const long double r = std::min<int>(result.A.Ratio, 30);
    long double tolerance = 0;
    switch (result.A.Type) {
    case 0:
        if (m <= 0)
            tolerance = 0;
        else if (m < 100)
            tolerance = 100 - 90000 / (13 * m);
        else if (m == 100)
            tolerance = 30.5L;
        else
            tolerance = 47 - 21600 / (13 * m);
        break;
    case 1:
        tolerance = (r / 10 - 2.0L / 3) * 400 / 27;
        break;
    case 2:
        tolerance = (18 * r / 10 - 21) * 100 / 80;
        break;
    case 3:
        tolerance = (5 * r / 10 - 8) * 100 / 20;
        break;
    case 4:
        tolerance = 33;
        break;
    default:
        break;
    }
    return static_cast<float>(tolerance);
}

void AverageScans(TOverallResult &overall, const std::array<TSingleResult, MaxScans> &scans, int count)
{
    // With no scans the overall result is left exactly as it was, Averaged flag included.
    if (count <= 0)
        return;
    count = std::min(count, MaxScans);
    overall.A = TScanBlockA{};
    overall.Averaged = false;
    overall.ScansAdded = 0;
    overall.RatioScans = 0;
    overall.GradeSum = 0;

    TScanBlockA &a = overall.A;
    const TScanBlockA &first = scans[0].A;
    // The type, texts and element count come from the first scan alone and are not averaged.
    a.Type = first.Type;
    a.Decoded = first.Decoded;
    a.Second = first.Second;
    a.ElementCount = first.ElementCount;

    // Sums wider than the fields, so that no sum of valid values wraps.
    int32_t grades[7] = {}, values[7] = {};
    int32_t barGain = 0, pcs = 0, decodability = 0, magnification = 0, ratio = 0;
    int64_t xDimension = 0;
    for (int k = 0; k < count; ++k) {
        const TScanBlockA &s = scans[static_cast<std::size_t>(k)].A;
        const int16_t v[7] = {s.Rmin, s.Rmax, s.Threshold, s.SymbolContrast, s.Ecmin, s.Modulation, s.Defects};
        for (int i = 0; i < 7; ++i) {
            grades[i] += s.Grades[i];
            values[i] += v[i];
        }
        barGain += s.BarGain;
        pcs += s.PCS;
        decodability += s.Decodability;
        magnification += s.Magnification;
        xDimension += s.XDimension;
        overall.GradeSum += scans[static_cast<std::size_t>(k)].ScanGrade();
        // Only scans with a real ratio count toward its average, so ratios 25, 0 and 26 give
        // RatioScans 2 and 51/2 = 25.5, which rounds half-even to 26.
        if (s.Ratio != 0 && s.Ratio != NoRatio) {
            ratio += s.Ratio;
            ++overall.RatioScans;
        }
        ++overall.ScansAdded;
    }
    const int32_t divisor = count > 1 ? count : 1;
    // These averages truncate toward zero, so grades 3 and 4 average to 3; only Ratio and BarGain
    // are rounded, and only when more than one scan was added.
    for (int i = 0; i < 7; ++i)
        a.Grades[i] = static_cast<int16_t>(grades[i] / divisor);
    a.Rmin = static_cast<int16_t>(values[0] / divisor);
    a.Rmax = static_cast<int16_t>(values[1] / divisor);
    a.Threshold = static_cast<int16_t>(values[2] / divisor);
    a.SymbolContrast = static_cast<int16_t>(values[3] / divisor);
    a.Ecmin = static_cast<int16_t>(values[4] / divisor);
    a.Modulation = static_cast<int16_t>(values[5] / divisor);
    a.Defects = static_cast<int16_t>(values[6] / divisor);
    a.PCS = static_cast<int16_t>(pcs / divisor);
    a.Decodability = static_cast<int16_t>(decodability / divisor);
    a.Magnification = static_cast<int16_t>(magnification / divisor);
    a.XDimension = static_cast<int32_t>(xDimension / divisor);
    // GradeSum ends up as the truncated mean of the scans' ScanGrade values, not their sum.
    overall.GradeSum /= divisor;
    if (count > 1) {
        a.Ratio = overall.RatioScans ? RoundHalfEven(static_cast<double>(ratio) / overall.RatioScans) : 0;
        a.BarGain = RoundHalfEven(static_cast<double>(barGain) / count);
    } else {
        // A single scan keeps its own bar gain, and its ratio only when it was counted above: a
        // ratio of NoRatio becomes 0.
        a.Ratio = static_cast<int16_t>(ratio);
        a.BarGain = static_cast<int16_t>(barGain);
    }
    overall.Averaged = true;
}

void TAllResults::Show(const std::string &message)
{
    // With no ShowMessage handler the message is dropped.
    if (ShowMessage)
        ShowMessage(message);
}

// Scans are numbered from 1: index 1 is Scans[0]; 0 or anything above MaxScans is reported and
// gives nullptr.
TSingleResult *TAllResults::GetScans(int index)
{
    if (index < 1 || index > MaxScans) {
        Show(Printf("TAllResults.GetScans: index out of range %d", index));
        return nullptr;
    }
    return &Scans[static_cast<std::size_t>(index - 1)];
}

int16_t TAllResults::GetSample(const TSingleResult &scan, int index)
{
    if (scan.FAnalog.empty()) {
        Show("FAnalog is NIL");
        return 0;
    }
    // The bound is the vector's size, not SampleCount, so indices past the valid samples but
    // inside the storage still read, usually as 0.
    const int capacity = static_cast<int>(scan.FAnalog.size());
    if (index < 0 || index >= capacity) {
        Show(Printf("Error-index out of range: %d (max %d)", index, capacity));
        return 0;
    }
    return scan.FAnalog[static_cast<std::size_t>(index)];
}

void TAllResults::SetSample(TSingleResult &scan, int index, int16_t value)
{
    if (index < 0)
        return;
    const auto at = static_cast<std::size_t>(index);
    // Storage grows in whole steps of 4096 samples: writing index 5000 into a shorter vector makes
    // it 8192. SampleCount is not changed here; callers set it.
    if (at >= scan.FAnalog.size())
        scan.FAnalog.resize((at / 4096 + 1) * 4096);
    scan.FAnalog[at] = value;
}

std::string TAllResults::SoftwareVersion() const
{
    static constexpr char prefix[] = "Software Version ";
    std::string version = CountedText(Header.SoftwareVersion);
    if (version.starts_with(prefix))
        version.erase(0, sizeof prefix - 1);
    return version.empty() ? std::string("Unknown") : version;
}

bool TAllResults::LoadFromFile(const std::string &path, bool quiet)
{
    // Cleared first, so a refusal before the bytes are looked at never reports a stale value.
    BeginsAsStoredScan = false;
    auto refuse = [&](const std::string &reason) {
        LastError = reason;
        // A refused file leaves no scans to convert.
        Header.Count = 0;
        if (!quiet)
            Show(LastError);
        return false;
    };
    // A pipe or a device would keep the converter waiting for bytes that
    // may never come: only a regular file is read.
    std::error_code status;
    // When the existence check itself fails, the open below still decides.
    if (std::filesystem::exists(path, status) && !std::filesystem::is_regular_file(path, status))
        return refuse(Printf("The file \"%s\" is not a regular file", path.c_str()));
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return refuse(Printf("The file \"%s\" could not be opened: %s", path.c_str(), std::strerror(errno)));
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    // tellg returns -1 when the size cannot be found, and that counts as a failed read.
    if (size < 0)
        return refuse(Printf("The file \"%s\" could not be read", path.c_str()));
    if (static_cast<std::size_t>(size) > kLargestFile)
        return refuse(Printf("The file \"%s\" is too large for a version-1 saved scan", path.c_str()));
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file.read(reinterpret_cast<char *>(bytes.data()), size))
        return refuse(Printf("The file \"%s\" could not be read", path.c_str()));
    return LoadFromBytes(bytes, path, quiet);
}

namespace {

// A stored scan as the core writes it (version 2.0 or 2.1): the line "!?",
// then the line that names the format; a file that ends within these lines
// begins as one too.
bool StoredScanStart(std::span<const uint8_t> bytes)
{
    // Only the first 64 bytes are looked at. A file shorter than an expected start that matches
    // its beginning also counts, so a 3-byte file holding "!?" and a CR does, and so would an
    // empty one; LoadFromBytes keeps empty ones out by reading the first word before calling this.
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), std::min<std::size_t>(bytes.size(), 64));
    const auto beginsWith = [&text](std::string_view start) {
        return text.starts_with(start) || (text.size() < start.size() && start.starts_with(text));
    };
    // Two line ends times two format names give four starts that are tried.
    for (const std::string_view lineEnd : {std::string_view("\r\n"), std::string_view("\n")})
        for (const std::string_view format : {std::string_view("Qelvar Verifier 2.0 Stored Scan"),
                                              std::string_view("Qelvar Verifier 2.1 Stored Scan")})
            if (beginsWith(std::string("!?") + std::string(lineEnd) + std::string(format)))
                return true;
    return false;
}

}  // namespace

bool TAllResults::LoadFromBytes(std::span<const uint8_t> bytes, const std::string &name, bool quiet)
{
    BeginsAsStoredScan = false;
    // Read into a copy: a file that fails leaves the objects as they were.
    TAllResults read;
    TByteReader in(bytes);
    std::string error;
    auto cutShort = [&](const std::string &what) {
        error = Printf("The file \"%s\" is cut short or damaged: %s reaches past its end (byte %zu of %zu)",
                       name.c_str(), what.c_str(), in.Position(), bytes.size());
        return false;
    };

    auto readVersion1 = [&]() -> bool {
        TCountedText<26> magic{};
        if (!in.Block(&magic, kMagicBlock))
            return cutShort("the name of the format");
        // Both checks are needed: a shorter stored block would leave zeros that fail the Length
        // check, while the characters catch any other 26-character name.
        if (magic.Length != 26 || std::memcmp(magic.Chars, kMagic, 26) != 0) {
            error = Printf("The file \"%s\" is not a version-1 saved scan", name.c_str());
            return false;
        }
        if (!in.Block(&read.Header, sizeof read.Header))
            return cutShort("the header");
        // The count comes from the header just read and bounds the loop, so a count above MaxScans
        // could never index past Scans.
        const int count = read.Header.Count;
        if (count < 1 || count > MaxScans) {
            error = Printf("Invalid scan count: %d", count);
            return false;
        }
        for (int k = 1; k <= count; ++k) {
            TSingleResult &scan = read.Scans[static_cast<std::size_t>(k - 1)];
            const std::string which = Printf("scan %d", k);
            if (!in.Block(&scan.A, sizeof scan.A))
                return cutShort(which);
            if (!in.Block(&scan.B, sizeof scan.B))
                return cutShort(which);
            uint16_t n = 0;
            if (!in.Value(n))
                return cutShort("the samples of " + which);
            // The vector only grows: samples beyond n left from earlier contents stay, and
            // SampleCount marks how many are valid. Since n is a u16, at most 65535 samples
            // (131070 bytes) are read per scan.
            if (scan.FAnalog.size() < n)
                scan.FAnalog.resize(n);
            if (!in.Read(scan.FAnalog.data(), 2 * static_cast<std::size_t>(n)))
                return cutShort("the samples of " + which);
            scan.SampleCount = n;
        }
        return true;
    };

    auto readVeryOld = [&]() -> bool {
        int16_t count = 0;
        if (!in.Value(count))
            return cutShort("the scan count");
        if (count < 1 || count > MaxScans) {
            error = Printf("The file \"%s\" is no saved scan: as one of the very old form it would hold %d scans, "
                           "not 1 to 10",
                           name.c_str(), count);
            return false;
        }
        // The records are packed: every field is read into a value of its
        // own and then stored, never read through a reference to it.
        uint16_t calmin = 0, calmax = 0;
        double date = 0;
        if (!in.Value(calmin) || !in.Value(calmax) || !in.Value(date))
            return cutShort("the header");
        // The header is reset rather than kept from the copy: the very old form carries only the
        // calibration limits and the date.
        read.Header = THeaderBlock{};
        read.Header.calmin = calmin;
        read.Header.calmax = calmax;
        read.Header.Date = date;
        for (int k = 1; k <= count; ++k) {
            TSingleResult &scan = read.Scans[static_cast<std::size_t>(k - 1)];
            TScanBlockA &a = scan.A;
            TScanBlockB &b = scan.B;
            const std::string which = Printf("scan %d", k);
            int16_t samples = 0, ratio = 0, magnification = 0, elementCount = 0, pcs = 0, decodability = 0;
            int16_t fifteen[15] = {};
            uint8_t type = 0;
            uint16_t forward = 0, check = 0, decode = 0;
            // The fields are read in the file's fixed order; skipped words and dropped texts hold
            // positions whose values are not kept.
            bool ok = in.Value(samples) && OldSkipWords(in, 1) && in.Value(type) && OldText(in, &a.Decoded) &&
                      OldFlag(in, forward) && OldText(in, &a.Second) && OldText(in, nullptr) && in.Value(ratio) &&
                      in.Value(magnification) && OldSkipWords(in, 1) && in.Value(elementCount) &&
                      OldSkipWords(in, 5) && OldFlag(in, check) && OldSkipWords(in, 3);
            for (int t = 0; ok && t < 5; ++t)
                ok = OldText(in, nullptr);
            ok = ok && OldSkipWords(in, 1) && OldText(in, nullptr) && OldText(in, &b.Third) && OldFlag(in, decode) &&
                 in.Read(fifteen, sizeof fifteen) && OldSkipWords(in, 1) && in.Value(pcs) &&
                 in.Value(decodability) && OldSkipWords(in, 4) && OldText(in, &b.Leading) &&
                 OldText(in, &b.Trailing);
            // The fields are stored even when a read failed, since only the copy is touched and it
            // is discarded on failure.
            a.Type = type;
            a.Ratio = ratio;
            a.Magnification = magnification;
            a.ElementCount = elementCount;
            // Of the fifteen words, 0 to 6 are the grades and 7 to 14 the measured values, BarGain
            // last.
            for (int i = 0; i < 7; ++i)
                a.Grades[i] = fifteen[i];
            a.Rmin = fifteen[7];
            a.Rmax = fifteen[8];
            a.Threshold = fifteen[9];
            a.SymbolContrast = fifteen[10];
            a.Ecmin = fifteen[11];
            a.Modulation = fifteen[12];
            a.Defects = fifteen[13];
            a.BarGain = fifteen[14];
            a.PCS = pcs;
            a.Decodability = decodability;
            b.Forward = forward;
            b.Check = check;
            b.Decode = decode;
            if (!ok)
                return cutShort(which);
            if (samples < 0) {
                error = Printf("The file \"%s\" is damaged: scan %d has %d samples", name.c_str(), k, samples);
                return false;
            }
            b.SampleCount = samples;
            b.admin = 0;
            b.admax = 65535;
            // The samples come in pieces of at most 2048.
            std::vector<int16_t> piece;
            // A scan of 5000 samples is read as pieces of 2048, 2048 and 904, with SetSample
            // growing the storage to 4096 and then to 8192.
            for (std::size_t done = 0; done < static_cast<std::size_t>(samples);) {
                const std::size_t n = std::min(kSamplePiece, static_cast<std::size_t>(samples) - done);
                piece.resize(n);
                if (!in.Read(piece.data(), 2 * n))
                    return cutShort("the samples of " + which);
                for (std::size_t i = 0; i < n; ++i)
                    read.SetSample(scan, static_cast<int>(done + i), piece[i]);
                done += n;
            }
            scan.SampleCount = samples;
        }
        read.Header.Count = count;
        // The very old form has no limit of its own, so it is set to the count.
        read.Header.Limit = count;
        return true;
    };

    // The objects start from what they held: a scan's fields that a form
    // does not carry keep their values.
    read.Header = Header;
    read.Scans = Scans;
    read.Overall = Overall;

    uint16_t first = 0;
    bool ok;
    bool veryOld = false;
    // The first word picks the form. Two bytes are needed before anything else; a stored scan is
    // checked next because its first two bytes are nonzero. Otherwise a nonzero word is a very old
    // file's scan count, and zero begins a version-1 file.
    if (!in.Value(first)) {
        ok = cutShort("the first word");
    } else if (StoredScanStart(bytes)) {
        // Its first two bytes would read as a very old file of thousands of
        // scans: say what the file is instead.
        error = Printf("The file \"%s\" is already a stored scan in the current format: it needs no conversion",
                       name.c_str());
        BeginsAsStoredScan = true;
        ok = false;
    } else if (first != 0) {
        veryOld = true;
        in = TByteReader(bytes);
        ok = readVeryOld();
    } else {
        ok = readVersion1();
    }

    if (!ok) {
        LastError = error;
        // Nothing of a refused file may be converted: no scans.
        if (!veryOld)
            Header.Count = 0;
        if (!quiet)
            Show(LastError);
        return false;
    }
    // Overall is not taken from the copy: AverageScans rebuilds it from the scans just read.
    Header = read.Header;
    Scans = read.Scans;
    VeryOld = veryOld;
    LastError.clear();
    if (veryOld && !quiet)
        Show(Printf("File \"%s\" is a very old format.", name.c_str()));
    AverageScans(Overall, Scans, Header.Count);
    return true;
}

bool TAllResults::SaveToFile(const std::string &path)
{
    TByteWriter out;
    // The leading zero word is what makes LoadFromBytes take the version-1 path.
    out.Value(uint16_t{0});
    TCountedText<26> magic{};
    SetCountedText(magic, kMagic);
    // The name block is written by hand with the fixed length 27, in the form readVersion1 checks.
    out.Value(static_cast<uint16_t>(kMagicBlock));
    out.Value(magic);
    out.Block(Header);
    const int count = std::clamp<int>(Header.Count, 0, MaxScans);
    for (int k = 0; k < count; ++k) {
        const TSingleResult &scan = Scans[static_cast<std::size_t>(k)];
        out.Block(scan.A);
        out.Block(scan.B);
        // The count written is SampleCount held between 0 and the smaller of the storage size and
        // 65535: a SampleCount of 70000 over 73728 stored samples writes 65535, and 300 over an
        // empty vector writes 0.
        const auto n = static_cast<uint16_t>(
            std::clamp<std::size_t>(static_cast<std::size_t>(std::max(scan.SampleCount, 0)), 0,
                                    std::min<std::size_t>(scan.FAnalog.size(), 65535)));
        out.Value(n);
        for (std::size_t i = 0; i < n; ++i)
            out.Value(scan.FAnalog[i]);
    }
    const qvsave::Result saved =
        qvsave::Save(path, std::string_view(reinterpret_cast<const char *>(out.bytes.data()), out.bytes.size()));
    // On failure only LastError is set, with the reason that qvsave gives; nothing is shown.
    if (!saved) {
        LastError = Printf("Cannot write the file \"%s\": %s", path.c_str(), saved.Reason().c_str());
        return false;
    }
    return true;
}
