#pragma once
// The mail module window (view 5 of the main window): the folder tree of
// every account with the favourites, the message list of the chosen folder
// (flat, in date or field groups, with the pinned group) drawn as cards,
// the unread counts and the status line, and the live merge of what the mail
// threads and other windows change.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QModelIndex>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QHash>
#include <QVariant>
#include <QVariantList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

#include "mail/window/MailWebView.h"
#include "mail/window/PreviewPictures.h"

class QAction;
class QCheckBox;
class QComboBox;
class QMouseEvent;
class QWheelEvent;
class QPainter;
class QTextEdit;
class TAttachment;
class TMailStore;
class TWebView;
struct TWebViewContext;
class TAttachmentList;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TMailBrowser;
class TMessageList;
class QEvent;
class QEventLoop;
class QFrame;
class QKeyEvent;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QLabel;
class QMenu;
class QMenuBar;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QWidget;
class TMailAccount;
class TTagText;
class TTagEditFrame;
class TImageList;
class TMailFolder;
class TMailFoldersModel;
class TMailFoldersTree;
class TNoteIconList;
class TMailFolderView;
class TMessage;
class TMessageListDelegate;
class TMessageListModel;
class TMessageView;
class TMySearchEdit;
class TUndoStack;
class TTemplateList;
class TFilterForm;
class TContactList;
class TToDoList;
class TToDo;
class TDB;
class TReminder;
struct TMsgRow;

class TMailForm : public TSyncForm {
public:
    explicit TMailForm(QWidget* Parent = nullptr);
    ~TMailForm() override;

    // ---- The folder tree (MailFrmFolders.cpp) ----
    // Gives FoldersVT (made as a TMailFoldersTree) its handlers, the
    // favourites button and menu items and the folder-pane submenu.
    void SetupFolderTree();
    TMailFoldersTree* FoldersTree() const;
    TMailFoldersModel* FoldersModel() const;
    // Selects the folder of the newest new mail and clears the new-mail
    // marks of its account.
    void SelectNewMailFolder();
    int FoldersVTCompareNodes(const QModelIndex& Node1, const QModelIndex& Node2) const;
    // The folder-tree focus moves from OldNode to Node; false refuses it.
    bool FoldersVTFocusChanging(const QModelIndex& OldNode, const QModelIndex& Node);
    void FoldersVTFocusChanged(const QModelIndex& Node);
    void FoldersVTCollExpanded(const QModelIndex& Node, bool Expanded);
    void FoldersVTAfterPaint();
    void FoldersVTContextPopup(const QPoint& Pos);
    void FavMoreBtnClick();
    void FavPMPopup();
    void FavTopMIClick();
    void FavBottomMIClick();
    void FavCompactMIClick();
    void SortFoldersSMIPopup();
    void HideFolderIconsExecute();
    // Rebuilt by the next use: the contact list and the addresses already
    // looked up among the contacts (the known-sender test).
    void ResetContactCaches();

    QToolButton* FavMoreBtn = nullptr;
    QAction* FavTopMI = nullptr;
    QAction* FavBottomMI = nullptr;
    QAction* FavCompactMI = nullptr;
    QMenu* SortFoldersSMI = nullptr;
    QAction* HideFolderIcons = nullptr;
    std::unique_ptr<TNoteIconList> FNoteIcons;
    std::unique_ptr<TImageList> FNoteIconImages;
    // The glyph before summed counts, chosen at unit start-up by the tree font.
    static QString FolderSumGlyphText;
    // The tree's scroll offset, kept across rebuilds and windows.
    static inline QPoint FFoldersScroll;

    // ---- The message list, cards and refresh (MailFrm*.cpp) ----

    // Components (owned through their Qt parents).
    QMenuBar* TBXToolbar1 = nullptr;
    QMenu* EditMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* MessageMenu = nullptr;
    QMenu* ToolsMenu = nullptr;
    QWidget* TopPan = nullptr;
    QToolBar* TopTB = nullptr;
    QLabel* FindLbl = nullptr;
    QToolBar* Top2TB = nullptr;
    TMySearchEdit* FindCB = nullptr;
    QWidget* CustomizedPnl = nullptr;
    QWidget* FBody = nullptr;
    QWidget* MessagesPan = nullptr;
    QTreeView* FoldersVT = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* MsgListPnl = nullptr;
    QWidget* QuickFilter2Pan = nullptr;
    QToolBar* QSortTB = nullptr;
    QToolButton* QSortBtn = nullptr;
    QToolButton* GroupByBtn = nullptr;
    QWidget* QuickFilterPan = nullptr;
    QToolBar* QuickFilterTB = nullptr;
    QTreeView* MessagesVT = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* MessagePan = nullptr;
    QWidget* SubjectPan = nullptr;
    QWidget* Header1PanPan = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TextTS = nullptr;
    QWidget* AttachmentsTS = nullptr;
    QTextBrowser* HTML2 = nullptr;
    QTextBrowser* TextMem = nullptr;
    QWidget* ShowImagesPan = nullptr;
    QWidget* FollowPan = nullptr;
    QWidget* TranslatePan = nullptr;
    QWidget* EventPnl = nullptr;
    QWidget* SignPan = nullptr;
    QWidget* DecrPan = nullptr;
    QWidget* BottomEmptyPan = nullptr;
    QSplitter* QuickReplySpl = nullptr;
    QWidget* QuickReplyPnl = nullptr;
    // The quick reply's rich-text field.
    TTagEditFrame* QREditEd = nullptr;
    QWidget* QRSendPnl = nullptr;
    QToolButton* QRSendBtn = nullptr;
    QObject* ActionList1 = nullptr;
    QAction* HideReadMsg = nullptr;
    QAction* GrCollapseMI = nullptr;
    QAction* GrExpandMI = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* MarkAsRead = nullptr;
    QAction* MarkAsUnread = nullptr;
    QMenu* FoldersPM = nullptr;
    QMenu* MessagesPM = nullptr;
    QMenu* FieldsPM = nullptr;
    QMenu* FindFieldsPM = nullptr;
    QMenu* EditPM = nullptr;
    QMenu* ShowImagesPM = nullptr;
    QMenu* CustomizedPM = nullptr;
    QMenu* CustToolbarPM = nullptr;
    QMenu* InviteBtnPM = nullptr;
    QMenu* FavPM = nullptr;
    QMenu* QREncryptPM = nullptr;
    QMenu* MoveToPM = nullptr;
    QTimer* UpdateFolderTimer = nullptr;
    QTimer* ShowMessageTimer = nullptr;
    QTimer* ShowMessagesTimer = nullptr;
    QTimer* AutoDeleteTimer = nullptr;
    QTimer* SearchTimer = nullptr;
    QTimer* FindTimer = nullptr;
    QTimer* FindFillTimer = nullptr;
    QTimer* ScrollTimer = nullptr;
    QTimer* ImageResizeTimer = nullptr;
    // Timer 2 of the window: marks the shown message read.
    QTimer* MarkReadTimer = nullptr;

    // ---- Module slots ----
    TUndoStack* GetUndoStack() override;
    void UpdateData() override;
    void SaveData() override;
    void SelectRecord(qint64 ID, const QString& Params) override;
    QString GetSelection(bool ForEdit) override;
    QString GetDisplayed() override;
    void UpdateColors() override;
    void LanguageChanged() override;

    // ---- Mail rules (MailRuleFromMessage.cpp) ----
    QAction* MailRulesAction = nullptr;
    QAction* RuleFromMessage = nullptr;
    QAction* RuleFromFolder = nullptr;
    void CreateRuleCommands();
    void MailRulesExecute();
    void RuleFromMessageExecute();
    void RuleFromMessageUpdate();
    void RuleFromFolderExecute();
    void RuleFromFolderUpdate();
    // The main window's address menu makes rules through the rule editor:
    // one condition (Field on Text) and a move without a folder.
    static void CreateAddressMailRule(int Field, const QString& Text, bool ApplyToOutMessages);

    // ---- Selection queries ----
    TMailFolder* GetSelectedFolder();
    qint64 GetSelectedFolderID();
    TMailAccount* GetSelectedAccount(bool NotByMessage);
    QString DiagAccount();
    int GetSelectedFolderHighType();
    int FolderTypeOfID(qint64 idFolder);
    TMessage* GetFocusedMessage();
    qint64 GetFocusedMessageID();
    TMessage* GetMenuMessage();
    bool IsAllInboxesSelected();
    bool SelectedFolderHasNoInferiors();
    int GetMessageRowCount();
    bool IsInQuickReplyPane(const QPoint& ScreenPoint);
    // The folder-tree node in focus (invalid when none).
    QModelIndex FocusedFolderNode() const;

    // ---- Layout ----
    // The [Mail] View value with the legacy values mapped (3-5, out of range).
    static int NormalizedView();
    void ArrangePanes();
    // The splitters take the pane sizes of the settings.
    void ApplyPaneSizes();
    // The size Splitter1 may take (width in the vertical layout, height
    // otherwise) when the user drags it to NewSize; stores the result.
    int Splitter1Accepted(int NewSize);
    void MessagePanResize();
    // The narrowest the message list gets beside the folder tree or the
    // preview: a card's sender and the start of its subject stay readable.
    static constexpr int MessageListReadableChars = 28;
    int MessageListReadableWidth() const;
    // Splitter's first pane back to its size of the settings, as far as the
    // splitter's length allows.
    void RestorePaneSize(QSplitter* Splitter);

