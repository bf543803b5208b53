// The result columns of the global search: which view gives them (the
// all-modules view or the chosen module's global-search layout), the header
// built from it, the cell texts and captions by result field id, the column
// dialog of the all-modules view and the order of the rows.

#include "modules/search/GlobalSearchFrm.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "modules/search/GlobalSearchDelegate.h"
#include "modules/search/GlobalSearchMail.h"
#include "modules/search/GlobalSearchResults.h"

#include "core/db/schema/Database.h"
#include "core/items/BaseTask.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/VexaItem.h"
#include "core/items/View.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/utils/Colors.h"
#include "core/utils/ShellServices.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include <QTabWidget>
#include "core/utils/DateTextFunctions.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/CustomizeDlg.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// The role of the column id in the column dialog's lists.
constexpr int ColumnIDRole = Qt::UserRole + 1;

bool ResultOneOf(int Value, std::initializer_list<int> Values) {
    return std::find(Values.begin(), Values.end(), Value) != Values.end();
}

// Ids 1001 to 1010 are the columns shared by the item kinds. The column dialog hides these when
// they are taken out, while module columns are deleted from the view.
bool IsCommonResultColumn(int FieldID) {
    return FieldID >= 1001 && FieldID <= 1010;
}

// A stored path "a\b\" shown as "a > b".
QString ResultShownPath(QString Path) {
    while (Path.endsWith(u'\\')) Path.chop(1);
    // The trailing backslashes are cut first, so that a path ending in one does not end in a
    // dangling " > ".
    return Path.replace(u'\\', QStringLiteral(" > "));
}

// A zero date means no date and gives an empty cell.
QString ResultDateText(TDateTime Value) {
    return double(Value) == 0 ? QString() : DateTimeToStr(Value);
}

// The kind is worked out from the item id alone, so it can be had before the item is cast to its
// own class.
int ResultKindOf(const TVexaItem& Item) {
    return ItemTypeOfID(Item.idItem());
}

} // namespace

// Starting width for a column that the dialog adds to the all-modules view. The tests run from the
// top and the first match wins; an id named nowhere gets 100.
int TGlobalSearchFrm::ResultColumnWidth(int FieldID) {
    if (ResultOneOf(FieldID, {1001, 1006, 2191, 2192, 2302, 2310, 2316, 2317, 2402, 2410, 2416, 2417, 2418, 2801, 2803,
                        2812, 2991}))
        return 28;
    if (ResultOneOf(FieldID, {1002, 2804, 2805})) return 200;
    if (FieldID == 1004 || (FieldID >= 2101 && FieldID <= 2114) || (FieldID >= 2121 && FieldID <= 2132) ||
        ResultOneOf(FieldID, {2190, 2902, 2903, 2905, 2990}))
        return 120;
    if (ResultOneOf(FieldID, {2193, 2194, 2304, 2305, 2312, 2315, 2404, 2405, 2412, 2415, 2807, 2808, 2811})) return 110;
    if (FieldID == 1005) return 90;
    if (FieldID == 2115) return 80;
    if (ResultOneOf(FieldID, {2307, 2407})) return 70;
    if (FieldID == 2419) return 60;
    if (FieldID == 2809) return 48;
    return 100;
}

// Gives the header image of a column, or -1 when it has a text caption. The table holds both the
// module views' own ids (302) and the result ids (2302 and 2402), because BuildResultColumns asks
// with the id stored in the view, not with the one from ColumnFieldID.
int TGlobalSearchFrm::ColumnImage(int FieldID) {
    static const std::pair<int, int> Images[] = {
        {91, 1},    {92, 0},    {201, 4},   {202, 5},   {209, 0},   {210, 1},   {216, 14},  {217, 6},   {302, 5},
        {309, 0},   {310, 1},   {316, 14},  {317, 6},   {401, 4},   {701, 5},   {702, 0},   {703, 31},  {712, 32},
        {891, 1},   {892, 0},   {1001, 4},  {1006, 0},  {2191, 1},  {2302, 5},  {2310, 1},  {2316, 14}, {2317, 6},
        {2402, 5},  {2410, 1},  {2416, 14}, {2417, 6},  {2801, 5},  {2803, 31}, {2812, 32}, {2991, 1}};
    for (const auto& [ID, Image] : Images)
        if (ID == FieldID) return Image;
    return -1;
}

// Takes an id with the 2100 offset already removed: column 2192 is contact field 92, and column
// 12150 is contact field 10050 from the upper range.
bool TGlobalSearchFrm::IsContactFieldID(int FieldID) {
    return (FieldID >= 0 && FieldID <= 99) || (FieldID >= 10000 && FieldID < 20000);
}

// Column 2402 less 2100 is 302, so the 24xx columns land in this range. The 23xx event columns
// land on 2xx and stay outside it.
bool TGlobalSearchFrm::IsToDoFieldID(int FieldID) {
    return FieldID >= 300 && FieldID <= 399;
}

