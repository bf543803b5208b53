// The mass mail merge over real contact lists and the sending into the
// Outbox of an embedded database.

#include "exchange/reports/massmail/MassMail.h"
#include "exchange/reports/massmail/MassMailMerge.h"

#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/HTMLText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/model/tests/MailModelDBFixture.h"

#include "testing/OutsideJudge.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the mass mail merge and the run that stores merged messages, both against an embedded
// database. The first fixture registers the texts that name the contact fields and holds one list
// of contacts and one of collected addresses; its tests call the merge functions directly on
// entries kept in memory. The second fixture adds two mail accounts, ten recipients, two
// attachments and a job; SendMassMail turns these into Outbox rows, which the tests load again
// through a new message list. The recipients are pointers into the two contact lists and the job
// points to the fixture's attachment list, so those lists must live as long as a run uses them.
constexpr qint32 idFirst = 1, idLast = 2, idPhone = 3, idMail = 21;

class MassMailTest : public vexatest::MailModelDBTest {
protected:
    // The language texts go in before the lists are built. Settings are shared by the whole
    // process, so whatever is changed here has to be reset in TearDown.
    void SetUp() override {
        MailModelDBTest::SetUp();
        TLangTexts Texts = vexatest::MailModelTestTexts();
        // Each field's name has the text number 250 plus the field id: 3 gives 253, "Phone", and
        // 21 gives 271, "E-mail". The placeholders in the tests are spelled exactly like these
        // texts. The last two are message texts whose %d takes a count.
        const std::pair<int, const char*> Own[] = {{251, "First name"}, {252, "Last name"},   {253, "Phone"},
                                                   {271, "E-mail"},     {2914, "%d without address"},
                                                   {2915, "Already in the Outbox: %d"}};
        for (const auto& [Id, Text] : Own) Texts.insert(Id, QString::fromUtf8(Text));
        SetLangTexts(Texts);
        // The tests count what lies in the Outbox, so stored messages have to stay there instead
        // of going out at once.
        Settings::Mail::SendImmediately = false;
        Settings::Mail::MassMailName.Reset();
        AccountsOwn = std::make_unique<TMailAccountList>(*DB);
        Contacts = std::make_unique<TContactList>(*DB);
        // The third argument makes this the list of collected addresses; Contacts is built without
        // it.
        Collected = std::make_unique<TContactList>(*DB, false, true);
    }
    // The lists were built on the database of the base class, so they are released before the base
    // class tears its own part down.
    void TearDown() override {
        Settings::Mail::SendImmediately.Reset();
        Settings::Mail::MassMailName.Reset();
        Collected.reset();
        Contacts.reset();
        AccountsOwn.reset();
        MailModelDBTest::TearDown();
    }
    // Adds an entry to the list and returns a pointer into it; the caller must not delete it.
    // Nothing is stored in the database, so the merge works on the values in memory. Without an
    // address the mail field is left untouched instead of being set to an empty text.
    TContact* Person(TContactList& List, const QString& First, const QString& Last, const QString& Mail = QString()) {
        TContact* C = List.AddNew();
        C->SetFieldByID(idFirst, First);
        C->SetFieldByID(idLast, Last);
        if (!Mail.isEmpty()) C->SetFieldByID(idMail, Mail);
        return C;
    }
    // Account and identity refer to each other, so the order of steps matters. The identity takes
    // the account's id and is stored, then its own id goes into the account, and the account is
    // stored last. Storing the account earlier would leave the link to the identity out of the
    // database.
    TMailAccount* AccountWithIdentity(const QString& Name, const QString& Address) {
        TMailAccount* A = NewAccount(Accounts(), 0, Name);
        A->CreateDefaultFolders();
        A->StoreFolders(false);
        TMailIdentity* Id = A->GetIdentities().AddNew();
        Id->SetidAccount(A->GetidAccount());
        Id->SetEmail(Address);
        Id->SetUserName(Name);
        A->GetIdentities().Store(false);
        A->SetidIdentity(Id->GetidIdentity());
        A->Store(false);
        return A;
    }
    // Asks the database itself instead of an account or message object, so it counts rows that
    // were really written. The folder is bound to the :P0 parameter.
    qint64 CountIn(qint64 Folder) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), Folder);
    }

    std::unique_ptr<TMailAccountList> AccountsOwn;
    TMailAccountList& Accounts() { return *AccountsOwn; }
    std::unique_ptr<TContactList> Contacts;
    std::unique_ptr<TContactList> Collected;
};