    // ---- The message list (MailFrmList.cpp) ----
    void RebuildMessageList(bool Reload, const QString& SelectIDs = QString(), bool ReloadView = false,
                            bool RebuildThreads = false, bool KeepColumnWidths = false);
    void BuildMessageRows(bool Reload, bool FirstPass);
    bool CheckUserInput(bool Repaint);
    static bool IsGroupRow(const TMsgRow* Row);
    bool IsGroupRow(const QModelIndex& Node) const;
    TMsgRow* RowOf(const QModelIndex& Node) const;
    QModelIndex NodeOf(const TMsgRow* Row) const;
    TMessage* MessageOf(const TMsgRow* Row) const;
    // The effective group field: 0 for dates, -2 for none.
    int EffectiveGroupField() const;
    QString GetGroupCaption(const TMsgRow* Row, bool NoCount) const;
    int MessagesVTCompareNodes(const TMsgRow* A, const TMsgRow* B) const;
    void MessagesVTExpanded(const QModelIndex& Node, bool Expanded);
    void GrCollapseAll(bool Collapse);
    qint64 GetMessage(qint64 idFolder, qint64 CurrentMessage, bool Next);
    void KeepRead(const QString& IDs, bool Read, bool WasUnread);
    bool IsUnreadOnlyView() const;
    bool IsKeptRead(qint64 idMessage) const;
    void ClearKeptRead();
    bool IsInPinned(const TMsgRow* Row) const;
    bool IsLastPinned(const TMsgRow* Row) const;
    bool IsReplyRow(const TMsgRow* Row) const;
    bool ShowsPreviewText(TMessage* Message) const;
    bool IsOverListHotSpot();
    void HideReadMsgExecute();
    // Whether the message passes the quick filters and the search text.
    bool PassesFilter(TMessage& Message) const;
    void ResetRowHeights();
    void SelectFirstMessageRow();
    // Selects the message rows of the comma list (the first id focused);
    // false when none is in the list.
    bool SelectRowsByIDs(const QString& IDs);

    // ---- Refresh (MailFrmRefresh.cpp) ----
    void QueueFolderRefresh(qint64 idFolder);
    void UpdateFolderTimerTimer();
    void RefreshList();
    bool CanInsertIntoGroups();
    TMsgRow* FindGroupRowOf(TMessage& Message);
    void RemoveEmptyGroups();
    void MessageLoaded(qint64 idMessage);
    // Set while write transaction 1 of the main connection is open.
    bool MainWriteOpen() const;

    // ---- Counts and status (MailFrmStatus.cpp) ----
    void UpdateUnreadCounts(qint64 idFolder);
    void UpdateStatusLine();
    void UpdateGroupByCaption();
    // The status bar text UpdateStatusLine wrote last.
    QString StatusText() const { return FStatusText; }

    // ---- Window messages ----
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void FormKeyDown(QKeyEvent* Event);
    void DatabaseEvent(const QString& Name);

    // The group text of a message for grouping by a field.
    QString GetGroupText(TMessage& Message, int Field, bool WithSortDigit) const;
    // Milliseconds between two looks at the input queue during a build.
    static inline int InputCheckInterval = 200;
    // Set by the database events: categories or to-dos changed since the
    // last build or 1226.
    static inline bool FCategoriesChanged = false;
    static inline bool FToDosChanged = false;
    // The folder tree's build (MailFrmFolders.cpp).
    void LoadFolderTree(bool ClearChanged, qint64 SelectID);

    // ---- State ----
    std::unique_ptr<TMessageView> FView;
    std::unique_ptr<TMailFolderView> FFolderView;
    QStringList FChangedFolders;
    std::unique_ptr<QStringList> FFilters;
    qint64 FDiagAccountID = 0;
    int FHeaderWidth = -1;
    int FTagsWidth = -1;
    int FCurCustTemplateID = -1;
    bool FHTML2Created = false;

    bool FCancelSearch = false;
    bool FRebuildAgain = false;
    QString FRebuildSelection;
    bool FRebuildByFindTimer = false;
    bool FInterrupted = false;
    QString FBuiltFindText;
    bool FMessageLoading = false;
    bool FDeferLogged = false;
    bool FFindFilling = false;
    bool FFoldersLoading = false;
    bool FFindFillUnfinished = false;
    bool FUnreadQuickFilter = false;
    QSet<QString> FKeptRead;
    std::vector<qint64> FLoadedDeferred;
    QStringList FFieldSections;
    std::vector<TMsgRow*> FSectionRows;
    // A rebuild asked while a build ran: run when the build ends.
    struct TPendingRebuild {
        bool Asked = false;
        bool Reload = false;
        bool ReloadView = false;
        bool RebuildThreads = false;
        bool KeepColumnWidths = false;
        QString SelectIDs;
    } FPendingRebuild;
    QModelIndex FLastLoadedNode;
    bool FLastLoadedNodeValid = false;
    TMsgRow* FPMNode = nullptr;
    // Card hot spots in the list's client coordinates.
    QRect FFollowUpIconRect, FStarredRect, FReadUnreadRect, FMarkSpamRect, FPinRect, FMoveToRect, FDeleteRect,
        FReadUnreadRect2;
    TMessageListModel* FListModel = nullptr;
    TMessageListDelegate* FListDelegate = nullptr;
    QString FStatusText;
    int FBuildCount = 0;

    // ---- Preview and header strip (MailFrmPreview.cpp, MailFrmHeader.cpp) ----
    // Shows the focused message in the preview pane, or empties the pane;
    // without Force a message already on screen is not shown again.
    void ShowFocusedMessage(bool Force);
    // Whether the HTML view's document holds a picture whose source was
    // disabled by the clean-up.
    bool HasBlockedImages();
    // The header strip: row Index of Panel with its caption and address text.
    void AddHeaderLine(QWidget* Panel, const QString& Caption, const QString& Addresses, int Index);
    void SetHeaderDate(const QString& Text);
    // Lays the rows of Sender out (Header1Pan's resize event).
    void HeaderPanResize(QWidget* Sender);
    // The sender picture of the focused message into Header1PB.
    void Header1PBPaint(QPainter& Canvas);
    // "..." of the header toolbar: the list's menu at the toolbar.
    void OtherHMIClick();
    // The picture attachments shown below the body (no content id,
    // JPEG/PNG/GIF/BMP by extension, any case), in the tile frame's order.
    std::vector<TAttachment*> PictureAttachments() const;
    // The browser views' tail of those pictures.
    QString PictureTail() const;
    void ApplyMailZoom();
    // The preview's own texts in the current language.
    void PreviewLanguageChanged();
    // The address buttons take the contact or the plain address image again.
    void RefreshHeaderContacts();

    // What later parts of the window fill; empty here.
    // The follow-up bar (MailFollowUp.cpp).
    void UpdateFollowUpBar();
    // The invitation bar (MailInvitations.cpp) for Message, else the focused one.
    void UpdateInvitationBar(TMessage* Message = nullptr);
    void ArrangeTagStrip() { LayoutTagStrip(); }
    void ChooseQuickReplySender() { FillQuickReplySenders(); }
    // Marks the search terms in the view that shows the focused message.
    void HighlightFindText();
    // Writes the pane's sender, text and files of the shown message into
    // the drafts (an empty pane removes them).
    void SaveQuickReplyDraft();
    // The translation bar (MailTranslateBar.cpp): the translated state of
    // the shown message, the bar from its stored detection, a detection
    // that finished.
    void ShowTranslationState(TMessage& Message);
    void OfferTranslation(TMessage& Message);
    void TranslationDetected(class TATJob* Sender);
    // The signature strip for a signature the OpenPGP routines checked:
    // Report is their text of the check (signer, key and time, or the
    // unknown key), Valid whether the signature holds.
    void SignatureReport(const QString& Report, bool Valid);
    // The text view's picture at document Position gets Width, its height
    // following the picture's own proportions.
    void SetPictureWidth(int Position, int Width);
    // The text view's styles at Percent of the program's font size.
    void ScaleTextStyles(int Percent) { ZoomRichView(Percent); }
    // The address-button and overflow-button handlers (set by the address
    // menus' unit); null does nothing.
    std::function<void(QToolButton* Button)> AddressButtonDropDown;
    std::function<void(QToolButton* Button, QMouseEvent* Event)> AddressButtonMouseDown;
    std::function<void(QToolButton* Button, QMouseEvent* Event)> AddressButtonMouseMove;
    std::function<void(QToolButton* Button)> AddressButtonMouseLeave;
    std::function<void(QToolButton* Button)> OverflowButtonDropDown;
    // Called with every exception the HTML hand-over raises (after its log
    // line); tests watch it.
    static inline std::function<void(const QString& HTML)> FCleanHTMLHook;

