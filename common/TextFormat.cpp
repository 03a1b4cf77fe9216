#include "TextFormat.h"

#include "Win1252.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

TFormatSettings &FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

FormatArg::FormatArg(const char *v) : kind_(Kind::Text), s_(Win1252ToString(v)) {}
FormatArg::FormatArg(const QByteArray &v) : kind_(Kind::Text), s_(Win1252ToString(v)) {}
FormatArg::FormatArg(const std::string &v) : kind_(Kind::Text), s_(Win1252ToString(std::string_view(v))) {}
FormatArg::FormatArg(char v) : kind_(Kind::Text), s_(Win1252ToChar(static_cast<unsigned char>(v))) {}

namespace {

// A finite value as decimal digits: value = 0.d1 d2 d3 ... x 10^exponent.
// No digits means zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Decimal ToDecimal(double value)
{
    Decimal d;
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    // Far more digits than a double holds, so the rounding below sees the
    // value itself and not an already rounded copy.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.60e", std::fabs(value));
    const std::string text(buffer);
    const auto e = text.find('e');
    d.digits = text.substr(0, 1) + text.substr(2, e - 2);
    d.exponent = std::stoi(text.substr(e + 1)) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Keeps the first keep digits, rounding half away from zero on the next.
void RoundDigits(Decimal &d, int keep)
{
    if (d.digits.empty() || keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

char DigitAt(const Decimal &d, int index)
{
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(index)] : '0';
}

QString GroupThousands(const QString &integerDigits, QChar separator)
{
    QString out;
    const qsizetype n = integerDigits.size();
    for (qsizetype i = 0; i < n; ++i) {
        out += integerDigits[i];
        const qsizetype left = n - 1 - i;
        if (left > 0 && left % 3 == 0)
            out += separator;
    }
    return out;
}

// Fixed notation with the given number of decimals; no sign.
void FixedParts(const Decimal &rounded, int decimals, QString &integerPart, QString &fraction)
{
    integerPart.clear();
    fraction.clear();
    for (int i = 0; i < rounded.exponent; ++i)
        integerPart += QLatin1Char(DigitAt(rounded, i));
    if (integerPart.isEmpty())
        integerPart = QStringLiteral("0");
    for (int i = 0; i < decimals; ++i)
        fraction += QLatin1Char(DigitAt(rounded, rounded.exponent + i));
}

QString NonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString FixedText(double value, int decimals, bool thousands, const TFormatSettings &fs)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    Decimal d = ToDecimal(value);
    RoundDigits(d, d.exponent + decimals);
    QString integerPart, fraction;
    FixedParts(d, decimals, integerPart, fraction);
    if (thousands)
        integerPart = GroupThousands(integerPart, fs.ThousandSeparator);
    QString text = integerPart;
    if (decimals > 0)
        text += fs.DecimalSeparator + fraction;
    // A value that rounds to zero is written without a sign.
    if (d.negative && !d.digits.empty())
        text.prepend(u'-');
    return text;
}

// A value rounded to 1 to 18 significant digits (precision is clamped).
Decimal Significant(double value, int &precision)
{
    precision = std::clamp(precision, 1, 18);
    Decimal d = ToDecimal(value);
    RoundDigits(d, precision);
    return d;
}

// Scientific notation with `precision` significant digits and a signed
// exponent of at least three digits.
QString ExponentText(double value, int precision, const TFormatSettings &fs)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    const Decimal d = Significant(value, precision);
    const int exponent = d.digits.empty() ? 0 : d.exponent - 1;
    QString text;
    if (d.negative && !d.digits.empty())
        text += u'-';
    text += QLatin1Char(DigitAt(d, 0));
    if (precision > 1) {
        text += fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i)
            text += QLatin1Char(DigitAt(d, i));
    }
    text += exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
    text += QString::number(std::abs(exponent)).rightJustified(3, u'0');
    return text;
}

// The shorter of fixed and scientific notation with `precision` significant
// digits, trailing zeros dropped.
QString GeneralText(double value, int precision, const TFormatSettings &fs)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    const Decimal d = Significant(value, precision);
    if (d.digits.empty())
        return QStringLiteral("0");
    QString text;
    if (d.negative)
        text += u'-';
    if (d.exponent > precision || d.exponent < -4) {
        text += QLatin1Char(d.digits[0]);
        if (d.digits.size() > 1) {
            text += fs.DecimalSeparator;
            text += QString::fromLatin1(d.digits.substr(1));
        }
        text += u'E';
        text += QString::number(d.exponent - 1);
        return text;
    }
    QString integerPart, fraction;
    const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exponent);
    FixedParts(d, decimals, integerPart, fraction);
    text += integerPart;
    if (!fraction.isEmpty())
        text += fs.DecimalSeparator + fraction;
    return text;
}

