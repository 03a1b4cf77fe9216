/*
 * A host written in C: it sees only kestrel.h and links libkestrel.so, so it
 * proves that the header compiles as C and that all 24 exports can be called
 * by name. Results that depend on units still to come are only printed.
 */
#include "kestrel.h"

#include <stdio.h>
#include <string.h>

static int failures = 0;

/* CHECK logs the failed condition with its file and line and counts it instead of stopping, so
   every later export is still called after a failure; the do-while(0) makes the macro one
   statement after an if. */
#define CHECK(condition)                                                    \
    do {                                                                    \
        if (!(condition)) {                                                 \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            failures++;                                                     \
        }                                                                   \
    } while (0)

/* The four callbacks handed to tessera_init do nothing with their arguments and only return fixed
   values: NULL, 1, 1 and 0. */
static const reader_record *on_decoded(scan_decode *decode) {
    (void)decode;
    return NULL;
}
static int on_note(char *note) {
    (void)note;
    return 1;
}
static int on_averaged(int bits) {
    (void)bits;
    return 1;
}
static int on_failed(scan_decode *decode) {
    (void)decode;
    return 0;
}

int main(void) {
    const char *name = NULL, *description = NULL, *output = NULL;
    char extra[64] = "";
    /* tessera_load takes the buffer's length by pointer, starting from the full 64 bytes of extra. */
    unsigned extra_length = sizeof extra;
    uint8_t samples8[4] = {10, 200, 10, 200};
    /* Each 16-bit sample is the 8-bit one times 256 (10 → 2560, 200 → 51200), so both input calls
       get the same profile. */
    uint16_t samples16[4] = {2560, 51200, 2560, 51200};
    int result = 0;
    polyscan *store, *own;

    /* Before tessera_init there is no store and tessera_scanupto refuses with -1. */
    CHECK(tessera_data() == NULL);
    CHECK(tessera_scanupto(2) == -1);
    CHECK(tessera_init(NULL, on_decoded, on_note, on_averaged, on_failed) == 0);
    store = tessera_data();
    /* The store made by tessera_init has 11 slots, none of them used yet. */
    CHECK(store != NULL && store->capacity == 11 && store->count == 0);
    CHECK(tessera_readini("no such settings file.ini") == -1);

    /* Frozen until thawed. */
    CHECK(tessera_inch(samples8, 4, 0, 0) == -1);
    /* Both input calls refuse with -1 until tessera_thaw is called. */
    CHECK(tessera_inwd(samples16, 4, 0, 0) == -1);
    CHECK(tessera_thaw() == 0);
    printf("tessera_inch: %d\n", tessera_inch(samples8, 4, 0, 0));
    printf("tessera_inwd: %d\n", tessera_inwd(samples16, 4, 0, 0));

    CHECK(tessera_scanupto(3) == 3);
    CHECK(tessera_delscan(0) == -1);
    CHECK(tessera_clear() == 0);
    printf("tessera_average: %d\n", tessera_average(store));

    own = tessera_newpolyscan(2);
    CHECK(own != NULL && own->capacity == 2 && own->time == 0xFFFFFFFFu);
    if (own) {
        own->slots[1].decode->symbology = SYMB_C128;
        /* After the copy, the symbology set on slot 1 must show in slot 0 and the two slots must
           compare equal (0). */
        CHECK(tessera_copyscaninfo(&own->slots[0], &own->slots[1]) == 4096);
        CHECK(own->slots[0].decode->symbology == SYMB_C128);
        CHECK(tessera_comparescaninfo(&own->slots[0], &own->slots[1]) == 0);
        printf("tessera_savepsp: %d\n", tessera_savepsp(own, "c_host_own.scn"));
        tessera_freepolyscan(own);
    }

    printf("tessera_save: %d\n", tessera_save("c_host.scn", 0, NULL));
    printf("tessera_load: %d\n", tessera_load("c_host.scn", &extra_length, extra));

    CHECK(tessera_plugins_init(".", 0, ".") == 0);
    printf("tessera_plugin_run: %d\n", tessera_plugin_run("none", "123", &description, &output, SYMB_EAN, 0));
    printf("tessera_add_plugin_result: %d\n", tessera_add_plugin_result("name", "description", "output", 1));
    CHECK(tessera_plugin_result_count() >= 0);
    CHECK(tessera_plugin_result(-1, &name, &description, &output, &result) == -1);

    /* The expected message has two spaces before "character"; strcmp needs it byte for byte. */
    CHECK(strcmp(tessera_errmsg(-187), "Bad or incorrect stop  character") == 0);
    CHECK(strcmp(tessera_errmsg(-1), "Unknown") == 0);
    CHECK(tessera_version_string() != NULL && tessera_version_string()[0] != '\0');
    printf("tessera_version_string: %s\n", tessera_version_string());

    /* The exit status is 1 when any CHECK failed and 0 otherwise. */
    return failures == 0 ? 0 : 1;
}
