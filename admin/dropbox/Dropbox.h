#pragma once
// TDropbox: the program's client of the Dropbox HTTP API v2 over the request
// frame the cloud clients share (TWebAPIClient): the OAuth 2 authorisation
// (code with PKCE, code exchange, refresh), the call pattern (a bearer
// token, one retry after 401, the "error_summary" of a 409 answer raised),
// account and space information, folder listings with their find cache, the
// change feed, file operations by entry and by path, downloads, the single
// upload and the resumable upload in chunks. One client serves one thread.
//
// TDFileInfo: one metadata entry. Every entry an operation returns belongs to
// a listing in the client's find cache; callers never free entries. An entry
// lives until FindClose of its listing, ClearFindCache or the client's end.

#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"

#include "core/web/HTTPClient.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class QIODevice;
class QJsonObject;
class TDFileInfo;
class TWebAPIClient;

using TDFileList = std::vector<std::unique_ptr<TDFileInfo>>;

class TDFileInfo {
public:
    // Fills the entry from one metadata object; Name and ID keep their
    // values when the text lacks them. A text that is not JSON leaves the
    // entry reset.
    void ParseJSON(const QString& JSONString);
    void ParseJSON(const QJsonObject& Object);
    // A new entry, appended to List when one is given.
    static TDFileInfo* CreateFromJSON(const QJsonObject& Object, TDFileList* List);

    bool IsDeleted() const { return FIsDeleted; }
    bool IsDir() const { return FIsDir; }
    TDateTime ServerModified() const { return FModified; }
    TDateTime ClientModified() const { return FClientModified; }
    const QString& Path() const { return FPath; } // "path_lower"
    const QString& Revision() const { return FRevision; }
    quint64 Size() const { return FSize; }
    const QString& Name() const { return FName; }
    const QString& ID() const { return FID; }
    TDFileList* List() const { return FList; }

private:
    friend class TDropbox;
    bool FIsDeleted = false;
    bool FIsDir = false;
    TDateTime FModified = 0;
    QString FPath;
    QString FRevision;
    quint64 FSize = 0;
    TDateTime FClientModified = 0;
    TDFileList* FList = nullptr;
    QString FName;
    QString FID;
};

// A failure the client reports itself ("Cancelled", a refused size, an
// answer without the expected members, a route error's summary).
class EDropboxError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// An answer outside the success range: its message is the status line
// ("HTTP/1.1 401 Unauthorized", HTTPStatusLine), Body the answer's text.
class EDropboxProtocolError : public EDropboxError {
public:
    EDropboxProtocolError(int Status, const QByteArray& Body);
    int Status() const { return FStatus; }
    const QByteArray& Body() const { return FBody; }

private:
    int FStatus;
    QByteArray FBody;
};

class TDropbox {
public:
    // (position, total, cancel): cancel set to true stops the transfer.
    using TDTransferProgressEvent = std::function<void(qint64 Position, qint64 Total, bool& Cancel)>;
    using TOnLog = std::function<void(const QString& Text)>;
    // Asked for an authorisation code with the address of the authorisation
    // page; an empty code cancels.
    using TDCodeRequestEvent = std::function<void(const QString& WebAuthorizationURL, QString& AuthorizationCode)>;

    static const QString DefaultScopes;

    // The single upload's limit: 150 MiB.
    static constexpr qint64 MaxUploadSize = 157286400;
    // Listing answers beyond this are cut off and fail.
    static constexpr qint64 MaxAnswerSize = 16 * 1024 * 1024;

    TDropbox();
    ~TDropbox();
    TDropbox(const TDropbox&) = delete;
    TDropbox& operator=(const TDropbox&) = delete;

    const QString& ClientID() const { return FClientID; }
    void SetClientID(const QString& Value) { FClientID = Value; }
    const QString& ClientSecret() const { return FClientSecret; }
    void SetClientSecret(const QString& Value) { FClientSecret = Value; }
    const QString& RedirectURI() const { return FRedirectURI; }
    void SetRedirectURI(const QString& Value) { FRedirectURI = Value; }
    const QString& Scopes() const { return FScopes; }
    void SetScopes(const QString& Value) { FScopes = Value; }
    // The verifier and challenge of the last GetAuthURL with a redirect.
    const QString& CodeVerifier() const { return FCodeVerifier; }
    const QString& CodeChallenge() const { return FCodeChallenge; }
    QString AccessToken() const;
    void SetAccessToken(const QString& Value);
    // A refresh answer that carries a new refresh token replaces this one.
    QString RefreshToken() const;
    void SetRefreshToken(const QString& Value);
    // The base addresses of the API endpoint (tokens, metadata) and of the
    // content endpoint (uploads), without a closing "/". Plain http is
    // refused but to loopback hosts.
    const QString& APIURL() const { return FAPIURL; }
    void SetAPIURL(const QString& Value);
    const QString& ContentURL() const { return FContentURL; }
    void SetContentURL(const QString& Value);
    // The authorisation page's base address (only the browser opens it);
    // set from [CloudApps] by the program's set-up.
    const QString& AuthURL() const { return FAuthURL; }
    void SetAuthURL(const QString& Value) { FAuthURL = WebAPIBase(Value); }
    // Prepared with SetupHTTPClient when the client is made.
    THTTPClient& HTTP();

