/*
 * Builds and runs the window in which a message is written, and registers the entry points that
 * open it. OpenMessageEditor and NewMessage create the form, set its account and flags, and let
 * LoadMessages put the message being written at index 0 of FMessages. Showing the window then
 * leads through showEvent to FormShow, which fills the fields once and, for reminders and quick
 * replies, sends at once. FSettingUp and FShowing keep these steps from counting as edits, so
 * account, flags and LoadMessages must come before the window is shown. Closing leads through
 * closeEvent and the destructor to FormDestroy, which drops the window from the shared list of
 * open composers and removes an auto-saved copy that was not kept.
 */
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/DateTimeInputDlg.h"
#include "core/items/Contact.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ContactField.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ItemOperations.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/platform/FormatText.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/FileUtils.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/MsgEditText.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/window/AttachmentRegistry.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "mail/window/MessageWindowHooks.h"
#include "mail/window/TagsFr.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentsFrame.h"
#include "mail/messages/MessageToolbar.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/pickers/SelContEmailRows.h"
#include "core/items/Contact.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/PopListForm.h"
#include "mail/messages/MsgFrm.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellEditors.h"
#include "ui/shell/MessageWindowsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The HTML editor of the composer. It adds two things to TWebBrowser: event sinks for one picture
// at a time, used by GrabPicture and PictureEvent, and the typed character handed on at key
// release, which feeds the live speller through HTMLEdKeyPress.
class TComposerHTMLEditor : public TWebBrowser {
public:
    explicit TComposerHTMLEditor(QWidget* Parent) : TWebBrowser(Parent) {}
    QObject* FTextDropTarget = nullptr;
    int dwImgResizeStartCookie = 0;
    int dwImgResizeCookie = 0;
    int dwImgResizeEndCookie = 0;
    // Connects the picture at Picture (a document position) to the three
    // handlers (an empty one stays unconnected), the previous connections
    // taken off first.
    void SetOnImgEventsHandler(int Picture, std::function<void()> Start, std::function<void()> Resize,
                               std::function<void()> End) {
        // A cookie of 0 means that the event is not connected. All three are cleared first because
        // the loop below sets a cookie just for a handler that was given.
        for (int* Cookie : {&dwImgResizeStartCookie, &dwImgResizeCookie, &dwImgResizeEndCookie}) *Cookie = 0;
        FImgSinks.clear();
        FImgPicture = Picture;
        const std::pair<std::function<void()>*, std::pair<int, int*>> Sinks[] = {
            {&Start, {1040, &dwImgResizeStartCookie}}, {&Resize, {1016, &dwImgResizeCookie}}, {&End, {1041, &dwImgResizeEndCookie}}};
        // FLastCookie keeps counting across calls, so a cookie is not reused. With Start and End
        // given and Resize empty, the first call sets the start cookie to 1 and the end cookie to
        // 2 and leaves the resize cookie at 0; a second call of the same kind hands out 3 and 4.
        for (const auto& [Handler, Event] : Sinks) {
            if (!*Handler) continue;
            FImgSinks.push_back(std::make_unique<TComposerEventHandler>(std::move(*Handler), Event.first));
            *Event.second = ++FLastCookie;
        }
    }
    // An event of the connected picture to its sinks.
    void FireImgEvent(int DispID) {
        // FImgPicture stays -1 until a picture is connected for the first time.
        if (FImgPicture < 0) return;
        // A handler may connect another picture: the sinks of this call stay.
        std::vector<std::unique_ptr<TComposerEventHandler>> Sinks;
        // The sinks move to a local list, so a handler that calls SetOnImgEventsHandler clears and
        // refills FImgSinks without freeing the sink that is running. An event fired from inside a
        // handler finds FImgSinks empty, unless that handler has connected a picture before.
        Sinks.swap(FImgSinks);
        for (const auto& Sink : Sinks) Sink->Invoke(DispID);
        // The old sinks go back when no handler has put new ones in their place; otherwise they
        // are freed here, after the last of them has returned.
        if (FImgSinks.empty() && FImgPicture >= 0) FImgSinks.swap(Sinks);
    }
    int ImgPicture() const { return FImgPicture; }
    // The character the last key typed, handed on when the key comes up
    // (its character is in the text by then). Shifted characters have no
    // key code of their own, so this does not go through OnKeyPress.
    QChar FTypedChar;
    std::function<void(QChar Typed)> OnTypedKeyUp;

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        // The character is noted before the base class handles the key. Tab and both Enter keys
        // get a fixed character, whatever text the event carries, because IsSpellingWordEnd looks
        // for tab and carriage return. A key without text, such as an arrow, leaves a null
        // character, which that test refuses.
        const int Key = Event->key();
        if (Key == Qt::Key_Tab) FTypedChar = u'\t';
        else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) FTypedChar = u'\r';
        else FTypedChar = Event->text().isEmpty() ? QChar() : Event->text().at(0);
        TWebBrowser::keyPressEvent(Event);
    }
    void keyReleaseEvent(QKeyEvent* Event) override {
        TWebBrowser::keyReleaseEvent(Event);
        // A key held down sends releases marked as auto-repeat; they are skipped, so the character
        // is handed on once, when the key really comes up.
        if (Event->isAutoRepeat()) return;
        // The character is taken and cleared before the call, so it is handed on once. For a
        // shifted A, the press of A stores 'A', its release passes 'A' on, and the later release
        // of Shift passes a null character.
        const QChar Typed = FTypedChar;
        FTypedChar = QChar();
        if (OnTypedKeyUp) OnTypedKeyUp(Typed);
    }

private:
    std::vector<std::unique_ptr<TComposerEventHandler>> FImgSinks;
    int FImgPicture = -1;
    int FLastCookie = 0;
};

namespace {

// Runs its handler after each resize of the watched widget.
class TResizeWatch : public QObject {
public:
    // The watched widget is also the parent, which frees the filter together with the widget. The
    // comparison with parent() ignores events of other objects, and eventFilter returns false so
    // that the widget still gets its resize.
    TResizeWatch(QObject* Parent, std::function<void()> OnResize) : QObject(Parent), FOnResize(std::move(OnResize)) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize && Watched == parent() && FOnResize) FOnResize();
        return false;
    }

private:
    std::function<void()> FOnResize;
};

// The open composers. The constructor adds each window and FormDestroy takes it out; the guarded
// pointers turn null if a window goes another way, so readers must test them. The list is built on
// first use.
QList<QPointer<TMessageEditForm>>& Editors() {
    static QList<QPointer<TMessageEditForm>> List;
    return List;
}

// The layout makes Label and Field children of the new panel, whatever parent they were created
// with. Hiding the panel therefore hides the whole row, which is how the Cc, Bcc and sender rows
// are switched on and off.
QWidget* Line(QWidget* Parent, QWidget* Label, QWidget* Field) {
    auto* Pan = new QWidget(Parent);
    auto* L = new QHBoxLayout(Pan);
    L->setContentsMargins(4, 2, 4, 2);
    L->addWidget(Label);
    L->addWidget(Field, 1);
    return Pan;
}

QToolButton* Button(QWidget* Parent, const QString& Caption) {
    auto* B = new QToolButton(Parent);
    B->setText(Caption);
    B->setAutoRaise(true);
    return B;
}

} // namespace

// --- creation -----------------------------------------------------------------------------

TMessageEditForm::TMessageEditForm() : TAppWindowForm(nullptr), TComposerState(*MainDatabase()) {
    // The base class is built from *MainDatabase(), so a caller must have tested the database for
    // null, as OpenMessageEditor and NewMessage do. The window frees itself when it is closed, so
    // code that may close it needs a guarded pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("MessageEditForm"));
    Editors() << this;
    // The window is built without its message: LoadMessages sets FMessage later and FormShow fills
    // the fields.
    FormCreate();
    CreateTemplateCommands();
    CreatePlainEditorCommands();
    CreateBars();
    CreateFormatBarLayout();
    CreateKeyHandling();
    UpdateEditCommands();
    RegisterMessageWindow(this);
}

