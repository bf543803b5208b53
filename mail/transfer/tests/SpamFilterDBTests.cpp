// The spam filter on a real database: the tokens, the word probabilities
// and the score, training and re-classification, what is stored and read
// back (pruning, the window of kept trainings, damaged text), the reset,
// the all-or-nothing store, and the one filter shared by racing threads.
#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/settings/SettingsCatalogue.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/MailCheckManager.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/SendLater.h"
#include "mail/transfer/SpamFilter.h"
#include "ui/foundation/MainServices.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using vexatest::MailModelDBTest;

// Trains and queries a TSpamFilter on a test database and checks it from two sides: in memory
// through Words() and Messages(), and as stored in the texts SpamFilterWords, SpamFilterMessages
// and SpamFilterOptimized. Msg builds a message from raw source, Train feeds a run of them to
// AddMessage, and Store writes what Load reads back into another filter. Some tests write the
// stored texts by hand to start from large or damaged data. The closing tests share one filter
// between threads, first directly and then through GetSpamFilter once a main database is set.
QStringList Strings(const std::vector<QString>& v) {
    return QStringList(v.begin(), v.end());
}

// Sets up an account with its default folders and a Spam folder, because the folder a message lies
// in has a say in what AddMessage learns from it.
class SpamFilterDBTest : public MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        Settings::Sync::FullLogs.Set(false);
        Accounts = std::make_unique<TMailAccountList>(*DB);
        Account = NewAccount(*Accounts, 0, QStringLiteral("Home"));
        Account->CreateDefaultFolders();
        Account->CreateSpamFolder();
        Account->StoreFolders(false);
        Account->Store(false);
        Messages = std::make_unique<TMessageList>(*DB);
        Filter = std::make_unique<TSpamFilter>(*DB);
    }
    void TearDown() override {
        // The filter, the messages and the accounts were all built on *DB, so they are released,
        // last made first, before the base class tears down.
        Filter.reset();
        Messages.reset();
        Accounts.reset();
        MailModelDBTest::TearDown();
    }
    TMessage& Msg(const QString& ID, const QString& Body, const QString& Subject = QStringLiteral("Hello"),
                  qint64 Folder = 0) {
        TMessage* m = Messages->AddNew();
        QByteArray raw = "From: Someone <someone@example.test>\r\nSubject: " + Subject.toUtf8() + "\r\n";
        if (!ID.isEmpty()) raw += "Message-ID: <" + ID.toUtf8() + ">\r\n";
        raw += "\r\n";
        if (!Body.isEmpty()) raw += Body.toUtf8() + "\r\n";
        m->SetSourceText(raw);
        m->SetidFolder(Folder ? Folder : Account->GetSpecialFolders(mftInbox));
        m->SetidAccount(Account->GetidAccount());
        return *m;
    }
    // Trains n messages of the class, each with the words.
    void Train(int n, bool Spam, const QString& Words, const QString& Prefix) {
        // The index becomes part of the Message-ID, so each message counts as a new training: two
        // with prefix sp are sp0@x and sp1@x. Runs in one test need different prefixes, since a
        // repeated ID in the same class is not counted again.
        for (int i = 0; i < n; ++i)
            Filter->AddMessage(Msg(Prefix + QString::number(i) + QStringLiteral("@x"), Words), Account, Spam);
    }
    QString Param(const QString& Name) { return ReadParam2(*DB, Name, 0); }

    std::unique_ptr<TMailAccountList> Accounts;
    TMailAccount* Account = nullptr;
    std::unique_ptr<TMessageList> Messages;
    std::unique_ptr<TSpamFilter> Filter;
};

