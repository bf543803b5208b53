// The contact and event range dialogs on a real program database: counts
// from stored contacts and groups, the enabling of OK, the choice flags, and
// the date ranges and periods they hand back.
#include "FormsDBFixture.h"
#include "ModalHelpers.h"

#include "core/items/Calendar.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/View.h"
#include "core/utils/DateTime.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "ui/foundation/pickers/ContSelDlg.h"
#include "ui/foundation/pickers/SelFieldsDlg.h"
#include "ui/foundation/pickers/SelTasksDlg.h"
#include "ui/foundation/pickers/SelTasksDlg2.h"
#include "ui/foundation/pickers/SelectCategories.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Runs each test on the database that FormsDBTest provides and undoes the process-wide settings
// that the tests change: the first day of the week, the contact selection hook and the test clock.
// NewContact and NewGroup store rows through a local list and hand back only the id, which is all
// that outlives that list.
class RangePickersDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        // Read before a test body can call SetFirstDay, so that TearDown puts back the value from
        // before the test.
        FSavedFirstDay = FirstDay();
    }
    void TearDown() override {
        // An empty function takes out a hook that would otherwise go on answering with a contact
        // id of this test's database.
        SetContactsSelectionHook({});
        SetFirstDay(FSavedFirstDay);
        // Without this, later tests in the same process would still run on the fixed day.
        TDateTime::ReleaseClockForTesting();
        FormsDBTest::TearDown();
    }
    // Collected goes to the list and not to the contact itself. The first test relies on such a
    // contact being left out of the count of all contacts.
    qint64 NewContact(const QString& Name, bool Collected = false) {
        TContactList list(*Main, false, Collected);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, Name);
        c->Store(false);
        return c->idItem();
    }
    // Members are contact ids, handed to the group as decimal text. An empty list stores a group
    // without members, which still counts as a group.
    qint64 NewGroup(const QString& Name, const QList<qint64>& Members) {
        TContactList list(*Main, true);
        // The cast is unchecked. It holds because the list was made with true as its second
        // argument, which makes AddNew create groups.
        auto* g = static_cast<TContactGroup*>(list.AddNew());
        g->SetFieldByID(80, Name);
        for (qint64 m : Members) g->AddContact(QString::number(m));
        g->Store(false);
        return g->idItem();
    }
    // Gives the comma-separated form that the counting functions take: ids 12 and 15 become
    // "12,15", and an empty list becomes an empty string.
    static QString Ids(const QList<qint64>& List) {
        QStringList texts;
        for (qint64 id : List) texts << QString::number(id);
        return texts.join(u',');
    }
    int FSavedFirstDay = 0;
};

// --- Contact range ---------------------------------------------------------------------------

