#include "ai/server/AINdjsonDecoder.h"

#include "ai/server/AIErrors.h"
#include "ai/server/AIProtocol.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <cstring>

namespace {

const QString& NotValidJsonText() {
    static const QString Text = QStringLiteral("Message is not valid JSON.");
    return Text;
}

void FrameError(TAIDecodedFrame& Frame, TAIFrameErrorCode Code, const QString& Message, qint32 Bytes = 0) {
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
    bool InString = false;
    for (qsizetype i = 0; i < Size; ++i) {
        const char C = Text[i];
        if (InString) {
            if (C == '\\') ++i;
            else if (C == '"') InString = false;
            continue;
        }
        switch (C) {
        case '"': InString = true; break;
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

} // namespace

TAINdjsonDecoder::~TAINdjsonDecoder() { Reset(); }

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
        FrameError(Frame, feMessageTooLarge, TooLargeText(), qint32(Size));
        return true;
    }
    {
        // Stateless: a sequence cut at the line end is an error, not state.
        QStringDecoder Utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        QString Text = Utf8.decode(QByteArrayView(Line, Size));
        const bool Bad = Utf8.hasError();
        AIZeroString(Text);
        if (Bad) {
            FrameError(Frame, feParseError, NotValidJsonText());
            return true;
        }
    }
    // Characters up to U+0020 are single bytes in UTF-8.
    qsizetype Begin = 0, End = Size;
    while (Begin < End && uchar(Line[Begin]) <= 0x20) ++Begin;
    while (End > Begin && uchar(Line[End - 1]) <= 0x20) --End;
    if (Begin == End) return false;
    // The value must be an object: this also keeps out a byte-order mark,
    // which the JSON reader would skip.
    if (Line[Begin] != '{' || !PassesStrictness(Line + Begin, End - Begin)) {
        FrameError(Frame, feParseError, NotValidJsonText());
        return true;
    }
    QJsonParseError Error;
    const QJsonDocument Document =
        QJsonDocument::fromJson(QByteArray::fromRawData(Line + Begin, End - Begin), &Error);
    if (Error.error != QJsonParseError::NoError || !Document.isObject()) {
        FrameError(Frame, feParseError, NotValidJsonText());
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
        FrameError(Frame, feMessageTooLarge, TooLargeText(), qint32(FBuffer.size()));
        Frames.push_back(std::move(Frame));
        Reset();
        FSkippingOversize = true;
    }
    return Frames;
}
