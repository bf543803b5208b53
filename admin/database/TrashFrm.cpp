#include "admin/database/TrashFrm.h"

#include "admin/database/TrashModel.h"
#include "core/db/DBEvents.h"
#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/View.h"
#include "core/platform/FormatText.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FindExpression.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "modules/frames/RemBeforeDlg.h"
#include "modules/frames/SelCatDlg.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

namespace {

std::unique_ptr<TUndoStack>& TrashUndoStack() {
    static std::unique_ptr<TUndoStack> stack;
    return stack;
}

// Keeps the remembered scroll offset for the next trash window.
int& RememberedScrollOffset() {
    static int offset = 0;
    return offset;
}

// The trash view with its newest-deletion-first default order.
class TTrashFormView : public TTrashView {
public:
    explicit TTrashFormView(TDB& DB) : TTrashView(DB, 4) { SetDefSortField(-404); }
    // The comparison takes the default field ascending after the levels; the
    // trash's default is descending, so without levels it sorts as the one
    // level.
    void Sort() override {
        if (!SortFields().isEmpty()) return TTrashView::Sort();
        const bool modified = Modified();
        SetSortFields({QString::number(DefSortField())});
        TTrashView::Sort();
        SetSortFields({});
        SetModified(modified);
    }
};

bool IsDateField(qint32 SortField) {
    const int column = std::abs(SortField) % 100;
    return column == 2 || column == 3 || column == 4;
}

// The kind the kind filter counts a row as.
int FilterKind(TItemType Kind) {
    switch (Kind) {
    case itNoteTab: return itNote;
    case itContGroup: return itContact;
    case itPassGroup: return itPassEntry;
    default: return int(Kind);
    }
}

int KindCaptionItem(int Kind) {
    switch (Kind) {
    case itTask: return 0;
    case itToDo: return 1;
    case itNote:
    case itNoteTab: return 2;
    case itContact:
    case itContGroup: return 3;
    case itPassEntry:
    case itPassGroup: return 5;
    default: return 4;
    }
}

int ModuleKind(int Module) {
    switch (Module) {
    case miContacts: return itContact;
    case miNotes: return itNote;
    case miCalendar: return itTask;
    case miToDo: return itToDo;
    case miPasswords: return itPassEntry;
    default: return -1;
    }
}

double DayOf(TDateTime Value) {
    return std::floor(Value.Value());
}

TDateTime FirstOfMonth(TDateTime Day, int MonthsBack) {
    int y = 0, m = 0, d = 0;
    Day.DecodeDate(y, m, d);
    m -= MonthsBack;
    while (m < 1) {
        m += 12;
        --y;
    }
    return TDateTime::EncodeDate(y, m, 1);
}

TDateTime FirstOfYear(int YearsBack) {
    int y = 0, m = 0, d = 0;
    TDateTime::Today().DecodeDate(y, m, d);
    return TDateTime::EncodeDate(y - YearsBack, 1, 1);
}

// The bounds of date filter preset 1-5.
std::pair<TDateTime, TDateTime> PresetBounds(int Preset) {
    const TDateTime today = TDateTime::Today();
    const TDateTime tomorrow = today + 1;
    switch (Preset) {
    case 1: return {today, tomorrow};
    case 2: return {today - 7, tomorrow};
    case 3: return {today - 30, tomorrow};
    case 4: return {FirstOfYear(0), tomorrow};
    case 5: return {FirstOfYear(1), FirstOfYear(0)};
    default: return {TDateTime(), TDateTime()};
    }
}

// The all-fields search fields and the search-field menu's order.
constexpr qint32 TrashFindFields[] = {402, 403, 404, 405, 406};

} // namespace

std::function<bool(qint64, int)> TTrashForm::EditDeletedItem;

TTrashForm::TTrashForm(QWidget* Parent) : TSyncForm(Parent) {
    setObjectName(QStringLiteral("TrashForm"));
    TDatabase* db = MainDatabase();
    FView = std::make_unique<TTrashFormView>(static_cast<TDB&>(*db));
    FModel = new TTrashModel(*this);
    CreateControls();
    if (const QString order = Settings::Trash::MainToolbarOrder; !order.isEmpty() && order != GetToolbarLayout(TopTB, false))
        SetToolbarLayout(TopTB, order, false, false);
    FindCB->SetListItems(UIValues::SearchHistory::TrashFind);
    LanguageChanged();
}

TTrashForm::~TTrashForm() {
    if (ItemsVT && FModel->rowCount() > 0) RememberedScrollOffset() = ItemsVT->verticalScrollBar()->value();
    ItemsVT->setModel(nullptr);
    FShown.clear();
}

