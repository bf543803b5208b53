// The pages of a sticky note: the tab strip, showing a page in the editor
// and saving it back, and the page commands.

#include "core/items/MemoryStream.h"
#include "core/items/NoteTab.h"
#include "core/items/StickyNote.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkWatch.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/NoteTextRules.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/TabStripDrag.h"
#include "modules/notes/StickFrm.h"
#include "modules/notes/StickyEdit.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/tabs/VexaTabControl.h"

#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Only an explicit Yes counts as agreement, so any other way of closing the box keeps the page.
bool StickAskDelete(const QString& Text, const QString& Caption) {
    return ShowMessageBox(Text, Caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

} // namespace

// Builds the editor before the tab strip, then connects the strip's callbacks to the page methods.
// The strip starts hidden and UpdateTabsVisible brings it out once the note has a second page.
void TStickForm::BuildBody() {
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* v = new QVBoxLayout(Panel1);
    v->setContentsMargins(3, 0, 3, 3);
    RichViewEdit = new TStickyEdit(this, Panel1);
    // The right and bottom margins hold room for the scroll bars, which start switched off.
    // UpdateEditorLayout uses the same sums when no bar is needed, so its first run does not shift
    // the text.
    RichViewEdit->SetMargins(8, 4, 3 + RichViewEdit->verticalScrollBar()->sizeHint().width(),
                             3 + RichViewEdit->horizontalScrollBar()->sizeHint().height());
    v->addWidget(RichViewEdit);
    layout()->addWidget(Panel1);
    Panel1->installEventFilter(this);
    TabsTC = new TVexaTabControl(this);
    TabsTC->setObjectName(QStringLiteral("TabsTC"));
    TabsTC->SetTabOrientation(toBottom);
    TabsTC->SetMultiLine(true);
    TabsTC->SetAllowTabDragging(true);
    TabsTC->SetUseColoredTabs(true);
    TabsTC->SetTabOverlap(2);
    TabsTC->SetShowFocusRect(false);
    TabsTC->SetShowShadow(false);
    TabsTC->SetUseGradients(false);
    TabsTC->SetNewLook(true);
    TabsTC->SetForSticky(true);
    TabsTC->SetNoTabSideCardLine(true);
    TabsTC->SetNoLeftSideCardLine(true);
    TabsTC->SetNoRightSideCardLine(true);
    TabsTC->SetNoOppSideCardLine(true);
    TabsTC->SetHighlightSelectedTab(true);
    TabsTC->SetMaxLines(Settings::Layout::NotesStickyLeafMaxTabLines.Get());
    // The strip can change its own line limit, so the new value goes straight back to the setting
    // it was read from.
    TabsTC->OnMaxLinesChanged = [this](QObject*) {
        Settings::Layout::NotesStickyLeafMaxTabLines.Set(TabsTC->MaxLines());
    };
    TabsTC->OnChange = [this](QObject*) { TabsTCChange(); };
    // OnChanging has to save while the strip's index still names the page in the editor; OnChange
    // then loads the page of the new index.
    TabsTC->OnChanging = [this](QObject*, int, bool& Allow) { Allow = TabsTCChanging(); };
    TabsTC->OnTabEditDone = [this](QObject*) {
        const int i = TabsTC->TabIndex();
        if (i >= 0 && i < TabsTC->Tabs().Count()) TabRenameDone(TabsTC->Tabs().Items(i)->Caption());
    };
    TabsTC->OnTabOrderChange = [this](QObject*, int OldIndex, int NewIndex) { TabsTCTabOrderChange(OldIndex, NewIndex); };
    // Setting Handled tells the strip to take this color, which is picked to stay readable on the
    // page's own background.
    TabsTC->OnGetTextColor = [this](QObject*, int Index, TVexaTextStyle, TColor& Color, bool& Handled) {
        Color = FromQColor(TabTextColor(Index));
        Handled = true;
    };
    TabsTC->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(TabsTC, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& P) { TabPM->popup(TabsTC->mapToGlobal(P)); });
    TabsTC->installEventFilter(this);
    // A Ctrl drag of a tab copies its page to the end.
    InstallTabStripDrag(
        TabsTC, this,
        [this](int Target, bool Ctrl, int& Marker) {
            // The same flag that lets TabsTCChanging switch pages also gates dragging, so a form
            // that clears it freezes both.
            return FAllowTabDrag && TabStripDragAccepts(TabsTC->TabIndex(), Target, Ctrl, Marker);
        },
        [this] { CopyTab(); });
    layout()->addWidget(TabsTC);
    TabsTC->hide();
    FLinkWatch = std::make_unique<TLinkWatch>();
    // When the watch reports a change the links are gathered afresh and the viewport repainted,
    // since the text itself has not changed and would not trigger a repaint.
    FLinkWatch->FOnChanged = [this](TLinkWatch*) {
        CollectLinks(RichViewEdit, FLinkWatch.get());
        RichViewEdit->viewport()->update();
    };
}

