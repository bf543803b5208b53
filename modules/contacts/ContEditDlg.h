#pragma once
// TContEditDialog: the editor window of one contact (a new one, a stored
// one, one in the trash or a stored version). The contact lives in a list
// of the window's own; a scratch copy (FTempContact) follows every typed
// value so that the header shows the name being typed. The main page shows
// the contact as seven field frames, the all-fields page as a grid; both
// write into the contact, and OK stores it with its field definitions, the
// editor's layout, the membership and the collected-address flag. A
// non-modal editor frees itself when it closes; the modal entry frees it.

#include "core/utils/DateTime.h"
#include "modules/contacts/ContEditorForm.h"
#include "ui/foundation/Forms.h"
#include "modules/contacts/ContFieldDialog.h"
#include "modules/contacts/ContFieldsDialog.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QAbstractItemDelegate;
class QColor;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPainter;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QStyleOptionViewItem;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QWheelEvent;
class ITagsFrame;
class TAttachmFilesFrame;
class TBaseFieldList;
class TContGrid;
class TContact;
class TContactField;
class TContactList;
class TContactView;
class TDateFieldFrame;
class TDB;
class TFFField;
class TFieldFrame;
class TPicture;
class TLinksPanel;
class TTagEditFrame;
class TTagToolBarFrame;
class TUndoStack;

// What the editor asks of the world beyond its layer; the program leaves
// the entries empty and tests put fakes in.
struct TContEditServices {
    // A message box answering the ID of the button. Default: the program's
    // message box owned by the window.
    std::function<int(QWidget* Owner, const QString& Text, const QString& Caption, int Flags)> Message;
    // An error of the store shown at the window. Default: the program's
    // error message box.
    std::function<void(const QString& Text)> ShowError;
    // Tests: runs inside write transaction 1 after the field definitions
    // were written, before the commit.
    std::function<void()> AfterFieldsWritten;
    // Tests: stand-ins for the group editor (own window and modal) and the
    // membership dialog; the program leaves them empty.
    std::function<void(qint64 ID, qint64 idGroup, qint32 idAccount, TUndoStack* UndoStack, bool Deleted)>
        EditContactGroup;
    std::function<bool(TDB& DB, qint64 ID, bool Deleted, bool History)> EditContactGroupModal;
    std::function<bool(QWidget* Owner, TContact& Contact, bool& CollectedAdr)> ShowContactMembership;
    // The check-list choice (default: the program's check-list dialog).
    std::function<bool(QWidget* Owner, const QString& Caption, const QString& Items, QString& Text)> CheckList;
    // The user choice for the custom status (default: the program's user
    // dialog); true when a change was confirmed.
    std::function<bool(QWidget* Owner, qint64& Mask)> SelectUsers;
    // The picture file to load, empty when cancelled (default: an open
    // dialog offering what the image reader reads), and the file to save a
    // photo to with its extension (default: a save dialog).
    std::function<QString(QWidget* Owner)> OpenPictureFile;
    std::function<QString(QWidget* Owner, const QString& Extension)> SavePictureFile;
    // The square of a picture for the avatar (default: the crop dialog).
    std::function<QRect(const TPicture& Picture)> CropPicture;
    // The direct print of a stored contact (default: the main window's).
    std::function<void(qint64 ID)> QuickPrint;
    // The contact after (Next) or before the given one in the contacts
    // window's list, 0 none (default: the contacts window's).
    std::function<qint64(qint64 ID, bool Next)> NextContactID;
    // Reopens the editor on another contact (default: EditContact).
    std::function<void(qint64 ID, qint64 idGroup, qint32 idAccount, TUndoStack* UndoStack)> EditNext;
    // The field definition dialog (one field, Index -1 a new one, kind
    // preset DefaultType) and the field chooser; true on OK. Default: the
    // module's own. While empty the field commands are disabled and the
    // frames offer no new field.
    std::function<bool(QWidget* Owner, TBaseFieldList& Fields, int& Index, int DefaultType)> FieldDialog =
        ExecuteContFieldDialog;
    std::function<bool(QWidget* Owner, TBaseFieldList& Fields)> FieldsDialog = ExecuteContFieldsDialog;
};
TContEditServices& ContEditServices();

// The page the next contact editor opens on, once (-1 none).
inline int NextEditorPage = -1;

class TContEditDialog : public TContEditorForm {
public:
    explicit TContEditDialog(QWidget* Owner = nullptr);
    ~TContEditDialog() override;

