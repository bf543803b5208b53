// The commands of the note's page strip: rename, add, delete (to the trash
// or for good), colour, read-only flag, reordering and mailing a page. Each
// command that changes a page stores what it changed at once, in a
// transaction of its own.

#include "modules/editor/RichEditFrame.h"

#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "core/settings/Diagnostics.h"
#include "modules/editor/OpenEditors.h"
#include "modules/editor/TabStripDrag.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/shell/ProgramShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>

namespace {

// The page name column's length.
constexpr int TabCommandsMaxName = 100;

} // namespace

// The menu shows its entries in the order of these calls. Item writes each new action into the
// member passed by reference, so the connects at the end have to come after the entries exist. The
// colour and status submenus start empty: their contents depend on the selected page and are
// filled when a menu is about to show.
void TRichEditFrame::SetupTabCommands() {
    auto Item = [this](QAction*& A, const char* Name, int Text) {
        A = TabPM->addAction(GetLangStr(Text));
        A->setObjectName(QString::fromLatin1(Name));
        TMenuItemData D;
        // The tag is the negated text number, for example -421 for the rename entry.
        D.Tag = -Text;
        SetMenuItemData(A, D);
        return A;
    };
    Item(TabRenameMI, "TabRenameMI", 421);
    TabPM->setDefaultAction(TabRenameMI);
    Item(TabDeleteMI, "TabDeleteMI", 415);
    TabColorMI = TabPM->addMenu(GetLangStr(2001));
    TabColorMI->menuAction()->setObjectName(QStringLiteral("TabColorMI"));
    Item(TabCutMI, "TabCutMI", 113);
    Item(TabCopyMI, "TabCopyMI", 114);
    Item(TabCopyLink, "TabCopyLink", 118);
    Item(TabPasteMI, "TabPasteMI", 115);
    Item(TabSendMailMI, "TabSendMailMI", 204);
    Item(ConvertToNoteMI, "ConvertToNoteMI", 1999);
    TabStatusMI = TabPM->addMenu(GetLangStr(242));
    TabStatusMI->menuAction()->setObjectName(QStringLiteral("TabStatusMI"));
    Item(ReadOnlyMI, "ReadOnlyMI", 3456);
    ReadOnlyMI->setCheckable(true);
    QObject::connect(TabPM, &QMenu::aboutToShow, this, [this] { TabPMPopup(); });
    QObject::connect(TabColorMI, &QMenu::aboutToShow, this, [this] { TabColorMIPopup(); });
    QObject::connect(TabRenameMI, &QAction::triggered, this, [this] { TabRenameMIClick(); });
    QObject::connect(TabDeleteMI, &QAction::triggered, this, [this] { TabDeleteMIClick(); });
    QObject::connect(ReadOnlyMI, &QAction::triggered, this, [this] { ReadOnlyMIClick(); });
    QObject::connect(TabPasteMI, &QAction::triggered, this, [this] { TabPasteMIClick(); });
    QObject::connect(TabSendMailMI, &QAction::triggered, this, [this] { TabSendMailMIClick(); });
    InstallTabStripDrag(this);
}

// Runs each time the menu is about to open and sets the entries from the page selected at that
// moment. Without a note or a page it leaves them as they were.
void TRichEditFrame::TabPMPopup() {
    TNoteTab* Current = CurrentTab();
    if (!FNote || !Current) return;
    // Under a search filter the strip shows only some pages: the database counts.
    qint64 Count = FNote->Tabs().Count();
    if (!FTextToFind.isEmpty())
        Count = FNote->DB().ReadFieldAsInt64(
            QStringLiteral("select count(idNoteTab) from NoteTabEditView where idNote=:P0"), FNote->idItem());
    const bool RO = Current->GetReadOnly();
    TabRenameMI->setEnabled(!RO);
    TabColorMI->setEnabled(!RO);
    // Delete and cut both take the page away, so they need a second page to remain: with Count 1
    // they are disabled, with 2 they are available unless the page is read-only.
    TabDeleteMI->setEnabled(!RO && Count > 1);
    TabCutMI->setEnabled(!RO && Count > 1);
    const QMimeData* M = QGuiApplication::clipboard()->mimeData();
    // Either kind of clipboard content enables paste: copied pages, or anything the editor itself
    // can take. TabPasteMIClick makes the same distinction when the command runs.
    TabPasteMI->setEnabled(!RO && M &&
                           (M->hasFormat(QStringLiteral("application/x-vexa-note")) || RichViewEdit->canPaste()));
    TabStatusMI->menuAction()->setVisible(!RO);
    if (!RO)
        FillStatusMenu(TabStatusMI, Current, true, [this](QAction* Item) { TabStatusMIClick(Item); });
    // The tick is set from the page on each opening, because the entry is checkable and one menu
    // serves all pages of the strip.
    ReadOnlyMI->setChecked(RO);
}

