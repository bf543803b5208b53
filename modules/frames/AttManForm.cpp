/*
 * Shows a window that lists attachments and the items owning them, on two pages: from items to
 * their attachments, and from attachments to their owners. One attachment list and one set of item
 * rows feed four trees, whose models hold bare pointers into them, so the models are emptied
 * before the objects behind them are replaced. A full load reads the attachments, then the item
 * rows, then fills the trees; filters and selections work on what is already loaded. Database
 * events start a refresh whose result is merged into the same list. One window exists at a time,
 * and it goes before the database closes.
 */
#include "modules/frames/AttManForm.h"
#include "modules/frames/AttachmFilesFrame.h"

#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/ItemWrites.h"
#include "core/items/ModuleViews.h"
#include "core/items/Trash.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "ui/shell/ShellServices.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentCommon.h"
#include "modules/frames/AttachmentOpen.h"
#include "modules/frames/AttachmentSave.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToolsShell.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The pointer turns null by itself when the window is destroyed. It is returned by reference
// because the constructor and destructor also assign it.
QPointer<TAttManForm>& AttManInstance() {
    static QPointer<TAttManForm> form;
    return form;
}
// Set when the window is made and on every "ATTACHMENT" event; cleared once
// a refresh was merged.
bool AttManChanged = false;

// Names the drag data only. The drop side looks at the source tree and its selection and does not
// read this format.
const char* const AttManDragFormat = "application/x-vexa-attachment-ids";

// Gives the extension in upper case with its dot, so "report.pdf" and "REPORT.PDF" both yield
// ".PDF". A name without a dot yields an empty string, which LoadAllAttachments() leaves out of
// the type filter.
QString AttManExtension(const QString& FileName) {
    const QString name = AttachmentBaseName(FileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toUpper();
}

// The language text's placeholders (%s, %d) in order.
QString AttManFormat(const QString& Text, const QStringList& Values) {
    // With "%s in %d files" and the values "5 KB" and "3" this gives "5 KB in 3 files". A
    // placeholder without a value becomes empty, and a percent sign before any other character is
    // copied as it is. Inserted values are not scanned again, so a percent sign inside one does no
    // harm.
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == u'%' && i + 1 < Text.size() && (Text[i + 1] == u's' || Text[i + 1] == u'd')) {
            out += next < Values.size() ? Values[next] : QString();
            ++next;
            ++i;
        } else
            out += Text[i];
    }
    return out;
}

// Keeps the attachments Keep accepts, in order, in the same list object
// (the refresh threads know the list by its address).
template <class P> void AttManKeepOnly(TAttachmentList& List, P Keep) {
    // The survivors are copied out, the list is emptied, and they are copied back as new objects.
    // Pointers taken from List before the call must not be used afterwards, which is why callers
    // empty both file models first. idParent and LastChanged are set explicitly next to Assign(),
    // as MergeRefresh() does too.
    TAttachmentList kept(List.DB(), 0);
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TAttachment* a = List.Get(i);
        if (!Keep(*a)) continue;
        TAttachment* b = kept.AddNew();
        b->Assign(*a, true);
        b->idParent = a->idParent;
        b->LastChanged = a->LastChanged;
    }
    List.Clear();
    for (qsizetype i = 0; i < kept.Count(); ++i) {
        TAttachment* a = kept.Get(i);
        TAttachment* b = List.AddNew();
        b->Assign(*a, true);
        b->idParent = a->idParent;
        b->LastChanged = a->LastChanged;
    }
}

// Runs before the database closes, because the window's views and attachment list are built on it.
// The destructor clears the instance pointer.
void AttManBeforeClose() {
    if (TAttManForm* form = AttManInstance()) delete form;
}

} // namespace

// The rows of one list: item rows or attachments, drawn through a view.
class TAttManModel : public QAbstractTableModel {
public:
    // Files must match the real type of View: true needs a TAttachmentView, false a TTrashView.
    // data() and SortRows() cast by this flag without a check.
    TAttManModel(QObject* Parent, TView& View, bool Files, QTreeView* Tree)
        : QAbstractTableModel(Parent), FView(&View), FFiles(Files), FTree(Tree) {}

    // A model uses one of the two vectors, chosen by FFiles. The pointers are borrowed: item rows
    // belong to the list of FAllView, also on the second page, and attachments belong to
    // FAttachments. Empty the vector before its owner reloads.
    std::vector<TDeletedItem*> Items;
    std::vector<TAttachment*> Files;
    TAttachmentLinkStates* Links = nullptr;

    // The trees learn of a changed vector only through a reset, so this or SortRows() has to
    // follow every assignment or clearing of Items and Files. A reset also drops the tree's
    // selection and current row.
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override {
        if (Parent.isValid()) return 0;
        return int(FFiles ? Files.size() : Items.size());
    }
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override {
        return Parent.isValid() ? 0 : int(FView->Fields().Count());
    }
    qint32 FieldAt(int Column) const {
        return Column < FView->Fields().Count() ? FView->Fields().Get(Column)->idField() : 0;
    }
    // Returns 0 for a row out of range, and the window's methods read 0 as "no item".
    qint64 IdAt(int Row) const {
        if (Row < 0 || Row >= rowCount()) return 0;
        return FFiles ? Files[size_t(Row)]->idAttachment : Items[size_t(Row)]->idItem;
    }
    QVariant data(const QModelIndex& Index, int Role) const override {
        if (!Index.isValid()) return {};
        const qint32 field = FieldAt(Index.column());
        if (FFiles) {
            TAttachment* a = Files[size_t(Index.row())];
            auto& view = static_cast<TAttachmentView&>(*FView);
            switch (Role) {
            case Qt::DisplayRole: return view.GetFieldText(*a, field, false);
            case Qt::DecorationRole:
                // A field id whose last two digits are 01 marks the icon column. 1305 % 100 is 5,
                // so that field gets no icon. Attachments show text beside the icon, item rows
                // show the icon alone.
                if (field % 100 == 1) return FileShellIcon(a->FileName());
                return {};
            case Qt::ForegroundRole:
                // Only a link can lead to a file that is gone, so stored attachments are not
                // looked up. Links is null in the item models.
                if (a->IsLink() && Links && Links->Missing(a->FileName())) return QColor(Qt::red);
                return {};
            case Qt::UserRole: return a->idAttachment;
            default: return {};
            }
        }
        TDeletedItem* r = Items[size_t(Index.row())];
        auto& view = static_cast<TTrashView&>(*FView);
        switch (Role) {
        case Qt::DisplayRole: return field % 100 == 1 ? QVariant() : QVariant(view.GetFieldText(*r, field, false));
        case Qt::DecorationRole:
            if (field % 100 == 1)
                if (TImageList* images = MainImageList(TMainImageList::TableIL))
                    return images->Icon(GetItemTypeImageIndex(&FView->DB(), r->idItem));
            return {};
        case Qt::UserRole: return r->idItem;
        default: return {};
        }
    }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
        if (Orientation != Qt::Horizontal || Section >= columnCount()) return {};
        const qint32 field = FieldAt(Section);
        if (Role == Qt::DisplayRole) return (!FFiles && field % 100 == 1) ? QString() : FView->GetFieldName(field);
        if (Role == Qt::DecorationRole && !FFiles && field % 100 == 1)
            if (TImageList* images = MainImageList(TMainImageList::TableIL)) return images->Icon(4);
        // The text is a pattern with %s for the field's name, so a column whose header is just an
        // icon still explains itself.
        if (Role == Qt::ToolTipRole) return GetLangStr(2320).replace(QStringLiteral("%s"), FView->GetFieldName(field));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(Index);
        if (Index.isValid() && FFiles) f |= Qt::ItemIsDragEnabled;
        return f;
    }
    QStringList mimeTypes() const override { return {QString::fromLatin1(AttManDragFormat)}; }
    QMimeData* mimeData(const QModelIndexList& Indexes) const override {
        QStringList ids;
        QSet<int> rows;
        // A selected row arrives as one index per column. Two rows in four columns make eight
        // indexes, and the set of rows brings them back to two ids.
        for (const QModelIndex& i : Indexes)
            if (!rows.contains(i.row())) {
                rows.insert(i.row());
                ids << QString::number(IdAt(i.row()));
            }
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(AttManDragFormat), ids.join(u',').toLatin1());
        return data;
    }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    // Sorted with the view's comparison.
    void SortRows() {
        // The sort moves pointers under the tree's indexes, so it is wrapped in a reset, which
        // costs the selection. SortList() saves and restores it for that reason. The sort is
        // stable: rows that compare equal keep their order.
        beginResetModel();
        if (FFiles) {
            auto& view = static_cast<TAttachmentView&>(*FView);
            std::stable_sort(Files.begin(), Files.end(), [&](TAttachment* a, TAttachment* b) { return view.CompareItem(a, b) < 0; });
        } else {
            auto& view = static_cast<TTrashView&>(*FView);
            std::stable_sort(Items.begin(), Items.end(), [&](TDeletedItem* a, TDeletedItem* b) { return view.CompareItem(a, b) < 0; });
        }
        endResetModel();
    }

