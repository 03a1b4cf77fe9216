/*
 * Checks the locale's date and time texts: the short date, the long time, and no time zone.
 */
#include "DateTexts.h"

#include <gtest/gtest.h>

TEST(DateTexts, UseTheShortDateAndTheLongTimeWithoutAZone)
{
    const QDateTime when(QDate(2021, 7, 15), QTime(13, 5, 9));
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(DateTimeText(when, german), QStringLiteral("15.07.21 13:05:09"));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QString time = TimeText(when.time(), us);
    EXPECT_TRUE(time.startsWith(QStringLiteral("1:05:09"))) << time.toStdString();
    EXPECT_TRUE(time.endsWith(QStringLiteral("PM"))) << time.toStdString();
    // In a Qt time format the letter t shows the zone, so the long time format must have it taken
    // out.
    EXPECT_FALSE(LongTimeFormat(us).contains(u't'));
}
