// The note editor's toolbar layout: in one row, buttons fold group by group
// into overflow submenus as the frame narrows; in several rows they wrap.
// Also the editor's reserved shortcuts, which win over the main window's.

#include "modules/editor/RichEditToolbarLayout.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/dialogs/RVStyleDlg.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/RVRuler.h"
#include "modules/editor/ToolbarChooser.h"

#include "core/settings/SettingsItems.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "ui/foundation/EditorShortcutRoute.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QComboBox>
#include <QAbstractItemView>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

// ---- the toolbar widget --------------------------------------------------------------

TRichEditToolbar::TRichEditToolbar(QWidget* Parent) : QWidget(Parent) {
    // The width comes from the frame, whatever the buttons need; the height is fixed by
    // PlaceItems.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

TRichEditToolbar::~TRichEditToolbar() {
    // Hosted controls go back to their actions, which own them.
    for (TItem& I : FItems)
        if (!I.Own)
            if (auto* W = qobject_cast<QWidgetAction*>(I.Action)) W->releaseWidget(I.Widget);
}

// The action takes over ownership of Widget. Adding it raises ActionAdded, where actionEvent asks
// for the widget again and puts it into the row.
QAction* TRichEditToolbar::addWidget(QWidget* Widget) {
    auto* A = new QWidgetAction(this);
    A->setDefaultWidget(Widget);
    addAction(A);
    return A;
}

// Only the action is made here; the line that is drawn for it comes from actionEvent.
QAction* TRichEditToolbar::addSeparator() {
    auto* A = new QAction(this);
    A->setSeparator(true);
    addAction(A);
    return A;
}

// The result points into FItems and must not be kept across an added or removed action.
TRichEditToolbar::TItem* TRichEditToolbar::Find(QAction* Action) {
    for (TItem& I : FItems)
        if (I.Action == Action) return &I;
    return nullptr;
}
const TRichEditToolbar::TItem* TRichEditToolbar::Find(QAction* Action) const {
    for (const TItem& I : FItems)
        if (I.Action == Action) return &I;
    return nullptr;
}

QWidget* TRichEditToolbar::widgetForAction(QAction* Action) const {
    const TItem* I = Find(Action);
    return I ? I->Widget : nullptr;
}

// Three things have to agree before an item takes up room: it has a widget, the layout wants it
// (Shown), and the action itself is visible.
bool TRichEditToolbar::Effective(const TItem& I) const {
    return I.Widget && I.Shown && I.Action->isVisible();
}

// Applied remembers what the widget was last told, so an unchanged state costs no call.
void TRichEditToolbar::Apply(TItem& I) {
    const bool On = Effective(I);
    if (On == I.Applied) return;
    I.Applied = On;
    I.Widget->setVisible(On);
}

// Takes effect at once, or, while the layout is held, changes only the noted state and the sum of
// widths.
void TRichEditToolbar::SetItemVisible(QAction* Action, bool Visible) {
    TItem* I = Find(Action);
    if (!I || I->Shown == Visible) return;
    const bool Was = Effective(*I);
    I->Shown = Visible;
    if (FHeld > 0) {
        // Uses the width measured by HoldLayout: hiding an item of 30 turns a need of 500 into
        // 470.
        if (Was != Effective(*I)) FHeldNeed += Was ? -I->Width : I->Width;
    } else {
        Apply(*I);
        PlaceItems();
    }
}

bool TRichEditToolbar::ItemVisible(QAction* Action) const {
    const TItem* I = Find(Action);
    return I && Effective(*I);
}

void TRichEditToolbar::SetMultiLine(bool Value) {
    if (FMultiLine == Value) return;
    FMultiLine = Value;
    // Both size hints depend on the mode, so the parent layout has to ask for them again.
    updateGeometry();
    if (FHeld == 0) PlaceItems();
}

// Includes the spacing behind the item; 0 for an action that is unknown or has no widget.
int TRichEditToolbar::ItemWidth(QAction* Action) const {
    const TItem* I = Find(Action);
    return I && I->Widget ? I->Widget->sizeHint().width() + Spacing : 0;
}

int TRichEditToolbar::NeededWidth() const {
    // LayoutToolbar asks before each folding step; while held the running sum answers without
    // measuring anything.
    if (FHeld > 0) return std::max(FHeldNeed, 0);
    // Begins one spacing short, because each item adds one behind it and the last needs none. With
    // a margin of 2 and a spacing of 1, three items of 20 need 4 - 1 + 63 = 66.
    int W = 2 * Margin - Spacing;
    for (const TItem& I : FItems)
        if (Effective(I)) W += I.Widget->sizeHint().width() + Spacing;
    return std::max(W, 0);
}

// Separators are left out since their height follows the row; the minimum of 16 covers a toolbar
// without buttons.
int TRichEditToolbar::RowHeight() const {
    int H = 0;
    for (const TItem& I : FItems)
        if (I.Widget && !I.Action->isSeparator()) H = std::max(H, I.Widget->sizeHint().height());
    return std::max(H, 16);
}

// Measuring and placing share one routine so that the height always fits the rows. With Place
// false no widget is moved, which is what lets the const heightForWidth use it.
int TRichEditToolbar::LayoutHeight(int Width, bool Place) {
    const int Row = RowHeight();
    int X = Margin, Y = Margin;
    bool First = true;
    for (TItem& I : FItems) {
        if (!Effective(I)) continue;
        const QSize S = I.Widget->sizeHint();
        const int W = S.width();
        // The first item never wraps, so a button wider than the toolbar leaves no empty row above
        // it. In one-row mode items simply run on past the right edge.
        if (FMultiLine && !First && X + W > Width - Margin) {
            X = Margin;
            Y += Row + Spacing;
        }
        if (Place) {
            // A separator fills the row; other widgets are cut to its height at most and centred
            // in it.
            const int H = I.Action->isSeparator() ? Row : std::min(S.height(), Row);
            I.Widget->setGeometry(X, Y + (Row - H) / 2, W, H);
        }
        X += W + Spacing;
        First = false;
    }
    return Y + Row + Margin;
}

int TRichEditToolbar::heightForWidth(int Width) const {
    return const_cast<TRichEditToolbar*>(this)->LayoutHeight(Width, false);
}

QSize TRichEditToolbar::sizeHint() const {
    const int W = NeededWidth();
    return {W, FMultiLine ? heightForWidth(std::max(width(), 1)) : RowHeight() + 2 * Margin};
}

QSize TRichEditToolbar::minimumSizeHint() const {
    // The frame may narrow past the buttons: they fold away or wrap.
    return {0, FMultiLine ? heightForWidth(std::max(width(), 1)) : RowHeight() + 2 * Margin};
}

void TRichEditToolbar::PlaceItems() {
    // Fixing the height can raise a resize event, whose handler comes back here; the flag ends
    // that round.
    if (FPlacing) return;
    FPlacing = true;
    const int H = LayoutHeight(width(), true);
    if (height() != H) setFixedHeight(H);
    FPlacing = false;
}

// Calls nest: only the outermost one measures, and each one needs its own ReleaseLayout.
void TRichEditToolbar::HoldLayout() {
    // Nothing reaches the buttons while held, so nothing is drawn halfway.
    if (FHeld++ > 0) return;
    // One measuring pass; the widths needed follow each change from here.
    FHeldNeed = 2 * Margin - Spacing;
    for (TItem& I : FItems) {
        // Hidden items are measured too, because showing one later adds its width to the sum.
        I.Width = I.Widget ? I.Widget->sizeHint().width() + Spacing : 0;
        if (Effective(I)) FHeldNeed += I.Width;
    }
}

void TRichEditToolbar::ReleaseLayout() {
    // A release without a hold is ignored, and an inner one only lowers the count.
    if (FHeld == 0 || --FHeld > 0) return;
    // All noted changes reach the widgets here, followed by a single placement for the lot.
    for (TItem& I : FItems)
        if (I.Widget) Apply(I);
    PlaceItems();
}

// Keeps FItems in step with the widget's actions. Qt sends these events when an action is added,
// removed or changed, so the row is built through addAction and removeAction alone.
void TRichEditToolbar::actionEvent(QActionEvent* E) {
    QAction* A = E->action();
    switch (E->type()) {
    case QEvent::ActionAdded: {
        TItem I;
        I.Action = A;
        if (auto* WA = qobject_cast<QWidgetAction*>(A)) {
            // Can give null, for example when the action's widget is already in use elsewhere; an
            // ordinary button is then made below.
            I.Widget = WA->requestWidget(this);
        }
        if (!I.Widget) {
            // Own decides about the end of the widget: one made here is deleted, a borrowed one is
            // released to its action.
            I.Own = true;
            if (A->isSeparator()) {
                auto* F = new QFrame(this);
                F->setFrameShape(QFrame::VLine);
                F->setFrameShadow(QFrame::Sunken);
                F->setFixedWidth(6);
                I.Widget = F;
            } else {
                auto* B = new QToolButton(this);
                B->setAutoRaise(true);
                B->setFocusPolicy(Qt::NoFocus);
                B->setToolButtonStyle(Qt::ToolButtonIconOnly);
                B->setDefaultAction(A);
                // An action that is the menu's own opens it on any click. One that merely has a
                // menu attached keeps its click and gets an arrow beside it.
                if (A->menu()) B->setPopupMode(A->menu()->menuAction() == A ? QToolButton::InstantPopup
                                                                             : QToolButton::MenuButtonPopup);
                I.Widget = B;
            }
        }
        // Deliberately the opposite of the real state, so that the first Apply sees a difference
        // and sets the widget's visibility.
        I.Applied = !Effective(I);
        auto At = FItems.end();
        // The order of the actions is kept: the item goes before the action named by the event, or
        // to the end when there is none.
        if (QAction* Before = E->before())
            At = std::find_if(FItems.begin(), FItems.end(), [Before](const TItem& X) { return X.Action == Before; });
        TItem& Added = *FItems.insert(At, I);
        if (FHeld == 0) {
            Apply(Added);
            PlaceItems();
        }
        break;
    }
    case QEvent::ActionRemoved: {
        auto It = std::find_if(FItems.begin(), FItems.end(), [A](const TItem& X) { return X.Action == A; });
        if (It == FItems.end()) break;
        if (It->Own)
            delete It->Widget;
        else if (auto* WA = qobject_cast<QWidgetAction*>(A))
            WA->releaseWidget(It->Widget);
        FItems.erase(It);
        if (FHeld == 0) PlaceItems();
        break;
    }
    case QEvent::ActionChanged:
        if (TItem* I = Find(A)) {
            // The event does not say what changed, and the action's visibility may have, so the
            // sum is built again from the measured widths.
            if (FHeld > 0) {
                FHeldNeed = 2 * Margin - Spacing;
                for (const TItem& X : FItems)
                    if (Effective(X)) FHeldNeed += X.Width;
            } else {
                Apply(*I);
                PlaceItems();
            }
        }
        break;
    default: break;
    }
}

void TRichEditToolbar::resizeEvent(QResizeEvent* E) {
    QWidget::resizeEvent(E);
    if (FHeld == 0) PlaceItems();
}

bool TRichEditToolbar::event(QEvent* E) {
    // This request comes when a child's size may have changed, for instance after a new caption or
    // font. While held, ReleaseLayout places the items later anyway.
    if (E->type() == QEvent::LayoutRequest && FHeld == 0) PlaceItems();
    return QWidget::event(E);
}

// ---- the layout ----------------------------------------------------------------------

namespace {

// Marks kept in an item's HelpContext for LayoutToolbar: 99 is a submenu hidden until a step fills
// it, 98 a button shown only with several rows, 100 the last submenu and those of its entries that
// are in it without being folded.
enum : int {
    ToolbarLayoutLastGroup = 100,
    ToolbarLayoutGroupMenu = 99,
    ToolbarLayoutMultiRowOnly = 98,
};

// A negative tag is the command's language text number with its sign changed: the button with text
// 489 has tag -489. The setting of hidden items stores the positive number.
qint64 ToolbarLayoutTag(const QAction* A) {
    return MenuItemData(A).Tag;
}

int ToolbarLayoutHelp(const QAction* A) {
    return MenuItemData(A).HelpContext;
}

// Reads the data first and writes it back whole, so that its other fields survive.
void ToolbarLayoutSetData(QAction* A, qint64 Tag, int HelpContext) {
    TMenuItemData D = MenuItemData(A);
    D.Tag = Tag;
    D.HelpContext = HelpContext;
    SetMenuItemData(A, D);
}

// 144 dots per inch give 1.5; a widget without a screen counts as 1.0.
double ToolbarLayoutScale(const QWidget* W) {
    const QScreen* S = W->screen();
    return S ? S->logicalDotsPerInch() / 96.0 : 1.0;
}

// The steps that fold buttons away, in order, with the submenu they go to
// (0 font, 1 alignment, 2 paragraph, 3 last).
struct TToolbarLayoutStep {
    int Menu;
    // Folded in the same step, so a group such as the four alignments is never split between row
    // and submenu.
    std::vector<int> Tags;
};
const std::vector<TToolbarLayoutStep>& ToolbarLayoutSteps() {
    // The order is one of preference, as folding stops once the row fits. A tag may occur twice:
    // -462 first goes to the alignment submenu, and a later step takes it, together with that
    // submenu (-549), to the paragraph one.
    static const std::vector<TToolbarLayoutStep> Steps = {
        {1, {-462, -460, -461, -459}}, {0, {-457, -458}}, {0, {-475}}, {0, {-497}},
        {2, {-463, -464}},             {3, {-569}},       {3, {-493}}, {3, {-470}},
        {3, {-467}},                   {0, {-547}},       {0, {-489, -490}},
        {2, {-549, -462, -460, -461, -459}},              {2, {-466, -465, -483}},
        {3, {-468}},                   {3, {-2322}},      {0, {-471}}, {0, {-456}},
        {0, {-455}},                   {0, {-450, -451, -452}},
    };
    return Steps;
}

// The twins each overflow submenu holds, by tag.
const std::vector<int>& ToolbarLayoutTwins(int Menu) {
    // A tag that a step sends to a menu has to be listed for that menu, or the button would leave
    // the row without an entry to replace it. The exception is -549, a submenu whose four buttons
    // are listed in its place.
    static const std::vector<int> Twins[4] = {
        {-489, -490, -450, -451, -452, -475, -457, -458, -455, -456, -471, -497, -547},
        {-459, -460, -461, -462},
        {-466, -465, -483, -463, -464, -459, -460, -461, -462},
        {-2322, -468, -467, -470, -493, -569, -2128, -476, -477, -478},
    };
    return Twins[Menu];
}

// The reserved set: the shortcut words of the editor's own commands.
constexpr TShortCut ToolbarLayoutReserved[] = {16472, 16451, 16470, 24766, 24764, 16450, 16457, 16469, 32856,
                                               8306,  32844, 32846, 32835, 24653, 16461, 16474, 16473, 16449};

// Brings a key event into the form the reserved list and the actions' shortcuts are compared in.
TShortCut ToolbarLayoutKeyWord(const QKeyEvent* K) {
    int Key = K->key();
    // Other modifiers are dropped, so a key of the number pad gives the same word as its twin on
    // the main keyboard.
    Qt::KeyboardModifiers M = K->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Shift turns the period and comma keys into their second signs.
    if (Key == Qt::Key_Greater) Key = Qt::Key_Period;
    if (Key == Qt::Key_Less) Key = Qt::Key_Comma;
    // Qt reports Shift+Tab as a key of its own; it is turned back into Tab with Shift.
    if (Key == Qt::Key_Backtab) {
        Key = Qt::Key_Tab;
        M |= Qt::ShiftModifier;
    }
    return KeySequenceToShortCut(QKeySequence(QKeyCombination(M, Qt::Key(Key))));
}

// The note frame whose main editor is W or holds W.
TRichEditFrame* ToolbarLayoutEditorFrame(QObject* Receiver) {
    for (auto* W = qobject_cast<QWidget*>(Receiver); W; W = W->parentWidget()) {
        if (auto* E = dynamic_cast<TRichViewEdit*>(W)) {
            // The nearest frame above the editor decides, and only for its main editor. Another
            // editor inside the frame gets null and keeps its keys to itself.
            for (QWidget* P = E->parentWidget(); P; P = P->parentWidget())
                if (auto* F = dynamic_cast<TRichEditFrame*>(P)) return F->RichViewEdit == E ? F : nullptr;
            return nullptr;
        }
        // The search does not leave the window, so a dialog opened from a frame is not taken for
        // its editor.
        if (W->isWindow()) break;
    }
    return nullptr;
}

// Triggers the first enabled action among Actions (menus searched too) whose
// shortcut is Key.
bool ToolbarLayoutOffer(const QList<QAction*>& Actions, TShortCut Key, int Depth = 0) {
    for (QAction* A : Actions) {
        if (A->isSeparator()) continue;
        // A disabled action with the same shortcut does not end the search; a later one may still
        // take the key.
        if (A->isEnabled() && !A->shortcut().isEmpty() && KeySequenceToShortCut(A->shortcut()) == Key) {
            A->trigger();
            return true;
        }
        // Goes only into actions that are a menu's own entry, and at most four levels down, so
        // menus that contain each other cannot make it run on for ever.
        if (Depth < 4 && A->menu() && A->menu()->menuAction() == A &&
            ToolbarLayoutOffer(A->menu()->actions(), Key, Depth + 1))
            return true;
    }
    return false;
}

} // namespace

// The same index is used by the folding steps, the table of twins and FMenuTagCache. Whatever is
// not 0, 1 or 2 gives the last menu, matching the searches that stop at 3.
QMenu* TRichEditFrame::ToolbarMenu(int Index) const {
    switch (Index) {
    case 0: return FontMoreSMI;
    case 1: return AlignSMI;
    case 2: return ParaMoreSMI;
    default: return LastMoreSMI;
    }
}

// Answers from the cache while its size agrees with the toolbar's number of actions and reads the
// tags directly otherwise. Null when no item has the tag.
QAction* TRichEditFrame::ToolbarItemByTag(qint64 Tag) const {
    if (FToolbarTagCache.size() == size_t(TBXToolbar1->actions().size())) {
        for (const TToolbarEntry& E : FToolbarTagCache)
            if (E.Tag == Tag) return E.Action;
        return nullptr;
    }
    for (QAction* A : TBXToolbar1->actions())
        if (ToolbarLayoutTag(A) == Tag) return A;
    return nullptr;
}

void TRichEditFrame::CacheToolbarTags() {
    // The tags are read once per layout, not once per step.
    if (FToolbarTagCache.size() != size_t(TBXToolbar1->actions().size())) FToolbarPrepared = false;
    // Emptied only after the comparison above, which needs the old size to see that items were
    // added or removed and their captions must be prepared again.
    FToolbarTagCache.clear();
    auto Entry = [](QAction* A) {
        const TMenuItemData D = MenuItemData(A);
        // The submenu flag needs the action to be the menu's own; an action with a menu merely
        // attached stays an ordinary button. Wanted starts from the present visibility.
        return TToolbarEntry{A, D.Tag, D.HelpContext, A->menu() && A->menu()->menuAction() == A, A->isVisible()};
    };
    for (QAction* A : TBXToolbar1->actions()) FToolbarTagCache.push_back(Entry(A));
    for (int M = 0; M < 4; ++M) {
        auto& C = FMenuTagCache[M];
        C.clear();
        for (QAction* E : ToolbarMenu(M)->actions())
            if (!E->isSeparator()) C.push_back(Entry(E));
    }
    FHiddenNumbers.clear();
    for (const QString& N : FToolbarHidden) FHiddenNumbers.push_back(N.toLongLong());
    // ToolbarNumberHidden uses a binary search, which needs the numbers in order.
    std::sort(FHiddenNumbers.begin(), FHiddenNumbers.end());
}

// Prepares what LayoutToolbar works with. Tags and buttons come first, then the order of the
// toolbar, then the twins in the submenus, because a twin is looked up by tag among the items
// already in the toolbar.
void TRichEditFrame::SetupToolbarLayout() {
    // The named style dialog warns about the shortcuts this editor keeps.
    if (!TRVStyleDialog::CheckShortcutFree)
        TRVStyleDialog::CheckShortcutFree = [](QWidget* Owner, TShortCut ShortCut) {
            TRichEditFrame::CheckShortcutFree(Owner, ShortCut);
        };
    // The submenus are items of the toolbar; the group ones are hidden until
    // the layout needs them, the last one shows the insert commands.
    ToolbarLayoutSetData(FontMoreSMI->menuAction(), 0, ToolbarLayoutGroupMenu);
    // Only this submenu has a tag, since a folding step has to be able to move it as a whole into
    // the paragraph submenu.
    ToolbarLayoutSetData(AlignSMI->menuAction(), -549, ToolbarLayoutGroupMenu);
    ToolbarLayoutSetData(ParaMoreSMI->menuAction(), 0, ToolbarLayoutGroupMenu);
    ToolbarLayoutSetData(LastMoreSMI->menuAction(), 0, ToolbarLayoutLastGroup);
    FontMoreSMI->menuAction()->setObjectName(QStringLiteral("FontMoreSMI"));
    AlignSMI->menuAction()->setObjectName(QStringLiteral("AlignSMI"));
    ParaMoreSMI->menuAction()->setObjectName(QStringLiteral("ParaMoreSMI"));
    LastMoreSMI->menuAction()->setObjectName(QStringLiteral("LastMoreSMI"));
    AlignSMI->menuAction()->setText(GetLangStr(549));
    for (QMenu* M : {FontMoreSMI, ParaMoreSMI, LastMoreSMI}) M->menuAction()->setText(QStringLiteral("»"));

    // Buttons of commands that have no button yet.
    auto Button = [this](QAction*& B, const char* Name, int N, QAction* Command, int HelpContext) {
        B = new QAction(this);
        B->setObjectName(QString::fromLatin1(Name));
        B->setText(GetLangStr(N));
        ToolbarLayoutSetData(B, -N, HelpContext);
        // A click is passed on to the command, and the button is enabled only while the command
        // is. Without a command the caller connects the click.
        if (Command) {
            B->setIcon(Command->icon());
            B->setEnabled(Command->isEnabled());
            QObject::connect(B, &QAction::triggered, Command, &QAction::trigger);
            QObject::connect(Command, &QAction::changed, B, [B, Command] { B->setEnabled(Command->isEnabled()); });
        }
    };
    Button(TBXItem14, "TBXItem14", 489, FontSizeUp, 0);
    Button(TBXItem18, "TBXItem18", 490, FontSizeDown, 0);
    Button(TBXItem17, "TBXItem17", 467, InsImage, 0);
    Button(TBXItem19, "TBXItem19", 470, InsHyperlink, 0);
    Button(InsAnchorBtn, "InsAnchorBtn", 493, InsAnchor, 0);
    Button(TBXItem11, "TBXItem11", 547, ClearFormat, 0);
    // Change case: a submenu of the three cases.
    ChangeCaseSMI = new QMenu(this);
    for (QAction* A : {LowerCaseMI, UpperCaseMI, CapWordMI})
        if (A) ChangeCaseSMI->addAction(A);
    ChangeCaseMI = ChangeCaseSMI->menuAction();
    ChangeCaseMI->setObjectName(QStringLiteral("ChangeCaseMI"));
    ChangeCaseMI->setText(GetLangStr(497));
    ToolbarLayoutSetData(ChangeCaseMI, -497, 0);
    // The date, symbol and line buttons stand for commands found by name
    // when clicked (the insert commands' unit provides them).
    const struct {
        QAction** B;
        const char* Name;
        int N;
        const char* Command;
    } Late[] = {{&InsDateTimeDialogBtn, "InsDateTimeDialogBtn", 476, "InsDateTimeDialog"},
                {&InsSymbolBtn, "InsSymbolBtn", 477, "InsSymbol"},
                {&InsHorLineBtn, "InsHorLineBtn", 478, "InsHorLine"}};
    for (const auto& L : Late) {
        Button(*L.B, L.Name, L.N, nullptr, ToolbarLayoutMultiRowOnly);
        const QString Command = QString::fromLatin1(L.Command);
        QObject::connect(*L.B, &QAction::triggered, this, [this, Command] {
            for (QAction* A : actions())
                if (A->objectName() == Command) {
                    A->trigger();
                    return;
                }
        });
    }

    // The design order of the toolbar; items made elsewhere that it does
    // not name keep their place after it.
    const QList<QAction*> Old = TBXToolbar1->actions();
    auto Widget = [&Old, this](QWidget* W) -> QAction* {
        for (QAction* A : Old)
            if (TBXToolbar1->widgetForAction(A) == W) return A;
        return nullptr;
    };
    QAction* StyleHost = Widget(StyleCB);
    // The number lets the style box be hidden by the user like a button.
    if (StyleHost) ToolbarLayoutSetData(StyleHost, -696, 0);
    // Null entries stand for separators when the toolbar is filled again below.
    QList<QAction*> Order = {Widget(FontsCB), Widget(FontSizeCB), StyleHost, nullptr, TBXItem14, TBXItem18,
                             BoldBtn, ItalicBtn, UnderlineBtn, StrikeBtn, SubscriptBtn, SuperscriptBtn, FontColorMI,
                             BackColorMI, ParaColorMI};
    auto ByTag = [&Old](qint64 Tag) -> QAction* {
        for (QAction* A : Old)
            if (ToolbarLayoutTag(A) == Tag) return A;
        return nullptr;
    };
    Order << ChangeCaseMI << TBXItem11 << FontMoreSMI->menuAction() << nullptr << ByTag(-466) << ByTag(-465)
          << ByTag(-483) << IndentLeftTBI << IndentRightTBI << LeftBtn << CenterBtn << RightBtn << JustifyBtn
          << AlignSMI->menuAction() << ParaMoreSMI->menuAction() << nullptr << ByTag(-2322) << TableSMIItem
          << TBXItem17 << TBXItem19 << InsAnchorBtn << PageColorMI << ByTag(-2128) << InsDateTimeDialogBtn
          << InsSymbolBtn << InsHorLineBtn << LastMoreSMI->menuAction();
    for (QAction* A : Old) {
        if (Order.contains(A)) continue;
        // Old separators are dropped, because the order brings its own.
        if (!A->isSeparator()) Order << A;
    }
    // Removing takes away only the widgets; the actions live on and get new ones when they are
    // added again in the new order.
    for (QAction* A : Old) TBXToolbar1->removeAction(A);
    for (QAction* A : Order) {
        if (A)
            TBXToolbar1->addAction(A);
        else
            TBXToolbar1->addSeparator();
    }

    // Each submenu holds twins of the buttons it can take over, in the
    // table's order; a button shared with the toolbar leaves the menu.
    for (int M = 0; M < 4; ++M) {
        QMenu* Menu = ToolbarMenu(M);
        QList<QAction*> Keep;
        for (QAction* A : Menu->actions()) {
            // The loop runs over a copy of the action list, so entries can be taken out of the
            // menu inside it.
            Menu->removeAction(A);
            if (!TBXToolbar1->actions().contains(A) && !A->isSeparator()) Keep << A;
        }
        for (int Tag : ToolbarLayoutTwins(M)) {
            QAction* Twin = nullptr;
            // An entry the menu already had is used as the twin when its tag fits. TableSTPItem is
            // accepted for -468 whatever its tag, and receives that tag just below.
            for (QAction* K : Keep)
                if (ToolbarLayoutTag(K) == Tag || (Tag == -468 && K == TableSTPItem)) Twin = K;
            if (Twin) {
                if (Twin == TableSTPItem) ToolbarLayoutSetData(Twin, -468, ToolbarLayoutHelp(Twin));
                Keep.removeAll(Twin);
            } else {
                QAction* Button = ToolbarItemByTag(Tag);
                // A command without a button in this toolbar gets no twin.
                if (!Button) continue;
                Twin = new QAction(Menu);
                Twin->setIcon(Button->icon());
                Twin->setText(Button->text());
                Twin->setCheckable(Button->isCheckable());
                Twin->setChecked(Button->isChecked());
                if (Button->menu() && Button->menu()->menuAction() != Button) Twin->setMenu(Button->menu());
                // A checkable twin toggles itself on a click, so its mark is set again from the
                // button, which has the last word. The connection after it covers changes that
                // start at the button.
                QObject::connect(Twin, &QAction::triggered, Button, [Button, Twin] {
                    Button->trigger();
                    Twin->setChecked(Button->isChecked());
                });
                QObject::connect(Button, &QAction::toggled, Twin, &QAction::setChecked);
            }
            // These three have buttons only with several rows; in one row the last submenu offers
            // them without any folding.
            const bool Last = M == 3 && (Tag == -476 || Tag == -477 || Tag == -478);
            ToolbarLayoutSetData(Twin, Tag, Last ? ToolbarLayoutLastGroup : 0);
            Menu->addAction(Twin);
        }
        // Entries the table does not name follow after the twins.
        for (QAction* K : Keep) Menu->addAction(K);
    }
    FToolbarHidden = NormalizedHiddenItems(Settings::Notes::ToolbarHideItems.Get());

    for (int M = 0; M < 4; ++M) {
        QMenu* Menu = ToolbarMenu(M);
        QObject::connect(Menu, &QMenu::aboutToShow, this, [this, Menu] { SyncMoreMenu(Menu); });
    }
    // A right click on the toolbar chooses its buttons.
    TBXToolbar1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Drops earlier connections of this signal, so that a right click opens only the chooser; it
    // has to come before the new connection.
    QObject::disconnect(TBXToolbar1, &QWidget::customContextMenuRequested, nullptr, nullptr);
    QObject::connect(TBXToolbar1, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& P) { TBXToolbar1MouseDown(Qt::RightButton, P); });

    // The main window's filter asks the editors first.
    if (!EditorShortcutRoute())
        EditorShortcutRoute() = [](QObject* Receiver, QEvent* E) { return RouteEditorShortcut(Receiver, E); };
}

