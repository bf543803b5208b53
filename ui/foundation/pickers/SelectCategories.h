#pragma once
// The category filter dialog lives with the item editing frames; the shared
// dialogs reach it through this hook, which that layer fills at start-up.
// Unset, the dialog is not available and the call answers false.
//
// Hooks and the unit that fills each ("tests only": set by tests alone,
// the program runs the default):
//   SetSelectCategoriesHook: modules/frames/SelCatDlg.cpp

#include <QStringList>
#include <functional>

class TDB;

// On OK: Categories holds the chosen category ids as decimal text ("0" the
// entry for items without category), or nothing when every entry was
// chosen; true. Cancel leaves Categories alone.
bool SelectCategories(TDB& DB, QStringList& Categories);
void SetSelectCategoriesHook(std::function<bool(TDB& DB, QStringList& Categories)> Hook);
