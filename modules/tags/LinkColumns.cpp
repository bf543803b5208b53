#include "modules/tags/LinkColumns.h"

#include "core/db/DB.h"
#include "core/items/BaseTask.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/View.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"

#include <QFont>
#include <QHash>
#include <QPalette>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>

namespace {

struct LinkColumnsMap {
    qint32 From, To;
};

qint32 LinkColumnsLookup(std::initializer_list<LinkColumnsMap> Map, qint32 id, qint32 Otherwise) {
    for (const LinkColumnsMap& m : Map)
        if (m.From == id) return m.To;
    return Otherwise;
}

bool LinkColumnsIn(qint32 id, std::initializer_list<qint32> Ids) {
    return std::find(Ids.begin(), Ids.end(), id) != Ids.end();
}

QString LinkColumnsStamp(TDateTime Value) {
    return Value.Value() == 0 ? QString() : DateTimeToStr(Value);
}

} // namespace

qint64 LinkViewParent(TLinkColumnsOwner Owner) {
    return Owner == TLinkColumnsOwner::Picker ? -3 : -2;
}

qint32 LinkColumnFieldID(TLinkViewKind Kind, qint32 id, TLinkColumnsOwner Owner) {
    switch (Kind) {
    case lvkEvents:
        return LinkColumnsLookup(
            {{201, 1001}, {203, 1005}, {206, 1002}, {209, 1006}, {213, 1003}, {214, 1008}, {218, 1010}}, id,
            id + 2100);
    case lvkToDos:
        return LinkColumnsLookup({{303, 1005}, {306, 1002}, {309, 1006}, {313, 1003}, {314, 1008}, {320, 1010}},
                                 id, id + 2100);
    case lvkNotes:
        // The picker shows the notes' kind icon; on the panel it stays empty.
        if (Owner == TLinkColumnsOwner::Picker && id == 501) return 1001;
        return LinkColumnsLookup({{506, 1002}, {511, 1004}, {513, 1003}, {514, 1008}, {520, 1010}}, id, id);
    case lvkContacts:
        return LinkColumnsLookup({{92, 1006}, {93, 1003}, {94, 1008}, {95, 1010}}, id, id + 2100);
    case lvkMail:
        return LinkColumnsLookup({{702, 1006}, {706, 1002}, {710, 1003}, {713, 1010}}, id, id + 2100);
    case lvkPasswords:
        return LinkColumnsLookup({{801, 1002}, {892, 1006}, {893, 1003}, {894, 1008}, {895, 1010}}, id, id + 2100);
    default:
        return id;
    }
}

int LinkIconColumnImage(qint32 id, TLinkColumnsOwner Owner) {
    static const QHash<qint32, int> panel = {
        {91, 1},    {92, 0},    {201, 4},   {202, 5},   {209, 0},   {210, 1},   {216, 14},  {217, 6},
        {302, 5},   {309, 0},   {310, 1},   {316, 14},  {317, 6},   {401, 4},   {701, 5},   {702, 0},
        {703, 31},  {712, 32},  {891, 1},   {892, 0},   {1001, 4},  {1006, 0},  {2191, 1},  {2302, 5},
        {2310, 1},  {2316, 14}, {2317, 6},  {2402, 5},  {2410, 1},  {2416, 14}, {2417, 6},  {2801, 5},
        {2803, 4},  {2812, 9},  {2991, 1}};
    static const QHash<qint32, int> picker = {
        {201, 4},   {202, 5},  {209, 0},   {210, 1},  {216, 14},  {217, 6},   {302, 5},  {309, 0},
        {310, 1},   {316, 14}, {317, 6},   {501, 4},  {91, 1},    {92, 0},    {701, 5},  {702, 0},
        {703, 31},  {712, 32}, {891, 1},   {892, 0},  {1001, 4},  {2803, 4},  {1006, 0}, {2191, 1},
        {2310, 1},  {2410, 1}, {2991, 1},  {2302, 5}, {2402, 5},  {2801, 5},  {2316, 7}, {2416, 7},
        {2317, 8},  {2417, 8}, {2812, 9}};
    return (Owner == TLinkColumnsOwner::Picker ? picker : panel).value(id, -1);
}