bool TGlobalSearchFrm::IsPassFieldID(int FieldID) {
    return FieldID >= 800 && FieldID <= 899;
}

// --- The view in use and its header -----------------------------------------------

void TGlobalSearchFrm::PrepareResultView() {
    // CreateResultViews makes all the views together or none, so this one check also covers the
    // module views.
    if (!FSearchView) return;
    switch (SelectedModule()) {
    case smEvents: FView = FTasksView.get(); break;
    case smToDos: FView = FToDosView.get(); break;
    case smNotes: FView = FNotesView.get(); break;
    case smContacts: FView = FContactView.get(); break;
    case smPasswords: FView = FPassView.get(); break;
    // The mail part gives no view of its own here: its results show in
    // the all-modules columns.
    default: FView = FSearchView.get(); break;
    }
    TFieldList& Fields = FView->Fields();
    // A view without column 1001 gets it at the front, and later calls then find it and add no
    // second one. The event view is left out because ColumnFieldID already turns its own field 201
    // into 1001.
    if (FView != FTasksView.get() && Fields.IndexOfField(1001) < 0) {
        TField* F = Fields.InsertNew(0);
        F->SetidField(1001);
        F->SetWidth(28);
        F->SetVisible(true);
    }
    // The name is set on each call, so a column that came with the stored layout gets the current
    // caption as well as one just inserted.
    if (TField* F = Fields.FindField(1001)) F->SetName(GetLangStr(2800));
    BuildResultColumns();
}

// Rebuilds the result list's columns from FView. Header sections and view fields share the same
// index, and the other methods here rely on that, so this must run after any change of FView or of
// the number or order of its fields.
void TGlobalSearchFrm::BuildResultColumns() {
    if (!FView) return;
    QHeaderView* Header = ResultVT->header();
    Header->setUpdatesEnabled(false);
    TFieldList& Fields = FView->Fields();
    QStringList Captions;
    for (qsizetype i = 0; i < Fields.Count(); ++i) {
        TField* F = Fields.Get(i);
        // A column with a header image gets an empty caption; its name is still reachable through
        // the header hint.
        if (ColumnImage(F->idField()) >= 0)
            Captions << QString();
        else if (FView == FSearchView.get())
            Captions << ResultFieldName(F->idField());
        else
            Captions << F->Name().toUpper();
    }
    // The column number is turned into a field id when a text is asked for, not now. The texts
    // therefore follow whichever view FView points to at that moment, and the header must be built
    // from the same view.
    FResults->SetColumns(int(Fields.Count()), [this](TVexaItem& Item, int Column) {
        return ResultCellText(Item, ColumnFieldID(Column));
    });
    // Finds the first column that maps to 1001, which for events is their field 201. KindColumn
    // stays -1 if there is none.
    int KindColumn = -1;
    for (int i = 0; i < int(Fields.Count()) && KindColumn < 0; ++i)
        if (ColumnFieldID(i) == 1001) KindColumn = i;
    FResults->SetKindColumn(KindColumn);
    QStringList Hints;
    for (int i = 0; i < int(Fields.Count()); ++i) Hints << ColumnHint(i);
    FResults->SetHeaderHints(Hints);
    FResults->SetHeaders(Captions);
    FResults->SetCompare([this](TVexaItem& A, TVexaItem& B) { return ResultVTCompareNodes(A, B); });
    for (qsizetype i = 0; i < Fields.Count(); ++i) {
        TField* F = Fields.Get(i);
        const int Section = int(i);
        Header->setSectionHidden(Section, !F->Visible());
        // A width of zero or less is taken as not set and leaves the section at its current size.
        if (F->Width() > 0) Header->resizeSection(Section, F->Width());
    }
    SetHeaderSort(Header, *FView);
    Header->setUpdatesEnabled(true);
}

// The field's name takes the place of "%s" in the language text. A column outside the view gives
// an empty hint.
QString TGlobalSearchFrm::ColumnHint(int Column) const {
    if (!FView || Column < 0 || Column >= FView->Fields().Count()) return QString();
    return GetLangStr(2320).replace(QStringLiteral("%s"), FView->Fields().Get(Column)->Name());
}

void TGlobalSearchFrm::SaveResultColumns() {
    // The header is written back only while it has as many sections as the view has fields. With
    // differing counts it was not built from this view's present fields, and the widths would go
    // to the wrong ones.
    if (FView && FView->Fields().Count() == ResultVT->header()->count()) SaveColumnsToView(ResultVT->header(), *FView);
}

