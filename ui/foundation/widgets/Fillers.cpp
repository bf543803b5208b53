/*
 * Rebuilds the entries of shared combos and menus and restores a sensible selection. A combo fill
 * blocks the control's signals, adds rows with an id behind them and picks the row that matches
 * the wanted value. Mail rows come from the model given to SetMailPickModel, so without one those
 * combos end up empty. Calendars, to-do lists and note trees are loaded afresh and grouped by
 * account: the outer loop over accounts gives the order, the inner loop adds the rows. Module and
 * reminder rows come from the tables below.
 */
#include "ui/foundation/widgets/Fillers.h"

#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/View.h"
#include "core/settings/Modules.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <cmath>

namespace {

// Language text numbers. The first text may hold several lines: the module combo shows them all,
// the filter menu only the first.
constexpr int FillersAllModulesText = 582;
constexpr int FillersNoReminderText = 899;
constexpr int FillersCustomReminderText = 1437;

// Null until SetMailPickModel is called; the mail fills test it on each call.
TMailPickModel* FillersMailModel = nullptr;

// The result can still be null when there is no main database, so callers check it before use.
TDB* FillersDB(TDB* DB) {
    return DB ? DB : MainDatabase();
}

// The modules a filter or combo offers, in this order, with their captions.
struct FillersModule {
    // Number serves both as the index into ModuleEnabled and as the id or tag of the entry; Text
    // is the language text number of the caption.
    int Number;
    int Text;
};
constexpr FillersModule FillersModules[] = {
    {miCalendar, 121}, {miToDo, 122}, {miNotes, 123}, {miContacts, 124}, {miMail, 127}, {miPasswords, 128},
};

// A heading: shown, but not to be chosen.
void FillersAddHeading(QComboBox* Combo, const QString& Text) {
    Combo->addItem(Text);
    // The enabled flag sits on the items of a QStandardItemModel, the model a QComboBox has by
    // default. The heading is the row just added, hence count() - 1.
    if (auto* model = qobject_cast<QStandardItemModel*>(Combo->model()))
        if (QStandardItem* item = model->item(Combo->count() - 1)) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
}

QStringList FillersLines(const QString& Text) {
    QString t = Text;
    // The pair is replaced before the single line feed. "a\r\nb" becomes "a\rb" and gives two
    // lines; in the other order it would become "a\r\rb" and give an empty line between them.
    t.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(u'\n', u'\r');
    return t.split(u'\r');
}

void FillersSelectSecondWhenNone(QComboBox* Combo) {
    if (Combo->currentIndex() < 0 && Combo->count() > 1) Combo->setCurrentIndex(1);
}

void FillersUseCalendarDrawing(QComboBox* Combo) {
    // The combo is the delegate's parent and frees it. The type test keeps repeated fills from
    // creating a new delegate each time.
    if (!dynamic_cast<TCalendarComboDelegate*>(Combo->itemDelegate()))
        Combo->setItemDelegate(new TCalendarComboDelegate(Combo));
}

// The containers of one kind grouped under their accounts' headings.
void FillersTreeInfoCombo(TTreeInfoList& Lists, TItemType AccountKind, QComboBox* Combo, qint32 ListID,
                          bool IncludeAll) {
    TAccountList accounts(Lists.DB(), AccountKind);
    accounts.Load();
    Lists.Load();
    // With no list at all, one is created and stored first, so that there is something to offer.
    if (Lists.Count() == 0) {
        Lists.AddNew();
        Lists.Store(false);
    }
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    // A list whose account is not among the loaded accounts gets no row.
    for (qsizetype a = 0; a < accounts.Count(); ++a) {
        const TAccount* account = accounts.Get(a);
        bool heading = false;
        for (qsizetype i = 0; i < Lists.Count(); ++i) {
            TTreeInfo* list = Lists.Get(i);
            if (list->idAccount() != account->idAccount()) continue;
            const bool current = list->idItem() == ListID;
            // Read-only lists are left out unless IncludeAll is set, but the current one stays so
            // that an existing choice can still be shown.
            if (list->GetReadOnly() && !IncludeAll && !current) continue;
            // The heading is added with the account's first accepted list, so an account with
            // nothing to offer leaves no empty heading.
            if (!heading) {
                FillersAddHeading(Combo, account->GetName());
                heading = true;
            }
            Combo->addItem(list->GetName(), list->idItem());
            if (current) Combo->setCurrentIndex(Combo->count() - 1);
        }
    }
    FillersSelectSecondWhenNone(Combo);
}

// Seconds before the start of the day; a negative value lies after it. So -36000 is 10:00 on the
// day itself, 50400 (14 hours) is 10:00 the day before, and 136800 (38 hours) is 10:00 two days
// before.
const int FillersAllDayOffsets[] = {0, -36000, 50400, 21600, 136800, 223200, 568800};
// Seconds before the start, from 0 through 300 (five minutes) to 1209600 (14 days).
const int FillersDurations[] = {0,     300,   600,   900,   1800,  2700,  3600,   7200,   10800,  14400,  18000,   21600,
                                25200, 28800, 32400, 36000, 39600, 43200, 86400, 172800, 259200, 345600, 604800, 1209600};

// Used both to build the standard rows and to look up the reminder's row by text, so the two
// spellings cannot drift apart.
QString FillersOffsetText(double Days, bool AllDay) {
    return AllDay ? ReminderOffsetText(Days) : DurationToText(Days, false);
}

} // namespace

