// The HTML control on offscreen widgets: document creation and waits,
// re-creation, the HTML read back, colours, the link rules, keys, cursor
// and the spell checker's view of the editor; its stand-alone helpers.
#include "mail/messages/WebBrowser.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/model/ComposerSeam.h"
#include "mail/window/MailHTML.h"
#include "modules/editor/spelling/AddictLiveRichEdit.h"
#include "modules/editor/spelling/MSHTMLControlParser.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/editor/spelling/SpellWordList.h"
#include "modules/editor/spelling/tests/SpellTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include "testing/QTestChecks.h"
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Base fixture of the control's tests. Host is a plain member and B its child widget, so Host's
// destructor deletes B and no test deletes it. Neither is shown here; tests that need real layout
// or mouse positions show Host themselves.
struct HtmlControl : ::testing::Test {
    void SetUp() override {
        vexatest::UseEnglishTexts();
        Host.resize(500, 400);
        B = new TWebBrowser(&Host);
        B->resize(500, 400);
        // Each URL handed to the owner lands in Opened, so a test can tell a navigation that was
        // merely cancelled from one that was also passed on. Returning true reports the link as
        // handled.
        B->OnOpenLink = [this](const QString& URL) {
            Opened << URL;
            return true;
        };
    }

    // GetDOM creates the document on first access, so calling this is also how a test forces
    // creation. The check is an EXPECT because a gtest ASSERT cannot be used in a function that
    // returns a value; on failure the caller gets a null pointer.
    QTextDocument* Dom() {
        QTextDocument* D = nullptr;
        EXPECT_TRUE(B->GetDOM(D));
        return D;
    }

    // The centre of the text cursor rectangle at the first occurrence of Text.
    QPoint PointOf(QTextEdit& View, const QString& Text) {
        const int At = View.toPlainText().indexOf(Text);
        EXPECT_GE(At, 0) << Text.toStdString();
        QTextCursor C(View.document());
        // One past the first character puts the caret inside the word rather than on its edge, so
        // a click there hits the link and not the text before it. cursorRect answers in viewport
        // coordinates, which is what mouseClick on the viewport and HrefAtPoint are given.
        C.setPosition(At + 1);
        return View.cursorRect(C).center();
    }

    QWidget Host;
    TWebBrowser* B = nullptr;
    QStringList Opened;
};

} // namespace

TEST_F(HtmlControl, firstAccessCreatesTheDocumentAndWaitsWhileANestedCallIsRefused) {
    EXPECT_FALSE(B->HasDocument());
    // Before a document exists the scale reads 0; after creation the same call reads 100. Neither
    // this query nor GetSource may create the document, or the first GetDOM below would have
    // nothing to wait for.
    EXPECT_EQ(B->GetCurrentScale(), 0);
    EXPECT_TRUE(B->GetSource().isEmpty());
    // Both results start at the value the test does not expect, so the checks below also prove
    // that the queued lambda really ran during the wait.
    bool NestedAnswer = true;
    TDHTMLEditDocumentCompleteReason StateDuring = dcrUndefined;
    // Runs inside the wait, before the engine completes the new document.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            // The queued call runs only when events are processed, which happens inside the outer
            // GetDOM. It sees the state dcrCreate and is refused instead of starting a second wait
            // within the first.
            QTextDocument* D = nullptr;
            StateDuring = B->FDocumentCompleteReason;
            NestedAnswer = B->GetDOM(D);
        },
        Qt::QueuedConnection);
    QTextDocument* D = nullptr;
    EXPECT_TRUE(B->GetDOM(D));
    EXPECT_EQ(D, B->document());
    EXPECT_EQ(StateDuring, dcrCreate);
    EXPECT_FALSE(NestedAnswer);
    EXPECT_FALSE(B->Busy());
    EXPECT_EQ(B->EngineVersion(), 11.0);
    EXPECT_EQ(B->GetCurrentScale(), 100);
    EXPECT_TRUE(B->GetBrowseMode());
}

TEST_F(HtmlControl, reCreatingTheViewKeepsTheBodyButNotTheHistory) {
    B->SetBrowseMode(false);
    B->SetSource(QStringLiteral("<p>kept body</p>"));
    B->textCursor().insertText(QStringLiteral("typed "));
    // Asserted so that the missing undo history after the re-creation is a real loss and not a
    // history that never existed.
    ASSERT_TRUE(B->document()->isUndoAvailable());
    QWidget Other;
    // Changing the parent makes the control drop its document. The body and the wanted edit mode
    // must be carried over to the document that Dom() creates next, while the undo history goes
    // with the old one.
    B->setParent(&Other);
    EXPECT_FALSE(B->HasDocument());
    Dom();
    EXPECT_TRUE(B->GetText().contains(QStringLiteral("typed kept body"))) << B->GetText().toStdString();
    EXPECT_FALSE(B->document()->isUndoAvailable());
    EXPECT_FALSE(B->GetBrowseMode()) << "the wanted mode of the new document";
    // Other is a local widget and would delete B as its child when the test ends, so B goes back
    // to Host first.
    B->setParent(&Host);
}

