// The clipboard on the offscreen platform: text and raw formats round trip,
// EmptyFirst keeps or drops what this program put there, and HTML from
// browsers and word processors comes back as the fragment to import.

#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Puts data on the clipboard past the program's own functions, so that it counts as another
// program's. The clipboard takes ownership of the QMimeData, so it is not deleted here.
void PutForeign(const QString& format, const QByteArray& data) {
    auto* mime = new QMimeData;
    mime->setData(format, data);
    QGuiApplication::clipboard()->setMimeData(mime);
}

// The Windows HTML clipboard format with correct byte offsets.
QByteArray WithHeader(const QByteArray& before, const QByteArray& fragment, const QByteArray& after) {
    const QByteArray pattern =
        "Version:0.9\r\nStartHTML:%1\r\nEndHTML:%2\r\nStartFragment:%3\r\nEndFragment:%4\r\n";
    // Each number is padded to ten digits, so the header has the same length whatever the offsets
    // are. That is why it can be measured with zeros first and then filled in.
    const auto header = [&](qsizetype a, qsizetype b, qsizetype c, qsizetype d) {
        return QString::fromLatin1(pattern)
            .arg(a, 10, 10, QLatin1Char('0'))
            .arg(b, 10, 10, QLatin1Char('0'))
            .arg(c, 10, 10, QLatin1Char('0'))
            .arg(d, 10, 10, QLatin1Char('0'))
            .toLatin1();
    };
    // The header comes to 105 bytes. With "<html><body>" before it, "<i>Grüße</i>" starts at 105 +
    // 12 = 117 and ends at 131, because its 12 characters take 14 bytes in UTF-8.
    const qsizetype size = header(0, 0, 0, 0).size();
    const qsizetype start = size + before.size();
    const qsizetype end = start + fragment.size();
    return header(size, end + after.size(), start, end) + before + fragment + after;
}

} // namespace

TEST(ClipboardTest, textAndStreamsRoundTripAndEmptyFirstDecidesWhatStays) {
    ASSERT_TRUE(SetClipboardText(QStringLiteral("Grüße 😀"), true));
    EXPECT_EQ(GetClipboardText(), QStringLiteral("Grüße 😀"));

    QBuffer link;
    link.open(QIODevice::ReadWrite);
    link.write("vexa://item/42");
    // The stream is put whole, whatever its position.
    ASSERT_TRUE(PutClipboardStream(link, CF_VexaLink, false));
    EXPECT_EQ(GetClipboardText(), QStringLiteral("Grüße 😀")) << "added beside our text";

    QBuffer read;
    read.open(QIODevice::ReadWrite);
    // Leaves the position behind the prefix. The stream from the clipboard is expected after it,
    // with the position then set back to 0, so readAll() returns both parts.
    read.write("prefix:");
    ASSERT_TRUE(GetClipboardStream(read, CF_VexaLink));
    EXPECT_EQ(read.pos(), 0);
    EXPECT_EQ(read.readAll(), QByteArray("prefix:vexa://item/42"));

    // EmptyFirst drops the rest.
    ASSERT_TRUE(SetClipboardText(QStringLiteral("only"), true));
    QBuffer again;
    again.open(QIODevice::ReadWrite);
    again.write("unchanged");
    // The link went with the earlier contents, so the read fails, and a failed read must leave the
    // caller's buffer as it was.
    EXPECT_FALSE(GetClipboardStream(again, CF_VexaLink));
    EXPECT_EQ(again.data(), QByteArray("unchanged"));

    // Another program's data is never merged into ours.
    PutForeign(CF_RTF, "{\\rtf1 foreign}");
    // Asks to keep what is there, but the RTF was not put by this program, so the text replaces it
    // all the same.
    ASSERT_TRUE(SetClipboardText(QStringLiteral("ours"), false));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(CF_RTF));

    EXPECT_TRUE(ClearClipboard());
    EXPECT_EQ(GetClipboardText(), QString());
    EXPECT_EQ(GetClipboardHTML(), QString());
}

TEST(ClipboardTest, otherThreadsGetNoClipboardInsteadOfACrash) {
    // Both variables start with values the checks below reject, so a call that left them alone
    // would be noticed.
    bool put = true;
    QString text = QStringLiteral("x");
    std::thread worker([&] {
        put = SetClipboardText(QStringLiteral("from a thread"), true);
        text = GetClipboardText();
    });
    // After the join the worker has finished, so both variables can be read without a lock.
    worker.join();
    EXPECT_FALSE(put);
    EXPECT_EQ(text, QString());
}

