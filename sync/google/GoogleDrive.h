#pragma once
// The client of one Google account for the Drive API, version 2: lists the
// account's files into folders and documents (TGDFileInfo, owned by the
// client), creates folders, uploads and updates files in resumable sessions
// (streamed, never read whole), downloads and exports, renames, moves, trashes
// and deletes. It owns its HTTP connection and the OAuth tokens; one thread
// creates, uses and frees it. The database backup reaches it through
// BackupTargets::IGoogleDriveClient.

#include "core/db/schema/BackupTargets.h"
#include "core/utils/DateTime.h"
#include "sync/google/GoogleAPIClient.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QJsonObject;
class TGoogleDrive;

// The kind of a Drive file, from its MIME type.
enum TDocType { dtDocument, dtPresentation, dtSpreadsheet, dtImage, dtForm, dtMap, dtFile };
TDocType DriveDocTypeOf(const QString& MIMEType);

// Position and total of a transfer; setting Cancel stops it (the running
// request then fails with "Cancelled").
using TGDTransferProgressEvent =
    std::function<void(const void* Sender, qint64 Position, qint64 Total, bool& Cancel)>;
// The traffic of the connection, already scrubbed of tokens and secrets;
// file bodies appear as their length.
using TOnLog = std::function<void(const void* Sender, const QString& Text)>;

// Drops every character below 32: titles go to the service without them.
QString CleanDriveTitle(const QString& Text);
// The MIME type of a file name by its extension (table of the program,
// then the desktop's MIME database; "application/octet-stream" unknown).
QString GetDriveMIMEType(const QString& FileName);
// The desktop's MIME database by file name.
QString GetMIMETypeFromFile(const QString& FileName);
// "yyyy-mm-dd" alone for exactly midnight, else "yyyy-mm-ddThh:nn:ss.zzzZ";
// the caller passes UTC.
QString FormatDriveDateTime(TDateTime DateTime);
// Text as a quoted string of the Drive query language: "\" written "\\"
// first, then "'" written "\'", in single quotes. Every query built from a
// name goes through it.
QString QuoteDriveQuery(const QString& Text);
// A Drive title reduced to a plain local file name: "/", "\" and control
// characters become "_", a name of "." or ".." alone (or empty) becomes "_",
// so no title names a folder or a file elsewhere.
QString DriveTitleToFileName(const QString& Title);
// The content type of a plain-text page: "text/plain; charset=UTF-8" (the
// page's bytes are UTF-8).
QString DrivePlainTextContentType();

// One file of a listing, read from the Drive file resource.
class TGDFileInfo {
public:
    TGDFileInfo(TGoogleDrive* Drive, const QString& JSONText);
    // From a resource of a listing already read (its text made when asked).
    TGDFileInfo(TGoogleDrive* Drive, const QJsonObject& Resource);
    ~TGDFileInfo();
    TGDFileInfo(const TGDFileInfo&) = delete;
    TGDFileInfo& operator=(const TGDFileInfo&) = delete;

    // Resets every field, keeps the text and fills the fields from it when
    // it is a JSON object.
    void ParseJSON(const QString& JSONString);

    const QString& ID() const { return FID; }
    quint64 Size() const { return FSize; }
    const QString& Title() const { return FTitle; }
    const QString& MIMEType() const { return FMIMEType; }
    TDateTime Modified() const { return FModified; } // local time
    TGoogleDrive* GoogleDrive() const { return FGoogleDrive; }
    const QString& ParentID() const { return FParentID; }
    bool ReadOnly() const { return FReadOnly; }
    bool SharedWithMe() const { return FSharedWithMe; }
    const QString& DownloadURL() const { return FDownloadURL; }
    const QString& AlternateLink() const { return FAlternateLink; }
    QString JSONText() const;
    // "mime/type=URL" per member of "exportLinks", in their order.
    const QStringList& ExportLinks() const { return FExportLinks; }

