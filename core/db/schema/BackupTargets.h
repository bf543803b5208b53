#pragma once
// What the backup run asks of each cloud storage it uploads to. The web
// clients live above the database layer (sync/dav, sync/google,
// sync/microsoft, admin/dropbox); each implements its target's interface and
// the program installs one factory per target at start-up. Without a factory
// a target uploads nothing and the run says so in [Backup] UploadError.
//
// Every operation raises EVexaError (or a subclass) with the client's message
// when it fails: for HTTP failures the status line ("HTTP/1.1 401
// Unauthorized"), so the run can tell a refused login from other failures.

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace BackupTargets {

// Given to every client before its first request. Progress is called while
// a transfer runs; when it answers false the client stops the transfer and
// raises "Cancelled". LogLine receives the client's data-log lines (already
// free of credentials and file content).
struct TClientHooks {
    std::function<bool(qint64 Done, qint64 Total)> Progress;
    std::function<void(const QString& Line)> LogLine;
};

// One file or folder as a client lists it.
struct TCloudDocument {
    QString ID;       // the service's identifier (Dropbox: the lower-case path)
    QString Title;    // the name, decoded
    QString ParentID; // the containing folder's identifier, when the service gives one
    bool IsFolder = false;
};
using TCloudDocuments = QList<TCloudDocument>;

// Google Drive (files API v2).
class IGoogleDriveClient {
public:
    virtual ~IGoogleDriveClient() = default;
    virtual void Setup(const QString& ClientID, const QString& ClientSecret, const QString& RefreshToken,
                       const TClientHooks& Hooks) = 0;
    virtual QString RootFolderID() = 0;
    // All pages of the files matching Query (the service's query language);
    // they are appended to Documents().
    virtual void Load(const QString& Query) = 0;
    virtual void Clear() = 0;
    // Sorts Documents() by title, ordinal.
    virtual void SortDocs() = 0;
    virtual TCloudDocuments& Documents() = 0;
    virtual TCloudDocument CreateFolder(const QString& Name, const QString& ParentID) = 0;
    // Resumable upload; the new file is appended to Documents().
    virtual TCloudDocument Upload(QIODevice& File, const QString& ParentID, const QString& Name) = 0;
    virtual void Delete(const QString& ID) = 0;
    // The refresh token after the run (the service may have issued a new one).
    virtual QString RefreshToken() const = 0;
};

// Text as a string literal of the Drive query language: in single quotes,
// with "\" and "'" escaped by a backslash. "title contains" matches
// anywhere in a title, so a caller looking for a prefix keeps only the titles
// that begin with it.
QString GoogleDriveQueryLiteral(const QString& Text);

// OneDrive (Microsoft Graph, app folder).
class IOneDriveClient {
public:
    virtual ~IOneDriveClient() = default;
    // Switches the app-folder mode on (which discards any tokens held).
    virtual void Setup(const QString& ClientID, const QString& RedirectURL, const QString& RefreshToken,
                       const TClientHooks& Hooks) = 0;
    // Loads the folder tree of the app folder into Documents().
    virtual void Load() = 0;
    virtual TCloudDocuments& Documents() = 0;
    // The identifier of the app folder itself.
    virtual QString RootFolderID() = 0;
    virtual TCloudDocument CreateFolder(const QString& Name, const QString& ParentID) = 0;
    // One PUT up to 4 MiB, else an upload session in fragments of at most
    // FragmentSize (rounded down to 320 KiB); appended to Documents().
    virtual TCloudDocument Upload(QIODevice& File, const QString& ParentID, const QString& Name,
                                  qint64 FragmentSize) = 0;
    virtual void Delete(const QString& ID) = 0;
    virtual QString RefreshToken() const = 0;
};

// Dropbox (API v2). Paths start with "/".
class IDropboxClient {
public:
    virtual ~IDropboxClient() = default;
    virtual void Setup(const QString& AppKey, const QString& AppSecret, const QString& RefreshToken,
                       const TClientHooks& Hooks) = 0;
    // True when the file or folder exists.
    virtual bool FindFile(const QString& Path) = 0;
    virtual void CreateFolder(const QString& Path) = 0;
    // The entries of a folder, all pages.
    virtual TCloudDocuments ListFolder(const QString& Path) = 0;
    // One request, overwriting a file of the same name; files of 150 MiB
    // and more are refused.
    virtual void Upload(QIODevice& File, const QString& Path) = 0;
    virtual void Delete(const QString& Path) = 0;
    virtual QString RefreshToken() const = 0;
};

// The maker's cloud (WebDAV with the chunked uploads collection).
class IWebDAVClient {
public:
    virtual ~IWebDAVClient() = default;
    virtual void Setup(const QString& UserName, const QString& Password, const TClientHooks& Hooks) = 0;
    // The client adds a closing "/" when missing.
    virtual void SetBaseURL(const QString& URL) = 0;
    // PROPFIND with depth 0 on the base address; the bytes the server
    // reports as available (a missing property: 0; negative: unlimited or
    // unknown, reported as it came).
    virtual qint64 RootAvailableBytes() = 0;
    // MKCOL of Name below the base address.
    virtual void CreateFolder(const QString& Name) = 0;
    // PUT of Data as Name below the base address, waiting for completion.
    virtual void UploadFile(const QString& Name, const QByteArray& Data) = 0;
    // DELETE of Name below the base address ("" deletes the base itself).
    virtual void Delete(const QString& Name) = 0;
    // MOVE of Name below the base address to the absolute Destination with
    // "Depth" and the caller's "Connection" header; no "Overwrite" header.
    virtual void Move(const QString& Name, const QString& DestinationURL, const QString& Depth,
                      const QString& Connection) = 0;
    // The children of the base address (whole tree loaded), names decoded.
    virtual TCloudDocuments LoadAll() = 0;
};

using TGoogleDriveFactory = std::function<std::unique_ptr<IGoogleDriveClient>()>;
using TOneDriveFactory = std::function<std::unique_ptr<IOneDriveClient>()>;
using TDropboxFactory = std::function<std::unique_ptr<IDropboxClient>()>;
using TWebDAVFactory = std::function<std::unique_ptr<IWebDAVClient>()>;

void SetGoogleDriveFactory(TGoogleDriveFactory Factory);
void SetOneDriveFactory(TOneDriveFactory Factory);
void SetDropboxFactory(TDropboxFactory Factory);
void SetWebDAVFactory(TWebDAVFactory Factory);

// Empty pointers when no factory is installed.
std::unique_ptr<IGoogleDriveClient> NewGoogleDriveClient();
std::unique_ptr<IOneDriveClient> NewOneDriveClient();
std::unique_ptr<IDropboxClient> NewDropboxClient();
std::unique_ptr<IWebDAVClient> NewWebDAVClient();

} // namespace BackupTargets
