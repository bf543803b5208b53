/*
 * Keeps the alarms of items in memory and moves them to and from the ReminderEditView rows and
 * streams. Setters pass real changes to Changed, which marks the reminder and then tells its item;
 * Store skips a reminder that is not marked. A list has a mark of its own for removals, and when
 * it is set the item's rows are deleted and written again from memory. TContFieldReminder has no
 * parent item: it works from a contact and field number and turns one date into twenty yearly
 * rows.
 */
#include "core/items/Reminder.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseTask.h"
#include "core/items/MemoryStream.h"
#include "core/items/VexaItem.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/ItemID.h"

namespace {

void ReminderWriteByte(TMemoryStream& Stream, qint8 Value) {
    Stream.WriteBuffer(&Value, 1);
}

qint8 ReminderReadByte(TMemoryStream& Stream) {
    qint8 value = 0;
    Stream.ReadBuffer(&value, 1);
    return value;
}

} // namespace

// --- TReminder -------------------------------------------------------------------------------

TReminder::TReminder(TVexaItem* ParentItem) : FidReminder(NewRandomID()), FParentItem(ParentItem) {
    Reset();
}

TReminder::~TReminder() = default;

// Needs a parent item. TContFieldReminder is built without one and goes through its own FDB
// instead.
TDB& TReminder::GetDB() const {
    return FParentItem->DB();
}

// On false, ID is left as the caller set it.
bool TReminder::OwnerItemID(qint64& ID) const {
    if (!FParentItem) return false;
    ID = FParentItem->idItem();
    return true;
}

// Time 0 means no alarm is set. The identifier, message text, program and e-mail keep their
// values, and the modified mark is not touched.
void TReminder::Reset() {
    FTime = TDateTime(0);
    FSoundType = qint8(Settings::DefReminder::SoundType.Get());
    FSoundFile = Settings::DefReminder::SoundFile.Get();
    FMessageType = 1;
}

// The reminder is marked even without a parent, so a later Store can still see the change.
void TReminder::Changed() {
    FModified = true;
    if (!FParentItem) return;
    // An event or to-do is stamped without its before-change event, and its
    // single reminder follows the entry changed last.
    if (auto* task = dynamic_cast<TBaseTask*>(FParentItem)) {
        task->ReminderChanged(*this);
        return;
    }
    FParentItem->SetLastChanged(TDateTime::Now());
    FParentItem->SetModified(true);
}

void TReminder::SetTime(TDateTime Value) {
    if (Value.Value() == FTime.Value()) return;
    FTime = Value;
    Changed();
}

void TReminder::SetSoundType(qint8 Value) {
    if (Value == FSoundType) return;
    FSoundType = Value;
    Changed();
}

void TReminder::SetSoundFile(const QString& Value) {
    if (Value == FSoundFile) return;
    FSoundFile = Value;
    Changed();
}

void TReminder::SetMessageType(qint8 Value) {
    if (Value == FMessageType) return;
    FMessageType = Value;
    Changed();
}

void TReminder::SetMessageText(const QString& Value) {
    if (Value == FMessageText) return;
    FMessageText = Value;
    Changed();
}

void TReminder::SetRunProgram(const QString& Value) {
    if (Value == FRunProgram) return;
    FRunProgram = Value;
    Changed();
}

void TReminder::SetEmail(const QString& Value) {
    if (Value == FEmail) return;
    FEmail = Value;
    Changed();
}

// Going through the setters means only values that differ mark this reminder and its item.
void TReminder::Assign(const TReminder& Reminder, bool FullCopy) {
    SetTime(Reminder.FTime);
    SetSoundType(Reminder.FSoundType);
    SetSoundFile(Reminder.FSoundFile);
    SetMessageType(Reminder.FMessageType);
    SetMessageText(Reminder.FMessageText);
    SetRunProgram(Reminder.FRunProgram);
    SetEmail(Reminder.FEmail);
    if (FullCopy) {
        // Must come after the setters: they may have set the mark, and a full copy takes the
        // source's mark instead, along with its identifier.
        FidReminder = Reminder.FidReminder;
        FModified = Reminder.FModified;
    }
}

