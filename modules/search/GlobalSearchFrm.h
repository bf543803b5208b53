#pragma once
// The global search window: one query over events, to-dos, notes, contacts,
// mail and password entries, by a text (General page), by condition rows
// (Advanced page) or with a replacement (Replace page), with the module
// choice, the time filter and the trash and private items on request. It
// owns the item lists of its runs; the result rows point into them. At
// most one exists; it frees itself when closed (after a run that was going
// on) and before the database closes.

#include "ui/foundation/Forms.h"
#include "core/utils/ItemID.h"
#include "modules/search/GlobalSearchMatch.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class QWidget;
class TCalendarList;
class TCategoryList;
class TNoteTreeInfoList;
class TToDoListInfoList;
class TContactFieldList;
class TGlobalSearchMail;
class TContactList;
class TNoteList;
class TNoteTab;
class TPassEntryList;
class TTaskList;
class TToDoList;
class TVexaItem;
class TVexaItemList;
class TGlobalSearchResults;
class TView;
class TSearchView;
class TTaskView;
class TToDoView;
class TNoteView;
class TContactView;
class TPassEntryView;
class TCustomizeDialog;
class TTemplateList;
class TDB;
struct TGlobalSearchMessage;
struct TGlobalSearchFolder;
struct TGlobalSearchAccount;

class TGlobalSearchFrm : public TAppWindowForm {
public:
    // Makes an empty list of a searched list's kind (null: the list is
    // always loaded whole).
    using TListFactory = std::function<std::unique_ptr<TVexaItemList>()>;

    TGlobalSearchFrm();
    ~TGlobalSearchFrm() override;

    // Module numbers of ModulesCB.
    enum : int { smAll = 0, smEvents = 1, smToDos = 2, smNotes = 3, smContacts = 4, smMail = 5, smPasswords = 6 };
    // Condition kinds by field id.
    enum TCondKind { ckText, ckMailBody, ckAttachments, ckYesNo, ckPriority, ckCategory, ckDate, ckCompletion,
                     ckStatus, ckMailStatus, ckSize, ckAccount, ckFieldList, ckCheckList };

    QFrame* MainPnl;
    QFrame* ResultPnl;
    QComboBox* ModulesCB;
    QCheckBox* InclDeletedCB;
    QCheckBox* InclPrivateCB;
    QTabWidget* SearchPC;
    QWidget* GeneralTS;
    QWidget* AdvancedTS;
    QWidget* ReplaceTS;
    QWidget* SharedOptions;
    QComboBox* SearchForCB;
    QLabel* SearchForLbl;
    QComboBox* SearchInCB;
    QLabel* SearchInLbl;
    QCheckBox* MatchWordCB;
    QCheckBox* MatchCaseCB;
    QCheckBox* TimeCB;
    QComboBox* TimeFieldCB;
    QDateEdit* FromDTP;
    QDateEdit* ToDTP;
    QRadioButton* MatchAllRB;
    QRadioButton* MatchAnyRB;
    QScrollArea* ConditionsSB;
    QComboBox* ReplaceToCB;
    QPushButton* FindBtn;
    QPushButton* StopBtn;
    QPushButton* NewBtn;
    QPushButton* SaveQryBtn;
    QPushButton* LoadQryBtn;
    QPushButton* ReplaceBtn;
    QPushButton* ReplaceSelBtn;
    QPushButton* ReplaceAllBtn;
    QTreeView* ResultVT;
    QStatusBar* ResultSB;
    QLabel* ResultLbl;
    QPushButton* DetailsBtn;
    QPushButton* GoToItemBtn;
    QMenu* FieldsPM;
    QMenu* ResultsPM;
    QAction* OpenMI;
    QAction* PrintMI = nullptr;
    QAction* PrintListMI;
    QAction* DeleteMI;
    QTimer* WaitTMR;

    // Field menu submenus (the first six in module order).
    QMenu* ScheduleFieldsMI;
    QMenu* ToDoFieldsMI;
    QMenu* NoteFieldsMI;
    QMenu* ContactFieldsMI;
    QMenu* MailFieldsMI;
    QMenu* PassFieldsMI;
    QMenu* CommonFieldsMI;
    QAction* CmCreatedMI;
    QAction* CmLastChangedMI;