TEST_F(RangePickersDBTest, countsComeFromStoredContactsAndTheSelection) {
    // Three plain contacts, one collected one and the memberships {a, b} and {b, c} give the
    // expected 3 contacts and 2 + 2 = 4 group contacts. The empty group adds only to the count of
    // groups.
    const qint64 a = NewContact(QStringLiteral("Ann"));
    const qint64 b = NewContact(QStringLiteral("Bob"));
    const qint64 c = NewContact(QStringLiteral("Cy"));
    NewContact(QStringLiteral("collected@example.org"), true);
    const qint64 g1 = NewGroup(QStringLiteral("One"), {a, b});
    const qint64 g2 = NewGroup(QStringLiteral("Two"), {b, c});
    NewGroup(QStringLiteral("Empty"), {});
    // Junk and zero entries are skipped; ids that name no stored group fill
    // the first piece of the statement, so that the real groups come in the
    // second one.
    QList<qint64> selection;
    for (int i = 0; i < 1200; ++i) selection << NewItemID(itContGroup);
    // A contact named twice is one selected contact.
    selection << g1 << g2 << a << a;
    TContSelectDialog dialog;
    dialog.ShowCounts(Main.get(), Ids(selection) + QStringLiteral(",junk,0"));
    // Only the end of the caption is compared, so the wording in front of the count does not
    // matter.
    EXPECT_TRUE(dialog.ContAllRB->text().endsWith(QStringLiteral("  (3)"))) << dialog.ContAllRB->text().toStdString();
    // Bob is in both groups and counts twice.
    EXPECT_TRUE(dialog.ContGroupRB->text().endsWith(QStringLiteral("  (4)")))
        << dialog.ContGroupRB->text().toStdString();
    EXPECT_TRUE(dialog.ContSelRB->text().endsWith(QStringLiteral("  (1)"))) << dialog.ContSelRB->text().toStdString();
    EXPECT_TRUE(dialog.GroupAllRB->text().endsWith(QStringLiteral("  (3)")));
    // The 1200 ids without a stored group count as selected too: 1200 + g1 + g2 = 1202. This
    // number comes from the selection text, while the group contacts come from the database.
    EXPECT_TRUE(dialog.GroupSelRB->text().endsWith(QStringLiteral("  (1202)")));
    EXPECT_TRUE(dialog.ContGroupRB->isEnabled());
    EXPECT_EQ(CountGroupContacts(*Main, Ids({g1})), 2);
    // The zero is dropped and the rest is not a number as a whole, so no id is left to count.
    EXPECT_EQ(CountGroupContacts(*Main, QStringLiteral("0,1); delete from Assignees; --")), 0);
    // The four memberships are still stored, so nothing in the text above was run as a statement.
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from Assignees")), 4);
}

// OK is enabled while at least one ticked kind has a count above zero for its current choice. The
// steps move between such states with one stored contact and no groups.
TEST_F(RangePickersDBTest, okNeedsATakenKindWithSomethingToTake) {
    NewContact(QStringLiteral("Ann"));
    TContSelectDialog dialog;
    dialog.ShowCounts(Main.get(), QStringLiteral("0"));
    // "0" is no selection: the selected choices and the group contacts show
    // nothing, and the latter cannot be chosen.
    EXPECT_TRUE(dialog.ContSelRB->text().endsWith(QStringLiteral("  (0)")));
    EXPECT_TRUE(dialog.GroupSelRB->text().endsWith(QStringLiteral("  (0)")));
    EXPECT_FALSE(dialog.ContGroupRB->isEnabled());
    // One contact under "all contacts" is enough, although the group count is zero.
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    dialog.ContSelRB->setChecked(true);
    // Groups (all: none stored) and the selected contacts: both zero.
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    dialog.ContAllRB->setChecked(true);
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    dialog.ContactsCB->setChecked(false);
    EXPECT_FALSE(dialog.ContPan->isEnabled());
    EXPECT_FALSE(dialog.ContFieldsBtn->isEnabled());
    EXPECT_FALSE(dialog.OKBtn->isEnabled()) << "the only taken kind, groups, has a zero count";
    dialog.GroupsCB->setChecked(false);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    // ContAllRB is still checked here, but a button counts only while its kind is ticked.
    EXPECT_EQ(dialog.Choice(), 0);
}