TMessageEditForm::~TMessageEditForm() {
    // No command update runs on a window being freed.
    QObject::disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // Resize events can still arrive while the child widgets are torn down; PageControl1Resize
    // returns at once when the toolbar pointer is null.
    FormatTB = nullptr;
    BoldAC = nullptr;
    // The plain editor's speller thread calls back into the window.
    if (TextEd) TextEd->ClearLiveSpelling();
    FormDestroy();
}

// LoadMessages keeps the message being written at index 0, so this is its id, not that of the
// original it answers. OpenMessageEditor compares it to find a window that already edits a stored
// message.
qint64 TMessageEditForm::FirstMessageID() const {
    return FMessages->Count() > 0 ? FMessages->Get(0)->idItem() : 0;
}

// Builds the widgets from top to bottom; the order of the addWidget calls on Main is the order on
// screen. No message is read here, and the Cc and Bcc rows start hidden until FormShow decides
// about them.
void TMessageEditForm::FormCreate() {
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(0);

    PriorityCB = new TComposerComboBox(this);
    PriorityCB->setObjectName(QStringLiteral("PriorityCB"));
    PriorityCB->setToolTip(GetLangStr(1915));
    // A message has five priorities, highest first; the list text names the
    // seven of items, of which Highest, High, Normal, Low and Lowest fit.
    const QStringList names = GetLangStrItems(865);
    // The entries 0 to 4 take the texts 0, 1, 3, 5 and 6, so the entry 2 selected below is text 3,
    // Normal. PriorityEntryOf returns indexes into this list and must change along with it.
    // value() gives an empty caption if the language text has fewer items.
    for (int item : {0, 1, 3, 5, 6}) PriorityCB->addItem(names.value(item));
    PriorityCB->setCurrentIndex(2);
    // The read-receipt request and the tag picker (the bars place them).
    ReadReceipt = new QAction(GetLangStr(6217), this);
    ReadReceipt->setObjectName(QStringLiteral("ReadReceipt"));
    SetTag(ReadReceipt, -6217);
    ReadReceipt->setCheckable(true);
    addAction(ReadReceipt);
    // The triggered signal comes from the user's click and not from setChecked, so
    // ReadReceiptUpdate can set the check mark without toggling the request again. The catch keeps
    // an exception out of Qt's event dispatch, which cannot carry one.
    connect(ReadReceipt, &QAction::triggered, this, [this] {
        try {
            RequestReceiptMIClick();
        } catch (...) {
            LogCurrentException();
        }
    });
    SelectTagsAC = new QAction(GetLangStr(3229), this);
    SelectTagsAC->setObjectName(QStringLiteral("SelectTagsAC"));
    SetTag(SelectTagsAC, -3229);
    addAction(SelectTagsAC);
    connect(SelectTagsAC, &QAction::triggered, this, [this] {
        try {
            SelectTagsACExecute();
        } catch (...) {
            LogCurrentException();
        }
    });
    SelectTagsAC->setProperty("ImageIndex", 83);
    SelectTagsAC->setIcon(MessageWindowPicture(83));

    FromCB = new TComposerComboBox(this);
    FromPan = Line(this, new QLabel(GetLangStr(6001) + u':', this), FromCB);
    // The activated signal is sent when the user picks an entry, not when code calls
    // setCurrentIndex. FillSenders can therefore select the sender without running FromCBChange,
    // which would replace the signature and mark the message as modified.
    connect(FromCB, &QComboBox::activated, this, [this](int Index) {
        try {
            FromCBChange(Index);
        } catch (...) {
            LogCurrentException();
        }
    });
    Main->addWidget(FromPan);

    // Sets up one recipient field. Frame is a reference to the member pointer, so the new field is
    // stored there before its handlers are attached. To, Cc and Bcc share completion, change and
    // group handling; the group handler also gets the field, since the group is expanded in that
    // one.
    const auto MakeTags = [this](TTagsFrame*& Frame) {
        Frame = new TTagsFrame(this);
        Frame->SetOnGetStrings([this](TTagsFrame*, const QString& Text, TPopListEntries& Strings) {
            EdGetStrings(Text, Strings);
        });
        Frame->OnChange = [this](TTagsFrame*) { RecipientsChanged(); };
        Frame->OnObjectSelected = [this](TTagsFrame* Field, qint64 Object) {
            try {
                GroupSelected(Field, Object);
            } catch (...) {
                LogCurrentException();
            }
        };
        Frame->Load(nullptr, false);
    };
    ToBtn = Button(this, GetLangStr(6002) + u':');
    MakeTags(ToTF);
    ToPan = Line(this, ToBtn, ToTF);
    // The two small buttons sit inside the To row. FormShow shows each of them while the row it
    // stands for is hidden.
    CcBccPan = new QWidget(ToPan);
    auto* CcBccL = new QHBoxLayout(CcBccPan);
    CcBccL->setContentsMargins(3, 1, 3, 0);
    CcABtn = Button(CcBccPan, GetLangStr(6006));
    CcABtn->setToolTip(GetLangStr(16006));
    BccABtn = Button(CcBccPan, GetLangStr(6007));
    BccABtn->setToolTip(GetLangStr(16007));
    CcBccL->addWidget(CcABtn);
    CcBccL->addWidget(BccABtn);
    ToPan->layout()->addWidget(CcBccPan);
    Main->addWidget(ToPan);
    CcBtn = Button(this, GetLangStr(6006) + u':');
    MakeTags(CcTF);
    CcPan = Line(this, CcBtn, CcTF);
    Main->addWidget(CcPan);
    BccBtn = Button(this, GetLangStr(6007) + u':');
    MakeTags(BccTF);
    BccPan = Line(this, BccBtn, BccTF);
    Main->addWidget(BccPan);
    // The three buttons open the same picker, because RecipBtnClick reads and writes To, Cc and
    // Bcc together.
    for (QToolButton* B : {ToBtn, CcBtn, BccBtn}) connect(B, &QToolButton::clicked, this, [this] { RecipBtnClick(); });
    connect(CcABtn, &QToolButton::clicked, this, [this] { ShowCcMIClick(); });
    connect(BccABtn, &QToolButton::clicked, this, [this] { ShowBccMIClick(); });

    SubjectCB = new TComposerComboBox(this);
    // This must come before InstallSubjectKeys: a combo box that is not editable has no line edit,
    // and the key filter would then not be installed.
    SubjectCB->setEditable(true);
    SubjectCB->FColorEmoji = true;
    SubjectCB->setObjectName(QStringLiteral("SubjectCB"));
    SubjectPan = Line(this, new QLabel(GetLangStr(6129), this), SubjectCB);
    TagsFrameNew = CreateTagsFrame(SubjectPan);
    TagsFrameNew->Widget()->setObjectName(QStringLiteral("TagsFrameNew"));
    SubjectPan->layout()->addWidget(TagsFrameNew->Widget());
    TagsFrameNew->SetOnDelTagClick([this](const QString& Tag) {
        try {
            TagsFrameDelTag(Tag);
        } catch (...) {
            LogCurrentException();
        }
    });
    // A change the strip made itself stays in the message until it is saved.
    TagsFrameNew->SetOnTagsChanged([this] { TagsChanged(); });
    Main->addWidget(SubjectPan);
    // The signal also comes for texts set by code. Changed ignores it while the window is being
    // set up, whereas the caption and the variables follow the subject in either case.
    connect(SubjectCB, &QComboBox::editTextChanged, this, [this] {
        Changed();
        UpdateCaption();
        UpdateVariables();
    });
    InstallSubjectKeys(this, SubjectCB);
    SubjectCB->OnDropDown = [this] { SubjectCBDropDown(); };
    connect(SubjectCB, &QComboBox::activated, this, [this](int Index) { SubjectCBClick(Index); });

    // Called before TextTS joins Main, so that what it adds to the layout stands above the text
    // area. FormatTB is read further down, after this call.
    CreateFormatCommands(Main);
    TextTS = new QWidget(this);
    auto* TextL = new QVBoxLayout(TextTS);
    TextL->setContentsMargins(0, 0, 0, 0);
    // The plain text editor exists in both modes, because FormShow and closeEvent use it without a
    // null test. The HTML editor is made on demand by GetHTMLEd and placed above the attachments
    // in the same layout.
    TextEd = new TRichViewEdit(TextTS);
    TextEd->setObjectName(QStringLiteral("TextEd"));
    QFont Mono(QStringLiteral("Courier New"));
    Mono.setPointSize(10);
    TextEd->setFont(Mono);
    TextEd->OnChange = [this] { Changed(); };
    TextL->addWidget(TextEd, 1);
    AttachmFilesFrame1 = new TAttachmFrame2(TextTS);
    TextL->addWidget(AttachmFilesFrame1);
    Main->addWidget(TextTS, 1);
    // The format toolbar sits above the page area here rather than on it:
    // either one's resize may change the toolbar's width.
    for (QWidget* Area : {static_cast<QWidget*>(TextTS), static_cast<QWidget*>(FormatTB)})
        if (Area) Area->installEventFilter(new TResizeWatch(Area, [this] { PageControl1Resize(); }));
    // Both events mark the message as changed, but a deletion passes true, which makes
    // AttachmentsChanged write a stored message straight away.
    AttachmFilesFrame1->OnDataChange = [this] { AttachmentsChanged(false); };
    AttachmFilesFrame1->OnDelete = [this] { AttachmentsChanged(true); };

    // The timer is only created here. FormShow sets its interval and starts it, after the content
    // is in place.
    AutoSaveTimer = new QTimer(this);
    AutoSaveTimer->setObjectName(QStringLiteral("AutoSaveTimer"));
    connect(AutoSaveTimer, &QTimer::timeout, this, [this] {
        try {
            AutoSaveTimerTimer();
        } catch (...) {
            LogCurrentException();
        }
    });
    CcPan->setVisible(false);
    BccPan->setVisible(false);
    resize(760, 570);
}

