#pragma once
// The conflict record of the DAV account adapters (CardDAV, CalDAV): the
// conflict window's six fields, then the remote version of the record's
// kind (owned by the run's client; exactly one is set).

#include "core/items/SyncDecisions.h"

class TCDContact;
class TCDEvent;
class TCDTask;

namespace CloudSync {

struct TSyncItems : ::TSyncItems {
    TCDContact* Contact = nullptr; // a contact's vCard
    TCDContact* Group = nullptr;   // a contact group's vCard
    TCDEvent* Event = nullptr;     // a CalDAV event (series)
    TCDTask* Task = nullptr;       // a CalDAV to-do
};

} // namespace CloudSync
