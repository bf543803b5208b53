// The compressed blob form, the file-name column and the iCalendar tests of
// attachments, without a database.
#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/BlobStreams.h"
#include "core/items/MemoryStream.h"
#include "core/platform/VexaError.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Checks three things about attachments entirely in memory: how contents are packed for storage
// and unpacked, how the stored name column splits, and how calendar files are recognised as
// invites, cancellations or replies. The blob tests call the encode and decode functions directly
// and need no list. The other tests run on a fixture whose attachment list is filled by hand, then
// ask single attachments or the whole list for answers. The noise helper is seeded, so the
// incompressible inputs are the same bytes on every run.
QByteArray AttachmentTestNoise(qsizetype size, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) out[i] = char(gen.generate() & 0xFF);
    return out;
}

// Looks at the two header bytes only, so it says how the data begins, not that it inflates. An
// input that already starts with 78 9C passes too, which is why the table test also compares with
// the input.
bool AttachmentTestIsZlib(const QByteArray& b) {
    return b.size() >= 2 && uchar(b[0]) == 0x78 && uchar(b[1]) == 0x9C;
}

TEST(BlobContents, writerAndReaderTable) {
    // Starts with 78 9C itself. Stored as it is, it would be inflated on reading and come back as
    // 1000 letters, so the writer has to pack it a second time.
    const QByteArray zlibFile = EncodeBlobContents(QByteArray(1000, 'z')); // an attached zlib file
    // The rows at 200 and 300 bytes bracket the size below which contents stay raw. Two rows put
    // noise before a long run of one letter: the whole would shrink well, yet raw storage is
    // expected, so the start decides. The literal "\x78\x9C" is split from "abc" because a, b and
    // c are hex digits and would join the escape.
    struct Case {
        const char* name;
        QByteArray data;
        bool compressed;
    } cases[] = {
        {"200 bytes raw", QByteArray(200, 'a'), false},
        {"300 of one byte", QByteArray(300, 'a'), true},
        {"short contents beginning 78 9C", QByteArray("\x78\x9C" "abc"), true},
        {"a zlib file", zlibFile, true},
        {"incompressible", AttachmentTestNoise(5000, 1), false},
        {"50 KB of text", QByteArray(50000, 'e'), true},
        {"a 100 KB picture (incompressible)", AttachmentTestNoise(100000, 3), false},
        {"50 KB, its start incompressible", AttachmentTestNoise(8192, 4) + QByteArray(50000, 'd'), false},
        {"large, compressible start", QByteArray(450000, 'b'), true},
        {"large, incompressible start", AttachmentTestNoise(61440, 2) + QByteArray(400000, 'c'), false},
    };
    EXPECT_TRUE(EncodeBlobContents(QByteArray()).isEmpty());
    for (const Case& c : cases) {
        const QByteArray stored = EncodeBlobContents(c.data);
        // Compressed means a zlib header and bytes that differ from the input; for the zlib file
        // row the header alone proves nothing.
        EXPECT_EQ(AttachmentTestIsZlib(stored) && stored != c.data, c.compressed) << c.name;
        // The check above also passes for data that was altered without gaining a zlib header, so
        // raw rows must match byte for byte.
        if (!c.compressed) {
            EXPECT_EQ(stored, c.data) << c.name;
        }
        EXPECT_EQ(DecodeBlobContents(stored), c.data) << c.name;
    }
    // Raw bytes that only begin like a zlib stream, as older copies stored them.
    const QByteArray raw = QByteArray("\x78\x9C") + QByteArray(100, 'x');
    // The header promises a stream but the rest does not inflate, so the reader hands the 102
    // bytes back unchanged instead of failing.
    EXPECT_EQ(DecodeBlobContents(raw), raw);
    // A complete stream followed by extra bytes counts as raw contents too: the result is the
    // whole input with its tail, not the 300 letters.
    QByteArray trailing = EncodeBlobContents(QByteArray(300, 'a')) + "tail";
    EXPECT_EQ(DecodeBlobContents(trailing), trailing);
}

class AttachmentUnitTest : public ::testing::Test {
protected:
    TDB DB;
    // Holds on to DB, so it must stay declared after it: members are built in this order and
    // destroyed in reverse.
    TAttachmentList List{DB, 0};
    TAttachment* WithText(const QString& name, const QString& text) {
        TAttachment* a = List.AddNew();
        a->SetFileName(name);
        a->SetAsString(text);
        return a;
    }
};

// A "cid:" part goes to CID with its prefix and the text after the bar becomes the file name; a
// column without the prefix is all file name, path included. Joining the two must give the same
// column again, so "cid:part1" comes back without a trailing bar.
TEST_F(AttachmentUnitTest, fileNameColumnSplits) {
    struct Case {
        const char* column;
        const char* cid;
        const char* file;
    } cases[] = {
        {"cid:part1|image.png", "cid:part1", "image.png"},
        {"cid:part1", "cid:part1", ""},
        {"report.pdf", "", "report.pdf"},
        {"/home/ann/report.pdf", "", "/home/ann/report.pdf"},
    };
    for (const Case& c : cases) {
        TAttachment* a = List.AddNew();
        a->SetFileNameColumn(QString::fromLatin1(c.column));
        EXPECT_EQ(a->CID, QString::fromLatin1(c.cid)) << c.column;
        EXPECT_EQ(a->FileName(), QString::fromLatin1(c.file)) << c.column;
        EXPECT_EQ(a->FileNameColumn(), QString::fromLatin1(c.column)) << c.column;
    }
    TAttachment* plain = List.AddNew();
    // This attachment was given no CID, yet "cid:" followed by its own number finds it, here at
    // index 4 of five.
    EXPECT_EQ(List.IndexOfItem(QStringLiteral("cid:") + QString::number(plain->idAttachment)), List.Count() - 1);
    EXPECT_EQ(List.RealAttachmentsCount(), 3);
}

