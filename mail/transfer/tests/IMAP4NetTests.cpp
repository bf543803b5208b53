// The IMAP client against the loopback IMAP server: both TLS modes, the
// mailbox and message commands, IDLE, the server's odd answers and faults.
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateTime.h"
#include "core/utils/UIValues.h"
#include "mail/transfer/IMAP4.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/MailLog.h"
#include "testing/TestSupport.h"
#include "testing/ZoneScope.h"
#include "testing/mail/IMAPServer.h"
#include "testing/WaitBounds.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Used as the login name, the key for the server's mailboxes and the user part of the XOAUTH2
// string, so the three have to stay the same text.
const QByteArray IMAPUser = "anna@example.test";
// The quote, the space and the backslash are deliberate: the login works only if the client
// escapes them in a quoted string. The part before the quote, s3cr, reads the same escaped or not,
// and the log test searches for it.
const QByteArray IMAPPassword = "s3cr\"et pass\\word";

QByteArray IMAPTestMessage(const QByteArray& subject, const QByteArray& body = "Hello there.\r\n") {
    return "From: Bob <bob@example.test>\r\nTo: Anna <anna@example.test>\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject.toHex() + "@example.test>\r\n\r\n" + body;
}

// Trusts a CA for the sockets made from now on.
void IMAPTrustCA(const QString& file) {
    // The default configuration belongs to the whole process. Certificates are added to those
    // already there, so an authority trusted by one call stays trusted for later sockets and later
    // tests. Sockets that already exist keep the configuration they were made with.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(file));
    QSslConfiguration::setDefaultConfiguration(config);
}

// Gives each test its own folder, certificate authority, log directory and server with one user.
// The server holds INBOX and the three mailboxes added in SetUp. Its command record covers all
// sessions of a test, so counts taken from it add up across clients.
class IMAP4Net : public ::testing::Test {
protected:
    // Order matters here: the log directory is redirected before the log is closed, so the next
    // line written opens a file in the temporary folder, and the authority is trusted before a
    // client makes a socket. LogsDir is a global, hence the saved copy.
    void SetUp() override {
        FSavedLogsDir = LogsDir;
        LogsDir = FFolder.Path() + u'/';
        // A log left open by an earlier test would keep its old file name. The test with full logs
        // off needs MailLogFileName to be empty at its start.
        CloseMailLog();
        FIdentity = vexatest::TlsIdentity::Make(FFolder.Path());
        IMAPTrustCA(FIdentity.CAFile);
        FServer = std::make_unique<vexatest::IMAPServer>(FIdentity);
        FServer->AddUser(IMAPUser, IMAPPassword);
        FServer->AddMailbox(IMAPUser, "Sent", "\\Sent");
        FServer->AddMailbox(IMAPUser, "Trash", "\\Trash");
        FServer->AddMailbox(IMAPUser, "Archive", "\\Archive");
    }
    // The server goes first so that it no longer runs while the log is closed and the directory
    // put back. The temporary folder is a member and is removed only after this method, when the
    // log file in it is no longer open.
    void TearDown() override {
        FServer.reset();
        CloseMailLog();
        LogsDir = FSavedLogsDir;
    }

    // Only fills in the settings and does not connect, so a test can still change the password,
    // port, proxy or timeout before Connect. Mode 2 speaks TLS from the first byte and needs the
    // TLS port; mode 1 starts on the plain port and upgrades with STARTTLS.
    std::unique_ptr<TIMAP4> Client(int tlsMode = 2) {
        auto imap = std::make_unique<TIMAP4>();
        imap->Host = QStringLiteral("127.0.0.1");
        imap->Port = tlsMode == 2 ? FServer->TlsPort() : FServer->Port();
        imap->UseTLS = tlsMode;
        imap->ReadTimeout = 10000;
        imap->Username = QString::fromUtf8(IMAPUser);
        imap->Password = QString::fromUtf8(IMAPPassword);
        // Sends the session's protocol lines to the mail log, which is what the test for secrets
        // in the log reads back.
        imap->OnLog = [](const QString& line) { WriteMailLog(line); };
        return imap;
    }
    // Returns a session that has INBOX selected unless told otherwise. An empty name skips the
    // selection and leaves the session authenticated, for tests that only append, create or list.
    std::unique_ptr<TIMAP4> LoggedIn(int tlsMode = 2, const QString& select = QStringLiteral("INBOX")) {
        auto imap = Client(tlsMode);
        imap->Connect();
        // EXPECT is used since the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer. A failed login is therefore reported here, and the test
        // goes on with the session.
        EXPECT_TRUE(imap->Login()) << imap->LastCmdText().toStdString();
        if (!select.isEmpty()) {
            EXPECT_TRUE(imap->SelectMailBox(select));
        }
        return imap;
    }
    // Cuts the tag, which is everything up to the first space, and compares what is left: a line
    // "A3 UID STORE 1 FLAGS" is found as "UID STORE 1 FLAGS". A line without a space is kept
    // whole, because indexOf gives -1 and the cut then starts at 0. The order of arrival is kept.
    QList<QByteArray> CommandsStartingWith(const QByteArray& verb) const {
        QList<QByteArray> out;
        for (const QByteArray& c : FServer->Commands())
            if (c.mid(c.indexOf(' ') + 1).startsWith(verb)) out.append(c.mid(c.indexOf(' ') + 1));
        return out;
    }

    // Declared first and so destroyed last, after the identity whose files were made in it.
    vexatest::TempFolder FFolder;
    QString FSavedLogsDir;
    vexatest::TlsIdentity FIdentity;
    std::unique_ptr<vexatest::IMAPServer> FServer;
};

