#include "exchange/import/ICalImport.h"

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/Category.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/platform/StringList.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/Hashes.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "exchange/import/ExclusiveDialog.h"
#include "exchange/import/ICalendar.h"
#include "exchange/import/RepeatRuleText.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <QMimeDatabase>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString ICalImpLog = QStringLiteral("iCalendar import");

// The item model keeps days 1.1.0100 to 31.12.9999; anything outside is a
// value of a broken document, which costs that object only.
void ICalImpCheckDate(TDateTime Value, const char* What) {
    const double v = Value.Value();
    if (v == 0) return;
    if (!std::isfinite(v) || v < -657434.0 || v >= 2958466.0)
        throw EConvertError(QStringLiteral("The %1 is out of range").arg(QString::fromLatin1(What)));
}

// The pairing rows of one run, looked up by remote and by local id through
// hashes built once; the last row of a key wins, as in the row list itself.
class TICalImpRows {
public:
    TICalImpRows(TDB& DB, TSyncType SyncType) : List(DB, SyncType) {}

    void Load(qint32 idDevice, qint32 idDatabase) {
        List.Load(idDevice, idDatabase);
        for (qsizetype i = 0; i < List.Count(); ++i) Index(List.Get(i));
    }
    TSyncInfo* ByRemote(qint64 id) const { return FRemote.value(id, nullptr); }
    TSyncInfo* ByLocal(qint64 id) const { return FLocal.value(id, nullptr); }
    TSyncInfo* Add(qint64 Remote, qint64 Local, const QString& IDStr) {
        TSyncInfo* row = List.Get(List.Add(Remote, Local, 0, IDStr, QString()));
        Index(row);
        return row;
    }
    // Removes the row from the table (inside the transaction) and the run.
    void Delete(TSyncInfo* Row) {
        for (qsizetype i = List.Count() - 1; i >= 0; --i) {
            if (List.Get(i) != Row) continue;
            if (FRemote.value(Row->idRecord()) == Row) FRemote.remove(Row->idRecord());
            if (FLocal.value(Row->idLocalRecord()) == Row) FLocal.remove(Row->idLocalRecord());
            List.Delete(i, true);
            return;
        }
    }

    TSyncInfoList List;

private:
    void Index(TSyncInfo* Row) {
        FRemote.insert(Row->idRecord(), Row);
        FLocal.insert(Row->idLocalRecord(), Row);
    }
    QHash<qint64, TSyncInfo*> FRemote;
    QHash<qint64, TSyncInfo*> FLocal;
};

// The items an import may pair with or take over: by id, and by start,
// end and title (the match of unpaired objects), searched from the last.
template <class TItem> class TICalImpCandidates {
public:
    void Add(TItem* Item, TDateTime Start, TDateTime End) {
        const size_t at = FItems.size();
        FItems.push_back(Item);
        FIds.insert(Item->idItem(), at);
        FMatch.insert(Key(Start, End, Item->Title()), at);
    }
    TItem* Find(qint64 id) const {
        const auto it = FIds.constFind(id);
        return it == FIds.constEnd() ? nullptr : FItems[*it];
    }
    TItem* Match(TDateTime Start, TDateTime End, const QString& Title) const {
        const QList<size_t> at = FMatch.values(Key(Start, End, Title));
        size_t best = 0;
        bool found = false;
        for (const size_t i : at)
            if (FItems[i] && FItems[i]->Title() == Title && (!found || i > best)) {
                best = i;
                found = true;
            }
        return found ? FItems[best] : nullptr;
    }
    void Remove(qint64 id) {
        const auto it = FIds.find(id);
        if (it == FIds.end()) return;
        FItems[*it] = nullptr;
        FIds.erase(it);
    }
    // From the last to the first; removed ones are null.
    const std::vector<TItem*>& Items() const { return FItems; }

private:
    static QString Key(TDateTime Start, TDateTime End, const QString& Title) {
        // Whole seconds: the database keeps times to a tenth of a millisecond.
        return QString::number(std::llround(Start.Value() * 86400.0)) + u'|' +
               QString::number(std::llround(End.Value() * 86400.0)) + u'|' + Title;
    }
    std::vector<TItem*> FItems;
    QHash<qint64, size_t> FIds;
    QMultiHash<QString, size_t> FMatch;
};

