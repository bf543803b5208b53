#pragma once
// The program's rich-text editor: a QTextEdit over a TRVDocument, so input
// methods, scrolling and the standard edit keys are Qt's, while every
// paragraph and item keeps its style number. Loads and saves the native
// format, RTF and plain text; addresses the caret and selection as linear
// offsets and as item/offset pairs; converts styles once per distinct style;
// groups undo steps and names them. The editor owns its document.

#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVRtf.h"

#include <QTextEdit>

#include <functional>
#include <memory>
#include <vector>

class TRVZoomDevice;
class TRVLiveSpelling;

// Kinds of undo groups, as the editing commands name them.
enum TRVUndoType { rvutNone = 0, rvutInsert, rvutDelete, rvutModifyItem, rvutPara, rvutTableCell, rvutStyle,
                   rvutCustom };

// Extra properties of the current item, as the item dialogs set them. The
// pictures keep their size, outer spacing and border; the rest have no place
// in our items and are refused.
enum TRVExtraItemProperty { rvepImageWidth = 0, rvepImageHeight, rvepVShift, rvepVShiftAbs, rvepSpacing,
                            rvepOuterHSpacing, rvepOuterVSpacing, rvepBorderWidth, rvepBorderColor,
                            rvepBackgroundColor };
enum TRVExtraItemStrProperty { rvespAlt = 0, rvespHint };

class TRichViewEdit : public QTextEdit {
public:
    explicit TRichViewEdit(QWidget* Parent = nullptr);
    ~TRichViewEdit() override;

    TRVDocument& RVData() { return *FRV; }
    TRVStyle& Style() { return FRV->Style(); }
    TRVIOHooks Hooks;               // item-save, hyperlink and picture events of the readers and writers

    // Loading replaces the document and clears the undo history; false (the
    // document unchanged) when the data is not of the format.
    bool LoadNative(const QByteArray& Data);
    QByteArray SaveNative() const;
    bool LoadRTF(const QByteArray& Data);
    QByteArray SaveRTF() const;
    void LoadText(const QString& Text);
    QString SaveText() const;
    // The selection as a document of its own (the whole document when empty
    // and All is set).
    TRVContent SelectionContent() const;
    // Inserts a tree at the caret, its styles adopted, as one undo step.
    void InsertContent(TRVContent Content);

    // Caret and selection as linear offsets (the anchor may lie after the caret).
    void GetSelection(int& Anchor, int& Caret) const;
    void SetSelection(int Anchor, int Caret);
    // The frame the caret is in (a table cell's or the document's) and the
    // item/offset pairs of the selection within it, in the order made.
    QTextFrame* InnermostFrame() const;
    bool GetSelectionItems(int& StartItem, int& StartOffset, int& EndItem, int& EndOffset) const;
    // The text style at the caret (typing style) and the paragraph style there.
    int CurTextStyleNo() const;
    int CurParaStyleNo() const;
    void SetCurTextStyleNo(int StyleNo);

    // Each distinct style of the selection (or the caret's) goes once through
    // the conversion event, whose answer replaces it.
    std::function<int(int StyleNo, int Code)> OnStyleConversion;
    std::function<int(int ParaNo, int Code)> OnParaStyleConversion;
    void ApplyStyleConversion(int Code);
    void ApplyParaStyleConversion(int Code);

    // Undo: a group of steps of one kind that one undo reverts; a named
    // marker step; the name the next step gets.
    void BeginUndoGroup(TRVUndoType Kind);
    void EndUndoGroup();
    void SetUndoGroupMode(bool On) { On ? BeginUndoGroup(FUndoKind) : EndUndoGroup(); }
    void AddNamedUndoMarker(const QString& Name);
    void SetNextUndoName(const QString& Name) { FNextUndoName = Name; }
    QString UndoName() const;
    QString RedoName() const;
    // Set when the undo history and our names of it disagree (the frame's
    // own undo then takes over).
    bool UndoBroken() const { return FUndoBroken; }

