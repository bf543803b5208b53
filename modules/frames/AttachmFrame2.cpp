/*
 * Shows the attachments of one parent item as a strip of tiles, a whole number of rows high, and
 * carries out adding, opening, saving, deleting, sorting and dragging. Both loads note the parent,
 * call Prepare for helpers, sizes and drop targets, and end in UpdateAttachments, which throws the
 * tiles away, builds new ones and has ArrangeTiles place them. A tile knows its attachment by list
 * position, so a change of the list must be followed by a rebuild. Drop events pass through the
 * composer or text targets first when these are set, and dropped files end in AddFiles. Done
 * releases the helpers and also runs from the destructor.
 */
#include "modules/frames/AttachmFrame2.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/ItemOperations.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/TempFiles.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkStates.h"
#include "core/utils/ShellServices.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/web/WebFunctions.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmentCommon.h"
#include "modules/frames/AttachmentOpen.h"
#include "modules/frames/AttachmentSave.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RichEditFrame.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/widgets/Dropper.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace {

// The strip's margins inside AllFilesPan (pixels, not scaled).
constexpr int AttFr2MarginLeft = 8;
constexpr int AttFr2MarginTop = 4;
constexpr int AttFr2MarginRight = 8;
constexpr int AttFr2MarginBottom = 5;
// Added on top of the rows wherever the frame height is computed, so the bar does not eat into the
// first row.
constexpr int AttFr2SplitterHeight = 3;

// The light theme has a fixed pale blue; a dark theme takes the palette's button colour, since
// that blue would glare there.
QColor AttFr2HoverColor() {
    if (IsDarkTheme()) return QApplication::palette().color(QPalette::Button);
    return QColor(231, 244, 252);
}

// A plain child widget does not paint its Window colour unless auto-fill is on. The panel owns its
// palette from here on and no longer follows the theme by itself, so UpdateColors has to set it
// again.
void AttFr2SetBack(QWidget* Panel, const QColor& Color) {
    QPalette p = Panel->palette();
    p.setColor(QPalette::Window, Color);
    Panel->setPalette(p);
    Panel->setAutoFillBackground(true);
}

QColor AttFr2WindowColor() {
    return QApplication::palette().color(QPalette::Base);
}

QString AttFr2FileNamePart(const QString& Name) {
    return AttachmentBaseName(Name);
}

// Directly in the temporary folder (attachments dragged from another item).
bool AttFr2DirectlyInTemp(const QString& FileName) {
    // Without a temporary folder no file counts as lying in it, and AddFiles then asks its
    // question as usual.
    if (TempDir.isEmpty()) return false;
    // Compares the file's own folder, not a prefix: with /tmp/v as the folder, /tmp/v/a.txt
    // matches and /tmp/v/sub/a.txt does not.
    return QDir::cleanPath(QFileInfo(FileName).absolutePath()) == QDir::cleanPath(QFileInfo(TempDir).absoluteFilePath());
}

} // namespace

// Run before a stored parent's attachments are changed, so pending edits of the active form are
// written first. Callers test it, so it may be replaced or emptied.
std::function<void()> TAttachmFrame2::FSaveActiveModule = [] {
    if (auto* main = ShellMainWindow())
        if (main->ActiveForm()) main->ActiveForm()->SaveData();
};
// While empty, Prepare makes an ordinary TDropper.
std::function<std::unique_ptr<TDropper>(QObject*)> TAttachmFrame2::FNewDropper;
// While empty, a click on the manager button does nothing.
std::function<void(qint64)> TAttachmFrame2::FShowAttachmentManager;

// --- Factory -----------------------------------------------------------------------------------

namespace {

// What the note editor holds: the panel stays a child of its parent widget,
// so the holder deletes it only while it still exists.
class TAttachmFrame2View : public IAttachmentView {
public:
    explicit TAttachmFrame2View(QWidget* Parent) : FPanel(new TAttachmFrame2(Parent)) {}
    ~TAttachmFrame2View() override { delete FPanel.data(); }
    QWidget* Widget() override { return FPanel; }
    qint64 NoteTabID() const override { return FPanel ? FPanel->NoteTabID() : 0; }
    void SetNoteTabID(qint64 ID) override {
        if (FPanel) FPanel->SetNoteTabID(ID);
    }
    void SetRichEdFrame(IRichEditFrame* Frame) override {
        if (FPanel) FPanel->SetRichEdFrame(Frame);
    }
    void AddBtnClick() override {
        if (FPanel) FPanel->AddBtnClick();
    }
    void AddFiles(const QStringList& Files, int ForceLink) override {
        // Focus is passed as true, so the window comes to the front even when the user cancels the
        // question.
        if (FPanel) FPanel->AddFiles(Files, ForceLink, true);
    }
    void LanguageChanged() override {
        if (FPanel) FPanel->LanguageChanged();
    }
    void Done() override {
        if (FPanel) FPanel->Done();
    }

private:
    // Turns null by itself when the parent widget deletes the panel first; hence the tests above,
    // and a destructor that then deletes nothing.
    QPointer<TAttachmFrame2> FPanel;
};

} // namespace

void TAttachmFrame2::InstallFactory() {
    // Whichever of the two views' factories comes first, the list frame's
    // keeps the files page and the view below the editor is this panel.
    SetAttachmentTilesViewFactory([](QWidget* Parent, bool) -> std::unique_ptr<IAttachmentView> {
        return std::make_unique<TAttachmFrame2View>(Parent);
    });
    // The earlier hook is captured by value before the hook is overwritten. Reading it inside the
    // lambda instead would find the lambda itself and recurse without end.
    TAttachmentViewFactory previous = AttachmentViewFactoryHook();
    AttachmentViewFactoryHook() = [previous](QWidget* Parent, bool FilesFrame) -> std::unique_ptr<IAttachmentView> {
        if (!FilesFrame) return std::make_unique<TAttachmFrame2View>(Parent);
        if (previous) return previous(Parent, true);
        // With no earlier factory the files page still gets a view object, so the caller need not
        // handle null.
        return std::make_unique<TEmptyAttachmentView>(Parent);
    };
}

// --- Tiles and buttons -------------------------------------------------------------------------

TAttTile::TAttTile(QWidget* Parent) : QFrame(Parent) {
    setFrameShape(QFrame::NoFrame);
    AttFr2SetBack(this, AttFr2WindowColor());
}

TAttButton::TAttButton(QWidget* Parent) : QFrame(Parent) {
    setFrameShape(QFrame::NoFrame);
    setCursor(Qt::PointingHandCursor);
}

void TAttButton::mouseReleaseEvent(QMouseEvent* Event) {
    // The click counts on release and inside the button, so a press can be called off by moving
    // away before letting go.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && isEnabled() && OnClick)
        OnClick();
}

TAttSplitter::TAttSplitter(QWidget* Parent) : QWidget(Parent) {
    setCursor(Qt::SizeVerCursor);
    setFixedHeight(AttFr2SplitterHeight);
}

void TAttSplitter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AttFr2WindowColor());
    p.setPen(palette().color(QPalette::Shadow));
    // The bar is 3 pixels high: the line lies on its top edge or in the middle row.
    const int y = LineAtTop ? 0 : 1;
    p.drawLine(0, y, width(), y);
}

void TAttSplitter::mousePressEvent(QMouseEvent* Event) {
    // Measured on the screen and not in the widget, because the bar itself may move while the
    // strip changes height under the drag.
    FStartY = int(Event->globalPosition().y());
}

void TAttSplitter::mouseMoveEvent(QMouseEvent* Event) {
    if (!(Event->buttons() & Qt::LeftButton)) return;
    const int y = int(Event->globalPosition().y());
    if (OnMoved && y != FStartY) {
        OnMoved(y - FStartY);
        FStartY = y;
    }
}

// --- Creation ----------------------------------------------------------------------------------