// ---- Module operations --------------------------------------------------------

QString TTrashForm::FindPlaceholder() const {
    const int field = Settings::Trash::FindField;
    QString caption = GetLangStr(208);
    if (field < 0 && -field <= 5) caption = FView->GetFieldName(TrashFindFields[-field - 1]);
    return GetLangStr(209) + QLatin1Char(' ') + caption;
}

void TTrashForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    FindCB->SetGrayText(FindPlaceholder());
    RestoreAct->setText(GetLangStr(180));
    DeleteAct->setText(GetLangStr(2805));
    EmptyAct->setText(GetLangStr(2806));
    UndoAct->setText(GetLangStr(111));
    RedoAct->setText(GetLangStr(112));
    CutAct->setText(GetLangStr(113));
    CopyAct->setText(GetLangStr(114));
    PasteAct->setText(GetLangStr(115));
    SelectAllAct->setText(GetLangStr(116));
    InGroupsAct->setText(GetLangStr(6262));
    EditMI->setText(GetLangStr(2802));
    PropMI->setText(GetLangStr(184));
    ItemDeleteMI->setText(GetLangStr(2805));
    ItemEmptyMI->setText(GetLangStr(2806));
    CollapseAllMI->setText(GetLangStr(356));
    ExpandAllMI->setText(GetLangStr(357));
    ClearFilterMI->setText(GetLangStr(1162));
    KindMenu->setTitle(GetLangStr(7203));
    ModiMenu->setTitle(GetLangStr(406));
    LayoutAct->setText(GetLangStr(6042));
    FilterAct->setText(GetLangStr(FilterActive() ? 1925 : 1924));
    EditDeleteMI->setText(GetLangStr(802));
    FilterMenu->setTitle(GetLangStr(1924));
    LayoutMenu->setTitle(GetLangStr(6042));
    FModel->TextsChanged();
}

TUndoStack* TTrashForm::GetUndoStack() {
    return TrashUndoStack().get();
}

void TTrashForm::UpdateData() {
    if (!TrashUndoStack()) TrashUndoStack() = std::make_unique<TUndoStack>(FView->DB());
    QFont font = ItemsVT->font();
    font.setPointSize(Settings::Layout::FontSize);
    ItemsVT->setFont(font);
    FindCB->blockSignals(true);
    FindCB->clear();
    FindCB->blockSignals(false);
    FView->Load(0);
    RefillList(true, false, true);
}

void TTrashForm::SaveData() {
    const QModelIndex focused = ItemsVT->currentIndex();
    TDeletedItem* row = FModel->RowOf(focused);
    FView->SetSelectedID(row ? row->idItem : 0);
    UIValues::SearchHistory::AddSearchText(UIValues::SearchHistory::TrashFind, FindCB->text().trimmed());
    FindCB->SetListItems(UIValues::SearchHistory::TrashFind);
    SaveColumnsToView(ItemsVT->header(), *FView);
}

QString TTrashForm::GetSelection(bool ForEdit) {
    QStringList ids;
    TDeletedItem* focused = FocusedRow();
    if (focused) ids << QString::number(focused->idItem);
    for (TDeletedItem* row : SelectedRows())
        if (row != focused) ids << QString::number(row->idItem);
    if (ids.isEmpty() && !ForEdit && FView->SelectedID() != 0) return QString::number(FView->SelectedID());
    return ids.join(u',');
}

QString TTrashForm::GetDisplayed() {
    QStringList ids;
    ids.reserve(qsizetype(FShown.size()));
    for (TDeletedItem* row : FShown) ids << QString::number(row->idItem);
    return ids.join(u',');
}

// ---- Filling ------------------------------------------------------------------

bool TTrashForm::FilterActive() const {
    return !FShowTypes.isEmpty() || !FModiFilterAfter.IsEmpty() || !FModiFilterBefore.IsEmpty();
}

bool TTrashForm::IsGrouped() const {
    return Settings::Trash::InGroups && std::abs(FView->SortField()) % 100 != 5;
}

int TTrashForm::DateGroupIndex(const TDeletedItem& Row, qint32 SortField) const {
    if (!IsGrouped() || !IsDateField(SortField)) return TrashDateGroupCount - 1;
    TDateTime value;
    switch (std::abs(SortField) % 100) {
    case 2: value = Row.Created; break;
    case 3: value = Row.LastChanged; break;
    default: value = Row.Deleted; break;
    }
    const double day = DayOf(value);
    for (int i = 0; i < 14; ++i)
        if (day >= FDateBounds[size_t(i)]) return i;
    return TrashDateGroupCount - 1;
}