// Choice joins one flag for each kind that is taken, read from the button checked within that
// kind. Each row sets up a new dialog, so no state carries over from the row before.
TEST_F(RangePickersDBTest, theChoiceFlagsFollowTheButtons) {
    struct Case {
        const char* Name;
        bool Exclusive, Contacts, Groups;
        // The index is also set for a kind that is not taken, to show that it is ignored:
        // "exclusive contacts" checks the selected groups as well, yet expects crSelectedContacts
        // alone.
        int Cont;  // 0 all, 1 of groups, 2 selected
        int Group; // 0 all, 1 selected
        int Expected;
    } cases[] = {
        {"both kinds, all", false, true, true, 0, 0, crAllContacts | crAllGroups},
        {"group contacts, selected groups", false, true, true, 1, 1, crGroupContacts | crSelectedGroups},
        {"selected contacts only", false, true, false, 2, 0, crSelectedContacts},
        {"selected groups only", false, false, true, 0, 1, crSelectedGroups},
        {"nothing", false, false, false, 0, 0, 0},
        {"exclusive contacts", true, true, false, 2, 1, crSelectedContacts},
        {"exclusive groups", true, false, true, 1, 0, crAllGroups},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        TContSelectDialog dialog;
        dialog.SetExclusive(k.Exclusive);
        if (k.Exclusive) {
            (k.Contacts ? dialog.ContactsRB : dialog.GroupsRB)->setChecked(true);
            // isHidden asks for the widget's own hidden flag. isVisible would be false for every
            // child here, because the dialog itself is never shown.
            EXPECT_TRUE(dialog.ContactsCB->isHidden());
            EXPECT_FALSE(dialog.ContactsRB->isHidden());
        } else {
            dialog.ContactsCB->setChecked(k.Contacts);
            dialog.GroupsCB->setChecked(k.Groups);
            EXPECT_TRUE(dialog.ContactsRB->isHidden());
        }
        QRadioButton* cont[] = {dialog.ContAllRB, dialog.ContGroupRB, dialog.ContSelRB};
        QRadioButton* group[] = {dialog.GroupAllRB, dialog.GroupSelRB};
        // ShowCounts is not called in this test. setChecked works on a disabled button too, so
        // each choice can be set without stored rows.
        cont[k.Cont]->setChecked(true);
        group[k.Group]->setChecked(true);
        EXPECT_EQ(dialog.Choice(), k.Expected);
    }
}

// The choice is written whichever button closes the dialog, so a caller must go by the returned
// bool and not by a changed value. The 99 set before each call is no valid result and shows that
// the write took place.
TEST_F(RangePickersDBTest, selectContactRangeWritesTheChoiceOnOkAndOnCancel) {
    const qint64 a = NewContact(QStringLiteral("Ann"));
    // Takes the place of the selection in the contacts view and gives the ids as text. One id
    // gives the count of 1 checked in the dialog.
    SetContactsSelectionHook([a] { return QString::number(a); });
    quint8 choice = 99;
    // Has to be registered before the call below, since SelectContactRange opens the dialog and
    // returns only after it has closed.
    Once<TContSelectDialog>([](TContSelectDialog* d) {
        EXPECT_TRUE(d->ContSelRB->text().endsWith(QStringLiteral("  (1)")));
        d->ContSelRB->setChecked(true);
        d->OKBtn->click();
    });
    EXPECT_TRUE(SelectContactRange(choice, nullptr, nullptr, true, false));
    EXPECT_EQ(choice, crSelectedContacts);
    choice = 99;
    Once<TContSelectDialog>([](TContSelectDialog* d) {
        d->GroupsCB->setChecked(false);
        d->CancelBtn->click();
    });
    EXPECT_FALSE(SelectContactRange(choice, nullptr, nullptr, false, false));
    // Groups were unticked and the contacts were left at "all", so the state at the moment of
    // Cancel is what comes back.
    EXPECT_EQ(choice, crAllContacts);
}

// Two columns named "F<id>" of no database table, both shown.
class RangePickersColumns : public TView {
public:
    // The fields get the ids 10 and 20 at positions 0 and 1, so Get(1) in the test below is the
    // column "F20".
    explicit RangePickersColumns(TDB& DB) : TView(DB, 1) {
        for (int i = 1; i <= 2; ++i) {
            TField* f = Fields().AddNew();
            f->SetidField(i * 10);
            f->SetIndex(i - 1);
            f->SetVisible(true);
        }
    }
    QString GetFieldName(qint32 idField) override { return QStringLiteral("F%1").arg(idField); }
    // Only the column definitions matter here. There are no rows, so no list is given and the
    // comparison has nothing to order.
    TVexaItemList* GetDataList() override { return nullptr; }
    int CompareItem(TVexaItem*, TVexaItem*) override { return 0; }
};

