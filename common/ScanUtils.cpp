/*
 * Turns decoded scan data into text for display and for file names. Counted byte strings become
 * visible text, with control characters named between kNameOpen and kNameClose. Each symbology's
 * value arrays become lists of element labels, and each slot's decode and margin results become
 * compact 1-based ranges. Code 128 alone is read with state (the current code set and a pending
 * shift), so its values go through Code128Items in order, while the other symbologies map each
 * value on its own. Helpers for reflectance, apertures, local time and file names built from the
 * first view's text complete it.
 */
#include "ScanUtils.h"

#include "TextFormat.h"
#include "Win1252.h"

#include <QFile>

// Indexed by code: 0 to 31 are the control characters and 32 is the space, so VisibleToText maps
// each name back to its index.
const std::array<const char *, 33> ControlCharNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SPC"};

namespace {

// A decode whose error flags hold nothing but these two still counts as acceptable, as does one
// with no flags at all.
constexpr uint32_t kAcceptableErrors = DECODE_ERR_CHECK_CHAR | DECODE_ERR_QUIET_ZONE;

QString NamedControl(int code)
{
    // `code` must lie in the table's range, 0 to 32; 13 gives kNameOpen, "CR", kNameClose.
    return QChar(kNameOpen) + QLatin1String(ControlCharNames[static_cast<size_t>(code)]) + QChar(kNameClose);
}

bool MarginOK(int status)
{
    // Statuses 0, 3, 4 and 5 pass and 1 and 2 fail; any other status lands in neither list in
    // GetPassFailStrings.
    return status == 0 || status == 3 || status == 4 || status == 5;
}

bool MarginFailed(int status)
{
    return status == 1 || status == 2;
}

QString Code128Item(int value, char &set, bool &shifted)
{
    // -1, the start values and the stop values read the same in every code set, so they are
    // handled before the set is consulted.
    if (value == -1)
        return QStringLiteral("BadChar");
    if (value >= 103 && value <= 105)
        return QStringLiteral("BadStart");
    if (value == 106 || value == 107)
        return QStringLiteral("Stop");
    const char in = set;
    auto switchTo = [&](char target, const char *name) {
        set = target;
        return QString::fromLatin1(name);
    };
    switch (in) {
    case 'A':
        if (value == 0)
            return QStringLiteral("SP");
        // In set A, 1 to 63 are shown as value + 32, so 33 gives 'A' (65); 64 to 95 are the
        // control characters 0 to 31, by name.
        if (value >= 1 && value <= 63)
            return QString(Win1252ToChar(static_cast<unsigned char>(value + 32)));
        if (value >= 64 && value <= 95)
            return QLatin1String(ControlCharNames[static_cast<size_t>(value - 64)]);
        switch (value) {
        case 96: return QStringLiteral("F3");
        case 97: return QStringLiteral("F2");
        // A shift changes the set for one value only; Code128Items restores the former set after
        // that value.
        case 98: shifted = true; set = 'B'; return QStringLiteral("Shift");
        case 99: return switchTo('C', "SubsetC");
        case 100: return switchTo('B', "SubsetB");
        case 101: return QStringLiteral("F4");
        case 102: return QStringLiteral("F1");
        default: return Format(QStringLiteral("A{%d}"), {value});
        }
    case 'B':
        if (value == 0)
            return QStringLiteral("SP");
        // Set B covers 33 to 126 as value + 32, so 65 gives 'a' (97).
        if (value >= 1 && value <= 94)
            return QString(Win1252ToChar(static_cast<unsigned char>(value + 32)));
        switch (value) {
        case 95: return QStringLiteral("DEL");
        case 96: return QStringLiteral("F3");
        case 97: return QStringLiteral("F2");
        case 98: shifted = true; set = 'A'; return QStringLiteral("Shift");
        case 99: return switchTo('C', "SubsetC");
        case 100: return QStringLiteral("F4");
        case 101: return switchTo('A', "SubsetA");
        case 102: return QStringLiteral("F1");
        default: return Format(QStringLiteral("B{%d}"), {value});
        }
    default:
        // Set C shows each value as two digits, so 7 gives "07".
        if (value >= 0 && value <= 99)
            return Format(QStringLiteral("%.2d"), {value});
        switch (value) {
        case 100: return switchTo('B', "SubsetB");
        case 101: return switchTo('A', "SubsetA");
        case 102: return QStringLiteral("F1");
        // Closes the bracket that start value 208 opened in Code128Items.
        case 209: return QStringLiteral("K") + QChar(kNameClose);
        default: return Format(QStringLiteral("C{%d}"), {value});
        }
    }
}

void Code128Items(QStringList &list, std::span<const int32_t> values)
{
    if (values.empty())
        return;
    // The start value fixes the first code set; an unknown start is listed, and decoding goes on
    // in set A.
    char set = 'A';
    switch (values[0]) {
    case 103: list.append(QStringLiteral("StartA")); set = 'A'; break;
    case 104: list.append(QStringLiteral("StartB")); set = 'B'; break;
    case 105: list.append(QStringLiteral("StartC")); set = 'C'; break;
    case 208: list.append(QChar(kNameOpen) + QStringLiteral("K")); set = 'C'; break;
    default: list.append(Format(QStringLiteral("BadStart(%d)"), {values[0]})); set = 'A'; break;
    }
    char restore = 0; // code set to return to after a shifted value
    for (size_t i = 1; i < values.size(); ++i) {
        bool shifted = false;
        const char before = set;
        list.append(Code128Item(values[i], set, shifted));
        // For StartB, 98, 33, 34: 98 shifts to A and sets restore to B, 33 is read in A as 'A',
        // then the set returns to B, so 34 reads as 'B'.
        if (restore) {
            // The shifted value is read; the code set before the shift returns.
            set = restore;
            restore = 0;
        }
        if (shifted)
            restore = before;
    }
}

QString DataBarItem(int32_t value)
{
    // The low 24 bits carry the number, and bits 27 to 31 are flags: 31 is "high", 30 adds a
    // leading dot, 29 reverses the direction, 28 marks a finder and 27 adds an 'L'.
    const uint32_t bits = static_cast<uint32_t>(value);
    const uint32_t v = bits & 0xFFFFFFu;
    if (v == 0xFFFFFFu)
        return value == -1 ? QStringLiteral("???") : QStringLiteral("|");
    if (v == 0xFFFFFDu)
        return QStringLiteral("!");
    if (v == 0xFFFFFEu)
        return QStringLiteral("|+");
    const bool forward = !(bits & (1u << 29));
    const bool finder = bits & (1u << 28);
    const bool high = bits & (1u << 31);
    QString item;
    if (finder && high) {
        // A high finder shows as a letter counted from 'A': 2 gives "C1>" forward and "<C2"
        // reversed.
        const QChar letter(static_cast<char16_t>(u'A' + v));
        item = forward ? letter + QStringLiteral("1>") : QStringLiteral("<") + letter + QStringLiteral("2");
    } else if (finder) {
        const QString number = QString::number(v);
        item = forward ? number + u'>' : u'<' + number;
    } else {
        QString text;
        if (high)
            text += u'F';
        if (bits & (1u << 27))
            text += u'L';
        text += QString::number(v);
        item = forward ? text + u'>' : u'<' + text;
    }
    if (bits & (1u << 30))
        item.prepend(u'.');
    return item;
}

QString EanItem(int32_t value)
{
    // Only the low byte counts. A low nibble of 0 to 9 is a digit whose letter is picked by the
    // high nibble 0 to 3, so 0x15 gives "5a"; a high nibble above 3 gives "?".
    const int b = value & 0xFF;
    if ((b & 0x0F) <= 9) {
        static const char *const letters[] = {"b", "a", "d", "c"};
        const int set = b / 16;
        return QString::number(b & 0x0F) + QLatin1String(set < 4 ? letters[set] : "?");
    }
    switch (b) {
    case 42: return QStringLiteral("<||");
    case 43: return QStringLiteral("||");
    case 44: return QStringLiteral("||>");
    case 45: return QStringLiteral("|||>");
    case 46: return QStringLiteral(" +");
    case 47: return QStringLiteral(".");
    // 58 yields an empty item, which still takes its place in the space-joined structure text.
    case 58: return QString();
    default: return Format(QStringLiteral("%.2x"), {b});
    }
}

std::span<const int32_t> Values(const int_array *values)
{
    // A null array, null storage or a length of zero or less all give an empty span, so callers
    // need no checks of their own.
    if (!values || !values->values || values->length <= 0)
        return {};
    return {values->values, static_cast<size_t>(values->length)};
}

} // namespace