TEST_F(IMAP4Net, logsInAndListsSpecialUseMailboxesInBothTlsModes) {
    // Mode 2 has to run first: the check after the loop takes the second LOGIN on the server as
    // the one of the STARTTLS session.
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        auto imap = Client(mode);
        imap->Connect();
        EXPECT_EQ(imap->ConnectionState(), csNonAuthenticated);
        EXPECT_TRUE(imap->HasCapability(QStringLiteral("IMAP4rev1")));
        // After STARTTLS the server no longer offers it.
        EXPECT_FALSE(imap->HasCapability(QStringLiteral("STARTTLS")));
        ASSERT_TRUE(imap->Login());
        EXPECT_EQ(imap->ConnectionState(), csAuthenticated);
        EXPECT_TRUE(imap->SendID());
        std::vector<TIMAPMailboxEntry> boxes;
        ASSERT_TRUE(imap->ListMailBoxes(boxes));
        std::map<QString, QStringList> attributes;
        for (const TIMAPMailboxEntry& b : boxes) {
            attributes[b.Name] = b.Attributes;
            EXPECT_EQ(b.Delimiter, QStringLiteral("/"));
        }
        // INBOX and the three mailboxes from SetUp. The size is checked before the lookups below,
        // because operator[] would insert a missing name.
        ASSERT_EQ(attributes.size(), 4u);
        EXPECT_TRUE(attributes[QStringLiteral("Sent")].contains(QStringLiteral("\\Sent")));
        EXPECT_TRUE(attributes[QStringLiteral("Trash")].contains(QStringLiteral("\\Trash")));
        EXPECT_TRUE(attributes[QStringLiteral("Archive")].contains(QStringLiteral("\\Archive")));
        EXPECT_TRUE(attributes.count(QStringLiteral("INBOX")));
        imap->Disconnect();
        EXPECT_EQ(imap->ConnectionState(), csAny);
    }
    // STARTTLS came before the login on the plain port.
    const QList<QByteArray> all = FServer->Commands();
    // -1 stands for not seen. If STARTTLS never came the first check fails, and if there was no
    // second login the comparison fails, since no index is below -1.
    qsizetype starttls = -1, secondLogin = -1, logins = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].endsWith("STARTTLS")) starttls = i;
        // The counter rises only on LOGIN lines, as the right side of && is not evaluated for
        // others. The position is taken exactly once, when the count reaches 2.
        if (all[i].contains(" LOGIN ") && ++logins == 2) secondLogin = i;
    }
    EXPECT_GE(starttls, 0);
    EXPECT_LT(starttls, secondLogin);
}

TEST_F(IMAP4Net, idSendsTheProgramsFourPairs) {
    auto imap = LoggedIn(2, {});
    ASSERT_TRUE(imap->SendID());
    const QList<QByteArray> ids = CommandsStartingWith("ID ");
    ASSERT_EQ(ids.size(), 1);
    // The first three pairs are compared in full and in order. Of the fourth only the key is
    // fixed, and the next check makes sure its value is quoted and closes the list.
    EXPECT_TRUE(ids[0].startsWith("ID (\"name\" \"" + ProgramTitle.toUtf8() + "\" \"version\" \"" +
                                  ProgramVersion.toUtf8() + "\" \"vendor\" \"Vexa Technologies Inc.\" \"support-email\" "))
        << ids[0].toStdString();
    EXPECT_TRUE(ids[0].endsWith("\")"));
}

TEST_F(IMAP4Net, wrongPasswordIsRefusedAndCommandsNeedTheirState) {
    auto imap = Client();
    imap->Password = QStringLiteral("wrong");
    imap->Connect();
    EXPECT_FALSE(imap->Login());
    // LastCmdText holds the completion without its tag, so the text begins with the status word.
    EXPECT_TRUE(imap->LastCmdText().startsWith(QStringLiteral("NO"))) << imap->LastCmdText().toStdString();
    EXPECT_EQ(imap->ConnectionState(), csNonAuthenticated);
    // A command in the wrong state throws, while one the server refuses returns false. The session
    // is still connected here, so it is the missing login and not a lost connection that these
    // three calls report.
    EXPECT_THROW(imap->UIDStoreFlags(QStringLiteral("1"), QStringLiteral("\\Seen"), true), EIMAPConnectionStateError);
    EXPECT_THROW(imap->Idle(), EIMAPConnectionStateError);
    EXPECT_THROW(imap->AppendMsgNoEncodeFromStream(QStringLiteral("INBOX"), "x", {}, 0), EIMAPConnectionStateError);
}

TEST_F(IMAP4Net, appendsWithFlagsAndTheLocalInternalDate) {
    // The expected offsets need a fixed zone with summer time: Berlin is +0200 in July and +0100
    // in January. With the zone of the machine the result would vary.
    vexatest::TZoneScope zone("Europe/Berlin");
    auto imap = LoggedIn(2, {});
    const QByteArray message = IMAPTestMessage("summer");
    struct Case {
        TDateTime When;
        QString Flags;
        QByteArray Date;
        QList<QByteArray> Stored;
    };
    // A one-digit day is padded with a space, as IMAP's fixed-width date wants it. In the first
    // case "x)" and "(y" are dropped because a parenthesis would end or reopen the flag list;
    // \Seen and $Work remain.
    const Case cases[] = {
        {TDateTime::Encode(2024, 7, 5, 13, 4, 5), QStringLiteral("\\Seen $Work x) (y"), " 5-Jul-2024 13:04:05 +0200",
         {"\\Seen", "$Work"}},
        {TDateTime::Encode(2024, 1, 20, 9, 30, 0), QStringLiteral("\\Flagged"), "20-Jan-2024 09:30:00 +0100",
         {"\\Flagged"}},
    };
    for (const Case& c : cases) ASSERT_TRUE(imap->AppendMsgNoEncodeFromStream(QStringLiteral("Sent"), message, c.Flags, c.When));
    // A date of 0 means that no internal date is sent, and an empty flag string that no list is
    // sent. This makes the third stored message, at index 2.
    ASSERT_TRUE(imap->AppendMsgNoEncodeFromStream(QStringLiteral("Sent"), message, {}, 0));
    const std::vector<vexatest::IMAPMessage> stored = FServer->Messages(IMAPUser, "Sent");
    ASSERT_EQ(stored.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(stored[i].InternalDate, cases[i].Date);
        EXPECT_EQ(stored[i].Flags, cases[i].Stored);
        EXPECT_EQ(stored[i].Bytes, message);
    }
    EXPECT_TRUE(stored[2].Flags.isEmpty());
    // Without flags and date only the mailbox and the literal follow APPEND.
    const QList<QByteArray> appends = CommandsStartingWith("APPEND");
    ASSERT_EQ(appends.size(), 3);
    EXPECT_EQ(appends[2], "APPEND \"Sent\" {" + QByteArray::number(message.size()) + "}\r\n" + message);
}

