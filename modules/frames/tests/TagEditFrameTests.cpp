// The rich-text field on the engine's editor: one line or many, the key
// order, style conversions and colours, the commands' shortcuts, check
// boxes, typed addresses, tag and mention completion, drops to attachment
// views, search highlights, find and replace, canned responses, the
// placeholder, the emoji seam, and the list cells' formatted text editor
// working with the real field.
#include "modules/frames/TagEditFrame.h"

#include "core/db/WriteTransaction.h"
#include "core/items/Template.h"
#include "core/settings/Startup.h"
#include "core/platform/PointerButtons.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "modules/editor/FindDlg.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/DropForm.h"
#include "ui/foundation/CannedRespHook.h"
#include "ui/foundation/EmojiDialog.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "modules/editor/spelling/tests/SpellTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include "testing/QTestChecks.h"
#include <QTextBlock>
#include <QTreeView>
#include <QVBoxLayout>
#include "testing/DialogAnswerer.h"

#include <gtest/gtest.h>

namespace {

// A window with the field between two line edits, so that focus moves show.
struct TTagEditWindow {
    // Creation order matters as well as layout order: Qt builds the default tab chain as widgets
    // are made, so Tab leads from the field to After and Shift+Tab leads to Before. The three
    // children belong to Window and go with it; the raw pointers only give the tests access.
    explicit TTagEditWindow(int FieldHeight = 200) {
        auto* L = new QVBoxLayout(&Window);
        Before = new QLineEdit(&Window);
        Frame = new TTagEditFrame(&Window);
        After = new QLineEdit(&Window);
        L->addWidget(Before);
        L->addWidget(Frame);
        L->addWidget(After);
        // A fixed height keeps the layout from stretching the field. The tests pick a field of one
        // line or of many through this height alone, so it has to be exactly the value passed in.
        // The default of 200 gives many lines, which the Enter and list tests rely on.
        Frame->setFixedHeight(FieldHeight);
        Window.resize(400, FieldHeight + 100);
        Window.show();
        // hasFocus is only true inside the active window, so the focus checks of the tests depend
        // on this activation and on the wait after it. The result of the wait is dropped here; a
        // window that never became active shows up as failed focus expectations.
        QApplication::setActiveWindow(&Window);
        (void)QTest::qWaitForWindowActive(&Window);
    }
    TTagRichViewEdit* Editor() const { return Frame->RichViewEdit(); }
    // Puts the caret into the editor and then runs the event loop, so that work queued by the
    // focus change is finished before the test types or checks anything.
    void Focus() {
        Editor()->setFocus();
        QApplication::processEvents();
    }

    QWidget Window;
    QLineEdit* Before = nullptr;
    TTagEditFrame* Frame = nullptr;
    QLineEdit* After = nullptr;
};

// Resolves text position to item, item to style number, and style number to an entry of the
// editor's style table. The result refers into that table, so a test that goes on to change styles
// should take a copy, as the check box test does with Task and Red.
const TFontInfo& TagEditTestStyleAt(TTagEditFrame* Frame, int Position) {
    TRVItem It;
    Frame->RichViewEdit()->ItemAtPosition(Position, It);
    const TRVStyle& St = Frame->RichViewEdit()->Style();
    return St.TextStyles[size_t(St.ValidTextNo(It.StyleNo))];
}

TEST(TagEditFrameTest, heightDecidesBetweenOneLineAndMany) {
    TTagEditFrame probe;
    // The limit is read from a field made just for this, so the cases sit exactly on the boundary
    // whatever its value is: a height equal to the limit is still one line, and one pixel more
    // gives many.
    const int Limit = probe.SingleLineLimit();
    struct Case {
        int Height;
        bool Multi;
    } cases[] = {{Limit, false}, {Limit + 1, true}};
    for (const Case& c : cases) {
        TTagEditWindow w(c.Height);
        // Two lines go in. A field of many lines keeps them as two blocks, and the Enter below
        // makes a third; a one-line field holds a single block both before and after Enter.
        w.Frame->SetText(QStringLiteral("first\r\nsecond"));
        EXPECT_EQ(w.Frame->MultiLine(), c.Multi) << c.Height;
        EXPECT_EQ(w.Editor()->document()->blockCount(), c.Multi ? 2 : 1) << c.Height;
        w.Focus();
        w.Editor()->moveCursor(QTextCursor::End);
        QTest::keyClick(w.Editor(), Qt::Key_Return);
        EXPECT_EQ(w.Editor()->document()->blockCount(), c.Multi ? 3 : 1) << "Enter, height " << c.Height;
        // Tab inserts a tab only in a field of many lines.
        QTest::keyClick(w.Editor(), Qt::Key_Tab);
        // The two checks belong together: with one line Tab moves the focus to After and leaves
        // the text alone, with many lines the focus stays and the text ends in a tab character.
        EXPECT_EQ(w.After->hasFocus(), !c.Multi) << c.Height;
        EXPECT_EQ(w.Editor()->toPlainText().endsWith(u'\t'), c.Multi) << c.Height;
        // Shift+Tab always leaves backwards.
        w.Focus();
        // The focus was put back first because in the one-line case the Tab above has already
        // moved it to After. From the field, the backward step has to reach Before for both
        // heights.
        QTest::keyClick(w.Editor(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(w.Before->hasFocus()) << c.Height;
    }
    // A notes field is always multi-line.
    TTagEditWindow small(Limit);
    // At this height a field without the flag is a one-line field, as the first case of the table
    // shows, so only the flag can make MultiLine true here.
    small.Frame->IsNotesTEF = true;
    small.Frame->SetText(QStringLiteral("a\r\nb"));
    EXPECT_TRUE(small.Frame->MultiLine());
}

TEST(TagEditFrameTest, ownersKeyHandlerSeesEveryKeyFirst) {
    TTagEditWindow w;
    w.Frame->SetText(QString());
    w.Focus();
    QStringList seen;
    // The handler's result decides a key's fate: true swallows it, false passes it on to the
    // editor. It records the key in both cases, so the list shows what the owner saw and the text
    // shows what got through.
    w.Frame->FOnKeyDown = [&](QKeyEvent* Event) {
        // QTest sends a press of the Ctrl key itself before Ctrl+B. Without this line that press
        // would add an entry of its own to the list and the comparison below would fail.
        if (Event->key() == Qt::Key_Control) return false;
        seen << QKeySequence(Event->key()).toString();
        // Swallowed keys never reach the editor, Tab and Bold included.
        return Event->key() == Qt::Key_X || Event->key() == Qt::Key_Tab ||
               (Event->key() == Qt::Key_B && (Event->modifiers() & Qt::ControlModifier));
    };
    // Of these three keys the x is swallowed, while a and the b without Ctrl pass, which leaves
    // "ab". The names recorded are upper case because QKeySequence prints letter keys that way.
    QTest::keyClicks(w.Editor(), QStringLiteral("axb"));
    QTest::keyClick(w.Editor(), Qt::Key_Tab);
    QTest::keyClick(w.Editor(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("B"), QStringLiteral("Tab"),
                                 QStringLiteral("B")}));
    // This also covers the Tab key: in a field of this height a Tab that got through would add a
    // tab character to the text, and the focus check alone would not notice it.
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("ab"));
    EXPECT_TRUE(w.Editor()->hasFocus());
    EXPECT_FALSE(w.Frame->Bold->isChecked());
}

TEST(TagEditFrameTest, leavingTheFieldRaisesTheExitEventAndClearsTheSelection) {
    TTagEditWindow w;
    int Exits = 0;
    w.Frame->OnExit = [&](TTagEditFrame* F) {
        EXPECT_EQ(F, w.Frame);
        ++Exits;
    };
    w.Frame->SetText(QStringLiteral("some text"));
    w.Focus();
    w.Editor()->selectAll();
    // Entering the field and selecting text must not count as leaving it. This pins the counter at
    // zero before the focus moves, so the single exit below can only come from the move to After.
    EXPECT_EQ(Exits, 0);
    w.After->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(Exits, 1);
    EXPECT_FALSE(w.Editor()->textCursor().hasSelection());
}

TEST(TagEditFrameTest, doubleClickSelectsAWordBetweenTheFieldsDelimiters) {
    // At is a caret position inside the expected word: 5 in "foo-bar baz" lies between b and a of
    // "bar". Hyphen, brackets and angle quotes end a word; the apostrophe of "it's" does not.
    struct Case {
        QString Text;
        int At;
        QString Word;
    } cases[] = {{QStringLiteral("foo-bar baz"), 5, QStringLiteral("bar")},
                 {QStringLiteral("(quoted) x"), 3, QStringLiteral("quoted")},
                 {QStringLiteral("a\u00ABguil\u00BB b"), 4, QStringLiteral("guil")},
                 {QStringLiteral("it's fine"), 1, QStringLiteral("it's")}};
    for (const Case& c : cases) {
        TTagEditWindow w;
        w.Frame->SetText(c.Text);
        QTextCursor At(w.Editor()->document());
        At.setPosition(c.At);
        const QRect R = w.Editor()->cursorRect(At);
        // The caret rectangle lies on the border between two characters. One pixel to the right of
        // its centre the click falls onto the character after the position, so the hit does not
        // depend on how a border is rounded.
        QTest::mouseDClick(w.Editor()->viewport(), Qt::LeftButton, {}, QPoint(R.center().x() + 1, R.center().y()));
        EXPECT_EQ(w.Editor()->textCursor().selectedText(), c.Word) << c.Text.toStdString();
    }
}

TEST(TagEditFrameTest, bothControlAndShiftOfTheLeftSideSwitchToLeftToRight) {
    // The setting is shared by the whole program and outlives this test, so its value is kept here
    // and put back at the end. It is then switched on, since a switch to left-to-right could not
    // be seen if it were off already.
    const bool Saved = Settings::Notes::RTLMode.Get();
    Settings::Notes::RTLMode.Set(true);
    TTagEditWindow w;
    w.Frame->SetText(QStringLiteral("text"));
    w.Focus();
    // The events are built by hand because the side of a modifier key is only told by the native
    // key code, the fifth argument. Qt::Key_Shift is the same value for both Shift keys, and
    // QTest's key helpers give no native code.
    auto Press = [&](Qt::Key Key, Qt::KeyboardModifiers Mods, quint32 Native) {
        QKeyEvent E(QEvent::KeyPress, Key, Mods, 0, Native, 0);
        QCoreApplication::sendEvent(w.Editor(), &E);
    };
    auto Release = [&](Qt::Key Key, Qt::KeyboardModifiers Mods, quint32 Native) {
        QKeyEvent E(QEvent::KeyRelease, Key, Mods, 0, Native, 0);
        QCoreApplication::sendEvent(w.Editor(), &E);
    };
    // Left Ctrl with right Shift does nothing.
    Press(Qt::Key_Control, Qt::ControlModifier, 0xffe3);
    Press(Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, 0xffe2);
    EXPECT_TRUE(Settings::Notes::RTLMode.Get());
    Release(Qt::Key_Shift, Qt::ControlModifier, 0xffe2);
    // Ctrl has been held since the first press; only the right Shift was let go. So the same Ctrl
    // press, now joined by the left Shift, is what completes the pair and turns the setting off.
    Press(Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, 0xffe1);
    EXPECT_FALSE(Settings::Notes::RTLMode.Get());
    // The setting alone is not enough: the open document has to take the new direction at once,
    // without a new load of the text.
    EXPECT_EQ(w.Editor()->document()->defaultTextOption().textDirection(), Qt::LeftToRight);
    Release(Qt::Key_Shift, Qt::ControlModifier, 0xffe1);
    Release(Qt::Key_Control, {}, 0xffe3);
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("text"));
    Settings::Notes::RTLMode.Set(Saved);
}