TEST_F(HtmlControl, savedBytesDecodeByTheirMarkAndReadingClearsModified) {
    struct Case {
        QByteArray Bytes;
        QString Text;
    };
    // FF FE marks little-endian UTF-16, while utf16() delivers units in host order, so this row
    // assumes a little-endian machine.
    QByteArray Utf16("\xFF\xFE", 2);
    const QString Sample = QString::fromUtf8("<p>caf\u00E9 \u4E2D</p>");
    // The size is doubled because append counts bytes and each UTF-16 unit has two. The sample has
    // 13 units, so 26 bytes follow the two of the mark.
    Utf16.append(reinterpret_cast<const char*>(Sample.utf16()), Sample.size() * 2);
    const Case Cases[] = {
        {Utf16, Sample},
        {QByteArray("\xEF\xBB\xBF") + Sample.toUtf8(), Sample},
        {Sample.toUtf8(), Sample}, // no mark: the ANSI code page, UTF-8 here
        {QByteArray(), QString()},
    };
    for (const Case& C : Cases) EXPECT_EQ(DecodeSavedHTML(C.Bytes), C.Text);

    EXPECT_TRUE(B->Source().isEmpty()) << "no document";
    B->SetBrowseMode(false);
    B->SetSource(QStringLiteral("<p>text</p>"));
    B->textCursor().insertText(QStringLiteral("x"));
    // The insertion sets Modified, and Source() below clears it, so reading the HTML counts as
    // taking the changes over. A caller that still needs the flag must ask for it before it reads.
    EXPECT_TRUE(B->GetModified());
    const QString Read = B->Source();
    EXPECT_FALSE(Read.startsWith(QChar(0xFEFF)));
    // After SetSource the text cursor stands at the start, so the typed x comes directly before
    // the word.
    EXPECT_TRUE(Read.contains(QStringLiteral("xtext")));
    EXPECT_FALSE(B->GetModified());
}

TEST_F(HtmlControl, forcedBlackOnWhiteColours) {
    B->FForcedBWColors = true;
    B->FDefFontColor = QColor(0x20, 0x30, 0x40);
    B->SetSource(QStringLiteral("<p style=\"color: WindowText\">a</p><p style=\"COLOR:windowtext\">b</p>"));
    EXPECT_FALSE(B->GetSource().contains(QStringLiteral("indowtext"), Qt::CaseInsensitive));
    // Both paragraphs count, although one wrote the property in capitals and with no space: the
    // replacement matches without regard to case and the HTML read back has one uniform spelling.
    EXPECT_EQ(B->GetSource().count(QStringLiteral("color:black")), 2);
    EXPECT_EQ(B->GetBgColor(), QStringLiteral("#FFFFFF")) << "no background colour";
    struct Case {
        const char* Body;
        const char* Background;
    };
    // With the forced colours on, #262626 is answered as white just like a body without a colour,
    // while another dark colour, #123456, is kept as written.
    const Case Cases[] = {{"<body bgcolor=\"#262626\">x</body>", "#FFFFFF"},
                          {"<body bgcolor=\"#123456\">x</body>", "#123456"},
                          {"<body>x</body>", "#FFFFFF"}};
    for (const Case& C : Cases) {
        B->SetSource(QLatin1String(C.Body));
        EXPECT_EQ(B->GetBgColor(), QLatin1String(C.Background)) << C.Body;
    }
    EXPECT_EQ(B->HostStyleSheet(), QStringLiteral("BODY {color:#203040}"));
    const QPalette Light = QApplication::palette();
    // The palette belongs to the whole application, so the old one is kept and put back before the
    // test ends; otherwise later tests would run with a dark window colour.
    QPalette Dark = Light;
    Dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(Dark);
    // A dark window colour adds a rule for visited links after the body rule, separated by CR LF.
    // The body colour itself still comes from FDefFontColor.
    EXPECT_EQ(B->HostStyleSheet(), QStringLiteral("BODY {color:#203040}\r\na:visited{color:#800080}"));
    QApplication::setPalette(Light);
    B->FForcedBWColors = false;
    // With the flag off the style sheet is empty even though FDefFontColor is still set.
    EXPECT_TRUE(B->HostStyleSheet().isEmpty());
}

TEST_F(HtmlControl, linkRules) {
    QString Long;
    // Two hundred paragraphs are far taller than the 400 pixel control, so the named element at
    // the end lies outside the view and reaching it must move the scroll bar away from 0.
    for (int i = 0; i < 200; ++i) Long += QStringLiteral("<p>line %1</p>").arg(i);
    B->SetSource(QStringLiteral("<p><a href=\"https://web.example/page\">web link</a></p>") + Long +
                 QStringLiteral("<p><a name=\"far\">far away</a></p>"));
    Host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
    struct Case {
        const char* URL;
        bool Cancelled;
        bool Opened;
    };
    // In browse mode every row is cancelled, because the control does not load pages in place of
    // the mail. The rows differ in whether the owner is told: a web address with a host and a
    // mailto are handed on, while a blank page, an address without a host and a jump within the
    // document are not. The jump stands last so that the scroll check after the loop sees its
    // effect.
    const Case Browse[] = {{"https://web.example/x", true, true},
                           {"mailto:someone@example.org", true, true},
                           {"about:blank", true, false},
                           {"http:///local", true, false},
                           {"about:blank#far", true, false}};
    for (const Case& C : Browse) {
        Opened.clear();
        EXPECT_EQ(B->BeforeNavigate(QLatin1String(C.URL)), C.Cancelled) << C.URL;
        EXPECT_EQ(Opened.size(), C.Opened ? 1 : 0) << C.URL;
    }
    EXPECT_GT(B->verticalScrollBar()->value(), 0) << "scrolled to the named element";

    // A click on a link hands it on.
    Opened.clear();
    // The jump left the view near the end of the document. The link sits in the first paragraph,
    // so the view goes back to the top to bring it under a point that can be clicked.
    B->verticalScrollBar()->setValue(0);
    QTest::mouseClick(B->viewport(), Qt::LeftButton, {}, PointOf(*B, QStringLiteral("web link")));
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://web.example/page")});

    // The program's own navigation goes through, once.
    Opened.clear();
    B->Navigate(QStringLiteral("https://web.example/own"));
    EXPECT_EQ(B->LastNavigation(), QStringLiteral("https://web.example/own"));
    EXPECT_TRUE(Opened.isEmpty());
    // The permission given by Navigate covers one navigation only. Once the control is idle again,
    // the next web address is cancelled as usual.
    QTRY_VERIFY(!B->Busy());
    EXPECT_TRUE(B->BeforeNavigate(QStringLiteral("https://web.example/again")));

    B->FDisableShellExecuteOnURL = true;
    Opened.clear();
    // With this flag set BeforeNavigate answers false, so the address may load inside the control
    // and the owner is not asked.
    EXPECT_FALSE(B->BeforeNavigate(QStringLiteral("https://web.example/inside")));
    EXPECT_TRUE(Opened.isEmpty());
    B->FDisableShellExecuteOnURL = false;

    B->SetBrowseMode(false);
    ASSERT_FALSE(B->GetBrowseMode());
    // Edit mode cancels the navigation too but does not report it, so following a link cannot
    // replace the text being written. Opened is still empty from the clear above, since the call
    // before it added nothing.
    EXPECT_TRUE(B->BeforeNavigate(QStringLiteral("https://web.example/edit")));
    EXPECT_TRUE(Opened.isEmpty()) << "edit mode opens nothing";
}

