#pragma once
// TLinksFrame: the related-items panel of one item, embedded by module
// windows and item editors. It lists, by module tabs, every item the item
// links to and every item linking to it, a contact's mail, and on the last
// tab the related items in the trash; from it the user opens and goes to
// related items, links further items through the link picker, creates a
// new linked item, removes links and deletes items. Module windows store
// link changes at once (StoreInDB), editors leave them in the item. The
// host calls Load whenever the shown item changes and Done before it goes.

#include "modules/tags/LinkColumns.h"
#include "ui/foundation/LinksPanel.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;
class QTimer;
class QToolButton;
class QTreeView;
class TContactList;
class TDB;
class TMailSearchThread;
class TNoteList;
class TPassEntryList;
class TTaskList;
class TToDoList;
class TVexaItem;
class TVexaItemList;

enum TLinksLoadMode { llShow, llCount, llCountQuick };

// Installs the panel behind the editors' factory (ui/foundation/LinksPanel.h).
void InstallLinksPanel();

class TLinksFrame : public QWidget, public TLinksPanel {
public:
    explicit TLinksFrame(QWidget* Parent = nullptr, TDB* DB = nullptr);
    ~TLinksFrame() override;

    void Load(TVexaItem* Item, const QString& Emails, bool StoreInDB, bool LoadMessages, TLinksLoadMode Mode);
    void Done();
    void LanguageChanged();
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool CountExact() const { return FCountExact; }

    QWidget* PanelWidget() override { return this; }
    void LoadPanel(TVexaItem* Item, const QString& Emails, bool StoreInDB, bool LoadMessages, int Mode) override {
        Load(Item, Emails, StoreInDB, LoadMessages, TLinksLoadMode(Mode));
    }
    void DonePanel() override { Done(); }
    void PanelLanguageChanged() override { LanguageChanged(); }
    bool PanelCountExact() const override { return FCountExact; }
    void SetPanelReadOnly(bool Value) override { SetReadOnly(Value); }

    // Relation flags of a related id.
    bool IsOwnLink(qint64 ID) const;
    bool IsBackLink(qint64 ID) const;
    int Count() const { return FCount; }
    int CountOf(int Module) const { return FCounts.at(size_t(Module)); }
    int SelectedKind() const;
    void SelectTab(int Kind);

    // Commands.
    void OpenSelected();
    void GoToItem();
    void LinkItems();
    void CreateLinkedItem(int ItemType);
    void RemoveLinks();
    void DeleteItems(bool Shift);
    void ToggleHideCompleted();
    void FillList();
    // The focused item printed with its module's template.
    void PrintItem();
    // The list as a table in the print preview.
    void PrintListMIClick();
    // The header's field menu, made afresh before it shows.
    void ResFieldsPMPopup();

    // The picker the link command opens; tests replace it. Multiple,
    // not into a text, the module to show; the chosen links one a line.
    using TPickLinks = std::function<bool(QWidget* Owner, int Module, QString& Names, QString& Links)>;
    static TPickLinks FPickLinks;
    // The modal editor of a new item of the kind; true when it was stored.
    using TNewItemEditor = std::function<bool(QWidget* Owner, int ItemType)>;
    static TNewItemEditor FNewItemEditor;

