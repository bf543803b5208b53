#pragma once
// TToDoDialog: the editor window of one to-do (a new one, a stored one, one
// in the trash or a previous version). It works on a connection of its own,
// cloned from the main window's when it is first shown, loads the to-do
// with its parent and children into a list of its own and lets that list
// write it back on OK; the modules learn of the change through the database
// events. A non-modal editor frees itself when it closes; the modal entry
// frees it itself.

#include "core/utils/DateTime.h"
#include "modules/calendar/ItemDialogForm.h"
#include "ui/foundation/Forms.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QColor;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QToolBar;
class QToolButton;
class QWidget;
class ITagsFrame;
class TAssigneeFrame2;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TAttachmentList;
class TAttachmentsFrame;
class TBaseField;
class TCategoryList;
class TCheckDateEdit;
class TDB;
class TLinksPanel;
class TItemTemplateText;
class TMyTimeCombo;
class TParticipantsField;
class TLocationField;
class TReminder;
class TTagEditFrame;
class TTagToolBarFrame;
class TTaskFieldList;
class TTemplatePanelFrame;
class TToDo;
class TToDoList;
class TToDoListInfoList;
class TToDoRepeatInfo;
class TTreeForm;
class TUndoStack;
class TVexaItem;

// What the editor asks of the world beyond its layer; the program leaves
// the entries empty and tests put fakes in. An empty entry takes the plain
// default named at it.
struct TToDoDialogServices {
    // A message box answering the ID of the button. Default: the program's
    // message box owned by the window.
    std::function<int(QWidget* Owner, const QString& Text, const QString& Caption, int Flags)> Message;
    // The radio choice dialog; false cancelled. Default: the program's.
    std::function<bool(const QString& Caption, const QString& Prompt, const QStringList& Choices, int& Choice)>
        AskChoice;
    // The field definition dialog on Fields (Index -1: a new definition);
    // true on OK. Default: the contacts module's dialog.
    std::function<bool(QWidget* Owner, TTaskFieldList& Fields, int& Index)> EditField;
    // The check-list dialog: Checked in and out as comma text. Default: the
    // program's dialog.
    std::function<bool(QWidget* Owner, const QString& Caption, const QStringList& Items, QString& Checked)>
        CheckList;
    // Opens a link of a custom field value. Default: the desktop's handler.
    std::function<void(const QString& Link)> OpenLink;
    // Quick print of the stored to-do. Default: the main window's.
    std::function<void(qint64 idToDo)> QuickPrint;
    // Tests: runs inside write transaction 1 after the field definitions
    // were written, before the commit.
    std::function<void()> AfterFieldsWritten;
};
TToDoDialogServices& ToDoDialogServices();

class TToDoDialog : public TItemDialogForm {
public:
    explicit TToDoDialog(QWidget* Owner = nullptr);
    ~TToDoDialog() override;

    // ---- state (see the class comment)
    std::unique_ptr<TDB> FDB;
    qint64 FidToDo = 0;
    qint64 FidParent = 0;
    qint32 FidList = 0;
    bool FDeleted = false;
    bool FHistory = false;
    bool FInviteProcessing = false;
    std::unique_ptr<TCategoryList> FCategories;
    std::unique_ptr<TToDoList> FToDos;
    TToDo* FToDo = nullptr;
    std::unique_ptr<TToDoListInfoList> FLists;
    std::unique_ptr<TTaskFieldList> FFields;
    bool FFieldsMoved = false, FFieldsChanged = false;
    bool FModified = false, FReminderModified = false, FRepeatModified = false, FStartDateChanged = false;
    bool FIgnoreRepeatChanges = false, FIgnoreReminderChanges = false;
    TUndoStack* FUndoStack = nullptr;
    qint32 FNewIndex = -1;
    QString FSubject, FBody;
    TAttachmentList* FMessageAttachments = nullptr;
    TVexaItem* FFromItem = nullptr;
    bool FShowing = false;
    // Start to due (-1 not known).
    double FDuration = -1;
    TDateTime FStartTime, FEndTime;
    QPointer<TTreeForm> FTreeForm;
    quint64 FTreeClosedTick = 0;
    bool FTreeClosedOnce = false;
    QPointer<TAppWindowForm> FSecondForm;
    // Set by an event editor that embeds this editor: choosing the event
    // entry of the new-item box goes back to the host's own page.
    std::function<void()> FOnSwitchToEvent;
    // A copy of From's files becomes the to-do's (the switch from a new
    // event brings the files along); the attachment views show them.
    void TakeAttachments(const TAttachmentList& From);

