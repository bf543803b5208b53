// Sending against the real servers: the SMTP sink keeps what the send
// worker wrote and Python's email package judges it; the Sent copy is read
// back from Dovecot. A message the sink refuses stays in the Outbox with its
// reply while the rest go out.
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/transfer/tests/MailPeerFixture.h"
#include "testing/OutsideJudge.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace vexatest;

// Reads a message with Python's email package (policy default) and prints
// what it found as JSON; fails on any defect, on 8-bit bytes in the header
// block and on a header line longer than 78 characters.
const QString JudgeMessage = QStringLiteral(R"PY(
import sys, json, base64, email, email.policy
def judge(data):
    head = data.replace(b"\r\n", b"\n").split(b"\n\n", 1)[0]
    problems = []
    if any(b > 127 for b in head):
        problems.append("8-bit header bytes")
    for line in head.split(b"\n"):
        if len(line) > 78:
            problems.append("long header line: %r" % line[:90])
    msg = email.message_from_bytes(data, policy=email.policy.default)
    for part in msg.walk():
        for d in part.defects:
            problems.append("defect: %r" % d)
        for name, value in part.items():
            for d in getattr(value, "defects", ()):
                problems.append("defect in %s: %r" % (name, d))
    out = {"problems": problems, "subject": str(msg["subject"]),
           "from": [[a.display_name, a.addr_spec] for a in msg["from"].addresses],
           "to": [[a.display_name, a.addr_spec] for a in msg["to"].addresses] if msg["to"] else [],
           "date": str(msg["date"] or ""), "messageId": str(msg["message-id"] or ""),
           "bcc": msg["bcc"] is not None, "attachments": [], "text": ""}
    for part in msg.iter_attachments():
        out["attachments"].append([part.get_filename(), base64.b64encode(part.get_content() if isinstance(part.get_content(), bytes) else part.get_content().encode()).decode()])
    body = msg.get_body(("plain", "html"))
    if body is not None:
        out["text"] = body.get_content()
    return out
)PY");

// The judge functions come first and a driver line follows that reads the path from sys.argv[1]. A
// failed run parses to an empty object, whose missing "problems" list looks just like an empty one
// to the callers. The expectation on r.Ok() is therefore what turns a broken judge into a failed
// test.
QJsonObject JudgeFile(const QString& Path) {
    const TJudgeResult r = RunPythonJudge(JudgeMessage + QStringLiteral(R"PY(
print(json.dumps(judge(open(sys.argv[1], "rb").read())))
)PY"), {Path});
    EXPECT_TRUE(r.Ok()) << r.Describe().toStdString();
    return QJsonDocument::fromJson(r.Out).object();
}

// The strings of a JSON list (pairs joined by "|"), one per line, for
// readable failures.
std::string JsonLines(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
        if (e.isArray()) {
            QStringList inner;
            for (const QJsonValue& i : e.toArray()) inner.append(i.toString());
            out.append(inner.join(u'|'));
        } else {
            out.append(e.toString());
        }
    }
    return out.join(u'\n').toStdString();
}

// The expected side of a JsonLines comparison. Both must join with the same newline, and the
// caller writes the "|" of a pair itself.
std::string Lines(const QStringList& list) {
    return list.join(u'\n').toStdString();
}

// Line ends and outer white space are levelled because a body carries its closing line break:
// "Grüße!\r\n" becomes "Grüße!". Expected texts have to be trimmed in the same way. A value that
// is no string gives an empty result.
std::string Str(const QJsonValue& v) {
    return v.toString().replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed().toStdString();
}