TEST_F(IMAP4Net, appendRefusedBeforeTheLiteralSendsNoBytes) {
    auto imap = LoggedIn(2, {});
    // The server puts the command's tag in place of {tag}. This NO comes where the client waits
    // for the "+" that invites the literal, so the message must stay unsent; otherwise its lines
    // would reach the server as commands.
    FServer->Script("APPEND", {"{tag} NO [OVERQUOTA] Mailbox is full\r\n"});
    EXPECT_FALSE(imap->AppendMsgNoEncodeFromStream(QStringLiteral("INBOX"), IMAPTestMessage("big"), {}, 0));
    EXPECT_TRUE(imap->LastCmdText().contains(QStringLiteral("OVERQUOTA")));
    FServer->ClearScripts();
    // The connection is still in step: the next command works.
    EXPECT_TRUE(imap->Noop());
    const QList<QByteArray> appends = CommandsStartingWith("APPEND");
    ASSERT_EQ(appends.size(), 1);
    EXPECT_FALSE(appends[0].contains("Subject"));
    EXPECT_TRUE(FServer->Messages(IMAPUser, "INBOX").empty());
}

TEST_F(IMAP4Net, storesAddRemoveAndReplaceFlags) {
    const qint64 uid = FServer->AddMessage(IMAPUser, "INBOX", IMAPTestMessage("flags"), {"\\Seen"});
    auto imap = LoggedIn();
    const QString u = QString::number(uid);
    struct Step {
        int Kind; // 0 add, 1 remove, 2 replace
        QString Flags;
        QList<QByteArray> After;
    };
    // The steps build on each other, starting from the \Seen the message was added with. The third
    // drops the words with parentheses and leaves \Answered alone, and the last replaces the flags
    // with an empty list, which clears them and must still be sent.
    const Step steps[] = {
        {0, QStringLiteral("\\Flagged $Label1"), {"\\Seen", "\\Flagged", "$Label1"}},
        {1, QStringLiteral("\\Seen"), {"\\Flagged", "$Label1"}},
        {2, QStringLiteral("\\Answered x) (y"), {"\\Answered"}},
        {2, QString(), {}},
    };
    for (const Step& s : steps) {
        // The overload without the bool replaces the flags; with it, true adds and false removes.
        const bool ok = s.Kind == 2 ? imap->UIDStoreFlags(u, s.Flags) : imap->UIDStoreFlags(u, s.Flags, s.Kind == 0);
        ASSERT_TRUE(ok) << s.Flags.toStdString();
        EXPECT_EQ(FServer->Messages(IMAPUser, "INBOX")[0].Flags, s.After) << s.Flags.toStdString();
    }
    const QList<QByteArray> stores = CommandsStartingWith("UID STORE");
    ASSERT_EQ(stores.size(), 4);
    EXPECT_EQ(stores[0], "UID STORE " + u.toLatin1() + " +FLAGS.SILENT (\\Flagged $Label1)");
    EXPECT_EQ(stores[1], "UID STORE " + u.toLatin1() + " -FLAGS.SILENT (\\Seen)");
    EXPECT_EQ(stores[2], "UID STORE " + u.toLatin1() + " FLAGS.SILENT (\\Answered)");
    // An empty UID sends nothing and succeeds; copy and move refuse it.
    EXPECT_TRUE(imap->UIDStoreFlags(QString(), QStringLiteral("\\Seen"), true));
    EXPECT_FALSE(imap->UIDCopyMsg(QString(), QStringLiteral("Trash")));
    EXPECT_FALSE(imap->UIDMoveMsg(u, QString()));
    EXPECT_FALSE(imap->UIDRetrieveMsg(QString(), {}));
    // Still the four from the steps above, so the call with the empty UID did not reach the
    // server.
    EXPECT_EQ(CommandsStartingWith("UID STORE").size(), 4);
}

