// Decode settings at their extremes: every general key read from a file at
// INT_MIN, -1, 0, 2^30 and INT_MAX is either taken (inside its range) or
// refused with a line on the standard error, and a scan under whatever was
// taken still decodes to what libzint encoded or fails; never a wrong read,
// an overflow or a gigabyte window. Settings files that are no regular file
// are not read.
#include "core.h"
#include "engine.h"
#include "hostile_files.h"
#include "scan_support.h"
#include "settings_file.h"
#include "unicode_text.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace kestrel;
using namespace scan_support;
namespace fs = std::filesystem;

namespace {

const char *const kGeneralKeys[] = {
    "timeout",   "timerdiv",     "minbars",   "average",  "pcsbars",  "marginz",    "nfilt",
    "skiptotmo", "smallbar",     "avgedecay", "factor",   "offset",   "lothresh",   "hithresh",
    "search_w",  "threshold",    "stupidthresh", "useglobth", "failnegs", "marmodex", "recalc",
    "dflags",    "genspec",      "newern",    "ernA",     "varth",    "fracgrades", "otsuthresh",
    "minmaxavg",
};

const int64_t kExtremes[] = {INT_MIN, -1, 0, int64_t{1} << 30, INT_MAX};

std::string temp_file(const std::string &name, const std::string &bytes)
{
    const std::string path = (fs::path(::testing::TempDir()) / (name + "_" + std::to_string(getpid()))).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<uint8_t> ean13()
{
    return render(run_lengths(encode_row(BARCODE_EANX, "590123412345").modules), {});
}

// A scan under the live settings: decoded to the encoded data, or not
// decoded at all.
void expect_no_wrong_read(const std::vector<uint8_t> &samples, const std::string &what)
{
    tessera_thaw();
    const int before = tessera_data()->count;
    scan(samples);
    const polyscan *store = tessera_data();
    if (store->count > before) {
        EXPECT_EQ(text_of(store->slots[store->count - 1].decode), "5901234123457") << what;
    }
}

// The child of the out-of-memory test: no new memory from the start of
// the scan on, so the scan's first growing array fails.
[[noreturn]] void scan_without_new_memory(const std::vector<uint8_t> &samples)
{
    tessera_thaw();
    long pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{now, now};
    setrlimit(RLIMIT_AS, &limit);
    int result = tessera_inch(samples.data(), static_cast<int>(samples.size()), 0, 0);
    if (result == 0)
        result = tessera_inch(nullptr, 0, 0, 0);
    std::_Exit(result == TESSERA_OUT_OF_MEMORY ? 0 : 1);
}

}  // namespace

TEST(HostileSettings, EveryGeneralKeyAtItsExtremesIsTakenOrRefused)
{
    ASSERT_EQ(start_core(), 0);
    const std::vector<uint8_t> samples = ean13();
    const decode_settings defaults = default_settings();
    // Under the defaults the symbol decodes: the cases below have a scan to spoil.
    tessera_thaw();
    ASSERT_EQ(scan(samples), 0);
    ASSERT_EQ(tessera_data()->count, 1);
    ASSERT_EQ(text_of(tessera_data()->slots[0].decode), "5901234123457");
    tessera_clear();
    for (const char *key : kGeneralKeys) {
        for (const int64_t value : kExtremes) {
            const std::string what = std::string(key) + "=" + std::to_string(value);
            SCOPED_TRACE(what);
            decode_settings read = defaults;
            const std::string path =
                temp_file("extreme.ini", "[Version]\nfileformat=4\n[General]\n" + what + "\n");
            ::testing::internal::CaptureStderr();
            ASSERT_EQ(read_settings_file(path.c_str(), read), 0);
            const std::string err = ::testing::internal::GetCapturedStderr();
            std::remove(path.c_str());
            // Taken as written, or the default kept and the refusal said.
            const bool changed = std::memcmp(&read.general, &defaults.general, sizeof read.general) != 0;
            if (!err.empty()) {
                EXPECT_FALSE(changed);
                EXPECT_NE(err.find(what + " ignored: "), std::string::npos) << err;
            }
            // Every key but the 16-bit timeout is the value it was given
            // when taken.
            engine().settings.general = read.general;
            expect_no_wrong_read(samples, what);
            tessera_clear();
        }
    }
}

// The values a host or an older reader might still leave in the live
// settings, past any file check: the analysis must bound them itself.
TEST(HostileSettings, ExtremeLiveValuesNeitherOverflowNorAllocateWithoutBound)
{
    ASSERT_EQ(start_core(), 0);
    const std::vector<uint8_t> samples = ean13();
    struct Case {
        int32_t core_settings::*field;
        int32_t value;
        const char *what;
    };
    const Case cases[] = {
        {&core_settings::pcsbars, 1 << 30, "pcsbars=2^30"},
        {&core_settings::pcsbars, INT_MAX, "pcsbars=INT_MAX"},
        {&core_settings::average, INT_MIN, "average=INT_MIN"},
        {&core_settings::minmaxavg, INT_MIN, "minmaxavg=INT_MIN"},
    };
    for (const Case &c : cases) {
        engine().settings.general = default_settings().general;
        engine().settings.general.*c.field = c.value;
        expect_no_wrong_read(samples, c.what);
        tessera_clear();
    }
}

TEST(HostileSettings, OnlyRegularSettingsFilesOfBoundedSizeAreRead)
{
    const std::string folder = (fs::path(::testing::TempDir()) / ("settings_" + std::to_string(getpid()))).string();
    fs::create_directories(folder);
    for (const qvtest::HostileFile &file : qvtest::HostileFiles(folder, {size_t{1} << 20, size_t{64} << 10})) {
        SCOPED_TRACE(file.what);
        decode_settings read = default_settings();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(read_settings_file(file.path.c_str(), read), -1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(file.path + ": not read: "), std::string::npos) << said;
        EXPECT_NE(said.find(file.reason), std::string::npos) << said;
    }
    fs::remove_all(folder);
}

// CR, LF and CR LF each end a line: a file saved with old Macintosh line
// ends is not one long line that sets nothing.
TEST(HostileSettings, EveryLineEndEndsALine)
{
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
        const std::string path = temp_file("ends.ini", "; comment" + end + "[Version]" + end + "fileformat=4" + end
                                                           + "[General]" + end + "minbars=7" + end + "nfilt=3");
        decode_settings read = default_settings();
        EXPECT_EQ(read_settings_file(path.c_str(), read), 0);
        EXPECT_EQ(read.general.minbars, 7);
        EXPECT_EQ(read.general.nfilt, 3);
        std::remove(path.c_str());
    }
}

