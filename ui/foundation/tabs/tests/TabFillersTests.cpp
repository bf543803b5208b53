// Tabs filled from notebooks and note pages: captions, colours, pictures and
// the tabs beyond the pages.
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "ui/foundation/tabs/TabFillers.h"
#include "ui/foundation/tabs/VexaTabControl.h"

#include <gtest/gtest.h>

// Declared by hand because including the database header here would bring its TNotifyEvent
// together with that of the tab headers.
TDB& TabFillersTestDB();

TEST(TabFillers, NotebookTabsTakeNameColourAndPicture) {
    TDB& db = TabFillersTestDB();
    TNoteTreeInfoList notebooks(db);
    const auto add = [&] {
        // The list takes ownership; the returned pointer is the TTreeInfo just added, so the
        // downcast holds, and it may be used while the list keeps the item.
        return static_cast<TTreeInfo*>(notebooks.Add(std::make_unique<TTreeInfo>(notebooks, TVexaItem::TForLoading{})));
    };
    TTreeInfo* work = add();
    work->SetName(QStringLiteral("Work"));
    work->SetColor(0x123456);
    TTreeInfo* home = add();
    home->SetName(QStringLiteral("Home"));
    home->SetSubs(true);
    TVexaCollectionTabControl control;
    // The control is still empty and the second notebook is filled first, so the call has to
    // create the tabs up to index 1.
    UpdateTabFromItem(control.Tabs(), notebooks, 1);
    ASSERT_EQ(control.Tabs().Count(), 2);
    EXPECT_EQ(control.Tabs().Items(1)->Caption(), QStringLiteral("Home"));
    // No colour was set for Home, so the window colour is expected. Its picture comes from
    // SetSubs(true); Work, without it, gets -1.
    EXPECT_EQ(control.Tabs().Items(1)->Color(), clWindow);
    EXPECT_EQ(control.Tabs().Items(1)->ImageIndex(), 38);
    UpdateTabFromItem(control.Tabs(), notebooks, 0);
    EXPECT_EQ(control.Tabs().Items(0)->Caption(), QStringLiteral("Work"));
    EXPECT_EQ(control.Tabs().Items(0)->Color(), 0x123456);
    EXPECT_EQ(control.Tabs().Items(0)->ImageIndex(), -1);
    // Index 5 lies past the two notebooks and must add no tab.
    UpdateTabFromItem(control.Tabs(), notebooks, 5);
    EXPECT_EQ(control.Tabs().Count(), 2);
}

TEST(TabFillers, NoteTabsDropTheTabsBeyondThePages) {
    TDB& db = TabFillersTestDB();
    TNoteTabList pages(db, nullptr);
    for (const char* name : {"First", "Second"}) {
        auto* page = static_cast<TNoteTab*>(pages.Add(std::make_unique<TNoteTab>(pages, TVexaItem::TForLoading{})));
        page->SetName(QString::fromLatin1(name));
    }
    TVexaCollectionTabControl control;
    // Four old tabs meet two pages: the first two are to be refilled and the other two removed.
    for (int i = 0; i < 4; ++i) control.Tabs().Add()->SetCaption(QStringLiteral("old"));
    UpdateNoteTabs(control, pages);
    ASSERT_EQ(control.Tabs().Count(), 2);
    EXPECT_EQ(control.Tabs().Items(0)->Caption(), QStringLiteral("First"));
    EXPECT_EQ(control.Tabs().Items(1)->Caption(), QStringLiteral("Second"));
    EXPECT_EQ(control.Tabs().Items(1)->Color(), clWindow);
}
