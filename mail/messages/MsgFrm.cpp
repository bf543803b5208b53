/*
 * Runs the windows in which mail is read and keeps them in a locked list, so that other threads
 * can find one and ask it to reload. A window is built hidden, entered in the list under its
 * message key and then shown; its first show loads the message, fills the header, subject and
 * attachments, and starts a short timer that fills the body later. Reload requests arrive as
 * posted events and run the same path again. The header places its address chips by hand for the
 * width it gets. The functions at the end open, refresh and close the windows and are handed to
 * the rest of the program as hooks.
 */
#include "mail/messages/MsgFrm.h"
#include "ui/foundation/WebView.h"
#include "ui/foundation/markup/URLScan.h"

#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "mail/messages/PGPKeys.h"

#include "core/db/DBEvents.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/IdHeaderCoder.h"
#include "mail/messages/MsgSrcFrm.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/window/AttachmentRegistry.h"
#include "mail/window/MailHTML.h"
#include "mail/window/MessageWindowHooks.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentOpen.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/ImageList.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/SenderPictures.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/MessageWindowsShell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QTextEdit>
#include <QWheelEvent>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// --- the open-reader list ----------------------------------------------------------

struct TReaderEntry {
    // ShowMessageWindow enters the message id as decimal text, ShowMessageFromStream an empty
    // string. Several entries may therefore share the empty key.
    QString Key;
    // Not owned by the list. The window's own teardown takes the entry out, so a pointer read
    // under the lock belongs to a window that has not yet passed RemoveReader.
    TMessageForm* Window;
    bool RefreshPending = false; // one reload queued at a time
};

// Changed on the user-interface thread only; mail threads look up and post
// under the same lock, and a window leaves the list under it before it dies.
struct TOpenReaders {
    // Not recursive: code that holds it must not call another function here that takes it too.
    std::mutex Lock;
    std::vector<TReaderEntry> Entries;
    bool Created = false;
};

// Built at the first call, so the list exists whatever order the program's static objects start
// in; the language makes that first construction thread-safe.
TOpenReaders& Readers() {
    static TOpenReaders R;
    return R;
}

// Must run before the window is shown. Showing runs LoadMessage, which asks Key() for this entry;
// a window not yet listed would get an empty key, load nothing and close.
void AddReader(const QString& Key, TMessageForm* Window) {
    std::lock_guard<std::mutex> L(Readers().Lock);
    Readers().Entries.push_back({Key, Window, false});
}

// A window that is not listed changes nothing. After the return RefreshOpenReader no longer finds
// the window, and events posted to it earlier are dropped by Qt together with the object.
void RemoveReader(TMessageForm* Window) {
    std::lock_guard<std::mutex> L(Readers().Lock);
    auto& E = Readers().Entries;
    E.erase(std::remove_if(E.begin(), E.end(), [&](const TReaderEntry& R) { return R.Window == Window; }), E.end());
}

// Called before the reload starts, so that a change arriving while it runs posts a new event
// instead of being swallowed by the one already taken from the queue.
void RefreshHandled(TMessageForm* Window) {
    std::lock_guard<std::mutex> L(Readers().Lock);
    for (TReaderEntry& R : Readers().Entries)
        if (R.Window == Window) R.RefreshPending = false;
}

// The lock is released before the caller uses the pointer, so the result suits the user-interface
// thread, where windows are created and destroyed.
TMessageForm* FindReader(const QString& Key) {
    std::lock_guard<std::mutex> L(Readers().Lock);
    for (const TReaderEntry& R : Readers().Entries)
        if (R.Key == Key) return R.Window;
    return nullptr;
}

// The readers' sender pictures and contact look-ups, on a connection of
// their own; dropped before the database closes.
std::unique_ptr<TSenderPictures>& ReaderPictures() {
    static std::unique_ptr<TSenderPictures> P;
    return P;
}

// Creates the shared object at the first request and hands out the same one afterwards. Without a
// main database the result is null, and callers must test for it. The pointer is borrowed:
// CloseAllMessageWindows destroys the object, so fetch it anew for each use.
TSenderPictures* SenderPicturesOfReaders() {
    TDatabase* Main = MainDatabase();
    if (!Main) return nullptr;
    auto& P = ReaderPictures();
    if (!P) {
        P = std::make_unique<TSenderPictures>(Main);
        // Senders without a contact photo: the mail model's sender icon.
        P->IconPainter = [](QPainter& Canvas, const QRect& Rect, const QString& Address, const QString& Name,
                            bool InitialsOnly) {
            // Looked up at each paint, so the accounts shell may be registered after this object
            // was made; until then no icon is painted.
            if (IMailAccountsShell* Accounts = ShellInterface<IMailAccountsShell>())
                Accounts->DrawSenderIcon(Canvas, Rect, Address, Name, InitialsOnly);
        };
    }
    return P.get();
}

// Goes by the ending of the name, not by the content: "Scan.JPG" passes, a picture called "photo"
// does not.
bool IsPictureFile(const QString& FileName) {
    static const char* const Ext[] = {".jpg", ".jpeg", ".png", ".gif", ".bmp"};
    for (const char* E : Ext)
        if (FileName.endsWith(QLatin1String(E), Qt::CaseInsensitive)) return true;
    return false;
}

bool IsSentOrOutbox(int FolderType) {
    return FolderType == mftOutbox || FolderType == mftSentItems;
}

// Outbox, Sent Items, Deleted Items, Drafts and Templates: no quick reply.
bool IsOwnMailFolder(int FolderType) {
    // Relies on the numeric order of the folder types: a new type with a value between these two
    // would count as an own folder as well.
    return FolderType >= mftOutbox && FolderType <= mftTemplates;
}

const QColor CaptionGrey(0x66, 0x66, 0x66); // 6710886

// Marks the more chip. The layout and AddressChips test for tag / 100 == 9, which 920 meets, so an
// address chip must not carry a tag from 900 to 999.
constexpr int MoreChipTag = 920;
// Positions in the main window's list of button images. A chip keeps its position in the
// ImageIndex property, from which eventFilter picks the hint text.
constexpr int AddressImage = 80;
constexpr int ContactImage = 81;

} // namespace

// --- creation ------------------------------------------------------------------------

TMessageForm::TMessageForm() : TAppWindowForm(nullptr) {
    setObjectName(QStringLiteral("MessageForm"));
    // Builds everything but loads nothing, so the caller can still set the account ids or fill the
    // message list before showing the window.
    FormCreate();
}

TMessageForm::~TMessageForm() {
    FormDestroy();
}

// Returns a reference to one function shared by all readers, so this call serves for reading and
// for assigning it. It may be empty, which closeEvent tests before calling it.
std::function<void(TMessageForm&, const QString&)>& TMessageForm::SaveSubjectHook() {
    static std::function<void(TMessageForm&, const QString&)> Hook;
    return Hook;
}

