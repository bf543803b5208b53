// The CSV import's items on the program database, with the shipped texts:
// events and to-dos built from their date and time columns, password
// entries and contacts with fields found or made, the groups column, the
// duplicate choices, and the whole run in one write transaction.
#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/TaskField.h"
#include "core/items/TextTooLong.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/FormatText.h"
#include "core/settings/Languages.h"
#include "core/utils/FormatSettings.h"
#include "exchange/import/CSVImport.h"
#include "exchange/import/ListExport.h"
#include "core/items/ModuleViews.h"
#include "core/items/View.h"
#include "testing/TestSupport.h"
#include "testing/ZoneScope.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

TDateTime At(int Year, int Month, int Day, int Hour = 0, int Minute = 0) {
    return TDateTime::EncodeDate(Year, Month, Day).Value() +
           TDateTime::EncodeTime(Hour, Minute, 0, 0).Value();
}

class CSVImportTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        ClearLanguages();
        const int english = AddLanguageFile(qEnvironmentVariable("VEXA_SOURCE_DIR") +
                                            QStringLiteral("/core/resources/Languages/English.lng"));
        ASSERT_TRUE(english >= 0 && SetLanguage(english)) << "VEXA_SOURCE_DIR names the source tree";
        FOldFormats = FormatSettings();
        SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    }
    void TearDown() override {
        SetFormatSettings(*FOldFormats);
        ClearLanguages();
        ClearLangTexts();
        ItemDBTest::TearDown();
    }

    // A file's lines as the dialog parses them, the first row the captions.
    static TCSVTable Table(const QStringList& Lines) { return LoadCSV(Lines, u';', true); }
    static TStringList Formats(const QStringList& Lines) {
        TStringList formats;
        for (const QString& line : Lines)
            formats.Add(line);
        return formats;
    }
    static QString T(int Id) { return GetLangStr(Id); }

    int Import(TDB& Db, TCSVImportKind Kind, const QStringList& Lines, const QStringList& FormatLines = {},
               TCSVImportTargets Targets = {}, int Choice = -1) {
        TCSVImportBatch batch(Db, Kind);
        batch.Apply(Table(Lines), Formats(FormatLines), Targets);
        if (batch.FindDuplicates() > 0) batch.ResolveDuplicates(Choice);
        batch.Store();
        return batch.Count();
    }
    int Import(TCSVImportKind Kind, const QStringList& Lines, const QStringList& FormatLines = {},
               TCSVImportTargets Targets = {}, int Choice = -1) {
        return Import(*DB, Kind, Lines, FormatLines, Targets, Choice);
    }

    qint32 Calendar() { return TTaskList(*DB).DefaultidCalendar(); }
    qint32 ToDoList() { return TToDoList(*DB).GetDefaultidList(); }

    QString ContactFieldName(qint32 Id) {
        TContactFieldList fields(*DB, false);
        return fields.FindField(Id)->GetName();
    }
    QString PassFieldName(qint32 Id) {
        TPassEntryFieldList fields(*DB);
        return fields.FindField(Id)->GetName();
    }
    // Captions of contact CSV files: first name, last name, company, mobile.
    QString ContactCaptions() {
        return QStringList{ContactFieldName(1), ContactFieldName(2), ContactFieldName(21),
                           ContactFieldName(4)}
            .join(u';');
    }
    qint64 StoredContact(const QString& First, const QString& Last, const QString& Company,
                         const QString& Phone = QString()) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, First);
        c->SetFieldByID(2, Last);
        c->SetFieldByID(21, Company);
        c->SetFieldByID(4, Phone);
        list.Store(false);
        return c->idItem();
    }
    qint64 StoredGroup(const QString& Name) {
        TContactList groups(*DB, true);
        TContact* g = groups.AddNew();
        g->SetFieldByID(80, Name);
        groups.Store(false);
        return g->idItem();
    }
    // Live contacts by "first last" with their mobile number.
    std::map<QString, std::pair<qint64, QString>> LiveContacts() {
        TContactList list(*DB);
        list.LoadAll();
        std::map<QString, std::pair<qint64, QString>> out;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TContact* c = list.Get(i);
            out[c->GetFieldByID(1) + u' ' + c->GetFieldByID(2)] = {c->idItem(), c->GetFieldByID(4)};
        }
        return out;
    }
    qsizetype LiveCount() {
        TContactList list(*DB);
        list.LoadAll();
        return list.Count();
    }
    QString Mobile(qint64 idContact) {
        TContactList list(*DB);
        list.Load(QString::number(idContact));
        return list.IsEmpty() ? QStringLiteral("<no contact>") : list.Get(0)->GetFieldByID(4);
    }
    qsizetype TrashedContacts() {
        TContactList trash(*DB, false, false, true);
        trash.LoadAll();
        return trash.Count();
    }
    // The member ids of a stored group, and groups by name with their ids.
    QStringList Members(qint64 idGroup) {
        TContactList groups(*DB, true);
        groups.Load(QString::number(idGroup));
        if (groups.IsEmpty()) return {QStringLiteral("<no group>")};
        return static_cast<TContactGroup*>(groups.Get(0))->GetContacts();
    }
    std::multimap<QString, qint64> Groups() {
        TContactList groups(*DB, true);
        groups.LoadAll();
        std::multimap<QString, qint64> out;
        for (qsizetype i = 0; i < groups.Count(); ++i)
            out.emplace(groups.Get(i)->GetFieldByID(80), groups.Get(i)->idItem());
        return out;
    }

    std::shared_ptr<const TFormatSettings> FOldFormats;
    vexatest::TZoneScope FZone{"UTC"};
};

