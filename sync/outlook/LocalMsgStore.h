#pragma once
// The store provider of this platform: MAPI-style profiles kept in one
// catalogue file, each message store one JSON file written whole with
// QSaveFile. Sessions, stores, folders and messages are the objects of
// MapiStore.h; the provider owns the loaded store data, shared by every
// session that opens the same file. Every call takes the provider's lock,
// so a sync thread and the user-interface thread may both use it.

#include "sync/outlook/MapiStore.h"

#include <QString>
#include <functional>
#include <memory>

struct TLocalProviderData;

constexpr HRESULT MAPI_E_LOGON_FAILED = HRESULT(0x80040111);

class TLocalMsgStoreProvider : public TMAPIProvider,
                               public std::enable_shared_from_this<TLocalMsgStoreProvider> {
public:
    // CatalogueFile holds the profiles; it need not exist yet.
    explicit TLocalMsgStoreProvider(const QString& CatalogueFile);
    ~TLocalMsgStoreProvider() override;

    // The default catalogue of the per-user data folder (empty before the
    // folders are known).
    static QString DefaultCatalogueFile();
    // Whether the catalogue names at least one store file.
    static bool CatalogueHasStores(const QString& CatalogueFile);

    HRESULT MAPIInitialize() override;
    void MAPIUninitialize() override;
    HRESULT MAPILogonEx(const QString& ProfileName, quint32 Flags,
                        std::shared_ptr<IMAPISession>& Session) override;
    HRESULT MAPIAdminProfiles(std::shared_ptr<IProfAdmin>& ProfAdmin) override;

    // An empty store file with the given display name: a subtree root and
    // nothing else. False when the file cannot be written.
    static bool CreateStoreFile(const QString& FileName, const QString& DisplayName);
    // Adds a profile (Default: the one a log-on without name takes) and a
    // store service on a file to a profile; false when the profile is missing.
    bool AddProfile(const QString& Name, bool Default);
    bool AddStoreToProfile(const QString& Profile, const QString& FileName, bool DefaultStore);
    QStringList ProfileNames() const;

    // Store files are written at every saved change unless writes are
    // deferred (builders of large stores); Flush writes what waits.
    void SetDeferredWrites(bool Deferred);
    void Flush();
    // The MIME form a message gives (what mail in a store carries).
    void SetMessageMIME(const QString& FileName, const QByteArray& EntryID, const QByteArray& Text);
    // The folder GetReceiveFolder answers (the inbox).
    void SetReceiveFolder(const QString& FileName, const QByteArray& FolderEntryID);
    // The contents tables of the store list their rows newest first.
    void SetContentsNewestFirst(const QString& FileName, bool NewestFirst);
    // A test may make named calls fail ("OpenEntry", "OpenMessage", "SaveChanges",
    // "GetContentsTable", "CreateMessage", "DeleteMessages"): a non-zero answer
    // is returned instead of doing the call.
    void SetFaultHook(std::function<HRESULT(const char* Call)> Hook);
    // Calls made (for the checks of "nothing was asked").
    int SaveChangesCount() const;
    int SetPropsCount() const;

    TLocalProviderData& Data() { return *FData; }

private:
    std::unique_ptr<TLocalProviderData> FData;
};
