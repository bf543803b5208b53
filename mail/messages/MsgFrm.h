#pragma once
// TMessageForm: the reader window of one message outside the mail module: a
// stored message, an ".eml" file or an ".eml" attachment, with its header
// rows of address chips, the body as HTML (no scripts, remote content only
// when allowed) or plain text, its attachments and the show-pictures bar.
// One window per stored message, kept in the open-reader list under the
// decimal message id (the empty key for raw messages); the list is guarded
// by a lock because mail threads ask for reloads. Each window frees itself
// when closed; all are freed before the database closes.

#include "core/utils/DateTime.h"
#include "mail/model/ComposerSeam.h"
#include "mail/window/MailWebView.h"
#include "mail/window/PreviewPictures.h"
#include "ui/foundation/Forms.h"

#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QEvent;
class QMenuBar;
class TMessageToolbar;
class QSplitter;
class QStatusBar;
class QToolBar;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPaintEvent;
class QTextBrowser;
class QTimer;
class QToolButton;
class QWheelEvent;
class QKeyEvent;
class QWidget;
class TAttachmFrame2;
class TTagEditFrame;
class TMailAccount;
class TMailAccountList;
class TMemoryStream;
class TAttachmentList;
class TMessage;
class TMessageList;
class TWebBrowser;
class TWebView;
struct TWebViewContext;
class TCategoryList;
class ITagsFrame;
class TMailForm;
class TMailRule;
class TMailRuleList;
class TAttachment;
class TToDoList;
class TReminder;

// Reload the message (also the tags-changed event of the mail model).
inline constexpr int ReaderRefreshEventType = 1034;
// Realign the window's controls once after maximising or restoring.
inline constexpr int ReaderRealignEventType = 1327;

class TMessageForm : public TAppWindowForm {
public:
    TMessageForm();
    ~TMessageForm() override;

    qint64 FidAccount = 0; // 0 for a raw message
    qint64 FidAccNot = -1;
    int FHeaderWidth = -1;
    std::unique_ptr<TMailAccountList> FAccounts;
    std::unique_ptr<TMessageList> FMessages;
    TMessage* FMessage = nullptr;
    QString FInitText;
    bool FHasHiddenImages = false;
    // The browser-engine view of HTML messages (MsgFrmWebView.cpp), made in
    // HTML2WindowParent on the first HTML display; until its first document
    // has loaded, and when the engine cannot start, the built-in view HTML
    // shows the message. FWebRule is the remote-content rule of its
    // document, FWebViewLoads counts the documents it has shown.
    TWebView* HTML2 = nullptr;
    QWidget* HTML2WindowParent = nullptr;
    bool FHTML2Created = false;
    bool FHasHiddenImagesResult = false;
    TMailWebRule FWebRule;
    int FWebViewLoads = 0;
    QString FWebFindText;
    // The page's answer to the last find: -1 while none came, else whether
    // the text was found.
    int FWebFindFound = -1;
    int FPrintsRunning = 0;
    bool WebViewShown() const;
    // False when the engine cannot start; the display then goes on.
    bool CreateReaderWebView();
    void HTML2DOMContentLoaded(bool Ok);
    void HTML2ContextMenuRequested(const TWebViewContext& Context);
    void HTML2Key(int Key, Qt::KeyboardModifiers Modifiers);
    void WebViewFind(bool Again);
    // The page as the engine shows it: printed (through the print dialog or
    // on the default printer), or written whole as a PDF file. False when
    // nothing was printed or written (logged).
    bool PrintShownPage(bool WithDialog);
    // Prints handed to the engine and not yet finished (their file or
    // spool job is complete once this is 0 again).
    int PrintsRunning() const { return FPrintsRunning; }
    bool SaveShownPagePDF(const QString& FileName);

    QWidget* AllHeadersPan;
    QWidget* Header1PanPan;
    QWidget* Header1PB;
    QWidget* Header1Pan;
    QLineEdit* SubjectEd;
    QFrame* ShowImagesPan;
    QLabel* ShowImagesLab;
    QMenu* ShowImagesPM;
    QTextBrowser* TextMem = nullptr;
    TWebBrowser* HTML;
    TAttachmFrame2* AttachmFilesFrame1;
    QSplitter* QuickReplySpl = nullptr;
    QFrame* QuickReplyPnl = nullptr;
    QTimer* ShowBodyTimer;
    QTimer* ImageResizeTimer;
    QTimer* MenuHideTimer = nullptr;

