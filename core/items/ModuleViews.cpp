/*
 * Orders the rows of the item views and turns item fields into cell texts and sort keys. A sort
 * takes its levels from the view's sort fields and chain fields, asks FieldKey for one key per row
 * and field, sorts an array of row numbers over those keys and then applies the result by
 * exchanges. The concrete views supply the keys and texts, and the task helpers work on column
 * numbers without a view's offset. The to-do view reads its options in Load, marks itself modified
 * in the setters and writes the options back in Store.
 */
#include "core/items/ModuleViews.h"
#include "core/items/ModuleViews_p.h"
#include "core/items/ModuleViewsTextKeys_p.h"
#include "core/items/ViewSort_p.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/Links.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"

#include <QCollator>
#include <QLocale>
#include <QSet>
#include <cmath>

// The key maker is built once and shared by all calls; where none can be made, the texts
// themselves are compared. Flat keys compare directly and their result is cut to -1, 0 or 1, while
// the other kind goes through the maker's own Compare.
int CompareViewTextKeys(const QString& A, const QString& B) {
    static const std::unique_ptr<TViewTextKeyMaker> maker = TViewTextKeyMaker::Make();
    if (!maker) return TView::CompareTexts(A, B);
    if (maker->Flat()) {
        const int r = maker->FlatKey(A).compare(maker->FlatKey(B));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    return TViewTextKeyMaker::Compare(*maker->Key(A), *maker->Key(B));
}

// --- Keyed order -----------------------------------------------------------------------------

// One sort: the rows, their keys side by side (Width per row, in the order
// of Fields), the levels as (slot, sign), and for the tree rule each row's
// parent row (-1: none among the rows) and depth.
struct TKeyedView::TSortRun {
    const std::vector<TVexaItem*>* Rows = nullptr;
    std::vector<qint32> Fields;
    // Several levels may share a slot. The sign is -1 for a level that runs in reverse.
    std::vector<std::pair<qsizetype, int>> Levels;
    qsizetype Width = 0;
    // The key of row r in slot s stands at r * Width + s: with Width 3, slot 1 of row 2 is entry
    // 7.
    std::vector<TViewSortKey> Keys;
    std::vector<qsizetype> Parent;
    std::vector<int> Depth;
};

TKeyedView::TKeyedView(TDB& DB, qint32 idView) : TView(DB, idView) {}

TKeyedView::~TKeyedView() = default;

int TKeyedView::CompareKeys(const TViewSortKey& A, const TViewSortKey& B) {
    return ViewCompareSortKeys(A, B);
}

// Answers the former row numbers in their new sequence and leaves Rows as it is: {2, 0, 1} means
// that the row now at index 2 comes first. The callers apply this to a list or a vector. Context,
// when given, is the wider set of rows from which KeysStarting may draw its summaries.
std::vector<qsizetype> TKeyedView::SortedOrder(const std::vector<TVexaItem*>& Rows,
                                               const std::vector<TVexaItem*>* Context) {
    TSortRun run;
    run.Rows = &Rows;
    // A field gets one slot however often it is named, so its key is made once per row. Levels 4
    // and -6 followed by the chain 6, 1 give the Fields {4, 6, 1} and four levels on the slots 0,
    // 1, 1, 2.
    auto slotOf = [&run](qint32 f) {
        auto pos = std::find(run.Fields.begin(), run.Fields.end(), f);
        if (pos != run.Fields.end()) return qsizetype(pos - run.Fields.begin());
        run.Fields.push_back(f);
        return qsizetype(run.Fields.size() - 1);
    };
    // A negative level means reverse order. The sign goes into the level and the bare field id
    // picks the slot, so both directions use the same key.
    for (const QString& entry : SortFields()) {
        const qint32 f = ViewSortLevel(entry);
        run.Levels.emplace_back(slotOf(std::abs(f)), f < 0 ? -1 : 1);
    }
    // The chain fields come after the chosen ones and run ascending; they decide just between rows
    // that the chosen fields leave equal.
    for (const qint32 f : ChainFields())
        run.Levels.emplace_back(slotOf(f), 1);
    run.Width = qsizetype(run.Fields.size());

    // Collation keys, made once per row, in place of collating the texts at
    // every comparison.
    if (!FTextKeysChecked) {
        // Remembered apart from the pointer, because Make may answer null and would then be asked
        // again at each sort.
        FTextKeysChecked = true;
        FTextKeys = TViewTextKeyMaker::Make();
    }

    const qsizetype n = qsizetype(Rows.size());
    // Has to follow the filling of Fields, which tells the view what summaries are needed, and to
    // precede the first FieldKey call, which may read them.
    KeysStarting(Context ? *Context : Rows, run.Fields);
    std::vector<qsizetype> order(static_cast<size_t>(n));
    // The keys go into the storage of the view's last sort: memory the
    // system would otherwise hand out fresh, page by page, on every sort.
    run.Keys.swap(FKeyStore);
    // Drops the keys of the last sort but keeps the capacity of the vector.
    run.Keys.clear();
    // Gives the storage back to the view on every way out, an exception included. It is declared
    // after run and so destroyed before it, while run.Keys still exists.
    struct TKeyStoreBack {
        std::vector<TViewSortKey>& Keys;
        std::vector<TViewSortKey>& Store;
        // Counted in keys: 100 rows with 3 fields need 300, so a store with room for more than 4 *
        // 300 + 4096 = 5296 keys is released and one up to that size is kept.
        size_t Need;
        ~TKeyStoreBack() {
            Keys.clear();
            // A store far larger than this sort needed is not kept.
            if (Keys.capacity() > 4 * Need + 4096) std::vector<TViewSortKey>().swap(Keys);
            Keys.swap(Store);
        }
    } keyStoreBack{run.Keys, FKeyStore, size_t(n * run.Width)};
    try {
        run.Keys.reserve(size_t(n * run.Width));
        // A text's key is made when a comparison first reaches it: most
        // rows are told apart by an earlier level.
        for (TVexaItem* item : Rows)
            for (const qint32 f : run.Fields) {
                run.Keys.push_back(FieldKey(*item, f));
                TViewSortKey& k = run.Keys.back();
                // Set only while there is a key maker, because MakeTextKey dereferences it. Number
                // keys are complete as they are.
                k.KeyPending = FTextKeys && k.IsText;
            }
        const bool tree = TreeOrder();
        if (tree) {
            // Finds a row's number by its pointer, so that the tree comparison can climb by
            // numbers and reach the stored keys of the ancestors.
            QHash<const TVexaItem*, qsizetype> rowOf;
            rowOf.reserve(n);
            for (qsizetype r = 0; r < n; ++r)
                rowOf.insert(Rows[size_t(r)], r);
            run.Parent.resize(size_t(n));
            run.Depth.resize(size_t(n));
            for (qsizetype r = 0; r < n; ++r) {
                // A parent that is not being sorted counts as none (-1), yet the depth stays what
                // GetLevel says. The climb in CompareTreeRows can therefore end before the level
                // it was asked for.
                run.Parent[size_t(r)] = rowOf.value(Rows[size_t(r)]->GetParent(), -1);
                run.Depth[size_t(r)] = Rows[size_t(r)]->GetLevel();
            }
        }
        // Only these numbers are exchanged during the sort; rows and keys stay in place. A sort
        // position must therefore be mapped through order before its keys are looked up.
        for (qsizetype k = 0; k < n; ++k)
            order[size_t(k)] = k;
        auto compare = [&](qsizetype a, qsizetype b) {
            return tree ? CompareTreeRows(run, order[size_t(a)], order[size_t(b)])
                        : CompareRows(run, order[size_t(a)], order[size_t(b)]);
        };
        auto exchange = [&](qsizetype a, qsizetype b) { std::swap(order[size_t(a)], order[size_t(b)]); };
        ViewQuickSort(0, n - 1, compare, exchange);
    } catch (...) {
        // Called on failure as well, so that a view does not keep the summaries of a sort that was
        // broken off.
        KeysFinished();
        throw;
    }
    KeysFinished();
    return order;
}

// Needs FTextKeys to be set. CompareRows calls it for keys marked pending, and they are marked
// only when a maker exists.
void TKeyedView::MakeTextKey(TViewSortKey& Key) const {
    ViewMakeTextKey(*FTextKeys, Key);
}

// The first level that differs decides, so the text keys of later levels may not be made at all. A
// key completed here is kept in the run and serves the row's further comparisons.
int TKeyedView::CompareRows(const TSortRun& Run, qsizetype A, qsizetype B) {
    if (A == B) return 0;
    // The keys belong to the run; their text keys are completed here.
    TViewSortKey* ka = const_cast<TViewSortKey*>(Run.Keys.data()) + A * Run.Width;
    TViewSortKey* kb = const_cast<TViewSortKey*>(Run.Keys.data()) + B * Run.Width;
    for (const auto& [slot, sign] : Run.Levels) {
        if (ka[slot].KeyPending) MakeTextKey(ka[slot]);
        if (kb[slot].KeyPending) MakeTextKey(kb[slot]);
        const int r = CompareKeys(ka[slot], kb[slot]);
        // The sign turns a single level round. LastResort below is not turned, so full ties keep
        // the same direction whatever the sort direction is.
        if (r != 0) return sign * r;
    }
    return LastResort(*(*Run.Rows)[size_t(A)], *(*Run.Rows)[size_t(B)]);
}

int TKeyedView::CompareTreeRows(const TSortRun& Run, qsizetype A, qsizetype B) {
    if (A == B) return 0;
    // Climbs the Parent links one level at a time: from depth 3 to level 1 takes two steps. It
    // answers -1 when the chain leaves the sorted rows on the way.
    auto ancestorAt = [&Run](qsizetype Row, int Depth, int Level) {
        for (; Row >= 0 && Depth > Level; --Depth)
            Row = Run.Parent[size_t(Row)];
        return Row;
    };
    return ViewCompareTreeLevels(A, Run.Depth[size_t(A)], B, Run.Depth[size_t(B)], qsizetype(-1), ancestorAt,
                                 [&](qsizetype a, qsizetype b) { return CompareRows(Run, a, b); });
}

void TKeyedView::Sort() {
    TVexaItemList* list = GetDataList();
    if (!list || list->Count() < 2) return;
    CheckSortFields();
    std::vector<TVexaItem*> rows(size_t(list->Count()));
    for (qsizetype i = 0; i < list->Count(); ++i)
        rows[size_t(i)] = list->Get(i);
    // SortedOrder works on the copied row pointers and is finished before the first exchange, so
    // the list can change while the order is being applied.
    ViewApplyOrder(SortedOrder(rows), [list](qsizetype a, qsizetype b) { list->Exchange(a, b); });
}

// Merges the rows appended from First on into the rows before them, which must already be in
// order, since the search halves that range. With First 3, new rows 3 and 4 that belong after row
// 0 and after row 2 give the order 0, 3, 1, 2, 4.
void TKeyedView::SortNewRows(qsizetype First) {
    TVexaItemList* list = GetDataList();
    if (!list) return;
    const qsizetype n = list->Count();
    if (First >= n) return;
    // Without earlier rows there is nothing to merge into, and the search below compares single
    // rows in a flat range, which does not fit the tree order. Both cases sort the whole list.
    if (First <= 0 || TreeOrder()) {
        Sort();
        return;
    }
    CheckSortFields();
    std::vector<TVexaItem*> added(size_t(n - First));
    for (qsizetype i = First; i < n; ++i)
        added[size_t(i - First)] = list->Get(i);
    // A single new row needs no keys; its order is just its own index 0.
    const std::vector<qsizetype> addedOrder =
        added.size() > 1 ? SortedOrder(added) : std::vector<qsizetype>{0};
    // Each new row goes after the last sorted row that does not come after
    // it; the searches move on from the place of the one before.
    std::vector<qsizetype> order;
    order.reserve(size_t(n));
    qsizetype next = 0;
    for (const qsizetype k : addedOrder) {
        TVexaItem* row = added[size_t(k)];
        qsizetype lo = next, hi = First;
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if (CompareItem(row, list->Get(mid)) < 0) hi = mid;
            else lo = mid + 1;
        }
        for (; next < lo; ++next)
            order.push_back(next);
        order.push_back(First + k);
    }
    // The old rows behind the last new one. Without them the order would not name each row of the
    // list once.
    for (; next < First; ++next)
        order.push_back(next);
    ViewApplyOrder(order, [list](qsizetype a, qsizetype b) { list->Exchange(a, b); });
}