QString TTrashForm::GroupKeyText(TDeletedItem& Row, qint32 SortField) {
    switch (std::abs(SortField) % 100) {
    case 1: return GetLangStrItem(2409, KindCaptionItem(Row.ItemType));
    case 7: return GetLangStrItem(2302, Row.GetAttachmentNames().isEmpty() ? 0 : 1);
    default: return FView->GetFieldText(Row, std::abs(SortField), false);
    }
}

QString TTrashForm::GroupCaption(int Row, bool NoCount) const {
    const TTrashModel::TTop* top = FModel->Top(Row);
    if (!top || top->Kind == 0) return QString();
    QString caption;
    if (top->Kind == TrashFieldGroupKind) {
        caption = top->Key >= 0 && top->Key < FFieldSections.size() ? FFieldSections.at(top->Key) : QString();
        if (caption.trimmed().isEmpty()) caption = GetLangStr(899);
    } else {
        const int index = top->Kind - TrashDateGroupKind;
        const auto fs = FormatSettings();
        const TDateTime today = TDateTime::Today();
        static const int listItems[] = {0, 1, -1, -1, -1, -1, -1, 2, 3, 4, 5, 6, -1, -1, 7};
        if (index >= 2 && index <= 6) {
            const TDateTime day = today - index;
            caption = fs->LongDayNames.value(day.DayOfWeek() - 1);
        } else if (index == 12 || index == 13) {
            int y = 0, m = 0, d = 0;
            FirstOfMonth(today, index - 10).DecodeDate(y, m, d);
            caption = fs->LongMonthNames.value(m - 1);
        } else if (index >= 0 && index < TrashDateGroupCount) {
            caption = GetLangStrItem(6242, listItems[index]);
        }
    }
    if (!NoCount && !ItemsVT->isExpanded(FModel->index(Row, 0)))
        caption += QStringLiteral(" (") + QString::number(top->Children.size()) + QLatin1Char(')');
    return caption.toUpper();
}

bool TTrashForm::MatchTrashField(TDeletedItem& Row, const QString& Term) {
    return MatchTrashTexts(FModel->UpperTexts(Row), Settings::Trash::FindField, Term);
}

bool TTrashForm::MatchTrashTexts(const std::array<QString, 5>& Texts, int Field, const QString& Term) {
    if (Field < 0 && -Field <= 5) return Texts[size_t(-Field - 1)].contains(Term);
    for (const QString& text : Texts)
        if (text.contains(Term)) return true;
    return false;
}

QString TTrashForm::HighlightWordsFor(qint32 idField) const {
    const QString text = FindCB->text().trimmed();
    const int column = idField % 100;
    if (text.isEmpty() || column == 1 || column == 7) return QString();
    const int field = Settings::Trash::FindField;
    if (field < 0 && -field <= 5 && TrashFindFields[-field - 1] != idField) return QString();
    return text;
}

void TTrashForm::BuildColumns() {
    FModel->HeaderChanged();
    QHeaderView* header = ItemsVT->header();
    const TFieldList& fields = FView->Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const TField* f = fields.Get(i);
        header->setSectionHidden(int(i), !f->Visible());
        if (f->Width() > 0) header->resizeSection(int(i), f->Width());
    }
    // The subject column carries the tree's indentation and expand glyphs.
    const qsizetype subject = fields.IndexOfField(405);
    ItemsVT->setTreePosition(subject >= 0 ? int(subject) : 0);
    SetHeaderSort(header, *FView);
    FView->SetPersistentWidths(nullptr);
}

