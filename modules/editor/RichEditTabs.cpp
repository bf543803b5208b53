// Loading the pages of the shown note, the page on screen into the editor,
// and saving it back into the note copy and the database.
#include "modules/editor/RichEditFrame.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/platform/richtext/RVNative.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkPaths.h"
#include "core/utils/LinkWatch.h"
#include "modules/editor/AnchorNames.h"
#include "modules/editor/DocAnchors.h"
#include "modules/editor/NoteTextRules.h"
#include "modules/editor/OpenEditors.h"
#include "ui/foundation/EditorAttachments.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QFileInfo>
#include <QHash>
#include <QScrollBar>
#include <QTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QtDebug>

#include <algorithm>
#include <set>

// Moves one note page between its stored form and the live editor document. ReloadTabList fills
// the tab strip and ends in TabsTCChange, which empties the editor, loads the current page through
// LoadTabContent and then restores anchors, caret and previews. On the way back TabsTCChanging
// saves the outgoing page with SaveTab, and Store does the same within one write transaction that
// also covers the note. A rich page is prepared as a tree before it enters the document, a plain
// one is corrected in the document afterwards. FNoteLoaded cuts the tab handlers short while the
// strip is filled, and FResizedPictures and FGoToAnchor carry state between the steps.
void RichEditApplyDefaultStyles(TRVStyle& Style);