bool DecodeFlagsAcceptable(uint32_t flags)
{
    return (flags & ~kAcceptableErrors) == 0;
}

QString FormatNumberList(const QList<bool> &flags, int highIndex)
{
    // The range is cut at the list's last index. Runs of true are 1-based and shown alone, as
    // "a-b" for two, or as "a..b" for three or more: T,T,F,T,T,T gives "1-2, 4..6".
    const int last = std::min(highIndex, static_cast<int>(flags.size()) - 1);
    QStringList groups;
    int i = 0;
    while (i <= last) {
        if (!flags[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 <= last && flags[j + 1])
            ++j;
        if (j == i)
            groups.append(QString::number(i + 1));
        else if (j == i + 1)
            groups.append(QString::number(i + 1) + u'-' + QString::number(j + 1));
        else
            groups.append(QString::number(i + 1) + QStringLiteral("..") + QString::number(j + 1));
        i = j + 1;
    }
    return groups.join(QStringLiteral(", "));
}

TPassFailStrings GetPassFailStrings(const polyscan *store)
{
    TPassFailStrings lists;
    // A failing ScanSlots or an empty store leaves every list empty.
    if (!ScanSlots(store) || store->count == 0)
        return lists;
    const int count = store->count;
    QList<bool> decodeOK(count), decodeFail(count), leftOK(count), leftFail(count), rightOK(count), rightFail(count);
    for (int i = 0; i < count; ++i) {
        const scan_slot &slot = *ScanSlot(store, i);
        // A slot without a decode result is in neither decode list, and a slot without elements is
        // in neither margin list.
        if (slot.decode) {
            // A negative-image decode fails even when its error flags are acceptable.
            const bool ok = DecodeFlagsAcceptable(slot.decode->errors) && !(slot.decode->dflags & DFLAG_NEGATIVE_IMAGE);
            decodeOK[i] = ok;
            decodeFail[i] = !ok;
        }
        if (slot.elements) {
            const int left = slot.elements->margins[0].status;
            const int right = slot.elements->margins[1].status;
            leftOK[i] = MarginOK(left);
            leftFail[i] = MarginFailed(left);
            rightOK[i] = MarginOK(right);
            rightFail[i] = MarginFailed(right);
        }
    }
    lists.DecodeOK = FormatNumberList(decodeOK, count - 1);
    lists.DecodeFail = FormatNumberList(decodeFail, count - 1);
    lists.LeftMarginOK = FormatNumberList(leftOK, count - 1);
    lists.LeftMarginFail = FormatNumberList(leftFail, count - 1);
    lists.RightMarginOK = FormatNumberList(rightOK, count - 1);
    lists.RightMarginFail = FormatNumberList(rightFail, count - 1);
    return lists;
}

QString VisibleText(const QString &text, bool doubleAmpersand)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Characters below 32 become bracketed names, and U+00FF becomes kUndecodableMark;
        // ampersands are doubled only on request.
        if (u < 32)
            out += NamedControl(u);
        else if (u == u'&' && doubleAmpersand)
            out += QStringLiteral("&&");
        else if (u == 0xFF)
            out += QChar(kUndecodableMark);
        else
            out += c;
    }
    return out;
}