    // ---- components (beside the window base's)
    QToolButton *HomeBtn = nullptr, *CustomBtn = nullptr, *AttachmentsBtn = nullptr, *RelatedBtn = nullptr;
    QWidget *ToDoTS = nullptr, *UserFieldsTS = nullptr, *ToDoNotesPan = nullptr;
    TAssigneeFrame2* AssigneeFrame2 = nullptr;
    QLabel *StartTimeLB = nullptr, *EndTimeLB = nullptr, *Label6 = nullptr;
    TCheckDateEdit *DateDTP = nullptr, *EndDateDTP = nullptr;
    TMyTimeCombo *TimeDTP = nullptr, *EndTimeDTP = nullptr;
    QToolButton *DateClearBtn = nullptr, *TimeClearBtn = nullptr, *EndDateClearBtn = nullptr,
                *EndTimeClearBtn = nullptr;
    QCheckBox *ShowInSchCB = nullptr, *FloatingCB = nullptr;
    QComboBox *PriorityCB = nullptr, *CategoryCB = nullptr, *LocationCB = nullptr, *CompletionCB = nullptr;
    QToolButton* LocationBtn = nullptr;
    // Repeat section.
    QWidget* RepeatPan = nullptr;
    QCheckBox* RepeatCB = nullptr;
    QSpinBox *RepeadUD = nullptr, *OccurUD = nullptr;
    QComboBox *RepeatTypeCB = nullptr, *NeverOnAfterCB = nullptr;
    QDateEdit* ExpiresDTP = nullptr;
    QLabel *Label11 = nullptr, *OccurLbl = nullptr;
    QToolButton* RepeatAdvBtn = nullptr;
    // Reminder section.
    QWidget *ReminderPan = nullptr, *ReminderRows = nullptr;
    QCheckBox* ReminderCB = nullptr;
    QToolButton* ReminderAddBtn = nullptr;
    QPushButton* MoreOptBtn = nullptr;
    QWidget *MoreOptPan = nullptr, *ParticPan = nullptr, *MoreFieldsPan = nullptr;
    QComboBox *ListCB = nullptr, *StatusCB = nullptr;
    QPushButton* ParentBtn = nullptr;
    QCheckBox* ReadOnlyCB = nullptr;
    // Custom fields page.
    QTableWidget* UserFieldsSG = nullptr;
    QWidget* FieldsBtnPan = nullptr;
    QToolButton *MoveUpBtn = nullptr, *MoveDownBtn = nullptr, *DelFieldBtn = nullptr;
    QAction *AddField = nullptr, *EditField = nullptr;
    QPushButton *DeleteBtn = nullptr, *SaveAndNewBtn = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr;

    // ---- values of the controls
    // The completion box's number, -1 when it holds none.
    int GetCompletion() const;
    // Start and due as the boxes show them; 0 when unticked.
    TDateTime StartValue() const;
    TDateTime DueValue() const;
    bool Locked() const;
    bool IsChanged() const;

    // ---- overrides of the window base
    void LanguageChanged() override;
    void AddTag(const QString& TagName) override;
    void UpdateColors() override;
    // Routed to the embedded event editor while it is shown.
    bool CMDialogKey(QKeyEvent* Event);

    // ---- handlers
    void FormShow();
    void OKBtnClick(QObject* Sender);
    void CancelBtnClick();
    void DeleteBtnClick(bool Shift = false);
    void SaveAndNewBtnClick();
    void DateDTPChange(QObject* Sender);
    void EndDateDTPChange(QObject* Sender);
    void TimeDTPChange(QObject* Sender);
    void EndTimeDTPChange(QObject* Sender);
    void DateClearBtnClick(QObject* Sender);
    void TimeClearBtnClick(QObject* Sender);
    // A digit typed into an unticked date box, or its calendar dropped down.
    void DateBoxActivated(TCheckDateEdit* Box);
    void CompletionCBChange();
    void CompletionCBExit();
    void ToggleCompletion();
    void ReadOnlyCBClick();
    void CategoryCBChange();
    // The dialog entries of the category and status boxes.
    void CategoryCBClick();
    void StatusCBClick();
    void StatusCBChange();
    void ListCBChange();
    void UpdateParentBtn();
    void ParentBtnClick();
    void ParentPicked(qint64 idParent);
    void MoreOptBtnClick();
    void NewItemCBChange();
    void HomeBtnClick();
    void CustomBtnClick();
    void AttachmentsBtnClick();
    void RelatedBtnClick();
    void QuickPrintTBIClick();
    void UpdatePageButtons();
    void UpdateTags();
    void SelectTagsACExecute();
    // A change the frames report (attachments, assignees): the to-do is
    // changed and the links page shows it.
    void ItemChange();
    // The attachment view the window shows (list page or tiles).
    TAttachmentsFrame* ShownAttachments() const;
    // The chosen template's handler; the templates' own unit fills it.
    std::function<void(TToDoDialog& Dialog)> FOnTemplateChange;
    void UpdateMoreOptCaption();
    bool FormKeyDown(QKeyEvent* Event) override;
    // The close question; false keeps the window open.
    bool FormCloseQuery();

    // ---- reminder rows and the repeat section
    void UpdateReminders();
    QList<QWidget*> ReminderRowList() const;
    TReminder* RowReminder(QWidget* Row) const;
    // The row's date plus the time of day of its time box.
    TDateTime RowTime(QWidget* Row) const;
    void SetRowTime(QWidget* Row, TDateTime Value);
    void ReminderRowChange(QWidget* Row);
    void ReminderCBClick();
    void ReminderAddBtnClick();
    void ReminderDelClick(QWidget* Row);
    void ReminderAdvBtnClick(QWidget* Row);
    // The rows follow a change of start or due.
    void MoveReminderRows();
    void StoreReminders();
    void RepeatCBClick();
    void RepeatInfoChange();
    void NeverOnAfterCBChange(bool ByUser);
    void OccurEdChange();
    void ExpiresDTPChange();
    void RepeatAdvBtnClick();
    void UpdateRepeatControls();
    // The rule's start: the start date when ticked, else the due date.
    void SetRuleStart();
    TToDoRepeatInfo& Rule() const;

