/*
 * Moves bytes between a growable buffer and callers, devices or files, at one position that each
 * read and write carries forward. The typed readers and writers turn a value into a fixed number
 * of little-endian bytes and hand them to ReadBuffer and Write, so the stored form is the same on
 * every machine. Nothing in the bytes marks their type, so values have to be read in the order and
 * widths in which they were written.
 */
#include "core/items/MemoryStream.h"

#include "core/platform/VexaError.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

void RaiseStreamReadError() {
    throw EStreamError(QStringLiteral("Stream read error"));
}

qint64 TMemoryStream::Read(void* Buffer, qint64 Count) {
    // The position is kept within the size, so Remaining is not negative. A negative Count becomes
    // 0 and one past the end is cut: 10 asked for with 3 left reads 3.
    const qint64 n = qBound<qint64>(0, Count, Remaining());
    if (n > 0) std::memcpy(Buffer, FData.constData() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

void TMemoryStream::ReadBuffer(void* Buffer, qint64 Count) {
    // Checked before the copy, so a refused read leaves the caller's buffer untouched too.
    if (Count < 0 || Count > Remaining()) RaiseStreamReadError();
    Read(Buffer, Count);
}

qint64 TMemoryStream::Write(const void* Buffer, qint64 Count) {
    if (Count <= 0) return 0;
    // A write inside the buffer overwrites in place: 4 bytes at position 2 of 10 leave the size at
    // 10, at position 8 they make it 12.
    if (FPosition + Count > FData.size()) FData.resize(FPosition + Count);
    std::memcpy(FData.data() + FPosition, Buffer, size_t(Count));
    FPosition += Count;
    return Count;
}

qint64 TMemoryStream::Seek(qint64 Offset, TSeekOrigin Origin) {
    qint64 base = 0;
    if (Origin == TSeekOrigin::soCurrent) base = FPosition;
    else if (Origin == TSeekOrigin::soEnd) base = FData.size();
    // As the position cannot pass the end, a later write leaves no gap of unset bytes before it.
    FPosition = qBound<qint64>(0, base + Offset, FData.size());
    return FPosition;
}

void TMemoryStream::SetSize(qint64 Value) {
    const qint64 old = FData.size();
    FData.resize(qMax<qint64>(0, Value));
    // QByteArray::resize leaves the added bytes unset; growing from 4 to 10 clears 6 bytes from
    // offset 4.
    if (FData.size() > old) std::memset(FData.data() + old, 0, size_t(FData.size() - old));
    FPosition = qMin(FPosition, qint64(FData.size()));
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(QIODevice& Source) {
    if (!Source.isSequential()) Source.seek(0);
    // A sequential device has no total size, so just the bytes waiting at this moment are taken.
    const qint64 size = Source.isSequential() ? Source.bytesAvailable() : Source.size();
    FData.resize(size);
    FPosition = 0;
    qint64 done = 0;
    while (done < size) {
        // A device may deliver less than asked for, hence the loop that goes on at done.
        const qint64 n = Source.read(FData.data() + done, size - done);
        if (n <= 0) {
            // The new size stays, with what was read so far and zeros after it.
            std::memset(FData.data() + done, 0, size_t(size - done));
            RaiseStreamReadError();
        }
        done += n;
    }
}

void TMemoryStream::LoadFromFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(QIODevice& Target) const {
    if (Target.write(FData) != FData.size()) throw EStreamError(QStringLiteral("Stream write error"));
}

void TMemoryStream::SaveToFile(const QString& FileName) const {
    // QSaveFile replaces the target at commit, so a failed write leaves an existing file as it
    // was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(FData) != FData.size() || !file.commit())
        throw EStreamError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
}

qint32 TMemoryStream::ReadInt32() {
    uchar b[4];
    ReadBuffer(b, 4);
    return qFromLittleEndian<qint32>(b);
}

qint64 TMemoryStream::ReadInt64() {
    uchar b[8];
    ReadBuffer(b, 8);
    return qFromLittleEndian<qint64>(b);
}

quint64 TMemoryStream::ReadUInt64() {
    return quint64(ReadInt64());
}

double TMemoryStream::ReadDouble() {
    const quint64 bits = ReadUInt64();
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

void TMemoryStream::WriteInt32(qint32 Value) {
    uchar b[4];
    qToLittleEndian(Value, b);
    Write(b, 4);
}

void TMemoryStream::WriteInt64(qint64 Value) {
    uchar b[8];
    qToLittleEndian(Value, b);
    Write(b, 8);
}

void TMemoryStream::WriteUInt64(quint64 Value) {
    WriteInt64(qint64(Value));
}

void TMemoryStream::WriteDouble(double Value) {
    quint64 bits;
    std::memcpy(&bits, &Value, 8);
    WriteUInt64(bits);
}

void WriteStringToStream(TMemoryStream& Stream, const QString& S) {
    // The count is in UTF-16 units, not bytes: 3 units take 4 + 6 = 10 bytes, an empty string 4.
    Stream.WriteInt32(qint32(S.size()));
    QByteArray units(S.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < S.size(); ++i)
        qToLittleEndian<quint16>(S.at(i).unicode(), units.data() + 2 * i);
    Stream.Write(units.constData(), units.size());
}

QString ReadStringFromStream(TMemoryStream& Stream) {
    const qint32 count = Stream.ReadInt32();
    // Widened to 64 bits first, because doubling a large 32-bit count would overflow.
    if (count < 0 || qint64(count) * 2 > Stream.Remaining()) RaiseStreamReadError();
    QByteArray units(qsizetype(count) * 2, Qt::Uninitialized);
    Stream.ReadBuffer(units.data(), units.size());
    QString result(count, Qt::Uninitialized);
    for (qint32 i = 0; i < count; ++i)
        result[i] = QChar(qFromLittleEndian<quint16>(units.constData() + 2 * i));
    return result;
}