QString HexText(uint64_t value, int width)
{
    return QString::number(value, 16).toUpper().rightJustified(width, u'0');
}

[[noreturn]] void Invalid(const QString &format)
{
    throw EFormatError("Format '" + format.toStdString() + "' invalid or incompatible with argument");
}

[[noreturn]] void Missing(const QString &format)
{
    throw EFormatError("No argument for format '" + format.toStdString() + "'");
}

} // namespace

QString Format(const TFormatSettings &fs, const QString &format, std::span<const FormatArg> args)
{
    QString out;
    const qsizetype n = format.size();
    size_t next = 0;
    qsizetype i = 0;

    auto takeArg = [&](size_t index) -> const FormatArg & {
        if (index >= args.size())
            Missing(format);
        return args[index];
    };

    while (i < n) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i++;
        if (i < n && format[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        auto number = [&](int &value) -> bool {
            if (i < n && format[i] == u'*') {
                const FormatArg &a = takeArg(next++);
                if (!a.isInteger())
                    Invalid(format);
                value = static_cast<int>(a.integer());
                ++i;
                return true;
            }
            bool any = false;
            value = 0;
            while (i < n && format[i].isDigit() && format[i].unicode() < 128) {
                value = value * 10 + (format[i].unicode() - '0');
                if (value > 100000)
                    Invalid(format);
                ++i;
                any = true;
            }
            return any;
        };

        int first = 0;
        bool haveFirst = number(first);
        if (haveFirst && i < n && format[i] == u':') {
            next = static_cast<size_t>(first);
            ++i;
            haveFirst = false;
        }
        bool left = false;
        if (!haveFirst && i < n && format[i] == u'-') {
            left = true;
            ++i;
        }
        int width = -1;
        if (haveFirst) {
            width = first;
        } else {
            int w = 0;
            if (number(w))
                width = w;
        }
        int precision = -1;
        if (i < n && format[i] == u'.') {
            ++i;
            int p = 0;
            number(p);
            precision = p;
        }
        if (i >= n)
            Invalid(format);
        const char16_t type = format[i].toUpper().unicode();
        ++i;
        const FormatArg &arg = takeArg(next++);
        const bool integer = arg.isInteger();
        const bool floating = arg.kind() == FormatArg::Kind::Float;
        const double asFloat = floating ? arg.floating() : static_cast<double>(arg.integer());

        QString item;
        switch (type) {
        case u'D':
        case u'U': {
            if (!integer)
                Invalid(format);
            QString digits;
            bool negative = false;
            const auto k = arg.kind();
            if (type == u'U' && arg.integer() < 0) {
                const uint64_t bits = (k == FormatArg::Kind::Int32)
                                          ? static_cast<uint32_t>(arg.integer())
                                          : static_cast<uint64_t>(arg.integer());
                digits = QString::number(bits);
            } else if (k == FormatArg::Kind::UInt64) {
                digits = QString::number(static_cast<uint64_t>(arg.integer()));
            } else {
                negative = arg.integer() < 0;
                digits = QString::number(static_cast<uint64_t>(negative ? -static_cast<uint64_t>(arg.integer())
                                                                       : static_cast<uint64_t>(arg.integer())));
            }
            if (precision > digits.size())
                digits = digits.rightJustified(precision, u'0');
            item = negative ? u'-' + digits : digits;
            break;
        }
        case u'X': {
            if (!integer)
                Invalid(format);
            const auto k = arg.kind();
            const uint64_t bits = (k == FormatArg::Kind::Int32 || k == FormatArg::Kind::UInt32)
                                      ? static_cast<uint32_t>(arg.integer())
                                      : static_cast<uint64_t>(arg.integer());
            item = HexText(bits, std::max(precision, 0));
            break;
        }
        case u'P':
            if (arg.kind() != FormatArg::Kind::Pointer)
                Invalid(format);
            item = HexText(static_cast<uint64_t>(arg.integer()), 2 * static_cast<int>(sizeof(void *)));
            break;
        case u'F':
        case u'N':
            if (!integer && !floating)
                Invalid(format);
            item = FixedText(asFloat, precision < 0 ? 2 : std::min(precision, 18), type == u'N', fs);
            break;
        case u'E':
            if (!integer && !floating)
                Invalid(format);
            item = ExponentText(asFloat, precision < 0 ? 15 : precision, fs);
            break;
        case u'G':
            if (!integer && !floating)
                Invalid(format);
            item = GeneralText(asFloat, precision < 0 ? 15 : precision, fs);
            break;
        case u'S':
            if (arg.kind() != FormatArg::Kind::Text)
                Invalid(format);
            item = arg.text();
            if (precision >= 0 && item.size() > precision)
                item.truncate(precision);
            break;
        default:
            Invalid(format.mid(start, i - start));
        }
        if (width > item.size())
            item = left ? item.leftJustified(width, u' ') : item.rightJustified(width, u' ');
        out += item;
    }
    return out;
}

QString Format(const TFormatSettings &settings, const QString &format, std::initializer_list<FormatArg> args)
{
    return Format(settings, format, std::span<const FormatArg>(args.begin(), args.size()));
}

QString Format(const QString &format, std::span<const FormatArg> args)
{
    return Format(FormatSettings(), format, args);
}

QString Format(const QString &format, std::initializer_list<FormatArg> args)
{
    return Format(FormatSettings(), format, std::span<const FormatArg>(args.begin(), args.size()));
}

QString Format(const QString &format, const QList<FormatArg> &args)
{
    return Format(FormatSettings(), format, std::span<const FormatArg>(args.constData(), static_cast<size_t>(args.size())));
}

// ---------------------------------------------------------------------------
// Number patterns

namespace {

QList<QString> SplitSections(const QString &pattern)
{
    QList<QString> sections;
    QString current;
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    sections.append(current);
    return sections;
}

QString ApplySection(const QString &section, double magnitude, bool negative, const TFormatSettings &fs)
{
    // First pass: the placeholders around the decimal point.
    int integerSlots = 0, integerZeros = 0, decimalSlots = 0, decimalZeros = 0;
    bool seenPoint = false, seenZero = false, thousands = false;
    {
        QChar quote;
        for (const QChar c : section) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'0' || c == u'#') {
                if (seenPoint) {
                    ++decimalSlots;
                    if (c == u'0')
                        decimalZeros = decimalSlots;
                } else {
                    ++integerSlots;
                    if (c == u'0')
                        seenZero = true;
                    if (seenZero)
                        ++integerZeros;
                }
            } else if (c == u'.' && !seenPoint) {
                seenPoint = true;
            } else if (c == u',') {
                thousands = true;
            }
        }
    }

    const bool hasDigits = integerSlots + decimalSlots > 0;
    QString integerDigits, fraction;
    if (hasDigits) {
        Decimal d = ToDecimal(magnitude);
        RoundDigits(d, d.exponent + decimalSlots);
        FixedParts(d, decimalSlots, integerDigits, fraction);
        while (fraction.size() > decimalZeros && fraction.endsWith(u'0'))
            fraction.chop(1);
        if (integerDigits == QLatin1String("0") && integerZeros == 0)
            integerDigits.clear();
        if (integerDigits.size() < integerZeros)
            integerDigits = integerDigits.rightJustified(integerZeros, u'0');
    }

    // Second pass: write the section with the digits in place. Integer
    // digits fill the slots from the right; digits beyond the slots go
    // into the first one.
    QString out;
    if (negative)
        out += u'-';
    const qsizetype length = integerDigits.size();
    auto emitDigit = [&](qsizetype p) {
        out += integerDigits[p];
        const qsizetype remaining = length - 1 - p;
        if (thousands && remaining > 0 && remaining % 3 == 0)
            out += fs.ThousandSeparator;
    };
    int integerSeen = 0, decimalSeen = 0;
    bool pointDone = false;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if ((c == u'0' || c == u'#') && !pointDone) {
            const qsizetype p = length - (integerSlots - integerSeen);
            if (integerSeen == 0)
                for (qsizetype q = 0; q < p; ++q)
                    emitDigit(q);
            if (p >= 0)
                emitDigit(p);
            ++integerSeen;
        } else if (c == u'.' && !pointDone) {
            pointDone = true;
            if (integerSlots == 0)
                for (qsizetype q = 0; q < length; ++q)
                    emitDigit(q);
            if (!fraction.isEmpty())
                out += fs.DecimalSeparator;
        } else if ((c == u'0' || c == u'#') && pointDone) {
            if (decimalSeen < fraction.size())
                out += fraction[decimalSeen];
            ++decimalSeen;
        } else if (c != u',') {
            out += c;
        }
    }
    return out;
}

} // namespace

QString FormatFloat(const TFormatSettings &fs, const QString &pattern, double value)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    const QList<QString> sections = SplitSections(pattern);
    if (pattern.isEmpty())
        return GeneralText(value, 15, fs);
    const bool negative = value < 0;
    QString section = sections[0];
    bool sign = negative;
    if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
        sign = false;
    } else if (negative && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        sign = false;
    }
    return ApplySection(section, std::fabs(value), sign, fs);
}

QString FormatFloat(const QString &pattern, double value)
{
    return FormatFloat(FormatSettings(), pattern, value);
}

int64_t RoundHalfEven(double value)
{
    return static_cast<int64_t>(std::nearbyint(value));
}
