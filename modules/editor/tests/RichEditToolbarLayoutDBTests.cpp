// The note editor's toolbar on a real frame: the order in which buttons fold
// into the overflow submenus as the frame narrows (widths computed from the
// buttons' own size hints), hidden buttons, single-entry submenus, the last
// submenu's insert commands, several rows; and the editor's shortcuts
// against a main window's.
#include "modules/editor/RichEditToolbarLayout.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/EditorShortcutRoute.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include "testing/QTestChecks.h"
#include <QTreeWidget>
#include <QVBoxLayout>
#include "core/utils/UserPrompts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Tags are negative here, while the hide setting keeps the same numbers as text without the sign:
// -450 is stored as "450".
qint64 TagOf(const QAction* A) {
    return MenuItemData(A).Tag;
}
int HelpOf(const QAction* A) {
    return MenuItemData(A).HelpContext;
}

// The folding steps: the tags moved and the submenu (0 font, 1 alignment,
// 2 paragraph, 3 last).
struct TFold {
    int Menu;
    std::vector<qint64> Tags;
};
// The order is the expectation itself: the first Done entries describe one state of the toolbar.
// The four alignment tags come twice: they go to submenu 1 in the first step and to submenu 2 in
// the twelfth, together with -549, the tag of the alignment submenu's own button.
const std::vector<TFold> Folds = {
    {1, {-462, -460, -461, -459}}, {0, {-457, -458}}, {0, {-475}}, {0, {-497}}, {2, {-463, -464}},
    {3, {-569}}, {3, {-493}}, {3, {-470}}, {3, {-467}}, {0, {-547}}, {0, {-489, -490}},
    {2, {-549, -462, -460, -461, -459}}, {2, {-466, -465, -483}}, {3, {-468}}, {3, {-2322}}, {0, {-471}},
    {0, {-456}}, {0, {-455}}, {0, {-450, -451, -452}},
};

class RichEditToolbarLayoutDBTest : public vexatest::EditorDBTest {
protected:
    // Both settings outlive a single test, so they are put back before and after. Expect relies on
    // that: it assumes one row and an empty hide list and reads neither setting.
    void SetUp() override {
        EditorDBTest::SetUp();
        Settings::Notes::ToolbarMultiLine.Set(false);
        Settings::Notes::ToolbarHideItems.Set({});
    }
    void TearDown() override {
        Settings::Notes::ToolbarMultiLine.Set(false);
        Settings::Notes::ToolbarHideItems.Set({});
        EditorDBTest::TearDown();
    }

    // A width below the frame's minimum is raised to that minimum, so SetWidth(F, 40) means as
    // narrow as the frame goes.
    static void SetWidth(TRichEditFrame* F, int W) {
        // The frame's other rows set how narrow it may get.
        W = std::max({W, F->minimumSizeHint().width(), F->minimumWidth()});
        F->resize(W, 400);
        // The width must have arrived before the layout call, or the groups would be folded for
        // the old width.
        QTRY_COMPARE(F->width(), W);
        F->LayoutToolbar();
    }

    static QMenu* Menu(TRichEditFrame* F, int I) { return F->ToolbarMenu(I); }

    // The tags of a submenu's visible entries.
    static std::set<qint64> Shown(TRichEditFrame* F, QMenu* M) {
        // Visibility is read from the actions themselves, so the submenu is brought up to date
        // first. The result is a set and says nothing about order or repeated entries.
        F->SyncMoreMenu(M);
        std::set<qint64> S;
        for (QAction* A : M->actions())
            if (!A->isSeparator() && A->isVisible()) S.insert(TagOf(A));
        return S;
    }

