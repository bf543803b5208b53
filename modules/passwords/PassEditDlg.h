#pragma once
// The password entry editor: one entry's fields in a two-column grid (name,
// value; masked values as bullets), its notes, visibility, read-only flag
// and groups, stored on OK. One window per entry, registered with the main
// window; the window owns its entry list and frees itself when closed.

#include "ui/foundation/Forms.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ITagsFrame;
class QAction;
class QCheckBox;
class QMouseEvent;
class QPainter;
class QStackedWidget;
class QTimer;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TFetchIconThread;
class TLinksPanel;
class TTagEditFrame;
class TTagToolBarFrame;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTextEdit;
class QToolButton;
class TDB;
class TNoteIconList;
class TPassEntry;
class TPassEntryField;
class TPassEntryFieldList;
class TPassEntryList;
class TUndoStack;

class TPassEditDialog : public TAppWindowForm {
public:
    explicit TPassEditDialog(QWidget* Owner = nullptr);
    ~TPassEditDialog() override;

    void LanguageChanged() override;
    void AddTag(const QString& TagName) override;

    // Loads the entry and fills the window (once, before it shows).
    void FormShow();
    // The storing steps; false when nothing was stored (the notes question
    // answered No).
    bool Store();
    // Esc and the close box ask when something changed; Cancel does not.
    bool FormCloseQuery();
    int ExecModal();
    void ButtonStates();
    // Places the buttons floating over the grid's rows and the row editors.
    void PlaceRowButtons();
    void ReadOnlyRule();
    void StatusCBChange(int Index);
    void PassGenBtnClick();
    void MaskBtnClick();
    void MembershBtnClick();
    void DeleteBtnClick(bool Shift);
    // A double click on a cell: the value column opens its link, the name
    // column copies the value (masked rows and the user name as secrets
    // with the clearing countdown).
    void FieldsDblClick(int Row, int Column);
    // The row's value as a link target; empty when it is none.
    QString LinkOfRow(int Row) const;
    // The hint over a value's link: an item link's text (8 lines at most)
    // or the link itself, then the ending text; empty for none.
    QString ValueLinkHint(const QString& Link) const;
    // Pointer moves and Ctrl at mouse up over the grid; true when handled.
    bool GridMouseEvent(QMouseEvent* Event);
    QString CellValue(int Row) const;
    void SetCellValue(int Row, const QString& Value);
    qint32 FieldOfRow(int Row) const;
    bool RowMasked(int Row) const;

    // The field rows: add (above the groups row), edit the current row's
    // definition, delete it (asking when values would go) and move it.
    void AddFieldExecute();
    void EditFieldExecute();
    void DelFieldBtnClick();
    void MoveRow(int Delta);
    bool AddFieldEnabled() const;
    // Whether the definitions step of storing removed a field with a value.
    bool StoreFieldDefinitions();

    // Tags, pages, printing and spelling.
    void UpdateTags();
    void SelectTagsACExecute();
    void UpdateTabButtons();
    void ShowPage(int Page);
    void QuickPrintExecute();
    // F7: the notes' spelling; the finished message when it ran through.
    void SpellCheckNotes();

    // The embedded editors of the title and user-name rows: made on the
    // first selection of their row, shown on the current row only, their
    // text written back into the cell when left.
    TTagEditFrame* EmbeddedEditor(int Row) const;
    void SelectEmbeddedEditor(int Row);
    void EmbeddedEditorExit(TTagEditFrame* Editor);
    // Writes the text of every open editor (the cell editor, the title and
    // user-name editors) back into its cell: before the grid moves rows and
    // before storing.
    void CommitOpenEditors();
    // The user names of every entry starting with Prefix (lower case).
    QStringList UsernameCompletions(const QString& Prefix);
    // Moves to Row (bounded), the embedded editor or the grid focused.
    void GoToRow(int Row);
    // Tab and Shift+Tab from the focused control; false leaves the key to
    // the default handling.
    bool DialogKey(QWidget* Focus, bool Shift);

    // Site icons.
    void PendingIconCheck();
    // Requester: the window itself for the automatic fetch, else the picker.
    void FetchIconBtnClick(bool FromPicker);
    void FetchIconTimerTimer();
    void FetchIconResult(const QImage* Pic);
    void PickIconBtnClick();
    // The URL row's value as plain text.
    QString URLText() const;

