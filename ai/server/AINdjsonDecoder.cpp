#include "ai/server/AINdjsonDecoder.h"

#include "ai/server/AIErrors.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cstring>

namespace {

const QString& NotValidJsonText() {
    static const QString Text = QStringLiteral("Message is not valid JSON.");
    return Text;
}

void SetFrameError(TAIDecodedFrame& Frame, TAIFrameErrorCode Code, const QString& Message, qint32 Bytes = 0) {
    Frame = TAIDecodedFrame();
    Frame.Kind = fkFrameError;
    Frame.ErrorCode = Code;
    Frame.ErrorMessage = Message;
    Frame.Bytes = Bytes;
}

QString TooLargeText() { return QStringLiteral("Message exceeds the %1 byte frame limit.").arg(AIFrameLimit); }

// Outside string literals: no apostrophe, no comma before a closing brace or
// bracket (white space between), no comment opener. The tokens looked at are
// ASCII, and UTF-8 puts no ASCII byte inside a longer sequence, so the bytes
// can be scanned directly.
bool PassesStrictness(const char* Text, qsizetype Size) {
    for (qsizetype i = 0; i < Size; ++i) {
        switch (Text[i]) {
        case '"': {
            // The closing quotation mark is the first one after an even run
            // of backslashes (each backslash takes the next character).
            qsizetype From = i + 1;
            for (;;) {
                const void* Found = From < Size ? std::memchr(Text + From, '"', size_t(Size - From)) : nullptr;
                if (!Found) return true; // unterminated: the JSON reader refuses it
                const qsizetype Quote = static_cast<const char*>(Found) - Text;
                qsizetype Backslashes = 0;
                while (Quote - 1 - Backslashes > i && Text[Quote - 1 - Backslashes] == '\\') ++Backslashes;
                From = Quote + 1;
                if (Backslashes % 2 == 0) break;
            }
            i = From - 1;
            break;
        }
        case '\'': return false;
        case '/':
            if (i + 1 < Size && (Text[i + 1] == '/' || Text[i + 1] == '*')) return false;
            break;
        case ',': {
            qsizetype j = i + 1;
            while (j < Size && (Text[j] == ' ' || Text[j] == '\t' || Text[j] == '\n' || Text[j] == '\r')) ++j;
            if (j < Size && (Text[j] == '}' || Text[j] == ']')) return false;
            break;
        }
        default: break;
        }
    }
    return true;
}

bool IsUtf8Continuation(uchar C) { return (C & 0xC0) == 0x80; }

} // namespace

TAINdjsonDecoder::~TAINdjsonDecoder() { Reset(); }

// Strict UTF-8 (no overlong forms, no encoded surrogates, nothing above
// U+10FFFF, no sequence cut short), with runs of ASCII taken eight bytes at
// a time.
bool TAINdjsonDecoder::IsValidUtf8(const char* Text, qsizetype Size) {
    const auto* P = reinterpret_cast<const uchar*>(Text);
    const uchar* const End = P + Size;
    while (P < End) {
        if (End - P >= 8) {
            quint64 Word;
            std::memcpy(&Word, P, 8);
            if ((Word & 0x8080808080808080ull) == 0) {
                P += 8;
                continue;
            }
        }
        const uchar C = *P;
        if (C < 0x80) {
            ++P;
            continue;
        }
        qsizetype Length = 0;
        uchar Low = 0x80, High = 0xBF;
        if (C >= 0xC2 && C <= 0xDF) Length = 2;
        else if (C == 0xE0) Length = 3, Low = 0xA0;
        else if (C == 0xED) Length = 3, High = 0x9F;
        else if (C >= 0xE1 && C <= 0xEF) Length = 3;
        else if (C == 0xF0) Length = 4, Low = 0x90;
        else if (C == 0xF4) Length = 4, High = 0x8F;
        else if (C >= 0xF1 && C <= 0xF3) Length = 4;
        else return false;
        if (End - P < Length || P[1] < Low || P[1] > High) return false;
        for (qsizetype k = 2; k < Length; ++k)
            if (!IsUtf8Continuation(P[k])) return false;
        P += Length;
    }
    return true;
}