namespace {

// The limit itself is allowed: 400 half points stay, 401 is replaced.
constexpr int RichEditMaxStyleHalfPoints = 400; // 200 points

// Text styles over 200 points take the size of style 0; no style stays protected.
void RichEditSaneStyles(TRVStyle& Style) {
    // Style 0 supplies the replacement size below, so an empty list has to stop here.
    if (Style.TextStyles.empty()) return;
    const int Base = Style.TextStyles[0].SizeHalfPoints;
    for (TFontInfo& F : Style.TextStyles) {
        if (F.SizeHalfPoints > RichEditMaxStyleHalfPoints) F.SizeHalfPoints = Base;
        F.Protection = 0;
    }
}

// What a page's tree gets before it goes into the editor: every edit of the
// live document costs a pass of the editor's own, so the anchors' ids, the
// pictures' tags and the links' missing marks are set here, in one walk.
struct TRichEditPrep {
    // Anchor name to anchor id, taken from the page's anchor list before the walk.
    QHash<QString, qint32> AnchorIds;
    // Zero-based picture numbers in walk order, compared with PictureNo.
    std::vector<int> ResizedOrdinals;
    // Receives the tags of the pictures listed in ResizedOrdinals; it must point to a set whenever
    // that list is not empty.
    std::set<QString>* Resized = nullptr;
    // May be null; network paths are then tested directly like local ones.
    TLinkWatch* Watch = nullptr;
    // Runs on through nested tables, so one and the same object has to serve the whole walk.
    int PictureNo = 0;
};

// Turns the link red when its file is missing, and blue when a red link has its file again.
// Targets that are no file paths, and styles whose names begin with MS_, are left alone.
void RichEditPrepLink(TRVItemData& I, TRVStyle& Style, TRichEditPrep& P) {
    const TFontInfo& F = Style.TextStyles[size_t(Style.ValidTextNo(I.StyleNo))];
    if (!F.Jump || F.StyleName.startsWith(QLatin1String("MS_"))) return;
    // A link without a tag has its target in its visible text.
    const QString Target = I.Tag.isEmpty() ? I.Text.trimmed() : I.Tag;
    if (!IsFilePath(Target)) return;
    QString File = Target;
    // The part after a hash names a place inside the file and is no part of its path: a target
    // ending in "plan.rtf#costs" is tested as "plan.rtf".
    const qsizetype Hash = File.indexOf(u'#');
    if (Hash > 0) File.truncate(Hash);
    // Both spellings of a network path go to the watch when there is one, because a direct
    // existence test can block until a distant server answers.
    const bool Network = File.startsWith(QLatin1String("\\\\")) || File.startsWith(QLatin1String("//"));
    const bool Missing = P.Watch && Network ? P.Watch->Missing(File) : !QFileInfo::exists(File);
    // Items share a style by its number, so the colour is changed on a copy; changing F itself
    // would recolour every item with the same StyleNo.
    TFontInfo Marked = F;
    // Only pure red is taken as the mark of a missing file. A link of another colour whose file
    // exists reaches the return and keeps its style number.
    if (Missing)
        Marked.Color = QColor(255, 0, 0);
    else if (F.Color == QColor(255, 0, 0))
        Marked.Color = QColor(0, 0, 255);
    else
        return;
    I.StyleNo = Style.FindOrAddTextStyle(Marked, I.StyleNo);
}

// Walks the blocks in document order and goes down into table cells where they stand, so pictures
// in tables are counted in sequence with those around them.
void RichEditPrepBody(TRVBody& Body, TRVStyle& Style, TRichEditPrep& P) {
    for (TRVBlockData& B : Body) {
        if (B.IsTable) {
            // A block can be flagged as a table and still hold none; it is then passed over.
            if (B.Table)
                for (TRVCellData& Cell : B.Table->Cells) RichEditPrepBody(Cell.Body, Style, P);
            continue;
        }
        std::vector<TRVItemData>& Items = B.Para.Items;
        // The index moves on only at the end of the loop body: erasing an item shifts the next one
        // into place i, which must be looked at too.
        for (size_t i = 0; i < Items.size();) {
            TRVItemData& I = Items[i];
            if (I.Kind == rvikCheckpoint) {
                // A checkpoint without an anchor row is dropped.
                const auto It = P.AnchorIds.constFind(I.Name);
                if (It == P.AnchorIds.constEnd()) {
                    Items.erase(Items.begin() + qsizetype(i));
                    continue;
                }
                // CollectAnchors reads this number back when the page is saved, which is how an
                // anchor keeps its id.
                I.Tag = QString::number(*It);
            } else if (I.Kind == rvikPicture) {
                bool Numeric = false;
                // A usable tag is a positive number. An empty tag, "abc", "0" and "-3" are all
                // replaced, and this has to happen before the tag goes into the set of resized
                // pictures.
                if (I.Tag.toLongLong(&Numeric) <= 0 || !Numeric) I.Tag = TRichEditFrame::NewPictureTag();
                if (std::find(P.ResizedOrdinals.begin(), P.ResizedOrdinals.end(), P.PictureNo) !=
                    P.ResizedOrdinals.end())
                    P.Resized->insert(I.Tag);
                ++P.PictureNo;
            } else if (I.Kind == rvikText) {
                RichEditPrepLink(I, Style, P);
            }
            ++i;
        }
    }
}

// The user's bullet styles of [Bullets] (Name=Value): each replaces the
// last list style of its name without numbering, or is added, and is kept
// standard so that removing unused styles keeps it.
void RichEditApplyBullets(TRVStyle& Style) {
    for (const QString& Line : Settings::Notes::Bullets.Get()) {
        const qsizetype Eq = Line.indexOf(u'=');
        // Lines without an equals sign or without a name before it are skipped.
        if (Eq <= 0) continue;
        const QString Name = Line.left(Eq);
        TRVListInfo L;
        if (!ListStyleFromText(Line.mid(Eq + 1), L)) continue;
        L.StyleName = Name;
        L.Standard = true;
        int Found = -1;
        for (int i = int(Style.ListStyles.size()) - 1; i >= 0 && Found < 0; --i)
            if (Style.ListStyles[size_t(i)].StyleName == Name && !Style.ListStyles[size_t(i)].HasNumbering()) Found = i;
        // Replacing in place leaves the index of each list style as it was. A numbered style of
        // the same name is not touched; the bullet is then added beside it.
        if (Found >= 0)
            Style.ListStyles[size_t(Found)] = L;
        else
            Style.ListStyles.push_back(L);
    }
}

// Reads a comma list and drops what is no number: "0, 2,x,5" gives 0, 2, 5. Order and duplicates
// are kept.
std::vector<int> RichEditOrdinals(const QString& List) {
    std::vector<int> Out;
    for (const QString& S : List.split(u',', Qt::SkipEmptyParts)) {
        bool Ok = false;
        const int N = S.trimmed().toInt(&Ok);
        if (Ok) Out.push_back(N);
    }
    return Out;
}

} // namespace