// Needs an open main database, since the three lists take a reference to it at once. The calls at
// the end attach commands and bars to panels and views made further up, so they have to stay
// behind them.
void TMessageForm::FormCreate() {
    FMessages = std::make_unique<TMessageList>(*MainDatabase());
    FAccounts = std::make_unique<TMailAccountList>(*MainDatabase());
    AllAccounts = std::make_unique<TMailAccountList>(*MainDatabase());
    resize(ScaleByDPI(760), ScaleByDPI(570));

    auto* Root = new QVBoxLayout(this);
    Root->setContentsMargins(0, 0, 0, 0);
    Root->setSpacing(0);

    AllHeadersPan = new QWidget(this);
    AllHeadersPan->setObjectName(QStringLiteral("AllHeadersPan"));
    auto* HeadersLayout = new QVBoxLayout(AllHeadersPan);
    HeadersLayout->setContentsMargins(0, 0, 0, 0);
    HeadersLayout->setSpacing(0);
    Header1PanPan = new QWidget(AllHeadersPan);
    Header1PanPan->setObjectName(QStringLiteral("Header1PanPan"));
    auto* HeaderRow = new QHBoxLayout(Header1PanPan);
    HeaderRow->setContentsMargins(ScaleByDPI(10), ScaleByDPI(5), 0, ScaleByDPI(5));
    Header1PB = new QWidget(Header1PanPan);
    Header1PB->setObjectName(QStringLiteral("Header1PB"));
    Header1PB->setFixedSize(ScaleByDPI(32), ScaleByDPI(32));
    // The box is a plain widget: eventFilter catches its paint event and draws the sender's
    // picture in it.
    Header1PB->installEventFilter(this);
    HeaderRow->addWidget(Header1PB, 0, Qt::AlignTop);
    Header1Pan = new QWidget(Header1PanPan);
    Header1Pan->setObjectName(QStringLiteral("Header1Pan"));
    Header1Pan->installEventFilter(this);
    // Ignored lets the layout make the panel narrower than its contents would ask for, as the rows
    // adapt to the given width. The height is fixed by Header1PanResize once it knows how many
    // lines the rows take.
    Header1Pan->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    HeaderRow->addWidget(Header1Pan, 1, Qt::AlignTop);
    HeadersLayout->addWidget(Header1PanPan);
    SubjectEd = new QLineEdit(AllHeadersPan);
    SubjectEd->setObjectName(QStringLiteral("SubjectEd"));
    SubjectEd->setFrame(false);
    HeadersLayout->addWidget(SubjectEd);
    Root->addWidget(AllHeadersPan);

    ShowImagesPan = new QFrame(this);
    ShowImagesPan->setObjectName(QStringLiteral("ShowImagesPan"));
    ShowImagesPan->setFixedHeight(ScaleByDPI(22));
    // Without this the panel would not paint the background colour set in its palette below.
    ShowImagesPan->setAutoFillBackground(true);
    QPalette BarColour = ShowImagesPan->palette();
    BarColour.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC9)); // 13238271
    ShowImagesPan->setPalette(BarColour);
    auto* BarLayout = new QHBoxLayout(ShowImagesPan);
    BarLayout->setContentsMargins(ScaleByDPI(8), 0, 0, 0);
    ShowImagesLab = new QLabel(ShowImagesPan);
    ShowImagesLab->setObjectName(QStringLiteral("ShowImagesLab"));
    SetTag(ShowImagesLab, -6116);
    ShowImagesLab->installEventFilter(this);
    QFont BarFont = ShowImagesLab->font();
    BarFont.setBold(true);
    ShowImagesLab->setFont(BarFont);
    BarLayout->addWidget(ShowImagesLab);
    ShowImagesPan->hide();
    ShowImagesPM = new QMenu(this);
    QAction* Now = ShowImagesPM->addAction(QString());
    Now->setObjectName(QStringLiteral("ShowImNowMI"));
    SetTag(Now, -6117);
    connect(Now, &QAction::triggered, this, [this] { ShowAllImagesMIClick(); });
    QAction* ForSender = ShowImagesPM->addAction(QString());
    ForSender->setObjectName(QStringLiteral("ShowImThisMI"));
    SetTag(ForSender, -6118);
    QAction* Always = ShowImagesPM->addAction(QString());
    Always->setObjectName(QStringLiteral("ShowImAlwaysMI"));
    SetTag(Always, -6119);
    Root->addWidget(ShowImagesPan);
    ShowImagesLab->setCursor(Qt::PointingHandCursor);

    // The text page: the body views and the attachment strip, with the
    // quick-reply panel below its splitter.
    QuickReplySpl = new QSplitter(Qt::Vertical, this);
    QuickReplySpl->setObjectName(QStringLiteral("QuickReplySpl"));
    // Dragging the handle cannot squeeze the text page or the reply panel down to nothing.
    QuickReplySpl->setChildrenCollapsible(false);
    QuickReplySpl->setHandleWidth(ScaleByDPI(5));
    auto* TextTS = new QWidget(QuickReplySpl);
    TextTS->setObjectName(QStringLiteral("TextTS"));
    auto* TextLayout = new QVBoxLayout(TextTS);
    TextLayout->setContentsMargins(0, 0, 0, 0);
    TextLayout->setSpacing(0);
    TextMem = new QTextBrowser(TextTS);
    TextMem->setObjectName(QStringLiteral("TextMem"));
    // Keeps the browser from following a clicked link itself, which would replace the message. The
    // click is still reported through anchorClicked and goes to OpenMailLink.
    TextMem->setOpenLinks(false);
    TextMem->document()->setDocumentMargin(ScaleByDPI(10));
    QFont Mono(QStringLiteral("Courier New"));
    Mono.setStyleHint(QFont::Monospace);
    Mono.setPointSize(10);
    TextMem->document()->setDefaultFont(Mono);
    TextMem->hide();
    // Wheel events go to the viewport, not to the browser around it, so the filter that leads to
    // TextMemWheel has to sit there.
    TextMem->viewport()->installEventFilter(this);
    connect(TextMem, &QTextBrowser::anchorClicked, this, [this](const QUrl& U) { OpenMailLink(U.toString(), this); });
    TextLayout->addWidget(TextMem, 1);
    HTML = new TWebBrowser(TextTS);
    HTML->setObjectName(QStringLiteral("HTML"));
    HTML->FForcedBWColors = true;
    TextLayout->addWidget(HTML, 1);

    AttachmFilesFrame1 = new TAttachmFrame2(TextTS);
    AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
    TextLayout->addWidget(AttachmFilesFrame1);
    QuickReplySpl->addWidget(TextTS);
    QuickReplySpl->setStretchFactor(0, 1);

    QuickReplyPnl = new QFrame(QuickReplySpl);
    QuickReplyPnl->setObjectName(QStringLiteral("QuickReplyPnl"));
    QuickReplyPnl->hide();
    QuickReplySpl->addWidget(QuickReplyPnl);
    // With stretch 1 above and 0 here, extra height goes to the text page while the reply panel
    // keeps its own.
    QuickReplySpl->setStretchFactor(1, 0);
    Root->addWidget(QuickReplySpl, 1);
    CreateQuickReply();

    ImageResizeTimer = new QTimer(this);
    ImageResizeTimer->setSingleShot(true);
    // resizeEvent restarts the timer at each size step, so dragging the window edge refits the
    // pictures once, 50 ms after the last step.
    ImageResizeTimer->setInterval(50);
    connect(ImageResizeTimer, &QTimer::timeout, this, [this] { ImageResizeTimerTimer(); });

    ShowBodyTimer = new QTimer(this);
    ShowBodyTimer->setSingleShot(true);
    // The body is filled from the event loop 100 ms after the last start. Loads that follow each
    // other faster than that lead to one display.
    ShowBodyTimer->setInterval(100);
    connect(ShowBodyTimer, &QTimer::timeout, this, [this] {
        // An exception must not leave a slot that Qt's event loop calls, so it ends in the log and
        // the window lives on.
        try {
            ShowBodyTimerTimer();
        } catch (...) {
            LogCurrentException();
        }
    });

    // Zoom reset, owned by the active reader.
    auto* ZoomReset = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0), this);
    ZoomReset->setContext(Qt::WindowShortcut);
    connect(ZoomReset, &QShortcut::activated, this, [this] { ZoomResetMIClick(); });

    CreateCommands();
    CreateTagCommands();
    // Set after CreateTagCommands, because from here on a resize of this panel calls LayoutTags.
    AllHeadersPan->installEventFilter(this);
    CreateBars();
    CreateReplyCommands();
    CreateInviteFollowCommands();
    CreateTranslateBar();
    CreateViewCommands();
    InitToolbarLayout();
    // Done once the window is complete; FormDestroy takes the entry back.
    RegisterMessageWindow(this);
}

void TMessageForm::FormShow() {
    // Qt sends a show event each time a hidden window appears again. The flag limits bounds, fonts
    // and the first load to the first one.
    if (FShownOnce) return;
    FShownOnce = true;
    // The normal bounds are set before the maximised state, so that restoring a maximised window
    // returns it to them.
    setGeometry(FitRectToScreen(Settings::Layout::WindowBounds(QStringLiteral("MsgEdit"))));
    if (Settings::Layout::MsgEditMaximized.Get()) setWindowState(windowState() | Qt::WindowMaximized);
    // The subject: two points above the header font, in the bold face.
    QFont SubjectFont = SubjectEd->font();
    // QFont rejects a point size of zero or less, hence the lower limit. A font setting of 10
    // gives a subject of 12 points.
    SubjectFont.setPointSize(qMax(1, Settings::Layout::FontSize.Get() + 2));
    if (SubjectFont.family() == QLatin1String("Segoe UI")) SubjectFont.setFamily(QStringLiteral("Segoe UI Semibold"));
    else SubjectFont.setBold(true);
    SubjectEd->setFont(SubjectFont);
    // Closes the window again when the message is gone, which is why ShowMessageWindow checks
    // after showing whether the window still exists.
    LoadMessage();
    try {
        UpdateCannedShortcuts();
    } catch (...) {
        LogCurrentException();
    }
}

void TMessageForm::FormDestroy() {
    // The teardown may be asked for more than once, and only the first call does the work.
    if (FDestroyed) return;
    FDestroyed = true;
    // No update handler runs on a window being freed.
    QObject::disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // Out of the list first: no mail thread posts to a window being freed.
    RemoveReader(this);
    UnregisterMessageWindow(this);
    if (QuickReplyPnl->isVisible()) {
        SaveQuickReplyDraft();
        // value(1) is 0 if the splitter has no second part. A height of 0 is not stored, so it
        // cannot replace a usable one.
        if (QuickReplySpl->sizes().value(1) > 0) Settings::Layout::MsgQuickReplyHeight = QuickReplySpl->sizes().value(1);
    }
    ShowBodyTimer->stop();
    // The registered list belongs to the attachment frame, so the registry gives it up before
    // Done() shuts the frame down.
    UnregisterShownAttachments();
    Settings::Layout::MsgEditMaximized.Set(isMaximized());
    // This runs inside the destructor, where an exception that got out would end the program.
    try {
        AttachmFilesFrame1->Done();
    } catch (...) {
        LogCurrentException();
    }
}

