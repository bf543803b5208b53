#include "core/items/ModuleViews.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"

#include <QCollator>
#include <QLocale>

// --- Keyed order -----------------------------------------------------------------------------

TKeyedView::~TKeyedView() = default;

int TKeyedView::CompareKeys(const TViewSortKey& A, const TViewSortKey& B) {
    if (A.Collated && B.Collated) {
        const int r = A.Collated->compare(*B.Collated);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (A.IsText || B.IsText) return CompareTexts(A.Text, B.Text);
    return A.Number < B.Number ? -1 : (A.Number > B.Number ? 1 : 0);
}

void TKeyedView::SortStarting() {
    FKeyFields.clear();
    for (const QString& entry : SortFields()) {
        const qint32 f = std::abs(entry.trimmed().toInt());
        if (std::find(FKeyFields.begin(), FKeyFields.end(), f) == FKeyFields.end()) FKeyFields.push_back(f);
    }
    for (const qint32 f : ChainFields())
        if (std::find(FKeyFields.begin(), FKeyFields.end(), f) == FKeyFields.end()) FKeyFields.push_back(f);
    FKeys.clear();
    if (TVexaItemList* list = GetDataList()) FKeys.reserve(list->Count());
    // The texts' order is a case-insensitive, numeric collation of the
    // system locale; where the collator itself gives exactly that, its keys
    // are made once per row instead of collating at every comparison.
    if (!FCollator) {
        auto c = std::make_unique<QCollator>(QLocale::system());
        c->setCaseSensitivity(Qt::CaseInsensitive);
        c->setNumericMode(true);
        const bool exact = c->compare(QStringLiteral("a2"), QStringLiteral("a10")) < 0 &&
                           c->compare(QStringLiteral("a"), QStringLiteral("A")) == 0;
        if (exact) FCollator = std::move(c);
    }
    FSorting = true;
}

void TKeyedView::Collate(TViewSortKey& Key) const {
    if (FCollator && Key.IsText) Key.Collated = FCollator->sortKey(Key.Text);
}

void TKeyedView::SortFinished() {
    FSorting = false;
    FKeys.clear();
    FKeyFields.clear();
}

const TViewSortKey& TKeyedView::CachedKey(TVexaItem& Item, qsizetype Slot) {
    auto it = FKeys.find(&Item);
    if (it == FKeys.end()) {
        std::vector<TViewSortKey> keys;
        keys.reserve(FKeyFields.size());
        for (const qint32 f : FKeyFields) {
            keys.push_back(FieldKey(Item, f));
            Collate(keys.back());
        }
        it = FKeys.insert(&Item, std::move(keys));
    }
    return it.value()[size_t(Slot)];
}

int TKeyedView::CompareField(TVexaItem& A, TVexaItem& B, qint32 idField) {
    if (FSorting) {
        const auto pos = std::find(FKeyFields.begin(), FKeyFields.end(), idField);
        if (pos != FKeyFields.end()) {
            const qsizetype slot = pos - FKeyFields.begin();
            return CompareKeys(CachedKey(A, slot), CachedKey(B, slot));
        }
    }
    return CompareKeys(FieldKey(A, idField), FieldKey(B, idField));
}

int TKeyedView::CompareChain(TVexaItem& A, TVexaItem& B) {
    const int r = CompareBySortFields(
        A, B, [this](TVexaItem& a, TVexaItem& b, qint32 f) { return CompareField(a, b, f); }, ChainFields());
    return r != 0 ? r : LastResort(A, B);
}

int TKeyedView::CompareItem(TVexaItem* Item1, TVexaItem* Item2) {
    if (!Item1 || !Item2) return 0;
    if (Item1 == Item2) return 0;
    return CompareChain(*Item1, *Item2);
}

namespace {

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

// A date field's value as a date; one that does not read as a date sorts first.
TViewSortKey ModuleViewsDateKey(const QString& Value) {
    TDateTime d;
    if (!TryStrToDateTime(Value, d) && !TryStrToDate(Value, d)) d = TDateTime();
    return ModuleViewsNumberKey(d.Value());
}

} // namespace

// --- Contacts --------------------------------------------------------------------------------

TContactView::TContactView(TDB& DB, bool CollectedAdr, bool Deleted)
    : TKeyedView(DB, 1), FContacts(std::make_unique<TContactList>(DB, false, CollectedAdr, Deleted)) {
    SetDefSortField(1);
}

TContactView::~TContactView() = default;

QString TContactView::GetFieldName(qint32 idField) {
    return ContactViewFieldName(*FContacts, idField);
}

TVexaItemList* TContactView::GetDataList() {
    return FContacts.get();
}

QString TContactView::GetFieldText(TVexaItem& Item, qint32 idField, bool /*ExportFormat*/) {
    return static_cast<TContact&>(Item).GetFieldByID(idField);
}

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
    const TContactField* def = FContacts->Fields().FindField(idField);
    const QString value = c.GetFieldByID(idField);
    if (def && def->GetFieldType() == ftDate) return ModuleViewsDateKey(value);
    return ModuleViewsTextKey(value);
}

void TContactView::Load(qint64 AidParent) {
    TView::Load(AidParent);
    TContactFieldList& defs = FContacts->Fields();
    for (qsizetype i = 0; i < defs.EnabledCount(); ++i) {
        const qint32 id = defs.Get(i)->idField();
        if (id == 99 || Fields().IndexOfField(id) >= 0) continue;
        TField* f = Fields().AddNew();
        f->SetidField(id);
        f->SetVisible(true);
        f->SetWidth(120);
        f->SetIndex(qint32(Fields().Count()));
    }
    for (qsizetype i = Fields().Count() - 1; i >= 0; --i) {
        const qint32 id = Fields().Get(i)->idField();
        if (id >= 90 && id <= 97) continue;
        const TContactField* def = defs.FindField(id);
        if (!def || def->Enabled() <= 0) Fields().Delete(i);
    }
    if (IsDefaultLayoutContainer(AidParent)) {
        for (qsizetype i = 0; i < Fields().Count(); ++i) {
            TField* f = Fields().Get(i);
            if (f->idParent() != 0) continue;
            const qint32 id = f->idField();
            f->SetVisible(id == 1 || id == 2 || id == 21 || id == 77 || id == 94);
        }
    }
}