TAttachmFrame2::TAttachmFrame2(QWidget* Owner) : QFrame(Owner) {
    setProperty(AttachmentFrameProperty, true);
    SetTranslatesItself(this);
    FDragDropTargets = std::make_unique<TAttachmentsDropTargets>(*this);
    Splitter = new TAttSplitter(this);
    Splitter->OnMoved = [this](int Delta) { SplitterMoved(Delta); };
    FilesSB = new QScrollArea(this);
    FilesSB->setFrameShape(QFrame::NoFrame);
    // LayoutPass sizes the inner panel itself; a resizable widget would be stretched to the
    // viewport and undo that.
    FilesSB->setWidgetResizable(false);
    FilesSB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Off until ArrangeTiles finds that the rows do not fit; LayoutPass reads this policy to know
    // whether the bar takes width.
    FilesSB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because the scroll area takes ownership in setWidget.
    AllFilesPan = new QWidget;
    AttFr2SetBack(AllFilesPan, AttFr2WindowColor());
    FilesSB->setWidget(AllFilesPan);
    FilesPan = new QWidget(AllFilesPan);

    AddBtn = new TAttButton(FilesPan);
    AddIMG = new QLabel(AddBtn);
    AddIMG->setAlignment(Qt::AlignCenter);
    AddIMG->setPixmap(QApplication::style()->standardIcon(QStyle::SP_FileDialogNewFolder).pixmap(16, 16));
    AttachFilesLab = new QLabel(AddBtn);
    AddBtn->OnClick = [this] { AddBtnClick(); };
    SaveBtn = new TAttButton(FilesPan);
    SaveLab = new QLabel(SaveBtn);
    SaveBtn->OnClick = [this] { SaveBtnClick(); };
    AttManBtn = new TAttButton(FilesPan);
    AttManLab = new QLabel(AttManBtn);
    AttManBtn->OnClick = [this] { AttManBtnClick(); };
    HideBtn = new QToolButton(FilesPan);
    HideBtn->setAutoRaise(true);
    HideBtn->setFixedSize(20, 20);
    // The main window's list-view button image when it is there.
    TImageList* buttons = MainImageList(TMainImageList::ButtonsIL);
    // The count is tested first, since image 45 exists only in a list of at least 46.
    HideBtn->setIcon(buttons && buttons->Count() > 45 ? buttons->Icon(45)
                                                       : QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    connect(HideBtn, &QToolButton::clicked, this, [this] { HideBtnClick(); });
    for (QWidget* w : {static_cast<QWidget*>(AddBtn), static_cast<QWidget*>(AddIMG), static_cast<QWidget*>(AttachFilesLab),
                       static_cast<QWidget*>(SaveBtn), static_cast<QWidget*>(SaveLab), static_cast<QWidget*>(AttManBtn),
                       static_cast<QWidget*>(AttManLab)})
        w->installEventFilter(this);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(FilesSB->viewport()), AllFilesPan, FilesPan})
        w->installEventFilter(this);

    // The commands read FMenuTag when they are chosen, not now: PrepareMenu puts the clicked
    // tile's list position there each time the menu opens.
    FilesPM = new QMenu(this);
    OpenMI = FilesPM->addAction(QString(), this, [this] { OpenAttachmentAt(FMenuTag); });
    SaveAsMI = FilesPM->addAction(QString(), this, [this] { SaveAsAttachment(FMenuTag); });
    AddMI = FilesPM->addAction(QString(), this, [this] { AddBtnClick(); });
    AddMI->setShortcut(QKeySequence(Qt::Key_Insert));
    DeleteMI = FilesPM->addAction(QString(), this, [this] { DeleteExecute(FMenuTag); });
    SortMI = FilesPM->addMenu(QString());
    SortNameMI = SortMI->addAction(QString(), this, [this] { SortBy(0); });
    SortDateMI = SortMI->addAction(QString(), this, [this] { SortBy(1); });
    SortSizeMI = SortMI->addAction(QString(), this, [this] { SortBy(2); });
    // An action group is exclusive by default, so UpdateAttachments checks the current sort and
    // the other two clear themselves.
    auto* sortGroup = new QActionGroup(SortMI);
    for (QAction* a : {SortNameMI, SortDateMI, SortSizeMI}) {
        a->setCheckable(true);
        sortGroup->addAction(a);
    }
    ShowPDFMI = FilesPM->addMenu(QString());
    // The menu is opened without waiting, so the highlight it held on its tile is taken back here.
    // FMenuTag stays as it is, because the chosen command still reads it.
    connect(FilesPM, &QMenu::aboutToHide, this, [this] {
        FMenuPopped = false;
        for (TAttTile* t : FTiles) AttFr2SetBack(t, AttFr2WindowColor());
    });
    // Must follow the creation of the controls and menu items, as it writes into them. It also
    // runs UpdateAttachments, which builds no tiles while there is no database.
    LanguageChanged();
    hide();
}

TAttachmFrame2::~TAttachmFrame2() {
    Done();
}

void TAttachmFrame2::LanguageChanged() {
    AttachFilesLab->setText(GetLangStr(2322));
    AttManLab->setText(GetLangStr(7200));
    HideBtn->setToolTip(GetLangStr(12318));
    HideBtn->setAccessibleName(GetLangStr(2318));
    OpenMI->setText(GetLangStr(45));
    SaveAsMI->setText(GetLangStr(104));
    AddMI->setText(GetLangStr(46));
    DeleteMI->setText(GetLangStr(34));
    SortMI->setTitle(GetLangStr(2310));
    SortNameMI->setText(GetLangStr(405));
    SortDateMI->setText(GetLangStr(2505));
    SortSizeMI->setText(GetLangStr(6005));
    ShowPDFMI->setTitle(GetLangStr(8913));
    // The save caption depends on the number of attachments and is chosen there, and the buttons
    // must be measured again for the new texts.
    UpdateAttachments();
}

// May run more than once, as the destructor calls it again. FDB is kept, so GetAttachments called
// afterwards makes a new list with parent id 0 instead of returning null.
void TAttachmFrame2::Done() {
    FTextDropTarget = nullptr;
    RevokeDragDropTargets();
    ClearTiles();
    FAttachments.reset();
    FDropper.reset();
    FView.reset();
    FLinks.reset();
    FLinkLabels.clear();
    FParent = nullptr;
}

// --- Loading -----------------------------------------------------------------------------------

void TAttachmFrame2::Load(TDB& DB, qint64 idParent, bool ReadOnly, bool DisableAdd) {
    FDB = &DB;
    // Cleared so that GetAttachments falls back to the frame's own list and not that of an item
    // shown before.
    FParent = nullptr;
    FidParent = idParent;
    // Parent id 0 means there is nothing to attach to, so the view becomes read-only whatever the
    // caller asked for.
    FReadOnly = ReadOnly || idParent == 0;
    FDisableAdd = DisableAdd;
    // Needs FDB, FidParent, FParent and FReadOnly as set above: storing, height and drop targets
    // are decided from them.
    Prepare();
    if (idParent > 0) {
        TAttachmentList& list = *GetAttachments();
        list.SetidParent(idParent);
        // Just positive ids are read from the database. For 0 and negative ids a list left from an
        // earlier load is emptied, so the old parent's attachments do not show under the new one.
        list.Load(false);
    } else if (FAttachments) {
        FAttachments->Clear();
    }
    UpdateAttachments();
}

void TAttachmFrame2::Load(TVexaItem& Parent, bool ReadOnly, bool DisableAdd) {
    FDB = &Parent.DB();
    FidParent = Parent.idItem();
    // Kept as a plain pointer: the item must outlive its use here, until Done or another load
    // replaces it.
    FParent = &Parent;
    FReadOnly = ReadOnly;
    FDisableAdd = DisableAdd;
    Prepare();
    TAttachmentList& list = Parent.GetAttachments();
    // A list that already holds something is left alone, so attachments added in memory survive a
    // second load; an item not yet stored has no rows to read.
    if (list.Count() == 0 && Parent.GetIsStored()) list.Load(false);
    UpdateAttachments();
}

TAttachmentList* TAttachmFrame2::GetAttachments() {
    // With a loaded item its own list is used, so changes made here are seen by the item's other
    // users. Otherwise the frame's list is made on first need; the result is null before the first
    // load.
    if (FParent) return &FParent->GetAttachments();
    if (!FAttachments && FDB) FAttachments = std::make_unique<TAttachmentList>(*FDB, 0);
    return FAttachments.get();
}

