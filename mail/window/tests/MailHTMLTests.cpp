// The mail HTML clean-up, the remote-picture policy, the address display
// forms and the contact services, on the embedded database where they read
// contacts.

#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/window/MailHTML.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "testing/WaitBounds.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>
#include <thread>

using namespace vexatest;

namespace {

// The tests compare cleaned mail with this text character by character, so the double spaces and
// the missing space before a.vexa-variable count. A change to the block that CleanMailHTML inserts
// has to be repeated here and in LightBlock.
const QString Block = QStringLiteral(
    "<style>  .toggle-image.fit { width: initial; height: auto; max-width: 100%; }  .toggle-image.full { width: "
    "auto; height: auto; max-width: none; }  mark { color-scheme: only light !important; }a.vexa-variable { color: "
    "inherit; text-decoration: none; border-bottom: 1px dashed #808080; cursor: default; }</style>");
// Same rules as Block plus one for html and body, which sits between the mark rule and the
// a.vexa-variable rule.
const QString LightBlock = QStringLiteral(
    "<style>  .toggle-image.fit { width: initial; height: auto; max-width: 100%; }  .toggle-image.full { width: "
    "auto; height: auto; max-width: none; }  mark { color-scheme: only light !important; }  html, body { "
    "background-color: white !important; color: black !important; }a.vexa-variable { color: inherit; "
    "text-decoration: none; border-bottom: 1px dashed #808080; cursor: default; }</style>");

// "{S}" stands for the style block.
QString WithBlock(QString Text, bool Light = false) {
    // Text is a copy, so the caller's string stays as it was. A text without "{S}" comes back
    // unchanged, which the case "the block is added once" uses to expect no second block.
    return Text.replace(QStringLiteral("{S}"), Light ? LightBlock : Block);
}

// Hide and Light go into the call, Hidden is the flag expected back. Hidden is true only if this
// very call disabled a source: a picture that already carries the prefix gives false even with
// Hide set.
struct TCleanCase {
    const char* Name;
    QString Input;
    bool Hide;
    bool Light;
    QString Expected;
    bool Hidden;
};

} // namespace

TEST(CleanMailHTML, cleansEachKindOfInputAsATable) {
    // The tracking host outlives a single call, so it is emptied here. With no host set, the pixel
    // on t.example.org in the table must go whatever its host is.
    SetMailTrackingHost(QString());
    const TCleanCase cases[] = {
        {"scripts of any case go, with their content", QStringLiteral("<p>a</p><SCRIPT type=\"x\">alert(1)</Script><p>b</p><script>\n1\n</script>"),
         false, false, QStringLiteral("{S}<p>a</p><p>b</p>"), false},
        {"an unclosed script stays", QStringLiteral("<p>a</p><script>x"), false, false,
         QStringLiteral("{S}<p>a</p><script>x"), false},
        {"the tracking pixel goes", QStringLiteral("x<img width=1 src=\"http://t.example.org/ae.edm.edm_open?tracelog=9\">y"),
         true, false, QStringLiteral("{S}xy"), false},
        {"compatibility meta tag, block before the head's end",
         QStringLiteral("<html><head><META http-equiv='X-UA-Compatible' content=\"IE=edge\"><title>t</title></head><body>x</body></html>"),
         false, false, QStringLiteral("<html><head><title>t</title>{S}</head><body>x</body></html>"), false},
        {"other meta tags stay", QStringLiteral("<meta charset=\"utf-8\">x"), false, false,
         QStringLiteral("{S}<meta charset=\"utf-8\">x"), false},
        {"base target and link targets go",
         QStringLiteral("<base target=\"_blank\"><a href=\"u\" target=_blank>l</a><A HREF='v' TARGET='_top' class=c>m</A>"),
         false, false, QStringLiteral("{S}<a href=\"u\">l</a><A HREF='v' class=c>m</A>"), false},
        {"upper-case tag and attribute, single quotes kept",
         QStringLiteral("<IMG SRC='https://pics.example.org/a.png' alt=1>"), true, false,
         QStringLiteral("{S}<IMG src='about:disabled_https://pics.example.org/a.png' alt=1>"), true},
        {"an unquoted source stays", QStringLiteral("<img src=http://pics.example.org/a.png>"), true, false,
         QStringLiteral("{S}<img src=http://pics.example.org/a.png>"), false},
        {"content, data and relative sources stay",
         QStringLiteral("<img src=\"cid:part1\"><img src=\"data:image/png;base64,AA\"><img src=\"a.png\">"), true,
         false, QStringLiteral("{S}<img src=\"cid:part1\"><img src=\"data:image/png;base64,AA\"><img src=\"a.png\">"),
         false},
        {"a disabled source is restored when showing",
         QStringLiteral("<img src=\"about:disabled_http://pics.example.org/a.png\">"), false, false,
         QStringLiteral("{S}<img src=\"http://pics.example.org/a.png\">"), false},
        {"a disabled source gets no second prefix",
         QStringLiteral("<img src=\"about:disabled_http://pics.example.org/a.png\">"), true, false,
         QStringLiteral("{S}<img src=\"about:disabled_http://pics.example.org/a.png\">"), false},
        {"the block is added once",
         QStringLiteral("<style>.toggle-image.fit{}</style><img src=\"http://pics.example.org/a.png\">"), true, false,
         QStringLiteral("<style>.toggle-image.fit{}</style><img src=\"about:disabled_http://pics.example.org/a.png\">"),
         true},
        {"a lower-case body gets a head", QStringLiteral("<html><body class=a>x</body></html>"), false, true,
         QStringLiteral("<html><head>{S}</head><body class=a>x</body></html>"), false},
        {"a body written only in upper case gets the block first", QStringLiteral("<HTML><BODY>x</BODY></HTML>"),
         false, false, QStringLiteral("{S}<HTML><BODY>x</BODY></HTML>"), false},
        {"editability attributes go",
         QStringLiteral("<div contentEditable=\"true\">x</div><p CONTENTEDITABLE=\"false\">y</p><i contenteditable>"),
         false, false, QStringLiteral("{S}<div >x</div><p >y</p><i contenteditable>"), false},
    };
    for (const TCleanCase& c : cases) {
        // The flag starts as the opposite of what is expected, so a call that forgets to write it
        // fails. A case expecting false starts with true.
        bool hidden = !c.Hidden;
        EXPECT_EQ(CleanMailHTML(c.Input, c.Hide, hidden, c.Light), WithBlock(c.Expected, c.Light)) << c.Name;
        EXPECT_EQ(hidden, c.Hidden) << c.Name;
    }
}