    // The window fields.
    QFrame* FActivePanel = nullptr;
    int CondHeight = 0;
    std::unique_ptr<TContactFieldList> FContactFields;
    std::unique_ptr<TCategoryList> FCategories;
    bool FHasIMAPAccount = false;
    QString FSearchForCBText;
    QString FLastSearchFor;
    QString FReplaceTo;
    bool FCheckPassword = false;
    bool FClose = false;
    bool FAfterDetails = false;
    int FLastPage = 0;
    bool FLanguageChanging = false;
    bool FMailAffected = false;

    // The result columns: the all-modules view and the module views (their
    // global-search layouts), FView the one in use.
    std::unique_ptr<TSearchView> FSearchView;
    std::unique_ptr<TTaskView> FTasksView;
    std::unique_ptr<TToDoView> FToDosView;
    std::unique_ptr<TNoteView> FNotesView;
    std::unique_ptr<TContactView> FContactView;
    std::unique_ptr<TPassEntryView> FPassView;
    TView* FView = nullptr;
    // The open column dialog of the all-modules view, and whether its reset
    // was used.
    TCustomizeDialog* FCustDlg = nullptr;
    bool FToReset = false;
    QMenu* ResFieldsPM = nullptr;

    void PrepareResultView();
    void BuildResultColumns();
    void CustomizeResultColumns();
    void FillAvailableColumns();
    void ResetColumnsClick();
    void ResFieldsPMPopup();
    void ToggleResultColumn(int FieldIndex);
    void CustomizeExcludeClick();
    // The width of a column added to the all-modules view.
    static int ResultColumnWidth(int FieldID);
    // The table image of an icon column; -1 for a captioned one.
    static int ColumnImage(int FieldID);
    // The result field id of the header column.
    int ColumnFieldID(int Column) const;
    QString ResultFieldName(int FieldID);
    QString ResultCellText(TVexaItem& Item, int FieldID);
    // The view's fields by kind, for the module columns of the all-modules view.
    static bool IsContactFieldID(int FieldID);
    static bool IsToDoFieldID(int FieldID);
    static bool IsPassFieldID(int FieldID);
    // The sort of the result rows by the view in use.
    int ResultVTCompareNodes(TVexaItem& A, TVexaItem& B);
    int CompareModuleColumn(TVexaItem& A, TVexaItem& B, int SignedField);
    // The item hint's text of a row: the item's own text on the Replace
    // page, else its stored full text; a password entry only ever shows its
    // visible text (no password, no masked field).
    QString ResultHintText(TVexaItem& Item);
    // The mouse over the result list (viewport point).
    void ResultVTMouseMove(const QPoint& At);
    void PrintMIClick();
    // A cell of the printed list: the picture file of an icon column, else
    // the cell's text (masked columns stay masked).
    QString ResultPrintText(TVexaItem& Item, int Column);
    // Writes the header's layout into the view in use.
    void SaveResultColumns();
    // The header hint of a column (its field's name).
    QString ColumnHint(int Column) const;

    // The condition rows in their order (their tab order is the index).
    const std::vector<QFrame*>& Rows() const { return FRows; }
    static int RowField(const QFrame* Row);
    static int RowOperator(const QFrame* Row);
    static TCondKind KindOf(int FieldID, int FieldType, bool HasIMAPAccount);
    // The priority image (table images) of entry Entry of a priority value
    // list of Count entries: priority 3 - Entry; in the five-entry mail
    // list 2 - Entry after the first two. -1 for normal.
    static int PriorityEntryImage(int Entry, int Count);
    // Gives each entry of a priority value list its priority's image.
    static void PriorityComboDrawItem(QComboBox* List);

