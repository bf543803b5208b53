#pragma once
// The attachment tiles panel: the files of one item as a strip of tiles
// below the item's text (icon, name shortened in the middle, size, remove
// button), rows justified to the strip's width, with the attach, save,
// manager and list-view buttons on the first row. The compact alternative
// to the attachment list frame; editors, preview panes, the note editor and
// the mail windows embed it. The owner's form owns the panel; the panel
// owns its own attachment list (used when no parent object is given).

#include "modules/frames/AttachmentsFrame.h"
#include "ui/foundation/EditorAttachments.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class QFontMetrics;
class QLabel;
class QMenu;
class QAction;
class QScrollArea;
class QToolButton;
class TAttachment;
class TAttachmentList;
class TAttachmentView;
class TDB;
class TDropper;
class TAttachmentLinkStates;
class TVexaItem;

// One tile: the parts of one attachment.
class TAttTile : public QFrame {
public:
    explicit TAttTile(QWidget* Parent);
    int Index = 0;          // the attachment's position in the list
    int MinWidth = 0;       // with the shortened name
    int MaxWidth = 0;       // with the full name
    int FixedPart = 0;      // everything but the name label
    QLabel* Icon = nullptr;
    QLabel* NameLab = nullptr;
    QString FullName;       // the name before shortening
    QLabel* SizeLab = nullptr;
    QToolButton* RemoveBtn = nullptr;
    bool IsLinkTile = false;
};

// A command button of the strip: a panel with an icon or caption label.
class TAttButton : public QFrame {
public:
    explicit TAttButton(QWidget* Parent);
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

// The 3-pixel bar above the strip that sizes it in whole rows.
class TAttSplitter : public QWidget {
public:
    explicit TAttSplitter(QWidget* Parent);
    std::function<void(int Delta)> OnMoved;
    bool LineAtTop = false; // files-on-disk mode

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    int FStartY = 0;
};

class TAttachmFrame2 : public QFrame, public IAttachmentView, public TAttachmentsFrame {
public:
    explicit TAttachmFrame2(QWidget* Owner);
    ~TAttachmFrame2() override;

    // IAttachmentView
    QWidget* Widget() override { return this; }
    qint64 NoteTabID() const override { return FNoteTabID; }
    void SetNoteTabID(qint64 ID) override { FNoteTabID = ID; }
    void SetRichEdFrame(IRichEditFrame* Frame) override { RichEdFrame = Frame; }
    void AddBtnClick() override;
    void LanguageChanged() override;
    void Done() override;

    // TAttachmentsFrame
    void DragEnter(QDragEnterEvent* Event) override;
    void DragOver(QDragMoveEvent* Event) override;
    void DragLeave(QDragLeaveEvent* Event) override;
    void Drop(QDropEvent* Event) override;
    QWidget* FrameWidget() override { return this; }
    bool IsListFrame() const override { return false; }
    void SetNoDrops(bool Value) override { FNoDrops = Value; }
    QWidget* ViewSplitter() override;

    // idParent -1: files on disk (links only, nothing stored); 0: none
    // (read-only, empty); above 0: an item; other negatives: a list the
    // owner fills.
    void Load(TDB& DB, qint64 idParent, bool ReadOnly, bool DisableAdd) override;
    void Load(TVexaItem& Parent, bool ReadOnly, bool DisableAdd) override;
    // The parent object's list, else the panel's own (made on first use).
    TAttachmentList* GetAttachments() override;
    QString GetAttachmentNames();
    bool GetReadOnly() const override { return FReadOnly; }
    bool StoreInDB() const { return FStoreInDB; }
    qint64 idParent() const { return FidParent; }
    int Module() const;

    // Comma text with strict delimiters.
    void AddFiles(const QString& Files, bool Focus) override;
    // ForceLink -1 asks (where asking applies), 0 copies, above 0 links.
    void AddFiles(const QStringList& Files, int ForceLink, bool Focus) override;
    void UpdateAttachments() override;
    void ArrangeTiles();
    void RegisterDragDropTargets() override;
    void RevokeDragDropTargets() override;
    QList<QWidget*> DragDropTargets() const;
    void SaveBtnClick();
    void SaveAsAttachment(int Index);
    // Removes the attachment at list index Index (asks unless told not to).
    void DeleteExecute(int Index);
    void OpenAttachmentAt(int Index);
    void SortBy(int Position);
    void AttManBtnClick();
    void HideBtnClick();

    // The note editor's attachment panel (below the editor) becomes this
    // panel; the files page keeps the factory installed before. Start-up
    // calls it once, after the list frame installed its factory.
    static void InstallFactory();

    // Name shortened in the middle to MaxWidth in the font's metrics.
    static QString EllipsizeFileName(const QString& Name, const QFontMetrics& Metrics, int MaxWidth);
    // The rows a splitter drag to NewHeight (without the strip margins)
    // snaps to: nearest whole row, halves to even, 1 to 5.
    static int SnappedRows(int NewHeight, int RowHeight);