    // What the toolbar should show after the first Done folding steps, and
    // what it then needs, from the buttons' own size hints.
    struct TExpected {
        std::set<QAction*> Visible;
        std::map<int, std::set<qint64>> InMenu;
        int Need = 0;
    };
    // Replays the table from its start, so the result depends on Done alone. With all buttons
    // present, Done = 1 puts four tags in submenu 1, whose button appears as their own four go;
    // Done = 2 gives the font submenu two entries and brings up its button as well.
    static TExpected Expect(TRichEditFrame* F, size_t Done) {
        TExpected E;
        std::set<qint64> Present;
        for (QAction* A : F->TBXToolbar1->actions()) Present.insert(TagOf(A));
        std::set<qint64> Folded;
        // These three are entries from the start, so the last submenu has its button even when
        // nothing is folded.
        E.InMenu[3] = {-476, -477, -478};
        for (size_t i = 0; i < Done; ++i)
            for (qint64 T : Folds[i].Tags) {
                // A tag without a button on the toolbar counts as folded but gives no entry. -549
                // stands for a submenu's button and never becomes an entry either.
                Folded.insert(T);
                if (T != -549 && Present.count(T)) E.InMenu[Folds[i].Menu].insert(T);
            }
        QAction* Menus[4] = {F->FontMoreSMI->menuAction(), F->AlignSMI->menuAction(), F->ParaMoreSMI->menuAction(),
                             F->LastMoreSMI->menuAction()};
        for (QAction* A : F->TBXToolbar1->actions()) {
            // Help contexts 98, 99 and 100 mean off at first; the loop below then decides anew for
            // the four submenu buttons. Those need more than one entry, and the alignment one also
            // goes once -549 is folded, although its entries stay in InMenu[1] and are still
            // compared.
            bool On = !Folded.count(TagOf(A)) && HelpOf(A) != 98 && HelpOf(A) != 99 && HelpOf(A) != 100;
            for (int m = 0; m < 4; ++m)
                if (A == Menus[m]) On = E.InMenu[m].size() > 1 && !(m == 1 && Folded.count(-549));
            if (On) E.Visible.insert(A);
        }
        // The loop adds a spacing after each item, one too many, so one is taken off here. With
        // invented sizes, margin 2, spacing 1 and three buttons 20 wide, the sum is 4 - 1 + 3 * 21
        // = 66, the same as 2 + 20 + 1 + 20 + 1 + 20 + 2.
        E.Need = 2 * TRichEditToolbar::Margin - TRichEditToolbar::Spacing;
        for (QAction* A : E.Visible)
            E.Need += F->TBXToolbar1->widgetForAction(A)->sizeHint().width() + TRichEditToolbar::Spacing;
        return E;
    }

    static void CheckState(TRichEditFrame* F, const TExpected& E, const std::string& Where) {
        for (QAction* A : F->TBXToolbar1->actions())
            EXPECT_EQ(F->TBXToolbar1->ItemVisible(A), E.Visible.count(A) == 1)
                << Where << ": " << A->objectName().toStdString() << " " << TagOf(A);
        for (int m = 0; m < 4; ++m) {
            // A submenu without entries may have no key, and at() would throw for it.
            const std::set<qint64> Want = E.InMenu.count(m) ? E.InMenu.at(m) : std::set<qint64>();
            EXPECT_EQ(Shown(F, Menu(F, m)), Want) << Where << ": menu " << m;
        }
        EXPECT_EQ(F->TBXToolbar1->NeededWidth(), E.Need) << Where;
    }
};

TEST_F(RichEditToolbarLayoutDBTest, narrowingFoldsTheGroupsInOrderAndWideningRestores) {
    TRichEditFrame* F = NewFrame();
    SetWidth(F, 4000);
    const TExpected Full = Expect(F, 0);
    CheckState(F, Full, "full width");
    std::set<qint64> Present;
    for (QAction* A : F->TBXToolbar1->actions()) Present.insert(TagOf(A));
    // Change case and clear format are buttons of the first group too.
    EXPECT_TRUE(Present.count(-497) && Present.count(-547));
    // Each width is one pixel short of what the previous state needs; steps
    // that find none of their buttons change nothing and are passed.
    TExpected Prev = Full;
    size_t Done = 0;
    for (size_t Step = 1; Step <= Folds.size(); ++Step) {
        // One present tag makes a step count. With none, the needed width would stay the same and
        // the ASSERT_LT below would fail.
        const bool Effective = std::any_of(Folds[Step - 1].Tags.begin(), Folds[Step - 1].Tags.end(),
                                           [&Present](qint64 T) { return Present.count(T) > 0; });
        if (!Effective) continue;
        const TExpected Next = Expect(F, Step);
        // A step must gain room even if it brings up a submenu button; otherwise Prev.Need - 1
        // would call for two steps at once. The twelfth step, for instance, gains the alignment
        // button's width, as the four buttons it also names went in the first.
        ASSERT_LT(Next.Need, Prev.Need) << "step " << Step;
        SetWidth(F, Prev.Need - 1);
        CheckState(F, Next, "step " + std::to_string(Step));
        // A pixel more than this state needs keeps it.
        SetWidth(F, Next.Need);
        // The width is now exactly Next.Need, so equality must count as fitting and no further
        // step may follow.
        CheckState(F, Next, "step " + std::to_string(Step) + " exact");
        Prev = Next;
        Done = Step;
    }
    // Done is the number of the last step that had an effect, not a count. This asks that the
    // table's final step found a button; steps passed over in between do not matter.
    EXPECT_EQ(Done, Folds.size());
    SetWidth(F, 40);
    CheckState(F, Expect(F, Folds.size()), "narrowest");
    SetWidth(F, 4000);
    CheckState(F, Full, "widened");
}

