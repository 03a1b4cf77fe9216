/*
 * Reads version numbers from the build's QV_VERSION_TEXT, then compares and formats them; the
 * running program's own file is the only one whose numbers are known.
 */
#include "Version.h"

#include "TextFormat.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#ifndef QV_VERSION_TEXT
#error "The build gives QV_VERSION_TEXT"
#endif

TVersionNumbers ParseVersionNumbers(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = pattern.match(text);
    TVersionNumbers v;
    if (!match.hasMatch())
        return v;
    auto part = [&](int i) { return match.captured(i).isEmpty() ? 0 : match.captured(i).toInt(); };
    v.Major = part(1);
    v.Minor = part(2);
    v.Release = part(3);
    v.Build = part(4);
    return v;
}

TVersionNumbers OwnVersionNumbers()
{
    return ParseVersionNumbers(QStringLiteral(QV_VERSION_TEXT));
}

TVersionNumbers GetVersionNumbers(const QString &file)
{
    // Without an application object the path comes from /proc/self/exe; both sides are made
    // canonical so a link to the program still matches, and a file that does not exist has an
    // empty canonical path and gets all -1.
    const QString own = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                     : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString wanted = QFileInfo(file).canonicalFilePath();
    if (!wanted.isEmpty() && wanted == QFileInfo(own).canonicalFilePath())
        return OwnVersionNumbers();
    return TVersionNumbers();
}

int CompareVersionNumbers(const TVersionNumbers &a, const TVersionNumbers &b)
{
    // Returns the difference of the first part that differs: 2.1.5 against 2.3.0 gives -2.
    if (a.Major != b.Major)
        return a.Major - b.Major;
    if (a.Minor != b.Minor)
        return a.Minor - b.Minor;
    return a.Release - b.Release;
}

QString VersionText(const QString &file, const QString &format)
{
    const TVersionNumbers v = GetVersionNumbers(file);
    return Format(format, {v.Major, v.Minor, v.Release, v.Build});
}

QString OwnVersionText(int parts)
{
    static const char *const formats[] = {"%d", "%d.%d", "%d.%d.%d", "%d.%d.%d.%d"};
    if (parts < 1 || parts > 4)
        return QString();
    const TVersionNumbers v = OwnVersionNumbers();
    return Format(QString::fromLatin1(formats[parts - 1]), {v.Major, v.Minor, v.Release, v.Build});
}