    // Setting any of the five applies all of them to the HTTP client.
    TProxyType ProxyType() const { return FProxyType; }
    void SetProxyType(TProxyType Value);
    const QString& ProxyServer() const { return FProxyServer; }
    void SetProxyServer(const QString& Value);
    int ProxyPort() const { return FProxyPort; }
    void SetProxyPort(int Value);
    const QString& ProxyUsername() const { return FProxyUsername; }
    void SetProxyUsername(const QString& Value);
    const QString& ProxyPassword() const { return FProxyPassword; }
    void SetProxyPassword(const QString& Value);

    // The open upload sessions: (session id, Dropbox path).
    QList<QPair<QString, QString>>& ChunkedUploads() { return FChunkedUploads; }

    // Data log: requests and answers with their headers and text bodies,
    // through the log scrubber (tokens and the app secret masked); file
    // content is a byte count.
    TOnLog OnLog;
    // Told before the upload's first byte and while its bytes go out;
    // setting Cancel ends the upload with "Cancelled".
    TDTransferProgressEvent OnUploadProgress;
    // Told while a download's bytes arrive; setting Cancel closes the
    // connection.
    TDTransferProgressEvent OnDownloadProgress;
    // Asked by an API call made without any token.
    TDCodeRequestEvent OnAuthorizationCodeRequest;

    // The address of the authorisation page; with a redirect address a new
    // PKCE verifier is made, so the code must be exchanged by this client.
    QString GetAuthURL();
    // Exchanges an authorisation code: false for an empty code (nothing is
    // sent); RefreshToken gets the client's refresh token.
    bool GetToken(const QString& Code, QString& RefreshToken);

    // Account information, fetched on first use.
    QString GetAccountID();
    QString GetDisplayName();
    QString GetGivenName();
    QString GetSurname();
    QString GetFamiliarName();
    QString GetCountry();
    QString GetLocale();
    QString GetEMail();
    QString GetReferralLink();
    QString GetAccountType();
    QString GetTeamID();
    QString GetTeamName();
    bool GetIsPaired();
    // Space usage in bytes, fetched on first use.
    qint64 GetUsed();
    qint64 GetUsedByTeam();
    qint64 GetAllocated();

    // The first entry of the folder's complete listing (all pages, folders
    // first, then by name): 0, or -1 when the folder is empty.
    int FindFirst(TDFileInfo*& FileInfo, const QString& Path);
    // The next entry of FileInfo's listing: 0, or -1 after the last.
    int FindNext(TDFileInfo*& FileInfo);
    // The entry of that path (case-insensitive), or none.
    TDFileInfo* FindFile(const QString& FileName);
    void FindClose(TDFileInfo*& FileInfo);
    void ClearFindCache();

    // The metadata of one path, or none.
    TDFileInfo* GetByPathName(const QString& PathName);
    // The change feed: without a cursor the latest cursor of the whole
    // folder (no entries); with one the changes since, deleted entries
    // included. The new cursor; the entries in DeltaItems.
    QString GetDelta(const QString& Cursor);
    int DeltaCount() const { return int(FDeltaList.size()); }
    // Raises for an index outside the collected entries.
    TDFileInfo* GetDeltaItem(int Index) const;
    TDFileInfo* DeltaItems(int Index) const { return GetDeltaItem(Index); }

