#pragma once
// The user's mail accounts and their identities, read from the database's
// mail tables (the per-user views), and the default account of the user's
// parameters. Read-only: the mail account setup writes these rows. Lists
// own what they load.

#include "core/items/MailSeam.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <memory>
#include <vector>

class TDB;
class TMailFolderList;

// Accounts 1 to 3 are the program's own folder holders (the shared folders
// among them), not mail accounts one can receive or send with.
inline constexpr qint64 LastPseudoMailAccount = 3;
constexpr bool IsPseudoMailAccount(qint64 idAccount) {
    return idAccount >= 1 && idAccount <= LastPseudoMailAccount;
}

class TMailIdentity {
public:
    qint64 idIdentity = 0;
    qint64 idAccount = 0;
    qint64 idServer = 0;
    QString UserName;
    QString Email;
    const QString& GetEmail() const { return Email; }
    // "Name <address>", or the address alone.
    QString GetFromText() const;
};

// The identities of one account (idAccount 0: of all accounts), by id.
class TMailIdentityList {
public:
    TMailIdentityList(TDB& DB, qint64 idAccount) : FDB(&DB), FidAccount(idAccount) {}
    void LoadAll();
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TMailIdentity* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }

private:
    TDB* FDB;
    qint64 FidAccount;
    std::vector<std::unique_ptr<TMailIdentity>> FItems;
};

class TMailAccount : public TMailAccountBase {
public:
    TMailAccount();
    ~TMailAccount() override;
    TMailAccount(const TMailAccount&) = delete;
    TMailAccount& operator=(const TMailAccount&) = delete;

    qint64 FidAccount = 0;
    QString FName;
    bool FUseGlobalFolders = false;
    // The account's default identity (0: its first one).
    qint64 FidIdentity = 0;
    qint64 FidOutServer = 0;
    // Whether an outgoing server of the account or of one of its identities exists.
    bool FCanSend = false;
    std::vector<std::unique_ptr<TMailIdentity>> Identities;
    // Filled by TMailFolderView::LoadFolders (MailFolder.h).
    std::unique_ptr<TMailFolderList> FFolders;

    // The stored name; the pseudo accounts without one get the mail module's caption.
    QString GetName() const override;
    // The special folders' ids by TMailFolderType (0: none).
    std::array<qint64, 8> FSpecialFolders{};
    // Days after which the Spam folder's messages go; a database setting
    // of the account.
    qint32 FSpamDays = 0;
    TDB* FDB = nullptr;
    TDB& AccountDB() const override { return *FDB; }
    qint64 AccountID() const override { return FidAccount; }
    qint32 GetSpamDays() const override { return FSpamDays; }
    void SetSpamDays(qint32 Value) override { FSpamDays = Value; }
    void Store(bool InTransaction) override;
    // The default identity, else the first; null without identities.
    TMailIdentity* DefaultIdentity() const;
};

class TMailAccountList {
public:
    explicit TMailAccountList(TDB& DB) : FDB(&DB) {}
    // Every account of the user in account order, with its identities.
    void LoadAll();
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TMailAccount* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TMailAccount* FindAccount(qint64 idAccount) const;

private:
    TDB* FDB;
    std::vector<std::unique_ptr<TMailAccount>> FItems;
};

// The folder tree: the accounts (LoadAll), then the folders of all of them
// in one query (LoadFolders), each account's in tree order.
class TMailFolderView {
public:
    explicit TMailFolderView(TDB& DB) : FDB(&DB), FAccounts(DB) {}
    void LoadAll();
    void LoadFolders();
    TMailAccountList FAccounts;

private:
    TDB* FDB;
};

// The user's MailDefAccount when that account exists, else the first mail
// account in account order; 0 when the mail module is off, there is no
// account or the database is closed.
qint64 GetDefAccountID(TDB& DB);
// A default account exists (and, ForSending, an account that can send).
bool MailModelHasAccount(TDB& DB, bool ForSending);
// The name and address of the default account's default identity; false
// (both empty) without one.
bool GetDefFromAddress(TDB& DB, QString& Name, QString& Address);

// Writes a database setting of an item (name and value) inside the open
// transaction 1.
void WriteMailSetting(TDB& DB, const QString& Name, const QString& Value, qint64 idParent);

// Registers the account check behind the item model's mail seam.
void InstallMailModel();
