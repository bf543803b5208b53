// The word rules through the string parser and through the edit controls.
#include "modules/editor/spelling/MSHTMLControlParser.h"
#include "modules/editor/spelling/MainParsingEngine.h"
#include "modules/editor/spelling/StringParser.h"
#include "modules/editor/spelling/WinAPIControlParser.h"

#include "core/platform/VexaError.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Hands the engine one parser and collects what NextWord yields until it returns an empty string,
// the sign that the text is used up. The parameter is the base class, so the same loop serves the
// string parser and the edit control parser. The caller has to initialise the parser on its text
// first.
QStringList ParserWords(TControlParser& Parser) {
    TMainParsingEngine Engine;
    Engine.Initialize(&Parser, 2);
    QStringList Words;
    // The bound turns a parser that never reaches its end into a failed comparison instead of a
    // hang. A text of more than 10000 words would be cut off here without a message.
    for (int Guard = 0; Guard < 10000; ++Guard) {
        const QString W = Engine.NextWord(&Parser);
        if (W.isEmpty()) break;
        Words << W;
    }
    return Words;
}

struct ParserCase {
    const char16_t* Text;
    QStringList Words;
};

const std::vector<ParserCase>& ParserCases() {
    static const std::vector<ParserCase> Cases = {
        {u"Hello world", {"Hello", "world"}},
        {u"\u2019tis \"quoted\" 'single'", {"tis", "quoted", "single"}},
        {u"Visit www.example.com/a?b=c now", {"Visit", "now"}},
        {u"Visit http://example.com/x now", {"Visit", "now"}},
        {u"See e.g. this", {"See", "e.g.", "this"}},
        {u"don't rock'n'roll", {"don't", "rock'n'roll"}},
        {u"R&D abc123 end.", {"R", "&D", "abc123", "end"}},
        {u"Stra\u00dfe na\u00efve \u0451\u043b\u043a\u0430", {"Stra\u00dfe", "na\u00efve", "\u0451\u043b\u043a\u0430"}},
        {u"  ...  ", {}},
        {u"", {}},
    };
    return Cases;
}



} // namespace

TEST(StringParser, wordRulesTable) {
    for (const ParserCase& C : ParserCases()) {
        // The parser gets a pointer to this string, so the string must live as long as the parser
        // does.
        QString Text = QString::fromUtf16(C.Text);
        TStringParser P;
        P.Initialize(&Text);
        EXPECT_EQ(ParserWords(P), C.Words) << Text.toStdString();
    }
}

TEST(StringParser, replaceChangesTheCallersString) {
    QString Text = QStringLiteral("a teh word");
    TStringParser P;
    P.Initialize(&Text);
    TMainParsingEngine E;
    E.Initialize(&P, 2);
    EXPECT_EQ(E.NextWord(&P), QStringLiteral("a"));
    EXPECT_EQ(E.NextWord(&P), QStringLiteral("teh"));
    // The engine now stands just behind "teh", so a selection of three characters, the word's
    // length, covers it.
    P.SelectWord(3);
    P.ReplaceWord(QStringLiteral("the"));
    EXPECT_EQ(Text, QStringLiteral("a the word"));
    // The position stays right after the replacement, so the next word is the one that follows
    // "the".
    EXPECT_EQ(E.NextWord(&P), QStringLiteral("word"));
    // Line starts at -1 so that the 0 expected below must have been written by GetPosition.
    int Col = 0, Line = -1;
    P.GetPosition(Col, Line);
    EXPECT_EQ(Line, 0);
    // A string has no place on the screen, which the parser reports as a rectangle with both
    // corners at (-1, -1).
    EXPECT_EQ(P.GetControlScreenPosition(), QRect(QPoint(-1, -1), QPoint(-1, -1)));
}

TEST(StringParser, adjustToPositionStepsToTheWordStart) {
    QString Text = QStringLiteral("one misspelt two");
    TStringParser P;
    P.Initialize(&Text);
    TMainParsingEngine E;
    E.AdjustToPosition(&P, 8, 0);
    EXPECT_EQ(E.NextWord(&P), QStringLiteral("misspelt"));
}

TEST(ControlParsers, wordRulesThroughEditControls) {
    for (const ParserCase& C : ParserCases()) {
        const QString Text = QString::fromUtf16(C.Text);
        QLineEdit Line(Text);
        TWinAPIControlParser P1;
        P1.Initialize(&Line);
        EXPECT_EQ(ParserWords(P1), C.Words) << "line edit: " << Text.toStdString();
        QPlainTextEdit Plain(Text);
        TWinAPIControlParser P2;
        P2.Initialize(&Plain);
        EXPECT_EQ(ParserWords(P2), C.Words) << "plain: " << Text.toStdString();
        QTextEdit Html;
        // This property is what makes a QTextEdit count as an HTML editor, so it is set before the
        // parser is initialised on it.
        Html.setProperty(TMSHTMLControlParser::HtmlEditorProperty, true);
        Html.setPlainText(Text);
        TMSHTMLControlParser P3;
        P3.Initialize(&Html);
        QStringList Words;
        TMainParsingEngine E;
        E.Initialize(&P3, 2);
        // The HTML parser is read line by line: GetLineText for the line, then words until an
        // empty one, which here ends the line and not the whole text.
        for (int L = 0; L < P3.GetLinesCount(); ++L) {
            P3.GetLineText(L);
            for (QString W = E.NextWord(&P3); !W.isEmpty(); W = E.NextWord(&P3)) Words << W;
        }
        EXPECT_EQ(Words, C.Words) << "html: " << Text.toStdString();
    }
}