TEST(MailLinks, openedPerSchemeAndOthersOnlyAfterTheQuestion) {
    vexatest::UseEnglishTexts();
    QList<QUrl> Desktop;
    // Both hand-offs are replaced for the whole program, so nothing reaches the real desktop. The
    // lambdas refer to locals of this test, which is why the hooks are set back to empty at its
    // end.
    SetDesktopHandOff({[&](const QUrl& U) {
                           Desktop << U;
                           return true;
                       },
                       [](const QString&, const QStringList&) { return false; }});
    QStringList Editor;
    SetOpenMessageEditorHook([&](qint64, qint64, qint64, qint64, TReplyType, const QString& Params) {
        Editor << Params;
        return true;
    });
    struct Case {
        const char* URL;
        int Answer;     // 0: no question expected
        bool Desktop;
        bool Editor;
    };
    // Web, ftp and news addresses go straight to the desktop and mailto goes to the message
    // editor, all without a question. A file address or an unknown scheme asks first; the file
    // address appears twice to cover both answers, and No must open nothing and return false.
    const Case Cases[] = {
        {"https://web.example/a", 0, true, false},   {"http://web.example/b", 0, true, false},
        {"ftp://files.example/c", 0, true, false},   {"news:comp.lang.c", 0, true, false},
        {"mailto:a@b.example?subject=Hi", 0, false, true},
        {"file:///etc/hostname", IDNO, false, false}, {"file:///etc/hostname", IDYES, true, false},
        {"custom-handler:run", IDNO, false, false},
    };
    for (const Case& C : Cases) {
        Desktop.clear();
        Editor.clear();
        // A new answerer for each row keeps its list of calls to that row, so a question asked
        // where Answer is 0 shows up as one call too many.
        TPromptAnswerer Answers;
        if (C.Answer) Answers.AnswerButton(C.Answer);
        const bool Result = OpenMailLink(QLatin1String(C.URL));
        EXPECT_EQ(Result, C.Desktop || C.Editor) << C.URL;
        EXPECT_EQ(Desktop.size(), C.Desktop ? 1 : 0) << C.URL;
        EXPECT_EQ(Editor.size(), C.Editor ? 1 : 0) << C.URL;
        // This has to be an ASSERT, because the next line reads the first call and must not do so
        // on an empty list.
        ASSERT_EQ(Answers.Calls().size(), C.Answer ? 1 : 0) << C.URL;
        if (C.Answer) EXPECT_TRUE(Answers.Calls()[0].Text.contains(QLatin1String(C.URL))) << C.URL;
    }
    EXPECT_EQ(Editor, QStringList{});
    Editor.clear();
    OpenMailLink(QStringLiteral("mailto:a@b.example?subject=Hi"));
    // The editor receives what follows the scheme: address and query stay in one string, with
    // "mailto:" removed.
    EXPECT_EQ(Editor, QStringList{QStringLiteral("a@b.example?subject=Hi")});
    SetOpenMessageEditorHook({});
    SetDesktopHandOff({});
}

TEST_F(HtmlControl, keysReachTheOwnerWhoMaySwallowOrReplaceThem) {
    QList<int> Down;
    Qt::KeyboardModifiers Mods;
    // The handler gets the key by reference. Setting it to 0 swallows the key, and another value
    // takes its place; the comparisons with letters work because Qt's codes for A to Z equal the
    // capital ASCII letters.
    B->OnKeyDown = [&](int& Key, Qt::KeyboardModifiers Shift) {
        Down << Key;
        Mods = Shift;
        if (Key == 'A') Key = 0;
        if (Key == 'B') Key = 'C';
    };
    B->SetBrowseMode(false);
    B->SetSource(QStringLiteral("<p></p>"));
    QTest::keyClick(B, Qt::Key_N, Qt::ControlModifier);
    ASSERT_FALSE(Down.isEmpty());
    // 78 is the code of the capital N. The owner gets the key and not the control character that
    // Ctrl+N would produce as text, so it can recognise shortcuts.
    EXPECT_EQ(Down.last(), 78);
    EXPECT_TRUE(Mods & Qt::ControlModifier);
    QTest::keyClick(B, Qt::Key_A);
    EXPECT_EQ(Down.last(), 'A');
    EXPECT_EQ(B->FCharCode, 0);
    EXPECT_EQ(B->toPlainText(), QString()) << "swallowed";
    QTest::keyClick(B, Qt::Key_B);
    // The B was turned into C by the handler, and because Shift was not held the letter arrives in
    // lower case.
    EXPECT_EQ(B->toPlainText(), QStringLiteral("c")) << "replaced";
    QList<int> Up;
    B->OnKeyPress = [&](int& Key, Qt::KeyboardModifiers) { Up << Key; };
    QTest::keyClick(B, Qt::Key_D);
    // The press handler also reports the key code, a capital D, although the typed letter is a
    // small one.
    EXPECT_EQ(Up, QList<int>{'D'});
    int Changes = 0;
    B->OnChange = [&] {
        // Counted before the insertion, so a handler that called itself again would show as a
        // rising count and endless insertion.
        ++Changes;
        // A change made inside the handler does not call it again.
        B->textCursor().insertText(QStringLiteral("!"));
    };
    QTest::keyClick(B, Qt::Key_E);
    EXPECT_GE(Changes, 1);
    // The exclamation mark follows the e, which shows that the handler runs after the typed
    // character is already in the document.
    EXPECT_TRUE(B->toPlainText().contains(QStringLiteral("e!")));
}

