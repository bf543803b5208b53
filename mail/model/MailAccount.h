#pragma once
// The user's mail accounts with their sender identities and role folders,
// stored in the per-user views MailAccountView and MailIdentityView; the
// pseudo accounts 1 (shared folders), 2 (all inboxes, never stored) and 3
// (local folders); the folder tree view over all accounts; and the lookups
// of the default account. Lists own their members; every thread builds its
// own lists on its own connection.

#include "core/items/MailSeam.h"
#include "core/items/View.h"
#include "core/utils/DateTime.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailOAuthService.h"

#include <QString>
#include <optional>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TSyncInfoList;
class TMailAccountList;
class TMailIdentityList;
class TMailSMTPServer;
class TMailSMTPServerList;

// Accounts 1 to 3 are the program's own folder holders (the shared folders
// among them), not mail accounts one can receive or send with.
inline constexpr qint64 LastPseudoMailAccount = 3;
constexpr bool IsPseudoMailAccount(qint64 idAccount) {
    return idAccount >= 1 && idAccount <= LastPseudoMailAccount;
}

// A sender identity of an account: name, address, reply-to, the outgoing
// server (0: the account's) and named HTML signatures, one the default for
// new messages and one for replies. A signature entry is its name, CR LF
// and its HTML (an entry without CR LF is HTML only).
class TMailIdentity {
public:
    explicit TMailIdentity(TMailIdentityList& List);

    TMailIdentityList& List() const { return *FList; }

    // Everything but the owning list; the copy ends up stamped and changed.
    void Assign(const TMailIdentity& Identity);

    qint64 GetidIdentity() const { return FidIdentity; }
    void SetidIdentity(qint64 Value) { FidIdentity = Value; }
    qint64 GetidAccount() const { return FidAccount; }
    void SetidAccount(qint64 Value);
    qint64 GetidServer() const { return FidServer; }
    void SetidServer(qint64 Value);
    TDateTime GetLastChanged() const { return FLastChanged; }
    const QString& GetUserName() const { return FUserName; }
    void SetUserName(const QString& Value);
    const QString& GetOrganization() const { return FOrganization; }
    void SetOrganization(const QString& Value);
    const QString& GetEmail() const { return FEmail; }
    void SetEmail(const QString& Value);
    const QString& GetReply() const { return FReply; }
    void SetReply(const QString& Value);
    bool GetAlwaysRequestReadReceipt() const { return FAlwaysRequest; }
    void SetAlwaysRequestReadReceipt(bool Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

    // "Name <address>", the name alone without an address, "<address>"
    // without a name.
    QString GetFromText() const;

    // Signatures.
    qsizetype SignatureCount() const { return FSignatures.size(); }
    const QStringList& Signatures() const { return FSignatures; }
    bool GetSignature() const { return FDefSignIndex >= 0; }
    void SetSignature(bool Value);
    QString GetSignatureHTML() const;
    void SetSignatureHTML(const QString& Value);
    QString GetSignatureName(qsizetype Index) const;
    QString GetSignatureText(qsizetype Index) const;
    void InsertSignature(qsizetype Index, const QString& Name, const QString& Text);
    void ChangeSignature(qsizetype Index, const QString& Name, const QString& Text);
    void DeleteSignature(qsizetype Index);
    qint32 GetDefSignIndex() const { return FDefSignIndex; }
    qint32 GetDefRepSignIndex() const { return FDefRepSignIndex; }
    // Stamp and mark even when unchanged.
    void SetDefSignIndex(qint32 Value);
    void SetDefRepSignIndex(qint32 Value);

    // The SignatureHTML column: per entry its HTML, "-!-!-sign-!-!-", "d"
    // for the default, "r" for the reply signature, CR LF, its name, CR LF.
    QString SignatureColumnText() const;
    // Reads the column (and the old Signature flag: 1 makes the first
    // signature default and reply signature).
    void ReadSignatureColumn(const QString& Text, qint32 SignatureFlag);

    void Store(bool InTransaction);
    void LoadFromSQL(TSQL& Query);
    void StoreToSQL(TSQL& Statement);

private:
    void Stamp();

    TMailIdentityList* FList;
    qint64 FidIdentity = 0;
    qint64 FidAccount = 0;
    TDateTime FLastChanged;
    QString FUserName;
    QString FOrganization;
    QString FEmail;
    QString FReply;
    bool FModified = true;
    bool FAlwaysRequest = false;
    qint64 FidServer = 0;
    QStringList FSignatures;
    qint32 FDefSignIndex = -1;
    qint32 FDefRepSignIndex = -1;
};

// The identities of one account (idAccount 0: of all accounts, in account
// order).
class TMailIdentityList {
public:
    TMailIdentityList(TDB& DB, qint64 idAccount) : FDB(&DB), FidAccount(idAccount) {}
    TDB& DB() const { return *FDB; }
    qint64 idAccount() const { return FidAccount; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TMailIdentity* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    // From the end; -1 when absent.
    qsizetype IndexOfIdentity(qint64 idIdentity) const;
    // The identity an address text belongs to: its From text exactly, else
    // the first address's address, else its display name (ignoring case).
    qsizetype IndexOfIdentity(const QString& AEmailAddresses) const;
    TMailIdentity* FindIdentity(qint64 idIdentity) const;
    TMailIdentity* AddNew();
    // Takes the identity out of the list (nothing stored); nothing when absent.
    void Remove(const TMailIdentity* Identity);
    // The row (in its own transaction) and the list entry.
    void DeleteIdentity(qint64 idIdentity);
    // Only the row, inside the caller's transaction 1.
    void DeleteIdentityRow(qint64 idIdentity);
    void LoadAll();
    // Appends the identity of that id.
    void Load(qint64 idIdentity);
    void Store(bool InTransaction);
    void Clear() { FItems.clear(); }

    static const char* const LoadFields;

private:
    void LoadQuery(TSQL& Query);

    TDB* FDB;
    qint64 FidAccount;
    std::vector<std::unique_ptr<TMailIdentity>> FItems;
};

class TMailAccount : public TMailAccountBase {
public:
    explicit TMailAccount(TMailAccountList& List);
    ~TMailAccount() override;
    TMailAccount(const TMailAccount&) = delete;
    TMailAccount& operator=(const TMailAccount&) = delete;