    QWidget* MsgTextPnl = nullptr;
    TMailBrowser* HTML = nullptr;
    QWidget* HTML2WindowParent = nullptr;
    QLabel* SignLab = nullptr;
    QLabel* DecrLab = nullptr;
    QTextEdit* SubjectEd = nullptr;
    QWidget* ForTagsPnl = nullptr;
    QWidget* Header1PB = nullptr;
    QWidget* Header1Pan = nullptr;
    QToolBar* Header1TB = nullptr;
    QAction* ReplyHMI = nullptr;
    QAction* ReplyAllHMI = nullptr;
    QAction* ForwardHMI = nullptr;
    QAction* OtherHMI = nullptr;
    QLabel* DateLbl = nullptr;
    QLabel* TranslateLab = nullptr;
    QToolButton* TranslateBtn = nullptr;
    QComboBox* TranslateCB = nullptr;
    QToolButton* TranslateNeverBtn = nullptr;
    QLabel* ShowImagesLab = nullptr;
    // The blocked-pictures bar's menu and its commands: all pictures now,
    // always for this sender (its address collected), always for everybody.
    void CreatePictureCommands();
    void ShowImagesPanClick(const QPoint& GlobalPos);
    void ShowAllImagesMIClick();
    void ShowImThisMIClick();
    void ShowImAlwaysMIClick();
    QAction *ShowImNowMI = nullptr, *ShowImThisMI = nullptr, *ShowImAlwaysMI = nullptr;
    // Tests answer the bar's menu in place of its popup.
    std::function<void(QMenu* Menu)> ShowImagesPopupHook;
    TAttachmFrame2* AttachmFilesFrame1 = nullptr;
    TAttachmFilesFrame* AttachmFilesFrame2 = nullptr;
    QComboBox* QRSenderCB = nullptr;
    QToolButton* QREncryptBtn = nullptr;
    QAction* QREncryptMI = nullptr;
    QAction* QRSignMI = nullptr;

    bool FHasHiddenImages = false;
    bool FHTML2Creating = false;
    // The browser-engine view of HTML messages (MailPreviewWebView.cpp): made
    // when the first HTML message is shown, null while the engine cannot
    // start (the built-in view HTML shows them then). FWebRule is the
    // remote-content rule of its document; FWebViewLoads counts the
    // documents it has shown.
    TWebView* FWebView = nullptr;
    TMailWebRule FWebRule;
    int FWebViewLoads = 0;
    bool WebViewShown() const;
    void CreatePreviewWebView();
    void PreviewWebViewLoaded(bool Ok);
    void ShowInPreviewWebView(const QString& HTMLText, bool Block);
    void HidePreviewWebViewDocument();
    void PreviewWebViewContextMenu(const TWebViewContext& Context);
    void RunWebViewScript(int Tag, const QString& Script);
    QString FInitText;
    QByteArray FInitTextStream;
    // Legacy browser: the size ("width=height") a picture had before a click
    // showed it at full size, by the picture's position in the document.
    using TImageSize = TPreviewImageSize;
    TPreviewImageSizes FImageSizes;
    qint64 FMarkedID = 0;
    std::unique_ptr<TMessageList> FDecryptedMessages;
    qint64 FSetReadID = 0;
    qint64 FNotSetRead = 0;
    bool FTranslateOnUpdate = false;
    // The user's OpenPGP keys (filled by the keyring's unit).
    QStringList FKeys;
    int QRMinHeight = 0;
    // The quick reply's files (MailQuickReply.cpp): the strip lists them as
    // links of a message that is never stored.
    TAttachmFilesFrame* QRAttachmFrame = nullptr;
    std::unique_ptr<TMessageList> FQRDraftMessages;
    // The full names of the strip's files, in order.
    QStringList QRAttachmentNames();
    void SetQRAttachments(const QStringList& Files);
    void CreateQRAttachmFrame();
    // The splitter above the pane: the height a drag may give the pane
    // (0 collapses it), stored as the layout's quick-reply height.
    int QuickReplySplCanResize(int NewHeight);
    void QuickReplySplPaint(QPainter& Painter, const QRect& Rect);
    // Draws one item of QRReplyCB (WithImage: its image 14 + Index of the
    // button images before the text) or of QRSenderCB; Hot for the
    // selected or hovered item. Answers where the text starts.
    static int QRComboItemPaint(QPainter& Painter, const QRect& Rect, int Index, const QString& Text, bool Hot,
                                bool WithImage);

    // ---- Columns, sort and grouping (MailFrmColumns.cpp) ----
    // Loads the selected folder's (or account's) view and makes the list's
    // columns of it (table layout) or the sort caption (cards); false when
    // nothing is selected.
    bool LoadMessageViewColumns();
    int GetFindFieldID();
    QVariant MessagesVTHeaderData(int Section, int Role) const;
    // A left click on the header column at X (header coordinates).
    void MessagesVTHeaderClick(int Column, Qt::KeyboardModifiers Modifiers, int X);
    bool MessagesVTHeaderDragging() const;
    void MessagesVTHeaderDragged();
    bool MessagesVTHeaderDrawQueryElements(int Column) const;
    // The column filter glyph over a header section in column-filter mode.
    void MessagesVTAdvancedHeaderDraw(QPainter& Canvas, const QRect& Rect, int Column);
    void GroupByBtnPopup();
    void GroupByClick(int GroupBy);
    void InGroupsExecute();
    void InGroupsUpdate();
    // Opens the column filter of a field through the handler the
    // column-filter commands install.
    void ShowColumnFilter(qint32 Field) {
        if (ColumnFilterHandler) ColumnFilterHandler(Field);
    }
    std::function<void(qint32 Field)> ColumnFilterHandler;
    // The field of each list column, in view order (empty for cards).
    QList<qint32> FColumnFields;
    // The column filter last closed and when (MailTickCount).
    qint32 FFilterClosedField = 0;
    qint64 FFilterClosedTick = 0;
    QAction* InGroups = nullptr;
    // The search words a table column marks (empty: none).
    QString TableHighlightWords(qint32 Field);
    // The text of language text 8840 while a search found no message, else empty.
    QString EmptySearchNotice();
    void MessagesVTAfterPaint(QPainter& Canvas);
    // A resized column drops the view's remembered widths.
    void MessagesVTColumnResize();

    // ---- Conversations (MailFrmThreads.cpp) ----
    // Finds and stores the conversation root of every loaded message.
    void BuildConversations();
    // The conversation pass of a build; false when the build stops (input,
    // cancel, lost connection).
    bool ConversationPass();
    void ThreadsBtnClick();
    void ThreadsNewOnTopClick();
    void ExpandCollapseThreads(bool Expand);
    void UpdateThreadActions();
    QAction* Threads = nullptr;
    QAction* ThreadsNewOnTop = nullptr;
    QAction* ExpandThreads = nullptr;
    QAction* CollapseThreads = nullptr;
    // Set by a build that asks for the conversation pass (reload or rebuilt
    // threads), and by a pass that input or a lost connection stopped.
    bool FConversationPassAsked = false;
    bool FConversationsStopped = false;
    // Milliseconds of work between two commits and looks at the input.
    static inline int ConversationCheckInterval = 200;


public:
    // ---- Quick filters, search and column filters (MailFilters.cpp) ----
    // The quick-filter bar, the search box's events and field menu, the
    // filter commands and the stored column filters.
    void CreateFilterComponents();
    // The combined test of the list: quick filters, the search text, the
    // column filters (but SkipFieldID's) and the tag filter.
    bool MessagePassesFilters(TMessage& Message, const QString& FindText, qint32 SkipFieldID) const;
    bool MessagePassesQuickFilters(TMessage& Message) const;
    void PrepareQuickFilters();
    // The decimal id of the folder-tree node the column filters belong to.
    QString ColumnFilterTemplateName();
    // The selected folder's stored lines into the column-filter list.
    void LoadColumnFilterLines();
    void OpenColumnFilter(qint32 FieldID);
    void ColumnFilterClosed(TFilterForm* Window, int Action);
    void BuildFindTerms();
    void StartFindFill();
    void FindFillStep(bool FirstSlice);
    void StopFindFill();
    void FinishFindFill();
    void FindFillTimerTimer();
    void FindTimerTimer();
    // Old mail of the folders that keep mail for a number of days goes to
    // Deleted Items or the Archive; the clean-up posts the changed folders.
    void AutoDeleteTimerTimer();
    // Asks for a text and selects its next match in View (the plain-text
    // view or the HTML view of the preview).
    void FindInPreviewText(QTextEdit* View);
    void FindCBChange();
    void FindFieldsPMPopup();
    void FindFieldClick(QAction* Item);
    void FindPinClick();
    void QuickFilterClick(QAction* Action);
    void QFPinBtnClick();
    void QFBarExecute();
    void FilterExecute();
    void ClearFiltersExecute();
    void UpdateFilterActions();
    bool ClearFiltersEnabled() const;
    // Switches the bar's buttons between image and text and image only so
    // that they fit its width.
    void QuickFilterTBResize();
    // The folder-change part of the filters: pins, search and fill state.
    void FiltersFolderChanged();
    // The prompt of the search box for the chosen field.
    void UpdateFindPrompt();

