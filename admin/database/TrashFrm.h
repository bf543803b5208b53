#pragma once
// The trash module window (view index 7): every item the user moved to the
// trash, of every kind, with its kind, subject, deletion date and origin,
// grouped by date or by the sort column's value, narrowed by kind, by the
// last-changed date and by a quick-find text; restored to its module (a new
// home is asked for when its container is gone), deleted for good or
// emptied. The rows are loaded once per reload into FView and re-filtered in
// memory while the user types.

#include "admin/database/TrashModel.h"
#include "core/items/Trash.h"
#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class TDB;
class TMySearchEdit;
class TTrashModel;
class TTrashView;
class TUndoStack;

// Header kinds of the list's group rows: 100 + date group index, or a
// column-value group.
inline constexpr int TrashDateGroupKind = 100;
inline constexpr int TrashFieldGroupKind = 222;
inline constexpr int TrashDateGroupCount = 15;

// The default order of the window's toolbar (item tags, 2 a separator).
inline constexpr char TrashDefaultToolbar[] = "-180,-2805,2,-1924,-6042";

class TTrashForm : public TSyncForm {
public:
    explicit TTrashForm(QWidget* Parent = nullptr);
    ~TTrashForm() override;

    // ---- Module operations ----
    void LanguageChanged() override;
    TUndoStack* GetUndoStack() override;
    void UpdateData() override;
    void SaveData() override;
    QString GetSelection(bool ForEdit) override;
    QString GetDisplayed() override;
    void CustomzToolbar() override;

    // ---- List ----
    void RefillList(bool Reload, bool KeepSelected, bool RebuildColumns);
    // After a command changed items: reads the trash again and lets the list
    // follow by rows (rows that left the trash go, changed rows show their
    // new values), keeping the selection and the scroll position; the list
    // is built again only where a row moved or new rows came in. The rows of
    // Touched are read again even when their listed values stayed.
    void FollowTrashChanges(const QSet<qint64>& Touched = {});
    bool IsGrouped() const;
    // 0-14; 14 when the sort column is no date column.
    int DateGroupIndex(const TDeletedItem& Row, qint32 SortField) const;
    QString GroupKeyText(TDeletedItem& Row, qint32 SortField);
    // Caption of the top-level header row Row.
    QString GroupCaption(int Row, bool NoCount) const;
    bool MatchTrashField(TDeletedItem& Row, const QString& Term);
    // Term in the upper-cased texts of a row's search fields: Field -1 to -5
    // one of them, else any.
    static bool MatchTrashTexts(const std::array<QString, 5>& Texts, int Field, const QString& Term);
    // The search words marked in the cells of field idField: in every text
    // column when all fields are searched, else only in the searched one.
    QString HighlightWordsFor(qint32 idField) const;
    // Item rows in the list (headers not counted) and header rows.
    int ItemRowCount() const;
    int SectionCount() const { return FSectionCount; }
    // The shown rows that passed the search.
    const std::vector<TDeletedItem*>& Shown() const { return FShown; }
    TTrashView& View() const { return *FView; }
    TTrashModel& Model() const { return *FModel; }
    // The 14 day numbers of the date groups of the last refill.
    const std::array<double, 14>& DateBounds() const { return FDateBounds; }
    // Selects the item rows of Ids (focus on the first); headers never.
    void SelectIDs(const QList<qint64>& Ids);

    // ---- Search and filters ----
    void FindCBChange();
    void FindTimerTimer();
    void FindFieldClick(int FindField);
    // The recent-searches submenu: the first 15 earlier searches.
    void RecentMenuPopup();
    void RecentItemClick(const QString& Text);
    // The kinds the kind submenu offers, in module order.
    QList<int> OfferedKinds() const;
    void KindItemClick(int Kind, bool Checked);
    void ChooseKindsClick();
    // Preset 1-5, 0 custom.
    void ModiFilterClick(int Preset);
    // The preset the current bounds match, 0 custom, -1 off.
    int CheckedModiPreset() const;
    void ClearFilterClick();
    bool FilterActive() const;
    void SetCollapsed(int Row, bool Collapsed);
    void UpdateTrashStatus();
    QString StatusText() const { return FStatusText; }

    // ---- Commands ----
    TItemTypeSet SelectedKinds() const;
    void RestoreSBClick();
    // FromGroupHeader: the item menu's own entry over a group header row.
    void DeleteSBClick(int GroupHeaderRow = -1);
    void EmptySBClick();
    void EditMIClick();
    void PropMIClick();
    void InGroupsExecute();
    void UndoExecute();
    void RedoExecute();
    void ItemPMPopup(const QPoint& Pos);
    void UpdateActions();
    void CustToolbarMIClick();
    void CustToolbarPMPopup(const QPoint& Pos);
    void RemoveToolbarItem(QAction* Item);
    // [Trash] MainToolbarOrder from the toolbar (empty for the default).
    void StoreToolbarLayout();

