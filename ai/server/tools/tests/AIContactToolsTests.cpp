// The contact tools: the natural order, group paths and the card's size
// budget on their own, then search_contacts and get_contact run through the
// pipeline on an embedded database as the AI user.
#include "AIToolFixture.h"

#include "ai/server/tools/AIContactCard.h"
#include "ai/server/tools/AIContactGroups.h"
#include "ai/server/tools/AIContactTools.h"
#include "ai/server/tools/AINaturalOrder.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "ai/server/AIToolText.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace vexatest;

// EXPECT_EQ checks the value itself, so the comparison must answer exactly -1, 0 or 1, not just
// the right sign. The first run of digits with differing values decides: "10" comes after "9z"
// because 10 is greater than 9, whatever follows. Equal values let the comparison go on, so
// "a007b" and "a7c" are settled by b and c. Only when nothing else differs do the raw texts
// decide, where "a007" comes first because '0' is below '7'.
TEST(AINaturalOrder, comparesDigitRunsAsNumbersAndKeepsCase) {
    const struct {
        const char* A;
        const char* B;
        int Expected;
    } Cases[] = {
        {"Team 9", "Team 10", -1},
        {"Team 10", "Team 9", 1},
        {"Team 10", "Team 10", 0},
        {"a2b", "a10a", -1},
        {"a007", "a7", -1},   // same number: the whole texts decide
        {"a7", "a007", 1},
        {"a007b", "a7c", -1}, // same number, then the rest decides
        {"B", "a", -1},       // no case folding
        {"a", "B", 1},
        {"abc", "abcd", -1},  // the one with less left comes first
        {"x1", "x", 1},
        {"", "", 0},
        {"", "a", -1},
        {"10", "9z", 1},
        {"0", "00", -1},
        {"Item 2 of 3", "Item 2 of 12", -1},
        {"99999999999999999999", "100000000000000000000", -1}, // longer than any integer type
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(AINaturalCompare(QString::fromUtf8(C.A), QString::fromUtf8(C.B)), C.Expected)
            << C.A << " vs " << C.B;
    }
}

// Each node is given as id, parent id and name, and the answer holds one path per node in the
// order of the input. The walk goes from the node up through its parents. It ends at parent 0, at
// a parent that is not in the list (99 for "Orphan") and at a node already passed: from "Ping" it
// reaches "Pong", whose parent is "Ping" again, so the path is "Pong/Ping". Without that last stop
// nodes 4, 5 and 6 would loop forever.
TEST(AIContactGroupPaths, walkUpToTheTopAndStopAtACycle) {
    const std::vector<TAIContactGroupNode> Nodes = {
        {1, 0, "Clients"}, {2, 1, "Work"},  {3, 2, "2026"}, {4, 5, "Ping"},
        {5, 4, "Pong"},    {6, 6, "Self"}, {7, 99, "Orphan"},
    };
    // The parentheses around the list are needed: the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at the commas.
    EXPECT_EQ(AIContactGroupPaths(Nodes),
              (QStringList{"Clients", "Clients/Work", "Clients/Work/2026", "Pong/Ping", "Ping/Pong", "Self", "Orphan"}));
}

namespace {

// A text added here must be counted in SampleSpent as well, or the exact limits tested with the
// notes shift.
TAIContactCard SampleCard() {
    TAIContactCard C;
    C.DisplayName = "Ann Lee";
    C.FirstName = "Ann";
    C.LastName = "Lee";
    C.EMails = {{"E-mail", "ann@example.org", 5}};
    C.Phones = {{"Mobile", "+1 555", 3}};
    C.Tags = {"friends"};
    C.GroupPaths = {"Clients/Work"};
    C.GroupIds = {900};
    return C;
}

// The code points the sample spends before its notes.
qsizetype SampleSpent() {
    const TAIContactCard C = SampleCard();
    qsizetype N = C.DisplayName.size() + C.FirstName.size() + C.LastName.size();
    for (const auto* P : {&C.EMails, &C.Phones})
        for (const auto& Pair : *P) N += Pair.Label.size() + Pair.Value.size();
    // Joining with an empty separator adds up the texts alone; the budget charges nothing for what
    // stands between two tags or paths.
    return N + C.Tags.join("").size() + C.GroupPaths.join("").size();
}

} // namespace

