// Mail rules stored in the per-user views and read back, their validity,
// and the ".vmr" rule file written and read.
#include "core/db/DB.h"
#include "core/items/MemoryStream.h"
#include "core/platform/VexaError.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailRule.h"
#include "mail/model/tests/MailModelDBFixture.h"

#include <QtEndian>

namespace {

using vexatest::MailModelDBTest;

// Both helpers add to an object the caller passes in, and what they return stays in that object.
// NewFolder writes to the database as well, while RuleWithAction changes memory alone. Several
// tests here count the rows of a whole view without a filter, so they depend on starting with
// empty rule views.
class MailRuleDBTest : public MailModelDBTest {
protected:
    // A stored folder of a new account under Parent (0: a top folder).
    qint64 NewFolder(TMailAccount& Account, qint64 Parent) {
        TMailFolder* folder = Account.Folders().AddNew();
        // Count is taken after AddNew, so it already includes the new folder: the first folder
        // added to an empty account is named F1, the next F2.
        folder->SetName(QStringLiteral("F%1").arg(Account.Folders().Count()));
        folder->SetidParent(Parent);
        // The row has to be written before the id is of use as a target, because the validity test
        // also deletes such a folder with plain SQL.
        Account.StoreFolders(false);
        return folder->idItem();
    }
    // The rule is not stored, so a test can judge IsValid on an action whose folder id the
    // database would not keep.
    TMailRule* RuleWithAction(TMailRuleList& List, qint32 Action, qint32 Folder) {
        TMailRule* rule = List.AddNew();
        TMailRuleAction* a = rule->AddNewAction();
        a->Action = Action;
        a->idFolder = Folder;
        return rule;
    }
};

// The two flags have no bytes of their own in the row: they travel as prefixes of the name. ^^^^^
// means the rule applies to outgoing mail, and ~~~~~ means the spam filter is off. The outgoing
// mark is written first, so a rule "both" with outgoing on and spam off is stored as
// ^^^^^~~~~~both, and reading strips the marks in that same order.
TEST_F(MailRuleDBTest, ruleRowsRoundTripWithTheFlagPrefixes) {
    struct Case {
        const char* Name;
        bool Out, Spam;
        const char* Stored;
        const char* ReadName;
        bool ReadOut, ReadSpam;
    };
    const Case cases[] = {
        {"plain", false, true, "plain", "plain", false, true},
        {"before spam", false, false, "~~~~~before spam", "before spam", false, false},
        {"outgoing", true, true, "^^^^^outgoing", "outgoing", true, true},
        {"both", true, false, "^^^^^~~~~~both", "both", true, false},
        // A name of its own that begins with a prefix comes back as a flag.
        {"^^^^^named", false, true, "^^^^^named", "named", true, true},
        {"~~~~~x", true, true, "^^^^^~~~~~x", "x", true, false},
    };
    TMailRuleList list(*DB);
    for (const Case& c : cases) {
        TMailRule* rule = list.AddNew();
        rule->SetName(QString::fromUtf8(c.Name));
        rule->SetApplyToOutMessages(c.Out);
        rule->SetApplySpamFilter(c.Spam);
        // ApplyAll and Enabled are set opposite to each other, so a reader that swapped the two
        // columns would fail on each case.
        rule->SetApplyAll(c.Out);
        rule->SetEnabled(!c.Out);
    }
    list.Store(false);
    // A successful Store has to clear Modified, otherwise the next Store would write unchanged
    // rules again.
    for (qsizetype i = 0; i < list.Count(); ++i) EXPECT_FALSE(list.Get(i)->Modified());
    TMailRuleList loaded(*DB);
    loaded.LoadAll();
    ASSERT_EQ(loaded.Count(), qsizetype(std::size(cases)));
    // The loaded rules are matched to the cases by position, which relies on LoadAll returning
    // them in index order.
    for (qsizetype i = 0; i < loaded.Count(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        const TMailRule* rule = loaded.Get(i);
        EXPECT_EQ(rule->idRule(), list.Get(i)->idRule());
        EXPECT_EQ(rule->Index(), i);
        // The raw column is read past TMailRule, since comparing Name alone would not show how the
        // flags are encoded.
        EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Name from MailRuleView where idRule=:P0"),
                                            rule->idRule()),
                  QString::fromUtf8(c.Stored));
        EXPECT_EQ(rule->Name(), QString::fromUtf8(c.ReadName));
        EXPECT_EQ(rule->ApplyToOutMessages(), c.ReadOut);
        EXPECT_EQ(rule->ApplySpamFilter(), c.ReadSpam);
        EXPECT_EQ(rule->ApplyAll(), c.Out);
        EXPECT_EQ(rule->Enabled(), !c.Out);
        EXPECT_FALSE(rule->Modified());
    }
    TMailRuleList enabled(*DB);
    enabled.LoadEnabled();
    // The three cases with Out false are the enabled ones: "plain", "before spam" and
    // "^^^^^named". The last counts although it reads back as an outgoing rule, because Enabled
    // was set from Out and not from the name.
    EXPECT_EQ(enabled.Count(), 3);
}

