/*
 * Keeps a live QTextDocument and the plain TRVContent tree convertible into each other.
 * FromContent normalizes a tree, stores its styles in FContent and lets InsertBody write the
 * blocks; ToContent copies those styles and reads the body back from the document. So the text
 * lives in FDocument and the styles in FContent. Style numbers, tags and the settings of pictures,
 * tables and cells travel as custom rvp properties in Qt's formats, and reading goes by these, not
 * by the look. Item, table and cell methods work on the live document directly, while refreshing
 * or removing styles rebuilds it.
 */
#include "core/platform/richtext/RVDocument.h"

#include "core/platform/richtext/RVObjectHandler.h"
#include "core/platform/richtext/RVSerialize_p.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {
// AlignAbsolute keeps left and right literal; without it Qt swaps them in right-to-left
// paragraphs.
Qt::Alignment RVDocAlignment(int A) {
    switch (A) {
    case rvaRight: return Qt::AlignRight | Qt::AlignAbsolute;
    case rvaCenter: return Qt::AlignHCenter;
    case rvaJustify: return Qt::AlignJustify;
    default: return Qt::AlignLeft | Qt::AlignAbsolute;
    }
}

// Thick and long variants fall back to the nearest Qt line. The exact type is not lost, because
// reading takes the style number and not the underline.
QTextCharFormat::UnderlineStyle RVDocUnderline(int T) {
    switch (T) {
    case rvutDotted: case rvutThickDotted: return QTextCharFormat::DotLine;
    case rvutDashed: case rvutThickDashed: case rvutLongDashed: case rvutThickLongDashed: return QTextCharFormat::DashUnderline;
    case rvutDashDotted: case rvutThickDashDotted: return QTextCharFormat::DashDotLine;
    case rvutDashDotDotted: case rvutThickDashDotDotted: return QTextCharFormat::DashDotDotLine;
    default: return QTextCharFormat::SingleUnderline;
    }
}

void RVDocReadBody(const TRVDocument& D, QTextFrame::iterator It, TRVBody& Body);

TRVParaData RVDocReadBlock(const QTextBlock& B) {
    TRVParaData P;
    const QTextBlockFormat F = B.blockFormat();
    P.ParaNo = F.intProperty(rvpParaNo);
    // intProperty gives 0 for an absent property, which would mean list 0 here and a restart at 0
    // below, so hasProperty is asked first.
    P.ListNo = F.hasProperty(rvpListNo) ? F.intProperty(rvpListNo) : -1;
    P.ListLevel = F.intProperty(rvpListLevel);
    P.ListStart = F.hasProperty(rvpListStart) ? F.intProperty(rvpListStart) : -1;
    P.IsLine = F.boolProperty(rvpIsLine);
    P.LineColor = F.property(rvpLineColor).value<QColor>();
    P.LineWidth = F.hasProperty(rvpLineWidth) ? F.intProperty(rvpLineWidth) : 1;
    if (P.IsLine) return P;
    for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
        const QTextFragment Fr = I.fragment();
        if (!Fr.isValid()) continue;
        const QTextCharFormat CF = Fr.charFormat();
        const QString T = Fr.text();
        const int Type = CF.objectType();
        if (Type == rvotPicture || Type == rvotCheckpoint) {
            TRVItemData It;
            It.Kind = TRVItemKind(CF.intProperty(rvpItemKind));
            It.StyleNo = CF.intProperty(rvpStyleNo);
            It.Tag = CF.stringProperty(rvpTag);
            if (Type == rvotPicture) It.Picture = RVPictureFromBlob(CF.property(rvpPicture).toByteArray());
            else It.Name = CF.stringProperty(rvpName);
            // Qt joins neighbouring characters of equal format into one fragment, so two identical
            // pictures in a row arrive as a single fragment of length 2 and must give two items.
            for (qsizetype k = 0; k < T.size(); ++k) P.Items.push_back(It);
            continue;
        }
        QString Text = T;
        Text.remove(QChar::ObjectReplacementCharacter);
        if (Text.isEmpty()) continue;
        const int Style = CF.intProperty(rvpStyleNo);
        const QString Tag = CF.stringProperty(rvpTag);
        // Fragments also split where formats differ in something the tree does not store. Equal
        // style and tag join them again: "ab" and "cd", both of style 2 without a tag, become one
        // item "abcd".
        if (!P.Items.empty() && P.Items.back().Kind == rvikText && P.Items.back().StyleNo == Style &&
            P.Items.back().Tag == Tag) {
            P.Items.back().Text += Text;
        } else {
            TRVItemData It;
            It.StyleNo = Style;
            It.Tag = Tag;
            It.Text = Text;
            P.Items.push_back(std::move(It));
        }
    }
    return P;
}

