// The calendar window's find box (its delay, field choice, recent texts and
// the field matcher of the item test) and the list period of the table
// view: the From and To pickers, the date-range item and the duration bar's
// direction and unit menus.
#include "modules/calendar/TasksForm.h"

#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ShellServices.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UIValues.h"
#include "modules/calendar/TasksData.h"
#include "modules/calendar/TasksList.h"
#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/WeekPlanner.h"
#include "modules/calendarviews/YearPlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QLayout>
#include <QTreeView>
#include <cmath>

namespace {

// The fields menu's items after the recent texts and a separator: all
// fields, then one field each (menu positions 2 to 10).
struct TTasksFindItem {
    // Zero means no single field: FindFieldID returns it for the all-fields choice, and
    // MatchFindField then tries its own list of eight.
    qint32 FieldID;
    int Text;
};
// The order is part of the stored setting, which holds minus the index: entry 3 is saved as -3.
// Moving an entry would change what a saved choice means, and adding one also needs the -8 bound
// in FindFieldID widened.
constexpr TTasksFindItem TasksFindItems[] = {{0, 208},   {204, 1918}, {205, 833}, {211, 1938}, {203, 1916},
                                             {207, 1903}, {206, 1902}, {299, 226}, {218, 225}};
// Menu position and setting convert by one subtraction, setting = 2 - position, so position 5 is
// -3 and back again. Anything inserted ahead of the field entries has to be counted here.
constexpr int TasksFindFirstPosition = 2;
// The history kept in memory; the settings file keeps its own maximum.
constexpr int TasksRecentFindKept = 50;
constexpr int TasksRecentFindShown = 15;
// A twelfth of 365, so months and years agree through days: 12 months give 364.99992, which rounds
// to the same 365 as one year.
constexpr double TasksDaysPerMonth = 30.41666;

// Opens a menu below a label on a left click.
class TTasksLabelMenu : public QObject {
public:
    // The label becomes the parent, so Qt deletes the filter with it and the caller need not keep
    // a pointer. The menu is only referred to and has to outlive the label's clicks.
    TTasksLabelMenu(QLabel* Label, QMenu* Menu) : QObject(Label), FMenu(Menu) { Label->installEventFilter(this); }

protected:
    // The cast to QLabel holds because the constructor installs the filter on nothing but its own
    // label. Returning true keeps the release from reaching the label itself.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            auto* label = static_cast<QLabel*>(Watched);
            FMenu->popup(label->mapToGlobal(QPoint(0, label->height())));
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    QMenu* FMenu;
};

} // namespace

// ---- The recent find texts ---------------------------------------------------------------

QStringList TTasksForm::RecentFindTexts() {
    return UIValues::SearchHistory::TaskFind.Get();
}

void TTasksForm::SetRecentFindTexts(const QStringList& Value) {
    // The cut is made at the end of the list, so callers run MoveToTop first; otherwise a new text
    // could be the one that is dropped.
    UIValues::SearchHistory::TaskFind.Set(Value.mid(0, TasksRecentFindKept));
}

// ---- The find box ---------------------------------------------------------------------------

qint32 TTasksForm::FindFieldID() {
    const int field = Settings::Tasks::FindField.Get();
    // A value outside 0 ... -8 searches all fields.
    if (field > 0 || field < -8) return 0;
    // The stored value is zero or negative, so its negation is the index: -2 picks entry 2 and
    // gives field 205.
    return TasksFindItems[-field].FieldID;
}

// A change restarts the 300 ms wait, so several quick keys lead to one search. An emptied box
// skips the wait and brings the unfiltered items back at once; the stop above it keeps a pending
// search from running a second time.
void TTasksForm::FindCBChange() {
    FindTimer->stop();
    if (!FindCB->text().isEmpty()) FindTimer->start();
    else RunFind();
}

// Enter matters while a search is still waiting: it runs that search now. Once the timer has fired
// the results already match the text, and the key is left alone.
bool TTasksForm::FindCBKeyDown(QKeyEvent* Event) {
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && FindTimer->isActive()) {
        FindTimer->stop();
        FindTimerTimer();
        return true;
    }
    return false;
}

