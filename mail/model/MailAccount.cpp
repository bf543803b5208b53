#include "mail/model/MailAccount.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/items/Contact.h"
#include "core/items/MailSeam.h"
#include "core/settings/Modules.h"
#include "core/utils/LangText.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailPickModel.h"
#include "ui/foundation/widgets/Fillers.h"

namespace {

constexpr int MailAccountModuleCaptionText = 127;

bool MailAccountUsable(TDB& DB) {
    return ModuleEnabled[miMail].load() && DB.Connected();
}

// Outgoing servers that exist, by id.
QList<qint64> MailAccountServers(TDB& DB) {
    QList<qint64> ids;
    TSQL& q = *DB.ExecReadSQL(QStringLiteral("select idServer from MailSMTPServerView"));
    while (!q.Eof()) {
        ids << q.Fields(0).AsInt64();
        q.Next();
    }
    q.Close();
    return ids;
}

std::unique_ptr<TMailIdentity> MailIdentityFromRow(TSQL& q) {
    auto identity = std::make_unique<TMailIdentity>();
    identity->idIdentity = q.Fields(0).AsInt64();
    identity->idAccount = q.Fields(1).AsInt64();
    identity->UserName = q.Fields(2).AsUTF8String();
    identity->Email = q.Fields(3).AsUTF8String().trimmed();
    identity->idServer = q.Fields(4).AsInt64();
    return identity;
}

const char* const MailIdentitySelect =
    "select idIdentity, idAccount, UserName, EMail, idServer from MailIdentityView";

} // namespace

QString TMailIdentity::GetFromText() const {
    if (UserName.trimmed().isEmpty()) return Email;
    return UserName.trimmed() + QLatin1String(" <") + Email + u'>';
}

void TMailIdentityList::LoadAll() {
    FItems.clear();
    QString sql = QString::fromLatin1(MailIdentitySelect);
    if (FidAccount != 0) sql += QLatin1String(" where idAccount=:P0");
    sql += QLatin1String(" order by idIdentity");
    TSQL& q = *FDB->PrepareReadSQL(sql);
    if (FidAccount != 0) q.Params()[0].SetAsInt64(FidAccount);
    q.ExecQuery();
    while (!q.Eof()) {
        FItems.push_back(MailIdentityFromRow(q));
        q.Next();
    }
    q.Close();
}

TMailAccount::TMailAccount() : FFolders(std::make_unique<TMailFolderList>()) {}
TMailAccount::~TMailAccount() = default;

QString TMailAccount::GetName() const {
    if (!FName.isEmpty() || !IsPseudoMailAccount(FidAccount)) return FName;
    return GetLangStr(MailAccountModuleCaptionText);
}

void TMailAccount::Store(bool InTransaction) {
    if (!FDB) return;
    if (!InTransaction) FDB->StartTransaction(1);
    try {
        WriteMailSetting(*FDB, QStringLiteral("MailSpamDays"), QString::number(FSpamDays), FidAccount);
        if (!InTransaction) FDB->CommitTransaction(1);
    } catch (...) {
        if (!InTransaction && FDB->InTransaction(1)) FDB->RollbackTransaction(1);
        throw;
    }
}

void WriteMailSetting(TDB& DB, const QString& Name, const QString& Value, qint64 idParent) {
    TSQL& update =
        *DB.PrepareWriteSQL(1, QStringLiteral("update Param2View set Text=:P0,Text2=null where Name=:P1 and idParent=:P2"));
    update.Params()[0].SetAsRawByteString(Value.toUtf8());
    update.Params()[1].SetAsString(Name);
    update.Params()[2].SetAsInt64(idParent);
    update.ExecQuery();
    if (update.RowsAffected() > 0) return;
    TSQL& insert =
        *DB.PrepareWriteSQL(1, QStringLiteral("insert into Param2View (Text,Text2,Name,idParent) values(:P0,null,:P1,:P2)"));
    insert.Params()[0].SetAsRawByteString(Value.toUtf8());
    insert.Params()[1].SetAsString(Name);
    insert.Params()[2].SetAsInt64(idParent);
    insert.ExecQuery();
}

