#pragma once
// The calendars list of the calendar module's side panel ("CalendarsVT"):
// the user's calendars grouped by account, each with a check box that shows
// or hides its events in every view, a colour swatch and an access icon,
// and an add row after the last account. It creates, renames, recolours,
// edits, deletes, reorders and moves calendars between accounts. The module
// window embeds it, hands it its database and the calendar list of its
// event list, and hears of its changes through TCalendarsTree::TEvents.
// The tree owns the accounts it shows; its nodes point at accounts and
// calendars and own nothing. User-interface thread only.

#include "core/utils/Colors.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class TAccount;
class TAccountList;
class TCalendar;
class TCalendarList;
class TDB;
class TNodeTreeModel;
class TTaskList;
class TUndoStack;
class TVexaItem;

// The 17 colours of the calendar colour menu; the last is no colour.
const QList<TColor>& CalendarColorPalette();

// The node kind byte of the add row (every other node has 0).
inline constexpr int CalendarsAddRowMark = 100;

class TCalendarsTree : public QTreeView {
public:
    // What the tree tells the module window, and the dialogs it opens
    // (replaceable, so tests need no modal windows).
    struct TEvents {
        // A calendar was shown or hidden: the module reloads its view.
        std::function<void()> CheckedChanged;
        // The focused node changed.
        std::function<void()> FocusChanged;
        // Before the add-account chooser: pending edits of the module are saved.
        std::function<void()> SaveData;
        // The main window's Subscribe action (subscribe to a calendar feed).
        std::function<void()> Subscribe;
        // The calendar properties dialog: true when it stored the calendar.
        std::function<bool(TVexaItem& Calendar)> EditProperties;
        // The colour dialog: Color in and out, true on OK.
        std::function<bool(TColor& Color)> ChooseColor;
        // The add-account chooser for a module kind (3 = calendars); empty:
        // the command is hidden.
        std::function<bool(int Kind)> AddAccounts;
    };

    TCalendarsTree(TDB& DB, TCalendarList& Calendars, QWidget* Parent = nullptr);
    ~TCalendarsTree() override;

    TEvents Events;
    TAccountList& Accounts() const { return *FAccounts; }
    TCalendarList& Calendars() const { return *FCalendars; }
    TNodeTreeModel& Model() const;

    // Rebuilds the tree and selects SelectIDs (a comma list), or the
    // focused calendar again when empty.
    void LoadCalendars(const QString& SelectIDs = QString());
    bool CalendarsLoading() const { return FCalendarsLoading; }
    // Whether the last rebuild found a to-do shown in the schedule (false
    // before the first one).
    bool ToDosScheduled() const { return FToDosScheduled; }
    // The calendar of the focused node when that is a calendar node.
    TCalendar* FocusedCalendar() const;
    // The account of the focused node (or of the first node), 1 when none.
    qint32 FocusedAccountID() const;

    static TCalendar* NodeCalendar(const QModelIndex& Node);
    static TAccount* NodeAccount(const QModelIndex& Node);
    static bool IsAddRow(const QModelIndex& Node);
    QModelIndex AddRow() const;
    QModelIndex FindCalendarNode(qint64 idCalendar) const;

    // Commands of the context menus and actions.
    void CalAddMIClick();
    void CalEditMIClick();
    void CalRenameMIClick();
    bool CalDeleteUpdate() const;
    void CalDeleteMIClick();
    void CalendarsPMPopup();
    void CalColorMIPopup();
    void CalColorMIClick(QAction* Item);
    // Tag -1936 moves the focused node up, -1937 down.
    bool CalMoveUpDownUpdate(int Tag) const;
    void CalMoveUpDownExecute(int Tag);
    void AC2Click();
    // Writes each account node's position into its account and stores the order.
    void StoreAccountOrder();
    // The in-place rename's new text (a blank text keeps the old name).
    void CalendarsVTNewText(const QModelIndex& Node, const QString& NewText);
    // A check box toggled.
    void CalendarsVTChecked(const QModelIndex& Node, bool Checked);
    void CalendarsVTDblClick(const QModelIndex& Node);

    // Reordering and moving by drag inside the list. DropPlace: 1 above
    // the target, 2 on it, 3 below it. Copy (Ctrl): a calendar is copied
    // into the target account instead of moved.
    bool CanDropNode(const QModelIndex& Source, const QModelIndex& Target, int DropPlace) const;
    void DropNode(const QModelIndex& Source, const QModelIndex& Target, int DropPlace, bool Copy);

    // The menus, their entries and the actions (captions by language text).
    QMenu* CalendarsPM;
    QAction* CalAddMI;
    QAction* CalRenameMI;
    QAction* CalDeleteMI;
    QMenu* CalColorMI;
    QAction* CalMoveUpMI;
    QAction* CalMoveDownMI;
    QAction* CalEditMI;
    QMenu* AddNewCalPM;
    QAction* AC1;
    QAction* AC2;
    QAction* AC3;

    // The check box square of a calendar node in viewport coordinates.
    QRect CheckBoxRect(const QModelIndex& Node) const;
    // Re-applies the language texts.
    void LanguageChanged();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    class TDelegate;
    class TModel;
    friend class TDelegate;
    friend class TModel;

    void BuildMenus();
    void FillCalendarNodes();
    void ExpandedCollapsed(const QModelIndex& Node, bool Expanded);
    int DropPlaceAt(const QPoint& Pos, const QModelIndex& Target) const;
    void StartNodeDrag(const QModelIndex& Node);
    void StoreAfterMove();
    QModelIndex AccountNode(qint32 idAccount) const;

    TDB* FDB;
    TCalendarList* FCalendars;
    std::unique_ptr<TAccountList> FAccounts;
    TModel* FModel;
    bool FCalendarsLoading = false;
    bool FToDosScheduled = false;
    QElapsedTimer FLastExpandTick;
    QPersistentModelIndex FDropTarget;
    int FDropPlace = 0;
    QPoint FPressPos;
    QPersistentModelIndex FPressNode;
};

// The calendar submenu of an event (CalendarMI) and of the Edit menu:
// accounts as headings with their calendars as radio entries (tag: the
// calendar id), idCurrent checked; a database without calendars gets one
// first.
void CalendarMIPopup(QMenu* Menu, TDB& DB, qint32 idCurrent, bool Enabled,
                     const std::function<void(QAction* Item)>& OnClick);
// Moves the listed events to the calendar of the chosen entry.
void CalendarMIClick(QAction* Item, const QString& IDs, TTaskList& Events, TUndoStack* UndoStack);
// Moves the listed events, and every event of their series, to idCalendar
// in one write transaction, recording one undo step of their prior state
// when UndoStack is given. Events not in the list are loaded for the time
// of the operation.
void MoveEventsToCalendar(const QString& IDs, TTaskList& Events, qint32 idCalendar, TUndoStack* UndoStack);
