#pragma once
// The user's outgoing (SMTP) servers, stored in MailSMTPServerView and
// shared by all accounts: an account or an identity names its server by id.
// Login and password travel in one column as login "|" password; without a
// data password the password lives in the secret store and the column keeps
// "login|". The list owns its servers.

#include "core/utils/DateTime.h"
#include "mail/model/MailOAuthService.h"

#include <QString>
#include <optional>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TMailSMTPServerList;

class TMailSMTPServer {
public:
    explicit TMailSMTPServer(TMailSMTPServerList& List);

    qint64 GetidServer() const { return FidServer; }
    void SetidServer(qint64 Value) { FidServer = Value; }
    TDateTime GetLastChanged() const { return FLastChanged; }
    // A copy from another database keeps that database's stamp.
    void SetLastChanged(TDateTime Value) {
        FLastChanged = Value;
        FModified = true;
    }
    const QString& GetServer() const { return FServer; }
    void SetServer(const QString& Value);
    qint32 GetPort() const { return FPort; }
    void SetPort(qint32 Value);
    qint32 GetSSL() const { return FSSL; }
    void SetSSL(qint32 Value);
    // The protocol login: "XOAUTH2" for an OAuth server.
    QString GetLogin() const;
    void SetLogin(const QString& Value);
    // The stored login as written ("XOA2_" and the shown login for OAuth).
    const QString& GetRawLogin() const { return FLogin; }
    // The login shown to the user.
    QString GetDisplayLogin() const;
    // Only for an OAuth server: "XOA2_" and Value.
    void SetDisplayLogin(const QString& Value);
    const QString& GetPass() const { return FPass; }
    void SetPass(const QString& Value);
    // The stored display name, else the provider name with the display login.
    QString GetServerName() const;
    void SetServerName(const QString& Value);
    TMailOAuthService GetOAuthService() const { return MailOAuthServiceOfHost(FServer); }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

    void Store(bool InTransaction);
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

private:
    void Stamp();

    TMailSMTPServerList* FList;
    qint64 FidServer = 0;
    TDateTime FLastChanged;
    QString FServer;
    qint32 FPort = 25;
    qint32 FSSL = 0;
    QString FLogin;
    QString FPass;
    // What the secret store held before the last Store wrote the password.
    std::optional<QString> FSecretBefore;
    bool FModified = true;
    QString FServerName;
};

class TMailSMTPServerList {
public:
    explicit TMailSMTPServerList(TDB& DB) : FDB(&DB) {}
    TDB& DB() const { return *FDB; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TMailSMTPServer* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    // From the end; -1 when absent.
    qsizetype IndexOfServer(qint64 idServer) const;
    TMailSMTPServer* FindServer(qint64 idServer) const;
    TMailSMTPServer* AddNew();
    // Takes the server out of the list (nothing stored); nothing when absent.
    void Remove(const TMailSMTPServer* Server);
    // The row and the list entry; identities that used the server fall back
    // to their account's (in the same transaction); its secret goes too.
    void DeleteServer(qint64 idServer);
    // Inside the caller's transaction 1: the row, and the identities that
    // used the server fall back to their account's. The list entry and the
    // secret stay until ForgetServer after the commit.
    void DeleteServerRows(qint64 idServer);
    // The list entry and the secret of a server whose row is gone.
    void ForgetServer(qint64 idServer);
    void LoadAll();
    // Clears and loads that one server.
    void Load(qint64 idServer);
    void Store(bool InTransaction);
    // Stores every listed server again, so that its secret moves between
    // the row and the secret store after the data password changed.
    void RelocateSecrets();
    void Clear() { FItems.clear(); }

    static const char* const LoadFields;

private:
    void LoadQuery(TSQL& Query);

    TDB* FDB;
    std::vector<std::unique_ptr<TMailSMTPServer>> FItems;
};