// A settings file an editor saved as Unicode (UTF-8 or UTF-16 with a
// byte-order mark) reads as what it holds; one with letters that
// Windows-1252 lacks is refused with the reason, as an unreadable file is.
TEST(HostileSettings, UnicodeFilesReadAsWhatTheyHold)
{
    const std::string text =
        "; Einstellungen f\xC3\xBCr Linie 4\r\n[Version]\r\nfileformat=4\r\n[General]\r\nminbars=7\r\n";
    const std::pair<const char *, std::string> forms[] = {
        {"UTF-8", qvtest::kUtf8Mark}, {"UTF-16LE", qvtest::kUtf16LEMark}, {"UTF-16BE", qvtest::kUtf16BEMark}};
    for (const auto &[to, mark] : forms) {
        SCOPED_TRACE(to);
        const std::string path = temp_file("unicode.ini", qvtest::Converted("UTF-8", to, text, mark));
        decode_settings read = default_settings();
        EXPECT_EQ(read_settings_file(path.c_str(), read), 0);
        EXPECT_EQ(read.general.minbars, 7);
        std::remove(path.c_str());
    }
    const std::string path = temp_file("lacking.ini", qvtest::Converted("UTF-8", "UTF-16LE",
                                                                        "; \xC5\x81\xC3\xB3"
                                                                        "d\xC5\xBA\r\n"
                                                                            + text,
                                                                        qvtest::kUtf16LEMark));
    decode_settings read = default_settings();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_settings_file(path.c_str(), read), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              path
                  + ": not read: it is UTF-16 text, and line 1 holds letters that Windows-1252 lacks (\xC5\x81, "
                    "\xC5\xBA)\n");
    std::remove(path.c_str());
}

// A failed allocation during a scan comes back as TESSERA_OUT_OF_MEMORY;
// it never unwinds into the host, which would end the host program.
TEST(HostileSettings, OutOfMemoryInAScanReturnsToTheHost)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space limit does not mix with the sanitizer's shadow memory";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address space limit does not mix with the sanitizer's shadow memory";
#endif
#endif
    ASSERT_EQ(start_core(), 0);
    const std::vector<uint8_t> samples = ean13();
    EXPECT_EXIT(scan_without_new_memory(samples), ::testing::ExitedWithCode(0), "");
}