// ---- target fields ------------------------------------------------------------------------

TEST_F(CSVImportTest, everyKindOffersDistinctFieldNamesWithTheShippedTexts) {
    const struct {
        TCSVImportKind Kind;
        QStringList Expected;
    } cases[] = {
        {TCSVImportKind::Events,
         {T(8553), T(1918), T(931), T(8554), T(833), T(932), T(2203), T(1938), T(1916), T(1915), T(1903),
          T(1902), T(226), T(225)}},
        {TCSVImportKind::ToDos,
         {T(8553), T(1918), T(931), T(934), T(1901), T(935), T(1938), T(1916), T(1915), T(1903), T(1902),
          T(226), T(225)}},
    };
    for (const auto& c : cases) {
        const QStringList names = CSVTargetFieldNames(*DB, c.Kind);
        EXPECT_EQ(names, c.Expected);
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size())
            << names.join(u'|').toStdString();
        for (const QString& n : names)
            EXPECT_FALSE(n.isEmpty());
    }
    const QStringList contacts = CSVTargetFieldNames(*DB, TCSVImportKind::Contacts);
    EXPECT_TRUE(contacts.contains(ContactFieldName(1)));
    EXPECT_TRUE(contacts.contains(T(226))) << "the notes field by its text";
    EXPECT_EQ(contacts.mid(contacts.size() - 2), (QStringList{T(225), T(220)}));
    const QStringList passwords = CSVTargetFieldNames(*DB, TCSVImportKind::Passwords);
    EXPECT_TRUE(passwords.contains(PassFieldName(803)));
    EXPECT_TRUE(passwords.contains(T(226)));
    EXPECT_EQ(passwords.last(), T(225));
    EXPECT_EQ(CSVFixedFieldNames(TCSVImportKind::ToDos).size(), 12);
    EXPECT_TRUE(CSVFixedFieldNames(TCSVImportKind::Contacts).isEmpty());
}

// ---- events -------------------------------------------------------------------------------

