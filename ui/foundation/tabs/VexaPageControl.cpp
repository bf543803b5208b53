/*
 * Keeps a list of child panels in step with a tab strip and shows the active panel in the card
 * area. FPages holds the real order: TabsChanged rebuilds the tab data from it and leaves out
 * sheets with a hidden tab, so page indexes and tab indexes differ once a tab is hidden. Changes
 * to a sheet's tab properties, and adding or removing a sheet, end in that rebuild. Page switches
 * through DoChanging, SetTabIndex or SetActivePage meet in ChangeActivePage, which swaps
 * visibility and focus. While Loaded runs, FInitActivePage mutes the change notifications.
 */
#include "ui/foundation/tabs/VexaPageControl.h"

#include <QApplication>
#include <QPainter>
#include <QShortcut>

// ---------------------------------------------------------------- sheets

TVexaTabSheet::TVexaTabSheet(TVexaPageControl* PageControl) : QWidget(nullptr) {
    // Qt does not clear the background first, so paintEvent has to cover the whole rectangle
    // unless a handler reports that it did.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // An explicitly hidden child is not shown together with its parent; the sheet appears when
    // ChangeActivePage shows it.
    QWidget::setVisible(false);
    if (PageControl) SetPageControl(PageControl);
}

// Leaving the list here keeps FPages and FActivePage free of pointers to a deleted sheet. If the
// page control goes first, its destructor has already cleared FPageControl and nothing happens.
TVexaTabSheet::~TVexaTabSheet() {
    if (FPageControl) FPageControl->RemovePage(this);
}

// A sheet without a page control just keeps the new value, and the rebuild after a later insertion
// picks it up through AssignTo.
void TVexaTabSheet::Changed() {
    if (!FPageControl) return;
    FPageControl->TabsChanged();
    FPageControl->Change();
}

void TVexaTabSheet::SetCaption(const QString& Value) {
    if (FCaption == Value) return;
    FCaption = Value;
    Changed();
}
void TVexaTabSheet::SetDisabledIndex(int Value) {
    if (FDisabledIndex == Value) return;
    FDisabledIndex = Value;
    Changed();
}
void TVexaTabSheet::SetImageIndex(int Value) {
    if (FImageIndex == Value) return;
    FImageIndex = Value;
    Changed();
}
void TVexaTabSheet::SetTabEnabled(bool Value) {
    if (FTabEnabled == Value) return;
    FTabEnabled = Value;
    Changed();
}
// Hiding a tab lowers the tab index of the shown sheets after it by one, while their page indexes
// stay the same.
void TVexaTabSheet::SetTabVisible(bool Value) {
    if (FTabVisible == Value) return;
    FTabVisible = Value;
    Changed();
}

// A colour that differs from the page control's turns coloured tabs on first. With them off, the
// next SetColor of the page control would overwrite this sheet's colour.
void TVexaTabSheet::SetColor(TColor Value) {
    if (FColor == Value) return;
    if (FPageControl && !FPageControl->UseColoredTabs()) {
        if (Value != FPageControl->Color()) FPageControl->SetUseColoredTabs(true);
    }
    FColor = Value;
    update();
    Changed();
}

// The old owner must let go first, because RemovePage clears FPageControl and InsertPage then sets
// it to the new one. Null detaches the sheet and leaves it hidden without a parent, so Qt no
// longer deletes it along with the page control.
void TVexaTabSheet::SetPageControl(TVexaPageControl* Value) {
    if (FPageControl == Value) return;
    if (FPageControl) FPageControl->RemovePage(this);
    setParent(Value);
    QWidget::setVisible(false);
    if (Value) Value->InsertPage(this);
}

int TVexaTabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    const auto& P = FPageControl->FPages;
    const auto It = std::find(P.begin(), P.end(), this);
    return It == P.end() ? -1 : int(It - P.begin());
}

