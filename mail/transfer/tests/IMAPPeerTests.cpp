// IMAP receiving against the real Dovecot of the peer tests: the program's
// account manager and workers sync a generated mailbox, and what they
// stored is compared with the server's messages as imaplib and Python's
// email parser read them.
#include "mail/transfer/tests/IMAPPeerFixture.h"

#include "core/db/WriteTransaction.h"
#include "core/utils/Hashes.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPUIDs.h"
#include "mail/transfer/MailAccountOps.h"
#include "testing/TcpProxy.h"

#include <QRegularExpression>
#include <set>

namespace {

using vexatest::IMAPPeerTest;
using vexatest::TServerMessage;

// The generated mailbox: nested and non-ASCII folder names, every shape in
// turn with flags and keywords by the message's number.
const QString GenerateMailbox = QStringLiteral(R"PY(
shapes = ['plain', 'latin1', 'koi8', 'sjis', 'gb', 'cp1252', 'utf8', 'html', 'attach', 'nested']
per = int(args[0])
for box in args[1:]:
    if box != 'INBOX':
        typ, data = imap.create(q(box))
        assert typ == 'OK', (box, data)
    for n in range(per):
        flags = []
        if n % 3 == 0: flags.append('\\Seen')
        if n % 5 == 0: flags.append('\\Flagged')
        if n % 4 == 1: flags.append('\\Answered')
        if n % 6 == 2: flags.append('Project')
        if n % 7 == 3: flags.append('Follow_up')
        typ, data = imap.append(q(box), '(' + ' '.join(flags) + ')', None, make(shapes[n % len(shapes)], n, box))
        assert typ == 'OK', (box, data)
)PY");

const QStringList GeneratedBoxes = {QStringLiteral("INBOX"), QStringLiteral("Work"), QStringLiteral("Work/Projects"),
                                    QStringLiteral("Заметки"), QStringLiteral("Café & Crème"),
                                    QStringLiteral("Archive/2024 Ärger/日本")};

QString Normalized(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.simplified();
}

class IMAPPeer : public IMAPPeerTest {
protected:
    void Generate(int perFolder, const QStringList& boxes = GeneratedBoxes) {
        QStringList args{QString::number(perFolder)};
        args += boxes;
        Py(GenerateMailbox, args);
    }
    // Every server mailbox has its folder, every message its stored copy
    // with the server's headers, flags, keywords, text and file names.
    void ExpectSameAsServer(bool wholeBodies) {
        TMailAccount& a = Reload();
        const QMap<QString, QString> boxes = ServerBoxes();
        ASSERT_FALSE(boxes.isEmpty());
        for (auto box = boxes.begin(); box != boxes.end(); ++box) {
            if (box.value().contains(QLatin1String("\\Noselect"), Qt::CaseInsensitive)) continue;
            TMailFolder* folder = FolderAt(a, box.key());
            ASSERT_NE(folder, nullptr) << "no folder for " << box.key().toStdString();
            const std::vector<TServerMessage> server = ServerMessages(box.key());
            auto stored = Stored(folder->idItem());
            EXPECT_EQ(stored->Count(), qsizetype(server.size())) << box.key().toStdString();
            QMap<QString, TMessage*> byID;
            for (qsizetype i = 0; i < stored->Count(); ++i) {
                TMessage* m = stored->Get(i);
                EXPECT_FALSE(byID.contains(m->HeaderMessageID())) << "twice: " << m->HeaderMessageID().toStdString();
                byID.insert(m->HeaderMessageID(), m);
            }
            for (const TServerMessage& s : server) {
                const std::string where = box.key().toStdString() + " " + s.MessageID.toStdString();
                TMessage* m = byID.value(s.MessageID);
                ASSERT_NE(m, nullptr) << "missing " << where;
                EXPECT_EQ(m->GetSubject(), s.Subject) << where;
                EXPECT_EQ(m->GetFromAddress(), s.From) << where;
                EXPECT_EQ(m->Unread(), !s.Flags.contains(QLatin1String("\\Seen"))) << where;
                EXPECT_EQ(m->Flagged(), s.Flags.contains(QLatin1String("\\Flagged"))) << where;
                EXPECT_EQ(m->MessageStatus() == msReply, s.Flags.contains(QLatin1String("\\Answered"))) << where;
                for (const QString& f : s.Flags) {
                    if (f.startsWith(u'\\') || f.startsWith(u'$')) continue;
                    EXPECT_TRUE(m->HasTag(f)) << where << " keyword " << f.toStdString() << " tags " << m->GetTags().toStdString();
                }
                if (!wholeBodies) continue;
                EXPECT_TRUE(m->FullLoaded()) << where;
                EXPECT_TRUE(Normalized(m->GetFullText()).contains(Normalized(s.Text)) ||
                            Normalized(m->DecodedBodyText()).contains(Normalized(s.Text)))
                    << where << "\n server: " << s.Text.toStdString()
                    << "\n stored: " << m->DecodedBodyText().toStdString();
                QStringList files;
                for (const QString& f : s.Files)
                    if (!f.isEmpty()) files.append(f);
                files.sort();
                QStringList names = AttachmentNames(m->idItem());
                // A nested message is kept as a file of its own name.
                names.erase(std::remove_if(names.begin(), names.end(),
                                           [](const QString& n) { return n.endsWith(QLatin1String(".eml")); }),
                            names.end());
                EXPECT_EQ(names, files) << where;
                EXPECT_EQ(m->HasAttachmentsFlag(), !s.Files.isEmpty()) << where;
            }
        }
    }
};

TEST_F(IMAPPeer, firstSyncStoresEveryFolderMessageAndFlagAsTheServerHasThem) {
    Generate(20);
    MakeAccount();
    ListFoldersWhole();
    SyncAll();
    ExpectSameAsServer(true);
    // The non-ASCII names went over the wire in modified UTF-7: the server
    // has no second folder of another spelling.
    const QMap<QString, QString> boxes = ServerBoxes();
    for (const QString& b : GeneratedBoxes) EXPECT_TRUE(boxes.contains(b)) << b.toStdString();
    const QStringList known = GeneratedBoxes + QStringList{QStringLiteral("Archive"), QStringLiteral("Archive/2024 Ärger"),
                                                           QStringLiteral("Drafts"), QStringLiteral("Sent"),
                                                           QStringLiteral("Trash"), QStringLiteral("Junk"),
                                                           QStringLiteral("Outbox")};
    for (auto it = boxes.begin(); it != boxes.end(); ++it) EXPECT_TRUE(known.contains(it.key())) << it.key().toStdString();
    // An unchanged second run keeps everything as it is.
    const qint64 count = MessagesOfAccount();
    SyncAll();
    EXPECT_EQ(MessagesOfAccount(), count);
}

// The plain port with STARTTLS reads the same.
TEST_F(IMAPPeer, firstSyncOverSTARTTLSStoresTheSame) {
    Generate(10, {QStringLiteral("Заметки")});
    MakeAccount(Peers.IMAPPort, 1);
    ListFoldersWhole();
    SyncAll();
    ExpectSameAsServer(true);
}

// The program's default folder type: new unread mail whole, the rest as
// headers, each batch stored at once; headers and flags as the server has
// them either way, the unread ones whole.
TEST_F(IMAPPeer, firstSyncWithTheDefaultFolderTypeTakesUnreadMailWholeAndTheRestAsHeaders) {
    Generate(24, {QStringLiteral("INBOX"), QStringLiteral("Work/Projects")});
    MakeAccount();
    SyncAll();
    ExpectSameAsServer(false);
    TMailAccount& a = Reload();
    int whole = 0, headers = 0;
    for (const QString& box : {QStringLiteral("INBOX"), QStringLiteral("Work/Projects")}) {
        TMailFolder* f = FolderAt(a, box);
        ASSERT_NE(f, nullptr);
        auto stored = Stored(f->idItem());
        for (qsizetype i = 0; i < stored->Count(); ++i) {
            TMessage* m = stored->Get(i);
            EXPECT_EQ(m->FullLoaded(), m->Unread()) << m->HeaderMessageID().toStdString();
            (m->FullLoaded() ? whole : headers) += 1;
        }
    }
    EXPECT_EQ(whole, 32);
    EXPECT_EQ(headers, 16);
    const qint64 count = MessagesOfAccount();
    SyncAll();
    EXPECT_EQ(MessagesOfAccount(), count);
}

} // namespace