TEST_F(IMAP4Net, copiesAndMovesWithAndWithoutMove) {
    // The round with MOVE has to come first, as the capability is dropped from the server and not
    // restored within the test.
    for (bool withMove : {true, false}) {
        SCOPED_TRACE(withMove);
        FServer->ClearScripts();
        if (!withMove) FServer->DropCapability("MOVE");
        const qint64 a = FServer->AddMessage(IMAPUser, "INBOX", IMAPTestMessage("a"));
        const qint64 b = FServer->AddMessage(IMAPUser, "INBOX", IMAPTestMessage("b"));
        auto imap = LoggedIn();
        EXPECT_EQ(imap->HasCapability(QStringLiteral("MOVE")), withMove);
        // Both rounds copy into the same Archive, so the count is compared with the one before the
        // copy and not with a fixed number.
        const size_t archived = FServer->Messages(IMAPUser, "Archive").size();
        ASSERT_TRUE(imap->UIDCopyMsg(QString::number(a), QStringLiteral("Archive")));
        EXPECT_EQ(FServer->Messages(IMAPUser, "Archive").size(), archived + 1);
        ASSERT_TRUE(imap->UIDMoveMsg(QString::number(b), QStringLiteral("Trash")));
        const std::vector<vexatest::IMAPMessage> inbox = FServer->Messages(IMAPUser, "INBOX");
        // Looked up by UID because the position is not stable: message a is only copied and stays
        // in INBOX, so the second round finds an older message ahead of its own two.
        const auto left = std::find_if(inbox.begin(), inbox.end(), [&](const auto& m) { return m.UID == b; });
        if (withMove) {
            EXPECT_EQ(left, inbox.end());
        } else {
            // The fallback marks the original and leaves expunging to the caller.
            ASSERT_NE(left, inbox.end());
            EXPECT_TRUE(left->Flags.contains("\\Deleted"));
        }
        EXPECT_EQ(FServer->Messages(IMAPUser, "Trash").back().Bytes, IMAPTestMessage("b"));
        // A copy the server refuses stores no flag.
        const qsizetype stores = CommandsStartingWith("UID STORE").size();
        EXPECT_FALSE(imap->UIDMoveMsg(QString::number(a), QStringLiteral("Missing")));
        EXPECT_EQ(CommandsStartingWith("UID STORE").size(), stores);
        imap->Disconnect();
    }
    // Both come from the first round, the move to Trash and the one to Missing. The single UID
    // STORE is the \Deleted of the second round's successful fallback.
    EXPECT_EQ(CommandsStartingWith("UID MOVE").size(), 2); // the refused one included
    EXPECT_EQ(CommandsStartingWith("UID STORE").size(), 1);
}

TEST_F(IMAP4Net, fetchesWholeMessagesBodiesAndInfos) {
    const qint64 first = FServer->AddMessage(IMAPUser, "INBOX", IMAPTestMessage("one"), {"$Work"});
    const qint64 second = FServer->AddMessage(IMAPUser, "INBOX", IMAPTestMessage("two"), {"\\Deleted"});
    // A body of 70000 bytes is larger than one TLS record, which holds at most 16384, so the
    // literal arrives in several pieces and has to be collected by its announced length.
    const qint64 third = FServer->AddMessage(IMAPUser, "INBOX", IMAPTestMessage("three", QByteArray(70000, 'x')),
                                             {"\\Seen", "\\Answered"});
    auto imap = LoggedIn();
    EXPECT_EQ(imap->SelectedMessageCount(), 3);
    EXPECT_EQ(imap->SelectedUIDNext(), third + 1);
    EXPECT_GT(imap->SelectedUIDValidity(), 0);

    QString gotUID, gotFlags;
    QByteArray gotMessage;
    ASSERT_TRUE(imap->UIDRetrieveMsg(QString::number(third), [&](const QString& uid, const QByteArray& message,
                                                                 const QString& flags, bool&, qint32 size) {
        gotUID = uid;
        gotMessage = message;
        gotFlags = flags;
        // A whole-message fetch passes 0 as the size; the length is that of the message itself.
        EXPECT_EQ(size, 0);
    }));
    EXPECT_EQ(gotUID, QString::number(third));
    EXPECT_EQ(gotMessage, IMAPTestMessage("three", QByteArray(70000, 'x')));
    EXPECT_EQ(gotFlags, QStringLiteral("\\Seen \\Answered"));
    EXPECT_EQ(imap->UIDRetrieveMsgBody(QString::number(first)), IMAPTestMessage("one"));
    // BODY.PEEK leaves \Seen alone.
    EXPECT_EQ(FServer->Messages(IMAPUser, "INBOX")[0].Flags, QList<QByteArray>{"$Work"});
    // A UID that does not exist is no error for the server, which completes without data. The
    // caller sees an empty body.
    EXPECT_TRUE(imap->UIDRetrieveMsgBody(QStringLiteral("999")).isEmpty());

    struct Case {
        bool Headers;
        bool Deleted;
        std::vector<qint64> UIDs;
    };
    const Case cases[] = {
        {false, false, {first, third}},
        {false, true, {first, second, third}},
        {true, false, {first, third}},
        {true, true, {first, second, third}},
    };
    for (const Case& c : cases) {
        // Names the case by a number from 0 to 3: headers count 2 and deleted messages 1.
        SCOPED_TRACE(c.Headers * 2 + c.Deleted);
        TMessageInfoList list;
        ASSERT_TRUE(imap->UIDRetrieveMsgsInfo(QStringLiteral("1:*"), list, c.Headers, c.Deleted));
        ASSERT_EQ(list.size(), c.UIDs.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i]->UID, c.UIDs[i]);
            if (c.Headers) {
                // Number is the message's sequence number, counted from 1. It still counts
                // messages that were left out: without the deleted one the list has two entries,
                // but the second has Number 3 and so index 2.
                const QByteArray message = FServer->Messages(IMAPUser, "INBOX")[size_t(list[i]->Number - 1)].Bytes;
                // The size is that of the whole message, even though only its headers were
                // fetched. The next check shows that the line breaks after the last header are cut
                // off.
                EXPECT_EQ(list[i]->Size, message.size());
                EXPECT_TRUE(list[i]->Headers.endsWith("@example.test>")) << list[i]->Headers.toStdString();
            } else {
                EXPECT_TRUE(list[i]->Headers.isEmpty());
                EXPECT_EQ(list[i]->Size, 0);
            }
        }
        EXPECT_EQ(list[0]->FlagsStr, QStringLiteral("$Work"));
    }
    TMessageInfoList all;
    ASSERT_TRUE(imap->RetrieveAllMsgInfo(all));
    // The deleted message is left out, two of the three remain.
    EXPECT_EQ(all.size(), 2u);
    // A header listing that matches nothing is false and empty.
    TMessageInfoList none;
    // Puts an entry in beforehand, to show that the list is emptied even when the call returns
    // false.
    none.push_back(std::make_unique<TMessageInfo>());
    EXPECT_FALSE(imap->UIDRetrieveMsgsInfo(QStringLiteral("500:600"), none, true, false));
    EXPECT_TRUE(none.empty());
    QStringList unseen;
    ASSERT_TRUE(imap->UIDSearch(QStringLiteral("UNSEEN"), unseen));
    EXPECT_EQ(unseen, QStringList({QString::number(first), QString::number(second)}));
}