void TTrashForm::RefillList(bool Reload, bool KeepSelected, bool RebuildColumns) {
    // The filter button shows whether a filter narrows the list.
    const bool filtered = FilterActive();
    FilterAct->setText(GetLangStr(filtered ? 1925 : 1924));
    FilterAct->setProperty("ImageIndex", filtered ? 82 : 11);
    if (TImageList* images = MainImageList(TMainImageList::ButtonsIL))
        FilterAct->setIcon(images->Icon(filtered ? 82 : 11));
    ClearFilterMI->setEnabled(filtered);
    // A running refill starts over with the new state.
    if (FLoading) {
        FCancelSearch = true;
        FReload = FReload || Reload;
        return;
    }
    // Keep the selection and scroll offset, then empty the list.
    FLoading = true;
    FRefilling = true;
    FReload = Reload;
    FKeepSelected = KeepSelected;
    QSet<qint64> selected;
    for (const QString& id : GetSelection(false).split(u',', Qt::SkipEmptyParts)) selected.insert(id.toLongLong());
    if (FModel->rowCount() > 0) FScrollOffset = ItemsVT->verticalScrollBar()->value();
    else if (FScrollOffset == 0) FScrollOffset = RememberedScrollOffset();
    FModel->SetNodes({});
    FSectionCount = 0;
    if (RebuildColumns) BuildColumns();
    ApplyViewColumns(ItemsVT, *FView, ItemsVT->viewport()->width(), nullptr);
    // Fill until no change of the filters cancelled the fill under way.
    try {
        do {
            const bool reload = FReload;
            FReload = false;
            FillShownItems(reload, FKeepSelected, selected);
        } while (FCancelSearch);
    } catch (...) {
        FLoading = false;
        FRefilling = false;
        throw;
    }
    // Back to the kept scroll offset.
    ItemsVT->verticalScrollBar()->setValue(FScrollOffset);
    FLoading = false;
    FRefilling = false;
    UpdateTrashStatus();
    UpdateActions();
}

void TTrashForm::FillShownItems(bool Reload, bool KeepSelected, const QSet<qint64>& Selected) {
    // Read the trash again when asked (or the first time).
    FCancelSearch = false;
    if (Reload || !FLoaded) {
        FLoaded = false;
        FShown.clear();
        FModel->SetNodes({});
        FModel->ClearTexts();
        FView->Trash().LoadAll();
        FSorted = false;
        FLoaded = true;
        QCoreApplication::processEvents();
        if (FCancelSearch) return;
    }
    // Rows already in this order (a search typed over loaded rows) are
    // not sorted again.
    const QString order = FView->SortFields().join(u',');
    if (!FSorted || FSortedBy != order) {
        FView->Sort();
        FSorted = true;
        FSortedBy = order;
    }
    FShown = MatchedRows(KeepSelected, Selected, {});
    QCoreApplication::processEvents();
    if (FCancelSearch) return;
    ComputeGroupBounds();
    QList<QPair<int, int>> selectRows; // (top, child) child -1: top-level item
    std::vector<TTrashModel::TTop> tops = GroupRows(Selected, &selectRows);
    FModel->SetNodes(std::move(tops));
    const qint32 sortField = FView->SortField();
    FSectionCount = 0;
    const QStringList collapsedFields = Settings::Trash::CollapsedFieldSections;
    const int collapsedDates = Settings::Trash::CollapsedSections;
    for (int r = 0; r < FModel->rowCount(); ++r) {
        const TTrashModel::TTop* top = FModel->Top(r);
        if (top->Kind == 0) continue;
        ++FSectionCount;
        ItemsVT->setFirstColumnSpanned(r, QModelIndex(), true);
        bool expanded = true;
        if (top->Kind == TrashFieldGroupKind)
            expanded = !collapsedFields.contains(QString::number(sortField) + QLatin1Char('=') + GroupCaption(r, true));
        else
            expanded = !(collapsedDates & (1 << (top->Kind - TrashDateGroupKind)));
        ItemsVT->setExpanded(FModel->index(r, 0), expanded);
    }
    QItemSelectionModel* selection = ItemsVT->selectionModel();
    bool focused = false;
    for (const auto& [top, child] : selectRows) {
        const QModelIndex index = child < 0 ? FModel->index(top, 0) : FModel->index(child, 0, FModel->index(top, 0));
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!focused) {
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            focused = true;
        }
    }
}

namespace {

bool SameTrashValues(const TDeletedItem& A, const TDeletedItem& B) {
    return A.ItemType == B.ItemType && A.idParent == B.idParent && A.Created == B.Created &&
           A.LastChanged == B.LastChanged && A.Deleted == B.Deleted && A.Subject == B.Subject && A.Path == B.Path;
}

} // namespace

