#include "admin/database/SampleData.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/Trash.h"
#include "core/items/TreeInfo.h"
#include "core/platform/FormatText.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "ui/foundation/MainServices.h"

#include <QDate>

namespace {

std::function<void(int)>& StepHook() {
    static std::function<void(int)> hook;
    return hook;
}

void Step(int Number) {
    if (StepHook()) StepHook()(Number);
}

// The same day Months months earlier (the month's last day when it is shorter).
TDateTime MonthsBefore(TDateTime Day, int Months) {
    const QDate date = Day.ToQDate().addMonths(-Months);
    return TDateTime::EncodeDate(date.year(), date.month(), date.day());
}

TDateTime At(TDateTime Day, int Hour, int Minute) {
    return TDateTime(Day.Value() + (Hour * 60 + Minute) / 1440.0);
}

constexpr TItemTypeSet SampleKinds = (1u << itContact) | (1u << itContGroup) | (1u << itNote) | (1u << itTask) |
                                     (1u << itToDo) | (1u << itPassEntry) | (1u << itPassGroup);

// Every kind of sample item, inside the caller's write transaction.
void StoreSampleItems(TDB& DB, TDateTime Today) {
    // The contact.
    Step(1);
    QString contactLink;
    {
        TContactList contacts(DB);
        TContact* contact = contacts.AddNew();
        contactLink = contact->GetLink();
        for (int n = 0; n < 10; ++n) contact->SetFieldByID(n + 1, GetLangStrItem(3120, n));
        contact->SetFieldByID(14, QStringLiteral("https://www.john-sample.example"));
        contact->SetFieldByID(15, DateToStr(MonthsBefore(Today, 240)));
        for (int n = 0; n < 5; ++n) contact->SetFieldByID(n + 21, GetLangStrItem(3121, n));
        contact->SetFieldByID(26, QStringLiteral("https://www.company.example"));
        contact->SetFieldByID(99, GetLangStr(3122));
        contact->Store(true);
    }
    // The groups.
    Step(2);
    {
        TContactList groups(DB, true);
        TContact* a = groups.AddNew();
        a->SetFieldByID(80, GetLangStr(3123));
        a->SetFieldByID(99, GetLangStr(3124));
        a->Store(true);
        TContact* b = groups.AddNew();
        b->SetidParent(a->idItem());
        b->SetFieldByID(80, GetLangStr(3125));
        b->Store(true);
    }
    // The notes, parents first.
    Step(3);
    qint64 idNoteA = 0;
    QString noteLink;
    {
        TNoteList notes(DB);
        TNote* a = notes.AddNew();
        idNoteA = a->idItem();
        noteLink = a->GetLink();
        a->SetTitle(GetLangStr(3160));
        a->SetExpanded(true);
        TNoteTab* first = a->Tabs().AddNew();
        first->SetText(GetLangStr(3161));
        TNoteTab* second = a->Tabs().AddNew();
        second->SetName(GetLangStr(3162));
        TNote* b = notes.AddNew();
        b->SetidParent(idNoteA);
        b->SetTitle(GetLangStr(3163));
        a->Store(true);
        first->Store(true);
        second->Store(true);
        b->Store(true);
    }
    // The note trees.
    Step(4);
    {
        TNoteTreeInfoList trees(DB);
        trees.Load();
        if (trees.Count() > 0) trees.Get(0)->SetSelectedItem(idNoteA);
        TTreeInfo* tree = trees.AddNew();
        tree->SetName(GetLangStr(3164));
        trees.Store(true);
    }
    // The events; the series' rule is stored before the list.
    Step(5);
    {
        TTaskList events(DB);
        struct TEventRow {
            int StartH, StartM, EndH, EndM, Category, Text;
            bool Formatted;
        };
        TTask* e1 = events.AddNew();
        e1->SetAllDay(true);
        e1->SetStartTime(Today);
        e1->SetEndTime(Today + 2);
        e1->Category().SetidCategory(4);
        e1->SetText(GetLangStr(3100));
        const TEventRow rows[] = {{14, 30, 16, 30, 3, 3110, true},
                                  {17, 0, 19, 0, 5, 3106, false},
                                  {12, 30, 14, 30, 1, 3111, true},
                                  {8, 30, 9, 45, 0, 3112, true}};
        std::vector<TTask*> timed;
        for (const TEventRow& r : rows) {
            TTask* e = events.AddNew();
            e->SetStartTime(At(Today, r.StartH, r.StartM));
            e->SetEndTime(At(Today, r.EndH, r.EndM));
            if (r.Category) e->Category().SetidCategory(r.Category);
            if (r.Formatted)
                e->SetTextHTML(GetLangStr(r.Text));
            else
                e->SetText(GetLangStr(r.Text));
            timed.push_back(e);
        }
        timed[0]->SetCompletion(100);
        timed[1]->SetPriority(2);
        TTask* e5 = timed[3];
        e5->SetPriority(255);
        TTask* e6 = events.AddNew();
        e6->SetStartTime(At(Today, 8, 30));
        e6->SetEndTime(At(Today, 9, 30));
        e6->Category().SetidCategory(2);
        e6->SetTextHTML(Format(GetLangStr(3109), {contactLink, contactLink}));
        e5->Store(true);
        TTaskRepeatInfo& rule = e5->RepeatInfo();
        rule.SetStartDate(Today);
        rule.SetRepeatType(rtDaily);
        rule.SetRepeatEndType(retDate);
        rule.SetEndDate(Today + 20);
        rule.SetNumber(3);
        rule.Store(true);
        for (qsizetype i = 0; i < events.Count(); ++i) events.Get(i)->Store(true);
    }
    // The to-dos.
    Step(6);
    {
        TToDoList todos(DB);
        TToDo* t1 = todos.AddNew();
        t1->SetTitleHTML(GetLangStr(3145));
        t1->SetText(GetLangStr(3141));
        t1->SetEndTime(Today + 3);
        t1->SetPriority(2);
        t1->SetStatus(isPrivate);
        TToDo* t2 = todos.AddNew();
        t2->SetTitle(GetLangStr(3142));
        t2->SetCompletion(100);
        t2->Category().SetidCategory(3);
        TToDo* t3 = todos.AddNew();
        t3->SetTitleHTML(GetLangStr(3146));
        t3->Reminder().SetTime(Today + 1);
        TToDo* t4 = todos.AddNew();
        t4->SetTitleHTML(Format(GetLangStr(3147), {noteLink}));
        t4->SetidParent(t3->idItem());
        for (qsizetype i = 0; i < todos.Count(); ++i) todos.Get(i)->Store(true);
    }
}

} // namespace

void SetSampleDataStepHook(std::function<void(int Step)> Hook) {
    StepHook() = std::move(Hook);
}

void AddSampleData(TDB& DB) {
    // A first run offered again (the program ended before its settings were
    // saved) finds the earlier set, or the user's own items.
    if (CountItems(DB, SampleKinds, true, true) > 0) return;
    const TDateTime today = TDateTime::Today();
    {
        TWriteTransaction tr(DB);
        StoreSampleItems(DB, today);
        tr.Commit();
    }
    // The tasks module opens in its tree view (a layout of the user's, not
    // an item: written after the items, as its own store does).
    Step(7);
    TToDoView view(DB, 3);
    view.Load(0);
    view.SetViewMode(1);
    view.Store();
}