// T must not be null. Rows and columns come from the live table, so they follow edits to it; the
// other settings come from the stored blob.
void RVDocReadTableData(const TRVDocument& D, QTextTable* T, TRVTableData& Data) {
    Data.Rows = T->rows();
    Data.Cols = T->columns();
    Data.Info = RVTableInfoFromBlob(T->format().property(rvpTableInfo).toByteArray());
    for (int r = 0; r < Data.Rows; ++r)
        for (int c = 0; c < Data.Cols; ++c) {
            const QTextTableCell Cell = T->cellAt(r, c);
            // cellAt returns the merged cell for the positions it covers. If the cell at (0,0)
            // spans two columns, (0,1) reports column 0 and is skipped, so the cell is read once.
            if (Cell.row() != r || Cell.column() != c) continue;
            TRVCellData C;
            C.Row = r;
            C.Col = c;
            C.RowSpan = Cell.rowSpan();
            C.ColSpan = Cell.columnSpan();
            C.Info = RVCellInfoFromBlob(Cell.format().property(rvpCellInfo).toByteArray());
            RVDocReadBody(D, Cell.begin(), C.Body);
            Data.Cells.push_back(std::move(C));
        }
}

void RVDocReadTable(const TRVDocument& D, QTextTable* T, TRVBody& Body) {
    auto Data = std::make_shared<TRVTableData>();
    RVDocReadTableData(D, T, *Data);
    TRVBlockData B;
    B.IsTable = true;
    B.Table = std::move(Data);
    Body.push_back(std::move(B));
}

void RVDocReadBody(const TRVDocument& D, QTextFrame::iterator It, TRVBody& Body) {
    for (; !It.atEnd(); ++It) {
        if (QTextFrame* F = It.currentFrame()) {
            // Frames that are not tables have no counterpart in the tree; their blocks join the
            // surrounding body.
            if (auto* T = qobject_cast<QTextTable*>(F)) RVDocReadTable(D, T, Body);
            else RVDocReadBody(D, F->begin(), Body);
        } else if (It.currentBlock().isValid()) {
            TRVBlockData B;
            B.Para = RVDocReadBlock(It.currentBlock());
            Body.push_back(std::move(B));
        }
    }
}
} // namespace

TRVDocument::TRVDocument() : FDocument(new QTextDocument) {
    FDocument->setUndoRedoEnabled(true);
    FHandler = new TRVObjectHandler(FDocument);
    // The layout asks the handler to measure and paint characters that carry the object type.
    // Hotspots use rvotPicture too, so two registrations cover three item kinds.
    FDocument->documentLayout()->registerHandler(rvotPicture, FHandler);
    FDocument->documentLayout()->registerHandler(rvotCheckpoint, FHandler);
    // Loading an empty tree makes sure that a text and a paragraph style 0 exist, which TextFormat
    // and ParaFormat need.
    Clear();
}

TRVDocument::~TRVDocument() { delete FDocument; }

void TRVDocument::Clear() {
    TRVContent Empty;
    FromContent(std::move(Empty));
}