void SetMailPickModel(TMailPickModel* Model) {
    FillersMailModel = Model;
}

void FillFieldsMenu(QMenu* Menu, const TFillerClick& OnClick, const TFieldList& Fields) {
    if (!Menu) return;
    // Only the part above the first separator is replaced; entries from the separator on survive.
    // Without a separator the whole menu is emptied.
    while (!Menu->actions().isEmpty() && !Menu->actions().first()->isSeparator()) {
        QAction* item = Menu->actions().first();
        // removeAction only detaches the action, so it is deleted separately.
        Menu->removeAction(item);
        delete item;
    }
    // The separator, or null for an empty menu, in which case insertAction appends. Inserting each
    // field before the same action keeps the field order.
    QAction* before = Menu->actions().isEmpty() ? nullptr : Menu->actions().first();
    // Counted to find the case of exactly one visible field; only then is lastVisible used, so it
    // is not null there.
    int visible = 0;
    QAction* lastVisible = nullptr;
    for (qsizetype i = 0; i < Fields.Count(); ++i) {
        const TField* field = Fields.Get(i);
        auto* item = new QAction(field->Name(), Menu);
        item->setCheckable(true);
        item->setChecked(field->Visible());
        TMenuItemData data;
        data.Tag = i;
        SetMenuItemData(item, data);
        // The item is also the connection's context, so the connection ends when the next fill
        // deletes the item. Qt toggles a checkable action before it emits triggered, so OnClick
        // sees the new check state.
        if (OnClick) QObject::connect(item, &QAction::triggered, item, [OnClick, item] { OnClick(item); });
        Menu->insertAction(before, item);
        if (field->Visible()) {
            ++visible;
            lastVisible = item;
        }
    }
    // The last visible column cannot be hidden.
    if (visible == 1) lastVisible->setEnabled(false);
}

void FillMailFolderCombo(QComboBox* Combo, qint64 FolderID, TDB* DB) {
    if (!Combo) return;
    const QSignalBlocker blocker(Combo);
    // Cleared before the checks below, so that old folders do not stay behind when there is no
    // database or mail model.
    Combo->clear();
    TDB* db = FillersDB(DB);
    if (!db || !FillersMailModel) return;
    for (const TMailPickAccount& account : FillersMailModel->Accounts(*db, true)) {
        if (account.UseGlobalFolders || account.Folders.empty()) continue;
        FillersAddHeading(Combo, account.Name);
        for (const TMailPickFolder& folder : account.Folders) {
            if (folder.SyncType < 0 || folder.GmailFolder) continue;
            // Indented by three spaces per level plus three under the heading: level 0 gets 3
            // spaces, level 2 gets 9.
            Combo->addItem(QString(3 * (folder.Level + 1), u' ') + folder.Name, folder.idFolder);
            if (folder.idFolder == FolderID) Combo->setCurrentIndex(Combo->count() - 1);
        }
    }
}

