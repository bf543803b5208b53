// The views whose rows are records, not items: the trash, the list of all
// items and attachments. Their columns are read by the last two digits of
// the field id (the view number times 100 plus the column).
#include "core/items/ModuleViews.h"
#include "core/items/ModuleViews_p.h"
#include "core/items/ModuleViewsTextKeys_p.h"
#include "core/items/ViewSort_p.h"

#include "core/items/Attachment.h"
#include "core/items/ItemHelpers.h"
#include "core/items/Trash.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"

namespace {

// The rows of List by Compare, with the views' quicksort.
template <class TList, class TCompare>
void ModuleViewsRecordsSort(TList& List, TCompare&& Compare) {
    if (List.Count() < 2) return;
    auto compare = [&](qsizetype a, qsizetype b) { return Compare(List.Get(a), List.Get(b)); };
    auto exchange = [&](qsizetype a, qsizetype b) { List.Exchange(a, b); };
    ViewQuickSort(0, List.Count() - 1, compare, exchange);
}

// The file name without its folder part ("/" or "\").
QString ModuleViewsRecordsBaseName(const QString& FileName) {
    const qsizetype slash = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    return FileName.mid(slash + 1);
}

QString ModuleViewsRecordsExtension(const QString& FileName) {
    const QString name = ModuleViewsRecordsBaseName(FileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

// The column of a trash field that decides its order: the title for every
// field the trash has no comparison of its own for.
qint32 ModuleViewsRecordsTrashColumn(qint32 idField) {
    const qint32 column = idField % 100;
    switch (column) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7: return column;
    default: return 5;
    }
}

// What a trash row is ordered by in one field: two rows' keys compare as the
// field compares the rows.
TViewSortKey ModuleViewsRecordsTrashKey(TDeletedItem& Row, qint32 idField) {
    TViewSortKey key;
    const auto text = [&key](const QString& Text) {
        key.IsText = true;
        key.Text = Text;
    };
    switch (ModuleViewsRecordsTrashColumn(idField)) {
    case 1: key.Number = ItemTypeSortKey(Row.idItem); break;
    case 2: key.Number = Row.Created.Value(); break;
    case 3: key.Number = Row.LastChanged.Value(); break;
    case 4: key.Number = Row.Deleted.Value(); break;
    case 6: text(Row.Path); break;
    case 7: text(Row.GetAttachmentNames()); break;
    default: text(Row.Subject); break;
    }
    return key;
}

// The positions of List's rows in the order of Levels ((slot, sign) in
// turn), with the views' quicksort. Each row has Width slots, made by
// Make(slot, row, k) when a comparison first reaches them and compared by
// Compare(a, b, k); the slots travel with their row through the sort, so
// the scans read them in order.
template <class TSlot, class TMake, class TCompare>
std::vector<qsizetype> ModuleViewsRecordsKeyedOrder(TDeletedItemList& List, size_t Width,
                                                    const std::vector<std::pair<size_t, int>>& Levels,
                                                    TMake&& Make, TCompare&& Compare) {
    const qsizetype n = List.Count();
    std::vector<TSlot> keys(static_cast<size_t>(n) * Width);
    std::vector<TDeletedItem*> rows(static_cast<size_t>(n));
    std::vector<qsizetype> order(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        rows[size_t(i)] = List.Get(i);
        order[size_t(i)] = i;
    }
    const auto keyAt = [&](qsizetype Position, size_t K) -> const TSlot& {
        TSlot& slot = keys[size_t(Position) * Width + K];
        if (!slot.Made) {
            slot.Made = true;
            Make(slot, *rows[size_t(Position)], K);
        }
        return slot;
    };
    auto compare = [&](qsizetype a, qsizetype b) {
        for (const auto& [k, sign] : Levels) {
            const int r = Compare(keyAt(a, k), keyAt(b, k), k);
            if (r != 0) return sign * r;
        }
        return 0;
    };
    auto exchange = [&](qsizetype a, qsizetype b) {
        std::swap(rows[size_t(a)], rows[size_t(b)]);
        std::swap(order[size_t(a)], order[size_t(b)]);
        TSlot* sa = keys.data() + size_t(a) * Width;
        TSlot* sb = keys.data() + size_t(b) * Width;
        for (size_t k = 0; k < Width; ++k) std::swap(sa[k], sb[k]);
    };
    ViewQuickSort(0, n - 1, compare, exchange);
    return order;
}

// The positions of List's rows in the order of Levels ((slot, sign) in
// turn) over the trash columns Columns, texts by their flat keys. The same
// quicksort with the same comparisons as ModuleViewsRecordsKeyedOrder, on
// compact keys: a row's numbers are read once before the sort, a text's
// flat key is written when a comparison first reaches it, into one block of
// code units for all rows, so that no key is a string of its own.
std::vector<qsizetype> ModuleViewsRecordsFlatOrder(TDeletedItemList& List, const std::vector<qint32>& Columns,
                                                   const std::vector<std::pair<size_t, int>>& Levels) {
    const qsizetype n = List.Count();
    const size_t width = Columns.size();
    // A number, or where a text key is in Units (Offset -1: not written yet).
    struct TSlot {
        double Number;
        qsizetype Offset;
        qsizetype Length;
    };
    std::vector<TSlot> keys(static_cast<size_t>(n) * width);
    std::vector<TDeletedItem*> rows(static_cast<size_t>(n));
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::vector<char> isText(width);
    for (size_t k = 0; k < width; ++k) isText[k] = Columns[k] >= 5 ? 1 : 0;
    for (qsizetype i = 0; i < n; ++i) {
        TDeletedItem* row = List.Get(i);
        rows[size_t(i)] = row;
        order[size_t(i)] = i;
        TSlot* rowKeys = keys.data() + size_t(i) * width;
        for (size_t k = 0; k < width; ++k) {
            rowKeys[k] = {0, -1, 0};
            if (!isText[k]) rowKeys[k].Number = ModuleViewsRecordsTrashKey(*row, Columns[k]).Number;
        }
    }
    std::vector<char16_t> units;
    const auto makeText = [&](qsizetype Position, size_t K) {
        TSlot& slot = keys[size_t(Position) * width + K];
        if (slot.Offset >= 0) return;
        TDeletedItem& row = *rows[size_t(Position)];
        const QString* text = &row.Subject;
        if (Columns[K] == 6) text = &row.Path;
        else if (Columns[K] == 7) text = &row.GetAttachmentNames();
        const size_t at = units.size();
        units.resize(at + size_t(TViewTextKeyMaker::FlatKeyRoom(*text)));
        slot.Offset = qsizetype(at);
        slot.Length = TViewTextKeyMaker::WriteFlatKey(*text, units.data() + at);
        units.resize(at + size_t(slot.Length));
    };
    auto compare = [&](qsizetype a, qsizetype b) {
        for (const auto& [k, sign] : Levels) {
            int r;
            if (isText[k]) {
                makeText(a, k);
                makeText(b, k);
                const TSlot& x = keys[size_t(a) * width + k];
                const TSlot& y = keys[size_t(b) * width + k];
                const int c = QStringView(units.data() + x.Offset, x.Length)
                                  .compare(QStringView(units.data() + y.Offset, y.Length));
                r = c < 0 ? -1 : (c > 0 ? 1 : 0);
            } else {
                const double x = keys[size_t(a) * width + k].Number;
                const double y = keys[size_t(b) * width + k].Number;
                r = x < y ? -1 : (x > y ? 1 : 0);
            }
            if (r != 0) return sign * r;
        }
        return 0;
    };
    auto exchange = [&](qsizetype a, qsizetype b) {
        std::swap(rows[size_t(a)], rows[size_t(b)]);
        std::swap(order[size_t(a)], order[size_t(b)]);
        std::swap_ranges(keys.data() + size_t(a) * width, keys.data() + size_t(a + 1) * width,
                         keys.data() + size_t(b) * width);
    };
    ViewQuickSort(0, n - 1, compare, exchange);
    return order;
}

} // namespace

TRecordView::TRecordView(TDB& DB, qint32 idView) : TView(DB, idView) {
    SetDefSortField(0);
}

// --- Trash -----------------------------------------------------------------------------------

TTrashView::TTrashView(TDB& DB, qint32 idView)
    : TRecordView(DB, idView), FTrash(std::make_unique<TDeletedItemList>(DB)) {}

TTrashView::~TTrashView() = default;

QString TTrashView::GetFieldName(qint32 idField) {
    switch (idField % 100) {
    case 1: return GetLangStr(2800);
    case 2: return GetLangStr(2801);
    case 3: return GetLangStr(406);
    case 4: return GetLangStr(2803);
    case 5: return GetLangStr(1902);
    case 6: return GetLangStr(2810);
    case 7: return GetLangStr(2304);
    default: return QString();
    }
}

QString TTrashView::GetFieldText(TDeletedItem& Row, qint32 idField, bool /*ExportFormat*/) {
    switch (idField % 100) {
    case 2: return ModuleViewsStamp(Row.Created);
    case 3: return ModuleViewsStamp(Row.LastChanged);
    case 4: return ModuleViewsStamp(Row.Deleted);
    case 5: return Row.Subject;
    case 6: return Row.Path;
    case 7: return Row.GetAttachmentNames();
    default: return QString();
    }
}

int TTrashView::CompareField(TDeletedItem& A, TDeletedItem& B, qint32 idField) const {
    return ViewCompareSortKeys(ModuleViewsRecordsTrashKey(A, idField), ModuleViewsRecordsTrashKey(B, idField));
}

int TTrashView::CompareItem(TDeletedItem* Row1, TDeletedItem* Row2) {
    if (!Row1 || !Row2 || Row1 == Row2) return 0;
    // After the levels: the default field (the title), the title, the last change.
    return ViewCompareLevels(SortFields(), {DefSortField(), 5, 3},
                             [&](qint32 f) { return CompareField(*Row1, *Row2, f); });
}

// The order of CompareItem, with each row's keys made once, when a
// comparison first reaches them, instead of at every comparison: the levels
// are read once, texts compare by collation keys.
void TTrashView::Sort() {
    CheckSortFields();
    TDeletedItemList& list = Rows();
    const qsizetype n = list.Count();
    if (n < 2) return;
    std::vector<qint32> columns;
    std::vector<std::pair<size_t, int>> levels;
    const auto addLevel = [&](qint32 idField, int Sign) {
        const qint32 column = ModuleViewsRecordsTrashColumn(idField);
        auto at = std::find(columns.begin(), columns.end(), column);
        if (at == columns.end()) at = columns.insert(columns.end(), column);
        const size_t slot = size_t(at - columns.begin());
        // A level after one of the same column decides nothing: that one
        // found the rows equal.
        for (const auto& level : levels)
            if (level.first == slot) return;
        levels.emplace_back(slot, Sign);
    };
    for (const QString& entry : SortFields()) {
        const qint32 f = ViewSortLevel(entry);
        addLevel(std::abs(f), f < 0 ? -1 : 1);
    }
    for (const qint32 f : {DefSortField(), qint32(5), qint32(3)}) addLevel(f, 1);
    const std::unique_ptr<TViewTextKeyMaker> textKeys = TViewTextKeyMaker::Make();
    std::vector<qsizetype> order;
    if (textKeys && textKeys->Flat()) {
        order = ModuleViewsRecordsFlatOrder(list, columns, levels);
    } else {
        struct TSlot {
            TViewSortKey Key;
            bool Made = false;
        };
        order = ModuleViewsRecordsKeyedOrder<TSlot>(
            list, columns.size(), levels,
            [&](TSlot& Slot, TDeletedItem& Row, size_t K) {
                Slot.Key = ModuleViewsRecordsTrashKey(Row, columns[K]);
                if (textKeys && Slot.Key.IsText) ViewMakeTextKey(*textKeys, Slot.Key);
            },
            [](const TSlot& A, const TSlot& B, size_t) { return ViewCompareSortKeys(A.Key, B.Key); });
    }
    ViewApplyOrder(order, [&list](qsizetype a, qsizetype b) { list.Exchange(a, b); });
}

void TTrashView::Load(qint64 AidParent) {
    TView::Load(AidParent);
    DropFieldColumns(Fields(), [](qint32 id) { return id != 409; });
    if (!IsDefaultLayoutContainer(AidParent)) return;
    ShowDefaultColumns(Fields(), [](qint32 id) {
        const qint32 column = id % 100;
        return column == 3 || column == 4 || column == 5;
    });
    for (qsizetype i = 0; i < Fields().Count(); ++i) {
        const TField* f = Fields().Get(i);
        if (f->idParent() == 0 && f->idField() % 100 == 5) {
            Fields().Move(i, 0);
            break;
        }
    }
}

TAllItemsView::TAllItemsView(TDB& DB, qint32 idView)
    : TTrashView(DB, idView), FAllItems(std::make_unique<TAllItemList>(DB)) {}

TAllItemsView::~TAllItemsView() = default;

TDeletedItemList& TAllItemsView::Rows() const {
    return *FAllItems;
}

// --- Attachments -----------------------------------------------------------------------------

TAttachmentView::TAttachmentView(TDB& DB, qint32 idView) : TRecordView(DB, idView) {}

QString TAttachmentView::GetFieldName(qint32 idField) {
    switch (idField % 100) {
    case 1: return GetLangStr(405);
    case 2: return GetLangStr(2505);
    case 3: return GetLangStr(6005);
    case 4: return GetLangStr(7203);
    default: return QString();
    }
}

QString TAttachmentView::GetFieldText(TAttachment& Row, qint32 idField, bool /*ExportFormat*/) {
    switch (idField % 100) {
    case 1: return Row.FileName();
    case 2: return ModuleViewsStamp(Row.LastChanged);
    // A file outside the database has no size of its own here.
    case 3: return Row.IsLink() ? QString() : SizeToText(Row.GetSize(), 0);
    case 4: return ModuleViewsRecordsExtension(Row.FileName());
    default: return QString();
    }
}

int TAttachmentView::CompareField(TAttachment& A, TAttachment& B, qint32 idField) const {
    switch (idField % 100) {
    case 2: return CompareDates(A.LastChanged, B.LastChanged);
    case 3: return CompareNumbers(A.GetSize(), B.GetSize());
    case 4: return CompareTexts(ModuleViewsRecordsExtension(A.FileName()), ModuleViewsRecordsExtension(B.FileName()));
    default: return CompareTexts(A.FileName(), B.FileName());
    }
}

int TAttachmentView::CompareItem(TAttachment* Row1, TAttachment* Row2) {
    if (!Row1 || !Row2 || Row1 == Row2) return 0;
    return ViewCompareLevels(SortFields(), {1, 2}, [&](qint32 f) { return CompareField(*Row1, *Row2, f); });
}

void TAttachmentView::Sort(TAttachmentList& List) {
    CheckSortFields();
    ModuleViewsRecordsSort(List, [this](TAttachment* a, TAttachment* b) { return CompareItem(a, b); });
}