QString TAttachmFrame2::GetAttachmentNames() {
    QStringList names;
    if (TAttachmentList* list = GetAttachments())
        for (qsizetype i = 0; i < list->Count(); ++i) names << list->Get(i)->FileName();
    // Comma text with strict delimiters: quoted where a name holds a comma or quote.
    QStringList quoted;
    // A name a,b.txt becomes "a,b.txt" in quotes, and a quote within a name is doubled. AddFiles
    // with a string reads this form back.
    for (const QString& n : names)
        quoted << ((n.contains(u',') || n.contains(u'"')) ? u'"' + QString(n).replace(u'"', QStringLiteral("\"\"")) + u'"' : n);
    return quoted.join(u',');
}

int TAttachmFrame2::Module() const {
    // An id that names no item (files on disk, a mass mail) counts as a contact's.
    return FidParent > 0 ? AttachmentModuleIndexOfParent(FidParent) : AttachmentModuleIndex(itContact);
}

bool TAttachmFrame2::IsMessageParent() const {
    return FidParent > 0 && ItemTypeOfID(FidParent) == itMessage;
}

bool TAttachmFrame2::IsInlineMailPart(const TAttachment& Attachment) const {
    // A message part with a content id is left out of the tiles, as the message body shows it.
    // With a note tab set the content id instead names the tab, so nothing is held back.
    return IsMessageParent() && !Attachment.CID.isEmpty() && FNoteTabID == 0;
}

// Runs at each load. View, dropper and link states are made once and kept, while storing, fonts,
// sizes and drop targets are worked out anew for the parent.
void TAttachmFrame2::Prepare() {
    if (!FView) FView = std::make_unique<TAttachmentView>(*FDB, 12);
    if (!FDropper) {
        FDropper = FNewDropper ? FNewDropper(this) : std::make_unique<TDropper>(this);
        // Doubles as the mark of a drag that started in this panel: DragOver and DropFiles refuse
        // files while it is set, so a tile cannot be dropped on its own strip.
        FDropper->Enabled = false;
        FDropper->OnDropUp = [this](QStringList& Files) { DropperDropUp(Files); };
        FDropper->OnEndDrag = [this] { DropperEndDrag(); };
    }
    if (!FLinks) {
        FLinks = std::make_unique<TAttachmentLinkStates>();
        FLinks->OnRepaint = [this] { PaintLinkLabels(); };
    }
    // False for an item not yet stored, for files on disk (id -1) and for a template message.
    // Added files then stay in memory, no transaction is opened and OnDataChange tells the owner.
    FStoreInDB = (!FParent || FParent->GetIsStored()) && FidParent != -1 &&
                 !(IsMessageParent() && IsTemplateMessage(*FDB, FidParent));

    QFont font = this->font();
    if (font.family() == QStringLiteral("Segoe UI")) font.setFamily(QStringLiteral("Segoe UI Semibold"));
    for (QLabel* l : {AttachFilesLab, AttManLab, SaveLab}) l->setFont(font);
    UpdateColors();
    // Text height plus 10 pixels, so a font 16 high gives rows of 26. The buttons, the tiles and
    // the frame height follow from it, so it must be set before SetPanelHeight.
    FRowHeight = QFontMetrics(font).height() + 10;
    for (QWidget* b : {static_cast<QWidget*>(AddBtn), static_cast<QWidget*>(SaveBtn), static_cast<QWidget*>(AttManBtn)})
        b->setFixedHeight(FRowHeight);
    Splitter->LineAtTop = FidParent == -1;
    SetPanelHeight();
    RegisterDragDropTargets();
}

void TAttachmFrame2::SetPanelHeight() {
    int rows = 1;
    if (FidParent != -1) {
        const int module = Module();
        // The settings array is used for modules 0 to 7; others stay at one row. The stored number
        // is clamped because a settings value may lie outside 1 to 5.
        if (module >= 0 && module < 8) rows = std::clamp(Settings::Layout::AttRowsCount[module].Get(), 1, 5);
    }
    // With rows of 26 and a setting of 2 this is 3 + 52 + 4 + 5 = 64. SplitterMoved uses the same
    // sum, and the two must stay alike.
    setFixedHeight(AttFr2SplitterHeight + rows * FRowHeight + AttFr2MarginTop + AttFr2MarginBottom);
}

// A loaded item gets its new change date in memory; a stored parent known by id alone is touched
// in the database. An unstored parent without an item is left unmarked.
void TAttachmFrame2::TouchParent() {
    if (FParent)
        FParent->SetLastChanged(TDateTime::Now());
    else if (FStoreInDB && FidParent > 0)
        TouchItem(*FDB, FidParent, false);
}

// --- Tiles -------------------------------------------------------------------------------------

void TAttachmFrame2::ClearTiles() {
    // The tiles go at once and not through deleteLater. A handler of a tile or its remove button
    // must therefore not get here while it runs, which is why DeleteExecute posts its rebuild.
    for (TAttTile* t : FTiles) delete t;
    FTiles.clear();
}

void TAttachmFrame2::UpdateAttachments() {
    // Link states and label pairs are emptied before the tiles, so an answer about a link finds no
    // label of a tile that is going.
    if (FLinks) FLinks->Clear();
    FLinkLabels.clear();
    TAttachmentList* list = FDB ? GetAttachments() : nullptr;
    if (FView && list) {
        FView->Load(0);
        const qint32 sort = FView->SortField();
        if (sort != 0) {
            // SortBy stores 1201 plus the menu position, so 1202 gives 1, the date entry. The sign
            // is dropped for the check mark, and a value outside the three leaves the marks as
            // they are.
            const int item = std::abs(sort) - 1201;
            QAction* items[] = {SortNameMI, SortDateMI, SortSizeMI};
            if (item >= 0 && item < 3) items[item]->setChecked(true);
        }
        // Sorting comes before the tiles are built, because each tile keeps the list position it
        // finds then.
        FView->Sort(*list);
    }
    const bool listMode = AttachmentListMode(Module());
    // With a note tab any attachment counts; otherwise the list's own count of real attachments
    // decides, so a parent without any shows no empty strip.
    const bool hasContent = list && (FNoteTabID != 0 ? list->Count() > 0 : list->RealAttachmentsCount() > 0);
    // In list mode the other view shows the attachments and this strip hides, except for negative
    // ids, which are shown here in either mode.
    const bool visible = list && hasContent && (FidParent < 0 || !listMode);
    setVisible(visible);

    AddBtn->setVisible(!FDisableAdd);
    AddMI->setVisible(!FDisableAdd);
    for (QWidget* w : {static_cast<QWidget*>(AddBtn), static_cast<QWidget*>(AddIMG), static_cast<QWidget*>(AttachFilesLab)})
        w->setEnabled(!FReadOnly);
    AddMI->setEnabled(!FReadOnly);
    // The manager needs a stored parent. It and the save button are not shown together, since one
    // needs adding enabled and the other needs it disabled; LayoutButtons gives both the same
    // place.
    AttManBtn->setVisible(!FDisableAdd && FStoreInDB);
    AttManBtn->setEnabled(!FReadOnly);
    AttManLab->setEnabled(!FReadOnly);
    SaveBtn->setVisible(FDisableAdd);

    // Comes before the return, so a hidden strip keeps no tiles of an earlier list.
    ClearTiles();
    if (!visible) return;

    int noCID = 0;
    for (qsizetype i = 0; i < list->Count(); ++i)
        if (list->Get(i)->CID.isEmpty()) ++noCID;
    // The wording for a single file is used when exactly one attachment has no content id, or when
    // a note tab holds just one; otherwise the wording for several.
    SaveLab->setText(GetLangStr(noCID == 1 || (FNoteTabID != 0 && list->Count() == 1) ? 103 : 59));

    for (qsizetype k = 0; k < list->Count(); ++k) {
        TAttachment& a = *list->Get(k);
        if (IsInlineMailPart(a)) continue;
        // The position in the whole list is passed on, skipped parts included. With three
        // attachments and the second one inline, the tiles carry 0 and 2, and
        // GetAttachments()->Get works on them directly.
        BuildTile(int(k), a);
    }
    ArrangeTiles();
}