int TStickForm::TabCount() const {
    return TabsTC->Tabs().Count();
}

int TStickForm::ShownTab() const {
    return TabsTC->TabIndex();
}

// Leaves OnChanging in place, unlike FillTabs, so the page being left can be saved or the switch
// refused.
void TStickForm::SelectTab(int Index) {
    TabsTC->SetTabIndex(Index);
}

// Asks isHidden and not isVisible, because isVisible is also false for a strip whose note window
// is not on screen.
bool TStickForm::TabStripShown() const {
    return !TabsTC->isHidden();
}

// Rebuilds the strip from the note's page list, one tab per page in list order, so a strip index
// is also a list index. The other methods rely on that match.
void TStickForm::FillTabs() {
    TNoteTabList& tabs = FNote->Tabs();
    TabsTC->Tabs().BeginUpdate();
    TabsTC->Tabs().Clear();
    // Stays at the first page when the note's selected id matches none of its pages.
    int selected = 0;
    for (qsizetype i = 0; i < tabs.Count(); ++i) {
        TVexaTabCollectionItem* item = TabsTC->Tabs().Add();
        item->SetCaption(tabs.Get(i)->Name());
        if (tabs.Get(i)->idItem() == FNote->SelectedTab()) selected = int(i);
    }
    TabsTC->Tabs().EndUpdate();
    UpdateTabsVisible();
    // The editor may still hold text that does not belong to this list. With OnChanging attached,
    // SaveTab could write it into whichever page now has the current index.
    const auto change = TabsTC->OnChanging;
    TabsTC->OnChanging = nullptr;
    TabsTC->SetTabIndex(selected);
    TabsTC->OnChanging = change;
    // Called directly because the index may already equal the selected one, in which case a change
    // of index cannot be counted on to load the page.
    ShowPage(false);
}

// A single page needs no strip. The height is the tab area plus 2, but at least 22: a depth of 18
// gives 22, a depth of 40 gives 42.
void TStickForm::UpdateTabsVisible() {
    const bool several = FNote && FNote->Tabs().Count() > 1;
    TabsTC->setVisible(several);
    if (several) TabsTC->setFixedHeight(std::max(22, TabsTC->TabAreaDepth() + 2));
}

// The page leaves the list before its tab leaves the strip, because RemoveStripTab may load a page
// by strip index and the two must agree by then.
void TStickForm::RemoveTab(int Index) {
    if (!FNote || Index < 0 || Index >= FNote->Tabs().Count()) return;
    FNote->Tabs().Delete(Index);
    RemoveStripTab(Index);
}