namespace {

// --- Folder identity -----------------------------------------------------------

// The local ids of a folder's messages by Message-ID.
QMap<QString, qint64> IdsByMessageID(TMessageList& list) {
    QMap<QString, qint64> out;
    for (qsizetype i = 0; i < list.Count(); ++i) out.insert(list.Get(i)->HeaderMessageID(), list.Get(i)->idItem());
    return out;
}

// A folder renamed on the server is the same folder renamed here: its id
// and messages stay, nothing is fetched again, nothing goes back up (no
// copy below Trash), whether the folder is at the top or nested.
TEST_F(IMAPPeer, aFolderRenamedOnTheServerIsFollowed) {
    struct TRenameCase {
        QString From;
        QString To;
    };
    const std::vector<TRenameCase> cases = {{QStringLiteral("Заметки"), QStringLiteral("Заметки-2024")},
                                            {QStringLiteral("Work/Projects"), QStringLiteral("Work/Projects 2024")}};
    QStringList boxes{QStringLiteral("Work")};
    for (const TRenameCase& c : cases) boxes.append(c.From);
    Generate(9, boxes);
    MakeAccount();
    SyncAll();
    std::vector<qint64> folderIDs;
    std::vector<QMap<QString, qint64>> before;
    {
        TMailAccount& a = Reload();
        for (const TRenameCase& c : cases) {
            TMailFolder* f = FolderAt(a, c.From);
            ASSERT_NE(f, nullptr) << c.From.toStdString();
            folderIDs.push_back(f->idItem());
            before.push_back(IdsByMessageID(*Stored(f->idItem())));
            ASSERT_EQ(before.back().size(), 9);
        }
    }
    for (const TRenameCase& c : cases)
        Py(QStringLiteral("typ, data = imap.rename(q(args[0]), q(args[1]))\nassert typ == 'OK', data"), {c.From, c.To});
    SyncAll();
    SyncAll();
    TMailAccount& a = Reload();
    const QMap<QString, QString> server = ServerBoxes();
    for (size_t i = 0; i < cases.size(); ++i) {
        const TRenameCase& c = cases[i];
        EXPECT_FALSE(server.contains(c.From)) << c.From.toStdString();
        EXPECT_FALSE(server.contains(QStringLiteral("Trash/") + LastPathSegment(c.From, u'/')));
        EXPECT_EQ(ServerMessages(c.To).size(), 9u) << c.To.toStdString();
        TMailFolder* f = FolderAt(a, c.To);
        ASSERT_NE(f, nullptr) << c.To.toStdString();
        EXPECT_EQ(f->idItem(), folderIDs[i]) << c.To.toStdString();
        EXPECT_EQ(IdsByMessageID(*Stored(f->idItem())), before[i]) << c.To.toStdString();
        EXPECT_EQ(FolderAt(a, c.From), nullptr) << c.From.toStdString();
    }
    EXPECT_TRUE(ServerMessages(QStringLiteral("Trash")).empty());
    ExpectSameAsServer(false);
}

// Deleted and made again on the server (a new UIDVALIDITY): the folder's
// old UIDs go, its messages are matched again by Message-ID (kept, not
// fetched twice), those no longer on the server leave it, and nothing is
// put back on the server.
TEST_F(IMAPPeer, aNewUIDValidityMatchesByMessageIDAndPushesNothingBack) {
    const QString box = QStringLiteral("Old Stuff");
    Generate(12, {box});
    MakeAccount();
    SyncAll();
    QMap<QString, qint64> before = IdsByMessageID(*Stored(FolderAt(Reload(), box)->idItem()));
    ASSERT_EQ(before.size(), 12);
    Py(QStringLiteral(R"PY(
imap.select(q(args[0]))
typ, data = imap.uid('FETCH', '1:*', '(BODY.PEEK[])')
raws = [item[1] for item in data if isinstance(item, tuple)]
imap.close()
assert imap.delete(q(args[0]))[0] == 'OK'
assert imap.create(q(args[0]))[0] == 'OK'
for raw in raws[:3]:
    assert imap.append(q(args[0]), '(\\Seen)', None, raw)[0] == 'OK'
for n in (100, 101):
    assert imap.append(q(args[0]), '()', None, make('plain', n, args[0]))[0] == 'OK'
)PY"),
       {box});
    SyncAll();
    SyncAll();
    const std::vector<TServerMessage> server = ServerMessages(box);
    EXPECT_EQ(server.size(), 5u);
    const qint64 idFolder = FolderAt(Reload(), box)->idItem();
    const QMap<QString, qint64> after = IdsByMessageID(*Stored(idFolder));
    EXPECT_EQ(after.size(), 5);
    int kept = 0;
    for (const TServerMessage& s : server) {
        ASSERT_TRUE(after.contains(s.MessageID)) << s.MessageID.toStdString();
        if (before.contains(s.MessageID)) {
            EXPECT_EQ(after.value(s.MessageID), before.value(s.MessageID)) << s.MessageID.toStdString();
            ++kept;
        }
    }
    EXPECT_EQ(kept, 3);
    EXPECT_TRUE(ServerMessages(QStringLiteral("Trash")).empty());
    ExpectSameAsServer(false);
}

// A folder deleted on the server goes into the local Deleted Items with
// its messages and stays there, local only: never made again on the server.
TEST_F(IMAPPeer, aFolderDeletedOnTheServerGoesToTheLocalTrashOnly) {
    const QString box = QStringLiteral("Café & Crème");
    Generate(7, {box});
    MakeAccount();
    SyncAll();
    qint64 idFolder = 0;
    qint64 held = 0;
    {
        TMailAccount& a = Reload();
        idFolder = FolderAt(a, box)->idItem();
        held = Stored(idFolder)->Count();
        ASSERT_EQ(held, 7);
    }
    Py(QStringLiteral("assert imap.delete(q(args[0]))[0] == 'OK'"), {box});
    SyncAll();
    SyncAll();
    const QMap<QString, QString> server = ServerBoxes();
    EXPECT_FALSE(server.contains(box));
    EXPECT_FALSE(server.contains(QStringLiteral("Trash/") + box));
    EXPECT_TRUE(ServerMessages(QStringLiteral("Trash")).empty());
    TMailAccount& a = Reload();
    TMailFolder* f = a.FindFolder(idFolder);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->HasParent(a.GetSpecialFolders(mftDeletedItems)));
    EXPECT_FALSE(IsServerSyncType(f->GetSyncType()));
    EXPECT_EQ(Stored(idFolder)->Count(), held);
}

} // namespace

