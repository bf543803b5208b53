#include "core/items/Trash.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/ItemOperations.h"
#include "core/items/Links.h"
#include "core/settings/Modules.h"
#include "core/utils/DateUtils.h"
#include "core/utils/TagsList.h"

#include <QStringList>
#include <algorithm>
#include <cstdint>

namespace {

// One kind of the all-items list: the select of its summary columns (kind,
// id, parent, Created, LastChanged, no deletion time, title, no path, the
// masks, Repeating) up to its view, the key column, and whether the kind
// keeps a trash flag to filter on.
struct TTrashKindSelect {
    TItemType Kind;
    const char* Select;
    const char* Key;
    const char* Count;
    bool HasStatus;
};

// In the order the list shows the kinds.
const TTrashKindSelect TrashKindSelects[] = {
    {itContact, "select 0,idContact,0,Created,LastChanged,null,Subject,null,ReadAccess,WriteAccess,0 from ContactEditView",
     "idContact", "select count(idContact) from ContactEditView", true},
    {itContGroup,
     "select 1,idContact,idParent,Created,LastChanged,null,Subject,null,ReadAccess,WriteAccess,0 from GroupEditView",
     "idContact", "select count(idContact) from GroupEditView", true},
    {itNote, "select 2,idNote,idParent,Created,LastChanged,null,Title,null,ReadAccess,WriteAccess,0 from NoteEditView",
     "idNote", "select count(idNote) from NoteEditView", true},
    {itTask,
     "select 3,idTask,idParent,Created,LastChanged,null,Title,null,ReadAccess,WriteAccess,Repeating from TaskEditView",
     "idTask", "select count(idTask) from TaskEditView", true},
    {itToDo, "select 4,idToDo,idParent,Created,LastChanged,null,Title,null,ReadAccess,WriteAccess,0 from ToDoEditView",
     "idToDo", "select count(idToDo) from ToDoEditView", true},
    {itNoteTab,
     "select 6,idNoteTab,idNote,Created,LastChanged,null,Name,null,ReadAccess,WriteAccess,0 from NoteTabEditView",
     "idNoteTab", "select count(idNoteTab) from NoteTabEditView", true},
    {itMessage, "select 7,idMessage,0,Created,LastChanged,null,Subject,null,-1,-1,0 from MessageView", "idMessage",
     "select count(idMessage) from MessageView", false},
    {itPassEntry,
     "select 10,idPassEntry,0,Created,LastChanged,null,Subject,null,ReadAccess,WriteAccess,0 from PassEntryEditView",
     "idPassEntry", "select count(idPassEntry) from PassEntryEditView", true},
    {itPassGroup,
     "select 11,idPassGroup,idParent,Created,LastChanged,null,Subject,null,ReadAccess,WriteAccess,0 from "
     "PassGroupEditView",
     "idPassGroup", "select count(idPassGroup) from PassGroupEditView", true},
};

bool TrashKindListed(TItemTypeSet ItemTypes, TItemType Kind) {
    return (ItemTypes & (TItemTypeSet(1) << unsigned(Kind))) != 0 && IsModuleEnabled(Kind);
}

// The condition of a kind's select in the whole-list form: events without
// occurrences list single events and series masters only.
QString TrashKindCondition(const TTrashKindSelect& k, bool IncludeDeleted, bool IncludeOccurrences) {
    if (!k.HasStatus) return QString();
    if (k.Kind == itTask && !IncludeOccurrences)
        return IncludeDeleted ? QStringLiteral(" where (idParent=0 or idParent=idTask)")
                              : QStringLiteral(" where Status=0 and (idParent=0 or idParent=idTask)");
    return IncludeDeleted ? QString() : QStringLiteral(" where Status=0");
}

// The trash row's own view holds a trashed row only for its last editor
// (and full-access users, who must not empty other users' trash).
constexpr const char* TrashOwnRows = " and idEditor=(select idUser from Users where Name=current_user)";

const char* const TrashEditViews[] = {"ContactEditView", "GroupEditView",  "NoteEditView",      "NoteTabEditView",
                                      "TaskEditView",    "ToDoEditView",   "PassEntryEditView", "PassGroupEditView"};

QString TrashScript(const QString& condition) {
    QStringList lines;
    for (const char* view : TrashEditViews)
        lines << QStringLiteral("delete from %1 where Status=1%2%3")
                     .arg(QLatin1String(view), condition, QLatin1String(TrashOwnRows));
    return lines.join(u';');
}

struct TTrashHistoryView {
    TItemType Kind;
    const char* View;
};
const TTrashHistoryView TrashHistoryViews[] = {
    {itContact, "HistContactView"}, {itContGroup, "HistGroupView"},   {itNote, "HistNoteView"},
    {itTask, "HistTaskView"},       {itToDo, "HistToDoView"},         {itNoteTab, "HistNoteTabView"},
    {itPassEntry, "HistPassEntryView"},
};

// Kinds whose key column is a 32-bit integer: a wider value names none of
// their rows (and would overflow the parameter).
bool TrashShortKey(TItemType Kind) {
    return ItemTypeInfo(Kind).ShortID || Kind == itMailAccount || Kind == itMailIdentity || Kind == itSMTPServer;
}

} // namespace

