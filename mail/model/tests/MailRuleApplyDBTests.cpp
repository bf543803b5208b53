// Mail rules evaluated on real messages: every field and check, the
// all/any combination, the address book, each action with the events the
// caller relies on, and the three passes of a rule list.
#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/utils/FileUtils.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailRule.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/model/tests/MailModelDBFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using vexatest::MailModelDBTest;

// Runs mail rules on parsed messages and checks whether they fire, what they change and which
// events they raise. The fixture builds an account with an inbox and two more folders, then a rule
// list whose callbacks write short words into Events. A test usually makes a message with
// NewMessage and a rule with Rule, calls Apply or one of the list passes, and compares Events and
// the message with a table of cases. Rules is shared within a test, so loops clear it before
// building the next rule.
QByteArray RuleCrlf(const char* Text) {
    QByteArray t(Text);
    // The raw messages are written with bare line feeds; one that already had \r\n would get a
    // doubled \r.
    t.replace("\n", "\r\n");
    return t;
}

// Has something for each field a condition can ask for: two To addresses, a Cc, a custom header, a
// text body and a named attachment. The attachment is 48 base64 characters, which is 36 bytes, so
// it is larger than 0 KB and smaller than 1 KB.
const char* const RuleOfferMessage =
    "From: Anna Berg <anna@example.org>\n"
    "To: Bob <bob@example.org>, carol@example.net\n"
    "Cc: Dave <dave@example.com>\n"
    "Subject: Weekly Offer\n"
    "X-Spam: yes\n"
    "Message-ID: <m1@example.org>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"mix\"\n"
    "\n"
    "--mix\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "\n"
    "Hello body text\n"
    "--mix\n"
    "Content-Type: application/pdf; name=\"Report.pdf\"\n"
    "Content-Disposition: attachment; filename=\"Report.pdf\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "JVBERi0xLjQKJVBERi0xLjQKJVBERi0xLjQKJVBERi0xLjQK\n"
    "--mix--\n";

// The counterpart without Cc, custom header or attachment, from a sender who is not in the address
// book.
const char* const RulePlainMessage =
    "From: Zed <zed@example.invalid>\n"
    "To: Bob <bob@example.org>\n"
    "Subject: Plain\n"
    "Message-ID: <p1@example.org>\n"
    "\n"
    "Nothing attached here\n";

