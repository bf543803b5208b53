// The chip editor on offscreen widgets: typed, pasted and dropped text made
// into chips in both modes, the comma lists, sorting, heights, completion
// keys and exactly when the owner hears of a change.
#include "core/settings/SettingsOther.h"
#include "core/settings/Tags.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/LangText.h"
#include "modules/tags/TagExplorerFrm.h"
#include "mail/window/TagsFr.h"
#include "core/utils/ItemID.h"
#include "core/utils/ShellServices.h"
#include "mail/window/TagsFr_p.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/widgets/PopListForm.h"

#include <QApplication>
#include <QUrl>
#include <QLabel>
#include <QToolButton>
#include <QMenu>
#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Readable failures for the frame's texts.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

const QString A = QStringLiteral("ann@example.org");
const QString B = QStringLiteral("bob@example.net");

// A window holding one frame, in e-mail mode (with a completion source) or
// in tag mode (inside the rule editor's panel, so that it is editable
// without an item).
struct TTagsHost {
    // The order matters. The completion source has to be set before Load, since it is what puts
    // the frame into e-mail mode, and OnChange is connected after Load so that loading does not
    // count as a change of the user's.
    explicit TTagsHost(bool Email, TPopListEntries Candidates = {}) {
        Window = std::make_unique<QWidget>();
        Window->resize(420, 200);
        QWidget* parent = Window.get();
        if (!Email) {
            parent = new QWidget(Window.get());
            // The frame recognises the rule editor by this object name. With a plain parent and no
            // item, it would stay hidden and read-only, as the last part of the bound message test
            // shows.
            parent->setObjectName(QStringLiteral("RulesTagsPan"));
            parent->setGeometry(0, 0, 420, 120);
        }
        Frame = new TTagsFrame(parent);
        if (Email)
            Frame->SetOnGetStrings(
                [this, Candidates](TTagsFrame*, const QString& Word, TPopListEntries& Strings) {
                    Strings.clear();
                    for (const TPopListEntry& entry : Candidates)
                        if (entry.Text.startsWith(Word, Qt::CaseInsensitive)) Strings.push_back(entry);
                });
        Frame->OnObjectSelected = [this](TTagsFrame*, qint64 Obj) { Selected.push_back(Obj); };
        Frame->Load(nullptr, false);
        Frame->OnChange = [this](TTagsFrame*) { ++Changes; };
        Frame->setGeometry(0, 0, 400, Frame->height());
        Other = new QWidget(Window.get());
        // Without a focus policy that accepts the focus, Leave would have nowhere to send it.
        Other->setFocusPolicy(Qt::StrongFocus);
        Other->setGeometry(0, 150, 20, 20);
        Window->show();
        // Focus events reach the editor only in an active window, and the conversion on leaving
        // depends on them. The event loop then runs once so that each test starts with a settled
        // focus.
        QApplication::setActiveWindow(Window.get());
        Frame->TagEd()->setFocus();
        QApplication::processEvents();
    }
    // Window is the first data member and so the last to be destroyed, after Changes. A notice
    // raised while the frame is torn down would write into a member that no longer exists.
    ~TTagsHost() { Frame->OnChange = nullptr; }
    QTextEdit* Ed() const { return Frame->TagEd(); }
    void Type(const QString& Text) { QTest::keyClicks(Ed(), Text); }
    void Key(Qt::Key K) { QTest::keyClick(Ed(), K); }
    // Plays a whole drag, enter, move and drop, on the viewport. The point is taken from a cursor
    // at the end of the document, so the text lands behind what is already there.
    void Drop(const QString& Text) {
        QMimeData data;
        data.setText(Text);
        QTextCursor end(Ed()->document());
        end.movePosition(QTextCursor::End);
        const QPoint at = Ed()->cursorRect(end).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Ed()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Ed()->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Ed()->viewport(), &drop);
    }
    void Leave() {
        Other->setFocus();
        QApplication::processEvents();
    }
    // The pending text: every text item joined.
    QString Pending() const {
        // Joined with a bar so that two separate stretches of text cannot pass for one: "x" and
        // "y" on both sides of a chip give "x|y".
        QStringList texts;
        for (int i = 0; i < Frame->ItemCount(); ++i)
            if (!Frame->ItemIsChip(i)) texts << Frame->ItemText(i);
        return texts.join(u'|');
    }
    // Reads the chips from the editor's items, whereas TagsList gives the frame's own list. The
    // tests compare both, because an edit can change one and miss the other.
    QStringList Chips() const {
        QStringList chips;
        for (int i = 0; i < Frame->ItemCount(); ++i)
            if (Frame->ItemIsChip(i)) chips << Frame->ItemText(i);
        return chips;
    }
    TPopListForm* Pop() const { return Frame->PopListForm(); }
    // The form pointer may be null, so it is checked before its visibility is asked for.
    bool PopShown() const { return Pop() && Pop()->isVisible(); }

    std::unique_ptr<QWidget> Window;
    TTagsFrame* Frame = nullptr;
    QWidget* Other = nullptr;
    int Changes = 0;
    std::vector<qint64> Selected;
};

class TagsFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sort switch and the known tag names belong to the whole program. They are reset
        // before and after each test so that the order of the tests does not matter.
        Settings::Tags::Sort = false;
        TagNames.Clear();
    }
    void TearDown() override {
        Settings::Tags::Sort = false;
        TagNames.Clear();
    }
};

// One step of a case: typing, pasting, dropping, leaving or moving the caret.
struct TStep {
    // Text is used by Type, Paste, Drop and Tags and left empty for the others. Tags writes the
    // list through SetTags, which raises no change, so it can prepare a start without disturbing
    // the count.
    enum Kind { Type, Paste, Drop, Leave, Home, Left, Right, End, Tags, Backspace } What;
    QString Text;
};

