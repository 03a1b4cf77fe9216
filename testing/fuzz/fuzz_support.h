// Support of the fuzz targets whose parsers read a file by name: the input's
// bytes as a file of this process in the memory file system, and the check
// that stops a run with a message when a parser breaks its own promise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace qvfuzz {

// "/dev/shm/<name>_<pid><suffix>" (the temporary folder when there is no
// /dev/shm): one per process, so parallel runs do not meet.
inline std::string ScratchPath(const std::string &name, const std::string &suffix = {})
{
    const char *folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + '/' + name + '_' + std::to_string(::getpid()) + suffix;
}

// Writes the bytes as the whole file; false when it cannot be written.
inline bool WriteFile(const std::string &path, const uint8_t *data, size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// A broken promise: libFuzzer keeps the input that led here.
[[noreturn]] inline void Fail(const std::string &what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

}  // namespace qvfuzz