// Each button gets a column list of its own, so a change made to the wrong list shows up as a
// hidden or visible second column.
TEST_F(RangePickersDBTest, theFieldButtonsOpenTheFieldChooserOnTheContactAndGroupColumns) {
    RangePickersColumns contactColumns(*Main), groupColumns(*Main);
    bool inclNamesShown = false;
    // Each button's chooser drops the second column of its own list.
    const auto dropSecondColumn = [&inclNamesShown](TSelectFieldsDialog* s) {
        // Read while the chooser is open and kept in a variable, because the check is made after
        // it has closed.
        inclNamesShown = s->InclNamesCB->isVisibleTo(s);
        // Clearing first leaves row 0 as the only selected row. On OK the unselected second column
        // becomes invisible.
        s->FieldsLB->clearSelection();
        s->FieldsLB->item(0)->setSelected(true);
        s->OKBtn->click();
    };
    quint8 choice = 0;
    Once<TContSelectDialog>([&](TContSelectDialog* d) {
        // The inner handler is registered just before the click that opens the chooser, and once
        // more for the second button, since each one serves a single dialog.
        Once<TSelectFieldsDialog>(dropSecondColumn);
        d->ContFieldsBtn->click();
        EXPECT_TRUE(inclNamesShown);
        EXPECT_FALSE(contactColumns.Fields().Get(1)->Visible());
        EXPECT_TRUE(groupColumns.Fields().Get(1)->Visible());
        Once<TSelectFieldsDialog>(dropSecondColumn);
        d->GrFieldsBtn->click();
        EXPECT_FALSE(groupColumns.Fields().Get(1)->Visible());
        // Nothing to take yet: OK stays disabled.
        d->CancelBtn->click();
    });
    EXPECT_FALSE(SelectContactRange(choice, &contactColumns.Fields(), &groupColumns.Fields(), false, true));
    EXPECT_TRUE(contactColumns.Fields().Get(0)->Visible());
}

// --- Event range and period ------------------------------------------------------------------

QDate RangeDay(TDateTime Value) { return Value.ToQDate(); }

// Each row sets the first weekday, opens a dialog, picks a period and reads the range after
// OKBtnClick. For a week the start lies (weekday - first day + 7) % 7 days back: Wednesday is 2,
// so with Thursday, 3, as first day it is 6 days back, on 10 December, and the week ends on the
// 16th itself.
TEST_F(RangePickersDBTest, eventRangesByChoiceWithTodayAsReference) {
    // Wednesday, 16 December 2026.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 12, 16, 10, 30));
    struct Case {
        const char* Name;
        int FirstDay; // 0 Monday … 6 Sunday
        int Current;  // -1: all events
        QDate From, To;
    } cases[] = {
        {"all", 0, -1, QDate(1899, 12, 31), QDate(2995, 2, 27)},
        {"day", 0, 0, QDate(2026, 12, 16), QDate(2026, 12, 16)},
        {"week from Monday", 0, 1, QDate(2026, 12, 14), QDate(2026, 12, 20)},
        {"week from Sunday", 6, 1, QDate(2026, 12, 13), QDate(2026, 12, 19)},
        {"week from Thursday", 3, 1, QDate(2026, 12, 10), QDate(2026, 12, 16)},
        {"month", 0, 2, QDate(2026, 12, 1), QDate(2026, 12, 31)},
        {"year, to its last day", 0, 3, QDate(2026, 1, 1), QDate(2026, 12, 31)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        // Set before the dialog is made, so that both its constructor and FormShow find the new
        // value.
        SetFirstDay(k.FirstDay);
        TSelTasksDialog dialog(*Main);
        dialog.FormShow();
        ASSERT_EQ(dialog.CurrentCB->count(), 4);
        // With -1 nothing is touched, which also checks that a fresh dialog stands on all events.
        if (k.Current >= 0) {
            dialog.CurrentCB->setCurrentIndex(k.Current);
            // Called by hand because setCurrentIndex emits no change when the index is already the
            // current one, as can happen with index 0.
            dialog.CurrentCBChange();
            EXPECT_TRUE(dialog.CurrentRB->isChecked());
        }
        dialog.OKBtnClick();
        EXPECT_EQ(RangeDay(dialog.FromDate()), k.From);
        EXPECT_EQ(RangeDay(dialog.ToDate()), k.To);
        if (k.Current < 0) {
            // The exact values show that there is no time part. Day 0 of TDateTime is 30 December
            // 1899, so 1.0 is the 31st.
            EXPECT_EQ(dialog.FromDate().Value(), 1.0);
            EXPECT_EQ(dialog.ToDate().Value(), 400000.0);
        }
    }
}

// The end date never stays before the start. Moving the start to 10 January raises an end of 16
// December to that day, and typing 3 January as the end is put back to the 10th.
TEST_F(RangePickersDBTest, anEarlierEndDateIsRaisedToTheStart) {
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 12, 16, 10, 30));
    TSelTasksDialog later(*Main);
    later.FormShow();
    // Both pickers start on today; a start after it pulls the end along.
    later.FromDateDTP->setDate(QDate(2027, 1, 10));
    // Changing a date also switches to the date choice, so OK takes the two pickers and not
    // another range.
    EXPECT_TRUE(later.DateRB->isChecked());
    EXPECT_EQ(later.ToDateDTP->date(), QDate(2027, 1, 10));
    later.ToDateDTP->setDate(QDate(2027, 1, 3));
    EXPECT_EQ(later.ToDateDTP->date(), QDate(2027, 1, 10));
    later.ToDateDTP->setDate(QDate(2027, 2, 1));
    later.OKBtnClick();
    EXPECT_EQ(RangeDay(later.FromDate()), QDate(2027, 1, 10));
    EXPECT_EQ(RangeDay(later.ToDate()), QDate(2027, 2, 1));
}

