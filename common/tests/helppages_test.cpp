// Every help page a program asks for is one its help folder holds: F1 on a
// window whose page is missing does nothing at all. The programs' sources
// are read for the help keywords they give (a window's keyword, a page
// opened by name) and for the contents page (Help > Contents, and F1 on a
// window without a keyword); a program's help folder is the "help" folder
// nearest above its source.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "helprouting.h"

namespace {

const QString kSource = QStringLiteral(QV_SOURCE_DIR);

struct THelpUse {
    QString Source;  // relative to the source tree
    QString Page;
};

// The text without its comments: a page named in a comment is not asked for.
QString WithoutComments(const QString &text)
{
    static const QRegularExpression comments(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString code = text;
    return code.remove(comments);
}

// The pages a source asks for: a literal page in a keyword given to a
// window or to the help router, and the contents page where help opens
// without a keyword.
QStringList PagesAskedFor(const QString &code)
{
    static const QRegularExpression keyword(
        QStringLiteral(R"((?:SetHelpKeyword|RouteHelpCommand)\s*\([^;]*?"([^"#]*\.html)[#"])"));
    static const QRegularExpression contents(
        QStringLiteral(R"(\bHELP_CONTENTS\b|\bHELP_FINDER\b|\bShowHelpForActiveWindow\s*\()"));
    QStringList pages;
    for (QRegularExpressionMatchIterator i = keyword.globalMatch(code); i.hasNext();)
        pages << i.next().captured(1);
    if (contents.match(code).hasMatch())
        pages << QString::fromLatin1(kHelpIndexPage);
    return pages;
}

TEST(HelpPagesOfThePrograms, ThePatternsFindTheKeywordsAsTheyAreWritten)
{
    EXPECT_EQ(PagesAskedFor(QStringLiteral(R"(SetHelpKeyword(this, QStringLiteral("calibration.html"));)")),
              QStringList{QStringLiteral("calibration.html")});
    EXPECT_EQ(PagesAskedFor(QStringLiteral(R"(SetHelpKeyword(form,
        QStringLiteral("setup.html#") + page);)")),
              QStringList{QStringLiteral("setup.html")});
    EXPECT_EQ(PagesAskedFor(QStringLiteral(R"(help->RouteHelpCommand(HELP_KEY, "lookup.html#top", callHelp);)")),
              QStringList{QStringLiteral("lookup.html")});
    EXPECT_EQ(PagesAskedFor(QStringLiteral("help->RouteHelpCommand(HELP_CONTENTS, QString(), callHelp);")),
              QStringList{QStringLiteral("index.html")});
    EXPECT_EQ(
        PagesAskedFor(WithoutComments(QStringLiteral("// names its page (\"readerinfo.html\")\n"
                                                     "RouteHelpCommand(HELP_KEY, HelpKeyword(this), callHelp);"))),
        QStringList());
}

// The help folder of a source: the nearest "help" folder in its own folder
// or above it, inside the source tree.
QString HelpFolderOf(const QString &source)
{
    for (QDir folder = QFileInfo(source).absoluteDir(); folder.absolutePath().startsWith(kSource);) {
        if (folder.exists(QStringLiteral("help")))
            return folder.filePath(QStringLiteral("help"));
        if (!folder.cdUp())
            break;
    }
    return QString();
}

TEST(HelpPagesOfThePrograms, EveryPageAskedForIsInTheProgramsHelpFolder)
{
    const QDir root(kSource);
    // The router itself names no page of a program; tests and the build
    // folders are not programs.
    const QSet<QString> skipped = {QStringLiteral("tests"), QStringLiteral(".git"), QStringLiteral("helprouting.cpp"),
                                   QStringLiteral("helprouting.h")};
    QList<THelpUse> uses;
    QDirIterator files(kSource, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QStringList parts = root.relativeFilePath(path).split(u'/');
        bool skip = false;
        for (const QString &part : parts)
            skip = skip || skipped.contains(part) || part.startsWith(QStringLiteral("build"));
        if (skip)
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        for (const QString &page : PagesAskedFor(WithoutComments(QString::fromUtf8(file.readAll()))))
            uses.append({root.relativeFilePath(path), page});
    }

    // The scan sees the programs that use help: each of them asks for
    // pages of its own and for its contents.
    QSet<QString> folders;
    for (const THelpUse &use : uses) {
        const QString folder = HelpFolderOf(root.filePath(use.Source));
        folders.insert(root.relativeFilePath(folder));
        EXPECT_FALSE(folder.isEmpty()) << use.Source.toStdString() << " asks for " << use.Page.toStdString()
                                       << " but has no help folder";
        if (folder.isEmpty())
            continue;
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath(use.Page)).isFile())
            << use.Source.toStdString() << " asks for " << use.Page.toStdString() << ", which "
            << root.relativeFilePath(folder).toStdString() << " does not hold";
    }
    EXPECT_TRUE(folders.contains(QStringLiteral("verifier/help")));
    EXPECT_TRUE(folders.contains(QStringLiteral("pharmacode/help")));
    EXPECT_GE(uses.size(), 20);
}

}  // namespace
