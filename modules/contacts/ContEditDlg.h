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
#include "ui/foundation/Forms.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QWheelEvent;
class TAttachmFilesFrame;
class TContact;
class TContactField;
class TContactList;
class TContactView;
class TDateFieldFrame;
class TDB;
class TFFField;
class TFieldFrame;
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
    // The group editor (own window and modal) and the membership dialog,
    // until their module parts exist.
    std::function<void(qint64 ID, qint64 idGroup, qint32 idAccount, TUndoStack* UndoStack, bool Deleted)>
        EditContactGroup;
    std::function<bool(TDB& DB, qint64 ID, bool Deleted, bool History)> EditContactGroupModal;
    std::function<bool(QWidget* Owner, TContact& Contact, bool& CollectedAdr)> ShowContactMembership;
};
TContEditServices& ContEditServices();

// The page the next contact editor opens on, once (-1 none).
inline int NextEditorPage = -1;

class TContEditDialog : public TAppWindowForm {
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
    bool FDontAskAgain = false;
    bool FMaximizing = false;
    bool FPainted = false;
    int FLastPage = 0;
    int FNamesField = 0;
    bool FNamesInMain = false;
    bool FViewingNext = false;
    // Not of the window's design: the list of the scratch copy, the modal
    // run, the modal result a button handed over, the collected flag the
    // window opened with, and whether membership rows may have been written
    // for a contact that is not stored yet.
    std::unique_ptr<TContactList> FTempContacts;
    bool FModal = false;
    int FModalResult = mrNone;
    bool FOpenedCollAdr = false;
    bool FMembershipWritten = false;
    bool FClosing = false;
    bool FStoreFromCloseQuery = false;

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
    QTableWidget* PersonalSG = nullptr;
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

    // ---- opening, first show, closing
    void FormCreate();
    // The first show loads and builds everything; later shows do nothing.
    void FormShow();
    void FormDestroy();
    bool FormKeyDown(QKeyEvent* Event);
    void LanguageChanged() override;
    void FormCanResize(const QSize& NewSize);
    void EndNotesRelayout();
    void ContactChange() { FModified = true; }
    // Shows the window modally; the modal result.
    int ExecModal();
    // Closes without the close question.
    void CloseWindow();

    // ---- storing and closing
    void CollectEditorValues(bool OnlyLayout);
    bool FormCloseQuery();
    // The store; false when it stopped (the window stays open).
    bool OKBtnClick();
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

    // ---- members the all-fields grid, the header and the field commands
    // fill in (their own work; these forms do nothing yet)
    void FillGrid();
    void FillStatusItems();
    void ReadOnlyCBClick();
    void LayoutTagsPanel();
    void UpdateEditorTabButtons();
    void LoadReferences();
    void PhotoClearMIClick();
    void TagsChanged();
    void InputTag(const QString& TagName);
    void AddTag(const QString& TagName) override;
    void FrameFieldRequest(TFieldFrame& Sender, TFFField*& Field);
    void FrameHideField(TFFField* Field);
    void CheckListBtnClick(QToolButton* Button);
    void MapBtnClick(QToolButton* Button);
    void GridReminderChange(TDateFieldFrame& Sender);
    // Shows page Index (0 main, 1 all fields, 2 attachments, 3 related).
    void ShowPage(int Index);

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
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
    int Message(const QString& Text, const QString& Caption, int Flags);
};

// Opens the contact (0: a new one) in its own window, or brings its open
// window to the front; a group id opens the group editor.
void EditContact(qint64 ID, qint64 idGroup, qint32 idAccount, TUndoStack* UndoStack, bool CollectedAdr, bool Deleted,
                 bool Favorite);
// The modal editor on DB (History: the stored version ID); true on OK.
bool EditContactModal(TDB& DB, qint64 ID, bool CollectedAdr, bool Deleted, bool History);
// The group editor and the membership dialog: until they exist they log
// and open nothing (the modal form and the dialog answer false).
void EditContactGroup(qint64 ID, qint64 idGroup, qint32 idAccount, TUndoStack* UndoStack, bool Deleted);
bool EditContactGroupModal(TDB& DB, qint64 ID, bool Deleted, bool History);
bool ShowContactMembership(QWidget* Owner, TContact& Contact, bool& CollectedAdr, int Left, int Top);

// The composed name of a contact: its own display name (field 77) unless
// Skip77, else the names in the order of SortField (2: last name first),
// East Asian names without blanks, else the company.
QString ComposeDisplayName(TContact* Contact, bool Skip77, int SortField);

// Fills the program's editor registry, the modal contact editor hook and
// the stored-version preview with this editor.
void InstallContactEditor();