// ---- the tab list -----------------------------------------------------------------------

bool TRichEditFrame::TabMatchesFind(TNoteTab& Tab) const {
    if (!FHideTabs || FTextToFind.isEmpty()) return true;
    // Only the page's text is raised to upper case, so the search terms have to be in upper case
    // already. One matching term is enough.
    const QString Text = Tab.Text().toUpper();
    for (const QString& Term : FTextToFind)
        if (Text.contains(Term)) return true;
    return false;
}

// Rebuilds the page list and the strip, then loads the chosen page by calling TabsTCChange itself,
// since that handler loads nothing while FNoteLoaded is set.
void TRichEditFrame::ReloadTabList() {
    FNoteLoaded = true;
    if (FNote) {
        TNoteTabList& Tabs = FNote->Tabs();
        Tabs.SetLoadPrivate(!HidePrivateItems(itNote));
        // For a history note the pages are used as the list already holds them.
        if (!FNote->History()) Tabs.Load();
        // A writable note without pages gets an empty one to type into; SaveTab does not write it
        // while it stays untouched.
        if (Tabs.Count() == 0 && !FNote->GetReadOnly()) Tabs.AddNew();
        // The loop runs backwards, so deleting page i does not shift the pages still to be tested.
        if (FHideTabs && !FTextToFind.isEmpty())
            for (qsizetype i = Tabs.Count() - 1; i >= 0; --i)
                if (!TabMatchesFind(*Tabs.Get(i))) Tabs.Delete(i);
        // The first page stands in when the note's selected page is not in the list, for example
        // because the filter dropped it; -1 means there is no page.
        int Sel = Tabs.Count() > 0 ? 0 : -1;
        for (qsizetype i = 0; i < Tabs.Count(); ++i)
            if (Tabs.Get(i)->idItem() == FNote->SelectedTab()) Sel = int(i);
        FillStrip(Sel);
    } else {
        FillStrip(-1);
    }
    // Cleared before the call below, which would otherwise return before loading anything.
    FNoteLoaded = false;
    TabsTCChange();
}

// Goes through the strip to show a page; an id that is not in the list changes nothing, and the
// page already selected is not set again.
void TRichEditFrame::SelectTab(qint64 idTab) {
    if (!FNote) return;
    TNoteTabList& Tabs = FNote->Tabs();
    for (qsizetype i = 0; i < Tabs.Count(); ++i)
        if (Tabs.Get(i)->idItem() == idTab) {
            if (StripIndex() != int(i)) SetStripIndex(int(i));
            return;
        }
}

// ---- loading the page on screen ------------------------------------------------------------

void TRichEditFrame::UpdateEditorBackground() {
    TNoteTab* Tab = CurrentTab();
    TColor C = Tab ? Tab->BackColor() : clNone;
    // Either value means that the page has no colour of its own. The notes setting comes next, and
    // the window colour when that is clNone as well.
    if (C == clNone || C == NoteTabNoColor) C = Settings::Notes::BackColor.Get();
    if (C == clNone) C = clWindow;
    RichViewEdit->SetColor(ToQColor(C));
}

