#include "sync/davsync/ToDoMapping.h"

#include "core/db/DB.h"
#include "core/items/BaseField.h"
#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/SyncInfo.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/formats/RepeatRuleText.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/EventMapping.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/WDLinks.h"

#include <algorithm>
#include <cmath>

int ToDoPriorityToCalDAV(int Priority) {
    switch (Priority) {
    case 3: return 1;
    case 2: return 3;
    case 1: return 5;
    case -1: return 7;
    case -2: return 9;
    default: return 0;
    }
}

int ToDoPriorityFromCalDAV(int Priority) {
    if (Priority == 1 || Priority == 2) return 3;
    if (Priority == 3 || Priority == 4) return 2;
    if (Priority == 5) return 1;
    if (Priority == 6 || Priority == 7) return -1;
    if (Priority == 8 || Priority == 9) return -2;
    return 0;
}

namespace {
bool HasTimeOfDay(TDateTime T) {
    const double v = T.Value();
    return std::fabs(v - std::round(v)) > 0.5 / 86400000.0;
}
} // namespace

void AvoidMixedDateForms(TDateTime& Start, TDateTime& Due) {
    constexpr double OneMillisecond = 1.0 / 86400000.0;
    const bool startSet = Start.Value() != 0, dueSet = Due.Value() != 0;
    if (startSet && !HasTimeOfDay(Start) && dueSet && HasTimeOfDay(Due))
        Start = TDateTime(Start.Value() + OneMillisecond);
    else if (dueSet && !HasTimeOfDay(Due) && startSet && HasTimeOfDay(Start))
        Due = TDateTime(Due.Value() + OneMillisecond);
}

namespace {

constexpr int TdMaxReminders = 5;
const QLatin1StringView TdPrefix("X-VEXA-");
const QLatin1StringView TdHTMLPrefix("X-VEXA-HTML-");

double TdPeriodLength(TReminderPeriod Period) {
    switch (Period) {
    case rpMinutes: return 1.0 / 1440.0;
    case rpHours: return 1.0 / 24.0;
    case rpDays: return 1.0;
    case rpWeeks: return 7.0;
    default: return 0.0;
    }
}

QString TdDateText(TDateTime T) {
    return T.Value() == 0 ? QString() : CloudSync::FormatICalDateTime(T);
}

// The number after Prefix in a property name ("X-VEXA-12" → 12), 0 when
// the rest is no decimal number; the prefix is compared with case.
qint64 TdFieldNumber(QStringView Name, QLatin1StringView Prefix) {
    if (!Name.startsWith(Prefix)) return 0;
    const QStringView rest = Name.mid(Prefix.size());
    if (rest.isEmpty()) return 0;
    for (QChar c : rest)
        if (!c.isDigit()) return 0;
    bool ok = false;
    const qint64 n = rest.toLongLong(&ok);
    return ok ? n : 0;
}

bool TdCustomNumber(const TCDTask& Task, const QString& Name, int& Value) {
    bool ok = false;
    const int v = Task.CustomField(Name).trimmed().toInt(&ok);
    if (ok) Value = v;
    return ok;
}

// The value of a private property line as the item keeps it (unescaped).
QString TdLineValue(const QString& Line) {
    const qsizetype colon = Line.indexOf(u':');
    return colon < 0 ? QString() : Line.mid(colon + 1);
}

} // namespace

TToDoMapping::TToDoMapping(TBaseOwnCloudThread& Worker, TDB& DB, TWDLinkList& Links, QStringList& SyncIDs)
    : FWorker(Worker), FDB(DB), FLinks(Links), FSyncIDs(SyncIDs) {}

TToDoMapping::~TToDoMapping() = default;

bool TToDoMapping::CategoryPairs(TSyncInfoList*& List) {
    if (!FCategTried) {
        FCategTried = true;
        if (!FWorker.GetCategSyncInfo(FCategPairs)) FCategPairs = nullptr;
    }
    List = FCategPairs;
    return FCategPairs != nullptr;
}