TEST(CleanMailHTML, emptyInputKeepsTheCallersFlag) {
    // Non-empty input overwrites the flag, but empty input must leave it alone, so both start
    // values are tried. Hide and Light are on, and still no style block may appear in the result.
    for (const bool flag : {false, true}) {
        bool hidden = flag;
        EXPECT_TRUE(CleanMailHTML(QString(), true, hidden, true).isEmpty());
        EXPECT_EQ(hidden, flag);
    }
}

TEST(CleanMailHTML, cleaningAgainRestoresOrKeepsTheDisabledSources) {
    // The second source has an upper-case scheme and single quotes and still counts as remote; the
    // cid source does not. That makes two disabled sources out of three pictures.
    const QString html = QStringLiteral("<html><head></head><body><img src=\"http://pics.example.org/a.png\">"
                                        "<img src='HTTPS://pics.example.org/b.png'><img src=\"cid:c\"></body></html>");
    bool hidden = false;
    const QString blocked = CleanMailHTML(html, true, hidden, false);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(blocked.count(QStringLiteral("about:disabled_")), 2);
    // A second blocking pass must change nothing at all: no prefix in front of a prefix and no
    // second style block.
    EXPECT_EQ(CleanMailHTML(blocked, true, hidden, false), blocked);
    EXPECT_FALSE(hidden); // nothing more was disabled
    const QString shown = CleanMailHTML(blocked, false, hidden, false);
    EXPECT_FALSE(shown.contains(QStringLiteral("about:disabled_")));
    // Blocking first and showing later must give the same text as showing at once, so no trace of
    // the blocked state may remain in the mark-up.
    EXPECT_EQ(shown, CleanMailHTML(html, false, hidden, false));
}

TEST(CleanMailHTML, aTrackingPixelOfAnotherHostStaysWhenAHostIsSet) {
    SetMailTrackingHost(QStringLiteral("track.example.org"));
    const QString other = QStringLiteral("<img src=\"cid:x\" data-a=\"other.example.org/ae.edm.edm_open?tracelog=1\">");
    // The host stands in upper case here while the host set above is in lower case, so the
    // comparison has to ignore case.
    const QString own = QStringLiteral("<img src=\"cid:x\" data-a=\"TRACK.example.org/ae.edm.edm_open?tracelog=1\">");
    // Both tags carry the tracking path, but only the one with the set host goes. The text has no
    // head or body, so the block comes first.
    EXPECT_EQ(PrepareMailHTML(other + own, false, false), Block + other);
    // The host is shared with the tests that run after this one, and a leftover value would keep
    // pixels of other hosts in their results.
    SetMailTrackingHost(QString());
}

