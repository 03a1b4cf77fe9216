// An independent writer of version-1 saved scans and of the very old form,
// for the tests: every field is put at the offset the format's tables give,
// byte by byte, without the converter's records. What the converter reads
// from these bytes must be what was put here.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace v1 {

// Holds one scan as Version1 lays it out: the type, texts, grades and parameters go into block A;
// direction, margin texts, flags and admin/admax go into block B; the samples follow both blocks.
// The defaults give a scan that decoded forwards with both margins OK and every grade 400.
struct Scan {
    uint8_t type = 0;
    std::string decoded;
    std::string second;
    int16_t elementCount = 0;
    int16_t ratio = 0;
    int16_t magnification = 100;
    int16_t grades[7] = {400, 400, 400, 400, 400, 400, 400};
    int16_t rmin = 0, rmax = 0, threshold = 0, symbolContrast = 0, ecmin = 0;
    int16_t modulation = 0, defects = 0, barGain = 0, pcs = 0, decodability = 0;
    int32_t xDimension = 0;
    int16_t sampleCountCopy = 0; // block B's own copy, which does not count
    bool forward = true;
    std::string leading = "Margin: 11.5 (Req 11  X) OK:";
    std::string trailing = "Margin: 7.25 (Req 7  X) OK:";
    bool check = true;
    bool decode = true;
    std::string third;
    uint16_t admin = 0, admax = 65280;
    std::vector<int16_t> samples;
};

// Holds the header fields and the scans of a whole file. count and the three stored lengths let a
// test write a file whose counts or block lengths disagree with what it actually holds.
struct File {
    double date = 0;
    uint16_t serialNumber = 0, firmwareVers = 0, progChecksum = 0, bootCheckSum = 0;
    uint16_t resolution = 0, wavelength = 0, sizeOfSample = 0, numOfSamples = 0;
    uint8_t readerType = 0, motivePower = 0;
    uint16_t calmin = 0, calmax = 0;
    std::string lookup, jobReference;
    int16_t limit = 1;
    std::optional<int16_t> count; // none: the number of scans
    std::string softwareVersion;
    std::vector<Scan> scans;
    // The lengths stored before the blocks (the reader's records are 591,
    // 559 and 782 bytes).
    uint16_t headerLength = 591, blockALength = 559, blockBLength = 782;
};

// Grows the vector with zeros as needed, so writing at bytes.size() appends, while a smaller
// offset overwrites in place. The bytes are copied as they lie in memory, so the typed writers
// below build their own byte order first.
inline void Put(std::vector<uint8_t> &bytes, std::size_t offset, const void *value, std::size_t size)
{
    if (bytes.size() < offset + size)
        bytes.resize(offset + size);
    std::memcpy(bytes.data() + offset, value, size);
}
inline void Put8(std::vector<uint8_t> &bytes, std::size_t offset, uint8_t value)
{
    Put(bytes, offset, &value, 1);
}
inline void Put16(std::vector<uint8_t> &bytes, std::size_t offset, uint16_t value)
{
    // The low byte comes first, whatever the host's order: 0x1A2B is written as 2B 1A.
    const uint8_t le[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    Put(bytes, offset, le, 2);
}
inline void PutI16(std::vector<uint8_t> &bytes, std::size_t offset, int16_t value)
{
    // A negative value keeps its two's-complement bits, so -1 is written as FF FF and -32768 as 00
    // 80.
    Put16(bytes, offset, static_cast<uint16_t>(value));
}
inline void Put32(std::vector<uint8_t> &bytes, std::size_t offset, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    // Also little-endian: 330000 is 0x00050910, which is written as 10 09 05 00.
    const uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                           static_cast<uint8_t>(v >> 24)};
    Put(bytes, offset, le, 4);
}
inline void PutDouble(std::vector<uint8_t> &bytes, std::size_t offset, double value)
{
    // memcpy takes the double's bit pattern without aliasing through a cast, and the loop then
    // writes it low byte first.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        Put8(bytes, offset + static_cast<std::size_t>(i), static_cast<uint8_t>(bits >> (8 * i)));
}
// A counted text: the length byte, then the characters.
inline void PutCounted(std::vector<uint8_t> &bytes, std::size_t offset, const std::string &text)
{
    // Only the low byte of the size is stored, so a text is expected to be at most 255 characters
    // long. An empty text writes the zero length byte alone. No terminator follows the characters.
    Put8(bytes, offset, static_cast<uint8_t>(text.size()));
    Put(bytes, offset + 1, text.data(), text.size());
}
// A block: its stored length, then that many bytes of the record (cut, or
// padded with zeros).
inline void AppendBlock(std::vector<uint8_t> &out, std::vector<uint8_t> record, uint16_t length)
{
    // Resizing first keeps the stored length and the bytes in step. A 591-byte header written with
    // length 580 loses its last 11 bytes, and with length 600 it gains 9 zero bytes.
    record.resize(length);
    Put16(out, out.size(), length);
    out.insert(out.end(), record.begin(), record.end());
}

