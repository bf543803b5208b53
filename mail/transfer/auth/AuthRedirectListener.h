#pragma once
// The loopback HTTP listener a browser sign-in returns to: it binds
// 127.0.0.1 (and ::1 when it can) on one port, reads one request line and
// its headers per connection (at most MaxRequestBytes within TimeoutMs),
// answers and closes. Only a GET of one of Paths whose query carries
// "code" or "error" and, when ExpectedState is set, that "state" finishes
// it: the answer is AnswerPage and OnRedirect gets the code (empty for an
// error) and the request target. Everything else gets a 404 and the
// listener goes on; after the first finishing request later ones get an
// empty answer. Lives on the user-interface thread's event loop.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TAuthRedirectListener : public QObject {
public:
    explicit TAuthRedirectListener(QObject* Parent = nullptr);
    ~TAuthRedirectListener() override;

    static constexpr int MaxRequestBytes = 16 * 1024;
    static constexpr int TimeoutMs = 10000;

    // How long a connection may stay without its request (tests shorten it).
    int IdleTimeoutMs = TimeoutMs;
    QStringList Paths{QStringLiteral("/msauth"), QStringLiteral("/")};
    QString ExpectedState;
    QString AnswerPage;
    std::function<void(const QString& Code, const QString& Target)> OnRedirect;

    // Raises EVexaError with the socket's text when 127.0.0.1:Port cannot
    // be bound; a failing ::1 alone is logged.
    void Start(quint16 Port);
    void Stop();
    bool IsListening() const;
    quint16 Port() const;
    bool Finished() const;

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};
