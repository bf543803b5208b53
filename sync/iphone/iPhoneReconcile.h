#pragma once
// What the iPhone reconciliation steps share: the pairing-row kinds with
// their phone keys and hashes, the change tests and the copies of each kind.

#include "core/utils/DateTime.h"

#include <QHash>
#include <QList>
#include <QString>

class TContact;
class TContactGroup;
class TSyncInfoList;
class TiPhoneServer;
class TiPSCalendar;
class TiPSContGroup;
class TiPSPassGroup;
class TiPhoneServerExt;
class TPassEntry;
class TToDo;
class TTask;
class TPassGroup;
class TiPSEvent;
class TiPSContact;
class TiPSPassword;
class TiPSTask;

namespace iPhoneSync {

// idDatabase of the pairing rows, one per data kind.
enum TiPhoneKind : qint32 {
    ikCategories = -1,
    ikEvents = -2,
    ikContGroups = -3,
    ikContacts = -4,
    ikPassGroups = -5,
    ikPassEntries = -6,
    ikToDoLists = -7,
    ikToDos = -8,
    ikCalendars = -9,
};

// A phone record counts as changed only more than this many milliseconds
// after its row's stamp: the phone's clock and ours are seconds apart.
inline constexpr qint64 PhoneChangeToleranceMs = 10000;

// Compared in whole milliseconds, so exactly ten seconds never counts
// through the rounding of day fractions.
inline bool PhoneChanged(TDateTime PhoneUpdated, TDateTime RowStamp) {
    return qRound64((PhoneUpdated.Value() - RowStamp.Value()) * 86400000.0) > PhoneChangeToleranceMs;
}
// The database item changed since the row was written (no tolerance).
inline bool DatabaseChanged(TDateTime ItemChanged, TDateTime RowStamp) { return ItemChanged.Value() > RowStamp.Value(); }

// The phone key of a record named by a text identifier (0 for none).
qint64 PhoneKey(const QString& ID);
// The 32 bits of a text's hash that the rows keep.
qint32 Hash32(const QString& Text);
// Title, "|" and the colour in decimal.
qint32 CalendarHash(const QString& Title, qint32 Color);
qint32 CalendarHash(const TiPSCalendar& Calendar);

// The contact copies: the phone's values and the program's fields through
// one mapping table; ContactToPhone marks the phone contact for the batch.
bool SameContact(const TiPSContact& Phone, TContact& Contact);
// The texts the match search indexes by: equal whenever SameContact holds.
QString ContactMatchKey(const TiPSContact& Phone);
QString ContactMatchKey(TContact& Contact);
void ContactFromPhone(const TiPSContact& Phone, TContact& Contact);
void ContactToPhone(TContact& Contact, TiPSContact& Phone);
// The group copies with the members among the paired contacts.
void GroupFromPhone(TiPSContGroup& Phone, TContactGroup& Group, TiPhoneServer& Server, const TSyncInfoList& ContRows);
void GroupToPhone(TContactGroup& Group, TiPSContGroup& Phone, TiPhoneServer& Server, const TSyncInfoList& ContRows);

// The entry copies (fields 801, 802, 803, 805, 899); the group copies with
// the members among the paired entries, the parent only from the phone.
bool SamePassEntry(const TiPSPassword& Phone, TPassEntry& Entry);
void PasswordFromPhone(const TiPSPassword& Phone, TPassEntry& Entry);
void PasswordToPhone(TPassEntry& Entry, TiPSPassword& Phone);
// The phone's version for the conflict window, the password shown as "***".
QString PasswordConflictText(const TiPSPassword& Phone);
void PassGroupFromPhone(TiPSPassGroup& Phone, TPassGroup& Group, TiPhoneServerExt& Server, const TSyncInfoList& GroupRows,
                        const TSyncInfoList& PassRows);
void PassGroupToPhone(TPassGroup& Group, TiPSPassGroup& Phone, TiPhoneServerExt& Server, const TSyncInfoList& PassRows);

// The to-do copies and match; the list and parent through the pairings.
// ToDoToPhone sends the task at once.
int PriorityToPhone(int Priority);
int PriorityFromPhone(int Priority);
bool SameToDo(const TiPSTask& Phone, TToDo& ToDo, const TSyncInfoList& ListRows, const TSyncInfoList& ToDoRows);
void ToDoFromPhone(const TiPSTask& Phone, TToDo& ToDo, const TSyncInfoList& ListRows, const TSyncInfoList& ToDoRows);
void ToDoToPhone(TToDo& ToDo, TiPSTask& Phone, TiPhoneServerExt& Server, const TSyncInfoList& ListRows, const TSyncInfoList& ToDoRows);

// The event copies and match; Cal/CategRows: the calendar step's pairings
// (exactly one set). StoreRule writes a phone rule's series at once (in
// the caller's transaction); scratch copies pass false.
bool SameEvent(const TiPSEvent& Phone, TTask& Task, const TSyncInfoList* CalRows);
void EventFromPhone(TiPSEvent& Phone, TTask& Task, const TSyncInfoList* CategRows, const TSyncInfoList* CalRows, bool StoreRule);
void EventToPhone(TTask& Task, TiPSEvent& Phone, TiPhoneServer* Server, const TSyncInfoList* CategRows, const TSyncInfoList* CalRows);

} // namespace iPhoneSync

// Fills the reconciliation table with the kinds built so far.
void InstallIPhoneReconciliation();
void InstallIPhoneContactReconciliation();
void InstallIPhonePasswordReconciliation();
void InstallIPhoneToDoReconciliation();
void InstallIPhoneEventReconciliation();
