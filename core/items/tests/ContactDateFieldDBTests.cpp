// The yearly events of contacts' date fields on the program database, with
// the clock fixed: the day in this year (29 February in common and leap
// years), the rule and its occurrences, clearing, fields that keep no event,
// the built-in categories made again, the title following the name, private
// contacts; and renaming an anchor that contacts' texts link to.
#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/SQLLog.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/Links.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/utils/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

// Fixture for tests that store contacts and then read the rows of their events back from the
// database. The clock and the date format are both fixed, because a field's date is given as text
// and its event is expected in the current year.
class ContactDateFieldDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // The whole settings are copied before anything changes, so TearDown can put them back for
        // tests that run later in the same process.
        FOldFormat = *FormatSettings();
        TFormatSettings fs = FOldFormat;
        // Day before month: 10/06/1990 has to read as 10 June, not 6 October, for the expected
        // dates below to hold.
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.NoYearFormat = QStringLiteral("dd/mm");
        fs.DateSeparator = QLatin1Char('/');
        SetFormatSettings(fs);
        // Tests that don't move the clock themselves expect their events in 2026 because of this
        // date.
        SetToday(2026, 6, 10);
    }
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        SetFormatSettings(FOldFormat);
        ItemDBTest::TearDown();
    }
    static void SetToday(int year, int month, int day) {
        // The clock stands at 12:30 rather than midnight, so an event start that took over the
        // time of day would differ from the whole days the tests compare with. A test may call
        // this again to move today between two stores.
        TDateTime::SetClockForTesting(TDateTime::Encode(year, month, day, 12, 30));
    }
    static TDateTime Day(int year, int month, int day) { return TDateTime::EncodeDate(year, month, day); }

    // A stored contact named Jane Doe with the given date fields.
    TContact* NewContact(TContactList& list, const std::vector<std::pair<qint32, QString>>& dates) {
        TContact* c = list.AddNew();
        c->SetFieldByID(1, QStringLiteral("Jane"));
        c->SetFieldByID(2, QStringLiteral("Doe"));
        // The fields are all set before the single store, so the contact and its dates are written
        // together.
        for (const auto& [field, value] : dates) c->SetFieldByID(field, value);
        c->Store(false);
        return c;
    }
    // Every row of the contact's field, the series' own row first.
    std::unique_ptr<TTaskList> Rows(qint64 contact, qint32 field) {
        // A new list is loaded on each call, so a call made after a store reads the rows as they
        // are then; a list taken earlier does not follow.
        auto events = std::make_unique<TTaskList>(*DB);
        events->LoadForContactField(contact, field);
        return events;
    }
    // The series' own row of the contact's field; null when none.
    TTask* Master(TTaskList& rows) {
        // A series' own row is its own parent, while its other rows carry that row's id in
        // idParent. The search goes by this and not by position.
        for (qsizetype i = 0; i < rows.Count(); ++i)
            if (rows.Get(i)->idParent() == rows.Get(i)->idItem()) return rows.Get(i);
        return nullptr;
    }
    // Reads one integer with the id bound to :P0. Some tests use it for a plain column such as
    // TaskCategory, not only for counts.
    qint64 Count(const QString& sql, qint64 id) { return DB->ReadFieldAsInt64(sql, id); }
    // Builds the HTML title an event should have: the contact's name as a link to it, then the
    // field's name. The name goes in as it is, so this suits names without markup characters. The
    // field must exist in the list's definitions, as the lookup is not checked.
    QString Title(TContact& contact, qint32 field) {
        return QStringLiteral("<a href=\"%1\">%2</a>. %3")
            .arg(contact.GetLink(), contact.Subject(), contact.GetList().Fields().FindField(field)->GetName());
    }

    TFormatSettings FOldFormat;
};

} // namespace

