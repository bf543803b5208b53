// A note page's body to Markdown and a client's Markdown to a page, in
// hidden editors on the user-interface thread; the link and data: image
// rules the client's Markdown goes through.
#include "ai/server/AIToolErrors.h"
#include "ai/server/tools/AINoteBody.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVText.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(AINoteLinkTarget, keptRebuiltOrRefused) {
    const struct {
        const char* In;
        const char* Db;
        const char* Out;
    } Cases[] = {
        {"https://example.invalid/a?b=1", "Home", "https://example.invalid/a?b=1"},
        {"HTTP://x", "Home", "HTTP://x"},
        {"http://", "Home", ""},
        {"mailto:a@b.invalid", "Home", "mailto:a@b.invalid"},
        {"mailto:a@b.invalid?subject=Hi&body=x&CC=c@d.invalid&=&bcc", "Home",
         "mailto:a@b.invalid?subject=Hi&body=x&CC=c@d.invalid&=&bcc"},
        {"mailto:a@b.invalid?subject=Hi&attach=/etc/passwd", "Home", ""},
        {"mailto:", "Home", ""},
        {"vexa://notes/12/5", "Home", "vexa://Home/notes/12/5"},
        {"VEXA://Notes/12/5/3", "My DB", "vexa://My DB/notes/12/5/3"},
        {"vexa://contacts/7", "Home", "vexa://Home/contacts/7"},
        {"vexa://todos/1", "Home", "vexa://Home/todos/1"},
        {"vexa://passwords/9", "Home", "vexa://Home/passwords/9"},
        // A database name of its own, too many ids, an unknown module.
        {"vexa://Other/notes/12", "Home", ""},
        {"vexa://notes/1/2/3/4", "Home", ""},
        {"vexa://contacts/1/2", "Home", ""},
        {"vexa://calendar/5", "Home", ""},
        {"vexa://notes", "Home", ""},
        {"vexa://notes/", "Home", ""},
        {"vexa://notes/0", "Home", ""},
        {"vexa://notes/012", "Home", ""},
        {"vexa://notes/-3", "Home", ""},
        {"vexa://notes/12", "", ""},
        // Controls, quotes, backslashes and direction marks anywhere.
        {"https://x.invalid/\x01", "Home", ""},
        {"https://x.invalid/\"onclick", "Home", ""},
        {"https://x.invalid\\a", "Home", ""},
        {"https://x.invalid/\xE2\x80\xAE" "gpj.exe", "Home", ""},
        {"https://x.invalid/\xE2\x80\x8B", "Home", ""},
        {"https://x.invalid/\xEF\xBB\xBF", "Home", ""},
        {"https://x.invalid/\xC2\x85", "Home", ""},
        {"javascript:alert(1)", "Home", ""},
        {"file:///etc/passwd", "Home", ""},
        {"ftp://x.invalid", "Home", ""},
        {"", "Home", ""},
    };
    // The rows are decoded as UTF-8 because some spell a character byte by byte: E2 80 AE has to
    // arrive as the one direction mark U+202E, not as three separate characters.
    for (const auto& C : Cases)
        EXPECT_EQ(FilterLinkTarget(QString::fromUtf8(C.In), QString::fromUtf8(C.Db)), QString::fromUtf8(C.Out)) << C.In;
}

namespace {

// An image nested Levels deep: each level's alt text holds the next.
QString NestedDataImage(int Levels) {
    // Built from the inside out: one level gives "![x](data:image/png;base64,AA)", and the next
    // puts all of that into its own alt text. Stripping every level therefore leaves just "x".
    QString S = QStringLiteral("x");
    for (int I = 0; I < Levels; ++I) S = QStringLiteral("![") + S + QStringLiteral("](data:image/png;base64,AA)");
    return S;
}

// Gives the error as its code, a blank and its message, or an empty string when nothing is thrown.
// The stripped text itself is dropped.
QString StripError(const QString& Markdown) {
    try {
        StripDataImages(Markdown);
    } catch (const EAIToolError& E) {
        return E.Code() + u' ' + E.Message();
    }
    return QString();
}

} // namespace

