// The programs' and plug-ins' door to the bounded read (save/fileread.h):
// every file that a setting or an operator names is read through here, so
// that a FIFO, a device, a folder or an absurdly long file is refused with
// a message instead of hanging the program or filling its memory.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "fileread.h"

// The whole file in `bytes`; false when it could not be read or was
// refused, with `error` (when given) saying why, e.g.
// "Could not read "/home/op/list.txt": not a regular file".
bool ReadFileBytes(const QString &fileName, QByteArray &bytes, QString *error = nullptr,
                   const qvread::Limits &limits = {});

// Whether the file is simply not there (no message is due for that).
bool MissingFile(const qvread::Result &result);

// The same read with the routine's own result, for callers that word their
// messages themselves.
qvread::Result ReadBytes(const QString &fileName, QByteArray &bytes, const qvread::Limits &limits = {});

// A settings file's text in Windows-1252, decoded from UTF-8 or UTF-16 when
// a byte-order mark says it is stored so (qvread::ReadText); the result's
// encoding is the one to write it back in.
qvread::Result ReadTextBytes(const QString &fileName, QByteArray &bytes, const qvread::Limits &limits = {});

// The lines of a text, ended by CR, LF or CR LF (save/fileread.h).
QList<QByteArray> TextLines(const QByteArray &text);