// Only starts the in-place edit of the tab's caption. The name is stored later, when
// TabsTCTabEditDone receives the finished caption.
void TRichEditFrame::TabRenameMIClick() {
    TNoteTab* Current = CurrentTab();
    if (!Current || Current->GetReadOnly()) return;
    EditStripTab(StripIndex());
}

// The hit test uses a fixed x of 10 and takes only y from the pointer, so a click beside a caption
// still counts for the tab in that row.
void TRichEditFrame::TabsTCMouseUp(Qt::MouseButton Button, const QPoint& P, const QPoint& Global) {
    // Only over a tab: the empty area below the last row opens nothing.
    if (Button != Qt::RightButton || StripTabAt(QPoint(10, P.y())) < 0) return;
    TabPM->popup(Global);
}

void TRichEditFrame::TabsTCTabEditDone(const QString& Caption) {
    TNoteTab* Current = CurrentTab();
    if (!Current) return;
    // The name column holds 100 characters: a longer name is cut, never refused.
    Current->SetName(Caption.left(TabCommandsMaxName));
    Current->Store(false);
    UpdateStripTab(StripIndex());
}

// The page on screen is saved before the list grows and the selection moves, so its unsaved text
// is not left behind in the editor. The new page takes over the note's access and starts writable.
void TRichEditFrame::TabAddMIClick() {
    if (!FNote || FNote->GetReadOnly()) return;
    SaveTab(false);
    TNoteTab* New = FNote->Tabs().AddNew();
    New->SetAccess(FNote->Access());
    New->SetStatusReadOnly(false);
    New->Store(false);
    // The strip is rebuilt with the old selection first, and then the selection moves to the last
    // place, where the added page is expected. With three pages before, that is index 3.
    FillStrip(StripIndex());
    SetStripIndex(int(FNote->Tabs().Count()) - 1);
    UpdateReadOnly();
    // A disabled editor is not given the focus, so UpdateReadOnly has to run before this test.
    if (RichViewEdit->isEnabled()) RichViewEdit->setFocus();
}

// Tells TabDelete whether to ask before deleting. A table brings text blocks of its own, so the
// block count already finds it, even with empty cells. An empty document still has one block.
bool TRichEditFrame::PageHasContent() const {
    const QTextDocument* D = RichViewEdit->document();
    if (D->blockCount() > 1) return true;
    // A block's length includes its paragraph separator, so an empty paragraph has length 1 and a
    // single typed letter gives 2. A lone paragraph marked IsLine counts as content as well.
    const QTextBlock B = D->firstBlock();
    // Pictures and other objects count as content, not only text.
    return B.length() > 1 || B.text().contains(QChar::ObjectReplacementCharacter) ||
           TRVDocument::ParaOfBlock(B).IsLine;
}

void TRichEditFrame::TabDeleteMIClick() {
    // Shift held down means deletion for good, without it the page goes to the trash. The keyboard
    // is queried directly, so the state at this moment counts and not the one of the last event
    // handled.
    TabDelete(!(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier));
}