// Sorts the caller's vector and leaves the data list in its present order. The whole list goes
// along as Context, so that a summary, such as the newest stamp below a to-do, also counts rows
// that are not in this part.
void TKeyedView::SortPart(std::vector<TVexaItem*>& Rows) {
    TVexaItemList* list = GetDataList();
    if (!list || Rows.size() < 2) return;
    CheckSortFields();
    std::vector<TVexaItem*> all(size_t(list->Count()));
    for (qsizetype i = 0; i < list->Count(); ++i)
        all[size_t(i)] = list->Get(i);
    const std::vector<qsizetype> order = SortedOrder(Rows, &all);
    ViewApplyOrder(order, [&Rows](qsizetype a, qsizetype b) { std::swap(Rows[size_t(a)], Rows[size_t(b)]); });
}

// Like SortPart, but the summaries are drawn from Rows alone and the rows need not stand in the
// view's list.
void TKeyedView::SortItems(std::vector<TVexaItem*>& Rows) {
    if (Rows.size() < 2) return;
    CheckSortFields();
    const std::vector<qsizetype> order = SortedOrder(Rows);
    ViewApplyOrder(order, [&Rows](qsizetype a, qsizetype b) { std::swap(Rows[size_t(a)], Rows[size_t(b)]); });
}

// Makes both keys anew on each call. That suits a few comparisons, such as the searches of
// SortNewRows; a whole sort reads its stored keys instead.
int TKeyedView::CompareField(TVexaItem& A, TVexaItem& B, qint32 idField) {
    return CompareKeys(FieldKey(A, idField), FieldKey(B, idField));
}

