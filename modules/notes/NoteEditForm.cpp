// The note window: building it, loading its note, the fill step, storing
// and closing, the Delete and Cancel buttons, the registry of open item
// windows, and the entry points the rest of the program opens notes with.
#include "modules/notes/NoteEditForm.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/platform/VexaError.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/FindDlg.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/HtmlImport.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagMarkup.h"
#include "modules/notes/NoteProp.h"
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/ModalLoop.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellEditors.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>


namespace {

IMainWindow* NoteEdMainForm() {
    return ShellMainWindow();
}

QToolButton* NoteEdTabButton(QWidget* Parent, const char* Name) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setAutoRaise(true);
    button->setCheckable(true);
    return button;
}

} // namespace

// ---- creation ----------------------------------------------------------------------------------

TNoteEditForm::TNoteEditForm(QWidget* Owner) : TAppWindowForm(Owner) {
    setObjectName(QStringLiteral("NoteEditForm"));
    FormCreate();
}

TNoteEditForm::~TNoteEditForm() {
    FDestroyed = true;
    ShowNoteTimer->stop();
    Unregister();
    if (FFilled && !FModal) Settings::Layout::NoteEdMaximized.Set(isMaximized());
    FreeSharedFindDialog();
    RichEditFrame1->OnEditorExit = nullptr;
    RichEditFrame1->OnRichViewEditExit = nullptr;
    RichEditFrame1->OnWordsCounted = nullptr;
    RichEditFrame1->Done();
    AttachmFilesFrame1->Done();
    if (LinksFrame1) LinksFrame1->DonePanel();
    if (TagsFrameNew) TagsFrameNew->UpdateTags(nullptr, true, nullptr, false);
    FNote = nullptr;
    FNotes.reset();
}