// Expresses a text style in Qt's terms and stamps number and tag on it for reading back. The
// number stored is the one ValidTextNo returned, not the one passed in.
QTextCharFormat TRVDocument::TextFormat(int StyleNo, const QString& Tag) const {
    const TRVStyle& S = FContent.Style;
    StyleNo = S.ValidTextNo(StyleNo);
    const TFontInfo& F = S.TextStyles[size_t(StyleNo)];
    QTextCharFormat C;
    C.setFontFamilies({F.FontName});
    // 21 half points give 10.5 points; a size of 0 or less falls back to 10.
    C.setFontPointSize(F.SizeHalfPoints > 0 ? F.SizeHalfPoints / 2.0 : 10.0);
    C.setFontWeight(F.Bold() ? QFont::Bold : QFont::Normal);
    C.setFontItalic(F.Italic());
    if (F.Underline()) {
        C.setUnderlineStyle(RVDocUnderline(F.UnderlineType));
        if (F.UnderlineColor.isValid()) C.setUnderlineColor(F.UnderlineColor);
    }
    C.setFontStrikeOut(F.StrikeOut());
    // Set even for the default colour, since Qt would otherwise paint with the palette's text
    // colour.
    C.setForeground(F.Color.isValid() ? F.Color : QColor(Qt::black));
    if (F.BackColor.isValid()) C.setBackground(F.BackColor);
    if (F.VShift != 0) C.setBaselineOffset(F.VShift);
    if (F.CharScale != 100 && F.CharScale > 0) C.setFontStretch(std::clamp(F.CharScale, 1, 4000));
    if (F.CharSpacing != 0) {
        C.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        // With AbsoluteSpacing the value is a distance, here 1.5 for a CharSpacing of 30; Qt's
        // other mode would read it as a percentage.
        C.setFontLetterSpacing(F.CharSpacing / 20.0);
    }
    if (F.Jump) {
        C.setAnchor(true);
        C.setAnchorHref(Tag);
    }
    C.setProperty(rvpStyleNo, StyleNo);
    if (!Tag.isEmpty()) C.setProperty(rvpTag, Tag);
    return C;
}

// Starts from the text format, so an object carries its style number and tag like text does.
// Hotspots share the picture's object type, and rvpItemKind tells the two apart.
QTextCharFormat TRVDocument::ObjectFormat(const TRVItemData& Item) const {
    QTextCharFormat C = TextFormat(Item.StyleNo, Item.Tag);
    C.setObjectType(Item.Kind == rvikCheckpoint ? rvotCheckpoint : rvotPicture);
    C.setProperty(rvpItemKind, int(Item.Kind));
    if (Item.Kind == rvikCheckpoint) C.setProperty(rvpName, Item.Name);
    else C.setProperty(rvpPicture, RVPictureBlob(Item.Picture));
    if (Item.Kind != rvikCheckpoint) {
        switch (Item.Picture.VAlign) {
        case rvvaMiddle: case rvvaAbsMiddle: C.setVerticalAlignment(QTextCharFormat::AlignMiddle); break;
        case rvvaAbsTop: C.setVerticalAlignment(QTextCharFormat::AlignTop); break;
        case rvvaAbsBottom: C.setVerticalAlignment(QTextCharFormat::AlignBottom); break;
        default: break;
        }
    }
    return C;
}

QTextBlockFormat TRVDocument::ParaFormat(const TRVParaData& Para) const {
    const TRVStyle& S = FContent.Style;
    const int No = S.ValidParaNo(Para.ParaNo);
    const TParaInfo& P = S.ParaStyles[size_t(No)];
    QTextBlockFormat B;
    B.setAlignment(RVDocAlignment(P.Alignment));
    int Left = P.LeftIndent;
    if (Para.ListNo >= 0 && S.IsValidListNo(Para.ListNo)) {
        const auto& Levels = S.ListStyles[size_t(Para.ListNo)].Levels;
        // Paragraph and list indents add up: 20 and 30 give a margin of 50. A level beyond the
        // list's last one takes the last one's indent.
        if (!Levels.empty()) Left += Levels[size_t(std::clamp(Para.ListLevel, 0, int(Levels.size()) - 1))].LeftIndent;
    }
    B.setLeftMargin(Left);
    B.setRightMargin(P.RightIndent);
    B.setTextIndent(P.FirstIndent);
    B.setTopMargin(P.SpaceBefore);
    B.setBottomMargin(P.SpaceAfter);
    // 100 percent is Qt's normal single spacing and is left unset.
    if (P.LineSpacingType == rvlsPercent && P.LineSpacing != 100 && P.LineSpacing > 0)
        B.setLineHeight(P.LineSpacing, QTextBlockFormat::ProportionalHeight);
    else if (P.LineSpacingType == rvlsLineHeightAtLeast)
        B.setLineHeight(P.LineSpacing, QTextBlockFormat::MinimumHeight);
    else if (P.LineSpacingType == rvlsLineHeightExact)
        B.setLineHeight(P.LineSpacing, QTextBlockFormat::FixedHeight);
    else if (P.LineSpacingType == rvlsSpaceBetween)
        B.setLineHeight(P.LineSpacing, QTextBlockFormat::LineDistanceHeight);
    if (P.Background.isValid()) B.setBackground(P.Background);
    if (P.BiDiMode == rvbdRightToLeft) B.setLayoutDirection(Qt::RightToLeft);
    else if (P.BiDiMode == rvbdLeftToRight) B.setLayoutDirection(Qt::LeftToRight);
    B.setProperty(rvpParaNo, No);
    // Left out for paragraphs without a list, because RVDocReadBlock takes a missing rvpListNo for
    // -1.
    if (Para.ListNo >= 0) {
        B.setProperty(rvpListNo, Para.ListNo);
        B.setProperty(rvpListLevel, Para.ListLevel);
        if (Para.ListStart >= 0) B.setProperty(rvpListStart, Para.ListStart);
    }
    if (Para.IsLine) {
        B.setProperty(rvpIsLine, true);
        if (Para.LineColor.isValid()) B.setProperty(rvpLineColor, Para.LineColor);
        if (Para.LineWidth != 1) B.setProperty(rvpLineWidth, Para.LineWidth);
        // This property makes Qt draw the rule across the full width; rvpIsLine above is what
        // reading goes by.
        B.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    }
    return B;
}

