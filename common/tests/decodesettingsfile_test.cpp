// The decode settings file every program hands to the core: a bare name
// lies in the program folder, whatever the working folder; a file the core
// cannot start on is named with the reason.
#include "DecodeSettingsFile.h"

#include <kestrel.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(DecodeSettingsFile, BareNamesLieInTheProgramFolder)
{
    const QString program = QStringLiteral("/opt/qelvar/bin/");
    const struct {
        const char *setting;
        QString path;
    } cases[] = {
        {"tessera.ini", program + QStringLiteral("tessera.ini")},
        {"online.ini", program + QStringLiteral("online.ini")},
        {"/etc/qelvar/tessera.ini", QStringLiteral("/etc/qelvar/tessera.ini")},
        // A folder part, however short, is the user's own choice.
        {"./tessera.ini", QStringLiteral("./tessera.ini")},
        {"sub/tessera.ini", QStringLiteral("sub/tessera.ini")},
        {"", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeSettingsFile(QString::fromLatin1(c.setting), program), c.path) << c.setting;
}

TEST(DecodeSettingsFile, FailureNamesTheFileAndWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("tessera.ini"));
    const QString old = dir.filePath(QStringLiteral("old.ini"));
    const QString missing = dir.filePath(QStringLiteral("missing.ini"));
    for (const auto &[path, text] :
         {std::pair{good, "[Version]\nfileformat=4\n"}, {old, "[Version]\nfileformat=3\n"}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The core's own answers to each file.
    EXPECT_EQ(tessera_init(QFile::encodeName(good).constData(), nullptr, nullptr, nullptr, nullptr), 0);
    const int refused = tessera_init(QFile::encodeName(old).constData(), nullptr, nullptr, nullptr, nullptr);
    const int absent = tessera_init(QFile::encodeName(missing).constData(), nullptr, nullptr, nullptr, nullptr);
    const int folder = tessera_init(QFile::encodeName(dir.path()).constData(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(refused, 0);
    EXPECT_NE(absent, 0);
    EXPECT_NE(folder, 0);

    const struct {
        QString path;
        int result;
        QString why;
    } cases[] = {
        {missing, absent, QStringLiteral("no such file")},
        {old, refused, QStringLiteral("not a decode settings file of format 4")},
        {dir.path(), folder, QStringLiteral("a folder, not a file")},
        {good, TESSERA_INIT_SYMBOLOGY_FAILED, QStringLiteral("a symbology failed to start")},
        {good, TESSERA_OUT_OF_MEMORY, QStringLiteral("out of memory")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeSettingsFailure(c.path, c.result),
                  QStringLiteral("decode settings \"%1\": %2").arg(c.path, c.why));
}

}  // namespace