// The calendar and the selection flag go in and come out: the incoming id picks the row, and the
// flag decides whether SelectedRB is enabled.
TEST_F(RangePickersDBTest, selectEventRangeHandsBackCalendarAndSelection) {
    TCalendarList calendars(*Main);
    TCalendar* work = calendars.AddNew();
    work->SetName(QStringLiteral("Work"));
    TCalendar* home = calendars.AddNew();
    home->SetName(QStringLiteral("Home"));
    calendars.Store(false);
    const qint32 homeId = qint32(home->idItem());
    Once<TSelTasksDialog>([homeId](TSelTasksDialog* d) {
        // The account heading first, then its calendars; the incoming one chosen.
        EXPECT_EQ(d->CalendarsCB->count(), 3);
        EXPECT_EQ(EventCalendarComboID(d->CalendarsCB), homeId);
        EXPECT_TRUE(d->CategoriesBtn->isHidden()) << "no category filter given";
        d->CalendarsCB->setCurrentIndex(0);
        // setCurrentIndex does not count as a pick by the user, so the handler for one is called
        // directly.
        d->CalendarsCBSelect();
        EXPECT_EQ(d->CalendarsCB->currentIndex(), 1) << "a heading moves on to its first calendar";
        EXPECT_TRUE(d->SelectedRB->isEnabled());
        d->SelectedRB->setChecked(true);
        d->OKBtn->click();
    });
    TDateTime from, to;
    qint32 calendar = homeId;
    bool selected = true;
    EXPECT_TRUE(SelectEventRange(*Main, from, to, nullptr, calendar, selected));
    // Row 1 holds Work, the first calendar after the heading, so its id replaces the incoming
    // Home.
    EXPECT_EQ(calendar, qint32(work->idItem()));
    EXPECT_TRUE(selected);
    // Cancel keeps the incoming calendar; no selection disables its choice.
    Once<TSelTasksDialog>([](TSelTasksDialog* d) {
        EXPECT_FALSE(d->SelectedRB->isEnabled());
        // Moves away from Home, so that the unchanged id below can only come from Cancel.
        d->CalendarsCB->setCurrentIndex(1);
        d->CancelBtn->click();
    });
    calendar = homeId;
    selected = false;
    EXPECT_FALSE(SelectEventRange(*Main, from, to, nullptr, calendar, selected));
    EXPECT_EQ(calendar, homeId);
    EXPECT_FALSE(selected);
}

