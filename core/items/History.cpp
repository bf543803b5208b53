/*
 * Lists the stored versions of an item and copies a chosen version back over the live row.
 * HistoryKindOf supplies the view and column names for each item type, and both Load and Restore
 * build their SQL from them. Load fills the list with items carrying an idHistory, and Restore
 * uses that number to find the version. Each item reaches the database through its list, so the
 * list must outlive it. For a type without versions, Load leaves the list empty and Restore does
 * nothing.
 */
#include "core/items/History.h"

#include "core/db/DB.h"
#include "core/items/WriteTransaction.h"
#include "core/utils/ItemID.h"
#include "core/utils/TagsList.h"

namespace {

// These names go into the SQL text as they stand, while identifiers travel as parameters.
struct THistoryKind {
    const char* View;
    const char* IDColumn;
    const char* Title;
    // Each column is used on both sides of an assignment, so it must exist in the history view and
    // in the edit view of the type.
    const char* Restored; // the columns written back, the identifier first
};

// Kinds without versions have no view.
const THistoryKind& HistoryKindOf(TItemType Type) {
    // Empty strings and not null pointers, because callers test the first character of View.
    static const THistoryKind none{"", "", "", ""};
    static const THistoryKind contact{"HistContactView", "idContact", "Subject",
                                      "idContact,Subject,FieldsData,ReadAccess,WriteAccess,FieldsData2,Tags,Picture"};
    static const THistoryKind group{"HistGroupView", "idContact", "Subject",
                                    "idContact,Subject,FieldsData,ReadAccess,WriteAccess,FieldsData2,Tags"};
    static const THistoryKind note{"HistNoteView", "idNote", "Title",
                                   "idNote,Title,IconIndex,ReadAccess,WriteAccess,Tags"};
    static const THistoryKind task{
        "HistTaskView", "idTask", "Title",
        "idTask,StartTime,EndTime,Title,Location,Text,Priority,Completion,Exclusive,Repeating,AllDay,Completed,"
        "Category,idEditor,ReadAccess,WriteAccess,Text2,Tags,Calendar"};
    static const THistoryKind todo{
        "HistToDoView", "idToDo", "Title",
        "idToDo,Title,Text,StartTime,EndTime,Location,Priority,Completion,Completed,Category,ShowInSch,ReadAccess,"
        "WriteAccess,Text2,Tags,FieldsData,FieldsData2,Floating"};
    static const THistoryKind page{"HistNoteTabView", "idNoteTab", "Name",
                                   "idNoteTab,Name,Text,FormatedText,Color,ReadAccess,WriteAccess,Text2,BackColor"};
    static const THistoryKind entry{"HistPassEntryView", "idPassEntry", "Subject",
                                    "idPassEntry,Subject,FieldsData,ReadAccess,WriteAccess,FieldsData2,Tags,IconIndex"};
    switch (Type) {
    case itContact: return contact;
    case itContGroup: return group;
    case itNote: return note;
    case itTask: return task;
    case itToDo: return todo;
    case itNoteTab: return page;
    case itPassEntry: return entry;
    default: return none;
    }
}

// Every assignment starts with a comma, since the text follows LastChanged=current_timestamp in
// the statement. "idNote,Title" becomes ",C.idNote=H.idNote,C.Title=H.Title". Assigning the
// identifier changes nothing, as the merge has already matched on it.
QString HistoryAssignments(const THistoryKind& Kind) {
    QString result;
    for (const QString& column : QString::fromLatin1(Kind.Restored).split(QLatin1Char(',')))
        result += QStringLiteral(",C.%1=H.%1").arg(column);
    return result;
}

} // namespace

// --- THistoryItem ----------------------------------------------------------------------------

THistoryItem::THistoryItem(THistoryList* List) : FList(List) {}