private:
    TView* FView;
    bool FFiles;
    QTreeView* FTree;
};

// These five functions are the window's ways out to the refresh threads and the main window. They
// can be replaced or emptied, so the code tests each one before calling it.
std::function<void(TAttachmentList&, QObject*)> TAttManForm::FStartRefresh = [](TAttachmentList& List, QObject* Window) {
    ModuleRefresh::StartRefreshThread(List, Window);
};
// Both out parameters may come back null even when the call returns true, and event() handles each
// of them.
std::function<bool(TAttachmentList&, TAttachmentList*&, QStringList*&)> TAttManForm::FGetRefreshResult =
    [](TAttachmentList& List, TAttachmentList*& Items, QStringList*& Deleted) {
        return ModuleRefresh::GetRefreshResult(List, Items, Deleted);
    };
std::function<void(TAttachmentList&)> TAttManForm::FCancelRefresh = [](TAttachmentList& List) {
    ModuleRefresh::CancelRefreshThreads(&List);
};
std::function<void(qint64, int, bool)> TAttManForm::FEditItem = [](qint64 ID, int Kind, bool Deleted) {
    if (auto* main = ShellMainWindow()) main->EditItem(ID, Kind, Deleted, QString(), nullptr);
};
std::function<void(qint64)> TAttManForm::FSelectRecord = [](qint64 ID) {
    if (auto* main = ShellMainWindow()) main->SelectRecord(ID);
};

// --- Creation ----------------------------------------------------------------------------------