class MailRuleApplyDBTest : public MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        Accounts = std::make_unique<TMailAccountList>(*DB);
        Account = NewAccount(*Accounts, 0, QStringLiteral("Home"));
        // The default folders are created and stored before the inbox id is read, as messages and
        // callbacks go by that id.
        Account->CreateDefaultFolders();
        Account->StoreFolders(false);
        Account->Store(false);
        Inbox = Account->GetSpecialFolders(mftInbox);
        // Stores the folders in each round, so the new folder's id can be read right after and
        // written to F1 or F2 through the pointer.
        for (qint64* f : {&F1, &F2}) {
            TMailFolder* folder = Account->Folders().AddNew();
            // The count already includes the folder just added, so the two get different names.
            folder->SetName(QStringLiteral("R%1").arg(Account->Folders().Count()));
            Account->StoreFolders(false);
            *f = folder->idItem();
        }
        Rules = std::make_unique<TMailRuleList>(*DB);
        Rules->OnCopyMessage = [this](TMessage&, qint64 From, qint64 To) {
            // Only the inbox and F1 have a name here. A copy from or to anywhere else gives a
            // question mark, and the comparison with the expected text fails.
            Events << QStringLiteral("copy %1>%2").arg(From == Inbox ? "in" : "?").arg(To == F1 ? "f1" : "?");
        };
        Rules->OnMoveMessage = [this](TMessage&, qint64 From, qint64 To) {
            // Names both target folders, so a test can tell which of two moves was carried out.
            Events << QStringLiteral("move %1>%2").arg(From == Inbox ? "in" : "?").arg(To == F1 ? "f1" : To == F2 ? "f2" : "?");
        };
        Rules->OnMarkRead = [this](TMessage&) { Events << QStringLiteral("read"); };
        Rules->OnMarkUnRead = [this](TMessage&) { Events << QStringLiteral("unread"); };
        Rules->OnDeleteMessage = [this](TMessage&) { Events << QStringLiteral("delete"); };
        Rules->OnTagMessage = [this](TMessage&) { Events << QStringLiteral("tag"); };
        Rules->OnFlagMessage = [this](TMessage&) { Events << QStringLiteral("flag"); };
        Rules->OnChangedMessage = [this](TMessage&) { Events << QStringLiteral("changed"); };
        // The one event that carries data: the recipients follow the word forward, exactly as they
        // were passed on.
        Rules->OnForwardMessage = [this](TMessage&, const QString& To) { Events << QStringLiteral("forward ") + To; };
    }
    // The rules go first: their callbacks capture this fixture, and their folder ids belong to the
    // account that is released next.
    void TearDown() override {
        Rules.reset();
        Accounts.reset();
        MailModelDBTest::TearDown();
    }
    TMessage* NewMessage(TMessageList& List, const char* Raw) {
        TMessage* m = List.AddNew();
        m->SetSourceText(RuleCrlf(Raw));
        // The message is only given the ids of the inbox and the account; it is not stored here.
        // Tests that need it in the database store it themselves or leave that to the rule.
        m->SetidFolder(Inbox);
        m->SetidAccount(Account->GetidAccount());
        // Unread at the start, so that marking it as read is a real change and raises an event.
        m->SetUnread(true);
        return m;
    }
    // A rule with one condition and the given actions (flag when none).
    TMailRule* Rule(qint32 Field, qint32 Check, const QString& Text,
                    std::initializer_list<std::pair<qint32, qint64>> Actions = {}) {
        // The rule belongs to Rules, so the returned pointer is gone after Rules->Clear(). Rules
        // made one after another stay in the list in that order.
        TMailRule* rule = Rules->AddNew();
        TMailRuleCondition* c = rule->AddNewCondition();
        c->Field = Field;
        c->Check = Check;
        c->Text = Text;
        // Gives a rule without actions something visible to do: a test sees from Flagged() that it
        // fired.
        if (Actions.size() == 0) rule->AddNewAction()->Action = raFlag;
        for (const auto& [action, folder] : Actions) {
            TMailRuleAction* a = rule->AddNewAction();
            a->Action = action;
            // Folder ids are 64 bits wide in the fixture and 32 bits in an action, hence the cast.
            // Actions without a folder pass 0.
            a->idFolder = qint32(folder);
        }
        return rule;
    }
    // Puts one address each into three places: a contact, a group and the collected addresses.
    // They match the From, the second To and the Cc of RuleOfferMessage, so each address book case
    // is met by a different kind of entry.
    void AddressBook() {
        TContactList contacts(*DB);
        TContact* ann = contacts.AddNew();
        ann->SetFieldByID(1, QStringLiteral("Anna"));
        ann->SetFieldByID(5, QStringLiteral("Anna@Example.org"));
        ann->Store(false);
        TContactList groups(*DB, true);
        TContact* group = groups.AddNew();
        group->SetFieldByID(80, QStringLiteral("carol@example.net"));
        group->Store(false);
        TContactList collected(*DB, false, true);
        TContact* dave = collected.AddNew();
        dave->SetFieldByID(5, QStringLiteral("dave@example.com"));
        dave->Store(false);
    }

    std::unique_ptr<TMailAccountList> Accounts;
    // Owned by Accounts and valid until TearDown resets it.
    TMailAccount* Account = nullptr;
    qint64 Inbox = 0, F1 = 0, F2 = 0;
    std::unique_ptr<TMailRuleList> Rules;
    // What the callbacks reported, in the order of the calls. Tests with several cases clear it at
    // the start of each one.
    QStringList Events;
};