TEST(CleanMailHTML, draftsPreparedForTheComposerCarryNoScript) {
    const QString draft = QStringLiteral("<html><body><p>Draft</p><img src=\"http://pics.example.org/a.webp\">"
                                         "<script>document.write(1)</script></body></html>");
    // With both flags false the http source has to come through as written, while the script goes
    // together with its content.
    const QString prepared = PrepareMailHTML(draft, false, false);
    EXPECT_FALSE(prepared.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_TRUE(prepared.contains(QStringLiteral("<img src=\"http://pics.example.org/a.webp\">")));
}

namespace {
// The passes as bare expressions over the whole text, for comparison.
QString BareExpressions(QString Text, bool Hide) {
    // The passes run in a fixed order, each on the result of the one before. Scripts go first, so
    // tags inside a script's content are no longer there for the later passes.
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    // The lazy group ends at the first closing tag and crosses line breaks. Without a closing tag
    // nothing matches, so an unclosed script stays. The word boundary keeps "<scripts>" out.
    Text.replace(QRegularExpression(QStringLiteral("<script\\b[^>]*>([\\s\\S]*?)<\\/script>"), ci), QString());
    // The class excludes only ">", so a match begins at the first "<" that is still unclosed and
    // may swallow further "<" signs on its way.
    Text.replace(QRegularExpression(QStringLiteral("<[^>]+\\/ae\\.edm\\.edm_open\\?tracelog[^>]*>"), ci), QString());
    Text.replace(QRegularExpression(QStringLiteral("<meta\\s+http-equiv=[\"']?x-ua-compatible[\"']?[^>]*>"), ci),
                 QString());
    // Only the value _blank is removed from a base tag; one with target=_top stays.
    Text.replace(QRegularExpression(QStringLiteral("<base\\s+target=[\"']?_blank[\"']?[^>]*>"), ci), QString());
    // The first group keeps what stands before the target, so <a href="u" target=_blank> becomes
    // <a href="u">. A match needs a new "<a" to start, so one match removes one target. The value
    // needs at least one character, so target="" stays.
    Text.replace(QRegularExpression(QStringLiteral("(<a\\b[^>]*?)\\s+target=[\"']?[^\"' >]+[\"']?"), ci),
                 QStringLiteral("\\1"));
    // The same replacer class as declared for the mail code rewrites the single tag here, so the
    // comparison tests how tags are found, not how a source is rewritten.
    TImgReplacer replacer(Hide);
    QString out;
    qsizetype copied = 0;
    // The result is built in a separate string because the match positions refer to Text. An
    // unclosed "<img" runs on to the next ">", taking any tags between with it, and "<imgx" does
    // not match.
    auto it = QRegularExpression(QStringLiteral("<img\\b[^>]*>"), ci).globalMatch(Text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += Text.mid(copied, m.capturedStart() - copied) + replacer.OnMatch(m.captured());
        // Marks the end of the last picture tag, from where the next round copies the plain text
        // in between. The return adds the rest, or the whole text if there was no picture.
        copied = m.capturedEnd();
    }
    return out + Text.mid(copied);
}

// Pieces of well-formed and broken mark-up that the passes look at.
const QStringList HostilePieces = {
    QStringLiteral("<img src='http://pics.example.org/a.png' "), QStringLiteral("<a <a href=x "),
    QStringLiteral("<script "), QStringLiteral("<script>"), QStringLiteral("</script>"),
    QStringLiteral("<meta http-equiv=x-ua-compatible "), QStringLiteral("<x ae.edm.edm_open?tracelog "),
    QStringLiteral("<body"), QStringLiteral(">"), QStringLiteral(" target=_top"), QStringLiteral(" target=\"\""),
    QStringLiteral("<IMG SRC=\"https://pics.example.org/b.png\">"), QStringLiteral("<base target=_blank>"),
    QStringLiteral("<a href=\"javascript:alert(1)\" target='x'>"), QStringLiteral("<imgx src=\"http://y\">"),
    QStringLiteral("<img onerror=\"alert(1)\" src=\"http://pics.example.org/c.png\">"), QString(QChar(0)),
    QStringLiteral("\n"), QStringLiteral("text "), QStringLiteral("<scripts>"), QStringLiteral("<a\ttarget=y>"),
};
} // namespace

TEST(CleanMailHTML, tagByTagPassesEqualTheBareExpressionsOnRandomMarkup) {
    SetMailTrackingHost(QString());
    // The block is there already, so the rest of the text is all that differs.
    const QString head = QStringLiteral("<style>.toggle-image.fit{}</style>");
    // A fixed seed gives the same texts on every run, so a failing round can be repeated.
    quint32 seed = 12345;
    auto next = [&seed] {
        // The unsigned arithmetic wraps at 32 bits, which is well defined. The low eight bits are
        // dropped on return because they repeat with a short period in this kind of generator, and
        // the modulo below would pick from them.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 600; ++round) {
        QString text = head;
        // Gives 0 to 39 pieces; with 0 only the style block is cleaned.
        const int count = int(next() % 40);
        // The pieces are joined without a separator, so a tag left open by one piece is closed by
        // a later one, or never.
        for (int i = 0; i < count; ++i) text += HostilePieces.at(qsizetype(next() % HostilePieces.size()));
        for (const bool hide : {true, false}) {
            bool hidden = false;
            // A fatal check stops at the first differing text and prints it, rather than reporting
            // the same difference for hundreds of rounds.
            ASSERT_EQ(CleanMailHTML(text, hide, hidden, false), BareExpressions(text, hide))
                << round << " " << text.toStdString();
        }
    }
}

// Guards against searches that start again at each unclosed tag. For "<script " the text has
// 800000 characters; scanning to the end from each of the 100000 openings would take about 40
// billion steps.
TEST(CleanMailHTML, hostileInputTakesBoundedTime) {
    // Unclosed tags by the hundred thousand, with a picture after them.
    for (const QString& piece : HostilePieces) {
        QString text;
        text.reserve(piece.size() * 100000 + 64);
        for (int i = 0; i < 100000; ++i) text += piece;
        // For the unclosed pieces this picture brings the first ">", so it lies at the far end of
        // every search that begins at an opening.
        text += QStringLiteral("<img src=\"http://pics.example.org/z.png\">");
        // The text is built before the clock starts, so only the cleaning is timed.
        QElapsedTimer timer;
        timer.start();
        bool hidden = false;
        const QString out = CleanMailHTML(text, true, hidden, true);
        // The bound is there to tell a hang from a finished call, not to measure speed.
        EXPECT_LT(timer.elapsed(), vexatest::HangBoundMs) << piece.toStdString();
        EXPECT_FALSE(out.isEmpty());
        timer.start();
        // The style's closing tag lacks its ">", so the end has to be handled without a complete
        // tag, and again with a hundred thousand pieces on either side.
        const QString inner = MailBodyInnerHTML(text + QStringLiteral("<style>") + text + QStringLiteral("</style"));
        EXPECT_LT(timer.elapsed(), vexatest::HangBoundMs) << piece.toStdString();
        EXPECT_FALSE(inner.contains(QStringLiteral("<style>"))) << piece.toStdString();
    }
    // Ten megabytes of ordinary text with two thousand pictures.
    QString body;
    // The 2500 letters replace both places of %1, in the paragraph and in the file name. Each
    // round adds a little over 5000 characters, 2000 rounds about ten million.
    for (int i = 0; i < 2000; ++i)
        body += QStringLiteral("<p>%1</p><img src=\"https://pics.example.org/%1.png\">").arg(QString(2500, u'x'));
    QElapsedTimer timer;
    timer.start();
    bool hidden = false;
    const QString out = CleanMailHTML(body, true, hidden, false);
    EXPECT_LT(timer.elapsed(), vexatest::HangBoundMs);
    // Each of the 2000 pictures must be disabled exactly once.
    EXPECT_EQ(out.count(QStringLiteral("about:disabled_https://")), 2000);
}

TEST(MailBodyInnerHTML, givesTheBodyWithoutScriptsAndStyles) {
    // An unclosed script takes the rest of the body with it, unlike in CleanMailHTML, where it
    // stays. A script inside a script ends at the first closing tag, so "z" remains. Without a
    // body tag the head is still left out, and entities and line breaks come through unchanged.
    const struct {
        QString Input;
        QString Expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("<html><head><style>p{}</style><title>t</title></head><body bgcolor=white><p>a</p>"
                        "<script>x<script>y</script>z<b>w</b></body></html>"),
         QStringLiteral("<p>a</p>z<b>w</b>")},
        {QStringLiteral("<body>a<STYLE type=\"text/css\">b{}</STYLE>c<script src=\"s.js\"></script>d</body>"),
         QStringLiteral("acd")},
        {QStringLiteral("<body>a<script>unclosed"), QStringLiteral("a")},
        {QStringLiteral("<p>no body</p><style>x</style>"), QStringLiteral("<p>no body</p>")},
        {QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><p>x</p></html>"),
         QStringLiteral("<p>x</p>")},
        {QStringLiteral("<body><p class=\"q\">&nbsp;keep &amp; <i>this</i></p>\r\n</body>"),
         QStringLiteral("<p class=\"q\">&nbsp;keep &amp; <i>this</i></p>\r\n")},
    };
    for (const auto& c : cases) EXPECT_EQ(MailBodyInnerHTML(c.Input), c.Expected) << c.Input.toStdString();
}