void FillMailAccountCombo(QComboBox* Combo, qint64 AccountID, TDB* DB) {
    if (!Combo) return;
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    TDB* db = FillersDB(DB);
    if (!db || !FillersMailModel) return;
    const qint64 defAccount = FillersMailModel->DefAccountID(*db);
    // Without a default account the combo stays empty.
    if (defAccount == 0) return;
    for (const TMailPickAccount& account : FillersMailModel->Accounts(*db, false)) {
        if (account.idAccount == 1) continue;
        Combo->addItem(account.Name, account.idAccount);
    }
    int at = Combo->findData(AccountID);
    // An AccountID that is not listed falls back to the default account. If that is not listed
    // either, findData gives -1 and nothing is selected.
    if (at < 0) at = Combo->findData(defAccount);
    Combo->setCurrentIndex(at);
}

void FillIdentityCombo(QComboBox* Combo, TDB* DB) {
    if (!Combo) return;
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    TDB* db = FillersDB(DB);
    if (!db || !FillersMailModel) return;
    // These rows carry a text only, no id.
    Combo->addItems(FillersMailModel->IdentityFromTexts(*db));
    if (Combo->count() > 0) Combo->setCurrentIndex(0);
}

void FillModuleCombo(QComboBox* Combo) {
    if (!Combo) return;
    const QSignalBlocker blocker(Combo);
    // The row number is kept, not the module; -1 (no selection) counts as row 0, and the end of
    // the fill limits it to the rows there are.
    const int kept = std::max(0, Combo->currentIndex());
    Combo->clear();
    const QStringList lines = FillersLines(GetLangStr(FillersAllModulesText));
    for (const QString& line : lines) Combo->addItem(line);
    // Modules go in after the first text line and before the others. With two lines and only
    // calendar and notes switched on, the rows are: line one, calendar, notes, line two.
    int at = 1;
    for (const FillersModule& m : FillersModules) {
        if (!ModuleEnabled[m.Number].load()) continue;
        Combo->insertItem(at++, GetLangStr(m.Text), m.Number);
    }
    Combo->setCurrentIndex(std::min(kept, Combo->count() - 1));
}

void FillModuleFilterMenu(QMenu* Submenu, const TFillerClick& OnClick) {
    if (!Submenu) return;
    const QSignalBlocker blocker(Submenu);
    Submenu->clear();
    auto* group = new QActionGroup(Submenu);
    group->setExclusive(true);
    // The tag is the module number, with 0 for the entry that stands for all modules. The
    // exclusive group leaves at most one entry checked; none is checked here.
    const auto add = [&](const QString& Text, int Number) {
        QAction* item = Submenu->addAction(Text);
        item->setCheckable(true);
        group->addAction(item);
        TMenuItemData data;
        data.Tag = Number;
        SetMenuItemData(item, data);
        if (OnClick) QObject::connect(item, &QAction::triggered, item, [OnClick, item] { OnClick(item); });
    };
    add(FillersLines(GetLangStr(FillersAllModulesText)).value(0), 0);
    for (const FillersModule& m : FillersModules)
        if (ModuleEnabled[m.Number].load()) add(GetLangStr(m.Text), m.Number);
}

void FillComboValues(QComboBox* Combo, const QList<int>& Values, int Current, bool Append) {
    if (!Combo) return;
    const QSignalBlocker blocker(Combo);
    if (!Append) Combo->clear();
    bool selected = false;
    for (int value : Values) {
        Combo->addItem(QString(), value);
        // With duplicate values the first match is selected.
        if (value == Current && !selected) {
            Combo->setCurrentIndex(Combo->count() - 1);
            selected = true;
        }
    }
    // This extra row is added in either case. For values 10 and 20 with Current 15 it carries 15
    // and is selected; with Current 20 it carries no value and the second row is selected.
    Combo->addItem(QString());
    if (!selected) {
        Combo->setItemData(Combo->count() - 1, Current);
        Combo->setCurrentIndex(Combo->count() - 1);
    }
}