TEST_F(RichEditToolbarLayoutDBTest, aHiddenButtonNeverShowsInAnOverflowMenuAndTheDialogsCallbackRelaysOut) {
    TRichEditFrame* F = NewFrame();
    SetWidth(F, 4000);
    QAction Entry;
    TMenuItemData D;
    D.Tag = -450;
    SetMenuItemData(&Entry, D);
    Entry.setCheckable(true);
    Entry.setChecked(false);
    F->ToolbarItemToggled(&Entry);
    D.Tag = -475;
    SetMenuItemData(&Entry, D);
    F->ToolbarItemToggled(&Entry);
    F->ToolbarItemToggled(&Entry); // twice: still once in the list
    // The numbers stand in the order in which they were toggled.
    EXPECT_EQ(Settings::Notes::ToolbarHideItems.Get(), (QStringList{QStringLiteral("450"), QStringLiteral("475")}));
    EXPECT_FALSE(F->TBXToolbar1->ItemVisible(F->BoldBtn));
    EXPECT_FALSE(F->TBXToolbar1->ItemVisible(F->StrikeBtn));
    // The last step folds -450, -451 and -452 into the font submenu. Finding -451 there shows that
    // the step ran, so the absence of -450 comes from the hide list.
    SetWidth(F, 40);
    EXPECT_FALSE(F->TBXToolbar1->ItemVisible(F->BoldBtn));
    EXPECT_FALSE(Shown(F, F->FontMoreSMI).count(-450));
    EXPECT_FALSE(Shown(F, F->FontMoreSMI).count(-475));
    EXPECT_TRUE(Shown(F, F->FontMoreSMI).count(-451));
    // Ticked again: back in the list of shown buttons.
    Entry.setChecked(true);
    F->ToolbarItemToggled(&Entry);
    // Ticking removes its own number alone. The frame is still narrow, so the button comes back as
    // an entry of the font submenu.
    EXPECT_EQ(Settings::Notes::ToolbarHideItems.Get(), QStringList{QStringLiteral("450")});
    EXPECT_TRUE(Shown(F, F->FontMoreSMI).count(-475));
    // The rows choice alone (no entry) relays out in several rows.
    Settings::Notes::ToolbarMultiLine.Set(true);
    // With null there is no tag to add or remove: 450 stays in the list, and the bold button stays
    // away in several rows too.
    F->ToolbarItemToggled(nullptr);
    EXPECT_TRUE(F->TBXToolbar1->MultiLine());
    EXPECT_TRUE(F->TBXToolbar1->ItemVisible(F->StrikeBtn));
    EXPECT_FALSE(F->TBXToolbar1->ItemVisible(F->BoldBtn));
}

TEST_F(RichEditToolbarLayoutDBTest, aSubmenuWithOneEntryGivesWayToItsButton) {
    Settings::Notes::ToolbarHideItems.Set({QStringLiteral("458")});
    TRichEditFrame* F = NewFrame();
    SetWidth(F, 4000);
    // Nothing folds by itself at this width, so the moves are made by hand. -458 is hidden, which
    // leaves -457 as the one entry; UpdateMoreMenu then drops the submenu's button and puts the
    // subscript button back.
    F->MoveToMoreMenu(-457, F->FontMoreSMI);
    F->MoveToMoreMenu(-458, F->FontMoreSMI);
    F->UpdateMoreMenu(F->FontMoreSMI);
    EXPECT_FALSE(F->TBXToolbar1->ItemVisible(F->FontMoreSMI->menuAction()));
    EXPECT_TRUE(F->TBXToolbar1->ItemVisible(F->SubscriptBtn));
    EXPECT_FALSE(F->TBXToolbar1->ItemVisible(F->SuperscriptBtn));
    // The alignment submenu's own tag folds it even when hidden by number.
    F->FToolbarHidden = {QStringLiteral("549")};
    F->MoveToMoreMenu(-549, F->ParaMoreSMI);
    EXPECT_FALSE(F->TBXToolbar1->ItemVisible(F->AlignSMI->menuAction()));
}