// The clean-up behind the destructor. FDestroyed makes a second call do nothing, and errors from
// the database part are logged because an exception must not leave a destructor.
void TMessageEditForm::FormDestroy() {
    if (FDestroyed) return;
    FDestroyed = true;
    Editors().removeAll(QPointer<TMessageEditForm>(this));
    Editors().removeAll(QPointer<TMessageEditForm>());
    // The registry holds a pointer to the message's attachment list, so the list is taken out
    // before the message that owns it can go.
    if (FRegisteredAttachments) UnregisterAttachmentList(FRegisteredAttachments);
    FRegisteredAttachments = nullptr;
    try {
        if (TMessage* O = Original(); O && O->GetidParent() == -2)
            DeleteItemsByIDs(ComposerDB(), QString::number(O->idItem()), itMessage, false);
        // An id above 0 stands for a copy that auto-save stored for a new message. FMessage is set
        // to null first if it is that copy, so that it does not point at a deleted message.
        // CloseAllMessageEditors sets the id to 0 to keep the copy.
        if (FAutoSavedNewMessageID > 0) {
            if (FMessage && FMessage->idItem() == FAutoSavedNewMessageID) FMessage = nullptr;
            FMessages->DeleteMessage(FAutoSavedNewMessageID, false);
            PostToMailWindow(MailFolderTreeChangedEventType, 0, 0);
        }
    } catch (...) {
        LogCurrentException();
    }
    if (IMainWindow* M = ShellMainWindow()) M->DeleteItemWindow(this);
    Settings::Layout::MsgEditMaximized = isMaximized();
}

// Makes the picture at a document position the one whose resize events reach the form.
// FResizingImg and the editor's ImgPicture() get the same position here, and PictureEvent lets
// events through while the two agree.
void TMessageEditForm::GrabPicture(int Position) {
    auto* Ed = dynamic_cast<TComposerHTMLEditor*>(FHTMLEd);
    if (!Ed || Position < 0) return;
    FResizingImg = Position;
    // The handlers are kept by the editor, so they hold a guarded pointer and do nothing once the
    // form has gone.
    const QPointer<TMessageEditForm> Self(this);
    Ed->SetOnImgEventsHandler(
        Position, [Self] { if (Self && Self->FOnPictureResizeStart) Self->FOnPictureResizeStart(); },
        [Self] { if (Self && Self->FOnPictureResize) Self->FOnPictureResize(); },
        [Self] { if (Self) Self->PictureResizeEnd(); });
}

void TMessageEditForm::PictureResizeEnd() {
    // This ends the link made by GrabPicture. After GrabPicture(42) both positions are 42; now
    // FResizingImg is -1 while the editor still says 42, so PictureEvent drops further events
    // until a picture is grabbed again.
    FResizingImg = -1;
}

void TMessageEditForm::PictureEvent(int DispID) {
    auto* Ed = dynamic_cast<TComposerHTMLEditor*>(FHTMLEd);
    if (!Ed || Ed->ImgPicture() != FResizingImg) return;
    try {
        Ed->FireImgEvent(DispID);
    } catch (...) {
        LogCurrentException();
    }
}

