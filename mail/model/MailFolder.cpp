/*
 * Keeps mail folders as an in-memory tree and moves them between that tree and the table view
 * MailFolderView. Folders refer to their parent by id, and the walks up or down the tree look
 * these ids up in the owning list. A folder's role is not stored with it: it follows from the
 * account's role slots, and the displayed name and the sort order depend on it. Setters change
 * memory only and mark the folder, and Store later writes the marked ones in write transaction 1.
 * Deleting a folder writes to the database at once.
 */
#include "mail/model/MailFolder.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"

#include <QSet>

namespace {

constexpr int MailRoleNamesText = 6000;

// Indexed by folder type, so the order must match the role numbers 0 to 7. DeleteFolder puts these
// names into its SQL text, since a column name cannot be a bound parameter.
const char* const MailRoleColumns[8] = {"InboxFolder",  "OutboxFolder",    "SentFolder", "DelFolder",
                                        "DraftsFolder", "TemplatesFolder", "SpamFolder", "ArchiveFolder"};

// Shares its parameter order with the insert below: P0 to P11 are the same columns and P12 is the
// folder id. StoreToSQL binds either statement with one set of assignments, so a new column has to
// go into both texts at the same place.
const QString& MailFolderStoreUpdate() {
    static const QString sql = QStringLiteral(
        "update MailFolderView set idParent=:P0,idAccount=:P1,LastChanged=:P2,Name=:P3,FolderIndex=:P4,"
        "Expanded=:P5,SyncType=:P6,InToday=:P7,NoInferiors=:P8,DeleteDays=:P9,IconIndex=:P10,TextColor=:P11 "
        "where idFolder=:P12");
    return sql;
}

const QString& MailFolderStoreInsert() {
    static const QString sql = QStringLiteral(
        "insert into MailFolderView (idParent,idAccount,LastChanged,Name,FolderIndex,Expanded,SyncType,InToday,"
        "NoInferiors,DeleteDays,IconIndex,TextColor,idFolder) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,"
        ":P10,:P11,:P12)");
    return sql;
}

// Runs Step in write transaction 1, started and committed here unless the
// caller holds it; a failure rolls back what was started here.
template <class F> void MailFolderInTransaction(TDB& DB, bool InTransaction, F Step) {
    if (InTransaction) {
        Step();
        return;
    }
    TWriteTransaction tr(DB);
    Step();
    tr.Commit();
}

} // namespace

// Empty for any type outside 0 to 7, such as that of a folder without a role.
QString MailRoleColumn(int FolderType) {
    if (FolderType < 0 || FolderType > 7) return QString();
    return QString::fromLatin1(MailRoleColumns[FolderType]);
}

// The role number is also the item's position within language text 6000, so type 3 shows item 3.
QString MailRoleName(int FolderType) {
    if (FolderType < 0 || FolderType > 7) return QString();
    return GetLangStrItem(MailRoleNamesText, FolderType);
}

// --- TMailFolder -----------------------------------------------------------

TMailFolder::TMailFolder(TMailFolderList& List) : TVexaItem(List, itMailFolder) {}

// Leaves the folder to be filled by LoadFromSQL or LoadFromRow, which the list calls right after
// adding it.
TMailFolder::TMailFolder(TMailFolderList& List, TForLoading) : TVexaItem(List, TForLoading{}) {}

TMailFolderList& TMailFolder::FolderList() const {
    return static_cast<TMailFolderList&>(List());
}

// An equal value returns before Stamp, so setting what is already there does not mark the folder
// for the next Store.
template <class T> void TMailFolder::Change(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    Stamp();
}