QString VisibleToText(const QString &visible)
{
    QString out;
    qsizetype i = 0;
    while (i < visible.size()) {
        const QChar c = visible[i];
        // Only a recognised name between the brackets turns back into its character; an unknown
        // name, or an opener with no closer, stays as written. Doubled ampersands and
        // kUndecodableMark are not undone.
        if (c != QChar(kNameOpen)) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype close = visible.indexOf(QChar(kNameClose), i + 1);
        if (close < 0) {
            out += visible.mid(i);
            break;
        }
        const QString name = visible.mid(i + 1, close - i - 1);
        int code = -1;
        for (size_t k = 0; k < ControlCharNames.size(); ++k)
            if (name == QLatin1String(ControlCharNames[k]))
                code = static_cast<int>(k);
        if (code >= 0)
            out += QChar(static_cast<char16_t>(code));
        else
            out += visible.mid(i, close - i + 1);
        i = close + 1;
    }
    return out;
}

QString CountedTextToVisible(const char_array *text, bool doubleAmpersand)
{
    if (!text || !text->bytes || text->length <= 0)
        return QString();
    QString out;
    for (int32_t i = 0; i < text->length; ++i) {
        const unsigned char b = static_cast<unsigned char>(text->bytes[i]);
        switch (b) {
        // Bytes 0x80 to 0x83 become the four function-character marks; every other byte goes
        // through Win-1252 and then VisibleText.
        case 0x80: out += QChar(kFnc1Mark); break;
        case 0x81: out += QChar(kFnc2Mark); break;
        case 0x82: out += QChar(kFnc3Mark); break;
        case 0x83: out += QChar(kFnc4Mark); break;
        default: out += VisibleText(QString(Win1252ToChar(b)), doubleAmpersand); break;
        }
    }
    return out;
}

QString DoubleAmpersands(const QString &text)
{
    QString out = text;
    return out.replace(u'&', QStringLiteral("&&"));
}

