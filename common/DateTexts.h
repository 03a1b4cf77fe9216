// Dates and times shown as text: the user locale's short date and long time
// forms (the locale of LC_TIME / LANG), as the programs show scan times,
// calibration dates and report dates unless a format is given.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// The long time form without a time zone name ("13:05:09", "1:05:09 PM").
QString LongTimeFormat(const QLocale &locale = QLocale::system());

QString DateText(const QDate &date, const QLocale &locale = QLocale::system());
QString TimeText(const QTime &time, const QLocale &locale = QLocale::system());
// Short date, a blank, long time.
QString DateTimeText(const QDateTime &dateTime, const QLocale &locale = QLocale::system());
