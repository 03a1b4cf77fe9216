/*
 * Gives the programs' QString face of the plain formatting engine. Every Format overload ends in
 * the one taking explicit settings, which turns the separators into engine rules and hands the
 * arguments to Apply. Apply converts each FormatArg into an engine argument, runs the engine and
 * turns its errors into EFormatError. FormatFloat calls the engine's pattern routine with the same
 * rules.
 */
#include "TextFormat.h"

#include "FormatEngine.h"
#include "Win1252.h"

#include <cmath>
#include <vector>

TFormatSettings &FormatSettings()
{
    // A function-local static is built on the first call and then serves the whole process, so a
    // change made through the returned reference reaches every later call that uses the defaults.
    static TFormatSettings settings;
    return settings;
}

FormatArg::FormatArg(const char *v) : kind_(Kind::Text), s_(Win1252ToString(v)) {}
FormatArg::FormatArg(const QByteArray &v) : kind_(Kind::Text), s_(Win1252ToString(v)) {}
FormatArg::FormatArg(const std::string &v) : kind_(Kind::Text), s_(Win1252ToString(std::string_view(v))) {}
// The cast to unsigned char keeps a byte of 0x80 or above from turning negative before the
// Windows-1252 lookup.
FormatArg::FormatArg(char v) : kind_(Kind::Text), s_(Win1252ToChar(static_cast<unsigned char>(v))) {}

namespace {

// Only the two separators come from the settings; every other engine rule keeps its default, and
// FormatAtMost adds its limit afterwards.
qvformat::Rules<char16_t> ProgramRules(const TFormatSettings &fs)
{
    qvformat::Rules<char16_t> rules;
    rules.decimalSeparator = fs.DecimalSeparator.unicode();
    rules.thousandSeparator = fs.ThousandSeparator.unicode();
    return rules;
}

// Borrows the QString's UTF-16 buffer without copying, so the view is valid only while that
// QString lives and is unchanged.
std::u16string_view View(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size())};
}

}  // namespace

namespace {

QString Apply(const qvformat::Rules<char16_t> &rules, const QString &format, std::span<const FormatArg> args)
{
    std::vector<qvformat::Arg<char16_t>> engineArgs;
    engineArgs.reserve(args.size());
    // All three value fields are copied whatever the kind; e.text points into the FormatArg's own
    // text, which lives as long as args does.
    for (const FormatArg &a : args) {
        qvformat::Arg<char16_t> e;
        switch (a.kind()) {
        case FormatArg::Kind::Int32: e.kind = qvformat::ArgKind::Int32; break;
        case FormatArg::Kind::Int64: e.kind = qvformat::ArgKind::Int64; break;
        case FormatArg::Kind::UInt32: e.kind = qvformat::ArgKind::UInt32; break;
        case FormatArg::Kind::UInt64: e.kind = qvformat::ArgKind::UInt64; break;
        case FormatArg::Kind::Float: e.kind = qvformat::ArgKind::Float; break;
        case FormatArg::Kind::Text: e.kind = qvformat::ArgKind::Text; break;
        case FormatArg::Kind::Pointer: e.kind = qvformat::ArgKind::Pointer; break;
        }
        e.integer = a.integer();
        e.floating = a.floating();
        e.text = View(a.text());
        engineArgs.push_back(e);
    }
    try {
        return QString::fromStdU16String(
            qvformat::Format<char16_t>(View(format), std::span<const qvformat::Arg<char16_t>>(engineArgs), rules));
    } catch (const qvformat::FormatError &error) {
        using Why = qvformat::FormatError::Reason;
        // Any engine reason other than TooLong or MissingArgument becomes Invalid, and the
        // engine's message is kept as the exception's text.
        throw EFormatError(error.what(), error.reason() == Why::TooLong ? EFormatError::Reason::TooLong
                                         : error.reason() == Why::MissingArgument
                                             ? EFormatError::Reason::MissingArgument
                                             : EFormatError::Reason::Invalid);
    }
}

}  // namespace

QString Format(const TFormatSettings &fs, const QString &format, std::span<const FormatArg> args)
{
    return Apply(ProgramRules(fs), format, args);
}

QString FormatAtMost(std::size_t maxLength, const QString &format, std::span<const FormatArg> args)
{
    qvformat::Rules<char16_t> rules = ProgramRules(FormatSettings());
    rules.maxLength = maxLength;
    return Apply(rules, format, args);
}

// The initializer list lives to the end of the caller's full expression, so the span over it stays
// valid for the call.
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
    return Format(FormatSettings(), format,
                  std::span<const FormatArg>(args.constData(), static_cast<size_t>(args.size())));
}

QString FormatFloat(const TFormatSettings &fs, const QString &pattern, double value)
{
    return QString::fromStdU16String(qvformat::FormatFloat<char16_t>(View(pattern), value, ProgramRules(fs)));
}

QString FormatFloat(const QString &pattern, double value)
{
    return FormatFloat(FormatSettings(), pattern, value);
}