TEST(TagEditFrameTest, aFocusedFieldCanBeDestroyed) {
    TTagEditWindow w;
    int Exits = 0;
    w.Frame->OnExit = [&](TTagEditFrame*) { ++Exits; };
    w.Frame->SetText(QStringLiteral("going"));
    w.Focus();
    ASSERT_TRUE(w.Editor()->hasFocus());
    // Qt takes a deleted child out of its parent, so Window will not delete the frame a second
    // time. The pointer is cleared afterwards because the window struct lives on to the end of the
    // test.
    delete w.Frame;
    w.Frame = nullptr;
    QApplication::processEvents();
    // Destruction is not the same as leaving: although the field had the focus when it went, the
    // owner's exit event must stay silent, also after the events left in the queue have run.
    EXPECT_EQ(Exits, 0);
    w.After->setFocus();
}

TEST(TagEditFrameTest, styleConversionsMakeOrReuseStyles) {
    TTagEditWindow w;
    w.Frame->SetText(QStringLiteral("word"));
    w.Focus();
    w.Editor()->selectAll();
    // Pairs each command with the TFontInfo query that proves it, through a pointer to a member
    // function, so one loop can check all four attributes.
    struct Case {
        QAction* Action;
        bool (TFontInfo::*Has)() const;
    } cases[] = {{w.Frame->Bold, &TFontInfo::Bold},
                 {w.Frame->Italic, &TFontInfo::Italic},
                 {w.Frame->Underline, &TFontInfo::Underline},
                 {w.Frame->Strike, &TFontInfo::StrikeOut}};
    for (const Case& c : cases) {
        // The attributes add up: the text stays selected, and each command works on the style left
        // by the one before, so after the loop the word is bold, italic, underlined and struck out
        // at once.
        c.Action->trigger();
        EXPECT_TRUE((TagEditTestStyleAt(w.Frame, 1).*c.Has)()) << c.Action->text().toStdString();
    }
    // The second trigger of each command takes its attribute off again. All four have to be gone
    // before the base style can match.
    for (const Case& c : cases) c.Action->trigger();
    const TFontInfo& Plain = TagEditTestStyleAt(w.Frame, 1);
    EXPECT_FALSE(Plain.Bold() || Plain.Italic() || Plain.Underline() || Plain.StrikeOut());
    TRVItem It;
    ASSERT_TRUE(w.Editor()->ItemAtPosition(1, It));
    EXPECT_EQ(It.StyleNo, 0) << "turning everything off again reuses the base style";
    // A second round reuses the styles of the first.
    const size_t Styles = w.Editor()->Style().TextStyles.size();
    // The style table already holds every combination made on the way up and down in the first
    // round. An equal round has to find them there; if each conversion added a style, the table
    // would grow with every click.
    for (const Case& c : cases) c.Action->trigger();
    for (const Case& c : cases) c.Action->trigger();
    EXPECT_EQ(w.Editor()->Style().TextStyles.size(), Styles);

    // The search highlight names its style after its origin and is not
    // converted twice; the link look is blue, underlined and a link.
    TTagEditFrame& F = *w.Frame;
    // ConvertStyle takes a style number and gives back the number of the converted style; it is
    // called here without any text being selected for it. The highlight made from style 0 is named
    // "MS_0": the prefix and the number it came from.
    const int Highlight = F.ConvertStyle(0, tefcHighlight);
    EXPECT_EQ(w.Editor()->Style().TextStyles[size_t(Highlight)].StyleName, QStringLiteral("MS_0"));
    EXPECT_FALSE(w.Editor()->Style().TextStyles[size_t(Highlight)].Jump);
    // A highlight style given in again comes back unchanged. The name holds only one origin, so a
    // second conversion would lose the way back to the style the text had before.
    EXPECT_EQ(F.ConvertStyle(Highlight, tefcHighlight), Highlight);
    const TFontInfo Link = w.Editor()->Style().TextStyles[size_t(F.ConvertStyle(0, tefcLinkLook))];
    EXPECT_TRUE(Link.Jump);
    EXPECT_TRUE(Link.Underline());
    EXPECT_EQ(Link.Color, QColor(0, 0, 255));
    // Nothing converts in a plain-text field.
    F.TextMode = true;
    EXPECT_EQ(F.ConvertStyle(0, tefcBold), 0);
}

TEST(TagEditFrameTest, pureBlackAndWhiteAreStoredAsNearColours) {
    // Black moves to 0x010000 and white to 0xFEFFFF, one step in the red channel, which the eye
    // cannot tell from the picked colour. Red, like other colours that are neither pure black nor
    // pure white, is stored as picked.
    struct Case {
        QColor Picked;
        QRgb Stored;
    } cases[] = {{QColor(0, 0, 0), 0x010000}, {QColor(255, 255, 255), 0xFEFFFF}, {QColor(255, 0, 0), 0xFF0000}};
    for (const Case& c : cases) {
        TTagEditWindow w;
        w.Frame->SetText(QStringLiteral("colour"));
        w.Focus();
        w.Editor()->selectAll();
        w.Frame->ApplyFontColor(c.Picked);
        // QColor::rgb puts an opaque alpha byte on top, so 0x010000 arrives as 0xFF010000. The
        // mask removes it before the comparison.
        EXPECT_EQ(TagEditTestStyleAt(w.Frame, 1).Color.rgb() & 0xFFFFFF, c.Stored);
        // The remembered colour is the stored one and not the picked one, so applying it again
        // gives the same colour in the text.
        EXPECT_EQ(w.Frame->LastFontColor.rgb() & 0xFFFFFF, c.Stored);
        // Kept as an explicit colour of the markup.
        EXPECT_TRUE(w.Frame->Text().contains(QStringLiteral("color=\"#%1\"").arg(c.Stored, 6, 16, QLatin1Char('0')),
                                             Qt::CaseInsensitive))
            << w.Frame->Text().toStdString();
    }
}

TEST(TagEditFrameTest, colourMenusApplyPickedColoursAndACancelledDialogChangesNothing) {
    TTagEditWindow w;
    w.Frame->SetText(QStringLiteral("colour"));
    w.Focus();
    w.Editor()->selectAll();
    // The signal is raised by hand, as an opening menu would do it, so that the entries can be
    // read without showing a popup that would wait for the mouse.
    emit w.Frame->FontBgColor->aboutToShow();
    QList<QAction*> Items = w.Frame->FontBgColor->actions();
    ASSERT_GE(Items.size(), 2);
    EXPECT_EQ(MenuItemData(Items.first()).Tag, clNone);
    // The entry that opens the colour dialog is told by its Tag of -1 and not by its caption or
    // place, so the search does not depend on the language or on how many colours are listed.
    QAction* More = nullptr;
    for (QAction* A : Items)
        if (MenuItemData(A).Tag == -1) More = A;
    ASSERT_NE(More, nullptr);
    TDialogAnswerer Colours;
    Colours.AnswerCancel();
    More->trigger();
    // An invalid BackColor means no background at all. The cancelled dialog must leave it so, and
    // not apply a default colour.
    EXPECT_FALSE(TagEditTestStyleAt(w.Frame, 1).BackColor.isValid());
    Colours.AnswerColor(RGBColor(0x12, 0x34, 0x56));
    More->trigger();
    // Two calls prove that the first trigger did reach the dialog. Without this check the
    // cancelled case would also pass if the entry did nothing.
    EXPECT_EQ(Colours.Calls.size(), 2);
    EXPECT_EQ(TagEditTestStyleAt(w.Frame, 1).BackColor, QColor(0x12, 0x34, 0x56));
    // The default entry of the background takes the colour away again.
    emit w.Frame->FontBgColor->aboutToShow();
    // The entries are fetched anew after the signal, since filling the menu again can replace the
    // actions that Items still points to. The first one carries clNone, which takes the background
    // off.
    w.Frame->FontBgColor->actions().first()->trigger();
    EXPECT_FALSE(TagEditTestStyleAt(w.Frame, 1).BackColor.isValid());
}

TEST(TagEditFrameTest, dateTimeAndProgramLinksGoInAtTheCaret) {
    TTagEditWindow w;
    w.Frame->SetText(QStringLiteral("at "));
    w.Focus();
    w.Editor()->moveCursor(QTextCursor::End);
    QString Next;
    // The hook stands in for the date dialog: an empty string means cancelled, any other text is
    // inserted. It refers to the local Next, so it has to be cleared before the test returns.
    TTagEditFrame::Hooks().DateTimeText = [&](QWidget*, bool WithDialog) { return WithDialog ? QString() : Next; };
    w.Frame->InsertDateTime(true); // cancelled
    Next = QStringLiteral("1.5.2026 10:00");
    w.Frame->InsertDateTime(false);
    // The cancelled call has left no trace, not even a blank, and the second text follows directly
    // after "at ".
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("at 1.5.2026 10:00"));
    TTagEditFrame::Hooks().DateTimeText = nullptr;
    // "Vexa Link" data: each pair a link, separated by ", ".
    QMimeData Links;
    // Two records are simply put one after the other to form the data, so a reader has to go on
    // after the first record until the data ends.
    Links.setData(CF_VexaLink, TRichEditFrame::VexaLinkRecord(QStringLiteral("Ann"), QStringLiteral("vexa://c/1")) +
                                   TRichEditFrame::VexaLinkRecord(QStringLiteral("Bob"), QStringLiteral("vexa://c/2")));
    w.Frame->PasteMimeData(Links);
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("at 1.5.2026 10:00Ann, Bob"));
    TRVItem It;
    // The text before the links has 17 characters, so Ann takes positions 17 to 19, the separator
    // 20 and 21, and Bob 22 to 24. Positions 18 and 23 thus lie inside the two names, each with
    // its own target.
    ASSERT_TRUE(w.Editor()->ItemAtPosition(18, It));
    EXPECT_EQ(It.Tag, QStringLiteral("vexa://c/1"));
    ASSERT_TRUE(w.Editor()->ItemAtPosition(23, It));
    EXPECT_EQ(It.Tag, QStringLiteral("vexa://c/2"));
    // Unreadable link data is left to the engine's paste (its text).
    QMimeData Broken;
    Broken.setData(CF_VexaLink, QByteArray("\xff\xff\xff\x7f", 4));
    // The text is there to show that the fallback really ran: "!" can only get behind Bob if the
    // paste went on to the other format after the link data could not be read.
    Broken.setText(QStringLiteral("!"));
    w.Frame->PasteMimeData(Broken);
    EXPECT_TRUE(w.Editor()->toPlainText().endsWith(QLatin1String("Bob!")));
}

