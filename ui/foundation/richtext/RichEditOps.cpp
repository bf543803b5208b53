/*
 * Edits check boxes, links and letter case in a rich-text editor and prepares boxes and large
 * pictures for export. A check box is one object character whose tag holds its state; untagged 12
 * by 12 pictures are recognised as boxes by a digest of their pixels and then tagged. Functions
 * working on the selection gather its blocks or text parts first and edit afterwards, and those
 * that add or remove characters go from the end backwards, so offsets still to be used stay right.
 * Undo groups and edit blocks opened here are closed before the function returns.
 */
#include "ui/foundation/richtext/RichEditOps.h"

#include "core/items/ItemLinks.h"
#include "core/items/MemoryStream.h"
#include "core/platform/richtext/RVObjectHandler.h"
#include "core/platform/richtext/RVSerialize_p.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkPaths.h"
#include "core/utils/LinkWatch.h"
#include "ui/foundation/RichEditFrame.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <map>

namespace {

// ---- check boxes -----------------------------------------------------------------

void RichEditOpsInstallImages(TRichViewEdit* E, IRichEditFrame* Frame) {
    // The handler keeps the bare frame pointer, so the frame must outlive its use. Without a
    // frame, or when the frame has no picture to give, the built-in box is drawn.
    E->RVData().ObjectHandler()->HotspotImage = [Frame](int Index) {
        QImage Img = Frame ? Frame->ScaledCheckBoxImage(Index) : QImage();
        return Img.isNull() ? CheckBoxImage(Index) : Img;
    };
}

// The blocks of the selection (of the selected cells for a cell selection).
std::vector<QTextBlock> RichEditOpsSelectedBlocks(TRichViewEdit* E) {
    std::vector<QTextBlock> Out;
    const QTextCursor C = E->textCursor();
    if (C.hasComplexSelection() && C.currentTable()) {
        int R0, NR, C0, NC;
        C.selectedTableCells(&R0, &NR, &C0, &NC);
        QTextTable* T = C.currentTable();
        for (int r = R0; r < R0 + NR; ++r)
            for (int c = C0; c < C0 + NC; ++c) {
                const QTextTableCell Cell = T->cellAt(r, c);
                // A merged cell is returned for each grid place it covers. Taking it only at its
                // own row and column keeps its blocks from being listed twice.
                if (Cell.row() != r || Cell.column() != c) continue;
                for (QTextBlock B = E->document()->findBlock(Cell.firstPosition());
                     B.isValid() && B.position() <= Cell.lastPosition(); B = B.next())
                    Out.push_back(B);
            }
        return Out;
    }
    // Whole paragraphs count, and the end is inclusive: a selection that stops right at the start
    // of a paragraph takes that paragraph too. With no selection the caret's paragraph is the
    // result.
    for (QTextBlock B = E->document()->findBlock(C.selectionStart()); B.isValid() && B.position() <= C.selectionEnd();
         B = B.next())
        Out.push_back(B);
    return Out;
}

bool RichEditOpsBlockStartsWithBox(TRichViewEdit* E, const QTextBlock& B) {
    TRVItem It;
    // A block's length includes its separator, so 1 means an empty paragraph with no item to ask
    // for.
    return B.length() > 1 && E->ItemAtPosition(B.position(), It) && IsCheckBoxItem(E, It);
}

// Writes alpha, red, green and blue for each pixel, row by row, whatever the byte order of the
// machine; a 12 by 12 picture gives 576 bytes. The box digests are taken over these bytes, so
// neither the order nor the pixel format may change.
void RichEditOpsImageBytes(const QImage& Img, QByteArray& Rows) {
    const QImage A = Img.convertToFormat(QImage::Format_ARGB32);
    Rows.reserve(A.width() * A.height() * 4);
    for (int y = 0; y < A.height(); ++y) {
        const QRgb* Line = reinterpret_cast<const QRgb*>(A.constScanLine(y));
        for (int x = 0; x < A.width(); ++x) {
            Rows += char(qAlpha(Line[x]));
            Rows += char(qRed(Line[x]));
            Rows += char(qGreen(Line[x]));
            Rows += char(qBlue(Line[x]));
        }
    }
}

QString RichEditOpsCase(const QString& S, bool Upper) {
    // Character by character: no text changes its length.
    QString R = S;
    // QChar maps one character to one character, so "ß" stays as it is instead of becoming "SS".
    // ChangeSelectionCase needs equal lengths to keep its offsets valid.
    for (QChar& C : R) C = Upper ? C.toUpper() : C.toLower();
    return R;
}

} // namespace

