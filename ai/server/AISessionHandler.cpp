/*
 * Turns events of a pipe connection into an authenticated session. PipeConnected creates a record,
 * PipeFrame passes each decoded frame through HandleFrame to Handshake or ToolCall, and
 * PipeDisconnected removes the record and reports how the session ended. C.Identity is the state
 * that decides everything: while it is null, only a connect can lead anywhere, and no session end
 * is reported. Whoever closes a session sets EndCause before Close, because PipeDisconnected reads
 * it later. PipeTick applies the time-outs and looks for revoked identities when no frames arrive.
 */
#include "ai/server/AISessionHandler.h"

#include "ai/server/AIErrors.h"
#include "ai/server/AIMainThreadJob.h"
#include "ai/server/AIProtocol.h"
#include "ai/server/ArgumentException.h"

#include <QtEndian>
#include <chrono>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int SessionSaltBytes = 16;

// Taken from the steady clock, so changes to the system time neither expire nor prolong a session,
// and the unsigned subtractions in PipeTick cannot wrap below zero.
quint64 SessionNowMs() {
    return quint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

// Detaching first gives this array its own buffer, so the zeros do not reach another QByteArray
// sharing the data. Handshake relies on this when it wipes its local salt and digest after copying
// them into the connection.
void SessionZeroBytes(QByteArray& Bytes) {
    if (Bytes.isEmpty()) return;
    Bytes.detach();
    std::memset(Bytes.data(), 0, size_t(Bytes.size()));
    Bytes.clear();
}

QByteArray SessionSalt() {
    QByteArray Salt(SessionSaltBytes, '\0');
    // A failed generator raises instead of returning the all-zero buffer; Handshake catches that
    // and refuses the connect.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(Salt.data()), SessionSaltBytes) != 1)
        throw EAISessionError(QString::asprintf("RAND_bytes failed (0x%.8lx)", ERR_get_error()));
    return Salt;
}

// SHA-256 over the salt and the password's UTF-16LE code units.
QByteArray SessionDigest(const QByteArray& Salt, const QString& Password) {
    QByteArray Input = Salt;
    // Room for everything up front: 16 salt bytes and 8 password characters need 16 + 8 * 2 = 32
    // bytes. Growing during the loop could leave unwiped copies of the password in released
    // memory.
    Input.reserve(Salt.size() + Password.size() * 2);
    for (const QChar C : Password) {
        // The byte order is fixed, so the digest input is the same on any machine: "a" adds the
        // bytes 61 00.
        const char16_t Unit = qToLittleEndian(C.unicode());
        Input.append(reinterpret_cast<const char*>(&Unit), 2);
    }
    QByteArray Digest(32, '\0');
    unsigned int Length = 0;
    const bool Ok = EVP_Digest(Input.constData(), size_t(Input.size()), reinterpret_cast<unsigned char*>(Digest.data()),
                               &Length, EVP_sha256(), nullptr) == 1;
    // Wiped before the result is checked, so the failure path leaves no password bytes in this
    // buffer either.
    SessionZeroBytes(Input);
    if (!Ok || Length != 32) throw EAISessionError(QStringLiteral("SHA-256 failed"));
    return Digest;
}

// Accepts both separators and cuts after the later one. For "D:\data\shop.db" the slash search
// gives -1 and the backslash search 7, so the text from index 8, "shop.db", remains. With no
// separator Cut is -1 and the whole path is returned.
QString SessionFileNamePart(const QString& Path) {
    const qsizetype Cut = std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    return Path.mid(Cut + 1);
}

QString ConnectorAppText(TAIConnectorApp App) {
    switch (App) {
    case acaClaude: return QStringLiteral("Claude");
    case acaChatGPT: return QStringLiteral("ChatGPT");
    default: return QStringLiteral("app unknown");
    }
}

QString SessionClassOf(const std::exception& Error) { return AIExceptionClassName(Error); }

} // namespace

// Wipes the salt and digest on any way out, including the removal of the record in
// PipeDisconnected.
TAISessionHandler::TConnection::~TConnection() { ZeroSecrets(); }

void TAISessionHandler::TConnection::ZeroSecrets() {
    SessionZeroBytes(Salt);
    SessionZeroBytes(Digest);
}

