// README as a new user reads it and types its commands: a pointer to
// another of its sections points the way that section lies, and the
// recipe of a virtual display with its screen kept in a folder makes that
// folder first (Xvfb makes none and does not start without it).
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString Readme()
{
    QFile readme(QStringLiteral(QV_SOURCE_DIR "/README.md"));
    return readme.open(QIODevice::ReadOnly) ? QString::fromUtf8(readme.readAll()) : QString();
}

}  // namespace

TEST(Readme, PointersToItsSectionsPointTheWayTheSectionLies)
{
    const QString text = Readme();
    ASSERT_FALSE(text.isEmpty());
    // Where each section's heading stands.
    QMap<QString, qsizetype> headings;
    for (const QRegularExpressionMatch &heading :
         QRegularExpression(QStringLiteral("^#+ (.+)$"), QRegularExpression::MultilineOption).globalMatch(text))
        headings.insert(heading.captured(1).trimmed(), heading.capturedStart());
    int pointers = 0;
    for (const QRegularExpressionMatch &pointer :
         QRegularExpression(QStringLiteral("\"([^\"]+)\"\\s+(above|below)\\b")).globalMatch(text)) {
        const QString section = pointer.captured(1);
        if (!headings.contains(section))
            continue;
        ++pointers;
        const bool below = headings.value(section) > pointer.capturedStart();
        EXPECT_EQ(pointer.captured(2), below ? QStringLiteral("below") : QStringLiteral("above"))
            << pointer.captured(0).toStdString();
    }
    EXPECT_GT(pointers, 0);
}

TEST(Readme, TheVirtualDisplayRecipeMakesItsScreenFolderFirst)
{
    const QString text = Readme();
    int recipes = 0;
    for (const QRegularExpressionMatch &span : QRegularExpression(QStringLiteral("`([^`]*)`")).globalMatch(text)) {
        const QRegularExpressionMatch fbdir =
            QRegularExpression(QStringLiteral("-fbdir (\\S+)")).match(span.captured(1));
        if (!fbdir.hasMatch())
            continue;
        ++recipes;
        const qsizetype made = span.captured(1).indexOf(QStringLiteral("mkdir -p ") + fbdir.captured(1));
        EXPECT_TRUE(made >= 0 && made < span.captured(1).indexOf(QStringLiteral("Xvfb")))
            << span.captured(1).toStdString();
    }
    EXPECT_GT(recipes, 0);
}