    QPushButton* DetailsBtn = nullptr;
    QPushButton* GoToItemBtn = nullptr;
    QPushButton* AddBtn = nullptr;
    QToolButton* CreateBtn = nullptr;
    QMenu* CreatePM = nullptr;
    QLabel* CountLab = nullptr;
    QLineEdit* FindEd = nullptr;
    QTabBar* VexaTabControl = nullptr;
    QTreeView* ItemsVT = nullptr;
    QMenu* ResultsPM = nullptr;
    QAction* OpenMI = nullptr;
    QAction* GoToMI = nullptr;
    QAction* AddNewMI = nullptr;
    QAction* DeleteMI = nullptr;
    QAction* DeleteLinkMI = nullptr;
    QAction* HideCompletedMI = nullptr;
    QAction* PrintMI = nullptr;
    QAction* PrintListMI = nullptr;
    QMenu* ResFieldsPM = nullptr;
    QTimer* SearchTimer = nullptr;
    TLinkItemsModel* Model() const { return FModel; }
    TLinkColumns& Columns() { return *FColumns; }
    TVexaItemList* Messages() const;
    TMailSearchThread* MailSearch() const { return FMailSearchThread.get(); }
    int ParkedMailSearches() const { return int(FOldMailSearches.size()); }
    // The items of the selected rows.
    std::vector<TVexaItem*> SelectedItems() const;
    // Updates the pop-up's entries as the menu does before it shows.
    void ResultsPMPopup();
    // The create menu's entries in the module order, each shown while its
    // module is switched on.
    void CreatePMPopup();
    void UpdateButtons();
    void UpdateCaptions();
    // The caption of the tab of a module index (shown, or in a narrow
    // panel its hint).
    QString TabCaption(int Kind) const;
    // Captions re-applied, tab images and the tabs' length mode by the width
    // (at least 500 pixels: sized to the captions; below: images only).
    void FrameResize();
    bool TabsShowImagesOnly() const;
    // The least wait between two refreshes of a long fill, which let events
    // run (tests make it 0: every progress step refreshes).
    static qint64 FillRefreshMs;
    // How often the rows were rebuilt from the start (restarts included).
    int FillPasses() const { return FFillPasses; }

protected:
    bool event(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    // The list's mouse: the item hint, a double click on empty space.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void LoadRelatedItems(bool Deleted, bool LoadMessages, int MailLimit);
    void CountRelatedItems(bool Reset);
    void ClearLists();
    void StopMailSearch();
    void FreeOldMailSearches(bool All);
    void WMMailSearchDone(int Request);
    QString NoteIDsOfLinks();
    QString IDsOfType(TItemType ItemType) const;
    bool AddListItems(TVexaItemList* List, const QString& Filter, qint64& LastRefresh, int& Counter);
    void BuildColumns();
    void VexaTabControlChange();
    TLinkViewKind KindOfTab(int Tab) const;
    void SetTabCaption(int Tab, const QString& Caption);
    // Whether the item's non-text links hold a link to Target (by kind and id).
    static qsizetype FindLinkTo(TVexaItem& Item, TVexaItem& Target);
    static qsizetype FindLinkTo(TVexaItem& Item, const QString& Link);
    void ReloadAfterLinkChange();

    TDB* FDB;
    TVexaItem* FItem = nullptr;
    QString FEmails;
    bool FDeleted = false;
    std::unique_ptr<TContactList> FContacts, FContGroups;
    std::unique_ptr<TNoteList> FNotes;
    std::unique_ptr<TTaskList> FTasks;
    std::unique_ptr<TToDoList> FToDos;
    std::unique_ptr<TPassEntryList> FPasswords;
    std::unique_ptr<TVexaItemList> FMessages;
    bool FCancelSearch = false;
    bool FLoading = false;
    std::unique_ptr<TMailSearchThread> FMailSearchThread;
    int FMailSearchRequest = 0;
    std::vector<std::unique_ptr<TMailSearchThread>> FOldMailSearches;
    int FCount = 0;
    std::array<int, 8> FCounts{};
    std::unique_ptr<TLinkColumns> FColumns;
    TLinkItemsModel* FModel = nullptr;
    // Related ids with their relation: 0 their text links here, 1 this item
    // links to them, 2 they hold a non-text link here.
    QMap<qint64, int> FIDs;
    std::array<bool, 3> FHideCompleted{};
    int FCompletedTasksCount = 0;
    int FCompletedToDosCount = 0;
    bool FReadOnly = false;
    bool FStoreInDB = false;
    bool FCountExact = true;
    int FFillPasses = 0;
    // Each module index's tab caption.
    std::array<QString, 8> FTabCaptions;
};
