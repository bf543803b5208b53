#pragma once
// The item model's memory stream: a growable byte buffer with a position,
// for clipboard and drag records, blob contents and file contents. Short
// reads of the typed readers raise EStreamError ("Stream read error").
// Also the stream string of every item record: a signed 32-bit count of
// UTF-16 code units, then the units, little-endian.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray data) : FData(std::move(data)) {}

    // Up to Count bytes from the position; answers how many were read.
    qint64 Read(void* Buffer, qint64 Count);
    // Exactly Count bytes, else the read error (the position is left).
    void ReadBuffer(void* Buffer, qint64 Count);
    // Writes at the position, growing the buffer as needed.
    qint64 Write(const void* Buffer, qint64 Count);
    void WriteBuffer(const void* Buffer, qint64 Count) { Write(Buffer, Count); }
    // The new position, kept within 0 and the size.
    qint64 Seek(qint64 Offset, TSeekOrigin Origin);

    qint64 Position() const { return FPosition; }
    void SetPosition(qint64 Value) { Seek(Value, TSeekOrigin::soBeginning); }
    qint64 Size() const { return FData.size(); }
    // Grows with zero bytes or cuts; the position stays within the size.
    void SetSize(qint64 Value);
    qint64 Remaining() const { return Size() - FPosition; }
    void Clear();
    const QByteArray& Data() const { return FData; }

    // Replaces the contents by the whole of Source (read from its start);
    // a source that runs dry raises the read error, the stream then holds
    // the bytes read so far at the source's size.
    void LoadFromStream(QIODevice& Source);
    // The whole file, opened read-only; a failed open raises EStreamError.
    void LoadFromFile(const QString& FileName);
    void SaveToStream(QIODevice& Target) const;
    void SaveToFile(const QString& FileName) const;

    // Little-endian values.
    qint32 ReadInt32();
    qint64 ReadInt64();
    quint64 ReadUInt64();
    double ReadDouble();
    void WriteInt32(qint32 Value);
    void WriteInt64(qint64 Value);
    void WriteUInt64(quint64 Value);
    void WriteDouble(double Value);

private:
    QByteArray FData;
    qint64 FPosition = 0;
};

// The stream read error every reader raises.
[[noreturn]] void RaiseStreamReadError();

void WriteStringToStream(TMemoryStream& Stream, const QString& S);
// A negative count or one beyond the bytes left raises the read error
// before anything is allocated.
QString ReadStringFromStream(TMemoryStream& Stream);