// --- TDeletedItem ------------------------------------------------------------

// The columns of a trash or all-items select (kind, id, parent, Created,
// LastChanged, Deleted, title, path, and the masks where it has them), each
// looked up once. A path that repeats the last row's bytes takes the last
// row's text: a trash holds few distinct paths.
struct TDeletedItemList::TRowReader {
    explicit TRowReader(TSQL& Query) : Query(&Query), Masks(Query.FieldCount() > 9) {
        const int count = std::min(Query.FieldCount(), Masks ? 10 : 8);
        for (int i = 0; i < count; ++i) Columns[i] = &Query.Fields(i);
    }

    static QString Text(const TIBXSQLVAR& Column) {
        return Column.IsTextValue() ? QString::fromUtf8(Column.AsTextView()) : Column.AsUTF8String();
    }

    const QString& Path() {
        const TIBXSQLVAR& column = *Columns[7];
        if (!column.IsTextValue()) {
            HasLastPath = false;
            LastPath = column.AsUTF8String();
            return LastPath;
        }
        const QByteArrayView bytes = column.AsTextView();
        if (!HasLastPath || bytes != QByteArrayView(LastPathBytes)) {
            LastPathBytes = bytes.toByteArray();
            LastPath = QString::fromUtf8(bytes);
            HasLastPath = true;
        }
        return LastPath;
    }

    bool Private() const { return Masks && Columns[8]->AsInt64() == 0; }

    void Read(TDeletedItem& Item) {
        // A select without the eight columns raises as reading the first missing one does.
        if (!Columns[7])
            for (int i = 0; i < 8; ++i) Query->Fields(i);
        const qint32 kind = Columns[0]->AsInteger();
        Item.ItemType = IsItemTypeNumber(kind) ? TItemType(kind) : itContact;
        Item.idItem = Columns[1]->AsInt64();
        Item.idParent = Columns[2]->AsInt64();
        Item.Created = Columns[3]->AsDateTime();
        if (Item.ItemType == itMessage) Item.Created = UTCToLocal(Item.Created);
        Item.LastChanged = Columns[4]->AsDateTime();
        Item.Deleted = Columns[5]->AsDateTime();
        Item.Subject = Text(*Columns[6]);
        if (Item.ItemType == itNote || Item.ItemType == itTask || Item.ItemType == itToDo)
            Item.Subject = TagTextToPlain(Item.Subject);
        Item.Path = Path();
        if (Masks) {
            Item.ReadAccess = quint64(Columns[8]->AsInt64());
            Item.WriteAccess = quint64(Columns[9]->AsInt64());
        }
        Item.FAttNamesLoaded = false;
        Item.FAttachmentNames.clear();
    }

    TSQL* Query;
    bool Masks;
    const TIBXSQLVAR* Columns[10] = {};
    QByteArray LastPathBytes;
    QString LastPath;
    bool HasLastPath = false;
};

void TDeletedItem::LoadFromSQL(TSQL& Query) {
    TDeletedItemList::TRowReader(Query).Read(*this);
}

TItemStatus TDeletedItem::GetStatus() const {
    if (ReadAccess == 0) return isPrivate;
    if (ReadAccess != ~quint64(0) && FList->DB().NetworkDB()) return isCustom;
    return isPublic;
}

const QString& TDeletedItem::GetAttachmentNames() {
    if (!FAttNamesLoaded) UpdateAttachmentNames();
    return FAttachmentNames;
}

