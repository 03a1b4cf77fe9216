// The shared headers can follow Qt's headers, whose keyword macro "slots"
// would otherwise eat the scan store's field of that name.
#include <QObject>
#include <QWidget>

#include "ScanUtils.h"
#include "tallymanutils.h"

#include <gtest/gtest.h>

TEST(Headers, ReachTheStoreSlotsAfterQtHeaders)
{
    scan_slot records[2]{};
    polyscan store{};
    store.count = 2;
#pragma push_macro("slots")
#undef slots
    store.slots = records;
#pragma pop_macro("slots")
    EXPECT_EQ(ScanSlot(&store, 1), &records[1]);
    EXPECT_EQ(ScanSlot(&store, 2), nullptr);
    EXPECT_EQ(ScanSlot(nullptr, 0), nullptr);
}
