// The notes side list's life cycle, its module slots, the loading, filtering
// and arranging of its tree, and how it follows changes of the database.
#include "modules/notes/NotesSubForm.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteIcon.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/frames/SyncThr.h"
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/ItemImages.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

int TNotesSubForm::ArrangeBy = 0;
int TNotesSubForm::SavedScrollOffset = 0;
qint64 TNotesSubForm::LastExpandTick = 0;
bool TNotesSubForm::NotesChanged = true;
quint64 TNotesSubForm::NotesChangeCount = 0;
std::function<void(qint64)> TNotesSubForm::SelectRecordHook;
std::function<bool(const QString&)> TNotesSubForm::OpenLinkHook;

// One note as the last sort saw it: a load finds the list unchanged when
// every entry still holds the same note with the same values.
struct TNotesSubForm::TSortCache {
    struct TEntry {
        TVexaItem* Item = nullptr;
        qint64 idItem = 0;
        qint64 idParent = 0;
        qint32 Index = 0;
        qint32 idTree = 0;
        double Created = 0;
        double LastChanged = 0;
        const QChar* Subject = nullptr;
        qsizetype SubjectSize = 0;
    };
    // The notes of the notebook, in their sorted order, with the places of
    // their parents and neighbour siblings in it (-1: none) and the place
    // of each note.
    std::vector<TEntry> Entries;
    std::vector<int> Parent, Prev, Next;
    std::vector<char> TieBefore;
    QHash<const TVexaItem*, int> PlaceOf;
    qint32 Key = INT_MIN;
    qint32 ListID = 0;
    // The note list's tree changes when the notebook's notes were counted.
    quint64 Changes = 0;
    bool Valid = false;
};

namespace {

TNotesSubForm* NotesSubFrmInstance = nullptr;

void NotesSubFrmAlert(const QString& EventName) {
    if (NotesSubFrmInstance) NotesSubFrmInstance->NotesSubEventAlert(EventName);
}

TNotesSubForm::TSortCache::TEntry NotesSubSortEntry(TVexaItem& Item) {
    TNotesSubForm::TSortCache::TEntry e;
    e.Item = &Item;
    e.idItem = Item.idItem();
    e.idParent = Item.idParent();
    e.Index = Item.Index();
    e.idTree = static_cast<TNote&>(Item).idTree();
    e.Created = Item.Created().Value();
    e.LastChanged = Item.LastChanged().Value();
    e.Subject = Item.Subject().constData();
    e.SubjectSize = Item.Subject().size();
    return e;
}

bool NotesSubSameEntry(const TNotesSubForm::TSortCache::TEntry& A, const TNotesSubForm::TSortCache::TEntry& B) {
    return A.Item == B.Item && A.idItem == B.idItem && A.idParent == B.idParent && A.Index == B.Index &&
           A.idTree == B.idTree && A.Created == B.Created && A.LastChanged == B.LastChanged &&
           A.Subject == B.Subject && A.SubjectSize == B.SubjectSize;
}

// The tree order of the item model for notes, worked out in one pass over
// the given notes (one notebook's: only they can be rows together): every
// note's subtree stamps once, then each note's children sorted by the
// one-level comparison, then the notes in depth-first order (a parent before
// its children). It gives the order the comparison of ancestors level by
// level gives, without asking a subtree for its stamps on every comparison.
class TNotesSubTreeSort {
public:
    TNotesSubTreeSort(const std::vector<TNote*>& Notes, qint32 Key) : FNotes(Notes), FKey(Key) {}

    // The notes in tree order; for each, by its place in that order, the
    // places of its parent and of its siblings before and after it (-1:
    // none).
    // TieBefore: the note and the sibling before it are equal by the
    // arrangement's own key (their order comes from the ties' rules).
    struct TOrder {
        std::vector<TNote*> Notes;
        std::vector<int> Parent, Prev, Next;
        std::vector<char> TieBefore;
    };