void TNoteEditForm::FormCreate() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The title with its tags.
    HeaderPan = new QWidget(this);
    HeaderPan->setObjectName(QStringLiteral("HeaderPan"));
    // The tags strip is given the header's width less the title's on each
    // resize: its width must not hold the window open.
    HeaderPan->setMinimumWidth(1);
    auto* head = new QHBoxLayout(HeaderPan);
    head->setContentsMargins(4, 2, 4, 2);
    HeaderTEF = new TTagEditFrame(HeaderPan);
    HeaderTEF->setObjectName(QStringLiteral("HeaderTEF"));
    head->addWidget(HeaderTEF, 1);
    ForTagsPnl = new QWidget(HeaderPan);
    ForTagsPnl->setObjectName(QStringLiteral("ForTagsPnl"));
    auto* tags = new QHBoxLayout(ForTagsPnl);
    tags->setContentsMargins(0, 0, 0, 0);
    TagsBtn = new QToolButton(ForTagsPnl);
    TagsBtn->setObjectName(QStringLiteral("TagsBtn"));
    TagsBtn->setAutoRaise(true);
    tags->addWidget(TagsBtn);
    TagsFrameNew = CreateTagsFrame(ForTagsPnl);
    if (TagsFrameNew) {
        tags->addWidget(TagsFrameNew->Widget(), 1);
        // A chip's remove button goes to the window.
        TagsFrameNew->SetOnDelTagClick([this](const QString& Tag) { DelTagClick(Tag); });
        TagsFrameNew->SetOnTagsChanged([this] { TagsChange(); });
    }
    connect(TagsBtn, &QToolButton::clicked, this, [this] { TagsBtnClick(); });
    head->addWidget(ForTagsPnl);
    HeaderPan->installEventFilter(this);
    outer->addWidget(HeaderPan);

    // The page buttons and pages.
    NoteTabBtnsPnl = new QWidget(this);
    NoteTabBtnsPnl->setObjectName(QStringLiteral("NoteTabBtnsPnl"));
    auto* tabRow = new QHBoxLayout(NoteTabBtnsPnl);
    tabRow->setContentsMargins(4, 0, 4, 0);
    MainTabBtn = NoteEdTabButton(NoteTabBtnsPnl, "MainTabBtn");
    AttachmTabBtn = NoteEdTabButton(NoteTabBtnsPnl, "AttachmTabBtn");
    ReferencesTabBtn = NoteEdTabButton(NoteTabBtnsPnl, "ReferencesTabBtn");
    int page = 0;
    for (QToolButton* button : {MainTabBtn, AttachmTabBtn, ReferencesTabBtn}) {
        tabRow->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, page] { MainTabBtnClick(page); });
        button->installEventFilter(this);
        ++page;
    }
    tabRow->addStretch(1);
    // A narrow window shortens the page names instead of stacking them.
    FitButtonTexts(NoteTabBtnsPnl);
    outer->addWidget(NoteTabBtnsPnl);
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Each page holds one frame, edge to edge.
    const auto sheet = [this](const char* Name, QWidget*& Page, const std::function<QWidget*(QWidget*)>& Make) {
        Page = new QWidget(PageControl1);
        Page->setObjectName(QString::fromLatin1(Name));
        auto* layout = new QVBoxLayout(Page);
        layout->setContentsMargins(0, 0, 0, 0);
        if (QWidget* frame = Make(Page)) layout->addWidget(frame);
        PageControl1->addWidget(Page);
    };
    sheet("TextTS", TextTS, [this](QWidget* Page) { return RichEditFrame1 = new TRichEditFrame(Page); });
    sheet("AttachmTS", AttachmTS, [this](QWidget* Page) { return AttachmFilesFrame1 = new TAttachmFilesFrame(Page); });
    sheet("ReferencesTS", ReferencesTS, [this](QWidget* Page) -> QWidget* {
        LinksFrame1 = CreateLinksPanel(Page);
        return LinksFrame1 ? LinksFrame1->PanelWidget() : nullptr;
    });
    RichEditFrame1->setObjectName(QStringLiteral("RichEditFrame1"));
    AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
    // The attachments' page and its button show only while the module lists
    // its attachments there (SelectAttachmentsView).
    SetPageButtons({{TextTS, MainTabBtn}, {AttachmTS, AttachmTabBtn}, {ReferencesTS, ReferencesTabBtn}});
    connect(PageControl1, &QStackedWidget::currentChanged, this, [this] { UpdateTabButtons(); });
    outer->addWidget(PageControl1, 1);

    // The status bar: the free room, the words, the dates and the zoom.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setAlignment(Qt::AlignCenter);
        StatusPanels[i]->setMouseTracking(true);
        StatusPanels[i]->installEventFilter(this);
        StatusBar1->addWidget(StatusPanels[i], i == 0 ? 1 : 0);
    }
    ZoomPanel = new QWidget(StatusBar1);
    ZoomPanel->setObjectName(QStringLiteral("ZoomPanel"));
    auto* zoom = new QHBoxLayout(ZoomPanel);
    zoom->setContentsMargins(0, 0, 0, 0);
    // The editor's zoom controls live in the status bar.
    if (QWidget* old = RichEditFrame1->ScalePnl->parentWidget(); old && old->layout())
        old->layout()->removeWidget(RichEditFrame1->ScalePnl);
    zoom->addWidget(RichEditFrame1->ScalePnl);
    if (RichEditFrame1->ScalePercentLbl) RichEditFrame1->ScalePercentLbl->setContentsMargins(0, ScaleByDPI(1), 0, 0);
    ZoomPanel->setFixedWidth(ScaleByDPI(200));
    StatusBar1->addPermanentWidget(ZoomPanel);
    StatusBar1->installEventFilter(this);
    if (auto* main = NoteEdMainForm(); main && main->StatusBar()) StatusBar1->setFont(main->StatusBar()->font());
    outer->addWidget(StatusBar1);

    // The buttons.
    ButtonsPnl = new QWidget(this);
    ButtonsPnl->setObjectName(QStringLiteral("ButtonsPnl"));
    auto* buttons = new QHBoxLayout(ButtonsPnl);
    DeleteBtn = new QPushButton(ButtonsPnl);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    OKBtn = new QPushButton(ButtonsPnl);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(ButtonsPnl);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(DeleteBtn);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    outer->addWidget(ButtonsPnl);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        FModalResult = mrOk;
        OKBtnClick();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] {
        DeleteBtnClick(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });

    QuickPrint = new QAction(this);
    QuickPrint->setObjectName(QStringLiteral("QuickPrint"));
    QuickPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    QuickPrint->setShortcutContext(Qt::WindowShortcut);
    addAction(QuickPrint);
    connect(QuickPrint, &QAction::triggered, this, [this] { QuickPrintExecute(); });
    // Ctrl+Shift+0 resets the zoom while this window is the active one; no
    // key is taken from the desktop.
    ZoomResetKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0), this);
    ZoomResetKey->setContext(Qt::WindowShortcut);
    connect(ZoomResetKey, &QShortcut::activated, this, [this] { RichEditFrame1->ScaleReset(); });

    ShowNoteTimer = new QTimer(this);
    ShowNoteTimer->setObjectName(QStringLiteral("ShowNoteTimer"));
    ShowNoteTimer->setSingleShot(true);
    ShowNoteTimer->setInterval(100);
    connect(ShowNoteTimer, &QTimer::timeout, this, [this] {
        try {
            ShowNoteTimerTimer();
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    });
    ShowNoteTimer->start();

    // The attachment view the module's setting chooses.
    SelectAttachmentsView(this, vmNotes, false);
    // The form's font and colour; attachment changes go to NoteChange.
    QFont f = font();
    const int size = std::min<int>(Settings::Layout::FontSize, 12);
    if (size > 0) f.setPointSize(size);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, IsDarkTheme() ? QColor(Qt::white) : QColor(0x33, 0x33, 0x33));
    setPalette(pal);
    AttachmFilesFrame1->FOnDataChange = [this] { NoteChange(); };

    // The title editor: larger, capitalised, without a border; #tags go
    // to InputTag, also those typed in the note's text.
    QFont title = HeaderTEF->font();
    title.setPointSize(std::max(1, int(Settings::Layout::FontSize) + 5));
    HeaderTEF->setFont(title);
    HeaderTEF->RichViewEdit()->setFont(title);
    const int line = QFontMetrics(f).height();
    HeaderTEF->setFixedHeight(2 * line + 2 * HeaderTEF->contentsMargins().top() + 2);
    HeaderTEF->SetCapitalizeable(true);
    HeaderTEF->RichViewEdit()->setFrameShape(QFrame::NoFrame);
    HeaderTEF->SetText(QString());
    HeaderTEF->OnInputTag = [this](TTagEditFrame*, const QString& Tag) { InputTag(Tag); };
    HeaderTEF->FOnKeyDown = [this](QKeyEvent* Event) {
        const int key = Event->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
        if (RichEditFrame1->RichViewEdit->isEnabled() && RichEditFrame1->isVisible())
            RichEditFrame1->RichViewEdit->setFocus(Qt::TabFocusReason);
        return true;
    };
    HeaderTEF->RichViewEdit()->installEventFilter(this);
    RichEditFrame1->RichViewEdit->installEventFilter(this);
    // The editor's find commands search this note's open page.
    connect(RichEditFrame1->Find, &QAction::triggered, this, [this] { FindExecute(false); });
    if (RichEditFrame1->Replace)
        connect(RichEditFrame1->Replace, &QAction::triggered, this, [this] { FindExecute(true); });
    connect(RichEditFrame1->FindNext, &QAction::triggered, this, [this] { FindNextExecute(); });
    connect(RichEditFrame1->LineNumbers, &QAction::triggered, this, [this] { LineNumbersExecute(); });
    RichEditFrame1->FOnInputTag = [this](QObject*, const QString& Tag) { InputTag(Tag); };
    RichEditFrame1->OnEditorExit = [this] { RichEditFrame1Exit(); };
    // A link followed from the editor's menu leaves the note stored first.
    RichEditFrame1->OnRichViewEditExit = [this] { StoreEditor(); };
    RichEditFrame1->OnWordsCounted = [this](int Words, int Selected) { UpdateStatusBar(Words, Selected); };
    // Wheel turns over the text panel reach the editor (see FormMouseWheel).
    if (RichEditFrame1->RVPanel) {
        RichEditFrame1->RVPanel->installEventFilter(this);
        for (QWidget* child : RichEditFrame1->RVPanel->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    // Cancel shows only in a modal window (ShowWindow hides it).
    LanguageChanged();
    UpdateTabButtons();
}

// ---- loading -----------------------------------------------------------------------------------

QRect TNoteEditForm::InitialBounds() {
    QRect bounds = Settings::Layout::WindowBounds(QStringLiteral("NoteEd"));
    const QRect screen = VirtualScreenRect();
    const bool tooSmall = bounds.width() < 100 || bounds.height() < 80;
    const bool offScreen = !screen.isEmpty() && !screen.intersects(bounds);
    if (tooSmall || offScreen) {
        // A damaged rectangle gives way to the default size, centred.
        const QScreen* primary = QGuiApplication::primaryScreen();
        const QRect area = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
        QRect fresh(0, 0, ScaleByDPI(640), ScaleByDPI(480));
        fresh.moveCenter(area.center());
        bounds = fresh;
    }
    return FitRectToScreen(bounds);
}

void TNoteEditForm::FormShow() {
    if (FNotes) return;
    // Page control and zoom controls.
    RichEditFrame1->UpdateScaleControls();
    // The saved rectangle, kept on the screens.
    if (!FModal || isWindow()) setGeometry(InitialBounds());
    if (Settings::Layout::NoteEdMaximized && !FModal) setWindowState(windowState() | Qt::WindowMaximized);
    LoadNoteList();
    // The shown note; the caller's undo stack records the window's changes.
    FNote = FNotes->Get(0);
    if (FUndoStack) FUndoStack->RegisterList(*FNotes);
}

void TNoteEditForm::LoadNoteList() {
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected()) throw EVexaError(QStringLiteral("The note window needs an open database"));
    // A live page opened by its id alone opens its note at that page.
    if (FidNote == 0 && FidNoteTab != 0 && !FDeleted && !FHistory) {
        const qint64 owner = GetItemParentID(*db, FidNoteTab);
        if (owner > 0) FidNote = owner;
    }
    // The notes of the database, or of the trash.
    FNotes = std::make_unique<TNoteList>(*db, FDeleted);
    // A stored version, or the note among the notes of its notebook.
    if (FHistory) {
        FNotes->LoadHistory(qint32(FidNote));
    } else if (FidNote != 0 && !LoadNoteAndTree(*db)) {
        // Not among the notes of its notebook: the window must never show,
        // and store into, another note. A note trashed (or restored)
        // meanwhile is shown from where it is now.
        const bool inTrash = IsItemDeleted(*db, FidNote);
        if (inTrash != FDeleted && (inTrash || ItemExistsOfType(*db, itNote, FidNote))) {
            FDeleted = !FDeleted;
            FNotes = std::make_unique<TNoteList>(*db, FDeleted);
            LoadNoteAndTree(*db);
        }
        if (FNotes->IndexOfItem(FidNote) != 0) FNotes->Clear();
    }
    // Nothing loaded.
    if (FNotes->Count() > 0) return;
    if (FidNote == 0 && FidNoteTab != 0 && FDeleted) {
        // A trashed page opened by itself: its live note with only that page.
        const qint64 owner = GetItemParentID(*db, FidNoteTab);
        TNoteList live(*db, false);
        if (owner > 0) live.Load(QString::number(owner));
        TNote* copy = FNotes->AddNew();
        if (live.Count() > 0) copy->Assign(*live.Get(0), true);
        copy->Tabs().Clear();
        copy->Tabs().Load(FidNoteTab);
        return;
    }
    TNote* fresh = FNotes->AddNew();
    if (FidNote == 0) return;
    // The note was deleted meanwhile (or cannot be read): shown empty and
    // read-only, and never stored as a new note under its old id.
    fresh->SetidItem(FidNote);
    FMissing = true;
    fresh->SetHistory(true);
}

