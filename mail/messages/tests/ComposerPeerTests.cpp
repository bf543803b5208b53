// What the composer stores for sending, sent by the mail engine through the
// real SMTP sink and read by Python's email package: an HTML message with an
// inline picture and a file, names and subject outside ASCII, whose chosen
// character set cannot hold the text, arrives whole and without defects.
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "mail/messages/MsgEditStore.h"
#include "mail/model/Message.h"
#include "mail/transfer/tests/MailPeerFixture.h"
#include "testing/OutsideJudge.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace vexatest;

// The message as a mail reader sees it: its defects, header bytes, the
// addresses, the two alternatives, the picture inside multipart/related
// under the Content-ID the HTML names, and the file.
const QString ComposedJudge = QStringLiteral(R"PY(
import sys, json, base64, re, email, email.policy
data = open(sys.argv[1], "rb").read()
head = data.replace(b"\r\n", b"\n").split(b"\n\n", 1)[0]
problems = []
if any(b > 127 for b in head):
    problems.append("8-bit header bytes")
msg = email.message_from_bytes(data, policy=email.policy.default)
for part in msg.walk():
    problems += ["defect: %r" % d for d in part.defects]
    for name, value in part.items():
        problems += ["defect in %s: %r" % (name, d) for d in getattr(value, "defects", ())]
plain = msg.get_body(("plain",))
html = msg.get_body(("html",))
related = [p for p in msg.walk() if p.get_content_type() == "multipart/related"]
cids = re.findall(r'src="cid:([^"]+)"', html.get_content()) if html else []
picture = None
if related and cids:
    for p in related[0].iter_parts():
        if p.get("Content-ID", "").strip("<>") == cids[0]:
            picture = base64.b64encode(p.get_content()).decode()
files = [[p.get_filename(), base64.b64encode(p.get_content()).decode()] for p in msg.iter_attachments()
         if p.get("Content-ID") is None]
print(json.dumps({
    "problems": problems,
    "subject": str(msg["subject"]),
    "from": [[a.display_name, a.addr_spec] for a in msg["from"].addresses],
    "to": [[a.display_name, a.addr_spec] for a in msg["to"].addresses],
    "cc": [[a.display_name, a.addr_spec] for a in msg["cc"].addresses] if msg["cc"] else [],
    "plain": plain.get_content() if plain else None,
    "html": html.get_content() if html else None,
    "picture": picture,
    "files": files,
}))
)PY");

// Both tests take one route: a TComposerState stores the message, RunSend hands it to the SMTP
// sink, the sink's files are found by recipient, and a Python script reads the raw message and
// prints JSON for the test to compare. Each test makes its own recipient from UniqueName, so mail
// of other tests in the same sink folder does not count.
class ComposerPeer : public MailPeerTest {
protected:
    // The sink keeps two files per message under one base name: a .json with the recipients under
    // "to" and an .eml with the message. The comparison is exact, letter case included, so the
    // recipient must be spelled as the sink recorded it. Paths come back in file name order.
    QStringList SinkFilesFor(const QString& Recipient) {
        QStringList out;
        const QDir dir(FPeers.SMTPFolder);
        for (const QString& json : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(json));
            // A file that cannot be opened is skipped and shows up as a wrong count in the
            // callers' size check.
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QJsonObject meta = QJsonDocument::fromJson(f.readAll()).object();
            // Broken JSON gives an empty object and so no recipients. chopped(5) drops ".json", so
            // "a.json" leads to "a.eml".
            for (const QJsonValue& to : meta.value(QStringLiteral("to")).toArray())
                if (to.toString() == Recipient) out.append(dir.filePath(json.chopped(5) + QStringLiteral(".eml")));
        }
        return out;
    }
    // A composer state on a new message of the account's Drafts folder in
    // the given character set.
    std::unique_ptr<TComposerState> NewState(TMailAccount& Account, const QString& CharSet) {
        // The account is looked up in the state's own list, loaded just above the search, so
        // FAccount belongs to the state and is not the Account passed in.
        auto S = std::make_unique<TComposerState>(*DB);
        S->FAccounts->LoadAll();
        S->FAccounts->LoadFolders();
        S->FidAccount = Account.GetidAccount();
        S->FAccount = S->FAccounts->FindAccount(S->FidAccount);
        // An ASSERT cannot be used in a function that returns a value, so a missing account is
        // reported here but the helper still runs on.
        EXPECT_NE(S->FAccount, nullptr);
        TMessage* M = S->FMessages->AddNew();
        M->SetidAccount(S->FidAccount);
        M->SetidFolder(Account.GetSpecialFolders(mftDrafts));
        M->SetCharSet(CharSet);
        // FMessage and the entry in FMessages are the same object; the tests fetch it with Get(0)
        // after storing to learn its id.
        S->FMessage = M;
        return S;
    }
    // Flattens [[name, address], ...] to one "name|address" line per entry, so a single string
    // comparison checks the values, their order and their number. A missing key gives an empty
    // string.
    static QString Pairs(const QJsonValue& v) {
        QStringList out;
        for (const QJsonValue& e : v.toArray()) out << e.toArray()[0].toString() + u'|' + e.toArray()[1].toString();
        return out.join(u'\n');
    }
};

