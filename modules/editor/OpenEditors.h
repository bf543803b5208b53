#pragma once
// The process-wide list of note editor frames that show a note, and the
// refresh that reconciles their pages with the database when the "NOTETAB"
// event arrives. The list is guarded by its own lock: a page load runs
// events, so a refresh may re-enter on the same thread.

#include <mutex>
#include <vector>

class TDB;
class TDatabase;
class TRichEditFrame;

namespace OpenEditors {
std::recursive_mutex& Lock();
// Null until the first note is shown.
std::vector<TRichEditFrame*>* List();
void Add(TRichEditFrame* Frame);
void Remove(TRichEditFrame* Frame);
// The main connection as the item lists take it.
TDB* MainConnection();
// Registers the refresh for "NOTETAB" on the database (once: repeated
// calls keep the one registration).
void RegisterEvent(TDatabase* DB);
// Program end: the list emptied under its lock and freed.
void Free();

extern bool Refreshing;
extern bool RefreshPending;
} // namespace OpenEditors

void RefreshOpenEditors();
void RunPendingRefresh();
bool AnyEditorLoading();