// An object is one U+FFFC character whose format says what it is. RVNormalizeContent strips that
// character from text items, so text does not bring in stray objects.
void TRVDocument::InsertItem(QTextCursor& Cursor, const TRVItemData& Item) const {
    if (Item.Kind == rvikText) Cursor.insertText(Item.Text, TextFormat(Item.StyleNo, Item.Tag));
    else Cursor.insertText(QString(QChar::ObjectReplacementCharacter), ObjectFormat(Item));
}

// Expects a normalized tree: tables are present where marked, cells lie within the grid, and
// bodies hold at least one paragraph. Cursor is left behind the inserted content, where the caller
// goes on.
void TRVDocument::InsertBody(QTextCursor& Cursor, const TRVBody& Body, int Depth) const {
    // The cursor stands in an empty block that the first paragraph takes.
    bool Fresh = true;
    for (const TRVBlockData& B : Body) {
        if (!B.IsTable) {
            const QTextBlockFormat BF = ParaFormat(B.Para);
            // An empty paragraph gets text style 0 as its block's character format, which is where
            // Items looks up its style.
            const QTextCharFormat CF = TextFormat(B.Para.Items.empty() ? 0 : B.Para.Items.front().StyleNo);
            if (Fresh) {
                Cursor.setBlockFormat(BF);
                Cursor.setBlockCharFormat(CF);
            } else {
                Cursor.insertBlock(BF, CF);
            }
            Fresh = false;
            for (const TRVItemData& It : B.Para.Items) InsertItem(Cursor, It);
            continue;
        }
        const TRVTableData& T = *B.Table;
        if (Depth >= RVMaxShownTableNesting) {
            // Past the shown depth the cells are written one after another into the current body.
            // Depth stays the same, so tables inside them are unrolled too. A new block is opened
            // between cells, since the inner call expects to start in an empty one.
            for (const TRVCellData& C : T.Cells) {
                if (!Fresh) Cursor.insertBlock();
                InsertBody(Cursor, C.Body, Depth);
                Fresh = false;
            }
            continue;
        }
        QTextTableFormat TF;
        TableFormat(T.Info, TF);
        QTextTable* Table = Cursor.insertTable(T.Rows, T.Cols, TF);
        for (const TRVCellData& C : T.Cells) {
            QTextCursor In = Table->cellAt(C.Row, C.Col).firstCursorPosition();
            InsertBody(In, C.Body, Depth + 1);
            // The cell's format is its first block's character format: set
            // after the body, which sets that block's format too.
            QTextTableCell Cell = Table->cellAt(C.Row, C.Col);
            QTextTableCellFormat CF = Cell.format().toTableCellFormat();
            CellFormat(C.Info, CF);
            Cell.setFormat(CF);
        }
        // Merged last: a merge moves the covered cells' blocks into the first.
        for (const TRVCellData& C : T.Cells)
            if (C.RowSpan > 1 || C.ColSpan > 1) Table->mergeCells(C.Row, C.Col, C.RowSpan, C.ColSpan);
        // Comes after the merges, because a cell's column span decides whether its width counts.
        ApplyColumnWidths(Table);
        // Steps from the last cell into the block that follows the table. It is empty, so the next
        // paragraph takes it instead of opening another.
        Cursor = Table->lastCursorPosition();
        Cursor.movePosition(QTextCursor::NextBlock);
        Fresh = true;
    }
}

