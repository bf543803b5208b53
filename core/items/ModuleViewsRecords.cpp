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

#include <cstring>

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
// turn) over the trash columns Columns, texts by their flat keys: the same
// quicksort with the same comparisons as ModuleViewsRecordsKeyedOrder, on
// compact keys. A row's numbers and the flat keys of its title and path are
// read once before the sort, the keys into one block of code units for all
// rows; attachment names, which cost a read each, when a comparison first
// reaches them.
std::vector<qsizetype> ModuleViewsRecordsFlatOrder(TDeletedItemList& List, const std::vector<qint32>& Columns,
                                                   const std::vector<std::pair<size_t, int>>& Levels) {
    const qsizetype n = List.Count();
    const size_t width = Columns.size();
    // A number, or where a text key is in its block (Offset -1: not written yet).
    struct TSlot {
        double Number;
        qsizetype Offset;
        qsizetype Length;
    };
    enum TKind { kNumber, kText, kLaterText };
    struct TLevel {
        TKind Kind;
        size_t Slot;
        int Sign;
    };
    std::vector<TLevel> levels;
    for (const auto& [k, sign] : Levels)
        levels.push_back({Columns[k] == 7 ? kLaterText : (Columns[k] >= 5 ? kText : kNumber), k, sign});
    const auto columnText = [&Columns](TDeletedItem& Row, size_t K) -> const QString& {
        return Columns[K] == 6 ? Row.Path : (Columns[K] == 7 ? Row.GetAttachmentNames() : Row.Subject);
    };

    std::vector<TSlot> keys(static_cast<size_t>(n) * width);
    std::vector<TDeletedItem*> rows(static_cast<size_t>(n));
    std::vector<qsizetype> order(static_cast<size_t>(n));
    size_t room = 0;
    for (qsizetype i = 0; i < n; ++i) {
        TDeletedItem* row = List.Get(i);
        rows[size_t(i)] = row;
        order[size_t(i)] = i;
        for (size_t k = 0; k < width; ++k)
            if (Columns[k] == 5 || Columns[k] == 6) room += size_t(TViewTextKeyMaker::FlatKeyRoom(columnText(*row, k)));
    }
    const std::unique_ptr<char16_t[]> block(new char16_t[std::max<size_t>(room, 1)]);
    size_t used = 0;
    for (qsizetype i = 0; i < n; ++i) {
        TDeletedItem& row = *rows[size_t(i)];
        TSlot* rowKeys = keys.data() + size_t(i) * width;
        for (size_t k = 0; k < width; ++k) {
            rowKeys[k] = {0, -1, 0};
            if (Columns[k] < 5) {
                rowKeys[k].Number = ModuleViewsRecordsTrashKey(row, Columns[k]).Number;
            } else if (Columns[k] != 7) {
                rowKeys[k].Offset = qsizetype(used);
                rowKeys[k].Length = TViewTextKeyMaker::WriteFlatKey(columnText(row, k), block.get() + used);
                used += size_t(rowKeys[k].Length);
            }
        }
    }
    std::vector<char16_t> later;
    const auto makeLater = [&](qsizetype Position, size_t K) {
        TSlot& slot = keys[size_t(Position) * width + K];
        if (slot.Offset >= 0) return;
        const QString& text = columnText(*rows[size_t(Position)], K);
        const size_t at = later.size();
        later.resize(at + size_t(TViewTextKeyMaker::FlatKeyRoom(text)));
        slot.Offset = qsizetype(at);
        slot.Length = TViewTextKeyMaker::WriteFlatKey(text, later.data() + at);
        later.resize(at + size_t(slot.Length));
    };
    // Code unit by code unit, as QStringView::compare orders; a shared head
    // (the kind's word of most titles) four units at a time.
    const auto compareUnits = [](const char16_t* A, qsizetype LengthA, const char16_t* B, qsizetype LengthB) {
        const qsizetype common = std::min(LengthA, LengthB);
        qsizetype i = 0;
        for (; i + 4 <= common; i += 4) {
            quint64 x;
            quint64 y;
            std::memcpy(&x, A + i, sizeof x);
            std::memcpy(&y, B + i, sizeof y);
            if (x == y) continue;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            const qsizetype at = i + qCountTrailingZeroBits(x ^ y) / 16;
#else
            const qsizetype at = i + qCountLeadingZeroBits(x ^ y) / 16;
#endif
            return A[at] < B[at] ? -1 : 1;
        }
        for (; i < common; ++i)
            if (A[i] != B[i]) return A[i] < B[i] ? -1 : 1;
        return LengthA < LengthB ? -1 : (LengthA > LengthB ? 1 : 0);
    };
    auto compare = [&](qsizetype a, qsizetype b) {
        const TSlot* ka = keys.data() + size_t(a) * width;
        const TSlot* kb = keys.data() + size_t(b) * width;
        for (const TLevel& level : levels) {
            int r;
            if (level.Kind == kNumber) {
                const double x = ka[level.Slot].Number;
                const double y = kb[level.Slot].Number;
                r = x < y ? -1 : (x > y ? 1 : 0);
            } else if (level.Kind == kText) {
                const TSlot& x = ka[level.Slot];
                const TSlot& y = kb[level.Slot];
                r = compareUnits(block.get() + x.Offset, x.Length, block.get() + y.Offset, y.Length);
            } else {
                makeLater(a, level.Slot);
                makeLater(b, level.Slot);
                const TSlot& x = ka[level.Slot];
                const TSlot& y = kb[level.Slot];
                r = compareUnits(later.data() + x.Offset, x.Length, later.data() + y.Offset, y.Length);
            }
            if (r != 0) return level.Sign * r;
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
