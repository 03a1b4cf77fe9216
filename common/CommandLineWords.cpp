/*
 * Tells option words from file paths by their first character, any further slash, and whether an
 * existing regular file bears the word's name; a lone "-" is never an option.
 */
#include "CommandLineWords.h"

#include <QFileInfo>

bool IsCommandLineOptionWord(const QString &word)
{
    if (word.startsWith(u'/'))
        return word.indexOf(u'/', 1) < 0 && !QFileInfo(word).isFile();
    return word.startsWith(u'-') && word.size() > 1 && !QFileInfo(word).isFile();
}