void TRVDocument::TableFormat(const TRVTableInfo& I, QTextTableFormat& TF) {
    // One Qt border value stands for both widths: the table's own if there is one, otherwise 1
    // when the cells have a border. BorderWidth 0 with CellBorderWidth 1 gives 1.
    TF.setBorder(I.BorderWidth > 0 ? I.BorderWidth : (I.CellBorderWidth > 0 ? 1 : 0));
    TF.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    TF.setBorderBrush(I.CellBorderColor.isValid() ? I.CellBorderColor : QColor(Qt::black));
    // A spacing of -1 turns into collapsed borders with spacing 0.
    TF.setCellSpacing(I.CellSpacing < 0 ? 0 : I.CellSpacing);
    TF.setBorderCollapse(I.CellSpacing < 0);
    TF.setCellPadding(I.CellPadding);
    // 300 means 300 pixels, -50 means 50 percent, and 0 leaves the width to Qt's layout.
    if (I.Width > 0) TF.setWidth(QTextLength(QTextLength::FixedLength, I.Width));
    else if (I.Width < 0) TF.setWidth(QTextLength(QTextLength::PercentageLength, std::min(100, -I.Width)));
    else TF.setWidth(QTextLength());
    // TF may be a format already in use, passed by SetTableInfo, so a missing colour has to clear
    // the old background.
    if (I.Color.isValid()) TF.setBackground(I.Color);
    else TF.clearBackground();
    TF.setAlignment(I.Alignment == 1 ? Qt::AlignHCenter : I.Alignment == 2 ? Qt::AlignRight : Qt::AlignLeft);
    TF.setHeaderRowCount(I.HeadingRows);
    // TableInfo and the tree reader take the settings from this blob, not from the Qt values
    // above, several of which are simplified.
    TF.setProperty(rvpTableInfo, RVTableInfoBlob(I));
}

void TRVDocument::CellFormat(const TRVCellInfo& I, QTextTableCellFormat& CF) {
    if (I.Color.isValid()) CF.setBackground(I.Color);
    else CF.clearBackground();
    // 3 refers to the row: VAlign 3 with RowVAlign 2 aligns to the bottom.
    const int VAlign = I.VAlign == 3 ? I.RowVAlign : I.VAlign;
    CF.setVerticalAlignment(VAlign == 1 ? QTextCharFormat::AlignMiddle
                            : VAlign == 2 ? QTextCharFormat::AlignBottom
                                          : QTextCharFormat::AlignTop);
    CF.setProperty(rvpCellInfo, RVCellInfoBlob(I));
}

TRVTableInfo TRVDocument::TableInfo(const QTextTable* Table) {
    return RVTableInfoFromBlob(Table->format().property(rvpTableInfo).toByteArray());
}

// Starts from the table's present format, so the column widths set by ApplyColumnWidths stay.
void TRVDocument::SetTableInfo(QTextTable* Table, const TRVTableInfo& Info) {
    QTextTableFormat TF = Table->format();
    TableFormat(Info, TF);
    Table->setFormat(TF);
}

TRVCellInfo TRVDocument::CellInfo(const QTextTableCell& Cell) {
    return RVCellInfoFromBlob(Cell.format().property(rvpCellInfo).toByteArray());
}

// Changes the format of this cell alone; a new Info.Width reaches the column when
// ApplyColumnWidths runs.
void TRVDocument::SetCellInfo(QTextTableCell& Cell, const TRVCellInfo& Info) {
    QTextTableCellFormat CF = Cell.format().toTableCellFormat();
    CellFormat(Info, CF);
    Cell.setFormat(CF);
}

// A null table gives a result with 0 rows, 0 columns and no cells.
TRVTableData TRVDocument::TableData(QTextTable* Table) const {
    TRVTableData Data;
    if (Table) RVDocReadTableData(*this, Table, Data);
    return Data;
}

