#pragma once
// The chip editor: a one-line rich-text field in which the entries of an
// ordered list are shown as chips, with typed text between and after them
// that separators, Enter, leaving or moving the caret turn into chips. Read
// and written as one comma list through Tags. With an OnGetStrings handler
// it edits recipients (e-mail mode), without one tag names (tag mode). Its
// owner's widget tree owns it; the frame owns its completion list.

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QTextEdit;
class QToolButton;
class QWidget;
class TPopListForm;
class TTagsEdit;
class TTagsFrame;
class TVexaItem;
struct TPopListEntry;
using TPopListEntries = std::vector<TPopListEntry>;

// The owner fills Strings with the completion candidates for EditText (text
// and attached value each).
using TGetStringsEvent =
    std::function<void(TTagsFrame* Sender, const QString& EditText, TPopListEntries& Strings)>;
// A completion entry the owner expands itself (contact groups): its value.
using TObjectSelectedEvent = std::function<void(TTagsFrame* Sender, qint64 Obj)>;
using TTagsChangeEvent = std::function<void(TTagsFrame* Sender)>;

// Completion values with 0001 in bits 28 to 31 go to OnObjectSelected.
constexpr quint32 TagsObjectSelectedMask = 0xF0000000u;
constexpr quint32 TagsObjectSelectedFlag = 0x10000000u;

class TTagsFrame : public QFrame {
public:
    explicit TTagsFrame(QWidget* Owner);
    ~TTagsFrame() override;

    // Prepares the frame once, after OnGetStrings was set: fonts, chip
    // height, layout and (tag mode) the bound item's tags. Shows the frame.
    void Load(TVexaItem* Item, bool StoreChanges);

