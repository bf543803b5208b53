// vCard files on the program database: the import (duplicate choices, one
// transaction, bad and large files, a file handed to the program), the
// export and the cards as mail attachments, and a file carried into a
// second database.
#include "exchange/import/vcard/VCardFiles.h"

#include "core/db/DB.h"
#include "core/formats/VCardContact.h"
#include "core/formats/VCardMapping.h"
#include "core/formats/tests/VCardDBFixture.h"
#include "core/formats/tests/VCardDocumentChecks.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "exchange/import/tests/DuplicateChoiceAnswerer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <optional>

namespace {

// The vCard database with stored contacts, cards as text and the two
// contact lists an import changes (the live contacts and the trash).
class VCardFileTest : public vexatest::VCardDBTest {
protected:
    // The current texts are read through GetLangStr before SetLangTexts hands over the new table,
    // so the numbers listed here keep their wording next to the texts of the duplicates choice.
    void SetUp() override {
        VCardDBTest::SetUp();
        TLangTexts texts;
        for (const int id : {179, 83, 1010, 1020, 1704, 1745, 1706}) texts.insert(id, GetLangStr(id));
        AddDuplicateChoiceTexts(texts);
        SetLangTexts(texts);
    }
    // The option names are checked only if a test really answered a choice; a test without
    // duplicates passes through. Their order is what gives the choice numbers in the tests their
    // meaning: 0 skips, 1 imports all, 2 updates. The answerer goes before the base class takes
    // the database down.
    void TearDown() override {
        const QStringList options{QStringLiteral("Skip"), QStringLiteral("Import all"), QStringLiteral("Update")};
        if (FChoices && FChoices->Answered() > 0) EXPECT_EQ(FChoices->Options(), options);
        FChoices.reset();
        VCardDBTest::TearDown();
    }
    // Answers each duplicates choice in its own window (see
    // TDuplicateChoiceAnswerer).
    void AnswerDuplicateChoice(std::function<bool(int Pairs, int& Choice)> Answer) {
        // A second call within one test keeps the answerer and swaps only its answer, so tests
        // that import in a loop can set a new lambda for each run.
        if (FChoices)
            FChoices->SetAnswer(std::move(Answer));
        else
            FChoices.emplace(std::move(Answer));
    }
    // Empty until a test first calls AnswerDuplicateChoice.
    std::optional<TDuplicateChoiceAnswerer> FChoices;

    // Stores one contact through a list of its own and returns only its id, because the TContact
    // pointer belongs to that local list. Tests load the contact again by this id. Phone goes to
    // field 4, the same field that the TYPE=HOME number of Card reaches, so a stored contact and a
    // card can be made to agree exactly.
    qint64 StoredContact(const QString& First, const QString& Last, const QString& Company,
                         const QString& Phone = QString(), const QString& Notes = QString()) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, First);
        c->SetFieldByID(2, Last);
        c->SetFieldByID(21, Company);
        c->SetFieldByID(4, Phone);
        c->SetFieldByID(99, Notes);
        list.Store(false);
        return c->idItem();
    }
    // Builds one vCard 3.0 text with CRLF line ends. An empty company, phone or note leaves its
    // whole line out. The values go in unescaped, so a comma, semicolon or line break in an
    // argument would alter the structure of the card. N takes the last name first while FN reads
    // first then last: Card("Ann", "Same", ...) gives "N:Same;Ann;;;" and "FN:Ann Same".
    static QString Card(const QString& First, const QString& Last, const QString& Company,
                        const QString& Phone = QString(), const QString& Notes = QString()) {
        QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1;%2;;;\r\nFN:%2 %1\r\n").arg(Last, First);
        if (!Company.isEmpty()) text += QStringLiteral("ORG:%1\r\n").arg(Company);
        if (!Phone.isEmpty()) text += QStringLiteral("TEL;TYPE=HOME:%1\r\n").arg(Phone);
        if (!Notes.isEmpty()) text += QStringLiteral("NOTE:%1\r\n").arg(Notes);
        return text + QStringLiteral("END:VCARD\r\n");
    }
    // Reads the live contacts afresh on each call, so a test sees what the import stored and not
    // what an older list still holds in memory. The caller must keep the returned list for as long
    // as it uses contacts taken from it with Get.
    std::unique_ptr<TContactList> Live() {
        auto list = std::make_unique<TContactList>(*DB);
        list->LoadAll();
        return list;
    }
    // Counts the contacts in the trash; the last constructor argument turns the list from the live
    // contacts to the trash.
    qsizetype TrashCount() {
        TContactList trash(*DB, false, false, true);
        trash.LoadAll();
        return trash.Count();
    }
};

