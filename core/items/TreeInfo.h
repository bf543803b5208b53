#pragma once
// Note trees and to-do lists: the named, coloured containers that hold the
// notes and the to-dos. TTreeInfo is one container of either kind (owned by
// its list); TTreeInfoList owns the containers of one kind and deletes them
// with what is inside; TNoteTreeInfoList is the list of note trees. A
// container whose stored name begins with the subscription mark is filled
// from an outside source and read-only for the user.

#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"

#include <QList>
#include <QString>
#include <memory>

class TTreeInfoList;

class TTreeInfo : public TVexaItem {
public:
    // The colour value of a container without a colour.
    static constexpr qint32 NoColor = 0x1FFFFFFF;

    explicit TTreeInfo(TTreeInfoList& List);
    TTreeInfo(TTreeInfoList& List, TForLoading Loading);

    qint32 idAccount() const { return FidAccount; }
    // Refused only for another user's container: the code that creates a
    // subscription container puts it into its account.
    void SetidAccount(qint32 Value);
    const QString& GetName() const { return FSubject; }
    void SetName(const QString& Value);
    qint32 Color() const { return FColor; }
    void SetColor(qint32 Value);
    qint64 SelectedItem() const { return FSelectedItem; }
    void SetSelectedItem(qint64 Value);
    // A subscription container: read-only for the user, stored with the mark
    // in front of its name. Code that renames or recolours one clears the
    // flag for the change and sets it again before storing.
    bool Subs() const { return FSubs; }
    void SetSubs(bool Value) { FSubs = Value; }
    // The name as the row holds it.
    QString StoredName() const;

    bool GetNetworkReadOnly() override;
    bool GetStatusReadOnly() override;
    QString GetFullText() override { return FSubject; }
    void Assign(const TVexaItem& Item, bool FullCopy) override;
    void LoadFromSQL(TSQL& Query) override;
    // Writes the shared row (inserting it when the update found none, which an
    // AI tool call may not do) and the user's row. Fires no store event. A
    // write that fails leaves the container dirty.
    void Store(bool InTransaction) override;

private:
    qint32 FidAccount = 1;
    qint32 FColor = NoColor;
    qint64 FSelectedItem = 0;
    bool FSubs = false;

    friend class TTreeInfoList;
};

class TTreeInfoList : public TVexaItemList {
public:
    // The mark in front of a subscription container's stored name.
    static QString SubscriptionMark();

    // The kind's list sets NewName, the order and the four store statements
    // (shared update and insert, per-user update and insert).
    TTreeInfoList(TDB& DB, TItemType ItemType);

    // The start of generated names ("List " and the like).
    const QString& NewName() const { return FNewName; }
    // The account new containers go into: 1, or that of the last LoadAccount.
    qint32 DefaultidAccount() const { return FDefaultidAccount; }
    void SetDefaultidAccount(qint32 Value) { FDefaultidAccount = Value; }

    TTreeInfo* Get(qsizetype Index) const { return static_cast<TTreeInfo*>(TVexaItemList::Get(Index)); }
    // A new container named after the highest generated name plus one,
    // placed after the last one; a store inserts it.
    TTreeInfo* AddNew();

    // All containers the user sees, in the list's order.
    void Load();
    // IDs: a comma list; only the entries that are numbers are asked for.
    void Load(const QString& IDs) override;
    void LoadAccount(qint32 AidAccount);
    void LoadFromSQL(TSQL& Query) override;
    // Every container in one write transaction (the caller's when InTransaction).
    void Store(bool InTransaction);

    // Deletes the container row, and with the trash moves the live items
    // inside to the trash first, all in one transaction. Missing and
    // read-only containers are left alone.
    void DeleteItem(qint64 idItem, bool ToTrash, bool InTransaction, TSQL* ASQL = nullptr) override;
    void DeleteItem(TVexaItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL = nullptr) override;
    // IDs: a comma list of integers; any other entry raises EConvertError
    // before anything is deleted or announced.
    void DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction) override;

protected:
    // The live items inside the given containers, and no others, in a list
    // of the items' kind (a to-do list's to-dos, a note tree's notes) that
    // the trash step walks. Null when the kind has none here: the container's
    // delete then takes the items with it (the database's rule).
    virtual std::unique_ptr<TVexaItemList> NewItemsInside(const QList<qint32>& Containers);

    QString FNewName;
    qint32 FDefaultidAccount = 1;

private:
    // Appends the rows of the query (LoadFromSQL without clearing first).
    void AppendFromSQL(TSQL& Query);
    void TrashItemsInside(const QList<qint32>& Containers);
};

// The note trees, in the user's order. With the trash on, a deleted tree's
// live notes go to the trash first.
class TNoteTreeInfoList : public TTreeInfoList {
public:
    explicit TNoteTreeInfoList(TDB& DB);

protected:
    std::unique_ptr<TVexaItemList> NewItemsInside(const QList<qint32>& Containers) override;
};

// A note tree the user may write to: the first of the account's trees (all
// trees for account 0) that is not read-only; without one 0, or with
// CreateIfNone a new tree of that account, stored (an AI tool call may not).
qint32 GetWritableNoteTree(TDB& DB, qint32 idAccount, bool InTransaction, bool CreateIfNone);