inline std::vector<uint8_t> HeaderBlock(const File &file)
{
    // Starting from 591 zero bytes leaves offsets 0-1, the unset fields and the unused ends of the
    // texts all zero. The texts at 32 and 288 each span 256 bytes. The software version at 560 has
    // only 31 bytes left: one length byte and 30 characters.
    std::vector<uint8_t> h(591, 0);
    PutDouble(h, 2, file.date);
    Put16(h, 10, file.serialNumber);
    Put16(h, 12, file.firmwareVers);
    Put16(h, 14, file.progChecksum);
    Put16(h, 16, file.bootCheckSum);
    Put16(h, 18, file.resolution);
    Put16(h, 20, file.wavelength);
    Put16(h, 22, file.sizeOfSample);
    Put16(h, 24, file.numOfSamples);
    Put8(h, 26, file.readerType);
    Put8(h, 27, file.motivePower);
    Put16(h, 28, file.calmin);
    Put16(h, 30, file.calmax);
    PutCounted(h, 32, file.lookup);
    PutCounted(h, 288, file.jobReference);
    PutI16(h, 544, file.limit);
    // Without an explicit count, the number of scans is written.
    PutI16(h, 546, file.count.value_or(static_cast<int16_t>(file.scans.size())));
    PutCounted(h, 560, file.softwareVersion);
    return h;
}

inline std::vector<uint8_t> BlockA(const Scan &s)
{
    // The two counted texts at 3 and 259 span 256 bytes each. The seven grades fill 521 to 534,
    // and the 4-byte X dimension at 555 ends exactly at 559.
    std::vector<uint8_t> a(559, 0);
    Put8(a, 2, s.type);
    PutCounted(a, 3, s.decoded);
    PutCounted(a, 259, s.second);
    PutI16(a, 515, s.elementCount);
    PutI16(a, 517, s.ratio);
    PutI16(a, 519, s.magnification);
    for (int i = 0; i < 7; ++i)
        PutI16(a, 521 + 2 * static_cast<std::size_t>(i), s.grades[i]);
    PutI16(a, 535, s.rmin);
    PutI16(a, 537, s.rmax);
    PutI16(a, 539, s.threshold);
    PutI16(a, 541, s.symbolContrast);
    PutI16(a, 543, s.ecmin);
    PutI16(a, 545, s.modulation);
    PutI16(a, 547, s.defects);
    PutI16(a, 549, s.barGain);
    PutI16(a, 551, s.pcs);
    PutI16(a, 553, s.decodability);
    Put32(a, 555, s.xDimension);
    return a;
}

inline std::vector<uint8_t> BlockB(const Scan &s)
{
    // Flags are written as 16-bit words holding 0 or 1. The third text at 522 runs to 777, so
    // admin at 778 and admax at 780 fill the record's last 4 bytes.
    std::vector<uint8_t> b(782, 0);
    PutI16(b, 2, s.sampleCountCopy);
    Put16(b, 4, s.forward ? 1 : 0);
    PutCounted(b, 6, s.leading);
    PutCounted(b, 262, s.trailing);
    Put16(b, 518, s.check ? 1 : 0);
    Put16(b, 520, s.decode ? 1 : 0);
    PutCounted(b, 522, s.third);
    Put16(b, 778, s.admin);
    Put16(b, 780, s.admax);
    return b;
}

// The file is laid out as two zero bytes, then the identifying counted text in a 27-byte block (26
// characters plus the length byte), then the header block, then for each scan block A, block B, a
// sample count and the samples. With no samples, a file is 2+2+27+2+591 = 624 bytes, plus
// 2+559+2+782+2 = 1347 bytes per scan.
inline std::vector<uint8_t> Version1(const File &file)
{
    std::vector<uint8_t> out;
    Put16(out, 0, 0);
    std::vector<uint8_t> magic;
    PutCounted(magic, 0, "Qelvar Verifier Saved Scan");
    AppendBlock(out, magic, 27);
    AppendBlock(out, HeaderBlock(file), file.headerLength);
    for (const Scan &s : file.scans) {
        AppendBlock(out, BlockA(s), file.blockALength);
        AppendBlock(out, BlockB(s), file.blockBLength);
        // The count written here is the real number of samples; sampleCountCopy plays no part in
        // it.
        Put16(out, out.size(), static_cast<uint16_t>(s.samples.size()));
        for (int16_t v : s.samples)
            PutI16(out, out.size(), v);
    }
    return out;
}

