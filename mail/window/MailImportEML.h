#pragma once
// The import of ".eml" files as new messages of a folder: what the File
// menu's import and the message list's drops run.

#include <QStringList>
#include <QtGlobal>

// Each file, read whole, becomes the raw source of a new message (status 0)
// of the folder idFolder (0: the folder the mail window shows); an id that
// is no folder falls back to the first account's inbox (nothing happens
// without one). Each message is stored in its own transaction under a
// progress window; a cancel keeps the messages stored before it.
// Returns the number of messages stored, or -1 when cancelled; unreadable
// or empty files are logged and passed over.
int ImportEMLFiles(const QStringList& Files, qint64 idFolder);
