#pragma once
// The frame reader of one pipe connection: bytes in, one decoded frame per
// complete line out (a JSON object, or a frame error the session answers).
// Bad input never raises. Line bytes are zeroed in the buffer once used,
// since a connect line carries a password.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <vector>

enum TAIFrameKind { fkMessage, fkFrameError };
enum TAIFrameErrorCode { feParseError, feMessageTooLarge };

struct TAIDecodedFrame {
    TAIFrameKind Kind = fkMessage;
    QJsonObject Value;
    TAIFrameErrorCode ErrorCode = feParseError;
    QString ErrorMessage;
    qint32 Bytes = 0;
};

class TAINdjsonDecoder {
public:
    TAINdjsonDecoder() = default;
    TAINdjsonDecoder(const TAINdjsonDecoder&) = delete;
    TAINdjsonDecoder& operator=(const TAINdjsonDecoder&) = delete;
    ~TAINdjsonDecoder();

    void Reset();
    qint32 BufferedBytes() const { return qint32(FBuffer.size()); }
    // The frames of all lines this chunk completes, in line order.
    std::vector<TAIDecodedFrame> Push(const char* Data, qsizetype Size);
    std::vector<TAIDecodedFrame> Push(const QByteArray& Chunk) { return Push(Chunk.constData(), Chunk.size()); }

    // Decodes one line without its line feed; false when it yields no frame.
    static bool DecodeLine(const char* Line, qsizetype Size, TAIDecodedFrame& Frame);

    static bool IsValidUtf8(const char* Text, qsizetype Size);

    // The whole memory block behind the buffer, also the part in front of
    // the unconsumed bytes: used lines must not stay readable there.
    QByteArrayView Storage() const;

private:
    void Wipe(qsizetype From, qsizetype Count);

    QByteArray FBuffer;
    // Bytes at the start of FBuffer known to hold no line feed.
    qsizetype FScanned = 0;
    bool FSkippingOversize = false;
};