namespace {
// These pixels also serve as the pattern for recognising untagged box pictures: a single changed
// colour or mark gives another digest, and such pictures in existing notes would no longer be
// taken for boxes.
QImage RichEditOpsMakeBox(int Index) {
    QImage Img(12, 12, QImage::Format_ARGB32);
    Img.fill(Qt::white);
    const QColor Frame = Index == 1 ? QColor(58, 58, 55) : QColor(27, 27, 27);
    for (int i = 0; i < 12; ++i) {
        Img.setPixelColor(i, 0, Frame);
        Img.setPixelColor(i, 11, Frame);
        Img.setPixelColor(0, i, Frame);
        Img.setPixelColor(11, i, Frame);
    }
    if (Index == 1) {
        // Rows from the top and the columns of the check mark in each.
        static const int Marks[][3] = {{2, 9, 9}, {3, 8, 9}, {4, 7, 9}, {5, 2, 2}, {5, 6, 8}, {6, 2, 3},
                                       {6, 5, 7}, {7, 2, 6}, {8, 3, 5}, {9, 4, 4}};
        // Each entry is a row with its first and last column, both included. Row 5 has two
        // entries, column 2 and columns 6 to 8, for the two arms of the mark.
        for (const auto& M : Marks)
            for (int x = M[1]; x <= M[2]; ++x) Img.setPixelColor(x, M[0], Qt::black);
    }
    return Img;
}
} // namespace

QImage CheckBoxImage(int Index) {
    // Drawn for every box the layout measures and paints: made once.
    static const QImage Boxes[2] = {RichEditOpsMakeBox(0), RichEditOpsMakeBox(1)};
    // Any index other than 1 gives the unchecked box, so the array is never read out of range.
    return Boxes[Index == 1 ? 1 : 0];
}

// Goes by decoded pixels and not by file bytes, so the same picture matches whichever way it was
// encoded.
qint64 CheckBoxDigest(const QImage& Image) {
    QByteArray Rows;
    RichEditOpsImageBytes(Image, Rows);
    return MD5Int64(Rows.constData(), Rows.size());
}

qint64 UncheckedBoxDigest() {
    static const qint64 V = CheckBoxDigest(CheckBoxImage(0));
    return V;
}
qint64 CheckedBoxDigest() {
    static const qint64 V = CheckBoxDigest(CheckBoxImage(1));
    return V;
}

namespace {
// Whether an item is a check box and its state; old pictures by their pixels
// (the digest of equal bytes is computed once).
bool RichEditOpsBoxState(const TRVItemData& D, QString& Tag) {
    // Tag returns the item's own tag even when the answer is false, so callers must go by the
    // result before using it.
    Tag = D.Tag;
    if (Tag.isEmpty() && D.Kind == rvikPicture) {
        if (D.Picture.Width != 12 || D.Picture.Height != 12) return false;
        static QHash<QByteArray, qint64> Known;
        auto It = Known.constFind(D.Picture.Data);
        // A picture that can't be decoded or has another real size keeps 0, and that is remembered
        // too, so it is not decoded at each call.
        qint64 V = 0;
        if (It != Known.constEnd()) V = *It;
        else {
            QImage Img;
            if (Img.loadFromData(D.Picture.Data) && Img.size() == QSize(12, 12)) V = CheckBoxDigest(Img);
            // Keeps the cache bounded: once more than 64 pictures are known it starts afresh,
            // which costs no more than computing some digests again.
            if (Known.size() > 64) Known.clear();
            Known.insert(D.Picture.Data, V);
        }
        if (V == UncheckedBoxDigest()) Tag = CheckBoxUnchecked;
        else if (V == CheckedBoxDigest()) Tag = CheckBoxChecked;
    }
    return Tag == CheckBoxUnchecked || Tag == CheckBoxChecked;
}
} // namespace

// Not a pure query: a picture recognised by its pixels gets its tag written into the document, and
// the next call answers from the tag. Item itself stays unchanged, so a caller that needs the tag
// must read the item again.
bool IsCheckBoxItem(TRichViewEdit* E, const TRVItem& Item) {
    if (Item.Kind == rvikText || Item.Kind < 0) return false;
    if (Item.Tag == CheckBoxUnchecked || Item.Tag == CheckBoxChecked) return true;
    QString Tag;
    if (!Item.Tag.isEmpty() || !RichEditOpsBoxState(TRVDocument::ItemAt(E->document(), Item.Position), Tag)) return false;
    TRVDocument::SetItemTag(E->document(), Item, Tag);
    return Tag == CheckBoxUnchecked || Tag == CheckBoxChecked;
}

bool SelectionHasCheckBox(TRichViewEdit* E) {
    const QTextCursor C = E->textCursor();
    for (const QTextBlock& B : RichEditOpsSelectedBlocks(E))
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
            const QTextFragment F = I.fragment();
            // For a cell selection the cursor's end says nothing about the other cells, so the
            // limit holds for plain selections only. Fragments before the selection start are
            // looked at as well: a box at the head of the first paragraph counts even if the
            // selection begins further in.
            if (!C.hasComplexSelection() && F.position() > C.selectionEnd()) break;
            TRVItem It;
            if (F.charFormat().isImageFormat() || F.charFormat().objectType() == rvotPicture)
                for (int k = 0; k < F.length(); ++k)
                    if (E->ItemAtPosition(F.position() + k, It) && IsCheckBoxItem(E, It)) return true;
        }
    return false;
}

