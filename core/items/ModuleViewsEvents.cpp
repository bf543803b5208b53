// The calendar's event view.
#include "core/items/ModuleViews.h"
#include "core/items/ModuleViews_p.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/Task.h"
#include "core/utils/LangText.h"

namespace {

// The event view's own setting of the categories shown.
QString ModuleViewsEventsCategoriesName() {
    return QStringLiteral("TasksShowCategories");
}

QString ModuleViewsEventsCalendarName(TBaseTask& Task) {
    TCalendar* calendar = Task.Calendar();
    return calendar ? calendar->GetName() : QString();
}

} // namespace

TTaskView::TTaskView(TDB& DB)
    : TKeyedView(DB, 2), FCalendars(std::make_unique<TCalendarList>(DB)), FTasks(std::make_unique<TTaskList>(DB)) {
    SetDefSortField(0);
    FCalendars->LoadAll();
    FTasks->SetCalendars(FCalendars.get());
}

TTaskView::~TTaskView() {
    // The events borrow their calendars: they go first.
    FTasks->Clear();
    FTasks->SetCalendars(nullptr);
    FCalendars.reset();
}

void TTaskView::SetShowCategories(const QStringList& Value) {
    if (ModuleViewsSetCategories(FShowCategories, Value)) SetModified(true);
}

void TTaskView::DeleteCategories() {
    ModuleViewsDeleteCategories(*FTasks, FShowCategories);
}

void TTaskView::DeleteCalendars() {
    if (!FTasks->Calendars()) return;
    for (qsizetype i = FTasks->Count() - 1; i >= 0; --i) {
        TCalendar* calendar = FTasks->Get(i)->Calendar();
        if (!calendar || !calendar->Selected()) FTasks->Delete(i);
    }
}

QString TTaskView::GetFieldName(qint32 idField) {
    switch (idField) {
    case 201: return GetLangStr(2800);
    case 202: return GetLangStr(1915);
    case 203: return GetLangStr(1916);
    case 204: return GetLangStr(1918);
    case 205: return GetLangStr(833);
    case 206: return GetLangStr(1902);
    case 207: return GetLangStr(1903);
    case 209: return GetLangStr(2304);
    case 210: return GetLangStr(242);
    case 211: return GetLangStr(1938);
    case 212: return GetLangStr(838);
    case 213: return GetLangStr(2801);
    case 214: return GetLangStr(406);
    case 215: return GetLangStr(1914);
    case 216: return GetLangStr(8532);
    case 217: return GetLangStr(844);
    case 218: return GetLangStr(225);
    case 219: return GetLangStr(121);
    case 220: return GetLangStr(1082);
    case 299: return GetLangStr(226);
    default: return QString();
    }
}

TVexaItemList* TTaskView::GetDataList() {
    return FTasks.get();
}

QString TTaskView::GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat) {
    auto& t = static_cast<TBaseTask&>(Item);
    if (idField > 200 && idField < 300)
        if (std::optional<QString> cell = ModuleViewsTaskCell(t, idField - 200, ExportFormat)) return *cell;
    switch (idField) {
    case 217: return t.OwnKind() == itTask ? QString::number(static_cast<TTask&>(t).Repeating()) : QString();
    case 218: return t.GetTags();
    case 219: return ModuleViewsEventsCalendarName(t);
    case 220: return ModuleViewsParticipants(t);
    default: return QString();
    }
}

TViewSortKey TTaskView::FieldKey(TVexaItem& Item, qint32 idField) {
    auto& t = static_cast<TBaseTask&>(Item);
    if (idField == 0 || (idField > 200 && idField < 300))
        if (std::optional<TViewSortKey> key = ModuleViewsTaskKey(t, idField % 100)) return *key;
    switch (idField) {
    case 201: return ModuleViewsNumberKey(int(ItemTypeOfID(t.idItem())));
    case 212: return ModuleViewsNumberKey(t.EndTime().Value() - t.StartTime().Value());
    case 217: return ModuleViewsNumberKey(t.OwnKind() == itTask ? static_cast<TTask&>(t).Repeating() : 0);
    case 218: return ModuleViewsTextKey(t.GetTags());
    case 219: return ModuleViewsTextKey(ModuleViewsEventsCalendarName(t));
    default: return ModuleViewsTextKey(t.Title());
    }
}

void TTaskView::Load(qint64 AidParent) {
    TView::Load(AidParent);
    FShowCategories = NormalizedCategoryList(
        ReadParam2(DB(), ModuleViewsEventsCategoriesName(), 0).split(QLatin1Char(','), Qt::SkipEmptyParts));
    SetModified(false);
    if (IsDefaultLayoutContainer(AidParent))
        ShowDefaultColumns(Fields(), [](qint32 id) { return id == 204 || id == 205 || id == 206; });
}

void TTaskView::Store() {
    if (Modified()) WriteParam2(DB(), ModuleViewsEventsCategoriesName(), FShowCategories.join(QLatin1Char(',')), 0);
    TView::Store();
}
