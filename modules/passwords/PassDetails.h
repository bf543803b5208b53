#pragma once
// The details pane of the passwords window: the focused entry's header (icon,
// title with live links, tags, page buttons) above three pages: its filled
// fields, groups and notes, edited in place and stored as each editor is
// left; its attachments; its links. The rows are rebuilt only from the first
// one that changed and are stacked in one column, or in two when the pane is
// wide; the arrangement waits for a posted event so that a burst of resizes
// arranges once. The window owns the pane inside its PreviewPnl.

#include <QStringList>
#include <QWidget>

class ITagsFrame;
class QFont;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TLinksPanel;
class TPassEntry;
class TPassEntryField;
class TPasswordsForm;
class TTagEditFrame;

class QStackedWidget;

// The attachment-list page and the links page of an entry, added to a page
// control after its first page: the details pane and the entry editor both
// show them.
struct TPassEntryPages {
    QWidget* AttachmTS = nullptr;
    TAttachmFilesFrame* AttachmFilesFrame2 = nullptr;
    QWidget* ReferencesTS = nullptr;
    TLinksPanel* LinksFrame1 = nullptr;
};
TPassEntryPages AddPassEntryPages(QStackedWidget* PageControl);
// The three page buttons: captions (6811, 2300, 243), widths fitted to them
// in Font, and the active page's button checked.
void UpdatePassPageButtons(QToolButton* Main, QToolButton* Attachm, QToolButton* References, int Page,
                           const QFont& Font);

class TPassDetailsPane : public QWidget {
public:
    TPassDetailsPane(TPasswordsForm& Form, QWidget* Parent);
    ~TPassDetailsPane() override;

    // Shows the focused entry; without Force only when it is another one.
    void ShowPassEntry(bool Force);
    // The shown entry was changed elsewhere (its editor, another copy): the
    // header and rows show the stored values; an editor the user is typing
    // in keeps its text.
    void ShowChangedEntry();
    // Builds and fills the fields page; Force refills editors holding an
    // unsaved edit too.
    void FillPassNewFields(bool Force);
    void UpdatePassNewHeader(TPassEntry* Entry);
    void UpdatePassNewTags();
    void UpdateTabButtons();
    // Asks for one arrangement (the posted event), or for another one when
    // asked during an arrangement.
    void PostPassNewArrange();
    void WMPassNewArrange();
    // The entry the editors hold, when its edits may be stored.
    TPassEntry* GetFilledPassEntry();
    void CommitPassNewEdit(QLineEdit* Edit);
    void CommitPassNewRich(TTagEditFrame* Frame);
    void CommitPassNewNotes();
    void PassGenBtnClick(QLineEdit* Edit);
    void SelectTagsBtnClick();
    void RemoveEntryTag(const QString& Tag);
    void StoreEntryTags();
    void AddEntryTag(const QString& Tag);
    // The link under the title at a point of PassNewLbl; empty for none.
    QString TitleLinkAt(const QPoint& Pos);
    void PassNewLblClick(const QPoint& Pos);
    // The page-button handlers.
    void ShowPage(int Page);
    // After a move of the splitter above the pane: below 60 pixels the pane
    // collapses; its pages show while it has room and an entry.
    void Splitter1Moved();

    // The key of a field row: id, kind, font size and row height.
    QString RowKey(TPassEntry& Entry, const TPassEntryField& Field) const;
    int RowHeight() const;
    // The fixed sizes, scaled.
    static int WideLimit();
    static int NotesMinHeight();

    // The first field editor of a row (the "PassEdit" or the rich frame).
    QWidget* RowEditor(QWidget* Row) const;
    // The rows built, in order.
    QList<QWidget*> Rows() const;

    QString FPassNewLblText;
    qint64 FPassNewFilledID = 0;
    QStringList FPassNewRowKeys;
    bool FPassNewNotesFocused = false;
    int FLastNotesHeight = 0;
    bool FPassNewPosted = false;
    bool FPassNewArranging = false;
    bool FPassNewAgain = false;
    bool FPassNewSplit = true;
    bool FPassNewWide = false;
    bool FPassNewFrozen = false;
    bool FPassNewHidden = false;
    int FPassNewWidth = -1;
    int FPassNewClient = -1;

    QWidget* PassNewPnl = nullptr;
    QWidget* PassAvaPB = nullptr;
    QWidget* PassNewLbl = nullptr;
    QWidget* ForTagsPnl = nullptr;
    QToolButton* TagsBtn = nullptr;
    ITagsFrame* TagsFrameNew = nullptr;
    QWidget* PassTabBtnsPnl = nullptr;
    QToolButton* MainTabBtn = nullptr;
    QToolButton* AttachmTabBtn = nullptr;
    QToolButton* ReferencesTabBtn = nullptr;
    QStackedWidget* PassEntryEditPC = nullptr;
    QWidget* AllNewTS = nullptr;
    QWidget* AttachmTS = nullptr;
    QWidget* ReferencesTS = nullptr;
    QScrollArea* PassNewSB = nullptr;
    QWidget* PassNewSBPan = nullptr;
    QWidget* PassNewCol1Pan = nullptr;
    QWidget* PassNewCol2Pan = nullptr;
    QWidget* PassNewAdditPan = nullptr;
    QWidget* PassNewMembPan = nullptr;
    QLabel* Label5 = nullptr;
    QWidget* PassNewNotesPan = nullptr;
    QLabel* Label6 = nullptr;
    TTagEditFrame* PassNewNotesTEF = nullptr;
    TAttachmFrame2* AttachmFilesFrame1 = nullptr;
    TAttachmFilesFrame* AttachmFilesFrame2 = nullptr;
    TLinksPanel* LinksFrame1 = nullptr;
    QTimer* RedrawTimer = nullptr;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildControls();
    QWidget* CreatePassNewRow(TPassEntry& Entry, const TPassEntryField& Field);
    void FillPassNewRow(QWidget* Row, TPassEntry& Entry);
    void FillGroupsRow(TPassEntry& Entry);
    void FillNotes(TPassEntry& Entry, bool Force, bool Same);
    void ArrangePassNewColumns();
    void ArrangePassNewNotes();
    void FreezePassNew();
    void UnfreezePassNew();
    // Stores the entry the editors hold and refreshes its list row.
    void StoreFilled(TPassEntry& Entry);
    void RefreshPassEntryRow(TPassEntry& Entry);
    // Whether the editor holds an unsaved edit.
    static bool EditorModified(QWidget* Editor);
    int StackHeight(QWidget* Panel) const;

    TPasswordsForm& FForm;
    // The panels placed in each column at the last arrangement.
    QList<QWidget*> FColumn1;
    QList<QWidget*> FColumn2;
};

// The password character of the pane's and editor's masked fields.
inline constexpr char16_t PassMaskChar = u'\u2022';
