// The entries of the built "lookup.qmx" as a host calls them, with buffers
// of exactly the interface's sizes.
#include "qmx_loader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

std::string Settings(const QTemporaryDir &dir, const QByteArray &ini)
{
    QFile items(dir.filePath(QStringLiteral("items.csv")));
    EXPECT_TRUE(items.open(QIODevice::WriteOnly));
    items.write("code,name\r\nABC,Alpha\r\nLONG," + QByteArray(300, 'x') + "\r\n");
    items.close();
    const QString path = dir.filePath(QStringLiteral("lookup.ini"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Database]\r\nLocalFileName=" + dir.filePath(QStringLiteral("items.csv")).toUtf8()
               + "\r\nLookupField=code\r\n[ProdFields]\r\nname=1\r\n[Fenwick]\r\nFieldNamesInFirstRecord=1\r\n" + ini);
    return path.toStdString();
}

TEST(LookupEntries, ClassicEntryAnswersAndFailsAsHostsExpect)
{
    const qmxtest::QmxLibrary lookup("lookup");
    ASSERT_TRUE(lookup.has_classic());
    ASSERT_TRUE(lookup.has_configure());
    EXPECT_FALSE(lookup.has_extended());
    QTemporaryDir dir;
    const std::string ini = Settings(dir, "[Parsing.C39]\r\nEnabled=0\r\n");
    EXPECT_EQ(lookup.configure(pcaLoadSettings, ini.c_str()), 0);
    EXPECT_EQ(lookup.configure(pcaShowDialog, ini.c_str()), 0);
    EXPECT_EQ(lookup.configure(7, ini.c_str()), -1);

    struct Case {
        int symbology;
        const char *data;
        int result;
        const char *description, *output;
    };
    const Case cases[] = {
        {4, "ABC", 1, "Lookup", "Alpha"},
        {4, "abc", -1, "Lookup", "abc:Not Found"},
        // A symbology whose lookup is off gives an empty key, never found.
        {1, "ABC", -1, "Lookup", ":Not Found"},
        // PDF417 is not looked up: both texts stay as the host passed them.
        {8, "ABC", 0, "host desc", "host out"},
        {-1, "ABC", 0, "host desc", "host out"},
    };
    for (const Case &c : cases) {
        const qmxtest::Call call = lookup.classic(c.symbology, c.data, "host desc", "host out");
        EXPECT_EQ(call.result, c.result) << c.data << " " << c.symbology;
        EXPECT_EQ(call.description, c.description);
        EXPECT_EQ(call.output, c.output);
    }
    // A result longer than a plug-in text is cut to 255 characters.
    EXPECT_EQ(lookup.classic(4, "LONG").output, std::string(255, 'x'));

    // A format that does not fit the seven texts fails the code and says
    // why, in the plug-in's texts: never an answer without a word.
    const std::string bad = Settings(dir, "[Returns]\r\nFormatFound=%d\r\n");
    EXPECT_EQ(lookup.configure(pcaLoadSettings, bad.c_str()), 0);
    const qmxtest::Call call = lookup.classic(4, "ABC", "host desc", "host out");
    EXPECT_EQ(call.result, -1);
    EXPECT_EQ(call.description, "Lookup");
    EXPECT_EQ(call.output.rfind("The lookup's result format \"%d\" cannot be applied: the lookup gives texts", 0), 0u)
        << call.output;
}

}  // namespace