TEST_F(HtmlControl, cursorChangesOnlyBetweenDefaultAndOverride) {
    Dom();
    B->SetCursor(Qt::WaitCursor);
    EXPECT_EQ(B->viewport()->cursor().shape(), Qt::WaitCursor);
    B->SetCursor(Qt::PointingHandCursor);
    EXPECT_EQ(B->viewport()->cursor().shape(), Qt::WaitCursor) << "one override does not replace another";
    // The arrow stands for the default and ends the wait cursor's override. Only then is the hand
    // accepted; set directly over the wait cursor it was ignored.
    B->SetCursor(Qt::ArrowCursor);
    B->SetCursor(Qt::PointingHandCursor);
    EXPECT_EQ(B->viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(HtmlControl, signatureMarksAndTheHeadSurviveWriteAndRead) {
    B->SetSource(QStringLiteral("<html><head><title>Kept title</title></head><body><p>Hello</p>"
                                "<!--signature_start--><p>My signature</p><!--signature_end--><p>after</p>"
                                "<img src=\"cid:0123456789ABCDEF\"></body></html>"));
    const QString Read = B->Source();
    const qsizetype Start = Read.indexOf(QStringLiteral("<!--signature_start-->"));
    const qsizetype Sig = Read.indexOf(QStringLiteral("My signature"));
    const qsizetype End = Read.indexOf(QStringLiteral("<!--signature_end-->"));
    // A missing mark gives -1, which would pass the comparison with Sig, so its presence is
    // checked first. The following checks then fix the order: Hello, start mark, signature, end
    // mark.
    EXPECT_GE(Start, 0) << Read.toStdString();
    EXPECT_LT(Start, Sig);
    EXPECT_LT(Sig, End);
    EXPECT_LT(Read.indexOf(QStringLiteral("Hello")), Start);
    EXPECT_TRUE(Read.contains(QStringLiteral("<title>Kept title</title>")));
    EXPECT_TRUE(Read.contains(QStringLiteral("src=\"cid:0123456789ABCDEF\"")));
    EXPECT_FALSE(B->GetText().contains(QStringLiteral("vexa")));
}

TEST_F(HtmlControl, controlAndMailPreviewAnswerAlikeForOneDocument) {
    const QString HTML = QStringLiteral("<p>Go <a href=\"https://web.example/same\">there now</a> please</p>");
    // A stack object with Host as its parent is fine here: it is destroyed when the test body
    // ends, before the fixture's Host, and then removes itself from Host's children.
    TMailBrowser Preview(&Host);
    // The size equals that of B, so both lay the text out alike and a point measured in one can be
    // asked of the other.
    Preview.resize(500, 400);
    Preview.SetSource(HTML);
    B->SetSource(HTML);
    Host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
    EXPECT_EQ(B->GetSource(), Preview.GetSource());
    EXPECT_EQ(B->GetCurrentScale(), Preview.GetCurrentScale());
    const QPoint P = PointOf(Preview, QStringLiteral("there now"));
    EXPECT_EQ(Preview.HrefAtPoint(P.x(), P.y()), QStringLiteral("https://web.example/same"));
    EXPECT_EQ(B->HrefAtPoint(P.x(), P.y()), Preview.HrefAtPoint(P.x(), P.y()));
    EXPECT_EQ(B->ScaleSet(150), 150);
    B->ScaleReset();
    EXPECT_EQ(B->GetCurrentScale(), 100);
}

TEST_F(HtmlControl, editModeServesTheSpellCheckersParser) {
    B->SetSource(QStringLiteral("<p>browse text</p>"));
    // The parser accepts the control only in edit mode, so each switch of the mode also changes
    // this answer, in both directions.
    EXPECT_FALSE(TMSHTMLControlParser::IsHtmlEditor(B));
    B->SetBrowseMode(false);
    EXPECT_FALSE(B->GetBrowseMode());
    EXPECT_TRUE(B->GetText().contains(QStringLiteral("browse text"))) << "the HTML survives the switch";
    ASSERT_TRUE(TMSHTMLControlParser::IsHtmlEditor(B));
    TMSHTMLControlParser Parser;
    EXPECT_NO_THROW(Parser.Initialize(B));
    EXPECT_TRUE(Parser.GetText().contains(QStringLiteral("browse text")));
    B->SetBrowseMode(true);
    EXPECT_TRUE(B->GetBrowseMode());
    EXPECT_FALSE(TMSHTMLControlParser::IsHtmlEditor(B));
}

// The spell checker reads the control in edit mode through the document
// parser: the edit-control answers of the line protocol.
TEST_F(HtmlControl, spellCheckerLineProtocolInEditMode) {
    TMSHTMLControlParser Parser;
    // Before Initialize the parser answers with 0 lines and index -1 instead of failing; a null
    // control, by contrast, throws.
    EXPECT_EQ(Parser.GetLinesCount(), 0) << "no document";
    EXPECT_EQ(Parser.LineIndex(0), -1);
    EXPECT_THROW(Parser.Initialize(nullptr), std::exception);

    B->SetSource(QString());
    B->SetBrowseMode(false);
    Parser.Initialize(B);
    EXPECT_EQ(Parser.GetLinesCount(), 1) << "an empty document has one line";

    B->SetSource(QStringLiteral("<p>first line</p><p>second wrld</p><p>fourth</p>"));
    B->SetBrowseMode(false);
    Parser.Initialize(B);
    const int Lines = Parser.GetLinesCount();
    ASSERT_EQ(Lines, 3);
    // The start of the second line is a position in the document. "first line" has 10 characters
    // and the paragraph break one, so it is 11, and the selection further down builds on that.
    const int Second = Parser.LineIndex(1);
    ASSERT_GT(Second, 0);
    const struct {
        int Position;
        int Line;
    } FromChar[] = {{0, 0}, {Second - 1, 0}, {Second, 0}, {Second + 1, 1}};
    for (const auto& C : FromChar) EXPECT_EQ(Parser.LineFromChar(C.Position), C.Line) << C.Position;
    // Lines is one past the last index, and asking for it gives -1 and an empty text rather than
    // an error.
    EXPECT_EQ(Parser.LineIndex(Lines), -1);
    EXPECT_EQ(Parser.GetLineText(Lines), QString());
    // Reading line after line equals reading each alone.
    QStringList InOrder, Alone;
    for (int i = 0; i < Lines; ++i) InOrder << Parser.GetLineText(i);
    for (int i = Lines - 1; i >= 0; --i) {
        // A fresh parser for each line, taken from last to first, has no earlier read to continue
        // from. Equal lists therefore show that a line's text does not depend on what was read
        // before it.
        TMSHTMLControlParser Fresh;
        Fresh.Initialize(B);
        Alone.prepend(Fresh.GetLineText(i));
    }
    EXPECT_EQ(InOrder, Alone);
    EXPECT_EQ(InOrder.mid(0, 2), (QStringList{QStringLiteral("first line"), QStringLiteral("second wrld")}));
    // Replacing goes through the selection.
    QTextCursor C(Dom());
    // "second " takes 7 characters, so the misspelt word runs from Second + 7 to Second + 11, its
    // four letters.
    C.setPosition(Second + 7);
    C.setPosition(Second + 11, QTextCursor::KeepAnchor);
    B->setTextCursor(C);
    B->SetSelText(QStringLiteral("world"));
    EXPECT_TRUE(B->GetText().contains(QStringLiteral("second world")));
}

TEST_F(HtmlControl, liveSpellingMarksTheEditedDocumentUntilTheWordIsAdded) {
    spelltest::ProgramSpell Spell;
    Host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
    B->SetSource(QStringLiteral("<p>good wrld here</p>"));
    B->SetBrowseMode(false);
    TREHunSpell Driver;
    Driver.SetControl(B);
    ASSERT_TRUE(Driver.LiveSpeller());
    auto Marked = [&] {
        // repaint() paints at once instead of queueing a paint event, so the marks read next
        // belong to the current state. Each mark is a start and a length within the document's
        // plain text.
        B->viewport()->repaint();
        QStringList R;
        const QString Text = Dom()->toPlainText();
        for (const auto& M : Driver.LiveSpeller()->Marks()) R << Text.mid(M.first, M.second);
        return R;
    };
    // Marks do not have to be there straight away, so the check is repeated while events are
    // processed, for up to 10000 ms. Comparing the whole list also proves that the correct words
    // stay unmarked.
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return Marked() == QStringList{QStringLiteral("wrld")}; }, 10000))
        << vexatest::S(Marked().join(u','));
    // The word goes into the dictionary before the recheck, because a recheck made earlier would
    // still judge it by the old word list.
    GetSpell().CustomDict().Add(QStringLiteral("wrld"));
    Driver.LiveSpeller()->RecheckAll();
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return Marked().isEmpty(); }, 10000));
}

