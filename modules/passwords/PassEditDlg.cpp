#include "modules/passwords/PassEditDlg.h"
#include "ui/foundation/ModalLoop.h"

#include "core/db/DB.h"
#include "core/items/ItemOperations.h"
#include "core/items/ItemWrites.h"
#include "core/items/NoteIcon.h"
#include "core/items/PassEntry.h"
#include "core/items/WriteTransaction.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/TagsList.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/URLDetection.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentCommon.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagToolBarFrame.h"
#include "modules/passwords/FetchIconThread.h"
#include "modules/passwords/PassClipboard.h"
#include "modules/passwords/PassDetails.h"
#include "modules/passwords/PassFieldDlg.h"
#include "modules/passwords/PassFrm.h"
#include "modules/passwords/PassGen.h"
#include "modules/passwords/PassGenDlg.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/ItemImages.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellEditors.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The cell roles: the field id of a row (column 0) and its masked flag.
constexpr int PassEdFieldRole = Qt::UserRole + 1;
constexpr int PassEdMaskedRole = Qt::UserRole + 2;
// Notes longer than this (UTF-8) ask before storing.
constexpr qsizetype PassEdMaxNotesBytes = 65535;
const QString PassEdBullets = QString(10, QChar(0x2022));

IMainWindow* PassEdMainForm() {
    return ShellMainWindow();
}

// Paints masked values as ten bullets and edits them in a password field
// while [Passwords] ShowPassword is off.
class TPassEdDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (Index.column() == 1 && Masked(Index) && !Settings::Passwords::ShowPassword && !Option->text.isEmpty())
            Option->text = PassEdBullets;
    }
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setObjectName(QStringLiteral("PassEdit"));
            // Qt keeps a password field's text from input methods and copies.
            if (Index.column() == 1 && Masked(Index) && !Settings::Passwords::ShowPassword)
                edit->setEchoMode(QLineEdit::Password);
        }
        return editor;
    }

private:
    static bool Masked(const QModelIndex& Index) {
        return Index.siblingAtColumn(0).data(PassEdMaskedRole).toBool();
    }
};

// The icon box: painted by the window.
class TPassEdPaintBox : public QWidget {
public:
    TPassEdPaintBox(std::function<void(QPainter&)> Paint, QWidget* Parent) : QWidget(Parent), FPaint(std::move(Paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FPaint(p);
    }

private:
    std::function<void(QPainter&)> FPaint;
};

} // namespace

