// The category step of the Android run and the snapshot list of all steps.

#include "sync/android/AndroidSync.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "sync/android/AndroidContainerPass.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/framework/RowSide.h"

#include <QSet>

// -- TAndroidItemInfoList -----------------------------------------------------

TAndroidItemInfo* TAndroidItemInfoList::Add(qint64 RemoteKey, void* PhoneItem, quint8 State) {
    // The list owns the entry, and the returned pointer survives later additions because only the
    // owning pointers move. A valid index is extended in place; an invalid one is left for IndexOf
    // to rebuild.
    auto info = std::make_unique<TAndroidItemInfo>();
    info->RemoteKey = RemoteKey;
    info->PhoneItem = PhoneItem;
    info->State = State;
    FItems.push_back(std::move(info));
    if (FIndexValid) FLast.insert(RemoteKey, qsizetype(FItems.size()) - 1);
    return FItems.back().get();
}

// An index out of range is ignored. The entries behind the erased one move down, so the positions
// in FLast no longer hold.
void TAndroidItemInfoList::Delete(qsizetype Index) {
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
    FIndexValid = false;
}

// The indexes are positions before the call, and the survivors keep their order: deleting {1, 3}
// from A B C D E moves C to 1 and E to 2, then cuts the list to 3. One call replaces a series of
// single deletions, where each would shift the positions after it.
void TAndroidItemInfoList::Delete(const QSet<qsizetype>& Indexes) {
    if (Indexes.isEmpty()) return;
    size_t to = 0;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (!Indexes.contains(qsizetype(i))) FItems[to++] = std::move(FItems[i]);
    FItems.resize(to);
    FIndexValid = false;
}

void TAndroidItemInfoList::Clear() {
    FItems.clear();
    FLast.clear();
    FIndexValid = false;
}

// Rebuilds the map on the first lookup after a deletion or Clear, then answers from it; -1 when
// the key is absent. With a repeated key the last entry wins, since insert overwrites: keys 5, 7,
// 5 give 2 for 5. Add overwrites the same way, so both paths agree.
qsizetype TAndroidItemInfoList::IndexOf(qint64 RemoteKey) const {
    if (!FIndexValid) {
        FLast.clear();
        FLast.reserve(Count());
        for (qsizetype i = 0; i < Count(); ++i) FLast.insert(FItems[size_t(i)]->RemoteKey, i);
        FIndexValid = true;
    }
    return FLast.value(RemoteKey, -1);
}

// -- Categories ---------------------------------------------------------------

namespace {

void CopyCategoryToPhone(const TCategory& Category, TAnSVexaCategory& Phone) {
    Phone.SetText(Category.GetName());
    Phone.SetColor(Category.Color());
    Phone.SetIndex(Category.Index());
    Phone.Store(true);
}

using TCategorySide = Reconcile::TCategorySide;

} // namespace

// Fills a rule set for the shared container pass and hands it to RunPass at the end; the lambdas
// below hold what is particular to categories and run only when the pass calls them.
void TAndroidSync::AutoSyncCategories(TSyncInfoList& CategSyncInfo) {
    TAndroidServerExt& s = *FAndroidServer;
    const bool readOnly = FDB->CategoryReadOnly();
    // From version 10 on the phone's index is taken over; up to 9 the program's own index stays.
    const bool indexFromPhone = s.DeviceSyncVersion() > 9;
    AnSContainers::StartLoad(&FCategStamps);
    TCategoryList categories(*FDB);
    TCategorySide::TList local{categories, {}};
    AnSContainers::TRules<TCategorySide> r;
    r.Key = AnSKey::Categories;
    r.Start = QStringLiteral("CategoriesSync");
    r.DbCount = QStringLiteral("CategoriesCount=");
    r.PairCount = QStringLiteral("CategSyncInfoCount=");
    r.PhoneCount = QStringLiteral("CategoriesCount=");
    r.DbDelete = QStringLiteral("DeleteCategory ");
    r.PhoneDelete = QStringLiteral("Category.Delete ");
    r.LogUnpairedDelete = false;
    r.StoreText = QStringLiteral("CategoriesStore");
    for (qsizetype i = 0; i < s.VexaCategoriesCount(); ++i) r.Phone.push_back(s.GetVexaCategory(i));
    // Items points at the categories inside List, so it is emptied and filled again after each
    // load.
    r.Load = [](TCategorySide::TList& L) {
        L.List.Load(CategoryTypeBit(ctCategory));
        L.Items.clear();
        for (qsizetype i = 0; i < L.List.Count(); ++i) L.Items.push_back(L.List.Get(i));
    };
    // No step makes a row without a category; it could never pair anything.
    r.PairsLoaded = [](TSyncInfoList& Rows) {
        // Runs backwards so that a deletion does not shift the rows still to be looked at.
        for (qsizetype i = Rows.Count() - 1; i >= 0; --i)
            if (Rows[i]->idLocalRecord() == 0) Rows.Delete(i, true);
    };
    // The built-in categories pair by identifier, the others by name.
    r.Matches = [](TCategory& C, const TAnSVexaBaseItem& P) {
        const auto& phone = static_cast<const TAnSVexaCategory&>(P);
        // The phone's identifier alone picks the test: phone category 3 matches only idCategory 3,
        // even if renamed, while phone category 100 needs an equal name, whatever its identifier
        // here.
        return phone.ID() < 100 ? C.idCategory() == phone.ID() : C.GetName() == phone.Text();
    };
    // The new category must stand in Items as well as in List, as Load leaves them.
    r.AddLocal = [](TCategorySide::TList& L, TAnSVexaBaseItem&) {
        TCategory* c = L.List.AddNew();
        L.Items.push_back(c);
        return c;
    };
    r.ToPhone = [](TCategory& C, TAnSVexaBaseItem& P) { CopyCategoryToPhone(C, static_cast<TAnSVexaCategory&>(P)); };
    r.FromPhone = [readOnly, indexFromPhone](TAnSVexaBaseItem& P, TCategory& C) {
        // With read-only categories the phone's values are not copied and the category keeps its
        // own.
        if (readOnly) return;
        const auto& phone = static_cast<const TAnSVexaCategory&>(P);
        C.SetName(phone.Text());
        C.SetColor(phone.Color());
        if (indexFromPhone) C.SetIndex(phone.Index());
    };
    r.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSVexaCategory::Create(&s); };
    r.Store = [](TCategorySide::TList& L) { TCategorySide::Store(L); };
    // The stamps this run gave the categories: its own writes are no change
    // made elsewhere when the rows are stored after the batch.
    AnSContainers::RunPass<TCategorySide>(*this, CategSyncInfo, local, r, &FCategStamps);
}
