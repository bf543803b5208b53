/*
 * Stores blob contents either raw or as one zlib stream, and turns them back on reading. Writers
 * first look for the two header bytes that mark a zlib stream, then for size, then for a trial on
 * the start of the data, and compress the whole only if those tests favour it. The reader has just
 * the header and the stream's exact end to tell the two forms apart, so every path that writes
 * must respect the header rule. Memory data goes through EncodeBlobContents, while files are
 * deflated piece by piece.
 */
#include "core/items/BlobStreams.h"

#include "core/db/client/IBXSQLVAR.h"
#include "core/items/MemoryStream.h"
#include "core/platform/VexaError.h"

#include <QIODevice>
#include <zlib.h>

namespace {

// Contents of up to 200 bytes are stored raw unless they begin with the zlib header.
constexpr qint64 BlobRawLimit = 200;
constexpr qint64 BlobSampleFrom = 400000;
constexpr qint64 BlobSampleSize = 61440;
// Nine tenths of the sample: 61440 * 0.9 = 55296.
constexpr qint64 BlobSampleGood = 55296;
// Contents above this size are compressed only when a quick pass over their
// start shrinks it by a tenth: pictures, archives and other packed files
// are stored as they are without a full compression first.
constexpr qint64 BlobQuickFrom = 16384;
constexpr qint64 BlobQuickSize = 8192;
constexpr qint64 BlobPiece = 1 << 20;

// The size test comes first, so empty or one-byte data is never indexed.
bool BlobHasZlibHeader(const char* Data, qint64 Size) {
    return Size >= 2 && uchar(Data[0]) == 0x78 && uchar(Data[1]) == 0x9C;
}

// One deflate stream over pieces the source hands out; false on a zlib failure.
template <class Source> bool BlobDeflate(Source&& NextPiece, QByteArray& Out, int Level = Z_DEFAULT_COMPRESSION) {
    // NextPiece returns false together with the last piece, which may still hold data, and is not
    // called again after that.
    z_stream z{};
    if (deflateInit(&z, Level) != Z_OK) return false;
    Out.clear();
    char buffer[65536];
    QByteArray piece;
    bool last = false;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // next_in points into piece, so piece may be replaced only once zlib has consumed it all.
        if (z.avail_in == 0 && !last) {
            last = !NextPiece(piece);
            z.next_in = reinterpret_cast<Bytef*>(piece.data());
            z.avail_in = uInt(piece.size());
        }
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        // Z_FINISH is repeated until Z_STREAM_END, since the remaining output may need more than
        // one 64 KiB buffer.
        rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) {
            deflateEnd(&z);
            return false;
        }
        Out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    }
    deflateEnd(&z);
    return true;
}

QByteArray BlobCompress(const char* Data, qint64 Size, int Level = Z_DEFAULT_COMPRESSION) {
    QByteArray out;
    bool given = false;
    BlobDeflate(
        [&](QByteArray& piece) {
            if (given) {
                piece.clear();
                return false;
            }
            // fromRawData does not copy, so Data has to stay alive until BlobDeflate returns.
            piece = QByteArray::fromRawData(Data, qsizetype(Size));
            given = true;
            return false; // the only piece is also the last
        },
        out, Level);
    return out;
}

// Whether contents of this size (and start) are worth compressing whole.
bool BlobTryCompress(const char* Start, qint64 StartSize, qint64 Size) {
    if (Size > BlobQuickFrom) {
        const qint64 quick = qMin(StartSize, BlobQuickSize);
        // Only the size of this output is used. Z_BEST_SPEED writes a second header byte other
        // than 0x9C, so DecodeBlobContents would not recognise such a stream. For 100000 bytes,
        // the first 8192 must shrink to 7372 or less.
        if (double(BlobCompress(Start, quick, Z_BEST_SPEED).size()) >= double(quick) * 0.9) return false;
    }
    if (Size <= BlobSampleFrom) return true;
    return BlobCompress(Start, qMin(StartSize, BlobSampleSize)).size() < BlobSampleGood;
}

} // namespace