TEST(MailHTMLLookups, encoderByExactMimeType) {
    QByteArray format;
    EXPECT_GE(GetImageEncoderClsid(QStringLiteral("image/png"), format), 0);
    EXPECT_EQ(format, QByteArray("png"));
    // Emptied so that the last check proves the failed lookups wrote nothing into it.
    format.clear();
    // The type is compared with case, so the upper-case spelling counts as unknown and gives -1.
    EXPECT_EQ(GetImageEncoderClsid(QStringLiteral("IMAGE/PNG"), format), -1);
    EXPECT_EQ(GetImageEncoderClsid(QStringLiteral("image/none"), format), -1);
    EXPECT_TRUE(format.isEmpty());
}

TEST(MailHTMLLookups, tablesLinksAndPictureFilesOfTheDocument) {
    QTextDocument doc;
    doc.setHtml(QStringLiteral("<p>top <a href=\"https://www.example.org/\">link</a> <a name=\"n\">anchor</a></p>"
                               "<table><tr><td>cell</td></tr></table>"
                               "<p><img src=\"file:///tmp/pic%20one.png\"><img src=\"about:disabled_http://x.example.org/a.png\">"
                               "<img src=\"pics/b.png\"></p>"));
    const QString plain = doc.toPlainText();
    QTextCursor cursor(&doc);
    // Plain text and document positions agree, so an index found in the text can place the cursor.
    // The 1 is added because charFormat describes the character before the cursor; without it the
    // link test would look at the space in front of the word.
    cursor.setPosition(int(plain.indexOf(QStringLiteral("cell"))) + 1);
    EXPECT_TRUE(IsInTable(cursor));
    cursor.setPosition(1);
    EXPECT_FALSE(IsInTable(cursor));
    cursor.setPosition(int(plain.indexOf(QStringLiteral("link"))) + 1);
    EXPECT_TRUE(IsInLink(cursor.charFormat()));
    cursor.setPosition(int(plain.indexOf(QStringLiteral("anchor"))) + 1);
    // An anchor with only a name and no href is not a link.
    EXPECT_FALSE(IsInLink(cursor.charFormat()));
    cursor.setPosition(1);
    EXPECT_FALSE(IsInLink(cursor.charFormat()));

    QStringList paths;
    // Pictures are fragments with an image format, so every fragment of every block is looked at,
    // and the paths come out in document order.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) paths << GetImageFilePath(it.fragment().charFormat());
    // A file URL is decoded, so "%20" becomes a space. A disabled remote picture has no file and
    // gives an empty path. A relative source stays as it is.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/tmp/pic one.png"), QString(), QStringLiteral("pics/b.png")}));
    EXPECT_TRUE(GetImageFilePath(QTextCharFormat()).isEmpty());
    // For "about:blank" the whole word goes and the fragment stays; for other texts only "about:"
    // is taken off.
    EXPECT_EQ(URLToFilePath(QStringLiteral("about:blank#top")), QStringLiteral("#top"));
    EXPECT_EQ(URLToFilePath(QStringLiteral("about:x")), QStringLiteral("x"));
}