    QAction *QFUnread = nullptr, *QFCategorized = nullptr, *QFStarred = nullptr, *QFContact = nullptr,
            *QFTags = nullptr, *QFAttachment = nullptr, *QFFollowUp = nullptr;
    QToolButton* QFPinBtn = nullptr;
    QAction* QFBar = nullptr;
    QAction* FilterAction = nullptr;
    QAction* ClearFilters = nullptr;
    QMenu* RecentSMI = nullptr;
    bool FQFCategorized = false, FQFStarred = false, FQFContact = false, FQFTags = false, FQFAttachment = false,
         FQFFollowUp = false, FQFPin = false;
    // Sender addresses of the contacts, exact keys (the from-a-contact flag).
    QHash<QString, bool> FContactAddrs;
    std::unique_ptr<TContactList> FContacts;
    // Tag names the list shows ("_$_untagged_$_" for messages without);
    // empty: all.
    QStringList FTagsFiltered;
    // The upper-cased search terms the preview marks.
    QStringList FTextToFind;
    qsizetype FFindFillIndex = 0;
    std::unique_ptr<TTemplateList> FSavedFilters;
    TFilterForm* FFilterForm = nullptr;
    // The tick of the field menu's search slices (tests shorten it).
    static inline int FindFillSlice = 100;
    // How many messages the last fill slice touched (diagnostics, tests).
    qsizetype FLastFillSliceCount = 0;

private:
    // The column-filter lines split by column, rebuilt when the list changes.
    struct TColumnFilterPlan {
        QStringList Source;
        struct TColumn {
            qint32 Field = 0;
            bool Include = false;
            QSet<QString> Values;
        };
        std::vector<TColumn> Columns;
        bool HasTags = false;
        bool HasStatus = false;
        bool Status[14] = {};
    };
    mutable TColumnFilterPlan FColumnPlan;
    mutable int FFindFieldMode = 1;
    mutable qint32 FFindFieldID = 0;
    const TColumnFilterPlan& ColumnPlan() const;
    bool PassesColumnFilters(TMessage& Message, qint32 SkipFieldID) const;
    bool PassesStatusFilter(TMessage& Message, const TColumnFilterPlan& Plan) const;
    bool MatchesSearch(TMessage& Message, const QString& FindText) const;
    void StoreColumnFilterLines();


public:
    // ---- Saved views, the column menu and the sort menu (MailSavedViews.cpp) ----
    // The customized-view bar, the column menu of the list header, the sort
    // menu of the card layout's bar and the sender-icon command.
    void CreateSavedViewComponents();
    bool ViewIsCustomized() override;
    void UpdateCustomizedPnl() override;
    // The saved view's text of the current state: the column-filter lines,
    // then the named values.
    QStringList CustomizedViewText();
    void CustomizedSaveMIClick();
    // FromCombo false: the management of saved views.
    void CustomizedLoadMIClick(bool FromCombo);
    void ViewTemplatesCBChange(int Index);
    void CustomizedLblURLClick(const QString& URL);
    void CustomizedClearMIClick();
    void CustomizedClearFilterMIClick();
    void CustomizedShowMIClick();
    void CustomizedPinBtnClick();
    void CustHideBtnClick();
    void FieldsPMPopup();
    void FieldsPMClick(int Position);
    void FieldsResetMIClick();
    void FieldsPreventMIClick();
    // Item: AllFoldersMI, an entry of group 10 (the node and those below)
    // or a plain entry (the node only); the node rides in the item's data.
    void ApplyColumnsClick(QAction* Item);
    void QSortBtnPopup();
    void ApplySortField(qint32 Field);
    void ShowIconsExecute();
    void ShowIconsUpdate();

    TTagText* CustomizedLbl = nullptr;
    QComboBox* ViewTemplatesCB = nullptr;
    QToolButton* CustSaveBtn = nullptr;
    QToolButton* CustomizedPinBtn = nullptr;
    QToolButton* CustHideBtn = nullptr;
    QAction* CustomizedClearMI = nullptr;
    QAction* CustomizedClearFilterMI = nullptr;
    QAction* CustomizedShowMI = nullptr;
    QAction* FieldsResetMI = nullptr;
    QMenu* ApplyColumnsToSMI = nullptr;
    QAction* AllFoldersMI = nullptr;
    QAction* FieldsPreventMI = nullptr;
    QMenu* QSortPM = nullptr;
    QAction* SortByLabelVexaMI = nullptr;
    QAction* GroupByLabelVexaMI = nullptr;
    QAction* ShowIcons = nullptr;
    std::unique_ptr<TTemplateList> FCustomizedViewTemplates;
    bool FPreventCustomizedHide = false;
    bool FIgnoreChanges = false;

private:
    void AddApplyColumnsEntries(QMenu* Menu, const QModelIndex& Parent);
    // The view parent of a folder-tree node: the account's id for an account
    // node, else the folder's; 0 for other rows.
    qint64 NodeViewParent(const QModelIndex& Node) const;
    void ApplyColumnsToNode(const QModelIndex& Node, bool WithChildren);


public:
    // ---- Stars, pins and follow-ups (MailFollowUp.cpp) ----
    void CreateFollowUpCommands();
    // Sender: MarkAsStarredMI or MarkAsUnstarredMI.
    void MarkAsStarredMIClick(QObject* Sender);
    void PinMessageExecute();
    void PinMessageUpdate();
    void FollowUpSMIPopup(QMenu* Menu);
    // Sender: an item of a follow-up menu (by its tag), or null (reopen).
    void FolTodayCMIClick(QAction* Sender);
    // The follow-up to-dos of the context-menu or focused message.
    void LoadFollowUps();
    // The dates an item's tag gives on Today; false when the item keeps
    // them (This week from Friday on).
    static bool FollowUpItemDates(int Tag, TDateTime Today, TDateTime& Start, TDateTime& Due);
    // ": <a href="link">subject</a>", the subject escaped.
    static QString FollowUpLinkPart(TMessage& Message);
    // What the follow-up dialog edits: the prefix of the title, start, due
    // day and reminder.
    struct TFollowUpValues {
        QString Prefix;
        TDateTime Start, Due;
        std::unique_ptr<TReminder> Reminder;
    };
    // The dialog's proposal for the custom (4707) and set-reminder (4708)
    // entries: the default prefix and today, or the values of the message's
    // only follow-up (idMessage 0: none taken); a reminder without a time
    // gets the due day at the work-day end for 4708.
    static void FollowUpDialogValues(TDB& DB, qint64 idMessage, int Tag, TDateTime Today, TFollowUpValues& Values);
    // One follow-up entry (by its language id) applied to the message's
    // follow-up, which is made first when there is none (except for clear
    // flag); Dialog: the values the dialog gave (4707, 4708 only).
    static void ApplyFollowUp(TDB& DB, TMessage& Message, int Tag, TDateTime Today, const TFollowUpValues* Dialog);
    // The follow-up banner's text for a follow-up, and its image (44 open,
    // 45 complete).
    static QString FollowUpBannerText(TToDo& ToDo, int& Image);
    // The messages a follow-up command acts on, in list order.
    std::vector<TMessage*> FollowUpTargets();
    QAction* MarkAsStarredMI = nullptr;
    QAction* MarkAsUnstarredMI = nullptr;
    QAction* PinMessage = nullptr;
    QMenu* FollowUpSMI = nullptr;
    QMenu* FollowUpCSMI = nullptr;
    QAction* FolTodayCMI = nullptr;
    QAction* MarkCompleteCMI = nullptr;
    QToolButton* FollowBtn = nullptr;
    QLabel* FollowLab = nullptr;
    // What a calendar part's text is for Address: 0 invitation, 1 accepted,
    // 2 tentative, 3 declined, 4 cancelled; UID gets the event key (the
    // recurrence identifier in front of the UID for one occurrence).
    static int ClassifyCalendarPart(const QString& Address, const QByteArray& Part, QString& UID);
    std::unique_ptr<TToDoList> FFollowUps;


public:
    // ---- Zoom, copy and select all of the preview (MailPreviewInput.cpp) ----
    void CreatePreviewInputCommands();
    // The zoom steps: ×1.25 up to 1000, ÷1.25 down to 40, rounded to the
    // nearest (halves to even).
    static int ZoomedIn(int Percent);
    static int ZoomedOut(int Percent);
    void ZoomInMIClick();
    void ZoomOutMIClick();
    void ZoomResetMIClick();
    // The shown view's zoom becomes the setting.
    void TakeOverBrowserZoom();
    void ZoomRichView(int Percent);
    void CopyTextExecute();
    void CopyTextUpdate();
    void SelectAllTextMIClick();
    // Ctrl+wheel over the text view; true when handled.
    bool TextMemWheel(QWheelEvent* Event);
    QMenu* ZoomSMI = nullptr;
    QAction *ZoomInMI = nullptr, *ZoomOutMI = nullptr, *ZoomResetMI = nullptr, *CopyText = nullptr,
            *SelectAllTextMI = nullptr;
    // Set by the view when a selection is there to copy.
    bool FHasSelection = false;