void TRVDocument::ApplyColumnWidths(QTextTable* Table) {
    // A column takes the width of its first single-column cell that has one.
    QList<QTextLength> Widths;
    bool Any = false;
    for (int c = 0; c < Table->columns(); ++c) {
        QTextLength W(QTextLength::VariableLength, 0);
        for (int r = 0; r < Table->rows(); ++r) {
            const QTextTableCell Cell = Table->cellAt(r, c);
            // Positions covered by a merged cell, and cells spanning several columns, say nothing
            // about the width of this one column.
            if (Cell.row() != r || Cell.column() != c || Cell.columnSpan() != 1) continue;
            const int Width = CellInfo(Cell).Width;
            if (Width == 0) continue;
            // Cells with widths 0, -30 and 120, from the top, make the column 30 percent wide: 0
            // is passed over and the search ends at the first width found.
            W = Width > 0 ? QTextLength(QTextLength::FixedLength, Width)
                          : QTextLength(QTextLength::PercentageLength, std::min(100, -Width));
            Any = true;
            break;
        }
        Widths << W;
    }
    QTextTableFormat TF = Table->format();
    // With no widths wanted and none set, the format is left alone, which spares the document a
    // change.
    if (!Any && TF.columnWidthConstraints().isEmpty()) return;
    if (Any)
        TF.setColumnWidthConstraints(Widths);
    else
        TF.clearColumnWidthConstraints();
    Table->setFormat(TF);
}

TRVContent TRVDocument::ToContent() const {
    TRVContent C;
    C.Style = FContent.Style;
    RVDocReadBody(*this, FDocument->rootFrame()->begin(), C.Body);
    return C;
}

void TRVDocument::FromContent(TRVContent Content) {
    RVNormalizeContent(Content);
    // Must be in place before InsertBody runs, which builds its formats from FContent.Style.
    FContent.Style = std::move(Content.Style);
    // Switching undo off also drops the undo history, so a load cannot be undone. The edit block
    // below groups the insertions into one change for the layout.
    FDocument->setUndoRedoEnabled(false);
    FDocument->clear();
    QTextCursor Cursor(FDocument);
    Cursor.beginEditBlock();
    InsertBody(Cursor, Content.Body);
    Cursor.endEditBlock();
    FDocument->setUndoRedoEnabled(true);
    FDocument->setModified(false);
}

// Rebuilds the text from its style numbers so that changed styles show. As with a load, the undo
// history and the modified flag are reset, and QTextTable pointers taken earlier are no longer
// valid.
void TRVDocument::RefreshFormats() {
    FromContent(ToContent());
}

// Lists the items directly in one frame; a null Frame means the root frame. A child frame gives a
// single entry and is not entered. Text is one item per Qt fragment, without the joining that
// RVDocReadBlock does, so the count can differ from the tree's.
std::vector<TRVItem> TRVDocument::Items(QTextFrame* Frame) const {
    if (!Frame) Frame = FDocument->rootFrame();
    std::vector<TRVItem> Out;
    for (QTextFrame::iterator It = Frame->begin(); !It.atEnd(); ++It) {
        if (QTextFrame* F = It.currentFrame()) {
            TRVItem I;
            I.Kind = -1;
            // firstPosition lies just behind the frame's opening mark and lastPosition just before
            // its closing one. With 5 and 9, Position is 4 and Length 6, a range that takes in
            // both marks.
            I.Position = F->firstPosition() - 1;
            I.Length = F->lastPosition() - F->firstPosition() + 2;
            I.Table = qobject_cast<QTextTable*>(F);
            I.NewPara = true;
            Out.push_back(I);
            continue;
        }
        const QTextBlock B = It.currentBlock();
        const int ParaNo = B.blockFormat().intProperty(rvpParaNo);
        bool First = true;
        for (QTextBlock::iterator BI = B.begin(); !BI.atEnd(); ++BI) {
            const QTextFragment Fr = BI.fragment();
            const QTextCharFormat CF = Fr.charFormat();
            const bool Object = CF.objectType() == rvotPicture || CF.objectType() == rvotCheckpoint;
            const int Count = Object ? Fr.length() : 1;
            for (int k = 0; k < Count; ++k) {
                TRVItem I;
                I.Kind = Object ? CF.intProperty(rvpItemKind) : rvikText;
                I.Position = Fr.position() + (Object ? k : 0);
                I.Length = Object ? 1 : Fr.length();
                I.StyleNo = CF.intProperty(rvpStyleNo);
                I.ParaNo = ParaNo;
                I.Tag = CF.stringProperty(rvpTag);
                I.NewPara = First;
                First = false;
                Out.push_back(I);
            }
        }
        if (First) {
            // An empty paragraph still counts as one (empty) text item.
            TRVItem I;
            I.Position = B.position();
            I.ParaNo = ParaNo;
            // There is no fragment to ask, so the style comes from the block's character format,
            // which InsertBody sets.
            I.StyleNo = B.charFormat().intProperty(rvpStyleNo);
            I.NewPara = true;
            Out.push_back(I);
        }
    }
    return Out;
}

