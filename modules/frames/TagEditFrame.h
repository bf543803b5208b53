#pragma once
// The rich-text field: one rich-text editor of the engine layer with its
// style sheet, context menu and commands, whose content is stored as caption
// markup. Titles, descriptions, notes panes and the mail quick reply embed
// it; it adds check-box lines, links typed or chosen, tag and mention
// completion, file drops to the item's attachments, live spelling, search
// highlights, find and replace, canned responses and date insertion. Owned
// by its Qt parent; user-interface thread only.

#include "ui/foundation/richtext/RichEditOps.h"
#include "modules/frames/DropForm.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/PopListForm.h"
#include "ui/foundation/widgets/TagEditFrameBase.h"

#include <QColor>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class TAttachmentsFrame;
class TFindDialog;
class TLinkWatch;
class TRVHunSpell;
class TTagEditFrame;
class TVexaSearchInfoList;

// The field's editor: the frame's key handler sees every key first (a key
// it swallows never reaches the editor); a left press takes the focus; the
// placeholder is drawn while it is unfocused and empty. Its parent is the
// frame.
class TTagRichViewEdit : public TRichViewEdit {
public:
    explicit TTagRichViewEdit(TTagEditFrame* Frame);
    // The engine's own paste.
    void EnginePaste(const QMimeData& Source) { TRichViewEdit::insertFromMimeData(&Source); }
    // Moves the focus along the form's focus chain, as Tab does.
    void MoveFocus(bool Next) { QWidget::focusNextPrevChild(Next); }

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void insertFromMimeData(const QMimeData* Source) override;

private:
    TTagEditFrame* FFrame;
    bool FForwarding = false;
};

// A drop overlay of the field: drops on it go to the field's attachment view
// with the overlay's mode.
class TTagEditDropForm : public TDropForm {
public:
    TTagEditDropForm(TTagEditFrame* Frame, int Mode);

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    TTagEditFrame* FFrame;
};

// Language text ids of the field's commands (captions; hints are 10000 more).
enum : int {
    tefAddToDict = 442, tefIgnoreWord = 443, tefUndo = 111, tefRedo = 112, tefCut = 113, tefCopy = 114,
    tefPaste = 115, tefPastePlain = 444, tefSelectAll = 116, tefBold = 450, tefItalic = 451, tefUnderline = 452,
    tefStrike = 475, tefFontColor = 2001, tefFontBgColor = 10456, tefFollowLink = 545, tefHyperlink = 426,
    tefEditHyperlink = 447, tefRemoveLink = 491, tefInsDateTimeDialog = 10476, tefCannedResp = 6224,
    tefSaveAsResponse = 6225, tefManageResponses = 6226, tefSpellCheck = 736, tefAllActiveDict = 737,
    tefSpellSett = 47, tefFindNext = 509,
};

// Style conversion codes of the field (the user data of the editor's style
// conversion).
enum : int {
    tefcBold = 450, tefcItalic = 451, tefcUnderline = 452, tefcStrike = 475, tefcFontColor = 455,
    tefcBackColor = 456, tefcHighlight = 500, tefcLinkLook = 501,
};

// Link modes of a file drop handed to an attachment view.
enum : int { tefDropAttach = 0, tefDropLink = 1, tefDropViewDecides = -1 };

class TTagEditFrame : public TTagEditFrameBase {
public:
    explicit TTagEditFrame(QWidget* Owner = nullptr);
    ~TTagEditFrame() override;

    // ---- components
    TTagRichViewEdit* RichViewEdit() const override { return FEditor; }
    TRVStyle& RVStyle() const { return FEditor->Style(); }
    QMenu* EditPM = nullptr;
    QAction *AddToDictMI = nullptr, *IgnoreWordMI = nullptr, *Undo = nullptr, *Redo = nullptr, *Cut = nullptr,
            *Copy = nullptr, *Paste = nullptr, *PastePlain = nullptr, *SelectAll = nullptr, *Bold = nullptr,
            *Italic = nullptr, *Underline = nullptr, *Strike = nullptr, *FollowLinkMI = nullptr,
            *Hyperlink = nullptr, *RemoveLinkMI = nullptr, *InsDateTime = nullptr, *InsDateTimeDialog = nullptr,
            *SaveAsResponse = nullptr, *ManageCannedResponses = nullptr, *AllActiveDictMI = nullptr,
            *SpellSettMI = nullptr, *NumberingList = nullptr, *BulletsList = nullptr, *FindNext = nullptr,
            *ChBoxes = nullptr;
    QMenu *FontColor = nullptr, *FontBgColor = nullptr, *CannedRespSMI = nullptr, *SpellCheckSMI = nullptr;
    // Every command of the field, as the action list holds them.
    QList<QAction*> ActionList1() const;

