#pragma once
// TContGroupEditDialog: the editor window of one contact group (a new one,
// a stored one, one in the trash or a stored version). The group lives in a
// group list of the window's own. Every group field is a row of one grid on
// the main page, whose values stay in the grid until OK copies them into the
// group; the notes are a rich-text editor below the grid, the members a page
// of their own. A non-modal window frees itself when it closes; the modal
// entry frees its window itself.

#include "modules/contacts/ContEditorForm.h"
#include "ui/foundation/Forms.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QColor;
class QComboBox;
class QKeyEvent;
class QPainter;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QStyleOptionViewItem;
class QToolButton;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TContGrid;
class TContact;
class TContactField;
class TContactGroup;
class TContactList;
class TDB;
class TDateFieldFrame;
class TGroupMembFrame;
class TLinksPanel;
class TTagEditFrame;
class TTagToolBarFrame;
class TUndoStack;

class TContGroupEditDialog : public TContEditorForm {
public:
    explicit TContGroupEditDialog(QWidget* Owner = nullptr);
    ~TContGroupEditDialog() override;

    // ---- state (see the class comment)
    TDB* FDB = nullptr;
    qint64 FidContact = 0;
    qint64 FidGroup = 0;
    qint32 FidAccount = 0;
    bool FDeleted = false;
    bool FHistory = false;
    bool FFieldsChanged = false;
    std::unique_ptr<TContactList> FContacts;
    TContactGroup* FContact = nullptr;
    bool FNeedNew = false;
    bool FSaveAndNewEnabled = false;
    bool FModified = false;
    TUndoStack* FUndoStack = nullptr;
    int FToolBarWidth = 0;
    // Not of the window's design: the first show ran.
    bool FShowed = false;
    bool FFilling = false;

    // ---- components
    QWidget* TopPan = nullptr;
    QToolButton *MainTabBtn = nullptr, *SecondTabBtn = nullptr, *AttachmTabBtn = nullptr, *ReferencesTabBtn = nullptr;
    QStackedWidget* ContactEditPC = nullptr;
    QWidget *PersonalTS = nullptr, *GroupMembTS = nullptr, *AttachmTS = nullptr, *ReferencesTS = nullptr;
    TTagToolBarFrame* TagToolBarFrame1 = nullptr;
    QAction *AddFieldBtn = nullptr, *EditFieldBtn = nullptr, *ToolSeparator = nullptr;
    QWidget* Panel3 = nullptr;
    QComboBox* StatusCB = nullptr;
    QCheckBox* ReadOnlyCB = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget *Panel2 = nullptr, *FieldsBtnPan = nullptr;
    TContGrid* PersonalSG = nullptr;
    QToolButton *MoveUpBtn = nullptr, *MoveDownBtn = nullptr, *DelFieldBtn = nullptr;
    TTagEditFrame* NotesMem = nullptr;
    TAttachmFrame2* AttachmFilesFrame1 = nullptr;
    TGroupMembFrame* GroupMembFrame1 = nullptr;
    TAttachmFilesFrame* AttachmFilesFrame2 = nullptr;
    TLinksPanel* LinksFrame1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton *DeleteBtn = nullptr, *SaveAndNewBtn = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr;
    QAction *QuickPrint = nullptr, *AddField = nullptr, *EditField = nullptr;

    // ---- life cycle
    void FormCreate();
    // The first show loads and builds everything; later shows do nothing.
    void FormShow() override;
    void FormDestroy();
    bool FormKeyDown(QKeyEvent* Event);
    void LanguageChanged() override;
    void FormResize();

    // ---- pages and buttons
    // Shows page Index (0 main, 1 members, 2 attachments, 3 related items).
    void ShowPage(int Index);
    void UpdateTabButtons();
    void UpdateButtons();
    void TagToolBarResize();
    // The grid panel's height a splitter drag may reach: every row and one
    // pixel per grid line.
    int GridPanelLimit() const;
    void Splitter1Moved();