    // ---- Preview pictures, links and status (MailPreviewInput.cpp) ----
    // The views' mouse, scroll, link and context-menu events; the picture
    // commands of the context menu and the view menu; the search activity
    // and the signature strip.
    void InstallPreviewViewEvents();
    // Legacy browser: the link and the zoom cursor at a viewport point, and
    // the status bar after them.
    void HTMLCursorStep(const QPoint& Pos);
    // A left press at a viewport point; true when a picture was zoomed.
    bool HTMLMouseDown(const QPoint& Pos);
    void TextMemMouseMove(const QPoint& Pos);
    bool TextMemMouseDown(const QPoint& Pos);
    void TextMemMouseUp();
    // A link of either view clicked: through the mail link rule.
    void PreviewLinkClicked(const QUrl& Link, bool TextView);
    // Panel 1 of the status bar: the link under the mouse, else the list's
    // status line.
    void ShowLinkStatus();
    // The context menu of the body views at a viewport point of View.
    void PreviewContextMenu(QWidget* View, const QPoint& Pos);
    void EditPMPopup(QWidget* View, const QPoint& Pos);
    void ShowImageMIClick();
    void ShowImagesInlineTBMIClick();
    void ShowImagesInlineUpdate();
    void ImageResizeTimerTimer();
    void SearchTimerTimer();
    // Language text 8507 with (Tick div 500) mod 4 dots.
    static QString SearchActivityText(qint64 Tick);
    // The legacy browser's pictures not in a link or a table shown at most
    // as wide as the view.
    void FitHTMLPictures();
    // The page functions the commands ask for, answered by the view on
    // screen: "showImage(src)" restores the blocked picture(s) and answers
    // whether any stay blocked, as "\"true\"" or "\"false\"".
    QString NativeShowImage(const QString& Source);
    // The source of the picture at a viewport point of a body view (empty
    // off a picture).
    QString PreviewPictureAt(QWidget* View, const QPoint& Pos) const;
    // Answers of the picture scripts (101 the picture shown, 202 the picture
    // under the context menu).
    void PreviewPictureScriptResult(int Tag, bool Ok, const QString& Result);
    // The link and address entries of the body's context menu.
    void CopyLink2MIClick();
    void AddAdrMIClick();
    void ComposeMailMIClick();
    QAction *CopyLink2MI = nullptr, *AddAdrMI = nullptr, *ComposeMailMI = nullptr, *CopyEmailMI = nullptr;
    // The picture entries: copy (an attachment's data, or the fetched
    // picture of an address) and save (attachments).
    void CopyImageMIClick();
    void SavePictMIClick();
    // The attachment FCurImagePath names ("att:" and an id, or a file name,
    // content id or "cid:" and an id); null for none.
    TAttachment* PreviewPictureAttachment();
    QAction *CopyImageMI = nullptr, *SavePictMI = nullptr;
    QAction* ShowImageMI = nullptr;
    QAction* ShowAllImagesMI = nullptr;
    QAction* ShowImagesInline = nullptr;
    QString FURL;
    QString FImgURL;
    QString FCurURL;
    QString FCurImagePath;
    bool FHasHiddenImagesResult = false;
    // Legacy browser: the position of the blocked picture under the last
    // context menu (-1 for none).
    int FCurImgElement = -1;
    // The zoom cursor the views show: 0 none, 4 zoom in, 5 zoom out.
    int FHTMLZoomCursor = 0;
    int FTextZoomCursor = 0;
    // The status panel 1 text the preview put there last (empty: the list's).
    QString FPreviewStatus;
    // Stands in for the context menu's own loop (tests).
    std::function<void(QMenu* Menu)> EditPopupHook;

public:
    // ---- The preview's context menu, printing, saving and source ----
    // The body menu's background-picture entry and its visibility
    // (MailPreviewMenu.cpp): the "background" picture of the shown HTML's
    // body when it names an attachment of the attachment view.
    void CreatePreviewMenuCommands();
    void UpdateSaveBkgrMI();
    void SaveBkgrMIClick();
    QString PreviewBackgroundPicture() const;
    QAction* SaveBkgrMI = nullptr;
    // The file name proposed for saving a remote picture: the last path
    // component of the address before any "?", made a valid file name.
    static QString SavePictureName(const QString& Address);
    // Printing (MailPrint.cpp): the selection with the print dialog, the
    // focused message's preview, and each selected message as a job of its
    // own (the main window's mail printing runs them).
    void Print();
    void PrintPreview();
    void PrintSelected(bool ShowPrintDlg, bool ShowStatus);
    // Whether the message's body is there to save or copy: an IMAP account's
    // message only once it is fully loaded (MailSaveMessages.cpp).
    bool MessageBodyAvailable(TMessage& Message);
    // (end of section)

    // ---- Search-term marks, read receipts and the translation bar ----
    // Search-term marks (MailHighlight.cpp): the HTML view's and the text
    // view's marks of FTextToFind, the old marks of the same message taken
    // away first; only for the search over all fields.
    void HighlightInBrowser();
    void HighlightInText();
    bool MarksAllowed();
    QStringList MarkTermsToFind() const;

    // Read receipts (MailReadReceipt.cpp): installs the answer as the
    // shown list's OnMDNToBeSent and as the model's read-receipt hook.
    void InstallReadReceipts();
    // Asks whether to answer Message's request and, on yes, stores the
    // report in the Outbox of the account it is sent from; the receipt's id,
    // 0 when none was built.
    qint64 MDNToBeSent(TMessage& Message);

    // The translation bar (MailTranslateBar.cpp).
    void CreateTranslateBar();
    // Source: the detection job that finished, or null for the shown
    // message's stored detection.
    void LangDetectingDone(class TATJob* Source, TMessage* Message);
    // Job: the translation that finished, or null for the shown message's
    // current pair.
    void TranslationDone(class TATJob* Job);
    void TranslateBtnClick();
    void TranslateCBChange();
    void TranslateNeverBtnClick();
    void TranslateCloseBtnClick();
    void TranslateSettBtnClick();
    void TranslatePBPaint(QPainter& Canvas);
    // Shows the focused message again (after a translation changed).
    void ReshowTranslated();
    // Whether Code is one of [Mail] TranslationNever's codes (whole codes,
    // any case).
    static bool TranslationNeverListed(const QString& Code);
    // The link offers the untranslated text.
    bool TranslatedStateShown() const;
    QWidget* TranslateLinePan = nullptr;
    QWidget* TranslatePB = nullptr;
    QToolButton* TranslateSettBtn = nullptr;
    QToolButton* TranslateCloseBtn = nullptr;
    // (end of section)

public:
    // ---- Files dropped on the list (MailListDrops.cpp) ----
    void InstallListDrops();
    // Whether a drag of these files may drop: only ".eml" files, at least one.
    static bool AcceptsDroppedFiles(const QStringList& Files);
    // Pos in the list's viewport; false refuses the drop.
    bool MessagesVTDragOver(const QStringList& Files, const QPoint& Pos, bool Left);
    void MessagesVTDragDrop(const QStringList& Files);

private:
    void CreateThreadComponents();
    void CreateColumnComponents();
    void CreatePreviewComponents();
    // The preview's attachment lists leave the inline-content registry.
    void UnregisterPreviewAttachments();
    // After the HTML hand-over: false (and a retry armed) when the focus
    // moved or the window hid meanwhile.
    bool ShownFocusStillValid(TMessage* Remembered);
    void AppendTextPictures();
    void StartLanguageDetection(TMessage& Message, int FolderKind, bool TextView);
    // The message whose language is being asked for (0: none): showing it
    // again meanwhile sends its text no second time.
    qint64 FLangDetectingID = 0;
    void ResetQuickReply(TMessage& Message, bool TextView);
    void ArrangeQuickReply(TMessage* Message, bool DecryptedShown);
    QToolButton* NewAddressButton(QWidget* Box, const QString& Text, bool ToRow);
    QToolButton* NewOverflowButton(QWidget* Box);
public:
    // ---- Commands (MW3) ----
    // The command actions of ActionList1 with their captions, shortcuts and
    // update handlers (MailReadMarks.cpp); UpdateCommandActions runs every
    // update handler and is queued whenever selection or focus change.
    void CreateCommandActions();
    void UpdateCommandActions();
    QAction* MarkAllAsRead = nullptr;
    QAction* DeleteConversation = nullptr;
    QAction* Archive = nullptr;
    QAction* MarkAsSpam = nullptr;
    QAction* MarkAsNotSpam = nullptr;
    // The toolbar button that serves both spam actions.
    QToolButton* MarkAsSpamTBI = nullptr;
    void ShowSpamButton(bool Visible);
    QMenu* MoveToSMI = nullptr;
    QMenu* CopyToSMI = nullptr;

    // Read marks (MailReadMarks.cpp).
    void MarkMessagesRead(const QString& IDs, bool Unread);
    void MarkAsMIClick(QAction* Sender);
    void MarkAsReadUpdate();
    void MarkAsUnreadUpdate();
    void MarkAllAsReadUpdate();
    void MarkFocusedMessageRead(qint64 ID);
    // Arms the delayed read mark of the shown message for [Mail]
    // MarkReadAfter seconds; a negative value never marks it read.
    void StartMarkReadTimer();
    bool HidesReadMessages() const;
    // Whether the read state filters, groups or sorts the list.
    bool ReadStateShapesList() const;
    int SelectedRowCount() const;
    void FoldersVTNodeClick(const QModelIndex& Node);

    // Deletion, archive and spam (MailDelete.cpp). Sender: the action or
    // menu, the window itself (cut), MessagesVT (the hover button) or null.
    void DeleteMIClick(QObject* Sender);
    void DeleteBtnClick();
    void DeleteUpdate();
    void DeleteConversationExecute();
    void DeleteConversationUpdate();
    void ArchiveExecute();
    void ArchiveUpdate();
    void MarkAsSpamExecute();
    void MarkAsSpamUpdate();
    void MarkAsNotSpamExecute();
    void MarkAsNotSpamUpdate();
    // Comma lists of the selected ids by folder, in list order.
    struct TFolderGroup {
        qint64 idFolder = 0;
        QString IDs;
    };
    std::vector<TFolderGroup> GroupSelectedByFolder();
    bool SpamFilterEnabled();
    // Time (monotonic ms) of the last accepted delete, program-wide.
    static inline qint64 FLastDeleteTick = -1000000;

    // Moving and copying to folders (MailMove.cpp).
    void MoveToPMPopup();
    void MoveToSMIPopup(QMenu* Menu);
    void AccountFoldersPopup(QMenu* Menu);
    void SubfoldersPopup(QMenu* Menu);
    void MoveToFolderClick(QAction* Item);
    // Moves (Copy false) or copies the targets into idTarget as the menus do.
    void MoveOrCopyToFolder(qint64 idTarget, bool Copy);
    // Header-only server messages of IDs that are copied, or moved to
    // another account, are fetched whole first (waiting, the event loop
    // running); answers those that could not be loaded.
    QStringList LoadBodiesForUpload(const QStringList& IDs, TMailAccount& TargetAccount, bool Copy);
    // The message branch of the tree's drag handlers.
    bool FoldersVTMessageDragOver(const QModelIndex& Node, bool FromMessageList);
    void FoldersVTMessageDragDrop(const QModelIndex& Node);

