#pragma once
// The per-kind tables of the generic item code, indexed by TItemType: the
// view and columns a list loads from, the version view and its columns, the
// parent and title columns, and which of the shared columns the kind's edit
// view has at all (containers, attachments, anchors and the mail kinds lack
// several), so that no statement names a column its view does not have.

#include "core/utils/ItemID.h"

#include <QString>

struct TItemColumns {
    const char* Parent; // empty: none
    const char* Title;  // empty: none
    bool Status;        // the trash flag (messages keep another status: not this)
    bool Access;        // ReadAccess and WriteAccess
    bool Editor;        // idEditor
    bool Creator;       // idCreator
    bool LastChanged;
};
const TItemColumns& ItemColumns(TItemType ItemType);

// Empty for kinds without a list of their own here (attachments, mail accounts).
QString ItemLoadTable(TItemType ItemType);
QString ItemLoadFields(TItemType ItemType);
// Empty for kinds without versions.
QString ItemHistoryTable(TItemType ItemType);
QString ItemHistoryFields(TItemType ItemType);
// The view single items are read through by the item information lists.
QString ItemReadView(TItemType ItemType);

// Kinds in a parent tree inside their list (groups, notes, to-dos, mail
// folders, password groups).
bool IsHierarchicalKind(TItemType ItemType);
// Kinds kept in a manual order: a new item goes to the end of its list.
bool IsOrderedKind(TItemType ItemType);