// The counterpart of CompareRows for a single pair: sort fields, chain fields, then LastResort.
// Both must rank rows alike, because SortNewRows sorts the new rows with one and finds their
// places with the other.
int TKeyedView::CompareChain(TVexaItem& A, TVexaItem& B) {
    const int r = CompareBySortFields(
        A, B, [this](TVexaItem& a, TVexaItem& b, qint32 f) { return CompareField(a, b, f); }, ChainFields());
    return r != 0 ? r : LastResort(A, B);
}

int TKeyedView::CompareItem(TVexaItem* Item1, TVexaItem* Item2) {
    // A missing item compares as equal, so callers must not take 0 as proof of the same row.
    if (!Item1 || !Item2) return 0;
    if (Item1 == Item2) return 0;
    return CompareChain(*Item1, *Item2);
}

TViewSortKey ModuleViewsNumberKey(double Value) {
    TViewSortKey k;
    k.Number = Value;
    return k;
}

TViewSortKey ModuleViewsTextKey(const QString& Value) {
    TViewSortKey k;
    k.IsText = true;
    k.Text = Value;
    return k;
}

TViewSortKey ModuleViewsDateKey(const QString& Value) {
    TDateTime d;
    // Tried as date with time first, then as a date alone. Text that is neither gets the default
    // TDateTime, so all such values share one place in the order instead of being ranked by their
    // letters.
    if (!TryStrToDateTime(Value, d) && !TryStrToDate(Value, d)) d = TDateTime();
    return ModuleViewsNumberKey(d.Value());
}

// --- Contacts --------------------------------------------------------------------------------

TDefinedFieldsView::TDefinedFieldsView(TDB& DB, qint32 idView, std::unique_ptr<TVexaItemList> List,
                                       TDefinedColumnsRule Rule)
    : TKeyedView(DB, idView), FList(std::move(List)), FRule(std::move(Rule)) {}

TDefinedFieldsView::~TDefinedFieldsView() = default;

// Fits the stored layout to the defined fields: columns are added for the enabled definitions
// other than the notes field, and columns whose definition is gone or switched off are dropped.
// TView::Load has to come first, as the later steps work on the columns it leaves.
void TDefinedFieldsView::Load(qint64 AidParent) {
    TView::Load(AidParent);
    const TBaseFieldList& defs = Definitions();
    std::vector<qint32> ids;
    // Relies on the enabled definitions standing at the front of the list, since just the first
    // EnabledCount entries are visited.
    for (qsizetype i = 0; i < defs.EnabledCount(); ++i)
        if (defs.Get(i)->idField() != FRule.NotesField) ids.push_back(defs.Get(i)->idField());
    AddFieldColumns(Fields(), ids, FRule.At);
    DropFieldColumns(Fields(), [&](qint32 id) {
        // Ids in the kept range stay without a look at the definitions. The contact view computes
        // its columns 90 to 97 from the contact itself, so a missing definition says nothing about
        // them.
        if (id >= FRule.KeptFirst && id <= FRule.KeptLast) return true;
        const TBaseField* def = defs.FindField(id);
        return def && def->Enabled() > 0;
    });
    if (IsDefaultLayoutContainer(AidParent))
        ShowDefaultColumns(Fields(), [this](qint32 id) {
            return std::find(FRule.Shown.begin(), FRule.Shown.end(), id) != FRule.Shown.end();
        });
}

TContactView::TContactView(TDB& DB, bool CollectedAdr, bool Deleted)
    : TDefinedFieldsView(DB, 1, std::make_unique<TContactList>(DB, false, CollectedAdr, Deleted),
                         {99, TNewColumnAt::AfterLast, 90, 97, {1, 2, 21, 77, 94}}) {
    SetDefSortField(1);
}

TContactView::~TContactView() = default;

TContactList& TContactView::Contacts() const {
    // The cast holds because the constructor hands a TContactList to the base; another kind of
    // list there would make it invalid.
    return static_cast<TContactList&>(List());
}

const TBaseFieldList& TContactView::Definitions() const {
    return Contacts().Fields();
}

QString TContactView::GetFieldName(qint32 idField) {
    return ContactViewFieldName(Contacts(), idField);
}

QString TContactView::GetFieldText(TVexaItem& Item, qint32 idField, bool /*ExportFormat*/) {
    return static_cast<TContact&>(Item).GetFieldByID(idField);
}

