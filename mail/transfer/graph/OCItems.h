#pragma once
// The cached Graph items besides mail: calendars with their events,
// categories, contact folders, contacts, To Do lists and tasks. The
// client's caches own them; the loaders read each collection element with
// the kind's LoadFromJSON before caching it. The client's To Do
// operations live in OCItems.cpp.

#include "mail/transfer/graph/OCCalendar.h"
#include "mail/transfer/graph/OCCategories.h"
#include "mail/transfer/graph/OCContacts.h"
#include "mail/transfer/graph/OCTasks.h"
#include "mail/transfer/graph/OutlookCom.h"
