// Comma texts: a list of strings as one line, the way settings and the
// extra blocks of stored scans keep lists.
#pragma once

#include <QString>
#include <QStringList>

// The list as a comma text (items with blanks, commas, quotes or control
// characters quoted, quotes doubled) and back.
QString CommaText(const QStringList &items);
QStringList SplitCommaText(const QString &text);