// idItem only selects the item type; the version itself is found by idHistory.
void THistoryItem::Restore(qint64 idItem) {
    const TItemType type = ItemTypeOfID(idItem);
    const THistoryKind& kind = HistoryKindOf(type);
    if (!*kind.View) return;
    TDB& db = FList->DB();
    // Copying back and removing the version are passed as one unit of work, so they belong to the
    // same transaction.
    InWriteTransaction(db, false, [&] {
        bool pages = false;
        if (type == itNote) {
            // A note version either holds page versions of its own (then those
            // pages go back) or only a change of the note's own columns.
            TSQL& q = *db.PrepareReadSQL(
                QStringLiteral("select first 1 idNoteTab from HistNoteTabView where idNoteHistory=:P0"));
            q.Params()[0].SetAsInteger(idHistory);
            q.ExecQuery();
            pages = !q.Eof();
            q.Close();
        }
        if (pages) {
            // With page versions present, only the pages are written; the title, icon and tags of
            // the note itself are left alone.
            const THistoryKind& page = HistoryKindOf(itNoteTab);
            TSQL& merge = *db.PrepareWriteSQL(
                1, QStringLiteral("merge into %1 C using (select * from %2 where idNoteHistory=:P0) H on "
                                  "(C.idNoteTab=H.idNoteTab) when matched then update set "
                                  "LastChanged=current_timestamp%3")
                       .arg(ItemTypeEditView(itNoteTab), QString::fromLatin1(page.View), HistoryAssignments(page)));
            // One statement restores all pages of the version. It has no insert branch, so a page
            // without a row in the edit view is not created again.
            merge.Params()[0].SetAsInteger(idHistory);
            merge.ExecQuery();
        } else {
            // The identifier column serves both as the join condition and as the first restored
            // column.
            const QString id = QString::fromLatin1(kind.IDColumn);
            TSQL& merge = *db.PrepareWriteSQL(
                1, QStringLiteral("merge into %1 C using (select * from %2 where idHistory=:P0) H on (C.%3=H.%3) "
                                  "when matched then update set LastChanged=current_timestamp%4")
                       .arg(ItemTypeEditView(type), QString::fromLatin1(kind.View), id, HistoryAssignments(kind)));
            merge.Params()[0].SetAsInteger(idHistory);
            merge.ExecQuery();
        }
        // Deleting a note version takes its page versions with it (a schema rule).
        TSQL& del = *db.PrepareWriteSQL(
            1, QStringLiteral("delete from %1 where idHistory=:P0").arg(QString::fromLatin1(kind.View)));
        // Must come after the merge, which reads its values from this version. The list is not
        // touched, so it still shows the removed version until the next Load.
        del.Params()[0].SetAsInteger(idHistory);
        del.ExecQuery();
    });
}

// --- THistoryList ----------------------------------------------------------------------------

THistoryList::THistoryList(TDB& DB) : FDB(&DB) {}

THistoryList::~THistoryList() = default;

// The list owns the item. The returned pointer survives further additions, since only the owning
// pointers move, and ends with the next Load.
THistoryItem* THistoryList::AddNew() {
    FItems.push_back(std::make_unique<THistoryItem>(this));
    return FItems.back().get();
}

void THistoryList::Load(qint64 idItem) {
    // Destroys the items of the previous load, so pointers to them must not be kept.
    FItems.clear();
    const TItemType type = ItemTypeOfID(idItem);
    const THistoryKind& kind = HistoryKindOf(type);
    if (!*kind.View) return;
    // Both queries return the same five columns, with null as the fifth for types other than
    // notes, so one loop reads either result. The left join gives a note version one row per page
    // version: three changed pages make three entries with the same idHistory, and restoring any
    // of them restores all three. A version without pages still gives one row.
    const QString sql =
        type == itNote
            ? QStringLiteral("select N.idHistory,N.LastChanged,N.idEditor,N.Title,T.Name from HistNoteView N left "
                             "join HistNoteTabView T on N.idHistory=T.idNoteHistory where N.idNote=:P0 order by "
                             "N.idHistory desc")
            : QStringLiteral("select idHistory,LastChanged,idEditor,%1,null from %2 where %3=:P0 order by "
                             "idHistory desc")
                  .arg(QString::fromLatin1(kind.Title), QString::fromLatin1(kind.View),
                       QString::fromLatin1(kind.IDColumn));
    TSQL& q = *FDB->PrepareReadSQL(sql);
    // Types marked ShortID bind the identifier as a 32-bit value, the others as the full 64 bits.
    if (ItemTypeInfo(type).ShortID)
        q.Params()[0].SetAsInteger(qint32(idItem));
    else
        q.Params()[0].SetAsInt64(idItem);
    q.ExecQuery();
    while (!q.Eof()) {
        THistoryItem* item = AddNew();
        item->idHistory = q.Fields(0).AsInteger();
        item->LastChanged = q.Fields(1).AsDateTime();
        item->idEditor = q.Fields(2).AsInteger();
        item->Name = TagTextToPlain(q.Fields(3).AsUTF8String());
        // Tells the rows of one note version apart by page: title "Trip" and page "Hotels" give
        // "Trip - Hotels".
        if (!q.Fields(4).IsNull()) item->Name += QStringLiteral(" - ") + q.Fields(4).AsUTF8String();
        q.Next();
    }
    q.Close();
}
