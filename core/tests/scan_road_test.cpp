// The decode road end to end: samples through tessera_inch come out as a
// decoded, counted and stamped scan, with the host's callbacks asked.
#include "scan_support.h"

#include <gtest/gtest.h>
#include <zint.h>

using namespace scan_support;

namespace {

std::vector<uint8_t> ean13_samples(const std::string &data, render_options options = {})
{
    return render(run_lengths(zint_encode(BARCODE_EANX, data).modules), options);
}

}  // namespace

// A decode freezes the core before the run's last pass end reaches the
// driver; the next scan must still decode in its own first pass.
TEST(ScanRoad, ConsecutiveScansEachDecodeInTheirFirstPass)
{
    ASSERT_EQ(start_core(), 0);
    ASSERT_EQ(tessera_scanupto(3), 3);
    const std::vector<uint8_t> samples = ean13_samples("590123412345");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(tessera_thaw(), 0);
        EXPECT_EQ(scan(samples), 0) << "scan " << i;
        const polyscan *store = tessera_data();
        ASSERT_EQ(store->count, i + 1);
        const scan_decode *decode = store->slots[i].decode;
        EXPECT_EQ(text_of(decode), "5901234123457");
        EXPECT_EQ(decode->detect_pass, 1u << 5) << "scan " << i << " decoded in a later pass";
    }
    EXPECT_EQ(calls.decoded, 3);
}
