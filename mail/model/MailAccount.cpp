/*
 * Loads, edits and stores mail accounts with their sender identities and signatures, and answers
 * questions about the default account. Rows come in through fixed column lists that the
 * LoadFromSQL methods read by position, and setters mark an object as modified. A Store of an
 * account or identity skips an unmodified object, otherwise tries an update and inserts when no
 * row was hit. An account password lies either in the account row or in MailSecrets, so a store
 * that fails after replacing the secret puts the former value back. List stores open one
 * transaction and pass InTransaction=true down to their members. InstallMailModel registers the
 * lookups as callbacks for the item model.
 */
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/model/MessageServerQueue.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/ItemServices.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/MailSeam.h"
#include "core/settings/Modules.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "mail/model/MailInvitation.h"
#include "mail/model/MailPickModel.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/model/MailSecrets_p.h"
#include "ui/foundation/widgets/Fillers.h"

#include <QHash>
#include <algorithm>

namespace {

// IDs of language texts that GetName falls back on for the accounts 1, 2 and 3 when they have no
// name of their own.
constexpr int MailAccountLocalFoldersText = 6068;
constexpr int MailAccountAllInboxesText = 6093;
const char* const MailAccountSecretKind = "Mail account";
const QString MailAccountPassKey = QStringLiteral("InPass");
// The stand-ins of an older copy for values that have columns now.
const QString MailAccountSpamDaysParam = QStringLiteral("MailSpamDays");
const QString MailFolderShowUnreadParam = QStringLiteral("MailShowUnread");

// Ends the text of a signature in the SignatureHTML column. The markers follow it on the same
// line, then the name on a line of its own; SignatureColumnText writes this form and
// ReadSignatureColumn takes it apart.
const QString MailSignatureSeparator = QStringLiteral("-!-!-sign-!-!-");
const QString MailCRLF = QStringLiteral("\r\n");

// Runs Step within the caller's transaction, or within one opened here and committed after Step
// has returned. If Step throws, Commit is not reached and the exception goes on to the caller.
// This lets the stores nest: the outermost passes false, the inner ones true.
template <class F> void MailAccountInTransaction(TDB& DB, bool InTransaction, F Step) {
    if (InTransaction) {
        Step();
        return;
    }
    TWriteTransaction tr(DB);
    Step();
    tr.Commit();
}

// The name goes through EncodeParam just as in MailAccountParam2Rows, so the delete meets the same
// rows that the reading found. Called from within the transaction that writes the value into its
// column.
void MailAccountDeleteParam2(TDB& DB, const QString& Name, qint64 idParent) {
    TSQL& del = *DB.PrepareWriteSQL(1, QStringLiteral("delete from Param2View where Name=:P0 and idParent=:P1"));
    del.Params()[0].SetAsString(Name);
    DB.EncodeParam(del.Params()[0]);
    del.Params()[1].SetAsInt64(idParent);
    del.ExecQuery();
}

// The Param2 rows of one name, by parent.
QHash<qint64, QString> MailAccountParam2Rows(TDB& DB, const QString& Name) {
    QHash<qint64, QString> rows;
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select idParent, Text from Param2View where Name=:P0"));
    q.Params()[0].SetAsString(Name);
    DB.EncodeParam(q.Params()[0]);
    q.ExecQuery();
    while (!q.Eof()) {
        // The text is fetched as raw bytes and decoded as UTF-8 here. Should a parent have two
        // rows of the name, the one read last stays, because insert replaces the value of an
        // existing key.
        rows.insert(q.Fields(0).AsInt64(), QString::fromUtf8(q.Fields(1).AsRawByteString()));
        q.Next();
    }
    q.Close();
    return rows;
}

// The Param2 show-unread rows of an older copy: the value once, and the
// folder marked so that its next store moves it into the column.
void MailFolderApplyShowUnreadRows(TDB& DB, const std::vector<TMailFolderList*>& Lists) {
    // One read serves the folders of every list passed in, instead of a query for each folder.
    const QHash<qint64, QString> rows = MailAccountParam2Rows(DB, MailFolderShowUnreadParam);
    if (rows.isEmpty()) return;
    for (TMailFolderList* list : Lists)
        for (qsizetype i = 0; i < list->Count(); ++i) {
            TMailFolder* folder = list->Get(i);
            const auto it = rows.constFind(folder->idItem());
            if (it == rows.constEnd()) continue;
            // Just the text "0" means off; any other text, an empty one included, means on.
            folder->TakeOldShowUnread(it.value() != QLatin1String("0"));
        }
}

} // namespace

// --- TMailIdentity -----------------------------------------------------------------

const char* const TMailIdentityList::LoadFields =
    "I.idIdentity,I.idAccount,I.LastChanged,UserName,Organization,Email,Reply,Signature,SignatureHTML,"
    "AlwaysRequest,idServer";

// The ID is drawn here and not by the database, so an account can refer to the identity before it
// has a row. Store finds out by its update whether the row exists.
TMailIdentity::TMailIdentity(TMailIdentityList& List)
    : FList(&List), FidIdentity(RandomIDFrom(100)), FidAccount(List.idAccount()), FLastChanged(TDateTime::Now()) {}

// Sets the flag that Store looks at and the time that it writes to LastChanged. Both belong
// together: without the flag a changed field would not reach the database.
void TMailIdentity::Stamp() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

// Takes over the ID as well, so storing this object writes to the same row as storing the source
// would. The owning list stays as it was. The copied time and modified flag are replaced by Stamp
// at the end, so the target counts as changed even if the source was not.
void TMailIdentity::Assign(const TMailIdentity& Identity) {
    FidIdentity = Identity.FidIdentity;
    FidAccount = Identity.FidAccount;
    FLastChanged = Identity.FLastChanged;
    FUserName = Identity.FUserName;
    FOrganization = Identity.FOrganization;
    FEmail = Identity.FEmail;
    FReply = Identity.FReply;
    FModified = Identity.FModified;
    FAlwaysRequest = Identity.FAlwaysRequest;
    FidServer = Identity.FidServer;
    FSignatures = Identity.FSignatures;
    FDefSignIndex = Identity.FDefSignIndex;
    FDefRepSignIndex = Identity.FDefRepSignIndex;
    // Copying the signatures is a change of the list.
    Stamp();
}

// Generates the plain setters. Setting the value a field already has returns early, so it neither
// moves LastChanged nor causes a write.
#define MAIL_IDENTITY_SETTER(Name, Field, Type)                                                                    \
    void TMailIdentity::Set##Name(Type Value) {                                                                    \
        if (Value == Field) return;                                                                                \
        Field = Value;                                                                                             \
        Stamp();                                                                                                   \
    }
MAIL_IDENTITY_SETTER(idAccount, FidAccount, qint64)
MAIL_IDENTITY_SETTER(idServer, FidServer, qint64)
MAIL_IDENTITY_SETTER(UserName, FUserName, const QString&)
MAIL_IDENTITY_SETTER(Organization, FOrganization, const QString&)
MAIL_IDENTITY_SETTER(Email, FEmail, const QString&)
MAIL_IDENTITY_SETTER(Reply, FReply, const QString&)
MAIL_IDENTITY_SETTER(AlwaysRequestReadReceipt, FAlwaysRequest, bool)
#undef MAIL_IDENTITY_SETTER

QString TMailIdentity::GetFromText() const {
    // Gives "Name <address>". With an empty name the text would begin with the blank before "<",
    // which the trim takes off; without an address just the name remains. The identity lookups
    // compare this text exactly, so a change of its form changes what they match.
    QString text = FUserName;
    if (!FEmail.isEmpty()) text += QStringLiteral(" <") + FEmail + u'>';
    return text.trimmed();
}

// Switching on makes sure that there is an entry to point at: an empty signature named after the
// e-mail address is added if the list is empty. Switching off keeps the texts and just unsets both
// indexes, so switching on again brings the first signature back as the default.
void TMailIdentity::SetSignature(bool Value) {
    if (Value) {
        if (FSignatures.isEmpty()) FSignatures << FEmail + MailCRLF;
        if (FDefSignIndex == -1) FDefSignIndex = 0;
    } else {
        FDefSignIndex = -1;
        FDefRepSignIndex = -1;
    }
    Stamp();
}

// An entry holds name, CRLF and text in one string, and the first CRLF divides them. In "Work",
// CRLF, "Hello" it is found at 4, so the name is the first 4 characters and the text starts at 6.
// An entry without CRLF is all text and has no name.
QString TMailIdentity::GetSignatureName(qsizetype Index) const {
    if (Index < 0 || Index >= FSignatures.size()) return QString();
    const QString& entry = FSignatures.at(Index);
    const qsizetype at = entry.indexOf(MailCRLF);
    return at < 0 ? QString() : entry.left(at);
}

