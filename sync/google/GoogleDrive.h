#pragma once
// The client of one Google account for the Drive API, version 2: lists
// files into folders and documents, creates folders, uploads files in a
// resumable session (streamed, never read whole) and deletes them. It owns
// its HTTP connection and the OAuth tokens; one thread creates, uses and
// frees it.

#include "core/db/schema/BackupTargets.h"

#include <QString>
#include <functional>
#include <memory>

class TWebAPIClient;
class QJsonObject;

// Drops every character below 32: titles go to the service without them.
QString CleanDriveTitle(const QString& Text);
// The MIME type of a file name by its extension (table of the program,
// then the desktop's MIME database; "application/octet-stream" unknown).
QString GetDriveMIMEType(const QString& FileName);

class TGoogleDrive : public BackupTargets::IGoogleDriveClient {
public:
    // The service addresses come from [CloudApps] GoogleDriveURL and
    // GoogleAuthURL; the proxy from [Proxy].
    TGoogleDrive();
    ~TGoogleDrive() override;

    // The API host (Drive paths and "/upload" paths below it) and the OAuth
    // host (token endpoint "/o/oauth2/token" below it).
    void SetEndpoints(const QString& DriveURL, const QString& AuthURL);

    QString ClientID;
    QString ClientSecret;
    QString AccessToken() const;
    void SetAccessToken(const QString& Token);
    void SetRefreshToken(const QString& Token);

    // Renews an empty access token from the refresh token; "Invalid token"
    // when none can be had.
    void CheckToken();

    // --- The backup's view -----------------------------------------------
    void Setup(const QString& ClientID, const QString& ClientSecret, const QString& RefreshToken,
               const BackupTargets::TClientHooks& Hooks) override;
    QString RootFolderID() override;
    // Appends the matching files of every page (an empty query: every file
    // not in the trash); folders after the folders listed before, other
    // files in front of the documents, so each page's come reversed.
    void Load(const QString& Query) override;
    void Clear() override;
    // Documents (not folders) by title, by character codes.
    void SortDocs() override;
    // The folders, then the documents.
    BackupTargets::TCloudDocuments& Documents() override;
    // Below ParentID, or the root folder when it is empty.
    BackupTargets::TCloudDocument CreateFolder(const QString& Name, const QString& ParentID) override;
    // The bytes from File's position to its end, as Name below ParentID (the
    // root folder when empty): a session request, then one PUT of the
    // content to the session's address.
    BackupTargets::TCloudDocument Upload(QIODevice& File, const QString& ParentID,
                                         const QString& Name) override;
    // Deletes for good (not into the trash).
    void Delete(const QString& ID) override;
    QString RefreshToken() const override;

    int DocumentsCount() const { return int(FDocuments.size()); }
    int FoldersCount() const { return int(FFolders.size()); }
    const BackupTargets::TCloudDocument& GetDocument(int Index) const;
    const BackupTargets::TCloudDocument& GetFolder(int Index) const;

private:
    QString DriveURL(const QString& Path) const;
    // The common frame: token, request, status check, one repeat after a
    // 401 or 403 (Call renews the token itself).
    void Call(const std::function<void()>& Body);
    int Request(const QByteArray& Method, const QString& URL, const QByteArray& Body = {},
                const QByteArray& ContentType = {});
    // A text answer of HTML is a login page or a proxy's notice, not data.
    void CheckNotHTML() const;
    static BackupTargets::TCloudDocument FileOf(const QJsonObject& Resource);
    void Rebuild();

    std::unique_ptr<TWebAPIClient> FAPI;
    QString FDriveURL;
    QString FAuthURL;
    QString FRootFolderID;
    BackupTargets::TCloudDocuments FFolders;
    BackupTargets::TCloudDocuments FDocuments;
    BackupTargets::TCloudDocuments FAll;
};