// Looked up in the list instead of being kept in the window, because RekeyMessageWindow may change
// it while the window is open. The result is empty for a message from a stream and for a window
// that is not listed.
QString TMessageForm::Key() const {
    std::lock_guard<std::mutex> L(Readers().Lock);
    for (const TReaderEntry& R : Readers().Entries)
        if (R.Window == this) return R.Key;
    return QString();
}

// Loads the account at the first call and answers from FAccounts afterwards, so FidAccount has to
// be set before that call. The result is null if no account was found.
TMailAccount* TMessageForm::GetAccount() {
    if (FAccounts->Count() == 0) FAccounts->Load(GetAccountID(), true);
    return FAccounts->Count() ? FAccounts->Get(0) : nullptr;
}

// A FidAccount of 0 means the window was opened without an account, as for a message from a
// stream; the default account then stands in. Without a database the result is 0.
qint64 TMessageForm::GetAccountID() {
    if (FidAccount != 0) return FidAccount;
    TDatabase* Main = MainDatabase();
    return Main ? GetDefAccountID(*Main) : 0;
}

// --- loading -------------------------------------------------------------------------

void TMessageForm::UnregisterShownAttachments() {
    // Has to run before the frame loads other contents, while the registered list still exists.
    // The null set afterwards makes a second call do nothing.
    if (FRegisteredAttachments) UnregisterAttachmentList(FRegisteredAttachments);
    FRegisteredAttachments = nullptr;
}

void TMessageForm::ClearMessage() {
    // The order matters: the registry lets go of the frame's list before the frame is loaded anew,
    // and FMessage, which points into FMessages, is nulled before that list is cleared.
    UnregisterShownAttachments();
    FMessage = nullptr;
    AttachmFilesFrame1->Load(*MainDatabase(), -1, true, true);
    FMessages->Clear();
}

// Runs at the first show and for each reload event. It first stores what belongs to the message on
// display, the reply draft and the translations, then loads the list again and fills header, tags
// and attachments. The body is left to ShowBodyTimer.
void TMessageForm::LoadMessage() {
    if (QRReplyCB->currentIndex() < 0) QRReplyCB->setCurrentIndex(0);
    // A selection asked of the page shown before is no quote of this one;
    // an answer that never comes must not hold the next answer back.
    FCustomQuoteAsked = false;
    FCustomQuote.clear();
    // Done while FMessage is still the message that the typed reply belongs to.
    SaveQuickReplyDraft();
    // Cancels a display that still waits for the previous message; the end of this method starts a
    // new one.
    ShowBodyTimer->stop();
    // The translations are stored before ClearMessage drops the object that holds them. A failure
    // is logged and does not stop the reload.
    if (FMessage) {
        try {
            FMessage->StoreTranslations();
        } catch (...) {
            LogCurrentException();
        }
    }
    // Locks the reply panel until ShowBodyTimerTimer has set it up for the new message and enables
    // it again.
    EnableControls(QuickReplyPnl, false, 1);
    ResetTranslateBar();
    const QString WindowKey = Key();
    // A message from a stream has an empty key and already sits in FMessages. Clearing the list
    // would lose it, as there is no id to load it by.
    if (!WindowKey.isEmpty()) {
        ClearMessage();
        FMessages->Load(WindowKey);
    }
    if (FMessages->Count() == 0) {
        // Deleted meanwhile: the window goes without a word.
        FMessage = nullptr;
        // With FMessage null, closeEvent skips its question about a changed subject. The return is
        // needed because the code below works on a message.
        close();
        return;
    }
    // Holds painting back while the rows, chips and attachments are rebuilt piece by piece; the
    // matching call further down lets it go on.
    setUpdatesEnabled(false);
    FMessage = FMessages->Get(0);
    // If the call succeeds and the list then has a second entry, that one is displayed in place of
    // the entry at index 0. With a single entry the display stays with index 0.
    if (MessageWindows::DecryptPGPMessage(*FMessage, this, {}, FMessages) && FMessages->Count() > 1)
        FMessage = FMessages->Get(1);
    FMessage->LoadTranslations();
    setWindowTitle(FMessage->GetSubject());

    // The last argument is the row number, 0 for the sender and 1 for the recipients.
    // Header1PanResize treats these two differently from the rows after them, so the numbers must
    // not be swapped.
    AddHeaderLine(Header1Pan, GetLangStr(6001), FMessage->GetFromFull(), 0);
    AddHeaderLine(Header1Pan, GetLangStr(6002), FMessage->GetRecipientFull(), 1);
    AddHeaderLine(Header1Pan, GetLangStr(6006), FMessage->GetCC(), 2);
    AddHeaderLine(Header1Pan, GetLangStr(6007), FMessage->GetBCC(), 3);
    // Falls back to the creation time for a message that has no sent time.
    const TDateTime Date = FMessage->Sent().IsEmpty() ? FMessage->Created() : FMessage->Sent();
    ShowDate(DateTimeToStr(Date));
    SubjectEd->setText(FMessage->GetSubject());
    // setText leaves the cursor at the end, so a long subject would show its last part; this
    // brings the beginning into view.
    SubjectEd->setCursorPosition(0);
    // The panel may be as wide as before, but AddHeaderLine has set FHeaderWidth to -1, so the new
    // chips are laid out all the same.
    Header1PanResize(Header1Pan);
    LayoutTags(true);
    const int Priority = FMessage->GetPriority();
    ShowPriorityLine(Priority != 0); // 0: normal or none

    // Needed for a reload of a message from a stream, which skipped ClearMessage: the frame is
    // about to replace the list that is still registered.
    UnregisterShownAttachments();
    // Attachments of a stored message may be deleted (never added here).
    // Attachments of a stored message may be deleted (never added here);
    // the reader takes no dropped files there.
    AttachmFilesFrame1->Load(*FMessage, FidAccount == 0, true);
    AttachmFilesFrame1->RevokeDragDropTargets();
    FRegisteredAttachments = AttachmFilesFrame1->GetAttachments();
    RegisterAttachmentList(FRegisteredAttachments);

    TextMem->clear();
    HTML->SetSource(QString());
    // The engine's view still holds the page of the previous message.
    if (HTML2WindowParent) HTML2WindowParent->hide();
    setUpdatesEnabled(true);
    update();
    UpdateMarks();
    UpdateCommands();
    FillCategoryCB();
    ShowBodyTimer->start();
}