// ---- on the database ---------------------------------------------------------------------

namespace {

// Keeps the [Mail] keys a test changes and puts them back.
struct TMailSettingsScope {
    // The values are read when the object is created and written back by its destructor, so they
    // are restored even when a fatal check leaves the test early.
    bool Dont = Settings::Mail::DontDownloadImages.Get();
    bool Collected = Settings::Mail::ImagesCollected.Get();
    int ShowType = Settings::Mail::ContactsShowType2.Get();
    bool NameOnly = Settings::Mail::ContacsNameOnlyFor.Get();
    ~TMailSettingsScope() {
        Settings::Mail::DontDownloadImages = Dont;
        Settings::Mail::ImagesCollected = Collected;
        Settings::Mail::ContactsShowType2 = ShowType;
        Settings::Mail::ContacsNameOnlyFor = NameOnly;
        ResetMailContactCaches();
    }
};

// Tests on this fixture share the settings and the contact caches with the rest of the process.
// Scope is a member, so it reads the settings before SetUp and restores them after TearDown.
class MailHTMLDBTest : public MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        // Empties answers an earlier test may have cached from its own contacts.
        ResetMailContactCaches();
    }
    void TearDown() override {
        // A hook set by a test may hold references to that test's local variables, which are gone
        // by now, so it must not be called again.
        SetEditContactModalHook(nullptr);
        ResetMailContactCaches();
        MailWindowBaseTest::TearDown();
    }
    // A stored contact (or collected address) with the e-mail field.
    qint64 AddContact(const QString& Name, const QString& Mail, bool Collected = false) {
        // Writes through its own list and does not reset the caches. Tests rely on that to show
        // when a cached answer is still in use.
        TContactList list(*DB, false, Collected);
        TContact* c = list.AddNew();
        c->SetFullName(Name);
        c->SetFieldByID(5, Mail);
        c->Store(false);
        // Only the ID is handed out, as the list is local and ends with this call.
        return c->idItem();
    }
    TMailSettingsScope Scope;
};

} // namespace

TEST_F(MailHTMLDBTest, knownSendersArePlainAddressesOfContactsOrCollectedAddresses) {
    AddContact(QStringLiteral("Ann Lee"), QStringLiteral("ann@example.org"));
    AddContact(QString(), QStringLiteral("kept@example.org"), true);
    // The address must be plain and complete, but its case does not matter. The display form with
    // a name, the empty text and the part "ann" are all unknown, while a collected address counts
    // like a contact.
    const struct {
        const char* Address;
        bool Known;
    } cases[] = {
        {"ann@example.org", true},           {"ANN@Example.ORG", true},
        {"Ann Lee <ann@example.org>", false}, {"kept@example.org", true},
        {"other@example.org", false},        {"", false},
        {"ann", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsKnownSender(*DB, QString::fromLatin1(c.Address)), c.Known) << c.Address;
    // A mail thread asks on its own connection.
    std::vector<int> answers;
    // The thread opens a connection of its own and does not touch the fixture's. It alone writes
    // to answers, which are read only after the join, so no lock is needed.
    std::thread other([&] {
        TDatabase db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(db).Open(DatabaseFile());
        for (const auto& c : cases) answers.push_back(IsKnownSender(db, QString::fromLatin1(c.Address)) ? 1 : 0);
    });
    other.join();
    // The loop below runs over the answers, so a short list would pass unnoticed without this
    // check.
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i] == 1, cases[i].Known) << cases[i].Address;
}