QString TMailIdentity::GetSignatureText(qsizetype Index) const {
    if (Index < 0 || Index >= FSignatures.size()) return QString();
    const QString& entry = FSignatures.at(Index);
    const qsizetype at = entry.indexOf(MailCRLF);
    // The 2 steps over the CRLF. An index out of range has already given an empty text, which
    // callers get for -1 too.
    return at < 0 ? entry : entry.mid(at + 2);
}

QString TMailIdentity::GetSignatureHTML() const {
    if (FSignatures.isEmpty() || FDefSignIndex < 0) return QString();
    return GetSignatureText(FDefSignIndex);
}

// Replaces the text of the default signature and keeps its name. If there is no signature or no
// default yet, one is set up first, as in SetSignature. A default index beyond the list leaves the
// entries alone.
void TMailIdentity::SetSignatureHTML(const QString& Value) {
    if (FSignatures.isEmpty()) FSignatures << FEmail + MailCRLF;
    if (FDefSignIndex == -1) FDefSignIndex = 0;
    if (FDefSignIndex >= FSignatures.size()) return;
    if (GetSignatureText(FDefSignIndex) == Value) return;
    QString name = GetSignatureName(FDefSignIndex);
    // An entry without CRLF has no name to keep, so the e-mail address takes that place.
    if (!FSignatures.at(FDefSignIndex).contains(MailCRLF)) name = FEmail;
    FSignatures[FDefSignIndex] = name + MailCRLF + Value;
    Stamp();
}

// The index is brought into 0 to size, where size appends. Both default indexes move along with
// their entries: with the default at 1, inserting at 0 makes it 2, while inserting at 2 leaves it
// at 1. An unset index of -1 lies below any insert position and stays unset.
void TMailIdentity::InsertSignature(qsizetype Index, const QString& Name, const QString& Text) {
    Index = qBound(qsizetype(0), Index, FSignatures.size());
    FSignatures.insert(Index, Name + MailCRLF + Text);
    if (FDefSignIndex >= Index) ++FDefSignIndex;
    if (FDefRepSignIndex >= Index) ++FDefRepSignIndex;
    Stamp();
}

void TMailIdentity::ChangeSignature(qsizetype Index, const QString& Name, const QString& Text) {
    if (Index < 0 || Index >= FSignatures.size()) return;
    FSignatures[Index] = Name + MailCRLF + Text;
    Stamp();
}

// An index out of range does nothing and sets no modified flag.
void TMailIdentity::DeleteSignature(qsizetype Index) {
    if (Index < 0 || Index >= FSignatures.size()) return;
    FSignatures.removeAt(Index);
    // Keeps both indexes on their entries. With an index at 2, deleting entry 0 moves it to 1,
    // deleting entry 2 unsets it to -1, and deleting entry 3 leaves it alone.
    for (qint32* index : {&FDefSignIndex, &FDefRepSignIndex}) {
        if (*index > Index) --*index;
        else if (*index == Index) *index = -1;
        // With the last signature gone no index can be valid, whatever it was before.
        if (FSignatures.isEmpty()) *index = -1;
    }
    Stamp();
}

// Takes the value unchecked; -1 means no default. GetSignatureHTML gives an empty text for an
// index that points at no entry.
void TMailIdentity::SetDefSignIndex(qint32 Value) {
    FDefSignIndex = Value;
    Stamp();
}

void TMailIdentity::SetDefRepSignIndex(qint32 Value) {
    FDefRepSignIndex = Value;
    Stamp();
}

// Builds one column text from the signatures and both indexes. Each entry gives its text, the
// separator, the markers, CRLF, the name and CRLF; "d" marks the default signature and "r" the one
// of FDefRepSignIndex. A signature that is both gets "dr". The indexes have no columns of their
// own, so these markers are what carries them through a store and load.
QString TMailIdentity::SignatureColumnText() const {
    QString text;
    for (qsizetype i = 0; i < FSignatures.size(); ++i) {
        text += GetSignatureText(i) + MailSignatureSeparator;
        if (i == FDefSignIndex) text += u'd';
        if (i == FDefRepSignIndex) text += u'r';
        text += MailCRLF + GetSignatureName(i) + MailCRLF;
    }
    return text;
}

// The reverse of SignatureColumnText. FEmail has to be set before the call, because signatures
// without a name in the column are named after it.
void TMailIdentity::ReadSignatureColumn(const QString& Text, qint32 SignatureFlag) {
    FSignatures.clear();
    FDefSignIndex = -1;
    FDefRepSignIndex = -1;
    QString s = Text;
    // A column without a separator is taken as the text of a single signature. This holds for an
    // empty column too, which gives one entry with an empty text and no default index.
    if (!s.contains(MailSignatureSeparator)) {
        FSignatures << FEmail + MailCRLF + s;
    } else {
        for (qsizetype sep = s.indexOf(MailSignatureSeparator); sep >= 0; sep = s.indexOf(MailSignatureSeparator)) {
            const QString html = s.left(sep);
            // The rest now begins with the separator itself. The marker searches below therefore
            // start behind its length, so that no letter of the separator can be taken for a
            // marker.
            s = s.mid(sep);
            const qsizetype eol = s.indexOf(MailCRLF);
            const QString markers = eol < 0 ? s : s.left(eol);
            const qsizetype index = FSignatures.size();
            if (markers.indexOf(u'd', MailSignatureSeparator.size()) >= 0) FDefSignIndex = qint32(index);
            if (markers.indexOf(u'r', MailSignatureSeparator.size()) >= 0) FDefRepSignIndex = qint32(index);
            // The text ends within the marker line, so no name follows and nothing is left to
            // read. The signature is kept under the e-mail address.
            if (eol < 0) {
                FSignatures << FEmail + MailCRLF + html;
                break;
            }
            s = s.mid(eol + 2);
            const qsizetype nameEnd = s.indexOf(MailCRLF);
            const QString name = nameEnd < 0 ? QString() : s.left(nameEnd);
            // A name that is not closed by CRLF is not taken as a name, and the entry gets an
            // empty one. Each turn has cut the separator and the line end off the rest by now, so
            // the loop comes to an end.
            s = nameEnd < 0 ? s : s.mid(nameEnd + 2);
            FSignatures << name + MailCRLF + html;
        }
    }
    // The flag overrides the markers and makes the first signature the default of both kinds. An
    // entry 0 exists in either branch above. StoreToSQL writes 0 to the flag column, so after the
    // next store the markers alone decide.
    if (SignatureFlag == 1) {
        FDefSignIndex = 0;
        FDefRepSignIndex = 0;
    }
}

// Tries the update first and takes zero affected rows as the sign of a new identity. The modified
// flag falls after the rows have been written, so an exception leaves it set and a later Store
// tries again.
void TMailIdentity::Store(bool InTransaction) {
    if (!FModified) return;
    TDB& db = FList->DB();
    MailAccountInTransaction(db, InTransaction, [&] {
        TSQL& update = *db.PrepareWriteSQL(
            1, QStringLiteral("update MailIdentityView set idAccount=:P0,LastChanged=:P1,UserName=:P2,"
                              "Organization=:P3,Email=:P4,Reply=:P5,Signature=:P6,SignatureHTML=:P7,"
                              "AlwaysRequest=:P8,idServer=:P9 where idIdentity=:P10"));
        StoreToSQL(update);
        if (update.RowsAffected() == 0) {
            TSQL& insert = *db.PrepareWriteSQL(
                1, QStringLiteral("insert into MailIdentityView (idAccount,LastChanged,UserName,Organization,Email,"
                                  "Reply,Signature,SignatureHTML,AlwaysRequest,idServer,idIdentity) values(:P0,:P1,"
                                  ":P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10)"));
            StoreToSQL(insert);
        }
    });
    FModified = false;
}

// Binds by position for both statements of Store. The insert names idIdentity last, to match the
// update where it stands in the where clause; moving a column in one statement means moving it in
// the other and here.
void TMailIdentity::StoreToSQL(TSQL& Statement) {
    auto& p = Statement.Params();
    p[0].SetAsInt64(FidAccount);
    p[1].SetAsDateTime(FLastChanged);
    p[2].SetAsUTF8String(FUserName);
    p[3].SetAsUTF8String(FOrganization);
    p[4].SetAsString(FEmail);
    p[5].SetAsString(FReply);
    p[6].SetAsInteger(0);
    p[7].SetAsUTF8String(SignatureColumnText());
    p[8].SetAsInteger(FAlwaysRequest ? 1 : 0);
    p[9].SetAsInt64(FidServer);
    p[10].SetAsInt64(FidIdentity);
    Statement.ExecQuery();
}