// The two comparisons decide what a duplicate is: equal names with equal content make an identical
// pair, equal names with other content a similar one. Both contacts stay in memory, nothing is
// stored.
TEST_F(VCardFileTest, sameNameAndSameContentCompareTheirFieldsExactly) {
    TContactList list(*DB);
    TContact* a = list.AddNew();
    TContact* b = list.AddNew();
    for (TContact* c : {a, b}) {
        c->SetFieldByID(1, QStringLiteral("Jo"));
        c->SetFieldByID(2, QStringLiteral("Ray"));
        c->SetFieldByID(21, QStringLiteral("Acme"));
    }
    EXPECT_TRUE(SameContactName(*a, *b));
    EXPECT_TRUE(SameContactContent(*a, *b));
    b->SetFieldByID(11, QStringLiteral("icq:1"));  // messengers are not compared
    b->SetFieldByID(25, QStringLiteral("w@x.y"));  // nor the business e-mail
    EXPECT_TRUE(SameContactContent(*a, *b));
    // The phone in field 4 does count as content but is no part of the name, so from here the two
    // contacts are similar and no longer identical.
    b->SetFieldByID(4, QStringLiteral("555"));
    EXPECT_FALSE(SameContactContent(*a, *b));
    EXPECT_TRUE(SameContactName(*a, *b));
    // The company belongs to the compared name: first and last names are still equal, and "acme"
    // against "Acme" alone makes the names differ.
    b->SetFieldByID(21, QStringLiteral("acme"));
    EXPECT_FALSE(SameContactName(*a, *b)) << "case counts";
}

// MergeContact copies from its first argument into its second and returns whether it changed
// anything. Which side wins where both have a value depends on the two LastChanged stamps, so the
// test runs it once with a later and once with an older new contact.
TEST_F(VCardFileTest, mergeCopiesOnlyValuesThatAreThere) {
    const qint64 id = StoredContact(QStringLiteral("Jo"), QStringLiteral("Ray"), QStringLiteral("Acme"),
                                    QStringLiteral("555-1"), QStringLiteral("old notes"));
    TContactList existing(*DB);
    existing.Load(QString::number(id));
    ASSERT_EQ(existing.Count(), 1);
    TContactList fresh(*DB);
    TContact* c = fresh.AddNew();
    c->SetFieldByID(1, QStringLiteral("Jo"));
    c->SetFieldByID(2, QStringLiteral("Ray"));
    c->SetFieldByID(21, QStringLiteral("Acme"));
    c->SetFieldByID(3, QStringLiteral("555-home"));
    // The stamp is set after the fields and counted from the existing contact's own, so the new
    // contact is the later one however quickly the two were made.
    c->SetLastChanged(TDateTime(existing.Get(0)->LastChanged().Value() + 1));
    // The new contact is later, but its empty phone and notes do not clear the existing ones.
    EXPECT_TRUE(MergeContact(*c, *existing.Get(0)));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(3), QStringLiteral("555-home"));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(4), QStringLiteral("555-1"));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(99), QStringLiteral("old notes"));
    // After the first merge each value the new contact has is already in the existing one, so the
    // same call reports no change although the new contact is still the later one.
    EXPECT_FALSE(MergeContact(*c, *existing.Get(0))) << "nothing left to copy";
    // An older new contact fills only what is empty.
    c->SetFieldByID(4, QStringLiteral("555-new"));
    c->SetFieldByID(22, QStringLiteral("Boss"));
    // Taken from the existing contact's stamp as it is now, so the new contact is the older one
    // even if the first merge moved that stamp.
    c->SetLastChanged(TDateTime(existing.Get(0)->LastChanged().Value() - 10));
    EXPECT_TRUE(MergeContact(*c, *existing.Get(0)));
    // Field 4 already held 555-1, so the older 555-new is refused, while field 22 was empty and
    // takes Boss.
    EXPECT_EQ(existing.Get(0)->GetFieldByID(4), QStringLiteral("555-1"));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(22), QStringLiteral("Boss"));
}