qint32 NewLinkColumnWidth(qint32 id) {
    if (LinkColumnsIn(id, {1001, 1006, 2191, 2192, 2302, 2310, 2316, 2317, 2402, 2410, 2416, 2417, 2418, 2801,
                           2803, 2812, 2991}))
        return 28;
    if (LinkColumnsIn(id, {1002, 2804, 2805})) return 200;
    if (id == 1004 || (id >= 2101 && id <= 2114) || (id >= 2121 && id <= 2132) ||
        LinkColumnsIn(id, {2190, 2902, 2903, 2905, 2990}))
        return 120;
    if (LinkColumnsIn(id, {2193, 2194, 2304, 2305, 2312, 2315, 2404, 2405, 2412, 2415, 2807, 2808, 2811}))
        return 110;
    if (id == 1005) return 90;
    if (id == 2115) return 80;
    if (id == 2307 || id == 2407) return 70;
    if (id == 2419) return 60;
    if (id == 2809) return 48;
    return 100;
}

std::vector<qint32> DefaultLinkColumns() {
    return {1001, 1002, 1003, 1004, 1005};
}

std::vector<qint32> ExcludedLinkFields(int Module, TLinkColumnsOwner Owner) {
    const bool picker = Owner == TLinkColumnsOwner::Picker;
    switch (Module) {
    case 1:
        return picker ? std::vector<qint32>{201, 203, 206, 209, 210, 213, 214}
                      : std::vector<qint32>{201, 203, 206, 209, 213, 214};
    case 2:
        return picker ? std::vector<qint32>{301, 303, 306, 309, 310, 313, 314}
                      : std::vector<qint32>{301, 303, 306, 309, 313, 314};
    case 4: return {92, 93, 94};
    case 5: return {702, 706, 710, 713};
    case 6: return {801, 804, 892, 893, 894, 899};
    default: return {};
    }
}

int LinkModuleOfType(TItemType ItemType) {
    return ItemTypeModule(ItemType);
}

bool LinkItemStruckOut(TVexaItem& Item) {
    if (Item.ItemType() != itTask && Item.ItemType() != itToDo) return false;
    if (static_cast<TBaseTask&>(Item).Completion() != 100) return false;
    return Item.ItemType() == itTask ? !Settings::Tasks::DontStrike.Get() : !UIValues::ToDos::DontStrike.Get();
}

// --- The views --------------------------------------------------------------

TLinkColumns::TLinkColumns(TDB& DB, TLinkColumnsOwner Owner) : FDB(&DB), FOwner(Owner) {}

TLinkColumns::~TLinkColumns() = default;

template <class V> V& TLinkColumns::Lazy(std::unique_ptr<V>& Slot, std::unique_ptr<V> Made) {
    if (!Slot) {
        Slot = std::move(Made);
        Slot->Load(LinkViewParent(FOwner));
    }
    return *Slot;
}

TSearchView& TLinkColumns::GetAllItemsView() {
    return FAllItemsView ? *FAllItemsView : Lazy(FAllItemsView, std::make_unique<TSearchView>(*FDB));
}
TTaskView& TLinkColumns::GetTasksView() {
    return FTasksView ? *FTasksView : Lazy(FTasksView, std::make_unique<TTaskView>(*FDB));
}
TToDoView& TLinkColumns::GetToDosView() {
    return FToDosView ? *FToDosView : Lazy(FToDosView, std::make_unique<TToDoView>(*FDB, 3));
}
TNoteView& TLinkColumns::GetNotesView() {
    return FNotesView ? *FNotesView : Lazy(FNotesView, std::make_unique<TNoteView>(*FDB, false, false));
}
TContactView& TLinkColumns::GetContactView() {
    return FContactView ? *FContactView : Lazy(FContactView, std::make_unique<TContactView>(*FDB, false, false));
}
TPassEntryView& TLinkColumns::GetPassView() {
    return FPassView ? *FPassView : Lazy(FPassView, std::make_unique<TPassEntryView>(*FDB));
}
TTrashView& TLinkColumns::GetTrashView() {
    return FTrashView ? *FTrashView : Lazy(FTrashView, std::make_unique<TTrashView>(*FDB, 4));
}

TToDoListInfoList& TLinkColumns::GetToDoLists() {
    if (!FToDoLists) {
        FToDoLists = std::make_unique<TToDoListInfoList>(*FDB);
        FToDoLists->LoadAll();
    }
    return *FToDoLists;
}