    int RowCount() const { return FRowCount; }
    int RowHeight() const { return FRowHeight; }
    const std::vector<TAttTile*>& Tiles() const { return FTiles; }
    QWidget* FilesPanel() const { return FilesPan; }
    TAttSplitter* SplitterBar() const { return Splitter; }
    TAttButton* AddButton() const { return AddBtn; }
    TAttButton* SaveButton() const { return SaveBtn; }
    TAttButton* AttManButton() const { return AttManBtn; }
    QLabel* SaveLabel() const { return SaveLab; }
    QToolButton* HideButton() const { return HideBtn; }
    QScrollArea* ScrollArea() const { return FilesSB; }
    QMenu* TileMenu() const { return FilesPM; }
    void SplitterMoved(int Delta);

    std::function<void()> OnDataChange;
    std::function<void()> OnDelete;
    IRichEditFrame* RichEdFrame = nullptr;

    // Before an addition or removal stored in the database: the main
    // window's active module window saves its pending edits.
    static std::function<void()> FSaveActiveModule;
    // Makes the panel's drag source; tests give one whose drag is their own.
    static std::function<std::unique_ptr<TDropper>(QObject* Owner)> FNewDropper;
    // The attachment manager for an item (installed by the manager's unit).
    static std::function<void(qint64 idParent)> FShowAttachmentManager;

protected:
    bool event(QEvent* Event) override;
    // The panels' and captions' colours for the current theme.
    void UpdateColors();
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    // The drop itself; Drop reports what it raises.
    void DropFiles(QDropEvent* Event);
    void Prepare();
    void TouchParent();
    bool IsMessageParent() const;
    bool IsInlineMailPart(const TAttachment& Attachment) const;
    void ClearTiles();
    void BuildTile(int Index, TAttachment& Attachment);
    void RefitTile(TAttTile& Tile);
    void LayoutButtons();
    int LayoutPass();
    void SetPanelHeight();
    void HoverPart(QWidget* Part, bool Enter);
    TAttTile* TileOf(QObject* Part) const;
    void TileStartDrag(TAttTile& Tile);
    void DropperDropUp(QStringList& Files);
    void DropperEndDrag();
    void PopupMenu(TAttTile* Tile, const QPoint& GlobalPos);
public:
    // Sets up the tile menu for Tile (nullptr: the empty strip).
    void PrepareMenu(TAttTile* Tile);
    // A link check's answer.
    void LinkChecked(qint32 ID, bool Missing, bool HostDown);
    // Whether the link label of FileName is painted red.
    bool LinkPaintedMissing(const QString& FileName) const;
private:
    void AddFileCopy(TAttachmentList& List, const QString& FileName);
    void PaintLinkLabels();
    // A drag that began at a message, over this message's own panel.
    bool RefusedMessageDrag() const;

    TDB* FDB = nullptr;
    qint64 FidParent = 0;
    TVexaItem* FParent = nullptr;
    std::unique_ptr<TAttachmentList> FAttachments;
    std::unique_ptr<TAttachmentView> FView;
    bool FStoreInDB = false;
    bool FReadOnly = true;
    bool FDisableAdd = false;
    bool FMenuPopped = false;
    // Set once the panels exist and were coloured.
    bool FColoured = false;
    bool FDragIsHDrop = false;
    bool FNoDrops = false;
    std::unique_ptr<TDropper> FDropper;
    QStringList FDropFiles;
    QPointer<QWidget> FDropControl;
    qint64 FLastClick = 0;
    int FRowCount = 1;
    int FRowHeight = 24;
    std::unique_ptr<TAttachmentsDropTargets> FDragDropTargets;
    bool FDeleteNotConfirm = false;
    std::unique_ptr<TAttachmentLinkStates> FLinks;
    std::vector<std::pair<QString, QPointer<QLabel>>> FLinkLabels;
    qint64 FNoteTabID = 0;
    int FMenuTag = -1;

    TAttSplitter* Splitter;
    QScrollArea* FilesSB;
    QWidget* AllFilesPan;
    QWidget* FilesPan;
    TAttButton* AddBtn;
    QLabel* AddIMG;
    QLabel* AttachFilesLab;
    TAttButton* SaveBtn;
    QLabel* SaveLab;
    TAttButton* AttManBtn;
    QLabel* AttManLab;
    QToolButton* HideBtn;
    std::vector<TAttTile*> FTiles;
    QMenu* FilesPM;
    QAction* OpenMI;
    QAction* SaveAsMI;
    QAction* AddMI;
    QAction* DeleteMI;
    QMenu* SortMI;
    QAction* SortNameMI;
    QAction* SortDateMI;
    QAction* SortSizeMI;
    QMenu* ShowPDFMI;
};

// Message 1226: the panel rebuilds its tiles after a removal outside the
// database.
inline constexpr int AttachmentsRebuildEventType = 1226;