void AddCheckBoxes(TRichViewEdit* E, IRichEditFrame* Frame) {
    RichEditOpsInstallImages(E, Frame);
    int Anchor, Caret;
    E->GetSelection(Anchor, Caret);
    const bool Complex = E->textCursor().hasComplexSelection();
    // Collected before the first edit. Going through the list backwards leaves the positions of
    // the blocks still to come as they were, which the counting below depends on.
    const std::vector<QTextBlock> Blocks = RichEditOpsSelectedBlocks(E);
    E->BeginUndoGroup(rvutModifyItem);
    QTextCursor W(E->document());
    W.beginEditBlock();
    int Before = std::min(Anchor, Caret), After = std::max(Anchor, Caret);
    int AddedBeforeStart = 0, AddedBeforeEnd = 0;
    for (auto It = Blocks.rbegin(); It != Blocks.rend(); ++It) {
        const QTextBlock& B = *It;
        // Lists and boxes do not mix.
        TRVParaData P = TRVDocument::ParaOfBlock(B);
        if (P.ListNo >= 0) {
            P.ListNo = -1;
            P.ListLevel = 0;
            P.ListStart = -1;
            W.setPosition(B.position());
            W.setBlockFormat(E->RVData().ParaFormat(P));
        }
        // Tested after the list has been taken off, so a paragraph that has a box already still
        // loses its list but gets no second box.
        if (RichEditOpsBlockStartsWithBox(E, B)) continue;
        W.setPosition(B.position());
        E->RVData().InsertItem(W, CheckBoxItemData(false, W.charFormat().intProperty(rvpStyleNo)));
        if (E->OnParaStyleConversion) {
            P = TRVDocument::ParaOfBlock(B);
            P.ParaNo = E->Style().ValidParaNo(E->OnParaStyleConversion(P.ParaNo, CheckBoxParaConversion));
            W.setBlockFormat(E->RVData().ParaFormat(P));
        }
        // Each box adds one character at its block's start. With "ab" at 0, "cd" at 3 and a
        // selection from 1 to 4, the start moves past one box to 2 and the end past two boxes to
        // 6.
        if (B.position() <= Before) ++AddedBeforeStart;
        if (B.position() <= After) ++AddedBeforeEnd;
    }
    W.endEditBlock();
    E->EndUndoGroup();
    if (!Complex) {
        // The same text stays selected.
        const int S = Before + AddedBeforeStart, F = After + AddedBeforeEnd;
        // The anchor may lie behind the caret; the direction of the selection is kept so that
        // extending it goes on from the same side.
        if (Anchor <= Caret) E->SetSelection(S, F);
        else E->SetSelection(F, S);
    }
}

void RemoveCheckBoxes(TRichViewEdit* E, bool NoUndoGroup) {
    const std::vector<QTextBlock> Blocks = RichEditOpsSelectedBlocks(E);
    const QTextCursor Sel = E->textCursor();
    // Within the last paragraph nothing behind the selection end is removed. A cell selection has
    // no such single end, so its blocks are searched whole.
    const int Last = Sel.hasComplexSelection() ? INT_MAX : Sel.selectionEnd();
    if (!NoUndoGroup) E->BeginUndoGroup(rvutDelete);
    // A cursor of the document keeps the selection in step with deletions.
    QTextCursor Keep = E->textCursor();
    QTextCursor W(E->document());
    W.beginEditBlock();
    for (auto It = Blocks.rbegin(); It != Blocks.rend(); ++It) {
        const QTextBlock& B = *It;
        // The last character stands at position + length - 2, before the separator: a block at 10
        // of length 4 is searched from 12 down to 10. An empty paragraph gives an end before its
        // start and is skipped. Searching downwards keeps deletions from shifting what is left to
        // test.
        for (int Pos = std::min(B.position() + B.length() - 2, Last); Pos >= B.position(); --Pos) {
            TRVItem Item;
            if (!E->ItemAtPosition(Pos, Item) || Item.Kind == rvikText || !IsCheckBoxItem(E, Item)) continue;
            W.setPosition(Pos);
            W.setPosition(Pos + 1, QTextCursor::KeepAnchor);
            W.removeSelectedText();
        }
    }
    W.endEditBlock();
    if (!NoUndoGroup) E->EndUndoGroup();
    E->setTextCursor(Keep);
}

