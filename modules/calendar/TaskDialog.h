#pragma once
// TTaskDialog: the editor window of one calendar event (a new one, a single
// event, one occurrence, the whole series or this and the following
// occurrences). It works on the main window's connection, loads the event
// into a list of its own and writes it back on OK; the modules learn of the
// change through the database events. A non-modal editor frees itself when
// it closes; the modal entries free it themselves.

#include "core/utils/DateTime.h"
#include "modules/calendar/ItemDialogForm.h"
#include "ui/foundation/Forms.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolBar;
class QToolButton;
class QWidget;
class ITagsFrame;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TAttachmentList;
class TAttachmentsFrame;
class TLinksPanel;
class TBaseTask;
class TCalendarList;
class TCategoryList;
class TDB;
class TMyTimeCombo;
class TParticipantsField;
class TLocationField;
class TReminder;
class TTagEditFrame;
class TTagToolBarFrame;
class TTask;
class TTaskList;
class TTaskRepeatInfo;
class TUndoStack;
class TVexaItem;
class QStackedWidget;
class TItemTemplateText;
class TTemplatePanelFrame;

// What the editor asks of the world beyond its layer: the shell's dialogs
// and services, the Google Meet client and the mail replies. The program
// fills the table at start-up (InstallTaskDialog); tests put fakes in. An
// empty entry takes the plain default named at it.
struct TTaskDialogServices {
    // The scope question of a series (text 950/951/955); false cancelled.
    // Default: the program's radio-choice dialog.
    std::function<bool(int& Index)> AskRepeatScope;
    // A message box (Text, Caption, MB_ flags) answering the ID of the
    // button. Default: the program's message box owned by the window.
    std::function<int(QWidget* Owner, const QString& Text, const QString& Caption, int Flags)> Message;
    // True when online (may offer to go online). Default: the item model's
    // online check.
    std::function<bool()> CheckOnline;
    // The calendar belongs to a Google account. Default: its account is a
    // sync profile of the Google type.
    std::function<bool(TDB& DB, qint32 idCalendar)> IsGoogleCalendar;
    // Creates, keeps or removes the Meet conference of the stored event.
    std::function<void(TDB& DB, qint64 idTask, bool Needed, qint32 idCalendar, bool Deleting)> AddGoogleMeetLink;
    // The user's reply (participation status) to the organiser of item ID.
    std::function<void(TDB& DB, qint64 idItem, const QString& UserEMail, int Status, bool OneOccurrence)> SendReply;
    // The stored event's start: the calendar window scrolls to it.
    std::function<void(TDateTime Start)> ShowTaskTime;
    // Quick print of the event with the calendar's report template.
    std::function<void(qint64 idTask)> QuickPrint;
    // The contact holding the address, 0 when none.
    std::function<qint64(TDB& DB, const QString& EMail)> ContactOfAddress;
    // The users dialog on a read mask (-1 everybody); true when changed.
    // Default: the program's users dialog.
    std::function<bool(QWidget* Owner, qint64& Mask)> SelectUsers;
    // The categories dialog; true on OK. Default: the program's dialog.
    std::function<bool(QWidget* Owner, int& CategoryId)> ExecuteCategoryDialog;
    // Tests: runs inside the write transaction right after the rule rows.
    std::function<void()> AfterRuleWritten;
};
TTaskDialogServices& TaskDialogServices();

// The connection reaches a database server (not a local file).
bool TaskDialogOnServer(TDB& DB);

class TTaskDialog : public TItemDialogForm {
public:
    explicit TTaskDialog(QWidget* Owner = nullptr);
    ~TTaskDialog() override;

    // ---- state (see the class comment)
    TDB* FDB = nullptr;
    qint64 FidTask = 0;
    TDateTime FStartTime, FEndTime;
    double FDuration = 0;
    bool FAllDay = false;
    bool FDeleted = false;
    bool FHistory = false;
    bool FInviteProcessing = false;
    qint32 FidCalendar = 0;
    qint32 FidCategory = 0;
    std::unique_ptr<TCategoryList> FCategories;
    std::unique_ptr<TCalendarList> FCalendars;
    std::unique_ptr<TTaskList> FTasks;
    TTask* FTask = nullptr;
    // The edited rule: the event's own, holding its master's rule when a
    // series is edited from one of its occurrences.
    TTaskRepeatInfo* FRepeatInfo = nullptr;
    bool FRepeatEnabled = false;
    bool FFutureIncl = false;
    bool FModified = false, FReminderModified = false, FRepeatModified = false;
    TUndoStack* FUndoStack = nullptr;
    QString FSubject, FBody;
    TVexaItem* FFromItem = nullptr;
    bool FMeeting = false;
    TAttachmentList* FMessageAttachments = nullptr;
    bool FShowing = false;
    bool FIgnoreDuration = false;
    QPointer<QWidget> FSecondForm;
    // Set by a to-do editor that embeds this editor: choosing the to-do
    // entry of the new-item box goes back to the host's own page.
    std::function<void()> FOnSwitchToToDo;
    // (The modal run, the participants and location fields, and the parts
    // both editors have are the window base's.)