TNoteTreeInfoList& TLinkColumns::GetNoteTrees() {
    if (!FNoteTrees) {
        FNoteTrees = std::make_unique<TNoteTreeInfoList>(*FDB);
        FNoteTrees->LoadAll();
    }
    return *FNoteTrees;
}

TView* TLinkColumns::View(TLinkViewKind Kind) {
    switch (Kind) {
    case lvkAll: return &GetAllItemsView();
    case lvkEvents: return &GetTasksView();
    case lvkToDos: return &GetToDosView();
    case lvkNotes: return &GetNotesView();
    case lvkContacts: return &GetContactView();
    case lvkPasswords: return &GetPassView();
    case lvkTrash: return &GetTrashView();
    default: return nullptr;
    }
}

bool TLinkColumns::IsContactField(qint32 id) {
    return (id >= 0 && id <= 99) || GetContactView().Fields().IndexOfField(id) >= 0;
}

bool TLinkColumns::IsToDoField(qint32 id) {
    return (id >= 300 && id <= 399) || GetToDosView().Fields().IndexOfField(id) >= 0;
}

bool TLinkColumns::IsPassField(qint32 id) {
    return (id >= 800 && id <= 899) || GetPassView().Fields().IndexOfField(id) >= 0;
}

bool TLinkColumns::IsMaskedPassField(qint32 id) {
    if (id == 803 || id == 804) return true;
    const TPassEntryField* definition = GetPassView().Entries().Fields().FindField(id);
    return definition && definition->Masked();
}

// --- Captions and texts -----------------------------------------------------

QString TLinkColumns::GetFieldCaption(qint32 id) {
    try {
        if (id >= 1000 && id <= 1098) return TSearchView::GetName(id);
        if (id == 2199 || id == 2399 || id == 2499 || id == 2999) return GetLangStr(123);
        if (id == 2610 || id == 2813) return GetLangStr(225);
        if (id == 2699) return GetLangStr(8552);
        if (id == 2899) return GetLangStr(6010);
        if (id >= 2100 && id <= 2198) return GetContactView().GetFieldName(id - 2100);
        if (id >= 2300 && id <= 2398) return GetTasksView().GetFieldName(id - 2100);
        if (id >= 2400 && id <= 2498) return GetToDosView().GetFieldName(id - 2100);
        if (id >= 2800 && id <= 2898) return QString(); // the mail view comes with the mail part
        if (id >= 2900 && id <= 2998) return GetPassView().GetFieldName(id - 2100);
        const qint32 field = id - 2100;
        if (IsContactField(field)) return GetContactView().GetFieldName(field);
        if (IsToDoField(field)) return GetToDosView().GetFieldName(field);
        if (IsPassField(field)) return GetPassView().GetFieldName(field);
    } catch (const std::exception&) {
        // A caption that cannot be had stays empty.
    }
    return QString();
}

QString TLinkColumns::PlaceText(TVexaItem& Item) {
    const auto withoutTrailing = [](QString path) {
        if (path.endsWith(u'\\')) path.chop(1);
        return path;
    };
    switch (Item.ItemType()) {
    case itContact: return static_cast<TContact&>(Item).GetGroupNames();
    case itContGroup: {
        TVexaItem* parent = Item.GetParent();
        return parent ? parent->Subject() : QString();
    }
    case itNote: {
        TVexaItem* tree = GetNoteTrees().FindItem(static_cast<TNote&>(Item).idTree());
        return u'\\' + (tree ? tree->Subject() : QString()) + withoutTrailing(Item.GetPath());
    }
    case itToDo: {
        TVexaItem* list = GetToDoLists().FindItem(static_cast<TToDo&>(Item).idList());
        return u'\\' + (list ? list->Subject() : QString()) + withoutTrailing(Item.GetPath());
    }
    case itMessage: {
        const auto loader = MailMessageLoader();
        if (!loader) return QString();
        static const QRegularExpression gmail(QStringLiteral("\\\\\\[gmail\\]"),
                                              QRegularExpression::CaseInsensitiveOption);
        return loader->MessageFolderPath(Item).remove(gmail);
    }
    default: return QString();
    }
}