// Lays the tile out at full width and adds up two widths beside it, one with the whole name and
// one with the shortened name. At 100% scaling, a name of 120 pixels shortened to 78, no size and
// a remove button give MaxWidth 26 + 120 + 5 + 18 = 169 and MinWidth 26 + 78 + 5 + 18 = 127.
void TAttachmFrame2::BuildTile(int Index, TAttachment& Attachment) {
    const int iconSize = ScaleByDPI(16);
    const int I = iconSize + ScaleByDPI(10);
    auto* tile = new TAttTile(FilesPan);
    tile->Index = Index;
    tile->setFixedHeight(FRowHeight);
    FTiles.push_back(tile);

    tile->Icon = new QLabel(tile);
    tile->Icon->setPixmap(FileShellPixmap(Attachment.FileName(), iconSize));
    tile->Icon->setGeometry(ScaleByDPI(6), FRowHeight / 2 - ScaleByDPI(8), iconSize, iconSize);

    const bool onDisk = FidParent == -1;
    const QString name = onDisk ? AttFr2FileNamePart(Attachment.FileName()) : Attachment.FileName();
    tile->FullName = name;
    tile->NameLab = new QLabel(name, tile);
    // Keeps a file name that looks like markup from being rendered as rich text.
    tile->NameLab->setTextFormat(Qt::PlainText);
    const QFontMetrics fm(tile->NameLab->font());
    const int fullW = fm.horizontalAdvance(name);
    // The narrowest form aims at 80 scaled pixels for the name; a name that fits already keeps its
    // full width.
    const int shortW = fm.horizontalAdvance(EllipsizeFileName(name, fm, ScaleByDPI(80)));
    int max = I + fullW;
    int min = I + shortW;
    tile->NameLab->setGeometry(I, 0, fullW, FRowHeight);

    if (Attachment.IsLink()) {
        tile->IsLinkTile = true;
        // File and label are remembered together, so that PaintLinkLabels can recolour the label
        // when a link check answers after the tile was built.
        FLinkLabels.emplace_back(Attachment.FileName(), tile->NameLab);
        if (FLinks && FLinks->Missing(Attachment.FileName())) {
            QPalette p = tile->NameLab->palette();
            p.setColor(QPalette::WindowText, Qt::red);
            tile->NameLab->setPalette(p);
        }
    }
    // -1 stands for no size label, so an empty file still shows its size of 0. A linked file is
    // looked up on disk just in the files-on-disk mode; other links show no size and cost no file
    // access here.
    qint64 size = -1;
    if (!Attachment.IsLink()) size = Attachment.GetSize();
    else if (onDisk && QFileInfo(Attachment.FileName()).isFile()) size = FileSizeOf(Attachment.FileName());
    if (size >= 0) {
        tile->SizeLab = new QLabel(SizeToText(size, 0), tile);
        QPalette p = tile->SizeLab->palette();
        p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
        tile->SizeLab->setPalette(p);
        const int sw = tile->SizeLab->fontMetrics().horizontalAdvance(tile->SizeLab->text());
        tile->SizeLab->setGeometry(max + ScaleByDPI(3), 0, sw, FRowHeight);
        max += sw + ScaleByDPI(6);
        min += sw + ScaleByDPI(6);
    }
    max += ScaleByDPI(5);
    min += ScaleByDPI(5);
    if (!FReadOnly) {
        tile->RemoveBtn = new QToolButton(tile);
        tile->RemoveBtn->setAutoRaise(true);
        const int bw = ScaleByDPI(12);
        tile->RemoveBtn->setGeometry(max, FRowHeight / 2 - ScaleByDPI(6), bw, bw);
        tile->RemoveBtn->setText(QStringLiteral("×"));
        SetTag(tile->RemoveBtn, Index);
        // The position is captured by value and holds until the list changes, so the tiles must be
        // rebuilt after each removal or sort.
        connect(tile->RemoveBtn, &QToolButton::clicked, this, [this, Index] { DeleteExecute(Index); });
        tile->RemoveBtn->installEventFilter(this);
        max += bw + ScaleByDPI(6);
        min += bw + ScaleByDPI(6);
    }
    tile->MaxWidth = max;
    // The shortened name can come out wider than the full one, as the dots may need more room than
    // the letters they replace. Without this MinWidth could exceed MaxWidth.
    tile->MinWidth = std::min(min, max);
    tile->resize(max, FRowHeight);
    // Everything but the name: 169 - 120 = 49 in the example above. RefitTile subtracts it from a
    // new tile width to find the room for the name.
    tile->FixedPart = max - fullW;
    for (QWidget* part : {static_cast<QWidget*>(tile), static_cast<QWidget*>(tile->Icon), static_cast<QWidget*>(tile->NameLab),
                          static_cast<QWidget*>(tile->SizeLab)})
        if (part) part->installEventFilter(this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    tile->show();
}

// Cuts from the middle and keeps the extension. quarterly-report.pdf first becomes
// quarte...-report.pdf; then letters next to the dots go one by one, from the tail while it is at
// least as long as the head, else from the head, until the text fits.
QString TAttachmFrame2::EllipsizeFileName(const QString& Name, const QFontMetrics& Metrics, int MaxWidth) {
    const qsizetype dot = Name.lastIndexOf(u'.');
    const qsizetype sep = std::max(Name.lastIndexOf(u'/'), Name.lastIndexOf(u'\\'));
    // The dot must come after the last separator, so a folder name with a dot, as in /a.b/file,
    // gives no extension.
    const QString ext = dot > sep && dot >= 0 ? Name.mid(dot) : QString();
    const QString base = Name.left(Name.size() - ext.size());
    const qsizetype L = base.size();
    // A base name of up to five letters is returned whole, even when it is wider than MaxWidth:
    // three dots would save next to nothing.
    if (L <= 5) return Name;
    QString tail = base.mid(L - L / 2 + 1);
    QString head = base.left(L - tail.size() - 3);
    if (Metrics.horizontalAdvance(Name) <= MaxWidth) return Name;
    QString result = head + QStringLiteral("...") + tail + ext;
    while (Metrics.horizontalAdvance(result) > MaxWidth) {
        // Stops with one letter on each side of the dots, so the result can still be wider than
        // MaxWidth; the loop would otherwise not end for a long extension.
        if (tail.size() <= 1 && head.size() < 2) break;
        if (tail.size() < head.size())
            head.chop(1);
        else
            tail.remove(0, 1);
        result = head + QStringLiteral("...") + tail + ext;
    }
    return result;
}

void TAttachmFrame2::RefitTile(TAttTile& Tile) {
    // One pixel more than the measured room: a tile of 169 with a FixedPart of 49 gives 121 for a
    // name of 120. The extra pixel is taken off again when the size label is moved.
    const int labelW = Tile.width() - Tile.FixedPart + 1;
    if (Tile.NameLab->width() != labelW) Tile.NameLab->resize(std::max(0, labelW), Tile.NameLab->height());
    int x = Tile.NameLab->x() + Tile.NameLab->width();
    if (Tile.SizeLab) Tile.SizeLab->move(x + ScaleByDPI(3) - 1, 0);
    if (Tile.RemoveBtn) Tile.RemoveBtn->move(Tile.width() - Tile.RemoveBtn->width() - ScaleByDPI(6), Tile.RemoveBtn->y());
    // Shortened from FullName and not from the shown text, so letters come back when the tile
    // grows again.
    Tile.NameLab->setText(EllipsizeFileName(Tile.FullName, QFontMetrics(Tile.NameLab->font()), Tile.NameLab->width()));
}

void TAttachmFrame2::LayoutButtons() {
    const int panW = FilesPan->width();
    // Placed first, since the manager and save buttons are set against its left edge below.
    HideBtn->move(panW - HideBtn->width(), (FRowHeight - HideBtn->height()) / 2);
    const int imgW = 26;
    AddIMG->setGeometry(0, 0, imgW, FRowHeight);
    const int addLabW = AttachFilesLab->fontMetrics().horizontalAdvance(AttachFilesLab->text());
    AttachFilesLab->setGeometry(imgW, 0, addLabW, FRowHeight);
    AddBtn->setGeometry(0, 0, imgW + addLabW + ScaleByDPI(8), FRowHeight);
    for (auto [btn, lab] : {std::pair<TAttButton*, QLabel*>{AttManBtn, AttManLab}, {SaveBtn, SaveLab}}) {
        const int w = lab->fontMetrics().horizontalAdvance(lab->text());
        lab->setGeometry(8, 0, w, FRowHeight);
        // 8 pixels before the caption and 6 after it.
        const int bw = w + 8 + 6;
        btn->setGeometry(HideBtn->x() - bw, 0, bw, FRowHeight);
    }
}

// Fills rows from the left with tiles at their smallest width, then stretches each finished row
// into its free space. It returns the height the inner panel needs, from which ArrangeTiles
// decides about the scroll bar.
int TAttachmFrame2::LayoutPass() {
    // From the frame's own size: a hidden frame gets no layout of its scroll area.
    const bool bar = FilesSB->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    const int viewW = std::max(0, width() - (bar ? FilesSB->verticalScrollBar()->sizeHint().width() : 0));
    FilesPan->setGeometry(AttFr2MarginLeft, AttFr2MarginTop, std::max(0, viewW - AttFr2MarginLeft - AttFr2MarginRight),
                          std::max(FRowHeight, FilesPan->height()));
    LayoutButtons();
    FRowCount = 1;
    // isVisibleTo asks whether the button would show with the frame; isVisible would be false for
    // each button while the frame itself is hidden, and the first row would start too far left.
    int x = AddBtn->isVisibleTo(this) ? AddBtn->width() : 0;
    const int n = int(FTiles.size());
    int rowStart = 0;
    // The first row ends at the leftmost of the buttons on its right side; later rows have the
    // full width.
    auto rowRight = [&] {
        if (FRowCount > 1) return FilesPan->width();
        if (SaveBtn->isVisibleTo(this)) return SaveBtn->x();
        if (AttManBtn->isVisibleTo(this)) return AttManBtn->x();
        return HideBtn->x();
    };
    // Runs one step past the last tile: the null tile there closes the last row, which would
    // otherwise stay unstretched.
    for (int i = 0; i <= n; ++i) {
        TAttTile* tile = i < n ? FTiles[size_t(i)] : nullptr;
        // Takes back the stretching of an earlier pass, so a narrowed strip is filled from the
        // smallest widths again.
        if (tile) tile->resize(tile->MinWidth, FRowHeight);
        const int right = rowRight();
        if (!tile || x + tile->width() > right) {
            // A row is justified only when it holds tiles; a tile too wide
            // even for an empty row stays on that row.
            const bool placed = i > rowStart;
            if (placed) {
                const int last = i - 1;
                // The row's tiles abut first, so the share of the free space
                // is measured from where the row really ends.
                for (int j = rowStart + 1; j <= last; ++j) {
                    TAttTile* prev = FTiles[size_t(j - 1)];
                    FTiles[size_t(j)]->move(prev->x() + prev->width(), FTiles[size_t(j)]->y());
                }
                TAttTile* lastTile = FTiles[size_t(last)];
                // Three tiles of 127 in a row that ends at 400 leave 400 - 381 = 19, so each gets
                // 6 and the remaining pixel stays free. A negative rest counts as 0.
                const int extra = std::max(0, right - lastTile->x() - lastTile->width()) / (last - rowStart + 1);
                for (int j = rowStart; j <= last; ++j) {
                    TAttTile* t = FTiles[size_t(j)];
                    if (j > rowStart) {
                        TAttTile* prev = FTiles[size_t(j - 1)];
                        // The tile before has just grown, so this one moves to its new right edge
                        // before being stretched itself.
                        t->move(prev->x() + prev->width(), t->y());
                    }
                    // A tile does not grow beyond its full name; short names therefore leave free
                    // space at the end of the row.
                    t->resize(std::clamp(t->width() + extra, t->MinWidth, std::max(t->MinWidth, t->MaxWidth)), FRowHeight);
                    RefitTile(*t);
                }
            }
            // When the buttons leave the first row too narrow even for the first tile, that row
            // stays without tiles and the tile starts the second one.
            if (tile && (placed || FRowCount == 1)) {
                x = 0;
                ++FRowCount;
                rowStart = i;
            }
        }
        if (tile) {
            tile->move(x, (FRowCount - 1) * FRowHeight);
            // Neighbours share one pixel while the row is being filled; closing the row sets them
            // edge to edge.
            x += tile->width() - 1;
        }
    }
    const int contentH = FRowCount * FRowHeight;
    FilesPan->resize(FilesPan->width(), contentH);
    AllFilesPan->resize(viewW, contentH + AttFr2MarginTop + AttFr2MarginBottom);
    return AllFilesPan->height();
}

void TAttachmFrame2::ArrangeTiles() {
    Splitter->setGeometry(0, 0, width(), AttFr2SplitterHeight);
    FilesSB->setGeometry(0, AttFr2SplitterHeight, width(), height() - AttFr2SplitterHeight);
    // Switched off before measuring, because LayoutPass subtracts the bar's width as soon as the
    // policy is on. Otherwise a strip that had the bar once would be measured too narrow.
    FilesSB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int needed = LayoutPass();
    if (FilesSB->height() < needed) {
        // The bar takes width from the strip: lay out once more.
        FilesSB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        FilesSB->verticalScrollBar()->setSingleStep(FRowHeight);
        // The returned height is not needed: with less width the rows cannot become fewer, so the
        // bar stays.
        LayoutPass();
    }
}

void TAttachmFrame2::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    ArrangeTiles();
}