TAttManForm::TAttManForm() : TAppWindowForm(nullptr) {
    // There must be a main database at this point, as it is dereferenced at once.
    // ShowAttachmentManager() tests for it before it makes the window.
    TDB& db = *MainDatabase();
    setObjectName(QStringLiteral("AttManForm"));
    // The names do not tell the pages: FAllView serves ItemsVT and FFilesView serves FilesVT on
    // the first page, FAllFilesView serves Files2VT and FView serves Items2VT on the second.
    FAllView = std::make_unique<TAllItemsView>(db, 13);
    FView = std::make_unique<TAllItemsView>(db, 14);
    FFilesView = std::make_unique<TAttachmentView>(db, 15);
    FAllFilesView = std::make_unique<TAttachmentView>(db, 16);
    for (TView* v : {static_cast<TView*>(FAllView.get()), static_cast<TView*>(FView.get()),
                     static_cast<TView*>(FFilesView.get()), static_cast<TView*>(FAllFilesView.get())})
        v->Load(0);
    // Stays the same object for the life of the window. Loads and merges change its contents,
    // because the refresh functions identify a refresh by this list.
    FAttachments = std::make_unique<TAttachmentList>(db, 0);
    FLinks = std::make_unique<TAttachmentLinkStates>();
    // The trees are created further down, so this must not be called before the constructor has
    // made them.
    FLinks->OnRepaint = [this] {
        FilesVT->viewport()->update();
        Files2VT->viewport()->update();
    };

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    AttManPC = new QTabWidget(this);
    v->addWidget(AttManPC, 1);
    StatusBar = new QStatusBar(this);
    StatusLab = new QLabel(StatusBar);
    StatusBar->addWidget(StatusLab, 1);
    v->addWidget(StatusBar);

    auto makeTree = [this](QWidget* Parent) {
        auto* tree = new QTreeView(Parent);
        tree->setRootIsDecorated(false);
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        tree->setAllColumnsShowFocus(true);
        tree->setUniformRowHeights(true);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        auto* header = new TViewHeader(tree);
        tree->setHeader(header);
        header->setSectionsClickable(true);
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        // Without tracking, moves would arrive only while a button is held, and the item hints in
        // eventFilter() need plain hovering.
        tree->setMouseTracking(true);
        return tree;
    };

    // Page 1: items, then their attachments.
    auto* page1 = new QWidget;
    auto* p1 = new QVBoxLayout(page1);
    auto* bar1 = new QHBoxLayout;
    auto* findLab = new QLabel(page1);
    SetTag(findLab, -200);
    FindCB = new QComboBox(page1);
    FindCB->setEditable(true);
    FindCB->setMinimumWidth(160);
    auto* moduleLab = new QLabel(page1);
    SetTag(moduleLab, -581);
    ModulesCB = new QComboBox(page1);
    InclDeletedCB = new QCheckBox(page1);
    SetTag(InclDeletedCB, -8502);
    bar1->addWidget(findLab);
    bar1->addWidget(FindCB);
    bar1->addWidget(moduleLab);
    bar1->addWidget(ModulesCB);
    bar1->addWidget(InclDeletedCB);
    bar1->addStretch(1);
    p1->addLayout(bar1);
    Splitter1 = new QSplitter(Qt::Horizontal, page1);
    ItemsVT = makeTree(Splitter1);
    FilesVT = makeTree(Splitter1);
    p1->addWidget(Splitter1, 1);
    AttManPC->addTab(page1, QString());

    // Page 2: all attachments, then their owners.
    auto* page2 = new QWidget;
    auto* p2 = new QVBoxLayout(page2);
    auto* bar2 = new QHBoxLayout;
    auto* find2Lab = new QLabel(page2);
    SetTag(find2Lab, -200);
    Find2CB = new QComboBox(page2);
    Find2CB->setEditable(true);
    Find2CB->setMinimumWidth(160);
    auto* extLab = new QLabel(page2);
    SetTag(extLab, -7204);
    ExtCB = new QComboBox(page2);
    InclDeleted2CB = new QCheckBox(page2);
    SetTag(InclDeleted2CB, -8502);
    bar2->addWidget(find2Lab);
    bar2->addWidget(Find2CB);
    bar2->addWidget(extLab);
    bar2->addWidget(ExtCB);
    bar2->addWidget(InclDeleted2CB);
    bar2->addStretch(1);
    p2->addLayout(bar2);
    Splitter2 = new QSplitter(Qt::Horizontal, page2);
    Files2VT = makeTree(Splitter2);
    Items2VT = makeTree(Splitter2);
    p2->addWidget(Splitter2, 1);
    AttManPC->addTab(page2, QString());

    FItemsModel = new TAttManModel(this, *FAllView, false, ItemsVT);
    FItems2Model = new TAttManModel(this, *FView, false, Items2VT);
    FFilesModel = new TAttManModel(this, *FFilesView, true, FilesVT);
    FFiles2Model = new TAttManModel(this, *FAllFilesView, true, Files2VT);
    // Both file models share one set of link states, so clearing it in LoadAllAttachments() serves
    // both pages.
    FFilesModel->Links = FLinks.get();
    FFiles2Model->Links = FLinks.get();
    ItemsVT->setModel(FItemsModel);
    Items2VT->setModel(FItems2Model);
    FilesVT->setModel(FFilesModel);
    Files2VT->setModel(FFiles2Model);
    const int rowHeight = fontMetrics().height() + 5;
    for (QTreeView* t : {ItemsVT, Items2VT, FilesVT, Files2VT}) t->setIconSize(QSize(16, std::min(16, rowHeight)));
    FilesVT->setDragEnabled(true);
    FilesVT->setDragDropMode(QAbstractItemView::DragOnly);
    Files2VT->setDragEnabled(true);
    Files2VT->setDragDropMode(QAbstractItemView::DragOnly);
    // The model itself takes no drops. eventFilter() on the viewport answers the drag events and
    // passes a drop on to DropOnItems().
    ItemsVT->setAcceptDrops(true);
    ItemsVT->viewport()->setAcceptDrops(true);

    // Filling the dependent list waits until the selection rests. Each change starts the 100 ms
    // again, so running down ten rows with the arrow key held fills it once, after the last step.
    ShowTimer = new QTimer(this);
    ShowTimer->setSingleShot(true);
    ShowTimer->setInterval(100);
    connect(ShowTimer, &QTimer::timeout, this, [this] { SelectionChanged(); });
    // Has to come after setModel(), which gives the tree a new selection model. The flag keeps a
    // reload from starting the timer while the row vectors are being rebuilt.
    connect(ItemsVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FItemsLoading) RestartShowTimer();
    });
    connect(Files2VT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FItemsLoading) RestartShowTimer();
    });
    connect(FilesVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateStatus(); });
    connect(AttManPC, &QTabWidget::currentChanged, this, [this] { SelectionChanged(); });
    connect(InclDeletedCB, &QCheckBox::toggled, this, [this] { LoadAllAttachments(0); });
    // Typing or choosing a module filters the rows already loaded; false for Reload means the
    // database is not read.
    connect(FindCB, &QComboBox::editTextChanged, this, [this] { FillItemList(false, false); });
    connect(ModulesCB, &QComboBox::currentIndexChanged, this, [this] { FillItemList(false, false); });
    connect(Find2CB, &QComboBox::editTextChanged, this, [this] { FillAllFiles(0); });
    connect(ExtCB, &QComboBox::currentIndexChanged, this, [this] { FillAllFiles(0); });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        // Keeps the left pane's share of the page, which resizeEvent() applies again. 300 of 1000
        // pixels is 0.3, so at a width of 1200 the pane gets 360.
        if (AttManPC->width() > 0) FK1 = float(ItemsVT->width()) / float(AttManPC->width());
    });
    connect(Splitter2, &QSplitter::splitterMoved, this, [this] {
        if (AttManPC->width() > 0) FK2 = float(Files2VT->width()) / float(AttManPC->width());
    });

    // Menus.
    ItemsPM = new QMenu(this);
    ItemsDetailsMI = ItemsPM->addAction(QString(), this, [this] { DetailsExecute(); });
    ItemsGoToMI = ItemsPM->addAction(QString(), this, [this] { GoToItemExecute(); });
    ItemsDeleteMI = ItemsPM->addAction(QString(), this, [this] { DeleteItemsExecute(); });
    ItemsPM->addSeparator();
    ModulesMI = ItemsPM->addMenu(QString());
    connect(ModulesMI, &QMenu::aboutToShow, this, [this] {
        // The menu works through the combo box: setting its index fires the signal that refills
        // the list, and the box and the check marks agree. An entry the box does not know gives -1
        // and is ignored.
        FillModuleFilterMenu(ModulesMI, [this](QAction* Item) {
            const int at = ModulesCB->findData(Item->data());
            if (at >= 0) ModulesCB->setCurrentIndex(at);
        });
        for (QAction* a : ModulesMI->actions()) {
            a->setCheckable(true);
            a->setChecked(a->data() == ModulesCB->currentData());
        }
    });
    FilesPM = new QMenu(this);
    FilesOpenMI = FilesPM->addAction(QString(), this, [this] { OpenExecute(); });
    FilesSaveAsMI = FilesPM->addAction(QString(), this, [this] { SaveAsExecute(); });
    FilesAddMI = FilesPM->addAction(QString(), this, [this] { AddExecute(); });
    FilesDeleteMI = FilesPM->addAction(QString(), this, [this] { DeleteFilesExecute(); });
    for (QTreeView* t : {ItemsVT, Items2VT}) {
        connect(t, &QWidget::customContextMenuRequested, this, [this, t](const QPoint& p) {
            // Focus comes first because ItemList() picks the tree by focus. Otherwise the menu
            // could act on the other page's list.
            t->setFocus();
            UpdateItemActions();
            // The module filter applies to the first page's items, so its submenu is hidden for
            // the owners list.
            ModulesMI->menuAction()->setVisible(t == ItemsVT);
            ItemsPM->popup(t->viewport()->mapToGlobal(p));
        });
        connect(t, &QTreeView::doubleClicked, this, [this] { DetailsExecute(); });
    }
    for (QTreeView* t : {FilesVT, Files2VT}) {
        connect(t, &QWidget::customContextMenuRequested, this, [this, t](const QPoint& p) {
            // FileList() decides by focus as well, so the clicked tree must hold it before the
            // actions are updated.
            t->setFocus();
            UpdateFileActions();
            FilesPM->popup(t->viewport()->mapToGlobal(p));
        });
        connect(t, &QTreeView::doubleClicked, this, [this] { OpenExecute(); });
    }
    auto wireHeader = [this](QTreeView* tree, TView* view) {
        static_cast<TViewHeader*>(tree->header())->SetView(view);
        connect(tree->header(), &QHeaderView::sectionClicked, this,
                [this, tree, view](int Column) { HeaderClicked(tree, *view, Column); });
        connect(tree->header(), &QWidget::customContextMenuRequested, this,
                [this, tree, view](const QPoint& p) { FieldsPopup(tree, *view, tree->header()->mapToGlobal(p)); });
    };
    wireHeader(ItemsVT, FAllView.get());
    wireHeader(Items2VT, FView.get());
    wireHeader(FilesVT, FFilesView.get());
    wireHeader(Files2VT, FAllFilesView.get());

    // Last: the filter reads all four lists.
    for (QTreeView* t : {ItemsVT, Items2VT, FilesVT, Files2VT}) t->viewport()->installEventFilter(this);
    AttManInstance() = this;
    AttManChanged = true;
    // The callback is static and gets no window, so it finds the open one through
    // AttManInstance().
    if (TDatabase* main = MainDatabase()) main->AddEventAlert(QStringLiteral("ATTACHMENT"), &TAttManForm::AttachmentAlert);
    // Sets the texts and builds the columns of all four trees, so the models, menus and combo
    // boxes must exist by now.
    LanguageChanged();
    resize(Settings::Layout::WindowBounds(QStringLiteral("AttMan")).size().expandedTo(QSize(200, 150)));
}

TAttManForm::~TAttManForm() {
    // The views go with the window's children, after this object's own
    // part: their events must not reach a filter that asks them about
    // themselves while they are half destroyed.
    for (QTreeView* t : {ItemsVT, Items2VT, FilesVT, Files2VT}) t->viewport()->removeEventFilter(this);
    // The refresh works with FAttachments, which is freed with this object, so it has to end
    // first.
    if (FCancelRefresh) FCancelRefresh(*FAttachments);
    Settings::Layout::AttManMaximized = isMaximized();
    Settings::Layout::AttManTab1Left = ItemsVT->width();
    Settings::Layout::AttManTab2Left = Files2VT->width();
    // The column widths live in the headers, so they are stored in the views before the trees are
    // deleted below.
    SaveColumnsToView(ItemsVT->header(), *FAllView);
    SaveColumnsToView(Items2VT->header(), *FView);
    SaveColumnsToView(FilesVT->header(), *FFilesView);
    SaveColumnsToView(Files2VT->header(), *FAllFilesView);
    // The lists draw through the views and rows freed below: they go first.
    delete AttManPC;
    AttManPC = nullptr;
    // Tests for itself, so that a different window entered here in the meantime would not be
    // forgotten.
    if (AttManInstance() == this) AttManInstance() = nullptr;
}

