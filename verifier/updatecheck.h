// Check for Updates: the maker's version file fetched over HTTP(S), kept
// as the update file, and compared with the program's own version. Nothing
// fetched is ever run; the operator is only told what the server says.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "Version.h"

// [Version] of the update file; -1 for a key that is absent or no number.
struct TUpdateVersion {
    int Major = -1;
    int Minor = -1;
    int BuildID = -1;
    int BuildTime = -1;
};
TUpdateVersion ReadUpdateIni(const QString &file);
// "%d.%d.%d" of the first three numbers.
QString ShortVersionText(const TUpdateVersion &version);
QString ShortVersionText(const TVersionNumbers &version);

// What the server answered: Reached is false when no HTTP answer came.
struct TUpdateAnswer {
    bool Reached = false;
    int Status = 0;
    QByteArray Body;
    QString ErrorText;
};
TUpdateAnswer FetchVersionFile(const QUrl &address, int timeoutMs);

// Keeps a successful answer as the update file and says what it means;
// a failed check leaves no update file behind to be taken for an answer.
QString UpdateCheckMessage(const TUpdateAnswer &answer, const QString &updateFile, const TVersionNumbers &own);

// The address of the maker's version file (tests point it elsewhere; empty
// restores the maker's).
void SetVersionFileAddress(const QUrl &address);
QUrl VersionFileAddress();

// The Check for Updates command of the main window.
void CheckForUpdatesCommand();
void ConnectUpdateCheckCommand();
