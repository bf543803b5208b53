#pragma once
// A rich-text document: a QTextDocument whose paragraphs (blocks) and
// items (fragments and inline objects) carry the numbers of their styles in
// the document's own TRVStyle. Paragraph = block; text item = fragment;
// picture, hotspot and checkpoint = inline object; horizontal line = empty
// block with a trailing ruler; table = QTextTable with its properties.
// The document owns its QTextDocument and style sheet.

#include "core/platform/richtext/RVContent.h"

#include <QTextFormat>

#include <functional>

class QTextDocument;
class QTextFrame;
class QTextTable;
class QTextCursor;
class QTextCharFormat;
class QTextBlockFormat;
class QTextBlock;
class QTextTableFormat;
class QTextTableCellFormat;
class QTextTableCell;
class TRVObjectHandler;

// Properties our items keep in the Qt formats.
enum TRVProperty {
    rvpStyleNo = QTextFormat::UserProperty + 1,
    rvpTag,
    rvpItemKind,
    rvpPicture,                     // TRVPictureInfo as a QVariant of its bytes, see RVDocument.cpp
    rvpName,
    rvpParaNo,
    rvpListNo,
    rvpListLevel,
    rvpListStart,
    rvpIsLine,
    rvpLineColor,
    rvpLineWidth,
    rvpTableInfo,
    rvpCellInfo,
};

// Inline object types registered with the layout.
enum TRVObjectType { rvotPicture = QTextFormat::UserObject + 1, rvotCheckpoint = QTextFormat::UserObject + 2 };

// One item of a frame's own content (tables count as one item).
struct TRVItem {
    int Kind = rvikText;            // TRVItemKind, or -1 for a table
    int Position = 0;
    int Length = 0;
    int StyleNo = 0;
    int ParaNo = 0;
    bool NewPara = false;           // the first item of its paragraph
    QString Tag;
    QTextTable* Table = nullptr;
};

class TRVDocument {
public:
    TRVDocument();
    ~TRVDocument();
    TRVDocument(const TRVDocument&) = delete;
    TRVDocument& operator=(const TRVDocument&) = delete;

    QTextDocument* Document() const { return FDocument; }
    TRVStyle& Style() { return FContent.Style; }
    const TRVStyle& Style() const { return FContent.Style; }

    // The whole document as a tree, and the document replaced by a tree
    // (normalised first; the undo history is cleared).
    TRVContent ToContent() const;
    void FromContent(TRVContent Content);
    void Clear();

    // The Qt formats of a style number with an item's tag, and of a paragraph.
    QTextCharFormat TextFormat(int StyleNo, const QString& Tag = QString()) const;
    QTextCharFormat ObjectFormat(const TRVItemData& Item) const;
    QTextBlockFormat ParaFormat(const TRVParaData& Para) const;
    // After a style's properties changed: Qt formats of every item in it again.
    void RefreshFormats();

    // Inserting at a cursor, as typing and pasting do.
    void InsertItem(QTextCursor& Cursor, const TRVItemData& Item) const;
    void InsertBody(QTextCursor& Cursor, const TRVBody& Body, int Depth = 0) const;

    // One table of the document as a tree.
    TRVTableData TableData(QTextTable* Table) const;
    // The columns take the widths their cells keep (automatic when none has one).
    static void ApplyColumnWidths(QTextTable* Table);

    // The items of a frame (the root frame when null), in order; the index is
    // the item number.
    std::vector<TRVItem> Items(QTextFrame* Frame = nullptr) const;
    static TRVItemData ItemAt(QTextDocument* Doc, int Position);
    // A paragraph of the document with its items.
    static TRVParaData ParaOfBlock(const QTextBlock& Block);
    // The item (not a table) containing Position; false when none.
    static bool ItemAtPosition(QTextDocument* Doc, int Position, TRVItem& Item);
    TRVObjectHandler* ObjectHandler() const { return FHandler; }
    static void SetItemTag(QTextDocument* Doc, const TRVItem& Item, const QString& Tag);
    // Gives an item another style directly (no undo step).
    void SetItemStyle(const TRVItem& Item, int StyleNo) const;

    // The properties of a live table and its cells, and their change (the
    // Qt formats follow; each change is an undoable format change).
    static TRVTableInfo TableInfo(const QTextTable* Table);
    static void SetTableInfo(QTextTable* Table, const TRVTableInfo& Info);
    static TRVCellInfo CellInfo(const QTextTableCell& Cell);
    static void SetCellInfo(QTextTableCell& Cell, const TRVCellInfo& Info);
    static void TableFormat(const TRVTableInfo& Info, QTextTableFormat& Format);
    static void CellFormat(const TRVCellInfo& Info, QTextTableCellFormat& Format);

    // Drops the styles no paragraph or item uses (standard ones stay) and
    // renumbers the rest; only between editing sessions.
    void DeleteUnusedStyles(bool TextStyles = true, bool ParaStyles = true, bool ListStyles = true);

private:
    QTextDocument* FDocument;
    TRVObjectHandler* FHandler;
    TRVContent FContent;            // only its Style is kept up to date
};

// Unused-style removal on a tree, as TRVDocument::DeleteUnusedStyles does it.
void RVDeleteUnusedStyles(TRVContent& Content, bool TextStyles, bool ParaStyles, bool ListStyles);