    TOrder Run() {
        const qsizetype n = qsizetype(FNotes.size());
        TOrder result;
        FNodes.resize(size_t(n));
        FIndexOf.reserve(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            TNote* item = FNotes[size_t(i)];
            // A looped parent chain is cut as the comparison would cut it.
            item->GetLevel();
            FNodes[size_t(i)].Item = item;
            FNodes[size_t(i)].Created = item->Created().Value();
            FNodes[size_t(i)].Changed = item->LastChanged().Value();
            FIndexOf.insert(item, i);
        }
        std::vector<qsizetype> roots;
        for (qsizetype i = 0; i < n; ++i) {
            TVexaItem* parent = FNodes[size_t(i)].Item->GetParent();
            const auto it = parent ? FIndexOf.constFind(parent) : FIndexOf.constEnd();
            if (it == FIndexOf.constEnd()) roots.push_back(i);
            else FNodes[size_t(it.value())].Children.push_back(i);
        }
        // Subtree stamps: children before parents (an explicit stack, the
        // depth is bounded by the item model's level limit anyway).
        std::vector<std::pair<qsizetype, size_t>> stack;
        for (qsizetype root : roots) {
            stack.emplace_back(root, 0);
            while (!stack.empty()) {
                auto& [node, next] = stack.back();
                TNode& t = FNodes[size_t(node)];
                if (next < t.Children.size()) {
                    stack.emplace_back(t.Children[next++], 0);
                    continue;
                }
                for (qsizetype c : t.Children) {
                    t.Created = std::max(t.Created, FNodes[size_t(c)].Created);
                    t.Changed = std::max(t.Changed, FNodes[size_t(c)].Changed);
                }
                stack.pop_back();
            }
        }
        const auto less = [this](qsizetype a, qsizetype b) { return Compare(a, b) < 0; };
        std::sort(roots.begin(), roots.end(), less);
        for (TNode& t : FNodes)
            if (t.Children.size() > 1) std::sort(t.Children.begin(), t.Children.end(), less);
        // Depth first; each node's place is known before its children's.
        result.Notes.reserve(size_t(n));
        result.Parent.assign(size_t(n), -1);
        result.Prev.assign(size_t(n), -1);
        result.Next.assign(size_t(n), -1);
        result.TieBefore.assign(size_t(n), 0);
        std::vector<int> place(size_t(n), -1);
        std::vector<qsizetype> pending(roots.rbegin(), roots.rend());
        while (!pending.empty()) {
            const qsizetype node = pending.back();
            pending.pop_back();
            place[size_t(node)] = int(result.Notes.size());
            result.Notes.push_back(FNodes[size_t(node)].Item);
            const auto& children = FNodes[size_t(node)].Children;
            for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
        }
        const auto link = [&](const std::vector<qsizetype>& Siblings, int Parent) {
            for (size_t k = 0; k < Siblings.size(); ++k) {
                const int at = place[size_t(Siblings[k])];
                result.Parent[size_t(at)] = Parent;
                if (k > 0) {
                    result.Prev[size_t(at)] = place[size_t(Siblings[k - 1])];
                    result.TieBefore[size_t(at)] = KeyTie(Siblings[k - 1], Siblings[k]);
                }
                if (k + 1 < Siblings.size()) result.Next[size_t(at)] = place[size_t(Siblings[k + 1])];
            }
        };
        link(roots, -1);
        for (qsizetype i = 0; i < n; ++i) link(FNodes[size_t(i)].Children, place[size_t(i)]);
        return result;
    }

private:
    struct TNode {
        TNote* Item = nullptr;
        double Created = 0;
        double Changed = 0;
        std::vector<qsizetype> Children;
    };

    static int Sign(double A, double B) { return A < B ? -1 : (A > B ? 1 : 0); }

    // Equal by the arrangement's key alone (title or position; the change
    // and creation orders are not asked).
    bool KeyTie(qsizetype A, qsizetype B) const {
        const TNote& a = *FNodes[size_t(A)].Item;
        const TNote& b = *FNodes[size_t(B)].Item;
        switch (std::abs(FKey)) {
        case 2:
        case 4: return true;
        case 3: return TView::CompareTexts(a.Subject(), b.Subject()) == 0;
        default: return a.Index() == b.Index();
        }
    }

    // The one-level comparison of the tree order for two siblings.
    int Compare(qsizetype A, qsizetype B) const {
        const TNode& a = FNodes[size_t(A)];
        const TNode& b = FNodes[size_t(B)];
        int r = 0;
        switch (std::abs(FKey)) {
        case 2: break;
        case 3: r = TView::CompareTexts(a.Item->Subject(), b.Item->Subject()); break;
        case 4: r = Sign(b.Created, a.Created); break;
        default: r = TView::CompareNumbers(a.Item->Index(), b.Item->Index()); break;
        }
        if (r == 0) {
            const qint64 ta = a.Item->idTree(), tb = b.Item->idTree();
            r = ta != tb ? TView::CompareNumbers(ta, tb) : Sign(b.Changed, a.Changed);
        }
        if (r == 0) {
            // The low 32 bits of the ids, compared as numbers: their wrapped
            // difference orders ids less than 2^31 apart the same way, and
            // unlike it this order holds for any three ids (std::sort needs
            // that).
            const quint32 ia = quint32(quint64(a.Item->idItem())), ib = quint32(quint64(b.Item->idItem()));
            r = ia < ib ? -1 : (ia > ib ? 1 : 0);
        }
        return FKey < 0 ? -r : r;
    }