// Gives a sorted list without duplicates or anything that is no number: "7", " 3", "x", "7"
// becomes "3", "7".
QStringList TRichEditFrame::NormalizedHiddenItems(const QStringList& Items) {
    std::vector<int> N;
    for (const QString& S : Items) {
        bool Ok = false;
        const int V = S.trimmed().toInt(&Ok);
        if (Ok) N.push_back(V);
    }
    std::sort(N.begin(), N.end());
    N.erase(std::unique(N.begin(), N.end()), N.end());
    QStringList R;
    for (int V : N) R << QString::number(V);
    return R;
}

bool TRichEditFrame::ToolbarNumberHidden(qint64 Tag) const {
    // Only negative tags can be hidden; items with tag 0 always pass. It reads the numbers as
    // CacheToolbarTags last copied them, not FToolbarHidden itself.
    return Tag < 0 && std::binary_search(FHiddenNumbers.begin(), FHiddenNumbers.end(), -Tag);
}

// Decides what the toolbar shows at the frame's present width. All changes are made while the
// layout is held, so each way out has to call ReleaseLayout once.
void TRichEditFrame::LayoutToolbar() {
    FToolbarWidth = width();
    CacheToolbarTags();
    TBXToolbar1->HoldLayout();
    const double S = ToolbarLayoutScale(this);
    // At 144 dots per inch the 110 pixels of the font box become 165.
    auto Px = [S](int V) { return int(std::lround(V * S)); };
    // The hosted boxes: edit width, then the list's minimum and maximum.
    const struct {
        QComboBox* Box;
        int Edit, ListMin, ListMax;
    } Boxes[] = {{FontsCB, 110, 300, 300}, {FontSizeCB, 40, 40, 40}, {StyleCB, 110, 110, 160}};
    for (const auto& B : Boxes) {
        if (B.Box->width() != Px(B.Edit) || B.Box->minimumWidth() != Px(B.Edit)) B.Box->setFixedWidth(Px(B.Edit));
        B.Box->view()->setMinimumWidth(Px(B.ListMin));
        B.Box->view()->setMaximumWidth(Px(B.ListMax));
    }
    const bool Multi = Settings::Notes::ToolbarMultiLine.Get();
    TBXToolbar1->SetMultiLine(Multi);
    auto OverflowMenu = [](const TToolbarEntry& E) {
        return E.Submenu && (E.Help == ToolbarLayoutGroupMenu || E.Help == ToolbarLayoutLastGroup);
    };
    // With several rows nothing is folded: the overflow submenus are hidden, and the other items
    // show unless the user hid them, including those kept for this mode.
    if (Multi) {
        for (const TToolbarEntry& E : FToolbarTagCache)
            TBXToolbar1->SetItemVisible(E.Action, !OverflowMenu(E) && !ToolbarNumberHidden(E.Tag));
        TBXToolbar1->ReleaseLayout();
        if (RulerSel && RulerH) RulerSel->move(RulerSel->x(), RulerH->y() + Px(2));
        return;
    }
    for (const TToolbarEntry& E : FToolbarTagCache) {
        QAction* A = E.Action;
        if (OverflowMenu(E)) {
            // Ends at 3 when none of the first three matches, which is the last submenu.
            int M = 0;
            while (M < 3 && ToolbarMenu(M)->menuAction() != A) ++M;
            for (TToolbarEntry& Twin : FMenuTagCache[M]) {
                QAction* T = Twin.Action;
                // Hints and captions are prepared once per set of items.
                if (!FToolbarPrepared) {
                    T->setToolTip(QString());
                    // The longer captions lie 10000 above the command's number: tag -467 takes
                    // text 10467.
                    if (T->text().isEmpty() && Twin.Tag < 0) T->setText(GetLangStr(int(10000 - Twin.Tag)));
                }
                // Clears what the previous layout folded. Only entries of the last group start as
                // wanted; the steps below add the others.
                Twin.Wanted = Twin.Help == ToolbarLayoutLastGroup && !ToolbarNumberHidden(Twin.Tag);
            }
        }
        // Qt answers with the caption when no hint was set, so equality means that the item has
        // none of its own.
        if (!FToolbarPrepared && E.Tag < 0 && A->toolTip() == A->text()) A->setToolTip(GetLangStr(int(-E.Tag)));
        if (E.Help == ToolbarLayoutMultiRowOnly || E.Help == ToolbarLayoutGroupMenu)
            TBXToolbar1->SetItemVisible(A, false);
        else if (E.Help == ToolbarLayoutLastGroup)
            TBXToolbar1->SetItemVisible(A, true);
        else
            TBXToolbar1->SetItemVisible(A, !ToolbarNumberHidden(E.Tag));
    }
    FToolbarPrepared = true;
    // Comes before the steps, as it can hide the last submenu or show a single button in its
    // place, and both change the width needed.
    UpdateMoreMenu(LastMoreSMI);
    const int Client = width();
    for (const TToolbarLayoutStep& Step : ToolbarLayoutSteps()) {
        // Tested before each step. With 800 available and 860 needed, a step that hides 90 and
        // shows a submenu button of 30 brings the need to 800, and the loop ends there.
        if (Client >= TBXToolbar1->NeededWidth()) break;
        QMenu* Menu = ToolbarMenu(Step.Menu);
        for (int Tag : Step.Tags) MoveToMoreMenu(Tag, Menu);
        // Called after all tags of the step are moved, because the number of entries decides
        // whether the submenu's button appears.
        UpdateMoreMenu(Menu);
    }
    TBXToolbar1->ReleaseLayout();
}