TEST_F(ContactDateFieldDBTest, aLeapDayBirthdayFallsOnTheDayBeforeInACommonYear) {
    struct Case {
        int Year;
        TDateTime Start;
        TDateTime NextYear;
    };
    // 2026 and 2027 are both common years, so both starts are 28 February. 2028 is a leap year and
    // starts on the 29th, but its next occurrence in 2029 is back on the 28th, so the day can't be
    // copied from the first row.
    const Case cases[] = {
        {2026, Day(2026, 2, 28), Day(2027, 2, 28)},
        {2028, Day(2028, 2, 29), Day(2029, 2, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Year);
        // Today is 10 June, after the event's day, so this also shows that the series starts in
        // the current year even when that day has passed.
        SetToday(c.Year, 6, 10);
        TContactList list(*DB);
        TContact* contact = NewContact(list, {{15, QStringLiteral("29/02/1980")}});
        auto rows = Rows(contact->idItem(), 15);
        TTask* event = Master(*rows);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->StartTime().Value(), c.Start.Value());
        // An all-day event ends at the following midnight, one whole day after its start.
        EXPECT_EQ(event->EndTime().Value(), c.Start.Value() + 1.0);
        EXPECT_TRUE(event->AllDay());
        EXPECT_EQ(event->Category().idCategory(), 8);
        EXPECT_EQ(event->idCalendar(), GetBirthdaysCalendar(*DB, false));
        EXPECT_EQ(event->idContact(), contact->idItem());
        EXPECT_EQ(event->idContField(), 15);
        EXPECT_EQ(event->TitleHTML(), Title(*contact, 15));

        TTaskRepeatInfo& rule = event->RepeatInfo();
        rule.Load();
        EXPECT_EQ(rule.RepeatType(), rtYearly1);
        EXPECT_EQ(rule.RepeatEndType(), retNoEnd);
        EXPECT_EQ(rule.Month(), 2);
        // The rule keeps day 29 although the start may be 28 February. Were the day taken from the
        // start, a series begun in 2026 would fall on the 28th in 2028 too.
        EXPECT_EQ(rule.Day(), 29);
        EXPECT_EQ(rule.StartDate().Value(), c.Start.Value());

        // One row a year, from this year on, each on the field's day.
        ASSERT_GT(rows->Count(), 20);
        EXPECT_EQ(rows->Count(), rule.DateCount());
        for (qsizetype i = 0; i < rows->Count(); ++i) {
            int y = 0, m = 0, d = 0;
            rows->Get(i)->StartTime().DecodeDate(y, m, d);
            // Rows come in year order without gaps: for the 2026 case row 0 is 2026 and row 2 is
            // 2028.
            EXPECT_EQ(y, c.Year + i);
            EXPECT_EQ(m, 2);
            TDateTime leap;
            // Encoding 29 February succeeds in leap years only, so it decides the expected day: 29
            // for 2028, 28 for 2027.
            EXPECT_EQ(d, TDateTime::TryEncodeDate(y, 2, 29, leap) ? 29 : 28) << y;
            // This holds for row 0 as well, since the series' own row is its own parent.
            EXPECT_EQ(rows->Get(i)->idParent(), event->idItem());
            EXPECT_EQ(rows->Get(i)->Title(), event->Title());
        }
        EXPECT_EQ(rows->Get(1)->StartTime().Value(), c.NextYear.Value());
    }
}

TEST_F(ContactDateFieldDBTest, aLaterStoreMovesTheSameEventToThisYear) {
    TContactList list(*DB);
    TContact* contact = NewContact(list, {{15, QStringLiteral("10/06/1990")}});
    const qint64 id = Master(*Rows(contact->idItem(), 15))->idItem();
    // The first store made the event for 2026. With the clock now in 2027, the second store has to
    // take the day from the field and the year from today, giving 11 June 2027.
    SetToday(2027, 1, 5);
    contact->SetFieldByID(15, QStringLiteral("11/06/1990"));
    contact->Store(false);
    auto rows = Rows(contact->idItem(), 15);
    TTask* event = Master(*rows);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->idItem(), id) << "the event is kept, not made again";
    EXPECT_EQ(event->StartTime().Value(), Day(2027, 6, 11).Value());
    // The second row must move along with the first, or the series would keep occurrences of the
    // old date.
    EXPECT_EQ(rows->Get(1)->StartTime().Value(), Day(2028, 6, 11).Value());
    // Counts series over all of the contact's fields, so a second series left beside the moved one
    // would show.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where idContact=:P0 and idTask=idParent"),
                    contact->idItem()),
              1);
}

TEST_F(ContactDateFieldDBTest, clearingTheDateDeletesTheEventAndItsSeries) {
    TContactList list(*DB);
    // Two dated fields, so that clearing one can be seen to leave the other's event alone.
    TContact* contact = NewContact(list, {{15, QStringLiteral("10/06/1990")}, {60, QStringLiteral("01/09/2015")}});
    // The id is noted while the event exists; once the date is cleared, the field no longer leads
    // to it.
    const qint64 master = Master(*Rows(contact->idItem(), 15))->idItem();
    ASSERT_GT(Rows(contact->idItem(), 15)->Count(), 1);
    contact->SetFieldByID(15, QString());
    contact->Store(false);
    EXPECT_EQ(Rows(contact->idItem(), 15)->Count(), 0);
    // Looking by parent finds the series' own row and its occurrences, even any that had merely
    // lost their link to the contact.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where idParent=:P0"), master), 0);
    // The repeat rule is a row of its own under the id of the series' own row, so it has to be
    // deleted too.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RepeatInfo where idTask=:P0"), master), 0);
    EXPECT_NE(Master(*Rows(contact->idItem(), 60)), nullptr) << "the other field keeps its event";
}