    // ---- state (see the class comment)
    TDB* FDB = nullptr;
    qint64 FidContact = 0;
    qint64 FidGroup = 0;
    qint32 FidAccount = 0;
    bool FCollAdr = false;
    bool FDeleted = false;
    bool FHistory = false;
    bool FFav = false;
    std::vector<TFieldFrame*> FFieldFrames;
    bool FFieldsChanged = false;
    std::unique_ptr<TContactList> FContacts;
    TContact* FContact = nullptr;
    bool FNeedNew = false;
    bool FModified = false;
    TUndoStack* FUndoStack = nullptr;
    std::unique_ptr<TContactView> FView;
    bool FDontChangeBack = false;
    bool FDontResizeAgain = false;
    bool FPhotoChanged = false;
    int FToolBarWidth = 0;
    bool FLoading = true;
    bool FShowed = false;
    QRect FFavIconRect;
    TContact* FTempContact = nullptr;
    bool FMaximizing = false;
    bool FPainted = false;
    int FLastPage = 0;
    int FNamesField = 0;
    bool FNamesInMain = false;
    bool FViewingNext = false;
    // Not of the window's design: the list of the scratch copy, the
    // collected flag the window opened with, and whether membership rows
    // may have been written for a contact that is not stored yet.
    std::unique_ptr<TContactList> FTempContacts;
    bool FOpenedCollAdr = false;
    bool FMembershipWritten = false;

    // ---- components
    QWidget *TitlePan = nullptr, *ContNewPnl = nullptr, *ContAvaPB = nullptr, *ContNewNameLbl = nullptr,
            *ForTagsPnl = nullptr;
    QToolButton* TagsBtn = nullptr;
    QToolBar* TBXToolbar2 = nullptr;
    QWidget *TopPan = nullptr, *Panel2 = nullptr;
    QToolButton *MainTabBtn = nullptr, *SecondTabBtn = nullptr, *AttachmTabBtn = nullptr, *ReferencesTabBtn = nullptr;
    QComboBox* StatusCB = nullptr;
    QCheckBox* ReadOnlyCB = nullptr;
    QStackedWidget* ContactEditPC = nullptr;
    QWidget *PersonalTS = nullptr, *AllFieldsTS = nullptr, *AttachmTS = nullptr, *ReferencesTS = nullptr;
    TTagToolBarFrame* TagToolBarFrame1 = nullptr;
    QToolBar* TBXToolbar1 = nullptr;
    QMenu* FieldsMoreTBSMI = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget *LeftPan = nullptr, *MembershPan = nullptr, *NotesPan = nullptr;
    QLabel* MembershLab = nullptr;
    QToolButton* MembershBtn = nullptr;
    TTagEditFrame* NotesMem = nullptr;
    TAttachmFilesFrame *AttachmFilesFrame1 = nullptr, *AttachmFilesFrame2 = nullptr;
    QWidget *Panel3 = nullptr, *FieldsBtnPan = nullptr;
    TContGrid* PersonalSG = nullptr;
    QToolButton *MoveUpBtn = nullptr, *MoveDownBtn = nullptr, *DelFieldBtn = nullptr, *MembershAllBtn = nullptr;
    TLinksPanel* LinksFrame1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton *DeleteBtn = nullptr, *SaveAndNewBtn = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr;
    QMenu* PhotoPM = nullptr;
    QAction *PhotoLoadMI = nullptr, *PhotoSaveMI = nullptr, *PhotoClearMI = nullptr;
    QAction *AddField = nullptr, *EditFields = nullptr, *SelectTagsAC = nullptr, *Favorite = nullptr,
            *ViewPrev = nullptr, *ViewNext = nullptr, *QuickPrint = nullptr;
    QAction *AddFieldBtn = nullptr, *EditFieldBtn = nullptr;
    QTimer *ResizeTimer = nullptr, *NamesTimer = nullptr;
    ITagsFrame* TagsFrameNew = nullptr;

    // ---- opening, first show, closing
    void FormCreate();
    // The first show loads and builds everything; later shows do nothing.
    void FormShow() override;
    void FormDestroy();
    bool FormKeyDown(QKeyEvent* Event);
    void LanguageChanged() override;
    void FormCanResize(const QSize& NewSize);
    void EndNotesRelayout();
    void ContactChange() { FModified = true; }

    // ---- storing and closing
    void CollectEditorValues(bool OnlyLayout);
    bool FormCloseQuery() override;
    // The store; false when it stopped (the window stays open).
    bool OKBtnClick() override;
    void SaveAndNewBtnClick();
    void CancelBtnClick();
    // Anything unsaved.
    bool IsChanged() const;