namespace {

// The newest row of one statement for each address; the latest wins.
void MailAccountNewest(TDB& DB, const QString& SQL, const QStringList& Addresses, TDateTime& Date, qint64& ID) {
    for (const QString& address : Addresses) {
        TSQL& q = *DB.PrepareReadSQL(SQL);
        q.Params()[0].SetAsString(address);
        q.ExecQuery();
        if (!q.Eof() && !q.Fields(1).IsNull()) {
            const TDateTime when = q.Fields(1).AsDateTime();
            if (when.Value() > Date.Value()) {
                Date = when;
                ID = q.Fields(0).AsInt64();
            }
        }
        q.Close();
    }
}

void MailAccountLastMailDates(TDB& DB, TVexaItem& Item, TDateTime& LastSent, TDateTime& LastReceived,
                              qint64& SentMessage, qint64& ReceivedMessage) {
    auto* contact = dynamic_cast<TContact*>(&Item);
    if (!contact) return;
    const QStringList addresses = contact->GetEMails();
    MailAccountNewest(DB,
                      QStringLiteral("select first 1 E.idMessage,Received from MessageEmailView E left join MessageView M "
                                     "on M.idMessage=E.idMessage where Email=:P0 and EmailType=0 order by Received desc"),
                      addresses, LastReceived, ReceivedMessage);
    MailAccountNewest(DB,
                      QStringLiteral("select first 1 E.idMessage,Sent from MessageEmailView E left join MessageView M "
                                     "on M.idMessage=E.idMessage where Email=:P0 and EmailType>0 order by Sent desc"),
                      addresses, LastSent, SentMessage);
}

// The Templates folder of the account the message's folder belongs to.
bool MailAccountIsTemplateMessage(TDB& DB, qint64 idMessage) {
    return DB.ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView M join MailFolderView F on "
                                              "F.idFolder=M.idFolder join MailAccountView A on "
                                              "A.idAccount=F.idAccount where M.idMessage=:P0 and "
                                              "A.TemplatesFolder=M.idFolder"),
                               idMessage) > 0;
}

qint64 MailAccountMessageSize(TDB& DB, qint64 idMessage) {
    return DB.ReadFieldAsInt64(QStringLiteral("select MsgSize from MessageView where idMessage=:P0"), idMessage);
}

} // namespace

TMailIdentity* TMailAccount::DefaultIdentity() const {
    for (const auto& identity : Identities)
        if (identity->idIdentity == FidIdentity) return identity.get();
    return Identities.empty() ? nullptr : Identities.front().get();
}

void TMailAccountList::LoadAll() {
    FItems.clear();
    TSQL& q =
        *FDB->ExecReadSQL(QStringLiteral("select idAccount, Name, UseGlobalFolders, idIdentity, idOutServer, "
                                         "InboxFolder, OutboxFolder, SentFolder, DelFolder, DraftsFolder, "
                                         "TemplatesFolder, SpamFolder, ArchiveFolder "
                                         "from MailAccountView order by AccountIndex, idAccount"));
    while (!q.Eof()) {
        auto account = std::make_unique<TMailAccount>();
        account->FidAccount = q.Fields(0).AsInt64();
        account->FName = q.Fields(1).AsUTF8String();
        account->FUseGlobalFolders = q.Fields(2).AsInteger() == 1;
        account->FidIdentity = q.Fields(3).AsInt64();
        account->FidOutServer = q.Fields(4).AsInt64();
        for (int type = 0; type < 8; ++type)
            account->FSpecialFolders[size_t(type)] = q.Fields(5 + type).IsNull() ? 0 : q.Fields(5 + type).AsInt64();
        account->FDB = FDB;
        FItems.push_back(std::move(account));
        q.Next();
    }
    q.Close();
    TSQL& iq =
        *FDB->ExecReadSQL(QString::fromLatin1(MailIdentitySelect) + QLatin1String(" order by idIdentity"));
    while (!iq.Eof()) {
        auto identity = MailIdentityFromRow(iq);
        if (TMailAccount* account = FindAccount(identity->idAccount))
            account->Identities.push_back(std::move(identity));
        iq.Next();
    }
    iq.Close();
    for (const auto& account : FItems)
        account->FSpamDays = ReadParam2(*FDB, QStringLiteral("MailSpamDays"), account->FidAccount).toInt();
    const QList<qint64> servers = MailAccountServers(*FDB);
    for (const auto& account : FItems) {
        account->FCanSend =
            !IsPseudoMailAccount(account->FidAccount) && servers.contains(account->FidOutServer);
        for (const auto& identity : account->Identities)
            if (!IsPseudoMailAccount(account->FidAccount) && servers.contains(identity->idServer))
                account->FCanSend = true;
    }
}