// Adds the two ends of a send to the peer fixture: putting a raw message into the Outbox, and
// finding afterwards what the sink kept for one recipient. Since the search goes by recipient,
// each test uses an address of its own and is not disturbed by what other tests sent.
class SendPeer : public MailPeerTest {
protected:
    // The sink's files whose envelope names Recipient, in the order kept.
    QStringList SinkFilesFor(const QString& Recipient) {
        QStringList out;
        const QDir dir(FPeers.SMTPFolder);
        for (const QString& json : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(json));
            // A description that cannot be opened is passed over, so its message counts as not
            // received and the size checks in the tests fail.
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QJsonObject meta = QJsonDocument::fromJson(f.readAll()).object();
            for (const QJsonValue& to : meta.value(QStringLiteral("to")).toArray())
                if (to.toString() == Recipient) {
                    // The message lies beside its description under the same base name. Chopping
                    // the five characters of ".json" turns "a1.json" into "a1.eml".
                    out.append(dir.filePath(json.chopped(5) + QStringLiteral(".eml")));
                    // One hit is enough: an envelope that names the recipient twice still gives
                    // one file, so the list's size counts messages and not addresses.
                    break;
                }
        }
        return out;
    }
    // Stores the bytes as the message's source, without the header calls a composed message goes
    // through, so the send worker has to cope with whatever they hold. The folder and the account
    // are set before Store, and the id is read after it; the tests use that id to ask where the
    // message ended up.
    qint64 QueueRaw(TMailAccount& A, const QByteArray& Raw) {
        TMessageList list(*DB);
        TMessage* m = list.AddNew();
        m->SetSourceText(Raw);
        m->SetidFolder(A.GetSpecialFolders(mftOutbox));
        m->SetidAccount(A.GetidAccount());
        m->Store(false, true, true);
        return m->idItem();
    }
};

// A name with non-ASCII letters as the composer writes it.
QByteArray ComposerAddress(const QString& Name, const QString& Address) {
    // Only the display name is encoded. The address stays outside the encoded word, as mail syntax
    // demands, and goes in as plain UTF-8, so callers pass ASCII addresses.
    return EncodeHeaderWords(Name) + " <" + Address.toUtf8() + '>';
}

