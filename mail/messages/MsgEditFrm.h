#pragma once
// TMessageEditForm: the composer window, one per message being written: a
// new message, a reply, a forward, a draft or template opened again, a
// "mailto" request, a quick reply or a reminder mail. It sets up account,
// identity, recipients (as chips), subject, quote and signature, and on Send
// checks the message and stores it through its TComposerState half. Each
// window frees itself when closed and is registered with the main window
// under the id of its message while it is open.

#include "core/utils/Colors.h"
#include "core/utils/ShellServices.h"
#include "mail/messages/MsgEditStore.h"
#include "mail/messages/MsgEditText.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "ui/foundation/Forms.h"

#include <QComboBox>
#include <QToolButton>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class QCloseEvent;
class QPainter;
class QTextDocument;
class QRect;
class QKeyEvent;
class QWheelEvent;
class QLabel;
class QResizeEvent;
class QShowEvent;
class QTimer;
class QToolButton;
class QWidget;
class QMenuBar;
class QPoint;
class IMessageComposerDrop;
class IAttachmentTextDropTarget;
class TAttachmFilesFrame;
class TAttachmentsFrame;
class TDropForm;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class TMessageToolbar;
class TAttachmFrame2;
class TREHunSpell;
class QAction;
class QMenu;
class TMenuMailMessage;
class TAttachmentList;
class TMailIdentity;
class TRichViewEdit;
class TTagsFrame;
class TContact;
class ITagsFrame;
class TSelContEmailModel;
class QToolBar;
class QFontComboBox;
class QVBoxLayout;
class TWebBrowser;
struct TPopListEntry;
using TPopListEntries = std::vector<TPopListEntry>;

// The composer's HTML editor: the seam the picture resizing and drops of
// the composer hook into.
class TComposerHTMLEditor;
// The composer's combo box; the subject box draws colour emoji.
class TComposerComboBox : public QComboBox {
public:
    explicit TComposerComboBox(QWidget* Parent = nullptr) : QComboBox(Parent) {}
    bool FColorEmoji = false;
    // Runs before the list opens (it may refill the list).
    std::function<void()> OnDropDown;
    void showPopup() override {
        if (OnDropDown) OnDropDown();
        QComboBox::showPopup();
    }
};
// Receives one picture event of the HTML editor (1040 resize start, 1016
// resize, 1041 resize end): its handler runs for its own number only.
class TComposerEventHandler {
public:
    TComposerEventHandler(std::function<void()> OnEvent, int DispID) : FDispID(DispID), FOnEvent(std::move(OnEvent)) {}
    int FDispID = 0;
    std::function<void()> FOnEvent;
    // Always answers success, as an event sink does.
    bool Invoke(int DispID) {
        if (DispID == FDispID && FOnEvent) FOnEvent();
        return true;
    }
};

class TMessageEditForm : public TAppWindowForm, public TMessageEditorInfo, public TComposerState {
public:
    TMessageEditForm();
    ~TMessageEditForm() override;

    qint64 FirstMessageID() const override;

    // --- fields of the window -------------------------------------------------
    TWebBrowser* FHTMLEd = nullptr;
    qint64 FidAccNot = -1;
    qint64 FidIdentity = 0;
    bool FTextMode = false;
    // Local picture files the user inserted, pasted or dropped into the
    // HTML editor: the only local files sent as inline pictures.
    QSet<QString> FUserPictureFiles;
    QStringList FContEmails;
    QStringList FCollEmails;
    // The window's account's collected addresses; the three lists are read
    // when the completion first asks.
    QStringList FAccountCollEmails;
    bool FRecipientListsLoaded = false;
    // The contact groups the completion offers, in view order, each with
    // the address fields its members fill; the model holds the members.
    std::unique_ptr<TSelContEmailModel> FGroupModel;
    QList<TRecipientGroup> FRecipientGroups;
    // A group entry chosen in a recipient field: every member's address of
    // that field becomes a chip there.
    void GroupSelected(TTagsFrame* Field, qint64 Object);
    // The HTML editor's key rules (a handled key is set to 0) and its change
    // rules (emoji in their font, the default font in an emptied document).
    bool FHTMLChanging = false;
    // The subject's first letters: the next typed letter is not capitalised
    // after Backspace or Delete. True when the key was handled.
    bool FDontCapitalizeSubj = false;
    bool SubjectKeyPress(QKeyEvent* Event);
    // The subject list: pinned subjects, the 10 recent ones and the manage
    // entry; the typed text first and chosen.
    int FLastSubjIndex = -1;
    void SubjectCBDropDown();
    // A chosen entry; the manage entry keeps the text and opens the manager.
    void SubjectCBClick(int Index);
    // The page area was resized: the format toolbar is laid out again when
    // its client width is not the one it was last laid out for.
    void PageControl1Resize();
    // Lays the format toolbar out (its rows and overflow menus); remembers
    // the width it laid out for in FToolbarWidth.
    static std::function<void(TMessageEditForm& Form)>& LayoutFormatToolbarHook();
    void SubjectKeyUp(QKeyEvent* Event);
    void HTMLEdKeyDown(int& Key, Qt::KeyboardModifiers Shift);
    // After a key of the HTML editor has been handled: Typed is the character
    // it typed (tab and carriage return included), or a null character.
    void HTMLEdKeyPress(QChar Typed);
    // The characters that end a word for the immediate spelling check.
    static bool IsSpellingWordEnd(QChar Typed);
    // One HTML size up or down; for a selection of mixed sizes the nearest
    // size box entry above (below) the default font's size.
    void FontSizeUpExecute();
    // Another sender chosen: the signature follows the identity, a draft or
    // template its account's folder, the read receipt the identity's rule.
    void FromCBChange(int Index);
    // The recipient picker over the three recipient fields.
    void RecipBtnClick();
    // The read-receipt request: checked while the message asks for one;
    // toggling sets or clears the sender's address as the request.
    QAction* ReadReceipt = nullptr;
    QToolButton* ReadReceiptTMI = nullptr;
    void ReadReceiptUpdate();
    void RequestReceiptMIClick();
    // The message's tags: the picker (stored with the message when saved)
    // and the strip on the subject's line, whose chip delete removes a tag.
    QAction* SelectTagsAC = nullptr;
    QToolButton* SelectTagsBtn = nullptr;
    ITagsFrame* TagsFrameNew = nullptr;
    void SelectTagsACExecute();
    void SelectTagsACUpdate();
    void TagsFrameDelTag(const QString& Tag);
    void UpdateTagStrip();

