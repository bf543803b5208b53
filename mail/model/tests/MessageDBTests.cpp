// Messages on the program database: the stored row and its compressed
// columns, the attachments split out and put back, the address and
// conversation index rows, the clipboard record, the IMAP flag words,
// translations, and the content read from raw mail.
#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/BlobStreams.h"
#include "core/items/Category.h"
#include "core/items/MemoryStream.h"
#include "core/utils/DateUtils.h"
#include "core/items/ModuleViews.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/BoundedSort.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "mail/model/Message.h"
#include "mail/model/MessageServerQueue.h"
#include "mail/model/MessageView.h"
#include "core/items/MailSeam.h"
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <string_view>
#include <thread>
#include <zlib.h>
#include "mail/model/mime/MimeMessage.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "testing/ZoneScope.h"

namespace {

using vexatest::MailModelDBTest;

// UTF-8 bytes on both sides let results be compared with the UTF-8 literals of the tests byte for
// byte, and let a failed check print readable text instead of a QString dump.
std::string MsgStd(const QString& Text) {
    return Text.toStdString();
}

// Turns every bare line feed into CRLF. The input must not hold CRLF already, since a\r\n would
// come out as a\r\r\n. Text is read as a C string, so it ends at the first NUL; raw mail with a
// NUL inside has to be built as a QByteArray with a length.
QByteArray MsgCrlf(const char* Text) {
    QByteArray t(Text);
    t.replace("\n", "\r\n");
    return t;
}

// Six parts nested two deep: mixed holds related, a.pdf and notes.txt, and related holds the HTML
// and pic.png. That makes three attachments for a store to take out, and the HTML is what stays.
// The HTML names the picture by its Content-ID, so the two must keep matching ids. Several tests
// search for the encoded lines literally.
const char* const TwoAttachmentsAndImage =
    "From: Anna <anna@example.org>\n"
    "To: Bob <bob@example.org>\n"
    "Subject: =?UTF-8?Q?Fotos_f=C3=BCr_dich?=\n"
    "Date: Mon, 15 Jan 2024 10:00:00 +0000\n"
    "Message-ID: <m1@example.org>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"mix\"\n"
    "\n"
    "--mix\n"
    "Content-Type: multipart/related; boundary=\"rel\"\n"
    "\n"
    "--rel\n"
    "Content-Type: text/html; charset=utf-8\n"
    "\n"
    "<p>Hallo <img src=\"cid:img1@x\"></p>\n"
    "--rel\n"
    "Content-Type: image/png; name=\"pic.png\"\n"
    "Content-ID: <img1@x>\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "iVBORw0KGgo=\n"
    "--rel--\n"
    "--mix\n"
    "Content-Type: application/pdf; name=\"a.pdf\"\n"
    "Content-Disposition: attachment; filename=\"a.pdf\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "JVBERi0xLjQK\n"
    "--mix\n"
    "Content-Type: text/plain; name=\"notes.txt\"\n"
    "Content-Disposition: attachment; filename=\"notes.txt\"\n"
    "\n"
    "some notes\n"
    "--mix--\n";

// Gives each test a stored account with its default folders, so that messages can carry real
// folder and account ids.
class MessageDBTest : public MailModelDBTest {
protected:
    // The base SetUp comes first because the account list is built on *DB. The special folders
    // exist only after CreateDefaultFolders, so the ids of Inbox and Sent are read last, when
    // folders and account are stored as well.
    void SetUp() override {
        MailModelDBTest::SetUp();
        Accounts = std::make_unique<TMailAccountList>(*DB);
        Account = NewAccount(*Accounts, 0, QStringLiteral("Home"));
        Account->CreateDefaultFolders();
        Account->StoreFolders(false);
        Account->Store(false);
        Inbox = Account->GetSpecialFolders(mftInbox);
        Sent = Account->GetSpecialFolders(mftSentItems);
    }
    // Makes a message with its text, folder and account set but does not store it, so that a test
    // can still change it or pick the kind of store. A Folder of 0 stands for the Inbox. The list
    // made the message and the tests never delete it, so the pointer should not be used longer
    // than the list.
    TMessage* NewMessage(TMessageList& List, const QByteArray& Raw, qint64 Folder = 0) {
        TMessage* m = List.AddNew();
        m->SetSourceText(Raw);
        m->SetidFolder(Folder ? Folder : Inbox);
        m->SetidAccount(Account->GetidAccount());
        return m;
    }
    // Reads one column of a message row as the bytes that are stored, without inflating them. A
    // column name cannot be a bound parameter, so it is pasted into the statement: pass a literal
    // name. A missing row and a NULL both give an empty array, so a test that must tell them apart
    // needs a query of its own.
    QByteArray Column(const QString& Name, qint64 ID) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select %1 from MessageView where idMessage=:P0").arg(Name));
        q.Params()[0].SetAsInt64(ID);
        q.ExecQuery();
        // Eof is tested before the field is touched, and the value is taken before the query is
        // closed.
        QByteArray v = q.Eof() || q.Fields(0).IsNull() ? QByteArray() : q.Fields(0).AsBytes();
        q.Close();
        return v;
    }
    // The account list was built on *DB, so it is destroyed before the base class takes the
    // database down.
    void TearDown() override {
        Accounts.reset();
        MailModelDBTest::TearDown();
    }
    std::unique_ptr<TMailAccountList> Accounts;
    // Belongs to Accounts and dies with it in TearDown; nothing here deletes it.
    TMailAccount* Account = nullptr;
    qint64 Inbox = 0;
    qint64 Sent = 0;
};

// Every compressed column value is a whole zlib stream with the header bytes
// 78 9C, which the stock inflater reads back, from any thread and for any
// kind of content (short, long, incompressible, after a larger one).
TEST(MessageColumnTest, compressedValuesAreZlibStreamsWithTheDefaultHeader) {
    // Content that hardly compresses, made by a linear congruential generator. The fixed seed
    // gives the same bytes in every run, so a failure can be repeated.
    QByteArray random(70000, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char& c : random) {
        // Unsigned arithmetic wraps at 32 bits by definition. The top byte is used because the low
        // bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    // Each line carries the size reached so far, which keeps the lines different: the first ends
    // in 0 and is 17 bytes long, so the second ends in 17. The loop stops at the first size of
    // 300000 or more.
    QByteArray text;
    while (text.size() < 300000) text += "Subject: line " + QByteArray::number(text.size()) + "\r\n";
    // Either side of the size where short values take their own stream.
    const QByteArray shortText = text.left(16 * 1024 - 1), longerText = text.left(16 * 1024);
    // The order is part of the test. Small values follow large ones, so a compressor that keeps
    // its state between calls would show leftovers of the previous value. The cut values of 16383
    // and 16384 bytes sit on either side of the size limit, and the random one tries the lower
    // side with data that does not shrink.
    const QList<QByteArray> values = {QByteArray("x"), QByteArray("From: a@example.org\r\n"), text, random,
                                      QByteArray(100000, 'a'), QByteArray("after the large ones"), shortText,
                                      longerText, random.left(16 * 1024 - 1), QByteArray("short again")};
    // Compresses one value and reads it back in three ways: with zlib itself, with the message
    // column reader and with the item model's blob reader. A failed ASSERT leaves just this
    // lambda, so the values after it are still checked.
    const auto check = [&](const QByteArray& Value) {
        const QByteArray packed = CompressMessageColumn(Value);
        EXPECT_TRUE(packed.startsWith("\x78\x9C")) << Value.size();
        // The 16 spare bytes let a stream that yields a little too much show up as wrong content;
        // with an exact buffer zlib would report a buffer error instead.
        QByteArray back(Value.size() + 16, Qt::Uninitialized);
        // Goes in as the room in the buffer and comes back as the number of bytes written, which
        // is why the buffer is cut to it afterwards.
        uLongf length = uLongf(back.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &length,
                             reinterpret_cast<const Bytef*>(packed.constData()), uLong(packed.size())),
                  Z_OK)
            << Value.size();
        back.truncate(qsizetype(length));
        EXPECT_EQ(back, Value);
        EXPECT_EQ(InflateMessageColumn(packed), Value);
        // The item model's blob reader (export, backup) takes it whole too.
        EXPECT_EQ(DecodeBlobContents(packed), Value);
    };
    // The same values run on this thread first and then on a second one, so that state kept per
    // thread is used both after earlier work and from its first use.
    for (const QByteArray& v : values) check(v);
    std::thread other([&] {
        for (const QByteArray& v : values) check(v);
    });
    // The thread works on values and check by reference, so it has to end before they go out of
    // scope.
    other.join();
    // No content gives no bytes at all, not a zlib stream of length zero. An empty column
    // therefore means that there was nothing to store.
    EXPECT_TRUE(CompressMessageColumn(QByteArray()).isEmpty());
    // A damaged stream reads as empty.
    QByteArray damaged = CompressMessageColumn(text);
    // The last byte belongs to the Adler-32 checksum that ends a zlib stream, and an XOR with 0x55
    // changes it for certain. All the packed data before it is intact, so a reader notices the
    // damage only if it verifies the checksum.
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x55);
    EXPECT_TRUE(InflateMessageColumn(damaged).isEmpty());
}

// Follows one message through a store and back: the attachments leave the body and get rows of
// their own, the remaining text is compressed, and SourceFull joins everything again.
TEST_F(MessageDBTest, storesRawTextWithoutAttachmentsAndPutsThemBack) {
    // Berlin is one hour ahead of UTC in January, so a date stored in one zone and read in the
    // other gives visibly different hours: 10:00 in the row, 11:00 in the loaded message.
    vexatest::TZoneScope zone("Europe/Berlin");
    const QByteArray raw = MsgCrlf(TwoAttachmentsAndImage);
    TMessageList list(*DB);
    TMessage* m = NewMessage(list, raw);
    m->SetThreadParent(0);
    m->Store(false, true, true);
    const qint64 id = m->idItem();

    // The three rows are pic.png, a.pdf and notes.txt. The inline picture counts as an attachment
    // too.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from AttachmentNameView where idParent=%1").arg(id)), 3);
    const QByteArray headers = Column(QStringLiteral("Headers"), id);
    const QByteArray body = Column(QStringLiteral("Body"), id);
    EXPECT_TRUE(headers.startsWith("\x78\x9C"));
    EXPECT_TRUE(body.startsWith("\x78\x9C"));
    const QByteArray storedBody = InflateMessageColumn(body);
    EXPECT_TRUE(storedBody.contains("<p>Hallo"));
    // Searches for the attachments in the form they have in the raw text, two encoded and one
    // plain, so it proves that their lines left the stored body and not merely that they were
    // decoded.
    for (const char* gone : {"JVBERi0xLjQK", "iVBORw0KGgo=", "some notes"}) EXPECT_FALSE(storedBody.contains(gone)) << gone;
    // The subject column holds the decoded text as UTF-8, neither the encoded word of the header
    // nor a compressed value.
    EXPECT_EQ(Column(QStringLiteral("Subject"), id), QByteArray("Fotos für dich"));
    // The dates are stored in UTC and read back local.
    const TDateTime utc = TDateTime::Encode(2024, 1, 15, 10, 0, 0);
    {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Created from MessageView where idMessage=:P0"));
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        // Dates are floating-point numbers and pass through the database, so they are compared
        // with a tolerance and not for equality.
        EXPECT_NEAR(q.Fields(0).AsDateTime().Value(), utc.Value(), 1e-6);
        q.Close();
    }

    TMessageList loaded(*DB);
    // Load takes a list of ids as text; a single number is a list of one.
    loaded.Load(QString::number(id));
    ASSERT_EQ(loaded.Count(), 1);
    TMessage* back = loaded.Get(0);
    EXPECT_NEAR(back->Created().Value(), TDateTime::Encode(2024, 1, 15, 11, 0, 0).Value(), 1e-6);
    EXPECT_EQ(back->Size(), m->Size());
    EXPECT_EQ(MsgStd(back->GetSubject()), "Fotos für dich");
    EXPECT_EQ(MsgStd(back->GetFrom()), "Anna");
    EXPECT_TRUE(back->FullLoaded());
    // The attachments are loaded with their data before SourceFull is asked to write them back
    // into the message.
    back->GetAttachments().Load(true);
    const TMimeMessage full = TMimeMessage::Parse(back->SourceFull());
    const TMimeMessage orig = TMimeMessage::Parse(raw);
    // Same content: every decoded body of the original is in the rebuilt form.
    for (const TMimePart& p : orig.Parts()) {
        // Containers have no content of their own, and the rebuilt message may nest its parts in
        // another way, so only the leaves are looked for.
        if (p.PartType == TMimePartType::mptMultipart) continue;
        bool found = false;
        // Compares decoded bytes and ignores position and transfer encoding: the rebuilt message
        // may order or encode a part differently as long as its content is the same.
        for (const TMimePart& q : full.Parts()) found = found || q.Decoded() == p.Decoded();
        EXPECT_TRUE(found) << MsgStd(p.MediaType);
    }
    EXPECT_EQ(MsgStd(full.Root().RawHeader("Message-ID")), "<m1@example.org>");
}

// Under a data password the message's text fields are stored enciphered,
// the subject as much as the body: the file read without the password
// holds neither in clear, and the program reads both back.
TEST_F(MessageDBTest, underADataPasswordTheSubjectAndBodyAreStoredEnciphered) {
    // Set before the store, so that the row is written under the password. The password is then
    // dropped to see the bytes as they lie in the file, set again to read the message through the
    // program, and dropped once more at the end.
    DB->SetPassword(QByteArrayLiteral("data secret"), craRijndael_128);
    TMessageList list(*DB);
    TMessage* m = NewMessage(list, MsgCrlf("From: Anna <anna@example.org>\nTo: ben@example.org\n"
                                           "Subject: Secret merger plans\nMessage-ID: <s1@example.org>\n"
                                           "Content-Type: text/plain; charset=utf-8\n\nConfidential figures\n"));
    m->SetThreadParent(0);
    m->Store(false, true, true);
    const qint64 id = m->idItem();
    // Read as a connection without the password reads the file.
    DB->SetPassword(QByteArray(), craRijndael_128);
    // One query reads all four columns while no password is set, so nothing deciphers them on the
    // way.
    TSQL& raw = *DB->PrepareReadSQL(
        QStringLiteral("select Subject, BodyText, Headers, Body from MessageView where idMessage=:P0"));
    raw.Params()[0].SetAsInt64(id);
    raw.ExecQuery();
    ASSERT_FALSE(raw.Eof());
    // A NULL reads as empty here, so an empty result must not count as proof that a text is
    // hidden.
    const auto bytes = [&](int i) { return raw.Fields(i).IsNull() ? QByteArray() : raw.Fields(i).AsBytes(); };
    const QByteArray subject = bytes(0), bodyText = bytes(1), headers = bytes(2), body = bytes(3);
    raw.Close();
    // Without this check a subject that was not stored at all would pass the next one, since an
    // empty value contains no clear text either.
    EXPECT_FALSE(subject.isEmpty());
    EXPECT_FALSE(subject.contains("Secret")) << subject.toStdString();
    EXPECT_FALSE(bodyText.contains("Confidential"));
    // The raw header and body columns are no plain compressed text either.
    EXPECT_FALSE(InflateMessageColumn(headers).contains("Secret"));
    EXPECT_FALSE(InflateMessageColumn(body).contains("Confidential"));
    // The load happens while the password is in place again; the list has to read the row under
    // the same password and cipher it was written with.
    DB->SetPassword(QByteArrayLiteral("data secret"), craRijndael_128);
    TMessageList loaded(*DB);
    loaded.Load(QString::number(id));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(MsgStd(loaded.Get(0)->GetSubject()), "Secret merger plans");
    DB->SetPassword(QByteArray(), craRijndael_128);
}