// The field numbers follow the order of LoadFields. Fields are written directly and not through
// the setters, so loading does not stamp the identity as changed. Null numbers become 0, and a
// null date an empty TDateTime.
void TMailIdentity::LoadFromSQL(TSQL& Query) {
    FidIdentity = Query.Fields(0).AsInt64();
    FidAccount = Query.Fields(1).IsNull() ? 0 : Query.Fields(1).AsInt64();
    FLastChanged = Query.Fields(2).IsNull() ? TDateTime() : Query.Fields(2).AsDateTime();
    FUserName = Query.Fields(3).AsUTF8String();
    FOrganization = Query.Fields(4).AsUTF8String();
    FEmail = Query.Fields(5).AsString();
    FReply = Query.Fields(6).AsString();
    const qint32 flag = Query.Fields(7).IsNull() ? 0 : Query.Fields(7).AsInteger();
    // Has to come after FEmail has been read, since unnamed signatures take it as their name.
    ReadSignatureColumn(Query.Fields(8).AsUTF8String(), flag);
    FAlwaysRequest = !Query.Fields(9).IsNull() && Query.Fields(9).AsInteger() == 1;
    FidServer = Query.Fields(10).IsNull() ? 0 : Query.Fields(10).AsInt64();
    FModified = false;
}

// --- TMailIdentityList --------------------------------------------------------------

qsizetype TMailIdentityList::IndexOfIdentity(qint64 idIdentity) const {
    // Searched from the end, so if an ID is in the list twice the one added last is found. Load
    // appends without looking for an entry of the same ID.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->GetidIdentity() == idIdentity) return i;
    return -1;
}

qsizetype TMailIdentityList::IndexOfIdentity(const QString& AEmailAddresses) const {
    // Three tries, from strict to loose: the exact text of GetFromText, then the address of the
    // first entry, then its name. Within each try the identity added last wins.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->GetFromText() == AEmailAddresses) return i;
    // The input is lowered before parsing because both later tries compare it with lowered
    // identity values. Only the first address of the text counts; further recipients are not
    // looked at.
    const TEMailAddressList list = ParseEMailAddressList(AEmailAddresses.toLower());
    if (list.isEmpty()) return -1;
    const TEMailAddressItem& first = list.first();
    if (!first.Address.isEmpty())
        for (qsizetype i = Count() - 1; i >= 0; --i)
            if (Get(i)->GetEmail().toLower() == first.Address) return i;
    // Reached when no identity has the address, so a text with a known name but another address
    // still finds an identity by name.
    if (!first.Name.isEmpty())
        for (qsizetype i = Count() - 1; i >= 0; --i)
            if (Get(i)->GetUserName().toLower() == first.Name) return i;
    return -1;
}

TMailIdentity* TMailIdentityList::FindIdentity(qint64 idIdentity) const {
    const qsizetype at = IndexOfIdentity(idIdentity);
    return at < 0 ? nullptr : Get(at);
}

// The list owns the identity. Items are held by pointer, so the returned address stays valid when
// the list grows, and ends with Remove, DeleteIdentity or Clear.
TMailIdentity* TMailIdentityList::AddNew() {
    FItems.push_back(std::make_unique<TMailIdentity>(*this));
    return FItems.back().get();
}

// Destroys the object, so the passed pointer must not be used afterwards. The database row stays;
// DeleteIdentityRow and DeleteIdentity are the ones that delete it.
void TMailIdentityList::Remove(const TMailIdentity* Identity) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == Identity) {
            FItems.erase(it);
            return;
        }
}

// Deletes the row and leaves a loaded object in the list. Storing that object while it is modified
// would insert the row again.
void TMailIdentityList::DeleteIdentityRow(qint64 idIdentity) {
    FDB->ExecWriteSQL(1, QStringLiteral("delete from MailIdentityView where idIdentity=:P0"), idIdentity, true);
}

// The row goes first: if the statement throws, the list still holds the identity.
void TMailIdentityList::DeleteIdentity(qint64 idIdentity) {
    FDB->ExecWriteSQL(1, QStringLiteral("delete from MailIdentityView where idIdentity=:P0"), idIdentity, false);
    const qsizetype at = IndexOfIdentity(idIdentity);
    if (at >= 0) FItems.erase(FItems.begin() + at);
}

// Appends to what the list holds already. LoadAll clears beforehand, Load does not.
void TMailIdentityList::LoadQuery(TSQL& Query) {
    while (!Query.Eof()) {
        AddNew()->LoadFromSQL(Query);
        Query.Next();
    }
    Query.Close();
}

// A list made for account 0 takes the identities of all accounts, in the order of the accounts.
// The left join keeps identities whose account row is missing.
void TMailIdentityList::LoadAll() {
    Clear();
    const QString fields = QLatin1String(LoadFields);
    if (FidAccount != 0) {
        TSQL& q = *FDB->PrepareReadSQL(
            QStringLiteral("select %1 from MailIdentityView I where idAccount=:P0").arg(fields));
        q.Params()[0].SetAsInt64(FidAccount);
        q.ExecQuery();
        LoadQuery(q);
    } else {
        LoadQuery(*FDB->ExecReadSQL(QStringLiteral("select %1 from MailIdentityView I left join MailAccountView A "
                                                   "on I.idAccount=A.idAccount order by A.AccountIndex")
                                        .arg(fields)));
    }
}

// Filters by the identity's ID alone, so it can bring in an identity that belongs to another
// account. GetDefIdentity relies on this.
void TMailIdentityList::Load(qint64 idIdentity) {
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from MailIdentityView I where idIdentity=:P0").arg(QLatin1String(LoadFields)));
    q.Params()[0].SetAsInt64(idIdentity);
    q.ExecQuery();
    LoadQuery(q);
}

// One transaction for the whole list, so the identities are committed together. Those not modified
// return at once.
void TMailIdentityList::Store(bool InTransaction) {
    if (FItems.empty()) return;
    MailAccountInTransaction(*FDB, InTransaction, [&] {
        for (const auto& identity : FItems) identity->Store(true);
    });
}

// --- TMailAccount ------------------------------------------------------------------

TMailAccount::TMailAccount(TMailAccountList& List)
    : FList(&List), FidAccount(RandomIDFrom(100)), FLastChanged(TDateTime::Now()),
      FFolders(std::make_unique<TMailFolderList>(List.DB(), this)), FIndex(qint32(List.Count())) {}

TMailAccount::~TMailAccount() = default;

TDB& TMailAccount::AccountDB() const {
    return FList->DB();
}

void TMailAccount::Stamp() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

// The common body of the setters below. Equal values return early, so assigning the contents of a
// dialog back unchanged causes no write and keeps LastChanged.
template <class T> void TMailAccount::Change(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    Stamp();
}

// A name of its own wins for any account. Without one, accounts 1 and 3 share the same language
// text, account 2 has another, and other accounts have an empty name.
QString TMailAccount::GetName() const {
    if (!FName.isEmpty()) return FName;
    if (FidAccount == 1 || FidAccount == 3) return GetLangStr(MailAccountLocalFoldersText);
    if (FidAccount == 2) return GetLangStr(MailAccountAllInboxesText);
    return QString();
}

// Compares with the name as shown, not with FName. Handing the language text of an unnamed account
// back therefore leaves FName empty, and the name goes on following the language.
void TMailAccount::SetName(const QString& Value) {
    if (Value == GetName()) return;
    FName = Value;
    Stamp();
}

void TMailAccount::SetidIdentity(qint64 Value) { Change(FidIdentity, Value); }
void TMailAccount::SetInProtocol(qint32 Value) { Change(FInProtocol, Value); }
void TMailAccount::SetInServer(const QString& Value) { Change(FInServer, Value); }
void TMailAccount::SetInPort(qint32 Value) { Change(FInPort, Value); }
void TMailAccount::SetInSSL(qint32 Value) { Change(FInSSL, Value); }
void TMailAccount::SetInLogin(const QString& Value) { Change(FInLogin, Value); }
void TMailAccount::SetInPass(const QString& Value) { Change(FInPass, Value); }
void TMailAccount::SetidOutServer(qint64 Value) { Change(FidOutServer, Value); }
void TMailAccount::SetTimeout(qint32 Value) { Change(FTimeout, Value); }
void TMailAccount::SetCheckStartup(bool Value) { Change(FCheckStartup, Value); }
void TMailAccount::SetCheckEvery(qint32 Value) { Change(FCheckEvery, Value); }
void TMailAccount::SetLeaveMsg(qint32 Value) { Change(FLeaveMsg, Value); }
void TMailAccount::SetUseGlobalFolders(bool Value) { Change(FUseGlobalFolders, Value); }
void TMailAccount::SetInReceivingAll(bool Value) { Change(FInReceivingAll, Value); }
void TMailAccount::SetTextColor(qint32 Value) { Change(FTextColor, Value); }
void TMailAccount::SetEmptyTrashOnExit(bool Value) { Change(FEmptyTrashOnExit, Value); }
void TMailAccount::SetIconIndex(qint32 Value) { Change(FIconIndex, Value); }
void TMailAccount::SetIndex(qint32 Value) { Change(FIndex, Value); }