bool TNoteEditForm::LoadNoteAndTree(TDB& DB) {
    const qint32 tree =
        DB.ReadFieldAsInteger(QStringLiteral("select idNoteTree from NoteEditView where idNote=:P0"), FidNote);
    if (tree > 0) FNotes->LoadTree(tree);
    qsizetype at = FNotes->IndexOfItem(FidNote);
    if (at < 0) {
        // The note by its id, when the notebook's load did not bring it.
        TNoteList own(DB, FDeleted);
        own.Load(QString::number(FidNote));
        if (own.IndexOfItem(FidNote) >= 0) {
            FNotes->AddNew()->Assign(*own.Get(own.IndexOfItem(FidNote)), true);
            at = FNotes->Count() - 1;
        }
    }
    if (at < 0) return false;
    for (; at > 0; --at) FNotes->Exchange(at, at - 1);
    return true;
}

// ---- the fill step -----------------------------------------------------------------------------

void TNoteEditForm::ShowNoteTimerTimer() {
    ShowNoteTimer->stop();
    if (FFilled) return;
    if (!FNotes) FormShow();
    FFilled = true;
    const bool storable = !FMissing && !FHistory;
    // A note made from an item gets its pages.
    if (FFromMessage && FNote->Tabs().Count() == 0 && storable) {
        FNote->Tabs().AddNew()->Store(false);
        if (!FAdditionalText.isEmpty()) {
            TNoteTab* notes = FNote->Tabs().AddNew();
            notes->SetName(GetLangStr(226));
            notes->Store(false);
            TNoteTab* extra = FNote->Tabs().AddNew();
            extra->SetName(GetLangStr(1764));
            extra->SetText(FAdditionalText);
            extra->Store(false);
        }
    }
    // The note was viewed now.
    if (storable) {
        FNote->SetLastViewed(TDateTime::Now());
        FNote->Store(false);
    }
    // The caption: the note's path and subject.
    const QString path = FNote->GetPath();
    setWindowTitle(path.isEmpty() ? FNote->Title() : path + u'\\' + FNote->Title());
    // The editor loads the note, at the page asked for.
    RichEditFrame1->Load(FNote, false, FDeleted, FAnchorToGo);
    if (FidNoteTab != 0) RichEditFrame1->SelectTab(FidNoteTab);
    // The source's files, without its inline pictures.
    FillFromSource();
    // The read-only state.
    ApplyReadOnly();
    // The title.
    HeaderTEF->SetText(FNote->TitleHTML());
    // The body of a note made from an item.
    InsertBody();
    // Header, related items, page buttons; registered under the note id.
    UpdateHeader(false);
    if (LinksFrame1) LinksFrame1->LoadPanel(RichEditFrame1->FNote ? RichEditFrame1->FNote : FNote, QString(), true, true, 0);
    UpdateTabButtons();
    QuickPrint->setEnabled(FNotes->Count() > 0);
    if (IMainWindow* main = NoteEdMainForm(); main && FidNote != 0) main->AddItemWindow(FidNote, this);
    FNotes->OnTagsChange.Attach(this, [this](TVexaItem&) { TagsChange(); });
    if (RichEditFrame1->RichViewEdit->isEnabled() && isVisible()) RichEditFrame1->RichViewEdit->setFocus();
    UpdateStatusBar(RichEditFrame1->FWordsCount, RichEditFrame1->FSelectedWordsCount);
}

