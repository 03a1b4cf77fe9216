// Version-1 files the tests share, and writing bytes to a file.
#pragma once

#include "v1writer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace v1 {

// One EAN-13 scan with a lookup and a job reference.
inline File OneScan()
{
    File f;
    f.date = Day(2011, 11, 3, 14, 5);
    f.resolution = 150;
    f.sizeOfSample = 8000;
    f.wavelength = 660;
    f.softwareVersion = "Software Version 3.1";
    f.lookup = "ABC";
    f.jobReference = "J 12";
    Scan s;
    s.type = 0;
    s.decoded = "5901234123457";
    s.elementCount = 59;
    s.samples = {10, 20, 30};
    f.scans = {s};
    return f;
}

// Two Code 128 scans with a value of its own in every field: the first
// decoded backwards with a check character, the second read forwards,
// undecoded, without X dimension, with extreme samples.
inline File TwoScans()
{
    File f;
    f.date = Day(2003, 6, 14, 9, 30, 15);
    f.serialNumber = 0x1A2B;
    f.firmwareVers = 0x0304;
    f.progChecksum = 0x1111;
    f.bootCheckSum = 0x2222;
    f.resolution = 150;
    f.wavelength = 660;
    f.sizeOfSample = 8000;
    f.numOfSamples = 2048;
    f.readerType = 2;
    f.motivePower = 4;
    f.calmin = 300;
    f.calmax = 4000;
    f.lookup = "ABC";
    f.jobReference = "J 12";
    f.limit = 5;
    f.softwareVersion = "Software Version 1.42";

    Scan a;
    a.type = 4;
    a.decoded = "ABC-123";
    a.second = "second text";
    a.elementCount = 43;
    a.magnification = 95;
    const int16_t gradesA[7] = {400, 310, 295, 280, 350, 399, 400};
    std::copy(std::begin(gradesA), std::end(gradesA), a.grades);
    a.rmin = 51, a.rmax = 812, a.threshold = 431, a.symbolContrast = 761, a.ecmin = 502;
    a.modulation = 659, a.defects = 87, a.barGain = -13, a.pcs = 93, a.decodability = 612;
    a.xDimension = 330000;
    a.sampleCountCopy = 999;
    a.forward = false;
    a.leading = "Margin: 12.5 (Req 10  X) OK:";
    a.trailing = "Margin: 3.75 (Req 10  X) FAIL";
    a.check = true;
    a.third = "third";
    a.admin = 1200;
    a.admax = 61000;
    for (int i = 0; i < 100; ++i)
        a.samples.push_back(static_cast<int16_t>(1000 + 37 * i));

    Scan b;
    b.type = 4;
    b.decoded = "ABC-123";
    b.elementCount = 43;
    b.ratio = 25;
    const int16_t gradesB[7] = {300, 300, 300, 300, 300, 300, 300};
    std::copy(std::begin(gradesB), std::end(gradesB), b.grades);
    b.xDimension = -1;
    b.decode = false;
    b.check = false;
    b.admin = 1300;
    b.admax = 62000;
    b.samples = {-1, 0, 1, 32767, -32768};
    f.scans = {a, b};
    return f;
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace v1