// Value is the final position, because the sheet is taken out before it is put back: moving A to 2
// in A, B, C gives B, C, A. The range is checked before the list is touched, so a throw leaves the
// order as it was.
void TVexaTabSheet::SetPageIndex(int Value) {
    if (!FPageControl) return;
    auto& P = FPageControl->FPages;
    const int Max = int(P.size()) - 1;
    if (Value < 0 || Value > Max)
        throw EVexaTabControlError(
            QStringLiteral("%1 is an invalid PageIndex value. PageIndex must be between 0 and %2")
                .arg(Value)
                .arg(Max));
    const int Old = PageIndex();
    if (Old == Value) return;
    P.erase(P.begin() + Old);
    P.insert(P.begin() + Value, this);
    FPageControl->TabsChanged();
    FPageControl->Change();
    FPageControl->DoTabOrderChange(Old, Value);
}

// Counts the shown tabs in front of this one. With pages A, B, C and B's tab hidden, C has page
// index 2 but tab index 1.
int TVexaTabSheet::TabIndex() const {
    if (!FTabVisible || !FPageControl) return -1;
    int N = 0;
    for (const TVexaTabSheet* S : FPageControl->FPages) {
        if (S == this) return N;
        if (S->FTabVisible) ++N;
    }
    return -1;
}

void TVexaTabSheet::SetVisible(bool Value) {
    Q_UNUSED(Value);
    throw EVexaTabControlError(QStringLiteral("You cannot change the Visible property of a page"));
}

void TVexaTabSheet::AssignTo(TVexaTabData& Tab) const {
    Tab.Caption = FCaption;
    Tab.Color = FColor;
    Tab.Enabled = FTabEnabled;
    Tab.Visible = FTabVisible;
    Tab.Hint = toolTip();
    Tab.ImageIndex = FImageIndex;
    Tab.DisabledIndex = FDisabledIndex;
    Tab.TabFaceExtent = QSize(0, 0);
}

void TVexaTabSheet::DoShow() {
    if (OnShow) OnShow(this);
}

void TVexaTabSheet::DoHide() {
    if (OnHide) OnHide(this);
}

void TVexaTabSheet::paintEvent(QPaintEvent* Event) {
    Q_UNUSED(Event);
    QPainter P(this);
    bool Handled = false;
    if (OnPaintBackground) OnPaintBackground(this, P, rect(), Handled);
    if (!Handled) P.fillRect(rect(), ToQColor(FColor));
}

// Exceptions of the handlers travel to the application's event boundary.
void TVexaTabSheet::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    DoShow();
}

void TVexaTabSheet::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    DoHide();
}

// ---------------------------------------------------------------- page control

TVexaPageControl::TVexaPageControl(QWidget* Parent) : TVexaCustomTabControl(Parent) {
    resize(width(), 150);
    // With this off, SetColor passes the page control's colour on to the sheets.
    FUseColoredTabs = false;
    auto Bind = [this](QKeySequence Keys, bool Forward) {
        auto* S = new QShortcut(Keys, this);
        // This context lets the keys work while the focus is on a control inside a sheet.
        S->setContext(Qt::WidgetWithChildrenShortcut);
        connect(S, &QShortcut::activated, this, [this, Forward] { SelectNextPage(Forward); });
    };
    Bind(QKeySequence(Qt::CTRL | Qt::Key_Tab), true);
    Bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), false);
    // Shift with Tab can arrive as Backtab, so both forms are bound to the backward step.
    Bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), false);
}

