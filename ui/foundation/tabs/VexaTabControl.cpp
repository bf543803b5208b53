/*
 * Drives a tab control from a collection of items and lets the user rename a tab in place. Changes
 * to items and to the collection pass through TVexaTabCollection::Changed, which calls TabsChanged
 * on the control unless an update is open; that rebuilds FTabDataList from the items. For a
 * rename, EditTab creates a TTabEdit, PlaceTabEdit positions and shows it, and DoneEditTab or
 * CancelEditTab ends it through ReleaseEdit. BeginUpdate and EndUpdate must be paired, since an
 * open update holds back the rebuilds that go through Changed.
 */
#include "ui/foundation/tabs/VexaTabControl.h"

#include "core/utils/DesktopServices.h"

#include <QKeyEvent>
#include <QStyle>

// ---------------------------------------------------------------- items

#define VEXA_ITEM_SETTER(Type, Name)                                                                         \
    void TVexaTabCollectionItem::Set##Name(Type Value) {                                                     \
        if (F##Name == Value) return;                                                                        \
        F##Name = Value;                                                                                     \
        Changed();                                                                                           \
    }
// An equal value returns early, so only a real change rebuilds the tabs. MarkStart has no setter
// among these and triggers nothing by itself; set it before MarkLength, whose change then carries
// both to the tab data.
VEXA_ITEM_SETTER(const QString&, Caption)
VEXA_ITEM_SETTER(TColor, Color)
VEXA_ITEM_SETTER(int, DisabledIndex)
VEXA_ITEM_SETTER(bool, Enabled)
VEXA_ITEM_SETTER(const QString&, Hint)
VEXA_ITEM_SETTER(int, ImageIndex)
VEXA_ITEM_SETTER(bool, Visible)
VEXA_ITEM_SETTER(int, MarkLength)

void TVexaTabCollectionItem::Changed() {
    if (FCollection) FCollection->Changed();
}

TVexaCollectionTabControl* TVexaTabCollectionItem::TabControl() const {
    return FCollection ? FCollection->TabControl() : nullptr;
}

int TVexaTabCollectionItem::Index() const {
    return FCollection ? FCollection->IndexOf(this) : -1;
}

// Writes the fields directly, so the tabs are rebuilt once and not once per field. The marks and
// Tag are left to the collection's Assign.
void TVexaTabCollectionItem::Assign(const TVexaTabCollectionItem& Source) {
    FCaption = Source.FCaption;
    FColor = Source.FColor;
    FEnabled = Source.FEnabled;
    FVisible = Source.FVisible;
    FHint = Source.FHint;
    FImageIndex = Source.FImageIndex;
    FDisabledIndex = Source.FDisabledIndex;
    Changed();
}

void TVexaTabCollectionItem::AssignTo(TVexaTabData& Tab) const {
    Tab.Caption = FCaption;
    Tab.Color = FColor;
    Tab.Enabled = FEnabled;
    Tab.Visible = FVisible;
    Tab.Hint = FHint;
    Tab.ImageIndex = FImageIndex;
    Tab.DisabledIndex = FDisabledIndex;
    Tab.MarkStart = MarkStart;
    Tab.MarkLength = FMarkLength;
    Tab.TabFaceExtent = QSize(0, 0);
}

QString TVexaTabCollectionItem::DisplayName() const {
    return FCaption.isEmpty() ? QStringLiteral("TVexaTabCollectionItem") : FCaption;
}

// ---------------------------------------------------------------- collection

TVexaTabCollectionItem* TVexaTabCollection::Add() {
    return Insert(Count());
}

// Index may equal Count, which appends. The collection owns the item; the returned pointer stays
// valid when other items are inserted or moved, because the list holds the items through
// unique_ptr.
TVexaTabCollectionItem* TVexaTabCollection::Insert(int Index) {
    if (Index < 0 || Index > Count()) RaiseListIndexError(Index, Count());
    FItems.insert(FItems.begin() + Index, std::make_unique<TVexaTabCollectionItem>(this));
    Changed();
    return FItems[size_t(Index)].get();
}

void TVexaTabCollection::Delete(int Index) {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index, Count());
    FItems.erase(FItems.begin() + Index);
    Changed();
    if (!FTabControl) return;
    // A reference, so the correction bypasses SetTabIndex. With Current at 2, deleting item 0
    // gives 1 and the same item stays current; deleting item 2 also gives 1, its left neighbour. A
    // Current of 0 stays 0 while items remain.
    int& Current = FTabControl->FTabIndex;
    if (FItems.empty())
        Current = -1;
    else if (Current >= Index && Current > 0)
        --Current;
    // Fires on each deletion, even when the same item stays current.
    FTabControl->Change();
}