TEST(TagEditFrameTest, shortcutsFromTheSettingsAreReadAtEveryLoad) {
    TShortCutSettings S = ShortCutSettings();
    const TShortCutSettings Saved = S;
    S.Enabled = true;
    SetShortCutSettings(S);
    // The numbers stand for commands: as the checks below show, 708 ends up on PastePlain and 710
    // on Hyperlink. They are set before the frame loads its text, because that is when the frame
    // reads them.
    SetShortCut(708, TShortCut(scCtrl | scShift | 'V'));
    SetShortCut(710, TShortCut(scCtrl | 'K'));
    TTagEditFrame frame;
    // Loading even an empty text is what gives the commands their shortcuts; the constructor alone
    // is not relied on here.
    frame.SetText(QString());
    EXPECT_EQ(frame.PastePlain->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    EXPECT_EQ(frame.Hyperlink->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_EQ(frame.Bold->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(frame.Strike->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
    // A command can have several shortcuts and shortcut() returns only the first, so the
    // additional ones are looked up in the whole list.
    EXPECT_TRUE(frame.Copy->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Insert)));
    EXPECT_TRUE(frame.FindNext->shortcuts().contains(QKeySequence(Qt::Key_F3)));
    // Shortcuts switched off: the next load drops them.
    S = ShortCutSettings();
    S.Enabled = false;
    SetShortCutSettings(S);
    // The same frame loads again, which shows that shortcuts it already holds are taken away and
    // not just left unset in a new frame.
    frame.SetText(QString());
    EXPECT_TRUE(frame.PastePlain->shortcut().isEmpty());
    EXPECT_TRUE(frame.Hyperlink->shortcut().isEmpty());
    SetShortCutSettings(Saved);
}

TEST(TagEditFrameTest, checklistLinesContinueAndEnd) {
    TTagEditWindow w;
    w.Frame->SetText(QString());
    w.Focus();
    QTest::keyClicks(w.Editor(), QStringLiteral("one"));
    w.Editor()->selectAll();
    // The command works on whole paragraphs: it puts a check box item in front of the line, at
    // position 0, and the typed text moves one position on.
    w.Frame->ChBoxes->trigger();
    QTextDocument* Doc = w.Editor()->document();
    TRVItem First;
    ASSERT_TRUE(w.Editor()->ItemAtPosition(0, First));
    EXPECT_TRUE(IsCheckBoxItem(w.Editor(), First));
    // The boxed paragraph hangs its text behind the box.
    EXPECT_LT(Doc->begin().blockFormat().textIndent(), 0);
    w.Editor()->moveCursor(QTextCursor::End);
    // UpdateActions brings the checked state of the commands in line with the caret. It is called
    // by hand here, so that the check does not depend on when the frame would next do it by
    // itself.
    w.Frame->UpdateActions();
    ASSERT_TRUE(w.Frame->ChBoxes->isChecked());
    QTest::keyClick(w.Editor(), Qt::Key_Return);
    ASSERT_EQ(Doc->blockCount(), 2);
    TRVItem Second;
    ASSERT_TRUE(w.Editor()->ItemAtPosition(Doc->lastBlock().position(), Second));
    EXPECT_TRUE(IsCheckBoxItem(w.Editor(), Second));
    // A continued line starts with a box of its own that is not ticked, whatever the state of the
    // line above.
    EXPECT_EQ(Second.Tag, CheckBoxUnchecked);
    // Enter on the empty checklist line removes its box and starts a plain line.
    w.Frame->UpdateActions();
    EXPECT_TRUE(w.Frame->ChBoxes->isChecked());
    QTest::keyClick(w.Editor(), Qt::Key_Return);
    // The line that lost its box stays as an empty block, and the caret goes to a new one below
    // it. That makes three blocks: the task, the emptied line and the plain line.
    ASSERT_EQ(Doc->blockCount(), 3);
    EXPECT_TRUE(Doc->findBlockByNumber(1).text().isEmpty());
    TRVItem Third;
    // Either outcome is right: no item at the position, or an item that is not a check box. The &&
    // makes sure that IsCheckBoxItem is asked only about an item that was really found.
    EXPECT_FALSE(w.Editor()->ItemAtPosition(Doc->lastBlock().position(), Third) &&
                 IsCheckBoxItem(w.Editor(), Third));
    EXPECT_FALSE(w.Editor()->ItemAtPosition(Doc->findBlockByNumber(1).position(), Second) &&
                 IsCheckBoxItem(w.Editor(), Second));
}

TEST(TagEditFrameTest, clickingABoxStrikesAndGreysBlackTextOnly) {
    TTagEditWindow w;
    w.Frame->SetText(QStringLiteral("task red"));
    w.Focus();
    // "red" in red.
    QTextCursor C(w.Editor()->document());
    // In "task red" the word "red" covers positions 5 to 8. The colouring has to come before the
    // box, which shifts the text by one: later checks use position 2 for "task" and 7 for "red".
    C.setPosition(5);
    C.setPosition(8, QTextCursor::KeepAnchor);
    w.Editor()->setTextCursor(C);
    w.Frame->ApplyFontColor(QColor(255, 0, 0));
    w.Editor()->moveCursor(QTextCursor::Start);
    w.Frame->ChBoxes->trigger();
    // With the history emptied, the toggle is the only thing that can be undone. That is what lets
    // the test prove below that one undo step is enough and that none is left after it.
    w.Editor()->document()->clearUndoRedoStacks();
    // The caret rectangle at position 0 lies at the left edge of the box, so a few pixels to its
    // right fall onto the box itself. ItemAt confirms this before the click, so a miss shows up as
    // a bad position and not as a failed toggle.
    const QRect Box = w.Editor()->cursorRect(QTextCursor(w.Editor()->document()));
    const QPoint At(Box.right() + 4, Box.center().y());
    TRVItem It;
    ASSERT_TRUE(w.Editor()->ItemAt(At, It));
    ASSERT_TRUE(IsCheckBoxItem(w.Editor(), It));
    QTest::mouseClick(w.Editor()->viewport(), Qt::LeftButton, {}, At);
    ASSERT_TRUE(w.Editor()->ItemAtPosition(0, It));
    EXPECT_EQ(It.Tag, CheckBoxChecked);
    // Both styles are copied, since the undo and the toggles below change the text's styles while
    // these values are still being compared.
    const TFontInfo Task = TagEditTestStyleAt(w.Frame, 2), Red = TagEditTestStyleAt(w.Frame, 7);
    EXPECT_TRUE(Task.StrikeOut());
    // Text in the default black turns grey 0x808080. A colour chosen by the user would be lost
    // that way, so red text is only struck out and keeps its 0xFF0000.
    EXPECT_EQ(Task.Color.rgb() & 0xFFFFFF, 0x808080u);
    EXPECT_TRUE(Red.StrikeOut());
    EXPECT_EQ(Red.Color.rgb() & 0xFFFFFF, 0xFF0000u);
    // One undo step takes the whole toggle back.
    w.Editor()->undo();
    ASSERT_TRUE(w.Editor()->ItemAtPosition(0, It));
    EXPECT_EQ(It.Tag, CheckBoxUnchecked);
    EXPECT_FALSE(TagEditTestStyleAt(w.Frame, 2).StrikeOut());
    EXPECT_FALSE(TagEditTestStyleAt(w.Frame, 7).StrikeOut());
    // Nothing more to undo means the tick, the strike-out and the grey were recorded as one step.
    // Had they been separate, a user would see a ticked box beside restored text halfway through.
    EXPECT_FALSE(w.Editor()->document()->isUndoAvailable());
    // Unchecking restores the colours: back and forth.
    w.Frame->ToggleCheckBoxAt(0);
    // After the undo the box is unticked, so the first call ticks it and this one unticks it
    // again. Grey text has to go back to the window text colour and red text must not have changed
    // on the way.
    w.Frame->ToggleCheckBoxAt(0);
    EXPECT_FALSE(TagEditTestStyleAt(w.Frame, 2).StrikeOut());
    EXPECT_EQ(TagEditTestStyleAt(w.Frame, 2).Color.rgb(), w.Frame->palette().color(QPalette::WindowText).rgb());
    EXPECT_EQ(TagEditTestStyleAt(w.Frame, 7).Color.rgb() & 0xFFFFFF, 0xFF0000u);
}

TEST(TagEditFrameTest, typedAddressesBecomeLinks) {
    // Both keys leave one block. Space goes into the text after the link is made; the first Enter
    // is spent on making the link and starts no new line, which is why the text has no blank in
    // that case.
    struct Case {
        Qt::Key Key;
        QString Plain;
        int Blocks;
    } cases[] = {{Qt::Key_Space, QStringLiteral("see www.example.org "), 1},
                 {Qt::Key_Return, QStringLiteral("see www.example.org"), 1}};
    for (const Case& c : cases) {
        TTagEditWindow w;
        w.Frame->SetText(QString());
        w.Focus();
        QTest::keyClicks(w.Editor(), QStringLiteral("see www.example.org"));
        QTest::keyClick(w.Editor(), c.Key);
        EXPECT_EQ(w.Editor()->toPlainText(), c.Plain);
        EXPECT_EQ(w.Editor()->document()->blockCount(), c.Blocks);
        TRVItem It;
        // "see " takes positions 0 to 3 and the address 4 to 18, so position 6 is inside it.
        ASSERT_TRUE(w.Editor()->ItemAtPosition(6, It));
        EXPECT_EQ(It.Tag, QStringLiteral("https://www.example.org"));
        EXPECT_TRUE(w.Editor()->Style().TextStyles[size_t(It.StyleNo)].Jump);
        if (c.Key == Qt::Key_Return) {
            // The second Enter starts the new line.
            QTest::keyClick(w.Editor(), Qt::Key_Return);
            EXPECT_EQ(w.Editor()->document()->blockCount(), 2);
        } else {
            TRVItem Blank;
            // Position 19 is the blank right after the address. It must carry no target, or
            // whatever is typed next would go on as part of the link.
            ASSERT_TRUE(w.Editor()->ItemAtPosition(19, Blank));
            EXPECT_TRUE(Blank.Tag.isEmpty());
        }
    }
    // Without detection an address stays text.
    TTagEditWindow w;
    w.Frame->SetDontDetectURL(true);
    w.Frame->SetText(QString());
    w.Focus();
    QTest::keyClicks(w.Editor(), QStringLiteral("www.example.org "));
    TRVItem It;
    ASSERT_TRUE(w.Editor()->ItemAtPosition(3, It));
    EXPECT_TRUE(It.Tag.isEmpty());
}

TEST(TagEditFrameTest, hashOpensTheTagListOnlyAtAWordStart) {
    // The tag names come from a hook shared by all frames, so it is cleared at the end and later
    // tests do not see this list.
    TTagEditFrame::Hooks().KnownTagNames = [] { return QStringList{QStringLiteral("home"), QStringLiteral("work")}; };
    const bool Saved = Settings::Tags::DontDetect.Get();
    struct Case {
        bool DontDetect;
        QString Typed;
        bool Opens;
    } cases[] = {
        {false, QStringLiteral("#"), true},      {false, QStringLiteral("a #"), true},
        {false, QStringLiteral("a#"), false},    {true, QStringLiteral("a #"), false},
        {true, QStringLiteral("a ##"), true},
    };
    for (const Case& c : cases) {
        Settings::Tags::DontDetect.Set(c.DontDetect);
        // Each case gets a window of its own, so a list left open by one case cannot be taken for
        // the result of the next.
        TTagEditWindow w;
        w.Frame->SetText(QString());
        w.Focus();
        QTest::keyClicks(w.Editor(), c.Typed);
        // No list at all gives a null pointer, which the comparison below handles first. The
        // symbol is checked too, because the field can also open a list of suggestions or people.
        const TPopListForm* List = w.Frame->PopListForm();
        EXPECT_EQ(List != nullptr && List->FSymbol == TPopListForm::ModeTags, c.Opens)
            << c.Typed.toStdString() << " DontDetect " << c.DontDetect;
    }
    Settings::Tags::DontDetect.Set(Saved);
    TTagEditFrame::Hooks().KnownTagNames = nullptr;
}

TEST(TagEditFrameTest, choosingFromTheListsReplacesTheTypedWord) {
    TTagEditFrame::Hooks().KnownTagNames = [] { return QStringList{QStringLiteral("home"), QStringLiteral("work")}; };
    const bool Saved = Settings::Tags::DontDetect.Get();
    Settings::Tags::DontDetect.Set(false);
    {
    // The block ends this window's life before the setting and the hook are put back, so the field
    // never runs with the restored values.
    TTagEditWindow w;
    QStringList Tags;
    w.Frame->OnInputTag = [&](TTagEditFrame*, const QString& Tag) { Tags << Tag; };
    w.Frame->SetText(QString());
    w.Focus();
    // Typing goes on after the list has opened: "ho" narrows the two names down to "home". The
    // hash comes after a blank, so it starts a word.
    QTest::keyClicks(w.Editor(), QStringLiteral("at #ho"));
    ASSERT_NE(w.Frame->PopListForm(), nullptr);
    // While the list is open, Enter takes the chosen row and does not split the line, hence the
    // single block below. The typed "#ho" becomes "#home", and the owner is told the name without
    // the hash.
    QTest::keyClick(w.Editor(), Qt::Key_Return);
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("at #home"));
    EXPECT_EQ(Tags, QStringList{QStringLiteral("home")});
    EXPECT_EQ(w.Editor()->document()->blockCount(), 1);
    EXPECT_EQ(w.Frame->PopListForm(), nullptr);
    }
    Settings::Tags::DontDetect.Set(Saved);
    TTagEditFrame::Hooks().KnownTagNames = nullptr;

    // The first word: the owner's suggestions.
    TTagEditWindow v;
    QStringList Prefixes;
    // The owner is asked with what has been typed so far and fills the rows itself. It clears them
    // first, since rows of an earlier prefix would otherwise stay: "ap" matches both words, "apr"
    // only "apricot".
    v.Frame->OnUpdateACList = [&](TPopListForm*, const QString& Prefix, TPopListEntries& Rows) {
        Prefixes << Prefix;
        Rows.clear();
        for (const QString& S : {QStringLiteral("apple"), QStringLiteral("apricot")})
            if (S.startsWith(Prefix)) Rows.push_back({S, 0});
    };
    v.Frame->SetText(QString());
    v.Focus();
    QTest::keyClicks(v.Editor(), QStringLiteral("apr"));
    ASSERT_NE(v.Frame->PopListForm(), nullptr);
    EXPECT_EQ(v.Frame->PopListForm()->FSymbol, TPopListForm::ModeSuggestions);
    EXPECT_FALSE(Prefixes.isEmpty());
    QTest::keyClick(v.Editor(), Qt::Key_Return);
    EXPECT_EQ(v.Editor()->toPlainText(), QStringLiteral("apricot"));
    // Further words get no suggestions.
    QTest::keyClicks(v.Editor(), QStringLiteral(" a"));
    // The letter a would match both suggestions, so the missing list can only be due to the word
    // not being the first one.
    EXPECT_EQ(v.Frame->PopListForm(), nullptr);
}

TEST(TagEditFrameTest, scanForTagsReportsWordsThatStartWithHash) {
    const bool Saved = Settings::Tags::DontDetect.Get();
    Settings::Tags::DontDetect.Set(false);
    // The dot after "#work" is not part of the name. A hash inside a word makes no tag, so "a#b"
    // gives none and "#c#d" is dropped as a whole. Tab, semicolon, comma and line breaks separate
    // words, and a hash on its own names nothing.
    struct Case {
        QString Text;
        QStringList Tags;
    } cases[] = {
        {QStringLiteral("#home and #work."), {QStringLiteral("home"), QStringLiteral("work")}},
        {QStringLiteral("mail a#b or #c#d"), {}},
        {QStringLiteral("x\t#tab;#semi,#comma\r\n#end"),
         {QStringLiteral("tab"), QStringLiteral("semi"), QStringLiteral("comma"), QStringLiteral("end")}},
        {QStringLiteral("# alone"), {}},
    };
    TTagEditFrame frame;
    QStringList Seen;
    frame.OnInputTag = [&](TTagEditFrame*, const QString& Tag) { Seen << Tag; };
    for (const Case& c : cases) {
        Seen.clear();
        frame.ScanForTags(c.Text);
        EXPECT_EQ(Seen, c.Tags) << c.Text.toStdString();
    }
    // With detection switched off even a clear tag at the start of the text is not reported.
    Settings::Tags::DontDetect.Set(true);
    Seen.clear();
    frame.ScanForTags(QStringLiteral("#home"));
    EXPECT_TRUE(Seen.isEmpty());
    Settings::Tags::DontDetect.Set(Saved);
}

// An attachment view that records what it was given.
class TTagEditTestView : public QWidget, public TAttachmentsFrame {
public:
    using QWidget::QWidget;
    void DragEnter(QDragEnterEvent*) override {}
    void DragOver(QDragMoveEvent*) override {}
    void DragLeave(QDragLeaveEvent*) override {}
    void Drop(QDropEvent*) override {}
    TAttachmentList* GetAttachments() override { return nullptr; }
    bool GetReadOnly() const override { return false; }
    void AddBtnClick() override {}
    void LanguageChanged() override {}
    void Load(TDB&, qint64, bool, bool) override {}
    void Load(TVexaItem&, bool, bool) override {}
    void Done() override {}
    void UpdateAttachments() override {}
    void RegisterDragDropTargets() override {}
    void RevokeDragDropTargets() override {}
    QWidget* FrameWidget() override { return this; }
    bool IsListFrame() const override { return true; }
    void SetNoDrops(bool) override {}
    // This overload records nothing. If the frame passed files one at a time through it, Calls
    // would stay empty and the size checks of the drop tests would fail.
    void AddFiles(const QString&, bool) override {}
    // This is the overload the drops are expected to use: all files in one call, with the mode as
    // a number. It keeps the arguments as they come, so the tests can compare the mode with the
    // tefDrop constants.
    void AddFiles(const QStringList& Files, int ForceLink, bool Focus) override {
        Calls.push_back({Files, ForceLink, Focus});
    }
    struct TCall {
        QStringList Files;
        int Mode;
        bool Focus;
    };
    std::vector<TCall> Calls;
};

TEST(TagEditFrameTest, droppedFilesGoToTheAttachmentViewWithTheOverlaysMode) {
    // The mode follows from the overlay that is active at the drop. With neither active, the view
    // decides by itself, unless the field takes internet links only; then files are attached.
    struct Case {
        bool OnlyInternet;
        bool OverAttach, OverLink;
        int Mode;
    } cases[] = {{false, false, true, tefDropLink},
                 {false, false, false, tefDropViewDecides},
                 {false, true, false, tefDropAttach},
                 {true, false, false, tefDropAttach}};
    for (const Case& c : cases) {
        TTagEditWindow w;
        // Declared after the window and so destroyed before it: at the end of every pass the view
        // goes while the frame that was given it is still alive.
        TTagEditTestView view;
        // The same object is passed under two types, since the test view is a widget and an
        // attachment frame at once.
        w.Frame->SetForcedAttachmentFrame(&view, &view);
        w.Frame->OnlyInternetLink = c.OnlyInternet;
        w.Frame->SetText(QStringLiteral("text"));
        QMimeData Data;
        Data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"))});
        QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, {});
        // A drop without an enter event would not match a real drag. Accepting the enter event is
        // also what makes Qt deliver the later events of a drag to a widget.
        QCoreApplication::sendEvent(w.Editor()->viewport(), &Enter);
        EXPECT_TRUE(Enter.isAccepted());
        // No pointer moves over the overlays in this test, so their active flags are set by hand.
        // This has to happen between the enter event and the drop, which reads them.
        w.Frame->DropAttachForm()->FActive = c.OverAttach;
        w.Frame->DropLinkForm()->FActive = c.OverLink;
        QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w.Editor()->viewport(), &Drop);
        ASSERT_EQ(view.Calls.size(), 1u);
        EXPECT_EQ(view.Calls[0].Mode, c.Mode);
        EXPECT_EQ(view.Calls[0].Files, QStringList{QStringLiteral("/tmp/report.pdf")});
        EXPECT_TRUE(view.Calls[0].Focus);
        // Files never enter the text.
        EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("text"));
        EXPECT_FALSE(w.Frame->DropAttachForm()->isVisible());
    }
    // The view goes: the frame forgets it, and a drop finds no view.
    TTagEditWindow w;
    // Made on the heap so that it can be deleted while the frame still has it as its view.
    auto* view = new TTagEditTestView;
    w.Frame->SetForcedAttachmentFrame(view, view);
    delete view;
    EXPECT_EQ(w.Frame->ForcedAttachmentFrame(), nullptr);
    // There is nothing left to record the call, so the point is only that a drop without a view
    // returns and does not reach for the deleted one.
    w.Frame->DropFiles({QStringLiteral("/tmp/a")});
}