TEST_F(RichEditToolbarLayoutDBTest, theLastSubmenuHoldsTheInsertCommandsUntilTwoOfThemAreHidden) {
    TRichEditFrame* F = NewFrame();
    SetWidth(F, 4000);
    EXPECT_TRUE(F->TBXToolbar1->ItemVisible(F->LastMoreSMI->menuAction()));
    EXPECT_EQ(Shown(F, F->LastMoreSMI), (std::set<qint64>{-476, -477, -478}));
    for (QAction* B : {F->InsDateTimeDialogBtn, F->InsSymbolBtn, F->InsHorLineBtn})
        EXPECT_FALSE(F->TBXToolbar1->ItemVisible(B));
    // Two of the three entries go, -478 is left alone, and so its button replaces the submenu. The
    // setting is changed before the second frame is made, so that G starts with it.
    Settings::Notes::ToolbarHideItems.Set({QStringLiteral("477"), QStringLiteral("476")});
    TRichEditFrame* G = NewFrame();
    SetWidth(G, 4000);
    EXPECT_FALSE(G->TBXToolbar1->ItemVisible(G->LastMoreSMI->menuAction()));
    EXPECT_TRUE(G->TBXToolbar1->ItemVisible(G->InsHorLineBtn));
    EXPECT_FALSE(G->TBXToolbar1->ItemVisible(G->InsSymbolBtn));
    EXPECT_FALSE(G->TBXToolbar1->ItemVisible(G->InsDateTimeDialogBtn));
}

TEST_F(RichEditToolbarLayoutDBTest, severalRowsWrapWithoutFoldingAndShowTheInsertButtons) {
    Settings::Notes::ToolbarMultiLine.Set(true);
    TRichEditFrame* F = NewFrame();
    SetWidth(F, 4000);
    const int OneRow = F->TBXToolbar1->height();
    SetWidth(F, 200);
    for (QAction* A : F->TBXToolbar1->actions()) {
        // Comparing menuAction() with A tells a submenu's own action from a button that merely has
        // a menu attached. Of the former, those with help context 99 or 100 are not needed when
        // nothing folds; the rest of the items must show.
        const bool Menu = A->menu() && A->menu()->menuAction() == A && (HelpOf(A) == 99 || HelpOf(A) == 100);
        EXPECT_EQ(F->TBXToolbar1->ItemVisible(A), !Menu) << A->objectName().toStdString();
    }
    EXPECT_TRUE(F->TBXToolbar1->ItemVisible(F->InsSymbolBtn));
    QTRY_VERIFY(F->TBXToolbar1->height() > 2 * OneRow);
    // Every shown item lies inside the toolbar.
    for (QAction* A : F->TBXToolbar1->actions())
        if (F->TBXToolbar1->ItemVisible(A))
            EXPECT_LE(F->TBXToolbar1->widgetForAction(A)->geometry().right(), 200) << A->objectName().toStdString();
}

TEST_F(RichEditToolbarLayoutDBTest, theReservedSetHoldsTheEditorsEighteenShortcuts) {
    // A word is a key code plus modifier bits: 16469 is 0x4000 + 85, Ctrl and the letter U, which
    // the message checked below spells out.
    const std::vector<quint16> Words = {16472, 16451, 16470, 24766, 24764, 16450, 16457, 16469, 32856,
                                        8306,  32844, 32846, 32835, 24653, 16461, 16474, 16473, 16449};
    for (quint16 W : Words) EXPECT_TRUE(TRichEditFrame::IsEditorShortcut(W)) << W;
    // The whole word must match: Ctrl+B, 0x4000 + 66 = 16450, is reserved, but not with the 0x2000
    // bit added.
    for (quint16 W : {quint16(0), quint16(16459) /* Ctrl+K */, quint16(0x4000 | 'B' | 0x2000), quint16(0x74)})
        EXPECT_FALSE(TRichEditFrame::IsEditorShortcut(W)) << W;

    TPromptAnswerer Boxes;
    SetLangTexts({{2758, QStringLiteral("Taken: %s")}, {83, QStringLiteral("Information")}});
    TRichEditFrame::CheckShortcutFree(nullptr, 16459);
    EXPECT_TRUE(Boxes.Calls().isEmpty());
    TRichEditFrame::CheckShortcutFree(nullptr, 16469);
    // An ASSERT, because the lines below index the first call.
    ASSERT_EQ(Boxes.Calls().size(), 1);
    EXPECT_EQ(Boxes.Calls()[0].Text,
              QStringLiteral("Taken: ") + QKeySequence(Qt::CTRL | Qt::Key_U).toString(QKeySequence::NativeText));
    EXPECT_EQ(Boxes.Calls()[0].Caption, QStringLiteral("Information"));
    EXPECT_EQ(Boxes.Calls()[0].Flags & MB_ICONMASK, MB_ICONINFORMATION);
}

