// Comma texts: a list of strings as one line, the way settings and the
// extra blocks of stored scans keep lists.
#pragma once

#include <QString>
#include <QStringList>

// The list as a comma text (items with blanks, commas, quotes or control
// characters quoted, quotes doubled) and back.
QString CommaText(const QStringList &items);
QStringList SplitCommaText(const QString &text);

// A CSV cell made safe from spreadsheet formulas: the rule every CSV file of
// the suite follows (SpreadsheetSafeCell of records/CSVUtils.h), for Qt
// texts. Quoting comes after it.
QString SpreadsheetSafeCell(const QString &cell);