// Writes just the position, in a transaction of its own, and leaves other unsaved changes pending
// with their modified flag. FIndex follows after the commit, so a failed write leaves it at the
// old value and the call can be repeated.
void TMailAccount::StorePosition(qint32 Position) {
    if (FIndex == Position) return;
    TDB& db = FList->DB();
    TWriteTransaction tr(db);
    TSQL& sql = *db.PrepareWriteSQL(
        1, QStringLiteral("update MailAccountView set LastChanged=current_timestamp,AccountIndex=:P0 where idAccount=:P1"));
    sql.Params()[0].SetAsInteger(Position);
    sql.Params()[1].SetAsInt64(GetidAccount());
    sql.ExecQuery();
    tr.Commit();
    FIndex = Position;
}
void TMailAccount::SetSpamFilter(bool Value) { Change(FSpamFilter, Value); }
void TMailAccount::SetSpamDeleteDays(qint32 Value) { Change(FSpamDeleteDays, Value); }
void TMailAccount::SetUseIdle(bool Value) { Change(FUseIdle, Value); }

// Marks the account for storing but does not stamp it: opening or closing its node leaves
// LastChanged as it was. The same goes for SetExpandedInFav.
void TMailAccount::SetExpanded(bool Value) {
    if (Value == FExpanded) return;
    FExpanded = Value;
    FModified = true;
}

void TMailAccount::SetExpandedInFav(bool Value) {
    if (Value == FExpandedInFav) return;
    FExpandedInFav = Value;
    FModified = true;
}

// Folder types run from 0 to 7, one slot each. 0 stands for no folder and is also the answer for a
// type out of range.
qint64 TMailAccount::GetSpecialFolders(int FolderType) const {
    if (FolderType < 0 || FolderType > 7) return 0;
    return FSpecialFolders[size_t(FolderType)];
}

// Sets a second flag besides the modified one. Without it the update leaves the eight folder
// columns out, so a store of other changes does not overwrite folder IDs written by someone else
// in the meantime.
void TMailAccount::SetSpecialFolders(int FolderType, qint64 Value) {
    if (FolderType < 0 || FolderType > 7 || FSpecialFolders[size_t(FolderType)] == Value) return;
    FSpecialFolders[size_t(FolderType)] = Value;
    Stamp();
    FSpecialFoldersModified = true;
}

// The eight columns in one read: each statement of its own would be
// prepared anew whenever the connection's read statements have turned over.
TMailSpecialFolders TMailAccount::ReadSpecialFolders() const {
    TMailSpecialFolders stored{};
    QStringList columns;
    for (int type = 0; type < 8; ++type) columns.append(MailRoleColumn(type));
    // Static because the column names do not depend on the account: the text is put together at
    // the first call and reused after that.
    static const QString sql =
        QStringLiteral("select %1 from MailAccountView where idAccount=:P0").arg(columns.join(u','));
    TSQL& q = *AccountDB().PrepareReadSQL(sql);
    try {
        q.Params()[0].SetAsInt64(FidAccount);
        q.ExecQuery();
        // A missing row leaves the eight slots at 0, the same as an account without special
        // folders.
        if (!q.Eof())
            for (int type = 0; type < 8; ++type) {
                const qint64 id = q.Fields(type).AsInt64();
                // Negative IDs in the row are read as no folder.
                stored[size_t(type)] = id < 0 ? 0 : id;
            }
        // The query is closed on both ways out, here and in the handler below.
        q.Close();
    } catch (...) {
        try {
            q.Close();
        } catch (...) {
            // The first error is the one the caller needs.
        }
        throw;
    }
    return stored;
}

// Takes the slots over without raising a flag, so this call by itself does not cause a store.
void TMailAccount::SetSpecialFoldersStored(const TMailSpecialFolders& Value) {
    FSpecialFolders = Value;
}

// Loaded at the first call and kept after that. The list is made with the account ID of that
// moment, so code that gives a new account another ID has to do so before asking for its
// identities.
TMailIdentityList& TMailAccount::GetIdentities() {
    if (!FIdentities) {
        FIdentities = std::make_unique<TMailIdentityList>(AccountDB(), FidAccount);
        FIdentities->LoadAll();
    }
    return *FIdentities;
}

// Does not return null. The identity is looked for in the loaded list, then in the database by ID
// alone, and failing both a new one is added in memory and its ID taken into FidIdentity. Nothing
// is written here.
TMailIdentity* TMailAccount::GetDefIdentity() {
    TMailIdentityList& identities = GetIdentities();
    TMailIdentity* identity = nullptr;
    if (FidIdentity != 0) {
        identity = identities.FindIdentity(FidIdentity);
        if (!identity) {
            identities.Load(FidIdentity);
            identity = identities.FindIdentity(FidIdentity);
        }
    }
    if (!identity) {
        identity = identities.AddNew();
        FidIdentity = identity->GetidIdentity();
    }
    return identity;
}

// Works like GetDefIdentity with one difference: if FidOutServer is set but its row is gone, the
// result is null. A new server is added only when no ID is set at all.
TMailSMTPServer* TMailAccount::GetOutServer() {
    if (!FSMTPServers) FSMTPServers = std::make_unique<TMailSMTPServerList>(AccountDB());
    if (FidOutServer != 0) {
        TMailSMTPServer* server = FSMTPServers->FindServer(FidOutServer);
        if (!server) {
            FSMTPServers->Load(FidOutServer);
            server = FSMTPServers->FindServer(FidOutServer);
        }
        return server;
    }
    TMailSMTPServer* server = FSMTPServers->AddNew();
    FidOutServer = server->GetidServer();
    return server;
}

TMailFolder* TMailAccount::FindFolder(qint64 ID) const {
    return FFolders->FindFolder(ID);
}

qint32 TMailAccount::FavoritesCount() const {
    qint32 count = 0;
    for (qsizetype i = 0; i < FFolders->Count(); ++i)
        if (FFolders->Get(i)->GetFavorite()) ++count;
    return count;
}

void TMailAccount::LoadFolders() {
    FFolders->Load(FidAccount);
    // One account's folders get the same treatment as the whole list in
    // TMailAccountList::LoadFolders.
    MailFolderApplyShowUnreadRows(AccountDB(), {FFolders.get()});
}

void TMailAccount::StoreFolders(bool InTransaction) {
    FFolders->Store(InTransaction);
}

void TMailAccount::WriteSecret() {
    MailSecrets::Write(AccountDB(), MailAccountSecretKind, FidAccount, MailAccountPassKey, FInPass);
}

// Puts the secret replaced by the last Store back; without a kept value it does nothing. The kept
// value is cleared before the write, so a write that throws is not repeated by a second call.
void TMailAccount::UndoSecretWrite() {
    if (!FSecretBefore) return;
    const QString before = *FSecretBefore;
    FSecretBefore.reset();
    MailSecrets::Write(AccountDB(), MailAccountSecretKind, FidAccount, MailAccountPassKey, before);
}

void TMailAccount::Store(bool InTransaction) {
    // A Store of its own keeps nothing pending; within the caller's
    // transaction the first value replaced is the one to put back.
    if (!InTransaction) FSecretBefore.reset();
    if (!FModified) return;
    TDB& db = AccountDB();
    // Account 2 exists in memory only. Its flags are cleared as if it had been stored, and neither
    // a row nor a secret is written.
    if (FidAccount == 2) {
        FModified = false;
        FSpecialFoldersModified = false;
        return;
    }
    const bool inRow = MailSecrets::InRow(db);
    // The secret first: a refusal reaches the caller before the row changes.
    // What it replaced is kept, so rows that do not get stored take it back.
    if (!inRow) {
        const QString before = MailSecrets::Replace(db, MailAccountSecretKind, FidAccount, MailAccountPassKey, FInPass);
        if (!FSecretBefore) FSecretBefore = before;
    }
    try {
        MailAccountStoreRows(db, InTransaction);
    } catch (...) {
        // Within a caller's transaction the undo is left to the caller, who alone knows whether
        // the commit went through. TMailAccountList::Store and AddLocalFolders do it in their
        // handlers.
        if (!InTransaction) UndoSecretWrite();
        throw;
    }
    if (!InTransaction) FSecretBefore.reset();
    FParamSpamDays = false;
    FModified = false;
    FSpecialFoldersModified = false;
    // The row holds the password now, so the separate copy goes last. Removing it earlier would
    // leave no stored password if the row could not be written.
    if (inRow) MailSecrets::Remove(db, MailAccountSecretKind, FidAccount, MailAccountPassKey);
}

