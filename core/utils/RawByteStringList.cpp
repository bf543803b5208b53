/*
 * Holds lines of raw bytes in FLines and converts between them and a text form with CR LF line
 * ends, in memory, in streams and in files. Loading reads all the bytes first and hands them to
 * SetText, which cuts them at the line stops; saving passes the lines through one chunk buffer. A
 * change to the list checks its index if it has one, calls Changing, edits FLines and calls
 * Changed, in that order. FUpdateCount mutes both calls inside an update block, where the
 * outermost BeginUpdate and EndUpdate notify instead.
 */
#include "core/utils/RawByteStringList.h"

#include "core/platform/VexaError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QSaveFile>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first NUL, LF or CR at or after p, or end. Mail sources run to tens
// of megabytes, so the scan looks at 16 bytes at a time where it can.
const char* FindLineStop(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    // A load takes 16 bytes at once, so it runs only while that many remain; the shorter tail goes
    // to the byte loop below.
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, nul));
        const int mask = _mm_movemask_epi8(hit);
        // Bit k of the mask stands for byte k, so the lowest set bit is the first stop: "ab"
        // followed by CR LF sets bits 2 and 3, and the result is p + 2.
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n' && *p != '\0')
        ++p;
    return p;
}

QString FileText(const QString& fileName) {
    return QDir::toNativeSeparators(fileName);
}

// The stream from its position to its end; name (a file's path) goes into
// the message of a short read.
QByteArray ReadToEnd(QIODevice& stream, const QString& name) {
    if (!stream.isReadable()) {
        throw EStreamError(name.isEmpty()
                               ? QStringLiteral("Stream is not open for reading")
                               : QStringLiteral("Cannot read file \"%1\". Not open for reading").arg(name));
    }
    // A sequential device has no known size; expecting 0 turns the length check off for it.
    const qint64 expected = stream.isSequential() ? 0 : stream.size() - stream.pos();
    QByteArray bytes = stream.readAll();
    // readAll returns what it got without signalling an error, so the byte count is what reveals a
    // short read.
    if (bytes.size() < expected) {
        throw EStreamError(
            name.isEmpty() ? QStringLiteral("Stream read error: %1 of %2 bytes. %3")
                                 .arg(bytes.size())
                                 .arg(expected)
                                 .arg(stream.errorString())
                           : QStringLiteral("Cannot read file \"%1\". %2").arg(name, stream.errorString()));
    }
    return bytes;
}

// A device may take fewer bytes than offered, so the rest is offered again. A result of 0 counts
// as failure, as the loop would otherwise never end. A size of 0 writes nothing.
void WriteAll(QIODevice& stream, const char* data, qint64 size, const QString& name) {
    while (size > 0) {
        const qint64 written = stream.write(data, size);
        if (written <= 0) {
            throw EStreamError(
                name.isEmpty()
                    ? QStringLiteral("Stream write error. %1").arg(stream.errorString())
                    : QStringLiteral("Cannot write file \"%1\". %2").arg(name, stream.errorString()));
        }
        data += written;
        size -= written;
    }
}

// Writes the text form through a buffer of its own, so a large source is
// neither copied whole nor written line by line.
void WriteTextForm(const QByteArrayList& lines, QIODevice& stream, const QString& name) {
    if (!stream.isWritable()) {
        throw EStreamError(name.isEmpty()
                               ? QStringLiteral("Stream is not open for writing")
                               : QStringLiteral("Cannot write file \"%1\". Not open for writing").arg(name));
    }
    constexpr qsizetype ChunkSize = 256 * 1024;
    std::vector<char> chunk(ChunkSize);
    qsizetype fill = 0;
    // Collects small pieces and flushes before one would overflow the chunk: with 262000 bytes
    // held, a line of 200 would make 262200, above 262144, so the held bytes go out first. A piece
    // larger than the whole chunk is written directly, but after that flush, which keeps the lines
    // in order.
    auto put = [&](const char* data, qsizetype size) {
        if (fill + size > ChunkSize) {
            WriteAll(stream, chunk.data(), fill, name);
            fill = 0;
            if (size > ChunkSize) {
                WriteAll(stream, data, size, name);
                return;
            }
        }
        std::memcpy(chunk.data() + fill, data, static_cast<size_t>(size));
        fill += size;
    };
    for (const QByteArray& line : lines) {
        put(line.constData(), line.size());
        put("\r\n", 2);
    }
    // The last, partly filled chunk; without this the end of the text would be lost.
    WriteAll(stream, chunk.data(), fill, name);
}

void EmptyStream(QIODevice& stream) {
    if (auto* file = qobject_cast<QFileDevice*>(&stream)) {
        if (!file->resize(0))
            throw EStreamError(QStringLiteral("Stream truncation failed. %1").arg(file->errorString()));
    } else if (auto* buffer = qobject_cast<QBuffer*>(&stream)) {
        buffer->buffer().clear();
        // The read before left the position at the old end, beyond the data that is now gone.
        buffer->seek(0);
    } else {
        throw EStreamError(QStringLiteral("Stream cannot be truncated"));
    }
}

} // namespace

TRawByteStringList::~TRawByteStringList() {
    OnChange = nullptr;
    OnChanging = nullptr;
}