// Covers a text stored as it came, a folded header with blank lines in the body, and encoded words
// with a quoted-printable body. The folded subject, a break followed by two blanks, reads as one
// blank between the words.
TEST_F(MessageDBTest, parsedNewMessageIsStoredInItsWrittenForm) {
    // The written form of the parsed message is what is stored, whether it is
    // the source as it came or not; the header caches follow it.
    const struct {
        const char* Name;
        const char* Raw;
        const char* Subject;
    } cases[] = {
        {"plain", "From: a@example.org\nSubject: Plain one\nMessage-ID: <p1@example.org>\n\nfirst line\nsecond line\n",
         "Plain one"},
        {"folded", "From: a@example.org\nSubject: Folded\n  subject\nMIME-Version: 1.0\n"
                   "Content-Type: text/plain;\n charset=us-ascii\n\nbody\n\n\nafter blank lines\n",
         "Folded subject"},
        {"encoded", "From: a@example.org\nSubject: =?UTF-8?Q?F=C3=BCr_dich?=\nMIME-Version: 1.0\n"
                    "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
                    "Gr=C3=BC=C3=9Fe\n",
         "Für dich"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMessageList list(*DB);
        // Tells the list that its messages have no rows yet.
        list.SetAssumeNotStored(true);
        TMessage* m = NewMessage(list, MsgCrlf(c.Raw));
        // Read before the message is parsed, and read again after the store. Both must agree, so
        // parsing and writing must not leave an older value in the header cache.
        EXPECT_EQ(MsgStd(m->GetSubject()), c.Subject);
        // Taken before the store, so that the expected bytes do not depend on anything the store
        // does to the message.
        const QByteArray written = m->Msg().Write();
        m->Store(false, true, true);
        const qint64 id = m->idItem();
        // The blank line between headers and body is in neither column. The headers end with the
        // break of their last line, so one more CRLF between the two values gives back the whole
        // text.
        const QByteArray stored =
            InflateMessageColumn(Column(QStringLiteral("Headers"), id)) + "\r\n" +
            InflateMessageColumn(Column(QStringLiteral("Body"), id));
        EXPECT_EQ(stored, written);
        EXPECT_EQ(m->SourceText(), written);
        // The size counts the bytes of the written form, which is also what SourceText gives after
        // the store.
        EXPECT_EQ(m->Size(), written.size());
        EXPECT_EQ(MsgStd(m->GetSubject()), c.Subject);
        EXPECT_EQ(Column(QStringLiteral("Subject"), id), QByteArray(c.Subject));
        TMessageList loaded(*DB);
        loaded.Load(QString::number(id));
        ASSERT_EQ(loaded.Count(), 1);
        EXPECT_EQ(loaded.Get(0)->SourceText(), written);
    }
}

// A message without a body gets an empty Body column, and when it is loaded it does not count as
// fully loaded. Code that asks FullLoaded therefore cannot tell an empty body from one that was
// not fetched.
TEST_F(MessageDBTest, headerOnlyMessageHasNoBody) {
    TMessageList list(*DB);
    TMessage* m = NewMessage(list, MsgCrlf("From: a@example.org\nSubject: only\n"));
    m->Store(false, true, true);
    EXPECT_TRUE(Column(QStringLiteral("Body"), m->idItem()).isEmpty());
    EXPECT_FALSE(Column(QStringLiteral("Headers"), m->idItem()).isEmpty());
    TMessageList loaded(*DB);
    loaded.Load(QString::number(m->idItem()));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_FALSE(loaded.Get(0)->FullLoaded());
}

// A store left without its MIME parse writes what the parsed store writes:
// the same row, address rows and attachments, for headers only, for one
// plain text part and for messages whose body the store reads attachments
// from or whose headers the parse may read otherwise (those are parsed all
// the same). Read back afterwards, both give the same parts.
TEST_F(MessageDBTest, aStoreWithoutTheParseWritesWhatTheParsedStoreWrites) {
    const QByteArray headersOnly = MsgCrlf("From: Anna <anna@example.org>\nTo: bob@example.org, carl@example.org\n"
                                           "Subject: =?UTF-8?Q?nur_K=C3=B6pfe?=\nMessage-Id: <h@x>\n");
    const QByteArray shortBody = MsgCrlf("From: a@example.org\nSubject: short\nMessage-ID: <s@x>\n\nx\n");
    // Columns that depend on how the message was read. Both ways of storing must fill them with
    // identical bytes.
    const QStringList columns{QStringLiteral("Headers"), QStringLiteral("Body"),   QStringLiteral("BodyText"),
                              QStringLiteral("Subject"), QStringLiteral("MsgSize"), QStringLiteral("idMessageStr"),
                              QStringLiteral("PGPFlags")};
    // Collects all that a store wrote for one message into a flat list that can be compared at
    // once: the columns, then the address rows, then the number of attachments. The address rows
    // are sorted by address, so their order of insertion plays no part here.
    const auto rowOf = [&](qint64 id) {
        QByteArrayList values;
        for (const QString& c : columns) values.append(Column(c, id));
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select Email, EmailType from MessageEmailView where idMessage=:P0 order by Email"));
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        while (!q.Eof()) {
            // One entry per address row, the address and its type joined by a slash.
            values.append(q.Fields(0).AsString().toUtf8() + '/' + QByteArray::number(q.Fields(1).AsInteger()));
            q.Next();
        }
        q.Close();
        values.append(QByteArray::number(
            DB->ReadFieldAsInt64(QStringLiteral("select count(*) from AttachmentNameView where idParent=:P0"), id)));
        return values;
    };
    // The two flags are what the message says of itself from its lines, before any parse. They
    // differ for an eight-bit subject: the body holds no attachment, yet the message is not taken
    // for a single plain part.
    struct TCase {
        QByteArray Raw;
        bool OnePlainPart;
        // Seen from its lines to hold no attachment part (so left unparsed).
        bool NoParts;
    };
    // A single HTML part counts as one plain part as well. A single calendar, PDF, forwarded
    // message or text marked as attachment does not, since the store takes such a body out.
    // Whatever leaves room for doubt, such as two Content-Type lines, a container without a
    // boundary or a folded type, has to answer false, because false means that the message is
    // parsed.
    const std::vector<TCase> cases = {
        {headersOnly, true, true},
        {shortBody, true, true},
        {MsgCrlf("From: a@example.org\nMessage-ID: <case1@x>\nSubject: qp\nContent-Type: text/plain; charset=utf-8\n"
                 "Content-Transfer-Encoding: quoted-printable\n\nK=C3=B6pfe\nline two\n"),
         true, true},
        {MsgCrlf("From: a@example.org\nMessage-ID: <case2@x>\nSubject: html\nContent-Type: text/html\n\n<p>hi</p>\n"), true, true},
        {MsgCrlf("From: a@example.org\nMessage-ID: <case3@x>\nSubject: invite\nContent-Type: text/calendar; method=REQUEST\n\n"
                 "BEGIN:VCALENDAR\nEND:VCALENDAR\n"),
         false, false},
        {MsgCrlf("From: a@example.org\nMessage-ID: <case4@x>\nSubject: pdf\nContent-Type: application/pdf; name=\"a.pdf\"\n"
                 "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n"),
         false, false},
        {MsgCrlf("From: a@example.org\nMessage-ID: <case5@x>\nSubject: file\nContent-Type: text/plain\n"
                 "Content-Disposition: attachment; filename=\"a.txt\"\n\nfile text\n"),
         false, false},
        {MsgCrlf("From: a@example.org\nMessage-ID: <case6@x>\nSubject: two types\nContent-Type: text/plain\n"
                 "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nbody\n"
                 "--b\nContent-Type: application/octet-stream; name=\"x.bin\"\n\nAAAA\n--b--\n"),
         false, false},
        {MsgCrlf("From: a@example.org\nMessage-ID: <case7@x>\nSubject: K\xc3\xb6pfe\n\nraw eight-bit subject\n"), false, true},
        {MsgCrlf("From: a@example.org\nMessage-ID: <case8@x>\nSubject: fwd\nContent-Type: message/rfc822\n\n"
                 "From: b@example.org\nSubject: inner\n\ninner body\n"),
         false, false},
        {MsgCrlf(TwoAttachmentsAndImage), false, false},
        // Text parts only: alternatives, nested containers, a part without a
        // Content-Type; each of the others has a part the store takes out
        // or a line that leaves it in doubt.
        {MsgCrlf("From: a@example.org\nMessage-ID: <alt1@x>\nSubject: alt\nMIME-Version: 1.0\n"
                 "Content-Type: multipart/alternative;\n boundary=\"alt\"\n\n--alt\nContent-Type: text/plain; charset=utf-8\n"
                 "Content-Transfer-Encoding: quoted-printable\n\nK=C3=B6pfe\n--alt\ncontent-type: TEXT/HTML\n\n"
                 "<p>K&ouml;pfe</p>\n--alt--\n"),
         false, true},
        {MsgCrlf("From: a@example.org\nMessage-ID: <alt2@x>\nSubject: nested\nContent-Type: multipart/mixed; boundary=m\n\n"
                 "--m\nContent-Type: multipart/alternative; boundary=a\n\n--a\n\nno type\n--a\nContent-Type: text/html\n\n"
                 "<b>x</b>\n--a--\n--m\nContent-Type: text/plain\n\nsecond\n--m--\n"),
         false, true},
        {MsgCrlf("From: a@example.org\nMessage-ID: <alt3@x>\nSubject: inline\nContent-Type: multipart/mixed; boundary=m\n\n"
                 "--m\nContent-Type: text/plain\n\nbody\n--m\nContent-Type: text/plain\nContent-Disposition: inline; "
                 "filename=notes.txt\n\nnotes\n--m--\n"),
         false, false},
        {MsgCrlf("From: a@example.org\nMessage-ID: <alt4@x>\nSubject: picture\nContent-Type: multipart/related; boundary=r\n\n"
                 "--r\nContent-Type: text/html\n\n<img src=cid:p@x>\n--r\nContent-Type: image/gif\nContent-ID: <p@x>\n"
                 "Content-Transfer-Encoding: base64\n\nR0lGODlhAQABAAAAACw=\n--r--\n"),
         false, false},
        {MsgCrlf("From: a@example.org\nMessage-ID: <alt5@x>\nSubject: invite\nContent-Type: multipart/alternative; boundary=a\n\n"
                 "--a\nContent-Type: text/plain\n\ncome\n--a\nContent-Type: text/calendar; method=REQUEST\n\n"
                 "BEGIN:VCALENDAR\nEND:VCALENDAR\n--a--\n"),
         false, false},
        {MsgCrlf("From: a@example.org\nMessage-ID: <alt6@x>\nSubject: no boundary\nContent-Type: multipart/mixed; boundary=m\n\n"
                 "--m\nContent-Type: multipart/alternative\n\nopaque\n--m\nContent-Type: text/plain\n\nbody\n--m--\n"),
         false, false},
        {MsgCrlf("From: a@example.org\nMessage-ID: <alt7@x>\nSubject: digest\nContent-Type: multipart/digest; boundary=d\n\n"
                 "--d\n\nFrom: b@example.org\nSubject: inner\n\ninner\n--d--\n"),
         false, false},
        {MsgCrlf("From: a@example.org\nMessage-ID: <alt8@x>\nSubject: folded\nContent-Type: multipart/mixed; boundary=m\n\n"
                 "--m\nContent-Type:\n application/octet-stream\n\nAAAA\n--m\nContent-Type: text/plain\n\nbody\n--m--\n"),
         false, false},
        {MsgCrlf("From: a@example.org\nMessage-ID: <alt9@x>\nSubject: headers\nContent-Type: multipart/report; boundary=r\n\n"
                 "--r\nContent-Type: text/plain\n\nfailed\n--r\nContent-Type: text/rfc822-headers\n\nSubject: x\n--r--\n"),
         false, false},
    };
    for (const TCase& c : cases) {
        const QByteArray& raw = c.Raw;
        {
            // These questions go to a message of their own that is never stored, so that asking
            // them cannot change the state of the messages compared below.
            TMessageList list(*DB);
            TMessage* m = NewMessage(list, raw);
            EXPECT_EQ(m->IsOnePlainTextPart(), c.OnePlainPart) << raw.left(60).constData();
            EXPECT_EQ(m->HasNoAttachmentParts(), c.NoParts) << raw.left(60).constData();
        }
        QList<QByteArrayList> rows;
        QList<QByteArrayList> parts;
        // Index 0 of both lists is the store with the parse, index 1 the one without it.
        for (const bool unparsed : {false, true}) {
            TMessageList list(*DB);
            TMessage* m = NewMessage(list, raw);
            // This allows the store to skip the parse; for the messages that need one the result
            // must still be the same, which the row comparison checks.
            m->SetStoreUnparsed(unparsed);
            m->Store(false, true, true);
            rows.append(rowOf(m->idItem()));
            TMessageList loaded(*DB);
            loaded.Load(QString::number(m->idItem()));
            ASSERT_EQ(loaded.Count(), 1);
            TMessage& back = *loaded.Get(0);
            // The read side is compared too: equal rows would be of little use if the loaded
            // messages then gave another subject, sender or text.
            parts.append({back.SourceText(), back.GetSubject().toUtf8(), back.GetFromAddress().toUtf8(),
                          QByteArray::number(back.FullLoaded())});
        }
        EXPECT_EQ(rows[0], rows[1]) << raw.left(40).constData();
        EXPECT_EQ(parts[0], parts[1]) << raw.left(40).constData();
    }
}

// Lines split ahead (on another thread) give the message what its raw text
// gives it: the same lines, headers and subject, whatever the line breaks.
TEST_F(MessageDBTest, linesSplitAheadGiveWhatTheRawTextGives) {
    // CRLF, bare line feeds, bare carriage returns, a NUL inside the body and no text at all. The
    // NUL case passes its length of 44, that is 21 and 14 for the two headers, 2 for the blank
    // line and 7 for the body; without it the text would end after 39 bytes.
    const std::vector<QByteArray> raws = {
        MsgCrlf("From: a@example.org\nSubject: plain\n\nline one\nline two\n"),
        QByteArray("From: a@example.org\nSubject: bare\n\nbody\n"),
        QByteArray("From: a@example.org\rSubject: cr\r\rbody\rend"),
        QByteArray("From: a@example.org\r\nSubject: nul\r\n\r\nbo\0dy\r\n", 44),
        QByteArray(),
    };
    for (const QByteArray& raw : raws) {
        TMessageList list(*DB);
        TMessage* whole = list.AddNew();
        whole->SetSourceText(raw);
        QByteArrayList split;
        // Joined at once, so the lines are complete before they are used. The thread is there to
        // show that splitting needs nothing from the thread that owns the message.
        std::thread([&] { split = SplitMessageLines(raw); }).join();
        TMessage* ahead = list.AddNew();
        ahead->SetSourceLines(split);
        // The lines are compared first, as the headers, the subject and the joined text all come
        // from them.
        EXPECT_EQ(ahead->Source().Lines(), whole->Source().Lines()) << raw.left(30).constData();
        EXPECT_EQ(ahead->Headers().Lines(), whole->Headers().Lines()) << raw.left(30).constData();
        EXPECT_EQ(ahead->GetSubject(), whole->GetSubject()) << raw.left(30).constData();
        EXPECT_EQ(ahead->SourceText(), whole->SourceText()) << raw.left(30).constData();
    }
}

// Column values compressed ahead for a bulk store give the rows the store
// writes without them; a message whose stored form differs from its raw
// text (attachments split out, bare line feeds) is compressed as usual.
TEST_F(MessageDBTest, columnsCompressedAheadStoreTheSameRows) {
    // Hits counts column values taken from the cache, so 2 means that both Headers and Body came
    // from it.
    struct TCase {
        QByteArray Raw;
        qsizetype Hits; // -1: not counted
    };
    const QByteArray plain = MsgCrlf("From: a@example.org\nSubject: plain\nMessage-ID: <p@x>\n\nline one\nline two\n");
    const QByteArray noFinalBreak = MsgCrlf("From: a@example.org\nSubject: cut\n\nno break at the end");
    // Values prepared from raw text fit only when the stored form is that text. Bare line feeds
    // are stored in another form and give 0 hits; a missing break at the very end does no harm.
    // For the message with attachments only the rows are compared.
    const std::vector<TCase> cases = {
        {plain, 2},
        {noFinalBreak, 2},
        {MsgCrlf("From: a@example.org\nSubject: only\n"), 0},
        {QByteArray("From: a@example.org\nSubject: bare\n\nbody\n"), 0},
        {MsgCrlf(TwoAttachmentsAndImage), -1},
    };
    for (const TCase& c : cases) {
        QList<QByteArrayList> rows;
        for (const bool ahead : {false, true}) {
            // A new cache each round, so that its hit count starts at zero.
            TMessageColumnCache cache;
            if (ahead) {
                // More messages than one thread's share, so that helpers run.
                QByteArrayList raw(40, c.Raw);
                // All 40 entries are the same text, so the message stored below matches whichever
                // of them the cache finds.
                cache.PrepareRawMessages(raw, 4);
                SetMessageColumnCache(&cache);
            }
            TMessageList list(*DB);
            TMessage* m = NewMessage(list, c.Raw);
            m->Store(false, true, true);
            // The store reaches the cache through a pointer that was set from outside. It has to
            // be cleared before the cache goes out of scope at the end of the round, or the next
            // store would use a destroyed object.
            SetMessageColumnCache(nullptr);
            rows.append({Column(QStringLiteral("Headers"), m->idItem()), Column(QStringLiteral("Body"), m->idItem())});
            if (ahead && c.Hits >= 0) EXPECT_EQ(cache.Hits(), c.Hits) << c.Raw.left(40).constData();
        }
        // The compressed bytes themselves are compared, so the helper threads must compress
        // exactly as the store does and not just to something that inflates to the same text.
        EXPECT_EQ(rows[0], rows[1]) << c.Raw.left(40).constData();
    }
    // Without an installed cache nothing is taken from one.
    TMessageColumnCache unused;
    unused.PrepareRawMessages({plain}, 1);
    // One message gives two values, its headers and its body. The cache is filled but not
    // installed, and the store that follows must leave its hit count at 0.
    EXPECT_EQ(unused.Count(), 2);
    TMessageList list(*DB);
    NewMessage(list, plain)->Store(false, true, true);
    EXPECT_EQ(unused.Hits(), 0);
}

// Messages split and compressed ahead from their own lines store the rows a
// store of their raw text writes, whatever the line breaks; a message whose
// lines changed after the split (a line rewritten on intake, a header added)
// is compressed as usual and still stores its own rows. A message whose
// attachment parts its store takes out has only its headers compressed
// ahead: its body as it came is never stored.
TEST_F(MessageDBTest, messagesPreparedAheadStoreTheSameRows) {
    // Change runs after the message got its prepared lines and before the store, which is the
    // moment when a prepared value can become outdated.
    struct TCase {
        QByteArray Raw;
        int Taken; // the column values that come from the cache
        std::function<void(TMessage&)> Change;
    };
    const QByteArray plain = MsgCrlf("From: a@example.org\nSubject: plain\nMessage-ID: <p@x>\n\nline one\nline two\n");
    // Here the cache splits the text itself, so bare line feeds and carriage returns match as
    // well. A header-only message has just one value to take. The run of non-breaking spaces is
    // rewritten when the lines are set, and an added header drops both values, the body's too. In
    // the literal the b stands apart because a hex escape would swallow it as a digit.
    const std::vector<TCase> cases = {
        {plain, 2, nullptr},
        {MsgCrlf("From: a@example.org\nSubject: cut\n\nno break at the end"), 2, nullptr},
        {QByteArray("From: a@example.org\nSubject: bare\n\nbody\n"), 2, nullptr},
        {QByteArray("From: a@example.org\rSubject: cr\r\rbody\rend"), 2, nullptr},
        {MsgCrlf("From: a@example.org\nSubject: only\n"), 1, nullptr},
        {MsgCrlf("From: a@example.org\nSubject: nbsp\n\na\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0" "b\n"), 0, nullptr},
        {MsgCrlf("\nbody without headers\n"), 0, nullptr},
        {plain, 0, [](TMessage& m) { m.Headers().Add("X-Added: yes"); }},
        {MsgCrlf(TwoAttachmentsAndImage), 1, nullptr},
    };
    for (const TCase& c : cases) {
        QList<QByteArrayList> rows;
        for (const bool ahead : {false, true}) {
            TMessageColumnCache cache;
            TMessageList list(*DB);
            TMessage* m = list.AddNew();
            if (ahead) {
                // More messages than one thread's share, so that helpers run.
                cache.PrepareMessages(QByteArrayList(40, c.Raw), 4);
                ASSERT_EQ(cache.MessageCount(), 40);
                // The last of the 40 messages is read, so a helper that stopped short of the end
                // of its share would be noticed.
                EXPECT_EQ(cache.Lines(39), SplitMessageLines(c.Raw));
                // Any index would do, since all 40 texts are equal; one from the middle is taken.
                m->SetSourceLines(cache.Lines(7));
                SetMessageColumnCache(&cache);
            } else {
                m->SetSourceText(c.Raw);
            }
            m->SetidFolder(Inbox);
            m->SetidAccount(Account->GetidAccount());
            // Must stay between setting the lines and the store: earlier there would be no
            // prepared lines to outdate, later the row would already be written.
            if (c.Change) c.Change(*m);
            m->Store(false, true, true);
            SetMessageColumnCache(nullptr);
            rows.append({Column(QStringLiteral("Headers"), m->idItem()), Column(QStringLiteral("Body"), m->idItem())});
            // Checks the number exactly and not just as a lower bound. Too many hits would mean
            // that a value was used for a message it no longer fits.
            if (ahead) EXPECT_EQ(cache.Hits(), c.Taken) << c.Raw.left(40).constData();
        }
        EXPECT_EQ(rows[0], rows[1]) << c.Raw.left(40).constData();
        // Two empty rows would be equal as well. Only the message that begins with a blank line
        // has no headers, so every other one must have a filled Headers column.
        EXPECT_FALSE(rows[0][0].isEmpty() && !c.Raw.startsWith("\r\n")) << c.Raw.left(40).constData();
    }
}

// Header values (and the compressed columns, and the parse of a message
// whose attachment parts its store takes out) worked out ahead on other
// threads store the very rows (every column, the address index rows in their
// order, the attachments) and give the very getter values that a message parsing its own
// headers stores and gives, also when
// the message changed after it was given them (a header rewritten, another
// charset, new raw text, its attachment parts split out) and when nothing
// could be prepared (non-breaking space runs, no headers).
TEST_F(MessageDBTest, headerValuesPreparedAheadStoreTheSameRows) {
    // Prepared says whether the helpers can work out header values at all. Where it is false they
    // return null, and the message must read its own headers and end up with the same row.
    struct TCase {
        const char* Name;
        QByteArray Raw;
        bool Prepared; // the helpers made header values of it
        std::function<void(TMessage&)> Change;
    };
    // Puts the awkward forms into one message: an encoded name with a mixed-case address, a quoted
    // name with a comma on a folded line, one address in both To and Cc, an encoded word followed
    // by a folded rest, a date outside UTC, and references that end with the message being
    // answered.
    const QByteArray full = MsgCrlf(
        "From: =?UTF-8?Q?J=C3=BCrgen?= <Juergen@Example.org>\n"
        "To: Bob <bob@example.org>, carl@example.org,\n"
        " \"Dora, D.\" <dora@example.org>\n"
        "Cc: bob@example.org, Eve <eve@example.org>\n"
        "Bcc: frank@example.org\n"
        "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?= and\n"
        " more\n"
        "Date: Tue, 16 Jan 2024 09:30:00 +0100\n"
        "Message-ID: <full@example.org>\n"
        "In-Reply-To: <parent@example.org>\n"
        "References: <root@example.org> <mid@example.org> <parent@example.org>\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=iso-8859-1\n"
        "\n"
        "first line\n"
        "\n"
        "last line\n");
    // The last three cases change a message after it was given its values. The values have to be
    // dropped then, or the row would show the old sender, the text decoded in the old charset, or
    // the replaced subject.
    const std::vector<TCase> cases = {
        {"full", full, true, nullptr},
        {"received", MsgCrlf("Received: from a by b; Mon, 15 Jan 2024 08:00:00 +0000\n"
                             "Received: from c by d\n"
                             "\tMon, 15 Jan 2024 07:00:00 +0000\n"
                             "From: a@example.org\nTo: b@example.org\nSubject: no date\n\nbody\n"),
         true, nullptr},
        {"eight-bit", QByteArray("From: Ren\xC3\xA9 <r@example.org>\r\nSubject: caf\xC3\xA9\r\n"
                                 "Date: Mon, 15 Jan 2024 10:00:00 +0000\r\n\r\nbody\r\n"),
         true, nullptr},
        {"headers only", MsgCrlf("From: a@example.org\nSubject: only\nDate: Mon, 15 Jan 2024 10:00:00 +0000\n"),
         true, nullptr},
        {"attachments", MsgCrlf(TwoAttachmentsAndImage), true, nullptr},
        {"calendar", MsgCrlf("From: a@example.org\nSubject: invite\nDate: Mon, 15 Jan 2024 10:00:00 +0000\n"
                             "Content-Type: text/calendar; method=REQUEST\n\nBEGIN:VCALENDAR\nEND:VCALENDAR\n"),
         true, nullptr},
        {"nbsp", MsgCrlf("From: a@example.org\nSubject: nbsp\nDate: Mon, 15 Jan 2024 10:00:00 +0000\n\n"
                         "a\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0" "b\n"),
         false, nullptr},
        // Dated by hand: without a date of its own a message is dated now.
        {"no headers", MsgCrlf("\nbody without headers\n"), false,
         [](TMessage& m) { m.SetCreated(TDateTime(45000.5)); }},
        {"header rewritten", full, true,
         [](TMessage& m) {
             m.Headers().Put(0, "From: Changed <changed@example.org>");
             m.Headers().Add("X-Added: yes");
         }},
        {"charset set", full, true, [](TMessage& m) { m.SetCharSet(QStringLiteral("windows-1252")); }},
        {"text replaced", full, true,
         [](TMessage& m) {
             m.SetSourceText(MsgCrlf("From: Other <other@example.org>\nTo: x@example.org\nSubject: other\n"
                                     "Date: Wed, 17 Jan 2024 10:00:00 +0000\nMessage-ID: <o@x>\n\nnew body\n"));
         }},
    };
    // The order matters, because the code below picks columns by position: counting from 0,
    // idMessageStr is 15, Headers 18 and Body 19. A column added here belongs at the end, or those
    // numbers have to follow.
    const QString columns = QStringLiteral(
        "idParent,idFolder,idAccount,Created,Subject,Sent,Received,Status,Unread,MsgSize,CharSet,Flagged,Tags,"
        "PGPFlags,MDNSent,idMessageStr,idThread,Category,Headers,Body,BodyText");
    // Lists everything stored for one message: 21 columns, then the address rows, then the
    // attachment names.
    const auto row = [&](qint64 ID) {
        QByteArrayList out;
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select %1 from MessageView where idMessage=:P0").arg(columns));
        q.Params()[0].SetAsInt64(ID);
        q.ExecQuery();
        // A lambda that returns a value cannot use ASSERT, so a missing row is reported here and
        // the loop below tests Eof again before it reads a field.
        EXPECT_FALSE(q.Eof());
        for (int i = 0; !q.Eof() && i < q.FieldCount(); ++i)
            out << (q.Fields(i).IsNull() ? QByteArray("<null>") : q.Fields(i).AsBytes());
        // Without a Message-ID header a message is known by its own id.
        if (out.size() > 15 && out[15] == QByteArray::number(ID)) out[15] = "<own id>";
        q.Close();
        // There is no order by here on purpose of the comparison: the rows are taken as the table
        // gives them, so a store that writes the addresses in another sequence is noticed.
        TSQL& e = *DB->PrepareReadSQL(QStringLiteral("select Email, EmailType from MessageEmailView where idMessage=:P0"));
        e.Params()[0].SetAsInt64(ID);
        e.ExecQuery();
        for (; !e.Eof(); e.Next()) out << e.Fields(0).AsString().toUtf8() + ' ' + QByteArray::number(e.Fields(1).AsInteger());
        e.Close();
        // Attachment names are sorted, unlike the addresses, so their order of insertion is not
        // compared.
        TSQL& a = *DB->PrepareReadSQL(
            QStringLiteral("select FileName from AttachmentNameView where idParent=:P0 order by FileName"));
        a.Params()[0].SetAsInt64(ID);
        a.ExecQuery();
        for (; !a.Eof(); a.Next()) out << "attachment " + a.Fields(0).AsString().toUtf8();
        a.Close();
        return out;
    };
    // All values as text, so that they can be compared in one step. Seventeen significant digits
    // are enough to write a double without loss, so two dates that differ in the last bit give
    // different texts.
    const auto getters = [](TMessage& m) {
        return QStringList{m.GetSubject(),          m.GetFrom(),           m.GetFromFull(),
                           m.GetFromAddress(),      m.GetRecipient(),      m.GetRecipientFull(),
                           m.GetRecipientAddresses(), m.GetCC(),           m.GetBCC(),
                           m.HeaderMessageID(),     m.GetInReplyTo(),      m.GetReferences().join(u' '),
                           m.GetThreadID(),         m.IsOnePlainTextPart() ? QStringLiteral("plain") : QStringLiteral("parts"),
                           QString::number(m.Created().Value(), 'g', 17), QString::number(m.Sent().Value(), 'g', 17),
                           QString::number(m.Received().Value(), 'g', 17), QString::number(m.Size()),
                           QString::number(m.BodyLength())};
    };
    for (const TCase& c : cases) {
        QList<QByteArrayList> rows;
        QList<QStringList> values;
        // Parsed by the message itself; prepared by the batch helpers; prepared
        // with the compressed columns on another thread; prepared by a store
        // of many new messages, this one among them.
        for (const int how : {0, 1, 2, 3}) {
            TMessageColumnCache cache;
            TMessageList list(*DB);
            TMessage* m = list.AddNew();
            std::vector<TMessage*> others;
            // Eleven more messages are added after the tested one, which makes a list of twelve
            // for a single store.
            if (how == 3)
                for (int i = 0; i < 11; ++i) others.push_back(list.AddNew());
            if (how == 3) {
                m->SetSourceText(c.Raw);
                // The others get the same text, folder and account but neither the flag words nor
                // the change, so most of their columns may differ from those of the tested
                // message.
                for (TMessage* o : others) {
                    o->SetSourceText(c.Raw);
                    o->SetidFolder(Inbox);
                    o->SetidAccount(Account->GetidAccount());
                    o->SetStoreUnparsed(true);
                }
            } else if (how == 1) {
                cache.PrepareMessages(QByteArrayList(40, c.Raw), 4);
                // A null here means that nothing could be prepared; passing that null on to
                // SetSourceLines is part of the test.
                EXPECT_EQ(cache.HeaderValues(7) != nullptr, c.Prepared) << c.Name;
                // Parsed ahead only when its store takes attachment parts out.
                if (cache.HeaderValues(7))
                    EXPECT_EQ(cache.HeaderValues(7)->Parsed != nullptr, std::string_view(c.Name) == "attachments")
                        << c.Name;
                // Lines and header values are taken from the same index, because the values
                // describe just these lines.
                m->SetSourceLines(cache.Lines(7), cache.HeaderValues(7));
                SetMessageColumnCache(&cache);
            } else if (how == 2) {
                const QByteArrayList lines = SplitMessageLines(c.Raw);
                // Hides the outer list of the same name within this branch. The shared pointer is
                // filled by the thread and read after the join, and it points to const data, so
                // the message cannot alter values that others may share.
                std::shared_ptr<const TPreparedMessageHeaders> values;
                std::thread([&] { values = TMessage::PrepareHeaders(lines, true); }).join();
                EXPECT_EQ(values != nullptr, c.Prepared) << c.Name;
                m->SetSourceLines(lines, values);
            } else {
                m->SetSourceText(c.Raw);
            }
            m->SetidFolder(Inbox);
            m->SetidAccount(Account->GetidAccount());
            m->SetFlagsStr(QStringLiteral("\\Seen"));
            // Comes last of all the settings, so that it meets a message which already holds its
            // prepared values.
            if (c.Change) c.Change(*m);
            // Read before the store and once more after it, and both sets go into one list. A
            // store must not change what the getters give in one way of preparing and not in
            // another.
            values.append(getters(*m));
            m->SetStoreUnparsed(true);
            // In way 3 nothing was prepared beforehand: the list store itself sees twelve new
            // messages and stores them together. In the other ways the message is stored alone.
            if (how == 3) list.Store(false);
            else m->Store(false, true, true);
            SetMessageColumnCache(nullptr);
            values.last() += getters(*m);
            // The other messages are compared among themselves and on two columns alone, Headers
            // and Body, which depend on nothing but the text they share.
            rows.append(row(m->idItem()));
            // The others, stored from the same text, got rows of their own.
            for (TMessage* o : others) EXPECT_EQ(row(o->idItem()).mid(18, 2), row(others[0]->idItem()).mid(18, 2)) << c.Name;
        }
        for (const int how : {1, 2, 3}) {
            EXPECT_EQ(rows[0], rows[how]) << c.Name << " " << how;
            EXPECT_EQ(values[0], values[how]) << c.Name << " " << how;
        }
        // The row lambda gives an empty list when there is no row, and four empty lists would be
        // equal. At least the 21 columns must be there; address and attachment rows come on top.
        EXPECT_GE(rows[0].size(), 21) << c.Name;
    }
}

// The index rows hold addresses in lower case, cut to 60 characters, each address once for a
// message, with type 0 for From, 1 for To and 2 for Cc.
TEST_F(MessageDBTest, addressIndexRows) {
    // 58 letters and the 12 characters of the domain make 70, so the cut at 60 leaves the letters,
    // the @ and one e. The second long address begins with the same 60 characters and goes on
    // differently, so the two meet in one row.
    const QString longAddress = QString(58, QLatin1Char('x')) + QStringLiteral("@example.org");
    const QByteArray raw = MsgCrlf(
        "From: Anna <Anna@Example.org>\n"
        "To: bob@example.org, " +
        longAddress.toLatin1() + ", " + longAddress.left(60).toLatin1() + "yy@example.org" +
        "\n"
        "Cc: anna@example.org, carl@example.org\n"
        "Subject: s\n\nbody\n");
    TMessageList list(*DB);
    TMessage* m = NewMessage(list, raw);
    m->Store(false, true, true);
    TSQL& q = *DB->PrepareReadSQL(
        QStringLiteral("select Email, EmailType from MessageEmailView where idMessage=:P0 order by Email"));
    q.Params()[0].SetAsInt64(m->idItem());
    q.ExecQuery();
    QStringList rows;
    while (!q.Eof()) {
        // Address and type in one text, so that a wrong type shows up as clearly as a wrong
        // address.
        rows << q.Fields(0).AsString() + QLatin1Char('/') + QString::number(q.Fields(1).AsInteger());
        q.Next();
    }
    q.Close();
    // From also in Cc: one row of type 0; two long addresses equal after the cut give one row.
    const QStringList expected{QStringLiteral("anna@example.org/0"), QStringLiteral("bob@example.org/1"),
                               QStringLiteral("carl@example.org/2"), longAddress.left(60) + QStringLiteral("/1")};
    EXPECT_EQ(rows.join(u' ').toStdString(), expected.join(u' ').toStdString());
}

TEST_F(MessageDBTest, conversationRowsAndThreadParent) {
    TMessageList list(*DB);
    TMessage* own = NewMessage(list, MsgCrlf("From: me@example.org\nMessage-ID: <own@x>\nSubject: q\n\nq\n"), Sent);
    // Stored before the answer is, since the answer finds its parent by the Message-ID of a stored
    // row.
    own->Store(false, true, true);
    // The answer names our sent message: its parent is found through it.
    TMessage* reply = NewMessage(list, MsgCrlf("From: you@example.org\nIn-Reply-To: <own@x>\nSubject: Re: q\n\na\n"));
    // With -1 the parent is still open and the store looks it up from In-Reply-To; afterwards
    // ThreadParent holds the id it found.
    reply->SetThreadParent(-1);
    reply->Store(false, true, true);
    EXPECT_EQ(reply->ThreadParent(), own->idItem());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from IndexView where idItem=%1").arg(reply->idItem())), 1);
    // The row names the folder of the parent message, not that of the answer: the answer lies in
    // the Inbox and is listed under Sent, so the conversation can be shown there complete.
    EXPECT_EQ(Count(QStringLiteral("select idParent from IndexView where idItem=%1").arg(reply->idItem())), Sent);
    // A parent in the same folder gives no conversation row.
    TMessage* same = NewMessage(list, MsgCrlf("From: me@example.org\nSubject: Re: q\n\nb\n"), Sent);
    same->SetThreadParent(own->idItem());
    same->Store(false, true, true);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from IndexView where idItem=%1").arg(same->idItem())), 0);

    // A store of an unchanged message writes nothing.
    DB->ExecWriteSQL(1, QStringLiteral("update MessageView set MsgSize=-7 where idMessage=:P0"), same->idItem(), false);
    same->Store(false, true, true);
    same->Store(false);
    EXPECT_EQ(Count(QStringLiteral("select MsgSize from MessageView where idMessage=%1").arg(same->idItem())), -7);
}

TEST_F(MessageDBTest, sourceChangeDates) {
    // With UTC as the local zone the expected values can be written as they stand in the headers.
    vexatest::TZoneScope zone("UTC");
    struct Case {
        const char* Name;
        const char* Headers;
        TDateTime Created, Sent, Received;
    };
    const TDateTime d1 = TDateTime::Encode(2024, 3, 1, 8, 0, 0), d2 = TDateTime::Encode(2024, 3, 1, 9, 0, 0),
                    d3 = TDateTime::Encode(2024, 3, 1, 10, 0, 0), date = TDateTime::Encode(2024, 2, 1, 12, 0, 0);
    // Received comes from the topmost Received line and Sent from the lowest, which is the first
    // relay: of 10:00, 09:00 and 08:00 they take 10:00 and 08:00. Created is the Date header;
    // where that cannot be used, the date from the relays takes its place. A line without a
    // semicolon and a folded one are read as well.
    const Case cases[] = {
        {"three relays",
         "Received: from c by d; Fri, 1 Mar 2024 10:00:00 +0000\n"
         "Received: from b by c;\n Fri, 1 Mar 2024 09:00:00 +0000\n"
         "Received: from a by b (no semicolon) Fri, 1 Mar 2024 08:00:00 +0000\n"
         "Date: Thu, 1 Feb 2024 12:00:00 +0000\n",
         date, d1, d3},
        {"no relays", "Date: Thu, 1 Feb 2024 12:00:00 +0000\n", date, TDateTime(), TDateTime()},
        {"before 1982 falls back to Sent",
         "Received: from a; Fri, 1 Mar 2024 08:00:00 +0000\nDate: Mon, 1 Feb 1982 12:00:00 +0000\n", d1, d1, d1},
        {"garbage date falls back to Received", "Received: from a; Fri, 1 Mar 2024 08:00:00 +0000\nDate: soon\n", d1,
         d1, d1},
    };
    TMessageList list(*DB);
    for (const Case& c : cases) {
        TMessage* m = list.AddNew();
        // The added Subject line gives each message at least one header besides its dates.
        m->SetSourceText(MsgCrlf((std::string(c.Headers) + "Subject: s\n\nbody\n").c_str()));
        EXPECT_NEAR(m->Created().Value(), c.Created.Value(), 1e-6) << c.Name;
        EXPECT_NEAR(m->Sent().Value(), c.Sent.Value(), 1e-6) << c.Name;
        EXPECT_NEAR(m->Received().Value(), c.Received.Value(), 1e-6) << c.Name;
        EXPECT_EQ(m->Size(), qint32(m->SourceText().size())) << c.Name;
    }
    // Neither a Date nor a Received header: now.
    TMessage* none = list.AddNew();
    // Taken before the text is set, because setting the text is what dates the message; the small
    // tolerance absorbs rounding.
    const TDateTime before = TDateTime::Now();
    none->SetSourceText("Subject: s\r\n\r\nx");
    EXPECT_GE(none->Created().Value(), before.Value() - 1e-6);
    // Eight non-breaking spaces in a row become two blanks.
    TMessage* nbsp = list.AddNew();
    QByteArray line = "a";
    for (int i = 0; i < 8; ++i) line += "\xC2\xA0";
    nbsp->SetSourceText("Subject: s\r\n\r\n" + line + "b");
    // Each non-breaking space is two bytes in UTF-8, so the line shrinks from 18 bytes to 4. The
    // text is therefore not kept byte for byte in this case, which is why values prepared from the
    // raw lines do not fit such a message.
    EXPECT_EQ(nbsp->Source().Lines().last(), QByteArray("a  b"));
}

// Each getter reads its value from the header lines alone. The last check of the loop holds this
// fast, since lists of many messages would become slow if showing a subject parsed the whole
// message.
TEST_F(MessageDBTest, headerGetters) {
    struct Case {
        const char* Name;
        const char* Headers;
        const char* Subject;
        const char* From;
        const char* Recipient;
        const char* RecipientAddresses;
        const char* CC;
        int Priority;
        const char* ThreadID;
        int References;
    };
    // Worked results: X-Priority 1 gives 3 and 5 gives -2, while a word in Priority gives 0. Bytes
    // that are valid UTF-8 are read as such even under a Latin-1 charset. Without a To line the
    // recipient is a single blank. Three references whose last equals In-Reply-To count as 2, and
    // the first one names the thread; without references In-Reply-To does.
    const Case cases[] = {
        {"encoded words", "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\nFrom: =?iso-8859-1?Q?J=F6rg?= <j@x.org>\nTo: a@x.org\n"
                          "Message-ID: <id1@x>\nX-Priority: 1 (Highest)\n",
         "Grüße", "Jörg", "a@x.org", "a@x.org", "", 3, "", 0},
        {"raw UTF-8 under Latin-1",
         "Content-Type: text/plain; charset=iso-8859-1\nSubject: Gr\xC3\xBC\xC3\x9F" "e\nFrom: x@x.org\n"
         "To: \"Doe, Jane\" <jane@x.org>, bob@x.org\nX-Priority: 5\n",
         "Grüße", "x@x.org", "Doe, Jane, bob@x.org", "jane@x.org,bob@x.org", "", -2, "", 0},
        {"raw Latin-1", "Content-Type: text/plain; charset=iso-8859-1\nSubject: Gr\xFC\xDF" "e\nPriority: urgent\n",
         "Grüße", "", " ", "", "", 0, "", 0},
        {"group and cc", "To: team: a@x.org, b@x.org;\nCc: c@x.org\n", "", "", "a@x.org, b@x.org",
         "a@x.org,b@x.org", "c@x.org", 0, "", 0},
        {"references with reply tail", "In-Reply-To: <r3@x>\nReferences: <r1@x> <r2@x>\n <r3@x>\n", "", "", " ", "",
         "", 0, "r1@x", 2},
        {"reply only", "In-Reply-To: <r3@x>\n", "", "", " ", "", "", 0, "r3@x", 0},
    };
    TMessageList list(*DB);
    for (const Case& c : cases) {
        TMessage* m = list.AddNew();
        // The header texts end with a line feed, so the one added here makes the blank line that
        // starts the body.
        m->SetSourceText(MsgCrlf((std::string(c.Headers) + "\nbody\n").c_str()));
        EXPECT_EQ(MsgStd(m->GetSubject()), c.Subject) << c.Name;
        EXPECT_EQ(MsgStd(m->GetFrom()), c.From) << c.Name;
        EXPECT_EQ(MsgStd(m->GetRecipient()), c.Recipient) << c.Name;
        EXPECT_EQ(MsgStd(m->GetRecipientAddresses()), c.RecipientAddresses) << c.Name;
        EXPECT_EQ(MsgStd(m->GetCC()), c.CC) << c.Name;
        EXPECT_EQ(m->GetPriority(), c.Priority) << c.Name;
        EXPECT_EQ(MsgStd(m->GetThreadID()), c.ThreadID) << c.Name;
        EXPECT_EQ(m->GetReferences().size(), c.References) << c.Name;
        EXPECT_FALSE(m->HasMsg()) << c.Name << ": the header getters parse nothing";
    }
    // Without Message-ID the item id stands in.
    EXPECT_EQ(MsgStd(list.Get(1)->GetMessageID()), MsgStd(QString::number(list.Get(1)->idItem())));
    // The id is given without its angle brackets.
    EXPECT_EQ(MsgStd(list.Get(0)->GetMessageID()), "id1@x");
}

// Checks which part is taken as the body and what both getters make of it. A plain message has no
// HTML, while the text of an HTML message is made from its HTML.
TEST_F(MessageDBTest, bodyChoiceAndBodies) {
    struct Case {
        const char* Name;
        const char* Raw;
        const char* HTML;
        const char* Text;
    };
    // The line with a single dot must survive and the final break is dropped. In the alternative
    // message the text getter returns the words of the HTML part, not those of the plain one. The
    // break inside a face attribute is removed, which joins the two font names.
    const Case cases[] = {
        {"single part", "Content-Type: text/plain; charset=utf-8\n\nHello\n.\nworld\n", "", "Hello\r\n.\r\nworld"},
        {"alternative",
         "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\nplain version\n--b\n"
         "Content-Type: text/html\n\n<p>html version</p>\n--b--\n",
         "<p>html version</p>", "html version"},
        {"mixed with attachment",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; charset=iso-8859-1\n"
         "Content-Transfer-Encoding: quoted-printable\n\nGr=FC=DFe\n--b\nContent-Type: application/zip\n\nPK\n--b--\n",
         "", "Grüße"},
        {"face attribute with a break", "Content-Type: text/html\n\n<font face=\"Arial,\nHelvetica\">x</font>\n",
         "<font face=\"Arial,Helvetica\">x</font>", "x"},
    };
    TMessageList list(*DB);
    for (const Case& c : cases) {
        TMessage* m = list.AddNew();
        m->SetSourceText(MsgCrlf(c.Raw));
        EXPECT_EQ(MsgStd(m->GetBodyHTML()), c.HTML) << c.Name;
        EXPECT_EQ(MsgStd(m->GetBodyText()), c.Text) << c.Name;
    }
    // A translation for the current pair replaces the HTML; a plain message keeps no HTML.
    TMessage* html = list.Get(1);
    html->PutTranslation(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("<p>Erste</p>"));
    // The second translation for the same pair of languages replaces the first, so there is still
    // one entry, and both getters give the newer text.
    html->PutTranslation(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("<p>HTML-Fassung</p>"));
    EXPECT_EQ(html->Translations().size(), 1);
    EXPECT_EQ(MsgStd(html->GetBodyHTML()), "<p>HTML-Fassung</p>");
    EXPECT_EQ(MsgStd(html->GetBodyText()), "HTML-Fassung");
    TMessage* plain = list.Get(0);
    plain->PutTranslation(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("Hallo"));
    EXPECT_EQ(MsgStd(plain->GetBodyHTML()), "");
    EXPECT_EQ(MsgStd(plain->GetBodyText()), "Hallo");
}

// The charset decides the encoding: text that fits it goes out as 8bit, and text with a character
// it lacks as quoted-printable. The euro sign does not exist in ISO-8859-1, which makes the second
// case the odd one.
TEST_F(MessageDBTest, builtHTMLBodyChoosesItsEncoding) {
    struct Case {
        const char* CharSet;
        QString HTML;
        const char* Encoding;
    };
    const Case cases[] = {
        {"UTF-8", u"<p>Grüße €</p>"_qs, "8bit"},
        {"ISO-8859-1", u"<p>Grüße €</p>"_qs, "quoted-printable"},
        {"ISO-8859-1", u"<p>Grüße</p>"_qs, "8bit"},
    };
    TMessageList list(*DB);
    for (const Case& c : cases) {
        TMessage* m = NewMessage(list, "From: a@x.org\r\nSubject: s\r\n\r\n");
        // Set before the body, because the body is written for the charset the message has at that
        // moment.
        m->SetCharSet(QString::fromLatin1(c.CharSet));
        m->SetBodyHTML(c.HTML);
        m->Store(false, true, true);
        const TMimeMessage back = TMimeMessage::Parse(m->SourceText());
        // Setting HTML makes three parts: the container, a plain version and the HTML. The size is
        // asserted, as the loop below reads parts 1 and 2.
        ASSERT_EQ(back.Parts().size(), 3u) << c.CharSet;
        EXPECT_EQ(MsgStd(back.Root().MediaType), "multipart/alternative");
        for (size_t i = 1; i < 3; ++i) EXPECT_EQ(MsgStd(back.Parts()[i].TransferEncoding), c.Encoding) << c.CharSet;
        TMessageList reread(*DB);
        reread.Load(QString::number(m->idItem()));
        ASSERT_EQ(reread.Count(), 1);
        // The euro sign is lost under ISO-8859-1 and comes back as a question mark, so that is the
        // expected text; umlauts and the sharp s are part of that charset and stay.
        EXPECT_EQ(MsgStd(reread.Get(0)->GetBodyHTML()), MsgStd(c.HTML.contains(u'€') && QByteArray(c.CharSet) != "UTF-8"
                                                                   ? QString(c.HTML).replace(u'€', u'?')
                                                                   : c.HTML))
            << c.CharSet;
    }
}

// Goes both ways between the words an IMAP server sends and the fields of a message: unread,
// flagged, state, receipt sent and tags.
TEST_F(MessageDBTest, flagWords) {
    TMessageList list(*DB);
    TMessage* m = list.AddNew();
    // Of the seven words two set flags and one becomes a tag. The remaining four are dropped and
    // must not appear among the tags or in the written form.
    m->SetFlagsStr(QStringLiteral("\\Seen \\Flagged $Label1 NonJunk my_tag DTAGx encrypted"));
    EXPECT_FALSE(m->Unread());
    EXPECT_TRUE(m->Flagged());
    EXPECT_EQ(m->MessageStatus(), msNew);
    // The keyword is one tag as the server spells it (a tag holds no blank).
    EXPECT_EQ(MsgStd(m->GetTags()), "my_tag");
    // Written in the program's own order, so Flagged comes before Seen although it was read after
    // it.
    EXPECT_EQ(MsgStd(m->GetFlagsStr()), "\\Flagged \\Seen my_tag");

    TMessage* f = list.AddNew();
    f->SetMessageStatus(msForward);
    f->SetUnread(false);
    f->SetTags(QStringLiteral("first,second"));
    EXPECT_EQ(MsgStd(f->GetFlagsStr()), "\\Seen $Forwarded first second");
    // Takes state and read mark from the words but leaves the tags alone: the unknown word is not
    // added and the two old tags stay. The missing Seen makes the message unread again.
    f->SetFlagsStrNoTags(QStringLiteral("\\Draft other"));
    EXPECT_EQ(f->MessageStatus(), msDraft);
    EXPECT_TRUE(f->Unread());
    EXPECT_EQ(MsgStd(f->GetTags()), "first, second");

    // Keywords of a state set the state, both ways.
    struct TStateCase {
        const char* Flags;
        TMessageStatus Status;
        bool MDNSent;
        const char* Written;
    };
    // Keywords are recognised in any case and written back in one spelling, as the third case
    // shows with both of its words in lower case.
    for (const TStateCase& c : {TStateCase{"\\Seen $Forwarded", msForward, false, "\\Seen $Forwarded"},
                                TStateCase{"\\Answered $MDNSent", msReply, true, "\\Answered $MDNSent"},
                                TStateCase{"$forwarded $mdnsent Work", msForward, true, "$Forwarded $MDNSent Work"},
                                TStateCase{"\\Answered", msReply, false, "\\Answered"}}) {
        TMessage* s = list.AddNew();
        s->SetFlagsStr(QString::fromLatin1(c.Flags));
        EXPECT_EQ(s->MessageStatus(), c.Status) << c.Flags;
        EXPECT_EQ(s->MDNSent(), c.MDNSent) << c.Flags;
        // The two values must differ: with Seen among the words the message is read, without it
        // unread.
        EXPECT_TRUE(s->Unread() != QByteArray(c.Flags).contains("Seen")) << c.Flags;
        EXPECT_EQ(MsgStd(s->GetFlagsStr()), c.Written) << c.Flags;
    }
}

// A message cannot answer one that was created after it. The refused parent leaves 0, and the same
// pair the other way round is accepted. The dates have to be set first, since the check compares
// them.
TEST_F(MessageDBTest, laterMessageIsRefusedAsParent) {
    TMessageList list(*DB);
    TMessage* early = list.AddNew();
    early->SetCreated(TDateTime::Encode(2024, 1, 1));
    TMessage* late = list.AddNew();
    late->SetCreated(TDateTime::Encode(2024, 1, 2));
    early->SetidParent(late->idItem());
    EXPECT_EQ(early->ThreadParent(), 0);
    late->SetidParent(early->idItem());
    EXPECT_EQ(late->ThreadParent(), early->idItem());
}

TEST_F(MessageDBTest, clipboardRecordKeepsRawBytes) {
    TMessageList list(*DB);
    // Raw Latin-1 bytes that are not valid UTF-8, so any passage through a text type on the way
    // would change them. The literal is cut before the e because a hex escape would take that
    // letter as another digit.
    const QByteArray latin1 = "From: J\xF6rg <j@x.org>\r\nTo: a@x.org\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                              "Subject: s\r\n\r\nGr\xFC\xDF" "e \xA4\r\n";
    for (int i = 0; i < 3; ++i) NewMessage(list, i == 1 ? latin1 : MsgCrlf("From: a@x.org\nSubject: n\n\nplain\n"));
    TMemoryStream stream;
    list.StoreToStream(stream);

    TMessageList copy(*DB);
    // Writing left the position at the end, so the stream is set back before it is read.
    stream.SetPosition(0);
    copy.LoadFromStream(stream);
    ASSERT_EQ(copy.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        // The copies get ids of their own, so storing them cannot overwrite the messages they were
        // copied from.
        EXPECT_NE(copy.Get(i)->idItem(), list.Get(i)->idItem());
        EXPECT_EQ(copy.Get(i)->SourceText(), list.Get(i)->SourceText());
        EXPECT_EQ(copy.Get(i)->Headers().GetText(), list.Get(i)->Headers().GetText());
        EXPECT_EQ(MsgStd(copy.Get(i)->GetRecipient()), MsgStd(list.Get(i)->GetRecipient()));
    }
    // Byte A4 is the currency sign in ISO-8859-1, whereas ISO-8859-15 has the euro sign there. The
    // result shows that the declared charset travelled with the bytes.
    EXPECT_EQ(MsgStd(copy.Get(1)->GetBodyText()), "Grüße ¤");

    // A cut record raises the read error and adds nothing half-read.
    for (qint64 cut : {stream.Size() - 1, stream.Size() / 2, qint64(2)}) {
        TMemoryStream part(stream.Data().left(cut));
        TMessageList broken(*DB);
        EXPECT_ANY_THROW(broken.LoadFromStream(part)) << cut;
        EXPECT_LT(broken.Count(), 3) << cut;
    }
    TMemoryStream negative;
    // A negative number at the start must raise an error and not be taken as a count.
    negative.WriteInt32(-5);
    negative.SetPosition(0);
    TMessageList none(*DB);
    EXPECT_ANY_THROW(none.LoadFromStream(negative));
}

TEST_F(MessageDBTest, translationsRoundTrip) {
    TMessageList list(*DB);
    TMessage* m = NewMessage(list, MsgCrlf("From: a@x.org\nSubject: s\n\nbody\n"));
    m->Store(false, true, true);
    m->DetectedLangs = QStringLiteral("en");
    m->TransIsHidden = true;
    // Comma, quotes and an umlaut would all come back changed if the stored form did not quote and
    // encode its values.
    m->PutTranslation(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("Körper, \"zitiert\""));
    m->StoreTranslations();
    // Reads the stored translations back into the same message; the hidden mark and the current
    // target language belong to what is stored.
    m->LoadTranslations();
    EXPECT_TRUE(m->TransIsHidden);
    EXPECT_EQ(MsgStd(m->CurrTranslationTo), "de");
    EXPECT_TRUE(m->HasTranslation(QStringLiteral("en"), QStringLiteral("de")));
    EXPECT_EQ(MsgStd(m->Translation(QStringLiteral("en"), QStringLiteral("de"))), "Körper, \"zitiert\"");
}

// Covers the ways to fill a list: by ids, by folder with its subfolders, and by the bare rows of
// one folder.
TEST_F(MessageDBTest, listLoads) {
    TMailFolder* sub = Account->Folders().AddNew();
    sub->SetName(QStringLiteral("Sub"));
    sub->SetidParent(Inbox);
    Account->StoreFolders(false);
    TMessageList list(*DB);
    TMessage* a = NewMessage(list, MsgCrlf("Subject: a\n\na\n"));
    TMessage* b = NewMessage(list, MsgCrlf("Subject: b\n\nb\n"), sub->idItem());
    list.Store(false);
    // Not full stores: the raw text stays away; the row is there.
    a->Store(false, true, true);
    b->Store(false, true, true);

    TMessageList byId(*DB);
    byId.Load(QString::number(a->idItem()));
    // The second load adds nothing and removes nothing: the unknown id has no row, and the rest is
    // not a number and must not reach the database as a statement. The count stays at 1 from the
    // load before.
    byId.Load(QStringLiteral("999999999, x'; drop table Messages; --"));
    ASSERT_EQ(byId.Count(), 1);
    EXPECT_EQ(MsgStd(byId.Get(0)->GetSubject()), "a");

    TMessageList tree(*DB);
    // The last argument takes in the subfolders, so the message in Sub comes as well.
    tree.LoadFromFolder(Inbox, false, true);
    EXPECT_EQ(tree.Count(), 2);
    for (qsizetype i = 0; i < tree.Count(); ++i) EXPECT_EQ(tree.Get(i)->FollowUp(), -2);

    // The folder's own rows, as the folder load reads them but for the follow-up.
    TMessageList own(*DB);
    // Reads the folder without looking up follow-ups, so the value stays at -2, which stands for
    // none. All else must match the normal folder load. Sub is left out by both.
    own.LoadFolderRows(Inbox);
    TMessageList shown(*DB);
    shown.LoadFromFolder(Inbox);
    ASSERT_EQ(own.Count(), 1);
    ASSERT_EQ(shown.Count(), 1);
    const TMessage& r = *own.Get(0);
    const TMessage& s = *shown.Get(0);
    EXPECT_EQ(r.idItem(), a->idItem());
    EXPECT_EQ(r.FollowUp(), -2);
    EXPECT_EQ(r.BodyLength(), s.BodyLength());
    EXPECT_EQ(r.HasAttachmentsFlag(), s.HasAttachmentsFlag());
    EXPECT_EQ(r.Created().Value(), s.Created().Value());
    EXPECT_EQ(own.Get(0)->GetFlagsStr(), shown.Get(0)->GetFlagsStr());
    EXPECT_EQ(MsgStd(own.Get(0)->GetSubject()), "a");

    // An id that is not listed is left alone, in the database too.
    TMessageList other(*DB);
    // This list is empty, so the id is unknown to it and the row must survive. The tree list below
    // does hold its message, and there the row goes.
    other.DeleteMessage(a->idItem(), false);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MessageView where idMessage=%1").arg(a->idItem())), 1);
    tree.DeleteMessage(b->idItem(), false);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MessageView where idMessage=%1").arg(b->idItem())), 0);
}

// A list store asks once which messages have rows: one that has is
// updated, whatever the object knew, and the others are inserted.
TEST_F(MessageDBTest, listStoreUpdatesStoredRowsAndInsertsNewOnes) {
    TMessageList first(*DB);
    TMessage* a = NewMessage(first, MsgCrlf("Subject: old\n\nbody\n"));
    first.Store(false);
    const qint64 id = a->idItem();

    TMessageList second(*DB);
    TMessage* again = NewMessage(second, MsgCrlf("Subject: new\n\nbody\n"));
    // A new object takes the id of a stored row without knowing that the row exists. An insert
    // would then clash or double the row, so the list store has to find out by itself.
    again->SetidItem(id);
    ASSERT_FALSE(again->IsStoredKnown());
    TMessage* fresh = NewMessage(second, MsgCrlf("Subject: fresh\n\nbody\n"));
    second.Store(false);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MessageView where idMessage=%1").arg(id)), 1);
    EXPECT_EQ(Column(QStringLiteral("Subject"), id), QByteArray("new"));
    EXPECT_EQ(Column(QStringLiteral("Subject"), fresh->idItem()), QByteArray("fresh"));
    // The mark that lets a store skip the question for existing rows must not be left on
    // afterwards.
    EXPECT_FALSE(second.AssumeNotStored());
}

// The first child is the newest reply by date, whatever the order in the list. It matters when
// conversations are shown in reverse, since the parent of a message is then its first child.
TEST_F(MessageDBTest, firstChildIsTheNewestReply) {
    // root; A (older) and B (newer) answer root; C answers B.
    struct Case {
        bool Reversed;
        bool EqualTimes;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        TMessageList list(*DB);
        TMessage* m[4];
        for (int i = 0; i < 4; ++i) m[i] = list.AddNew();
        // In the reversed case the messages take the list positions 3, 2, 1 and 0, so a result
        // that depended on position would differ between the rounds.
        TMessage *root = m[c.Reversed ? 3 : 0], *a = m[c.Reversed ? 2 : 1], *b = m[c.Reversed ? 1 : 2],
                 *cc = m[c.Reversed ? 0 : 3];
        root->SetCreated(TDateTime::Encode(2024, 1, 1, 8));
        a->SetCreated(TDateTime::Encode(2024, 1, 1, 9));
        b->SetCreated(TDateTime::Encode(2024, 1, 1, c.EqualTimes ? 9 : 10));
        cc->SetCreated(TDateTime::Encode(2024, 1, 1, 11));
        a->SetThreadParent(root->idItem());
        b->SetThreadParent(root->idItem());
        cc->SetThreadParent(b->idItem());
        // Dates and parents were changed directly, so first children worked out earlier no longer
        // hold; clearing the mark makes the list find them again.
        list.FFirstChildValid = false;
        if (c.EqualTimes) {
            // Equal times: the reply listed first stays.
            EXPECT_EQ(root->GetFirstChild(), a);
            continue;
        }
        // Of the replies at 9 and at 10 the later one, B, is the root's first child. C comes out
        // for B, which it answers, and also for A, which has no reply of its own.
        EXPECT_EQ(root->GetFirstChild(), b) << c.Reversed;
        EXPECT_EQ(b->GetFirstChild(), cc) << c.Reversed;
        EXPECT_EQ(a->GetFirstChild(), cc) << c.Reversed;
        // Now GetidParent follows the first child upwards: C, the newest, stands at the top with
        // parent 0, A and B lie under C, and the root lies under B.
        list.FReverseThreads = true;
        EXPECT_EQ(cc->GetidParent(), 0);
        EXPECT_EQ(b->GetidParent(), cc->idItem());
        EXPECT_EQ(a->GetidParent(), cc->idItem());
        EXPECT_EQ(root->GetidParent(), b->idItem());
    }
}

} // namespace

