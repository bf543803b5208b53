// The MIME reader and writer: header words, parameters, transfer codings,
// part structure, and raw mail that is damaged in the ways servers deliver it.
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/model/mime/MimeMessage.h"

#include <gtest/gtest.h>

namespace {

// Text is compared as UTF-8 std::string, which gtest prints readably when a row fails. A null
// QString turns into an empty string here, so comparisons made through this helper can't tell null
// from empty.
std::string MimeStd(const QString& Text) {
    return Text.toStdString();
}

// Takes text with LF line ends: an input that already had CRLF would come out as CR CR LF. The
// text is read up to its first NUL, so cases with NUL bytes have to be built without this helper.
QByteArray MimeCrlf(const char* Text) {
    QByteArray t(Text);
    t.replace("\n", "\r\n");
    return t;
}

// The charset in Default matters for raw 8-bit bytes that are not valid UTF-8. With ISO-8859-1
// given, C3 BC C3 9F is still read as UTF-8, while FC DF is read as Latin-1, and both rows give
// the same word.
TEST(MimeMessageTest, decodesHeaderWords) {
    struct Case {
        QByteArray Raw;
        const char* Default;
        QString Text;
    };
    // The literals are split before "e" because a hex escape takes in every hex digit that
    // follows: "\x9Fe" would be one oversized escape. In the Q coding an underscore stands for a
    // blank, hence "Grüße aus" from "Gr=FC=DFe_aus".
    const Case cases[] = {
        {"plain text", "", u"plain text"_qs},
        {"=?UTF-8?B?R3LDvMOfZQ==?=", "", u"Grüße"_qs},
        {"=?iso-8859-1?Q?Gr=FC=DFe_aus?= Berlin", "", u"Grüße aus Berlin"_qs},
        // Blanks between adjacent words go, blanks next to plain text stay.
        {"=?UTF-8?Q?a?= =?UTF-8?Q?b?= c", "", u"ab c"_qs},
        // Raw UTF-8 stays UTF-8 whatever the message's charset says.
        {"Gr\xC3\xBC\xC3\x9F" "e", "ISO-8859-1", u"Grüße"_qs},
        {"Gr\xFC\xDF" "e", "ISO-8859-1", u"Grüße"_qs},
        // A broken word is kept as text.
        {"=?UTF-8?B?abc", "", u"=?UTF-8?B?abc"_qs},
        // RFC 2231 language suffix.
        {"=?UTF-8*en?Q?hi?=", "", u"hi"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MimeStd(DecodeHeaderWords(c.Raw, QString::fromLatin1(c.Default))), MimeStd(c.Text)) << c.Raw.constData();
}

// The encoder's exact output is left open. What counts is that it is pure 7-bit and that decoding
// gives the text back, also for a text meant to need more than one encoded word.
TEST(MimeMessageTest, encodedHeaderWordsReadBack) {
    for (const QString& t : {u"ASCII only"_qs, u"Grüße € und mehr Text, der lang genug für zwei Wörter ist"_qs}) {
        const QByteArray enc = EncodeHeaderWords(t);
        // Without the cast the check would be empty where char is signed: a byte such as 0xC3
        // would be negative and pass as less than 128.
        for (char c : enc) EXPECT_LT(uchar(c), 128);
        EXPECT_EQ(MimeStd(DecodeHeaderWords(enc)), MimeStd(t));
    }
}

// Covers parameter names in any case, blanks around the equals sign, a semicolon inside quotes,
// and the RFC 2231 forms. In the mixed row, section 0 is percent-decoded with its charset to "ü"
// and section 1 is appended as plain text, giving "ü.txt".
TEST(MimeMessageTest, readsHeaderParameters) {
    struct Case {
        QByteArray Value;
        QByteArray Param;
        QString Expected;
    };
    // The last row has no such parameter. Its result goes through MimeStd, so a null and an empty
    // string would both pass.
    const Case cases[] = {
        {"text/plain; charset=\"utf-8\"", "charset", u"utf-8"_qs},
        {"text/plain; CHARSET = iso-8859-1", "charset", u"iso-8859-1"_qs},
        {"attachment; filename*=UTF-8''Gr%C3%BC%C3%9Fe.txt", "filename", u"Grüße.txt"_qs},
        {"attachment; filename*0=\"long\"; filename*1=\"name.pdf\"", "filename", u"longname.pdf"_qs},
        {"attachment; filename*0*=iso-8859-1''%FC; filename*1=.txt", "filename", u"ü.txt"_qs},
        {"image/png; name=\"=?UTF-8?B?w6QucG5n?=\"", "name", u"ä.png"_qs},
        {"multipart/mixed; boundary=\"a;b\"", "boundary", u"a;b"_qs},
        {"text/plain", "charset", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MimeStd(MimeHeaderParam(c.Value, c.Param)), MimeStd(c.Expected)) << c.Value.constData();
}

TEST(MimeMessageTest, transferCodingsRoundTrip) {
    QByteArray binary;
    // The cast keeps the low eight bits. As 7 and 256 have no common factor, the first 256 bytes
    // already hold every byte value once, including NUL, CR and LF.
    for (int i = 0; i < 600; ++i) binary += char(i * 7);
    const QByteArrayList b64 = EncodeBase64Lines(binary);
    for (const QByteArray& l : b64) EXPECT_LE(l.size(), 76);
    EXPECT_EQ(DecodeBase64Lines(b64), binary);
    // The written size of the base64 lines follows from the data size alone.
    for (int size : {0, 1, 2, 3, 4, 56, 57, 58, 113, 114, 115, 600, 20000, 20001}) {
        // Two bytes per line are added for its CRLF. With lines filled to 76 characters, 57 bytes
        // make one line and 78 written bytes, while 58 bytes add a line of 4 characters and come
        // to 84.
        qint64 written = 0;
        // Forty repeats give 24000 bytes, enough for the largest size of 20001. With a shorter
        // source, left() would quietly return less than the size under test.
        for (const QByteArray& l : EncodeBase64Lines(binary.repeated(40).left(size))) written += l.size() + 2;
        EXPECT_EQ(EncodedBase64LinesSize(size), written) << size;
    }
    // Junk and missing padding are tolerated.
    EXPECT_EQ(DecodeBase64Lines({"SGVs*bG8", "gd29y!bGQ"}), QByteArray("Hello world"));

    // The transfer coding works on bytes, so Latin-1 bytes and the UTF-8 of this source file may
    // stand side by side. The text also holds an equals sign, a run of 80 letters that must be
    // broken softly, and a blank right before a line end.
    const QByteArray text = QByteArray("Zeile mit = und \xE4\xF6\xFC und einem sehr langen Rest, der über die ") +
                            QByteArray(80, 'x') + "\r\nzweite Zeile mit Blank am Ende \r\n";
    const QByteArrayList qp = EncodeQuotedPrintableLines(text);
    for (const QByteArray& l : qp) {
        EXPECT_LE(l.size(), 76);
        for (char c : l) EXPECT_LT(uchar(c), 128);
    }
    EXPECT_EQ(DecodeQuotedPrintable(qp), text);
    // "=3D" gives an equals sign, the "=" at the line end joins the next line without a break, and
    // "=ZZ" is no hex pair and stays as it is.
    EXPECT_EQ(DecodeQuotedPrintable({"a=3Db=", "c =ZZ"}), QByteArray("a=bc =ZZ"));
    // Without a last line end, and with blanks the transport added.
    for (const QByteArray& t : {QByteArray("caf\xE9 ="), QByteArray(200, '\xE9'), QByteArray("a\r\n\r\nb")})
        EXPECT_EQ(DecodeQuotedPrintable(EncodeQuotedPrintableLines(t)), t) << t.constData();
    // Blanks and tabs at a line end are dropped when decoding, so the encoder has to escape the
    // ones that belong to the text. Lines are joined with CRLF, with none after the last.
    EXPECT_EQ(DecodeQuotedPrintable({"a  ", "b\t"}), QByteArray("a\r\nb"));
}

// The parts come as a flat list in reading order, each with the index of its parent, which stands
// earlier in the list. The root has parent -1, and the PDF after the inner multipart points back
// to 0.
TEST(MimeMessageTest, readsPartStructure) {
    const QByteArray raw = MimeCrlf(
        "From: a@example.org\n"
        "Content-Type: multipart/mixed; boundary=\"outer\"\n"
        "\n"
        "preamble\n"
        "--outer\n"
        "Content-Type: multipart/alternative; boundary=inner\n"
        "\n"
        "--inner\n"
        "Content-Type: text/plain; charset=utf-8\n"
        "\n"
        "Hello\n"
        "--inner\n"
        "Content-Type: text/html; charset=utf-8\n"
        "Content-Transfer-Encoding: quoted-printable\n"
        "\n"
        "<p>Hello=20you</p>\n"
        "--inner--\n"
        "--outer\n"
        "Content-Type: application/pdf; name=doc.pdf\n"
        "Content-Disposition: attachment; filename=\"doc.pdf\"\n"
        "Content-Transfer-Encoding: base64\n"
        "Content-ID: <pdf1@x>\n"
        "\n"
        "JVBERi0=\n"
        "--outer--\n"
        "epilogue\n");
    const TMimeMessage m = TMimeMessage::Parse(raw);
    // ASSERT and not EXPECT, because the code below reads the entries 0 to 4 and must not run on a
    // shorter list.
    ASSERT_EQ(m.Parts().size(), 5u);
    struct Expect {
        int Parent;
        TMimePartType Type;
        const char* Media;
    };
    const Expect expect[] = {
        {-1, TMimePartType::mptMultipart, "multipart/mixed"},
        {0, TMimePartType::mptMultipart, "multipart/alternative"},
        {1, TMimePartType::mptText, "text/plain"},
        {1, TMimePartType::mptText, "text/html"},
        {0, TMimePartType::mptAttachment, "application/pdf"},
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(m.Parts()[i].ParentIndex, expect[i].Parent) << i;
        EXPECT_EQ(m.Parts()[i].PartType, expect[i].Type) << i;
        EXPECT_EQ(MimeStd(m.Parts()[i].MediaType), expect[i].Media) << i;
    }
    // The line end before a delimiter belongs to the delimiter, so the text is "Hello" without a
    // break.
    EXPECT_EQ(MimeStd(m.Parts()[2].Text()), "Hello");
    EXPECT_EQ(MimeStd(m.Parts()[3].Text()), "<p>Hello you</p>");
    EXPECT_EQ(m.Parts()[4].Decoded(), QByteArray("%PDF-"));
    EXPECT_EQ(MimeStd(m.Parts()[4].FileName), "doc.pdf");
    // The angle brackets of the header are not part of the stored ID.
    EXPECT_EQ(MimeStd(m.Parts()[4].ContentID), "pdf1@x");
    // Written back unchanged it is the same bytes.
    EXPECT_EQ(m.Write(), raw);
}

TEST(MimeMessageTest, partsAddedAndRemovedKeepTheTree) {
    TMimeMessage m = TMimeMessage::Parse(MimeCrlf("Content-Type: multipart/mixed; boundary=b\n\n--b\n\nbody\n--b--\n"));
    // The returned index is valid for Parts() as well as for RemovePart(). The new part starts
    // with an empty body, which SetDecoded fills.
    const int att = m.AddPart(0, {"Content-Type: image/png"}, {});
    // The added header has no transfer encoding line, yet the part read back reports base64:
    // setting the content has to record its coding too.
    m.Parts()[size_t(att)].SetDecoded(QByteArray("\x89PNG", 4), QStringLiteral("base64"));
    const TMimeMessage back = TMimeMessage::Parse(m.Write());
    ASSERT_EQ(back.Parts().size(), 3u);
    EXPECT_EQ(back.Parts()[2].Decoded(), QByteArray("\x89PNG", 4));
    EXPECT_EQ(MimeStd(back.Parts()[2].TransferEncoding), "base64");
    m.RemovePart(att);
    EXPECT_EQ(TMimeMessage::Parse(m.Write()).Parts().size(), 2u);
}

// The body lines of a part end where its delimiter begins: blank lines
// before the delimiter belong to the body, and an empty body has no lines.
TEST(MimeMessageTest, partBodiesEndAtTheirDelimiter) {
    struct Case {
        const char* Name;
        const char* Part; // between "--b" and the next delimiter, LF line ends
        QByteArrayList Body;
        bool SameBytes; // written back unchanged
    };
    // The first newline pair ends the header line and gives the separator line, so "empty body"
    // has no lines and one more newline makes one empty line. Without a separator, "hello" is no
    // header line and starts the body; its row therefore doesn't ask for the same bytes.
    const Case cases[] = {
        {"empty body", "Content-Type: text/plain\n\n", {}, true},
        {"one empty line", "Content-Type: text/plain\n\n\n", {""}, true},
        {"trailing blank line", "Content-Type: text/plain\n\nA\n\n", {"A", ""}, true},
        {"no header", "\nA\nB\n", {"A", "B"}, true},
        {"no separator line", "Content-Type: text/plain\nhello\nworld\n", {"hello", "world"}, false},
        {"embedded message", "Content-Type: message/rfc822\n\nSubject: inner\n\nbody\n",
         {"Subject: inner", "", "body"}, true},
    };
    for (const Case& c : cases) {
        // The joined QByteArray is a temporary, but it lives until the end of the full expression,
        // so its constData() is still valid inside MimeCrlf.
        const QByteArray raw =
            MimeCrlf((QByteArray("Content-Type: multipart/mixed; boundary=b\n\n--b\n") + c.Part + "--b--\n").constData());
        const TMimeMessage m = TMimeMessage::Parse(raw);
        // A failed ASSERT leaves the whole test, so the rows after it are not run.
        ASSERT_EQ(m.Parts().size(), 2u) << c.Name;
        EXPECT_EQ(m.Parts()[1].Body, c.Body) << c.Name;
        if (c.SameBytes) EXPECT_EQ(m.Write(), raw) << c.Name;
    }
    // An embedded message is one part of its own, not read into.
    const TMimeMessage m = TMimeMessage::Parse(MimeCrlf(
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\n"
        "Content-Type: multipart/alternative; boundary=c\n\n--c\n\nx\n--c--\n--b--\n"));
    // The embedded message has a multipart of its own with boundary c, and still the list holds
    // just the root and the message part.
    ASSERT_EQ(m.Parts().size(), 2u);
    EXPECT_EQ(m.Parts()[1].PartType, TMimePartType::mptMessage);
}

// Damaged mail is read as far as it goes and never loses text.
TEST(MimeMessageTest, readsDamagedMail) {
    // Builds 100 nested multiparts that are never closed: each turn opens the boundary of the
    // level above and declares its own. For i = 1 that is "--b0" followed by boundary=b1.
    QByteArray deep = "Content-Type: multipart/mixed; boundary=b0\r\n\r\n";
    for (int i = 1; i < 100; ++i)
        deep += "--b" + QByteArray::number(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" +
                QByteArray::number(i) + "\r\n\r\n";
    deep += "innermost\r\n";
    struct Case {
        const char* Name;
        QByteArray Raw;
        size_t Parts;
        const char* LastText;
    };
    // A const char* would end at the first NUL, so the NUL rows give their length. In "nested
    // unclosed" the outer delimiter also ends the open inner multipart: root, alternative, "inner"
    // and "after" make four parts. A null LastText leaves the text unchecked.
    const Case cases[] = {
        {"no separator", "Subject: x\r\nthis is body", 1, "this is body"},
        {"bare LF", "Subject: x\n\nline1\nline2\n", 1, "line1\r\nline2"},
        {"bare CR", "Subject: x\r\rline1\rline2", 1, "line1\r\nline2"},
        {"no headers", "just text", 1, "just text"},
        {"empty header block", "\r\nbody\r\n", 1, "body"},
        {"NUL bytes", QByteArray("Subject: x\r\n\r\na\0b", 18), 1, nullptr},
        {"NUL in a header", QByteArray("Subject: a\0b\r\nFrom: x\r\n\r\nbody", 29), 1, "body"},
        {"missing boundary", "Content-Type: multipart/mixed\r\n\r\ntext", 1, "text"},
        {"boundary never used", "Content-Type: multipart/mixed; boundary=q\r\n\r\ntext", 1, "text"},
        {"unclosed", "Content-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\n\r\nA\r\n--q\r\n\r\nB", 3, "B"},
        {"nested unclosed",
         "Content-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\nContent-Type: multipart/alternative; "
         "boundary=r\r\n\r\n--r\r\n\r\ninner\r\n--q\r\n\r\nafter\r\n--q--\r\n",
         4, "after"},
        {"base64 junk", "Content-Transfer-Encoding: base64\r\n\r\nSGVs!!bG8=junk=", 1, nullptr},
        {"unknown charset", "Content-Type: text/plain; charset=x-unknown-42\r\n\r\nabc", 1, "abc"},
        {"100 levels", deep, size_t(TMimeMessage::MaxDepth) + 1, nullptr},
    };
    for (const Case& c : cases) {
        const TMimeMessage m = TMimeMessage::Parse(c.Raw);
        EXPECT_EQ(m.Parts().size(), c.Parts) << c.Name;
        if (c.LastText) EXPECT_EQ(MimeStd(m.Parts().back().Text()), c.LastText) << c.Name;
        // Nothing of the text is lost: each raw line is in the written form.
        const QByteArray written = m.Write();
        // Line ends are not compared, just the content of the lines, so this check also holds for
        // mail that came with bare LF or bare CR.
        for (const QByteArray& l : SplitRawLines(c.Raw))
            EXPECT_TRUE(written.contains(l)) << c.Name << ": " << l.constData();
    }
    // Nesting beyond MaxDepth is not parsed further. The rest stays as body lines of the deepest
    // part, where the innermost text must still be found.
    EXPECT_TRUE(TMimeMessage::Parse(deep).Parts().back().Body.join("\r\n").contains("innermost"));
}

// A registered coder is asked first; without it the iconv sets answer.
TEST(MimeMessageTest, registeredCoderIsAskedFirst) {
    // Decoding to upper case makes the coder's work visible: "abc" comes back as "ABC" through it
    // and as "abc" without it.
    struct Upper : TMimeHeaderCoder {
        bool CanHandle(const QString& CharSet) const override { return CharSet == QLatin1String("x-upper"); }
        QString Decode(const QString&, const QByteArray& Data) const override {
            return QString::fromLatin1(Data).toUpper();
        }
        QByteArray Encode(const QString&, const QString& Text) const override { return Text.toLower().toLatin1(); }
    } coder;
    // The coder is a local object registered by address, so it has to be unregistered before the
    // test ends. The checks in between are EXPECTs, which don't leave the function early; an
    // ASSERT could leave a dangling pointer behind.
    SetMimeHeaderCoder(&coder);
    EXPECT_EQ(MimeStd(DecodeHeaderWords("=?x-upper?Q?abc?=")), "ABC");
    EXPECT_EQ(MimeStd(DecodeHeaderWords("=?iso-8859-1?Q?=E4?=")), "ä");
    SetMimeHeaderCoder(nullptr);
    EXPECT_EQ(MimeStd(DecodeHeaderWords("=?x-upper?Q?abc?=")), "abc");
}

} // namespace