QString TLinkColumns::BaseCellText(TVexaItem& Item, qint32 id) {
    const TItemType kind = Item.ItemType();
    switch (id) {
    case 1002:
        if (kind == itContact || kind == itContGroup)
            return Item.Subject().trimmed().isEmpty() ? Item.GetShortText() : Item.Subject();
        if (kind == itMessage) return MessageSubject(Item);
        if (kind == itTask || kind == itToDo) return static_cast<TBaseTask&>(Item).Title();
        return Item.Subject();
    case 1003: return LinkColumnsStamp(Item.Created());
    case 1004: return PlaceText(Item);
    case 1005:
        if (kind == itTask || kind == itToDo) {
            TCategory& category = static_cast<TBaseTask&>(Item).Category();
            if (category.idCategory() > 0) return category.GetName();
        }
        return QString();
    case 1006: return Item.GetAttachmentNames();
    case 1008: return LinkColumnsStamp(Item.LastChanged());
    case 1010: return Item.GetTagsHTML();
    default: return QString();
    }
}

QString TLinkColumns::GetCellText(TVexaItem& Item, qint32 id) {
    const TItemType kind = Item.ItemType();
    if (id >= 1000 && id <= 1099) return BaseCellText(Item, id);
    if (id == 2199 || id == 2399 || id == 2499 || id == 2899 || id == 2999 || id == 2699) {
        const bool fits = (id == 2199 && (kind == itContact || kind == itContGroup)) ||
                          (id == 2399 && kind == itTask) || (id == 2499 && kind == itToDo) ||
                          (id == 2899 && kind == itMessage) || (id == 2999 && kind == itPassEntry) ||
                          (id == 2699 && kind == itNote);
        return fits ? GetItemSnippet(Item) : QString();
    }
    const qint32 field = id - 2100;
    QString text;
    if (id == 2610) {
        if (kind == itNote) text = Item.GetTagsHTML();
    } else if (id >= 2100 && id <= 2198) {
        if (kind == itContact || kind == itContGroup) text = GetContactView().GetFieldText(Item, field, false);
    } else if (id >= 2300 && id <= 2398) {
        if (kind == itTask) text = GetTasksView().GetFieldText(Item, field, false);
    } else if (id >= 2400 && id <= 2498) {
        if (kind == itToDo) text = GetToDosView().GetFieldText(Item, field, false);
    } else if (id >= 2900 && id <= 2998) {
        if (kind == itPassEntry) text = GetPassView().GetFieldText(Item, field, false);
    }
    if (text.isEmpty()) {
        if ((kind == itContact || kind == itContGroup) && IsContactField(field))
            text = GetContactView().GetFieldText(Item, field, false);
        else if (kind == itToDo && IsToDoField(field))
            text = GetToDosView().GetFieldText(Item, field, false);
        else if (kind == itPassEntry && IsPassField(field))
            text = GetPassView().GetFieldText(Item, field, false);
    }
    // Every masked definition is masked alike, on screen, in print and in the sort.
    if (kind == itPassEntry && !text.isEmpty() && IsPassField(field) && IsMaskedPassField(field))
        return MaskedLinkText();
    return text;
}

// --- Order ------------------------------------------------------------------

int TLinkColumns::CompareModuleField(TVexaItem& A, TVexaItem& B, qint32 id, bool Descending) {
    const qint32 field = id - 2100;
    TItemType kinds[2] = {itContact, itContGroup};
    TView* view = nullptr;
    if (id >= 2100 && id <= 2199) {
        view = &GetContactView();
    } else if (id >= 2300 && id <= 2399) {
        kinds[0] = kinds[1] = itTask;
        view = &GetTasksView();
    } else if (id >= 2400 && id <= 2499) {
        kinds[0] = kinds[1] = itToDo;
        view = &GetToDosView();
    } else if (id >= 2600 && id <= 2699) {
        kinds[0] = kinds[1] = itNote;
    } else if (id >= 2800 && id <= 2899) {
        kinds[0] = kinds[1] = itMessage;
    } else if (id >= 2900 && id <= 2999) {
        kinds[0] = kinds[1] = itPassEntry;
        view = &GetPassView();
    } else if (IsContactField(field)) {
        view = &GetContactView();
    } else if (IsToDoField(field)) {
        kinds[0] = kinds[1] = itToDo;
        view = &GetToDosView();
    } else if (IsPassField(field)) {
        kinds[0] = kinds[1] = itPassEntry;
        view = &GetPassView();
    } else {
        return 0;
    }
    const auto ofModule = [&](TVexaItem& Item) { return Item.ItemType() == kinds[0] || Item.ItemType() == kinds[1]; };
    const bool a = ofModule(A), b = ofModule(B);
    // The module's items come first in either direction.
    if (a != b) return a ? -1 : 1;
    if (!a) return 0;
    int result = 0;
    if (id % 100 == 99 || (id >= 2600 && id <= 2699)) {
        result = CompareTextNatural(GetItemSnippet(A), GetItemSnippet(B));
    } else if (kinds[0] == itPassEntry && IsMaskedPassField(field)) {
        result = CompareTextNatural(GetCellText(A, id), GetCellText(B, id));
    } else if (view) {
        const QStringList saved = view->SortFields();
        view->SetSortFields({QString::number(field)});
        result = view->CompareItem(&A, &B);
        view->SetSortFields(saved);
    }
    return Descending ? -result : result;
}