// The limit counts code points, and a cut must not leave half of a surrogate pair. In the first
// case the notes are Left code points but Left + 1 UTF-16 units, so counting units would cut them
// by mistake. In the third, Left letters use up the budget and the whole smile goes, not just its
// second unit.
TEST(AIContactCardTrim, theNotesTakeWhatTheBudgetLeaves) {
    const QString Smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one code point, two UTF-16 units
    // This is what remains for the notes under the default budget, the one TrimContactCard uses
    // below when it gets no second argument.
    const qsizetype Left = AIContactCardBudget - SampleSpent();
    const struct {
        const char* Name;
        QString Notes;
        bool Truncated;
        QString Kept;
    } Cases[] = {
        {"fits exactly with a pair at the end", QString(Left - 1, u'x') + Smile, false, QString(Left - 1, u'x') + Smile},
        {"one code point over", QString(Left - 1, u'x') + Smile + u'y', true, QString(Left - 1, u'x') + Smile},
        {"the pair straddles the end", QString(Left, u'x') + Smile, true, QString(Left, u'x')},
        {"the pair would be the last one kept", QString(Left - 1, u'x') + Smile + Smile, true,
         QString(Left - 1, u'x') + Smile},
    };
    for (const auto& C : Cases) {
        // Trimming changes the card in place, so each case starts from a new one.
        TAIContactCard Card = SampleCard();
        Card.Notes = C.Notes;
        TrimContactCard(Card);
        EXPECT_EQ(Card.Truncated, C.Truncated) << C.Name;
        EXPECT_EQ(Card.Notes, C.Kept) << C.Name;
        // The notes are paid for last, so a card that is too long only because of them keeps its
        // names, mail and groups untouched.
        EXPECT_EQ(Card.DisplayName, "Ann Lee") << C.Name;
        EXPECT_EQ(Card.EMails.size(), 1u) << C.Name;
        EXPECT_EQ(Card.GroupIds, std::vector<qint64>{900}) << C.Name;
    }
}

// The budget given is 18: the three names take 7 + 3 + 3 = 13, which leaves 5 of the 20 letters of
// the organization. After that nothing is left, and mails, phones and addresses must go as whole
// entries instead of staying behind with empty texts.
TEST(AIContactCardTrim, textsAfterTheCutAreDroppedWithWhatTheyBelongTo) {
    TAIContactCard Card = SampleCard();
    Card.Organization = QString(20, u'o');
    TAIContactAddress A;
    A.HeadId = 6;
    A.Label = "Home";
    A.City = "Oslo";
    Card.Addresses = {A};
    // The budget ends inside the organization: everything after it goes.
    TrimContactCard(Card, 7 + 3 + 3 + 5);
    EXPECT_TRUE(Card.Truncated);
    EXPECT_EQ(Card.Organization, "ooooo");
    EXPECT_TRUE(Card.EMails.empty());
    EXPECT_TRUE(Card.Phones.empty());
    EXPECT_TRUE(Card.Addresses.empty());
    EXPECT_TRUE(Card.Tags.isEmpty());
    EXPECT_TRUE(Card.GroupPaths.isEmpty());
    // The ids have no length to charge, yet they go together with the paths, so a trimmed card
    // does not carry ids of groups it no longer shows.
    EXPECT_TRUE(Card.GroupIds.empty());
}

namespace {

// The fixture runs the contact tools with fixed date formats and offers helpers that store
// contacts, groups and custom fields directly, without going through the tools under test.
class AIContactToolsTest : public AIToolTest {
protected:
    // The date formats are reached through free functions and so outlive a single test. They are
    // copied before the change and put back in TearDown. The tests depend on day before month:
    // "17/05" has to read as 17 May, and "24/12/1990" would be no date with the month first.
    void SetUp() override {
        AIToolTest::SetUp();
        FOldFormat = *FormatSettings();
        TFormatSettings Fs = FOldFormat;
        Fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        // Dates without a year have a format of their own; the value "17/05" in the card test
        // relies on it.
        Fs.NoYearFormat = QStringLiteral("dd/mm");
        Fs.DateSeparator = QLatin1Char('/');
        SetFormatSettings(Fs);
        AIToolContactsAdd(*Catalog, [this](const QString& Line) { Lines << Line; });
    }
    void TearDown() override {
        SetFormatSettings(FOldFormat);
        AIToolTest::TearDown();
    }

