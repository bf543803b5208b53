/*
 * Serves one browser redirect over HTTP on the loopback addresses and turns it into a single
 * OnRedirect call. Start binds the servers; each connection collects bytes in its own buffer until
 * the headers end, is judged by its request line, and is then answered or aborted. The connections
 * share d->Finished, which the first accepted redirect sets and the next Start resets. Paths,
 * ExpectedState and AnswerPage are read when a request arrives, so they have to be set before
 * that. OnRedirect runs from the event loop, after the socket handler has returned.
 */
#include "mail/transfer/auth/AuthRedirectListener.h"

#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <vector>

struct TAuthRedirectListener::TPrivate {
    // Holds bound servers only, so an empty vector means not listening.
    std::vector<std::unique_ptr<QTcpServer>> Servers;
    bool Finished = false;
    quint16 Port = 0;
};

namespace {

void ListenerAnswer(QTcpSocket* Socket, int Status, const QByteArray& Body) {
    const QByteArray reason = Status == 200 ? "OK" : "Not Found";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(Status) + ' ' + reason + "\r\n";
    head += "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n";
    // Counts the bytes of the encoded body, not its characters, since the browser reads exactly
    // that many.
    head += "Content-Length: " + QByteArray::number(Body.size()) + "\r\n\r\n";
    Socket->write(head + Body);
    // The answer leaves now: the dialog may go (and the listener with it)
    // as soon as it has its code.
    Socket->flush();
    Socket->disconnectFromHost();
}

} // namespace

TAuthRedirectListener::TAuthRedirectListener(QObject* Parent)
    : QObject(Parent), d(std::make_unique<TPrivate>()) {}

TAuthRedirectListener::~TAuthRedirectListener() {
    Stop();
}

bool TAuthRedirectListener::IsListening() const {
    return !d->Servers.empty();
}

quint16 TAuthRedirectListener::Port() const {
    return d->Port;
}

bool TAuthRedirectListener::Finished() const {
    return d->Finished;
}

// Closes the port but leaves Finished and Port as they were; connections already accepted live on
// as children of the listener.
void TAuthRedirectListener::Stop() {
    for (auto& server : d->Servers)
        server->close();
    d->Servers.clear();
}

void TAuthRedirectListener::Start(quint16 Port) {
    Stop();
    d->Finished = false;
    const std::pair<QHostAddress, bool> addresses[] = {{QHostAddress(QHostAddress::LocalHost), true},
                                                       {QHostAddress(QHostAddress::LocalHostIPv6), false}};
    for (const auto& [address, required] : addresses) {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(address, Port)) {
            if (required) {
                const QString text = server->errorString();
                Stop();
                throw EVexaError(text);
            }
            LogDiagnosticLine(
                QStringLiteral("OAuth"),
                QStringLiteral("Sign-in listener on [::1]:%1: %2").arg(Port).arg(server->errorString()));
            continue;
        }
        Port = server->serverPort();
        QTcpServer* raw = server.get();
        QObject::connect(raw, &QTcpServer::newConnection, this, [this, raw] {
            while (QTcpSocket* socket = raw->nextPendingConnection()) {
                // The socket would otherwise be a child of the server and be deleted with it by
                // Stop, perhaps before its answer is out.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // An idle client is dropped.
                auto* timer = new QTimer(socket);
                timer->setSingleShot(true);
                QObject::connect(timer, &QTimer::timeout, socket, [socket] {
                    socket->abort();
                    socket->deleteLater();
                });
                timer->start(IdleTimeoutMs);
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, timer] {
                    // A stopped timer marks a connection whose request has been judged; further
                    // bytes on it are ignored.
                    if (timer->isActive() == false) return;
                    *buffer += socket->readAll();
                    // TCP may deliver the request in pieces, so nothing is judged until the blank
                    // line after the headers has come.
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) {
                        if (buffer->size() > MaxRequestBytes) {
                            socket->abort();
                            socket->deleteLater();
                        }
                        return;
                    }
                    timer->stop();
                    const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                    const QList<QByteArray> parts = line.split(' ');
                    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) {
                        socket->abort();
                        socket->deleteLater();
                        return;
                    }
                    if (d->Finished) {
                        ListenerAnswer(socket, 200, QByteArray());
                        return;
                    }
                    // For "GET /msauth?code=abc&state=s1 HTTP/1.1" the target is
                    // "/msauth?code=abc&state=s1", the path "/msauth" and the query
                    // "code=abc&state=s1".
                    const QString target = QString::fromLatin1(parts[1]);
                    const qsizetype q = target.indexOf(u'?');
                    const QString path = q < 0 ? target : target.left(q);
                    const QUrlQuery query(q < 0 ? QString() : target.mid(q + 1));
                    const bool ends =
                        parts[0] == "GET" && Paths.contains(path) &&
                        (query.hasQueryItem(QStringLiteral("code")) ||
                         query.hasQueryItem(QStringLiteral("error"))) &&
                        (ExpectedState.isEmpty() ||
                         query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == ExpectedState);
                    if (!ends) {
                        ListenerAnswer(socket, 404, "<html><body>Not Found</body></html>");
                        return;
                    }
                    d->Finished = true;
                    ListenerAnswer(socket, 200, AnswerPage.toUtf8());
                    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
                    QPointer<TAuthRedirectListener> self(this);
                    // Deferred because OnRedirect may close the dialog and delete the listener,
                    // and with it this socket, while its readyRead is still being handled.
                    QTimer::singleShot(0, this, [self, code, target] {
                        if (self && self->OnRedirect) self->OnRedirect(code, target);
                    });
                });
            }
        });
        d->Servers.push_back(std::move(server));
    }
    d->Port = Port;
}
