#pragma once
// TDropbox: the program's client of the Dropbox HTTP API v2 over the request
// frame the cloud clients share (TWebAPIClient): the refresh-token
// authorisation, the call
// pattern (a bearer token, one retry after 401, the "error_summary" of a 409
// answer raised), folder listings with their find cache, folder creation,
// deletion and the upload in one request. One client serves one thread.
//
// TDFileInfo: one metadata entry. Every entry an operation returns belongs to
// a listing in the client's find cache; callers never free entries. An entry
// lives until FindClose of its listing, ClearFindCache or the client's end.

#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class QIODevice;
class QJsonObject;
class THTTPClient;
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
    // Prepared with SetupHTTPClient when the client is made.
    THTTPClient& HTTP();

    // Data log: requests and answers with their headers and text bodies,
    // through the log scrubber (tokens and the app secret masked); file
    // content is a byte count.
    TOnLog OnLog;
    // Told before the upload's first byte and while its bytes go out;
    // setting Cancel ends the upload with "Cancelled".
    TDTransferProgressEvent OnUploadProgress;

    // The first entry of the folder's complete listing (all pages, folders
    // first, then by name): 0, or -1 when the folder is empty.
    int FindFirst(TDFileInfo*& FileInfo, const QString& Path);
    // The next entry of FileInfo's listing: 0, or -1 after the last.
    int FindNext(TDFileInfo*& FileInfo);
    // The entry of that path (case-insensitive), or none.
    TDFileInfo* FindFile(const QString& FileName);
    void FindClose(TDFileInfo*& FileInfo);
    void ClearFindCache();

    TDFileInfo* CreateFolder(const QString& Path);
    // Deletes the entry; it is refreshed from the answer.
    void Delete(TDFileInfo* Obj);
    TDFileInfo* DeleteByPathName(const QString& PathName);
    // The whole stream, from its start, becomes the file PathName
    // (overwriting one of that name), read while it goes out; 150 MiB and
    // more are refused before anything is read.
    TDFileInfo* Upload(QIODevice& Stream, const QString& PathName);
    // The file PathName written into Target (open for writing); its entry,
    // from the answer's "Dropbox-API-Result".
    TDFileInfo* Download(const QString& PathName, QIODevice& Target);

    // "b.vexa" of "/a/b.vexa" and of "b.vexa"; empty for "/a/".
    static QString ExtractPathFileName(const QString& Path);
    // "/a/" of "/a/b"; empty for "b".
    static QString ExtractPathFolder(const QString& Path);
    // The argument header's JSON: compact, every character outside ASCII
    // (and DEL) written as a backslash-u escape.
    static QByteArray ASCIIJSON(const QJsonObject& Object);

private:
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
    QString FRedirectURI;
    QString FAPIURL;
    QString FContentURL;
    std::list<std::unique_ptr<TDFileList>> FFindCache;
    bool FUserCancelled = false;
};