    TMailAccountList& List() const { return *FList; }
    TDB& AccountDB() const override;
    qint64 AccountID() const override { return FidAccount; }

    // The stored name; without one texts 6068 (accounts 1 and 3) and 6093
    // (account 2).
    QString GetName() const override;
    void SetName(const QString& Value);

    qint64 GetidAccount() const { return FidAccount; }
    void SetidAccount(qint64 Value) { FidAccount = Value; }
    TDateTime GetLastChanged() const { return FLastChanged; }
    // A copy from another database keeps that database's stamp.
    void SetLastChanged(TDateTime Value) {
        FLastChanged = Value;
        FModified = true;
    }
    qint64 GetidIdentity() const { return FidIdentity; }
    void SetidIdentity(qint64 Value);
    qint32 GetInProtocol() const { return FInProtocol; }
    void SetInProtocol(qint32 Value);
    const QString& GetInServer() const { return FInServer; }
    void SetInServer(const QString& Value);
    qint32 GetInPort() const { return FInPort; }
    void SetInPort(qint32 Value);
    qint32 GetInSSL() const { return FInSSL; }
    void SetInSSL(qint32 Value);
    const QString& GetInLogin() const { return FInLogin; }
    void SetInLogin(const QString& Value);
    // The password; for an OAuth account its refresh token.
    const QString& GetInPass() const { return FInPass; }
    void SetInPass(const QString& Value);
    qint64 GetidOutServer() const { return FidOutServer; }
    void SetidOutServer(qint64 Value);
    // Seconds for connecting and reading.
    qint32 GetTimeout() const { return FTimeout; }
    void SetTimeout(qint32 Value);
    bool GetCheckStartup() const { return FCheckStartup; }
    void SetCheckStartup(bool Value);
    qint32 GetCheckEvery() const { return FCheckEvery; }
    void SetCheckEvery(qint32 Value);
    qint32 GetLeaveMsg() const { return FLeaveMsg; }
    void SetLeaveMsg(qint32 Value);
    bool GetUseGlobalFolders() const { return FUseGlobalFolders; }
    void SetUseGlobalFolders(bool Value);
    bool GetInReceivingAll() const { return FInReceivingAll; }
    void SetInReceivingAll(bool Value);
    qint32 GetTextColor() const { return FTextColor; }
    void SetTextColor(qint32 Value);
    bool GetEmptyTrashOnExit() const { return FEmptyTrashOnExit; }
    void SetEmptyTrashOnExit(bool Value);
    bool GetExpanded() const { return FExpanded; }
    void SetExpanded(bool Value);
    bool GetExpandedInFav() const { return FExpandedInFav; }
    void SetExpandedInFav(bool Value);
    qint32 GetIconIndex() const { return FIconIndex; }
    void SetIconIndex(qint32 Value);
    qint32 GetIndex() const { return FIndex; }
    void SetIndex(qint32 Value);
    // Writes the account's place in the list at once (its other changes
    // stay unstored) and stamps it; nothing when it is there already.
    void StorePosition(qint32 Position);
    bool GetSpamFilter() const { return FSpamFilter; }
    void SetSpamFilter(bool Value);
    qint32 GetSpamDeleteDays() const { return FSpamDeleteDays; }
    void SetSpamDeleteDays(qint32 Value);
    bool GetUseIdle() const { return FUseIdle; }
    void SetUseIdle(bool Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool SpecialFoldersModified() const { return FSpecialFoldersModified; }

    // The dialogs' names for the spam days.
    qint32 GetSpamDays() const override { return FSpamDeleteDays; }
    void SetSpamDays(qint32 Value) override { SetSpamDeleteDays(Value); }

    qint64 GetSpecialFolders(int FolderType) const;
    void SetSpecialFolders(int FolderType, qint64 Value);
    const TMailSpecialFolders& SpecialFolders() const { return FSpecialFolders; }
    // The slots as stored now, without touching the object.
    TMailSpecialFolders ReadSpecialFolders() const;
    // Copies the ids into the slots without marking anything.
    void SetSpecialFoldersStored(const TMailSpecialFolders& Value);

    TMailOAuthService GetOAuthService() const { return MailOAuthServiceOfHost(FInServer); }

    TMailIdentityList& GetIdentities();
    // The default identity, loaded or made (in memory) when missing.
    TMailIdentity* GetDefIdentity();
    // The outgoing server: loaded on demand, made (port 25, in memory) when
    // the account names none; null when the id names no stored server.
    TMailSMTPServer* GetOutServer();

    TMailFolderList& Folders() const { return *FFolders; }
    TMailFolder* FindFolder(qint64 ID) const;
    qint32 FavoritesCount() const;
    void LoadFolders();
    void StoreFolders(bool InTransaction);

    // Role folders and folder look-up.
    void CreateDefaultFolders();
    // After an account's first folder synchronisation: the role folders the
    // server did not have are made, sorted and stored with the account in
    // one transaction of DB.
    void StoreDefaultFolders(TDB& DB);
    void CreateTemplatesFolder();
    void CreateSpamFolder();
    void CreateArchiveFolder();
    TMailFolder* FindFolder(const QString& FullName, QChar Separator, bool AllowAdd, const QString& FolderAttributes,
                            TSyncInfoList* SyncInfo);
    TMailFolder* FindFolder(const QString& FolderName, qint64 ParentID, bool AllowAdd,
                            const QString& FolderAttributes, bool SearchInSystemFolders, TSyncInfoList* SyncInfo);
    // Inside the caller's write transaction 1; false (the caller rolls
    // back) when the stored slot no longer holds OldID.
    bool RestoreFolder(qint64 OldID, const QString& FolderName, qint64 ParentID, const QString& FolderAttributes,
                       int FolderType, TMailFolder*& Folder);
    void SortFolders();

    // The row (the role slots only when one changed); nothing for account 2.
    void Store(bool InTransaction) override;
    void LoadFromSQL(TSQL& Query);
    void StoreToSQL(TSQL& Statement);
    // Without a data password: the password into the secret store.
    void WriteSecret();
    // A Store in the caller's transaction writes the password at once and
    // keeps what it replaced until the caller says how the transaction
    // ended: UndoSecretWrite after a rollback puts it back, KeepSecretWrite
    // after the commit lets it go.
    void UndoSecretWrite();
    void KeepSecretWrite() { FSecretBefore.reset(); }

    // Counts of one folder, or of all (0) in two grouped queries.
    void UpdateUnreadCount(qint64 idFolder);

    bool IsOfEmail(const QString& AEmail);
    bool IsOfIdentityEmail(const QString& AEmail);
    qint64 FindIdentityID(const QString& AEmailAddresses);
    bool IsOutboxEmpty();

private:
    void Stamp();
    template <class T> void Change(T& Field, const T& Value);
    TMailAccount* SharedFolders();
    void InitFolder(TMailFolder& Folder, const QString& FolderName, qint64 ParentID, const QString& FolderAttributes,
                    int Role);
    void CreateSpecialFolder(int Role, qint32 SyncType);

    TMailAccountList* FList;
    qint64 FidAccount = 0;
    TDateTime FLastChanged;
    QString FName;
    qint64 FidIdentity = 0;
    qint32 FInProtocol = 0;
    QString FInServer;
    qint32 FInPort = 110;
    qint32 FInSSL = 0;
    QString FInLogin;
    QString FInPass;
    // What the secret store held before the last Store wrote the password.
    void MailAccountStoreRows(TDB& db, bool InTransaction);
    std::optional<QString> FSecretBefore;
    qint64 FidOutServer = 0;
    qint32 FTimeout = 300;
    bool FCheckStartup = true;
    qint32 FCheckEvery = 0;
    qint32 FLeaveMsg = 7;
    bool FUseGlobalFolders = false;
    TMailSpecialFolders FSpecialFolders{};
    std::unique_ptr<TMailFolderList> FFolders;
    bool FModified = true;
    bool FExpanded = true;
    bool FExpandedInFav = false;
    qint32 FIndex = 0;
    bool FInReceivingAll = true;
    bool FSpecialFoldersModified = false;
    std::unique_ptr<TMailSMTPServerList> FSMTPServers;
    std::unique_ptr<TMailIdentityList> FIdentities;
    bool FEmptyTrashOnExit = false;
    bool FSpamFilter = true;
    qint32 FSpamDeleteDays = 30;
    bool FUseIdle = true;
    qint32 FIconIndex = -1;
    qint32 FTextColor = MailColorNone;
    // A value of the old Param2 row of the spam days read at load: the
    // next store writes the column and deletes the row.
    bool FParamSpamDays = false;

    friend class TMailAccountList;
};

class TMailAccountList {
public:
    explicit TMailAccountList(TDB& DB) : FDB(&DB) {}
    ~TMailAccountList();
    TDB& DB() const { return *FDB; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TMailAccount* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    // From the end; -1 when absent.
    qsizetype IndexOfAccount(qint64 idAccount) const;
    TMailAccount* FindAccount(qint64 idAccount) const;
    // The first account, in list order, that holds the folder.
    TMailFolder* FindFolder(qint64 idFolder) const;
    TMailAccount* AddNew();
    // Frees a listed account object; nothing is deleted in the database.
    void Remove(TMailAccount* Account);
    void Clear() { FItems.clear(); }
    // Every account of the user by AccountIndex, then id.
    void LoadAll();
    void Load(qint64 idAccount, bool ClearList);
    // The folders of all listed accounts in one query (in no order).
    void LoadFolders();
    void Store();
    void StoreFolders();
    // The row (the schema takes the folders, messages and identities) and
    // the account's secret.
    void DeleteAccount(qint64 idAccount);
    // The secret of an account whose row is gone (a rolled-back store); the
    // listed object stays.
    void ForgetAccountSecret(qint64 idAccount);
    // The all-inboxes account (2) at the top, in memory only.
    void AddAllInboxes();
    // The local folders account (3) with its Deleted Items folder, stored.
    void AddLocalFolders();
    // The shared folders account (1): listed, loaded or made and stored.
    TMailAccount* GetGlobalFolders();
    TMailAccount* GetDefAccount();
    qint32 AllInboxesTotalCount() const;
    qint32 AllInboxesUnreadCount() const;
    // The lower-cased addresses of all identities, comma-joined.
    QString GetPartEMails();
    // Stores every listed account again, so that its secret moves between
    // the row and the secret store after the data password was set or
    // removed.
    void RelocateSecrets();

    static const char* const LoadFields;

private:
    void LoadQuery(TSQL& Query);

    TDB* FDB;
    std::vector<std::unique_ptr<TMailAccount>> FItems;
};

// The folder tree: the accounts (LoadAll), then the folders of all of them
// in one query (LoadFolders). Views of id 7.
class TMailFolderView : public TView {
public:
    explicit TMailFolderView(TDB& DB);
    ~TMailFolderView() override;
    TMailAccountList FAccounts;