TEST(TagEditFrameTest, dragsShowTheOverlaysAndDropsOnThemCarryTheirMode) {
    // The events below are made up and no real button is down. The answer to "is the left button
    // held" is therefore fixed for the test, and released at its end so that other tests get the
    // real state again.
    SetLeftMouseButtonForTesting(true);
    struct Case {
        bool OnlyInternet;
        bool OnLink;
        int Mode;
    } cases[] = {{false, true, tefDropLink}, {false, false, tefDropAttach}, {true, false, tefDropAttach}};
    for (const Case& c : cases) {
        TTagEditWindow w(300);
        TTagEditTestView view;
        w.Frame->SetForcedAttachmentFrame(&view, &view);
        w.Frame->OnlyInternetLink = c.OnlyInternet;
        w.Frame->SetText(QString());
        QMimeData Data;
        Data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))});
        QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w.Editor()->viewport(), &Enter);
        TDropForm* Attach = w.Frame->DropAttachForm();
        TDropForm* Link = w.Frame->DropLinkForm();
        ASSERT_TRUE(Attach->isVisible());
        // A field that takes internet links only cannot link to a file, so it offers no overlay
        // for that and the attach overlay stands alone.
        EXPECT_EQ(Link->isVisible(), !c.OnlyInternet);
        const int Client = w.Editor()->viewport()->height();
        EXPECT_EQ(Attach->width(), w.Editor()->viewport()->width() - 40);
        if (!c.OnlyInternet) {
            // Two halves of the client area less the margins.
            const int H = (Client - 60) / 2;
            // For a viewport 260 high this gives (260 - 60) / 2 = 100 for each overlay. The
            // tolerance of one pixel leaves room for the rounding of the division.
            EXPECT_NEAR(Attach->height(), H, 1);
            EXPECT_NEAR(Link->height(), H, 1);
            EXPECT_GT(Link->y(), Attach->y() + Attach->height());
        } else {
            // Alone, the attach overlay takes the whole height less 40: 220 for a viewport 260
            // high.
            EXPECT_NEAR(Attach->height(), Client - 40, 1);
        }
        QWidget* Overlay = c.OnLink ? static_cast<QWidget*>(Link) : Attach;
        // The drag moves on into the overlay's window, which takes the drop.
        QDragEnterEvent Into(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, {});
        // Here the events go to the overlay itself and no active flag is set by hand. The overlay
        // has to notice the drag and pass the drop on with its own mode.
        QCoreApplication::sendEvent(Overlay, &Into);
        EXPECT_TRUE(Into.isAccepted());
        QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(Overlay, &Drop);
        EXPECT_TRUE(Drop.isAccepted());
        ASSERT_EQ(view.Calls.size(), 1u);
        EXPECT_EQ(view.Calls[0].Mode, c.Mode);
        EXPECT_EQ(view.Calls[0].Files.size(), 2);
        // Both overlays have to go after the drop, including the one that did not receive it, or
        // it would stay on top of the text.
        EXPECT_FALSE(Attach->isVisible());
        EXPECT_FALSE(Link->isVisible());
    }
    ClearLeftMouseButtonForTesting();
}