TPassEditDialog::TPassEditDialog(QWidget* Owner) : TAppWindowForm(Owner) {
    setObjectName(QStringLiteral("PassEditDialog"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    setMinimumSize(400, 480);
    BuildControls();
}

TPassEditDialog::~TPassEditDialog() {
    FormDestroy();
}

void TPassEditDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    // The page buttons over the three pages.
    auto* pages = new QHBoxLayout;
    pages->setSpacing(ScaleByDPI(2));
    const auto pageButton = [this, pages](const char* name, int page) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, this, [this, page] { ShowPage(page); });
        pages->addWidget(b);
        return b;
    };
    MainTabBtn = pageButton("MainTabBtn", 0);
    AttachmTabBtn = pageButton("AttachmTabBtn", 1);
    ReferencesTabBtn = pageButton("ReferencesTabBtn", 2);
    pages->addStretch(1);
    layout->addLayout(pages);
    PassEntryEditPC = new QStackedWidget(this);
    PassEntryEditPC->setObjectName(QStringLiteral("PassEntryEditPC"));
    connect(PassEntryEditPC, &QStackedWidget::currentChanged, this, [this] { UpdateTabButtons(); });
    layout->addWidget(PassEntryEditPC, 1);
    PersonalTS = new QWidget(PassEntryEditPC);
    PersonalTS->setObjectName(QStringLiteral("PersonalTS"));
    PassEntryEditPC->addWidget(PersonalTS);
    auto* personal = new QVBoxLayout(PersonalTS);
    personal->setContentsMargins(0, 0, 0, 0);

    // The formatting toolbar with the window's own items beside it.
    auto* top = new QHBoxLayout;
    TagToolBarFrame1 = new TTagToolBarFrame(PersonalTS);
    TagToolBarFrame1->setObjectName(QStringLiteral("TagToolBarFrame1"));
    TagToolBarFrame1->SetWrapping(true);
    StatusCB = new QComboBox(PersonalTS);
    StatusCB->setObjectName(QStringLiteral("StatusCB"));
    connect(StatusCB, &QComboBox::activated, this, [this](int i) { StatusCBChange(i); });
    ReadOnlyCB = new QCheckBox(GetLangStr(3456), PersonalTS);
    ReadOnlyCB->setObjectName(QStringLiteral("ReadOnlyCB"));
    connect(ReadOnlyCB, &QCheckBox::clicked, this, [this] {
        ReadOnlyRule();
        FModified = true;
    });
    AddFieldBtn = new QToolButton(PersonalTS);
    AddFieldBtn->setObjectName(QStringLiteral("AddFieldBtn"));
    AddFieldBtn->setText(GetLangStr(613));
    AddFieldBtn->setAutoRaise(true);
    connect(AddFieldBtn, &QToolButton::clicked, this, [this] { AddFieldExecute(); });
    EditFieldBtn = new QToolButton(PersonalTS);
    EditFieldBtn->setObjectName(QStringLiteral("EditFieldBtn"));
    EditFieldBtn->setText(GetLangStr(651));
    EditFieldBtn->setAutoRaise(true);
    connect(EditFieldBtn, &QToolButton::clicked, this, [this] { EditFieldExecute(); });
    top->addWidget(TagToolBarFrame1, 1);
    top->addWidget(AddFieldBtn);
    top->addWidget(EditFieldBtn);
    top->addWidget(StatusCB);
    top->addWidget(ReadOnlyCB);
    personal->addLayout(top);
    SelectTagsAC = new QAction(this);
    SelectTagsAC->setObjectName(QStringLiteral("SelectTagsAC"));
    connect(SelectTagsAC, &QAction::triggered, this, [this] { SelectTagsACExecute(); });
    TagToolBarFrame1->SetSelectTagsAction(SelectTagsAC);
    QuickPrint = new QAction(this);
    QuickPrint->setObjectName(QStringLiteral("QuickPrint"));
    QuickPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    QuickPrint->setShortcutContext(Qt::WindowShortcut);
    connect(QuickPrint, &QAction::triggered, this, [this] { QuickPrintExecute(); });
    addAction(QuickPrint);

    // The tag strip right above the grid.
    ForTagsPan = new QWidget(PersonalTS);
    ForTagsPan->setObjectName(QStringLiteral("ForTagsPan"));
    auto* tags = new QVBoxLayout(ForTagsPan);
    tags->setContentsMargins(0, 0, 0, 0);
    tags->setSpacing(0);
    TagsFrameNew = CreateTagsFrame(ForTagsPan);
    TagsFrameNew->Widget()->setObjectName(QStringLiteral("TagsFrameNew"));
    TagsFrameNew->SetOnDelTagClick([this](const QString& tag) {
        if (!FPassEntry || ReadOnlyCB->isChecked()) return;
        FPassEntry->RenameTag(tag, QString());
        FModified = true;
        UpdateTags();
    });
    TagsFrameNew->SetOnTagsChanged([this] {
        FModified = true;
        UpdateTags();
    });
    tags->addWidget(TagsFrameNew->Widget());
    TagsLine = new QWidget(ForTagsPan);
    TagsLine->setObjectName(QStringLiteral("TagsLine"));
    TagsLine->setFixedHeight(1);
    TagsLine->setAutoFillBackground(true);
    TagsLine->setBackgroundRole(QPalette::Mid);
    tags->addWidget(TagsLine);
    personal->addWidget(ForTagsPan);
    ForTagsPan->hide();

    auto* splitter = new QSplitter(Qt::Vertical, PersonalTS);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setChildrenCollapsible(false);
    PersonalSG = new QTableWidget(0, 2, splitter);
    PersonalSG->setObjectName(QStringLiteral("PersonalSG"));
    PersonalSG->horizontalHeader()->hide();
    PersonalSG->verticalHeader()->hide();
    PersonalSG->horizontalHeader()->setStretchLastSection(true);
    PersonalSG->setSelectionMode(QAbstractItemView::SingleSelection);
    PersonalSG->setItemDelegate(new TPassEdDelegate(PersonalSG));
    PersonalSG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Tab belongs to the window's own focus table.
    PersonalSG->setTabKeyNavigation(false);
    connect(PersonalSG, &QTableWidget::cellChanged, this, [this](int r, int c) { CellChanged(r, c); });
    connect(PersonalSG, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { FieldsDblClick(r, c); });
    connect(PersonalSG, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (row != previous) {
            PendingIconCheck();
            SelectEmbeddedEditor(row);
        }
        ButtonStates();
        PlaceRowButtons();
    });
    PersonalSG->installEventFilter(this);
    PersonalSG->viewport()->setMouseTracking(true);
    PersonalSG->viewport()->installEventFilter(this);
    NotesFrame = new TTagEditFrame(splitter);
    NotesFrame->setObjectName(QStringLiteral("NotesFrame"));
    NotesFrame->SetCapitalizeable(true);
    NotesFrame->IsNotesTEF = true;
    NotesFrame->OnInputTag = [this](TTagEditFrame*, const QString& tag) { AddTag(tag); };
    NotesMem = NotesFrame->RichViewEdit();
    NotesMem->setObjectName(QStringLiteral("NotesMem"));
    NotesMem->installEventFilter(this);
    connect(NotesMem, &QTextEdit::textChanged, this, [this] {
        if (!FFilling) FModified = true;
    });
    splitter->setStretchFactor(1, 1);
    personal->addWidget(splitter, 1);
    AttachmFilesFrame1 = new TAttachmFrame2(PersonalTS);
    AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
    AttachmFilesFrame1->OnDataChange = [this] {
        if (!FFilling) FModified = true;
    };
    personal->addWidget(AttachmFilesFrame1);
    const TPassEntryPages entryPages = AddPassEntryPages(PassEntryEditPC);
    AttachmTS = entryPages.AttachmTS;
    AttachmFilesFrame2 = entryPages.AttachmFilesFrame2;
    ReferencesTS = entryPages.ReferencesTS;
    LinksFrame1 = entryPages.LinksFrame1;
    AttachmFilesFrame2->FOnDataChange = [this] {
        if (!FFilling) FModified = true;
    };

    // The row buttons float over the grid.
    PassGenBtn = new QToolButton(PersonalSG->viewport());
    PassGenBtn->setObjectName(QStringLiteral("PassGenBtn"));
    PassGenBtn->setText(GetLangStr(6817));
    PassGenBtn->setToolTip(GetLangStr(16817));
    connect(PassGenBtn, &QToolButton::clicked, this, [this] { PassGenBtnClick(); });
    MaskBtn = new QToolButton(PersonalSG->viewport());
    MaskBtn->setObjectName(QStringLiteral("MaskBtn"));
    MaskBtn->setText(GetLangStr(6819));
    MaskBtn->setToolTip(GetLangStr(16819));
    SetPassMaskPicture(MaskBtn, Settings::Passwords::ShowPassword);
    connect(MaskBtn, &QToolButton::clicked, this, [this] { MaskBtnClick(); });
    FieldsBtnPan = new QWidget(PersonalSG->viewport());
    FieldsBtnPan->setObjectName(QStringLiteral("FieldsBtnPan"));
    auto* fieldButtons = new QHBoxLayout(FieldsBtnPan);
    fieldButtons->setContentsMargins(0, 0, 0, 0);
    fieldButtons->setSpacing(1);
    const auto fieldButton = [this, fieldButtons](const char* name, const QString& text) {
        auto* b = new QToolButton(FieldsBtnPan);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setAutoRaise(true);
        fieldButtons->addWidget(b);
        return b;
    };
    MoveUpBtn = fieldButton("MoveUpBtn", QStringLiteral("\u25B2"));
    MoveDownBtn = fieldButton("MoveDownBtn", QStringLiteral("\u25BC"));
    DelFieldBtn = fieldButton("DelFieldBtn", QStringLiteral("\u2715"));
    connect(MoveUpBtn, &QToolButton::clicked, this, [this] { MoveRow(-1); });
    connect(MoveDownBtn, &QToolButton::clicked, this, [this] { MoveRow(1); });
    connect(DelFieldBtn, &QToolButton::clicked, this, [this] { DelFieldBtnClick(); });
    MembershBtn = new QToolButton(PersonalSG->viewport());
    MembershBtn->setObjectName(QStringLiteral("MembershBtn"));
    MembershBtn->setText(QStringLiteral("..."));
    connect(MembershBtn, &QToolButton::clicked, this, [this] { MembershBtnClick(); });
    // The icon panel at the right of the title row.
    IconPnl = new QWidget(PersonalSG->viewport());
    IconPnl->setObjectName(QStringLiteral("IconPnl"));
    auto* icon = new QHBoxLayout(IconPnl);
    icon->setContentsMargins(0, 0, 0, 0);
    icon->setSpacing(ScaleByDPI(2));
    IconPB = new TPassEdPaintBox([this](QPainter& p) { PaintIconBox(p); }, IconPnl);
    IconPB->setObjectName(QStringLiteral("IconPB"));
    IconPB->setFixedWidth(ScaleByDPI(24));
    icon->addWidget(IconPB);
    PickIconBtn = new QToolButton(IconPnl);
    PickIconBtn->setObjectName(QStringLiteral("PickIconBtn"));
    PickIconBtn->setText(GetLangStr(2508));
    PickIconBtn->setToolTip(GetLangStr(2510));
    PickIconBtn->installEventFilter(this);
    connect(PickIconBtn, &QToolButton::clicked, this, [this] { PickIconBtnClick(); });
    icon->addWidget(PickIconBtn, 1);
    for (QWidget* w : {static_cast<QWidget*>(PassGenBtn), static_cast<QWidget*>(MaskBtn),
                       static_cast<QWidget*>(MembershBtn)})
        w->installEventFilter(this);
    FetchIconTimer = new QTimer(this);
    FetchIconTimer->setObjectName(QStringLiteral("FetchIconTimer"));
    FetchIconTimer->setInterval(100);
    connect(FetchIconTimer, &QTimer::timeout, this, [this] { FetchIconTimerTimer(); });

    auto* bottom = new QHBoxLayout;
    DeleteBtn = new QPushButton(GetLangStr(13), this);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    connect(DeleteBtn, &QPushButton::clicked, this,
            [this] { DeleteBtnClick(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier); });
    SaveAndNewBtn = new QPushButton(GetLangStr(48), this);
    SaveAndNewBtn->setObjectName(QStringLiteral("SaveAndNewBtn"));
    connect(SaveAndNewBtn, &QPushButton::clicked, this, [this] {
        FNeedNew = true;
        OKBtnClick();
    });
    OKBtn = new QPushButton(GetLangStr(10), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    CancelBtn = new QPushButton(GetLangStr(11), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // Cancel discards without asking.
        FModalResult = mrNo;
        CloseWindow();
    });
    for (QWidget* w : {static_cast<QWidget*>(ReadOnlyCB), static_cast<QWidget*>(CancelBtn),
                       static_cast<QWidget*>(PassEntryEditPC)})
        w->installEventFilter(this);
    bottom->addWidget(DeleteBtn);
    bottom->addStretch(1);
    bottom->addWidget(SaveAndNewBtn);
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    layout->addLayout(bottom);
}

