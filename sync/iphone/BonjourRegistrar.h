#pragma once
// The DNS-SD announcement of the iPhone server behind a small interface, so
// the server does not care who announces it (the Avahi client in the
// program, a stand-in in tests). A registrar belongs to the server's thread;
// its asynchronous news arrive there through the two callbacks.

#include <QString>
#include <functional>
#include <memory>

class QObject;

class TBonjourRegistrar {
public:
    virtual ~TBonjourRegistrar() = default;
    // The name the service is announced under by default: the host's.
    virtual QString DefaultName() = 0;
    // The next name to try after a collision.
    virtual QString AlternativeName(const QString& Name) = 0;
    // False with the reason when the announcement cannot be made.
    virtual bool Register(const QString& Name, const QString& Type, quint16 Port, QString& Error) = 0;
    virtual void Unregister() = 0;

    // Another service took the name; the owner registers again under another.
    std::function<void()> OnCollision;
    // The service went away (the daemon stopped); the announcement is gone.
    std::function<void(const QString& Error)> OnFailure;
};

// The Avahi client; its callbacks are posted to Owner's thread.
std::unique_ptr<TBonjourRegistrar> NewAvahiRegistrar(QObject* Owner);

// A registrar that announces nothing: every registration succeeds under
// Name. For servers that must stay unannounced (tests, measurements).
std::unique_ptr<TBonjourRegistrar> NewSilentRegistrar(const QString& Name);
