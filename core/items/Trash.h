#pragma once
// The trash and all-items summaries: TDeletedItem is one row of such a list
// (kind, identifier, parent, dates, title and path) read without loading
// the item; TDeletedItemList owns its rows and loads the current user's
// trash from TrashView; TAllItemList lists the items of chosen kinds, one
// select per kind. Beside them the clean-up routines of the trash and of
// stored versions. Rows are snapshots: nothing is stored back through them.

#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TDeletedItemList;

// Bit n for kind number n (as the event and to-do lists take them).
using TItemTypeSet = quint32;

class TDeletedItem {
public:
    explicit TDeletedItem(TDeletedItemList& List) : FList(&List) {}

    TDeletedItemList& List() const { return *FList; }

    TItemType ItemType = itContact;
    qint64 idItem = 0;
    // Trash rows: see TrashView (calendar of an event, tree of a note, note
    // of a page, list of a to-do); all-items rows: the item's parent.
    qint64 idParent = 0;
    TDateTime Created; // local time also for messages
    TDateTime LastChanged;
    TDateTime Deleted; // trash rows only
    QString Subject;   // plain text
    QString Path;      // trash rows only
    // All-items rows; trash rows carry no masks (0: private, read-only).
    quint64 ReadAccess = 0;
    quint64 WriteAccess = 0;

    // From the current row of a trash or all-items select.
    void LoadFromSQL(TSQL& Query);
    TItemStatus GetStatus() const;
    bool GetStatusReadOnly() const { return WriteAccess == 0; }
    // File names of the item's attachments joined by ", ", read on first use.
    const QString& GetAttachmentNames();
    bool AttNamesLoaded() const { return FAttNamesLoaded; }
    void UpdateAttachmentNames();

private:
    friend class TDeletedItemList;

    TDeletedItemList* FList;
    bool FAttNamesLoaded = false;
    QString FAttachmentNames;
};

class TDeletedItemList {
public:
    explicit TDeletedItemList(TDB& DB) : FDB(&DB) {}
    virtual ~TDeletedItemList();
    TDeletedItemList(const TDeletedItemList&) = delete;
    TDeletedItemList& operator=(const TDeletedItemList&) = delete;

    TDB& DB() const { return *FDB; }
    // Take all-items rows of private items (read mask 0) too.
    bool LoadPrivate = false;

    qsizetype Count() const { return qsizetype(FItems.size()); }
    TDeletedItem* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TDeletedItem* Items(qsizetype Index) const { return Get(Index); }
    void Clear() { FItems.clear(); }
    // Frees the row Row (one of this list's); the others keep their places.
    void Remove(const TDeletedItem* Row);
    // Swaps two rows in place (the views' sort).
    void Exchange(qsizetype A, qsizetype B) { std::swap(FItems.at(size_t(A)), FItems.at(size_t(B))); }

    // Appends a row per row of the executed query, then closes it.
    void LoadFromSQL(TSQL& Query);
    // The current user's whole trash, in place of what the list held.
    void LoadAll();
    // Appends the trash row of one item (none when it is not in the trash).
    void Load(qint64 idItem);

    // Rows of the all-items list: an event's parent is its series master.
    bool AllItemRows() const { return FAllItemRows; }

protected:
    bool FAllItemRows = false;

private:
    friend class TDeletedItem;
    // The columns of one executed query, looked up once for all its rows.
    struct TRowReader;

    TDB* FDB;
    std::vector<std::unique_ptr<TDeletedItem>> FItems;
};

class TAllItemList : public TDeletedItemList {
public:
    explicit TAllItemList(TDB& DB) : TDeletedItemList(DB) { FAllItemRows = true; }

    // The items of the kinds in ItemTypes whose modules are on, in place of
    // what the list held. Without IncludeOccurrences a series is listed once
    // (its master).
    void Load(TItemTypeSet ItemTypes, bool IncludeDeleted, bool IncludeOccurrences);
    // Appends the row of one item of any listed kind; messages whatever
    // IncludeDeleted says, attachments and other kinds never.
    void LoadByID(qint64 ID, bool IncludeDeleted);
};

// The number of items TAllItemList::Load would list.
int CountItems(TDB& DB, TItemTypeSet ItemTypes, bool IncludeDeleted, bool IncludeOccurrences);
// Deletes the items of IDs (a comma list) from the edit views of the kinds
// in ItemTypes, for good. An entry that is no number raises before anything
// is deleted.
void DeleteItemsOfTypes(TDB& DB, const QString& IDs, TItemTypeSet ItemTypes, bool InTransaction);
// Deletes the current user's trash rows deleted more than Days days ago;
// nothing for Days 0 or less.
void PurgeTrash(TDB& DB, int Days);
// Deletes the current user's trash rows.
void EmptyTrash(TDB& DB);
// Stored versions the user may read, over all kinds.
int CountHistory(TDB& DB);
// Both 0: every version goes. Days above 0: versions older than Days days
// go; Versions above 0: the newest Versions versions of each item stay.
void ClearHistory(TDB& DB, int Days, int Versions);
