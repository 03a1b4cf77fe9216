// The one formatting routine of the programs and plug-ins, with the rules
// their format strings were written for (these differ from printf):
//   "%x"/"%X"   upper-case hexadecimal digits;
//   "%.4d"      a precision on d, u and x pads with zeros, a width with blanks;
//   "%f"        two decimals unless a precision is given;
//   "%-18.18s"  left-justified, and cut to 18 characters by the precision;
//   "%3:s"      takes argument 3; unindexed items go on from there;
//   "*"         width or precision taken from the next (integer) argument;
//   "%%"        a percent sign.
// Conversions: d u x e f g n s p (case-insensitive). A mismatch between a
// conversion and its argument, or a missing argument, throws EFormatError.
//
// FormatFloat applies a number pattern such as " +000; -000;  000": up to
// three sections separated by ";" for positive, negative and zero values;
// "0" is a digit, "#" a digit shown only when significant, the first "."
// the decimal separator, "," switches on thousands separators, text in
// quotes is copied, every other character stands for itself.
//
// Digits are rounded half away from zero (0.125 with two decimals gives
// 0.13), as the routine always has.
//
// The work is done by the plain C++ engine in format/FormatEngine.h, which
// the report script engine shares; these are its QString face with the
// programs' rules (an integer is taken for e, f, g and n; doubles are
// rounded from their exact binary value).
#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

#include "Rounding.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>

// Separators used by the float conversions (the programs copy the user's
// locale into the process-wide settings at start, where their start-up asks
// for it).
struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
};

// The process-wide settings that Format and FormatFloat use by default.
TFormatSettings &FormatSettings();

class EFormatError : public std::runtime_error {
public:
    // Why a format was not applied: an item it cannot take (an unknown
    // conversion, a mismatch with its argument, a number too large), an
    // argument it names that is not there, or a result longer than allowed.
    enum class Reason { Invalid, MissingArgument, TooLong };
    explicit EFormatError(const std::string &message, Reason reason = Reason::Invalid)
        : std::runtime_error(message), reason_(reason)
    {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

class FormatArg {
public:
    enum class Kind { Int32, Int64, UInt32, UInt64, Float, Text, Pointer };

    FormatArg(int v) : kind_(Kind::Int32), i_(v) {}
    FormatArg(unsigned v) : kind_(Kind::UInt32), i_(static_cast<int64_t>(v)) {}
    FormatArg(long v) : kind_(sizeof(long) == 8 ? Kind::Int64 : Kind::Int32), i_(v) {}
    FormatArg(unsigned long v) : kind_(sizeof(long) == 8 ? Kind::UInt64 : Kind::UInt32), i_(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : kind_(Kind::Int64), i_(v) {}
    FormatArg(unsigned long long v) : kind_(Kind::UInt64), i_(static_cast<int64_t>(v)) {}
    FormatArg(short v) : FormatArg(static_cast<int>(v)) {}
    FormatArg(unsigned short v) : FormatArg(static_cast<int>(v)) {}
    FormatArg(double v) : kind_(Kind::Float), f_(v) {}
    FormatArg(float v) : kind_(Kind::Float), f_(v) {}
    FormatArg(long double v) : kind_(Kind::Float), f_(static_cast<double>(v)) {}
    FormatArg(const QString &v) : kind_(Kind::Text), s_(v) {}
    FormatArg(QStringView v) : kind_(Kind::Text), s_(v.toString()) {}
    FormatArg(QChar v) : kind_(Kind::Text), s_(v) {}
    FormatArg(char16_t v) : kind_(Kind::Text), s_(QChar(v)) {}
    // 8-bit texts are Windows-1252.
    FormatArg(const char *v);
    FormatArg(const QByteArray &v);
    FormatArg(const std::string &v);
    FormatArg(char v);
    FormatArg(const void *v) : kind_(Kind::Pointer), i_(static_cast<int64_t>(reinterpret_cast<uintptr_t>(v))) {}
    FormatArg(bool) = delete;  // say what a flag means: pass an int or a text

    Kind kind() const { return kind_; }
    bool isInteger() const { return kind_ != Kind::Float && kind_ != Kind::Text && kind_ != Kind::Pointer; }
    int64_t integer() const { return i_; }
    double floating() const { return f_; }
    const QString &text() const { return s_; }

private:
    Kind kind_;
    int64_t i_ = 0;
    double f_ = 0;
    QString s_;
};

QString Format(const QString &format, std::span<const FormatArg> args);
QString Format(const QString &format, std::initializer_list<FormatArg> args);
QString Format(const QString &format, const QList<FormatArg> &args);
QString Format(const TFormatSettings &settings, const QString &format, std::span<const FormatArg> args);
QString Format(const TFormatSettings &settings, const QString &format, std::initializer_list<FormatArg> args);
// With a longest result: one that would pass maxLength characters throws
// (Reason::TooLong) as soon as it does, so a format of many wide items
// costs no more than the limit, whatever it asks for.
QString FormatAtMost(std::size_t maxLength, const QString &format, std::span<const FormatArg> args);

QString FormatFloat(const QString &pattern, double value);
QString FormatFloat(const TFormatSettings &settings, const QString &pattern, double value);

// Rounding to an integer where a routine names no tie rule: RoundHalfEven
// (Rounding.h), a half to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// Format and FormatFloat round their decimal digits half away from zero
// instead.