TEST_F(VCardFileTest, theDuplicateChoicesSkipAddOrUpdate) {
    struct TCase {
        // Similar: the second card has an existing contact's name and a new
        // phone; otherwise it is a new contact like the third.
        bool Similar;
        // The index of the chosen option: 0 skip, 1 import all, 2 update.
        int Choice;
        // What ImportVCardFiles returns: the contacts it added plus those it updated.
        int Result;
        // The growth of the live list. It falls below Result when a card updates an existing
        // contact instead of adding one.
        qsizetype Added;
        // The growth of the trash, where an update leaves a copy of the contact as it was before
        // the merge.
        qsizetype Trashed;
    };
    // Each file holds Ann, who equals her stored contact, then Bob or Di, then the new Cy. For
    // {false, 2} Ann has nothing to update and Di and Cy are added, so the result is 2. For {true,
    // 0} Ann and Bob are both skipped and only Cy arrives, so 1. For {true, 2} Bob is updated and
    // Cy added: the result is 2, yet the live list grows by 1 and the trash by 1.
    const TCase cases[] = {{false, 0, 2, 2, 0}, {false, 1, 3, 3, 0}, {false, 2, 2, 2, 0},
                           {true, 0, 1, 1, 0},  {true, 1, 3, 3, 0},  {true, 2, 2, 1, 1}};
    int run = 0;
    for (const TCase& t : cases) {
        SCOPED_TRACE(testing::Message() << "similar " << t.Similar << ", choice " << t.Choice);
        // All six runs use the same database. A last name of their own, Run1 to Run6, keeps the
        // cards of one run from pairing with contacts left by an earlier one.
        const QString tag = QStringLiteral("Run%1").arg(++run);
        StoredContact(QStringLiteral("Ann"), tag, QStringLiteral("Acme"), QStringLiteral("1"));
        const qint64 near = StoredContact(QStringLiteral("Bob"), tag, QString());
        // Contacts pile up over the runs, so only the differences to these two counts are checked.
        const qsizetype liveBefore = Live()->Count(), trashBefore = TrashCount();
        const QString file = WriteFile(QStringLiteral("three.vcf"),
                                       (Card(QStringLiteral("Ann"), tag, QStringLiteral("Acme"), QStringLiteral("1")) +
                                        Card(t.Similar ? QStringLiteral("Bob") : QStringLiteral("Di"), tag, QString(),
                                             QStringLiteral("777")) +
                                        Card(QStringLiteral("Cy"), tag, QString()))
                                           .toUtf8());
        // Stays 0 if the question never comes, so the later check of the pairs also proves that it
        // was asked.
        int asked = 0;
        // The lambda refers to variables of this run while the answerer lives on after it, so each
        // run has to set a new answer before it imports.
        AnswerDuplicateChoice([&](int Pairs, int& Choice) {
            asked = Pairs;
            Choice = t.Choice;
            return true;
        });
        EXPECT_EQ(ImportVCardFiles(*DB, {file}, 0, 1), t.Result);
        // Ann always makes one pair. Bob makes the second only in the similar cases, since Di
        // matches nobody.
        EXPECT_EQ(asked, t.Similar ? 2 : 1);
        EXPECT_EQ(Live()->Count() - liveBefore, t.Added);
        EXPECT_EQ(TrashCount() - trashBefore, t.Trashed);
        TContactList check(*DB);
        // Bob is read back by his old id: an update must change the existing contact in place and
        // not put a new one in its stead.
        check.Load(QString::number(near));
        ASSERT_EQ(check.Count(), 1);
        // Only the update brings the phone to the stored Bob. With "Import all" the 777 belongs to
        // a second Bob, and with "Skip" it is dropped.
        EXPECT_EQ(check.Get(0)->GetFieldByID(4), t.Similar && t.Choice == 2 ? QStringLiteral("777") : QString());
        if (t.Trashed) {
            TContactList trash(*DB, false, false, true);
            trash.LoadAll();
            ASSERT_GT(trash.Count(), 0);
            // Only the last case sends anything to the trash, so the last entry there is the copy
            // made in this run.
            TContact* copy = trash.Get(trash.Count() - 1);
            EXPECT_EQ(copy->GetFieldByID(1), QStringLiteral("Bob"));
            // The copy has an id of its own, and the live contact keeps the one by which others
            // may know it.
            EXPECT_NE(copy->idItem(), near);
            EXPECT_EQ(copy->GetFieldByID(4), QString()) << "the copy keeps the state before the merge";
        }
    }
}