TEST_F(CSVImportTest, eventsTakeTheirStartAndEndFromTheDateAndTimeColumns) {
    const qint32 calendar = Calendar();
    const QString dateTime = QStringLiteral("M/d/yyyy h:mm tt");
    struct TExpected {
        bool Imported;
        TDateTime Start, End;
        bool AllDay;
    };
    const struct {
        const char* Name;
        QStringList Lines;
        QStringList Formats;
        std::map<QString, TExpected> Events;
    } cases[] = {
        {"start date and time, end date and time",
         {T(1902) + u';' + T(8553) + u';' + T(1918) + u';' + T(8554) + u';' + T(833),
          QStringLiteral("Both;3/4/2026;9:30 AM;3/4/2026;11:00 AM"),
          QStringLiteral("Backwards;3/4/2026;9:30 AM;3/3/2026;8:00 AM"),
          QStringLiteral("No start;;9:30 AM;3/4/2026;11:00 AM"),
          QStringLiteral("Bad end;3/4/2026;9:30 AM;tomorrow;11:00 AM")},
         {T(8553) + QStringLiteral("=M/d/yyyy"), T(1918) + u'=' + dateTime,
          T(8554) + QStringLiteral("=M/d/yyyy"), T(833) + u'=' + dateTime},
         {{QStringLiteral("Both"), {true, At(2026, 3, 4, 9, 30), At(2026, 3, 4, 11), false}},
          {QStringLiteral("Backwards"), {true, At(2026, 3, 4, 9, 30), At(2026, 3, 4, 9, 30), false}},
          {QStringLiteral("No start"), {false, {}, {}, false}},
          {QStringLiteral("Bad end"), {false, {}, {}, false}}}},
        {"a start column alone; dates without a time become all-day",
         {T(1902) + u';' + T(931), QStringLiteral("Timed;3/5/2026 2:00 PM"),
          QStringLiteral("Dated;3/6/2026")},
         {T(931) + u'=' + dateTime},
         {{QStringLiteral("Timed"), {true, At(2026, 3, 5, 14), At(2026, 3, 5, 14), false}},
          {QStringLiteral("Dated"), {true, At(2026, 3, 6), At(2026, 3, 6), true}}}},
        {"an all-day column decides alone, in lower case",
         {T(1902) + u';' + T(8553) + u';' + T(2203), QStringLiteral("yes;3/7/2026;yes"),
          QStringLiteral("one;3/7/2026;1"), QStringLiteral("true;3/7/2026;true"),
          QStringLiteral("Yes;3/7/2026;Yes"), QStringLiteral("blank;3/7/2026;")},
         {T(8553) + QStringLiteral("=M/d/yyyy")},
         {{QStringLiteral("yes"), {true, At(2026, 3, 7), {}, true}},
          {QStringLiteral("one"), {true, At(2026, 3, 7), {}, true}},
          {QStringLiteral("true"), {true, At(2026, 3, 7), {}, true}},
          {QStringLiteral("Yes"), {true, At(2026, 3, 7), {}, false}},
          {QStringLiteral("blank"), {true, At(2026, 3, 7), {}, false}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec(QStringLiteral("delete from Tasks"));
        qsizetype expected = 0;
        for (const auto& [title, e] : c.Events)
            expected += e.Imported;
        TCSVImportTargets targets;
        targets.idCalendar = calendar;
        EXPECT_EQ(Import(TCSVImportKind::Events, c.Lines, c.Formats, targets), expected);
        TTaskList stored(*DB);
        stored.LoadCalendar(calendar);
        EXPECT_EQ(stored.Count(), expected);
        for (const auto& [title, e] : c.Events) {
            SCOPED_TRACE(title.toStdString());
            TVexaItem* found = stored.FindItem(title);
            ASSERT_EQ(found != nullptr, e.Imported);
            if (!found) continue;
            auto* task = static_cast<TTask*>(found);
            EXPECT_NEAR(task->StartTime().Value(), e.Start.Value(), 1e-6);
            if (!e.AllDay && !e.End.IsEmpty()) EXPECT_NEAR(task->EndTime().Value(), e.End.Value(), 1e-6);
            EXPECT_EQ(task->AllDay(), e.AllDay);
        }
    }
}

TEST_F(CSVImportTest, eventCategoriesAreLookedUpAndAddedOncePerImport) {
    const qint32 calendar = Calendar();
    TCSVImportTargets targets;
    targets.idCalendar = calendar;
    const QStringList lines = {T(1902) + u';' + T(8553) + u';' + T(1916) + u';' + T(1915) + u';' + T(1938),
                               QStringLiteral("A;3/4/2026;Travel;2;Berlin"),
                               QStringLiteral("B;3/5/2026;Travel;x;"), QStringLiteral("C;3/6/2026;;;")};
    const qint64 before = Int(QStringLiteral("select count(*) from Categories"));
    ASSERT_EQ(Import(TCSVImportKind::Events, lines, {T(8553) + QStringLiteral("=M/d/yyyy")}, targets), 3);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Categories")), before + 1);
    ASSERT_EQ(Import(TCSVImportKind::Events, lines, {T(8553) + QStringLiteral("=M/d/yyyy")}, targets), 3);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Categories")), before + 1) << "found the second time";
    TCategoryList categories(*DB);
    categories.Load();
    const qint32 travel = categories.FindCategory(QStringLiteral("Travel"), false);
    ASSERT_NE(travel, 0);
    TTaskList stored(*DB);
    stored.LoadCalendar(calendar);
    ASSERT_EQ(stored.Count(), 6);
    std::map<QString, std::tuple<qint32, int, QString>> seen;
    for (qsizetype i = 0; i < stored.Count(); ++i) {
        TTask* t = stored.Get(i);
        seen[t->Subject()] = {t->Category().idCategory(), t->Priority(), t->Location()};
    }
    EXPECT_EQ(seen[QStringLiteral("A")], std::make_tuple(travel, 2, QStringLiteral("Berlin")));
    EXPECT_EQ(seen[QStringLiteral("B")], std::make_tuple(travel, 0, QString())) << "no number: priority 0";
    EXPECT_EQ(std::get<0>(seen[QStringLiteral("C")]), 0);
}

// ---- to-dos -------------------------------------------------------------------------------

TEST_F(CSVImportTest, toDosBuildStartAndDueAndKeepRowsThatDoNotRead) {
    const qint32 list = ToDoList();
    const QString dateTime = QStringLiteral("M/d/yyyy h:mm tt");
    const QStringList lines = {
        T(1902) + u';' + T(8553) + u';' + T(1918) + u';' + T(934) + u';' + T(1901),
        QStringLiteral("Full;3/1/2026;8:00 AM;3/2/2026;5:00 PM"),
        QStringLiteral("No due;3/1/2026;8:00 AM;;"),
        QStringLiteral("Whole time;3/1/2026;3/9/2026 10:00 AM;3/12/2026;"),
        QStringLiteral("Unreadable start;someday;8:00 AM;3/2/2026;"),
    };
    const QStringList formats = {T(8553) + QStringLiteral("=M/d/yyyy"), T(1918) + u'=' + dateTime,
                                 T(934) + QStringLiteral("=M/d/yyyy"), T(1901) + u'=' + dateTime};
    TCSVImportTargets targets;
    targets.idList = list;
    ASSERT_EQ(Import(TCSVImportKind::ToDos, lines, formats, targets), 4) << "no to-do row is dropped";
    const struct {
        const char* Title;
        TDateTime Start, Due;
    } cases[] = {
        {"Full", At(2026, 3, 1, 8), At(2026, 3, 2, 17)},
        {"No due", At(2026, 3, 1, 8), 0},
        {"Whole time", At(2026, 3, 9, 10), At(2026, 3, 12)},
        // The date that did not read cleared the start; the time alone is no start.
        {"Unreadable start", 0, At(2026, 3, 2)},
    };
    TToDoList stored(*DB);
    stored.LoadList(list);
    ASSERT_EQ(stored.Count(), 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        auto* toDo = static_cast<TToDo*>(stored.FindItem(QString::fromLatin1(c.Title)));
        ASSERT_NE(toDo, nullptr);
        EXPECT_NEAR(toDo->StartTime().Value(), c.Start.Value(), 1e-6);
        EXPECT_NEAR(toDo->GetDueDate().Value(), c.Due.Value(), 1e-6);
        if (c.Due.IsEmpty()) EXPECT_TRUE(toDo->EndTime().IsEmpty());
    }
}

TEST_F(CSVImportTest, toDoCustomColumnsFindOrMakeOneFieldAndSkipBuiltInColumns) {
    TCSVImportTargets targets;
    targets.idList = ToDoList();
    const QString builtIn = T(1917); // a column of the to-do view, no field
    const QStringList lines = {T(1902) + QStringLiteral(";Budget;") + builtIn,
                               QStringLiteral("First;100;Ann"), QStringLiteral("Second;;Bob")};
    ASSERT_EQ(Import(TCSVImportKind::ToDos, lines, {}, targets), 2);
    ASSERT_EQ(Import(TCSVImportKind::ToDos, {lines[0], QStringLiteral("Third;250;Cy")}, {}, targets), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from TaskFields where Name='Budget'")), 1);
    EXPECT_EQ(
        DB->ReadFieldAsString(QStringLiteral("select count(*) from TaskFields where Name=:P0"), builtIn),
        u"0");
    TToDoList stored(*DB);
    stored.LoadList(targets.idList);
    const qsizetype at = stored.Fields().IndexOfFieldByName(QStringLiteral("Budget"));
    ASSERT_GE(at, 0);
    const qint32 budget = stored.Fields().Get(at)->idField();
    std::map<QString, QString> values;
    for (qsizetype i = 0; i < stored.Count(); ++i)
        values[stored.Get(i)->Subject()] = stored.Get(i)->GetFieldByID(budget);
    EXPECT_EQ(values, (std::map<QString, QString>{{QStringLiteral("First"), QStringLiteral("100")},
                                                  {QStringLiteral("Second"), QString()},
                                                  {QStringLiteral("Third"), QStringLiteral("250")}}));
}

// ---- password entries ---------------------------------------------------------------------

TEST_F(CSVImportTest, passwordEntriesFillTheirFieldsAndJoinTheTargetGroup) {
    TPassGroupList groups(*DB);
    TPassGroup* group = groups.AddNew();
    group->SetTitle(QStringLiteral("Imported"));
    groups.Store(false);
    ConnectSecondLogin();
    const QString captions = PassFieldName(801) + u';' + PassFieldName(803) + u';' + T(226) + u';' + T(225) +
                             QStringLiteral(";PIN");
    const struct {
        const char* Login;
        bool Owner;
        QString Pin;
    } cases[] = {{"owner", true, QStringLiteral("1234")}, {"without the right", false, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Login);
        Exec(QStringLiteral("delete from PassEntries"));
        Exec(QStringLiteral("delete from PassEntryFields where Name='PIN'"));
        TCSVImportTargets targets;
        targets.idGroup = group->idItem();
        TDB& db = c.Owner ? *DB : *User;
        ASSERT_EQ(Import(db, TCSVImportKind::Passwords,
                         {captions, QStringLiteral("Bank;s3cret;Call first;money;1234"),
                          QStringLiteral("Mail;pw;;;")},
                         {}, targets),
                  2);
        TPassEntryList stored(*DB);
        stored.LoadAll();
        ASSERT_EQ(stored.Count(), 2);
        const qsizetype pin = stored.Fields().IndexOfFieldByName(QStringLiteral("PIN"));
        EXPECT_EQ(pin >= 0, c.Owner);
        if (pin >= 0) EXPECT_LT(pin, stored.Fields().EnabledCount()) << "a new field is enabled";
        auto* bank = static_cast<TPassEntry*>(stored.FindItem(QStringLiteral("Bank")));
        ASSERT_NE(bank, nullptr);
        EXPECT_EQ(bank->GetFieldByID(803), QStringLiteral("s3cret"));
        EXPECT_EQ(bank->GetFieldByID(899), QStringLiteral("Call first"));
        EXPECT_EQ(bank->GetTags(), QStringLiteral("money"));
        EXPECT_EQ(pin >= 0 ? bank->GetFieldByID(stored.Fields().Get(pin)->idField()) : QString(), c.Pin);
        TPassGroupList reread(*DB);
        reread.Load(QString::number(group->idItem()));
        ASSERT_EQ(reread.Count(), 1);
        reread.Get(0)->LoadPassEntries();
        QStringList ids = stored.GetID().split(u',');
        ids.sort();
        EXPECT_EQ(*reread.Get(0)->LoadedPassEntries(), ids);
    }
}

// ---- contacts -----------------------------------------------------------------------------

TEST_F(CSVImportTest, theGroupsColumnMakesOneNewGroupPerNameOfTheImport) {
    const qint64 older = StoredGroup(QStringLiteral("Friends"));
    const QStringList lines = {ContactCaptions() + u';' + T(220) + u';' + T(226),
                               QStringLiteral("Ann;One;;;Friends, Work;likes tea"),
                               QStringLiteral("Bob;Two;;;Work"), QStringLiteral("Cy;Three;;; , ;"),
                               QStringLiteral("Di;Four;;;Friends,,Friends;")};
    ASSERT_EQ(Import(TCSVImportKind::Contacts, lines), 4);
    const auto live = LiveContacts();
    const auto groups = Groups();
    EXPECT_EQ(groups.count(QStringLiteral("Friends")), 2u) << "the import makes its own";
    EXPECT_EQ(groups.count(QStringLiteral("Work")), 1u);
    EXPECT_EQ(groups.size(), 3u);
    qint64 friends = 0;
    for (const auto& [name, id] : groups)
        if (name == QStringLiteral("Friends") && id != older) friends = id;
    const auto id = [&](const char* Name) {
        return QString::number(live.at(QString::fromLatin1(Name)).first);
    };
    QStringList expectFriends{id("Ann One"), id("Di Four")}, expectWork{id("Ann One"), id("Bob Two")};
    expectFriends.sort();
    expectWork.sort();
    EXPECT_EQ(Members(friends), expectFriends);
    EXPECT_EQ(Members(groups.find(QStringLiteral("Work"))->second), expectWork);
    EXPECT_TRUE(Members(older).isEmpty());
    TContactList ann(*DB);
    ann.Load(id("Ann One"));
    ASSERT_EQ(ann.Count(), 1);
    EXPECT_EQ(ann.Get(0)->GetFieldByID(99), QStringLiteral("likes tea"));
}

TEST_F(CSVImportTest, duplicateChoicesSkipAddOrCompleteAndOnlyStoredContactsJoinGroups) {
    struct TCase {
        int Choice;
        int Count;
        qsizetype Added;
        qsizetype Trashed;
        bool NearCompleted;
    };
    const TCase cases[] = {{0, 1, 1, 0, false}, {1, 3, 3, 0, false}, {2, 2, 1, 1, true}};
    int run = 0;
    for (const TCase& t : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << t.Choice);
        const QString last = QStringLiteral("Run%1").arg(++run);
        const qint64 annOld =
            StoredContact(QStringLiteral("Ann"), last, QStringLiteral("Acme"), QStringLiteral("1"));
        const qint64 near = StoredContact(QStringLiteral("Bob"), last, QString());
        const qint64 target = StoredGroup(QStringLiteral("Target") + last);
        const qsizetype liveBefore = LiveCount(), trashBefore = TrashedContacts();
        const QString group = QStringLiteral("Group") + last;
        TCSVImportBatch batch(*DB, TCSVImportKind::Contacts);
        TCSVImportTargets targets;
        targets.idGroup = target;
        batch.Apply(
            Table({ContactCaptions() + u';' + T(220), QStringLiteral("Ann;%1;Acme;1;%2").arg(last, group),
                   QStringLiteral("Bob;%1;;777;%2").arg(last, group),
                   QStringLiteral("Cy;%1;;;%2").arg(last, group)}),
            {}, targets);
        ASSERT_EQ(batch.FindDuplicates(), 2);
        EXPECT_EQ(batch.ExactDuplicateCount(), 1);
        batch.ResolveDuplicates(t.Choice);
        EXPECT_EQ(batch.Count(), t.Count) << "an exact duplicate left out is not counted";
        batch.Store();

        EXPECT_EQ(LiveCount() - liveBefore, t.Added);
        EXPECT_EQ(TrashedContacts() - trashBefore, t.Trashed);
        EXPECT_EQ(Mobile(near), t.NearCompleted ? QStringLiteral("777") : QString());
        if (t.Trashed) {
            TContactList trash(*DB, false, false, true);
            trash.LoadAll();
            TContact* copy = nullptr;
            for (qsizetype i = 0; i < trash.Count(); ++i)
                if (trash.Get(i)->GetFieldByID(2) == last) copy = trash.Get(i);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->GetFieldByID(1), QStringLiteral("Bob"));
            EXPECT_NE(copy->idItem(), near);
            EXPECT_EQ(copy->GetFieldByID(4), QString()) << "the copy keeps the state before it was completed";
        }
        // The contacts of this run that were stored by the import: the new
        // ones, and the completed one under its own id.
        TContactList live(*DB);
        live.LoadAll();
        QStringList stored;
        for (qsizetype i = 0; i < live.Count(); ++i) {
            TContact* c = live.Get(i);
            if (c->GetFieldByID(2) != last || c->idItem() == annOld) continue;
            if (c->idItem() != near || t.NearCompleted) stored << QString::number(c->idItem());
        }
        stored.sort();
        const auto groups = Groups();
        ASSERT_EQ(groups.count(group), 1u);
        const QStringList members = Members(groups.find(group)->second);
        EXPECT_EQ(members, stored);
        EXPECT_EQ(Members(target), stored);
        EXPECT_EQ(members.size(), t.Count);
        for (const QString& member : members)
            EXPECT_EQ(DB->ReadFieldAsInt64(
                          QStringLiteral("select count(*) from Contacts where idContact=:P0 and Status=0"),
                          member.toLongLong()),
                      1)
                << "a member that is no live contact";
    }
}

TEST_F(CSVImportTest, aValueLongerThanItsFieldIsCutOrItsRowLeftOutWithTheRowNamed) {
    // A name of 201 letters is no name its column holds: that row is left
    // out with its row and column named, the others are stored.
    {
        TCSVImportBatch batch(*DB, TCSVImportKind::Contacts);
        batch.Apply(Table({ContactCaptions(), QStringLiteral("Ann;Berg;;1"), QString(201, u'a') + QStringLiteral(";Long;;2"),
                           QStringLiteral("Cy;New;;3")}),
                    {}, {});
        EXPECT_EQ(batch.Skipped(), 1);
        EXPECT_EQ(batch.Notes(), QStringList{Format(T(5205), {2, ContactFieldName(1), 200})});
        batch.Store();
        EXPECT_EQ(batch.Count(), 2);
        const auto live = LiveContacts();
        EXPECT_EQ(live.size(), 2u);
        EXPECT_TRUE(live.count(QStringLiteral("Cy New")));
    }
    // A to-do's title of 600 characters is cut to what its field holds.
    {
        TCSVImportTargets targets;
        targets.idList = ToDoList();
        TCSVImportBatch batch(*DB, TCSVImportKind::ToDos);
        batch.Apply(Table({T(1902), QString(600, u'T'), QStringLiteral("Short")}), {}, targets);
        EXPECT_EQ(batch.Skipped(), 0);
        EXPECT_EQ(batch.Notes(), QStringList{Format(T(5204), {1})});
        batch.Store();
        EXPECT_EQ(batch.Count(), 2);
        TToDoList stored(*DB);
        stored.LoadList(ToDoList());
        ASSERT_EQ(stored.Count(), 2);
        EXPECT_NE(stored.FindItem(QString(TaskTitleChars, u'T')), nullptr);
    }
    // An event whose end cannot be read is left out, its row named.
    {
        const QString dateTime = QStringLiteral("M/d/yyyy h:mm tt");
        TCSVImportTargets targets;
        targets.idCalendar = Calendar();
        TCSVImportBatch batch(*DB, TCSVImportKind::Events);
        batch.Apply(Table({T(1902) + u';' + T(8553) + u';' + T(1918) + u';' + T(8554) + u';' + T(833),
                           QStringLiteral("Both;3/4/2026;9:30 AM;3/4/2026;11:00 AM"),
                           QStringLiteral("Bad end;3/4/2026;9:30 AM;tomorrow;11:00 AM")}),
                    Formats({T(8553) + QStringLiteral("=M/d/yyyy"), T(1918) + u'=' + dateTime,
                             T(8554) + QStringLiteral("=M/d/yyyy"), T(833) + u'=' + dateTime}),
                    targets);
        EXPECT_EQ(batch.Skipped(), 1);
        EXPECT_EQ(batch.Notes(), QStringList{Format(T(5212), {2})});
        EXPECT_EQ(batch.Count(), 1);
    }
}

TEST_F(CSVImportTest, aStoreFailureMidwayLeavesNoRowsOfTheRun) {
    const qint64 near = StoredContact(QStringLiteral("Bob"), QStringLiteral("Near"), QString());
    const qint64 target = StoredGroup(QStringLiteral("Target"));
    Exec(QStringLiteral("create exception ECSVTEST 'refused by the test'"));
    // The last group made refuses: the contacts, the trash copy and the
    // completed contact are written by then.
    Exec(QStringLiteral("create trigger CSVTEST_BI for GROUPS before insert as begin "
                        "if (new.SUBJECT = 'Boom') then exception ECSVTEST; end"));
    const qint64 groupsBefore = Groups().size();
    const qint64 fieldsBefore = Int(QStringLiteral("select count(*) from ContactFields"));
    TCSVImportBatch batch(*DB, TCSVImportKind::Contacts);
    TCSVImportTargets targets;
    targets.idGroup = target;
    batch.Apply(Table({ContactCaptions() + u';' + T(220) + QStringLiteral(";Shoe size"),
                       QStringLiteral("Bob;Near;;9;Club;44"), QStringLiteral("Cy;New;;;Club;"),
                       QStringLiteral("Di;Last;;;Boom;")}),
                {}, targets);
    ASSERT_EQ(batch.FindDuplicates(), 1);
    batch.ResolveDuplicates(2);
    EXPECT_ANY_THROW(batch.Store());
    EXPECT_FALSE(DB->InTransaction(1));
    const auto live = LiveContacts();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live.at(QStringLiteral("Bob Near")), std::make_pair(near, QString()))
        << "the completion rolled back";
    EXPECT_EQ(TrashedContacts(), 0);
    EXPECT_EQ(qint64(Groups().size()), groupsBefore);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from ContactFields")), fieldsBefore);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from ASSIGNEES")), 0);
}