TAISessionHandler::TAISessionHandler(std::shared_ptr<IAIAuthenticator> Authenticator,
                                     std::shared_ptr<IAIToolRegistry> Tools, std::shared_ptr<IAIDatabaseInfo> Info,
                                     std::shared_ptr<IAISessionObserver> Observer)
    : FAuthenticator(std::move(Authenticator)), FTools(std::move(Tools)), FInfo(std::move(Info)),
      FObserver(std::move(Observer)) {
    // Checked once here, so the other methods use the four parts without testing for null.
    if (!FAuthenticator || !FTools || !FInfo || !FObserver)
        throw EArgumentException(QStringLiteral(
            "TAISessionHandler needs an authenticator, a tool registry, a database info source and an observer."));
}

TAISessionHandler::~TAISessionHandler() = default;

void TAISessionHandler::PipeConnected(const TAIPipeSenderPtr&, qint32 ConnectionId, bool IsExtra) {
    auto C = std::make_unique<TConnection>();
    C->Id = ConnectionId;
    // A connection over the limit still gets a record; Handshake needs the flag to answer it with
    // connection_limit.
    C->IsExtra = IsExtra;
    C->ConnectedAt = C->LastActivity = SessionNowMs();
    FConnections[ConnectionId] = std::move(C);
}

// Anything raised while a frame is handled leaves as EAISessionError naming the connection and the
// exception class. The original message text is not carried along.
void TAISessionHandler::PipeFrame(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, const TAIDecodedFrame& Frame) {
    const auto It = FConnections.find(ConnectionId);
    if (It == FConnections.end()) throw EAISessionError(QStringLiteral("frame for an unknown connection"));
    try {
        HandleFrame(*Sender, *It->second, Frame);
    } catch (const std::exception& Error) {
        throw EAISessionError(QStringLiteral("session failed on connection %1: %2").arg(ConnectionId).arg(SessionClassOf(Error)));
    }
}

void TAISessionHandler::HandleFrame(IAIPipeSender& Sender, TConnection& C, const TAIDecodedFrame& Frame) {
    C.LastActivity = SessionNowMs();
    // Checked before the frame is even looked at, so a revoked user's tool call is dropped without
    // running. The session ends without an answer to that frame.
    if (C.Identity && IsRevoked(C)) {
        CloseSession(Sender, C, QStringLiteral("credentials_changed"));
        return;
    }
    // A frame that could not be decoded is answered and the connection stays open. Every error
    // kind other than feMessageTooLarge is reported as parse_error.
    if (Frame.Kind == fkFrameError) {
        const QString Code = Frame.ErrorCode == feMessageTooLarge ? QStringLiteral("message_too_large")
                                                                   : QStringLiteral("parse_error");
        Sender.Send(C.Id, EncodeAIFrame(ProtocolErrorMessage(Code, Frame.ErrorMessage)));
        return;
    }
    TAIClientParseResult Parsed = ParseAIClientMessage(Frame.Value);
    if (!Parsed.Ok) {
        if (Parsed.FailureCode == cpfUnknownType) {
            Sender.Send(C.Id, EncodeAIFrame(ProtocolErrorMessage(QStringLiteral("unknown_type"),
                                                                 AIErrorInfoOfKind(QStringLiteral("unknown_type"), ekProtocol).Message)));
        } else {
            // The parser's reason goes to the log only; the client gets the standard message for
            // the code.
            Log(QStringLiteral("connection %1: parse_error: %2").arg(C.Id).arg(AILogText(Parsed.Reason)));
            Sender.Send(C.Id, EncodeAIFrame(ProtocolErrorMessage(QStringLiteral("parse_error"),
                                                                 AIErrorInfoOfKind(QStringLiteral("parse_error"), ekProtocol).Message)));
        }
        return;
    }
    switch (Parsed.Message.MessageType) {
    case cmtConnect: {
        // The password goes as soon as the handshake is done, however it ended.
        struct TWipe {
            TAIConnectMessage& M;
            ~TWipe() { AIZeroString(M.Password); }
        } Wipe{Parsed.Message.Connect};
        Handshake(Sender, C, Parsed.Message.Connect);
        break;
    }
    case cmtToolCall: {
        ToolCall(Sender, C, Parsed.Message.ToolCall);
        // What came in while the call ran, in order (a cancellation for a
        // call already answered is nothing to do).
        while (!C.Pending.empty()) {
            const TAIDecodedFrame Next = std::move(C.Pending.front());
            // Removed before it is handled, because HandleFrame may run another tool call that
            // appends to Pending and drains it itself. With B and C waiting, B is taken out; if D
            // arrives while B runs, the inner loop handles C and then D, so the order of arrival
            // holds.
            C.Pending.erase(C.Pending.begin());
            HandleFrame(Sender, C, Next);
        }
        break;
    }
    case cmtCancel: break;
    case cmtDisconnect:
        C.EndCause = QStringLiteral("client_disconnect");
        Sender.Close(C.Id);
        break;
    }
}