void TTasksForm::FindCBExit() {
    QStringList recent = RecentFindTexts();
    if (!FindCB->text().isEmpty()) {
        MoveToTop(recent, FindCB->text());
        SetRecentFindTexts(recent);
    }
    // The list is read back from the settings rather than taken from the local copy, so the box
    // offers what was really kept, after the cut to 50. This also runs for an empty text.
    FindCB->SetListItems(RecentFindTexts());
}

void TTasksForm::FindTimerTimer() {
    // While the window loads the timer stays on and tries again.
    if (FLoading) {
        // A timeout finds the repeating timer still active, but FindCBKeyDown stops it before
        // calling here, so in that case it has to be started again or the search would be lost.
        if (!FindTimer->isActive()) FindTimer->start();
        return;
    }
    // The timer is not single-shot; without this stop the search would run again every 300 ms.
    FindTimer->stop();
    // When the window is hidden or the database is not connected, the search is dropped, not put
    // off.
    if (isVisible() && TasksDBConnected()) RunFind();
}

void TTasksForm::RunFind() {
    const QString text = FindCB->text();
    // The text goes to the list and to the four planners, not just the visible one, so a later
    // change of view keeps the same filter.
    if (EventList) EventList->SetFindText(text);
    for (TSPBasePlanner* p : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(MonthViewMP),
                              static_cast<TSPBasePlanner*>(WeekViewWP), static_cast<TSPBasePlanner*>(YearViewYP)})
        if (p) p->SetFindText(text);
    // LoadItems returns early while another load runs, which is why FindTimerTimer waits for
    // FLoading to clear before it comes here.
    LoadItems(true, false, QString(), true);
    // The refill can move the current row out of sight. An invalid index means that no row is
    // current, and then the list is not scrolled.
    if (FTasksViewMode == 4 && EventList && EventList->Tree()->currentIndex().isValid())
        EventList->Tree()->scrollTo(EventList->Tree()->currentIndex());
}

void TTasksForm::RecentSMIPopup() {
    // The submenu is rebuilt at each opening, so it follows texts added since. Clearing it also
    // deletes the old actions together with their connections.
    RecentSMI->clear();
    const QStringList recent = RecentFindTexts();
    if (recent.isEmpty()) {
        RecentSMI->addAction(GetLangStr(899))->setEnabled(false);
        return;
    }
    for (int i = 0; i < std::min<int>(int(recent.size()), TasksRecentFindShown); ++i) {
        const QString text = recent[i];
        // A single ampersand in a menu caption marks the access key, so "R&D" is passed as "R&&D"
        // to be shown as typed. The handler captures the unchanged text.
        QAction* entry = RecentSMI->addAction(QString(text).replace(u'&', QStringLiteral("&&")));
        connect(entry, &QAction::triggered, this, [this, text] { ApplyRecentFind(text); });
    }
}

void TTasksForm::ApplyRecentFind(const QString& Text) {
    {
        // Without the blocker the new text would signal a change, FindCBChange would start the
        // timer, and the same search would run again after the one below.
        const QSignalBlocker block(FindCB);
        FindCB->setText(Text);
    }
    QStringList recent = RecentFindTexts();
    MoveToTop(recent, Text);
    SetRecentFindTexts(recent);
    FindCB->SetListItems(RecentFindTexts());
    // A search still waiting from earlier typing would only repeat the one that follows.
    FindTimer->stop();
    RunFind();
}

void TTasksForm::FindFieldsPMPopup() {
    const QList<QAction*> items = FindFieldsPM->actions();
    // Going through FindFieldID makes a stored value out of range check the all-fields entry at
    // position 2. A stored -4 gives 2 + 4, position 6.
    const int checked = TasksFindFirstPosition - (FindFieldID() == 0 ? 0 : Settings::Tasks::FindField.Get());
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i]->property("FindField").toBool()) items[i]->setChecked(i == checked);
}

