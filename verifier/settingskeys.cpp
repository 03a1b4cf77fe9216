/*
 * Builds one constant table of every settings key, each row made by a small constexpr helper that
 * fills the fields its kind uses and leaves the rest at the struct's defaults. Callers walk the
 * whole table through VerifierSettingsKeys, or look up one row by the member pointer it holds, by
 * its special key, or by its section and key names. Each lookup scans the table in order and takes
 * the first match. A member lookup that finds no row asserts, then returns a static empty row, so
 * callers always get a reference.
 */
#include "settingskeys.h"

#include <QtGlobal>

#include <climits>

#include "DecodeSettingsFile.h"
#include "settings.h"

namespace {

using S = TVerifierSettings;

// A bool member's row; the default goes into the int Default, true as 1 and false as 0.
constexpr TSettingsKey Flag(const char *section, const char *key, bool S::*member, bool byDefault)
{
    TSettingsKey row{section, key, TKeyKind::Flag};
    row.Flag = member;
    row.Default = byDefault;
    return row;
}

// A Qt::CheckState member, read and written as a flag, so its default is also a bool kept as 0 or
// 1 in Default.
constexpr TSettingsKey State(const char *section, const char *key, Qt::CheckState S::*member, bool byDefault)
{
    TSettingsKey row{section, key, TKeyKind::CheckState};
    row.State = member;
    row.Default = byDefault;
    return row;
}

// A number held within low..high when read.
constexpr TSettingsKey Number(const char *section, const char *key, int S::*member, int byDefault, int low = INT_MIN,
                              int high = INT_MAX)
{
    // Low and High default to the whole int range, so a Number given no bounds is never narrowed
    // when read.
    TSettingsKey row{section, key, TKeyKind::Number};
    row.Number = member;
    row.Default = byDefault;
    row.Low = low;
    row.High = high;
    return row;
}

// One of count choices (a radio group or a list); a value beyond them reads
// as the last, one below as none.
constexpr TSettingsKey Choice(const char *section, const char *key, int S::*member, int byDefault, int count)
{
    // Choice reuses Number's bounds: count 3 gives Low -1 and High 2, so indices 0..2 are the
    // choices and -1 is none; Kind is then overwritten so readers treat the row as a choice rather
    // than a plain number.
    TSettingsKey row = Number(section, key, member, byDefault, -1, count - 1);
    row.Kind = TKeyKind::Choice;
    return row;
}

constexpr TSettingsKey Colour(const char *section, const char *key, int S::*member, int byDefault)
{
    // The full int range applies, so any stored colour value passes; only the Kind differs from a
    // plain Number.
    TSettingsKey row = Number(section, key, member, byDefault);
    row.Kind = TKeyKind::Colour;
    return row;
}

// A text; its default is the folder named by base followed by the text.
constexpr TSettingsKey Text(const char *section, const char *key, QString S::*member, const char *byDefault = "",
                            TTextBase base = TTextBase::None)
{
    // A text's default is carried only by DefaultText and DefaultBase; the numeric Default stays
    // 0.
    TSettingsKey row{section, key, TKeyKind::Text};
    row.Text = member;
    row.DefaultText = byDefault;
    row.DefaultBase = base;
    return row;
}

// Special rows carry no member pointer: the TSpecialKey tells their own code which key this is,
// and file says which settings file holds it. byDefault is the only default they carry, such as 10
// for ScanUpTo, or 3 and 88 for the sample values.
constexpr TSettingsKey Special(const char *section, const char *key, TSpecialKey special,
                               TKeyFile file = TKeyFile::User, int byDefault = 0)
{
    TSettingsKey row{section, key, TKeyKind::Special, special};
    row.File = file;
    row.Default = byDefault;
    return row;
}

// A text with rules of its own that the setup dialog edits as it edits any text.
constexpr TSettingsKey SpecialText(const char *section, const char *key, TSpecialKey special, QString S::*member)
{
    // Starts from a Special row in the per-user file with default 0 and adds the text member, so
    // the row is found both by its TSpecialKey and by SettingsKeyOf on that QString member.
    TSettingsKey row = Special(section, key, special);
    row.Text = member;
    return row;
}

// Takes the row by value and returns it with Saved false, so it can wrap any helper's result
// inside the table's initializer.
constexpr TSettingsKey ReadOnly(TSettingsKey row)
{
    row.Saved = false;
    return row;
}

// Short local names for the section constants of settingskeys.h, keeping each table row on one
// line.
constexpr const char *kBarcodes = kSectionBarcodes;
constexpr const char *kApplication = kSectionApplication;
constexpr const char *kSystem = kSectionSystem;
constexpr const char *kPreferences = kSectionPreferences;
constexpr const char *kCalibration = kSectionCalibration;
constexpr const char *kPlugins = kSectionPlugins;
constexpr const char *kEmail = kSectionEmail;

// The row order is the order the per-user file is written in and the order every lookup searches,
// so a member pointer or special key listed twice would be found only at its first row. Keys that
// other programs read too take section and key from the TVerifierKeyName constants.
const TSettingsKey kKeys[] = {
    Choice(kBarcodes, "VerifyITFcd", &S::VerifyITFcd, 1, 2),
    Choice(kBarcodes, "VerifyC39cd", &S::VerifyC39cd, 1, 3),
    Choice(kBarcodes, "VerifyCBARcd", &S::VerifyCBARcd, 0, 2),
    Choice(kBarcodes, "VerifyMSIcd", &S::VerifyMSIcd, 0, 2),
    Choice(kBarcodes, "StandardIsAnsi", &S::StandardIsAnsi, 1, 2),
    Flag(kBarcodes, "ApplyGenSpec", &S::ApplyGenSpec, true),

    Special(kApplication, "ScanUpTo", TSpecialKey::ScanUpTo, TKeyFile::User, 10),
    Special(kApplication, "PassGrade", TSpecialKey::PassGrade),
    Special(kApplication, "DecimalSeparator", TSpecialKey::DecimalSeparator),
    Flag(kApplication, "LowestPassGenSpec", &S::LowestPassGenSpec, false),
    Choice(kApplication, "Units", &S::Units, 2, 3),
    Choice(kApplication, "CustomPassFail", &S::CustomPassFail, 0, 2),
    Flag(kApplication, "FailOneMargin", &S::FailOneMargin, true),
    Text(kVerifierFieldbookPath.Section, kVerifierFieldbookPath.Key, &S::FieldbookPath, "",
         TTextBase::SavedScansFolder),
    Text(kVerifierCalibFile.Section, kVerifierCalibFile.Key, &S::CalibFile, "Calibration.LOG", TTextBase::CommonFolder),
    Number(kApplication, "CalibExpiresAfter", &S::CalibExpiresAfter, 1, 0, 24),
    Choice(kApplication, "CalibExpiresUnits", &S::CalibExpiresUnits, ceuMonths, 4),
    Flag(kApplication, "AllowKeepUncal", &S::AllowKeepUncal, true),
    Flag(kApplication, "CalibPassword", &S::CalibPassword, false),
    Flag(kApplication, "CalibRunPlugins", &S::CalibRunPlugins, false),
    Flag(kApplication, "CalibAutoSave", &S::CalibAutoSave, false),
    Text(kApplication, "AutoSaveFile", &S::AutoSaveFile, "autosave.csv", TTextBase::FieldbookPath),
    State(kApplication, "AutoSaveEnable", &S::AutoSaveEnable, false),
    Flag(kApplication, "CSVviaTallyman", &S::CSVviaTallyman, true),
    State(kApplication, "AutoSaveData", &S::AutoSaveData, false),
    Flag(kApplication, "UseNumberAsFilename", &S::UseNumberAsFilename, true),
    Flag(kApplication, "AutoSaveDialog", &S::AutoSaveDialog, false),
    Flag(kApplication, "DebugTallyman", &S::DebugTallyman, false),
    Flag(kApplication, "StoreDataPath", &S::StoreDataPath, true),
    Text(kApplication, "LogCommand", &S::LogCommand),
    Flag(kApplication, "LogRunHidden", &S::LogRunHidden, false),
    Text(kApplication, "LogParameters", &S::LogParameters, "%s"),
    Flag(kApplication, "LogAutoSave", &S::LogAutoSave, false),
    Flag(kApplication, "LogManualSave", &S::LogManualSave, false),
    Flag(kApplication, "AutoPrint", &S::AutoPrint, false),
    Text(kVerifierAutoSaveDir.Section, kVerifierAutoSaveDir.Key, &S::AutoSaveDir, "", TTextBase::FieldbookPath),
    Number(kApplication, "AutoSaveNum", &S::AutoSaveNum, 0),
    Text(kVerifierSetwise.Section, kVerifierSetwise.Key, &S::Setwise, kDefaultDecodeSettings),
    Flag(kApplication, "AppendDateAndTime", &S::AppendDateAndTime, false),
    Flag(kApplication, "PermitNonASCII", &S::PermitNonASCII, true),

    // The text report's own key: read with the settings, never written.
    ReadOnly(Number(kSystem, "FFInText", &S::FFInText, 0)),
    Flag(kSystem, "DecodeFailClear", &S::DecodeFailClear, true),
    Flag(kSystem, "DecodeFailDialog", &S::DecodeFailDialog, false),
    Flag(kSystem, "DecodeFailManual", &S::DecodeFailManual, false),
    Flag(kSystem, "DefaultLastScan", &S::DefaultLastScan, false),
    Flag(kSystem, "ApertureWarnDlg", &S::ApertureWarnDlg, false),
    Number(kSystem, "MinScanUpTo", &S::MinScanUpTo, 1, 1, 10),
    Flag(kSystem, "Autoclear", &S::Autoclear, false),

    Choice(kPreferences, "ScanningEnv", &S::ScanningEnv, 1, 3),
    Colour(kPreferences, "FailColour", &S::FailColour, 255),
    Colour(kPreferences, "WarnColour", &S::WarnColour, 65535),
    Colour(kPreferences, "PassColour", &S::PassColour, 65280),
    Text(kPreferences, "FailSound", &S::FailSound),
    Text(kPreferences, "WarnSound", &S::WarnSound),
    Text(kPreferences, "PassSound", &S::PassSound),
    Flag(kPreferences, "DecodeBeep", &S::DecodeBeep, true),
    Choice(kPreferences, "Warnings", &S::Warnings, 1, 3),
    Flag(kPreferences, "PrintBW", &S::PrintBW, false),
    Flag(kPreferences, "UseSmallerFont", &S::UseSmallerFont, false),
    SpecialText(kPreferences, "PrintHeader", TSpecialKey::PrintHeader, &S::PrintHeader),
    Flag(kPreferences, "PrintReport", &S::PrintReport, true),
    Flag(kPreferences, "PrintProfile", &S::PrintProfile, false),
    Flag(kPreferences, "PrintDimensional", &S::PrintDimensional, false),
    Flag(kPreferences, "PrintTraditional", &S::PrintTraditional, false),
    Flag(kPreferences, "CustomReport", &S::CustomReport, false),
    Text(kPreferences, "TallymanReportTemplate", &S::TallymanReportTemplate),
    Text(kPreferences, "TallymanOutputFileExt", &S::TallymanOutputFileExt),

    Special(kCalibration, "AllowedCodes", TSpecialKey::AllowedCodes),
    Flag(kCalibration, "Enforce", &S::Enforce, true),

    Special(kSectionPluginTest, "", TSpecialKey::PluginTests),
    Special(kSystem, "PluginTestItem", TSpecialKey::PluginTestItem),
    Special(kPlugins, "", TSpecialKey::PluginEnabled),
    Flag(kPlugins, "TesseraHandlesPlugins", &S::TesseraHandlesPlugins, false),
    Number(kPlugins, "PluginBufsize", &S::PluginBufsize, 1024, 256, 32767),

    Text(kEmail, "FromAddress", &S::FromAddress),
    Text(kEmail, "DestinationAddress", &S::DestinationAddress, kDefaultDestinationAddress),
    Flag(kEmail, "PromptForDestination", &S::PromptForDestination, false),
    Text(kEmail, "SMTPServer", &S::SMTPServer),
    Number(kEmail, "Port", &S::Port, 25, 0, 65535),
    Choice(kEmail, "AuthType", &S::AuthType, 0, 3),
    Text(kEmail, "UserName", &S::UserName),
    Text(kEmail, "Password", &S::Password),
    Special(kEmail, "EmailBody", TSpecialKey::EmailBody),

    // Written by their own code, not by SaveConfig.
    Special(kSystem, "Migrated", TSpecialKey::Migrated),
    Special(kSectionSetup, "Password", TSpecialKey::SetupPassword, TKeyFile::Common),
    Special(kVerifierPluginConfigAllUsers.Section, kVerifierPluginConfigAllUsers.Key, TSpecialKey::PluginConfigAllUsers,
            TKeyFile::Common),
    Special(kApplication, "SetupPassword", TSpecialKey::OlderSetupPassword, TKeyFile::Older),
    // The calibration window's: the sample values it was last given, with
    // their decimal separator.
    Special(kSectionSetup, "DecimalSeparator", TSpecialKey::SampleSeparator, TKeyFile::Common),
    Special(kCalibration, "SampleRMin", TSpecialKey::SampleRMin, TKeyFile::Common, 3),
    Special(kCalibration, "SampleRMax", TSpecialKey::SampleRMax, TKeyFile::Common, 88),
};

// Calls matches on each row in table order and returns the first row it accepts. With no match the
// assertion fires in builds that keep Q_ASSERT; otherwise the result is a function-local static
// row built from the struct's defaults: empty section and key, kind Special, every member pointer
// null.
template <typename Match> const TSettingsKey &RowOf(Match matches)
{
    for (const TSettingsKey &row : kKeys) {
        if (matches(row))
            return row;
    }
    Q_ASSERT_X(false, "SettingsKeyOf", "a member without a row in the key table");
    // A static lives for the whole program, so the reference returned stays valid after the call.
    static const TSettingsKey none;
    return none;
}

}  // namespace

