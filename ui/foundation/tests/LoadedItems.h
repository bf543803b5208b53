#pragma once
// Items made in memory as if a list had read them, over a connection that
// is not open: writable by everyone, with fresh identifiers of their kind.

#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/utils/ItemID.h"

#include <memory>

template <class TItem, class TList> TItem* AddLoadedItem(TList& List, TItemType Kind) {
    auto* item = static_cast<TItem*>(List.Add(std::make_unique<TItem>(List, TVexaItem::TForLoading{})));
    item->SetidItem(NewItemID(Kind));
    item->SetAccess(~quint64(0));
    item->SetStatusReadOnly(false);
    return item;
}
