// Settings files keep their texts in Windows-1252 (IniFiles.h). A path with
// a character outside it would be stored with "?" in that character's place
// and, after a restart, name another file or folder: a setup dialog refuses
// such a path with this message before anything is stored.
#pragma once

#include <QString>

// The characters of the text that a settings file cannot hold, each once,
// in the order they first appear.
QString CharactersNotInSettings(const QString &text);

// Empty when the path can be stored; otherwise the message for the
// operator, naming the setting (`what`, as the dialog labels it), the path
// and the characters.
QString PathNotStorableMessage(const QString &what, const QString &path);
