/*
 * Shows password entries as table rows or cards, and paints the tree of their groups.
 * TPassEntriesModel keeps one node per row, an entry pointer with a mark, and reports row changes
 * to Qt; Fill puts an optional quick-add row with a nonzero mark first. TPassTreeView hands input,
 * drag and paint events to callbacks set by its owner. TPassEntriesDelegate measures, paints and
 * finds links from the same model, sharing its fields, card mode and masking. The free functions
 * turn values into cell texts, link targets and image numbers. The model deletes no entries, so a
 * row must go before its entry does.
 */
#include "modules/passwords/PassEntriesList.h"

#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/URLDetection.h"
#include "core/db/schema/Database.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "core/items/Category.h"
#include "core/items/NoteIcon.h"
#include "core/utils/DesktopServices.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"

#include <QApplication>
#include <QHeaderView>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <algorithm>

// The length is fixed at eight, so the mask does not tell how long the hidden value is.
QString PassMaskedText() {
    return QString(8, QChar(0x2022));
}

// Field 803 is masked whatever the entry says. Other fields are masked only when the entry has
// them and they carry the flag, so an id the entry lacks counts as unmasked.
bool PassFieldMasked(TPassEntry& Entry, qint32 idField) {
    if (idField == 803) return true;
    const TPassEntryField* field = Entry.Fields().FindField(idField);
    return field && field->Masked();
}

QString PassCellText(TPassEntryView& View, TPassEntry& Entry, qint32 idField, bool ShowPassField) {
    QString text = View.GetFieldText(Entry, idField, false);
    // An empty value returns before the mask is applied, so a masked field without a value shows
    // nothing instead of eight dots.
    if (text.isEmpty()) return text;
    if (!ShowPassField && idField < 890 && PassFieldMasked(Entry, idField)) return PassMaskedText();
    return PassOneLine(text);
}

// Turns a cell's value into something that can be opened, or an empty string when it is neither
// mail nor web address. The mail test runs first, so an address with an at sign gets the mailto
// prefix and does not reach the URL rules.
QString PassCellLinkTarget(const QString& Value, qint32 idField, bool OnText) {
    const QString value = Value.trimmed();
    if (value.isEmpty()) return {};
    if (IsPlainEmail(value)) return QStringLiteral("mailto:") + value;
    if (!IsURL(value, idField == 805)) return {};
    // With OnText, a value that already begins with http is returned as typed, without
    // normalizing.
    if (OnText && value.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) return value;
    const QString normal = NormalizeURL(value, true);
    if (normal.contains(QLatin1String("://")) || normal.startsWith(QLatin1String("mailto:"))) {
        // A normalized http address whose scheme the user did not type is raised to https; mid(7)
        // drops the seven characters of the http prefix. A scheme typed by the user is kept.
        if (normal.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
            !value.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
            return QStringLiteral("https://") + normal.mid(7);
        return normal;
    }
    return QStringLiteral("https://") + value;
}

// Remembers the last link and its text, because mouse moves ask for the same link again and again.
// The text stays until another link is asked for, even if the item changes meanwhile. A failed
// lookup gives an empty hint, which is remembered too.
QString GetLinkHint(const QString& Link) {
    static QString lastLink, lastHint;
    if (Link == lastLink && !lastLink.isEmpty()) return lastHint;
    QString hint = Link;
    if (TDatabase* db = MainDatabase(); db && IsItemLinkOfDatabase(Link, *db)) {
        try {
            hint = GetItemLinkText(*db, Link);
        } catch (...) {
            hint.clear();
        }
    }
    lastLink = Link;
    lastHint = hint;
    return hint;
}

// Entries that are null sort before real ones. Two nulls are equal through the first test, which
// keeps the order consistent for sorting.
int PassEntriesCompare(TPassEntryView& View, TPassEntry* A, TPassEntry* B) {
    if (A == B) return 0;
    if (!A) return -1;
    if (!B) return 1;
    return View.CompareItem(A, B);
}

// --- Model --------------------------------------------------------------------

TPassEntriesModel::TPassEntriesModel(TPassEntryView& View, QObject* Parent)
    : QAbstractTableModel(Parent), FView(&View) {}

void TPassEntriesModel::SetFields(const std::vector<qint32>& Fields) {
    // Raised before the comparison, as in the other changing methods: an unchanged number means
    // that none of them was called, but a higher one does not prove a change.
    ++FChanges;
    if (Fields == FFields) return;
    // A reset makes the views drop their selection and current row, so it is avoided when the
    // fields are the same.
    beginResetModel();
    FFields = Fields;
    endResetModel();
}

// A card shows the whole entry in one column, which stands for field 801. A column out of range
// gives 0, which the callers treat as no field.
qint32 TPassEntriesModel::FieldOf(int Column) const {
    if (Card) return 801;
    return Column >= 0 && Column < int(FFields.size()) ? FFields[size_t(Column)] : 0;
}

int TPassEntriesModel::ColumnOfField(qint32 idField) const {
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i] == idField) return int(i);
    return -1;
}

// Replaces the rows in three steps, each reported separately: surplus rows are removed, the rows
// in common get new entries, missing rows are appended. Going from five rows to three removes rows
// 3 and 4 and refills 0 to 2; going from three to five refills 0 to 2 and inserts 3 and 4.
void TPassEntriesModel::Fill(const std::vector<TPassEntry*>& Entries, TPassEntry* Placeholder) {
    ++FChanges;
    ++FillsTotal;
    std::vector<TNode> nodes;
    nodes.reserve(Entries.size() + 1);
    if (Placeholder) {
        // A quick-add row that is already there keeps its mark, so filling the list again does not
        // reset the state it is in. A new one starts with 1.
        int mark = FNodes.empty() || FNodes[0].Mark == 0 ? 1 : FNodes[0].Mark;
        nodes.push_back({Placeholder, mark});
    }
    for (TPassEntry* e : Entries) nodes.push_back({e, 0});
    const int oldCount = int(FNodes.size());
    const int newCount = int(nodes.size());
    const int reused = std::min(oldCount, newCount);
    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        FNodes.resize(size_t(newCount));
        RowsRemovedTotal += oldCount - newCount;
        endRemoveRows();
    }
    if (reused > 0) {
        // The kept rows take their new entries as one vertical layout change,
        // not as changed data: for changed data over thousands of rows the
        // tree measures every row again and, for each, adds up the heights
        // of the rows above it; after a layout change it lays the rows out
        // afresh and measures only those it shows. Indexes kept on a row
        // follow its entry (the placeholder stays the first row) and are
        // dropped when the entry is no longer among the kept rows.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Read only after the signal, since views make their own persistent indexes in answer to
        // it and those must be moved as well.
        const QModelIndexList before = persistentIndexList();
        std::vector<const TPassEntry*> heldBefore;
        heldBefore.reserve(size_t(before.size()));
        for (const QModelIndex& i : before) {
            const TNode& n = FNodes[size_t(i.row())];
            // The quick-add row is remembered as null, because it is followed by its place and not
            // by its entry.
            heldBefore.push_back(n.Mark != 0 ? nullptr : n.Entry);
        }
        for (int i = 0; i < reused; ++i) FNodes[size_t(i)] = nodes[size_t(i)];
        if (!before.isEmpty()) {
            // Collects the remembered entries first and finds their new rows in one pass, instead
            // of searching all rows for each index. An entry not met keeps -1.
            QHash<const TPassEntry*, int> rows;
            for (const TPassEntry* e : heldBefore)
                if (e) rows.insert(e, -1);
            for (int i = 0; i < reused && !rows.isEmpty(); ++i)
                if (FNodes[size_t(i)].Mark == 0)
                    if (auto it = rows.find(FNodes[size_t(i)].Entry); it != rows.end()) *it = i;
            const bool placeholderKept = FNodes[0].Mark != 0;
            QModelIndexList after;
            after.reserve(before.size());
            for (qsizetype k = 0; k < before.size(); ++k) {
                const TPassEntry* e = heldBefore[size_t(k)];
                // An entry that now falls among the appended rows counts as gone too: with three
                // rows reused, one that belongs in row 4 gets -1 here and its index becomes
                // invalid.
                const int row = e ? rows.value(e, -1) : (placeholderKept ? 0 : -1);
                after << (row >= 0 ? index(row, before[k].column()) : QModelIndex());
            }
            changePersistentIndexList(before, after);
        }
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        FNodes.insert(FNodes.end(), nodes.begin() + oldCount, nodes.end());
        RowsInsertedTotal += newCount - oldCount;
        endInsertRows();
    }
}

