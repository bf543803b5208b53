#pragma once
// The attachment manager: one window listing every attachment of the
// database with the items that own them. Page 1 picks items and shows their
// attachments; page 2 filters all attachments by name and type and shows
// their owners. Attachments are opened, saved, added, removed and moved to
// another item by dragging them onto it; owners are opened, shown in their
// module or deleted for good. The window follows database changes through
// the "ATTACHMENT" event and the module refresh. At most one exists; it
// frees itself when closed or when the database is about to close.

#include "ui/foundation/Forms.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeView;
class TAllItemsView;
class TAttachment;
class TAttachmentLinkStates;
class TAttachmentList;
class TAttachmentView;
class TAttManModel;
class TDB;
class TDeletedItem;
class TView;

class TAttManForm : public TAppWindowForm {
public:
    TAttManForm();
    ~TAttManForm() override;

    static TAttManForm* Instance();

    // Reloads every attachment and the item list; ID 0 keeps the focused item.
    void LoadAllAttachments(qint64 ID);
    void FillItemList(bool Reload, bool Columns, qint64 ID = 0);
    void FillAllFiles(qint64 ID);
    // The work of the selection timer: the right-hand list of the page.
    void SelectionChanged();
    void UpdateStatus();

    // The item-kind mask of a module choice (0 all).
    static quint32 ModuleMask(int Module);

    // The enabled and shown states of the menu commands.
    void UpdateFileActions();
    void UpdateItemActions();
    // Commands of the item lists.
    void DetailsExecute();
    void GoToItemExecute();
    void DeleteItemsExecute();
    // Commands of the attachment lists.
    void OpenExecute();
    void SaveAsExecute();
    void AddExecute();
    void AddFilesToItem(const QStringList& Files);
    void DeleteFilesExecute();
    // Moves the attachments to the item Target, all or none.
    void MoveAttachments(const QList<qint64>& IDs, qint64 Target);
    // Merges a refresh result: changed and new attachments replace or join
    // the list, then the deleted ids leave it.
    void MergeRefresh(TAttachmentList& Items, const QStringList& Deleted);

    // What the window shows, for tests.
    TAttachmentList& Attachments() const { return *FAttachments; }
    QList<qint64> ItemRows(QTreeView* List) const;
    QList<qint64> AttachmentRows(QTreeView* List) const;
    void SelectRows(QTreeView* List, const QList<qint64>& IDs);
    QString StatusText() const;
    bool Changed() const;

    QTabWidget* AttManPC;
    QComboBox* FindCB;
    QComboBox* ModulesCB;
    QCheckBox* InclDeletedCB;
    QComboBox* Find2CB;
    QComboBox* ExtCB;
    QCheckBox* InclDeleted2CB;
    QTreeView* ItemsVT;
    QTreeView* FilesVT;
    QTreeView* Files2VT;
    QTreeView* Items2VT;
    QAction* FilesOpenMI;
    QAction* FilesSaveAsMI;
    QAction* FilesAddMI;
    QAction* FilesDeleteMI;
    QAction* ItemsDetailsMI;
    QAction* ItemsGoToMI;
    QAction* ItemsDeleteMI;

    // The module refresh of the attachment list: start, take the result,
    // release (the refresh threads by default; tests replace them).
    static std::function<void(TAttachmentList& List, QObject* Window)> FStartRefresh;
    static std::function<bool(TAttachmentList& List, TAttachmentList*& Items, QStringList*& Deleted)> FGetRefreshResult;
    static std::function<void(TAttachmentList& List)> FCancelRefresh;
    // The main window's item commands (edit, select in its module).
    static std::function<void(qint64 ID, int Kind, bool Deleted)> FEditItem;
    static std::function<void(qint64 ID)> FSelectRecord;

    // The "ATTACHMENT" event of the database.
    static void AttachmentAlert();

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

public:
    void LanguageChanged() override;

private:
    bool IsInlineMailPart(const TAttachment& Attachment) const;
    QTreeView* ItemList() const;
    QTreeView* FileList() const;
    std::vector<TAttachment*> SelectedAttachments(QTreeView* List) const;
    std::vector<TDeletedItem*> SelectedItems(QTreeView* List) const;
    void BuildColumns(QTreeView* List, TView& View);
    void HeaderClicked(QTreeView* List, TView& View, int Column);
    void SortList(QTreeView* List);
    void FieldsPopup(QTreeView* List, TView& View, const QPoint& Pos);
    void FillModules();
    TAttachment* AddCopy(qint64 Target, const QString& FileName);
    void SaveGeometry();
    void RestartShowTimer();
    void DropOnItems(QDropEvent* Event);

    float FK1 = 0.5f, FK2 = 0.5f;
    std::unique_ptr<TAllItemsView> FAllView;
    std::unique_ptr<TAllItemsView> FView;
    std::unique_ptr<TAttachmentView> FFilesView;
    std::unique_ptr<TAttachmentView> FAllFilesView;
    std::unique_ptr<TAttachmentList> FAttachments;
    // The rows of the item list that own attachments (FAllView's list owns them).
    std::vector<TDeletedItem*> FItemRows;
    bool FAttLoading = false;
    bool FItemsLoading = false;
    bool FCancelSearch = false;
    bool FDeleteNotConfirm = false;
    bool FShown = false;
    std::unique_ptr<TAttachmentLinkStates> FLinks;
    TAttManModel* FItemsModel;
    TAttManModel* FItems2Model;
    TAttManModel* FFilesModel;
    TAttManModel* FFiles2Model;
    QSplitter* Splitter1;
    QSplitter* Splitter2;
    QStatusBar* StatusBar;
    QLabel* StatusLab;
    QTimer* ShowTimer;
    QMenu* ItemsPM;
    QMenu* ModulesMI;
    QMenu* FilesPM;
};

// Shows the manager (asks the database password first when a module is
// locked or hides private items) and selects the item idParent (0 keeps
// the current choice).
void ShowAttachmentManager(qint64 idParent);
// The tiles panel's and the list frame's manager buttons and the Tools
// menu open it (start-up).
void RegisterAttachmentManager();
