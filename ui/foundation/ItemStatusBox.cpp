/*
 * Fills a combo box with status entries that depend on the item, the database and its default
 * access for new items.
 */
#include "ui/foundation/ItemStatusBox.h"

#include "core/db/DB.h"
#include "core/utils/LangText.h"

#include <QComboBox>
#include <QSignalBlocker>

void FillItemStatusBox(QComboBox& Box, TDB& DB, bool Custom, bool NetworkReadOnly, int UsersEntry) {
    const QSignalBlocker blocker(&Box);
    Box.clear();
    for (int i = 0; i < 3; ++i) Box.addItem(GetLangStrItem(239, i), i);
    quint64 read = 0, write = 0;
    DB.GetNewItemAccess(read, write);
    // Row 2 is the custom entry only because the box was just filled in order from empty.
    if (!Custom && (read == 0 || read == quint64(-1))) Box.removeItem(2);
    if (DB.NetworkDB() && !NetworkReadOnly) Box.addItem(GetLangStr(3464), UsersEntry);
}