// Puts the rows in a new sequence without adding or dropping any. With a quick-add row P followed
// by a, b, c, the order c, x, a gives P, c, a, b: x has no row and is skipped, b is not in the
// order and goes last.
void TPassEntriesModel::Reorder(const std::vector<TPassEntry*>& Order) {
    ++FChanges;
    // The rows are rebuilt in one pass over the order: the entries the
    // rows hold, in Order's sequence, after a leading quick-add row.
    QSet<const TPassEntry*> present;
    present.reserve(qsizetype(FNodes.size()));
    const size_t first = FNodes.empty() || FNodes[0].Mark == 0 ? 0 : 1;
    for (size_t i = first; i < FNodes.size(); ++i) present.insert(FNodes[i].Entry);
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<const TPassEntry*> heldBefore;
    heldBefore.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) heldBefore.push_back(EntryAt(i.row()));
    std::vector<TNode> nodes;
    nodes.reserve(FNodes.size());
    if (first == 1) nodes.push_back(FNodes[0]);
    for (TPassEntry* e : Order)
        if (present.remove(e)) nodes.push_back({e, 0});
    // Rows whose entry the order lacks keep their place at the end.
    for (size_t i = first; i < FNodes.size(); ++i)
        if (present.contains(FNodes[i].Entry)) nodes.push_back(FNodes[i]);
    FNodes = std::move(nodes);
    if (!before.isEmpty()) {
        QHash<const TPassEntry*, int> rows;
        for (const TPassEntry* e : heldBefore) rows.insert(e, -1);
        // Starts at row 0, so an index on the quick-add row is found again through its entry.
        for (size_t i = 0; i < FNodes.size(); ++i)
            if (auto it = rows.find(FNodes[i].Entry); it != rows.end()) *it = int(i);
        QModelIndexList after;
        for (qsizetype k = 0; k < before.size(); ++k) {
            const int row = rows.value(heldBefore[size_t(k)], -1);
            after << (row >= 0 ? index(row, before[k].column()) : QModelIndex());
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged();
}

// Removes the rows of the given items and leaves the quick-add row alone. Ids without a row are
// ignored.
void TPassEntriesModel::RemoveEntries(const QSet<qint64>& IDs) {
    if (IDs.isEmpty()) return;
    ++FChanges;
    // A few ids, each an entry of the list: their rows are found by the
    // entry they hold, without reading every row's entry for its id.
    constexpr qsizetype FewIDs = 8;
    std::vector<const TPassEntry*> few;
    TPassEntryList& list = FView->Entries();
    if (IDs.size() <= FewIDs && list.HasIDIndex())
        for (const qint64 id : IDs) {
            const TVexaItem* item = list.FindItem(id);
            // One id that is not found gives up the short way completely: the empty list makes the
            // test below compare ids row by row instead.
            if (!item) {
                few.clear();
                break;
            }
            few.push_back(static_cast<const TPassEntry*>(item));
        }
    const auto goes = [&](int row) {
        const TNode& n = FNodes[size_t(row)];
        // A marked row stays even when its entry has one of the ids.
        if (n.Mark != 0 || !n.Entry) return false;
        if (!few.empty()) return std::find(few.begin(), few.end(), n.Entry) != few.end();
        return IDs.contains(n.Entry->idItem());
    };
    // Each run of neighbouring rows goes in one removal, the last run first
    // so that the rows before keep their numbers: the views and the
    // selection pay per removal, and deleting thousands of entries took
    // thousands of them.
    // Rows of the few entries: the search ends with the last of them.
    size_t left = few.size();
    // With rows 2, 3 and 7 to go, row 7 is removed first and then 2 and 3 together. Setting last
    // to the start of the run lets the loop step continue with the row before it.
    for (int last = int(FNodes.size()) - 1; last >= 0; --last) {
        if (!goes(last)) continue;
        int first = last;
        while (first > 0 && goes(first - 1)) --first;
        const int count = last - first + 1;
        beginRemoveRows({}, first, last);
        FNodes.erase(FNodes.begin() + first, FNodes.begin() + last + 1);
        RowsRemovedTotal += count;
        endRemoveRows();
        last = first;
        // Each entry has one row at most.
        if (!few.empty()) {
            // Limited to what is left, as the unsigned count would otherwise wrap round below
            // zero.
            left -= std::min(left, size_t(count));
            if (left == 0) break;
        }
    }
}

// A row out of range goes to the nearest end: 10 in a list of four appends, and a negative one
// inserts at 0. Row 0 lies before a quick-add row, so a caller that wants that row to stay first
// passes 1 or more.
void TPassEntriesModel::InsertEntry(int Row, TPassEntry* Entry) {
    ++FChanges;
    Row = std::clamp(Row, 0, NodeCount());
    beginInsertRows({}, Row, Row);
    FNodes.insert(FNodes.begin() + Row, TNode{Entry, 0});
    ++RowsInsertedTotal;
    endInsertRows();
}

void TPassEntriesModel::RemoveRow(int Row) {
    ++FChanges;
    if (Row < 0 || Row >= NodeCount()) return;
    beginRemoveRows({}, Row, Row);
    FNodes.erase(FNodes.begin() + Row);
    ++RowsRemovedTotal;
    endRemoveRows();
}

// To is the row the entry has afterwards, while Qt wants the row it goes in front of, counted
// before the move. From 1 to 3 is therefore announced as 4, and from 3 to 1 as 1. The erase and
// insert below can use To directly, since the gap has closed by then.
void TPassEntriesModel::MoveRow(int From, int To) {
    ++FChanges;
    if (From < 0 || From >= NodeCount() || To < 0 || To >= NodeCount() || From == To) return;
    // The views take it as a move: the selection and the focus go along.
    beginMoveRows({}, From, From, {}, To > From ? To + 1 : To);
    const TNode moved = FNodes[size_t(From)];
    FNodes.erase(FNodes.begin() + From);
    FNodes.insert(FNodes.begin() + To, moved);
    endMoveRows();
}

void TPassEntriesModel::Clear() {
    ++FChanges;
    // An empty list must return here, because a removal ending at row -1 is not a valid range for
    // Qt.
    if (FNodes.empty()) return;
    beginRemoveRows({}, 0, int(FNodes.size()) - 1);
    RowsRemovedTotal += int(FNodes.size());
    FNodes.clear();
    endRemoveRows();
}

// The mark decides more than the look: a row with a nonzero mark shows no entry text, cannot be
// dragged and is kept by RemoveEntries.
void TPassEntriesModel::SetMark(int Row, int Mark) {
    ++FChanges;
    if (Row < 0 || Row >= NodeCount()) return;
    FNodes[size_t(Row)].Mark = Mark;
    RowChanged(Row);
}


// Searches from the top and looks at marked rows too, so the entry of the quick-add row is found
// at its row. The result is -1 when no row holds the entry.
int TPassEntriesModel::RowOf(const TPassEntry* Entry) const {
    for (size_t i = 0; i < FNodes.size(); ++i)
        if (FNodes[i].Entry == Entry) return int(i);
    return -1;
}

void TPassEntriesModel::RowChanged(int Row) {
    ++FChanges;
    if (Row >= 0 && Row < NodeCount()) emit dataChanged(index(Row, 0), index(Row, std::max(0, columnCount() - 1)));
}

// An index carries nothing but its row and column. Indexes kept across a change do not follow an
// entry by themselves, which is why Fill and Reorder move them.
QModelIndex TPassEntriesModel::index(int Row, int Column, const QModelIndex& Parent) const {
    if (Parent.isValid() || Row < 0 || Column < 0 || Row >= NodeCount() || Column >= columnCount()) return {};
    return createIndex(Row, Column);
}

int TPassEntriesModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FNodes.size());
}