// Hides the toolbar's items with this tag and marks the matching entries of Menu as wanted; the
// menu itself is changed only when it opens.
void TRichEditFrame::MoveToMoreMenu(qint64 Tag, QMenu* Menu) {
    if (FToolbarTagCache.size() != size_t(TBXToolbar1->actions().size())) CacheToolbarTags();
    int M = 0;
    while (M < 3 && ToolbarMenu(M) != Menu) ++M;
    for (auto It = FToolbarTagCache.rbegin(); It != FToolbarTagCache.rend(); ++It) {
        if (It->Tag != Tag) continue;
        // A command the user hid must not come back through a submenu. -549 is excepted: the
        // alignment submenu has to leave the row in any case when its buttons move on.
        if (Tag != -549 && ToolbarNumberHidden(Tag)) continue;
        TBXToolbar1->SetItemVisible(It->Action, false);
        for (TToolbarEntry& E : FMenuTagCache[M])
            if (E.Tag == Tag) E.Wanted = true;
    }
}

// Shows the submenu's button only for two or more entries. If just one is wanted, say because the
// user hid three of the four alignments, its own toolbar button is shown again instead.
void TRichEditFrame::UpdateMoreMenu(QMenu* Menu) {
    if (FToolbarTagCache.size() != size_t(TBXToolbar1->actions().size())) CacheToolbarTags();
    int M = 0;
    while (M < 3 && ToolbarMenu(M) != Menu) ++M;
    int Count = 0;
    const TToolbarEntry* Single = nullptr;
    for (const TToolbarEntry& E : FMenuTagCache[M]) {
        bool On = E.Wanted;
        // An entry that hosts a widget counts by that widget's state and not by Wanted.
        if (auto* W = qobject_cast<QWidgetAction*>(E.Action)) On = W->defaultWidget() && !W->defaultWidget()->isHidden();
        if (On) {
            ++Count;
            Single = &E;
        }
    }
    TBXToolbar1->SetItemVisible(Menu->menuAction(), Count > 1);
    if (Count == 1)
        if (QAction* B = ToolbarItemByTag(Single->Tag)) TBXToolbar1->SetItemVisible(B, true);
}

