#pragma once
// A client of one user's OneDrive over Microsoft Graph v1.0, in the
// application's own folder when UseAppFolder is on: the OAuth token pair
// (the service rotates refresh tokens: the newest is kept), the folder tree
// listed into folders and documents, folder creation, uploads (one PUT up
// to 4 MiB, else an upload session in fragments, streamed from the file)
// and deletion. One thread creates, uses and frees it.

#include "core/db/schema/BackupTargets.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class TWebAPIClient;
class QJsonObject;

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

    // The service addresses come from [CloudApps] MicrosoftGraphURL and
    // MicrosoftAuthURL; the proxy from [Proxy].
    TOneDrive();
    ~TOneDrive() override;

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
    void SetRefreshToken(const QString& Token);

    // Renews an empty access token from the refresh token; "Invalid token"
    // when none can be had.
    void CheckToken();

    // --- The backup's view -----------------------------------------------
    void Setup(const QString& ClientID, const QString& RedirectURL, const QString& RefreshToken,
               const BackupTargets::TClientHooks& Hooks) override;
    // The whole tree under the top folder, breadth first.
    void Load() override;
    // The folders, then the documents.
    BackupTargets::TCloudDocuments& Documents() override;
    // The app folder's id (the drive root's without UseAppFolder).
    QString RootFolderID() override;
    // Below ParentID, or the top folder when it is empty.
    BackupTargets::TCloudDocument CreateFolder(const QString& Name, const QString& ParentID) override;
    // The bytes from File's position to its end, as Name below ParentID.
    BackupTargets::TCloudDocument Upload(QIODevice& File, const QString& ParentID, const QString& Name,
                                         qint64 FragmentSize) override;
    void Delete(const QString& ID) override;
    QString RefreshToken() const override;

    int DocumentsCount() const { return int(FDocuments.size()); }
    int FoldersCount() const { return int(FFolders.size()); }

private:
    QString Graph(const QString& Path) const;
    // "/drives/{drive}/items/{id}" of an item, or "/me/drive/items/{id}"
    // when its drive is not known.
    QString ItemPath(const QString& ID) const;
    QString TopPath() const;
    int Request(const QByteArray& Method, const QString& URL, const QByteArray& Body = {});
    BackupTargets::TCloudDocument EntryOf(const QJsonObject& Item);
    void LoadItems(const QString& ParentID, bool& Retried);
    // Path: the target's item path followed by ":/{name}:".
    BackupTargets::TCloudDocument UploadResumable(QIODevice& File, qint64 Start, qint64 Size,
                                                  const QString& Path, const QString& Name,
                                                  qint64 FragmentSize);
    void Rebuild();

    std::unique_ptr<TWebAPIClient> FAPI;
    QString FGraphURL;
    QString FAuthURL;
    bool FUseAppFolder = false;
    QString FRootFolderID;
    // Item id to drive id, from "parentReference" of the answers.
    QHash<QString, QString> FDrives;
    BackupTargets::TCloudDocuments FFolders;
    BackupTargets::TCloudDocuments FDocuments;
    BackupTargets::TCloudDocuments FAll;
};