// States and dates become numbers, so they rank by value and not by the text shown. Ids outside
// the switch are looked up among the contact's field definitions.
TViewSortKey TContactView::FieldKey(TVexaItem& Item, qint32 idField) {
    auto& c = static_cast<TContact&>(Item);
    switch (idField) {
    case 0:
        return ModuleViewsNumberKey(c.Index());
    case 90:
        return ModuleViewsTextKey(c.GetGroupNames());
    case 91:
        return ModuleViewsNumberKey(int(c.GetStatus()));
    case 92:
        return ModuleViewsTextKey(c.GetAttachmentNames());
    case 93:
        return ModuleViewsNumberKey(c.Created().Value());
    case 94:
        return ModuleViewsNumberKey(c.LastChanged().Value());
    case 95:
        return ModuleViewsTextKey(c.GetTags());
    case 96:
        return ModuleViewsNumberKey(c.LastUsed().Value());
    case 97:
        return ModuleViewsNumberKey(c.Favorite() ? 1 : 0);
    default:
        break;
    }
    // The definition and the value by one search of the field list when
    // the contact reads the view's own (GetFieldByID searches it again).
    const TContactFieldList& defs = Contacts().Fields();
    const qsizetype at = defs.IndexOfField(idField, false);
    const TContactField* def = at < 0 ? nullptr : defs.Get(at);
    // The index at belongs to the view's definitions. It fits the contact only when the contact's
    // list uses that very object, hence the comparison of addresses; otherwise the value is looked
    // up by id.
    const QString value = &c.GetList().Fields() == &defs ? c.GetField(at) : c.GetFieldByID(idField);
    // Field values are held as text, so a date field has to be parsed to rank by time.
    if (def && def->GetFieldType() == ftDate) return ModuleViewsDateKey(value);
    return ModuleViewsTextKey(value);
}

// --- Task cells ------------------------------------------------------------------------------

QStringList NormalizedCategoryList(const QStringList& Value) {
    // Gives equal sets of ids equal lists. Entries that are not numbers and repeated ids are
    // dropped and the rest is sorted by value: 10, 9, x, 9 becomes 9, 10.
    QList<qint64> ids;
    for (const QString& entry : Value) {
        bool ok = false;
        const qint64 id = entry.trimmed().toLongLong(&ok);
        if (ok && !ids.contains(id)) ids << id;
    }
    std::sort(ids.begin(), ids.end());
    QStringList out;
    for (const qint64 id : ids)
        out << QString::number(id);
    return out;
}

// Answers whether anything changed, so the caller knows when to mark the view modified. The same
// ids in another sequence are no change, provided that Held was normalized before, as it is by
// this function and by Load.
bool ModuleViewsSetCategories(QStringList& Held, const QStringList& Value) {
    const QStringList v = NormalizedCategoryList(Value);
    if (v == Held) return false;
    Held = v;
    return true;
}

void ModuleViewsDeleteCategories(TVexaItemList& List, const QStringList& Shown) {
    // An empty choice means no filter, not that no category is wanted.
    if (Shown.isEmpty()) return;
    QSet<qint64> keep;
    for (const QString& entry : Shown)
        keep.insert(entry.toLongLong());
    // Runs backwards, so that a deletion does not shift the rows still to be visited.
    for (qsizetype i = List.Count() - 1; i >= 0; --i) {
        auto* t = static_cast<TBaseTask*>(List.Get(i));
        // A task without a category has the id 0 and therefore stays only when 0 is among the
        // shown ids.
        if (!keep.contains(t->Category().idCategory())) List.Delete(i);
    }
}

namespace {

bool ModuleViewsBareDate(TDateTime Value) {
    // The whole part of the value is the day and the fraction the time: 45000.0 is bare, 45000.5
    // is noon. A real midnight cannot be told from a missing time here, so callers decide what it
    // means.
    return Value.Value() == std::floor(Value.Value());
}

QString ModuleViewsWeekdayPrefix(TDateTime Day, bool ExportFormat) {
    if (ExportFormat) return QString();
    // A short date format with ddd or dddd already names the weekday, and the prefix would show it
    // twice.
    if (FormatSettings()->ShortDateFormat.contains(QLatin1String("ddd"), Qt::CaseInsensitive)) return QString();
    return FormatDateTime(QStringLiteral("ddd"), Day) + QStringLiteral(", ");
}

QString ModuleViewsDateAndTime(TDateTime Value, bool TimeAtMidnight) {
    const QString date = FormatDateTime(FormatSettings()->ShortDateFormat, Value);
    // With TimeAtMidnight a bare date still gets its time of 0:00; without it midnight is read as
    // no time given.
    if (!TimeAtMidnight && ModuleViewsBareDate(Value)) return date;
    return date + u' ' + FormatDateTime(FormatSettings()->ShortTimeFormat, Value);
}

} // namespace

QString ModuleViewsStamp(TDateTime Value) {
    if (Value.IsEmpty()) return QString();
    // For a stamp midnight is a moment like any other, so the time is shown even then.
    return ModuleViewsDateAndTime(Value, true);
}

// Chooses between date alone and date with time for a start or end cell. To-dos drop a time of
// midnight, other items show it unless they last all day, and an empty date gives an empty cell.
QString TaskDateCellText(TBaseTask& Task, bool End, bool ExportFormat) {
    const bool todo = Task.OwnKind() == itToDo;
    TDateTime value;
    if (!End) {
        value = Task.StartTime();
        if (value.IsEmpty()) return QString();
        if (Task.GetAllDay() || (todo && ModuleViewsBareDate(value)))
            return ModuleViewsWeekdayPrefix(value, ExportFormat) +
                   FormatDateTime(FormatSettings()->ShortDateFormat, value);
        return ModuleViewsWeekdayPrefix(value, ExportFormat) + ModuleViewsDateAndTime(value, !todo);
    }
    if (todo) {
        // The due day of a bare due date is the day before the stored end.
        value = static_cast<TToDo&>(Task).GetDueDate();
        if (value.IsEmpty()) return QString();
        return ModuleViewsWeekdayPrefix(value, ExportFormat) + ModuleViewsDateAndTime(value, false);
    }
    value = Task.EndTime();
    if (value.IsEmpty()) return QString();
    // An all-day item stores the midnight after its last day, so one day is taken off: a stored
    // 45002.0 shows day 45001, with that day's weekday. An end with a time of day is shown
    // unchanged.
    if (Task.GetAllDay() && ModuleViewsBareDate(value)) {
        const TDateTime day(value.Value() - 1);
        return ModuleViewsWeekdayPrefix(day, ExportFormat) + FormatDateTime(FormatSettings()->ShortDateFormat, day);
    }
    return ModuleViewsWeekdayPrefix(value, ExportFormat) + ModuleViewsDateAndTime(value, true);
}

QString TaskElapsedCellText(TBaseTask& Task, bool ExportFormat) {
    TDateTime finish = Task.EndTime();
    // A finished item without an end is measured up to the moment it was completed.
    if (finish.IsEmpty() && Task.Completion() >= 100) finish = Task.Completed();
    return ElapsedText(Task.StartTime(), finish, ExportFormat);
}