    // --- editing and formatting commands ---------------------------------
    QAction *UndoAC = nullptr, *RedoAC = nullptr, *CutAC = nullptr, *CopyAC = nullptr, *PasteAC = nullptr;
    QAction *SelectAllAC = nullptr, *BoldAC = nullptr, *ItalicAC = nullptr, *UnderlineAC = nullptr;
    QAction *StrikeAC = nullptr, *LeftAC = nullptr, *CenterAC = nullptr, *RightAC = nullptr, *JustifyAC = nullptr;
    QAction *NumberingAC = nullptr, *BulletsAC = nullptr, *DecIndentAC = nullptr, *IncIndentAC = nullptr;
    QAction *FontSizeUpAC = nullptr, *FontSizeDownAC = nullptr;
    QAction *PastePlainAC = nullptr, *PasteAsQuoteAC = nullptr, *FindAC = nullptr;
    // The clipboard's text as plain text over the selection.
    void PastePlainExecute();
    // Plain text: the find question, then a search downwards; HTML: the
    // editor's find dialog.
    void FindExecute();
    // The format toolbar with the font box and the size box ("8" ... "36"
    // for the HTML sizes 1 to 7).
    QToolBar* FormatTB = nullptr;
    QFontComboBox* FontsCB = nullptr;
    QComboBox* FontSizeCB = nullptr;
    // Set while the boxes follow the caret (their change events do nothing).
    bool FFontBoxesShowing = false;
    void CreateFormatCommands(QVBoxLayout* Main);
    void HookHTMLEdCommands(TWebBrowser* Ed);
    // Enabled and checked states of every command after the focused editor.
    void UpdateEditCommands();
    void FormatCommandExecute(QAction* Command);
    void UndoExecute();
    void RedoExecute();
    void SelectAllExecute();
    // The format toolbar follows the HTML editor's focus.
    void HTMLEdEnter();
    // The caret moved or the selection changed: the boxes follow.
    void HTMLEdDisplayChanged();
    void FontsCBChange();
    void FontSizeCBChange();
    // The text and highlight colour menus and their buttons, which apply
    // the last chosen colour again (none yet: clDefault, nothing applied).
    QMenu *FontColorMI = nullptr, *BackColorMI = nullptr;
    QToolButton *FontColorBtn = nullptr, *BackColorBtn = nullptr;
    qint32 FLastFontColor = 0x20000000, FLastBackColor = 0x20000000;
    void FontColorMIPopup();
    void BackColorMIPopup();
    // A colour entry chosen (the "more colours" entry asks the dialog).
    void ColorMIClick(bool Highlight, QAction* Item);
    void FontColorBtnClick();
    void BackColorBtnClick();
    // The bar a colour button shows over the place of its picture Image:
    // filled with the last text (or highlight) colour, a grey outline only
    // while disabled or without a colour; one pixel on while pressed.
    void ColorMIDrawImage(QPainter& Painter, const QRect& Image, bool Highlight, bool Enabled, bool Pressed) const;
    // The HTML editor's mouse: Ctrl+click opens a link (the selection kept
    // in FSS/FSL), Ctrl over a link shows the link cursor, hints name the
    // link or the template variable under the mouse; a release over a
    // variable link selects it whole.
    void HTMLEdMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At);
    void HTMLEdMouseMove(Qt::KeyboardModifiers Shift, QPoint At);
    void HTMLEdMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At);
    // The hint the editor shows now (empty: none).
    QString FHTMLEdHint;
    // The picture the user grabbed (its document position; -1 for none):
    // its resize events reach the picture resize handlers, of which the
    // start and the steps are the resizing's to fill; the end lets go.
    int FResizingImg = -1;
    std::function<void()> FOnPictureResizeStart, FOnPictureResize;
    void GrabPicture(int Position);
    void PictureResizeEnd();
    // A resize event of the grabbed picture, as its handles send it.
    void PictureEvent(int DispID);
    // Asks for a colour (Color in and out); false when cancelled.
    bool AskColor(qint32& Color);
    // The clipboard as a quotation: plain text with "> " lines, HTML in a
    // quotation block over the selection.
    void PasteAsQuoteExecute();
    // The signature becomes the placeholder: between its marks (HTML) or
    // its checkpoints (plain text); without them the placeholder takes the
    // empty line before the quoted original, else goes to the end. False
    // without an editor.
    bool RemoveSignature();
    void RemovePlainSignature();
    void InsertPlainSignatureAtPlaceholder();
    void InsertSignatureAtPlaceholder();
    void FontSizeDownExecute();
    void HTMLEdChange();
    // The recipient fields' completion source.
    void EdGetStrings(const QString& Text, TPopListEntries& Strings);
    void LoadRecipientLists();
    QString FNewBody;
    bool FNewBodyHTML = false;
    int FSS = -1;
    int FSL = -1;
    bool FShowing = false;
    bool FSettingUp = false;
    QString FQuoteBegin;
    QString FAttachMessagesIDs;
    QString FQuickReplyText;
    QString FQRAttachments;
    qint64 FQRIdentId = 0;
    QString FCustomQuote;
    bool FIsReminder = false;
    int FToolbarWidth = -1;
    int FFormWidth = -1;
    TDropForm* FDropInlineForm = nullptr; // the drop zones over the body
    TDropForm* FDropAttachForm = nullptr;
    int FScalePrecent = 100;
    int FSigIndex = -1;
    QString FTemplateID;
    std::unique_ptr<TMessageList> FTemplates;
    QString FLastAttachmentSubject;
    bool FSending = false;
    bool FEncrypt = false;
    bool FSign = false;
    QString FOwnAddress;
    QString FDefBlockTag; // the default block tag of new HTML text

    // --- components -------------------------------------------------------------
    QWidget* FromPan;
    TComposerComboBox* FromCB;
    QWidget* ToPan;
    QToolButton* ToBtn;
    TTagsFrame* ToTF;
    QWidget* CcBccPan;
    QToolButton* CcABtn;
    QToolButton* BccABtn;
    QWidget* CcPan;
    QToolButton* CcBtn;
    TTagsFrame* CcTF;
    QWidget* BccPan;
    QToolButton* BccBtn;
    TTagsFrame* BccTF;
    QWidget* SubjectPan;
    TComposerComboBox* SubjectCB;
    TComposerComboBox* PriorityCB;
    // The box's entry for a message's priority on the to-do scale
    // (3, 2, 0, -1, -2 for X-Priority 1 to 5); the entries are X-Priority 1 to 5.
    static int PriorityEntryOf(int Priority);
    QToolButton* SendBtn;
    QWidget* TextTS;
    TRichViewEdit* TextEd = nullptr;
    TAttachmFrame2* AttachmFilesFrame1;
    QTimer* AutoSaveTimer;

    // --- operations ---------------------------------------------------------------
    TWebBrowser* GetHTMLEd();
    void LoadMessages(qint64 idMessage, qint64 idOriginal);
    bool HTMLEdFocused() const;
    QString GetPlainText() const;
    void SetPlainText(const QString& Text);
    QString GetAttachmentsCaption() const;
    TAttachmentList* GetAttachmentList() const;
    // The message being written was replaced (a template stored as a
    // message): the attachment view shows its list, which the "cid:"
    // pictures are registered with instead of the old one.
    void AttachmentsReplaced();
    bool HasSignature();
    void BuildSignature(QString& Text);
    // The identity of FidIdentity in the account, or its default.
    TMailIdentity* CurrentIdentity();
    // Runs the set-up of the first show (also without showing the window).
    void FormShow();
    // Send (Send later with SendLater set); with Automatic the checks that
    // ask the user are skipped as for quick replies and reminders.
    void SendClick(bool SendLater = false);
    bool CheckAddresses(const QString& Addresses, bool ShowError);
    // Builds the content from the window and stores it; an error is shown
    // and answers false.
    bool SaveMessage(bool Send, bool CheckCharset, bool AsTemplate, bool AutoSave);
    // The window's content as the store takes it.
    TComposedContent ComposedContent();
    void UpdateCaption();
    // The send-later time chosen by the date prompt; false on Cancel.
    static bool InputDateTime(QWidget* Owner, const QString& Prompt, const QString& Caption, TDateTime& Value);

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void PGPKeysMissing(int TextID, const QString& Missing) override;