// Translates a column of the current view into a result field id, the numbering that
// ResultCellText and ResultPrintText work with. An out-of-range column gives 0.
int TGlobalSearchFrm::ColumnFieldID(int Column) const {
    if (!FView || Column < 0 || Column >= FView->Fields().Count()) return 0;
    const int ID = FView->Fields().Get(Column)->idField();
    // Ids from 1001 to 1099 are already result ids, such as the kind column that PrepareResultView
    // inserts into a module view, and must not be shifted again.
    if (ID >= 1001 && ID <= 1099) return ID;
    // Fields with a common counterpart are looked up in the pairs, and the rest are moved by the
    // offset. In the event view 203 becomes 1005, while 202 is not in the pairs and becomes 2302.
    const auto Map = [ID](std::initializer_list<std::pair<int, int>> Common, int Others) {
        for (const auto& [From, To] : Common)
            if (From == ID) return To;
        return ID + Others;
    };
    if (FView == FSearchView.get()) return ID;
    if (FView == static_cast<const TView*>(FTasksView.get()))
        return Map({{201, 1001}, {203, 1005}, {206, 1002}, {209, 1006}, {213, 1003}, {214, 1008}, {218, 1010}}, 2100);
    if (FView == static_cast<const TView*>(FToDosView.get()))
        return Map({{303, 1005}, {306, 1002}, {309, 1006}, {313, 1003}, {314, 1008}, {320, 1010}}, 2100);
    // Note fields outside the pairs keep their own id, as the offset is 0 here.
    if (FView == static_cast<const TView*>(FNotesView.get()))
        return Map({{506, 1002}, {511, 1004}, {513, 1003}, {514, 1008}, {520, 1010}}, 0);
    if (FView == static_cast<const TView*>(FContactView.get()))
        return Map({{92, 1006}, {93, 1003}, {94, 1008}, {95, 1010}}, 2100);
    if (FView == static_cast<const TView*>(FPassView.get()))
        return Map({{801, 1002}, {892, 1006}, {893, 1003}, {894, 1008}, {895, 1010}}, 2100);
    return ID + 2100;
}

QString TGlobalSearchFrm::ResultFieldName(int FieldID) {
    if (FieldID >= 1000 && FieldID <= 1098) return TSearchView::GetName(FieldID);
    // The ids ending in 99 are handled apart from the views' fields, which is why the ranges below
    // stop at 98.
    if (ResultOneOf(FieldID, {1099, 2199, 2399, 2499, 2999})) return GetLangStr(123);
    // These two must be tested before the ranges: 2813 lies inside 2800 to 2898 and would
    // otherwise be named by the mail part.
    if (FieldID == 2610 || FieldID == 2813) return GetLangStr(225);
    if (FieldID == 2699) return GetLangStr(8552);
    if (FieldID == 2899) return GetLangStr(6010);
    const int ID = FieldID - 2100;
    if (FieldID >= 2100 && FieldID <= 2198) return FContactView ? FContactView->GetFieldName(ID) : QString();
    if (FieldID >= 2300 && FieldID <= 2398) return FTasksView ? FTasksView->GetFieldName(ID) : QString();
    if (FieldID >= 2400 && FieldID <= 2498) return FToDosView ? FToDosView->GetFieldName(ID) : QString();
    if (FieldID >= 2800 && FieldID <= 2898) return GlobalSearchMail() ? GlobalSearchMail()->MessageFieldName(ID) : QString();
    if (FieldID >= 2900 && FieldID <= 2998) return FPassView ? FPassView->GetFieldName(ID) : QString();
    // Ids outside the ranges above end up here, such as 12150 for contact field 10050. The to-do
    // view is asked next whether it holds the field, and the password view names whatever is left,
    // so the order of these tests matters.
    if (IsContactFieldID(ID) && FContactView) return FContactView->GetFieldName(ID);
    if (FToDosView && (IsToDoFieldID(ID) || FToDosView->Fields().FindField(ID))) return FToDosView->GetFieldName(ID);
    if (FPassView) return FPassView->GetFieldName(ID);
    return QString();
}

// --- Cell texts -------------------------------------------------------------------

