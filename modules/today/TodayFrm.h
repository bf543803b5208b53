#pragma once
// The Today view (module 0): one page with the events of the coming days,
// the tasks due soon, the mail folders marked for Today and the contact
// dates. The window holds no items itself: it creates, arranges and reloads
// its four panes, shows the customised-view bar over them and hands the
// module commands to the pane whose list has the focus. The main window owns
// it; the Today undo stack and the window handle are program-wide.

#include "ui/foundation/Forms.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QEvent;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QPainter;
class QToolBar;
class QToolButton;
class TContSubForm;
class TTagText;
class TTasksSubForm;
class TTaskView;
class TToDoView;
class TToDosSubForm;
class TTodayToDosSubForm;
class TTodaySplitter;
class TUndoStack;

// Posted by the events pane and the tasks pane to the Today window after
// each rebuild of their lists; the window rebuilds its customised-view bar.
inline constexpr int WM_TODAY_PANELOADED = 1227;

class TTodayForm : public TSyncForm {
public:
    explicit TTodayForm(QWidget* Parent = nullptr);
    ~TTodayForm() override;

    // ---- Slots of the module windows ----
    void LanguageChanged() override;
    TUndoStack* GetUndoStack() override;
    void UpdateData() override;
    void SaveData() override;
    QString GetSelection(bool ForEdit) override;
    bool ViewIsCustomized() override;
    void AddTag(const QString& TagName) override;
    void UpdateCustomizedPnl() override;
    void UpdateColors() override;

    // Fills Report with the Today printout over fresh views made by the
    // print dialog (the events' view and a task view of view 3).
    void CreateReport(QObject* Report, TTaskView& TaskView, TToDoView& ToDoView, bool ForOrganizer);

    // ---- Program-wide state ----
    // The one Today undo stack (null before the first reload); it outlives
    // the window and is reset, never freed, when the threads stop.
    static TUndoStack* TodayUndoStack();
    // The shown Today window: set in FormShow, cleared in FormHide. The panes
    // post WM_TODAY_PANELOADED to it.
    static QPointer<QWidget>& TodayWindow();
    // Whether the Today module is what the main window shows (without a main
    // window: whether a Today window is shown).
    static bool TodayModuleActive();
    // Opens the editor of a new item of the type (tests record it); unset:
    // the main window's editor.
    static std::function<void(int ItemType)> NewItemHook;
    // The tasks pane's selection, mirrored into the events pane.
    void MirrorToDosSelection(const QString& IDs);

    // ---- Layout rules (pixels; scaled sizes already scaled) ----
    // Splitter2 drags the tasks pane's width, Splitter1 the mail column's;
    // the answer is the size to take, -1 when the splitter must not move.
    int Splitter1CanResize(int NewSize) const;
    int Splitter2CanResize(int NewSize) const;
    void SplitterMoved(QWidget* Sender);
    void Splitter1Paint(QPainter& Canvas);
    void Splitter2Paint(QPainter& Canvas);
    // Places the contact-dates pane for the panes shown.
    void FormResize();
    // Places the panels of Panel2 from right to left.
    void ArrangePanel2();
    // The widths of the tasks pane and the mail column by the page's width
    // and the stored widths.
    void ApplyWidths();

    // ---- Handlers ----
    void NewBtnClick(QObject* Sender);
    void TasksPanMouseMove();
    void CustHideBtnClick();
    void CustomizedLblURLClick(const QString& URL);
    void CustomizedClearTasksMIClick();
    void CustomizedClearToDosMIClick();
    void CustomizedShowPrivateMIClick();
    void CustomizedShowComplTasksMIClick();
    void CustomizedShowComplToDosMIClick();

