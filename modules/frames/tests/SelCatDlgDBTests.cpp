// The category filter dialog over a real database: rows and their marks,
// OK held back until a click, the empty list for "all", the no-category
// row, and the hook the shared dialogs call.

#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/Category.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Tags.h"
#include "ui/foundation/PickMenus.h"
#include "testing/TestSupport.h"
#include "modules/frames/SelCatDlg.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/pickers/SelectCategories.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QImage>
#include <QMenu>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Runs the modal filter dialog against a fixture database. Each case arms a handler with Once,
// then calls the select function, which opens the dialog; the handler clicks rows and ends with OK
// or Cancel, and the case checks the returned bool and the filter list it passed in. Captions are
// set by number before the dialog opens, because the checks compare titles and rows with them. The
// calendar cases build on a second fixture that stores sync profiles, accounts and calendars, and
// their answer comes back in the calendars' Selected flags instead of a filter.
class SelCatDlgDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        SetLangTexts({{1160, QStringLiteral("No category")}, {1795, QStringLiteral("Show categories")}});
        InstallSelCatDialog();
    }
    void TearDown() override {
        // The hook is state outside the fixture, so an empty one is put back before the database
        // goes; otherwise it would stay installed after this case.
        SetSelectCategoriesHook({});
        FormsDBTest::TearDown();
    }
    // Sends a real click to the viewport, since visualItemRect gives viewport coordinates.
    // Selection then changes the way a user changes it, which is what enables OK; each click
    // toggles its row.
    static void Click(QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
};