// Silently keeps the old parent when the new one lies below this folder, because that would close
// a cycle. With A above B, making B the parent of A finds that B has the parent A and returns. A
// parent that is not in the list cannot be checked and is accepted.
void TMailFolder::SetidParent(qint64 ID) {
    if (ID == FidParent) return;
    if (ID != 0 && ID != FidItem) {
        const qsizetype at = FList->IndexOfItem(ID);
        if (at >= 0 && FolderList().Get(at)->HasParent(FidItem)) return;
    }
    FidParent = ID;
    // FParent belongs to the former id and must not outlive it.
    FParent = nullptr;
    Stamp();
}

// Looks the parent up by id on each call. Null means top level, a folder naming itself as parent,
// or a parent that is not in this list, so callers cannot take null as proof of a top-level
// folder.
TMailFolder* TMailFolder::ParentInList() const {
    if (FidParent == 0 || FidParent == FidItem) return nullptr;
    const qsizetype at = FList->IndexOfItem(FidParent);
    return at < 0 ? nullptr : FolderList().Get(at);
}

TMailAccount* TMailFolder::Account() const {
    return FolderList().Account();
}

TMailAccountBase* TMailFolder::GetAccount() const {
    return Account();
}

// True for the container folder and for an INBOX directly inside it. The comparisons use the
// stored FSubject on purpose: GetName asks GetFolderType, which asks this method, so calling
// GetName here would recurse without end.
bool TMailFolder::IsGmailFolder() const {
    if (FSubject == QLatin1String("[Gmail]") || FSubject == QLatin1String("[Google Mail]")) return true;
    if (FSubject != QLatin1String("INBOX")) return false;
    const TMailFolder* parent = ParentInList();
    return parent && (parent->FSubject == QLatin1String("[Gmail]") ||
                      parent->FSubject == QLatin1String("[Google Mail]"));
}

// The Gmail check comes first and wins over a role slot. If two slots held the same folder, the
// lower role number would be returned.
int TMailFolder::GetFolderType() const {
    if (IsGmailFolder()) return mftGmailContainer;
    if (const TMailAccount* account = Account())
        for (int type = 0; type < 8; ++type)
            if (account->GetSpecialFolders(type) == FidItem) return type;
    return mftNone;
}

// The role of the folder itself or of its nearest ancestor that has one, so a plain folder two
// levels below the spam folder still reports the spam role. Without such an ancestor it is the
// type of the last folder reached.
int TMailFolder::GetHighFolderType() const {
    // Bounded: rows of an old copy may hold a parent cycle.
    const TMailFolder* folder = this;
    int type = GetFolderType();
    for (qsizetype steps = 0; folder && steps <= FList->Count(); ++steps) {
        type = folder->GetFolderType();
        if (type >= 0) return type;
        folder = folder->ParentInList();
    }
    return type;
}

// A role folder shows the language text of its role, while FSubject keeps the stored name for use
// once the role is gone.
QString TMailFolder::GetName() const {
    const int type = GetFolderType();
    return type >= 0 ? MailRoleName(type) : FSubject;
}

void TMailFolder::SetName(const QString& Value) {
    // Compared with the displayed name too: handing back the unchanged name of a role folder would
    // otherwise store the translated text as its own name.
    if (Value == GetName() || Value == FSubject) return;
    FSubject = Value;
    Stamp();
}

// Number of listed ancestors: 0 at the top, 2 for C in A\B\C. Direct children of the Gmail
// container or of its INBOX count as top level. A parent cycle that leads back to this folder also
// gives 0.
int TMailFolder::GetLevel() {
    int level = 0;
    const TMailFolder* folder = ParentInList();
    if (folder && folder->IsGmailFolder()) return 0;
    for (qsizetype steps = 0; folder && steps < FList->Count(); ++steps) {
        if (folder == this) return 0;
        ++level;
        folder = folder->ParentInList();
    }
    return level;
}

