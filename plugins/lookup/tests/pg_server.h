// A PostgreSQL server for the tests: initdb in a temporary folder, started on
// loopback at a port of this process's own, stopped and removed at the end.
// The server refuses to run as root, so as root it runs as "postgres".
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace lookup_test {

class PgServer {
public:
    PgServer()
    {
        bin_ = FindBin();
        if (bin_.empty())
            return;
        char pattern[] = "/tmp/qvlookup-pg-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        dir_ = pattern;
        port_ = 21000 + static_cast<int>(getpid() % 20000);
        const bool root = geteuid() == 0;
        as_ = root ? "runuser -u postgres -- " : "";
        if (root && Run("chown postgres " + dir_) != 0)
            return;
        const std::string data = dir_ + "/data";
        if (Run(as_ + bin_ + "/initdb -D " + data + " -A trust -U postgres --no-sync -E UTF8 >" + dir_
                + "/initdb.log 2>&1")
            != 0)
            return;
        const std::string options = "-h 127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_ + " -c fsync=off";
        started_ = Run(as_ + bin_ + "/pg_ctl -D " + data + " -o \"" + options + "\" -w -l " + dir_
                       + "/server.log start >/dev/null 2>&1")
                   == 0;
    }
    ~PgServer()
    {
        if (started_)
            Run(as_ + bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop >/dev/null 2>&1");
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    bool started() const { return started_; }
    int port() const { return port_; }
    // The folder of its Unix socket.
    const std::string &socketFolder() const { return dir_; }
    std::string why() const
    {
        return bin_.empty() ? "no PostgreSQL server installed" : "the server did not start in " + dir_;
    }

private:
    static int Run(const std::string &command) { return std::system(command.c_str()); }
    static std::string FindBin()
    {
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
            if (std::filesystem::exists(entry.path() / "bin" / "initdb"))
                return (entry.path() / "bin").string();
        return {};
    }

    std::string bin_, dir_, as_;
    int port_ = 0;
    bool started_ = false;
};

// The one server of a test process (each server takes the port its
// process's id gives).
inline PgServer &Postgres()
{
    static PgServer server;
    return server;
}

}  // namespace lookup_test