TEST_F(MailHTMLDBTest, remotePicturesFollowTheSettingsTheSenderAndTheAllowedMessages) {
    AddContact(QStringLiteral("Ann Lee"), QStringLiteral("ann@example.org"));
    AddContact(QString(), QStringLiteral("kept@example.org"), true);
    Settings::Mail::DontDownloadImages = false;
    Settings::Mail::ImagesCollected = false;
    EXPECT_FALSE(RemoteImagesBlocked(QStringLiteral("m1@example.org"), QStringLiteral("x@example.org")));
    Settings::Mail::DontDownloadImages = true;
    // As long as ImagesCollected is off, being a contact does not help the sender.
    EXPECT_TRUE(RemoteImagesBlocked(QStringLiteral("m1@example.org"), QStringLiteral("ann@example.org")));
    // An empty message ID must not be kept, or all messages without an ID would be allowed; the
    // check with an empty ID below proves it. Allowing m1 twice does no harm.
    AllowRemoteImages(QString());
    AllowRemoteImages(QStringLiteral("m1@example.org"));
    AllowRemoteImages(QStringLiteral("m1@example.org"));
    EXPECT_FALSE(RemoteImagesBlocked(QStringLiteral("m1@example.org"), QStringLiteral("x@example.org")));
    // Message IDs are compared with case, unlike mail addresses.
    EXPECT_TRUE(RemoteImagesBlocked(QStringLiteral("M1@example.org"), QStringLiteral("x@example.org")));
    EXPECT_TRUE(RemoteImagesBlocked(QString(), QStringLiteral("x@example.org")));
    Settings::Mail::ImagesCollected = true;
    // Uses m2 because m1 is already allowed and would pass without a look at the sender.
    EXPECT_FALSE(RemoteImagesBlocked(QStringLiteral("m2@example.org"), QStringLiteral("ann@example.org")));
    EXPECT_FALSE(RemoteImagesBlocked(QStringLiteral("m2@example.org"), QStringLiteral("kept@example.org")));
    EXPECT_TRUE(RemoteImagesBlocked(QStringLiteral("m2@example.org"), QStringLiteral("x@example.org")));
}