// Writes the account row and drops the old Param2 row of the spam days in one transaction. Called
// by Store, which resets the flags after this has returned.
void TMailAccount::MailAccountStoreRows(TDB& db, bool InTransaction) {
    MailAccountInTransaction(db, InTransaction, [&] {
        // Without the folder columns the update has 22 parameters, P0 to P20 and P29; with them it
        // has 30. StoreToSQL tells the two apart by that count, so a new column changes the limit
        // there too.
        const QString slotsSet = FSpecialFoldersModified
                                     ? QStringLiteral(",InboxFolder=:P21,OutboxFolder=:P22,SentFolder=:P23,"
                                                      "DelFolder=:P24,DraftsFolder=:P25,TemplatesFolder=:P26,"
                                                      "SpamFolder=:P27,ArchiveFolder=:P28")
                                     : QString();
        TSQL& update = *db.PrepareWriteSQL(
            1, QStringLiteral("update MailAccountView set LastChanged=:P0,Name=:P1,idIdentity=:P2,InProtocol=:P3,"
                              "InServer=:P4,InPort=:P5,InSSL=:P6,InLogin=:P7,idOutServer=:P8,Timeout=:P9,"
                              "CheckStartup=:P10,CheckEvery=:P11,LeaveMsg=:P12,UseGlobalFolders=:P13,Expanded=:P14,"
                              "AccountIndex=:P15,InReceivingAll=:P16,EmptyTrashOnExit=:P17,SpamFilter=:P18,"
                              "IconIndex=:P19,TextColor=:P20%1 where idAccount=:P29")
                   .arg(slotsSet));
        StoreToSQL(update);
        if (update.RowsAffected() == 0) {
            // A new row needs its folder columns, and the insert carries them whatever the flag
            // said. If the insert throws, the flag stays set and the next update includes the
            // folders.
            FSpecialFoldersModified = true;
            TSQL& insert = *db.PrepareWriteSQL(
                1, QStringLiteral("insert into MailAccountView (LastChanged,Name,idIdentity,InProtocol,InServer,"
                                  "InPort,InSSL,InLogin,idOutServer,Timeout,CheckStartup,CheckEvery,LeaveMsg,"
                                  "UseGlobalFolders,Expanded,AccountIndex,InReceivingAll,EmptyTrashOnExit,"
                                  "SpamFilter,IconIndex,TextColor,InboxFolder,OutboxFolder,SentFolder,DelFolder,"
                                  "DraftsFolder,TemplatesFolder,SpamFolder,ArchiveFolder,idAccount) values(:P0,:P1,"
                                  ":P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,:P18,"
                                  ":P19,:P20,:P21,:P22,:P23,:P24,:P25,:P26,:P27,:P28,:P29)"));
            StoreToSQL(insert);
        }
        // The column has the value now. A Param2 row left behind would replace the column's value
        // again at the next load.
        if (FParamSpamDays) MailAccountDeleteParam2(db, MailAccountSpamDaysParam, FidAccount);
    });
}

void TMailAccount::StoreToSQL(TSQL& Statement) {
    if (FidAccount == 2) return;
    const bool inRow = MailSecrets::InRow(AccountDB());
    auto& p = Statement.Params();
    p[0].SetAsDateTime(FLastChanged);
    p[1].SetAsUTF8String(FName);
    p[2].SetAsInt64(FidIdentity);
    p[3].SetAsInteger(FInProtocol);
    p[4].SetAsString(FInServer);
    p[5].SetAsInteger(FInPort);
    p[6].SetAsInteger(FInSSL);
    // Login and password share one column, divided by a bar. If the password is kept in
    // MailSecrets the column ends with the bar, which tells LoadFromSQL to look there.
    p[7].SetAsUTF8String(FInLogin + u'|' + (inRow ? FInPass : QString()));
    p[8].SetAsInt64(FidOutServer);
    p[9].SetAsInteger(FTimeout);
    p[10].SetAsInteger(FCheckStartup ? 1 : 0);
    // The sign carries FUseIdle: 15 is stored as 15 with it and as -16 without. The complement is
    // used instead of a minus because it also works for 0, which becomes -1.
    p[11].SetAsInteger(FUseIdle ? FCheckEvery : ~FCheckEvery);
    p[12].SetAsInteger(FLeaveMsg);
    p[13].SetAsInteger(FUseGlobalFolders ? 1 : 0);
    // Two switches in one number: bit 1 for FExpanded, bit 2 for FExpandedInFav, so 3 when both
    // are open.
    p[14].SetAsInteger((FExpanded ? 1 : 0) | (FExpandedInFav ? 2 : 0));
    p[15].SetAsInteger(FIndex);
    p[16].SetAsInteger(FInReceivingAll ? 1 : 0);
    p[17].SetAsInteger(FEmptyTrashOnExit ? 1 : 0);
    // Packed like the check interval but with the sign the other way round: 30 days are stored as
    // -31 with the filter on and as 30 with it off.
    p[18].SetAsInteger(FSpamFilter ? ~FSpamDeleteDays : FSpamDeleteDays);
    p[19].SetAsInteger(FIconIndex);
    p[20].SetAsInteger(FTextColor);
    const int count = p.Count();
    // True for the insert and for the update with folder columns. The short update ends with the
    // ID at position 21, so binding the folders there would run past its parameters.
    if (count > 22)
        for (int type = 0; type < 8; ++type) p[21 + type].SetAsInt64(FSpecialFolders[size_t(type)]);
    // The account ID is the last parameter of each of the three forms, at position 21 or 29.
    p[count - 1].SetAsInt64(FidAccount);
    Statement.ExecQuery();
}

// The field numbers follow TMailAccountList::LoadFields, where the folder columns stand at 15 to
// 22 and not at the end as in the insert. The defaults given here apply to null columns only.
void TMailAccount::LoadFromSQL(TSQL& Query) {
    const auto i32 = [&](int Column, qint32 Default) {
        return Query.Fields(Column).IsNull() ? Default : Query.Fields(Column).AsInteger();
    };
    const auto i64 = [&](int Column) { return Query.Fields(Column).IsNull() ? 0 : Query.Fields(Column).AsInt64(); };
    FidAccount = Query.Fields(0).AsInt64();
    FLastChanged = Query.Fields(1).IsNull() ? TDateTime() : Query.Fields(1).AsDateTime();
    FName = Query.Fields(2).AsUTF8String();
    FidIdentity = i64(3);
    FInProtocol = i32(4, 0);
    FInServer = Query.Fields(5).AsString();
    FInPort = i32(6, 110);
    FInSSL = i32(7, 0);
    const QString login = Query.Fields(8).AsUTF8String();
    // The first bar divides, so the password may contain further bars: "x|a|b" gives the login "x"
    // and the password "a|b". Without a bar both stay empty and MailSecrets is not asked.
    const qsizetype bar = login.indexOf(u'|');
    FInLogin = bar < 0 ? QString() : login.left(bar);
    FInPass = bar < 0 ? QString() : login.mid(bar + 1);
    FidOutServer = i64(9);
    // Read back (the connections take their time-outs from it).
    FTimeout = i32(10, 300);
    // Zero and negative values in the row are replaced as well, not just null.
    if (FTimeout <= 0) FTimeout = 300;
    FCheckStartup = i32(11, 1) == 1;
    // Undoes the packing of StoreToSQL: 15 gives 15 with FUseIdle on, -16 gives 15 with it off.
    // Null counts as 0, which means FUseIdle on and an interval of 0.
    const qint32 every = i32(12, 0);
    FUseIdle = every >= 0;
    FCheckEvery = every < 0 ? ~every : every;
    FLeaveMsg = i32(13, 7);
    FUseGlobalFolders = i32(14, 0) == 1;
    for (int type = 0; type < 8; ++type) FSpecialFolders[size_t(type)] = i64(15 + type);
    const qint32 expanded = i32(23, 1);
    FExpanded = (expanded & 1) != 0;
    FExpandedInFav = (expanded & 2) != 0;
    FIndex = i32(24, 0);
    FInReceivingAll = i32(25, 1) == 1;
    FEmptyTrashOnExit = i32(26, 0) == 1;
    // A null column is read as -31, which stands for the filter on and 30 days.
    const qint32 spam = i32(27, ~30);
    FSpamFilter = spam < 0;
    FSpamDeleteDays = spam < 0 ? ~spam : spam;
    FIconIndex = i32(28, -1);
    FTextColor = i32(29, MailColorNone);
    // An empty password behind a bar means that it may lie in MailSecrets. The password is thus
    // found in either place, whichever one is in use for writing; RelocateMailSecrets builds on
    // that.
    if (FInPass.isEmpty() && bar >= 0 && !IsPseudoMailAccount(FidAccount))
        FInPass = MailSecrets::Read(AccountDB(), MailAccountSecretKind, FidAccount, MailAccountPassKey);
    FModified = false;
    FSpecialFoldersModified = false;
    FParamSpamDays = false;
}

