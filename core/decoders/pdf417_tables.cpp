// PDF417 pattern tables: the 929 codewords in the three clusters, the 52
// MicroPDF417 row address patterns and the MicroPDF417 and CC-A sizes.
//
// The codeword table is built once from a compact source. Every codeword
// pattern has eight elements of 1 to 6 modules, 17 modules in all, and its
// cluster K = (b1 - b2 + b3 - b4) mod 9 over its four bars. Listing the
// candidates of one cluster in lexicographic order of their widths (first
// bar most significant), each codeword is its candidate's index there: two
// characters of the alphabet below, 12 bits, per codeword and cluster.
#include "pdf417.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kestrel {

namespace {

// The alphabet has 64 characters, so one character carries 6 bits and a pair carries 12. The
// constructor reads the candidate index as first * 64 + second.
constexpr char ALPHABET[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";

// Candidate indexes of the values 0..928, cluster 0, then 3, then 6.
constexpr const char *PACKED[3] = {
    // cluster 0
    "H6LIMsH7LJMt9gH89h009i019kHCLM9lHDLN029m03069qHG079rHH089s0C9u0D9v0GMuHI"
    "LOMv9wHJLP9xHK0I9yHL0J9z0K9/HNLR0LA0HO0MA1HP0NA20QA4HQ0RA50SA60VA70W0XA8"
    "HRLSA9HSLT0ZAAHT0aAB0b0c0dAEHV0eAFHW0fAG0g0h0jAI0kAJ0l0nAKHXLU0pALHY0qAM"
    "HZ0rAN0sAO0uAPHa0vAQ0wAR0x0yAS0/11ATHb12AUHc13AV14AW151718191DHdAaAb1HIy"
    "M9N6CMIzMACNI+MB37CO38CRJ1MC3ACSJ23BCT3C3D3FCWJ43GCX3H3I3KCZ3L3NHeLVMwHf"
    "LWMxAdHgLXAeHhLYAfHiCaJ5MDAhCbJ6MEAiHlLa1M3PCdJ81NAk1O3SCgJ91Q3TChJA1RAo"
    "Hp1S3V1T3YCk1W3ZCl1XAs1Y3c1a3d1bHqLbMyAtHrLcAuHsLdAvHtAwAxCmJBMFAyCnJC1c"
    "3fHwJD1d3gCp1eA/Cq3i3jCrJE1h3kCs1iB2Ct1j3m3n3oCu1m3p1n3q1o1pB5HzLfB6H+Lg"
    "B7H/B8I0B9BA3sCvJF1q3tCwJG1rBCI21s3vCy1tBE1u3yCz1w3zC+1xBG1y3/1z1+1/BHI3"
    "LhBII4BJI5BKBL42C/JH2043D021BND12245234647252627I7I8BTD34C2A2B2CEIK6McEJ"
    "K75UEKK85VEL5W5X5YEOKA5ZEPKB5aEQ5b5c5eES5fET5g5i5jJIMGN7D5JJMHD6JKMID7JL"
    "D8JMEUKCMeDAEVKD4H5lJOKE4IDCEX4J5n4K5pEZKF4M5qJQ4NDGEb4O5s4P5uEc4R5v4S5w"
    "5x4UIALiMzIBLjM+ICLkIDLlIEDJJRMKBaDKLmMLBbIHLnBcDMJUBdIJDO5yEdKG4V5zEeKH"
    "2J4WDQJW2KBhILEg2L4YDS2M6162Eh4b63Ei2P4cDU2QBl654e664f672T4gIMLoM/INLpIO"
    "LqIPIQDVJXMMBmDWLrBnISJZBoDYBpDZBq68EjKI4h69Ek2V4iDbEl2WBs6B2X4k6C4l6DEm"
    "4m6E2a4n6F2b4o6G2dIVLsIWLtIXIYDeJbBvDfJcBwIaBxDhBy6HEn4q6IEo2e4rDj2fB+6K"
    "2g4t2h4u2i2jLuIdJdDlDm6N4w2k6P4yFc7DFd7EFeKo7FFf7GFg7IFhKp7JFi7KFj7L7M7N"
    "Fk7O7P7QEqKJMfErKKEsKLEtKMEu7RFlKq6R7SKNKr6SExKO6T7UFo6UEz7W7XFp6X7YFq6Y"
    "E/6Z7a7b6b7c6cJeMNN8JfMOJgMPJhJiF0KPDqF1KQDrJkKRDsF3DtF4Du7dFr6d7eKS506e"
    "F6Ft51Dw7g526g7h6h7iFu6i7j556j7k566k7l6l58LvN0LwN1LxLyJnMRIiLzMSIjL+IkJq"
    "IlF9KTDzFAKUC6D+JsC7InFCC8E0C97mFv6m7nFw596nFE2r5AE27p2sCB6p2t7q6q7r5D6r"
    "2v5E2wL/N2M0M1JtMTIoM2IpJvIqFFKVE3FGCCE4FHCDE5CE7sFx6sFI5F6t7u2x5G6u2y5H"
    "2z6v2+M4IsItE7CGCH6w5J2/308Q8RGR8S8T8U8W8X8Y8Z8a8bFyFzKuF+KvF/G08cGW7yG1"
    "GX7zG27+G37/8g808hGZ81G4828j838k84KWKXKYKZG5FMKaKyFNKbFOG8FP8l858mGb6z86"
    "8n6+878o6/888p898q718A72MUMVMWKcJ+MXJ/KeK0GBKzFSKfEAFTGDEBFUEC8rGc8BGE73"
    "8C8t5M748D5N758u8E765PN3N4MYM6MZM7KgK2KhIvK3IwGFFWGGEEFXCJ",
    // cluster 3
    "DWF8AeDXF9AfDYFAAgDZAhDaAiAjDbFB7mAkDc7nAlDd7oAm7pAn7q7rAoDe4e7sAp4f7tAq"
    "4g7u4h7v4i4j7wAr004k7x014l7y024m034n054o7z064p074q080A4r0B0CAsDfFCAtDgFD"
    "AuDhAvDiAwAx7+AyDj7/AzDk80A+81A/82834s84B04t85B14u864v874w4x0D4y880E4z89"
    "0F4+0G4/0H0J500K510L0M0N0OB2DlFEB3DmB4DnB5B68AB7Do8BB88CB98D8E528FBA538G"
    "548H55560P578I0Q580R590S0T0U5A0V0W0XBBDpBCDqBDBE8JBF8KBG8L8M5B8N5C8O5D5E"
    "0Y5F0Z5G0a0b0c0dBHDrBIBJ8PBK8Q8R5H8S5I5J0e5K0f0gBLBM8T8U5L5MBrEKFUBsELFV"
    "BtEMBuENBvBw8zBxEO8+ByEP8/Bz90B+91926193B/6294C0639564966566276797286898"
    "29692A6A2B2D6B2E6C2F2G2H2IDsFF0kDtFG0lDuFH0mDvDwC1EQFWBNC2FIBODyESBPC4BQ"
    "C5BR99C6ET8V9AC78WBTC88X9C8Y9D8Z6D9EC95N6E9F5O8b9G5P6G5Q6H5R2J6I9H0o2K6J"
    "0p5T6K0q2M0r2N2O6L0t2P0u2Q0v2RD/FJ0wE0FK0xE10yE2CAEUBWCBEVBXE4BYCDBZ9ICE"
    "8e9JCF8fBb8g9L8h6M9M5W6N9N5X8j5Y6P5Z2S6Q0z2T6R0+5b0/2V102W112X12E5FL13E6"
    "14E7CGEWBcE8BdCIBe9OCJ8k9P8l9Q8m6S9R5c8n5d6U5e2Y6V152Z162a172b18E919EACK"
    "BgCLBh9S8o9T8p6W5g6X5h2c1A2d1BEBCMBi9U8q6Y5iCdEnFdCeEoCfEpCgCh9lCiEq9mCj"
    "9nCk9o9p6t9qCl6u9r6v9s6w6x3R6y9t3S6z3T6+3U3V3W6/3X3Y3ZEXFX2fEYFY2gEZ2hEa"
    "CmErCNCnEsCOEcCPCpCQ9uCq9V9vCr9WCS9X9x9Y709y6Z719z6a9a6b736c3a742i3b752j"
    "6e2k3d2l3e2m3f2nFM1D5jFN1E5kFO1F1GEdFZ2oECFP1H2pEDEf1IEECsEtCTCtBjEFCuBk"
    "CVBl9+Cv9b9/8r9cA08s9d8t76A16f775l6g785m6h5n3g792q3h1J2r3i1K2s1L3j2tFQ1M"
    "5pFR1N1OEh2uEGEi1PEHCwCXCxBnCYBoA29fA38v9g8w7A6j7B5q6k5r3k2v3l1Q2w1RFS1S"
    "1TEjEICyCZBpA49h8x7C6l5s3m2x1U1VD5F0D6F1D7D8ADD9AEDAAFAG7LAH7MAI7N7O487P"
    "497Q4A4B4C4DEuFe3nEv3oEwDBF2CzDCC+DDC/AJDEA5AKA6ALA77RAM7D7S7E7T7F4E7U3p"
    "4F3q4G3r4H3sFa2y6mFb2z2+Ey3tEkEz2/ElDFD1DGCaD2CbANA9AO9iAA9j7V7H7W6n7I6o"
    "4I3u4J303v311W5t1X5u1Y1ZFc32FT1a331bE+EmEJDHD3CcBqAPAB9k8y7X7J6p5v4K3w34"
    "1c5w1d1e351f1g1h1iDLDMDNATDOAUAV7bAW7c7d4T7e4U4V4WF34LF4DPDIDQDJAXAQAYAR"
    "7f7Y7g7Z4X4M4Y4NFf3x3yF5E/DRDKD4AZASAC7h7a7K4Z4O3z366q37383+391j5x1k5y1l"
    "1m3A1n3B1o1p5z1q1r3C1s1t1u1vAbAc7j7k4b4cDSAdAa7l7i4d4a4P3/403D6r3E3F413G"
    "1w5+1x5/1y1z3H1+3I1/206021223J2324254Q42433K6s3L3M443N3O3P",
    // cluster 6
    "8mCq008nCr018oCs028p03FE058rFF068sFG078tFH08EoFI0AEpFJ0BEq0CErEHEsEIEtEJ"
    "EKCtELCuEMCvCw8uCx8vCy8w0D8yCz0E8zC+0F8+0G8/0HFK0J90FL0K91FM0L0MEuFN0NEv"
    "0OEwENExEOEPC/EQD0D192D293940P95D30Q960R970S0TFO0U98FP0V0WEy0XEzERESD4D5"
    "999A0Y9B0Z9C0a0bFQ0c0dE+ETD60e9E0f0g0h0i0j3OAkDj3PAlDk3QAm3RAn3SFU3UAoFV"
    "3VApFW3W3XF2FX3YF33ZF4EcF5EdEeDlEfDmDnAqDoArAs9FD7EU0k9GD80l9HD90m9I0n9J"
    "0o3aAtDp0p3bAu0q9LAv0r3d0s3e0tFY3fAwFRFZ0u3gFS0v3h0wF63iE/F70xF0EgEVEhEW"
    "DqDBDrDCAxAy0y9ODD0z9PDE0+9Q0/9R10113jAz123kA+139T143m15Fa3nFT163o17F8F1"
    "EiEXDsDFA/189UDG199V1A9W1B1C3pB01D3q1E3r1F3s1G1H9Y1I9Z1J1K3t1L3u1M1N9a1O"
    "1P3v1Q1R1S5mBuE75nBv5oBw5p5qFc5rBxFd5s5tFA5uFBEkElE8E9ByBz3wB1Dt3xB2Du3y"
    "B33zB43+3/5vB+405wB/41B6425y43Fe5zFb445+45FCF9EmEjEADvC09bDHEY1T9cDI1U9d"
    "DJ1V9e1W9f1X46B7Dw1Y47B81Z9hB91a491b4A1c5/C14B601d4C611e4D1f624E1g1h9kDL"
    "1i9lDM1j9m1k9n1l1m4FBB1n4GBC1o9p1p4I1q634J641r4K1s1t9qDN1u9r1v9s1w1x4LBD"
    "1y4M1z4N1+654O1/209u219v22234P244Q25269w27284R292A2B7GCV7HCW7I7J7K7LFDEn"
    "EGCX66C2EB67C368C4696A7MCY6B7N6C7O6D7P6E4SBEDx4TBFDy4UBG4VBH4W4X6FC64Y6G"
    "C74Z6H4a6I4b7Q6J7R4c6K4d9xDOEZ2C9yDP2D9zDQ2E9+2F9/2G4eBKDz2H4fBL2IA1BM2J"
    "4h2K4i2L6LC84j6M2M4k6N2N4l2O7S6O4m2P2QA4DS2RA5DT2SA62TA72U2V4nBO2W4oBP2X"
    "A92Y4q2Z6P4r6Q2a4s2b2cAADU2dAB2eAC2f2g4tBQ2h4u2i4v2j6R4w2k2lAE2mAF2n2o4x"
    "2p4y2q2rAG2s2t4z2u87Cl88898A7TCZ7UCa7V7W8B7X8C7Y6SC9EC6TCA6UCB6V6W7ZCb6X"
    "7a6Y7b6Z8D7c6a4+BRD+4/BSD/50BT51BU52536bCD546cCE55BW566e577d6f7e586g59AH"
    "DVEaAIDWAJDXAKAL5ABXE02x5BBY2yANBZ2z5D2+5E2/6hCF5F6i305G6j315H327f6k5I33"
    "AQDZARDaASAT5JBb345KBc35AV365M376l5N6m385O39AWDbAXAY5PBd3A5Q3B5R3C6n5S3D"
    "AaAb5T3E5U3F8a8b8ECm8F8G8c8H7gCc7hCd7i7j8I7k8J7l6oCGED6pCH6qCI6r6s7mCe6t"
    "CJ6u7o6v8K7p6wBeE1BfE2BgBh6xCK5WBiCL5X6z5Y6+5Z7q6/7r5a705bDcEbDdDeBkE3Ad"
    "BlAeBmAf71CM5c723H5d733I5e3J7s745f3KDgDhBoAhBpAi755g763L5h3MDiBqAj775i3N"
    "8d8e8LCn8M8N8f8O7tCf7uCg7v7w8P7x8Q7yCNEECOCP7zCh78CQ797/7A8R807BE4E5CRBr"
    "CSBs817C825j7D5kE6CTBt837E5l8g8h8SCo8T8U8i8VCiCj8W848X85EF",
};

// Keeps the result in 0..8 for negative input: mod9(-4) is 5, where -4 % 9 alone is -4.
int mod9(int x) { return ((x % 9) + 9) % 9; }

// Every pattern of eight widths 1..6 summing to 17 in cluster K, in
// lexicographic order.
std::vector<uint32_t> candidates(int cluster)
{
    // A depth-first walk tries widths 1 to 6 for the first seven elements, smallest first, and the
    // eighth takes what is left of 17. Values grow from the leftmost element, so the list is in
    // ascending order of packed value. Example: widths 3,1,1,1,1,1,3,6 sum to 17, give 3 - 1 + 1 -
    // 3 = 0, and pack to 0x31111136, a cluster-0 candidate.
    std::vector<uint32_t> list;
    int w[8];
    // self is passed in so that the generic lambda can call itself.
    auto walk = [&](auto &&self, int i, int left) -> void {
        if (i == 7) {
            // The last element must itself be 1 to 6 modules wide.
            if (left < 1 || left > 6)
                return;
            w[7] = left;
            // The bars are the elements at even indexes 0, 2, 4 and 6.
            if (mod9(w[0] - w[2] + w[4] - w[6]) != cluster)
                return;
            uint32_t p = 0;
            // The first width ends up in the top nibble of the eight.
            for (const int width : w)
                p = (p << 4) | static_cast<uint32_t>(width);
            list.push_back(p);
            return;
        }
        // The test v < left leaves at least one module for each later element.
        for (int v = 1; v <= 6 && v < left; ++v) {
            w[i] = v;
            self(self, i + 1, left - v);
        }
    };
    walk(walk, 0, 17);
    return list;
}

int alphabet_index(char c)
{
    // strchr also matches the terminating NUL, so a zero character is checked separately. A
    // character outside the alphabet maps to 0.
    const char *found = std::strchr(ALPHABET, c);
    return found && c ? static_cast<int>(found - ALPHABET) : 0;
}

struct codeword_tables {
    // records[v][0] is v itself, and records[v][1..3] are its patterns in clusters 0, 3 and 6.
    codeword_record records[GF_SIZE];
    // Per cluster index (0, 1, 2): packed adjacent-width sums and value,
    // sorted by sums.
    std::vector<std::pair<uint32_t, int>> by_sums[3];
    // The same in an open hash per cluster, for the probes' lookups at every
    // element (most find nothing): a key is the sums with bit 31 set, 0 an
    // empty slot. Of values whose patterns share their sums the smallest is
    // kept, as the first of them in by_sums.
    static constexpr int SLOTS = 2048;  // a power of two, over twice GF_SIZE
    // Keys start at zero, so every slot is empty until the constructor fills it.
    uint32_t keys[3][SLOTS]{};
    int16_t values[3][SLOTS]{};
    // Takes the top 11 bits of a 32-bit product, so slots fall in 0..2047, matching SLOTS.
    static int slot_of(uint32_t sums) { return static_cast<int>((sums * 0x9E3779B1u) >> 21); }

    codeword_tables()
    {
        for (int k = 0; k < 3; ++k) {
            // Cluster index k holds cluster 3k.
            const std::vector<uint32_t> list = candidates(3 * k);
            const char *packed = PACKED[k];
            for (int v = 0; v < GF_SIZE; ++v) {
                // Characters at alphabet positions 2 and 5 give candidate index 2 * 64 + 5 = 133.
                const size_t index = static_cast<size_t>(alphabet_index(packed[2 * v]) * 64 +
                                                         alphabet_index(packed[2 * v + 1]));
                // An index past the candidate list stores pattern 0.
                const uint32_t pattern = index < list.size() ? list[index] : 0;
                records[v][0] = static_cast<uint32_t>(v);
                records[v][k + 1] = pattern;
                // The sums of all seven adjacent width pairs key the lookup by value.
                by_sums[k].emplace_back(pattern_pair_sums(pattern, 8, 7), v);
            }
            // Sorting orders equal sums by value, so the first of each run is the smallest value.
            std::sort(by_sums[k].begin(), by_sums[k].end());
            for (const auto &[sums, value] : by_sums[k]) {
                // Bit 31 tells a stored key from an empty slot, even when the sums are 0.
                const uint32_t key = sums | 0x80000000u;
                int slot = slot_of(sums);
                // Linear probing. A key already present is left as it is, so the smallest value
                // for those sums stays.
                while (keys[k][slot] != 0 && keys[k][slot] != key)
                    slot = (slot + 1) & (SLOTS - 1);
                if (keys[k][slot] == 0) {
                    keys[k][slot] = key;
                    values[k][slot] = static_cast<int16_t>(value);
                }
            }
        }
    }
};

const codeword_tables &tables()
{
    // The tables are built on first use; a function-local static is initialised once, even under
    // concurrent first calls.
    static const codeword_tables built;
    return built;
}

}  // namespace

uint32_t pattern_pair_sums(uint32_t pattern, int elements, int count)
{
    // Only 2 to 8 elements, keeping 1 to elements - 1 sums, are accepted; anything else gives 0.
    if (elements < 2 || elements > 8 || count < 1 || count > elements - 1)
        return 0;
    const int pairs = elements - 1;
    // low masks the lowest `pairs` nibbles. Shifting the pattern down one nibble lines width i up
    // with width i + 1.
    const uint32_t low = pairs >= 8 ? 0xFFFFFFFFu : (1u << (4 * pairs)) - 1;
    // Nibble by nibble: width i plus width i + 1; no sum reaches 16.
    const uint32_t sums = (pattern >> 4) + (pattern & low);
    // For 0x31111136 and count 7, 0x03111113 + 0x01111136 = 0x04222249, the sums 4,2,2,2,2,4,9. A
    // count of 3 shifts right by 16 bits and keeps 0x422, the first three.
    return sums >> (4 * (pairs - count));
}

// Each record holds a value and its patterns in the three clusters.
const codeword_record *pdf417_codeword_patterns() { return tables().records; }

uint32_t pdf417_pattern_of(int value, int cluster)
{
    // Only clusters 0, 3 and 6 exist. Other clusters, and values outside 0..GF_SIZE - 1, give
    // pattern 0.
    if (value < 0 || value >= GF_SIZE || (cluster != 0 && cluster != 3 && cluster != 6))
        return 0;
    return tables().records[value][cluster / 3 + 1];
}

int pdf417_value_of_sums(uint32_t sums, int cluster)
{
    if (cluster != 0 && cluster != 3 && cluster != 6)
        return -1;
    const codeword_tables &t = tables();
    const int k = cluster / 3;
    const uint32_t key = sums | 0x80000000u;
    // key equals sums ^ bit 31 only when bit 31 of sums is clear; otherwise the OR and the XOR
    // differ.
    if (key != (sums ^ 0x80000000u))
        return -1;  // no sums of seven pairs reach bit 31
    // Probing stops at the matching key or at the first empty slot. For sums shared by several
    // values, this returns the smallest value.
    for (int slot = codeword_tables::slot_of(sums);; slot = (slot + 1) & (codeword_tables::SLOTS - 1)) {
        if (t.keys[k][slot] == key)
            return t.values[k][slot];
        if (t.keys[k][slot] == 0)
            return -1;
    }
}

// Each record is a RAP number from 1 to 52, then its two patterns as six widths in six nibbles:
// 0x221311 reads 2,2,1,3,1,1.
const rap_record micropdf417_rap_patterns[52] = {
    {1, 0x221311, 0x112231}, {2, 0x311311, 0x121231}, {3, 0x312211, 0x122131}, {4, 0x222211, 0x131131},
    {5, 0x213211, 0x131221}, {6, 0x214111, 0x132121}, {7, 0x223111, 0x141121}, {8, 0x313111, 0x141211},
    {9, 0x322111, 0x142111}, {10, 0x412111, 0x133111}, {11, 0x421111, 0x132211}, {12, 0x331111, 0x131311},
    {13, 0x241111, 0x122311}, {14, 0x232111, 0x123211}, {15, 0x231211, 0x124111}, {16, 0x321211, 0x115111},
    {17, 0x411211, 0x114211}, {18, 0x411121, 0x114121}, {19, 0x411112, 0x123121}, {20, 0x321112, 0x123112},
    {21, 0x312112, 0x122212}, {22, 0x311212, 0x122221}, {23, 0x311221, 0x121321}, {24, 0x311131, 0x121411},
    {25, 0x311122, 0x112411}, {26, 0x311113, 0x113311}, {27, 0x221113, 0x113221}, {28, 0x221122, 0x113212},
    {29, 0x221131, 0x113122}, {30, 0x221221, 0x122122}, {31, 0x222121, 0x131122}, {32, 0x312121, 0x131113},
    {33, 0x321121, 0x122113}, {34, 0x231121, 0x113113}, {35, 0x231112, 0x112213}, {36, 0x222112, 0x112222},
    {37, 0x213112, 0x112312}, {38, 0x212212, 0x112321}, {39, 0x212221, 0x111421}, {40, 0x212131, 0x111331},
    {41, 0x212122, 0x111322}, {42, 0x212113, 0x111232}, {43, 0x211213, 0x111223}, {44, 0x211123, 0x111133},
    {45, 0x211132, 0x111124}, {46, 0x211141, 0x111214}, {47, 0x211231, 0x112114}, {48, 0x211222, 0x121114},
    {49, 0x211312, 0x121123}, {50, 0x211321, 0x121132}, {51, 0x211411, 0x112132}, {52, 0x212311, 0x112141},
};

uint32_t rap_pattern_of(int number, int kind)
{
    // kind indexes the record directly, next to the number at index 0. Numbers outside 1..52 and
    // other kinds give 0.
    if (number < 1 || number > 52 || (kind != RAP_LEFT_RIGHT && kind != RAP_CENTRE))
        return 0;
    return micropdf417_rap_patterns[number - 1][kind];
}

// ---------------------------------------------------------------------------
// Entries and record shapes

int entry_cluster(int32_t entry) { return entry < 0 ? -1 : (entry >> 10) & 7; }
// An entry packs the codeword in bits 0-9, the cluster in bits 10-12 and the RAP kind in bits
// 13-14; negative entries mark unread cells. Example: 3 << 10 | 65 is codeword 65 in cluster 3.
int entry_codeword(int32_t entry) { return entry < 0 ? -1 : entry & 0x3FF; }
// Negative entries report kind 255, which no nonnegative entry can give.
int entry_rap_kind(int32_t entry) { return entry < 0 ? 255 : (entry >> 13) & 3; }
bool entry_is_rap(int32_t entry) { return entry >= 0 && (entry & 0x6000) != 0; }

bool entry_is_codeword(int32_t entry)
{
    // A codeword entry has no RAP bits or anything higher, and a value below GF_SIZE.
    return entry >= 0 && (entry & ~0x1FFF) == 0 && entry_codeword(entry) < GF_SIZE;
}

int pdf417_scan_is_micro(const int_array *record)
{
    if (!record || !record->values)
        return 0;
    // Micro records of 3, 4, 6 or 7 entries start with a RAP, while 5-entry records carry it at
    // index 1. Any other length, or no RAP where one is looked for, reads as standard.
    switch (record->length) {
    case 3:
    case 4:
    case 6:
    case 7: return entry_is_rap(record->values[0]) ? 1 : 0;
    case 5: return entry_is_rap(record->values[1]) ? 1 : 0;
    default: return 0;
    }
}

namespace {

// The RAP number shares the low 10 bits with the codeword field.
int rap_number(int32_t entry) { return entry & 0x3FF; }

// (second - first) mod 52 when both entries are RAPs, else -1.
int rap_step(const int_array *record, int first, int second)
{
    // Out-of-range indexes or a non-RAP entry give -1. The result stays in 0..51: from RAP 50 to
    // RAP 6 is (6 - 50) % 52 + 52 = 8.
    if (first >= record->length || second >= record->length)
        return -1;
    const int32_t a = record->values[first], b = record->values[second];
    if (!entry_is_rap(a) || !entry_is_rap(b))
        return -1;
    return ((rap_number(b) - rap_number(a)) % 52 + 52) % 52;
}

// Rounds to the nearest multiple of 8, with halves rounding up: 3 gives 0, 4 gives 8, 12 gives 16.
int round_to_eight(int d) { return ((d + 4) / 8) * 8; }

// Half the step across two RAP columns. The step is taken modulo 52, so
// twice an offset of 32 reads as 12: the answer is the offset whose double
// lies nearest the step on the circle of 52 RAP numbers.
int halved_step(int d)
{
    // Offsets 0, 8, 16, 24 and 32 double to 0, 16, 32, 48 and 12 modulo 52. A step of 15 is 1 from
    // 16, so the answer is 8. Ties keep the smaller offset, since only a strictly smaller distance
    // replaces it.
    int best = -1, best_distance = 52;
    for (int offset = 0; offset <= 32; offset += 8) {
        const int twice = (2 * offset) % 52;
        const int apart = std::abs(d - twice);
        const int distance = std::min(apart, 52 - apart);
        if (distance < best_distance) {
            best_distance = distance;
            best = offset;
        }
    }
    return best;
}

}  // namespace

int pdf417_rap_offset(const int_array *record)
{
    if (!record || !record->values)
        return -1;
    // Lengths 3 and 4 take the step from the first RAP to the last; length 5 takes it from index 1
    // to 4. Lengths 6 and 7 have a centre RAP at c and a right RAP at c + 3: the left-to-right
    // step spans two offsets and is halved, otherwise a single centre step is used,
    // centre-to-right first.
    int d = -1;
    switch (record->length) {
    case 3: d = rap_step(record, 0, 2); break;
    case 4: d = rap_step(record, 0, 3); break;
    case 5: d = rap_step(record, 1, 4); break;
    case 6:
    case 7: {
        const int c = record->length == 6 ? 2 : 3;
        const int across = rap_step(record, 0, c + 3);
        if (across >= 0)
            return halved_step(across);
        d = rap_step(record, c, c + 3);
        if (d < 0)
            d = rap_step(record, 0, c);
        break;
    }
    default: return -1;
    }
    // Example: a 4-entry record from RAP 5 to RAP 13 gives step 8, which rounding keeps at 8. The
    // result is -1 when no pair of RAPs was readable.
    return d < 0 ? -1 : round_to_eight(d);
}

int pdf417_left_rap(const int_array *record, int offset)
{
    if (!record || !record->values)
        return -1;
    switch (record->length) {
    case 3:
    case 4:
    case 6:
    case 7: {
        const int32_t v = record->values[0];
        // The first entry must be a RAP of kind RAP_LEFT_RIGHT, and it gives the number directly.
        return entry_is_rap(v) && entry_rap_kind(v) == RAP_LEFT_RIGHT ? rap_number(v) : -1;
    }
    case 5: {
        const int32_t v = record->values[1];
        if (!entry_is_rap(v) || entry_rap_kind(v) != RAP_CENTRE)
            return -1;
        // The left RAP sits offset numbers before the centre one, wrapped into 1..52. Centre 3
        // with offset 8 gives (3 - 8 - 1) % 52 + 52 = 46, then % 52 + 1 = 47.
        return ((rap_number(v) - offset - 1) % 52 + 52) % 52 + 1;
    }
    default: return -1;
    }
}

// ---------------------------------------------------------------------------
// Descriptors and sizes

symbol_shape shape_of(int32_t descriptor)
{
    const uint32_t d = static_cast<uint32_t>(descriptor);
    symbol_shape s;
    s.micro = d & DESC_MICRO;
    s.composite = d & DESC_COMPOSITE;
    // The micro flag decides which layout is read, since the two layouts put their fields at
    // different shifts and widths.
    if (s.micro) {
        // Micro layout: entries in 3 bits from bit 2 and columns in 3 bits from bit 5, then rows,
        // RAP offset, first RAP and ec in 6 bits each from bits 8, 14, 20 and 26.
        s.entries = static_cast<int>((d >> 2) & 0x7);
        s.columns = static_cast<int>((d >> 5) & 0x7);
        s.rows = static_cast<int>((d >> 8) & 0x3F);
        s.rap_offset = static_cast<int>((d >> 14) & 0x3F);
        s.first_rap = static_cast<int>((d >> 20) & 0x3F);
        s.ec = static_cast<int>((d >> 26) & 0x3F);
    } else {
        // Standard layout: entries in 6 bits from bit 2, columns in 5 from 8, rows in 7 from 13
        // and ec in 10 from 20. These widths hold 34 entries, 30 columns, 90 rows and an ec of
        // 512.
        s.entries = static_cast<int>((d >> 2) & 0x3F);
        s.columns = static_cast<int>((d >> 8) & 0x1F);
        s.rows = static_cast<int>((d >> 13) & 0x7F);
        s.ec = static_cast<int>((d >> 20) & 0x3FF);
    }
    return s;
}

int32_t pdf417_descriptor(int columns, int rows, int ec)
{
    // The entries field is always columns + 4. Example: 4 columns, 32 rows and ec 8 give 8 << 2 |
    // 4 << 8 | 32 << 13 | 8 << 20 = 8651808.
    const uint32_t d = (static_cast<uint32_t>(columns + 4) & 0x3F) << 2 | (static_cast<uint32_t>(columns) & 0x1F) << 8 |
                       (static_cast<uint32_t>(rows) & 0x7F) << 13 | (static_cast<uint32_t>(ec) & 0x3FF) << 20;
    return static_cast<int32_t>(d);
}

int32_t micro_descriptor(int record_length, int columns, int rows, int rap_offset, int first_rap, int ec,
                         bool composite)
{
    // Each field is masked to its width before shifting, so an out-of-range argument wraps within
    // its own field instead of spilling into the next.
    const uint32_t d = DESC_MICRO | (composite ? DESC_COMPOSITE : 0) |
                       (static_cast<uint32_t>(record_length) & 0x7) << 2 |
                       (static_cast<uint32_t>(columns) & 0x7) << 5 | (static_cast<uint32_t>(rows) & 0x3F) << 8 |
                       (static_cast<uint32_t>(rap_offset) & 0x3F) << 14 |
                       (static_cast<uint32_t>(first_rap) & 0x3F) << 20 | (static_cast<uint32_t>(ec) & 0x3F) << 26;
    return static_cast<int32_t>(d);
}

namespace {

constexpr int32_t micro_row(int columns, int rows, int ec, int length, int offset, int first, bool cc)
{
    // Uses the same shifts as micro_descriptor, but as a constexpr so the size table is filled at
    // compile time. Bit 0 is always set, and bit 1 marks CC-A.
    return static_cast<int32_t>(1u | (cc ? 2u : 0u) | static_cast<uint32_t>(length) << 2 |
                                static_cast<uint32_t>(columns) << 5 | static_cast<uint32_t>(rows) << 8 |
                                static_cast<uint32_t>(offset) << 14 | static_cast<uint32_t>(first) << 20 |
                                static_cast<uint32_t>(ec) << 26);
}

}  // namespace

// Columns, rows, error-correction codewords, record length, RAP offset,
// first left RAP, CC-A.
const int32_t micropdf417_sizes[MICRO_SIZE_COUNT] = {
    micro_row(1, 14, 7, 3, 0, 8, false),    micro_row(1, 17, 7, 3, 0, 36, false),
    micro_row(1, 20, 8, 3, 0, 19, false),   micro_row(2, 8, 8, 4, 0, 1, false),
    micro_row(2, 14, 9, 4, 0, 8, false),    micro_row(2, 17, 10, 4, 0, 36, false),
    micro_row(2, 20, 11, 4, 0, 19, false),  micro_row(3, 6, 12, 6, 0, 1, false),
    micro_row(3, 8, 14, 6, 0, 7, false),    micro_row(3, 10, 16, 6, 0, 15, false),
    micro_row(3, 12, 18, 6, 0, 25, false),  micro_row(3, 15, 21, 6, 0, 37, false),
    micro_row(4, 6, 12, 7, 0, 1, false),    micro_row(4, 8, 14, 7, 0, 7, false),
    micro_row(4, 10, 16, 7, 0, 15, false),  micro_row(4, 12, 18, 7, 0, 25, false),
    micro_row(4, 15, 21, 7, 0, 37, false),  micro_row(1, 11, 7, 3, 8, 1, false),
    micro_row(1, 24, 8, 3, 8, 9, false),    micro_row(1, 28, 8, 3, 8, 25, false),
    micro_row(2, 11, 9, 4, 8, 1, false),    micro_row(2, 23, 13, 4, 8, 9, false),
    micro_row(2, 26, 15, 4, 8, 27, false),  micro_row(3, 26, 32, 6, 8, 1, false),
    micro_row(3, 32, 38, 6, 8, 21, false),  micro_row(4, 26, 32, 7, 8, 1, false),
    micro_row(4, 32, 38, 7, 8, 21, false),  micro_row(3, 20, 26, 6, 16, 1, false),
    micro_row(3, 38, 44, 6, 16, 15, false), micro_row(4, 20, 26, 7, 16, 1, false),
    micro_row(4, 38, 44, 7, 16, 15, false), micro_row(3, 44, 50, 6, 24, 1, false),
    micro_row(4, 44, 50, 7, 24, 1, false),  micro_row(4, 4, 8, 7, 24, 47, false),
    micro_row(2, 5, 4, 4, 32, 39, true),    micro_row(2, 6, 4, 4, 32, 1, true),
    micro_row(2, 7, 5, 4, 32, 32, true),    micro_row(2, 8, 5, 4, 32, 8, true),
    micro_row(2, 9, 6, 4, 32, 14, true),    micro_row(2, 10, 6, 4, 32, 43, true),
    micro_row(2, 12, 7, 4, 32, 20, true),   micro_row(3, 4, 4, 5, 32, 11, true),
    micro_row(3, 5, 5, 5, 32, 1, true),     micro_row(3, 6, 6, 5, 32, 5, true),
    micro_row(3, 7, 7, 5, 32, 15, true),    micro_row(3, 8, 7, 5, 32, 21, true),
    micro_row(4, 3, 4, 7, 32, 40, true),    micro_row(4, 4, 5, 7, 32, 43, true),
    micro_row(4, 5, 6, 7, 32, 46, true),    micro_row(4, 6, 7, 7, 32, 34, true),
    micro_row(4, 7, 8, 7, 32, 29, true),
};

int pdf417_micro_size_index(int record_length, int rap_offset, int left_rap)
{
    // The first row wins whose record length and RAP offset match and whose range first_rap ..
    // first_rap + rows - 1 holds left_rap. Example: 4 entries, offset 0 and left RAP 10 skip row 3
    // (RAPs 1 to 8) and match row 4 (RAPs 8 to 21).
    for (int i = 0; i < MICRO_SIZE_COUNT; ++i) {
        const symbol_shape s = shape_of(micropdf417_sizes[i]);
        if (s.entries == record_length && s.rap_offset == rap_offset && s.first_rap <= left_rap &&
            left_rap < s.first_rap + s.rows)
            return i;
    }
    return -1;
}

bool shape_is_valid(const symbol_shape &s)
{
    if (s.micro) {
        // A micro shape is valid only if it equals a table row in every field except the composite
        // flag.
        for (const int32_t size : micropdf417_sizes) {
            const symbol_shape t = shape_of(size);
            if (t.entries == s.entries && t.columns == s.columns && t.rows == s.rows && t.ec == s.ec &&
                t.rap_offset == s.rap_offset && t.first_rap == s.first_rap)
                return true;
        }
        return false;
    }
    // A standard shape needs 1 to 30 columns with entries = columns + 4, 3 to 90 rows, ec a power
    // of two from 2 to 512, at most 928 cells, and fewer ec codewords than cells. Example: 4
    // columns by 32 rows with ec 8 passes, with 128 cells against 8.
    const bool ec_power = s.ec >= 2 && s.ec <= 512 && (s.ec & (s.ec - 1)) == 0;
    return s.columns >= 1 && s.columns <= 30 && s.entries == s.columns + 4 && s.rows >= 3 && s.rows <= 90 &&
           ec_power && s.columns * s.rows <= 928 && s.ec < s.columns * s.rows;
}

}  // namespace kestrel