    // --- the bars: menu bar, button bar, status bar -------------------
    QMenuBar* TopPan = nullptr;
    QWidget* Panel1 = nullptr;
    QToolBar* ButtonsTB = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QAction *ShowButtonsMI = nullptr, *MenuBarMI = nullptr, *StatusBarMI = nullptr, *ViewQuickReply = nullptr;
    QAction *ZoomInMI = nullptr, *ZoomOutMI = nullptr, *ZoomResetMI = nullptr, *SourceMI = nullptr;
    QAction *CopyMI = nullptr, *SelectAllMI = nullptr;
    // The button bar's reply button: the reply command with the reply
    // templates as its drop-down.
    QAction* ReplyTBI = nullptr;
    // Customising the button bar: the View menu's entry and the bar's own
    // pop-up with its remove entry.
    QAction *CustToolbarTMI = nullptr, *CustToolbarMI = nullptr, *RemoveTBItemMI = nullptr;
    QMenu* CustToolbarPM = nullptr;
    // The button bar's items, layout, caption mode and fitting, from [Mail]
    // MsgViewToolbarOrder and MsgViewToolbarHideText.
    TMessageToolbar* FButtonsBar = nullptr;
    bool FAltPressed = false;
    // The zoom percent of message bodies, shared with the mail preview.
    void ZoomInMIClick();
    void ZoomOutMIClick();
    void ZoomResetMIClick();
    void ApplyZoom();
    // The picture menu's "this sender" and "always" entries.
    void ShowImThisMIClick();
    void ShowImAlwaysMIClick();
    // Shows or hides the button bar, the menu bar or the status bar.
    void ShowButtonsMIClick();
    void MenuBarMIClick();
    void StatusBarMIClick();
    // The button bar: the customise dialog (the layout is stored, empty
    // when it is the default) and the pop-up's remove entry.
    void CustToolbarMIClick();
    void CustToolbarPMPopup(const QPoint& Pos);
    void RemoveTBItemMIClick();
    // The reply button's drop-down, set again on the buttons the bar makes
    // after every layout change.
    void ButtonsBarChanged();
    // The window's key rules (true: the key is used).
    bool FormKeyDown(QObject* Sender, QKeyEvent* Event);
    void FormKeyUp(QKeyEvent* Event);
    // Ctrl with the wheel over the plain-text view zooms (true: handled).
    bool TextMemWheel(QWheelEvent* Event);

    // --- the quick reply ----------------------------------------------
    TTagEditFrame* QREditEd = nullptr;
    QWidget* QRSendPnl = nullptr;
    QComboBox* QRReplyCB = nullptr;
    QComboBox* QRSenderCB = nullptr;
    QToolButton* QREncryptBtn = nullptr;
    QAction *QREncryptMI = nullptr, *QRSignMI = nullptr;
    QToolButton* QRSendBtn = nullptr;
    QLabel* QRFilesLab = nullptr;
    std::unique_ptr<TMailAccountList> AllAccounts;
    int QRMinHeight = 0;
    // The files attached to the quick reply.
    QStringList QRFiles() const { return FQRFiles; }
    void SetQRFiles(const QStringList& Files);
    // Files dropped on the panel (a drag of this very message is refused).
    void AddQRFiles(const QStringList& Files);
    // The editor's text as the composer takes it: HTML in formatted mode.
    QString QRText() const;
    bool QRTextMode() const;
    void FillQuickReplySenders();
    void QRUpdateSendBtn();
    void QRSendBtnClick();
    // Drops the attached files that no longer exist, naming them in one
    // warning; true when any went.
    bool DropVanishedQRFiles();
    // The files as the composer's "Files" value (comma text).
    QString QRFilesValue() const;
    // "CustomQuote" with the view's selection when only the selection is
    // quoted. False when the browser engine is asked for its selection
    // first: Again runs once the answer is in FCustomQuote.
    bool AddSelectionQuote(QList<QPair<QString, QString>>& Values, const std::function<void()>& Again);
    // The quick reply from its quote on, as the send command or the engine's
    // answer to the selection request goes on.
    void QRSendQuoted(QList<QPair<QString, QString>> Values, qint64 ID, qint64 IdentityAccount);
    // The engine's selection for a pending answer ("$$$empty$$$" for none);
    // FCustomQuoteAsked while the engine has not answered.
    QString FCustomQuote;
    bool FCustomQuoteAsked = false;
    // Keeps the unsent text and files for the message (the mail preview shares them).
    void SaveQuickReplyDraft();
    // The splitter's rule: a height kept in bounds (0 below the minimum).
    int QuickReplyHeightInBounds(int Height) const;
    void ViewQuickReplyExecute();