TEST(TagEditFrameTest, clicksFollowLinksOnlyAsAsked) {
    QStringList Followed;
    // The hook is shared by every rich-text frame, so the previous one is kept and put back. The
    // replacement refers to a local list and must not stay in place after the test.
    auto Saved = TRichEditFrame::FollowLinkHook();
    TRichEditFrame::FollowLinkHook() = [&](const QString& Target) { Followed << Target; };
    // A plain left click only sets the caret, as the text is being edited. Ctrl, Alt or the middle
    // button ask for the link, and ImmediateJump makes a plain click enough.
    struct Case {
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Mods;
        bool Immediate;
        bool Follows;
    } cases[] = {{Qt::LeftButton, {}, false, false},
                 {Qt::LeftButton, Qt::ControlModifier, false, true},
                 {Qt::LeftButton, Qt::AltModifier, false, true},
                 {Qt::LeftButton, {}, true, true},
                 {Qt::MiddleButton, {}, false, true}};
    for (const Case& c : cases) {
        Followed.clear();
        TTagEditWindow w;
        w.Frame->ImmediateJump = c.Immediate;
        w.Frame->SetText(QStringLiteral("go <a href=\"https://example.org/\">there</a> now"));
        const QRect R = w.Editor()->cursorRect(QTextCursor(w.Editor()->document()->findBlock(0)));
        QTextCursor At(w.Editor()->document());
        // The markup reads "go there now" on screen, with the link on positions 3 to 7. Position 5
        // is therefore well inside it.
        At.setPosition(5);
        const QPoint P = w.Editor()->cursorRect(At).center();
        (void)R;
        QTest::mouseClick(w.Editor()->viewport(), c.Button, c.Mods, P);
        EXPECT_EQ(Followed.size(), c.Follows ? 1 : 0) << int(c.Button) << " " << int(c.Mods) << " " << c.Immediate;
        if (c.Follows && !Followed.isEmpty()) EXPECT_EQ(Followed[0], QStringLiteral("https://example.org/"));
    }
    TRichEditFrame::FollowLinkHook() = Saved;
}

TEST(TagEditFrameTest, highlightsGoOnEnteringAndKeepTheModifiedFlag) {
    for (const bool Modified : {false, true}) {
        TTagEditWindow w;
        // The bar separates two search words, which are kept in upper case; the text matches
        // whatever its case. They are set before the text, and the load then marks the hits.
        w.Frame->SetTextToFind(QStringLiteral("apple|pear"));
        EXPECT_EQ(w.Frame->TextToFind(), QStringLiteral("APPLE|PEAR"));
        // The hits begin at 3, 12 and 24, so 4, 13 and 26 lie inside them, while position 1 is in
        // the unmarked "An".
        w.Frame->SetText(QStringLiteral("An Apple, a pear and an apple"));
        EXPECT_TRUE(w.Frame->Marked());
        for (const int Pos : {4, 13, 26})
            EXPECT_TRUE(TagEditTestStyleAt(w.Frame, Pos).StyleName.startsWith(QLatin1String("MS_"))) << Pos;
        EXPECT_FALSE(TagEditTestStyleAt(w.Frame, 1).StyleName.startsWith(QLatin1String("MS_")));
        // Highlights are a matter of display. If setting them counted as an edit, opening an item
        // from a search would already ask to be saved.
        EXPECT_FALSE(w.Editor()->Modified());
        // The flag is set both ways before the field is entered, since removing the marks changes
        // the text's styles: it must neither raise the flag on an untouched text nor lower it on
        // an edited one.
        w.Editor()->SetModified(Modified);
        w.Focus();
        EXPECT_FALSE(w.Frame->Marked());
        for (const int Pos : {4, 13, 26})
            EXPECT_FALSE(TagEditTestStyleAt(w.Frame, Pos).StyleName.startsWith(QLatin1String("MS_"))) << Pos;
        EXPECT_EQ(w.Editor()->Modified(), Modified);
        EXPECT_TRUE(w.Editor()->hasFocus());
        // The unused highlight styles are gone.
        for (const TFontInfo& F : w.Editor()->Style().TextStyles)
            EXPECT_FALSE(F.StyleName.startsWith(QLatin1String("MS_")));
    }
}

class TagEditFindTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The messages are looked up by number, so the test supplies its own texts for the ones
        // used here. "%d replaced." shows where the count goes in: three hits give "3 replaced."
        SetLangTexts({{411, QStringLiteral("Not found.")}, {512, QStringLiteral("%d replaced.")},
                      {83, QStringLiteral("Information")}});
        // Collects the messages as caption and text in place of a box that would wait for a click.
        // The lambda uses this fixture, so TearDown has to clear the hook before the fixture goes.
        TTagEditFrame::Hooks().Message = [this](QWidget*, const QString& Text, const QString& Caption) {
            Messages << Caption + u':' + Text;
        };
        // An empty hook keeps the dialog off the screen. The dialog object exists all the same,
        // and the tests fill in its fields and start the search themselves.
        TTagEditFrame::Hooks().ShowFindDialog = [](TFindDialog*) {};
    }
    void TearDown() override {
        TTagEditFrame::Hooks().Message = nullptr;
        TTagEditFrame::Hooks().ShowFindDialog = nullptr;
        ClearLangTexts();
    }
    // Opens the dialog by the real key, Ctrl+F, and then sets it up as a user would. It returns
    // null if the key made no dialog, so that callers can stop with an assertion and not use a
    // null pointer. The search runs downwards.
    TFindDialog* Open(TTagEditWindow& w, const QString& What, const QString& With, TFindMethod Method) {
        w.Focus();
        QTest::keyClick(w.Editor(), Qt::Key_F, Qt::ControlModifier);
        TFindDialog* D = w.Frame->FindDialog();
        if (!D) return nullptr;
        D->FindCB->setEditText(What);
        D->ReplaceCB->setEditText(With);
        D->FFindMethod = Method;
        D->FDown = true;
        return D;
    }
    QStringList Messages;
};

TEST_F(TagEditFindTest, replaceAllCountsAndReportsNone) {
    TTagEditWindow w;
    w.Frame->SetText(QStringLiteral("cat, Cat and cat"));
    ASSERT_NE(Open(w, QStringLiteral("cat"), QStringLiteral("dog"), fmReplaceAll), nullptr);
    // Calls what the dialog's button leads to. All three words are replaced, "Cat" too, because
    // the case is ignored unless asked for.
    w.Frame->FindDialogFind();
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("dog, dog and dog"));
    // The replaced text holds no "cat" any more, so the second run changes nothing and reports
    // that, not a count of zero.
    w.Frame->FindDialogFind();
    EXPECT_EQ(Messages, (QStringList{QStringLiteral("Information:3 replaced."), QStringLiteral("Information:Not found.")}));
    // Match case: only the exact word.
    TTagEditWindow v;
    v.Frame->SetText(QStringLiteral("cat, Cat and cat"));
    TFindDialog* D = Open(v, QStringLiteral("Cat"), QStringLiteral("Dog"), fmReplaceAll);
    ASSERT_NE(D, nullptr);
    D->MatchCaseCB->setChecked(true);
    v.Frame->FindDialogFind();
    EXPECT_EQ(v.Editor()->toPlainText(), QStringLiteral("cat, Dog and cat"));
}