    // A contact stored by the owner; values by field id.
    qint64 NewContact(const std::vector<std::pair<qint32, QString>>& Values, bool Collected = false,
                      qint32 Account = 1) {
        // The second argument chooses between contacts (false) and groups (true, as in NewGroup);
        // the third makes the new contact a collected one.
        TContactList List(*DB, false, Collected);
        TContact* C = List.AddNew();
        for (const auto& [Id, Value] : Values) C->SetFieldByID(Id, Value);
        C->SetidAccount(Account);
        C->Store(false);
        return C->idItem();
    }
    // Parent 0 means a group at the top level, and the parent is then not set at all. Members are
    // contact ids written as text, so the contacts have to be stored before the group.
    qint64 NewGroup(const QString& Name, qint64 Parent = 0, const QStringList& Members = {}, qint32 Account = 1) {
        TContactList List(*DB, true);
        // The cast is unchecked. It holds only because the list was opened with true and therefore
        // makes groups.
        auto* G = static_cast<TContactGroup*>(List.AddNew());
        G->SetFieldByID(80, Name);
        G->SetidAccount(Account);
        if (Parent) G->SetidParent(Parent);
        for (const QString& M : Members) G->AddContact(M);
        G->Store(false);
        return G->idItem();
    }
    // A custom field of the contacts, enabled; answers its id.
    qint32 NewField(const QString& Name, TFieldType Type) {
        TContactFieldList Fields(*DB, false);
        const qsizetype At = Fields.AddField(Name, Type);
        Fields.Store(false);
        return Fields.Get(At)->idField();
    }
    // The access masks are written straight into the table. The tests use this to take a contact
    // out of the AI user's sight after it was stored.
    void MakePrivate(qint64 Id) {
        Exec(QStringLiteral("update CONTACTS set READACCESS = 1, WRITEACCESS = 1 where IDCONTACT = %1").arg(Id));
    }
    static QString Id(qint64 V) { return QString::number(V); }
    // The returned ids of a journal line "tool code [ids] [created]".
    static QSet<QString> ReturnedSet(const QString& Row) {
        // Both searches find the first bracket of their kind, so only the first list of the row is
        // read: a row ending in "[12,7] [9]" gives 12 and 7. Being a set, the result says nothing
        // about the order of the ids or about repeats.
        const qsizetype From = Row.indexOf(u'[') + 1;
        // Without SkipEmptyParts an empty pair of brackets would give a set holding one empty text
        // instead of an empty set.
        const QStringList Ids = Row.mid(From, Row.indexOf(u']') - From).split(u',', Qt::SkipEmptyParts);
        return QSet<QString>(Ids.begin(), Ids.end());
    }
    // The names keep the order of the answer, so comparing the list checks the sorting along with
    // the matches.
    static QStringList Names(const QJsonObject& R) {
        QStringList L;
        for (const QJsonValue& V : R.value("contacts").toArray()) L << V.toObject().value("display_name").toString();
        return L;
    }

    TFormatSettings FOldFormat;
};

} // namespace

// Several cases break two rules at once and so fix which check comes first: a blank query together
// with group_id and scope collected reports the scope, not the query. A missing query and an empty
// one get different messages. The account id 4294967296 is 2^32, one past what 32 bits hold; it
// has to be reported as unknown and not be cut down to a smaller number.
TEST_F(AIContactToolsTest, argumentChecksComeFirstAndInOrder) {
    // A contact's id is a well-formed id of an existing record but names no group, which is what
    // the last case needs.
    const qint64 Ann = NewContact({{1, "Ann"}});
    const struct {
        QJsonObject Params;
        // A null pointer means that only the code invalid_params is compared and the wording is
        // left open.
        const char* Error;
    } Cases[] = {
        {{{"query", "a"}, {"scope", "all"}, {"account_id", "1"}},
         "invalid_params Invalid parameters: account_id and group_id need scope contacts."},
        {{{"query", " "}, {"scope", "collected"}, {"group_id", "1"}},
         "invalid_params Invalid parameters: account_id and group_id need scope contacts."},
        {{{"query", "  \t "}, {"scope", "all"}}, "invalid_params Invalid parameters: query must not be empty."},
        {{{"query", ""}}, "invalid_params Invalid parameters: query must not be empty."},
        {{}, "invalid_params Invalid parameters: query is required without account_id, group_id or scope collected."},
        {{{"scope", "all"}},
         "invalid_params Invalid parameters: query is required without account_id, group_id or scope collected."},
        {{{"query", 5}}, "invalid_params Invalid parameters: query must be a string."},
        {{{"query", "a"}, {"scope", "everything"}},
         "invalid_params Invalid parameters: scope must be one of: contacts, collected, all."},
        {{{"query", "a"}, {"limit", 101}}, nullptr},
        {{{"account_id", "01"}}, nullptr},
        {{{"account_id", "4294967296"}}, "not_found No such account."},
        {{{"account_id", "77"}}, "not_found No such account."},
        {{{"group_id", Id(Ann)}}, "not_found No such contact group."},
    };
    for (const auto& C : Cases) {
        const TAIToolOutcome O = Call("search_contacts", C.Params);
        const QString Doc = QString::fromUtf8(QJsonDocument(C.Params).toJson(QJsonDocument::Compact));
        if (C.Error)
            EXPECT_EQ(ErrorOf(O), QString::fromUtf8(C.Error)) << Doc.toStdString();
        else
            EXPECT_EQ(O.ErrorCode, "invalid_params") << Doc.toStdString();
    }
    // Whatever rows the refused calls leave in the journal, none may be marked as a success.
    for (const QString& Row : JournalLines()) EXPECT_FALSE(Row.contains(" ok ")) << Row.toStdString();
}