TEST(HtmlHelpers, enginesVersionsColoursPathsAndAddressEntries) {
    struct Version {
        const char* Agent;
        double Value;
    };
    // The version comes either from the MSIE number or from rv: in a text that also names Trident.
    // An rv: on its own, a Gecko agent without a number and an MSIE without digits all give 0.
    const Version Versions[] = {
        {"Mozilla/5.0 (Windows NT 10.0; Trident/7.0; rv:11.0) like Gecko", 11},
        {"Mozilla/4.0 (compatible; MSIE 10.0; Windows NT 6.1)", 10},
        {"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)", 7},
        {"Mozilla/5.0 (X11) Gecko", 0},
        {"MSIE x.y;", 0},
        {"rv:11.0", 0},
    };
    for (const Version& V : Versions) EXPECT_EQ(GetIEVersion(QLatin1String(V.Agent)), V.Value) << V.Agent;
    EXPECT_EQ(GetIEVersion(WebBrowserUserAgent()), 11);

    struct Colour {
        const char* Text;
        QColor Value;
    };
    // The digits are read as one hexadecimal number and not as CSS shorthand: "#FFF" is 0x000FFF,
    // so red 0, green 0x0F and blue 0xFF instead of white. A missing #, no digits or other letters
    // give an invalid QColor.
    const Colour Colours[] = {{"#FF8000", QColor(0xFF, 0x80, 0x00)}, {"#000000", QColor(0, 0, 0)},
                              {"#0a0B0c", QColor(0x0A, 0x0B, 0x0C)}, {"#FFF", QColor(0x00, 0x0F, 0xFF)},
                              {"", QColor()},                        {"FF8000", QColor()},
                              {"#", QColor()},                       {"#zz", QColor()}};
    for (const Colour& C : Colours) EXPECT_EQ(HTMLColorToColor(QLatin1String(C.Text)), C.Value) << C.Text;
    EXPECT_EQ(ColorToHTMLColor(QColor(0xFF, 0x80, 0x00)), QStringLiteral("#FF8000"));
    EXPECT_EQ(ColorToHTMLColor(QColor(1, 2, 3)), QStringLiteral("#010203"));
    EXPECT_EQ(HTMLColorToColor(ColorToHTMLColor(QColor(0x12, 0x34, 0x56))), QColor(0x12, 0x34, 0x56));

    struct Path {
        const char* URL;
        const char* Path;
    };
    // A file address loses its scheme and its percent encoding. The longer prefix "about:blank" is
    // removed before "about:" is tried, or "about:blank#top" would end as "blank#top". The
    // prefixes are matched with regard to case, and anything else comes back unchanged.
    const Path Paths[] = {{"file:///tmp/a%20b.txt", "/tmp/a b.txt"},
                          {"about:blank#top", "#top"},
                          {"about:blankrest", "rest"},
                          {"about:x", "x"},
                          {"About:x", "About:x"},
                          {"ABOUT:BLANK#y", "ABOUT:BLANK#y"},
                          {"https://web.example/p", "https://web.example/p"}};
    for (const Path& P : Paths) EXPECT_EQ(URLToFilePath(QLatin1String(P.URL)), QLatin1String(P.Path)) << P.URL;

    struct Entries {
        const char* Header;
        QStringList Split;
    };
    // A comma ends an entry only when it stands outside quotes and an address came before it, so
    // the unquoted "Doe, John <...>" stays whole. Escaped quotes do not close the quoted part,
    // even with an @ and a comma inside. Blank input and a trailing comma add no empty entries.
    const Entries Splits[] = {
        {"\"Doe, John\" <john@example.org>", {"\"Doe, John\" <john@example.org>"}},
        {"Doe, John <john@example.org>", {"Doe, John <john@example.org>"}},
        {"a@example.org, b@example.org", {"a@example.org", "b@example.org"}},
        {"\"Say \\\"a@b, c\\\"\" <s@example.org>, t@example.org",
         {"\"Say \\\"a@b, c\\\"\" <s@example.org>", "t@example.org"}},
        {"  ", {}},
        {"x@example.org,", {"x@example.org"}},
    };
    for (const Entries& E : Splits) EXPECT_EQ(SplitAddressEntries(QLatin1String(E.Header)), E.Split) << E.Header;
}