namespace {

// Adds nothing to the base fixture. The account that MessageDBTest makes in its SetUp does not
// exist here, so each test makes the one it needs.
class MessageSeamsDBTest : public vexatest::MailModelDBTest {};

// The item model knows messages only through the loader it is handed. From the load on, the test
// therefore uses the item functions and the loader and leaves the mail classes aside, except for
// one size at the end.
TEST_F(MessageSeamsDBTest, itemModelReadsMessagesThroughTheMailPart) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts, 0, QStringLiteral("Home"));
    account->CreateDefaultFolders();
    account->StoreFolders(false);
    account->Store(false);
    TMessageList list(*DB);
    TMessage* m = list.AddNew();
    m->SetSourceText("From: Anna <anna@example.org>\r\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n\r\nHello there\r\n");
    m->SetidFolder(account->GetSpecialFolders(mftInbox));
    m->SetidAccount(account->GetidAccount());
    m->Store(false, true, true);

    std::shared_ptr<IMailMessageLoader> loader = MailMessageLoader();
    // Asserted, as everything after it goes through this pointer.
    ASSERT_TRUE(loader);
    std::unique_ptr<TVexaItemList> loaded = loader->NewMessageList(*DB);
    // The second id has no row. It must be skipped without an error and without an empty item in
    // the list.
    loaded->Load(QString::number(m->idItem()) + QStringLiteral(",12345"));
    ASSERT_EQ(loaded->Count(), 1);
    TVexaItem& item = *loaded->Get(0);
    EXPECT_EQ(MessageSubject(item).toStdString(), "Grüße");
    EXPECT_EQ(MessageBodyText(item).toStdString(), "Hello there");
    EXPECT_EQ(GetItemSnippet(item).contains(QStringLiteral("Hello there")), true);
    EXPECT_EQ(loader->MessageFolderID(item), account->GetSpecialFolders(mftInbox));
    const QString path = loader->MessageFolderPath(item);
    EXPECT_TRUE(path.startsWith(QStringLiteral("\\Home"))) << path.toStdString();
    // The folder name is in the program's language, so the expected ending is looked up and not
    // written out.
    EXPECT_TRUE(path.endsWith(GetLangStrItem(6000, 0))) << path.toStdString();

    // Adds an item for a message known by its id alone. It gets the given id and a size of 1, and
    // the loaded message stays in place before it.
    loader->AddPlaceholder(*loaded, 777, QStringLiteral("utf-8"), TDateTime::Encode(2024, 5, 1));
    ASSERT_EQ(loaded->Count(), 2);
    EXPECT_EQ(loaded->Get(1)->idItem(), 777);
    // The cast holds because the list came from the mail loader, whose items are messages.
    EXPECT_EQ(static_cast<TMessage*>(loaded->Get(1))->Size(), 1);

    QString sender, subject, body;
    ASSERT_TRUE(MessageNoticeTexts(*DB, m->idItem(), sender, subject, body));
    EXPECT_EQ(sender.toStdString(), "Anna");
    // An id without a row gives false, so a caller must look at the result before it uses the
    // three texts.
    EXPECT_FALSE(MessageNoticeTexts(*DB, 4242, sender, subject, body));

    // The Outbox holds a message from one of the account's identities only now.
    EXPECT_TRUE(account->IsOutboxEmpty());
}

} // namespace

