// The notes' tree view and the password entries' view.
#include "core/items/ModuleViews.h"
#include "core/items/ModuleViews_p.h"

#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/utils/LangText.h"

// --- Notes -----------------------------------------------------------------------------------

TNoteView::TNoteView(TDB& DB, bool Deleted, bool SideBar)
    : TTreeView(DB, SideBar ? 20 : 5), FNotes(std::make_unique<TNoteList>(DB, Deleted)) {
    SetDefSortField(3);
}

TNoteView::~TNoteView() = default;

QString TNoteView::GetFieldName(qint32 idField) {
    switch (idField) {
    case 501: return GetLangStr(2800);
    case 506: return GetLangStr(1902);
    case 511: return GetLangStr(2810);
    case 513: return GetLangStr(2801);
    case 514: return GetLangStr(406);
    case 520: return GetLangStr(225);
    default: return QString();
    }
}

TVexaItemList* TNoteView::GetDataList() {
    return FNotes.get();
}

// --- Password entries ------------------------------------------------------------------------

TPassEntryView::TPassEntryView(TDB& DB)
    : TDefinedFieldsView(DB, 8, std::make_unique<TPassEntryList>(DB), {899, TNewColumnAt::Front, 890, 895, {801, 893}}) {
    SetDefSortField(801);
}

TPassEntryView::~TPassEntryView() = default;

TPassEntryList& TPassEntryView::Entries() const {
    return static_cast<TPassEntryList&>(List());
}

const TBaseFieldList& TPassEntryView::Definitions() const {
    return Entries().Fields();
}

QString TPassEntryView::GetFieldName(qint32 idField) {
    switch (idField) {
    case 890: return GetLangStr(233);
    case 891: return GetLangStr(242);
    case 892: return GetLangStr(2304);
    case 893: return GetLangStr(2801);
    case 894: return GetLangStr(406);
    case 895: return GetLangStr(225);
    case 896: return GetLangStr(6856);
    case 899: return GetLangStr(226);
    default: break;
    }
    const TBaseField* f = Entries().Fields().FindField(idField);
    return f ? f->GetName() : QString();
}

QString TPassEntryView::GetFieldText(TVexaItem& Item, qint32 idField, bool /*ExportFormat*/) {
    return static_cast<TPassEntry&>(Item).GetFieldByID(idField);
}

TViewSortKey TPassEntryView::FieldKey(TVexaItem& Item, qint32 idField) {
    auto& e = static_cast<TPassEntry&>(Item);
    switch (idField) {
    case 0: return ModuleViewsNumberKey(e.Index());
    case 891: return ModuleViewsNumberKey(int(e.GetStatus()));
    case 893: return ModuleViewsNumberKey(e.Created().Value());
    case 894: return ModuleViewsNumberKey(e.LastChanged().Value());
    case 895: return ModuleViewsTextKey(e.GetTags());
    case 896: return ModuleViewsNumberKey(e.LastUsed().Value());
    default: return ModuleViewsTextKey(e.GetFieldByID(idField));
    }
}