    TDB* FDB = nullptr;
    qint64 FidPassEntry = 0;
    qint64 FidGroup = 0;
    bool FDeleted = false;
    bool FHistory = false;
    std::unique_ptr<TPassEntryList> FPassEntries;
    // The window's own copy of the field definitions, which adding, editing
    // and deleting field rows change; storing applies it.
    std::unique_ptr<TPassEntryFieldList> FFields;
    TPassEntry* FPassEntry = nullptr;
    int FMembershRow = -2;
    int FLoginRow = -2;
    int FTitleRow = -2;
    int FURLRow = -2;
    int FPasswordRow = -2;
    bool FModified = false;
    bool FURLModified = false;
    bool FFieldsChanged = false;
    bool FFieldsMoved = false;
    TUndoStack* FUndoStack = nullptr;
    bool FNeedNew = false;
    int FIconIndex = -1;
    TNoteIconList* FPassIcons = nullptr;
    std::unique_ptr<TNoteIconList> FOwnIcons;
    bool FModal = false;
    int FModalResult = mrNone;

    QTableWidget* PersonalSG = nullptr;
    QTextEdit* NotesMem = nullptr;
    QComboBox* StatusCB = nullptr;
    QCheckBox* ReadOnlyCB = nullptr;
    QToolButton* PassGenBtn = nullptr;
    QToolButton* MaskBtn = nullptr;
    QToolButton* MembershBtn = nullptr;
    QToolButton* AddFieldBtn = nullptr;
    QToolButton* EditFieldBtn = nullptr;
    QWidget* FieldsBtnPan = nullptr;
    QToolButton* MoveUpBtn = nullptr;
    QToolButton* MoveDownBtn = nullptr;
    QToolButton* DelFieldBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* SaveAndNewBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    TTagToolBarFrame* TagToolBarFrame1 = nullptr;
    QWidget* ForTagsPan = nullptr;
    QWidget* TagsLine = nullptr;
    ITagsFrame* TagsFrameNew = nullptr;
    TTagEditFrame* NotesFrame = nullptr;
    TAttachmFrame2* AttachmFilesFrame1 = nullptr;
    TAttachmFilesFrame* AttachmFilesFrame2 = nullptr;
    TLinksPanel* LinksFrame1 = nullptr;
    QStackedWidget* PassEntryEditPC = nullptr;
    QWidget* PersonalTS = nullptr;
    QWidget* AttachmTS = nullptr;
    QWidget* ReferencesTS = nullptr;
    QToolButton* MainTabBtn = nullptr;
    QToolButton* AttachmTabBtn = nullptr;
    QToolButton* ReferencesTabBtn = nullptr;
    QWidget* IconPnl = nullptr;
    QWidget* IconPB = nullptr;
    QToolButton* PickIconBtn = nullptr;
    QTimer* FetchIconTimer = nullptr;
    QAction* SelectTagsAC = nullptr;
    QAction* QuickPrint = nullptr;
    QPointer<TFetchIconThread> FFetchIconThread;
    QStringList FUsernames;
    bool FUsernamesFilled = false;
    QString FSavedTitle;
    QPointer<TTagEditFrame> FTitleEditor;
    QPointer<TTagEditFrame> FLoginEditor;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    // The title row's editor, which takes the keyboard when the window
    // first becomes active (the tab buttons come first in the tab order).
    QPointer<QWidget> FFirstFocus;

private:
    void BuildControls();
    void PlaceEmbeddedEditors();
    void PaintIconBox(QPainter& P);
    void LoadFrames();
    void FillRows();
    void FillStatusItems();
    void CellChanged(int Row, int Column);
    void OKBtnClick();
    // The member row of a new entry in its group.
    void InsertMemberRow();
    // The title, user-name, URL, password and groups rows after rows moved.
    void UpdateRowMarkers();
    int InsertFieldRow(int Row, const TPassEntryField& Field, const QString& Value);
    void CloseWindow();
    void FormDestroy();
    bool FShown = false;
    bool FClosing = false;
    bool FCloseQueryOff = false;
    bool FFilling = false;
    bool FStatusFilling = false;
    // The group of a new entry never stored: its member row goes again.
    bool FMemberInserted = false;
    // The status window of a fetch the user asked for is open.
    bool FFetchStatusShown = false;
    bool FFetchCancelled = false;
};

// Opens the editor of an entry (0: a new one, in group idGroup when not 0),
// or brings its open window forward.
void EditPassEntry(qint64 idItem, qint64 idGroup, TUndoStack* UndoStack, bool Deleted, TNoteIconList* PassIcons);
// The editor as a modal window; true when it closed with OK.
bool EditPassEntryModal(qint64 idItem, bool Deleted, bool History, TNoteIconList* PassIcons);

// Registers the editor for password entries with the main window and the
// passwords window.
void InstallPassEntryEditor();