// Also serves a page that is already gone from the note's list. The editor is reloaded only when
// the page it showed was removed or the strip lost its valid index.
void TStickForm::RemoveStripTab(int Index) {
    if (!FNote) return;
    if (Index >= 0 && Index < TabsTC->Tabs().Count()) {
        // Read before the deletion, which may move the strip's index.
        const bool shown = Index == TabsTC->TabIndex();
        TabsTC->Tabs().Delete(Index);
        if ((TabsTC->TabIndex() < 0 || TabsTC->TabIndex() >= TabsTC->Tabs().Count()) && TabsTC->Tabs().Count() > 0) {
            TabsTC->SetTabIndex(0);
            ShowPage(false);
        } else if (shown && TabsTC->Tabs().Count() > 0) {
            ShowPage(false);
        }
    }
    UpdateTabsVisible();
}

// Expects the page to be in the note's list already and brings the strip up to it. With two tabs
// and Index 2, one tab is added and captioned; a page already shown is loaded again.
void TStickForm::InsertTab(int Index) {
    if (!FNote || Index < 0 || Index >= FNote->Tabs().Count()) return;
    TNoteTab* tab = FNote->Tabs().Get(Index);
    while (TabsTC->Tabs().Count() <= Index) TabsTC->Tabs().Add();
    TabsTC->Tabs().Items(Index)->SetCaption(tab->Name());
    UpdateColor();
    if (TabsTC->TabIndex() < 0) TabsTC->SetTabIndex(TabsTC->Tabs().Count() - 1);
    else if (TabsTC->TabIndex() == Index) ShowPage(true);
    UpdateTabsVisible();
}

bool TStickForm::RichViewEditModified() const {
    return RichViewEdit->Modified();
}

// Returns true when the stored stream was read or there was none, and false when a stream exists
// but could not be read. Fewer than two bytes count as no stream.
bool TStickForm::LoadPageContent(TNoteTab& Tab) {
    const QByteArray& data = Tab.FormatedText().Data();
    if (data.size() >= 2) {
        // Both formats can sit in the same field, so the leading bytes decide which reader gets
        // them.
        const bool ok = data.startsWith("{\\rtf1") ? RichViewEdit->LoadRTF(data) : RichViewEdit->LoadNative(data);
        if (ok) return true;
        // Shown as its plain text; the stored stream stays until the page changes.
        LogDiagnosticLine(QStringLiteral("Sticky"),
                          QStringLiteral("Page %1: its stored text could not be read; shown as plain text")
                              .arg(Tab.idItem()));
    }
    // Starts from fresh content, so nothing of a failed read remains, and gives its first text
    // style the notes' default font before the plain text is loaded into it.
    TRVContent plain;
    if (!plain.Style.TextStyles.empty()) SetNotesDefaultFont(plain.Style.TextStyles[0]);
    RichViewEdit->RVData().FromContent(std::move(plain));
    if (!Tab.Text().isEmpty()) RichViewEdit->LoadText(Tab.Text());
    return data.size() < 2;
}

// Replaces the editor's content with the page at the strip's index and resets everything tied to
// the old one. It does not save, so a caller that wants to keep edits runs SaveTab first.
void TStickForm::ShowPage(bool Reload) {
    Q_UNUSED(Reload);
    RichViewEdit->ResetForNote();
    // Emptied before the index is checked, so without a valid page the editor ends up blank
    // instead of showing the former text.
    RichViewEdit->RVData().FromContent(TRVContent());
    const int i = TabsTC->TabIndex();
    if (FNote && i >= 0 && i < FNote->Tabs().Count()) {
        TNoteTab& tab = *FNote->Tabs().Get(i);
        LoadPageContent(tab);
        RefreshCheckBoxes(RichViewEdit, true, false, nullptr, false);
        // Without this, Undo could step back through the loading itself or into the text of
        // another page.
        RichViewEdit->document()->clearUndoRedoStacks();
        // The count includes the closing paragraph mark, so an empty document has 1 and length 0.
        // On a page of 10 characters a stored position of 40 becomes 10, and a negative one
        // becomes 0.
        const int length = RichViewEdit->document()->characterCount() - 1;
        const int caret = std::clamp(tab.CarPos() < 0 ? 0 : int(tab.CarPos()), 0, std::max(0, length));
        RichViewEdit->SetSelection(caret, caret);
        RichViewEdit->ensureCursorVisible();
        RichViewEdit->setReadOnly(tab.GetReadOnly());
    }
    FLinkWatch->Clear();
    CollectLinks(RichViewEdit, FLinkWatch.get());
    if (TRichEditFrame::NotesLiveSpelling()) RichViewEdit->RestartLiveSpelling();
    if (FNote) UpdateColor();
    // Comes after loading, check box refresh and coloring, any of which could mark the text as
    // modified; SaveTab would then rewrite a page nobody edited.
    RichViewEdit->SetModified(false);
    // The starting point for EditorChanged, so the first keystroke is compared with this page and
    // not the last one.
    FLastCharCount = RichViewEdit->document()->characterCount();
}