// ---- Opening ------------------------------------------------------------------------------

void TPassEditDialog::FormShow() {
    if (FShown) return;
    FShown = true;
    FDB = MainDatabase();
    if (!FDB) throw EVexaError(QStringLiteral("The password editor needs an open database"));
    // The remembered bounds, fitted to the screens, before the list exists
    // (so that placing them stores nothing).
    if (const QRect bounds = Settings::Layout::WindowBounds(QStringLiteral("PassEdit")); bounds.isValid())
        setGeometry(FitRectToScreen(bounds));
    if (Settings::Layout::PassEditMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    if (auto* splitter = findChild<QSplitter*>(QStringLiteral("Splitter1"))) {
        const int grid = std::max(ScaleByDPI(40), int(Settings::Layout::PassEditGridHeight));
        splitter->setSizes({grid, std::max(ScaleByDPI(60), splitter->height() - grid)});
    }
    FPassEntries = std::make_unique<TPassEntryList>(*FDB, FDeleted);
    if (FHistory) FPassEntries->LoadHistory(qint32(FidPassEntry));
    else if (FidPassEntry != 0) FPassEntries->Load(QString::number(FidPassEntry));
    if (FPassEntries->IsEmpty()) {
        TPassEntry* entry = FPassEntries->AddNew();
        if (FidPassEntry != 0) entry->SetidItem(FidPassEntry);
        else FidPassEntry = entry->idItem();
        if (Settings::Passwords::AutoGenerate) entry->SetFieldByID(PassFieldPassword, GenerateDefaultPasswordOrEmpty());
    }
    FPassEntry = FPassEntries->Get(0);
    FFields = std::make_unique<TPassEntryFieldList>(*FDB);
    if (FUndoStack) FUndoStack->RegisterList(*FPassEntries);
    if (!FPassIcons) {
        FOwnIcons = std::make_unique<TNoteIconList>(*FDB);
        FOwnIcons->LoadAll();
        // The records learn their places among the notes images.
        if (TImageList* images = MainImageList(TMainImageList::NotesIL)) {
            TImageListItemImages into(*images);
            FOwnIcons->StoreToImageList(into);
        }
        FPassIcons = FOwnIcons.get();
    }
    FFilling = true;
    FillRows();
    ReadOnlyCB->setChecked(FPassEntry->GetStatusReadOnly());
    if (!FPassEntry->GetIsStored() && FidGroup != 0) {
        TSQL& q = *FDB->PrepareReadSQL(
            QStringLiteral("select Subject,ReadAccess from PassGroupEditView where idPassGroup=:P0"));
        q.Params()[0].SetAsInt64(FidGroup);
        q.ExecQuery();
        if (!q.Eof()) {
            SetCellValue(FMembershRow, q.Fields(0).AsUTF8String());
            FPassEntry->SetAccess(quint64(q.Fields(1).AsInt64()));
            FPassEntry->SetStatusReadOnly(false);
            ReadOnlyCB->setChecked(false);
        }
        q.Close();
    }
    const QString subject = FPassEntry->Subject();
    setWindowTitle(subject.isEmpty() ? GetLangStr(16830) : subject);
    NotesFrame->SetText(FPassEntry->GetNotesHTML());
    NotesMem->document()->setModified(false);
    NotesFrame->SetLiveSpelling(int(Settings::Options::SpellCheckModules) & (1 << 10));
    FPassEntries->OnTagsChange.Attach(this, [this](TVexaItem&) {
        FModified = true;
        UpdateTags();
        PersonalSG->viewport()->update();
    });
    FillStatusItems();
    FIconIndex = FPassIcons->FindIcon(FPassEntry->IconIndex()) ? FPassEntry->IconIndex() : -1;
    if (FPassEntries->Count() > 0 && PersonalSG->rowCount() > 0) PersonalSG->setCurrentCell(0, 1);
    if (IMainWindow* main = PassEdMainForm()) main->AddItemWindow(FidPassEntry, this);
    LoadFrames();
    ReadOnlyRule();
    MembershBtn->setVisible(bool(TPasswordsForm::MembershipDialog));
    SaveAndNewBtn->setEnabled(!FModal);
    DeleteBtn->setText(GetLangStr(FDeleted ? 180 : 13));
    FFilling = false;
    FModified = FURLModified = FFieldsChanged = FFieldsMoved = false;
    FPassEntry->SetLastUsed(TDateTime::Now());
    UpdateTabButtons();
    ButtonStates();
    // The title row's editor takes the focus, as a selection of it does.
    SelectEmbeddedEditor(PersonalSG->currentRow());
    FFirstFocus = FTitleEditor ? static_cast<QWidget*>(FTitleEditor->RichViewEdit()) : focusWidget();
}

void TPassEditDialog::changeEvent(QEvent* Event) {
    TAppWindowForm::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && FFirstFocus) {
        QPointer<QWidget> first = std::exchange(FFirstFocus, nullptr);
        // Once the window shows: the keyboard goes to the title unless the
        // user already put it elsewhere than on a tab button.
        QTimer::singleShot(0, this, [this, first] {
            QWidget* now = focusWidget();
            if (first && first->isVisible() && first->isEnabled() && (!now || qobject_cast<QToolButton*>(now)))
                first->setFocus(Qt::ActiveWindowFocusReason);
        });
    }
}

void TPassEditDialog::LoadFrames() {
    const bool readOnly = (ReadOnlyCB->isChecked() && !FDB->NetworkDB()) || FPassEntry->GetNetworkReadOnly();
    // The attachments as a list on their page, or as tiles under the notes.
    const bool listMode = AttachmentListMode(AttachmentModuleIndex(itPassEntry));
    AttachmFilesFrame1->setVisible(!listMode);
    AttachmFilesFrame1->Load(*FDB, FPassEntry->idItem(), readOnly, false);
    AttachmFilesFrame2->Load(*FDB, FPassEntry->idItem(), readOnly, false);
    if (LinksFrame1) LinksFrame1->LoadPanel(FPassEntry, QString(), false, true, 0);
    UpdateTags();
}

