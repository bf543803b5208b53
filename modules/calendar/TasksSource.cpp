// The calendar window's plan-item source: the period requests of the
// planners, the merge of the refresh result, the refill of the source from
// the module list, the plan item of one event or to-do, and the checks and
// stores of changes made in a planner (busy time, the occurrence or series
// question, the copying drag).
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/TasksData.h"
#include "modules/calendar/TasksList.h"
#include "core/utils/FindExpression.h"

#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/Participant.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/ShellState.h"

#include <QCollator>
#include <QTreeView>
#include <cmath>
#include <unordered_set>

using namespace TasksModule;

namespace {

// A quarter of a millisecond: a timed item starting at midnight is handed to
// the planners just after it, so it is not taken for an all-day one.
constexpr double TasksMidnightShift = 2.8935185185185185e-9;
// 3000-01-01: times after it are not stored.
constexpr double TasksLastStorable = 401769;

// Natural, case-insensitive order of the plain titles (digits as numbers).
const QCollator& TasksTitleCollator() {
    // Set up on the first call and shared from then on. With numeric mode "Room 2" comes before
    // "Room 10", where a comparison by characters would put it after.
    static const QCollator Collator = [] {
        QCollator c;
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return Collator;
}

} // namespace

// ---- Period requests and the refresh result --------------------------------------------------

void TTasksForm::TasksSourceRequestItems(QObject* Sender, TDateTime StartTime, TDateTime EndTime) {
    Q_UNUSED(Sender);
    // A planner may ask for the same period repeatedly; only a new one causes a read. Code that
    // wants the same period read again has to start the refresh thread itself, as
    // TasksSourceItemSave does.
    if (StartTime == PeriodStart && EndTime == PeriodEnd) return;
    PeriodStart = StartTime;
    PeriodEnd = EndTime;
    DataOutdated = true;
    // During loading or saving the period and the outdated mark are noted, but no thread is
    // started.
    if (!FLoading && FView) ModuleRefresh::StartRefreshThread(Tasks(), this, PeriodStart, PeriodEnd);
}

// Takes over a finished refresh: the result is merged into the module list, and the view is then
// refilled from that list. Without a view or a ready result nothing changes, and DataOutdated
// stays set.
void TTasksForm::RefreshDone() {
    if (!FView) return;
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    if (!ModuleRefresh::GetRefreshResult(Tasks(), items, deleted)) return;
    TTaskList& list = Tasks();
    const qsizetype reloaded = MergeRefreshResult(list, items, deleted);
    // Removed items leave the list's rows only through its refill.
    const bool listOnly = FTasksViewMode == 4 && !Settings::Tasks::InGroups.Get() && reloaded == 0 &&
                          (!deleted || deleted->isEmpty());
    const qint64 created = FJustCreatedID;
    // The fetched items and deleted ids belong to the refresh, so they are used above this call
    // and not after it. Keep any new use of them above it too.
    ModuleRefresh::CancelRefreshThreads(&list);
    DataOutdated = false;
    FPeriodRead = true;
    // In the ungrouped list, a refresh that brought and removed nothing needs no refill; the
    // status text is enough. Otherwise the id of a just created item goes along as text, or an
    // empty string if there is none.
    if (listOnly) UpdateStatusText();
    else LoadItems(false, false, created ? QString::number(created) : QString(), true);
}

qsizetype MergeRefreshResult(TBaseTaskList& List, TVexaItemList* Items, const QStringList* Deleted) {
    // The undo stack records user changes, not what another copy stored.
    TListenerList::TSuspend quiet(List.OnBeforeChange);
    // This is the number of fetched entries, including any the loop skips because they are not
    // tasks. RefreshDone uses it to tell whether something came in.
    const qsizetype reloaded = Items ? Items->Count() : 0;
    // The copies take the participants along: read for every item at once.
    if (auto* fetched = dynamic_cast<TBaseTaskList*>(Items)) fetched->ReadParticipants();
    // One look-up per item in the list's id index, no scan of the list.
    for (qsizetype i = 0; i < reloaded; ++i) {
        auto* source = dynamic_cast<TBaseTask*>(Items->Get(i));
        if (!source) continue;
        // Fetched values are copied into the object already held, so pointers to that object stay
        // good across a refresh. Only an item the list lacks in this kind gets a new object.
        auto* held = static_cast<TBaseTask*>(List.FindItem(source->idItem()));
        if (held && held->OwnKind() != source->OwnKind()) held = nullptr;
        if (!held) held = List.AddNew(source->OwnKind());
        held->Assign(*source, true);
    }
    if (Deleted && !Deleted->isEmpty()) {
        // The set lets a single pass over the list remove all the ids instead of one search per
        // id. The pass runs backwards because a deletion shifts the later items down; going
        // forwards, the item after a deleted one would be skipped.
        std::unordered_set<qint64> gone;
        for (const QString& id : *Deleted) gone.insert(id.toLongLong());
        // Plan items of a removed object find nothing through the index from here on.
        for (qsizetype i = List.Count() - 1; i >= 0; --i)
            if (gone.count(List.Get(i)->idItem())) List.Delete(i);
    }
    return reloaded;
}

// ---- The refill ------------------------------------------------------------------------

TBaseTask* TTasksForm::ItemOfPlanItem(const TSPPlanItem* PlanItem) const {
    // A plan item carries its item's id as decimal text in Resource. An empty Resource marks one
    // drawn in the planner and not saved yet. The look-up is made anew on each call, so an item
    // removed meanwhile gives null rather than a stale pointer, and callers must check for it.
    if (!PlanItem || !FView || PlanItem->Resource().isEmpty()) return nullptr;
    bool ok = false;
    const qint64 id = PlanItem->Resource().toLongLong(&ok);
    if (!ok) return nullptr;
    return static_cast<TBaseTask*>(FView->Tasks().FindItem(id));
}

bool TTasksForm::ItemMatches(TBaseTask* Item, bool ShowSelectedAnyway) {
    // Takes the search text from the list, if there is one, and passes 0 as the column filter to
    // skip.
    return ItemMatches(Item, EventList ? EventList->FindText() : QString(), ShowSelectedAnyway, 0);
}

bool TTasksForm::ItemMatches(TBaseTask* Item, const QString& SearchText, bool ShowSelectedAnyway, qint32 SkipField) {
    if (!Item) return false;
    // These tests can be overridden for a selected item, so they are kept apart from the tag and
    // AI filters after them. A new filter has to go on the side whose behaviour it should share.
    const auto filtersPass = [&] {
        if (Item->Access() == 0 && HidePrivateItems(itTask)) return false;
        if (!FShowCategories.isEmpty() &&
            !FShowCategories.contains(QString::number(Item->Category().idCategory())))
            return false;
        // Completed means 100 or more. A completed to-do also disappears when the setting for
        // deleting completed ones stands at 0 days, even if completed items are otherwise shown.
        if (Item->Completion() >= 100) {
            if (FHideCompleted) return false;
            if (Item->OwnKind() == itToDo && Settings::ToDos::DeleteCompletedDaysAfter.Get() == 0) return false;
        }
        if (!SearchText.isEmpty() &&
            !ItemMatchesFilter(SearchText, [&](const QString& Term) { return MatchFindField(*Item, Term); }, false))
            return false;
        if (FFilters && !ColumnFiltersPass(*Item, SkipField)) return false;
        if (Item->OwnKind() == itTask && FView) {
            // An event whose calendar is not in the list gives -1 and is hidden like one of an
            // unselected calendar. To-dos do not go through this test.
            const qsizetype c = FView->Calendars().IndexOfCalendar(qint64(Item->idCalendar()));
            if (c < 0 || !FView->Calendars().Get(c)->Selected()) return false;
        }
        return true;
    };
    // Selected items stay when the fill asks; the tag and AI filters hide them all the same.
    if (!filtersPass() && !(ShowSelectedAnyway && FSelectedID.contains(QString::number(Item->idItem()))))
        return false;
    if (!FTagsFiltered.isEmpty() && !MatchesTagFilter(FTagsFiltered, Item->GetTags())) return false;
    if (FAIFilter && !FAIFilter->Pass(*Item)) return false;
    return true;
}

// Rebuilds the plan items of the active planner from the module list. FActivePlanner must not be
// null. Edit and selection are dropped before Clear because both refer to plan items that are
// about to go; the selection is then restored by id on the new ones.
void TTasksForm::RefillPlanner(bool ShowSelectedAnyway) {
    ++FRefillCount;
    FActivePlanner->CancelEdit();
    TasksSource->BeginUpdate();
    FActivePlanner->SetSource(TasksSource);
    FActivePlanner->ClearSelected();
    TasksSource->Clear();
    TTaskList& list = Tasks();
    const QSet<QString> selected(FSelectedID.begin(), FSelectedID.end());
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TBaseTask* item = list.Get(i);
        if (!ItemMatches(item, ShowSelectedAnyway)) continue;
        TSPPlanItem* plan = MakePlanItem(item, nullptr);
        if (!selected.isEmpty() && selected.contains(plan->Resource())) FActivePlanner->AddToSelected(plan);
    }
    // Forced order, then the plain titles; the keys are made once per item.
    const int n = TasksSource->Count();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(n));
    // Sorting moves the items, so their position cannot lead to their key. The map ties each plan
    // item to the slot its key was given before the sort began.
    QHash<const TSPPlanItem*, int> slot;
    slot.reserve(n);
    for (int i = 0; i < n; ++i) {
        TSPPlanItem* p = TasksSource->Items(i);
        slot.insert(p, i);
        keys.push_back(TasksTitleCollator().sortKey(TagTextToPlain(p->Title())));
    }
    // Returns a negative, zero or positive number. Orders 3 and 7 give -1 without a look at the
    // titles. With the AllDaySort setting on, MakePlanItem sets every order to 0, and the titles
    // decide.
    TasksSource->SortItems([&](TSPPlanItem* A, TSPPlanItem* B) {
        if (A->ForcedOrder != B->ForcedOrder) return A->ForcedOrder < B->ForcedOrder ? -1 : 1;
        return keys[size_t(slot.value(A))].compare(keys[size_t(slot.value(B))]);
    });
    TasksSource->EndUpdate();
}