// The private contact and the collected one both have the first name Ann, so a search for "ann"
// that answers just "Ann Lee" also shows that the default scope leaves both out.
TEST_F(AIContactToolsTest, searchFindsByEveryValueAndSortsByDisplayName) {
    const qint32 PrivateMail = NewField("Private mail", ftInternet);
    const qint32 Shoe = NewField("Shoe size", ftText);
    // The organization makes the query "c" find this contact: the letter stands inside "Acme", so
    // a match need not begin a word. The lower-case name is there for the order, since by raw
    // character codes "Cara" would come before "bob".
    const qint64 Bob = NewContact({{1, "bob"}, {2, "Stone"}, {21, "Acme"}, {3, "+47 123"}});
    const qint64 Ann = NewContact({{1, "Ann"}, {2, "Lee"}, {PrivateMail, "Ann Lee <ann@example.org>"}, {Shoe, "38"}});
    const qint64 Cara = NewContact({{21, "Cara Corp"}, {8, "Bergen"}});
    const qint64 Secret = NewContact({{1, "Ann"}, {2, "Hidden"}});
    MakePrivate(Secret);
    NewContact({{1, "Ann"}, {2, "Collected"}, {5, "ann@collected.org"}}, true);

    const struct {
        const char* Query;
        QStringList Names;
    } Cases[] = {
        {"ann", {"Ann Lee"}},
        {"LEE  ANN", {"Ann Lee"}},   // last and first name in either order
        {"ann@example", {"Ann Lee"}}, // a custom internet field holding an address
        {"38", {"Ann Lee"}},
        {"bergen", {"Cara Corp"}},   // an address part; the organization names the contact
        {"+47", {"bob Stone"}},
        {"c", {"bob Stone", "Cara Corp"}}, // lower-cased order: "bob" before "Cara"
        {"Hidden", {}},
        {"Private mail", {}},        // labels are not searched
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Names(Result("search_contacts", {{"query", C.Query}})), C.Names) << C.Query;

    const QJsonObject R = Result("search_contacts", {{"query", "ann"}});
    const QJsonObject Rec = R.value("contacts").toArray().at(0).toObject();
    EXPECT_EQ(Rec.value("id").toString(), Id(Ann));
    // A custom internet field that holds a mail address is listed among the emails, with the name
    // before the address kept.
    EXPECT_EQ(Strings(Rec.value("emails")), QStringList{"Ann Lee <ann@example.org>"});
    // This passes for an empty array as well as for a missing one. The contains checks below are
    // stricter: those keys must not be there at all.
    EXPECT_TRUE(Rec.value("phones").toArray().isEmpty());
    EXPECT_FALSE(Rec.contains("organization"));
    EXPECT_FALSE(Rec.contains("collected"));
    EXPECT_EQ(R.value("total_found").toInt(), 1);

    // The limit cuts the list after sorting, and total_found still counts the matches before the
    // cut: "Ann Collected" comes before "Ann Lee", one is returned and two are reported.
    const QJsonObject All = Result("search_contacts", {{"query", "ann"}, {"scope", "all"}, {"limit", 1}});
    EXPECT_EQ(Names(All), QStringList{"Ann Collected"});
    EXPECT_EQ(All.value("total_found").toInt(), 2);
    EXPECT_TRUE(All.value("contacts").toArray().at(0).toObject().value("collected").toBool());
    // NewContact gave this contact account 1, but a collected contact is shown without an account.
    EXPECT_FALSE(All.value("contacts").toArray().at(0).toObject().contains("account"));

    const QJsonObject Collected = Result("search_contacts", {{"scope", "collected"}});
    EXPECT_EQ(Names(Collected), QStringList{"Ann Collected"});
    const QJsonObject None = Result("search_contacts", {{"query", "zzz"}, {"scope", "all"}});
    EXPECT_EQ(None.value("message").toString(), "No records found: no contacts match query \"zzz\", scope \"all\".");
    // An empty result still has to carry the array, so a caller can read it without a special
    // case.
    EXPECT_TRUE(None.value("contacts").isArray());
    (void)Bob;
    (void)Cara;
}

