// Version numbers of the suite's programs. The build gives every program
// its version (QV_VERSION_TEXT, "2.1.0.0"); files on Linux carry no version
// block, so only the running program has numbers.
#pragma once

#include <QString>

struct TVersionNumbers {
    int Major = -1;
    int Minor = -1;
    int Release = -1;
    int Build = -1;
};

// "2.1.0.0" as numbers; missing parts are 0, all -1 when the text holds no
// number.
TVersionNumbers ParseVersionNumbers(const QString &text);

// The running program's version from the build.
TVersionNumbers OwnVersionNumbers();

// The version of a file: the build's numbers for the running program's own
// file, all -1 for any other file.
TVersionNumbers GetVersionNumbers(const QString &file);

// Major difference, else Minor, else Release; Build is not compared.
int CompareVersionNumbers(const TVersionNumbers &a, const TVersionNumbers &b);

// The format applied to Major, Minor, Release and Build of the file.
QString VersionText(const QString &file, const QString &format);

// The running program's version with 1 to 4 parts ("%d" ... "%d.%d.%d.%d");
// empty for any other count.
QString OwnVersionText(int parts);
