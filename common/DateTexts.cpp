/*
 * Formats dates with the locale's short date form, and times with the locale's long time form
 * after LongTimeFormat has stripped its time-zone field.
 */
#include "DateTexts.h"

#include <QRegularExpression>

QString LongTimeFormat(const QLocale &locale)
{
    // Qt's long form names the time zone ("t"); the programs never did.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removes each run of "t" standing as a word, together with the whitespace around it, so
    // "HH:mm:ss t" becomes "HH:mm:ss" after the trim.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

QString DateText(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, QLocale::ShortFormat);
}

QString TimeText(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, LongTimeFormat(locale));
}

QString DateTimeText(const QDateTime &dateTime, const QLocale &locale)
{
    return DateText(dateTime.date(), locale) + u' ' + TimeText(dateTime.time(), locale);
}
