#pragma once
// A client of one user's OneDrive over Microsoft Graph v1.0, in the
// application's own folder when UseAppFolder is on: the OAuth token pair
// (the service rotates refresh tokens: the newest is kept), the sign-in,
// account, drive and quota data, the folder tree listed into folders and
// documents, folder creation, rename, move, copy, share and deletion, and
// the content transfers: uploads (one PUT up to 4 MiB, else an upload
// session in fragments, streamed from the caller's device and resumable on
// the same client), content replacement and downloads, with progress,
// cancel and speed limits. One thread creates, uses and frees it; the
// entries it makes live as long as the client.

#include "core/db/schema/BackupTargets.h"
#include "core/utils/DateTime.h"
#include "core/web/HTTPClient.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TWebAPIClient;
class TOneDrive;
class QJsonObject;
class QIODevice;

// The proxy kinds of the [Proxy] settings (ptNone, ptHTTP, ptSocks4, ptSocks5).
using TODProxyType = TProxyType;
// Position and total of a running transfer in bytes; setting Cancel stops it
// ("Cancelled").
using TODTransferProgressEvent =
    std::function<void(TOneDrive& Sender, qint64 Position, qint64 Total, bool& Cancel)>;
// One line of the client's traffic, already free of tokens and content.
using TODLogEvent = std::function<void(const QString& Text)>;

// One file or folder of the drive as Graph's driveItem describes it. For an
// item shared with the user, ID, DriveID, ParentID and Size are the remote
// item's and LocalID is the id of the entry in the user's own drive. Made
// and owned by its TOneDrive.
class TODFileInfo {
public:
    TODFileInfo(TOneDrive* OneDrive, const QString& JSONText);

    // Refills the entry from a driveItem's JSON text; text that is no JSON
    // object leaves it cleared.
    void ParseJSON(const QString& JSONString);

    TOneDrive* OneDrive() const { return FOneDrive; }
    quint64 Size() const { return FSize; }
    const QString& Title() const { return FTitle; }
    const QString& ID() const { return FID; }
    const QString& JSONText() const { return FJSONText; }
    // Local wall times; 0 when the service gave none.
    TDateTime Modified() const { return FModified; }
    TDateTime FileSystemCreated() const { return FFileSystemCreated; }
    TDateTime FileSystemModified() const { return FFileSystemModified; }
    bool IsFolder() const { return FIsDir; }
    bool IsShared() const { return FIsShared; }
    const QString& LocalID() const { return FLocalID; }
    // The drive the service named, else the one the id tells (ExtractDriveID).
    QString DriveID() const;
    const QString& ParentID() const { return FParentID; }

private:
    friend class TOneDrive;
    void ParseObject(const QJsonObject& Object);

    TOneDrive* FOneDrive;
    quint64 FSize = 0;
    QString FTitle;
    QString FID;
    QString FJSONText;
    TDateTime FModified;
    bool FIsDir = false;
    bool FIsShared = false;
    TDateTime FFileSystemCreated;
    TDateTime FFileSystemModified;
    QString FLocalID;
    QString FDriveID;
    QString FParentID;
};

class TOneDrive : public BackupTargets::IOneDriveClient {
public:
    // A content of at most this size goes in one PUT.
    static constexpr qint64 SingleUploadLimit = 4194304;
    // Fragments are multiples of this, and at most MaxFragmentSize.
    static constexpr qint64 FragmentUnit = 327680;
    static constexpr qint64 MaxFragmentSize = 62914560;
    // FragmentSize rounded down to the unit (0 after rounding: one unit);
    // above the largest fragment: "OneDrive API does not allow fragments
    // larger than 60MB".
    static qint64 RoundFragmentSize(qint64 FragmentSize);
    // The drive of an item id: the text before its first "!", "me" without one.
    static QString ExtractDriveID(const QString& ItemID);
    // "2026-01-02T03:04:05Z" (a value without a time of day: the date
    // alone); the fraction of a second is dropped.
    static QString FormatGraphDateTime(TDateTime Value);