void TPassEditDialog::UpdateTags() {
    if (!FPassEntry) return;
    const bool readOnly = ReadOnlyCB->isChecked();
    if (!TagsFrameNew->KeepTags(FPassEntry, readOnly, PersonalTS))
        TagsFrameNew->UpdateTags(FPassEntry, readOnly, PersonalTS, true);
    ForTagsPan->setVisible(!FPassEntry->GetTags().isEmpty());
    TagsLine->setVisible(ForTagsPan->isVisible());
    SelectTagsAC->setEnabled(!readOnly);
}

void TPassEditDialog::SelectTagsACExecute() {
    if (!FPassEntry || ReadOnlyCB->isChecked()) return;
    TagsFrameNew->ClearSelection();
    // The entry is stored with the window, not by the picker.
    if (CallEditItemTags(this, QCursor::pos(), *FPassEntry, false)) {
        FModified = true;
        UpdateTags();
    }
    TagsFrameNew->Widget()->update();
}

void TPassEditDialog::UpdateTabButtons() {
    UpdatePassPageButtons(MainTabBtn, AttachmTabBtn, ReferencesTabBtn, PassEntryEditPC->currentIndex(),
                          MainTabBtn->font());
    // A page button shows only while its page is in use.
    AttachmTabBtn->setVisible(AttachmentListMode(AttachmentModuleIndex(itPassEntry)));
    ReferencesTabBtn->setVisible(LinksFrame1 != nullptr);
}

void TPassEditDialog::ShowPage(int Page) {
    PassEntryEditPC->setCurrentIndex(Page);
    UpdateTabButtons();
}

void TPassEditDialog::QuickPrintExecute() {
    if (!FPassEntry) return;
    if (IMainWindow* main = PassEdMainForm())
        main->QuickPrint(6, QString::number(FPassEntry->idItem()), 4, TDateTime(), TDateTime());
}

void TPassEditDialog::SpellCheckNotes() {
    if (!NotesFrame->SpellCheck()) return;
    ShowMessageBoxOwned(this, GetLangStr(733), GetLangStr(720), MB_OK | MB_ICONINFORMATION);
}

void TPassEditDialog::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    // Every resize of a loaded window is remembered, unless the new size
    // exceeds the screen by more than a frame's width.
    if (!FPassEntries || isMaximized()) return;
    if (const QScreen* screen = this->screen()) {
        const QSize limit = screen->size() + QSize(6, 6);
        if (Event->size().width() > limit.width() || Event->size().height() > limit.height()) return;
    }
    Settings::Layout::SetWindowBounds(QStringLiteral("PassEdit"), QRect(geometry().topLeft(), Event->size()));
}

int TPassEditDialog::InsertFieldRow(int Row, const TPassEntryField& Field, const QString& Value) {
    const bool filling = FFilling;
    FFilling = true;
    const qint32 id = Field.idField();
    PersonalSG->insertRow(Row);
    auto* name = new QTableWidgetItem(Field.GetName());
    name->setData(PassEdFieldRole, id);
    name->setData(PassEdMaskedRole, Field.Masked() || id == PassFieldPassword);
    name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    PersonalSG->setItem(Row, 0, name);
    auto* value = new QTableWidgetItem(Value);
    // The title and the user name have editors of their own.
    if (id == 801 || id == PassFieldUserName) value->setFlags(value->flags() & ~Qt::ItemIsEditable);
    PersonalSG->setItem(Row, 1, value);
    FFilling = filling;
    return Row;
}

void TPassEditDialog::UpdateRowMarkers() {
    FTitleRow = FLoginRow = FURLRow = FPasswordRow = -2;
    FMembershRow = PersonalSG->rowCount() - 1;
    for (int row = 0; row < FMembershRow; ++row) {
        const qint32 id = FieldOfRow(row);
        if (id == 801) FTitleRow = row;
        else if (id == PassFieldUserName) FLoginRow = row;
        else if (id == PassFieldURL) FURLRow = row;
        else if (id == PassFieldPassword) FPasswordRow = row;
    }
}

void TPassEditDialog::FillRows() {
    TPassEntryFieldList& fields = FPassEntry->Fields();
    PersonalSG->setRowCount(0);
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const TPassEntryField* f = fields.Get(i);
        const qint32 id = f->idField();
        // The notes have their own editor; the old extra field is no row.
        if (id == 899 || id == 804) continue;
        const QString value = id == 801 ? FPassEntry->GetFieldByIDHTML(id) : FPassEntry->GetFieldByID(id);
        InsertFieldRow(PersonalSG->rowCount(), *f, value);
    }
    const int members = PersonalSG->rowCount();
    PersonalSG->insertRow(members);
    auto* groups = new QTableWidgetItem(GetLangStr(233));
    groups->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    PersonalSG->setItem(members, 0, groups);
    auto* names = new QTableWidgetItem(FPassEntry->GetIsStored() ? FPassEntry->GetGroupNames() : QString());
    names->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    PersonalSG->setItem(members, 1, names);
    UpdateRowMarkers();
    PersonalSG->resizeColumnToContents(0);
    PersonalSG->setColumnWidth(0, PersonalSG->columnWidth(0) + 40);
}

void TPassEditDialog::FillStatusItems() {
    FStatusFilling = true;
    StatusCB->clear();
    for (int i = 0; i < 3; ++i) StatusCB->addItem(GetLangStrItem(239, i), i);
    quint64 read = 0, write = 0;
    FDB->GetNewItemAccess(read, write);
    // The custom item only where custom access is in use.
    if ((read == 0 || read == ~quint64(0)) && FPassEntry->GetStatus() != isCustom) StatusCB->removeItem(2);
    if (FDB->NetworkDB() && !FPassEntry->GetNetworkReadOnly()) StatusCB->addItem(GetLangStr(3464), 3);
    StatusCB->setCurrentIndex(StatusCB->findData(int(FPassEntry->GetStatus())));
    FStatusFilling = false;
}

void TPassEditDialog::LanguageChanged() {
    TAppWindowForm::LanguageChanged();
    if (!FPassEntry) return;
    const QString subject = FPassEntry->Subject();
    setWindowTitle(subject.isEmpty() ? GetLangStr(16830) : subject);
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        if (row == FMembershRow) PersonalSG->item(row, 0)->setText(GetLangStr(233));
        else if (const TPassEntryField* f = FPassEntry->Fields().FindField(FieldOfRow(row)))
            PersonalSG->item(row, 0)->setText(f->GetName());
    }
    DeleteBtn->setText(GetLangStr(FDeleted ? 180 : 13));
    PickIconBtn->setText(GetLangStr(2508));
    PickIconBtn->setToolTip(GetLangStr(2510));
    ReadOnlyCB->setText(GetLangStr(3456));
    AttachmFilesFrame1->LanguageChanged();
    AttachmFilesFrame2->LanguageChanged();
    if (LinksFrame1) LinksFrame1->PanelLanguageChanged();
    UpdateTabButtons();
}

void TPassEditDialog::AddTag(const QString& TagName) {
    if (!FPassEntries || ReadOnlyCB->isChecked()) return;
    FPassEntries->AddTag(TagName);
    FModified = true;
    UpdateTags();
}

