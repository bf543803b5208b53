#pragma once
// The container steps of a Microsoft 365 sync run: the account's master
// categories against the program's categories, and its calendars against
// the calendars of the profile's item account. Each pairs by the rows of
// its kind (see MS365SyncRecords.h) in the profile's direction, deleting
// on either side only with DeleteItems. They run inside write transaction
// 1 of the caller and leave by exception on any failure.

#include "core/items/SyncProfile.h"

#include <QtGlobal>

class TDB;
class TOutlookCom;
class TSyncInfoList;
class TCategoryList;

namespace MS365Sync {

// Rows: an empty pair-row list of sync type 27; Categories: the program's
// categories of kind ctCategory, loaded.
void SyncCategories(TDB& DB, qint32 idDevice, TSyncDirection Direction, TOutlookCom& Client, TSyncInfoList& Rows,
                    bool DeleteItems, TCategoryList& Categories);
// Rows: an empty pair-row list of sync type 27, left loaded with the
// calendar pairs for the event step.
void SyncCalendars(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
                   TSyncInfoList& Rows, bool DeleteItems);

} // namespace MS365Sync