int TAttachmFrame2::SnappedRows(int NewHeight, int RowHeight) {
    // The row height may still be unset before the first load; this avoids the division by zero.
    if (RowHeight <= 0) return 1;
    // With rows of 26, a height of 70 is 2.69 rows and becomes 3. Exactly half goes to the even
    // number in the default rounding mode, so 65, or 2.5 rows, becomes 2.
    const double rows = std::nearbyint(double(NewHeight) / double(RowHeight));
    return std::clamp(int(rows), 1, 5);
}

void TAttachmFrame2::SplitterMoved(int Delta) {
    // Dragging the bar up makes the strip taller.
    const int panelH = height() - AttFr2SplitterHeight - Delta;
    // Starting from 64 with rows of 26, a Delta of -26 gives 64 - 3 + 26 = 87, less the margins
    // 78, and so 3 rows.
    const int rows = SnappedRows(panelH - AttFr2MarginTop - AttFr2MarginBottom, FRowHeight);
    const int module = Module();
    // Remembered per module, so SetPanelHeight gives the next parent of that kind the same number
    // of rows.
    if (module >= 0 && module < 8) Settings::Layout::AttRowsCount[module] = rows;
    setFixedHeight(AttFr2SplitterHeight + rows * FRowHeight + AttFr2MarginTop + AttFr2MarginBottom);
}

// --- Adding ------------------------------------------------------------------------------------

void TAttachmFrame2::AddBtnClick() {
    if (FReadOnly || FDisableAdd || !FDB) return;
    TFileQuestion question;
    question.Owner = window();
    if (!IsMessageParent()) question.FileName = GetLangStr(2325);
    QStringList files;
    // -1 leaves the choice between copy and link open, so AddFiles may ask the user.
    if (Dialogs().OpenFiles(question, files)) AddFiles(files, -1, true);
}

void TAttachmFrame2::AddFiles(const QString& Files, bool Focus) {
    // An empty string with Focus still goes on: no file is added, but the window is brought to the
    // front.
    if (Files.isEmpty() && !Focus) return;
    // Comma text with strict delimiters: only commas separate, quotes group.
    QStringList list;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < Files.size(); ++i) {
        const QChar c = Files[i];
        if (c == u'"') {
            // Two quotes inside a quoted part stand for one quote of the name; a single one opens
            // or closes the quoting. Thus "a,b.txt",c.txt yields the two names a,b.txt and c.txt.
            if (quoted && i + 1 < Files.size() && Files[i + 1] == u'"') {
                cur += u'"';
                ++i;
            } else
                quoted = !quoted;
        } else if (c == u',' && !quoted) {
            list << cur;
            cur.clear();
        } else
            cur += c;
    }
    if (!cur.isEmpty() || !list.isEmpty()) list << cur;
    // Empty pieces, as from two commas in a row, name no file and are dropped.
    list.removeAll(QString());
    AddFiles(list, -1, Focus);
}