// --- To-dos ----------------------------------------------------------------------------------

TToDoView::TToDoView(TDB& DB, qint32 idView)
    : TKeyedView(DB, idView), FToDos(std::make_unique<TToDoList>(DB)) {
    SetDefSortField(0);
}

TToDoView::~TToDoView() = default;

bool TToDoView::OptionsPerList() const {
    return Settings::ToDos::ViewOptionsList == 1;
}

// The container under which most options are stored: the list itself, or 0 as the common place
// when all lists share them. Load and Store both ask here, so they agree on it.
qint64 TToDoView::OwnContainer() const {
    return OptionsPerList() ? idParent() : 0;
}

void TToDoView::SetViewMode(qint32 Value) {
    // Mode 2 is taken as 1, here and in Load, so the comparisons need to tell only 0 (flat) from
    // the tree. Mapping it before the test below also keeps a switch from 1 to 2 from counting as
    // a change.
    if (Value == 2) Value = 1;
    if (Value == FViewMode) return;
    FViewMode = Value;
    SetModified(true);
}

// Views 18 and 19 each have a setting of their own. The other views use FDateMode when options are
// kept per list and the common setting when they are not.
qint32 TToDoView::DateMode() const {
    if (idView() == 18) return Settings::Tasks::ToDosDateMode;
    if (idView() == 19) return Settings::Today::ToDosDateMode;
    return OptionsPerList() ? FDateMode : qint32(Settings::ToDos::DateMode);
}

// The cases must match those of DateMode. Values that live in the settings are assigned there
// directly and do not mark the view modified; the per-list value waits for Store and does.
void TToDoView::SetDateMode(qint32 Value) {
    if (idView() == 18) {
        Settings::Tasks::ToDosDateMode = Value;
    } else if (idView() == 19) {
        Settings::Today::ToDosDateMode = Value;
    } else if (!OptionsPerList()) {
        Settings::ToDos::DateMode = Value;
    } else if (Value != FDateMode) {
        FDateMode = Value;
        SetModified(true);
    }
}

bool TToDoView::HideCompleted() const {
    // View 19 keeps this option in the settings, so FHideCompleted plays no part there and Load
    // and Store pass over it.
    return idView() == 19 ? bool(Settings::Today::HideCompl) : FHideCompleted;
}

void TToDoView::SetHideCompleted(bool Value) {
    if (idView() == 19) {
        Settings::Today::HideCompl = Value;
        return;
    }
    if (Value == FHideCompleted) return;
    FHideCompleted = Value;
    SetModified(true);
}

void TToDoView::SetTemplateID(qint64 Value) {
    // Only view 3 has a template. Load and Store handle the value under the same test, so a value
    // set in another view would be lost.
    if (idView() != 3 || Value == FTemplateID) return;
    FTemplateID = Value;
    SetModified(true);
}

void TToDoView::SetShowCategories(const QStringList& Value) {
    if (ModuleViewsSetCategories(FShowCategories, Value)) SetModified(true);
}

TToDoListInfoList& TToDoView::Lists() {
    // The names are read at the first request, so a view that shows no list names does not load
    // them.
    if (!FLists) {
        FLists = std::make_unique<TToDoListInfoList>(DB());
        FLists->Load();
        ++FListsLoads;
    }
    return *FLists;
}

// Cells and sort keys ask for a name per row. Without the reload flag and the remembered ids, each
// row of a list that no longer exists would cause another reading of the names. Load resets both.
QString TToDoView::ListName(qint32 idList) {
    TToDoListInfoList& lists = Lists();
    qsizetype i = lists.IndexOfItem(qint64(idList));
    if (i < 0 && !FListsMissing.contains(idList)) {
        // A list made since the names were read; the names are read again
        // once per load, and an id still unknown is remembered.
        if (!FListsReloaded) {
            FListsReloaded = true;
            lists.Load();
            ++FListsLoads;
            i = lists.IndexOfItem(qint64(idList));
        }
        if (i < 0) FListsMissing << idList;
    }
    return i < 0 ? QString() : lists.Get(i)->GetName();
}

void TToDoView::DeleteCategories() {
    ModuleViewsDeleteCategories(*FToDos, FShowCategories);
}

// Ids from 302 to 399 are built-in columns, ids from 1000 on are custom fields. A custom field
// without a definition, like an unknown id, gets an empty name.
QString TToDoView::GetFieldName(qint32 idField) {
    switch (idField) {
    case 302: return GetLangStr(1915);
    case 303: return GetLangStr(1916);
    case 304: return GetLangStr(1918);
    case 305: return GetLangStr(1901);
    case 306: return GetLangStr(1902);
    case 307: return GetLangStr(1903);
    case 308: return GetLangStr(1917);
    case 309: return GetLangStr(2304);
    case 310: return GetLangStr(242);
    case 311: return GetLangStr(1938);
    case 312: return GetLangStr(838);
    case 313: return GetLangStr(2801);
    case 314: return GetLangStr(406);
    case 315: return GetLangStr(1914);
    case 316: return GetLangStr(8532);
    case 317: return GetLangStr(844);
    // The ampersand marks an access key in menu and button texts and does not belong in a column
    // title.
    case 318: return GetLangStr(1941).remove(u'&');
    case 319: return GetLangStr(1948);
    case 320: return GetLangStr(225);
    case 321: return GetLangStr(1971).remove(u'&');
    case 322: return GetLangStr(1082);
    case 397: return GetLangStr(4700);
    case 398: return GetLangStr(1966);
    case 399: return GetLangStr(226);
    default: break;
    }
    if (idField >= 1000) {
        const TBaseField* f = FToDos->Fields().FindField(idField);
        return f ? f->GetName() : QString();
    }
    return QString();
}

TVexaItemList* TToDoView::GetDataList() {
    return FToDos.get();
}

QString ModuleViewsYesNo(bool Value) {
    // One text holds both words, parted by a bar, the word for true first. A text with fewer parts
    // gives an empty cell instead of an index out of range.
    const QStringList items = GetLangStr(27).split(QLatin1Char('|'));
    const qsizetype i = Value ? 0 : 1;
    return i < items.size() ? items.at(i).trimmed() : QString();
}