TEST_F(SelCatDlgDBTest, rowsFollowTheFilterAndOKWaitsForAClick) {
    TCategoryList categories(*Main);
    categories.Load(CategoryTypeBit(ctCategory));
    ASSERT_GE(categories.Count(), 2);
    // A filter holds decimal ids as text, with "0" for the no-category row. That row comes first,
    // so category index n sits in dialog row n + 1: Get(1) is row 2.
    QStringList filter{QStringLiteral("0"), QString::number(categories.Get(1)->idCategory())};
    auto handled = Once<TSelCatDialog>([&](TSelCatDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Show categories"));
        ASSERT_EQ(d->CategoriesLB->count(), categories.Count() + 1);
        EXPECT_EQ(d->CategoriesLB->item(0)->text(), QStringLiteral("No category"));
        EXPECT_TRUE(d->CategoriesLB->item(0)->isSelected());
        EXPECT_FALSE(d->CategoriesLB->item(1)->isSelected());
        EXPECT_TRUE(d->CategoriesLB->item(2)->isSelected());
        EXPECT_FALSE(d->OKBtn->isEnabled()) << "rows selected from the filter do not enable OK";
        // The selection goes from {0, 2} to {2}, then to nothing, then to {1}. Row 1 is Get(0),
        // the one id expected back in the filter.
        Click(d->CategoriesLB, 0); // off again
        EXPECT_TRUE(d->OKBtn->isEnabled());
        Click(d->CategoriesLB, 2);
        EXPECT_FALSE(d->OKBtn->isEnabled()) << "no row selected";
        Click(d->CategoriesLB, 1);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectCategories(*Main, filter));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(filter, QStringList{QString::number(categories.Get(0)->idCategory())});

    // Only the no-category row: "0".
    handled = Once<TSelCatDialog>([&](TSelCatDialog* d) {
        // The filter left by the first run opens the dialog with row 1 selected, so this click
        // clears it before row 0 is chosen.
        Click(d->CategoriesLB, 1);
        Click(d->CategoriesLB, 0);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectCategories(*Main, filter));
    EXPECT_EQ(filter, QStringList{QStringLiteral("0")});
}

TEST_F(SelCatDlgDBTest, everyRowSelectedGivesTheEmptyListAndCancelKeepsTheFilter) {
    QStringList filter{QStringLiteral("0")};
    auto handled = Once<TSelCatDialog>([](TSelCatDialog* d) {
        // Starts at row 1 because the filter "0" has already selected row 0, and a click there
        // would take it off again.
        for (int i = 1; i < d->CategoriesLB->count(); ++i)
            Click(d->CategoriesLB, i);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectCategories(*Main, filter));
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(filter.isEmpty());
    filter = QStringList{QStringLiteral("7")};
    handled = Once<TSelCatDialog>([](TSelCatDialog* d) {
        // Changes the selection before cancelling, so the check proves that an edit is dropped and
        // not merely that nothing was edited.
        Click(d->CategoriesLB, 0);
        d->CancelBtn->click();
    });
    EXPECT_FALSE(SelectCategories(*Main, filter));
    EXPECT_EQ(filter, QStringList{QStringLiteral("7")});
}

TEST_F(SelCatDlgDBTest, aCategoryRowShowsItsColourSquareAndASelectedOneItsFrame) {
    Exec(QStringLiteral("update Categories set Color=%1 where idCategory=(select min(idCategory) from Categories)")
             .arg(RGBColor(10, 200, 30)));
    QStringList filter;
    // Built directly and only shown, not run modally, so the case can reach the delegate and the
    // row geometry itself.
    TSelCatDialog d(*Main, filter);
    d.show();
    // Row 1 is the first category in list order; find the one recoloured.
    int row = -1;
    TCategoryList categories(*Main);
    categories.Load(CategoryTypeBit(ctCategory));
    for (qsizetype i = 0; i < categories.Count(); ++i)
        if (categories.Get(i)->Color() == RGBColor(10, 200, 30)) row = int(i) + 1;
    // A match gives at least 1, as row 0 is the no-category row; -1 means no loaded category
    // carries the new colour.
    ASSERT_GT(row, 0);
    d.CategoriesLB->item(row)->setSelected(true);
    const QRect rect = d.CategoriesLB->visualItemRect(d.CategoriesLB->item(row));
    QImage image(d.CategoriesLB->viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        // The painter has its own block so that it has finished with the image before any pixel is
        // read.
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.initFrom(d.CategoriesLB);
        option.rect = rect;
        // initFrom copies the widget's state, which knows nothing of a row's selection, so the
        // flag is added by hand.
        option.state |= QStyle::State_Selected;
        d.CategoriesLB->itemDelegate()->paint(&p, option, d.CategoriesLB->model()->index(row, 0));
    }
    // The square is the row height less 2 pixels above and below. For a row 20 high it is 16, and
    // its centre is sampled 2 + 8 = 10 pixels from the left and the top. The frame is sampled on
    // the row's top edge, halfway along.
    const int size = rect.height() - 4;
    EXPECT_EQ(image.pixelColor(rect.left() + 2 + size / 2, rect.top() + 2 + size / 2), QColor(10, 200, 30));
    EXPECT_EQ(image.pixelColor(rect.left() + rect.width() / 2, rect.top()), ToQColor(clActiveCaption));
}

TEST_F(SelCatDlgDBTest, tagRowsStandForTheirTagsAndTheUntaggedEntry) {
    SetLangTexts({{1161, QStringLiteral("Untagged")}, {3229, QStringLiteral("Show tags")}});
    // TagNames is shared by the whole program, so the case clears it at its end.
    TagNames.Assign({QStringLiteral("home"), QStringLiteral("work")});
    // An unknown tag in the filter simply selects nothing.
    QStringList filter{QStringLiteral("work"), QStringLiteral("gone")};
    auto handled = Once<TSelCatDialog>([&](TSelCatDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Show tags"));
        ASSERT_EQ(d->CategoriesLB->count(), 3);
        EXPECT_EQ(d->CategoriesLB->item(0)->text(), QStringLiteral("Untagged"));
        EXPECT_FALSE(d->CategoriesLB->item(1)->isSelected());
        EXPECT_TRUE(d->CategoriesLB->item(2)->isSelected());
        EXPECT_FALSE(d->OKBtn->isEnabled());
        Click(d->CategoriesLB, 0);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectTags(*Main, filter));
    EXPECT_TRUE(*handled);
    // The result follows row order, not the order of selection: "work" was selected on opening and
    // the untagged row clicked later, yet its key comes first. "gone" has no row and drops out.
    EXPECT_EQ(filter, (QStringList{UntaggedFilterKey, QStringLiteral("work")}));

    handled = Once<TSelCatDialog>([&](TSelCatDialog* d) {
        // Rows 0 and 2 are selected from the last result, so this one click completes all three.
        Click(d->CategoriesLB, 1);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectTags(*Main, filter));
    EXPECT_TRUE(filter.isEmpty()) << "every row selected is no filter";
    TagNames.Clear();
}

TEST_F(SelCatDlgDBTest, kindRowsComeFromTheMenuButItsLastTwoEntries) {
    SetLangTexts({{1796, QStringLiteral("Show item types")}});
    QMenu menu;
    const std::pair<const char*, int> entries[] = {{"&Contacts", 0}, {"&Notes", 2}, {"&Events", 3}};
    for (const auto& [caption, code] : entries) {
        QAction* a = menu.addAction(QString::fromUtf8(caption));
        TMenuItemData data;
        // The code in HelpContext is what the filter holds as text, while the caption only labels
        // the row and loses its "&".
        data.HelpContext = code;
        SetMenuItemData(a, data);
    }
    // The separator counts as an entry: five actions less the last two leave three rows.
    menu.addSeparator();
    menu.addAction(QStringLiteral("Show all"));
    // "2" selects Notes in row 1; "42" matches no entry and is missing from the result.
    QStringList filter{QStringLiteral("2"), QStringLiteral("42")};
    auto handled = Once<TSelCatDialog>([&](TSelCatDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Show item types"));
        ASSERT_EQ(d->CategoriesLB->count(), 3);
        EXPECT_EQ(d->CategoriesLB->item(0)->text(), QStringLiteral("Contacts"));
        EXPECT_TRUE(d->CategoriesLB->item(1)->isSelected());
        Click(d->CategoriesLB, 2);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectItemKinds(*Main, &menu, filter));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(filter, (QStringList{QStringLiteral("2"), QStringLiteral("3")}));

    // Two entries less the last two leave an empty list, the smallest menu the rule allows without
    // going below zero.
    QMenu small;
    small.addAction(QStringLiteral("One"));
    small.addAction(QStringLiteral("Two"));
    handled = Once<TSelCatDialog>([&](TSelCatDialog* d) {
        EXPECT_EQ(d->CategoriesLB->count(), 0);
        d->CancelBtn->click();
    });
    EXPECT_FALSE(SelectItemKinds(*Main, &small, filter));
    EXPECT_TRUE(*handled);
}

class SelCatCalendarsTest : public SelCatDlgDBTest {
protected:
    void SetUp() override {
        SelCatDlgDBTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
        SetLangTexts({{3911, QStringLiteral("Show calendars...")}});
    }
    void TearDown() override {
        // Reset without a path before the base teardown, undoing the redirection to this fixture's
        // temporary folder.
        TSecretStore::ResetForTests();
        SelCatDlgDBTest::TearDown();
    }
    // A sync profile of the kinds and the account it feeds.
    qint32 AddSyncAccount(const QString& Name, TItemTypes Kinds) {
        TThreadParamList list(*Main);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(stGoogle);
        p.SetName(Name);
        p.SetItemTypes(Kinds);
        p.Store(false);
        TAccountList accounts(*Main, itTask);
        accounts.Load();
        // The account takes the profile's own id, which is how the two belong together; it is
        // added only if storing the profile has not already produced one.
        if (!accounts.FindAccount(p.idThreadParam())) {
            TAccount* a = accounts.AddNew();
            a->SetidAccount(p.idThreadParam());
            a->SetName(Name);
            a->Store(false);
        }
        return p.idThreadParam();
    }
    TCalendar* AddCalendar(TCalendarList& List, const QString& Name, qint32 Account) {
        TCalendar* c = List.AddNew();
        c->SetName(Name);
        c->SetidAccount(Account);
        c->Store(false);
        return c;
    }
    static QStringList Rows(TSelCatDialog* d) {
        QStringList rows;
        for (int i = 0; i < d->CategoriesLB->count(); ++i) rows << d->CategoriesLB->item(i)->text();
        return rows;
    }
    vexatest::TempFolder Secrets;
};

TEST_F(SelCatCalendarsTest, accountsByTheirFirstProfileAndShownFlagsSetOnOK) {
    const qint32 events = AddSyncAccount(QStringLiteral("Work"), ItemTypeBit(itTask) | ItemTypeBit(itToDo));
    const qint32 todosOnly = AddSyncAccount(QStringLiteral("Chores"), ItemTypeBit(itToDo) | ItemTypeBit(itContact));
    TCalendarList calendars(*Main);
    TCalendar* home = AddCalendar(calendars, QStringLiteral("Home"), 1);
    TCalendar* work = AddCalendar(calendars, QStringLiteral("Office"), events);
    AddCalendar(calendars, QStringLiteral("Hidden"), todosOnly);
    // Changed in memory and not stored: the dialog works on the list object it is handed.
    work->SetSelected(false);
    TAccountList accounts(*Main, itTask);
    accounts.Load();
    const QString localName = accounts.FindAccount(1)->GetName();
    auto handled = Once<TSelCatDialog>([&](TSelCatDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Show calendars"));
        const QStringList rows = Rows(d);
        EXPECT_TRUE(rows.contains(localName)) << "the local account has no profile and is listed";
        EXPECT_TRUE(rows.contains(QStringLiteral("Work")));
        EXPECT_FALSE(rows.contains(QStringLiteral("Chores"))) << "its first profile has no events";
        EXPECT_FALSE(rows.contains(QStringLiteral("Hidden")));
        // A heading is followed directly by its calendars, so Office is expected at workRow + 1.
        const int workRow = int(rows.indexOf(QStringLiteral("Work")));
        EXPECT_EQ(rows.value(workRow + 1), QStringLiteral("Office"));
        EXPECT_FALSE(d->CategoriesLB->item(workRow)->flags() & Qt::ItemIsSelectable) << "headings";
        const int homeRow = int(rows.indexOf(QStringLiteral("Home")));
        EXPECT_TRUE(d->CategoriesLB->item(homeRow)->isSelected());
        EXPECT_FALSE(d->CategoriesLB->item(workRow + 1)->isSelected());
        EXPECT_EQ(d->CategoriesLB->currentRow(), 0);
        // Swaps the two marks, so the flags checked after OK must both differ from those before.
        Click(d->CategoriesLB, homeRow);
        Click(d->CategoriesLB, workRow + 1);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectCalendars(calendars));
    EXPECT_TRUE(*handled);
    EXPECT_FALSE(home->Selected());
    EXPECT_TRUE(work->Selected());
}

TEST_F(SelCatCalendarsTest, theToDosCalendarIsListedOnlyWhileAToDoIsScheduled) {
    const qint32 toDosID = GetToDosCalendar(*Main, false);
    TCalendarList calendars(*Main);
    calendars.Load(QString::number(toDosID));
    const qsizetype index = calendars.IndexOfCalendar(qint64(toDosID));
    ASSERT_GE(index, 0);
    const QString name = calendars.Get(index)->GetName();
    // Opens the dialog afresh on each call and looks for a selectable row of that name. Headings
    // are skipped by their flags, since an account could bear the same name.
    const auto listed = [&] {
        bool found = false;
        auto handled = Once<TSelCatDialog>([&](TSelCatDialog* d) {
            for (int i = 0; i < d->CategoriesLB->count(); ++i)
                if (d->CategoriesLB->item(i)->text() == name &&
                    (d->CategoriesLB->item(i)->flags() & Qt::ItemIsSelectable))
                    found = true;
            d->CancelBtn->click();
        });
        EXPECT_FALSE(SelectCalendars(calendars));
        EXPECT_TRUE(*handled);
        return found;
    };
    EXPECT_FALSE(listed());
    TToDoList todos(*Main);
    TToDo* todo = todos.AddNew();
    todo->SetTitle(QStringLiteral("Scheduled"));
    todo->SetStartTime(TDateTime::EncodeDate(2026, 4, 1));
    // The case sets both a start time and the schedule flag; the same calendar list, not loaded
    // again, then shows the row.
    todo->SetShowInSchedule(true);
    todos.Store(false);
    EXPECT_TRUE(listed());
}

} // namespace
