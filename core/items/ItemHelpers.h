#pragma once
// Small helpers every item kind shares: the sort key of an identifier by the
// user's module order, comma-list subtraction, the text form of contact
// dates (a date in the year 1900 has day and month only), and the change
// flags of the contact-date and day-summary caches.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <exception>

class TVexaItem;

// Whether a database error says that a new row's key is taken already (a
// primary or unique key): another row, perhaps another user's, has it.
bool IsTakenKeyError(const std::exception& Error);
// How often a freshly drawn identifier is drawn again when its row's key is
// taken; beyond that the error stands.
inline constexpr int FreshIDDraws = 16;

// Position of the kind's module in the user's order * 100 + the kind.
// Attachments belong to no module: they sort after every module (position 8).
int ItemTypeSortKey(qint64 ID);

// The entries of the comma text Items that are not in Excluded (compared
// without regard to case), in their order, joined by ",".
QString ExcludeCommaText(const QString& Excluded, const QString& Items);

// The display text of a contact date: empty for 0, day and month for the
// year 1900, else the short date.
QString ContactDateToStr(TDateTime Date);
// A contact date typed or imported as text; 0 when it holds none.
TDateTime StrToContactDate(const QString& Text);

// Set when the contact-date cache / the per-day event summary must be
// rebuilt; cleared by those caches.
extern std::atomic<bool> ContactDatesChanged;
extern std::atomic<bool> EventDaysChanged;
// The handler of the database events "CONTACT", "CONTACTDATEFIELD" and "TASK".
void MarkDateCachesStale(const QString& EventName);

// The access image of an item in the table images: private (3 read-only,
// 34 otherwise), read-only (2 for the user, 15 by status), 16 for a
// read-only child (unless SkipChildren); -1 for an ordinary item.
int ItemAccessImageIndex(TVexaItem& Item, bool SkipChildren);
