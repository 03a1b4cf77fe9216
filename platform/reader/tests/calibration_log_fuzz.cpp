// libFuzzer target: any bytes as a calibration log, the file that every
// operator of a station may write. The lines read a piece at a time are the
// lines of the whole text; a calibration found is a line of the reader's
// whose values the C library's own scanf reads the same; the skipped lines
// are named a line a reason, however many there are.
#include "calibration.h"
#include "fileread.h"

#include "fuzz_support.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = qvfuzz::ScratchPath("calibration_log_fuzz", ".LOG");
    if (!qvfuzz::WriteFile(path, data, size))
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    constexpr size_t kLongest = 64;
    std::vector<std::pair<std::string, bool>> pieces, whole;
    const qvread::Result read = qvread::ForEachFileLine(
        path, {size_t{1} << 20, kLongest}, [&](std::string_view line, bool all) { pieces.emplace_back(line, all); });
    if (!read)
        qvfuzz::Fail("a regular file was not read: " + read.Reason());
    const std::vector<std::string_view> lines = qvread::SplitLines(text);
    for (const std::string_view line : lines) {
        const bool all = line.size() <= kLongest;
        whole.emplace_back(std::string(all ? line : line.substr(0, kLongest)), all);
    }
    if (pieces != whole)
        qvfuzz::Fail("the lines read a piece at a time differ from the whole text's");

    reader_record reader{};
    reader.SerialNumber = 0x7E57;
    reader.admin = 0;
    reader.admax = 65280;
    const std::time_t now = 1800000000;
    std::vector<std::string> problems;
    const auto found = qv::reader::find_calibration(path, reader, &problems, now);
    // Each of the two logs' readings again, judged against an own latest
    // line: the first line of the reader's that calibrates it.
    if (found) {
        const qv::reader::LoggedCalibration mine = *found;
        qv::reader::find_calibration(path, reader, nullptr, now, &mine);
    }
    if (problems.size() > 6)
        qvfuzz::Fail("more than a line a reason: " + std::to_string(problems.size()));
    for (const std::string &problem : problems) {
        if (problem.rfind("calibration log \"" + path + "\"", 0) != 0)
            qvfuzz::Fail("a problem that does not name the log: " + problem);
    }
    if (!found)
        return 0;
    if (found->line == 0 || found->line > lines.size())
        qvfuzz::Fail("a calibration from no line of the log");
    const std::string line(lines[found->line - 1]);
    unsigned serial = 0, calmin = 0, calmax = 0, admin = 0, admax = 0;
    long lastcal = 0;
    if (std::sscanf(line.c_str(), "%4X lastcal=%ld calmin=%u calmax=%u admin=%u admax=%u", &serial, &lastcal, &calmin,
                    &calmax, &admin, &admax)
            != 6
        || serial != reader.SerialNumber || lastcal != found->lastcal || calmin != found->calmin
        || calmax != found->calmax || admin != found->admin || admax != found->admax)
        qvfuzz::Fail("scanf reads the line in force otherwise: " + line);
    if (!qv::reader::calibrates(*found) || found->lastcal > now)
        qvfuzz::Fail("a line in force that calibrates no reader now: " + line);
    return 0;
}