// Gives each box the current box format, tags untagged box pictures and, with ConvertMarkdown,
// turns list items starting with a bracket mark into boxes. The editor's read-only state, scroll
// position and, with TopLevel, selection are saved first and put back at the end. An early return
// added in between would leave the editor writable and, without NoFormat, its updates and
// notifications off.
void RefreshCheckBoxes(TRichViewEdit* E, bool TopLevel, bool NoFormat, IRichEditFrame* Frame, bool ConvertMarkdown) {
    RichEditOpsInstallImages(E, Frame);
    const bool ReadOnly = E->isReadOnly();
    E->setReadOnly(false);
    int Anchor = 0, Caret = 0;
    if (TopLevel) E->GetSelection(Anchor, Caret);
    const int Scroll = E->verticalScrollBar()->value();
    if (!NoFormat && Frame) Frame->SetChangeNotifications(false);
    if (!NoFormat) E->setUpdatesEnabled(false);
    QTextDocument* Doc = E->document();
    // The two box formats of each style, made once.
    std::map<std::pair<bool, int>, QTextCharFormat> Formats;
    auto BoxFormat = [&](bool Checked, int StyleNo) -> const QTextCharFormat& {
        auto It = Formats.find({Checked, StyleNo});
        if (It == Formats.end())
            It = Formats.emplace(std::make_pair(Checked, StyleNo), E->RVData().ObjectFormat(CheckBoxItemData(Checked, StyleNo))).first;
        // Handing out a reference is sound because entries of a std::map stay in place when others
        // are added.
        return It->second;
    };
    QHash<QByteArray, QString> Seen;
    QTextCursor W(Doc);
    W.beginEditBlock();
    // From the last block to the first: replacing items shifts nothing still to visit.
    for (QTextBlock B = Doc->lastBlock(); B.isValid(); B = B.previous()) {
        // Collected first, since changing formats can split or merge the fragments a running block
        // iterator stands on.
        std::vector<QTextFragment> Objects;
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I)
            if (I.fragment().charFormat().objectType() == rvotPicture) Objects.push_back(I.fragment());
        for (auto F = Objects.rbegin(); F != Objects.rend(); ++F) {
            const QTextCharFormat CF = F->charFormat();
            const QString OldTag = CF.stringProperty(rvpTag);
            const int OldStyle = CF.intProperty(rvpStyleNo);
            // A picture with some other tag belongs to the user and is left alone.
            if (!OldTag.isEmpty() && OldTag != CheckBoxChecked && OldTag != CheckBoxUnchecked) continue;
            if (!OldTag.isEmpty()) {
                const QTextCharFormat& Want = BoxFormat(OldTag != CheckBoxUnchecked, OldStyle);
                // A box already in the wanted format causes no edit, so refreshing an up-to-date
                // note changes nothing and needs no new layout.
                if (CF == Want) continue;
                W.setPosition(F->position());
                W.setPosition(F->position() + F->length(), QTextCursor::KeepAnchor);
                W.setCharFormat(Want);
                continue;
            }
            // Old pictures: the same picture is judged once.
            const QByteArray Blob = CF.property(rvpPicture).toByteArray();
            auto Judged = Seen.constFind(Blob);
            if (Judged == Seen.constEnd()) {
                TRVItemData Cur;
                Cur.Kind = TRVItemKind(CF.intProperty(rvpItemKind));
                Cur.Picture = RVPictureFromBlob(Blob);
                QString T;
                // An empty string records "not a box", so ordinary pictures are judged once per
                // pass as well.
                Judged = Seen.insert(Blob, RichEditOpsBoxState(Cur, T) ? T : QString());
            }
            const QString Tag = *Judged;
            if (Tag.isEmpty()) continue;
            TRVItemData Cur;
            Cur.StyleNo = OldStyle;
            // A run of equal boxes is replaced at once.
            W.setPosition(F->position());
            W.setPosition(F->position() + F->length(), QTextCursor::KeepAnchor);
            // Only the format changes; the object characters stay, so no position moves.
            W.setCharFormat(BoxFormat(Tag != CheckBoxUnchecked, Cur.StyleNo));
        }
        if (!ConvertMarkdown) continue;
        TRVParaData P = TRVDocument::ParaOfBlock(B);
        // Read after the pictures were handled. Only list paragraphs that begin with text qualify,
        // so "[x] " typed in an ordinary paragraph stays text.
        if (P.ListNo < 0 || P.Items.empty() || P.Items[0].Kind != rvikText) continue;
        const QString Head = P.Items[0].Text.left(4).toLower();
        // The size test comes first because the four characters are then read by index. "[X] Milk"
        // gives the head "[x] ", loses those four characters and its list, and gets a checked box
        // before "Milk".
        if (Head.size() < 4 || Head[0] != u'[' || (Head[1] != u' ' && Head[1] != u'x') || Head[2] != u']' || Head[3] != u' ')
            continue;
        W.setPosition(B.position());
        W.setPosition(B.position() + 4, QTextCursor::KeepAnchor);
        W.removeSelectedText();
        P.ListNo = -1;
        P.ListLevel = 0;
        P.ListStart = -1;
        W.setBlockFormat(E->RVData().ParaFormat(P));
        E->RVData().InsertItem(W, CheckBoxItemData(Head[1] == u'x', P.Items[0].StyleNo));
    }
    W.endEditBlock();
    if (TopLevel) {
        // Setting the cursor lays the document out up to the caret: only when it moved.
        int NowAnchor = 0, NowCaret = 0;
        E->GetSelection(NowAnchor, NowCaret);
        if (NowAnchor != Anchor || NowCaret != Caret) E->SetSelection(Anchor, Caret);
    }
    if (Frame) {
        if (!NoFormat) Frame->SetChangeNotifications(true);
        Frame->InvalidateCaches();
    }
    // After the selection, because placing the caret may scroll the view.
    E->verticalScrollBar()->setValue(Scroll);
    if (!NoFormat) E->setUpdatesEnabled(true);
    // Drops the whole undo history, not just this pass; otherwise undo could turn the boxes back
    // into untagged pictures. A caller with steps worth keeping must pass TopLevel or
    // ConvertMarkdown.
    if (!TopLevel && !ConvertMarkdown) Doc->clearUndoRedoStacks();
    E->setReadOnly(ReadOnly);
}