// ---- Cells ------------------------------------------------------------------------------

qint32 TPassEditDialog::FieldOfRow(int Row) const {
    const QTableWidgetItem* item = PersonalSG->item(Row, 0);
    return item ? item->data(PassEdFieldRole).toInt() : 0;
}

bool TPassEditDialog::RowMasked(int Row) const {
    const QTableWidgetItem* item = PersonalSG->item(Row, 0);
    return item && item->data(PassEdMaskedRole).toBool();
}

QString TPassEditDialog::CellValue(int Row) const {
    const QTableWidgetItem* item = PersonalSG->item(Row, 1);
    return item ? item->text() : QString();
}

void TPassEditDialog::SetCellValue(int Row, const QString& Value) {
    if (QTableWidgetItem* item = PersonalSG->item(Row, 1)) item->setText(Value);
}

void TPassEditDialog::CellChanged(int Row, int Column) {
    if (FFilling || Row == FMembershRow) return;
    QTableWidgetItem* item = PersonalSG->item(Row, Column);
    if (!item) return;
    const QString clean = ControlCharsToSpaces(item->text());
    if (clean != item->text()) {
        item->setText(clean);
        return;
    }
    if (Column == 0) {
        FFieldsChanged = true;
    } else {
        const qint32 id = FieldOfRow(Row);
        const QString stored = id == 801 ? FPassEntry->GetFieldByIDHTML(id) : FPassEntry->GetFieldByID(id);
        if (clean != stored) FModified = true;
        if (Row == FURLRow && clean != TagTextToPlain(stored)) FURLModified = true;
    }
    ButtonStates();
}

void TPassEditDialog::ButtonStates() {
    bool anyValue = false;
    for (int row = 0; row < PersonalSG->rowCount() && !anyValue; ++row) {
        const TTagEditFrame* editor = EmbeddedEditor(row);
        anyValue = editor && editor->RichViewEdit()->document()->isModified() ? editor->GetTextLen() > 0
                                                                              : !CellValue(row).isEmpty();
    }
    OKBtn->setEnabled(anyValue);
    const int row = PersonalSG->currentRow();
    const bool fieldRow = row >= 0 && row < FMembershRow;
    const qint32 id = fieldRow ? FieldOfRow(row) : 0;
    const bool definitions = FDB && !FDB->ContFieldReadOnly();
    DelFieldBtn->setEnabled(fieldRow && id != 801 && id != PassFieldPassword && definitions);
    MoveUpBtn->setEnabled(fieldRow && row > 0);
    MoveDownBtn->setEnabled(fieldRow && row < FMembershRow - 1);
    AddFieldBtn->setEnabled(AddFieldEnabled());
    EditFieldBtn->setEnabled(AddFieldEnabled() && fieldRow && id != 0);
}

bool TPassEditDialog::AddFieldEnabled() const {
    return FDB && !FDB->ContFieldReadOnly() && !NotesMem->isReadOnly();
}

void TPassEditDialog::AddFieldExecute() {
    if (!AddFieldEnabled() || !FFields) return;
    int index = -1;
    if (!EditPassField(this, *FFields, index)) return;
    const TPassEntryField* f = FFields->Get(index);
    // A field shown already is not added twice.
    for (int row = 0; row < FMembershRow; ++row)
        if (FieldOfRow(row) == f->idField()) {
            PersonalSG->setCurrentCell(row, 1);
            return;
        }
    const int row = InsertFieldRow(FMembershRow, *f, QString());
    UpdateRowMarkers();
    PersonalSG->setCurrentCell(row, 1);
    FFieldsChanged = true;
    ButtonStates();
    PlaceRowButtons();
}

void TPassEditDialog::EditFieldExecute() {
    const int row = PersonalSG->currentRow();
    if (!AddFieldEnabled() || !FFields || row < 0 || row >= FMembershRow) return;
    const qint32 id = FieldOfRow(row);
    qsizetype at = FFields->IndexOfField(id, false);
    if (at < 0) at = FFields->AddField(PersonalSG->item(row, 0)->text(), 0);
    if (at < 0) return;
    int index = int(at);
    if (!EditPassField(this, *FFields, index)) return;
    // The row keeps its own definition: a new name and kind are that
    // definition's, never another one's found under the new name.
    const TPassEntryField* f = FFields->Get(index);
    const bool filling = FFilling;
    FFilling = true;
    PersonalSG->item(row, 0)->setText(f->GetName());
    PersonalSG->item(row, 0)->setData(PassEdFieldRole, f->idField());
    PersonalSG->item(row, 0)->setData(PassEdMaskedRole, f->Masked() || f->idField() == PassFieldPassword);
    FFilling = filling;
    UpdateRowMarkers();
    FFieldsChanged = true;
    PersonalSG->viewport()->update();
    ButtonStates();
}