TEST_F(RangePickersDBTest, bothEventDialogsOfferTheSharedCategoryFilterWhenTheCallerHasOne) {
    QStringList seen;
    // Answers in place of the category dialog: it records the categories it is given, replaces
    // them with "7" and returns true for an accepted choice.
    SetSelectCategoriesHook([&seen](TDB&, QStringList& Categories) {
        seen = Categories;
        Categories = QStringList{QStringLiteral("7")};
        return true;
    });
    bool shown = false;
    // The generic parameter lets one lambda serve both dialog classes, which have these two
    // buttons under the same names.
    const auto chooseCategories = [&shown](auto* d) {
        shown = d->CategoriesBtn->isVisibleTo(d);
        d->CategoriesBtn->click();
        d->OKBtn->click();
    };
    QStringList categories{QStringLiteral("3")};
    TDateTime from, to;
    qint32 calendar = 0;
    bool selected = false;
    Once<TSelTasksDialog>([&](TSelTasksDialog* d) { chooseCategories(d); });
    EXPECT_TRUE(SelectEventRange(*Main, from, to, &categories, calendar, selected));
    EXPECT_TRUE(shown);
    EXPECT_EQ(seen, QStringList{QStringLiteral("3")});
    EXPECT_EQ(categories, QStringList{QStringLiteral("7")});

    // The flag is reset and the incoming category changed to "4", so the second half cannot pass
    // on values left from the first.
    shown = false;
    categories = QStringList{QStringLiteral("4")};
    int mode = 0;
    Once<TSelTasksDialog2>([&](TSelTasksDialog2* d) { chooseCategories(d); });
    EXPECT_TRUE(SelectEventPeriod(*Main, mode, from, to, &categories, calendar, selected));
    EXPECT_TRUE(shown);
    EXPECT_EQ(seen, QStringList{QStringLiteral("4")});
    EXPECT_EQ(categories, QStringList{QStringLiteral("7")});
    // TearDown does not clear this hook, and it holds a reference to the local list, so it has to
    // go before the test returns.
    SetSelectCategoriesHook({});
}

// The reference date is Thursday, 5 March 2026. With Monday as first day the week starts 3 days
// back, on 2 March, and ends on the 8th.
TEST_F(RangePickersDBTest, eventPeriodOpenedOnWeekShowsTheWeekOfTheReferenceDate) {
    SetFirstDay(0);
    Once<TSelTasksDialog2>([](TSelTasksDialog2* d) {
        EXPECT_EQ(d->ViewMode(), 1);
        EXPECT_EQ(d->FromDateDTP->date(), QDate(2026, 3, 2));
        EXPECT_EQ(d->ToDateDTP->date(), QDate(2026, 3, 8));
        // Month, then back to the day, from the same reference date.
        d->ViewModeRB[2]->setChecked(true);
        EXPECT_EQ(d->FromDateDTP->date(), QDate(2026, 3, 1));
        EXPECT_EQ(d->ToDateDTP->date(), QDate(2026, 3, 31));
        d->ViewModeRB[0]->setChecked(true);
        EXPECT_EQ(d->FromDateDTP->date(), QDate(2026, 3, 5));
        EXPECT_EQ(d->ToDateDTP->date(), QDate(2026, 3, 5));
        d->ViewModeRB[1]->setChecked(true);
        d->OKBtn->click();
    });
    int mode = 1;
    TDateTime from = TDateTime::EncodeDate(2026, 3, 5); // a Thursday
    TDateTime to;
    qint32 calendar = 0;
    bool selected = false;
    EXPECT_TRUE(SelectEventPeriod(*Main, mode, from, to, nullptr, calendar, selected));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(RangeDay(from), QDate(2026, 3, 2));
    EXPECT_EQ(RangeDay(to), QDate(2026, 3, 8));
    TDateTime unchangedFrom = 5, unchangedTo = 6;
    // Mode 3 names no period here, so the call returns false and leaves the start at its marker
    // value 5.
    EXPECT_FALSE(EventPeriodOf(3, TDateTime::EncodeDate(2026, 3, 5), unchangedFrom, unchangedTo));
    EXPECT_EQ(unchangedFrom.Value(), 5.0);
}

} // namespace