// A progress box left open could cover the question, so the import has to hide it for as long as
// the question is up and show it again afterwards. Three small lambdas stand in for the real
// window and only record whether it is open and how often it was opened.
TEST_F(VCardFileTest, theProgressBoxStepsAsideWhileTheDuplicateQuestionIsOpen) {
    bool shown = false;
    int opened = 0;
    TStatusWindow window;
    window.Open = [&](const TStatusPtr&, bool) {
        shown = true;
        ++opened;
    };
    window.Close = [&] { shown = false; };
    window.Visible = [&] { return shown; };
    // The hooks refer to local variables of this test, so the window that was set before is kept
    // here and put back at the end.
    const TStatusWindow previous = SetStatusWindow(window);
    StoredContact(QStringLiteral("Ann"), QStringLiteral("Same"), QString());
    const QString file = WriteFile(QStringLiteral("aside.vcf"),
                                   (Card(QStringLiteral("Ann"), QStringLiteral("Same"), QString()) +
                                    Card(QStringLiteral("Cy"), QStringLiteral("New"), QString())).toUtf8());
    // The box must come back after an answer and after a cancel alike. The first run skips Ann and
    // stores Cy, so in the second run both cards have an existing contact; the question comes
    // either way.
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "cancelled");
        ShowStatus(QStringLiteral("Importing"), 2, false);
        ASSERT_TRUE(StatusWindowVisible());
        // Starts as true, so the check below also fails if the question is never asked.
        bool shownWhileAsked = true;
        AnswerDuplicateChoice([&](int, int& Choice) {
            shownWhileAsked = StatusWindowVisible();
            Choice = 0;
            return answered;
        });
        ImportVCardFiles(*DB, {file}, 0, 1);
        EXPECT_FALSE(shownWhileAsked);
        EXPECT_TRUE(StatusWindowVisible()) << "the run's box is back";
        // The status itself has to survive the question, not only the window: the same thread
        // still finds it under the title given before the import.
        const TStatusPtr status = FindStatus(StatusThreadID());
        ASSERT_TRUE(status);
        EXPECT_EQ(status->Title(), QStringLiteral("Importing"));
        HideStatus();
    }
    // Two openings in each of the two runs, one by ShowStatus and one when the box returns after
    // the question.
    EXPECT_EQ(opened, 4);
    SetStatusWindow(previous);
}

// A cancel stops the whole import: Cy, who duplicates nobody, is not stored either. The result is
// -1 and not 0, so a caller can tell a cancel from a file that gave no contacts.
TEST_F(VCardFileTest, cancellingTheChoiceImportsNothing) {
    StoredContact(QStringLiteral("Ann"), QStringLiteral("Same"), QString());
    const QString file = WriteFile(QStringLiteral("one.vcf"),
                                   (Card(QStringLiteral("Ann"), QStringLiteral("Same"), QString()) +
                                    Card(QStringLiteral("Cy"), QStringLiteral("New"), QString())).toUtf8());
    AnswerDuplicateChoice([](int, int&) { return false; });
    EXPECT_EQ(ImportVCardFiles(*DB, {file}, 0, 1), -1);
    EXPECT_EQ(Live()->Count(), 1);
}

TEST_F(VCardFileTest, twoNewContactsOfOneExistingNameFormOnePair) {
    StoredContact(QStringLiteral("Ann"), QStringLiteral("Same"), QString(), QStringLiteral("1"));
    TContactList existing(*DB);
    existing.LoadAll();
    TContactList fresh(*DB);
    for (const char* phone : {"2", "3"}) {
        TContact* c = fresh.AddNew();
        c->SetFieldByID(1, QStringLiteral("Ann"));
        c->SetFieldByID(2, QStringLiteral("Same"));
        c->SetFieldByID(4, QString::fromLatin1(phone));
    }
    // An existing contact can be paired only once. The first Ann takes the stored one, so the
    // second finds no partner and counts as new. The phones 2 and 3 differ from the stored 1,
    // which makes the pair similar and leaves Identical empty.
    const TVCardDuplicatePairs pairs = FindDuplicateContacts(fresh, existing);
    EXPECT_TRUE(pairs.Identical.isEmpty());
    // A pair is written as the id of the new contact, an equals sign and the id of the existing
    // one.
    EXPECT_EQ(pairs.Similar, QStringList{QString::number(fresh.Get(0)->idItem()) + u'=' +
                                          QString::number(existing.Get(0)->idItem())});
    const QString file = WriteFile(QStringLiteral("two.vcf"),
                                   (Card(QStringLiteral("Ann"), QStringLiteral("Same"), QString(), QStringLiteral("2")) +
                                    Card(QStringLiteral("Ann"), QStringLiteral("Same"), QString(), QStringLiteral("3")))
                                       .toUtf8());
    AnswerDuplicateChoice([](int Pairs, int& Choice) {
        EXPECT_EQ(Pairs, 1);
        // Skipping drops the card with phone 2, the paired one. The card with phone 3 is added to
        // the stored Ann, which makes two live contacts.
        Choice = 0;
        return true;
    });
    EXPECT_EQ(ImportVCardFiles(*DB, {file}, 0, 1), 1) << "only the first pairs; the second is imported";
    EXPECT_EQ(Live()->Count(), 2);
}

