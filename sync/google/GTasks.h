#pragma once
// The client of one Google account for the Tasks API v1: it owns the HTTP
// connection, the OAuth tokens and the account's task lists (TGList), each
// of which owns its tasks (TGTask). Lists and tasks are loaded page by
// page, created, updated, moved and deleted through one request frame
// (bearer token to the API host only, one token retry, the bounded
// rate-limit wait, the Google message in the error text). Created, used
// and freed by one thread.

#include "core/utils/DateTime.h"
#include "sync/google/GoogleAPIClient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TWebAPIClient;

namespace GoogleTasks {
class TGList;
class TGTask;
} // namespace GoogleTasks

class TGTasks : public TGoogleAPIClient {
public:
    // The Tasks API host and the OAuth host come from [CloudApps] at
    // creation (SetEndpoints changes them).
    TGTasks();
    ~TGTasks();

    QString OAuthKey;    // the OAuth client id
    QString OAuthSecret; // the OAuth client secret
    // A legacy authorisation value; sent as its own header line on the
    // store requests only when it is not empty. A secret like the tokens.
    QString Auth;
    QString OAuthToken() const { return AccessTokenValue(); }
    void SetOAuthToken(const QString& Token) { SetAccessTokenValue(Token); }
    QString OAuthRefreshToken() const { return RefreshTokenValue(); }
    void SetOAuthRefreshToken(const QString& Token) { SetRefreshTokenValue(Token); }


    void Connect();
    void Disconnect();
    // Renews an empty access token from the refresh token.
    void CheckToken();

    // Every task list of the account (every page) in place of the old ones.
    void LoadLists();
    int ListCount() const { return int(FLists.size()); }
    GoogleTasks::TGList* GetList(int Index) const;
    int IndexOfList(const GoogleTasks::TGList* List) const;
    // The last list with that identifier, -1 when none.
    int IndexOfList(const QString& ID) const;
    GoogleTasks::TGList* NewList();
    // Deletes the list on the server when it has an identifier (a 403 is
    // logged as skipped), then frees it with its tasks.
    void DeleteList(int Index);

    // --- The request frame of the lists and tasks ---------------------------
    struct TGRequest {
        QByteArray Method;
        QString Path; // below the API host, query included
        QString URL;  // instead of Path: an address on the API host
        QByteArray Body;
        bool Store = false; // a create or update: carries the legacy Auth line
        QList<int> Ignore;  // statuses of 400 and above that are no error
    };
    // Returns the status; raises EHTTPStatusError with the Google message,
    // "Invalid server response" for an HTML answer.
    int Request(const TGRequest& Request);
    // True when URL is on the Tasks API host (scheme, host and port).
    bool IsAPIAddress(const QString& URL) const;


private:
    int DoRequest(const TGRequest& Request);

    std::vector<std::unique_ptr<GoogleTasks::TGList>> FLists;
};

namespace GoogleTasks {

// One task list of the account; owns its tasks.
class TGList {
public:
    explicit TGList(TGTasks* GTasks);
    ~TGList();
    TGList(const TGList&) = delete;
    TGList& operator=(const TGList&) = delete;

    TGTasks* GTasks() const { return FGTasks; }
    QString ID() const { return FID; }
    QString HRef() const { return FHRef; }
    TDateTime Updated() const { return FUpdated; }
    QString Title;

    // The list resource built from the fields (also kept as the last text).
    QString JSON();
    // Reads a list resource; the same text as last time changes nothing.
    void SetJSON(const QString& Text);

    // Every task of the list, hidden ones included, parents before their
    // children.
    void LoadTasks();
    // The same, limited to tasks changed since UpdatedMin (UTC), deleted
    // ones included.
    void LoadTasks(TDateTime UpdatedMin);
    // Creates the list on the server (no identifier yet) or updates it.
    void Store();

    int TaskCount() const { return int(FTasks.size()); }
    TGTask* GetTask(int Index) const;
    int IndexOfTask(const TGTask* Task) const;
    // The last task with that identifier, -1 when none.
    int IndexOfTaskWithID(const QString& ID) const;
    TGTask* TaskWithID(const QString& ID) const;
    TGTask* NewTask();
    // Deletes the task on the server when it was stored, then frees it.
    void DeleteTask(int Index);
    void DeleteTask(TGTask* Task);

private:
    friend class ::TGTasks;
    void LoadPages(const QString& Extra);

    TGTasks* FGTasks;
    QString FJSON;
    QString FID;
    QString FHRef;
    TDateTime FUpdated;
    std::vector<std::unique_ptr<TGTask>> FTasks;
};

// One task of a list.
class TGTask {
public:
    explicit TGTask(TGList* List);

    TGList* List() const { return FList; }
    QString ID() const { return FID; }
    QString HRef() const { return FHRef; }
    bool Hidden() const { return FHidden; }
    bool Deleted() const { return FDeleted; }
    TDateTime Updated() const { return FUpdated; }
    QString Position() const { return FPosition; }
    bool Moved() const { return FMoved; }

    QString Title;
    QString Notes;
    bool Completed = false;
    // Midnight of the due day as the server gives it, in UTC; 0 = none.
    TDateTime DueDate;

    QString ParentID() const { return FParentID; }
    // A changed parent of a stored task makes the next Store move it.
    void SetParentID(const QString& Value);

    QString JSON();
    void SetJSON(const QString& Text);

    // Creates the task (under its parent when it has one) or updates it,
    // then carries out a pending move.
    void Store();
    // Moves a stored task under NewParentID (empty: the top level).
    void Move(const QString& NewParentID);
    // Deletes the task through its list; the object is freed.
    void Delete();
    // 0 without a parent in the list, else the parent's level + 1; a cycle
    // of parents reads as the top level.
    int Level() const;

private:
    friend class TGList;
    TGList* FList;
    QString FJSON;
    QString FID;
    QString FHRef;
    QString FParentID;
    TDateTime FUpdated;
    bool FHidden = false;
    bool FDeleted = false;
    bool FMoved = false;
    QString FPosition;
};

// "due" as the UTC date-time of its day (midnight); 0 when it is no date.
TDateTime GoogleDueToDate(const QString& Text);
// The date of Date followed by "T00:00:00.000Z".
QString DateToGoogleDue(TDateTime Date);

} // namespace GoogleTasks
