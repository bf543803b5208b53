#pragma once
// The CardDAV client of one address book of one account: from the account
// URL it finds the principal, the address-book home and the books, reads
// their change tags and names, and creates, renames and deletes books. It
// owns one DAV connection (each request on a fresh one) and, through its
// base list, the contacts of the book at BaseURL. Used by the one thread
// that made it; the batch workers take their own connections.

#include "core/web/HTTPClient.h"
#include "core/formats/VCardContact.h"
#include "sync/dav/IdWebDAV.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <vector>

class TCDAddressbook;
class TCardDAVStoreThread;
class TSyncEvent;
class TXMLNode;
struct TDAVPropstat;
namespace CardDAV {
class TMultigetThread;
struct TMultigetCall;
}

using TCardDAVStoreProgressEvent =
    std::function<void(TCDAddressbook* Sender, quint32 Current, quint32 Total, bool& Cancel)>;
using TCardDAVStoreErrorEvent = std::function<void(TCDContact* Sender, const QString& ErrorMessage)>;

class TCDAddressbook : public TCDContactList {
public:
    TCDAddressbook();
    ~TCDAddressbook() override;

    void SetBaseURL(const QString& Value) override;
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& Value) { FUserName = Value; }
    // Held in memory only; never logged.
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& Value) { FPassword = Value; }

    const QString& ProxyServer() const { return FProxyServer; }
    quint16 ProxyPort() const { return FProxyPort; }
    TProxyType ProxyType() const { return FProxyType; }
    const QString& ProxyUsername() const { return FProxyUsername; }
    const QString& ProxyPassword() const { return FProxyPassword; }
    void SetProxyServer(const QString& Value);
    void SetProxyPort(quint16 Value);
    void SetProxyType(TProxyType Value);
    void SetProxyUsername(const QString& Value);
    void SetProxyPassword(const QString& Value);

    // Discovery: each call makes requests; may rewrite BaseURL.
    QString GetUserPrincipalURL();
    QString UserPrincipalURL() { return GetUserPrincipalURL(); }
    QString GetAddressbookHomeSetURL();
    QString AddressbookHomeSetURL() { return GetAddressbookHomeSetURL(); }
    // "name=URL" per book, and the CTags at the same indexes.
    const QStringList& GetAddressbooks();
    const QStringList& Addressbooks() const { return FAddressbooks; }
    const QStringList& AddressbooksCTags() const { return FCTags; }
    bool IsiCloud() const override;
    void GetiCloudAddressbookURL();
    bool BaseURLIsAddressbook();
    QString GetAddressbookCTag();
    QString GetAddressbookDisplayName();
    QString AddressbookDisplayName() { return GetAddressbookDisplayName(); }
    void CreateAddressbook(const QString& NewAddressbookName);
    void RenameAddressbook(const QString& NewAddressbookName) { SetCollectionDisplayName(FBaseURL, NewAddressbookName); }
    void SetCollectionDisplayName(const QString& URL, const QString& Name);
    // Deletes the book at BaseURL; its list entries go even when the server refused.
    void DeleteAddressbook();
    static QString NewUUIDString();

    // Cancels loading and storing and drops every worker's connection; any
    // thread. The workers end on their own.
    void StopAllThreads();

    // Contact loading: every contact with its card in one request, or
    // every contact resource with its href and ETag only (ETagOnly).
    void LoadAllContacts();
    void LoadContactsETags();
    // Fetches the cards of the contacts marked GetOnNextMultiget: in one
    // request, or in batches of ItemsInThread over at most MaxThreads
    // workers (each at least 1).
    void MultiGet();
    void MultiGet(int MaxThreads, quint16 ItemsInThread);
    // One multiget reply applied to the list; called by the workers.
    void ApplyMultigetResponse(const QString& ResponseText);
    // Stores or deletes every marked contact over at most MaxThreads
    // workers (at least 1); failures raise "Errors during sync:" lines.
    void BatchStore(int MaxThreads);
    // Until the workers of the multiget are done (all answered or ended).
    void WaitForMultigetThreads(CardDAV::TMultigetCall& Call);
    // A getlastmodified text: an Internet date, else an iCalendar date-time,
    // else zero; the clock time as written.
    static TDateTime ParseDAVDate(const QString& Text);

    TCardDAVStoreProgressEvent OnBatchStoreProgress;
    TCardDAVStoreErrorEvent OnBatchStoreError;
    TOnLog OnLog;
    TIdWebDAV& HTTP() { return *FHTTP; }

    void PutContact(const QString& URL, const QByteArray& Body, const QString& ContentType, bool IfNoneMatch) override;
    void DeleteContact(const QString& URL) override;
    QByteArray FetchObject(const QString& URL, QString& ContentType) override;

    // The origins that asked this client (or one of its workers) for
    // credentials: in-process mode sends them to such an origin at once.
    struct TChallenged;
    // What a worker needs to send as the client does.
    struct TAuth {
        QString User, Password, Origin;
        bool InProcess = true;
        std::shared_ptr<TChallenged> Challenged;
    };

private:
    friend class TCardDAVStoreThread;
    friend class CardDAV::TMultigetThread;
    void LogTraffic(const QString& Text);
    // The contact of a listing entry, or null when it is no contact resource.
    bool IsContactEntry(const TDAVPropstat& Prop, const QString& HRef, bool NeedContentType);
    void ApplyEntries(const QByteArray& Reply, int Mode);
    void QueueStoreError(TCDContact* Contact, const QString& Message);
    // One request; a final status outside 2xx raises its status line
    // unless AnyStatus. Credentials go only to the account's origin: at
    // once, or (in-process mode) after the server asked for them.
    void Send(const QByteArray& Method, const QString& URL, const QByteArray& Body, const THTTPHeaders& Headers,
              bool AnyStatus = false, QIODevice* Response = nullptr);
    void PropFind(const QString& URL, const QByteArray& Body, const QByteArray& Depth, bool AnyStatus = false);
    QString PrincipalAttempt(bool WellKnown);
    void ApplyProxy();

    std::unique_ptr<TIdWebDAV> FHTTP;
    QStringList FAddressbooks;
    QStringList FCTags;
    std::vector<CardDAV::TMultigetThread*> FMultigetThreads;
    std::vector<TCardDAVStoreThread*> FStoreThreads;
    // Told, under the lock, each time a worker left its list.
    std::condition_variable_any FWorkersEnded;
    std::atomic<bool> FCancelMultiget{false};
    std::atomic<bool> FCancelStore{false};
    TProxyType FProxyType = ptNone;
    QString FProxyServer;
    quint16 FProxyPort = 0;
    QString FProxyUsername, FProxyPassword;

    std::shared_ptr<TOnLog> FLogHook;
    QString FUserName, FPassword;
    // Credentials after a challenge only (false: with every request).
    bool FInProcessAuth = true;
    // Scheme, host and port the credentials may go to; the host the user named.
    QString FAuthOrigin;
    std::shared_ptr<TChallenged> FChallenged;
    QString FUserHost;
    // Expires with the client: queued store-error calls check it.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