    // A copy of From's files becomes the event's (the switch from a new
    // to-do brings the files along); the attachment views show them.
    void TakeAttachments(const TAttachmentList& From);

    // ---- components
    QToolButton *HomeBtn = nullptr, *AttachmentsBtn = nullptr, *RelatedBtn = nullptr;
    QWidget *TaskTS = nullptr, *TaskNotesPan = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label6 = nullptr;
    QDateEdit *DateDTP = nullptr, *EndDateDTP = nullptr, *ExpiresDTP = nullptr;
    TMyTimeCombo *TimeDTP = nullptr, *EndTimeDTP = nullptr;
    QToolButton* KeepDurationBtn = nullptr;
    QWidget* KeepDurationPB = nullptr;
    QComboBox *DurationCB = nullptr, *CalendarsCB = nullptr, *CategoryCB = nullptr, *LocationCB = nullptr,
              *CompletionCB = nullptr, *PriorityCB = nullptr, *StatusCB = nullptr, *RepeatTypeCB = nullptr,
              *NeverOnAfterCB = nullptr;
    QCheckBox *AllDayCB = nullptr, *RepeatCB = nullptr, *ExclusiveCB = nullptr, *ReadOnlyCB = nullptr,
              *GoogleMeetCB = nullptr;
    QToolButton* LocationBtn = nullptr;
    QWidget *RepeatPan = nullptr, *ReminderPan = nullptr, *ReminderRows = nullptr, *MoreOptPan = nullptr,
            *MoreFieldsPan = nullptr;
    QSpinBox *RepeadUD = nullptr, *OccurUD = nullptr;
    QLabel *Label11 = nullptr, *OccurLbl = nullptr, *ReminderLbl = nullptr;
    QToolButton *RepeatAdvBtn = nullptr, *ReminderAddBtn = nullptr;
    QPushButton* MoreOptBtn = nullptr;
    QLineEdit* GoogleMeetEd = nullptr;
    QPushButton *GoogleMeetCopyBtn = nullptr, *GoogleMeetJoinBtn = nullptr;
    QPushButton *DeleteBtn = nullptr, *SaveAndNewBtn = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr;

    // ---- operations
    // The start as chosen: the date box when all-day, else the start time box.
    TDateTime GetStartTime() const;
    void UpdateDuration();
    void UpdatePageButtons();
    void UpdateTags();
    void UpdateMoreOptCaption();
    bool IsChanged() const;
    // The completion box's number, -1 when it holds none.
    int GetCompletion() const;

    // ---- overrides of the window base
    void LanguageChanged() override;
    void AddTag(const QString& TagName) override;
    void UpdateColors() override;

    // ---- handlers
    void FormShow();
    void OKBtnClick(QObject* Sender);
    void CancelBtnClick();
    void DeleteBtnClick(bool Shift = false);
    void SaveAndNewBtnClick();
    void DateDTPChange(QObject* Sender);
    void TimeDTPChange(QObject* Sender);
    void EndDateDTPChange(QObject* Sender);
    void EndTimeDTPChange(QObject* Sender);
    void DurationCBChange();
    void AllDayCBClick();
    void KeepDurationBtnClick();
    void CategoryCBChange();
    void CalendarsCBSelect();
    void TaskChange();
    void StatusCBChange();
    void ReadOnlyCBClick();
    void CompletionCBChange();
    void CompletionCBExit();
    void MoreOptBtnClick();
    void NewItemCBChange();
    void ShowEmbeddedToDoEditor();
    bool SecondFormShown() const;
    void HomeBtnClick();
    void AttachmentsBtnClick();
    void RelatedBtnClick();
    void QuickPrintTBIClick();
    void GoogleMeetCBClick();
    void GoogleMeetCopyBtnClick();
    void GoogleMeetJoinBtnClick();
    void SelectTagsACExecute();
    void SelectTagsACUpdate();
    void CategoryCBClick();
    void StatusCBClick();
    // The attachment view the window shows (list page or tiles).
    TAttachmentsFrame* ShownAttachments() const;
    bool FormKeyDown(QKeyEvent* Event) override;
    // The close question; false keeps the window open.
    bool FormCloseQuery();

