// Links and anchors of note text: finding the link at the caret, following
// a link, inserting, removing and copying links, copying the links of pages
// and anchors, keeping a link's target in step with its text, the marks
// of missing local files and the items that link to an anchor.

#include "modules/editor/RichEditFrame.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/dialogs/HyperlinkDlg.h"
#include "modules/editor/DocAnchors.h"
#include "modules/editor/RVNoteEditorHooks.h"

#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Trash.h"
#include "core/db/DB.h"
#include "core/utils/ItemID.h"
#include "core/utils/ShellServices.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkPaths.h"
#include "core/utils/LinkWatch.h"
#include "core/utils/URLDetection.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// A link is told by the Jump flag of its text style, not by its Tag, so a link with no stored
// target still counts; FollowLink then looks for an address in its text.
bool RichEditLinksIsLink(TRichViewEdit* E, const TRVItem& Item) {
    if (Item.Kind != rvikText) return false;
    const TRVStyle& S = E->Style();
    return S.TextStyles[size_t(S.ValidTextNo(Item.StyleNo))].Jump;
}

// Reads through a cursor of its own, so the user's caret and selection stay where they are.
QString RichEditLinksItemText(TRichViewEdit* E, const TRVItem& Item) {
    QTextCursor C(E->document());
    C.setPosition(Item.Position);
    C.setPosition(Item.Position + Item.Length, QTextCursor::KeepAnchor);
    return C.selectedText();
}

// The address a text holds: the whole text, or its first word that is one.
QString RichEditLinksAddressIn(const QString& Text) {
    // Text without an inner space is normalized whole, with no test that it is an address. Text
    // with spaces is searched word by word, and an empty result tells FollowLink that there is
    // nowhere to go.
    const QString T = Text.trimmed();
    if (!T.contains(u' ')) return NormalizeURL(T, false);
    for (const QString& W : T.split(u' ', Qt::SkipEmptyParts))
        if (IsURL(W, false) || IsPlainEmail(W)) return NormalizeURL(W, false);
    return QString();
}

// Unlike RichEditLinksItemText, this moves the editor's own selection. GetSelectedLink and
// FollowLink depend on that, because their later steps work on the selected text.
void RichEditLinksSelect(TRichViewEdit* E, const TRVItem& Item) {
    QTextCursor C = E->textCursor();
    C.setPosition(Item.Position);
    C.setPosition(Item.Position + Item.Length, QTextCursor::KeepAnchor);
    E->setTextCursor(C);
}

