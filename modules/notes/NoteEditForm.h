#pragma once
// TNoteEditForm: one note in a window of its own, outside the notes module
// (one window per note, found through the main window's item-window
// registry). It shows the note's title with its tags, its pages in the note
// editor frame, its attachments and related items, and a status bar with the
// word counts and dates. Edits are stored as the user works (leaving the
// editor, deactivating the window, closing it). The window owns its note
// list; a window that is not modal frees itself when it closes, the modal
// entry frees its own.
//
// The entry points below are how the rest of the program opens notes:
// OpenNoteWindow (own window, or the open one brought forward),
// EditNoteModal (modal, also on a stored version) and CreateNoteFrom (a new
// note made from another item, shown or stored silently).

#include "ui/foundation/Forms.h"

#include <QString>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMouseEvent;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QStatusBar;
class QTimer;
class QToolButton;
class QWheelEvent;
class ITagsFrame;
class TAttachmentList;
class TAttachmFilesFrame;
class TDB;
class TFindDialog;
class TLinksPanel;
class TNote;
class TNoteList;
class TRichEditFrame;
class TTagEditFrame;
class TUndoStack;
class TVexaItem;

class TNoteEditForm : public TAppWindowForm {
public:
    explicit TNoteEditForm(QWidget* Owner = nullptr);
    ~TNoteEditForm() override;

    // ---- what the entry points set before the window is shown
    // The note; with FHistory the stored version's history id; 0 when a
    // page is opened by its own id.
    qint64 FidNote = 0;
    qint64 FidNoteTab = 0;
    bool FDeleted = false;
    bool FHistory = false;
    std::unique_ptr<TNoteList> FNotes;
    TNote* FNote = nullptr;
    bool FModified = false;
    int FAnchorToGo = 0;
    // Made by CreateNoteFrom: the body to insert, its kind, the source's
    // attachments (the caller's) and the optional extra page text.
    bool FFromMessage = false;
    QString FBody;
    bool FPlainText = false;
    TAttachmentList* FMessageAttachments = nullptr;
    // CreateNoteFrom's own copy of the source's files, which
    // FMessageAttachments then names: the source may be gone by the fill.
    std::unique_ptr<TAttachmentList> FOwnAttachments;
    QString FAdditionalText;
    TUndoStack* FUndoStack = nullptr;

    // ---- the window's own state
    bool FModal = false;
    int FModalResult = mrNone;
    // The id named no live or trashed note: an empty read-only note is
    // shown and nothing is stored.
    bool FMissing = false;
    bool FReadOnly = false;
    // The fill step ran (the window is registered from then on).
    bool FFilled = false;
    bool FNoCloseQuery = false;
    bool FClosing = false;
    QRect FSavedRect;

    // ---- components
    QWidget* HeaderPan = nullptr;
    TTagEditFrame* HeaderTEF = nullptr;
    QWidget* ForTagsPnl = nullptr;
    QToolButton* TagsBtn = nullptr;
    ITagsFrame* TagsFrameNew = nullptr;
    QWidget* NoteTabBtnsPnl = nullptr;
    QToolButton *MainTabBtn = nullptr, *AttachmTabBtn = nullptr, *ReferencesTabBtn = nullptr;
    QStackedWidget* PageControl1 = nullptr;
    QWidget *TextTS = nullptr, *AttachmTS = nullptr, *ReferencesTS = nullptr;
    TRichEditFrame* RichEditFrame1 = nullptr;
    TAttachmFilesFrame* AttachmFilesFrame1 = nullptr;
    TLinksPanel* LinksFrame1 = nullptr;
    // Panels: 0 the free room, 1 the words, 2 the dates, 3 the zoom.
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanels[3] = {};
    QWidget* ZoomPanel = nullptr;
    QWidget* ButtonsPnl = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr, *DeleteBtn = nullptr;
    QAction* QuickPrint = nullptr;
    QShortcut* ZoomResetKey = nullptr;
    QTimer* ShowNoteTimer = nullptr;