TAttManForm* TAttManForm::Instance() {
    return AttManInstance();
}

bool TAttManForm::Changed() const {
    return AttManChanged;
}

void TAttManForm::LanguageChanged() {
    TAppWindowForm::LanguageChanged();
    setWindowTitle(GetLangStr(7200));
    AttManPC->setTabText(0, GetLangStr(7201));
    AttManPC->setTabText(1, GetLangStr(2300));
    ItemsDetailsMI->setText(GetLangStr(37));
    ItemsGoToMI->setText(GetLangStr(8508));
    ItemsDeleteMI->setText(GetLangStr(34));
    ModulesMI->setTitle(GetLangStr(583));
    FilesOpenMI->setText(GetLangStr(45));
    FilesSaveAsMI->setText(GetLangStr(104));
    FilesAddMI->setText(GetLangStr(46));
    FilesDeleteMI->setText(GetLangStr(13));
    BuildColumns(ItemsVT, *FAllView);
    BuildColumns(Items2VT, *FView);
    BuildColumns(FilesVT, *FFilesView);
    BuildColumns(Files2VT, *FAllFilesView);
    FillModules();
    // Entry 0 is the one for all types and the only translated one; the others are extensions.
    // Before the first load the box is still empty.
    if (ExtCB->count() > 0) ExtCB->setItemText(0, GetLangStr(7205));
}

void TAttManForm::FillModules() {
    // Refilling the box would lose the chosen module, so it is found again by its data, since the
    // text may have changed language. If it is no longer there, entry 0 is taken. Signals are
    // blocked so that this does not refill the item list.
    const QVariant current = ModulesCB->currentData();
    const QSignalBlocker block(ModulesCB);
    FillModuleCombo(ModulesCB);
    const int at = ModulesCB->findData(current);
    ModulesCB->setCurrentIndex(at >= 0 ? at : 0);
}

void TAttManForm::BuildColumns(QTreeView* List, TView& View) {
    auto* model = static_cast<TAttManModel*>(List->model());
    // The reset comes first so that the tree asks for the view's columns before they are hidden or
    // sized. Column i is field i throughout the model. A width of 0 leaves the tree's own width.
    model->Reset();
    TFieldList& fields = View.Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        TField* f = fields.Get(i);
        List->setColumnHidden(int(i), !f->Visible());
        if (f->Width() > 0) List->setColumnWidth(int(i), f->Width());
    }
    ApplyViewColumns(List, View, List->viewport()->width(), nullptr);
}

void TAttManForm::HeaderClicked(QTreeView* List, TView& View, int Column) {
    // The click changes the sort order kept in the view. The rows move only with SortList(), which
    // compares through that view.
    ApplyHeaderClick(List, View, Column, QApplication::keyboardModifiers(), false);
    SortList(List);
}

void TAttManForm::SortList(QTreeView* List) {
    auto* model = static_cast<TAttManModel*>(List->model());
    // Row numbers mean nothing after the sort, so the selection and the current row are remembered
    // by id. SelectRows() makes the first selected row current, and the loop after it puts the
    // current mark back where it was, without touching the selection.
    QList<qint64> keep;
    for (const QModelIndex& i : List->selectionModel()->selectedRows()) keep << model->IdAt(i.row());
    const qint64 focused = List->currentIndex().isValid() ? model->IdAt(List->currentIndex().row()) : 0;
    model->SortRows();
    SelectRows(List, keep);
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->IdAt(r) == focused)
            List->selectionModel()->setCurrentIndex(model->index(r, 0), QItemSelectionModel::NoUpdate);
}

void TAttManForm::FieldsPopup(QTreeView* List, TView& View, const QPoint& Pos) {
    QMenu menu(this);
    FillFieldsPopupMenu(&menu, [this, List, &View](QAction* Item) {
        // The menu entry's tag is the field's index, which is also the column number. The choice
        // is written to the view, so BuildColumns() keeps it later.
        const int at = int(MenuItemData(Item).Tag);
        if (at < 0 || at >= View.Fields().Count()) return;
        TField* f = View.Fields().Get(at);
        f->SetVisible(!f->Visible());
        List->setColumnHidden(at, !f->Visible());
    }, View.Fields());
    menu.exec(Pos);
}

// --- Loading -----------------------------------------------------------------------------------

bool TAttManForm::IsInlineMailPart(const TAttachment& Attachment) const {
    // An attachment counts as inline when it has a content id and its owner is a message. A
    // content id on another kind of item does not hide it.
    return !Attachment.CID.isEmpty() && ItemTypeOfID(Attachment.idParent) == itMessage;
}

quint32 TAttManForm::ModuleMask(int Module) {
    // Each bit stands for one item type, tested as 1 << type. Module 1 gives 8, which is bit 3, so
    // items of type 3 pass; module 4 gives 3, types 0 and 1. The default 1183 is the sum of all
    // the values above: 8 + 16 + 4 + 3 + 128 + 1024.
    switch (Module) {
    case 1: return 8;
    case 2: return 16;
    case 3: return 4;
    case 4: return 3;
    case 5: return 128;
    case 6: return 1024;
    default: return 1183;
    }
}

void TAttManForm::LoadAllAttachments(qint64 ID) {
    // An ID of 0 means "stay on the current row". Both current ids are read before the models are
    // emptied, since a reset forgets them.
    if (ID == 0 && ItemsVT->currentIndex().isValid()) ID = FItemsModel->IdAt(ItemsVT->currentIndex().row());
    const qint64 file2 = Files2VT->currentIndex().isValid() ? FFiles2Model->IdAt(Files2VT->currentIndex().row()) : 0;
    FLinks->Clear();
    // A refresh under way compares with the list about to be reloaded.
    if (FCancelRefresh) FCancelRefresh(*FAttachments);
    // While this is set, FillItemList() turns back and UpdateStatus() does nothing, so neither
    // reads the list halfway through its replacement.
    FAttLoading = true;
    // The lists point into the attachments about to be replaced.
    FFilesModel->Files.clear();
    FFiles2Model->Files.clear();
    FFilesModel->Reset();
    FFiles2Model->Reset();
    FAttachments->LoadAll(InclDeletedCB->isChecked());
    // Inline parts of messages are no files of their own: they leave the list.
    AttManKeepOnly(*FAttachments, [this](const TAttachment& a) { return !IsInlineMailPart(a); });
    // The extensions are in upper case already, so each type is entered once however the file
    // names are written.
    QStringList types;
    for (qsizetype i = 0; i < FAttachments->Count(); ++i) {
        const QString ext = AttManExtension(FAttachments->Get(i)->FileName());
        if (!ext.isEmpty() && !types.contains(ext)) types << ext;
    }
    types.sort();
    {
        // The box is rebuilt without signals, since each change would otherwise run
        // FillAllFiles(). A type chosen before falls back to all types.
        const QSignalBlocker block(ExtCB);
        ExtCB->clear();
        ExtCB->addItem(GetLangStr(7205));
        ExtCB->addItems(types);
        ExtCB->setCurrentIndex(0);
    }
    // Has to be cleared before the next call, which would otherwise return at once. The order of
    // the two fills matters too: FillItemList() may remove attachments of private items, and
    // FillAllFiles() must take what is left.
    FAttLoading = false;
    FillItemList(true, true, ID);
    FillAllFiles(file2);
}