void TDeletedItem::UpdateAttachmentNames() {
    FAttachmentNames.clear();
    TDB& db = FList->DB();
    const TItemType kind = ItemTypeOfID(idItem);
    qint64 owner = idItem;
    if (kind == itTask) {
        // An occurrence shows the attachments of its series master. Trash
        // rows hold the calendar in their parent column: the master is read.
        if (FList->AllItemRows()) {
            if (idParent != 0) owner = idParent;
        } else {
            TSQL& q = *db.PrepareReadSQL(QStringLiteral("select idParent from TaskEditView where idTask=:P0"));
            q.Params()[0].SetAsInt64(idItem);
            q.ExecQuery();
            const qint64 master = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInt64();
            q.Close();
            if (master != 0) owner = master;
        }
    }
    TSQL& q = *db.PrepareReadSQL(QStringLiteral("select FileName from AttachmentNameView where idParent=:P0"));
    q.Params()[0].SetAsInt64(owner);
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) {
        const QString name = q.Fields(0).AsUTF8String();
        // Inline parts of a message are no attachments to show.
        if (kind == itMessage && name.startsWith(QLatin1String("cid:"))) continue;
        const QString file = GetCIDFileName(name);
        if (file.isEmpty()) continue;
        if (!FAttachmentNames.isEmpty()) FAttachmentNames += QStringLiteral(", ");
        FAttachmentNames += file;
    }
    q.Close();
    FAttNamesLoaded = true;
}

// --- TDeletedItemList --------------------------------------------------------

TDeletedItemList::~TDeletedItemList() = default;

void TDeletedItemList::LoadFromSQL(TSQL& Query) {
    // Trash rows carry no masks: they are taken whatever LoadPrivate says.
    TRowReader reader(Query);
    for (; !Query.Eof(); Query.Next()) {
        if (!LoadPrivate && reader.Private()) continue;
        auto item = std::make_unique<TDeletedItem>(*this);
        reader.Read(*item);
        FItems.push_back(std::move(item));
    }
    Query.Close();
}

void TDeletedItemList::Remove(const TDeletedItem* Row) {
    const auto at = std::find_if(FItems.begin(), FItems.end(), [Row](const auto& Item) { return Item.get() == Row; });
    if (at != FItems.end()) FItems.erase(at);
}

void TDeletedItemList::LoadAll() {
    // The rows of the last load are filled again instead of freeing them and
    // making as many anew: a refill reads the whole trash.
    std::vector<std::unique_ptr<TDeletedItem>> spare;
    spare.swap(FItems);
    FItems.reserve(spare.size());
    TSQL& q = *FDB->ExecReadSQL(QStringLiteral("select * from TrashView"));
    TRowReader reader(q);
    size_t reused = 0;
    for (; !q.Eof(); q.Next()) {
        if (!LoadPrivate && reader.Private()) continue;
        std::unique_ptr<TDeletedItem> item =
            reused < spare.size() ? std::move(spare[reused++]) : std::make_unique<TDeletedItem>(*this);
        // As a new row: rows without masks keep none.
        item->ReadAccess = 0;
        item->WriteAccess = 0;
        reader.Read(*item);
        FItems.push_back(std::move(item));
    }
    q.Close();
}

void TDeletedItemList::Load(qint64 idItem) {
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select * from TrashView where idItem=:P0"));
    q.Params()[0].SetAsInt64(idItem);
    q.ExecQuery();
    LoadFromSQL(q);
}

// --- TAllItemList ------------------------------------------------------------

void TAllItemList::Load(TItemTypeSet ItemTypes, bool IncludeDeleted, bool IncludeOccurrences) {
    Clear();
    for (const TTrashKindSelect& k : TrashKindSelects) {
        if (!TrashKindListed(ItemTypes, k.Kind)) continue;
        LoadFromSQL(*DB().ExecReadSQL(QLatin1String(k.Select) +
                                      TrashKindCondition(k, IncludeDeleted, IncludeOccurrences)));
    }
}

void TAllItemList::LoadByID(qint64 ID, bool IncludeDeleted) {
    const TItemType kind = ItemTypeOfID(ID);
    for (const TTrashKindSelect& k : TrashKindSelects) {
        if (k.Kind != kind) continue;
        if (!IsModuleEnabled(kind)) return;
        QString sql = QStringLiteral("%1 where %2=:P0").arg(QLatin1String(k.Select), QLatin1String(k.Key));
        if (k.HasStatus && !IncludeDeleted) sql += QStringLiteral(" and Status=0");
        TSQL& q = *DB().PrepareReadSQL(sql);
        q.Params()[0].SetAsInt64(ID);
        q.ExecQuery();
        LoadFromSQL(q);
        return;
    }
}

