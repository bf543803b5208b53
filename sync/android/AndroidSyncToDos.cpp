// The program's to-dos against the app's tasks: list, hierarchy, order,
// category, times, priority, completion, reminders, text, repeat rule,
// custom fields, assignees, tags and attachments, through the shared two
// passes.

#include "sync/android/AndroidSyncToDos.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/utils/HTMLText.h"
#include "core/utils/Status.h"
#include "sync/android/AndroidAttachmentSync.h"
#include "sync/android/AndroidEnginePass.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidSyncContainers.h"
#include "sync/android/AndroidSyncEvents.h"
#include "sync/android/AndroidTasks.h"
#include "sync/android/AndroidTwoPass.h"

#include <algorithm>

namespace {

constexpr int ToDoMaxReminders = 5;
constexpr qint32 ToDoFirstCustomField = 1000;
// A rule whose start lies before this day serial (18 May 1927) is no rule.
constexpr double FirstRuleDay = 10000;

QString ToDoNum(qint64 Value) { return QString::number(Value); }
QString ToDoTimeKey(TDateTime T) { return QString::number(T.Value(), 'g', 17); }

TToDoList& RunToDos(TAndroidSync& Run) { return static_cast<TToDoList&>(*Run.FToDos); }

qint64 ToDoInt64(const QString& Text) {
    bool ok = false;
    const qint64 v = Text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// The enabled custom definitions paired with a phone type, by position
// among the enabled ones.
struct TToDoPairedField {
    qsizetype Position;
    qint64 PhoneType;
};
std::vector<TToDoPairedField> ToDoPairedFields(const TToDo& ToDo, const TSyncInfoList* Rows, bool CustomOnly) {
    std::vector<TToDoPairedField> out;
    if (!Rows || !ToDo.TaskList()) return out;
    const TTaskFieldList& Fields = ToDo.TaskList()->Fields();
    const qsizetype enabled = qMin<qsizetype>(Fields.EnabledCount(), Fields.Count());
    for (qsizetype i = 0; i < enabled; ++i) {
        const qint32 id = Fields.Get(i)->idField();
        if (CustomOnly && id < ToDoFirstCustomField) continue;
        qint64 phoneType = 0;
        if (Rows->FindID(id, phoneType, true)) out.push_back({i, phoneType});
    }
    return out;
}

} // namespace

void CopyToDoFromPhone(TAndroidSync& Run, TAnSTask& Phone, TToDo& ToDo, bool Temporary) {
    if (ToDo.GetStatusReadOnly()) return;
    qint64 local = 0;
    if (Run.FListSyncInfo && Phone.ListID() != 0 && Run.FListSyncInfo->FindID(Phone.ListID(), local, false))
        ToDo.SetidList(qint32(local));
    local = 0;
    if (Phone.ParentID() == 0 || !Run.FSyncInfo || !Run.FSyncInfo->FindID(Phone.ParentID(), local, false)) local = 0;
    ToDo.SetidParent(local);
    if (Phone.CategoryID() < 1) {
        ToDo.Category().SetidCategory(0);
    } else if (Run.FCategSyncInfo) {
        qint64 category = 0;
        if (Run.FCategSyncInfo->FindID(Phone.CategoryID(), category, false)) ToDo.Category().SetidCategory(qint32(category));
    }
    ToDo.SetStartTime(Phone.StartTime());
    ToDo.SetEndTime(Phone.DueTime());
    ToDo.SetTitle(Phone.Title());
    ToDo.SetLocation(Phone.Location());
    ToDo.SetPriority(AnSEventPriorityToDatabase(Phone.Priority()));

    TReminderList& reminders = ToDo.Reminders();
    const qsizetype phoneCount = qsizetype(Phone.Reminders().size());
    while (reminders.Count() > phoneCount) reminders.Delete(reminders.Count() - 1);
    for (qsizetype i = 0; i < phoneCount && i < ToDoMaxReminders; ++i) {
        TReminder* r = i < reminders.Count() ? reminders.Get(i) : reminders.AddNew();
        r->SetTime(Phone.Reminders()[size_t(i)]->ReminderTime());
    }

    // The phone's byte: 255 is "no completion".
    const int completion = Phone.Completion() == 255 ? -1 : int(Phone.Completion());
    if (Phone.Completion() != 0 || ToDo.Completion() > 0) ToDo.SetCompletion(completion);

    if (Run.FAndroidServer->DeviceSyncVersion() < 10) {
        ToDo.SetText(Phone.Notes());
    } else {
        ToDo.SetTextHTML(Phone.Notes());
        ToDo.SetIndex(Phone.Index());
    }
    ToDo.SetExpanded(Phone.Expanded());
    ToDo.SetShowInSchedule(Phone.ShowInCalendar());

    if (!Temporary) {
        const TAnSRepeatInfo* p = Phone.RepeatInfo();
        // A type outside the model's members is no pattern.
        if (p && quint8(p->RepeatType) > 6) p = nullptr;
        if (p) {
            TToDoRepeatInfo& rule = ToDo.GetRepeatInfo();
            if (ToDo.GetIsStored()) rule.Load();
            rule.SetStartDate(!ToDo.StartTime().IsEmpty() ? ToDo.StartTime() : ToDo.GetDueDate());
            rule.SetRepeatType(TRepeatType(quint8(p->RepeatType)));
            // An end type outside the members has no end.
            const quint8 endType = quint8(p->RepeatEndType);
            const TRepeatEndType end = endType <= quint8(retNoEnd) ? TRepeatEndType(endType) : retNoEnd;
            rule.SetRepeatEndType(end);
            if (end == retOccurrence) rule.SetOccurCount(p->OccurCount);
            else if (end == retDate) rule.SetEndDate(p->EndTime);
            rule.SetNumber(p->Number);
            rule.SetDay(p->Day);
            rule.SetWeekMask(p->WeekMask);
            rule.SetWeekNumber(p->WeekNumber);
            rule.SetWeekDay(p->WeekDay);
            rule.SetMonth(p->Month);
            rule.Regenerate = p->RegenerateCount;
            rule.Store(true);
        } else if (ToDo.GetIsStored() && ToDo.IsRepeating()) {
            ToDo.GetRepeatInfo().Delete(true);
            ToDo.DropRepeatInfo();
        }
    }

    for (const TToDoPairedField& f : ToDoPairedFields(ToDo, Run.FFieldSyncInfo.get(), true)) {
        QString value;
        for (qsizetype k = 0; k < Phone.AdditionalFieldsCount(); ++k)
            if (Phone.GetAdditionalField(k)->FieldType == f.PhoneType) {
                value = Phone.GetAdditionalField(k)->Value;
                break;
            }
        ToDo.SetField(f.Position, value);
    }

    if (Run.FContSyncInfo) {
        // Only the paired part is the phone's to replace: assignees the phone
        // cannot hold (private or unpaired contacts) stay.
        QStringList assignees;
        for (const QString& id : ToDo.GetAssignees()) {
            qint64 phoneID = 0;
            if (!Run.FContSyncInfo->FindID(ToDoInt64(id), phoneID, true)) assignees << id;
        }
        for (const QString& id : Phone.AssigneeIDs()) {
            qint64 contact = 0;
            if (Run.FContSyncInfo->FindID(ToDoInt64(id), contact, false) && !assignees.contains(ToDoNum(contact)))
                assignees << ToDoNum(contact);
        }
        if (assignees != ToDo.GetAssignees()) ToDo.SetAssignees(assignees);
    }
    ToDo.SetTags(Phone.Tags());
    if (!Temporary && Run.FAttachments) Run.FAttachments->Owner(ToDo, Phone, false);
}

void CopyToDoToPhone(TAndroidSync& Run, TToDo& ToDo, TAnSTask& Phone) {
    qint64 phoneList = 0;
    if (Run.FListSyncInfo && Run.FListSyncInfo->FindID(ToDo.idList(), phoneList, true)) Phone.SetListID(phoneList);
    // The database identifier; the run names the phone's before sending.
    Phone.SetParentID(ToDo.idParent());
    const qint32 category = ToDo.Category().idCategory();
    if (category == 0) {
        Phone.SetCategoryID(0);
    } else if (Run.FCategSyncInfo) {
        qint64 phoneCategory = 0;
        if (Run.FCategSyncInfo->FindID(category, phoneCategory, true)) Phone.SetCategoryID(phoneCategory);
    }
    Phone.SetStartTime(ToDo.StartTime());
    Phone.SetDueTime(ToDo.EndTime());
    Phone.SetTitle(ToDo.Title());
    Phone.SetLocation(ToDo.Location());
    Phone.SetCompletion(quint8(ToDo.Completion()));
    Phone.SetPriority(AnSEventPriorityToPhoneRecord(ToDo.Priority(), Phone.Priority()));

    TReminderList& reminders = ToDo.Reminders();
    auto& phoneReminders = Phone.Reminders();
    while (qsizetype(phoneReminders.size()) > reminders.Count()) phoneReminders.pop_back();
    for (qsizetype i = 0; i < reminders.Count() && i < ToDoMaxReminders; ++i) {
        const TDateTime t = reminders.Get(i)->Time();
        if (i < qsizetype(phoneReminders.size())) phoneReminders[size_t(i)]->SetReminderTime(t);
        else phoneReminders.push_back(std::make_unique<TAnSVexaReminder>(t));
    }

    if (Run.FAndroidServer->DeviceSyncVersion() < 10) {
        Phone.SetNotes(ToDo.Text());
    } else {
        const QString html = ToDo.TextHTML();
        Phone.SetNotes(html.isEmpty() && !ToDo.Text().isEmpty() ? PlainTextToHTML(ToDo.Text()) : html);
    }
    Phone.SetIndex(ToDo.Index());
    Phone.SetExpanded(ToDo.Expanded());
    Phone.SetShowInCalendar(ToDo.ShowInSchedule());

    TToDoRepeatInfo& rule = ToDo.GetRepeatInfo();
    if (ToDo.GetIsStored()) rule.Load();
    if (rule.StartDate().Value() < FirstRuleDay) {
        Phone.SetRepeatInfo(static_cast<TAnSRepeatInfo*>(nullptr));
    } else {
        auto p = std::make_unique<TAnSRepeatInfo>();
        p->RepeatType = TAnSRepeatType(quint8(rule.RepeatType()));
        p->RepeatEndType = TAnSRepeatEndType(quint8(rule.RepeatEndType()));
        p->OccurCount = rule.OccurCount();
        p->EndTime = rule.EndDate();
        p->Number = rule.Number();
        p->Day = rule.Day();
        p->WeekMask = rule.WeekMask();
        p->WeekNumber = rule.WeekNumber();
        p->WeekDay = rule.WeekDay();
        p->Month = rule.Month();
        p->RegenerateCount = quint16(qBound(0, rule.Regenerate, 65535));
        Phone.SetRepeatInfo(std::move(p));
    }

    for (const TToDoPairedField& f : ToDoPairedFields(ToDo, Run.FFieldSyncInfo.get(), false)) {
        TAnSVexaField* found = nullptr;
        for (qsizetype k = 0; k < Phone.AdditionalFieldsCount() && !found; ++k)
            if (Phone.GetAdditionalField(k)->FieldType == f.PhoneType) found = Phone.GetAdditionalField(k);
        const QString value = ToDo.GetField(f.Position);
        if (found && !value.isEmpty()) {
            found->Value = value;
        } else if (found) {
            Phone.DeleteAdditionalField(found);
        } else if (!value.isEmpty()) {
            TAnSVexaField* added = Phone.NewAdditionalField();
            added->FieldType = f.PhoneType;
            added->Value = value;
        }
    }

    if (Run.FContSyncInfo) {
        // The phone's assignees the database cannot name (no pairing) stay.
        QStringList ids;
        for (const QString& id : Phone.AssigneeIDs()) {
            qint64 contact = 0;
            if (!Run.FContSyncInfo->FindID(ToDoInt64(id), contact, false)) ids << id;
        }
        for (const QString& id : ToDo.GetAssignees()) {
            qint64 phoneID = 0;
            if (Run.FContSyncInfo->FindID(ToDoInt64(id), phoneID, true) && !ids.contains(ToDoNum(phoneID))) ids << ToDoNum(phoneID);
        }
        Phone.AssigneeIDs() = ids;
    }
    Phone.SetTags(ToDo.GetTags());
    if (Run.FAttachments) Run.FAttachments->Owner(ToDo, Phone, true);
    Phone.Store(true);
}

void TranslateTaskParents(TAndroidSync& Run) {
    if (!Run.FSyncInfo) return;
    const TAnSItemList& tasks = Run.FAndroidServer->List(akTask);
    for (qsizetype i = 0; i < tasks.Count(); ++i) {
        auto* t = tasks.Get<TAnSTask>(i);
        if (!t->Updated() || t->Deleted() || t->ParentID() == 0) continue;
        qint64 phoneParent = 0;
        t->SetParentID(Run.FSyncInfo->FindID(t->ParentID(), phoneParent, true) ? phoneParent : 0);
    }
}

namespace {

QString ToDoPaired(const TSyncInfoList* Rows, qint64 PhoneID) {
    if (PhoneID == 0) return QStringLiteral("0");
    qint64 local = 0;
    if (Rows && Rows->FindID(PhoneID, local, false)) return ToDoNum(local);
    return u'P' + ToDoNum(PhoneID);
}

TAnSTwoPassKind ToDoKind(TAndroidSync& Run) {
    TAnSTwoPassKind k;
    k.Key = AnSKey::ToDos;
    k.Start1 = QStringLiteral("ToDosSync1");
    k.End1 = QStringLiteral("ToDosSync1 OK");
    k.Start2 = QStringLiteral("ToDosSync2");
    k.End2 = QStringLiteral("ToDosSync2 OK");
    k.ItemsCount = QStringLiteral("ToDosCount=");
    k.PhoneCount = QStringLiteral("TasksCount=");
    k.List = Run.FToDos.get();
    k.CopyNewFromLast = true;
    TAndroidServerExt& s = *Run.FAndroidServer;
    const TAnSItemList& phone = s.List(akTask);
    k.Phone.reserve(size_t(phone.Count()));
    for (qsizetype i = 0; i < phone.Count(); ++i) k.Phone.push_back(phone.Get<TAnSTask>(i));
    TAndroidSync* run = &Run;
    k.ToPhone = [run](TVexaItem& I, TAnSVexaItem& P) {
        CopyToDoToPhone(*run, static_cast<TToDo&>(I), static_cast<TAnSTask&>(P));
    };
    k.FromPhone = [run](TAnSVexaItem& P, TVexaItem& I) {
        CopyToDoFromPhone(*run, static_cast<TAnSTask&>(P), static_cast<TToDo&>(I));
    };
    k.NewPhone = [&s] { return TAnSTask::Create(&s); };
    k.NewItem = [run] { return RunToDos(*run).AddNew(); };
    // Parents first, so that a new child finds its parent paired.
    k.ParentsFirst = true;
    k.SendBatch = [run] { run->SendKindBatch(itToDo); };
    // Same times, title, list pairing and parent pairing (both sides at the top counts).
    k.ItemKey = [](TVexaItem& I) {
        auto& t = static_cast<TToDo&>(I);
        return ToDoTimeKey(t.StartTime()) + u'\x1f' + ToDoTimeKey(t.EndTime()) + u'\x1f' + t.Title() + u'\x1f' +
               ToDoNum(t.idList()) + u'\x1f' + ToDoNum(t.idParent());
    };
    k.PhoneKey = [run](TAnSVexaItem& P) {
        auto& t = static_cast<TAnSTask&>(P);
        return ToDoTimeKey(t.StartTime()) + u'\x1f' + ToDoTimeKey(t.DueTime()) + u'\x1f' + t.Title() + u'\x1f' +
               ToDoPaired(run->FListSyncInfo.get(), t.ListID()) + u'\x1f' + ToDoPaired(run->FSyncInfo.get(), t.ParentID());
    };
    k.PhoneTexts = [run](TAnSVexaItem& P, QString& Title, QString& Text) {
        // A list of its own: nothing of the phone's version reaches the stored one.
        TToDoList temp(*run->FDB);
        temp.SetDefaultidAccount(1);
        temp.BlockRepeat = true;
        TToDo* t = temp.AddNew();
        CopyToDoFromPhone(*run, static_cast<TAnSTask&>(P), *t, true);
        Title = t->GetShortText();
        Text = t->GetFullText();
    };
    k.SetConflictRecord = [](AndroidSync::TSyncItems& C, TAnSVexaItem* P) { C.Task = static_cast<TAnSTask*>(P); };
    k.ConflictRecord = [](const AndroidSync::TSyncItems& C) -> TAnSVexaItem* { return C.Task; };
    k.StoreList = [run] { RunToDos(*run).Store(true); };
    return k;
}


void ToDoContainers(TAndroidSync& Run) {
    TDB& db = *Run.FDB;
    TAndroidServerExt& s = *Run.FAndroidServer;
    Run.FListSyncInfo = std::make_unique<TSyncInfoList>(db, stAndroid);
    TAnSPassStamps lists, fields;
    AutoSyncToDoList(Run, *Run.FListSyncInfo, &lists);
    if (Run.SyncCancelled()) return;
    Run.FFieldSyncInfo = std::make_unique<TSyncInfoList>(db, stAndroid);
    AutoSyncToDoField(Run, *Run.FFieldSyncInfo, &fields);
    if (Run.SyncCancelled()) return;
    Run.LogOut(QStringLiteral("TasksStore"));
    s.BatchStoreTasks(true);
    if (Run.SyncCancelled()) return;
    NextStatusStep();
    // A list or field type edited in the program while the phone held the
    // batch keeps its pairing's stamp before the edit: the next run sends it.
    Run.StorePassRows(*Run.FListSyncInfo, lists, false);
    Run.StorePassRows(*Run.FFieldSyncInfo, fields, false);
    Run.FContSyncInfo = std::make_unique<TSyncInfoList>(db, stAndroid);
    Run.FContSyncInfo->Load(s.ClientID(), AnSKey::Contacts);
    if (!Run.FCategSyncInfo) {
        Run.FCategSyncInfo = std::make_unique<TSyncInfoList>(db, stAndroid);
        Run.FCategSyncInfo->Load(s.ClientID(), AnSKey::Categories);
    }
}

} // namespace

void InstallAndroidToDoSteps(TAndroidKindSteps& Steps) {
    Steps.Containers = [](TAndroidSync& Run) { ToDoContainers(Run); };
    Steps.FirstPass = [](TAndroidSync& Run) {
        TDB& db = *Run.FDB;
        Run.FTwoPass = std::make_unique<TAnSTwoPassState>();
        Run.LogOut(QStringLiteral("ToDosSync1"));
        auto list = std::make_unique<TToDoList>(db);
        list->SetDefaultidAccount(1);
        list->LoadAccount(1);
        list->SortByLevel(true);
        // Completing on the phone makes no next occurrence here: the app makes its own.
        list->BlockRepeat = true;
        Run.FToDos = std::move(list);
        Run.FSyncInfo->Load(Run.FAndroidServer->ClientID(), AnSKey::ToDos);
        TAnSTwoPassKind k = ToDoKind(Run);
        return AnSEngineFirstPass(Run, k, *Run.FTwoPass);
    };
    Steps.SecondPass = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
        AnSEngineSecondPass(Run, ToDoKind(Run), *Run.FTwoPass, NotSynced);
    };
    Steps.Apply = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
        AnSEngineApply(Run, *Run.FTwoPass, NotSynced);
    };
    Steps.AfterItems = [](TAndroidSync& Run) { TranslateTaskParents(Run); };
    Steps.Engine = true;
}