void FillCalendarCombo(TCalendarList* Calendars, QComboBox* Combo, qint32 CalendarID, bool IncludeAll) {
    if (!Combo) return;
    if (!Calendars) {
        Combo->setEnabled(false);
        return;
    }
    TDB& db = Calendars->DB();
    // Resolved before the rows are built, because the id decides which calendar counts as current.
    if (CalendarID == 0) CalendarID = GetDefaultCalendar(db, 0, false, true);
    TAccountList accounts(db, itTask);
    accounts.Load();
    Calendars->LoadAll();
    // A lone calendar of type ctToDos counts as having none, so a calendar is created and stored
    // in that case too.
    if (Calendars->Count() == 0 || (Calendars->Count() == 1 && Calendars->Get(0)->Type() == ctToDos)) {
        Calendars->AddNew();
        Calendars->Store(false);
    }
    FillersUseCalendarDrawing(Combo);
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    for (qsizetype a = 0; a < accounts.Count(); ++a) {
        const TAccount* account = accounts.Get(a);
        bool heading = false;
        for (qsizetype i = 0; i < Calendars->Count(); ++i) {
            TCalendar* c = Calendars->Get(i);
            if (c->idAccount() != account->idAccount()) continue;
            const bool current = c->idItem() == CalendarID;
            // Without IncludeAll only writable ctTasks calendars are offered, plus the current one
            // whatever its type.
            if ((c->Type() != ctTasks || c->ReadOnly()) && !IncludeAll && !current) continue;
            if (!heading) {
                FillersAddHeading(Combo, account->GetName());
                heading = true;
            }
            Combo->addItem(c->GetName(), c->idItem());
            // A bare pointer into Calendars, which the combo does not own: the list has to live as
            // long as the combo draws from it.
            Combo->setItemData(Combo->count() - 1, QVariant::fromValue(c), ComboObjectRole);
            if (current) Combo->setCurrentIndex(Combo->count() - 1);
        }
    }
    FillersSelectSecondWhenNone(Combo);
}

void FillToDoListCombo(TTreeInfoList* ToDoLists, QComboBox* Combo, qint32 ListID, bool IncludeAll) {
    if (!Combo) return;
    if (!ToDoLists) {
        Combo->setEnabled(false);
        return;
    }
    if (ListID == 0) ListID = GetDefaultToDoList(ToDoLists->DB(), 0, false, true);
    FillersTreeInfoCombo(*ToDoLists, itToDo, Combo, ListID, IncludeAll);
}

void FillNoteTreeCombo(TTreeInfoList* NoteTrees, QComboBox* Combo, qint32 TreeID) {
    if (!Combo) return;
    if (!NoteTrees) {
        Combo->setEnabled(false);
        return;
    }
    // Has to come before the shared fill, which loads the trees and so applies this setting.
    NoteTrees->SetLoadPrivate(!HidePrivateInModule[miNotes].load());
    FillersTreeInfoCombo(*NoteTrees, itNote, Combo, TreeID, false);
}

void FillReminderCombo(QComboBox* Combo, TDateTime Reminder, double Offset, bool AllDay) {
    if (!Combo) return;
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    // The "none" row shares id 0 with the standard offset 0, so its position, row 0, is what tells
    // them apart.
    Combo->addItem(GetLangStr(FillersNoReminderText), 0);
    if (AllDay) {
        for (int seconds : FillersAllDayOffsets) Combo->addItem(FillersOffsetText(seconds / 86400.0, true), seconds);
    } else {
        for (int seconds : FillersDurations) Combo->addItem(FillersOffsetText(seconds / 86400.0, false), seconds);
    }
    int selected = 0;
    // A zero Reminder means none is set, and row 0 stays selected.
    if (Reminder.Value() != 0) {
        const QString text = HasSecondsFlag(Reminder) ? DateTimeToStr(TruncToTenSeconds(Reminder))
                                                       : FillersOffsetText(Offset, AllDay);
        // Matched by text, so an offset that reads like a standard one selects the standard row.
        selected = Combo->findText(text, Qt::MatchExactly);
        if (selected < 0) {
            // Rounded, because a day fraction is seldom exact in binary. An Offset of 0.0625 gives
            // 5400 seconds, an hour and a half, which is not in the table and so gets its own row.
            Combo->addItem(text, qint64(std::llround(Offset * 86400)));
            selected = Combo->count() - 1;
        }
    }
    Combo->setCurrentIndex(selected);
    // Added after the lookup so that it stays last; it has no id.
    Combo->addItem(GetLangStr(FillersCustomReminderText));
}