// Returns true for a rich page and false for plain text. The caller needs to know, because
// pictures of a rich page were tagged and noted here, while those of a plain one still need
// LoadResizedPictures.
bool TRichEditFrame::LoadTabContent(TNoteTab& Tab) {
    const QByteArray& Data = Tab.FormatedText().Data();
    TRVContent C;
    bool Ok = false;
    // Fewer than two bytes count as no rich text at all, so the plain text is used without a
    // warning.
    if (Data.size() >= 2) {
        // Data that does not begin with exactly this RTF header is given to the native reader.
        if (!Data.startsWith("{\\rtf1"))
            Ok = RVLoadNative(Data, C);
        else
            Ok = RVLoadRtf(Data, C, RichViewEdit->Hooks);
        if (!Ok)
            qWarning("Note page %lld: its stored text could not be read; shown as plain text", Tab.idItem());
    }
    if (Ok) {
        // Sizes are corrected before the walk, because marking a link copies its text style and
        // would carry an excessive size into the copy.
        RichEditSaneStyles(C.Style);
        RichEditApplyBullets(C.Style);
        TRichEditPrep P;
        TAnchorList& Anchors = Tab.GetAnchors();
        P.AnchorIds.reserve(int(Anchors.Count()));
        // With two anchors of the same name the later one wins, as inserting into the hash
        // replaces the earlier id.
        for (qsizetype i = 0; i < Anchors.Count(); ++i) P.AnchorIds.insert(Anchors.Get(i)->Name(), Anchors.Get(i)->idAnchor());
        P.ResizedOrdinals = RichEditOrdinals(Tab.ResizedImages());
        P.Resized = &FResizedPictures;
        P.Watch = FLinkWatch.get();
        RichEditPrepBody(C.Body, C.Style, P);
        RichViewEdit->RVData().FromContent(std::move(C));
        return true;
    }
    // Plain text in the notes default font (also the fallback for a stream
    // no reader takes: the stored stream stays until the page is changed).
    TRVContent T;
    RichEditApplyDefaultStyles(T.Style);
    // Relies on the default styles having put at least one text style into the list.
    SetNotesDefaultFont(T.Style.TextStyles[0]);
    RichEditApplyBullets(T.Style);
    RichViewEdit->RVData().FromContent(std::move(T));
    if (!Tab.Text().isEmpty()) RichViewEdit->LoadText(Tab.Text());
    return false;
}

// Does in the live document what RichEditPrepBody does in a tree: each picture gets a positive
// number as its tag, and the tags of the listed pictures are noted.
void TRichEditFrame::LoadResizedPictures(const QString& ResizedImages) {
    FResizedPictures.clear();
    QTextDocument* Doc = RichViewEdit->document();
    const std::vector<int> Pictures = DocPictures(Doc);
    std::vector<int> Ordinals;
    for (const QString& S : ResizedImages.split(u',', Qt::SkipEmptyParts)) {
        bool Ok = false;
        const int N = S.trimmed().toInt(&Ok);
        if (Ok) Ordinals.push_back(N);
    }
    for (size_t i = 0; i < Pictures.size(); ++i) {
        const TRVItemData Item = TRVDocument::ItemAt(Doc, Pictures[i]);
        QString Tag = Item.Tag;
        bool Numeric = false;
        if (Tag.toLongLong(&Numeric) <= 0 || !Numeric) {
            Tag = TRichEditFrame::NewPictureTag();
            TRVItem It;
            It.Kind = Item.Kind;
            It.Position = Pictures[i];
            It.Length = 1;
            TRVDocument::SetItemTag(Doc, It, Tag);
        }
        if (std::find(Ordinals.begin(), Ordinals.end(), int(i)) != Ordinals.end()) FResizedPictures.insert(Tag);
    }
}

// Counts the pictures afresh in their present order. If pictures 0 and 2 were resized and picture
// 1 has been deleted, the result is "0,1". Tags of deleted pictures match nothing and drop out.
QString TRichEditFrame::GetResizedImageIndexes() const {
    if (FResizedPictures.empty()) return QString();
    QTextDocument* Doc = RichViewEdit->document();
    const std::vector<int> Pictures = DocPictures(Doc);
    QStringList Out;
    for (size_t i = 0; i < Pictures.size(); ++i)
        if (FResizedPictures.count(TRVDocument::ItemAt(Doc, Pictures[i]).Tag)) Out << QString::number(i);
    return Out.join(u',');
}