// At least one column is reported even without fields; FieldOf gives 0 for it and its cells stay
// empty.
int TPassEntriesModel::columnCount(const QModelIndex& Parent) const {
    if (Parent.isValid()) return 0;
    return Card ? 1 : std::max(1, int(FFields.size()));
}

QVariant TPassEntriesModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= NodeCount()) return {};
    const TNode& n = FNodes[size_t(Index.row())];
    switch (Role) {
    case NodeObjectRole: return QVariant::fromValue(TNodeObject{n.Entry, nullptr});
    case NodeMarkRole: return n.Mark;
    case Qt::DisplayRole:
        // A marked row has an entry but no text here; the delegate paints its prompt instead.
        if (!n.Entry || n.Mark != 0) return QString();
        // The mask is applied in the model, so whatever reads the display text, the width measure
        // included, gets the dots while ShowPassField is off.
        return PassCellText(*FView, *n.Entry, FieldOf(Index.column()), ShowPassField);
    default: return {};
    }
}

QVariant TPassEntriesModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Card) return {};
    const qint32 field = FieldOf(Section);
    if (Role == Qt::DisplayRole) {
        // Fields 891 and 892 have an image in place of a caption, given under the decoration role
        // below.
        if (field == 891 || field == 892 || field == 0) return QString();
        return FView->GetFieldName(field).toUpper();
    }
    if (Role == Qt::DecorationRole && (field == 891 || field == 892)) {
        if (const TImageList* images = MainImageList(TMainImageList::TableIL)) {
            const int image = field == 891 ? 1 : 0;
            if (image < images->Count()) return images->Icon(image);
        }
        return {};
    }
    if (Role == Qt::ToolTipRole && field != 0) return GetLangStr(2320).replace(QStringLiteral("%s"), FView->GetFieldName(field));
    return {};
}

// The invalid index stands for the empty area, which accepts drops as well. A marked row can be
// selected and edited but not dragged.
Qt::ItemFlags TPassEntriesModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
    if (Node(Index.row()).Mark == 0) f |= Qt::ItemIsDragEnabled;
    return f;
}

bool TPassEntriesModel::moveRows(const QModelIndex& SourceParent, int SourceRow, int Count,
                                 const QModelIndex& DestinationParent, int DestinationChild) {
    ++FChanges;
    if (SourceParent.isValid() || DestinationParent.isValid() || Count <= 0) return false;
    if (SourceRow < 0 || SourceRow + Count > NodeCount() || DestinationChild < 0 || DestinationChild > NodeCount())
        return false;
    // A target inside the moved block or directly at its edges would change nothing, and Qt does
    // not accept such a move.
    if (DestinationChild >= SourceRow && DestinationChild <= SourceRow + Count) return false;
    if (!beginMoveRows({}, SourceRow, SourceRow + Count - 1, {}, DestinationChild)) return false;
    std::vector<TNode> moved(FNodes.begin() + SourceRow, FNodes.begin() + SourceRow + Count);
    FNodes.erase(FNodes.begin() + SourceRow, FNodes.begin() + SourceRow + Count);
    // The target counts rows before the block is taken out, so a move downwards is corrected by
    // the block's size. Moving two rows from 1 to 5 in a, b, c, d, e inserts them at 3 and gives
    // a, d, e, b, c.
    const int at = DestinationChild > SourceRow ? DestinationChild - Count : DestinationChild;
    FNodes.insert(FNodes.begin() + at, moved.begin(), moved.end());
    endMoveRows();
    return true;
}

QStringList TPassEntriesModel::mimeTypes() const {
    return {QString::fromLatin1(PassItemsMimeType)};
}

// A selection brings one index per column, so each row is taken once. The result is a list of item
// ids separated by commas, such as "12,40", without the quick-add row. The caller takes over the
// object.
QMimeData* TPassEntriesModel::mimeData(const QModelIndexList& Indexes) const {
    QStringList ids;
    QSet<int> rows;
    for (const QModelIndex& i : Indexes) {
        if (rows.contains(i.row())) continue;
        rows.insert(i.row());
        const TNode& n = Node(i.row());
        if (n.Mark == 0 && n.Entry) ids << QString::number(n.Entry->idItem());
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(PassItemsMimeType), ids.join(u',').toLatin1());
    return data;
}

// --- View ---------------------------------------------------------------------

