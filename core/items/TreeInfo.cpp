/*
 * Loads, edits, stores and deletes containers whose data lies in two rows, a shared one (name,
 * colour, access masks, account) and one of the user (selected item, position). Two dirty flags
 * decide which of the rows a store writes. The list builds its containers from selects whose
 * column order the container's loader relies on, and the list of each kind supplies the store
 * statements, whose parameter order the container's Store relies on. A deletion announces itself
 * first, then moves the contents to the trash and deletes the row in one transaction, and drops
 * the object from memory last.
 */
#include "core/items/TreeInfo.h"
#include "core/items/WriteTransaction.h"
#include "core/items/ItemIDList.h"

#include "core/db/DB.h"
#include "core/items/Note.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

// --- TTreeInfo -------------------------------------------------------------------------------

TTreeInfo::TTreeInfo(TTreeInfoList& List) : TVexaItem(List, List.ItemType()) {
    FidAccount = List.DefaultidAccount();
    FColor = NoColor;
}

// For containers about to be filled from a row: the list's default account is not applied, because
// LoadFromSQL sets the account from the row.
TTreeInfo::TTreeInfo(TTreeInfoList& List, TForLoading Loading) : TVexaItem(List, Loading) {}

bool TTreeInfo::GetNetworkReadOnly() {
    return TVexaItem::GetNetworkReadOnly() || FSubs;
}

bool TTreeInfo::GetStatusReadOnly() {
    return TVexaItem::GetStatusReadOnly() || FSubs;
}

void TTreeInfo::SetidAccount(qint32 Value) {
    // Asks the base class and not the override above, which would also refuse every subscription
    // container.
    if (Value == FidAccount || TVexaItem::GetNetworkReadOnly()) return;
    DoBeforeChange();
    FidAccount = Value;
    Stamp();
}

void TTreeInfo::SetName(const QString& Value) {
    if (GetNetworkReadOnly() || Value == FSubject) return;
    DoBeforeChange();
    FSubject = Value;
    Stamp();
}

void TTreeInfo::SetColor(qint32 Value) {
    if (GetNetworkReadOnly() || Value == FColor) return;
    FColor = Value;
    Stamp();
}

void TTreeInfo::SetSelectedItem(qint64 Value) {
    if (Value == FSelectedItem) return;
    // Only the user's row becomes dirty. There is no read-only check and no new change date, so a
    // selection can also be remembered in a container the user may not edit.
    FSelectedItem = Value;
    FUserDataModified = true;
}

QString TTreeInfo::StoredName() const {
    // The counterpart of LoadFromSQL, which strips the mark again. FSubject itself is kept without
    // the mark, so a subscription named "Holidays" is stored as "_$subscription$_Holidays".
    return FSubs ? TTreeInfoList::SubscriptionMark() + FSubject : FSubject;
}

void TTreeInfo::Assign(const TVexaItem& Item, bool FullCopy) {
    if (GetNetworkReadOnly() && !FullCopy) return;
    const auto& source = static_cast<const TTreeInfo&>(Item);
    // Set directly, because SetName would refuse a read-only container, and a full copy has to
    // fill that too.
    FSubject = source.FSubject;
    // A full copy is whole even of a container the setter refuses.
    if (FullCopy)
        FColor = source.FColor;
    else
        SetColor(source.FColor);
    TVexaItem::Assign(Item, FullCopy);
}

void TTreeInfo::LoadFromSQL(TSQL& Query) {
    // Fields are read by position: identifier, change date, name, colour, selected item, index,
    // editor, read mask, write mask, account. The list's FLoadFields has to deliver them in this
    // order.
    SetidItem(Query.Fields(0).AsInt64());
    FLastChanged = Query.Fields(1).AsDateTime();
    FSubject = Query.Fields(2).AsUTF8String();
    const QString mark = TTreeInfoList::SubscriptionMark();
    // The name is the only place where a subscription is recorded, so the flag is derived from it
    // on each load. Only a mark at the very start counts; its 16 characters are then cut off.
    FSubs = FSubject.startsWith(mark);
    if (FSubs) FSubject.remove(0, mark.size());
    FColor = Query.Fields(3).AsInteger();
    FSelectedItem = Query.Fields(4).AsInt64();
    FIndex = Query.Fields(5).AsInteger();
    FidEditor = Query.Fields(6).AsInteger();
    FReadAccess = quint64(Query.Fields(7).AsInt64());
    FWriteAccess = quint64(Query.Fields(8).AsInt64());
    FidAccount = Query.Fields(9).AsInteger();
    LoadDone();
}

