#pragma once
// The container passes of a CalDAV account run: the ordinary categories
// (categories mode) or the profile's calendars (calendars mode), and the
// to-do lists, made to correspond to the account's collections by name and
// content hash. Collections are created, renamed, recoloured and deleted on
// the server at once; the local side is written in one transaction per
// pass, rolled back at once on a cancel or an error, with the pairs of the
// containers it stores. A creation or deletion the server refuses (a 4xx
// other than 401) is named in RefusedItems and leaves the pairs as they
// were; the pass goes on with the others.

class TCalendarList;
class TCategoryList;
class TCDCalendar;
class TDB;
class TThreadParam;
class TToDoListInfoList;

namespace CalDAVSync {

// False when the user cancelled (nothing committed).
bool SyncCategoryCollections(TDB& DB, TCDCalendar& Client, TCategoryList& Categories, TThreadParam& Profile);
bool SyncCalendarCollections(TDB& DB, TCDCalendar& Client, TCalendarList& Calendars, TThreadParam& Profile);
// Raises UI text 4299 for an iCloud to-do collection whose name holds the
// warning sign, before any change.
bool SyncToDoListCollections(TDB& DB, TCDCalendar& Client, TToDoListInfoList& ToDoLists,
                             TThreadParam& Profile);

} // namespace CalDAVSync