TEST_F(ContactDateFieldDBTest, aFieldThatKeepsNoEventHasNone) {
    TContactList list(*DB);
    TContact* kept = NewContact(list, {{15, QStringLiteral("10/06/1990")}});
    ASSERT_GT(Rows(kept->idItem(), 15)->Count(), 0);
    // The definition in memory only: the contact's store alone deletes.
    list.Fields().FindField(15)->SetTaskCategory(-1);
    // The date is changed, not cleared, so the event can only go because the field has no category
    // now.
    kept->SetFieldByID(15, QStringLiteral("12/06/1990"));
    kept->Store(false);
    EXPECT_EQ(Rows(kept->idItem(), 15)->Count(), 0);
    // A contact added to the same list uses the changed definition as well and must get no event
    // in the first place.
    TContact* fresh = NewContact(list, {{15, QStringLiteral("10/06/1990")}});
    EXPECT_EQ(Rows(fresh->idItem(), 15)->Count(), 0);
}

TEST_F(ContactDateFieldDBTest, aBuiltInCategoryThatIsGoneIsMadeAgain) {
    struct Case {
        qint32 Field;
        qint32 Category;
        qint32 Color;
    };
    // Field 15 belongs to category 8 and field 60 to category 9; the colour is the one the
    // category must have when it is made again.
    const Case cases[] = {{15, 8, 0xE5AB55}, {60, 9, 0xC6CEA5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        // The definitions were read while the category still existed.
        TContactList list(*DB);
        ASSERT_EQ(list.Fields().FindField(c.Field)->TaskCategory(), c.Category);
        Exec(QStringLiteral("delete from Categories where idCategory=%1").arg(c.Category));
        TContact* contact = NewContact(list, {{c.Field, QStringLiteral("10/06/1990")}});
        // The category has to come back under its old id, not under a newly given one.
        EXPECT_EQ(Master(*Rows(contact->idItem(), c.Field))->Category().idCategory(), c.Category);
        TCategoryList categories(*DB);
        categories.Load();
        const TCategory* made = categories.FindCategory(c.Category);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Color(), c.Color);
        EXPECT_EQ(Count(QStringLiteral("select TaskCategory from ContactFields where idField=:P0"), c.Field),
                  c.Category)
            << "the definition's row names the category again";
    }
    // A definition row that still names a category that is gone.
    Exec(QStringLiteral("delete from Categories where idCategory=8"));
    // The update follows the delete, so the definition names category 8 whatever the delete did to
    // that column. The list is created only after both and therefore reads a definition whose
    // category is missing.
    Exec(QStringLiteral("update ContactFields set TaskCategory=8 where idField=15"));
    TContactList list(*DB);
    TContact* contact = NewContact(list, {{15, QStringLiteral("10/06/1990")}});
    EXPECT_EQ(Master(*Rows(contact->idItem(), 15))->Category().idCategory(), 8);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Categories where idCategory=:P0"), 8), 1);
}

TEST_F(ContactDateFieldDBTest, renamingTheContactRewritesTheTitlesOfItsEvents) {
    TContactList list(*DB);
    TContact* contact = NewContact(list, {{15, QStringLiteral("10/06/1990")}, {60, QStringLiteral("01/09/2015")}});
    const qint64 birthday = Master(*Rows(contact->idItem(), 15))->idItem();
    contact->SetFieldByID(1, QStringLiteral("Janet"));
    contact->Store(false);

    // The second rename goes through a contact loaded from the database, whose date fields this
    // test does not set again. The titles must follow from the change of name alone.
    TContactList reloaded(*DB);
    reloaded.Load(QString::number(contact->idItem()));
    ASSERT_EQ(reloaded.Count(), 1);
    reloaded.Get(0)->SetFieldByID(2, QStringLiteral("Roe"));
    reloaded.Get(0)->Store(false);
    for (const qint32 field : {15, 60}) {
        SCOPED_TRACE(field);
        auto rows = Rows(contact->idItem(), field);
        ASSERT_NE(Master(*rows), nullptr);
        EXPECT_EQ(Master(*rows)->TitleHTML(), Title(*reloaded.Get(0), field));
        // The other rows hold the title too, so each is checked for both renames, first name and
        // last.
        for (qsizetype i = 0; i < rows->Count(); ++i)
            EXPECT_TRUE(rows->Get(i)->Title().startsWith(QStringLiteral("Janet Roe. "))) << rows->Get(i)->Title().toStdString();
    }
    EXPECT_EQ(Master(*Rows(contact->idItem(), 15))->idItem(), birthday);
}