// ---- contacts' delimited text written and read back -----------------------------------------

// A contact view showing every enabled field and the computed columns.
void ShowEveryContactColumn(TContactView& View) {
    View.Fields().Clear();
    const TContactFieldList& fields = View.Contacts().Fields();
    std::vector<qint32> ids;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) ids.push_back(fields.Get(i)->idField());
    for (const qint32 id : {90, 93, 94, 95, 97}) ids.push_back(id);
    for (const qint32 id : ids) {
        TField* f = View.Fields().AddNew();
        f->SetidField(id);
        f->SetName(View.GetFieldName(id));
        f->SetVisible(true);
    }
}

QStringList ExportedLines(TContactView& View, const QString& File) {
    EXPECT_EQ(ExportViewCSV(View, View.Contacts(), File, false), int(View.Contacts().Count()));
    return ReadCSVLines(File);
}

TEST_F(CSVImportTest, contactColumnsAreCaptionedByTheirFieldNamesOnceEachAndTheImportOffersThem) {
    vexatest::TempFolder folder;
    TContactView view(*DB, false, false);
    view.Contacts().LoadAll();
    ShowEveryContactColumn(view);
    const QStringList lines = ExportedLines(view, folder.File(QStringLiteral("c.csv")));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_FALSE(lines[0].endsWith(u',')) << "no empty column after the last";
    // The header row read as a record.
    const TCSVTable table = LoadCSV(lines, u',', false);
    ASSERT_EQ(table.Rows.size(), 1u);
    QStringList captions;
    for (qsizetype i = 0; i < table.ColumnCount(); ++i) captions << table.Rows[0].Value(i);
    ASSERT_EQ(captions.size(), qsizetype(view.Fields().Count()));
    EXPECT_EQ(QSet<QString>(captions.begin(), captions.end()).size(), captions.size()) << captions.join(u'|').toStdString();
    const QStringList offered = CSVTargetFieldNames(*DB, TCSVImportKind::Contacts);
    TContactFieldList fields(*DB, false);
    for (qsizetype i = 0; i < view.Fields().Count(); ++i) {
        const qint32 id = view.Fields().Get(i)->idField();
        const QString& caption = captions[i];
        SCOPED_TRACE(id);
        if (const TContactField* f = fields.FindField(id); f && id < 90) {
            if (f->GetFieldType() == ftAddress)
                EXPECT_EQ(caption, f->GetAddressName() + u' ' + f->GetName());
            else
                EXPECT_EQ(caption, f->GetName());
            EXPECT_TRUE(offered.contains(caption)) << caption.toStdString();
        }
    }
    // The stock phone fields 50 to 59 have names of their own, not menu texts.
    for (const qint32 id : {50, 56, 57, 59}) {
        const TContactField* f = fields.FindField(id);
        ASSERT_NE(f, nullptr);
        for (const int menu : {300, 306, 307, 309}) EXPECT_NE(f->GetName(), T(menu)) << id;
    }
}