public:
    // An OpenPGP failure's box; a hidden window closes afterwards.
    void PGPProtectionFailed(const QString& Text) override;
    // After the PGP/MIME switch to a plain copy the panels show the copy.
    bool ProtectMessage(TMessage& Message, const TComposedContent& Content) override;
    // A template variable's value ("{{Name}}" when empty or unknown); the
    // name in any case.
    QString GetVariableValue(const QString& Name);
    // Turns the body into plain text or HTML with the conversions of each
    // direction; the signature keeps its place.
    void TextModeClick(bool ToPlainText);
    // The template's fields and body taken over; the message stays a draft
    // in its folder.
    void ApplyTemplate(TMessage& Template);

    // Spelling: the composer's bit (0x80) of [Options] SpellCheckModules;
    // a word of the plain-text editor that the spell checker rejects (never
    // one letter); the dictionary menu and its commands.
    static bool ComposerLiveSpelling();
    bool TextEdSpellingCheck(const QString& Word);
    void SpellCheckSMIPopup(QMenu& Menu);
    void DictMIClick(const QString& Caption);
    void AllActiveDictMIClick();
    void SpellSettMIClick();
    void RestartLiveSpelling();
    void StopLiveSpelling();
    // F7: the spelling dialog over the active editor, then the closing note
    // unless cancelled.
    void CheckSpellingExecute();
    // A link of the plain-text editor clicked: opened as a URL.
    void TextEdJump(const QString& LinkText);
    std::unique_ptr<TREHunSpell> FREHunSpell;
    QString ExpandVariables(const QString& Text) override;
    // A variable where the user types: its placeholder in the subject line
    // (while focused) and in plain text, its value in HTML.
    void InsertVariable(const QString& Name);
    QString StripVariableMarkup(const QString& HTML) override;
    // The variable links of the HTML body show their current values; the
    // original's HTML body becomes content; the style element follows the
    // links.
    void UpdateVariables();
    // Insert template variable: the dialog, then InsertVariable (the
    // subject's selection kept while it has the focus).
    void InsTemplVarMIClick();
    // The Apply template submenu: the current account's Templates folder,
    // its subfolders as submenus (TemplateFolderPopup) and its templates.
    void ApplyTemplateSMIPopup(QMenu* Menu);
    void TemplateFolderPopup(QMenu* Menu);
    // Stores the message as a template, then closes the window.
    void FileSaveTemplateMIClick();
    // The template commands for the menu bar and toolbar to place: the
    // Templates menu (Apply template, Insert template variable, Save as
    // template) and the Save As entry of the File menu.
    QMenu* TemplatesMI = nullptr;
    QMenu* ApplyTemplateSMI = nullptr;
    QAction* InsTemplVarMI = nullptr;
    QAction* SaveTemplateMI = nullptr;
    QAction* FileSaveTemplateMI = nullptr;

    // The body modes for the Format menu (radio entries, Tag -6220 HTML,
    // -6221 plain text) and the toolbar's switch to the other mode (its Tag
    // and caption follow the mode); the Check spelling command (F7).
    QAction* RichText = nullptr;
    QAction* PlainText = nullptr;
    QAction* SwitchFormat = nullptr;
    QAction* CheckSpelling = nullptr;
    void RichTextUpdate();
    void PlainTextUpdate();
    void UpdateFormatActions();
    // Switches to the mode the sender's Tag names.
    void FormatActionClick(QAction* Sender);
    // The editors' context menu: suggestions, the two word entries, the
    // editing commands and the dictionary submenu.
    QMenu* EditPM = nullptr;
    QAction* AddToDictMI = nullptr;
    QAction* IgnoreWordMI = nullptr;
    QMenu* SpellCheckSMI = nullptr;
    QString FNewWord;
    void EditPMPopup();
    // The live speller's menu for a misspelt word of the HTML editor.
    void ShowSpellMenu(QWidget* Sender, int X, int Y, QString& Word, TSpellPopupOption& Result);
    void SpellItemClick(QAction* Item);
    void EditCutClick();
    void EditCopyClick();
    void EditPasteClick();
    // Starts the HTML editor's live spelling once the window is set up.
    QTimer* Timer1 = nullptr;
    void Timer1Timer();
    // The plain-text editor: focus, keys, Ctrl+wheel, paste.
    void TextEdEnter();
    bool TextEdKeyPress(QKeyEvent* Event);
    void TextEdKeyUp(QKeyEvent* Event);
    bool TextEdMouseWheel(QWheelEvent* Event);
    void TextEdPaste(bool& DoDefault);
    void StartPlainLiveSpelling();
    // One zoom step in or out; the zoom commands fill OnZoomStep.
    void ZoomStep(bool In);
    std::function<void(bool In)> OnZoomStep;
    // --- the menu bar and the main toolbar ---------------------------------
    // The menu bar (File, Edit, View, Insert, Format, Options, Templates,
    // OpenPGP) shown as [MsgEdit] ShowMenuBar says; the main toolbar StdBB
    // with the window's commands, laid out by FStdBar from [Mail]
    // MsgEditToolbarOrder and MsgEditToolbarHideText; their entries drive
    // the window's command actions.
    QMenuBar* TopPan = nullptr;
    QToolBar* StdBB = nullptr;
    TMessageToolbar* FStdBar = nullptr;
    QString FDefToolbarOrder;
    QAction *SendAC = nullptr, *SendLaterAC = nullptr, *AttachAC = nullptr, *RecipientsAC = nullptr;
    QMenu* SendPM = nullptr;
    QAction *FileNewMI = nullptr, *FileSaveMI = nullptr, *FileCloseMI = nullptr;
    QAction *InsDateTime = nullptr, *InsDateTimeDialog = nullptr;
    QAction *ShowCcMI = nullptr, *ShowBccMI = nullptr, *ShowStdBtnMI = nullptr, *MenuBarMI = nullptr;
    QAction *ShowFormBarMI = nullptr, *CustomizeToolbarMI = nullptr;
    QAction *ZoomInMI = nullptr, *ZoomOutMI = nullptr, *ZoomResetMI = nullptr;
    QAction *SelRecepientsMI = nullptr, *EncryptMI = nullptr, *SignMI = nullptr;
    QMenu *PGPMI = nullptr, *PriorityMI = nullptr;
    // The main toolbar's pop-up: its remove entry and the customise entry.
    QMenu* CustToolbarPM = nullptr;
    QAction *RemoveTBItemMI = nullptr, *CustToolbarMI = nullptr;
    void CreateBars();
    // The main toolbar made new buttons: the Send button, the read-receipt
    // and tag buttons are looked up again, the Send drop-down set again.
    void StdBarButtonsChanged();
    // After the set-up: the bars as the settings say, the template menus
    // only with a Templates folder.
    void UpdateBars();
    void CustToolbarMIClick();
    void CustToolbarPMPopup(const QPoint& Pos);
    void RemoveTBItemMIClick();
    void ShowCcMIClick();
    void ShowBccMIClick();
    void UpdateCcBccButtons();
    void ShowStdBtnMIClick();
    void ShowFormBarMIClick();
    void MenuBarMIClick();
    // The View menu opens: its checks follow the settings.
    void ViewMIPopup();
    // The date and time at the caret of the active editor (the format
    // dialog first with WithDialog).
    void InsertDateTime(bool WithDialog);
    // The composer's drop handler of the attachment views: the drop zones
    // over the body (insert inline, attach) show while files are dragged.
    QWidget* EncryptPan = nullptr;
    std::unique_ptr<IMessageComposerDrop> FComposerDrop;
    // The formatting toolbar, enabled while the plain-text editor has the
    // focus (none until the toolbars are placed).
    QWidget* FFormatBar = nullptr;
    bool FDontCapitalize = false;

    // --- the encryption and signing options, signatures, canned responses and emoji ---
    // The OpenPGP menu's further entries: the key manager and the sender's
    // public key as an attachment (enabled while the sender has one).
    QAction *KeyManMI = nullptr, *AttachKeyMI = nullptr;
    // The suggestion to encrypt at the bottom: its text, its button and its
    // close button; its Tag is 1 once dismissed (it never shows again then).
    QLabel* EncryptLbl = nullptr;
    QToolButton *EncryptBtn = nullptr, *EncryptHideBtn = nullptr;
    // Builds the entries of this section into the bars (called by CreateBars).
    void CreateSecurityCommands();
    void CreateInsertionCommands();
    // The first show: the encryption choice's signing key, the canned
    // responses' shortcuts, the emoji store, the suggestion panel.
    void SecurityFormShow();
    void EncryptMIClick();
    void EncryptBtnClick();
    void EncryptHideBtnClick();
    void KeyManMIClick();
    void AttachKeyUpdate();
    void AttachKeyMIClick();
    // The change event of the three recipient fields.
    void RecipientsChanged();
    // The addresses of List with a public key to encrypt to; the others are
    // appended to Missing ("Name <address>", ", " between). Enable marks the
    // found keys for this message's encryption (FEnabledPGPKeys).
    int CountRecipientKeys(const QList<struct TEMailAddressItem>& List, QString& Missing, bool Enable);
    QStringList FEnabledPGPKeys;
    // The signature button's menu: the default and none entries (hidden),
    // the identity's signatures, a separator and the manage entry; each
    // entry's HelpContext (its data) is the signature index it chooses.
    QMenu* SignatureTSMI = nullptr;
    QAction *SignDefTMI = nullptr, *SigNoneTMI = nullptr, *SigManageTMI = nullptr;
    void SignatureTSMIPopup();
    void SignDefTMIClick(QAction* Sender);
    void SigManageTMIClick();
    // The caret the signature's removal saved for its insertion (-1 none).
    int FSigCaret = -1;
    // The canned responses: the Insert menu's submenu, shown by the toolbar
    // button too; its last three entries are the separator, Save as response
    // and Manage.
    QMenu* CannedRespSMI = nullptr;
    QAction *CannedRespTBI = nullptr, *SaveAsResponse = nullptr, *ManageCannedResponses = nullptr;
    void CannedRespSMIPopup();
    void UpdateCannedShortcuts();
    void InsertCannedResponse(qint32 idTemplate);
    void SaveAsResponseExecute();
    void ManageCannedResponsesExecute();
    // The emoji palette of the format toolbar (5 columns, 8 rows).
    QMenu* EmojiSMI = nullptr;
    QWidget* EmojiTP = nullptr;
    void UpdateEmojiMenu();
    int EmojiTPCalcImageSize() const;
    void EmojiTPDrawCellImage(QPainter& Painter, const QRect& Cell, int Index) const;
    void EmojiTPCellClick(int Index);
    // The HTML an entry of that name inserts (empty for a name without code).
    static QString EmojiCellHTML(const QString& Name);
    // Whether the colour emoji font is installed (tests set it).
    static std::function<bool()>& EmojiFontHook();
    // (end of section)

    // --- the Insert, File and Format commands, printing and saving ---
    // The insert commands of the Insert menu, of the format toolbar's Insert
    // submenu InsertSMI and of the editors' context menu; the background
    // submenu of the Format menu; Print (menu and main toolbar).
    QAction *InsImage = nullptr, *InsTable = nullptr, *InsHyperlink = nullptr, *InsSymbol = nullptr;
    QAction *InsertAttachmMI = nullptr, *FilePrintMI = nullptr, *PrintTBI = nullptr;
    QAction *BGPictureMI = nullptr, *BGColorMI = nullptr, *EditPMHyperlinkMI = nullptr;
    QMenu *InsertSMI = nullptr, *BackgroundMI = nullptr;
    // Make the commands above (the insert and background entries, print
    // and the priority box's drawing); the bars place them.
    void CreateInsertCommands();
    void CreateFileCommands();
    // Places them in the menus once those exist.
    void PlaceInsertCommands(QMenu* FileM, QMenu* InsertM, QMenu* FormatM);
    // The table markup: cells of the width divided by the columns (rounded
    // down), in percent or pixels.
    static QString TableHTML(int Rows, int Cols, int Width, bool Percent);
    // A picture's markup: 96 % wide when its own width is at least 96 % of
    // the client width (rounded down), else its own size.
    static QString PictureHTML(const QString& Source, int PictureWidth, int ClientWidth);
    void InsTableExecute();
    void InsTableUpdate();
    void InsImageExecute();
    // The update of InsImage, InsHyperlink and InsSymbol.
    void InsHTMLUpdate();
    void InsHyperlinkExecute();
    void InsertAttachmMIClick();
    // The date and time into the subject (while it has the focus) or the
    // body; WithDialog lets the user pick the format first.
    void InsDateTimeExecute(bool WithDialog);
    void InsDateTimeUpdate();
    // After a menu closed: the date keys are enabled again (the update
    // follows the focus only while a menu shows the entries).
    void EnableDateTimeKeys();
    void InsSymbolExecute();
    void FileNewMIClick();
    void FileSaveMIClick();
    void FileCloseMIClick();
    void AutoSaveTimerTimer();
    void FilePrintMIClick();
    // The document Print prints: the header block (sender, recipients,
    // Cc when there is one, date, subject), then the body.
    QString PrintHTML();
    void BGPictureMIClick();
    void BGColorMIClick();
    void FormatMIPopup();
    // The priority submenu: filled on its first opening, its check on the
    // message's priority; the box's entries draw the priority icons.
    bool FPriorityMenuFilled = false;
    void PriorityMIPopup();
    void PriorityMIClick(QAction* Item);
    void PriorityCBChange();
    void PriorityCBDrawItem(QPainter& Painter, const QRect& Rect, int Index, bool Selected);
    // The saved-subjects dialog over this window; true after OK.
    bool ManageSubjects();
    // Asks for one picture file or several (Files in: the start); false
    // when cancelled.
    bool AskPictureFiles(bool Multiple, QStringList& Files);
    // Prints a document (the print dialog first); tests print to a file.
    static std::function<void(QWidget* Owner, QTextDocument& Document)>& PrintDocumentHook();
    // (end of section)

    // --- drops on the body and picture resizing ---
    // The list view of the attachments beside the tiles (AttachmFilesFrame1);
    // both show the message's own list, the mail module's list-mode setting
    // picks the one shown.
    TAttachmFilesFrame* AttachmFilesFrame2 = nullptr;
    // The attachment view the window shows: every addition goes through it.
    TAttachmentsFrame* AttachmentsView() const;
    // Both views load the message's attachments; the shown one takes drops.
    void LoadAttachmentViews();
    // The list view, the two drop zones, the composer's drop handling of
    // both views and of both editors, the picture resize handlers; once.
    void CreateDropHandling();
    // The editor's drags reach the composer first.
    void HookEditorDrops(QWidget* Editor);
    // The attachment views' contract: shows, follows and hides the zones;
    // Drop answers 0 when it inserted the pictures itself.
    void DragEnter(QDragEnterEvent* Event);
    void DragOver(QDragMoveEvent* Event);
    void DragLeave(QDragLeaveEvent* Event);
    int Drop(QDropEvent* Event);
    // Drags over the editors: drags of files (the zones, attaching) and
    // refused drags of this message's or its original's attachments. False
    // when the editor's own handling is to run.
    bool TextEdOleDragEnter(QDragEnterEvent* Event);
    bool TextEdOleDragOver(QDragMoveEvent* Event);
    bool TextEdOleDragLeave(QDragLeaveEvent* Event);
    bool TextEdOleDrop(QDropEvent* Event);
    // Files dropped on an editor become attachments; it inserts nothing.
    void TextEdDropFiles(const QStringList& Files, bool& DoDefault);
    // Picture resizing in proportion to the natural size.
    void PictureResizeStart();
    void PictureResize();
    int FCurrWidth = 0, FCurrHeight = 0, FOrigImgWidth = 0, FOrigImgHeight = 0;
    bool FDimIsSet = false, FDimHorizOnly = false, FImgResizing = false;
    // The visible editor's own drop handling, for drags without files.
    std::unique_ptr<IAttachmentTextDropTarget> FTextDropTarget;
    // (end of section)

    // --- the header fields, the toolbars' layout, zoom, keys and the wheel ---
    // The plain-text editor's drag events speak in mouse-key states and
    // drop effects of their own numbers: Shift 4, left button 1, right 2,
    // middle 16 (Ctrl and Alt not passed on); a link drop (4) becomes the
    // editor's 3, none, copy and move (0, 1, 2) and any other value stay.
    static quint16 ShiftToKeyState(Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons = Qt::NoButton);
    static int DropEffectToEditor(int Effect);
    // A Qt drop action as those drop effects (copy 1, move 2, link 4).
    static int DropActionToEffect(Qt::DropActions Actions);
    // Cc and Bcc: the commands the "Cc" and "Bcc" buttons run; a shown
    // field goes directly below the To row (Bcc below a shown Cc).
    QAction *ShowCc = nullptr, *ShowBcc = nullptr;
    QToolButton *CloseCcBtn = nullptr, *CloseBccBtn = nullptr;
    void CreateHeaderFieldCommands();
    void ShowCcUpdate();
    void ShowBccUpdate();
    void DrawCcBccButtonText(QToolButton* Button, bool Hot);
    // A contact group chosen in a recipient field (Obj: the completion
    // entry's value): its members' addresses of the chosen field become
    // chips at the caret, sorted by name and address, each once.
    void ExpandContactGroup(TTagsFrame* Field, qint64 Obj);
    // The address fields a group's members fill as bare addresses, each
    // field's name with its index, in field order.
    std::vector<std::pair<QString, qsizetype>> FGroupEmailFields;
    void BuildGroupEmailFields(TContact& Group);
    // The group members' chip entries, made once with the recipient lists:
    // per contact of the group model, each field holding a bare address
    // with its entry, its sort key, and its address and entry in lower case.
    struct TMemberAddress {
        qsizetype Field = 0;
        QString Entry, Key, Address, EntryLower;
    };
    std::vector<std::vector<TMemberAddress>> FMemberAddresses;
    void BuildMemberAddresses();
    // The subject follows the attachments until the user types one.
    void UpdateSubjectFromAttachments();
    void AddTag(const QString& TagName) override;
    void UpdateTagsStrip();
    void TagsChanged();
    void UpdateColors() override;
    void FormatBarUpdate();
    // The keyboard-menu command: a menu bar shown only for the moment is
    // hidden again; true when it was.
    bool KeyMenuCommand();
    void ApplyToolbarTextMode();
    void FitToolbarTexts();
    // The format toolbar: the alignment button with its submenu, the two
    // overflow submenus (HelpContext 99) holding copies of the font and the
    // paragraph entries, the chooser on a right click, and the layout that
    // moves entries into the overflow menus while they do not fit.
    QMenu *AlignSMI = nullptr, *FontMoreSMI = nullptr, *ParaMoreSMI = nullptr;
    QAction* AlignText = nullptr;
    void CreateFormatBarLayout();
    void FormatTBMouseDown(const QPoint& At);
    void ToolbarItemToggled(QAction* Item);
    void LayoutFormatToolbar();
    void AlignSMIPopup(QMenu* Menu);
    void AlignTextExecute();
    void AlignTextUpdate();
    void InsertSMIPopup(QMenu* Menu, bool FromLink = false);
    // The body's zoom: plain text one point per step with the line spacing
    // following the largest size; HTML by 1.15 per step within 10 to 1000.
    void TextMemScaleUp();
    void TextMemScaleDown();
    void TextMemScaleReset();
    // Keys of the whole window (the zoom keys, Shift+Tab to the subject,
    // Alt showing the menu bar for a moment); true when handled.
    bool FormKeyDown(QWidget* Receiver, QKeyEvent* Event);
    // Tab in the subject box moves into the body; true when handled.
    bool DialogKey(QWidget* Receiver, QKeyEvent* Event);
    QTimer* MenuHideTimer = nullptr;
    void MenuHideTimerTimer();
    // The wheel acts on what lies under the pointer; true when handled.
    bool FormMouseWheel(QWidget* Receiver, QWheelEvent* Event);
    void FormResize();
    void LanguageChanged() override;
    void CreateKeyHandling();
    // The control a wheel event is being forwarded to (one for the
    // program), so that a control passing it back is not sent it again.
    static QWidget*& WheelForwardTarget();
    // (end of section)

