#pragma once
// The wire parts of the loopback POP3 and SMTP servers: a listener that hands
// each connection to its server, a connection's line reader and writer that
// can change to TLS in the middle of a session, and the queue of faults a
// test chose for the next commands.

#include "testing/LoopbackPeers.h"

#include <QByteArray>
#include <functional>
#include <vector>

namespace vexatest::mailwire {

// One listening port; every connection goes to Serve on its own thread.
class MailListener : public PeerBase {
public:
    using ServeProc = std::function<void(int Fd, bool ImplicitTls, MailListener& Listener)>;
    MailListener(ServeProc Serve, bool ImplicitTls);
    ~MailListener() override;
    void Shutdown() { Stop(); }
    // Sleeps up to Ms; false when the listener is being stopped.
    bool Wait(int Ms) { return Pause(Ms); }
    bool IsStopping() const { return Stopping(); }

protected:
    void Serve(int Fd) override;

private:
    ServeProc FServe;
    bool FImplicitTls;
};

struct WireLine {
    QByteArray Text;      // without its line end
    bool TooLong = false; // longer than allowed: Text holds only its start
    bool BareEnd = false; // ended by LF alone, not CRLF
};

// A connection's reads and writes, in the clear until StartTls succeeds.
class WireStream {
public:
    explicit WireStream(int Fd) : FFd(Fd) {}
    ~WireStream();
    WireStream(const WireStream&) = delete;
    WireStream& operator=(const WireStream&) = delete;

    // The TLS handshake as the server. Bytes the client sent before it are
    // dropped: nothing said in the clear may count as said under TLS.
    bool StartTls(void* Context);
    bool Secure() const { return FSsl != nullptr; }
    bool Write(const QByteArray& Bytes);
    // The next line of at most MaxLength bytes (a longer one is read to its
    // end and reported TooLong); false when the peer closed or the
    // connection broke.
    bool ReadLine(WireLine& Line, qsizetype MaxLength);
    // The next line ended by CRLF (a bare LF stays in it), whatever its
    // length; false when the peer closed or the connection broke.
    bool ReadCrlfLine(QByteArray& Line);
    // The next Count bytes (a literal).
    bool ReadBytes(qsizetype Count, QByteArray& Bytes);
    // A whole CRLF line waits in the buffer, or TLS holds bytes not read
    // yet: no read needs to wait for the socket.
    bool HasLineWaiting() const;
    // Buffered bytes not read yet (commands sent ahead of their turn).
    bool HasPending() const { return !FPending.isEmpty(); }

private:
    bool Fill();
    int FFd;
    void* FSsl = nullptr;
    QByteArray FPending;
};

// What every session of a server keeps: its connection, the listener it came
// through (to sleep on), its number and whether a fault cuts the answers.
struct WireSession {
    WireSession(int Fd, MailListener& L) : Stream(Fd), Listener(L) {}
    WireStream Stream;
    MailListener& Listener;
    int Number = 0;
    bool Truncate = false;
};

// A fault chosen by a test for one command (see the servers' Fault).
struct WireFault {
    QByteArray Command;
    int Kind = 0;
    QByteArray Answer;
    int StallMs = 0;
    int Times = 1;
    int Skip = 0;
};

// Not locked: its server's lock covers it.
class WireFaultQueue {
public:
    void Add(WireFault Fault);
    // The fault this use of Command gets; false for none.
    bool Take(const QByteArray& Command, WireFault& Fault);
    void Clear() { FPending.clear(); }

private:
    std::vector<WireFault> FPending;
};

// "user=...\1auth=Bearer ...\1\1": the user and token, false when malformed.
bool ParseXOAuth2(const QByteArray& Response, QByteArray& User, QByteArray& Token);
// "authzid\0authcid\0password": false when malformed.
bool ParsePlain(const QByteArray& Response, QByteArray& User, QByteArray& Password);
// Base64 text as sent on the wire; false when it is not valid base64.
bool DecodeBase64(const QByteArray& Text, QByteArray& Bytes);
// A text with bare LFs and bare CRs made CRLF line ends, ending with CRLF
// unless empty.
QByteArray CanonicalLines(const QByteArray& Text);

} // namespace vexatest::mailwire
