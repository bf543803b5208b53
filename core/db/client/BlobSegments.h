#pragma once
// Moves whole blob contents between memory or a stream and an open blob
// handle in 32,768-byte segments. The caller opens, creates and closes the
// handle; errors are raised from the caller's status vector.

#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBError.h"

class QIODevice;

constexpr qint32 BlobSegmentSize = 32768;

struct TBlobInfo {
    qint32 NumSegments = 0;
    qint32 MaxSegment = 0;
    qint32 TotalSize = 0;
    qint16 BlobType = 0;
};

// Reads the blob's segment count, largest segment, length and type into info;
// values the answer does not carry keep what info held.
void QueryBlobInfo(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, TBlobInfo& info);
// The answer walk of QueryBlobInfo on its own; never reads past the answer.
void ReadBlobInfoAnswer(const QByteArray& answer, TBlobInfo& info);

void ReadBlobToBuffer(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, char* buffer,
                      qint64 size);
void ReadBlobToStream(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, QIODevice& stream,
                      qint64 size);
void WriteBlobFromBuffer(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, const char* buffer,
                         qint64 size);
void WriteBlobFromStream(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, QIODevice& stream,
                         qint64 size);