// The path of the parent, without the folder's own name. For C in A\B\C the loop prepends "B\",
// then "A\", and the result is "\A\B\". If A is missing from the list, "B\" comes back without the
// leading backslash, and with no listed parent at all the text is empty.
QString TMailFolder::GetPath() {
    if (FidParent == 0) return QStringLiteral("\\");
    // The parent's path, its name and "\", walked upwards at most once per
    // folder of the list; a missing ancestor leaves the path without its top.
    QString path;
    const TMailFolder* folder = ParentInList();
    if (!folder) return QString();
    for (qsizetype steps = 0; steps < FList->Count(); ++steps) {
        path.prepend(folder->GetName() + u'\\');
        if (folder->FidParent == 0) break;
        const TMailFolder* up = folder->ParentInList();
        if (!up) return path;
        if (up == this) break;
        folder = up;
    }
    return u'\\' + path;
}

// The parent as the user sees it, with the Gmail container hidden: its children have none, and
// children of the INBOX inside it are given the account's Inbox role folder. ParentInList gives
// the stored relation instead.
TMailFolder* TMailFolder::GetParentFolder() const {
    TMailFolder* parent = ParentInList();
    if (!parent) return nullptr;
    if (parent->IsGmailFolder()) {
        if (parent->FSubject != QLatin1String("INBOX")) return nullptr;
        const TMailAccount* account = Account();
        return account ? account->FindFolder(account->GetSpecialFolders(mftInbox)) : nullptr;
    }
    return parent;
}

// True when the id is a parent at any height. The id is compared before the parent is looked up,
// so it matches even if that parent is not listed. As top-level folders have parent 0,
// HasParent(0) is true for every folder whose chain reaches the top.
bool TMailFolder::HasParent(qint64 AidParent) const {
    const TMailFolder* folder = this;
    for (qsizetype steps = 0; folder && steps <= FList->Count(); ++steps) {
        if (folder->FidParent == AidParent) return true;
        folder = folder->ParentInList();
        if (folder == this) return false;
    }
    return false;
}

// The spam folder takes its days from the account, not from its own field.
qint32 TMailFolder::GetDeleteDays() const {
    const TMailAccount* account = Account();
    if (account && GetFolderType() == mftSpam) return account->GetSpamDeleteDays();
    return FDeleteDays;
}

// For the spam folder the value goes to the account as well, since GetDeleteDays reads it there.
void TMailFolder::SetDeleteDays(qint32 Value) {
    if (TMailAccount* account = Account(); account && GetFolderType() == mftSpam) account->SetSpamDeleteDays(Value);
    Change(FDeleteDays, Value);
}

void TMailFolder::SetAutoArchive(bool Value) {
    Change(FAutoArchive, Value);
}

void TMailFolder::SetShowUnread(bool Value) {
    // The walk below runs even when this folder already has the value, so subfolders that differ
    // are brought into line.
    Change(FShowUnread, Value);
    // Every direct child, each reaching its own; the visited set guards
    // against parent cycles in old rows.
    QList<TMailFolder*> todo{this};
    QSet<const TMailFolder*> seen{this};
    while (!todo.isEmpty()) {
        const TMailFolder* folder = todo.takeFirst();
        for (qsizetype i = 0; i < FList->Count(); ++i) {
            TMailFolder* child = FolderList().Get(i);
            if (child->FidParent != folder->FidItem || seen.contains(child)) continue;
            seen.insert(child);
            // Change instead of the setter: the queue already reaches the grandchildren, and the
            // setter would walk each subtree again.
            child->Change(child->FShowUnread, Value);
            todo << child;
        }
    }
}

void TMailFolder::SetExpanded(bool Value) {
    Change(FExpanded, Value);
}

void TMailFolder::SetFavorite(bool Value) {
    Change(FFavorite, Value);
}