// Needs a non-null C.Identity. A check that raises counts as revoked, so an identity that cannot
// be verified loses its session.
bool TAISessionHandler::IsRevoked(TConnection& C) {
    try {
        return C.Identity->Revoked();
    } catch (const std::exception& Error) {
        Log(QStringLiteral("connection %1: identity check raised %2").arg(C.Id).arg(SessionClassOf(Error)));
        return true;
    }
}

void TAISessionHandler::CloseSession(IAIPipeSender& Sender, TConnection& C, const QString& Cause) {
    Log(QStringLiteral("connection %1: closing the session (%2)").arg(C.Id).arg(Cause));
    C.EndCause = Cause;
    Sender.Close(C.Id);
}

// Returns false when the observer, or the identity's UserName, raises. Only Handshake acts on that
// result, for sekConnectOk; elsewhere a failing observer is logged and the work goes on.
bool TAISessionHandler::Report(TConnection& C, TAISessionEventKind Kind, const QString& Code,
                               TAIPipeDisconnectReason Reason) {
    TAISessionEvent Event;
    Event.Kind = Kind;
    Event.ConnectionId = C.Id;
    Event.UserId = C.UserId;
    Event.Code = Code;
    Event.PipeReason = Reason;
    try {
        if (C.Identity) Event.UserName = C.Identity->UserName();
        FObserver->SessionEvent(Event);
        return true;
    } catch (const std::exception& Error) {
        Log(QStringLiteral("connection %1: session observer raised %2").arg(C.Id).arg(SessionClassOf(Error)));
        return false;
    }
}

// The answer is sent before Close so the client can learn why it was turned away. The identity is
// left alone: refusing a first connect yields only sekConnectFail, while refusing a repeated
// connect on an open session is followed by a session end event from PipeDisconnected.
void TAISessionHandler::Refuse(IAIPipeSender& Sender, TConnection& C, const QString& Code, const QString& Own) {
    Log(QStringLiteral("connection %1: connect refused (%2)").arg(C.Id).arg(Code));
    Report(C, sekConnectFail, Code, pdrClosedByHandler);
    const QString Message = Own.isEmpty() ? AIErrorInfoOfKind(Code, ekConnectRefusal).Message : Own;
    const QJsonObject Answer = Code == QLatin1String("unsupported_protocol_version")
                                   ? ConnectRefusedVersionMessage(Code, Message)
                                   : ConnectRefusedMessage(Code, Message);
    Sender.Send(C.Id, EncodeAIFrame(Answer));
    Sender.Close(C.Id);
}

// The details go to the log; the client and the observer see only the code "internal".
void TAISessionHandler::ConnectFailed(IAIPipeSender& Sender, TConnection& C, const QString& What,
                                      const QString& ClassName) {
    if (ClassName.isEmpty())
        Log(QStringLiteral("connection %1: connect failed, %2").arg(C.Id).arg(What));
    else
        Log(QStringLiteral("connection %1: connect failed, %2 raised %3").arg(C.Id).arg(What, ClassName));
    Refuse(Sender, C, QStringLiteral("internal"));
}