// Each case plays its steps on a new frame and then compares four things: the chips in the editor,
// the frame's list, the text still pending and the number of change notices.
TEST_F(TagsFrameTest, textBecomesChipsByTheRulesOfEachModeAndWay) {
    struct Case {
        const char* Name;
        bool Email;
        std::vector<TStep> Steps;
        QStringList Chips;
        QString Pending;
        // Counts notices, not chips: typing "one two " finishes two tags one after the other and
        // gives 2, while pasting "one two three" makes three chips in a single edit and gives 1.
        int Changes;
    };
    const QString quoted = QStringLiteral("\"Smith, Ann\" <ann@example.org>");
    const Case cases[] = {
        {"address and comma", true, {{TStep::Type, A + u','}}, {A}, {}, 1},
        {"address and semicolon", true, {{TStep::Type, A + u';'}}, {A}, {}, 1},
        {"address and blank", true, {{TStep::Type, A + u' '}}, {A}, {}, 1},
        {"name, blank, bracketed address, comma",
         true,
         {{TStep::Type, QStringLiteral("Ann Smith <ann@example.org>,")}},
         {QStringLiteral("Ann Smith <ann@example.org>")},
         {},
         1},
        {"typed quoted name loses quotes and comma",
         true,
         {{TStep::Type, quoted + u','}},
         {QStringLiteral("Smith Ann <ann@example.org>")},
         {},
         1},
        {"pasted quoted name stays whole", true, {{TStep::Paste, quoted}}, {quoted}, {}, 1},
        {"dropped quoted name and a second address",
         true,
         {{TStep::Drop, quoted + QStringLiteral(", ") + B}},
         {quoted, B},
         {},
         1},
        {"dropped object characters are dropped",
         true,
         {{TStep::Drop, A + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral(", ") + B}},
         {A, B},
         {},
         1},
        {"word without at sign stays",
         true,
         {{TStep::Type, QStringLiteral("hello,")}},
         {},
         QStringLiteral("hello,"),
         0},
        {"word without at sign goes on leaving",
         true,
         {{TStep::Type, QStringLiteral("hello,")}, {TStep::Leave, {}}},
         {},
         {},
         1},
        {"address already a chip", true, {{TStep::Tags, A}, {TStep::Type, A + u','}}, {A}, {}, 1},
        {"typing between chips moves the text to the end",
         true,
         {{TStep::Tags, A + u',' + B},
          {TStep::Home, {}},
          {TStep::Right, {}},
          {TStep::Type, QStringLiteral("x")}},
         {A, B},
         QStringLiteral("x"),
         0},
        {"paste splits at commas", true, {{TStep::Paste, A + QStringLiteral(", ") + B}}, {A, B}, {}, 1},
        {"paste keeps semicolons",
         true,
         {{TStep::Paste, A + QStringLiteral("; ") + B}},
         {A + QStringLiteral("; ") + B},
         {},
         1},
        {"pasted lines become one", true, {{TStep::Paste, A + QStringLiteral(",\r\n") + B}}, {A, B}, {}, 1},
        {"valid address converted on leaving", true, {{TStep::Type, A}, {TStep::Leave, {}}}, {A}, {}, 1},
        {"Enter converts a valid address",
         true,
         {{TStep::Type, A}, {TStep::Type, QStringLiteral("\r")}},
         {A},
         {},
         1},
        {"tag mode: two words and a blank",
         false,
         {{TStep::Type, QStringLiteral("one two ")}},
         {QStringLiteral("one"), QStringLiteral("two")},
         {},
         2},
        {"tag mode: comma and semicolon end tags too",
         false,
         {{TStep::Type, QStringLiteral("one,two;")}},
         {QStringLiteral("one"), QStringLiteral("two")},
         {},
         2},
        {"tag mode: blank in the middle of a word",
         false,
         {{TStep::Type, QStringLiteral("abcd")},
          {TStep::Left, {}},
          {TStep::Left, {}},
          {TStep::Type, QStringLiteral(" ")}},
         {QStringLiteral("ab")},
         QStringLiteral("cd"),
         1},
        {"tag mode: three pasted words",
         false,
         {{TStep::Paste, QStringLiteral("one two three")}},
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")},
         {},
         1},
        {"tag mode: duplicate typed",
         false,
         {{TStep::Tags, QStringLiteral("One")}, {TStep::Type, QStringLiteral("one ")}},
         {QStringLiteral("One")},
         {},
         1},
        {"tag mode: leaving takes the word without quotes",
         false,
         {{TStep::Type, QStringLiteral("\"x")}, {TStep::Leave, {}}},
         {QStringLiteral("x")},
         {},
         1},
        {"tag mode: moving the caret away makes a chip without a change",
         false,
         {{TStep::Tags, QStringLiteral("x")},
          {TStep::End, {}},
          {TStep::Type, QStringLiteral("abc")},
          {TStep::Home, {}}},
         {QStringLiteral("x"), QStringLiteral("abc")},
         {},
         0},
        {"tag mode: Enter converts any word",
         false,
         {{TStep::Type, QStringLiteral("ab")}, {TStep::Type, QStringLiteral("\r")}},
         {QStringLiteral("ab")},
         {},
         1},
        {"e-mail mode: Enter keeps an invalid address",
         true,
         {{TStep::Type, QStringLiteral("ann")}, {TStep::Type, QStringLiteral("\r")}},
         {},
         QStringLiteral("ann"),
         0},
        {"e-mail mode: moving the caret onto a chip keeps the text",
         true,
         {{TStep::Tags, A}, {TStep::End, {}}, {TStep::Type, QStringLiteral("bo")}, {TStep::Home, {}}},
         {A},
         QStringLiteral("bo"),
         0},
        {"chip deleted with the keyboard",
         true,
         {{TStep::Tags, A + u',' + B}, {TStep::End, {}}, {TStep::Backspace, {}}},
         {A},
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new host for each case brings an empty editor and a change count of 0.
        TTagsHost host(c.Email);
        for (const TStep& step : c.Steps) {
            switch (step.What) {
            case TStep::Type:
                // A carriage return as the text of a Type step means the Enter key, which the
                // frame handles apart from typed letters.
                if (step.Text == QLatin1String("\r"))
                    host.Key(Qt::Key_Return);
                else
                    host.Type(step.Text);
                break;
            case TStep::Paste:
                host.Frame->PasteText(step.Text);
                break;
            case TStep::Drop:
                host.Drop(step.Text);
                break;
            case TStep::Leave:
                host.Leave();
                break;
            case TStep::Home:
                // End goes first so that Home starts from the end of the line wherever the last
                // step left the caret. It thereby crosses the pending text, which is what the
                // cases about moving the caret away need.
                host.Key(Qt::Key_End);
                host.Key(Qt::Key_Home);
                break;
            case TStep::Left:
                host.Key(Qt::Key_Left);
                break;
            case TStep::Right:
                host.Key(Qt::Key_Right);
                break;
            case TStep::End:
                host.Key(Qt::Key_End);
                break;
            case TStep::Tags:
                host.Frame->SetTags(step.Text);
                break;
            case TStep::Backspace:
                host.Key(Qt::Key_Backspace);
                break;
            }
        }
        // The editor and the list must agree even where an entry was refused: typing "one " next
        // to the chip "One" leaves a single chip and a single entry.
        EXPECT_EQ(host.Chips(), c.Chips);
        EXPECT_EQ(host.Frame->TagsList(), c.Chips);
        EXPECT_EQ(host.Pending(), c.Pending);
        EXPECT_EQ(host.Changes, c.Changes);
    }
}

// Goes through the editor's own Ctrl+V, unlike the Paste steps above, which call PasteText
// directly. The line break after the comma must neither end up in an address nor start a second
// line, and both chips together count as one change.
TEST_F(TagsFrameTest, theEditorsPasteTakesTheClipboardAsOneLine) {
    TTagsHost host(true);
    QApplication::clipboard()->setText(A + QStringLiteral(",\n") + B);
    QTest::keyClick(host.Ed(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(host.Chips(), (QStringList{A, B}));
    EXPECT_EQ(host.Changes, 1);
}

// Covers both ways in, since PasteText is called by code and does not pass through the editor's
// own read-only check. The blank after "two" would end a tag if the key were accepted.
TEST_F(TagsFrameTest, aReadOnlyFrameTakesNoInput) {
    TTagsHost host(false);
    host.Frame->SetTags(QStringLiteral("one"));
    host.Frame->SetReadOnly(true);
    host.Type(QStringLiteral("two "));
    host.Frame->PasteText(QStringLiteral("three four"));
    EXPECT_EQ(host.Frame->TagsList(), QStringList{QStringLiteral("one")});
    EXPECT_EQ(host.Pending(), QString());
    EXPECT_EQ(host.Changes, 0);
    // Rebuilding keeps it read-only.
    host.Frame->UpdateTags();
    EXPECT_TRUE(host.Ed()->isReadOnly());
}

// A chip takes up one position in the document, so position 1 is directly behind a lone chip.
TEST_F(TagsFrameTest, theCaretFollowsTheConversion) {
    {
        TTagsHost host(true);
        host.Type(A + u',');
        EXPECT_EQ(host.Ed()->textCursor().position(), 1); // after the chip
    }
    {
        TTagsHost host(false);
        host.Type(QStringLiteral("abcd"));
        // Two steps to the left put the caret between "ab" and "cd". The blank turns "ab" into a
        // chip and leaves "cd" pending; a caret thrown to the end of the line would stand at 3,
        // one for the chip and two for the letters.
        host.Key(Qt::Key_Left);
        host.Key(Qt::Key_Left);
        host.Type(QStringLiteral(" "));
        // Before the pending rest, after the new chip.
        EXPECT_EQ(host.Ed()->textCursor().position(), 1);
        EXPECT_EQ(host.Pending(), QStringLiteral("cd"));
    }
}

// Calls the colour function directly, without a widget. Precedence is what matters here: an
// invalid address keeps its warning colour even when highlighted, and the highlight hides a tag's
// own colour.
TEST_F(TagsFrameTest, chipsTakeTheColoursOfTheirModeStateAndValidity) {
    const TColor navy = RGBColor(0, 0, 128), yellow = RGBColor(255, 255, 0);
    // Tag colours are stored as decimal text. The keys are in small letters while a case below
    // asks for "Work", so the lookup must ignore case.
    TagColors.SetValue(QStringLiteral("work"), QString::number(navy));
    TagColors.SetValue(QStringLiteral("sun"), QString::number(yellow));
    const TColor blue = RGBColor(0x36, 0x9C, 0xE2), grey = RGBColor(0xE0, 0xE0, 0xE0);
    const TColor red = RGBColor(255, 0, 0), pink = RGBColor(0xFF, 0x8E, 0x8E);
    // The border of a tag without colour depends on the window background: white is shifted by +30
    // on a dark window and by -30 on a light one, so the expected value is worked out rather than
    // fixed.
    const TColor white = AdjustLuminance(clWhite, ColorBrightness(clWindow) < 0.5 ? 30 : -30);
    struct Case {
        const char* Name;
        bool Email, Dark, Highlighted;
        QString Caption;
        TColor Fill, Text, Border;
    };
    // A coloured tag picks its text and border by its own brightness: navy is dark and gets white
    // text with a border 30 lighter, yellow is light and gets black text with a border 30 darker.
    const Case cases[] = {
        {"address", true, false, false, A, RGBColor(0xEB, 0xEB, 0xEB), ColorToRGB(clWindowText), grey},
        {"address, dark", true, true, false, A, RGBColor(0x33, 0x33, 0x33), ColorToRGB(clWindowText),
         RGBColor(0xC8, 0xC8, 0xC8)},
        {"not an address", true, false, false, A + QStringLiteral("; ") + B, RGBColor(0xEB, 0xEB, 0xEB), red,
         grey},
        {"not an address, dark, highlighted", true, true, true, QStringLiteral("ann"),
         ColorToRGB(clHighlight), pink, RGBColor(0xC8, 0xC8, 0xC8)},
        {"address under the mouse", true, false, true, A, blue, ColorToRGB(clHighlightText), grey},
        {"dark tag colour", false, false, false, QStringLiteral("Work"), navy, clWhite,
         AdjustLuminance(navy, 30)},
        {"light tag colour", false, false, false, QStringLiteral("sun"), yellow, clBlack,
         AdjustLuminance(yellow, -30)},
        {"tag without colour", false, false, false, QStringLiteral("plain"), RGBColor(242, 242, 242), clBlack,
         white},
        {"tag under the mouse", false, false, true, QStringLiteral("work"), blue, ColorToRGB(clHighlightText),
         grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTagsChipColors colors = TagsChipColors(c.Email, c.Dark, c.Highlighted, c.Caption);
        EXPECT_EQ(colors.Fill, c.Fill);
        EXPECT_EQ(colors.Text, c.Text);
        EXPECT_EQ(colors.Border, c.Border);
    }
    // The colours are shared by the whole program and the fixture does not reset them, so they are
    // removed here.
    TagColors.Clear();
}

TEST_F(TagsFrameTest, theChipUnderTheMouseIsPaintedHighlighted) {
    TTagsHost host(true);
    host.Frame->PasteText(A + QStringLiteral(", ") + B);
    ASSERT_EQ(host.Frame->TagsList().size(), 2);
    // Counts the pixels of exactly the highlight blue inside one chip. Caption and rounded edges
    // cover part of the area, so the checks ask for none or some instead of a fixed number.
    const auto countBlue = [&](int Chip) {
        const QImage shot = host.Ed()->viewport()->grab().toImage();
        const QRect rect = host.Frame->ChipRect(Chip);
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (shot.pixelColor(x, y) == QColor(0x36, 0x9C, 0xE2)) ++count;
        return count;
    };
    EXPECT_EQ(countBlue(1), 0);
    // The chip number is an item number. With two pasted addresses and no pending text, items 0
    // and 1 are the two chips. The other chip is checked as well, to show that the highlight does
    // not spread.
    host.Frame->SetHotChip(1);
    EXPECT_GT(countBlue(1), 0);
    EXPECT_EQ(countBlue(0), 0);
    // -1 stands for no chip under the mouse; the blue must vanish again, so the change has to
    // repaint the chip.
    host.Frame->SetHotChip(-1);
    EXPECT_EQ(countBlue(1), 0);
}

// Written goes in through SetTags and Read comes back from Tags. The two may differ in form, since
// blanks around commas and empty parts are lost: " a , b,,c " returns as "a,b,c".
TEST_F(TagsFrameTest, commaListsRoundTrip) {
    struct Case {
        const char* Name;
        bool Email;
        QString Written;
        QStringList Entries;
        QString Read;
    };
    const Case cases[] = {
        {"addresses with a quoted name holding a comma",
         true,
         A + QStringLiteral(", \"Smith, Ann\" <ann@example.org>"),
         {A, QStringLiteral("\"Smith, Ann\" <ann@example.org>")},
         A + QStringLiteral(",\"Smith, Ann\" <ann@example.org>")},
        {"empty e-mail list", true, QString(), {}, QString()},
        {"tags trimmed, empty ones dropped",
         false,
         QStringLiteral(" a , b,,c "),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         QStringLiteral("a,b,c")},
        {"blanks do not quote",
         false,
         QStringLiteral("red wine"),
         {QStringLiteral("red wine")},
         QStringLiteral("red wine")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTagsHost host(c.Email);
        host.Frame->SetTags(c.Written);
        EXPECT_EQ(host.Frame->TagsList(), c.Entries);
        EXPECT_EQ(host.Chips(), c.Entries);
        EXPECT_EQ(host.Frame->Tags(), c.Read);
        // Writing the list from code is not a change by the user.
        EXPECT_EQ(host.Changes, 0);
    }
    // AddTag takes its text as one entry, even with a comma in it. Reading back then has to quote:
    // an entry holding a comma or a quote is wrapped in quotes and its inner quotes are doubled,
    // while a blank alone, as in "red wine", needs none.
    TTagsHost host(false);
    host.Frame->AddTag(QStringLiteral("a,b"));
    host.Frame->AddTag(QStringLiteral("say \"hi\""));
    EXPECT_EQ(host.Frame->Tags(), QStringLiteral("\"a,b\",\"say \"\"hi\"\"\""));
}

TEST_F(TagsFrameTest, deletingAndRenamingFindTheEntryWhateverItsCase) {
    // The tag dialogs pass the program-wide spelling, which may differ in
    // case from the entry the item holds.
    TTagsHost host(false);
    host.Frame->SetTags(QStringLiteral("Work,Home,Travel"));
    // The entry is spelled "Work"; an exact comparison would leave it in the list.
    host.Frame->DeleteTag(QStringLiteral("work"));
    EXPECT_EQ(host.Frame->Tags(), QStringLiteral("Home,Travel"));
    host.Frame->RenameTag(QStringLiteral("TRAVEL"), QStringLiteral("Trips"));
    EXPECT_EQ(host.Frame->Tags(), QStringLiteral("Home,Trips"));
    EXPECT_EQ(host.Chips(), (QStringList{QStringLiteral("Home"), QStringLiteral("Trips")}));
    // A name that matches no entry leaves the list as it was.
    host.Frame->DeleteTag(QStringLiteral("absent"));
    EXPECT_EQ(host.Frame->Tags(), QStringLiteral("Home,Trips"));
    EXPECT_EQ(host.Changes, 0);
}

// The undo history serves as the probe: rebuilding the document clears it, so while undo is
// available the editor has not been rebuilt.
TEST_F(TagsFrameTest, writingTheSameTagListKeepsTheEditorAsItIs) {
    TTagsHost host(false);
    host.Frame->SetTags(QStringLiteral("x, y"));
    host.Key(Qt::Key_End);
    host.Type(QStringLiteral("z"));
    ASSERT_TRUE(host.Ed()->document()->isUndoAvailable());
    // "x, y" and "x,y" give the same entries, so the frame must not rebuild. A rebuild here would
    // throw away the "z" that the user is still typing.
    host.Frame->SetTags(QStringLiteral("x,y"));
    EXPECT_TRUE(host.Ed()->document()->isUndoAvailable());
    EXPECT_EQ(host.Pending(), QStringLiteral("z"));
    // One entry differs now, so the rebuild is needed, and both the pending text and the undo
    // history go with it.
    host.Frame->SetTags(QStringLiteral("x,w"));
    EXPECT_FALSE(host.Ed()->document()->isUndoAvailable());
    EXPECT_EQ(host.Pending(), QString());
}

TEST_F(TagsFrameTest, sortedTagsStaySorted) {
    // Switched on before the frame exists, so the sorting applies from the first SetTags on. The
    // fixture switches it off again.
    Settings::Tags::Sort = true;
    TTagsHost host(false);
    host.Frame->SetTags(QStringLiteral("pear,Apple,fig"));
    const QStringList sorted{QStringLiteral("Apple"), QStringLiteral("fig"), QStringLiteral("pear")};
    EXPECT_EQ(host.Chips(), sorted);
    EXPECT_EQ(host.Frame->TagsList(), sorted);
    // The new tag must move to its sorted place, between "Apple" and "fig", in the editor and in
    // the list alike, although it was typed at the end.
    host.Type(QStringLiteral("banana "));
    const QStringList more{QStringLiteral("Apple"), QStringLiteral("banana"), QStringLiteral("fig"),
                           QStringLiteral("pear")};
    EXPECT_EQ(host.Chips(), more);
    EXPECT_EQ(host.Frame->TagsList(), more);
}

// The frame grows with its content up to two lines; beyond that it keeps its height and shows a
// scroll bar.
TEST_F(TagsFrameTest, heightsStayWithinTwoLines) {
    for (const bool email : {true, false}) {
        SCOPED_TRACE(email ? "e-mail mode" : "tag mode");
        TTagsHost host(email);
        const int h = host.Frame->ButtonHeight();
        // Tag mode adds 2 to the panel and a scaled 15 to the frame around it; e-mail mode adds
        // nothing. One line is 6 + h high, so with h = 20 and no scaling the panel measures 26 in
        // e-mail mode and 28 in tag mode.
        const int extra = email ? 0 : 2;
        const int frameExtra = email ? 0 : ScaleByDPI(15);
        EXPECT_EQ(host.Frame->LineCount(), 1);
        EXPECT_EQ(host.Frame->TagsFPan()->height(), ScaleByDPI(6) + h + extra);
        EXPECT_EQ(host.Frame->height(), ScaleByDPI(6) + h + extra + frameExtra);
        EXPECT_EQ(host.Ed()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << QStringLiteral("person%1@example.org").arg(i);
        host.Frame->SetTags(many.join(u','));
        // Lets waiting layout and resize events run before the lines and heights are measured.
        QApplication::processEvents();
        EXPECT_GE(host.Frame->LineCount(), 3);
        EXPECT_EQ(host.Ed()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // The limit of two lines: each takes a gap of 3 and the button height, plus 4 at the end.
        // With h = 20 and no scaling that is 23 * 2 + 4 = 50, although 40 addresses fill at least
        // three lines.
        const int two = (ScaleByDPI(3) + h) * 2 + ScaleByDPI(4) + extra;
        EXPECT_EQ(host.Frame->TagsFPan()->height(), two);
        EXPECT_EQ(host.Frame->height(), two + frameExtra);
        // Emptying the list must bring back the height of one line, so the frame shrinks as well
        // as grows.
        host.Frame->SetTags(QString());
        EXPECT_EQ(host.Frame->height(), ScaleByDPI(6) + h + extra + frameExtra);
    }
}

TEST_F(TagsFrameTest, completionKeysActOnTheListWhileItIsShown) {
    // In tag mode the suggestions come from these names. "al" fits two of them and "beta" is left
    // out, hence the count of 2.
    TagNames.Assign({QStringLiteral("alpha"), QStringLiteral("alpine"), QStringLiteral("beta")});
    TTagsHost host(false);
    host.Type(QStringLiteral("al"));
    ASSERT_TRUE(host.PopShown());
    EXPECT_EQ(host.Pop()->ListLB()->count(), 2);
    // Remembered so that the check after the arrow keys can show that the list took them and the
    // caret stayed where it was.
    const int caret = host.Ed()->textCursor().position();
    // The first row is already current when the list opens, so one Down reaches row 1. Up and Down
    // then return to the same row, and Enter takes "alpine".
    host.Key(Qt::Key_Down);
    EXPECT_EQ(host.Pop()->ListLB()->currentRow(), 1);
    host.Key(Qt::Key_Up);
    host.Key(Qt::Key_Down);
    EXPECT_EQ(host.Ed()->textCursor().position(), caret); // the editor saw no arrow
    host.Key(Qt::Key_Return);
    EXPECT_FALSE(host.PopShown());
    EXPECT_EQ(host.Chips(), QStringList{QStringLiteral("alpine")});
    EXPECT_EQ(host.Changes, 1);

    // Entries already present are not offered; Escape hides the list and
    // the editor keeps the text.
    host.Type(QStringLiteral("alp"));
    ASSERT_TRUE(host.PopShown());
    // "alpine" is a chip by now, so only "alpha" is left to offer.
    EXPECT_EQ(host.Pop()->ListLB()->count(), 1);
    host.Key(Qt::Key_Escape);
    EXPECT_FALSE(host.PopShown());
    EXPECT_EQ(host.Pending(), QStringLiteral("alp"));

    // An edit that leaves the caret at the start of the text shows no list;
    // the next letter does.
    for (int i = 0; i < 3; ++i)
        host.Key(Qt::Key_Left);
    // Three steps to the left bring the caret to the start of "alp", just behind the chip.
    // Deleting the "a" leaves "lp" with nothing in front of the caret to complete.
    host.Key(Qt::Key_Delete);
    EXPECT_EQ(host.Pending(), QStringLiteral("lp"));
    EXPECT_FALSE(host.PopShown());
    // The letter goes in before "lp", so "alp" stands there once more and "alpha" is offered.
    host.Type(QStringLiteral("a"));
    ASSERT_TRUE(host.PopShown());
    EXPECT_EQ(host.Pop()->ListLB()->item(0)->text(), QStringLiteral("alpha"));
    // Deleting back to the chip hides the list.
    host.Key(Qt::Key_Escape);
    host.Key(Qt::Key_End);
    // Escape hides the list for the moment and does not switch completion off: deleting down to
    // "a" shows it again. The last Backspace removes the word itself, and the list must go with
    // it.
    host.Key(Qt::Key_Backspace);
    host.Key(Qt::Key_Backspace);
    EXPECT_EQ(host.Pending(), QStringLiteral("a"));
    EXPECT_TRUE(host.PopShown());
    host.Key(Qt::Key_Backspace);
    EXPECT_EQ(host.Pending(), QString());
    EXPECT_FALSE(host.PopShown());
}

// An entry carries a number besides its text, and that number decides who handles it. A contact
// group is passed on through OnObjectSelected and makes neither a chip nor a change, so the owner
// can deal with it.
TEST_F(TagsFrameTest, contactGroupEntriesGoToTheOwner) {
    const qint64 group = 0x10000005;
    TTagsHost host(true, {{QStringLiteral("Team"), group}, {QStringLiteral("tom@example.org"), 7}});
    host.Type(QStringLiteral("t"));
    ASSERT_TRUE(host.PopShown());
    // Enter takes the current row, which is the first one, "Team".
    host.Key(Qt::Key_Return);
    EXPECT_EQ(host.Selected, std::vector<qint64>{group});
    EXPECT_TRUE(host.Frame->TagsList().isEmpty());
    EXPECT_EQ(host.Changes, 0);
    // A plain entry becomes a chip.
    host.Key(Qt::Key_Backspace);
    host.Type(QStringLiteral("t"));
    ASSERT_TRUE(host.PopShown());
    host.Key(Qt::Key_Down);
    host.Key(Qt::Key_Return);
    EXPECT_EQ(host.Frame->TagsList(), QStringList{QStringLiteral("tom@example.org")});
    EXPECT_EQ(host.Changes, 1);
}

// What counts is whether the list gains or loses an entry by an action offered to the user.
// Writing, renaming, deleting by name, rebuilding and loading come from code and stay silent.
TEST_F(TagsFrameTest, onChangeIsRaisedExactlyForTheUsersChanges) {
    struct Case {
        const char* Name;
        std::function<void(TTagsHost&)> Action;
        int Changes;
    };
    // Every case starts from "one,two". A word already present adds nothing on leaving and gives
    // 0, unlike the duplicate finished with a blank in the table further up, which gives 1. Two
    // chips removed by one key press are one edit and one notice.
    const Case cases[] = {
        {"AddTag with a new tag", [](TTagsHost& h) { h.Frame->AddTag(QStringLiteral("new")); }, 1},
        {"AddTag with a present tag", [](TTagsHost& h) { h.Frame->AddTag(QStringLiteral("ONE")); }, 0},
        {"OnInputTag with a new entry",
         [](TTagsHost& h) { h.Frame->OnInputTag(nullptr, QStringLiteral("new")); }, 1},
        {"OnInputTag with a present entry",
         [](TTagsHost& h) { h.Frame->OnInputTag(nullptr, QStringLiteral("two")); }, 0},
        {"writing Tags", [](TTagsHost& h) { h.Frame->SetTags(QStringLiteral("x,y,z")); }, 0},
        {"DeleteTag", [](TTagsHost& h) { h.Frame->DeleteTag(QStringLiteral("one")); }, 0},
        {"RenameTag", [](TTagsHost& h) { h.Frame->RenameTag(QStringLiteral("one"), QStringLiteral("uno")); },
         0},
        {"UpdateTags", [](TTagsHost& h) { h.Frame->UpdateTags(); }, 0},
        {"Load", [](TTagsHost& h) { h.Frame->Load(nullptr, false); }, 0},
        {"leaving without pending text", [](TTagsHost& h) { h.Leave(); }, 0},
        {"leaving with a new word",
         [](TTagsHost& h) {
             h.Key(Qt::Key_End);
             h.Type(QStringLiteral("w"));
             h.Leave();
         },
         1},
        {"leaving with a present word",
         [](TTagsHost& h) {
             h.Key(Qt::Key_End);
             h.Type(QStringLiteral("two"));
             h.Leave();
         },
         0},
        {"a chip deleted",
         [](TTagsHost& h) {
             h.Key(Qt::Key_End);
             h.Key(Qt::Key_Backspace);
         },
         1},
        {"two chips cut at once",
         [](TTagsHost& h) {
             h.Ed()->selectAll();
             h.Key(Qt::Key_Delete);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTagsHost host(false);
        // Relies on SetTags staying silent; otherwise each count would start at 1.
        host.Frame->SetTags(QStringLiteral("one,two"));
        c.Action(host);
        EXPECT_EQ(host.Changes, c.Changes);
    }
    // DeleteTag and RenameTag still change the entries.
    TTagsHost host(false);
    host.Frame->SetTags(QStringLiteral("one,two"));
    host.Frame->RenameTag(QStringLiteral("one"), QStringLiteral("uno"));
    host.Frame->DeleteTag(QStringLiteral("two"));
    EXPECT_EQ(host.Frame->TagsList(), QStringList{QStringLiteral("uno")});
    EXPECT_EQ(host.Chips(), QStringList{QStringLiteral("uno")});
    // In e-mail mode AddTag does nothing.
    TTagsHost mail(true);
    mail.Frame->AddTag(A);
    EXPECT_TRUE(mail.Frame->TagsList().isEmpty());
    EXPECT_EQ(mail.Changes, 0);
}

// Tag mode bound to a stored message: the message's tags are shown, and
// leaving the editor sets and stores what the user made of them.
using TagsFrameItemTest = vexatest::MailWindowBaseTest;

// Typed text goes from the editor into the message when the focus leaves, and from there into the
// database. The test checks each stage: the notice, the message in memory and a second load.
TEST_F(TagsFrameItemTest, theBoundMessageTakesTheTagsOnLeavingAndIsStored) {
    // This fixture is not TagsFrameTest and does not reset the sort switch, so it is set by hand.
    Settings::Tags::Sort = false;
    TMailAccount* account = AddAccount(QStringLiteral("Work"), 1, false);
    vexatest::TFixtureMessageShape shape;
    shape.Folder = account->GetSpecialFolders(0);
    shape.Date = DaysAgo(1);
    const qint64 id = AddMessage(shape).ID;
    // Declared before the window and so destroyed after it: the frame holds the message found in
    // this list and must be gone first.
    TMessageList list(*DB);
    list.Load(QString::number(id));
    TMessage* message = list.FindMessage(id);
    ASSERT_NE(message, nullptr);
    message->SetTags(QStringLiteral("old"));
    list.Store(false);

    QWidget window;
    window.resize(420, 120);
    auto* frame = new TTagsFrame(&window);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    int changes = 0;
    // Binds the frame to the message; its tags appear as chips. OnChange is connected afterwards,
    // so this does not count.
    frame->Load(message, true);
    frame->OnChange = [&](TTagsFrame*) { ++changes; };
    window.show();
    // Asked after show, because a child widget does not count as visible until its window is.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->ReadOnly(), message->GetReadOnly());
    EXPECT_EQ(frame->TagEd()->isReadOnly(), message->GetReadOnly());
    // Lifts the state taken over from the message, which may be read-only; otherwise the keys
    // below might be ignored.
    frame->SetReadOnly(false);
    EXPECT_EQ(frame->TagsList(), QStringList{QStringLiteral("old")});
    QApplication::setActiveWindow(&window);
    frame->TagEd()->setFocus();
    QTest::keyClick(frame->TagEd(), Qt::Key_End);
    // No separator follows the word, so it is still pending and becomes a tag only when the focus
    // leaves.
    QTest::keyClicks(frame->TagEd(), QStringLiteral("urgent"));
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(changes, 1);
    // The message joins its tags with a comma and a blank, whereas the frame's own Tags uses the
    // comma alone.
    EXPECT_EQ(message->GetTags(), QStringLiteral("old, urgent"));

    // A second list reads the message from the database again. The first one would show the new
    // tags even if nothing had been stored.
    TMessageList stored(*DB);
    stored.Load(QString::number(id));
    ASSERT_NE(stored.FindMessage(id), nullptr);
    EXPECT_EQ(stored.FindMessage(id)->GetTags(), QStringLiteral("old, urgent"));

    // Without an item the frame stays hidden and read-only.
    auto* unbound = new TTagsFrame(&window);
    unbound->Load(nullptr, false);
    EXPECT_FALSE(unbound->isVisible());
    EXPECT_TRUE(unbound->ReadOnly());
}


// A message's tag frame refuses a drag of a message's attachments; other
// drags and other frames take them.
TEST_F(TagsFrameItemTest, aMessagesTagFrameRefusesADragOfMessageAttachments) {
    TMailAccount* account = AddAccount(QStringLiteral("Work"), 1, false);
    vexatest::TFixtureMessageShape shape;
    shape.Folder = account->GetSpecialFolders(0);
    shape.Date = DaysAgo(1);
    const qint64 id = AddMessage(shape).ID;
    // A second message of the same shape, to show that the refusal covers attachments of other
    // messages too and not just those of the bound one.
    const qint64 other = AddMessage(shape).ID;
    TMessageList list(*DB);
    list.Load(QString::number(id));
    TMessage* message = list.FindMessage(id);
    ASSERT_NE(message, nullptr);
    QWidget window;
    window.resize(420, 120);
    auto* tags = new TTagsFrame(&window);
    tags->Load(message, false);
    auto* mail = new TTagsFrame(&window);
    // The source offers nothing; it is there to put this frame into e-mail mode.
    mail->SetOnGetStrings([](TTagsFrame*, const QString&, TPopListEntries& Strings) { Strings.clear(); });
    mail->Load(nullptr, false);
    window.show();
    // Answers whether the editor accepts a file dragged over it. The dragged data is the same each
    // time, so different answers come from the frame or from the recorded drag source.
    auto Enter = [](TTagsFrame* Frame) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Frame->TagEd()->viewport(), &enter);
        return enter.isAccepted();
    };
    struct Case {
        const char* Name;
        qint64 Dragged;
        bool TagFrameTakes;
    } const cases[] = {
        {"no drag of attachments", 0, true},
        {"another message's attachments", other, false},
        {"this message's attachments", id, false},
        {"a note's attachments", NewItemID(itNote), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // This program-wide number names the item whose attachments are being dragged, with 0 for
        // none. It is the one thing that changes between the cases.
        DragSourceItemID = c.Dragged;
        EXPECT_EQ(tags->RefusesAttachmentDrag(), !c.TagFrameTakes);
        EXPECT_EQ(Enter(tags), c.TagFrameTakes);
        EXPECT_TRUE(Enter(mail)) << "e-mail mode takes files as attachments";
    }
    // Reset so that later tests do not see a drag in progress.
    DragSourceItemID = 0;
}

// The chips under the mouse, the menus, the clipboard and drags between
// frames, in both modes.
TEST_F(TagsFrameTest, chipsAnswerTheMouseMenusClipboardAndDrags) {
    // Filled by the drag hook: how many drags were started and the text of the last one.
    struct TDrag {
        int Count = 0;
        QString Text;
    };
    auto chipCentre = [](TTagsHost& h, int Chip) { return h.Frame->ChipRect(Chip).center(); };
    // Item numbers of the chips (text items may sit between them).
    auto chipItem = [](TTagsHost& h, int Nth) {
        // Gives the item number of the chip with this place among the chips, counting from 0, or
        // -1 if there are too few. The counter moves on for chips alone, since the text test comes
        // first in the condition. With text in item 0 and chips in 1 and 2, place 1 gives 2.
        for (int i = 0, seen = 0; i < h.Frame->ItemCount(); ++i)
            if (h.Frame->ItemIsChip(i) && seen++ == Nth) return i;
        return -1;
    };
    struct Case {
        const char* Name;
        std::function<void(TTagsHost& h, TDrag& d)> Run;
    };
    // Every case gets an e-mail frame holding two address chips, and the hook's record. A case
    // about drags can put its own hook in place of the recording one.
    const Case cases[] = {
        {"drag thresholds: 3 and 3 (18) drags, 3 alone (9) not, 4 alone (16) drags",
         [&](TTagsHost& h, TDrag& d) {
             // The squared distance decides: 3 * 3 + 3 * 3 = 18 and 4 * 4 = 16 start a drag, 3 * 3
             // = 9 does not. Comparing the two directions separately would treat the first and
             // second moves alike.
             const QPoint p = chipCentre(h, chipItem(h, 0));
             for (const auto& [Move, Drags] : {std::pair{QPoint(3, 3), true}, std::pair{QPoint(3, 0), false},
                                                std::pair{QPoint(4, 0), true}}) {
                 // The count runs on through the three gestures, so each is judged by whether it
                 // rose.
                 const int before = d.Count;
                 QTest::mousePress(h.Ed()->viewport(), Qt::LeftButton, Qt::NoModifier, p);
                 QTest::mouseMove(h.Ed()->viewport(), p + Move);
                 QTest::mouseRelease(h.Ed()->viewport(), Qt::LeftButton, Qt::NoModifier, p + Move);
                 EXPECT_EQ(d.Count > before, Drags) << Move.x() << "," << Move.y();
             }
             // Just the chip under the mouse was dragged, and its text ends with a comma, which
             // lets the receiving frame close it as an entry.
             EXPECT_EQ(d.Text, A + u',');
         }},
        {"a plain click leaves no selection; Shift+click selects from the caret to the chip",
         [&](TTagsHost& h, TDrag&) {
             QTest::mouseClick(h.Ed()->viewport(), Qt::LeftButton, Qt::NoModifier, chipCentre(h, chipItem(h, 1)));
             EXPECT_FALSE(h.Ed()->textCursor().hasSelection());
             // The caret goes behind both chips, so the selection made by Shift+click on the first
             // one has to span the two of them.
             h.Key(Qt::Key_End);
             QTest::mouseClick(h.Ed()->viewport(), Qt::LeftButton, Qt::ShiftModifier, chipCentre(h, chipItem(h, 0)));
             EXPECT_TRUE(h.Frame->ChipInSelection(chipItem(h, 0)));
             EXPECT_TRUE(h.Frame->ChipInSelection(chipItem(h, 1)));
         }},
        {"a right click selects the chip; its menu copies and deletes it",
         [&](TTagsHost& h, TDrag&) {
             const int chip = chipItem(h, 1);
             // Press and release are sent separately, as the real mouse does, and the chip must
             // still be selected after the release, because the menu commands work on it.
             QTest::mousePress(h.Ed()->viewport(), Qt::RightButton, Qt::NoModifier, chipCentre(h, chip));
             QTest::mouseRelease(h.Ed()->viewport(), Qt::RightButton, Qt::NoModifier, chipCentre(h, chip));
             EXPECT_TRUE(h.Frame->ChipInSelection(chip));
             // Prepares the menu for this chip and returns it, so the entries can be read and
             // triggered without opening it on screen.
             QMenu* menu = h.Frame->PopupMenu(chip);
             ASSERT_EQ(menu, h.Frame->EMailsPM);
             EXPECT_TRUE(h.Frame->EMNameMI->isVisible());
             EXPECT_EQ(h.Frame->EMNameMI->text(), B);
             EXPECT_TRUE(h.Frame->EMDeleteMI->isVisible());
             EXPECT_FALSE(h.Frame->EMPasteMI->isVisible());
             EXPECT_EQ(h.Frame->EMOpenOrAddMI->text(), GetLangStr(6103)) << "an address nobody knows";
             h.Frame->EMCopyMI->trigger();
             EXPECT_EQ(QGuiApplication::clipboard()->text(), B);
             h.Frame->EMDeleteMI->trigger();
             h.Leave();
             EXPECT_EQ(h.Chips(), QStringList{A});
         }},
        {"copy of chips and pending text gives a comma text that pastes as the same chips",
         [&](TTagsHost& h, TDrag&) {
             h.Key(Qt::Key_End);
             // The text has no at sign, so the blank does not end it and it stays pending. On
             // copying it is put in quotes because of that blank, and the result stays readable as
             // one comma list.
             h.Type(QStringLiteral("x y"));
             h.Ed()->selectAll();
             h.Frame->TagEdCopy();
             const QString copied = QGuiApplication::clipboard()->text();
             EXPECT_EQ(copied, A + u',' + B + QStringLiteral(",\"x y\""));
             TTagsHost other(true);
             other.Frame->PasteText(A + u',' + B);
             other.Leave();
             EXPECT_EQ(other.Chips(), (QStringList{A, B}));
         }},
        {"two chips dragged to another frame move there",
         [&](TTagsHost& h, TDrag& d) {
             TTagsHost cc(true);
             // Plays the part of the system's drag: it hands the text to the second frame at once
             // and returns the action chosen there. A returned move tells the first frame to
             // remove its chips; any chips left behind would then exist twice.
             TTagsFrame::DragHook() = [&](TTagsFrame*, QMimeData* Data) {
                 ++d.Count;
                 QMimeData copy;
                 copy.setText(Data->text());
                 QTextCursor end(cc.Ed()->document());
                 end.movePosition(QTextCursor::End);
                 const QPoint at = cc.Ed()->cursorRect(end).center();
                 QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, &copy, Qt::LeftButton, Qt::NoModifier);
                 QApplication::sendEvent(cc.Ed()->viewport(), &enter);
                 QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, &copy, Qt::LeftButton, Qt::NoModifier);
                 QApplication::sendEvent(cc.Ed()->viewport(), &drop);
                 EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
                 return drop.dropAction();
             };
             // Pressing on a chip inside a selection drags the whole selection. The move of 5
             // gives 25, well past the threshold.
             h.Ed()->selectAll();
             const QPoint p = chipCentre(h, chipItem(h, 0));
             QTest::mousePress(h.Ed()->viewport(), Qt::LeftButton, Qt::NoModifier, p);
             QTest::mouseMove(h.Ed()->viewport(), p + QPoint(5, 0));
             QTest::mouseRelease(h.Ed()->viewport(), Qt::LeftButton, Qt::NoModifier, p + QPoint(5, 0));
             EXPECT_EQ(d.Count, 1);
             h.Leave();
             EXPECT_EQ(cc.Chips(), (QStringList{A, B}));
             EXPECT_TRUE(h.Chips().isEmpty());
             EXPECT_TRUE(h.Frame->TagsList().isEmpty());
         }},
        {"dropped files never enter the line; without an attachment view they are ignored",
         [&](TTagsHost& h, TDrag&) {
             // The data holds a file address and no text. Nothing of it may show up between the
             // chips.
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"))});
             const QPoint at = h.Ed()->rect().center();
             QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(h.Ed()->viewport(), &drop);
             EXPECT_EQ(h.Chips(), (QStringList{A, B}));
             // False means that nobody took the files; an empty list gives the same answer.
             EXPECT_FALSE(h.Frame->TagEdDropFiles({QStringLiteral("/tmp/report.pdf")}));
             EXPECT_FALSE(h.Frame->TagEdDropFiles({}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDrag drag;
        // Replaces the real drag, which would wait for a user's mouse. It notes the text and
        // answers that nothing was taken, so the chips stay in their frame.
        TTagsFrame::DragHook() = [&drag](TTagsFrame*, QMimeData* Data) {
            ++drag.Count;
            drag.Text = Data->text();
            return Qt::IgnoreAction;
        };
        TTagsHost host(true, {{B, 0}});
        host.Frame->SetTags(A + u',' + B);
        ASSERT_EQ(host.Chips(), (QStringList{A, B}));
        c.Run(host, drag);
        // The hook is shared by all frames and refers to locals of this round, or of the case
        // itself, so it is removed before they go.
        TTagsFrame::DragHook() = {};
    }
}

TEST_F(TagsFrameTest, tagModeClicksOpenTheExplorerAndTheMenuFollowsReadOnly) {
    QStringList explored;
    // Notes the full list and the clicked tag, joined with a bar, instead of opening the explorer
    // window. The shared hook is put back at the end of the test because this lambda refers to a
    // local list.
    TTagsFrame::TagExplorerHook() = [&](const QString& Tags, const QString& Tag) { explored << Tags + u'|' + Tag; };
    TTagsHost host(false);
    host.Frame->SetTags(QStringLiteral("red,blue green"));
    const int second = 1;
    ASSERT_TRUE(host.Frame->ItemIsChip(second));
    // A plain click on a tag opens the explorer. The tag contains a blank but was written with
    // commas, so it is one chip and arrives as one name.
    QTest::mouseClick(host.Ed()->viewport(), Qt::LeftButton, Qt::NoModifier, host.Frame->ChipRect(second).center());
    EXPECT_EQ(explored, QStringList{QStringLiteral("red,blue green|blue green")});
    // Copy gives blanks for the commas.
    host.Ed()->selectAll();
    host.Frame->TagEdCopy();
    // Blanks separate the tags here, so a tag that contains one has to be quoted to survive
    // pasting.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("red \"blue green\""));
    QMenu* menu = host.Frame->PopupMenu(second);
    ASSERT_EQ(menu, host.Frame->TagsPM);
    EXPECT_TRUE(host.Frame->TagNameMI->isVisible());
    EXPECT_EQ(host.Frame->TagNameMI->text(), QStringLiteral("blue green"));
    EXPECT_TRUE(host.Frame->TagDeleteMI->isEnabled());
    // -1 asks for the menu away from any chip: there is no name to show, and the properties
    // command has nothing to work on.
    host.Frame->PopupMenu(-1);
    EXPECT_FALSE(host.Frame->TagNameMI->isVisible());
    EXPECT_FALSE(host.Frame->TagPropMI->isEnabled());
    // Read-only removes the commands that alter tags, while sorting remains on offer.
    host.Frame->SetReadOnly(true);
    EXPECT_FALSE(host.Frame->SelectBtn()->isEnabled());
    EXPECT_FALSE(host.Frame->Label1()->isEnabled());
    host.Frame->PopupMenu(second);
    EXPECT_FALSE(host.Frame->TagNameMI->isVisible());
    EXPECT_FALSE(host.Frame->TagAddMI->isVisible());
    EXPECT_FALSE(host.Frame->TagPropMI->isVisible());
    EXPECT_FALSE(host.Frame->TagDeleteMI->isVisible());
    EXPECT_TRUE(host.Frame->SortMI->isVisible());
    // Read-only chips still open the explorer.
    QTest::mouseClick(host.Ed()->viewport(), Qt::LeftButton, Qt::NoModifier, host.Frame->ChipRect(0).center());
    EXPECT_EQ(explored.size(), 2);
    // Made editable again for the sorting part.
    host.Frame->SetReadOnly(false);
    // Sorting switches the setting and sorts the chips.
    host.Frame->SetTags(QStringLiteral("zeta,alpha"));
    host.Frame->PopupMenu(-1);
    // The command switches the program-wide setting and must rearrange the chips already shown,
    // not just those added later.
    host.Frame->SortMI->trigger();
    EXPECT_TRUE(Settings::Tags::Sort.Get());
    EXPECT_EQ(host.Chips(), (QStringList{QStringLiteral("alpha"), QStringLiteral("zeta")}));
    host.Frame->HideBtn()->click();
    EXPECT_FALSE(host.Frame->isVisible());
    TTagsFrame::TagExplorerHook() = [](const QString& Tags, const QString& Tag) { ShowTagExplorer(Tags, Tag, nullptr); };
}

// The frame is not bound to the message, so the message can lose the tag only if the command works
// on the whole database.
TEST_F(TagsFrameItemTest, deletingATagAsksAndTakesItOutOfTheDatabase) {
    TMailAccount* account = AddAccount(QStringLiteral("Work"), 1, false);
    vexatest::TFixtureMessageShape shape;
    shape.Folder = account->GetSpecialFolders(0);
    shape.Date = DaysAgo(1);
    const qint64 id = AddMessage(shape).ID;
    {
        // The list is confined to this block, so later checks cannot meet its copy in memory.
        TMessageList list(*DB);
        list.Load(QString::number(id));
        ASSERT_NE(list.FindMessage(id), nullptr);
        list.FindMessage(id)->SetTags(QStringLiteral("keep, gone"));
        list.Store(false);
    }
    // Loads the message anew at each call and thus reports what is stored. A message that cannot
    // be found gives an empty string, which fails the comparisons below.
    auto tagsOf = [&] {
        TMessageList list(*DB);
        list.Load(QString::number(id));
        return list.FindMessage(id) ? list.FindMessage(id)->GetTags() : QString();
    };
    QWidget window;
    window.resize(420, 120);
    auto* parent = new QWidget(&window);
    parent->setObjectName(QStringLiteral("RulesTagsPan"));
    auto* frame = new TTagsFrame(parent);
    frame->Load(nullptr, false);
    frame->SetTags(QStringLiteral("keep,gone"));
    window.show();
    // No comes first: it must change nothing, which leaves the tag in place for the round with
    // Yes.
    for (const int answer : {IDNO, IDYES}) {
        // New in each round, so its record of questions starts empty and exactly one question is
        // expected.
        TPromptAnswerer prompts;
        prompts.AnswerButton(answer);
        // Item 1 is the chip "gone". The menu has to be prepared first, because that is how the
        // delete command learns which chip is meant.
        frame->PopupMenu(1);
        ASSERT_TRUE(frame->TagDeleteMI->isEnabled());
        frame->TagDeleteMI->trigger();
        ASSERT_EQ(prompts.Calls().size(), 1);
        EXPECT_EQ(prompts.Calls()[0].Text, GetLangStr(1591));
        EXPECT_EQ(prompts.Calls()[0].Caption, GetLangStr(82));
        if (answer == IDNO) {
            EXPECT_EQ(frame->TagsList(), (QStringList{QStringLiteral("keep"), QStringLiteral("gone")}));
            EXPECT_EQ(tagsOf(), QStringLiteral("keep, gone"));
        } else {
            // After Yes the tag disappears from the frame and from the stored message, and the
            // other tag stays in both.
            EXPECT_EQ(frame->TagsList(), QStringList{QStringLiteral("keep")});
            EXPECT_EQ(tagsOf(), QStringLiteral("keep"));
        }
    }
}

} // namespace
