// The note editor's keys on a real frame: capitals at sentence starts, their
// undo, lines from dashes, overwrite mode, the direction switch, "#" with
// detection off and typed addresses.
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "modules/editor/RichEditKeys.h"
#include "ui/foundation/markup/EditHelpers.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

class RichEditKeysDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        Settings::Options::CapitalizeFirstLetter.Set(true);
        Settings::Tags::DontDetect.Set(false);
    }
    TRichEditFrame* Page(const QString& text) {
        TRVBody body;
        body.push_back(Block(Para({Text(text)})));
        TNote* note = StoredNote(QStringLiteral("Keys"), {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        F->RichViewEdit->setReadOnly(false);
        return F;
    }
    static void CaretAt(TRichEditFrame* F, int pos) { F->RichViewEdit->SetSelection(pos, pos); }
    static void CaretAtEnd(TRichEditFrame* F) {
        CaretAt(F, F->RichViewEdit->document()->characterCount() - 1);
    }
    static QString Shown(TRichEditFrame* F) { return F->RichViewEdit->toPlainText(); }
    // A modifier key of one side, by its X11 key symbol.
    static void Modifier(TRichEditFrame* F, QEvent::Type type, Qt::Key key, quint32 sym) {
        QKeyEvent e(type, key, Qt::NoModifier, 0, sym, 0);
        QCoreApplication::sendEvent(F->RichViewEdit, &e);
    }
};

TEST_F(RichEditKeysDBTest, lettersAtSentenceStartsBecomeCapitals) {
    struct Case {
        const char* before;
        const char* typed;
        const char* after;
    } cases[] = {
        {"", "word", "Word"},                       // the start of a note
        {"One two. ", "three", "One two. Three"},   // a full stop and a blank
        {"One two.", "three", "One two.three"},     // no blank
        {"See e.g. ", "this", "See e.g. This"},     // abbreviations are not recognised
        {"Number 4. ", "next", "Number 4. Next"},   // a digit before the full stop
        {"Really? ", "yes", "Really? Yes"},
        {"Dot . ", "x", "Dot . x"},                 // a blank before the full stop
        {"  ", "x", "  x"},                         // only blanks at a paragraph start
    };
    for (const Case& c : cases) {
        TRichEditFrame* F = Page(QString::fromUtf8(c.before));
        CaretAtEnd(F);
        QTest::keyClicks(F->RichViewEdit, QString::fromUtf8(c.typed));
        EXPECT_EQ(Shown(F), QString::fromUtf8(c.after)) << c.before << "|" << c.typed;
    }
    Settings::Options::CapitalizeFirstLetter.Set(false);
    TRichEditFrame* F = Page(QString());
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("off"));
    EXPECT_EQ(Shown(F), QStringLiteral("off"));
}

TEST_F(RichEditKeysDBTest, oneUndoGivesTheTypedLetterBackAndADeletionStopsTheNextCapital) {
    TRichEditFrame* F = Page(QStringLiteral("Done. "));
    CaretAtEnd(F);
    QTest::keyClick(F->RichViewEdit, Qt::Key_A);
    EXPECT_EQ(Shown(F), QStringLiteral("Done. A"));
    F->UndoExecute();
    EXPECT_EQ(Shown(F), QStringLiteral("Done. a"));
    F->UndoExecute();
    EXPECT_EQ(Shown(F), QStringLiteral("Done. "));

    TRichEditFrame* G = Page(QString());
    QTest::keyClicks(G->RichViewEdit, QStringLiteral("a"));
    QTest::keyClick(G->RichViewEdit, Qt::Key_Backspace);
    QTest::keyClicks(G->RichViewEdit, QStringLiteral("bc"));
    EXPECT_EQ(Shown(G), QStringLiteral("bc"));
    // The rule of single-line boxes allows leading blanks.
    QChar k = u'x';
    EXPECT_TRUE(AutoCapitalizeEditKey(QStringLiteral("   "), k));
    EXPECT_EQ(k, u'X');
}

TEST_F(RichEditKeysDBTest, threeDashesAndEnterMakeALineTwoDoNot) {
    for (auto [dashes, line] : {std::pair{"---", true}, std::pair{"--", false}, std::pair{"-----", true}}) {
        TRichEditFrame* F = Page(QString::fromLatin1(dashes));
        CaretAtEnd(F);
        QTest::keyClick(F->RichViewEdit, Qt::Key_Return);
        const QTextBlock first = F->RichViewEdit->document()->firstBlock();
        EXPECT_EQ(TRVDocument::ParaOfBlock(first).IsLine, line) << dashes;
        EXPECT_EQ(F->RichViewEdit->document()->blockCount(), 2) << dashes;
    }
}