// Turns an event or to-do into its plan item. With null it adds one to the source; otherwise it
// rewrites the given one in place, so pointers held by the planner stay valid. RefillPlanner uses
// the first way, TasksSourceItemSave and AttachmentsChanged the second.
TSPPlanItem* TTasksForm::MakePlanItem(TBaseTask* Item, TSPPlanItem* PlanItem) {
    const bool isToDo = Item->OwnKind() == itToDo;
    const bool dayPlanner = FActivePlanner == DayViewDP;
    QString participants;
    // The names are put together for the day planner alone; in the other views the text stays
    // empty, which saves the work on each refill.
    if (dayPlanner && Item->HasParticipants()) participants = Item->Participants().AsTextList(true);
    const TColor color = TColor(Item->Color());
    const bool busy = !isToDo && static_cast<TTask*>(Item)->Exclusive();
    const TDateTime start = Item->CalendarStartTime();
    const TDateTime end = Item->CalendarEndTime();
    const QString resource = QString::number(Item->idItem());
    if (!PlanItem) {
        PlanItem = TasksSource->AddItem(resource, Item->GetSubjectHTML(), Item->Location(), Item->TextHTML(), start,
                                        end, Item->AllDay(), false, color, busy ? bsBusy : bsFree,
                                        Item->Completion(), participants);
    } else {
        // Covers the same fields as AddItem above. A field added to one branch belongs in the
        // other as well, or an updated plan item keeps its old value.
        PlanItem->SetResource(resource);
        PlanItem->SetTitle(Item->GetSubjectHTML());
        PlanItem->SetLocation(Item->Location());
        PlanItem->SetParticipants(participants);
        PlanItem->SetNotes(Item->TextHTML());
        PlanItem->SetStartTime(start);
        PlanItem->SetEndTime(end);
        PlanItem->SetAllDayEvent(Item->AllDay());
        PlanItem->SetColor(color);
        PlanItem->Icons().Clear();
        PlanItem->ClearCategories();
        PlanItem->SetBusyStatus(busy ? bsBusy : bsFree);
        PlanItem->SetCompletion(Item->Completion());
    }
    PlanItem->IsToDo = isToDo;
    // The colour band: the calendar when the colour is the category's, else the category.
    PlanItem->ClearCategories();
    const int displCat = isToDo ? Settings::ToDos::DisplCat.Get() : Settings::Tasks::DisplCat.Get();
    TCalendar* calendar = Item->Calendar();
    if (displCat == 0) {
        if (calendar && TColor(calendar->Color()) != clNone)
            PlanItem->AddCategory(calendar->GetName(), TColor(calendar->Color()));
    } else if (Item->Category().idCategory() != 0 && TColor(Item->Category().Color()) != clNone) {
        PlanItem->AddCategory(Item->Category().GetName(), TColor(Item->Category().Color()));
    }
    PlanItem->SetCornerButtonImageIndex(Item->LocationForMap().isEmpty() ? -1 : 1);
    if (!Item->AllDay() && start.TimePart() == 0) PlanItem->SetStartTime(start + TasksMidnightShift);
    PlanItem->ReadOnly = Item->GetReadOnly();
    // The glyphs, in their order.
    TSPPlanIcons& icons = PlanItem->Icons();
    icons.Clear();
    if (calendar && calendar->Type() == ctSubscription) icons.Add(38);
    if (isToDo) icons.Add(45);
    const int priority = PriorityImageIndex(Item->Priority());
    if (priority >= 0) icons.Add(priority);
    const int completion = Item->Completion();
    // Each quarter has its own glyph: 25 gives 17, 60 gives 60 / 25 + 16 = 18, and 100 gives 20.
    // From 0 to 24 it is 37, and a negative value adds none.
    if (completion >= 0) icons.Add(completion >= 25 ? completion / 25 + 16 : 37);
    if (!Item->Reminder().Time().IsEmpty()) icons.Add(36);
    const qint64 owner = Item->AttachmentOwnerID();
    // Two caches serve this test: FAttachKeys remembers the answer per owner, and FAttachIDs holds
    // the owners' ids, read on first need. The ids must be in ascending order for the binary
    // search. AttachmentsChanged drops both.
    auto att = FAttachKeys.constFind(owner);
    bool hasAttachments = false;
    if (att != FAttachKeys.constEnd()) {
        hasAttachments = att.value();
    } else {
        if (!FAttachIDs) FAttachIDs = std::make_unique<std::vector<qint64>>(TasksAttachmentOwners());
        hasAttachments = std::binary_search(FAttachIDs->begin(), FAttachIDs->end(), owner);
        FAttachKeys.insert(owner, hasAttachments);
    }
    if (hasAttachments) icons.Add(0);
    // The calendar shows no item tree: the children test (a scan of the list) is skipped.
    const int access = Item->GetAccessImageIndex(true);
    // Zero is excluded here, unlike for priority and repeat. Icon 0 is the attachment glyph, and
    // AttachmentsChanged looks for it to decide whether an item is up to date.
    if (access > 0) icons.Add(access);
    if (!isToDo) {
        const int repeat = static_cast<TTask*>(Item)->GetRepeatImageIndex(FRepeatEnds);
        if (repeat >= 0) icons.Add(repeat);
    }
    PlanItem->ForcedOrder = Settings::Tasks::AllDaySort.Get() ? 0 : Item->Index();
    return PlanItem;
}

