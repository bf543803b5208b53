#include "mail/model/MailSMTPServer.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/ItemID.h"
#include "mail/model/MailSecrets_p.h"

namespace {

const char* const SMTPServerSecretKind = "Mail server";
const QString SMTPServerPassKey = QStringLiteral("Pass");
const QLatin1String SMTPServerOAuthPrefix("XOA2_");

} // namespace

const char* const TMailSMTPServerList::LoadFields = "idServer,LastChanged,Server,Port,SSL,Login,ServerName";

TMailSMTPServer::TMailSMTPServer(TMailSMTPServerList& List)
    : FList(&List), FidServer(RandomIDFrom(100)), FLastChanged(TDateTime::Now()) {}

void TMailSMTPServer::Stamp() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

void TMailSMTPServer::SetServer(const QString& Value) {
    if (Value == FServer) return;
    FServer = Value;
    Stamp();
}

void TMailSMTPServer::SetPort(qint32 Value) {
    if (Value == FPort) return;
    FPort = Value;
    Stamp();
}

void TMailSMTPServer::SetSSL(qint32 Value) {
    if (Value == FSSL) return;
    FSSL = Value;
    Stamp();
}

QString TMailSMTPServer::GetLogin() const {
    return FLogin.startsWith(SMTPServerOAuthPrefix) ? QStringLiteral("XOAUTH2") : FLogin;
}

void TMailSMTPServer::SetLogin(const QString& Value) {
    if (Value == FLogin) return;
    FLogin = Value;
    Stamp();
}

QString TMailSMTPServer::GetDisplayLogin() const {
    return FLogin.startsWith(SMTPServerOAuthPrefix) ? FLogin.mid(5) : FLogin;
}

void TMailSMTPServer::SetDisplayLogin(const QString& Value) {
    if (GetLogin() != QLatin1String("XOAUTH2") || Value == GetDisplayLogin()) return;
    FLogin = SMTPServerOAuthPrefix + Value;
    Stamp();
}

void TMailSMTPServer::SetPass(const QString& Value) {
    if (Value == FPass) return;
    FPass = Value;
    Stamp();
}

QString TMailSMTPServer::GetServerName() const {
    if (!FServerName.isEmpty()) return FServerName;
    const QString provider = MailSMTPProviderName(FServer);
    const QString login = GetDisplayLogin();
    return login.trimmed().isEmpty() ? provider : login + QStringLiteral(" - ") + provider;
}

void TMailSMTPServer::SetServerName(const QString& Value) {
    if (Value == FServerName) return;
    FServerName = Value;
    Stamp();
}

void TMailSMTPServer::WriteSecret() {
    MailSecrets::Write(FList->DB(), SMTPServerSecretKind, FidServer, SMTPServerPassKey, FPass);
}

void TMailSMTPServer::UndoSecretWrite() {
    if (!FSecretBefore) return;
    const QString before = *FSecretBefore;
    FSecretBefore.reset();
    MailSecrets::Write(FList->DB(), SMTPServerSecretKind, FidServer, SMTPServerPassKey, before);
}

void TMailSMTPServer::Store(bool InTransaction) {
    // A Store of its own keeps nothing pending; within the caller's
    // transaction the first value replaced is the one to put back.
    if (!InTransaction) FSecretBefore.reset();
    if (!FModified) return;
    TDB& db = FList->DB();
    const bool inRow = MailSecrets::InRow(db);
    // The secret first: a refusal reaches the caller before the row changes.
    // What it replaced is kept, so rows that do not get stored take it back.
    if (!inRow) {
        const QString before = MailSecrets::Replace(db, SMTPServerSecretKind, FidServer, SMTPServerPassKey, FPass);
        if (!FSecretBefore) FSecretBefore = before;
    }
    try {
        // Joins the caller's transaction when it holds one.
        TWriteTransaction tr(db);
        TSQL& update = *db.PrepareWriteSQL(1, QStringLiteral("update MailSMTPServerView set LastChanged=:P0,"
                                                             "Server=:P1,Port=:P2,SSL=:P3,Login=:P4,ServerName=:P5 "
                                                             "where idServer=:P6"));
        StoreToSQL(update);
        if (update.RowsAffected() == 0) {
            TSQL& insert = *db.PrepareWriteSQL(
                1, QStringLiteral("insert into MailSMTPServerView (LastChanged,Server,Port,SSL,Login,ServerName,"
                                  "idServer) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6)"));
            StoreToSQL(insert);
        }
        tr.Commit();
    } catch (...) {
        if (!InTransaction) UndoSecretWrite();
        throw;
    }
    if (!InTransaction) FSecretBefore.reset();
    FModified = false;
    if (inRow) MailSecrets::Remove(db, SMTPServerSecretKind, FidServer, SMTPServerPassKey);
}