bool ToggleCheckBox(TRichViewEdit* E, int Position) {
    TRVItem Item;
    if (!E->ItemAtPosition(Position, Item) || !IsCheckBoxItem(E, Item)) return false;
    // Read after IsCheckBoxItem, which may just have written the tag of a picture recognised by
    // its pixels.
    const TRVItemData Cur = TRVDocument::ItemAt(E->document(), Position);
    QTextCursor W(E->document());
    W.setPosition(Position);
    W.setPosition(Position + 1, QTextCursor::KeepAnchor);
    // Reformats the one object character in place, so no text moves and the caret keeps its
    // offset.
    W.setCharFormat(E->RVData().ObjectFormat(CheckBoxItemData(Cur.Tag == CheckBoxUnchecked, Cur.StyleNo)));
    return true;
}

// ---- links ---------------------------------------------------------------------------------

int GetJumpStyleNo(TRichViewEdit* E, bool Jump, int StyleNo) {
    TRVStyle& S = E->Style();
    // A negative StyleNo stands for the current style.
    const int Base = S.ValidTextNo(StyleNo < 0 ? E->CurTextStyleNo() : StyleNo);
    // Works on a copy, so other text in the base style keeps its look. The link variant becomes
    // blue and underlined; the way back takes its colour from style 0 and drops the underline.
    TFontInfo F = S.TextStyles[size_t(Base)];
    if (F.Jump == Jump) return Base;
    F.Jump = Jump;
    if (Jump) {
        F.Color = QColor(0, 0, 255);
        F.Style |= rvfsUnderline;
    } else {
        F.Color = S.TextStyles[0].Color;
        F.Style &= ~rvfsUnderline;
    }
    // The variant must not carry the base's name: CollectLinks passes over styles by the start of
    // theirs.
    F.StyleName.clear();
    F.Standard = false;
    F.NextStyleNo = Base;
    return S.FindOrAddTextStyle(F, Base);
}

void InsertHyperlink(TRichViewEdit* E, const QString& Text, const QString& Target) {
    const int Saved = E->CurTextStyleNo();
    const int Link = GetJumpStyleNo(E, !Target.isEmpty());
    QTextCursor C = E->textCursor();
    // Inserts at C, which is shared by all calls so that the pieces follow one another. Empty text
    // inserts nothing.
    auto Put = [&](const QString& T, int Style, const QString& Tag) {
        TRVItemData It;
        It.Text = T;
        It.StyleNo = Style;
        It.Tag = Tag;
        if (!T.isEmpty()) E->RVData().InsertItem(C, It);
    };
    if (Target.isEmpty()) {
        Put(Text, Saved, QString());
    } else if (Target.startsWith(QLatin1String("vexa://")) && Target.contains(QLatin1String(", vexa://"))) {
        E->BeginUndoGroup(rvutInsert);
        QString T = Target;
        T.replace(QLatin1String(", "), QLatin1String(","));
        const QStringList Targets = T.split(u',');
        QStringList Titles = Text.split(u',');
        // One link per target: surplus titles (a title with a comma) stay
        // with the last link, a missing title takes the target.
        while (Titles.size() > Targets.size()) {
            const QString Tail = Titles.takeLast();
            Titles.last() += u',' + Tail;
        }
        for (qsizetype i = 0; i < Targets.size(); ++i) {
            if (i > 0) Put(QStringLiteral(", "), Saved, QString());
            // With two targets and the text "A, B, C" the titles become "A" and "B, C". A title
            // that is blank after trimming also gives way to its target.
            const QString Title = i < Titles.size() && !Titles[i].trimmed().isEmpty() ? Titles[i].trimmed() : Targets[i];
            Put(Title, Link, Targets[i]);
        }
        E->EndUndoGroup();
    } else {
        Put(Text.isEmpty() ? Target : Text, Link, Target);
    }
    E->setTextCursor(C);
    // Brings back the style from before, so that typing after the link does not continue it.
    E->SetCurTextStyleNo(Saved);
}

// The stream holds pairs of strings, title first and target second. It has to be at position 0 at
// the start, since a separator goes before each pair read from any other position.
void InsertLinksFromStream(TRichViewEdit* E, TMemoryStream& Stream) {
    E->BeginUndoGroup(rvutModifyItem);
    try {
        while (Stream.Position() < Stream.Size()) {
            if (Stream.Position() != 0) {
                QTextCursor C = E->textCursor();
                C.insertText(QStringLiteral(", "), E->RVData().TextFormat(E->CurTextStyleNo()));
                E->setTextCursor(C);
            }
            const QString Subject = ReadStringFromStream(Stream);
            const QString Link = ReadStringFromStream(Stream);
            InsertHyperlink(E, Subject, Link);
        }
    } catch (const std::exception&) {
        // Damaged clipboard data: what was read stays.
    }
    // Reached after damaged data too, because the exception ends inside the loop's handler; the
    // pairs inserted so far form one undo step.
    E->EndUndoGroup();
}