TEST_F(RichEditKeysDBTest, overwriteModeReplacesWithinTheLineOnly) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("abc"))})));
    body.push_back(Block(Para({Text(QStringLiteral("next"))})));
    TNote* note = StoredNote(QStringLiteral("Over"), {Rtf(body)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    F->RichViewEdit->setReadOnly(false);
    Settings::Options::CapitalizeFirstLetter.Set(false);
    CaretAt(F, 1);
    QTest::keyClick(F->RichViewEdit, Qt::Key_Insert);
    EXPECT_FALSE(F->FInsertMode);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("XYZW"));
    EXPECT_EQ(Shown(F), QStringLiteral("aXYZW\nnext"));
    QTest::keyClick(F->RichViewEdit, Qt::Key_Insert);
    EXPECT_TRUE(F->FInsertMode);
    CaretAt(F, 0);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("i"));
    EXPECT_EQ(Shown(F), QStringLiteral("iaXYZW\nnext"));
}

TEST_F(RichEditKeysDBTest, ctrlAndShiftOfOneSideSwitchTheDirectionByTheKeyboardLanguage) {
    TRichEditFrame* F = Page(QStringLiteral("text"));
    auto probe = TRichEditFrame::KeyboardLanguageProbe();
    TRichEditFrame::KeyboardLanguageProbe() = [] { return QLocale::Hebrew; };
    Modifier(F, QEvent::KeyPress, Qt::Key_Control, 0xffe4);
    Modifier(F, QEvent::KeyPress, Qt::Key_Shift, 0xffe2);
    Modifier(F, QEvent::KeyRelease, Qt::Key_Shift, 0xffe2);
    Modifier(F, QEvent::KeyRelease, Qt::Key_Control, 0xffe4);
    EXPECT_TRUE(Settings::Notes::RTLMode.Get());
    EXPECT_EQ(F->RichViewEdit->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
    Modifier(F, QEvent::KeyPress, Qt::Key_Control, 0xffe3);
    Modifier(F, QEvent::KeyPress, Qt::Key_Shift, 0xffe1);
    Modifier(F, QEvent::KeyRelease, Qt::Key_Shift, 0xffe1);
    Modifier(F, QEvent::KeyRelease, Qt::Key_Control, 0xffe3);
    EXPECT_FALSE(Settings::Notes::RTLMode.Get());
    EXPECT_EQ(F->RichViewEdit->document()->defaultTextOption().textDirection(), Qt::LeftToRight);
    // Right keys under a layout of a left-to-right language: left to right.
    TRichEditFrame::KeyboardLanguageProbe() = [] { return QLocale::German; };
    Modifier(F, QEvent::KeyPress, Qt::Key_Control, 0xffe4);
    Modifier(F, QEvent::KeyPress, Qt::Key_Shift, 0xffe2);
    EXPECT_FALSE(Settings::Notes::RTLMode.Get());
    TRichEditFrame::KeyboardLanguageProbe() = probe;
}

TEST_F(RichEditKeysDBTest, aHashWithDetectionOffWaitsForASecondOne) {
    Settings::Tags::DontDetect.Set(true);
    TRichEditFrame* F = Page(QString());
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("#"));
    EXPECT_TRUE(F->FWaitForHash);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("#"));
    EXPECT_FALSE(F->FWaitForHash);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("#x"));
    EXPECT_FALSE(F->FWaitForHash);
    Settings::Tags::DontDetect.Set(false);
}

TEST_F(RichEditKeysDBTest, aTypedAddressBeforeABlankBecomesALinkBeforeALetterItStaysText) {
    Settings::Options::CapitalizeFirstLetter.Set(false);
    TRichEditFrame* F = Page(QStringLiteral("see "));
    CaretAtEnd(F);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("www.example.org "));
    EXPECT_EQ(Shown(F), QStringLiteral("see www.example.org "));
    const TRVStyle& st = F->RichViewEdit->Style();
    auto styleAt = [&](int pos) {
        return st.TextStyles[size_t(st.ValidTextNo(TRVDocument::ItemAt(F->RichViewEdit->document(), pos).StyleNo))];
    };
    EXPECT_TRUE(styleAt(6).Jump);
    EXPECT_FALSE(styleAt(19).Jump);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("after"));
    EXPECT_FALSE(styleAt(21).Jump);

    TRichEditFrame* G = Page(QStringLiteral("see "));
    CaretAtEnd(G);
    QTest::keyClicks(G->RichViewEdit, QStringLiteral("www.example.orgx"));
    const TRVStyle& gs = G->RichViewEdit->Style();
    EXPECT_FALSE(gs.TextStyles[size_t(gs.ValidTextNo(TRVDocument::ItemAt(G->RichViewEdit->document(), 6).StyleNo))].Jump);
}

} // namespace
