/*
 * Checks the small helpers that work on item ids, comma lists, contact dates and image numbers,
 * and the owning in-memory list. None of it opens a database: ids come from NewItemID and the
 * helpers read the kind from the id itself. The module order, the format settings and the stale
 * flags are shared by the whole process, so each test that changes one puts it back. Most tests
 * run a table or a row of plain calls against fixed results.
 */
#include "core/items/ItemHelpers.h"
#include "core/items/ItemOperations.h"
#include "core/items/MemList.h"
#include "core/settings/Modules.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Installs a date format for one test and restores the previous one.
class ContactDateFormat {
public:
    // The old settings are copied in the initializer, before the new ones are installed, and the
    // destructor puts them back however the block ends. Each use sits in a block of its own so
    // that one format is gone before the next is set.
    ContactDateFormat(const QString& shortDate, const QString& noYear, QChar separator) : FOld(*FormatSettings()) {
        TFormatSettings fs = FOld;
        fs.ShortDateFormat = shortDate;
        fs.NoYearFormat = noYear;
        fs.DateSeparator = separator;
        SetFormatSettings(fs);
    }
    ~ContactDateFormat() { SetFormatSettings(FOld); }

private:
    TFormatSettings FOld;
};

TEST(ItemHelpersTests, sortKeyFollowsTheUserModuleOrderThenTheKind) {
    const qint64 contact = NewItemID(itContact);
    const qint64 event = NewItemID(itTask);
    const qint64 calendar = NewItemID(itCalendar);
    const qint64 attachment = NewItemID(itAttachment);

    // The key is the module's position times 100 plus a rank for the kind. Here contacts are
    // module 4 at position 4, giving 400, and events are module 1 at position 1, giving 103.
    DecodeModulesOrder(QStringLiteral("01234567")); // module m at position m
    EXPECT_EQ(ItemTypeSortKey(contact), 4 * 100 + 0);
    EXPECT_EQ(ItemTypeSortKey(event), 1 * 100 + 3);
    EXPECT_EQ(ItemTypeSortKey(calendar), 1 * 100 + 17);
    EXPECT_LT(ItemTypeSortKey(event), ItemTypeSortKey(contact));

    // Module 4 now stands at position 1, so contacts get 100, and module 1 moves to position 2, so
    // events get 203. The rank within the module does not change.
    DecodeModulesOrder(QStringLiteral("04123567")); // contacts second
    EXPECT_EQ(ItemTypeSortKey(contact), 1 * 100 + 0);
    EXPECT_EQ(ItemTypeSortKey(event), 2 * 100 + 3);
    EXPECT_LT(ItemTypeSortKey(contact), ItemTypeSortKey(event));
    // Attachments belong to no module: after every module.
    EXPECT_EQ(ItemTypeSortKey(attachment), 8 * 100 + 5);

    // The order is global and would otherwise carry over into later tests.
    DecodeModulesOrder(QString::fromLatin1(DefaultModulesOrder));
}