    TMailAccount* GetAccount();
    qint64 GetAccountID();
    // The window's key in the open-reader list; empty for a raw message.
    QString Key() const;

    void LoadMessage();
    void ShowBodyTimerTimer();
    void ShowAllImagesMIClick();
    // Fits the plain-text view's pictures to its width (50 ms after a resize).
    void ImageResizeTimerTimer();
    bool LegacyHasHiddenImages();
    void LanguageChanged() override;

    // The header block.
    void AddHeaderLine(QWidget* Container, const QString& Caption, const QString& Addresses, int Index);
    void ShowDate(const QString& Text);
    void Header1PanResize(QWidget* Sender);
    void ShowPriorityLine(bool Show);
    // The more chip of a row (null for a row that does not exist).
    QToolButton* MoreChip(int Row) const;
    // The address chips of a row, in order (the more chip excluded).
    QList<QToolButton*> AddressChips(int Row) const;

    // Saves an edited subject (the message commands fill it).
    static std::function<void(TMessageForm& Form, const QString& Subject)>& SaveSubjectHook();

    // --- the message commands -------------------------------------------
    QAction *MarkAsRead = nullptr, *MarkAsUnread = nullptr, *MarkAllMI = nullptr, *MarkStar = nullptr;
    QAction *MarkAsSpam = nullptr, *MarkAsNotSpam = nullptr, *DeleteAC = nullptr, *Archive = nullptr;
    QAction *ViewPrev = nullptr, *ViewNext = nullptr, *SaveAC = nullptr, *SaveAsTemplateMI = nullptr;
    QAction *NewAC = nullptr, *CloseAC = nullptr;
    QMenu *MoveToSMI = nullptr, *CopyToSMI = nullptr;
    // The update handlers of every command.
    void UpdateCommands();
    // Reassigns the read-mark (807) and spam (808) shortcuts.
    void UpdateMarks();
    void MarkAsReadExecute(bool Read);
    void MarkAllExecute();
    void MarkStarExecute();
    void MarkAsSpamExecute();
    void MarkAsNotSpamExecute();
    void DeleteExecute();
    void ArchiveExecute();
    void MoveToFolder(qint64 idTarget);
    // The copy's id; 0 when nothing was copied.
    qint64 CopyToFolder(qint64 idTarget);
    // Fills a Move to or Copy to menu with the accounts and their folders.
    void MoveToSMIPopup(QMenu* Menu);
    void ViewNextExecute(bool Next);
    // Stores the subject field's text as the message's subject.
    void SaveExecute();
    // The template's id; 0 when none was stored.
    qint64 SaveAsTemplateExecute();
    void NewExecute();
    // The mail module's neighbour of a message in its list (0: none): the
    // hook when set (tests), else the shown mail window's list.
    static std::function<qint64(qint64 idFolder, qint64 idMessage, bool Next)>& NeighbourHook();
    static qint64 Neighbour(qint64 idFolder, qint64 idMessage, bool Next);