// With a folder ID it counts that folder alone; with 0 it counts the folders of the whole account
// with two grouped queries. Only folders already loaded receive counts.
void TMailAccount::UpdateUnreadCount(qint64 idFolder) {
    TDB& db = AccountDB();
    if (idFolder != 0) {
        TMailFolder* folder = FindFolder(idFolder);
        if (!folder) return;
        const qint32 total = db.ReadFieldAsInteger(
            QStringLiteral("select count(idMessage) from MessageView where idFolder=:P0"), idFolder);
        // A folder that does not show unread messages gets 0, without a query.
        const qint32 unread =
            folder->GetShowUnread()
                ? db.ReadFieldAsInteger(
                      QStringLiteral("select count(idMessage) from MessageView where idFolder=:P0 and Unread=1"),
                      idFolder)
                : 0;
        folder->SetCounts(total, unread);
        return;
    }
    // The unread query below returns no row for a folder without unread messages, so its old count
    // would stay if it were not reset first.
    for (qsizetype i = 0; i < FFolders->Count(); ++i) FFolders->Get(i)->SetCounts(0, 0);
    const auto grouped = [&](const QString& SQL, bool Unread) {
        TSQL& q = *db.PrepareReadSQL(SQL);
        q.Params()[0].SetAsInt64(FidAccount);
        q.ExecQuery();
        while (!q.Eof()) {
            if (TMailFolder* folder = FindFolder(q.Fields(0).AsInt64())) {
                if (Unread) folder->FUnreadCount = q.Fields(1).AsInteger();
                else folder->FTotalCount = q.Fields(1).AsInteger();
            }
            q.Next();
        }
        q.Close();
    };
    grouped(QStringLiteral("select F.idFolder,count(idMessage) from MailFolderView F left join MessageView M on "
                           "F.idFolder=M.idFolder where F.idAccount=:P0 group by F.idFolder"),
            false);
    // Folders with bit 2 set in InToday are left out and keep the 0 from the reset above.
    grouped(QStringLiteral("select F.idFolder,count(idMessage) from MailFolderView F left join MessageView M on "
                           "F.idFolder=M.idFolder where F.idAccount=:P0 and BIN_AND(InToday,2)=0 and Unread=1 "
                           "group by F.idFolder"),
            true);
}

// Tests the default identity alone, by its own and its reply address, without regard to case.
// IsOfIdentityEmail tests the others.
bool TMailAccount::IsOfEmail(const QString& AEmail) {
    const TMailIdentity* identity = GetDefIdentity();
    return identity && (AEmail.compare(identity->GetEmail(), Qt::CaseInsensitive) == 0 ||
                        AEmail.compare(identity->GetReply(), Qt::CaseInsensitive) == 0);
}