    // The current item: the one the selection starts with, else the one the
    // caret stands in or just after. False when there is none (an empty
    // paragraph, a table).
    bool CurrentItem(TRVItem& Item) const;
    // The current picture (or hotspot) and its replacement by another; the
    // replacement is one undo step. False when the current item is none.
    bool GetCurrentPictureInfo(TRVPictureInfo& Info, QString& Tag) const;
    bool SetCurrentPictureInfo(const TRVPictureInfo& Info, const QString& Tag);
    // A modification of an item: every change between the two is one undo
    // step of kind modify-item. Nests like the undo groups.
    void BeginItemModify() { BeginUndoGroup(rvutModifyItem); }
    void EndItemModify() { EndUndoGroup(); }
    void BeginCurrentItemModify() { BeginItemModify(); }
    void EndCurrentItemModify() { EndItemModify(); }
    // Extra properties of the current item; each change is one undo step.
    // False when the item has no such property (colours are QRgb values,
    // -1 for none).
    bool SetCurrentItemExtraIntProperty(TRVExtraItemProperty Prop, int Value);
    bool GetCurrentItemExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const;
    bool SetCurrentItemExtraStrProperty(TRVExtraItemStrProperty Prop, const QString& Value);
    bool GetCurrentItemExtraStrProperty(TRVExtraItemStrProperty Prop, QString& Value) const;

    // Events.
    std::function<void()> OnChange;
    std::function<void()> OnCaretMove;
    std::function<void()> OnStyleChanged;
    std::function<void()> OnSelect;
    std::function<void(bool& DoDefault)> OnPaste;
    std::function<void(const TRVItem& Item)> OnItemAction;
    std::function<void(const QString& Target, const TRVItem& Item)> OnJump;
    std::function<void(const TRVItem& Item)> OnHotspotClick;
    std::function<void(const QStringList& Files, bool& DoDefault)> OnDropFiles;
    // Typing or an input method changed the text of a link (a text of a
    // link style with a target); Item is the link as it is now.
    std::function<void(const TRVItem& Item, const QString& OldText, const QString& NewText)> OnItemTextEdit;

    // View.
    void SetZoom(int Percent);      // 10 to 1000
    int Zoom() const { return FZoom; }
    void SetColor(const QColor& Color);
    void SetMargins(int Left, int Top, int Right, int Bottom);
    bool Modified() const;
    void SetModified(bool On);

    // The item under a viewport point; false when none.
    bool ItemAt(const QPoint& ViewportPos, TRVItem& Item) const;
    // The item containing a position of the document, in its frame.
    bool ItemAtPosition(int Position, TRVItem& Item) const;

    // Live spelling: the word check is called on the editor's spelling
    // thread for each word of a changed paragraph (false marks the word).
    // Set it before starting; restarting checks every paragraph again.
    std::function<bool(const QString& Word)> OnSpellingCheckWord;
    void StartLiveSpelling();
    void ClearLiveSpelling();
    bool LiveSpellingActive() const { return FLiveSpelling != nullptr; }
    // Paragraphs waiting for their check or for their marks.
    int LiveSpellingPending() const;
    // Whether the caret stands in a marked word (Word receives it).
    bool IsCaretInMisspelledWord(QString* Word = nullptr) const;
    // The misspelt word at a document position.
    bool MisspelledWordAt(int Position, QString* Word = nullptr) const;

    static constexpr const char* NativeMime = "application/x-vexa-richtext";

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* Source) const override;
    void insertFromMimeData(const QMimeData* Source) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void paintEvent(QPaintEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;
    void inputMethodEvent(QInputMethodEvent* E) override;

private:
    // The links an edit at the caret may change, and the edit event for
    // each whose text the edit changed.
    struct TLinkBefore {
        TRVItem Item;
        QString Text;
    };
    std::vector<TLinkBefore> LinksAtCaret() const;
    void ReportLinkTextEdits(const std::vector<TLinkBefore>& Before);
    QString ItemText(const TRVItem& Item) const;
    void UndoCommandAdded();
    void StylesOfSelection(std::vector<int>& Text, std::vector<int>& Para) const;

    std::unique_ptr<TRVDocument> FRV;
    std::unique_ptr<TRVZoomDevice> FZoomDevice;
    int FZoom = 100;
    int FGroupDepth = 0;
    TRVUndoType FUndoKind = rvutNone;
    QTextCursor* FGroupCursor = nullptr;
    QString FNextUndoName;
    std::vector<QString> FUndoNames;
    std::vector<int> FUndoStates;
    bool FUndoBroken = false;
    bool FInGroupStep = false;
    int FLastCaret = -1;
    std::unique_ptr<TRVLiveSpelling> FLiveSpelling;
};