QByteArray EncodeBlobContents(const QByteArray& Data) {
    const qint64 size = Data.size();
    if (size == 0) return QByteArray();
    // Tested before the size limit, so even two bytes 0x78 0x9C are compressed, although the
    // result is longer.
    const bool header = BlobHasZlibHeader(Data.constData(), size);
    // Raw contents that look compressed would be inflated on reading.
    if (header) return BlobCompress(Data.constData(), size);
    if (size <= BlobRawLimit) return Data;
    if (BlobTryCompress(Data.constData(), size, size)) {
        QByteArray packed = BlobCompress(Data.constData(), size);
        // The saving must exceed a tenth: 1000 bytes are stored packed at 899 bytes but raw at
        // 900.
        if (double(size) * 0.9 > double(packed.size())) return packed;
    }
    return Data;
}

QByteArray DecodeBlobContents(const QByteArray& Stored) {
    if (!BlobHasZlibHeader(Stored.constData(), Stored.size())) return Stored;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return Stored;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Stored.constData()));
    z.avail_in = uInt(Stored.size());
    QByteArray out;
    char buffer[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_OK || rc == Z_STREAM_END) out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        // A full output buffer may mean that more output is pending, so only exhausted input with
        // room left over counts as a cut-off stream.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) rc = Z_BUF_ERROR; // ran dry before the end
    }
    // Bytes left after the stream's end also make the blob count as raw.
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    // Raw contents that only begin like a zlib stream come back as they are.
    return whole ? out : Stored;
}

void WriteStreamToBlob(const TMemoryStream* Stream, TIBXSQLVAR& Param) {
    if (!Stream || Stream->Size() == 0) {
        Param.SetIsNull(true);
        return;
    }
    Param.SetAsBytes(EncodeBlobContents(Stream->Data()));
}

void WriteFileToBlob(QIODevice& File, TIBXSQLVAR& Param) {
    const qint64 size = File.size();
    if (size == 0) {
        Param.SetIsNull(true);
        return;
    }
    if (!File.seek(0)) throw EStreamError(QStringLiteral("Stream read error"));
    // peek leaves the position at 0, so the deflate pass reads these bytes again as its first
    // piece.
    const QByteArray start = File.peek(BlobSampleSize);
    const bool header = BlobHasZlibHeader(start.constData(), start.size());
    if (!header && (size <= BlobRawLimit || !BlobTryCompress(start.constData(), start.size(), size))) {
        Param.LoadFromStream(File);
        return;
    }
    QByteArray packed;
    if (!BlobDeflate(
            [&](QByteArray& piece) {
                piece = File.read(BlobPiece);
                // False on the final piece makes BlobDeflate finish the stream with it.
                return !File.atEnd() && !piece.isEmpty();
            },
            packed))
        throw EStreamError(QStringLiteral("Stream write error"));
    // With the header the packed form is bound whatever its size, as raw bytes would be taken for
    // a zlib stream.
    if (header || double(size) * 0.9 > double(packed.size())) {
        Param.SetAsBytes(packed);
        return;
    }
    packed = QByteArray();
    Param.LoadFromStream(File);
}

void ReadBlobToStream(TIBXSQLVAR& Column, TMemoryStream& Stream) {
    if (Column.IsNull()) return;
    const QByteArray contents = DecodeBlobContents(Column.AsBytes());
    Stream.Clear();
    Stream.Write(contents.constData(), contents.size());
    Stream.SetPosition(0);
}

bool ReadBlobToDevice(TIBXSQLVAR& Column, QIODevice& Device) {
    if (Column.IsNull()) return false;
    // The whole blob is decoded in memory first; only the writing is done in pieces.
    const QByteArray contents = DecodeBlobContents(Column.AsBytes());
    for (qint64 at = 0; at < contents.size(); at += BlobPiece) {
        const qint64 n = qMin(BlobPiece, qint64(contents.size()) - at);
        // A short write counts as a failure, and pieces written before it remain on the device.
        if (Device.write(contents.constData() + at, n) != n)
            throw EStreamError(QStringLiteral("Stream write error: %1").arg(Device.errorString()));
    }
    return true;
}
