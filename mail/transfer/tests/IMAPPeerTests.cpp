// IMAP receiving against the real Dovecot of the peer tests: the program's
// account manager and workers sync a generated mailbox, and what they
// stored is compared with the server's messages as imaplib and Python's
// email parser read them.
#include "mail/transfer/tests/IMAPPeerFixture.h"

#include "core/utils/Hashes.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPUIDs.h"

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
