#pragma once
// Tabs filled from items: the tabs of notebooks, to-do lists and note pages
// take the item's name, colour and picture.

class TNoteTabList;
class TVexaCollectionTabControl;
class TVexaItemList;
class TVexaTabCollection;

// Adds tabs until Index exists; the tab at Index takes the item at Index of
// List: its subject as caption, for notebooks, to-do lists and note pages
// its colour (the window colour without one), picture 38 for a container
// with sub-items, else the item's access picture.
void UpdateTabFromItem(TVexaTabCollection& Tabs, const TVexaItemList& List, int Index);
// One tab per note page; tabs beyond the pages are deleted from the end.
void UpdateNoteTabs(TVexaCollectionTabControl& TabControl, const TNoteTabList& NoteTabs);