void TRawByteStringList::Changed() {
    if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TRawByteStringList::Changing() {
    if (FUpdateCount == 0 && OnChanging) OnChanging(this);
}

// BeginUpdate calls this before raising the count and EndUpdate after lowering it, so the count is
// 0 here and the notification gets through.
void TRawByteStringList::SetUpdateState(bool Updating) {
    if (Updating)
        Changing();
    else
        Changed();
}

// Limit is exclusive. Insert passes the size plus one, so an index equal to Count is valid there
// and appends. The error reports the real size, not Limit.
void TRawByteStringList::CheckIndex(qsizetype Index, qsizetype Limit) const {
    if (Index < 0 || Index >= Limit) RaiseListIndexError(Index, FLines.size());
}

QByteArray TRawByteStringList::Get(qsizetype Index) const {
    CheckIndex(Index, FLines.size());
    return FLines[Index];
}

void TRawByteStringList::Put(qsizetype Index, const QByteArray& S) {
    CheckIndex(Index, FLines.size());
    Changing();
    FLines[Index] = S;
    Changed();
}

qsizetype TRawByteStringList::Add(const QByteArray& S) {
    Changing();
    FLines.append(S);
    Changed();
    return FLines.size() - 1;
}

void TRawByteStringList::AddLines(const QByteArrayList& Lines) {
    // Nothing to add means no notification either.
    if (Lines.isEmpty()) return;
    Changing();
    if (FLines.isEmpty())
        FLines = Lines;
    else
        FLines.append(Lines);
    Changed();
}

void TRawByteStringList::Insert(qsizetype Index, const QByteArray& S) {
    CheckIndex(Index, FLines.size() + 1);
    Changing();
    FLines.insert(Index, S);
    Changed();
}

void TRawByteStringList::Delete(qsizetype Index) {
    CheckIndex(Index, FLines.size());
    Changing();
    FLines.removeAt(Index);
    Changed();
}

void TRawByteStringList::Clear() {
    if (FLines.isEmpty()) return;
    Changing();
    FLines.clear();
    Changed();
}

void TRawByteStringList::BeginUpdate() {
    // Has to come before the increment, which would mute OnChanging. A handler that throws here
    // also leaves the count as it was.
    if (FUpdateCount == 0) SetUpdateState(true);
    ++FUpdateCount;
}

void TRawByteStringList::EndUpdate() {
    // An unmatched call would drive the count below 0 and mute the list for good.
    if (FUpdateCount == 0) return;
    --FUpdateCount;
    if (FUpdateCount == 0) SetUpdateState(false);
}

qsizetype TRawByteStringList::GetSize() const {
    // The 2 added for each line is its CR LF: the lines "ab" and "" give 4 + 2 = 6. GetText relies
    // on this sum for its buffer.
    qsizetype size = 0;
    for (const QByteArray& line : FLines)
        size += line.size() + 2;
    return size;
}

QByteArray TRawByteStringList::GetText() const {
    // The bytes may start uninitialized because the loop fills exactly GetSize of them; a change
    // to the line ending must be made in both methods.
    QByteArray text(GetSize(), Qt::Uninitialized);
    char* out = text.data();
    for (const QByteArray& line : FLines) {
        std::memcpy(out, line.constData(), static_cast<size_t>(line.size()));
        out += line.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    return text;
}

void TRawByteStringList::SetText(const QByteArray& Value) {
    // A copy of the handle: Value may be one of our own lines, which Clear frees.
    const QByteArray text = Value;
    // Joins the clearing and all the appends below into one OnChanging and one OnChange.
    BeginUpdate();
    try {
        Clear();
        const char* p = text.constData();
        const char* const end = p + text.size();
        while (p < end) {
            const char* const start = p;
            bool hasNul = false;
            // FindLineStop also halts at a zero byte, which does not end a line: the loop notes it
            // and scans on until CR, LF or the end.
            for (;;) {
                p = FindLineStop(p, end);
                if (p == end || *p != '\0') break;
                hasNul = true;
                ++p;
            }
            QByteArray line(start, p - start);
            // The second pass over the line is made only when a zero byte was seen.
            if (hasNul) line.replace('\0', ' ');
            FLines.append(std::move(line));
            // Taking one CR and then one LF makes CR LF a single break, while LF CR counts as two.
            // "a", CR LF, "b", LF, LF, "c" gives the four lines a, b, an empty one and c.
            if (p < end && *p == '\r') ++p;
            if (p < end && *p == '\n') ++p;
        }
    } catch (...) {
        // Without this the count would stay raised and no later change would be announced.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TRawByteStringList::LoadFromStream(QIODevice& Stream, bool ClearStream) {
    // Reading comes first, so a failed read neither empties the stream nor touches the lines; they
    // are replaced only once the stream has been emptied as asked.
    const QByteArray bytes = ReadToEnd(Stream, QString());
    if (ClearStream) EmptyStream(Stream);
    SetText(bytes);
}

void TRawByteStringList::LoadFromFile(const QString& FileName) {
    // Linux has no share modes: a read-only open is the nearest to denying writers.
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EStreamError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(FileText(FileName), file.errorString()));
    }
    // The read finishes or throws before SetText starts, so a failure keeps the present lines.
    SetText(ReadToEnd(file, FileText(FileName)));
}

void TRawByteStringList::SaveToStream(QIODevice& Stream) const {
    WriteTextForm(FLines, Stream, QString());
}

void TRawByteStringList::SaveToFile(const QString& FileName) const {
    // QSaveFile writes to a temporary file and puts it in place at commit; if writing throws, its
    // destructor discards the temporary file.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw EStreamError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(FileText(FileName), file.errorString()));
    }
    WriteTextForm(FLines, file, FileText(FileName));
    if (!file.commit()) {
        throw EStreamError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(FileText(FileName), file.errorString()));
    }
}