// Joins the reminder times and leaves out a date that repeats the one before. Reminders on day A
// at 9:00 and 14:00 and on day B at 9:00 read as A 9:00, 14:00, B 9:00.
QString ModuleViewsReminders(TBaseTask& Task) {
    if (!Task.HasReminders() && Task.Reminder().Time().IsEmpty()) return QString();
    QStringList parts;
    TDateTime before;
    TReminderList& list = Task.Reminders();
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TDateTime t = list.Get(i)->Time();
        // An empty first reminder blanks the whole cell, while a later empty one is just skipped
        // and leaves before at the last real time.
        if (i == 0 && t.IsEmpty()) return QString();
        if (t.IsEmpty()) continue;
        if (!before.IsEmpty() && std::floor(before.Value()) == std::floor(t.Value()))
            parts << FormatDateTime(FormatSettings()->ShortTimeFormat, t);
        else
            parts << ModuleViewsDateAndTime(t, true);
        before = t;
    }
    return parts.join(QStringLiteral(", "));
}

// The column orders by the first reminder alone, even when the cell lists several. Tasks without
// one share the value 0.
double ModuleViewsFirstReminder(TBaseTask& Task) {
    if (Task.HasReminders() && Task.Reminders().Count() > 0) return Task.Reminders().Get(0)->Time().Value();
    return 0;
}

QString ModuleViewsParticipants(TBaseTask& Task) {
    if (!Task.HasParticipants()) return QString();
    QStringList names;
    TParticipantList& list = Task.Participants();
    for (qsizetype i = 0; i < list.Count(); ++i)
        names << list.Get(i)->Name();
    return names.join(QStringLiteral(", "));
}


// Column is the number without a view's offset; the to-do view passes its id less 300. No value
// means that the column is not handled here and the caller must go on, whereas an empty text is a
// finished answer for an empty cell.
std::optional<QString> ModuleViewsTaskCell(TBaseTask& Task, qint32 Column, bool ExportFormat) {
    switch (Column) {
    case 2: return Task.Priority() == 0 ? QString() : QString::number(Task.Priority());
    case 3: return Task.Category().idCategory() == 0 ? QString() : Task.Category().GetName();
    case 4: return TaskDateCellText(Task, false, ExportFormat);
    case 5: return TaskDateCellText(Task, true, ExportFormat);
    case 6: return Task.Title();
    // A negative completion gives an empty cell; 0 is a real value and shows as 0%.
    case 7: return Task.Completion() >= 0 ? QString::number(Task.Completion()) + u'%' : QString();
    case 9: return Task.GetAttachmentNames();
    case 10: return int(Task.GetStatus()) == 0 ? QString() : QString::number(int(Task.GetStatus()));
    case 11: return Task.Location();
    case 12: return TaskElapsedCellText(Task, ExportFormat);
    case 13: return ModuleViewsStamp(Task.Created());
    case 14: return ModuleViewsStamp(Task.LastChanged());
    case 15: return ModuleViewsStamp(Task.Completed());
    case 16: return ModuleViewsReminders(Task);
    case 99: return Task.Text();
    default: return std::nullopt;
    }
}

// Gives values where ModuleViewsTaskCell gives texts. Column 12, the elapsed time, has a text
// there but no key here, so a caller has to order it itself, as the to-do view does under 312.
std::optional<TViewSortKey> ModuleViewsTaskKey(TBaseTask& Task, qint32 Column) {
    switch (Column) {
    case 0: return ModuleViewsNumberKey(Task.Index());
    case 2: return ModuleViewsNumberKey(Task.Priority());
    case 3: return ModuleViewsTextKey(Task.Category().idCategory() == 0 ? QString() : Task.Category().GetName());
    case 4: return ModuleViewsNumberKey(Task.StartTime().Value());
    case 5: return ModuleViewsNumberKey(Task.EndTime().Value());
    case 6: return ModuleViewsTextKey(Task.Title());
    case 7: return ModuleViewsNumberKey(Task.Completion());
    case 9: return ModuleViewsTextKey(Task.GetAttachmentNames());
    case 10: return ModuleViewsNumberKey(int(Task.GetStatus()));
    case 11: return ModuleViewsTextKey(Task.Location());
    case 13: return ModuleViewsNumberKey(Task.Created().Value());
    case 14: return ModuleViewsNumberKey(Task.LastChanged().Value());
    case 15: return ModuleViewsNumberKey(Task.Completed().Value());
    case 16: return ModuleViewsNumberKey(ModuleViewsFirstReminder(Task));
    case 99: return ModuleViewsTextKey(Task.Text());
    default: return std::nullopt;
    }
}

QString TToDoView::GetFieldText(TVexaItem& Item, qint32 idField, bool ExportFormat) {
    auto& t = static_cast<TToDo&>(Item);
    // The common columns are tried first. Ids they do not know, such as 308 (8) and 317 (17), go
    // on to the switch below.
    if (idField > 300 && idField < 400)
        if (std::optional<QString> cell = ModuleViewsTaskCell(t, idField - 300, ExportFormat)) return *cell;
    switch (idField) {
    case 308: return t.GetAssignedNames();
    case 317: return t.IsRepeating() ? QStringLiteral("1") : QStringLiteral("0");
    case 318: return ModuleViewsYesNo(t.ShowInSchedule());
    case 319: return ListName(t.idList());
    case 320: return t.GetTags();
    case 321: return ModuleViewsYesNo(t.Floating());
    case 322: return ModuleViewsParticipants(t);
    case 398: return t.GetPath();
    default: break;
    }
    if (idField >= 1000) return t.GetFieldByID(idField);
    return QString();
}

