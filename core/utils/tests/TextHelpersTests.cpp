// Text and list helpers, the MD5 fingerprints and the desktop hand-offs that
// can be checked without a desktop: mailto addresses, scaling, starting a
// program with its arguments, and the mail composer's seam.

#include "core/utils/DesktopServices.h"
#include "core/utils/Hashes.h"
#include "core/utils/TextHelpers.h"
#include "testing/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Positions count from 1, and 0 is treated as 1. From position 1 of "a,b,c" the token is a and the
// position becomes 3, just past the comma. Without a further delimiter the rest is the token and
// the position becomes length + 1, which is 6 for the last field; asking again from there gives an
// empty token and leaves the position alone.
TEST(TokenTest, fetchTokenTakesUpToTheDelimiterAndMovesPastIt) {
    struct Case {
        QString Text;
        int Pos;
        QString Token;
        int NewPos;
    } cases[] = {
        {"a,b,c", 1, "a", 3}, {"a,b,c", 3, "b", 5}, {"a,b,c", 5, "c", 6},
        {"a,,c", 3, "", 4},   {",x", 1, "", 2},     {"abc", 2, "bc", 4},
        {"abc", 4, "", 4},    {"", 1, "", 1},       {"a,b", 0, "a", 3},
    };
    for (const Case& c : cases) {
        // The function moves the position it is given, so it works on a copy of the table's value.
        int pos = c.Pos;
        EXPECT_EQ(FetchToken(c.Text, pos, u','), c.Token) << c.Text.toStdString() << " @" << c.Pos;
        EXPECT_EQ(pos, c.NewPos) << c.Text.toStdString() << " @" << c.Pos;
    }
}

// The position moves by the length of the separator: in "a::b::c" from 1 to 4 and then to 7. A
// single colon is no match for "::", so "a:b" comes back whole. An empty separator matches nowhere
// and also gives the whole rest.
TEST(TokenTest, fetchTokenStrUsesTheWholeSeparator) {
    struct Case {
        QString Text;
        int Pos;
        QString Separator;
        QString Token;
        int NewPos;
    } cases[] = {
        {"a::b::c", 1, "::", "a", 4}, {"a::b::c", 4, "::", "b", 7}, {"a::b::c", 7, "::", "c", 8},
        {"a:b", 1, "::", "a:b", 4},   {"ab", 1, "", "ab", 3},       {"x\r\ny", 1, "\r\n", "x", 4},
    };
    for (const Case& c : cases) {
        int pos = c.Pos;
        EXPECT_EQ(FetchTokenStr(c.Text, pos, c.Separator), c.Token) << c.Text.toStdString() << " @" << c.Pos;
        EXPECT_EQ(pos, c.NewPos) << c.Text.toStdString() << " @" << c.Pos;
    }
}

TEST(TokenTest, loopingUntilThePositionPassesTheEndVisitsEveryField) {
    const QString text = QStringLiteral("id,,name,x");
    QStringList fields;
    // The position goes 1, 4, 5, 10, 11 and the loop ends as 11 exceeds the length of 10. The
    // empty field between the commas is visited, but one after a trailing comma would not be,
    // because the position is then already past the end.
    for (int pos = 1; pos <= text.size();)
        fields << FetchToken(text, pos, u',');
    EXPECT_EQ(fields, QStringList({"id", "", "name", "x"}));
}

// Characters that are no hex digits count as 0, so callers who need to tell "G" from "0" must
// check beforehand.
TEST(HexTest, digitsPairsAndBytes) {
    const struct {
        char16_t Char;
        int Value;
    } digits[] = {{u'0', 0},  {u'9', 9}, {u'A', 10}, {u'F', 15}, {u'a', 10},
                  {u'f', 15}, {u'G', 0}, {u' ', 0},  {u'ü', 0}};
    for (const auto& d : digits)
        EXPECT_EQ(HexDigitValue(QChar(d.Char)), d.Value) << int(d.Char);

    const struct {
        const char* Digits;
        qint32 Value;
    } numbers[] = {
        {"", 0},
        {"7F", 127},
        {"7F0", 127},
        {"ab", 171},
        {"FFFFFFFF", -1},
        {"7fffffff", 0x7FFFFFFF},
        {"0102030405", 0x02030405},
        {"123456789A", 0x3456789A},
        {"zz", 0},
    };
    // Digits are taken in pairs, and an unpaired last one is dropped: 7F0 gives 127. With more
    // than four bytes the last four remain, so 0102030405 gives 0x02030405. The result is signed,
    // which makes FFFFFFFF -1.
    for (const auto& n : numbers)
        EXPECT_EQ(HexDigitsToInt(n.Digits), n.Value) << n.Digits;

    // The expected bytes need an explicit length, since the first is zero and would end a C
    // string. The seventh digit has no partner and is dropped.
    EXPECT_EQ(HexToBytes("00ff7F1"), QByteArray("\x00\xff\x7f", 3));
    // G counts as 0, so the pair is 0 * 16 + 1 = 1.
    EXPECT_EQ(HexToBytes("G1"), QByteArray("\x01"));
    EXPECT_EQ(HexToBytes(""), QByteArray());
}