void TNoteEditForm::FillFromSource() {
    if (!FFromMessage || !FMessageAttachments || FMissing) return;
    if (FMessageAttachments->Count() == 0) FMessageAttachments->Load(false);
    TAttachmentList& own = FNote->GetAttachments();
    for (qsizetype i = 0; i < FMessageAttachments->Count(); ++i) {
        TAttachment* from = FMessageAttachments->Get(i);
        // Inline pictures (with a content id) stay with their source.
        if (from->CID.isEmpty()) own.AddNew()->Assign(*from, false);
    }
}

void TNoteEditForm::ApplyReadOnly() {
    // On a server the read-only mark withholds write access from the
    // others only; it locks the window on a local file.
    FReadOnly = FMissing || FNote->GetNetworkReadOnly() || (FNote->GetStatusReadOnly() && !FNote->DB().NetworkDB());
    HeaderTEF->RichViewEdit()->setReadOnly(FReadOnly);
    DeleteBtn->setText(GetLangStr(FDeleted ? 180 : 13));
    DeleteBtn->setEnabled(FFromMessage || (!FReadOnly && !FHistory));
    AttachmFilesFrame1->Load(*FNote, FReadOnly, false);
    RichEditFrame1->UpdateReadOnly();
}

void TNoteEditForm::InsertBody() {
    if (!FFromMessage || FBody.isEmpty() || !RichEditFrame1->FNote || FMissing) return;
    TRichViewEdit& editor = *RichEditFrame1->RichViewEdit;
    const bool wasReadOnly = editor.isReadOnly();
    editor.setReadOnly(false);
    if (FPlainText) {
        editor.textCursor().insertText(FBody);
    } else {
        InsertHTMLIntoEditor(editor, FBody, false);
        QTextCursor start = editor.textCursor();
        start.movePosition(QTextCursor::Start);
        editor.setTextCursor(start);
    }
    // Check-box characters at the start of a line become check boxes.
    CheckBoxCharsToHotspots(editor, true);
    RefreshCheckBoxes(&editor, true, false, RichEditFrame1, false);
    editor.document()->setModified(true);
    editor.setReadOnly(wasReadOnly);
}