    // ---- main page
    TFFField* AddFrameEditor(TContactField* Field, bool Visible);
    void SyncFromFrame(int idField, const QString& Value);
    void SyncFromGrid(TContactField* Field, const QString& Value);
    void FlushNamesField();
    void CancelNamesField();
    void NamesTimerTimer();
    void UpdateDisplayNameField();
    QString GetFieldName(int ID) const;
    TDateFieldFrame* FindGridDateFrame(int idField) const;
    void MainDateChanged(TDateFieldFrame& Sender);
    void MainReminderChanged(TDateFieldFrame& Sender);
    void MembershBtnClick(QObject* Sender);
    void FormResize();
    bool FormMouseWheel(QWidget* Under, QWheelEvent* Event);
    // The membership label's text for the contact as it is now.
    QString MembershipText();

    // ---- main-page editor events
    void CommitFrameEditor(QWidget* Control);
    void NameEditorChange(TTagEditFrame* Sender);
    void FrameTextEditorExit(TTagEditFrame* Sender);
    void UpdatePhoneDialBtn(QLineEdit* Edit);
    void FrameDialBtnClick(QToolButton* Button);
    void UpdateAddressMapBtn(QLineEdit* Edit);
    void FrameDateEditChange(QLineEdit* Edit);
    void YesNoLabelClick(QLabel* Label);
    void FrameChoiceChange(QWidget* Sender);
    void ScrollBox1Resize();
    void ResizeTimerTimer();

    // The composed name of the contact with the editor's sort order.
    QString ComposeDisplayName(TContact* Contact, bool Skip77) const;

    // ---- the all-fields grid
    void FillGrid();
    void FillGridRow(TContactField* Field, int Row, const QStringList* OldIDs);
    void AppendGridRow(TContactField* Field);
    void FitGridColumns();
    void PlaceGridEditors(TContGrid& Grid);
    void UpdateGridFieldButtons();
    void EnsureGridTextEditor(int Row);
    void ReleaseGridTextEditors(int ExceptRow);
    // The definition of a grid row; null for the groups row.
    TContactField* GridField(int Row) const;
    // The row whose editor object is (or holds) Object; -1 none.
    int GridRowOfObject(const QObject* Object) const;
    void PersonalSGSelectCell(int ARow, int PreviousRow);
    void PersonalSGSetEditText(TContGrid& Sender, int ACol, int ARow, const QString& Value);
    // Toggles the yes/no or check-box field of the current row.
    void ToggleGridRow();
    bool PersonalSGKeyDown(QKeyEvent* Event);
    void PersonalSGKeyUp(QKeyEvent* Event);
    void PersonalSGMouseMove(const QPoint& Pos);
    void PersonalSGMouseUp(const QPoint& Pos);
    void PersonalSGDblClick(const QPoint& Pos);
    bool PersonalSGDrawCell(QPainter& Painter, const QStyleOptionViewItem& Option, int Col, int Row);
    QString GridLinkAt(int Col, int Row, int X, int Y);
    void MoveUpBtnClick(QToolButton* Sender);
    void DelFieldBtnClick();
    void AllFieldsTSShow();
    void PersonalTSShow();
    void GridTextEditorExit(TTagEditFrame* Sender);
    bool GridTextEditorKeyDown(TTagEditFrame* Sender, QKeyEvent* Event);
    void GridDateChange(TDateFieldFrame& Sender);
    void GridReminderChange(TDateFieldFrame& Sender);
    void GridChoiceChange(QWidget* Sender);
    void GridDialBtnClick(QToolButton* Button);
    void CheckListBtnClick(QToolButton* Button);
    void MapBtnClick(QToolButton* Button);
    bool AddressGridDrawCell(TContGrid& Sender, QPainter& Painter, const QStyleOptionViewItem& Option, int Line);
    // The text a line of a nested address grid shows and its colour: the
    // value, or for an empty line its sub-field's name without the block's.
    QString AddressLineText(TContGrid& Sender, int Line, QColor* Color);
    void AddressGridSelectCell(TContGrid& Sender, int Line);
    bool AddressGridKeyDown(TContGrid& Sender, QKeyEvent* Event);
    void GridEditorEnter(QWidget* Sender);
    // The wheel over a nested grid or a row's text editor; true when handled.
    bool GridEditorWheel(QWidget* Sender, bool Down);
    bool NotesWheelUp();