void TTrashForm::FollowTrashChanges(const QSet<qint64>& Touched) {
    if (FLoading || !FLoaded) {
        RefillList(true, true, false);
        return;
    }
    TDeletedItemList now(FView->DB());
    now.LoadAll();
    QHash<qint64, TDeletedItem*> fresh;
    fresh.reserve(now.Count());
    for (qsizetype i = 0; i < now.Count(); ++i) fresh.insert(now.Get(i)->idItem, now.Get(i));
    TDeletedItemList& rows = FView->Trash();
    QSet<const TDeletedItem*> gone;
    QSet<const TDeletedItem*> changed;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < rows.Count(); ++i) {
        TDeletedItem* row = rows.Get(i);
        TDeletedItem* value = fresh.value(row->idItem);
        if (!value) {
            gone.insert(row);
            continue;
        }
        ++kept;
        if (!Touched.contains(row->idItem) && SameTrashValues(*row, *value)) continue;
        row->ItemType = value->ItemType;
        row->idParent = value->idParent;
        row->Created = value->Created;
        row->LastChanged = value->LastChanged;
        row->Deleted = value->Deleted;
        row->Subject = value->Subject;
        row->Path = value->Path;
        row->UpdateAttachmentNames();
        changed.insert(row);
    }
    // Items that came into the trash meanwhile have no rows to follow.
    if (kept != now.Count()) {
        RefillList(true, true, false);
        return;
    }
    if (!gone.isEmpty() || !changed.isEmpty()) {
        QSet<qint64> selected;
        for (const QString& id : GetSelection(false).split(u',', Qt::SkipEmptyParts)) selected.insert(id.toLongLong());
        // The texts and the order are those of the new values.
        if (!changed.isEmpty()) {
            FModel->ClearTexts();
            FView->Sort();
            FSorted = true;
            FSortedBy = FView->SortFields().join(u',');
        }
        FShown = MatchedRows(true, selected, gone);
        if (!FModel->Follow(GroupRows(selected, nullptr), changed)) {
            // A row moved to another place or group: the list is built again.
            RefillList(true, true, false);
            return;
        }
        for (const TDeletedItem* row : gone) rows.Remove(row);
        if (!gone.isEmpty()) FModel->ClearTexts();
        FSectionCount = 0;
        for (int r = 0; r < FModel->rowCount(); ++r)
            if (FModel->Top(r)->Kind != 0) ++FSectionCount;
    }
    UpdateTrashStatus();
    UpdateActions();
}

std::vector<TDeletedItem*> TTrashForm::MatchedRows(bool KeepSelected, const QSet<qint64>& Selected,
                                                   const QSet<const TDeletedItem*>& Skip) {
    // The quick-find expression is parsed once for all rows; as the parse at depth
    // 0 does, a text whose expression matches nothing is tried whole.
    const QString text = FindCB->text().trimmed();
    const QString expression = text.isEmpty() ? QString() : ParseFindExpression(text, false);
    const QString wholeTerm = text.toUpper();
    TDeletedItemList& rows = FView->Trash();
    std::vector<TDeletedItem*> shown;
    shown.reserve(size_t(rows.Count()));
    // The searched field is read once for all rows, each row's texts once
    // for all its terms.
    const int findField = Settings::Trash::FindField;
    for (qsizetype i = 0; i < rows.Count(); ++i) {
        TDeletedItem* row = rows.Get(i);
        if (Skip.contains(row)) continue;
        if (!text.isEmpty()) {
            const std::array<QString, 5>& texts = FModel->UpperTextsAt(i, *row);
            const auto term = [&texts, findField](const QString& Term) {
                return MatchTrashTexts(texts, findField, Term);
            };
            const bool matches = IsModuleEnabled(row->ItemType) &&
                                 (ItemMatchesFilter(expression, term, false, 1) || term(wholeTerm));
            if (!matches && !(KeepSelected && Selected.contains(row->idItem))) continue;
        }
        shown.push_back(row);
    }
    return shown;
}

void TTrashForm::ComputeGroupBounds() {
    // The group bounds: date bounds from today and the week start, or the
    // sorted distinct values of the sort column.
    const qint32 sortField = FView->SortField();
    const bool grouped = IsGrouped();
    const bool byDate = grouped && IsDateField(sortField);
    FFieldSections.clear();
    if (byDate) {
        const double today = DayOf(TDateTime::Today());
        const double weekStart = DayOf(WeekStartDate(TDateTime::Today()));
        FDateBounds[0] = today;
        FDateBounds[1] = today - 1;
        for (int k = 2; k <= 6; ++k) FDateBounds[size_t(k)] = today - k >= weekStart ? today - k : HUGE_VAL;
        FDateBounds[7] = weekStart - 7;
        FDateBounds[8] = weekStart - 14;
        FDateBounds[9] = weekStart - 21;
        for (int k = 0; k < 4; ++k) FDateBounds[size_t(10 + k)] = DayOf(FirstOfMonth(TDateTime::Today(), k));
    } else if (grouped) {
        QSet<QString> keys;
        for (TDeletedItem* row : FShown) keys.insert(GroupKeyText(*row, sortField).toUpper().trimmed());
        FFieldSections = QStringList(keys.begin(), keys.end());
        FFieldSections.sort();
    }
}