namespace {

class MessageViewDBTest : public vexatest::MailModelDBTest {};

TEST_F(MessageViewDBTest, ordersMessages) {
    // The view owns the list it sorts, so messages are added through the view and not to a list of
    // the test's own.
    TMessageView view(*DB);
    TMessageList& list = view.Messages();
    const auto add = [&](const char* Subject, int Hour, bool Pinned) {
        TMessage* m = list.AddNew();
        m->SetSourceText(QByteArray("Subject: ") + Subject + "\r\n\r\nx\r\n");
        // Comes after the text, because setting the text dates the message itself.
        m->SetCreated(TDateTime::Encode(2024, 1, 1, Hour));
        m->SetIsPinned(Pinned);
        return m;
    };
    TMessage* a = add("Re: alpha", 8, false);
    TMessage* b = add("beta", 9, true);
    TMessage* c = add("gamma", 10, false);
    TMessage* d = add("delta", 11, true);
    // Sorts a copy of the pointers with the view's comparison and leaves the list as it is. The
    // subjects are joined without their reply prefix, so alpha stands for the message that has
    // one.
    const auto order = [&] {
        std::vector<TMessage*> v;
        for (qsizetype i = 0; i < list.Count(); ++i) v.push_back(list.Get(i));
        std::sort(v.begin(), v.end(), [&](TMessage* x, TMessage* y) { return view.CompareItem(x, y) < 0; });
        QStringList s;
        for (TMessage* m : v) s << ReplySubject(m->GetSubject(), true);
        return s.join(u' ').toStdString();
    };
    struct Case {
        const char* Sort;
        const char* Expected;
    };
    // The pinned pair, beta and delta, leads in every case; the direction works only within the
    // pinned and within the others. Without sort fields the later hour comes first: 11 before 9
    // among the pinned, 10 before 8 among the rest.
    const Case cases[] = {
        {"706", "beta delta alpha gamma"},  // pinned first, then by subject without "Re:"
        {"-706", "delta beta gamma alpha"}, // pinned first in either direction
        {"", "delta beta gamma alpha"},     // newest created first
        {"710", "beta delta alpha gamma"},
    };
    for (const Case& c : cases) {
        // Skipping empty parts turns the empty text into no sort field at all, where a plain split
        // would give one field with an empty name.
        view.SetSortFields(QString::fromLatin1(c.Sort).split(u',', Qt::SkipEmptyParts));
        EXPECT_EQ(order(), c.Expected) << c.Sort;
    }
    // Equal on every field and created together: by id.
    TMessage* e = add("same", 12, false);
    TMessage* f = add("same", 12, false);
    view.SetSortFields({QStringLiteral("706")});
    // The last tie-break compares the low 32 bits of the ids as signed numbers, so a low half of
    // 0x80000000 or more is negative and comes first. Comparing the whole ids here would predict
    // the wrong order for such a pair.
    const bool eFirst = qint32(quint64(e->idItem()) & 0xFFFFFFFF) < qint32(quint64(f->idItem()) & 0xFFFFFFFF);
    EXPECT_EQ(view.CompareItem(e, f) < 0, eFirst);
    // Checked the other way round too, because a sort needs a comparison that changes its sign
    // when the two sides are swapped.
    EXPECT_EQ(view.CompareItem(f, e) < 0, !eFirst);

    // Conversations: replies keep their time order whatever the sort.
    TMessage* r1 = add("zz reply", 13, false);
    TMessage* r2 = add("aa reply", 14, false);
    r1->SetThreadParent(c->idItem());
    r2->SetThreadParent(c->idItem());
    // Mode 1 shows conversations. The two replies have the same parent and are then ordered by
    // time, 13 before 14.
    view.FViewMode = 1;
    view.SetSortFields({QStringLiteral("-706")});
    EXPECT_LT(view.CompareItem(r1, r2), 0);
    list.FReverseThreads = true;
    // Turning the threads round changes which message is the parent, so the first children found
    // before have to be worked out again. The later reply then comes first.
    list.FFirstChildValid = false;
    EXPECT_GT(view.CompareItem(r1, r2), 0);
    Q_UNUSED(a);
    Q_UNUSED(b);
    Q_UNUSED(d);
}

TEST_F(MessageViewDBTest, keepsGroupEntryPinColumnAndCategoryFilter) {
    {
        // In a block of its own, so that the first view is gone before a second one loads and
        // whatever the second knows must come from the database.
        TMessageView view(*DB);
        view.Load(42);
        // The pin column comes hidden, 28 wide, right after the follow-up column.
        const qsizetype pin = view.Fields().IndexOfField(793);
        ASSERT_GE(pin, 0);
        EXPECT_FALSE(view.Fields().Get(pin)->Visible());
        EXPECT_EQ(view.Fields().Get(pin)->Width(), 28);
        const qsizetype follow = view.Fields().IndexOfField(797);
        // The expected position follows the follow-up column, or is 0 when there is no such
        // column.
        EXPECT_EQ(pin, follow < 0 ? 0 : follow + 1);
        view.SetSortFields({QStringLiteral("706")});
        view.SetGroupBy(714);
        // Doubled and unsorted on purpose: the list comes back as 3 and 5, each once and in
        // ascending order.
        view.SetShowCategories({QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("5")});
        view.Store();
        // The store adds the group field to the saved sort fields, but that extra entry must not
        // stay in the view's own list, or the next store would add it twice.
        EXPECT_EQ(view.SortFields().join(u',').toStdString(), "706");
    }
    // The group field is saved as the last entry of the sort fields, marked with a tilde; loading
    // takes it out again and hands it to GroupBy.
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select SortFields from ViewParamView where idView=7 and "
                                                   "idParent=42"))
                  .toStdString(),
              "706,~714");
    TMessageView view(*DB);
    view.Load(42);
    EXPECT_EQ(view.SortFields().join(u',').toStdString(), "706");
    EXPECT_EQ(view.GroupBy(), 714);
    EXPECT_EQ(view.ShowCategories().join(u',').toStdString(), "3,5");
    // Loading sets many fields, yet it must not count as a change, or every view that was merely
    // opened would be written again.
    EXPECT_FALSE(view.Modified());
    view.Store();
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select SortFields from ViewParamView where idView=7 and "
                                                   "idParent=42"))
                  .toStdString(),
              "706,~714")
        << "a store without changes leaves the row";

    // The filter keeps the listed categories only; no category is 0.
    for (qint32 cat : {3, 4, 0, 5}) view.Messages().AddNew()->SetidCategory(cat);
    view.DeleteCategories();
    QStringList left;
    for (qsizetype i = 0; i < view.Messages().Count(); ++i)
        left << QString::number(view.Messages().Get(i)->idCategory());
    EXPECT_EQ(left.join(u',').toStdString(), "3,5");
    EXPECT_TRUE(view.NewDefaultView() != nullptr);
}