TPassTreeView::TPassTreeView(QWidget* Parent) : TRowsTreeView(Parent) {
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    // Without tracking, moves would arrive only while a button is held, and OnMouseMove would miss
    // plain hovering.
    setMouseTracking(true);
}

// Answers where a drop would go: 0 outside the rows, 1 above the target, 2 onto it, 3 below it. A
// row from y 100 with a height of 24 has quarters of 6: up to 105 is above, from 117 on is below,
// between them is onto. Low rows still get edges of at least 2 pixels.
int TPassTreeView::DropPlaceAt(const QPoint& Pos, QModelIndex& Target) const {
    Target = indexAt(Pos);
    if (!Target.isValid()) return 0;
    // The first column stands for the row, so handlers get the same target whichever column the
    // mouse is over.
    Target = Target.siblingAtColumn(0);
    const QRect r = visualRect(Target);
    const int quarter = std::max(2, r.height() / 4);
    if (Pos.y() < r.top() + quarter) return 1;
    if (Pos.y() >= r.bottom() - quarter) return 3;
    return 2;
}

void TPassTreeView::dragEnterEvent(QDragEnterEvent* Event) {
    if (Event->mimeData()->hasFormat(QString::fromLatin1(PassItemsMimeType)) ||
        Event->source() == this)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TPassTreeView::dragMoveEvent(QDragMoveEvent* Event) {
    QModelIndex target;
    const int place = DropPlaceAt(Event->position().toPoint(), target);
    // The owner decides about each position, and without a handler nothing can be dropped.
    const bool ok = OnDragOver ? OnDragOver(Event, target, place) : false;
    if (ok) {
        Event->setDropAction(Event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
        Event->accept();
    } else {
        Event->ignore();
    }
    // Repainted on each move, so that what the paint callbacks draw for the drag follows the
    // mouse.
    viewport()->update();
}

void TPassTreeView::dragLeaveEvent(QDragLeaveEvent* Event) {
    // A null event with place -1 tells the handler that the drag has left, so a handler must not
    // use the event before testing it.
    if (OnDragOver) OnDragOver(nullptr, {}, -1);
    QTreeView::dragLeaveEvent(Event);
}

void TPassTreeView::dropEvent(QDropEvent* Event) {
    QModelIndex target;
    const int place = DropPlaceAt(Event->position().toPoint(), target);
    if (OnDragDrop) OnDragDrop(Event, target, place);
    // The handler has done the work itself. Were the move action reported back, the dragging Qt
    // view would remove its selected rows after the drop.
    Event->setDropAction(Qt::IgnoreAction);
    Event->accept();
    // The base class is not called for the drop, so the scrolling started during the drag has to
    // be ended here.
    stopAutoScroll();
}

void TPassTreeView::keyPressEvent(QKeyEvent* Event) {
    // A handler that returns true consumes the key; the tree's own navigation then does not see
    // it.
    if (OnKeyDown && OnKeyDown(Event)) return;
    QTreeView::keyPressEvent(Event);
}

void TPassTreeView::mouseMoveEvent(QMouseEvent* Event) {
    if (OnMouseMove) OnMouseMove(Event);
    QTreeView::mouseMoveEvent(Event);
}

void TPassTreeView::mouseReleaseEvent(QMouseEvent* Event) {
    // The base class goes first, so OnClick finds the view in its state after the release.
    QTreeView::mouseReleaseEvent(Event);
    if (OnClick && Event->button() == Qt::LeftButton) OnClick(Event);
}

void TPassTreeView::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (OnDblClick && Event->button() == Qt::LeftButton) {
        OnDblClick(Event);
        // With a handler set, a left double click does not reach the tree, which could otherwise
        // start editing or expand the row.
        return;
    }
    QTreeView::mouseDoubleClickEvent(Event);
}

void TPassTreeView::focusInEvent(QFocusEvent* Event) {
    QTreeView::focusInEvent(Event);
    if (OnEnter) OnEnter();
}

void TPassTreeView::paintEvent(QPaintEvent* Event) {
    if (OnBeforePaint) OnBeforePaint();
    QTreeView::paintEvent(Event);
    if (OnAfterPaint) {
        // Opened only after the base class has finished, since a widget can have just one active
        // painter at a time. What is drawn here lies over the rows.
        QPainter canvas(viewport());
        OnAfterPaint(canvas);
    }
}

void TPassTreeView::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QTreeView::drawRow(Painter, Option, Index);
    if (OnAfterItemPaint) OnAfterItemPaint(*Painter, Option.rect, Index);
}

int TPassTreeView::sizeHintForColumn(int Column) const {
    const bool was = FMeasuringWidths;
    // Tells the delegate that widths are wanted now; at other times it skips measuring the texts.
    // The earlier value is put back, so a nested call does not switch the outer one off.
    FMeasuringWidths = true;
    const int width = QTreeView::sizeHintForColumn(Column);
    FMeasuringWidths = was;
    return width;
}

void TPassTreeView::resizeEvent(QResizeEvent* Event) {
    QTreeView::resizeEvent(Event);
    if (OnResize) OnResize();
}

void TPassTreeView::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    // The owner can refuse a change, but by now the selection model has already made it. The way
    // back is queued, so the model is not changed from inside its own notification, and the
    // persistent index copes with rows that move or vanish before it runs.
    if (OnFocusChanging && !OnFocusChanging(Current, Previous)) {
        if (selectionModel() && Previous.isValid())
            QMetaObject::invokeMethod(this, [this, p = QPersistentModelIndex(Previous)] {
                if (p.isValid()) selectionModel()->setCurrentIndex(p, QItemSelectionModel::ClearAndSelect);
            }, Qt::QueuedConnection);
        return;
    }
    QTreeView::currentChanged(Current, Previous);
}

// --- Painting -------------------------------------------------------------------

int PassAccessImageIndex(TVexaItem& Item, bool SkipChildren) {
    // A private item returns at once, so its children do not influence its image.
    if (Item.GetStatus() == isPrivate) return Item.GetStatusReadOnly() ? 3 : 34;
    const bool readOnlyChild = !SkipChildren && Item.HasReadOnlyChild();
    if (Item.GetStatusReadOnly()) {
        if (Item.GetReadOnly()) return 2;
        return readOnlyChild ? 16 : 15;
    }
    // -1 means no image. A read-only child shows only when the item has no status of its own and
    // SkipChildren is off.
    return readOnlyChild ? 16 : -1;
}

// The icon list is asked first. If it does not know the icon, or there is no list, a number below
// NoteIconBuiltInCount is used directly as the image number; anything else gives -1, which callers
// take as no image.
int PassIconImage(const TNoteIconList* Icons, qint32 IconIndex) {
    if (IconIndex < 0) return -1;
    const int index = Icons ? Icons->GetImageListIndex(IconIndex) : -1;
    if (index >= 0) return index;
    // The built-in icons come first in every image list.
    return IconIndex < NoteIconBuiltInCount ? IconIndex : -1;
}