// --- the editing commands ----------------------------------------------------------

namespace {

// Adds shortcuts for loading HTML in edit mode and placing the selection. Positions are document
// positions, where a paragraph break counts as one character.
struct EditCommands : HtmlControl {
    void Edit(const QString& HTML) {
        B->SetBrowseMode(false);
        B->SetSource(HTML);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(B->GetBrowseMode());
    }
    void Select(int From, int To) {
        QTextCursor C(B->document());
        C.setPosition(From);
        // From becomes the anchor and To the moving end, so the caret stands at To; with equal
        // values this is a bare caret.
        C.setPosition(To, QTextCursor::KeepAnchor);
        B->setTextCursor(C);
    }
    void SelectText(const QString& Text) {
        const int At = B->document()->toPlainText().indexOf(Text);
        ASSERT_GE(At, 0) << Text.toStdString();
        Select(At, At + int(Text.size()));
    }
    void CaretAt(int Position) { Select(Position, Position); }
};

} // namespace

TEST_F(EditCommands, formattingStatesTogglesAndTheirGuards) {
    struct Case {
        const char* Name;
        std::function<void(EditCommands&)> Run;
    };
    // The cases run one after another on the same control. Each one therefore loads its own
    // document first and relies on nothing an earlier case left behind.
    const Case Cases[] = {
        {"half-bold reads false and the write ends bold",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>ab<b>cd</b></p>"));
             T.SelectText(QStringLiteral("abcd"));
             // A mixed selection reads as not bold, and writing true makes all of it bold. The
             // last check selects "cd" alone to show that writing false also reached the part that
             // was bold from the start.
             EXPECT_FALSE(T.B->GetBold());
             T.B->SetBold(true);
             EXPECT_TRUE(T.B->GetBold());
             T.B->SetBold(false);
             EXPECT_FALSE(T.B->GetBold());
             T.SelectText(QStringLiteral("cd"));
             EXPECT_FALSE(T.B->GetBold());
         }},
        {"a picture alone: the toggle changes nothing and the write ends",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>x<img src=\"pic.png\" width=\"10\" height=\"10\">y</p>"));
             // The picture takes one position, between x at 0 and y at 2, so this range holds the
             // picture and nothing else.
             T.Select(1, 2);
             ASSERT_TRUE(T.B->IsControlSelection());
             EXPECT_TRUE(T.B->ToggleBold());
             // GetBold stays false on a picture, so a write that toggled until the state matched
             // would never finish. It has to stop although the wanted state is not reached.
             T.B->SetBold(true);
             T.B->SetItalic(true);
             EXPECT_FALSE(T.B->GetBold());
             EXPECT_EQ(T.B->GetSelLength(), 0);
             // A selected object has no text offsets: the start is -1 and the length 0, which
             // differs from a caret at the beginning, where the start is 0.
             EXPECT_EQ(T.B->GetSelStart(), -1);
             EXPECT_TRUE(T.B->GetSelText().isEmpty());
         }},
        {"no alignment in a horizontal rule",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>a</p><hr><p>b</p>"));
             int Rule = -1;
             for (QTextBlock Bl = T.B->document()->begin(); Bl.isValid(); Bl = Bl.next())
                 if (Bl.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) Rule = Bl.position();
             ASSERT_GE(Rule, 0);
             T.CaretAt(Rule);
             EXPECT_FALSE(T.B->CanJustifyLeft());
             EXPECT_FALSE(T.B->CanJustifyFull());
             T.CaretAt(0);
             EXPECT_TRUE(T.B->CanJustifyLeft());
         }},
        {"full justification: not a selected table, text in a table",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>x</p><table><tr><td>cell</td><td>two</td></tr></table><p>y</p>"));
             // characterCount() includes the final paragraph separator, so the last position a
             // cursor can take is one less.
             T.Select(0, T.B->document()->characterCount() - 1);
             EXPECT_TRUE(T.B->CanJustifyFull()) << "text around the table is text";
             const int Cell = T.B->document()->toPlainText().indexOf(QStringLiteral("cell"));
             // The range runs from the table's opening character, just before "cell", to behind
             // its closing one: 4 letters, a cell boundary, 3 letters and the table end make the
             // 9. Only with both ends included does the table count as a selected object.
             T.Select(Cell - 1, Cell + 9);
             ASSERT_TRUE(T.B->IsControlSelection());
             EXPECT_FALSE(T.B->CanJustifyFull());
             T.CaretAt(Cell + 1);
             EXPECT_TRUE(T.B->CanJustifyFull());
             T.B->SetJustify(JustifyCenter);
             EXPECT_EQ(T.B->GetJustify(), JustifyCenter);
             T.B->SetJustify(JustifyNone);
             EXPECT_EQ(T.B->GetJustify(), JustifyNone);
         }},
        {"window text removes the text colour and sets the highlight",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>colour</p>"));
             T.SelectText(QStringLiteral("colour"));
             T.B->SetForeColor(RGBColor(255, 0, 0));
             EXPECT_EQ(T.B->GetForeColor(), RGBColor(255, 0, 0));
             // clWindowText means different things to the two setters. As text colour it removes
             // the colour, so the getter gives clNone; as background it sets a real colour, and
             // clDefault is what removes that one.
             T.B->SetForeColor(clWindowText);
             EXPECT_EQ(T.B->GetForeColor(), clNone);
             EXPECT_FALSE(T.B->Source().contains(QStringLiteral("color:#ff0000"), Qt::CaseInsensitive));
             T.B->SetBackColor(clWindowText);
             EXPECT_NE(T.B->GetBackColor(), clNone);
             T.B->SetBackColor(clDefault);
             EXPECT_EQ(T.B->GetBackColor(), clNone);
         }},
        {"lists on and off, sizes through the size table",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>one</p><p>two</p>"));
             // The first paragraph covers positions 0 to 3 and the second starts at 4, so a
             // selection up to 5 touches both.
             T.Select(0, 5);
             T.B->SetBullets(true);
             EXPECT_TRUE(T.B->GetBullets());
             EXPECT_FALSE(T.B->GetNumbering());
             T.B->SetNumbering(true);
             EXPECT_TRUE(T.B->GetNumbering());
             T.B->SetNumbering(false);
             EXPECT_FALSE(T.B->GetNumbering());
             // Leaving the list must also take back its indentation, or the paragraph would stay
             // shifted to the right.
             EXPECT_EQ(T.B->document()->begin().blockFormat().indent(), 0);
             T.B->SetFontHTMLSize(7);
             EXPECT_EQ(T.B->GetFontHTMLSize(), 7);
             EXPECT_EQ(HTMLFontSizeOfPoints(10), 2);
             EXPECT_EQ(HTMLFontSizeOfPoints(0), 0);
             T.B->SetFontName(QStringLiteral("Courier New"));
             EXPECT_EQ(T.B->GetFontName(), QStringLiteral("Courier New"));
             EXPECT_TRUE(T.B->RemoveFormat());
             EXPECT_NE(T.B->GetFontHTMLSize(), 7);
         }},
        {"browse mode: queries false, commands refuse",
         [](EditCommands& T) {
             // Edit() is not used here, since it would switch to edit mode. Selecting everything
             // remains possible because it changes nothing in the document.
             T.B->SetBrowseMode(true);
             T.B->SetSource(QStringLiteral("<p>read only</p>"));
             const QString Before = T.B->document()->toPlainText();
             EXPECT_FALSE(T.B->CanToggleBold());
             EXPECT_FALSE(T.B->CanInsertHTML());
             EXPECT_FALSE(T.B->InsertHTML(QStringLiteral("<b>x</b>")));
             EXPECT_FALSE(T.B->CanClearUndo());
             EXPECT_TRUE(T.B->CanSelectAll());
             EXPECT_EQ(T.B->document()->toPlainText(), Before);
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        C.Run(*this);
    }
}