// Position counts the menu's actions including the recent submenu and the separator. A position
// past the end yields null and changes nothing.
void TTasksForm::FindPopupClick(int Position) {
    QAction* item = FindFieldsPM->actions().value(Position);
    if (!item) return;
    Settings::Tasks::FindField.Set(TasksFindFirstPosition - Position);
    // The grey prompt names the field, then the find command's key.
    QString prompt = GetLangStr(209) + u' ' + QString(item->text()).remove(u'&');
    if (const TShortCut key = GetShortCut(701, true); key != 0)
        prompt += QStringLiteral("  <") + ShortCutToKeySequence(key).toString(QKeySequence::NativeText) + u'>';
    FindCB->SetGrayText(prompt);
    FindTimer->stop();
    // With a text in the box the new field changes the result, so the search runs without the
    // delay. An empty box filters nothing and needs no reload.
    if (!FindCB->text().isEmpty()) RunFind();
}

// UpperText has to be upper-cased by the caller, since the comparison itself is case-sensitive. An
// empty text is contained in any string and so matches every item.
bool TTasksForm::MatchFindField(TBaseTask& Item, const QString& UpperText) {
    // The upper-cased texts are cached under the field id with bit 15 set.
    const auto has = [&](qint32 idField) { return CachedFieldText(Item, idField | 0x8000).contains(UpperText); };
    if (const qint32 field = FindFieldID(); field != 0) return has(field);
    // Any of the eight fields: the plain texts are tried before the dates, which cost most to make.
    for (const qint32 field : {206, 211, 203, 299, 218, 207, 204, 205})
        if (has(field)) return true;
    return false;
}

void TTasksForm::FindExecute() {
    QString text = FindCB->text();
    // A cancelled dialog leaves the box, the waiting timer and the view as they were.
    if (!InputFindText(this, text)) return;
    {
        const QSignalBlocker block(FindCB);
        FindCB->setText(text);
    }
    FindTimer->stop();
    // The list view is chosen before the search so that RunFind, which tests for mode 4, can
    // scroll to the current row.
    if (FTasksViewMode != 4) SetTasksViewMode(4);
    RunFind();
}

// ---- The list period -----------------------------------------------------------------------

namespace {

// While the calendar popup is open the date changes as the user moves through it. Both handlers
// below skip those steps, so browsing does not start a refresh for each date passed.
bool TasksPickerDropped(TCheckDateEdit* Picker) {
    QCalendarWidget* calendar = Picker->DateEdit()->calendarWidget();
    return calendar && calendar->isVisible();
}

} // namespace

using namespace TasksModule;

void TTasksForm::FromDateDTPChange() {
    // LoadItems raises this flag while it copies the period into the pickers. Without the test
    // that copy would come back here as a change by the user and start another refresh.
    if (FIgnoreChanges) return;
    if (!FromDateDTP->Checked()) {
        if (PeriodStart <= 1) return;
        // An unchecked From box means no lower limit, held as day 1. LoadItems shows a start of 1
        // or less as unchecked.
        PeriodStart = TDateTime(1);
    } else {
        const TDateTime date = FromDateDTP->Date().DatePart();
        if (date == PeriodStart || TasksPickerDropped(FromDateDTP)) return;
        PeriodStart = date;
        // PeriodEnd is the day after the last one shown, so the shortest period has an end of
        // start + 1. Moving the start to day 10 with an end of 8 sets the end to 11, which lists
        // day 10 alone.
        if (PeriodEnd < PeriodStart + 1) PeriodEnd = PeriodStart + 1;
        ToDateDTP->SetMinDate(PeriodStart);
    }
    if (Settings::Tasks::RemembTableDates.Get()) {
        Settings::Tasks::TableStartDate.Set(int(PeriodStart.Value()));
        Settings::Tasks::TableEndDate.Set(int(PeriodEnd.Value()));
    }
    DataOutdated = true;
    UpdateNavigationCaption();
    if (FView) ModuleRefresh::StartRefreshThread(Tasks(), this, PeriodStart, PeriodEnd);
}

