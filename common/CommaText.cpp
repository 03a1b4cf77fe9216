/*
 * Converts string lists to and from one comma-separated line with double-quote quoting, and guards
 * CSV cells against being taken as spreadsheet formulas by the shared rule of CSVUtils.
 */
#include "CommaText.h"

#include "CSVUtils.h"

#include <algorithm>

QString CommaText(const QStringList &items)
{
    // A lone empty item would otherwise join to an empty text, which SplitCommaText reads as no
    // items at all; "" splits back to one empty item.
    if (items.size() == 1 && items[0].isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    for (const QString &item : items) {
        const bool quote = std::any_of(item.begin(), item.end(), [](QChar c) {
            // Code points up to the blank take in every control character as well as the blank
            // itself.
            return c.unicode() <= u' ' || c == u'"' || c == u',';
        });
        if (quote) {
            QString quoted = item;
            quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            parts << u'"' + quoted + u'"';
        } else {
            parts << item;
        }
    }
    return parts.join(u',');
}

QStringList SplitCommaText(const QString &text)
{
    QStringList items;
    // The text ends at a zero byte, as a stored scan's plug-in results
    // block does: nothing after it is an item.
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    const qsizetype n = zero < 0 ? text.size() : zero;
    qsizetype p = 0;
    // Blanks are codes 1 to 32 and never reach past n, the text's end or its first zero.
    auto blank = [&](qsizetype i) { return i < n && text[i].unicode() >= 1 && text[i].unicode() <= u' '; };
    while (blank(p))
        ++p;
    while (p < n) {
        QString item;
        // A quoted item ends at a lone quote, and "" inside it gives one quote; an unclosed quote
        // runs to the end of the text.
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                if (text[p] == u'"') {
                    if (p + 1 < n && text[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype start = p;
            // An unquoted item ends at the first blank or comma, so "a b" splits into "a" and "b"
            // with no comma between them.
            while (p < n && text[p].unicode() > u' ' && text[p] != u',')
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        while (blank(p))
            ++p;
        if (p < n && text[p] == u',') {
            // A trailing comma yields a final empty item: "a," gives "a" and "".
            if (p + 1 == n)
                items << QString();
            // Two commas in a row give an empty item on the next pass: "a,,b" gives "a", "" and
            // "b".
            do
                ++p;
            while (blank(p));
        }
    }
    return items;
}

QString SpreadsheetSafeCell(const QString &cell)
{
    // The rule looks only at ASCII characters, which UTF-8 keeps as they are.
    if (cell.isEmpty() || !SpreadsheetFormulaCell(cell.toUtf8().toStdString()))
        return cell;
    return u'\'' + cell;
}
