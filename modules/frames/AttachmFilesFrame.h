#pragma once
// The attachment panel of the editor and mail windows: the attachments of
// one parent item as large icons, a list or a details table; adds files as
// copies stored in the database or as links, opens, decrypts, saves and
// deletes them, takes files dropped from outside and lets them be dragged
// out, shows gone linked files in red and writes the count into the caption
// of the tab that hosts it. User-interface thread only.

#include "modules/frames/AttachmentsFrame.h"

#include "ui/foundation/EditorAttachments.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QListView;
class QMenu;
class QStandardItemModel;
class QToolBar;
class QTreeView;
class IRichEditFrame;
class TAttachment;
class TAttachmentLinkStates;
class TAttachmentView;
class TDropper;

// Event types of the attachment views.
inline constexpr int WM_ATTACHMENTSCHANGED = 1225;

class TAttachmFilesFrame : public QWidget, public TAttachmentsFrame {
public:
    explicit TAttachmFilesFrame(QWidget* Owner);
    ~TAttachmFilesFrame() override;

    // TAttachmentsFrame
    void DragEnter(QDragEnterEvent* Event) override;
    void DragOver(QDragMoveEvent* Event) override;
    void DragLeave(QDragLeaveEvent* Event) override;
    void Drop(QDropEvent* Event) override;
    TAttachmentList* GetAttachments() override;
    bool GetReadOnly() const override { return FReadOnly; }
    void AddBtnClick() override;
    void LanguageChanged() override;
    void Load(TDB& DB, qint64 idParent, bool ReadOnly, bool DisableAdd) override;
    void Load(TVexaItem& Parent, bool ReadOnly, bool DisableAdd) override;
    void Done() override;
    void AddFiles(const QString& Files, bool Focus) override;
    void AddFiles(const QStringList& Files, int ForceLink, bool Focus) override;
    void UpdateAttachments() override;
    void RegisterDragDropTargets() override;
    void RevokeDragDropTargets() override;
    QWidget* FrameWidget() override { return this; }
    bool IsListFrame() const override { return true; }
    void SetNoDrops(bool Value) override { FNoDrops = Value; }

    // As Load, but only the count caption is written; the views are built
    // by EnsureRendered (or any rebuild).
    void LoadHidden(TDB& DB, qint64 idParent, bool ReadOnly, bool DisableAdd);
    void EnsureRendered();

    // The commands.
    void OpenSelected();
    void SaveSelected(bool Decrypt);
    void SaveAsAll();
    void DeleteSelected();
    void SetViewMode(int Mode);
    void CycleViewMode();
    void SortBy(int Field);
    void AssignToPage(qint64 idPage);
    void HideClick();

    // The attachments listed (message inline parts left out), in view order.
    std::vector<TAttachment*> Listed() const;
    std::vector<TAttachment*> Selected() const;
    // Selects the listed attachments with these indexes in the current view.
    void SelectRows(const QList<int>& Rows);
    // The number the tab caption shows.
    int ShownCount() const;
    // Whether a listed linked file is drawn as missing.
    bool DrawnMissing(const TAttachment& Attachment) const;
    // The colours of the rows again, after a link check answered.
    void RepaintMissing();

    // Dragging out: the files for the drop target (stored data as copies in
    // the temporary folder), and the end of the drag.
    void DragOutFiles(QStringList& Files);
    void EndDragOut();

    // Fields.
    TDB* FDB = nullptr;
    std::unique_ptr<TAttachmentList> FAttachments;
    qint64 FidParent = 0;
    TVexaItem* FParent = nullptr;
    bool FStoreInDB = false;
    std::unique_ptr<TAttachmentView> FView;
    bool FReadOnly = false;
    bool FDisableAdd = false;
    std::function<void()> FOnDataChange;
    std::function<void()> FOnDelete;
    std::unique_ptr<TDropper> FDropper;
    QStringList FDropFiles;
    bool FLoading = false;
    bool FDragIsHDrop = false;
    TAttachmentsDropTargets FDragDropTargets;
    bool FNoDrops = false;
    bool FDeleteNotConfirm = false;
    std::unique_ptr<TAttachmentLinkStates> FMissing;
    bool FUIStale = false;
    qint64 NoteTabID = 0;
    IRichEditFrame* RichEdFrame = nullptr;
    // Forwarding to a text drop target during the running drag.
    bool FTextDrag = false;
    // The shown view that takes the running drag of this hidden frame.
    TAttachmentsFrame* FForwardTo = nullptr;

    // Controls.
    QToolBar* ToolBar = nullptr;
    QListView* ListView = nullptr;
    QTreeView* Table = nullptr;
    QMenu* PopupMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* SortMenu = nullptr;
    QMenu* PageMenu = nullptr;
    QAction* OpenAction = nullptr;
    QAction* DecryptOpenAction = nullptr;
    QAction* SaveAsAction = nullptr;
    QAction* SaveDecryptedAction = nullptr;
    QAction* AddAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* ViewModeAction = nullptr;
    QAction* ManagerAction = nullptr;
    QAction* HideAction = nullptr;
    QAction* PageAction = nullptr;
    QList<QAction*> ViewModeItems;
    QList<QAction*> SortItems;

    // Refreshes the command states for the selection.
    void UpdateActions();

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    // The parent by id and its stored attachments, before either load shows them.
    void LoadParent(TDB& DB, qint64 idParent, bool ReadOnly, bool DisableAdd);
    void Prepare(bool ReadOnly, bool DisableAdd);
    bool ParentIsMessage() const;
    void WriteCountCaption();
    void MarkParentChanged();
    void ClearViews();
    void ApplyViewMode();
    void FillPageMenu();
    QWidget* CurrentView() const;
    // An error of a command, shown over the window.
    void ShowError(const std::exception& Error);

    QStandardItemModel* FListModel = nullptr;
    QStandardItemModel* FTableModel = nullptr;
    std::vector<TAttachment*> FRows;
    int FViewMode = 1;
    QPoint FPressAt;
};

// The dialogs and hand-offs of the frame; tests and the main window may
// replace them (empty restores the default).
struct TAttachmFilesHooks {
    // The open dialog: the files chosen, empty on Cancel.
    std::function<QStringList(QWidget* Owner, const QString& FileName)> OpenFiles;
    // The copies-or-links question: 0 copies, 1 links, -1 cancelled.
    std::function<int(QWidget* Owner)> CopiesOrLinks;
    // The active module window saves its pending edits.
    std::function<void()> SavePendingEdits;
    // The attachment manager for a parent id.
    std::function<void(qint64 idParent)> ShowAttachmentManager;
};
void SetAttachmFilesHooks(TAttachmFilesHooks Hooks);
TAttachmFilesHooks& AttachmFilesHooks();

// The factory of the editors' attachment hook: a list frame behind the
// editor's view interface.
std::unique_ptr<IAttachmentView> CreateAttachmFilesView(QWidget* Parent, bool FilesFrame);
// The tiles panel's factory for the view below the editor; until one is
// set the list frame stands there too.
void SetAttachmentTilesViewFactory(TAttachmentViewFactory Factory);

// Start-up: the editors' attachment views (the files page gets the list
// frame, the view below the editor the tiles panel) and drop overlays, the
// stop event's steps of the edit watches and the left-button query of the
// overlays.
void InstallAttachmentViews();
// Program end: waits a little for the edit watches that the stop-threads
// step ended and deletes the temporary copies handed out.
void FinishAttachmentViews();