    // --- tags and category ------------------------------------------------
    // The Tags menus of the menu bar and the "..." pop-up (add, explorer,
    // remove all, one entry per tag).
    QMenu *TagsMI = nullptr, *TagsOMI = nullptr;
    // The chips of the message's tags with their button, on the subject's line.
    QWidget* TagsPan = nullptr;
    ITagsFrame* TagsFrameNew = nullptr;
    QToolButton* TagsBtn = nullptr;
    // The category box (none, the categories, the manage entry) and menus.
    QComboBox* CategoryCB = nullptr;
    QMenu *CategoryMI = nullptr, *CategoryOMI = nullptr;
    std::unique_ptr<TCategoryList> FCategories;
    // The header width the chips were last laid out for (-1: lay out anew).
    int FTagsWidth = -1;
    void TagsMIPopup(QMenu* Menu);
    void TagsMenuItemClick(QAction* Item);
    void TagsAddMIClick();
    void TagsEditMIClick();
    void TagsRemoveAllMIClick();
    void TagsBtnClick();
    // Removes one tag (a chip's delete).
    void RemoveTag(const QString& Tag);
    // Every change of the tags ends here: stored, the server's flags
    // replaced, the mail module told, the chips laid out again.
    void TagsChanged();
    // Places the chip panel on the subject's line; Force lays it out even
    // when the width did not change.
    void LayoutTags(bool Force);
    // Where the chip panel lies: W the header width, L the subject's left
    // edge, T the subject text's width, N the room the chips ask for.
    struct TTagsSpan {
        int Left = 0;
        int Width = 0;
    };
    static TTagsSpan TagsPanelSpan(int W, int L, int T, int N);
    void FillCategoryCB();
    void CategoryCBChange(int Index);
    void CategoryMenuPopup(QMenu* Menu);
    void SetCategory(qint32 idCategory);
    // A new mail rule prefilled from the message (its editor stores it),
    // and the sender added to the contacts (opened in the contact editor).
    QAction *RuleFromMessageMI = nullptr, *AddSenderToContOMI = nullptr;
    void RuleFromMessageExecute();
    void AddSenderToContExecute();
    // The rule the command opens the editor with (the caller owns it).
    std::unique_ptr<TMailRuleList> RuleFromMessage(TMailRule*& Rule);
    // An attachment deleted in one of the attachment views.
    void AttachmentDeleted();
    // The mail module window when it is the active view (the shown one
    // when there is no main window); null otherwise.
    static TMailForm* ActiveMailForm();
    // The mail module's list reloads (the mail view refresh).
    static void RefreshMailView();

    // --- replies and forwards ---------------------------------------------
    QAction *Reply = nullptr, *ReplyAll = nullptr, *Forward = nullptr, *ForwardAsAttachment = nullptr;
    // The reply-template submenus of the menu bar and of the header buttons.
    QMenu *ReplyTemplTBI = nullptr, *ReplyAllTemplTBI = nullptr, *ForwardTemplTBI = nullptr;
    // The header block's buttons: reply, reply to all, forward and "...".
    QToolBar* Header1TB = nullptr;
    QAction* OtherHMI = nullptr;
    QMenu* OptionsPM = nullptr;
    // The templates the last opened template menu shows.
    std::unique_ptr<TMessageList> FTemplates;
    struct TTemplateEntries;
    std::shared_ptr<TTemplateEntries> FTemplateEntries;
    TReplyType FTemplateReplyType = rtReply;
    // The reply type a reply command's name stands for.
    static TReplyType ReplyTypeOfCommand(const QString& Name);
    // Reply, reply to all, forward, forward as attachment: hands the message
    // to the composer (a raw message as a temporary Drafts copy) and closes.
    void ReplyExecute(const QString& CommandName);
    // Fills a template submenu for one folder of the Templates tree (the
    // top: idFolder < 0, the templates read afresh for that reply type).
    void ReplyTemplTBIPopup(QMenu* Menu, int Tag, qint64 idFolder);
    void ReplyTemplateClick(qint64 idTemplate);
    // One "CRAction" + template id action per canned response.
    void UpdateCannedShortcuts();
    void CannedResponseExecute(qint32 idTemplate);
    void UpdateReplyCommands();

    // --- Meeting invitations, follow-up and conversions ------------------
    // What the shown message's calendar attachment is: 0 an invitation (or
    // none), 1 to 3 an answer (accepted, tentative, declined), 4 a
    // cancellation; the stored item an answer or cancellation refers to;
    // the attendee the bar speaks for and the name an inserted ATTENDEE
    // line carries.
    int FInvitedTaskReply = 0;
    qint64 FInvitedTaskId = 0;
    QString FAttendeeAddress;
    QString FAttendeeName;
    // The event bar above the show-pictures bar and its answers; the two
    // that import carry the menu with the edit entry.
    QFrame* EventPnl = nullptr;
    QLabel* EventLab = nullptr;
    QToolButton *AcceptEventBtn = nullptr, *TentEventBtn = nullptr, *RejectEventBtn = nullptr;
    QMenu* InviteBtnPM = nullptr;
    QAction* InviteEditMI = nullptr;
    // Sets the bar up for the shown message (end of every display, after
    // every answer).
    void UpdateInvitation(TMessage* Message);
    // An answer's or cancellation's kind for Address (0 none, 1 to 3, 4) and
    // its key (recurrence id in front of the UID).
    static int ClassifyInvitationReply(const QString& Address, TAttachment& Attachment, QString& Key);
    // The three buttons and the edit entry.
    void TentEventBtnClick(QObject* Sender);
    // The edit entry remembers which button's menu it came from.
    void InviteBtnPMPopup(QObject* Sender);
    // Opens an invitation for editing (tests answer it; unset: the
    // attachment frames' opening).
    static std::function<bool(TAttachment& Attachment)>& OpenInvitationHook();