bool TToDoMapping::ContactPairs(TSyncInfoList*& List) {
    if (!FContTried) {
        FContTried = true;
        if (!FWorker.GetContSyncInfo(FContPairs)) FContPairs = nullptr;
        if (FContPairs)
            for (qsizetype i = 0; i < FContPairs->Count(); ++i) {
                const TSyncInfo* row = FContPairs->Get(i);
                FContactText.insert(row->idLocalRecord(), row->IDStr());
            }
    }
    List = FContPairs;
    return FContPairs != nullptr;
}

TCategoryList& TToDoMapping::Categories() {
    if (!FCategories) {
        FWorker.WaitEvent(FWorker.ThreadManager().CategStoredEvent());
        FCategories = std::make_unique<TCategoryList>(FDB);
        FCategories->Load();
    }
    return *FCategories;
}

void TToDoMapping::StoreCategories(bool InTransaction) {
    if (FCategories) FCategories->Store(InTransaction);
}

void TToDoMapping::NotePairing(qint64 idLocal, const QString& IDStr) {
    PairingText(idLocal);
    FPairingText.insert(idLocal, IDStr);
}

QString TToDoMapping::PairingText(qint64 idLocal) {
    if (!FPairingTextBuilt) {
        FPairingTextBuilt = true;
        if (ToDoPairs)
            for (qsizetype i = 0; i < ToDoPairs->Count(); ++i) {
                const TSyncInfo* row = ToDoPairs->Get(i);
                FPairingText.insert(row->idLocalRecord(), row->IDStr());
            }
    }
    return FPairingText.value(idLocal);
}

qint64 TToDoMapping::RemoteListID(const TCDTask& Task) const {
    const QString v = Task.CustomField(QStringLiteral("X-VEXA-IDLIST")).trimmed();
    if (v.isEmpty()) return DefaultCDidList;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : 0;
}