// The import runs in one transaction, so a card the database refuses must also undo the merge, the
// trash copy, the new contacts and the group members of the same run.
TEST_F(VCardFileTest, aStoreFailureMidwayLeavesNoRowsOfTheRun) {
    StoredContact(QStringLiteral("Bob"), QStringLiteral("Near"), QString());
    // A trigger in the database refuses the one contact whose subject is "Boom Fail" and lets all
    // others in. The error so comes from a real insert in the middle of the store.
    Exec(QStringLiteral("create exception EVCARDTEST 'refused by the test'"));
    Exec(QStringLiteral("create trigger VCARDTEST_BI for CONTACTS before insert as begin "
                        "if (new.SUBJECT = 'Boom Fail') then exception EVCARDTEST; end"));
    TContactList groups(*DB, true);
    TContact* group = groups.AddNew();
    group->SetFieldByID(80, QStringLiteral("Friends"));
    groups.Store(false);
    const QString file = WriteFile(QStringLiteral("fail.vcf"),
                                   (Card(QStringLiteral("Bob"), QStringLiteral("Near"), QString(), QStringLiteral("9")) +
                                    Card(QStringLiteral("Cy"), QStringLiteral("New"), QString()) +
                                    Card(QStringLiteral("Boom"), QStringLiteral("Fail"), QString()))
                                       .toUtf8());
    AnswerDuplicateChoice([](int, int& Choice) {
        // Update is chosen so that the run has more to undo than inserts: Bob gets phone 9 and a
        // copy of him goes to the trash.
        Choice = 2;
        return true;
    });
    // The kind of exception does not matter here, only that it reaches the caller and what the
    // database holds afterwards.
    EXPECT_ANY_THROW(ImportVCardFiles(*DB, {file}, group->idItem(), 1));
    // The transaction must be ended as well, or later work would carry on inside the failed one.
    EXPECT_FALSE(DB->InTransaction(1));
    auto live = Live();
    ASSERT_EQ(live->Count(), 1);
    EXPECT_EQ(live->Get(0)->GetFieldByID(4), QString()) << "the merge was rolled back";
    EXPECT_EQ(TrashCount(), 0);
    // Asks the membership table directly whether a row for the group was left behind.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ASSIGNEES where IDTASK=:P0"), group->idItem()), 0);
}

TEST_F(VCardFileTest, newContactsJoinTheGroupAndTheAccount) {
    TContactList groups(*DB, true);
    TContact* group = groups.AddNew();
    group->SetFieldByID(80, QStringLiteral("Friends"));
    groups.Store(false);
    const QString file = WriteFile(QStringLiteral("group.vcf"),
                                   (Card(QStringLiteral("Cy"), QStringLiteral("New"), QString()) +
                                    Card(QStringLiteral("Di"), QStringLiteral("New"), QString()))
                                       .toUtf8());
    // The third argument is the id of the group the new contacts join; the other tests pass 0 and
    // join none.
    EXPECT_EQ(ImportVCardFiles(*DB, {file}, group->idItem(), 1), 2);
    // The group is loaded into a new list because the one above still holds it as it was before
    // the import.
    TContactList reread(*DB, true);
    reread.Load(QString::number(group->idItem()));
    ASSERT_EQ(reread.Count(), 1);
    // A list made with true as its second argument holds groups, which is what this cast relies
    // on.
    EXPECT_EQ(static_cast<TContactGroup*>(reread.Get(0))->GetContacts().size(), 2);
}