namespace {

// --- Changes both ways --------------------------------------------------------

// The message of a folder with that Message-ID, from a list loaded now.
TMessage* WithID(TMessageList& list, const QString& id) {
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Get(i)->HeaderMessageID() == id) return list.Get(i);
    return nullptr;
}

const TServerMessage* ServerWithID(const std::vector<TServerMessage>& list, const QString& id) {
    for (const TServerMessage& m : list)
        if (m.MessageID == id) return &m;
    return nullptr;
}

// Read, flag, a tag, a move and a delete made here reach the server; flags,
// keywords, a move and an expunge made by another client reach the program;
// afterwards both hold the same.
TEST_F(IMAPPeer, flagsMovesAndDeletesAreCarriedBothWays) {
    Generate(8, {QStringLiteral("INBOX"), QStringLiteral("Work")});
    MakeAccount();
    ListFoldersWhole();
    SyncAll();
    TMailAccount& a = Reload();
    const qint64 work = FolderAt(a, QStringLiteral("Work"))->idItem();
    const qint64 inbox = a.GetSpecialFolders(mftInbox);
    const qint64 trash = a.GetSpecialFolders(mftDeletedItems);
    ASSERT_NE(trash, 0);
    // Here: messages 0..4 of Work (by their order on the server).
    const std::vector<TServerMessage> workBefore = ServerMessages(QStringLiteral("Work"));
    ASSERT_EQ(workBefore.size(), 8u);
    std::vector<QString> ids;
    for (const TServerMessage& s : workBefore) ids.push_back(s.MessageID);
    {
        auto list = Stored(work);
        TMessage* read = WithID(*list, ids[1]); // unseen on the server (1 % 3)
        TMessage* flag = WithID(*list, ids[2]);
        ASSERT_NE(read, nullptr);
        ASSERT_NE(flag, nullptr);
        read->SetUnread(false);
        read->Store(false);
        ChangeFlags(a, work, QString::number(read->idItem()), QStringLiteral("\\Seen"), true, false);
        flag->SetFlagged(true);
        flag->AddTag(QStringLiteral("Later"));
        flag->Store(false);
        ChangeFlags(a, work, QString::number(flag->idItem()), flag->GetFlagsStr(), true, true);
        for (auto [message, target] : {std::pair{WithID(*list, ids[3]), inbox}, std::pair{WithID(*list, ids[4]), trash}}) {
            ASSERT_NE(message, nullptr);
            TWriteTransaction tr(*DB);
            TSQL& sql = *DB->PrepareWriteSQL(1, QStringLiteral("update MessageView set idFolder=:P0 where idMessage=:P1"));
            sql.Params()[0].SetAsInt64(target);
            sql.Params()[1].SetAsInt64(message->idItem());
            sql.ExecQuery();
            tr.Commit();
            MoveMessages(a, work, target, QString::number(message->idItem()));
        }
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Manager().ThreadsError(), QString());
    // There: another client flags, adds a keyword, moves and expunges.
    Py(QStringLiteral(R"PY(
imap.select('Work')
def uid_of(mid):
    typ, data = imap.uid('SEARCH', 'HEADER', 'Message-ID', mid)
    return data[0].split()[0].decode()
imap.uid('STORE', uid_of(args[0]), '+FLAGS', '(\\Seen \\Flagged)')
imap.uid('STORE', uid_of(args[1]), '+FLAGS', '(Urgent)')
imap.uid('STORE', uid_of(args[2]), '+FLAGS', '(\\Deleted)')
imap.expunge()
imap.select('INBOX')
typ, data = imap.uid('SEARCH', 'ALL')
assert imap.uid('MOVE', data[0].split()[0].decode(), 'Work')[0] == 'OK'
)PY"),
       {ids[5], ids[6], ids[7]});
    SyncAll();
    ExpectSameAsServer(true);
    const std::vector<TServerMessage> workAfter = ServerMessages(QStringLiteral("Work"));
    const TServerMessage* read = ServerWithID(workAfter, ids[1]);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->Flags.contains(QStringLiteral("\\Seen")));
    const TServerMessage* flagged = ServerWithID(workAfter, ids[2]);
    ASSERT_NE(flagged, nullptr);
    EXPECT_TRUE(flagged->Flags.contains(QStringLiteral("\\Flagged")));
    EXPECT_TRUE(flagged->Flags.contains(QStringLiteral("Later")));
    // The keyword the message had on the server (2 % 6) is still there.
    EXPECT_TRUE(flagged->Flags.contains(QStringLiteral("Project")));
    EXPECT_EQ(ServerWithID(workAfter, ids[3]), nullptr);
    EXPECT_EQ(ServerWithID(workAfter, ids[4]), nullptr);
    EXPECT_EQ(ServerWithID(workAfter, ids[7]), nullptr);
    EXPECT_NE(ServerWithID(ServerMessages(QStringLiteral("INBOX")), ids[3]), nullptr);
    EXPECT_NE(ServerWithID(ServerMessages(QStringLiteral("Trash")), ids[4]), nullptr);
    EXPECT_EQ(workAfter.size(), 6u); // 8, two moved out, one expunged, one moved in
}

} // namespace

