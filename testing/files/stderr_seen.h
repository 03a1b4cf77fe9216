// What a program part writes to standard error (a warning said once, a
// refusal) while the object lives: fd 2 goes to a temporary file, and
// Text() gives what reached it so far.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qvtest {

class StandardErrorSeen {
public:
    StandardErrorSeen()
    {
        std::fflush(stderr);
        char name[] = "/tmp/stderr-seen-XXXXXX";
        file_ = ::mkstemp(name);
        if (file_ >= 0)
            ::unlink(name);
        saved_ = ::dup(2);
        if (file_ >= 0)
            ::dup2(file_, 2);
    }
    ~StandardErrorSeen()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
        if (file_ >= 0)
            ::close(file_);
    }
    StandardErrorSeen(const StandardErrorSeen &) = delete;
    StandardErrorSeen &operator=(const StandardErrorSeen &) = delete;

    std::string Text() const
    {
        std::fflush(stderr);
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(file_, buffer, sizeof buffer, at);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
            at += got;
        }
        return text;
    }

private:
    int file_ = -1;
    int saved_ = -1;
};

}  // namespace qvtest