// Saves the page, asks if it has content, deletes it and selects a neighbour. Any answer but Yes
// leaves before the shared flag is touched, with the page saved but still there.
void TRichEditFrame::TabDelete(bool ToTrash) {
    TNoteTab* Current = CurrentTab();
    if (!FNote || !Current) return;
    SaveTab(false);
    // A page with any content asks first, pictures and tables without text too.
    if (PageHasContent() &&
        ShowMessageBoxOwned(this, GetLangStr(422), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The former value is kept and put back on both ways out, so a call made while the flag is
    // already set does not clear it too early. After an exception the flag is restored, but
    // RunPendingRefresh is not reached.
    const bool WasRefreshing = OpenEditors::Refreshing;
    OpenEditors::Refreshing = true;
    try {
        const int Index = StripIndex();
        FNote->Tabs().DeleteItem(Current, ToTrash, false);
        // The index stays on the page that moves up into the gap, or steps back when the last page
        // went. With three pages, deleting index 2 leaves two, and min(2, 1) selects 1; deleting
        // index 0 selects 0 again.
        FillStrip(std::min(Index, int(FNote->Tabs().Count()) - 1));
        SetStripIndex(std::min(Index, int(FNote->Tabs().Count()) - 1));
        UpdateReadOnly();
        if (!FTextToFind.isEmpty()) FNote->Store(false);
    } catch (...) {
        OpenEditors::Refreshing = WasRefreshing;
        throw;
    }
    OpenEditors::Refreshing = WasRefreshing;
    RunPendingRefresh();
}

// The submenu is emptied and filled on each opening, so the marked colour is that of the current
// page. A page without a colour holds NoteTabNoColor, which the menu knows as clNone; SetTabColor
// translates it back.
void TRichEditFrame::TabColorMIPopup() {
    TNoteTab* Current = CurrentTab();
    TabColorMI->clear();
    if (!Current) return;
    FillColorMenu(
        TabColorMI, [this](QAction* Item) { SetTabColor(TColor(MenuItemData(Item).Tag)); }, clNone,
        Current->Color() == NoteTabNoColor ? clNone : Current->Color(), GetLangStr(2001));
}

void TRichEditFrame::SetTabColor(TColor Color) {
    TNoteTab* Current = CurrentTab();
    if (!Current) return;
    // The value -1 is a request for the dialog and never reaches the page: it is replaced by the
    // page's colour first, and a dialog that returns false ends the command with nothing stored.
    if (Color == -1) {
        // "More colours": the colour dialog, starting at the page's colour.
        Color = Current->Color() == NoteTabNoColor ? clNone : Current->Color();
        if (!ExecuteColorDialog(this, Color)) return;
    }
    Current->SetColor(Color == clNone ? NoteTabNoColor : Color);
    Current->Store(false);
    UpdateStripTab(StripIndex());
}

void TRichEditFrame::ReadOnlyMIClick() {
    TNoteTab* Current = CurrentTab();
    if (!Current) return;
    // The new state comes from the page's own status flag and not from the menu's tick.
    // UpdateReadOnly follows the store so that the editor takes on the changed state.
    Current->SetStatusReadOnly(!Current->GetStatusReadOnly());
    Current->Store(false);
    UpdateStripTab(StripIndex());
    UpdateReadOnly();
}

// Pages on the clipboard are appended to this note as new pages; any other content goes to the
// editor's normal paste. The note is stored first in both cases.
void TRichEditFrame::TabPasteMIClick() {
    if (!FNote) return;
    Store();
    const QMimeData* M = QGuiApplication::clipboard()->mimeData();
    const QString Mime = QStringLiteral("application/x-vexa-note");
    if (!M || !M->hasFormat(Mime)) {
        PasteExecute();
        return;
    }
    TMemoryStream Stream(M->data(Mime));
    // The clipboard data is read into a list of its own, so a read that throws halfway has not yet
    // added anything to the open note.
    TNoteList Pasted(FNote->DB());
    try {
        Pasted.LoadFromStream(Stream);
    } catch (const std::exception& E) {
        // Damaged data of another program changes nothing.
        qWarning("Paste of note pages: the clipboard data could not be read (%s)", E.what());
        return;
    }
    TNoteTab* Last = nullptr;
    for (qsizetype n = 0; n < Pasted.Count(); ++n) {
        // The clipboard may hold several notes with several pages each. Their pages are appended
        // in reading order, and Last ends up as the final one, which is selected afterwards.
        TNoteTabList& From = Pasted.Get(n)->Tabs();
        for (qsizetype t = 0; t < From.Count(); ++t) {
            TNoteTab* Source = From.Get(t);
            // The content, not the identity: the new page keeps its own id and place.
            TNoteTab* New = FNote->Tabs().AddNew();
            New->SetName(Source->Name().left(TabCommandsMaxName));
            New->SetText(Source->Text());
            // The stream is emptied before writing, so the page holds the source's formatted text
            // and nothing else.
            New->FormatedText().Clear();
            New->FormatedText().Write(Source->FormatedText().Data().constData(), Source->FormatedText().Data().size());
            New->SetColor(Source->Color());
            New->SetBackColor(Source->BackColor());
            New->SetResizedImages(Source->ResizedImages());
            Last = New;
        }
    }
    // Data that held no pages leaves the note and its strip as they are.
    if (!Last) return;
    // Pages are stored before the note that names one of them as selected, and the strip is
    // reloaded last, when both are in the database.
    for (qsizetype i = 0; i < FNote->Tabs().Count(); ++i) FNote->Tabs().Get(i)->Store(false);
    FNote->SetSelectedTab(Last->idItem());
    FNote->Store(false);
    ReloadTabList();
}

// Drags that did not start in this strip are refused, with the marker hidden.
bool TRichEditFrame::TabsTCDragOver(bool FromStrip, int Target, bool Ctrl, int& Marker) const {
    Marker = -1;
    return FromStrip && TabStripDragAccepts(StripIndex(), Target, Ctrl, Marker);
}

// Appends a copy of the current page and selects it. A drop without Ctrl is a move and reaches
// TabsTCTabOrderChange instead. Saving first makes the copy contain what is on screen.
void TRichEditFrame::TabsTCDragDrop(bool Ctrl) {
    TNoteTab* Current = CurrentTab();
    if (!Ctrl || !FNote || !Current) return;
    SaveTab(false);
    TNoteTab* New = FNote->Tabs().AddNew();
    New->SetName(Current->Name());
    New->SetText(Current->Text());
    New->FormatedText().Clear();
    New->FormatedText().Write(Current->FormatedText().Data().constData(), Current->FormatedText().Data().size());
    New->SetColor(Current->Color());
    New->SetBackColor(Current->BackColor());
    New->SetResizedImages(Current->ResizedImages());
    New->Store(false);
    FillStrip(StripIndex());
    SetStripIndex(int(FNote->Tabs().Count()) - 1);
}

// Both indexes are places in the list, counted from 0. A value out of range is ignored, since the
// exchanges below would otherwise reach past the list.
void TRichEditFrame::TabsTCTabOrderChange(int OldIndex, int NewIndex) {
    if (!FNote) return;
    TNoteTabList& Tabs = FNote->Tabs();
    const int N = int(Tabs.Count());
    if (OldIndex < 0 || OldIndex >= N || NewIndex < 0 || NewIndex >= N) return;
    // Neighbours are exchanged step by step, so the pages in between keep their order. Moving 1 to
    // 3 in A B C D gives A C B D, then A C D B. One of the two loops runs, or neither when the
    // indexes are equal.
    for (int i = OldIndex; i < NewIndex; ++i) Tabs.Exchange(i, i + 1);
    for (int i = OldIndex; i > NewIndex; --i) Tabs.Exchange(i, i - 1);
    FillStrip(NewIndex);
    // Numbering continues from the page before the new place. If that page has index 4, the moved
    // page gets 5 and the following ones 6, 7 and so on; at the front the numbers start at 1.
    const int Base = NewIndex == 0 ? 0 : Tabs.Get(NewIndex - 1)->Index();
    for (int p = NewIndex; p < N; ++p) Tabs.Get(p)->SetIndex(Base + p - NewIndex + 1);
    for (int p = 0; p < N; ++p) Tabs.Get(p)->Store(false);
}

void TRichEditFrame::TabStatusMIClick(QAction* Sender) {
    TNoteTab* Current = CurrentTab();
    if (!FNote || !Current || !Sender) return;
    // Mask starts with the page's present access, so the user dialog opens on it. If that dialog
    // is cancelled, nothing has been stored yet.
    TItemStatus New = isPublic;
    qint64 Mask = qint64(Current->Access());
    // The entry for choosing users is the fourth, captioned with text 3464.
    const QString Choose = GetLangStr(3464);
    if ((!Choose.isEmpty() && Sender->text() == Choose) || MenuItemData(Sender).Tag == 3) {
        if (!SelectUsers(this, Mask)) return;
        UIValues::Sharing::LastSharedMask = Mask;
        New = isCustom;
    } else {
        // The place in the submenu decides: the second entry is private, any other that gets here
        // is public.
        const int Index = int(TabStatusMI->actions().indexOf(Sender));
        New = Index == 1 ? isPrivate : isPublic;
    }
    // The page is fetched again after storing, because the pointer from before may no longer be
    // the current page. The old status is read from this one, ahead of the change.
    Store();
    Current = CurrentTab();
    if (!Current) return;
    const TItemStatus Old = Current->GetStatus();
    if (New == isCustom)
        Current->SetAccess(quint64(Mask));
    else
        Current->SetStatus(New);
    Current->SetModified(true);
    Store();
    Current->Store(false);
    if (New == isPublic) {
        if (FOnNoteStatusChanged) FOnNoteStatusChanged(FNote);
        // The note's pages that are not public are stored again with it.
        for (qsizetype i = 0; i < FNote->Tabs().Count(); ++i) {
            TNoteTab* Tab = FNote->Tabs().Get(i);
            if (Tab == Current || Tab->GetStatus() == isPublic) continue;
            Tab->SetModified(true);
            Tab->Store(false);
        }
    }
    // Only a change from public to something else reloads the whole strip. Private to public, for
    // example, redraws just the one tab.
    if (Old != isPublic || New == isPublic)
        UpdateStripTab(StripIndex());
    else
        ReloadTabList();
}

// One hook serves all frames of the program. It is returned by reference so that a builder can be
// assigned to it; while it is empty, TabSendMailMIClick sends the editor's plain text.
TRichEditFrame::TMailBodyBuilder& TRichEditFrame::MailBodyHook() {
    static TMailBodyBuilder Hook;
    return Hook;
}

void TRichEditFrame::TabSendMailMIClick() {
    TNoteTab* Current = CurrentTab();
    if (!FNote || !Current) return;
    // The body is built from the stored page, so what is on screen goes first.
    SaveTab(false);
    Current = CurrentTab();
    if (!Current) return;
    QString Subject = FNote->Title();
    // The page name is added only where it tells pages apart: page "May" of the note "Plans" gives
    // "Plans - May", while a note with a single page gives "Plans".
    if (FNote->Tabs().Count() > 1 && !Current->Name().isEmpty()) Subject += QStringLiteral(" - ") + Current->Name();
    TDB& DB = FNote->DB();
    // Only the composer takes a formatted body; a mailto URL carries text.
    const bool AsHTML = HasMailAccount(DB, false);
    TAttachmentList Attachments(DB, 0);
    QString Body;
    if (const TMailBodyBuilder& Build = MailBodyHook())
        Body = Build(QString::number(FNote->idItem()), QString::number(Current->idItem()), AsHTML, Attachments);
    else
        Body = RichViewEdit->SaveText();
    if (IProgramShell* Program = ShellInterface<IProgramShell>()) {
        // With a shell present its answer is final: a failure is logged and ComposeMail is not
        // tried. ComposeMail, used without a shell, gets no attachments.
        if (!Program->SendMailMessage(Subject, Body, &Attachments))
            LogDiagnosticLine(QStringLiteral("Mail"), QStringLiteral("The page was not handed to a mail program"));
        return;
    }
    ComposeMail(Subject, Body, QString());
}