// A new rule starts unmodified with an empty change time. A setter compares first:
// SetEnabled(true) on a rule already enabled leaves Modified false, while the new name sets both
// Modified and LastChanged.
TEST_F(MailRuleDBTest, newRulesAndSettersStampOnlyOnChange) {
    TMailRuleList list(*DB);
    TMailRule* rule = list.AddNew();
    EXPECT_GE(rule->idRule(), 100);
    EXPECT_TRUE(rule->Enabled());
    EXPECT_TRUE(rule->ApplySpamFilter());
    EXPECT_FALSE(rule->ApplyAll());
    EXPECT_FALSE(rule->Modified());
    EXPECT_EQ(rule->LastChanged(), TDateTime());
    rule->SetEnabled(true);
    EXPECT_FALSE(rule->Modified());
    rule->SetName(QStringLiteral("n"));
    EXPECT_TRUE(rule->Modified());
    EXPECT_NE(rule->LastChanged(), TDateTime());
    EXPECT_EQ(list.AddNew()->Index(), 1);
    EXPECT_EQ(list.IndexOfRule(rule->idRule()), 0);
    EXPECT_EQ(list.FindRule(rule->idRule()), rule);
    // An id that is not in the list gives a null pointer, so callers have to test the result.
    EXPECT_EQ(list.FindRule(-5), nullptr);
}

TEST_F(MailRuleDBTest, conditionsAndActionsKeepTheirOrderAndDeleteGoesWithTheRule) {
    TMailRuleList list(*DB);
    TMailRule* rule = list.AddNew();
    rule->SetName(QStringLiteral("order"));
    // Ids falling while the order rises: the store numbers them anew.
    const QStringList texts{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("d"),
                            QStringLiteral("Ünïcödé")};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        TMailRuleCondition* c = rule->AddNewCondition();
        // The ids run 1000, 999, 998, 997, 996 down the list. A store that kept them and a load
        // that sorted by them would return the conditions backwards.
        c->idCondition = qint32(1000 - i);
        c->Field = qint32(i);
        c->Check = qint32(i % 6);
        c->Text = texts[i];
        TMailRuleAction* a = rule->AddNewAction();
        // Action codes fall from 12 to 8 and the texts run in reverse, so rows sorted by code, or
        // paired with the wrong text, would show.
        a->Action = qint32(12 - i);
        a->idFolder = qint32(i * 3);
        a->Text = texts[texts.size() - 1 - i];
    }
    // Store writes the rule rows and StoreCondActions their conditions and actions. Reading has
    // the same two steps, so LoadCondActions must follow Load before the counts mean anything.
    list.Store(false);
    list.StoreCondActions(false);
    TMailRuleList other(*DB);
    other.Load(QString::number(rule->idRule()));
    ASSERT_EQ(other.Count(), 1);
    other.LoadCondActions();
    TMailRule* read = other.Get(0);
    ASSERT_EQ(read->ConditionsCount(), texts.size());
    ASSERT_EQ(read->ActionsCount(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The same five ids come back in rising order: position 0, stored with 1000 in memory, now
        // has 996, and position 4 has 1000.
        EXPECT_EQ(read->GetCondition(i)->idCondition, 996 + i);
        EXPECT_EQ(read->GetCondition(i)->Field, i);
        EXPECT_EQ(read->GetCondition(i)->Check, i % 6);
        EXPECT_EQ(read->GetCondition(i)->Text, texts[i]);
        EXPECT_EQ(read->GetAction(i)->Action, 12 - i);
        EXPECT_EQ(read->GetAction(i)->idFolder, i * 3);
        EXPECT_EQ(read->GetAction(i)->Text, texts[texts.size() - 1 - i]);
    }
    // Storing again rewrites, it does not add.
    read->StoreCondActions(false);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleConditionView")), texts.size());
    // A copy takes the stored rows.
    TMailRule* copy = other.AddNew();
    // The source is emptied in memory only. The copy still gets five conditions, which shows that
    // Assign fetches them from the database by the source's rule and not from the object.
    // Conditions edited but not yet stored are therefore not what a copy receives.
    read->ConditionsClear();
    copy->Assign(*read);
    EXPECT_EQ(copy->Name(), QStringLiteral("order"));
    EXPECT_TRUE(copy->Modified());
    EXPECT_EQ(copy->ConditionsCount(), texts.size());
    EXPECT_EQ(copy->GetCondition(2)->idCondition, 998);

    // One call removes the rule from the list and its rows from the three views. The copy above
    // was never stored, so the counts can be zero.
    list.DeleteRule(rule->idRule(), false);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleView")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleConditionView")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleActionView")), 0);
}