void TReminder::LoadFromSQL(TSQL& Query) {
    // The reminder columns are taken from the end of the row, so a query may put other columns
    // before them. With 10 columns, idReminder is column 7 and RunProgram column 9.
    const int n = Query.FieldCount();
    // The count is tested before column n - 7 is touched. A null identifier, or another column
    // name in that place, counts as having no reminder.
    if (Query.Eof() || n < 7 || Query.Fields(n - 7).IsNull() ||
        Query.Fields(n - 7).Name().compare(QLatin1String("idReminder"), Qt::CaseInsensitive) != 0) {
        Reset();
        FModified = false;
        return;
    }
    FidReminder = Query.Fields(n - 7).AsInt64();
    FTime = Query.Fields(n - 6).AsDateTime();
    FSoundType = Query.Fields(n - 5).IsNull() ? qint8(Settings::DefReminder::SoundType.Get())
                                              : qint8(Query.Fields(n - 5).AsInteger());
    FSoundFile = Query.Fields(n - 4).IsNull() ? Settings::DefReminder::SoundFile.Get()
                                              : Query.Fields(n - 4).AsUTF8String();
    FMessageType = qint8(Query.Fields(n - 3).AsInteger());
    FMessageText = Query.Fields(n - 2).AsUTF8String();
    const QString run = Query.Fields(n - 1).AsUTF8String();
    // One column carries both program and e-mail, parted by the first tab. Without a tab the whole
    // text is the program and the e-mail is empty.
    const qsizetype tab = run.indexOf(QLatin1Char('\t'));
    FRunProgram = tab < 0 ? run : run.left(tab);
    FEmail = tab < 0 ? QString() : run.mid(tab + 1);
    FModified = false;
}

// Fills parameters 1 to 7 and leaves 0, the owner, to the caller. Update and insert number their
// parameters alike so that this serves both; a change of order in one statement has to be made in
// all of them.
void TReminder::BindValues(TSQL& Statement) const {
    Statement.Params()[1].SetAsDateTime(FTime);
    Statement.Params()[2].SetAsInteger(FSoundType);
    Statement.Params()[3].SetAsUTF8String(FSoundFile);
    Statement.Params()[4].SetAsInteger(FMessageType);
    Statement.Params()[5].SetAsUTF8String(FMessageText);
    // The tab is added only with an e-mail, so a plain program is stored unchanged.
    Statement.Params()[6].SetAsUTF8String(FEmail.isEmpty() ? FRunProgram
                                                           : FRunProgram + QLatin1Char('\t') + FEmail);
    Statement.Params()[7].SetAsInt64(FidReminder);
}

void TReminder::Store(bool InTransaction) {
    if (!FModified) return;
    TDB& db = GetDB();
    TWriteTransaction tr(db);
    qint64 owner = 0;
    const bool owned = OwnerItemID(owner);
    // The time decides what is written: with a time the row is updated or inserted, without one
    // the item's rows are removed.
    if (!FTime.IsEmpty()) {
        TSQL& update = *db.PrepareWriteSQL(
            1,
            QStringLiteral("update ReminderEditView set idTask=:P0,ShowTime=:P1,SoundType=:P2,SoundFile=:P3,"
                           "MessageType=:P4,MessageText=:P5,RunProgram=:P6 where idReminder=:P7"));
        if (owned) update.Params()[0].SetAsInt64(owner);
        BindValues(update);
        update.ExecQuery();
        // No row had this identifier yet, so the reminder is new or its row was deleted just
        // before, as TReminderList::Store does.
        if (update.RowsAffected() == 0) {
            TSQL& insert = *db.PrepareWriteSQL(
                1, QStringLiteral(
                       "insert into ReminderEditView (idTask,ShowTime,SoundType,SoundFile,MessageType,"
                       "MessageText,RunProgram,idReminder) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7)"));
            if (owned) insert.Params()[0].SetAsInt64(owner);
            BindValues(insert);
            insert.ExecQuery();
            db.AIAddCreated(FidReminder);
        }
    } else if (owned) {
        // Deletes by item, not by identifier, so every reminder row of the item goes.
        // TReminderList::Store drops reminders without a time beforehand and so does not get here
        // and wipe their siblings.
        TSQL& del = *db.PrepareWriteSQL(1, QStringLiteral("delete from ReminderEditView where idTask=:P0"));
        del.Params()[0].SetAsInt64(owner);
        del.ExecQuery();
    }
    FModified = false;
    tr.Commit();
}

void TReminder::StoreToStream(TMemoryStream& Stream) const {
    Stream.WriteInt64(FidReminder);
    Stream.WriteDouble(FTime.Value());
    // A reminder without a time ends after identifier and time, 16 bytes. LoadFromStream tests the
    // time to know whether the rest follows.
    if (FTime.IsEmpty()) return;
    ReminderWriteByte(Stream, FSoundType);
    WriteStringToStream(Stream, FSoundFile);
    ReminderWriteByte(Stream, FMessageType);
    WriteStringToStream(Stream, FMessageText);
    WriteStringToStream(Stream, FRunProgram);
    WriteStringToStream(Stream, FEmail);
}