    // The editor of a deleted item (true when it changed it); by default the
    // main window's modal editor.
    static std::function<bool(qint64 idItem, int ItemType)> EditDeletedItem;

    // Set after each command that changed items (the main window's flag
    // too when there is one).
    bool FItemsChanged = false;

    // ---- Controls ----
    // The hidden menu bar the main window merges while the trash is shown:
    // an Edit menu of the window's own (with the main window's empty-trash
    // command) and the filter and layout menus, joined to the View menu.
    QMenuBar* TBXToolbar1 = nullptr;
    QMenu* EditMM = nullptr;
    QMenu* TrashViewMI = nullptr;
    QAction* EditDeleteMI = nullptr;
    QAction* MainEmptyTrashMI = nullptr;
    QToolBar* TopTB = nullptr;
    QLabel* FindLbl = nullptr;
    TMySearchEdit* FindCB = nullptr;
    QTreeView* ItemsVT = nullptr;
    QTimer* FindTimer = nullptr;
    QMenu* FilterMenu = nullptr;
    QMenu* KindMenu = nullptr;
    QMenu* ModiMenu = nullptr;
    QMenu* FindFieldsPM = nullptr;
    QMenu* RecentMenu = nullptr;
    QMenu* LayoutMenu = nullptr;
    QMenu* ItemPM = nullptr;
    QMenu* FieldsPM = nullptr;
    QToolButton* FilterBtn = nullptr;
    QAction* ClearFilterMI = nullptr;
    QAction* RestoreAct = nullptr;
    QAction* DeleteAct = nullptr;
    QAction* EmptyAct = nullptr;
    QAction* UndoAct = nullptr;
    QAction* RedoAct = nullptr;
    QAction* CutAct = nullptr;
    QAction* CopyAct = nullptr;
    QAction* PasteAct = nullptr;
    QAction* SelectAllAct = nullptr;
    QAction* InGroupsAct = nullptr;
    QAction* EditMI = nullptr;
    QAction* PropMI = nullptr;
    QAction* ItemDeleteMI = nullptr;
    QAction* ItemEmptyMI = nullptr;
    QAction* CollapseAllMI = nullptr;
    QAction* ExpandAllMI = nullptr;
    QAction* FilterAct = nullptr;
    QAction* LayoutAct = nullptr;

    // ---- State ----
    std::unique_ptr<TTrashView> FView;
    std::vector<TDeletedItem*> FShown;
    bool FLoaded = false;
    bool FCancelSearch = false;
    int FSectionCount = 0;
    QStringList FFieldSections; // sorted, no duplicates
    QStringList FShowTypes;     // decimal kinds; empty: all
    TDateTime FModiFilterAfter;
    TDateTime FModiFilterBefore;
    int FTypesCount = 0;
    int FSectionDeleteNode = -1;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void CreateControls();
    void BuildMenuBar();
    void EditMenuPopup();
    void BuildColumns();
    void FillShownItems(bool Reload, bool KeepSelected, const QSet<qint64>& Selected);
    // The loaded rows that pass the quick find (the selected ones too when
    // KeepSelected), those of Skip left out.
    std::vector<TDeletedItem*> MatchedRows(bool KeepSelected, const QSet<qint64>& Selected,
                                           const QSet<const TDeletedItem*>& Skip);
    // The date bounds or the value sections of the groups of FShown.
    void ComputeGroupBounds();
    // The list's nodes for FShown with the kind and date filters applied;
    // SelectRows (when given) takes the places of the rows of Selected.
    std::vector<TTrashModel::TTop> GroupRows(const QSet<qint64>& Selected, QList<QPair<int, int>>* SelectRows);
    void KindMenuPopup();
    void ModiMenuPopup();
    void FindFieldsPMPopup();
    QString FindPlaceholder() const;
    void HeaderClicked(int Column);
    QList<TDeletedItem*> SelectedRows() const;
    TDeletedItem* FocusedRow() const;
    void CommandDone();

    TTrashModel* FModel = nullptr;
    std::array<double, 14> FDateBounds{};
    bool FRefilling = false;
    bool FReload = false;
    bool FKeepSelected = false;
    bool FSorted = false;
    QString FSortedBy;
    int FScrollOffset = 0;
    int FLastWidth = -1;
    QString FStatusText;
};

// Registers the window for view index 7 and the reset of its undo stack at
// the stop-threads event. Once at start-up.
void InstallTrashModule();
// Frees the trash undo stack (made again by the next UpdateData).
void ResetTrashUndoStack();