void TTasksForm::ToDateDTPChange() {
    if (FIgnoreChanges) return;
    if (!ToDateDTP->Checked()) {
        if (!(MaxDate > PeriodEnd - 1)) return;
        // No upper limit is held as the day after MaxDate. The test above is false once that value
        // is set, so clearing the box again does nothing.
        PeriodEnd = MaxDate + 1;
    } else {
        const TDateTime date = ToDateDTP->Date().DatePart();
        if (PeriodEnd == date + 1 || TasksPickerDropped(ToDateDTP)) return;
        PeriodEnd = date + 1;
        // An end before the start pulls the start along: with a start of 20, choosing day 15 gives
        // start 15 and end 16, a one-day period.
        if (PeriodStart > date) PeriodStart = date;
    }
    if (Settings::Tasks::RemembTableDates.Get()) {
        Settings::Tasks::TableStartDate.Set(int(PeriodStart.Value()));
        Settings::Tasks::TableEndDate.Set(int(PeriodEnd.Value()));
    }
    DataOutdated = true;
    UpdateNavigationCaption();
    if (FView) ModuleRefresh::StartRefreshThread(Tasks(), this, PeriodStart, PeriodEnd);
}

void TTasksForm::DateRangeMIClick() {
    // This switches between the date range (2) and the unlimited list (0). From the duration
    // filter (1) it goes to the date range.
    Settings::Tasks::FilterType.Set(Settings::Tasks::FilterType.Get() == 2 ? 0 : 2);
    FilterSelCBChange();
}

void TTasksForm::DuraDirectionMIClick(int Direction) {
    if (Settings::Tasks::FilterDirection.Get() == Direction) return;
    Settings::Tasks::FilterDirection.Set(Direction);
    UpdateDurationBar();
    ApplyDurationFilter(false);
}

void TTasksForm::DuraUnitMIClick(int Unit) {
    const int old = Settings::Tasks::FilterUnits.Get();
    if (Unit < 0 || Unit > 2 || Unit == old) return;
    bool ok = false;
    // The text in the box counts before the stored amount, so a number typed but not yet applied
    // is converted too. Text that is not a whole number falls back on the setting.
    int amount = DuraAmmCB ? DuraAmmCB->currentText().trimmed().toInt(&ok) : 0;
    if (!ok) amount = Settings::Tasks::FilterAmmount.Get();
    // The amount in days, then in the new unit.
    double days = amount;
    // Both conversions pass through whole days. Three months become round(91.24998) = 91 days; two
    // years become 730 days, and 730 / 30.41666 rounds to 24 months.
    if (old == 1) days = std::round(amount * TasksDaysPerMonth);
    else if (old == 2) days = amount * 365.0;
    int converted = int(days);
    if (Unit == 1) converted = int(std::lround(days / TasksDaysPerMonth));
    else if (Unit == 2) converted = int(std::lround(days / 365.0));
    Settings::Tasks::FilterUnits.Set(Unit);
    Settings::Tasks::FilterAmmount.Set(converted);
    UpdateDurationBar();
    ApplyDurationFilter(false);
}

// ---- The controls -------------------------------------------------------------------------

