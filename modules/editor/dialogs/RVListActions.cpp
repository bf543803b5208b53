/*
 * Turns a list choice into block formats on the selected paragraphs. The bullet and numbering
 * actions first resolve a list number in the editor's sheet, while the gallery action shows the
 * dialog and reads its answer. They all end in RVApplyListStyle, which also removes lists when it
 * gets -1. A list has to be in the sheet before it is applied, since an unknown number makes that
 * routine return without a change.
 */
#include "modules/editor/dialogs/RVListActions.h"

#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVDocument.h"
#include "modules/editor/dialogs/RVListGalleryFrm.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

void RVApplyListStyle(TRichViewEdit* Editor, int ListNo, int StartFrom, bool UseStartFrom) {
    if (!Editor) return;
    const TRVStyle& S = Editor->Style();
    if (ListNo >= 0 && !S.IsValidListNo(ListNo)) return;
    QTextDocument* Doc = Editor->document();
    const QTextCursor C = Editor->textCursor();
    const int End = C.selectionEnd();
    Editor->BeginUndoGroup(rvutPara);
    QTextCursor W(Doc);
    bool First = true;
    // A block that starts exactly at the selection end is included, and a bare caret covers its
    // one paragraph because start and end are equal. The loop changes formats only, so End stays
    // right.
    for (QTextBlock B = Doc->findBlock(C.selectionStart()); B.isValid() && B.position() <= End; B = B.next()) {
        TRVParaData P = TRVDocument::ParaOfBlock(B);
        if (P.IsLine) continue;
        if (ListNo < 0) {
            if (P.ListNo < 0) continue;
            P.ListNo = -1;
            P.ListLevel = 0;
            P.ListStart = -1;
        } else {
            const int Levels = std::max(1, int(S.ListStyles[size_t(ListNo)].Levels.size()));
            if (P.ListNo < 0) P.ListLevel = 0;
            // A kept level may be deeper than the new list allows: level 4 put into a list of 3
            // levels becomes 2.
            P.ListLevel = std::clamp(P.ListLevel, 0, Levels - 1);
            P.ListNo = ListNo;
            P.ListStart = First && UseStartFrom ? std::max(0, StartFrom) : -1;
        }
        W.setPosition(B.position());
        W.setBlockFormat(Editor->RVData().ParaFormat(P));
        // Cleared only after a paragraph was formatted, so a leading line block does not use up
        // the start number.
        First = false;
    }
    Editor->EndUndoGroup();
    Editor->viewport()->update();
}

void RVRemoveLists(TRichViewEdit* Editor) { RVApplyListStyle(Editor, -1, 1, false); }

int RVCaretListNo(TRichViewEdit* Editor) {
    if (!Editor) return -1;
    const TRVParaData P = TRVDocument::ParaOfBlock(Editor->textCursor().block());
    return Editor->Style().IsValidListNo(P.ListNo) ? P.ListNo : -1;
}

TRVListInfo RVDefaultBulletList(int IndentStep) {
    // The gallery's second bullets: a dot, a circle and a square by turns.
    TRVListInfo L = TfrmRVListGallery::BuiltInBullets(IndentStep)[1];
    // With its name "2" kept, the gallery's InitStyles would pick this list up by name, however
    // far it is from the selection.
    L.StyleName.clear();
    return L;
}

TRVListInfo RVDefaultNumberingList(int IndentStep) {
    TRVListInfo L = TfrmRVListGallery::BuiltInNumbering(IndentStep)[1];
    L.StyleName.clear();
    return L;
}

void TrvActionParaBullets::Execute(TRichViewEdit* Editor) {
    if (!Editor) return;
    TRVStyle& S = Editor->Style();
    const int No = ListIndex >= 0 && S.IsValidListNo(ListIndex) ? ListIndex
                                                                 : S.FindOrAddListStyle(RVDefaultBulletList(IndentStep));
    RVApplyListStyle(Editor, No, 1, false);
}

void TrvActionParaNumbering::Execute(TRichViewEdit* Editor) {
    if (!Editor) return;
    RVApplyListStyle(Editor, Editor->Style().FindOrAddListStyle(RVDefaultNumberingList(IndentStep)), 1, false);
}

TrvActionParaList::TrvActionParaList() = default;
TrvActionParaList::~TrvActionParaList() = default;

std::array<std::array<TRVListInfo, 7>, 2>& TrvActionParaList::Remembered() {
    // IndentStep counts only at this first call; later calls return the same lists, edits
    // included.
    if (!FRemembered) {
        FRemembered = std::make_unique<std::array<std::array<TRVListInfo, 7>, 2>>();
        (*FRemembered)[0] = TfrmRVListGallery::BuiltInBullets(IndentStep);
        (*FRemembered)[1] = TfrmRVListGallery::BuiltInNumbering(IndentStep);
    }
    return *FRemembered;
}

bool TrvActionParaList::Execute(QWidget* Owner, TRichViewEdit* Editor) {
    if (!Editor) return false;
    TfrmRVListGallery Gallery(Owner ? Owner : Editor, this, false, Editor);
    Gallery.InitStyles(Editor);
    if (Gallery.ShowModal() != mrOk) return false;
    // Will point into the gallery's own storage, so it must be used before Gallery goes out of
    // scope.
    const TRVListInfo* List = nullptr;
    int ListNo = -1, StartFrom = 1;
    bool UseStartFrom = false;
    Gallery.GetListStyle(List, ListNo, StartFrom, UseStartFrom);
    if (!List) {
        RVRemoveLists(Editor);
        return true;
    }
    TRVStyle& S = Editor->Style();
    if (ListNo < 0 || !S.IsValidListNo(ListNo)) {
        // The gallery gives -2 for an edited list that came from the document; it is added to the
        // sheet too, but does not restart by itself.
        const bool NewList = ListNo == -1 && List->HasNumbering();
        ListNo = S.FindOrAddListStyle(*List);
        // A new numbered list counts from its start again, even when an
        // equal list is used further up.
        if (NewList && !UseStartFrom && !List->Levels.empty()) {
            StartFrom = List->Levels[0].StartFrom;
            UseStartFrom = true;
        }
    }
    RVApplyListStyle(Editor, ListNo, StartFrom, UseStartFrom);
    return true;
}