    // ---- content
    // The markup (reading saves, writing loads); TextMode gives plain text.
    QString Text() const { return GetText(); }
    void SetText(const QString& Markup) override;
    QString GetText() const override;
    // Draws the text again in the base style (style 0) as it is set now,
    // where a load would take the frame's font (an editor template's font).
    void RedrawInBaseStyle();
    // Bytes of the plain text as UTF-16: 0 when the field is empty.
    int GetTextLen() const;
    // Runs the program's spelling dialog over the field; false when cancelled.
    bool SpellCheck();

    // ---- properties
    QString TextHint() const { return FTextHint; }
    void SetTextHint(const QString& Value);
    QString TextToFind() const { return FTextToFind.join(u'|'); }
    void SetTextToFind(const QString& Value);
    void SetLiveSpelling(bool Value) override;
    bool LiveSpelling() const override { return FLiveSpelling; }
    TAttachmentsFrame* ForcedAttachmentFrame() const;
    // Component: the widget behind the view; the frame forgets the view
    // when that widget goes.
    void SetForcedAttachmentFrame(TAttachmentsFrame* Frame, QObject* Component);
    QColor LastFontColor, LastBackColor;
    bool DontDetectURL() const { return FDontDetectURL; }
    void SetDontDetectURL(bool On) { FDontDetectURL = On; }
    bool InclSimple = false;
    bool DisableFontColor = false;
    bool PasteUseDefColor = false;
    bool TextMode = false;
    bool Capitalizeable() const { return FCapitalizeable; }
    void SetCapitalizeable(bool On) { FCapitalizeable = On; }
    bool OnlyInternetLink = false;
    bool ImmediateJump = false;
    bool IsNotesTEF = false;
    // The owner fits the frame to its text: the editor never shows a
    // vertical scroll bar, also when it wraps over several lines.
    bool NoVertScrollBar = false;
    QString InsertedLinkTarget;
    std::function<void(TTagEditFrame* Sender, const QString& Tag)> OnInputTag;
    TPopListUpdateListEvent OnUpdateACList;
    std::function<void(TTagEditFrame* Sender)> OnLinkInserted;
    // The frame's exit event: the focus left the field.
    std::function<void(TTagEditFrame* Sender)> OnExit;

    // Whether the last load made a multi-line field, and the frame height
    // up to which a field is single-line.
    bool MultiLine() const { return FMultiLine; }
    int SingleLineLimit() const;

    // ---- handlers owners may call when they take an event over
    void RichViewEditEnter();
    void RichViewEditExit();
    // True: the key was used (the editor must not see it).
    bool RichViewEditKeyDown(QKeyEvent* Event);
    bool RichViewEditKeyPress(QKeyEvent* Event);
    void RichViewEditKeyUp(QKeyEvent* Event);
    // A drag entered: true when it carries files (the overlays show).
    bool RichViewEditOleDragEnter(const QMimeData* Data);
    void RichViewEditCurTextStyleChanged();
    void RichViewEditChange();
    void FindExecute();
    void OnCRClick(QAction* Item);
    void CannedRespSMIPopup(QMenu* Menu);
    // Message 1228: the dictionaries or the user dictionary changed.
    void WMSpellDictChanged();
    // The spelling dialog's driver, created once for the whole program.
    static TRVHunSpell& SpellDriver();
    // Tells the main window and every open field that the dictionaries
    // changed (message 1228).
    static void PostSpellDictChanged();
    void AddToDictExecute();
    void AllActiveDictExecute();
    // Rebuilds the dictionaries submenu (on opening).
    void FillDictionariesMenu();
    void IgnoreWordExecute();

    // Reports every #tag of a text through OnInputTag.
    void ScanForTags(const QString& Text);

    // ---- commands (the actions run these)
    void ToggleFontStyle(int Code);
    void ApplyFontColor(const QColor& Color);
    void ApplyBackColor(const QColor& Color);
    void ToggleCheckBoxes();
    void ToggleBullets();
    void ToggleNumbering();
    void InsertLinkByDialog();
    void RemoveLink();
    void FollowLinkAtCaret();
    void InsertDateTime(bool WithDialog);
    void PasteAsPlainText();
    // The field's paste of clipboard data (links, HTML, anything else).
    void PasteMimeData(const QMimeData& Source);
    // Toggles the check box at a document position (one undo step).
    void ToggleCheckBoxAt(int Position);
    // Highlights the words of TextToFind and removes them again.
    void HighlightFoundWords();
    void RemoveHighlights();
    bool Marked() const { return FMarked; }
    // The find event of the dialog; Replace-all returns its count through
    // the message.
    void FindDialogFind();
    TFindDialog* FindDialog() const { return FFindDialog; }
    // Files dropped on the field: to the attachment view.
    void DropFiles(const QStringList& Files);
    // Files dropped on one of the overlays.
    void DropOnOverlay(TDropForm* Overlay, const QStringList& Files);
    void UpdateActions();
    void PrepareEditPM();
    QString MisWord() const { return FMisWord; }
    // The open completion list, and the two drop overlays.
    TPopListForm* PopListForm() const { return FPopListForm; }
    TDropForm* DropAttachForm() const { return FDropAttachForm; }
    TDropForm* DropLinkForm() const { return FDropLinkForm; }

