// The tasks window's search box: the field menu, the delayed search, the
// field matcher of the quick-find expression and the recent searches.
#include "modules/todo/ToDosFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UIValues.h"
#include "modules/todo/KanbanFrame.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RecentSearches.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include "core/utils/ShellServices.h"
#include "ui/shell/MainWindow.h"
#include "modules/todo/ToDosTreeView.h"

namespace {

// The menu's field items: position, field id, caption id.
struct TToDosFindItem {
    qint32 FieldID;
    int Text;
};
// The order matters: the entry at index i sits at menu position i + 2 and is chosen by FindField =
// -i. Inserting or reordering entries changes what an existing setting value selects. Field id 0
// stands for a search over the menu's fields.
constexpr TToDosFindItem ToDosFindItems[] = {{0, 208},    {304, 1918}, {305, 1901}, {311, 1938}, {303, 1916}, {307, 1903},
                                             {306, 1902}, {399, 226},  {308, 1917}, {320, 225},  {398, 1966}};

int ToDosFindHelpContext(const QAction* Item) {
    return Item ? Item->property("HelpContext").toInt() : 0;
}

// An entry of the menu that chooses a field (all fields or one field).
bool ToDosFindIsFieldItem(const QAction* Item) {
    return Item && !Item->isSeparator() && !Item->menu() && Item->property("FindField").toBool();
}

} // namespace

void TToDosForm::BuildFindFieldsPM() {
    FindFieldsPM = new QMenu(this);
    FindFieldsPM->setObjectName(QStringLiteral("FindFieldsPM"));
    RecentSMI = FindFieldsPM->addMenu(GetLangStr(10487));
    RecentSMI->setObjectName(QStringLiteral("RecentSMI"));
    SetTag(RecentSMI->menuAction(), -10487);
    connect(RecentSMI, &QMenu::aboutToShow, this, [this] { RecentSMIPopup(); });
    FindFieldsPM->addSeparator();
    // Position 0 is the recent searches submenu and 1 the separator, so the field items start at
    // 2. The expression 2 - FindField in the other methods relies on this layout; another item
    // above the fields would shift it.
    int position = 2;
    for (const TToDosFindItem& entry : ToDosFindItems) {
        QAction* item = FindFieldsPM->addAction(GetLangStr(entry.Text));
        item->setCheckable(true);
        item->setProperty("FindField", true);
        item->setProperty("HelpContext", entry.FieldID);
        item->setProperty("GroupIndex", 1);
        // The negative caption id marks a built-in item. FindFieldCaption turns it back into the
        // text, and FindPopupClick takes a tag of zero or more as a custom field.
        SetTag(item, -entry.Text);
        connect(item, &QAction::triggered, this, [this, position] { FindPopupClick(position); });
        ++position;
    }
    FindFieldsPM->addSeparator();
    WithParentsMI = FindFieldsPM->addAction(GetLangStr(525));
    WithParentsMI->setObjectName(QStringLiteral("WithParentsMI"));
    WithParentsMI->setCheckable(true);
    SetTag(WithParentsMI, -525);
    connect(WithParentsMI, &QAction::triggered, this, [this] { WithParentsMIClick(); });
    FindFieldsPM->addSeparator();
    QAction* advanced = FindFieldsPM->addAction(GetLangStr(3214));
    advanced->setObjectName(QStringLiteral("AdvSearchMI"));
    SetTag(advanced, -3214);
    connect(advanced, &QAction::triggered, this, [] {
        if (auto* main = qobject_cast<QWidget*>(MainForm()))
            if (QAction* search = main->findChild<QAction*>(QStringLiteral("AdvancedSearch"))) search->trigger();
    });
    connect(FindFieldsPM, &QMenu::aboutToShow, this, [this] { FindFieldsPMPopup(); });
}

// Each keystroke restarts the wait, so the search runs once typing pauses. Emptying the box
// restores the list at once.
void TToDosForm::FindCBChange() {
    FindTimer->stop();
    if (!FindCB->text().isEmpty()) FindTimer->start();
    else ApplySearch();
}

// Enter is consumed only while a search is still waiting, which it then runs at once. Otherwise
// false leaves the key to the caller.
bool TToDosForm::FindCBKeyDown(QKeyEvent* Event) {
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && FindTimer->isActive()) {
        FindTimer->stop();
        ApplySearch();
        return true;
    }
    return false;
}

// The term enters the history when the box is left, not on each keystroke, so half-typed words
// stay out of it. The drop-down list is refreshed even when the box is empty.
void TToDosForm::FindCBExit() {
    QStringList recent = UIValues::SearchHistory::ToDoFind.Get();
    if (!FindCB->text().isEmpty()) {
        MoveToTop(recent, FindCB->text());
        UIValues::SearchHistory::ToDoFind = recent;
    }
    FindCB->SetListItems(recent);
}

void TToDosForm::FindTimerTimer() {
    // While a load runs or a dialog is open the search waits for them.
    if (FLoading || QApplication::activeModalWidget() || !ModalOwners().IsEmpty()) {
        // Re-arming keeps the request alive: the same checks run again at the next timeout instead
        // of the search being dropped.
        FindTimer->start();
        return;
    }
    FindTimer->stop();
    TDatabase* db = MainDatabase();
    if (isVisible() && db && db->Connected()) ApplySearch();
}