    const std::vector<TNote*>& FNotes;
    qint32 FKey;
    std::vector<TNode> FNodes;
    QHash<const TVexaItem*, qsizetype> FIndexOf;
};

// The ids of a comma list as given.
QStringList NotesSubIDs(const QString& IDs) {
    return IDs.split(u',', Qt::SkipEmptyParts);
}

// The search text turns red when it shows no note.
void NotesSubSearchColor(TMySearchEdit* Box, bool Red) {
    if (!Box) return;
    QPalette palette = Box->palette();
    palette.setColor(QPalette::Text, Red ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
    Box->setPalette(palette);
}

} // namespace

TNotesSubForm* NotesSubFormInstance() {
    return NotesSubFrmInstance;
}

TNotesSubForm::TNotesSubForm(QWidget* Parent) : TSyncForm(Parent) {
    setObjectName(QStringLiteral("NotesSubForm"));
    FormCreate();
    NotesSubFrmInstance = this;
}

TNotesSubForm::~TNotesSubForm() {
    FormDestroy();
    if (NotesSubFrmInstance == this) NotesSubFrmInstance = nullptr;
}

// ---- Creation and life cycle ------------------------------------------------------------

void TNotesSubForm::FormCreate() {
    TDatabase* db = MainDatabase();
    if (!db) throw EVexaError(QStringLiteral("The notes side list needs an open database"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // The window colour as a role, so that a change of theme reaches it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildCaption();
    BuildTrees();
    // Row positions known by note hold until a row comes or goes.
    const auto stale = [this] { FRowOfValid = false; };
    connect(FNotesModel, &QAbstractItemModel::rowsAboutToBeInserted, this, stale);
    connect(FNotesModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, stale);
    connect(FNotesModel, &QAbstractItemModel::rowsAboutToBeMoved, this, stale);
    connect(FNotesModel, &QAbstractItemModel::modelAboutToBeReset, this, stale);
    connect(FNotesModel, &QAbstractItemModel::layoutAboutToBeChanged, this, stale);
    layout->addWidget(NotesCaptionPan);
    layout->addWidget(SearchPan);
    layout->addWidget(NotesAddNewVT);
    layout->addWidget(NotesVT, 1);
    BuildViewMenu();
    NotePM = new QMenu(this);
    NotePM->setObjectName(QStringLiteral("NotePM"));
    ScrollTimer = new QTimer(this);
    ScrollTimer->setObjectName(QStringLiteral("ScrollTimer"));
    ScrollTimer->setInterval(25);
    connect(ScrollTimer, &QTimer::timeout, this, [this] { ScrollTimerTimer(); });
    EditAddNewTimer = new QTimer(this);
    EditAddNewTimer->setObjectName(QStringLiteral("EditAddNewTimer"));
    EditAddNewTimer->setInterval(100);
    connect(EditAddNewTimer, &QTimer::timeout, this, [this] { EditAddNewTimerTimer(); });
    FSortCache = std::make_unique<TSortCache>();
    // 1. The quick-add row's blank note.
    if (Settings::Notes::SideQuickAdd) {
        FAddNewList = std::make_unique<TNoteList>(*db);
        NewAddNewNote();
    }
    NotesAddNewVT->setVisible(bool(FAddNewList));
    // 2. The lists over the main database.
    FView = std::make_unique<TNoteView>(*db, false, true);
    FLists = std::make_unique<TNoteTreeInfoList>(*db);
    FNoteIcons = std::make_unique<TNoteIconList>(*db);
    BuildCommands();
    // 4. Changes of notes and notebooks.
    db->AddEventAlert(QStringLiteral("NOTE,NOTETREE"), &NotesSubFrmAlert);
    NotesChanged = true;
    LanguageChanged();
}

void TNotesSubForm::NewAddNewNote() {
    if (!FAddNewList) return;
    FAddNewList->Clear();
    TNote* note = FAddNewList->AddNew();
    note->SetModified(false);
    note->SetUserDataModified(false);
}

bool TNotesSubForm::PaneShown() const {
    if (auto* main = ShellMainWindow(); main && !main->Widget()->isVisible()) return false;
    QWidget* host = parentWidget();
    return host ? host->isVisible() : isVisible();
}

void TNotesSubForm::StartRefresh() {
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected()) return;
    FRefreshNoticed = NotesChangeCount;
    // A refresh that finds the pane current says so: the flag clears and
    // the next showing reads nothing.
    const QPointer<TNotesSubForm> self(this);
    ModuleRefresh::StartRefreshThread(FView->Notes(), this, TDateTime(), TDateTime(),
                                      [self, noticed = FRefreshNoticed] {
                                          if (!self) return;
                                          self->FRefreshRunning = false;
                                          if (noticed == NotesChangeCount) NotesChanged = false;
                                      });
    FRefreshRunning = true;
}

void TNotesSubForm::FormShow() {
    // The data update that mostly follows a showing starts the refresh
    // after its rows are built; shown without one, the pane starts it here.
    if (NotesChanged)
        QTimer::singleShot(0, this, [this] {
            if (NotesChanged && !FRefreshRunning && PaneShown()) StartRefresh();
        });
}

void TNotesSubForm::FormHide() {
    ModuleRefresh::CancelRefreshThreads(&FView->Notes());
    FRefreshRunning = false;
    ScrollTimer->stop();
    EditAddNewTimer->stop();
}

void TNotesSubForm::FormResize() {
    if (!NotesVT) return;
    if (NotesVT->viewport()->width() != FListWidth) {
        RemeasureRows();
        if (NotesAddNewVT->isVisibleTo(this)) NotesAddNewVT->ResetRowHeights();
    }
    NoteViewPBLayout();
}

void TNotesSubForm::FormDestroy() {
    SavedScrollOffset = NotesVT->verticalScrollBar()->value();
    ModuleRefresh::CancelRefreshThreads(&FView->Notes());
    if (FUndoStack) SetUndoStack(nullptr);
    // The rows point into the lists: they go first.
    NotesVT->selectionModel()->disconnect(this);
    NotesVT->disconnect(this);
    FNotesModel->Clear();
    FAddNewModel->Clear();
    FDragNotes.reset();
    FAddNewList.reset();
}

void TNotesSubForm::showEvent(QShowEvent* Event) {
    TSyncForm::showEvent(Event);
    FormShow();
}

void TNotesSubForm::hideEvent(QHideEvent* Event) {
    FormHide();
    TSyncForm::hideEvent(Event);
}

void TNotesSubForm::resizeEvent(QResizeEvent* Event) {
    TSyncForm::resizeEvent(Event);
    FormResize();
}

bool TNotesSubForm::event(QEvent* Event) {
    const int type = int(Event->type());
    if (type == WM_NOTES_SYNCFINISHED || type == WM_NOTES_RELOAD) {
        TDatabase* db = MainDatabase();
        if (!db || !db->Connected()) return true;
        // A reload under way: the message comes again once it has ended.
        if (FLoading) {
            QTimer::singleShot(50, this, [this, type] { QCoreApplication::postEvent(this, new QEvent(QEvent::Type(type))); });
            return true;
        }
        if (type == WM_NOTES_SYNCFINISHED) WMSyncFinished();
        else WMReload();
        return true;
    }
    return TSyncForm::event(Event);
}

// ---- Slots ---------------------------------------------------------------------------------

void TNotesSubForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    if (SearchCB) SearchCB->SetGrayText(GetLangStr(1982));
    if (NotesCaptionPan) NotesCaptionPan->update();
}

TUndoStack* TNotesSubForm::GetUndoStack() {
    return FUndoStack;
}

void TNotesSubForm::UpdateSearchPanel() {
    const bool shown = Settings::Layout::SubFormNotesShowSearch;
    SearchPan->setVisible(shown);
    if (shown) SearchPan->setFixedHeight(SearchCB->height() + ScaleByDPI(7));
}

void TNotesSubForm::UpdateData() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    // One registration per connection: a database opened again needs it anew.
    db->AddEventAlert(QStringLiteral("NOTE,NOTETREE"), &NotesSubFrmAlert);
    // 1.
    UpdateSearchPanel();
    // 2. The list font and row heights; a size out of range takes the default.
    const QScreen* screen = this->screen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    int size = IMainWindow::ValidFontSize(Settings::Layout::FontSize, dpi);
    if (Settings::Layout::SubFormSmallFont) size = std::max(size - 2, 1);
    QFont f = NotesVT->font();
    f.setPointSize(size);
    const QFont oldFont = NotesVT->font();
    const int oldHeight = FDefaultNodeHeight, oldMargin = FTopMargin;
    NotesVT->setFont(f);
    NotesAddNewVT->setFont(f);
    FDefaultNodeHeight = IMainWindow::RowMetrics(QFontMetrics(f, NotesVT).height(), size, dpi).TreeRow;
    NotesAddNewVT->setFixedHeight(FDefaultNodeHeight + ScaleByDPI(6) + 3);
    // 3.
    FTopMargin = (FDefaultNodeHeight - QFontMetrics(f, NotesVT).height()) / 2;
    // Rows measured in another font are measured again.
    if (!(oldFont == f) || oldHeight != FDefaultNodeHeight || oldMargin != FTopMargin) ++FFontSerial;
    // 4. The view; without a notebook it takes the one new notes go into.
    FView->Load(0);
    if (FView->SelectedID() == 0) {
        FView->SetSelectedID(GetTargetTreeID());
        FView->Store();
    }
    // 5.
    ReloadTrees();
    // 6.
    const std::pair<QAction*, int> keys[] = {{AddAsChildAction, 507}, {ReadOnlyAction, 706}, {AccessToggleAction, 707}};
    for (const auto& [action, id] : keys)
        if (action) action->setShortcut(ShortCutToKeySequence(GetShortCut(id, true)));
}