// The version and connection limit are tested first, so such a connect never reaches the
// authenticator. The session fields are filled only after authentication and the preparation of
// the reply have both succeeded.
void TAISessionHandler::Handshake(IAIPipeSender& Sender, TConnection& C, const TAIConnectMessage& M) {
    if (M.ProtocolVersion != AIProtocolVersion) {
        Refuse(Sender, C, QStringLiteral("unsupported_protocol_version"));
        return;
    }
    if (C.IsExtra) {
        Refuse(Sender, C, QStringLiteral("connection_limit"));
        return;
    }
    if (C.Identity) {
        // A repeated connect on the open session: checked against the
        // stored digest in constant time, without the authenticator.
        QByteArray Digest = SessionDigest(C.Salt, M.Password);
        // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from
        // both buffers.
        const bool Same = Digest.size() == C.Digest.size() &&
                          CRYPTO_memcmp(Digest.constData(), C.Digest.constData(), size_t(Digest.size())) == 0;
        SessionZeroBytes(Digest);
        if (Same && M.Login == C.Login) {
            // The stored reply is sent again as it was; no second sekConnectOk is reported.
            Sender.Send(C.Id, C.OkReply);
        } else {
            C.EndCause = QStringLiteral("auth_failed");
            Refuse(Sender, C, QStringLiteral("auth_failed"));
        }
        return;
    }
    TAIAuthResult Result;
    try {
        Result = FAuthenticator->Authenticate(M.Login, M.Password);
    } catch (const std::exception& Error) {
        ConnectFailed(Sender, C, QStringLiteral("the authenticator"), SessionClassOf(Error));
        return;
    }
    // Stored before the identity is tested, so the report of a refusal also carries the user id
    // the authenticator gave.
    C.UserId = Result.UserId;
    if (!Result.Identity) {
        // The authenticator's code is passed on only if it is a valid connect refusal. The two
        // excluded codes belong to this class: one to the version check above, the other to
        // ConnectFailed.
        if (IsAIErrorCode(Result.RefusalCode, ekConnectRefusal) &&
            Result.RefusalCode != QLatin1String("unsupported_protocol_version") &&
            Result.RefusalCode != QLatin1String("internal"))
            Refuse(Sender, C, Result.RefusalCode, Result.RefusalMessage);
        else
            ConnectFailed(Sender, C, QStringLiteral("the authenticator returned no identity and no valid refusal code"));
        return;
    }
    // Built in locals, so a failure here leaves the connection without an identity and therefore
    // without a session.
    QByteArray OkReply, Salt, Digest;
    try {
        OkReply = EncodeAIFrame(ConnectOkMessage(SessionFileNamePart(FInfo->DatabaseFileName()), FInfo->VexaVersion()));
        Salt = SessionSalt();
        Digest = SessionDigest(Salt, M.Password);
    } catch (const std::exception& Error) {
        SessionZeroBytes(Salt);
        SessionZeroBytes(Digest);
        ConnectFailed(Sender, C, QStringLiteral("preparing connect_result"), SessionClassOf(Error));
        return;
    }
    // Set before Report, which reads the user name from it.
    C.Identity = Result.Identity;
    C.Connector = CheckConnector(Sender, C.Id, M);
    if (const auto User = std::dynamic_pointer_cast<IAIUserIdentity>(C.Identity)) User->SetConnector(C.Connector);
    C.Login = M.Login;
    C.Salt = Salt;
    C.Digest = Digest;
    SessionZeroBytes(Salt);
    SessionZeroBytes(Digest);
    C.OkReply = OkReply;
    // The observer can veto the session, so it is asked before the client is told of success. On a
    // veto the identity is cleared first: the refusal is then reported without a user name, and
    // PipeDisconnected later reports no session end. FireConnector comes after this point, so a
    // vetoed session fires neither its opening nor its closing event.
    if (!Report(C, sekConnectOk, QString(), pdrClosedByHandler)) {
        C.Identity.reset();
        C.Login.clear();
        C.ZeroSecrets();
        C.OkReply.clear();
        ConnectFailed(Sender, C, QStringLiteral("the session observer refused connect_ok"));
        return;
    }
    Log(QStringLiteral("connection %1: session opened").arg(C.Id));
    FireConnector(C, true);
    Sender.Send(C.Id, C.OkReply);
}