// Fills the body in one of four ways: plain text in TextMem, a start of the web engine that leads
// to a second run, HTML in the engine or the built-in view, or a request to fetch a body that is
// not stored yet. The picture bar, quick reply, invitation and translation follow from the result;
// a run that starts the engine returns before them.
void TMessageForm::ShowBodyTimerTimer() {
    ShowBodyTimer->stop();
    if (!FMessage) return;
    FHasHiddenImages = false;
    // Picture positions belong to one document.
    FImageSizes.clear();
    const int FolderType = GetFolderHighType(GetAccount(), FMessage->idFolder());
    // The setting alone is not enough: while just the headers are stored, the subject stays
    // read-only.
    const bool Editable = Settings::Mail::EditSubject.Get() && FMessage->FullLoaded();
    SubjectEd->setReadOnly(!Editable);
    // The chips show unless a writable subject is being edited.
    LayoutTags(true);
    const QString BodyHTML = FMessage->GetBodyHTML();
    const QString BodyText = FMessage->GetBodyText();
    // Plain text is chosen when there is text but no HTML, and for an encrypted message in any
    // case, because DecryptPGPText works on the text body. With neither body the value is false,
    // and the HTML or the fetch branch takes over.
    const bool AsText = (BodyHTML.isEmpty() && !BodyText.isEmpty()) || (FMessage->PGPFlags() & pfEncrypted);
    TextMem->setVisible(AsText);
    // The engine's view shows once its document has loaded.
    HTML->setVisible(!AsText && !WebViewShown());
    if (AsText && HTML2WindowParent) HTML2WindowParent->hide();

    // Picture attachments under the body, those without a content id only
    // (the others are shown inside the HTML already).
    std::vector<TAttachment*> Pictures;
    if (Settings::Mail::ShowImagesInline.Get()) {
        TAttachmentList* List = AttachmFilesFrame1->GetAttachments();
        // The list may be null, in which case the loop does not run at all.
        for (qsizetype i = 0; List && i < List->Count(); ++i) {
            TAttachment* A = List->Get(i);
            if (IsPictureFile(A->FileName()) && A->CID.isEmpty()) Pictures.push_back(A);
        }
    }

    if (AsText) {
        TextMem->clear();
        bool Done = false;
        const QString Text = MessageWindows::DecryptPGPText(*MainDatabase(), this, BodyText, Done);
        TextMem->setPlainText(Text);
        // Addresses in the text become links the view reports when clicked.
        ScanURLs(TextMem->document(),
                 [](const QTextCharFormat& Style, bool) {
                     QTextCharFormat Link = Style;
                     Link.setFontUnderline(true);
                     Link.setForeground(QColor(0x00, 0x66, 0xCC));
                     Link.setAnchor(true);
                     return Link;
                 },
                 true);
        QTextCursor C(TextMem->document());
        C.movePosition(QTextCursor::End);
        bool First = true;
        for (TAttachment* A : Pictures) {
            const QImage Image = QImage::fromData(A->GetDataStream().Data());
            // The file ending promised a picture, but the data may be damaged or something else;
            // such an attachment is passed over.
            if (Image.isNull()) continue;
            // The dividing line comes with the first picture that could be read, so unreadable
            // ones leave no lone line under the text.
            if (First) {
                C.insertHtml(QStringLiteral("<br><hr>"));
                First = false;
            }
            const QString Name = QStringLiteral("vexa-attachment:%1").arg(A->idAttachment);
            // Puts the decoded picture into the document under a name made from the attachment id.
            // The format inserted below uses the same name, so the document finds the picture in
            // memory.
            TextMem->document()->addResource(QTextDocument::ImageResource, QUrl(Name), Image);
            C.insertBlock();
            C.insertText(A->FileName());
            C.insertBlock();
            QTextImageFormat F;
            F.setName(Name);
            // Fitted pictures keep their natural size for later fits.
            F.setProperty(QTextFormat::UserProperty, Image.size());
            const int Room = TextMem->viewport()->width() - 5;
            // Shrinks a picture that is too wide and keeps its proportions: 1600 x 1200 with a
            // viewport of 805 pixels gives a Room of 800 and a size of 800 x 600. A smaller
            // picture gets no width and shows at its own size. The test for Room > 0 skips the
            // fitting while the view has no usable width.
            if (Image.width() > Room && Room > 0) {
                F.setWidth(Room);
                F.setHeight(double(Image.height()) * Room / Image.width());
            }
            C.insertImage(F);
            C.insertBlock();
        }
    } else if (FMessage->FullLoaded() && !FHTML2Created && !HTML2 && CreateReaderWebView()) {
        // The engine starts with the first HTML display, which runs again
        // once it is there.
        return;
    } else if (FMessage->FullLoaded()) {
        try {
            QString Appendix;
            if (!Pictures.empty()) {
                Appendix = QStringLiteral("<br><hr>");
                // File names come with the mail, so they are escaped; a name with < or & in it
                // would otherwise be read as markup.
                for (TAttachment* A : Pictures)
                    Appendix += A->FileName().toHtmlEscaped() +
                                QStringLiteral("<br><img style=\"max-width:100%;height:auto\" src=\"cid:%1\"><br><br>")
                                    .arg(A->idAttachment);
            }
            bool Block = true;
            // An account's own drafts and templates show their remote pictures. For other
            // messages, and for any message opened without an account id, RemoteImagesBlocked
            // decides by message id and sender.
            if (FidAccount != 0 && (FolderType == mftDrafts || FolderType == mftTemplates)) Block = false;
            else Block = RemoteImagesBlocked(FMessage->GetMessageID(), FMessage->GetFromAddress());
            const bool Engine = FHTML2Created && HTML2;
            // FHasHiddenImages was set to false at the start and is handed in for the cleaning to
            // report what it held back; the picture bar below depends on it. The appendix is added
            // afterwards, so it does not pass through the cleaning.
            FInitText = CleanMailHTML(BodyHTML, Block, FHasHiddenImages, !Engine) + Appendix;
            if (Engine) {
                // Set before the page is handed over, so that its first requests already meet the
                // rule for this message.
                FWebRule.Reset(Block);
                HTML2->SetDarkMode(IsDarkTheme());
                HTML2->SetHTML(FInitText);
            } else {
                // As with the engine, the blocking is set before the source.
                HTML->FBlockRemote = Block;
                HTML->FHasHiddenImages = false;
                HTML->SetSource(FInitText);
                // The stored zoom contains the screen scaling, which is divided out here: a stored
                // 150 where ScaleByDPI(100) is 150 gives 100. The divisor is kept at 1 or more and
                // the result at 10 or more.
                HTML->ScaleSet(qMax(10, Settings::Layout::MailZoomScale.Get() * 100 / qMax(1, ScaleByDPI(100))));
            }
        } catch (...) {
            // The view stays as it was.
            LogCurrentException();
        }
    } else if (TMailAccount* Account = GetAccount()) {
        // Only the headers are stored: the engine fetches the body and asks
        // for a reload once it has it.
        LoadMessageBody(*Account, FMessage->idFolder(), FMessage->idItem());
    }
    ShowImagesPan->setVisible(FHasHiddenImages);
    const bool QuickReply = Settings::MsgView::ShowQuickReply.Get() && !IsOwnMailFolder(FolderType);
    // Its switch only where the panel may show.
    if (ViewQuickReply) {
        ViewQuickReply->setEnabled(!IsOwnMailFolder(FolderType));
        ViewQuickReply->setChecked(Settings::MsgView::ShowQuickReply.Get());
    }
    QuickReplyPnl->setVisible(QuickReply);
    if (QuickReply) ArrangeQuickReply(FolderType);
    EnableControls(QuickReplyPnl, true, 1);
    // EnableControls has just switched the whole panel on. A sender list with one entry offers no
    // choice, so it is turned off again.
    QRSenderCB->setEnabled(QRSenderCB->count() > 1);
    QRUpdateSendBtn();
    // The event bar, the follow-up banner and the conversion entries for
    // the message now shown.
    UpdateInvitation(FMessage);
    UpdateFollowUpBar();
    ConvertUpdate();
    // The built-in HTML view got its scale together with its source; the text view takes the zoom
    // here.
    if (TextMem->isVisible()) ApplyZoom();
    UpdateViewCommands();
    StartTranslation(AsText, IsOwnMailFolder(FolderType));
}

// Releases the held-back pictures in the page on display without loading the message again. This
// lasts for the current display: the next ShowBodyTimerTimer run decides anew about blocking.
void TMessageForm::ShowAllImagesMIClick() {
    if (WebViewShown()) {
        // The rule is lifted before the script runs, or the requests it sets off would still be
        // refused.
        FWebRule.FBlockRemote = false;
        HTML2->RunScript(QStringLiteral("showImage(null)"));
        ShowImagesPan->hide();
        return;
    }
    HTML->FBlockRemote = false;
    QTextDocument* D = HTML->document();
    for (QTextBlock Block = D->begin(); Block.isValid(); Block = Block.next())
        for (auto It = Block.begin(); !It.atEnd(); ++It) {
            const QTextFragment Fragment = It.fragment();
            QTextCharFormat Format = Fragment.charFormat();
            if (!Format.isImageFormat()) continue;
            QTextImageFormat Image = Format.toImageFormat();
            // A held-back picture carries its real name behind this prefix, and cutting the prefix
            // off makes it loadable. Names without it are skipped, so a second run changes
            // nothing.
            if (!Image.name().startsWith(DisabledImagePrefix)) continue;
            try {
                Image.setName(Image.name().mid(DisabledImagePrefix.size()));
                // Qt hands out fragments as read-only copies, so the new format goes in through a
                // cursor that selects exactly the characters of this picture.
                QTextCursor C(D);
                C.setPosition(Fragment.position());
                C.setPosition(Fragment.position() + Fragment.length(), QTextCursor::KeepAnchor);
                C.setCharFormat(Image);
            } catch (...) {
                LogCurrentException();
            }
        }
    ShowImagesPan->hide();
}

// Refits the pictures that ShowBodyTimerTimer put under a plain-text body. They are known by the
// natural size kept in UserProperty; images without it are left alone.
void TMessageForm::ImageResizeTimerTimer() {
    if (!TextMem->isVisible()) return;
    const int Room = TextMem->viewport()->width() - 5;
    if (Room <= 0) return;
    QTextDocument* D = TextMem->document();
    for (QTextBlock Block = D->begin(); Block.isValid(); Block = Block.next())
        for (auto It = Block.begin(); !It.atEnd(); ++It) {
            const QTextFragment Fragment = It.fragment();
            QTextImageFormat Image = Fragment.charFormat().toImageFormat();
            const QSize Natural = Image.property(QTextFormat::UserProperty).toSize();
            if (!Image.isValid() || Natural.isEmpty()) continue;
            // A picture a click showed at its own size stays so.
            if (Image.stringProperty(MailPictures::PictureStateProperty) == MailPictures::PictureFull) continue;
            // A picture follows the room but does not grow beyond its natural size: 1000 x 500
            // becomes 400 x 200 with a Room of 400 and stays 1000 x 500 with a Room of 1200.
            const int Width = qMin(Natural.width(), Room);
            // Spares the document a change that would alter nothing. A picture inserted without a
            // width reports 0 here and gets its natural width at the first pass.
            if (qRound(Image.width()) == Width) continue;
            Image.setWidth(Width);
            Image.setHeight(double(Natural.height()) * Width / Natural.width());
            QTextCursor C(D);
            C.setPosition(Fragment.position());
            C.setPosition(Fragment.position() + Fragment.length(), QTextCursor::KeepAnchor);
            C.setCharFormat(Image);
        }
}