void TNotesSubForm::ReloadTrees() {
    // 1.
    FLists->SetLoadPrivate(!HidePrivateInModule[miNotes]);
    // 2. Loads every notebook, and makes a first one when there is none.
    FillNoteTreeMenu(ListsPM, [this](QAction* Item) { ListMIClick(Item); }, *FLists, GetCurrentTreeID(), true);
    // 3.
    if (!GetCurrentTree() && FLists->Count() > 0) FView->SetSelectedID(FLists->Get(0)->idItem());
    // The chooser's width follows the notebook's name.
    ListsPB->update();
    NoteViewPBLayout();
    // 5.
    LoadItems(GetSelection(false));
    // 6. A pane whose host is hidden (another pane chosen in a switchable
    // side bar, the window not shown yet) reads nothing now: its show
    // starts the refresh. Reading every note for it slowed the module shown
    // beside it.
    if (NotesChanged && PaneShown() && !FRefreshRunning) StartRefresh();
}

bool TNotesSubForm::ItemMatches(TVexaItem* Item, qint32 ListID) {
    auto* note = static_cast<TNote*>(Item);
    if (!note || note->idTree() != ListID) return false;
    if (HidePrivateInModule[miNotes] && note->GetStatus() == isPrivate) return false;
    const QString search = SearchText();
    if (search.trimmed().isEmpty()) return true;
    // Only whether the text occurs matters: full case mapping may change a
    // length, which the test does not care about.
    return note->Title().toLower().contains(search.toLower());
}