bool TToDoMapping::CopyToDoToLocal(TCDTask& Task, TToDo& ToDo) {
    // 1.-4.
    ToDo.SetStartTime(Task.StartTimeInLocalTZ());
    ToDo.SetDueDate(Task.DueTimeInLocalTZ());
    ToDo.SetTitle(Task.Title());
    ToDo.SetText(Task.Description());
    if (Task.Completed()) ToDo.SetCompletion(100);
    else if (ToDo.Completion() == 100) ToDo.SetCompletion(0);
    ToDo.SetLocation(Task.Location());
    if (Task.Privacy() == epPrivate) ToDo.SetStatus(isPrivate);
    else if (ToDo.GetStatus() == isPrivate) ToDo.SetStatus(isPublic);
    ToDo.SetPriority(ToDoPriorityFromCalDAV(Task.Priority()));
    // 5. Reminders, always absolute times; alarms beyond the fifth stay on the server only.
    {
        TReminderList& reminders = ToDo.Reminders();
        const int alarms = std::min(Task.ReminderCount(), TdMaxReminders);
        while (reminders.Count() > alarms) reminders.Delete(reminders.Count() - 1);
        const TDateTime base = ToDo.StartTime().Value() != 0 ? ToDo.StartTime() : ToDo.EndTime();
        for (int i = 0; i < alarms; ++i) {
            TReminder* r = i < reminders.Count() ? reminders.Get(i) : reminders.AddNew();
            const TCDReminder* a = Task.GetReminder(i);
            if (a->Period == rpDateTime)
                r->SetTime(a->DateTimeInLocalTZ());
            else
                r->SetTime(TDateTime(base.Value() - TdPeriodLength(a->Period) * std::abs(a->PeriodsCount)));
        }
    }
    // 6. The rule; TToDo::Store writes it inside the run's transaction.
    if (!Task.RepeatRule().isEmpty()) {
        TRepeatInfo& info = ToDo.GetRepeatInfo();
        const TDateTime from = ToDo.StartTime().Value() != 0 ? ToDo.StartTime()
                               : ToDo.GetDueDate().Value() != 0 ? ToDo.GetDueDate()
                                                                : TDateTime::Now();
        info.SetStartDate(TDateTime(from.DatePart()));
        StrToRepeatInfo(Task.RepeatRule(), info);
    } else if (ToDo.GetIsStored() && ToDo.IsRepeating()) {
        ToDo.GetRepeatInfo().Delete(true);
        ToDo.DropRepeatInfo();
    }
    // 7. The list: by collection in per-collection mode, else by the list property.
    if (CollectionPairs) {
        qint64 local = 0;
        if (Task.Calendar() &&
            CollectionPairs->FindID(CloudSync::CollectionID(Task.Calendar()->BaseURL()), local, false))
            ToDo.SetidList(qint32(local));
    } else if (ListPairs) {
        qint64 local = 0;
        if (ListPairs->FindID(RemoteListID(Task), local, false)) ToDo.SetidList(qint32(local));
    }
    // 8. The parent, by RELATED-TO, else by the private parent text.
    {
        qint64 parent = 0;
        if (ToDoPairs) {
            if (Task.ParentID().isEmpty() || !ToDoPairs->FindID(TextHash64(Task.ParentID()), parent, false)) {
                const QString text = Task.CustomField(QStringLiteral("X-VEXA-IDPARENT"));
                if (text.isEmpty() || !ToDoPairs->FindID(TextHash64(text), parent, false)) parent = 0;
            }
        }
        if (parent == ToDo.idItem()) parent = 0;
        ToDo.SetidParent(parent);
    }
    // 9.-12.
    const QString id = Task.ID();
    const QString titleHTML = Task.CustomField(QStringLiteral("X-VEXA-TITLEHTML"));
    if (!titleHTML.isEmpty()) ToDo.SetTitleHTML(FLinks.LoadLinksToURL(id, titleHTML));
    const QString textHTML = Task.CustomField(QStringLiteral("X-VEXA-TEXTHTML"));
    if (!textHTML.isEmpty()) ToDo.SetTextHTML(FLinks.LoadLinksToURL(id, textHTML));
    // A value that is no number leaves what the standard properties gave.
    int number = 0;
    if (TdCustomNumber(Task, QStringLiteral("X-VEXA-PRIORITY"), number)) ToDo.SetPriority(std::clamp(number, -2, 3));
    if (!Task.Completed() && TdCustomNumber(Task, QStringLiteral("X-VEXA-COMPLETION"), number)) {
        ToDo.SetCompletion(std::clamp(number, -1, 100));
        const QString completed = Task.CustomField(QStringLiteral("X-VEXA-COMPLETED")).trimmed();
        if (!completed.isEmpty()) ToDo.SetCompleted(CloudSync::ParseICalDateTime(completed));
    }
    ToDo.SetExpanded(Task.CustomField(QStringLiteral("X-VEXA-EXPANDED")).trimmed() != QLatin1String("0"));
    ToDo.SetIndex(CustomInt(Task, QStringLiteral("X-VEXA-INDEX"), 0));
    ToDo.SetShowInSchedule(CustomFlag(Task, QStringLiteral("X-VEXA-SHOWINCALENDAR")));
    ToDo.SetFloating(CustomFlag(Task, QStringLiteral("X-VEXA-FLOAT")));
    // 13. Built-in categories by id, else the pairing, else the first name.
    const int v = CustomInt(Task, QStringLiteral("X-VEXA-IDCATEGORY"), 0);
    if (v >= 1 && v <= 99) {
        ToDo.Category().SetidCategory(v);
    } else {
        TSyncInfoList* pairs = nullptr;
        if (!CategoryPairs(pairs)) return false;
        qint64 local = 0;
        if (v != 0 && pairs->FindID(v, local, false)) {
            ToDo.Category().SetidCategory(qint32(local));
        } else {
            QString name = Task.Categories();
            const qsizetype comma = name.indexOf(u',');
            if (comma >= 0) name = name.left(comma);
            name = name.trimmed();
            ToDo.Category().SetidCategory(name.isEmpty() ? 0 : Categories().FindCategory(name, true));
        }
    }
    // The reminders as alarms.
    {
        TReminderList& reminders = ToDo.Reminders();
        for (qsizetype i = 0; i < reminders.Count(); ++i) {
            TReminder* r = reminders.Get(i);
            const QString p = ReminderPropName(int(i));
            r->SetSoundType(qint8(CustomInt(Task, p + QStringLiteral("-SOUNDTYPE"), 0)));
            r->SetSoundFile(Task.CustomField(p + QStringLiteral("-SOUNDFILE")));
            r->SetMessageType(qint8(CustomInt(Task, p + QStringLiteral("-MESSAGETYPE"), 0)));
            r->SetMessageText(Task.CustomField(p + QStringLiteral("-MESSAGETEXT")));
            r->SetRunProgram(Task.CustomField(p + QStringLiteral("-RUNPROGRAM")));
        }
    }
    ToDo.SetStatusReadOnly(CustomFlag(Task, QStringLiteral("X-VEXA-READONLY")));
    // 15. Custom field values under the table's ids.
    if (FieldPairs)
        for (const QString& line : Task.CustomFields()) {
            const QStringView name = CalDAVPropName(line);
            qint64 local = 0;
            if (const qint64 n = TdFieldNumber(name, TdHTMLPrefix); n > 0) {
                if (FieldPairs->FindID(n, local, false))
                    ToDo.SetFieldByIDHTML(qint32(local), FLinks.LoadLinksToURL(id, TdLineValue(line)));
            } else if (const qint64 m = TdFieldNumber(name, TdPrefix); m > 0) {
                if (FieldPairs->FindID(m, local, false))
                    ToDo.SetFieldByID(qint32(local), TdLineValue(line));
            }
        }
    // 16. Assignees through the contact pairings; unpaired entries are left out.
    if (SyncContacts) {
        TSyncInfoList* contacts = nullptr;
        if (!ContactPairs(contacts)) return false;
        QStringList entries = Task.CustomField(QStringLiteral("X-VEXA-ASSIGNEES")).split(u',', Qt::SkipEmptyParts);
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            qint64 local = 0;
            if (contacts->FindID(TextHash64(entries[i].trimmed()), local, false))
                entries[i] = QString::number(local);
            else
                entries.removeAt(i);
        }
        if (entries != ToDo.GetAssignees()) ToDo.SetAssignees(entries);
    }
    // 17.-18.
    ToDo.SetTags(Task.CustomField(QStringLiteral("X-VEXA-TAGS")));
    ApplyNonTextLinks(FLinks, id, ToDo);
    FSyncIDs << QString::number(ToDo.idItem());
    return true;
}