QString GetLinkAt(TRichViewEdit* E, int X, int Y, TDB* DB) {
    TRVItem Item;
    if (!E->ItemAt(QPoint(X, Y), Item)) return QString();
    const TRVStyle& S = E->Style();
    // Pictures and text outside link styles answer with their bare tag; only link text gets the
    // longer hint.
    if (Item.Kind != rvikText || !S.TextStyles[size_t(S.ValidTextNo(Item.StyleNo))].Jump) return Item.Tag;
    return LinkHintText(Item.Tag, DB);
}

QString LinkHintText(const QString& Link, TDB* DB) {
    if (DB && IsItemLinkOfDatabase(Link, *DB)) {
        QString Text = GetItemFullText(*DB, GetItemLinkID(Link), GetItemLinkType(Link), 0, false);
        // Sections 0 to 7 are the first eight lines, which keeps the hint short for a long item.
        Text = Text.section(u'\n', 0, 7);
        if (Text.isEmpty()) return QString();
        return Text + QStringLiteral("\r\n\r\n  ") + GetLangStr(587);
    }
    if (Link.isEmpty()) return QString();
    return Link + QStringLiteral("\r\n\r\n  ") + GetLangStr(416);
}

// Red serves as the mark itself. An existing target turns only red links blue again, so a link in
// any other colour keeps it.
void MarkLinkMissing(TRichViewEdit* E, const TRVItem& Item, bool Missing) {
    TRVStyle& S = E->Style();
    const int No = S.ValidTextNo(Item.StyleNo);
    TFontInfo F = S.TextStyles[size_t(No)];
    if (Missing) F.Color = QColor(255, 0, 0);
    else if (F.Color == QColor(255, 0, 0)) F.Color = QColor(0, 0, 255);
    else return;
    const int New = S.FindOrAddTextStyle(F, No);
    // No edit is made when the style number stays the same.
    if (New != No) E->RVData().SetItemStyle(Item, New);
}

void CollectLinks(TRichViewEdit* E, TLinkWatch* Watch) {
    QTextDocument* Doc = E->document();
    const TRVStyle& S = E->Style();
    // Marking waits until the walk is over: it changes the fragments being iterated and may add
    // styles, while F refers into the style list.
    std::vector<std::pair<TRVItem, bool>> Marks;
    for (QTextBlock B = Doc->lastBlock(); B.isValid(); B = B.previous()) {
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
            const QTextFragment Fr = I.fragment();
            TRVItem Item;
            if (!E->ItemAtPosition(Fr.position(), Item) || Item.Kind != rvikText) continue;
            const TFontInfo& F = S.TextStyles[size_t(S.ValidTextNo(Item.StyleNo))];
            if (!F.Jump || F.StyleName.startsWith(QLatin1String("MS_"))) continue;
            // A link without a tag has its own text as target.
            const QString Target = Item.Tag.isEmpty() ? Fr.text().trimmed() : Item.Tag;
            if (!IsFilePath(Target)) continue;
            QString File = Target;
            const qsizetype Hash = File.indexOf(u'#');
            // Cuts a jump mark inside the file, so "notes.txt#top" is looked for as "notes.txt". A
            // leading # is kept as part of the name.
            if (Hash > 0) File.truncate(Hash);
            const bool Network = File.startsWith(QLatin1String("\\\\")) || File.startsWith(QLatin1String("//"));
            bool Missing;
            // Looking up a network path can block for long, so it goes through Watch when there is
            // one; other paths are tested right here.
            if (Watch && Network) Missing = Watch->Missing(File);
            else Missing = !QFileInfo::exists(File);
            Marks.emplace_back(Item, Missing);
        }
    }
    for (const auto& [Item, Missing] : Marks) MarkLinkMissing(E, Item, Missing);
}

// Leaves both numbers alone when the editor reports no selection.
void AdjustSelectionToItems(TRichViewEdit* E, int& StartItemNo, int& EndItemNo) {
    int SI, SO, EI, EO;
    if (!E->GetSelectionItems(SI, SO, EI, EO)) return;
    // A backward selection is turned round first, so the tests below can rely on start before end.
    if (SI > EI || (SI == EI && SO > EO)) { std::swap(SI, EI); std::swap(SO, EO); }
    StartItemNo = SI;
    EndItemNo = EI;
    if (SI == EI && SO == EO) return;
    const std::vector<TRVItem> Items = E->RVData().Items(E->InnermostFrame());
    // Items touched only at their edge drop out. A selection from the end of item 2 to the start
    // of item 3 gives 3 and 2, so callers must expect an end below the start.
    if (SO >= Items[size_t(SI)].Length) ++StartItemNo;
    if (EO <= 0) --EndItemNo;
}

// ---- letter case -----------------------------------------------------------------------------

QString ConvertCase(const QString& Prefix, const QString& Text, int Mode) {
    // Any mode other than lower and upper capitalises each word and lowers the rest.
    if (Text.isEmpty()) return Text;
    if (Mode == rvcmLower) return RichEditOpsCase(Text, false);
    if (Mode == rvcmUpper) return RichEditOpsCase(Text, true);
    QString R = RichEditOpsCase(Text, false);
    // The character before the text decides whether it begins a word: after the prefix "n", "EW
    // yORK" becomes "ew York".
    bool Start = Prefix.isEmpty() || !Prefix.back().isLetterOrNumber();
    for (QChar& C : R) {
        // A digit uses up the word start, so "3RD" becomes "3rd".
        if (!C.isLetterOrNumber()) Start = true;
        else if (Start) { C = C.toUpper(); Start = false; }
    }
    return R;
}