// The whole image goes, with its angle brackets and title, and the alt text stays exactly as
// written, escapes included: "a \\] b" keeps its backslash. An empty alt text leaves nothing
// behind, and one with a line break in it isn't matched, so that image stays.
TEST(AINoteDataImages, strippedToTheirAltText) {
    const struct {
        const char* In;
        const char* Out;
    } Cases[] = {
        {"a ![logo](data:image/png;base64,iVBO) b", "a logo b"},
        {"![logo]( <data:image/png;base64,iV BO> )", "logo"},
        {"![logo](data:image/png;base64,AA \"the title\")", "logo"},
        {"![logo](data:image/png;base64,AA 'the title')", "logo"},
        {"![logo](data:image/png;base64,AA (the title))", "logo"},
        {"![a \\] b](data:x)", "a \\] b"},
        {"![](data:x)", ""},
        // Other targets, other cases and reference-style images stay for
        // the scan to judge.
        {"![logo](https://x.invalid/a.png)", "![logo](https://x.invalid/a.png)"},
        {"![logo](DATA:image/png;base64,AA)", "![logo](DATA:image/png;base64,AA)"},
        {"![logo][r]\n\n[r]: data:image/png;base64,AA", "![logo][r]\n\n[r]: data:image/png;base64,AA"},
        {"no images, data: only", "no images, data: only"},
        {"![two\nlines](data:x)", "![two\nlines](data:x)"},
    };
    for (const auto& C : Cases) EXPECT_EQ(StripDataImages(QString::fromUtf8(C.In)), QString::fromUtf8(C.Out)) << C.In;

    // Eight levels are the most that are taken. At nine the whole body is refused rather than
    // returned half stripped.
    EXPECT_EQ(StripDataImages(NestedDataImage(8)), "x");
    EXPECT_EQ(StripError(NestedDataImage(8)), "");
    EXPECT_EQ(StripError(NestedDataImage(9)), "invalid_params Invalid parameters: body nests data: images too deeply.");
}

// The scan goes by Markdown structure, not by a search for "data:". It finds images in quotes,
// tables and reference style and in any letter case, but passes over code and ordinary links. The
// first two rows are forms that StripDataImages leaves as they are, so the two steps work as a
// pair.
TEST(AINoteDataImages, theScanFindsWhatTheReaderWouldShow) {
    const struct {
        const char* In;
        bool Found;
    } Cases[] = {
        {"![logo][r]\n\n[r]: data:image/png;base64,AA", true},
        {"![logo](DATA:image/png;base64,AA)", true},
        {"> quoted ![a](data:image/png;base64,AA)", true},
        {"| a |\n|---|\n| ![i](Data:x) |", true},
        {"![logo](https://x.invalid/a.png)", false},
        {"`![logo](data:x)` in code", false},
        {"[a link](data:text/html,x)", false},
    };
    for (const auto& C : Cases) {
        // A new scan for each row, so that a find in one can't carry over to the next.
        TAIDataImageScan Scan;
        Scan.Scan(QByteArray(C.In));
        EXPECT_EQ(Scan.Found(), C.Found) << C.In;
    }
}

namespace {

// The conversions need a main form to be set, and a bare QWidget does for that. Tests that want it
// gone set it to null themselves. The helpers build page bodies and take RTF results apart into
// items.
class AINoteBodyTest : public ::testing::Test {
protected:
    void SetUp() override { SetMainForm(&Main); }
    // Runs before the fixture and its Main are destroyed, so the program isn't left with a pointer
    // to a dead widget.
    void TearDown() override { SetMainForm(nullptr); }

    // Encodes a small image in memory, so that the picture holds real PNG bytes and the tests need
    // no file on disk.
    static QByteArray Png() {
        QImage Img(8, 8, QImage::Format_ARGB32);
        Img.fill(Qt::red);
        QByteArray Data;
        QBuffer B(&Data);
        B.open(QIODevice::WriteOnly);
        Img.save(&B, "PNG");
        return Data;
    }
    static TRVItemData Text(const QString& S) {
        TRVItemData It;
        It.Text = S;
        return It;
    }
    // A page in the native format: a line of text with a picture, and a
    // checked check box before a second line.
    static QByteArray NativePage() {
        // The items set no style numbers of their own, so the content gets one default text style
        // and one default paragraph style for them to use.
        TRVContent C;
        C.Style.TextStyles.emplace_back();
        C.Style.ParaStyles.emplace_back();
        TRVBlockData First;
        First.Para.Items.push_back(Text(QStringLiteral("Look here ")));
        TRVItemData Pic;
        Pic.Kind = rvikPicture;
        Pic.Picture.Data = Png();
        First.Para.Items.push_back(Pic);
        TRVBlockData Second;
        Second.Para.Items.push_back(CheckBoxItemData(true, 0));
        Second.Para.Items.push_back(Text(QStringLiteral("Buy milk")));
        C.Body = {First, Second};
        return RVSaveNative(C);
    }
    // The items of an RTF body as the note editor sees them, check boxes tagged.
    static std::vector<TRVItemData> EditorItems(const QByteArray& Rtf) {
        // Goes through a real editor because RefreshCheckBoxes works on one. It has to run between
        // loading and copying, so that the copied items carry the tags the round trip compares
        // with CheckBoxChecked.
        TRichViewEdit E;
        EXPECT_TRUE(E.LoadRTF(Rtf));
        RefreshCheckBoxes(&E, true, true, nullptr, false);
        std::vector<TRVItemData> Out;
        for (const TRVBlockData& B : E.RVData().ToContent().Body)
            for (const TRVItemData& It : B.Para.Items) Out.push_back(It);
        return Out;
    }
    // The items of an RTF body's paragraphs, in order.
    static std::vector<TRVItemData> Items(const QByteArray& Rtf, TRVStyle* Style = nullptr) {
        // Parses without an editor. An item's style number is an index into the styles of this
        // very content, so a caller that wants to know about links has to take Style along with
        // the items.
        TRVContent C;
        EXPECT_TRUE(RVLoadRtf(Rtf, C));
        std::vector<TRVItemData> Out;
        for (const TRVBlockData& B : C.Body)
            for (const TRVItemData& It : B.Para.Items) Out.push_back(It);
        if (Style) *Style = C.Style;
        return Out;
    }