void TMailSMTPServer::StoreToSQL(TSQL& Statement) {
    const bool inRow = MailSecrets::InRow(FList->DB());
    auto& p = Statement.Params();
    p[0].SetAsDateTime(FLastChanged);
    p[1].SetAsString(FServer);
    p[2].SetAsInteger(FPort);
    p[3].SetAsInteger(FSSL);
    p[4].SetAsUTF8String(FLogin + u'|' + (inRow ? FPass : QString()));
    p[5].SetAsString(FServerName);
    p[6].SetAsInt64(FidServer);
    Statement.ExecQuery();
}

void TMailSMTPServer::LoadFromSQL(TSQL& Query) {
    FidServer = Query.Fields(0).AsInt64();
    FLastChanged = Query.Fields(1).IsNull() ? TDateTime() : Query.Fields(1).AsDateTime();
    FServer = Query.Fields(2).AsString();
    FPort = Query.Fields(3).IsNull() ? 25 : Query.Fields(3).AsInteger();
    FSSL = Query.Fields(4).IsNull() ? 0 : Query.Fields(4).AsInteger();
    const QString login = Query.Fields(5).AsUTF8String();
    const qsizetype bar = login.indexOf(u'|');
    FLogin = bar < 0 ? QString() : login.left(bar);
    FPass = bar < 0 ? QString() : login.mid(bar + 1);
    FServerName = Query.Fields(6).AsString();
    // A row without its password: the secret store's (a row that still
    // holds one in the clear keeps it until its next store moves it).
    if (FPass.isEmpty() && bar >= 0) FPass = MailSecrets::Read(FList->DB(), SMTPServerSecretKind, FidServer, SMTPServerPassKey);
    FModified = false;
}

qsizetype TMailSMTPServerList::IndexOfServer(qint64 idServer) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->GetidServer() == idServer) return i;
    return -1;
}

TMailSMTPServer* TMailSMTPServerList::FindServer(qint64 idServer) const {
    const qsizetype at = IndexOfServer(idServer);
    return at < 0 ? nullptr : Get(at);
}

TMailSMTPServer* TMailSMTPServerList::AddNew() {
    FItems.push_back(std::make_unique<TMailSMTPServer>(*this));
    return FItems.back().get();
}

void TMailSMTPServerList::Remove(const TMailSMTPServer* Server) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == Server) {
            FItems.erase(it);
            return;
        }
}

void TMailSMTPServerList::DeleteServerRows(qint64 idServer) {
    for (const char* sql : {"delete from MailSMTPServerView where idServer=:P0",
                            "update MailIdentityView set idServer=0 where idServer=:P0"}) {
        TSQL& statement = *FDB->PrepareWriteSQL(1, QString::fromLatin1(sql));
        statement.Params()[0].SetAsInt64(idServer);
        statement.ExecQuery();
    }
}

void TMailSMTPServerList::ForgetServer(qint64 idServer) {
    MailSecrets::Remove(*FDB, SMTPServerSecretKind, idServer, SMTPServerPassKey);
    const qsizetype at = IndexOfServer(idServer);
    if (at >= 0) FItems.erase(FItems.begin() + at);
}

void TMailSMTPServerList::DeleteServer(qint64 idServer) {
    {
        TWriteTransaction tr(*FDB);
        for (const char* sql : {"delete from MailSMTPServerView where idServer=:P0",
                                "update MailIdentityView set idServer=0 where idServer=:P0"}) {
            TSQL& statement = *FDB->PrepareWriteSQL(1, QString::fromLatin1(sql));
            statement.Params()[0].SetAsInt64(idServer);
            statement.ExecQuery();
        }
        tr.Commit();
    }
    MailSecrets::Remove(*FDB, SMTPServerSecretKind, idServer, SMTPServerPassKey);
    const qsizetype at = IndexOfServer(idServer);
    if (at >= 0) FItems.erase(FItems.begin() + at);
}

void TMailSMTPServerList::LoadQuery(TSQL& Query) {
    while (!Query.Eof()) {
        AddNew()->LoadFromSQL(Query);
        Query.Next();
    }
    Query.Close();
}

void TMailSMTPServerList::LoadAll() {
    Clear();
    LoadQuery(*FDB->ExecReadSQL(QStringLiteral("select %1 from MailSMTPServerView").arg(QLatin1String(LoadFields))));
}

void TMailSMTPServerList::Load(qint64 idServer) {
    Clear();
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from MailSMTPServerView where idServer=:P0").arg(QLatin1String(LoadFields)));
    q.Params()[0].SetAsInt64(idServer);
    q.ExecQuery();
    LoadQuery(q);
}

void TMailSMTPServerList::Store(bool InTransaction) {
    if (FItems.empty()) return;
    try {
        // Joins the caller's transaction when it holds one.
        TWriteTransaction tr(*FDB);
        for (const auto& server : FItems) server->Store(true);
        tr.Commit();
    } catch (...) {
        if (!InTransaction)
            for (const auto& server : FItems) server->UndoSecretWrite();
        throw;
    }
    if (!InTransaction)
        for (const auto& server : FItems) server->KeepSecretWrite();
}

void TMailSMTPServerList::RelocateSecrets() {
    for (const auto& server : FItems) server->SetModified(true);
    Store(false);
}