    // Folder commands (MailFolderCommands.cpp).
    void CreateFolderCommands();
    void FoldersPMPopup();
    void FoldersAddMIClick();
    void FoldersAddUpdate();
    void FoldersRenameMIClick();
    bool FoldersVTEditing(const QModelIndex& Node);
    void FoldersVTNewText(const QModelIndex& Node, const QString& NewText);
    void FoldersDelMIClick();
    void FavoritesMIClick();
    void EmpyDelItemsMIClick();
    void EmptyDelItemsUpdate();
    void EmptySpamExecute();
    void EmptySpamUpdate();
    void FolderSyncMIPopup();
    void FolderSyncClick(int SyncType);
    void MoveFolderUpExecute();
    void MoveFolderDownExecute();
    void MoveFolderUpdate();
    // The folder branch of the tree's drag handlers: the focused folder
    // dragged to Node (Place 1 above, 2 on, 3 below).
    bool FoldersVTFolderDragOver(const QModelIndex& Node, int Place);
    void FoldersVTFolderDragDrop(const QModelIndex& Node, int Place);
    QAction* FoldersAdd = nullptr;
    QAction* FoldersRenameMI = nullptr;
    QAction* FoldersDelMI = nullptr;
    QAction* EmptyDelItems = nullptr;
    QAction* EmptySpam = nullptr;
    QAction* FavoritesMI = nullptr;
    QAction* MarkFolderAsReadMI = nullptr;
    QAction* MoveFolderUp = nullptr;
    QAction* MoveFolderDown = nullptr;
    QMenu* FolderSyncMI = nullptr;

    // Folder menu: sorting, account settings, properties with the server
    // quota, text colours and icons (MailFolderCommands.cpp).
    void CreateFolderPropertyCommands();
    void SortSubfoldersMIClick();
    void AccSettingsMIClick();
    void FolderPropMIClick();
    // The quota answer of FolderPropMIClick's request (usage and limit in
    // kilobytes, -1 unknown); dropped when the window lost the focus.
    void FolderQuotaResult(qint64 Usage, qint64 Limit);
    // The module is the main window's active one and holds the keyboard focus.
    bool HoldsKeyboardFocus() const;
    void PickColorExecute();
    void RemoveColorExecute();
    void RemoveColorUpdate();
    void PickIconExecute();
    void RemoveIconExecute();
    void RemoveIconUpdate();
    QAction* SortSubfoldersMI = nullptr;
    QAction* AccSettingsMI = nullptr;
    QAction* FolderPropMI = nullptr;
    QAction* PickColor = nullptr;
    QAction* RemoveColor = nullptr;
    QAction* PickIcon = nullptr;
    QAction* RemoveIcon = nullptr;
    QMenu* FolderColorMI = nullptr;
    QMenu* FolderIconMI = nullptr;
    // The folder (0: the account node) whose quota is asked for.
    qint64 FQuotaFolderID = -1;
    // The quota request in flight (answers of older ones are dropped) and
    // how long its answer is waited for.
    int FQuotaRequest = 0;
    static inline int QuotaWaitMs = 60000;

    // A canned response as the answer to the focused message: into the
    // quick-reply editor when its pane shows, else a reply to all through
    // the composer (MailReply.cpp).
    void ReplyWithCannedResponse(qint32 idTemplate);

    // The list's focus leaving OldNode for NewNode: the quick-reply draft and
    // the preview zoom are kept, subject editing ends (MailListInput.cpp).
    void MessagesVTFocusChanging(const QModelIndex& OldNode, const QModelIndex& NewNode);

    // The list's mouse and keys (MailListInput.cpp). The viewport's presses
    // on a hot spot never reach the list's selection handling.
    void InstallListInput();
    // The context menu's entries in their order, and the right click that
    // opens it (MailListMenu.cpp).
    void ArrangeMessagesPM();
    void MessagesPMPopup();
    void MessagesVTContextPopup(const QPoint& Pos);
    QMenu* MarkSMI = nullptr;
    // The menu's file and organising entries: saving as file (enabled only
    // while the program's message export is there), as template, printing
    // (through the shell's mail printing), the message source, and the
    // organise submenu with the conversions and the clipboard commands.
    void CreateMessageFileCommands();
    void SaveAsFileMIClick();
    void SaveAsTemplateMIClick();
    void PrintExecute();
    void MsgSourceExecute();
    void MsgSourceUpdate();
    // The full raw text of a message, its attachments put back in.
    static QString MessageSourceFull(TMessage& Message);
    QMenu *SaveAsSMI = nullptr, *OrganizeSMI = nullptr;
    QAction *SaveAsFileMI = nullptr, *SaveAsTemplateMI = nullptr, *PrintAction = nullptr, *MsgSource = nullptr,
            *MsgSourceOMI = nullptr;
    // With [Mail] EditSubject on, the preview's subject box edits the shown
    // message's subject: Enter or leaving the box stores it, Esc puts it back.
    void InstallSubjectEditing();
    // The table's subject cell edited in place: only the subject column of
    // the table layout, and an editor only with [Mail] EditSubject on and
    // the focused message fully loaded. Accepted text is stored as the
    // subject box stores it.
    bool MessagesVTEditing(const QModelIndex& Node);
    QWidget* MessagesVTCreateEditor(QWidget* Parent, const QModelIndex& Node);
    void MessagesVTEditorBounds(QWidget* Editor, const QRect& CellRect, const QModelIndex& Node);
    void MessagesVTEdited(const QModelIndex& Node, const QString& Subject);
    void SubjectEdEnter();
    void SubjectEdExit(bool WithSender);
    // True when the key was the box's own (Enter, Esc).
    bool SubjectEdKeyDown(int Key);
    // The new subject into the parsed and raw forms, stored; the server copy
    // and an open reader window follow.
    void StoreEditedSubject(TMessage& Message, const QString& Subject);
    // Stands in for the menu's own loop (tests): gets the menu as it would
    // open; an entry it triggers runs as the user's choice.
    std::function<void(QMenu* Menu)> MessagesPopupHook;
    bool IsHotSpotAt(const QPoint& Pos);
    void MessagesVTMouseUp(const QPoint& Pos);
    void MessagesVTMouseMove(const QPoint& Pos, const QPoint& GlobalPos);
    void MessagesVTDblClick(const QPoint* Pos);
    // True when the key was handled (and consumed) here.
    bool MessagesVTKeyDown(QKeyEvent* Event);
    void MessagesVTFocusChanged();
    // A click in the table layout: the focused cell's pin, follow-up, read
    // and star columns act on the focused message.
    void MessagesVTClick(const QModelIndex& Cell);
    // Type-ahead: the first message row from the top whose text of the
    // view's sort field starts with Text (any letter case); group rows never.
    QModelIndex MessagesVTIncrementalSearch(const QString& Text);
    bool MessagesVTTypeAhead(QKeyEvent& Event);
    QString FTypeAhead;
    qint64 FTypeAheadTick = 0;
    // The wheel over the list while the mouse lies over the preview's
    // browser scrolls the browser by 50 pixels a notch; true when it did.
    bool MessagesVTMouseWheel(int Delta, const QPoint& GlobalPos, Qt::KeyboardModifiers Modifiers);
    // The row to select when the selected row at Row leaves the list.
    qint64 SuccessorOf(TMsgRow* Row);
    void ToggleReadOf(TMessage& Message, TMsgRow* Row, bool Measure);
    void ToggleStarOf(TMessage& Message, TMsgRow* Row);
    // Runs Command on Row alone, restoring the selection afterwards (the
    // successor instead when SelectAfter is given), also on an error.
    void RunOnRow(TMsgRow* Row, const std::function<void()>& Command, qint64 SelectAfter);
    QAction* OpenAction = nullptr;
    // The commands of stars, pins and follow-ups come with their own unit;
    // until it fills these the hot spots do nothing.
    std::function<void()> PinMessageHook;
    std::function<void(int EntryTextID)> FollowUpHook;
    bool FHotSpotPressed = false;

    // Reply and forward (MailReply.cpp).
    void CreateReplyCommands();
    void ReplyClick(QObject* Sender);
    void ReplyUpdate();
    void ForwardClick(QObject* Sender);
    void ForwardUpdate();
    void ForwardAsAttachmentExecute();
    void ForwardAsAttachmentUpdate();
    // The composer's parameter text: "$$$qr$$$=" and the comma text of the
    // pairs whose value is not empty; empty when none is.
    static QString QuickReplyParams(const QList<QPair<QString, QString>>& Values);
    // Runs a script in the preview; its answer comes to PreviewScriptResult.
    void RunPreviewScript(int Tag, const QString& Script);
    void PreviewScriptResult(int Tag, const QString& Result);
    // Whether every message of FAttachingMessages is fully loaded.
    bool AttachingMessagesLoaded();
    QAction* Reply = nullptr;
    QAction* ReplyToAll = nullptr;
    QAction* Forward = nullptr;
    QAction* ForwardAsAttachment = nullptr;
    QString FCustomQuote;
    QObject* FCustomQuoteSender = nullptr;
    // The quote of the preview's selection for the reply commands and the
    // quick reply (MailPreviewQuote.cpp): true with Quote set (empty for no
    // selection) when the text view or the legacy browser shows the
    // message; false when the web view shows it and must be asked through
    // RunPreviewScript.
    bool PreviewSelectionQuote(QString& Quote);
    // A quick reply waiting for the web view's selection: the message, the
    // identity's and the folder's account, the kind and the parameter text.
    qint64 FQRSendID = 0;
    qint64 FQRSendAccount = 0;
    qint64 FQRSendAccNot = 0;
    int FQRSendReply = 0;
    QString FQRSendParams;
    QString FAttachingMessages;
    bool FAttachingLoaded = false;
    // The download wait of a forward as attachment while it runs.
    QEventLoop* FAttachingWait = nullptr;
    // A folder-content notice: whether the awaited bodies are all there.
    void AttachingFolderChanged();