// A main window whose application filter asks the editors first, as the
// program's main window does.
class TRouteFilter : public QObject {
public:
    // Sees the application's events before their receivers do. Consumed ends the event here,
    // DeliverToTarget passes it on past the window's own handling, and NotDealt lets that handling
    // run. The route can be unset, so it is tested before the call.
    bool eventFilter(QObject* Watched, QEvent* E) override {
        if (EditorShortcutRoute()) {
            switch (EditorShortcutRoute()(Watched, E)) {
            case TEditorShortcutRoute::Consumed: return true;
            case TEditorShortcutRoute::DeliverToTarget: return false;
            case TEditorShortcutRoute::NotDealt: break;
            }
        }
        // The window's own key handling, for the first receiver only.
        if (E->type() == QEvent::KeyPress && Watched == QApplication::focusWidget()) {
            // A press that a widget ignores travels on to its parents and passes here again; the
            // focus test counts it once. Counting does not stop the event.
            const int Key = static_cast<QKeyEvent*>(E)->key();
            if (Key == Qt::Key_B || Key == Qt::Key_K) ++OwnKeys;
        }
        return false;
    }
    int OwnKeys = 0;
};

TEST_F(RichEditToolbarLayoutDBTest, ctrlBInTheEditorBoldsAndTheMainWindowsCommandOnlyFiresElsewhere) {
    TNote* note = StoredNote(QStringLiteral("Keys"), {QByteArray()}, {QStringLiteral("bold me")});
    QMainWindow Window;
    auto* Central = new QWidget(&Window);
    auto* V = new QVBoxLayout(Central);
    auto* Tree = new QTreeWidget(Central);
    V->addWidget(Tree);
    auto* F = new TRichEditFrame(Central);
    V->addWidget(F, 1);
    Window.setCentralWidget(Central);
    QAction Command(&Window);
    Command.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // This context makes the shortcut live wherever the focus is in the window, so Ctrl+B typed in
    // the editor is a candidate for the command too.
    Command.setShortcutContext(Qt::WindowShortcut);
    Window.addAction(&Command);
    int Fired = 0;
    QObject::connect(&Command, &QAction::triggered, [&Fired] { ++Fired; });
    TRouteFilter Filter;
    qApp->installEventFilter(&Filter);
    Window.resize(900, 700);
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    F->Load(note);
    F->RichViewEdit->setFocus();
    QTRY_VERIFY(F->RichViewEdit->hasFocus());
    F->RichViewEdit->SetSelection(0, 4);
    QTest::keyClick(F->RichViewEdit, Qt::Key_B, Qt::ControlModifier);
    // Both ways to the main window must stay unused: the action's shortcut and the filter's own
    // handling.
    EXPECT_EQ(Fired, 0);
    EXPECT_EQ(Filter.OwnKeys, 0);
    QTextCursor C(F->RichViewEdit->document());
    // charFormat() describes the character before the cursor: position 2 reads the "o" of "bold",
    // inside the selection 0 to 4, and position 6 the "m" of "me", outside it.
    C.setPosition(2);
    EXPECT_TRUE(C.charFormat().fontWeight() >= QFont::Bold);
    C.setPosition(6);
    EXPECT_FALSE(C.charFormat().fontWeight() >= QFont::Bold);
    // A key the editor does not reserve is the main window's as usual.
    QTest::keyClick(F->RichViewEdit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(Filter.OwnKeys, 1);

    Tree->setFocus();
    QTRY_VERIFY(Tree->hasFocus());
    QTest::keyClick(Tree, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(Fired, 1);
    qApp->removeEventFilter(&Filter);
    F->Done();
}

} // namespace