    // The follow-up to-dos of the shown message, their banner above the
    // message pages and the follow-up menus of the Edit menu and of the
    // "..." pop-up.
    std::unique_ptr<TToDoList> FFollowUps;
    QFrame* FollowPan = nullptr;
    QToolButton* FollowBtn = nullptr;
    QLabel* FollowLab = nullptr;
    QMenu *FollowUpSMI = nullptr, *FollowUpOCSMI = nullptr;
    // One handler for every follow-up entry; Tag the entry's (negative).
    void FolTodayMIClick(int Tag);
    // Checks the entry that fits the follow-up's due day.
    void FollowUpMenuPopup(QMenu* Menu);
    void UpdateFollowUpBar();
    // New event, to-do or note from the message, in the Edit menu's and
    // the "..." pop-up's Create submenus.
    QAction *ConvertToAppointment = nullptr, *ConvertToTask = nullptr, *ConvertToNote = nullptr;
    QMenu *ConvertToSMI = nullptr, *ConvertToOSMI = nullptr;
    // Kind: itTask, itToDo or itNote.
    void ConvertExecute(int Kind);
    void ConvertUpdate();
    // Every To and Cc address a contact; one address (the address menu's
    // entry) a contact opened in the contact editor.
    QAction* AddToContAllMI = nullptr;
    void AddToContAllExecute();
    void AddAdrMIClick(const QString& Address);
    // The From, To and Cc rows rebuilt with their contact marks.
    void ContactsUpdated();
    void CreateInviteFollowCommands();
    void CreateFollowUpCommands();

    // --- Translation, zoom and view commands ------------------------------
    // (MsgFrmTranslate.cpp, MsgFrmBrowser.cpp)
    // The translation bar above the body.
    QFrame* TranslatePan = nullptr;
    QWidget* TranslatePB = nullptr;
    QLabel* TranslateLab = nullptr;
    QComboBox* TranslateCB = nullptr;
    QToolButton *TranslateBtn = nullptr, *TranslateNeverBtn = nullptr, *TranslateSettBtn = nullptr,
                *TranslateCloseBtn = nullptr;
    void CreateTranslateBar();
    // The bar as a new display begins: hidden, combo and never link back,
    // the captions reset.
    void ResetTranslateBar();
    // After the body is shown: the kept translation, the known languages or
    // a detection in the background (never for the program's own folders).
    void StartTranslation(bool TextView, bool OwnFolder);
    // Detection results (the job) or a message whose languages are known.
    void LangDetectingDone(class TATJob* Sender);
    void LangDetectingDone(TMessage* Sender);
    // Translation results (the job) or a message with a current translation.
    void TranslatingDone(class TATJob* Sender);
    void TranslatingDone(TMessage* Sender);
    void TranslateCBChange();
    void TranslateBtnClick();
    void TranslateCloseBtnClick();
    void TranslateNeverBtnClick();
    void TranslateSettBtnClick();
    void TranslatePBPaint();
    // Whether Code is an item of the comma list Never (any case).
    static bool LanguageIsNever(const QString& Never, const QString& Code);
    // The code of the combo's chosen language.
    QString TranslateCBCode() const;

    // The legacy view's pictures: the ones a click showed at their own
    // size (cleared at every display) and the cursor kind shown now.
    TPreviewImageSizes FImageSizes;
    int FHTMLZoomCursor = 0;
    void HTMLMouseMove(const QPoint& Pos);
    bool HTMLMouseDown(Qt::MouseButton Button, const QPoint& Pos);
    void HTMLScroll();
    // The plain-text view's pictures and links.
    int FTextZoomCursor = 0;
    void TextMemMouseMove(const QPoint& Pos);
    bool TextMemMouseDown(const QPoint& Pos);
    void TextMemMouseUp();