// ---- header and page buttons -------------------------------------------------------------------

void TNoteEditForm::UpdateHeader(bool Editing) {
    if (HeaderTEF->RichViewEdit()->hasFocus()) Editing = true;
    ForTagsPnl->setVisible(FNote != nullptr);
    if (!FNote) return;
    HeaderPan->setUpdatesEnabled(false);
    TagsBtn->setVisible(!FReadOnly);
    const int client = HeaderPan->width();
    const int tagsBtn = TagsBtn->isVisible() ? TagsBtn->sizeHint().width() : 0;
    int left = 0;
    if (Editing) {
        // The chips give the room to the title being typed.
        if (TagsFrameNew) TagsFrameNew->UpdateTags(nullptr, true, HeaderPan, false);
        left = client - (tagsBtn + ScaleByDPI(12));
    } else {
        if (TagsFrameNew) TagsFrameNew->UpdateTags(FNote, FReadOnly, HeaderPan, false);
        const int titleEnd = QFontMetrics(HeaderTEF->font()).horizontalAdvance(FNote->Title()) + ScaleByDPI(20);
        const int need = std::min(client / 2, tagsBtn + (TagsFrameNew ? TagsFrameNew->TagsWidth() : 0) + ScaleByDPI(12));
        left = client - titleEnd < need ? std::max(ScaleByDPI(40), client - need) : titleEnd;
    }
    // Less the header's margins, so the strip never widens the window.
    ForTagsPnl->setFixedWidth(std::max(client - left - ScaleByDPI(6), 0));
    HeaderPan->setUpdatesEnabled(true);
    HeaderPan->update();
}