TEST(ItemHelpersTests, excludeCommaTextKeepsTheEntriesNotExcluded) {
    struct Case {
        const char* excluded;
        const char* items;
        const char* expected;
    };
    // Unquoted "x y" is two entries, so x and y both go from x,z,y,w and z,w remains; quoted, it
    // is one entry and leaves the single x and y alone. With nothing excluded the text comes back
    // as it was, so "a, b" keeps the blank that splitting would lose.
    const Case cases[] = {
        {"B", "a,b,c", "a,c"},          // another case, middle entry
        {"", "a,b,c", "a,b,c"},         // nothing excluded: unchanged
        {"", "a, b", "a, b"},           // unchanged means untouched
        {"a", "", ""},                  // no items
        {"x y", "x,z y,w", "z,w"},      // blanks separate outside quotes
        {"\"x y\"", "\"x y\",x,y", "x,y"}, // a quoted entry stays whole
        {"a,c", "a,b,c,d", "b,d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExcludeCommaText(QString::fromUtf8(c.excluded), QString::fromUtf8(c.items)),
                  QString::fromUtf8(c.expected))
            << c.excluded << " / " << c.items;
}

TEST(ItemHelpersTests, contactDatesReadDayAndMonthInTheFormatOrder) {
    {
        // The slash in a picture stands for the date separator, so with a dot as separator the
        // dates read 05.03 and not 05/03.
        ContactDateFormat format(QStringLiteral("dd/mm/yyyy"), QStringLiteral("dd/mm"), u'.');
        // A date without a year is stored with the year 1900. On writing, 1900 selects the no-year
        // picture, so 5 March 1900 comes out as 05.03 again.
        EXPECT_EQ(StrToContactDate(QStringLiteral("05.03")).Value(), TDateTime::EncodeDate(1900, 3, 5).Value());
        // 0.0 is the answer for input that is no date: a day the month lacks, empty text, a
        // missing month or a month 13. The same zero writes back as empty text.
        EXPECT_EQ(StrToContactDate(QStringLiteral("31.02")).Value(), 0.0);
        EXPECT_EQ(StrToContactDate(QStringLiteral("17.11.1984")).Value(), TDateTime::EncodeDate(1984, 11, 17).Value());
        EXPECT_EQ(StrToContactDate(QStringLiteral("")).Value(), 0.0);
        EXPECT_EQ(StrToContactDate(QStringLiteral("12")).Value(), 0.0); // no month
        EXPECT_EQ(StrToContactDate(QStringLiteral("13.13")).Value(), 0.0);

        EXPECT_EQ(ContactDateToStr(TDateTime::EncodeDate(1900, 3, 5)), QStringLiteral("05.03"));
        EXPECT_EQ(ContactDateToStr(TDateTime::EncodeDate(1984, 11, 17)), QStringLiteral("17.11.1984"));
        EXPECT_EQ(ContactDateToStr(TDateTime(0)), QString());
    }
    {
        ContactDateFormat format(QStringLiteral("mm/dd/yyyy"), QStringLiteral("mm/dd"), u'/');
        // The same digits with the month first: 05/03 is now 3 May, where the day-first format
        // made it 5 March.
        EXPECT_EQ(StrToContactDate(QStringLiteral("05/03")).Value(), TDateTime::EncodeDate(1900, 5, 3).Value());
        EXPECT_EQ(StrToContactDate(QStringLiteral("02/31")).Value(), 0.0);
        EXPECT_EQ(ContactDateToStr(TDateTime::EncodeDate(1900, 5, 3)), QStringLiteral("05/03"));
    }
    {
        // A no-year picture that names the month reads back as it writes.
        ContactDateFormat format(QStringLiteral("dd/mm/yyyy"), QStringLiteral("d mmm"), u'/');
        // Compares the round trip, not the text, because the written month name depends on the
        // format settings. The two days cover one and two digits, as "d" does not pad.
        for (const TDateTime day : {TDateTime::EncodeDate(1900, 4, 2), TDateTime::EncodeDate(1900, 12, 24)})
            EXPECT_EQ(StrToContactDate(ContactDateToStr(day)).Value(), day.Value()) << ContactDateToStr(day).toStdString();
    }
}

TEST(ItemHelpersTests, dateCacheEventsSetTheirOwnFlagOnly) {
    struct Case {
        const char* name;
        bool contacts;
        bool events;
    };
    // The names are matched by case, so "task" sets nothing although "TASK" marks the event days.
    const Case cases[] = {{"TASK", false, true},
                          {"CONTACT", true, false},
                          {"CONTACTDATEFIELD", true, false},
                          {"NOTE", false, false},
                          {"task", false, false}};
    for (const Case& c : cases) {
        // Cleared before each case, or a flag set by an earlier name would still be up for the
        // next one.
        ContactDatesChanged = false;
        EventDaysChanged = false;
        MarkDateCachesStale(QString::fromLatin1(c.name));
        EXPECT_EQ(ContactDatesChanged.load(), c.contacts) << c.name;
        EXPECT_EQ(EventDaysChanged.load(), c.events) << c.name;
    }
    ContactDatesChanged = false;
    EventDaysChanged = false;
}

TEST(ItemHelpersTests, cidFileNamesGiveThePartAfterTheBar) {
    // The text is split at the first bar after the cid: prefix, so "a|b|c.png" gives "b|c.png".
    // With the prefix but no bar there is no file name and the result is empty; without the prefix
    // the text is returned as it stands.
    EXPECT_EQ(GetCIDFileName(QStringLiteral("cid:abc|photo.png")), QStringLiteral("photo.png"));
    EXPECT_EQ(GetCIDFileName(QStringLiteral("cid:abc")), QString());
    EXPECT_EQ(GetCIDFileName(QStringLiteral("photo.png")), QStringLiteral("photo.png"));
    EXPECT_EQ(GetCIDFileName(QStringLiteral("cid:a|b|c.png")), QStringLiteral("b|c.png"));
}

TEST(ItemHelpersTests, identifierListsAreFilteredAndCountedByKind) {
    const qint64 note = NewItemID(itNote);
    const qint64 note2 = NewItemID(itNote);
    const qint64 tree = NewItemID(itNoteTree);
    // The entry "junk" is no id and is passed over instead of raising an error. The notes keep
    // their order in the filtered text, with the tree between them left out.
    const QString ids = QStringLiteral("%1,%2,%3,junk").arg(note).arg(tree).arg(note2);
    EXPECT_EQ(CountItemsOfType(ids, itNote), 2);
    EXPECT_EQ(CountItemsOfType(ids, itNoteTree), 1);
    EXPECT_EQ(FilterIDsByType(ids, itNote), QStringLiteral("%1,%2").arg(note).arg(note2));
    EXPECT_EQ(FilterIDListByType({QString::number(tree), QString::number(note)}, itNoteTree), QString::number(tree));
    EXPECT_EQ(CountItemsOfType(QString(), itNote), 0);
}

// -1 means no image, as for priority 0 and for a calendar. The null first argument shows that for
// these kinds the id alone is enough to find the number.
TEST(ItemHelpersTests, priorityAndKindImageNumbers) {
    EXPECT_EQ(PriorityImageIndex(1), 10);
    EXPECT_EQ(PriorityImageIndex(-1), 11);
    EXPECT_EQ(PriorityImageIndex(0), -1);
    EXPECT_EQ(GetItemTypeImageIndex(nullptr, NewItemID(itContact)), 24);
    EXPECT_EQ(GetItemTypeImageIndex(nullptr, NewItemID(itContGroup)), 30);
    EXPECT_EQ(GetItemTypeImageIndex(nullptr, NewItemID(itTask)), 21);
    EXPECT_EQ(GetItemTypeImageIndex(nullptr, NewItemID(itAnchor)), 41);
    EXPECT_EQ(GetItemTypeImageIndex(nullptr, NewItemID(itCalendar)), -1);
}

// Freed counts each destructor run, temporaries included, and is shared by all records, so a test
// must reset it before counting.
struct MemRecord {
    int Value;
    static inline int Freed = 0;
    ~MemRecord() { ++Freed; }
};

TEST(ItemHelpersTests, memListFreesWhatItDeletesAndRemoves) {
    MemRecord::Freed = 0;
    TMemList<MemRecord> list;
    list.Add(std::make_unique<MemRecord>(MemRecord{1}));
    list.Add(std::make_unique<MemRecord>(MemRecord{2}));
    list.Add(std::make_unique<MemRecord>(MemRecord{3}));
    MemRecord::Freed = 0; // the temporaries above
    // Kept as a raw pointer only to name the record; it dangles once Remove has freed it.
    MemRecord* second = list[1];
    EXPECT_EQ(list.Remove(second), 1);
    EXPECT_EQ(MemRecord::Freed, 1);
    MemRecord stranger{9};
    // A pointer the list does not hold gives -1 and is not freed. That matters here because
    // stranger lives on the stack; its own destructor runs after the last check.
    EXPECT_EQ(list.Remove(&stranger), -1);
    EXPECT_EQ(MemRecord::Freed, 1);
    list.Delete(0);
    // From 1,2,3 the list went to 1,3 and then to 3, so later records move down to close the gap.
    // Clear frees this last one, which makes three in all.
    EXPECT_EQ(list[0]->Value, 3);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(MemRecord::Freed, 3);
}

} // namespace