    QWidget Main;
};

} // namespace

TEST_F(AINoteBodyTest, aPageWithPictureAndCheckBoxToMarkdownAndBack) {
    const QString Markdown = NoteBodyToMarkdown(NativePage(), QStringLiteral("Look here\r\nBuy milk"));
    EXPECT_TRUE(Markdown.contains("Look here ![Image](<>)")) << Markdown.toStdString();
    EXPECT_TRUE(Markdown.contains("[X] Buy milk")) << Markdown.toStdString();
    EXPECT_FALSE(Markdown.contains("base64")) << Markdown.toStdString();

    QByteArray Rtf;
    QString Plain;
    NoteBodyFromMarkdown(Markdown, QStringLiteral("Home"), Rtf, Plain);
    EXPECT_TRUE(Plain.contains("Look here")) << Plain.toStdString();
    EXPECT_TRUE(Plain.contains("Buy milk")) << Plain.toStdString();
    // The task marker is a check box again; the placeholder image is no picture.
    bool Box = false, Picture = false;
    // A check box carries a tag, so a picture item counts as a picture only if its tag is empty.
    // Otherwise the restored box could be mistaken for the image.
    for (const TRVItemData& It : EditorItems(Rtf)) {
        Box = Box || It.Tag == CheckBoxChecked;
        Picture = Picture || (It.Kind == rvikPicture && It.Tag.isEmpty());
    }
    EXPECT_TRUE(Box);
    EXPECT_FALSE(Picture);
}

TEST_F(AINoteBodyTest, thePlainTextStandsInForMissingOrUnreadableFormatting) {
    // The plain text steps in for an empty body, for a single byte and for a native stream that
    // can't be read. That stream is given with its length because it has a zero byte in the
    // middle, where a plain C string would end.
    const struct {
        QByteArray Body;
        const char* Plain;
        const char* Markdown;
    } Cases[] = {
        {QByteArray(), "Only words", "Only words"},
        {QByteArray("x"), "One byte is no body", "One byte is no body"},
        // A stream of some other program's native format: its bytes are no text.
        {QByteArray("-8\x01\x02\x00garbage{bytes}", 20), "The real text", "The real text"},
        {QByteArray(), "", ""},
    };
    for (const auto& C : Cases) {
        const QString Markdown = NoteBodyToMarkdown(C.Body, QString::fromUtf8(C.Plain)).trimmed();
        EXPECT_EQ(Markdown, QString::fromUtf8(C.Markdown)) << C.Plain;
    }
}

TEST_F(AINoteBodyTest, anRtfPageIsReadAsRtf) {
    // The plain text differs from the RTF on purpose: "ignored" in the result would mean that the
    // readable formatting had been passed over.
    const QString Markdown =
        NoteBodyToMarkdown(QByteArray("{\\rtf1\\ansi {\\b Bold} words\\par}"), QStringLiteral("ignored")).trimmed();
    EXPECT_EQ(Markdown, "**Bold** words");
}

TEST_F(AINoteBodyTest, linksOfTheBodyAreCheckedAndBoundToTheDatabase) {
    // Three of the eight links survive: page, ask and web. The others fail by a database name of
    // their own, four ids, an unknown module, a mail field that isn't accepted and a script
    // scheme.
    const QString Markdown = QStringLiteral(
        "[page](vexa://notes/12/5) [named](vexa://Other/notes/12) [four](vexa://notes/1/2/3/4) "
        "[cal](vexa://calendar/5) [ask](mailto:a@b.invalid?subject=Hi) [odd](mailto:a@b.invalid?x=1) "
        "[js](javascript:alert(1)) [web](https://x.invalid/)");
    QByteArray Rtf;
    QString Plain;
    NoteBodyFromMarkdown(Markdown, QStringLiteral("Home"), Rtf, Plain);
    TRVStyle Style;
    QStringList Links, PlainTexts;
    for (const TRVItemData& It : Items(Rtf, &Style)) {
        if (It.Kind != rvikText || It.Text.trimmed().isEmpty()) continue;
        // Whether a text is a link is kept in its text style, not in the item; the item's Tag
        // holds the target. ValidTextNo turns the item's style number into one that can index the
        // list.
        const bool Jump = Style.TextStyles[size_t(Style.ValidTextNo(It.StyleNo))].Jump;
        if (Jump)
            Links << It.Text + u'=' + It.Tag;
        else
            PlainTexts << It.Text.trimmed();
    }
    EXPECT_EQ(Links, (QStringList{"page=vexa://Home/notes/12/5", "ask=mailto:a@b.invalid?subject=Hi",
                                  "web=https://x.invalid/"}));
    // A refused link loses its target but not its words, so the reader of the note still sees the
    // text.
    for (const char* Dropped : {"named", "four", "cal", "odd", "js"})
        EXPECT_TRUE(PlainTexts.join(u' ').contains(QLatin1String(Dropped))) << Dropped;
    EXPECT_TRUE(Plain.contains("named")) << Plain.toStdString();
}