// Judges by the built-in view's document as it stands now, not by the flag that was set when the
// body was displayed.
bool TMessageForm::LegacyHasHiddenImages() {
    return HTML->HasDocument() && DocumentHasBlockedImages(*HTML->document());
}

void TMessageForm::LanguageChanged() {
    TAppWindowForm::LanguageChanged();
    LocalizeComponent(this);
    const int Kind = QRReplyCB->currentIndex();
    // Language ids in the order of the combo's entries; the loop ends at whichever of the two runs
    // out first.
    const int ReplyTexts[] = {6036, 6019, 6020};
    for (int i = 0; i < 3 && i < QRReplyCB->count(); ++i) QRReplyCB->setItemText(i, GetLangStr(ReplyTexts[i]));
    QRReplyCB->setCurrentIndex(Kind);
    QREditEd->SetTextHint(GetLangStr(6150));
    if (OtherHMI) OtherHMI->setToolTip(GetLangStr(3209));
    SaveQuickReplyDraft(); // the display shown again restores it
    if (FMessage) ShowBodyTimer->start();
}

// --- the header block ----------------------------------------------------------------

void TMessageForm::AddHeaderLine(QWidget* Container, const QString& Caption, const QString& Addresses, int Index) {
    // Row, caption and box are reused when found by name, while the chips are made anew. The -1
    // tells Header1PanResize to lay the rows out even at an unchanged width; without it the new
    // chips would stay unplaced.
    FHeaderWidth = -1;
    QWidget* Row = Container->findChild<QWidget*>(QStringLiteral("Row%1").arg(Index), Qt::FindDirectChildrenOnly);
    if (!Row) {
        Row = new QWidget(Container);
        // The name is the row's identity: Header1PanResize reads the number back from it, and
        // ShowDate matches it by pattern.
        Row->setObjectName(QStringLiteral("Row%1").arg(Index));
        Row->show();
    }
    QLabel* Label = Row->findChild<QLabel*>(QStringLiteral("Caption"), Qt::FindDirectChildrenOnly);
    if (!Label) {
        Label = new QLabel(Row);
        Label->setObjectName(QStringLiteral("Caption"));
        QPalette P = Label->palette();
        P.setColor(QPalette::WindowText, CaptionGrey);
        Label->setPalette(P);
    }
    QFont Font = Label->font();
    Font.setPointSize(Settings::Layout::FontSize.Get());
    Label->setFont(Font);
    Label->setText(Caption + QLatin1Char(':'));
    Label->adjustSize();
    // A line without addresses disappears, except that of the recipients, which shows a
    // placeholder text instead. The line is recognised by its caption, so callers must pass
    // exactly what GetLangStr returns for it.
    Label->setVisible(!Addresses.isEmpty() || Caption == GetLangStr(6002));
    QWidget* Scrl = Row->findChild<QWidget*>(QStringLiteral("Scrl"), Qt::FindDirectChildrenOnly);
    if (!Scrl) {
        Scrl = new QWidget(Row);
        Scrl->setObjectName(QStringLiteral("Scrl"));
    }
    // Two facts packed into one tag: 1 for the sender line, 2 for a message in the Outbox or Sent
    // Items. The sender line of a sent message gets 3.
    int Bits = 0;
    if (Caption == GetLangStr(6001)) Bits |= 1;
    if (FMessage && IsSentOrOutbox(GetFolderHighType(GetAccount(), FMessage->idFolder()))) Bits |= 2;
    SetTag(Scrl, Bits);
    // isVisible would be false as long as the window itself is hidden; isVisibleTo asks about the
    // label alone.
    Scrl->setVisible(Label->isVisibleTo(Row));

    QStringList Entries = SplitAddressEntries(Addresses);
    if (Caption == GetLangStr(6002) && Addresses.isEmpty()) Entries = QStringList{GetLangStr(6185)};
    // Deleted at once, not later, because the layout and the look-ups find the chips by searching
    // the children of this box.
    qDeleteAll(Scrl->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly));
    // Own addresses first, then identities, then the rest.
    TMailAccount* Account = FMessage ? GetAccount() : nullptr;
    QStringList Ordered;
    // Each pass takes its matches out of Entries, so the given order is kept within each group.
    // With b as an own address and c as an identity, the list a, b, c, d becomes b, c, a, d.
    // Without an account the last pass takes the whole list unchanged.
    for (int Pass = 0; Pass < 3; ++Pass)
        for (qsizetype i = 0; i < Entries.size();) {
            const QString Address = FirstEMailAddress(Entries[i]);
            const bool Take = Pass == 2 || (Account && (Pass == 0 ? Account->IsOfEmail(Address)
                                                                   : Account->IsOfIdentityEmail(Address)));
            // takeAt moves the next entry to position i, so i advances only when nothing was
            // taken.
            if (Take) Ordered << Entries.takeAt(i);
            else ++i;
        }
    TSenderPictures* Pictures = SenderPicturesOfReaders();
    for (const QString& Entry : Ordered) {
        auto* Chip = new QToolButton(Scrl);
        Chip->setAutoRaise(true);
        Chip->setFocusPolicy(Qt::NoFocus);
        Chip->setFont(Font);
        Chip->setText(Entry);
        Chip->setToolTip(Entry);
        // The second test keeps a real entry that happens to read like the placeholder from being
        // taken for it.
        const bool Placeholder = Entry == GetLangStr(6185) && Addresses.isEmpty();
        Chip->setProperty("Placeholder", Placeholder);
        int Image = -1;
        if (!Entry.isEmpty() && !Placeholder)
            Image = Pictures && Pictures->ContactsWithText(FirstEMailAddress(Entry)) ? ContactImage : AddressImage;
        Chip->setProperty("ImageIndex", Image);
        Chip->setProperty("Address", Entry);
        TImageList* Buttons = MainImageList(TMainImageList::ButtonsIL);
        // If the image list is absent or too short, the chip goes without an icon, and eventFilter
        // then sees no mark to press.
        if (Image >= 0 && Buttons && Image < Buttons->Count()) Chip->setIcon(QIcon(Buttons->Pixmap(Image)));
        Chip->setToolButtonStyle(Chip->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
        if (!Placeholder && !Entry.isEmpty()) {
            // The main window's address menu, without a drawn arrow; the
            // right button opens it too, a press on the mark adds a contact.
            if (IMainWindow* Main = ShellMainWindow(); Main && Main->AddressMenu()) {
                // One menu serves all the chips. setMenu does not take ownership, so deleting a
                // chip leaves the menu intact.
                Chip->setMenu(Main->AddressMenu());
                Chip->setPopupMode(QToolButton::InstantPopup);
                Chip->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
            }
            // eventFilter recognises a chip by this property. The placeholder and empty chips lack
            // it and so get no hint, menu or contact mark.
            Chip->setProperty("Chip", true);
            // Without tracking, Qt reports mouse moves only while a button is held, and the hint
            // would not appear on hovering.
            Chip->setMouseTracking(true);
            Chip->installEventFilter(this);
        }
        Chip->setVisible(!Entry.isEmpty() || Index == 0);
    }
    auto* More = new QToolButton(Scrl);
    More->setObjectName(QStringLiteral("MoreChip"));
    // Its own menu: one submenu per hidden address, filled when it opens.
    auto* MoreMenu = new QMenu(More);
    More->setMenu(MoreMenu);
    More->setPopupMode(QToolButton::InstantPopup);
    More->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // The addresses come from the button's tooltip, where Header1PanResize writes the hidden ones
    // line by line. Building the menu as it opens keeps it in step with the latest layout.
    connect(MoreMenu, &QMenu::aboutToShow, More, [More, MoreMenu] {
        MoreMenu->clear();
        IMainWindow* Main = ShellMainWindow();
        for (const QString& Address : More->toolTip().split(u'\n', Qt::SkipEmptyParts)) {
            // A single & in a menu title marks a shortcut key and is not shown. Doubled, it
            // appears as itself: R&D is passed as R&&D.
            QMenu* Sub = MoreMenu->addMenu(QString(Address).replace(u'&', QStringLiteral("&&")));
            if (Main)
                connect(Sub, &QMenu::aboutToShow, Sub, [Main, Sub, Address] {
                    // The submenu can open more than once while the more menu is up, so the former
                    // actions are removed first.
                    Sub->clear();
                    Sub->addActions(Main->AddressMenuActions(Address));
                });
        }
    });
    More->setAutoRaise(true);
    More->setFocusPolicy(Qt::NoFocus);
    More->setFont(Font);
    More->setText(GetLangStr(6249).toUpper());
    SetTag(More, MoreChipTag);
    More->hide();
    Row->resize(Container->width(), QFontMetrics(Font).height() + 4);
}

