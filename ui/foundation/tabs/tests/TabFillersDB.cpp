// An unconnected database object for the item lists of the tab filler
// tests; kept out of the unity build, as the database headers and the tab
// headers each declare their own TNotifyEvent.
#include "core/db/DB.h"

TDB& TabFillersTestDB() {
    static TDB db;
    return db;
}