// Joins checkpoints and anchors by name, writes each anchor's id into the checkpoint's tag and
// removes checkpoints without an anchor. A wanted anchor found here leaves its position in
// FGoToAnchor as -position - 1, so that even position 0 is negative (-1).
void TRichEditFrame::ApplyAnchors(TNoteTab& Tab) {
    TAnchorList& Anchors = Tab.GetAnchors();
    QHash<QString, TAnchor*> ByName;
    ByName.reserve(int(Anchors.Count()));
    for (qsizetype i = 0; i < Anchors.Count(); ++i) ByName.insert(Anchors.Get(i)->Name(), Anchors.Get(i));
    QTextDocument* Doc = RichViewEdit->document();
    const std::vector<TDocCheckpoint> Points = DocCheckpoints(Doc);
    std::vector<int> Remove;
    int GoToPos = -1;
    for (const TDocCheckpoint& P : Points) {
        TAnchor* A = ByName.value(P.Name, nullptr);
        if (!A) {
            // Only noted here: the positions in Points were read before any removal and would no
            // longer fit after one.
            Remove.push_back(P.Position);
            continue;
        }
        const QString Id = QString::number(A->idAnchor());
        if (P.Tag != Id) {
            TRVItem It;
            It.Kind = rvikCheckpoint;
            It.Position = P.Position;
            It.Length = 1;
            TRVDocument::SetItemTag(Doc, It, Id);
        }
        A->ItemNo = P.ItemNo;
        if (FGoToAnchor != 0 && FGoToAnchor == A->idAnchor()) {
            GoToPos = P.Position;
            FGoToAnchor = 0;
        }
    }
    // From the end, so the positions before stay right.
    for (auto It = Remove.rbegin(); It != Remove.rend(); ++It) {
        // Each checkpoint removed before the target moves it one character left: a target at 10
        // with removals at 7 and 3 ends at 8.
        if (GoToPos > *It) --GoToPos;
        RemoveDocCheckpoint(Doc, *It);
    }
    // Matching the list to the document is part of loading and no change to be saved.
    Anchors.SetModified(false);
    if (GoToPos >= 0) {
        RichViewEdit->SetSelection(GoToPos, GoToPos);
        FGoToAnchor = -GoToPos - 1; // noted for the caret step
    }
}

// Finds the checkpoint by the id in its tag, so the tags must have been written before. Returns
// false when no checkpoint carries the id.
bool TRichEditFrame::GoToAnchorItem(int idAnchor) {
    QTextDocument* Doc = RichViewEdit->document();
    for (const TDocCheckpoint& P : DocCheckpoints(Doc))
        if (P.Tag == QString::number(idAnchor)) {
            RichViewEdit->SetSelection(P.Position, P.Position);
            const QRect R = RichViewEdit->cursorRect();
            // The caret's rectangle is measured from the top of the visible area, so adding its
            // top to the scroll value brings that line to the upper edge.
            RichViewEdit->verticalScrollBar()->setValue(RichViewEdit->verticalScrollBar()->value() + R.top());
            return true;
        }
    return false;
}