// --- the merge ----------------------------------------------------------------

TEST_F(MassMailTest, plainMergeFollowsTheBracketRulesAndNeverRescansValues) {
    struct TCase {
        const char* First;
        const char* Last;
        const char* Text;
        const char* Expected;
    };
    // Names match with their case, so "<first name>" stays as typed, as do unknown names, empty
    // brackets and unclosed ones. An empty field gives an empty text and keeps the blank behind
    // it: " Smith". A second "<" starts the search anew, so in "<First <Last name>" the inner
    // placeholder alone is replaced. A value that looks like a placeholder is not merged again.
    const TCase Cases[] = {
        {"", "Smith", "<First name> <Last name>", " Smith"},
        {"Ann", "Smith", "<first name>", "<first name>"},
        {"Ann", "Smith", "Order <42>", "Order <42>"},
        {"Ann", "Smith", "<<First name>", "<Ann"},
        {"Ann", "Smith", "First name>", "First name>"},
        {"Ann", "Smith", "<First name>>", "Ann>"},
        {"Ann", "Smith", "<First <Last name>", "<First Smith"},
        {"Ann", "Smith", "<Last name", "<Last name"},
        {"Ann", "Smith", "<>", "<>"},
        {"<Last name>", "Smith", "<First name><Last name>", "<Last name>Smith"},
        {"a<b", "c>d", "<First name><Last name>", "a<bc>d"},
        {"Ann", "Smith", "<<<", "<<<"},
        {"Ann", "Smith", ">>>", ">>>"},
    };
    for (const TCase& C : Cases) {
        TContact* P = Person(*Contacts, QString::fromUtf8(C.First), QString::fromUtf8(C.Last));
        EXPECT_EQ(ReplaceFieldPlaceholders(P, QString::fromUtf8(C.Text)), QString::fromUtf8(C.Expected)) << C.Text;
    }
    // Without a contact the result is empty, not the text with its placeholders left in.
    EXPECT_EQ(ReplaceFieldPlaceholders(nullptr, QStringLiteral("<First name>")), QString());
    // A 100 KB value holding a placeholder goes in as it is.
    const QString Big = QString(100000, u'x') + QStringLiteral("<Last name>");
    TContact* P = Person(*Contacts, Big, QStringLiteral("Smith"));
    // The bar shows where the value ends. The expected text is 100000 letters, the 11 characters
    // of "<Last name>" and the bar, 100012 in all; a second pass over the result would turn the
    // tail into "Smith".
    EXPECT_EQ(ReplaceFieldPlaceholders(P, QStringLiteral("<First name>|")), Big + u'|');
    // The HTML merge takes the same value, but its brackets come out as entities, so the tail
    // shows as text in the page.
    EXPECT_EQ(ReplaceFieldPlaceholdersHTML(P, QStringLiteral("<p>&lt;First name&gt;</p>")),
              QStringLiteral("<p>") + QString(100000, u'x') + QStringLiteral("&lt;Last name&gt;</p>"));
}

