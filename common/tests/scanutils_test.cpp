/*
 * Tests the scan-text helpers against hand-built core records: number lists shortened into runs,
 * pass and fail lists of scans, visible text with named control characters and function marks,
 * structure texts per symbology, local time, aperture and reflectance values, and scan file names.
 * FakeStore wires one polyscan to per-scan slot, decode and element records plus one view text, so
 * each helper reads it as it would a real store. TimeZone sets TZ for one block and restores it,
 * so any test whose output depends on local time holds one around its calls.
 */
#include "ScanUtils.h"

#include "Win1252.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Builds size flags with the listed indices set; each index must lie in 0..size-1. Example:
// Flags({0, 2}, 4) gives true, false, true, false.
QList<bool> Flags(std::initializer_list<int> set, int size)
{
    QList<bool> flags(size, false);
    for (int i : set)
        flags[i] = true;
    return flags;
}

// A counted text of the core over the given bytes.
struct CountedText {
    // Length and capacity both take the byte count, so the whole array is text. array.bytes points
    // into this object's own bytes member, so the array is valid only while this object lives
    // where it was built; a copy would still point at the original's buffer.
    explicit CountedText(const QByteArray &text) : bytes(text)
    {
        array.capacity = static_cast<int32_t>(bytes.size());
        array.length = static_cast<int32_t>(bytes.size());
        array.bytes = bytes.data();
        array.tag = -1;
    }
    QByteArray bytes;
    char_array array{};
};

// A store of a few scans with the records GetPassFailStrings and
// ScanFileName read.
struct FakeStore {
    // All three vectors are sized before any element address is taken, as a later resize could
    // move the elements; slot i then points at decode i and element list i. The scan count is cast
    // to uint16_t, so it must stay below 65536. A time of 0 gives the 19700101-000000 stamp under
    // UTC.
    explicit FakeStore(int scans, const QByteArray &text = QByteArray()) : viewText(text)
    {
        decodes.resize(static_cast<size_t>(scans));
        elements.resize(static_cast<size_t>(scans));
        slotRecords.resize(static_cast<size_t>(scans));
        for (int i = 0; i < scans; ++i) {
            slotRecords[static_cast<size_t>(i)].decode = &decodes[static_cast<size_t>(i)];
            slotRecords[static_cast<size_t>(i)].elements = &elements[static_cast<size_t>(i)];
        }
        view.text = &viewText.array;
        store.count = static_cast<uint16_t>(scans);
        store.capacity = static_cast<uint16_t>(scans);
        ScanSlotsField() = slotRecords.data();
        store.views = &view;
        store.time = 0;
    }
    // Hands back the store's slots pointer by reference, so the constructor assigns the slot array
    // through it.
    scan_slot *&ScanSlotsField()
    {
        return store.slots;
    }
    std::vector<scan_decode> decodes;
    std::vector<element_list> elements;
    std::vector<scan_slot> slotRecords;
    CountedText viewText;
    scan_analysis view{};
    polyscan store{};
};