TEST_F(TagEditFindTest, findWrapsOnceAndReplaceReplacesTheFoundText) {
    TTagEditWindow w;
    w.Frame->SetText(QStringLiteral("one two one"));
    ASSERT_NE(Open(w, QStringLiteral("one"), QStringLiteral("1"), fmFind), nullptr);
    // Nothing follows the caret here, so the only way to find the word in a downward search is to
    // go on from the start.
    w.Editor()->moveCursor(QTextCursor::End);
    w.Frame->FindDialogFind();
    // Wrapped to the start.
    EXPECT_EQ(w.Editor()->textCursor().selectionStart(), 0);
    EXPECT_TRUE(Messages.isEmpty());
    // The word found above is still selected. Replace works on that selection and then moves on to
    // the next hit: first "1 two one" with the last "one" selected, then "1 two 1".
    w.Frame->FindDialog()->FFindMethod = fmReplace;
    w.Frame->FindDialogFind();
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("1 two one"));
    EXPECT_EQ(w.Editor()->textCursor().selectedText(), QStringLiteral("one"));
    w.Frame->FindDialogFind();
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("1 two 1"));
    // Only the second replace ends in a message: after it no hit is left for the next step, while
    // the first one still found the last word.
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Information:Not found.")});
    // F3 repeats the find once the dialog exists.
    w.Frame->SetText(QStringLiteral("x one"));
    // The method is still the replace from above, and the repeated search is meant to select only.
    w.Frame->FindDialog()->FFindMethod = fmFind;
    w.Focus();
    w.Editor()->moveCursor(QTextCursor::Start);
    QTest::keyClick(w.Editor(), Qt::Key_F3);
    EXPECT_EQ(w.Editor()->textCursor().selectedText(), QStringLiteral("one"));
}

TEST(TagEditFrameTest, placeholderShowsOnlyWhileUnfocusedAndEmpty) {
    // Counts the pixels that look like the grey hint in a picture of the viewport. It is a measure
    // and not a comparison of pictures, so it does not depend on the font.
    auto Greys = [](TTagEditWindow& w) {
        QApplication::processEvents();
        const QImage Img = w.Editor()->viewport()->grab().toImage();
        // The background is sampled two pixels in from the bottom right corner, far from where the
        // hint starts, so the count works with any light or dark base colour that stays plain.
        const QRgb Base = Img.pixel(Img.width() - 2, Img.height() - 2);
        int Count = 0;
        for (int y = 0; y < Img.height(); ++y)
            for (int x = 0; x < Img.width(); ++x) {
                // Nearly equal channels mean grey. The bounds on the red channel leave out
                // near-black text and near-white ground, which are grey by the first rule as well.
                const QColor P = Img.pixelColor(x, y);
                // Glyph pixels of the grey hint: grey, unlike the background.
                if (Img.pixel(x, y) != Base && qAbs(P.red() - P.green()) < 8 && qAbs(P.green() - P.blue()) < 8 &&
                    P.red() > 0x40 && P.red() < 0xF0)
                    ++Count;
            }
        return Count;
    };
    TTagEditWindow w;
    w.Frame->SetTextHint(QStringLiteral("Description"));
    w.Frame->SetText(QString());
    w.After->setFocus();
    EXPECT_GT(Greys(w), 0);
    w.Focus();
    EXPECT_EQ(Greys(w), 0);
    w.After->setFocus();
    w.Frame->SetText(QStringLiteral("x"));
    w.Frame->SetTextHint(QStringLiteral("Description"));
    // Ordinary text can count too, because its smoothed edges are grey. So the text is measured
    // with the hint and again without it, and equal counts show that the hint was not drawn.
    const int WithText = Greys(w);
    w.Frame->SetTextHint(QString());
    EXPECT_EQ(Greys(w), WithText);
}

TEST(TagEditFrameTest, cannedResponseCommandsNeedTheDialog) {
    TTagEditFrame frame;
    // The canned responses belong to the frame of this name; the frame without it, at the end of
    // the test, hides the whole submenu.
    frame.setObjectName(QStringLiteral("QREditEd"));
    frame.SetText(QStringLiteral("Thanks"));
    SetShowCannedRespDialogHook({});
    frame.PrepareEditPM();
    EXPECT_TRUE(frame.CannedRespSMI->menuAction()->isVisible());
    EXPECT_FALSE(frame.SaveAsResponse->isVisible());
    EXPECT_FALSE(frame.ManageCannedResponses->isVisible());
    QStringList Offered;
    SetShowCannedRespDialogHook([&](QWidget*, const QString& Text) { Offered << Text; });
    // Visibility is worked out each time the menu is prepared, so the new hook only shows after
    // this second call.
    frame.PrepareEditPM();
    EXPECT_TRUE(frame.SaveAsResponse->isVisible());
    frame.SaveAsResponse->trigger();
    ASSERT_EQ(Offered.size(), 1);
    // The offered text carries the field's look with it: the markup is wrapped in a DIV whose
    // style names the font, so a response looks the same when it is used in a field with another
    // font.
    EXPECT_TRUE(Offered[0].startsWith(QLatin1String("<DIV style=\"")));
    EXPECT_TRUE(Offered[0].contains(QLatin1String("FONT-FAMILY:")));
    EXPECT_TRUE(Offered[0].endsWith(QLatin1String(">Thanks</DIV>")));
    SetShowCannedRespDialogHook({});
    // Another frame's menu has no canned responses.
    TTagEditFrame other;
    other.PrepareEditPM();
    EXPECT_FALSE(other.CannedRespSMI->menuAction()->isVisible());
}

TEST(TagEditFrameTest, emojiSetDrawsAndLoadsByAQueuedCall) {
    // The count is 40 and the numbers run from 0, so 39 is the last one. 40 gives an empty text.
    EXPECT_EQ(TEmojiDialog::Count(), 40);
    EXPECT_TRUE(TEmojiDialog::Emoji(40).isEmpty());
    EXPECT_FALSE(TEmojiDialog::Emoji(0).isEmpty());
    QImage Img(32, 32, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are read. A number past the end must draw nothing, which leaves the centre
        // transparent.
        QPainter P(&Img);
        TEmojiDialog::DrawEmoji(P, QRect(0, 0, 32, 32), 41);
    }
    EXPECT_EQ(Img.pixel(16, 16), QColor(Qt::transparent).rgba());
    int Runs = 0;
    QObject Receiver;
    TEmojiDialog::SetOnLoaded(&Receiver, [&] { ++Runs; });
    TEmojiDialog::LoadEmoji();
    EXPECT_EQ(Runs, 0) << "the callback runs later, as a thread's answer would";
    QTRY_COMPARE(Runs, 1);
    EXPECT_TRUE(TEmojiDialog::Loaded());
    {
        // This receiver is gone before the queued call comes to run. The call has to die with it,
        // so the counter stays at 1 even after all posted events are delivered.
        QObject Gone;
        TEmojiDialog::SetOnLoaded(&Gone, [&] { ++Runs; });
        TEmojiDialog::LoadEmoji();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Runs, 1);
    // The callback refers to the local counter, so it is taken away before the test returns.
    TEmojiDialog::SetOnLoaded(nullptr, nullptr);
}

TEST(TagEditFrameTest, textIsTheMarkupAndIsRewrittenOnlyAfterChanges) {
    TTagEditWindow w;
    // Not canonical: kept as given while nothing changes.
    const QString Given = QStringLiteral("<b>bo</b><b>ld</b> plain");
    w.Frame->SetText(Given);
    // The two neighbouring bold runs come back just as they were given. Rewriting them on reading
    // would change stored texts that nobody has edited.
    EXPECT_EQ(w.Frame->Text(), Given);
    EXPECT_FALSE(w.Editor()->Modified());
    EXPECT_FALSE(w.Editor()->document()->isUndoAvailable());
    w.Focus();
    w.Editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.Editor(), QStringLiteral(" more"));
    // The typed words make the text modified, so the markup is now written anew from the document,
    // and the two runs become one.
    EXPECT_EQ(w.Frame->Text(), QStringLiteral("<b>bold</b> plain more"));
    // A plain-text field gives its text.
    w.Frame->TextMode = true;
    EXPECT_EQ(w.Frame->Text(), QStringLiteral("bold plain more"));
    // The length counts the visible text at two bytes for each character: "abc" gives 6, and
    // "<b>ab</b>" gives 4, because the tags are not counted.
    struct Case {
        QString Markup;
        int Bytes;
    } cases[] = {{QString(), 0}, {QStringLiteral("abc"), 6}, {QStringLiteral("<b>ab</b>"), 4}};
    for (const Case& c : cases) {
        w.Frame->SetText(c.Markup);
        EXPECT_EQ(w.Frame->GetTextLen(), c.Bytes) << c.Markup.toStdString();
    }
}

TEST(TagEditFrameTest, pastedHtmlLinksStayTextWithoutDetectionAndTagsAreReported) {
    const bool Saved = Settings::Tags::DontDetect.Get();
    Settings::Tags::DontDetect.Set(false);
    struct Case {
        bool DontDetect;
        bool Link;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        TTagEditWindow w;
        w.Frame->SetDontDetectURL(c.DontDetect);
        w.Frame->SetText(QString());
        QStringList Tags;
        w.Frame->OnInputTag = [&](TTagEditFrame*, const QString& Tag) { Tags << Tag; };
        QMimeData Data;
        Data.setHtml(QStringLiteral("<p>see <a href=\"https://example.org/x\">the page</a> and after #news</p>"));
        // The plain text ends in an extra "a#b" that the HTML lacks. Its absence from the field
        // shows that the HTML was the version taken, and no tag may be reported for it either.
        Data.setText(QStringLiteral("see the page and after #news a#b"));
        w.Frame->PasteMimeData(Data);
        EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("see the page and after #news"));
        TRVItem It;
        // The pasted link text begins at position 4, so 6 is inside it. Without detection the
        // words stay but the target is dropped.
        ASSERT_TRUE(w.Editor()->ItemAtPosition(6, It));
        EXPECT_EQ(!It.Tag.isEmpty(), c.Link) << c.DontDetect;
        EXPECT_EQ(Tags, QStringList{QStringLiteral("news")});
    }
    // One line: pasted lines are joined by blanks.
    TTagEditWindow one(20);
    one.Frame->SetText(QString());
    ASSERT_FALSE(one.Frame->MultiLine());
    QMimeData Lines;
    Lines.setText(QStringLiteral("first\nsecond"));
    one.Frame->PasteMimeData(Lines);
    EXPECT_EQ(one.Editor()->toPlainText(), QStringLiteral("first second"));
    Settings::Tags::DontDetect.Set(Saved);
}

