/*
 * Runs the part of a mail session that does not depend on the protocol. A listener passes each
 * connection to one shared wrapper, which counts it as open while the subclass's Serve runs.
 * Within a session, NextCommand reads and records a line, FaultFor may answer, delay or end it,
 * and Reply sends the usual answer; false from any of the three means the session is over.
 * Sessions run on their own threads, so records, faults and counts are kept under FLock.
 */
#include "testing/mail/MailServerBase.h"

#include "testing/mail/MailWire_p.h"

#include <algorithm>
#include <chrono>

namespace vexatest {

using mailwire::MailListener;
using mailwire::WireFault;
using mailwire::WireSession;

MailServerBase::MailServerBase(const TlsIdentity* Identity)
    : FFaults(std::make_unique<mailwire::WireFaultQueue>()) {
    if (Identity) FContext = NewTlsServerContext(*Identity);
}

MailServerBase::~MailServerBase() {
    // Both listeners stop and go before the context is freed, because a session may still pass
    // FContext to StartTls.
    Stop();
    FPlain.reset();
    FTls.reset();
    FreeTlsServerContext(FContext);
}

void MailServerBase::Listen(ServeProc Serve) {
    auto serve = [this, Serve = std::move(Serve)](int fd, bool tls, MailListener& l) {
        // Counts the session until everything else of it has ended.
        struct Open {
            MailServerBase* Server;
            explicit Open(MailServerBase* S) : Server(S) {
                std::lock_guard lock(Server->FLock);
                ++Server->FOpenSessions;
            }
            ~Open() {
                {
                    std::lock_guard lock(Server->FLock);
                    --Server->FOpenSessions;
                }
                Server->FSessionEnded.notify_all();
            }
        } open(this);
        Serve(fd, tls, l);
    };
    // Both ports get a copy of the same wrapper, so clear and TLS sessions add to one open count.
    FPlain = std::make_unique<MailListener>(serve, false);
    if (FContext) FTls = std::make_unique<MailListener>(serve, true);
}

int MailServerBase::Port() const {
    return FPlain->Port();
}

int MailServerBase::TlsPort() const {
    return FTls ? FTls->Port() : 0;
}

void MailServerBase::Stop() {
    if (FPlain) FPlain->Shutdown();
    if (FTls) FTls->Shutdown();
}

bool MailServerBase::WaitUntilSessionsEnd(int Ms) const {
    std::unique_lock lock(FLock);
    // The wait releases FLock, which lets ending sessions lower the count. It returns true at once
    // when nothing is open, even if no client has connected yet, and false when Ms runs out first.
    return FSessionEnded.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FOpenSessions == 0; });
}

int MailServerBase::ConnectionCount() const {
    return FPlain->ConnectionCount() + (FTls ? FTls->ConnectionCount() : 0);
}

void MailServerBase::SetTokenChecker(TokenChecker Checker) {
    std::lock_guard lock(FLock);
    FTokenChecker = std::move(Checker);
}

void MailServerBase::DropCapability(const QByteArray& Name) {
    std::lock_guard lock(FLock);
    FDropped.insert(Name.toUpper());
}

void MailServerBase::AddFault(const Fault& F) {
    std::lock_guard lock(FLock);
    // The kind travels as an int because WireFault does not know FaultKind; FaultFor compares it
    // with the same casts.
    FFaults->Add({F.Command, int(F.Kind), F.Answer, F.StallMs, F.Times, F.Skip});
}

std::vector<MailServerBase::Command> MailServerBase::Commands() const {
    std::lock_guard lock(FLock);
    return FCommands;
}

QList<QByteArray> MailServerBase::Verbs() const {
    std::lock_guard lock(FLock);
    QList<QByteArray> verbs;
    for (const Command& c : FCommands)
        verbs.append(c.Line.split(' ').value(0).toUpper());
    return verbs;
}

std::vector<std::pair<QString, QByteArray>> MailServerBase::Logins() const {
    std::lock_guard lock(FLock);
    return FLogins;
}

int MailServerBase::NextSession() {
    std::lock_guard lock(FLock);
    return ++FSessions;
}

void MailServerBase::RecordCommand(const WireSession& S, const QByteArray& Line) {
    std::lock_guard lock(FLock);
    FCommands.push_back({S.Number, S.Stream.Secure(), Line});
}

void MailServerBase::RecordLogin(const QString& User, const QByteArray& How) {
    // Takes no lock itself: FLock is not recursive, so locking here would deadlock a caller that
    // holds it as required.
    FLogins.emplace_back(User, How);
}

bool MailServerBase::NextCommand(WireSession& S, const CommandRules& Rules, QByteArray& Verb,
                                 QByteArray& Argument) {
    for (;;) {
        mailwire::WireLine line;
        if (!S.Stream.ReadLine(line, Rules.ReadLimit)) return false;
        // Recorded before the checks, so Commands also shows refused lines, an overlong one cut to
        // ReadLimit.
        RecordCommand(S, line.Text);
        const qsizetype space = line.Text.indexOf(' ');
        Verb = (space < 0 ? line.Text : line.Text.left(space)).toUpper();
        Argument = space < 0 ? QByteArray() : line.Text.mid(space + 1);
        // AUTH may exceed CommandLimit since its argument can carry a long initial response;
        // ReadLimit still binds it through TooLong.
        if (line.TooLong || (Verb != "AUTH" && line.Text.size() > Rules.CommandLimit)) {
            if (!S.Stream.Write(Rules.TooLong)) return false;
            continue;
        }
        if (line.BareEnd) {
            if (!S.Stream.Write(Rules.BareEnd)) return false;
            continue;
        }
        return true;
    }
}

bool MailServerBase::Reply(WireSession& S, const QByteArray& Answer) {
    if (S.Truncate) {
        // Cut inside a line, so the client sees an answer that never ends.
        S.Stream.Write(Answer.left(std::max<qsizetype>(1, Answer.size() / 2)));
        return false;
    }
    return S.Stream.Write(Answer);
}

bool MailServerBase::FaultFor(WireSession& S, const QByteArray& Command, const QByteArray& RefuseText,
                              int& Answered) {
    Answered = -1;
    WireFault fault;
    {
        // The lock covers only the queue. Holding it through a stall would block every other
        // session and the accessors for StallMs.
        std::lock_guard lock(FLock);
        if (!FFaults->Take(Command, fault)) return true;
    }
    switch (fault.Kind) {
    case int(FaultKind::Close):
        return false;
    case int(FaultKind::Refuse):
        Answered = fault.Kind;
        // RefuseText and a Refuse answer come without a line end, which is added here; Replace
        // sends its bytes untouched.
        return S.Stream.Write((fault.Answer.isEmpty() ? RefuseText : fault.Answer) + "\r\n");
    case int(FaultKind::Replace):
        Answered = fault.Kind;
        return S.Stream.Write(fault.Answer);
    case int(FaultKind::Stall):
        // After the full sleep this is true with Answered still -1, so the caller goes on to its
        // usual answer; a stopping listener gives false.
        return S.Listener.Wait(fault.StallMs);
    case int(FaultKind::Truncate):
        // Only marks the session; the cut happens in the next Reply.
        S.Truncate = true;
        return true;
    }
    return true;
}

} // namespace vexatest