int TLinkColumns::CompareItems(TLinkViewKind Kind, TVexaItem& A, TVexaItem& B) {
    if (Kind != lvkAll) {
        TView* view = View(Kind);
        if (!view || Kind == lvkTrash || view->SortFields().isEmpty()) return 0;
        return view->CompareItem(&A, &B);
    }
    TSearchView& search = GetAllItemsView();
    const QStringList sortFields = search.SortFields();
    if (sortFields.isEmpty()) {
        search.SetSortFields({QStringLiteral("1001")});
        const int result = search.CompareItem(&A, &B);
        search.SetSortFields({});
        return result;
    }
    for (const QString& entry : sortFields) {
        bool ok = false;
        const qint32 signedId = entry.toInt(&ok);
        if (!ok || signedId == 0) continue;
        const qint32 id = std::abs(signedId);
        const bool descending = signedId < 0;
        int result = 0;
        if (id == 1004) {
            result = CompareTextNatural(PlaceText(A), PlaceText(B));
            if (descending) result = -result;
        } else if (id >= 1000 && id <= 1099) {
            search.SetSortFields({entry});
            result = search.CompareItem(&A, &B);
            search.SetSortFields(sortFields);
        } else {
            result = CompareModuleField(A, B, id, descending);
        }
        if (result != 0) return result;
    }
    return 0;
}

// --- The columns dialog -----------------------------------------------------

QList<qint32> TLinkColumns::ShownFields() {
    QList<qint32> shown;
    TFieldList& fields = GetAllItemsView().Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const TField* f = fields.Get(i);
        if (f->idField() >= 1001 && f->idField() <= 1010 && !f->Visible()) continue;
        shown << f->idField();
    }
    return shown;
}

std::vector<std::pair<qint32, QString>> TLinkColumns::AvailableFields(int Module, const QList<qint32>& Shown) {
    std::vector<std::pair<qint32, QString>> result;
    const auto offer = [&](qint32 id, const QString& caption) {
        if (!Shown.contains(id)) result.emplace_back(id, caption);
    };
    const auto offerView = [&](TView& view) {
        const std::vector<qint32> excluded = ExcludedLinkFields(Module, FOwner);
        TFieldList& fields = view.Fields();
        for (qsizetype i = 0; i < fields.Count(); ++i) {
            const qint32 id = fields.Get(i)->idField();
            if (std::find(excluded.begin(), excluded.end(), id) != excluded.end()) continue;
            offer(id + 2100, view.GetFieldName(id));
        }
    };
    switch (Module) {
    case 0:
        for (qint32 id : {1001, 1002, 1003, 1004, 1005, 1006, 1008, 1010}) offer(id, TSearchView::GetName(id));
        break;
    case 1: offerView(GetTasksView()); break;
    case 2: offerView(GetToDosView()); break;
    case 3:
        offer(2699, GetLangStr(8552));
        offer(2610, GetLangStr(225));
        break;
    case 4: offerView(GetContactView()); break;
    case 6: offerView(GetPassView()); break;
    default: break; // mail: the message columns come with the mail part
    }
    return result;
}