void TTasksForm::CreateFindControls() {
    FindFieldsPM = new QMenu(this);
    FindFieldsPM->setObjectName(QStringLiteral("FindFieldsPM"));
    RecentSMI = FindFieldsPM->addMenu(GetLangStr(10487));
    RecentSMI->setObjectName(QStringLiteral("RecentSMI"));
    connect(RecentSMI, &QMenu::aboutToShow, this, [this] { RecentSMIPopup(); });
    FindFieldsPM->addSeparator();
    auto* group = new QActionGroup(FindFieldsPM);
    int position = TasksFindFirstPosition;
    for (const TTasksFindItem& entry : TasksFindItems) {
        QAction* item = FindFieldsPM->addAction(GetLangStr(entry.Text));
        item->setCheckable(true);
        // FindFieldsPMPopup uses this mark to tell field entries from the recent submenu, the
        // separators and the advanced search.
        item->setProperty("FindField", true);
        SetTag(item, -entry.Text);
        group->addAction(item);
        // The position is captured by value, so each entry keeps its own number although the
        // counter goes on.
        connect(item, &QAction::triggered, this, [this, position] { FindPopupClick(position); });
        ++position;
    }
    FindFieldsPM->addSeparator();
    QAction* advanced = FindFieldsPM->addAction(GetLangStr(3214));
    advanced->setObjectName(QStringLiteral("AdvSearchMI"));
    connect(advanced, &QAction::triggered, this, [] {
        if (auto* main = qobject_cast<QWidget*>(MainForm()))
            if (QAction* search = main->findChild<QAction*>(QStringLiteral("AdvancedSearch"))) search->trigger();
    });
    connect(FindFieldsPM, &QMenu::aboutToShow, this, [this] { FindFieldsPMPopup(); });

    FindTimer = new QTimer(this);
    FindTimer->setObjectName(QStringLiteral("FindTimer"));
    FindTimer->setInterval(300);
    // Never earlier than the delay after the last key.
    FindTimer->setTimerType(Qt::PreciseTimer);
    connect(FindTimer, &QTimer::timeout, this, [this] { FindTimerTimer(); });

    // Beside the module toolbar, outside its customisable layout.
    FindCB = new TMySearchEdit(TopPan);
    FindCB->setObjectName(QStringLiteral("FindCB"));
    FindCB->setFixedWidth(ScaleByDPI(205));
    FindCB->SetPopup(FindFieldsPM);
    FindCB->SetListItems(RecentFindTexts());
    FindCB->OnKeyDown = [this](TMySearchEdit*, QKeyEvent* Event) { FindCBKeyDown(Event); };
    connect(FindCB, &TMySearchEdit::Changed, this, [this] { FindCBChange(); });
    connect(FindCB, &TMySearchEdit::Exited, this, [this] { FindCBExit(); });
    if (QLayout* top = TopPan->layout()) top->addWidget(FindCB);
    // How many events the find text leaves, or that it found none.
    FindLbl = new QLabel(TopPan);
    FindLbl->setObjectName(QStringLiteral("FindLbl"));
    FindLbl->hide();
    if (QLayout* top = TopPan->layout()) top->addWidget(FindLbl);
    {
        const int field = Settings::Tasks::FindField.Get();
        // The menu has to be filled by now, since the prompt takes its field name from the action
        // at the stored position: a setting of -2 reads position 4.
        QAction* item = FindFieldsPM->actions().value(TasksFindFirstPosition - (FindFieldID() == 0 ? 0 : field));
        FindCB->SetGrayText(GetLangStr(209) + u' ' + (item ? QString(item->text()).remove(u'&') : GetLangStr(208)));
    }

    // The find command asks for a text and shows the list.
    FindAct = new QAction(this);
    FindAct->setObjectName(QStringLiteral("FindAct"));
    FindAct->setShortcut(ShortCutToKeySequence(GetShortCut(701, true)));
    // The key works while the focus is in this window or one of its children, so other modules are
    // free to use it.
    FindAct->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Qt serves an action's shortcut only after the action has been added to a widget.
    addAction(FindAct);
    connect(FindAct, &QAction::triggered, this, [this] { FindExecute(); });

    // The list period.
    FromDateDTP->OnChange = [this](TCheckDateEdit*) { FromDateDTPChange(); };
    ToDateDTP->OnChange = [this](TCheckDateEdit*) { ToDateDTPChange(); };
    DuraDirectionPM = new QMenu(this);
    DuraDirectionPM->setObjectName(QStringLiteral("DuraDirectionPM"));
    for (int i = 0; i < 2; ++i)
        connect(DuraDirectionPM->addAction(GetLangStrItem(995, i)), &QAction::triggered, this,
                [this, i] { DuraDirectionMIClick(i); });
    DuraUnitsPM = new QMenu(this);
    DuraUnitsPM->setObjectName(QStringLiteral("DuraUnitsPM"));
    for (int i = 0; i < 3; ++i)
        connect(DuraUnitsPM->addAction(GetLangStrItem(904, i + 2)), &QAction::triggered, this,
                [this, i] { DuraUnitMIClick(i); });
    new TTasksLabelMenu(DuraLbl1, DuraDirectionPM);
    new TTasksLabelMenu(DuraLbl3, DuraDirectionPM);
    new TTasksLabelMenu(DuraLbl2, DuraUnitsPM);
}