// Keeps the tree consistent around negative values. Leaving a negative value lifts the negative
// ancestors to 0, up to the first one that is not negative. Going from 0 or more to a negative
// value sets the whole subtree to -1. Relatives are therefore marked too, and storing only this
// folder would leave their rows behind.
void TMailFolder::SetSyncType(qint32 Value) {
    if (Value == FSyncType) return;
    // The spreading walks are bounded by the visited folders (parent cycles).
    if (FSyncType < 0) {
        QSet<const TMailFolder*> seen{this};
        TMailFolder* parent = ParentInList();
        while (parent && !seen.contains(parent) && parent->FSyncType < 0) {
            seen.insert(parent);
            parent->FSyncType = 0;
            parent->Stamp();
            parent = parent->ParentInList();
        }
    } else if (Value < 0) {
        QList<TMailFolder*> todo{this};
        QSet<const TMailFolder*> seen{this};
        while (!todo.isEmpty()) {
            const TMailFolder* folder = todo.takeFirst();
            for (qsizetype i = 0; i < FList->Count(); ++i) {
                TMailFolder* child = FolderList().Get(i);
                if (child->FidParent != folder->FidItem || seen.contains(child)) continue;
                seen.insert(child);
                child->Change(child->FSyncType, qint32(-1));
                todo << child;
            }
        }
    }
    FSyncType = Value;
    Stamp();
}

void TMailFolder::SetIconIndex(qint32 Value) {
    Change(FIconIndex, Value);
}

void TMailFolder::SetInToday(bool Value) {
    Change(FInToday, Value);
}

void TMailFolder::SetSystemFolder(bool Value) {
    Change(FSystemFolder, Value);
}

void TMailFolder::SetTextColor(qint32 Value) {
    Change(FTextColor, Value);
}

void TMailFolder::SetNoInferiors(bool Value) {
    Change(FNoInferiors, Value);
}

bool TMailFolder::HasFavSubFolder() const {
    for (qsizetype i = 0; i < FList->Count(); ++i) {
        const TMailFolder* folder = FolderList().Get(i);
        if (folder != this && folder->FFavorite && folder->HasParent(FidItem)) return true;
    }
    return false;
}

bool TMailFolder::HasSysSubFolder() const {
    for (qsizetype i = 0; i < FList->Count(); ++i) {
        const TMailFolder* folder = FolderList().Get(i);
        if (folder != this && folder->HasParent(FidItem) && folder->GetFolderType() >= 0) return true;
    }
    return false;
}

// Direct children only, compared by displayed name and case-sensitively, so a role folder collides
// by its translated name. ExcludeID leaves one folder out of the check.
bool TMailFolder::HasSubFolder(const QString& Name, qint64 ExcludeID) const {
    for (qsizetype i = 0; i < FList->Count(); ++i) {
        const TMailFolder* folder = FolderList().Get(i);
        if (folder != this && folder->FidParent == FidItem && folder->FidItem != ExcludeID &&
            folder->GetName() == Name)
            return true;
    }
    return false;
}

QList<TMailFolderBase*> TMailFolder::SubFolders(bool DirectOnly) const {
    QList<TMailFolderBase*> result;
    for (qsizetype i = 0; i < FList->Count(); ++i) {
        TMailFolder* folder = FolderList().Get(i);
        if (folder == this) continue;
        if (DirectOnly ? folder->FidParent == FidItem : folder->HasParent(FidItem)) result << folder;
    }
    return result;
}

void TMailFolder::StoreFolderList(bool InTransaction) {
    FolderList().Store(InTransaction);
}

// Takes over a value from the old Param2 row. FModified is set directly so that the next Store
// runs, writes the value into the folder's column and deletes the old row.
void TMailFolder::TakeOldShowUnread(bool Value) {
    FShowUnread = Value;
    FOldShowUnread = true;
    FModified = true;
}