// "Cid" is in account 1 and in no group, so it would show up if a filter were ignored.
TEST_F(AIContactToolsTest, searchByAccountAndGroup) {
    Exec(QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (2, 'Work', current_timestamp)"));
    Exec(QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (3, 'Club', current_timestamp)"));
    const qint64 Ann = NewContact({{1, "Ann"}}, false, 2);
    const qint64 Bob = NewContact({{1, "Bob"}}, false, 2);
    NewContact({{1, "Cid"}});
    const qint64 Clients = NewGroup("Clients", 0, {}, 2);
    const qint64 Work = NewGroup("Work", Clients, {Id(Bob)}, 2);
    // An account that only a group uses is an account of the contacts too.
    NewGroup("Chess", 0, {}, 3);

    const QJsonObject ByAccount = Result("search_contacts", {{"account_id", "2"}});
    EXPECT_EQ(Names(ByAccount), (QStringList{"Ann", "Bob"}));
    EXPECT_EQ(ByAccount.value("contacts").toArray().at(0).toObject().value("account").toString(), "Work");
    // An account without matching contacts is an empty result that gives the account's name, not
    // the "No such account" error that an unknown id gets.
    EXPECT_EQ(Result("search_contacts", {{"account_id", "3"}}).value("message").toString(),
              "No records found: no contacts match account \"Club\".");

    // A blank query counts as no query here because the group already narrows the search. Without
    // such a criterion the same text is refused.
    const QJsonObject ByGroup = Result("search_contacts", {{"group_id", Id(Work)}, {"query", "  "}});
    EXPECT_EQ(Names(ByGroup), QStringList{"Bob"});
    const QJsonObject Empty = Result("search_contacts", {{"group_id", Id(Work)}, {"query", "Ann"}});
    EXPECT_EQ(Empty.value("message").toString(), "No records found: no contacts match query \"Ann\", group \"Clients/Work\".");
    // The journal names every record and every account or group the answers named.
    const QStringList Rows = JournalLines();
    // The rows are read by position below, one for each of the four calls above in their order, so
    // another call in between would shift them. The assertion stops the test before an index can
    // run past the end.
    ASSERT_EQ(Rows.size(), 4);
    EXPECT_EQ(ReturnedSet(Rows[0]), (QSet<QString>{Id(Ann), Id(Bob), "2"}));
    // The group that was asked for is listed beside the contact and its account, but its parent
    // "Clients" is not, although the path of the group names it.
    EXPECT_EQ(ReturnedSet(Rows[2]), (QSet<QString>{Id(Bob), Id(Work), "2"}));
}

TEST_F(AIContactToolsTest, getContactShowsTheWholeCard) {
    Exec(QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (2, 'Work', current_timestamp)"));
    const qint32 PrivateMail = NewField("Private mail", ftInternet);
    const qint32 Blog = NewField("Blog", ftInternet);
    const qint32 Wedding = NewField("Wedding", ftDate);
    const qint32 Shoe = NewField("Shoe size", ftText);
    // What comes back below shows where the numbers lead: 16 is read as middle_name, 21 as
    // organization, 6 and 7 as street and city, and 99 as notes.
    const qint64 Ann = NewContact({{1, "Ann"},
                                   {16, "Maria"},
                                   {2, "Lee"},
                                   {21, "Acme"},
                                   {5, "ann@acme.org"},
                                   {PrivateMail, "Ann <ann@home.org>"},
                                   {Blog, "blog.example.org"},
                                   {Wedding, "17/05"},
                                   {Shoe, "38"},
                                   {6, "Main St 1"},
                                   {7, "Oslo"},
                                   {99, "Met at the fair."}},
                                  false, 2);
    const qint64 Clients = NewGroup("Clients", 0, {}, 2);
    // "Team 10" is stored before "Team 9" on purpose. Neither the order of creation nor a plain
    // text comparison would put 9 first; only the natural order does.
    const qint64 Team10 = NewGroup("Team 10", Clients, {Id(Ann)}, 2);
    const qint64 Team9 = NewGroup("Team 9", Clients, {Id(Ann)}, 2);
    // A group Ann is not in: it must not appear on her card.
    NewGroup("Other", 0, {});

    const QJsonObject R = Result("get_contact", {{"id", Id(Ann)}});
    EXPECT_EQ(R.value("id").toString(), Id(Ann));
    EXPECT_EQ(R.value("display_name").toString(), "Ann Maria Lee");
    EXPECT_EQ(R.value("middle_name").toString(), "Maria");
    EXPECT_EQ(R.value("organization").toString(), "Acme");
    QStringList Mails;
    for (const QJsonValue& V : R.value("emails").toArray()) Mails << V.toObject().value("value").toString();
    // The field with a fixed id comes before the custom one. "Blog" has the same field type as
    // "Private mail" but holds no mail address, so it is found under websites.
    EXPECT_EQ(Mails, (QStringList{"ann@acme.org", "Ann <ann@home.org>"}));
    EXPECT_EQ(R.value("websites").toArray().at(0).toObject().value("value").toString(), "blog.example.org");
    // A date without a year is written with two hyphens in its place: "17/05" becomes "--05-17".
    EXPECT_EQ(R.value("dates").toArray().at(0).toObject().value("value").toString(), "--05-17");
    EXPECT_EQ(R.value("dates").toArray().at(0).toObject().value("label").toString(), "Wedding");
    const QJsonObject Custom = R.value("custom_fields").toArray().at(0).toObject();
    EXPECT_EQ(Custom.value("name").toString(), "Shoe size");
    EXPECT_EQ(Custom.value("value").toString(), "38");
    const QJsonObject Address = R.value("addresses").toArray().at(0).toObject();
    EXPECT_EQ(Address.value("street").toString(), "Main St 1");
    EXPECT_EQ(Address.value("city").toString(), "Oslo");
    EXPECT_FALSE(Address.contains("country"));
    EXPECT_EQ(R.value("account").toString(), "Work");
    EXPECT_EQ(Strings(R.value("groups")), (QStringList{"Clients/Team 9", "Clients/Team 10"}));
    EXPECT_EQ(R.value("notes").toString(), "Met at the fair.");
    EXPECT_TRUE(R.contains("last_changed"));
    EXPECT_FALSE(R.contains("collected"));
    EXPECT_FALSE(R.contains("truncated"));
    const QString Returned = JournalLines().at(0);
    // A card that shows a group's path must leave that group's id in the journal.
    for (const qint64 G : {Team9, Team10}) EXPECT_TRUE(Returned.contains(Id(G))) << Returned.toStdString();
}

TEST_F(AIContactToolsTest, getContactEdges) {
    // The contact has no name of its own, so the display name falls back to the SUBJECT column,
    // which the next statement fills directly.
    const qint64 Subject = NewContact({{19, ""}});
    Exec(QStringLiteral("update CONTACTS set SUBJECT = 'Front desk' where IDCONTACT = %1").arg(Subject));
    const qint64 Collected = NewContact({{1, "Ann"}, {5, "ann@collected.org"}}, true);
    const qint64 Secret = NewContact({{1, "Sam"}});
    MakePrivate(Secret);
    // Names in Han characters are joined with the family name first and no space; the katakana
    // name in the next line also starts with the family name but keeps a space.
    const qint64 Taro = NewContact({{1, "太郎"}, {2, "山田"}});
    const qint64 Kana = NewContact({{1, "タロウ"}, {2, "ヤマダ"}});
    const qint64 Long = NewContact({{1, "Liz"}, {99, QString(60000, u'n')}});
    // The collected contact is put into a group so that the missing "groups" below comes from its
    // being collected, not from its having none.
    NewGroup("Everyone", 0, {Id(Collected)});

    EXPECT_EQ(Result("get_contact", {{"id", Id(Subject)}}).value("display_name").toString(), "Front desk");
    EXPECT_EQ(Result("get_contact", {{"id", Id(Taro)}}).value("display_name").toString(), "山田太郎");
    EXPECT_EQ(Result("get_contact", {{"id", Id(Kana)}}).value("display_name").toString(), "ヤマダ タロウ");
    const QJsonObject C = Result("get_contact", {{"id", Id(Collected)}});
    EXPECT_TRUE(C.value("collected").toBool());
    EXPECT_FALSE(C.contains("account"));
    EXPECT_FALSE(C.contains("groups"));
    const QJsonObject L = Result("get_contact", {{"id", Id(Long)}});
    // "Liz" is charged twice, as display name and as first name, which leaves the budget less 6
    // for the 60000 letters of notes.
    EXPECT_EQ(L.value("notes").toString().size(), AIContactCardBudget - 3 - 3);
    EXPECT_EQ(L.value("first_name").toString(), "Liz");
    EXPECT_TRUE(L.value("truncated").toBool());

    const struct {
        QJsonObject Params;
        const char* Error;
    } Errors[] = {
        {{{"id", Id(Secret)}}, "not_found No such contact."},
        {{{"id", "999999"}}, "not_found No such contact."},
        {{}, "invalid_params Invalid parameters: id is required."},
    };
    for (const auto& E : Errors) EXPECT_EQ(ErrorOf(Call("get_contact", E.Params)), QString::fromUtf8(E.Error));
}

// The expected value is whatever TagTextToPlain makes of the same text, so the two functions must
// agree even on odd input: unquoted or extra attributes, a '>' inside quotes, a tag that is never
// closed, a null string.
TEST(AIContactPlainValue, readsWhatTheTagParserReads) {
    const QString Cases[] = {
        PlainTextToHTML(QStringLiteral("ann@example.org")),
        PlainTextToHTML(QStringLiteral("see https://x.invalid/a?b=1&c=2 and www.example.org, now")),
        PlainTextToHTML(QStringLiteral("a < b & c > d")),
        PlainTextToHTML(QStringLiteral("M\u00fcller  &  S\u00f6hne <info@m\u00fcller.invalid>")),
        QStringLiteral("<b>bold</b> text"),
        QStringLiteral("a &amp; b"),
        QStringLiteral("<a href=\"x\">x</a><br>y"),
        QStringLiteral("<A HREF=x>X</A> tail"),
        QStringLiteral("<A HREF=\"x\">X</A> tail"),
        QStringLiteral("<a  href=\"x\">X</a>"),
        QStringLiteral("<a href=\"x\" title=\"t\">X</a>"),
        QStringLiteral("<a href=\"x\">X</a >"),
        QStringLiteral("<a href='x>y'>x</a>"),
        QStringLiteral("<abbr>x</abbr>"),
        QStringLiteral("<a>x</a>"),
        QStringLiteral("x > y"),
        QStringLiteral("open <a href=\"x\""),
        QStringLiteral("plain text"),
        QString(),
    };
    for (const QString& C : Cases) EXPECT_EQ(AIContactPlainValue(C), TagTextToPlain(C)) << C.toStdString();
}

// The quick look may let through a contact that does not match, but must not drop one that does.
// The test therefore runs both checks on every pair of query and contact, and then makes sure that
// the quick look still drops enough to be of use.
TEST_F(AIContactToolsTest, theQuickLookNeverDropsAContactTheCardMatches) {
    const qint32 Member = NewField("Member", ftYesNo);
    {
        TContactFieldList Fields(*DB, false);
        for (qsizetype I = 0; I < Fields.Count(); ++I)
            if (Fields.Get(I)->idField() == Member) Fields.Get(I)->SetValues({QStringLiteral(" Yes "), QStringLiteral("No")});
        Fields.Store(false);
    }
    const qint32 Sizes = NewField("Sizes", ftCheckList);
    {
        TContactFieldList Fields(*DB, false);
        for (qsizetype I = 0; I < Fields.Count(); ++I)
            if (Fields.Get(I)->idField() == Sizes) Fields.Get(I)->SetValues({QStringLiteral("S"), QStringLiteral("M")});
        Fields.Store(false);
    }
    const qint32 Wedding = NewField("Wedding", ftDate);
    const qint32 Web = NewField("Web", ftInternet);
    const qint32 Likes = NewField("Likes", ftCheckBox);
    const qint32 Kind = NewField("Kind", ftComboBox);
    NewContact({{1, "Ann"}, {2, "Lee"}, {5, "ann@example.org"}, {3, "+47  555 12"}, {21, "Lee & Sons"}});
    NewContact({{1, "J\u00fcrgen"}, {2, "M\u00fcller"}, {99, "Notes with <angle> brackets"}});
    NewContact({{1, "\u592a\u90ce"}, {2, "\u5c71\u7530"}});
    NewContact({{21, "Only Corp"}, {8, "Bergen"}, {Kind, "Friend"}});
    NewContact({{77, "Display Given"}, {1, "Hidden"}, {16, "Middle"}});
    // Dates are stored as day, month, year but found in the ISO form: 24/12/1990 answers to "1990"
    // and "-12-24", and 01/05/2020 to "2020-05".
    NewContact({{15, "24/12/1990"}, {Wedding, "01/05/2020"}, {Member, " Yes "}, {Likes, "1"}});
    NewContact({{Sizes, "S"}, {99, "Nick  Name"}, {Web, "https://x.invalid/a?b=1&c=2"}});
    Exec(QStringLiteral("update CONTACTS set TAGS = ' friends , climbing club' where TAGS is null or TAGS = ''"));

    const QStringList Queries = {
        "ann", "lee ann", "ann lee", "lee & sons", "ann@example.org", "mailto", "+47 555", "555 12", "j\u00fcrgen",
        "M\u00dcLLER", "j\u00fcrgen m\u00fcller", "<angle>", "\u5c71\u7530", "\u5c71\u7530\u592a\u90ce", "only corp",
        "bergen", "friend", "display given", "hidden middle", "1990", "-12-24", "2020-05", "yes", "member",
        GetLangStrItem(27, 0), "s", "nick name", "x.invalid/a?b=1&c=2", "climbing club", "friends", "no such person",
    };
    qint64 Dropped = 0;
    QStringList Unmatched;
    for (const QString& Q : Queries) {
        bool Any = false;
        // The list is loaded anew for each query. Cards built for the query before may have
        // unpacked values, and the quick look has to be tried on contacts as they come from the
        // database.
        TContactList List(*DB);
        List.LoadAll();
        const std::vector<TAIContactFieldSlot> Order = FieldOrder(List);
        TAIContactQuickMatch Quick(AICollapseSpaces(Q), Order);
        for (qsizetype I = 0; I < List.Count(); ++I) {
            TContact& C = *List.Get(I);
            // The quick look comes first: the card may unpack the values.
            const bool May = Quick.MayMatch(C);
            const bool Matches = ContactMatches(AICollapseSpaces(Q), BuildContactCard(C, Order));
            // Only one direction is demanded. Letting a contact through in vain costs the building
            // of a card; dropping a match would lose a result.
            EXPECT_TRUE(May || !Matches) << Q.toStdString() << " / " << C.Subject().toStdString();
            Dropped += !May;
            Any = Any || Matches;
        }
        // Queries without any match are collected because for them the check above cannot fail.
        // Comparing the list below keeps the other queries meaningful.
        if (!Any) Unmatched << Q;
    }
    // Every query is some card's but a link's address, names the card does
    // not make (a display name is given), a field's label and the last one.
    EXPECT_EQ(Unmatched, (QStringList{"mailto", "hidden middle", "member", "no such person"}))
        << Unmatched.join(u'|').toStdString();
    // And it does leave most contacts out: every query misses most of them.
    EXPECT_GT(Dropped, qint64(Queries.size()) * 3);
    TContactList List(*DB);
    List.LoadAll();
    TAIContactQuickMatch Quick(QStringLiteral("no such person"), FieldOrder(List));
    for (qsizetype I = 0; I < List.Count(); ++I) {
        // Only a value the quick look cannot show (the check list) lets a
        // contact through.
        const bool May = Quick.MayMatch(*List.Get(I));
        // The contact with the check list is recognized by its notes, field 99, which begin with
        // "Nick".
        EXPECT_EQ(May, List.Get(I)->GetFieldByID(99).startsWith("Nick")) << I;
    }
}