void TRichEditFrame::SyncMoreMenu(QMenu* Menu) {
    // The entries' shown state is noted while the toolbar is laid out and
    // given to the menu when it opens.
    int M = 0;
    while (M < 3 && ToolbarMenu(M) != Menu) ++M;
    for (const TToolbarEntry& E : FMenuTagCache[M])
        if (E.Action->isVisible() != E.Wanted) E.Action->setVisible(E.Wanted);
}

void TRichEditFrame::TBXToolbar1MouseDown(Qt::MouseButton Button, const QPoint& Pos) {
    if (Button != Qt::RightButton) return;
    // Pos is relative to the toolbar; the chooser opens 8 pixels right of and below the pointer.
    const QPoint At = TBXToolbar1->mapTo(this, Pos) + QPoint(8, 8);
    bool Multi = Settings::Notes::ToolbarMultiLine.Get();
    QStringList Hidden = FToolbarHidden;
    // The callback refers to Multi on this stack, so it may run only while this call lasts. A null
    // item reports that the choice between one and several rows has changed.
    ShowToolbarItemChooser(mapToGlobal(At), TBXToolbar1, [this, &Multi](QAction* Item) {
        if (!Item) Settings::Notes::ToolbarMultiLine.Set(Multi);
        ToolbarItemToggled(Item);
    }, &Multi, &Hidden);
}