QString CharValueText(int value)
{
    // -1 gives BadChar and any other value two lowercase hex digits, so 10 gives "0a".
    return value == -1 ? QStringLiteral("BadChar") : Format(QStringLiteral("%.2x"), {value});
}

void GetStructureList(QStringList &list, int kind, std::span<const int32_t> values)
{
    // The list is replaced, not added to; Code 128 needs its own pass because each of its values
    // depends on the ones before it.
    list.clear();
    switch (kind) {
    case SYMB_C128:
        Code128Items(list, values);
        return;
    default:
        break;
    }
    for (const int32_t value : values) {
        switch (kind) {
        case SYMB_EAN:
            list.append(EanItem(value));
            break;
        case SYMB_C39:
            if (value == -1)
                list.append(QStringLiteral("BadChar"));
            else if (value == 32)
                list.append(QStringLiteral("_"));
            else
                list.append(QString(Win1252ToChar(static_cast<unsigned char>(value))));
            break;
        case SYMB_ITF:
            if (value == 10)
                list.append(QStringLiteral("Start"));
            else if (value == 11)
                list.append(QStringLiteral("Stop"));
            else
                list.append(CharValueText(value));
            break;
        case SYMB_CBAR:
            list.append(QString(Win1252ToChar(static_cast<unsigned char>(value))));
            break;
        case SYMB_RSS:
            list.append(DataBarItem(value));
            break;
        default:
            list.append(Format(QStringLiteral("%x"), {value}));
            break;
        }
    }
}

void GetStructureList(QStringList &list, int kind, const int_array *values)
{
    GetStructureList(list, kind, Values(values));
}

QString StructureText(int kind, std::span<const int32_t> values)
{
    QStringList list;
    GetStructureList(list, kind, values);
    // Items are joined by single spaces, and every '&' is doubled, as in VisibleText's
    // doubleAmpersand mode.
    return DoubleAmpersands(list.join(u' '));
}

QString StructureText(int kind, const int_array *values)
{
    return StructureText(kind, Values(values));
}

QDateTime UnixTimeToDateTime(qint64 seconds)
{
    // The offset of the instant itself, not the one in force today: a
    // summer scan read in winter still shows its summer time.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

double ReflectanceFraction(double value, const reader_record *reader)
{
    if (!reader)
        return 0;
    // Maps admin to 0 and admax to 1: with admin 100 and admax 900, a value of 500 gives 0.5, and
    // ReflectancePercent gives 50. Without a reader the result is 0.
    return (value - reader->admin) / (static_cast<double>(reader->admax) - reader->admin);
}

double ReflectancePercent(double value, const reader_record *reader)
{
    return 100.0 * ReflectanceFraction(value, reader);
}

int ApertureNumber(int aperture)
{
    // Only these five apertures have a number; any other gives 0, and ApertureNumberText then
    // gives an empty string, while 125 gives " (05)".
    switch (aperture) {
    case 75: return 3;
    case 125: return 5;
    case 150: return 6;
    case 250: return 10;
    case 500: return 20;
    default: return 0;
    }
}

QString ApertureNumberText(int aperture)
{
    const int number = ApertureNumber(aperture);
    return number == 0 ? QString() : Format(QStringLiteral(" (%.02d)"), {number});
}

QString ScanFileName(const polyscan *store, bool withTime, bool allowHigh)
{
    // The decoded data comes from the printed symbol: nothing in it may
    // leave the target folder, name a hidden file or read as an option.
    constexpr qsizetype kMaxNameBytes = 200;
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    QString name;
    if (store && store->views)
        for (const QChar c : CountedTextToVisible(store->views[0].text, false)) {
            const char16_t u = c.unicode();
            if (forbidden.contains(c) || u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
                continue;
            if (!allowHigh && CharToWin1252(c) >= 128)
                continue;
            if (u == u'.' && name.endsWith(u'.'))
                continue;
            name += c;
        }
    // "..-AB/12" becomes ".-AB12" in the loop above, and stripping here leaves "AB12".
    while (name.startsWith(u'.') || name.startsWith(u'-'))
        name.remove(0, 1);
    // Cuts one character at a time until the name's encoding takes at most 200 bytes.
    while (QFile::encodeName(name).size() > kMaxNameBytes)
        name.chop(1);
    if (withTime && store) {
        const QString time = UnixTimeToDateTime(store->time).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // An empty name leaves the time alone, in the form yyyyMMdd-HHmmss.
        name = name.isEmpty() ? time : name + u'-' + time;
    }
    return name;
}
