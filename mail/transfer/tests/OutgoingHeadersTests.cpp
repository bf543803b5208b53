// The wire copy's header block: what is missing is added, raw 8-bit text is
// encoded, long lines are folded, and Python's email package reads the
// result as what was meant.
#include "mail/transfer/OutgoingHeaders.h"
#include "testing/OutsideJudge.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// The clock handed to every CompleteOutgoingHeaders call here, so the Date line can be compared as
// exact text. Day, hour, minute and second are all single digits, which makes the expected "04"
// and "09:05:06" prove the zero padding.
const QDateTime OutgoingNow(QDate(2027, 3, 4), QTime(9, 5, 6), Qt::UTC);

// Cuts at the first blank line and splits at LF alone, so every line but the last still ends in
// CR. A caller that measures lines has to strip it first.
QByteArrayList HeaderLines(const QByteArray& Message) {
    return Message.left(Message.indexOf("\r\n\r\n")).split('\n');
}

TEST(OutgoingHeaders, addsDateAndMessageIdOnlyWhenMissing) {
    struct Case {
        const char* Name;
        QByteArray Raw;
        int Added;
    };
    // The first case uses bare LF and must still come out with a CRLF blank line, so line ends are
    // converted too. The last has no blank line at all, so the separator itself has to be added.
    const Case cases[] = {
        {"neither", "From: a@example.test\nSubject: x\n\nbody\n", 2},
        {"both", "From: a@example.test\r\nDate: Mon, 1 Feb 2027 10:00:00 +0000\r\nMessage-ID: <1@x>\r\n\r\nb", 0},
        {"empty ones are replaced", "From: a@example.test\r\nDate: \r\nMessage-ID:\r\n\r\nb", 2},
        {"no body at all", "From: a@example.test", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TOutgoingMessage out = CompleteOutgoingHeaders(c.Raw, OutgoingNow);
        EXPECT_EQ(out.Added.size(), c.Added);
        // Date is counted only at the start of a line: after a newline, or as the very first
        // bytes, where startsWith adds 1. For the empty ones a total of 1 means the blank Date
        // line was taken out and not merely followed by a new one.
        EXPECT_EQ(out.Message.count("\nDate:") + out.Message.startsWith("Date:"), 1);
        EXPECT_EQ(out.Message.count("Message-ID:"), 1);
        EXPECT_TRUE(out.Message.contains("\r\n\r\n"));
    }
    const TOutgoingMessage out = CompleteOutgoingHeaders("From: Ann <ann@bücher.example>\n\nx", OutgoingNow);
    // Added lists whole header lines without their line end, Date before Message-ID.
    EXPECT_EQ(out.Added.at(0), "Date: 04 Mar 2027 09:05:06 +0000");
    EXPECT_TRUE(out.Added.at(1).startsWith("Message-ID: <"));
    // The identifier's domain comes from the From address, in its ASCII form: bücher.example
    // becomes xn--bcher-kva.example.
    EXPECT_TRUE(out.Added.at(1).endsWith("@xn--bcher-kva.example>"));
    // Each message its own identifier.
    EXPECT_NE(out.Added.at(1), CompleteOutgoingHeaders("From: Ann <ann@bücher.example>\n\nx", OutgoingNow).Added.at(1));
}

TEST(OutgoingHeaders, foldsAtBlanksWithinTheWidthAndLeavesTheBodyAlone) {
    // Six entries of 34 characters, plus "To: " and the last address, make 225 characters, so at
    // least three lines are needed at a width of 78.
    const QByteArray to = "To: " + QByteArray("Anna Example <anna@example.test>, ").repeated(6) + "last@example.test";
    const QByteArray body = QByteArray(300, 'b') + "\r\n";
    const TOutgoingMessage out =
        CompleteOutgoingHeaders(to + "\r\nX-Token: " + QByteArray(120, 't') + "\r\n\r\n" + body, OutgoingNow, true);
    for (QByteArray line : HeaderLines(out.Message)) {
        line.replace("\r", "");
        // A token with no blank cannot be folded; every other line fits.
        if (!line.contains(QByteArray(120, 't'))) EXPECT_LE(line.size(), 78) << line.constData();
    }
    EXPECT_TRUE(out.Message.endsWith("\r\n\r\n" + body));
    // Unfolding gives the line back.
    QByteArray unfolded = out.Message.left(out.Message.indexOf("\r\nX-Token"));
    // A fold puts CRLF before a blank that is already there and keeps the blank, so removing CRLF
    // alone must restore the line. The cut above also needs To to stay first with X-Token right
    // behind it: an added header in between would fail the comparison.
    unfolded.replace("\r\n", "");
    EXPECT_EQ(unfolded, to);
    EXPECT_EQ(FoldHeaderLine("Subject: short"), "Subject: short");
}

TEST(OutgoingHeaders, dropsBccOnTheWireAndNamesTheMailAgentOnce) {
    const QByteArray raw = "From: a@example.test\r\nBcc: x@example.test,\r\n y@example.test\r\nSubject: s\r\n\r\nb";
    const TOutgoingMessage wire = CompleteOutgoingHeaders(raw, OutgoingNow, true, "Vexa Pro  v. 1");
    EXPECT_FALSE(wire.Message.contains("Bcc"));
    EXPECT_FALSE(wire.Message.contains("y@example.test"));
    EXPECT_TRUE(wire.Message.contains("\r\nX-Mailer: Vexa Pro  v. 1\r\n"));
    // With false as the third argument Bcc stays, fold included. The agent name is not added
    // beside an X-Mailer that is already there.
    const TOutgoingMessage kept = CompleteOutgoingHeaders("X-Mailer: other\r\n" + raw, OutgoingNow, false, "Vexa Pro");
    EXPECT_TRUE(kept.Message.contains("Bcc: x@example.test,\r\n y@example.test"));
    EXPECT_EQ(kept.Message.count("X-Mailer"), 1);
}

// Python reads the encoded headers as the text they were written with.
TEST(OutgoingHeaders, rawEightBitHeadersBecomeEncodedWordsPythonReadsBack) {
    // The characters take one to three bytes in UTF-8 and the text needs several encoded words, so
    // a split in the middle of a character would show up when Python decodes it.
    const QString subject = QStringLiteral("Überweisung für März – „Rechnung“ 東京 Привет мир, eine sehr lange Betreffzeile ohne Ende");
    const QByteArray raw = "From: \"Jörg Müller\" <jorg@example.test>\r\nTo: Zoë <zoe@example.test>, Ann <ann@example.test>\r\n"
                           "Subject: " + subject.toUtf8() + "\r\nX-Note: Grüße\r\n"
                           "Content-Type: text/plain; charset=utf-8\r\n\r\nb\r\n";
    // These bytes are Latin-1 and not valid UTF-8, and no charset is declared. The literal is
    // broken before "e" because a hex escape takes every hex digit that follows, and would read
    // \xdfe.
    const QByteArray latin = "From: J\xf6rg <jorg@example.test>\r\nSubject: Gr\xfc\xdf" "e\r\n\r\nb\r\n";
    for (const QByteArray& source : {raw, latin}) {
        const TOutgoingMessage out = CompleteOutgoingHeaders(source, OutgoingNow, true);
        // The script checks the raw header block first, ASCII only and at most 78 bytes a line,
        // and then parses it. The parser tolerates broken headers and records defects, so these
        // are collected for the message and for each header. The Latin-1 source has no To, hence
        // the empty list.
        const vexatest::TJudgeResult r = vexatest::RunPythonJudge(QStringLiteral(R"PY(
import sys, json, email, email.policy
data = sys.stdin.buffer.read()
head = data.split(b"\r\n\r\n", 1)[0]
assert all(b < 128 for b in head), head
assert all(len(l) <= 78 for l in head.split(b"\r\n")), head
m = email.message_from_bytes(data, policy=email.policy.default)
problems = [repr(d) for d in m.defects] + [n for n, v in m.items() if getattr(v, "defects", ())]
print(json.dumps({"problems": problems, "subject": str(m["subject"]),
                  "from": [a.display_name for a in m["from"].addresses],
                  "to": [a.display_name + "|" + a.addr_spec for a in m["to"].addresses] if m["to"] else [],
                  "note": str(m["x-note"] or "")}, ensure_ascii=False))
)PY"), {}, out.Message);
        ASSERT_TRUE(r.Ok()) << r.Describe().toStdString() << out.Message.constData();
        const QString json = QString::fromUtf8(r.Out);
        // The comparisons are on text and rely on the blanks json.dumps puts after colons and
        // commas, and on ensure_ascii=False leaving the umlauts unescaped.
        EXPECT_TRUE(json.contains(QStringLiteral("\"problems\": []"))) << json.toStdString();
        if (source == raw) {
            EXPECT_TRUE(json.contains(QStringLiteral("\"subject\": \"") + subject + u'"')) << json.toStdString();
            EXPECT_TRUE(json.contains(QStringLiteral("[\"Jörg Müller\"]"))) << json.toStdString();
            EXPECT_TRUE(json.contains(QStringLiteral("[\"Zoë|zoe@example.test\", \"Ann|ann@example.test\"]")))
                << json.toStdString();
            EXPECT_TRUE(json.contains(QStringLiteral("\"note\": \"Grüße\""))) << json.toStdString();
        } else {
            EXPECT_TRUE(json.contains(QStringLiteral("\"subject\": \"Grüße\""))) << json.toStdString();
            EXPECT_TRUE(json.contains(QStringLiteral("[\"Jörg\"]"))) << json.toStdString();
        }
    }
}

} // namespace