    // The parent folder in the client's folder list (cached); null for the
    // root folder, no parent, or a parent outside the listing.
    TGDFileInfo* Parent();
    TDocType DocType() const { return DriveDocTypeOf(FMIMEType); }
    int ExportFormatsCount() const { return int(FExportLinks.size()); }
    bool ShareableByMe() const { return FIsOwner || (FIsWriter && FWritersCanShare); }
    bool IsDir() const;
    bool IsDownloadable() const { return !FDownloadURL.isEmpty(); }
    // The MIME type of the export link at Index.
    QString GetExportFormat(int Index) const;
    // The export URL of a MIME type; empty when not offered.
    QString ExportLink(const QString& MIMEType) const;
    // 0 without a parent in the listing, else the parent's level + 1.
    int Level();

private:
    friend class TGoogleDrive;
    void Reset();
    void Fill(const QJsonObject& Resource, const QString& Text);
    // The stored resource as an object (empty when it is none).
    QJsonObject StoredObject() const;

    TGoogleDrive* FGoogleDrive;
    quint64 FSize = 0;
    QString FTitle;
    QString FMIMEType;
    QString FID;
    QString FParentID;
    TGDFileInfo* FParent = nullptr;
    QString FDownloadURL;
    QString FJSONText;
    // A listing's resource, kept as read until its text is asked for.
    std::unique_ptr<QJsonObject> FJSONObject;
    TDateTime FModified;
    QStringList FExportLinks;
    QString FAlternateLink;
    bool FReadOnly = false;
    bool FSharedWithMe = false;
    bool FIsWriter = false;
    bool FIsOwner = false;
    bool FWritersCanShare = false;
};

class TGoogleDrive : public TGoogleAPIClient, public BackupTargets::IGoogleDriveClient {
public:
    // The service addresses come from [CloudApps] GoogleDriveURL,
    // GoogleDriveDownloadOrigins and GoogleAuthURL; the proxy from [Proxy].
    TGoogleDrive();
    ~TGoogleDrive() override;

    // The API host (Drive paths and "/upload" paths below it), the OAuth
    // host (token endpoint "/o/oauth2/token" below it) and the origins of
    // downloads and exports besides the API host. Only these receive the
    // token; a "downloadUrl", export link, "nextLink" or upload session
    // elsewhere is refused with "Invalid server response" before any request.
    void SetEndpoints(const QString& DriveURL, const QString& AuthURL,
                      const QStringList& DownloadOrigins = {});

    QString ClientID;
    QString ClientSecret;
    QString AccessToken() const;
    void SetAccessToken(const QString& Token);
    QString RefreshToken() const override;
    void SetRefreshToken(const QString& Token);

    TGDTransferProgressEvent OnUploadProgress;
    TGDTransferProgressEvent OnDownloadProgress;
    // OnLog, OnTokenError and the proxy properties come from the frame.

    // Renews an empty access token from the refresh token; then
    // OnTokenError; else "Invalid token".
    void CheckToken();

    // --- Listing ----------------------------------------------------------
    // The account's root folder (fetched once, "/drive/v2/about").
    QString RootFolderID() override;
    void LoadRootFolderID();
    // Appends the matching files of every page ("nextLink"): folders
    // appended, documents inserted at the front; then SortFolders. An
    // empty query lists every file not in the trash; a query without
    // "trashed" lists trashed files too. Never empties the lists.
    void Load(const QString& Query) override;
    // Load of "title='<name>'" (quoted), " and " Additional when given.
    void FindByName(const QString& Filename, const QString& AdditionalQueryParams = {});
    void Clear() override;
    // Documents by title, by character codes.
    void SortDocs() override;
    // Folders by level, shallow first.
    void SortFolders();
    int DocumentsCount() const { return int(FDocuments.size()); }
    int FoldersCount() const { return int(FFolders.size()); }
    // Raise the list-index error outside the lists.
    TGDFileInfo* GetDocument(int Index) const;
    TGDFileInfo* GetFolder(int Index) const;
    // The first folder of the listing with this identifier; null when none.
    TGDFileInfo* FolderByID(const QString& ID) const;