TEST_F(MessageViewDBTest, folderColumns) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts, 0, QStringLiteral("Home"));
    account->CreateDefaultFolders();
    TMailFolder* sub = account->Folders().AddNew();
    sub->SetName(QStringLiteral("Projects"));
    sub->SetidParent(account->GetSpecialFolders(mftInbox));
    TMailFolder* gmail = account->Folders().AddNew();
    gmail->SetName(QStringLiteral("[Gmail]"));
    TMailFolder* all = account->Folders().AddNew();
    all->SetName(QStringLiteral("All Mail"));
    // The new folder already has its id before anything is stored, so the tree can be built first
    // and written in one go.
    all->SetidParent(gmail->idItem());
    account->StoreFolders(false);
    account->Store(false);

    // Loaded after the account and its folders were stored, because it reads them from the
    // database. It is declared before the view, which holds a plain pointer to it and must not
    // outlive it.
    TMailFolderView folders(*DB);
    folders.LoadAll();
    folders.LoadFolders();
    TMessageView view(*DB);
    view.FFolderView = &folders;
    struct Case {
        qint64 Folder;
        bool Dated;
        const char* PathEnd;
    };
    // An ordinary subfolder shows the date in field 707; Sent Items and the All Mail folder leave
    // that field empty. A null PathEnd means that the end of the path is not checked.
    const Case cases[] = {
        {sub->idItem(), true, "Projects"},
        {account->GetSpecialFolders(mftSentItems), false, nullptr},
        {all->idItem(), false, "\\All Mail"},
    };
    for (const Case& c : cases) {
        TMessage* m = view.Messages().AddNew();
        m->SetSourceText("Subject: s\r\n\r\nx\r\n");
        m->SetCreated(TDateTime::Encode(2024, 2, 3, 4, 5));
        m->SetidFolder(c.Folder);
        m->SetidAccount(account->GetidAccount());
        EXPECT_EQ(view.GetFieldText(*m, 707, false).isEmpty(), !c.Dated) << c.Folder;
        const QString path = view.GetFieldText(*m, 790, false);
        if (c.PathEnd) EXPECT_TRUE(path.endsWith(QLatin1String(c.PathEnd))) << path.toStdString();
        // The container folder has no meaning for the reader, so its name must not show up in any
        // path, not even for the folder below it.
        EXPECT_FALSE(path.contains(QLatin1String("[Gmail]"), Qt::CaseInsensitive)) << path.toStdString();
        EXPECT_EQ(view.GetFieldText(*m, 711, false).toStdString(), "Home");
    }
}

} // namespace

