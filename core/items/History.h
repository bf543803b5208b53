#pragma once
// The stored earlier versions of one item (written by the database's
// triggers on every change), newest first, for the properties dialog;
// THistoryItem::Restore writes a chosen version back over its item.
// THistoryList owns its entries.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class THistoryList;

class THistoryItem {
public:
    explicit THistoryItem(THistoryList* List);
    THistoryItem(const THistoryItem&) = delete;
    THistoryItem& operator=(const THistoryItem&) = delete;

    THistoryList* List() const { return FList; }
    // The item's title then, as plain text; a note version with a page adds
    // " - " and the page's name.
    QString Name;
    qint32 idHistory = 0;
    TDateTime LastChanged;
    qint32 idEditor = 0;

    // In one own write transaction: the version's columns over the item
    // (nothing when the item is gone), then the version is deleted.
    void Restore(qint64 idItem);

private:
    THistoryList* FList;
};

class THistoryList {
public:
    explicit THistoryList(TDB& DB);
    ~THistoryList();
    THistoryList(const THistoryList&) = delete;
    THistoryList& operator=(const THistoryList&) = delete;

    TDB& DB() const { return *FDB; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    THistoryItem* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    THistoryItem* operator[](qsizetype Index) const { return Get(Index); }
    THistoryItem* AddNew();
    void Clear() { FItems.clear(); }

    // The versions of the item (its kind from the identifier); empty for
    // kinds without versions.
    void Load(qint64 idItem);

private:
    TDB* FDB;
    std::vector<std::unique_ptr<THistoryItem>> FItems;
};