    // The comma list of the entries: e-mail mode joined by "," as they are;
    // tag mode a comma text with entries holding "," or '"' quoted.
    QString Tags() const;
    // Replaces the entries and rebuilds the chips; OnChange is not raised.
    void SetTags(const QString& Value);

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);

    // Assigning a handler switches to e-mail mode, clearing it to tag mode.
    void SetOnGetStrings(TGetStringsEvent Handler);
    bool EmailMode() const { return bool(FOnGetStrings); }

    TObjectSelectedEvent OnObjectSelected;
    // Raised after the user changed the entries.
    TTagsChangeEvent OnChange;

    // The entries in display order (compared without regard to case).
    const QStringList& TagsList() const { return FTags; }
    TPopListForm* PopListForm() const;

    // Tag mode: appends the tag when new, rebuilds, caret to the end and
    // OnChange; nothing in e-mail mode or when present.
    void AddTag(const QString& Tag);
    // Remove or rename the first equal entry; the chips are rebuilt always.
    void DeleteTag(const QString& Tag);
    void RenameTag(const QString& OldTag, const QString& NewTag);
    // Inserts one entry at the caret's item (the completion's choice).
    void OnInputTag(QObject* Sender, const QString& Tag);
    // Rebuilds the chips from the entries.
    void UpdateTags();
    // The entry position the caret's item stands for (after a chip the
    // caret is behind); entries inserted there as a whole, one rebuild, the
    // caret after the last one and one OnChange.
    int CaretEntry() const;
    void InsertEntries(int At, const QStringList& Entries);
    // Converts or discards the pending text as leaving the editor does; the
    // composer calls it before it reads the recipients.
    void EndEdit();
    // Recomputes the heights; owners call it after changing the width.
    void FrameResize();

    // Components the owners and the mouse, menu and drag handling reach.
    QTextEdit* TagEd() const;
    QWidget* TagsFPan() const { return FTagsFPan; }
    QToolButton* SelectBtn() const { return FSelectBtn; }
    QToolButton* HideBtn() const { return FHideBtn; }
    QLabel* Label1() const { return FLabel1; }
    int ButtonHeight() const { return FButtonHeight; }
    // Lines the chips and text take (1 when at most one item).
    int LineCount() const;

    // The paragraph's items: chips and runs of pending text, in order.
    int ItemCount() const;
    bool ItemIsChip(int Item) const;
    // A chip's entry text, or a text item's text.
    QString ItemText(int Item) const;
    // The chip item under Pos (editor viewport coordinates), or -1.
    int ChipAt(QPoint Pos) const;
    // A chip's rectangle in viewport coordinates.
    QRect ChipRect(int Item) const;
    // A chip is drawn highlighted (mouse over it); -1 none.
    void SetHotChip(int Item);
    int HotChipPos() const { return FHotChipPos; }

    // Seams of the drop handling: a drop in e-mail mode is pending; a drag
    // entered the editor.
    void SetDropped() { FDropped = true; }
    void SetDragged() { FDragged = true; }
    bool Dragged() const { return FDragged; }
    // The editor's paste: the clipboard's text as one line at the caret.
    void TagEdPaste();
    // The same with a given text (the clipboard's reading aside).
    void PasteText(const QString& Text);

    // --- mouse on a chip (editor viewport coordinates), menus, clipboard
    // and drag ------------------------------------------------------------
    // Press: false when ignored (the editor then handles the press itself).
    bool ChipMouseDown(int Chip, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At);
    // A move with the buttons held; true when it started a drag.
    bool ChipMouseMove(int Chip, Qt::MouseButtons Buttons, QPoint At);
    void ChipClick(int Chip);
    void ChipMouseUp(int Chip, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At);
    void ChipDoubleClick(int Chip);
    bool ChipInSelection(int Chip) const;
    int ClickedChip() const { return FClickedControl; }
    // The selection as copying puts it on the clipboard: e-mail mode a
    // comma text of its pieces, tag mode the same with blanks for commas.
    QString SelectionCopyText() const;
    void TagEdCopy();
    void TagEdCut();
    // The selection written out as text: each chip its entry and ",".
    QString SelectionWrittenText() const;
    // The context menu as opened on a chip (-1: on the editor itself),
    // filled by its pop-up handler.
    QMenu* PopupMenu(int Chip);
    QMenu* TagsPM = nullptr;
    QMenu* EMailsPM = nullptr;
    QAction *TagNameMI = nullptr, *TagAddMI = nullptr, *TagPropMI = nullptr, *TagDeleteMI = nullptr, *SortMI = nullptr;
    QAction *EMNameMI = nullptr, *EMUndoMI = nullptr, *EMRedoMI = nullptr, *EMEditMI = nullptr, *EMDeleteMI = nullptr;
    QAction *EMCutMI = nullptr, *EMCopyMI = nullptr, *EMDelete2MI = nullptr, *EMPasteMI = nullptr;
    QAction *EMSelectAllMI = nullptr, *EMOpenOrAddMI = nullptr;
    void TagAddMIClick();
    void TagPropMIClick();
    void TagDeleteMIClick();
    void SortMIClick();
    void EMEditMIClick();
    void EMDeleteMIClick();
    void EMOpenOrAddMIClick();
    void SelectBtnClick();
    void HideBtnClick();
    // Files dropped on the editor go to the owning window's attachment
    // view; true when it took them.
    bool TagEdDropFiles(const QStringList& Files);
    // Tag mode on a message: the attachments of a message being dragged
    // are refused (they would otherwise land as text or attachments).
    bool RefusesAttachmentDrag() const;
    // Runs a drag of the selection (tests replace it); the action the drop
    // took.
    static std::function<Qt::DropAction(TTagsFrame* Source, QMimeData* Data)>& DragHook();
    // Opens the tag explorer on a tag (tests replace it).
    static std::function<void(const QString& Tags, const QString& Tag)>& TagExplorerHook();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    friend class TTagsEdit;
    void TagEdChange();
    void TagEdCaretMove();
    void TagEdExit(QObject* Sender);
    bool TagEdKeyDown(int Key);
    void TagEdFocusIn();
    void TrackCaret();
    void CompletionSelected(int ItemIndex, qint64 SelectedObject, const QString& CurWord);
    void DoCompletion();
    void BringListInLine();
    void SetLeftMargin(int Margin);
    void ApplyLineSpacing();
    void LayoutRow();
    void RaiseChange();
    int IndexOfTag(const QString& Tag) const;
    int ChipsBefore(int Item) const;
    QString ChipTextAt(int Pos) const;
    // The item holding the caret and the caret's offset in it (a chip: 0
    // before, 1 after; text: from 1 before its first character).
    int CaretItem(int* Offset = nullptr) const;
    int ItemAtPos(int Pos, int* Offset = nullptr) const;
    int ItemPosition(int Item, int Offset) const;
    int FirstTextItem() const;
    void SetCursorPos(int Pos, int Anchor = -1);
    void SetCaretAfterChip(int Chip);
    void SetCaretToEnd();
    void StartDrag();
    void CreateMenus();
    int FMenuChip = -1;

    TVexaItem* FItem = nullptr;
    bool FStoreChanges = false;
    bool FReadOnly = false;
    QStringList FTags;
    int FButtonHeight = 0;
    bool FChangingHeight = false;
    int FCurEditPos = -1;
    QPointer<TPopListForm> FPopListForm;
    bool FPasted = false;
    bool FDropped = false;
    bool FDragged = false;
    bool FUpdating = false;
    int FClickedControl = -1;
    QPoint FClickPoint;
    TGetStringsEvent FOnGetStrings;

    bool FHandlersAttached = false;
    bool FInChange = false;
    bool FLoaded = false;
    bool FLineSpacingMinimum = true;
    int FTopBottomMargin = 1;
    int FHotChipPos = -1;
    QTextCharFormat FPlainFormat;
    QWidget* FShape1 = nullptr;
    QLabel* FLabel1 = nullptr;
    QFrame* FTagsFPan = nullptr;
    TTagsEdit* FTagEd = nullptr;
    QToolButton* FSelectBtn = nullptr;
    QToolButton* FHideBtn = nullptr;
};