QString TNotesSubForm::SearchText() const {
    return SearchPan && SearchCB && !SearchPan->isHidden() ? SearchCB->text() : QString();
}

void TNotesSubForm::LoadItems(const QString& SelectIDs) {
    // 1.
    if (FLoading) return;
    FLoading = true;
    bool updating = false;
    try {
        // 2.
        if (FJustCommitedID != 0) FSelectedID = QString::number(FJustCommitedID);
        else if (!SelectIDs.isEmpty()) FSelectedID = SelectIDs;
        // 3.
        if (FNotesModel->rowCount() > 0) SavedScrollOffset = NotesVT->verticalScrollBar()->value();
        // 4.
        NotesVT->setUpdatesEnabled(false);
        updating = true;
        const qint32 listID = GetCurrentTreeID();
        // 6. (The rows go before the blank note they may point at.)
        FNotesModel->BeginFill();
        NotesVT->setRootIsDecorated(true);
        NotesVT->setIndentation(ScaleByDPI(15));
        // 5. The view is as the pane stored it last (it is its only writer),
        // so it is not read again here.
        // A blank note nobody typed into stays: a fresh one would be the
        // same but for its id.
        bool keepBlank = false;
        if (FAddNewList && FAddNewList->Count() == 1 && FAddNewModel->rowCount() == 1 && !NotesAddNewVT->Editing()) {
            TNote* blank = FAddNewList->Get(0);
            const QModelIndex row = FAddNewModel->index(0, 0);
            keepBlank = !blank->Modified() && blank->TitleHTML().isEmpty() && NodeMark(row) == nkQuickAdd &&
                        NodeObject(row).Item == blank;
        }
        if (FAddNewList && !keepBlank) {
            FAddNewModel->Clear();
            NewAddNewNote();
        }
        // 7. The hidden copy of the quick-add row (0 px high) lets Up reach
        // the quick-add row from the first note.
        if (FAddNewList && NotesAddNewVT->isVisibleTo(this)) {
            TNote* blank = FAddNewList->Get(0);
            TNodeObject object;
            object.Item = blank;
            FNotesModel->AddNode(QModelIndex(), object, nkQuickAdd, {QString()});
            if (!keepBlank) FAddNewModel->AddNode(QModelIndex(), object, nkQuickAdd, {QString()});
            blank->SetModified(false);
        }
        // 8. The arrangement is never stored in the pane's view.
        TNoteList& notes = FView->Notes();
        const QStringList sortFields = FView->SortFields();
        const bool modified = FView->Modified();
        if (std::abs(ArrangeBy) == 300) {
            QStringList fields;
            TSQL& q = *FView->DB().PrepareReadSQL(QStringLiteral("select SortFields from ViewParamView where idView=5"));
            q.ExecQuery();
            if (!q.Eof()) fields = q.Fields(0).AsString().split(u',', Qt::SkipEmptyParts);
            q.Close();
            FView->SetSortFields(fields);
        } else {
            FView->SetSortField(ArrangeBy);
        }
        qint32 key = FView->DefSortField();
        if (!FView->SortFields().isEmpty()) {
            bool ok = false;
            key = FView->SortFields().first().trimmed().toInt(&ok);
            if (!ok) key = FView->DefSortField();
        }
        FView->SetSortFields(sortFields);
        FView->SetModified(modified);
        // Only the notes of the notebook can be rows together: they are
        // sorted among themselves, unless they are as the last sort left
        // them. They are sought in the whole list only when a note came,
        // went or changed its notebook since they were last counted.
        TSortCache& cache = *FSortCache;
        const bool sameNotes = cache.Valid && cache.ListID == listID && cache.Changes == notes.TreeChanges();
        bool sorted = sameNotes && cache.Key == key;
        for (size_t i = 0; sorted && i < cache.Entries.size(); ++i) {
            const TSortCache::TEntry& entry = cache.Entries[i];
            sorted = NotesSubSameEntry(entry, NotesSubSortEntry(*entry.Item));
        }
        if (!sorted) {
            std::vector<TNote*> members;
            if (sameNotes) {
                members.reserve(cache.Entries.size());
                for (const TSortCache::TEntry& entry : cache.Entries)
                    members.push_back(static_cast<TNote*>(entry.Item));
            } else {
                const qsizetype count = notes.Count();
                for (qsizetype i = 0; i < count; ++i)
                    if (TNote* note = notes.Get(i); qint32(note->idTree()) == listID) members.push_back(note);
            }
            TNotesSubTreeSort::TOrder order = TNotesSubTreeSort(members, key).Run();
            ++FSortCount;
            cache.Entries.clear();
            cache.Entries.reserve(order.Notes.size());
            cache.PlaceOf.clear();
            cache.PlaceOf.reserve(qsizetype(order.Notes.size()));
            for (TNote* note : order.Notes) {
                cache.PlaceOf.insert(note, int(cache.Entries.size()));
                cache.Entries.push_back(NotesSubSortEntry(*note));
            }
            cache.Parent = std::move(order.Parent);
            cache.Prev = std::move(order.Prev);
            cache.Next = std::move(order.Next);
            cache.TieBefore = std::move(order.TieBefore);
            cache.Key = key;
            cache.ListID = listID;
            cache.Changes = notes.TreeChanges();
            cache.Valid = true;
        }
        // 9. Only notes of the notebook pass: the others keep no row mark
        // (only the notes that had rows can hold one). A note whose parent
        // has no row goes to the top level.
        // (The notes of the last load are still those of the cache while
        // none came or went; otherwise they are sought by id.)
        if (FTaggedFrom == notes.TreeChanges())
            for (TVexaItem* had : FTagged) had->Tag = 0;
        else
            for (const qint64 id : std::as_const(FTaggedIDs))
                if (TVexaItem* had = notes.FindItem(id)) had->Tag = 0;
        FTagged.clear();
        FTaggedIDs.clear();
        FRowOf.clear();
        FRowOf.reserve(qsizetype(cache.Entries.size()));
        QHash<const TVexaItem*, QModelIndex>& rows = FRowOf;
        QList<QModelIndex> expand;
        for (const TSortCache::TEntry& entry : cache.Entries) {
            auto* note = static_cast<TNote*>(entry.Item);
            note->Tag = 0;
            if (!ItemMatches(note, listID)) continue;
            QModelIndex parentRow;
            TVexaItem* parent = note->idParent() != 0 ? note->GetParent() : nullptr;
            if (parent) parentRow = rows.value(parent);
            TNodeObject object;
            object.Item = note;
            const QModelIndex row = FNotesModel->AddNode(parentRow, object, nkNote, {QString()});
            rows.insert(note, row);
            FTaggedIDs << note->idItem();
            FTagged.push_back(note);
            note->Tag = qintptr(row.internalPointer());
            // A parent row is expanded once, with its first child.
            if (parentRow.isValid() && static_cast<TNote*>(parent)->Expanded() && row.row() == 0) expand << parentRow;
        }
        FNotesModel->EndFill();
        FRowOfValid = true;
        FTaggedFrom = notes.TreeChanges();
        for (const QModelIndex& row : expand) NotesVT->setExpanded(row, true);
        ++FLoadCount;
        // 10.
        SelectNodesByIDs(NotesVT, FSelectedID);
    } catch (...) {
        // 11., 13.
        FNotesModel->EndFill();
        FRowOfValid = false;
        if (updating) NotesVT->setUpdatesEnabled(true);
        try {
            RemeasureRows();
        } catch (const std::exception& e) {
            AddLog(QString::fromUtf8(e.what()));
        }
        FJustCommitedID = 0;
        NotesSubSearchColor(SearchCB, false);
        FLoading = false;
        throw;
    }
    // 11.
    NotesVT->setUpdatesEnabled(true);
    RemeasureRows();
    // 12.
    if (FJustCommitedID != 0) {
        if (NotesVT->currentIndex().isValid()) NotesVT->scrollTo(NotesVT->currentIndex(), QAbstractItemView::PositionAtCenter);
    } else {
        NotesVT->verticalScrollBar()->setValue(SavedScrollOffset);
    }
    FJustCommitedID = 0;
    // 13. Red: a search that shows no note.
    const int rows = FNotesModel->rowCount();
    const bool onlyCopy = rows == 1 && NotesAddNewVT->isVisibleTo(this) && IsQuickAddNode(FNotesModel->index(0, 0));
    const bool none = rows == 0 || onlyCopy;
    NotesSubSearchColor(SearchCB, !SearchText().trimmed().isEmpty() && none);
    FLoading = false;
}