// Quotes have no meaning here: a comma between them still splits, and they stay in the parts. A
// separator of several characters matches as a whole, so the single bar in "b|c" is kept.
TEST(ListTextTest, plainSplittingTrimsDropsEmptyPartsAndKeepsQuotes) {
    struct Case {
        QString Text;
        QString Separator; // empty: SetCommaTextPlain
        QStringList Expected;
    } cases[] = {
        {"a, x y ,,d", "", {"a", "x y", "d"}},
        {"\"q, r\", s", "", {"\"q", "r\"", "s"}},
        {" , \t,", "", {}},
        {"", "", {}},
        {"a;b; ;c", ";", {"a", "b", "c"}},
        {"a||b|c", "||", {"a", "b|c"}},
        {"a, b", "", {"a", "b"}},
    };
    for (const Case& c : cases) {
        // The old entry shows that the target is replaced, not added to, even where the text
        // yields no parts. Both overloads, for QStringList and TStringList, must agree.
        QStringList list{QStringLiteral("old")};
        TStringList owned{QStringLiteral("old")};
        if (c.Separator.isEmpty()) {
            SetCommaTextPlain(list, c.Text);
            SetCommaTextPlain(owned, c.Text);
        } else {
            SplitText(list, c.Text, c.Separator);
            SplitText(owned, c.Text, c.Separator);
        }
        EXPECT_EQ(list, c.Expected) << c.Text.toStdString();
        EXPECT_EQ(owned.Lines(), c.Expected) << c.Text.toStdString();
    }
}

TEST(ListTextTest, watchedListSeesOneChangeWhenRefilled) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    SetCommaTextPlain(list, QStringLiteral("a,b,c,d"));
    // Clearing the list and adding four entries is reported as one change, so a listener does not
    // see the half-filled list.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(JoinList(list, QStringLiteral(", ")), QStringLiteral("a, b, c, d"));
    EXPECT_EQ(JoinList(QStringList(), QStringLiteral(",")), QString());
    EXPECT_EQ(JoinList(QStringList({"one"}), QStringLiteral(",")), QStringLiteral("one"));
}

// Entries are compared without regard to case, and the new spelling wins: moving B to the top of
// A, b, c gives B, A, c. An empty text changes nothing.
TEST(ListTextTest, moveToTopKeepsOneEntryMostRecentFirst) {
    struct Case {
        QStringList List;
        QString Text;
        QStringList Expected;
    } cases[] = {
        {{"A", "b", "c"}, "B", {"B", "A", "c"}},
        {{"x", "a", "A"}, "a", {"a", "x", "A"}}, // only the first equal entry goes
        {{"A", "b"}, "new", {"new", "A", "b"}},
        {{"A", "b"}, "", {"A", "b"}},
    };
    for (const Case& c : cases) {
        QStringList list = c.List;
        TStringList owned(c.List);
        MoveToTop(list, c.Text);
        MoveToTop(owned, c.Text);
        EXPECT_EQ(list, c.Expected) << c.Text.toStdString();
        EXPECT_EQ(owned.Lines(), c.Expected) << c.Text.toStdString();
    }
}

TEST(ShortTextTest, controlCharsShortenTextAndFirstLines) {
    // Each control character below the blank becomes a blank of its own, so CR, LF and 1F give
    // three in a row. 7F is left as it is.
    EXPECT_EQ(ControlCharsToSpaces(QStringLiteral("a\tb\r\n\x1f\x7f"
                                                  "ü")),
              QStringLiteral("a b   \x7f"
                             "ü"));

    // The text is trimmed before it is measured, and the limit includes the three dots: 8 leaves
    // five characters. In "abcd efghij" the fifth is a blank, which is dropped too, so the result
    // is one shorter than allowed. With a limit of 2 the dots alone come back, longer than the
    // limit.
    const struct {
        QString Text;
        int MaxLen;
        QString Expected;
    } shortened[] = {
        {"0123456789", 10, "0123456789"}, {"0123456789", 8, "01234..."}, {"  abc \t", 3, "abc"},
        {"abcd efghij", 8, "abcd..."},    {"abcdef", 2, "..."},
    };
    for (const auto& s : shortened)
        EXPECT_EQ(ShortenText(s.Text, s.MaxLen), s.Expected) << s.Text.toStdString() << " " << s.MaxLen;

    // CR and LF are counted separately, and the text is cut before the break character with the
    // given number. The first is the CR after "one", the second its LF, so a count of 2 keeps the
    // CR, and "two" needs a count of 3. A count beyond the last break gives the whole text, and 0
    // gives nothing.
    const QString text = QStringLiteral("one\r\ntwo\r\nthree");
    const struct {
        QString Text;
        int Count;
        QString Expected;
    } lines[] = {
        {text, 1, "one"}, {text, 2, "one\r"}, {text, 3, "one\r\ntwo"},
        {text, 9, text},  {"a\nb", 0, ""},    {"", 1, ""},
    };
    for (const auto& l : lines)
        EXPECT_EQ(FirstLines(l.Text, l.Count), l.Expected) << l.Count;
}