std::vector<TTrashModel::TTop> TTrashForm::GroupRows(const QSet<qint64>& Selected,
                                                     QList<QPair<int, int>>* SelectRows) {
    const qint32 sortField = FView->SortField();
    const bool grouped = IsGrouped();
    const bool byDate = grouped && IsDateField(sortField);
    // The rows under their groups, kind filter applied.
    std::vector<TTrashModel::TTop> tops;
    std::vector<int> groupNodes(size_t(byDate ? TrashDateGroupCount : FFieldSections.size()), -1);
    for (TDeletedItem* row : FShown) {
        if (!FShowTypes.isEmpty() && !FShowTypes.contains(QString::number(FilterKind(row->ItemType)))) continue;
        if (!FModiFilterAfter.IsEmpty() && !FModiFilterBefore.IsEmpty() &&
            !(row->LastChanged >= FModiFilterAfter && row->LastChanged < FModiFilterBefore))
            continue;
        int group = -1;
        if (byDate) {
            const int index = DateGroupIndex(*row, sortField);
            if (groupNodes[size_t(index)] < 0) {
                groupNodes[size_t(index)] = int(tops.size());
                tops.push_back({TrashDateGroupKind + index, nullptr, index, {}});
            }
            group = groupNodes[size_t(index)];
        } else if (grouped) {
            const qsizetype key =
                FFieldSections.indexOf(GroupKeyText(*row, sortField).toUpper().trimmed());
            if (key >= 0) {
                if (groupNodes[size_t(key)] < 0) {
                    groupNodes[size_t(key)] = int(tops.size());
                    tops.push_back({TrashFieldGroupKind, nullptr, int(key), {}});
                }
                group = groupNodes[size_t(key)];
            }
        }
        if (group >= 0) {
            tops[size_t(group)].Children.push_back(row);
            if (SelectRows && Selected.contains(row->idItem))
                *SelectRows << qMakePair(group, int(tops[size_t(group)].Children.size()) - 1);
        } else {
            tops.push_back({0, row, -1, {}});
            if (SelectRows && Selected.contains(row->idItem)) *SelectRows << qMakePair(int(tops.size()) - 1, -1);
        }
    }
    return tops;
}

int TTrashForm::ItemRowCount() const {
    int count = 0;
    for (int r = 0; r < FModel->rowCount(); ++r) {
        const TTrashModel::TTop* top = FModel->Top(r);
        count += top->Kind == 0 ? 1 : int(top->Children.size());
    }
    return count;
}

void TTrashForm::SelectIDs(const QList<qint64>& Ids) {
    QItemSelectionModel* selection = ItemsVT->selectionModel();
    selection->clearSelection();
    bool first = true;
    for (int r = 0; r < FModel->rowCount(); ++r) {
        const QModelIndex top = FModel->index(r, 0);
        const int children = FModel->rowCount(top);
        auto consider = [&](const QModelIndex& index) {
            TDeletedItem* row = FModel->RowOf(index);
            if (!row || !Ids.contains(row->idItem)) return;
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            if (first) selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            first = false;
        };
        consider(top);
        for (int c = 0; c < children; ++c) consider(FModel->index(c, 0, top));
    }
    UpdateActions();
}

QList<TDeletedItem*> TTrashForm::SelectedRows() const {
    QList<TDeletedItem*> rows;
    for (const QModelIndex& index : ItemsVT->selectionModel()->selectedRows())
        if (TDeletedItem* row = FModel->RowOf(index)) rows << row;
    return rows;
}

TDeletedItem* TTrashForm::FocusedRow() const {
    return FModel->RowOf(ItemsVT->currentIndex());
}

void TTrashForm::SetCollapsed(int Row, bool Collapsed) {
    const TTrashModel::TTop* top = FModel->Top(Row);
    if (!top || top->Kind == 0) return;
    const QModelIndex index = FModel->index(Row, 0);
    if (ItemsVT->isExpanded(index) == !Collapsed) return;
    ItemsVT->setExpanded(index, !Collapsed);
}

// ---- Status ---------------------------------------------------------------------