    // ---- reminder rows and the repeat section
    void UpdateReminders(bool StoreTimes, bool FocusNew);
    void FillReminderRow(QWidget* Row);
    void ReminderCBChange(QComboBox* Box);
    void ReminderCBClick(QComboBox* Box);
    void ReminderCBDropDown(QComboBox* Box);
    void ReminderAdvBtnClick(QWidget* Row);
    void ReminderAddClick();
    void ReminderDelClick(QWidget* Row);
    void RepeatCBClick();
    void RepeatInfoChange();
    void RepeatEdExit();
    void OccurEdExit();
    void NeverOnAfterCBChange(QObject* Sender);
    void OccurEdChange();
    void ExpiresDTPChange();
    void RepeatAdvBtnClick();
    void UpdateRepeatControls();
    // The reminder rows, first to last.
    QList<QWidget*> ReminderRowList() const;
    TReminder* RowReminder(QWidget* Row) const;

    // The result of the busy-time check: 0 none, -1 a busy event overlaps,
    // -2 this busy event overlaps another.
    int CheckConflicts();

    // The store's Meet precondition: false stops the store (box reverted,
    // text 978 shown where due); MeetNeeded tells whether the link must be
    // created, kept or removed after the store.
    bool GoogleMeetPrecondition(bool& MeetNeeded);

    // Runs the window modally; answers the modal result.
    int ExecModal();

    // ---- Templates of events (their own unit): the panel, saving the window
    // as a template and filling it from one ---------------------------------------------------
    void CreateTemplatePanel(QWidget* Parent);
    TBaseTask* EditedItem() const override;
    void WriteTemplate(TItemTemplateText& Text) override;
    void ApplyTemplate(const TItemTemplateText* Text) override;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void BuildLayout();
    void FormDestroy();
    void ShowTimes();
    void FillCategories();
    void ApplyStatusEntries();
    void SetDateBox(QDateEdit* Box, TDateTime Value);
    TDateTime DateOf(QDateEdit* Box) const;
    TDateTime TimeOf(TMyTimeCombo* Box) const;
    void SetTimeBox(TMyTimeCombo* Box, TDateTime Value);
    void SetEnabledChildren(QWidget* Parent, bool Enabled, int Depth);
    void RenewRuleText();
    void LoadSeriesReminder();
    // The store's writing, split out of OKBtnClick.
    // The spread over the series runs only when the event, its category,
    // participants, links to other items or reminders changed.
    bool SpreadNeeded() const;
    void WriteSpread();
    void WriteSingle(bool OrigRepeatingIs2);
    void ApplyFieldsToTask();
    void LoadAttachments(bool ReadOnly);
    // Keeps the remembered window rectangle up to date.
    void FormCanResize(const QSize& NewSize) override;
    void CloseWindow();

    bool FShownOnce = false;
    bool FCloseQueryOff = false;
    bool FStoreFromCloseQuery = false;
    // A date or time set by code: the box's handler does nothing.
    int FCodeSet = 0;
    // The closing runs once (the store may close the window from within).
    bool FClosing = false;
    bool FAttachmentsLoaded = false;
};

// ---- entry operations
void ShowTaskDialog(qint64 idTask, TUndoStack* UndoStack, bool RepeatEnabled, bool Deleted, qint32 idCalendar,
                    bool FutureIncl);
void ShowNewTaskDialog(TDateTime StartTime, TDateTime EndTime, bool AllDay, qint32 idCalendar, TUndoStack* UndoStack,
                       bool IgnoreDuration);
void EditTask(TTask& Task, TUndoStack* UndoStack, bool Deleted);
bool EditTaskItemModal(TTask& Task, bool Deleted);
bool EditTaskModal(qint64 idTask, bool Deleted, bool RepeatEnabled, bool History, bool InviteProcessing,
                   bool FutureIncl);
// Silent: stored at once without showing the window (answers the new
// event's editor only when not silent, which frees itself).
TTaskDialog* CreateTaskFrom(const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                            TVexaItem* FromItem, bool Silent, bool Meeting);
bool AskRepeatScope(int& Index);

// Registers the editor for events with the main window's editor registry
// and fills the editor hooks of the lower layers.
void InstallTaskDialog();