    // The service addresses come from [CloudApps] MicrosoftGraphURL and
    // MicrosoftAuthURL; the proxy from [Proxy] (the Proxy* setters replace it).
    TOneDrive();
    ~TOneDrive() override;
    TOneDrive(const TOneDrive&) = delete;
    TOneDrive& operator=(const TOneDrive&) = delete;

    // Graph (paths "/v1.0/..." below it) and the identity platform (token
    // endpoint "/common/oauth2/v2.0/token" below it).
    void SetEndpoints(const QString& GraphURL, const QString& AuthURL);

    QString ClientID;
    QString RedirectURI;
    bool UseAppFolder() const { return FUseAppFolder; }
    // A change drops both tokens: they were granted for the other scope.
    void SetUseAppFolder(bool Value);
    QString AccessToken() const;
    void SetAccessToken(const QString& Token);
    QString RefreshToken() const override;
    void SetRefreshToken(const QString& Token);

    // The traffic log (scrubbed lines); the transfer events.
    TODLogEvent OnLog;
    TODTransferProgressEvent OnUploadProgress;
    TODTransferProgressEvent OnDownloadProgress;

    // Each setter applies all five to the HTTP client.
    QString ProxyServer() const { return FProxyServer; }
    void SetProxyServer(const QString& Value);
    quint16 ProxyPort() const { return FProxyPort; }
    void SetProxyPort(quint16 Value);
    TODProxyType ProxyType() const { return FProxyType; }
    void SetProxyType(TODProxyType Value);
    QString ProxyUsername() const { return FProxyUsername; }
    void SetProxyUsername(const QString& Value);
    QString ProxyPassword() const { return FProxyPassword; }
    void SetProxyPassword(const QString& Value);

    // Bits per second in each direction; 0: no limit.
    int UploadSpeedLimit() const { return FUploadSpeedLimit; }
    void SetUploadSpeedLimit(int BitsPerSecond);
    int DownloadSpeedLimit() const { return FDownloadSpeedLimit; }
    void SetDownloadSpeedLimit(int BitsPerSecond);

    THTTPClient& HTTP();
    // Open upload sessions, one "uploadURL*key" line each; the key is
    // ParentID + "/" + FileName for a new file, the item id for a replacement.
    const QStringList& ResumableUploads() const { return FResumableUploads; }

    // --- Sign-in ---------------------------------------------------------
    // The authorize address (with a fresh "state") for ClientID and RedirectURI.
    QString GetCodeURL() const;
    // Shows the sign-in window for AURL (on the user-interface thread, from
    // any thread) and returns the code; "Authorization failed" otherwise.
    static QString QueryCode(const QString& AURL);
    // Exchanges an authorisation code for the token pair.
    void GetTokens(const QString& Code);
    // Renews an empty access token from the refresh token; "Invalid token"
    // when none can be had.
    void CheckToken();

    // --- Account, drive and quota (read once, then cached) ----------------
    QString GetDriveID();
    QString GetUserID();
    QString GetUserName();
    QString GetAccountEmail();
    quint64 GetTotalQuota();
    quint64 GetRemainingQuota();
    quint64 GetUsedQuota();
    QString GetRootFolderID();
    QString GetAppRootFolderID();
    // Empty when the account has no root site.
    QString GetRootSiteDriveID();

    // --- Listing ----------------------------------------------------------
    // The whole tree under the top folder (app folder or drive root),
    // breadth first, appended to the lists (folders in the answers' order,
    // each page's files in reverse order at the front of Documents).
    void Load() override;
    // The items shared with the user, appended as Load does.
    void LoadShared();
    int DocumentsCount() const { return int(FDocuments.size()); }
    int FoldersCount() const { return int(FFolders.size()); }
    // Index out of range: EVexaError "List index out of bounds (n)".
    TODFileInfo* GetDocument(int Index) const;
    TODFileInfo* GetFolder(int Index) const;
    // The entry of an item read by its id (appended to the lists).
    TODFileInfo* FindByID(const QString& ItemID);
    // A search of the top folder; the entry made last, or null.
    TODFileInfo* FindByText(const QString& SearchText);