void TStickForm::TabsTCChange() {
    ShowPage(false);
}

// Returning false refuses the switch. Otherwise the page is saved first, while the index still
// points to it.
bool TStickForm::TabsTCChanging() {
    if (!FAllowTabDrag) return false;
    SaveTab(false);
    return true;
}

// Writes the editor back to the page at the strip's index. Text and formatting go only when
// modified, but the caret position is stored on every call.
void TStickForm::SaveTab(bool InTransaction) {
    if (!FNote) return;
    const int i = TabsTC->TabIndex();
    if (i < 0 || i >= FNote->Tabs().Count()) return;
    TNoteTab& tab = *FNote->Tabs().Get(i);
    int anchor = 0, caret = 0;
    RichViewEdit->GetSelection(anchor, caret);
    if (RichViewEdit->Modified()) {
        // Dropping the unused styles rebuilds the document: the selection
        // is put back afterwards.
        RichViewEdit->RVData().DeleteUnusedStyles();
        RichViewEdit->SetSelection(anchor, caret);
        // Through "|", so the page counts as changed even when only the
        // formatting changed.
        tab.SetText(QStringLiteral("|"));
        tab.SetText(RichViewEdit->SaveText());
        // Pages are written as RTF whatever they were read from, so a page loaded through
        // LoadNative changes format at its first edited save.
        const QByteArray rtf = RichViewEdit->SaveRTF();
        tab.FormatedText().Clear();
        tab.FormatedText().Write(rtf.constData(), rtf.size());
        RichViewEdit->SetModified(false);
    }
    // Keeps the lower end of a selection: anchor 12 and caret 5 store 5, and ShowPage later puts a
    // plain caret there.
    tab.SetCarPos(std::min(anchor, caret));
    tab.Store(InTransaction);
}

// Adding depends on the note's access, while renaming, coloring and deleting depend on the page's.
// Deleting also needs a second tab, so a note keeps at least one page.
void TStickForm::TabPMPopup() {
    const int i = TabsTC->TabIndex();
    TNoteTab* tab = FNote && i >= 0 && i < FNote->Tabs().Count() ? FNote->Tabs().Get(i) : nullptr;
    const bool pageWritable = tab && !tab->GetReadOnly();
    TabAddMI->setEnabled(FNote && !FNote->GetReadOnly());
    TabRenameMI->setEnabled(pageWritable);
    TabColorMI->setEnabled(pageWritable);
    TabDeleteMI->setEnabled(pageWritable && TabsTC->Tabs().Count() >= 2);
}

void TStickForm::TabAddMIClick() {
    if (!FNote || FNote->GetReadOnly()) return;
    // Has to come first, because the switch further down runs with OnChanging detached and saves
    // nothing.
    SaveTab(false);
    TNoteTab* page = FNote->Tabs().AddNew();
    // The new page takes over the note's access before its first store.
    page->SetAccess(FNote->Access());
    page->Store(false);
    TVexaTabCollectionItem* item = TabsTC->Tabs().Add();
    item->SetCaption(page->Name());
    // The old page is saved already. Detaching the handler also keeps TabsTCChanging from refusing
    // the switch when FAllowTabDrag is off.
    const auto change = TabsTC->OnChanging;
    TabsTC->OnChanging = nullptr;
    TabsTC->SetTabIndex(TabsTC->Tabs().Count() - 1);
    TabsTC->OnChanging = change;
    ShowPage(false);
    UpdateTabsVisible();
    if (RichViewEdit->isVisible()) RichViewEdit->setFocus();
}

