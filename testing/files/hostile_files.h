// The files a setting may name that no reader may hang on or read without
// end: an endless device, a FIFO nobody writes, a folder, a file longer
// than the reader's size limit and one with a line longer than its line
// limit. A test folder runs each of its readers over this table and expects
// a refusal whose message holds `reason`, with no hang.
#pragma once

#include "fileread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qvtest {

struct HostileFile {
    std::string what;
    std::string path;
    std::string reason;  // a text the refusal's message holds
};

// Makes the files in `folder` (which exists). The long file is sparse, so
// that even a limit of many megabytes costs no disk and no time.
inline std::vector<HostileFile> HostileFiles(const std::string &folder, const qvread::Limits &limits = {})
{
    const std::string fifo = folder + "/fifo", dir = folder + "/folder", big = folder + "/big.txt",
                      wide = folder + "/wide.txt";
    ::mkfifo(fifo.c_str(), 0600);
    ::mkdir(dir.c_str(), 0700);
    if (FILE *f = std::fopen(big.c_str(), "wb")) {
        std::fclose(f);
        if (::truncate(big.c_str(), static_cast<off_t>(limits.maxBytes + 1)) != 0)
            std::remove(big.c_str());
    }
    if (limits.maxLine > 0) {
        if (FILE *f = std::fopen(wide.c_str(), "wb")) {
            const std::string line(limits.maxLine + 1, '1');
            std::fputs("[Section]\n", f);
            std::fwrite(line.data(), 1, line.size(), f);
            std::fputs("\n", f);
            std::fclose(f);
        }
    }
    std::vector<HostileFile> files{
        {"an endless device", "/dev/zero", "not a regular file"},
        {"a FIFO nobody writes", fifo, "not a regular file"},
        {"a folder", dir, "Is a directory"},
        {"a file over the size limit", big, "longer than"},
    };
    if (limits.maxLine > 0)
        files.push_back({"a line over the line limit", wide, "line 2 is longer than"});
    return files;
}

}  // namespace qvtest