// The plain title must show the brackets as typed. If the name went into the HTML title unescaped,
// its b tags would be taken for formatting and be missing from the plain text.
TEST_F(ContactDateFieldDBTest, aNameWithAngleBracketsStaysTextInTheTitle) {
    TContactList list(*DB);
    TContact* contact = list.AddNew();
    contact->SetFieldByID(1, QStringLiteral("Tom <b>Jr</b>"));
    contact->SetFieldByID(15, QStringLiteral("10/06/1990"));
    contact->Store(false);
    TTask* event = Master(*Rows(contact->idItem(), 15));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Title(), QStringLiteral("Tom <b>Jr</b>. ") + list.Fields().FindField(15)->GetName());
}

TEST_F(ContactDateFieldDBTest, aPrivateContactsEventTakesItsReadMask) {
    TContactList list(*DB);
    TContact* contact = list.AddNew();
    contact->SetFieldByID(1, QStringLiteral("Secret"));
    // The status is set before the store, so the event is made from a contact that is private
    // already.
    contact->SetStatus(isPrivate);
    contact->SetFieldByID(15, QStringLiteral("10/06/1990"));
    contact->Store(false);
    TTask* event = Master(*Rows(contact->idItem(), 15));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Access(), 0u);
    EXPECT_NE(event->WriteAccess(), 0u) << "made writable";
    // The same date on a contact that was not made private gives a mask other than 0, so the 0
    // above comes from the status and is no default.
    TContact* open = NewContact(list, {{15, QStringLiteral("10/06/1990")}});
    EXPECT_NE(Master(*Rows(open->idItem(), 15))->Access(), 0u);
}

TEST_F(ContactDateFieldDBTest, renamingAnAnchorRewritesTheLinkTextsOfContacts) {
    const qint64 note = InsertNote(QStringLiteral("Book"));
    const qint64 page = NewItemID(itNoteTab);
    Exec(QStringLiteral("insert into NOTETABEDITVIEW (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, NAME, STATUS) "
                        "values (%1, %2, -1, -1, 'Chapter', 0)")
             .arg(page)
             .arg(note));
    TAnchorList anchors(*DB, page);
    TAnchor* anchor = anchors.AddNew();
    anchor->SetName(QStringLiteral("Intro"));
    const QString link = anchor->GetLink();
    // Both links lead to the same anchor, but only the first shows its name. The text Other was
    // chosen by the writer and has to survive the rename.
    const QString before = QStringLiteral("see <a href=\"%1\">Intro</a> and <a href=\"%1\">Other</a>").arg(link);
    const QString after = QStringLiteral("see <a href=\"%1\">Start</a> and <a href=\"%1\">Other</a>").arg(link);

    std::vector<qint64> ids;
    // One contact goes into an ordinary list and one into a collected list, in that order, so
    // ids[1] is the collected one.
    for (const bool collected : {false, true}) {
        TContactList list(*DB, false, collected);
        TContact* contact = list.AddNew();
        contact->SetFieldByID(1, collected ? QStringLiteral("Collected") : QStringLiteral("Reader"));
        contact->SetNotesHTML(before);
        contact->Store(false);
        ids.push_back(contact->idItem());
    }
    // The new name is set first, and CheckLinks is then given the old one: it needs the old name
    // to tell which link texts to rewrite, and the anchor already holds the new.
    anchor->SetName(QStringLiteral("Start"));
    anchor->CheckLinks(QStringLiteral("Intro"));
    for (size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(k);
        // Each contact is loaded afresh through the kind of list it was stored in, so the text
        // compared is the database's and not the one in memory.
        TContactList loaded(*DB, false, k == 1);
        loaded.Load(QString::number(ids[k]));
        ASSERT_EQ(loaded.Count(), 1);
        EXPECT_EQ(loaded.Get(0)->GetNotesHTML(), after);
    }
}