TEST_F(VCardFileTest, badFilesImportWhatTheyHold) {
    struct TCase {
        const char* What;
        // Raw bytes and not a QString, since two of the cases are not valid UTF-8.
        QByteArray Bytes;
        int Result;
        QStringList Skipped; // the cut card named with its line
    };
    // Fixes the wording of the message about a cut card, so the expected text does not hang on the
    // language texts in use.
    SetLangTexts({{5207, QStringLiteral("%s: line %d lacks %s")}});
    const int cardLines = int(Card(QStringLiteral("Cy"), QStringLiteral("New"), QString()).count(u'\n'));
    // A bad file is no error: it gives the cards that can be read, and 0 when there are none. The
    // undecodable bytes are passed with their length because the first is zero and would end a
    // plain string. In the last case the byte FC is no valid UTF-8 and must be read as the ü of
    // Windows-1252.
    const TCase cases[] = {
        {"empty", QByteArray(), 0, {}},
        {"undecodable", QByteArray("\x00\x01\xFF\xFE\x80garbage", 10), 0, {}},
        {"last card without END",
         (Card(QStringLiteral("Cy"), QStringLiteral("New"), QString()) +
          QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cut;Off\r\n"))
             .toUtf8(),
         1, {QStringLiteral("bad.vcf: line %1 lacks END:VCARD").arg(cardLines + 1)}},
        {"Windows-1252 names", QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:M\xFCller;J\xFCrgen\r\nEND:VCARD\r\n"), 1, {}},
    };
    for (const TCase& t : cases) {
        const qsizetype before = Live()->Count();
        // New for each case, so a message from one file cannot show up in the next. Files without
        // a cut card must leave it empty.
        QStringList skipped;
        EXPECT_EQ(ImportVCardFiles(*DB, {WriteFile(QStringLiteral("bad.vcf"), t.Bytes)}, 0, 1, &skipped), t.Result)
            << t.What;
        EXPECT_EQ(Live()->Count() - before, t.Result) << t.What;
        EXPECT_EQ(skipped, t.Skipped) << t.What;
    }
    ClearLangTexts();
    auto live = Live();
    bool found = false;
    // Looks through the whole list, so the check does not depend on the order in which LoadAll
    // returns the contacts.
    for (qsizetype i = 0; i < live->Count(); ++i) found = found || live->Get(i)->GetFieldByID(2) == u"Müller";
    EXPECT_TRUE(found);
    // A file that cannot be read raises; nothing of the run is stored.
    const QString good = WriteFile(QStringLiteral("good.vcf"), Card(QStringLiteral("Ed"), QStringLiteral("Ok"), QString()).toUtf8());
    // The readable file comes first on purpose: its card must not be stored when a later file of
    // the same call fails to open.
    EXPECT_THROW(ImportVCardFiles(*DB, {good, FDir.filePath(QStringLiteral("missing.vcf"))}, 0, 1), EFOpenError);
    // The list was loaded before the failed import, so its count is the state that must still
    // hold.
    EXPECT_EQ(Live()->Count(), live->Count());
}

// The database starts empty, so no card finds a duplicate and no answer needs to be set. The
// returned number and the stored rows are both checked, since either could fall short alone.
TEST_F(VCardFileTest, tenThousandCardsInOneFileAllArrive) {
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += Card(QStringLiteral("N%1").arg(i), QStringLiteral("Bulk"), QStringLiteral("Co"), QString::number(i));
    EXPECT_EQ(ImportVCardFiles(*DB, {WriteFile(QStringLiteral("bulk.vcf"), text.toUtf8())}, 0, 1), 10000);
    EXPECT_EQ(Live()->Count(), 10000);
}

TEST_F(VCardFileTest, anExportWritesOneValidCardPerContactAndACancelKeepsTheOldFile) {
    // The semicolon in the company and the line break in the notes both have a meaning in a vCard,
    // so the export must escape them. The second contact brings letters outside ASCII.
    StoredContact(QStringLiteral("Jo"), QStringLiteral("Ray"), QStringLiteral("Acme; Co"), QStringLiteral("1"), QStringLiteral("a\nb"));
    StoredContact(QStringLiteral("Zoë"), QStringLiteral("Ünal"), QString());
    const QString file = FDir.filePath(QStringLiteral("out.vcf"));
    TContactView view(*DB, false, false);
    view.Contacts().LoadAll();
    EXPECT_EQ(ExportContactsToVCard(view, file), 2);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray written = in.readAll();
    in.close();
    const vexatest::TVCardDocument doc = vexatest::CheckVCardDocument(written);
    EXPECT_TRUE(doc.Errors.isEmpty()) << Errors(doc);
    EXPECT_EQ(doc.Cards.size(), 2);
    // The file has to start with the first card itself and not with a UTF-8 byte order mark.
    EXPECT_FALSE(written.startsWith("\xEF\xBB\xBF"));

    // Cancelled after the first card: the earlier file stays as it was.
    ShowStatus(QStringLiteral("Export"), 1, true);
    // The export finds the cancel flag in the status of its own thread, so the status has to be
    // shown before the flag can be set.
    FindStatus(StatusThreadID())->Cancel = true;
    EXPECT_EQ(ExportContactsToVCard(view, file), -1);
    HideStatus();
    // The file is opened again to read what is on disk now. An export that emptied its target
    // before it was sure to finish would fail here.
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), written);
    in.close();

    // Nothing is loaded into this view. Unlike a cancel, an export of no contacts is carried out:
    // it returns 0 and replaces the earlier file with an empty one.
    TContactView none(*DB, false, false);
    EXPECT_EQ(ExportContactsToVCard(none, file), 0);
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_THROW(ExportContactsToVCard(view, FDir.filePath(QStringLiteral("no/such/dir/out.vcf"))), EFCreateError);
}

