/*
 * Moves bytes between a socket and the mail servers, and holds the parsers and fault queue they
 * share. All reads go through Fill, which appends to FPending from the socket or, after StartTls,
 * from the TLS layer; ReadLine, ReadCrlfLine and ReadBytes take their part from its front and
 * leave the rest for the next call. They can therefore be mixed freely within a session, but a
 * stream belongs to one thread, as nothing here locks.
 */
#include "testing/mail/MailWire_p.h"

#include <csignal>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/socket.h>

namespace vexatest::mailwire {

// --- Listener -------------------------------------------------------------------

MailListener::MailListener(ServeProc Serve, bool ImplicitTls)
    : FServe(std::move(Serve)), FImplicitTls(ImplicitTls) {
    // Started in the body, when FServe and FImplicitTls are set, since a connection may need them
    // at once.
    Start();
}

MailListener::~MailListener() {
    // Stopped here rather than left to the base: Serve is virtual and uses FServe, and both are
    // gone once this destructor has finished.
    Stop();
}

void MailListener::Serve(int Fd) {
    // A client gone in the middle of a TLS write makes the write fail here
    // instead of raising SIGPIPE in the whole program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to this thread alone. Write's plain send has MSG_NOSIGNAL for the same
    // purpose, but SSL_write takes no such flag.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    FServe(Fd, FImplicitTls, *this);
}

// --- Stream ---------------------------------------------------------------------

WireStream::~WireStream() {
    if (auto* ssl = static_cast<SSL*>(FSsl)) {
        // Tells the client that TLS ends here. The descriptor itself is not closed by the stream.
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
}

bool WireStream::StartTls(void* Context) {
    if (FSsl || !Context) return false;
    FPending.clear();
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(Context));
    SSL_set_fd(ssl, FFd);
    if (SSL_accept(ssl) != 1) {
        // OpenSSL keeps its errors per thread; a leftover one could be mistaken for the result of
        // a later call.
        ERR_clear_error();
        SSL_free(ssl);
        return false;
    }
    // Set only after the handshake succeeded, so Secure stays false and the destructor sends no
    // shutdown on a failed one.
    FSsl = ssl;
    return true;
}

bool WireStream::Write(const QByteArray& Bytes) {
    qsizetype done = 0;
    // send may take only part of the bytes, so the rest is offered again. Empty Bytes skip the
    // loop and count as written.
    while (done < Bytes.size()) {
        const long n =
            FSsl ? SSL_write(static_cast<SSL*>(FSsl), Bytes.constData() + done, int(Bytes.size() - done))
                 : ::send(FFd, Bytes.constData() + done, size_t(Bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

bool WireStream::Fill() {
    char buffer[16384];
    const long n = FSsl ? SSL_read(static_cast<SSL*>(FSsl), buffer, sizeof buffer)
                        : ::recv(FFd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        if (FSsl) ERR_clear_error();
        return false;
    }
    FPending.append(buffer, n);
    return true;
}

// With MaxLength 4, "abcdefg\r\n" gives Text "abcd" and TooLong, and the whole line is consumed,
// so the next call starts on a fresh line.
bool WireStream::ReadLine(WireLine& Line, qsizetype MaxLength) {
    Line = WireLine();
    qsizetype searched = 0;
    for (;;) {
        const qsizetype lf = FPending.indexOf('\n', searched);
        if (lf >= 0) {
            qsizetype end = lf;
            if (end > 0 && FPending.at(end - 1) == '\r')
                --end;
            else
                Line.BareEnd = true;
            // If the start was already kept when the buffer was dropped, what is left before the
            // LF is only the tail and must not replace it.
            if (!Line.TooLong) {
                Line.Text = FPending.left(end);
                if (Line.Text.size() > MaxLength) {
                    Line.Text.truncate(MaxLength);
                    Line.TooLong = true;
                }
            }
            FPending.remove(0, lf + 1);
            return true;
        }
        // An endless line is dropped as it comes, so it cannot fill the memory.
        if (FPending.size() > MaxLength + 1) {
            if (!Line.TooLong) Line.Text = FPending.left(MaxLength);
            Line.TooLong = true;
            FPending.clear();
        }
        // The next search starts at the new bytes, so a line that comes in small pieces is not
        // scanned again from its start.
        searched = FPending.size();
        if (!Fill()) return false;
    }
}

bool WireStream::ReadCrlfLine(QByteArray& Line) {
    for (;;) {
        // Searched from the front each time, so a CR and LF that arrive in separate reads are
        // still found as a pair.
        const qsizetype end = FPending.indexOf("\r\n");
        if (end >= 0) {
            Line = FPending.left(end);
            FPending.remove(0, end + 2);
            return true;
        }
        if (!Fill()) return false;
    }
}

bool WireStream::ReadBytes(qsizetype Count, QByteArray& Bytes) {
    while (FPending.size() < Count)
        if (!Fill()) return false;
    Bytes = FPending.left(Count);
    FPending.remove(0, Count);
    return true;
}

bool WireStream::HasLineWaiting() const {
    return FPending.contains("\r\n") || (FSsl && SSL_pending(static_cast<SSL*>(FSsl)) > 0);
}

// --- Faults ---------------------------------------------------------------------

void WireFaultQueue::Add(WireFault Fault) {
    Fault.Command = Fault.Command.toUpper();
    FPending.push_back(std::move(Fault));
}

// The oldest fault for the command decides. With Skip 1 and Times 2, the first use is answered as
// usual, the second and third get the fault, and then it is erased. While it still skips, the
// search ends there, so a later fault for the same command does not count that use.
bool WireFaultQueue::Take(const QByteArray& Command, WireFault& Fault) {
    const QByteArray command = Command.toUpper();
    for (auto it = FPending.begin(); it != FPending.end(); ++it) {
        if (it->Command != command) continue;
        if (it->Skip > 0) {
            --it->Skip;
            return false;
        }
        Fault = *it;
        if (--it->Times <= 0) FPending.erase(it);
        return true;
    }
    return false;
}

// --- SASL and text helpers ---------------------------------------------------

bool ParseXOAuth2(const QByteArray& Response, QByteArray& User, QByteArray& Token) {
    if (!Response.endsWith("\x01\x01")) return false;
    // "user=a\1auth=Bearer t\1\1" loses its two closing bytes and splits into "user=a" and
    // "auth=Bearer t". Any other field, or an empty one, makes the response malformed.
    const QList<QByteArray> parts = Response.left(Response.size() - 2).split('\x01');
    User.clear();
    Token.clear();
    bool haveAuth = false;
    for (const QByteArray& part : parts) {
        if (part.startsWith("user="))
            User = part.mid(5);
        else if (part.startsWith("auth=")) {
            const QByteArray auth = part.mid(5);
            if (!auth.toLower().startsWith("bearer ")) return false;
            Token = auth.mid(7);
            haveAuth = true;
        } else
            return false;
    }
    return !User.isEmpty() && haveAuth;
}

bool ParsePlain(const QByteArray& Response, QByteArray& User, QByteArray& Password) {
    const QList<QByteArray> parts = Response.split('\0');
    // "\0anna\0pw" gives three parts, the first empty. A NUL inside the password would make four
    // and is refused; an empty password passes and is left to the caller.
    if (parts.size() != 3 || parts[1].isEmpty()) return false;
    // An authorisation identity other than the login would mean acting as
    // someone else: not offered.
    if (!parts[0].isEmpty() && parts[0] != parts[1]) return false;
    User = parts[1];
    Password = parts[2];
    return true;
}

bool DecodeBase64(const QByteArray& Text, QByteArray& Bytes) {
    // Without this option Qt skips invalid characters and decodes the rest. On failure Bytes keeps
    // its old value.
    const auto result = QByteArray::fromBase64Encoding(Text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return false;
    Bytes = *result;
    return true;
}

QByteArray CanonicalLines(const QByteArray& Text) {
    QByteArray out;
    out.reserve(Text.size() + Text.size() / 32 + 2);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char c = Text.at(i);
        if (c == '\r') {
            out += "\r\n";
            // The LF of a CRLF is passed over, so the pair yields one line end: "a\r\nb\rc\n"
            // becomes "a\r\nb\r\nc\r\n".
            if (i + 1 < Text.size() && Text.at(i + 1) == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    if (!out.isEmpty() && !out.endsWith("\r\n")) out += "\r\n";
    return out;
}

} // namespace vexatest::mailwire