void TNotesSubForm::RemeasureRows() {
    FMeasuring = true;
    FMeasureRectKnown = false;
    try {
        NotesVT->ResetRowHeights();
    } catch (...) {
        FMeasuring = false;
        throw;
    }
    FMeasuring = false;
    FListWidth = NotesVT->viewport()->width();
}

// ---- Refresh -------------------------------------------------------------------------------

void TNotesSubForm::NotesSubEventAlert(const QString& EventName) {
    if (EventName == u"NOTE") {
        NotesChanged = true;
        ++NotesChangeCount;
        if (PaneShown()) StartRefresh();
    } else if (EventName == u"NOTETREE") {
        if (PaneShown()) ReloadTrees();
    }
}

void TNotesSubForm::WMSyncFinished() {
    // 1. Custom icons may have come with the changes.
    FNoteIcons->LoadAll();
    if (TImageList* icons = MainImageList(TMainImageList::NotesIL)) {
        TImageListItemImages images(*icons);
        FNoteIcons->StoreToImageList(images);
    }
    // 2.
    TNoteList& notes = FView->Notes();
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    if (!ModuleRefresh::GetRefreshResult(notes, result, deleted)) return;
    try {
        MergeRefreshResult(result, deleted);
    } catch (...) {
        ModuleRefresh::CancelRefreshThreads(&notes);
        FRefreshRunning = false;
        throw;
    }
    // A change noticed while the thread ran may be missing from what it read.
    ModuleRefresh::CancelRefreshThreads(&notes);
    FRefreshRunning = false;
    if (FRefreshNoticed == NotesChangeCount) NotesChanged = false;
}