// Loads the page the strip points to. Drawing and the selection handler are off meanwhile, and
// both ways out, the normal one and the catch block, have to restore them and lower FLinksLoading
// again.
void TRichEditFrame::TabsTCChange() {
    FResizedPictures.clear();
    HRPan->hide();
    UpdateEditorBackground();
    AttachmFilesFrame1->SetRichEdFrame(this);
    AttachmFilesFrame1->SetNoteTabID(0);
    if (AttachmFilesFrame) {
        AttachmFilesFrame->SetRichEdFrame(this);
        AttachmFilesFrame->SetNoteTabID(0);
    }
    // While the strip is being filled only the resets above are wanted.
    if (FNoteLoaded) return;

    FLinksLoading += 1;
    RichViewEdit->setUpdatesEnabled(false);
    // Taken out so that selections set during loading do not run it.
    auto SelectHandler = std::move(RichViewEdit->OnSelect);
    // Set only after the page is in completely; the steps after the try block run for a loaded
    // page only through this pointer.
    TNoteTab* Shown = nullptr;
    bool Failed = false;
    try {
        FMarked = false;
        StopMarking();
        FTitleValid = false;
        FLinesValid = false;
        RichViewEdit->RVData().Clear();
        FBCUndoStack.clear();
        FBCRedoStack.clear();
        // Has to follow the clearing of the content, since styles the old page still used would
        // not count as unused.
        RichViewEdit->RVData().DeleteUnusedStyles();
        FillStyleBox();

        TNoteTab* Tab = CurrentTab();
        if (Tab) {
            NotesShowRuler = Tab->GetViewFlag(1);
            RulerExecute(nullptr);
            NotesShowLineNumbers = Tab->GetViewFlag(0);
            LineNumbersExecute(nullptr);
            // The ruler took the page's margins.
            Settings::Notes::MarginLeft.Set(MarginLeft);
            Settings::Notes::MarginRight.Set(MarginRight);
            Settings::Notes::MarginTop.Set(MarginTop);
            Settings::Notes::TabType.Set(TabType);
            ApplyZoom();
            AttachmFilesFrame1->SetNoteTabID(Tab->idItem());
            if (AttachmFilesFrame) AttachmFilesFrame->SetNoteTabID(Tab->idItem());

            if (auto& Hook = TestHookTabLoad()) Hook();
            const bool Stored = Tab->IsStoredKnown() || Tab->GetIsStored();
            // Must come before LoadTabContent, which drops each checkpoint whose name is not among
            // the anchors.
            if (Stored) Tab->GetAnchors().Load();
            FLinkWatch->Clear();
            const bool Rich = LoadTabContent(*Tab);
            AdoptStyleSet();
            // Otherwise the first undo would take back the loading of the page.
            RichViewEdit->document()->clearUndoRedoStacks();
            FNote->GetAttachments().Load(false);
            UpdateTextLayout(false);

            // Check boxes, with the editor read-only meanwhile.
            FUpdatingReadOnly = true;
            const bool WasRO = RichViewEdit->isReadOnly();
            RichViewEdit->setReadOnly(true);
            RefreshCheckBoxes(RichViewEdit, false, false, this, false);
            RichViewEdit->setReadOnly(WasRO);
            FUpdatingReadOnly = false;

            if (!Rich) LoadResizedPictures(Tab->ResizedImages());
            CheckPictures(false);
            FPicturesIn = false;
            if (NotesShowRuler) UpdateRulers();

            ApplyAnchors(*Tab);
            // Negative values come from ApplyAnchors: -1 is position 0, -11 is position 10.
            // Without one the caret goes to the position stored with the page.
            if (FGoToAnchor < 0) {
                const int Pos = -FGoToAnchor - 1;
                FGoToAnchor = 0;
                RichViewEdit->SetSelection(Pos, Pos);
            } else {
                const int Pos = std::max(0, int(Tab->CarPos()));
                RichViewEdit->SetSelection(Pos, Pos);
            }
            // Scrolled once the editor has laid the page out, which Qt does
            // step by step from the event loop; forcing it here would lay out
            // the whole page before anything shows.
            QTimer::singleShot(0, RichViewEdit, [E = RichViewEdit] { E->ensureCursorVisible(); });
            // While a search filter hides pages the shown one is not the
            // user's choice: the note keeps the page it had. A page not
            // written yet is no choice either: it may never be.
            if (FTextToFind.isEmpty() && Stored) FNote->SetSelectedTab(Tab->idItem());
            Shown = Tab;
        }

        // The links of a rich page were styled on its way in (one pass).
        if (!Shown) FLinkWatch->Clear();
        FLinksStale = false;
        if (!FTextToFind.isEmpty() && !RichViewEdit->hasFocus()) StartMarking();
        // Comes after the steps that touch the document, because SaveTab would take the flag for
        // an edit by the user and write the page again.
        RichViewEdit->SetModified(false);
    } catch (...) {
        Failed = true;
        // Nothing of a half-loaded page may be saved over the stored one.
        RichViewEdit->RVData().Clear();
        RichViewEdit->SetModified(false);
        Shown = nullptr;
        FUpdatingReadOnly = false;
        RichViewEdit->setUpdatesEnabled(true);
        RichViewEdit->OnSelect = std::move(SelectHandler);
        FLinksLoading -= 1;
        SetStripIndexQuiet(-1);
        UpdateReadOnly();
        RunPendingRefresh();
        throw;
    }
    RichViewEdit->setUpdatesEnabled(true);
    RichViewEdit->OnSelect = std::move(SelectHandler);
    FLinksLoading -= 1;
    RunPendingRefresh();
    // The flag was cleared near the end of the load, so it is set here only if fresh marks were
    // asked for since then.
    if (FLinksStale) RefreshLinkMarks();
    UpdateReadOnly();
    // The toolbar shows the formats at the caret: a caret that stayed at the
    // start of an empty page moved nothing that would have told it.
    if (Shown) {
        RichViewEditCurTextStyleChanged();
        RichViewEditCurParaStyleChanged(RichViewEdit);
        RichViewEditCaretMove();
    }
    (void)Failed;
    // The status bar shows the page's words as soon as it is on screen:
    // loading it raised no change or selection event that would count them.
    if (Shown && CurrentTab() == Shown && !(OwnerHidden && OwnerHidden())) CountWords();

    // PDF previews and live spelling.
    if (Shown && CurrentTab() == Shown) {
        if (PdfPreviewAvailable()) {
            // An attachment belongs to the page when its CID is "cid:" with the page's id, such as
            // "cid:42" for page 42. One with an empty CID counts for each page.
            const QString Cid = QStringLiteral("cid:") + QString::number(Shown->idItem());
            TAttachmentList& Att = FNote->GetAttachments();
            int Count = 0;
            for (qsizetype i = 0; i < Att.Count(); ++i) {
                TAttachment* A = Att.Get(i);
                if (!A->CID.isEmpty() && A->CID != Cid) continue;
                if (!A->FileName().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) continue;
                // A linked file that no longer exists gets no preview frame.
                if (A->IsLink() && !QFileInfo::exists(A->FileName())) continue;
                ++Count;
            }
            EnsurePdfFrames(Count);
            UpdatePdfPreviews();
        }
        if (Settings::Options::SpellCheckModules.Get() & 4) StartLiveSpelling();
    }
}

