#pragma once
// What the iPhone reconciliation units include besides the pass's own
// header: the item lists, the pairing rows, the server and the run. Only
// the reconciliation units include this.

#include "core/db/WriteTransaction.h"
#include "core/items/SyncDecisions.h"
#include "core/items/SyncInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsOther.h"
#include "sync/iphone/iPhoneReconcile.h"
#include "sync/iphone/iPhoneServerExt.h"
#include "sync/iphone/iPhoneSync.h"