// The texts of a rule's conditions as a reader without any order of its
// own gets them (every program of the file's version reads them so).
QString ConditionTextsAsStored(TDB& DB, qint32 idRule) {
    // The select has no "order by" on purpose: it must show the order in which the rows lie.
    // Sorting here would hide a store that wrote them in the wrong order.
    TSQL* q = DB.PrepareReadSQL(QStringLiteral("select Text from MailRuleConditionView where idRule=:P0"));
    q->Params()[0].SetAsInteger(idRule);
    q->ExecQuery();
    QStringList texts;
    for (; !q->Eof(); q->Next()) texts << q->Fields(0).AsString();
    q->Close();
    return texts.join(u',');
}

// The in-memory counterpart of ConditionTextsAsStored, joined the same way so that both compare
// with one expected string such as "e,a,b,c,d". The texts must not contain a comma themselves.
QString ConditionTexts(const TMailRule& Rule) {
    QStringList texts;
    for (qsizetype i = 0; i < Rule.ConditionsCount(); ++i) texts << Rule.GetCondition(i)->Text;
    return texts.join(u',');
}

// Five conditions re-ordered several times, each order stored and read
// back on a new connection: the program and a reader that takes the rows as
// stored both see the list order.
TEST_F(MailRuleDBTest, fiveConditionsReorderedKeepTheirOrderAfterReopening) {
    // The id is kept outside the block because the list and its rule are gone before the
    // connection is replaced. The id is the one thing the later rounds need to find the rule
    // again.
    qint32 idRule = 0;
    {
        TMailRuleList list(*DB);
        TMailRule* rule = list.AddNew();
        rule->SetName(QStringLiteral("five"));
        idRule = rule->idRule();
        for (const char* text : {"a", "b", "c", "d", "e"}) {
            TMailRuleCondition* c = rule->AddNewCondition();
            c->Text = QString::fromLatin1(text);
        }
        list.Store(false);
        list.StoreCondActions(false);
    }
    // Each round starts from the order the round before it stored, not from a,b,c,d,e. The last
    // one goes back to the original order.
    const QStringList orders{QStringLiteral("e,a,b,c,d"), QStringLiteral("b,d,a,e,c"), QStringLiteral("c,e,d,b,a"),
                             QStringLiteral("a,b,c,d,e")};
    for (const QString& order : orders) {
        {
            TMailRuleList list(*DB);
            list.Load(QString::number(idRule));
            list.LoadCondActions();
            ASSERT_EQ(list.Count(), 1);
            TMailRule* rule = list.Get(0);
            // The conditions are copied by value before ConditionsClear, since the rule's own
            // objects do not outlast it. The lookup goes by text, so the texts have to be
            // distinct, and the size check catches a missing or doubled one.
            std::vector<TMailRuleCondition> wanted;
            for (const QString& text : order.split(u','))
                for (qsizetype i = 0; i < rule->ConditionsCount(); ++i)
                    if (rule->GetCondition(i)->Text == text) wanted.push_back(*rule->GetCondition(i));
            ASSERT_EQ(wanted.size(), 5u);
            rule->ConditionsClear();
            // The assignment also copies the old idCondition, so for "e,a,b,c,d" the largest id
            // now stands first. StoreCondActions has to number the conditions anew for the list
            // order to hold.
            for (const TMailRuleCondition& c : wanted) *rule->AddNewCondition() = c;
            rule->StoreCondActions(false);
        }
        // The lists of the block above refer to this connection and have already been destroyed
        // here. Reopening makes sure the order comes from the database and not from state kept by
        // the old connection.
        DB.reset();
        DB = Connect(QStringLiteral("SYSDBA"));
        TMailRuleList reread(*DB);
        reread.Load(QString::number(idRule));
        reread.LoadCondActions();
        ASSERT_EQ(reread.Count(), 1);
        EXPECT_EQ(ConditionTexts(*reread.Get(0)), order);
        EXPECT_EQ(ConditionTextsAsStored(*DB, idRule), order);
    }
}