TEST_F(MailRuleApplyDBTest, eachFieldAndCheck) {
    // Called once before the loop, since the loop clears only the rules and the contacts stay
    // stored.
    AddressBook();
    const QString account = QString::number(Account->GetidAccount());
    struct Case {
        const char* What;
        const char* Raw;
        // Plain integers, so the last two rows can pass a field 42 and a check 9 that no rule
        // knows. Neither may fire.
        qint32 Field, Check;
        // For a custom header this holds the header name, the separator &!&!& and the value.
        // Without the separator the condition is false, even if the header exists.
        QString Text;
        bool Fires;
    };
    // Negative checks are not simply the opposite on odd input. A message without attachments does
    // meet "not contains", but neither size check, not even "smaller than 9". A size that is no
    // number fails both ways. The huge size, 99999999999999999 KB, would not fit into 64 bits if
    // turned into bytes, and must still come out as not exceeded.
    const Case cases[] = {
        {"from contains, case folded", RuleOfferMessage, rfFrom, rcContains, QStringLiteral("aNNa berg"), true},
        {"from does not contain", RuleOfferMessage, rfFrom, rcNotContains, QStringLiteral("zed"), true},
        {"from does not contain, present", RuleOfferMessage, rfFrom, rcNotContains, QStringLiteral("ANNA"), false},
        {"to contains the second address", RuleOfferMessage, rfTo, rcContains, QStringLiteral("carol@"), true},
        {"subject equals ignoring case", RuleOfferMessage, rfSubject, rcEquals, QStringLiteral("weekly offer"), true},
        {"subject equals a part", RuleOfferMessage, rfSubject, rcEquals, QStringLiteral("weekly"), false},
        {"subject differs", RuleOfferMessage, rfSubject, rcNotEquals, QStringLiteral("weekly"), true},
        {"empty text is never contained", RuleOfferMessage, rfSubject, rcContains, QString(), false},
        {"empty text is always not contained", RuleOfferMessage, rfSubject, rcNotContains, QString(), true},
        {"body contains", RuleOfferMessage, rfBody, rcContains, QStringLiteral("HELLO BODY"), true},
        {"body of a plain message", RulePlainMessage, rfBody, rcContains, QStringLiteral("attached here"), true},
        {"account is", RuleOfferMessage, rfAccount, rcContains, account, true},
        {"account is not", RuleOfferMessage, rfAccount, rcNotContains, account, false},
        {"account is another", RuleOfferMessage, rfAccount, rcContains, QStringLiteral("99"), false},
        {"cc contains", RuleOfferMessage, rfCc, rcContains, QStringLiteral("dave@"), true},
        {"cc of a message without cc", RulePlainMessage, rfCc, rcNotContains, QStringLiteral("dave"), true},
        {"custom header", RuleOfferMessage, rfCustomHeader, rcContains, QStringLiteral("X-Spam&!&!&YES"), true},
        {"custom header missing", RulePlainMessage, rfCustomHeader, rcEquals, QStringLiteral("X-Spam&!&!&yes"), false},
        {"custom header without separator", RuleOfferMessage, rfCustomHeader, rcContains, QStringLiteral("X-Spam"),
         false},
        {"attachment name contains", RuleOfferMessage, rfAttachment, rcContains, QStringLiteral("report"), true},
        {"attachment name absent", RuleOfferMessage, rfAttachment, rcContains, QStringLiteral("zip"), false},
        {"no attachment name contains", RuleOfferMessage, rfAttachment, rcNotContains, QStringLiteral("REPORT"), false},
        {"larger than 0 KB", RuleOfferMessage, rfAttachment, rcLargerThan, QStringLiteral("0"), true},
        {"larger than 1 KB", RuleOfferMessage, rfAttachment, rcLargerThan, QStringLiteral("1"), false},
        {"larger than a huge number", RuleOfferMessage, rfAttachment, rcLargerThan,
         QStringLiteral("99999999999999999"), false},
        {"smaller than 1 KB", RuleOfferMessage, rfAttachment, rcSmallerThan, QStringLiteral("1"), true},
        {"larger than text", RuleOfferMessage, rfAttachment, rcLargerThan, QStringLiteral("abc"), false},
        {"smaller than text", RuleOfferMessage, rfAttachment, rcSmallerThan, QStringLiteral("abc"), false},
        {"without attachments: name", RulePlainMessage, rfAttachment, rcContains, QString(), false},
        {"without attachments: no name", RulePlainMessage, rfAttachment, rcNotContains, QStringLiteral("x"), true},
        {"without attachments: larger", RulePlainMessage, rfAttachment, rcLargerThan, QStringLiteral("0"), false},
        {"without attachments: smaller", RulePlainMessage, rfAttachment, rcSmallerThan, QStringLiteral("9"), false},
        {"from in the address book", RuleOfferMessage, rfFrom, rcInAddressBook, QString(), true},
        {"to through a group", RuleOfferMessage, rfTo, rcInAddressBook, QString(), true},
        {"cc through a collected address", RuleOfferMessage, rfCc, rcInAddressBook, QString(), true},
        {"from not in the address book", RuleOfferMessage, rfFrom, rcNotInAddressBook, QString(), false},
        {"stranger not in the address book", RulePlainMessage, rfFrom, rcNotInAddressBook, QString(), true},
        {"unknown field", RuleOfferMessage, 42, rcContains, QStringLiteral("a"), false},
        {"unknown check", RuleOfferMessage, rfSubject, 9, QStringLiteral("a"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Rules->Clear();
        TMessageList messages(*DB);
        TMessage* m = NewMessage(messages, c.Raw);
        TMailRule* rule = Rule(c.Field, c.Check, c.Text);
        EXPECT_EQ(rule->Apply(*m), c.Fires);
        // The message is new in each round and starts unflagged, so the flag shows that the action
        // ran when Apply says so, and did not run otherwise.
        EXPECT_EQ(m->Flagged(), c.Fires);
    }
}

TEST_F(MailRuleApplyDBTest, allStopsAtTheFirstFalseAnyAtTheFirstTrue) {
    // A header-only copy: the body condition asks for the full message, so
    // the load count shows whether it was evaluated.
    const char* headerOnly = "From: Anna <anna@example.org>\nSubject: Hi\nMessage-ID: <h@x>\n";
    int loads = 0;
    // Counts the request but loads nothing, so the body stays missing and the body condition is
    // false whenever it is reached.
    Rules->OnLoadMessage = [&](TMessage&) { ++loads; };
    struct Case {
        bool All;
        const char* First;
        bool Fires;
        int Loads;
    };
    // With all and "nothing" the first condition fails and the body is not asked for: 0 loads.
    // With all and "anna" the body is asked for and fails: 1 load, not fired. With any and "anna"
    // the first condition is enough: 0 loads. With any and "nothing" the body is tried and fails:
    // 1 load.
    const Case cases[] = {
        {true, "nothing", false, 0}, {true, "anna", false, 1}, {false, "anna", true, 0}, {false, "nothing", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.All).arg(c.First).toStdString());
        Rules->Clear();
        loads = 0;
        TMessageList messages(*DB);
        TMessage* m = NewMessage(messages, headerOnly);
        // The case rests on this: with the full message at hand there would be no load to count.
        ASSERT_FALSE(m->FullLoaded());
        TMailRule* rule = Rule(rfFrom, rcContains, QString::fromLatin1(c.First));
        rule->SetApplyAll(c.All);
        // Added after the From condition, because the load counts expect the conditions to be
        // tried in this order.
        TMailRuleCondition* body = rule->AddNewCondition();
        body->Field = rfBody;
        body->Check = rcContains;
        body->Text = QStringLiteral("x");
        EXPECT_EQ(rule->Apply(*m), c.Fires);
        EXPECT_EQ(loads, c.Loads);
    }
    // Attachment conditions on a message that cannot be loaded hold for no check.
    for (qint32 check : {rcContains, rcNotContains, rcLargerThan, rcSmallerThan}) {
        Rules->Clear();
        TMessageList messages(*DB);
        TMessage* m = NewMessage(messages, headerOnly);
        // Even "not contains" is false here, while a complete message without attachments meets
        // it. Not knowing the attachments is different from having none.
        EXPECT_FALSE(Rule(rfAttachment, check, QStringLiteral("1"))->Apply(*m)) << check;
    }
    // No conditions, disabled, invalid: never.
    Rules->Clear();
    TMessageList messages(*DB);
    TMessage* m = NewMessage(messages, RuleOfferMessage);
    TMailRule* none = Rules->AddNew();
    // The action is there, so the missing condition is the only reason for this rule not to fire.
    none->AddNewAction()->Action = raFlag;
    EXPECT_FALSE(none->Apply(*m));
    TMailRule* off = Rule(rfFrom, rcContains, QStringLiteral("anna"));
    off->SetEnabled(false);
    EXPECT_FALSE(off->Apply(*m));
    // The condition matches, but a move without a target folder makes the whole rule invalid.
    EXPECT_FALSE(Rule(rfFrom, rcContains, QStringLiteral("anna"), {{raMove, 0}})->Apply(*m));
    // All three rules were tried on this one message, so none of them may have left a flag.
    EXPECT_FALSE(m->Flagged());
}

TEST_F(MailRuleApplyDBTest, moveBeatsDeleteAndTheLastMoveWins) {
    struct Case {
        const char* What;
        std::initializer_list<std::pair<qint32, qint64>> Actions;
        const char* Events;
        int Folder; // 0 inbox, 1, 2
        // Whether the message is in the database afterwards. Only the row with a delete and no
        // move leaves it out.
        bool Stored;
    };
    const Case cases[] = {
        {"move and delete", {{raDelete, 0}, {raMove, 1}}, "move in>f1", 1, true},
        {"two moves", {{raMove, 1}, {raMove, 2}}, "move in>f2", 2, true},
        {"delete", {{raMarkRead, 0}, {raDelete, 0}}, "read,delete", 0, false},
        {"mark only", {{raMarkRead, 0}, {raFlag, 0}}, "read,flag", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Rules->Clear();
        Events.clear();
        // Each case counts the stored messages, so those of the previous case have to go.
        Exec(QStringLiteral("delete from MessageView"));
        TMessageList messages(*DB);
        TMessage* m = NewMessage(messages, RulePlainMessage);
        TMailRule* rule = Rule(rfSubject, rcContains, QStringLiteral("plain"));
        // Rule added a flag action because it was given none. Without this call each case would
        // also report flag.
        rule->ActionsClear();
        for (const auto& [action, f] : c.Actions) {
            TMailRuleAction* a = rule->AddNewAction();
            a->Action = action;
            a->idFolder = qint32(f == 1 ? F1 : f == 2 ? F2 : 0);
        }
        EXPECT_TRUE(rule->Apply(*m));
        // In the first row the delete comes before the move in the list, and still only the move
        // is reported. With two moves there is a single event, for the last target.
        EXPECT_EQ(Events.join(u','), QString::fromLatin1(c.Events));
        EXPECT_EQ(m->idFolder(), c.Folder == 1 ? F1 : c.Folder == 2 ? F2 : Inbox);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MessageView")), c.Stored ? 1 : 0);
        // Storing clears the modified mark, so it remains only on the deleted message, which was
        // not stored.
        EXPECT_EQ(m->Modified(), !c.Stored);
        // Says something only for the delete row: the mark as read listed before the delete was
        // still carried out.
        EXPECT_FALSE(m->Unread() && !c.Stored);
    }
}

TEST_F(MailRuleApplyDBTest, copyMakesAStoredTwinWithItsOwnMessageID) {
    TMessageList messages(*DB);
    TMessage* m = NewMessage(messages, RuleOfferMessage);
    // Stored first, so the source has an id of its own to compare with the copy's.
    m->Store(false, true, true);
    const qint64 source = m->idItem();
    // Copying into the folder the message is already in does nothing and raises no event, though
    // the rule counts as fired.
    EXPECT_TRUE(Rule(rfFrom, rcContains, QStringLiteral("anna"), {{raCopy, Inbox}})->Apply(*m));
    EXPECT_EQ(Events, QStringList());
    Rules->Clear();
    EXPECT_TRUE(Rule(rfFrom, rcContains, QStringLiteral("anna"), {{raCopy, F1}})->Apply(*m));
    EXPECT_EQ(Events, QStringList{QStringLiteral("copy in>f1")});
    EXPECT_EQ(messages.Count(), 1) << "the copy leaves the list";
    EXPECT_EQ(m->idFolder(), Inbox);
    // F1 starts out empty, so the message found there is the copy.
    const qint64 copy = DB->ReadFieldAsInt64(QStringLiteral("select idMessage from MessageView where idFolder=:P0"), F1);
    ASSERT_GT(copy, 0);
    EXPECT_NE(copy, source);
    TMessageList loaded(*DB);
    loaded.Load(QString::number(copy));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Get(0)->GetMessageID(), QStringLiteral("__m1@example.org"));
    EXPECT_EQ(loaded.Get(0)->GetSubject(), QStringLiteral("Weekly Offer"));
    // The attachment name is recorded again under the copy's id, so the copy does not depend on
    // the source for it.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from AttachmentNameView where idParent=%1").arg(copy)), 1);
}

TEST_F(MailRuleApplyDBTest, tagsPriorityCategoryAndMarks) {
    struct Case {
        const char* What;
        qint32 Action;
        QString Text;
        const char* Events;
        // Prepares the message before the rule runs. Both functions may be empty and are tested
        // before they are called.
        std::function<void(TMessage&)> Before;
        std::function<void(TMessage&)> Check;
    };
    // Tags are split at commas, semicolons and blanks: " work; New,extra  more" added to "Work"
    // gives "Work,New,extra,more", with the old spelling kept and no empty tags. A priority is
    // held between 1 and 5, so 7 gives 5 and -3 gives 1; text that is no number gives 3, and an
    // empty text sets no header. A category that is no number replaces the old 5 with 0. An action
    // that would change nothing, such as flagging a flagged message, raises no event.
    const Case cases[] = {
        {"tags merged ignoring case", raAddTags, QStringLiteral(" work; New,extra  more"), "tag",
         [](TMessage& m) { m.SetTags(QStringLiteral("Work")); },
         [](TMessage& m) { EXPECT_EQ(m.TagsRaw(), QStringLiteral("Work,New,extra,more")); }},
        {"tags already there", raAddTags, QStringLiteral("WORK"), "",
         [](TMessage& m) { m.SetTags(QStringLiteral("work")); },
         [](TMessage& m) { EXPECT_EQ(m.TagsRaw(), QStringLiteral("work")); }},
        {"blank tags", raAddTags, QStringLiteral("  "), "", nullptr,
         [](TMessage& m) { EXPECT_EQ(m.TagsRaw(), QString()); }},
        {"priority 7", raSetPriority, QStringLiteral("7"), "", nullptr,
         [](TMessage& m) { EXPECT_EQ(m.Msg().Root().RawHeader("X-Priority"), QByteArray("5")); }},
        {"priority -3", raSetPriority, QStringLiteral("-3"), "", nullptr,
         [](TMessage& m) { EXPECT_EQ(m.Msg().Root().RawHeader("X-Priority"), QByteArray("1")); }},
        {"priority not a number", raSetPriority, QStringLiteral("high"), "", nullptr,
         [](TMessage& m) { EXPECT_EQ(m.Msg().Root().RawHeader("X-Priority"), QByteArray("3")); }},
        {"priority empty", raSetPriority, QString(), "", nullptr,
         [](TMessage& m) { EXPECT_EQ(m.Msg().Root().RawHeader("X-Priority"), QByteArray()); }},
        {"category", raSetCategory, QStringLiteral("12"), "", nullptr,
         [](TMessage& m) { EXPECT_EQ(m.idCategory(), 12); }},
        {"category not a number", raSetCategory, QStringLiteral("x"), "",
         [](TMessage& m) { m.SetidCategory(5); }, [](TMessage& m) { EXPECT_EQ(m.idCategory(), 0); }},
        {"mark read", raMarkRead, QString(), "read", nullptr, [](TMessage& m) { EXPECT_FALSE(m.Unread()); }},
        {"mark read when read", raMarkRead, QString(), "", [](TMessage& m) { m.SetUnread(false); }, nullptr},
        {"mark unread when unread", raMarkUnread, QString(), "", nullptr, nullptr},
        {"mark unread", raMarkUnread, QString(), "unread", [](TMessage& m) { m.SetUnread(false); },
         [](TMessage& m) { EXPECT_TRUE(m.Unread()); }},
        {"flag when flagged", raFlag, QString(), "", [](TMessage& m) { m.SetFlagged(true); }, nullptr},
        {"do not notify", raDoNotNotify, QString(), "", nullptr, [](TMessage& m) { EXPECT_TRUE(m.DoNotNotify); }},
        {"prefix", raPrefixSubject, QStringLiteral("[ext] "), "changed", nullptr,
         [](TMessage& m) {
             EXPECT_TRUE(m.SubjectChanged);
             EXPECT_EQ(m.GetSubject(), QStringLiteral("[ext] Plain"));
         }},
        {"forward", raForward, QStringLiteral("a@x, b@y"), "forward a@x, b@y", nullptr, nullptr},
        {"forward without recipients", raForward, QString(), "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Rules->Clear();
        Events.clear();
        TMessageList messages(*DB);
        TMessage* m = NewMessage(messages, RulePlainMessage);
        if (c.Before) c.Before(*m);
        TMailRule* rule = Rule(rfSubject, rcContains, QStringLiteral("plain"), {{c.Action, 0}});
        // Rule has no argument for an action's text, so it is set afterwards on the single action.
        rule->GetAction(0)->Text = c.Text;
        // True in each row, also where the action had nothing to do: firing depends on the
        // conditions, not on the effect.
        EXPECT_TRUE(rule->Apply(*m));
        EXPECT_EQ(Events.join(u','), QString::fromLatin1(c.Events));
        if (c.Check) c.Check(*m);
    }
}

TEST_F(MailRuleApplyDBTest, listPassesRunOnlyTheFirstFiringRule) {
    // In order: an incoming rule before the spam test, one after it, an
    // outgoing one that forwards.
    TMailRule* early = Rule(rfSubject, rcContains, QStringLiteral("plain"), {{raMarkRead, 0}});
    // Turning the spam filter off for a rule puts it into the pass before the spam test; the
    // others stay in the one after it.
    early->SetApplySpamFilter(false);
    Rule(rfSubject, rcContains, QStringLiteral("plain"), {{raFlag, 0}});
    // Matches as well, but stands behind the flag rule. If the combined pass ran on after its
    // first firing rule, it would report flag and unread besides read.
    Rule(rfSubject, rcContains, QStringLiteral("plain"), {{raMarkUnread, 0}});
    TMailRule* out = Rule(rfSubject, rcContains, QStringLiteral("plain"), {{raForward, 0}});
    out->GetAction(0)->Text = QStringLiteral("copy@x");
    // Moves the rule to outgoing mail. It matches the same subject, yet the incoming passes must
    // not report a forward.
    out->SetApplyToOutMessages(true);
    struct Case {
        int Pass; // 0 before spam, 1 after, 2 outgoing, 3 all
        const char* Raw;
        bool Fires;
        const char* Events;
    };
    // The header suppresses the forward event, but the rule still counts as fired, so its row
    // expects true with no events.
    const char* silent = "From: a@x\nSubject: Plain\nX-VEXA-SILENT-FORWARD: 1\n\nbody\n";
    const Case cases[] = {
        {0, RulePlainMessage, true, "read"},
        {1, RulePlainMessage, true, "flag"},
        {2, RulePlainMessage, true, "forward copy@x"},
        {2, silent, true, ""},
        {3, RulePlainMessage, true, "read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pass);
        Events.clear();
        TMessageList messages(*DB);
        TMessage* m = NewMessage(messages, c.Raw);
        // The second argument of ProcessMessage picks the pass: false before the spam test, true
        // after it. The combined pass finds the early rule first and ends with read.
        const bool fired = c.Pass == 0   ? Rules->ProcessMessage(*m, false)
                           : c.Pass == 1 ? Rules->ProcessMessage(*m, true)
                           : c.Pass == 2 ? Rules->ProcessOutMessage(*m)
                                         : Rules->ProcessInOutMessage(*m);
        EXPECT_EQ(fired, c.Fires);
        EXPECT_EQ(Events.join(u','), QString::fromLatin1(c.Events));
    }
    TMessageList messages(*DB);
    // Its subject, Weekly Offer, does not contain "plain", so no rule fires and the result is
    // false.
    TMessage* other = NewMessage(messages, RuleOfferMessage);
    EXPECT_FALSE(Rules->ProcessMessage(*other, true));
}

TEST_F(MailRuleApplyDBTest, savedAttachmentsStayInsideTheFolder) {
    vexatest::TempFolder root;
    // The target is one level below the temporary folder, so a file written one step too high
    // would be found by the check on root.
    const QString folder = root.File(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray raw = "From: a@x\nSubject: Files\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                     "--b\nContent-Type: text/html\n\n<p>body <img src=\"cid:inline@x\"></p>\n";
    for (const char* name : {"../../escape.txt", "/etc/abs.txt", "..", "sub/dir/ok.txt", "a\\\\b.txt", "same.txt",
                             "same.txt"})
        raw += QByteArray("--b\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"") + name +
               "\"\n\ndata\n";
    // The HTML part shows this picture through its Content-ID, so it belongs to the body and is
    // not expected among the saved files.
    raw += "--b\nContent-Type: image/png\nContent-ID: <inline@x>\nContent-Disposition: inline; filename=\"pic.png\"\n\n"
           "png\n--b--\n";
    TMessageList messages(*DB);
    TMessage* m = NewMessage(messages, raw.constData());
    TMailRule* rule = Rule(rfSubject, rcContains, QStringLiteral("files"), {{raSaveAttachments, 0}});
    rule->GetAction(0)->Text = folder; // without a trailing separator
    EXPECT_TRUE(rule->Apply(*m));
    // Folders are listed too, so a sub or dir created from a file name would be noticed.
    QStringList inside = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // Plain string order puts the hyphen before the dot, so same-1.txt comes before same.txt in
    // the expected list.
    inside.sort();
    EXPECT_EQ(inside, (QStringList{QStringLiteral("abs.txt"), QStringLiteral("b.txt"), QStringLiteral("escape.txt"),
                                   QStringLiteral("ok.txt"), QStringLiteral("same-1.txt"), QStringLiteral("same.txt")}));
    // Asks for files only, as the folder in itself is also there.
    EXPECT_EQ(QDir(root.Path()).entryList(QDir::Files), QStringList()) << "nothing beside the folder";
    // A folder that does not exist is skipped.
    Rules->Clear();
    TMailRule* missing = Rule(rfSubject, rcContains, QStringLiteral("files"), {{raSaveAttachments, 0}});
    missing->GetAction(0)->Text = root.File(QStringLiteral("nowhere/"));
    // The rule still fires; the check below shows that the missing folder is not created either.
    EXPECT_TRUE(missing->Apply(*m));
    EXPECT_FALSE(QFileInfo::exists(root.File(QStringLiteral("nowhere"))));
}

} // namespace