// Null if the row has not been made. The second search goes deeper than direct children, because
// the chip sits in the row's Scrl box.
QToolButton* TMessageForm::MoreChip(int Row) const {
    QWidget* R = Header1Pan->findChild<QWidget*>(QStringLiteral("Row%1").arg(Row), Qt::FindDirectChildrenOnly);
    return R ? R->findChild<QToolButton*>(QStringLiteral("MoreChip")) : nullptr;
}

// Includes chips that the layout has hidden; the more chip is kept out by its tag.
QList<QToolButton*> TMessageForm::AddressChips(int Row) const {
    QList<QToolButton*> Chips;
    QWidget* R = Header1Pan->findChild<QWidget*>(QStringLiteral("Row%1").arg(Row), Qt::FindDirectChildrenOnly);
    QWidget* Scrl = R ? R->findChild<QWidget*>(QStringLiteral("Scrl")) : nullptr;
    if (!Scrl) return Chips;
    for (QToolButton* B : Scrl->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (TagOf(B) / 100 != 9) Chips << B;
    return Chips;
}

void TMessageForm::ShowDate(const QString& Text) {
    // Header1PanResize puts the date on the line of the recipients, so with fewer than two rows
    // there is no place for it.
    if (Header1Pan->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^Row\\d$")), Qt::FindDirectChildrenOnly)
            .size() < 2)
        return;
    QLabel* Date = Header1PanPan->findChild<QLabel*>(QStringLiteral("DateLbl"), Qt::FindDirectChildrenOnly);
    if (!Date) {
        Date = new QLabel(Header1PanPan);
        Date->setObjectName(QStringLiteral("DateLbl"));
    }
    Date->setText(Text);
    Date->adjustSize();
    Date->show();
}

// Places rows, chips and date for the present width. Row 0 has the first line, row 1 begins a new
// one, and later rows continue a line while they fit. A row after the first that is wider than the
// panel wraps its chips over up to four lines and puts the rest behind the more chip.
void TMessageForm::Header1PanResize(QWidget* Sender) {
    // Placing the widgets and fixing the height can send a resize event that comes back here
    // through eventFilter; the flag breaks that circle.
    if (FInLayout) return;
    const int PanelWidth = Sender->width();
    // A change of height alone needs no new layout.
    if (Sender == Header1Pan && PanelWidth == FHeaderWidth) return;
    QList<QWidget*> Rows;
    for (int i = 0; i < 4; ++i)
        if (QWidget* R = Sender->findChild<QWidget*>(QStringLiteral("Row%1").arg(i), Qt::FindDirectChildrenOnly))
            Rows << R;
    if (Rows.isEmpty()) return;
    // The early returns all stand above this line. One added below it would leave the flag set and
    // block every later layout.
    FInLayout = true;
    Header1PB->show();
    QFont ChipFont = font();
    ChipFont.setPointSize(Settings::Layout::FontSize.Get());
    const QFontMetrics FM(ChipFont);
    // H is the distance from one chip line to the next, and a chip is 5 pixels lower than that,
    // which leaves the gap. A font height of 16 gives lines of 22 and chips of 17.
    const int H = FM.height() + 6;
    const int ChipHeight = H - 5;
    const int MaxLines = 4;
    int LineTop = 0;   // top of the current line of rows
    int X = 0;         // where the next row starts on it
    int Lowest = 0;    // lowest row bottom so far
    for (int Index = 0; Index < Rows.size(); ++Index) {
        QWidget* Row = Rows[Index];
        // Taken from the name, since the position in Rows shifts when a row is missing.
        const int RowNumber = Row->objectName().mid(3).toInt();
        QLabel* Label = Row->findChild<QLabel*>(QStringLiteral("Caption"), Qt::FindDirectChildrenOnly);
        QWidget* Scrl = Row->findChild<QWidget*>(QStringLiteral("Scrl"), Qt::FindDirectChildrenOnly);
        if (!Label || !Scrl || !Scrl->isVisibleTo(Row)) continue;
        if (RowNumber == 1) {
            LineTop = Lowest;
            X = 0;
        }
        const int CaptionWidth = Label->sizeHint().width() + 6;
        QList<QToolButton*> Chips;
        QToolButton* More = nullptr;
        for (QToolButton* B : Scrl->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (TagOf(B) / 100 == 9) More = B;
            else Chips << B;
        }
        auto ChipWidth = [&](QToolButton* B) { return FM.horizontalAdvance(B->text()) + ScaleByDPI(32); };
        const int MoreWidth = More ? FM.horizontalAdvance(More->text()) + ScaleByDPI(14) : 0;
        int OneLine = 0;
        for (QToolButton* B : Chips) OneLine += ChipWidth(B);
        // Rows after the first continue the line while they fit on it, else
        // take a new line of the full width.
        int RowX = X;
        int RowWidth = CaptionWidth + OneLine;
        bool Wraps = false;
        // Say the panel is 600 wide and X is 405. A row of 150 fits and ends at 555. A row of 250
        // would end at 655, so it moves to a new line. A row of 900 moves too and also wraps. A
        // row that was moved gets the full 600, which sends the row after it to another line.
        if (RowNumber != 0 && RowX + RowWidth > PanelWidth) {
            if (RowX > 0) {
                LineTop = Lowest;
                RowX = 0;
            }
            if (RowWidth > PanelWidth) Wraps = true;
            RowWidth = PanelWidth;
        }
        if (RowNumber == 0) RowWidth = qMin(RowWidth, PanelWidth);
        const int BoxWidth = RowWidth - CaptionWidth;
        int CX = 0, CY = 0, Cut = -1;
        QList<QRect> Places;
        for (int c = 0; c < Chips.size(); ++c) {
            const int W = ChipWidth(Chips[c]);
            // The test for CX > 0 lets a chip that is wider than the box stay at the start of its
            // line; without it such a chip would leave an empty line above itself.
            if (RowNumber != 0 && Wraps && CX > 0 && CX + W > BoxWidth) {
                CX = 0;
                CY += H;
            }
            // The four lines begin at 0, H, 2H and 3H. The first chip that would land on 4H and
            // all after it go behind the more chip.
            if (CY >= MaxLines * H) {
                Cut = c;
                break;
            }
            Places << QRect(CX, CY, W, ChipHeight);
            CX += W;
        }
        QStringList Hidden;
        if (Cut >= 0) {
            for (int c = Cut; c < Chips.size(); ++c) Hidden << Chips[c]->text();
            // The more chip after the last shown chip, chips given back until it fits.
            while (!Places.isEmpty()) {
                // If the more chip does not fit behind the last placed chip, that chip is given
                // back too. It goes to the front of Hidden, so the menu keeps the order of the
                // addresses.
                const QRect& Last = Places.last();
                if (Last.right() + ScaleByDPI(10) + MoreWidth <= BoxWidth) break;
                // A chip at the start of one of the first three lines is kept even without room
                // beside it, so the giving back stops there.
                if (Last.left() == 0 && Last.top() < (MaxLines - 1) * H) break;
                Hidden.prepend(Chips[Places.size() - 1]->text());
                Places.removeLast();
            }
        }
        for (int c = 0; c < Chips.size(); ++c) {
            if (c < Places.size()) {
                Chips[c]->setGeometry(Places[c]);
                Chips[c]->setVisible(!Chips[c]->text().isEmpty() || RowNumber == 0);
            } else {
                Chips[c]->hide();
            }
        }
        // Derived from the position of the last chip: with H at 22, a top of 44 means three lines.
        // A row without chips still takes one.
        int Lines = Places.isEmpty() ? 1 : Places.last().top() / H + 1;
        if (More) {
            const bool ShowMore = RowNumber >= 1 && Chips.size() >= 2 && !Hidden.isEmpty();
            if (ShowMore) {
                QRect At = Places.isEmpty() ? QRect(0, 0, 0, ChipHeight) : Places.last();
                int MoreX = At.right() + 1 + ScaleByDPI(10);
                if (MoreX + MoreWidth > BoxWidth) MoreX = ScaleByDPI(10);
                More->setGeometry(MoreX, At.top(), MoreWidth, ChipHeight);
                More->setToolTip(Hidden.join(QLatin1Char('\n')));
                Lines = qMax(Lines, At.top() / H + 1);
            }
            More->setVisible(ShowMore);
        }
        const int RowHeight = qMin(Lines, MaxLines) * H;
        Label->move(0, 2);
        Scrl->setGeometry(CaptionWidth, 0, qMax(0, BoxWidth), RowHeight);
        Row->setGeometry(RowX, LineTop, RowWidth, RowHeight);
        if (RowNumber == 1) {
            if (QLabel* Date = Header1PanPan->findChild<QLabel*>(QStringLiteral("DateLbl"), Qt::FindDirectChildrenOnly)) {
                // The label is a child of the outer panel, so the layout's top margin is added to
                // the line's position. It is raised because the rows' panel lies in the same
                // place.
                const int HeaderTop = Header1PanPan->layout()->contentsMargins().top();
                Date->move(Header1PanPan->width() - Date->width() - ScaleByDPI(8), HeaderTop + LineTop + 2);
                Date->raise();
            }
        }
        // A later line starts below the tallest row so far, so a short row beside a wrapped one
        // causes no overlap.
        Lowest = qMax(Lowest, LineTop + RowHeight);
        X = RowX + RowWidth + 5;
    }
    // At least as high as the sender picture beside it. This comes before the flag is cleared, so
    // a resize event sent at once is ignored; one that arrives later finds its width in
    // FHeaderWidth and returns.
    Sender->setFixedHeight(qMax(Lowest, ScaleByDPI(32)));
    if (Sender == Header1Pan) FHeaderWidth = PanelWidth;
    FInLayout = false;
}

void TMessageForm::ShowPriorityLine(bool Show) {
    QWidget* Prior = AllHeadersPan->findChild<QWidget*>(QStringLiteral("PriorPan"), Qt::FindDirectChildrenOnly);
    if (!Show) {
        // Deleting the widget also takes it out of the layout, and a null pointer does no harm
        // here.
        delete Prior;
        return;
    }
    if (!Prior) {
        Prior = new QWidget(AllHeadersPan);
        Prior->setObjectName(QStringLiteral("PriorPan"));
        Prior->setFixedHeight(fontMetrics().height() + 6);
        static_cast<QVBoxLayout*>(AllHeadersPan->layout())->addWidget(Prior);
    }
    qDeleteAll(Prior->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* Label = new QLabel(GetLangStr(1915) + QLatin1Char(':'), Prior);
    Label->setObjectName(QStringLiteral("PriorLab"));
    QPalette P = Label->palette();
    P.setColor(QPalette::WindowText, CaptionGrey);
    Label->setPalette(P);
    Label->move(11, 2);
    auto* Painter = new QWidget(Prior);
    Painter->setObjectName(QStringLiteral("PriorPB"));
    Painter->setGeometry(98, 0, 100, Prior->height());
    // Children added to a parent that is already visible stay hidden until they are shown.
    Label->show();
    Painter->show();
}

void TMessageForm::PaintSenderPicture(QPaintEvent*) {
    if (!FMessage) return;
    TSenderPictures* Pictures = SenderPicturesOfReaders();
    if (!Pictures) return;
    // Qt allows painting on a widget only while it handles a paint event. That holds here because
    // eventFilter calls this method for the paint event of Header1PB.
    QPainter Canvas(Header1PB);
    try {
        Pictures->DrawMailIcon(Canvas, Header1PB->rect(), FMessage->GetFromAddress(), FMessage->GetFrom());
    } catch (...) {
        LogCurrentException();
    }
}

// --- events ----------------------------------------------------------------------------

bool TMessageForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Every event of a chip is settled in this block, so the tests further down do not see one.
    // True swallows the event; false lets the button act on it, for instance open its menu on a
    // left press.
    if (Watched->property("Chip").toBool()) {
        auto* Chip = static_cast<QToolButton*>(Watched);
        if (Event->type() == QEvent::Leave) HideItemHint();
        if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseMove) {
            auto* Mouse = static_cast<QMouseEvent*>(Event);
            // The contact mark is the chip's image, drawn before its text.
            const bool OnMark = !Chip->icon().isNull() && Mouse->position().x() < ScaleByDPI(20);
            IMainWindow* Main = ShellMainWindow();
            if (Event->type() == QEvent::MouseMove) {
                // The shared hint beside the mouse: the mark's meaning, else
                // the whole address however long it is.
                ShowItemHint(Mouse->globalPosition().toPoint() + QPoint(ScaleByDPI(16), 0),
                             OnMark ? GetLangStr(Chip->property("ImageIndex").toInt() == ContactImage ? 6140 : 6103)
                                    : Chip->property("Address").toString());
                return false;
            }
            // Swallowed after the contact is added, or the same press would open the address menu
            // as well.
            if (Mouse->button() == Qt::LeftButton && OnMark) {
                if (Main) Main->AddAddressToContacts(Chip);
                else if (IMailWindowShell* MailWindow = ShellInterface<IMailWindowShell>())
                    MailWindow->AddContactFromAddress(Chip->property("Address").toString(), false);
                return true;
            }
            // The menu is shared, so the pressed chip is noted on it before it opens. This covers
            // the right button below and the left one, which the button handles itself after the
            // return.
            if (Main && Main->AddressMenu()) Main->AddressMenu()->setProperty("Tag", QVariant::fromValue<QObject*>(Chip));
            if (Mouse->button() == Qt::RightButton && Chip->menu()) {
                Chip->showMenu();
                return true;
            }
        }
        return false;
    }
    // The window previews the keys of its children.
    if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease) {
        auto* W = qobject_cast<QWidget*>(Watched);
        // Lets through keys for widgets of this window while it is active; a dialog or an open
        // menu is a window of its own and stays out.
        if (W && W->isWidgetType() && W->window() == this && isActiveWindow()) {
            auto* Key = static_cast<QKeyEvent*>(Event);
            if (Event->type() == QEvent::KeyRelease) {
                // Qt passes an unused key on to the parent widgets, and the filter may see it
                // again at each of them. Taking it at the focus widget counts it once, and the
                // releases that a held key produces are dropped.
                if (!Key->isAutoRepeat() && W == QApplication::focusWidget()) FormKeyUp(Key);
            } else if (W == QApplication::focusWidget() || W == this) {
                if (FormKeyDown(Watched, Key)) return true;
            }
        }
        return false;
    }
    // The filter is already set on header widgets while FormCreate has yet to make TextMem, hence
    // the null test.
    if (TextMem && Watched == TextMem->viewport() && Event->type() == QEvent::Wheel)
        return TextMemWheel(static_cast<QWheelEvent*>(Event));
    if (Watched == Header1PB && Event->type() == QEvent::Paint) {
        PaintSenderPicture(static_cast<QPaintEvent*>(Event));
        return true;
    }
    if (Watched == Header1Pan && Event->type() == QEvent::Resize) Header1PanResize(Header1Pan);
    if (Watched == AllHeadersPan && Event->type() == QEvent::Resize) LayoutTags(false);
    // A writable subject being edited takes the whole line; leaving it
    // brings the chips back.
    if (Watched == SubjectEd && (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut)) {
        const bool Editing = Event->type() == QEvent::FocusIn && !SubjectEd->isReadOnly();
        if (Editing) {
            SubjectEd->setTextMargins(0, 0, ScaleByDPI(6), 0);
            if (TagsPan) TagsPan->hide();
        } else {
            LayoutTags(true);
        }
    }
    // The Delete key in the subject field stays there (and does nothing
    // while the field is read-only) instead of deleting the message.
    if (Watched == SubjectEd && Event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        // Accepting this event makes Qt deliver the key to the field as an ordinary key press
        // instead of triggering a shortcut bound to it.
        Event->accept();
        return false;
    }
    if (Watched == ShowImagesLab && Event->type() == QEvent::MouseButtonRelease) {
        if (OfflineMode.load()) ShowAllImagesMIClick();
        else ShowImagesPM->popup(QCursor::pos());
        return true;
    }
    return TAppWindowForm::eventFilter(Watched, Event);
}