// Rows another program stored with random condition ids are read in the
// order they were stored, not sorted by their ids.
TEST_F(MailRuleDBTest, rowsOfAnotherProgramAreReadInTheirStoredOrder) {
    Exec(QStringLiteral("insert into MailRuleView (idRule, Name, Enabled) values (700, 'old', 1)"));
    Exec(QStringLiteral("insert into MailRuleConditionView (idRule, idCondition, Text) values (700, 912345, 'x')"));
    Exec(QStringLiteral("insert into MailRuleConditionView (idRule, idCondition, Text) values (700, 40, 'y')"));
    Exec(QStringLiteral("insert into MailRuleConditionView (idRule, idCondition, Text) values (700, 77, 'z')"));
    Exec(QStringLiteral("insert into MailRuleActionView (idRule, NAction, idFolder) values (700, 8, 0)"));
    Exec(QStringLiteral("insert into MailRuleActionView (idRule, NAction, idFolder) values (700, 3, 0)"));
    TMailRuleList list(*DB);
    list.Load(QStringLiteral("700"));
    list.LoadCondActions();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(ConditionTexts(*list.Get(0)), QStringLiteral("x,y,z"));
    ASSERT_EQ(list.Get(0)->ActionsCount(), 2);
    EXPECT_EQ(list.Get(0)->GetAction(0)->Action, raFlag);
    EXPECT_EQ(list.Get(0)->GetAction(1)->Action, raMarkRead);
}

TEST_F(MailRuleDBTest, loadTakesOnlyWholeNumbers) {
    TMailRuleList list(*DB);
    TMailRule* a = list.AddNew();
    TMailRule* b = list.AddNew();
    list.AddNew();
    a->SetName(QStringLiteral("a"));
    b->SetName(QStringLiteral("b"));
    list.Get(2)->SetName(QStringLiteral("c"));
    list.Store(false);
    TMailRuleList loaded(*DB);
    // This unstored rule shows which calls leave the list alone: it survives the two texts that
    // hold no id, and is gone once Load gets real ids.
    loaded.AddNew();
    loaded.Load(QString());
    EXPECT_EQ(loaded.Count(), 1) << "an empty list leaves the list";
    loaded.Load(QStringLiteral(" , "));
    EXPECT_EQ(loaded.Count(), 1);
    // The ids are given as b, a but the rules come back as a, b: the order in the text does not
    // decide the order in the list.
    loaded.Load(QStringLiteral("%1, %2").arg(b->idRule()).arg(a->idRule()));
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Get(0)->Name(), QStringLiteral("a"));
    EXPECT_EQ(loaded.Get(1)->Name(), QStringLiteral("b"));
    // One bad part refuses the whole text, even after a good number as in "5,x", and hexadecimal
    // is not accepted. The parsing is done before the list is touched, so the two rules loaded
    // earlier remain.
    for (const char* bad : {"1) or (1=1", "5,x", "0x10"}) {
        EXPECT_THROW(loaded.Load(QString::fromLatin1(bad)), EVexaError) << bad;
        EXPECT_EQ(loaded.Count(), 2) << bad;
    }
}