void TMailFolder::Store(bool InTransaction) {
    if (!FModified && !FUserDataModified) return;
    TDB& db = DB();
    MailFolderInTransaction(db, InTransaction, [&] {
        // Deleted in the same transaction that writes the column, so a rollback cannot lose the
        // setting from both places.
        if (FOldShowUnread) {
            TSQL& del =
                *db.PrepareWriteSQL(1, QStringLiteral("delete from Param2View where Name=:P0 and idParent=:P1"));
            del.Params()[0].SetAsString(QStringLiteral("MailShowUnread"));
            db.EncodeParam(del.Params()[0]);
            del.Params()[1].SetAsInt64(FidItem);
            del.ExecQuery();
        }
        // A folder never stored is inserted: a row of its drawn identifier
        // (24 random bits) is another folder, perhaps another account's,
        // which an update would take over with its messages.
        const bool fresh = !FIsStored && FFreshID != 0 && FidItem == FFreshID;
        const auto insert = [&] {
            TSQL& sql = *db.PrepareWriteSQL(1, MailFolderStoreInsert());
            for (int draw = 0;; ++draw) {
                try {
                    // Binds all parameters anew on each round, so a retry uses the id the folder
                    // holds at that moment.
                    StoreToSQL(sql);
                    return;
                } catch (const std::exception& Error) {
                    FModified = true;
                    // Only a fresh folder may try again; a folder with an established id passes
                    // the error on, as other rows may refer to that id.
                    if (!fresh || !DrawAgainAfter(Error, draw)) throw;
                }
            }
        };
        if (fresh) {
            insert();
        } else {
            TSQL& update = *db.PrepareWriteSQL(1, MailFolderStoreUpdate());
            StoreToSQL(update);
            // No row with this id exists, so the folder is inserted under the id it has.
            if (update.RowsAffected() == 0) insert();
        }
    });
    // Reached only when the steps above did not throw. After a failure the old row is still due
    // for deletion at the next Store.
    FOldShowUnread = false;
    FIsStored = true;
}

void TMailFolder::StoreToSQL(TSQL& Statement) {
    const TMailAccount* account = Account();
    auto& p = Statement.Params();
    p[0].SetAsInt64(FidParent);
    p[1].SetAsInt64(account ? account->GetidAccount() : 0);
    p[2].SetAsDateTime(FLastChanged);
    p[3].SetAsUTF8String(FSubject);
    p[4].SetAsInteger(FIndex);
    p[5].SetAsInteger(FExpanded ? 1 : 0);
    p[6].SetAsInteger(FSyncType);
    // Three flags in one column: 1 for InToday, 2 for ShowUnread switched off, 4 for Favorite. A
    // favorite in Today with ShowUnread off is stored as 1+2+4 = 7. Bit 2 is inverted so that 0,
    // also used for null, means ShowUnread is on.
    p[7].SetAsInteger((FInToday ? 1 : 0) | (FShowUnread ? 0 : 2) | (FFavorite ? 4 : 0));
    p[8].SetAsInteger((FNoInferiors ? 1 : 0) | (FSystemFolder ? 2 : 0));
    // The sign carries FAutoArchive: 30 days are stored as -30 with it and as 30 without it.
    p[9].SetAsInteger(FAutoArchive ? -FDeleteDays : FDeleteDays);
    p[10].SetAsInteger(FIconIndex);
    p[11].SetAsInteger(FTextColor);
    p[12].SetAsInt64(FidItem);
    Statement.ExecQuery();
    FModified = false;
    FUserDataModified = false;
}

// Reads the columns by position, so FLoadFields must list them in this order, with the id first
// and not last as in the store statements. Null columns get defaults, for example Expanded 1,
// SyncType 4 and IconIndex -1.
void TMailFolder::LoadFromSQL(TSQL& Query) {
    TMailFolderRow row;
    const auto i32 = [&](int Column, qint32 Default) {
        return Query.Fields(Column).IsNull() ? Default : Query.Fields(Column).AsInteger();
    };
    row.idFolder = Query.Fields(0).AsInt64();
    row.idParent = Query.Fields(1).IsNull() ? 0 : Query.Fields(1).AsInt64();
    row.LastChanged = Query.Fields(2).IsNull() ? TDateTime() : Query.Fields(2).AsDateTime();
    row.Name = Query.Fields(3).AsUTF8String();
    row.FolderIndex = i32(4, 0);
    row.Expanded = i32(5, 1);
    row.SyncType = i32(6, 4);
    row.InToday = i32(7, 0);
    row.NoInferiors = i32(8, 0);
    row.DeleteDays = i32(9, 0);
    row.IconIndex = i32(10, -1);
    row.TextColor = i32(11, MailColorNone);
    LoadFromRow(row);
}