namespace {

class MessageAttachmentsDBTest : public vexatest::MailModelDBTest {};

// Names in the order of the attachment list. A picture that the HTML refers to has its content id
// after a bar, which lets one text check both name and link.
QStringList AttachmentNames(TMessage& M) {
    QStringList names;
    for (qsizetype i = 0; i < M.GetAttachments().Count(); ++i) {
        TAttachment* a = M.GetAttachments().Get(i);
        names << a->FileName() + (a->CID.isEmpty() ? QString() : QLatin1Char('|') + a->CID);
    }
    return names;
}

TEST_F(MessageAttachmentsDBTest, splitsAttachmentsOut) {
    struct Case {
        const char* Name;
        const char* Raw;
        // A pattern is needed because nameless pictures and messages get a made-up name of eight
        // hex digits.
        const char* Names; // a regular expression over the names joined by " "
        size_t PartsLeft;
    };
    // Parts are taken out from the end, so the list starts with the last one: b.png before a.png.
    // Only the picture the HTML refers to keeps its content id. PartsLeft counts the container
    // too, so 2 is a container with its text. The alternative invitation goes from four parts to
    // three.
    const Case cases[] = {
        {"two unnamed, the last first",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n--b\n"
         "Content-Type: application/zip\n\nZIP\n--b\nContent-Type: application/x-data\n\nDATA\n--b--\n",
         "^attachment1 attachment2$", 2},
        {"images with and without their CID in the HTML",
         "Content-Type: multipart/related; boundary=b\n\n--b\nContent-Type: text/html\n\n<img src=\"cid:in@x\">\n"
         "--b\nContent-Type: image/png; name=a.png\nContent-ID: <in@x>\n\nPNG\n--b\n"
         "Content-Type: image/png; name=b.png\nContent-ID: <out@x>\n\nPNG\n--b--\n",
         "^b\\.png a\\.png\\|cid:in@x$", 2},
        {"nameless PNG and message",
         "Content-Type: multipart/related; boundary=b\n\n--b\nContent-Type: text/html\n\n<img src=\"cid:p@x\">\n"
         "--b\nContent-Type: image/png\nContent-ID: <p@x>\n\nPNG\n--b\nContent-Type: message/rfc822\n\n"
         "Subject: inner\n\ninner\n--b--\n",
         "^[0-9A-F]{8}\\.eml [0-9A-F]{8}\\.png\\|cid:p@x$", 2},
        {"PDF without a name",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n--b\n"
         "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n--b--\n",
         "^attachment1\\.pdf$", 2},
        {"calendar body", "Content-Type: text/calendar; method=REQUEST\n\nBEGIN:VCALENDAR\nEND:VCALENDAR\n",
         "^invite\\.ics$", 1},
        {"alternative invitation",
         "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\nplain\n--b\n"
         "Content-Type: text/html\n\n<p>html</p>\n--b\nContent-Type: text/calendar; method=REQUEST\n\n"
         "BEGIN:VCALENDAR\nEND:VCALENDAR\n--b--\n",
         "^invite\\.ics$", 3},
    };
    TMessageList list(*DB);
    for (const Case& c : cases) {
        TMessage* m = list.AddNew();
        m->SetSourceText(MsgCrlf(c.Raw));
        // Splits the attachments out of the message in memory; no store is needed for it.
        m->LoadAttachmentsFromMessage();
        const QString names = AttachmentNames(*m).join(u' ');
        // The patterns are anchored at both ends, so an additional attachment fails the match as
        // well.
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.Names)).match(names).hasMatch())
            << c.Name << ": " << names.toStdString();
        EXPECT_EQ(m->Msg().Parts().size(), c.PartsLeft) << c.Name;
    }
    // The calendar body leaves a message of one blank line.
    EXPECT_EQ(list.Get(4)->Msg().Root().Body, QByteArrayList{QByteArray(" ")});
    // The calendar data starts with the UTF-8 byte order mark, although the message had none; the
    // split put it there.
    EXPECT_EQ(list.Get(4)->GetAttachments().Get(0)->GetDataStream().Data().left(3), QByteArray("\xEF\xBB\xBF"));
}

