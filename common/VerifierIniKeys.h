// The verifier's settings files and the keys of them that other programs
// read as well: Runwatch takes the reader's calibration file, the decode
// settings and where the plug-ins keep their settings from them, Quarry
// the folders scans are saved in and the latter. The verifier's key table
// names these keys with the constants below, so that each is named once
// for every program that reads it.
#pragma once

#include <QString>

// The file's name, in the per-user and in the all-users settings folder.
inline constexpr const char *kVerifierIniName = "Verifier.ini";

// [Section] Key of a verifier's settings file.
struct TVerifierKeyName {
    const char *Section;
    const char *Key;

    QString SectionName() const { return QString::fromLatin1(Section); }
    QString KeyName() const { return QString::fromLatin1(Key); }
};

inline constexpr const char *kSectionApplication = "Application";
inline constexpr const char *kSectionSetup = "Setup";

// The per-user file.
inline constexpr TVerifierKeyName kVerifierCalibFile{kSectionApplication, "CalibFile"};
inline constexpr TVerifierKeyName kVerifierSetwise{kSectionApplication, "Setwise"};
inline constexpr TVerifierKeyName kVerifierFieldbookPath{kSectionApplication, "FieldbookPath"};
inline constexpr TVerifierKeyName kVerifierAutoSaveDir{kSectionApplication, "AutoSaveDir"};

// The all-users file: the plug-ins' settings lie in the all-users folder
// rather than in each user's.
inline constexpr TVerifierKeyName kVerifierPluginConfigAllUsers{kSectionSetup, "PluginConfigAllUsers"};