// Stores the new state of one button and lays the toolbar out again; a null item only does the
// latter.
void TRichEditFrame::ToolbarItemToggled(QAction* Item) {
    if (Item) {
        const qint64 N = -ToolbarLayoutTag(Item);
        if (N > 0) {
            QStringList L = FToolbarHidden;
            // The number is taken out first and put back only for an unchecked item, so it can
            // never stand in the list twice.
            L.removeAll(QString::number(N));
            if (!Item->isChecked()) L << QString::number(N);
            FToolbarHidden = NormalizedHiddenItems(L);
            Settings::Notes::ToolbarHideItems.Set(FToolbarHidden);
        }
    }
    LayoutToolbar();
}

// ---- the editor's shortcuts ----------------------------------------------------------

bool TRichEditFrame::IsEditorShortcut(TShortCut ShortCut) {
    // Zero means no shortcut and is never reserved.
    if (ShortCut == 0) return false;
    return std::find(std::begin(ToolbarLayoutReserved), std::end(ToolbarLayoutReserved), ShortCut) !=
           std::end(ToolbarLayoutReserved);
}

// Deals with a reserved key in two passes. Qt first asks with ShortcutOverride, and accepting that
// makes the key arrive as a KeyPress instead of firing a window shortcut. The second pass then
// looks for an action to trigger.
TEditorShortcutRoute TRichEditFrame::RouteEditorShortcut(QObject* Receiver, QEvent* E) {
    const QEvent::Type T = E->type();
    if (T != QEvent::ShortcutOverride && T != QEvent::KeyPress) return TEditorShortcutRoute::NotDealt;
    TRichEditFrame* F = ToolbarLayoutEditorFrame(Receiver);
    if (!F) return TEditorShortcutRoute::NotDealt;
    auto* K = static_cast<QKeyEvent*>(E);
    const TShortCut Key = ToolbarLayoutKeyWord(K);
    if (!IsEditorShortcut(Key)) return TEditorShortcutRoute::NotDealt;
    if (T == QEvent::ShortcutOverride) {
        // The key press comes to the editor; no window shortcut fires.
        E->accept();
        return TEditorShortcutRoute::Consumed;
    }
    // The search passes over disabled actions, so their state has to be up to date first.
    F->UpdateEditActions();
    // The edit menu comes before the toolbar, which is asked only while it is visible.
    if (ToolbarLayoutOffer(F->EditPM->actions(), Key)) return TEditorShortcutRoute::Consumed;
    if (F->TBXToolbar1->isVisible() && ToolbarLayoutOffer(F->TBXToolbar1->actions(), Key))
        return TEditorShortcutRoute::Consumed;
    // The key is reserved but no enabled action took it, so it goes on to the editor itself.
    return TEditorShortcutRoute::DeliverToTarget;
}

// Only informs the user: it returns nothing, so the caller's choice of shortcut stands. A shortcut
// that is not reserved shows no message.
void TRichEditFrame::CheckShortcutFree(QWidget* Owner, TShortCut ShortCut) {
    if (!IsEditorShortcut(ShortCut)) return;
    const QString Key = ShortCutToKeySequence(ShortCut).toString(QKeySequence::NativeText);
    ShowMessageBoxOwned(Owner, GetLangStr(2758).replace(QStringLiteral("%s"), Key), GetLangStr(83),
                        MB_OK | MB_ICONINFORMATION);
}