TEST_F(ComposerPeer, anHTMLMessageWithAPictureAndAFileArrivesWholeInUTF8WhenItsCharacterSetCannotHoldTheText) {
    const QString from = QStringLiteral("composer@example.test");
    TMailAccount& account = MakeAccount(0, from);
    const QString marker = UniqueName(QStringLiteral("cmp")).toLower();
    const QString recipient = marker + QStringLiteral("@example.test");

    TComposerState state(*DB);
    state.FAccounts->LoadAll();
    state.FAccounts->LoadFolders();
    state.FidAccount = account.GetidAccount();
    state.FAccount = state.FAccounts->FindAccount(state.FidAccount);
    // The folder lookup below goes through this pointer, so a null must end the test here.
    ASSERT_NE(state.FAccount, nullptr);
    TMessage* m = state.FMessages->AddNew();
    m->SetidAccount(state.FidAccount);
    m->SetidFolder(state.FAccount->GetSpecialFolders(mftDrafts));
    // A character set chosen for the message that lacks the euro sign and
    // the Japanese letters of the text.
    m->SetCharSet(QStringLiteral("ISO-8859-1"));
    state.FMessage = m;

    // The length is given because the bytes are data, not text. The 600 bytes after the signature
    // step by 13, which is odd, so all 256 byte values occur, among them NUL, lone CR and LF and
    // values above 127. A transfer encoding that changes any of them is noticed.
    QByteArray picture("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 600; ++i) picture.append(char((i * 13) % 256));
    QByteArray file;
    for (int i = 0; i < 2500; ++i) file.append(char((i * 7) % 256));
    const QString fileName = QStringLiteral("Übersicht März €.bin");
    TAttachment* pic = m->GetAttachments().AddNew();
    pic->SetFileName(QStringLiteral("bild.png"));
    // The stored id carries the same "cid:" prefix as the img tag. The script takes the id from
    // the received HTML and looks for the part whose Content-ID, without its angle brackets,
    // equals it, so what counts is that both agree on the wire.
    pic->CID = QStringLiteral("cid:00112233AABBCCDD");
    pic->LoadDataFromStream(TMemoryStream(picture));
    // This attachment gets no CID. The script tells files from pictures by the absence of a
    // Content-ID.
    TAttachment* doc = m->GetAttachments().AddNew();
    doc->SetFileName(fileName);
    doc->LoadDataFromStream(TMemoryStream(file));

    TComposedContent c;
    c.From = QStringLiteral("Jörg Müller <") + from + u'>';
    // The comma lies inside the quoted display name; without the quotes it would split the entry
    // into two addresses. The script reports the name without quotes.
    c.To = QStringLiteral("\"Ångström, Zoë\" <") + recipient + u'>';
    c.Cc = QStringLiteral("Bjørn Ødegård <bjorn@example.test>");
    c.Subject = QStringLiteral("Preise in € für Tōkyō (%1)").arg(marker);
    c.HTML = QStringLiteral("<html><body><div>Hallo Zoë, der Preis: 12 € — 東京</div>"
                            "<div><img src=\"cid:00112233AABBCCDD\"></div></body></html>");
    c.InlinePictures = 1;
    ASSERT_TRUE(state.StoreComposedMessage(c, true, true, false, false));
    const qint64 id = state.FMessages->Get(0)->idItem();
    // The message was created in Drafts, so this shows that storing moved it to the Outbox.
    ASSERT_EQ(FolderOf(id), account.GetSpecialFolders(mftOutbox));

    TMailAccount& stored = Reload();
    TMailThread* worker = RunSend(stored);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->Error(), QString());
    EXPECT_EQ(FolderOf(id), stored.GetSpecialFolders(mftSentItems));

    const QStringList files = SinkFilesFor(recipient);
    // Exactly one file: a message delivered twice fails here as well as one that never arrived.
    ASSERT_EQ(files.size(), 1);
    const TJudgeResult r = RunPythonJudge(ComposedJudge, {files.first()});
    ASSERT_TRUE(r.Ok()) << r.Describe().toStdString();
    const QJsonObject wire = QJsonDocument::fromJson(r.Out).object();
    // Output that is not JSON would also give size 0 here, but the subject comparison that follows
    // fails on it.
    EXPECT_EQ(wire.value(QStringLiteral("problems")).toArray().size(), 0) << r.Out.constData();
    EXPECT_EQ(wire.value(QStringLiteral("subject")).toString(), c.Subject);
    EXPECT_EQ(Pairs(wire.value(QStringLiteral("from"))), QStringLiteral("Jörg Müller|") + from);
    EXPECT_EQ(Pairs(wire.value(QStringLiteral("to"))), QStringLiteral("Ångström, Zoë|") + recipient);
    EXPECT_EQ(Pairs(wire.value(QStringLiteral("cc"))), QStringLiteral("Bjørn Ødegård|bjorn@example.test"));
    // Only HTML was given to the composer, so this alternative had to be made from it. The check
    // looks for the sentence alone and leaves line breaks open.
    EXPECT_TRUE(wire.value(QStringLiteral("plain")).toString().contains(QStringLiteral("12 € — 東京")))
        << r.Out.constData();
    EXPECT_TRUE(wire.value(QStringLiteral("html")).toString().contains(QStringLiteral("12 € — 東京")))
        << r.Out.constData();
    // Comparing base64 compares every byte. A picture that was not found is null in the JSON,
    // reads as an empty string and fails.
    EXPECT_EQ(wire.value(QStringLiteral("picture")).toString(), QString::fromLatin1(picture.toBase64()))
        << "the picture the HTML names lies in multipart/related";
    // One expected line means one file: the picture turning up here too would add a second.
    EXPECT_EQ(Pairs(wire.value(QStringLiteral("files"))), fileName + u'|' + QString::fromLatin1(file.toBase64()));
}