void TAINdjsonDecoder::Wipe(qsizetype From, qsizetype Count) {
    if (Count > 0) std::memset(FBuffer.data() + From, 0, size_t(Count));
}

QByteArrayView TAINdjsonDecoder::Storage() const {
    const auto& D = const_cast<QByteArray&>(FBuffer).data_ptr();
    if (!D.isMutable() || D.constAllocatedCapacity() == 0) return {};
    return QByteArrayView(D.data() - D.freeSpaceAtBegin(), D.constAllocatedCapacity());
}

void TAINdjsonDecoder::Reset() {
    if (!FBuffer.isEmpty()) Wipe(0, FBuffer.size());
    FBuffer.clear();
    FScanned = 0;
    FSkippingOversize = false;
}

bool TAINdjsonDecoder::DecodeLine(const char* Line, qsizetype Size, TAIDecodedFrame& Frame) {
    if (Size > 0 && Line[Size - 1] == '\r') --Size;
    if (Size > AIFrameLimit) {
        SetFrameError(Frame, feMessageTooLarge, TooLargeText(), qint32(Size));
        return true;
    }
    // Checked in place: no decoded copy of the text (and its password).
    if (!IsValidUtf8(Line, Size)) {
        SetFrameError(Frame, feParseError, NotValidJsonText());
        return true;
    }
    // Characters up to U+0020 are single bytes in UTF-8.
    qsizetype Begin = 0, End = Size;
    while (Begin < End && uchar(Line[Begin]) <= 0x20) ++Begin;
    while (End > Begin && uchar(Line[End - 1]) <= 0x20) --End;
    if (Begin == End) return false;
    // The value must be an object: this also keeps out a byte-order mark,
    // which the JSON reader would skip.
    if (Line[Begin] != '{' || !PassesStrictness(Line + Begin, End - Begin)) {
        SetFrameError(Frame, feParseError, NotValidJsonText());
        return true;
    }
    QJsonParseError Error;
    const QJsonDocument Document =
        QJsonDocument::fromJson(QByteArray::fromRawData(Line + Begin, End - Begin), &Error);
    if (Error.error != QJsonParseError::NoError || !Document.isObject()) {
        SetFrameError(Frame, feParseError, NotValidJsonText());
        return true;
    }
    Frame = TAIDecodedFrame();
    Frame.Kind = fkMessage;
    Frame.Value = Document.object();
    return true;
}

std::vector<TAIDecodedFrame> TAINdjsonDecoder::Push(const char* Data, qsizetype Size) {
    std::vector<TAIDecodedFrame> Frames;
    if (Size > 0) FBuffer.append(Data, Size);
    qsizetype Start = 0;
    for (;;) {
        const qsizetype From = std::max(Start, FScanned);
        const void* Found = From < FBuffer.size() ? std::memchr(FBuffer.constData() + From, '\n', size_t(FBuffer.size() - From))
                                                  : nullptr;
        if (!Found) break;
        const qsizetype Lf = static_cast<const char*>(Found) - FBuffer.constData();
        if (FSkippingOversize) {
            FSkippingOversize = false;
        } else {
            TAIDecodedFrame Frame;
            if (DecodeLine(FBuffer.constData() + Start, Lf - Start, Frame)) Frames.push_back(std::move(Frame));
        }
        Wipe(Start, Lf + 1 - Start);
        Start = Lf + 1;
        FScanned = Start;
    }
    if (Start > 0) {
        FBuffer.remove(0, Start);
        FScanned = 0;
    }
    FScanned = FBuffer.size();
    if (FSkippingOversize) {
        Reset();
        FSkippingOversize = true;
    } else if (FBuffer.size() > AIFrameLimit) {
        TAIDecodedFrame Frame;
        SetFrameError(Frame, feMessageTooLarge, TooLargeText(), qint32(FBuffer.size()));
        Frames.push_back(std::move(Frame));
        Reset();
        FSkippingOversize = true;
    }
    return Frames;
}
