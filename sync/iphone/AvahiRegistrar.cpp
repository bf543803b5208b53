#include "sync/iphone/BonjourRegistrar.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

namespace {

// One registration: a threaded poll, a client and its entry group. The
// callbacks run on the poll's thread and only post to the owner's thread.
class TAvahiRegistrar final : public TBonjourRegistrar {
public:
    explicit TAvahiRegistrar(QObject* Owner) : FOwner(Owner) {}
    ~TAvahiRegistrar() override { Unregister(); }

    QString DefaultName() override {
        if (FClient) return QString::fromUtf8(avahi_client_get_host_name(FClient));
        return FHostName;
    }

    QString AlternativeName(const QString& Name) override {
        char* next = avahi_alternative_service_name(Name.toUtf8().constData());
        const QString result = next ? QString::fromUtf8(next) : Name + QStringLiteral(" #2");
        avahi_free(next);
        return result;
    }

    bool Register(const QString& Name, const QString& Type, quint16 Port, QString& Error) override {
        Unregister();
        FPoll = avahi_threaded_poll_new();
        if (!FPoll) {
            Error = QString::fromUtf8(avahi_strerror(AVAHI_ERR_NO_MEMORY));
            return false;
        }
        int error = 0;
        FClient = avahi_client_new(avahi_threaded_poll_get(FPoll), AvahiClientFlags(0), &TAvahiRegistrar::ClientCallback,
                                   this, &error);
        if (!FClient) return Fail(error, Error);
        FHostName = QString::fromUtf8(avahi_client_get_host_name(FClient));
        FGroup = avahi_entry_group_new(FClient, &TAvahiRegistrar::GroupCallback, this);
        if (!FGroup) return Fail(avahi_client_errno(FClient), Error);
        const QByteArray name = (Name.isEmpty() ? FHostName : Name).toUtf8();
        const QByteArray type = Type.toUtf8();
        error = avahi_entry_group_add_service(FGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                              name.constData(), type.constData(), nullptr, nullptr, Port, nullptr);
        if (error == AVAHI_ERR_COLLISION) {
            Unregister();
            PostCollision();
            return true;
        }
        if (error < 0) return Fail(error, Error);
        error = avahi_entry_group_commit(FGroup);
        if (error < 0) return Fail(error, Error);
        if (avahi_threaded_poll_start(FPoll) < 0) return Fail(AVAHI_ERR_FAILURE, Error);
        FRunning = true;
        return true;
    }

    void Unregister() override {
        if (FPoll && FRunning) avahi_threaded_poll_stop(FPoll);
        FRunning = false;
        if (FGroup) avahi_entry_group_free(FGroup);
        FGroup = nullptr;
        if (FClient) avahi_client_free(FClient);
        FClient = nullptr;
        if (FPoll) avahi_threaded_poll_free(FPoll);
        FPoll = nullptr;
    }

private:
    bool Fail(int Code, QString& Error) {
        Error = QString::fromUtf8(avahi_strerror(Code));
        Unregister();
        return false;
    }

    void PostCollision() {
        QPointer<QObject> owner(FOwner);
        auto* self = this;
        QMetaObject::invokeMethod(FOwner, [owner, self] {
            if (owner && self->OnCollision) self->OnCollision();
        }, Qt::QueuedConnection);
    }

    void PostFailure(int Code) {
        const QString text = QString::fromUtf8(avahi_strerror(Code));
        QPointer<QObject> owner(FOwner);
        auto* self = this;
        QMetaObject::invokeMethod(FOwner, [owner, self, text] {
            if (owner && self->OnFailure) self->OnFailure(text);
        }, Qt::QueuedConnection);
    }

    static void ClientCallback(AvahiClient* Client, AvahiClientState State, void* Data) {
        auto* self = static_cast<TAvahiRegistrar*>(Data);
        if (State == AVAHI_CLIENT_FAILURE && self->FRunning) self->PostFailure(avahi_client_errno(Client));
    }

    static void GroupCallback(AvahiEntryGroup* Group, AvahiEntryGroupState State, void* Data) {
        auto* self = static_cast<TAvahiRegistrar*>(Data);
        if (!self->FRunning) return;
        if (State == AVAHI_ENTRY_GROUP_COLLISION) self->PostCollision();
        else if (State == AVAHI_ENTRY_GROUP_FAILURE)
            self->PostFailure(avahi_client_errno(avahi_entry_group_get_client(Group)));
    }

    // The owner outlives the registrar (it owns it); posted calls test the
    // pointer once more in case the owner went first.
    QObject* FOwner;
    AvahiThreadedPoll* FPoll = nullptr;
    AvahiClient* FClient = nullptr;
    AvahiEntryGroup* FGroup = nullptr;
    QString FHostName;
    bool FRunning = false;
};

} // namespace

std::unique_ptr<TBonjourRegistrar> NewAvahiRegistrar(QObject* Owner) {
    return std::make_unique<TAvahiRegistrar>(Owner);
}