void TAttachmFrame2::AddFileCopy(TAttachmentList& List, const QString& FileName) {
    const QString part = AttFr2FileNamePart(FileName);
    // A file whose name and size match an attachment already listed is skipped silently, so adding
    // the same file twice leaves one copy.
    if (List.IndexOfAttachment(part, qint32(FileSizeOf(FileName))) >= 0) return;
    TAttachment* a = List.AddNew();
    // Ties the attachment to the note tab: tab 57 gives cid:57. The PDF menu writes the same form
    // when it moves an attachment to another page.
    if (FNoteTabID != 0) a->CID = QStringLiteral("cid:") + QString::number(FNoteTabID);
    try {
        if (FStoreInDB)
            a->StoreFromFile(FileName);
        else
            a->LoadDataFromFile(FileName);
    } catch (...) {
        // Nothing half-added: the attachment goes again, stored row and all.
        const qsizetype at = List.IndexOfItem(a->idAttachment);
        if (at >= 0) List.Delete(at, false);
        throw;
    }
}

// Decides between links and copies, adds the files and refreshes the tiles. An exception is held
// back until the parent is touched and the view matches the list, and then passed on to the
// caller.
void TAttachmFrame2::AddFiles(const QStringList& Files, int ForceLink, bool Focus) {
    std::exception_ptr failure;
    if (!Files.isEmpty() && FDB) {
        // Files on disk (id -1) are listed as links in any case; ForceLink is not looked at for
        // them.
        bool link = FidParent == -1;
        bool allTemp = true;
        for (const QString& f : Files)
            if (!AttFr2DirectlyInTemp(f)) allTemp = false;
        bool cancelled = false;
        // No question for messages, or when all files lie directly in the temporary folder: those
        // are copied, as a link would point to a file that may soon be deleted. One file from
        // elsewhere brings the question back.
        if (ForceLink == -1 && FidParent != -1 && !IsMessageParent() && !allTemp) {
            // 0 is a copy and 1 a link. The last answer is offered again and is stored anew once
            // the user confirms.
            int choice = Settings::Options::AddAttachmentByDefault ? 0 : 1;
            if (!AskAttachLinkOrCopy(window(), choice))
                cancelled = true;
            else {
                link = choice == 1;
                Settings::Options::AddAttachmentByDefault = choice == 0;
            }
        }
        if (!cancelled) {
            if (FStoreInDB && FSaveActiveModule) FSaveActiveModule();
            // A forced choice wins over the rules above: 0 copies, a positive value links, and -1
            // leaves link as it was decided.
            if (ForceLink >= 0 && FidParent != -1) link = ForceLink > 0;
            TAttachmentList& list = *GetAttachments();
            try {
                if (link) {
                    // The number of entries before the batch. On an error everything from there on
                    // is removed from the end, so the list in memory matches the database after
                    // the rollback.
                    const qsizetype before = list.Count();
                    std::optional<TWriteTransaction> tr;
                    // Opened for a stored parent only; otherwise the links live in memory and
                    // there is nothing to commit.
                    if (FStoreInDB) tr.emplace(*FDB);
                    try {
                        for (const QString& name : Files) {
                            TAttachment* a = list.AddNew();
                            if (FNoteTabID != 0) a->CID = QStringLiteral("cid:") + QString::number(FNoteTabID);
                            a->SetFileName(name);
                            if (FStoreInDB) a->Store(true);
                        }
                        if (tr) tr->Commit();
                    } catch (...) {
                        // The batch is one transaction: none of its links stay.
                        if (tr) tr->Rollback();
                        while (list.Count() > before) list.Delete(list.Count() - 1, false);
                        throw;
                    }
                } else {
                    ShowStatus(GetLangStr(2305), QString(), false);
                    // Hides the status text when the block is left, also when a file throws
                    // halfway.
                    struct THide {
                        ~THide() { HideStatus(); }
                    } hideStatus;
                    for (const QString& name : Files) {
                        const QFileInfo info(name);
                        // Unlike the links, copies are not one batch: when a file fails, the
                        // copies before it stay and the files after it are not tried.
                        if (info.isFile()) {
                            AddFileCopy(list, name);
                        } else if (info.isDir()) {
                            // Just the files directly in the folder are taken, in name order; its
                            // subfolders are not entered.
                            const QFileInfoList found = QDir(name).entryInfoList(QDir::Files, QDir::Name);
                            for (const QFileInfo& f : found) AddFileCopy(list, f.filePath());
                        }
                    }
                }
            } catch (...) {
                failure = std::current_exception();
            }
            // Told even after a failure, since some copies may have been added before it.
            if (OnDataChange && !FStoreInDB) OnDataChange();
            TouchParent();
        }
    }
    // Reached after a cancel and after a failure too, so the tiles match whatever the list holds
    // now.
    UpdateAttachments();
    if (Focus) BringWindowToFront(window());
    if (failure) std::rethrow_exception(failure);
}

// --- Removing, opening, saving -----------------------------------------------------------------

void TAttachmFrame2::DeleteExecute(int Index) {
    TAttachmentList* list = GetAttachments();
    if (!list || Index < 0 || Index >= list->Count() || FReadOnly) return;
    // Files on disk are merely taken off the list, so no question is asked for them.
    // FDeleteNotConfirm skips the question after OpenAttachment has asked for the removal.
    if (!FDeleteNotConfirm && FidParent != -1) {
        const int answer = ShowMessageBox(GetLangStr(IsMessageParent() ? 2309 : 2303), GetLangStr(82),
                                          MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) {
            FDeleteNotConfirm = false;
            return;
        }
    }
    if (FStoreInDB && FSaveActiveModule) FSaveActiveModule();
    // Deletes by id, read from the position just now, because saving the form above comes in
    // between and the position is checked before it.
    list->DeleteItem(list->Get(Index)->idAttachment, false);
    // One of the two is told, not both: OnDataChange stands in when no OnDelete is set.
    if (OnDelete)
        OnDelete();
    else if (OnDataChange)
        OnDataChange();
    TouchParent();
    // The tiles name list positions, which the removal has shifted: they are
    // rebuilt at once, after the button's click has finished, also when the
    // database's change event will rebuild them again later.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(AttachmentsRebuildEventType)));
    if (RichEdFrame) RichEdFrame->ReloadCurrentTab();
    FDeleteNotConfirm = false;
}

void TAttachmFrame2::OpenAttachmentAt(int Index) {
    TAttachmentList* list = GetAttachments();
    if (!list || Index < 0 || Index >= list->Count()) return;
    try {
        OpenAttachment(*list->Get(Index), FReadOnly, window());
    } catch (const EVexaError& e) {
        // The message text serves as a signal here: remove asks for the attachment to be deleted,
        // dontremove ends the matter silently, and other texts go to the log.
        if (e.Message() == QStringLiteral("remove")) {
            FDeleteNotConfirm = true;
            DeleteExecute(Index);
            // Needed although DeleteExecute clears it too: that method returns early for a
            // read-only view and leaves the flag set, and the next delete would then go through
            // without a question.
            FDeleteNotConfirm = false;
        } else if (e.Message() != QStringLiteral("dontremove")) {
            AddLog(QStringLiteral("Attachment not opened: ") + e.Message());
        }
    } catch (const std::exception& e) {
        AddLog(QStringLiteral("Attachment not opened: ") + QString::fromUtf8(e.what()));
    }
}

void TAttachmFrame2::SaveAsAttachment(int Index) {
    TAttachmentList* list = GetAttachments();
    if (!list || Index < 0 || Index >= list->Count()) return;
    SaveAttachmentAs(*list->Get(Index), false, window());
}

void TAttachmFrame2::SaveBtnClick() {
    TAttachmentList* list = GetAttachments();
    if (!list) return;
    // Only what holds data can be written, and two of one name must not
    // overwrite each other: the folder save gives each a name of its own.
    QList<TAttachment*> saveable;
    for (qsizetype i = 0; i < list->Count(); ++i) {
        TAttachment* a = list->Get(i);
        if (!IsInlineMailPart(*a) && IsSaveable(*a)) saveable.push_back(a);
    }
    SaveAttachmentsToFolder(saveable, window(), false);
}

void TAttachmFrame2::SortBy(int Position) {
    if (!FView) return;
    FView->SetSortField(1201 + Position);
    // Must come before UpdateAttachments, which loads the view again and would bring back the old
    // sort field.
    FView->Store();
    UpdateAttachments();
}

void TAttachmFrame2::AttManBtnClick() {
    if (FShowAttachmentManager) FShowAttachmentManager(FidParent);
}