TEST_F(IMAP4Net, repeatedFetchAnswersGiveOneRecordPerUID) {
    FServer->AddMessage(IMAPUser, "INBOX", IMAPTestMessage("one"));
    auto imap = LoggedIn();
    // Four FETCH answers give two records. The first has the UID after the flags and counts, the
    // second has no UID and is skipped, the third repeats UID 1 and does not overwrite the flags
    // already read, and the RECENT line in between is passed over.
    FServer->Script("UID FETCH", {"* 1 FETCH (FLAGS (\\Seen) UID 1)\r\n* 1 FETCH (FLAGS (\\Seen))\r\n"
                                  "* 1 FETCH (UID 1 FLAGS (\\Seen \\Flagged))\r\n* 7 RECENT\r\n"
                                  "* 2 FETCH (UID 2 FLAGS ())\r\n{tag} OK done\r\n"});
    TMessageInfoList list;
    ASSERT_TRUE(imap->UIDRetrieveMsgsInfo(QStringLiteral("1:*"), list, false, false));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->UID, 1);
    EXPECT_EQ(list[0]->FlagsStr, QStringLiteral("\\Seen"));
    EXPECT_EQ(list[1]->UID, 2);
}

TEST_F(IMAP4Net, aUIDWrittenTwoWaysIsOneRecordAndDeletedFlagsInAnyCaseAreLeftOut) {
    FServer->AddMessage(IMAPUser, "INBOX", IMAPTestMessage("one"));
    auto imap = LoggedIn();
    // "03" and "3" are the same UID once read as numbers, so the first record stays with \Seen.
    // \DeLeTeD counts as deleted in any case, but \Deletedx is another flag: whole words are
    // compared, not beginnings. The two spaces in the last answer are kept in FlagsStr.
    const char* answer = "* 1 FETCH (UID 3 FLAGS (\\Seen))\r\n* 1 FETCH (UID 03 FLAGS (\\Answered))\r\n"
                         "* 2 FETCH (UID 4 FLAGS (\\SEEN \\DeLeTeD))\r\n* 3 FETCH (UID 5 FLAGS (\\Deletedx  \\Seen))\r\n"
                         "{tag} OK done\r\n";
    struct Case {
        bool Deleted;
        std::vector<qint64> UIDs;
    };
    for (const Case& c : {Case{false, {3, 5}}, Case{true, {3, 4, 5}}}) {
        SCOPED_TRACE(c.Deleted);
        FServer->Script("UID FETCH", {answer});
        TMessageInfoList list;
        ASSERT_TRUE(imap->UIDRetrieveMsgsInfo(QStringLiteral("1:*"), list, false, c.Deleted));
        std::vector<qint64> uids;
        for (const auto& info : list) uids.push_back(info->UID);
        EXPECT_EQ(uids, c.UIDs);
        EXPECT_EQ(list[0]->FlagsStr, QStringLiteral("\\Seen"));
        EXPECT_EQ(list.back()->FlagsStr, QStringLiteral("\\Deletedx  \\Seen"));
    }
}

TEST_F(IMAP4Net, idleIsWokenByAnAppendFromASecondClient) {
    // The watching session lives on a thread of its own, as a worker's does.
    std::atomic<TIMAP4*> watching{nullptr};
    std::atomic<int> first{-1}, second{-1}, count{-1};
    std::atomic<bool> backInStep{false};
    std::thread watcher([&] {
        auto imap = LoggedIn();
        watching = imap.get();
        first = imap->Idle() ? 1 : 0;
        count = imap->SelectedMessageCount();
        second = imap->Idle() ? 1 : 0;
        backInStep = imap->Noop();
        watching = nullptr;
    });
    // The append must not come before the watcher idles: the message would then already be counted
    // at the selection and nothing would end the first wait.
    ASSERT_TRUE(FServer->WaitForCommand("IDLE"));
    QElapsedTimer clock;
    clock.start();
    auto writer = LoggedIn(1, {});
    ASSERT_TRUE(writer->AppendMsgNoEncodeFromStream(QStringLiteral("INBOX"), IMAPTestMessage("new"), {}, 0));
    ASSERT_TRUE(FServer->WaitForCommand("DONE", vexatest::HangBoundMs));
    // The second wait ends when another thread asks; the session says DONE itself.
    ASSERT_TRUE(FServer->WaitForCommand("IDLE", 10000, 2));
    clock.restart();
    watching.load()->InterruptIdle();
    // The results below are complete only after the join.
    watcher.join();
    EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
    // New mail ends the wait with true, and the count of 1 shows that the selected mailbox was
    // updated during it. An interruption gives false. The NOOP then proves that the answer to DONE
    // was read and not left for the next command.
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(count.load(), 1);
    EXPECT_EQ(second.load(), 0);
    EXPECT_TRUE(backInStep.load());
}

TEST_F(IMAP4Net, idleEndsOnByeAndWithoutTheCapabilitysContinuation) {
    auto imap = LoggedIn();
    // The "+" comes first, so the BYE is read inside the wait. It ends the wait with false and no
    // exception, and the state tells that the connection is gone. The BAD further down also gives
    // false, but there the session stays usable with its mailbox selected.
    FServer->Script("IDLE", {"+ idling\r\n* BYE server shutting down\r\n"});
    EXPECT_FALSE(imap->Idle());
    EXPECT_EQ(imap->ConnectionState(), csUnexpectedlyDisconnected);

    auto other = LoggedIn();
    FServer->Script("IDLE", {"{tag} BAD not now\r\n"});
    EXPECT_FALSE(other->Idle());
    EXPECT_EQ(other->ConnectionState(), csSelected);
}

