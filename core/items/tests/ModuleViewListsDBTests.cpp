// The module views of events, notes, the trash and all items, password
// entries, search results and attachments on the program database:
// captions, cell texts, row order and the columns their loads add and drop.
#include "core/db/ItemServices.h"
#include "core/items/Attachment.h"
#include "core/items/Calendar.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Trash.h"
#include "core/utils/BoundedSort.h"
#include "core/items/tests/TaskTestFixture.h"

#include <gtest/gtest.h>

namespace {

// Messages belong to the mail part; this stands in for its message items.
class TViewTestMessage : public TVexaItem {
public:
    // The type itMessage is what makes the item a message to the views. The body is kept in this
    // class alone, so other code can reach it just through a reader that casts to this type.
    TViewTestMessage(TVexaItemList& List, const QString& Subject, const QString& Body)
        : TVexaItem(List, itMessage), FBody(Body) {
        FSubject = Subject;
    }
    QString GetFullText() override { return FSubject; }
    // Loading and storing do nothing, so these messages live in memory and leave no rows in the
    // database.
    void LoadFromSQL(TSQL& /*Query*/) override {}
    void Store(bool /*InTransaction*/) override {}
    const QString& Body() const { return FBody; }

private:
    QString FBody;
};

class TViewTestMessageList : public TVexaItemList {
public:
    explicit TViewTestMessageList(TDB& DB) : TVexaItemList(DB, itMessage) {}
    void LoadFromSQL(TSQL& /*Query*/) override {}
    // Ownership goes to the list with the unique_ptr. The caller gets a plain pointer, to be used
    // while the list holds the item.
    TVexaItem* New(const QString& Subject, const QString& Body) {
        return Add(std::make_unique<TViewTestMessage>(*this, Subject, Body));
    }
};

// Adds helpers to the task fixture, whose DB, Tree, Calendar, Day and Now the tests use. Most
// expected values are lists of ids or titles, so a failure prints the whole order and not a single
// row.
class ModuleViewListsTest : public vexatest::TaskDBTest {
protected:
    // Formats with the same short time setting as the program, so expected texts don't depend on a
    // fixed time format.
    static QString Time(TDateTime t) { return FormatDateTime(FormatSettings()->ShortTimeFormat, t); }
    // With shownOnly the hidden columns are left out; without it the ids cover the whole layout in
    // its order.
    static QList<qint32> Ids(const TView& view, bool shownOnly = false) {
        QList<qint32> ids;
        for (qsizetype i = 0; i < view.Fields().Count(); ++i)
            if (!shownOnly || view.Fields().Get(i)->Visible()) ids << view.Fields().Get(i)->idField();
        return ids;
    }
    // Takes its list by value, so the caller's order is left as it was.
    static QList<qint32> Sorted(QList<qint32> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    qint64 DefaultRows() { return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Fields where idUser=-1")); }
    // Language texts "T<id>" for the ids, so that each caption shows its id.
    static void CaptionTexts(const QList<int>& ids) {
        TLangTexts texts{{179, QStringLiteral("Me")}};
        for (const int id : ids)
            texts[id] = QStringLiteral("T%1").arg(id);
        SetLangTexts(texts);
    }
    static QString Weekday(TDateTime d) { return FormatDateTime(QStringLiteral("ddd"), d) + QStringLiteral(", "); }
    static QStringList Titles(TVexaItemList& list) {
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out << list.Get(i)->Subject();
        return out;
    }
    // Sets the default tree before a note is added, so the tests need not give a tree to their
    // notes. The caller owns the list and must keep it as long as it uses the notes in it.
    std::unique_ptr<TNoteList> NoteList(bool trash = false) {
        auto list = std::make_unique<TNoteList>(*DB, trash);
        list->SetDefaultidTree(Tree);
        return list;
    }
};

// --- Events ----------------------------------------------------------------------------------

TEST_F(ModuleViewListsTest, eventCaptionsAndCells) {
    CaptionTexts({2800, 833, 121, 1902, 226, 838});
    TTaskView view(*DB);
    EXPECT_EQ(view.idView(), 2);
    // Field 208 has no caption, and the last case below expects no cell text for it either.
    const std::vector<std::pair<qint32, QString>> captions = {
        {201, QStringLiteral("T2800")}, {205, QStringLiteral("T833")}, {219, QStringLiteral("T121")},
        {206, QStringLiteral("T1902")}, {299, QStringLiteral("T226")}, {212, QStringLiteral("T838")},
        {208, QString()}};
    for (const auto& [field, caption] : captions)
        EXPECT_EQ(view.GetFieldName(field), caption) << field;

    const TDateTime first = TDateTime::EncodeDate(2024, 5, 1);
    const TDateTime second = TDateTime::EncodeDate(2024, 5, 2);
    const TDateTime third = TDateTime::EncodeDate(2024, 5, 3);
    TTask* allDay = view.Tasks().AddNew();
    allDay->SetTitle(QStringLiteral("Fair"));
    allDay->SetAllDay(true);
    allDay->SetStartTime(first);
    // The end is stored as the midnight after the last day: an event on 1 and 2 May ends on 3 May.
    // The view must therefore show 02.05.2024 as its end.
    allDay->SetEndTime(third);
    allDay->SetidCalendar(Calendar);
    // Starts at 9 on 2 May and lasts an hour, as the cases for its end, 10, and its elapsed time,
    // "1:00", expect.
    TTask* timed = NewEvent(view.Tasks(), QStringLiteral("Dentist"), second, 9);
    struct Case {
        const char* what;
        TTask* task;
        qint32 field;
        bool exportFormat;
        QString expected;
    };
    // The same field is asked for in both formats: for export the date stands alone, on screen the
    // weekday goes before it. For the all-day end the weekday must belong to 2 May, the day shown,
    // and not to the stored 3 May.
    const std::vector<Case> cases = {
        {"all-day start: the date", allDay, 204, true, QStringLiteral("01.05.2024")},
        {"all-day end: the day before the stored midnight", allDay, 205, true, QStringLiteral("02.05.2024")},
        {"weekday of the day shown", allDay, 205, false, Weekday(second) + QStringLiteral("02.05.2024")},
        {"timed start", timed, 204, true, QStringLiteral("02.05.2024 ") + Time(At(second, 9))},
        {"timed end", timed, 205, false, Weekday(second) + QStringLiteral("02.05.2024 ") + Time(At(second, 10))},
        {"elapsed for export", timed, 212, true, QStringLiteral("1:00")},
        {"no priority", timed, 202, false, QString()},
        {"single event marker", timed, 217, false, QStringLiteral("0")},
        {"title", timed, 206, false, QStringLiteral("Dentist")},
        {"the calendar's name", timed, 219, false, QStringLiteral("Work")},
        {"no text for an unknown field", timed, 208, false, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.GetFieldText(*c.task, c.field, c.exportFormat), c.expected) << c.what;
}

TEST_F(ModuleViewListsTest, storedEventsOrderByCalendarNameThenStart) {
    const qint32 archive = InsertCalendar(QStringLiteral("Archive"), -1);
    {
        auto list = Events();
        NewEvent(*list, QStringLiteral("Late work"), Day, 15);
        NewEvent(*list, QStringLiteral("Early work"), Day, 8);
        NewEvent(*list, QStringLiteral("Old"), Day, 12)->SetidCalendar(archive);
        // Stored before the block ends, because the view and the other list below read the events
        // back from the database.
        list->Store(false, false);
    }
    TTaskView view(*DB);
    view.Load(0);
    view.Tasks().LoadCalendar(Calendar);
    // Serves to find the id of the archive's event, which the view's list then loads by that id.
    TTaskList other(*DB);
    other.LoadCalendar(archive);
    ASSERT_EQ(other.Count(), 1);
    // Through the view's own list: the archive's event joins the others.
    view.Tasks().Load(QString::number(other.Get(0)->idItem()));
    ASSERT_EQ(view.Tasks().Count(), 3);
    view.Sort();
    // The calendar's name leads: "Archive" comes before the fixture's "Work", so "Old" at 12 goes
    // above the event at 8. Within one calendar the start decides, 8 before 15.
    EXPECT_EQ(Titles(view.Tasks()),
              (QStringList{QStringLiteral("Old"), QStringLiteral("Early work"), QStringLiteral("Late work")}));
    // One descending level on the title takes the place of the calendar order: Old, Late work,
    // Early work.
    view.SetSortFields({QStringLiteral("-206")});
    view.Sort();
    EXPECT_EQ(Titles(view.Tasks()),
              (QStringList{QStringLiteral("Old"), QStringLiteral("Late work"), QStringLiteral("Early work")}));
}

TEST_F(ModuleViewListsTest, eventFiltersByCategoryAndCalendar) {
    const qint32 hidden = InsertCalendar(QStringLiteral("Hidden"), -1);
    TTaskView view(*DB);
    TTaskList& list = view.Tasks();
    // Category 0 is among them because it can be chosen like the others, as the filter below does.
    for (const qint32 category : {0, 12, 7}) {
        TTask* t = NewEvent(list, QStringLiteral("c%1").arg(category), Day);
        t->Category().SetidCategory(category);
    }
    view.DeleteCategories();
    EXPECT_EQ(list.Count(), 3) << "no categories chosen: all of them";
    // Given as 12 then 0, but the rows left keep their order in the list, c0 before c12. Just c7
    // goes.
    view.SetShowCategories({QStringLiteral("12"), QStringLiteral("0")});
    EXPECT_TRUE(view.Modified());
    view.DeleteCategories();
    EXPECT_EQ(Titles(list), (QStringList{QStringLiteral("c0"), QStringLiteral("c12")}));

    // Two ways for an event to lose its place: its calendar is not selected, or no calendar has
    // its id. DeleteCalendars must take out both.
    NewEvent(list, QStringLiteral("hidden"), Day)->SetidCalendar(hidden);
    NewEvent(list, QStringLiteral("nowhere"), Day)->SetidCalendar(987654);
    // The selection is changed on the view's own calendar list, which is the one the filter looks
    // at.
    static_cast<TCalendar*>(view.Calendars().FindItem(hidden))->SetSelected(false);
    view.DeleteCalendars();
    EXPECT_EQ(Titles(list), (QStringList{QStringLiteral("c0"), QStringLiteral("c12")}));
}

TEST_F(ModuleViewListsTest, eventCategoriesStoredAndDefaultColumns) {
    const qint64 defaults = DefaultRows();
    {
        TTaskView view(*DB);
        view.Load(0);
        EXPECT_FALSE(view.Modified());
        // Out of order and with a double on purpose: "5", "3", "5" is stored as "3,5" and read
        // back as two entries.
        view.SetShowCategories({QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("5")});
        view.Store();
    }
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("TasksShowCategories"), 0), QStringLiteral("3,5"));
    TTaskView again(*DB);
    again.Load(0);
    EXPECT_EQ(again.ShowCategories(), (QStringList{QStringLiteral("3"), QStringLiteral("5")}));
    // Taking over stored categories is no change by the user, so the view must not count as
    // modified after a load.
    EXPECT_FALSE(again.Modified());
    EXPECT_EQ(Ids(again).mid(0, 4), (QList<qint32>{201, 206, 204, 205}));
    for (const qint64 container : {qint64(-2), qint64(-9998)}) {
        TTaskView view(*DB);
        view.Load(container);
        EXPECT_EQ(Sorted(Ids(view, true)), (QList<qint32>{204, 205, 206})) << container;
    }
    // Gives Store a real change to write. It must not end up as extra rows of the shipped layout.
    again.Fields().FindField(206)->SetWidth(99);
    again.Store();
    EXPECT_EQ(DefaultRows(), defaults) << "the shipped layout is never written";
}

// --- Notes -----------------------------------------------------------------------------------

TEST_F(ModuleViewListsTest, noteTreeByTitlesWithChildrenUnderParents) {
    CaptionTexts({2810, 225});
    {
        auto list = NoteList();
        TNote* b = list->AddNew();
        b->SetTitle(QStringLiteral("Beta"));
        list->AddNew()->SetTitle(QStringLiteral("alpha"));
        // The parents are stored before the child takes the id of "Beta" as its parent; the second
        // Store then writes the child.
        list->Store(false);
        TNote* child = list->AddNew();
        child->SetTitle(QStringLiteral("Aardvark"));
        child->SetidParent(b->idItem());
        list->Store(false);
    }
    TNoteView view(*DB, false, false);
    EXPECT_EQ(view.idView(), 5);
    // The last flag alone changes the view's id from 5 to 20.
    EXPECT_EQ(TNoteView(*DB, false, true).idView(), 20);
    EXPECT_EQ(view.GetFieldName(511), QStringLiteral("T2810"));
    EXPECT_EQ(view.GetFieldName(520), QStringLiteral("T225"));
    EXPECT_EQ(view.GetFieldName(512), QString());
    view.Load(0);
    view.Notes().LoadTree(Tree);
    view.Sort();
    // "Aardvark" would be first by title alone. As a child it stays right below "Beta", and titles
    // are compared among notes of the same parent.
    EXPECT_EQ(Titles(view.Notes()),
              (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Aardvark")}));
    // Descending order swaps the two top notes, but the child still follows its parent and does
    // not move above it.
    view.SetSortFields({QStringLiteral("-3")});
    view.Sort();
    EXPECT_EQ(Titles(view.Notes()),
              (QStringList{QStringLiteral("Beta"), QStringLiteral("Aardvark"), QStringLiteral("alpha")}));
}

// --- Trash and all items ---------------------------------------------------------------------

TEST_F(ModuleViewListsTest, trashRowsCaptionsCellsAndOrder) {
    CaptionTexts({2800, 2803, 1902, 2810});
    {
        auto list = NoteList();
        for (const char* title : {"Zebra", "apple", "Mango"})
            list->AddNew()->SetTitle(QString::fromUtf8(title));
        list->Store(false);
        // Each deletion takes the first note out of the list, so the loop ends when the list is
        // empty. The notes must be stored first, as the trash is read from the database.
        while (list->Count() > 0)
            list->DeleteItem(list->Get(0), true, false);
    }
    TTrashView view(*DB, 4);
    const std::vector<std::pair<qint32, QString>> captions = {{401, QStringLiteral("T2800")},
                                                              {404, QStringLiteral("T2803")},
                                                              {405, QStringLiteral("T1902")},
                                                              {406, QStringLiteral("T2810")}};
    for (const auto& [field, caption] : captions)
        EXPECT_EQ(view.GetFieldName(field), caption) << field;
    view.Load(0);
    view.Trash().LoadAll();
    ASSERT_EQ(view.Trash().Count(), 3);
    view.Sort();
    QStringList order;
    for (qsizetype i = 0; i < view.Trash().Count(); ++i)
        order << view.GetFieldText(*view.Trash().Get(i), 405, false);
    // Case is ignored: by character codes "apple" would come after "Mango" and "Zebra".
    EXPECT_EQ(order, (QStringList{QStringLiteral("apple"), QStringLiteral("Mango"), QStringLiteral("Zebra")}));
    TDeletedItem& row = *view.Trash().Get(0);
    EXPECT_EQ(view.GetFieldText(row, 401, false), QString());
    EXPECT_EQ(view.GetFieldText(row, 406, false), QStringLiteral("Work")) << "a note's path is its tree";
    EXPECT_FALSE(view.GetFieldText(row, 404, false).isEmpty());
    view.SetSortFields({QStringLiteral("-405")});
    view.Sort();
    EXPECT_EQ(view.Trash().Get(0)->Subject, QStringLiteral("Zebra"));
    // A comparison with no second row gives 0, so neither row goes before the other.
    EXPECT_EQ(view.CompareItem(view.Trash().Get(0), nullptr), 0);

    // All items: the same rows and order, of the live items.
    auto live = NoteList();
    live->AddNew()->SetTitle(QStringLiteral("b"));
    live->AddNew()->SetTitle(QStringLiteral("A"));
    live->Store(false);
    TAllItemsView all(*DB, 13);
    all.Load(0);
    // Loads notes that are not deleted: the two new ones are counted and the three in the trash
    // are not.
    all.AllItems().Load(ItemTypeSetOf(itNote), false, false);
    all.Sort();
    ASSERT_EQ(all.AllItems().Count(), 2);
    EXPECT_EQ(all.GetFieldText(*all.AllItems().Get(0), 1305, false), QStringLiteral("A"));
    EXPECT_EQ(all.Trash().Count(), 0) << "the trash list is apart";
}

// The trash sorts with each row's keys made once; the order must be the one
// the view's own comparison gives through the views' quicksort, ties, natural
// numbers and case included, for every level the header can set.
TEST_F(ModuleViewListsTest, trashSortGivesTheOrderOfItsComparison) {
    {
        auto list = NoteList();
        // Twelve titles, among them an empty one, exact doubles such as "item 9" and "beta", pairs
        // that differ in case, and "Item 10" beside "Item 010", where the numbers are equal but
        // the texts are not.
        const char* titles[] = {"Item 10", "item 9", "Item 9", "beta", "Beta 2", "", "alpha", "Item 010",
                                "Zulu", "item 9", "Alpha", "beta"};
        for (const char* title : titles) list->AddNew()->SetTitle(QString::fromUtf8(title));
        list->Store(false);
        while (list->Count() > 0)
            list->DeleteItem(list->Get(0), true, false);
    }
    // Three deletion days, so the date levels leave ties for the later ones.
    DB->ExecWriteSQL(1, QStringLiteral("update Notes set Deleted=dateadd(-mod(idNote, 3) day to Deleted), "
                                       "LastChanged=dateadd(-mod(idNote, 5) hour to LastChanged)"),
                     false);
    // The empty list stands for the view's order when no level is set. The others mix directions
    // and use up to three levels, so ties of one level reach the next.
    const QStringList levels[] = {{},
                                  {QStringLiteral("-404")},
                                  {QStringLiteral("404")},
                                  {QStringLiteral("-405")},
                                  {QStringLiteral("406"), QStringLiteral("-403")},
                                  {QStringLiteral("401"), QStringLiteral("404"), QStringLiteral("405")},
                                  {QStringLiteral("-402")}};
    for (const QStringList& sortFields : levels) {
        SCOPED_TRACE(sortFields.join(u',').toStdString());
        TTrashView view(*DB, 4);
        view.Load(0);
        view.Trash().LoadAll();
        ASSERT_EQ(view.Trash().Count(), 12);
        view.SetSortFields(sortFields);
        // The order of the comparison, by the views' quicksort over the rows.
        std::vector<TDeletedItem*> expected;
        // Copied before view.Sort(), so both sorts start from the same row order. Quicksort
        // doesn't keep equal rows in their order, so where ties end up depends on that start.
        for (qsizetype i = 0; i < view.Trash().Count(); ++i) expected.push_back(view.Trash().Get(i));
        // The quicksort works with positions. Both lambdas look into the vector at the time of the
        // call, so a comparison sees the swaps made before it.
        auto compare = [&](qsizetype a, qsizetype b) { return view.CompareItem(expected[size_t(a)], expected[size_t(b)]); };
        auto exchange = [&](qsizetype a, qsizetype b) { std::swap(expected[size_t(a)], expected[size_t(b)]); };
        // The upper bound is the last position and not the count: 11 for the twelve rows.
        BoundedQuickSort(qsizetype(0), qsizetype(expected.size()) - 1, compare, exchange);
        view.Sort();
        // Compares pointers, not titles, so two rows with the same title must be in the same
        // places too.
        for (qsizetype i = 0; i < view.Trash().Count(); ++i)
            EXPECT_EQ(view.Trash().Get(i), expected[size_t(i)]) << i << " " << expected[size_t(i)]->Subject.toStdString();
        // A check that needs no second sort: no row may come after its right neighbour by the
        // view's own comparison. Ties give 0 and pass.
        for (qsizetype i = 1; i < view.Trash().Count(); ++i)
            EXPECT_LE(view.CompareItem(view.Trash().Get(i - 1), view.Trash().Get(i)), 0) << i;
    }
}

TEST_F(ModuleViewListsTest, trashDropsColumn409AndShowsTheTitleFirstInDefaultLayouts) {
    {
        TTrashView view(*DB, 4);
        view.Load(0);
        // Puts column 409 into the stored layout through the field list itself. The next view to
        // load that layout has to drop it.
        TField* f = view.Fields().AddNew();
        f->SetidField(409);
        f->SetWidth(50);
        view.Fields().Store();
    }
    TTrashView view(*DB, 4);
    view.Load(0);
    EXPECT_EQ(Ids(view).count(409), 0);
    EXPECT_EQ(Ids(view), (QList<qint32>{401, 405, 404, 406, 403, 402, 407}));
    for (const qint64 container : {qint64(-2), qint64(-9998)}) {
        TTrashView shipped(*DB, 4);
        shipped.Load(container);
        EXPECT_EQ(Sorted(Ids(shipped, true)), (QList<qint32>{403, 404, 405})) << container;
        // The layout of container 0 begins with 401; in these two containers the title column 405
        // is moved to the front.
        EXPECT_EQ(shipped.Fields().Get(0)->idField(), 405) << container;
    }
    TAllItemsView all(*DB, 13);
    all.Load(-2);
    EXPECT_EQ(Sorted(Ids(all, true)), (QList<qint32>{1303, 1305}));
    // The all-items view follows the same rule with its own ids: 1305 is first, and just one other
    // column is visible.
    EXPECT_EQ(all.Fields().Get(0)->idField(), 1305);
}

// --- Password entries ------------------------------------------------------------------------

TEST_F(ModuleViewListsTest, passwordEntriesColumnsCaptionsAndOrder) {
    CaptionTexts({233, 6856, 226, 6851, 6852});
    const qint64 defaults = DefaultRows();
    {
        TPassEntryList list(*DB);
        // "Bank" and "bank" tie without regard to case, and the entry added first has the later
        // user name. Keeping the order of adding would thus give the wrong result.
        for (const auto& [title, user] : {std::pair{"Bank", "zed"}, {"bank", "ann"}, {"Shop", "bob"}}) {
            TPassEntry* e = list.AddNew();
            e->SetFieldByID(801, QString::fromUtf8(title));
            e->SetFieldByID(802, QString::fromUtf8(user));
        }
        list.Store(false);
    }
    TPassEntryView view(*DB);
    EXPECT_EQ(view.idView(), 8);
    EXPECT_EQ(view.DefSortField(), 801);
    EXPECT_EQ(view.GetFieldName(890), QStringLiteral("T233"));
    EXPECT_EQ(view.GetFieldName(896), QStringLiteral("T6856"));
    EXPECT_EQ(view.GetFieldName(899), QStringLiteral("T226"));
    EXPECT_EQ(view.GetFieldName(801), QStringLiteral("T6851"));
    view.Load(0);
    const QList<qint32> ids = Ids(view);
    // The layout holds columns 801 and 899 and the entries have fields of their own, so a load
    // that adds fields without looking for an existing column would show doubles.
    EXPECT_EQ(ids.count(899), 1) << "the stored notes column only";
    EXPECT_EQ(ids.count(801), 1);
    view.Entries().LoadAll();
    view.Sort();
    QStringList order;
    for (qsizetype i = 0; i < view.Entries().Count(); ++i)
        order << view.GetFieldText(*view.Entries().Get(i), 801, false) + u'/' +
                     view.GetFieldText(*view.Entries().Get(i), 802, false);
    // No sort level was set here, yet the user name decides between equal titles: "ann" goes
    // before "zed".
    EXPECT_EQ(order, (QStringList{QStringLiteral("bank/ann"), QStringLiteral("Bank/zed"), QStringLiteral("Shop/bob")}));
    for (const qint64 container : {qint64(-2), qint64(-9998)}) {
        TPassEntryView shipped(*DB);
        shipped.Load(container);
        EXPECT_EQ(Sorted(Ids(shipped, true)), (QList<qint32>{801, 893})) << container;
    }
    view.Fields().FindField(802)->SetWidth(77);
    view.Store();
    EXPECT_EQ(DefaultRows(), defaults) << "the shipped layout is never written";
}

TEST_F(ModuleViewListsTest, newPasswordEntriesArePlacedAmongTheSortedOnesAsAFullSortOrdersThem) {
    // Titles with ties, case pairs and new ones before, between and after
    // the sorted ones; the user name breaks the ties.
    const std::vector<std::pair<const char*, const char*>> stored = {
        {"Bank", "zed"}, {"bank", "ann"}, {"Shop", "bob"}, {"mail", "x"}, {"Mail", "y"}, {"zoo", "a"}};
    // The last row repeats a stored one in both fields. Such rows may change places without harm,
    // since the check compares the texts of the rows.
    const std::vector<std::pair<const char*, const char*>> added = {
        {"aaa", "1"}, {"Bank", "kim"}, {"zzz", "2"}, {"mail", "w"}, {"Ma", "3"}, {"bank", "ann"}};
    const auto add = [](TPassEntryList& List, const std::vector<std::pair<const char*, const char*>>& Rows) {
        for (const auto& [title, user] : Rows) {
            TPassEntry* e = List.AddNew();
            e->SetFieldByID(801, QString::fromUtf8(title));
            e->SetFieldByID(802, QString::fromUtf8(user));
        }
    };
    const auto order = [](TPassEntryView& View) {
        QStringList rows;
        for (qsizetype i = 0; i < View.Entries().Count(); ++i)
            rows << View.GetFieldText(*View.Entries().Get(i), 801, false) + u'/' +
                        View.GetFieldText(*View.Entries().Get(i), 802, false);
        return rows;
    };
    // Ascending, descending and with the user name first, because the new rows must be placed by
    // the levels in use and not by title alone.
    for (const QString& sort : {QStringLiteral("801"), QStringLiteral("-801"), QStringLiteral("802,801")}) {
        TPassEntryView full(*DB);
        full.Load(0);
        full.SetSortFields(sort.split(u','));
        add(full.Entries(), stored);
        // The reference: all twelve rows are there before the one full sort.
        add(full.Entries(), added);
        full.Sort();
        TPassEntryView merged(*DB);
        merged.Load(0);
        merged.SetSortFields(sort.split(u','));
        add(merged.Entries(), stored);
        // The stored rows must be sorted by the same levels before new ones are added at the end.
        // SortNewRows takes the position where the new ones begin, here 6, and relies on rows 0 to
        // 5 being in order.
        merged.Sort();
        add(merged.Entries(), added);
        merged.SortNewRows(qsizetype(stored.size()));
        EXPECT_EQ(order(merged), order(full)) << sort.toStdString();
    }
}

// --- Search results --------------------------------------------------------------------------

TEST_F(ModuleViewListsTest, searchRowsWithEqualTitlesOrderByCreation) {
    CaptionTexts({2800, 1902, 2801, 2810, 123});
    const std::vector<std::pair<qint32, QString>> captions = {{1001, QStringLiteral("T2800")},
                                                              {1002, QStringLiteral("T1902")},
                                                              {1004, QStringLiteral("T2810")},
                                                              {1099, QStringLiteral("T123")},
                                                              {1007, QString()}};
    // GetName is static, so these captions are asked for before a view exists.
    for (const auto& [field, caption] : captions)
        EXPECT_EQ(TSearchView::GetName(field), caption) << field;
    auto notes = NoteList();
    auto events = Events();
    TTask* later = NewEvent(*events, QStringLiteral("Review"), Day);
    later->SetCreated(TDateTime(Now.Value() - 1));
    // The creation times don't follow the order of adding: "later" is 1 before Now, "earliest" 3
    // and "middle" 2. A sort that leaves ties as they were would fail.
    TNote* earliest = notes->AddNew();
    earliest->SetTitle(QStringLiteral("review"));
    earliest->SetCreated(TDateTime(Now.Value() - 3));
    TNote* other = notes->AddNew();
    other->SetTitle(QStringLiteral("Agenda"));
    TTask* middle = NewEvent(*events, QStringLiteral("Review"), Day);
    middle->SetCreated(TDateTime(Now.Value() - 2));
    // Plain pointers to notes and events mixed in one vector. The two lists still own them and
    // must live until the last comparison.
    std::vector<TVexaItem*> rows = {later, other, middle, earliest};
    TSearchView view(*DB);
    EXPECT_EQ(view.idView(), 10);
    view.Load(0);
    view.Sort(rows);
    // "Agenda" leads by title. The three reviews tie, "review" included, and go from the oldest to
    // the newest across both item types.
    EXPECT_EQ(rows, (std::vector<TVexaItem*>{other, earliest, middle, later}));
    view.SetSortFields({QStringLiteral("-1003")});
    view.Sort(rows);
    // "Agenda" is the one row whose creation time the test leaves alone, and the descending level
    // puts it first.
    EXPECT_EQ(rows.front(), other);
    EXPECT_EQ(view.CompareItem(later, nullptr), 0);
}

TEST_F(ModuleViewListsTest, snippetsOfNotesPasswordEntriesAndMessages) {
    auto notes = NoteList();
    TNote* note = notes->AddNew();
    note->SetTitle(QStringLiteral("Trip"));
    note->Tabs().AddNew()->SetText(QStringLiteral("Pack\tbags"));
    note->Tabs().AddNew()->SetText(QStringLiteral("Book & pay"));
    notes->Store(false);
    // The title "Trip" is left out, the tab becomes a space, and the texts of the two pages are
    // joined by a space.
    EXPECT_EQ(GetItemSnippet(*note), QStringLiteral("Pack bags Book & pay"));
    // A note read without its pages: they are read for the snippet.
    auto again = NoteList();
    again->Load(QString::number(note->idItem()));
    ASSERT_EQ(again->Count(), 1);
    EXPECT_EQ(GetItemSnippet(*again->Get(0)), QStringLiteral("Pack bags Book & pay"));

    TPassEntryList entries(*DB);
    TPassEntry* e = entries.AddNew();
    e->SetFieldByID(801, QStringLiteral("Bank"));
    e->SetFieldByID(803, QStringLiteral("secret"));
    e->SetNotesHTML(QStringLiteral("<p>Branch &lt;north&gt;</p>"));
    // Neither the title nor field 803, "secret", may get into a snippet that is shown in search
    // results. Just the notes are used, with tags removed and entities turned back into
    // characters.
    EXPECT_EQ(GetItemSnippet(*e), QStringLiteral("Branch <north>"));

    auto events = Events();
    TTask* event = NewEvent(*events, QStringLiteral("x"), Day);
    event->SetText(QStringLiteral("plain"));
    EXPECT_EQ(GetItemSnippet(*event), QStringLiteral("plain"));
}

TEST_F(ModuleViewListsTest, messagesThroughTheMailPart) {
    TViewTestMessageList messages(*DB);
    // The line break inside the body is two characters, and each becomes a space. That is why the
    // snippet below has two spaces in "the  figures".
    TVexaItem* reply = messages.New(QStringLiteral("Re: Budget"), QStringLiteral("<p>See the\r\nfigures</p>"));
    TVexaItem* agenda = messages.New(QStringLiteral("Agenda"), QString());
    auto notes = NoteList();
    TNote* plan = notes->AddNew();
    plan->SetTitle(QStringLiteral("Budget plan"));
    EXPECT_EQ(GetItemSnippet(*reply), QString()) << "no mail part: no body";

    // The readers are set for the whole program and not for one view, so the test must take them
    // away again before it ends. The cast in the second one holds because all messages here come
    // from TViewTestMessageList.
    SetMessageTextReaders([](TVexaItem& m) { return QStringLiteral("RE: ") + m.Subject(); },
                          [](TVexaItem& m) { return static_cast<TViewTestMessage&>(m).Body(); });
    EXPECT_EQ(GetItemSnippet(*reply), QStringLiteral("See the  figures"));
    std::vector<TVexaItem*> rows = {plan, reply, agenda};
    TSearchView view(*DB);
    view.Sort(rows);
    // The reader gives "RE: Re: Budget", which as it stands would sort after "Budget plan".
    // Without its reply marks it is "Budget" and goes before it.
    EXPECT_EQ(rows, (std::vector<TVexaItem*>{agenda, reply, plan})) << "the reply sorts as \"Budget\"";
    // Without this the readers would stay set for tests that run later in the same process.
    SetMessageTextReaders(nullptr, nullptr);

    // Tags: the item's own until the mail part answers for them.
    reply->SetTags(QStringLiteral("budget"));
    EXPECT_EQ(MessageTags(*reply), QStringLiteral("budget"));
    // Builds on the item's own tags, so the results show that the reader's answer is used: the
    // message without tags gets just the added part.
    SetMessageTagsReader([](TVexaItem& m) { return m.GetTags() + QStringLiteral(", $flagged"); });
    EXPECT_EQ(MessageTags(*reply), QStringLiteral("budget, $flagged"));
    EXPECT_EQ(MessageTags(*agenda), QStringLiteral(", $flagged"));
    SetMessageTagsReader(nullptr);
    EXPECT_EQ(MessageTags(*agenda), QString());
}

// --- Attachments -----------------------------------------------------------------------------

TEST_F(ModuleViewListsTest, attachmentsSizeOnlyForStoredFilesAndOrder) {
    CaptionTexts({405, 2505, 6005, 7203});
    auto notes = NoteList();
    TNote* owner = notes->AddNew();
    owner->SetTitle(QStringLiteral("Files"));
    // The owner is stored first, because the attachments are tied to its id.
    notes->Store(false);
    {
        TAttachmentList list(*DB, owner->idItem());
        auto add = [&](const char* name, int bytes) {
            TAttachment* a = list.AddNew();
            a->SetFileName(QString::fromUtf8(name));
            // The third file gets no content, so it is stored as a path alone. Its size cell must
            // be empty, while the two files with content show one.
            if (bytes > 0) a->SetAsString(QString(bytes, u'x'));
        };
        add("b.txt", 3000);
        add("a.pdf", 10);
        add("/home/ann/plan.ods", 0);
        list.Store(false);
    }
    TAttachmentList list(*DB, owner->idItem());
    list.Load(false);
    ASSERT_EQ(list.Count(), 3);
    TAttachmentView view(*DB, 12);
    const std::vector<std::pair<qint32, QString>> captions = {{1201, QStringLiteral("T405")},
                                                              {1202, QStringLiteral("T2505")},
                                                              {1503, QStringLiteral("T6005")},
                                                              {1604, QStringLiteral("T7203")}};
    for (const auto& [field, caption] : captions)
        EXPECT_EQ(view.GetFieldName(field), caption) << field;
    view.Load(0);
    // The captions above cover ids such as 1503 and 1604 as well, though the layout of this view
    // has just three columns of its own.
    EXPECT_EQ(Ids(view), (QList<qint32>{1201, 1202, 1203}));
    // The rows come from a list outside the view, which is passed in and put in order in place.
    view.Sort(list);
    QStringList names, sizes, kinds;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        names << view.GetFieldText(*list.Get(i), 1201, false);
        sizes << view.GetFieldText(*list.Get(i), 1203, false);
        kinds << view.GetFieldText(*list.Get(i), 1504, false);
    }
    // The whole stored name is compared: "/" comes before the letters. By the last part alone,
    // "plan.ods" would be at the end.
    EXPECT_EQ(names, (QStringList{QStringLiteral("/home/ann/plan.ods"), QStringLiteral("a.pdf"),
                                  QStringLiteral("b.txt")}));
    EXPECT_EQ(sizes[0], QString()) << "a file outside the database shows no size";
    EXPECT_FALSE(sizes[1].isEmpty());
    // The kind is the ending of the name in capitals, also for the file that is just a path.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("ODS"), QStringLiteral("PDF"), QStringLiteral("TXT")}));
    view.SetSortFields({QStringLiteral("-1203")});
    view.Sort(list);
    // Sizes compare as numbers of bytes, so the file with 3000 is above those with 10 and none.
    EXPECT_EQ(list.Get(0)->FileName(), QStringLiteral("b.txt"));
    EXPECT_EQ(view.CompareItem(list.Get(0), nullptr), 0);
}

} // namespace
