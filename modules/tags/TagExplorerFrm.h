#pragma once
// The one window for working with tags across all modules: every tag with
// the number of items carrying it (filtered by colour or name; added,
// edited, deleted here), and the items of all modules that carry the
// selected tags (filtered by module and an optional text), to open, go to,
// delete. At most one exists; it frees itself when closed and when the
// database closes, deferred while one of its long loads lets events run.

#include "ui/foundation/Forms.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStyledItemDelegate;
class QTimer;
class TContactList;
class TNoteList;
class TPassEntryList;
class TSearchView;
class TTagExplorerItems;
class TTaskList;
class TToDoList;
class TVexaItem;
class TVexaItemList;

// A tree that draws a grey note while no row is visible.
class TExplorerTagTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    std::function<QString()> NoteText;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TExplorerItemTree : public QTreeView {
public:
    using QTreeView::QTreeView;
    std::function<QString()> NoteText;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

class TTagExplorerForm : public TAppWindowForm {
public:
    TTagExplorerForm();
    ~TTagExplorerForm() override;

    // A tag with its use count.
    struct TTagCount {
        QString Name;
        int Count = 0;
    };

    QFrame* Panel5;
    QComboBox* SearchInCB;
    QLineEdit* TagFilterEd;
    QFrame* Panel1;
    QComboBox* ByColorCB;
    TExplorerTagTree* TagsVT;
    QPushButton* AddBtn;
    QPushButton* EditBtn;
    QPushButton* DelBtn;
    QSplitter* Splitter1;
    QFrame* Panel2;
    QComboBox* ModulesCB;
    TExplorerItemTree* ItemsVT;
    QLabel* LoadingLbl;
    QMenu* TagsPM;
    QAction* TagAddMI;
    QAction* TagPropMI;
    QAction* TagDeleteMI;
    QMenu* ItemsPM;
    QAction* DetailsMI;
    QAction* GoToItemMI;
    QAction* DeleteMI;
    QAction* PrintMI;
    QMenu* FieldsPM;
    QTimer* UpdateTimer;
    // 1 asks the timer for a full reload.
    int UpdateTimerTag = 0;

    QString FCurrentTag;
    QString FCurrentItemTags;
    QList<TTagCount> FTags;
    // The items carrying the selected tags, ascending, each once.
    std::vector<qint64> FItems;
    int FButtonHeight = 0;
    std::unique_ptr<TSearchView> FAllItemsView;
    qint64 SelectedID = 0;
    bool FCancelSearch = false;
    std::unique_ptr<TTaskList> FTaskList;
    std::unique_ptr<TToDoList> FToDoList;
    std::unique_ptr<TContactList> FContactList;
    std::unique_ptr<TNoteList> FNoteList;
    std::unique_ptr<TPassEntryList> FPassList;
    std::unique_ptr<TContactList> FContactGroupsList;
    std::unique_ptr<TContactList> FCollContactList;
    // Messages, while the mail part has registered its message list.
    std::unique_ptr<TVexaItemList> FMessageList;
    bool FActivated = false;
    double FK = 0;
    TVexaItem* FItem = nullptr;
    bool FLoading = false;
    bool FTagsLoading = false;
    bool FClosing = false;
    bool FSearchInItems = false;
    int FPumping = 0;
    bool FReleaseAfterPump = false;
    bool FColumnsBuilt = false;
    // How many fills ran (a restarted load counts each).
    int FFillCount = 0;

    // The rows of the item list in their shown order.
    const std::vector<TVexaItem*>& Rows() const;
    // The tag of a tag node.
    QString TagOf(const QTreeWidgetItem* Node) const;
    QTreeWidgetItem* TagNode(const QString& Name) const;
    QStringList SelectedTags() const;
    std::vector<TVexaItem*> SelectedItems() const;

    void LanguageChanged() override;
    void LoadTags(const QString& Select = QString());
    void RebuildColorFilter();
    void FilterTags();
    void SortTags();
    void TagAddMIClick();
    void TagPropMIClick();
    void TagDeleteMIClick();
    void TagSelectionChanged();
    // Drop the cached lists, keep the focused item, rebuild the columns.
    void LoadItems(bool DropCache, bool KeepSelected, bool RebuildColumns);
    void DetailsMIClick();
    void GoToItemMIClick();
    void DeleteMIClick(bool ForGood);
    // The item list as a table in the print preview.
    void PrintMIClick();
    void UpdateTimerTimer();
    void BuildColumns();
    // Lets events run inside long loads (at most every PumpIntervalMs);
    // false when the load must stop (cancelled or closing).
    bool Pump();
    // The rhythm of the pumps (tests make it 0: every step pumps).
    static int PumpIntervalMs;
    // The before-close handler of the database.
    static void DatabaseBeforeClose();

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    bool Fill(const QString& Search);
    TVexaItem* FindItem(qint64 ID);
    TVexaItemList* ListFor(qint64 ID, bool& Made);
    void StoreBounds();
    void ApplyDefaultColumns();
    std::unique_ptr<TTagExplorerItems> FModel;
    // Each loaded list's items by id.
    QHash<const TVexaItemList*, QHash<qint64, TVexaItem*>> FIndexes;
    QElapsedTimer FPumpClock;
    bool FShownOnce = false;
};

// Opens or brings forward the one explorer; Tags (comma list) are the
// opening item's, Tag the one to select.
void ShowTagExplorer(const QString& Tags, const QString& Tag, TVexaItem* Item);
// The explorer while one is open and not waiting to be released.
TTagExplorerForm* TagExplorer();