// Follows one message through every stage: folder sync, composing, sending, the bytes at the sink
// and the copy on the IMAP server. The same judge reads the sent bytes and the server's copy, so
// the two results can be compared directly.
TEST_F(SendPeer, aComposedMessageWithAttachmentsReachesTheSinkWithoutDefectsAndItsCopyLandsInSent) {
    const QString from = QStringLiteral("peer@example.test");
    TMailAccount& account = MakeAccount(1, from);
    // The first sync makes the server's folders the account's.
    TIMAPThreadManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    manager->AddAction(acSyncFolders, 0);
    ASSERT_TRUE(WaitIdle());
    TMailAccount& synced = Reload();
    // The folder ids come from the account as reloaded after the sync. A zero id would make the
    // later folder comparisons say nothing, so the test stops here.
    ASSERT_NE(synced.GetSpecialFolders(mftSentItems), 0);
    ASSERT_NE(synced.GetSpecialFolders(mftOutbox), 0);

    // The marker goes into the recipient, the subject and the Message-ID, which ties the sink file
    // and the server's copy to this run. It is lower-cased because SinkFilesFor compares addresses
    // exactly.
    const QString marker = UniqueName(QStringLiteral("zoe")).toLower();
    const QString recipient = marker + QStringLiteral("@example.test");
    // Sixty characters stand before the marker, several of them outside ASCII. Encoded, the
    // subject cannot fit on one header line of 78 characters, so it has to be split into several
    // encoded words and folded.
    const QString subject = QStringLiteral("Grüße aus Köln – der Bericht für März, Übersicht und Daten (%1)").arg(marker);
    // Latin, Cyrillic and Japanese letters together fit no single-byte character set, so the text
    // comes back whole only if it travels as Unicode.
    const QString text = QStringLiteral("Hallo Zoë,\n\nanbei die Übersicht für März — мир, 東京.\n\nJörg\n");
    const QByteArray binary = [] {
        QByteArray b;
        // Since 7 and 256 share no factor, each run of 256 steps gives every byte value once: 0,
        // 7, 14 up to 252, then 3 at i = 37. The 3000 bytes therefore hold zeros, lone CRs and
        // lone LFs, which any treatment as text would damage.
        for (int i = 0; i < 3000; ++i) b.append(char((i * 7) % 256));
        return b;
    }();
    // Both names hold spaces and letters outside ASCII, one Latin and one Cyrillic, so they
    // survive only if the file name parameter is encoded in a way Python can undo.
    const QString textName = QStringLiteral("Übersicht März 2027.txt");
    const QString binaryName = QStringLiteral("данные отчёта.bin");
    const QByteArray textData = QStringLiteral("Zeile mit Umlauten: äöü ß\n").toUtf8();

    // Declared outside the block because the message list ends with it, while the id is needed
    // after the send.
    qint64 id = 0;
    {
        TMessageList list(*DB);
        TMessage* m = list.AddNew();
        TMimePart& root = m->Msg().Root();
        root.SetHeader("From", ComposerAddress(QStringLiteral("Jörg Müller"), from));
        root.SetHeader("To", ComposerAddress(QStringLiteral("Zoë Ångström"), recipient) + ", " +
                                 ComposerAddress(QStringLiteral("Bjørn Ødegård"), QStringLiteral("bjorn@example.test")) +
                                 ", " + ComposerAddress(QStringLiteral("Ana Núñez"), QStringLiteral("ana@example.test")));
        // Set so that its absence at the sink can be checked further down.
        root.SetHeader("Bcc", "hidden@example.test");
        root.SetHeader("Date", QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
        root.SetHeader("Subject", EncodeHeaderWords(subject));
        // The server's copy is later searched for by this id, so it must hold the marker.
        root.SetHeader("Message-ID", ("<" + marker + "@example.test>").toUtf8());
        m->SetCharSet(QStringLiteral("UTF-8"));
        m->SetBodyText(text);
        for (const auto& [name, data] : {std::pair{textName, textData}, std::pair{binaryName, binary}}) {
            TAttachment* a = m->GetAttachments().AddNew();
            a->SetFileName(name);
            // QBuffer wants a QByteArray it may change, and data is const here. The copy is
            // declared before the buffer and so outlives it.
            QByteArray copy = data;
            QBuffer buffer(&copy);
            buffer.open(QIODevice::ReadOnly);
            a->LoadDataFromStream(buffer);
        }
        m->SetidAccount(account.GetidAccount());
        m->SetidFolder(synced.GetSpecialFolders(mftOutbox));
        // This Store runs within an explicit transaction, unlike the one in QueueRaw, which passes
        // true as its last argument. The commit comes before the send worker is started.
        TWriteTransaction tr(*DB);
        m->Store(true, true, false);
        tr.Commit();
        id = m->idItem();
    }

    TMailThread* worker = RunSend(synced);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->Error(), QString());
    EXPECT_EQ(FolderOf(id), synced.GetSpecialFolders(mftSentItems));

    const QStringList files = SinkFilesFor(recipient);
    // Two files would mean that the message went out twice to this recipient. With none, first()
    // below would have nothing to return.
    ASSERT_EQ(files.size(), 1);
    const QJsonObject wire = JudgeFile(files.first());
    EXPECT_EQ(JsonLines(wire.value(QStringLiteral("problems"))), "");
    EXPECT_EQ(Str(wire.value(QStringLiteral("subject"))), subject.toStdString());
    EXPECT_EQ(JsonLines(wire.value(QStringLiteral("from"))), (QStringLiteral("Jörg Müller|") + from).toStdString());
    EXPECT_EQ(JsonLines(wire.value(QStringLiteral("to"))),
              Lines({QStringLiteral("Zoë Ångström|") + recipient, QStringLiteral("Bjørn Ødegård|bjorn@example.test"),
                           QStringLiteral("Ana Núñez|ana@example.test")}));
    // The judge reports true as soon as the header exists, whatever its value, so this shows that
    // the Bcc line set above was left out of what was sent.
    EXPECT_FALSE(wire.value(QStringLiteral("bcc")).toBool());
    EXPECT_EQ(Str(wire.value(QStringLiteral("text"))), text.trimmed().toStdString());
    // Base64 lets arbitrary bytes pass through JSON, and a text part that Python returns as a
    // string is encoded as UTF-8 first. The comparison is thus byte for byte, and it also fixes
    // the order in which the files were attached.
    EXPECT_EQ(JsonLines(wire.value(QStringLiteral("attachments"))),
              Lines({textName + u'|' + QString::fromLatin1(textData.toBase64()),
                           binaryName + u'|' + QString::fromLatin1(binary.toBase64())}));

    // The stored copy reaches the server's Sent mailbox once, attachments
    // and names whole.
    QJsonObject copy;
    // The IMAP header search matches substrings, so the id is passed without its angle brackets.
    // Any count but one is printed alone, without fetching. BODY.PEEK reads the message without
    // marking it as seen.
    const QString findCopy = JudgeMessage + QStringLiteral(R"PY(
imap.select('"Sent"')
typ, data = imap.uid("SEARCH", None, "HEADER", "Message-ID", args[0])
uids = data[0].split()
if len(uids) != 1:
    print(json.dumps({"count": len(uids)}))
    sys.exit(0)
typ, data = imap.uid("FETCH", uids[0], "(BODY.PEEK[])")
out = judge(data[0][1])
out["count"] = 1
print(json.dumps(out))
)PY");
    // The copy may arrive after the worker is done, so the search is repeated. A failed script
    // counts as not there yet. A duplicate keeps the count at two until the limit runs out, and
    // the last answer, held in copy, is then shown in the failure.
    ASSERT_TRUE(WaitFor([&] {
        const TPeerScriptResult r = RunIMAPScript(FPeers, findCopy, {marker + QStringLiteral("@example.test")});
        if (!r.Ok) return false;
        copy = QJsonDocument::fromJson(r.Out).object();
        return copy.value(QStringLiteral("count")).toInt() == 1;
    }, 120)) << "no single copy in Sent: " << QJsonDocument(copy).toJson().constData();
    EXPECT_EQ(Str(copy.value(QStringLiteral("subject"))), subject.toStdString());
    // The wire's list was checked against the literals above, so being equal to it is enough to
    // prove the names and bytes of the copy.
    EXPECT_EQ(copy.value(QStringLiteral("attachments")), wire.value(QStringLiteral("attachments")));
    EXPECT_EQ(JsonLines(copy.value(QStringLiteral("problems"))), "");
    // No Outbox mailbox was made on the server for the account.
    const TPeerScriptResult boxes = RunIMAPScript(FPeers, QStringLiteral(R"PY(
typ, boxes = imap.list()
print(json.dumps(sorted(b.decode() for b in boxes)))
)PY"));
    ASSERT_TRUE(boxes.Ok) << boxes.Error.toStdString();
    // The listing is searched as raw text, so an Outbox nested below another mailbox would be
    // found too.
    EXPECT_FALSE(boxes.Out.contains("Outbox")) << boxes.Out.constData();
}

// The three messages share one recipient, so a single search at the sink shows which of them
// arrived. Each stands for its own case: refused, in need of repair, and plain.
TEST_F(SendPeer, aMessageTheServerRefusesIsSkippedWithItsReplyAndTheRestGoOut) {
    const QString from = QStringLiteral("peer@example.test");
    TMailAccount& account = MakeAccount(0, from);
    const QString marker = UniqueName(QStringLiteral("queue")).toLower();
    const QByteArray recipient = (marker + QStringLiteral("@example.test")).toUtf8();
    // A line of 2,000 characters: the sink, as RFC 5321 lets it, refuses it.
    const QByteArray refused = "From: Peer <peer@example.test>\r\nTo: " + recipient +
                               "\r\nSubject: Too long " + marker.toUtf8() + "\r\n\r\n" + QByteArray(2000, 'x') + "\r\n";
    // Raw messages as an import leaves them: no Date, no Message-ID, 8-bit
    // UTF-8 header text, a To line far longer than 78 characters.
    const QString subject = QStringLiteral("Rückmeldung zur Bestellung Nr. 4711 – bitte prüfen und bestätigen, danke (%1)").arg(marker);
    const QByteArray first = "From: Jörg Müller <peer@example.test>\r\nTo: Zoë Ångström <" + recipient +
                             ">, Bjørn Ødegård <bjorn@example.test>, Carla Weiß <carla@example.test>, "
                             "Dmitri Иванов <dmitri@example.test>\r\nSubject: " + subject.toUtf8() +
                             "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                             "Content-Transfer-Encoding: 8bit\r\n\r\nGrüße!\r\n";
    const QByteArray second = "From: peer@example.test\r\nTo: " + recipient + "\r\nSubject: Plain " +
                              marker.toUtf8() + "\r\n\r\nplain\r\n";
    // The refused message is queued first, so that the other two can show that the run goes on
    // after a refusal.
    const qint64 idRefused = QueueRaw(account, refused);
    const qint64 idFirst = QueueRaw(account, first);
    const qint64 idSecond = QueueRaw(account, second);

    TMailThread* worker = RunSend(account);
    ASSERT_TRUE(worker);
    // The user reads which message failed and the server's reason.
    const QString error = worker->Error();
    EXPECT_TRUE(error.contains(QStringLiteral("\"Too long ") + marker + u'"')) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("500 Line too long"))) << error.toStdString();
    // Staying in the Outbox is what lets the second run below try it again.
    EXPECT_EQ(FolderOf(idRefused), account.GetSpecialFolders(mftOutbox));
    EXPECT_EQ(FolderOf(idFirst), account.GetSpecialFolders(mftSentItems));
    EXPECT_EQ(FolderOf(idSecond), account.GetSpecialFolders(mftSentItems));

    const QStringList files = SinkFilesFor(QString::fromUtf8(recipient));
    ASSERT_EQ(files.size(), 2);
    QStringList subjects;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QJsonObject judged = JudgeFile(file);
        EXPECT_EQ(JsonLines(judged.value(QStringLiteral("problems"))), "");
        // The raw messages have neither header, and the judge turns a missing one into an empty
        // string. A value here was therefore added on the way out.
        EXPECT_FALSE(judged.value(QStringLiteral("date")).toString().isEmpty());
        EXPECT_FALSE(judged.value(QStringLiteral("messageId")).toString().isEmpty());
        subjects.append(judged.value(QStringLiteral("subject")).toString());
        // The sink's order is not relied on: the message is recognised by its decoded subject, and
        // the plain one needs no further checks.
        if (subjects.last() != subject) continue;
        EXPECT_EQ(JsonLines(judged.value(QStringLiteral("to"))),
                  Lines({QStringLiteral("Zoë Ångström|") + QString::fromUtf8(recipient),
                               QStringLiteral("Bjørn Ødegård|bjorn@example.test"),
                               QStringLiteral("Carla Weiß|carla@example.test"),
                               QStringLiteral("Dmitri Иванов|dmitri@example.test")}));
        EXPECT_EQ(Str(judged.value(QStringLiteral("text"))), "Grüße!");
        // The stored Sent copy is the message that went out: same Message-ID.
        TMessageList stored(*DB);
        stored.Load(QString::number(idFirst));
        ASSERT_EQ(stored.Count(), 1);
        // GetMessageID gives the id without angle brackets while the judge keeps them, so they are
        // put back for the comparison.
        EXPECT_EQ(u'<' + stored.Get(0)->GetMessageID() + u'>', judged.value(QStringLiteral("messageId")).toString());
    }
    // Sorted, "Plain" comes before "Rückmeldung", which is the order expected below. This check
    // also proves that the detailed checks in the loop ran, because it needs a subject equal to
    // the one they are tied to.
    subjects.sort();
    EXPECT_EQ(Lines(subjects), Lines({QStringLiteral("Plain ") + marker, subject}));

    // The next run tries the refused message again and goes on refusing it
    // alone: nothing already sent goes twice.
    worker = RunSend(account);
    ASSERT_TRUE(worker);
    EXPECT_TRUE(worker->Error().contains(QStringLiteral("500 Line too long")));
    EXPECT_EQ(SinkFilesFor(QString::fromUtf8(recipient)).size(), 2);
}

} // namespace