    // The window's own commands (MailWindowCommands.cpp): send and receive,
    // the view switches, undo and redo, the toolbar's customisation and the
    // follow-up menu marks.
    void CreateWindowCommands();
    void UpdateViewActions();
    void ReceiveMIClick(QObject* Sender);
    void SendMIClick(QObject* Sender);
    void SendReceiveExecute();
    void ViewActionExecute(QAction* Action);
    void UndoExecute();
    void RedoExecute();
    void CustToolbarMIClick();
    // The toolbar layout stored as MainToolbarOrder (empty for the default).
    static void StoreToolbarOrder(const QString& Layout);
    // The pop-up's remove entry for the toolbar item at Pos of TopTB.
    void CustToolbarPMPopup(const QPoint& Pos);
    void RemoveTBItemClick();
    // From: the view the file was removed in; the other one is read again.
    void AttachmentDeleted(QWidget* From = nullptr);
    // The follow-up menu entry (a negative language id as tag) to check for
    // a follow-up due on Due (day serial 0: none) with Completion, seen on
    // Today; 0 for none.
    static int FollowUpCheckTag(double Due, int Completion, double Today);
    void UpdateFollowUpChecks(QMenu* Menu, double Due, int Completion, bool HasFollowUp);
    static inline const QString DefaultToolbarOrder = QStringLiteral(
        "-6036,-6019,-6020,-6054,2,-6067,-4700,-6165,-6142,-6310,-1924,-6042,-6069");
    QAction *ReceiveMI = nullptr, *SendMI = nullptr, *SendReceive = nullptr;
    QAction *ClassicView = nullptr, *WideView = nullptr, *VerticalView = nullptr, *ViewPreview = nullptr,
            *ViewQuickRelpy = nullptr, *CardView = nullptr, *TableView = nullptr, *SpaciousView = nullptr,
            *CardShowSize = nullptr, *PreviewText = nullptr, *ViewShowMessagesCount = nullptr,
            *ViewAllInboxes = nullptr, *ShowHideTodayMI = nullptr, *UndoAction = nullptr, *RedoAction = nullptr,
            *CustToolbarMI = nullptr, *RemoveTBItemMI = nullptr;
    QAction* FRemoveTBItem = nullptr;
    // The command toolbar's buttons, made once every command exists.
    void BuildCommandToolbar();
    QAction* NewMessageAction = nullptr;
    QMenu* LayoutTBSMI = nullptr;

    // ---- Tags and categories (MailTags.cpp) ----
    // The Tags and Category submenus of the list, the toolbar and the
    // message menu, the tag and category filters and the preview's tag
    // strip. Tags are IMAP keywords: after a change the complete flag string
    // of each message goes to the server of the account owning its folder.
    void CreateTagCommands();
    void TagsMIPopup();
    void TagsMenuItemClick(QAction* Item);
    void TagsAddMIClick();
    void TagsEditMIClick();
    void TagsRemoveAllMIClick();
    // Rebuilds the list and sends the targets' flag strings in replace mode.
    void TagsMIClick();
    void TagsFrameTagsChanged();
    // The tags of these loaded messages changed (and are stored): their rows
    // and the preview's strip are drawn again, or the list is built anew
    // where tags filter, group or sort it.
    void TagsChangedInRows(const QString& IDs);
    bool TagsShapeList() const;
    void SelectTagsBtnClick();
    void AddTag(const QString& TagName) override;
    void TagsTBSMIPopup(QMenu* Menu);
    void TagFilterItemClick(QMenu* Menu, QAction* Item);
    void UnselectTagsTBMIClick();
    void CategoryMenuPopup(QMenu* Menu);
    void CategoryMIClick(QAction* Item);
    void EditCategorTBXMIClick();
    void CategoriesUpdate();
    void CategoriesTBSMIPopup(QMenu* Menu);
    void ShowCatMIClick(QMenu* Menu, QAction* Item);
    void UnselectCatTBMIClick();
    // The message's flag string in replace mode through its folder's account.
    void SendMessageFlags(TMessage& Message);
    // The category statement for the comma list of message ids.
    void ApplyCategory(qint32 idCategory, const QString& IDs);
    // Targets: the context-menu message alone, else the selection.
    QString TagTargetIDs(bool ForEdit);
    QMenu *TagsMI = nullptr, *CategoryMI = nullptr, *CategoryTBXMI = nullptr, *CategoryTBSMI = nullptr,
          *TagsTBSMI = nullptr, *TagsMMSMI = nullptr, *CategoriesTBSMI = nullptr, *CategoriesMMSMI = nullptr;
    QAction *TagsAddMI = nullptr, *TagsEditMI = nullptr, *TagsRemoveAllMI = nullptr, *CategoriesAction = nullptr;
    class ITagsFrame* TagsFrameNew = nullptr;
    QToolButton* TagsBtn = nullptr;
    std::unique_ptr<class TCategoryList> FCategories;
    // The distinct categories (not none) of the messages IDs, ascending.
    QString TargetCategoryIDs(const QString& IDs);

    // ---- Invitation answers (MailInvitations.cpp) ----
    // The invitation bar's buttons: one handler told apart by the sender.
    void CreateInvitationButtons();
    void TentEventBtnClick(QObject* Sender);
    void InviteBtnPMPopup(QObject* From);
    QToolButton *AcceptEventBtn = nullptr, *TentEventBtn = nullptr, *RejectEventBtn = nullptr;
    QAction* InviteEditMI = nullptr;
    QLabel* EventLab = nullptr;
    QWidget* EventLinePnl = nullptr;
    // The calendar parts of Message: the attachment view's list when it
    // shows that message, else the message's own (loaded when empty).
    TAttachmentList* InvitationAttachments(TMessage& Message);
    // Set by the invitation bar for the shown message: the stored item the
    // message answers or cancels (0 for an invitation), the answer (0
    // invitation, 1 accepted, 2 tentative, 3 declined, 4 cancelled), the
    // attendee's address and name.
    qint64 FInvitedTaskId = 0;
    int FInvitedTaskReply = 0;
    QString FAttendeeAddress;
    QString FAttendeeName;
    // Stands in for the attachment opening of an invitation to edit (tests).
    static inline std::function<bool(TAttachment& Attachment)> OpenInvitationHook;

    // ---- Clipboard (MailClipboard.cpp) ----
    // Cut, Copy, Copy link, Paste and Select all on the focused text
    // control, the preview's browser, or else the list's messages, which
    // travel as text and in the program's own message format.
    void CreateClipboardCommands();
    void CutMIClick();
    void CopyMIClick();
    void CopyLinkMIClick();
    void PasteExecute();
    void SelectAllExecute();
    void CopyUpdate();
    void PasteUpdate();
    void SelectAllUpdate();
    // True when the clipboard received messages; Copied gets their ids
    // (those with a downloaded body only).
    bool CopyMessagesToClipboard(QString* Copied = nullptr);
    // The preview browser has the focus and a selection.
    bool BrowserCanCopy() const;
    QAction *CutAction = nullptr, *CopyAction = nullptr, *CopyLinkAction = nullptr, *PasteAction = nullptr,
            *SelectAllAction = nullptr;

    // ---- The tag strip, address buttons and drag scrolling (MailTagStrip.cpp) ----
    void InstallTagStrip();
    // Places the tag strip beside the subject of the focused message.
    void LayoutTagStrip();
    // Left, width and the subject's right margin of the strip for client
    // width C, the subject's left L, its text width W and the room R the
    // tags want.
    struct TTagStripPlace {
        int Left = 0, Width = 0, SubjectMargin = 0;
    };
    static TTagStripPlace TagStripPlace(int C, int L, int W, int R);
    void RemoveTagFromStrip(const QString& Tag);
    void ScrollTimerTimer();
    // Where the last drag over the list was (viewport coordinates).
    QPoint FListScrollPos;
    // Set by a press on an address button's glyph: no menu then.
    static inline bool FAddContactClick = false;

    // ---- Dragging messages out of the list (MailMessageDrag.cpp) ----
    // The list's drag carries the ids for the program's own panes and, on
    // the first request of a drop outside, the messages as ".eml" files
    // written to the temporary folder; they go when the drag ends.
    void InstallMessageDrag();
    void StartMessageDrag();
    QString SaveMessageForDrag(TMessage& Message);
    // The files of the ids' messages (written once per drag).
    QStringList DropperGetFiles(const QString& IDs);
    void DropperDragEnd();
    bool FMessagesDragging = false;
    QStringList FDropFiles;
    // Stands in for the system drag's loop (tests): gets the drag's data.
    static inline std::function<void(class QMimeData* Data)> MessageDragHook;