namespace {

// --- Keywords ------------------------------------------------------------------

// $Forwarded and $MDNSent are the message's states, a plain keyword its tag;
// keywords the message here does not carry ($label1, $Junk) survive a
// replacement of its flags from here, and the states go up with it.
TEST_F(IMAPPeer, keywordsAreReadAsStatesAndTagsAndOthersSurviveAReplacement) {
    Py(QStringLiteral(R"PY(
imap.create('Marks')
assert imap.append('Marks', '(\\Seen $Forwarded $MDNSent $label1 $Junk Custom)', None, make('plain', 1, 'Marks'))[0] == 'OK'
assert imap.append('Marks', '(\\Answered)', None, make('plain', 2, 'Marks'))[0] == 'OK'
assert imap.append('Marks', '(\\Answered $Forwarded)', None, make('plain', 3, 'Marks'))[0] == 'OK'
)PY"));
    MakeAccount();
    SyncAll();
    TMailAccount& a = Reload();
    const qint64 marks = FolderAt(a, QStringLiteral("Marks"))->idItem();
    auto list = Stored(marks);
    ASSERT_EQ(list->Count(), 3);
    TMessage* forwarded = nullptr;
    TMessage* answered = nullptr;
    TMessage* both = nullptr;
    for (qsizetype i = 0; i < list->Count(); ++i) {
        const QString subject = list->Get(i)->GetSubject();
        (subject == QLatin1String("Plain 1") ? forwarded : subject == QLatin1String("Plain 2") ? answered : both) =
            list->Get(i);
    }
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->MessageStatus(), msForward);
    ASSERT_NE(forwarded, nullptr);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(forwarded->MessageStatus(), msForward);
    EXPECT_TRUE(forwarded->MDNSent());
    EXPECT_TRUE(forwarded->HasTag(QStringLiteral("Custom")));
    EXPECT_FALSE(forwarded->HasTag(QStringLiteral("$label1")));
    EXPECT_EQ(answered->MessageStatus(), msReply);
    EXPECT_FALSE(answered->MDNSent());

    forwarded->AddTag(QStringLiteral("Added_here"));
    forwarded->Store(false);
    ChangeFlags(a, marks, QString::number(forwarded->idItem()), forwarded->GetFlagsStr(), true, true);
    both->AddTag(QStringLiteral("Both"));
    both->Store(false);
    ChangeFlags(a, marks, QString::number(both->idItem()), both->GetFlagsStr(), true, true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Manager().ThreadsError(), QString());
    QStringList flags;
    QStringList bothFlags;
    for (const TServerMessage& s : ServerMessages(QStringLiteral("Marks"))) {
        if (s.Subject == QLatin1String("Plain 1")) flags = s.Flags;
        if (s.Subject == QLatin1String("Plain 3")) bothFlags = s.Flags;
    }
    flags.sort();
    bothFlags.sort();
    // Answered and forwarded there, forwarded here: the answer is not lost.
    EXPECT_EQ(bothFlags, (QStringList{QStringLiteral("$Forwarded"), QStringLiteral("Both"), QStringLiteral("\\Answered")}));
    EXPECT_EQ(flags, (QStringList{QStringLiteral("$Forwarded"), QStringLiteral("$Junk"), QStringLiteral("$MDNSent"),
                                  QStringLiteral("$label1"), QStringLiteral("Added_here"), QStringLiteral("Custom"),
                                  QStringLiteral("\\Seen")}));
    // The next sync keeps all as it is.
    SyncAll();
    EXPECT_EQ(Stored(marks)->Count(), 3);
}

} // namespace