// Assigns the fields directly, because the setters would stamp the folder and SetSyncType and
// SetShowUnread would also change relatives loaded before it. The flag bits are unpacked as
// StoreToSQL packs them.
void TMailFolder::LoadFromRow(const TMailFolderRow& Row) {
    SetidItem(Row.idFolder);
    FidParent = Row.idParent;
    FParent = nullptr;
    FLastChanged = Row.LastChanged;
    FSubject = Row.Name;
    FIndex = Row.FolderIndex;
    FExpanded = Row.Expanded == 1;
    FSyncType = Row.SyncType;
    FInToday = (Row.InToday & 1) != 0;
    FShowUnread = (Row.InToday & 2) == 0;
    FFavorite = (Row.InToday & 4) != 0;
    FNoInferiors = (Row.NoInferiors & 1) != 0;
    FSystemFolder = (Row.NoInferiors & 2) != 0;
    FAutoArchive = Row.DeleteDays <= 0;
    FDeleteDays = Row.DeleteDays < 0 ? -Row.DeleteDays : Row.DeleteDays;
    FIconIndex = Row.IconIndex;
    FTextColor = Row.TextColor;
    FOldShowUnread = false;
    LoadDone();
}

// --- TMailFolderList -----------------------------------------------------------

TMailFolderList::TMailFolderList(TDB& DB, TMailAccount* Account)
    : TVexaItemList(DB, itMailFolder), FAccount(Account) {}

TMailFolder* TMailFolderList::AddNew() {
    auto folder = std::make_unique<TMailFolder>(*this);
    // Count is taken before the folder is added, so the new one gets the index after the last: 0
    // in an empty list, 5 in a list of five.
    folder->SetIndex(qint32(Count()));
    return static_cast<TMailFolder*>(Add(std::move(folder)));
}

TMailFolder* TMailFolderList::AddLoaded(const TMailFolderRow& Row) {
    auto* folder = static_cast<TMailFolder*>(Add(std::make_unique<TMailFolder>(*this, TVexaItem::TForLoading{})));
    folder->LoadFromRow(Row);
    return folder;
}

TMailFolder* TMailFolderList::FindFolder(qint64 idFolder) const {
    const qsizetype at = IndexOfItem(idFolder);
    return at < 0 ? nullptr : Get(at);
}

void TMailFolderList::Load(qint64 idAccount) {
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select %1 from MailFolderView where idAccount=:P0").arg(FLoadFields));
    q.Params()[0].SetAsInt64(idAccount);
    q.ExecQuery();
    LoadFromSQL(q);
}

// Replaces the content of the list, so folder pointers obtained earlier must not be used
// afterwards. It also closes the query.
void TMailFolderList::LoadFromSQL(TSQL& Query) {
    Clear();
    while (!Query.Eof()) {
        auto* folder = static_cast<TMailFolder*>(Add(std::make_unique<TMailFolder>(*this, TVexaItem::TForLoading{})));
        folder->LoadFromSQL(Query);
        Query.Next();
    }
    Query.Close();
}

void TMailFolderList::Store(bool InTransaction) {
    if (Count() == 0) return;
    MailFolderInTransaction(DB(), InTransaction, [&] {
        // The transaction is already open here, hence true. Unmodified folders return at once
        // without a statement.
        for (qsizetype i = 0; i < Count(); ++i) Get(i)->Store(true);
    });
}