    void ResetQuery();
    void ClearResults();
    void ReadSearchOptions();
    QFrame* CreateConditionRow();
    QFrame* InsertConditionRow(int Index);
    void DeleteConditionRow(int Index);
    void AddCondBtnClick(QFrame* Row);
    void RemoveCondBtnClick(QFrame* Row);
    void UpdateCondButtons();
    void ConditionRowResize(QFrame* Row);
    void FieldsPMPopup();
    // The entry's data is its group number (field id), its "TextId" property
    // the negated text id (contact fields: their field type).
    void FieldsMIClick(QAction* Entry);
    QAction* FieldEntry(int FieldID) const;
    void FieldBtnClick(QFrame* Row);
    // The row in the language now in use: its field's caption, operators
    // and values again, with the chosen operator, value and text kept.
    void RelabelCondition(QFrame* Row);
    void AttachOperatorChange(QFrame* Row);
    void ModulesCBChange();
    void RefillModules();
    void TimeCBClick();
    void TimeFieldCBChange();
    void TimeFilterChanged();
    void FindBtnClick();
    void StopBtnClick();
    void NewBtnClick() { ResetQuery(); }
    void SearchForCBChange();
    void SearchPCChange();
    void FillSearchIn(int Index);
    void SetSearching(bool Searching);
    void ShowResultCount();
    void UpdateLoadQryBtn();
    // Saved queries: the query on screen stored under a name, a saved one
    // rebuilt over a reset window; the field menu's entry of a field id
    // (submenus of switched-off modules left out).
    void SaveQryBtnClick();
    void LoadQryBtnClick();
    QAction* FindFieldMenuItem(int GroupNumber) const;
    // The record of the query on screen; the window rebuilt from one (over
    // a reset window).
    QStringList QueryRecord();
    void ApplyQueryRecord(const QStringList& Record);
    void LoadTemplates();
    // The saved queries as the last save or load read them.
    std::unique_ptr<TTemplateList> FTemplates;
    // Replace: the search that lists the items, then the commit into the
    // selected rows (Selected) or into all; FAffectedItems the ids already
    // changed since the search, comma-separated.
    QString FAffectedItems;
    void ReplaceBtnClick();
    void CommitChangesBtnClick(bool Selected);
    // A changed item stored by its kind (events and to-dos with the
    // invitation update when agreed).
    void StoreReplaced(TDB& DB, TVexaItem& Item);
    bool ChangedElsewhere(TDB& DB, TVexaItem& Item);
    // Restore: the selected deleted results (messages left out) by id in
    // selection order and as a set of item type bits; whether their note
    // trees and to-do lists still exist.
    QString SelectedDeletedIDs() const;
    quint32 SelectedDeletedTypes() const;
    bool NoteTreesExist() const;
    bool ToDoListsExist() const;
    void RestoreMIClick();
    QAction* RestoreMI = nullptr;
    // Send by mail: the selected results as iCalendar, vCard and message
    // attachments with a text body, in the composer or the desktop's mail
    // program; one message alone is forwarded.
    void SendMailMIClick();
    QAction* SendMailMI = nullptr;
    void UpdateResultButtons();
    // Whether the item is a row of the trash lists.
    bool IsDeletedResult(const TVexaItem* Item) const;
    QList<TVexaItem*> SelectedResults() const;
    void DetailsBtnClick();
    void ResultsPMPopup();
    void PrintListMIClick();
    void GoToItemBtnClick();
    // ForGood: the Shift key was held (for good, not to the trash).
    void DeleteMIClick(bool ForGood);
    // Loads an item just moved to the trash into the window's trash list of
    // its kind (From: the live list it came from); null when it is not there.
    TVexaItem* LoadIntoTrashList(TItemType Kind, qint64 ID, const TVexaItemList& From);
    bool HasQuery() const;
    int SelectedModule() const;
    bool IsSearching() const { return FSearching; }

    // The run and its tests.
    void RunGlobalSearch();
    bool ItemMatches(TVexaItem& Item, bool Replace);
    bool MessageMatches(const TGlobalSearchMessage& M);
    bool ConditionHolds(TVexaItem& Item, const QFrame* Row);
    bool MessageConditionHolds(const TGlobalSearchMessage& M, const QFrame* Row);
    bool AccountPasses(qint64 idAccount) const;
    bool FolderPasses(const TGlobalSearchFolder& Folder) const;
    TServerSearchList ServerCriteria() const;
    void ServerSearchHit(const QString& IDs);
    // A server answer is being listed; answers meanwhile wait in FPendingHits.
    bool FInServerHit = false;
    QStringList FPendingHits;
    // The result rows (all levels).
    int ResultCount() const;
    QList<TVexaItem*> ResultItems() const;