// Saves the page on screen before another one replaces it; the change itself is never refused.
void TRichEditFrame::TabsTCChanging(bool& AllowChange) {
    AllowChange = true;
    if (FNoteLoaded) return;
    if (FMarked) ClearMarks();
    SaveTab(false);
    HidePdfFrames(false);
}

// ---- saving ------------------------------------------------------------------------------

void TRichEditFrame::CollectAnchors(TNoteTab& Tab) {
    TAnchorList& Anchors = Tab.GetAnchors();
    Anchors.Clear();
    QTextDocument* Doc = RichViewEdit->document();
    const std::vector<TDocCheckpoint> Points = DocCheckpoints(Doc);
    if (Points.empty()) {
        // The emptied list is a change as well: the page may have had anchors before.
        Anchors.SetModified(true);
        return;
    }
    TDB& DB = Tab.DB();
    // A checkpoint copied from another page brings that page's id in its tag, and this query finds
    // out whether the id is in use there.
    const QString InOther =
        QStringLiteral("select idAnchor from AnchorFullView where idAnchor=:P0 and idParent<>:P1");
    for (const TDocCheckpoint& P : Points) {
        TAnchor* A = Anchors.AddNew();
        bool Numeric = false;
        const qint32 Tagged = P.Tag.toInt(&Numeric);
        if (Numeric && Tagged != 0) {
            TSQL& Q = *DB.PrepareReadSQL(InOther);
            Q.Params()[0].SetAsInteger(Tagged);
            Q.Params()[1].SetAsInt64(Tab.idItem());
            Q.ExecQuery();
            const bool Elsewhere = !Q.Eof();
            Q.Close();
            // The second test catches a copy within the same page: the first checkpoint keeps the
            // id, the copy stays with the one from AddNew.
            if (!Elsewhere && Anchors.IndexOfAnchor(Tagged) < 0) A->SetidAnchor(Tagged);
        } else if (P.Tag.isEmpty()) {
            TRVItem It;
            It.Kind = rvikCheckpoint;
            It.Position = P.Position;
            It.Length = 1;
            TRVDocument::SetItemTag(Doc, It, QString::number(A->idAnchor()));
        }
        A->SetName(BookmarkName(P.Name));
        A->ItemNo = P.ItemNo;
        // The name in the list can differ from the one in the document. Both have to agree,
        // because the next load matches them by name.
        if (A->Name() != P.Name) RenameDocCheckpoint(Doc, P.Position, A->Name());
    }
    Anchors.SetModified(true);
}

