// A size the kernel keeps for this process, read from /proc/self/status
// (e.g. "VmRSS:" the resident size now, "VmHWM:" its peak), in bytes.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

inline size_t ProcStatusBytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == field) {
            size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}
