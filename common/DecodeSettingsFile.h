// The decode settings file that a program hands to the core.
//
// The verifier saves the file's name as [Application] Setwise, by default
// the bare name "tessera.ini": a bare name lies in the program folder, not
// in whatever folder a program happened to be started from. Every program
// that starts the core resolves its settings name here, so that the name
// the verifier saved finds the same file in Runwatch and the tools.
#pragma once

#include <QString>

// The default decode settings file's name, as the verifier saves it.
inline constexpr const char *kDefaultDecodeSettings = "tessera.ini";

// The path of the decode settings file a setting names: a bare file name
// (no folder part) in programFolder (which ends with a separator), any
// other name as it stands. An empty setting stays empty.
QString DecodeSettingsFile(const QString &setting, const QString &programFolder);

// Why tessera_init could not start the core on the file at path, for the
// operator: the file missing, unreadable or refused by the core, with the
// path, e.g. "decode settings \"/opt/qv/tessera.ini\": no such file".
QString DecodeSettingsFailure(const QString &path, int initResult);
