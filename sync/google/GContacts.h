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

#include "sync/google/GoogleAPIClient.h"
#include "sync/google/GPeople.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TWebAPIClient;

class TGContacts : public TGoogleAPIClient {
public:
    TGContacts();
    ~TGContacts();

    // The People API host, the OAuth host (token endpoint "/o/oauth2/token"
    // below it) and the further origins trusted with the token for photo
    // downloads; [CloudApps] at creation.
    void SetEndpoints(const QString& PeopleURL, const QString& AuthURL, const QStringList& PhotoOrigins = {});
    QString PeopleURL() const { return FAPIURL; }

    QString ClientID;
    QString ClientSecret;
    QString AccessToken() const { return AccessTokenValue(); }
    void SetAccessToken(const QString& Token) { SetAccessTokenValue(Token); }
    QString RefreshToken() const { return RefreshTokenValue(); }
    void SetRefreshToken(const QString& Token) { SetRefreshTokenValue(Token); }
    // OnLog gets photo bodies as their length.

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

    // The first wait of a photo request's rate-limit rule.
    int PhotoRateLimitFirstWaitMs = 1000;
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
    QString PathOf(const QString& ResourceName, bool Group) const;
    void StoreContact(GooglePeople::TGContact* Contact, bool Batch);
    void LoadPhoto(GooglePeople::TGContact* Contact);
    void StorePhoto(GooglePeople::TGContact* Contact);
    void StoreGroup(GooglePeople::TGGroup* Group);
    // Reads a person of an answer into Contact; refused names are logged.
    bool ReadPerson(GooglePeople::TGContact* Contact, const QJsonObject& Person, bool IgnorePhoto);
    void Log(const QString& Text) const;

    std::vector<std::unique_ptr<GooglePeople::TGContact>> FContacts;
    std::vector<std::unique_ptr<GooglePeople::TGGroup>> FGroups;
    bool FLogBodies = true;
    std::vector<const GooglePeople::TGContact*> FBatchStored;
};