TEST_F(IMAP4Net, mailboxNamesTravelInModifiedUtf7AndQuoted) {
    auto imap = LoggedIn(2, {});
    const QString names[] = {QStringLiteral("Entw\u00FCrfe/\u53F0\u5317"), QStringLiteral("a\"b\\c"),
                             QStringLiteral("Tom & Jerry")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(imap->CreateMailBox(name));
        // The server keeps names in their encoded form, while the client takes and returns them
        // decoded; the listing below compares the decoded ones.
        EXPECT_TRUE(FServer->HasMailbox(IMAPUser, IMAPEncodeMailboxName(name)));
        ASSERT_TRUE(imap->SelectMailBox(name));
        ASSERT_TRUE(imap->AppendMsgNoEncodeFromStream(name, IMAPTestMessage("x"), QStringLiteral("\\Seen"), 0));
        EXPECT_EQ(FServer->Messages(IMAPUser, IMAPEncodeMailboxName(name)).size(), 1u);
    }
    std::vector<TIMAPMailboxEntry> boxes;
    ASSERT_TRUE(imap->ListMailBoxes(boxes));
    QStringList listed;
    for (const auto& b : boxes) listed.append(b.Name);
    for (const QString& name : names) EXPECT_TRUE(listed.contains(name)) << name.toStdString();
    // Both escapes exist only on the wire: a"b\c is sent with a backslash before the quote and
    // before the backslash.
    EXPECT_EQ(CommandsStartingWith("CREATE")[1], QByteArray("CREATE \"a\\\"b\\\\c\""));
    // The letter U+00FC is the bytes 00 FC, in base64 APw, written between & and -. The two
    // characters after the slash are 53 F0 53 17, in base64 U/BTFw, where modified UTF-7 puts a
    // comma for the slash. The slash between the levels stays as it is.
    EXPECT_EQ(CommandsStartingWith("CREATE")[0], QByteArray("CREATE \"Entw&APw-rfe/&U,BTFw-\""));
    ASSERT_TRUE(imap->RenameMailBox(names[1], QStringLiteral("renamed")));
    EXPECT_TRUE(FServer->HasMailbox(IMAPUser, "renamed"));
    ASSERT_TRUE(imap->DeleteMailBox(QStringLiteral("renamed")));
    EXPECT_FALSE(FServer->HasMailbox(IMAPUser, "renamed"));
    EXPECT_FALSE(imap->SelectMailBox(QStringLiteral("renamed")));
    // The last mailbox of the loop was selected until now. A failed SELECT leaves none selected,
    // so the state falls back from selected to authenticated.
    EXPECT_EQ(imap->ConnectionState(), csAuthenticated);
}

TEST_F(IMAP4Net, splitFetchAnswersAreJoined) {
    for (int i = 0; i < 3; ++i) FServer->AddMessage(IMAPUser, "INBOX", IMAPTestMessage("split" + QByteArray::number(i)));
    FServer->SetSplitFetch(true);
    auto imap = LoggedIn();
    TMessageInfoList list;
    ASSERT_TRUE(imap->UIDRetrieveMsgsInfo(QStringLiteral("1:*"), list, true, false));
    ASSERT_EQ(list.size(), 3u);
    // Each record must carry its own subject, so the parts were neither lost nor joined to a
    // neighbouring message.
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(list[i]->Headers.contains("Subject: split" + QByteArray::number(qsizetype(i))));
}

TEST_F(IMAP4Net, aSplitAnswerEndedByTheCompletionIsNotWaitedOn) {
    FServer->AddMessage(IMAPUser, "INBOX", IMAPTestMessage("one"));
    auto imap = LoggedIn();
    // Long on purpose: if the client waited for the rest of the answer, the elapsed time would
    // show it.
    imap->ReadTimeout = 120000;
    // The parenthesis is never closed, so the client looks for a further part and meets the
    // completion instead. That has to end the command: the half record is dropped, the call
    // returns true, and the next NOOP finds nothing left over.
    FServer->Script("UID FETCH", {"* 1 FETCH (UID 1 RFC822.SIZE 10\r\n{tag} OK done\r\n"});
    QElapsedTimer clock;
    clock.start();
    TMessageInfoList list;
    EXPECT_TRUE(imap->UIDRetrieveMsgsInfo(QStringLiteral("1:*"), list, true, false));
    EXPECT_TRUE(list.empty());
    EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
    FServer->ClearScripts();
    EXPECT_TRUE(imap->Noop());
}

TEST_F(IMAP4Net, byeMidListingKeepsTheRecordsAlreadyRead) {
    auto imap = LoggedIn();
    // The literal {5} covers exactly abcde, so the first record is complete when the BYE arrives.
    // The true at the end makes the server close the connection.
    FServer->Script("UID FETCH", {"* 1 FETCH (UID 1 FLAGS () RFC822.SIZE 5 RFC822.HEADER {5}\r\nabcde)\r\n"
                                  "* BYE going down\r\n",
                                  false, true});
    TMessageInfoList list;
    // The list belongs to the caller and is filled as the answers are read, so what came before
    // the exception is still there afterwards.
    EXPECT_THROW(imap->UIDRetrieveMsgsInfo(QStringLiteral("1:*"), list, true, false), EMailClosedGracefully);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Headers, QByteArray("abcde"));
    EXPECT_EQ(imap->ConnectionState(), csUnexpectedlyDisconnected);
    EXPECT_FALSE(imap->Connected());
}

TEST_F(IMAP4Net, aStalledServerHitsTheReadTimeout) {
    auto imap = LoggedIn();
    imap->ReadTimeout = 600;
    // An empty answer with the stall flag: the server takes the command and stays silent with the
    // connection open.
    FServer->Script("NOOP", {{}, true});
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(imap->Noop(), EMailReadTimeout);
    // A little below the 600 set above, to allow for coarse timers. It shows that the timeout was
    // really waited out.
    EXPECT_GE(clock.elapsed(), 550);
}