// The update rule of a paired item: a changed source overwrites the item
// unless the user changed it after the source's change; a source without
// stamps overwrites it unless the user changed it after the last import.
bool ICalImpShouldUpdate(TDateTime Modified, TDateTime RowChanged, TDateTime ItemChanged) {
    if (Modified.Value() != 0)
        return RowChanged.Value() < Modified.Value() && ItemChanged.Value() <= Modified.Value();
    return ItemChanged.Value() <= RowChanged.Value();
}

int ICalImpProfileInt(const TThreadParam& Profile, const QString& Name, int Default) {
    bool ok = false;
    const int value = Profile.Params().Values(Name).trimmed().toInt(&ok);
    return ok ? value : Default;
}

bool ICalImpProfileBool(const TThreadParam& Profile, const QString& Name, bool Default) {
    const QString value = Profile.Params().Values(Name).trimmed();
    if (value.isEmpty()) return Default;
    // Profiles keep Booleans as "-1" and "0" (the subscription writes them so).
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1") ||
           value == QLatin1String("-1");
}

// The stale rows: those whose item is gone. One statement, committed at once.
void ICalImpDeleteStaleRows(TDB& DB, TSyncType Type, qint32 idDevice, qint32 idDatabase, bool Events,
                            bool ToDos) {
    // "not exists" by key: "not in" over a subquery reads the whole view
    // once per row.
    QString sql =
        QStringLiteral("delete from SyncInfoView S where S.SyncType=:P0 and S.idDevice=:P1 and S.idDatabase=:P2");
    if (Events)
        sql += QStringLiteral(" and not exists(select 1 from TaskEditView T where T.idTask=S.idLocalRecord)");
    if (ToDos)
        sql += QStringLiteral(" and not exists(select 1 from ToDoEditView D where D.idToDo=S.idLocalRecord)");
    // Inside a caller's transaction (a feed run) the statement is part of it.
    const bool own = !DB.InTransaction(1);
    if (own) DB.StartTransaction(1);
    try {
        TSQL& q = *DB.PrepareWriteSQL(1, sql);
        q.Params()[0].SetAsInteger(int(Type));
        q.Params()[1].SetAsInteger(idDevice);
        q.Params()[2].SetAsInteger(idDatabase);
        q.ExecQuery();
        if (own) DB.CommitTransaction(1);
    } catch (...) {
        if (own && DB.InTransaction(1)) DB.RollbackTransaction(1);
        throw;
    }
}

// The default file extension of an attachment's format type.
QString ICalImpExtension(const QString& FmtType) {
    static const QHash<QString, QString> known = {
        {QStringLiteral("text/plain"), QStringLiteral(".txt")},
        {QStringLiteral("text/html"), QStringLiteral(".html")},
        {QStringLiteral("text/calendar"), QStringLiteral(".ics")},
        {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},
        {QStringLiteral("image/gif"), QStringLiteral(".gif")},
        {QStringLiteral("application/pdf"), QStringLiteral(".pdf")},
        {QStringLiteral("application/zip"), QStringLiteral(".zip")},
    };
    const QString type = FmtType.trimmed().toLower();
    const auto it = known.constFind(type);
    if (it != known.constEnd()) return *it;
    const QString suffix = QMimeDatabase().mimeTypeForName(type).preferredSuffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

} // namespace

// The name an attachment from outside is stored under: its base name only;
// empty, "." and ".." give none (the caller makes one up). A name with a
// folder part would make the attachment a link to a file outside the
// database.
QString ICalAttachmentBaseName(const QString& Name) {
    QString base = Name;
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    base = base.mid(cut + 1);
    base.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    base = base.trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) return QString();
    return base;
}

