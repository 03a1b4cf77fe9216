// Which words of a command line are options. The programs were written for
// options beginning with "/", which on Linux is also how an absolute path
// begins: a "/" word is an option only when it holds no further "/" and
// names no existing file ("/P" is an option, "/home/op/scan.bpc" a file).
// The "-" forms ("-P") are options too, unless they name an existing file.
#pragma once

#include <QString>

bool IsCommandLineOptionWord(const QString &word);