    // --- Folders and items ------------------------------------------------
    // Null when the service answered a success without an item.
    TODFileInfo* CreateFolder(const QString& NewFolderName, const QString& ParentID, const QString& ADriveID);
    // Null ParentInfo: the top folder.
    TODFileInfo* CreateFolder(const QString& NewFolderName, const TODFileInfo* ParentInfo);
    // Nothing is sent for the same name; the entry is refreshed.
    void Rename(TODFileInfo& Obj, const QString& NewName);
    // Empty ParentID: the drive root. Nothing is sent for the current parent.
    void Move(TODFileInfo& Obj, const QString& ParentID, const QString& ADriveID);
    void Move(TODFileInfo& Obj, const TODFileInfo* ParentInfo);
    // The entry of the copy (in Documents, folders too), or null.
    TODFileInfo* Copy(const TODFileInfo& Obj, const QString& ParentID, const QString& ADriveID);
    TODFileInfo* Copy(const TODFileInfo& Obj, const TODFileInfo* ParentInfo);
    // The entry stays in its list.
    void Delete(const TODFileInfo& Obj);
    void Delete(const QString& ID, const QString& ADriveID);
    // An anonymous link ("edit" with FullAccess, else "view"); empty when
    // the service gave none.
    QString Share(TODFileInfo& Obj, bool FullAccess);
    // Writes the item's file-system times (0: not given; both 0: nothing sent).
    void SetFileSystemInfo(TODFileInfo& Obj, TDateTime Created, TDateTime Modified);

    // --- Transfers --------------------------------------------------------
    // The bytes from Stream's position to its end as FileName below
    // ParentID (empty: the top folder): one PUT up to SingleUploadLimit,
    // else UploadResumable. Null when a success carried no item.
    TODFileInfo* Upload(QIODevice& Stream, const QString& FileName, const QString& ParentID,
                        TDateTime LocalCreatedTime, TDateTime LocalModifiedTime, const QString& ADriveID,
                        qint64 FragmentSize);
    TODFileInfo* Upload(QIODevice& Stream, const QString& FileName, const TODFileInfo* ParentInfo,
                        TDateTime LocalCreatedTime, TDateTime LocalModifiedTime, qint64 FragmentSize);
    // Through an upload session whatever the size; an open session of the
    // same parent and name on this client is asked for its ranges and
    // continued.
    TODFileInfo* UploadResumable(QIODevice& Stream, const QString& FileName, qint64 FragmentSize,
                                 const QString& ParentID, TDateTime LocalCreatedTime,
                                 TDateTime LocalModifiedTime, const QString& ADriveID);
    TODFileInfo* UploadResumable(QIODevice& Stream, const QString& FileName, qint64 FragmentSize,
                                 const TODFileInfo* ParentInfo, TDateTime LocalCreatedTime,
                                 TDateTime LocalModifiedTime);
    // Replaces the content of an existing file (sessions of one unit
    // above SingleUploadLimit); the entry is refreshed.
    void Update(QIODevice& Stream, TODFileInfo& AFileInfo, TDateTime LocalCreatedTime,
                TDateTime LocalModifiedTime);
    void UpdateResumable(QIODevice& Stream, TODFileInfo& AFileInfo, qint64 FragmentSize,
                         TDateTime LocalCreatedTime, TDateTime LocalModifiedTime);
    // Appends the content (RangeStart..RangeEnd, 0 meaning open) to Stream
    // at its position. An answer shorter than it announced: "Invalid
    // server response".
    void Download(const QString& ID, QIODevice& Stream, quint64 RangeStart, quint64 RangeEnd,
                  const QString& ADriveID);
    // The same, and an HTML page for a file not named ".htm…" is refused
    // ("Invalid server response").
    void Download(const TODFileInfo& DFile, QIODevice& Stream, quint64 RangeStart = 0, quint64 RangeEnd = 0);