void TPassEditDialog::DelFieldBtnClick() {
    const int row = PersonalSG->currentRow();
    if (!DelFieldBtn->isEnabled() || row < 0 || row >= FMembershRow) return;
    const qint32 id = FieldOfRow(row);
    bool ask = FDB->NetworkDB();
    int question = 614;
    if (!ask) {
        // On a local database only when some entry holds a value in it.
        TPassEntryList all(*FDB);
        all.LoadAll();
        for (qsizetype i = 0; i < all.Count() && !ask; ++i) ask = !all.Get(i)->GetFieldByID(id).trimmed().isEmpty();
        question = 615;
    }
    if (ask && ShowMessageBoxOwned(this, GetLangStr(question), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (TTagEditFrame* editor = EmbeddedEditor(row)) {
        editor->hide();
        editor->deleteLater();
    }
    PersonalSG->removeRow(row);
    UpdateRowMarkers();
    // Built-in fields are switched off, others removed; the database is
    // touched only when storing.
    if (FFields) FFields->DeleteField(id, false, false);
    PersonalSG->setCurrentCell(std::min(row, FMembershRow - 1), 1);
    FFieldsChanged = true;
    ButtonStates();
    PlaceRowButtons();
}

void TPassEditDialog::MoveRow(int Delta) {
    const int row = PersonalSG->currentRow();
    const int to = row + Delta;
    if (row < 0 || row >= FMembershRow || to < 0 || to >= FMembershRow) return;
    CommitOpenEditors();
    const bool filling = FFilling;
    FFilling = true;
    for (int c = 0; c < PersonalSG->columnCount(); ++c) {
        QTableWidgetItem* a = PersonalSG->takeItem(row, c);
        QTableWidgetItem* b = PersonalSG->takeItem(to, c);
        PersonalSG->setItem(row, c, b);
        PersonalSG->setItem(to, c, a);
    }
    FFilling = filling;
    UpdateRowMarkers();
    PersonalSG->setCurrentCell(to, 1);
    FFieldsMoved = true;
    ButtonStates();
    PlaceRowButtons();
}

bool TPassEditDialog::StoreFieldDefinitions() {
    if (!FFieldsChanged && !FFieldsMoved) return false;
    TPassEntryFieldList& defs = FPassEntry->Fields();
    // The values by field: deleting definitions moves the positions the
    // entry keeps them under.
    QHash<qint32, QString> before;
    for (qsizetype i = 0; i < defs.EnabledCount(); ++i) before.insert(defs.Get(i)->idField(), FPassEntry->GetFieldHTML(i));
    bool valueDropped = false;
    InWriteTransaction(*FDB, false, [&] {
        if (FFieldsChanged) {
            for (qsizetype i = defs.EnabledCount() - 1; i >= 0; --i) {
                const qint32 id = defs.Get(i)->idField();
                const TPassEntryField* mine = FFields ? FFields->FindField(id) : nullptr;
                if (mine && mine->Enabled() > 0) continue;
                if (!before.value(id).isEmpty()) valueDropped = true;
                defs.DeleteField(id, true, true);
            }
            for (int row = 0; row < FMembershRow; ++row) {
                const qint32 id = FieldOfRow(row);
                const QString name = PersonalSG->item(row, 0)->text();
                qsizetype at = defs.IndexOfField(id, true);
                // A definition deleted meanwhile comes back by its name.
                if (at < 0) at = defs.AddField(name, 0);
                if (at < 0) continue;
                TPassEntryField* def = defs.Get(at);
                if (def->GetName() != name) def->SetName(name);
                const TPassEntryField* mine = FFields ? FFields->FindField(id) : nullptr;
                def->SetMasked(mine ? mine->Masked() : RowMasked(row) && id != PassFieldPassword);
                PersonalSG->item(row, 0)->setData(PassEdFieldRole, def->idField());
            }
        }
        if (FFieldsMoved)
            for (int row = 0; row < FMembershRow; ++row)
                if (TPassEntryField* def = defs.FindField(FieldOfRow(row))) def->SetIndex(row);
        defs.Store(true);
    });
    if (FFieldsChanged) {
        // Every enabled field takes its value again at its new position.
        for (qsizetype i = 0; i < defs.EnabledCount(); ++i) {
            const qint32 id = defs.Get(i)->idField();
            FPassEntry->SetFieldByIDHTML(id, before.value(id));
        }
        if (valueDropped) FPassEntry->SetLastChanged(TDateTime::Now());
    }
    UpdateRowMarkers();
    return valueDropped;
}

void TPassEditDialog::PlaceRowButtons() {
    // Right to left in the row's value cell: square picture buttons, and
    // the generate button as wide as its caption.
    const auto place = [this](QWidget* button, int row, int right, bool square) {
        if (row < 0 || row >= PersonalSG->rowCount()) {
            button->hide();
            return right;
        }
        const QRect cell = PersonalSG->visualRect(PersonalSG->model()->index(row, 1));
        const int h = std::max(8, cell.height() - 4);
        const int w = square ? h + 2 : std::max(button->sizeHint().width(), ScaleByDPI(89));
        if (right < 0) right = cell.right() - 2;
        button->setGeometry(right - w, cell.top() + 2, w, h);
        button->setVisible(cell.isValid() && PersonalSG->viewport()->rect().intersects(cell));
        return right - w - 2;
    };
    place(PassGenBtn, FPasswordRow, place(MaskBtn, FPasswordRow, -1, true), false);
    // The move and delete buttons at the end of the current row's name.
    const int current = PersonalSG->currentRow();
    if (current >= 0 && current < FMembershRow) {
        const QRect name = PersonalSG->visualRect(PersonalSG->model()->index(current, 0));
        const QSize size = FieldsBtnPan->sizeHint();
        FieldsBtnPan->setGeometry(name.right() - size.width(), name.top() + (name.height() - size.height()) / 2,
                                  size.width(), std::min(size.height(), name.height()));
        FieldsBtnPan->setVisible(!ReadOnlyCB->isChecked() && PersonalSG->viewport()->rect().intersects(name));
    } else {
        FieldsBtnPan->hide();
    }
    if (TPasswordsForm::MembershipDialog) place(MembershBtn, FMembershRow, -1, true);
    else MembershBtn->hide();
    // The icon panel at the right of the title's value, wider with the
    // icon box when the entry has an icon.
    if (FTitleRow >= 0 && FTitleRow < PersonalSG->rowCount()) {
        const QRect cell = PersonalSG->visualRect(PersonalSG->model()->index(FTitleRow, 1));
        const bool hasIcon = FIconIndex >= 0;
        const int w = ScaleByDPI(hasIcon ? 115 : 89);
        IconPB->setVisible(hasIcon);
        IconPnl->setGeometry(cell.right() - w - 6, cell.top() + 3, w, std::max(8, cell.height() - 6));
        IconPnl->setVisible(cell.isValid() && PersonalSG->viewport()->rect().intersects(cell));
    } else {
        IconPnl->hide();
    }
    PlaceEmbeddedEditors();
}

QString TPassEditDialog::LinkOfRow(int Row) const {
    if (Row < 0 || Row == FMembershRow || RowMasked(Row)) return {};
    const QString text = TagTextToPlain(CellValue(Row)).trimmed();
    if (text.isEmpty()) return {};
    // The URL row takes a bare host name too; an address without scheme is
    // opened over HTTPS.
    const bool strict = Row == FURLRow;
    if (!IsURL(text, strict) && !text.contains(u'@')) return {};
    return NormalizeURL(text, strict);
}

void TPassEditDialog::FieldsDblClick(int Row, int Column) {
    if (Row < 0) return;
    if (Column == 1) {
        const QString link = LinkOfRow(Row);
        if (link.isEmpty()) return;
        if (TPasswordsForm::OpenLinkHook) TPasswordsForm::OpenLinkHook(link);
        else OpenLink(link, QString(), true);
        return;
    }
    const QString value = TagTextToPlain(CellValue(Row));
    // Every masked row and the user name are secrets: hint and countdown.
    if (RowMasked(Row) || Row == FLoginRow) CopySecretToClipboard(value);
    else SetClipboardText(value, true);
}

// ---- Buttons ------------------------------------------------------------------------------

void TPassEditDialog::PassGenBtnClick() {
    const QString generated = ShowPassGenDialog(this, false);
    if (generated.isEmpty() || FPasswordRow < 0) return;
    SetCellValue(FPasswordRow, generated);
    // The user may have used the new password already: it counts as a change.
    FModified = true;
    ButtonStates();
}

void TPassEditDialog::MaskBtnClick() {
    Settings::Passwords::ShowPassword = !Settings::Passwords::ShowPassword;
    SetPassMaskPicture(MaskBtn, Settings::Passwords::ShowPassword);
    PersonalSG->viewport()->update();
    // An open in-place editor follows at once.
    for (QLineEdit* edit : PersonalSG->findChildren<QLineEdit*>(QStringLiteral("PassEdit")))
        edit->setEchoMode(Settings::Passwords::ShowPassword ? QLineEdit::Normal : QLineEdit::Password);
}

void TPassEditDialog::MembershBtnClick() {
    if (!TPasswordsForm::MembershipDialog || !FPassEntry) return;
    if (!FPassEntry->GetIsStored() && FidGroup != 0 &&
        FDB->ReadFieldAsInt64(QStringLiteral("select idContact from Assignees where idContact=:P0"), FidPassEntry) == -1) {
        // The dialog shows the group the new entry is made in.
        InsertMemberRow();
        FMemberInserted = true;
    }
    if (!TPasswordsForm::MembershipDialog(this, FidPassEntry)) return;
    FPassEntry->UpdateGroupNames();
    SetCellValue(FMembershRow, FPassEntry->GetGroupNames());
    FModified = true;
}

void TPassEditDialog::InsertMemberRow() {
    AddGroupMembers(*FDB, FidGroup, {FidPassEntry});
}

void TPassEditDialog::StatusCBChange(int Index) {
    if (FStatusFilling || Index < 0) return;
    const int status = StatusCB->itemData(Index).toInt();
    if (status == 3) {
        qint64 mask = qint64(FPassEntry->Access());
        if (SelectUsers(this, mask)) {
            quint64 read = 0, write = 0;
            FDB->GetNewItemAccess(read, write);
            FDB->SetNewItemAccess(quint64(mask), write);
            FPassEntry->SetAccess(quint64(mask));
            FModified = true;
        }
        FillStatusItems();
        return;
    }
    if (status == 2) {
        quint64 read = 0, write = 0;
        FDB->GetNewItemAccess(read, write);
        FPassEntry->SetAccess(read);
    }
    FModified = true;
}

void TPassEditDialog::ReadOnlyRule() {
    const bool network = FPassEntry->GetNetworkReadOnly();
    ReadOnlyCB->setEnabled(!network);
    const bool readOnly = (ReadOnlyCB->isChecked() && !FDB->NetworkDB()) || network;
    DeleteBtn->setEnabled(!readOnly && FPassEntry->GetIsStored());
    StatusCB->setEnabled(!readOnly);
    MembershBtn->setEnabled(!readOnly);
    PassGenBtn->setEnabled(!readOnly);
    NotesMem->setReadOnly(readOnly);
    PickIconBtn->setEnabled(!readOnly && FURLRow >= 0);
    for (TTagEditFrame* frame : {FTitleEditor.data(), FLoginEditor.data()})
        if (frame) frame->RichViewEdit()->setReadOnly(ReadOnlyCB->isChecked());
    if (!FFilling && FPassEntry) {
        AttachmFilesFrame1->Load(*FDB, FPassEntry->idItem(), readOnly, false);
        AttachmFilesFrame2->Load(*FDB, FPassEntry->idItem(), readOnly, false);
        if (LinksFrame1) LinksFrame1->SetPanelReadOnly(readOnly);
    }
    UpdateTags();
    PersonalSG->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                         : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    ButtonStates();
}

void TPassEditDialog::DeleteBtnClick(bool Shift) {
    if (!FPassEntry) return;
    if (FDeleted) {
        RestorePassEntries(*FDB, QString::number(FPassEntry->idItem()));
    } else {
        FPassEntry->SetStatusReadOnly(ReadOnlyCB->isChecked());
        FPassEntries->DeleteItem(FPassEntry, !Shift, false);
        FPassEntry = nullptr;
    }
    FModalResult = mrOk;
    FCloseQueryOff = true;
    CloseWindow();
}

// ---- Storing --------------------------------------------------------------------------------

bool TPassEditDialog::Store() {
    if (!FPassEntry) return false;
    if (NotesFrame->GetText().toUtf8().size() > PassEdMaxNotesBytes &&
        ShowMessageBoxOwned(this, GetLangStr(628), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // The open editors write their text back first.
    CommitOpenEditors();
    PendingIconCheck();
    // A fetch under way: its icon is part of what is stored.
    if (FetchIconTimer->isActive()) {
        // Other windows stay responsive meanwhile; a window of its own is
        // out of the user's way until the icon is there.
        const bool hidden = !FModal && isVisible();
        if (hidden) hide();
        QEventLoop wait;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &wait, [this, &wait] {
            if (!FetchIconTimer->isActive()) wait.quit();
        });
        poll.start(20);
        wait.exec();
        if (hidden) show();
    }
    if (!FPassEntry) return false;
    const bool wasStored = FPassEntry->GetIsStored();
    const bool newInGroup = FidGroup != 0 && !wasStored;
    StoreFieldDefinitions();
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        if (row == FMembershRow) continue;
        const qint32 id = FieldOfRow(row);
        if (id == 801) FPassEntry->SetFieldByIDHTML(id, CellValue(row));
        else FPassEntry->SetFieldByID(id, CellValue(row));
    }
    FPassEntry->SetNotesHTML(NotesMem->document()->isEmpty() ? QString() : NotesFrame->GetText());
    const int status = StatusCB->currentData().toInt();
    if (status >= 0 && status < 2) {
        FPassEntry->SetStatus(TItemStatus(status));
        if (FDB->NetworkDB())
            FDB->SetNewItemAccess(FPassEntry->Access(), ReadOnlyCB->isChecked() ? 0 : FPassEntry->WriteAccess());
    }
    FPassEntry->SetStatusReadOnly(ReadOnlyCB->isChecked());
    FPassEntry->SetIconIndex(FIconIndex);
    if (!wasStored)
        if (IMainWindow* main = PassEdMainForm()) main->SetJustCreatedItemID(FPassEntry->idItem());
    // The entry, its member row and the group's stamp in one transaction:
    // a refused step leaves none of them, and the entry is written again
    // by the next OK.
    FDB->CheckAICall();
    try {
        TWriteTransaction write(*FDB);
        FPassEntry->Store(true);
        if (newInGroup) {
            if (FDB->ReadFieldAsInt64(QStringLiteral("select idContact from Assignees where idContact=:P0"),
                                      FidPassEntry) == -1)
                InsertMemberRow();
            TouchItem(*FDB, FidGroup, true);
        }
        write.Commit();
    } catch (...) {
        FPassEntry->SetModified(true);
        FPassEntry->SetIsStored(wasStored);
        throw;
    }
    FPassEntry->UpdateBackLinks();
    FMemberInserted = false;
    LastSavedItemLink = FPassEntry->GetLink();
    if (!wasStored) TPasswordsForm::OfferDataPassword(FPassEntry->idItem());
    FModified = FURLModified = FFieldsChanged = FFieldsMoved = false;
    return true;
}

void TPassEditDialog::OKBtnClick() {
    if (!OKBtn->isEnabled()) return;
    // The notes question answered No keeps the window open, modal or not.
    if (!Store()) {
        FNeedNew = false;
        return;
    }
    FModalResult = mrOk;
    FCloseQueryOff = true;
    CloseWindow();
}

bool TPassEditDialog::FormCloseQuery() {
    if (FCloseQueryOff || FModalResult == mrNo || FModalResult == mrOk) return true;
    if (!FModified && !FFieldsChanged && !FFieldsMoved) return true;
    const int answer = ShowMessageBoxOwned(this, GetLangStr(191), GetLangStr(82), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
        if (!Store()) return false;
        FModalResult = mrOk;
    }
    return true;
}

void TPassEditDialog::CloseWindow() {
    FClosing = true;
    close();
}

void TPassEditDialog::closeEvent(QCloseEvent* Event) {
    if (!FormCloseQuery()) {
        FClosing = false;
        Event->ignore();
        return;
    }
    FClosing = true;
    Event->accept();
    TAppWindowForm::closeEvent(Event);
}

void TPassEditDialog::keyPressEvent(QKeyEvent* Event) {
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && (Event->modifiers() & Qt::ControlModifier)) {
        OKBtnClick();
        return;
    }
    if (Event->key() == Qt::Key_F7 && Event->modifiers() == Qt::NoModifier) {
        SpellCheckNotes();
        return;
    }
    if (Event->key() == Qt::Key_P && Event->modifiers() == Qt::ControlModifier) {
        QuickPrintExecute();
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        // Esc asks like the close box.
        FModalResult = mrCancel;
        close();
        return;
    }
    TAppWindowForm::keyPressEvent(Event);
}

bool TPassEditDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == PersonalSG && (Event->type() == QEvent::Resize || Event->type() == QEvent::Paint ||
                                  Event->type() == QEvent::LayoutRequest))
        PlaceRowButtons();
    if (Watched == PersonalSG && Event->type() == QEvent::FocusOut) PendingIconCheck();
    if (Watched == PersonalSG->viewport() &&
        (Event->type() == QEvent::MouseMove || Event->type() == QEvent::MouseButtonRelease) &&
        GridMouseEvent(static_cast<QMouseEvent*>(Event)))
        return true;
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        const bool backTab = key->key() == Qt::Key_Backtab;
        if ((tab || backTab) && DialogKey(qobject_cast<QWidget*>(Watched), backTab)) return true;
        // The embedded editors' own keys move between rows.
        for (TTagEditFrame* frame : {FTitleEditor.data(), FLoginEditor.data()}) {
            if (!frame || Watched != frame->RichViewEdit()) continue;
            if (frame->PopListForm() && frame->PopListForm()->isVisible()) break;
            const int row = PersonalSG->currentRow();
            const int last = PersonalSG->rowCount() - 1;
            switch (key->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                case Qt::Key_Down:
                    if (key->modifiers() & Qt::ControlModifier) break;
                    if (row < last) GoToRow(row + 1);
                    return true;
                case Qt::Key_Up:
                    if (FTitleRow >= 0 && row == FTitleRow + 1 && PickIconBtn->isVisible() && PickIconBtn->isEnabled()) {
                        QCoreApplication::processEvents();
                        PickIconBtn->setFocus(Qt::BacktabFocusReason);
                    } else if (row > 0) {
                        GoToRow(row - 1);
                    } else {
                        PersonalSG->setFocus(Qt::OtherFocusReason);
                    }
                    return true;
                case Qt::Key_PageUp: GoToRow(0); return true;
                case Qt::Key_PageDown: GoToRow(last); return true;
                default: break;
            }
        }
        if (Watched == NotesMem && key->key() == Qt::Key_Up && key->modifiers() == Qt::NoModifier &&
            NotesMem->textCursor().blockNumber() == 0 && NotesMem->textCursor().block().layout() &&
            NotesMem->textCursor().block().layout()->lineForTextPosition(NotesMem->textCursor().positionInBlock())
                    .lineNumber() == 0) {
            // Up on the first line: back into the grid, one row up.
            GoToRow(PersonalSG->rowCount() - 2);
            return true;
        }
        if (Watched == PersonalSG && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            // Enter: the next row, on the last one the notes.
            const int row = PersonalSG->currentRow();
            if (row >= PersonalSG->rowCount() - 1) NotesMem->setFocus();
            else GoToRow(row + 1);
            return true;
        }
    }
    if (Event->type() == QEvent::Wheel)
        for (TTagEditFrame* frame : {FTitleEditor.data(), FLoginEditor.data()})
            if (frame && Watched == frame->RichViewEdit()->viewport()) {
                // The wheel over a row's editor moves one row.
                const int delta = static_cast<QWheelEvent*>(Event)->angleDelta().y();
                if (delta != 0) GoToRow(PersonalSG->currentRow() + (delta < 0 ? 1 : -1));
                return true;
            }
    return TAppWindowForm::eventFilter(Watched, Event);
}