void TNotesSubForm::MergeRefreshResult(TVexaItemList* Result, QStringList* Deleted) {
    TNoteList& notes = FView->Notes();
    bool changed = false;
    // Whether the tree a full load would give is the one shown: no note came
    // or moved, no title, position or privacy changed, the arrangement is by
    // title or position, and no changed note or ancestor with a row ties
    // with a sibling row (ties go by the newest change below them).
    TSortCache& cache = *FSortCache;
    bool inPlace = cache.Valid && cache.ListID == GetCurrentTreeID() && cache.Changes == notes.TreeChanges() &&
                   std::abs(cache.Key) != 2 && std::abs(cache.Key) != 4;
    // The notebook's notes that changed, and the shown ones whose row looks
    // other.
    std::vector<TNote*> kept;
    std::vector<TNote*> repaint;
    {
        // 3. Merged changes are not the user's edits: the undo stack sees none.
        TListenerList::TSuspend quiet(notes.OnBeforeChange);
        // 4.
        const bool hadNotes = notes.Count() > 0;
        const bool hidePrivate = HidePrivateInModule[miNotes];
        for (qsizetype i = 0; Result && i < Result->Count(); ++i) {
            auto* fresh = static_cast<TNote*>(Result->Get(i));
            auto* mine = hadNotes ? static_cast<TNote*>(notes.FindItem(fresh->idItem())) : nullptr;
            changed = true;
            if (mine) {
                if (inPlace && (mine->idParent() != fresh->idParent() || mine->idTree() != fresh->idTree() ||
                                mine->Index() != fresh->Index() || mine->Subject() != fresh->Subject() ||
                                mine->Created().Value() != fresh->Created().Value() ||
                                (hidePrivate && (mine->GetStatus() == isPrivate) != (fresh->GetStatus() == isPrivate))))
                    inPlace = false;
                // What a row shows of its note.
                const bool looks = mine->TitleHTML() == fresh->TitleHTML() && mine->TagsRaw() == fresh->TagsRaw() &&
                                   mine->IconIndex() == fresh->IconIndex() &&
                                   ItemAccessImageIndex(*mine, true) == ItemAccessImageIndex(*fresh, true);
                // The row the note has keeps it.
                const qintptr row = mine->Tag;
                mine->Assign(*fresh, true);
                mine->Tag = row;
                // The notebook's notes count for the order, shown or not.
                if (inPlace && mine->idTree() == cache.ListID) kept.push_back(mine);
                if (inPlace && row != 0 && !looks) repaint.push_back(mine);
            } else {
                TNote* note = notes.AddNew();
                note->Assign(*fresh, true);
                note->Tag = 0;
                inPlace = false;
            }
        }
        if (changed && inPlace) {
            // Ties in the sorted order (the sort marked them; keys did not
            // change): each changed note and its ancestors against their
            // neighbour siblings.
            for (size_t k = 0; k < kept.size() && inPlace; ++k) {
                const auto it = cache.PlaceOf.constFind(kept[k]);
                if (it == cache.PlaceOf.constEnd()) {
                    inPlace = false;
                    break;
                }
                int depth = 0;
                for (int at = it.value(); at >= 0 && inPlace && depth < 64; at = cache.Parent[size_t(at)], ++depth) {
                    const int next = cache.Next[size_t(at)];
                    if (cache.TieBefore[size_t(at)] || (next >= 0 && cache.TieBefore[size_t(next)])) inPlace = false;
                }
            }
            // The order stands: the sort's record takes the new values.
            if (inPlace)
                for (TNote* note : kept) cache.Entries[size_t(cache.PlaceOf.value(note))] = NotesSubSortEntry(*note);
        }
        // 5.
        if (Deleted && !Deleted->isEmpty()) {
            DeleteNodesByIDs(NotesVT, *Deleted);
            for (const QString& id : *Deleted)
                if (const qsizetype at = notes.IndexOfItem(id.toLongLong()); at >= 0) notes.Delete(at);
        }
    }
    // 6.
    if (!changed) return;
    if (!inPlace) {
        LoadItems(GetSelection(false));
        return;
    }
    // The rows whose look changed are measured and painted again; the
    // others show what they showed.
    for (TNote* note : repaint) {
        const QModelIndex row = RowOfNote(note);
        if (row.isValid()) FNotesModel->setData(row, QString(), Qt::DisplayRole);
    }
}

void TNotesSubForm::WMReload() {
    LoadItems(GetSelection(false));
}

// ---- Selection and state -------------------------------------------------------------------

QString TNotesSubForm::GetSelection(bool ForEdit) {
    const QString ids = GetSelectedIDs(NotesVT, ForEdit, true);
    if (!ids.isEmpty() || ForEdit) return ids;
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected()) return QString();
    const qint64 remembered = db->ReadFieldAsInt64(
        QStringLiteral("select SelectedNote from NoteTreeUserDataView where idNoteTree=:P0"), GetCurrentTreeID());
    return remembered > 0 ? QString::number(remembered) : QString();
}

QString TNotesSubForm::GetDisplayed() {
    return GetTreeIDs(NotesVT);
}

void TNotesSubForm::AddTag(const QString& TagName) {
    if (!NotesVT->currentIndex().isValid()) return;
    FView->Notes().AddTag(TagName, GetSelection(true));
    FView->Notes().Store(false);
}