void TReminder::LoadFromStream(TMemoryStream& Stream) {
    // Read whole first: a truncated record changes nothing.
    const qint64 id = Stream.ReadInt64();
    const double time = Stream.ReadDouble();
    // The current values are the starting point, so a record without a time leaves sound, texts
    // and program as they were.
    qint8 sound = FSoundType, message = FMessageType;
    QString soundFile = FSoundFile, text = FMessageText, run = FRunProgram, email = FEmail;
    if (time != 0) {
        sound = ReminderReadByte(Stream);
        soundFile = ReadStringFromStream(Stream);
        message = ReminderReadByte(Stream);
        text = ReadStringFromStream(Stream);
        run = ReadStringFromStream(Stream);
        email = ReadStringFromStream(Stream);
    }
    FidReminder = id;
    FTime = TDateTime(time);
    FSoundType = sound;
    FSoundFile = soundFile;
    FMessageType = message;
    FMessageText = text;
    FRunProgram = run;
    FEmail = email;
    // Marked so that the next Store writes it. The fields are set directly, so the item is not
    // told of a change.
    FModified = true;
}

// --- TContFieldReminder ----------------------------------------------------------------------

TContFieldReminder::TContFieldReminder(TDB& DB, qint64 idContact, qint32 idField)
    : TReminder(nullptr), FDB(&DB), FidContact(idContact), FidField(idField) {}

void TContFieldReminder::Load() {
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,RunProgram from "
                       "ReminderEditView where idTask=:P0 and idField=:P1 order by ShowTime"));
    q.Params()[0].SetAsInt64(FidContact);
    q.Params()[1].SetAsInteger(FidField);
    q.ExecQuery();
    // Only the first row is read, the earliest by ShowTime, although Store writes a whole series.
    // With no row the defaults apply.
    LoadFromSQL(q);
    q.Close();
    // A text beginning with '!' was generated by Store; it is shown as empty, and an empty text
    // makes Store generate it again.
    if (FMessageText.startsWith(QLatin1Char('!'))) FMessageText.clear();
}

// The series is always replaced as a whole: old rows for this contact and field are deleted, then
// new ones inserted if there is a date. CheckModified false rewrites it even when nothing changed.
void TContFieldReminder::Store(int Days, bool CheckModified, bool InTransaction) {
    if (CheckModified && !FModified) return;
    TDB& db = *FDB;
    TWriteTransaction tr(db);
    TSQL& del = *db.PrepareWriteSQL(
        1, QStringLiteral("delete from ReminderEditView where idTask=:P0 and idField=:P1"));
    del.Params()[0].SetAsInt64(FidContact);
    del.Params()[1].SetAsInteger(FidField);
    del.ExecQuery();
    // Cuts off the time of day: 45000.75 becomes 45000.
    const TDateTime date(double(qint64(FTime.Value())));
    if (!date.IsEmpty()) {
        const QDate d = date.ToQDate();
        const QDate today = TDateTime::Today().ToQDate();
        int k = 0;
        // Finds the first anniversary not before today. For 10 March 2000 and today 1 May 2024, k
        // = 24 is already past, so k becomes 25; a date still to come gives 0. Counting from the
        // first date each time keeps 29 February from sliding to the 28th for good.
        while (d.addMonths(12 * k) < today)
            ++k;
        TSQL& insert = *db.PrepareWriteSQL(
            1, QStringLiteral("insert into ReminderEditView (idTask,ShowTime,SoundType,SoundFile,MessageType,"
                              "MessageText,RunProgram,idReminder,idField) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,"
                              ":P7,:P8)"));
        // Settled before the loop, since the loop itself fills FMessageText. A text typed by the
        // user is repeated unchanged in each row.
        const bool generated = FMessageText.isEmpty() || FMessageText.startsWith(QLatin1Char('!'));
        for (int j = k; j < k + 20; ++j) {
            const QDate a = d.addMonths(12 * j);
            // The row fires Days before the anniversary, while the generated text keeps the
            // anniversary itself.
            FTime = TDateTime(TDateTime::FromQDate(a).Value() - Days);
            FidReminder = NewRandomID();
            // The year count is padded to four places and followed by the date: j = 25 on 10 March
            // 2025 gives "!  2520250310".
            if (generated)
                FMessageText = QLatin1Char('!') + QString::number(j).rightJustified(4, QLatin1Char(' ')) +
                               a.toString(QStringLiteral("yyyyMMdd"));
            insert.Params()[0].SetAsInt64(FidContact);
            BindValues(insert);
            insert.Params()[8].SetAsInteger(FidField);
            insert.ExecQuery();
        }
        // The loop left the last shifted time in FTime, so the real date is put back.
        FTime = date;
    }
    FModified = false;
    tr.Commit();
}

// --- TReminderList ---------------------------------------------------------------------------