void TStickForm::TabDeleteMIClick(bool Shift) {
    if (!FNote) return;
    const int i = TabsTC->TabIndex();
    if (i < 0 || i >= FNote->Tabs().Count()) return;
    // Brings the page up to date before the question, so it is stored whether or not the user
    // agrees.
    SaveTab(false);
    TNoteTab* tab = FNote->Tabs().Get(i);
    if (tab->GetReadOnly() || FNote->Tabs().Count() < 2) return;
    // A page holding nothing but white space goes without a question.
    if (!RichViewEdit->SaveText().trimmed().isEmpty() && !StickAskDelete(GetLangStr(422), GetLangStr(82))) return;
    FNote->Tabs().DeleteItem(tab, !Shift, false);
    TabsTC->Tabs().Delete(i);
    // The editor still shows the deleted page, and a save now would put its text into the page
    // that moved into its place.
    const auto change = TabsTC->OnChanging;
    TabsTC->OnChanging = nullptr;
    // The page that moved up takes over. Of three pages, deleting index 0 shows 0 again, while
    // deleting index 2 shows 1.
    TabsTC->SetTabIndex(std::min(i, TabsTC->Tabs().Count() - 1));
    TabsTC->OnChanging = change;
    ShowPage(false);
    UpdateTabsVisible();
}

void TStickForm::TabRenameDone(const QString& Caption) {
    const int i = TabsTC->TabIndex();
    if (!FNote || i < 0 || i >= FNote->Tabs().Count()) return;
    TNoteTab* tab = FNote->Tabs().Get(i);
    tab->SetName(Caption);
    tab->Store(false);
}

void TStickForm::SetTabColor(qint32 Color) {
    const int i = TabsTC->TabIndex();
    if (!FNote || i < 0 || i >= FNote->Tabs().Count()) return;
    TNoteTab* tab = FNote->Tabs().Get(i);
    tab->SetColor(Color);
    tab->Store(false);
    UpdateColor();
}

// Uses the page's own color if it has one, else the note's, else the window color. Brightness
// below 0.5 gets white text, and exactly 0.5 gets black.
QColor TStickForm::TabTextColor(int Index) const {
    TColor c = FNote ? FNote->Color() : clWindow;
    if (FNote && Index >= 0 && Index < FNote->Tabs().Count() && FNote->Tabs().Get(Index)->Color() != NoteTabNoColor)
        c = FNote->Tabs().Get(Index)->Color();
    return ColorBrightness(c) < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}

// Follows a move the strip has already made. Neighbor swaps carry the page along and keep the
// others in order: moving A in A B C from 0 to 2 gives B A C, then B C A.
void TStickForm::TabsTCTabOrderChange(int OldIndex, int NewIndex) {
    if (!FNote) return;
    TNoteTabList& tabs = FNote->Tabs();
    if (OldIndex < 0 || OldIndex >= tabs.Count() || NewIndex < 0 || NewIndex >= tabs.Count()) return;
    if (OldIndex < NewIndex)
        for (int j = OldIndex; j < NewIndex; ++j) tabs.Exchange(j, j + 1);
    else
        for (int j = OldIndex; j > NewIndex; --j) tabs.Exchange(j, j - 1);
    // Pages from the new place onward are numbered on from the one before it: if that has 5, the
    // moved page gets 6 and the next 7. At the front, numbering restarts at 1.
    int next = NewIndex == 0 ? 1 : tabs.Get(NewIndex - 1)->Index() + 1;
    for (qsizetype j = NewIndex; j < tabs.Count(); ++j) tabs.Get(j)->SetIndex(next++);
    tabs.Store(false);
    if (TabsTC->TabIndex() != NewIndex) TabsTC->SetTabIndex(NewIndex);
}