    // ---- custom fields page
    void FillUserFields();
    void BuildFieldRow(int Row, TBaseField* Field);
    TBaseField* RowField(int Row) const;
    QWidget* RowEditor(int Row) const;
    void PlaceFieldEditors();
    void UpdateFieldButtons();
    void UpdateColumnWidths();
    void UserFieldsCellChanged(int Row, int Column);
    void UserFieldsCellSelected(int Row, int Column);
    // Space and the clicks on a yes/no or check box row; answers whether it toggled.
    bool ToggleFieldValue(int Row);
    void MoveField(int Delta);
    void AddFieldExecute();
    void EditFieldExecute();
    void DelFieldBtnClick();
    void CheckListBtnClick(int Row);
    void UserFieldsDoubleClick(int Row, int Column);
    // The one-line rich-text editor of a text row's value, made when the cell
    // is selected; null while none is.
    TTagEditFrame* FieldTextEditor() const { return FFieldTextEd; }
    int FieldTextRow() const { return FFieldTextRow; }
    void ShowFieldTextEditor(int Row);
    void ReleaseFieldTextEditor();
    // The keys of a text row's editor; true when handled.
    bool FieldTextEditorKey(QKeyEvent* Event);
    // The hint over a value cell at Pos (viewport coordinates): the date
    // pattern on a date row, the link and its text over a link; empty for none.
    QString FieldCellHint(const QPoint& Pos, bool& OverLink) const;
    // Store steps: the definitions (in write transaction 1) and the values.
    void WriteFieldDefinitions();
    void WriteFieldValues();
    bool FieldsReadOnly() const;
    // How a cell is drawn: its text (a placeholder in an empty cell) and
    // colour (grey names off the selected row and placeholders, addresses in
    // blue); an invalid colour keeps the grid's.
    QColor FieldCellColor(int Row, int Column, QString& Text) const;

    // Runs the window modally; answers the modal result.
    int ExecModal();

    // ---- Templates of to-dos (their own unit): saving the window as a
    // template and filling it from one ---------------------------------------------------------
    // Binds the panel's save button and change handler.
    void ConnectTemplatePanel();
    TBaseTask* EditedItem() const override;
    void BeforeTemplateSave() override;
    void WriteTemplate(TItemTemplateText& Text) override;
    void ApplyTemplate(const TItemTemplateText* Text) override;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void BuildLayout();
    void BuildFieldsPage();
    void FormDestroy();
    void ShowDates();
    void FillCategories();
    void ApplyStatusEntries();
    void FillLists();
    qint32 SelectedListID() const;
    void SetTimeBox(TMyTimeCombo* Box, TDateTime Value);
    void SetDateBox(TCheckDateEdit* Box, TDateTime Value);
    void ApplyEnabledStates();
    void SetEnabledChildren(QWidget* Parent, bool Enabled, int Depth);
    void RenewRuleText();
    void ApplyValuesToToDo();
    void CloseWindow();
    void ShowEmbeddedTaskEditor();
    void LoadAttachments(bool ReadOnly);
    void ReloadLinksPanel();
    // Keeps the remembered window rectangle up to date.
    void FormCanResize(const QSize& NewSize) override;
    void ShowFieldHint(const QPoint& Pos);

    // The rule's start as loaded: kept by a repeating to-do whose edits
    // went to a new one.
    TDateTime FLoadedRuleStart;
    bool FShownOnce = false;
    bool FCloseQueryOff = false;
    bool FStoreFromCloseQuery = false;
    int FCodeSet = 0;
    bool FClosing = false;
    bool FAttachmentsLoaded = false;
    QPointer<TTagEditFrame> FFieldTextEd;
    int FFieldTextRow = -1;
};

// ---- entry operations
void ShowToDoDialog(qint64 idToDo, TUndoStack* UndoStack, bool Deleted, TDateTime StartTime = TDateTime(),
                    TDateTime EndTime = TDateTime());
void ShowNewToDoDialog(qint64 idParent, qint32 idList, TUndoStack* UndoStack, qint32 NewIndex);
bool ShowToDoDialogModal(qint64 idToDo, bool Deleted, bool History, bool InviteProcessing);
// Silent: stored at once without showing the window; otherwise the shown
// editor is answered (it frees itself).
TToDoDialog* CreateToDoFrom(const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                            TVexaItem* FromItem, bool Silent);
// The position and completion a NewIndex asks for: -1 leaves both; the
// completion is -2 when NewIndex leaves it.
void DecodeNewIndex(qint32 NewIndex, qint32& Position, int& Completion);

// Registers the editor for to-dos with the main window's editor registry
// and fills the editor hooks of the lower layers.
void InstallToDoDialog();