TEST(ControlParsers, addressAtLineEndSwallowsTheNextLinesFirstWord) {
    QPlainTextEdit Plain(QStringLiteral("see www.example.com\nfirst second"));
    TWinAPIControlParser P;
    P.Initialize(&Plain);
    EXPECT_EQ(ParserWords(P), (QStringList{"see", "second"}));
}

TEST(ControlParsers, longLineCheckedUpToItsLimit) {
    // The run of x leaves four characters up to the limit, just enough for " abc". So "abc" ends
    // exactly at MaxLineLength and is still returned, while "defgh" lies beyond it.
    QString Text = QString(TWinAPIControlParser::MaxLineLength - 4, u'x') + QStringLiteral(" abc defgh");
    QPlainTextEdit Plain(Text);
    TWinAPIControlParser P;
    P.Initialize(&Plain);
    const QStringList Words = ParserWords(P);
    // An assertion that stops the test, because Words[1] is read next.
    ASSERT_EQ(Words.size(), 2);
    EXPECT_EQ(Words[1], QStringLiteral("abc"));
}

TEST(ControlParsers, selectAndReplaceInTheControl) {
    QPlainTextEdit Plain(QStringLiteral("first line\nsecond teh end"));
    TWinAPIControlParser P;
    P.Initialize(&Plain);
    TMainParsingEngine E;
    E.Initialize(&P, 2);
    QString W;
    // The empty word also ends the loop, so a parser that misses "teh" fails the assertion below
    // instead of looping forever.
    do W = E.NextWord(&P);
    while (!W.isEmpty() && W != QStringLiteral("teh"));
    ASSERT_EQ(W, QStringLiteral("teh"));
    P.SelectWord(3);
    EXPECT_EQ(Plain.textCursor().selectedText(), QStringLiteral("teh"));
    int C1, L1, C2, L2;
    P.GetSelectionPosition(C1, L1, C2, L2);
    // Lines and columns count from 0, and the end column is the one after the word: "second "
    // takes 7 characters, so "teh" runs from 7 to 10.
    EXPECT_EQ(L1, 1);
    EXPECT_EQ(C1, 7);
    EXPECT_EQ(C2, 10);
    P.ReplaceWord(QStringLiteral("the"));
    EXPECT_EQ(Plain.toPlainText(), QStringLiteral("first line\nsecond the end"));
    EXPECT_EQ(E.NextWord(&P), QStringLiteral("end"));
    QTextEdit Html;
    Html.setProperty(TMSHTMLControlParser::HtmlEditorProperty, true);
    Html.setPlainText(QStringLiteral("one tow three"));
    TMSHTMLControlParser H;
    H.Initialize(&Html);
    H.GetLineText(0);
    // The engine used for the plain edit is started again on the HTML parser, so nothing of the
    // earlier text carries over into the words below.
    E.Initialize(&H, 2);
    EXPECT_EQ(E.NextWord(&H), QStringLiteral("one"));
    EXPECT_EQ(E.NextWord(&H), QStringLiteral("tow"));
    H.SelectWord(3);
    EXPECT_EQ(Html.textCursor().selectedText(), QStringLiteral("tow"));
    H.ReplaceWord(QStringLiteral("two"));
    EXPECT_EQ(E.NextWord(&H), QStringLiteral("three"));
    EXPECT_EQ(Html.toPlainText(), QStringLiteral("one two three"));
}

TEST(ControlParsers, controlTypeTable) {
    QLineEdit Line;
    QPlainTextEdit Plain(QStringLiteral("x"));
    QTextEdit Rich;
    EXPECT_EQ(TWinAPIControlParser::ControlTypeOf(&Line), actEdit);
    EXPECT_EQ(TWinAPIControlParser::ControlTypeOf(&Plain), actRichEdit);
    EXPECT_EQ(TWinAPIControlParser::ControlTypeOf(&Rich), actRichEdit2);
    // A container stands for its first edit that holds lines.
    QWidget Box;
    auto* Inner = new QPlainTextEdit(QStringLiteral("inside words"), &Box);
    TWinAPIControlParser P;
    P.Initialize(&Box);
    // The type is that of the inner edit and the words come from it, while GetControl still
    // answers with the container that was passed in.
    EXPECT_EQ(P.ControlType(), actRichEdit);
    EXPECT_EQ(ParserWords(P), (QStringList{"inside", "words"}));
    EXPECT_EQ(P.GetControl(), &Box);
    Q_UNUSED(Inner);
    // A QTextEdit without the HtmlEditorProperty is not taken for an HTML editor.
    EXPECT_TRUE(TMSHTMLControlParser::IsHtmlEditor(&Rich) == false);
}

TEST(ControlParsers, htmlEditorWithoutDocumentRaises) {
    QPlainTextEdit NotHtml;
    TMSHTMLControlParser P;
    try {
        P.Initialize(&NotHtml);
        // Reached only if Initialize returns normally, so a control that is quietly accepted fails
        // the test.
        FAIL() << "no exception";
    } catch (const EVexaError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("MSHTML Parser error"));
    }
}