TEST_F(VCardFileTest, attachmentsHoldEachContactsCardThenItsOwnFiles) {
    // The slash is allowed in a name but separates directories in a path, so it has to vanish from
    // the attachment's file name and stay in the card.
    const qint64 id = StoredContact(QStringLiteral("Jo"), QStringLiteral("Ray/Smith"), QString());
    {
        // The contact's own file is stored under its id, and the list goes out of scope, so the
        // export has to fetch it from the database.
        TAttachmentList own(*DB, id);
        TAttachment* a = own.AddNew();
        a->SetFileName(QStringLiteral("cv.txt"));
        a->LoadDataFromStream(TMemoryStream(QByteArray("curriculum")));
        own.Store(false);
    }
    TContactView view(*DB, false, false);
    view.Contacts().Load(QString::number(id));
    TAttachmentList attachments(*DB, 0);
    // The result counts the contacts and not the attachments, of which there are two.
    EXPECT_EQ(ContactsToVCardAttachments(view, attachments), 1);
    ASSERT_EQ(attachments.Count(), 2);
    EXPECT_TRUE(attachments.Get(0)->FileName().endsWith(QStringLiteral(".vcf")));
    EXPECT_FALSE(attachments.Get(0)->FileName().contains(u'/'));
    const vexatest::TVCardDocument doc = vexatest::CheckVCardDocument(attachments.Get(0)->GetDataStream().Data());
    EXPECT_TRUE(doc.Errors.isEmpty()) << Errors(doc);
    // Only the file name was changed for the slash; the name inside the card is as stored.
    EXPECT_EQ(doc.Property(0, QStringLiteral("FN")), QStringLiteral("FN:Jo Ray/Smith"));
    EXPECT_EQ(attachments.Get(1)->FileName(), QStringLiteral("cv.txt"));
    EXPECT_EQ(attachments.Get(1)->GetDataStream().Data(), QByteArray("curriculum"));
}

TEST_F(VCardFileTest, aHandedOverFileIsImportedOnlyWhenTheUserAgrees) {
    const QString file = WriteFile(QStringLiteral("handed.vcf"),
                                   Card(QStringLiteral("Hal"), QStringLiteral("Over"), QString()).toUtf8());
    int shown = 0;
    // Stands in for showing the contacts after an import and counts how often that is asked for.
    SetVCardShowContactsHook([&] { ++shown; });
    {
        TPromptAnswerer answers;
        // A single answer is enough: after a No there is neither an import nor a closing message.
        answers.AnswerButton(IDNO);
        EXPECT_EQ(ImportVCardFile(*DB, file), 0);
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_EQ(Live()->Count(), 0);
    EXPECT_EQ(shown, 0);
    {
        TPromptAnswerer answers;
        // The answers are used in the order of the prompts: Yes to the question whether to import,
        // OK to the message that it is complete.
        answers.AnswerButton(IDYES);
        answers.AnswerButton(IDOK);
        EXPECT_EQ(ImportVCardFile(*DB, file), 1);
        const auto calls = answers.Calls();
        ASSERT_EQ(calls.size(), 2);
        EXPECT_TRUE(calls[0].Text.contains(file));
        EXPECT_TRUE(calls[1].Text.startsWith(QStringLiteral("Import is complete.")));
    }
    EXPECT_EQ(Live()->Count(), 1);
    EXPECT_EQ(shown, 1);
    // The hook refers to the local counter and must be gone before the test returns.
    SetVCardShowContactsHook({});
}

} // namespace

