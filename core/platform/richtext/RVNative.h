#pragma once
// The program's own document format: versioned binary, everything the
// model holds, checksummed. Saving what was loaded gives the same bytes;
// damaged data is refused whole. It never begins with "{\rtf1", so a note
// page's stored format tells the two apart.

#include <QByteArray>

struct TRVContent;

QByteArray RVSaveNative(const TRVContent& Content);
// False (Content unchanged) for data that is damaged, of a newer version,
// or not in this format.
bool RVLoadNative(const QByteArray& Data, TRVContent& Content);
// Whether data starts like this format.
bool RVIsNative(const QByteArray& Data);