// Runs before QWidget deletes the children. With FPageControl still set, the sheets' destructors
// would call RemovePage on a control that is already partly destroyed.
TVexaPageControl::~TVexaPageControl() {
    // The sheets are detached; Qt frees them as children afterwards.
    for (TVexaTabSheet* S : FPages)
        S->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

void TVexaPageControl::InsertPage(TVexaTabSheet* Page) {
    Page->FPageControl = this;
    FPages.push_back(Page);
    TabsChanged();
}

// Also reached from the sheet's destructor. The page leaves the list and FActivePage before
// TabsChanged runs, so the rebuild does not touch a sheet that is being destroyed.
void TVexaPageControl::RemovePage(TVexaTabSheet* Page) {
    const auto It = std::find(FPages.begin(), FPages.end(), Page);
    if (It == FPages.end()) return;
    FPages.erase(It);
    Page->FPageControl = nullptr;
    // Without its page the tab is not current any more: a click on whatever
    // tab takes its place shows that tab's page.
    if (FActivePage == Page) {
        FActivePage = nullptr;
        FTabIndex = -1;
    }
    TabsChanged();
}

TVexaTabSheet* TVexaPageControl::GetPage(int Index) const {
    if (Index < 0 || Index >= PageCount()) RaiseListIndexError(Index, PageCount());
    return FPages[size_t(Index)];
}

int TVexaPageControl::ActivePageIndex() const {
    return FActivePage ? FActivePage->PageIndex() : -1;
}

// An index outside the list asks for tab -1 instead of raising as GetPage does.
void TVexaPageControl::SetActivePageIndex(int Value) {
    if (Value < 0 || Value >= PageCount()) {
        SetTabIndex(-1);
        return;
    }
    SetActivePage(FPages[size_t(Value)]);
}

// While loading, the choice is only recorded, and Loaded carries it out. A sheet with a hidden tab
// has tab index -1 and is switched here directly; for a shown tab the switch is left to
// SetTabIndex and DoChanging. A sheet of another page control is ignored.
void TVexaPageControl::SetActivePage(TVexaTabSheet* Value) {
    if (Value && Value->PageControl() != this) return;
    if (FLoading) {
        FActivePage = Value;
        return;
    }
    const int A = Value ? Value->TabIndex() : -1;
    if (A < 0) {
        ChangeActivePage(Value);
        PageChange();
    }
    SetTabIndex(A);
}

void TVexaPageControl::SetTabIndex(int Value) {
    // Moves without asking (the layout's repair, the keyboard) switch the page too.
    if (FChangingDone && !FLoading && !TabsUpdating() && Value >= 0 && Value < FTabDataList.Count() &&
        Value != FTabIndex)
        ChangeActivePage(PageForTab(Value));
    TVexaCustomTabControl::SetTabIndex(Value);
}

// Walks the ring of pages once. Without a usable start page, the index is placed so that the first
// step lands on page 0 going forward or on the last page going back: with 3 pages, forward starts
// at 2 and (2 + 1) % 3 is 0. The start page comes last, so CurPage itself is returned when no
// other page qualifies.
TVexaTabSheet* TVexaPageControl::FindNextPage(TVexaTabSheet* CurPage, bool GoForward,
                                              bool CheckTabVisible) const {
    const int N = PageCount();
    if (N == 0) return nullptr;
    int I = CurPage ? CurPage->PageIndex() : -1;
    if (I < 0 || CurPage->PageControl() != this) I = GoForward ? N - 1 : 0;
    for (int K = 0; K < N; ++K) {
        I = GoForward ? (I + 1) % N : (I - 1 + N) % N;
        if (!CheckTabVisible || FPages[size_t(I)]->TabVisible()) return FPages[size_t(I)];
    }
    return nullptr;
}

void TVexaPageControl::SelectNextPage(bool GoForward) {
    if (TVexaTabSheet* Page = FindNextPage(FActivePage, GoForward, true)) SetActivePage(Page);
}

// The inverse of TabIndex. Sheets with a hidden tab report -1 and cannot match, because negative
// indexes are turned away first.
TVexaTabSheet* TVexaPageControl::PageForTab(int ATabIndex) const {
    if (ATabIndex < 0) return nullptr;
    for (TVexaTabSheet* S : FPages)
        if (S->TabIndex() == ATabIndex) return S;
    return nullptr;
}

// Activates the sheet that is or contains AControl, or the first page when none does or AControl
// is null. The separate comparison is needed because isAncestorOf is false for the widget itself.
void TVexaPageControl::MakeControlVisible(QWidget* AControl) {
    if (FPages.empty()) return;
    TVexaTabSheet* Target = FPages.front();
    for (TVexaTabSheet* S : FPages)
        if (S == AControl || (AControl && S->isAncestorOf(AControl))) {
            Target = S;
            break;
        }
    if (Target != FActivePage) SetActivePage(Target);
}

// The focus chain is a ring through the whole window, so widgets outside the page are passed over
// and the walk ends on returning to Page. isHidden tests for explicit hiding, so a child still
// qualifies while its window is not on screen.
void TVexaPageControl::FocusFirstChild(QWidget* Page) {
    for (QWidget* W = Page->nextInFocusChain(); W && W != Page; W = W->nextInFocusChain()) {
        if (!Page->isAncestorOf(W)) continue;
        if (W->isEnabled() && (W->focusPolicy() & Qt::TabFocus) && !W->isHidden()) {
            W->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TVexaPageControl::ChangeActivePage(TVexaTabSheet* Sheet) {
    // A stale layout repairs the current tab, which may switch pages itself:
    // that runs first, so the switch below starts from the page it left.
    EnsureLayout();
    if (Sheet == FActivePage) return;
    const QRect Display = DisplayRect();
    QWidget* Focus = QApplication::focusWidget();
    // Focus moves from the child up to the old sheet, and from there to the new sheet or the page
    // control before the old sheet is hidden. Hiding a widget that holds the focus would make Qt
    // pick the next one itself.
    if (FActivePage && Focus && FActivePage->isAncestorOf(Focus)) FActivePage->setFocus();
    if (Sheet) {
        Sheet->setGeometry(Display);
        Sheet->raise();
        // With the page control on screen, the new sheet's OnShow fires in this call, while
        // ActivePage still returns the old sheet. The old sheet's OnHide follows when it is hidden
        // below.
        Sheet->QWidget::setVisible(true);
        if (FActivePage && QApplication::focusWidget() == FActivePage) {
            if (Sheet->focusPolicy() != Qt::NoFocus)
                Sheet->setFocus();
            else
                setFocus();
        }
    }
    if (FActivePage) FActivePage->QWidget::setVisible(false);
    FActivePage = Sheet;
    if (Sheet && QApplication::focusWidget() == Sheet) FocusFirstChild(Sheet);
    update();
}

void TVexaPageControl::AlignChildren(const QRect& Rect) {
    for (TVexaTabSheet* S : FPages)
        S->setGeometry(Rect);
}

void TVexaPageControl::Loaded() {
    FInitActivePage = true;
    TVexaTabSheet* Stored = FActivePage;
    TVexaCustomTabControl::Loaded();
    EnsureLayout();
    FTabIndex = -1;
    TVexaTabSheet* Page = Stored;
    // FActivePageDefault is a QPointer, so a default page that has been deleted reads as null and
    // the stored page is used.
    if (FActivePageDefault && FActivePageDefault != Stored) {
        if (Stored) Stored->QWidget::setVisible(false);
        Page = FActivePageDefault;
    }
    if (FActivePage && FActivePage != Page) FActivePage->QWidget::setVisible(false);
    // The stored page was only recorded during loading, not shown. If it stayed set here,
    // ChangeActivePage would see no change, return early and leave the sheet hidden.
    FActivePage = nullptr;
    TabsChanged();
    SetActivePage(Page);
    FInitActivePage = false;
}

// The order of the entries must agree with TabIndex, since PageForTab maps a tab back to its sheet
// through it.
void TVexaPageControl::TabsChanged() {
    FTabDataList.Clear();
    for (TVexaTabSheet* S : FPages)
        if (S->TabVisible()) {
            auto Tab = std::make_unique<TVexaTabData>();
            S->AssignTo(*Tab);
            FTabDataList.Add(std::move(Tab));
        }
    // The active sheet's tab may have moved: with A, B, C and C active, removing A takes its index
    // from 2 to 1. It is read anew before the base class works with the new list.
    if (FActivePage) FTabIndex = FActivePage->TabIndex();
    TVexaCustomTabControl::TabsChanged();
    PageChange();
}

// During Loaded the base class is skipped, so AllowChange keeps the caller's value. A refused
// change leaves the active page as it is.
void TVexaPageControl::DoChanging(int NewIndex, bool& AllowChange) {
    if (!FInitActivePage) TVexaCustomTabControl::DoChanging(NewIndex, AllowChange);
    if (AllowChange) ChangeActivePage(PageForTab(NewIndex));
}

// Row 0 takes the active sheet's colour, so the card around the sheet matches it, unless the base
// class has already painted.
void TVexaPageControl::DoPaintCardBackground(QPainter& ACanvas, int ARow, const QRect& ARect, bool& Handled) {
    TVexaCustomTabControl::DoPaintCardBackground(ACanvas, ARow, ARect, Handled);
    if (!Handled && ARow == 0 && FTabIndex >= 0 && FActivePage) {
        ACanvas.fillRect(ARect, ToQColor(FActivePage->Color()));
        Handled = true;
    }
}

void TVexaPageControl::Change() {
    if (!FInitActivePage) TVexaCustomTabControl::Change();
}

void TVexaPageControl::PageChange() {
    if (!FInitActivePage) TVexaCustomTabControl::PageChange();
}

void TVexaPageControl::DeleteCurrentTab() {
    if (!FActivePage) return;
    // Worked out before the delete, which runs RemovePage and resets the index. Deleting tab 2
    // asks for tab 1, and deleting tab 0 asks for the new tab 0.
    const int Previous = std::max(0, FTabIndex - 1);
    delete FActivePage;
    SetActivePage(PageForTab(Previous));
}

// NewIndex counts shown tabs but SetPageIndex counts all pages. With A, B, C and B's tab hidden,
// moving A to tab 1 means page index 2.
void TVexaPageControl::MoveCurrentTab(int NewIndex) {
    TVexaTabSheet* Target = PageForTab(NewIndex);
    if (FActivePage && Target) FActivePage->SetPageIndex(Target->PageIndex());
}

void TVexaPageControl::HideAllTabs() {
    for (TVexaTabSheet* S : FPages)
        S->SetTabVisible(false);
}

void TVexaPageControl::ShowAllTabs() {
    for (TVexaTabSheet* S : FPages)
        S->SetTabVisible(true);
}

void TVexaPageControl::focusInEvent(QFocusEvent* Event) {
    TVexaCustomTabControl::focusInEvent(Event);
    // A page with a hidden tab has no tab to carry the focus, so it goes on to the page's first
    // child.
    if (FActivePage && !FActivePage->TabVisible()) FocusFirstChild(FActivePage);
}

// Writes FColor directly, because the sheet's SetColor would turn coloured tabs on as soon as the
// value differed from the control's old colour. The closing rebuild copies the new colours into
// the tab data.
void TVexaPageControl::SetColor(TColor Value) {
    if (!FUseColoredTabs)
        for (TVexaTabSheet* S : FPages) {
            S->FColor = Value;
            S->update();
        }
    TVexaCustomTabControl::SetColor(Value);
    TabsChanged();
}

// Turning coloured tabs off gives all sheets the control's colour again and drops their own. The
// base call comes first because SetColor reads FUseColoredTabs.
void TVexaPageControl::SetUseColoredTabs(bool Value) {
    TVexaCustomTabControl::SetUseColoredTabs(Value);
    if (!Value) SetColor(FColor);
}

void TVexaPageControl::changeEvent(QEvent* Event) {
    TVexaCustomTabControl::changeEvent(Event);
}