namespace {

// The candidates of a run that have participant rows (the organizer among
// them) and pending reminders, read once for the whole calendar: the fill
// of any other item need not read its empty lists one by one.
struct TICalImpKnownRows {
    QSet<qint64> Participants;
    QSet<qint64> Reminders;

    void Load(TDB& DB, qint32 idCalendar) {
        Read(DB, Participants,
             QStringLiteral("select distinct P.idItem from ParticipantView P join TaskEditView T on "
                            "T.idTask=P.idItem where T.Calendar=:P0"),
             idCalendar);
        Read(DB, Reminders,
             QStringLiteral("select distinct R.idTask from ReminderActiveView R join TaskEditView T on "
                            "T.idTask=R.idTask where T.Calendar=:P0"),
             idCalendar);
    }

private:
    static void Read(TDB& DB, QSet<qint64>& IDs, const QString& SQL, qint32 idCalendar) {
        TSQL& q = *DB.PrepareReadSQL(SQL);
        q.Params()[0].SetAsInteger(idCalendar);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) IDs.insert(q.Fields(0).AsInt64());
        q.Close();
    }
};

template <class TObject> bool ICalImpHasDisplayAlarm(const TObject& Object) {
    for (const auto& alarm : Object.Alarms)
        if (alarm->Action == QLatin1String("DISPLAY")) return true;
    return false;
}

// What events and to-dos share of the fill: texts, location, organizer,
// participants, privacy, category, reminders and attachments.
template <class TObject>
void ICalImpFillCommon(TObject& Object, TBaseTask& Item, TCategoryList& Categories, bool RemoveAlerts,
                       TStringList* Addresses, bool ToDo, const TICalImpKnownRows* Known = nullptr) {
    const bool invitation = Object.Calendar() && Object.Calendar()->AsAccept;
    if (invitation) {
        Item.SetTitleHTML(LooksLikeHTML(Object.Summary) ? Object.Summary : PlainTextToHTML(Object.Summary));
        Item.SetTextHTML(LooksLikeHTML(Object.Description) ? Object.Description
                                                          : PlainTextToHTML(Object.Description));
    } else {
        Item.SetTitle(Object.Summary);
        Item.SetText(Object.Description);
    }
    // PRIVATE (1) and CONFIDENTIAL (2).
    if (Object.Private == 1 || Object.Private == 2)
        Item.SetStatus(isPrivate);
    else if (Item.GetStatus() == isPrivate)
        Item.SetStatus(isPublic);
    Item.SetLocation(Object.Location);
    // An item known to have no participant rows and an object without
    // organizer and attendees: nothing to replace, no rows to read.
    const bool noParticipants = Known && !Known->Participants.contains(Item.idItem()) && !Item.HasParticipants() &&
                                Object.Participants.empty() && Object.GetOrganizer().isEmpty();
    if (!noParticipants) {
        Item.SetOrganizerName(Object.GetOrganizer());
        Item.SetOrganizerEMail(Object.OrganizerEMail);
        TParticipantList& parts = Item.Participants();
        parts.Clear();
        for (const auto& a : Object.Participants) {
            TParticipant* p = parts.AddNew();
            p->SetName(QString(a->CommonName).remove(u'"'));
            p->SetEmail(a->MailTo);
            p->SetOptional(a->PartRole != iCal::cprRequired && a->PartRole != iCal::cprChair);
            switch (a->PartStat) {
            case iCal::cpsAccepted:
                p->SetStatus(tpsAccepted);
                break;
            case iCal::cpsDeclined:
                p->SetStatus(tpsDeclined);
                break;
            case iCal::cpsTentative:
                p->SetStatus(tpsTentative);
                break;
            default:
                p->SetStatus(tpsNeedsAction);
                break;
            }
        }
    }
    if (!Object.Categories.isEmpty()) Item.Category().SetidCategory(Categories.FindCategory(Object.Categories[0], true));
    const bool noReminders = Known && !Known->Reminders.contains(Item.idItem()) && !Item.HasReminders() &&
                             (RemoveAlerts || !ICalImpHasDisplayAlarm(Object));
    TReminderList* remindersOrNone = noReminders ? nullptr : &Item.Reminders();
    if (remindersOrNone) remindersOrNone->Clear();
    if (remindersOrNone && !RemoveAlerts) {
        TReminderList& reminders = *remindersOrNone;
        const TDateTime today(std::floor(TDateTime::Now().Value()));
        for (const auto& alarm : Object.Alarms) {
            if (alarm->Action != QLatin1String("DISPLAY")) continue;
            // The model reads an absolute trigger as a time of 365 days or
            // more, a span before or after the start as less.
            const double base = ToDo ? Object.StartTime.Value() : Item.StartTime().Value();
            const TDateTime time(std::fabs(alarm->Trigger) >= 365 ? alarm->Trigger : base + alarm->Trigger);
            if (ToDo && time.Value() < today.Value()) continue;
            TReminder* r = reminders.AddNew();
            r->SetTime(time);
            if (!alarm->Description.isEmpty()) {
                r->SetMessageType(2);
                r->SetMessageText(alarm->Description);
            }
        }
    }
    TAttachmentList& attachments = Item.GetAttachments();
    attachments.Clear();
    for (const auto& a : Object.ObjectAttachments) {
        const QString url = a->URL();
        if (!url.isEmpty()) {
            if (Addresses) Addresses->Add(QString::number(Item.idItem()) + u'=' + url);
            continue;
        }
        TAttachment* attachment = attachments.AddNew();
        QString name = ICalAttachmentBaseName(a->FileName());
        if (name.isEmpty())
            name = QStringLiteral("Attachment%1").arg(attachments.Count(), 4, 10, QLatin1Char('0')) +
                   ICalImpExtension(a->FmtType());
        attachment->SetFileName(name);
        QByteArray data = a->Data();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        attachment->LoadDataFromStream(buffer);
    }
}

