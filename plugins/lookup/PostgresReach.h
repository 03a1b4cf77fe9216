// How the lookup reaches a PostgreSQL server so that its password, and the
// records it looks up, go to and come from the database server alone, never
// from a program another user started at the server's port while the
// server was stopped, restarting or not yet up.
//   - A Unix socket (a host that is a folder, or no host: the default
//     folder): the program listening there is asked its user on a
//     connection of our own, and the driver's connection must meet the same
//     user (libpq's requirepeer).
//   - TLS with the server's certificate verified ("SSL Mode=verify-full"):
//     the certificate tells the server.
//   - A TCP address of this computer: the kernel's socket tables name the
//     user of every socket listening at the port; the connection goes to
//     the one address that was checked (hostaddr), not to another address
//     the host name may also have.
//   - Another computer, without a verified certificate: nothing secret is
//     sent there (a connection with a password is refused).
// The server's user counts when it is the database's own account ("Server
// Account=", "postgres" when not named), root or the operator himself.
// libpq before 16 cannot refuse a request for the password in clear text
// (require_auth): these checks stand in its place on every version.
#pragma once

#include <QString>

#include <string>

struct DriverSettings;

struct PostgresReach {
    QString host;     // the host the driver is given
    QString options;  // the driver's connect options ("key=value;...")
    std::string refusal;
};

// The server's user is asked of the kernel now; a name that resolves is
// resolved now. Only the socket check is left to the driver's own
// connection (requirepeer), so a TCP server on this computer that stops
// and is replaced between this judgement and the driver's connection (a
// few milliseconds) is not caught.
PostgresReach ReachPostgres(const DriverSettings &settings);