// Returns the item covering Position, for text with the whole fragment and not just the part from
// Position on. Where no fragment covers it, as in an empty paragraph, the result is a default
// item: empty text of style 0.
TRVItemData TRVDocument::ItemAt(QTextDocument* Doc, int Position) {
    TRVItemData R;
    const QTextBlock B = Doc->findBlock(Position);
    for (QTextBlock::iterator BI = B.begin(); !BI.atEnd(); ++BI) {
        const QTextFragment Fr = BI.fragment();
        if (!Fr.contains(Position)) continue;
        const QTextCharFormat CF = Fr.charFormat();
        R.StyleNo = CF.intProperty(rvpStyleNo);
        R.Tag = CF.stringProperty(rvpTag);
        if (CF.objectType() == rvotPicture || CF.objectType() == rvotCheckpoint) {
            R.Kind = TRVItemKind(CF.intProperty(rvpItemKind));
            R.Picture = RVPictureFromBlob(CF.property(rvpPicture).toByteArray());
            R.Name = CF.stringProperty(rvpName);
        } else {
            R.Text = Fr.text();
        }
        break;
    }
    return R;
}

void TRVDocument::SetItemTag(QTextDocument* Doc, const TRVItem& Item, const QString& Tag) {
    QTextCursor C(Doc);
    C.setPosition(Item.Position);
    C.setPosition(Item.Position + Item.Length, QTextCursor::KeepAnchor);
    QTextCharFormat F;
    F.setProperty(rvpTag, Tag);
    // Keeps the link target equal to the tag, as TextFormat writes them. Setting the target does
    // not make text a link; the anchor flag comes from a style with Jump.
    if (C.charFormat().isAnchor() || Item.Kind == rvikText) F.setAnchorHref(Tag);
    C.mergeCharFormat(F);
}

// setCharFormat replaces the whole format, which clears what the old style had set. Tag, picture
// and name would go with it, so they are read with ItemAt first and written again.
void TRVDocument::SetItemStyle(const TRVItem& Item, int StyleNo) const {
    QTextCursor C(FDocument);
    C.setPosition(Item.Position);
    C.setPosition(Item.Position + Item.Length, QTextCursor::KeepAnchor);
    TRVItemData D = ItemAt(FDocument, Item.Position);
    D.StyleNo = StyleNo;
    C.setCharFormat(D.Kind == rvikText ? TextFormat(StyleNo, D.Tag) : ObjectFormat(D));
}

// Removing styles shifts the numbers of those behind them, so the document is rebuilt from the
// renumbered tree. Style numbers held by callers are out of date afterwards.
void TRVDocument::DeleteUnusedStyles(bool TextStyles, bool ParaStyles, bool ListStyles) {
    TRVContent C = ToContent();
    RVDeleteUnusedStyles(C, TextStyles, ParaStyles, ListStyles);
    FromContent(std::move(C));
}

TRVParaData TRVDocument::ParaOfBlock(const QTextBlock& Block) { return RVDocReadBlock(Block); }

// Describes the item at Position the way Items does. Returns false and leaves Item untouched when
// no fragment covers the position: no such block, an empty paragraph, or the end of a paragraph.
bool TRVDocument::ItemAtPosition(QTextDocument* Doc, int Position, TRVItem& Item) {
    const QTextBlock B = Doc->findBlock(Position);
    if (!B.isValid()) return false;
    for (QTextBlock::iterator BI = B.begin(); !BI.atEnd(); ++BI) {
        const QTextFragment Fr = BI.fragment();
        if (!Fr.contains(Position)) continue;
        const QTextCharFormat CF = Fr.charFormat();
        const bool Object = CF.objectType() == rvotPicture || CF.objectType() == rvotCheckpoint;
        Item = TRVItem();
        Item.Kind = Object ? CF.intProperty(rvpItemKind) : rvikText;
        // In a text fragment that starts at 10, position 12 gives 10; an object is one character
        // and keeps its own position.
        Item.Position = Object ? Position : Fr.position();
        Item.Length = Object ? 1 : Fr.length();
        Item.StyleNo = CF.intProperty(rvpStyleNo);
        Item.ParaNo = B.blockFormat().intProperty(rvpParaNo);
        Item.Tag = CF.stringProperty(rvpTag);
        Item.NewPara = Item.Position == B.position();
        return true;
    }
    return false;
}