TEST(TagEditFrameTest, listsToggleAndNumberingContinues) {
    TTagEditWindow w;
    w.Frame->SetText(QStringLiteral("one\r\ntwo\r\nthree"));
    w.Focus();
    QTextDocument* Doc = w.Editor()->document();
    // Gives the list number of a paragraph; a negative number means that it belongs to no list.
    auto ListOf = [&](int Block) { return TRVDocument::ParaOfBlock(Doc->findBlockByNumber(Block)).ListNo; };
    // Numbering the first and then the third line gives one list.
    QTextCursor C(Doc);
    w.Editor()->setTextCursor(C);
    w.Frame->ToggleNumbering();
    C.setPosition(Doc->findBlockByNumber(2).position());
    w.Editor()->setTextCursor(C);
    w.Frame->ToggleNumbering();
    ASSERT_GE(ListOf(0), 0);
    // The plain paragraph in between does not end the numbering: the third line joins the list of
    // the first, so it counts on and does not start at one again.
    EXPECT_EQ(ListOf(2), ListOf(0));
    EXPECT_LT(ListOf(1), 0);
    const TRVListInfo& L = w.Editor()->Style().ListStyles[size_t(ListOf(0))];
    ASSERT_EQ(L.Levels.size(), size_t(TRVListInfo::MaxLevels));
    EXPECT_TRUE(L.AllNumbered());
    EXPECT_EQ(L.Levels[0].FormatString, QStringLiteral("%0:s."));
    // The text of the third level starts 24 behind its marker, at 96 against 72, which leaves the
    // marker its own column.
    EXPECT_EQ(L.Levels[2].MarkerIndent, 72);
    EXPECT_EQ(L.Levels[2].LeftIndent, 96);
    w.Frame->UpdateActions();
    EXPECT_TRUE(w.Frame->NumberingList->isChecked());
    // Numbering again takes the list away; bullets are a list without numbers.
    w.Frame->ToggleNumbering();
    // The caret is still in the third line, so only that one leaves the list; the first line keeps
    // its number, as the markup at the end shows.
    EXPECT_LT(ListOf(2), 0);
    w.Frame->ToggleBullets();
    ASSERT_GE(ListOf(2), 0);
    const TRVListInfo& B = w.Editor()->Style().ListStyles[size_t(ListOf(2))];
    EXPECT_FALSE(B.HasNumbering());
    EXPECT_EQ(B.Levels[0].FontName, QStringLiteral("Symbol"));
    w.Frame->UpdateActions();
    EXPECT_TRUE(w.Frame->BulletsList->isChecked());
    EXPECT_FALSE(w.Frame->NumberingList->isChecked());
    // One markup for three kinds of paragraph: each list run gets its own ol or ul element, and
    // the plain line between them stands without a tag.
    EXPECT_EQ(w.Frame->Text(), QStringLiteral("<ol><li>one</li></ol>\r\ntwo\r\n<ul><li>three</li></ul>"));
}

TEST(TagEditFrameTest, linkDialogMenuAndTargetsFollowTheText) {
    TTagEditWindow w;
    QStringList Raised;
    w.Frame->OnLinkInserted = [&](TTagEditFrame* F) { Raised << F->InsertedLinkTarget; };
    bool Answer = true;
    // The hook fills in text and target even when it answers false. So the first call also proves
    // that the answer counts, and not whether the fields are filled.
    TTagEditFrame::Hooks().HyperlinkDialog = [&](QWidget*, QString& Text, QString& Target, bool) {
        Text = QStringLiteral("Docs");
        Target = QStringLiteral("https://example.org/docs");
        return Answer;
    };
    w.Frame->SetText(QStringLiteral("read "));
    w.Focus();
    w.Editor()->moveCursor(QTextCursor::End);
    Answer = false;
    w.Frame->InsertLinkByDialog();
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("read "));
    EXPECT_TRUE(Raised.isEmpty());
    Answer = true;
    w.Frame->InsertLinkByDialog();
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("read Docs"));
    EXPECT_EQ(Raised, QStringList{QStringLiteral("https://example.org/docs")});
    // Over a link whose text is no address: follow, remove and edit it.
    QTextCursor C = w.Editor()->textCursor();
    // "read Docs" has the link on positions 5 to 8, which puts the caret inside it.
    C.setPosition(7);
    w.Editor()->setTextCursor(C);
    w.Frame->PrepareEditPM();
    EXPECT_TRUE(w.Frame->FollowLinkMI->isVisible());
    EXPECT_TRUE(w.Frame->RemoveLinkMI->isVisible());
    EXPECT_EQ(w.Frame->Hyperlink->text(), GetLangStr(tefEditHyperlink));
    w.Frame->RemoveLinkMI->trigger();
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("read Docs"));
    TRVItem Plain;
    ASSERT_TRUE(w.Editor()->ItemAtPosition(6, Plain));
    // Removing a link leaves its words and takes away both parts that make it one: the target of
    // the item and the link flag of its style.
    EXPECT_TRUE(Plain.Tag.isEmpty());
    EXPECT_FALSE(w.Editor()->Style().TextStyles[size_t(Plain.StyleNo)].Jump);
    // Undo has to bring the target back too, although it is not part of the visible text.
    w.Editor()->undo();
    ASSERT_TRUE(w.Editor()->ItemAtPosition(6, Plain));
    EXPECT_EQ(Plain.Tag, QStringLiteral("https://example.org/docs"));
    C.setPosition(2);
    w.Editor()->setTextCursor(C);
    w.Frame->PrepareEditPM();
    EXPECT_FALSE(w.Frame->FollowLinkMI->isVisible());
    EXPECT_EQ(w.Frame->Hyperlink->text(), GetLangStr(tefHyperlink));
    // The hook refers to locals of this test, so it is cleared before they go.
    TTagEditFrame::Hooks().HyperlinkDialog = nullptr;

    // A typed address link follows its text: another address, then plain text.
    TTagEditWindow v;
    v.Frame->SetText(QStringLiteral("<a href=\"https://www.a.org\">www.a.org</a>"));
    v.Focus();
    QTextCursor K = v.Editor()->textCursor();
    K.setPosition(4);
    K.setPosition(5, QTextCursor::KeepAnchor);
    v.Editor()->setTextCursor(K);
    QTest::keyClicks(v.Editor(), QStringLiteral("b"));
    TRVItem It;
    ASSERT_TRUE(v.Editor()->ItemAtPosition(1, It));
    EXPECT_EQ(v.Editor()->toPlainText(), QStringLiteral("www.b.org"));
    EXPECT_EQ(It.Tag, QStringLiteral("https://www.b.org"));
    v.Editor()->selectAll();
    QTest::keyClicks(v.Editor(), QStringLiteral("hello"));
    ASSERT_TRUE(v.Editor()->ItemAtPosition(1, It));
    EXPECT_EQ(v.Editor()->toPlainText(), QStringLiteral("hello"));
    // "hello" is no address, so there is nothing for the target to follow and the link is given
    // up, not kept on the old address.
    EXPECT_TRUE(It.Tag.isEmpty());
}

TEST(TagEditFrameTest, liveSpellingMarksWordsAndTheDictionaryChangeRechecksEveryField) {
    // Declared before the windows, so the dictionaries outlive the fields that check against them.
    spelltest::ProgramSpell Spell;
    // A second dictionary makes the dictionaries submenu show.
    QFile::copy(Spell.Dict + QStringLiteral("en_US.aff"), Spell.Dict + QStringLiteral("en_GB.aff"));
    QFile::copy(Spell.Dict + QStringLiteral("en_US.dic"), Spell.Dict + QStringLiteral("en_GB.dic"));
    TTagEditWindow a, b;
    for (TTagEditWindow* w : {&a, &b}) {
        w->Frame->SetLiveSpelling(true);
        w->Frame->SetText(QStringLiteral("A mispeled word"));
    }
    // Checking runs beside the editing, so the test waits until nothing is pending and the word is
    // marked. Position 4 lies in "mispeled", position 12 in the correct "word".
    for (TTagEditWindow* w : {&a, &b})
        QTRY_VERIFY(w->Editor()->LiveSpellingPending() == 0 && w->Editor()->MisspelledWordAt(4));
    EXPECT_FALSE(a.Editor()->MisspelledWordAt(12));
    a.Focus();
    QTextCursor C = a.Editor()->textCursor();
    C.setPosition(4);
    a.Editor()->setTextCursor(C);
    a.Frame->PrepareEditPM();
    EXPECT_TRUE(a.Frame->AddToDictMI->isVisible());
    EXPECT_EQ(a.Frame->MisWord(), QStringLiteral("mispeled"));
    QStringList Suggestions;
    // Suggestions sit in the same menu as the other commands and are told apart by a property, not
    // by their place.
    for (QAction* A : a.Frame->EditPM->actions())
        if (A->property("Suggestion").toBool()) Suggestions << A->text();
    EXPECT_TRUE(Suggestions.contains(QStringLiteral("misspelled")));
    EXPECT_TRUE(a.Frame->SpellCheckSMI->menuAction()->isVisible());
    // Adding the word rechecks both fields.
    a.Frame->AddToDictMI->trigger();
    for (TTagEditWindow* w : {&a, &b})
        QTRY_VERIFY(w->Editor()->LiveSpellingPending() == 0 && !w->Editor()->MisspelledWordAt(4));
    // The dictionaries: one item each, a switched-off one joins the list.
    a.Frame->FillDictionariesMenu();
    QList<QAction*> Dicts;
    for (QAction* A : a.Frame->SpellCheckSMI->actions())
        if (A->property("Dictionary").isValid()) Dicts << A;
    ASSERT_EQ(Dicts.size(), 2);
    EXPECT_TRUE(a.Frame->AllActiveDictMI->isChecked());
    // With every dictionary active this entry is ticked and greyed, since there is nothing left
    // for it to switch on.
    EXPECT_FALSE(a.Frame->AllActiveDictMI->isEnabled());
    Dicts[1]->trigger();
    // The setting lists the dictionaries that are switched off. It was empty before, so after one
    // click it equals the name of that one dictionary.
    EXPECT_EQ(Settings::Options::SpellNotActiveDict.Get(), Dicts[1]->property("Dictionary").toString());
    a.Frame->FillDictionariesMenu();
    EXPECT_FALSE(a.Frame->AllActiveDictMI->isChecked());
    a.Frame->AllActiveDictMI->trigger();
    EXPECT_TRUE(Settings::Options::SpellNotActiveDict.Get().isEmpty());
    // Off: the marks go.
    a.Frame->SetLiveSpelling(false);
    EXPECT_FALSE(a.Editor()->LiveSpellingActive());
}

