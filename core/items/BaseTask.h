#pragma once
// TBaseTask: the common base of calendar events and to-dos, an item with a
// start and an end, texts, priority, completion, category, reminders, a
// calendar, participants and custom field values.

#include "core/items/VexaItem.h"

class TBaseTask : public TVexaItem {
public:
    TDateTime StartTime() const { return FStartTime; }
    TDateTime EndTime() const { return FEndTime; }

protected:
    TBaseTask(TVexaItemList& List, TItemType ItemType) : TVexaItem(List, ItemType) {}
    TBaseTask(TVexaItemList& List, TForLoading Loading) : TVexaItem(List, Loading) {}

    TDateTime FStartTime;
    TDateTime FEndTime;
};