bool TToDoMapping::CopyToDoToRemote(TToDo& ToDo, TCDTask*& Task) {
    // 1.-2. Into the collection of the to-do's list.
    TCDCalendar* target = ClientOfList ? ClientOfList(ToDo.idList()) : nullptr;
    if (target && target != Task->Calendar()) {
        FLinks.DeleteLinks(Task->ID());
        Task->Delete(true);
        Task = target->NewTask();
        if (NewIDs) NewIDs->Claim(*Task);
    }
    TCDTask& T = *Task;
    FLinks.DeleteLinks(T.ID());
    // 3.-4. Both in UTC, and both as date-times when one has a time of day.
    T.SetStartTimeTZ(TBundledTimeZone::UTC());
    T.SetDueTimeTZ(TBundledTimeZone::UTC());
    T.SetStartTimeInLocalTZ(ToDo.StartTime());
    T.SetDueTimeInLocalTZ(ToDo.GetDueDate());
    {
        TDateTime start = T.StartTime(), due = T.DueTime();
        AvoidMixedDateForms(start, due);
        if (start != T.StartTime()) T.SetStartTime(start);
        if (due != T.DueTime()) T.SetDueTime(due);
    }
    // Title, text and completion.
    T.SetTitle(ToDo.Title());
    T.SetDescription(ToDo.Text());
    T.SetCompleted(ToDo.Completion() == 100);
    T.SetLocation(ToDo.Location());
    if (ToDo.GetStatus() == isPrivate) T.SetPrivacy(epPrivate);
    else if (T.Privacy() == epPrivate) T.SetPrivacy(epDefault);
    T.SetPriority(ToDoPriorityToCalDAV(ToDo.Priority()));
    const qint32 idCategory = ToDo.Category().idCategory();
    T.SetCategories(idCategory != 0 ? ToDo.Category().GetName() : QString());
    // 6. Alarms: only the first five are the program's; those beyond stay.
    const int reminders = int(ToDo.Reminders().Count());
    const int own = std::min(reminders, TdMaxReminders);
    for (int i = std::min(T.ReminderCount(), TdMaxReminders) - 1; i >= own; --i) T.DeleteReminder(i);
    const QString host = Settings::DAV::EmailAlarmsHost.Get().trimmed();
    const bool email = !host.isEmpty() && T.Calendar() && T.Calendar()->BaseURL().contains(host, Qt::CaseInsensitive);
    for (int i = 0; i < own; ++i) {
        auto alarm = std::make_unique<TCDReminder>(T.Calendar());
        alarm->Method = email ? rmEmail : rmPopUp;
        alarm->Period = rpDateTime;
        alarm->SetDateTimeInLocalTZ(ToDo.Reminders().Get(i)->Time());
        if (i < T.ReminderCount()) T.SetReminder(i, std::move(alarm));
        else T.AddReminder(std::move(alarm));
    }
    // The repeat rule.
    T.SetRepeatRule(ToDo.IsRepeating() || ToDo.HasRepeatInfo() ? RepeatInfoToStr(ToDo.GetRepeatInfo(), 0) : QString());
    // 8. The list property only when the list is paired.
    if (ListPairs) {
        qint64 remote = 0;
        if (ListPairs->FindID(ToDo.idList(), remote, true)) SetCustomInt(T, QStringLiteral("X-VEXA-IDLIST"), int(remote), 0);
    }
    // 9. The parent, as the id text of its pairing.
    const QString parent = ToDo.idParent() != 0 ? PairingText(ToDo.idParent()) : QString();
    T.SetParentID(parent);
    T.SetCustomField(QStringLiteral("X-VEXA-IDPARENT"), parent);
    // The private properties.
    const QString id = T.ID();
    const QString titleHTML = ToDo.TitleHTML();
    T.SetCustomField(QStringLiteral("X-VEXA-TITLEHTML"), titleHTML.isEmpty() || titleHTML == ToDo.Title()
                                                              ? QString()
                                                              : FLinks.StoreURLToLinks(id, titleHTML));
    const QString textHTML = ToDo.TextHTML();
    T.SetCustomField(QStringLiteral("X-VEXA-TEXTHTML"), textHTML.isEmpty() || textHTML == ToDo.Text()
                                                             ? QString()
                                                             : FLinks.StoreURLToLinks(id, textHTML));
    SetCustomInt(T, QStringLiteral("X-VEXA-PRIORITY"), ToDo.Priority(), 0);
    SetCustomInt(T, QStringLiteral("X-VEXA-COMPLETION"), ToDo.Completion(), -1);
    T.SetCustomField(QStringLiteral("X-VEXA-COMPLETED"), TdDateText(ToDo.Completed()));
    SetCustomInt(T, QStringLiteral("X-VEXA-EXPANDED"), ToDo.Expanded() ? 1 : 0, 0);
    SetCustomInt(T, QStringLiteral("X-VEXA-INDEX"), ToDo.Index(), 0);
    SetCustomFlag(T, QStringLiteral("X-VEXA-SHOWINCALENDAR"), ToDo.ShowInSchedule());
    SetCustomFlag(T, QStringLiteral("X-VEXA-FLOAT"), ToDo.Floating());
    // The category: 1 to 99 by its number, else through its pairing.
    qint64 remoteCategory = 0;
    if (idCategory >= 1 && idCategory <= 99) {
        remoteCategory = idCategory;
    } else {
        TSyncInfoList* pairs = nullptr;
        if (!CategoryPairs(pairs)) return false;
        if (idCategory != 0 && !pairs->FindID(idCategory, remoteCategory, true)) remoteCategory = 0;
    }
    SetCustomInt(T, QStringLiteral("X-VEXA-IDCATEGORY"), int(remoteCategory), 0);
    // 12. Reminder properties of reminders that went are cleared.
    for (int i = 0; i < std::max(reminders, TdMaxReminders); ++i) {
        const QString p = ReminderPropName(i);
        const TReminder* r = i < reminders ? ToDo.Reminders().Get(i) : nullptr;
        SetCustomInt(T, p + QStringLiteral("-SOUNDTYPE"), r ? r->SoundType() : 0, 0);
        T.SetCustomField(p + QStringLiteral("-SOUNDFILE"), r ? r->SoundFile() : QString());
        SetCustomInt(T, p + QStringLiteral("-MESSAGETYPE"), r ? r->MessageType() : 0, 0);
        T.SetCustomField(p + QStringLiteral("-MESSAGETEXT"), r ? r->MessageText() : QString());
        T.SetCustomField(p + QStringLiteral("-RUNPROGRAM"), r ? r->RunProgram() : QString());
    }
    SetCustomFlag(T, QStringLiteral("X-VEXA-READONLY"), ToDo.GetStatusReadOnly());
    // 13. Custom fields under the table's ids; stale values of unpaired fields go.
    if (FieldPairs) {
        if (TTaskFieldList* defs = ToDo.ToDoList() ? &ToDo.ToDoList()->Fields() : nullptr)
            for (qsizetype i = 0; i < defs->EnabledCount(); ++i) {
                const TBaseField* f = defs->Get(i);
                qint64 r = 0;
                if (!FieldPairs->FindID(f->idField(), r, true) || r <= 0) continue;
                if (f->GetFieldType() == ftText) {
                    // A value set as plain text has no formatted form yet: it travels escaped.
                    QString html = ToDo.GetFieldHTML(i);
                    if (html.isEmpty()) html = ToDo.GetField(i).toHtmlEscaped();
                    T.SetCustomField(TdHTMLPrefix + QString::number(r), FLinks.StoreURLToLinks(id, html));
                }
                else
                    T.SetCustomField(TdPrefix + QString::number(r), ToDo.GetField(i));
            }
        const QStringList lines = T.CustomFields();
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            const QStringView name = CalDAVPropName(lines[i]);
            qint64 n = TdFieldNumber(name, TdHTMLPrefix);
            if (n == 0) n = TdFieldNumber(name, TdPrefix);
            if (n <= 0) continue;
            qint64 other = 0;
            if (!FieldPairs->FindID(n, other, true) && !FieldPairs->FindID(n, other, false))
                T.SetCustomField(name.toString(), QString());
        }
    }
    // 14. Assignees as the id texts of their contact pairings.
    if (SyncContacts) {
        TSyncInfoList* contacts = nullptr;
        if (!ContactPairs(contacts)) return false;
        QStringList texts;
        for (const QString& a : ToDo.GetAssignees()) {
            const QString text = FContactText.value(a.toLongLong());
            if (!text.isEmpty()) texts << text;
        }
        T.SetCustomField(QStringLiteral("X-VEXA-ASSIGNEES"), texts.join(u','));
    }
    // 15.-16.
    T.SetCustomField(QStringLiteral("X-VEXA-Tags"), ToDo.GetTags());
    T.Store(true);
    CollectNonTextLinks(ToDo, id, FLinks);
    return true;
}