    // --- Changes ----------------------------------------------------------
    // Below ParentID (empty: the root); ModifiedDate local, 0 not sent.
    // Appended to the folders; null when the answer is not 200.
    TGDFileInfo* CreateFolder(const QString& NewFolderName, const QString& ParentID, TDateTime ModifiedDate);
    // The bytes from Stream's position to its end as a new file: session,
    // then one streamed PUT. MIMEType empty: by the file name. Appended to
    // the documents.
    TGDFileInfo* Upload(QIODevice& Stream, const QString& FileName, const QString& ParentID,
                        const QString& MIMEType, bool Convert);
    // Replaces the content; title, MIME type and parent where given.
    void Update(TGDFileInfo& Obj, QIODevice& Stream, const QString& FileName, const QString& ParentID,
                const QString& MIMEType);
    // The content, or the export in ExportFormat (a MIME type of its
    // export links, else "Can not export item to given format" before any
    // request), written to Stream from its start (emptied first).
    void Download(TGDFileInfo& DFile, QIODevice& Stream, const QString& ExportFormat);
    // Nothing when the cleaned name is the title.
    void Rename(TGDFileInfo& Obj, const QString& NewName);
    // Nothing when the parent is already ParentID (empty: the root).
    void Move(TGDFileInfo& Obj, const QString& ParentID);
    // Into the Drive trash, or for good. The entry stays in its list.
    void Delete(TGDFileInfo& Obj, bool ToTrash);

    // --- The backup's view -----------------------------------------------
    void Setup(const QString& ClientID, const QString& ClientSecret, const QString& RefreshToken,
               const BackupTargets::TClientHooks& Hooks) override;
    // The folders, then the documents.
    BackupTargets::TCloudDocuments& Documents() override;
    BackupTargets::TCloudDocument CreateFolder(const QString& Name, const QString& ParentID) override;
    BackupTargets::TCloudDocument Upload(QIODevice& File, const QString& ParentID,
                                         const QString& Name) override;
    // Deletes for good (not into the trash).
    void Delete(const QString& ID) override;

private:
    friend class TGDFileInfo;
    QString DriveURL(const QString& Path) const;
    // The common request rule: token, fresh connection, send, answer
    // check (HTML refused unless FileDownload), one repeat after a 401 or
    // 403 unless the caller's Retried mark is already set.
    int Request(const QByteArray& Method, const QString& URL, const QByteArray& Body = {},
                const QByteArray& ContentType = {}, bool* Retried = nullptr);
    int Send(QByteArray Method, const QString& URL, const QByteArray& Body, const QByteArray& ContentType,
             bool FileDownload, QIODevice* Output);
    // The session request and the content PUT of Upload and Update.
    QJsonObject SendContent(const QByteArray& SessionMethod, const QString& SessionURL,
                            const QByteArray& Metadata, const QByteArray& MIMEType, QIODevice& Stream);
    // Refuses an address of another origin than the trusted ones.
    void CheckTrustedURL(const QString& URL) const;
    static BackupTargets::TCloudDocument CloudDocumentOf(const TGDFileInfo& File);
    void Rebuild();
    bool Progress(bool Upload, qint64 Done, qint64 Total);

    QString FRootFolderID;
    qint64 FUploadCount = 0;
    qint64 FUploadTotal = 0;
    qint64 FDownloadCount = 0;
    qint64 FDownloadTotal = 0;
    std::vector<std::unique_ptr<TGDFileInfo>> FDocuments;
    std::vector<std::unique_ptr<TGDFileInfo>> FFolders;
    // The backup's view and the folders by identifier, made again on first
    // use after a change.
    BackupTargets::TCloudDocuments FAll;
    bool FAllStale = false;
    mutable QHash<QString, TGDFileInfo*> FFolderIndex;
    mutable bool FFolderIndexStale = true;
    std::function<void(const QString& Line)> FBackupLog;
    std::function<bool(qint64 Done, qint64 Total)> FBackupProgress;
};
