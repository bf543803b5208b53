/*
 * Keeps accounts and calendars in memory and writes back what changed. Setters ignore equal values
 * and otherwise raise a flag for the shared row, the per-user row or the position, so that storing
 * touches just the rows concerned. Rows are normally updated first and inserted when the update
 * affected none. Loading a list replaces its objects, so pointers taken from it earlier are no
 * longer valid. Storing a list wraps its elements in one transaction and passes true to each
 * element's Store to say so.
 */
#include "core/items/Calendar.h"
#include "core/items/WriteTransaction.h"
#include "core/items/ItemIDList.h"

#include "core/db/DB.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/LangText.h"

#include <QStringList>
#include <algorithm>

// --- TAccount --------------------------------------------------------------------------------

QString TAccount::GetName() const {
    // Account 1 shows a language text chosen by the list's item type, so the same account has a
    // different name in a notes list than in a contacts list. Its FName is not consulted here.
    if (FidAccount != 1) return FName;
    switch (FList->ItemType()) {
    case itNote: return GetLangStr(492);
    case itContact: return GetLangStr(237);
    case itToDo: return GetLangStr(3954);
    default: return GetLangStr(3950);
    }
}

void TAccount::SetName(const QString& Value) {
    // Compares with the stored name, not with GetName, which for account 1 returns a language
    // text.
    if (Value == FName) return;
    FName = Value;
    FLastChanged = TDateTime::Now();
    FModified = true;
}

// Store does not look at this flag; the position reaches the database through
// TAccountList::StoreIndex.
void TAccount::SetIndex(qint32 Value) {
    if (Value == FIndex) return;
    FIndex = Value;
    FIndexModified = true;
}

// Collapsing is per-user data and therefore leaves FLastChanged and the shared row alone.
void TAccount::SetCollapsed(bool Value) {
    if (Value == FCollapsed) return;
    FCollapsed = Value;
    FUserDataModified = true;
}

// InTransaction true tells that the caller already has a write transaction open. The two flags are
// handled separately, so collapsing an account does not rewrite its name or change time.
void TAccount::Store(bool InTransaction) {
    if (!FModified && !FUserDataModified) return;
    TDB& db = FList->DB();
    InWriteTransaction(db, InTransaction, [&] {
        if (FModified) {
            TSQL& update =
                *db.PrepareWriteSQL(1, QStringLiteral("update Accounts set LastChanged=:P0,Name=:P1 where idAccount=:P2"));
            update.Params()[0].SetAsDateTime(FLastChanged);
            update.Params()[1].SetAsUTF8String(FName);
            update.Params()[2].SetAsInteger(FidAccount);
            update.ExecQuery();
            // No row affected means the account is not in the table yet. The insert numbers its
            // parameters like the update, with the identifier last.
            if (update.RowsAffected() == 0) {
                TSQL& insert = *db.PrepareWriteSQL(
                    1, QStringLiteral("insert into Accounts (LastChanged,Name,idAccount) values(:P0,:P1,:P2)"));
                insert.Params()[0].SetAsDateTime(FLastChanged);
                insert.Params()[1].SetAsUTF8String(FName);
                insert.Params()[2].SetAsInteger(FidAccount);
                insert.ExecQuery();
            }
            FModified = false;
        }
        if (FUserDataModified) {
            TSQL& update =
                *db.PrepareWriteSQL(1, QStringLiteral("update AccountUserDataView set Collapsed=:P0 where idAccount=:P1"));
            update.Params()[0].SetAsInteger(FCollapsed ? 1 : 0);
            update.Params()[1].SetAsInteger(FidAccount);
            update.ExecQuery();
            // An account may exist without a per-user row; the first change of its collapsed state
            // creates one.
            if (update.RowsAffected() == 0) {
                TSQL& insert = *db.PrepareWriteSQL(
                    1, QStringLiteral("insert into AccountUserDataView (Collapsed,idAccount) values(:P0,:P1)"));
                insert.Params()[0].SetAsInteger(FCollapsed ? 1 : 0);
                insert.Params()[1].SetAsInteger(FidAccount);
                insert.ExecQuery();
            }
            FUserDataModified = false;
        }
    });
}

// --- TAccountList ----------------------------------------------------------------------------

TAccount* TAccountList::AddNew() {
    // The objects are held by unique_ptr, so the returned pointer survives growth of the vector.
    // The list owns the object. Its identifier is 0 until SetidAccount is called, which must
    // happen before Store, as the rows are keyed by it.
    FItems.push_back(std::make_unique<TAccount>(*this));
    return FItems.back().get();
}