// ---- Changes made in a planner ---------------------------------------------------------

bool TTasksForm::CheckBusyConflictsOf(TSPPlanItem* Item, TBaseTask* Task) {
    // The cast gives null for a to-do and for a missing task, and both are then checked as not
    // exclusive. Times come from the plan item, so the check concerns the place it was moved to.
    // False means the change must be undone.
    auto* event = dynamic_cast<TTask*>(Task);
    // A drawn item goes to the calendar for new events: it is checked there.
    const qint32 calendar = event ? event->idCalendar() : GetDefaultidCalendar();
    return CheckBusyConflicts(Item->StartTime(), Item->EndTime(), event ? event->Exclusive() : false,
                              Item->AllDayEvent(), event, calendar);
}

void TTasksForm::TasksSourceItemChange(QObject* Sender, TSPPlanItem* Item) {
    Q_UNUSED(Sender);
    // FLoading is set during a save, so the changes the form itself makes to a plan item are not
    // checked as if the user had made them.
    if (FLoading || !Item || Item->StartTime() < 0) return;
    TBaseTask* task = ItemOfPlanItem(Item);
    if (task) {
        // Set for to-dos too, ahead of the return below, because TasksViewMouseUp must not take
        // the end of their drag for a click.
        FTaskSourceItemChanged = true;
        if (task->OwnKind() != itTask) return;
        // Only a change of time can cause a conflict, so editing the title alone asks nothing.
        if (Item->StartTime() == Item->SavedStartTime() && Item->EndTime() == Item->SavedEndTime()) return;
        if (!CheckBusyConflictsOf(Item, task)) Item->Revert();
        return;
    }
    // A Resource without a matching item belongs to something since removed and is left alone. A
    // newly drawn item has none; if its time is refused it is deleted, and Item must not be used
    // after that.
    if (!Item->Resource().isEmpty()) return;
    if (!CheckBusyConflicts(Item->StartTime(), Item->EndTime(), false, Item->AllDayEvent(), nullptr,
                            GetDefaultidCalendar()))
        TasksSource->DeleteItem(Item);
}