TViewSortKey TToDoView::FieldKey(TVexaItem& Item, qint32 idField) {
    auto& t = static_cast<TToDo&>(Item);
    // When the view is a tree, these two columns stand for the whole subtree, so a parent moves
    // with its newest descendant. In the flat mode they fall through to the item's own stamps.
    if (FViewMode != 0 && (idField == 313 || idField == 314)) {
        // The stamps of the running sort; else the subtree's walked now.
        const auto it = FTreeStamps.constFind(&t);
        // The stamps exist only from KeysStarting to KeysFinished. A comparison outside a sort
        // finds none and takes the slower line below.
        if (it != FTreeStamps.constEnd()) return ModuleViewsNumberKey(idField == 313 ? it->Created : it->LastChanged);
        return ModuleViewsNumberKey((idField == 313 ? t.GetTreeCreated() : t.GetTreeLastChanged()).Value());
    }
    // The remainder maps 304 to 4 and 399 to 99, and leaves 0 as 0, the task's index.
    if (idField == 0 || (idField > 300 && idField < 400))
        if (std::optional<TViewSortKey> key = ModuleViewsTaskKey(t, idField % 100)) return *key;
    switch (idField) {
    // The item's own creation date even in a tree, where 313 means the subtree's. SortedOrder
    // strips the sign from sort fields, so there this id can come only from ChainFields.
    case -313: return ModuleViewsNumberKey(t.Created().Value());
    case 308: return ModuleViewsTextKey(t.GetAssignedNames());
    case 312: {
        // Elapsed time orders only rows that have both moments.
        TViewSortKey k = ModuleViewsNumberKey(t.EndTime().Value() - t.StartTime().Value());
        k.Missing = t.StartTime().IsEmpty() || t.EndTime().IsEmpty();
        return k;
    }
    case 317: return ModuleViewsNumberKey(t.IsRepeating() ? 1 : 0);
    case 318: return ModuleViewsNumberKey(t.ShowInSchedule() ? 1 : 0);
    case 319: return ModuleViewsTextKey(ListName(t.idList()));
    case 320: return ModuleViewsTextKey(t.GetTags());
    case 321: return ModuleViewsNumberKey(t.Floating() ? 1 : 0);
    // Follow-ups of an item first.
    case 397: return ModuleViewsNumberKey(t.GetLinks().Count() == 0 ? 1 : 0);
    case 398: return ModuleViewsTextKey(t.GetPath());
    default: break;
    }
    if (idField >= 1000) {
        const TBaseField* f = FToDos->Fields().FindField(idField);
        const QString value = t.GetFieldByID(idField);
        if (f && f->GetFieldType() == ftDate) return ModuleViewsDateKey(value);
        return ModuleViewsTextKey(value);
    }
    // An id that matches nothing orders by title.
    return ModuleViewsTextKey(t.Title());
}

int TToDoView::LastResort(TVexaItem& A, TVexaItem& B) {
    // The id settles what the fields leave equal, so tied rows do not depend on where they stood
    // before the sort.
    return ViewIdDifference(A.idItem(), B.idItem());
}

int TToDoView::CompareItem(TVexaItem* Item1, TVexaItem* Item2) {
    return CompareItem(Item1, Item2, false);
}

int TToDoView::CompareItem(TVexaItem* Item1, TVexaItem* Item2, bool OneLevel) {
    if (!Item1 || !Item2) return 0;
    if (Item1 == Item2) return 0;
    // OneLevel compares the two rows by their own fields even in a tree, which makes sense for
    // rows under the same parent.
    if (FViewMode == 0 || OneLevel) return CompareChain(*Item1, *Item2);
    return ViewCompareTreeLevels(
        Item1, Item1->GetLevel(), Item2, Item2->GetLevel(), static_cast<TVexaItem*>(nullptr),
        [](TVexaItem* Item, int /*Depth*/, int Level) { return GetAncestorAtLevel(Item, Level); },
        [this](TVexaItem* a, TVexaItem* b) { return CompareChain(*a, *b); });
}

void TToDoView::KeysStarting(const std::vector<TVexaItem*>& Rows, const std::vector<qint32>& Fields) {
    // Emptied before the early exits, so that a sort that needs no stamps cannot find old ones.
    FTreeStamps.clear();
    if (FViewMode == 0) return;
    // Only the subtree's created and changed dates need the summaries.
    if (std::none_of(Fields.begin(), Fields.end(), [](qint32 f) { return f == 313 || f == 314; })) return;
    // Each row's own stamps go up its ancestor chain: one pass over the
    // rows instead of a walk over the whole list per row.
    FTreeStamps.reserve(qsizetype(Rows.size()));
    // All rows are entered before any stamp is passed up, because a child may stand ahead of its
    // parent in Rows.
    for (TVexaItem* row : Rows)
        FTreeStamps.insert(row, {row->Created().Value(), row->LastChanged().Value()});
    // Each row carries its own stamps up the full chain, so the sequence of the rows does not
    // matter. With a root of 10, a child of 12 and a grandchild of 15, both root and child end at
    // 15.
    for (TVexaItem* row : Rows) {
        const double created = row->Created().Value();
        const double changed = row->LastChanged().Value();
        TVexaItem* p = row->GetParent();
        // Looped parent data ends at the depth a level can have.
        for (int depth = row->GetLevel(); p && depth > 0; --depth, p = p->GetParent()) {
            auto it = FTreeStamps.find(p);
            // An ancestor that is not among the rows ends the climb, and those above it get
            // nothing from this row. SortPart passes the whole list for this reason.
            if (it == FTreeStamps.end()) break;
            it->Created = std::max(it->Created, created);
            it->LastChanged = std::max(it->LastChanged, changed);
        }
    }
}

void TToDoView::KeysFinished() {
    // The map is keyed by row pointers. Kept longer, it could give a changed item old stamps, or a
    // new item at the same address those of another.
    FTreeStamps.clear();
}

namespace {

// The Today pane's categories; setting names hold at most 20 characters.
QString ModuleViewsTodayCategories() {
    // Cut to 20 characters the name is TodayToDosShowCatego. Load and Store both take it from
    // here, so they cannot differ in the cut.
    return QStringLiteral("TodayToDosShowCategories").left(20);
}

// A stored option as a number; Default when empty or not a number.
qint64 ModuleViewsParamNumber(TDB& DB, const QString& Name, qint64 idParent, qint64 Default) {
    bool ok = false;
    const qint64 v = ReadParam2(DB, Name, idParent).trimmed().toLongLong(&ok);
    return ok ? v : Default;
}

} // namespace