    // --- The backup's view -----------------------------------------------
    void Setup(const QString& ClientID, const QString& RedirectURL, const QString& RefreshToken,
               const BackupTargets::TClientHooks& Hooks) override;
    // The folders, then the documents, as the backup reads them.
    BackupTargets::TCloudDocuments& Documents() override;
    // The app folder's id (the drive root's without UseAppFolder).
    QString RootFolderID() override;
    // Below ParentID, or the top folder when it is empty.
    BackupTargets::TCloudDocument CreateFolder(const QString& Name, const QString& ParentID) override;
    // The bytes from File's position to its end, as Name below ParentID.
    BackupTargets::TCloudDocument Upload(QIODevice& File, const QString& ParentID, const QString& Name,
                                         qint64 FragmentSize) override;
    void Delete(const QString& ID) override;

private:
    QString Graph(const QString& Path) const;
    // "/drives/{drive}/items/{id}" of an item, or "/me/drive/items/{id}"
    // when its drive is not known.
    QString ItemPath(const QString& ID, const QString& ADriveID = QString()) const;
    QString TopPath(const QString& ADriveID = QString()) const;
    int Request(const QByteArray& Method, const QString& URL, const QByteArray& Body = {},
                const THTTPHeaders& Extra = {});
    void WithRetry(const std::function<void()>& Call);
    // A new entry from a driveItem's JSON text: folders to the folder list
    // (unless AsDocument), files to the end of the documents (the front with
    // AtFront). Null for an item without an id.
    TODFileInfo* AddEntry(const QByteArray& JSON, bool AsDocument = false, bool AtFront = false);
    // The same from the last answer; null when it is no JSON object.
    TODFileInfo* AnswerEntry(bool AsDocument = false);
    bool RefillFromAnswer(TODFileInfo& Obj);
    // Every page from URL on; the entry made last.
    TODFileInfo* LoadItems(const QString& URL, bool& Retried);
    void LoadDriveInfo();
    // Follows the Location of an asynchronous copy or move to its end; the
    // last answer is then the item's.
    void FollowMonitor(const QString& ADriveID);
    TODFileInfo* Resumable(QIODevice& Stream, qint64 FragmentSize, const QString& Key,
                           const QString& SessionURL, const QString& Name, TODFileInfo* Existing,
                           TDateTime Created, TDateTime Modified);
    void ApplyProxy();
    void ApplySpeedLimits();
    bool UploadProgress(qint64 Position, qint64 Total);
    bool DownloadProgress(qint64 Position, qint64 Total);
    BackupTargets::TCloudDocument CloudDocument(const TODFileInfo* Entry) const;
    void Rebuild();

    std::unique_ptr<TWebAPIClient> FAPI;
    QString FGraphURL;
    QString FAuthURL;
    bool FUseAppFolder = false;
    qint64 FUploadCount = 0, FUploadTotal = 0;
    qint64 FResumableUploadCount = 0, FResumableUploadTotal = 0;
    qint64 FDownloadCount = 0, FDownloadTotal = 0;
    QString FUserID, FUserName, FEmail, FDriveID;
    quint64 FTotalQuota = 0, FRemainingQuota = 0, FUsedQuota = 0;
    QString FRootFolderID, FAppRootFolderID, FRootSiteDriveID;
    QStringList FResumableUploads;
    // The content size each open session was made for.
    QHash<QString, qint64> FSessionSizes;
    bool FUserCancelled = false;
    int FUploadSpeedLimit = 0, FDownloadSpeedLimit = 0;
    quint16 FProxyPort = 0;
    TODProxyType FProxyType = ptNone;
    QString FProxyPassword, FProxyUsername, FProxyServer;
    // The backup's progress (true: go on), beside OnUploadProgress.
    std::function<bool(qint64, qint64)> FBackupProgress;
    std::vector<std::unique_ptr<TODFileInfo>> FDocuments;
    std::vector<std::unique_ptr<TODFileInfo>> FFolders;
    BackupTargets::TCloudDocuments FAll;
    bool FAllDirty = true;
    // The content type of the last download's answer.
    QByteArray FLastContentType;
};