TEST_F(IMAP4Net, forcedDisconnectEndsABlockedReadAtOnce) {
    auto imap = LoggedIn();
    // With two minutes allowed, the exception below can only come from the cut in time, not from
    // the read timeout.
    imap->ReadTimeout = 120000;
    FServer->Script("NOOP", {{}, true});
    QElapsedTimer clock;
    clock.start();
    std::thread cutter([&] {
        // Gives NOOP time to be sent and to block in its read, so that the cut hits a waiting
        // thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        imap->ForceDisconnect();
    });
    EXPECT_THROW(imap->Noop(), EMailSocketError);
    cutter.join();
    EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
}

// Odd answers of a server to a listing: each ends in its own way, never hangs.
TEST_F(IMAP4Net, oddListingAnswersFailCleanly) {
    struct Case {
        const char* Name;
        QByteArray Raw;
        bool Headers;
        int Records;    // kept in the list afterwards
        int Error;      // 0 none, 1 conversion, 2 protocol, 3 closed
    };
    // Records counts the complete answers before the bad one, which stay in the list. 4294967297
    // is 2 to the 32nd plus 1: cut to 32 bits it would become 1, the UID of the first record, and
    // so has to be refused. The long line has 1100000 flag characters, above the 1048576 of a
    // mebibyte.
    const Case cases[] = {
        {"lf only", "* 1 FETCH (UID 1 FLAGS ())\n* 2 FETCH (UID 2 FLAGS ())\n{tag} OK done\n", false, 2, 0},
        {"unknown untagged data", "* 1 FROBNICATE now\r\n* XYZZY\r\n* 1 FETCH (UID 1 FLAGS ())\r\n{tag} OK done\r\n",
         false, 1, 0},
        {"uid beyond 32 bits",
         "* 1 FETCH (UID 1 FLAGS ())\r\n* 2 FETCH (UID 4294967297 FLAGS ())\r\n{tag} OK done\r\n", false, 1, 1},
        {"size beyond 32 bits",
         "* 1 FETCH (UID 1 RFC822.SIZE 3 RFC822.HEADER {3}\r\nabc)\r\n"
         "* 2 FETCH (UID 2 RFC822.SIZE 99999999999 RFC822.HEADER {3}\r\nabc)\r\n{tag} OK done\r\n",
         true, 1, 1},
        {"negative literal", "* 1 FETCH (UID 1 RFC822.SIZE 3 RFC822.HEADER {-3}\r\n{tag} OK done\r\n", true, 0, 1},
        {"line over a mebibyte", "* 1 FETCH (UID 1 FLAGS (" + QByteArray(1100000, 'a') + "))\r\n{tag} OK done\r\n",
         false, 0, 2},
        {"closed mid-line", "* 1 FETCH (UID 1 FL", false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new session for each case, so that unread bytes of one odd answer cannot reach the
        // next one.
        auto imap = LoggedIn();
        imap->ReadTimeout = 5000;
        FServer->Script("UID FETCH", {c.Raw, false, c.Error == 3, true});
        TMessageInfoList list;
        QElapsedTimer clock;
        clock.start();
        try {
            imap->UIDRetrieveMsgsInfo(QStringLiteral("1:*"), list, c.Headers, false);
            // Reached only if nothing was thrown, so a case that expects an error fails here. An
            // exception of a type not caught below fails the test too.
            EXPECT_EQ(c.Error, 0);
        } catch (const EMailConvertError&) {
            EXPECT_EQ(c.Error, 1);
        } catch (const EIMAPProtocolError&) {
            EXPECT_EQ(c.Error, 2);
        } catch (const EMailSocketError&) {
            EXPECT_EQ(c.Error, 3);
        }
        EXPECT_EQ(int(list.size()), c.Records);
        EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
    }
}

TEST_F(IMAP4Net, garbageCapabilitiesAreHarmless) {
    FServer->Script("CAPABILITY", {"* CAPABILITY \x01\x02 IMAP4rev1 (( ))\r\n{tag} OK done\r\n"});
    auto imap = Client(2);
    imap->Connect();
    ASSERT_TRUE(imap->Capability());
    EXPECT_TRUE(imap->HasCapability(QStringLiteral("IMAP4rev1")));
    // The server offers MOVE by default, but the scripted answer does not name it. So the list
    // comes from this answer, and the odd words in it neither stop the reading nor hide IMAP4rev1.
    EXPECT_FALSE(imap->HasCapability(QStringLiteral("MOVE")));
    EXPECT_TRUE(imap->Login());
}

TEST_F(IMAP4Net, hiddenStartTlsRefusesTheLogin) {
    // Without the offer, mode 1 has to give up in Connect and must not go on in plain text.
    FServer->DropCapability("STARTTLS");
    auto imap = Client(1);
    try {
        imap->Connect();
        FAIL() << "connected without TLS";
    } catch (const EMailTLSError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    // Waits a moment for a LOGIN that must not come, as one sent late would be missed by looking
    // at once.
    EXPECT_FALSE(FServer->WaitForCommand("LOGIN", 300));
    for (const QByteArray& c : FServer->Commands()) EXPECT_FALSE(c.contains(IMAPPassword));
}

TEST_F(IMAP4Net, aCertificateForAnotherNameEndsTheRun) {
    const vexatest::TlsIdentity other = vexatest::MakeTlsIdentityForName(FFolder.Path(), "mail.other.invalid");
    // Its authority is trusted, so the chain is valid and the name alone is the reason for the
    // refusal: the client connects to 127.0.0.1.
    IMAPTrustCA(other.CAFile);
    vexatest::IMAPServer server(other);
    server.AddUser(IMAPUser, IMAPPassword);
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        auto imap = Client(mode);
        // Client fills in the port of the fixture's server, but this test runs a second one with
        // the other certificate.
        imap->Port = mode == 2 ? server.TlsPort() : server.Port();
        try {
            imap->Connect();
            FAIL() << "accepted a certificate for another name";
        } catch (const EMailTLSError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("host name"), Qt::CaseInsensitive))
                << e.Message().toStdString();
        }
    }
    EXPECT_FALSE(server.WaitForCommand("LOGIN", 200));
}