QString TGlobalSearchFrm::ResultCellText(TVexaItem& Item, int FieldID) {
    // The casts below are unchecked, so each one depends on Kind. A new column must test the kind
    // before it casts the item, since a row of the all-modules list can be of any kind.
    const int Kind = ResultKindOf(Item);
    const bool Contact = Kind == itContact || Kind == itContGroup;
    const int ID = FieldID - 2100;
    switch (FieldID) {
    case 1002:
        // A contact or group with a blank subject shows its short text, so that the row does not
        // look empty.
        if (Contact && Item.Subject().trimmed().isEmpty()) return Item.GetShortText();
        return Kind == itMessage ? MessageSubject(Item) : Item.Subject();
    case 1003: return ResultDateText(Item.Created());
    case 1008: return ResultDateText(Item.LastChanged());
    case 1004:
        switch (Kind) {
        case itContact: return static_cast<TContact&>(Item).GetGroupNames();
        case itContGroup: return Item.GetParent() ? Item.GetParent()->Subject() : QString();
        case itNote:
        case itToDo: {
            // The tree or list by name, then the path inside it; empty while
            // that container is not loaded.
            const bool Note = Kind == itNote;
            TVexaItemList* Containers = Note ? static_cast<TVexaItemList*>(FNoteTrees.get())
                                             : static_cast<TVexaItemList*>(FToDoListsList.get());
            const qint64 idContainer =
                Note ? static_cast<TNote&>(Item).idTree() : static_cast<TToDo&>(Item).idList();
            // A container list that is not there is treated like one that lacks the container, and
            // the cell stays empty.
            TVexaItem* Container = Containers ? Containers->FindItem(idContainer) : nullptr;
            if (!Container) return QString();
            return ResultShownPath(static_cast<TTreeInfo*>(Container)->GetName() + Item.GetPath());
        }
        case itMessage: {
            QString Place = GlobalSearchMail() ? GlobalSearchMail()->MessageLocation(Item) : QString();
            return ResultShownPath(Place.remove(QStringLiteral("[gmail]"), Qt::CaseInsensitive));
        }
        default: return QString();
        }
    case 1005:
        if (Kind == itTask || Kind == itToDo) {
            TCategory& C = static_cast<TBaseTask&>(Item).Category();
            // Only a category id above zero counts as a chosen category.
            return C.idCategory() > 0 ? C.GetName() : QString();
        }
        return QString();
    case 1010: return Item.GetTags();
    case 2199: return Contact ? MakeSnippet(static_cast<TContact&>(Item).GetNotesHTML()) : QString();
    case 2399: return Kind == itTask ? MakeSnippet(static_cast<TBaseTask&>(Item).TextHTML()) : QString();
    case 2499: return Kind == itToDo ? MakeSnippet(static_cast<TBaseTask&>(Item).TextHTML()) : QString();
    case 2899: return Kind == itMessage ? MakeSnippet(MessageBodyText(Item)) : QString();
    case 2999: return Kind == itPassEntry ? MakeSnippet(static_cast<TPassEntry&>(Item).GetNotesHTML()) : QString();
    case 2610: return Kind == itNote ? Item.GetTags() : QString();
    case 2699: return Kind == itNote ? GetItemSnippet(Item) : QString();
    default: break;
    }
    QString Text;
    // Each range of a hundred belongs to one module. A row of another kind leaves Text empty, so
    // in the all-modules list an event column is blank for a note.
    if (FieldID >= 2100 && FieldID <= 2198) {
        if (Contact && FContactView) Text = FContactView->GetFieldText(Item, ID, false);
    } else if (FieldID >= 2300 && FieldID <= 2398) {
        if (Kind == itTask && FTasksView) Text = FTasksView->GetFieldText(Item, ID, false);
    } else if (FieldID >= 2400 && FieldID <= 2498) {
        if (Kind == itToDo && FToDosView) Text = FToDosView->GetFieldText(Item, ID, false);
    } else if (FieldID >= 2800 && FieldID <= 2898) {
        if (Kind == itMessage && GlobalSearchMail()) Text = GlobalSearchMail()->MessageFieldText(Item, ID);
    } else if (FieldID >= 2900 && FieldID <= 2998) {
        if (Kind == itPassEntry && FPassView) {
            // Text holds the real value until the mask replaces it. An empty field stays empty, so
            // the stars also tell that something is stored.
            Text = FPassView->GetFieldText(Item, ID, false);
            // The user name and the password never show in the list.
            if ((ID == 803 || ID == 804) && !Text.isEmpty()) Text = QStringLiteral("********");
        }
        // Password columns return here even when empty and do not go on to the fallbacks below.
        return Text;
    } else if (FieldID >= 1000 && FieldID <= 1099) {
        // Common ids without a case above, such as 1001 and 1006, have no text; ResultPrintText
        // gives images for these two.
        return QString();
    }
    if (!Text.isEmpty()) return Text;
    // A module view's own column shown in its module's list.
    if (Contact && IsContactFieldID(ID) && FContactView) return FContactView->GetFieldText(Item, ID, false);
    // The to-dos' and password entries' own fields (their views' columns above 3100) too.
    if (Kind == itToDo && FToDosView && (IsToDoFieldID(ID) || FToDosView->Fields().FindField(ID)))
        return FToDosView->GetFieldText(Item, ID, false);
    if (Kind == itPassEntry && FPassView && (IsPassFieldID(ID) || FPassView->Fields().FindField(ID))) {
        Text = FPassView->GetFieldText(Item, ID, false);
        // This is a second route to the same two fields, so it needs the same mask as the 29xx
        // branch; a change to one must be made in both.
        if ((ID == 803 || ID == 804) && !Text.isEmpty()) Text = QStringLiteral("********");
        return Text;
    }
    return QString();
}