void TPassEditDialog::FormDestroy() {
    // A running fetch is left to end alone: its result reaches nobody.
    if (FFetchIconThread) FFetchIconThread->Detach();
    FFetchIconThread = nullptr;
    FetchIconTimer->stop();
    if (FFetchStatusShown) HideStatus();
    FFetchStatusShown = false;
    if (IMainWindow* main = PassEdMainForm()) main->DeleteItemWindow(this);
    if (FPassEntries) {
        Settings::Layout::PassEditMaximized = isMaximized();
        Settings::Layout::PassEditGridHeight = PersonalSG->height();
    }
    if (LinksFrame1) LinksFrame1->DonePanel();
    // A new entry opened in a group and never stored leaves no member row.
    if (FDB && FMemberInserted && FidPassEntry != 0 && !(FPassEntry && FPassEntry->GetIsStored()))
        RemoveGroupMemberships(*FDB, FidPassEntry);
    const bool needNew = FNeedNew && !FModal;
    const qint64 group = FidGroup;
    TUndoStack* undo = FUndoStack;
    FPassEntry = nullptr;
    FPassEntries.reset();
    if (needNew) QMetaObject::invokeMethod(qApp, [group, undo] { EditPassEntry(0, group, undo, false, nullptr); },
                                           Qt::QueuedConnection);
}