TEST_F(IMAP4Net, sessionsGoThroughSocksProxiesBeforeTls) {
    vexatest::SocksServer socks5(true), socks4(false);
    struct Case {
        int Type;
        vexatest::SocksServer* Server;
        int TlsMode;
        const char* Kind;
    };
    // Type 3 is SOCKS5 and 2 is SOCKS4. Both TLS modes run through each, as the proxy's handshake
    // has to be finished before the first byte of TLS or IMAP.
    const Case cases[] = {{3, &socks5, 2, "SOCKS5"}, {3, &socks5, 1, "SOCKS5"}, {2, &socks4, 2, "SOCKS4"},
                          {2, &socks4, 1, "SOCKS4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind + std::to_string(c.TlsMode));
        const size_t before = c.Server->Records().size();
        auto imap = Client(c.TlsMode);
        imap->Proxy = {c.Type, QStringLiteral("127.0.0.1"), c.Server->Port(), QStringLiteral("proxyuser"),
                       QStringLiteral("proxypass")};
        imap->Connect();
        ASSERT_TRUE(imap->Login());
        std::vector<TIMAPMailboxEntry> boxes;
        EXPECT_TRUE(imap->ListMailBoxes(boxes));
        imap->Disconnect();
        const std::vector<vexatest::ProxyRecord> records = c.Server->Records();
        // One session makes exactly one connection through the proxy. The count is relative
        // because two cases share each proxy.
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.back().Kind, QByteArray(c.Kind));
        EXPECT_EQ(records.back().Target, "127.0.0.1:" + QByteArray::number(imap->Port));
        EXPECT_EQ(records.back().User, QByteArray("proxyuser"));
        // SOCKS4 carries a user name but has no field for a password.
        if (c.Type == 3) {
            EXPECT_EQ(records.back().Password, QByteArray("proxypass"));
        }
    }
}

TEST(IMAPProxySettings, onlySocksProxiesApplyToMail) {
    struct Case {
        int Type;
        QString Host;
        int Expected;
    };
    // Types other than 2 and 3 give 0, which means no proxy. So does an empty host, even with type
    // 3.
    const Case cases[] = {{3, QStringLiteral("proxy.lan"), 3}, {2, QStringLiteral("proxy.lan"), 2},
                          {1, QStringLiteral("proxy.lan"), 0}, {0, QStringLiteral("proxy.lan"), 0},
                          {3, QString(), 0},                   {-1, QStringLiteral("proxy.lan"), 0}};
    for (const Case& c : cases) {
        UIValues::Proxy::Type = c.Type;
        UIValues::Proxy::Host = c.Host;
        UIValues::Proxy::Port = 1085;
        const TMailProxy proxy = MailProxyFromSettings();
        EXPECT_EQ(proxy.Type, c.Expected) << c.Type;
        if (c.Expected) {
            EXPECT_EQ(proxy.Host, c.Host);
            EXPECT_EQ(proxy.Port, 1085);
        }
    }
    // These settings are global and outlive the test, so the proxy is switched off again for those
    // that follow.
    UIValues::Proxy::Type = -1;
    UIValues::Proxy::Host = QString();
}

TEST_F(IMAP4Net, theMailLogHoldsNoSecrets) {
    const QByteArray token = "ya29.live-access-token-0123456789";
    // Accepts one token for one user, so the loop below covers both an accepted and a refused
    // authentication. The refused one must not leave its string in the log either.
    FServer->SetTokenCheck([&](const QByteArray& user, const QByteArray& t) { return user == IMAPUser && t == token; });
    auto plain = LoggedIn(1);
    plain->Disconnect();
    // The literals are split after \x01 because a hex escape takes all hex digits that follow, and
    // the a of auth would become part of it.
    const QByteArray initial = "user=" + IMAPUser + "\x01" + "auth=Bearer " + token + "\x01\x01";
    for (const QByteArray& attempt : {initial, QByteArray("user=" + IMAPUser + "\x01" + "auth=Bearer dead\x01\x01")}) {
        auto oauth = Client(2);
        oauth->Connect();
        EXPECT_EQ(oauth->Authenticate("XOAUTH2", attempt), attempt == initial);
        EXPECT_EQ(oauth->ConnectionState(), attempt == initial ? csAuthenticated : csNonAuthenticated);
        oauth->Disconnect();
    }
    const QString file = MailLogFileName();
    ASSERT_FALSE(file.isEmpty());
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // These two checks also show that the commands were logged at all; in an empty log the search
    // for secrets would prove nothing.
    EXPECT_TRUE(text.contains("LOGIN ***")) << text.toStdString();
    EXPECT_TRUE(text.contains("AUTHENTICATE XOAUTH2 ***")) << text.toStdString();
    // Besides the whole values, parts are searched for: s3cr would show a password that was logged
    // escaped, and the first 20 base64 characters one that was logged cut short.
    const QByteArray secrets[] = {IMAPPassword, "s3cr", token, initial.toBase64(), initial.toBase64().left(20),
                                  "auth=Bearer"};
    for (const QByteArray& secret : secrets) EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
}

TEST_F(IMAP4Net, fullLogsOffWritesNoMailLog) {
    Settings::Sync::FullLogs.Set(false);
    auto imap = LoggedIn();
    imap->Disconnect();
    // The name stays empty until a log file is opened, so a whole session has written nothing.
    // WriteMailLogAlways ignores the setting and opens the file.
    EXPECT_TRUE(MailLogFileName().isEmpty());
    WriteMailLogAlways(QStringLiteral("always"));
    EXPECT_FALSE(MailLogFileName().isEmpty());
    // The setting is global as well. Left off, it would keep later tests from finding their log.
    Settings::Sync::FullLogs.Reset();
}

} // namespace