TEST_F(EditCommands, selectionOffsetsInsertionClipboardUndoAndModified) {
    struct Case {
        const char* Name;
        std::function<void(EditCommands&)> Run;
    };
    const Case Cases[] = {
        {"offsets: start, round trips, clamping, caret length",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>abc</p><p>defg</p>"));
             T.CaretAt(0);
             EXPECT_EQ(T.B->GetSelStart(), 0);
             EXPECT_EQ(T.B->GetSelLength(), 0);
             // "abc", the break and "defg" make 8 characters. The values cover both sides of the
             // break, 3 and 4, and the very end, 8.
             for (int N : {0, 1, 3, 4, 7, 8}) {
                 T.B->SetSelStart(N);
                 EXPECT_EQ(T.B->GetSelStart(), N) << N;
             }
             T.B->SetSelStart(1000);
             EXPECT_EQ(T.B->GetSelStart(), 8);
             T.B->SetSelStart(-4);
             EXPECT_EQ(T.B->GetSelStart(), 0);
             T.B->SetSelStart(2);
             T.B->SetSelLength(3);
             EXPECT_EQ(T.B->GetSelStart(), 2);
             EXPECT_EQ(T.B->GetSelLength(), 3);
             // Offsets 2 to 5 span the paragraph break, which counts as one character and reads as
             // a single line feed.
             EXPECT_EQ(T.B->GetSelText(), QStringLiteral("c\nd"));
             T.B->SetSelLength(1000);
             // The length is cut to what is left: 8 characters less the start at 2 gives 6.
             EXPECT_EQ(T.B->GetSelLength(), 6);
             T.B->SetSelText(QStringLiteral("Z"));
             EXPECT_EQ(T.B->document()->toPlainText(), QStringLiteral("abZ"));
         }},
        {"a mail link goes in whole and one undo takes it back",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>before after</p>"));
             T.CaretAt(7);
             const QString Before = T.B->document()->toPlainText();
             ASSERT_TRUE(T.B->InsertHTML(QStringLiteral("<a href=\"mailto:ann@example.org\">Ann</a> ")));
             const QString After = T.B->document()->toPlainText();
             // No character with code 1 may remain in the text after the insertion.
             EXPECT_FALSE(After.contains(QChar(1)));
             EXPECT_EQ(After, QStringLiteral("before Ann after"));
             EXPECT_TRUE(T.B->Source().contains(QStringLiteral("mailto:ann@example.org")));
             // A single undo has to restore the old text, so the whole insertion must form one
             // undo step.
             T.B->undo();
             EXPECT_EQ(T.B->document()->toPlainText(), Before);
         }},
        {"a zero-width-space paragraph is emptied first; the head's base font stays",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<html><head><basefont face=\"Arial\" size=\"2\"></head><body><p>&#8203;</p></body></html>"));
             T.CaretAt(1);
             ASSERT_TRUE(T.B->InsertHTML(QStringLiteral("<b>new</b>")));
             // The paragraph held only a zero-width space, with the caret behind it. The exact
             // comparison shows that this invisible character is gone and not left in front of the
             // new text.
             EXPECT_EQ(T.B->document()->toPlainText(), QStringLiteral("new"));
             EXPECT_TRUE(T.B->Source().contains(QStringLiteral("<basefont face=\"Arial\" size=\"2\">")));
             T.SelectText(QStringLiteral("new"));
             EXPECT_TRUE(T.B->GetSelHTML().contains(QStringLiteral("font-weight")));
         }},
        {"copy and cut of two paragraphs give single line breaks and keep the HTML",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>one</p><p>two</p>"));
             T.B->selectAll();
             ASSERT_TRUE(T.B->CopyToClipboard());
             const QMimeData* M = QGuiApplication::clipboard()->mimeData();
             ASSERT_TRUE(M);
             EXPECT_EQ(M->text(), QStringLiteral("one\ntwo"));
             EXPECT_TRUE(M->hasHtml());
             // Emptied between the two commands, so the text found after the cut cannot be left
             // over from the copy. M belongs to the clipboard and is not used after this.
             QGuiApplication::clipboard()->clear();
             ASSERT_TRUE(T.B->CutToClipboard());
             EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
             EXPECT_TRUE(T.B->document()->toPlainText().isEmpty());
             QPlainTextEdit Plain;
             Plain.paste();
             EXPECT_EQ(Plain.toPlainText(), QStringLiteral("one\ntwo"));
         }},
        {"clearing undo: refused unmodified, keeps the selection",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>some text</p>"));
             // Loading the HTML may leave undo steps and the modified flag behind, so both are
             // reset to get a document with nothing to clear.
             T.B->document()->clearUndoRedoStacks();
             T.B->SetModified(false);
             EXPECT_FALSE(T.B->CanClearUndo());
             EXPECT_FALSE(T.B->ClearUndo());
             T.CaretAt(4);
             T.B->textCursor().insertText(QStringLiteral("X"));
             T.Select(2, 6);
             ASSERT_TRUE(T.B->CanClearUndo());
             EXPECT_TRUE(T.B->ClearUndo());
             // The selection from 2 to 6 survives as start 2 and length 4, although the undo
             // history is gone.
             EXPECT_EQ(T.B->GetSelStart(), 2);
             EXPECT_EQ(T.B->GetSelLength(), 4);
             EXPECT_FALSE(T.B->CanUndo());
         }},
        {"Modified is not written while a load is pending",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>x</p>"));
             T.B->SetModified(false);
             // Setting the reason by hand puts the control in the state of a load in progress.
             // Meanwhile a write to Modified is dropped, queries answer false and the selection
             // start is -1.
             T.B->FDocumentCompleteReason = dcrLoadURL;
             T.B->SetModified(true);
             EXPECT_FALSE(T.B->CanToggleBold());
             EXPECT_EQ(T.B->GetSelStart(), -1);
             T.B->FDocumentCompleteReason = dcrUndefined;
             // Still false after the state is reset, so the earlier write was discarded and not
             // kept for later.
             EXPECT_FALSE(T.B->GetModified());
             T.B->SetModified(true);
             EXPECT_TRUE(T.B->GetModified());
         }},
        {"find steps through the document both ways",
         [](EditCommands& T) {
             T.Edit(QStringLiteral("<p>word Word sword word</p>"));
             T.CaretAt(0);
             // The flags after the text are forward, whole word and match case. From the hit at 0
             // the next one is at 16: "Word" at 5 differs in case, and the match at 11 lies inside
             // "sword".
             ASSERT_TRUE(T.B->FindText(QStringLiteral("word"), true, true, true));
             EXPECT_EQ(T.B->GetSelStart(), 0);
             ASSERT_TRUE(T.B->FindText(QStringLiteral("word"), true, true, true));
             EXPECT_EQ(T.B->GetSelStart(), 16);
             // The search does not wrap round at the end of the document.
             EXPECT_FALSE(T.B->FindText(QStringLiteral("word"), true, true, true));
             // Backwards and without regard to case, the search leaves the current hit at 16,
             // still skips "sword" as no whole word, and now accepts "Word" at 5.
             ASSERT_TRUE(T.B->FindText(QStringLiteral("word"), false, true, false));
             EXPECT_EQ(T.B->GetSelStart(), 5);
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        C.Run(*this);
    }
}