qsizetype TAccountList::IndexOfAccount(qint32 ID) const {
    // Searches from the end, so of two entries with the same identifier the later one is found.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->idAccount() == ID) return i;
    return -1;
}

TAccount* TAccountList::FindAccount(qint32 ID) const {
    const qsizetype i = IndexOfAccount(ID);
    return i >= 0 ? Get(i) : nullptr;
}

void TAccountList::Load() {
    // The left join keeps accounts that have no row in IndexView; they get position 0 below.
    TSQL& q = *FDB->ExecReadSQL(
        QStringLiteral("select idAccount,LastChanged,Name,ItemIndex,Collapsed from AccountFullView left join IndexView "
                       "on idItem=idAccount order by ItemIndex,LastChanged"));
    FItems.clear();
    while (!q.Eof()) {
        TAccount* a = AddNew();
        // The fields are set directly rather than through the setters, so a loaded account starts
        // with no change flags and keeps its stored change time.
        a->FidAccount = q.Fields(0).AsInteger();
        a->FLastChanged = q.Fields(1).AsDateTime();
        a->FName = q.Fields(2).AsUTF8String();
        a->FIndex = q.Fields(3).IsNull() ? 0 : q.Fields(3).AsInteger();
        a->FCollapsed = q.Fields(4).AsInteger() == 1;
        q.Next();
    }
    q.Close();
}

void TAccountList::Store(bool InTransaction) {
    if (FItems.empty()) return;
    InWriteTransaction(*FDB, InTransaction, [&] {
        // Accounts without changes return at once. Positions are not written here but by
        // StoreIndex.
        for (const auto& a : FItems) a->Store(true);
    });
}

void TAccountList::StoreIndex() {
    if (FItems.empty()) return;
    InWriteTransaction(*FDB, false, [&] {
        for (const auto& a : FItems) {
            // Moving one account among many writes one row, provided the others kept their index.
            if (!a->FIndexModified) continue;
            TSQL& update = *FDB->PrepareWriteSQL(1, QStringLiteral("update IndexView set ItemIndex=:P0 where idItem=:P1"));
            update.Params()[0].SetAsInteger(a->FIndex);
            update.Params()[1].SetAsInteger(a->FidAccount);
            update.ExecQuery();
            // Accounts that Load found without an index row get one here, with idParent 0.
            if (update.RowsAffected() == 0) {
                TSQL& insert = *FDB->PrepareWriteSQL(
                    1, QStringLiteral("insert into IndexView (ItemIndex,idItem,idParent) values(:P0,:P1,0)"));
                insert.Params()[0].SetAsInteger(a->FIndex);
                insert.Params()[1].SetAsInteger(a->FidAccount);
                insert.ExecQuery();
            }
            a->FIndexModified = false;
        }
    });
}

// --- TCalendar -------------------------------------------------------------------------------

TCalendar::TCalendar(TCalendarList& List) : TVexaItem(List, itCalendar) {
    // The list's default account is 1 until LoadAccount or SetDefaultidAccount changes it, so new
    // calendars join the account last loaded.
    FidAccount = List.DefaultidAccount();
    // The field starts at -1, so any default other than -1 also raises FUserDataModified.
    SetReminderMinutesBefore(Settings::Tasks::DefaultReminderMinutesBefore.Get());
}

TCalendar::TCalendar(TCalendarList& List, TForLoading Loading) : TVexaItem(List, Loading) {
    // As a new calendar: the per-user row is rewritten unless the default is 0.
    SetReminderMinutesBefore(Settings::Tasks::DefaultReminderMinutesBefore.Get());
    FSelected = true;
}

// Marks the shared row as changed and stamps it. The setters for selection and reminders skip
// this, because those values belong to the user and not to the calendar.
void TCalendar::ChangeShared() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

void TCalendar::SetidAccount(qint32 Value) {
    if (Value == FidAccount) return;
    // Called before the assignment, while the calendar still holds its old values; the other
    // setters of shared values keep this order.
    DoBeforeChange();
    FidAccount = Value;
    ChangeShared();
}

void TCalendar::SetReadOnly(bool Value) {
    if (Value == FReadOnly) return;
    DoBeforeChange();
    FReadOnly = Value;
    ChangeShared();
}