TEST_F(MailHTMLDBTest, contactAddressesAreCachedUntilTheReset) {
    AddContact(QStringLiteral("Ann Lee"), QStringLiteral("Ann@Example.org"));
    AddContact(QString(), QStringLiteral("kept@example.org"), true);
    EXPECT_TRUE(IsContactAddress(*Program, QStringLiteral("ann@EXAMPLE.org")));
    // Collected addresses do not count here, although IsKnownSender accepts them.
    EXPECT_FALSE(IsContactAddress(*Program, QStringLiteral("kept@example.org")));
    EXPECT_FALSE(IsContactAddress(*Program, QStringLiteral("Ann <ann@example.org>")));
    AddContact(QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    // The lookups above filled the cache, so Bob, stored afterwards, is found only after the
    // reset.
    EXPECT_FALSE(IsContactAddress(*Program, QStringLiteral("bob@example.org")));
    ResetMailContactCaches();
    EXPECT_TRUE(IsContactAddress(*Program, QStringLiteral("bob@example.org")));
}

TEST_F(MailHTMLDBTest, displayFormsUnderEachSetting) {
    AddContact(QStringLiteral("Ann Lee"), QStringLiteral("ann@example.org"));
    const QString ann = QStringLiteral("Ann Lee <ann@example.org>");
    const QString bob = QStringLiteral("\"Bob, B\" <bob@example.org>");
    // Ann is a stored contact and Bob is not, so NameOnly changes only Ann's text. With form 2 she
    // turns from the address into "Ann Lee", while Bob keeps his address. Bob's quotes are dropped
    // wherever his name is shown.
    const struct {
        int Form;
        bool NameOnly;
        const char* Ann;
        const char* Bob;
    } cases[] = {
        {0, false, "Ann Lee <ann@example.org>", "Bob, B <bob@example.org>"},
        {0, true, "Ann Lee", "Bob, B <bob@example.org>"},
        {1, false, "Ann Lee", "Bob, B"},
        {1, true, "Ann Lee", "Bob, B"},
        {2, false, "ann@example.org", "bob@example.org"},
        {2, true, "Ann Lee", "bob@example.org"},
    };
    for (const auto& c : cases) {
        // The caches are not reset between the cases, so a changed setting has to take effect at
        // the next call.
        Settings::Mail::ContactsShowType2 = c.Form;
        Settings::Mail::ContacsNameOnlyFor = c.NameOnly;
        EXPECT_EQ(DisplayAddress(ann), QString::fromLatin1(c.Ann)) << c.Form << c.NameOnly;
        EXPECT_EQ(DisplayAddress(bob), QString::fromLatin1(c.Bob)) << c.Form << c.NameOnly;
        // No name, no address, nothing: unchanged.
        for (const QString& same : {QStringLiteral("ann@example.org"), QStringLiteral("<ann@example.org>"),
                                    QStringLiteral("Just a name"), QStringLiteral("\"\" <x@example.org>"), QString()})
            EXPECT_EQ(DisplayAddress(same), same) << c.Form << same.toStdString();
    }
    Settings::Mail::ContactsShowType2 = 2;
    Settings::Mail::ContacsNameOnlyFor = false;
    // Spaces around the commas are evened out to ", ", each entry is shown in the address form,
    // and the entry without a name stays as it is.
    EXPECT_EQ(DisplayAddressList(ann + QStringLiteral(" ,  x@example.org,Carl <carl@example.org>")),
              QStringLiteral("ann@example.org, x@example.org, carl@example.org"));
    // Every comma splits, also one inside a quoted name.
    EXPECT_EQ(DisplayAddressList(bob).count(QStringLiteral(", ")), 1);
    // The split gives the part "Bob with its opening quote. It holds no address, so it is passed
    // on unchanged.
    EXPECT_TRUE(DisplayAddressList(bob).startsWith(QStringLiteral("\"Bob, ")));
    EXPECT_EQ(DisplayAddressList(QString()), QString());
}

TEST_F(MailHTMLDBTest, collectedAddressesJoinTheAccountsGroupOnce) {
    // The first call has no name, the second supplies one, and the third differs in case and name.
    // All three must end in a single collected address.
    AddAddressToGroup(100, TEMailAddressItem{QString(), QStringLiteral("kept@example.org")});
    AddAddressToGroup(100, TEMailAddressItem{QStringLiteral("Kept Name"), QStringLiteral("kept@example.org")});
    // The same address in other case is the same collected address.
    AddAddressToGroup(100, TEMailAddressItem{QStringLiteral("Other Name"), QStringLiteral("KEPT@example.org")});
    AddAddressToGroup(200, TEMailAddressItem{QStringLiteral("Other"), QStringLiteral("other@example.org")});
    TContactList contacts(*DB, false, true);
    contacts.LoadAll();
    ASSERT_EQ(contacts.Count(), 2);
    // The order of the loaded list is not taken for granted, so the entry is picked by its
    // address.
    TContact* kept = contacts.Get(0)->GetFieldByID(5) == QStringLiteral("kept@example.org") ? contacts.Get(0)
                                                                                              : contacts.Get(1);
    // A subject equal to the address takes the name given later.
    EXPECT_EQ(kept->FullName(), QStringLiteral("Kept Name"));
    TContactList groups(*DB, true, true);
    groups.LoadAll();
    int of100 = 0;
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        auto* group = static_cast<TContactGroup*>(groups.Get(i));
        // The group's parent is the account number given to AddAddressToGroup, so the group of
        // account 200 is passed over.
        if (group->idParent() != 100) continue;
        ++of100;
        // Members are kept as ID texts; three calls for the same address must leave one entry.
        EXPECT_EQ(group->GetContacts(), QStringList{QString::number(kept->idItem())});
    }
    EXPECT_EQ(of100, 1);
    // Collecting must not create an ordinary contact.
    TContactList ordinary(*DB);
    ordinary.LoadAll();
    EXPECT_EQ(ordinary.Count(), 0);
}

