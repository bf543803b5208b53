/*
 * Copies item data into tabs by position: UpdateNoteTabs walks the pages in order, lets
 * UpdateTabFromItem create and fill each tab, then trims the surplus, within one BeginUpdate and
 * EndUpdate pair.
 */
#include "ui/foundation/tabs/TabFillers.h"

#include "core/items/BaseTask.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/items/VexaItemList.h"
#include "ui/foundation/tabs/VexaTabControl.h"

namespace {

constexpr int TabFillersSubsImage = 38;

} // namespace

void UpdateTabFromItem(TVexaTabCollection& Tabs, const TVexaItemList& List, int Index) {
    // An index outside the list returns before the loop below could add tabs for it.
    if (Index < 0 || Index >= List.Count()) return;
    while (Tabs.Count() <= Index) Tabs.Add();
    TVexaTabCollectionItem* tab = Tabs.Items(Index);
    TVexaItem* item = List.Get(Index);
    tab->SetCaption(item->Subject());
    // Stays -1 unless a branch picks a picture, and is written in either case, so a reused tab
    // loses the picture of its former item.
    int image = -1;
    if (const auto* container = dynamic_cast<const TTreeInfo*>(item)) {
        tab->SetColor(container->Color() == TTreeInfo::NoColor ? clWindow : TColor(container->Color()));
        if (container->Subs()) image = TabFillersSubsImage;
    } else if (const auto* page = dynamic_cast<const TNoteTab*>(item)) {
        tab->SetColor(page->Color() == NoteTabNoColor ? clWindow : TColor(page->Color()));
    } else if (auto* task = dynamic_cast<TBaseTask*>(item)) {
        image = task->GetAccessImageIndex(false);
    }
    tab->SetImageIndex(image);
}

void UpdateNoteTabs(TVexaCollectionTabControl& TabControl, const TNoteTabList& NoteTabs) {
    TVexaTabCollection& tabs = TabControl.Tabs();
    tabs.BeginUpdate();
    for (int i = 0; i < NoteTabs.Count(); ++i) UpdateTabFromItem(tabs, NoteTabs, i);
    while (tabs.Count() > NoteTabs.Count()) tabs.Delete(tabs.Count() - 1);
    tabs.EndUpdate();
}