    // The body's context menu and the view commands beside it.
    QMenu* EditPM = nullptr;
    QAction *CutMI = nullptr, *PasteMI = nullptr, *FindMI = nullptr, *CopyLinkMI = nullptr, *AddAdrMI = nullptr,
            *ComposeMailMI = nullptr, *CopyEmailMI = nullptr, *CopyImageMI = nullptr, *SavePictMI = nullptr,
            *SaveBkgrMI = nullptr, *ShowImageMI = nullptr, *ShowAllImagesMI = nullptr;
    QAction *FilePrintMI = nullptr, *PrintTBI = nullptr, *SaveAsFileMI = nullptr, *SaveAttachm = nullptr;
    QString FCurURL, FCurImagePath;
    // The blocked picture under the menu (its document position), or -1.
    int FCurImgElement = -1;
    void CreateViewCommands();
    // Sets the menu's entries for the point of View (a viewport point).
    void EditPMPopup(QWidget* View, const QPoint& Pos);
    void CopyExecute();
    void UpdateCopyCommand();
    void SelectAllExecute();
    void FindExecute();
    void ShowImageMIClick();
    void CopyLinkMIClick();
    void AddAdrMIClick();
    void ComposeMailMIClick();
    void CopyImageMIClick();
    void SavePictMIClick();
    void SaveBkgrMIClick();
    void SaveAttachmExecute();
    // The attachment a picture path names (a "cid:" or attachment name), or null.
    class TAttachment* PictureAttachment(const QString& Path);
    // Downloads a web picture into FileName through a temporary file: a
    // failed download leaves no file. False with Error set on failure.
    static bool DownloadPictureToFile(const QString& URL, const QString& FileName, QString& Error);
    // The file name a web picture is offered under: the URL's last path
    // part up to the "?".
    static QString WebPictureFileName(const QString& URL);
    void UpdateViewCommands();
    void UpdateColors() override;

protected:
    bool event(QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void CreateQuickReply();
    void CreateBars();
    // The designed layout is taken and the stored one applied once every
    // command stands on the bar.
    void InitToolbarLayout();
    void ArrangeQuickReply(int FolderType);
    void FormShow();
    void FormDestroy();
    void ClearMessage();
    void PaintSenderPicture(QPaintEvent* Event);
    void CreateCommands();
    void CreateTagCommands();
    void AddFolderItems(QMenu* Menu, TMailAccount& Account, qint64 idParent, bool Copy);
    qint64 SpecialFolder(TMailAccount& Account, int FolderType, bool Create);
    void MovedTo(qint64 idTarget);
    void CreateReplyCommands();
    // After a reply: the drafts forgotten, the mail preview refreshed.
    void ForgetQuickReply(qint64 idMessage);

    bool FShownOnce = false;
    bool FDestroyed = false;
    // The attachment list registered for the shown message's "cid:" pictures.
    TAttachmentList* FRegisteredAttachments = nullptr;
    void UnregisterShownAttachments();
    bool FInLayout = false;
    QStringList FQRFiles;
    bool FQRArranging = false;
};

// Open readers (UI thread), and the refresh that mail threads may call.
void InitMessageWindows();
void CloseAllMessageWindows();
bool ShowMessageWindow(qint64 idAccount, qint64 idMessage, qint64 idAccNot);
// A reader for a raw message, shown; null when the stream holds nothing.
TMessageForm* ShowMessageFromStream(TMemoryStream& Stream);
// Only with a mail account that can send; an unreadable file raises its error.
void OpenEMLFile(const QString& FileName);
// Asks the open reader of the message (if any) to reload; any thread. The
// mail model's RefreshMessageWindow reaches it through its hook.
bool RefreshOpenReader(qint64 idMessage);
void RefreshReaderAttachments();
// The open readers, in the list's order (UI thread).
QList<TMessageForm*> MessageWindowsList();
// The account of the active reader window, -1 when none is active.
qint64 ActiveReaderAccount();
// Files the reader under another key of the open-reader list.
void RekeyMessageWindow(TMessageForm* Window, const QString& Key);

// Picture Index of the main window's button images for a command of the
// message windows; none without the main window's list or where the list
// holds no picture.
QIcon MessageWindowPicture(int Index);

// Printing a reader's message (WithDialog: through the print dialog) and
// saving it as a file, filled by the printing and the export units; while
// unset, the window's print and save-as entries are hidden.
using TReaderPrintHook = std::function<void(TMessageForm& Form, bool WithDialog)>;
using TReaderSaveAsFileHook = std::function<void(TMessageForm& Form)>;
void SetReaderPrintHook(TReaderPrintHook Hook);
void SetReaderSaveAsFileHook(TReaderSaveAsFileHook Hook);

// Fills the hooks and the shell interface that reach the reader windows, the
// source window and the header coder; once at start-up.
void InstallMessageWindows();