private:
    void FormCreate();
    void FormDestroy();
    void SetUpContent();
    void SetUpReplyBody(TMessage& Original);
    void SetUpNewBody();
    void SetUpStoredBody();
    void SetHTMLBody(const QString& Inner);
    void RestoreSignatureMarks(int Start, int End);
    void FillSenders();
    void ApplyReplyRecipients(TMessage& Original);
    void CollectAddresses();
    void UpdateOriginalStatus();
    bool AttachmentWordsOK();
    void Changed();
    void AttachmentsChanged(bool Deleted);

    bool FShownOnce = false;
    // Closing asks nothing (a hidden window after a failure).
    bool FCloseQuietly = false;
    bool FDestroyed = false;
    // The attachment list registered for the "cid:" pictures; the message's
    // list again after each load, the old one unregistered first.
    TAttachmentList* FRegisteredAttachments = nullptr;
    // The template entries' view of the template list (rebuilt with it).
    std::vector<std::unique_ptr<TMenuMailMessage>> FTemplateEntries;
    bool FUpdatingVariables = false;
    void CreateTemplateCommands();
    void CreatePlainEditorCommands();
    void RemoveSuggestions();
    void InsertSuggestions(const QString& Word);
    void FillTemplateMenu(QMenu* Menu, qint64 idFolder);
    void RegisterShownAttachments();
};

