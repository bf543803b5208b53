// Fuzz target of the AI pipe's reading side: the first byte seeds the chunk
// sizes, the rest is what a client sends. The bytes go through the frame
// reader in chunks, every frame through the parser and the session handler
// with a sender that checks each answer. The reader never raises, never
// holds more than a frame and a read, and every answer is one pure-ASCII
// line within the frame limit.
#include "ai/server/AIErrors.h"
#include "ai/server/AINdjsonDecoder.h"
#include "ai/server/AIProtocol.h"
#include "ai/server/AISessionHandler.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void FrameFuzzCheck(bool Ok, const char* What) {
    if (Ok) return;
    std::fprintf(stderr, "frame reader fuzz: %s\n", What);
    std::abort();
}

class TFrameFuzzIdentity : public IAIAuthIdentity {
public:
    QString UserName() override { return QStringLiteral("AI"); }
    bool Revoked() override { return false; }
};

class TFrameFuzzAuthenticator : public IAIAuthenticator {
public:
    TAIAuthResult Authenticate(const QString& Login, const QString& Password) override {
        if (Login == QLatin1String("AI") && Password == QLatin1String("pw"))
            return TAIAuthResult::Accepted(std::make_shared<TFrameFuzzIdentity>(), 1);
        return TAIAuthResult::Refused(Login.isEmpty() ? QStringLiteral("bogus") : QStringLiteral("auth_failed"), 0);
    }
};

class TFrameFuzzInfo : public IAIDatabaseInfo {
public:
    QString DatabaseFileName() override { return QStringLiteral("/x/y.vexa"); }
    QString VexaVersion() override { return QStringLiteral("1.0"); }
    QString ConnectorMinimum() override { return QStringLiteral("1.2.3"); }
};

class TFrameFuzzObserver : public IAISessionObserver {
public:
    void SessionEvent(const TAISessionEvent&) override {}
};

class TFrameFuzzSender : public IAIPipeSender {
public:
    bool Send(qint32, const QByteArray& Bytes) override {
        FrameFuzzCheck(!Bytes.isEmpty() && Bytes.endsWith('\n'), "an answer is not one line");
        FrameFuzzCheck(Bytes.size() <= AIFrameLimit + 1, "an answer is over the frame limit");
        FrameFuzzCheck(Bytes.indexOf('\n') == Bytes.size() - 1, "an answer holds a line feed");
        for (const char C : Bytes) FrameFuzzCheck(uchar(C) <= 0x7F, "an answer is not pure ASCII");
        return true;
    }
    void Close(qint32) override { Closed = true; }
    QString ClientImage(qint32) override { return {}; }
    QString ClientParentImage(qint32) override { return {}; }
    bool Closed = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    quint32 Seed = Data[0] * 2654435761u + 1;
    const char* Bytes = reinterpret_cast<const char*>(Data) + 1;
    const qsizetype Count = qsizetype(Size - 1);

    const auto Tools = std::make_shared<TAIToolRegistry>();
    Tools->Add(QStringLiteral("echo"),
               [](const auto&, const QJsonObject& Params) { return TAIToolOutcome::FromResult(Params); });
    Tools->Add(QStringLiteral("fail"), [](const auto&, const QJsonObject& Params) {
        return TAIToolOutcome::FromError(Params.value(QLatin1String("code")).toString(), QStringLiteral("m"));
    });
    TAISessionHandler Handler(std::make_shared<TFrameFuzzAuthenticator>(), Tools, std::make_shared<TFrameFuzzInfo>(),
                              std::make_shared<TFrameFuzzObserver>());
    const auto SenderImpl = std::make_shared<TFrameFuzzSender>();
    const TAIPipeSenderPtr Sender = SenderImpl;
    qint32 Id = 1;
    Handler.PipeConnected(Sender, Id, false);

    // Our in-place UTF-8 check agrees with Qt's decoder.
    FrameFuzzCheck(TAINdjsonDecoder::IsValidUtf8(Bytes, Count) == QByteArrayView(Bytes, Count).isValidUtf8(),
                   "the UTF-8 check differs from Qt's");

    TAINdjsonDecoder Decoder;
    for (qsizetype At = 0; At < Count;) {
        Seed = Seed * 1103515245u + 12345u;
        const qsizetype Chunk = std::min<qsizetype>(Count - At, 1 + qsizetype((Seed >> 8) % 97));
        std::vector<TAIDecodedFrame> Frames;
        try {
            Frames = Decoder.Push(Bytes + At, Chunk);
        } catch (...) {
            FrameFuzzCheck(false, "the decoder raised");
        }
        At += Chunk;
        FrameFuzzCheck(Decoder.BufferedBytes() <= AIFrameLimit + 65536, "the decoder holds too much");
        for (const TAIDecodedFrame& Frame : Frames) {
            if (Frame.Kind == fkMessage) ParseAIClientMessage(Frame.Value);
            try {
                Handler.PipeFrame(Sender, Id, Frame);
            } catch (...) {
                FrameFuzzCheck(false, "the session handler raised");
            }
            if (SenderImpl->Closed) {
                // As the listener does: the connection ends, the next client comes.
                Handler.PipeDisconnected(Id, pdrClosedByHandler);
                SenderImpl->Closed = false;
                Handler.PipeConnected(Sender, ++Id, false);
            }
        }
    }
    Handler.PipeDisconnected(Id, pdrConnectionLost);
    return 0;
}