    TDFileInfo* CreateFolder(const QString& Path);
    // Deletes, moves or renames the entry; it is refreshed from the answer.
    void Delete(TDFileInfo* Obj);
    TDFileInfo* DeleteByPathName(const QString& PathName);
    void Move(TDFileInfo* Obj, const QString& FolderPath);
    TDFileInfo* MoveByPathName(const QString& PathName, const QString& FolderPath);
    TDFileInfo* Copy(TDFileInfo* Obj, const QString& FolderPath);
    TDFileInfo* CopyByPathName(const QString& PathName, const QString& FolderPath);
    void Rename(TDFileInfo* Obj, const QString& NewName);
    TDFileInfo* RenameByPathName(const QString& PathName, const QString& NewName);
    // A shared link of the entry; empty when the answer has none.
    QString Share(TDFileInfo* DFile, bool ShortURL);

    // The whole stream, from its start, becomes the file PathName
    // (overwriting one of that name), read while it goes out; 150 MiB and
    // more are refused before anything is read.
    TDFileInfo* Upload(QIODevice& Stream, const QString& PathName);
    // The same through an upload session, ChunkSize bytes per request, read
    // chunk by chunk. A failed upload called again with the same path on
    // this client resumes where the server says it stands.
    TDFileInfo* UploadChunked(QIODevice* Stream, const QString& PathName, qint64 ChunkSize);
    // The file's content replaces Stream's (written as it arrives); its
    // entry, from the answer's "Dropbox-API-Result".
    TDFileInfo* DownloadByPathName(const QString& PathName, QIODevice& Stream);
    TDFileInfo* Download(TDFileInfo* DFile, QIODevice& Stream);
    TDFileInfo* Download(const QString& PathName, QIODevice& Stream) { return DownloadByPathName(PathName, Stream); }

    // "b.vexa" of "/a/b.vexa" and of "b.vexa"; empty for "/a/".
    static QString ExtractPathFileName(const QString& Path);
    // "/a/" of "/a/b"; empty for "b".
    static QString ExtractPathFolder(const QString& Path);
    // The argument header's JSON: compact, every character outside ASCII
    // (and DEL) written as a backslash-u escape.
    static QByteArray ASCIIJSON(const QJsonObject& Object);

private:
    static QString WebAPIBase(const QString& URL);
    void ApplyProxy();
    void GeneratePKCE();
    void GetAccountInfo();
    void GetSpaceUsage();
    // The progress of the HTTP client's transfers, told to the handlers.
    bool HTTPWorkBegin(bool Writing, qint64 WorkCountMax);
    bool HTTPWork(bool Writing, qint64 WorkCount);
    QJsonObject CallNull(const QString& Path);
    TDFileInfo* MetadataCall(const QString& Path, const QJsonObject& Arg);
    QString MoveTarget(const QString& Source, QString FolderPath) const;
    void Authorize();
    // One API operation (a POST of a JSON body, or of Size bytes of Source
    // from its start): authorises when needed, repeats once after 401,
    // raises a 409's summary. False for a success other than 200 or an
    // answer that is not a JSON object.
    bool Call(const QString& URL, const QJsonObject& Body, QJsonObject& Answer);
    bool Call(const QString& URL, const QByteArray& Arg, QIODevice& Source, qint64 Size, QJsonObject& Answer);
    bool Call(const QString& URL, const QByteArray& Body, const QByteArray& Arg, QIODevice* Source,
              qint64 Size, QJsonObject& Answer);
    [[noreturn]] void RaiseAPIError(const QByteArray& Text);
    TDFileList& NewListing();
    TDFileInfo* SingleEntry(const QJsonObject& Object);

    std::unique_ptr<TWebAPIClient> FAPI;
    QString FClientID;
    QString FClientSecret;
    QString FRefLink, FDispName, FGivenName, FSurname, FFamiliarName, FAccountID, FCountry, FLocale, FAccountType,
        FEMail;
    bool FIsPaired = false;
    QString FTeamID, FTeamName;
    qint64 FUsed = 0, FUsedByTeam = 0, FAllocated = 0;
    std::list<std::unique_ptr<TDFileList>> FFindCache;
    TDFileList FDeltaList;
    qint64 FChunkedUploadCount = 0, FChunkedUploadTotal = 0;
    qint64 FUploadCount = 0, FUploadTotal = 0, FDownloadCount = 0, FDownloadTotal = 0;
    bool FChunking = false;
    QList<QPair<QString, QString>> FChunkedUploads;
    int FProxyPort = 0;
    QString FProxyServer;
    TProxyType FProxyType = ptNone;
    QString FProxyPassword, FProxyUsername;
    bool FUserCancelled = false;
    QString FRedirectURI;
    QString FScopes;
    QString FCodeVerifier, FCodeChallenge;
    QString FAPIURL;
    QString FContentURL;
    QString FAuthURL;
};