// --- Sorting ----------------------------------------------------------------------

int TGlobalSearchFrm::ResultVTCompareNodes(TVexaItem& A, TVexaItem& B) {
    // The order handed to the result list. A negative result puts A first, and 0 means the rows
    // tie.
    if (!FView) return 0;
    if (FView != FSearchView.get()) {
        // The module's own order; rows of another kind (none here) tie.
        if (ResultKindOf(A) != ResultKindOf(B)) return 0;
        if (FView->SortFields().isEmpty()) return 0;
        return FView->CompareItem(&A, &B);
    }
    // The sort fields are signed ids, negative for descending, and a later one counts only when
    // the earlier ones tie. A text that is no number becomes 0, which CompareModuleColumn treats
    // as a tie.
    for (const QString& S : FView->SortFields()) {
        const int F = S.toInt();
        const int M = std::abs(F);
        int R = 0;
        // The location is put together in ResultCellText, so it is compared by the text shown and
        // the sign is applied here.
        if (M == 1004)
            R = CompareTextNatural(ResultCellText(A, 1004), ResultCellText(B, 1004)) * (F < 0 ? -1 : 1);
        else if (M >= 1000 && M <= 1099)
            return FSearchView->CompareItem(&A, &B);
        else
            R = CompareModuleColumn(A, B, F);
        if (R != 0) return R;
    }
    return 0;
}

// Compares two rows of the all-modules list by one module's column. The id picks the kind of item
// the column belongs to and, where there is one, the view that can compare it.
int TGlobalSearchFrm::CompareModuleColumn(TVexaItem& A, TVexaItem& B, int SignedField) {
    const int M = std::abs(SignedField);
    const int ID = M - 2100;
    const int KA = ResultKindOf(A), KB = ResultKindOf(B);
    const auto IsContact = [](int K) { return K == itContact || K == itContGroup; };
    std::function<bool(int)> OfKind;
    TView* View = nullptr;
    if (IsContactFieldID(ID)) {
        OfKind = IsContact;
        View = FContactView.get();
    } else if (M >= 2300 && M <= 2399) {
        OfKind = [](int K) { return K == itTask; };
        View = FTasksView.get();
    } else if (IsToDoFieldID(ID)) {
        OfKind = [](int K) { return K == itToDo; };
        View = FToDosView.get();
    } else if (M >= 2600 && M <= 2699) {
        // Notes set no View, so of the 26xx columns just 2699 and 2610 are compared, by their cell
        // text; another one ties.
        OfKind = [](int K) { return K == itNote; };
    } else if (M >= 2800 && M <= 2899) {
        OfKind = [](int K) { return K == itMessage; };
    } else if (IsPassFieldID(ID)) {
        OfKind = [](int K) { return K == itPassEntry; };
        View = FPassView.get();
    } else {
        // A column that belongs to no kind listed above does not affect the order.
        return 0;
    }
    const bool InA = OfKind(KA), InB = OfKind(KB);
    // The rows of the column's kind come first in both directions.
    if (InA != InB) return InA ? -1 : 1;
    // Neither row has a value in this column, so the next sort field decides.
    if (!InA) return 0;
    int R = 0;
    // Snippets, note tags and mail columns have no view to compare them, so the shown texts are
    // compared.
    if (M == 2699 || M == 2610 || M == 2899 || (M >= 2800 && !View)) {
        R = CompareTextNatural(ResultCellText(A, M), ResultCellText(B, M));
    } else if (View) {
        // The module view's sort order is borrowed for one comparison: it is set to this single
        // field and then put back. Without the restore, sorting here would change the order that
        // the module's own result list uses.
        const QStringList Kept = View->SortFields();
        View->SetSortField(ID);
        R = View->CompareItem(&A, &B);
        View->SetSortFields(Kept);
    }
    // The view was given the positive ID, so the descending direction is applied only here.
    return SignedField < 0 ? -R : R;
}

// --- The header menu and the column dialog ----------------------------------------

void TGlobalSearchFrm::ResFieldsPMPopup() {
    // The menu is rebuilt each time it opens, because its entries carry field positions that
    // change with the view and with the column dialog.
    ResFieldsPM->clear();
    if (!FView) return;
    TFieldList& Fields = FView->Fields();
    for (qsizetype i = 0; i < Fields.Count(); ++i) {
        TField* F = Fields.Get(i);
        QString Caption = F->Name();
        // A field stored without a name gets the caption of its result id.
        if (Caption.isEmpty()) Caption = ResultFieldName(ColumnFieldID(int(i)));
        QAction* A = ResFieldsPM->addAction(Caption);
        A->setCheckable(true);
        A->setChecked(F->Visible());
        A->setData(int(i));
        connect(A, &QAction::triggered, this, [this, i] { ToggleResultColumn(int(i)); });
    }
    ResFieldsPM->addSeparator();
    ResFieldsPM->addAction(GetLangStr(223), this, [this] { CustomizeResultColumns(); });
}

