// The report script for the user-data plug-in's answers: run by tallyman
// for a scan, it reads the plug-in's output tag and adds one group of tags
// per tick box and combo box (Fieldbook_<name>_Value, _Desc, _OK,
// Fieldbook_<i>, Fieldbook_Count). Written by the plug-in's template export
// and by Quarry. Texts are Windows-1252 bytes.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

// name=description of every tick box, then of every combo box, in file order.
QStringList GetFieldbookItemList(const QString &settingsFile);

// The script for the plug-in of that name (its file name without
// extension) and its settings file. Every name, description and item text
// stands in the script only inside string literals (quotes doubled, control
// characters as #n), and generated identifiers are numbered, so no text of
// the settings can change what the script does.
std::string MakeFieldbookScript(const QString &pluginName, const QString &settingsFile);

// The bytes as a Pascal string expression of the report scripts: quoted
// runs with inner quotes doubled, control characters as #n ('' when empty).
std::string PascalStringLiteral(const std::string &bytes);