void TTreeInfo::Store(bool InTransaction) {
    // The two flags are independent: a changed selection alone writes the user's row and leaves
    // the shared row and its change date as they are.
    if (!FModified && !FUserDataModified) return;
    const bool wasModified = FModified;
    const bool wasUserModified = FUserDataModified;
    auto& list = static_cast<TTreeInfoList&>(List());
    TDB& db = DB();
    // A container never stored is inserted: a row of its identifier is
    // another container's (24 random bits), so the insert draws another.
    const qint64 freshID = FFreshID;
    // True only while the container still carries the identifier it was created with. If it has
    // been given another one since, the update is tried first, as for a loaded container.
    const bool fresh = freshID != 0 && FidItem == freshID;
    try {
        InWriteTransaction(db, InTransaction, [&] {
            if (FModified) {
                // Serves the update and the insert alike, since both statements number their
                // parameters the same way with the identifier last. It reads FidItem at the moment
                // of the call.
                const auto bind = [this](TSQL& sql) {
                    sql.Params()[0].SetAsDateTime(FLastChanged);
                    sql.Params()[1].SetAsUTF8String(StoredName());
                    sql.Params()[2].SetAsInteger(FColor);
                    sql.Params()[3].SetAsInt64(qint64(FReadAccess));
                    sql.Params()[4].SetAsInt64(qint64(FWriteAccess));
                    sql.Params()[5].SetAsInteger(FidAccount);
                    sql.Params()[6].SetAsInteger(qint32(FidItem));
                };
                bool inserted = fresh;
                if (!fresh) {
                    TSQL& update = *db.PrepareWriteSQL(1, list.FStoreUpdSQL);
                    bind(update);
                    update.ExecQuery();
                    // No row hit means the container is not in the database yet, for instance one
                    // that was given its identifier from elsewhere, so it is inserted instead.
                    inserted = update.RowsAffected() == 0;
                }
                if (inserted) {
                    // Stands before the insert is prepared, so a refused creation throws with
                    // nothing inserted. Updates of existing containers never come here.
                    db.AICheckContainerCreate();
                    TSQL& insert = *db.PrepareWriteSQL(1, list.FStoreNewSQL);
                    for (int draw = 0;; ++draw) {
                        // Bound anew in each round, because a failed round may have changed
                        // FidItem. Binding once before the loop would send the refused identifier
                        // again.
                        bind(insert);
                        try {
                            insert.ExecQuery();
                            break;
                        } catch (const std::exception& Error) {
                            // Its drawn identifier is another container's: a new one is drawn.
                            if (!fresh || !DrawAgainAfter(Error, draw)) throw;
                        }
                    }
                }
                FModified = false;
            }
            // Comes after the shared row because the insert above may have settled on another
            // identifier; the user's row must carry the final one.
            if (FUserDataModified) {
                const auto bind = [this](TSQL& sql) {
                    sql.Params()[0].SetAsInt64(FSelectedItem);
                    sql.Params()[1].SetAsInteger(FIndex);
                    sql.Params()[2].SetAsInteger(qint32(FidItem));
                };
                // A fresh container cannot have a user's row yet, so the update is skipped. For
                // others a missing row is normal, and the insert below creates it.
                bool inserted = fresh;
                if (!fresh) {
                    TSQL& update = *db.PrepareWriteSQL(1, list.FUserDataUpdSQL);
                    bind(update);
                    update.ExecQuery();
                    inserted = update.RowsAffected() == 0;
                }
                if (inserted) {
                    TSQL& insert = *db.PrepareWriteSQL(1, list.FUserDataNewSQL);
                    bind(insert);
                    insert.ExecQuery();
                }
                FUserDataModified = false;
            }
        });
        // Reached only when the write went through. From now on the container counts as stored,
        // and its next store begins with the update.
        FFreshID = 0;
    } catch (...) {
        // Nothing of the refused write stays: the container is still to be stored.
        FModified = wasModified;
        FUserDataModified = wasUserModified;
        FFreshID = freshID;
        throw;
    }
}