TEST(ShortTextTest, redirectCodeIsTheValueAfterCodeUpToTheNextAmpersand) {
    // The code is returned as it stands in the address, with its slash and dash. A missing code
    // and an empty one both give an empty string, so the caller can't tell them apart.
    const struct {
        const char* Url;
        const char* Code;
    } cases[] = {
        {"http://127.0.0.1:5000/?code=4/0Ab-x_y&scope=mail", "4/0Ab-x_y"},
        {"http://localhost/?state=s1&code=zz", "zz"},
        {"http://localhost/?error=access_denied", ""},
        {"http://localhost/?code=", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedirectCode(QString::fromUtf8(c.Url)), QString::fromUtf8(c.Code)) << c.Url;
    EXPECT_EQ(TextAfter(QStringLiteral("a=1;b=2;c=3"), QStringLiteral("b="), QStringLiteral(";")),
              QStringLiteral("2"));
}

TEST(HashTest, md5MatchesTheRFC1321Vectors) {
    const struct {
        QByteArray Input;
        const char* Digest;
    } vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {QByteArray("1234567890").repeated(8), "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(MD5Digest(v.Input.constData(), v.Input.size()).toHex(), QByteArray(v.Digest))
            << v.Input.data();
    // The first eight digest bytes are read as a signed little-endian number: 90 01 50 98 3c d2 4f
    // b0 become 0xB04FD23C98500190, whose top bit makes it negative.
    EXPECT_EQ(MD5Int64("abc", 3), qint64(-5742139842178842224));
}

TEST(HashTest, wideStringHashesTheUTF16LittleEndianUnits) {
    // The input is the six bytes 61 00 62 00 63 00, so the digest differs from the one for the
    // three bytes of "abc" above.
    EXPECT_EQ(MD5OfWideString(QStringLiteral("abc")).toHex(), QByteArray("ce1473cf80c6b3fda8e3dfc006adc315"));
    EXPECT_EQ(MD5OfWideString(QString()).toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    // TextHash64 reads the first eight bytes of the UTF-16 digest in the same way: ce 14 73 cf 80
    // c6 b3 fd become 0xFDB3C680CF7314CE. An empty text is a special case with the value 0, not
    // the start of the digest of no bytes.
    const struct {
        QString Text;
        qint64 Hash;
    } cases[] = {
        {"", 0},
        {"abc", -165570504744037170},
        {QString::fromUtf8("ü€😀"), 759020714029877883}, // a surrogate pair counts as two units
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextHash64(c.Text), c.Hash) << c.Text.toStdString();
}

TEST(DesktopTest, mailtoURLEncodesEverythingButTheAddressCharacters) {
    // Empty parts are left out, and the first one present gets the question mark, even with no
    // recipient. LF, CR and CR LF in the body all become %0D%0A. A recipient with a display name
    // is reduced to the address between the angle brackets, and other characters are
    // percent-encoded as UTF-8.
    const struct {
        QString Recipient, Subject, Body;
        const char* Expected;
    } cases[] = {
        {"a@b.example", "", "", "mailto:a@b.example"},
        {"a@b.example,c+d@e.example", "Hi there", "", "mailto:a@b.example,c+d@e.example?subject=Hi%20there"},
        {"", "Q&A?", "x=1&y=2", "mailto:?subject=Q%26A%3F&body=x%3D1%26y%3D2"},
        {"a@b.example", "", "one\ntwo\r\nthree\rfour",
         "mailto:a@b.example?body=one%0D%0Atwo%0D%0Athree%0D%0Afour"},
        {"Jörg <j@b.example>", "Grüße", "100% €",
         "mailto:j@b.example?subject=Gr%C3%BC%C3%9Fe&body=100%25%20%E2%82%AC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailtoURL(c.Recipient, c.Subject, c.Body), QString::fromUtf8(c.Expected)) << c.Expected;
}

TEST(DesktopTest, scalingRoundsHalvesToEvenAndIsNeutralWithoutAScreen) {
    // The size is multiplied by Dpi / 96, and an exact half goes to the even neighbour: 3 at 144
    // is 4.5 and gives 4, while 5 is 7.5 and gives 8. Negative sizes mirror this, with -4.5 giving
    // -4.
    const struct {
        int Size;
        double Dpi;
        int Expected;
    } cases[] = {
        {16, 96, 16}, {16, 144, 24}, {3, 144, 4},   {5, 144, 8},
        {1, 144, 2},  {10, 120, 12}, {-3, 144, -4}, {0, 192, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleByDPI(c.Size, c.Dpi), c.Expected) << c.Size << " at " << c.Dpi;
    // The test program runs a core application: no screen.
    EXPECT_EQ(ScaleByDPI(37), 37);
}

TEST(DesktopTest, openLinkStartsAProgramWithItsArgumentsWithoutAShell) {
    vexatest::TempFolder temp;
    // The blank in the file name checks that the program path is taken whole and not split like
    // the arguments.
    const QString script = temp.File("show args.sh");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes one argument per line to a temporary file and then renames it. The
        // .out file therefore appears complete, and the wait below cannot read half of it.
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
    }
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Double quotes group words into one argument and are removed. $HOME and ;x must arrive
    // literally; a shell in between would expand the first and end the command at the second.
    ASSERT_TRUE(OpenLink(script, QStringLiteral("one \"two three\" $HOME ;x")));

    QFile out(script + QStringLiteral(".out"));
    // OpenLink returns without waiting for the program, so its output is polled for up to ten
    // seconds.
    for (QDeadlineTimer deadline(10000); !out.exists() && !deadline.hasExpired();)
        QThread::msleep(20);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << "the program did not run";
    EXPECT_EQ(out.readAll(), QByteArray("one\ntwo three\n$HOME\n;x\n"));
}

TEST(DesktopTest, openLinkRefusesWhatItCannotOrMustNotOpen) {
    vexatest::TempFolder temp;
    // The vexa scheme is refused in upper case as well. The last entry is a folder that exists, so
    // it is the lack of a desktop and not a missing target that makes it fail.
    const QString targets[] = {
        "",
        "vexa://db.vexa/notes/12",
        "VEXA://db.vexa/contacts/5",
        temp.File("missing.txt"),
        "no such thing",
        // No desktop in this program, so URLs and documents cannot be handed on.
        "https://example.com/",
        "mailto:a@b.example",
        temp.Path(),
    };
    for (const QString& target : targets)
        EXPECT_FALSE(OpenLink(target)) << target.toStdString();
    EXPECT_FALSE(SetClipboardText(QStringLiteral("text"), true));
}

TEST(DesktopTest, composeMailTriesTheInstalledHandlerFirst) {
    struct Call {
        QString Subject, Body, Recipient;
        // The start value -1 differs from the 0 that the shorter overload passes, so a handler
        // that was not called cannot look like one called without an item.
        qint64 ItemID = -1;
    } call;
    bool accept = true;
    SetComposeMailHandler([&](const QString& subject, const QString& body, qint64 itemId, const QString& to) {
        // The handler gets the item before the recipient, while the struct holds the recipient
        // first, hence the changed order.
        call = {subject, body, to, itemId};
        return accept;
    });
    EXPECT_TRUE(
        ComposeMail(QStringLiteral("Error log"), QStringLiteral("trace"), 42, QStringLiteral("a@b.example")));
    EXPECT_EQ(call.Subject, QStringLiteral("Error log"));
    EXPECT_EQ(call.Body, QStringLiteral("trace"));
    EXPECT_EQ(call.ItemID, 42);
    EXPECT_EQ(call.Recipient, QStringLiteral("a@b.example"));

    // The overload without an item passes 0 to the same handler.
    EXPECT_TRUE(ComposeMail(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("c@d.example")));
    EXPECT_EQ(call.ItemID, 0);

    // Declined, the mailto fallback has no desktop here.
    accept = false;
    EXPECT_FALSE(ComposeMail(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("c@d.example")));
    // The handler captures locals of this test by reference and must be gone before they are.
    // Without one, ComposeMail goes straight to the mailto fallback, which fails here as well.
    SetComposeMailHandler(nullptr);
    EXPECT_FALSE(ComposeMail(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("c@d.example")));
}

// A missing resource gives an empty text and no exception, so the caller has to check for empty
// before using it.
TEST(DesktopTest, missingResourceTextIsEmpty) {
    EXPECT_EQ(LoadResourceText(QStringLiteral(":/no/such/resource.sql")), QString());
    EXPECT_EQ(LoadResourceText(QStringLiteral("no/such/resource.sql")), QString());
    EXPECT_EQ(LoadResourceText(QString()), QString());
}

} // namespace