// Changes this module from tiles to the list view and hands the present attachments over to the
// frame that takes over.
void TAttachmFrame2::HideBtnClick() {
    SetAttachmentListMode(Module(), true);
    // The owning form: the frame's owner, or that one's when it is no form.
    QWidget* form = window();
    TAttachmentsFrame* list = SelectAttachmentsView(form, Module(), false);
    if (!list || list == this) return;
    TAttachmentList* own = GetAttachments();
    TAttachmentList* theirs = list->GetAttachments();
    // Two frames on one item share its list; clearing theirs would then empty the very list that
    // is to be copied. Separate lists are copied entry by entry, so attachments not yet stored
    // show in the other view as well.
    if (own && theirs && own != theirs) {
        theirs->Clear();
        for (qsizetype i = 0; i < own->Count(); ++i) {
            TAttachment* a = own->Get(i);
            TAttachment* b = theirs->AddNew();
            b->Assign(*a, true);
            // Parent id and change date are set after Assign, so the copies carry the values of
            // the originals whatever Assign does with them.
            b->idParent = a->idParent;
            b->LastChanged = a->LastChanged;
        }
    }
    list->UpdateAttachments();
    list->FrameWidget()->show();
}

QWidget* TAttachmFrame2::ViewSplitter() {
    return Splitter;
}

// --- Menu and hover ----------------------------------------------------------------------------

TAttTile* TAttachmFrame2::TileOf(QObject* Part) const {
    // Climbs from the part to the tile around it, so icon, name and size act like the tile itself.
    // Null in gives null out, which DropperDropUp relies on when the dragged tile is gone.
    for (QObject* o = Part; o; o = o->parent())
        if (auto* t = dynamic_cast<TAttTile*>(o)) return t;
    return nullptr;
}

void TAttachmFrame2::HoverPart(QWidget* Part, bool Enter) {
    QWidget* panel = Part;
    // Entering a label colours the tile or button that holds it, not the label alone.
    if (!dynamic_cast<TAttTile*>(panel) && !dynamic_cast<TAttButton*>(panel)) panel = Part->parentWidget();
    if (!panel || panel == FilesPan) return;
    // Leaving is ignored while the menu is open, so the tile it belongs to stays marked; closing
    // the menu resets the colours.
    if (Enter)
        AttFr2SetBack(panel, AttFr2HoverColor());
    else if (!FMenuPopped)
        AttFr2SetBack(panel, dynamic_cast<TAttTile*>(panel) ? AttFr2WindowColor() : palette().color(QPalette::Window));
}

void TAttachmFrame2::PrepareMenu(TAttTile* Tile) {
    ShowPDFMI->menuAction()->setVisible(false);
    ShowPDFMI->clear();
    if (!Tile) {
        for (QAction* a : {OpenMI, SaveAsMI, AddMI, DeleteMI}) a->setVisible(false);
        // Position -1 is refused by the open, save and delete methods, so a command without a tile
        // has no effect. On the empty strip just the sort menu is left.
        FMenuTag = -1;
        return;
    }
    TAttachmentList* list = GetAttachments();
    FMenuTag = Tile->Index;
    DeleteMI->setVisible(!FReadOnly);
    OpenMI->setVisible(true);
    SaveAsMI->setVisible(true);
    AddMI->setVisible(!FDisableAdd);
    TAttachment* a = list && Tile->Index < list->Count() ? list->Get(Tile->Index) : nullptr;
    SaveAsMI->setEnabled(a && IsSaveable(*a));
    // The page list needs a note tab, an editor that can show PDF files and a name ending in .pdf
    // in either case.
    if (a && isVisible() && RichEdFrame && FNoteTabID != 0 && RichEdFrame->PdfViewAvailable() &&
        a->FileName().endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        ShowPDFMI->menuAction()->setVisible(true);
        for (int i = 0; i < RichEdFrame->PageCount(); ++i) {
            const qint64 page = RichEdFrame->PageID(i);
            QAction* item = ShowPDFMI->addAction(RichEdFrame->PageTitle(i));
            item->setCheckable(true);
            item->setChecked(a->CID.contains(QString::number(page)));
            // The id is captured and not the position, because the list may be sorted or changed
            // before the entry is chosen.
            const qint64 id = a->idAttachment;
            // The state is taken while the menu is built: a checkable action toggles before it
            // reports the click, so asking it in the handler would give the opposite.
            connect(item, &QAction::triggered, this, [this, id, page, checked = item->isChecked()] {
                TAttachmentList* l = GetAttachments();
                TAttachment* at = l ? l->FindItem(id) : nullptr;
                if (!at || checked) return;
                at->CID = QStringLiteral("cid:") + QString::number(page);
                at->StoreFileName();
                if (RichEdFrame) RichEdFrame->ReloadCurrentTab();
            });
        }
    }
}

void TAttachmFrame2::PopupMenu(TAttTile* Tile, const QPoint& GlobalPos) {
    PrepareMenu(Tile);
    if (Tile) {
        // A tile partly scrolled out is brought into view first, so the user sees which attachment
        // the menu is for.
        FilesSB->ensureWidgetVisible(Tile);
        AttFr2SetBack(Tile, AttFr2HoverColor());
        FMenuPopped = true;
    }
    FilesPM->popup(GlobalPos);
}

// --- Dragging out ------------------------------------------------------------------------------

void TAttachmFrame2::TileStartDrag(TAttTile& Tile) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Called on each left press. With an interval of 500 ms, a press at 1000 may start a drag and
    // one at 1300 opens the attachment; the stored time then goes back to 0, so a third quick
    // press counts as a first one again.
    if (now - FLastClick > QApplication::doubleClickInterval()) {
        FLastClick = now;
        FDropControl = &Tile;
        if (FidParent != -1 && FDropper) {
            // Set before the drag begins, because the drop side reads it in RefusedMessageDrag;
            // DropperEndDrag sets it back to 0.
            DragSourceItemID = FidParent;
            FDropper->Enabled = true;
            FDropper->StartDrag(&Tile);
        }
    } else {
        FLastClick = 0;
        FMenuTag = Tile.Index;
        OpenAttachmentAt(Tile.Index);
    }
}

void TAttachmFrame2::DropperDropUp(QStringList& Files) {
    // The tile is found again from the control noted at the press, as a rebuild during the drag
    // may have removed it; then no file is offered.
    TAttTile* tile = TileOf(FDropControl.data());
    TAttachmentList* list = GetAttachments();
    if (!tile || !list || tile->Index >= list->Count()) return;
    TAttachment& a = *list->Get(tile->Index);
    QString path;
    if (a.IsLink()) {
        path = a.FileName();
    } else {
        // A stored attachment is written out at the moment of the drop, under a name valid for the
        // file system and not yet taken in the temporary folder. A link hands out the original
        // path.
        path = UniqueFileName(QDir(TempDir).filePath(ValidFileName(AttFr2FileNamePart(a.FileName()))));
        a.StoreToFile(path);
    }
    if (QFileInfo::exists(path)) Files << path;
    // Kept for DropperEndDrag, which marks the temporary copies among them for deletion. Linked
    // originals lie elsewhere and are left alone.
    FDropFiles = Files;
}

void TAttachmFrame2::DropperEndDrag() {
    DragSourceItemID = 0;
    if (FDropper) FDropper->Enabled = false;
    for (const QString& f : FDropFiles)
        if (IsInTempFolder(f)) AddTempFileToDelete(f);
    FDropFiles.clear();
}

// --- Drop targets ------------------------------------------------------------------------------

void TAttachmFrame2::RegisterDragDropTargets() {
    // Each load comes through here; the earlier registrations must go first, also when the new
    // parent is read-only and gets none.
    RevokeDragDropTargets();
    if (FReadOnly) return;
    FDragDropTargets->Register(this);
    if (FidParent != -1) {
        QWidget* owner = window();
        // In a window of its own the whole window takes drops. Otherwise, or with FNoDrops set,
        // the nearest tab widget around the strip does. Files on disk (id -1) keep to the strip
        // and the additional targets.
        if (dynamic_cast<TAppWindowForm*>(owner) && !FNoDrops) {
            FDragDropTargets->Register(owner);
        } else {
            for (QWidget* p = parentWidget(); p; p = p->parentWidget())
                if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
                    FDragDropTargets->Register(tabs);
                    break;
                }
        }
    }
    for (const QPointer<QWidget>& w : FAdditionalDropTargets)
        if (w) FDragDropTargets->Register(w);
}