void TAttManForm::FillItemList(bool Reload, bool Columns, qint64 ID) {
    // A call that arrives during a fill does not start a second one. It sets FCancelSearch, and
    // the running fill starts over with the current filter.
    if (FAttLoading) {
        FCancelSearch = true;
        return;
    }
    FAttLoading = true;
    {
        const QSignalBlocker block(InclDeleted2CB);
        InclDeleted2CB->setChecked(InclDeletedCB->isChecked());
    }
    if (ID == 0 && ItemsVT->currentIndex().isValid()) ID = FItemsModel->IdAt(ItemsVT->currentIndex().row());
    // Painting stays off until the rows are complete and sorted.
    ItemsVT->setUpdatesEnabled(false);
    ItemsVT->clearSelection();
    if (Columns) BuildColumns(ItemsVT, *FAllView);
    // A continue in here jumps to the test at the end, so a cancelled pass is repeated, and an
    // undisturbed one leaves the loop.
    do {
        FCancelSearch = false;
        if (Reload) {
            FItemsLoading = true;
            // Both item models point at rows of FAllView, and Load() replaces those, so models and
            // FItemRows are emptied beforehand.
            FItems2Model->Items.clear();
            FItems2Model->Reset();
            FItemsModel->Items.clear();
            FItemsModel->Reset();
            FItemRows.clear();
            TAllItemList& all = FAllView->AllItems();
            all.LoadPrivate = !AllModulesHidePrivate();
            // Loads the items of all modules whatever the box says. The module filter is applied
            // further down, so switching modules needs no new load.
            all.Load(ModuleMask(0), InclDeletedCB->isChecked(), false);
            if (FCancelSearch) continue;
            const bool someHide = !NoModuleHidesPrivate();
            QSet<qint64> parents;
            parents.reserve(int(FAttachments->Count()));
            // Collects the owners once, so that the test of each item is a lookup and not a walk
            // through the attachments. Items without an attachment are left out.
            for (qsizetype i = 0; i < FAttachments->Count(); ++i) parents.insert(FAttachments->Get(i)->idParent);
            QSet<qint64> kept;
            for (qsizetype i = 0; i < all.Count(); ++i) {
                TDeletedItem* r = all.Get(i);
                if (someHide && r->GetStatus() == isPrivate && HidePrivateItems(r->ItemType)) continue;
                if (!parents.contains(r->idItem)) continue;
                FItemRows.push_back(r);
                kept.insert(r->idItem);
            }
            if (someHide) {
                // Attachments of hidden private items are hidden with them.
                FFilesModel->Files.clear();
                FFiles2Model->Files.clear();
                FFilesModel->Reset();
                FFiles2Model->Reset();
                AttManKeepOnly(*FAttachments, [&kept](const TAttachment& a) { return kept.contains(a.idParent); });
            }
        }
        if (FCancelSearch) continue;
        // From here on the pass works on FItemRows alone, which is all that a change of the search
        // text or module needs.
        const quint32 mask = ModuleMask(ModulesCB->currentData().toInt());
        const QString find = FindCB->currentText().toUpper();
        std::vector<TDeletedItem*> rows;
        for (TDeletedItem* r : FItemRows) {
            const int kind = int(r->ItemType);
            // Types above 31 have no bit in the mask, and shifting that far would be undefined.
            // For module 1 the mask is 8, so type 3 passes (1 << 3 is 8) and type 4 does not.
            if (kind > 31 || !(mask & (1u << kind))) continue;
            if (!find.isEmpty() && !FAllView->GetFieldText(*r, 1305, false).toUpper().contains(find)) continue;
            rows.push_back(r);
        }
        FItemsModel->Items = std::move(rows);
    } while (FCancelSearch);
    FItemsModel->SortRows();
    // Looks for the wanted row after the sort, as its position is settled only then. If the filter
    // took it out, no row is current.
    for (int r = FItemsModel->rowCount() - 1; r >= 0; --r)
        if (ID != 0 && FItemsModel->IdAt(r) == ID) {
            ItemsVT->selectionModel()->setCurrentIndex(FItemsModel->index(r, 0),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            break;
        }
    ItemsVT->setUpdatesEnabled(true);
    // Both flags must be down before SelectionChanged(), since UpdateStatus() returns while
    // FAttLoading is set. That call also stops a timer the selection above may have started.
    FAttLoading = false;
    FItemsLoading = false;
    SelectionChanged();
}

void TAttManForm::FillAllFiles(qint64 ID) {
    Files2VT->setUpdatesEnabled(false);
    Files2VT->clearSelection();
    // The search looks at the base name and ignores case, so a folder name in a link's path does
    // not match.
    const QString find = Find2CB->currentText().toUpper();
    // Index 0 is the entry for all types, and an empty type switches the test off. The other
    // entries come from AttManExtension(), so they compare exactly with it.
    const QString type = ExtCB->currentIndex() > 0 ? ExtCB->currentText() : QString();
    std::vector<TAttachment*> rows;
    for (qsizetype i = 0; i < FAttachments->Count(); ++i) {
        TAttachment* a = FAttachments->Get(i);
        if (!find.isEmpty() && !AttachmentBaseName(a->FileName()).toUpper().contains(find)) continue;
        if (!type.isEmpty() && AttManExtension(a->FileName()) != type) continue;
        rows.push_back(a);
    }
    FFiles2Model->Files = std::move(rows);
    FFiles2Model->SortRows();
    for (int r = 0; r < FFiles2Model->rowCount(); ++r)
        if (ID != 0 && FFiles2Model->IdAt(r) == ID) {
            Files2VT->selectionModel()->setCurrentIndex(FFiles2Model->index(r, 0),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            break;
        }
    Files2VT->setUpdatesEnabled(true);
}

void TAttManForm::RestartShowTimer() {
    ShowTimer->start();
}

void TAttManForm::SelectionChanged() {
    // The list is filled now, so a pending timer would only do the same again. Calls from the tab
    // change and the fills come here directly, without the delay.
    ShowTimer->stop();
    if (AttManPC->currentIndex() == 1) {
        // Second page: the owners are picked from the loaded FItemRows by the parents of the
        // chosen files. Three files of one item give one owner row. With nothing selected the list
        // is empty.
        QSet<qint64> parents;
        for (TAttachment* a : SelectedAttachments(Files2VT)) parents.insert(a->idParent);
        std::vector<TDeletedItem*> rows;
        for (TDeletedItem* r : FItemRows)
            if (parents.contains(r->idItem)) rows.push_back(r);
        FItems2Model->Items = std::move(rows);
        FItems2Model->SortRows();
    } else {
        // First page: the attachments of all selected items in one list, again without reading the
        // database.
        QSet<qint64> parents;
        for (TDeletedItem* r : SelectedItems(ItemsVT)) parents.insert(r->idItem);
        std::vector<TAttachment*> rows;
        for (qsizetype i = 0; i < FAttachments->Count(); ++i) {
            TAttachment* a = FAttachments->Get(i);
            if (parents.contains(a->idParent) && !IsInlineMailPart(*a)) rows.push_back(a);
        }
        FFilesModel->Files = std::move(rows);
        FFilesModel->SortRows();
    }
    UpdateStatus();
}

void TAttManForm::UpdateStatus() {
    if (FAttLoading) return;
    if (AttManPC->currentIndex() == 1) {
        std::vector<TAttachment*> chosen = SelectedAttachments(Files2VT);
        // Without a selection the figures cover all files shown. Links count as files but add no
        // size: a stored file of 2 KB and a link give 2 files and 2 KB.
        if (chosen.empty()) chosen = FFiles2Model->Files;
        qint64 size = 0;
        for (TAttachment* a : chosen) size += a->IsLink() ? 0 : a->GetSize();
        StatusLab->setText(AttManFormat(GetLangStr(7208), {SizeToText(size, 0), QString::number(chosen.size())}));
    } else {
        const qsizetype selectedItems = SelectedItems(ItemsVT).size();
        const qsizetype files = selectedItems > 0 ? qsizetype(FFilesModel->Files.size()) : FAttachments->Count();
        const qsizetype items = selectedItems > 0 ? selectedItems : qsizetype(FItemsModel->Items.size());
        StatusLab->setText(AttManFormat(GetLangStr(7207), {QString::number(files), QString::number(items)}));
    }
}

QString TAttManForm::StatusText() const {
    return StatusLab->text();
}

// --- Selections --------------------------------------------------------------------------------

QTreeView* TAttManForm::ItemList() const {
    // The tree with the focus decides, and the first page's list stands in when neither has it.
    // Commands must therefore not depend on the page alone.
    return Items2VT->hasFocus() ? Items2VT : ItemsVT;
}

QTreeView* TAttManForm::FileList() const {
    // Falls back to the second page's list when FilesVT does not have the focus.
    return FilesVT->hasFocus() ? FilesVT : Files2VT;
}

std::vector<TAttachment*> TAttManForm::SelectedAttachments(QTreeView* List) const {
    auto* model = static_cast<TAttManModel*>(List->model());
    std::vector<TAttachment*> out;
    QModelIndexList rows = List->selectionModel()->selectedRows();
    // The selection model reports rows in the order they were selected; commands work through them
    // from top to bottom. List must be one of the two attachment trees, because the rows are taken
    // from Files.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows) out.push_back(model->Files[size_t(i.row())]);
    return out;
}

std::vector<TDeletedItem*> TAttManForm::SelectedItems(QTreeView* List) const {
    auto* model = static_cast<TAttManModel*>(List->model());
    std::vector<TDeletedItem*> out;
    QModelIndexList rows = List->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows) out.push_back(model->Items[size_t(i.row())]);
    return out;
}

QList<qint64> TAttManForm::ItemRows(QTreeView* List) const {
    auto* model = static_cast<TAttManModel*>(List->model());
    QList<qint64> out;
    // Goes through IdAt(), so it serves item and attachment trees alike.
    for (int r = 0; r < model->rowCount(); ++r) out << model->IdAt(r);
    return out;
}

QList<qint64> TAttManForm::AttachmentRows(QTreeView* List) const {
    return ItemRows(List);
}

void TAttManForm::SelectRows(QTreeView* List, const QList<qint64>& IDs) {
    auto* model = static_cast<TAttManModel*>(List->model());
    QItemSelection selection;
    int first = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (IDs.contains(model->IdAt(r))) {
            // The range covers all columns because selectedRows() reports a row only when it is
            // selected across its whole width.
            selection.select(model->index(r, 0), model->index(r, model->columnCount() - 1));
            if (first < 0) first = r;
        }
    // Applied in one step, so listeners see one change and not one for each row. Ids not in the
    // list are skipped, and an empty list clears the selection.
    List->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (first >= 0) List->selectionModel()->setCurrentIndex(model->index(first, 0), QItemSelectionModel::NoUpdate);
}

// --- Item commands -----------------------------------------------------------------------------

void TAttManForm::UpdateItemActions() {
    QTreeView* list = ItemList();
    const bool enabled = list->hasFocus() && list->currentIndex().isValid();
    ItemsDetailsMI->setEnabled(enabled);
    ItemsGoToMI->setEnabled(enabled);
    ItemsDeleteMI->setEnabled(enabled);
}

void TAttManForm::DetailsExecute() {
    QTreeView* list = ItemList();
    if (!list->currentIndex().isValid()) return;
    // Opens the current row, not the whole selection.
    TDeletedItem* r = static_cast<TAttManModel*>(list->model())->Items[size_t(list->currentIndex().row())];
    // The lookup is needed only when deleted items are included, as the load leaves them out
    // otherwise.
    const bool deleted = InclDeletedCB->isChecked() && IsItemDeleted(FAttachments->DB(), r->idItem);
    if (FEditItem) FEditItem(r->idItem, int(r->ItemType), deleted);
}

void TAttManForm::GoToItemExecute() {
    QTreeView* list = ItemList();
    if (!list->currentIndex().isValid()) return;
    if (FSelectRecord) FSelectRecord(static_cast<TAttManModel*>(list->model())->IdAt(list->currentIndex().row()));
}

void TAttManForm::DeleteItemsExecute() {
    QTreeView* list = ItemList();
    // The focused row counts as chosen even when it is not selected, as after Ctrl and a click.
    if (list->currentIndex().isValid())
        list->selectionModel()->select(list->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::vector<TDeletedItem*> items = SelectedItems(list);
    if (items.empty()) return;
    // One read-only item stops the whole command before anything is deleted, so there is no
    // half-done deletion.
    for (TDeletedItem* r : items)
        if (r->GetStatusReadOnly()) {
            ShowMessageBox(GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
            return;
        }
    if (ShowMessageBox(GetLangStr(2807), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // For good, not into the trash; the delete triggers take the attachments along.
    std::vector<std::pair<qint64, TItemType>> targets;
    // Ids and types are copied first, so the loop that deletes does not depend on the row objects.
    for (TDeletedItem* r : items) targets.emplace_back(r->idItem, r->ItemType);
    for (const auto& [id, kind] : targets) DeleteItemsByIDs(FAttachments->DB(), QString::number(id), kind, false);
    LoadAllAttachments(0);
    FFilesModel->Files.clear();
    FFilesModel->Reset();
    FItems2Model->Items.clear();
    FItems2Model->Reset();
}

// --- Attachment commands -----------------------------------------------------------------------

void TAttManForm::UpdateFileActions() {
    QTreeView* list = FileList();
    const std::vector<TAttachment*> chosen = SelectedAttachments(list);
    const bool focused = list->currentIndex().isValid();
    // all_of is true for an empty range, so the test for an empty selection keeps Open visible
    // when nothing is chosen.
    const bool allPGP = !chosen.empty() && std::all_of(chosen.begin(), chosen.end(), [](TAttachment* a) {
        return a->FileName().endsWith(QStringLiteral(".pgp"), Qt::CaseInsensitive);
    });
    FilesOpenMI->setEnabled(focused);
    FilesOpenMI->setVisible(!allPGP);
    // One stored file among the selection is enough, because SaveAsExecute() passes over the
    // links.
    FilesSaveAsMI->setEnabled(std::any_of(chosen.begin(), chosen.end(), [](TAttachment* a) { return !a->IsLink(); }));
    FilesAddMI->setVisible(list == FilesVT);
    const std::vector<TDeletedItem*> owners = SelectedItems(ItemsVT);
    // Adding needs one clear target: a current item and at most one selected. Messages and
    // read-only items take no new files.
    const bool oneItem = ItemsVT->currentIndex().isValid() && owners.size() <= 1;
    TDeletedItem* owner = ItemsVT->currentIndex().isValid() ? FItemsModel->Items[size_t(ItemsVT->currentIndex().row())] : nullptr;
    FilesAddMI->setEnabled(oneItem && owner && owner->ItemType != itMessage && !owner->GetStatusReadOnly());
    bool readOnlyOwner = false;
    // The owners come from different places: on the first page they are the selected items, on the
    // second the rows of the owners list. One read-only owner blocks the deletion of all chosen
    // files.
    for (TDeletedItem* r : list == FilesVT ? owners : FItems2Model->Items)
        if (r->GetStatusReadOnly()) readOnlyOwner = true;
    FilesDeleteMI->setEnabled(focused && !readOnlyOwner);
}

void TAttManForm::OpenExecute() {
    QTreeView* list = FileList();
    if (list->currentIndex().isValid())
        list->selectionModel()->select(list->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    for (TAttachment* a : SelectedAttachments(list)) {
        try {
            OpenAttachment(*a, false, this);
        } catch (const EDeadLinkDecision& e) {
            if (e.Remove()) {
                // The user agreed already: removed without a second question.
                SelectRows(list, {a->idAttachment});
                FDeleteNotConfirm = true;
                DeleteFilesExecute();
                // DeleteFilesExecute() leaves this flag on true, so it is set back and the next
                // deletion asks. The return below is needed because the removal replaces or frees
                // what the remaining pointers of the loop refer to.
                FDeleteNotConfirm = false;
            }
            return;
        } catch (const std::exception& e) {
            AddLog(QStringLiteral("Attachment not opened: ") + QString::fromUtf8(e.what()));
            return;
        }
    }
}

void TAttManForm::SaveAsExecute() {
    QTreeView* list = FileList();
    if (list->currentIndex().isValid())
        list->selectionModel()->select(list->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    for (TAttachment* a : SelectedAttachments(list))
        if (!a->IsLink()) SaveAttachmentAs(*a, false, this);
}

void TAttManForm::AddExecute() {
    if (!ItemsVT->currentIndex().isValid()) return;
    QStringList files;
    TFileQuestion question;
    question.Owner = this;
    if (Dialogs().OpenFiles(question, files)) AddFilesToItem(files);
}

TAttachment* TAttManForm::AddCopy(qint64 Target, const QString& FileName) {
    TAttachment* a = FAttachments->AddNew();
    // The owner is set before the file is stored, so the stored attachment has its parent from the
    // start.
    a->idParent = Target;
    try {
        a->StoreFromFile(FileName);
    } catch (...) {
        // Nothing half-added: the attachment and any row of it go again.
        const qsizetype at = FAttachments->IndexOfItem(a->idAttachment);
        if (at >= 0) FAttachments->Delete(at, false);
        throw;
    }
    return a;
}

// Errors are kept and thrown again at the end, so that the lists are filled and the status is
// taken down first. Files added before the failing one stay, and those after it are not tried.
void TAttManForm::AddFilesToItem(const QStringList& Files) {
    std::exception_ptr failure;
    int choice = Settings::Options::AddAttachmentByDefault ? 0 : 1;
    // The row is tested again because the question runs its own event loop, during which the list
    // may have been refilled. Choice 0 stores copies and 1 stores links; the answer becomes the
    // next default.
    if (AskAttachLinkOrCopy(this, choice) && ItemsVT->currentIndex().isValid()) {
        Settings::Options::AddAttachmentByDefault = choice == 0;
        const qint64 target = FItemsModel->IdAt(ItemsVT->currentIndex().row());
        if (choice == 1) {
            for (const QString& name : Files) {
                TAttachment* a = FAttachments->AddNew();
                a->idParent = target;
                // A link stores the file's name and leaves the content where it is.
                a->SetFileName(name);
                try {
                    a->Store(false);
                } catch (...) {
                    FAttachments->Delete(FAttachments->IndexOfItem(a->idAttachment), false);
                    failure = std::current_exception();
                    break;
                }
            }
        } else {
            ShowStatus(GetLangStr(2305), QString(), true);
            try {
                for (const QString& name : Files) {
                    const QFileInfo info(name);
                    if (info.isFile())
                        AddCopy(target, name);
                    else if (info.isDir())
                        for (const QFileInfo& f : QDir(name).entryInfoList(QDir::Files, QDir::Name)) AddCopy(target, f.filePath());
                }
            } catch (...) {
                failure = std::current_exception();
            }
            HideStatus();
        }
    }
    FillAllFiles(0);
    SelectionChanged();
    if (failure) std::rethrow_exception(failure);
}

void TAttManForm::DeleteFilesExecute() {
    QTreeView* list = FileList();
    if (list->currentIndex().isValid())
        list->selectionModel()->select(list->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::vector<TAttachment*> chosen = SelectedAttachments(list);
    if (chosen.empty()) return;
    // The flag is tested first, so no question appears once it is set.
    if (!FDeleteNotConfirm && ShowMessageBox(GetLangStr(2309), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    std::vector<std::pair<qint64, qint64>> ids;
    // The attachment objects go during the loop below, so ids and parents are noted beforehand and
    // the models give up their pointers.
    for (TAttachment* a : chosen) ids.emplace_back(a->idAttachment, a->idParent);
    FFilesModel->Files.clear();
    FFiles2Model->Files.clear();
    FFilesModel->Reset();
    FFiles2Model->Reset();
    for (const auto& [id, parent] : ids) {
        FAttachments->DeleteItem(id, false);
        // The owner is touched once for each file removed, so two files of one item touch it
        // twice.
        TouchItem(FAttachments->DB(), parent, false);
    }
    if (list == Files2VT) {
        FItems2Model->Items.clear();
        FItems2Model->Reset();
    }
    FillAllFiles(0);
    SelectionChanged();
    // After the first confirmed removal the window asks no more.
    FDeleteNotConfirm = true;
}

void TAttManForm::MoveAttachments(const QList<qint64>& IDs, qint64 Target) {
    // An id of 0 stands for "no item", as IdAt() returns it for a row that is not there.
    if (IDs.isEmpty() || Target == 0) return;
    MoveAttachmentsTo(FAttachments->DB(), IDs, Target);
    SelectionChanged();
}

void TAttManForm::MergeRefresh(TAttachmentList& Items, const QStringList& Deleted) {
    // Attachments are updated in place, added or replaced below, so neither file model may keep a
    // pointer meanwhile.
    FFilesModel->Files.clear();
    FFiles2Model->Files.clear();
    FFilesModel->Reset();
    FFiles2Model->Reset();
    for (qsizetype i = 0; i < Items.Count(); ++i) {
        TAttachment* a = Items.Get(i);
        if (IsInlineMailPart(*a)) continue;
        // Matches by id. With 5 and 7 listed, 7 and 9 arriving and 5 reported deleted, 7 is
        // updated, 9 is added and 5 leaves the list.
        TAttachment* own = FAttachments->FindItem(a->idAttachment);
        if (!own) own = FAttachments->AddNew();
        own->Assign(*a, true);
        own->idParent = a->idParent;
        own->LastChanged = a->LastChanged;
    }
    // Deleted ids always leave the list, also when others were added: an
    // attachment that is gone must not stay listed.
    QSet<qint64> gone;
    for (const QString& id : Deleted) gone.insert(id.toLongLong());
    if (!gone.isEmpty())
        AttManKeepOnly(*FAttachments, [&gone](const TAttachment& a) { return !gone.contains(a.idAttachment); });
    // Reloads the item rows, because a new attachment may belong to an item that had none and so
    // was not listed. The columns are left as they are.
    FillItemList(true, false);
    FillAllFiles(0);
}

// --- Events ------------------------------------------------------------------------------------

void TAttManForm::AttachmentAlert() {
    // Set even without a window or with the main window hidden. In that case nothing is started
    // here, and showEvent() finds the flag later.
    AttManChanged = true;
    TAttManForm* form = AttManInstance();
    if (!form) return;
    QWidget* main = qobject_cast<QWidget*>(MainForm());
    if (main && !main->isVisible()) return;
    if (FStartRefresh)
        FStartRefresh(*form->FAttachments, form);
    else
        form->LoadAllAttachments(0);
}

bool TAttManForm::event(QEvent* Event) {
    if (int(Event->type()) == 1224) {
        TDatabase* main = MainDatabase();
        TAttachmentList* items = nullptr;
        QStringList* deleted = nullptr;
        // A result is not taken during a load, because the merge would change the list being
        // filled. The event counts as handled either way, and AttManChanged stays set unless a
        // merge took place.
        if (main && main->Connected() && !FAttLoading && FGetRefreshResult &&
            FGetRefreshResult(*FAttachments, items, deleted)) {
            QStringList gone = deleted ? *deleted : QStringList();
            if (items)
                MergeRefresh(*items, gone);
            else {
                // Deletions can come without any new attachments. An empty list lets them take the
                // same way through MergeRefresh().
                TAttachmentList empty(FAttachments->DB(), 0);
                MergeRefresh(empty, gone);
            }
            // Follows the merge, which still reads from the result.
            if (FCancelRefresh) FCancelRefresh(*FAttachments);
            AttManChanged = false;
        }
        return true;
    }
    return TAppWindowForm::event(Event);
}

void TAttManForm::DropOnItems(QDropEvent* Event) {
    const QModelIndex at = ItemsVT->indexAt(Event->position().toPoint());
    if (!at.isValid()) return;
    const qint64 target = FItemsModel->IdAt(at.row());
    QList<qint64> ids;
    // The moved files are the current selection of FilesVT, not the ids in the drag data. They are
    // collected before the move, which refills that list.
    for (TAttachment* a : SelectedAttachments(FilesVT)) ids << a->idAttachment;
    Event->acceptProposedAction();
    MoveAttachments(ids, target);
}

bool TAttManForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ItemsVT->viewport()) {
        switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(Event);
            const QModelIndex at = ItemsVT->indexAt(e->position().toPoint());
            // Takes drags from the first page's file list alone, and not onto the current row,
            // whose attachments are already shown there.
            const bool ok = e->source() == FilesVT && at.isValid() && at.row() != ItemsVT->currentIndex().row();
            if (ok)
                e->acceptProposedAction();
            else
                e->ignore();
            // Qt sends no further move events to a widget that refused the enter. It is accepted
            // even over an unsuitable spot, and each move then decides for its own row.
            if (Event->type() == QEvent::DragEnter && e->source() == FilesVT) e->accept();
            // Returning true keeps the tree's own drag handling away, which would refuse because
            // the model takes no drops.
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(Event);
            const QModelIndex at = ItemsVT->indexAt(e->position().toPoint());
            // The row is tested again at the drop, with the same conditions as during the move.
            if (e->source() == FilesVT && at.isValid() && at.row() != ItemsVT->currentIndex().row()) DropOnItems(e);
            return true;
        }
        default: break;
        }
    }
    // Falls through to the base class afterwards, so the tree still sees the move. Leaving the
    // rows for empty space hides the hint.
    if (Event->type() == QEvent::MouseMove && (Watched == ItemsVT->viewport() || Watched == Items2VT->viewport())) {
        QTreeView* list = Watched == ItemsVT->viewport() ? ItemsVT : Items2VT;
        const QModelIndex at = list->indexAt(static_cast<QMouseEvent*>(Event)->position().toPoint());
        if (at.isValid() && !Settings::Options::DisableTooltips) {
            const qint64 id = static_cast<TAttManModel*>(list->model())->IdAt(at.row());
            ShowItemHint(QCursor::pos() + QPoint(8, 16), GetItemFullText(FAttachments->DB(), id, int(ItemTypeOfID(id)), 0, false));
        } else
            HideItemHint();
    }
    if (Event->type() == QEvent::MouseButtonPress && (Watched == ItemsVT->viewport() || Watched == Items2VT->viewport())) {
        auto* e = static_cast<QMouseEvent*>(Event);
        // Alt and a click jump to the item. The row is made current first because
        // GoToItemExecute() reads the current row, and the press ends here so the tree does not
        // change the selection again.
        if (e->modifiers() & Qt::AltModifier) {
            QTreeView* list = Watched == ItemsVT->viewport() ? ItemsVT : Items2VT;
            const QModelIndex at = list->indexAt(e->position().toPoint());
            if (at.isValid()) {
                list->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                QCoreApplication::processEvents();
                GoToItemExecute();
                return true;
            }
        }
    }
    return TAppWindowForm::eventFilter(Watched, Event);
}

void TAttManForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // The focused tree decides between items and files. The key is used up even when none of the
    // four has the focus.
    if (Event->key() == Qt::Key_Delete) {
        if (ItemsVT->hasFocus() || Items2VT->hasFocus())
            DeleteItemsExecute();
        else if (FilesVT->hasFocus() || Files2VT->hasFocus())
            DeleteFilesExecute();
        return;
    }
    TAppWindowForm::keyPressEvent(Event);
}

void TAttManForm::showEvent(QShowEvent* Event) {
    TAppWindowForm::showEvent(Event);
    // Position, pane widths and the maximized state are restored at the first show only; later
    // shows keep what the user has set.
    if (!FShown) {
        FShown = true;
        const QRect r = FitRectToScreen(Settings::Layout::WindowBounds(QStringLiteral("AttMan")));
        if (r.isValid()) setGeometry(r);
        if (Settings::Layout::AttManMaximized) showMaximized();
        // The right pane gets at least 50 pixels. With 300 stored for the left, a width of 800
        // gives 300 and 500, while a width of 320 gives 300 and 50.
        Splitter1->setSizes({int(Settings::Layout::AttManTab1Left), std::max(50, width() - int(Settings::Layout::AttManTab1Left))});
        Splitter2->setSizes({int(Settings::Layout::AttManTab2Left), std::max(50, width() - int(Settings::Layout::AttManTab2Left))});
        if (width() > 0) {
            FK1 = float(Settings::Layout::AttManTab1Left) / float(width());
            FK2 = float(Settings::Layout::AttManTab2Left) / float(width());
        }
    }
    // Catches up on events that came while nothing could be refreshed. The constructor sets the
    // flag, so the first show starts a refresh too.
    if (AttManChanged && FStartRefresh) FStartRefresh(*FAttachments, this);
}

void TAttManForm::hideEvent(QHideEvent* Event) {
    // AttManChanged stays set if the refresh was not merged yet, so the next show starts it again.
    if (FCancelRefresh) FCancelRefresh(*FAttachments);
    TAppWindowForm::hideEvent(Event);
}

void TAttManForm::closeEvent(QCloseEvent* Event) {
    // Freed when closed (the window deletes itself on close).
    TAppWindowForm::closeEvent(Event);
}

void TAttManForm::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    const QRect screen = VirtualScreenRect();
    // Only a normal window's bounds are worth keeping, so a maximized or hidden one is not stored.
    // Neither is one more than 6 pixels larger than the whole screen area.
    if (isVisible() && !isMaximized() && width() <= screen.width() + 6 && height() <= screen.height() + 6)
        Settings::Layout::SetWindowBounds(QStringLiteral("AttMan"), geometry());
    const int w = AttManPC->width();
    if (w > 0) {
        // The right pane gets the remainder and not its own rounded share, so the two add up to
        // the full width.
        Splitter1->setSizes({int(w * FK1), w - int(w * FK1)});
        Splitter2->setSizes({int(w * FK2), w - int(w * FK2)});
    }
}

// --- Entry -------------------------------------------------------------------------------------

void ShowAttachmentManager(qint64 idParent) {
    TAttManForm* form = AttManInstance();
    if (!form) {
        if (!MainDatabase()) return;
        auto* main = ShellMainWindow();
        // The password is asked only when a new window is made and some module or its private
        // items are hidden. If it is refused, no window appears.
        if (main && (main->HasHiddenModule() || !NoModuleHidesPrivate()) && !main->DBCheckPassword(false)) return;
        form = new TAttManForm;
        TDBEvents::RegisterEvent(dbeBeforeClose, &AttManBeforeClose);
    }
    if (form->isMinimized())
        form->showNormal();
    else
        form->Show();
    QCoreApplication::processEvents();
    // A deleted item would be missing from the list while deleted ones are left out, so the box is
    // switched on first. Its signal is blocked because the load follows anyway.
    if (idParent != 0 && IsItemDeleted(*MainDatabase(), idParent)) {
        const QSignalBlocker block(form->InclDeletedCB);
        form->InclDeletedCB->setChecked(true);
    }
    // Replaces a refresh that showing the window may have started: the load cancels it and reads
    // everything. An idParent of 0 keeps the current row.
    form->LoadAllAttachments(idParent);
}

namespace {

// Tools > Attachment manager as the main window asks it.
class TAttachmentManagerShell final : public IAttachmentManagerShell {
public:
    void ShowAttachmentManager() override { ::ShowAttachmentManager(0); }
};

// Registered by address, so it has to live as long as the program, which a static object does.
TAttachmentManagerShell AttachmentManagerShell;

} // namespace

// Has to run before the buttons and the menu can open the window. The hooks keep those callers
// from depending on this window's class.
void RegisterAttachmentManager() {
    TAttachmFrame2::FShowAttachmentManager = [](qint64 idParent) { ShowAttachmentManager(idParent); };
    // The list frame's manager button opens the same window.
    AttachmFilesHooks().ShowAttachmentManager = [](qint64 idParent) { ShowAttachmentManager(idParent); };
    // ... and so does the Tools menu, without an item to select.
    RegisterShellInterface<IAttachmentManagerShell>(&AttachmentManagerShell);
}