TEST_F(MassMailTest, htmlMergeReplacesOnlyVisibleTextAndEscapesValues) {
    struct TCase {
        QString First;
        QString HTML;
        QString Expected;
    };
    // Two private use characters. The cases below expect both to vanish, whether they come from a
    // field value or from the HTML, and no bracket to appear in their place.
    const QChar PU0(0xE000), PU1(0xE001);
    // The placeholder is looked for in the text between tags, with its entities read as brackets.
    // So "&LT;First name&GT;" is replaced while the same name in the title attribute stays, and a
    // name split by a <b> tag is not found. Line breaks in the text are dropped: "a\r\nb" becomes
    // "ab". The "$$lt$$" texts pass through as ordinary characters.
    const TCase Cases[] = {
        {"Ann", "<p>Hi &lt;First name&gt;!</p>", "<p>Hi Ann!</p>"},
        {"Ann", "<a href=\"x\" title=\"<First name>\">&LT;First name&GT;</a>", "<a href=\"x\" title=\"<First name>\">Ann</a>"},
        {"Ann", "<p>&lt;<b>First</b> name&gt;</p>", "<p>&lt;<b>First</b> name&gt;</p>"},
        {"Ann", "<p>&lt;42&gt;</p>", "<p>&lt;42&gt;</p>"},
        {"Ann", "<p>a\r\nb</p>", "<p>ab</p>"},
        {"<b>x</b> & \"q\"", "<p>&lt;First name&gt;</p>", "<p>&lt;b&gt;x&lt;/b&gt; &amp; &quot;q&quot;</p>"},
        {"<Last name>", "<p>&lt;First name&gt;</p>", "<p>&lt;Last name&gt;</p>"},
        {"$$lt$$img src=x onerror=alert(1)$$gt$$", "<p>&lt;First name&gt;</p>",
         "<p>$$lt$$img src=x onerror=alert(1)$$gt$$</p>"},
        {QString(PU0) + "img src=x onerror=alert(1)" + PU1, "<p>&lt;First name&gt;</p>",
         "<p>img src=x onerror=alert(1)</p>"},
        {"Ann", QString("<p>") + PU0 + "img" + PU1 + "</p>", "<p>img</p>"},
        {"Ann", "<p>$$lt$$b$$gt$$</p>", "<p>$$lt$$b$$gt$$</p>"},
    };
    for (const TCase& C : Cases) {
        TContact* P = Person(*Contacts, C.First, QStringLiteral("Smith"));
        const QString Out = ReplaceFieldPlaceholdersHTML(P, C.HTML);
        EXPECT_EQ(Out, C.Expected) << C.HTML.toStdString() << " / " << C.First.toStdString();
        // Whatever a value or the HTML holds, no row may end with an image tag. This repeats the
        // rule apart from the exact texts, so it still holds if a row's expected text is changed
        // carelessly.
        EXPECT_FALSE(Out.contains(QLatin1String("<img"))) << C.First.toStdString();
        // The body template of a run gives the same HTML.
        EXPECT_EQ(TMassMailBody(Contacts->Fields(), C.HTML).HTML(*P), Out) << C.HTML.toStdString();
    }
    // As in the plain merge, no contact means an empty result, even for HTML without a
    // placeholder.
    EXPECT_EQ(ReplaceFieldPlaceholdersHTML(nullptr, QStringLiteral("<p>x</p>")), QString());
}

