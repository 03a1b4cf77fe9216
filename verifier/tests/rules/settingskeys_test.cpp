// The keys other programs read from the verifier's settings files are the
// verifier's own rows: the same texts (those in the files of every earlier
// version), in the file the other programs open, holding what they take
// from it.
#include "VerifierIniKeys.h"
#include "settings.h"
#include "settingskeys.h"

#include <gtest/gtest.h>

TEST(SharedVerifierKeys, AreTheKeyTablesRowsInTheFileTheOtherProgramsRead)
{
    struct Case {
        TVerifierKeyName shared;
        const char *text;  // [Section] Key as the files hold it
        const TSettingsKey &row;
        TKeyFile file;
    };
    const Case cases[] = {
        {kVerifierCalibFile, "[Application] CalibFile", SettingsKeyOf(&TVerifierSettings::CalibFile), TKeyFile::User},
        {kVerifierSetwise, "[Application] Setwise", SettingsKeyOf(&TVerifierSettings::Setwise), TKeyFile::User},
        {kVerifierFieldbookPath, "[Application] FieldbookPath", SettingsKeyOf(&TVerifierSettings::FieldbookPath),
         TKeyFile::User},
        {kVerifierAutoSaveDir, "[Application] AutoSaveDir", SettingsKeyOf(&TVerifierSettings::AutoSaveDir),
         TKeyFile::User},
        {kVerifierPluginConfigAllUsers, "[Setup] PluginConfigAllUsers",
         SettingsKeyOf(TSpecialKey::PluginConfigAllUsers), TKeyFile::Common},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QStringLiteral("[%1] %2").arg(c.shared.SectionName(), c.shared.KeyName()), QLatin1String(c.text));
        EXPECT_EQ(FindSettingsKey(c.shared.SectionName(), c.shared.KeyName()), &c.row);
        EXPECT_EQ(c.row.File, c.file);
    }
    EXPECT_STREQ(kVerifierIniName, "Verifier.ini");
}