TEST(SpamFilterTokens, tokensAreCutAtDelimitersTrimmedOfEdgesLowerCasedAndLimitedInLength) {
    struct Case {
        const char16_t* Text;
        QStringList Expected;
    } cases[] = {
        {u"abc abcd", {QStringLiteral("abcd")}},
        {u"Hello WORLD hello", {QStringLiteral("hello"), QStringLiteral("world")}},
        {u"--word-- 'quote' _under_ ...dots...", {QStringLiteral("dots"), QStringLiteral("quote"), QStringLiteral("under"), QStringLiteral("word")}},
        {u"a-b-c-d well-known", {QStringLiteral("a-b-c-d"), QStringLiteral("well-known")}},
        {u"twentycharacterslong twentyonecharacterslong", {QStringLiteral("twentycharacterslong")}},
        {u"x@y.test<mail>(paren)[brk]{brace}\u201Cquoted\u201D\u00ABangle\u00BB\u2026more",
         {QStringLiteral("angle"), QStringLiteral("brace"), QStringLiteral("mail"), QStringLiteral("more"),
          QStringLiteral("paren"), QStringLiteral("quoted"), QStringLiteral("x@y.test")}},
        {u"\u00C4RGER \u00E4rger STRA\u00DFE", {QStringLiteral("stra\u00DFe"), QStringLiteral("\u00E4rger")}},
        {u"...  ''' ___", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Strings(SpamFilterTextTokens(QString::fromUtf16(c.Text))), c.Expected)
            << QString::fromUtf16(c.Text).toStdString();
}

TEST(SpamFilterTokens, onlyTheFirst500DistinctTokensCount) {
    QString text;
    // Numbers from 1000 on all have four digits, so the sorted order equals the order of
    // appearance and the last token kept is the 500th, w1499. The repeats and zzzz added
    // afterwards must change nothing.
    for (int i = 0; i < 600; ++i) text += QStringLiteral("w%1 ").arg(1000 + i);
    text += QStringLiteral("w1000 w1001 zzzz");
    const std::vector<QString> tokens = SpamFilterTextTokens(text);
    // Stops the test on a wrong size, as front and back may not be called on an empty vector.
    ASSERT_EQ(tokens.size(), 500u);
    EXPECT_EQ(tokens.front(), QStringLiteral("w1000"));
    EXPECT_EQ(tokens.back(), QStringLiteral("w1499"));
}

TEST_F(SpamFilterDBTest, theUsedHeadersAreDecodedAndFoldedOthersIgnored) {
    TMessage* m = Messages->AddNew();
    // The subject consists of an encoded word, plain text and a continuation line, and each part
    // has to yield its token.
    m->SetSourceText("Subject: =?UTF-8?B?R3LDvMOfZQ==?= folded\r\n  continued\r\n"
                     "X-Mailer: mailerword\r\nX-Other: ignoredword\r\nReceived: from relayhost\r\n"
                     "\r\nbodyword\r\n");
    const QStringList tokens = Strings(SpamFilterTokens(*m));
    // The first literal is split in two because a hex escape takes in as many hex digits as
    // follow, and the e would become part of it. The token from can come only from the value of
    // Received, as this message has no From header.
    for (const char* t : {"gr\xC3\xBC\xC3\x9F" "e", "folded", "continued", "mailerword", "relayhost", "bodyword", "from"})
        EXPECT_TRUE(tokens.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(tokens.contains(QStringLiteral("ignoredword")));
    // The names of headers are no tokens either.
    EXPECT_FALSE(tokens.contains(QStringLiteral("x-other")));
}

TEST_F(SpamFilterDBTest, aWordsProbabilityFollowsItsCountsAndTheMessageCounts) {
    // 20 OK and 10 spam messages give the message counts; the words' own
    // counts are then set as each case needs.
    Train(20, false, QStringLiteral("neutral"), QStringLiteral("ok"));
    Train(10, true, QStringLiteral("neutral"), QStringLiteral("sp"));
    // With 20 OK and 10 spam messages, a word counted 10 and 1 has the shares 10/20 = 0.5 and 1/10
    // = 0.1, so 0.1 / (0.5 + 0.1) = 0.167. Counts of 10 and 10 give 1.0 / (0.5 + 1.0) = 0.667. A
    // word seen in spam alone gets 0.9, one never seen in spam 0.1, and mixed counts as low as 9
    // and 9 stay at 0.5 whatever their shares.
    struct Case {
        int OK, Spam;
        float Expected;
    } cases[] = {
        {0, 0, 0.1f},   {5, 0, 0.1f},   {0, 1, 0.9f},  {0, 50, 0.9f}, {9, 9, 0.5f},
        {1, 3, 0.5f},   {10, 1, float(double(0.1f) / (double(0.5f) + double(0.1f)))},
        {10, 10, float(double(1.0f) / (double(0.5f) + double(1.0f)))},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a word of its own, case0, case1 and so on, because IncCount adds to what
        // is there. The true creates the missing word.
        TSFWord* w = Filter->Words().FindWord(QStringLiteral("case%1").arg(n++), true);
        for (int i = 0; i < c.OK; ++i) w->IncCount(false);
        for (int i = 0; i < c.Spam; ++i) w->IncCount(true);
        EXPECT_FLOAT_EQ(w->Probability(), c.Expected) << c.OK << "/" << c.Spam;
    }
}

// The order of the steps matters: the score is asked with nothing trained, with spam alone, and
// then with both classes. A score of 0 can thus mean that the filter has no basis to judge, while
// 0.5 means that it has one but the words do not decide.
TEST_F(SpamFilterDBTest, scoresAreZeroBeforeBothClassesAndOneHalfWithoutAKnownWord) {
    EXPECT_EQ(Filter->TestMessage(Msg(QStringLiteral("t1@x"), QStringLiteral("cheap pills"))), 0.f);
    Train(3, true, QStringLiteral("cheap pills"), QStringLiteral("sp"));
    EXPECT_EQ(Filter->TestMessage(Msg(QStringLiteral("t2@x"), QStringLiteral("cheap pills"))), 0.f)
        << "no OK message trained yet";
    Train(3, false, QStringLiteral("meeting agenda"), QStringLiteral("ok"));
    EXPECT_EQ(Filter->TestMessage(Msg(QStringLiteral("t3@x"), QString())), 0.f) << "empty body";
    // The subject zz is too short for a token. The words of the From line are known, but 3 times
    // in each class, and such low mixed counts weigh 0.5 like the 1 and 3 case of the probability
    // test.
    EXPECT_EQ(Filter->TestMessage(Msg(QStringLiteral("t4@x"), QStringLiteral("unknownish tokens"),
                                      QStringLiteral("zz"))),
              0.5f);
}

TEST_F(SpamFilterDBTest, trainedSpamWordsScoreHighAndOKWordsLow) {
    Train(20, true, QStringLiteral("viagra casino winner lottery"), QStringLiteral("sp"));
    Train(20, false, QStringLiteral("meeting agenda project minutes"), QStringLiteral("ok"));
    // Makes meeting a mixed word, 20 OK and 12 spam, and the classes uneven with 32 spam against
    // 20 OK messages. Words of a single class still have to drive the score close to 0 or 1.
    Train(12, true, QStringLiteral("meeting"), QStringLiteral("mix"));
    EXPECT_GE(Filter->TestMessage(Msg(QStringLiteral("a@x"), QStringLiteral("casino lottery winner"))), 0.98f);
    EXPECT_LE(Filter->TestMessage(Msg(QStringLiteral("b@x"), QStringLiteral("project agenda minutes"))), 0.02f);
}

// Follows one word through the changes of its message. Its OK and spam counts go from 1 and 0,
// unchanged by the second training, to 0 and 1 with the other class, and back to 1 and 0 with the
// move.
TEST_F(SpamFilterDBTest, trainingTwiceCountsOnceAndTheOtherClassMovesTheMessage) {
    TMessage& m = Msg(QStringLiteral("same@x"), QStringLiteral("alpha beta gamma"));
    Filter->AddMessage(m, Account, false);
    Filter->AddMessage(m, Account, false);
    // Looked up once and read after every later step, so a word's object has to stay in place
    // while its counts change.
    TSFWord* alpha = Filter->Words().FindWord(QStringLiteral("alpha"), false);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(Filter->OKMessageCount(), 1);
    EXPECT_EQ(alpha->OKCount(), 1);
    Filter->AddMessage(m, Account, true);
    EXPECT_EQ(Filter->OKMessageCount(), 0);
    EXPECT_EQ(Filter->SpamMessageCount(), 1);
    EXPECT_EQ(alpha->OKCount(), 0);
    EXPECT_EQ(alpha->SpamCount(), 1);
    // A move passes just the Message-ID, so the words to recount must come from what the filter
    // kept about the message.
    Filter->OnMoveMessage(QStringLiteral("same@x"), false);
    EXPECT_EQ(alpha->OKCount(), 1);
    EXPECT_EQ(alpha->SpamCount(), 0);
    Filter->OnMoveMessage(QStringLiteral("untrained@x"), true);
    EXPECT_EQ(Filter->Messages().Count(), 1) << "an untrained message is not learned by a move";
}

// The class given to AddMessage is not the last word: the message's folder can block the training
// or turn it round.
TEST_F(SpamFilterDBTest, whereAMessageLiesDecidesWhatIsLearned) {
    Filter->AddMessage(Msg(QStringLiteral("del@x"), QStringLiteral("deleted words"), QStringLiteral("s"),
                           Account->GetSpecialFolders(mftDeletedItems)),
                       Account, false);
    EXPECT_EQ(Filter->Messages().Count(), 0) << "OK mail in Deleted Items";
    Filter->AddMessage(Msg(QStringLiteral("del2@x"), QStringLiteral("deleted words"), QStringLiteral("s"),
                           Account->GetSpecialFolders(mftDeletedItems)),
                       Account, true);
    EXPECT_EQ(Filter->SpamMessageCount(), 1) << "spam in Deleted Items is learned";
    // Passed as OK mail, yet counted as spam because of its folder.
    Filter->AddMessage(Msg(QStringLiteral("spamfolder@x"), QStringLiteral("junk words"), QStringLiteral("s"),
                           Account->GetSpecialFolders(mftSpam)),
                       Account, false);
    EXPECT_EQ(Filter->SpamMessageCount(), 2) << "the Spam folder makes it spam";
    // The subject and sender would still give tokens, so it is the missing body that stops the
    // training.
    Filter->AddMessage(Msg(QStringLiteral("empty@x"), QString()), Account, false);
    EXPECT_EQ(Filter->Messages().Count(), 2) << "without a body nothing is learned";
}

TEST_F(SpamFilterDBTest, movesOfStoredMessagesReclassifyKnownOnesAndLearnUnknownOnlyAsSpam) {
    TMessage& known = Msg(QStringLiteral("known@x"), QStringLiteral("stored words"));
    // Both messages are stored because OnMoveMessages gets item numbers instead of message
    // objects.
    known.Store(false, true, true);
    TMessage& unknown = Msg(QStringLiteral("unknown@x"), QStringLiteral("other words"));
    unknown.Store(false, true, true);
    Filter->AddMessage(known, Account, false);
    const QString ids = QStringLiteral("%1,%2").arg(known.idItem()).arg(unknown.idItem());
    // known was trained as OK and changes its class; unknown is learned now because the move is
    // into spam. That makes 2 spam and 0 OK, and the move back finds both known and turns them
    // round.
    Filter->OnMoveMessages(ids, Account, true);
    EXPECT_EQ(Filter->SpamMessageCount(), 2);
    EXPECT_EQ(Filter->OKMessageCount(), 0);
    Filter->OnMoveMessages(ids, Account, false);
    EXPECT_EQ(Filter->OKMessageCount(), 2);
    // Forgets both messages, so the same move out of spam now meets unknown ones.
    Filter->Reset();
    Filter->OnMoveMessages(ids, Account, false);
    EXPECT_EQ(Filter->Messages().Count(), 0) << "moving out of spam teaches nothing new";
}

// Goes once round: train, store, compare the exact texts, load them into a second filter, and
// store again from there.
TEST_F(SpamFilterDBTest, whatIsStoredIsLoadedBackAndAnUnmodifiedFilterIsNotStoredAgain) {
    Train(2, true, QStringLiteral("casino lottery"), QStringLiteral("sp"));
    Train(1, false, QStringLiteral("agenda lottery"), QStringLiteral("ok"));
    Filter->Store(false);
    EXPECT_FALSE(Filter->Modified());
    // One line per word in sorted order, the OK count before the spam count: lottery occurs in one
    // OK and two spam messages and is stored as lottery=1,2.
    EXPECT_EQ(Param(QStringLiteral("SpamFilterWords")),
              QStringLiteral("agenda=1,0\r\ncasino=0,2\r\nhello=1,2\r\nlottery=1,2\r\nsomeone=1,2\r\n"
                             "someone@example.test=1,2\r\n"));
    // A line holds the training number, the Message-ID, the class with 1 for spam, and the words.
    // The lines are sorted by Message-ID and not by number, so ok0@x, trained last as number 3,
    // comes first.
    EXPECT_EQ(Param(QStringLiteral("SpamFilterMessages")),
              QStringLiteral("3;ok0@x;0,agenda,hello,lottery,someone,someone@example.test\r\n"
                             "1;sp0@x;1,casino,hello,lottery,someone,someone@example.test\r\n"
                             "2;sp1@x;1,casino,hello,lottery,someone,someone@example.test\r\n"));
    EXPECT_TRUE(Param(QStringLiteral("SpamFilterOptimized")).isEmpty()) << "no pruning yet";

    TSpamFilter loaded(*DB);
    loaded.Load();
    EXPECT_FALSE(loaded.Modified());
    EXPECT_EQ(loaded.SpamMessageCount(), 2);
    EXPECT_EQ(loaded.OKMessageCount(), 1);
    // The highest number read, from which the numbering of later trainings goes on.
    EXPECT_EQ(loaded.Messages().LastID(), 3);
    EXPECT_EQ(loaded.Words().FindWord(QStringLiteral("lottery"), false)->SpamCount(), 2);
    TSFMessage* m = loaded.Messages().FindMessage(QStringLiteral("ok0@x"), false);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->WordsParsed()) << "words stay text until needed";
    // Stored again unparsed, the same text comes back.
    loaded.SetModified(true);
    // The flag set above is what makes this call write; without it Store leaves the settings
    // alone, as the end of the test shows.
    loaded.Store(false);
    EXPECT_EQ(Param(QStringLiteral("SpamFilterMessages")).count(u'\n'), 3);
    EXPECT_EQ(Param(QStringLiteral("SpamFilterWords")).count(u'\n'), 6);

    // A marker written past the filter: had Store written anyway, the six words would have
    // replaced it.
    WriteParam2(*DB, QStringLiteral("SpamFilterWords"), QStringLiteral("changed=1,1\r\n"), 0);
    loaded.Store(false);
    EXPECT_EQ(Param(QStringLiteral("SpamFilterWords")), QStringLiteral("changed=1,1\r\n"))
        << "an unmodified filter is not stored";
}

TEST_F(SpamFilterDBTest, damagedAndOlderStoredTextIsReadAsFarAsItGoes) {
    // A count that is no number or is missing reads as 0: alpha=x,2 becomes 0 and 2, beta=5
    // becomes 5 and 0. Lines without an equals sign or without a word are skipped, and of two
    // alpha lines the first one holds.
    WriteParam2(*DB, QStringLiteral("SpamFilterWords"),
                QStringLiteral("zeta=3,4\r\nnoequals\r\nalpha=x,2\r\nbeta=5\r\ngamma=7,y\r\n=1,1\r\nalpha=9,9\r\ncut=1"),
                0);
    // A line without a number, or with 0, gets the next one after the highest so far: after 7 come
    // 8 for old@x, 9 for zero@x and 10 for the long identifier. The line without a semicolon and
    // the one that ends before its class are dropped, which leaves four messages.
    WriteParam2(*DB, QStringLiteral("SpamFilterMessages"),
                QStringLiteral("7;new@x;1,alpha,zeta\r\nold@x;0,beta\r\nnosemicolon\r\n0;zero@x;0,gamma\r\n"
                               "verylongidentifier@example.test;1,newword\r\n5;cut@x;"),
                0);
    Filter->Load();
    struct Case {
        const char* Word;
        int OK, Spam;
    } words[] = {{"alpha", 0, 2}, {"beta", 5, 0}, {"cut", 1, 0}, {"gamma", 7, 0}, {"zeta", 3, 4}};
    // newword is not among the five, as loading leaves the words of a message line unparsed.
    EXPECT_EQ(Filter->Words().Count(), 5);
    for (const Case& c : words) {
        TSFWord* w = Filter->Words().FindWord(QString::fromLatin1(c.Word), false);
        ASSERT_TRUE(w) << c.Word;
        EXPECT_EQ(w->OKCount(), c.OK) << c.Word;
        EXPECT_EQ(w->SpamCount(), c.Spam) << c.Word;
    }
    struct MCase {
        const char* ID;
        int Number;
        bool Spam;
    } messages[] = {{"new@x", 7, true}, {"old@x", 8, false}, {"zero@x", 9, false},
                    {"verylongidentifier@example.test", 10, true}};
    EXPECT_EQ(Filter->Messages().Count(), 4);
    for (const MCase& c : messages) {
        TSFMessage* m = Filter->Messages().FindMessage(QString::fromLatin1(c.ID), false);
        ASSERT_TRUE(m) << c.ID;
        EXPECT_EQ(m->ID(), c.Number) << c.ID;
        EXPECT_EQ(m->Spam(), c.Spam) << c.ID;
    }
    // A message's unknown word is made when its words are first needed.
    std::lock_guard lock(Filter->Messages().Lock());
    // FindMessageLocked is called with the table's lock already held, which the guard above takes.
    // Words() does the parsing, so newword can be looked up only after this line.
    EXPECT_EQ(Filter->Messages().FindMessageLocked(QStringLiteral("verylongidentifier@example.test"), false)->Words().size(),
              1u);
    EXPECT_TRUE(Filter->Words().FindWord(QStringLiteral("newword"), false));
}

// Loads 4001 messages from text and stores them with pruning asked for; the surviving words, the
// shortened message lines and the recorded total are then compared.
TEST_F(SpamFilterDBTest, pruningDropsWordsTooRareForTheVolumeAndRecordsTheTotal) {
    QString text;
    // common occurs in all 4000 OK messages, while each rare word occurs in a single one and so
    // falls below the minimum of 2.
    for (int i = 1; i <= 4000; ++i) text += QStringLiteral("%1;m%1@x;0,common,rare%1\r\n").arg(i);
    text += QStringLiteral("4001;s1@x;1,common,spamonly\r\n");
    WriteParam2(*DB, QStringLiteral("SpamFilterMessages"), text, 0);
    // Stored counts that disagree with the messages are counted again.
    WriteParam2(*DB, QStringLiteral("SpamFilterWords"), QStringLiteral("common=1,0\r\nstale=99,99\r\n"), 0);
    Filter->Load();
    Filter->Store(true);
    // The total counts both classes, 4000 OK and 1 spam.
    EXPECT_EQ(Param(QStringLiteral("SpamFilterOptimized")), QStringLiteral("4001"));
    // MinOK = 4000 div 2000 = 2, MinSpam = 1 div 2000 = 0.
    EXPECT_EQ(Param(QStringLiteral("SpamFilterWords")), QStringLiteral("common=4000,1\r\nspamonly=0,1\r\n"));
    const QString messages = Param(QStringLiteral("SpamFilterMessages"));
    // A pruned word also leaves the message lines: rare1 is gone from m1@x while common stays.
    EXPECT_TRUE(messages.contains(QStringLiteral("\n1;m1@x;0,common\r\n")));
    EXPECT_TRUE(messages.contains(QStringLiteral("4001;s1@x;1,common,spamonly\r\n")));
    EXPECT_FALSE(messages.contains(QStringLiteral("rare")));

    // Without Optimize, pruning waits for 2000 trainings since the last.
    Train(3, false, QStringLiteral("another"), QStringLiteral("more"));
    // 4004 messages less the recorded 4001 are 3 trainings, far short of 2000, so the total stays
    // as it was.
    Filter->Store(false);
    EXPECT_EQ(Param(QStringLiteral("SpamFilterOptimized")), QStringLiteral("4001"));
    EXPECT_TRUE(Param(QStringLiteral("SpamFilterWords")).contains(QStringLiteral("another=3,0")));
}

TEST_F(SpamFilterDBTest, onlyTheLast40000TrainingsAreStored) {
    // The window goes by training number and not by the count of lines: 40002 - 40000 = 2, so
    // numbers 1 and 2 fall out although just three messages exist.
    WriteParam2(*DB, QStringLiteral("SpamFilterMessages"),
                QStringLiteral("1;first@x;0,oldword\r\n2;second@x;1,keptword\r\n40002;last@x;0,newword\r\n"), 0);
    Filter->Load();
    Filter->SetModified(true);
    Filter->Store(false);
    EXPECT_EQ(Param(QStringLiteral("SpamFilterMessages")),
              QStringLiteral("40002;last@x;0,newword\r\n"));
    std::lock_guard lock(Filter->Messages().Lock());
    TSFMessage* first = Filter->Messages().FindMessageLocked(QStringLiteral("first@x"), false);
    ASSERT_TRUE(first) << "its class stays until the next load";
    // The entry itself remains in memory with its class, but its words are let go when it falls
    // out of the window.
    EXPECT_TRUE(first->Words().empty());
}

TEST_F(SpamFilterDBTest, resetEmptiesTheTablesAndDeletesTheSettings) {
    Train(2, true, QStringLiteral("casino"), QStringLiteral("sp"));
    Filter->Store(true);
    // Makes sure the pruning total exists, so that the count of 0 below speaks of a deleted
    // setting and not of one never written.
    ASSERT_FALSE(Param(QStringLiteral("SpamFilterOptimized")).isEmpty());
    Filter->Reset();
    // With the flag down, a later Store does not write the empty tables back.
    EXPECT_FALSE(Filter->Modified());
    EXPECT_EQ(Filter->Words().Count(), 0);
    EXPECT_EQ(Filter->SpamMessageCount(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Param2View where Name starting with 'SpamFilter'")), 0);
    // A second filter reads from the database, so it would bring up anything that Reset had
    // cleared in memory alone.
    TSpamFilter next(*DB);
    next.Load();
    EXPECT_EQ(next.Messages().Count(), 0);
    EXPECT_EQ(next.Words().Count(), 0);
}

TEST_F(SpamFilterDBTest, aFailedStoreLeavesTheStoredSettingsAsTheyWereAndTheFilterModified) {
    // The engine keeps statements prepared, so the fault is in place first:
    // it refuses the second pruning's total only.
    Exec(QStringLiteral("create exception SPAMSTOREFAULT 'refused'"));
    // The total equals the number of trained messages: the first pruning writes 1 and passes, the
    // second writes 2 and is refused.
    Exec(QStringLiteral("create trigger SPAMSTOREFAULT_BIU for PARAMS2 before insert or update as begin "
                        "if (new.NAME = 'SpamFilterOptimized' and new.TEXT = '2') then exception SPAMSTOREFAULT; end"));
    Train(1, true, QStringLiteral("before"), QStringLiteral("sp"));
    Filter->Store(true);
    const QString words = Param(QStringLiteral("SpamFilterWords"));
    const QString messages = Param(QStringLiteral("SpamFilterMessages"));
    const QString optimized = Param(QStringLiteral("SpamFilterOptimized"));
    ASSERT_EQ(optimized, QStringLiteral("1"));
    Train(1, false, QStringLiteral("after"), QStringLiteral("ok"));
    // The second message brings the total to 2, which sets off the trigger, so the whole store has
    // to fail.
    EXPECT_ANY_THROW(Filter->Store(true));
    // Still modified, so a later Store tries again with what was learned.
    EXPECT_TRUE(Filter->Modified());
    // Another connection sees committed data alone, so the comparison shows what really remained
    // in the database and not what the failed transaction held.
    std::unique_ptr<TDB> other = Connect(QStringLiteral("SYSDBA"));
    EXPECT_EQ(ReadParam2(*other, QStringLiteral("SpamFilterWords"), 0), words);
    EXPECT_EQ(ReadParam2(*other, QStringLiteral("SpamFilterMessages"), 0), messages);
    EXPECT_EQ(ReadParam2(*other, QStringLiteral("SpamFilterOptimized"), 0), optimized);
}

// Two threads score one message over and over while a third trains 300 new ones, all on the same
// Filter.
TEST_F(SpamFilterDBTest, testingGoesOnWhileAnotherThreadTrains) {
    Train(15, true, QStringLiteral("casino lottery winner"), QStringLiteral("sp"));
    Train(15, false, QStringLiteral("agenda minutes project"), QStringLiteral("ok"));
    std::atomic<bool> done{false};
    std::atomic<int> outOfRange{0};
    auto tester = [&] {
        // Each thread opens its own connection and list, which leaves the filter as the object
        // they share.
        std::unique_ptr<TDB> db = Connect(QStringLiteral("SYSDBA"));
        TMessageList list(*db);
        TMessage* m = list.AddNew();
        m->SetSourceText("Subject: casino\r\nMessage-ID: <probe@x>\r\n\r\ncasino lottery winner agenda\r\n");
        while (!done.load()) {
            const float p = Filter->TestMessage(*m);
            // Written as a negated range so that a NaN counts as out of range too; p < 0 or p > 1
            // would let it pass.
            if (!(p >= 0.f && p <= 1.f)) ++outOfRange;
        }
    };
    std::thread a(tester), b(tester);
    std::thread trainer([&] {
        std::unique_ptr<TDB> db = Connect(QStringLiteral("SYSDBA"));
        TMessageList list(*db);
        for (int i = 0; i < 300; ++i) {
            TMessage* m = list.AddNew();
            m->SetSourceText(QStringLiteral("Subject: s\r\nMessage-ID: <t%1@x>\r\n\r\nword%1 casino agenda\r\n")
                                 .arg(i)
                                 .toUtf8());
            // Even numbers train as spam and odd ones as OK, 150 each. No account is given here,
            // and the class passed in stands.
            Filter->AddMessage(*m, nullptr, i % 2 == 0);
        }
        done = true;
    });
    trainer.join();
    a.join();
    b.join();
    EXPECT_EQ(outOfRange.load(), 0);
    // 30 messages from the start and 300 from the trainer. Spam is 15 + 150 = 165, and casino is
    // in all of it; among OK mail it occurs in the trainer's 150 alone, which is why its OK count
    // is 150 and not 165. A lost update would show in one of these sums.
    EXPECT_EQ(Filter->Messages().Count(), 330);
    EXPECT_EQ(Filter->SpamMessageCount(), 165);
    EXPECT_EQ(Filter->Words().FindWord(QStringLiteral("casino"), false)->SpamCount(), 165);
    EXPECT_EQ(Filter->Words().FindWord(QStringLiteral("casino"), false)->OKCount(), 150);
}

TEST_F(SpamFilterDBTest, threadsRacingForTheProgramsFilterGetTheSameOne) {
    Train(1, true, QStringLiteral("casino"), QStringLiteral("sp"));
    // Stored because the program's filter is a different object and gets the training from the
    // database.
    Filter->Store(false);
    TDatabase program;
    program.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(program).Open(DatabaseFile());
    // Learning from arriving mail without a database: no filter, no error.
    EXPECT_EQ(SpamFilterForTraining(), nullptr);
    EXPECT_EQ(SpamFilterIfAny(), nullptr);
    SetMainDatabase(&program);
    TSpamFilter* got[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own slot of got, so the array needs no lock; the slots are read after
    // the joins.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { got[i] = GetSpamFilter(); });
    for (std::thread& t : threads) t.join();
    for (TSpamFilter* f : got) EXPECT_EQ(f, got[0]);
    ASSERT_TRUE(got[0]);
    // The one message stored above, so the shared filter was loaded and not merely created.
    EXPECT_EQ(got[0]->SpamMessageCount(), 1);
    EXPECT_EQ(SpamFilterIfAny(), got[0]);
    EXPECT_EQ(SpamFilterForTraining(), got[0]);
    // The stop-threads step, registered once however often the engine is
    // installed, stops the managers and stores and frees the filter.
    got[0]->AddMessage(Msg(QStringLiteral("late@x"), QStringLiteral("late words")), Account, false);
    InstallMailTransfer();
    InstallMailTransfer();
    StartMailManagers(false);
    ASSERT_TRUE(MailCheckManager);
    // Frees the shared filter, so the pointers in got must not be used from here on.
    TDBEvents::DoEvent(dbeStopThreads);
    MailEngineHooks() = {};
    EXPECT_FALSE(MailCheckManager);
    EXPECT_FALSE(SendLaterManager);
    EXPECT_EQ(SpamFilterIfAny(), nullptr);
    // The test did not store this training itself, so finding it here shows that the stop step
    // did.
    EXPECT_TRUE(Param(QStringLiteral("SpamFilterMessages")).contains(QStringLiteral("late@x")));
    // program is a local object, so it must stop being the main database before it is destroyed.
    SetMainDatabase(nullptr);
}

} // namespace