    void LoadAll() { FAccounts.LoadAll(); }
    // The folders of every account, each list sorted by level and index.
    void LoadFolders();
    qint32 FavoritesCount() const;
    void Sort() override;
    QString GetFieldName(qint32) override { return QString(); }
    TVexaItemList* GetDataList() override { return nullptr; }
    int CompareItem(TVexaItem*, TVexaItem*) override { return 0; }
};

// The user's MailDefAccount when that account exists, else the first
// account (the second when the first is the shared folders), which is then
// stored as the default; 0 when the mail module is off, there is no account
// or the database is closed.
qint64 GetDefAccountID(TDB& DB);
// Whether mail can be used: the default account exists (ForSending: and
// receives by POP3 or has an Outbox).
bool MailModelHasAccount(TDB& DB, bool ForSending);
// The name and address of the default account's default identity; false
// (both empty) without one.
bool GetDefFromAddress(TDB& DB, QString& Name, QString& Address);
// The account's own message (Outbox, Sent Items, Drafts) of that
// Message-ID: its id, 0 for an empty id, -1 when none.
qint64 FindOwnMessage(TDB& DB, const QString& MessageID, qint64 idAccount);
// Whether the account exists and its Outbox holds no message.
bool AccountOutboxEmpty(TDB& DB, qint64 idAccount);

// Loads every account and outgoing server of the user and stores them
// again (their secrets move between the rows and the secret store); run
// after a data password change has re-enciphered the rows.
void RelocateMailSecrets(TDB& DB);

// Writes a database setting of an item (name and value) inside the open
// transaction 1.
void WriteMailSetting(TDB& DB, const QString& Name, const QString& Value, qint64 idParent);

// Registers the mail model behind the item model's mail seams.
void InstallMailModel();