// Stores a copy at the dragged time and leaves the source item unchanged. The caller reverts the
// dragged plan item afterwards, so the new times have to be taken from it here.
void TTasksForm::SaveCopyingDrag(TSPPlanItem* Item) {
    FDragStateForCopy = false;
    TBaseTask* source = ItemOfPlanItem(Item);
    if (!source) return;
    // The result is not used. The call is made for its effect on the source, before Assign copies
    // from it.
    source->Reminders();
    TBaseTask* copy = Tasks().AddNew(source->OwnKind());
    copy->Assign(*source, false);
    // Days as a fraction. Dragging from Monday 10:00 to Wednesday 12:00 gives about 2.083, and a
    // reminder for Monday 9:45 moves to Wednesday 11:45. Reminders without a time are left empty.
    const double shift = Item->StartTime() - source->StartTime();
    if (copy->HasReminders())
        for (qsizetype i = 0; i < copy->Reminders().Count(); ++i) {
            TReminder* r = copy->Reminders().Get(i);
            if (!r->Time().IsEmpty()) r->SetTime(r->Time() + shift);
        }
    copy->SetStartTime(Item->StartTime());
    copy->SetEndTime(Item->EndTime());
    copy->Store(false);
    const int n = TasksSource->Count();
    if (n > 0) {
        // The source's last plan item becomes the one of the copy, unless it is the dragged item
        // itself. SetResource comes after Assign so that it ends up with the copy's id and not the
        // source's.
        TSPPlanItem* last = TasksSource->Items(n - 1);
        if (last != Item) {
            last->Assign(Item);
            last->SetResource(QString::number(copy->idItem()));
            if (FActivePlanner && FActivePlanner->SelectedCount() == 1) {
                FActivePlanner->ClearSelected();
                FActivePlanner->AddToSelected(last);
            }
        }
    }
}