    // ---- creation, show, fill
    void FormCreate();
    // Loads the note list (once).
    void FormShow();
    // The fill step: pages of a new note, the load into the editor, the
    // read-only state, the body of a note made from an item, registration.
    void ShowNoteTimerTimer();
    void UpdateHeader(bool Editing);
    void UpdateTabButtons();
    void MainTabBtnClick(int Page);
    // Shows the window as an application window (raised and activated).
    void ShowWindow();
    // Runs the window modally; the modal result.
    int ExecModal();
    // The open window asked again: the anchor, the page.
    void Reuse(qint64 idTab, int Anchor);

    // ---- storing and closing
    void OKBtnClick();
    // The OK step without the close: false when the store failed.
    bool OKStore();
    // True when the window may close.
    bool FormCloseQuery();
    void FormClose();
    void DeleteBtnClick(bool Shift);
    void CancelBtnClick();
    // The editor frame stores its open pages and the note (nothing for a
    // missing or history note); errors reach the user.
    void StoreEditor();
    // The same, raising the store's error.
    void StoreFrame();
    bool IsModified() const;
    void NoteChange();
    void TagsChange();
    void FormActivate();
    void FormDeactivate();
    void RichEditFrame1Exit();

    // ---- keys, wheel, find, status bar, tags, print, language
    // True when the key was used.
    bool FormKeyDown(QKeyEvent* Event);
    bool FormMouseWheel(QWidget* Under, QWheelEvent* Event);
    void SpellCheck();
    void FindExecute(bool Replace);
    void FindNextExecute();
    void DoFind();
    void LineNumbersExecute();
    void UpdateStatusBar(int WordsCount, int SelectedWordsCount);
    void StatusBar1Resize();
    void StatusPanelClick(int Panel);
    void StatusPanelHover(int Panel, const QPoint& Global);
    void DelTagClick(const QString& Tag);
    void InputTag(const QString& Tag);
    void TagsBtnClick();
    void QuickPrintExecute();
    void LanguageChanged() override;
    void AddTag(const QString& TagName) override;
    // Window rectangles smaller than this are taken for damaged.
    static QRect InitialBounds();

    // The shared find dialog (one for the program, re-created by each window
    // that opens it).
    static TFindDialog* SharedFindDialog();
    static void FreeSharedFindDialog();
    // The notes module window makes the dialog when no note window has.
    static void SetSharedFindDialog(TFindDialog* Dialog);

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    int Message(const QString& Text, const QString& Caption, int Flags);
    void ShowError(const QString& Text);
    void ApplyReadOnly();
    void LoadNoteList();
    // FidNote at position 0 among the notes of its notebook; false when
    // neither load brought it.
    bool LoadNoteAndTree(TDB& DB);
    void FillFromSource();
    void InsertBody();
    void Unregister();
    bool FDestroyed = false;
};

// Opens the note in its own window, or brings forward the window that shows
// it already (reloaded at the anchor, at the page); returns at once.
void OpenNoteWindow(qint64 idNote, qint64 idTab, bool Deleted, const QString& Anchor, TUndoStack* UndoStack);
// The note (or, with History, the stored version idNote) in a modal window;
// true when it was closed with OK (OK, Ctrl+Enter or Delete). Edits are
// stored whatever the answer.
bool EditNoteModal(qint64 idNote, qint64 idTab, bool Deleted, bool History);
// A new note from another item: Title as the rich title, Body (plain or
// HTML) as its first page, the source's attachments without inline
// pictures, the source's access status (not a message's) and tags. Runs the
// properties dialog first (silently when Silent); shown in a window, or
// stored without one when Silent. The new note's id; 0 when the dialog was
// cancelled. The window frees itself.
qint64 CreateNoteFrom(const QString& Title, const QString& Body, TAttachmentList* Attachments, bool PlainText,
                      const QString& AdditionalText, TVexaItem* Source, bool Silent);
// Registers the note window: the editor registry of notes and pages, the
// modal editor hook and the shell's services.
void InstallNoteEditor();