    // The shared widgets create their fields through this frame.
    static void InstallFactory();

    // Tests and the shell replace what the field asks of the world.
    struct THooks {
        // The hyperlink dialog: text and target in and out; false cancelled.
        std::function<bool(QWidget* Owner, QString& Text, QString& Target, bool OnlyInternet)> HyperlinkDialog;
        // An information message (text, caption).
        std::function<void(QWidget* Owner, const QString& Text, const QString& Caption)> Message;
        // The known tag names the "#" list offers.
        std::function<QStringList()> KnownTagNames;
        // The date and time text (with its format dialog when asked).
        std::function<QString(QWidget* Owner, bool WithDialog)> DateTimeText;
        // Shows the find dialog modally.
        std::function<void(TFindDialog* Dialog)> ShowFindDialog;
    };
    static THooks& Hooks();

    // Style conversion of the editor (a code of the table above).
    int ConvertStyle(int StyleNo, int Code);
    int ConvertParaStyle(int ParaNo, int Code);
    // An equal text style (names and the standard flag aside), else F
    // added as a new non-standard style.
    static int FindOrAddStyle(TRVStyle& St, TFontInfo F, int Preferred);
    // The text of one item of the document.
    QString ItemText(const TRVItem& Item) const;

protected:
    bool event(QEvent* Event) override;

private:
    friend class TTagRichViewEdit;
    static void RegisterOpenFrame(TTagEditFrame* Frame, bool Open);
    void CreateActions();
    void ReadShortcuts();
    void Load(const QString& Markup, bool KeepBaseStyle = false);
    bool DispatchShortcut(QKeyEvent* Event);
    void OpenPopList(char16_t Symbol);
    void PopListItemSelected(TPopListForm* Sender, int ItemIndex, const QString& CurWord);
    void UpdateMentionList(const QString& Prefix, TPopListEntries& Rows);
    void CaretMoved();
    void AfterEnterWithBox();
    bool HandleMousePress(QMouseEvent* Event);
    bool HandleMouseRelease(QMouseEvent* Event);
    void HandleMouseMove(QMouseEvent* Event);
    void SelectWordAt(const QPoint& ViewportPos);
    void PaintTextHint();
    void PlaceOverlays();
    void HideOverlays(bool UnlessInside);
    void RefreshLinkStates();
    void ApplyList(bool Numbered);
    void RegisterDropTargets();
    void RestartLiveSpelling();
    void FillSpellingMenu();
    void FillColorMenu(QMenu* Menu, bool Background);
    void SaveAsResponseExecute();
    QPoint PopListPoint(int& LineHeight) const;

    TTagRichViewEdit* FEditor;
    QString FTextHint;
    bool FLiveSpelling = false;
    bool FMultiLine = true;
    // The markup last loaded or written, returned while the editor reports
    // no change.
    mutable QString FText;

    quint8 FFontStyles = 0;
    QString FMisWord;
    QPointer<TPopListForm> FPopListForm;
    QString FTagCandidate;
    std::unique_ptr<TVexaSearchInfoList> FSearchItems;
    QStringList FMentionLinks;
    bool FPopListChoosing = false;
    QStringList FTextToFind;
    bool FMarked = false, FFound = false;
    TFindDialog* FFindDialog = nullptr;
    bool FWaitForHash = false;
    bool FDontCapitalize = false;
    TDropForm *FDropAttachForm = nullptr, *FDropLinkForm = nullptr;
    bool FDropAttachment = false, FDropLink = false;
    QPointer<QObject> FForcedAttachmentComp;
    TAttachmentsFrame* FForcedAttachment = nullptr;
    bool FAddCheckbox = false;
    int FClickedCheckBoxItem = -1;
    int FSaveSelStart = -1, FSaveSelCount = 0;
    std::unique_ptr<TLinkWatch> FLinkWatch;
    bool FLinksStale = false;
    TSideKeys FSideKeys;
    bool FLinkFollowing = false;
    // The link item's text and target before the last change, to keep the
    // target in step with its text.
};

// Text of the field's style 0 and 1.
QString TagEditNormalStyleName();
