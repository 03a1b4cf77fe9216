// The refusal of paths that a settings file cannot keep, against the
// settings file itself: a path passes exactly when it reads back unchanged.
#include "IniFiles.h"
#include "SettingsPath.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// Each path is checked both ways: the characters named and the message must agree with a real
// write and read back through the settings file, so a path passes exactly when it survives the
// trip.
TEST(SettingsPath, APathIsRefusedExactlyWhenTheSettingsFileWouldChangeIt)
{
    struct Case {
        QString path;
        QString refused;  // the characters named, empty when kept
    };
    const Case cases[] = {
        {QStringLiteral("/home/op/jobs/"), {}},
        {QString(), {}},
        {QStringLiteral("/home/jos\u00e9/tables \u00e9/caf\u00e9.csv"), {}},
        {QStringLiteral("/srv/\u20ac \u0152uvre \u017d\u0161/"), {}},  // the code page's own high letters
        {QStringLiteral("/home/op/\u0141\u00f3d\u017a jobs/"), QStringLiteral("\u0141\u017a")},
        {QStringLiteral("/data/\u4e2d\u6587/\u4e2d"), QStringLiteral("\u4e2d\u6587")},
        {QStringLiteral("/data/") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("x"),
         QString::fromUcs4(U"\U0001F600")},
        {QStringLiteral("/data/\u0219\u0218\u0219"), QStringLiteral("\u0219\u0218")},
    };
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(CharactersNotInSettings(c.path), c.refused);
        const QString message = PathNotStorableMessage(QStringLiteral("Job folder"), c.path);
        EXPECT_EQ(message.isEmpty(), c.refused.isEmpty());
        ASSERT_TRUE(ini.WriteString(QStringLiteral("Paths"), QStringLiteral("Folder"), c.path));
        const bool kept = ini.ReadString(QStringLiteral("Paths"), QStringLiteral("Folder"), {}) == c.path;
        EXPECT_EQ(kept, message.isEmpty());
    }
}

// The message names the setting, quotes the path, lists each refused character in quotes joined by
// ", ", and says why storing it would point elsewhere.
TEST(SettingsPath, TheMessageNamesTheSettingThePathAndTheCharacters)
{
    EXPECT_EQ(PathNotStorableMessage(QStringLiteral("Job folder"), QStringLiteral("/home/op/\u0141\u00f3d\u017a jobs/")),
              QStringLiteral("Job folder: the path \"/home/op/\u0141\u00f3d\u017a jobs/\" holds \"\u0141\", \"\u017a\", "
                             "which the settings files cannot keep (their texts are Windows-1252); stored, it would "
                             "name another place after a restart. Please choose a path without these characters."));
    const QString smile = QString::fromUcs4(U"\U0001F600");
    EXPECT_TRUE(PathNotStorableMessage(QStringLiteral("List"), smile).contains(u'"' + smile + u'"'));
}