namespace {

TEST_F(SendPeer, aRefusedOutgoingLoginSaysWhichServerAndKeepsTheMessages) {
    // Wrong on purpose, and set before the account is made and the worker runs, so that the login
    // is turned down and not the message.
    FSinkPassword = QStringLiteral("not-the-password");
    TMailAccount& account = MakeAccount(0, QStringLiteral("peer@example.test"));
    const QString recipient = UniqueName(QStringLiteral("login")).toLower() + QStringLiteral("@example.test");
    const qint64 id = QueueRaw(account, "From: peer@example.test\r\nTo: " + recipient.toUtf8() +
                                            "\r\nSubject: Waits\r\n\r\nbody\r\n");
    TMailThread* worker = RunSend(account);
    ASSERT_TRUE(worker);
    const QString error = worker->Error();
    EXPECT_TRUE(error.contains(QStringLiteral("The outgoing mail server %1 refused the login \"%2\"")
                                   .arg(FPeers.Host, FSinkUser)))
        << error.toStdString();
    // 535 is the SMTP reply for credentials that were not accepted. The user gets the server's own
    // code along with the sentence naming host and login.
    EXPECT_TRUE(error.contains(QStringLiteral("535"))) << error.toStdString();
    EXPECT_EQ(FolderOf(id), account.GetSpecialFolders(mftOutbox));
    // An empty result shows that nothing was handed over after the refused login, which fits the
    // message still being in the Outbox.
    EXPECT_TRUE(SinkFilesFor(recipient).isEmpty());
}

} // namespace