TEST(ClipboardTest, htmlFragmentByOffsetsMarkersOrWhole) {
    // What names the row in a failure message, Data holds the raw bytes as another program would
    // offer them, and Expected is the fragment after tidying.
    struct Case {
        const char* What;
        QByteArray Data;
        QString Expected;
    } cases[] = {
        {"header offsets",
         WithHeader("<html><body><!--StartFragment-->", "<b>bold</b> text",
                    "<!--EndFragment--></body></html>"),
         "<b>bold</b> text"},
        {"offsets count bytes of UTF-8", WithHeader("<html><body>", "<i>Grüße</i>", "</body></html>"),
         "<i>Grüße</i>"},
        {"header without offsets", "Version:0.9\r\nStartHTML:0000000105\r\n<html><b>x</b></html>", ""},
        {"impossible offsets", "Version:0.9\r\nStartFragment:90\r\nEndFragment:10\r\n<b>x</b>", ""},
        {"offsets past the end", "Version:0.9\r\nStartFragment:50\r\nEndFragment:99999\r\n<b>x</b>", ""},
        {"offsets that are no number", "Version:0.9\r\nStartFragment:abc\r\nEndFragment:20\r\n<b>x</b>", ""},
        {"markers without header",
         "<meta "
         "charset=\"utf-8\"><html><body><!--StartFragment--><p>para</p><!--EndFragment--></body></html>",
         "<p>para</p>"},
        {"plain HTML of this platform", "<meta charset='utf-8'><span>all of it</span>",
         "<meta charset='utf-8'><span>all of it</span>"},
        {"table rows are wrapped", "<tr><td>1</td></tr><TR><td>2</td></TR>",
         "<table><tr><td>1</td></tr><TR><td>2</td></TR></table>"},
        {"rows inside a table stay", "<TABLE><tr><td>1</td></tr></TABLE>",
         "<TABLE><tr><td>1</td></tr></TABLE>"},
        {"line breaks and blanks", "<p>a\r\nb\nc</p>   <P class=x>d  </p>",
         "<p>a b c</p> <p class=x>d </p>"}, // " <p " first, blanks after
        {"paragraph after a blank", "x <p align=left>y", "x<p align=left>y"},
        {"tab entity", "a&09;b", "a&nbsp;&nbsp;&nbsp;&nbsp;b"},
        {"empty", "", ""},
    };
    // Each row runs twice, first on the bytes alone and then through the real clipboard as
    // text/html, so the two ways in cannot drift apart.
    for (const Case& c : cases) {
        EXPECT_EQ(ClipboardHTMLFragment(c.Data), c.Expected) << c.What;
        PutForeign(QStringLiteral("text/html"), c.Data);
        EXPECT_EQ(GetClipboardHTML(), c.Expected) << c.What << " (from the clipboard)";
    }
}

TEST(ClipboardTest, htmlInUTF16ByMarkOrNulBytes) {
    const QString html = QStringLiteral("<html><!--StartFragment--><b>Grüße</b><!--EndFragment--></html>");
    // These encoders write no byte order mark by default, so the first two checks put one in front
    // by hand.
    QStringEncoder little(QStringEncoder::Utf16LE), big(QStringEncoder::Utf16BE);
    const QByteArray le = little(html);
    const QByteArray be = big(html);
    EXPECT_EQ(ClipboardHTMLFragment(QByteArray("\xFF\xFE", 2) + le), QStringLiteral("<b>Grüße</b>"));
    EXPECT_EQ(ClipboardHTMLFragment(QByteArray("\xFE\xFF", 2) + be), QStringLiteral("<b>Grüße</b>"));
    // Without a mark the order has to come from where the NUL bytes stand: "<" is 3C 00 in little
    // endian and 00 3C in big endian. This input also ends in a two-byte terminator that must not
    // show in the result.
    EXPECT_EQ(ClipboardHTMLFragment(le + QByteArray(2, '\0')), QStringLiteral("<b>Grüße</b>"));
    EXPECT_EQ(ClipboardHTMLFragment(be), QStringLiteral("<b>Grüße</b>"));
}

TEST(ClipboardTest, oddAndHugeDataNeverCrash) {
    QByteArray noise;
    for (int i = 0; i < 1 << 20; ++i)
        noise.append(char((i * 7919) & 0xFF));
    EXPECT_NO_FATAL_FAILURE(ClipboardHTMLFragment(noise));
    EXPECT_NO_FATAL_FAILURE(ClipboardHTMLFragment(QByteArray(1, '\0')));
    // A little-endian mark followed by a single byte, which is half a UTF-16 unit.
    EXPECT_NO_FATAL_FAILURE(ClipboardHTMLFragment(QByteArray("\xFF\xFE\x00", 3)));
    EXPECT_EQ(ClipboardHTMLFragment("Version:1\r\nStartFragment:-5\r\nEndFragment:3\r\n"), QString());
    // The fragment is 8388608 bytes of plain ASCII, so its length in characters must be the same
    // number.
    const QByteArray big = "<!--StartFragment-->" + QByteArray(8 << 20, 'x') + "<!--EndFragment-->";
    EXPECT_EQ(ClipboardHTMLFragment(big).size(), 8 << 20);
}