// Works in two stages: a folder already below Deleted Items is removed for good, and any other
// folder is moved there. An id that is not in the list does nothing.
void TMailFolderList::DeleteFolder(qint64 idFolder) {
    TMailFolder* folder = FindFolder(idFolder);
    if (!folder) return;
    TDB& db = DB();
    const qint64 trash = FAccount ? FAccount->GetSpecialFolders(mftDeletedItems) : 0;
    // The test for 0 is needed because HasParent(0) holds for ordinary folders too; without it an
    // account lacking a Deleted Items folder would lose folders at once.
    if (trash != 0 && folder->HasParent(trash)) {
        MailFolderInTransaction(db, false, [&] {
            TSQL& del = *db.PrepareWriteSQL(1, QStringLiteral("delete from MailFolderView where idFolder=:P0"));
            del.Params()[0].SetAsInt64(idFolder);
            del.ExecQuery();
        });
        QSet<const TVexaItem*> gone{folder};
        // Collects the subfolders before anything is removed, as HasParent needs the folders in
        // between to be listed still.
        for (qsizetype i = 0; i < Count(); ++i)
            if (Get(i)->HasParent(idFolder)) gone.insert(Get(i));
        Delete(gone);
        return;
    }
    folder->FidParent = trash;
    folder->FParent = nullptr;
    const int type = folder->GetFolderType();
    // These two roles are given up on deletion. Clearing the slot and moving the folder share one
    // transaction, so the account cannot keep a slot that names a folder already moved to Deleted
    // Items.
    if (FAccount && (type == mftTemplates || type == mftArchive)) {
        const QString column = MailRoleColumn(type);
        MailFolderInTransaction(db, false, [&] {
            TSQL& slot = *db.PrepareWriteSQL(
                1, QStringLiteral("update MailAccountView set LastChanged=current_timestamp,%1=0 where idAccount=:P0")
                       .arg(column));
            slot.Params()[0].SetAsInt64(FAccount->GetidAccount());
            slot.ExecQuery();
            TSQL& move = *db.PrepareWriteSQL(1, QStringLiteral("update MailFolderView set idParent=:P0,LastChanged="
                                                               "current_timestamp,Name=:P1 where idFolder=:P2"));
            move.Params()[0].SetAsInt64(trash);
            // Without its role the folder shows its stored name, so the role name is written there
            // and the user still sees the same name.
            move.Params()[1].SetAsUTF8String(MailRoleName(type));
            move.Params()[2].SetAsInt64(idFolder);
            move.ExecQuery();
        });
        folder->FSubject = MailRoleName(type);
        // Follows the committed row; from here on GetFolderType no longer reports the role.
        FAccount->SetSpecialFolders(type, 0);
        return;
    }
    MailFolderInTransaction(db, false, [&] {
        TSQL& move = *db.PrepareWriteSQL(
            1, QStringLiteral("update MailFolderView set idParent=:P0,LastChanged=current_timestamp where idFolder=:P1"));
        move.Params()[0].SetAsInt64(trash);
        move.Params()[1].SetAsInt64(idFolder);
        move.ExecQuery();
    });
}

// Sorts by level first, then puts folders with a type before plain ones. Typed folders follow
// their type number, so types 1 and 3 give -2 and 1 comes first; plain folders are compared by
// name.
int CompareMailFolders(TMailFolder* Folder1, TMailFolder* Folder2) {
    const int level = Folder1->GetLevel() - Folder2->GetLevel();
    if (level != 0) return level;
    const int t1 = Folder1->GetFolderType(), t2 = Folder2->GetFolderType();
    if (t1 == mftNone && t2 != mftNone) return 1;
    if (t1 != mftNone && t2 == mftNone) return -1;
    if (t1 == mftNone) return CompareTextNatural(Folder1->GetName(), Folder2->GetName());
    return t1 - t2;
}