TEST_F(CSVImportTest, contactsWrittenAsDelimitedTextComeBackFieldByFieldWithoutNewFields) {
    vexatest::TempFolder folder;
    const qint64 group = StoredGroup(QStringLiteral("Club"));
    {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        const TContactFieldList& fields = list.Fields();
        for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
            const TContactField* f = fields.Get(i);
            const qint32 id = f->idField();
            if (id >= 90 && id < 99) continue;
            c->SetFieldByID(id, f->GetFieldType() == ftDate ? QStringLiteral("7/4/1990")
                                // Delimited text carries a value's line breaks as CR LF.
                                : id == 99                  ? QStringLiteral("line one\r\nline; two, \"three\"")
                                                            : QStringLiteral("v%1; x, \"y\"").arg(id));
        }
        c->SetFavorite(true);
        c->SetTags(QStringLiteral("Blue, Green"));
        list.Store(false);
        TContactList groups(*DB, true);
        groups.Load(QString::number(group));
        static_cast<TContactGroup*>(groups.Get(0))->AddContacts(QString::number(c->idItem()));
        static_cast<TContactGroup*>(groups.Get(0))->StoreContacts(false);
    }
    TContactView view(*DB, false, false);
    view.Contacts().LoadAll();
    ASSERT_EQ(view.Contacts().Count(), 1);
    ShowEveryContactColumn(view);
    const QStringList lines = ExportedLines(view, folder.File(QStringLiteral("c.csv")));
    const qint64 fieldsBefore = TContactFieldList(*DB, false).Count();

    TCSVImportBatch batch(*DB, TCSVImportKind::Contacts);
    batch.Apply(LoadCSV(lines, u',', true), {}, {});
    ASSERT_EQ(batch.FindDuplicates(), 1);
    batch.ResolveDuplicates(1);
    batch.Store();
    EXPECT_EQ(TContactFieldList(*DB, false).Count(), fieldsBefore) << "no column became a new custom field";

    TContactList live(*DB);
    live.LoadAll();
    ASSERT_EQ(live.Count(), 2);
    TContact* original = live.Get(0);
    TContact* back = live.Get(1);
    if (back->idItem() == view.Contacts().Get(0)->idItem()) std::swap(original, back);
    const TContactFieldList& fields = live.Fields();
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const qint32 id = fields.Get(i)->idField();
        if (id >= 90 && id < 99) continue;
        EXPECT_EQ(back->GetFieldByID(id), original->GetFieldByID(id)) << "field " << id;
    }
    // Both addresses kept apart.
    EXPECT_EQ(back->GetFieldByID(6), QStringLiteral("v6; x, \"y\""));
    EXPECT_EQ(back->GetFieldByID(27), QStringLiteral("v27; x, \"y\""));
    EXPECT_TRUE(back->Favorite());
    EXPECT_EQ(back->GetTags(), original->GetTags());
    EXPECT_EQ(back->GetGroupNames(), QStringLiteral("Club"));
}