    // ---- storing and closing
    bool IsChanged() const;
    bool FormCloseQuery() override;
    // The store; false when it stopped (the window stays open).
    bool OKBtnClick() override;
    void SaveAndNewBtnClick();
    void CancelBtnClick();
    // ToTrash false: deleted outright (Shift held).
    void DeleteBtnClick(bool ToTrash);
    void QuickPrintExecute();

    // ---- status and lock
    void FillStatusItems();
    void StatusCBSelect(int Index);
    void ReadOnlyCBClick();
    // Locked: write-protected on a local database, or not writable for the
    // login on a server (a stored version always).
    bool IsLocked() const;
    bool NetworkLocked() const;
    bool MayChangeFields() const;
    void LoadReferences();

    // ---- the fields grid
    void FillGrid();
    void FillGridRow(TContactField* Field, int Row, const QStringList* OldIDs);
    void AppendGridRow(TContactField* Field);
    void FitGridColumns();
    void StoreGridRows();
    // The text length of the name row (field 80); 0 without one.
    int NameLength() const;
    void PlaceGridEditors();
    void UpdateGridFieldButtons();
    TContactField* GridField(int Row) const;
    int GridRowOfObject(const QObject* Object) const;
    void PersonalSGSelectCell(int ARow, int PreviousRow);
    void PersonalSGSetEditText(TContGrid& Sender, int ACol, int ARow, const QString& Value);
    void ToggleGridRow();
    bool PersonalSGKeyDown(QKeyEvent* Event);
    void PersonalSGKeyUp(QKeyEvent* Event);
    void PersonalSGMouseMove(const QPoint& Pos);
    void PersonalSGMouseUp(const QPoint& Pos);
    void PersonalSGDblClick(const QPoint& Pos);
    bool PersonalSGDrawCell(QPainter& Painter, const QStyleOptionViewItem& Option, int Col, int Row);
    QString GridLinkAt(int Col, int Row, int X, int Y) const;
    void EnsureGridTextEditor(int Row);
    void ReleaseGridTextEditors(int ExceptRow);
    void GridTextEditorExit(TTagEditFrame* Sender);
    bool GridTextEditorKeyDown(TTagEditFrame* Sender, QKeyEvent* Event);
    void GridDateChange(TDateFieldFrame& Sender);
    void GridDialBtnClick(QToolButton* Button);
    void MapBtnClick(QToolButton* Button);
    void CheckListBtnClick(QToolButton* Button);
    void MoveUpBtnClick(QToolButton* Sender);
    void DelFieldBtnClick();
    // Leaving the name row: a typed #tag joins the notes' tags.
    void ScanNameForTags();

    // ---- field commands
    void AddFieldUpdate();
    void AddFieldBtnClick();
    void EditFieldsBtnClick();
    // The field definitions at OK, in write transaction 1.
    void StoreFieldDefinitions();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SetUpGrid();
    bool GridEventFilter(QObject* Watched, QEvent* Event);
    void FreeGridObject(int Row);
    void RemoveGridRow(int Row);
    bool StoreSteps();
    void ShowError(const QString& Text);
    int Message(const QString& Text, const QString& Caption, int Flags) override;
    QString GridRowValue(TContactField* Field, const QStringList* OldIDs);
    void ShowStatus();
    void AddInputTag(const QString& Tag);
    bool FPlacing = false;
};

// Opens the group (0: a new one under idParentGroup in account idAccount)
// in its own window, or brings its open window to the front.
void EditContactGroup(qint64 idGroup, qint64 idParentGroup, qint32 idAccount, TUndoStack* UndoStack, bool Deleted);
// The modal group editor on DB (History: the stored version idGroup); true
// on OK.
bool EditContactGroupModal(TDB& DB, qint64 idGroup, bool Deleted, bool History);

// Fills the editor registry for groups (own window and modal), the stored-
// version preview of groups and the contacts window's group opening.
void InstallContactGroupEditor();