TEST_F(MailRuleDBTest, validityFollowsTheTargetFolders) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    account->CreateDefaultFolders();
    account->Store(false);
    const qint64 deleted = account->GetSpecialFolders(mftDeletedItems);
    // An id of 0 stands for no folder, so the cases below need a real one for Deleted Items.
    ASSERT_GT(deleted, 0);
    const qint64 top = NewFolder(*account, 0);
    const qint64 sub = NewFolder(*account, top);
    const qint64 inTrash = NewFolder(*account, deleted);
    const qint64 gone = NewFolder(*account, top);
    TMailRuleList list(*DB);
    TMailRule* rule = RuleWithAction(list, raMove, qint32(gone));
    rule->Store(false);
    rule->StoreCondActions(false);
    EXPECT_TRUE(rule->IsValid());
    // Plain SQL deletes the folder, with no account or rule object taking part. The rule must be
    // loaded again to see the change, as the object still holds the old id.
    Exec(QStringLiteral("delete from MailFolderView where idFolder=%1").arg(gone));
    rule->LoadCondActions();
    EXPECT_EQ(rule->GetAction(0)->idFolder, 0) << "the folder's delete clears the action";
    struct Case {
        const char* What;
        qint32 Action;
        qint64 Folder;
        bool Valid;
    };
    // A move or copy needs a target that exists and does not lie directly in Deleted Items, though
    // Deleted Items itself may be the target. Marking as read needs none, so folder 0 is valid
    // there. "deleted target" still carries the old id in memory, so IsValid has to notice that
    // the folder is gone.
    const Case cases[] = {
        {"top folder", raMove, top, true},
        {"sub-folder", raCopy, sub, true},
        {"folder 0", raMove, 0, false},
        {"deleted target", raCopy, gone, false},
        {"directly in Deleted Items", raMove, inTrash, false},
        {"Deleted Items itself", raMove, deleted, true},
        {"no folder needed", raMarkRead, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleWithAction(list, c.Action, qint32(c.Folder))->IsValid(), c.Valid) << c.What;
    EXPECT_FALSE(list.AddNew()->IsValid()) << "no actions";
    // One bad action spoils the rule.
    TMailRule* mixed = RuleWithAction(list, raMove, qint32(top));
    mixed->AddNewAction()->idFolder = 0;
    EXPECT_FALSE(mixed->IsValid());
}

TEST_F(MailRuleDBTest, overlongValuesAreRefusedOrCutBeforeAnyStatement) {
    TMailRuleList list(*DB);
    TMailRule* rule = list.AddNew();
    // With outgoing on and spam off, two prefixes of five characters take part of the column. The
    // stored name fills the width exactly and 90 of the 120 characters are left for the name, so
    // the width is 100. The cut falls on the name's end and the prefixes stay whole, which keeps
    // the flags readable.
    rule->SetName(QString(120, u'n'));
    rule->SetApplyToOutMessages(true);
    rule->SetApplySpamFilter(false);
    rule->Store(false);
    EXPECT_EQ(rule->StoredName().size(), MailRuleNameWidth);
    TMailRuleList read(*DB);
    read.LoadAll();
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.Get(0)->Name(), QString(90, u'n'));
    EXPECT_TRUE(read.Get(0)->ApplyToOutMessages());

    // The good rule before the bad one is not stored either: the check
    // comes before the statements of one transaction.
    TMailRule* good = list.AddNew();
    good->AddNewCondition()->Text = QStringLiteral("fine");
    TMailRule* bad = list.AddNew();
    bad->AddNewCondition()->Text = QString(MailRuleConditionTextWidth + 1, u'x');
    EXPECT_THROW(list.StoreCondActions(false), EVexaError);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleConditionView")), 0);
    // A text of exactly the column width is accepted; one character more is refused. With the
    // condition now in order, the next throw can come only from the action's text.
    bad->GetCondition(0)->Text = QString(MailRuleConditionTextWidth, u'x');
    bad->AddNewAction()->Text = QString(MailRuleActionTextWidth + 1, u'y');
    EXPECT_THROW(bad->StoreCondActions(false), EVexaError);
    bad->GetAction(0)->Text.chop(1);
    EXPECT_NO_THROW(list.StoreCondActions(false));
    // One row is from good and one from bad. The first rule has no conditions.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleConditionView")), 2);

    // Unlike an overlong name, an index out of range is refused rather than cut, in both
    // directions and by the rule's Store as well as the list's.
    bad->SetIndex(40000);
    EXPECT_THROW(bad->Store(false), EVexaError);
    bad->SetIndex(-40000);
    EXPECT_THROW(list.Store(false), EVexaError);
    // The one row is that of the first rule, stored at the start of the test.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleView")), 1);
}