// Replaces each control character by one blank, so the text keeps its length; a carriage return
// with line feed becomes two blanks.
QString PassOneLine(QString Text) {
    for (QChar& c : Text)
        if (c.unicode() < 32 || c.unicode() == 0x7F) c = u' ';
    return Text;
}

namespace {

// The option holds one bit per module, and only the bit of the passwords module is read.
bool PassPaintModuleOption(quint32 Digits) {
    return (Digits >> miPasswords) & 1u;
}

// The link colour: blue under the system style.
QColor PassPaintLinkColor(const QPalette& Palette) {
    return IsDarkTheme() ? Palette.color(QPalette::Link) : QColor(Qt::blue);
}

void PassPaintImage(QPainter& Canvas, TMainImageList Which, int Index, int X, const QRect& Row) {
    const TImageList* images = MainImageList(Which);
    // Callers may pass -1 or a number beyond the list; nothing is drawn then. Only the height is
    // centred, X is used as given.
    if (!images || Index < 0 || Index >= images->Count()) return;
    DrawImageAdaptive(Canvas, images, Index, X, Row.top() + (Row.height() - images->Height()) / 2);
}

int PassPaintImageWidth(TMainImageList Which) {
    const TImageList* images = MainImageList(Which);
    // 16 stands in for a missing list, so the texts beside the images keep a sensible indent.
    return images ? images->Width() : 16;
}

int PassPaintListRow(const QStyleOptionViewItem& Option) {
    const int row = ProgramRowMetrics().ListRow;
    return row > 0 ? row : Option.fontMetrics.height() + 5;
}

constexpr int PassPaintLine = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;

} // namespace

TPassEntriesDelegate::TPassEntriesDelegate(QAbstractItemView* Tree, TCreateCellEditorEvent OnCreateEditor,
                                           TPassEntriesModel& Model)
    : TVTEditDelegate(Tree, std::move(OnCreateEditor)), FModel(&Model) {}

QSize TPassEntriesDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    // The height follows from the row's kind and the list row height, the
    // width from the cell's text; the styled measure (the cell laid out as
    // text) would only be overwritten, for every row the tree lays out.
    QSize size;
    const int row = PassPaintListRow(Option);
    const bool quickAdd = Index.isValid() && Index.row() < FModel->NodeCount() && FModel->Node(Index.row()).Mark != 0;
    // With a list row of 24 and ScaleByDPI(4) giving 4, a quick-add row is 29 high, a card 49 and
    // a table row 24. PaintAddNew leaves the added strip below the cell free again.
    int height = quickAdd ? row + ScaleByDPI(4) + 1 : (FModel->Card ? 2 * row + 1 : row);
    // The first row starts lower.
    if (Index.isValid() && Index.row() == 0 && !AddNewRow) height += FModel->Card && !quickAdd ? 4 : 2;
    size.setHeight(height);
    // The width the header's auto-size and the hints go by; a tree laying
    // out its rows asks for their heights only.
    const auto* tree = qobject_cast<const QTreeView*>(Option.widget);
    if (const auto* own = dynamic_cast<const TPassTreeView*>(tree); own && !own->MeasuringWidths() && !FModel->Card) {
        // The cheap way out for an ordinary layout. In card mode, and while sizeHintForColumn
        // measures, the width is worked out below.
        size.setWidth(Option.rect.width());
        return size;
    }
    const qint32 field = FModel->FieldOf(Index.column());
    TPassEntry* entry = Index.isValid() ? FModel->EntryAt(Index.row()) : nullptr;
    if (FModel->Card)
        size.setWidth(tree ? tree->viewport()->width() - 8 : QStyledItemDelegate::sizeHint(Option, Index).width());
    else if (!entry || field == 0 || field == 891 || field == 892) size.setWidth(20);
    else size.setWidth(Option.fontMetrics.horizontalAdvance(Index.data().toString()) + 6);
    return size;
}

void TPassEntriesDelegate::paint(QPainter* Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    // A view may still ask for a row that has just gone, so the row is checked before its node is
    // read.
    if (!Index.isValid() || Index.row() >= FModel->NodeCount()) return;
    const TPassEntriesModel::TNode& node = FModel->Node(Index.row());
    // The painting methods change pen, font and brush freely; saving and restoring here keeps that
    // from reaching the next cell.
    Canvas->save();
    if (node.Mark != 0) PaintAddNew(*Canvas, Option, Index, node.Mark);
    else if (node.Entry && FModel->Card) PaintCard(*Canvas, Option, Index, *node.Entry);
    else if (node.Entry) PaintTableCell(*Canvas, Option, Index, *node.Entry);
    Canvas->restore();
}