QString TCalendar::GetName() const {
    // An unnamed birthday calendar shows text 3915 and an unnamed to-do or subscription calendar
    // text 122. A plain calendar without a name returns an empty string.
    if (FSubject.isEmpty() && FType != ctTasks) return GetLangStr(FType == ctBirthdays ? 3915 : 122);
    return FSubject;
}

void TCalendar::SetName(const QString& Value) {
    // On a calendar that is read-only over the network the call does nothing and reports nothing,
    // so callers must not assume that the name was taken. SetColor behaves the same way.
    if (GetNetworkReadOnly() || Value == FSubject) return;
    DoBeforeChange();
    FSubject = Value;
    ChangeShared();
}

void TCalendar::SetColor(qint32 Value) {
    if (GetNetworkReadOnly() || Value == FColor) return;
    DoBeforeChange();
    FColor = Value;
    ChangeShared();
}

void TCalendar::SetCalendarType(TCalendarType Value) {
    // The kinds ctBirthdays and ctToDos cannot be set from here and are ignored; they arrive
    // through LoadFromSQL or Assign.
    if ((Value != ctTasks && Value != ctSubscription) || Value == FType) return;
    DoBeforeChange();
    FType = Value;
    ChangeShared();
}

void TCalendar::SetSelected(bool Value) {
    if (Value == FSelected) return;
    FSelected = Value;
    FUserDataModified = true;
}

void TCalendar::SetReminderMinutesBefore(qint32 Value) {
    if (Value == FReminderMinutesBefore) return;
    FReminderMinutesBefore = Value;
    FUserDataModified = true;
}

void TCalendar::SetDisableReminders(bool Value) {
    if (Value == FDisableReminders) return;
    FDisableReminders = Value;
    FUserDataModified = true;
}

// One column carries two meanings, and LoadFromSQL is the reverse of this method. In account 1 a
// writable subscription gives 3 and a read-only calendar of whatever kind gives -1. In other
// accounts the value is just 1 or 0.
qint32 TCalendar::ReadOnlyColumn() const {
    if (FidAccount != 1) return FReadOnly ? 1 : 0;
    return FReadOnly ? -1 : qint32(FType);
}

void TCalendar::Assign(const TVexaItem& Item, bool FullCopy) {
    if (GetNetworkReadOnly() && !FullCopy) return;
    // The cast is unchecked: Item must be a TCalendar.
    const auto& source = static_cast<const TCalendar&>(Item);
    // Takes the shown name, so the language text of an unnamed birthday calendar becomes a real
    // name in the copy.
    FSubject = source.GetName();
    SetColor(source.FColor);
    SetReadOnly(source.FReadOnly);
    SetSelected(source.FSelected);
    SetReminderMinutesBefore(source.FReminderMinutesBefore);
    SetDisableReminders(source.FDisableReminders);
    // Set directly, because SetCalendarType would refuse the birthday and to-do kinds.
    FType = source.FType;
    TVexaItem::Assign(Item, FullCopy);
}

void TCalendar::LoadFromSQL(TSQL& Query) {
    // Both are reset first, since a column value of 0 changes neither of them below.
    FReadOnly = false;
    FType = ctTasks;
    // Fields are read by position, so the query must select its columns in exactly this order.
    FidItem = Query.Fields(0).AsInt64();
    FidAccount = Query.Fields(1).AsInteger();
    FLastChanged = Query.Fields(2).AsDateTime();
    FSubject = Query.Fields(3).AsUTF8String();
    FColor = Query.Fields(4).AsInteger();
    // The account must be known by now, as it decides the meaning. In account 1 the value 3 is a
    // subscription and -1 is read-only; in account 7 every value but 0 means read-only.
    const qint32 r = Query.Fields(5).AsInteger();
    if (r != 0) {
        if (FidAccount != 1)
            FReadOnly = true;
        else if (r < 0)
            FReadOnly = true;
        else
            FType = TCalendarType(r);
    }
    FIndex = Query.Fields(6).AsInteger();
    // A calendar for which this user has no stored choice counts as selected.
    FSelected = Query.Fields(7).IsNull() || Query.Fields(7).AsInteger() == 1;
    FidEditor = Query.Fields(8).AsInteger();
    FReadAccess = quint64(Query.Fields(9).AsInt64());
    FWriteAccess = quint64(Query.Fields(10).AsInt64());
    // NULL and -1 stand for each other; Store writes -1 back as NULL.
    FReminderMinutesBefore = Query.Fields(11).IsNull() ? -1 : Query.Fields(11).AsInteger();
    FDisableReminders = Query.Fields(12).AsInteger() == 1;
    FModified = false;
    FIsStored = true;
    FSubjectOrig = FSubject;
}