// Fills the fields of one contact, exports it and imports the file into a new database that knows
// nothing of the two custom fields. Each value has to come back the same, the custom ones under
// whatever number the second database gave them.
TEST_F(VCardFileTest, aFileExportedAndImportedIntoASecondDatabaseKeepsEveryMappedField) {
    TContactList list(*DB);
    const qsizetype size = list.Fields().AddField(QStringLiteral("Shoe size"), ftText);
    const qsizetype pager = list.Fields().AddField(QStringLiteral("Pager 2"), ftPhone);
    ASSERT_GE(size, 0);
    ASSERT_GE(pager, 0);
    // The new fields are stored before the contact that uses them.
    list.Fields().Store(false);
    TContact* c = list.AddNew();
    QMap<qint32, QString> values;
    for (qsizetype i = 0; i < list.Fields().EnabledCount(); ++i) {
        const TContactField* f = list.Fields().Get(i);
        const qint32 id = f->idField();
        // The ids from 64 to 98 are left out, except 77.
        if (id >= 64 && id < 99 && id != 77) continue;
        // Each value holds its field's id, so two fields swapped on the way would show. Field 21,
        // if it is plain text, gets "v21 Zoë; Ünal, x", with the semicolon, comma and non-ASCII
        // letters that need care in a vCard.
        QString v = f->GetFieldType() == ftDate ? QStringLiteral("05/03/1980")
                    : id == 99                  ? QStringLiteral("line one\nline; two, three")
                                                : QStringLiteral("v%1 Zoë; Ünal, x").arg(id);
        if (f->GetFieldType() == ftPhone) v = QStringLiteral("+49 %1").arg(id);
        // The middle names are a list: a comma separates like a blank.
        if (id == 16) v = QStringLiteral("Paul Maria");
        c->SetFieldByID(id, v);
        // Notes the value as the contact gives it back, so a change made by SetFieldByID itself is
        // not taken for a loss in the file.
        values[id] = c->GetFieldByID(id);
    }
    list.Store(false);
    const QString file = FDir.filePath(QStringLiteral("all.vcf"));
    TContactView view(*DB, false, false);
    view.Contacts().LoadAll();
    ASSERT_EQ(ExportContactsToVCard(view, file), 1);

    const QString secondFile = FDir.filePath(QStringLiteral("second.vexa"));
    // The second database is a copy of the template, so it lacks "Shoe size" and "Pager 2" and the
    // import has to create them.
    ASSERT_TRUE(QFile::copy(TemplateFile(), secondFile));
    TDB second;
    second.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    second.Open(secondFile);
    AnswerDuplicateChoice([](int, int& Choice) {
        Choice = 1;
        return true;
    });
    EXPECT_EQ(ImportVCardFiles(second, {file}, 0, 1), 1);
    TContactList back(second);
    back.LoadAll();
    ASSERT_EQ(back.Count(), 1);
    TContact* d = back.Get(0);
    const TContactFieldList& fields = back.Fields();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        qint32 id = it.key();
        if (id >= 1000) {
            // Custom fields arrive by name under the second database's own numbers.
            const QString name = list.Fields().FindField(id)->GetName();
            // 0 means not found; the check after the loop then names the missing field.
            id = 0;
            for (qsizetype i = 0; i < fields.Count(); ++i)
                if (fields.Get(i)->idField() >= 1000 && fields.Get(i)->GetName() == name) id = fields.Get(i)->idField();
            ASSERT_NE(id, 0) << name.toStdString();
        }
        EXPECT_EQ(d->GetFieldByID(id), it.value()) << "field " << it.key();
    }
    second.Close();
}