void TNoteEditForm::UpdateTabButtons() {
    QFont font = PageControl1->font();
    font.setPixelSize(ScaleByDPI(12));
    const QFontMetrics fm(font);
    const std::pair<QToolButton*, QWidget*> buttons[] = {
        {MainTabBtn, TextTS}, {AttachmTabBtn, AttachmTS}, {ReferencesTabBtn, ReferencesTS}};
    for (const auto& [button, sheet] : buttons) {
        button->setFixedWidth(fm.horizontalAdvance(button->text()) + ScaleByDPI(20));
        button->setChecked(PageControl1->currentWidget() == sheet);
    }
}

void TNoteEditForm::MainTabBtnClick(int Page) {
    PageControl1->setCurrentIndex(Page);
    UpdateTabButtons();
}

// ---- showing, reuse, modal run -----------------------------------------------------------------

void TNoteEditForm::ShowWindow() {
    CancelBtn->setVisible(FModal);
    Show();
}

int TNoteEditForm::ExecModal() {
    FModal = true;
    CancelBtn->setVisible(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    FormShow();
    ShowAndWaitUntilHidden(*this);
    return FModalResult;
}

void TNoteEditForm::Reuse(qint64 idTab, int Anchor) {
    if (isMinimized()) showNormal();
    if (Anchor != 0 && FNote) RichEditFrame1->Load(FNote, false, FDeleted, Anchor);
    if (idTab != 0) RichEditFrame1->SelectTab(idTab);
    raise();
    activateWindow();
}

// ---- storing and closing -----------------------------------------------------------------------

void TNoteEditForm::StoreFrame() {
    TNote* shown = RichEditFrame1->FNote;
    if (!shown) return;
    // A note deleted elsewhere meanwhile is not written again in part (its
    // pages and user data would stay without it): the user hears of it
    // once, and the window stores nothing more.
    if (shown->GetIsStored() &&
        shown->DB().ReadFieldAsInteger(QStringLiteral("select count(*) from NOTES where IDNOTE=:P0"), shown->idItem()) == 0) {
        FMissing = true;
        throw EVexaError(GetLangStr(1766));
    }
    // The title and tags changed in the window go with every store.
    if (TNote* edited = shown; FNote && !FReadOnly) {
        const QString title = HeaderTEF->GetText();
        if (!title.trimmed().isEmpty() && title != edited->TitleHTML()) edited->SetTitleHTML(title);
        if (edited->GetTags() != FNote->GetTags()) edited->SetTags(FNote->GetTags());
    }
    // Pages and note in one write transaction.
    RichEditFrame1->Store();
}

void TNoteEditForm::StoreEditor() {
    if (!FFilled || FMissing || FHistory) return;
    try {
        StoreFrame();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

bool TNoteEditForm::IsModified() const {
    return FModified || RichEditFrame1->RichViewEdit->document()->isModified();
}

void TNoteEditForm::OKBtnClick() {
    if (!OKStore()) return;
    // A modal window closes through its result.
    FNoCloseQuery = true;
    close();
}

bool TNoteEditForm::OKStore() {
    if (FFilled && !FMissing && !FHistory) {
        try {
            // The source's files.
            if (FFromMessage && FMessageAttachments) FNote->GetAttachments().Store(false);
            // 2, 3. The title, tags, pages and note.
            StoreFrame();
            RichEditFrame1->RichViewEdit->document()->setModified(false);
            FModified = false;
            // Linked to by the next item made from the links panel.
            LastSavedItemLink = GetItemLink(FNote->DB(), itNote, FNote->idItem());
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
            return false;
        }
    }
    return true;
}

bool TNoteEditForm::FormCloseQuery() {
    if (FNoCloseQuery) return true;
    if (FModal && (FModalResult == mrNone || FModalResult == mrCancel) && IsModified() && !FMissing && !FHistory) {
        const int answer = Message(GetLangStr(191), GetLangStr(82), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return false;
        if (answer == IDYES) {
            FModalResult = mrOk;
            return OKStore();
        }
    }
    return true;
}

void TNoteEditForm::FormClose() {
    if (!FFilled || FMissing || FHistory) return;
    if (FFromMessage && FModalResult == mrAbort) {
        // A note made from an item and discarded goes for good, not to the trash.
        try {
            TNote* note = RichEditFrame1->FNote ? RichEditFrame1->FNote : FNote;
            note->SetStatusReadOnly(false);
            note->Store(false);
            DeleteNotes(note->DB(), QString::number(note->idItem()), false);
            // Nothing is left to store when the window goes.
            FMissing = true;
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
        return;
    }
    // Text changes are kept even after No.
    StoreEditor();
}

void TNoteEditForm::closeEvent(QCloseEvent* Event) {
    if (!FClosing && !FormCloseQuery()) {
        Event->ignore();
        return;
    }
    if (!FClosing) {
        FClosing = true;
        FormClose();
    }
    Event->accept();
    TAppWindowForm::closeEvent(Event);
}

void TNoteEditForm::DeleteBtnClick(bool Shift) {
    if (FFromMessage) {
        FModalResult = mrAbort;
        FNoCloseQuery = true;
        close();
        return;
    }
    if (!FFilled || FMissing || FHistory) return;
    try {
        TDB& db = FNote->DB();
        if (FDeleted) {
            if (FidNote == 0 && FidNoteTab != 0) RestoreNoteTabs(db, QString::number(FidNoteTab), 0);
            else RestoreNotes(db, QString::number(FNote->idItem()), 0);
            // The trash view follows.
            if (IMainWindow* main = NoteEdMainForm(); main && main->ViewMode() == 7 && main->ActiveForm())
                main->ActiveForm()->UpdateData();
        } else {
            FNotes->DeleteItem(FNote, !Shift, false);
            FNote = nullptr;
            RichEditFrame1->Load(nullptr);
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // Nothing is left to store.
    FMissing = true;
    FModalResult = mrOk;
    FNoCloseQuery = true;
    close();
}

void TNoteEditForm::CancelBtnClick() {
    FModalResult = mrNo;
    close();
}

void TNoteEditForm::NoteChange() {
    FModified = true;
    if (!FModal) StoreEditor();
}

void TNoteEditForm::TagsChange() {
    FModified = true;
    UpdateHeader(false);
}

void TNoteEditForm::FormActivate() {
    // The module in the main window saves what it has pending.
    if (IMainWindow* main = NoteEdMainForm(); main && main->ActiveForm()) main->ActiveForm()->SaveData();
}

void TNoteEditForm::FormDeactivate() {
    StoreEditor();
}

void TNoteEditForm::RichEditFrame1Exit() {
    // Moving between the frame's own controls stores nothing.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (w == RichEditFrame1) return;
    StoreEditor();
}

void TNoteEditForm::Unregister() {
    if (IMainWindow* main = NoteEdMainForm()) main->DeleteItemWindow(this);
}

// ---- events ------------------------------------------------------------------------------------

bool TNoteEditForm::event(QEvent* Event) {
    if (!FDestroyed) {
        if (Event->type() == QEvent::WindowActivate) FormActivate();
        else if (Event->type() == QEvent::WindowDeactivate) FormDeactivate();
    }
    return TAppWindowForm::event(Event);
}

void TNoteEditForm::keyPressEvent(QKeyEvent* Event) {
    if (FormKeyDown(Event)) return;
    TAppWindowForm::keyPressEvent(Event);
}

void TNoteEditForm::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    StatusBar1Resize();
    UpdateHeader(false);
    if (!FFilled || isMaximized() || windowTitle().isEmpty()) return;
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    if (!screen.isEmpty() && (width() - 6 > screen.width() || height() - 6 > screen.height())) return;
    Settings::Layout::SetWindowBounds(QStringLiteral("NoteEd"), geometry());
}

int TNoteEditForm::Message(const QString& Text, const QString& Caption, int Flags) {
    return ShowMessageBoxOwned(this, Text, Caption, Flags);
}

void TNoteEditForm::ShowError(const QString& Text) {
    ShowMessageBoxOwned(this, Text, GetLangStr(80), MB_OK | MB_ICONERROR);
}

// ---- entry points ------------------------------------------------------------------------------

void OpenNoteWindow(qint64 idNote, qint64 idTab, bool Deleted, const QString& Anchor, TUndoStack* UndoStack) {
    bool ok = false;
    const int anchor = Anchor.trimmed().toInt(&ok);
    if (idNote != 0)
        if (IMainWindow* main = NoteEdMainForm())
            if (auto* open = dynamic_cast<TNoteEditForm*>(main->FindItemWindow(idNote))) {
                open->Reuse(idTab, ok ? anchor : 0);
                return;
            }
    auto* window = new TNoteEditForm(nullptr);
    window->FidNote = idNote;
    window->FidNoteTab = idTab;
    window->FDeleted = Deleted;
    window->FAnchorToGo = ok ? anchor : 0;
    window->FUndoStack = UndoStack;
    try {
        window->FormShow();
    } catch (...) {
        delete window;
        throw;
    }
    window->ShowWindow();
}

bool EditNoteModal(qint64 idNote, qint64 idTab, bool Deleted, bool History) {
    TNoteEditForm window(nullptr);
    window.FidNote = idNote;
    window.FidNoteTab = idTab;
    window.FDeleted = Deleted;
    window.FHistory = History;
    return window.ExecModal() == mrOk;
}

qint64 CreateNoteFrom(const QString& Title, const QString& Body, TAttachmentList* Attachments, bool PlainText,
                      const QString& AdditionalText, TVexaItem* Source, bool Silent) {
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected()) return 0;
    // The source's files are copied now: the properties dialog below runs the
    // event loop, where the module holding the source may reload its list,
    // and the window takes the files only once it fills itself.
    std::unique_ptr<TAttachmentList> files;
    if (Attachments) {
        if (Attachments->Count() == 0) Attachments->Load(false);
        files = std::make_unique<TAttachmentList>(*db, 0);
        for (qsizetype i = 0; i < Attachments->Count(); ++i) {
            TAttachment* from = Attachments->Get(i);
            // Inline pictures (with a content id) stay with their source.
            if (from->CID.isEmpty()) files->AddNew()->Assign(*from, false);
        }
        if (files->Count() == 0) files.reset();
    }
    qint64 id = 0;
    {
        // A new note in the default notebook with the title.
        TNoteList notes(*db, false);
        // Placed first: a notebook chosen later would give the note that
        // notebook's access in place of the source's.
        notes.GetDefaultidTree();
        TNote* note = notes.AddNew();
        note->SetTitleHTML(Title);
        // The source's access (not a message's) and tags.
        if (Source) {
            if (ItemTypeOfID(Source->idItem()) != itMessage) note->SetAccess(Source->Access());
            note->SetTags(Source->GetTags());
        }
        // The properties first; Cancel drops the note.
        const bool stored = EditNoteProperties(*note, nullptr, nullptr, Silent);
        if (!stored) return 0;
        id = note->idItem();
    }
    // The window of the new note.
    auto* window = new TNoteEditForm(nullptr);
    window->FidNote = id;
    window->FFromMessage = true;
    window->FBody = Body;
    window->FOwnAttachments = std::move(files);
    window->FMessageAttachments = window->FOwnAttachments.get();
    window->FPlainText = PlainText;
    window->FAdditionalText = AdditionalText;
    window->FModified = true;
    if (!Silent) {
        try {
            window->FormShow();
        } catch (...) {
            delete window;
            throw;
        }
        window->ShowWindow();
        return id;
    }
    // Silent: filled as a shown window would be, stored, freed.
    try {
        window->FormShow();
        window->ShowNoteTimerTimer();
        window->FModalResult = mrOk;
        window->OKBtnClick();
    } catch (...) {
        delete window;
        throw;
    }
    window->deleteLater();
    return id;
}

namespace {

// The note window as the main window and the other modules ask it.
class TNoteWindowsShell final : public INoteWindowsShell {
public:
    void EditNote(qint64 idNote, qint64 idTab, bool Deleted, const QString& Anchor,
                  TUndoStack* UndoStack) override {
        OpenNoteWindow(idNote, idTab, Deleted, Anchor, UndoStack);
    }
    void CreateNoteFrom(const QString& Title, const QString& Body, TAttachmentList* Attachments,
                        bool PlainText, const QString& AdditionalText, TVexaItem* Source,
                        bool Silent) override {
        ::CreateNoteFrom(Title, Body, Attachments, PlainText, AdditionalText, Source, Silent);
    }
};

TNoteWindowsShell NoteWindowsShell;

} // namespace

void InstallNoteEditor() {
    TItemEditor editor;
    editor.Edit = [](TEditRequest& Request) {
        OpenNoteWindow(Request.idNote, Request.idNoteTab, Request.Deleted,
                       Request.AnchorToGo ? QString::number(Request.AnchorToGo) : QString(), Request.UndoStack);
    };
    editor.EditModal = [](TEditRequest& Request) {
        return EditNoteModal(Request.idNote, Request.idNoteTab, Request.Deleted, false);
    };
    editor.Reuse = [](QWidget* Window, const TEditRequest& Request) {
        if (auto* open = dynamic_cast<TNoteEditForm*>(Window)) open->Reuse(Request.idNoteTab, Request.AnchorToGo);
    };
    RegisterItemEditor(itNote, editor);
    RegisterItemEditor(itNoteTab, editor);
    SetModalEditorHook(TModalEditorKind::Note, [](TDB&, qint64 ID, bool History) {
        return EditNoteModal(ID, 0, false, History);
    });
    RegisterShellInterface<INoteWindowsShell>(&NoteWindowsShell);
}