// --- the program-wide entries ------------------------------------------------------------

// The date and time prompt of Send later (the dialogs fill it); without one
// Send later does nothing and writes a log line.
using TInputDateTimeHook =
    std::function<bool(QWidget* Owner, const QString& Prompt, const QString& Caption, TDateTime& Value)>;
void SetInputDateTimeHook(TInputDateTimeHook Hook);

namespace MessageEditor {
// Opens a composer as the parameter string and reply type say; true when a
// window shows the message (or a quick reply was sent). Everyone else calls
// it through the mail model's OpenMessageEditor.
bool OpenMessageEditor(qint64 idAccount, qint64 idAccNot, qint64 idMessage, qint64 idOriginal,
                       TReplyType ReplyType, const QString& Params);
} // namespace MessageEditor
// A new message with these values; Attachments (may be null) stay the caller's.
TMessageEditForm* NewMessage(qint64 idAccount, const QString& Subject, const QString& Body,
                             TAttachmentList* Attachments, const QString& To, bool BodyIsHTML, bool IsReminder);
// The same with the attachments of an item.
TMessageEditForm* NewMessageWithItemFiles(qint64 idAccount, const QString& Subject, const QString& Body,
                                          qint64 idItem, const QString& To);
// False for an IMAP account without Outbox (text 6066 is shown).
bool AccountCanCompose(qint64 idAccount);
// The open composers, oldest first.
QList<TMessageEditForm*> MessageEditorsList();
void CloseAllMessageEditors();
// Fills the composer seams of the mail model, the desktop services and the
// shell; once.
void InstallMessageEditor();