namespace {

// --- A cut connection ------------------------------------------------------------

// The connection cut while whole messages come in. With the server still
// there the run takes up again and completes; with the server gone the run
// ends with words about the connection (not about a command in the wrong
// state), and the next run completes the folder. Every message once.
TEST_F(IMAPPeer, aConnectionCutMidSyncLosesAndDuplicatesNothing) {
    constexpr int count = 800;
    Py(QStringLiteral(R"PY(
imap.create('Bulk')
for n in range(int(args[0])):
    assert imap.append('Bulk', '(\\Seen)', None, make('plain' if n % 3 else 'attach', n, 'Bulk'))[0] == 'OK'
)PY"),
       {QString::number(count)});
    for (const bool serverGone : {false, true}) {
        SCOPED_TRACE(serverGone ? "server gone" : "server there");
        if (Accounts) {
            StopMailThreads();
            DB->ExecWriteSQL(1, QStringLiteral("delete from MessageView where idAccount=:P0"), idAccount, false);
            DB->ExecWriteSQL(1, QStringLiteral("delete from MailFolderView where idAccount=:P0"), idAccount, false);
            DB->ExecWriteSQL(1, QStringLiteral("delete from MailAccountView where idAccount=:P0"), idAccount, false);
        }
        auto proxy = std::make_unique<vexatest::TcpProxy>(Peers.Host.toLatin1().constData(), Peers.IMAPSPort);
        MakeAccount(proxy->Port());
        ListFoldersWhole();
        Manager().AddAction(acSyncFolders, 0, QString(), QString(), QString());
        QElapsedTimer clock;
        clock.start();
        while (MessagesOfAccount() == 0 && clock.elapsed() < 120000) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        ASSERT_GT(MessagesOfAccount(), 0);
        proxy->CutAll();
        if (serverGone) proxy.reset();
        if (serverGone) {
            // A worker the cut caught while it logged in keeps trying, with
            // growing pauses and words on why (a network that comes back):
            // the run is over once every worker is idle or waits for its
            // next try.
            QElapsedTimer settle;
            settle.start();
            int quiet = 0;
            while (quiet < 3 && settle.elapsed() < 120000) {
                QCoreApplication::processEvents();
                bool over = true;
                for (int i = 0; i < Manager().WorkerCount(); ++i) {
                    const TSyncThread& w = Manager().Worker(i);
                    if (w.IsRun() && w.Error().isEmpty()) over = false;
                }
                quiet = over ? quiet + 1 : 0;
                QThread::msleep(20);
            }
            ASSERT_EQ(quiet, 3) << "a worker neither ended nor said why it waits";
        } else {
            ASSERT_TRUE(WaitIdle());
        }
        const QString error = Manager().ThreadsError();
        EXPECT_FALSE(error.contains(QLatin1String("different state"))) << error.toStdString();
        if (serverGone) {
            // A run that could not store every message says so. (Under load
            // the cut may come after the last answer was read: then the run
            // stores the rest and ends well.)
            if (MessagesOfAccount() < count) {
                EXPECT_FALSE(error.isEmpty()) << MessagesOfAccount() << " of " << count << " stored";
            }
            // The next run, on the server's own port.
            StopMailThreads();
            Accounts->FindAccount(idAccount)->SetInPort(Peers.IMAPSPort);
            Accounts->FindAccount(idAccount)->Store(false);
        }
        SyncAll();
        ExpectSameAsServer(true);
        EXPECT_EQ(Stored(FolderAt(Reload(), QStringLiteral("Bulk"))->idItem())->Count(), count);
    }
}

} // namespace