TEST_F(MailHTMLDBTest, addingAContactWithAndWithoutItsEditor) {
    QList<qint64> edited;
    bool answer = true;
    // Takes the place of the editor dialog, notes the contact's ID and returns the current value
    // of answer. That is captured by reference, so the test can switch from accepting to refusing
    // later on.
    SetEditContactModalHook([&](TDB&, qint64 ID, bool) {
        edited << ID;
        return answer;
    });
    TContactList contacts(*DB);
    // Without an address nothing is added, and the editor is not opened, as the empty edited list
    // shows below.
    EXPECT_EQ(AddContactFromAddress(contacts, TEMailAddressItem{QStringLiteral("Nobody"), QString()}, true), nullptr);
    TContact* plain =
        AddContactFromAddress(contacts, TEMailAddressItem{QStringLiteral("Ann Lee"), QStringLiteral("ann@example.org")}, false);
    ASSERT_NE(plain, nullptr);
    {
        // A second list reads from the database, where the contact must not be yet: without the
        // editor it is filled in but left for the caller to store.
        TContactList stored(*DB);
        stored.LoadAll();
        EXPECT_EQ(stored.Count(), 0);
    }
    EXPECT_EQ(plain->FullName(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(plain->GetFieldByID(5), QStringLiteral("ann@example.org"));
    EXPECT_TRUE(edited.isEmpty());

    TContact* saved =
        AddContactFromAddress(contacts, TEMailAddressItem{QStringLiteral("Bob"), QStringLiteral("bob@example.org")}, true);
    ASSERT_NE(saved, nullptr);
    ASSERT_GT(saved->idItem(), 0);
    // The editor receives the ID of the contact returned, and the live list at the end finds it
    // stored under that ID.
    EXPECT_EQ(edited, QList<qint64>{saved->idItem()});
    const qint64 bob = saved->idItem();
    // The same address again opens the contact it belongs to.
    EXPECT_EQ(AddContactFromAddress(contacts, TEMailAddressItem{QString(), QStringLiteral("BOB@example.org")}, true),
              nullptr);
    // The address is found despite its case, so the editor opens for Bob again. The result is null
    // because no new contact came of it.
    EXPECT_EQ(edited.last(), bob);

    // From here on the editor refuses. The contact must then end in the trash and not among the
    // live ones, and the caller gets null.
    answer = false;
    EXPECT_EQ(AddContactFromAddress(contacts, TEMailAddressItem{QStringLiteral("Cy"), QStringLiteral("cy@example.org")}, true),
              nullptr);
    // Three openings: Bob as new, Bob again, and Cy. The last ID is therefore Cy's, which the
    // trash is compared with.
    ASSERT_EQ(edited.size(), 3);
    TContactList trash(*DB, false, false, true);
    trash.LoadAll();
    ASSERT_EQ(trash.Count(), 1);
    EXPECT_EQ(trash.Get(0)->idItem(), edited.last());
    TContactList live(*DB);
    live.LoadAll();
    // Only Bob is left: Ann was never stored and Cy is in the trash.
    ASSERT_EQ(live.Count(), 1);
    EXPECT_EQ(live.Get(0)->idItem(), bob);
}

TEST_F(MailHTMLDBTest, theShellEntriesAddContactsAndResetTheCaches) {
    InstallMailWindowShell();
    IMailWindowShell* mail = ShellInterface<IMailWindowShell>();
    ASSERT_NE(mail, nullptr);
    // This lookup also fills the cache without Dee, so finding her after the next call proves that
    // the call itself emptied it.
    EXPECT_FALSE(IsContactAddress(*Program, QStringLiteral("dee@example.org")));
    AddContactFromAddressText(QStringLiteral("Dee <dee@example.org>"), false);
    EXPECT_TRUE(IsContactAddress(*Program, QStringLiteral("dee@example.org")));
    AddContact(QStringLiteral("Eve"), QStringLiteral("eve@example.org"));
    // Eve was stored past the shell, so the cached answer stands until MailContactsChanged is
    // called.
    EXPECT_FALSE(IsContactAddress(*Program, QStringLiteral("eve@example.org")));
    mail->MailContactsChanged();
    EXPECT_TRUE(IsContactAddress(*Program, QStringLiteral("eve@example.org")));
}

TEST_F(MailHTMLDBTest, templateCaptionsAndFolderTypes) {
    EXPECT_EQ(TemplateVarCaption(QStringLiteral("message.cc")), GetLangStr(6959));
    // Guards the line above, since two empty texts would be equal as well.
    EXPECT_FALSE(GetLangStr(6959).isEmpty());
    // Variable names are found whatever their case; unknown and empty names give an empty caption.
    EXPECT_EQ(TemplateVarCaption(QStringLiteral("EMAIL.SUBJECT")), GetLangStr(6900));
    EXPECT_EQ(TemplateVarCaption(QStringLiteral("Email.SenderEmail")), GetLangStr(6906));
    EXPECT_TRUE(TemplateVarCaption(QStringLiteral("Message.Nothing")).isEmpty());
    EXPECT_TRUE(TemplateVarCaption(QString()).isEmpty());

    TMailAccount* account = AddAccount(QStringLiteral("Work"), 1, false);
    const qint64 sent = account->GetSpecialFolders(mftSentItems);
    const qint64 below = AddFolder(*account, QStringLiteral("Old"), sent);
    // The account is loaded anew, so the folder lookup works on what was stored, including the
    // folder just added.
    TMailAccountList fresh(*DB);
    fresh.LoadAll();
    TMailAccount* loaded = fresh.FindAccount(account->GetidAccount());
    ASSERT_NE(loaded, nullptr);
    // The folder "Old" lies below the sent folder and takes its type; the sent folder itself gives
    // its own. An unknown folder ID or a null account gives 0.
    EXPECT_EQ(GetFolderHighType(loaded, below), int(mftSentItems));
    EXPECT_EQ(GetFolderHighType(loaded, sent), int(mftSentItems));
    EXPECT_EQ(GetFolderHighType(loaded, 987654), 0);
    EXPECT_EQ(GetFolderHighType(nullptr, sent), 0);
}