void TVexaTabCollection::Clear() {
    FItems.clear();
    // Reset before Changed, so the rebuild does not meet an index into an empty list.
    if (FTabControl) FTabControl->FTabIndex = -1;
    Changed();
}

TVexaTabCollectionItem* TVexaTabCollection::Items(int Index) const {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index, Count());
    return FItems[size_t(Index)].get();
}

int TVexaTabCollection::IndexOf(const TVexaTabCollectionItem* Item) const {
    for (int I = 0; I < Count(); ++I)
        if (FItems[size_t(I)].get() == Item) return I;
    return -1;
}

// NewIndex is the final position, because the item is taken out first: moving 0 to 2 in A, B, C
// gives B, C, A. The current tab index is not adjusted here, and DoTabOrderChange is called even
// when both indexes are equal.
void TVexaTabCollection::Move(int CurIndex, int NewIndex) {
    if (CurIndex < 0 || CurIndex >= Count()) RaiseListIndexError(CurIndex, Count());
    if (NewIndex < 0 || NewIndex >= Count()) RaiseListIndexError(NewIndex, Count());
    if (CurIndex != NewIndex) {
        auto Item = std::move(FItems[size_t(CurIndex)]);
        FItems.erase(FItems.begin() + CurIndex);
        FItems.insert(FItems.begin() + NewIndex, std::move(Item));
        Changed();
    }
    if (FTabControl) FTabControl->DoTabOrderChange(CurIndex, NewIndex);
}

// Only closing the outermost update rebuilds the tabs, and it does so even if nothing changed. A
// surplus call is ignored, so the count cannot drop below zero.
void TVexaTabCollection::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

// The items are new copies that belong to this collection. The open update holds back the Changed
// call of each copied item, so the control does not see a half-filled list.
void TVexaTabCollection::Assign(const TVexaTabCollection& Source) {
    BeginUpdate();
    FItems.clear();
    for (const auto& S : Source.FItems) {
        auto Item = std::make_unique<TVexaTabCollectionItem>(this);
        Item->Assign(*S);
        Item->MarkStart = S->MarkStart;
        Item->FMarkLength = S->FMarkLength;
        Item->Tag = S->Tag;
        FItems.push_back(std::move(Item));
    }
    EndUpdate();
}

void TVexaTabCollection::Changed() {
    if (FUpdateCount == 0 && FTabControl) FTabControl->TabsChanged();
}

// ---------------------------------------------------------------- rename edit

TTabEdit::TTabEdit(QWidget* Parent) : QLineEdit(Parent) {
    setFrame(false);
    hide();
}