void TAttachmFrame2::RevokeDragDropTargets() {
    if (FDragDropTargets) FDragDropTargets->RevokeAll();
}

QList<QWidget*> TAttachmFrame2::DragDropTargets() const {
    return FDragDropTargets->Registered();
}

bool TAttachmFrame2::RefusedMessageDrag() const {
    const qint64 source = DragSourceItemID;
    // Refuses a drag from one message into another, or into itself, while this is the current
    // message frame; drags from other programs have source id 0 and pass.
    return IsMessageParent() && source != 0 && ItemTypeOfID(source) == itMessage && IsCurrentMessageFrame(this);
}

void TAttachmFrame2::DragEnter(QDragEnterEvent* Event) {
    if (FComposerDrop) FComposerDrop->DragEnter(Event);
    if (RefusedMessageDrag()) {
        Event->ignore();
        return;
    }
    QStringList files;
    GetDroppedFiles(Event->mimeData(), files);
    // Remembered for the whole drag: DragOver, DragLeave and DropFiles use it to choose between
    // attaching files and passing text to the text target.
    FDragIsHDrop = !files.isEmpty();
    if (!FDragIsHDrop && FTextDropTarget) {
        FTextDropTarget->DragEnter(Event);
        return;
    }
    if (FDragIsHDrop) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    } else
        Event->ignore();
}

void TAttachmFrame2::DragOver(QDragMoveEvent* Event) {
    if (FComposerDrop) FComposerDrop->DragOver(Event);
    if (RefusedMessageDrag()) {
        Event->ignore();
        return;
    }
    if (!FDragIsHDrop && FTextDropTarget) {
        FTextDropTarget->DragOver(Event);
        return;
    }
    // A tile dropped back on its own panel is refused.
    if (FDragIsHDrop && !FReadOnly && !(FDropper && FDropper->Enabled)) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    } else
        Event->ignore();
}

void TAttachmFrame2::DragLeave(QDragLeaveEvent* Event) {
    if (FComposerDrop) FComposerDrop->DragLeave(Event);
    if (!FDragIsHDrop && FTextDropTarget) FTextDropTarget->DragLeave(Event);
}

void TAttachmFrame2::Drop(QDropEvent* Event) {
    // Nothing may leave a drop event: a file that cannot be read is told to
    // the user, and the drop ends there.
    try {
        DropFiles(Event);
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        AddLog(QStringLiteral("Drop not taken: ") + message);
        ShowErrorMessage(message);
    }
}

void TAttachmFrame2::DropFiles(QDropEvent* Event) {
    // A result of 0 means the composer has dealt with the drop, so the files must not be attached
    // a second time.
    if (FComposerDrop && FComposerDrop->Drop(Event) == 0) return;
    if (!FDragIsHDrop && FTextDropTarget) {
        FTextDropTarget->Drop(Event);
        return;
    }
    QStringList files;
    // Read again from the drop event, since on entering just the fact that there were files was
    // kept.
    GetDroppedFiles(Event->mimeData(), files);
    // The tests of DragOver are made once more, as the drop is where the change really happens.
    if (files.isEmpty() || FReadOnly || RefusedMessageDrag() || (FDropper && FDropper->Enabled)) {
        Event->ignore();
        return;
    }
    QWidget* top = window();
    // The drag often comes from another program, which still has the focus; a question raised by
    // AddFiles should appear over an active window.
    if (!top->isActiveWindow()) top->activateWindow();
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    AddFiles(files, -1, true);
}

// --- Events ------------------------------------------------------------------------------------

bool TAttachmFrame2::eventFilter(QObject* Watched, QEvent* Event) {
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (!widget) return QFrame::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::Enter:
        // The frame and its containers are filtered for the right click alone; colouring them
        // would light up the whole strip.
        if (widget != this && widget != FilesPan && widget != AllFilesPan && widget != FilesSB->viewport())
            HoverPart(widget, true);
        break;
    case QEvent::Leave:
        if (widget != this && widget != FilesPan && widget != AllFilesPan && widget != FilesSB->viewport())
            HoverPart(widget, false);
        break;
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a double click under this type, so it must reach TileStartDrag
    // too, which tells the two apart by time.
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(Event);
        TAttTile* tile = TileOf(widget);
        // The remove button lies inside the tile but keeps its own presses; taking them here would
        // start a drag and swallow its click.
        if (tile && !qobject_cast<QToolButton*>(widget)) {
            if (e->button() == Qt::LeftButton) {
                TileStartDrag(*tile);
                return true;
            }
            if (e->button() == Qt::RightButton) {
                PopupMenu(tile, e->globalPosition().toPoint());
                return true;
            }
        } else if (!tile && e->button() == Qt::RightButton &&
                   (widget == this || widget == FilesPan || widget == AllFilesPan || widget == FilesSB->viewport())) {
            PopupMenu(nullptr, e->globalPosition().toPoint());
            return true;
        }
        break;
    }
    default: break;
    }
    return QFrame::eventFilter(Watched, Event);
}

bool TAttachmFrame2::event(QEvent* Event) {
    const int type = int(Event->type());
    if (type == AttachmentsChangedEventType) {
        TAttachmentList* list = FDB ? GetAttachments() : nullptr;
        // Reloading is for a stored parent shown as tiles. An unstored one would lose the
        // attachments that exist just in memory.
        if (list && FStoreInDB && !AttachmentListMode(Module()) && FidParent > 0) {
            list->SetidParent(FidParent);
            list->Load(false);
            UpdateAttachments();
        }
        return true;
    }
    // Rebuilds from the list as it is, without reading the database, so it also serves parents
    // that are not stored.
    if (type == AttachmentsRebuildEventType) {
        UpdateAttachments();
        return true;
    }
    // The theme changed: the colours set when the panels were made are old.
    const bool recolour = FColoured && (Event->type() == QEvent::ApplicationPaletteChange ||
                                        Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange);
    const bool handled = QFrame::event(Event);
    // Follows the base class, so the new palette is in place when the colours are taken from it.
    if (recolour) UpdateColors();
    return handled;
}

void TAttachmFrame2::UpdateColors() {
    FColoured = true;
    // The link captions in a blue readable on the panel of either theme.
    const QColor link = IsDarkTheme() ? QColor(49, 157, 213) : QColor(0x1A, 0x6F, 0xA0);
    for (QLabel* l : {AttachFilesLab, AttManLab, SaveLab}) {
        if (!l) continue;
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, link);
        l->setPalette(p);
    }
    if (AllFilesPan) AttFr2SetBack(AllFilesPan, AttFr2WindowColor());
    // A button left by the pointer keeps the panel colour of then: it takes
    // its parent's again.
    for (QWidget* b : {static_cast<QWidget*>(AddBtn), static_cast<QWidget*>(SaveBtn), static_cast<QWidget*>(AttManBtn)})
        if (b && b->testAttribute(Qt::WA_SetPalette)) b->setPalette(QPalette());
    // With the menu open the marked tile keeps its colour; closing the menu repaints the tiles.
    if (!FMenuPopped)
        for (TAttTile* t : FTiles) AttFr2SetBack(t, AttFr2WindowColor());
}

void TAttachmFrame2::LinkChecked(qint32 ID, bool Missing, bool HostDown) {
    // Answers can arrive after Done has released the link states, or without an id; both are
    // dropped.
    if (!FLinks || ID == 0) return;
    FLinks->LinkChecked(ID, Missing, HostDown);
}

// Goes over the labels of linked files and sets each to red or back to the text colour of its
// tile, so a file that turns up again loses the red.
void TAttachmFrame2::PaintLinkLabels() {
    if (!FLinks) return;
    for (auto& [file, label] : FLinkLabels) {
        if (!label) continue;
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText,
                   FLinks->Missing(file) ? QColor(Qt::red) : label->parentWidget()->palette().color(QPalette::WindowText));
        label->setPalette(p);
    }
}

bool TAttachmFrame2::LinkPaintedMissing(const QString& FileName) const {
    // Reads the colour actually set on the first matching label, not the link state. A file
    // without a label gives false.
    for (const auto& [file, label] : FLinkLabels)
        if (file == FileName && label) return label->palette().color(QPalette::WindowText) == QColor(Qt::red);
    return false;
}
