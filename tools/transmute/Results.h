// Results: the version-1 saved scan files (fixed-size binary records) and
// the still older form that began with its scan count, held as the records
// they were written with so that a file reads and writes back byte for
// byte. Standard library only: the fuzz target links it without Qt.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the records are read as little-endian bytes");

#pragma pack(push, 1)
// A counted text: one length byte, then room for N characters (bytes past
// the length carry no meaning).
template <std::size_t N>
struct TCountedText {
    uint8_t Length;
    char Chars[N];
};

struct THeaderBlock {
    uint16_t Reserved0;
    double Date; // local time: days with 1 January of the year 1 as day 1, time of day as the fraction
    uint16_t SerialNumber;
    uint16_t FirmwareVers;
    uint16_t ProgChecksum;
    uint16_t BootCheckSum;
    uint16_t Resolution;   // measuring aperture, thousandths of a millimetre
    uint16_t Wavelength;
    uint16_t SizeOfSample; // nanometres between samples
    uint16_t NumOfSamples;
    uint8_t ReaderType;
    uint8_t MotivePower;
    uint16_t calmin;
    uint16_t calmax;
    TCountedText<255> Lookup;
    TCountedText<255> JobReference;
    int16_t Limit; // scans per symbol
    int16_t Count; // scans in the file, 1 to 10
    uint8_t Reserved548[12];
    TCountedText<30> SoftwareVersion;
};

// Block A of a scan: what was decoded and how it graded.
struct TScanBlockA {
    uint16_t Reserved0;
    uint8_t Type; // symb_e, as a byte
    TCountedText<255> Decoded;
    TCountedText<255> Second; // carried, never converted
    int16_t ElementCount;
    int16_t Ratio;         // wide/narrow x 10; 0 and 999: none
    int16_t Magnification; // per cent
    int16_t Grades[7];     // x 100: rmin, symbol contrast, ecmin, modulation, decodability, defects, decode
    int16_t Rmin;          // per mille of the calibrated range
    int16_t Rmax;
    int16_t Threshold;
    int16_t SymbolContrast;
    int16_t Ecmin;
    int16_t Modulation;   // x 1000
    int16_t Defects;      // x 1000
    int16_t BarGain;      // x 100
    int16_t PCS;          // x 100
    int16_t Decodability; // x 1000
    int32_t XDimension;   // nanometres; 0 or less: none
};

// Block B of a scan: direction, quiet zones, flags and calibration.
struct TScanBlockB {
    uint16_t Reserved0;
    int16_t SampleCount; // the copy before the samples is the one that counts
    uint16_t Forward;
    TCountedText<255> Leading;  // quiet zone before the symbol
    TCountedText<255> Trailing;
    uint16_t Check;
    uint16_t Decode; // non-zero: decoded without error
    TCountedText<255> Third; // carried, never converted
    uint16_t admin;
    uint16_t admax;
};
#pragma pack(pop)

static_assert(sizeof(THeaderBlock) == 591);
static_assert(sizeof(TScanBlockA) == 559);
static_assert(sizeof(TScanBlockB) == 782);
static_assert(offsetof(THeaderBlock, Lookup) == 32 && offsetof(THeaderBlock, Count) == 546 &&
              offsetof(THeaderBlock, SoftwareVersion) == 560);
static_assert(offsetof(TScanBlockA, ElementCount) == 515 && offsetof(TScanBlockA, XDimension) == 555);
static_assert(offsetof(TScanBlockB, Check) == 518 && offsetof(TScanBlockB, admin) == 778);

// The characters of a counted text, never more than its room.
template <std::size_t N>
std::string CountedText(const TCountedText<N> &text)
{
    return std::string(text.Chars, text.Length < N ? text.Length : N);
}

template <std::size_t N>
void SetCountedText(TCountedText<N> &text, const std::string &value)
{
    const std::size_t n = value.size() < N ? value.size() : N;
    text.Length = static_cast<uint8_t>(n);
    value.copy(text.Chars, n);
}

inline constexpr int MaxScans = 10;
inline constexpr int16_t NoRatio = 999;

class TBaseResult {
public:
    virtual ~TBaseResult() = default;
    // The scan's grade x 100.
    virtual int ScanGrade() const = 0;

    TScanBlockA A{};
};

class TSingleResult : public TBaseResult {
public:
    // The lowest of 400 and the seven grades.
    int ScanGrade() const override;

    TScanBlockB B{};
    // The samples; its size is the capacity, SampleCount the samples held.
    std::vector<int16_t> FAnalog;
    int SampleCount = 0;
};

class TOverallResult : public TBaseResult {
public:
    // The averaged grade sum.
    int ScanGrade() const override { return GradeSum; }

    bool Averaged = false;
    int ScansAdded = 0;
    int RatioScans = 0;
    int32_t GradeSum = 0;
};

// Print tolerance in per cent of a module, from the type, magnification and
// ratio of a scan or of the average.
float PrintTolerance(const TBaseResult &result);

// The average of scans 1 to count into overall; a count of 0 or less leaves
// the previous average.
void AverageScans(TOverallResult &overall, const std::array<TSingleResult, MaxScans> &scans, int count);

// One version-1 file: the header, ten scans and their average.
class TAllResults {
public:
    // Where messages go when a call is not quiet (the window shows them).
    std::function<void(const std::string &)> ShowMessage;

    // Reads a version-1 or very old file into the objects and averages the
    // scans. On failure the objects keep what they held and the count is
    // 0; LastError tells why, and is also shown unless quiet.
    bool LoadFromFile(const std::string &path, bool quiet);
    // The same from bytes already read; name stands for the file in texts.
    bool LoadFromBytes(std::span<const uint8_t> bytes, const std::string &name, bool quiet);
    // Writes the objects as a version-1 file; false (LastError) when it
    // cannot be written.
    bool SaveToFile(const std::string &path);

    // Scan 1 to 10; null (and a message) for another index.
    TSingleResult *GetScans(int index);
    int16_t GetSample(const TSingleResult &scan, int index);
    void SetSample(TSingleResult &scan, int index, int16_t value);

    // The header's software version without a leading "Software Version ";
    // "Unknown" when empty.
    std::string SoftwareVersion() const;

    THeaderBlock Header{};
    std::array<TSingleResult, MaxScans> Scans;
    TOverallResult Overall;
    // The last file read was of the very old form.
    bool VeryOld = false;
    // The last file refused begins as a stored scan does (its first lines
    // name the current format); whether it is a whole one only the core's
    // reader can tell.
    bool BeginsAsStoredScan = false;
    std::string LastError;

private:
    void Show(const std::string &message);
};