// Reloads and realignments arrive as posted events, so they run later in the window's own thread,
// whichever thread asked for them.
bool TMessageForm::event(QEvent* Event) {
    const int Type = int(Event->type());
    if (Type == ReaderRefreshEventType) {
        RefreshHandled(this);
        try {
            // This may close the window, so nothing that follows should rely on a message being
            // loaded.
            LoadMessage();
        } catch (...) {
            LogCurrentException();
        }
        return true;
    }
    if (Type == ReaderRealignEventType) {
        // The layout is brought up to date first, so that Header1Pan has its final width when the
        // rows are placed.
        if (layout()) layout()->activate();
        FHeaderWidth = -1;
        Header1PanResize(Header1Pan);
        return true;
    }
    // The new size need not be in force yet when Qt reports the change of state. The posted event
    // puts the realignment off until the pending work is done.
    if (Event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(ReaderRealignEventType)));
    return TAppWindowForm::event(Event);
}

void TMessageForm::showEvent(QShowEvent* Event) {
    TAppWindowForm::showEvent(Event);
    FormShow();
}

void TMessageForm::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    ImageResizeTimer->start();
    // Sizes of a hidden, maximised or minimised window are not stored, so the saved bounds stay
    // those of the normal window.
    if (!isVisible() || isMaximized() || isMinimized()) return;
    const QScreen* S = screen();
    if (!S) return;
    const QSize New = Event->size();
    // Allows 6 pixels beyond the screen: at 1920 x 1080 a window of 1926 x 1086 is stored, one
    // 1927 wide is not.
    if (New.width() <= S->size().width() + 6 && New.height() <= S->size().height() + 6)
        Settings::Layout::SetWindowBounds(QStringLiteral("MsgEdit"), QRect(geometry().topLeft(), New));
}