void TLinkColumns::ApplyShownFields(const QList<qint32>& Shown, bool Reset) {
    TSearchView& view = GetAllItemsView();
    if (Reset) {
        // The user's own rows only: on a shared database the others keep theirs.
        DeleteFieldLayout(*FDB, 10, LinkViewParent(FOwner));
        view.Load(LinkViewParent(FOwner));
    }
    TFieldList& fields = view.Fields();
    for (qsizetype i = fields.Count() - 1; i >= 0; --i) {
        TField* f = fields.Get(i);
        if (Shown.contains(f->idField())) continue;
        if (f->idField() >= 1001 && f->idField() <= 1010)
            f->SetVisible(false);
        else
            fields.DeleteField(i);
    }
    for (qsizetype pos = 0; pos < Shown.size(); ++pos) {
        const qint32 id = Shown.at(pos);
        qsizetype at = fields.IndexOfField(id);
        if (at < 0) {
            TField* f = fields.InsertNew(std::min(pos, fields.Count()));
            f->SetidField(id);
            f->SetVisible(true);
            f->SetWidth(NewLinkColumnWidth(id));
        } else {
            fields.Get(at)->SetVisible(true);
            if (at != pos && pos < fields.Count()) fields.Move(at, pos);
        }
    }
    for (qsizetype i = 0; i < fields.Count(); ++i) fields.Get(i)->SetIndex(qint32(i));
    view.Store();
}

bool TLinkColumns::CanHideField(TLinkViewKind Kind, qint32 idField) {
    TView* view = View(Kind);
    if (!view) return false;
    int visible = 0;
    bool fieldVisible = false;
    for (qsizetype i = 0; i < view->Fields().Count(); ++i) {
        const TField* f = view->Fields().Get(i);
        if (!f->Visible()) continue;
        ++visible;
        if (f->idField() == idField) fieldVisible = true;
    }
    return !fieldVisible || visible > 1;
}

// --- The rows ---------------------------------------------------------------


namespace {
// Internal ids of the model's indexes: 0 a top row, else its row + 1.
constexpr quintptr LinkItemsTopMark = 0;
} // namespace

TLinkItemsModel::TLinkItemsModel(TLinkColumns& Columns, QObject* Parent)
    : QAbstractItemModel(Parent), FColumns(&Columns) {}

TLinkItemsModel::~TLinkItemsModel() = default;

void TLinkItemsModel::SetColumns(TLinkViewKind Kind, const QList<qint32>& Fields, const QStringList& Captions,
                                 const QStringList& ToolTips) {
    beginResetModel();
    FKind = Kind;
    FFields = Fields;
    FCaptions = Captions;
    FToolTips = ToolTips;
    FUnpublished = false;
    endResetModel();
}

void TLinkItemsModel::SetCaptions(const QStringList& Captions, const QStringList& ToolTips) {
    FCaptions = Captions;
    FToolTips = ToolTips;
    if (!FFields.isEmpty()) emit headerDataChanged(Qt::Horizontal, 0, int(FFields.size()) - 1);
}

qint32 TLinkItemsModel::ColumnID(int Column) const {
    if (Column < 0 || Column >= FFields.size()) return 0;
    return LinkColumnFieldID(FKind, FFields.at(Column), FColumns->Owner());
}

void TLinkItemsModel::Clear() {
    beginResetModel();
    FRows.clear();
    FUnpublished = false;
    endResetModel();
}

int TLinkItemsModel::AddTop(TVexaItem* Item) {
    FRows.push_back({Item, {}});
    FUnpublished = true;
    return int(FRows.size()) - 1;
}

void TLinkItemsModel::AddChild(int Top, TVexaItem* Item) {
    FRows.at(size_t(Top)).Children.push_back(Item);
    FUnpublished = true;
}

void TLinkItemsModel::Publish() {
    beginResetModel();
    FUnpublished = false;
    endResetModel();
}

int TLinkItemsModel::RowCount() const {
    int n = 0;
    for (const TRow& r : FRows) n += 1 + int(r.Children.size());
    return n;
}