// The very old form: i16-counted texts, flag words whose first byte is
// 0xFF for true, the fields in the order of its table, unused fields with
// values of their own so that a reader out of step shows.
inline void OldText(std::vector<uint8_t> &out, const std::string &text)
{
    // The 16-bit length is followed directly by the characters with no padding, so each field
    // begins right where the previous one ends.
    PutI16(out, out.size(), static_cast<int16_t>(text.size()));
    Put(out, out.size(), text.data(), text.size());
}
inline void OldFlag(std::vector<uint8_t> &out, bool value)
{
    // Written little-endian, 0x00FF gives the bytes FF 00 for true, and 0xFF00 gives 00 FF for
    // false.
    Put16(out, out.size(), value ? 0x00FF : 0xFF00);
}
inline void OldWords(std::vector<uint8_t> &out, int words)
{
    // Each filler word adds 2 bytes, so OldWords(out, 5) adds 10.
    for (int i = 0; i < words; ++i)
        Put16(out, out.size(), 0x7E7E);
}

inline std::vector<uint8_t> VeryOld(const File &file)
{
    std::vector<uint8_t> out;
    // The count, calmin and calmax sit at 0, 2 and 4, and the date fills 6 to 13. The scans follow
    // from offset 14 with no block lengths, so every field's position depends on the sizes of the
    // texts before it.
    PutI16(out, 0, file.count.value_or(static_cast<int16_t>(file.scans.size())));
    Put16(out, 2, file.calmin);
    Put16(out, 4, file.calmax);
    PutDouble(out, 6, file.date);
    for (const Scan &s : file.scans) {
        // The sample count opens each scan and the samples close it at entry 25. The trailing
        // numbers follow the entries of the format's table.
        PutI16(out, out.size(), static_cast<int16_t>(s.samples.size())); // 1
        OldWords(out, 1);                                                 // 2
        Put8(out, out.size(), s.type);                                    // 3
        OldText(out, s.decoded);                                          // 4
        OldFlag(out, s.forward);                                          // 5
        OldText(out, s.second);                                           // 6
        OldText(out, "unused 7");                                         // 7
        PutI16(out, out.size(), s.ratio);                                 // 8
        PutI16(out, out.size(), s.magnification);                         // 9
        OldWords(out, 1);                                                 // 10
        PutI16(out, out.size(), s.elementCount);                          // 11
        OldWords(out, 5);                                                 // 12
        OldFlag(out, s.check);                                            // 13
        OldWords(out, 3);                                                 // 14
        for (int i = 0; i < 5; ++i)                                       // 15
            OldText(out, "unused 15/" + std::to_string(i));
        OldWords(out, 1);                  // 16
        OldText(out, "");                  // 17
        OldText(out, s.third);             // 18
        OldFlag(out, s.decode);            // 19
        for (int i = 0; i < 7; ++i)        // 20
            PutI16(out, out.size(), s.grades[i]);
        // Entry 20 continues with these eight values in this order, straight after the grades.
        for (int16_t v : {s.rmin, s.rmax, s.threshold, s.symbolContrast, s.ecmin, s.modulation, s.defects, s.barGain})
            PutI16(out, out.size(), v);
        OldWords(out, 1);                          // 21
        PutI16(out, out.size(), s.pcs);            // 22
        PutI16(out, out.size(), s.decodability);
        OldWords(out, 4);                          // 23
        OldText(out, s.leading);                   // 24
        OldText(out, s.trailing);
        for (int16_t v : s.samples)                // 25
            PutI16(out, out.size(), v);
    }
    return out;
}

// A day number of the header's count: 1 January of the year 1 is day 1.
inline double Day(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // Days from 1 January 1970 (civil calendar), then moved to the header's
    // origin, where 1 January 1970 is day 719163.
    const int y = month <= 2 ? year - 1 : year;
    // Rounds toward minus infinity for negative years: y = -1 gives (-400)/400 = -1, putting the
    // year at yoe 399 of the era before.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Counts days from 1 March, which puts any leap day at the end of the year. March gives
    // (0+2)/5 = 0, and January gives (153*10+2)/5 = 306.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 1 March of year 0 to 1 January 1970. Day(1970,1,1) gives
    // y=1969, era=4, yoe=369, doy=306, doe=135080, and 584388+135080-719468 = 0, so the function
    // returns 719163.
    const long days = static_cast<long>(era) * 146097 + doe - 719468;
    // The time of day is added as a fraction of a day: 14:05 adds 50700/86400, about 0.5868.
    return 719163.0 + static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

} // namespace v1