namespace {

// --- The server's folder list ----------------------------------------------------

// The subscription dialog's list: every mailbox Dovecot has, nested and
// non-ASCII names as the user reads them, with the server's separator.
TEST_F(IMAPPeer, theServerFolderListHoldsEveryMailboxByItsReadableName) {
    Generate(1, {QStringLiteral("Work"), QStringLiteral("Work/Projects"), QStringLiteral("Заметки"),
                 QStringLiteral("Café & Crème")});
    TMailAccount& account = MakeAccount();
    QStringList names;
    ListServerFolders(account, names);
    QStringList expected = ServerBoxes().keys();
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(names.contains(QStringLiteral("Заметки")));
    EXPECT_TRUE(names.contains(QStringLiteral("Work/Projects")));
    EXPECT_EQ(GetMailBoxSeparator(idAccount), QChar(u'/'));
}

} // namespace

namespace {

// --- The junk keywords -----------------------------------------------------------

// $Junk and $NotJunk as other clients and server filters use them: a message
// that arrives marked junk goes to the Spam folder, one marked not junk is
// kept from the filter, the filter's verdict is marked on the server, and
// moving into Spam and back out to the Inbox sets and clears them.
TEST_F(IMAPPeer, junkKeywordsAreReadAtArrivalAndSetByTheFilterAndByMoves) {
    Py(QStringLiteral(R"PY(
assert imap.append('INBOX', '($Junk)', None, make('plain', 1, 'INBOX'))[0] == 'OK'
assert imap.append('INBOX', '($NotJunk)', None, make('plain', 2, 'INBOX'))[0] == 'OK'
assert imap.append('INBOX', '()', None, make('plain', 3, 'INBOX'))[0] == 'OK'
assert imap.append('INBOX', '()', None, make('plain', 4, 'INBOX'))[0] == 'OK'
)PY"));
    // The filter calls Plain 3 spam and would call Plain 2 spam as well.
    MailArrivalHooks().TestMessage = [](TMessage& M) {
        return M.GetSubject() == QLatin1String("Plain 3") || M.GetSubject() == QLatin1String("Plain 2") ? 1.0 : 0.0;
    };
    TMailAccount& account = MakeAccount();
    ListFoldersWhole();
    {
        // Spam is synced before the Inbox's arrivals are moved into it (the
        // order two workers may take) and not again before the moves below:
        // the moved messages are known there by the move's answer alone.
        TMailAccount& first = Reload();
        const qint64 junk = FolderAt(first, QStringLiteral("Junk"))->idItem();
        const qint64 in = first.GetSpecialFolders(mftInbox);
        Run(acSyncFolder, junk);
        Run(acSyncFolder, in);
    }
    TMailAccount& a = Reload();
    const qint64 inbox = a.GetSpecialFolders(mftInbox);
    const qint64 spam = a.GetSpecialFolders(mftSpam);
    ASSERT_NE(spam, 0);
    ASSERT_EQ(FolderAt(a, QStringLiteral("Junk"))->idItem(), spam) << "the server's junk folder is the Spam folder";
    auto subjects = [&](qint64 folder) {
        QStringList out;
        auto list = Stored(folder);
        for (qsizetype i = 0; i < list->Count(); ++i) out.append(list->Get(i)->GetSubject());
        out.sort();
        return out;
    };
    auto serverFlags = [&](const QString& box) {
        QMap<QString, QStringList> out;
        for (const TServerMessage& s : ServerMessages(box)) out.insert(s.Subject, s.Flags);
        return out;
    };
    EXPECT_EQ(subjects(inbox), (QStringList{QStringLiteral("Plain 2"), QStringLiteral("Plain 4")}));
    EXPECT_EQ(subjects(spam), (QStringList{QStringLiteral("Plain 1"), QStringLiteral("Plain 3")}));
    QMap<QString, QStringList> junkBox = serverFlags(QStringLiteral("Junk"));
    EXPECT_EQ(junkBox.keys(), (QStringList{QStringLiteral("Plain 1"), QStringLiteral("Plain 3")}));
    EXPECT_TRUE(junkBox.value(QStringLiteral("Plain 3")).contains(QStringLiteral("$Junk"))) << "the filter's verdict";

    // Not junk: back to the Inbox; junk: into Spam.
    TMessage* plain1 = nullptr;
    TMessage* plain4 = nullptr;
    auto spamList = Stored(spam);
    for (qsizetype i = 0; i < spamList->Count(); ++i)
        if (spamList->Get(i)->GetSubject() == QLatin1String("Plain 1")) plain1 = spamList->Get(i);
    auto inboxList = Stored(inbox);
    for (qsizetype i = 0; i < inboxList->Count(); ++i)
        if (inboxList->Get(i)->GetSubject() == QLatin1String("Plain 4")) plain4 = inboxList->Get(i);
    ASSERT_TRUE(plain1 && plain4);
    // As the mail window moves: the rows here first, then the server's.
    auto moveHere = [&](qint64 idMessage, qint64 folder) {
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(1, QStringLiteral("update MessageView set idFolder=:P0 where idMessage=:P1"));
        sql.Params()[0].SetAsInt64(folder);
        sql.Params()[1].SetAsInt64(idMessage);
        sql.ExecQuery();
        tr.Commit();
    };
    moveHere(plain1->idItem(), inbox);
    moveHere(plain4->idItem(), spam);
    MoveMessages(account, spam, inbox, QString::number(plain1->idItem()));
    ASSERT_TRUE(WaitIdle());
    MoveMessages(account, inbox, spam, QString::number(plain4->idItem()));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Manager().ThreadsError(), QString());
    const QMap<QString, QStringList> inboxFlags = serverFlags(QStringLiteral("INBOX"));
    junkBox = serverFlags(QStringLiteral("Junk"));
    ASSERT_TRUE(inboxFlags.contains(QStringLiteral("Plain 1")));
    EXPECT_TRUE(inboxFlags.value(QStringLiteral("Plain 1")).contains(QStringLiteral("$NotJunk")));
    EXPECT_FALSE(inboxFlags.value(QStringLiteral("Plain 1")).contains(QStringLiteral("$Junk")));
    ASSERT_TRUE(junkBox.contains(QStringLiteral("Plain 4")));
    EXPECT_TRUE(junkBox.value(QStringLiteral("Plain 4")).contains(QStringLiteral("$Junk")));
    EXPECT_FALSE(inboxFlags.contains(QStringLiteral("Plain 4")));
    // The next sync leaves every message where it is now.
    SyncAll();
    EXPECT_EQ(subjects(inbox), (QStringList{QStringLiteral("Plain 1"), QStringLiteral("Plain 2")}));
    EXPECT_EQ(subjects(spam), (QStringList{QStringLiteral("Plain 3"), QStringLiteral("Plain 4")}));
}

} // namespace
