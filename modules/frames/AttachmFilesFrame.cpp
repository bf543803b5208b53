/*
 * Shows the attachments of one parent item in a list or icon view and in a table, and lets the
 * user open, save, add, delete, sort and drag them. A load sets the parent and its list, then
 * UpdateAttachments sorts the list into FRows and fills both models; the cells carry their
 * position in FRows, which turns a selection back into attachments. New files are stored at once
 * when FStoreInDB is set, otherwise a callback tells the owner. FRows holds plain pointers into
 * the list, so a rebuild has to follow a deletion.
 */
#include "modules/frames/AttachmFilesFrame.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/ItemOperations.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/VexaItem.h"
#include "core/platform/FormatText.h"
#include "core/platform/ManualResetEvent.h"
#include "core/platform/PointerButtons.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/TempFiles.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UserPrompts.h"
#include "core/web/WebFunctions.h"
#include "modules/frames/AttachmentCommon.h"
#include "modules/frames/AttachmentOpen.h"
#include "modules/frames/AttachmentSave.h"
#include "modules/frames/DropForm.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/RichEditFrame.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/forms/RBDlg.h"
#include "ui/foundation/widgets/Dropper.h"

#include <QAction>
#include <QMouseEvent>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// The role under which a cell keeps its index into FRows. Selected and RepaintMissing read it to
// get from a cell to its attachment.
constexpr int AttFilesRowRole = Qt::UserRole + 1;
constexpr int AttFilesLargeIcon = 32;
constexpr int AttFilesSmallIcon = 16;

// A function-local static is built on first use, so hooks can be set before a frame exists and
// regardless of the order in which other statics are initialised.
TAttachmFilesHooks& AttFilesHookStore() {
    static TAttachmFilesHooks hooks;
    return hooks;
}

QString AttFilesText(int id) {
    return GetLangStr(id);
}

// The modes are 0 for the list, 1 for large icons and 2 for the table. A stored value outside that
// range, such as 7, is read as 1.
int AttFilesIconView() {
    const int mode = Settings::Options::AttachmIconView.Get();
    return mode < 0 || mode > 2 ? 1 : mode;
}

QStringList AttFilesChooseDefault(QWidget* Owner, const QString& FileName) {
    return QFileDialog::getOpenFileNames(Owner, QString(), FileName);
}

// Returns 0 for copies, 1 for links and -1 when the user cancels. A confirmed choice becomes the
// preselected entry of the next question, while a cancelled one returns before the setting is
// written.
int AttFilesAskCopies(QWidget* Owner) {
    QStringList items = GetLangStr(2324).split(u'\r', Qt::SkipEmptyParts);
    // The chosen index is read as copies or links, so two entries are required. A language text
    // with fewer parts is replaced by the English pair.
    if (items.size() < 2) items = QStringList{QStringLiteral("Copies"), QStringLiteral("Links")};
    int index = Settings::Options::AddAttachmentByDefault ? 0 : 1;
    if (!ExecuteRadioDialog(Owner, GetLangStr(2322), GetLangStr(2323), QString(), items, index)) return -1;
    Settings::Options::AddAttachmentByDefault = index == 0;
    return index;
}

// Only files directly in the folder count: with TempDir /tmp/x/ the file /tmp/x/a.txt matches and
// /tmp/x/sub/a.txt does not. absolutePath has no closing slash, which is why one has to be added
// on one side or cleaned away on the other.
bool AttFilesInTempFolder(const QString& File) {
    if (TempDir.isEmpty()) return false;
    return QFileInfo(File).absolutePath() + u'/' == QFileInfo(TempDir).absoluteFilePath() ||
           QFileInfo(File).absolutePath() == QDir::cleanPath(QFileInfo(TempDir).absoluteFilePath());
}

// Stored data gets its size behind its name.
QString AttFilesCaption(TAttachment& Attachment) {
    // A link into the temporary folder is captioned like stored data, with its size. Other links
    // show their bare path.
    if (Attachment.IsLink() && !IsInTempFolder(Attachment.FileName())) return Attachment.FileName();
    return Attachment.FileName() + QStringLiteral(" (") + SizeToText(Attachment.GetSize(), 0) + u')';
}

} // namespace

void SetAttachmFilesHooks(TAttachmFilesHooks Hooks) {
    AttFilesHookStore() = std::move(Hooks);
}

// Hands out a reference to the store itself, so a single hook can be replaced without touching the
// others.
TAttachmFilesHooks& AttachmFilesHooks() {
    return AttFilesHookStore();
}