TEST_F(ContactDateFieldDBTest, aListStoreReadsOnceWhatItsContactsShare) {
    // The statements a list store of new contacts runs, from the SQL log.
    struct Case {
        const char* Name;
        QString Statement;
        int Times;
    };
    // Each text is looked for inside the logged lines, and the number holds for the whole store of
    // four contacts. The texts must follow the wording of the queries: a 0 also comes out for a
    // text that matches nothing, so a reworded query needs its text changed here.
    const Case cases[] = {
        {"whether the contacts exist, asked for all at once", QStringLiteral(" v.idContact from "), 1},
        {"nobody's single existence asked", QStringLiteral("select idContact from ContactEditView where"), 0},
        {"the categories read once for the run", QStringLiteral("from Categories"), 1},
        {"no events of new contacts deleted", QStringLiteral("delete from TaskEditView where idField"), 0},
        {"no events of new contacts read", QStringLiteral("idField=:P0 and idContact=:P1"), 0},
    };
    TContactList list(*DB);
    const int contacts = 4;
    for (int i = 0; i < contacts; ++i) {
        TContact* c = list.AddNew();
        c->SetFieldByID(1, QStringLiteral("Jane%1").arg(i));
        c->SetFieldByID(2, QStringLiteral("Doe"));
        // Every other one with a birthday; the wedding day never.
        if (i % 2 == 1) c->SetFieldByID(15, QStringLiteral("1%1/06/1990").arg(i));
    }
    QStringList lines;
    // Set only once the contacts are filled in, so that the log covers the store and not the
    // reading of the field definitions.
    SetSQLStepHookForTesting([&](const QString& line) { lines << line; });
    list.Store(false);
    // Removed straight after the store: the reads below would add lines of their own, and the hook
    // refers to a local variable that must not go before it.
    SetSQLStepHookForTesting({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(lines.filter(c.Statement).size(), c.Times);
    }
    for (int i = 0; i < contacts; ++i) {
        SCOPED_TRACE(i);
        TContact& contact = *list.Get(i);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from ContactEditView where idContact=:P0"), contact.idItem()),
                  1);
        auto rows = Rows(contact.idItem(), 15);
        TTask* event = Master(*rows);
        if (i % 2 == 0) {
            EXPECT_EQ(event, nullptr);
            continue;
        }
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->StartTime().Value(), Day(2026, 6, 10 + i).Value());
        EXPECT_EQ(event->TitleHTML(), Title(contact, 15));
        EXPECT_EQ(event->Category().idCategory(), 8);
        // The wedding day was left empty, and an empty date must not leave an event behind.
        EXPECT_EQ(Rows(contact.idItem(), 60)->Count(), 0);
    }
    // Stored again through the same list: updated, not inserted twice, and
    // the later date moves the same event.
    const qint64 first = Master(*Rows(list.Get(1)->idItem(), 15))->idItem();
    // Only this contact changes, but the whole list is stored again. It must now be treated as
    // existing, which the two checks on its event id and its row count show.
    list.Get(1)->SetFieldByID(15, QStringLiteral("20/07/1990"));
    list.Store(false);
    auto rows = Rows(list.Get(1)->idItem(), 15);
    ASSERT_NE(Master(*rows), nullptr);
    EXPECT_EQ(Master(*rows)->idItem(), first);
    EXPECT_EQ(Master(*rows)->StartTime().Value(), Day(2026, 7, 20).Value());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ContactEditView where idContact=:P0"), list.Get(1)->idItem()),
              1);
}

TEST_F(ContactDateFieldDBTest, aCategoryDeletedBetweenTwoListStoresIsMadeAgain) {
    TContactList list(*DB);
    TContact* first = NewContact(list, {{15, QStringLiteral("10/06/1990")}});
    ASSERT_EQ(Master(*Rows(first->idItem(), 15))->Category().idCategory(), 8);
    // A list store runs while category 8 still exists. Categories remembered from it would be out
    // of date after the delete, so the next store has to look again.
    list.Store(false);
    Exec(QStringLiteral("delete from Categories where idCategory=8"));
    TContact* second = list.AddNew();
    second->SetFieldByID(1, QStringLiteral("John"));
    second->SetFieldByID(15, QStringLiteral("11/06/1990"));
    TContact* third = list.AddNew();
    third->SetFieldByID(1, QStringLiteral("Joan"));
    third->SetFieldByID(15, QStringLiteral("12/06/1990"));
    list.Store(false);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Categories where idCategory=:P0"), 8), 1)
        << "made once, not once per contact";
    // Both contacts need the missing category within one store: once it has been made for one of
    // them, the other has to use that same row.
    for (TContact* c : {second, third}) {
        auto rows = Rows(c->idItem(), 15);
        ASSERT_NE(Master(*rows), nullptr);
        EXPECT_EQ(Master(*rows)->Category().idCategory(), 8);
    }
    // The field's definition in the database must name the category too, not just the events.
    EXPECT_EQ(Count(QStringLiteral("select TaskCategory from ContactFields where idField=:P0"), 15), 8);
}