// Text, anchors and formatted content are taken over only after an edit; caret, resized pictures
// and, with the ruler shown, margins are taken each time.
void TRichEditFrame::SaveTab(bool InTransaction) {
    TNoteTab* Shown = CurrentTab();
    if (!FNote || !Shown) return;
    const qint64 idTab = Shown->idItem();
    const bool Modified = RichViewEdit->Modified();
    if (Modified) {
        // Title markup and icon are read again from the database, so that saving the page does not
        // put back older values held by this copy.
        TNoteList Fresh(FNote->DB(), FDeleted);
        Fresh.Load(QString::number(FNote->idItem()));
        if (Fresh.Count() == 1) {
            FNote->SetTitleHTML(Fresh.Get(0)->TitleHTML());
            FNote->SetIconIndex(Fresh.Get(0)->IconIndex());
        }
    }
    // A note that still has the title of language text 410 takes its first line. A line of 31
    // characters becomes 27 and three dots, 30 in all; one of 30 stays whole.
    if (FNote->Title() == GetLangStr(410)) {
        QString Title = RichViewEdit->document()->begin().text().trimmed();
        if (Title.size() > 30) Title = Title.left(27) + QStringLiteral("...");
        if (!Title.isEmpty()) FNote->SetTitle(Title);
    }
    TNoteTab* Tab = nullptr;
    for (qsizetype i = 0; i < FNote->Tabs().Count(); ++i)
        if (FNote->Tabs().Get(i)->idItem() == idTab) Tab = FNote->Tabs().Get(i);
    if (!Tab) return;
    // The empty page offered for a note without pages is written only once
    // something goes into it: written untouched, it would stand beside a page
    // another window wrote into the note meanwhile.
    if (!Modified && Tab->Text().isEmpty() && Tab->FormatedText().Data().isEmpty() &&
        !(Tab->IsStoredKnown() || Tab->GetIsStored()))
        return;
    if (Modified) {
        // Search marks must be gone before the content is read, or they would be saved with the
        // page.
        if (FMarked) ClearMarks();
        Tab->SetText(QStringLiteral("|"));
        Tab->SetText(RichViewEdit->SaveText());
        // Has to run before SaveRTF, because it can rename checkpoints and write their tags in the
        // document.
        CollectAnchors(*Tab);
        const QByteArray Rtf = RichViewEdit->SaveRTF();
        Tab->FormatedText().Clear();
        Tab->FormatedText().Write(Rtf.constData(), Rtf.size());
        Tab->FormatedText().SetPosition(0);
        Tab->SetModified(true);
        RichViewEdit->SetModified(false);
    }
    int Anchor = 0, Caret = 0;
    RichViewEdit->GetSelection(Anchor, Caret);
    // The smaller end is stored, so a selection made backwards gives the same position.
    Tab->SetCarPos(std::min(Anchor, Caret));
    Tab->SetResizedImages(GetResizedImageIndexes());
    // Without the ruler the page keeps its stored margins. Slot 3 carries the tab type.
    if (NotesShowRuler) {
        RulerHAfterMarginChanged();
        Tab->SetMargin(0, MarginLeft);
        Tab->SetMargin(1, MarginRight);
        Tab->SetMargin(2, MarginTop);
        Tab->SetMargin(3, TabType);
    }
    Tab->Store(InTransaction);
    if (FStylesChanged) SaveStyleTemplates();
}

// SaveTab and the note's Store are both told that a transaction is already open, so that page and
// note are committed together.
void TRichEditFrame::Store() {
    if (!FNote || FNote->Tabs().Count() == 0) return;
    TDB& DB = FNote->DB();
    TWriteTransaction tr(DB);
    SaveTab(true);
    if (auto& Hook = TestHookStore()) Hook();
    TNoteTab* Tab = CurrentTab();
    if (FNote->Tabs().Count() > 1 && Tab && FTextToFind.isEmpty()) FNote->SetSelectedTab(Tab->idItem());
    FNote->Store(true);
    tr.Commit();
    int Anchor = 0, Caret = 0;
    RichViewEdit->GetSelection(Anchor, Caret);
    // Kept as start and length: anchor 12 and caret 5 give start 5 and count 7.
    FSaveSelStart = std::min(Anchor, Caret);
    FSaveSelCount = std::abs(Caret - Anchor);
}