    // ---- The command table: to the pane whose list has the focus ----
    bool EventsFocused() const;
    bool ToDosFocused() const;
    void UndoExecute();
    void RedoExecute();
    void CutExecute();
    void CopyExecute();
    void PasteExecute();
    void SelectAllExecute();
    void CompletedExecute();
    void ReadOnlyExecute();
    // The enabled states of every action of ActionList1.
    void UpdateCommands();
    void PriorityMIPopup();
    void CategoryMIPopup();
    void StatusMIPopup();

    // ---- Fields ----
    TTasksSubForm* FTasksSubForm = nullptr;
    TTodayToDosSubForm* FToDosSubForm = nullptr;
    // The mail pane: null while the mail window gives none.
    TSyncForm* FMessagesSubForm = nullptr;
    TContSubForm* FContSubForm = nullptr;
    int FMessHeight = 0;
    int FMessHeightNodes = -1;
    int FMessHeightNode = 0;
    // The right-aligned widths of the tasks pane and the mail column, and
    // which of them fills the page instead.
    int FToDosWidth = 200;
    int FEdgeWidth = 185;
    bool FToDosFills = false;
    bool FEdgeFills = false;

    // ---- Controls ----
    QMenuBar* TBXToolbar1 = nullptr;
    QMenu* EditMI = nullptr;
    QMenu* TrashMI = nullptr;
    QMenu* PriorityMI = nullptr;
    QAction* CompletedMI = nullptr;
    QMenu* CategoryMI = nullptr;
    QMenu* StatusMI = nullptr;
    QToolBar* TopTB = nullptr;
    QToolButton* NewItemBtn = nullptr;
    QMenu* NewItemsPM = nullptr;
    QAction* NewTaskTBI = nullptr;
    QAction* NewToDoTBI = nullptr;
    QAction* NewNoteTBI = nullptr;
    QAction* NewContTBI = nullptr;
    QAction* NewMessageTBI = nullptr;
    QAction* NewPassTBI = nullptr;
    QAction* NewToDo2TBI = nullptr;
    QWidget* CustomizedPnl = nullptr;
    QWidget* CustSubPnl = nullptr;
    TTagText* CustomizedLbl = nullptr;
    QToolButton* CustHideBtn = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* TasksPan = nullptr;
    TTodaySplitter* Splitter2 = nullptr;
    QWidget* ToDosPan = nullptr;
    TTodaySplitter* Splitter1 = nullptr;
    QWidget* EdgePan = nullptr;
    QWidget* MessagesPan = nullptr;
    QWidget* ContPan = nullptr;
    QMenu* CustomizedPM = nullptr;
    QAction* CustomizedClearTasksMI = nullptr;
    QAction* CustomizedClearToDosMI = nullptr;
    QAction* CustomizedShowPrivateMI = nullptr;
    QAction* CustomizedShowComplTasksMI = nullptr;
    QAction* CustomizedShowComplToDosMI = nullptr;
    QObject* ActionList1 = nullptr;
    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;
    QAction* CutAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* PasteAction = nullptr;
    QAction* SelectAllAction = nullptr;
    QAction* ReadOnlyAction = nullptr;
    QAction* CompletedAction = nullptr;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void FormCreate();
    void FormShow();
    void FormHide();
    void BuildMenus();
    void BuildTop();
    void BuildCustomizedBar();
    void BuildPanels();
    // The pane's host panel: a vertical stack the pane fills.
    QWidget* NewHostPanel(QWidget* Parent, const char* Name);
    // Moves ContPan to the bottom of Host (Height), or fills Host (Height -1).
    void PlaceContPan(QWidget* Host, int Height);
    // The measured height of the mail pane's folders, recomputed when the
    // folder list changed.
    int MailHeight();
    void UpdateNewItemButton();
    // The reload of the shown panes after an undo or redo.
    void ReloadAfterUndo();

    int FLastFilledToDosWidth = -1;
};

// Registers the Today window as view 0 and fills the shell's Today entries.
void InstallTodayModule();
// The live Today window; null when none.
TTodayForm* TodayFormInstance();