// Routes the subject line's keys to the composer's capitalisation rule.
void InstallSubjectKeys(TMessageEditForm* Form, QComboBox* Subject);

// A template's menu caption: its subject, else the first 30 characters of
// its trimmed body on one line and "..."; "&" shown as written.
QString TemplateMenuCaption(const QString& Subject, const QString& BodyText);

// A tool button that paints a picture of its own over its foot, left of
// its arrow (the colour buttons' colour bars).
class TColorButton : public QToolButton {
public:
    using TDraw = std::function<void(QPainter& Painter, const QRect& Image, bool Enabled, bool Pressed)>;
    TColorButton(QWidget* Parent, TDraw Draw) : QToolButton(Parent), FDraw(std::move(Draw)) {}

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TDraw FDraw;
};
// The colour buttons' bar below their icon in Color, inset 2 pixels left
// and right; a grey frame when disabled or without a colour; one pixel
// further while pressed.
void DrawColorBar(QPainter& Painter, const QRect& Image, TColor Color, bool Enabled, bool Pressed);

// The outcome of a spelling menu over Word, Chosen being the caption of the
// item the user took (Word itself when none): the add or ignore item reports
// the word as handled, another word replaces it; else Result stays.
void SpellMenuChoice(const QString& Chosen, const QString& AddCaption, const QString& IgnoreCaption, QString& Word,
                     TSpellPopupOption& Result);