TReminderList::TReminderList(TVexaItem* ParentItem) : FParentItem(ParentItem) {}

TReminderList::~TReminderList() {
    FParentItem = nullptr;
    FItems.clear();
}

TDB& TReminderList::GetDB() const {
    return FParentItem->DB();
}

// The list owns the reminder; the pointer stays good while the list grows. The list's own mark is
// not set.
TReminder* TReminderList::AddNew() {
    FItems.push_back(std::make_unique<TReminder>(FParentItem));
    return FItems.back().get();
}

// Searches from the end, so of two equal identifiers the later one is found.
qsizetype TReminderList::IndexOfReminder(qint64 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->idReminder() == ID) return i;
    return -1;
}

TReminder* TReminderList::FindReminder(qint64 ID) const {
    const qsizetype i = IndexOfReminder(ID);
    return i >= 0 ? Get(i) : nullptr;
}

// Index must be valid. The mark is what makes Store remove the deleted reminder's row.
void TReminderList::Delete(qsizetype Index) {
    FItems.erase(FItems.begin() + Index);
    FModified = true;
}

// Compares pointers and destroys the reminder; one that is not in the list changes nothing.
void TReminderList::Remove(TReminder* Reminder) {
    for (qsizetype i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Reminder) {
            Delete(i);
            return;
        }
}

void TReminderList::Clear() {
    if (!FItems.empty()) {
        FModified = true;
        // No reminders left: the item's single one goes too.
        if (auto* task = dynamic_cast<TBaseTask*>(FParentItem)) task->Reminder().SetTime(TDateTime(0));
    }
    FItems.clear();
}

void TReminderList::Assign(const TReminderList& Reminders, bool FullCopy) {
    Clear();
    for (const auto& r : Reminders.FItems) AddNew()->Assign(*r, FullCopy);
    if (FullCopy) FModified = Reminders.FModified;
}

void TReminderList::ChangeTime(double Delta) {
    // Delta is in days, 0.5 being twelve hours. Reminders without a time are passed over, as a
    // shift would give them one.
    for (const auto& r : FItems)
        if (!r->Time().IsEmpty()) r->SetTime(TDateTime(r->Time().Value() + Delta));
}

void TReminderList::Load(bool IncludeViewed) {
    TSQL& q = *GetDB().PrepareReadSQL(
        IncludeViewed
            ? QStringLiteral("select idReminder,RemShowTime,SoundType,SoundFile,MessageType,MessageText,RunProgram "
                             "from ReminderFullView where idTask=:P0 order by RemShowTime")
            : QStringLiteral("select idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,RunProgram "
                             "from ReminderActiveView where idTask=:P0 order by ShowTime"));
    q.Params()[0].SetAsInt64(FParentItem->idItem());
    q.ExecQuery();
    // Emptied directly, because Clear would mark the list and reset the task's single reminder.
    FItems.clear();
    while (!q.Eof()) {
        AddNew()->LoadFromSQL(q);
        q.Next();
    }
    q.Close();
    FModified = false;
}

void TReminderList::Store(bool InTransaction) {
    if (FItems.empty() && !FModified) return;
    TDB& db = GetDB();
    TWriteTransaction tr(db);
    // Runs backwards because Delete moves later entries down. A removal also sets FModified and so
    // leads to the full rewrite below.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->Time().IsEmpty()) Delete(i);
    if (FModified) {
        TSQL& del = *db.PrepareWriteSQL(1, QStringLiteral("delete from ReminderEditView where idTask=:P0"));
        del.Params()[0].SetAsInt64(FParentItem->idItem());
        del.ExecQuery();
        // The rows are gone, so unchanged reminders must be marked too, or their Store would skip
        // them and they would be lost.
        for (const auto& r : FItems)
            r->SetModified(true);
    }
    for (const auto& r : FItems)
        r->Store(true);
    tr.Commit();
    // Cleared only after the commit, so the list stays marked if a write raises.
    FModified = false;
}

void TReminderList::StoreToStream(TMemoryStream& Stream) const {
    Stream.WriteInt32(qint32(FItems.size()));
    for (const auto& r : FItems) r->StoreToStream(Stream);
}

void TReminderList::LoadFromStream(TMemoryStream& Stream) {
    const qint32 count = Stream.ReadInt32();
    // Records are read into a separate list, so a stream that raises partway leaves the present
    // reminders alone.
    std::vector<std::unique_ptr<TReminder>> read;
    for (qint32 i = 0; i < count; ++i) {
        auto r = std::make_unique<TReminder>(FParentItem);
        r->LoadFromStream(Stream);
        read.push_back(std::move(r));
    }
    Clear();
    FItems = std::move(read);
}