// A handled key is not passed on and its event stays accepted, so a surrounding dialog does not
// also act on Enter or Escape.
void TTabEdit::keyPressEvent(QKeyEvent* Event) {
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && OnEnter) {
        OnEnter();
        return;
    }
    if (Event->key() == Qt::Key_Escape && OnEscape) {
        OnEscape();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

// A popup such as the edit's own context menu takes the focus only for a while, so the rename goes
// on. OnCancel has precedence over OnExit, and EditTab wires both to DoneEditTab.
void TTabEdit::focusOutEvent(QFocusEvent* Event) {
    QLineEdit::focusOutEvent(Event);
    // Another control taking the mouse or the focus ends the rename, committing it.
    if (Event->reason() == Qt::PopupFocusReason) return;
    if (OnCancel)
        OnCancel(this);
    else if (OnExit)
        OnExit();
}

// ---------------------------------------------------------------- control

TVexaCollectionTabControl::TVexaCollectionTabControl(QWidget* Parent)
    : TVexaCustomTabControl(Parent), FTabCollection(std::make_unique<TVexaTabCollection>(this)) {}

// QWidget deletes the edit as a child after this body has run. With the handlers still set, a
// focus loss at that point would call DoneEditTab on a partly destroyed control.
TVexaCollectionTabControl::~TVexaCollectionTabControl() {
    if (FTabEditControl) {
        FTabEditControl->OnCancel = nullptr;
        FTabEditControl->OnExit = nullptr;
    }
}

void TVexaCollectionTabControl::SetTabs(const TVexaTabCollection& Value) {
    FTabCollection->Assign(Value);
    TabsChanged();
}

// Hidden items get an entry too, so an index means the same in FTabDataList and in the collection.
void TVexaCollectionTabControl::TabsChanged() {
    FTabDataList.Clear();
    for (int I = 0; I < FTabCollection->Count(); ++I) {
        auto Tab = std::make_unique<TVexaTabData>();
        FTabCollection->Items(I)->AssignTo(*Tab);
        FTabDataList.Add(std::move(Tab));
    }
    TVexaCustomTabControl::TabsChanged();
}

void TVexaCollectionTabControl::DeleteCurrentTab() {
    // The collection's Delete fires OnChange itself.
    if (FTabIndex >= 0 && FTabIndex < FTabCollection->Count()) FTabCollection->Delete(FTabIndex);
}

void TVexaCollectionTabControl::MoveCurrentTab(int NewIndex) {
    if (FTabIndex < 0 || FTabIndex >= FTabCollection->Count() || NewIndex < 0 ||
        NewIndex >= FTabCollection->Count())
        return;
    FTabCollection->Move(FTabIndex, NewIndex);
    // The same item stays current and only its index is new, so the move is marked as one that
    // needs no permission. The flag must be lowered again for later tab changes.
    FChangingDone = true;
    SetTabIndex(NewIndex);
    FChangingDone = false;
}

// While an update is open, FTabDataList may lag behind the collection.
bool TVexaCollectionTabControl::TabsUpdating() {
    return FTabCollection->UpdateCount() > 0;
}

void TVexaCollectionTabControl::HideAllTabs() {
    // The update turns one rebuild per changed item into a single one at the end.
    FTabCollection->BeginUpdate();
    for (int I = 0; I < FTabCollection->Count(); ++I)
        FTabCollection->Items(I)->SetVisible(false);
    FTabCollection->EndUpdate();
}

void TVexaCollectionTabControl::ShowAllTabs() {
    FTabCollection->BeginUpdate();
    for (int I = 0; I < FTabCollection->Count(); ++I)
        FTabCollection->Items(I)->SetVisible(true);
    FTabCollection->EndUpdate();
}

void TVexaCollectionTabControl::ClearMarks() {
    FTabCollection->BeginUpdate();
    for (int I = 0; I < FTabCollection->Count(); ++I) {
        // Writing MarkStart triggers nothing, but EndUpdate rebuilds the tabs even when all the
        // lengths were already 0.
        FTabCollection->Items(I)->MarkStart = 0;
        FTabCollection->Items(I)->SetMarkLength(0);
    }
    FTabCollection->EndUpdate();
}

// A tab counts as marked only when both values are nonzero, so a start of 0 means no mark.
bool TVexaCollectionTabControl::MarksExist() const {
    for (int I = 0; I < FTabCollection->Count(); ++I)
        if (FTabCollection->Items(I)->MarkStart != 0 && FTabCollection->Items(I)->MarkLength() != 0)
            return true;
    return false;
}

bool TVexaCollectionTabControl::IsEditingTab(int Index) const {
    return FTabEditControl && Index == FEditIndex;
}

void TVexaCollectionTabControl::ReleaseEdit() {
    if (!FTabEditControl) return;
    TTabEdit* Edit = FTabEditControl;
    // Cleared before the edit is hidden: hiding it takes its focus away, and focusOutEvent could
    // otherwise call DoneEditTab in the middle of the release.
    FTabEditControl = nullptr;
    FEditIndex = -1;
    Edit->OnCancel = nullptr;
    Edit->OnEnter = Edit->OnEscape = Edit->OnExit = nullptr;
    Edit->disconnect(this);
    Edit->hide();
    // Deferred because this can run inside the edit's own key or focus handler, which still uses
    // the object after returning from here.
    Edit->deleteLater();
}

// Asking for the tab already being edited changes nothing. Any other index closes the running edit
// and keeps what was typed, since the caption follows each keystroke; a negative index does only
// that.
void TVexaCollectionTabControl::EditTab(int TabIndex) {
    if (FTabEditControl) {
        if (TabIndex >= 0 && TabIndex == FEditIndex) return;
        ReleaseEdit();
    }
    if (TabIndex < 0 || TabIndex >= FTabCollection->Count() || !FTabCollection->Items(TabIndex)->Enabled())
        return;
    SetTabIndex(TabIndex);
    // The tab change may not have gone through, and then no edit is opened.
    if (FTabIndex != TabIndex) return;
    auto* Edit = new TTabEdit(this);
    Edit->setAutoFillBackground(true);
    FTabEditControl = Edit;
    FEditIndex = TabIndex;
    // Kept for CancelEditTab, because typing overwrites the item's caption.
    FTabEditOriginalValue = FTabCollection->Items(TabIndex)->Caption();
    Edit->setText(FTabEditOriginalValue);
    Edit->selectAll();
    // textEdited reports only the user's typing, not setText. An empty text is stored as a single
    // space.
    connect(Edit, &QLineEdit::textEdited, this, [this](const QString& Text) {
        if (FEditIndex >= 0 && FEditIndex < FTabCollection->Count())
            FTabCollection->Items(FEditIndex)->SetCaption(Text.isEmpty() ? QStringLiteral(" ") : Text);
    });
    Edit->OnEnter = [this] { DoneEditTab(); };
    Edit->OnEscape = [this] { CancelEditTab(); };
    Edit->OnExit = [this] { DoneEditTab(); };
    Edit->OnCancel = [this](QObject*) { DoneEditTab(); };
    // The edit is still hidden here; PlaceTabEdit gives it its rectangle and shows it.
    InvalidateTabs();
}

void TVexaCollectionTabControl::PlaceTabEdit(const QRect& TextArea, TColor Background, TColor TextColor) {
    TTabEdit* Edit = FTabEditControl;
    if (!Edit) return;
    QPalette P = Edit->palette();
    P.setColor(QPalette::Base, ToQColor(Background));
    P.setColor(QPalette::Window, ToQColor(Background));
    P.setColor(QPalette::Text, ToQColor(TextColor));
    Edit->setPalette(P);
    Edit->setFont(CaptionFont(false));
    const int W = CaptionExtent(Edit->text(), true).width() + 4;
    // Centres the edit in the text area but keeps a minimum margin. At a scale of 1, an area from
    // 0 with width 100 and W of 60 gives M = 20, Left = 24 and Right = 84, so the edit is 60 wide.
    // With W of 96 the margin is held at 6 and the width is 88. The + 1 is there because
    // QRect::right() is left + width - 1.
    const int M = std::max((TextArea.width() - W) / 2, ScaleByDPI(6));
    const int Left = TextArea.left() + M + ScaleByDPI(4);
    const int Right = TextArea.right() + 1 + ScaleByDPI(4) - M;
    const QRect G(Left, TextArea.top(), std::max(1, Right - Left), TextArea.height());
    // Compared before setGeometry, which would make the two widths equal.
    const bool Grew = G.width() > Edit->width();
    if (Edit->geometry() != G) Edit->setGeometry(G);
    if (!Edit->isVisible()) {
        Edit->show();
        // Only the first showing takes the focus, so an edit that was hidden and shown again does
        // not pull it back.
        if (!Edit->ShownOnce) {
            Edit->ShownOnce = true;
            Edit->setFocus();
        }
    } else if (Grew) {
        // Keep the text in view as the edit grows.
        const int Pos = Edit->cursorPosition();
        Edit->setCursorPosition(0);
        Edit->setCursorPosition(Pos);
    }
}

// The edit is released before OnTabEditDone and tabEditDone, so their handlers find no rename
// open. The check at the top lets a later call, such as one from a focus loss after Enter, do
// nothing.
void TVexaCollectionTabControl::DoneEditTab() {
    if (!FTabEditControl) return;
    const QString Text = FTabEditControl->text();
    const int Index = FEditIndex;
    if (Index >= 0 && Index < FTabCollection->Count())
        FTabCollection->Items(Index)->SetCaption(Text.isEmpty() ? QStringLiteral(" ") : Text);
    ReleaseEdit();
    if (OnTabEditDone) OnTabEditDone(this);
    emit tabEditDone();
    TabsChanged();
}

// Puts back the caption saved by EditTab. OnTabEditDone and tabEditDone are not raised, so
// listeners hear only of committed renames.
void TVexaCollectionTabControl::CancelEditTab() {
    if (!FTabEditControl) return;
    const int Index = FEditIndex;
    FTabEditControl->setText(FTabEditOriginalValue);
    if (Index >= 0 && Index < FTabCollection->Count())
        FTabCollection->Items(Index)->SetCaption(FTabEditOriginalValue);
    ReleaseEdit();
    TabsChanged();
}