void TToDosForm::ApplySearch() {
    // The board searches its titles itself.
    const int field = Settings::ToDos::FindField;
    // The board gets the term only for a search over all fields or over field 306. FindField -6,
    // for example, gives position 2 + 6 = 8, which is the entry with id 306. For other fields the
    // board's text is emptied.
    const bool titles = field == 0 || (field < 0 && ToDosFindHelpContext(FindFieldsPM->actions().value(2 - field)) == 306);
    KanbanFrame1->FindText = IsKanban() && titles ? FindCB->text() : QString();
    // Leaving the search keeps the lists' state.
    if (FindCB->text().isEmpty()) FLists->Store(false);
    // 3.-4.
    LoadLists(QString());
    if (!IsKanban() && ToDosVT->currentIndex().isValid()) ToDosVT->scrollTo(ToDosVT->currentIndex());
}

// Term must already be in upper case, because only the field's text is converted here. With
// FindField 0 the first matching field decides, a negative value names a menu position and a
// positive one is a field id.
bool TToDosForm::ToDoMatchesSearchField(TToDo& Task, const QString& Term) {
    const int field = Settings::ToDos::FindField;
    const auto matches = [&](qint32 FieldID) {
        // Id 0 belongs to the entry for all fields and has no text of its own. It is also what a
        // missing menu item yields, so a stale position matches nothing.
        return FieldID != 0 && FView->GetFieldText(Task, FieldID, false).toUpper().contains(Term);
    };
    if (field == 0) {
        for (QAction* item : FindFieldsPM->actions())
            if (ToDosFindIsFieldItem(item) && matches(ToDosFindHelpContext(item))) return true;
        return false;
    }
    if (field < 0) return matches(ToDosFindHelpContext(FindFieldsPM->actions().value(2 - field)));
    return matches(field);
}

// Besides returning the caption this repairs the setting: a FindField that no longer resolves is
// written back as 0. The menu must therefore be built before the first call.
QString TToDosForm::FindFieldCaption() {
    int field = Settings::ToDos::FindField;
    // A custom field no longer shown, or a menu position without a field item, falls back.
    if (field > 0 && FView->Fields().IndexOfField(field) < 0) field = 0;
    if (field <= 0 && !ToDosFindIsFieldItem(FindFieldsPM->actions().value(2 - field))) field = 0;
    if (field != Settings::ToDos::FindField) Settings::ToDos::FindField = field;
    if (field > 0) return FView->GetFieldName(field);
    QAction* item = FindFieldsPM->actions().value(2 - field);
    const int tag = TagOf(item);
    if (tag < 0) return GetLangStr(-tag);
    // A custom item carries its column number instead of a caption id. If the view now has fewer
    // columns, the caption for all fields is used.
    const qsizetype column = item->property("FieldPosition").toInt();
    return column < FView->Fields().Count() ? FView->GetFieldName(FView->Fields().Get(column)->idField())
                                            : GetLangStr(208);
}

void TToDosForm::UpdateFindPrompt() {
    QString prompt = GetLangStr(209) + u' ' + FindFieldCaption();
    if (const TShortCut key = GetShortCut(701, true); key != 0)
        prompt += QStringLiteral("  <") + ShortCutToKeySequence(key).toString(QKeySequence::NativeText) + u'>';
    FindCB->SetGrayText(prompt);
}

void TToDosForm::FindPopupClick(int Position) {
    QAction* item = FindFieldsPM->actions().value(Position);
    if (!item) return;
    // 1.-2. Built-in items by position, custom fields by their id.
    Settings::ToDos::FindField = 2 - Position;
    // This overrides the position just stored. A built-in item at position 5 keeps -3, while a
    // custom field is stored under its positive id, which stays valid when its place in the menu
    // changes.
    if (TagOf(item) >= 0) Settings::ToDos::FindField = ToDosFindHelpContext(item);
    // The grey prompt names the field now searched.
    UpdateFindPrompt();
    // A search waiting on the timer runs now.
    if (FindTimer->isActive()) {
        // FindTimerTimer may start the timer again if a load or dialog is in the way, so it has to
        // be stopped before the call and not after it.
        FindTimer->stop();
        FindTimerTimer();
    } else if (!FindCB->text().isEmpty()) {
        LoadToDos(false, QString());
    }
}

void TToDosForm::FindFieldsPMPopup() {
    const int field = Settings::ToDos::FindField;
    const QList<QAction*> items = FindFieldsPM->actions();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!ToDosFindIsFieldItem(items[i])) continue;
        // Values up to 0 are compared by menu position, positive ones by field id, matching the
        // two forms FindPopupClick stores.
        const bool checked = field <= 0 ? i == 2 - field : ToDosFindHelpContext(items[i]) == field;
        items[i]->setChecked(checked);
    }
    WithParentsMI->setVisible(FView->ViewMode() != 0);
    WithParentsMI->setChecked(Settings::ToDos::FindWithParents);
}

void TToDosForm::WithParentsMIClick() {
    Settings::ToDos::FindWithParents = !Settings::ToDos::FindWithParents;
    // The search below already uses the new setting, so a waiting one would only repeat it.
    FindTimer->stop();
    ApplySearch();
}

void TToDosForm::RecentSMIPopup() {
    FillRecentSearchMenu(RecentSMI, UIValues::SearchHistory::ToDoFind.Get(),
                         [this](int Position) { RecentSearchClick(Position); });
}

void TToDosForm::RecentSearchClick(int Position) {
    // Going through the timer's handler runs the chosen search at once, yet still makes it wait
    // for a load or an open dialog.
    if (ChooseRecentSearch(UIValues::SearchHistory::ToDoFind, Position, *FindCB)) FindTimerTimer();
}