// --- TTreeInfoList ---------------------------------------------------------------------------

QString TTreeInfoList::SubscriptionMark() {
    // This text is part of the stored names. With another value, existing subscription rows would
    // load as ordinary, editable containers showing the old mark in their names.
    return QStringLiteral("_$subscription$_");
}

TTreeInfoList::TTreeInfoList(TDB& DB, TItemType ItemType) : TVexaItemList(DB, ItemType) {}

TTreeInfo* TTreeInfoList::AddNew() {
    // Looks for the highest number behind the generated name. With "List 2", "List 7" and "List
    // old" the result is 7, as "old" is no number and counts as 0, and the new container becomes
    // "List 8". Without any match the first one gets number 1.
    qint64 highest = 0;
    for (qsizetype i = 0; i < Count(); ++i) {
        const QString& name = Get(i)->Subject();
        if (!name.startsWith(FNewName)) continue;
        bool ok = false;
        const qint64 n = name.mid(FNewName.size()).toLongLong(&ok);
        highest = std::max(highest, ok ? n : 0);
    }
    // Taken before the new container joins the list, so that the last entry is still the one to be
    // placed after.
    const bool had = !IsEmpty();
    const qint32 last = had ? Get(Count() - 1)->Index() : 0;
    auto tree = std::make_unique<TTreeInfo>(*this);
    tree->FSubject = FNewName + QString::number(highest + 1);
    if (had) tree->SetIndex(last + 1);
    // An old stamp: a synchronisation takes the other side's version of a
    // container made here only for want of one.
    tree->FCreated = tree->FLastChanged = TDateTime::EncodeDate(2001, 1, 1);
    return static_cast<TTreeInfo*>(Add(std::move(tree)));
}

void TTreeInfoList::Load() {
    LoadAll();
}

void TTreeInfoList::Load(const QString& IDs) {
    // An empty list of identifiers leaves the present contents alone; any other text replaces
    // them.
    if (IDs.isEmpty()) return;
    const QList<qint64> numbers = ParseItemIDs(IDs);
    Clear();
    const QString column = ItemTypeIDColumn(FItemType);
    // The identifiers are spread over several selects. The list is cleared once before the loop
    // and each select appends, since LoadFromSQL would drop the rows of the chunk before. The rows
    // come without an order clause, so neither the order of IDs nor the list's usual order is
    // assured.
    for (const QString& chunk : ItemIDChunks(numbers)) {
        TSQL& query = *FDB->ExecReadSQL(QStringLiteral("select %1 from %2 where %3 in(%4)")
                                            .arg(FLoadFields, FLoadTable, column, chunk));
        AppendFromSQL(query);
    }
}

void TTreeInfoList::LoadAccount(qint32 AidAccount) {
    // Stays in force after the load: containers created in this list later belong to this account.
    FDefaultidAccount = AidAccount;
    QString sql = QStringLiteral("select %1 from %2 where idAccount=:P0").arg(FLoadFields, FLoadTable);
    if (!FOrderBy.isEmpty()) sql += QStringLiteral(" order by ") + FOrderBy;
    TSQL& query = *FDB->PrepareReadSQL(sql);
    query.Params()[0].SetAsInteger(AidAccount);
    query.ExecQuery();
    LoadFromSQL(query);
}

void TTreeInfoList::LoadFromSQL(TSQL& Query) {
    Clear();
    AppendFromSQL(Query);
}

void TTreeInfoList::AppendFromSQL(TSQL& Query) {
    while (!Query.Eof()) {
        // Column 7 is the read mask; 0 marks a private container, which is passed over unless the
        // list takes private ones. Next below must run for passed-over rows too, or the loop would
        // not end.
        if (FLoadPrivate || Query.Fields(7).AsInt64() != 0) {
            auto tree = std::make_unique<TTreeInfo>(*this, TVexaItem::TForLoading{});
            tree->LoadFromSQL(Query);
            Add(std::move(tree));
        }
        Query.Next();
    }
    Query.Close();
}

