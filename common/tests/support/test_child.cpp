// A child program for the tests of ExecuteCaptured.
//   interleave N   N numbered lines, alternately on standard output and error
//   stdin          reads standard input to its end, reports the byte count
//   sleep          never ends by itself
//   spawn-sleep    starts a grandchild that keeps the output open, then sleeps
//   escape         starts two sleepers in sessions of their own, one of them
//                  through a parent that ends at once; writes "sleepers A B"
//                  and sleeps
//   exit K         writes "bye" and ends with code K
//   cwd            writes its working folder
//   args ...       writes each argument on a line of its own
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void WriteAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            std::exit(90);
        done += static_cast<size_t>(n);
    }
}

[[noreturn]] void SleepForever()
{
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "interleave" && argc > 2) {
        const long lines = std::strtol(argv[2], nullptr, 10);
        for (long i = 0; i < lines; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%c %07ld ................................\n", i % 2 ? 'e' : 'o', i);
            WriteAll(i % 2 ? 2 : 1, line);
        }
        return 0;
    }
    if (mode == "stdin") {
        char buffer[4096];
        long total = 0;
        ssize_t n;
        while ((n = ::read(0, buffer, sizeof buffer)) > 0)
            total += n;
        WriteAll(1, "read " + std::to_string(total) + " bytes\n");
        return 3;
    }
    if (mode == "sleep")
        SleepForever();
    if (mode == "spawn-sleep") {
        if (::fork() == 0)
            SleepForever();
        WriteAll(1, "spawned\n");
        SleepForever();
    }
    if (mode == "escape") {
        const pid_t own = ::fork();
        if (own == 0) {
            ::setsid();
            SleepForever();
        }
        int pipe[2];
        if (::pipe(pipe) != 0)
            return 5;
        const pid_t parent = ::fork();
        if (parent == 0) {
            const pid_t orphan = ::fork();
            if (orphan == 0) {
                ::setsid();
                SleepForever();
            }
            WriteAll(pipe[1], std::to_string(orphan) + "\n");
            ::_exit(0);
        }
        ::close(pipe[1]);
        ::waitpid(parent, nullptr, 0);
        char orphan[32] = {};
        if (::read(pipe[0], orphan, sizeof orphan - 1) <= 0)
            return 6;
        WriteAll(1, "sleepers " + std::to_string(own) + " " + orphan);
        SleepForever();
    }
    if (mode == "exit" && argc > 2) {
        WriteAll(1, "bye\n");
        return std::atoi(argv[2]);
    }
    if (mode == "cwd") {
        char folder[4096];
        if (!::getcwd(folder, sizeof folder))
            return 4;
        WriteAll(1, std::string(folder) + "\n");
        return 0;
    }
    if (mode == "args") {
        for (int i = 2; i < argc; ++i)
            WriteAll(1, std::string(argv[i]) + "\n");
        return 0;
    }
    return 2;
}