TEST_F(AINoteBodyTest, dataImagesAreStrippedOrRefused) {
    QByteArray Rtf;
    QString Plain;
    // A real picture given inline is cut down to its alt text before the conversion, so the page
    // gets the words and no picture item.
    NoteBodyFromMarkdown(QStringLiteral("Logo: ![the logo](data:image/png;base64,%1)")
                             .arg(QString::fromLatin1(Png().toBase64())),
                         QStringLiteral("Home"), Rtf, Plain);
    EXPECT_EQ(Plain.trimmed(), "Logo: the logo");
    for (const TRVItemData& It : Items(Rtf)) EXPECT_NE(It.Kind, rvikPicture);

    // Stripping leaves both of these forms alone, so it is the scan that finds them, and the whole
    // body is refused instead of being stored without its image.
    for (const char* Body : {"![logo][r]\n\n[r]: data:image/png;base64,AA", "![logo](DATA:image/png;base64,AA)"}) {
        QString Error;
        try {
            NoteBodyFromMarkdown(QString::fromUtf8(Body), QStringLiteral("Home"), Rtf, Plain);
        } catch (const EAIToolError& E) {
            Error = E.Code() + u' ' + E.Message();
        }
        EXPECT_EQ(Error, "invalid_params Invalid parameters: body has an image given as a data: URL; leave it out.") << Body;
    }
}

TEST_F(AINoteBodyTest, anEmptyBodyGivesNothingAndConvertsNothing) {
    // Both start with old content, to show that an empty body clears them and doesn't just leave
    // them untouched.
    QByteArray Rtf = "old";
    QString Plain = QStringLiteral("old");
    // Not even the main form is asked for.
    SetMainForm(nullptr);
    // A body of nothing but white space counts as empty and returns before the main form is looked
    // up. With a real body the missing form would throw EAIToolStopped, as the next test shows.
    AINoteBodyFromMarkdown(nullptr, QStringLiteral(" \n\t "), QStringLiteral("Home"), Rtf, Plain);
    EXPECT_TRUE(Rtf.isEmpty());
    EXPECT_TRUE(Plain.isEmpty());
}

TEST_F(AINoteBodyTest, theConversionStopsWhenTheMainFormGoes) {
    // Both directions throw EAIToolStopped, a type of its own, so a closing program can be told
    // apart from bad input.
    SetMainForm(nullptr);
    EXPECT_THROW(NoteBodyToMarkdown(QByteArray(), QStringLiteral("x")), EAIToolStopped);
    QByteArray Rtf;
    QString Plain;
    EXPECT_THROW(NoteBodyFromMarkdown(QStringLiteral("x"), QStringLiteral("Home"), Rtf, Plain), EAIToolStopped);
}

TEST_F(AINoteBodyTest, aWorkerHandsTheConversionToTheMainThread) {
    // Called directly on another thread the conversion refuses; through the
    // main-thread job it runs there.
    std::string Direct;
    // The exception is caught inside the thread because one that leaves a std::thread ends the
    // whole program. The join comes before Direct is read.
    std::thread([&] {
        try {
            NoteBodyToMarkdown(QByteArray(), QStringLiteral("x"));
        } catch (const EAINoteBody& E) {
            Direct = E.Message().toStdString();
        }
    }).join();
    EXPECT_EQ(Direct, "The note body conversion runs in the main thread only.");

    // The main thread has to go on handling events until Done is set, because the worker's job
    // runs there. Joining at once would leave each thread waiting for the other.
    std::atomic<bool> Done{false};
    QString Markdown;
    std::thread Worker([&] {
        Markdown = AINoteBodyToMarkdown(nullptr, QByteArray(), QStringLiteral("From the worker"));
        Done = true;
    });
    while (!Done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // After the join the worker has finished with Markdown, so it can be read here without a lock.
    Worker.join();
    EXPECT_EQ(Markdown.trimmed(), "From the worker");
}