// Builds both views, their models, the actions and the menus once. Later calls change only
// contents, texts, states and visibility, so the other methods can use these pointers without
// checking them.
TAttachmFilesFrame::TAttachmFilesFrame(QWidget* Owner) : QWidget(Owner), FDragDropTargets(*this) {
    setObjectName(QStringLiteral("AttachmFilesFrame"));
    SetTranslatesItself(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setIconSize(QSize(16, 16));
    layout->addWidget(ToolBar);

    FListModel = new QStandardItemModel(this);
    ListView = new QListView(this);
    ListView->setModel(FListModel);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Focus events reach the view itself, but mouse events reach its viewport, so eventFilter has
    // to be installed on both. The table below needs the same pair.
    ListView->installEventFilter(this);
    ListView->viewport()->installEventFilter(this);
    layout->addWidget(ListView);

    FTableModel = new QStandardItemModel(this);
    Table = new QTreeView(this);
    Table->setModel(FTableModel);
    Table->setRootIsDecorated(false);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setContextMenuPolicy(Qt::CustomContextMenu);
    Table->setSortingEnabled(false);
    Table->installEventFilter(this);
    Table->viewport()->installEventFilter(this);
    Table->header()->setSectionsClickable(true);
    layout->addWidget(Table);

    // The text id is kept negated as the tag of the action, and LanguageChanged turns it back: 45
    // is stored as -45 and looked up as 45. Actions without a negative tag keep their text there.
    auto action = [this](int text, auto slot) {
        auto* a = new QAction(this);
        SetTag(a, -text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    OpenAction = action(45, [this] { OpenSelected(); });
    DecryptOpenAction = action(2313, [this] { OpenSelected(); });
    SaveAsAction = action(104, [this] { SaveSelected(false); });
    SaveDecryptedAction = action(2314, [this] { SaveSelected(true); });
    AddAction = action(46, [this] { AddBtnClick(); });
    AddAction->setShortcut(QKeySequence(Qt::Key_Insert));
    DeleteAction = action(13, [this] { DeleteSelected(); });
    DeleteAction->setShortcut(QKeySequence(QKeySequence::Delete));
    ViewModeAction = action(2312, [this] { CycleViewMode(); });
    ManagerAction = action(3216, [this] {
        // The hook and the parent id are read at the click, so a hook installed later and a parent
        // loaded later both take effect.
        if (AttFilesHookStore().ShowAttachmentManager) AttFilesHookStore().ShowAttachmentManager(FidParent);
    });
    HideAction = action(2319, [this] { HideClick(); });
    // Limits the shortcuts to times when the focus is inside this frame. With the default window
    // context, Insert and Delete would also act while the user works elsewhere in the same window.
    for (QAction* a : {OpenAction, DecryptOpenAction, SaveAsAction, SaveDecryptedAction, AddAction, DeleteAction})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(AddAction);
    addAction(DeleteAction);

    ViewMenu = new QMenu(this);
    SetTag(ViewMenu, -2306);
    for (const auto& [mode, text] : {std::pair{0, 2308}, std::pair{1, 2307}, std::pair{2, 2311}}) {
        QAction* item = ViewMenu->addAction(QString());
        item->setCheckable(true);
        SetTag(item, -text);
        // Lambdas could not capture a structured binding before C++20, so a plain copy is
        // captured. The sort menu below does the same.
        const int m = mode;
        connect(item, &QAction::triggered, this, [this, m] { SetViewMode(m); });
        ViewModeItems.append(item);
    }
    ViewModeAction->setMenu(ViewMenu);
    SortMenu = new QMenu(this);
    SetTag(SortMenu, -2310);
    for (const auto& [field, text] : {std::pair{1201, 405}, std::pair{1202, 2505}, std::pair{1203, 6005}}) {
        QAction* item = SortMenu->addAction(QString());
        item->setCheckable(true);
        SetTag(item, -text);
        const int f = field;
        connect(item, &QAction::triggered, this, [this, f] { SortBy(f); });
        SortItems.append(item);
    }
    PageMenu = new QMenu(this);
    SetTag(PageMenu, -8913);

    ToolBar->addAction(AddAction);
    ToolBar->addAction(OpenAction);
    ToolBar->addAction(SaveAsAction);
    ToolBar->addAction(DeleteAction);
    ToolBar->addAction(ViewModeAction);
    QWidget* spacer = new QWidget(ToolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBar->addWidget(spacer);
    // The hide button stays at the right edge.
    ToolBar->addAction(HideAction);

    PopupMenu = new QMenu(this);
    PopupMenu->addAction(OpenAction);
    PopupMenu->addAction(DecryptOpenAction);
    PopupMenu->addAction(SaveAsAction);
    PopupMenu->addAction(SaveDecryptedAction);
    PageAction = PopupMenu->addMenu(PageMenu);
    PopupMenu->addSeparator();
    PopupMenu->addAction(AddAction);
    PopupMenu->addAction(DeleteAction);
    PopupMenu->addSeparator();
    PopupMenu->addMenu(ViewMenu);
    PopupMenu->addMenu(SortMenu);
    PopupMenu->addAction(ManagerAction);
    PopupMenu->setDefaultAction(OpenAction);
    // The order matters: FillPageMenu reads whether OpenAction is visible, and UpdateActions
    // decides that from the current selection.
    auto popup = [this](QAbstractItemView* view, const QPoint& at) {
        UpdateActions();
        FillPageMenu();
        PopupMenu->popup(view->viewport()->mapToGlobal(at));
    };
    connect(ListView, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& at) { popup(ListView, at); });
    connect(Table, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& at) { popup(Table, at); });
    connect(ListView, &QAbstractItemView::doubleClicked, this, [this] { OpenSelected(); });
    connect(Table, &QAbstractItemView::doubleClicked, this, [this] { OpenSelected(); });
    // A left click sorts by the column (again: the other way), Shift adds
    // a sort column; the view is stored.
    connect(Table->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (!FView || section < 0 || section >= FView->Fields().Count()) return;
        const bool adding = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
        // Shift is translated to Ctrl here, because that is the modifier passed to
        // ApplyHeaderClick for adding a sort column.
        ApplyHeaderClick(Table, *FView, section, adding ? Qt::ControlModifier : Qt::NoModifier, false);
        FView->Store();
        UpdateAttachments();
    });
    auto saveColumns = [this] {
        // UpdateAttachments sets column widths too, and that raises the same signal as a drag by
        // the user. FLoading keeps those changes from being written back to the view settings.
        if (!FLoading && FView) SaveColumnsToView(Table->header(), *FView);
    };
    connect(Table->header(), &QHeaderView::sectionResized, this, saveColumns);
    connect(Table->header(), &QHeaderView::sectionMoved, this, saveColumns);
    FDropper = std::make_unique<TDropper>(this);
    FDropper->OnDropUp = [this](QStringList& Files) { DragOutFiles(Files); };
    FDropper->OnEndDrag = [this] { EndDragOut(); };
    // The mode has to be known before ApplyViewMode picks the visible widget, and LanguageChanged
    // can run only now that the tagged actions and the menus exist.
    FViewMode = AttFilesIconView();
    LanguageChanged();
    ClearViews();
    ApplyViewMode();
}

// Two widgets serve three modes. Mode 2 shows the table; modes 0 and 1 share the list view, which
// changes between rows with 16 pixel icons and a grid of 32 pixel icons with wrapped captions.
void TAttachmFilesFrame::ApplyViewMode() {
    Table->setVisible(FViewMode == 2);
    ListView->setVisible(FViewMode != 2);
    ListView->setViewMode(FViewMode == 1 ? QListView::IconMode : QListView::ListMode);
    ListView->setIconSize(FViewMode == 1 ? QSize(AttFilesLargeIcon, AttFilesLargeIcon)
                                         : QSize(AttFilesSmallIcon, AttFilesSmallIcon));
    ListView->setWordWrap(FViewMode == 1);
    ListView->setResizeMode(QListView::Adjust);
}

// Done may have been called before. Running it again is allowed, since it resets pointers and
// clears models that may already be empty.
TAttachmFilesFrame::~TAttachmFilesFrame() {
    Done();
}

// An id of 0 or below does not count as a message; the type is derived from positive ids only.
bool TAttachmFilesFrame::ParentIsMessage() const {
    return FidParent > 0 && ItemTypeOfID(FidParent) == itMessage;
}

// With a parent object, its own list is used and the frame owns nothing. Without one, the frame
// creates a list on first use and keeps it until Done. The result is null while neither a parent
// nor a database is set, so callers that can run before a load must check it.
TAttachmentList* TAttachmFilesFrame::GetAttachments() {
    if (FParent) return &FParent->GetAttachments();
    if (!FAttachments && FDB) FAttachments = std::make_unique<TAttachmentList>(*FDB, 0);
    return FAttachments.get();
}

// The common step of every load. FDB, FParent and FidParent must be set before the call, since the
// enabled state, FStoreInDB and the drop targets are worked out from them. FView and FMissing are
// created once and kept over later loads until Done.
void TAttachmFilesFrame::Prepare(bool ReadOnly, bool DisableAdd) {
    if (!FView && FDB) FView = std::make_unique<TAttachmentView>(*FDB, 12);
    FReadOnly = ReadOnly;
    FDisableAdd = DisableAdd;
    if (!FMissing) {
        FMissing = std::make_unique<TAttachmentLinkStates>();
        // A changed answer repaints both views with the new colours.
        FMissing->OnRepaint = [this] { RepaintMissing(); };
    }
    const bool hasParent = FidParent != 0;
    ToolBar->setEnabled(hasParent);
    ListView->setEnabled(hasParent);
    Table->setEnabled(hasParent);
    // Decides whether a change is written at once. It is false for a parent object that is not
    // stored yet and for a message. A contact loaded by id has no FParent, so the first condition
    // holds and the result is true; a message loaded by id fails the second condition and gives
    // false.
    FStoreInDB = !(FParent && !FParent->GetIsStored()) && !ParentIsMessage();
    RegisterDragDropTargets();
}

// Loading by id has to drop the parent object of an earlier load, or GetAttachments would go on
// returning that object's list. An id of 0 means there is no parent: the frame turns read-only,
// its controls are disabled and the list is emptied.
void TAttachmFilesFrame::LoadParent(TDB& DB, qint64 idParent, bool ReadOnly, bool DisableAdd) {
    FDB = &DB;
    FParent = nullptr;
    FidParent = idParent;
    Prepare(ReadOnly || idParent == 0, DisableAdd);
    TAttachmentList* list = GetAttachments();
    if (idParent != 0) {
        list->SetidParent(idParent);
        list->Load(false);
    } else {
        list->Clear();
    }
}

void TAttachmFilesFrame::Load(TDB& DB, qint64 idParent, bool ReadOnly, bool DisableAdd) {
    LoadParent(DB, idParent, ReadOnly, DisableAdd);
    UpdateAttachments();
}

// Loads the data but puts off the sorting, the icons and the rows until EnsureRendered is called.
// FUIStale marks that state and must be set before the caption is written, because ShownCount then
// counts the list instead of the empty models.
void TAttachmFilesFrame::LoadHidden(TDB& DB, qint64 idParent, bool ReadOnly, bool DisableAdd) {
    LoadParent(DB, idParent, ReadOnly, DisableAdd);
    ClearViews();
    if (FMissing) FMissing->Clear();
    FUIStale = true;
    WriteCountCaption();
}

void TAttachmFilesFrame::EnsureRendered() {
    if (FUIStale) UpdateAttachments();
}

// Only a pointer to Parent is kept, so the object has to stay alive until Done or until another
// parent is loaded.
void TAttachmFilesFrame::Load(TVexaItem& Parent, bool ReadOnly, bool DisableAdd) {
    FDB = &Parent.DB();
    FParent = &Parent;
    FidParent = Parent.idItem();
    Prepare(ReadOnly, DisableAdd);
    TAttachmentList& list = Parent.GetAttachments();
    // The database is read only when the list is empty and the item is stored. Attachments already
    // held in memory by the parent are therefore not replaced by the stored ones.
    if (list.Count() == 0 && Parent.GetIsStored()) list.Load(false);
    UpdateAttachments();
}

// Drop targets are revoked before anything is released. The views are cleared ahead of
// FAttachments, because FRows may point into that list.
void TAttachmFilesFrame::Done() {
    FTextDropTarget = nullptr;
    RevokeDragDropTargets();
    ClearViews();
    FAttachments.reset();
    FView.reset();
    FMissing.reset();
    FParent = nullptr;
}

// Clearing a model also removes its header items and columns, so UpdateAttachments has to set
// these up again and not just append rows.
void TAttachmFilesFrame::ClearViews() {
    FRows.clear();
    FListModel->clear();
    FTableModel->clear();
}

// Gives the attachments meant for display, in list order and not yet sorted. The constness is cast
// away because GetAttachments may create the list on its first call.
std::vector<TAttachment*> TAttachmFilesFrame::Listed() const {
    std::vector<TAttachment*> listed;
    auto* self = const_cast<TAttachmFilesFrame*>(this);
    TAttachmentList* list = self->GetAttachments();
    if (!list) return listed;
    const bool message = ParentIsMessage();
    for (qsizetype i = 0; i < list->Count(); ++i) {
        TAttachment* a = list->Get(i);
        // On a message with NoteTabID 0, attachments that carry a CID are left out: of three
        // attachments with one CID, two are listed. As SaveAsAll and the stale count also use this
        // method, they leave out the same ones.
        if (message && !a->CID.isEmpty() && NoteTabID == 0) continue;
        listed.push_back(a);
    }
    return listed;
}

// Stored data, and links into the temporary folder, are not drawn as missing. For other links the
// answer is the one FMissing gives now; when an answer changes, RepaintMissing asks again.
bool TAttachmFilesFrame::DrawnMissing(const TAttachment& Attachment) const {
    if (!FMissing || !Attachment.IsLink() || IsInTempFolder(Attachment.FileName())) return false;
    return FMissing->Missing(Attachment.FileName());
}

// Clears and refills both models, so the selection is lost and pointers taken from FRows earlier
// should not be used afterwards. The rows are sorted before positions are stored in the cells. The
// caption and the actions come last, because they read the finished models.
void TAttachmFilesFrame::UpdateAttachments() {
    FUIStale = false;
    FLoading = true;
    if (FMissing) FMissing->Clear();
    ClearViews();
    ApplyViewMode();
    std::vector<TAttachment*> rows = Listed();
    if (FView) {
        FView->Load(0);
        // The view's comparison: sort fields in order, then name and date.
        std::stable_sort(rows.begin(), rows.end(),
                         [this](TAttachment* a, TAttachment* b) { return FView->CompareItem(a, b) < 0; });
        QStringList headers;
        const qsizetype fields = FView->Fields().Count();
        // ClearViews has removed the columns, so they must be created again before headers, widths
        // and the hidden state can be applied to them.
        FTableModel->setColumnCount(int(fields));
        for (qsizetype f = 0; f < fields; ++f) {
            auto* field = FView->Fields()[f];
            const QString name = FView->GetFieldName(field->idField());
            auto* header = new QStandardItem(name.toUpper());
            header->setToolTip(Format(GetLangStr(2320), {name}));
            FTableModel->setHorizontalHeaderItem(int(f), header);
        }
        for (qsizetype f = 0; f < fields; ++f) {
            auto* field = FView->Fields()[f];
            Table->setColumnHidden(int(f), !field->Visible());
            // A width of 0 or less counts as not set, and the column keeps the width the table
            // gives it.
            if (field->Width() > 0) Table->setColumnWidth(int(f), field->Width());
        }
        // The sign carries the direction: 1202 sorts by that field ascending, -1202 by the same
        // field descending.
        const qint32 sort = FView->SortField();
        for (qsizetype f = 0; f < fields; ++f)
            if (FView->Fields()[f]->idField() == std::abs(sort)) {
                Table->header()->setSortIndicatorShown(true);
                Table->header()->setSortIndicator(int(f), sort < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
            }
        // The entries of the menu stand for 1201, 1202 and 1203 in this order. A sort value of
        // -1202 gives 1202 - 1201 = 1, so the second entry is checked; a field outside the three
        // leaves all unchecked.
        for (int i = 0; i < SortItems.size(); ++i) SortItems[i]->setChecked(std::abs(sort) - 1201 == i);
    }
    FRows = rows;
    const QColor window = palette().color(QPalette::Base);
    for (size_t row = 0; row < rows.size(); ++row) {
        TAttachment* a = rows[row];
        const bool missing = DrawnMissing(*a);
        auto* item = new QStandardItem(AttFilesCaption(*a));
        item->setData(int(row), AttFilesRowRole);
        item->setIcon(FViewMode == 1 ? QIcon(FileShellIcon(a->FileName()).pixmap(AttFilesLargeIcon))
                                     : QIcon(FileShellPixmap(a->FileName(), AttFilesSmallIcon, window)));
        if (missing) item->setForeground(Qt::red);
        FListModel->appendRow(item);
        if (FView) {
            QList<QStandardItem*> cells;
            for (qsizetype f = 0; f < FView->Fields().Count(); ++f) {
                const qint32 field = FView->Fields()[f]->idField();
                auto* cell = new QStandardItem(FView->GetFieldText(*a, field, false));
                cell->setData(int(row), AttFilesRowRole);
                // Picks the column that carries the file icon by the last two digits of the field:
                // 1201 leaves 1 and gets it, 1202 leaves 2 and does not.
                if (field % 100 == 1) cell->setIcon(FileShellPixmap(a->FileName(), AttFilesSmallIcon, window));
                if (missing) cell->setForeground(Qt::red);
                cells.append(cell);
            }
            FTableModel->appendRow(cells);
        }
    }
    for (int i = 0; i < ViewModeItems.size(); ++i) ViewModeItems[i]->setChecked(i == FViewMode);
    // In the table the column headers do the sorting, so the menu is offered only for the two
    // modes of the list view.
    SortMenu->menuAction()->setVisible(FViewMode != 2);
    FLoading = false;
    WriteCountCaption();
    UpdateActions();
}

// Changes nothing but text colours, so unlike a rebuild it keeps the selection. While the frame is
// stale there are no rows to colour, and the later rebuild asks for the link states itself.
void TAttachmFilesFrame::RepaintMissing() {
    if (FUIStale) return;
    for (int row = 0; row < FListModel->rowCount(); ++row) {
        const int index = FListModel->item(row)->data(AttFilesRowRole).toInt();
        if (index < 0 || size_t(index) >= FRows.size()) continue;
        // The default brush takes the red away again when a file is found after having been
        // missing.
        const QBrush brush = DrawnMissing(*FRows[size_t(index)]) ? QBrush(Qt::red) : QBrush();
        FListModel->item(row)->setForeground(brush);
    }
    for (int row = 0; row < FTableModel->rowCount(); ++row)
        for (int column = 0; column < FTableModel->columnCount(); ++column)
            if (QStandardItem* cell = FTableModel->item(row, column)) {
                const int index = cell->data(AttFilesRowRole).toInt();
                if (index < 0 || size_t(index) >= FRows.size()) continue;
                cell->setForeground(DrawnMissing(*FRows[size_t(index)]) ? QBrush(Qt::red) : QBrush());
            }
}

int TAttachmFilesFrame::ShownCount() const {
    // The models are empty while the frame is stale, so the count comes from the same filtered
    // list a rebuild would show. A hidden page can thus have the right number in its tab.
    if (FUIStale) return int(Listed().size());
    return FViewMode == 2 ? FTableModel->rowCount() : FListModel->rowCount();
}

// Qt keeps the pages of a tab widget inside a stacked widget, so the climb looks for an ancestor
// whose parent is such a stack and whose grandparent is the tab widget. A frame that is not on a
// tab page reaches the top and changes nothing.
void TAttachmFilesFrame::WriteCountCaption() {
    for (QWidget* page = this; page; page = page->parentWidget()) {
        QWidget* stack = page->parentWidget();
        if (!stack || !qobject_cast<QStackedWidget*>(stack)) continue;
        auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
        if (!tabs) continue;
        const int index = tabs->indexOf(page);
        if (index < 0) return;
        // A page with a negative tag takes its title fresh from the language texts. Otherwise the
        // old count is cut off first: "Files (3)" becomes "Files" and then "Files (4)", instead of
        // gathering a second bracket. With nothing to show, no bracket is added.
        QString text = TagOf(page) < 0 ? GetLangStr(-TagOf(page)) : tabs->tabText(index).section(QStringLiteral(" ("), 0, 0);
        const int count = ShownCount();
        if (count > 0) text += QStringLiteral(" (%1)").arg(count);
        tabs->setTabText(index, text);
        return;
    }
}

void TAttachmFilesFrame::LanguageChanged() {
    // The search is recursive, so it also reaches the entries of the view and sort menus, which
    // are children of those menus.
    for (QAction* a : findChildren<QAction*>()) {
        const int tag = TagOf(a);
        if (tag < 0) a->setText(AttFilesText(-tag));
    }
    for (QMenu* menu : {ViewMenu, SortMenu, PageMenu}) menu->setTitle(AttFilesText(-TagOf(menu)));
    DeleteAction->setText(AttFilesText(13));
    WriteCountCaption();
}

QWidget* TAttachmFilesFrame::CurrentView() const {
    return FViewMode == 2 ? static_cast<QWidget*>(Table) : static_cast<QWidget*>(ListView);
}

// Only the view of the current mode is asked. The pointers belong to the list and hold until an
// attachment is deleted or the list is loaded again.
std::vector<TAttachment*> TAttachmFilesFrame::Selected() const {
    std::vector<TAttachment*> selected;
    const QAbstractItemView* view = FViewMode == 2 ? static_cast<QAbstractItemView*>(Table) : ListView;
    if (!view->selectionModel()) return selected;
    QList<int> rows;
    // selectedRows gives one index per row, so a table row with five cells counts once. The
    // numbers are sorted afterwards, because the selection model need not report them in display
    // order.
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows.append(index.data(AttFilesRowRole).toInt());
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (row >= 0 && size_t(row) < FRows.size()) selected.push_back(FRows[size_t(row)]);
    return selected;
}

// Takes model rows, which are equal to positions in FRows, since UpdateAttachments appends the
// rows in that order. OpenSelected relies on this. Numbers outside the model are passed over.
void TAttachmFilesFrame::SelectRows(const QList<int>& Rows) {
    QAbstractItemView* view = FViewMode == 2 ? static_cast<QAbstractItemView*>(Table) : ListView;
    QStandardItemModel* model = FViewMode == 2 ? FTableModel : FListModel;
    view->selectionModel()->clearSelection();
    for (int row : Rows)
        if (row >= 0 && row < model->rowCount())
            view->selectionModel()->select(model->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    UpdateActions();
}

void TAttachmFilesFrame::UpdateActions() {
    const std::vector<TAttachment*> selected = Selected();
    const bool any = !selected.empty();
    // allPgp starts out false for an empty selection, so the plain open action stays visible,
    // though disabled. One unencrypted file among several encrypted ones is enough to bring the
    // plain action back and hide the decrypting ones.
    bool allPgp = any, anySaveable = false;
    for (TAttachment* a : selected) {
        if (!IsEncryptedExtension(LowerExtension(a->FileName()))) allPgp = false;
        if (IsSaveable(*a)) anySaveable = true;
    }
    const bool hasParent = FidParent != 0;
    OpenAction->setEnabled(any);
    OpenAction->setVisible(!allPgp);
    DecryptOpenAction->setVisible(hasParent && allPgp);
    SaveAsAction->setEnabled(hasParent && anySaveable);
    SaveDecryptedAction->setVisible(hasParent && allPgp);
    AddAction->setVisible(!FDisableAdd);
    const int module = AttachmentModuleIndexOfParent(FidParent);
    // The list mode of the module matters only for parents with an id of 1 or more; for lower ids
    // the module check is left out.
    AddAction->setEnabled(!FReadOnly && !FDisableAdd && (FidParent < 1 || AttachmentListMode(module)));
    DeleteAction->setEnabled(any && !FReadOnly);
}

void TAttachmFilesFrame::ShowError(const std::exception& Error) {
    const auto* vexa = dynamic_cast<const EVexaError*>(&Error);
    // EVexaError carries its text as a QString. For other exceptions what() is read as UTF-8.
    ShowMessageBoxOwned(QApplication::activeWindow(), vexa ? vexa->Message() : QString::fromUtf8(Error.what()),
                        GetLangStr(80), MB_ICONERROR);
}

// Opens the selected attachments one after another and stops at the first one that fails, so the
// rest of the selection stays unopened.
void TAttachmFilesFrame::OpenSelected() {
    for (TAttachment* a : Selected()) {
        try {
            OpenAttachment(*a, FReadOnly, window());
        } catch (const EDeadLinkDecision& decision) {
            if (!decision.Remove() || FReadOnly) return;
            // The link is gone and the user wants it removed.
            const auto at = std::find(FRows.begin(), FRows.end(), a);
            if (at == FRows.end()) return;
            // DeleteSelected works on the selection, so it is narrowed to the dead link; the other
            // selected attachments must not be deleted with it. FDeleteNotConfirm leaves out the
            // question, because the user has just agreed to the removal.
            SelectRows({int(at - FRows.begin())});
            FDeleteNotConfirm = true;
            DeleteSelected();
            return;
        } catch (...) {
            // Opening fails silently for the user; the log keeps the reason.
            LogCurrentException();
            return;
        }
    }
}

// Attachments that IsSaveable rejects are dropped before the dialog is chosen. A selection of
// three with one saveable attachment therefore ends in the dialog for a single file.
void TAttachmFilesFrame::SaveSelected(bool Decrypt) {
    QList<TAttachment*> saveable;
    for (TAttachment* a : Selected())
        if (IsSaveable(*a)) saveable.append(a);
    try {
        if (saveable.size() == 1)
            SaveAttachmentAs(*saveable.first(), Decrypt, window());
        else
            SaveAttachmentsToFolder(saveable, window(), Decrypt);
    } catch (const std::exception& error) {
        LogCurrentException();
        ShowError(error);
    }
}

// Works on the whole list whatever is selected. Unlike SaveSelected it catches nothing, so a
// failure reaches the caller.
void TAttachmFilesFrame::SaveAsAll() {
    QList<TAttachment*> saveable;
    for (TAttachment* a : Listed())
        if (IsSaveable(*a)) saveable.append(a);
    if (saveable.size() == 1)
        SaveAttachmentAs(*saveable.first(), false, nullptr);
    else
        SaveAttachmentsToFolder(saveable, nullptr, false);
}

void TAttachmFilesFrame::AddBtnClick() {
    if (!AddAction->isEnabled() && FReadOnly) return;
    const QString preset = ParentIsMessage() ? QString() : GetLangStr(2325);
    const QStringList files = AttFilesHookStore().OpenFiles ? AttFilesHookStore().OpenFiles(window(), preset)
                                                            : AttFilesChooseDefault(window(), preset);
    if (files.isEmpty()) return;
    try {
        // The -1 leaves the choice between copies and links to AddFiles, which may ask the user.
        AddFiles(files, -1, true);
    } catch (const std::exception& error) {
        LogCurrentException();
        ShowError(error);
    }
}

// The comma is the separator, so a path containing one must come in through the list overload.
// Empty text with Focus set is still passed on: nothing is added, but the views are rebuilt and
// the window is brought to the front.
void TAttachmFilesFrame::AddFiles(const QString& Files, bool Focus) {
    if (Files.isEmpty() && !Focus) return;
    AddFiles(Files.split(u',', Qt::SkipEmptyParts), -1, Focus);
}

// A parent object takes the new time itself. TouchItem goes to the database directly and is used
// when only the id is known; a message loaded by id is left alone, because FStoreInDB is false for
// it.
void TAttachmFilesFrame::MarkParentChanged() {
    if (FParent)
        FParent->SetLastChanged(TDateTime::Now());
    else if (FStoreInDB && FidParent > 0 && FDB)
        TouchItem(*FDB, FidParent, false);
}

// ForceLink is -1 to let the user choose, 0 for copies and 1 or more for links. With -1 a message
// takes copies without a question.
void TAttachmFilesFrame::AddFiles(const QStringList& Files, int ForceLink, bool Focus) {
    TAttachmentList* list = GetAttachments();
    if (!list || FReadOnly) return;
    // The destructor runs on every way out from here on, including a cancelled question and an
    // exception. The rows thus match the list even when adding stops half way, and callers need no
    // rebuild of their own.
    struct TRebuild {
        TAttachmFilesFrame* Frame;
        bool Focus;
        ~TRebuild() {
            Frame->UpdateAttachments();
            if (Focus) BringWindowToFront(Frame->window());
        }
    } rebuild{this, Focus};
    if (Files.isEmpty()) return;
    int asLinks = 0;
    if (ForceLink == -1 && !ParentIsMessage()) {
        // Files lying in the temporary folder become copies without a question, since files there
        // can be deleted later and a link would then lead nowhere. One file from elsewhere is
        // enough to ask, and the answer holds for the whole batch.
        const bool allTemp =
            std::all_of(Files.begin(), Files.end(), [](const QString& f) { return AttFilesInTempFolder(f); });
        if (!allTemp) {
            const int choice = AttFilesHookStore().CopiesOrLinks ? AttFilesHookStore().CopiesOrLinks(window())
                                                                 : AttFilesAskCopies(window());
            if (choice < 0) return;
            asLinks = choice;
        }
    }
    // This comes after the question, so a cancelled add does not save pending edits.
    if (FStoreInDB && AttFilesHookStore().SavePendingEdits) AttFilesHookStore().SavePendingEdits();
    // An explicit request sets the result here, with 2 and above counting as 1. For a parent id of
    // -1 it is ignored, and as no question was asked either, asLinks is still 0 and the files are
    // copied.
    if (ForceLink >= 0 && FidParent != -1) asLinks = ForceLink > 1 ? 1 : ForceLink;
    // Ties new attachments to the current page: a NoteTabID of 12 gives cid:12. With 0 the text is
    // empty and CID is left as AddNew made it.
    const QString pageCID = NoteTabID != 0 ? QStringLiteral("cid:%1").arg(NoteTabID) : QString();
    if (asLinks) {
        // One batch: every link or none.
        const qsizetype before = list->Count();
        // The transaction exists only when the links are stored now. For an unstored parent or a
        // message it stays empty, and both commit and rollback are passed over.
        std::optional<TWriteTransaction> tr;
        if (FStoreInDB) tr.emplace(*FDB);
        try {
            for (const QString& file : Files) {
                TAttachment* a = list->AddNew();
                if (!pageCID.isEmpty()) a->CID = pageCID;
                a->SetFileName(QFileInfo(file).absoluteFilePath());
                if (FStoreInDB) a->Store(true);
            }
            if (tr) tr->Commit();
        } catch (...) {
            // The rollback undoes the database but not the list, so the new entries are removed
            // from the end: with 3 before and 5 now, index 4 goes and then index 3. A failure in
            // this cleanup is only logged, so that the first error is the one passed on.
            if (tr) tr->Rollback();
            try {
                while (list->Count() > before) list->Delete(list->Count() - 1, false);
            } catch (...) {
                LogCurrentException();
            }
            throw;
        }
    } else {
        StatusbarText(GetLangStr(2305), 0);
        // Takes the status text away in its destructor, so it does not stay behind when a file
        // fails and the exception leaves this block.
        struct TStatusEnd {
            ~TStatusEnd() { RemoveStatusbarText(QStringLiteral("S0")); }
        } statusEnd;
        auto addOne = [&](const QString& path) {
            const QFileInfo info(path);
            // A file already found in the list by name and size is passed over quietly, so
            // dropping the same file twice adds it once.
            if (list->IndexOfAttachment(info.fileName(), qint32(info.size())) >= 0) return;
            TAttachment* a = list->AddNew();
            if (!pageCID.isEmpty()) a->CID = pageCID;
            try {
                if (FStoreInDB)
                    a->StoreFromFile(path);
                else
                    a->LoadDataFromFile(path);
            } catch (...) {
                // Nothing half-added: the attachment goes again, the error on.
                const qsizetype at = list->IndexOfItem(a->idAttachment);
                if (at >= 0) list->Delete(at, false);
                throw;
            }
        };
        // Copies are added one by one, not as one batch like the links. If the third of five files
        // fails, the first two stay and the last two are not tried.
        for (const QString& file : Files) {
            const QFileInfo info(file);
            if (info.isFile()) {
                addOne(info.absoluteFilePath());
            } else if (info.isDir()) {
                // A folder stands for the files directly in it, taken in name order; its
                // subfolders are not entered.
                const QFileInfoList entries = QDir(info.absoluteFilePath()).entryInfoList(QDir::Files, QDir::Name);
                for (const QFileInfo& entry : entries) addOne(entry.absoluteFilePath());
            } else {
                throw EFOpenError(QStringLiteral("Cannot open file \"%1\". The file does not exist.").arg(file));
            }
        }
    }
    // Nothing was written to the database in this case, so the owner has to learn of the change
    // through the callback.
    if (!FStoreInDB && FOnDataChange) FOnDataChange();
    MarkParentChanged();
}

void TAttachmFilesFrame::DeleteSelected() {
    if (FReadOnly) return;
    const std::vector<TAttachment*> selected = Selected();
    if (selected.empty()) return;
    // FDeleteNotConfirm is set by OpenSelected after the user has already agreed. A message gets a
    // different question text from other parents.
    if (!FDeleteNotConfirm &&
        ShowMessageBoxOwned(QApplication::activeWindow(), GetLangStr(ParentIsMessage() ? 2309 : 2303), GetLangStr(82),
                            MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    TAttachmentList* list = GetAttachments();
    try {
        for (TAttachment* a : selected) {
            // The position is looked up by id for each attachment, because a deletion moves the
            // ones behind it. An attachment no longer in the list is passed over.
            const qsizetype at = list->IndexOfItem(a->idAttachment);
            if (at >= 0) list->Delete(at, false);
        }
    } catch (const std::exception& error) {
        // The permission to delete without asking holds for one run. It has to be withdrawn on
        // failure as well, or the next deletion would start without a question.
        FDeleteNotConfirm = false;
        LogCurrentException();
        // Some attachments may already be gone. The rows are rebuilt before the message box opens,
        // because events handled while it is shown could otherwise reach FRows with pointers to
        // deleted attachments.
        UpdateAttachments();
        ShowError(error);
        return;
    }
    UpdateAttachments();
    if (!FStoreInDB) {
        // FOnDelete takes precedence; FOnDataChange is called only when it is not set, so the
        // owner hears of one deletion once.
        if (FOnDelete)
            FOnDelete();
        else if (FOnDataChange)
            FOnDataChange();
    }
    MarkParentChanged();
    if (RichEdFrame && NoteTabID != 0) RichEdFrame->ReloadCurrentTab();
    FDeleteNotConfirm = false;
}

void TAttachmFilesFrame::SetViewMode(int Mode) {
    // The mode is brought into range before it is stored, so a bad argument becomes 1 in the
    // settings too. The rebuild is needed because the icon size of the list items depends on the
    // mode.
    FViewMode = Mode < 0 || Mode > 2 ? 1 : Mode;
    Settings::Options::AttachmIconView = FViewMode;
    UpdateAttachments();
}

void TAttachmFilesFrame::CycleViewMode() {
    // Runs through list, icons and table and back to the list: from 2, (2 + 1) % 3 gives 0.
    SetViewMode((FViewMode + 1) % 3);
}

void TAttachmFilesFrame::SortBy(int Field) {
    if (!FView) return;
    FView->SetSortField(Field);
    FView->Store();
    UpdateAttachments();
}

// The submenu is offered for exactly one selected PDF file, on a page with an editor that can show
// PDF files. Its entries are made anew each time, so they follow the current pages and titles of
// the editor.
void TAttachmFilesFrame::FillPageMenu() {
    PageMenu->clear();
    const std::vector<TAttachment*> selected = Selected();
    const bool show = selected.size() == 1 && RichEdFrame && NoteTabID != 0 && RichEdFrame->PdfViewAvailable() &&
                      OpenAction->isVisible() && LowerExtension(selected.front()->FileName()) == QLatin1String(".pdf");
    PageAction->setVisible(show);
    if (!show) return;
    for (int i = 0; i < RichEdFrame->PageCount(); ++i) {
        const qint64 page = RichEdFrame->PageID(i);
        QAction* item = PageMenu->addAction(RichEdFrame->PageTitle(i));
        item->setCheckable(true);
        item->setChecked(selected.front()->CID.contains(QString::number(page)));
        connect(item, &QAction::triggered, this, [this, page] { AssignToPage(page); });
    }
}

void TAttachmFilesFrame::AssignToPage(qint64 idPage) {
    const std::vector<TAttachment*> selected = Selected();
    // The menu entry knows only its page, so the selection is read again at the click and must
    // still be a single attachment.
    if (selected.size() != 1) return;
    TAttachment* a = selected.front();
    const QString cid = QStringLiteral("cid:%1").arg(idPage);
    if (a->CID == cid) return;
    a->CID = cid;
    try {
        a->StoreFileName();
    } catch (const std::exception& error) {
        LogCurrentException();
        ShowError(error);
        return;
    }
    if (RichEdFrame) RichEdFrame->ReloadCurrentTab();
}

void TAttachmFilesFrame::HideClick() {
    const int module = AttachmentModuleIndexOfParent(FidParent);
    SetAttachmentListMode(module, false);
    QWidget* owner = window();
    TAttachmentsFrame* shown = SelectAttachmentsView(owner, module, false);
    if (!shown || shown == this) return;
    TAttachmentList* mine = GetAttachments();
    TAttachmentList* theirs = shown->GetAttachments();
    // The view taking over may have a list of its own, and then it is given the attachments held
    // here. When both frames work on the list of the same parent object, the pointers are equal
    // and there is nothing to copy.
    if (mine && theirs && mine != theirs) theirs->Assign(*mine, true);
    shown->FrameWidget()->show();
    shown->UpdateAttachments();
}

void TAttachmFilesFrame::RegisterDragDropTargets() {
    // Every load registers again, so the old targets go first. For a read-only frame this also
    // means that the targets of an earlier, editable load are gone.
    RevokeDragDropTargets();
    if (FReadOnly) return;
    FDragDropTargets.Register(this);
    QWidget* owner = window();
    // In a TAppWindowForm the whole window takes drops, unless FNoDrops is set. Otherwise the
    // nearest enclosing tab widget does, so files can be dropped beside the page as well.
    if (owner && owner != this && dynamic_cast<TAppWindowForm*>(owner) && !FNoDrops) {
        FDragDropTargets.Register(owner);
    } else {
        for (QWidget* page = this; page; page = page->parentWidget()) {
            QWidget* stack = page->parentWidget();
            if (stack && qobject_cast<QStackedWidget*>(stack))
                if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
                    FDragDropTargets.Register(tabs);
                    break;
                }
        }
    }
    // The QPointer turns null when its widget is destroyed, so additional targets may go away
    // before the frame does.
    for (const QPointer<QWidget>& extra : FAdditionalDropTargets)
        if (extra) FDragDropTargets.Register(extra);
}

void TAttachmFilesFrame::RevokeDragDropTargets() {
    FDragDropTargets.RevokeAll();
}

// --- Drops ---------------------------------------------------------------

void TAttachmFilesFrame::DragEnter(QDragEnterEvent* Event) {
    // FComposerDrop gets each of the four drag events before the frame does. Only its Drop can end
    // the handling, by returning 0; the other three calls go on as usual.
    if (FComposerDrop) FComposerDrop->DragEnter(Event);
    // Attachments of a message dragged onto a message: only a composer of
    // another message takes them.
    if (ParentIsMessage() && DragSourceItemID.load() > 0 && ItemTypeOfID(DragSourceItemID.load()) == itMessage &&
        !(FComposerDrop && IsCurrentMessageFrame(this))) {
        Event->ignore();
        return;
    }
    // What is decided on entering holds for the whole drag: DragOver, DragLeave and Drop follow
    // FForwardTo and FTextDrag. The old target is dropped first, so one left from an earlier drag
    // cannot receive this one.
    FForwardTo = nullptr;
    if (!isVisible()) {
        TAttachmentsFrame* other = AttachmentsDropTarget(window());
        if (other && other != this) {
            // A hidden frame hands the whole drag to the view that is shown.
            FForwardTo = other;
            other->DragEnter(Event);
            return;
        }
    }
    QStringList files;
    GetDroppedFiles(Event->mimeData(), files);
    FDragIsHDrop = !files.isEmpty();
    // The text target gets only drags without files, so files dragged over the text still become
    // attachments.
    FTextDrag = !FDragIsHDrop && FTextDropTarget;
    if (FTextDrag) {
        FTextDropTarget->DragEnter(Event);
        return;
    }
    // FIsDropping is set while this frame is itself the source of the drag. Without the check,
    // attachments let go over their own list would be added to it again.
    if (!FDragIsHDrop || FReadOnly || FDropper->FIsDropping) {
        Event->ignore();
        return;
    }
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

void TAttachmFilesFrame::DragOver(QDragMoveEvent* Event) {
    if (FComposerDrop) FComposerDrop->DragOver(Event);
    if (FForwardTo) {
        FForwardTo->DragOver(Event);
        return;
    }
    if (FTextDrag) {
        FTextDropTarget->DragOver(Event);
        return;
    }
    if (FReadOnly || FDropper->FIsDropping || !FDragIsHDrop) {
        Event->ignore();
        return;
    }
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

void TAttachmFilesFrame::DragLeave(QDragLeaveEvent* Event) {
    if (FComposerDrop) FComposerDrop->DragLeave(Event);
    if (FForwardTo) {
        FForwardTo->DragLeave(Event);
        FForwardTo = nullptr;
        return;
    }
    if (FTextDrag) FTextDropTarget->DragLeave(Event);
    FTextDrag = false;
}

void TAttachmFilesFrame::Drop(QDropEvent* Event) {
    if (FComposerDrop && FComposerDrop->Drop(Event) == 0) return;
    if (FTextDrag) {
        FTextDrag = false;
        FTextDropTarget->Drop(Event);
        return;
    }
    if (FForwardTo || !isVisible()) {
        // A frame hidden after the drag began has no FForwardTo, so the shown view is looked up
        // now. If there is no other view, the frame goes on and takes the files itself.
        TAttachmentsFrame* other = FForwardTo ? FForwardTo : AttachmentsDropTarget(window());
        FForwardTo = nullptr;
        if (other && other != this) {
            other->Drop(Event);
            return;
        }
    }
    if (FReadOnly || FDropper->FIsDropping) {
        Event->ignore();
        return;
    }
    QStringList files;
    GetDroppedFiles(Event->mimeData(), files);
    if (files.isEmpty()) {
        Event->ignore();
        return;
    }
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    if (QWidget* owner = window(); owner && !owner->isActiveWindow()) BringWindowToFront(owner);
    try {
        AddFiles(files, -1, true);
    } catch (const std::exception& error) {
        LogCurrentException();
        ShowError(error);
    }
}

// --- Dragging out ----------------------------------------------------------

void TAttachmFilesFrame::DragOutFiles(QStringList& Files) {
    // Links are handed out by their own path, while stored data is first written to a temporary
    // copy. FDropFiles remembers what was handed out, so that EndDragOut can have the copies
    // deleted later.
    FDropFiles.clear();
    for (TAttachment* a : Selected()) {
        QString path;
        if (a->IsLink() && !IsInTempFolder(a->FileName())) {
            path = a->FileName();
        } else {
            path = CreateTempAttachmentCopy(a->FileName());
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, out.errorString()));
            WriteAttachmentContents(*a, out);
        }
        // A link whose file is gone is left out of the drag, and the remaining files are still
        // handed out.
        if (QFileInfo::exists(path)) {
            Files.append(path);
            FDropFiles.append(path);
        }
    }
}

void TAttachmFilesFrame::EndDragOut() {
    DragSourceItemID = 0;
    // Has to be cleared at every end of a drag, since the frame refuses drops while it is set.
    // DragSourceItemID is reset for the same reason: DragEnter turns down drags by it.
    FDropper->FIsDropping = false;
    // Only copies in the temporary folder are marked for deletion. The list also holds the paths
    // of linked files, which belong to the user and must stay.
    for (const QString& file : FDropFiles)
        if (AttFilesInTempFolder(file)) AddTempFileToDelete(file);
    FDropFiles.clear();
}

bool TAttachmFilesFrame::eventFilter(QObject* Watched, QEvent* Event) {
    const bool onView = Watched == ListView->viewport() || Watched == Table->viewport();
    if (onView && Event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() == Qt::LeftButton) FPressAt = mouse->position().toPoint();
    }
    if (onView && Event->type() == QEvent::MouseMove && !FDropper->FIsDropping) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        // The drag begins once the pointer is far enough from the press, so a slightly shaky click
        // still just selects. The distance is the sum of both axes: 6 right and 5 down make 11,
        // which is enough for a start distance of 10.
        if ((mouse->buttons() & Qt::LeftButton) && !Selected().empty() &&
            (mouse->position().toPoint() - FPressAt).manhattanLength() >= QApplication::startDragDistance()) {
            // Both marks must be set before StartDrag, because DragEnter reads them while the drag
            // is still running.
            DragSourceItemID = FidParent;
            FDropper->FIsDropping = true;
            try {
                FDropper->StartDrag(CurrentView());
            } catch (...) {
                // After an exception the marks are cleared here, or the frame would go on refusing
                // drops.
                EndDragOut();
                LogCurrentException();
            }
            // The move is consumed, so the view does not change its own selection with it after
            // the drag.
            return true;
        }
    }
    if (onView && Event->type() == QEvent::MouseButtonDblClick) {
        // A double click on empty space adds files.
        auto* mouse = static_cast<QMouseEvent*>(Event);
        const QAbstractItemView* view = Watched == Table->viewport() ? static_cast<QAbstractItemView*>(Table) : ListView;
        if (!view->indexAt(mouse->position().toPoint()).isValid()) {
            // The state of AddAction may be out of date at this point, and the next line depends
            // on it.
            UpdateActions();
            if (AddAction->isEnabled() && AddAction->isVisible()) AddBtnClick();
            return true;
        }
    }
    if ((Watched == ListView || Watched == Table) && Event->type() == QEvent::FocusIn) UpdateActions();
    return QWidget::eventFilter(Watched, Event);
}

bool TAttachmFilesFrame::event(QEvent* Event) {
    if (int(Event->type()) == WM_ATTACHMENTSCHANGED) {
        // The members are read directly instead of through GetAttachments, so a change notice does
        // not create a list in a frame that has none.
        TAttachmentList* list = FParent ? &FParent->GetAttachments() : FAttachments.get();
        // The list is read again only when changes are stored at once. For an unstored parent or a
        // message, loading would replace what is held only in memory.
        if (list && FStoreInDB && isVisible() && FidParent > 0) {
            list->Load(false);
            UpdateAttachments();
        }
        return true;
    }
    if (Event->type() == LanguageChangedEvent) {
        LanguageChanged();
        return true;
    }
    return QWidget::event(Event);
}

void TAttachmFilesFrame::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
}

// --- The editors' hook ----------------------------------------------------------

namespace {

// Puts the frame behind the interface the editors use. The frame is a child of Parent and may be
// destroyed with it before this object; the QPointer is then null, the calls do nothing, and
// deleting null is harmless.
class TAttachmFilesView : public IAttachmentView {
public:
    explicit TAttachmFilesView(QWidget* Parent) : FFrame(new TAttachmFilesFrame(Parent)) {}
    ~TAttachmFilesView() override { delete FFrame.data(); }
    QWidget* Widget() override { return FFrame; }
    qint64 NoteTabID() const override { return FFrame ? FFrame->NoteTabID : 0; }
    void SetNoteTabID(qint64 ID) override {
        if (FFrame) FFrame->NoteTabID = ID;
    }
    void SetRichEdFrame(IRichEditFrame* Frame) override {
        if (FFrame) FFrame->RichEdFrame = Frame;
    }
    void AddBtnClick() override {
        if (FFrame) FFrame->AddBtnClick();
    }
    void AddFiles(const QStringList& Files, int ForceLink) override {
        if (FFrame) FFrame->AddFiles(Files, ForceLink, true);
    }
    void LanguageChanged() override {
        if (FFrame) FFrame->LanguageChanged();
    }
    void Done() override {
        if (FFrame) FFrame->Done();
    }

private:
    QPointer<TAttachmFilesFrame> FFrame;
};

} // namespace

// Both kinds of view get the same frame, so the flag makes no difference here. The choice by
// FilesFrame is made in InstallAttachmentViews.
std::unique_ptr<IAttachmentView> CreateAttachmFilesView(QWidget* Parent, bool FilesFrame) {
    Q_UNUSED(FilesFrame);
    return std::make_unique<TAttachmFilesView>(Parent);
}

namespace {
TAttachmentViewFactory& AttFilesTilesFactory() {
    static TAttachmentViewFactory factory;
    return factory;
}
} // namespace

// The factory is looked up each time a view is created, so it may be set before or after
// InstallAttachmentViews and affects only views created later.
void SetAttachmentTilesViewFactory(TAttachmentViewFactory Factory) {
    AttFilesTilesFactory() = std::move(Factory);
}

void InstallAttachmentViews() {
    // A factory installed before for the view below the editor (the tiles
    // panel's) keeps that view; the files page is the list frame's.
    TAttachmentViewFactory previous = AttachmentViewFactoryHook();
    // The files page gets the list frame. Below the editor the tiles factory comes first, then the
    // one installed earlier, and the list frame is the last resort. The earlier factory is
    // captured as a copy, because the hook is overwritten here and asking it from inside would
    // lead back to this lambda.
    AttachmentViewFactoryHook() = [previous](QWidget* Parent, bool FilesFrame) -> std::unique_ptr<IAttachmentView> {
        if (FilesFrame) return CreateAttachmFilesView(Parent, true);
        if (AttFilesTilesFactory()) return AttFilesTilesFactory()(Parent, false);
        if (previous) return previous(Parent, false);
        return CreateAttachmFilesView(Parent, false);
    };
    DropOverlayFactoryHook() = &CreateDropForm;
    RegisterAttachmentWatchEvents();
    SetLeftMouseButtonQuery(&DropFormLeftButtonHeld);
}

void FinishAttachmentViews() {
    // Normally set already by the stop-threads step of the closing database.
    AttachmentWatchStopEvent().Set();
    // The stop event has to be set before this wait. The temporary files are deleted last, when
    // the threads have ended or the time allowed has run out, because a thread still running could
    // be using one.
    TFileRunThread::WaitForAll(3000);
    DeleteTempFilesToDelete();
}
