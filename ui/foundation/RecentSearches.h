#pragma once
// The recent-searches menu of the module windows' search boxes: the first
// entries of a window's recent-find list, and the choice of one, which goes
// into the search box and to the top of the list.

#include "core/utils/UIValues.h"

#include <QStringList>
#include <functional>

class QMenu;
class TMySearchEdit;

// How many recent searches the menu offers.
inline constexpr int RecentSearchesShown = 15;

// Menu gets one entry per recent search, the first RecentSearchesShown in
// list order, each tagged with its position and running OnChoose with it;
// an "&" in a search stays text. An empty list gives one disabled entry
// (text 899).
void FillRecentSearchMenu(QMenu* Menu, const QStringList& Recent, std::function<void(int Position)> OnChoose);

// The search at Position becomes Box's text, moves to the top of History
// and Box lists History anew; false (nothing changed) when there is no such
// entry. The caller runs the search.
bool ChooseRecentSearch(TUIValue<QStringList>& History, int Position, TMySearchEdit& Box);