    void LanguageChanged() override;
    // The database closes: the window goes (deferred while a run pumps).
    static void FreeGlobalSearch();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildFieldsMenu();
    void CreateResultViews();
    void ApplyTexts();
    void MoveSharedOptions();
    bool Pump();
    // Waits, without spinning, until the queued server searches are through
    // or the run is stopped.
    void WaitForServerSearches(TGlobalSearchMail& Mail);
    bool Stopped() const;
    bool TimeFilterPasses(TDateTime Created, TDateTime LastChanged) const;
    void SearchItemList(TVexaItemList& List, const TListFactory& Make);
    // Loads List for the run: on a text run only the items the text index
    // picks (and their parents), answering the ids to test; otherwise (or
    // when it picks too many) the whole list, answering none.
    std::optional<QSet<qint64>> LoadForRun(TVexaItemList& List, const TListFactory& Make);
    bool UsesTextIndex() const;
    QByteArray IndexText(TVexaItem& Item);
    static QByteArray IndexText(const TGlobalSearchMessage& M);
    void AddResult(TVexaItem* Item, TVexaItem* Parent = nullptr);
    void SearchMail();
    // A folder's messages for the run: on a text run those the text index
    // picks, otherwise every one.
    std::vector<TGlobalSearchMessage> FolderMessagesForRun(TGlobalSearchMail& Mail, const TGlobalSearchAccount& Account,
                                                           const TGlobalSearchFolder& Folder);
    void StoreBounds();
    bool GeneralMatches(TVexaItem& Item);
    bool ReplaceMatches(TVexaItem& Item, bool Replace);
    bool ReplaceInMessage(TVexaItem& Item, bool Replace);
    // The results that are messages of the mail part.
    QSet<const TVexaItem*> FMailItems;
    QStringList BodyTexts(TVexaItem& Item);

    std::vector<QFrame*> FRows;
    QWidget* FRowsHost = nullptr;
    QVBoxLayout* FRowsLayout = nullptr;
    std::unique_ptr<TGlobalSearchResults> FResults;
    // Before the lists whose items point at them, so they go after them.
    std::unique_ptr<TCalendarList> FCalendars;
    std::unique_ptr<TNoteTreeInfoList> FNoteTrees;
    std::unique_ptr<TToDoListInfoList> FToDoListsList;
    std::unique_ptr<TTaskList> FTaskList, FDeletedTaskList;
    std::unique_ptr<TToDoList> FToDoList, FDeletedToDoList;
    std::unique_ptr<TNoteList> FNoteList, FDeletedNoteList;
    std::unique_ptr<TContactList> FContactList, FContactGroups, FCollContactList;
    std::unique_ptr<TContactList> FDeletedContactList, FDeletedContactGroups, FDeletedCollContactList;
    std::unique_ptr<TPassEntryList> FPassEntries, FDeletedPassEntries;
    TServerSearchList FCriteria;
    bool FSearching = false;
    int FPumping = 0;
    bool FReleaseAfterPump = false;
    bool FShownOnce = false;
    bool FResultShown = false;
};

// Replaces inside a note page's text through the document model (its rich
// text and plain text kept in step); true when anything was replaced.
bool ReplaceInNotePage(TNoteTab& Page, const QString& Find, const QString& With, int Flags);

// Loads the item ID into List (through a list that Make gives, taken over)
// without letting go of what List holds; null when it is not there.
TVexaItem* LoadOneInto(TVexaItemList& List, const TGlobalSearchFrm::TListFactory& Make, qint64 ID);

// Opens the one window (made on first use, restored when minimised).
void ShowGlobalSearch();
// The window while one is open.
TGlobalSearchFrm* GlobalSearchForm();
// Registers the global search for the shell (IGlobalSearchShell).
void InstallGlobalSearchShellServices();
