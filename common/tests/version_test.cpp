#include "Version.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(Version, ComparesMajorMinorAndReleaseOnly)
{
    struct Case {
        TVersionNumbers a, b;
        int sign;
    };
    const Case cases[] = {
        {{2, 1, 3, 9}, {2, 1, 3, 1}, 0},
        {{2, 1, 4, 0}, {2, 1, 3, 9}, 1},
        {{2, 0, 9, 9}, {2, 1, 0, 0}, -1},
        {{3, 0, 0, 0}, {2, 9, 9, 9}, 1},
        {{-1, -1, -1, -1}, {2, 1, 0, 0}, -1},
    };
    for (const Case &c : cases) {
        const int result = CompareVersionNumbers(c.a, c.b);
        // Only the sign of the comparison is checked, so any positive or negative magnitude
        // passes.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

TEST(Version, ParsesVersionTexts)
{
    const TVersionNumbers v = ParseVersionNumbers(QStringLiteral("4.12.3.77"));
    EXPECT_EQ(v.Major, 4);
    EXPECT_EQ(v.Minor, 12);
    EXPECT_EQ(v.Release, 3);
    EXPECT_EQ(v.Build, 77);
    const TVersionNumbers shortText = ParseVersionNumbers(QStringLiteral("2.1"));
    EXPECT_EQ(shortText.Release, 0);
    EXPECT_EQ(ParseVersionNumbers(QStringLiteral("none")).Major, -1);
}

TEST(Version, WritesTheProgramsOwnVersion)
{
    const TVersionNumbers own = OwnVersionNumbers();
    EXPECT_GE(own.Major, 0);
    EXPECT_EQ(OwnVersionText(5), QString());
    EXPECT_EQ(OwnVersionText(0), QString());
    EXPECT_EQ(OwnVersionText(2), QStringLiteral("%1.%2").arg(own.Major).arg(own.Minor));
    EXPECT_EQ(OwnVersionText(4), QStringLiteral(QV_VERSION_TEXT));
}

TEST(Version, OnlyTheRunningProgramHasNumbers)
{
    int argc = 1;
    char name[] = "version_test";
    char *argv[] = {name, nullptr};
    // The application object must exist before applicationFilePath can name the running
    // executable.
    QCoreApplication app(argc, argv);
    EXPECT_EQ(GetVersionNumbers(QCoreApplication::applicationFilePath()).Major, OwnVersionNumbers().Major);
    EXPECT_EQ(GetVersionNumbers(QStringLiteral("/bin/sh")).Major, -1);
    // Each field of /bin/sh reads as -1, so "%d.%d" formats to "-1.-1".
    EXPECT_EQ(VersionText(QStringLiteral("/bin/sh"), QStringLiteral("%d.%d")), QStringLiteral("-1.-1"));
    EXPECT_EQ(VersionText(QCoreApplication::applicationFilePath(), QStringLiteral("%d.%d.%d.%d")),
              QStringLiteral(QV_VERSION_TEXT));
}