void TGlobalSearchFrm::ToggleResultColumn(int FieldIndex) {
    if (!FView || FieldIndex < 0 || FieldIndex >= FView->Fields().Count()) return;
    TField* F = FView->Fields().Get(FieldIndex);
    F->SetVisible(!F->Visible());
    // The header is changed before SaveResultColumns runs, so that field and header agree on the
    // visibility when the columns are written to the view.
    ResultVT->header()->setSectionHidden(FieldIndex, !F->Visible());
    SaveResultColumns();
    FView->Store();
}

void TGlobalSearchFrm::CustomizeExcludeClick() {
    if (!FCustDlg) return;
    // The dialog does its own removal first; the refill then compares against the rows that are
    // left and offers a removed column only under the module it belongs to.
    FCustDlg->ExcludeBtnClick();
    FillAvailableColumns();
}

void TGlobalSearchFrm::CustomizeResultColumns() {
    if (!FView) return;
    // A module's own layout uses the general column dialog. The header is saved first so that the
    // dialog starts from the current columns, and after a change PrepareResultView puts the kind
    // column back if it was taken out.
    if (FView != FSearchView.get()) {
        SaveResultColumns();
        if (CustomizeColumns(this, FView->Fields(), FView, false)) PrepareResultView();
        return;
    }
    auto Dialog = std::make_unique<TCustomizeDialog>(this);
    // FCustDlg only borrows the dialog, so that the click handlers can reach it. ResetDlg is
    // declared after Dialog and so is destroyed first, which clears the pointer on each way out
    // before the dialog goes.
    FCustDlg = Dialog.get();
    struct TReset {
        TCustomizeDialog*& Dlg;
        ~TReset() { Dlg = nullptr; }
    } ResetDlg{FCustDlg};
    Dialog->OnReset = [this] { ResetColumnsClick(); };
    // The button's existing connections go first; otherwise they would run in addition to
    // CustomizeExcludeClick.
    disconnect(Dialog->ExcludeBtn, &QPushButton::clicked, nullptr, nullptr);
    connect(Dialog->ExcludeBtn, &QPushButton::clicked, this, [this] { CustomizeExcludeClick(); });
    Dialog->resize(Dialog->width(), Dialog->height() + 40);
    auto* ModuleLbl = new QLabel(GetLangStr(8524), Dialog.get());
    ModuleLbl->move(12, 10);
    auto* ModuleCB = new QComboBox(Dialog.get());
    ModuleCB->setObjectName(QStringLiteral("ModuleCB"));
    ModuleCB->setGeometry(12, 26, 200, ModuleCB->sizeHint().height());
    int N = 0;
    // The data values 0 to 6 are the case numbers in FillAvailableColumns, so the order of these
    // texts must match that switch.
    for (int Text : {8528, 8529, 8530, 8531, 8534, 8535, 8536}) ModuleCB->addItem(GetLangStr(Text), N++);
    ModuleCB->setCurrentIndex(0);
    connect(ModuleCB, &QComboBox::currentIndexChanged, this, [this] { FillAvailableColumns(); });
    // Everything else in the dialog moves down under the module choice.
    for (QWidget* W : Dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (W != ModuleLbl && W != ModuleCB) W->move(W->x(), W->y() + 40);

    SaveResultColumns();
    FSearchView->Load(0);
    Dialog->EnabledFieldsLB->clear();
    TFieldList& Fields = FSearchView->Fields();
    for (qsizetype i = 0; i < Fields.Count(); ++i) {
        TField* F = Fields.Get(i);
        // A common column that is not in use stays in the view as hidden, so it must not be listed
        // as shown.
        if (!F->Visible() && IsCommonResultColumn(F->idField())) continue;
        auto* Row = new QListWidgetItem(ResultFieldName(F->idField()), Dialog->EnabledFieldsLB);
        Row->setData(ColumnIDRole, F->idField());
    }
    FillAvailableColumns();
    FToReset = false;
    // Up to here the edits live in the dialog's lists alone, so leaving without OK drops them, a
    // reset included.
    if (Dialog->ShowParentModal() != mrOk) return;

    if (FToReset) {
        // The user's own layout only (through the per-user view), never the
        // defaults or another user's.
        Fields.Reset();
    }
    const std::vector<qint32> Shown = TCustomizeDialog::RowIDs(Dialog->EnabledFieldsLB);
    const auto IsShown = [&Shown](qint32 ID) { return std::find(Shown.begin(), Shown.end(), ID) != Shown.end(); };
    // Runs from the end because deleting a field moves the later ones down.
    for (qsizetype i = Fields.Count() - 1; i >= 0; --i) {
        TField* F = Fields.Get(i);
        if (IsShown(F->idField())) continue;
        if (IsCommonResultColumn(F->idField()))
            F->SetVisible(false);
        else
            Fields.DeleteField(i);
    }
    // Puts the fields in the order of the dialog's list. With fields 1001, 1002, 1003 and the list
    // 1003, 1001, the first pass moves 1003 to the front and the second finds 1001 already at
    // position 1. The hidden 1002 ends up behind them.
    for (size_t p = 0; p < Shown.size(); ++p) {
        const qsizetype At = Fields.IndexOfField(Shown[p]);
        if (At < 0) {
            TField* F = Fields.InsertNew(std::min(qsizetype(p), Fields.Count()));
            F->SetidField(Shown[p]);
            F->SetVisible(true);
            F->SetWidth(ResultColumnWidth(Shown[p]));
        } else {
            if (IsCommonResultColumn(Shown[p])) Fields.Get(At)->SetVisible(true);
            Fields.Move(At, std::min(qsizetype(p), Fields.Count() - 1));
        }
    }
    // Each field's index is set to its new position before Store, so that the saved layout carries
    // the new order.
    for (qsizetype i = 0; i < Fields.Count(); ++i) Fields.Get(i)->SetIndex(qint32(i));
    FSearchView->Store();
    PrepareResultView();
}

// Fills the list of columns that can be added for the chosen module. It runs when the dialog
// opens, when the module changes, and after an exclusion or a reset.
void TGlobalSearchFrm::FillAvailableColumns() {
    if (!FCustDlg) return;
    auto* ModuleCB = FCustDlg->findChild<QComboBox*>(QStringLiteral("ModuleCB"));
    const int Module = ModuleCB ? ModuleCB->currentData().toInt() : 0;
    QListWidget* Available = FCustDlg->DisabledFieldsLB;
    Available->clear();
    const std::vector<qint32> Shown = TCustomizeDialog::RowIDs(FCustDlg->EnabledFieldsLB);
    const auto Add = [&](int ID, const QString& Caption) {
        // Columns already shown are not offered again, so no column can be added twice.
        if (std::find(Shown.begin(), Shown.end(), ID) != Shown.end()) return;
        auto* Row = new QListWidgetItem(Caption, Available);
        Row->setData(ColumnIDRole, ID);
    };
    const auto AddView = [&](TView* View, std::initializer_list<int> Excluded) {
        if (!View) return;
        for (qsizetype i = 0; i < View->Fields().Count(); ++i) {
            const int ID = View->Fields().Get(i)->idField();
            // Common ids are skipped because the 2100 offset is for the module's own fields. The
            // kind column added by PrepareResultView would otherwise turn up as 3101.
            if (ResultOneOf(ID, Excluded) || (ID >= 1000 && ID <= 1099)) continue;
            Add(ID + 2100, View->GetFieldName(ID));
        }
    };
    switch (Module) {
    case 0:
        for (int ID : {1001, 1002, 1003, 1004, 1005, 1006, 1008, 1010}) Add(ID, TSearchView::GetName(ID));
        break;
    // The excluded event fields are those offered as common columns under module 0, such as 203,
    // which ColumnFieldID maps to 1005.
    case 1: AddView(FTasksView.get(), {201, 203, 206, 209, 213, 214}); break;
    case 2: AddView(FToDosView.get(), {301, 303, 306, 309, 313, 314}); break;
    case 3:
        Add(2699, GetLangStr(8552));
        Add(2610, GetLangStr(225));
        break;
    case 4: AddView(FContactView.get(), {92, 93, 94}); break;
    case 5:
        if (TGlobalSearchMail* Mail = GlobalSearchMail())
            for (qint32 ID : Mail->MessageViewFields())
                if (!ResultOneOf(ID, {702, 706, 710, 713})) Add(ID + 2100, Mail->MessageFieldName(ID));
        break;
    // Field 804 is not offered at all, while 803 can be added and shows masked.
    case 6: AddView(FPassView.get(), {801, 804, 892, 893, 894, 899}); break;
    default: break;
    }
    FCustDlg->UpdateButtons();
}

void TGlobalSearchFrm::ResetColumnsClick() {
    if (!FCustDlg) return;
    FCustDlg->EnabledFieldsLB->clear();
    // The default columns go into the dialog's list only. FToReset makes CustomizeResultColumns
    // reset the stored fields too, once the dialog is closed with OK.
    for (int ID : {1001, 1002, 1003, 1004, 1005}) {
        auto* Row = new QListWidgetItem(ResultFieldName(ID), FCustDlg->EnabledFieldsLB);
        Row->setData(ColumnIDRole, ID);
    }
    FillAvailableColumns();
    FToReset = true;
}

void TGlobalSearchFrm::CreateResultViews() {
    TDatabase* DB = MainDatabase();
    // Without a database no view exists, and PrepareResultView and BuildResultColumns then return
    // early.
    if (!DB) return;
    FSearchView = std::make_unique<TSearchView>(*DB);
    FSearchView->Load(0);
    FTasksView = std::make_unique<TTaskView>(*DB);
    FTasksView->Load(-10);
    FToDosView = std::make_unique<TToDoView>(*DB, 3);
    FToDosView->Load(-10);
    FNotesView = std::make_unique<TNoteView>(*DB, false, false);
    FNotesView->Load(-10);
    FContactView = std::make_unique<TContactView>(*DB, false, false);
    FContactView->Load(-10);
    FPassView = std::make_unique<TPassEntryView>(*DB);
    FPassView->Load(-10);
}

// --- The item hint and printing one item ---------------------------------------------

QString TGlobalSearchFrm::ResultHintText(TVexaItem& Item) {
    // Password entries are tested first, so that neither of the full-text calls below is reached
    // for them.
    if (ResultKindOf(Item) == itPassEntry) return GetVisiblePassEntryText(static_cast<TPassEntry&>(Item));
    if (SearchPC->currentIndex() == 2) return Item.GetFullText();
    TDatabase* DB = MainDatabase();
    // The text is fetched by id and kind, and the call is told whether the row is a deleted item.
    // Without a database the hint is empty.
    return DB ? GetItemFullText(*DB, Item.idItem(), ResultKindOf(Item), 0, IsDeletedResult(&Item)) : QString();
}

void TGlobalSearchFrm::ResultVTMouseMove(const QPoint& At) {
    if (Settings::Options::DisableTooltips.Get()) return;
    TVexaItem* Item = FResults->ItemAt(ResultVT->indexAt(At));
    if (!Item) {
        HideItemHint();
        return;
    }
    // The position is in viewport coordinates, as indexAt expects, and is mapped to the screen.
    // The offset keeps the hint from opening right under the pointer.
    ShowItemHint(ResultVT->viewport()->mapToGlobal(At) + QPoint(8, 16), ResultHintText(*Item));
}

void TGlobalSearchFrm::PrintMIClick() {
    TVexaItem* Item = FResults->ItemAt(ResultVT->currentIndex());
    auto* Main = ShellMainWindow();
    if (!Item || !Main) return;
    Main->QuickPrint(ItemTypeModule(TItemType(ResultKindOf(*Item))), QString::number(Item->idItem()), 4, TDateTime(),
                     TDateTime());
}

// Gives a cell's content for a printed report: an image file for the icon columns, otherwise the
// text. Without the report shell or with a negative image index, the image is an empty string.
QString TGlobalSearchFrm::ResultPrintText(TVexaItem& Item, int Column) {
    const int FieldID = ColumnFieldID(Column);
    IReportShell* Reports = ShellInterface<IReportShell>();
    const int Kind = ResultKindOf(Item);
    const auto Image = [&](int ListKind, int Index) {
        return Reports && Index >= 0 ? Reports->ReportImageFile(ListKind, Index, clWindow) : QString();
    };
    switch (FieldID) {
    case 1001: return Image(IsDeletedResult(&Item) ? 105 : 5, GetItemTypeImageIndex(nullptr, Item.idItem()));
    case 1006: return Item.GetAttachmentNames().isEmpty() ? QString() : Image(5, 33);
    case 2191:
    case 2991:
    case 2801:
    case 2812:
        // Rows of other kinds leave the switch and end at the plain cell text.
        if (Kind == itMessage || Kind == itContact || Kind == itContGroup || Kind == itPassEntry)
            return Image(5, TGlobalSearchDelegate::CellImage(Item, FieldID));
        break;
    case 2803: return Image(6, TGlobalSearchDelegate::StatusImage(Item, FieldID, true));
    default: break;
    }
    // The column must belong to the row's own kind, so an event column in a to-do row falls
    // through to the plain text. The test also makes the cast below valid.
    const bool Task = (Kind == itTask && FieldID >= 2300 && FieldID <= 2399) ||
                      (Kind == itToDo && FieldID >= 2400 && FieldID <= 2499);
    if (Task) {
        auto& T = static_cast<TBaseTask&>(Item);
        // The last two digits mean the same in 23xx and 24xx: 2302 and 2402 both give 2, so one
        // switch serves events and to-dos.
        switch (FieldID % 100) {
        case 2: {
            const int P = T.Priority();
            // Priority 1 gives image 10 and 2 gives 9, while -1 gives 11 and -2 gives 12. Priority
            // 0 gives -1, for which Image returns an empty string.
            return Image(2, P > 0 ? 11 - P : P < 0 ? 10 - P : -1);
        }
        case 10: return Image(5, T.GetAccessImageIndex(true));
        case 16: return T.HasReminders() ? Image(2, 19) : QString();
        case 17: return Image(5, GetRepeatImageIndex(T));
        default: break;
        }
    }
    return FResults->Text(Item, Column);
}