TMailAccount* TMailAccountList::FindAccount(qint64 idAccount) const {
    for (const auto& account : FItems)
        if (account->FidAccount == idAccount) return account.get();
    return nullptr;
}

qint64 GetDefAccountID(TDB& DB) {
    if (!MailAccountUsable(DB)) return 0;
    const qint64 preferred = DB.ReadFieldAsInt64(QStringLiteral("select MailDefAccount from ParamView"));
    if (preferred != 0 && !IsPseudoMailAccount(preferred) &&
        DB.ReadFieldAsInt64(QStringLiteral("select count(*) from MailAccountView where idAccount=:P0"),
                            preferred) > 0)
        return preferred;
    return DB.ReadFieldAsInt64(
        QStringLiteral("select first 1 idAccount from MailAccountView where idAccount<>0 and (idAccount<1 or "
                       "idAccount>%1) order by AccountIndex, idAccount")
            .arg(LastPseudoMailAccount));
}

bool MailModelHasAccount(TDB& DB, bool ForSending) {
    if (GetDefAccountID(DB) == 0) return false;
    if (!ForSending) return true;
    TMailAccountList accounts(DB);
    accounts.LoadAll();
    for (qsizetype i = 0; i < accounts.Count(); ++i)
        if (accounts.Get(i)->FCanSend) return true;
    return false;
}

bool GetDefFromAddress(TDB& DB, QString& Name, QString& Address) {
    Name.clear();
    Address.clear();
    const qint64 id = GetDefAccountID(DB);
    if (id == 0) return false;
    TMailAccountList accounts(DB);
    accounts.LoadAll();
    const TMailAccount* account = accounts.FindAccount(id);
    const TMailIdentity* identity = account ? account->DefaultIdentity() : nullptr;
    if (!identity || identity->Email.isEmpty()) return false;
    Name = identity->UserName.trimmed();
    Address = identity->Email;
    return true;
}

static QString MailModelAccountEMails(TDB& DB) {
    TMailAccountList accounts(DB);
    accounts.LoadAll();
    QStringList addresses;
    for (qsizetype a = 0; a < accounts.Count(); ++a)
        for (const auto& identity : accounts.Get(a)->Identities)
            if (identity && !identity->Email.trimmed().isEmpty()) addresses << identity->Email.trimmed();
    return addresses.join(u',');
}

void InstallMailModel() {
    SetMailAccountCheck(&MailModelHasAccount);
    SetAccountEMailsReaders([](TDB& DB) { return MailModelAccountEMails(DB); },
                            [](TDB& DB, QString& Name, QString& Address) { return GetDefFromAddress(DB, Name, Address); });
    SetMailPickModel(&MailPickModel());
    SetLastMailDatesReader(&MailAccountLastMailDates);
    SetMessageSizeReader(&MailAccountMessageSize);
    SetTemplateMessageCheck(&MailAccountIsTemplateMessage);
}