// The first separator decides, so "&!&!&a&!&!&b" gives an empty name and keeps the second
// separator in the match text. Without a separator both parts are empty: the text is not taken as
// a header name.
TEST_F(MailRuleDBTest, headerOperandSplitsAtTheSeparator) {
    const struct {
        const char* Text;
        const char* Name;
        const char* Match;
    } cases[] = {
        {"X-Spam&!&!&yes", "X-Spam", "yes"},
        {"X-Spam&!&!&", "X-Spam", ""},
        {"&!&!&a&!&!&b", "", "a&!&!&b"},
        {"no separator", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetCustomHeaderName(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Name)) << c.Text;
        EXPECT_EQ(GetCustomHeaderText(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Match)) << c.Text;
    }
}

// --- the rule file -------------------------------------------------------------

QByteArray RuleFileInt(qint32 v) {
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}
// The length counts UTF-16 units, not bytes, and no terminator follows. "Offer" is 05 00 00 00 and
// then ten bytes, 14 in total.
QByteArray RuleFileStr(const QString& s) {
    QByteArray b = RuleFileInt(qint32(s.size()));
    for (QChar ch : s) {
        char u[2];
        qToLittleEndian(ch.unicode(), u);
        b.append(u, 2);
    }
    return b;
}
QByteArray RuleFileByte(bool v) { return QByteArray(1, v ? 1 : 0); }

// One rule written by hand, field by field.
QByteArray RuleRecord(qint32 id, const QString& name, qint32 index) {
    QByteArray b;
    b += RuleFileInt(id) + RuleFileStr(name) + RuleFileByte(true) + RuleFileByte(false) + RuleFileInt(index) + RuleFileByte(true) + RuleFileByte(false);
    b += RuleFileInt(2);
    b += RuleFileInt(11) + RuleFileInt(rfSubject) + RuleFileInt(rcContains) + RuleFileStr(QStringLiteral("Offer"));
    // Field 99 and check 77 must pass through reading and writing unchanged, so a file with codes
    // the program does not know loses nothing.
    b += RuleFileInt(12) + RuleFileInt(99) + RuleFileInt(77) + RuleFileStr(QStringLiteral("unknown codes"));
    b += RuleFileInt(1);
    b += RuleFileInt(raAddTags) + RuleFileInt(0) + RuleFileStr(QStringLiteral("a;b"));
    return b;
}

TEST_F(MailRuleDBTest, ruleFileLayoutIsWrittenAndReadByteForByte) {
    const QByteArray file = RuleFileInt(2) + RuleRecord(501, QStringLiteral("first"), 0) +
                            RuleRecord(502, QStringLiteral("zweite Régel"), 7);
    TMemoryStream in(file);
    TMailRuleList list(*DB);
    // False keeps the ids of the file, which the comparison of the bytes below depends on.
    list.LoadFromStream(in, false);
    ASSERT_EQ(list.Count(), 2);
    const TMailRule* second = list.Get(1);
    EXPECT_EQ(second->idRule(), 502);
    EXPECT_EQ(second->Name(), QStringLiteral("zweite Régel"));
    EXPECT_TRUE(second->Enabled());
    EXPECT_FALSE(second->ApplyAll());
    // The index is taken from the file, although the rule stands at position 1.
    EXPECT_EQ(second->Index(), 7);
    EXPECT_TRUE(second->ApplyToOutMessages());
    EXPECT_FALSE(second->ApplySpamFilter());
    EXPECT_TRUE(second->Modified()) << "the caller's Store writes the rule rows";
    ASSERT_EQ(second->ConditionsCount(), 2);
    EXPECT_EQ(second->GetCondition(1)->Field, 99);
    EXPECT_EQ(second->GetCondition(1)->Check, 77);
    // Conditions and actions are stored at once, the rules only by Store.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleConditionView where idRule=502")), 2);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleView")), 0);
    TMemoryStream out;
    list.StoreToStream(out);
    EXPECT_EQ(out.Data().toHex(), file.toHex());
    list.Store(false);
    TMailRuleList loaded(*DB);
    loaded.LoadAll();
    loaded.LoadCondActions();
    // The second comparison goes through the database. Both rules use the condition ids 11 and 12
    // and get them back, so these ids need to be unique only within a rule, and numbering anew
    // leaves ids that already rise as they are.
    TMemoryStream again;
    loaded.StoreToStream(again);
    EXPECT_EQ(again.Data().toHex(), file.toHex());
}

