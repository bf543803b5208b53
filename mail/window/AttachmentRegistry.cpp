#include "mail/window/AttachmentRegistry.h"

#include "core/db/DBEvents.h"
#include "core/items/Attachment.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<TAttachmentList*>& Registered() {
    static std::vector<TAttachmentList*> Lists;
    return Lists;
}

// The lists belong to windows of the closed database.
void ClearAttachmentRegistry() {
    Registered().clear();
}

} // namespace

void RegisterAttachmentList(TAttachmentList* List) {
    if (!List) return;
    TDBEvents::RegisterEvent(dbeAfterClose, &ClearAttachmentRegistry);
    auto& lists = Registered();
    if (std::find(lists.begin(), lists.end(), List) == lists.end()) lists.push_back(List);
}

void UnregisterAttachmentList(TAttachmentList* List) {
    auto& lists = Registered();
    lists.erase(std::remove(lists.begin(), lists.end(), List), lists.end());
}

bool FindRegisteredAttachment(const QString& Text, TAttachmentList*& List, qsizetype& Index) {
    for (TAttachmentList* list : Registered()) {
        const qsizetype at = list->IndexOfItem(Text);
        if (at >= 0) {
            List = list;
            Index = at;
            return true;
        }
    }
    List = nullptr;
    Index = -1;
    return false;
}
