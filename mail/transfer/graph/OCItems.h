#pragma once
// The cached Graph items besides mail: calendars with their events,
// categories, contact folders, contacts, To Do lists and tasks. Each is
// created with its client (a task also with its list, an event with its
// calendar), appends itself to the list of its kind there and is owned by
// it. LoadFromJSON reads one element of a collection page; the kinds'
// own fields are read by their overrides.

#include "mail/transfer/graph/OCCalendar.h"
#include "mail/transfer/graph/OCCategories.h"
#include "mail/transfer/graph/OCContacts.h"
#include "mail/transfer/graph/OCTasks.h"
#include "mail/transfer/graph/OutlookCom.h"
