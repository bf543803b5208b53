#pragma once
// The client of one Google account for the People API v1: it owns the HTTP
// connection, the OAuth tokens and the account's persons and contact
// groups. Persons are loaded page by page and written back in batches
// (deletions, then creations, then updates), photos one person at a time,
// groups one by one. Every request takes a fresh connection, the bearer
// token goes to the People host (and, for photos, the photo origins of the
// settings) only, a 401 or 403 renews the token once per operation and a
// rate-limit answer waits with a bound. Created, used and freed by one
// thread.

#include "core/web/HTTPClient.h"
#include "sync/google/GPeople.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TWebAPIClient;

class TGContacts {
public:
    TGContacts();
    ~TGContacts();
    TGContacts(const TGContacts&) = delete;
    TGContacts& operator=(const TGContacts&) = delete;

    TWebAPIClient& HTTP() { return *FAPI; }

    // The People API host, the OAuth host (token endpoint "/o/oauth2/token"
    // below it) and the further origins trusted with the token for photo
    // downloads; [CloudApps] at creation.
    void SetEndpoints(const QString& PeopleURL, const QString& AuthURL, const QStringList& PhotoOrigins = {});
    QString PeopleURL() const { return FPeopleURL; }

    QString ProxyServer() const { return FProxyServer; }
    quint16 ProxyPort() const { return FProxyPort; }
    TProxyType ProxyType() const { return FProxyType; }
    QString ProxyUsername() const { return FProxyUsername; }
    QString ProxyPassword() const { return FProxyPassword; }
    void SetProxyServer(const QString& Value);
    void SetProxyPort(quint16 Value);
    void SetProxyType(TProxyType Value);
    void SetProxyUsername(const QString& Value);
    void SetProxyPassword(const QString& Value);

    QString ClientID;
    QString ClientSecret;
    QString AccessToken() const;
    void SetAccessToken(const QString& Token);
    QString RefreshToken() const;
    void SetRefreshToken(const QString& Token);

    // The traffic, already scrubbed of tokens and secrets; photo bodies as
    // their length.
    std::function<void(const void* Sender, const QString& Text)> OnLog;
    // Called when no access token can be had; without it "Invalid token".
    std::function<void(const void* Sender)> OnTokenError;
    // Asked between the waits of the rate-limit rule: true ends them.
    std::function<bool()> Cancelled;

    void CheckToken();

    void LoadContacts();
    void LoadGroups();
    // Loads one person into the contact of that resource name (or a new
    // one); none when the answer is not 200.
    GooglePeople::TGContact* LoadContactByResourceName(const QString& ResourceName);

    int GetContactsCount() const { return int(FContacts.size()); }
    GooglePeople::TGContact* GetContact(int Index) const { return FContacts.at(size_t(Index)).get(); }
    int GetGroupsCount() const { return int(FGroups.size()); }
    GooglePeople::TGGroup* GetGroup(int Index) const { return FGroups.at(size_t(Index)).get(); }
    GooglePeople::TGContact* NewContact();
    GooglePeople::TGGroup* NewGroup();
    void ClearContacts();
    // Deletes now, or (Batch) marks for the next batch.
    void DeleteContact(int Index, bool Batch);
    void DeleteContact(GooglePeople::TGContact* Contact, bool Batch);
    // Raises "Can not delete system group" for a system group.
    void DeleteGroup(int Index);
    void DeleteGroup(GooglePeople::TGGroup* Group);
    void Store(bool Batch);
    void BatchStore();
    void ResetBatchStoring();

    // The persons the last BatchStore wrote (created or updated), read back
    // from its answers.
    const std::vector<const GooglePeople::TGContact*>& BatchStored() const { return FBatchStored; }

    // The person fields every read asks for.
    static QString PersonFields();
    // "people/<id>" or "contactGroups/<id>" with an id of one path segment.
    static bool IsValidResourceName(const QString& Name, bool Group);

    int RateLimitMaxAttempts = 10;
    int RateLimitFirstWaitMs = 200;
    int PhotoRateLimitFirstWaitMs = 1000;
    int RateLimitMaxWaitMs = 10000;
    int BatchDeleteLimit = 500;
    int BatchWriteLimit = 200;
    // The largest photo downloaded.
    static constexpr qint64 MaxPhotoSize = 10 * 1024 * 1024;

private:
    friend class GooglePeople::TGContact;
    friend class GooglePeople::TGGroup;

    struct TPRequest {
        QByteArray Method;
        QString Path; // below the People host, query included
        QString URL;  // instead of Path: a full address (photos)
        QByteArray Body;
        QByteArray ContentType = "application/json; charset=UTF-8";
        QList<int> Accept;       // statuses of 400 and above that are no error
        bool RateLimit = false;  // a 403 "rateLimitExceeded" waits and repeats
        bool PhotoRetry = false; // a 429 waits and repeats
        THTTPHeaders Headers;
        bool BinaryBody = false; // logged as its length only
    };
    // Returns the status; Renewed is the operation's renewal flag.
    int Request(const TPRequest& Request, bool& Renewed);
    int DoRequest(const TPRequest& Request);
    void Wait(int Ms) const;
    void Reconfigure();
    QString PathOf(const QString& ResourceName, bool Group) const;
    void StoreContact(GooglePeople::TGContact* Contact, bool Batch);
    void LoadPhoto(GooglePeople::TGContact* Contact);
    void StorePhoto(GooglePeople::TGContact* Contact);
    void StoreGroup(GooglePeople::TGGroup* Group);
    // Reads a person of an answer into Contact; refused names are logged.
    bool ReadPerson(GooglePeople::TGContact* Contact, const QJsonObject& Person, bool IgnorePhoto);
    void Log(const QString& Text) const;

    std::unique_ptr<TWebAPIClient> FAPI;
    std::vector<std::unique_ptr<GooglePeople::TGContact>> FContacts;
    std::vector<std::unique_ptr<GooglePeople::TGGroup>> FGroups;
    quint16 FProxyPort = 0;
    TProxyType FProxyType = ptNone;
    QString FProxyPassword;
    QString FProxyUsername;
    QString FProxyServer;
    QString FPeopleURL;
    QString FAuthURL;
    bool FLogBodies = true;
    std::vector<const GooglePeople::TGContact*> FBatchStored;
};