TEST_F(MassMailTest, headerLinesHoldNoLineBreak) {
    // A CR LF pair becomes one blank, and so does a lone CR or a lone LF.
    EXPECT_EQ(MassMailHeaderLine(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a b c d"));
    TContact* P = Person(*Contacts, QStringLiteral("Ann\r\nBcc: evil@example.org"), QStringLiteral("Smith"));
    // The line breaks come from two sides here, from the value and from the template between the
    // two placeholders. That is why the header line is made after the merge; doing it before would
    // let the value's break through.
    const QString Line = MassMailHeaderLine(ReplaceFieldPlaceholders(P, QStringLiteral("<First name>\r\n<Last name>")));
    EXPECT_FALSE(Line.contains(u'\r') || Line.contains(u'\n')) << Line.toStdString();
    EXPECT_TRUE(Line.startsWith(QStringLiteral("Ann"))) << Line.toStdString();
}

TEST_F(MassMailTest, usedFieldsFollowTheFieldOrderAndHoldTheAddressField) {
    const TContactFieldList& Fields = Contacts->Fields();
    QList<qint32> Used;
    // Last and first name count, the latter in spite of the extra "<" before it. The unknown name,
    // the wrong case and the unclosed "<E-mail" do not. Phone appears nowhere in the text and gets
    // in as the address field.
    CollectUsedFields(QStringLiteral("<Last name> <Nope>\n<<First name>\n<first name> <E-mail"), Fields, idPhone, Used);
    QList<qint32> Expected;
    // The expected order is taken from the enabled fields, since the result follows the field list
    // and not the text, where the last name comes first.
    for (qsizetype I = 0; I < Fields.EnabledCount(); ++I) {
        const qint32 id = Fields.Get(I)->idField();
        if (id == idFirst || id == idLast || id == idPhone) Expected << id;
    }
    // Guards the comparison below: if one of the three fields were not enabled, a shorter expected
    // list could hide the loss.
    ASSERT_EQ(Expected.size(), 3);
    EXPECT_EQ(Used, Expected);
    // No text and address field 0 give an empty list. The ids from the first call are still in
    // Used, so this also shows that the function empties it.
    CollectUsedFields(QString(), Fields, 0, Used);
    EXPECT_TRUE(Used.isEmpty());
}

TEST_F(MassMailTest, addressesAreValidByTheTrimmedPlainAddressRule) {
    // Blanks at the ends are trimmed, blanks inside are refused. The domain needs a dot with
    // something after it, and neither a display name nor a scheme in front is accepted. Length
    // counts too: the domain part adds 12 characters, so 180 letters make 192 and pass, while 190
    // make 202 and fail.
    const std::pair<QString, bool> Cases[] = {
        {"ann@example.org", true},
        {"  ann@example.org \t", true},
        {"a@b.c", true},
        {"a@b", false},
        {"ann@example.", false},
        {"a b@example.org", false},
        {"mailto:a@example.org", false},
        {"", false},
        {"Ann <ann@example.org>", false},
        {QString(190, u'a') + "@example.org", false},
        {QString(180, u'a') + "@example.org", true},
    };
    for (const auto& [Value, Valid] : Cases) EXPECT_EQ(IsValidMassMailAddress(Value), Valid) << Value.toStdString();
}

TEST_F(MassMailTest, addressFieldsAreThoseWithAValidAddressInEitherList) {
    Person(*Contacts, QStringLiteral("Ann"), QStringLiteral("Smith"), QStringLiteral("ann@example.org"));
    // The phone number fails the address rule, so the phone field is not offered although it has a
    // value.
    Person(*Contacts, QStringLiteral("Bob"), QStringLiteral("Jones"))->SetFieldByID(idPhone, QStringLiteral("555-0101"));
    // The last argument is the field that should be chosen. With 0 there is no wish, and the first
    // entry is taken.
    TMassMailAddressFields F = FillEMailFields(*Contacts, *Collected, 0);
    ASSERT_EQ(F.Entries.size(), 1);
    EXPECT_EQ(F.Entries[0].idField, idMail);
    EXPECT_EQ(F.Entries[0].Name, QStringLiteral("E-mail"));
    EXPECT_EQ(F.Chosen, 0);
    // A collected address with an address in its phone field adds that field.
    Person(*Collected, QStringLiteral("Cy"), QString())->SetFieldByID(idPhone, QStringLiteral(" cy@example.org "));
    // Chosen is an index into Entries, not a field id: asking for field 3 gives 1, its place in
    // the list. The order does not go by id either, since the mail field 21 stands before phone 3.
    F = FillEMailFields(*Contacts, *Collected, idPhone);
    ASSERT_EQ(F.Entries.size(), 2);
    EXPECT_EQ(F.Entries[1].idField, idPhone);
    EXPECT_EQ(F.Chosen, 1);
    TContactList NoneA(*DB), NoneB(*DB, false, true);
    // Without entries the wished field cannot be found, and Chosen is -1. Callers have to test for
    // that before using it as an index.
    F = FillEMailFields(NoneA, NoneB, idMail);
    EXPECT_TRUE(F.Entries.isEmpty());
    EXPECT_EQ(F.Chosen, -1);
}

// --- sending ------------------------------------------------------------------

class MassMailSendTest : public MassMailTest {
protected:
    // Builds everything a run needs. What the tests compare later, the ids and the Outbox folders,
    // is read from the account objects while they still exist.
    void SetUp() override {
        MassMailTest::SetUp();
        First = AccountWithIdentity(QStringLiteral("Home"), QStringLiteral("me@home.example"));
        Second = AccountWithIdentity(QStringLiteral("Work"), QStringLiteral("me@work.example"));
        FirstID = First->GetidAccount();
        SecondID = Second->GetidAccount();
        FirstOutbox = First->GetSpecialFolders(mftOutbox);
        SecondOutbox = Second->GetSpecialFolders(mftOutbox);
        SecondIdentity = Second->GetidIdentity();
        // Clear gives up the account objects, so the pointers to them are dropped first. Loading
        // again makes the run work with accounts as the database has them.
        First = Second = nullptr;
        Accounts().Clear();
        Accounts().LoadAll();
        // Beside plain entries there is one without a first name, one without an address and one
        // with blanks around the address, which is valid after trimming.
        const char* const People[][3] = {
            {"Ann", "Smith", "ann@example.org"}, {"Bob", "Jones", "bob@example.org"},
            {"", "Lee", "lee@example.org"},     {"Dora", "Diaz", ""},
            {"Eve", "Stone", " eve@example.org "}, {"Fay", "Ng", "fay@example.org"},
            {"Gus", "Roy", "gus@example.org"}};
        for (const auto& P : People)
            Recipients.push_back(Person(*Contacts, QString::fromUtf8(P[0]), QString::fromUtf8(P[1]), QString::fromUtf8(P[2])));
        // Ann again as a collected address, one with no address, one more.
        Recipients.push_back(Person(*Collected, QStringLiteral("Ann"), QStringLiteral("Smith"), QStringLiteral("ann@example.org")));
        // This text is no valid address. With Dora's empty field it makes two recipients left out,
        // so 8 of the 10 get a message.
        Recipients.push_back(Person(*Collected, QStringLiteral("Hal"), QStringLiteral("Nix"), QStringLiteral("not an address")));
        Recipients.push_back(Person(*Collected, QStringLiteral("Ivy"), QStringLiteral("Ode"), QStringLiteral("ivy@example.org")));
        // Closing the file puts its bytes on disk before a run reads it by name.
        QFile F(Dir.filePath(QStringLiteral("plan.txt")));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("the plan");
        F.close();
        // Parent 0: the attachments belong to no message yet. One has its content in memory, the
        // other is just a file path, so both ways of supplying content are covered.
        Attachments = std::make_unique<TAttachmentList>(*DB, 0);
        TAttachment* InMemory = Attachments->AddNew();
        InMemory->SetFileName(QStringLiteral("note.txt"));
        InMemory->LoadDataFromStream(TMemoryStream(QByteArray("a note")));
        Attachments->AddNew()->SetFileName(F.fileName());
        Job.NameFormat = QStringLiteral("<First name> <Last name>");
        Job.Subject = QStringLiteral("News for <First name> \u00e4");
        // "<42>" looks like a placeholder but names no field, so it must arrive unchanged. The
        // letter outside ASCII makes the character set and transfer encoding matter.
        Job.BodyHTML = QStringLiteral("<html><body><p>Dear &lt;First name&gt;, \u00fcber &lt;42&gt;</p></body></html>");
        Job.idAddressField = idMail;
        Job.idIdentity = SecondIdentity;
        Job.Attachments = Attachments.get();
    }
    // The list is kept in a member so that the returned pointer stays valid. The next call
    // replaces the list, and earlier pointers and message references end with it.
    TMessageList* Stored(qint64 Folder) {
        List = std::make_unique<TMessageList>(*DB);
        List->LoadFromFolder(Folder);
        return List.get();
    }

    QTemporaryDir Dir;
    TMailAccount* First = nullptr;
    TMailAccount* Second = nullptr;
    qint64 FirstID = 0, SecondID = 0, FirstOutbox = 0, SecondOutbox = 0, SecondIdentity = 0;
    // Not owned: the entries belong to Contacts and Collected. Shrinking this vector leaves the
    // contacts themselves in place.
    std::vector<TContact*> Recipients;
    std::unique_ptr<TAttachmentList> Attachments;
    std::unique_ptr<TMessageList> List;
    TMassMailJob Job;
};

TEST_F(MassMailSendTest, eachRecipientWithAnAddressGetsItsOwnMessageInTheOutbox) {
    EXPECT_EQ(MassMailMissingAddresses(Recipients, idMail), 2);
    EXPECT_EQ(MassMailMissingWarning(2), QStringLiteral("2 without address"));
    const TMassMailResult R = SendMassMail(*DB, Accounts(), Recipients, Job);
    // Ten recipients less two without a valid address. Ann is there twice, as a contact and as a
    // collected address, and both entries count: equal addresses are not joined.
    EXPECT_EQ(R.Stored, 8);
    // The account follows from the identity in the job, which belongs to the second account, so
    // the first Outbox has to stay empty.
    EXPECT_EQ(R.idAccount, SecondID);
    EXPECT_EQ(R.idOutbox, SecondOutbox);
    EXPECT_EQ(CountIn(FirstOutbox), 0);
    TMessageList& L = *Stored(R.idOutbox);
    ASSERT_EQ(L.Count(), 8);
    QSet<QString> IDs, AttachmentIDs;
    QStringList To, PlainParts;
    int Ann = 0;
    for (qsizetype I = 0; I < L.Count(); ++I) {
        TMessage& M = *L.Get(I);
        EXPECT_TRUE(M.Unread());
        const QString ID = M.HeaderValue(QStringLiteral("Message-ID"));
        // The Message-ID is the message's own row id with the domain of the sender's address,
        // which makes it different for each message.
        EXPECT_EQ(ID, QStringLiteral("<%1@work.example>").arg(M.idItem()));
        IDs.insert(ID);
        EXPECT_EQ(M.GetFromAddress(), QStringLiteral("me@work.example"));
        const QString ToValue = M.HeaderValue(QStringLiteral("To"));
        To << ToValue;
        if (ToValue == QStringLiteral("Ann Smith <ann@example.org>")) ++Ann;
        EXPECT_TRUE(M.GetSubject().startsWith(QStringLiteral("News for "))) << M.GetSubject().toStdString();
        const QByteArray Full = M.SourceFull();
        // The stored size is that of the whole message with its attachments.
        EXPECT_EQ(M.Size(), Full.size());
        const TMimeMessage Mime = TMimeMessage::Parse(Full);
        int TextParts = 0;
        for (const TMimePart& P : Mime.Parts()) {
            if (P.MediaType != QLatin1String("text/plain") && P.MediaType != QLatin1String("text/html")) continue;
            ++TextParts;
            EXPECT_EQ(P.TransferEncoding, QStringLiteral("quoted-printable"));
            EXPECT_EQ(P.CharSet.toUpper(), QStringLiteral("UTF-8"));
            if (P.MediaType == QLatin1String("text/html"))
                EXPECT_TRUE(P.Text().contains(QStringLiteral("\u00fcber &lt;42&gt;"))) << P.Text().toStdString();
            else
                PlainParts << P.Text();
        }
        EXPECT_EQ(TextParts, 2);
        // The attachments are read by the message's id and their names sorted, so the order in
        // which they load does not matter.
        TAttachmentList Own(*DB, M.idItem());
        Own.Load(true);
        ASSERT_EQ(Own.Count(), 2);
        QStringList Names;
        for (qsizetype A = 0; A < Own.Count(); ++A) {
            Names << Own.Get(A)->FileName() + u'=' + Own.Get(A)->AsString();
            AttachmentIDs.insert(QString::number(Own.Get(A)->idAttachment));
        }
        Names.sort();
        EXPECT_EQ(Names, (QStringList{QStringLiteral("note.txt=a note"), QStringLiteral("plan.txt=the plan")}));
    }
    EXPECT_EQ(IDs.size(), 8);
    // Eight messages with two attachments each must give 16 different ids: every message has its
    // own rows, none are shared.
    EXPECT_EQ(AttachmentIDs.size(), 16);
    EXPECT_EQ(Ann, 2);
    // The text parts are the HTML merge's text, recipient by recipient.
    ASSERT_EQ(PlainParts.size(), 8);
    // The expected plain text is built in the steps merge, HTML to text, wrapping at 78
    // characters. Both sides are then sorted, so the test does not depend on the order of the
    // stored messages.
    QStringList Expected;
    for (TContact* C : Recipients)
        if (IsValidMassMailAddress(MassMailAddressOf(*C, idMail)))
            Expected << WrapLines(CleanHTMLForView(ReplaceFieldPlaceholdersHTML(C, Job.BodyHTML), false, true), false, 78);
    PlainParts.sort();
    Expected.sort();
    EXPECT_EQ(PlainParts, Expected);
    // The name format gives " Lee" for an empty first name; the header must not keep that leading
    // blank. Eve's address, typed with blanks around it, is written trimmed.
    EXPECT_TRUE(To.contains(QStringLiteral("Lee <lee@example.org>"))) << To.join(u'|').toStdString();
    EXPECT_TRUE(To.contains(QStringLiteral("Eve Stone <eve@example.org>")));
    EXPECT_EQ(Settings::Mail::MassMailName.Get().value(0), Job.NameFormat);
}

// What the recipient's mail program reads: Python's own e-mail parser
// (strict modern policy) on the stored source, with a name outside ASCII.
TEST_F(MassMailSendTest, aSentMessageIsReadByAnOutsideMailParserWithItsMergedTexts) {
    Recipients.resize(1);
    // Letters outside ASCII make the To header need encoding, which the parser has to turn back
    // into the same name.
    Recipients[0]->SetFieldByID(idLast, QString::fromUtf8("Sm\u00f8rg\u00e5s"));
    const TMassMailResult R = SendMassMail(*DB, Accounts(), Recipients, Job);
    ASSERT_EQ(R.Stored, 1);
    TMessageList& L = *Stored(R.idOutbox);
    ASSERT_EQ(L.Count(), 1);
    // The script gathers the defects of the message and of each part, skips the multipart
    // containers, which have no text of their own, and sorts the rest by whether they have a file
    // name. It prints one JSON object, which the test reads below.
    const QString script = QStringLiteral(R"PY(
import sys, json, email
from email import policy
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
out = {'defects': [str(d) for d in msg.defects], 'to': str(msg['To']), 'subject': str(msg['Subject']),
       'type': msg.get_content_type(), 'parts': [], 'files': {}}
for part in msg.walk():
    out['defects'] += [str(d) for d in part.defects]
    if part.is_multipart():
        continue
    name = part.get_filename()
    if name:
        out['files'][name] = part.get_payload(decode=True).decode('utf-8')
    else:
        out['parts'].append([part.get_content_type(), part.get_content()])
print(json.dumps(out))
)PY");
    const vexatest::TJudgeResult J = vexatest::RunPythonJudge(script, {}, L.Get(0)->SourceFull());
    ASSERT_TRUE(J.Ok()) << J.Describe().toStdString();
    const QJsonObject O = QJsonDocument::fromJson(J.Out).object();
    EXPECT_EQ(O.value(QStringLiteral("defects")).toArray(), QJsonArray()) << J.Out.toStdString();
    EXPECT_EQ(O.value(QStringLiteral("to")).toString(), QString::fromUtf8("Ann Sm\u00f8rg\u00e5s <ann@example.org>"));
    EXPECT_EQ(O.value(QStringLiteral("subject")).toString(), QString::fromUtf8("News for Ann \u00e4"));
    EXPECT_EQ(O.value(QStringLiteral("type")).toString(), QStringLiteral("multipart/mixed")) << J.Out.toStdString();
    QStringList Types;
    for (const QJsonValue& P : O.value(QStringLiteral("parts")).toArray()) {
        Types << P[0].toString();
        // The same "<42>" has two forms: entities in the HTML part, real brackets in the plain
        // one.
        EXPECT_TRUE(P[1].toString().contains(P[0].toString() == QLatin1String("text/html")
                                                 ? QString::fromUtf8("Dear Ann, \u00fcber &lt;42&gt;")
                                                 : QString::fromUtf8("Dear Ann, \u00fcber <42>")))
            << P[1].toString().toStdString();
    }
    // The order counts: of several alternatives a mail program shows the last one it can handle,
    // so the HTML has to follow the plain text.
    EXPECT_EQ(Types, (QStringList{QStringLiteral("text/plain"), QStringLiteral("text/html")}));
    const QJsonObject Files = O.value(QStringLiteral("files")).toObject();
    EXPECT_EQ(Files.value(QStringLiteral("note.txt")).toString(), QStringLiteral("a note"));
    EXPECT_EQ(Files.value(QStringLiteral("plan.txt")).toString(), QStringLiteral("the plan"));
}

TEST_F(MassMailSendTest, plainTextModeGivesASingleTextPartAndLineBreaksStayOutOfHeaders) {
    Job.PlainTextMode = true;
    // Without attachments nothing calls for a container, so the message is a single part and the
    // root itself holds the text.
    Job.Attachments = nullptr;
    Job.idIdentity = 0; // none chosen: the default account
    Recipients.resize(1);
    Recipients[0]->SetFieldByID(idLast, QStringLiteral("Smith\r\nBcc: evil@example.org"));
    const TMassMailResult R = SendMassMail(*DB, Accounts(), Recipients, Job);
    ASSERT_EQ(R.Stored, 1);
    EXPECT_EQ(R.idAccount, GetDefAccountID(*DB));
    TMessageList& L = *Stored(R.idOutbox);
    ASSERT_EQ(L.Count(), 1);
    TMessage& M = *L.Get(0);
    const TMimeMessage Mime = TMimeMessage::Parse(M.SourceFull());
    ASSERT_EQ(Mime.Parts().size(), 1u);
    EXPECT_EQ(Mime.Root().MediaType, QStringLiteral("text/plain"));
    EXPECT_EQ(Mime.Root().TransferEncoding, QStringLiteral("quoted-printable"));
    EXPECT_TRUE(Mime.Root().Text().contains(QStringLiteral("Dear Ann, \u00fcber <42>"))) << Mime.Root().Text().toStdString();
    EXPECT_EQ(M.HeaderValue(QStringLiteral("Bcc")), QString());
    const QString To = M.HeaderValue(QStringLiteral("To"));
    // The line break in the name has become a blank, and what followed it stays inside the quoted
    // display name. The address behind the name is still Ann's.
    EXPECT_TRUE(To.startsWith(QStringLiteral("\"Ann Smith")) && To.endsWith(QStringLiteral("Bcc: evil@example.org\" <ann@example.org>")))
        << To.toStdString();
    // The raw lines are checked beside the parsed headers, because a line folded at that place
    // would begin with the word too.
    for (const QByteArray& Line : SplitRawLines(M.SourceFull()))
        EXPECT_FALSE(Line.startsWith("Bcc:")) << Line.toStdString();
}

TEST_F(MassMailSendTest, aFailureMidRunKeepsTheStoredOnesAndSaysHowManyTheyAre) {
    // The trigger refuses one message by its subject, in the middle of the run. The subject is
    // changed below so that the merge gives exactly the text the trigger compares.
    Exec(QStringLiteral("create trigger MASSMAIL_TEST_REFUSE for MESSAGES active before insert position 99 as begin "
                        "if (new.SUBJECT = 'News for Eve') then exception NOMAILFOLDER; end"));
    Job.Subject = QStringLiteral("News for <First name>");
    // Kept for the comparison after the failure: a run that breaks off must not change the name
    // history.
    const QStringList HistoryBefore = Settings::Mail::MassMailName.Get();
    try {
        SendMassMail(*DB, Accounts(), Recipients, Job);
        FAIL() << "the refused store must raise";
    } catch (const EMassMailError& E) {
        // Ann, Bob and Lee went in before Eve (Dora has no address).
        EXPECT_EQ(E.StoredCount(), 3);
        EXPECT_TRUE(E.Message().contains(QStringLiteral("Already in the Outbox: 3"))) << E.Message().toStdString();
    }
    const qint64 Outbox = SecondOutbox;
    // The three stored messages have two attachments each, so six attachment rows are expected; a
    // seventh would come from the refused message.
    EXPECT_EQ(CountIn(Outbox), 3);
    // Nothing of Eve's message is left: no row, no attachment rows beyond the three messages'.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from AttachmentFullView where idParent in "
                                   "(select idMessage from MessageView)")),
              6);
    EXPECT_EQ(Settings::Mail::MassMailName.Get(), HistoryBefore);
    // A missing attachment file fails before anything of that message is written.
    Exec(QStringLiteral("drop trigger MASSMAIL_TEST_REFUSE"));
    QFile::remove(Dir.filePath(QStringLiteral("plan.txt")));
    try {
        // The trigger is gone, so this run fails on its first message, whose attachment file no
        // longer exists. StoredCount covers this run alone and is 0, although three messages of
        // the earlier run are still in the Outbox.
        SendMassMail(*DB, Accounts(), Recipients, Job);
        FAIL() << "the missing file must raise";
    } catch (const EMassMailError& E) {
        EXPECT_EQ(E.StoredCount(), 0);
        EXPECT_TRUE(E.Message().contains(QStringLiteral("plan.txt")));
    }
    EXPECT_EQ(CountIn(Outbox), 3);
}

TEST_F(MassMailSendTest, theNameHistoryKeepsTenWithTheLatestOnTop) {
    QStringList History;
    for (int I = 0; I < 12; ++I) History << QStringLiteral("n%1").arg(I);
    Settings::Mail::MassMailName = History;
    // The name is already in the list of twelve. It moves to the top and must not stay at its old
    // place as well; the other eleven names then compete for nine places, with n0 directly behind
    // it.
    AddMassMailNameToHistory(QStringLiteral("n5"));
    const QStringList After = Settings::Mail::MassMailName.Get();
    ASSERT_EQ(After.size(), 10);
    EXPECT_EQ(After.value(0), QStringLiteral("n5"));
    EXPECT_EQ(After.count(QStringLiteral("n5")), 1);
    EXPECT_EQ(After.value(1), QStringLiteral("n0"));
}

} // namespace
