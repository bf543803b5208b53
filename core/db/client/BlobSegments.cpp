/*
 * Copies blob contents piece by piece through the client's segment calls and decodes the answer
 * that describes a blob. One read loop and one write loop serve the four public functions, which
 * differ in the lambdas that supply the memory for a piece or pass on what arrived. The loops run
 * until the caller's byte count has moved, so that count must be known beforehand. An error ends
 * the transfer at once and leaves the handle to the caller.
 */
#include "core/db/client/BlobSegments.h"

#include "core/db/client/IBDatabaseInfo.h"

#include <QIODevice>
#include <algorithm>
#include <vector>

namespace {
constexpr int BlobInfoAnswerSize = 100;

// One get_segment call; returns the bytes delivered. A partly delivered
// segment (isc_segment) is not an error: the next call goes on with it.
qint64 GetSegment(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, char* into, qint64 want) {
    // The client counts in 16 bits, so `want` must stay within 65535; BlobSegmentSize does.
    unsigned short got = 0;
    const ISC_STATUS r =
        lib.isc_get_segment(status.data(), handle, &got, static_cast<unsigned short>(want), into);
    // Reaching the end of the blob is raised like other errors, so a blob shorter than the
    // requested size never passes as a complete read.
    if (r != 0 && status[1] != isc_segment_code) RaiseEngineError(status, lib);
    return got;
}
} // namespace

// Each item is a code byte, a two-byte length and the value, so one with a four-byte value moves
// the position on by 7. Items are recognised by code, in whatever order they come, and unknown
// ones are stepped over by their length.
void ReadBlobInfoAnswer(const QByteArray& answer, TBlobInfo& info) {
    qsizetype pos = 0;
    while (pos < answer.size() && pos < BlobInfoAnswerSize) {
        const int item = static_cast<quint8>(answer[pos]);
        if (item == isc_info_end) break;
        // The code and length must both be there before the length is read.
        if (pos + 3 > answer.size()) break;
        const qint32 length = InfoVaxInteger(answer, pos + 1, 2);
        if (length < 0 || pos + 3 + length > answer.size()) break; // would run past the answer: the end
        const qint32 value = InfoVaxInteger(answer, pos + 3, length);
        switch (item) {
        case isc_info_blob_num_segments:
            info.NumSegments = value;
            break;
        case isc_info_blob_max_segment:
            info.MaxSegment = value;
            break;
        case isc_info_blob_total_length:
            info.TotalSize = value;
            break;
        case isc_info_blob_type:
            info.BlobType = static_cast<qint16>(value);
            break;
        default:
            break;
        }
        pos += length + 3;
    }
}

void QueryBlobInfo(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, TBlobInfo& info) {
    const char items[] = {isc_info_blob_num_segments, isc_info_blob_max_segment, isc_info_blob_total_length,
                          isc_info_blob_type};
    QByteArray answer(BlobInfoAnswerSize, '\0');
    if (lib.isc_blob_info(status.data(), handle, sizeof items, items, BlobInfoAnswerSize, answer.data()) > 0)
        RaiseEngineError(status, lib);
    ReadBlobInfoAnswer(answer, info);
}

namespace {
// The segment loops: `into` gives where a piece lands, `took` hands on what
// arrived; `from` gives a piece to write.
template <class Into, class Took>
void ReadSegments(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, qint64 size, Into into,
                  Took took) {
    qint64 position = 0;
    while (position < size) {
        // Capping the last piece keeps it inside the caller's buffer: 70000 bytes are asked for as
        // 32768, 32768 and 4464 when the segments are full.
        const qint64 piece = std::min<qint64>(BlobSegmentSize, size - position);
        char* target = into(position);
        const qint64 got = GetSegment(lib, status, handle, target, piece);
        // Without progress the loop would never end, so an empty piece is treated as an error.
        if (got == 0) RaiseEngineError(status, lib);
        took(target, got);
        // Advances by what arrived, not by what was asked for, because a stored segment may be
        // shorter than the piece.
        position += got;
    }
}

// Each piece becomes one segment of the blob. A size of 0 writes none and does not call `from`.
template <class From>
void WriteSegments(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, qint64 size, From from) {
    qint64 position = 0;
    while (position < size) {
        const qint64 piece = std::min<qint64>(BlobSegmentSize, size - position);
        if (lib.isc_put_segment(status.data(), handle, static_cast<unsigned short>(piece),
                                from(position, piece)) > 0)
            RaiseEngineError(status, lib);
        position += piece;
    }
}
} // namespace

// The buffer must hold `size` bytes; pieces land in their final place, so nothing is left to do on
// arrival.
void ReadBlobToBuffer(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, char* buffer,
                      qint64 size) {
    ReadSegments(
        lib, status, handle, size, [buffer](qint64 at) { return buffer + at; }, [](const char*, qint64) {});
}

void ReadBlobToStream(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, QIODevice& stream,
                      qint64 size) {
    // One buffer serves all pieces, as each is written to the stream before the next is fetched.
    std::vector<char> buffer(BlobSegmentSize);
    ReadSegments(
        lib, status, handle, size, [&](qint64) { return buffer.data(); },
        [&](const char* data, qint64 got) {
            if (stream.write(data, got) != got)
                throw EStreamError(QStringLiteral("Stream write error: %1").arg(stream.errorString()));
        });
}

void WriteBlobFromBuffer(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, const char* buffer,
                         qint64 size) {
    WriteSegments(lib, status, handle, size, [buffer](qint64 at, qint64) { return buffer + at; });
}

void WriteBlobFromStream(IGDSLibrary& lib, TStatusVector& status, isc_blob_handle* handle, QIODevice& stream,
                         qint64 size) {
    std::vector<char> buffer(BlobSegmentSize);
    WriteSegments(lib, status, handle, size, [&](qint64, qint64 piece) -> const char* {
        // A short read is an error even if the device could deliver more later, so the data must
        // be ready in the stream. Segments put before the error stay in the open blob, which the
        // caller has to cancel or close.
        if (stream.read(buffer.data(), piece) != piece)
            throw EStreamError(QStringLiteral("Stream read error: fewer than %1 bytes left").arg(piece));
        return buffer.data();
    });
}
