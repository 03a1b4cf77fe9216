// The keys of the verifier's settings files, each written once: its
// section, its name, the member of TVerifierSettings that holds it, its
// kind and its default. Reading (LoadConfig), writing (SaveConfig) and the
// setup dialog's controls all take them from this table, in its order,
// which is the order the per-user file is written in.
//
// Keys with rules of their own (the pass grade's two forms, the averaging
// count, the report header, the lists, the plug-in sections, the setup
// password, the calibration window's sample values and the older files'
// keys) are rows of the kind Special: the table names them, and their own
// code reads and writes them. The keys other programs read as well take
// their names from VerifierIniKeys.h.
#pragma once

#include <QString>
#include <Qt>

#include <span>

#include "VerifierIniKeys.h"

class TVerifierSettings;

enum class TKeyKind {
    Flag,        // bool, written "1" or "0"
    CheckState,  // Qt::CheckState, written as a flag: greyed counts as on
    Number,      // int, held within Low..High when read
    Choice,      // int, the index of one of High + 1 choices (-1 none)
    Colour,      // int, a Windows colour value (0x00BBGGRR)
    Text,        // QString
    Special,     // read and written by code of its own
};

// The keys with code of their own.
enum class TSpecialKey {
    None,
    ScanUpTo,              // the main window's averaging count
    PassGrade,             // a decimal text, or a letter, of the pass grade box
    DecimalSeparator,      // of PassGrade; written as "."
    PrintHeader,           // the default header is not stored
    AllowedCodes,          // comma text
    PluginTests,           // the section [PluginTest]: code = symbology index
    PluginTestItem,        // written only with the test list
    PluginEnabled,         // the section [Plugins]: plug-in name = enabled
    EmailBody,             // the lines' comma text
    SetupPassword,         // all-users file, hashed
    PluginConfigAllUsers,  // all-users file
    Migrated,              // the settings beside the program were taken over
    OlderSetupPassword,    // the password as the settings beside the program held it
    SampleSeparator,       // all-users file: the separator the sample reflectances were written with
    SampleRMin,            // all-users file: the calibration sample's reflectances (percent),
    SampleRMax,            // read and written by the calibration window
};

// Where a key lies.
enum class TKeyFile { User, Common, Older };

// The folder a text's default begins with.
enum class TTextBase { None, SavedScansFolder, CommonFolder, FieldbookPath };

struct TSettingsKey {
    const char *Section = "";
    const char *Key = "";  // empty for a section of names (plug-ins, test codes)
    TKeyKind Kind = TKeyKind::Special;
    TSpecialKey Special = TSpecialKey::None;
    // The member, by kind: Flag; CheckState; Number, Choice and Colour; Text
    // (and the text of a special key that the setup dialog edits as text).
    bool TVerifierSettings::*Flag = nullptr;
    Qt::CheckState TVerifierSettings::*State = nullptr;
    int TVerifierSettings::*Number = nullptr;
    QString TVerifierSettings::*Text = nullptr;
    int Default = 0;
    int Low = 0, High = 0;
    TTextBase DefaultBase = TTextBase::None;
    const char *DefaultText = "";
    TKeyFile File = TKeyFile::User;
    bool Saved = true;  // false: read here, written by its owner

    QString SectionName() const { return QString::fromLatin1(Section); }
    QString KeyName() const { return QString::fromLatin1(Key); }
};

// Every key, in the order the per-user file is written.
std::span<const TSettingsKey> VerifierSettingsKeys();

// The row of a member or of a special key; a member the table lacks is a
// programming error (asserted), answered with an empty row.
const TSettingsKey &SettingsKeyOf(bool TVerifierSettings::*member);
const TSettingsKey &SettingsKeyOf(Qt::CheckState TVerifierSettings::*member);
const TSettingsKey &SettingsKeyOf(int TVerifierSettings::*member);
const TSettingsKey &SettingsKeyOf(QString TVerifierSettings::*member);
const TSettingsKey &SettingsKeyOf(TSpecialKey special);
// The row of [section] key, null when the table has none.
const TSettingsKey *FindSettingsKey(const QString &section, const QString &key);

// The sections of the per-user file ([Application], which other programs
// read too, is named with their keys in VerifierIniKeys.h).
inline constexpr const char *kSectionBarcodes = "Barcodes";
inline constexpr const char *kSectionSystem = "System";
inline constexpr const char *kSectionPreferences = "Preferences";
inline constexpr const char *kSectionCalibration = "Calibration";
inline constexpr const char *kSectionPlugins = "Plugins";
inline constexpr const char *kSectionPluginTest = "PluginTest";
inline constexpr const char *kSectionEmail = "Email";
// ... and of the all-users file: [Setup], in VerifierIniKeys.h.

// What the windows keep of themselves in the per-user file, outside the
// settings: each window reads its keys when made and writes them when it
// goes.
inline constexpr TVerifierKeyName kKeyContScan{"Command", "ContScan"};
inline constexpr TVerifierKeyName kKeyDetailsAverageDisplay{"Details", "AverageDisplay"};
inline constexpr TVerifierKeyName kKeyDetailsGraphWidth{"Details", "GraphWidth"};
inline constexpr TVerifierKeyName kKeyProfileStaticReflectance{"Profile", "StaticReflectance"};
inline constexpr TVerifierKeyName kKeyProfileDefects{"Profile", "Defects"};
inline constexpr TVerifierKeyName kKeyProfileModulation{"Profile", "Modulation"};
