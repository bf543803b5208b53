#pragma once
// The definitions of the user's own fields of events and of to-dos, shared
// by all users of a database and kept per item kind in TaskFields, each
// user with an own order of them. Every event and to-do list holds the
// definitions of its kind; the values live in the items.

#include "core/items/BaseField.h"

class TTaskFieldList;

class TTaskField : public TBaseField {
public:
    explicit TTaskField(TTaskFieldList& List);

    void LoadFromSQL(TSQL& Query) override;
    void StoreToSQL(TSQL& Statement) override;
};

class TTaskFieldList : public TBaseFieldList {
public:
    // Loads the definitions of the kind at once; Load false leaves the list
    // empty (for one filled from a stream record).
    TTaskFieldList(TDB& DB, TItemType ParentItemType, bool Load = true);

    TItemType ParentItemType() const { return FParentItemType; }
    TTaskField* Get(qsizetype Index) const { return static_cast<TTaskField*>(TBaseFieldList::Get(Index)); }
    TTaskField* FindField(qint32 ID) const { return static_cast<TTaskField*>(TBaseFieldList::FindField(ID)); }

    TBaseField* AddNew() override;

private:
    TItemType FParentItemType;
};
