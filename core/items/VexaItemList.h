#pragma once
// TVexaItemList: the owning list of stored items of one kind. It carries the
// SQL of its kind (load view, columns, selection, order, store statements),
// gives its items their connection, finds them by identifier through an
// index built on first use, and deletes or trashes them. Each kind's list
// derives from it and implements loading from a query.
//
// Listener lists. A list's events (OnBeforeChange, OnStore, OnDelete,
// OnCancel, OnTagsChange with the item; OnClear with the list) each hold
// any number of listeners, called in the order they were connected:
//   TListenerHandle h = List.OnStore.Connect([this](TVexaItem& Item) { ... });
// The handle disconnects when it is destroyed or told to (Disconnect), so a
// window that keeps its handles as members is never called once closed; a
// handle outliving the list does nothing. A long-lived owner that registers
// itself once per list (the undo stack) uses Attach(Owner, Listener)
// instead: a second Attach of the same owner replaces its listener, and
// Detach(Owner) removes it. A listener may connect or disconnect listeners
// while it is called; those connected then are called from the next event.
//   TListenerList::TSuspend pause(List.OnBeforeChange);
// keeps the event from every listener while it lives (changes that are not
// the user's edits: a merge of a refresh, a reload). bool(List.OnStore)
// answers whether a call would reach any listener. A list made for work
// on another list's items (copies, trash walks) forwards its events to that
// list's listeners (ForwardEditEventsTo, or ForwardTo for one event).
// Listeners run on the thread that stores; a list belongs to one thread.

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

class TListenerList;
struct TListenerState;

// The connection of one listener; move-only, disconnects on destruction.
class TListenerHandle {
public:
    TListenerHandle() = default;
    TListenerHandle(TListenerHandle&& Other) noexcept;
    TListenerHandle& operator=(TListenerHandle&& Other) noexcept;
    TListenerHandle(const TListenerHandle&) = delete;
    TListenerHandle& operator=(const TListenerHandle&) = delete;
    ~TListenerHandle() { Disconnect(); }

    void Disconnect();
    // Whether the listener is still connected to a living event.
    bool Connected() const;

private:
    friend class TListenerList;
    TListenerHandle(const std::shared_ptr<TListenerState>& State, quint64 ID);
    std::weak_ptr<TListenerState> FState;
    quint64 FID = 0;
};

// What the events of a list share: the listeners under their ids, the
// suspension count. Not a template: the kinds below only fix the argument.
class TListenerList {
public:
    TListenerList();
    TListenerList(const TListenerList&) = delete;
    TListenerList& operator=(const TListenerList&) = delete;
    ~TListenerList();

    // Whether a call now reaches a listener (some connected, none suspended).
    explicit operator bool() const;
    qsizetype Count() const;
    void Detach(const void* Owner);

    // While one lives the event calls no listener.
    class TSuspend {
    public:
        explicit TSuspend(TListenerList& List);
        TSuspend(const TSuspend&) = delete;
        TSuspend& operator=(const TSuspend&) = delete;
        ~TSuspend();

    private:
        std::shared_ptr<TListenerState> FState;
    };

protected:
    using TRawListener = std::function<void(void*)>;
    TListenerHandle ConnectRaw(TRawListener Listener);
    void AttachRaw(const void* Owner, TRawListener Listener);
    TListenerHandle ForwardRaw(TListenerList& Target);
    void Emit(void* Argument) const;

private:
    std::shared_ptr<TListenerState> FState;
};

// The events with an item: before a change, store, delete, cancel, tags.
class TItemListeners : public TListenerList {
public:
    [[nodiscard]] TListenerHandle Connect(TVexaItemEvent Listener);
    void Attach(const void* Owner, TVexaItemEvent Listener);
    // Hands every event of this one on to Target's listeners.
    [[nodiscard]] TListenerHandle ForwardTo(TItemListeners& Target) { return ForwardRaw(Target); }
    void operator()(TVexaItem& Item) const { Emit(&Item); }
};

// The events with the list: clearing.
class TListListeners : public TListenerList {
public:
    [[nodiscard]] TListenerHandle Connect(TListNotifyEvent Listener);
    void Attach(const void* Owner, TListNotifyEvent Listener);
    void operator()(TVexaItemList& Sender) const { Emit(&Sender); }
};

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
    // The attachment names of the items in one query (as each item's
    // GetAttachmentNames reads them); at most 1,000 items, else nothing.
    void LoadAttachmentNames();
    // The attachment names of Item and of the items around it whose names
    // are not read yet, in one query: a window that paints its rows one
    // after another asks for the names of each in turn.
    void LoadAttachmentNamesNear(const TVexaItem& Item);
    void AddTag(const QString& TagName, const QString& Selection = QString());
    void RemoveTag(const QString& TagName, const QString& Selection = QString());
    void SetTags(const QString& ATags, const QString& Selection = QString());

    // The statement LoadAll runs.
    QString LoadAllSQL() const;

    // Before an item's first change since its last store (the undo
    // stack's snapshot), before its row is written, when it is deleted,
    // when an edit is cancelled, when the list is cleared, when tags change.
    TItemListeners OnBeforeChange;
    TItemListeners OnStore;
    TItemListeners OnDelete;
    TItemListeners OnCancel;
    TListListeners OnClear;
    TItemListeners OnTagsChange;
    // This list's before-change, store and delete events reach Target's
    // listeners too, for as long as this list lives (a helper list made for
    // work on Target's items: copies, tabs, trash walks).
    void ForwardEditEventsTo(TVexaItemList& Target);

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
    // The attachment names of Items (at most 1,000) in one query.
    void LoadAttachmentNamesOf(const std::vector<TVexaItem*>& Items);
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
    // While a set is deleted in a transaction of its own, the items leave
    // the list only once it has committed: a refused row rolls the whole set
    // back, and the list must still show every item.
    QSet<const TVexaItem*>* FDeferredRemovals = nullptr;
    std::vector<TListenerHandle> FForwards;

    friend class TVexaItem;
};