void TLinkItemsModel::SortRows() {
    const auto less = [this](TVexaItem* A, TVexaItem* B) { return FColumns->CompareItems(FKind, *A, *B) < 0; };
    // Rows the view shows keep their persistent indexes (the selection, the
    // current row) by the item they show; new rows come with a reset.
    const bool reset = FUnpublished;
    QModelIndexList moved;
    std::vector<std::pair<TVexaItem*, TVexaItem*>> movedItems; // (parent row's item or none, item)
    if (reset) {
        beginResetModel();
    } else {
        emit layoutAboutToBeChanged();
        moved = persistentIndexList();
        for (const QModelIndex& index : std::as_const(moved)) {
            TVexaItem* parentItem = index.internalId() == LinkItemsTopMark
                                        ? nullptr
                                        : FRows.at(size_t(index.internalId() - 1)).Item;
            movedItems.emplace_back(parentItem, ItemOf(index));
        }
    }
    // Sorted by base fields only, the search view's keyed sort makes each
    // row's keys once instead of once per comparison.
    bool keyed = FKind == lvkAll;
    TSearchView& search = FColumns->GetAllItemsView();
    const QStringList sortFields = search.SortFields();
    for (const QString& entry : sortFields) {
        const int id = std::abs(entry.toInt());
        if (id < 1000 || id > 1099 || id == 1004) keyed = false;
    }
    if (keyed) {
        std::vector<TVexaItem*> tops;
        tops.reserve(FRows.size());
        QHash<TVexaItem*, size_t> at;
        for (size_t i = 0; i < FRows.size(); ++i) {
            tops.push_back(FRows[i].Item);
            at.insert(FRows[i].Item, i);
        }
        if (sortFields.isEmpty()) search.SetSortFields({QStringLiteral("1001")});
        search.Sort(tops);
        std::vector<TRow> sorted;
        sorted.reserve(FRows.size());
        for (TVexaItem* item : tops) sorted.push_back(std::move(FRows[at.value(item)]));
        FRows = std::move(sorted);
        for (TRow& r : FRows)
            if (r.Children.size() > 1) search.Sort(r.Children);
        if (sortFields.isEmpty()) search.SetSortFields({});
    } else {
        std::stable_sort(FRows.begin(), FRows.end(),
                         [&](const TRow& A, const TRow& B) { return less(A.Item, B.Item); });
        for (TRow& r : FRows) std::stable_sort(r.Children.begin(), r.Children.end(), less);
    }
    if (reset) {
        FUnpublished = false;
        endResetModel();
        return;
    }
    QHash<TVexaItem*, int> topAt;
    for (size_t i = 0; i < FRows.size(); ++i) topAt.insert(FRows[i].Item, int(i));
    QModelIndexList now;
    for (qsizetype k = 0; k < moved.size(); ++k) {
        const auto& [parentItem, item] = movedItems[size_t(k)];
        const int column = moved[k].column();
        if (!parentItem) {
            now << createIndex(topAt.value(item), column, LinkItemsTopMark);
            continue;
        }
        const int top = topAt.value(parentItem);
        const std::vector<TVexaItem*>& children = FRows[size_t(top)].Children;
        const auto at = std::find(children.begin(), children.end(), item);
        now << createIndex(int(at - children.begin()), column, quintptr(top + 1));
    }
    changePersistentIndexList(moved, now);
    emit layoutChanged();
}

TVexaItem* TLinkItemsModel::ItemOf(const QModelIndex& Index) const {
    if (!Index.isValid()) return nullptr;
    if (Index.internalId() == LinkItemsTopMark) return FRows.at(size_t(Index.row())).Item;
    return FRows.at(size_t(Index.internalId() - 1)).Children.at(size_t(Index.row()));
}

QModelIndex TLinkItemsModel::IndexOfItem(qint64 ID) const {
    for (size_t i = 0; i < FRows.size(); ++i) {
        if (FRows[i].Item->idItem() == ID) return createIndex(int(i), 0, LinkItemsTopMark);
        for (size_t k = 0; k < FRows[i].Children.size(); ++k)
            if (FRows[i].Children[k]->idItem() == ID) return createIndex(int(k), 0, quintptr(i + 1));
    }
    return {};
}

QModelIndexList TLinkItemsModel::GroupRows() const {
    QModelIndexList rows;
    for (size_t i = 0; i < FRows.size(); ++i)
        if (!FRows[i].Children.empty()) rows << createIndex(int(i), 0, LinkItemsTopMark);
    return rows;
}

std::vector<TVexaItem*> TLinkItemsModel::Items() const {
    std::vector<TVexaItem*> items;
    for (const TRow& r : FRows) {
        items.push_back(r.Item);
        items.insert(items.end(), r.Children.begin(), r.Children.end());
    }
    return items;
}

