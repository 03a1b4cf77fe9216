// Comma text: items split at commas and blanks, quoted items keeping them,
// and the text ending at a zero byte (a stored scan's plug-in results block
// ends in one) rather than the split never ending.
#include "CommaText.h"

#include <gtest/gtest.h>

TEST(CommaText, SplitsAndEndsAtAZeroByte)
{
    const struct {
        const char *name;
        QString text;
        QStringList items;
    } cases[] = {
        {"plain and quoted",
         QStringLiteral("a,\"b c\",\"say \"\"hi\"\"\""),
         {QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("say \"hi\"")}},
        {"blanks separate", QStringLiteral("a b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"a trailing comma", QStringLiteral("a,"), {QStringLiteral("a"), QString()}},
        {"ended by a zero",
         QStringLiteral("Code,\"A=1\"") + QChar(u'\0'),
         {QStringLiteral("Code"), QStringLiteral("A=1")}},
        {"nothing after the zero", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b,c"), {QStringLiteral("a")}},
        {"a zero first", QString(QChar(u'\0')) + QStringLiteral("a"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitCommaText(c.text), c.items);
    }
    const QStringList round = {QStringLiteral("x, y"), QStringLiteral("\"q\""), QStringLiteral("z")};
    EXPECT_EQ(SplitCommaText(CommaText(round)), round);
}
