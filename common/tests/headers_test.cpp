// The shared headers can follow Qt's headers: the build turns Qt's keyword
// macros off, so the scan store's field "slots" stays reachable.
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
    store.slots = records;
    EXPECT_EQ(ScanSlot(&store, 1), &records[1]);
    EXPECT_EQ(ScanSlot(&store, 2), nullptr);
    EXPECT_EQ(ScanSlot(nullptr, 0), nullptr);
}