void TLinkItemsModel::RemoveItems(const std::vector<TVexaItem*>& Items) {
    // Rows not yet shown are shown first, so that the removals name rows the view knows.
    if (FUnpublished) Publish();
    const auto gone = [&](TVexaItem* Item) { return std::find(Items.begin(), Items.end(), Item) != Items.end(); };
    // Row by row, so that the view keeps the selection and the scroll
    // position of the rows that stay: the removed children first.
    for (int top = 0; top < int(FRows.size()); ++top) {
        std::vector<TVexaItem*>& children = FRows[size_t(top)].Children;
        for (int c = int(children.size()) - 1; c >= 0; --c) {
            if (!gone(children[size_t(c)])) continue;
            beginRemoveRows(index(top, 0, QModelIndex()), c, c);
            children.erase(children.begin() + c);
            endRemoveRows();
        }
    }
    // A removed row's children stay listed, as rows of their own in its place.
    for (int top = int(FRows.size()) - 1; top >= 0; --top) {
        if (!gone(FRows[size_t(top)].Item)) continue;
        const std::vector<TVexaItem*> children = FRows[size_t(top)].Children;
        beginRemoveRows(QModelIndex(), top, top);
        FRows.erase(FRows.begin() + top);
        endRemoveRows();
        if (children.empty()) continue;
        beginInsertRows(QModelIndex(), top, top + int(children.size()) - 1);
        for (size_t i = 0; i < children.size(); ++i) FRows.insert(FRows.begin() + top + qsizetype(i), TRow{children[i], {}});
        endInsertRows();
    }
}

QModelIndex TLinkItemsModel::index(int Row, int Column, const QModelIndex& Parent) const {
    if (Row < 0 || Column < 0 || Column >= columnCount()) return {};
    if (!Parent.isValid()) return Row < int(FRows.size()) ? createIndex(Row, Column, LinkItemsTopMark) : QModelIndex();
    if (Parent.internalId() != LinkItemsTopMark) return {};
    if (Row >= int(FRows.at(size_t(Parent.row())).Children.size())) return {};
    return createIndex(Row, Column, quintptr(Parent.row() + 1));
}

QModelIndex TLinkItemsModel::parent(const QModelIndex& Child) const {
    if (!Child.isValid() || Child.internalId() == LinkItemsTopMark) return {};
    return createIndex(int(Child.internalId() - 1), 0, LinkItemsTopMark);
}

int TLinkItemsModel::rowCount(const QModelIndex& Parent) const {
    if (!Parent.isValid()) return int(FRows.size());
    if (Parent.column() != 0 || Parent.internalId() != LinkItemsTopMark) return 0;
    return int(FRows.at(size_t(Parent.row())).Children.size());
}

int TLinkItemsModel::columnCount(const QModelIndex&) const {
    return int(FFields.size());
}

QVariant TLinkItemsModel::data(const QModelIndex& Index, int Role) const {
    TVexaItem* item = ItemOf(Index);
    if (!item) return {};
    switch (Role) {
    case Qt::DisplayRole: {
        if (LinkIconColumnImage(FFields.at(Index.column()), FColumns->Owner()) >= 0) return {};
        const qint32 id = ColumnID(Index.column());
        QString text = FColumns->GetCellText(*item, id);
        // Tags come as mini-markup; the plain list shows.
        if (id == 1010 || id == 2610) text = MakeSnippet(text);
        return text;
    }
    case Qt::FontRole:
        if (LinkItemStruckOut(*item)) {
            QFont font;
            font.setStrikeOut(true);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        if (LinkItemStruckOut(*item)) return QPalette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::UserRole: return item->idItem();
    default: return {};
    }
}

QVariant TLinkItemsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= FCaptions.size()) return {};
    switch (Role) {
    case Qt::DisplayRole: return FCaptions.at(Section);
    case Qt::DecorationRole: {
        // Icon columns show their picture of the table images instead of a caption.
        const int image = LinkIconColumnImage(FFields.at(Section), FColumns->Owner());
        TImageList* images = image >= 0 ? MainImageList(TMainImageList::TableIL) : nullptr;
        if (images && image < images->Count()) return images->Icon(image);
        return {};
    }
    case Qt::ToolTipRole: return FToolTips.value(Section);
    default: return {};
    }
}