// A container part without a boundary is one opaque attachment: the store
// takes it out of the stored body with the other attachment parts and goes
// on (it used to read into it again and again, and the store never ended).
TEST_F(MessageDBTest, aContainerWithoutBoundaryIsStoredAsOneAttachment) {
    // The container in the middle names no boundary, so its content cannot be divided. The part
    // after it makes sure that the split goes on to the others.
    const QByteArray raw = MsgCrlf(
        "From: a@example.org\nMessage-ID: <opaque@x>\nSubject: opaque\nContent-Type: multipart/mixed; boundary=m\n\n"
        "--m\nContent-Type: text/plain\n\nthe body\n--m\nContent-Type: multipart/alternative\n\nopaque text\n"
        "--m\nContent-Type: application/zip\n\nZIP\n--m--\n");
    TMessageList list(*DB);
    TMessage* m = NewMessage(list, raw);
    m->Store(false, true, true);
    TMessageList loaded(*DB);
    loaded.Load(QString::number(m->idItem()));
    ASSERT_EQ(loaded.Count(), 1);
    TMessage& back = *loaded.Get(0);
    // The two rows are the container without a boundary and the zip part; the text part stays in
    // the body.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from AttachmentNameView where idParent=:P0"),
                                   m->idItem()),
              2);
    const QByteArray body = back.SourceText();
    EXPECT_TRUE(body.contains("the body"));
    EXPECT_FALSE(body.contains("opaque text"));
    EXPECT_FALSE(body.contains("ZIP"));
}

// The reverse of the split: SourceFull builds the complete message from the remaining text and the
// attachment list and chooses the structure that fits them.
TEST_F(MessageAttachmentsDBTest, putsAttachmentsBack) {
    TMessageList list(*DB);
    // An invitation answer is named by its method.
    TMessage* reply = list.AddNew();
    reply->SetSourceText("Subject: answer\r\nContent-Type: text/plain\r\n\r\nsee\r\n");
    reply->GetAttachments().AddNew()->SetFileName(QStringLiteral("invite.ics"));
    // The type of the attachment follows from its name, but the method is read from the calendar
    // data itself: METHOD:REPLY there becomes the method of the Content-Type.
    reply->GetAttachments().Get(0)->LoadDataFromStream(TMemoryStream(QByteArray("BEGIN:VCALENDAR\nMETHOD:REPLY\nEND:VCALENDAR\n")));
    {
        const TMimeMessage full = TMimeMessage::Parse(reply->SourceFull());
        // A container, the old body and the calendar: a message of one part becomes a mixed one as
        // soon as it has an attachment.
        ASSERT_EQ(full.Parts().size(), 3u);
        EXPECT_EQ(MsgStd(full.Root().MediaType), "multipart/mixed");
        EXPECT_EQ(MsgStd(full.Parts()[1].Text()), "see");
        EXPECT_TRUE(full.Parts()[2].ContentTypeValue.startsWith(QLatin1String("text/calendar; method=REPLY")));
    }
    // Alternative bodies go into a container of their own inside the mixed one.
    TMessage* alt = list.AddNew();
    alt->SetSourceText(MsgCrlf("Subject: alt\nContent-Type: multipart/alternative; boundary=b\n\n--b\n"
                               "Content-Type: text/plain\n\nplain\n--b\nContent-Type: text/html\n\n<p>x</p>\n--b--\n"));
    alt->GetAttachments().AddNew()->SetFileName(QStringLiteral("photo.jpg"));
    alt->GetAttachments().Get(0)->LoadDataFromStream(TMemoryStream(QByteArray("JPEGDATA")));
    // The size of the complete message is known without encoding the attachments.
    for (TMessage* m : {reply, alt}) {
        // Asked for before the full text is built, so the number cannot simply be the length of a
        // text that is already there. It has to be exact, headers, boundaries and line breaks
        // included.
        const qint32 size = m->SourceFullSize();
        EXPECT_EQ(size, m->SourceFull().size()) << m->GetSubject().toStdString();
    }
    TMessage* large = list.AddNew();
    // SourceText is the message without its attachments, so this copy starts with none and gets
    // two of its own.
    large->SetSourceText(alt->SourceText());
    large->GetAttachments().AddNew()->SetFileName(QStringLiteral("empty.bin"));
    large->GetAttachments().AddNew()->SetFileName(QStringLiteral("large.pdf"));
    // Together with the empty file this tries both ends of the size calculation. In base64, 20001
    // bytes are 6667 groups of three and give 26668 characters without padding, while the eight
    // bytes of the photo above need padding.
    large->GetAttachments().Get(1)->LoadDataFromStream(TMemoryStream(QByteArray(20001, 'x')));
    EXPECT_EQ(large->SourceFullSize(), large->SourceFull().size());
    {
        const TMimeMessage full = TMimeMessage::Parse(alt->SourceFull());
        // Mixed, alternative, plain, HTML and the photo. Both bodies have part 1 as parent, so the
        // alternative stays a unit and the photo is not offered as another version of the text.
        ASSERT_EQ(full.Parts().size(), 5u);
        EXPECT_EQ(MsgStd(full.Root().MediaType), "multipart/mixed");
        EXPECT_EQ(MsgStd(full.Parts()[1].MediaType), "multipart/alternative");
        EXPECT_EQ(full.Parts()[2].ParentIndex, 1);
        EXPECT_EQ(full.Parts()[3].ParentIndex, 1);
        EXPECT_EQ(MsgStd(full.Parts()[4].MediaType), "image/jpeg");
        EXPECT_EQ(full.Parts()[4].Decoded(), QByteArray("JPEGDATA"));
    }
    // The PGP/MIME form: version part and encrypted data, subject "...".
    TMessage* pgp = list.AddNew();
    pgp->SetSourceText("Subject: secret\r\nContent-Type: text/plain\r\n\r\nsecret text\r\n");
    // Makes two attachments, the version part and the data, and sets the flag that tells
    // SourceFull to write the encrypted form.
    pgp->SetEncryptedData("-----BEGIN PGP MESSAGE-----\r\nabc\r\n-----END PGP MESSAGE-----");
    EXPECT_TRUE(pgp->PGPFlags() & pfEncryptedMIME);
    EXPECT_EQ(AttachmentNames(*pgp).join(u' ').toStdString(), "attachment1 encrypted.asc");
    // A second call replaces the data in place; the encrypted part is still at index 1.
    pgp->SetEncryptedData("second");
    EXPECT_EQ(pgp->GetAttachments().Get(1)->GetDataStream().Data(), QByteArray("second"));
    {
        const TMimeMessage full = TMimeMessage::Parse(pgp->SourceFull());
        ASSERT_EQ(full.Parts().size(), 3u);
        EXPECT_EQ(MsgStd(full.Root().MediaType), "multipart/encrypted");
        // The real subject would be readable on the outside, so the outer header carries three
        // dots in its place.
        EXPECT_EQ(full.Root().RawHeader("Subject"), QByteArray("..."));
        EXPECT_EQ(MsgStd(full.Parts()[1].MediaType), "application/pgp-encrypted");
        EXPECT_EQ(MsgStd(full.Parts()[1].Text()), "Version: 1");
        EXPECT_EQ(MsgStd(full.Parts()[2].FileName), "encrypted.asc");
    }
    // A read receipt stays as received.
    TMessage* receipt = list.AddNew();
    const QByteArray mdn = MsgCrlf("Content-Type: multipart/report; report-type=disposition-notification\n\nx\n");
    receipt->SetSourceText(mdn);
    receipt->GetAttachments().AddNew()->SetFileName(QStringLiteral("x.txt"));
    // The receipt comes back byte for byte, and the attachment added above is left out of it.
    EXPECT_EQ(receipt->SourceFull(), mdn);
    EXPECT_EQ(MsgStd(ImageMimeType(QStringLiteral(".JPEG"))), "image/jpeg");
    EXPECT_EQ(MsgStd(ImageMimeType(QStringLiteral(".gif"))), "image/gif");
    // The extension is given with its dot and in any case. For one the function does not know it
    // returns an empty text, which a caller has to handle.
    EXPECT_EQ(MsgStd(ImageMimeType(QStringLiteral(".tiff"))), "");
}

