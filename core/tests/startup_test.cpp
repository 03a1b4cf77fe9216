/*
 * Checks that tessera_init without a settings file creates the core's own store once, keeps it and
 * its scans across later starts while installing the new callbacks, refuses to free it, and leaves
 * the core frozen until tessera_thaw.
 */
#include "core.h"
#include "engine.h"
#include "store.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

int keep_note(char *) { return 0; }

TEST(Startup, OwnedStoreIsMadeOnceAndOutlivesLaterStarts) {
    ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    polyscan *store = tessera_data();
    ASSERT_NE(store, nullptr);
    EXPECT_GE(store->capacity, OWNED_STORE_SLOTS);
    store->count = 1;
    store->slots[0].decode->symbology = SYMB_C93;

    ASSERT_EQ(tessera_init(nullptr, nullptr, keep_note, nullptr, nullptr), 0);
    EXPECT_EQ(tessera_data(), store);
    EXPECT_EQ(store->count, 1);
    EXPECT_EQ(store->slots[0].decode->symbology, SYMB_C93);
    EXPECT_EQ(engine().host.note, keep_note);

    // The core's own store is not the host's to free.
    tessera_freepolyscan(store);
    EXPECT_EQ(tessera_data(), store);
    // The store stays usable: raising the limit to 2 succeeds and slot 0 keeps its decode.
    EXPECT_EQ(tessera_scanupto(2), 2);
    EXPECT_EQ(store->slots[0].decode->symbology, SYMB_C93);
}

TEST(Startup, FrozenUntilThawed) {
    ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(engine().host.thawed, 0);
    EXPECT_EQ(tessera_thaw(), 0);
    EXPECT_EQ(engine().host.thawed, 1);
}

}  // namespace