// The item's stored attachments replaced by those of the fill.
void ICalImpStoreAttachments(TBaseTask& Item) {
    TDB& db = Item.DB();
    TAttachmentList& attachments = Item.GetAttachments();
    db.ExecWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idParent=:P0"),
                        Item.AttachmentOwnerID(), true);
    if (attachments.Count() > 0) attachments.Store(true);
}

int ICalImpPriority(int Value) {
    switch (Value) {
    case 1:
    case 2:
        return 3;
    case 3:
    case 4:
        return 2;
    case 5:
        return 1;
    case 6:
    case 7:
        return -1;
    case 8:
    case 9:
        return -2;
    default:
        return 0;
    }
}

// One write transaction of a run: rolled back on every way out but commit.
// A caller that holds write transaction 1 open already (a feed run, which
// replaces its calendar and list in one transaction) keeps it: the run
// writes inside it and leaves the commit, and an error, to the caller; a
// cancel still rolls it back, so nothing of the run stays.
class TICalImpTransaction {
public:
    explicit TICalImpTransaction(TDB& DB) : FDB(DB), FOuter(DB.InTransaction(1)) {
        if (!FOuter) FDB.StartTransaction(1);
    }
    ~TICalImpTransaction() {
        if (!FDone && !FOuter && FDB.InTransaction(1)) {
            try {
                FDB.RollbackTransaction(1);
            } catch (const std::exception& e) {
                LogDiagnosticLine(ICalImpLog, QStringLiteral("Rollback failed: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    void Commit() {
        if (!FOuter) FDB.CommitTransaction(1);
        FDone = true;
    }
    void Rollback() {
        FDB.RollbackTransaction(1);
        FDone = true;
    }

private:
    TDB& FDB;
    bool FOuter;
    bool FDone = false;
};

void ICalImpLogSkipped(const QString& What, const QString& UID, const std::exception& Error) {
    LogDiagnosticLine(ICalImpLog, QStringLiteral("The %1 %2 is skipped: %3")
                                      .arg(What, UID, QString::fromUtf8(Error.what())));
}

} // namespace

namespace {

bool ICalImpEventToTask(iCal::TCalendarEvent& Event, TTask& Task, TDB& DB, TCategoryList& Categories,
                        TTaskList& Busy, int& Answer, TDateTime FromDate, TDateTime ToDate, bool RemoveAlerts,
                        TStringList* Attachments, const TICalImpKnownRows* Known) {
    const TDateTime start = Event.StartTime;
    const TDateTime end = Event.GetEndTime();
    ICalImpCheckDate(start, "start");
    ICalImpCheckDate(end, "end");
    Task.SetAllDay(iCal::ICalAllDay(start, end));
    Task.SetStartTime(start);
    Task.SetEndTime(end);
    ICalImpFillCommon(Event, Task, Categories, RemoveAlerts, Attachments, false, Known);
    if (Event.RepeatRule.isEmpty()) {
        Answer = CheckExclusiveConflicts(DB, Task, Busy, Answer);
        if (Answer == eaCancel || Answer == eaSkip || Answer == eaSkipAll) return false;
        ICalImpStoreAttachments(Task);
        return true;
    }
    TTaskRepeatInfo& info = Task.RepeatInfo();
    info.SetStartDate(Task.StartTime());
    StrToRepeatInfo(Event.RepeatRule, info);
    const std::vector<TDateTime>& dates = info.Dates();
    if (!dates.empty()) {
        if (FromDate.Value() != 0 && FromDate.Value() > dates.back().Value()) return false;
        if (ToDate.Value() != 0 && dates.front().Value() >= ToDate.Value() + 1) return false;
    }
    Task.SetidParent(Task.idItem());
    Answer = CheckExclusiveConflicts(DB, Task, Busy, Answer);
    if (Answer == eaCancel || Answer == eaSkip || Answer == eaSkipAll) return false;
    info.Store(true);
    ICalImpStoreAttachments(Task);
    return true;
}

} // namespace

bool ICalEventToTask(iCal::TCalendarEvent& Event, TTask& Task, TDB& DB, TCategoryList& Categories, TTaskList& Busy,
                     int& Answer, TDateTime FromDate, TDateTime ToDate, bool RemoveAlerts, TStringList* Attachments) {
    return ICalImpEventToTask(Event, Task, DB, Categories, Busy, Answer, FromDate, ToDate, RemoveAlerts, Attachments,
                              nullptr);
}

void ICalToDoToToDo(iCal::TCalendarToDo& ToDo, TToDo& Item, TDB& /*DB*/, TCategoryList& Categories,
                    bool RemoveAlerts, TStringList* Attachments, TSyncInfoList* Rows) {
    if (Rows) {
        qint64 parent = 0;
        if (!ToDo.ParentUID.isEmpty()) {
            const qint64 remote = TextHash64(ToDo.ParentUID);
            const qsizetype at = remote != 0 ? Rows->IndexOfSyncInfo(remote, false) : -1;
            if (at >= 0 && Rows->Get(at)->idLocalRecord() != Item.idItem()) parent = Rows->Get(at)->idLocalRecord();
        }
        Item.SetidParent(parent);
    }
    ICalImpCheckDate(ToDo.StartTime, "start");
    ICalImpCheckDate(ToDo.GetEndTime(), "due date");
    Item.SetStartTime(ToDo.StartTime);
    Item.SetDueDate(ToDo.GetEndTime());
    Item.SetCompletion(ToDo.PercentComplete);
    Item.SetPriority(ICalImpPriority(ToDo.Priority));
    ICalImpFillCommon(ToDo, Item, Categories, RemoveAlerts, Attachments, true);
    if (!ToDo.RepeatRule.isEmpty()) {
        TToDoRepeatInfo& info = Item.GetRepeatInfo();
        info.SetStartDate(Item.StartTime().Value() != 0 ? Item.StartTime() : Item.GetDueDate());
        StrToRepeatInfo(ToDo.RepeatRule, info);
        info.Store(true);
    }
    // A to-do is always stored: its attachments are replaced at once.
    ICalImpStoreAttachments(Item);
}

namespace {

// The remote keys of the document's events (RECURRENCE-ID + UID).
QSet<qint64> ICalImpEventKeys(const iCal::TCalendar& Calendar) {
    QSet<qint64> keys;
    for (const auto& e : Calendar.Events) keys.insert(TextHash64(e->RecurrenceID + e->UID));
    return keys;
}

// The candidates still marked busy that the busy list no longer holds.
void ICalImpFollowFreed(TICalImpCandidates<TTask>& Items, TTaskList& Busy) {
    QSet<qint64> still;
    for (qsizetype b = 0; b < Busy.Count(); ++b) still.insert(Busy.Get(b)->idItem());
    for (TTask* task : Items.Items())
        if (task && task->Exclusive() && !still.contains(task->idItem())) task->SetExclusive(false);
}

} // namespace

int ImportICalEvents(TDB& DB, iCal::TCalendar& Calendar, TDateTime FromDate, TDateTime ToDate, TThreadParam* Profile,
                     TStringList* Attachments, qint32 idCalendar) {
    SetStatusText(GetLangStr(1012));
    const TSyncType type = Profile ? stiCalFeed : stImpiCal;
    const qint32 device = Profile ? Profile->idThreadParam() : 1;
    ICalImpDeleteStaleRows(DB, type, device, 1, true, !Profile);

    qint32 target = Profile ? ICalImpProfileInt(*Profile, QStringLiteral("idCalendar"), 0) : idCalendar;
    TTaskList candidates(DB);
    TTaskList busy(DB);
    TICalImpKnownRows known;
    if (target != 0) {
        candidates.LoadCalendar(target);
        busy.LoadExclusive(target);
        known.Load(DB, target);
    } else if (!Profile) {
        const qint32 fallback = GetDefaultCalendar(DB, 0, false, true);
        candidates.SetDefaultidCalendar(fallback);
        candidates.LoadCalendar(fallback);
        known.Load(DB, fallback);
    }
    TICalImpCandidates<TTask> items;
    for (qsizetype i = 0; i < candidates.Count(); ++i) {
        TTask* t = candidates.Get(i);
        items.Add(t, t->StartTime(), t->EndTime());
    }
    TICalImpRows rows(DB, type);
    rows.Load(device, 1);
    TCategoryList categories(DB);
    categories.Load();

    TICalImpTransaction transaction(DB);
    if (Profile) {
        const QSet<qint64> keys = ICalImpEventKeys(Calendar);
        const std::vector<TTask*> all = items.Items();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (StatusCancelled()) {
                transaction.Rollback();
                return -1;
            }
            TTask* task = *it;
            if (!task || !items.Find(task->idItem())) continue;
            if (task->idParent() != 0 && task->idParent() != task->idItem()) continue;
            TSyncInfo* row = rows.ByLocal(task->idItem());
            if (row && keys.contains(row->idRecord())) continue;
            if (row) rows.Delete(row);
            const qint64 serie = task->idParent();
            DeleteTaskEx(task, tdmSerie, false, true);
            items.Remove(task->idItem());
            if (serie != 0)
                for (TTask* other : all)
                    if (other && other->idParent() == serie) items.Remove(other->idItem());
        }
    }
    const bool removeAlerts = Profile ? ICalImpProfileBool(*Profile, QStringLiteral("RemoveAlerts"), true) : false;

    int count = 0;
    int skipped = 0;
    int answer = eaNoConflict;
    const int total = int(Calendar.Events.size());
    for (int i = 0; i < total; ++i) {
        iCal::TCalendarEvent& event = *Calendar.Events[size_t(i)];
        SetStatusPos(i + 1, total);
        if (StatusCancelled()) {
            transaction.Rollback();
            return -1;
        }
        if (FromDate.Value() != 0 || ToDate.Value() != 0) {
            const bool inRange = event.GetEndTime().Value() >= FromDate.Value() &&
                                 event.StartTime.Value() < ToDate.Value() + 1;
            if (!inRange && event.RepeatRule.isEmpty()) continue;
        }
        const qint64 remote = TextHash64(event.RecurrenceID + event.UID);
        TSyncInfo* row = remote != 0 ? rows.ByRemote(remote) : nullptr;
        TTask* task = nullptr;
        if (row) {
            task = items.Find(row->idLocalRecord());
            if (!task) {
                rows.Delete(row);
                row = nullptr;
            }
        }
        bool isNew = false;
        if (row) {
            if (!ICalImpShouldUpdate(event.LastModified, row->LastChanged, task->LastChanged())) continue;
        } else {
            task = items.Match(event.StartTime, event.GetEndTime(), event.Summary);
            if (task) {
                row = rows.ByLocal(task->idItem());
            } else {
                task = candidates.AddNew();
                isNew = true;
            }
        }
        try {
            if (Profile && target == 0) {
                TCalendarList calendars(DB);
                TCalendar* calendar = calendars.AddNew();
                calendar->SetName(Profile->Name());
                calendar->SetColor(ICalImpProfileInt(*Profile, QStringLiteral("Color"), 0));
                calendar->SetCalendarType(ctSubscription);
                calendar->Store(true);
                target = qint32(calendar->idItem());
                Profile->Params().SetValue(QStringLiteral("idCalendar"), QString::number(target));
                Profile->SetModified(true);
                Profile->Store(true);
            }
            if (target != 0) task->SetidCalendar(target);
            const qsizetype busyBefore = busy.Count();
            const bool imported = ICalImpEventToTask(event, *task, DB, categories, busy, answer, FromDate, ToDate, removeAlerts,
                                   Attachments, &known);
            // Busy events the prompt made free are free in memory too: a
            // later update of one of them must not make it busy again.
            if (busy.Count() < busyBefore) ICalImpFollowFreed(items, busy);
            if (imported) {
                ++count;
                if (remote != 0) {
                    if (row)
                        row->Changed = true;
                    else
                        rows.Add(remote, task->idItem(), event.RecurrenceID + u':' + event.UID);
                }
                task->Store(true);
                items.Remove(task->idItem());
            } else {
                if (answer == eaCancel) break;
                items.Remove(task->idItem());
            }
        } catch (const EConvertError& e) {
            // A broken object costs itself only; what it wrote of its own
            // (nothing before the conversion fails) stays out.
            ++skipped;
            ICalImpLogSkipped(QStringLiteral("event"), event.UID, e);
            items.Remove(task->idItem());
        }
        (void)isNew;
    }
    categories.Store(true);
    if (count > 0) rows.List.Store(false, true);
    transaction.Commit();
    if (skipped > 0)
        LogDiagnosticLine(ICalImpLog, QStringLiteral("%1 events imported, %2 skipped").arg(count).arg(skipped));
    return count;
}

int ImportICalToDos(TDB& DB, iCal::TCalendar& Calendar, TDateTime FromDate, TDateTime ToDate, TThreadParam* Profile,
                    TStringList* Attachments, qint32 idList) {
    SetStatusText(GetLangStr(1013));
    const TSyncType type = Profile ? stiCalFeed : stImpiCal;
    const qint32 device = Profile ? Profile->idThreadParam() : 1;
    const bool invitation = Calendar.AsRequest || Calendar.AsCancel || Calendar.AsAccept;
    const qint32 database = (!Profile && invitation) ? 1 : 2;
    if (!Profile && invitation)
        ICalImpDeleteStaleRows(DB, type, device, 1, true, true);
    else
        ICalImpDeleteStaleRows(DB, type, device, 2, false, true);

    qint32 target = Profile ? ICalImpProfileInt(*Profile, QStringLiteral("TreeID"), 0) : idList;
    TToDoList candidates(DB);
    if (target != 0)
        candidates.LoadList(target);
    else if (!Profile)
        candidates.LoadAccount(1);
    TICalImpCandidates<TToDo> items;
    for (qsizetype i = 0; i < candidates.Count(); ++i) {
        auto* t = static_cast<TToDo*>(candidates.Get(i));
        items.Add(t, t->StartTime(), t->GetDueDate());
    }
    TICalImpRows rows(DB, type);
    rows.Load(device, database);
    TCategoryList categories(DB);
    categories.Load();

    TICalImpTransaction transaction(DB);
    if (Profile) {
        QSet<qint64> keys;
        for (const auto& t : Calendar.ToDos) keys.insert(TextHash64(t->UID));
        const std::vector<TToDo*> all = items.Items();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (StatusCancelled()) {
                transaction.Rollback();
                return -1;
            }
            TToDo* item = *it;
            if (!item || !items.Find(item->idItem())) continue;
            TSyncInfo* row = rows.ByLocal(item->idItem());
            if (row && keys.contains(row->idRecord())) continue;
            if (row) rows.Delete(row);
            items.Remove(item->idItem());
            candidates.DeleteItem(item, false, true);
        }
    }
    const bool removeAlerts = Profile ? ICalImpProfileBool(*Profile, QStringLiteral("RemoveAlerts"), true) : false;

    int count = 0;
    int skipped = 0;
    const int total = int(Calendar.ToDos.size());
    for (int i = 0; i < total; ++i) {
        iCal::TCalendarToDo& todo = *Calendar.ToDos[size_t(i)];
        SetStatusPos(i + 1, total);
        if (StatusCancelled()) {
            transaction.Rollback();
            return -1;
        }
        if (FromDate.Value() != 0 && ToDate.Value() != 0) {
            const double end = todo.GetEndTime().Value();
            const double start = todo.StartTime.Value();
            if ((end != 0 && FromDate.Value() > end) || (start != 0 && start >= ToDate.Value() + 1)) continue;
        }
        const qint64 remote = TextHash64(todo.UID);
        TSyncInfo* row = remote != 0 ? rows.ByRemote(remote) : nullptr;
        TToDo* item = nullptr;
        if (row) {
            item = items.Find(row->idLocalRecord());
            if (!item) {
                rows.Delete(row);
                row = nullptr;
            }
        }
        if (row) {
            if (!ICalImpShouldUpdate(todo.LastModified, row->LastChanged, item->LastChanged())) continue;
        } else {
            item = items.Match(todo.StartTime, todo.GetEndTime(), todo.Summary);
            if (item)
                row = rows.ByLocal(item->idItem());
            else
                item = candidates.AddNew();
        }
        try {
            ICalToDoToToDo(todo, *item, DB, categories, removeAlerts, Attachments, &rows.List);
            if (Profile && target == 0) {
                TToDoListInfoList lists(DB);
                TTreeInfo* list = lists.AddNew();
                list->SetName(Profile->Name());
                list->SetColor(ICalImpProfileInt(*Profile, QStringLiteral("Color"), 0));
                list->SetSubs(true);
                list->Store(true);
                target = qint32(list->idItem());
                Profile->Params().SetValue(QStringLiteral("TreeID"), QString::number(target));
                Profile->SetModified(true);
                Profile->Store(true);
            }
            ++count;
            if (remote != 0) {
                if (row)
                    row->Changed = true;
                else
                    rows.Add(remote, item->idItem(), todo.UID);
            }
            if (target != 0) item->SetidList(target);
            item->Store(true);
            items.Remove(item->idItem());
        } catch (const EConvertError& e) {
            ++skipped;
            ICalImpLogSkipped(QStringLiteral("to-do"), todo.UID, e);
            items.Remove(item->idItem());
        }
    }
    categories.Store(true);
    if (count > 0) rows.List.Store(false, true);
    transaction.Commit();
    if (skipped > 0)
        LogDiagnosticLine(ICalImpLog, QStringLiteral("%1 to-dos imported, %2 skipped").arg(count).arg(skipped));
    return count;
}