void TPassEntriesDelegate::PaintAddNew(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                                       int Mark) const {
    const auto* tree = qobject_cast<const QTreeView*>(Option.widget);
    QRect cell = Option.rect;
    // Takes off the strip that sizeHint added, so it stays as a gap between the quick-add row and
    // the first entry.
    cell.setBottom(cell.bottom() - ScaleByDPI(4) - 1);
    Canvas.fillRect(cell, Option.palette.color(QPalette::Base));
    if (!AddNewRow || !tree) return;
    const auto* passTree = dynamic_cast<const TPassTreeView*>(tree);
    const bool editing = passTree && passTree->IsEditing();
    const QModelIndex current = tree->currentIndex();
    if (!FModel->Card && !tree->hasFocus() && !editing && current.isValid() && current.column() == Index.column()) {
        // The focused column waits framed in the scroll-bar colour.
        const QRect frame(cell.left(), cell.top(), cell.width() - 1, PassPaintListRow(Option) - 1);
        Canvas.fillRect(frame, Option.palette.color(QPalette::Base));
        Canvas.setPen(Option.palette.color(QPalette::Mid));
        Canvas.drawRect(frame);
    }
    if (Mark != nmNewEntry || Prompt.isEmpty()) return;
    // The prompt in the first visible column holding a real field.
    int promptColumn = 0;
    if (!FModel->Card) {
        // The columns are walked in the order they are shown, so the prompt moves with columns the
        // user drags. Fields 890 to 895 and empty columns are passed over. If no column fits, -1
        // remains and no cell draws the prompt.
        promptColumn = -1;
        const QHeaderView* header = tree->header();
        for (int v = 0; v < header->count() && promptColumn < 0; ++v) {
            const int logical = header->logicalIndex(v);
            const qint32 field = FModel->FieldOf(logical);
            if (!tree->isColumnHidden(logical) && field != 0 && !(field >= 890 && field <= 895)) promptColumn = logical;
        }
    }
    if (Index.column() != promptColumn) return;
    Canvas.setPen(QColor(0x99, 0x99, 0x99));
    Canvas.setFont(Option.font);
    Canvas.drawText(cell.adjusted(ScaleByDPI(7), 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    Prompt);
}

// Paints one cell: background first, then images, then the text in one of three ways. The raw
// value serves for tests, while the text drawn for a masked field is the mask.
void TPassEntriesDelegate::PaintTableCell(QPainter& Canvas, const QStyleOptionViewItem& Option,
                                          const QModelIndex& Index, TPassEntry& Entry) const {
    const auto* tree = qobject_cast<const QTreeView*>(Option.widget);
    if (!tree) return;
    const int column = Index.column();
    const qint32 field = FModel->FieldOf(column);
    QRect rect = Option.rect;
    PaintTreeCellBackground(tree, Canvas, Index, column, rect,
                            PassPaintModuleOption(Settings::Options::ShowAlternateLines.Get()), clNone, false, false,
                            true, Option.state);
    // The highlighted text colour is used only while the tree has the focus.
    const bool highlighted = tree->hasFocus() && IsNodeHighlighted(tree, Index, column);
    const QColor text = Option.palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
    Canvas.setFont(Option.font);
    Canvas.setPen(text);
    const QString words = Paint && Paint->Highlights(field) ? Paint->FindText : QString();
    const QString raw = Entry.GetFieldByID(field);
    switch (field) {
    case 891: {
        const int image = PassAccessImageIndex(Entry, false);
        if (image >= 0) PassPaintImage(Canvas, TMainImageList::TableIL, image, rect.left(), rect);
        // The user names are drawn only when the column is wider than its image and a margin; a
        // column narrowed to the image shows the image alone.
        if (rect.width() > ScaleByDPI(10) + PassPaintImageWidth(TMainImageList::TableIL) && Paint && Paint->UserText) {
            const QString readers = Paint->UserText(Entry, 'u');
            if (!readers.isEmpty())
                DrawEscapedHighlightText(Canvas, readers,
                                         rect.adjusted(image >= 0 ? ScaleByDPI(25) : ScaleByDPI(6), 0, 0, 0),
                                         PassPaintLine, QString());
        }
        return;
    }
    case 892:
        if (!Entry.GetAttachmentNames().isEmpty()) PassPaintImage(Canvas, TMainImageList::TableIL, 33, rect.left(), rect);
        return;
    default: break;
    }
    if (field == 801) {
        const int image = PassIconImage(Paint ? Paint->Icons : nullptr, Entry.IconIndex());
        if (image >= 0) PassPaintImage(Canvas, TMainImageList::NotesIL, image, rect.left() + ScaleByDPI(4), rect);
        // The indent depends on whether the list has icons at all, not on this entry, so all
        // titles line up. TitleCellRect repeats it to find links and has to be changed together
        // with it.
        if (Paint && Paint->HasIcons) rect.setLeft(rect.left() + ScaleByDPI(6) + PassPaintImageWidth(TMainImageList::NotesIL));
    }
    // Tested only after the icon is drawn, so an entry with an empty title still shows its icon.
    if (raw.isEmpty()) return;
    const QRect area = rect.adjusted(4, 0, -1, 0);
    if (field == 895) {
        if (PassPaintModuleOption(Settings::Options::HideTags.Get()))
            DrawEscapedHighlightText(Canvas, PassOneLine(raw), area, PassPaintLine, words);
        else
            DrawTagChips(Canvas, area.translated(0, -ScaleByDPI(1)), raw, false, words, false, false);
        return;
    }
    // Fields from 890 on are not masked. The same limit stands in PassCellText, and both must
    // agree, or the measured and the painted text would differ.
    const bool masked = field < 890 && PassFieldMasked(Entry, field);
    const QString value = FModel->ShowPassField || !masked ? PassOneLine(raw) : PassMaskedText();
    // A masked value is not tested for being a link, as an underline would give away what kind of
    // value it is.
    const bool link = !masked && field < 890 && (IsPlainEmail(raw.trimmed()) || IsURL(raw.trimmed(), field == 805));
    if (link) {
        QFont font = Option.font;
        font.setUnderline(true);
        Canvas.setFont(font);
        Canvas.setPen(highlighted ? text : PassPaintLinkColor(Option.palette));
    }
    // These texts are drawn literally, so characters that look like markup appear as they are.
    // Only ordinary unmasked values are read as markup, in the last branch.
    if (field >= 890 || masked) {
        QString shown = value;
        // The user is added to the value only when the column has some width and a source for
        // names is set.
        if ((field == 893 || field == 894) && Paint && Paint->UserText && area.width() > ScaleByDPI(5)) {
            const QString user = Paint->UserText(Entry, field == 893 ? 'c' : 'e');
            if (!user.isEmpty()) shown += u' ' + GetLangStr(188) + u' ' + user;
        }
        DrawEscapedHighlightText(Canvas, shown, area, PassPaintLine, words);
    } else if (link) {
        // A link value is drawn as typed, not read as markup.
        DrawEscapedHighlightText(Canvas, value, area, PassPaintLine, words);
    } else {
        DrawHighlightedTagText(Canvas, value, area, PassPaintLine, words);
    }
}

// Gives the title's place both to PaintCard and to LinkAt, so a click is tested against what was
// painted. The left edge repeats the icon's place and gap from PaintCard: unscaled, 4 + 16 + 10 +
// 7 puts it 37 pixels right of the card's edge.
QRect TPassEntriesDelegate::CardTitleRect(const QStyleOptionViewItem& Option, const QModelIndex& Index,
                                          TPassEntry& Entry) const {
    // The first card may be row 1 when a quick-add row stands above it. It starts two pixels lower
    // than the others.
    const bool firstCard = Index.row() == 0 || (Index.row() == 1 && FModel->Node(0).Mark != 0);
    const QRect card = Option.rect.adjusted(3, firstCard ? 3 : 1, -4, -2);
    const int left = card.left() + ScaleByDPI(4) + ScaleByDPI(16) + ScaleByDPI(10) + 7;
    const int width = std::max(0, card.right() - left);
    // Without a second line the title gets nearly the full height of the card; otherwise it keeps
    // to the upper line.
    const bool second = !Entry.GetFieldByID(805).trimmed().isEmpty() || !Entry.GetFieldByID(802).trimmed().isEmpty();
    if (!second) return QRect(left, card.top(), width, card.height() - ScaleByDPI(3));
    return QRect(left, card.top() - 2, width, PassPaintListRow(Option));
}

// Works out the text area of a title cell again, outside of painting. The margins of 4 and 1 and
// the icon indent repeat those in PaintTableCell; if they drift apart, links are found beside
// their text.
QRect TPassEntriesDelegate::TitleCellRect(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QRect rect = Option.rect;
    if (const auto* tree = qobject_cast<const QTreeView*>(Option.widget)) {
        const QHeaderView* header = tree->header();
        int first = -1, last = -1;
        for (int v = 0; v < header->count(); ++v) {
            const int logical = header->logicalIndex(v);
            // Hidden columns are passed over, so the outer margins go to the first and last column
            // that can be seen.
            if (header->isSectionHidden(logical)) continue;
            if (first < 0) first = logical;
            last = logical;
        }
        if (Index.row() == 0) rect.setTop(rect.top() + 2);
        if (Index.column() == first) rect.setLeft(rect.left() + 3);
        if (Index.column() == last) rect.setRight(rect.right() - 3);
    }
    if (Paint && Paint->HasIcons) rect.setLeft(rect.left() + ScaleByDPI(6) + PassPaintImageWidth(TMainImageList::NotesIL));
    return rect.adjusted(4, 0, -1, 0);
}

// Finds the link in an entry's title under the mouse by laying the title out again with the font
// and rectangle used for painting. Other columns, quick-add rows and empty titles give an empty
// string.
QString TPassEntriesDelegate::LinkAt(const QStyleOptionViewItem& Option, const QModelIndex& Index,
                                     const QPoint& Pos) const {
    if (!Index.isValid() || Index.row() >= FModel->NodeCount()) return {};
    const TPassEntriesModel::TNode& node = FModel->Node(Index.row());
    if (node.Mark != 0 || !node.Entry) return {};
    if (!FModel->Card && FModel->FieldOf(Index.column()) != 801) return {};
    const QString title = PassOneLine(node.Entry->GetFieldByID(801));
    if (title.isEmpty()) return {};
    // Measuring text needs a painter on some device; one pixel is enough, as nothing drawn on it
    // is used.
    QImage device(1, 1, QImage::Format_ARGB32);
    QPainter canvas(&device);
    QFont font = Option.font;
    // Cards paint their title one point larger, and measuring with the plain font would shift the
    // links.
    if (FModel->Card) font.setPointSizeF(font.pointSizeF() + 1);
    canvas.setFont(font);
    const QRect rect = FModel->Card ? CardTitleRect(Option, Index, *node.Entry) : TitleCellRect(Option, Index);
    // Left of the line's end less 3 pixels only.
    const int end = rect.left() + DrawTagText(canvas, title, rect, PassPaintLine | DT_CALCRECT);
    if (Pos.x() >= end - 3) return {};
    return TagTextURLAt(canvas, title, rect, PassPaintLine, Pos.x(), Pos.y());
}

void TPassEntriesDelegate::PaintCard(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                                     TPassEntry& Entry) const {
    const auto* tree = qobject_cast<const QTreeView*>(Option.widget);
    if (!tree) return;
    const bool firstCard = Index.row() == 0 || (Index.row() == 1 && FModel->Node(0).Mark != 0);
    QRect card = Option.rect.adjusted(3, firstCard ? 3 : 1, -4, -2);
    QRect back = card;
    PaintTreeCellBackground(tree, Canvas, Index, -1, back, false, clNone, true, true, true, Option.state);
    const bool selected = tree->selectionModel() && tree->selectionModel()->isSelected(Index);
    const bool focused = tree->hasFocus();
    const int row = PassPaintListRow(Option);
    // The icon, or the key when the entry has none.
    const int iconSize = ScaleByDPI(16);
    const QRect icon(card.left() + ScaleByDPI(4), card.top() + (card.height() - iconSize) / 2, iconSize, iconSize);
    const int image = PassIconImage(Paint ? Paint->Icons : nullptr, Entry.IconIndex());
    const TImageList* images = MainImageList(image >= 0 ? TMainImageList::NotesIL : TMainImageList::ButtonsIL);
    const int glyph = image >= 0 ? image : 28;
    // The number is checked against the chosen list, so a list that is missing or too short leaves
    // the icon's place empty.
    if (images && glyph < images->Count())
        Canvas.drawPixmap(icon, images->Pixmap(glyph));
    const int left = icon.right() + 1 + ScaleByDPI(10) + 7;
    const QRect lines(left, card.top(), std::max(0, card.right() - left), card.height());
    const QString title = PassOneLine(Entry.GetFieldByID(801));
    QString second = PassOneLine(Entry.GetFieldByID(805).trimmed());
    // Field 805 is preferred for the second line and 802 steps in when it is blank. CardTitleRect
    // tests the same two fields to decide whether to leave room.
    if (second.isEmpty()) second = PassOneLine(Entry.GetFieldByID(802).trimmed());
    const QString tags = Entry.GetTags();
    const bool chips = !tags.isEmpty() && !PassPaintModuleOption(Settings::Options::HideTags.Get());
    const QString words = Paint ? Paint->FindText : QString();
    const QColor text = Option.palette.color(selected && focused ? QPalette::HighlightedText : QPalette::Text);
    QFont titleFont = Option.font;
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    if (!title.isEmpty()) {
        const QRect first = CardTitleRect(Option, Index, Entry);
        Canvas.setFont(titleFont);
        Canvas.setPen(text);
        DrawHighlightedTagText(Canvas, title, first, PassPaintLine, words);
        if (chips) {
            // The chips follow the title with a gap. Unscaled, a title at 40 that is 100 wide puts
            // them at 150; a title that fills the line leaves no width and they are left out.
            const int width = DrawTagText(Canvas, title, first, PassPaintLine | DT_CALCRECT);
            const QRect chipRect(first.left() + width + ScaleByDPI(10), first.top(),
                                 std::max(0, first.right() - first.left() - width - ScaleByDPI(10)), first.height());
            if (chipRect.width() > 0) DrawTagChips(Canvas, chipRect, tags, false, words, false, false);
        }
    }
    if (!second.isEmpty()) {
        // Without a title the second line takes over the card's height, and the chips, not yet
        // drawn, follow it instead.
        const QRect secondRect = title.isEmpty()
                                     ? QRect(lines.left(), lines.top(), lines.width(), card.height() - ScaleByDPI(6))
                                     : QRect(lines.left(), lines.top() + row - 6, lines.width(), row);
        Canvas.setFont(Option.font);
        Canvas.setPen(selected && focused ? text : (IsDarkTheme() ? QColor(0x99, 0x99, 0x99) : QColor(0x61, 0x61, 0x61)));
        DrawEscapedHighlightText(Canvas, second, secondRect, PassPaintLine, words);
        if (title.isEmpty() && chips) {
            const int width = Canvas.fontMetrics().horizontalAdvance(second);
            const QRect chipRect(secondRect.left() + width + ScaleByDPI(10), secondRect.top(),
                                 std::max(0, secondRect.width() - width - ScaleByDPI(10)), secondRect.height());
            if (chipRect.width() > 0) DrawTagChips(Canvas, chipRect, tags, false, words, false, false);
        }
    }
    // After the card: its separator and the focus frame.
    const int clientWidth = tree->viewport()->width();
    if (PassPaintModuleOption(Settings::Options::ShowGridLines.Get()))
        Canvas.fillRect(QRect(3, Option.rect.bottom(), std::max(0, clientWidth - 7), 1), ToQColor(TreeGridLinesColor()));
    // Only the row is compared, since a card has a single column. The frame is drawn last, so
    // neither background nor text covers it.
    if (focused && tree->currentIndex().row() == Index.row()) {
        QPen pen(Option.palette.color(QPalette::Text));
        pen.setStyle(Qt::DotLine);
        Canvas.setPen(pen);
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(QRect(3, Option.rect.top() + (firstCard ? 4 : 1), clientWidth - 8,
                              Option.rect.height() - (firstCard ? 4 : 1) - 3));
    }
}

namespace {

// The header of the list: captions from the model, the two images, and
// the secondary sort marks of the view.
class TPassEntriesHeader : public TViewHeader {
public:
    using TViewHeader::TViewHeader;
};

} // namespace

QHeaderView* NewPassEntriesHeader(QWidget* Tree, const TPassEntryView& View) {
    auto* header = new TPassEntriesHeader(Tree);
    header->SetView(&View);
    return header;
}

TPassGroupsDelegate::TPassGroupsDelegate(QAbstractItemView* Tree, TCreateCellEditorEvent OnCreateEditor,
                                         std::function<QString(const QModelIndex&)> StaticText)
    : TVTEditDelegate(Tree, std::move(OnCreateEditor)), FStaticText(std::move(StaticText)) {}

// The style's width is kept and the height replaced. With a tree row of 24, and 8 for the scaled
// gap, an add row in first place at the top level is 24 + 2 + 8 = 34 high.
QSize TPassGroupsDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QSize size = QStyledItemDelegate::sizeHint(Option, Index);
    int height = ProgramRowMetrics().TreeRow > 0 ? ProgramRowMetrics().TreeRow : 24;
    if (Index.isValid() && !Index.parent().isValid() && Index.row() == 0) height += 2;
    if (Index.isValid() && NodeMark(Index) == 100) height += ScaleByDPI(8);
    size.setHeight(height);
    return size;
}