bool TMailAccount::IsOfIdentityEmail(const QString& AEmail) {
    const TMailIdentity* def = GetDefIdentity();
    TMailIdentityList& identities = GetIdentities();
    for (qsizetype i = 0; i < identities.Count(); ++i) {
        const TMailIdentity* identity = identities.Get(i);
        // The default identity is skipped by its address in memory, which is valid because
        // GetDefIdentity returns an object of this same list.
        if (identity == def) continue;
        if (AEmail.compare(identity->GetEmail(), Qt::CaseInsensitive) == 0 ||
            AEmail.compare(identity->GetReply(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The default identity is tried by every test before the others get a turn. If two identities
// share an address the default one is returned, where IndexOfIdentity alone would give the one
// added last. 0 means that none fits.
qint64 TMailAccount::FindIdentityID(const QString& AEmailAddresses) {
    const TMailIdentity* def = GetDefIdentity();
    if (def->GetFromText() == AEmailAddresses) return def->GetidIdentity();
    const TEMailAddressList list = ParseEMailAddressList(AEmailAddresses.toLower());
    if (!list.isEmpty()) {
        const TEMailAddressItem& first = list.first();
        if ((!first.Address.isEmpty() && def->GetEmail().compare(first.Address, Qt::CaseInsensitive) == 0) ||
            (!first.Name.isEmpty() && def->GetUserName().compare(first.Name, Qt::CaseInsensitive) == 0))
            return def->GetidIdentity();
    }
    TMailIdentityList& identities = GetIdentities();
    const qsizetype at = identities.IndexOfIdentity(AEmailAddresses);
    return at < 0 ? 0 : identities.Get(at)->GetidIdentity();
}

bool TMailAccount::IsOutboxEmpty() {
    // A shared Outbox may hold other accounts' messages: only those sent
    // from this account's identities count.
    TMessageList messages(AccountDB());
    messages.LoadFromFolder(GetSpecialFolders(mftOutbox));
    // A single message from one of the identities settles the answer; messages of other senders
    // are passed over.
    for (qsizetype i = 0; i < messages.Count(); ++i)
        if (GetIdentities().IndexOfIdentity(messages.Get(i)->GetFromFull()) >= 0) return false;
    return true;
}

// --- TMailAccountList ----------------------------------------------------------------

const char* const TMailAccountList::LoadFields =
    "idAccount,LastChanged,Name,idIdentity,InProtocol,InServer,InPort,InSSL,InLogin,idOutServer,Timeout,"
    "CheckStartup,CheckEvery,LeaveMsg,UseGlobalFolders,InboxFolder,OutboxFolder,SentFolder,DelFolder,DraftsFolder,"
    "TemplatesFolder,SpamFolder,ArchiveFolder,Expanded,AccountIndex,InReceivingAll,EmptyTrashOnExit,SpamFilter,"
    "IconIndex,TextColor";

TMailAccountList::~TMailAccountList() = default;

qsizetype TMailAccountList::IndexOfAccount(qint64 idAccount) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->GetidAccount() == idAccount) return i;
    return -1;
}

TMailAccount* TMailAccountList::FindAccount(qint64 idAccount) const {
    const qsizetype at = IndexOfAccount(idAccount);
    return at < 0 ? nullptr : Get(at);
}

// Searches the folders in memory only; a folder of an account whose folders are not loaded is not
// found.
TMailFolder* TMailAccountList::FindFolder(qint64 idFolder) const {
    for (const auto& account : FItems)
        if (TMailFolder* folder = account->FindFolder(idFolder)) return folder;
    return nullptr;
}

TMailAccount* TMailAccountList::AddNew() {
    FItems.push_back(std::make_unique<TMailAccount>(*this));
    return FItems.back().get();
}

// Destroys the account object together with its loaded folders and leaves the database alone;
// DeleteAccount removes the row.
void TMailAccountList::Remove(TMailAccount* Account) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == Account) {
            FItems.erase(it);
            return;
        }
}

void TMailAccountList::LoadQuery(TSQL& Query) {
    while (!Query.Eof()) {
        AddNew()->LoadFromSQL(Query);
        Query.Next();
    }
    Query.Close();
    // The spam days of an older copy's Param2 rows: the value once, moved
    // into the column by the next store.
    const QHash<qint64, QString> rows = MailAccountParam2Rows(*FDB, MailAccountSpamDaysParam);
    for (const auto& account : FItems) {
        const auto it = rows.constFind(account->FidAccount);
        // The loop runs over the accounts loaded earlier too, as Load can add to a filled list.
        // The flag keeps a second pass from overwriting days that were changed since the first.
        if (it == rows.constEnd() || account->FParamSpamDays) continue;
        // A text that is not a number gives 0.
        account->FSpamDeleteDays = it.value().toInt();
        account->FParamSpamDays = true;
        account->FModified = true;
    }
}

void TMailAccountList::LoadAll() {
    Clear();
    LoadQuery(*FDB->ExecReadSQL(
        QStringLiteral("select %1 from MailAccountView order by AccountIndex,idAccount").arg(QLatin1String(LoadFields))));
}

// With ClearList false the account is added to those present, without a check whether it is
// already there. Callers look with FindAccount first.
void TMailAccountList::Load(qint64 idAccount, bool ClearList) {
    if (ClearList) Clear();
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from MailAccountView where idAccount=:P0").arg(QLatin1String(LoadFields)));
    q.Params()[0].SetAsInt64(idAccount);
    q.ExecQuery();
    LoadQuery(q);
}

// Reads the folders of all accounts in one query and hands each row to its account, instead of one
// query per account. Folder objects held from before are gone after the Clear.
void TMailAccountList::LoadFolders() {
    if (FItems.empty()) return;
    std::vector<TMailFolderList*> lists;
    for (const auto& account : FItems) {
        account->FFolders->Clear();
        lists.push_back(account->FFolders.get());
    }
    TSQL& q = *FDB->ExecReadSQL(
        QStringLiteral("select %1,idAccount from MailFolderView").arg(FItems.front()->FFolders->FLoadFields));
    // idAccount is appended behind the folder's own columns, so the positions that the folder's
    // LoadFromSQL reads do not shift.
    const int accountColumn = q.FieldCount() - 1;
    while (!q.Eof()) {
        // Rows of accounts that are not in this list are skipped.
        if (TMailAccount* account = FindAccount(q.Fields(accountColumn).AsInt64())) {
            TMailFolderList& folders = *account->FFolders;
            auto* folder = static_cast<TMailFolder*>(
                folders.Add(std::make_unique<TMailFolder>(folders, TVexaItem::TForLoading{})));
            folder->LoadFromSQL(q);
        }
        q.Next();
    }
    q.Close();
    MailFolderApplyShowUnreadRows(*FDB, lists);
}

// Stores the accounts in one transaction. Secrets are replaced one by one along the way, so if an
// account fails, those already replaced have to be put back for every account, not just for the
// failing one.
void TMailAccountList::Store() {
    if (FItems.empty()) return;
    try {
        MailAccountInTransaction(*FDB, false, [&] {
            for (const auto& account : FItems) account->Store(true);
        });
    } catch (...) {
        for (const auto& account : FItems) account->UndoSecretWrite();
        throw;
    }
    // Comes after the commit: only now are the kept former secrets no longer needed.
    for (const auto& account : FItems) account->KeepSecretWrite();
}

// The folders of the accounts are committed together or not at all.
void TMailAccountList::StoreFolders() {
    if (FItems.empty()) return;
    MailAccountInTransaction(*FDB, false, [&] {
        for (const auto& account : FItems) account->StoreFolders(true);
    });
}

// Removes the row, the secret and the object, in that order, so a failing delete leaves the
// account in the list. No statement here touches the account's folders or identities.
void TMailAccountList::DeleteAccount(qint64 idAccount) {
    FDB->ExecWriteSQL(1, QStringLiteral("delete from MailAccountView where idAccount=:P0"), idAccount, false);
    MailSecrets::Remove(*FDB, MailAccountSecretKind, idAccount, MailAccountPassKey);
    const qsizetype at = IndexOfAccount(idAccount);
    if (at >= 0) FItems.erase(FItems.begin() + at);
}

void TMailAccountList::ForgetAccountSecret(qint64 idAccount) {
    MailSecrets::Remove(*FDB, MailAccountSecretKind, idAccount, MailAccountPassKey);
}

// Account 2 is made up in memory for each list, and Store writes no row for it. It is not meant to
// receive mail with the others, so FInReceivingAll is off.
void TMailAccountList::AddAllInboxes() {
    TMailAccount* account = AddNew();
    account->FidAccount = 2;
    account->FInReceivingAll = false;
    // Moves the account just added to the front and keeps the order of the others: A, B, New
    // becomes New, A, B.
    std::rotate(FItems.begin(), FItems.end() - 1, FItems.end());
}

// Creates account 3 with its default folders and stores both in one transaction, so there is no
// stored account without folders. On a failure the secret is put back, as in Store, but the object
// stays in the list.
void TMailAccountList::AddLocalFolders() {
    TMailAccount* account = AddNew();
    account->FidAccount = 3;
    account->FInReceivingAll = false;
    account->CreateDefaultFolders();
    try {
        MailAccountInTransaction(*FDB, false, [&] {
            account->Store(true);
            account->StoreFolders(true);
        });
    } catch (...) {
        account->UndoSecretWrite();
        throw;
    }
    account->KeepSecretWrite();
}

// Looks for account 1 in memory, then in the database, and creates and stores it with default
// folders if it is in neither. The result is therefore not null, and a call can write to the
// database.
TMailAccount* TMailAccountList::GetGlobalFolders() {
    if (TMailAccount* account = FindAccount(1)) return account;
    // Does not clear the list, so pointers to the other accounts stay valid.
    Load(1, false);
    if (TMailAccount* account = FindAccount(1)) {
        if (account->FFolders->Count() == 0) account->LoadFolders();
        return account;
    }
    TMailAccount* account = AddNew();
    account->FidAccount = 1;
    account->CreateDefaultFolders();
    account->Store(false);
    account->StoreFolders(false);
    return account;
}

// Takes the stored default, loading it into this list if needed; then the first account with an ID
// above 2, which passes over accounts 1 and 2; then the last of the list. Null only if the list is
// empty after that.
TMailAccount* TMailAccountList::GetDefAccount() {
    // The outer select makes sure that the account row still exists, so the ID of a deleted
    // account is not returned.
    const qint64 id = FDB->ReadFieldAsInt64(
        QStringLiteral("select idAccount from MailAccountView where idAccount=(select MailDefAccount from ParamView)"));
    if (id != 0) {
        if (TMailAccount* account = FindAccount(id)) return account;
        Load(id, false);
        if (TMailAccount* account = FindAccount(id)) return account;
    }
    if (FItems.empty()) return nullptr;
    for (const auto& account : FItems)
        if (account->FidAccount > 2) return account.get();
    return FItems.back().get();
}

// Sums the counts held by the loaded folders and queries nothing, so it is as current as the last
// UpdateUnreadCount. Only folders of the Inbox type count.
qint32 TMailAccountList::AllInboxesTotalCount() const {
    qint32 sum = 0;
    for (const auto& account : FItems)
        for (qsizetype i = 0; i < account->FFolders->Count(); ++i)
            if (account->FFolders->Get(i)->GetFolderType() == mftInbox) sum += account->FFolders->Get(i)->TotalCount();
    return sum;
}

qint32 TMailAccountList::AllInboxesUnreadCount() const {
    qint32 sum = 0;
    for (const auto& account : FItems)
        for (qsizetype i = 0; i < account->FFolders->Count(); ++i)
            if (account->FFolders->Get(i)->GetFolderType() == mftInbox)
                sum += account->FFolders->Get(i)->UnreadCount();
    return sum;
}

// Lower-case addresses joined by commas, with no blanks between. The identities of each account
// are loaded on the way if they were not yet.
QString TMailAccountList::GetPartEMails() {
    QStringList addresses;
    for (const auto& account : FItems) {
        TMailIdentityList& identities = account->GetIdentities();
        for (qsizetype i = 0; i < identities.Count(); ++i) addresses << identities.Get(i)->GetEmail().toLower();
    }
    return addresses.join(u',');
}

// Marks the accounts so that Store writes each of them again, which puts the password where
// MailSecrets::InRow now says. The flag is set directly, so LastChanged stays as it was. Pseudo
// accounts are not marked here.
void TMailAccountList::RelocateSecrets() {
    for (const auto& account : FItems)
        if (!IsPseudoMailAccount(account->FidAccount)) account->FModified = true;
    Store();
}

// Has to load before it stores: loading finds a password in either place, storing then writes it
// to the one in use. The SMTP servers get the same treatment.
void RelocateMailSecrets(TDB& DB) {
    TMailAccountList accounts(DB);
    accounts.LoadAll();
    accounts.RelocateSecrets();
    TMailSMTPServerList servers(DB);
    servers.LoadAll();
    servers.RelocateSecrets();
}

// --- TMailFolderView ----------------------------------------------------------------

TMailFolderView::TMailFolderView(TDB& DB) : TView(DB, 7), FAccounts(DB) {}

TMailFolderView::~TMailFolderView() = default;

void TMailFolderView::LoadFolders() {
    FAccounts.LoadFolders();
    Sort();
}

qint32 TMailFolderView::FavoritesCount() const {
    qint32 count = 0;
    for (qsizetype i = 0; i < FAccounts.Count(); ++i) count += FAccounts.Get(i)->FavoritesCount();
    return count;
}

// Orders the folders of each account by level, then by index, so a folder comes after those of
// lower levels. The sort works on a separate vector, and the list is brought into that order
// afterwards by exchanges.
void TMailFolderView::Sort() {
    for (qsizetype a = 0; a < FAccounts.Count(); ++a) {
        TMailFolderList& folders = FAccounts.Get(a)->Folders();
        std::vector<std::pair<int, TMailFolder*>> order;
        for (qsizetype i = 0; i < folders.Count(); ++i) order.emplace_back(folders.Get(i)->GetLevel(), folders.Get(i));
        std::stable_sort(order.begin(), order.end(), [](const auto& A, const auto& B) {
            if (A.first != B.first) return A.first < B.first;
            return A.second->Index() < B.second->Index();
        });
        for (qsizetype i = 0; i < qsizetype(order.size()); ++i) {
            // Positions before i are final, so the folder wanted is at i or behind it. To turn A,
            // B, C into C, A, B: C is at 2 and is exchanged with A, giving C, B, A; then A is at 2
            // and is exchanged with B.
            const qsizetype at = folders.IndexOf(order[size_t(i)].second);
            if (at != i) folders.Exchange(i, at);
        }
    }
}

// --- Lookups of the default account ------------------------------------------------------

namespace {

// The module switch is tested first, so a disabled mail module does not touch the connection.
bool MailAccountUsable(TDB& DB) {
    return ModuleEnabled[miMail].load() && DB.Connected();
}

} // namespace

// Returns the stored default, or picks one and stores it, so this lookup can write to the
// database. 0 means that mail cannot be used or that there is no account.
qint64 GetDefAccountID(TDB& DB) {
    if (!MailAccountUsable(DB)) return 0;
    const qint64 stored = DB.ReadFieldAsInt64(
        QStringLiteral("select idAccount from MailAccountView where idAccount=(select MailDefAccount from ParamView)"));
    if (stored != 0) return stored;
    TMailAccountList accounts(DB);
    accounts.LoadAll();
    if (accounts.Count() == 0) return 0;
    qint64 id = accounts.Get(0)->GetidAccount();
    // Account 1 holds the global folders and is taken only if it is the sole account. With the IDs
    // 1 and 250 in list order, 250 becomes the default.
    if (id == 1 && accounts.Count() > 1) id = accounts.Get(1)->GetidAccount();
    if (id != 0) DB.ExecWriteSQL(1, QStringLiteral("update ParamView set MailDefAccount=:P0"), id, false);
    return id;
}

// For sending, an account with a protocol other than 0 also needs an Outbox folder; protocol 0
// passes without one.
bool MailModelHasAccount(TDB& DB, bool ForSending) {
    if (!MailAccountUsable(DB)) return false;
    const qint64 id = GetDefAccountID(DB);
    if (id == 0) return false;
    TMailAccountList accounts(DB);
    accounts.Load(id, true);
    const TMailAccount* account = accounts.FindAccount(id);
    if (!account) return false;
    return !ForSending || account->GetInProtocol() == 0 || account->GetSpecialFolders(mftOutbox) != 0;
}

// Both outputs are cleared first and stay empty whenever the result is false. An identity without
// an e-mail address counts as none.
bool GetDefFromAddress(TDB& DB, QString& Name, QString& Address) {
    Name.clear();
    Address.clear();
    const qint64 id = GetDefAccountID(DB);
    if (id == 0) return false;
    TMailAccountList accounts(DB);
    accounts.Load(id, true);
    TMailAccount* account = accounts.FindAccount(id);
    if (!account) return false;
    TMailIdentityList& identities = account->GetIdentities();
    // Looks the identity up in the list instead of calling GetDefIdentity, which would add an
    // empty one where none exists. If the ID leads nowhere, the first identity of the account
    // serves.
    TMailIdentity* identity = identities.FindIdentity(account->GetidIdentity());
    if (!identity && identities.Count() > 0) identity = identities.Get(0);
    if (!identity || identity->GetEmail().isEmpty()) return false;
    Name = identity->GetUserName().trimmed();
    Address = identity->GetEmail().trimmed();
    return true;
}

// Three kinds of result: 0 for a blank message ID, -1 if no message was found, otherwise the ID of
// the message. Callers have to test for more than 0, not just for other than 0.
qint64 FindOwnMessage(TDB& DB, const QString& MessageID, qint64 idAccount) {
    if (MessageID.trimmed().isEmpty()) return 0;
    // The folder test takes the Outbox, Sent and Drafts folders of every account, so a message of
    // this account is also found in a folder that belongs to another one.
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral(
        "select idMessage from MessageView where idMessageStr=:P0 and idAccount=:P1 and (idFolder in(select "
        "OutboxFolder from MailAccountView) or idFolder in(select SentFolder from MailAccountView) or idFolder "
        "in(select DraftsFolder from MailAccountView))"));
    q.Params()[0].SetAsString(MessageID);
    DB.EncodeParam(q.Params()[0]);
    q.Params()[1].SetAsInt64(idAccount);
    q.ExecQuery();
    const qint64 id = q.Eof() ? -1 : q.Fields(0).AsInt64();
    q.Close();
    return id;
}

