/*
 * Implements TBoundedSettings. Each reader asks the held TIniFile for a value and returns it when
 * it fits the caller's bounds; otherwise it returns the default and records a text through Refuse.
 * Refuse keeps the first kListed texts and counts the rest, and Report joins them with the file
 * name into one message. A caller therefore reads all its keys first and calls Report once
 * afterwards.
 */
#include "SettingsBounds.h"

#include "IniFiles.h"

namespace {

// A refused value is quoted only so far: the reason, not the value, is the
// news, and a value of megabytes would make the message as costly as it.
QString Quoted(const QString &value)
{
    // Example: a 100-character default shows as its first 40 characters plus "...", 43 in all. One
    // of 40 characters or fewer shows whole.
    constexpr int kShown = 40;
    return value.size() <= kShown ? value : value.left(kShown) + QStringLiteral("...");
}

}  // namespace

int TBoundedSettings::Integer(const QString &section, const QString &key, int defaultValue, int min, int max)
{
    const int value = ini_.ReadInteger(section, key, defaultValue);
    // Both bounds are inclusive: with min 0 and max 48, a stored 48 is returned and 49 gives the
    // default and a refusal.
    if (value >= min && value <= max)
        return value;
    Refuse(QStringLiteral("[%1] %2=%3 refused: the settings allow %4 to %5; %6 is used")
               .arg(section, key, QString::number(value), QString::number(min), QString::number(max),
                    QString::number(defaultValue)));
    return defaultValue;
}

QByteArray TBoundedSettings::Raw(const QString &section, const QString &key, const QByteArray &defaultValue,
                                 int maxLength)
{
    const QByteArray value = ini_.ReadRaw(section, key, defaultValue);
    // The limit compares the byte count of the raw value with maxLength. The refused value itself
    // never appears in the message; only the default is quoted, read as Latin-1.
    if (value.size() <= maxLength)
        return value;
    Refuse(QStringLiteral("[%1] %2 refused: its %3 characters are more than the %4 the settings allow; \"%5\" "
                          "is used")
               .arg(section, key, QString::number(value.size()), QString::number(maxLength),
                    Quoted(QString::fromLatin1(defaultValue))));
    return defaultValue;
}

QString TBoundedSettings::Text(const QString &section, const QString &key, const QString &defaultValue, int maxLength)
{
    const QString value = ini_.ReadString(section, key, defaultValue);
    // Length is counted in QChar units, so a character outside the first plane counts as two.
    if (value.size() <= maxLength)
        return value;
    Refuse(QStringLiteral("[%1] %2 refused: its %3 characters are more than the %4 the settings allow; \"%5\" "
                          "is used")
               .arg(section, key, QString::number(value.size()), QString::number(maxLength), Quoted(defaultValue)));
    return defaultValue;
}

bool TBoundedSettings::Flag(const QString &section, const QString &key, bool defaultValue) const
{
    return ini_.ReadBool(section, key, defaultValue);
}

void TBoundedSettings::Refuse(const QString &reason)
{
    // Once kListed (20) texts are kept, the 21st and later only raise unlisted_. Report adds these
    // as "; and N more".
    if (refusals_.size() < kListed)
        refusals_ << reason;
    else
        ++unlisted_;
}

QString TBoundedSettings::Report(const QString &who) const
{
    if (refusals_.isEmpty())
        return {};
    return QStringLiteral("%1: the settings file \"%2\" holds values outside what its settings window allows: %3")
        .arg(who, ini_.FileName(),
             refusals_.join(QStringLiteral("; "))
                 + (unlisted_ ? QStringLiteral("; and %1 more").arg(unlisted_) : QString()));
}