void TNotesSubForm::SaveData() {
    // An edit in progress ends first.
    if (NotesVT->Editing())
        if (auto* delegate = dynamic_cast<TVTEditDelegate*>(NotesVT->itemDelegate()))
            if (TVTCustomEditor* editor = delegate->CurrentEditor()) delegate->EndEdit(editor);
    RememberFocusedNote();
    FLists->Store(false);
    FView->Store();
}

void TNotesSubForm::RememberFocusedNote() {
    const QModelIndex node = NotesVT->currentIndex();
    if (!node.isValid() || IsQuickAddNode(node)) return;
    TNote* note = NoteOfNode(node);
    if (!note) return;
    if (auto* tree = static_cast<TTreeInfo*>(FLists->FindItem(note->idTree()))) tree->SetSelectedItem(note->idItem());
}

void TNotesSubForm::SetUndoStack(TUndoStack* UndoStack) {
    if (UndoStack == FUndoStack) return;
    TNoteList& notes = FView->Notes();
    TUndoStack::UnregisterList(notes);
    FUndoStack = UndoStack;
    if (FUndoStack) FUndoStack->RegisterList(notes);
}

void TNotesSubForm::SelectRecords(const QString& IDs) {
    bool unselected = false;
    for (const QString& id : NotesSubIDs(IDs)) {
        const QModelIndex node = FindNodeByID(NotesVT, id.trimmed().toLongLong());
        if (node.isValid() && !NotesVT->selectionModel()->isSelected(node)) unselected = true;
    }
    if (unselected) SelectNodesByIDs(NotesVT, IDs);
}

// ---- Accessors -----------------------------------------------------------------------------

TNote* TNotesSubForm::NoteOfNode(const QModelIndex& Node) const {
    if (!Node.isValid()) return nullptr;
    const QModelIndex first = Node.siblingAtColumn(0);
    if (NodeMark(first) != nkNote) return nullptr;
    return static_cast<TNote*>(NodeObject(first).Item);
}

QModelIndex TNotesSubForm::RowOfNote(const TVexaItem* Note) const {
    if (!Note || Note->Tag == 0) return QModelIndex();
    if (FRowOfValid) return FRowOf.value(Note);
    return FindNodeByObject(NotesVT, Note);
}

TNote* TNotesSubForm::ItemOfNode(const QModelIndex& Node) const {
    if (!Node.isValid()) return nullptr;
    return static_cast<TNote*>(NodeObject(Node.siblingAtColumn(0)).Item);
}

bool TNotesSubForm::IsQuickAddNode(const QModelIndex& Node) {
    if (!Node.isValid()) return false;
    const int mark = NodeMark(Node.siblingAtColumn(0));
    return mark == nkQuickAdd || mark == nkQuickAddEditing;
}

TNote* TNotesSubForm::GetFocusedNote() const {
    return NotesVT ? NoteOfNode(NotesVT->currentIndex()) : nullptr;
}

qint32 TNotesSubForm::GetCurrentTreeID() const {
    return qint32(FView->SelectedID());
}

TTreeInfo* TNotesSubForm::GetCurrentTree() {
    if (auto* tree = static_cast<TTreeInfo*>(FLists->FindItem(GetCurrentTreeID()))) return tree;
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected()) return nullptr;
    // The first writable notebook of account 1 (made when there is none).
    const qint32 id = GetWritableNoteTree(*db, 1, false, true);
    if (id == 0) return nullptr;
    auto* tree = static_cast<TTreeInfo*>(FLists->FindItem(id));
    if (!tree) {
        // All notebooks again, so the list keeps the others.
        FLists->Load();
        tree = static_cast<TTreeInfo*>(FLists->FindItem(id));
    }
    // The pane shows the notebook it falls back on.
    if (tree) FView->SetSelectedID(id);
    return tree;
}

bool TNotesSubForm::IsCurrentTreeReadOnly() {
    auto* tree = static_cast<TTreeInfo*>(FLists->FindItem(GetCurrentTreeID()));
    return tree && tree->GetReadOnly();
}

qint32 TNotesSubForm::GetTargetTreeID() {
    if (auto* tree = static_cast<TTreeInfo*>(FLists->FindItem(GetCurrentTreeID())); tree && !tree->GetReadOnly())
        return qint32(tree->idItem());
    TDatabase* db = MainDatabase();
    return db ? GetWritableNoteTree(*db, 1, false, true) : 0;
}

void TNotesSubForm::SetArrangeBy(int Value) {
    ArrangeBy = Value;
    NoteViewPBLayout();
    if (NoteViewPB) NoteViewPB->update();
}

// ---- Registration --------------------------------------------------------------------------

void InstallNotesSubForm() {
    // Edits in the pane join the undo history of the module shown beside it.
    RegisterSideBarPane(
        3, [](QWidget* Parent) -> QWidget* { return new TNotesSubForm(Parent); },
        [](QWidget* Pane, TUndoStack* Stack) {
            if (auto* notes = dynamic_cast<TNotesSubForm*>(Pane)) notes->SetUndoStack(Stack);
        });
}