// The array has static storage, so the span over it stays valid for the program's life.
std::span<const TSettingsKey> VerifierSettingsKeys()
{
    return kKeys;
}

const TSettingsKey &SettingsKeyOf(bool TVerifierSettings::*member)
{
    // The member && guard stops a null pointer from matching the rows of other kinds, whose Flag
    // field is null; without it a null member would return the first such row.
    return RowOf([member](const TSettingsKey &row) { return member && row.Flag == member; });
}

const TSettingsKey &SettingsKeyOf(Qt::CheckState TVerifierSettings::*member)
{
    // Same null guard as the bool lookup, against the State field.
    return RowOf([member](const TSettingsKey &row) { return member && row.State == member; });
}

const TSettingsKey &SettingsKeyOf(int TVerifierSettings::*member)
{
    // Number, Choice and Colour rows all keep their member in Number, so this one lookup serves
    // all three kinds.
    return RowOf([member](const TSettingsKey &row) { return member && row.Number == member; });
}

const TSettingsKey &SettingsKeyOf(QString TVerifierSettings::*member)
{
    // Matches Text rows and SpecialText rows such as PrintHeader alike, since both set the Text
    // field.
    return RowOf([member](const TSettingsKey &row) { return member && row.Text == member; });
}

const TSettingsKey &SettingsKeyOf(TSpecialKey special)
{
    // Each Special row in the table names a different TSpecialKey, so the first match is the only
    // one.
    return RowOf([special](const TSettingsKey &row) { return row.Special == special; });
}

const TSettingsKey *FindSettingsKey(const QString &section, const QString &key)
{
    // Both names must equal the row's Latin-1 texts exactly, case included. Rows with an empty
    // Key, the [PluginTest] and [Plugins] sections, match only an empty key.
    for (const TSettingsKey &row : kKeys) {
        if (section == QLatin1String(row.Section) && key == QLatin1String(row.Key))
            return &row;
    }
    // Null for any pair the table does not list, such as a key found in a file but unknown here.
    return nullptr;
}