// Counts are aligned to the right edge of the viewport and so do not shift with a group's depth.
// In a viewport 200 wide, a count of 14 pixels starts at 176. No text gives an empty rectangle, by
// which paint knows to draw nothing.
QRect TPassGroupsDelegate::CountRect(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    const QString count = FStaticText ? FStaticText(Index) : QString();
    if (count.isEmpty()) return {};
    const auto* tree = qobject_cast<const QTreeView*>(Option.widget);
    const int right = tree ? tree->viewport()->width() - 10 : Option.rect.right() - 10;
    QFont font = Option.font;
    // paint must set the same reduced font, not below 6 points, or the count would not fit the
    // width measured here.
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
    const int width = QFontMetrics(font).horizontalAdvance(count);
    return QRect(right - width, Option.rect.top(), width, Option.rect.height());
}

void TPassGroupsDelegate::paint(QPainter* Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    if (!Index.isValid()) return;
    const auto* tree = qobject_cast<const QTreeView*>(Option.widget);
    QStyleOptionViewItem option = Option;
    initStyleOption(&option, Index);
    const bool addRow = NodeMark(Index) == 100;
    auto* group = static_cast<TVexaItem*>(NodeObject(Index).Item);
    const QString words = Paint ? Paint->FindText.trimmed() : QString();
    // Search words are marked only below the top level; top-level captions are drawn plain.
    const bool marked = !words.isEmpty() && Index.parent().isValid();
    const QString caption = option.text;
    // The caption is taken out of the option, so the style draws just the background and
    // selection. The text follows further down, once the room taken by the images is known.
    option.text.clear();
    if (addRow) {
        // The add row: the tree's colour, its caption in the link colour,
        // shifted left.
        Canvas->fillRect(option.rect, option.palette.color(QPalette::Base));
        Canvas->save();
        Canvas->setPen(PassPaintLinkColor(option.palette));
        Canvas->setFont(option.font);
        const int row = ProgramRowMetrics().TreeRow > 0 ? ProgramRowMetrics().TreeRow : 24;
        // Uses the lowest part of the cell, one normal row high, so the extra height from sizeHint
        // stays as a gap above the caption.
        const QRect r(option.rect.left() + 4 - ScaleByDPI(3), option.rect.bottom() - row + 1, option.rect.width(), row);
        Canvas->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, caption);
        Canvas->restore();
        return;
    }
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, Canvas, option.widget);
    Canvas->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QRect r = option.rect.adjusted(2, 0, 0, 0);
    if (group && ShowIcons) {
        const int image = PassIconImage(Paint ? Paint->Icons : nullptr, static_cast<TPassGroup*>(group)->IconIndex());
        if (image >= 0) {
            PassPaintImage(*Canvas, TMainImageList::NotesIL, image, r.left(), r);
            r.setLeft(r.left() + PassPaintImageWidth(TMainImageList::NotesIL) + 4);
        }
    }
    // The access image right-aligned, before the counts when they show.
    const int clientWidth = tree ? tree->viewport()->width() : option.rect.right();
    const bool counts = Settings::Passwords::ShowCount;
    int textRight = clientWidth - 10;
    if (group) {
        // An expanded group shows its children itself, so their read-only state is left out. A
        // collapsed one signals it through its own image.
        const int image = PassAccessImageIndex(*group, !(tree && tree->isExpanded(Index)));
        if (image >= 0) {
            // The width of the count column is kept free even for a group without a count, so the
            // images stay in one line. With a viewport of 200, CountWidth 30 and an image 16 wide,
            // the image starts at 134 and the caption ends at 132.
            const int right = counts ? clientWidth - CountWidth - 20 : clientWidth - 10;
            const int x = right - PassPaintImageWidth(TMainImageList::TableIL);
            PassPaintImage(*Canvas, TMainImageList::TableIL, image, x, option.rect);
            textRight = x - 2;
        } else if (counts) {
            textRight = clientWidth - CountWidth - 20;
        }
    }
    Canvas->setPen(text);
    Canvas->setFont(option.font);
    // The width cannot fall below zero, even when a deep level or a narrow tree leaves no room
    // before the image.
    const QRect textRect(r.left(), r.top(), std::max(0, std::min(r.right(), textRight) - r.left()), r.height());
    if (marked)
        DrawEscapedHighlightText(*Canvas, caption, textRect, PassPaintLine, words);
    else
        Canvas->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         option.fontMetrics.elidedText(caption, Qt::ElideRight, textRect.width()));
    const QRect countRect = CountRect(Option, Index);
    // Only a group with a count text gets here, so FStaticText is known to be set when it is
    // called again below.
    if (!countRect.isEmpty()) {
        QFont font = option.font;
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
        Canvas->setFont(font);
        Canvas->setPen(selected ? text : option.palette.color(QPalette::PlaceholderText));
        Canvas->drawText(countRect, Qt::AlignVCenter | Qt::AlignRight, FStaticText(Index));
    }
    Canvas->restore();
}
