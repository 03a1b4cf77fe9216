// Options and files on a command line where "/" starts both.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CommandLineWords.h"

TEST(CommandLineWords, OptionsAndFiles)
{
    QTemporaryDir dir;
    const QString dashFile = dir.filePath(QStringLiteral("-odd.bpc"));
    QFile f(dashFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct Case {
        QString word;
        bool option;
    };
    const Case cases[] = {
        {QStringLiteral("/P"), true},
        {QStringLiteral("/S3"), true},
        {QStringLiteral("-P"), true},
        {QStringLiteral("-S3"), true},
        {QStringLiteral("/home/op/scan.bpc"), false},  // a further "/": a path
        {QStringLiteral("scan.bpc"), false},
        {QStringLiteral("-"), false},
        {dashFile, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsCommandLineOptionWord(c.word), c.option) << c.word.toStdString();
    // A "-" word naming an existing file in the working folder is that file.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_FALSE(IsCommandLineOptionWord(QStringLiteral("-odd.bpc")));
    QDir::setCurrent(previous);
}