    // ---- status, read-only and access
    void FillStatusItems();
    // A user's choice in the status list.
    void StatusCBSelect(int Index);
    void StatusCBClick();
    void ReadOnlyCBClick();
    // Locked: write-protected on a local database, or not writable for the
    // login on a server.
    bool IsLocked() const;
    bool NetworkLocked() const;

    // ---- header, tab buttons, favourite
    void ContAvaPBPaint();
    void ContAvaPBMouseUp(QMouseEvent* Event);
    void ContNewNameLblPaint();
    void ContNewNameLblMouseMove(const QPoint& Pos);
    int MeasureDisplayName();
    void LayoutTagsPanel();
    void RemoveContactTag(const QString& Tag);
    void UpdateEditorTabButtons();
    void FavoriteExecute();
    void FavoriteUpdate();
    // Shows page Index (0 main, 1 all fields, 2 attachments, 3 related).
    void ShowPage(int Index);

    // ---- photo, tags, print, next contact, delete
    void PhotoPMPopup();
    void PhotoLoadMIClick();
    void PhotoSaveMIClick();
    void PhotoClearMIClick();
    void SelectTagsACExecute();
    void SelectTagsACUpdate();
    void TagsChanged();
    void InputTag(const QString& TagName);
    void AddTag(const QString& TagName) override;
    void QuickPrintExecute();
    void ViewNextUpdate();
    void ViewNextExecute(bool Next);
    // ToTrash false: deleted outright (Shift held).
    void DeleteBtnClick(bool ToTrash);
    void LoadReferences();
    void NotesMemRichViewEditEnter();
    bool NotesMemRichViewEditKeyPress(QKeyEvent* Event);

    // ---- field commands
    void AddFieldUpdate();
    void AddFieldBtnClick();
    void EditFieldsUpdate();
    void EditFieldsBtnClick();
    void FrameFieldRequest(TFieldFrame& Sender, TFFField*& Field);
    void FrameHideField(TFFField* Field);
    TFFField* FindFrameField(int ID) const { return FindFrameEntry(ID); }

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool event(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // The field the editor opens in; it takes the keyboard when the window
    // first becomes active (the tab buttons come first in the tab order).
    QPointer<QWidget> FFirstFocus;

private:
    void SetUpGrid();
    void SetUpHeader();
    bool GridEventFilter(QObject* Watched, QEvent* Event);
    bool HeaderEventFilter(QObject* Watched, QEvent* Event);
    QString GridRowValue(TContactField* Field, const QStringList* OldIDs);
    void FreeGridObject(int Row);
    void RemoveStaleFrameEntries();
    void ShowStatus();
    bool CheckListChoice(const QString& Caption, const QString& Items, QString& Text);
    bool MayChangeFields() const;
    QWidget* MakeEditor(TContactField& Field, const QString& Value);
    // The frame and entry whose editor is Control (or holds it).
    TFFField* EntryOfControl(QWidget* Control, TFieldFrame** Frame = nullptr) const;
    TFFField* FindFrameEntry(int idField) const;
    QString EditorValue(QWidget* Editor, const TContactField& Field) const;
    void BuildFrames();
    void RepaintHeader();
    // The field definitions step of the store, in one write transaction.
    void StoreFieldDefinitions();
    bool StoreSteps();
    int Message(const QString& Text, const QString& Caption, int Flags) override;
};

// Draws the entries of the status list and of the grid's choice lists:
// text from x 6, grey while the list is disabled, the selected entry framed.
QAbstractItemDelegate* NewStatusItemDelegate(QComboBox* Box);
// The hint of an address line: its field name without the first
// occurrence of its block's name, trimmed.
QString AddressLineHint(const QString& Name, const QString& BlockName);

// The colour that delegate draws an entry's text in.
QColor StatusItemTextColor(const QComboBox& Box, bool Selected);

// Opens the contact (0: a new one) in its own window, or brings its open
// window to the front; a group id opens the group editor.
void EditContact(qint64 ID, qint64 idGroup, qint32 idAccount, TUndoStack* UndoStack, bool CollectedAdr, bool Deleted,
                 bool Favorite);
// The modal editor on DB (History: the stored version ID); true on OK.
bool EditContactModal(TDB& DB, qint64 ID, bool CollectedAdr, bool Deleted, bool History);

// The composed name of a contact: its own display name (field 77) unless
// Skip77, else the names in the order of SortField (2: last name first),
// East Asian names without blanks, else the company.
QString ComposeDisplayName(TContact* Contact, bool Skip77, int SortField);

// Fills the program's editor registry, the modal contact editor hook and
// the stored-version preview with this editor and the group editor.
void InstallContactEditor();
