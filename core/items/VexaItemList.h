#pragma once
// TVexaItemList: the owning list of stored items of one kind. It carries the
// SQL of its kind (load view, columns, selection, order, store statements),
// gives its items their connection, finds them by identifier through an
// index built on first use, and deletes or trashes them. Each kind's list
// derives from it and implements loading from a query.

#include "core/platform/VexaError.h"
#include "core/utils/ItemID.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TMemoryStream;
class TVexaItem;
class TVexaItemList;

// Raised by an operation a kind does not have.
class EAbstractError : public EVexaError {
public:
    EAbstractError() : EVexaError(QStringLiteral("Abstract Error")) {}
};

using TVexaItemEvent = std::function<void(TVexaItem& Item)>;
using TListNotifyEvent = std::function<void(TVexaItemList& Sender)>;

class TVexaItemList {
public:
    TVexaItemList(TDB& DB, TItemType ItemType);
    TVexaItemList(const TVexaItemList&) = delete;
    TVexaItemList& operator=(const TVexaItemList&) = delete;
    virtual ~TVexaItemList();

    TItemType ItemType() const { return FItemType; }
    TDB& DB() const { return *FDB; }
    bool LoadPrivate() const { return FLoadPrivate; }
    void SetLoadPrivate(bool Value) { FLoadPrivate = Value; }
    // Set while the list holds items read from a stream for a paste: none
    // of them has a row yet (ids that exist were renumbered), so an item
    // asks the database nothing about it; cleared with the list.
    bool AssumeNotStored() const { return FAssumeNotStored; }
    void SetAssumeNotStored(bool Value) { FAssumeNotStored = Value; }

    qsizetype Count() const { return qsizetype(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    TVexaItem* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TVexaItem* operator[](qsizetype Index) const { return Get(Index); }
    // Takes the item over (kinds' constructors of new items call it).
    TVexaItem* Add(std::unique_ptr<TVexaItem> Item);
    // Hands the item out without freeing it; null when it is not here.
    std::unique_ptr<TVexaItem> Extract(TVexaItem* Item);
    // Moves every item of From, an empty-or-not list of the same kind, to the
    // end of this one, in their order: they then belong to this list (its
    // connection, hooks and id index) as if read here, and what they made
    // through From's connection (an attachment list) is made again on
    // demand. From is left empty. The items' values are those of From's field
    // definitions: the caller checks that this list's are the same.
    void TakeItems(TVexaItemList& From);
    // Swaps two entries in place (the views' sort).
    void Exchange(qsizetype A, qsizetype B) { std::swap(FItems.at(size_t(A)), FItems.at(size_t(B))); }

    // The last position holding the id (the subject, exactly); -1 when absent.
    qsizetype IndexOfItem(qint64 ID) const;
    qsizetype IndexOfItem(const QString& Subject) const;
    qsizetype IndexOf(const TVexaItem* Item) const;
    TVexaItem* FindItem(qint64 ID);
    TVexaItem* FindItem(const QString& Subject);

    QString GetID() const;
    void Delete(qsizetype Index);
    // Deletes the given items (others are passed over) in one pass that
    // keeps the order of the rest and reads no other item (a Delete per
    // item moves the tail each time); answers how many went.
    qsizetype Delete(const QSet<const TVexaItem*>& Items);
    // Whether the id index of FindItem is built (it is kept up to date
    // from then on, until the list is cleared): building it reads every
    // item.
    bool HasIDIndex() const { return FIDs != nullptr; }
    void RemoveChildren(qint64 idParent);

    virtual void Clear();
    virtual QString GetFullText();
    virtual void LoadFromSQL(TSQL& Query) = 0;
    virtual void DeleteItem(qint64 idItem, bool ToTrash, bool InTransaction, TSQL* ASQL = nullptr);
    virtual void DeleteItem(TVexaItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL = nullptr);
    virtual void DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction);
    virtual void Load(const QString& IDs);
    virtual void LoadHistory(qint32 idHistory);
    virtual void StoreToStream(TMemoryStream& Stream);
    virtual void SortByLevel(bool Desc);

    void LoadAll();
    void LoadAttachments(bool LoadData);
    void LoadNonTextLinks();
    void ClearAttNamesLoaded();
    void AddTag(const QString& TagName, const QString& Selection = QString());
    void RemoveTag(const QString& TagName, const QString& Selection = QString());
    void SetTags(const QString& ATags, const QString& Selection = QString());

    // The statement LoadAll runs.
    QString LoadAllSQL() const;

    TVexaItemEvent OnBeforeChange;
    TVexaItemEvent OnStore;
    TVexaItemEvent OnDelete;
    TVexaItemEvent OnCancel;
    TListNotifyEvent OnClear;
    TVexaItemEvent OnTagsChange;

    QString FLoadTable;
    QString FStoreUpdSQL;
    QString FStoreNewSQL;
    QString FLoadFields;
    QString FSelectStr;
    QString FOrderBy;
    QString FUserDataUpdSQL;
    QString FUserDataNewSQL;

protected:
    enum class TListAction { laAdded, laRemoved };
    // Keeps the identifier index in step.
    virtual void Notify(TVexaItem* Item, TListAction Action);
    // The Path stored with a trashed item: where it came from.
    virtual QString TrashPath(TVexaItem& Item);

    TItemType FItemType;
    TDB* FDB;
    bool FLoadPrivate = true;
    bool FAssumeNotStored = false;

private:
    void MoveIndexEntry(TVexaItem* Item, qint64 OldID, qint64 NewID);
    void RemoveChildrenBounded(qint64 idParent, int Depth);
    void ForgetParent(TVexaItem* Item);
    void ForSelection(const QString& Selection, const std::function<void(TVexaItem&)>& Step);

    std::vector<std::unique_ptr<TVexaItem>> FItems;
    // Every item under its id; a same-id copy (a paste into the same
    // database before it is renumbered) does not hide the original.
    std::unique_ptr<QMultiHash<qint64, TVexaItem*>> FIDs;
    // The items whose deletion is under way: looped parent data must not
    // send the trash walk round in circles.
    std::vector<TVexaItem*> FDeleting;

    friend class TVexaItem;
};