// Returns the HTML editor, creating it on the first call, and null in text mode. Code that must
// not create it tests FHTMLEd instead, as HTMLEdFocused and closeEvent do.
TWebBrowser* TMessageEditForm::GetHTMLEd() {
    if (FTextMode) return nullptr;
    if (!FHTMLEd) {
        auto* Ed = new TComposerHTMLEditor(TextTS);
        Ed->setObjectName(QStringLiteral("HTMLEd"));
        Ed->FDefFontColor = QColor(Qt::black);
        Ed->setFocusPolicy(Qt::ClickFocus);
        static_cast<QVBoxLayout*>(TextTS->layout())->insertWidget(0, Ed, 1);
        Ed->SetBrowseMode(false);
        Ed->OnChange = [this] {
            // HTMLEdChange runs first, since it may itself alter the text, for example to give
            // emoji their font. Starting a running timer begins its interval anew, so steady
            // typing keeps pushing the spelling back.
            HTMLEdChange();
            Changed();
            // Live spelling resumes once the typing pauses.
            if (Timer1) Timer1->start();
        };
        Ed->OnKeyDown = [this](int& Key, Qt::KeyboardModifiers Shift) { HTMLEdKeyDown(Key, Shift); };
        Ed->OnTypedKeyUp = [this](QChar Typed) { HTMLEdKeyPress(Typed); };
        // The user's own picture files: the only local files sent along.
        Ed->OnPictureFile = [this](const QString& Path) { FUserPictureFiles.insert(Path); };
        HookHTMLEdCommands(Ed);
        HookEditorDrops(Ed);
        FHTMLEd = Ed;
        QTextDocument* Doc = nullptr;
        // The call waits until the editor is no longer busy and processes events meanwhile.
        // FHTMLEd is already set, so a GetHTMLEd call made from one of those events gets this
        // editor instead of creating a second one.
        FHTMLEd->GetDOM(Doc);
        while (FHTMLEd->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return FHTMLEd;
}

bool TMessageEditForm::HTMLEdFocused() const {
    return FHTMLEd && FHTMLEd->Focused();
}

void TMessageEditForm::AttachmentsReplaced() {
    LoadAttachmentViews();
    // Before FormShow has registered a list there is nothing to replace, and FormShow will
    // register the right one itself.
    if (FRegisteredAttachments) RegisterShownAttachments();
}

// Keeps one list of this window in the registry. It must run whenever FMessage becomes another
// object, because the list belongs to the message; without a message the old list is taken out and
// none is registered.
void TMessageEditForm::RegisterShownAttachments() {
    TAttachmentList* L = GetAttachmentList();
    if (FRegisteredAttachments && FRegisteredAttachments != L) UnregisterAttachmentList(FRegisteredAttachments);
    FRegisteredAttachments = L;
    if (L) RegisterAttachmentList(L);
}

TAttachmentList* TMessageEditForm::GetAttachmentList() const {
    return FMessage ? &FMessage->GetAttachments() : nullptr;
}

// The text that stands in for a missing subject. With report.pdf, a.txt, b.txt and one inline
// picture, First is report.pdf and More is 2, so the result is "report.pdf" followed by text 2326
// filled with 2. A single file gives its bare name and no file an empty string.
QString TMessageEditForm::GetAttachmentsCaption() const {
    TAttachmentList* L = GetAttachmentList();
    if (!L) return {};
    QString First;
    int More = 0;
    for (qsizetype I = 0; I < L->Count(); ++I) {
        // An attachment with a CID belongs to a picture in the body and is not counted.
        if (!L->Get(I)->CID.isEmpty()) continue;
        if (First.isEmpty()) First = QFileInfo(L->Get(I)->FileName()).fileName();
        else ++More;
    }
    if (First.isEmpty() || More == 0) return First;
    return First + u' ' + Format(GetLangStr(2326), {More});
}

// Falls back to the account's default identity when none is chosen or the chosen one is not among
// this account's. The result is null without an account, so callers have to test it.
TMailIdentity* TMessageEditForm::CurrentIdentity() {
    if (!FAccount) return nullptr;
    TMailIdentity* I = FidIdentity ? FAccount->GetIdentities().FindIdentity(FidIdentity) : nullptr;
    return I ? I : FAccount->GetDefIdentity();
}

void TMessageEditForm::AttachmentsChanged(bool Deleted) {
    Changed();
    // The subject is brought up to date for additions and deletions alike, before the early return
    // below.
    UpdateSubjectFromAttachments();
    if (!Deleted || !FMessage) return;
    try {
        FMessage->UpdateSize();
        if (FMessage->GetIsStored()) {
            // A deletion from a stored message is saved at once, while an added file waits for the
            // next save. The reload is posted after the commit, so that the folder view reads the
            // new state.
            TWriteTransaction tr(ComposerDB());
            FMessage->Store(true, true, false);
            tr.Commit();
            PostToMailWindow(MailFoldersReloadEventType, 0, FMessage->idFolder());
        }
    } catch (...) {
        LogCurrentException();
    }
}

// Marks the message as modified, except while OpenMessageEditor or NewMessage sets it up or
// FormShow fills it. Without these two flags, filling in the fields would make closeEvent ask
// about saving an untouched message.
void TMessageEditForm::Changed() {
    if (FSettingUp || FShowing) return;
    FModified = true;
}

void TMessageEditForm::UpdateCaption() {
    const QString S = SubjectCB->currentText();
    setWindowTitle(S.isEmpty() ? GetLangStr(FReplyType != rtNone ? 6231 : 6200) : S);
}

// Chooses the account and identity and sets FMessage. FidAccount, FidAccNot and FQRIdentId must be
// set before the call, as they steer the choice. An idMessage that is not found is treated like a
// new message, and FAccount may end up null.
void TMessageEditForm::LoadMessages(qint64 idMessage, qint64 idOriginal) {
    // The stored message being written and the original it answers.
    if (idMessage) FMessages->Load(QString::number(idMessage));
    if (idOriginal) FMessages->Load(QString::number(idOriginal));
    FAccounts->LoadAll();
    FAccounts->LoadFolders();
    TMessage* Stored = idMessage ? FMessages->FindMessage(idMessage) : nullptr;
    TMessage* Orig = idOriginal ? FMessages->FindMessage(idOriginal) : nullptr;
    if (FQRIdentId > 0) {
        // A quick reply comes with its account and identity.
        FAccount = FAccounts->FindAccount(FidAccount);
        FidIdentity = FQRIdentId;
        FModified = true;
    } else {
        // The identity whose address the original was sent to (or the stored
        // message is from), else the account's default.
        QString Text;
        // The text is lowered for the search by address. An answer looks at the original's
        // recipients, so that it goes out from the identity that was written to; a stored message
        // looks at its own sender.
        if (Orig) Text = Orig->GetRecipientFull().toLower();
        else if (Stored) Text = Stored->GetFromFull().toLower();
        FidIdentity = 0;
        if (!Text.isEmpty()) {
            for (qsizetype I = 0; I < FAccounts->Count(); ++I) {
                TMailAccount* A = FAccounts->Get(I);
                // A FidAccNot above 100 limits the search to that account. With -1 each account is
                // tried in list order, with 250 just account 250, and the first identity that
                // matches wins.
                if (!(FidAccNot <= 100 || FidAccNot == A->GetidAccount())) continue;
                const qint64 Id = A->FindIdentityID(Text);
                if (Id > 0) {
                    FidIdentity = Id;
                    FidAccount = A->GetidAccount();
                    break;
                }
            }
        }
        // Reached with the caller's account when no identity matched. An id of 0 or 1 is replaced:
        // FidAccNot -1 gives the default account, FidAccNot 250 gives account 250.
        if (FidAccount <= 1) FidAccount = FidAccNot <= 100 ? GetDefAccountID(ComposerDB()) : FidAccNot;
        FAccount = FAccounts->FindAccount(FidAccount);
    }
    // A message from the Templates folder is edited as a template.
    if (Stored)
        FTemplate = FAccount && Stored->idFolder() != 0 && Stored->idFolder() == FAccount->GetSpecialFolders(mftTemplates);
    // A new message: first in the list, a draft in the account's drafts
    // folder, in the original's character set or the default one.
    if (!Stored) {
        TMessage* M = FMessages->AddNew();
        M->SetidAccount(FidAccount);
        M->SetidFolder(FAccount ? FAccount->GetSpecialFolders(mftDrafts) : 0);
        // Moves the new message from the end to the front by swapping neighbours, which keeps the
        // order of the others. [original, new] becomes [new, original]. FirstMessageID and
        // FMessage both rely on index 0.
        for (qsizetype I = FMessages->Count() - 1; I > 0; --I) FMessages->Exchange(I, I - 1);
        QString CharSet = Orig ? Orig->GetCharSet() : QString();
        if (CharSet.isEmpty()) CharSet = Settings::Mail::DefEncoding.Get();
        if (CharSet.isEmpty()) CharSet = QStringLiteral("UTF-8");
        M->SetCharSet(CharSet);
    } else if (FMessages->Get(0) != Stored) {
        FMessages->Exchange(0, FMessages->IndexOf(Stored));
    }
    FMessage = FMessages->Get(0);
    // The stored message's attachments in the frame.
    if (FMessage->GetIsStored()) FMessage->GetAttachments().Load(true);
    LoadAttachmentViews();
    // The stored message may be another object than the one shown before.
    if (FRegisteredAttachments) RegisterShownAttachments();
}

// Fills the sender list. Each entry carries a bare pointer to an identity owned by FAccounts,
// which FromCBChange reads back, so the accounts must not be reloaded without filling this list
// again.
void TMessageEditForm::FillSenders() {
    FromCB->clear();
    int Selected = -1, Default = -1;
    for (qsizetype I = 0; I < FAccounts->Count(); ++I) {
        TMailAccount* A = FAccounts->Get(I);
        if (A->GetidAccount() == 1 || IsPseudoMailAccount(A->GetidAccount())) continue;
        // The same test as in AccountCanCompose: an account with incoming protocol 1 and no Outbox
        // cannot send and is not offered.
        if (A->GetInProtocol() == 1 && A->GetSpecialFolders(mftOutbox) <= 0) continue;
        TMailIdentityList& L = A->GetIdentities();
        // The result is not used. L is a reference, so the loop below counts what the list holds
        // after this call.
        if (L.Count() == 0) A->GetDefIdentity();
        for (qsizetype J = 0; J < L.Count(); ++J) {
            TMailIdentity* Id = L.Get(J);
            FromCB->addItem(Id->GetFromText(), QVariant::fromValue<void*>(Id));
            if (FidIdentity != 0 && Id->GetidIdentity() == FidIdentity) Selected = FromCB->count() - 1;
            if (A->GetidAccount() == FidAccount && Id->GetidIdentity() == A->GetidIdentity())
                Default = FromCB->count() - 1;
        }
    }
    // A chosen identity that is not in the list does not fall back to the account's default:
    // Selected stays -1, FOwnAddress stays empty and the first entry is shown. The default counts
    // just when FidIdentity is 0.
    int Index = FidIdentity != 0 ? Selected : Default;
    FOwnAddress.clear();
    if (Index >= 0) {
        FOwnAddress = static_cast<TMailIdentity*>(FromCB->itemData(Index).value<void*>())->GetEmail();
    } else {
        Index = 0;
    }
    if (FromCB->count() > 0) FromCB->setCurrentIndex(Index);
    FromPan->setVisible(FromCB->count() > 1);
}

// Qt sends this event again when the window is shown after being hidden. FSigIndex is reset on
// each of them, but the set-up runs once, even if it failed.
void TMessageEditForm::showEvent(QShowEvent* Event) {
    TAppWindowForm::showEvent(Event);
    FSigIndex = -1;
    if (FShownOnce) return;
    try {
        FormShow();
    } catch (const std::exception& E) {
        // The window stays usable with what the set-up reached.
        AddLog(QStringLiteral("Composer: set-up failed: ") + QString::fromUtf8(E.what()));
        ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

// Fills the window from the loaded message, once. It is reached from showEvent, or straight from
// OpenMessageEditor for a quick reply that is sent without being shown. The flag is set before any
// work because showing the window from in here brings showEvent back.
void TMessageEditForm::FormShow() {
    if (FShownOnce) return;
    FShownOnce = true;
    const bool AutoSend = FIsReminder || (FQRIdentId > 0 && (FReplyType == rtReply || FReplyType == rtReplyToAll ||
                                                             FReplyType == rtForwardSilent));
    // An error is held back rather than thrown at once, so that the flags are reset and the timer
    // is set after a failure too. It is thrown again at the very end, to showEvent, which tells
    // the user, or to OpenMessageEditor, which logs it.
    std::exception_ptr Failure;
    try {
        // A message sent at once (a reminder, a quick reply) stays minimized.
        if (AutoSend) setWindowState(windowState() | Qt::WindowMinimized);
        FShowing = true;
        // The thread headers come from the content set up below.
        FInReplyTo.clear();
        FReferences.clear();
        // The stored window bounds, unless the message is sent at once.
        if (!AutoSend && FQRIdentId <= 0) {
            const QRect Stored = Settings::Layout::WindowBounds(QStringLiteral("MsgEdit"));
            if (Stored.isValid()) setGeometry(FitRectToScreen(Stored));
            if (Settings::Layout::MsgEditMaximized.Get()) setWindowState(windowState() | Qt::WindowMaximized);
        }
        // The senders and the attachments' inline pictures.
        FillSenders();
        // From here on the window has a registered list, and LoadMessages, AttachmentsReplaced and
        // ProtectMessage keep it current.
        RegisterShownAttachments();
        // The body, the caption and the editor of the mode.
        SetUpContent();
        UpdateCaption();
        TextEd->setVisible(FTextMode);
        if (FHTMLEd) FHTMLEd->setVisible(!FTextMode);
        // Cc and Bcc show when set to or when they hold addresses.
        const bool ShowCc = Settings::MsgEdit::ShowCcField.Get() || !CcTF->Tags().isEmpty();
        const bool ShowBcc = Settings::MsgEdit::ShowBccField.Get() || !BccTF->Tags().isEmpty();
        CcPan->setVisible(ShowCc);
        BccPan->setVisible(ShowBcc);
        CcABtn->setVisible(!ShowCc);
        BccABtn->setVisible(!ShowBcc);
        // The focus goes to the first field still empty.
        if (ToTF->Tags().isEmpty()) ToTF->TagEd()->setFocus();
        else if (SubjectCB->currentText().isEmpty()) SubjectCB->setFocus();
        else if (FTextMode) TextEd->setFocus();
        else if (FHTMLEd) FHTMLEd->setFocus();
        if (IMainWindow* M = ShellMainWindow()) M->AddItemWindow(FMessage->idItem(), this);
        // The header has to be set before ReadReceiptUpdate, which derives the check mark from it.
        if (TMailIdentity* Id = CurrentIdentity(); Id && Id->GetAlwaysRequestReadReceipt())
            FMessage->Msg().Root().SetHeader("Disposition-Notification-To", Id->GetFromText().toUtf8());
        ReadReceiptUpdate();
        UpdateTagStrip();
        UpdateBars();
        SecurityFormShow();
    } catch (...) {
        Failure = std::current_exception();
    }
    // Unchanged and unsaved as shown, also after a failure; a message to be
    // sent at once is sent now.
    FModified = false;
    FMsgSaved = false;
    FShowing = false;
    // The quick reply's files are added before SendClick so that they go out with the message.
    if (!FQRAttachments.isEmpty()) AttachmentsView()->AddFiles(FQRAttachments, false);
    if (AutoSend) {
        try {
            SendClick(false);
        } catch (...) {
            LogCurrentException();
        }
        const bool QuickReply = FQRIdentId > 0;
        // FMsgSaved was cleared above, so a value still false here means that the sending did not
        // go through. The caller of a quick reply learns this from QuickSendFailed, since
        // OpenMessageEditor returns true either way.
        if (QuickReply) MessageWindows::QuickSendFailed = !FMsgSaved;
        // A message that could not be sent is shown, not left hidden.
        if (!FMsgSaved && !FDestroyed) showNormal();
    }
    // The auto-save timer.
    const int Minutes = Settings::Mail::AutoSaveAfter.Get();
    // The setting is in minutes and the timer in milliseconds: 5 gives 300000. Zero or less still
    // yields a valid interval of one minute, but the timer is then stopped.
    AutoSaveTimer->setInterval(qMax(1, Minutes) * 60000);
    if (Minutes > 0) AutoSaveTimer->start();
    else AutoSaveTimer->stop();
    // Without a subject, the attachments' names stand in for it.
    FLastAttachmentSubject.clear();
    if (SubjectCB->currentText().isEmpty()) {
        // The callers still hold FSettingUp while they show the window, so a subject filled in
        // here does not count as a change by the user.
        FLastAttachmentSubject = GetAttachmentsCaption();
        if (!FLastAttachmentSubject.isEmpty()) SubjectCB->setEditText(FLastAttachmentSubject);
    }
    if (Failure) std::rethrow_exception(Failure);
}

// A replaceable layout step: when a function is set here, PageControl1Resize calls it instead of
// LayoutFormatToolbar.
std::function<void(TMessageEditForm&)>& TMessageEditForm::LayoutFormatToolbarHook() {
    static std::function<void(TMessageEditForm&)> Hook;
    return Hook;
}

void TMessageEditForm::PageControl1Resize() {
    // Both the toolbar and the text area report their resizes here, and a change of height alone
    // needs no new layout, so a width equal to FToolbarWidth ends the call.
    if (!FormatTB || FormatTB->contentsRect().width() == FToolbarWidth) return;
    if (LayoutFormatToolbarHook()) LayoutFormatToolbarHook()(*this);
    else LayoutFormatToolbar();
}

void TMessageEditForm::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    FormResize();
    // Quick replies never set the stored rectangle.
    if (!FShownOnce || FQRIdentId > 0 || !isVisible() || isMaximized() || isMinimized()) return;
    const QScreen* S = screen();
    if (!S) return;
    const QSize New = Event->size();
    // A size more than 6 pixels beyond the screen is not stored. On a screen of 1920 by 1080, a
    // window of 1926 by 1086 is still kept and one of 1927 by 1086 is not.
    if (New.width() <= S->size().width() + 6 && New.height() <= S->size().height() + 6)
        Settings::Layout::SetWindowBounds(QStringLiteral("MsgEdit"), QRect(geometry().topLeft(), New));
}

void TMessageEditForm::closeEvent(QCloseEvent* Event) {
    // GetModified and Modified cover edits in the text itself; the editor asked is the one of the
    // current mode, and the HTML editor may not exist yet.
    const bool EditorModified = FTextMode ? TextEd->Modified() : (FHTMLEd && FHTMLEd->GetModified());
    // An address typed but not yet turned into a chip has raised no change.
    bool PendingRecipient = false;
    for (TTagsFrame* Field : {ToTF, CcTF, BccTF})
        for (int I = 0; Field && I < Field->ItemCount() && !PendingRecipient; ++I)
            PendingRecipient = !Field->ItemIsChip(I) && !Field->ItemText(I).trimmed().isEmpty();
    // An auto-saved copy also leads to the question, because answering No lets the window close
    // and FormDestroy then deletes that copy.
    if (!FCloseQuietly && (FModified || EditorModified || PendingRecipient || FAutoSavedNewMessageID > 0)) {
        const int Answer = ShowMessageBoxOwned(this, Format(GetLangStr(6213), {windowTitle()}), GetLangStr(82),
                                               MB_YESNOCANCEL | MB_ICONQUESTION);
        if (Answer == IDCANCEL) {
            Event->ignore();
            return;
        }
        // A failed save keeps the window open, so that the text is not lost. Saving keeps a
        // template a template through FTemplate.
        if (Answer == IDYES && !SaveMessage(false, true, FTemplate, false)) {
            Event->ignore();
            return;
        }
    }
    TAppWindowForm::closeEvent(Event);
}

void TMessageEditForm::PGPProtectionFailed(const QString& Text) {
    AddLog(QStringLiteral("Composer: OpenPGP failed: ") + Text);
    ShowMessageBoxOwned(this, Text, GetLangStr(80), MB_OK | MB_ICONERROR);
    // A window nobody sees (a quick reply, an automatic send) goes; the
    // close waits until the store has unwound.
    if (!isVisible()) {
        // Without this flag, closeEvent would ask about unsaved changes for a window that is not
        // visible. The queued call is tied to this object, so it is dropped if the window goes
        // first.
        FCloseQuietly = true;
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    }
}

bool TMessageEditForm::ProtectMessage(TMessage& Message, const TComposedContent& Content) {
    // The base class may replace FMessage during the call, so the pointer from before is kept for
    // the comparison.
    TMessage* Shown = FMessage;
    const bool Ok = TComposerState::ProtectMessage(Message, Content);
    // PGP/MIME switched the window to a plain copy: the panels show its
    // attachments and the "cid:" pictures come from its list.
    if (FMessage && FMessage != Shown) {
        LoadAttachmentViews();
        RegisterShownAttachments();
    }
    return Ok;
}

void TMessageEditForm::PGPKeysMissing(int TextID, const QString& Missing) {
    // OK opens the key window and leaves the choice to encrypt or sign as it is. Any other answer
    // gives up the protection the message was about: encryption for text 6246, the signature for
    // other texts.
    const int Answer = ShowMessageBoxOwned(this, Format(GetLangStr(TextID), {Missing}), GetLangStr(81),
                                           MB_OKCANCEL | MB_ICONWARNING);
    if (Answer == IDOK) MessageWindows::ShowPGPKeysForm();
    else if (TextID == 6246) FEncrypt = false;
    else FSign = false;
}

namespace {
TInputDateTimeHook& InputDateTimeHook() {
    static TInputDateTimeHook Hook;
    return Hook;
}
} // namespace

void SetInputDateTimeHook(TInputDateTimeHook Hook) {
    InputDateTimeHook() = std::move(Hook);
}

// Without an installed prompt the request is logged and answered like a cancelled one, and Value
// stays untouched. InstallMessageEditor sets the prompt.
bool TMessageEditForm::InputDateTime(QWidget* Owner, const QString& Prompt, const QString& Caption, TDateTime& Value) {
    if (InputDateTimeHook()) return InputDateTimeHook()(Owner, Prompt, Caption, Value);
    AddLog(QStringLiteral("Composer: no date prompt for \"%1\"").arg(Prompt));
    return false;
}

// --- the program-wide entries ------------------------------------------------------------

QList<TMessageEditForm*> MessageEditorsList() {
    // The result is a copy, so a caller may delete windows while walking through it although
    // FormDestroy changes the shared list.
    QList<TMessageEditForm*> Out;
    for (const QPointer<TMessageEditForm>& F : Editors())
        if (F) Out << F.data();
    return Out;
}

void CloseAllMessageEditors() {
    for (TMessageEditForm* F : MessageEditorsList()) {
        F->FModified = false;
        F->FMsgSaved = true;
        // Deleting the window directly passes by closeEvent, so nobody is asked. With the id at 0,
        // FormDestroy leaves the auto-saved copy in the database.
        F->FAutoSavedNewMessageID = 0;
        delete F;
    }
}

// Refuses an account with incoming protocol 1 that has no Outbox, and tells the user why. An
// account that is not found passes, so an id of 0 is accepted and LoadMessages picks the account
// later; a missing database refuses without a message.
bool AccountCanCompose(qint64 idAccount) {
    TDatabase* DB = MainDatabase();
    if (!DB) return false;
    TMailAccountList L(*DB);
    L.Load(idAccount, true);
    TMailAccount* A = L.FindAccount(idAccount);
    if (A && A->GetInProtocol() == 1 && A->GetSpecialFolders(mftOutbox) <= 0) {
        ShowMessageBox(GetLangStr(6066), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return true;
}

// Opens a composer for a stored message, an answer or the fields given in Params. A true result
// means that a window was found or created, not that a quick reply was sent.
bool MessageEditor::OpenMessageEditor(qint64 idAccount, qint64 idAccNot, qint64 idMessage, qint64 idOriginal,
                                      TReplyType ReplyType, const QString& Params) {
    if (!MainDatabase()) return false;
    // A reply or forward named by its original alone (as the mail window's
    // commands pass it) has nothing stored to edit yet.
    if (idOriginal <= 0 && idMessage > 0 && ReplyType != rtNone && ReplyType != rtTemplate) {
        // For example, message 57 with rtReply and no original becomes original 57 and message 0.
        // As the check below skips message 0, several answers to the same mail can be open side by
        // side.
        idOriginal = idMessage;
        idMessage = 0;
    }
    // One window per stored message.
    if (!Params.startsWith(QLatin1String("$$$")) && idMessage != 0) {
        for (TMessageEditForm* F : MessageEditorsList())
            if (F->FirstMessageID() == idMessage) {
                if (F->isMinimized()) F->showNormal();
                F->Show();
                return true;
            }
    }
    if (!AccountCanCompose(idAccount)) return false;
    // The window deletes itself on closing, which can happen while it is being set up or sent, so
    // it is held by a guarded pointer and tested after such calls.
    QPointer<TMessageEditForm> F = new TMessageEditForm();
    // Clears FSettingUp on each way out of the function, including exceptions. It refers to the
    // guarded pointer F, so it must be declared after F in order to be destroyed before it.
    struct TSettingUpOff {
        QPointer<TMessageEditForm>& Form;
        ~TSettingUpOff() {
            if (Form) Form->FSettingUp = false;
        }
    } Off{F};
    // The quick reply's parameters.
    const TComposerParams P = ParseComposerParams(Params);
    if (P.QuickReply) {
        // These fields have to be set before LoadMessages, where FQRIdentId decides whether the
        // identity is given or searched for.
        F->FQRIdentId = P.QRIdentId;
        F->FQuickReplyText = P.QuickReplyText;
        F->FQRAttachments = P.QRAttachments;
        F->FCustomQuote = P.CustomQuote;
        F->FEncrypt = P.Encrypt;
        F->FSign = P.Sign;
    }
    // The messages and the account.
    F->FidAccount = idAccount;
    F->FidAccNot = idAccNot;
    F->FSettingUp = true;
    F->LoadMessages(idMessage, idOriginal);
    F->FReplyType = ReplyType;
    // The fields of a mailto link.
    if (P.Mailto) {
        F->ToTF->SetTags(P.To);
        if (!P.Cc.isEmpty()) F->CcTF->SetTags(P.Cc);
        if (!P.Bcc.isEmpty()) F->BccTF->SetTags(P.Bcc);
        if (!P.Subject.isEmpty()) F->SubjectCB->setEditText(P.Subject);
        if (!P.Body.isEmpty()) {
            // The body is just noted here and goes in as plain text; it reaches the editor when
            // FormShow sets up the content.
            F->FNewBody = P.Body;
            F->FNewBodyHTML = false;
        }
        F->FAttachMessagesIDs = P.AttachMessagesIDs;
        F->FTemplateID = P.TemplateID;
    }
    // A template named by the parameters fills the message; ids that are not
    // numbers or not found are ignored.
    if (!F->FTemplateID.isEmpty()) {
        bool Ok = false;
        const qint64 Id = F->FTemplateID.toLongLong(&Ok);
        F->FTemplates = std::make_unique<TMessageList>(F->ComposerDB());
        if (Ok && Id > 0) F->FTemplates->Load(QString::number(Id));
        if (F->FTemplates->Count() > 0) {
            TMessage* T = F->FTemplates->Get(0);
            TMessage* M = F->FMessages->Get(0);
            // The folder is kept across Assign, so that the new message stays in the folder
            // LoadMessages gave it rather than moving to the template's.
            const qint64 Folder = M->idFolder();
            M->Assign(*T, false);
            M->SetidFolder(Folder);
            TAttachmentList Source(F->ComposerDB(), T->idItem());
            Source.Load(true);
            M->GetAttachments().Assign(Source, false);
        } else {
            F->FTemplateID.clear();
        }
    }
    // A quick reply is sent without showing the window.
    if (F->FQRIdentId > 0 && (ReplyType == rtReply || ReplyType == rtReplyToAll || ReplyType == rtForwardSilent)) {
        try {
            // FormShow is called directly: it fills the form and sends. If it throws, the window
            // is shown so that the user can still deal with the message.
            F->FormShow();
        } catch (...) {
            LogCurrentException();
            if (F) F->showNormal();
        }
        return true;
    }
    F->Show();
    return F != nullptr;
}

// Opens a composer with the given contents, or returns null without a database or a usable
// account. With IsReminder set, showing the window sends the message at once, so everything that
// should go out must be in place before Show.
TMessageEditForm* NewMessage(qint64 idAccount, const QString& Subject, const QString& Body,
                             TAttachmentList* Attachments, const QString& To, bool BodyIsHTML, bool IsReminder) {
    if (!MainDatabase()) return nullptr;
    if (!AccountCanCompose(idAccount)) return nullptr;
    auto* F = new TMessageEditForm();
    F->FidAccount = idAccount;
    F->FIsReminder = IsReminder;
    F->FSettingUp = true;
    F->LoadMessages(0, 0);
    F->ToTF->SetTags(To);
    F->SubjectCB->setEditText(Subject);
    F->FNewBody = Body;
    F->FNewBodyHTML = BodyIsHTML;
    // The attachments given; files that have gone are dropped and named once.
    if (Attachments && Attachments->Count() > 0) {
        TAttachmentList& L = F->FMessage->GetAttachments();
        L.Assign(*Attachments, false);
        QStringList Gone;
        // The loop runs backwards because Delete moves up the entries behind the deleted one. The
        // names of missing files are put in front, so the warning lists them in their original
        // order.
        for (qsizetype I = L.Count() - 1; I >= 0; --I) {
            TAttachment* A = L.Get(I);
            const QString Name = A->FileName();
            // A slash marks a path still to be read; an entry without one is left as it is. After
            // loading, the bare file name replaces the path.
            if (!Name.contains(u'/')) continue;
            if (QFileInfo::exists(Name)) {
                A->LoadDataFromFile(Name);
                A->SetFileName(QFileInfo(Name).fileName());
            } else {
                Gone.prepend(Name);
                L.Delete(I, false);
            }
        }
        if (!Gone.isEmpty())
            ShowMessageBoxOwned(F, Format(GetLangStr(6215), {Gone.join(QStringLiteral(", "))}),
                                GetLangStr(81), MB_OK | MB_ICONWARNING);
        // LoadMessages filled the attachment panel while the list was still empty, so it is filled
        // again.
        F->LoadAttachmentViews();
    }
    F->Show();
    F->FSettingUp = false;
    return F;
}

TMessageEditForm* NewMessageWithItemFiles(qint64 idAccount, const QString& Subject, const QString& Body,
                                          qint64 idItem, const QString& To) {
    TDatabase* DB = MainDatabase();
    if (!DB) return nullptr;
    TAttachmentList L(*DB, idItem);
    L.Load(true);
    return NewMessage(idAccount, Subject, Body, &L, To, false, false);
}

namespace {

// The composer and reader windows as the main window asks them.
class TMessageWindowsShell final : public IMessageWindowsShell {
public:
    void NewMessage(const QString& Subject, const QString& Body, const QString& Recipients,
                    const std::vector<TNewMessageAttachment>& Attachments) override {
        TDatabase* DB = MainDatabase();
        if (!DB) return;
        TAttachmentList L(*DB, 0);
        for (const auto& A : Attachments) {
            // NewMessage reads the file and keeps its bare name.
            L.AddNew()->SetFileName(A.Path);
        }
        ::NewMessage(0, Subject, Body, &L, Recipients, false, false);
    }
    void NewMessageTo(qint64 idAccount, const QString& To) override {
        ::NewMessage(idAccount, {}, {}, nullptr, To, false, false);
    }
    // A composer that is active first, then a reader.
    qint64 ActiveMessageWindowAccount() override {
        for (TMessageEditForm* F : MessageEditorsList())
            if (F->isActiveWindow()) return F->FidAccount;
        return ActiveReaderAccount();
    }
    void OpenEMLFile(const QString& FileName) override { ::OpenEMLFile(FileName); }
    void RefreshMailReaderAttachments() override { RefreshReaderAttachments(); }
};

// The shell keeps the address of this object, so it has to live as long as the program.
TMessageWindowsShell MessageWindowsShell;

} // namespace

// Connects the composer to the hooks through which other modules open it. Calling it again sets
// the same handlers once more.
void InstallMessageEditor() {
    // The seams are set on every call (tests clear some of them).
    SetInputDateTimeHook(&InputDateTime);
    SetOpenMessageEditorHook([](qint64 idAccount, qint64 idAccNot, qint64 idMessage, qint64 idOriginal,
                                TReplyType ReplyType, const QString& Params) {
        return MessageEditor::OpenMessageEditor(idAccount, idAccNot, idMessage, idOriginal, ReplyType, Params);
    });
    SetNewMessageHandler([](const TNewMessage& M) {
        TMessageEditForm* F = nullptr;
        // An item without further files takes the short way, where its own attachments are loaded.
        // Otherwise the list is put together here from the item's attachments and the files.
        if (M.ItemID > 0 && M.Files.isEmpty()) {
            F = NewMessageWithItemFiles(M.idAccount, M.Subject, M.Body, M.ItemID, M.To);
        } else {
            TDatabase* DB = MainDatabase();
            if (!DB) return false;
            TAttachmentList L(*DB, 0);
            if (M.ItemID > 0) {
                // The parent id is set just for loading: it selects the item whose attachments are
                // read. Going back to 0 detaches the list from that item before new files are
                // added.
                L.SetidParent(M.ItemID);
                L.Load(true);
                L.SetidParent(0);
            }
            for (const TMailFile& File : M.Files) {
                TAttachment* A = L.AddNew();
                if (!File.Path.isEmpty()) {
                    // A file given by path is read later by NewMessage; one given as data is
                    // loaded here and keeps its CID, so that a picture in the body still finds it.
                    A->SetFileName(File.Path);
                } else {
                    A->SetFileName(File.FileName);
                    A->LoadDataFromStream(TMemoryStream(File.Data));
                    A->CID = File.CID;
                }
            }
            F = NewMessage(M.idAccount, M.Subject, M.Body, &L, M.To, LooksLikeHTML(M.Body), false);
        }
        if (F && M.ToGiven && F->TextEd) F->TextEd->setFocus();
        return F != nullptr;
    });
    // The main window's new-message command and item links of messages:
    // a new message, a draft or template in the composer, any other message
    // in its reader.
    RegisterItemEditor(itMessage, TItemEditor{[](TEditRequest& R) {
        if (R.idItem == 0) {
            NewMessage(R.idAccount, {}, {}, nullptr, {}, false, false);
            return;
        }
        TDatabase* DB = MainDatabase();
        if (!DB) return;
        TMessageList L(*DB);
        L.Load(QString::number(R.idItem));
        TMessage* M = L.FindMessage(R.idItem);
        if (!M) return;
        TMailAccountList Accounts(*DB);
        Accounts.Load(M->idAccount(), true);
        TMailAccount* A = Accounts.FindAccount(M->idAccount());
        const qint64 F = M->idFolder();
        // The test for 0 matters because an account without one of these folders reports 0 for it,
        // which a message without a folder would otherwise match.
        const bool Own = A && F != 0 &&
                         (F == A->GetSpecialFolders(mftDrafts) || F == A->GetSpecialFolders(mftTemplates) ||
                          F == A->GetSpecialFolders(mftOutbox));
        if (Own) MessageEditor::OpenMessageEditor(M->idAccount(), -1, R.idItem, 0, rtNone, R.Params);
        else MessageWindows::ShowMessageWindow(M->idAccount(), R.idItem, -1);
    }, {}, {}});
    RegisterShellInterface<IMessageWindowsShell>(&MessageWindowsShell);
}

// --- recipient completion --------------------------------------------------------

void TMessageEditForm::LoadRecipientLists() {
    // Set before any work, so that a missing database or an error does not lead to a new attempt
    // with each character typed. EdGetStrings loads the lists on first use, for the account chosen
    // at that time.
    FRecipientListsLoaded = true;
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    // Each enabled field holding an address, as "Name <address>".
    auto read = [](TContactList& List, QStringList& Out, QStringList* OfAccount, qint64 idAccount) {
        List.LoadAll();
        const qsizetype Fields = List.Fields().EnabledCount();
        for (qsizetype I = 0; I < List.Count(); ++I) {
            TContact* C = List.Get(I);
            for (qsizetype F = 0; F < Fields; ++F) {
                const QString Value = C->GetField(F).trimmed();
                // A field can hold something other than an address, such as a number, and is
                // skipped without an @. A contact with two addresses gives two entries.
                if (!Value.contains(u'@')) continue;
                const QString Name = C->FullName().trimmed();
                // A name equal to the address is left out, so that the address does not appear
                // twice in one entry.
                const QString Entry = Name.isEmpty() || Name == Value ? Value : Name + QStringLiteral(" <") + Value + u'>';
                Out << Entry;
                // An entry of the sender's account goes into both lists, so the account list is a
                // part of the full one.
                if (OfAccount && C->idParent() == idAccount) *OfAccount << Entry;
            }
        }
    };
    TContactList Contacts(*DB);
    read(Contacts, FContEmails, nullptr, 0);
    TContactList Collected(*DB, false, true);
    read(Collected, FCollEmails, &FAccountCollEmails, FidAccount);
    // The groups in their view's order, with the fields their members fill.
    FGroupModel = std::make_unique<TSelContEmailModel>(*DB);
    FGroupModel->Reload();
    FRecipientGroups.clear();
    for (qsizetype G = 0; G < FGroupModel->Groups().Count(); ++G) {
        TContact* Group = FGroupModel->Groups().Get(G);
        // This call fills the fields that GroupEmailFields returns for this group, so it has to
        // come before the loop below.
        FGroupModel->FillGroupEmailFields(*Group);
        TRecipientGroup Entry;
        Entry.Name = Group->FullName();
        for (const auto& [Name, Field] : FGroupModel->GroupEmailFields()) Entry.Fields.append({Name, int(Field)});
        // One entry per group, so that an entry's group index is the model's.
        FRecipientGroups.append(Entry);
    }
    BuildMemberAddresses();
}

void TMessageEditForm::GroupSelected(TTagsFrame* Field, qint64 Object) {
    ExpandContactGroup(Field, Object);
}


void TMessageEditForm::EdGetStrings(const QString& Text, TPopListEntries& Strings) {
    if (!FRecipientListsLoaded) LoadRecipientLists();
    TRecipientSources Sources;
    Sources.AccountCollected = FAccountCollEmails;
    Sources.Collected = FCollEmails;
    Sources.Contacts = FContEmails;
    Sources.Groups = FRecipientGroups;
    RecipientCompletions(Sources, Text, Strings);
}

// Turns a stored priority into an index of the PriorityCB list: 3 or more gives 0, 1 and 2 give 1,
// 0 gives 2, -1 gives 3, and -2 or less gives 4. Values beyond the range fall to the nearest end.
int TMessageEditForm::PriorityEntryOf(int Priority) {
    if (Priority >= 3) return 0;
    if (Priority > 0) return 1;
    if (Priority == -1) return 3;
    if (Priority <= -2) return 4;
    return 2;
}

// --- read receipt and tags -----------------------------------------------------------------

void TMessageEditForm::ReadReceiptUpdate() {
    if (!ReadReceipt) return;
    // The message header is the one record of the request and the check mark follows it. A header
    // that is missing or blank counts as not requested.
    ReadReceipt->setChecked(FMessage && !FMessage->Msg().Root().RawHeader("Disposition-Notification-To").trimmed().isEmpty());
}

// Switches the request on or off by what the header says, not by the check mark, which Qt has
// already flipped when this runs. Switching off writes an empty address, which ReadReceiptUpdate
// reads as no request.
void TMessageEditForm::RequestReceiptMIClick() {
    if (!FMessage) return;
    const bool Asked = !FMessage->Msg().Root().RawHeader("Disposition-Notification-To").trimmed().isEmpty();
    QByteArray Address;
    if (!Asked) {
        TMailIdentity* Id = CurrentIdentity();
        // Without an identity, the text shown in the sender list serves as the address.
        Address = (Id ? Id->GetFromText() : FromCB->currentText()).toUtf8();
    }
    FMessage->Msg().Root().SetHeader("Disposition-Notification-To", Address);
    Changed();
    ReadReceiptUpdate();
}

void TMessageEditForm::SelectTagsACUpdate() {
    // Always there: the tags are stored with the message when it is saved.
    SelectTagsAC->setVisible(true);
    SelectTagsAC->setEnabled(true);
}

void TMessageEditForm::SelectTagsACExecute() {
    if (!FMessage) return;
    TagsFrameNew->ClearSelection();
    // A false result means that nothing was changed, so the message is not marked as modified.
    if (!CallEditItemTags(this, QCursor::pos(), *FMessage, false)) return;
    Changed();
    UpdateTagStrip();
}

void TMessageEditForm::TagsFrameDelTag(const QString& Tag) {
    if (!FMessage || Tag.isEmpty()) return;
    // The tag is removed from the message in memory, and the strip is then rebuilt from it.
    // Changed makes sure the user is asked to save on closing.
    FMessage->RemoveTag(Tag);
    Changed();
    UpdateTagStrip();
}

void TMessageEditForm::UpdateTagStrip() {
    UpdateTagsStrip();
}