void TToDoView::Load(qint64 AidParent) {
    // The selection held in memory outlives the stored one.
    const qint64 held = SelectedID();
    TView::Load(AidParent);
    // TView::Load may have replaced the selection, so the held one is put back after it; 0 means
    // that there was none and the loaded one stands.
    if (held != 0) SetSelectedID(held);
    // Allows ListName one more reading of the names after this load.
    FListsReloaded = false;
    FListsMissing.clear();

    // The options.
    TDB& db = DB();
    const qint64 own = OwnContainer();
    // Views 18 and 19 keep their mode under names of their own in container 0. The other views
    // keep it per AidParent, even when the remaining options are shared, and start from the user's
    // general mode when a list has none stored.
    if (idView() == 18) {
        FViewMode = qint32(ModuleViewsParamNumber(db, QStringLiteral("TodayToDosViewMode"), 0, 0));
    } else if (idView() == 19) {
        FViewMode = qint32(ModuleViewsParamNumber(db, QStringLiteral("SidebarToDosViewMode"), 0, 0));
    } else {
        const qint64 userMode = db.ReadFieldAsInteger(QStringLiteral("select ToDosViewMode from ParamView"));
        FViewMode = qint32(ModuleViewsParamNumber(db, QStringLiteral("ToDosViewMode"), AidParent, userMode));
    }
    if (FViewMode == 2) FViewMode = 1;
    if (idView() != 19)
        FHideCompleted = ReadParam2(db, QStringLiteral("ToDosHideCompleted"), own).trimmed() == QLatin1String("1");
    const QString categories = idView() == 19 ? ReadParam2(db, ModuleViewsTodayCategories(), 0)
                                              : ReadParam2(db, QStringLiteral("ToDosShowCategories"), own);
    // Normalized, so that SetShowCategories can compare a new choice with it directly.
    FShowCategories = NormalizedCategoryList(categories.split(QLatin1Char(','), Qt::SkipEmptyParts));
    // Without options per list DateMode reads the common setting, and FDateMode need not be
    // loaded.
    if (idView() != 18 && idView() != 19 && OptionsPerList())
        FDateMode = qint32(
            ModuleViewsParamNumber(db, QStringLiteral("ToDosDateMode"), own, qint64(Settings::ToDos::DateMode)));
    if (idView() == 3) FTemplateID = ModuleViewsParamNumber(db, QStringLiteral("ToDosTemplateID"), own, 0);

    // A column for every custom field without one, at the end.
    TTaskFieldList& defs = FToDos->Fields();
    // Loaded before the columns are fitted, because both the adding and the dropping below go by
    // these definitions.
    defs.LoadAll();
    std::vector<qint32> ids;
    for (qsizetype i = 0; i < defs.Count(); ++i)
        if (defs.Get(i)->idField() >= 1000) ids.push_back(defs.Get(i)->idField());
    AddFieldColumns(Fields(), ids, TNewColumnAt::Last);
    // What was added is the layout as loaded, not a change.
    SetModified(false);
    // Columns of missing or switched-off custom fields go.
    DropFieldColumns(Fields(), [&defs](qint32 id) {
        // Built-in columns have no definition and would be dropped by the test below.
        if (id < 1000) return true;
        const TBaseField* def = defs.FindField(id);
        return def && def->Enabled() > 0;
    });
    // The default layouts show the start, due and title columns only.
    if (IsDefaultLayoutContainer(AidParent))
        ShowDefaultColumns(Fields(), [](qint32 id) { return id == 304 || id == 305 || id == 306; });
}

// Writes the selection and the options when something changed. Names and containers must be those
// that Load reads, case by case for views 18, 19 and the rest, or a stored option would not come
// back.
void TToDoView::Store() {
    if (Modified()) {
        TDB& db = DB();
        // Covers the stored selection only; the options are written after the commit.
        TWriteTransaction tr(db);
        TSQL& update = *db.PrepareWriteSQL(
            1, QStringLiteral("update ViewParamView set SelectedItem=:P0 where idView=:P1 and idParent=0"));
        update.Params()[0].SetAsInt64(SelectedID());
        update.Params()[1].SetAsInteger(idView());
        update.ExecQuery();
        // No affected row means that the view has no record yet, so one is inserted. Both
        // statements share the transaction, and each sets its parameters in its own sequence.
        if (update.RowsAffected() == 0) {
            TSQL& insert = *db.PrepareWriteSQL(
                1, QStringLiteral("insert into ViewParamView (SelectedItem,idView,idParent) values(:P0,:P1,0)"));
            insert.Params()[0].SetAsInt64(SelectedID());
            insert.Params()[1].SetAsInteger(idView());
            insert.ExecQuery();
        }
        tr.Commit();
        const qint64 own = OwnContainer();
        if (idView() != 19)
            WriteParam2(db, QStringLiteral("ToDosHideCompleted"),
                        FHideCompleted ? QStringLiteral("1") : QStringLiteral("0"), own);
        // Load splits this list at the commas again; an empty choice is stored as an empty text,
        // which comes back as no filter.
        const QString categories = FShowCategories.join(QLatin1Char(','));
        if (idView() == 19)
            WriteParam2(db, ModuleViewsTodayCategories(), categories, 0);
        else
            WriteParam2(db, QStringLiteral("ToDosShowCategories"), categories, own);
        const QString mode = QString::number(FViewMode);
        if (idView() == 18)
            WriteParam2(db, QStringLiteral("TodayToDosViewMode"), mode, 0);
        else if (idView() == 19)
            WriteParam2(db, QStringLiteral("SidebarToDosViewMode"), mode, 0);
        else
            WriteParam2(db, QStringLiteral("ToDosViewMode"), mode, idParent());
        if (idView() != 18 && idView() != 19 && OptionsPerList())
            WriteParam2(db, QStringLiteral("ToDosDateMode"), QString::number(FDateMode), own);
        if (idView() == 3) WriteParam2(db, QStringLiteral("ToDosTemplateID"), QString::number(FTemplateID), own);
    }
    // Called whether or not the options were written, as the base has its own state to store.
    TView::Store();
}

// Fresh views of each kind for restoring the shipped column layout.
std::unique_ptr<TView> TContactView::NewDefaultView() const {
    // Made without the collected and deleted flags, whatever kind of contact list this view shows.
    return std::make_unique<TContactView>(DB(), false, false);
}

std::unique_ptr<TView> TToDoView::NewDefaultView() const {
    // Made as view 3 even when this view is 18 or 19, so every to-do view gets the same default
    // layout.
    return std::make_unique<TToDoView>(DB(), 3);
}

std::unique_ptr<TView> TTaskView::NewDefaultView() const {
    return std::make_unique<TTaskView>(DB());
}

std::unique_ptr<TView> TTrashView::NewDefaultView() const {
    // The number 4 is fixed here and not taken from this view.
    return std::make_unique<TTrashView>(DB(), 4);
}

std::unique_ptr<TView> TPassEntryView::NewDefaultView() const {
    return std::make_unique<TPassEntryView>(DB());
}

std::unique_ptr<TView> TSearchView::NewDefaultView() const {
    return std::make_unique<TSearchView>(DB());
}