// Each path through here that does not raise sends one answer. Failures of the lookup or the tool
// become an "internal" tool error and the session stays open.
void TAISessionHandler::ToolCall(IAIPipeSender& Sender, TConnection& C, const TAIToolCallMessage& M) {
    if (!C.Identity) {
        Sender.Send(C.Id, EncodeAIFrame(ProtocolErrorMessage(QStringLiteral("not_connected"),
                                                             AIErrorInfoOfKind(QStringLiteral("not_connected"), ekProtocol).Message)));
        return;
    }
    const auto Internal = [&M](const QString& Message) {
        return EncodeAIFrame(ToolErrorMessage(M.Id, QStringLiteral("internal"), Message));
    };
    QByteArray Answer;
    TAIToolHandler Handler;
    bool Found = false;
    try {
        Found = FTools->FindTool(M.Tool, Handler);
    } catch (const std::exception& Error) {
        Log(QStringLiteral("connection %1: tool lookup raised %2").arg(C.Id).arg(SessionClassOf(Error)));
        Sender.Send(C.Id, Internal(AIErrorInfoOfKind(QStringLiteral("internal"), ekTool).Message));
        return;
    }
    try {
        if (!Found) {
            Answer = EncodeAIFrame(
                ToolErrorMessage(M.Id, QStringLiteral("unknown_tool"), QStringLiteral("Unknown tool: ") + M.Tool));
        } else {
            // The client may cancel the call while it runs: the pipe is read
            // whenever the call looks whether it should stop, and a call that
            // hears it before its commit is rolled back.
            TAICallCancelScope Cancel([&Sender, &C, &M] {
                bool Cancelled = false;
                // Reading takes the frames off the pipe, so each must be either consumed here or
                // kept in Pending.
                for (TAIDecodedFrame& Frame : Sender.ReadPending(C.Id)) {
                    if (Frame.Kind == fkMessage) {
                        const TAIClientParseResult P = ParseAIClientMessage(Frame.Value);
                        if (P.Ok && P.Message.MessageType == cmtCancel) {
                            // A match found earlier in the same batch is kept. A cancellation with
                            // another id is dropped, since it does not concern the running call.
                            Cancelled = Cancelled || P.Message.ToolCall.Id == M.Id;
                            continue;
                        }
                    }
                    // Frame errors and unparsable messages are kept too, so HandleFrame answers
                    // them in their turn.
                    C.Pending.push_back(std::move(Frame));
                }
                return Cancelled;
            });
            const TAIToolOutcome Outcome = Handler(C.Identity, M.Params);
            // A cancellation counts only if the tool also ended with an error. A tool that
            // finished successfully despite it has its real result sent, so the client is not told
            // that completed work was cancelled.
            if (Cancel.Cancelled() && !Outcome.ErrorCode.isEmpty()) {
                Log(QStringLiteral("connection %1: tool %2 cancelled by the client").arg(C.Id).arg(AILogText(M.Tool)));
                Answer = EncodeAIFrame(ToolErrorMessage(M.Id, QStringLiteral("internal"), AICallCancelledMessage()));
            } else {
                Answer = Outcome.ErrorCode.isEmpty()
                             ? EncodeToolResultFrame(M.Id, Outcome.ResultValue)
                             : EncodeAIFrame(ToolErrorMessage(M.Id, Outcome.ErrorCode, Outcome.ErrorMessage));
            }
        }
    } catch (const EAIMessageTooLarge& Error) {
        // Handlers are tried in order, so this one stands before the general one. If the result
        // frame was too large, the tool has already run and only its answer is replaced.
        Log(QStringLiteral("connection %1: tool_result over the frame limit (%2 bytes)").arg(C.Id).arg(Error.Bytes()));
        Answer = Internal(QStringLiteral("Response exceeds the %1 byte frame limit.").arg(AIFrameLimit));
    } catch (const std::exception& Error) {
        Log(QStringLiteral("connection %1: tool %2 raised %3").arg(C.Id).arg(AILogText(M.Tool), SessionClassOf(Error)));
        Answer = Internal(AIErrorInfoOfKind(QStringLiteral("internal"), ekTool).Message);
    }
    // Outside the try block, so a failing Send goes up to PipeFrame and does not cause a second
    // answer.
    Sender.Send(C.Id, Answer);
}

