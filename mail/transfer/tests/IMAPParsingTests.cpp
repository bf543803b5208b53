// The IMAP client's text routines: modified UTF-7 names, the internal date
// of APPEND in the local zone, quoting, flag atoms and the FETCH line parser.
#include "core/utils/DateTime.h"
#include "mail/transfer/IMAP4.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailErrors.h"
#include "modules/tags/MailSearch.h"
#include "testing/ZoneScope.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// The listing's record and the contact mail search's record live in one
// program: each keeps its own fields under its own name.
TEST(IMAPMessageInfo, theListingRecordAndTheMailSearchRecordAreDistinctTypes) {
    static_assert(!std::is_same_v<TMessageInfo, TMailSearchThread::TMessageInfo>);
    TMessageInfo listed;
    listed.UID = 4000000000LL;
    listed.FlagsStr = QStringLiteral("\\Seen");
    TMailSearchThread::TMessageInfo found;
    found.idItem = 7;
    found.CharSet = QStringLiteral("utf-8");
    EXPECT_EQ(listed.UID, 4000000000LL);
    EXPECT_EQ(listed.Number, 0);
    EXPECT_EQ(found.idItem, 7);
    EXPECT_EQ(found.CharSet, QStringLiteral("utf-8"));
}

TEST(IMAPMailboxNames, encodeAndDecodeModifiedUtf7) {
    struct Case {
        QString Name;
        QByteArray Wire;
    };
    const Case cases[] = {
        {QStringLiteral("INBOX"), "INBOX"},
        {QStringLiteral("~peter/mail/\u53F0\u5317/\u65E5\u672C\u8A9E"), "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
        {QStringLiteral("Entw\u00FCrfe"), "Entw&APw-rfe"},
        {QStringLiteral("Tom & Jerry"), "Tom &- Jerry"},
        {QStringLiteral("line\r\nbreak"), "line&AA0ACg-break"},
        {QString(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IMAPEncodeMailboxName(c.Name), c.Wire) << c.Name.toStdString();
        EXPECT_EQ(IMAPDecodeMailboxName(c.Wire), c.Name) << c.Wire.toStdString();
    }
    // A name that is no modified UTF-7 is taken as it came.
    EXPECT_EQ(IMAPDecodeMailboxName("Half&open"), QStringLiteral("Half&open"));
}

TEST(IMAPInternalDate, carriesTheLocalOffsetOfThatDate) {
    vexatest::TZoneScope zone("Europe/Berlin");
    struct Case {
        TDateTime When;
        const char* Expected;
    };
    const Case cases[] = {
        {TDateTime::Encode(2024, 3, 5, 13, 4, 5), " 5-Mar-2024 13:04:05 +0100"},  // winter
        {TDateTime::Encode(2024, 7, 15, 8, 0, 0), "15-Jul-2024 08:00:00 +0200"},  // summer
        {TDateTime::Encode(2024, 10, 27, 4, 30, 0), "27-Oct-2024 04:30:00 +0100"}, // after the fall-back
        {TDateTime::Encode(2023, 12, 31, 23, 59, 59), "31-Dec-2023 23:59:59 +0100"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatIMAPInternalDate(c.When).toStdString(), c.Expected);
}

TEST(IMAPInternalDate, westOfGreenwichHasANegativeOffset) {
    vexatest::TZoneScope zone("America/New_York");
    EXPECT_EQ(FormatIMAPInternalDate(TDateTime::Encode(2024, 1, 9, 7, 5, 3)).toStdString(),
              " 9-Jan-2024 07:05:03 -0500");
    vexatest::TZoneScope utc("UTC");
    EXPECT_EQ(FormatIMAPInternalDate(TDateTime::Encode(2024, 1, 9, 7, 5, 3)).toStdString(),
              " 9-Jan-2024 07:05:03 +0000");
}

TEST(IMAPQuoting, stringsCannotEndEarly) {
    EXPECT_EQ(IMAPQuoteString("a\"b\\c"), QByteArray("\"a\\\"b\\\\c\""));
    EXPECT_EQ(IMAPQuoteString("plain"), QByteArray("\"plain\""));
    EXPECT_EQ(IMAPQuoteString("two\r\nlines"), QByteArray("{10}\r\ntwo\r\nlines"));
    EXPECT_EQ(IMAPQuoteString("gr\xC3\xBC\xC3\x9F"), QByteArray("{6}\r\ngr\xC3\xBC\xC3\x9F"));
}

TEST(IMAPQuoting, onlyValidFlagAtomsAreSent) {
    struct Case {
        const char* Flags;
        const char* Sent;
    };
    const Case cases[] = {
        {"\\Seen \\Flagged", "\\Seen \\Flagged"},
        {"\\Seen x) (y $Label1", "\\Seen $Label1"},
        {"a\"b {5} c]d e%f g*h", ""},
        {"  $Work   \\Answered ", "$Work \\Answered"},
        {"\\", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IMAPValidFlags(QString::fromLatin1(c.Flags)).toStdString(), c.Sent) << c.Flags;
}

TEST(IMAPFetchLine, readsTheItemsTheWorkersUse) {
    TIMAPLineStruct ls;
    ASSERT_TRUE(ParseIMAPFetchLine("* 12 FETCH (UID 345 FLAGS (\\Seen \\Deleted $Work) RFC822.SIZE 2048 "
                                   "RFC822.HEADER {310}",
                                   ls, {QStringLiteral("RFC822.SIZE"), QStringLiteral("RFC822.HEADER")}));
    EXPECT_EQ(ls.MessageNumber, 12);
    EXPECT_EQ(ls.UID, QStringLiteral("345"));
    EXPECT_EQ(ls.FlagsStr, QStringLiteral("\\Seen \\Deleted $Work"));
    EXPECT_EQ(ls.Flags, unsigned(mfSeen | mfDeleted));
    EXPECT_EQ(ls.IMAPValue, QStringLiteral("2048"));
    EXPECT_EQ(ls.ByteCount, 310);

    // The rest after the literal may bring late items.
    ASSERT_TRUE(ParseIMAPFetchLine(" UID 346 FLAGS (\\Answered))", ls, {}, true));
    EXPECT_EQ(ls.UID, QStringLiteral("346"));
    EXPECT_EQ(ls.Flags, unsigned(mfAnswered));
    EXPECT_LE(ls.ByteCount, 0);

    // Items the parser does not know are stepped over, lists and strings too.
    ASSERT_TRUE(ParseIMAPFetchLine("* 1 FETCH (INTERNALDATE \"17-Jul-1996 02:44:25 -0700\" ENVELOPE (NIL \"x\" "
                                   "((NIL NIL \"a\" \"b\"))) UID 9 FLAGS ())",
                                   ls));
    EXPECT_EQ(ls.UID, QStringLiteral("9"));
    EXPECT_TRUE(ls.HasFlags);
    EXPECT_EQ(ls.FlagsStr, QString());
}

// A flag listing's lines in their plain form and in forms next to it (more
// blanks, other cases, other items, quoted flags, something after the list):
// every one reads to the same fields.
TEST(IMAPFetchLine, flagListingLinesReadTheSameInEveryNearForm) {
    struct Case {
        const char* Line;
        bool Parsed;
        qint32 Number;
        const char* UID;
        const char* Flags;
        unsigned Bits;
        QStringList Items;
    };
    const QStringList uidFlags = {QStringLiteral("UID"), QStringLiteral("FLAGS")};
    const QStringList flagsUid = {QStringLiteral("FLAGS"), QStringLiteral("UID")};
    const Case cases[] = {
        {"* 12 FETCH (UID 345 FLAGS (\\Seen \\Deleted $Work))", true, 12, "345", "\\Seen \\Deleted $Work",
         mfSeen | mfDeleted, uidFlags},
        {"* 12 FETCH (FLAGS (\\SEEN \\answered) UID 345)", true, 12, "345", "\\SEEN \\answered", mfSeen | mfAnswered,
         flagsUid},
        {"* 007 fetch (uid 0345 flags ())", true, 7, "0345", "", 0, uidFlags},
        {"* 12  FETCH  (UID 345  FLAGS (\\Seen))", true, 12, "345", "\\Seen", mfSeen, uidFlags},
        {"* 12 FETCH (UID 345 FLAGS (\\Seen)) trailing", true, 12, "345", "\\Seen", mfSeen, uidFlags},
        {"* 12 FETCH (UID 345 FLAGS (\\Seen \"a b\"))", true, 12, "345", "\\Seen \"a b\"", mfSeen, uidFlags},
        {"* 12 FETCH (UID 345 MODSEQ (7) FLAGS (\\Flagged))", true, 12, "345", "\\Flagged", mfFlagged,
         {QStringLiteral("UID"), QStringLiteral("MODSEQ"), QStringLiteral("FLAGS")}},
        {"* 1234567890 FETCH (UID 1234567890 FLAGS (\\Draft \\Recent))", true, 1234567890, "1234567890",
         "\\Draft \\Recent", mfDraft | mfRecent, uidFlags},
        {"* 12 FETCH (UID 345 FLAGS (\\Seen)", true, 12, "345", "\\Seen", mfSeen, uidFlags},
        {"* 12 FETCH (UID 345)", false, 12, "345", "", 0, {QStringLiteral("UID")}},
        {"* 12 FETCHED (UID 345 FLAGS ())", false, 0, "", "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        TIMAPLineStruct ls;
        EXPECT_EQ(ParseIMAPFetchLine(c.Line, ls, {QStringLiteral("FLAGS")}), c.Parsed);
        EXPECT_EQ(ls.MessageNumber, c.Number);
        EXPECT_EQ(ls.UID, QString::fromLatin1(c.UID));
        EXPECT_EQ(ls.FlagsStr, QString::fromLatin1(c.Flags));
        EXPECT_EQ(ls.Flags, c.Bits);
        EXPECT_EQ(ls.HasFlags, c.Parsed);
        EXPECT_EQ(ls.Items, c.Items);
        EXPECT_LE(ls.ByteCount, 0);
    }
}

TEST(IMAPFetchLine, refusesWhatIsNoFetchOrLacksAnItem) {
    TIMAPLineStruct ls;
    EXPECT_FALSE(ParseIMAPFetchLine("* 3 EXISTS", ls));
    EXPECT_FALSE(ParseIMAPFetchLine("C4 OK done", ls));
    EXPECT_FALSE(ParseIMAPFetchLine("* x FETCH (UID 1)", ls));
    EXPECT_FALSE(ParseIMAPFetchLine("* 2 FETCH (UID 1 FLAGS ())", ls, {QStringLiteral("RFC822.HEADER")}));
    // A FETCH split before its literal: the first half lacks the header item.
    EXPECT_FALSE(ParseIMAPFetchLine("* 2 FETCH (UID 1 RFC822.SIZE 5", ls,
                                    {QStringLiteral("RFC822.SIZE"), QStringLiteral("RFC822.HEADER")}));
    EXPECT_TRUE(ParseIMAPFetchLine("* 2 FETCH (UID 1 RFC822.SIZE 5 RFC822.HEADER {5}", ls,
                                   {QStringLiteral("RFC822.SIZE"), QStringLiteral("RFC822.HEADER")}));
}

TEST(IMAPFetchLine, numbersBeyondSigned32BitRaiseAConversionError) {
    const char* lines[] = {
        "* 1 FETCH (UID 4294967296 FLAGS ())",
        "* 99999999999 FETCH (UID 1 FLAGS ())",
        "* 1 FETCH (UID 1 RFC822.SIZE -x RFC822.HEADER {4}",
        "* 1 FETCH (UID 1 RFC822.HEADER {99999999999}",
        "* 1 FETCH (UID 1 RFC822.HEADER {-5}",
    };
    for (const char* line : lines) {
        TIMAPLineStruct ls;
        EXPECT_THROW(ParseIMAPFetchLine(line, ls), EMailConvertError) << line;
    }
}

TEST(IMAPFetchLine, uidsAboveTwoToThe31AreUnsignedUIDs) {
    TIMAPLineStruct ls;
    ASSERT_TRUE(ParseIMAPFetchLine("* 1 FETCH (UID 3000000000 FLAGS (\\Seen))", ls));
    EXPECT_EQ(ls.UID, QStringLiteral("3000000000"));
    ASSERT_TRUE(ParseIMAPFetchLine("* 2 FETCH (UID 4294967295 FLAGS ())", ls));
    EXPECT_EQ(ls.UID, QStringLiteral("4294967295"));
}

TEST(IMAPMessageInfo, clearingEmptiesTheList) {
    TMessageInfoList list;
    list.push_back(std::make_unique<TMessageInfo>());
    list.back()->Headers = "Subject: x";
    ClearMessageInfoList(list);
    EXPECT_TRUE(list.empty());
}

} // namespace
