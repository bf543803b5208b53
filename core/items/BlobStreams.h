#pragma once
// The compressed blob form every compressed blob column of the item model
// uses (page texts, attachment contents): the raw bytes, or a zlib stream of
// them that begins with 0x78 0x9C. Empty contents are NULL. Contents that
// themselves begin with 0x78 0x9C are always written compressed, and a blob
// that does not inflate to its exact end is read as raw bytes, so no
// contents ever come back changed.

#include <QByteArray>

class QIODevice;
class TIBXSQLVAR;
class TMemoryStream;

// The stored bytes of Data; empty for NULL.
QByteArray EncodeBlobContents(const QByteArray& Data);
// The contents of stored bytes.
QByteArray DecodeBlobContents(const QByteArray& Stored);

// Binds the contents (null or empty: NULL).
void WriteStreamToBlob(const TMemoryStream* Stream, TIBXSQLVAR& Param);
// Binds the whole of a file, streamed when it is stored raw.
void WriteFileToBlob(QIODevice& File, TIBXSQLVAR& Param);
// A NULL column leaves Stream unchanged; otherwise Stream's contents are
// replaced and its position is 0.
void ReadBlobToStream(TIBXSQLVAR& Column, TMemoryStream& Stream);
// The contents written at the device's position, in pieces of 1 MiB;
// false (nothing written) for NULL.
bool ReadBlobToDevice(TIBXSQLVAR& Column, QIODevice& Device);