void TAISessionHandler::PipeTick(const TAIPipeSenderPtr& Sender) {
    const quint64 Now = SessionNowMs();
    try {
        // Close must not remove entries from FConnections during this loop; PipeDisconnected
        // erases them, and erasing the current one would break the iteration.
        for (auto& [Id, C] : FConnections) {
            if (C->Identity) {
                if (IsRevoked(*C))
                    CloseSession(*Sender, *C, QStringLiteral("credentials_changed"));
                else if (Now - C->LastActivity >= FIdleTimeoutMs)
                    CloseSession(*Sender, *C, QStringLiteral("idle_timeout"));
            } else if (Now - C->ConnectedAt >= FConnectTimeoutMs) {
                Log(QStringLiteral("connection %1: no session within %2 ms; closing").arg(Id).arg(FConnectTimeoutMs));
                Sender->Close(Id);
            }
        }
    } catch (const std::exception& Error) {
        throw EAISessionError(QStringLiteral("session tick failed: %1").arg(SessionClassOf(Error)));
    }
}

void TAISessionHandler::PipeDisconnected(qint32 ConnectionId, TAIPipeDisconnectReason Reason) {
    const auto It = FConnections.find(ConnectionId);
    if (It == FConnections.end()) return;
    // Taken out of the map before the events fire, so the record is already gone from FConnections
    // when the observer runs, yet stays alive until this method returns.
    const std::unique_ptr<TConnection> C = std::move(It->second);
    FConnections.erase(It);
    // Without an identity no session was open, and a refused connect has already been reported by
    // Refuse.
    if (!C->Identity) return;
    Log(QStringLiteral("connection %1: session closed").arg(ConnectionId));
    FireConnector(*C, false);
    switch (Reason) {
    case pdrConnectionLost: Report(*C, sekConnectionLost, QStringLiteral("pipe_broken"), Reason); break;
    case pdrHandlerFailed: Report(*C, sekConnectionLost, QStringLiteral("internal"), Reason); break;
    case pdrServerStopped: Report(*C, sekDisconnect, QStringLiteral("server_stopped"), Reason); break;
    case pdrClosedByHandler:
        // EndCause tells the observer which of our own closes this was, such as idle_timeout or
        // client_disconnect.
        Report(*C, sekDisconnect, C->EndCause.isEmpty() ? QStringLiteral("internal") : C->EndCause, Reason);
        break;
    }
}

// The place stated by the client is used first; only if the check yields none is it derived from
// the client's image.
TAIConnectorCheck TAISessionHandler::CheckConnector(IAIPipeSender& Sender, qint32 Id, const TAIConnectMessage& M) {
    const QString Minimum = FInfo->ConnectorMinimum();
    TAIConnectorCheck Check = CheckAIConnector(M.ConnectorVersion, M.ConnectorPlace, Minimum);
    QString Image;
    bool HaveImage = false;
    if (Check.Place.isEmpty()) {
        Image = Sender.ClientImage(Id);
        HaveImage = true;
        Check = CheckAIConnector(M.ConnectorVersion, AIConnectorPlaceOf(Image), Minimum);
    }
    if (Check.State != acsCurrent) {
        // HaveImage, not an empty Image, records that the lookup was made, so an empty result is
        // not asked for twice. The app is determined only for a connector that is not current.
        if (!HaveImage) Image = Sender.ClientImage(Id);
        Check.App = AIConnectorAppOf(Image, Sender.ClientParentImage(Id));
    }
    return Check;
}

// Fires once on opening and once on closing, and only for a connector that is not current. A
// raising callback is logged and does not disturb the session.
void TAISessionHandler::FireConnector(TConnection& C, bool Opening) {
    if (C.Connector.State == acsCurrent) return;
    if (Opening)
        Log(QStringLiteral("AI connector: %1 (%2, %3), Vexa needs %4 or later: out of date")
                .arg(C.Connector.Version.isEmpty() ? QStringLiteral("none") : C.Connector.Version,
                     C.Connector.Place.isEmpty() ? QStringLiteral("unknown") : C.Connector.Place,
                     ConnectorAppText(C.Connector.App), C.Connector.Minimum));
    if (!FOnConnector) return;
    try {
        FOnConnector(C.Id, C.Connector, Opening);
    } catch (const std::exception& Error) {
        Log(QStringLiteral("connection %1: the connector event raised %2").arg(C.Id).arg(SessionClassOf(Error)));
    }
}