// An HTML editor whose text was all deleted writes in the mail font again:
// its one empty block and the caret take that font. True when it changed.
bool KeepMailFontInEmptiedDocument(TWebBrowser& Ed);
// Delete at the end of a line before a quotation: the caret moves to the
// quotation's first line, so the key works inside it. True when it moved.
bool MoveCaretIntoQuotation(TWebBrowser& Ed);
// Enter with the caret inside a quotation: the quotation is split around a
// new line in the mail font, where the caret goes, as one undo step. False
// (nothing done) outside a quotation or with a selection.
bool BreakOutOfQuotation(TWebBrowser& Ed);

// Takes the font families off the selected text of an HTML editor, the rest
// of its format kept and the selection left for the font chosen next.
void RemoveSelectionFonts(TWebBrowser& Ed);

// The picture file extensions (".bmp" ... ".gif", any case) that paste and
// drops insert as pictures.
bool IsPictureFileName(const QString& FileName);
// The clipboard into an HTML editor: files (pictures inserted, 96 % wide
// when at least that wide, other files added to Panel), else a bitmap
// without text (a ".jpg" attachment of Panel shown by its content id), else
// HTML (cleaned first), else the editor's own paste. Panel may be null.
class TAttachmentsFrame;
void InsertPictures(TWebBrowser& Ed, TAttachmentsFrame* Panel);