TEST_F(AttachmentUnitTest, calendarTests) {
    TAttachment* invite = WithText(QStringLiteral("invite.ics"),
                                   QStringLiteral("BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nATTENDEE;CN=Ann:"
                                                  "mailto:ann@exam\r\n ple.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
    EXPECT_TRUE(invite->IsInviteFor(QStringLiteral("Ann@Example.org")));
    EXPECT_FALSE(invite->IsInviteFor(QStringLiteral("bob@example.org")));
    EXPECT_FALSE(invite->IsInviteFor(QStringLiteral("  ")));
    EXPECT_FALSE(invite->IsCancelFor(QStringLiteral("ann@example.org")));
    // Has no ATTENDEE line and an upper-case extension; "_any_" is still answered with yes.
    TAttachment* bare = WithText(QStringLiteral("x.ICS"), QStringLiteral("METHOD:REQUEST\r\n"));
    EXPECT_TRUE(bare->IsInviteFor(QStringLiteral("_any_")));
    TAttachment* notCalendar = WithText(QStringLiteral("x.txt"), QStringLiteral("METHOD:REQUEST\r\n"));
    EXPECT_FALSE(notCalendar->IsInviteFor(QStringLiteral("_any_")));
    EXPECT_FALSE(notCalendar->IsReply());
    // A single blank, not an empty string: empty is the answer for a reply whose attendee is
    // ambiguous, as with the two attendees further down.
    EXPECT_EQ(notCalendar->ReplyAttendee, QStringLiteral(" "));

    TAttachment* cancel = WithText(QStringLiteral("c.vcs"), QStringLiteral("METHOD:CANCEL\nATTENDEE:mailto:ann@example.org\n"));
    EXPECT_TRUE(cancel->IsCancelFor(QStringLiteral("ann@example.org")));
    EXPECT_FALSE(cancel->IsCancelFor(QString()));
    // The list also holds the invite and the two plain request files by now; the search must pass
    // over them.
    EXPECT_EQ(List.GetCancelFor(QStringLiteral("ann@example.org")), cancel);

    TAttachment* one = WithText(QStringLiteral("r.ics"), QStringLiteral("METHOD:REPLY\r\nATTENDEE;PARTSTAT=ACCEPTED:MailTo:Ann@Example.ORG\r\n"));
    EXPECT_TRUE(one->IsReply());
    EXPECT_EQ(one->ReplyAttendee, QStringLiteral("ann@example.org"));
    // With two attendees nobody can tell who replied, so it is still a reply but names no one.
    TAttachment* two = WithText(QStringLiteral("r2.ics"), QStringLiteral("METHOD:REPLY\r\nATTENDEE:mailto:a@x.org\r\nATTENDEE:mailto:b@x.org\r\n"));
    EXPECT_TRUE(two->IsReply());
    EXPECT_TRUE(two->ReplyAttendee.isEmpty());

    // Any bytes: binary and broken UTF-8 lines never raise.
    TAttachment* binary = List.AddNew();
    binary->SetFileName(QStringLiteral("b.ics"));
    // The length is given because the data contains a zero byte; without it the array would end
    // after 18 bytes.
    QByteArray junk("METHOD:REQUEST\r\n\xff\xfe\x00\x01\r\n ATTENDEE", 30);
    binary->LoadDataFromStream(TMemoryStream(junk));
    EXPECT_NO_THROW(binary->IsReply());
    EXPECT_TRUE(binary->IsInviteFor(QStringLiteral("_any_")));
}

TEST_F(AttachmentUnitTest, streamRecordsRoundTripAndTruncatedOnesRaise) {
    WithText(QStringLiteral("a.txt"), QStringLiteral("hello"));
    TAttachment* inline_ = List.AddNew();
    inline_->SetFileNameColumn(QStringLiteral("cid:p1|pic.png"));
    TMemoryStream stream;
    List.StoreToStream(stream, false);
    // Writing leaves the position at the end, so reading needs the rewind.
    stream.SetPosition(0);
    TAttachmentList copy(DB, 0);
    copy.LoadFromStream(stream);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Get(0)->AsString(), QStringLiteral("hello"));
    EXPECT_EQ(copy.Get(0)->GetSize(), 5);
    EXPECT_EQ(copy.Get(1)->CID, QStringLiteral("cid:p1"));
    EXPECT_TRUE(copy.Get(1)->Modified);
    // Loaded records get identifiers of their own, so a copy can live beside its source.
    EXPECT_NE(copy.Get(0)->idAttachment, List.Get(0)->idAttachment);

    // Cuts at 1, 8, 15 and so on land inside lengths, names and contents alike; each must raise
    // instead of giving a shorter list.
    for (qsizetype cut = 1; cut < stream.Size(); cut += 7) {
        TMemoryStream part(stream.Data().left(cut));
        TAttachmentList damaged(DB, 0);
        EXPECT_THROW(damaged.LoadFromStream(part), EVexaError) << cut;
    }
}

} // namespace