void TTreeInfoList::Store(bool InTransaction) {
    if (IsEmpty()) return;
    // A failure rolls back the writes of the containers stored before it:
    // they are to be stored again, too.
    std::vector<std::pair<bool, bool>> dirty;
    dirty.reserve(size_t(Count()));
    for (qsizetype i = 0; i < Count(); ++i) dirty.emplace_back(Get(i)->Modified(), Get(i)->UserDataModified());
    try {
        InWriteTransaction(*FDB, InTransaction, [&] {
            // Passes true because the surrounding transaction already covers each container.
            // Unchanged containers return at once.
            for (qsizetype i = 0; i < Count(); ++i) Get(i)->Store(true);
        });
    } catch (...) {
        for (qsizetype i = 0; i < Count() && size_t(i) < dirty.size(); ++i) {
            Get(i)->SetModified(dirty[size_t(i)].first);
            Get(i)->SetUserDataModified(dirty[size_t(i)].second);
        }
        throw;
    }
}

std::unique_ptr<TVexaItemList> TTreeInfoList::NewItemsInside(const QList<qint32>& /*Containers*/) {
    return nullptr;
}

void TTreeInfoList::TrashItemsInside(const QList<qint32>& Containers) {
    // Null means there is nothing to move for this kind, and the caller goes straight on to
    // deleting the container.
    std::unique_ptr<TVexaItemList> items = NewItemsInside(Containers);
    if (!items) return;
    // The items live in a temporary list, so its edit events are passed on through this one.
    items->ForwardEditEventsTo(*this);
    TSQL* trash = FDB->PrepareWriteSQL(
        1, QStringLiteral("update %1 set Status=1,Deleted=current_timestamp,Path=:P0 where %2=:P1")
               .arg(ItemTypeEditView(items->ItemType()), ItemTypeIDColumn(items->ItemType())));
    // From the last to the first: a deletion takes the item's children
    // with it, and a read-only item stays where it is.
    for (qsizetype i = items->Count() - 1; i >= 0; --i) {
        // One deletion can remove several entries, which may leave i behind the new end. With ten
        // notes, deleting the last together with four others leaves five; i is then 8, is set to
        // 5, and the loop's decrement continues at 4.
        if (i >= items->Count()) {
            i = items->Count();
            continue;
        }
        items->DeleteItem(items->Get(i), true, true, trash);
    }
}

void TTreeInfoList::DeleteItem(qint64 idItem, bool ToTrash, bool InTransaction, TSQL* ASQL) {
    DeleteItem(FindItem(idItem), ToTrash, InTransaction, ASQL);
}

void TTreeInfoList::DeleteItem(TVexaItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL) {
    const bool trash = ToTrash && Settings::Trash::Enabled.Get();
    // Also turns away an item that belongs to another list, since the row is deleted by identifier
    // from this kind's view.
    if (!Item || IndexOf(Item) < 0 || Item->GetReadOnly()) return;
    const qint32 id = qint32(Item->idItem());
    Item->DoDelete();
    InWriteTransaction(*FDB, InTransaction, [&] {
        // Must come before the delete below: once the container's row is gone, its items can no
        // longer be found through it.
        if (trash) TrashItemsInside({id});
        // A statement handed in by the caller has to take the container's identifier as its first
        // parameter.
        TSQL* sql = ASQL;
        if (!sql)
            sql = FDB->PrepareWriteSQL(1, QStringLiteral("delete from %1 where %2=:P0")
                                              .arg(ItemTypeEditView(FItemType), ItemTypeIDColumn(FItemType)));
        sql->Params()[0].SetAsInteger(id);
        sql->ExecQuery();
    });
    // The position is looked up again, as the steps above may have changed the list. Because this
    // comes after the write, a failed one leaves the container in the list.
    if (const qsizetype at = IndexOf(Item); at >= 0) Delete(at);
}