namespace {
// The text parts of the selection with the text right before each.
struct TRichEditOpsPart { int From, To; QString Prefix; };
std::vector<TRichEditOpsPart> RichEditOpsSelectedParts(TRichViewEdit* E) {
    std::vector<TRichEditOpsPart> Out;
    const QTextCursor C = E->textCursor();
    const int From = C.selectionStart(), To = C.selectionEnd();
    QTextDocument* Doc = E->document();
    for (QTextBlock B = Doc->findBlock(From); B.isValid() && B.position() <= To; B = B.next())
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
            const QTextFragment F = I.fragment();
            // Object characters are left out, since rewriting them as text would lose what they
            // stand for.
            if (F.charFormat().isImageFormat() || F.charFormat().objectType() == rvotPicture ||
                F.charFormat().objectType() == rvotCheckpoint)
                continue;
            // Clips the fragment to the selection: a fragment from 10 to 20 in a selection from 15
            // to 30 gives 15 to 20.
            const int A = std::max(From, F.position()), Z = std::min(To, F.position() + F.length());
            if (A >= Z) continue;
            // A paragraph's first word counts as a word start.
            const QString Prefix = A == B.position() ? QStringLiteral(" ") : QString(Doc->characterAt(A - 1));
            Out.push_back({A, Z, Prefix});
        }
    return Out;
}
} // namespace

void ChangeSelectionCase(TRichViewEdit* E, int Mode) {
    int Anchor, Caret;
    E->GetSelection(Anchor, Caret);
    // All parts are taken before the first edit. Their offsets hold throughout because ConvertCase
    // keeps the length of each text.
    const std::vector<TRichEditOpsPart> Parts = RichEditOpsSelectedParts(E);
    E->BeginUndoGroup(rvutModifyItem);
    QTextCursor W(E->document());
    W.beginEditBlock();
    for (const TRichEditOpsPart& P : Parts) {
        W.setPosition(P.From);
        W.setPosition(P.To, QTextCursor::KeepAnchor);
        const QString Old = W.selectedText();
        const QString New = ConvertCase(P.Prefix, Old, Mode);
        if (New == Old) continue;
        const QTextCharFormat F = E->document()->findBlock(P.From).isValid() ? W.charFormat() : QTextCharFormat();
        // Without a selection a cursor reports the format of the character before it, so one step
        // in reads the part's first character. A part lies within one fragment and so has one
        // format.
        W.setPosition(P.From + 1);
        const QTextCharFormat Fmt = W.charFormat();
        W.setPosition(P.From);
        W.setPosition(P.To, QTextCursor::KeepAnchor);
        W.insertText(New, Fmt);
        (void)F;
    }
    W.endEditBlock();
    E->EndUndoGroup();
    E->SetSelection(Anchor, Caret);
}

bool CheckTextCase(const QString& Text, bool& NoLower, bool& NoUpper) {
    // The flags carry over between calls and are only ever cleared, so the caller sets both to
    // true first. "Abc" clears NoUpper at "A" and NoLower at "b", and the answer is false.
    for (QChar C : Text) {
        if (!NoLower && !NoUpper) break;
        if (!C.isLetter()) continue;
        if (C.isUpper()) NoUpper = false;
        else if (C.isLower()) NoLower = false;
    }
    return NoLower || NoUpper;
}

void GetSelectionCase(TRichViewEdit* E, bool& NoLower, bool& NoUpper) {
    // With no letters selected both stay true; with capitals only, NoLower alone does.
    NoLower = NoUpper = true;
    QTextCursor W(E->document());
    for (const TRichEditOpsPart& P : RichEditOpsSelectedParts(E)) {
        W.setPosition(P.From);
        W.setPosition(P.To, QTextCursor::KeepAnchor);
        if (!CheckTextCase(W.selectedText(), NoLower, NoUpper)) break;
    }
}

// ---- export --------------------------------------------------------------------------------

QByteArray CheckBoxRtfFragment(bool Checked) {
    const QImage Img = CheckBoxImage(Checked ? 1 : 0);
    QByteArray Dib;
    // Writes the low byte first, as the bitmap header requires, on any machine.
    auto U32 = [&Dib](quint32 V) { for (int i = 0; i < 4; ++i) Dib += char((V >> (8 * i)) & 0xFF); };
    auto U16 = [&Dib](quint16 V) { Dib += char(V & 0xFF); Dib += char(V >> 8); };
    // A bitmap header of 40 bytes for 12 by 12 pixels of 32 bits, uncompressed: 12 * 12 * 4 gives
    // the 576 data bytes. The RTF numbers must agree with it: 12 * 4 is 48 bytes a row, and 12
    // pixels of 15 twips are 180.
    U32(40); U32(12); U32(12); U16(1); U16(32); U32(0); U32(576); U32(0); U32(0); U32(0); U32(0);
    // A positive height means that rows are stored from the bottom up.
    for (int y = 11; y >= 0; --y)
        for (int x = 0; x < 12; ++x) {
            const QRgb P = Img.pixel(x, y);
            Dib += char(qBlue(P)); Dib += char(qGreen(P)); Dib += char(qRed(P)); Dib += char(255);
        }
    return "{\\plain \\pict\\dibitmap0\\wbmwidthbytes48\\picw12\\pich12\\picwgoal180\\pichgoal180 " + Dib.toHex().toUpper() + "}";
}