// --- Counting, deleting and purging -----------------------------------------

int CountItems(TDB& DB, TItemTypeSet ItemTypes, bool IncludeDeleted, bool IncludeOccurrences) {
    int count = 0;
    for (const TTrashKindSelect& k : TrashKindSelects) {
        if (!TrashKindListed(ItemTypes, k.Kind)) continue;
        count += DB.ReadFieldAsInteger(QLatin1String(k.Count) +
                                       TrashKindCondition(k, IncludeDeleted, IncludeOccurrences));
    }
    return count;
}

void DeleteItemsOfTypes(TDB& DB, const QString& IDs, TItemTypeSet ItemTypes, bool InTransaction) {
    std::vector<qint64> ids;
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts)) {
        const QString text = part.trimmed();
        if (text.isEmpty()) continue;
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        ids.push_back(id);
    }
    if (ids.empty()) return;
    // The statements run in one transaction: all of the items go, or none.
    TWriteTransaction tr(DB);
    // The delete triggers cannot match enciphered link texts: the rows
    // that point at the items go here.
    if (!DB.Password().isEmpty())
        for (const qint64 id : ids)
            DeleteLinksToItem(DB, id, true);
    for (int n = 0; n < ItemTypeCount; ++n) {
        const TItemType kind = TItemType(n);
        if ((ItemTypes & (TItemTypeSet(1) << unsigned(n))) == 0) continue;
        QStringList values;
        for (const qint64 id : ids)
            if (!TrashShortKey(kind) || (id >= INT32_MIN && id <= INT32_MAX)) values << QString::number(id);
        if (values.isEmpty()) continue;
        DB.ExecSQLBatch(
            1,
            QStringLiteral("delete from %1 where %2=:P0").arg(ItemTypeEditView(kind), ItemTypeIDColumn(kind)),
            values.join(u','), true);
    }
    tr.Commit();
}

void PurgeTrash(TDB& DB, int Days) {
    if (Days <= 0) return;
    DB.ExecSQLStrings(1, TrashScript(QStringLiteral(" and Deleted+%1<current_timestamp").arg(Days)), false, false);
}

void EmptyTrash(TDB& DB) {
    DB.ExecSQLStrings(1, TrashScript(QString()), false, false);
}

int CountHistory(TDB& DB) {
    int count = 0;
    for (const TTrashHistoryView& h : TrashHistoryViews)
        count += DB.ReadFieldAsInteger(QStringLiteral("select count(idHistory) from %1").arg(QLatin1String(h.View)));
    return count;
}

void ClearHistory(TDB& DB, int Days, int Versions) {
    // Most closes find no version at all: every version row takes its
    // identifier from one generator, which stays at 0 until the first. The
    // first user may read it; the views are not compiled then, which costs
    // as much as a small delete each.
    if (DB.UserID() == 1 && DB.ReadFieldAsInt64(QStringLiteral("select gen_id(GEN_HISTORY_ID, 0) from rdb$database")) == 0)
        return;
    // A failing statement leaves the transaction open: the next start of
    // transaction 1 rolls it back.
    TWriteTransaction tr(DB);
    for (const TTrashHistoryView& h : TrashHistoryViews) {
        const QString view = QLatin1String(h.View);
        if (Days == 0 && Versions == 0) {
            DB.ExecWriteSQL(1, QStringLiteral("delete from %1").arg(view), true);
            continue;
        }
        if (Days > 0)
            DB.ExecWriteSQL(1, QStringLiteral("delete from %1 where LastChanged+%2<current_timestamp").arg(view).arg(Days),
                            true);
        if (Versions > 0) {
            const QString key = ItemTypeIDColumn(h.Kind);
            // Page versions count per page and note pair.
            const QString extra = h.Kind == itNoteTab ? QStringLiteral(" and H2.idNote=H1.idNote") : QString();
            DB.ExecWriteSQL(1,
                            QStringLiteral("delete from %1 H1 where H1.idHistory not in(select first %2 H2.idHistory "
                                           "from %1 H2 where H2.%3=H1.%3%4 order by H2.LastChanged desc, "
                                           "H2.idHistory desc)")
                                .arg(view)
                                .arg(Versions)
                                .arg(key, extra),
                            true);
        }
    }
    tr.Commit();
}