TEST(TagEditFrameTest, spellCheckDialogRunsOverTheFieldAndReportsCancel) {
    spelltest::ProgramSpell Spell;
    TTagEditWindow w;
    w.Frame->SetLiveSpelling(true);
    w.Frame->SetText(QStringLiteral("teh quick brwn fox"));
    QTRY_VERIFY(w.Editor()->LiveSpellingPending() == 0 && w.Editor()->MisspelledWordAt(1));
    {
        // The answers are used in order, one for each word the dialog stops at: "teh" is changed
        // to "the", and "brwn" is added to the dictionary and stays as it is.
        spelltest::DialogAnswers Answers({spelltest::Change("btnChange", "the"), spelltest::Click("btnAdd")});
        EXPECT_TRUE(w.Frame->SpellCheck());
        EXPECT_EQ(Answers.WordsAsked, (QStringList{QStringLiteral("teh"), QStringLiteral("brwn")}));
    }
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("the quick brwn fox"));
    // The added word is no longer marked: the field's live spelling ran again.
    QTRY_VERIFY(w.Editor()->LiveSpellingPending() == 0 && !w.Editor()->MisspelledWordAt(11));
    w.Frame->SetText(QStringLiteral("a mor word"));
    {
        spelltest::DialogAnswers Answers({spelltest::Click("btnCancel")});
        // A cancelled check returns false, so that a caller can tell it from one that ran to the
        // end.
        EXPECT_FALSE(w.Frame->SpellCheck());
    }
}

// ---- over a real database ---------------------------------------------------------------

class TagEditFrameDBTest : public vexauitest::FormsDBTest {
protected:
    // Adds a contact with only the columns that matter here and commits it, so that the people
    // list can find it. The name goes in as a parameter, so any characters in it do no harm to the
    // statement.
    qint64 InsertContact(const QString& Subject) {
        const qint64 id = NewItemID(itContact);
        TWriteTransaction tr(*Main);
        TSQL& sql = *Main->PrepareWriteSQL(
            1, QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT, "
                              "STATUS, COLLADR) values (:P0, 1, -1, -1, :P1, 0, 0)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsUTF8String(Subject);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
};

TEST_F(TagEditFrameDBTest, mentionReplacesTheTypedWordByALinkToTheItem) {
    InsertContact(QStringLiteral("Annabel Lee"));
    InsertContact(QStringLiteral("Bob Smith"));
    TTagEditWindow w;
    QStringList Inserted;
    w.Frame->OnLinkInserted = [&](TTagEditFrame* F) { Inserted << F->InsertedLinkTarget; };
    w.Frame->SetText(QStringLiteral("hi"));
    w.Focus();
    w.Editor()->moveCursor(QTextCursor::End);
    // The blank ends "hi", so the @ starts a new word. "an" matches "Annabel Lee" regardless of
    // case, and Bob Smith drops out, which leaves one row.
    QTest::keyClicks(w.Editor(), QStringLiteral(" @an"));
    TPopListForm* List = w.Frame->PopListForm();
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->FSymbol, TPopListForm::ModePeople);
    ASSERT_EQ(List->Rows().size(), 1u);
    EXPECT_EQ(List->Rows()[0].Text, QStringLiteral("Annabel Lee"));
    QTest::keyClick(w.Editor(), Qt::Key_Return);
    // The whole typed word goes, the @ included, and the full name takes its place. Enter was
    // spent on the choice, so there is still one block.
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("hi Annabel Lee"));
    TRVItem It;
    ASSERT_TRUE(w.Editor()->ItemAtPosition(5, It));
    EXPECT_FALSE(It.Tag.isEmpty());
    ASSERT_EQ(Inserted.size(), 1);
    EXPECT_EQ(Inserted[0], It.Tag);
    EXPECT_EQ(w.Editor()->document()->blockCount(), 1);
}

TEST_F(TagEditFrameDBTest, cannedResponsesComeFromTheTemplateRows) {
    TTemplateList Templates(*Main);
    TTemplate* T = Templates.AddNew();
    T->SetTemplateType(ttCannedResponse);
    T->SetName(QStringLiteral("Thanks"));
    // The blanks at the end are there on purpose: the inserted response is expected without them.
    T->SetText({QStringLiteral("<b>Thank you</b> for writing.   ")});
    Templates.Store(false);
    // The id is read after the templates are stored; it must be above zero, as the menu entry and
    // the later deletion both refer to the row by it.
    const qint32 Id = T->idTemplate();
    ASSERT_GT(Id, 0);

    TTagEditWindow w;
    w.Frame->setObjectName(QStringLiteral("QREditEd"));
    w.Frame->SetText(QStringLiteral("Hello"));
    w.Frame->CannedRespSMIPopup(w.Frame->CannedRespSMI);
    const QList<QAction*> Items = w.Frame->CannedRespSMI->actions();
    ASSERT_EQ(Items.size(), 4); // the response, then separator, save and manage
    EXPECT_EQ(Items[0]->text(), QStringLiteral("Thanks"));
    // The entry carries only the row's id, so the response's text is looked up when it is clicked
    // and not when the menu is filled.
    EXPECT_EQ(Items[0]->property("Tag").toInt(), Id);
    // Refilling keeps the last three.
    w.Frame->CannedRespSMIPopup(w.Frame->CannedRespSMI);
    EXPECT_EQ(w.Frame->CannedRespSMI->actions().size(), 4);

    w.Focus();
    w.Editor()->moveCursor(QTextCursor::End);
    w.Frame->OnCRClick(w.Frame->CannedRespSMI->actions()[0]);
    QTextDocument* Doc = w.Editor()->document();
    // The response gets a line of its own below "Hello" and does not run on from it.
    ASSERT_EQ(Doc->blockCount(), 2);
    EXPECT_EQ(Doc->lastBlock().text(), QStringLiteral("Thank you for writing."));
    // One position into the new line lies within "Thank you", so the bold of the response has come
    // over with its text.
    EXPECT_TRUE(TagEditTestStyleAt(w.Frame, Doc->lastBlock().position() + 1).Bold());
    // One undo step takes it back.
    w.Editor()->undo();
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("Hello"));

    // A plain-text field takes the response's text.
    w.Frame->TextMode = true;
    w.Frame->SetText(QStringLiteral("Hi"));
    w.Focus();
    w.Editor()->moveCursor(QTextCursor::End);
    w.Frame->CannedRespSMIPopup(w.Frame->CannedRespSMI);
    w.Frame->OnCRClick(w.Frame->CannedRespSMI->actions()[0]);
    EXPECT_EQ(w.Editor()->document()->lastBlock().text().trimmed(), QStringLiteral("Thank you for writing."));
    w.Frame->TextMode = false;
    w.Frame->SetText(QStringLiteral("Hello"));

    // A response deleted meanwhile changes nothing.
    w.Frame->CannedRespSMIPopup(w.Frame->CannedRespSMI);
    // The menu was filled before the row went, so its entry now points to an id that no longer
    // exists. The click has to find that out and leave the text alone.
    Templates.DeleteTemplate(Id, false);
    w.Frame->OnCRClick(w.Frame->CannedRespSMI->actions()[0]);
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("Hello"));
}

// ---- the list cells' editor ------------------------------------------------------------------

class TagTextCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the real field known to the list cells' editor. TearDown takes it out again, so
        // tests that follow do not get this field unasked.
        TTagEditFrame::InstallFactory();
        model.appendRow(new QStandardItem(QStringLiteral("<b>Bold</b> title")));
        model.appendRow(new QStandardItem(QStringLiteral("second")));
        view.setModel(&model);
        // No click or key in the view may open the editor by itself; only OpenFrame does, so each
        // test knows when editing began.
        view.setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The delegate asks this function for an editor each time a cell is opened. The editor
        // starts from the cell's markup and hands its result to the callback, which collects it
        // for the tests and does not write to the model.
        view.setItemDelegate(new TVTEditDelegate(&view, [this](QAbstractItemView*, const QModelIndex& Index, int) {
            auto editor = std::make_unique<TVTTagTextEdit>(Index.data().toString(),
                [this](QAbstractItemView*, const QVariant& Data) { reported << Data.toString(); });
            return std::unique_ptr<TVTCustomEditor>(std::move(editor));
        }));
        view.resize(400, 200);
        view.show();
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setCurrentIndex(model.index(0, 0));
    }
    void TearDown() override { SetTagEditFrameFactory(nullptr); }

    // Opens the first cell and reaches through the delegate to the field. The casts hold because
    // SetUp installed this delegate and this kind of editor. Null means that no editor opened.
    TTagEditFrame* OpenFrame() {
        view.edit(model.index(0, 0));
        auto* delegate = static_cast<TVTEditDelegate*>(view.itemDelegate());
        return delegate->CurrentEditor() ? static_cast<TTagEditFrame*>(delegate->CurrentEditor()->Edit()) : nullptr;
    }

    // Declared before the view, so the view is destroyed first and never holds a model that has
    // already gone.
    QStandardItemModel model;
    QTreeView view;
    QStringList reported;
};

TEST_F(TagTextCellTest, enterStoresTheEditedMarkup) {
    TTagEditFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    QTextEdit* editor = frame->RichViewEdit();
    EXPECT_TRUE(editor->hasFocus());
    // The whole text is selected on opening, so typing at once replaces it. The selection also
    // shows that the markup was turned into formatted text, without its tags.
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("Bold title"));
    EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(editor->property("Tag").toInt(), 999);
    // End drops the selection; without it the typed text would replace the title and not follow
    // it.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral(" <new>"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(reported.size(), 1);
    // Typed angle brackets are text and not markup, so they come back escaped, while the bold that
    // was there is kept.
    EXPECT_EQ(reported.first(), QStringLiteral("<b>Bold</b> title &lt;new&gt;"));
    EXPECT_TRUE(TreeEditDoneWithEnterKey(&view));
    EXPECT_TRUE(view.hasFocus());
    // The model still has the old text: the editor only reports, and storing the result is up to
    // the callback's owner.
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("<b>Bold</b> title"));
}

TEST_F(TagTextCellTest, unchangedOrEscapedEditReportsNothing) {
    TTagEditFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    // Enter on an untouched text closes the editor without a report, so that merely opening a cell
    // never counts as a change.
    QTest::keyClick(frame->RichViewEdit(), Qt::Key_Return);
    EXPECT_TRUE(reported.isEmpty());
    // The first editor was closed by Enter, so the pointer is fetched again and the old one is not
    // used any more.
    frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    // This time the text is really changed, the selected title being replaced, so the empty report
    // below is due to Escape alone.
    QTest::keyClicks(frame->RichViewEdit(), QStringLiteral("gone"));
    QTest::keyClick(frame->RichViewEdit(), Qt::Key_Escape);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(view.hasFocus());
}

TEST_F(TagTextCellTest, widthFollowsTheTypedContent) {
    TTagEditFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    // Taken after the editor has opened and fitted itself to the title, so any growth comes from
    // the typing.
    const int before = frame->width();
    QTest::keyClick(frame->RichViewEdit(), Qt::Key_End);
    QTest::keyClicks(frame->RichViewEdit(), QStringLiteral(" with a much longer ending"));
    EXPECT_GT(frame->width(), before);
    frame->RichViewEdit()->selectAll();
    QTest::keyClick(frame->RichViewEdit(), Qt::Key_Delete);
    // With nothing left to measure the width does not fall to zero but stops at 20, which leaves
    // room for the caret.
    EXPECT_EQ(frame->width(), 20);
}

} // namespace