// Saves TZ, sets the given zone and calls tzset so the C library's local time conversions use it
// at once; the destructor puts back the old value, or unsets TZ if there was none, and calls tzset
// again.
class TimeZone {
public:
    explicit TimeZone(const char *zone)
    {
        const char *old = std::getenv("TZ");
        // Keeps an unset TZ apart from an empty one, so the destructor unsets rather than setting
        // it empty.
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

// The form VisibleText gives a named control character: the name between kNameOpen and kNameClose,
// for example Named("GS").
QString Named(const char *name)
{
    return QChar(kNameOpen) + QLatin1String(name) + QChar(kNameClose);
}

} // namespace

// Indices are shown 1-based; two in a row join with "-", three or more with "..". Trace of the
// first case: {0} gives "1", {2, 3} gives "3-4", {5, 6, 7, 8} gives "6..9". The high index is
// inclusive.
TEST(FormatNumberList, ShortensRunsOfNumbers)
{
    struct Case {
        std::initializer_list<int> set;
        int size;
        int high;
        const char *expected;
    };
    const Case cases[] = {
        {{0, 2, 3, 5, 6, 7, 8}, 9, 8, "1, 3-4, 6..9"},
        {{8}, 9, 8, "9"},
        {{}, 5, 4, ""},
        {{0, 1, 2, 3, 4}, 5, 4, "1..5"},
        {{0, 1}, 2, 1, "1-2"},
        {{0, 2, 4}, 5, 4, "1, 3, 5"},
        {{0, 1, 2, 3}, 4, 2, "1..3"}, // entries past the high index are not read
        {{1, 2}, 3, 10, "2-3"},       // a high index past the list stops at its end
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatNumberList(Flags(c.set, c.size), c.high).toStdString(), c.expected) << c.expected;
}

// Scan 2 has check-character and quiet-zone errors yet counts as decoded, while scan 3 has no
// errors but the negative-image flag and counts as failed. Margin statuses 0, 3, 4 and 5 pass here
// and 1 and 2 fail: left {0, 2, 5, 1} gives "1, 3" and "2, 4".
TEST(PassFailStrings, SortsScansByDecodeAndMargins)
{
    FakeStore s(4);
    s.decodes[0].errors = 0;
    s.decodes[1].errors = DECODE_ERR_CHECK_CHAR | DECODE_ERR_QUIET_ZONE; // acceptable
    s.decodes[2].errors = 0;
    s.decodes[2].dflags = DFLAG_NEGATIVE_IMAGE;
    s.decodes[3].errors = DECODE_ERR_DECODE_FAILED;
    const int left[] = {0, 2, 5, 1};
    const int right[] = {3, 4, 2, 2};
    for (int i = 0; i < 4; ++i) {
        s.elements[static_cast<size_t>(i)].margins[0].status = left[i];
        s.elements[static_cast<size_t>(i)].margins[1].status = right[i];
    }
    const TPassFailStrings lists = GetPassFailStrings(&s.store);
    EXPECT_EQ(lists.DecodeOK, QStringLiteral("1-2"));
    EXPECT_EQ(lists.DecodeFail, QStringLiteral("3-4"));
    EXPECT_EQ(lists.LeftMarginOK, QStringLiteral("1, 3"));
    EXPECT_EQ(lists.LeftMarginFail, QStringLiteral("2, 4"));
    EXPECT_EQ(lists.RightMarginOK, QStringLiteral("1-2"));
    EXPECT_EQ(lists.RightMarginFail, QStringLiteral("3-4"));
}

// Byte 29 becomes its name, the 0xFF character the undecodable mark, and space stays plain; true
// doubles each '&' for captions.
TEST(VisibleText, NamesControlCharactersAndMarksUndecodableOnes)
{
    EXPECT_EQ(VisibleText(QStringLiteral("A") + QChar(29) + QStringLiteral("B&C") + QChar(0xFF), false),
              QStringLiteral("A") + Named("GS") + QStringLiteral("B&C") + QChar(kUndecodableMark));
    EXPECT_EQ(VisibleText(QStringLiteral("B&C"), true), QStringLiteral("B&&C"));
    EXPECT_EQ(VisibleText(QString(QChar(0)) + QChar(31) + QChar(32), false), Named("NUL") + Named("US") + u' ');
}

TEST(VisibleText, RoundTripsEveryByteButTheUndecodableOne)
{
    // 0xFF is shown as the undecodable mark, which is not read back.
    QByteArray all;
    for (int b = 0; b < 255; ++b)
        all.append(static_cast<char>(b));
    // Each byte goes through Windows-1252; the round trip is checked on the whole 255-character
    // text and on each character alone.
    const QString text = Win1252ToString(all);
    EXPECT_EQ(VisibleToText(VisibleText(text, false)), text);
    for (int b = 0; b < 255; ++b) {
        const QString one(Win1252ToChar(static_cast<unsigned char>(b)));
        EXPECT_EQ(VisibleToText(VisibleText(one, false)), one) << b;
    }
}

// An unknown name such as FOO stays with its marks, an opening mark with no close stays as
// written, and SPC reads back as a space although VisibleText writes a space plain.
TEST(VisibleToText, KeepsUnknownNamesAndUnterminatedMarks)
{
    EXPECT_EQ(VisibleToText(Named("GS") + u'x' + Named("FOO")), QString(QChar(29)) + u'x' + Named("FOO"));
    const QString open = QStringLiteral("a") + QChar(kNameOpen) + QStringLiteral("GS");
    EXPECT_EQ(VisibleToText(open), open);
    EXPECT_EQ(VisibleToText(Named("SPC")), QStringLiteral(" "));
}

// Bytes 0x80 to 0x83 become the FNC1 to FNC4 marks. The length, not a terminator, bounds the text,
// so an inner NUL is shown by name; a null array gives an empty text.
TEST(CountedTextToVisible, MarksFunctionCharacters)
{
    const CountedText text(QByteArray("\x80" "A\x1D\x81\x82\x83&\xFF", 8));
    EXPECT_EQ(CountedTextToVisible(&text.array, false),
              QString(QChar(kFnc1Mark)) + u'A' + Named("GS") + QChar(kFnc2Mark) + QChar(kFnc3Mark) + QChar(kFnc4Mark)
                  + u'&' + QChar(kUndecodableMark));
    EXPECT_EQ(CountedTextToVisible(&text.array, true).count(QStringLiteral("&&")), 1);
    const CountedText zero(QByteArray("A\0B", 3));
    EXPECT_EQ(CountedTextToVisible(&zero.array, false), u'A' + Named("NUL") + u'B');
    EXPECT_TRUE(CountedTextToVisible(nullptr, false).isEmpty());
}

// At least two uppercase hex digits, more when the value needs them; a negative value gives
// BadChar.
TEST(CharValueText, WritesTwoHexadecimalDigits)
{
    EXPECT_EQ(CharValueText(-1), QStringLiteral("BadChar"));
    EXPECT_EQ(CharValueText(10), QStringLiteral("0A"));
    EXPECT_EQ(CharValueText(0x1ab), QStringLiteral("1AB"));
}

// Start values 103, 104 and 105 open sets A, B and C; 106 is Stop. In set B a value shows as value
// plus 32 (33 gives 'A', the check value 5 gives '%'); set C writes two digits (3 gives "03"); 98
// shifts one value, so 65 gives 'a' after the shift and SOH back in A. A first value that is no
// start gives BadStart(7) and the rest is read as set B.
TEST(StructureText, FollowsTheCode128CodeSets)
{
    struct Case {
        std::vector<int32_t> values;
        const char *expected;
    };
    const Case cases[] = {
        // Start B "AB", check, stop.
        {{104, 33, 34, 5, 106}, "StartB A B % Stop"},
        // Start C, pairs, then code set B for one letter.
        {{105, 12, 3, 100, 33, 106}, "StartC 12 03 SubsetB A Stop"},
        // Code set A: controls by name, FNC4, then a shift into B for one value only.
        {{103, 64, 93, 101, 98, 65, 65, 107}, "StartA NUL GS F4 Shift a SOH Stop"},
        // Code set B shifted into A for one value.
        {{104, 98, 77, 77, 106}, "StartB Shift CR m Stop"},
        // FNC1 in C (GS1-128) and switching to A.
        {{105, 102, 1, 101, 0, 106}, "StartC F1 01 SubsetA SP Stop"},
        // Kraft marks, values outside the sets, an undecodable character.
        {{208, 12, 209}, "\xC2\xABK 12 K\xC2\xBB"},
        {{104, 96, 97, 95, 99, 150, -1}, "StartB F3 F2 DEL SubsetC C{150} BadChar"},
        {{103, 120, 104}, "StartA A{120} BadStart"},
        {{7, 38}, "BadStart(7) F"},
        // "&" is doubled for captions.
        {{104, 6}, "StartB &&"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StructureText(SYMB_C128, c.values).toStdString(), QString::fromUtf8(c.expected).toStdString())
            << c.expected;
}

// Each value becomes one space-separated item. ITF writes 10 and 11 as Start and Stop and other
// values as two hex digits (42 gives "2A", 5 gives "05"); PDF417 writes uppercase hex of the
// 32-bit value, so -1 gives FFFFFFFF.
TEST(StructureText, WritesTheItemsOfTheOtherSymbologies)
{
    struct Case {
        int kind;
        std::vector<int32_t> values;
        const char *expected;
    };
    const Case cases[] = {
        {SYMB_EAN, {0x15, 0x03, 0x27, 0x39, 42, 43, 44, 45, 46, 47, 0x4A}, "5a 3b 7d 9c <|| || ||> |||>  + . 4A"},
        {SYMB_EAN, {0x41, 58, 0x12}, "1?  2a"},
        {SYMB_C39, {'*', 'A', 32, -1, '*'}, "* A _ BadChar *"},
        {SYMB_ITF, {10, 42, 5, 11}, "Start 2A 05 Stop"},
        {SYMB_CBAR, {'A', '1', 'B'}, "A 1 B"},
        {SYMB_RSS, {-1, 0x00FFFFFF, 0x00FFFFFD, 0x00FFFFFE}, "??? | ! |+"},
        {SYMB_RSS, {static_cast<int32_t>(0x90000001u), static_cast<int32_t>(0xB0000002u)}, "B1> <C2"},
        {SYMB_RSS, {0x10000005, 0x30000006, 0x50000007}, "5> <6 .7>"},
        {SYMB_RSS, {static_cast<int32_t>(0x80000010u), 0x08000011, 0x20000012}, "F16> L17> <18"},
        {SYMB_PDF417, {255, -1}, "FF FFFFFFFF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StructureText(c.kind, c.values).toStdString(), c.expected) << c.expected;
}

// The offset is taken at each instant, not fixed per zone: Berlin is one hour ahead of UTC in
// January and two in July, New York five and four behind.
TEST(UnixTimeToDateTime, UsesTheOffsetInForceAtThatInstant)
{
    // 15 January and 15 July 2021, 12:00 UTC.
    const qint64 winter = 1610712000;
    const qint64 summer = 1626350400;
    {
        TimeZone zone("Europe/Berlin");
        EXPECT_EQ(UnixTimeToDateTime(winter).toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2021-01-15 13:00"));
        EXPECT_EQ(UnixTimeToDateTime(summer).toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2021-07-15 14:00"));
    }
    {
        TimeZone zone("America/New_York");
        EXPECT_EQ(UnixTimeToDateTime(winter).toString(QStringLiteral("HH:mm")), QStringLiteral("07:00"));
        EXPECT_EQ(UnixTimeToDateTime(summer).toString(QStringLiteral("HH:mm")), QStringLiteral("08:00"));
    }
    {
        TimeZone zone("UTC");
        EXPECT_EQ(UnixTimeToDateTime(0).toString(QStringLiteral("yyyyMMdd-HHmmss")), QStringLiteral("19700101-000000"));
    }
}

// Only the listed apertures get a number, with a leading space and two digits; 200 and 0 give an
// empty text.
TEST(ApertureNumberText, GivesTheReferenceNumber)
{
    const std::pair<int, const char *> cases[] = {
        {75, " (03)"}, {125, " (05)"}, {150, " (06)"}, {250, " (10)"}, {500, " (20)"}, {200, ""}, {0, ""}};
    for (const auto &[aperture, expected] : cases)
        EXPECT_EQ(ApertureNumberText(aperture).toStdString(), expected) << aperture;
}

// 6000 lies halfway between admin 1000 and admax 11000 and gives 0.5; the two references give 0
// and 100 percent.
TEST(Reflectance, ScalesBetweenTheCalibratedReferences)
{
    reader_record reader{};
    reader.admin = 1000;
    reader.admax = 11000;
    EXPECT_DOUBLE_EQ(ReflectanceFraction(6000, &reader), 0.5);
    EXPECT_DOUBLE_EQ(ReflectancePercent(1000, &reader), 0.0);
    EXPECT_DOUBLE_EQ(ReflectancePercent(11000, &reader), 100.0);
}

// The slash of "AB/12" is dropped, giving "AB12"; with the time, "-" and the store time follow,
// and empty data leaves the time alone. Without the high-letters flag the 0xE9 bytes are dropped
// ("t1"); with it they become é.
TEST(ScanFileName, BuildsTheNameFromTheDataAndTheTime)
{
    TimeZone zone("UTC");
    FakeStore s(1, QByteArray("AB/12"));
    EXPECT_EQ(ScanFileName(&s.store, true, false), QStringLiteral("AB12-19700101-000000"));
    EXPECT_EQ(ScanFileName(&s.store, false, false), QStringLiteral("AB12"));

    FakeStore empty(1);
    EXPECT_EQ(ScanFileName(&empty.store, true, false), QStringLiteral("19700101-000000"));

    FakeStore high(1, QByteArray("\xE9t\xE9" "1", 4));
    EXPECT_EQ(ScanFileName(&high.store, false, false), QStringLiteral("t1"));
    EXPECT_EQ(ScanFileName(&high.store, false, true), QString::fromUtf8("\xC3\xA9t\xC3\xA9" "1"));
}

TEST(ScanFileName, KeepsHostileDataInsideTheTargetFolder)
{
    const QByteArray hostile[] = {
        "../../etc/passwd", "..", "-rf", ".hidden", "a\\b:c*d?e\"f<g>h|i", QByteArray("x\0y\n\x7Fz", 7),
        "....//....//x", QByteArray(5000, 'A'), QByteArray(3000, '\xE9'),
    };
    // Each hostile text is tried both with and without high letters; the name must hold no
    // separator, no "..", no leading dot or dash, no control character or DEL, and at most 200
    // UTF-8 bytes.
    for (const QByteArray &data : hostile) {
        FakeStore s(1, data);
        for (const bool allowHigh : {false, true}) {
            const QString name = ScanFileName(&s.store, false, allowHigh);
            // Only the first 40 characters go into a failure message, as some inputs run to 5000
            // bytes.
            const std::string shown = name.left(40).toStdString();
            EXPECT_FALSE(name.contains(u'/')) << shown;
            EXPECT_FALSE(name.contains(u'\\')) << shown;
            EXPECT_FALSE(name.contains(QStringLiteral(".."))) << shown;
            EXPECT_FALSE(name.startsWith(u'.')) << shown;
            EXPECT_FALSE(name.startsWith(u'-')) << shown;
            for (const QChar c : name)
                EXPECT_GE(c.unicode(), 0x20) << shown;
            EXPECT_FALSE(name.contains(QChar(0x7F))) << shown;
            EXPECT_LE(name.toUtf8().size(), 200) << shown;
        }
    }
    FakeStore control(1, QByteArray("A\x1D" "B"));
    EXPECT_EQ(ScanFileName(&control.store, false, false), QStringLiteral("AGSB")); // the name marks are not ASCII
}