// ---- events and to-dos written as delimited text and read back ------------------------------

// The columns a view shows, captioned as the view names them.
void ShowColumns(TView& View, const std::vector<qint32>& Ids) {
    View.Fields().Clear();
    for (const qint32 id : Ids) {
        TField* f = View.Fields().AddNew();
        f->SetidField(id);
        f->SetName(View.GetFieldName(id));
        f->SetVisible(true);
    }
}

// The exported file read as the import dialog reads it: captions from the
// header, the date formats guessed from the values.
void ImportExported(TDB& Db, const QString& File, TCSVImportKind Kind, const TCSVImportTargets& Targets) {
    const QStringList lines = ReadCSVLines(File);
    const TCSVTable table = LoadCSV(lines, DetectDelimiter(lines), true);
    TStringList formats;
    GuessDateTimeFormats(table, formats);
    TCSVImportBatch batch(Db, Kind);
    batch.Apply(table, formats, Targets);
    batch.Store();
}

TEST_F(CSVImportTest, eventsWrittenAsDelimitedTextComeBackWithTheirTimesAllDayEndAndCompletion) {
    vexatest::TempFolder folder;
    const qint32 calendar = Calendar();
    struct TEvent {
        const char* Title;
        TDateTime Start, End;
        bool AllDay;
        int Completion;
        const char* Location;
        const char* Notes = "";
    };
    // A day whose number could be a month too, so a swap of day and month shows.
    const TEvent events[] = {
        {"Meeting", At(2026, 3, 4, 9, 30), At(2026, 3, 4, 11), false, 50, "Room 1"},
        {"Trip", At(2026, 7, 2), At(2026, 7, 6), true, -1, ""},
        // Notes over two lines: the file is still read with its own delimiter.
        {"Late", At(2026, 11, 12, 22), At(2026, 11, 13, 1, 15), false, 100, "Bar; \"Blue\"",
         "First line\r\nSecond & <third>"},
    };
    {
        TTaskList list(*DB);
        for (const TEvent& e : events) {
            TTask* t = list.AddNew();
            t->SetidCalendar(calendar);
            t->SetTitle(QString::fromLatin1(e.Title));
            t->SetStartTime(e.Start);
            t->SetEndTime(e.End);
            t->SetAllDay(e.AllDay);
            t->SetCompletion(e.Completion);
            t->SetLocation(QString::fromLatin1(e.Location));
            t->SetText(QString::fromLatin1(e.Notes));
        }
        list.Store(false, false);
    }
    TTaskView view(*DB);
    view.Tasks().LoadCalendar(calendar);
    ASSERT_EQ(view.Tasks().Count(), 3);
    ShowColumns(view, {206, 204, 205, 207, 211, 299});
    const QString file = folder.File(QStringLiteral("events.csv"));
    ASSERT_EQ(ExportViewCSV(view, view.Tasks(), file, false), 3);
    // Another locale reads the same file the same way.
    SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany)));
    TCSVImportTargets targets;
    targets.idCalendar = calendar;
    ImportExported(*DB, file, TCSVImportKind::Events, targets);
    TTaskList back(*DB);
    back.LoadCalendar(calendar);
    ASSERT_EQ(back.Count(), 6);
    for (const TEvent& e : events) {
        SCOPED_TRACE(e.Title);
        int found = 0;
        for (qsizetype i = 0; i < back.Count(); ++i) {
            TBaseTask* t = back.Get(i);
            if (t->Title() != QString::fromLatin1(e.Title)) continue;
            ++found;
            EXPECT_NEAR(t->StartTime().Value(), e.Start.Value(), 1e-6);
            EXPECT_NEAR(t->EndTime().Value(), e.End.Value(), 1e-6) << "the last day of an all-day event stays";
            EXPECT_EQ(t->GetAllDay(), e.AllDay);
            EXPECT_EQ(t->Completion(), e.Completion);
            EXPECT_EQ(t->Location(), QString::fromLatin1(e.Location));
            EXPECT_EQ(t->Text(), QString::fromLatin1(e.Notes));
        }
        EXPECT_EQ(found, 2);
    }
}