// For items it doesn't write itself it leaves OutText and DoDefault as they came; a large picture
// is only swapped inside Item.
void SaveRichItemToFile(TRVItemData& Item, TRVSaveFormat Format, QString& OutText, bool& DoDefault) {
    const bool Box = Item.Tag == CheckBoxChecked || Item.Tag == CheckBoxUnchecked;
    if (Box && (Item.Kind == rvikHotspot || Item.Kind == rvikPicture) && (Format == rvsfRTF || Format == rvsfMarkdown)) {
        DoDefault = false;
        if (Format == rvsfMarkdown) OutText = Item.Tag != CheckBoxUnchecked ? QStringLiteral("* [X] ") : QStringLiteral("* [ ] ");
        else OutText = QString::fromLatin1(CheckBoxRtfFragment(Item.Tag != CheckBoxUnchecked));
        return;
    }
    if (Item.Kind == rvikPicture && Format == rvsfRTF) {
        QImage Img;
        if (!Img.loadFromData(Item.Picture.Data) || (Img.width() <= 4000 && Img.height() <= 4000)) return;
        // The longer side comes down to 4000 and the other follows: 8000 by 3000 becomes 4000 by
        // 1500.
        const double F = std::max(Img.width(), Img.height()) / 4000.0;
        const int W = int(std::nearbyint(Img.width() / F)), H = int(std::nearbyint(Img.height() / F));
        // Tells JPEG by its first two bytes. It stays JPEG, without transparency; anything else is
        // written as PNG, which keeps it.
        const bool Jpeg = Item.Picture.Data.startsWith("\xFF\xD8");
        QImage Small(W, H, Jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        Small.fill(Qt::transparent);
        {
            QPainter P(&Small);
            P.setRenderHint(QPainter::SmoothPixmapTransform);
            P.drawImage(QRect(0, 0, W, H), Img);
        }
        QByteArray Data;
        QBuffer B(&Data);
        B.open(QIODevice::WriteOnly);
        Small.save(&B, Jpeg ? "JPEG" : "PNG");
        Item.Picture.Data = Data;
        // The shown size shrinks only if it was the pixel size; a size set apart from that stays.
        if (Item.Picture.Width == Img.width() && Item.Picture.Height == Img.height()) {
            Item.Picture.Width = W;
            Item.Picture.Height = H;
        }
    }
}

// The one description of a box. RefreshCheckBoxes compares formats against it, so a value changed
// here reaches existing boxes at their next refresh.
TRVItemData CheckBoxItemData(bool Checked, int StyleNo) {
    TRVItemData It;
    It.Kind = rvikHotspot;
    It.StyleNo = StyleNo;
    It.Tag = Checked ? CheckBoxChecked : CheckBoxUnchecked;
    It.Picture.ImageIndex = It.Picture.HotImageIndex = Checked ? 1 : 0;
    It.Picture.VAlign = rvvaAbsMiddle;
    It.Picture.SpacingH = 5;
    It.Picture.SpacingV = 1;
    return It;
}

// Qt's key codes don't tell left from right, hence the native symbol. Other keys leave the state
// alone.
void TSideKeys::Set(const QKeyEvent* E, bool Down) {
    // X11 key symbols of the modifier keys by side.
    switch (E->nativeVirtualKey()) {
    case 0xffe1: ShiftL = Down; break;
    case 0xffe2: ShiftR = Down; break;
    case 0xffe3: CtrlL = Down; break;
    case 0xffe4: CtrlR = Down; break;
    default: break;
    }
}

void ApplyTextDirection(TRichViewEdit* Editor, bool RTL, bool Widget) {
    Settings::Notes::RTLMode.Set(RTL);
    // Changes a copy of the present option, so the document's other text options survive.
    QTextOption O = Editor->document()->defaultTextOption();
    O.setTextDirection(RTL ? Qt::RightToLeft : Qt::LeftToRight);
    Editor->document()->setDefaultTextOption(O);
    if (Widget) Editor->setLayoutDirection(RTL ? Qt::RightToLeft : Qt::LeftToRight);
}

bool CaretAtWordStart(const QTextCursor& C) {
    const QTextBlock B = C.block();
    // At the start of a paragraph Before stays null and counts as a word start. In "a b" offset 1
    // follows "a" and gives false, offset 2 follows the space and gives true.
    const QChar Before = C.position() > B.position() ? B.text().at(C.position() - B.position() - 1) : QChar();
    return Before.isNull() || Before == u'\t' || Before == u'\n' || Before == u'\r' || Before == u' ' ||
           Before == QChar(0x2028);
}