QLineEdit* TStickForm::PageRenameField() const {
    return TabsTC->TabEditControl();
}

QWidget* TStickForm::TabStrip() const {
    return TabsTC;
}

QRect TStickForm::TabRect(int Index) const {
    return TabsTC->TabClientRect(Index);
}

bool TStickForm::TabDropMarkerShown() const {
    return TabsTC->DragIndicatorPos() >= 0;
}

void TStickForm::CopyTab() {
    if (!FNote || FNote->GetReadOnly()) return;
    const int i = TabsTC->TabIndex();
    if (i < 0 || i >= FNote->Tabs().Count()) return;
    // Typing not yet stored would otherwise be missing from the copy, which is made from the page
    // and not from the editor.
    SaveTab(false);
    TNoteTab* source = FNote->Tabs().Get(i);
    TNoteTab* copy = FNote->Tabs().AddNew();
    // Kept across Assign so the copy holds the place AddNew gave it and does not share the
    // source's.
    const qint32 index = copy->Index();
    copy->Assign(*source, false);
    copy->SetIndex(index);
    copy->Store(false);
    TabsTC->Tabs().Add()->SetCaption(copy->Name());
    const auto change = TabsTC->OnChanging;
    TabsTC->OnChanging = nullptr;
    TabsTC->SetTabIndex(TabsTC->Tabs().Count() - 1);
    TabsTC->OnChanging = change;
    ShowPage(false);
    UpdateTabsVisible();
}

// Shows scroll bars only while the editor has the focus and its text does not fit. Changing
// policies and margins can cause another layout, so FLayoutBusy turns away nested calls.
void TStickForm::UpdateEditorLayout() {
    if (FLayoutBusy || !RichViewEdit) return;
    FLayoutBusy = true;
    QScrollBar* vbar = RichViewEdit->verticalScrollBar();
    QScrollBar* hbar = RichViewEdit->horizontalScrollBar();
    const int vpos = vbar->value(), hpos = hbar->value();
    const bool focused = RichViewEdit->hasFocus();
    QTextDocument* doc = RichViewEdit->document();
    const QSize client = RichViewEdit->viewport()->size();
    const bool needV = focused && client.height() < doc->size().height() + 2;
    // A horizontal bar appears only together with the vertical one, and the text must be wider
    // than the viewport by more than a bar's width.
    const bool needH = focused && needV &&
                       doc->size().width() > client.width() + RichViewEdit->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    RichViewEdit->setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    RichViewEdit->setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Without a bar its room stays as margin, so the text does not move.
    const int vw = vbar->sizeHint().width(), hh = hbar->sizeHint().height();
    // With a bar 17 wide, the right margin is 20 without it and 3 with it, which adds up to the
    // same text width.
    RichViewEdit->SetMargins(8, 4, needV ? 3 : vw + 3, needH ? 3 : hh + 3);
    // Put back last, since the new policies and margins can move the scroll positions.
    vbar->setValue(vpos);
    hbar->setValue(hpos);
    FLayoutBusy = false;
}

// The size is compared with the preceding call, so single keystrokes skip the layout while a paste
// or cut of six characters or more runs it. A count of 1 is an empty document.
void TStickForm::EditorChanged() {
    const int count = RichViewEdit->document()->characterCount();
    if (count <= 1 || std::abs(count - FLastCharCount) >= 6) UpdateEditorLayout();
    FLastCharCount = count;
}

// A null NewFocus, as when the focus leaves the application, does save. Exceptions end here in the
// log because this runs inside a Qt event handler, which they must not leave.
void TStickForm::EditorLostFocus(QWidget* NewFocus) {
    if (NewFocus && (NewFocus == Panel1 || RichViewEdit->isAncestorOf(NewFocus))) return;
    try {
        SaveState();
    } catch (const std::exception& e) {
        LogDiagnosticLine(QStringLiteral("Sticky"),
                          QStringLiteral("A sticky note could not be saved: %1").arg(QString::fromUtf8(e.what())));
    }
}