void TMessageForm::closeEvent(QCloseEvent* Event) {
    // Asks about an edited subject that has not been saved. Cancel keeps the window open, No
    // closes it without saving, Yes hands the text to the hook first. Without a message there is
    // no question.
    if (FMessage && SubjectEd->text() != FMessage->GetSubject()) {
        const int Answer = ShowMessageBoxOwned(this, Format(GetLangStr(6210), {SubjectEd->text()}), GetLangStr(82),
                                               MB_YESNOCANCEL | MB_ICONQUESTION);
        if (Answer == IDCANCEL) {
            Event->ignore();
            return;
        }
        if (Answer == IDYES && SaveSubjectHook()) SaveSubjectHook()(*this, SubjectEd->text());
    }
    TAppWindowForm::closeEvent(Event);
}

// --- the program-wide operations ---------------------------------------------------------

void InitMessageWindows() {
    // Called before every opening, so the flag makes sure that the close handler is registered
    // once.
    static bool Registered = false;
    if (!Registered) {
        Registered = true;
        TDBEvents::RegisterEvent(dbeBeforeClose, &CloseAllMessageWindows);
    }
    std::lock_guard<std::mutex> L(Readers().Lock);
    Readers().Created = true;
}

void CloseAllMessageWindows() {
    // Reads the first entry anew in each round, because deleting a window changes the list.
    while (true) {
        TMessageForm* First = nullptr;
        {
            std::lock_guard<std::mutex> L(Readers().Lock);
            if (Readers().Entries.empty()) break;
            First = Readers().Entries.front().Window;
        }
        // Must happen outside the lock: the destructor calls RemoveReader, which takes the same
        // mutex and would wait forever.
        delete First; // leaves the list in its destructor
    }
    {
        std::lock_guard<std::mutex> L(Readers().Lock);
        Readers().Created = false;
    }
    // Comes last, since a window still alive could ask for the pictures and have them created
    // again.
    ReaderPictures().reset();
}

// The new key is the one FindReader, RefreshOpenReader and the window's next LoadMessage will use.
// A window that is not listed is passed over.
void RekeyMessageWindow(TMessageForm* Window, const QString& Key) {
    std::lock_guard<std::mutex> L(Readers().Lock);
    for (TReaderEntry& R : Readers().Entries)
        if (R.Window == Window) R.Key = Key;
}

// Returns a copy, so callers can walk it without holding the lock while they call into the
// windows. The pointers stay good only as long as no window is destroyed during the walk.
QList<TMessageForm*> MessageWindowsList() {
    std::lock_guard<std::mutex> L(Readers().Lock);
    QList<TMessageForm*> Out;
    for (const TReaderEntry& R : Readers().Entries) Out << R.Window;
    return Out;
}

// A message has one window at a time: if it is already open, that window comes to the front. True
// means that a window for the message exists on return.
bool ShowMessageWindow(qint64 idAccount, qint64 idMessage, qint64 idAccNot) {
    InitMessageWindows();
    const QString WindowKey = QString::number(idMessage);
    if (TMessageForm* Open = FindReader(WindowKey)) {
        // Clears just the minimised bit, so a window that was maximised comes back maximised.
        if (Open->isMinimized()) Open->setWindowState(Open->windowState() & ~Qt::WindowMinimized);
        BringWindowToFront(Open);
        return true;
    }
    auto* Form = new TMessageForm();
    // Set before the window is shown, as loading the message already asks for the account.
    Form->FidAccount = idAccount;
    Form->FidAccNot = idAccNot;
    AddReader(WindowKey, Form);
    // Showing loads the message and may close and destroy the window. The pointer turns null in
    // that case, and the look-up confirms that the list still has this window under the key.
    QPointer<TMessageForm> Alive(Form);
    Form->Show();
    return Alive && FindReader(WindowKey) == Form;
}

TMessageForm* ShowMessageFromStream(TMemoryStream& Stream) {
    InitMessageWindows();
    auto* Form = new TMessageForm();
    // The message goes straight into the window's own list, where LoadMessage finds it without
    // reading the database.
    TMessage* Message = Form->FMessages->AddNew();
    Stream.SetPosition(0);
    try {
        Message->SetSourceText(Stream.Data());
        Message->LoadAttachmentsFromMessage();
    } catch (...) {
        // What parses is shown; the raw text stays.
        LogCurrentException();
    }
    // No message id gives an empty key, so refresh requests pass this window by, and each call
    // opens another one.
    AddReader(QString(), Form);
    QPointer<TMessageForm> Alive(Form);
    Form->Show();
    // Null if the window was destroyed while it was being shown.
    return Alive.data();
}

// Does nothing if there is no database or HasMailAccount says no; a file that cannot be opened
// throws instead.
void OpenEMLFile(const QString& FileName) {
    TDatabase* Main = MainDatabase();
    if (!Main || !HasMailAccount(*Main, true)) return;
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, File.errorString()));
    TMemoryStream Stream(File.readAll());
    ShowMessageFromStream(Stream);
}

bool RefreshOpenReader(qint64 idMessage) {
    const QString WindowKey = QString::number(idMessage);
    // Held until the event is posted, so a window found here cannot leave the list and be
    // destroyed in between. That makes the call usable from mail threads.
    std::lock_guard<std::mutex> L(Readers().Lock);
    for (TReaderEntry& R : Readers().Entries)
        if (R.Key == WindowKey) {
            // Requests that come in before the window reloads are merged into one event. The
            // answer is true for them as well, since the waiting reload will show their change.
            if (!R.RefreshPending) {
                R.RefreshPending = true;
                QCoreApplication::postEvent(R.Window, new QEvent(QEvent::Type(ReaderRefreshEventType)));
            }
            return true;
        }
    return false;
}

// Each frame gets an event object of its own, because Qt takes ownership of a posted event and
// deletes it after delivery.
void RefreshReaderAttachments() {
    for (TMessageForm* Form : MessageWindowsList())
        for (TAttachmFrame2* Frame : Form->findChildren<TAttachmFrame2*>())
            QCoreApplication::postEvent(Frame, new QEvent(QEvent::Type(AttachmentsChangedEventType)));
}

namespace {

// What the main window tells every open reader.
class TMessageReadersShell final : public IMessageReadersShell {
public:
    // A shortcut change reaches the canned responses of every open reader.
    void RefreshReaderShortcuts() override {
        for (TMessageForm* Form : MessageWindowsList()) {
            // Caught for each window, so a failure in one reader does not keep the change from the
            // others.
            try {
                Form->UpdateCannedShortcuts();
            } catch (...) {
                LogCurrentException();
            }
        }
    }
    // The picture source is renewed before the windows, because AddHeaderLine asks it whether an
    // address is a contact. If none has been made yet, there is nothing to renew.
    void ReadersContactsChanged() override {
        // The chips take their contact images anew.
        if (auto& P = ReaderPictures()) P->SetMain(MainDatabase());
        for (TMessageForm* Form : MessageWindowsList()) {
            try {
                Form->ContactsUpdated();
            } catch (...) {
                LogCurrentException();
            }
        }
    }
};

// Lives as long as the program, since its address is handed out in InstallMessageWindows.
TMessageReadersShell MessageReadersShell;

} // namespace

void InstallMessageWindows() {
    // Once only.
    static bool Installed = false;
    if (Installed) return;
    Installed = true;
    RegisterIdHeaderCoder();
    InstallPGPKeys();
    // A hook set earlier is kept. The default ignores the subject passed in and runs SaveExecute
    // on the form.
    if (!TMessageForm::SaveSubjectHook())
        TMessageForm::SaveSubjectHook() = [](TMessageForm& Form, const QString&) { Form.SaveExecute(); };
    TMessageWindowHooks& Hooks = MessageWindowHooks();
    Hooks.ShowMessageWindow = [](qint64 idAccount, qint64 idMessage, qint64 idContextAccount) {
        return ShowMessageWindow(idAccount, idMessage, idContextAccount);
    };
    Hooks.ShowMessageSource = [](QWidget* Owner, const QString& Text) {
        ShowMessageSource(Owner, Text);
        return true;
    };
    SetShowMessageFromStreamHook([](TMemoryStream& Stream) { ShowMessageFromStream(Stream); });
    SetRefreshMessageWindowHook([](qint64 idMessage) { return RefreshOpenReader(idMessage); });
    RegisterShellInterface<IMessageReadersShell>(&MessageReadersShell);
}

// Returns -1 if no reader is active. That differs from 0, which GetAccountID gives when there is
// no database.
qint64 ActiveReaderAccount() {
    if (auto* Form = dynamic_cast<TMessageForm*>(QApplication::activeWindow())) return Form->GetAccountID();
    for (TMessageForm* Form : MessageWindowsList())
        if (Form->isActiveWindow()) return Form->GetAccountID();
    return -1;
}