// Follows links on a release with Ctrl or Alt held or of the middle button.
class TRichEditLinksFilter : public QObject {
public:
    // The frame is the filter's parent and deletes it, so nobody else has to.
    explicit TRichEditLinksFilter(TRichEditFrame* Frame) : QObject(Frame), FFrame(Frame) {}

protected:
    // The event is passed on to the base class whatever happened here, so the editor still handles
    // the same press or release itself.
    bool eventFilter(QObject* Watched, QEvent* E) override {
        if (E->type() == QEvent::MouseButtonPress) {
            auto* M = static_cast<QMouseEvent*>(E);
            // Only a press without modifiers can open an anchor's list of references; one with
            // Ctrl or Alt is left for the release below to follow.
            if (M->modifiers() == Qt::NoModifier)
                FFrame->SRichViewEditMouseDown(M->button(), M->position().toPoint());
        }
        if (E->type() == QEvent::MouseButtonRelease) {
            auto* M = static_cast<QMouseEvent*>(E);
            // The middle button follows with no key held, the left one needs Ctrl or Alt, and the
            // right one never follows, even with a key. Link style is not tested: FollowLink also
            // accepts plain text that holds an address.
            if (M->button() != Qt::RightButton &&
                ((M->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || M->button() == Qt::MiddleButton)) {
                TRVItem Item;
                if (FFrame->RichViewEdit->ItemAt(M->position().toPoint(), Item))
                    TRichEditFrame::FollowLink(FFrame->RichViewEdit, Item);
            }
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    TRichEditFrame* FFrame;
};

} // namespace

void TRichEditFrame::SetupLinks() {
    InsHyperlink = new QAction(GetLangStr(470), this);
    InsHyperlink->setObjectName(QStringLiteral("InsHyperlink"));
    addAction(InsHyperlink);
    ActionList1 << InsHyperlink;
    QObject::connect(InsHyperlink, &QAction::triggered, this, [this] { InsHyperlinkBtnClick(); });
    if (InsertLinkMI) QObject::connect(InsertLinkMI, &QAction::triggered, this, [this] { InsHyperlinkBtnClick(); });
    if (RemoveLinkMI) QObject::connect(RemoveLinkMI, &QAction::triggered, this, [this] { RemoveLinkMIClick(); });
    if (CopyLink) QObject::connect(CopyLink, &QAction::triggered, this, [this] { CopyLinkExecute(); });
    // Both names may point to one action. Connecting it twice would run the copy twice for a
    // single click.
    if (CopyLinkMI && CopyLinkMI != CopyLink)
        QObject::connect(CopyLinkMI, &QAction::triggered, this, [this] { CopyLinkExecute(); });
    if (TabCopyLink) QObject::connect(TabCopyLink, &QAction::triggered, this, [this] { TabCopyLinkClick(); });
    if (AnchorMI) QObject::connect(AnchorMI, &QAction::triggered, this, [this] { AnchorMIClick(); });
    // Mouse events of a text edit arrive at its viewport, so the filter sits there and the
    // positions it passes on are viewport coordinates.
    RichViewEdit->viewport()->installEventFilter(new TRichEditLinksFilter(this));
}

// ---- the link at the caret ------------------------------------------------------------

bool TRichEditFrame::GetSelectedLink(TRichViewEdit* Editor, QString& Target) {
    // With no selection, this first selects the link at the caret, and that selection stays in the
    // editor for the caller to work on. The result is true for any non-empty selection, link or
    // not. Target is the tag shared by all text items in it, and is empty when they differ or
    // there are none.
    Target.clear();
    QTextCursor C = Editor->textCursor();
    if (!C.hasSelection()) {
        // The caret's item is the one it stands in or at the end of; at a
        // paragraph's start the first one.
        const int Pos = C.position();
        const QTextBlock B = C.block();
        TRVItem Item, Next;
        // The character before the caret is looked up. For a link at 10 with length 5, a caret at
        // 12 looks at 11 and one at 15 looks at 14, so both find the link.
        const bool InBlock = Pos > B.position() && Editor->ItemAtPosition(Pos - 1, Item);
        if (!InBlock && Editor->ItemAtPosition(Pos, Item)) {
            if (RichEditLinksIsLink(Editor, Item)) RichEditLinksSelect(Editor, Item);
        } else if (InBlock) {
            if (RichEditLinksIsLink(Editor, Item))
                RichEditLinksSelect(Editor, Item);
            else if (Pos == Item.Position + Item.Length && Editor->ItemAtPosition(Pos, Next) && !Next.NewPara &&
                     RichEditLinksIsLink(Editor, Next))
                RichEditLinksSelect(Editor, Next);
        }
        C = Editor->textCursor();
    }
    // No link was found at the caret and nothing was selected before, so there is nothing to
    // report.
    if (!C.hasSelection() || C.selectionStart() == C.selectionEnd()) return false;
    const int From = C.selectionStart(), To = C.selectionEnd();
    bool First = true;
    QTextDocument* Doc = Editor->document();
    for (QTextBlock B = Doc->findBlock(From); B.isValid() && B.position() < To; B = B.next()) {
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
            const QTextFragment F = I.fragment();
            // Fragments that merely touch the selection are left out. With a selection from 5 to
            // 9, a fragment ending at 5 or starting at 9 does not count.
            if (F.position() + F.length() <= From || F.position() >= To) continue;
            TRVItem Item;
            // The first fragment may begin before the selection, so the lookup starts no earlier
            // than From. Pictures and other items that are not text have no say in the target.
            if (!Editor->ItemAtPosition(std::max(F.position(), From), Item) || Item.Kind != rvikText) continue;
            if (First) {
                Target = Item.Tag;
                First = false;
            } else if (Item.Tag != Target) {
                Target.clear();
                return true;
            }
        }
    }
    return true;
}

// ---- following ----------------------------------------------------------------------------

bool TRichEditFrame::IsLocalLinkPath(const QString& Path) {
    // Three forms count as local: a drive letter with a colon, a path starting with two
    // backslashes, and whatever IsFilePath accepts if it has no scheme separator. The size test
    // comes first so that Path[1] is not read from a shorter string.
    return (Path.size() >= 2 && Path[1] == u':' && Path[0].isLetter()) || Path.startsWith(QLatin1String("\\\\")) ||
           (IsFilePath(Path) && !Path.contains(QLatin1String("://")));
}

void TRichEditFrame::FollowLink(TRichViewEdit* Editor, const TRVItem& Item) {
    if (Item.Kind != rvikText) return;
    // The stored target wins over the visible text, so a link can be captioned freely.
    QString Target = Item.Tag;
    if (Target.isEmpty()) Target = RichEditLinksAddressIn(RichEditLinksItemText(Editor, Item));
    if (Target.isEmpty()) return;
    // A local path may carry parameters after a '#' or '?'; they are not
    // part of the file.
    QString Path = Target;
    if (IsLocalLinkPath(Path)) {
        // Only the copy used for the existence test is cut: for C:\a.txt#p2 the disk is asked
        // about C:\a.txt, while the hook gets the whole target. A '#' in first place is not cut,
        // as nothing would remain.
        const qsizetype Cut = Path.indexOf(u'#');
        if (Cut > 0) Path.truncate(Cut);
    }
    // Targets that are not local go straight to the hook without touching the disk.
    if (!IsLocalLinkPath(Path) || QFileInfo::exists(Path) || QDir(Path).exists()) {
        FollowLinkHook()(Target);
        return;
    }
    // The file or folder is missing. Answering yes turns the link into plain text with the same
    // words; any other answer leaves the note unchanged.
    if (ShowMessageBoxOwned(Editor, GetLangStr(2321).replace(QStringLiteral("%s"), Path), GetLangStr(80),
                            MB_YESNO | MB_ICONERROR) != IDYES)
        return;
    RichEditLinksSelect(Editor, Item);
    // The text must be read before the removal, since Item's position and length no longer
    // describe the document afterwards.
    const QString Text = RichEditLinksItemText(Editor, Item);
    // Removal and reinsertion form one group, so a single undo brings the link back.
    Editor->BeginUndoGroup(rvutModifyItem);
    QTextCursor C = Editor->textCursor();
    C.removeSelectedText();
    Editor->setTextCursor(C);
    Editor->SetCurTextStyleNo(GetJumpStyleNo(Editor, false, Item.StyleNo));
    InsertHyperlink(Editor, Text, QString());
    Editor->EndUndoGroup();
}

// ---- inserting, removing and copying ------------------------------------------------------

void TRichEditFrame::InsHyperlinkBtnClick() {
    QString Target;
    // The result is ignored on purpose: with nothing to select, the dialog simply starts empty.
    // The call must precede the reading of the selected text, because it may widen a bare caret to
    // the whole link.
    GetSelectedLink(RichViewEdit, Target);
    QString Text = RichViewEdit->textCursor().selectedText();
    // Qt's selectedText gives paragraph and line separators instead of newlines, so these are
    // tested as well. A selection over several lines offers no caption to the dialog.
    if (Text.contains(u'\r') || Text.contains(u'\n') || Text.contains(QChar::ParagraphSeparator) ||
        Text.contains(QChar::LineSeparator))
        Text.clear();
    // Nothing in the document has been altered up to here, so cancelling needs no undo; a link
    // selected above stays selected.
    if (!ExecuteHyperlinkDialog(this, Text, Target, false)) return;
    RichViewEdit->BeginUndoGroup(rvutInsert);
    QTextCursor C = RichViewEdit->textCursor();
    // The old caption goes only after the dialog is confirmed, and the text returned by the dialog
    // takes its place.
    if (C.hasSelection()) {
        C.removeSelectedText();
        RichViewEdit->setTextCursor(C);
    }
    InsertHyperlink(RichViewEdit, Text, Target);
    RichViewEdit->EndUndoGroup();
}

void TRichEditFrame::RemoveLinkMIClick() {
    QString Target;
    if (!GetSelectedLink(RichViewEdit, Target)) return;
    QTextCursor C = RichViewEdit->textCursor();
    const QString Text = C.selectedText();
    RichViewEdit->BeginUndoGroup(rvutModifyItem);
    // The plain style of the link's own style.
    TRVItem Item;
    // Minus one means no item was found at the start of the selection; the current text style is
    // then left alone. The style number has to be fetched while the link is still in the document.
    int Plain = -1;
    if (RichViewEdit->ItemAtPosition(C.selectionStart(), Item)) Plain = GetJumpStyleNo(RichViewEdit, false, Item.StyleNo);
    C.removeSelectedText();
    RichViewEdit->setTextCursor(C);
    if (Plain >= 0) RichViewEdit->SetCurTextStyleNo(Plain);
    InsertHyperlink(RichViewEdit, Text, QString());
    RichViewEdit->EndUndoGroup();
}

QByteArray TRichEditFrame::VexaLinkRecord(const QString& Text, const QString& Target) {
    // The record is the text followed by the target. Whatever reads this clipboard format depends
    // on that order.
    TMemoryStream S;
    WriteStringToStream(S, Text);
    WriteStringToStream(S, Target);
    return S.Data();
}

void TRichEditFrame::PutLinkOnClipboard(const QString& Text, const QString& Target) {
    // The link record goes first; if it cannot be placed, the plain text is not put there either.
    if (!PutClipboardData(VexaLinkRecord(Text, Target), CF_VexaLink, true)) return;
    SetClipboardText(Target, false);
}

void TRichEditFrame::CopyLinkExecute() {
    const QTextCursor C = RichViewEdit->textCursor();
    TRVItem Item;
    // A selection is judged by its start. At the end of the text there may be no item at the
    // caret, so the one before it is tried. The whole item is copied, even when only part of it is
    // selected.
    const int Pos = C.hasSelection() ? C.selectionStart() : C.position();
    if (!RichViewEdit->ItemAtPosition(Pos, Item) && !(Pos > 0 && RichViewEdit->ItemAtPosition(Pos - 1, Item))) return;
    if (Item.Kind != rvikText) return;
    PutLinkOnClipboard(RichEditLinksItemText(RichViewEdit, Item), Item.Tag);
}

void TRichEditFrame::TabCopyLinkClick() {
    TNoteTab* Tab = CurrentTab();
    if (!FNote || !Tab) return;
    // Note Plan with page May is captioned "Plan (May)", and the page's id is appended to the
    // note's link.
    PutLinkOnClipboard(FNote->Subject() + QStringLiteral(" (") + Tab->Subject() + u')',
                       FNote->GetLink() + u'/' + QString::number(Tab->idItem()));
}

void TRichEditFrame::AnchorMIClick() {
    TNoteTab* Tab = CurrentTab();
    if (!FNote || !Tab || FAnchorItemToCopy < 0) return;
    // The page is fetched again after storing instead of relying on the earlier pointer.
    Store();
    Tab = CurrentTab();
    if (!Tab) return;
    for (const TDocCheckpoint& P : DocCheckpoints(RichViewEdit->document())) {
        if (P.Position != FAnchorItemToCopy) continue;
        bool Ok = false;
        const qint32 Id = P.Tag.toInt(&Ok);
        // Anchors are looked up by number, so a checkpoint whose tag is not an integer copies
        // nothing.
        if (!Ok) return;
        TAnchorList& Anchors = Tab->GetAnchors();
        const qsizetype I = Anchors.IndexOfAnchor(Id);
        QString Link;
        if (I >= 0) Link = Anchors.Get(I)->GetLink();
        // An anchor not in the page's list, or one without a link, gets a composed link: the
        // note's link, then page id and tag, such as /7/3 at its end.
        if (Link.isEmpty()) Link = FNote->GetLink() + u'/' + QString::number(Tab->idItem()) + u'/' + P.Tag;
        PutLinkOnClipboard(P.Name, Link);
        return;
    }
}

QString TRichEditFrame::AnchorPath(qint64 idNote, qint64 idTab, const QString& AnchorTag) {
    // Note 12, page 7 and anchor 3 give /notes/12/7/3. CollectAnchorReferences compares this with
    // the Links table by equality, so the form must match the stored one exactly. Passing all four
    // values in one arg call keeps a percent sign in the tag from being taken for a place marker.
    return QStringLiteral("/%1/%2/%3/%4")
        .arg(QStringLiteral("notes"), QString::number(idNote), QString::number(idTab), AnchorTag);
}

// ---- a link's target follows its text -------------------------------------------------------

bool TRichEditFrame::RichViewEditItemTextEdit(const QString& OldText, const QString& NewText, QString& Tag) {
    // Returns whether the item stays a link and updates Tag when the target must change. A link
    // whose text has been emptied is dropped.
    if (NewText.isEmpty()) {
        Tag.clear();
        return false;
    }
    const QString OldAddress = NormalizeURL(OldText, false);
    // The target follows only if the old text was the target itself, ignoring case, or normalizes
    // to it. A link with a caption of its own keeps its target whatever is typed.
    if (OldText.compare(Tag, Qt::CaseInsensitive) != 0 && OldAddress != Tag) return true;
    auto Address = [](const QString& T) { return IsURL(T, false) || IsPlainEmail(T); };
    if (Address(NewText)) {
        Tag = NormalizeURL(NewText, false);
        return true;
    }
    // The text was an address and no longer is, so the link goes. If the old text was no address
    // either, the link and its tag stay as they were.
    if (Address(OldText)) {
        Tag.clear();
        return false;
    }
    return true;
}

bool TRichEditFrame::ApplyLinkTextEdit(TRichViewEdit* Editor, const TRVItem& Item, const QString& OldText,
                                       const QString& NewText) {
    QString Tag = Item.Tag;
    const bool Keep = RichViewEditItemTextEdit(OldText, NewText, Tag);
    // Nothing to reformat. The false result also spares LinkTextEdited a new pass over the links.
    if (Keep && Tag == Item.Tag) return false;
    QTextCursor W(Editor->document());
    W.setPosition(Item.Position);
    W.setPosition(Item.Position + Item.Length, QTextCursor::KeepAnchor);
    // A kept link retains its style and takes the new tag; a dropped one gets the plain
    // counterpart of its style and an empty tag. The separate cursor leaves the caret where the
    // user is typing.
    const int Style = Keep ? Item.StyleNo : GetJumpStyleNo(Editor, false, Item.StyleNo);
    W.setCharFormat(Editor->RVData().TextFormat(Style, Keep ? Tag : QString()));
    return true;
}

void TRichEditFrame::LinkTextEdited(const TRVItem& Item, const QString& OldText, const QString& NewText) {
    if (ApplyLinkTextEdit(RichViewEdit, Item, OldText, NewText)) RefreshLinkMarks();
}

void TRichEditFrame::RefreshLinkMarks() {
    // Set before the early return, so a refresh requested during loading or without a watcher
    // remains noted as due.
    FLinksStale = true;
    if (FLinksLoading > 0 || !FLinkWatch) return;
    CollectLinks(RichViewEdit, FLinkWatch.get());
    // A pass made while search hits are marked runs again once they go.
    FLinksStale = FMarked;
    RichViewEdit->viewport()->update();
}

// ---- the items that link to an anchor -------------------------------------------------------

std::function<int(QWidget*, const QPoint&, const QStringList&)>& TRichEditFrame::ReferencePopupHook() {
    // One hook shared by all frames, returned by reference so that it can be assigned. While it is
    // empty, SRichViewEditMouseDown shows its own menu; when set, it returns the chosen index or a
    // negative number for none.
    static std::function<int(QWidget*, const QPoint&, const QStringList&)> Hook;
    return Hook;
}

bool TRichEditFrame::CollectAnchorReferences(const QString& AnchorTag) {
    // Clearing comes before the checks, so a failed call does not leave the references of an
    // earlier anchor behind.
    FReferencedIDs.clear();
    FReferencedNames.clear();
    FReferencedTabs.clear();
    FReferencedOwner.clear();
    TNoteTab* Tab = CurrentTab();
    if (!FNote || !Tab) return false;
    TDB* DB = &FNote->DB();
    {
        TSQL& Q = *DB->PrepareReadSQL(QStringLiteral("select idItem from Links where Link=:P0"));
        Q.Params()[0].SetAsUTF8String(AnchorPath(FNote->idItem(), Tab->idItem(), AnchorTag));
        Q.ExecQuery();
        while (!Q.Eof()) {
            const QString Id = QString::number(Q.Fields(0).AsInt64());
            // An item linking to the anchor more than once is listed once.
            if (!FReferencedIDs.contains(Id)) FReferencedIDs << Id;
            Q.Next();
        }
        Q.Close();
    }
    // Pages stand for their note: the note is listed once, the pages keep
    // the index of its entry.
    FReferencedOwner = QList<int>(FReferencedIDs.size(), -1);
    // Counting down lets an entry be removed without skipping the next, and notes appended on the
    // way are not visited. For pages 21 and 22 of note 5, the list 21, 22 becomes 21, 22, 5 and
    // the owners become 2, 2, -1.
    for (qsizetype i = FReferencedIDs.size() - 1; i >= 0; --i) {
        const qint64 Id = FReferencedIDs[i].toLongLong();
        if (ItemTypeOfID(Id) != itNoteTab) continue;
        TAllItemList Rows(*DB);
        Rows.LoadByID(Id, false);
        if (Rows.Count() == 0) {
            FReferencedIDs.removeAt(i);
            FReferencedOwner.removeAt(i);
            continue;
        }
        const QString Note = QString::number(Rows.Get(0)->idParent);
        qsizetype N = FReferencedIDs.indexOf(Note);
        if (N < 0) {
            FReferencedIDs << Note;
            FReferencedOwner << -1;
            N = FReferencedIDs.size() - 1;
        }
        FReferencedOwner[i] = int(N);
    }
    std::vector<std::pair<QString, int>> Names;
    for (qsizetype i = 0; i < FReferencedIDs.size(); ++i) {
        const qint64 Id = FReferencedIDs[i].toLongLong();
        // Pages are represented by their note, and items that can no longer be loaded get no name.
        // There may thus be fewer names than ids, which is why each name carries its index.
        if (ItemTypeOfID(Id) == itNoteTab) continue;
        TAllItemList Rows(*DB);
        Rows.LoadByID(Id, false);
        if (Rows.Count() == 0) continue;
        Names.emplace_back(Rows.Get(0)->Subject, int(i));
    }
    // A stable sort keeps items with equal names in the order they were found.
    std::stable_sort(Names.begin(), Names.end(), [](const auto& A, const auto& B) {
        return A.first.compare(B.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto& [Name, Index] : Names) {
        FReferencedNames << Name;
        // Position k in the menu leads through FReferencedTabs[k] to an entry of FReferencedIDs;
        // OpenReferencingItem goes that way.
        FReferencedTabs << Index;
    }
    return !FReferencedNames.isEmpty();
}

bool TRichEditFrame::SRichViewEditMouseDown(Qt::MouseButton Button, const QPoint& ViewportPos) {
    if (Button != Qt::LeftButton) return false;
    TRVItem Item;
    // The point tested is shifted right and down by 8 pixels, so that a click on the glyph reaches
    // the item next to it.
    if (!RichViewEdit->ItemAt(ViewportPos + QPoint(8, 8), Item) || Item.Table) return false;
    // The anchor's glyph stands just before the item it is attached to.
    QString Tag;
    bool Found = false;
    for (const TDocCheckpoint& P : DocCheckpoints(RichViewEdit->document())) {
        // For an item at 20 with length 5, checkpoints at 19 to 24 are considered. An empty item
        // is treated as one character long.
        if (P.Position < Item.Position - 1 || P.Position >= Item.Position + std::max(Item.Length, 1)) continue;
        QTextCursor C(RichViewEdit->document());
        C.setPosition(P.Position);
        // The click must lie within 8 pixels of the anchor's cursor position in both directions;
        // otherwise the next checkpoint is tried.
        const QPoint D = ViewportPos - RichViewEdit->cursorRect(C).topLeft();
        if (D.x() < -8 || D.x() > 8 || D.y() < -8 || D.y() > 8) continue;
        Tag = P.Tag;
        Found = true;
        break;
    }
    // An anchor nobody links to opens no menu and counts as not handled.
    if (!Found || !CollectAnchorReferences(Tag)) return false;
    int Chosen = -1;
    if (ReferencePopupHook()) {
        Chosen = ReferencePopupHook()(RichViewEdit->viewport(), ViewportPos, FReferencedNames);
    } else {
        QMenu Menu(this);
        // Each action carries its index in the name list, which is what OpenReferencingItem
        // expects. A dismissed menu returns null and leaves Chosen at -1.
        for (qsizetype i = 0; i < FReferencedNames.size(); ++i)
            Menu.addAction(FReferencedNames[i])->setData(int(i));
        if (QAction* A = Menu.exec(RichViewEdit->viewport()->mapToGlobal(ViewportPos)))
            Chosen = A->data().toInt();
    }
    if (Chosen >= 0) OpenReferencingItem(Chosen);
    return true;
}

// Works on the lists left by the last CollectAnchorReferences call. Index is a position among the
// sorted names, not among the ids.
void TRichEditFrame::OpenReferencingItem(int Index) {
    if (Index < 0 || Index >= FReferencedTabs.size()) return;
    const int Entry = FReferencedTabs[Index];
    if (Entry < 0 || Entry >= FReferencedIDs.size()) return;
    const qint64 Id = FReferencedIDs[Entry].toLongLong();
    QString TabParam;
    if (ItemTypeOfID(Id) == itNote) {
        QStringList Tabs;
        // Gathers the pages of this note that hold the link. With exactly one, that page is opened
        // directly.
        for (qsizetype i = 0; i < FReferencedIDs.size(); ++i)
            if (FReferencedOwner.value(i, -1) == Entry) Tabs << FReferencedIDs[i];
        if (Tabs.size() == 1) {
            TabParam = Tabs.first();
        } else if (Tabs.size() > 1 && FNote) {
            // With several pages, the note's own page order decides: the first page in it that
            // holds the link is taken. If none matches, the note opens without a chosen page.
            TNoteList Notes(FNote->DB());
            Notes.Load(QString::number(Id));
            Notes.LoadTabs(false);
            if (Notes.Count() > 0) {
                TNoteTabList& List = Notes.Get(0)->Tabs();
                for (qsizetype t = 0; t < List.Count() && TabParam.isEmpty(); ++t)
                {
                    const QString Page = QString::number(List.Get(t)->idItem());
                    if (Tabs.contains(Page)) TabParam = Page;
                }
            }
        }
    }
    // The service may not be set, in which case the choice has no effect.
    if (LinkServices().EditItem) LinkServices().EditItem(Id, TabParam);
}

// Deliberately empty body: a target read from a file is left as it came.
void TRVNoteEditorHooks::ReadHyperlink(QString&) {}

void TRVNoteEditorHooks::WriteHyperlink(int Id, const TRVItemData& Item, TRVSaveFormat Format, QString& Target,
                                        QString& Extras) {
    // A check box keeps its state in the tag, which must not be written out as a link address in
    // Markdown.
    if (Format == rvsfMarkdown && Item.Kind == rvikHotspot &&
        (Item.Tag == CheckBoxChecked || Item.Tag == CheckBoxUnchecked)) {
        Target.clear();
        return;
    }
    Target = Item.Tag;
    if (!Target.isEmpty()) return;
    // A link without a target is given a numbered one: with Id 5, HTML gets #Note5, and RTF gets a
    // single space plus the \l switch, which names a place inside the document. Other formats keep
    // the empty target.
    if (Format == rvsfHTML) {
        Target = QStringLiteral("#Note") + QString::number(Id);
    } else if (Format == rvsfRTF) {
        Target = QStringLiteral(" ");
        Extras = QStringLiteral("\\l \"Note%1\"").arg(Id);
    }
}

void TRVNoteEditorHooks::SaveItemToFile(TRVItemData& Item, TRVSaveFormat Format, QString& Out, bool& DoDefault) {
    SaveRichItemToFile(Item, Format, Out, DoDefault);
}

// Sets three handlers and leaves the other hooks alone. The hidden import and export editors are
// set up through this call; ConvertMarkdownExecute puts its own SaveItem into a copy of the hooks
// to leave out picture data.
void TRVNoteEditorHooks::Attach(TRVIOHooks& Hooks) {
    Hooks.ReadHyperlink = &TRVNoteEditorHooks::ReadHyperlink;
    Hooks.WriteHyperlink = &TRVNoteEditorHooks::WriteHyperlink;
    Hooks.SaveItem = &TRVNoteEditorHooks::SaveItemToFile;
}
