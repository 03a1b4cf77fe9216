// Texts that every program shows or writes for a scan: decoded data made
// visible, pass/fail lists of scan numbers, the structure of a decode,
// local times of the core's time stamps, reflectance, the aperture number
// and file names built from a scan.
#pragma once

#include <kestrel.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <span>

// The store's scan slots; the single-slot form is null when out of range.
inline scan_slot *ScanSlots(const polyscan *store)
{
    return store ? store->slots : nullptr;
}
inline const scan_slot *ScanSlot(const polyscan *store, int index)
{
    scan_slot *all = ScanSlots(store);
    return all && index >= 0 && index < store->count ? &all[index] : nullptr;
}

// Lists of 1-based scan numbers (FormatNumberList form).
struct TPassFailStrings {
    QString DecodeOK;
    QString DecodeFail;
    QString LeftMarginOK;
    QString LeftMarginFail;
    QString RightMarginOK;
    QString RightMarginFail;
};

// Names of the codes 0 to 32 ("NUL" ... "US", "SPC").
extern const std::array<const char *, 33> ControlCharNames;

// Marks of the visible text.
inline constexpr char16_t kNameOpen = u'\u00AB';      // «
inline constexpr char16_t kNameClose = u'\u00BB';     // »
inline constexpr char16_t kFnc1Mark = u'\u00B9';      // ¹
inline constexpr char16_t kFnc2Mark = u'\u00B2';      // ²
inline constexpr char16_t kFnc3Mark = u'\u00B3';      // ³
inline constexpr char16_t kFnc4Mark = u'\u0192';      // ƒ
inline constexpr char16_t kUndecodableMark = u'\u0081'; // the byte 0x81

// True when no error bit is set other than 0x80000 (check character) and
// 0x400000 (quiet zone).
bool DecodeFlagsAcceptable(uint32_t flags);

// The 1-based numbers of the set entries 0 .. highIndex: runs of two as
// "3-4", longer runs as "6..9", groups joined by ", ".
QString FormatNumberList(const QList<bool> &flags, int highIndex);

TPassFailStrings GetPassFailStrings(const polyscan *store);

// Codes 0 to 31 as "«NAME»", 0xFF (ÿ) as the undecodable mark, "&" doubled
// when doubleAmpersand is set (texts for captions).
QString VisibleText(const QString &text, bool doubleAmpersand);
// The reverse of VisibleText for known control names.
QString VisibleToText(const QString &visible);
// VisibleText of a counted text of the core, FNC1..FNC4 (0x80..0x83) as
// "¹", "²", "³", "ƒ". Null gives an empty text.
QString CountedTextToVisible(const char_array *text, bool doubleAmpersand);
QString DoubleAmpersands(const QString &text);
// -1 "BadChar", else "%.2x".
QString CharValueText(int value);

// One item per character value by structure kind (the symbology number).
void GetStructureList(QStringList &list, int kind, std::span<const int32_t> values);
void GetStructureList(QStringList &list, int kind, const int_array *values);
// The items joined by one blank, "&" doubled.
QString StructureText(int kind, std::span<const int32_t> values);
QString StructureText(int kind, const int_array *values);

// Local date and time of a time stamp in seconds since 1970 (UTC), with the
// offset from UTC that was in force at that instant.
QDateTime UnixTimeToDateTime(qint64 seconds);

double ReflectanceFraction(double value, const reader_record *reader);
double ReflectancePercent(double value, const reader_record *reader);

// 75: 3, 125: 5, 150: 6, 250: 10, 500: 20, else 0.
int ApertureNumber(int aperture);
// " (%.02d)" of ApertureNumber, empty when 0.
QString ApertureNumberText(int aperture);

// A file name (without folder or extension) from view 0's decoded text,
// with "-yyyymmdd-hhnnss" of the store's time when withTime is set (only the
// time when the text gives nothing). The name is one plain file name: no
// folder separators, no control characters, no leading "." or "-", no
// "..", only ASCII unless allowHigh, and short enough for any file system.
QString ScanFileName(const polyscan *store, bool withTime, bool allowHigh);

// A private folder of the process (made once, its name unpredictable) +
// ScanFileName(current store, with time, ASCII) +
// ".scn".
QString TempScanFileName();
// A file `name` in that private folder (empty when it cannot be made).
QString PrivateTempFileName(const QString &name);