    // ---- Quick reply and canned responses (MailQuickReply.cpp) ----
    // Every "<FONT color="#ffffff">" (any case) turned black: white text of
    // a dark editor stays readable in the sent message.
    static QString QuickReplyText(const QString& Text);
    // The sender combo: every identity of the accounts that can send (data
    // the identity's e-mail, UserRole + 1 its id), the one answering the
    // focused message selected; enabled only with a choice.
    void FillQuickReplySenders();
    // The canned-response actions ("CRAction" + template id) in Owner's
    // action list (the main window's; the mail window without one): freed
    // when their template is gone, shortcuts updated, new ones added.
    void UpdateCannedShortcuts(QWidget* Owner = nullptr);
    // Runs a canned response by template id (filled by the reply commands'
    // unit); a response deleted meanwhile does nothing.
    static inline std::function<void(qint32 idTemplate)> ReplyWithCannedResponseHook;
    // The kind of answer (reply, reply to all, forward) beside the sender
    // combo, and the send button's handlers.
    void InstallQuickReplySend();
    // Sends the pane's answer to the focused message through the composer:
    // replies go at once, a forward opens the composer with the text.
    void QRSendBtnClick(QObject* Sender);
    // The Message submenu of the main menu (MailMenuPopups.cpp).
    void InstallMessageMenuPopups();
    // A one-pixel frame after the painting of the window's combo boxes
    // (MailComboFrames.cpp).
    void FrameComboBoxes();
    void TBXSubmenuItem4Popup();
    // The category filter chooser: the view's shown categories through the
    // category selection dialog.
    void TBXItemTB46Click();
    // The new-message command (MailQuickReply.cpp): the writing account and
    // the folder's account by the folder tree's selection.
    void AddBtnClick();
    void AddUpdate();
    // Steps 7 and 8 of the send: the composer, then the drafts and the pane.
    void QRSendFinish(qint64 ID, qint64 IdentityAccount, qint64 AccNot, int ReplyType, const QString& Params);
    // The send button is enabled while the editor holds text other than
    // blanks or a file is attached.
    void QRUpdateSendBtn();
    // The quick reply's field set up as the pane wants it (margins, hint,
    // links, capitals, the program's paste).
    void SetupQuickReplyEditor();
    // The quick-reply switch changed: the pane follows at once, and turned
    // on it gets its combos for the message shown.
    void ShowQuickReplyChanged();
    // The module area as a drop target: files dropped on the quick-reply
    // pane become its attachments, everything else is refused, as is a drag
    // of an attachment of the focused message itself. FDataObj is the data
    // of the drag over the area, between enter and leave.
    void InstallAreaDropTarget();
    void DragEnter(QDragEnterEvent* Event);
    void DragOver(QDragMoveEvent* Event);
    bool AcceptQuickReplyDrop(QDropEvent& Event);
    void DragLeave(QDragLeaveEvent* Event);
    void Drop(QDropEvent* Event);
    const QMimeData* FDataObj = nullptr;
    // Pastes the clipboard into the quick reply through the program's
    // rich-text paste (plain in text mode or when asked).
    void QREditEdPaste(bool Plain);
    // The quick reply's content: the field's markup, or plain text in text
    // mode; and whether it holds nothing but blanks.
    QString QuickReplyContent() const;
    bool QuickReplyIsBlank() const;
    // The quick reply's field in text mode (plain text view) or not, with
    // a draft put back into it.
    void LoadQuickReplyEditor(const QString& Draft, bool TextView);
    QComboBox* QRReplyCB = nullptr;
    // The reply-template menus of the preview header's reply, reply to all
    // and forward buttons (MailReplyTemplates.cpp): the templates of the
    // account's Templates folder answer every selected message.
    void InstallReplyTemplates();
    void ReplyTemplTBIPopup(QMenu* Menu, int ReplyType, qint64 idFolder);
    void ReplyTemplateClick(qint64 idTemplate);
    void CreateTemplMIClick();
    int FTemplateReplyType = 0;
    struct TReplyTemplates;
    std::shared_ptr<TReplyTemplates> FTemplates;

    // ---- Conversions and message commands (MailConversions.cpp) ----
    // Messages become events, to-dos or notes whose title links back to the
    // message; senders become contacts; the item properties of a message.
    void CreateConversionCommands();
    // The messages a conversion acts on: the context-menu message alone,
    // else the selected rows in list order.
    std::vector<TMessage*> ConversionTargets(bool& OnMenuMessage);
    // Kind: itTask, itToDo or itNote.
    void ConvertMessages(int Kind);
    void ConvertToAppointmentExecute();
    void ConvertToTaskExecute();
    void ConvertToNoteExecute();
    void ConvertUpdate();
    void AddSenderToContMIClick();
    void PropMIClick();
    // The title of an item made from a message: a link to it around the
    // escaped subject.
    static QString ConversionTitle(const QString& Link, const QString& Subject);
    // Opens the editor of a new event, to-do or note (Kind: itTask, itToDo,
    // itNote) made from the message; Silent stores it at once instead.
    static void ConvertMessage(int Kind, TMessage& Message, bool Silent);
    // The module of that kind is switched on and its editor is installed.
    static bool ConversionAvailable(int Kind);
    QAction *ConvertToAppointment = nullptr, *ConvertToTask = nullptr, *ConvertToNote = nullptr,
            *AddSenterToCont = nullptr, *PropMI = nullptr;
    QMenu* ConvertToSMI = nullptr;
    // The account dialogs: the accounts list and the remote folders of the
    // selected account; each rebuilds the folder tree after OK
    // (MailAccountCommands.cpp).
    void CreateAccountDialogCommands();
    void EditAccountsClick();
    void IMAPFoldersExecute();
    void IMAPFoldersUpdate();
    QAction *EditAccounts = nullptr, *IMAPFolders = nullptr;

private:
    // Shared steps of the message commands.
    struct TCommandTargets {
        QString IDs;          // focused first
        bool OnMenuMessage = false;
        qint64 FocusAfter = 0;
    };
    TCommandTargets CommandTargets();
    // Takes the rows of the ids out of the list and their messages out of
    // the loaded list.
    void TakeRowsOut(const QString& IDs);
    // The message rows by id.
    QHash<qint64, TMsgRow*> MessageRowsByID() const;
    // Draws the rows again, each run of neighbours with one signal; a large
    // change is laid out once by the view.
    void RedrawRows(std::vector<TMsgRow*> Rows);
    // Conversations: rows taken out leave replies to be placed anew, which
    // only a build does. Groups lose the rows alone (and empty groups go).
    bool ShowsConversations() const;
    void CommandTail(const TCommandTargets& Targets, bool NotSpam, qint64 idSource, qint64 idTarget);
    void MoveToFolderCommand(qint64 idTarget, int FolderType, bool ToDeletedItems);
    // The message store of the main database; null without one.
    std::unique_ptr<TMailStore> MessageStore() const;
    void MoveHistoryToTop(qint64 idFolder);
    QAction* AddFolderItem(QMenu* Menu, TMailFolder* Folder, const QString& Caption);
    bool IsCopyMenu(QObject* Menu) const;
    // A folder name from the input dialog with the server's rules applied;
    // false when the user cancelled.
    bool AskFolderName(TMailAccount& Account, TMailFolder* Parent, QString& Name, int Caption, int Prompt);
    void EmptyFolder(qint64 idFolder, bool AlwaysExpunge);
    void MoveFolderBy(int Delta);

    void FormCreate();
    void CreateComponents();
    void CreateTimers();
    void ApplyRowExpansion();
    void ExpandWanted(TMsgRow* Row);
    void FinishBuild();
    void RunPendingRebuild();
    void DeleteRefreshRow(TMsgRow* Row, QHash<qint64, TMsgRow*>& Index, QSet<TMsgRow*>& Touched);
    bool MoveGroupRowIntoPlace(TMsgRow* Row);
    void ReloadRowMessage(TMsgRow* Row, TMessage* Message, bool& Gone);
};

// Messages the window receives besides the mail model's 1034, 1035, 1037.
inline constexpr int MailAttachmentsChangedEventType = 1225;
inline constexpr int MailDatabaseEventType = 1226;
inline constexpr int MailLanguageChangedEventType = 11024;

// The list's date groups, computed for one day: threshold n is the first
// day of slot n (0 today ... 13 three months ago); every other day is slot
// 14 (older). Never computed: every day is slot 14.
struct TMailDateThresholds {
    qint64 T[14] = {};
    qint64 Day = 0;
    bool Computed = false;
};
TMailDateThresholds& MailDateThresholds();
void ComputeMailDateThresholds(TMailDateThresholds& Thresholds, qint64 Today);
int MailDateGroupIndex(const TMailDateThresholds& Thresholds, qint64 Day);

// The message the preview shows (0 for none; the window's hiding resets it)
// and the quick-reply drafts kept per message id ("id=value"): the text,
// the attachment file names and the chosen sender.
inline qint64 LastShownMessageID = 0;
QStringList& QuickReplyDraftTexts();
QStringList& QuickReplyDraftAttachments();
QStringList& QuickReplyDraftSenders();
// Milliseconds of the monotonic clock: the read-mark commands stamp
// FNotSetRead with it, the delete command its debounce.
qint64 MailTickCount();

// The window the main window created (null before).
TMailForm* MailFormInstance();

// Registers the window as view 5 of the main window and fills the shell's
// mail entries.
void InstallMailModule();
// The main window's mail window interface alone (InstallMailModule
// registers it too).
void InstallMailWindowShell();