// A plain-text reply keeps a character set that holds its text, carries
// the thread headers and reaches the sink readable in that set.
TEST_F(ComposerPeer, aPlainTextReplyKeepsItsCharacterSetAndItsThreadHeaders) {
    const QString from = QStringLiteral("composer@example.test");
    TMailAccount& account = MakeAccount(0, from);
    const QString marker = UniqueName(QStringLiteral("rep")).toLower();
    const QString recipient = marker + QStringLiteral("@example.test");
    // KOI8-R holds Cyrillic and ASCII, so neither subject nor body gives a reason to change the
    // character set.
    auto state = NewState(account, QStringLiteral("KOI8-R"));
    state->FInReplyTo = QStringLiteral("<orig-%1@example.test>").arg(marker);
    // The last id listed is the one in FInReplyTo, as in a reply to the second message of a
    // thread.
    state->FReferences = QStringLiteral("<first@example.test> <orig-%1@example.test>").arg(marker);
    TComposedContent c;
    c.From = QStringLiteral("Composer <") + from + u'>';
    c.To = recipient;
    c.Subject = QStringLiteral("Re: Отчёт (%1)").arg(marker);
    c.TextMode = true;
    c.PlainText = QStringLiteral("Привет, мир!\r\n\r\n> Цитата письма\r\n");
    ASSERT_TRUE(state->StoreComposedMessage(c, true, true, false, false));
    const qint64 id = state->FMessages->Get(0)->idItem();

    TMailThread* worker = RunSend(Reload());
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->Error(), QString());
    EXPECT_EQ(FolderOf(id), Reload().GetSpecialFolders(mftSentItems));
    const QStringList files = SinkFilesFor(recipient);
    ASSERT_EQ(files.size(), 1);
    // get_content on the whole message works only for a single part; a multipart message would
    // make the script raise. References are split and joined again, so a folded header compares
    // equal to one line.
    const TJudgeResult r = RunPythonJudge(QStringLiteral(R"PY(
import sys, json, email, email.policy
msg = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
problems = ["defect: %r" % d for p in msg.walk() for d in p.defects]
print(json.dumps({"problems": problems, "type": msg.get_content_type(), "charset": msg.get_content_charset(),
                  "subject": str(msg["subject"]), "inReplyTo": str(msg["in-reply-to"]),
                  "references": " ".join(str(msg["references"]).split()), "text": msg.get_content()}))
)PY"),
                                            {files.first()});
    ASSERT_TRUE(r.Ok()) << r.Describe().toStdString();
    const QJsonObject wire = QJsonDocument::fromJson(r.Out).object();
    EXPECT_EQ(wire.value(QStringLiteral("problems")).toArray().size(), 0) << r.Out.constData();
    EXPECT_EQ(wire.value(QStringLiteral("type")).toString(), QStringLiteral("text/plain"));
    // Python returns the character set name in lower case, whatever the header's spelling.
    EXPECT_EQ(wire.value(QStringLiteral("charset")).toString(), QStringLiteral("koi8-r"));
    EXPECT_EQ(wire.value(QStringLiteral("subject")).toString(), c.Subject);
    EXPECT_EQ(wire.value(QStringLiteral("inReplyTo")).toString(), state->FInReplyTo);
    EXPECT_EQ(wire.value(QStringLiteral("references")).toString(), state->FReferences);
    // Line ends are unified and the outer white space is trimmed, so only the text, the blank line
    // and the quote mark have to survive.
    EXPECT_EQ(wire.value(QStringLiteral("text")).toString().replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed(),
              QStringLiteral("Привет, мир!\n\n> Цитата письма"))
        << r.Out.constData();
}

} // namespace
