// The calibrated profile of a scan follows the reader record the host
// answers with, also when one process sees several readers in turn.
#include "kestrel.h"
#include "scan_support.h"
#include "test_symbols.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint16_t> profile_of_scan(const std::vector<uint8_t> &samples, const reader_record &reader)
{
    scan_support::reader = reader;
    tessera_thaw();
    tessera_inch(samples.data(), static_cast<int>(samples.size()), 0, 0);
    EXPECT_EQ(tessera_inch(nullptr, 0, 0, 0), 0);
    const scan_profile *profile = tessera_data()->slots[0].profile;
    return std::vector<uint16_t>(profile->samples, profile->samples + profile->sample_count);
}

// Reader B's scan gives the same profile after reader A's as it gave first;
// A's calibration (another dark and light reference) gives another one.
TEST(ProfileCalibration, EachScanUsesItsOwnReadersCalibration)
{
    ASSERT_EQ(scan_support::start_core(1 | 2 | 4), 0);
    const auto symbol = scan_support::encode_row(BARCODE_EANX, "590123412345");
    scan_support::scan_params options;
    options.x = 6.0;
    const auto samples = scan_support::render(scan_support::run_lengths(symbol.modules), options);

    reader_record a = scan_support::test_reader(41.25);
    reader_record b = a;
    b.calmin = 3000;
    b.calmax = 60000;
    b.admin = 500;
    b.admax = 64000;

    const std::vector<uint16_t> b_first = profile_of_scan(samples, b);
    const std::vector<uint16_t> a_between = profile_of_scan(samples, a);
    const std::vector<uint16_t> b_again = profile_of_scan(samples, b);
    ASSERT_FALSE(b_first.empty());
    EXPECT_NE(a_between, b_first);
    EXPECT_EQ(b_again, b_first);
}

}  // namespace