void TTreeInfoList::DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction) {
    if (IDs.isEmpty()) return;
    const bool trash = ToTrash && Settings::Trash::Enabled.Get();
    // Every entry is read before anything happens: a bad list deletes nothing.
    const QStringList parts = IDs.split(u',');
    QList<qint64> asked;
    for (const QString& part : parts) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        // Blanks around a number are accepted, but an empty entry is not: "4,,5" raises just as
        // "4,x" does.
        if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(part));
        asked << id;
    }
    QList<qint32> ids;
    QList<TVexaItem*> trees;
    for (qsizetype i = asked.size() - 1; i >= 0; --i) {
        TVexaItem* tree = FindItem(asked[i]);
        // A repeated identifier is announced and deleted once. For "3,9,3", read from the end, 3
        // and 9 are taken and the second 3 is skipped.
        if (!tree || trees.contains(tree) || tree->GetReadOnly()) continue;
        tree->DoDelete();
        ids << qint32(tree->idItem());
        trees << tree;
    }
    if (ids.isEmpty()) return;
    QStringList numbers;
    for (const qint32 id : ids) numbers << QString::number(id);
    InWriteTransaction(*FDB, InTransaction, [&] {
        if (trash) TrashItemsInside(ids);
        FDB->ExecSQLBatch(1,
                          QStringLiteral("delete from %1 where %2=:P0")
                              .arg(ItemTypeEditView(FItemType), ItemTypeIDColumn(FItemType)),
                          numbers.join(u','), true);
    });
    // Objects leave the list only after the rows are gone, so an exception above keeps all of them
    // in memory.
    for (TVexaItem* tree : trees)
        if (const qsizetype at = IndexOf(tree); at >= 0) Delete(at);
}

// --- TNoteTreeInfoList -----------------------------------------------------------------------

TNoteTreeInfoList::TNoteTreeInfoList(TDB& DB) : TTreeInfoList(DB, itNoteTree) {
    // The trailing blank belongs to the prefix: AddNew puts the number right behind it and reads
    // it back from there.
    FNewName = GetLangStr(1926) + u' ';
    FOrderBy = QStringLiteral("TreeIndex");
    // The parameters of this statement and the three below must keep the order in which
    // TTreeInfo::Store binds them: P0 to P6 for the shared row, P0 to P2 for the user's row.
    FStoreUpdSQL = QStringLiteral(
        "update NoteTreeEditView set LastChanged=:P0,Name=:P1,Color=:P2,ReadAccess=:P3,WriteAccess=:P4,idAccount=:P5 "
        "where idNoteTree=:P6");
    FStoreNewSQL = QStringLiteral(
        "insert into NoteTreeEditView (LastChanged,Name,Color,ReadAccess,WriteAccess,idAccount,idNoteTree) "
        "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6)");
    FUserDataUpdSQL =
        QStringLiteral("update NoteTreeUserDataView set SelectedNote=:P0,TreeIndex=:P1 where idNoteTree=:P2");
    FUserDataNewSQL =
        QStringLiteral("insert into NoteTreeUserDataView (SelectedNote,TreeIndex,idNoteTree) values(:P0,:P1,:P2)");
}

std::unique_ptr<TVexaItemList> TNoteTreeInfoList::NewItemsInside(const QList<qint32>& Containers) {
    QStringList ids;
    for (const qint32 id : Containers) ids << QString::number(id);
    auto notes = std::make_unique<TNoteList>(*FDB);
    // Status=0 leaves out notes already in the trash, which would otherwise get a new deletion
    // date and path. The in-list needs at least one identifier; both delete methods see to that.
    notes->FSelectStr = QStringLiteral("Status=0 and idNoteTree in(%1)").arg(ids.join(u','));
    notes->LoadAll();
    return notes;
}

// --- Free routines ---------------------------------------------------------------------------

qint32 GetWritableNoteTree(TDB& DB, qint32 idAccount, bool InTransaction, bool CreateIfNone) {
    TNoteTreeInfoList trees(DB);
    if (idAccount != 0)
        trees.LoadAccount(idAccount);
    else
        trees.Load();
    // The trees are tried in the order loaded, so the user's topmost writable tree wins.
    for (qsizetype i = 0; i < trees.Count(); ++i)
        if (!trees.Get(i)->GetReadOnly()) return qint32(trees.Get(i)->idItem());
    if (!CreateIfNone) return 0;
    TTreeInfo* tree = trees.AddNew();
    if (idAccount != 0) tree->SetidAccount(idAccount);
    trees.Store(InTransaction);
    // Read only after the store, because the insert may have replaced the identifier given by
    // AddNew.
    return qint32(tree->idItem());
}