int TPassEditDialog::ExecModal() {
    FModal = true;
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    FormShow();
    ShowAndWaitUntilHidden(*this);
    return FModalResult;
}

// ---- Entry points -------------------------------------------------------------------------

void EditPassEntry(qint64 idItem, qint64 idGroup, TUndoStack* UndoStack, bool Deleted, TNoteIconList* PassIcons) {
    if (idItem != 0)
        if (IMainWindow* main = PassEdMainForm())
            if (QWidget* open = main->FindItemWindow(idItem)) {
                if (open->isMinimized()) open->showNormal();
                open->raise();
                open->activateWindow();
                return;
            }
    auto* dialog = new TPassEditDialog;
    dialog->FidPassEntry = idItem;
    dialog->FidGroup = idGroup;
    dialog->FDeleted = Deleted;
    dialog->FUndoStack = UndoStack;
    dialog->FPassIcons = PassIcons;
    try {
        dialog->FormShow();
    } catch (...) {
        delete dialog;
        throw;
    }
    dialog->Show();
}

bool EditPassEntryModal(qint64 idItem, bool Deleted, bool History, TNoteIconList* PassIcons) {
    TPassEditDialog dialog;
    dialog.FidPassEntry = idItem;
    dialog.FDeleted = Deleted;
    dialog.FHistory = History;
    dialog.FPassIcons = PassIcons;
    return dialog.ExecModal() == mrOk;
}

void InstallPassEntryEditor() {
    TItemEditor editor;
    editor.Edit = [](TEditRequest& Request) {
        EditPassEntry(Request.idItem, Request.idGroup, Request.UndoStack, Request.Deleted, nullptr);
    };
    editor.EditModal = [](TEditRequest& Request) {
        return EditPassEntryModal(Request.idItem, Request.Deleted, false, nullptr);
    };
    RegisterItemEditor(itPassEntry, editor);
    TPasswordsForm::OnOpenEntry = [](TPasswordsForm& Form, TPassEntry* Entry, bool New) {
        TPassGroup* group = New ? Form.GetFocusedGroup() : nullptr;
        EditPassEntry(Entry && !New ? Entry->idItem() : 0, group ? group->idItem() : 0,
                      TPasswordsForm::PassUndoStack.get(), false, Form.FGroupIcons.get());
    };
}