// The callback runs once, when an unread message becomes read, and only if a receipt is asked for,
// the message has a Sent date and no receipt went out yet. Each of the later cases takes away one
// of these conditions.
TEST_F(MessageAttachmentsDBTest, readReceiptRequestFiresOnTheChangeToRead) {
    TMessageList list(*DB);
    int fired = 0;
    list.FOnMDNToBeSent = [&](TMessage&) { ++fired; };
    struct Case {
        const char* Headers;
        bool HasSent;
        bool MDNSent;
        int Fired;
    };
    const Case cases[] = {
        {"Disposition-Notification-To: a@x.org\n", true, false, 1},
        {"Disposition-Notification-To: a@x.org\n", false, false, 0},
        {"Disposition-Notification-To: a@x.org\n", true, true, 0},
        {"", true, false, 0},
    };
    for (const Case& c : cases) {
        fired = 0;
        TMessage* m = list.AddNew();
        m->SetSourceText(MsgCrlf((std::string(c.Headers) + "Subject: s\n\nx\n").c_str()));
        // Set after the text, since the text has no Received line and would leave the Sent date
        // empty.
        m->SetSent(c.HasSent ? TDateTime::Encode(2024, 1, 1) : TDateTime());
        m->SetMDNSent(c.MDNSent);
        // Puts the message into the unread state first, so that the next call is a real change.
        // Becoming unread must not fire anything.
        m->SetUnread(true);
        EXPECT_EQ(fired, 0);
        m->SetUnread(false);
        EXPECT_EQ(fired, c.Fired) << c.Headers << c.HasSent << c.MDNSent;
    }
}

} // namespace

namespace {

class MessageListDBTest : public vexatest::MailModelDBTest {};

TEST_F(MessageListDBTest, conversationsFollowUpsAndSummary) {
    vexatest::TZoneScope zone("UTC");
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts, 0, QStringLiteral("Home"));
    account->CreateDefaultFolders();
    account->StoreFolders(false);
    account->Store(false);
    const qint64 inbox = account->GetSpecialFolders(mftInbox), sent = account->GetSpecialFolders(mftSentItems);
    TMessageList list(*DB);
    // Stores each message with thread parent 0, so that the store looks for no parent and writes
    // no conversation row. The rows counted below can then come only from StoreConversations.
    const auto add = [&](qint64 Folder, const char* Raw) {
        TMessage* m = list.AddNew();
        m->SetSourceText(Raw);
        m->SetidFolder(Folder);
        m->SetidAccount(account->GetidAccount());
        m->SetThreadParent(0);
        m->Store(false, true, true);
        return m;
    };
    TMessage* question = add(inbox, "From: a@x.org\r\nTo: me@x.org, b@x.org\r\nSubject: q\r\n\r\nq\r\n");
    TMessage* answer = add(sent, "From: me@x.org\r\nCc: a@x.org\r\nSubject: Re: q\r\n\r\na\r\n");

    // The conversation of the Inbox holds the answer from Sent Items.
    TMessageList both(*DB);
    both.Load(QStringLiteral("%1,%2").arg(question->idItem()).arg(answer->idItem()));
    // The list holds one message of the Inbox and one from Sent Items. Only the second gets a row,
    // because a message that lies in the folder itself is found there anyway.
    both.StoreConversations(inbox);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from IndexView where idParent=%1").arg(inbox)), 1);
    EXPECT_EQ(Count(QStringLiteral("select idItem from IndexView where idParent=%1").arg(inbox)), answer->idItem());
    TMessageList threads(*DB);
    // The second argument brings in the messages listed by conversation rows, so the answer from
    // Sent Items appears next to the question.
    threads.LoadFromFolder(inbox, true);
    EXPECT_EQ(threads.Count(), 2);
    TMessageList own(*DB);
    own.LoadFromFolder(sent);
    own.StoreConversations(sent);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from IndexView where idParent=%1").arg(sent)), 0);

    // An open follow-up to-do comes with the rows and with UpdateFollowUp.
    Exec(QStringLiteral("insert into ToDoLists (idToDoList, idAccount, ReadAccess, WriteAccess, Name, LastChanged) "
                        "values (67108983, 1, -1, -1, 'Follow-ups', current_timestamp)"));
    // The to-do points to the question through FollowUpID, and its completion of 40 is the value
    // the messages report as their follow-up.
    Exec(QStringLiteral("insert into ToDos (idToDo, idParent, idList, ReadAccess, WriteAccess, Status, Title, "
                        "Completion, FollowUpID) values (%1, 0, 67108983, -1, -1, 0, 'follow', 40, %2)")
             .arg(NewItemID(itToDo))
             .arg(question->idItem()));
    TMessageList plain(*DB);
    plain.LoadFromFolder(inbox);
    ASSERT_EQ(plain.Count(), 1);
    EXPECT_EQ(plain.Get(0)->FollowUp(), 40);
    // This list was loaded before the to-do existed, so it still holds the old values until it is
    // told to read them again; messages without a to-do stay at -2.
    threads.UpdateFollowUp();
    for (qsizetype i = 0; i < threads.Count(); ++i)
        EXPECT_EQ(threads.Get(i)->FollowUp(), threads.Get(i)->idItem() == question->idItem() ? 40 : -2);

    // The summary heads: without Sent the created date, with a past Sent date its label and a colon.
    question->SetCreated(TDateTime::Encode(2024, 3, 4, 5, 6));
    const QString created = question->GetFullText();
    EXPECT_TRUE(created.startsWith(QStringLiteral("From: a@x.org\r\nTo: me@x.org, b@x.org\r\nCreated: ") +
                                   DateToStr(question->Created())))
        << created.toStdString();
    EXPECT_TRUE(created.endsWith(QStringLiteral("Title: q\r\n\r\nq"))) << created.toStdString();
    answer->SetSent(TDateTime::Encode(2024, 3, 5));
    const QString sentText = answer->GetFullText();
    EXPECT_TRUE(sentText.contains(QStringLiteral("\r\nCc: a@x.org\r\nSent: ") + DateToStr(answer->Sent())))
        << sentText.toStdString();

    // From among the recipients.
    EXPECT_FALSE(answer->FromInRecipients());
    // With an address given, that one is looked for among the recipients in place of the sender's
    // own. Upper and lower case do not matter, and Cc counts as well.
    EXPECT_TRUE(answer->FromInRecipients(QStringLiteral("A@x.org")));

    // Signature bounds live in the parsed form.
    EXPECT_EQ(question->GetSignStart(), -1);
    question->SetSignStart(12);
    question->SetSignEnd(40);
    EXPECT_EQ(question->GetSignStart(), 12);
    EXPECT_EQ(question->GetSignEnd(), 40);

    // By level, then oldest first.
    TMessageList tree(*DB);
    TMessage* root = tree.AddNew();
    TMessage* child = tree.AddNew();
    TMessage* early = tree.AddNew();
    root->SetCreated(TDateTime::Encode(2024, 1, 2));
    early->SetCreated(TDateTime::Encode(2024, 1, 1));
    child->SetCreated(TDateTime::Encode(2024, 1, 3));
    child->SetThreadParent(root->idItem());
    // Messages without a parent come first, the older before the newer, and the reply follows on
    // its own level. They were added in another order, so the list has to move them.
    tree.SortByLevel(true);
    EXPECT_EQ(tree.Get(0), early);
    EXPECT_EQ(tree.Get(1), root);
    EXPECT_EQ(tree.Get(2), child);
}

} // namespace

namespace {

class MessageCategoryDBTest : public vexatest::MailModelDBTest {};

TEST_F(MessageCategoryDBTest, listsBringTheirCategories) {
    TCategoryList categories(*DB);
    TCategory* work = categories.AddNew();
    work->SetName(QStringLiteral("Work"));
    // Stored before the message, so that the loads further down find the category in the database.
    categories.Store(false);
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts, 0, QStringLiteral("Home"));
    account->CreateDefaultFolders();
    account->StoreFolders(false);
    account->Store(false);
    TMessageList list(*DB);
    TMessage* m = list.AddNew();
    m->SetSourceText("Subject: c\r\n\r\nx\r\n");
    m->SetidFolder(account->GetSpecialFolders(mftInbox));
    m->SetidAccount(account->GetidAccount());
    m->SetidCategory(work->idCategory());
    m->Store(false, true, true);

    TMessageView view(*DB);
    view.Messages().LoadFromFolder(account->GetSpecialFolders(mftInbox));
    ASSERT_EQ(view.Messages().Count(), 1);
    TMessage* loaded = view.Messages().Get(0);
    // Asserted first, because the field text below is the name of this very object: a loaded list
    // must bring the categories along, not just their ids.
    ASSERT_TRUE(loaded->Category());
    EXPECT_EQ(view.GetFieldText(*loaded, 714, false).toStdString(), "Work");

    // The clipboard record carries the category.
    TMemoryStream stream;
    view.Messages().StoreToStream(stream);
    stream.SetPosition(0);
    // An empty list without any categories, so the name found below must have come with the record
    // or been looked up during the load.
    TMessageList copy(*DB);
    copy.LoadFromStream(stream);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Get(0)->idCategory(), work->idCategory());
    ASSERT_TRUE(copy.Get(0)->Category());
    EXPECT_EQ(copy.Get(0)->Category()->GetName().toStdString(), "Work");
}

} // namespace

// A flat list sorts on the numbers it reads once a message: the order is the
// one the plain quicksort over the view's comparison gives, for number
// fields in either direction, texts after them, the pin and the ties.
TEST_F(MessageViewDBTest, sortOnReadKeysGivesThePlainSortsOrder) {
    TMessageView view(*DB);
    TMessageList& list = view.Messages();
    const char* const priorities[] = {"", "X-Priority: 1\r\n", "X-Priority: 5\r\n", "Priority: 2\r\n"};
    const char* const subjects[] = {"beta", "Re: alpha", "", "gamma", "alpha"};
    for (int i = 0; i < 48; ++i) {
        TMessage* m = list.AddNew();
        // Set first, because the text also sets dates and size, which the setters below then
        // replace with chosen values.
        m->SetSourceText(QByteArray(priorities[i % 4]) + "Subject: " + subjects[i % 5] + "\r\n\r\nx\r\n");
        // Few distinct values each, so that every field leaves ties.
        m->SetCreated(i % 7 == 0 ? TDateTime() : TDateTime::Encode(2024, 1, 1 + i % 3, 8));
        if (i % 5 != 0) m->SetReceived(TDateTime::Encode(2024, 2, 1 + i % 4, 9));
        m->SetSent(TDateTime::Encode(2024, 3, 1 + i % 2, 10));
        // The divisors differ from field to field, so that pin, flag, dates and size do not all
        // change together; six of the 48 messages are pinned.
        m->SetIsPinned(i % 9 == 0);
        m->SetUnread(i % 2 == 0);
        m->SetFlagged(i % 3 == 0);
        m->SetSize(1024 * (i % 4));
        m->SetFollowUp(i % 3 - 2);
        if (i % 6 == 1) m->SetMessageStatus(msDraft);
    }
    // The starting order is kept as a constant copy, since each round sorts the list itself and
    // has to be set back to it.
    const std::vector<TMessage*> start = [&] {
        std::vector<TMessage*> v;
        for (qsizetype i = 0; i < list.Count(); ++i) v.push_back(list.Get(i));
        return v;
    }();
    // Mixes single fields, both directions, a text field before and after numbers, and a long
    // chain in which the later fields decide only among ties.
    const char* const sorts[] = {"",       "707",          "-707",     "703",      "-703,709", "712,-710",
                                 "701,704", "-701,-708",   "704",      "-797,793,708", "709,707,-712,703,797,710,708"};
    for (const char* sort : sorts) {
        view.SetSortFields(QString::fromLatin1(sort).split(u',', Qt::SkipEmptyParts));
        std::vector<TMessage*> plain = start;
        // Comparison and swap work on positions, not on messages: both read the vector as it
        // stands at that moment, and the swap changes what a position means for the next
        // comparison.
        BoundedQuickSort(
            qsizetype(0), qsizetype(plain.size()) - 1,
            [&](qsizetype a, qsizetype b) { return view.CompareItem(plain[size_t(a)], plain[size_t(b)]); },
            [&](qsizetype a, qsizetype b) { std::swap(plain[size_t(a)], plain[size_t(b)]); });
        // Back to the starting order before each sort.
        for (qsizetype k = 0; k < list.Count(); ++k)
            for (qsizetype j = k + 1; j < list.Count(); ++j)
                if (list.Get(j) == start[size_t(k)]) list.Exchange(k, j);
        // Sorts the list in place, starting from the same order as the plain sort above, so that
        // any difference comes from the keys and not from the input.
        view.Sort();
        std::vector<TMessage*> sorted;
        for (qsizetype i = 0; i < list.Count(); ++i) sorted.push_back(list.Get(i));
        // Compares pointers, so equal texts are not enough: each position must hold the very same
        // message.
        EXPECT_EQ(sorted, plain) << sort;
        for (size_t i = 1; i < sorted.size(); ++i)
            ASSERT_LE(view.CompareItem(sorted[i - 1], sorted[i]), 0) << sort << ", row " << i;
    }
}