void TTrashForm::UpdateTrashStatus() {
    const int items = ItemRowCount();
    const QString find = FindCB->text();
    if (!find.trimmed().isEmpty()) {
        FindLbl->setVisible(true);
        if (items > 0) {
            FindLbl->setText(Format(GetLangStr(8842), {items}));
            FindLbl->setStyleSheet(QStringLiteral("color: green"));
        } else {
            FindLbl->setText(GetLangStr(8841));
            FindLbl->setStyleSheet(QStringLiteral("color: red"));
        }
    } else {
        FindLbl->setText(QString());
        FindLbl->setVisible(false);
    }
    QPalette palette = FindCB->palette();
    palette.setColor(QPalette::Text, !find.trimmed().isEmpty() && items == 0 ? QColor(Qt::red)
                                                                              : QApplication::palette().color(QPalette::Text));
    FindCB->setPalette(palette);
    FModel->SetEmptyMessage(!find.trimmed().isEmpty() && items == 0 ? Format(GetLangStr(8840), {find.trimmed()})
                                                                     : QString());
    QString text;
    if (Settings::Statusbar::ItemsInViewShow) text = Format(GetLangStr(244), {items});
    const int selected = int(ItemsVT->selectionModel()->selectedRows().size());
    if (Settings::Statusbar::SelectedInViewShow && selected > 1)
        text += QStringLiteral("      ") + GetLangStr(1725) + QStringLiteral(": ") + QString::number(selected);
    FStatusText = text.trimmed();
    setProperty("StatusText", FStatusText);
    if (auto* main = ShellMainWindow(); main && main->ActiveForm() == this)
        if (QLabel* panel = main->StatusPanel(1)) {
            panel->setText(FStatusText);
            main->StatusBar1Resize(nullptr);
        }
}

void TTrashForm::resizeEvent(QResizeEvent* Event) {
    TSyncForm::resizeEvent(Event);
    if (ItemsVT && ItemsVT->viewport()->width() != FLastWidth) {
        FLastWidth = ItemsVT->viewport()->width();
        ApplyViewColumns(ItemsVT, *FView, FLastWidth, nullptr);
    }
}

// ---- Search and filters -----------------------------------------------------------

void TTrashForm::FindCBChange() {
    FindTimer->stop();
    if (FindCB->text().isEmpty())
        RefillList(false, false, false);
    else
        FindTimer->start();
}

void TTrashForm::FindTimerTimer() {
    FindTimer->stop();
    TDatabase* db = MainDatabase();
    if (!isVisible() || !db || !db->Connected()) return;
    RefillList(false, false, false);
}

void TTrashForm::FindFieldClick(int FindField) {
    Settings::Trash::FindField = FindField;
    FindCB->SetGrayText(FindPlaceholder());
    FindTimer->stop();
    if (!FindCB->text().isEmpty()) RefillList(false, false, false);
}

void TTrashForm::FindFieldsPMPopup() {
    const int field = Settings::Trash::FindField;
    const QList<QAction*> items = FindFieldsPM->actions();
    for (qsizetype i = 0; i < items.size() && i < 6; ++i) {
        items[i]->setChecked(field == -int(i));
        items[i]->setText(i == 0 ? GetLangStr(208) : FView->GetFieldName(TrashFindFields[i - 1]));
    }
}

void TTrashForm::RecentMenuPopup() {
    RecentMenu->clear();
    const QStringList recent = UIValues::SearchHistory::TrashFind;
    if (recent.isEmpty()) {
        RecentMenu->addAction(GetLangStr(899))->setEnabled(false);
        return;
    }
    for (qsizetype i = 0; i < recent.size() && i < 15; ++i) {
        const QString text = recent.at(i);
        connect(RecentMenu->addAction(text), &QAction::triggered, this, [this, text] { RecentItemClick(text); });
    }
}

void TTrashForm::RecentItemClick(const QString& Text) {
    FindCB->blockSignals(true);
    FindCB->setText(Text);
    FindCB->blockSignals(false);
    FindTimer->stop();
    UIValues::SearchHistory::AddSearchText(UIValues::SearchHistory::TrashFind, Text);
    FindCB->SetListItems(UIValues::SearchHistory::TrashFind);
    RefillList(false, false, false);
}

QList<int> TTrashForm::OfferedKinds() const {
    QList<int> kinds;
    for (int position = 1; position < ModuleCount; ++position) {
        const int kind = ModuleKind(ModuleOrder[size_t(position)]);
        if (kind >= 0 && !kinds.contains(kind)) kinds << kind;
    }
    return kinds;
}