void TCalendar::Store(bool InTransaction) {
    if (!FModified && !FUserDataModified) return;
    TDB& db = DB();
    // Within a caller's transaction this check is left to the caller.
    if (!InTransaction) db.CheckAICall();
    // A calendar never stored is inserted: a row of its identifier is another
    // calendar's (24 random bits), so the insert draws another.
    const qint64 freshID = FFreshID;
    // True while the calendar still carries the identifier drawn for it and has not been stored.
    const bool fresh = freshID != 0 && FidItem == freshID;
    // The flags are cleared inside the transaction, which can still fail afterwards, so their
    // values are kept for the handler below.
    const bool wasModified = FModified;
    const bool wasUserModified = FUserDataModified;
    try {
        InWriteTransaction(db, InTransaction, [&] {
            if (FModified) {
                // The lambda reads the members each time it is called, so one binding serves the
                // update, the insert and every repeated insert.
                const auto bind = [this](TSQL& sql) {
                    sql.Params()[0].SetAsInteger(FidAccount);
                    sql.Params()[1].SetAsDateTime(FLastChanged);
                    sql.Params()[2].SetAsUTF8String(FSubject);
                    sql.Params()[3].SetAsInteger(FColor);
                    sql.Params()[4].SetAsInteger(ReadOnlyColumn());
                    sql.Params()[5].SetAsInt64(qint64(FReadAccess));
                    sql.Params()[6].SetAsInt64(qint64(FWriteAccess));
                    sql.Params()[7].SetAsInt64(FidItem);
                };
                TSQL& update = *db.PrepareWriteSQL(
                    1, QStringLiteral("update CalendarEditView set idAccount=:P0,LastChanged=:P1,Name=:P2,Color=:P3,"
                                      "ReadOnly=:P4,ReadAccess=:P5,WriteAccess=:P6 where idCalendar=:P7"));
                if (!fresh) {
                    bind(update);
                    update.ExecQuery();
                }
                // A fresh calendar has run no update, so the row count is consulted only when the
                // first test is false.
                if (fresh || update.RowsAffected() == 0) {
                    db.AICheckContainerCreate();
                    TSQL& insert = *db.PrepareWriteSQL(
                        1, QStringLiteral("insert into CalendarEditView (idAccount,LastChanged,Name,Color,ReadOnly,"
                                          "ReadAccess,WriteAccess,idCalendar) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7)"));
                    for (int draw = 0;; ++draw) {
                        // Bound again on each round, because FidItem may differ after a failed
                        // attempt.
                        bind(insert);
                        try {
                            insert.ExecQuery();
                            break;
                        } catch (const std::exception& Error) {
                            // Only a fresh calendar may try again. For one stored before, a new
                            // identifier would cut it off from the rows that refer to it, so the
                            // error goes on to the caller.
                            if (!fresh || !DrawAgainAfter(Error, draw)) throw;
                        }
                    }
                }
                FModified = false;
            }
            // Must follow the shared row: the insert above may have settled on another identifier,
            // and this row has to carry the same one.
            if (FUserDataModified) {
                const auto bind = [this](TSQL& sql) {
                    sql.Params()[0].SetAsInteger(FIndex);
                    sql.Params()[1].SetAsInteger(FSelected ? 1 : 0);
                    if (FReminderMinutesBefore == -1)
                        sql.Params()[2].Clear();
                    else
                        sql.Params()[2].SetAsInteger(FReminderMinutesBefore);
                    sql.Params()[3].SetAsInteger(FDisableReminders ? 1 : 0);
                    sql.Params()[4].SetAsInt64(FidItem);
                };
                TSQL& update = *db.PrepareWriteSQL(
                    1, QStringLiteral("update CalendarUserDataView set CalendarIndex=:P0,Selected=:P1,Reminder=:P2,"
                                      "DisableReminders=:P3 where idCalendar=:P4"));
                if (!fresh) {
                    bind(update);
                    update.ExecQuery();
                }
                if (fresh || update.RowsAffected() == 0) {
                    TSQL& insert = *db.PrepareWriteSQL(
                        1, QStringLiteral("insert into CalendarUserDataView (CalendarIndex,Selected,Reminder,"
                                          "DisableReminders,idCalendar) values(:P0,:P1,:P2,:P3,:P4)"));
                    bind(insert);
                    insert.ExecQuery();
                }
                FUserDataModified = false;
            }
        });
        // From now on the row counts as existing, and the next Store begins with an update.
        FFreshID = 0;
    } catch (...) {
        // Nothing of the refused write stays: the calendar is still to be stored.
        FModified = wasModified;
        FUserDataModified = wasUserModified;
        FFreshID = freshID;
        throw;
    }
}