void TTasksForm::TasksSourceItemSave(QObject* Sender, TSPPlanItem* Item) {
    Q_UNUSED(Sender);
    if (!Item) return;
    // Times at or before 0 or beyond the last storable day are not saved as a change; the plan
    // item returns to its former state. A copying drag also leaves through here, since its
    // original must go back to where it was.
    if (Item->StartTime() <= 0 || Item->EndTime() <= 0 || Item->StartTime() > TasksLastStorable ||
        Item->EndTime() > TasksLastStorable || FDragStateForCopy) {
        if (FDragStateForCopy) SaveCopyingDrag(Item);
        Item->Revert();
        return;
    }
    FLoading = true;
    struct TSaveEnd {
        TTasksForm* Form;
        // Runs on every way out, including the early return and the rethrown error. Were FLoading
        // left set, later changes in the planner would be ignored and no new period would be read.
        ~TSaveEnd() { Form->FLoading = false; }
    } end{this};
    TBaseTask* task = ItemOfPlanItem(Item);
    bool isNew = false;
    int answer = -1;
    if (!task) {
        TTask* event = Tasks().AddNew();
        event->SetidCalendar(GetDefaultidCalendar());
        // Giving the plan item the new id ties it to the event, so ItemOfPlanItem finds it from
        // now on.
        Item->SetResource(QString::number(event->idItem()));
        Item->SetBusyStatus(bsFree);
        task = event;
        isNew = true;
    } else {
        // The question comes before ChangeItemTime, while the item can still be compared with what
        // the user made of it. Without a difference answer stays -1 and no mail goes out.
        if (task->TitleHTML() != Item->Title() || task->StartTime() != Item->StartTime() ||
            task->EndTime() != Item->EndTime())
            answer = AskSendInvitations(task, true);
        const int changed = ChangeItemTime(task, Item->StartTime(), Item->EndTime(), ModuleUndoStack.get(), false);
        // Zero means the save goes on below. Any other result ends it here with the plan item
        // reverted; a positive one also calls for a reload of the period.
        if (changed != 0) {
            Item->Revert();
            if (changed > 0) {
                // The stored rows moved: the reload shows them.
                DataOutdated = true;
                FLoading = false;
                ModuleRefresh::StartRefreshThread(Tasks(), this, PeriodStart, PeriodEnd);
            }
            return;
        }
    }
    try {
        auto* event = dynamic_cast<TTask*>(task);
        if (event && !event->AsAllDay()) event->SetAllDay(Item->AllDayEvent());
        // A timed item shown just after midnight is stored at midnight.
        TDateTime start = Item->StartTime();
        if (!Item->AllDayEvent() && std::abs(start.TimePart() - TasksMidnightShift) < 1e-12)
            start = start - TasksMidnightShift;
        task->SetStartTime(start);
        task->SetEndTime(Item->EndTime());
        task->SetTitleHTML(Item->Title());
        task->SetTextHTML(Item->Notes());
        if (isNew && event) {
            event->SetIndex(event->GetNewIndex());
            if (!Settings::Tasks::AllDaySort.Get()) Item->ForcedOrder = event->Index();
        }
        QString addresses;
        // Addresses are collected before the store and the mail goes out after it, so a failed
        // store, which throws, sends nothing.
        if (answer == 6) addresses = GetParticipantAddresses(task, false);
        task->Store(false);
        if (event && event->GoogleMeeting().toLower().startsWith(QLatin1String("http"))) {
            if (TasksFormParts().AddGoogleMeetLink) TasksFormParts().AddGoogleMeetLink(event->idItem());
            else ShellLogMissingService("AddGoogleMeetLink");
        }
        if (event && event->Repeating() == 2)
            if (auto* master = dynamic_cast<TTask*>(Tasks().FindItem(event->idParent()))) master->Store(false);
        // The participants hear of the new time or title (an occurrence for itself).
        if (!addresses.isEmpty()) MailICalendarUpdate(task, addresses, task->idParent() != 0);
    } catch (...) {
        // The plan item goes back to what is stored; the error reaches the boundary.
        Item->Revert();
        throw;
    }
    // MakePlanItem passes this cache on to choose the repeat glyph, so it is emptied first; the
    // save may have changed a series. AcceptChanges comes last, so that what MakePlanItem wrote
    // counts as the saved state for a later Revert.
    FRepeatEnds.clear();
    MakePlanItem(task, Item);
    Item->AcceptChanges();
}

void TTasksForm::AttachmentsChanged() {
    // Both caches go before any of the returns, so even when nothing is redrawn now, the next plan
    // item made looks the attachments up again.
    FAttachIDs.reset();
    FAttachKeys.clear();
    if (!TasksDBConnected() || FLoading) return;
    if (FTasksViewMode == 4) {
        if (TasksVT) TasksVT->viewport()->update();
        return;
    }
    if (!TasksSource) return;
    for (int i = 0; i < TasksSource->Count(); ++i) {
        TSPPlanItem* plan = TasksSource->Items(i);
        TBaseTask* item = ItemOfPlanItem(plan);
        if (!item) continue;
        if (!FAttachIDs) FAttachIDs = std::make_unique<std::vector<qint64>>(TasksAttachmentOwners());
        const qint64 owner = item->AttachmentOwnerID();
        const bool has = std::binary_search(FAttachIDs->begin(), FAttachIDs->end(), owner);
        FAttachKeys.insert(owner, has);
        // The item is made again, so the glyph takes its place among the others.
        if (has != plan->Icons().HasIcon(0)) MakePlanItem(item, plan);
    }
}