void TTrashForm::KindMenuPopup() {
    const QList<QAction*> items = KindMenu->actions();
    for (qsizetype i = 0; i + 2 < items.size(); ++i) KindMenu->removeAction(items[i]), delete items[i];
    QAction* before = KindMenu->actions().value(0);
    const QList<int> kinds = OfferedKinds();
    for (int kind : kinds) {
        auto* a = new QAction(GetLangStrItem(2409, KindCaptionItem(kind)), KindMenu);
        a->setCheckable(true);
        a->setChecked(FShowTypes.isEmpty() || FShowTypes.contains(QString::number(kind)));
        SetMenuItemData(a, TMenuItemData{kind, -1, kind, nullptr, mdDefault});
        connect(a, &QAction::triggered, this, [this, kind, a] { KindItemClick(kind, !a->isChecked()); });
        KindMenu->insertAction(before, a);
    }
    FTypesCount = int(kinds.size());
}

void TTrashForm::KindItemClick(int Kind, bool Checked) {
    const QString k = QString::number(Kind);
    if (Checked) {
        if (FShowTypes.size() == 1) return;
        if (FShowTypes.isEmpty()) {
            for (int other : OfferedKinds())
                if (other != Kind) FShowTypes << QString::number(other);
        } else {
            FShowTypes.removeAll(k);
        }
    } else {
        if (!FShowTypes.contains(k)) FShowTypes << k;
        bool all = true;
        for (int offered : OfferedKinds())
            if (!FShowTypes.contains(QString::number(offered))) all = false;
        if (all) FShowTypes.clear();
    }
    RefillList(true, false, false);
}

void TTrashForm::ChooseKindsClick() {
    KindMenuPopup();
    QStringList filter = FShowTypes;
    if (!SelectItemKinds(FView->DB(), KindMenu, filter)) return;
    FShowTypes = filter;
    FShowTypes.removeDuplicates();
    RefillList(true, false, false);
}

int TTrashForm::CheckedModiPreset() const {
    if (FModiFilterAfter.IsEmpty() && FModiFilterBefore.IsEmpty()) return -1;
    for (int preset = 1; preset <= 5; ++preset) {
        const auto [after, before] = PresetBounds(preset);
        if (after == FModiFilterAfter && before == FModiFilterBefore) return preset;
    }
    return 0;
}

void TTrashForm::ModiMenuPopup() {
    int year = 0, m = 0, d = 0;
    TDateTime::Today().DecodeDate(year, m, d);
    const QList<QAction*> items = ModiMenu->actions();
    if (items.size() < 6) return;
    items[3]->setText(Format(GetLangStr(752), {QString::number(year)}));
    items[4]->setText(Format(GetLangStr(753), {QString::number(year - 1)}));
    const int checked = CheckedModiPreset();
    for (int i = 0; i < 6; ++i) items[i]->setChecked(i < 5 ? checked == i + 1 : checked == 0);
}

void TTrashForm::ModiFilterClick(int Preset) {
    if (Preset >= 1 && Preset <= 5) {
        if (CheckedModiPreset() == Preset) {
            FModiFilterAfter = FModiFilterBefore = TDateTime();
        } else {
            const auto [after, before] = PresetBounds(Preset);
            FModiFilterAfter = after;
            FModiFilterBefore = before;
        }
    } else {
        TDateTime after = FModiFilterAfter, before = FModiFilterBefore;
        if (after.IsEmpty() || before.IsEmpty()) {
            after = TDateTime::Today();
            before = after + 1;
        }
        if (!SelectDateRange(after, before)) return;
        // A range that ends before it starts is no filter.
        if (after > before) return;
        FModiFilterAfter = after;
        FModiFilterBefore = before;
    }
    RefillList(true, false, false);
}

void TTrashForm::ClearFilterClick() {
    FShowTypes.clear();
    FModiFilterAfter = FModiFilterBefore = TDateTime();
    RefillList(true, false, false);
}

void TTrashForm::HeaderClicked(int Column) {
    ApplyHeaderClick(ItemsVT, *FView, Column, QApplication::keyboardModifiers() & Qt::ShiftModifier
                                                  ? Qt::ControlModifier
                                                  : Qt::NoModifier,
                     false);
    SetHeaderSort(ItemsVT->header(), *FView);
    if (IsGrouped() || Settings::Trash::InGroups)
        RefillList(true, true, false);
    else
        RefillList(false, true, false);
}

// ---- Registration ---------------------------------------------------------------

void ResetTrashUndoStack() {
    TrashUndoStack().reset();
}

void InstallTrashModule() {
    static bool installed = false;
    RegisterModuleForm(vmTrash, [](QWidget* Parent) -> TSyncForm* { return new TTrashForm(Parent); });
    if (installed) return;
    installed = true;
    TDBEvents::RegisterEvent(dbeStopThreads, &ResetTrashUndoStack);
}