// --- TCalendarList ---------------------------------------------------------------------------

TCalendarList::TCalendarList(TDB& DB) : TVexaItemList(DB, itCalendar) {
    FOrderBy = QStringLiteral("CalendarIndex");
}

QString TCalendarList::NewName() const {
    return GetLangStr(121) + QLatin1Char(' ');
}

TCalendar* TCalendarList::AddNew() {
    const QString prefix = NewName();
    // Finds the highest number in use after the prefix. With numbers 2 and 7 taken the new
    // calendar gets 8; gaps are not filled, and a name whose rest is not a number counts as 0.
    qint64 n = 0;
    for (qsizetype i = 0; i < Count(); ++i) {
        const QString name = Get(i)->GetName();
        if (!name.startsWith(prefix)) continue;
        bool ok = false;
        const qint64 v = name.mid(prefix.size()).toLongLong(&ok);
        n = std::max(n, ok ? v : 0);
    }
    const bool had = !IsEmpty();
    // Read before Add, after which the last element may be the new calendar itself.
    const qint32 last = had ? Get(Count() - 1)->Index() : 0;
    auto* c = static_cast<TCalendar*>(Add(std::make_unique<TCalendar>(*this)));
    c->SetName(prefix + QString::number(n + 1));
    // The new calendar goes one position after the former last one; in an empty list its index is
    // left alone.
    if (had) c->SetIndex(last + 1);
    return c;
}

qsizetype TCalendarList::IndexOfCalendar(const QString& AName) const {
    // Compares the shown names exactly, including case, and returns the last match when several
    // calendars share a name.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->GetName() == AName) return i;
    return -1;
}

TCalendar* TCalendarList::FindCalendar(const QString& AName) const {
    const qsizetype i = IndexOfCalendar(AName);
    return i >= 0 ? Get(i) : nullptr;
}

void TCalendarList::Load(const QString& IDs) {
    QStringList numbers;
    for (const qint64 id : ParseItemIDs(IDs))
        numbers << QString::number(id);
    // A blank argument leaves the list as it is, while text without a single number, such as
    // "abc", empties it. From "7,abc,9" the query asks for 7 and 9.
    if (numbers.isEmpty()) {
        if (!IDs.trimmed().isEmpty()) Clear();
        return;
    }
    // The list is made of parsed numbers only.
    TSQL& q = *FDB->ExecReadSQL(
        QStringLiteral("select %1 from %2 where idCalendar in(%3)").arg(FLoadFields, FLoadTable, numbers.join(QLatin1Char(','))));
    LoadFromSQL(q);
}

void TCalendarList::LoadAccount(qint32 AidAccount) {
    // Changes the default account too, so calendars created in this list afterwards belong to the
    // loaded account.
    FDefaultidAccount = AidAccount;
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where idAccount=:P0 order by CalendarIndex").arg(FLoadFields, FLoadTable));
    q.Params()[0].SetAsInteger(AidAccount);
    q.ExecQuery();
    LoadFromSQL(q);
}

void TCalendarList::LoadFromSQL(TSQL& Query) {
    // Query must already be executed; it is read to its end and closed here.
    Clear();
    while (!Query.Eof()) {
        // Column 9 is the read access mask. Rows where it is 0 are left out unless the list also
        // loads private items, so Count can be smaller than the number of rows.
        if (FLoadPrivate || Query.Fields(9).AsInt64() != 0) {
            auto c = std::make_unique<TCalendar>(*this, TVexaItem::TForLoading{});
            c->LoadFromSQL(Query);
            Add(std::move(c));
        }
        Query.Next();
    }
    Query.Close();
}

void TCalendarList::Store(bool InTransaction) {
    if (IsEmpty()) return;
    InWriteTransaction(*FDB, InTransaction, [&] {
        // All calendars share one transaction, and those without changes return at once.
        for (qsizetype i = 0; i < Count(); ++i) Get(i)->Store(true);
    });
}