// False means either that messages are waiting or that the account does not exist.
bool AccountOutboxEmpty(TDB& DB, qint64 idAccount) {
    TMailAccountList accounts(DB);
    accounts.Load(idAccount, true);
    TMailAccount* account = accounts.FindAccount(idAccount);
    return account && account->IsOutboxEmpty();
}

// Updates the row of this name and parent, or inserts it if there was none. Text2 is set to null
// in both cases, so no older value stays beside the new one. The text is stored as UTF-8 bytes,
// the form that MailAccountParam2Rows decodes.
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

// --- Seams of the item model --------------------------------------------------------------

namespace {

// The newest row of one statement for each address; the latest wins.
void MailAccountNewest(TDB& DB, const QString& SQL, const QStringList& Addresses, TDateTime& Date, qint64& ID) {
    // Date and ID are both input and output: a row replaces them only if its date is later than
    // the one passed in. If two addresses have the same newest date, the one tested first keeps
    // its message.
    for (const QString& address : Addresses) {
        TSQL& q = *DB.PrepareReadSQL(SQL);
        q.Params()[0].SetAsString(address);
        q.ExecQuery();
        // Without a row or without a date the address is passed over.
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

// The address test of the last-mail look-up: 5 to 200 characters without
// ":", read up to a control character or a blank after an "@"; the last
// "@" read is followed later by a "." that is not the last character.
bool LooksLikeEMailAddress(const QString& Text) {
    // The length limits and the ban on ":" are tested on the whole text, before the reading is cut
    // short at a blank.
    if (Text.size() < 5 || Text.size() > 200 || Text.contains(u':')) return false;
    qsizetype end = 0;
    bool at = false;
    while (end < Text.size()) {
        const QChar c = Text.at(end);
        // A blank ends the reading only behind an "@", so a name in front of the address does no
        // harm, while words after the address are cut off.
        if (c.unicode() < 32 || (c == u' ' && at)) break;
        if (c == u'@') at = true;
        ++end;
    }
    const QString read = Text.left(end);
    const qsizetype lastAt = read.lastIndexOf(u'@');
    if (lastAt < 0) return false;
    const qsizetype dot = read.indexOf(u'.', lastAt + 1);
    return dot > lastAt && dot < read.size() - 1;
}

void MailAccountLastMailDates(TDB& DB, TVexaItem& Item, TDateTime& LastSent, TDateTime& LastReceived,
                              qint64& SentMessage, qint64& ReceivedMessage) {
    // Items other than contacts leave the four outputs as the caller set them.
    auto* contact = dynamic_cast<TContact*>(&Item);
    if (!contact) return;
    // Every enabled field whose text reads as an address, whatever its kind.
    QStringList addresses;
    const TContactFieldList& fields = contact->GetList().Fields();
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const QString text = contact->GetField(i);
        if (LooksLikeEMailAddress(text)) addresses << text.toLower();
    }
    // The same address may stand in several fields; sorted and without duplicates, each one is
    // queried once.
    addresses.sort();
    addresses.removeDuplicates();
    if (addresses.isEmpty()) return;
    // Address rows of type 0 lead to the received date, those with a higher type to the sent date
    // below.
    MailAccountNewest(DB,
                      QStringLiteral("select first 1 E.idMessage,Received from MessageEmailView E left join MessageView M "
                                     "on M.idMessage=E.idMessage where Email=:P0 and EmailType=0 order by Received desc"),
                      addresses, LastReceived, ReceivedMessage);
    MailAccountNewest(DB,
                      QStringLiteral("select first 1 E.idMessage,Sent from MessageEmailView E left join MessageView M "
                                     "on M.idMessage=E.idMessage where Email=:P0 and EmailType>0 order by Sent desc"),
                      addresses, LastSent, SentMessage);
}

qint64 MailAccountMessageSize(TDB& DB, qint64 idMessage) {
    return DB.ReadFieldAsInt64(QStringLiteral("select MsgSize from MessageView where idMessage=:P0"), idMessage);
}

QString MailModelAccountEMails(TDB& DB) {
    TMailAccountList accounts(DB);
    accounts.LoadAll();
    return accounts.GetPartEMails();
}

} // namespace

// Connects the item model with the mail code: it is given function pointers and lambdas to call,
// and so needs no knowledge of the classes here. What is registered has to stay valid as long as
// the callbacks can be used, which free functions do.
void InstallMailModel() {
    SetMailAccountCheck(&MailModelHasAccount);
    SetForeignOrganizerCheck(&MailIsForeignOrganizer);
    SetAccountEMailsReaders([](TDB& DB) { return MailModelAccountEMails(DB); },
                            [](TDB& DB, QString& Name, QString& Address) { return GetDefFromAddress(DB, Name, Address); });
    SetMailPickModel(&MailPickModel());
    SetLastMailDatesReader(&MailAccountLastMailDates);
    SetMessageSizeReader(&MailAccountMessageSize);
    SetTemplateMessageCheck(&MailIsTemplateMessage);
    InstallMessageSeams();
}

// Creates and sorts the default folders in memory, then stores folders and account in one
// transaction. DB has to be the database of the account's list, because the stores run their
// statements on AccountDB() and count on the transaction opened here.
void TMailAccount::StoreDefaultFolders(TDB& DB) {
    CreateDefaultFolders();
    SortFolders();
    TWriteTransaction tr(DB);
    StoreFolders(true);
    Store(true);
    tr.Commit();
}
