/*
 * Finds the characters of a path that a Windows-1252 settings file cannot hold and turns them into
 * a message for the operator. Both loops step over a surrogate pair as one character, so the
 * message quotes it whole.
 */
#include "SettingsPath.h"

#include "Win1252.h"

#include <QStringList>

QString CharactersNotInSettings(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond the first plane is a pair of surrogates: the
        // pair is one character to the operator.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length);
        // A surrogate pair is collected without the Windows-1252 test. A character already
        // collected is skipped, so a path holding "Ā" twice lists it once.
        if ((length == 2 || !IsWin1252Char(text[i])) && !out.contains(character))
            out += character;
        i += length - 1;
    }
    return out;
}

QString PathNotStorableMessage(const QString &what, const QString &path)
{
    const QString characters = CharactersNotInSettings(path);
    if (characters.isEmpty())
        return {};
    QStringList quoted;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const qsizetype length = characters[i].isHighSurrogate() ? 2 : 1;
        // Each character is quoted on its own, and Join separates them with ", ", e.g. "Ā", "Ž".
        quoted << u'"' + characters.mid(i, length) + u'"';
        i += length - 1;
    }
    return QStringLiteral("%1: the path \"%2\" holds %3, which the settings files cannot keep (their texts are "
                          "Windows-1252); stored, it would name another place after a restart. Please choose a path "
                          "without these characters.")
        .arg(what, path, quoted.join(QStringLiteral(", ")));
}
