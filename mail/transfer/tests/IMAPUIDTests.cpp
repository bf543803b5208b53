// The IMAP worker's text routines around UIDs: UID sets, one-line error
// texts, response codes, COPYUID/APPENDUID answers and mailbox hashes.
#include "core/db/DB.h"
#include "core/items/SyncInfo.h"
#include "core/utils/Hashes.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPUIDs.h"

#include <gtest/gtest.h>

namespace {

// Dropping empty parts makes "" an empty list instead of a list holding one empty string, so the
// cases can write "nothing left" as "".
QStringList Split(const char* text) { return QString::fromLatin1(text).split(u',', Qt::SkipEmptyParts); }

// MakeUIDSet works on the caller's list: it removes the entries it uses and leaves the rest for a
// later call. A MaxCount of 0 means no limit. With 2, "10,11,12,20,21,30" yields "21,30" and
// leaves "10,11,12,20". Three or more neighbours become a range, while a pair such as 7,8 stays
// written out. The input may be unsorted and may hold duplicates.
TEST(IMAPUIDSet, writesRunsAndTakesEntriesFromTheEnd) {
    struct Case {
        const char* List;
        int MaxCount;
        const char* Set;
        const char* Left;
    };
    const Case cases[] = {
        {"5,1,2,3,7,8", 0, "1:3,5,7,8", ""},
        {"10,11,12,20,21,30", 0, "10:12,20,21,30", ""},
        {"10,11,12,20,21,30", 2, "21,30", "10,11,12,20"},
        {"10,11,12,20,21,30", 6, "10:12,20,21,30", ""},
        {"10,11,12,20,21,30", 50, "10:12,20,21,30", ""},
        {"42", 0, "42", ""},
        {"", 0, "", ""},
        // Six digits and more sort as numbers, not as text.
        {"999999,1000000,1000001,99", 0, "99,999999:1000001", ""},
        // UIDs above 2^31 are ordinary UIDs.
        {"4294967295,2147483648,2147483649", 0, "2147483648,2147483649,4294967295", ""},
        {"7,7,8", 0, "7,8", ""},
    };
    for (const Case& c : cases) {
        // Each case needs its own list, because the call below shrinks it.
        QStringList list = Split(c.List);
        EXPECT_EQ(MakeUIDSet(list, c.MaxCount), QString::fromLatin1(c.Set)) << c.List << " max " << c.MaxCount;
        EXPECT_EQ(list, Split(c.Left)) << c.List;
    }
}

// A local id and a UID can be the same number, so a lookup that compared the wrong column would
// still find a row, but the wrong one. Here 7 as a local id must give UID 8, and 7 as a UID must
// give local id 100.
TEST(IMAPUIDSet, localIdsAndUIDsAreLookedUpOnTheirOwnSideOnly) {
    TDB db; // rows only in memory
    TSyncInfoList rows(db, stIMAP);
    // (UID, local id): local id 7 is also a UID of another message.
    rows.Add(7, 100, 0, QString(), QString());
    rows.Add(8, 7, 0, QString(), QString());
    rows.Add(9, 101, 0, QString(), QString());
    // This UID does not fit a signed 32-bit integer, so narrowing on either lookup path would lose
    // the row.
    rows.Add(3000000000LL, 102, 0, QString(), QString());
    struct Case {
        const char* IDs;
        const char* Set;
    };
    // Ids without a row and text that is no number are skipped without failing the rest: "x,101"
    // still gives "9". The set is ordered by UID, not by request: "100,101,7" maps to 7, 9 and 8
    // and comes out as "7:9".
    const Case toUIDs[] = {
        {"7", "8"},   {"100", "7"}, {"100,101,7", "7:9"}, {"55,56", ""}, {"", ""},
        {"x,101", "9"}, {"102,100", "7,3000000000"},
    };
    for (const Case& c : toUIDs) EXPECT_EQ(LocalIDsToUIDSet(rows, QString::fromLatin1(c.IDs)), QString::fromLatin1(c.Set)) << c.IDs;
    struct Back {
        const char* UIDs;
        const char* IDs;
        const char* Left;
    };
    // In this direction the order of the request is kept: "9,8,7" gives "101,7,100". Unknown UIDs
    // drop out, so "1,8" gives just "7".
    const Back toIDs[] = {
        {"7", "100", "100"}, {"100", "", ""}, {"9,8,7", "101,7,100", "101,7,100"}, {"1,8", "7", "7"},
        {"3000000000", "102", "102"},
    };
    for (const Back& c : toIDs) {
        QStringList list = QString::fromLatin1(c.UIDs).split(u',', Qt::SkipEmptyParts);
        EXPECT_EQ(UIDsToLocalIDs(rows, list), QString::fromLatin1(c.IDs)) << c.UIDs;
        // The list is both input and output: after the call it holds the local ids found instead
        // of the UIDs passed in.
        EXPECT_EQ(list.join(u','), QString::fromLatin1(c.Left)) << c.UIDs;
    }
}

TEST(IMAPReplyText, errorLinesAndResponseCodes) {
    EXPECT_EQ(ReplyErrorText({}, QStringLiteral("NO"), false), QStringLiteral("NO"));
    EXPECT_EQ(ReplyErrorText({}, QStringLiteral("bad"), false), QStringLiteral("BAD"));
    EXPECT_EQ(ReplyErrorText({}, QString(), false), QStringLiteral("Invalid server response"));
    // A blank line counts as no text, and "OK" cannot serve as an error text, so the general
    // message is used.
    EXPECT_EQ(ReplyErrorText({QStringLiteral("  ")}, QStringLiteral("OK"), true), QStringLiteral("Invalid server response"));
    const QStringList lines = {QStringLiteral(" first "), QStringLiteral(" last ")};
    // The last argument picks the first line when true and the last when false; the chosen line is
    // trimmed.
    EXPECT_EQ(ReplyErrorText(lines, QStringLiteral("NO"), true), QStringLiteral("first"));
    EXPECT_EQ(ReplyErrorText(lines, QStringLiteral("NO"), false), QStringLiteral("last"));

    struct Case {
        const char* Text;
        bool TryCreate;
    };
    // The code counts only in brackets at the start of the text, closed, and as a whole word in
    // either case; further words before the closing bracket are allowed.
    const Case cases[] = {
        {"[TRYCREATE] No such mailbox", true}, {"[trycreate]", true},     {"[TRYCREATE no]", true},
        {"[TRYCREATEX] No", false},            {"TRYCREATE No", false},   {"[TRYCREATE", false},
        {"[TRY] No", false},                   {"", false},               {"[TOOBIG] message too big", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTryCreate(QString::fromLatin1(c.Text)), c.TryCreate) << c.Text;
    EXPECT_TRUE(IsTooBig(QStringLiteral("[TOOBIG] message too big")));
    EXPECT_FALSE(IsTooBig(QStringLiteral("[TOOBIGGER]")));
}

TEST(IMAPReplyText, copyAndAppendUIDAnswers) {
    struct Case {
        const char* Text;
        bool Parsed;
        // 0 means that the answer names no single UID, as for a range, a list or a word that is no
        // number.
        qint64 Source, Target;
    };
    const Case cases[] = {
        {"[COPYUID 1234 7 42] Done", true, 7, 42},
        {"[COPYUID 1234 7:9 42:44] Done", true, 0, 0},
        {"[COPYUID 1234 7,8 42,43]", true, 0, 0},
        {"[COPYUID 1234 7 42 9]", false, 0, 0},
        {"[COPYUID 1234 7]", false, 0, 0},
        {"[COPYUID 1234 7 42", false, 0, 0},
        {"COPYUID 1234 7 42", false, 0, 0},
        {"[APPENDUID 1234 7]", false, 0, 0},
        {"[COPYUID 1 4294967295 3000000000]", true, 4294967295LL, 3000000000LL},
        {"[COPYUID 1 x 4]", true, 0, 4},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that both outputs are overwritten with 0 even when parsing fails.
        qint64 source = -1, target = -1;
        EXPECT_EQ(ParseCopyUID(QString::fromLatin1(c.Text), source, target), c.Parsed) << c.Text;
        EXPECT_EQ(source, c.Source) << c.Text;
        EXPECT_EQ(target, c.Target) << c.Text;
    }
    qint64 uid = -1;
    EXPECT_TRUE(ParseAppendUID(QStringLiteral("[APPENDUID 38505 3955] APPEND completed"), uid));
    EXPECT_EQ(uid, 3955);
    EXPECT_TRUE(ParseAppendUID(QStringLiteral("[APPENDUID 38505 3955:3957]"), uid));
    EXPECT_EQ(uid, 0);
    EXPECT_FALSE(ParseAppendUID(QStringLiteral("[APPENDUID 38505]"), uid));

    // The code of a MOVE comes untagged, that of a COPY in the completion.
    TIMAPCmdResult move;
    move.Code = QStringLiteral("OK");
    move.Text = QStringLiteral("UID MOVE completed");
    // The untagged line is stored with its "* OK " prefix, which the result must not contain.
    move.Lines = {"* OK [COPYUID 9 3 5] Moved", "* 2 EXPUNGE"};
    EXPECT_EQ(ResponseCodeText(move), QStringLiteral("[COPYUID 9 3 5] Moved"));
    TIMAPCmdResult copy;
    copy.Code = QStringLiteral("OK");
    copy.Text = QStringLiteral("[COPYUID 9 3 6] UID COPY completed");
    EXPECT_EQ(ResponseCodeText(copy), copy.Text);
    copy.Text = QStringLiteral("done");
    EXPECT_EQ(ResponseCodeText(copy), QString());
}

TEST(IMAPMailBoxNames, hashLookupFromTheEndAndLastSegment) {
    const QStringList names = {QStringLiteral("INBOX"), QStringLiteral("Work/Projects"), QStringLiteral("INBOX")};
    // "INBOX" is listed at 0 and 2; the search runs from the end, so the later one wins.
    EXPECT_EQ(IndexOfMailBoxByHash(TextHash64(QStringLiteral("INBOX")), names), 2);
    EXPECT_EQ(IndexOfMailBoxByHash(TextHash64(QStringLiteral("Work/Projects")), names), 1);
    // The hash is case-sensitive, so another spelling is not found.
    EXPECT_EQ(IndexOfMailBoxByHash(TextHash64(QStringLiteral("inbox")), names), -1);
    EXPECT_EQ(LastPathSegment(QStringLiteral("Work/Projects/2024"), u'/'), QStringLiteral("2024"));
    EXPECT_EQ(LastPathSegment(QStringLiteral("Work.Projects"), u'/'), QStringLiteral("Work.Projects"));
    EXPECT_EQ(LastPathSegment(QStringLiteral("Work.Projects"), u'.'), QStringLiteral("Projects"));
    // With a null separator the name has no levels and is returned whole.
    EXPECT_EQ(LastPathSegment(QStringLiteral("Flat"), QChar()), QStringLiteral("Flat"));
}

} // namespace