TEST_F(MailRuleDBTest, importWithNewIDsStandsBesideTheRulesThere) {
    TMailRuleList list(*DB);
    TMemoryStream in(RuleFileInt(1) + RuleRecord(501, QStringLiteral("r"), 0));
    list.LoadFromStream(in, false);
    list.Store(false);
    TMemoryStream again(RuleFileInt(1) + RuleRecord(501, QStringLiteral("r"), 0));
    // The same file is read again into the list that already holds rule 501. True gives the rule
    // and its conditions new ids, and the rule is appended instead of replacing the first.
    list.LoadFromStream(again, true);
    list.Store(false);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_NE(list.Get(1)->idRule(), 501);
    EXPECT_GE(list.Get(1)->idRule(), 100);
    EXPECT_NE(list.Get(1)->GetCondition(0)->idCondition, 11);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleView")), 2);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleConditionView")), 4);
    // The two rows of rule 501 are untouched by the import; the other two of the four belong to
    // the new id.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleConditionView where idRule=501")), 2);
}

TEST_F(MailRuleDBTest, damagedRuleFilesKeepOnlyTheWholeRulesBefore) {
    const QByteArray first = RuleRecord(601, QStringLiteral("whole"), 0);
    const QByteArray second = RuleRecord(602, QStringLiteral("cut"), 1);
    // The cut at 40 bytes falls in the first condition: the rule's head takes 26 bytes, the
    // condition's three numbers end at 38, and two of the four length bytes remain. Dropping the
    // last 3 bytes ends inside the action's text "a;b", after both conditions were read. The bytes
    // 00 D8 are the unit D800, a surrogate without its partner; the explicit size 2 is needed
    // because the first byte is zero.
    const struct {
        const char* What;
        QByteArray Data;
    } cases[] = {
        {"cut mid-condition", RuleFileInt(2) + first + second.left(40)},
        {"cut after the conditions", RuleFileInt(2) + first + second.left(second.size() - 3)},
        {"huge rule count", RuleFileInt(0x7fffffff) + first},
        {"negative rule count", RuleFileInt(-1) + first},
        {"string beyond the data", RuleFileInt(2) + first + RuleFileInt(602) + RuleFileInt(1000) + QByteArray(10, 'a')},
        {"negative condition count",
         RuleFileInt(2) + first + RuleFileInt(602) + RuleFileStr(QString()) + QByteArray(2, 1) + RuleFileInt(0) + QByteArray(2, 1) + RuleFileInt(-4)},
        {"invalid UTF-16", RuleFileInt(2) + first + RuleFileInt(602) + RuleFileInt(1) + QByteArray("\x00\xD8", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The database outlives a round of the loop, and loading stores the conditions of rule 601
        // at once. Rows left from the case before would spoil the counts.
        Exec(QStringLiteral("delete from MailRuleConditionView"));
        Exec(QStringLiteral("delete from MailRuleActionView"));
        TMailRuleList list(*DB);
        TMemoryStream in(c.Data);
        EXPECT_THROW(list.LoadFromStream(in, false), EStreamError);
        // The expectation is taken from the case's name, so renaming a case can change it. A bad
        // rule count fails before the first rule is read, even though a whole one follows; the
        // other cases fail in the second rule and leave the first.
        const bool firstStays = QByteArray(c.What).contains("cut") || QByteArray(c.What).contains("beyond") ||
                                QByteArray(c.What).contains("negative condition") ||
                                QByteArray(c.What).contains("UTF");
        EXPECT_EQ(list.Count(), firstStays ? 1 : 0);
        // A rule is stored only once it has been read to its end, so even the case with both
        // conditions intact leaves no row for 602.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleConditionView where idRule=602")), 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleActionView where idRule=602")), 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MailRuleConditionView where idRule=601")),
                  firstStays ? 2 : 0);
    }
}

} // namespace