TEST_F(CSVImportTest, toDosWrittenAsDelimitedTextComeBackWithParentCompletionAndDates) {
    vexatest::TempFolder folder;
    const qint32 list = ToDoList();
    {
        TToDoList stored(*DB);
        TToDo* parent = stored.AddNew();
        parent->SetidList(list);
        parent->SetTitle(QStringLiteral("Project"));
        parent->SetStartTime(At(2026, 2, 3, 8));
        parent->SetDueDate(At(2026, 5, 11, 17));
        parent->SetCompletion(50);
        stored.Store(false);
        TToDo* child = stored.AddNew();
        child->SetidList(list);
        child->SetTitle(QStringLiteral("Step"));
        child->SetidParent(parent->idItem());
        child->SetDueDate(At(2026, 5, 9));
        child->SetCompletion(0);
        stored.Store(false);
    }
    TToDoView view(*DB, 3);
    view.ToDos().LoadList(list);
    ASSERT_EQ(view.ToDos().Count(), 2);
    ShowColumns(view, {306, 304, 305, 307, 398});
    const QString file = folder.File(QStringLiteral("todos.csv"));
    ASSERT_EQ(ExportViewCSV(view, view.ToDos(), file, false), 2);
    TCSVImportTargets targets;
    targets.idList = list;
    ImportExported(*DB, file, TCSVImportKind::ToDos, targets);
    TToDoList back(*DB);
    back.LoadList(list);
    ASSERT_EQ(back.Count(), 4);
    TToDo *oldParent = nullptr, *newParent = nullptr, *newChild = nullptr, *oldChild = nullptr;
    for (qsizetype i = 0; i < back.Count(); ++i) {
        auto* t = static_cast<TToDo*>(back.Get(i));
        const bool fresh = t->idItem() != view.ToDos().Get(0)->idItem() && t->idItem() != view.ToDos().Get(1)->idItem();
        if (t->Title() == u"Project") (fresh ? newParent : oldParent) = t;
        else (fresh ? newChild : oldChild) = t;
    }
    ASSERT_TRUE(oldParent && newParent && newChild && oldChild);
    EXPECT_EQ(newChild->idParent(), newParent->idItem()) << "the subtask keeps its parent";
    EXPECT_EQ(newParent->idParent(), 0);
    for (const auto& [o, n] : {std::pair{oldParent, newParent}, std::pair{oldChild, newChild}}) {
        SCOPED_TRACE(o->Title().toStdString());
        EXPECT_EQ(n->Completion(), o->Completion());
        EXPECT_NEAR(n->StartTime().Value(), o->StartTime().Value(), 1e-6);
        EXPECT_NEAR(n->GetDueDate().Value(), o->GetDueDate().Value(), 1e-6);
    }
}

} // namespace
