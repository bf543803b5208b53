/*
 * Runs one dialog for four kinds of list: categories, locations, mail header names, and to-do or
 * note lists grouped by account. An entry function sets the mode and FidCategory, the first show
 * builds the rows in FormShow, and each row's first cell holds its kind and its object or string
 * index. Edits go at once into the objects or the working string list, while the database is
 * written only by OK through the Store method of the mode. FidCategory carries the initial choice
 * in and the result out. FLoading silences the model and focus handlers during changes made by
 * code.
 */
#include "ui/foundation/pickers/CategoryDlg.h"

#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Category.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Modules.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/widgets/VTEditors.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <set>

namespace {

constexpr int CategoryDlgKindRole = Qt::UserRole + 1;
// Holds a pointer or, for string rows, an index into the working list; the kind role tells which,
// so both have to be set together.
constexpr int CategoryDlgObjectRole = Qt::UserRole + 2;
// True on the rows of categories the caller's selection carries.
constexpr int CategoryDlgSelectionRole = Qt::UserRole + 3;
enum TCategoryDlgKind { ckCategory = 1, ckString = 2, ckAccount = 3, ckList = 4 };
// At 19 locations the Add button still works and makes the twentieth; at 20 UpdateButtons disables
// it.
constexpr int CategoryDlgMaxLocations = 20;
const QString CategoryDlgPalm = QStringLiteral("\U0001F334");

bool CategoryDlgListReadOnly(TTreeInfo* List) {
    return List && (List->Subs() || List->GetNetworkReadOnly());
}

// The name editor of a category holds the name at its limit.
class TCategoryNameEdit : public TVTTextEdit {
public:
    TCategoryNameEdit(const QString& Text, TOnNewDataEvent OnNewData, int MaxLength)
        : TVTTextEdit(Text, std::move(OnNewData)), FMaxLength(MaxLength) {}
    bool PrepareEdit(QAbstractItemView* Tree, const QModelIndex& Node, int Column) override {
        const bool result = TVTTextEdit::PrepareEdit(Tree, Node, Column);
        // The line edit exists only after the base class has prepared the editor. A limit of 0
        // means none and leaves Qt's default in force.
        if (auto* line = qobject_cast<QLineEdit*>(Edit()); line && FMaxLength > 0) line->setMaxLength(FMaxLength);
        return result;
    }

private:
    int FMaxLength;
};

// Paints the holiday marker and the colour square of a category row and
// the colour bar of a list row; the rest is the plain cell.
class TCategoryDlgDelegate : public TVTEditDelegate {
public:
    TCategoryDlgDelegate(QAbstractItemView* Tree, TCreateCellEditorEvent Maker, TCategoryDialog* Dialog)
        : TVTEditDelegate(Tree, std::move(Maker)), FDialog(Dialog) {}
    // In category mode columns 0 and 1 are painted completely here over the window colour, so the
    // plain cell and its selection colour do not show there. In list mode the plain cell comes
    // first and the bar goes on top of it.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QModelIndex row = Index.siblingAtColumn(0);
        if (FDialog->Mode() == TCategoryDialog::cmCategories && Index.column() < 2) {
            TCategory* category = FDialog->CategoryOf(row);
            Painter->fillRect(Option.rect, ToQColor(clWindow));
            if (!category) return;
            if (Index.column() == 0) {
                if (category->IsHoliday()) DrawTextColorFont(*Painter, Option.rect, Option.rect, CategoryDlgPalm);
            } else {
                DrawColorSquare(*Painter, Option.rect.left(), Option.rect.top() + 2, Option.rect.height() - 4,
                                category->Color());
            }
            return;
        }
        TVTEditDelegate::paint(Painter, Option, Index);
        if (FDialog->Mode() == TCategoryDialog::cmLists && Index.column() == 2) {
            TTreeInfo* list = FDialog->ListOf(row);
            if (!list || list->Color() == clNone) return;
            Painter->save();
            Painter->setBrush(ToQColor(list->Color()));
            // The bar is centred and set one pixel lower: 13 pixels high in a row of 18, it starts
            // (18 - 13) / 2 + 1 = 3 pixels below the row's top.
            const int h = ScaleByDPI(13);
            const QRect bar(Option.rect.left() + ScaleByDPI(6), Option.rect.top() + (Option.rect.height() - h) / 2 + 1,
                            ScaleByDPI(6), h);
            DrawRoundRect(*Painter, bar, 5, clNone);
            Painter->restore();
        }
    }

private:
    TCategoryDialog* FDialog;
};

} // namespace

// Each blank or hyphen gives one hyphen, ASCII letters and digits stay, and everything else is
// dropped: "X My_Name:" becomes "X-MyName". The result can be empty, for instance for ":".
QString CleanHeaderName(const QString& Name) {
    QString result;
    result.reserve(Name.size());
    for (const QChar c : Name) {
        if (c == u' ' || c == u'-')
            result += u'-';
        else if (c.unicode() < 128 && c.isLetterOrNumber())
            result += c;
    }
    return result;
}

// Creates the controls and connects them but adds no rows, because the mode, the strings and
// FidCategory are set by the entry functions after construction.
TCategoryDialog::TCategoryDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("CategoryDialog"));
    SetTag(this, -2000);
    resize(ScaleByDPI(420), ScaleByDPI(330));
    CategoriesVT = new QTreeView(this);
    CategoriesVT->setObjectName(QStringLiteral("CategoriesVT"));
    CategoriesVT->setGeometry(ScaleByDPI(8), ScaleByDPI(8), ScaleByDPI(300), ScaleByDPI(280));
    CategoriesVT->setHeaderHidden(true);
    CategoriesVT->setRootIsDecorated(false);
    CategoriesVT->setItemsExpandable(false);
    CategoriesVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CategoriesVT->setSelectionMode(QAbstractItemView::SingleSelection);
    CategoriesVT->setSelectionBehavior(QAbstractItemView::SelectItems);
    CategoriesVT->header()->setStretchLastSection(true);
    // The view's viewport, not the view, receives mouse presses, so the filter has to sit there.
    CategoriesVT->viewport()->installEventFilter(this);
    FModel = new QStandardItemModel(0, 3, this);
    CategoriesVT->setModel(FModel);
    FDelegate = new TCategoryDlgDelegate(
        CategoriesVT,
        [this](QAbstractItemView*, const QModelIndex& Node, int Column) -> std::unique_ptr<TVTCustomEditor> {
            const QModelIndex row = Node.siblingAtColumn(0);
            // Without an editor object the cell cannot be edited; this refuses the marker and
            // colour columns as well as rows whose name may not change.
            if (Column != 2 || !NameEditable(row)) return nullptr;
            QString text;
            if (TCategory* category = CategoryOf(row))
                text = category->GetName();
            else if (TTreeInfo* list = ListOf(row))
                text = list->GetName();
            else if (StringIndexOf(row) >= 0)
                text = WorkingList().value(StringIndexOf(row));
            // The row can move or vanish while its editor is open. A persistent index follows it,
            // and the callback drops the text once the row is gone.
            const QPersistentModelIndex persistent(row);
            auto onNew = [this, persistent](QAbstractItemView*, const QVariant& Data) {
                if (persistent.isValid()) CategoriesVTNewText(persistent, Data.toString());
            };
            return std::make_unique<TCategoryNameEdit>(text, onNew, Mode() == cmCategories ? CategoryNameMaxLength : 0);
        },
        this);
    CategoriesVT->setItemDelegate(FDelegate);

    const auto button = [this](const char* Name, int Tag, int Top) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(Name));
        SetTag(b, Tag);
        b->setGeometry(ScaleByDPI(316), ScaleByDPI(Top), ScaleByDPI(96), ScaleByDPI(26));
        return b;
    };
    AddBtn = button("AddBtn", -12, 8);
    DeleteBtn = button("DeleteBtn", -13, 38);
    MoveUpBtn = button("MoveUpBtn", -43, 78);
    MoveDownBtn = button("MoveDownBtn", -44, 108);
    ColorBtn = button("ColorBtn", -2002, 148);
    HolidayBtn = button("HolidayBtn", -1095, 178);
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    OKBtn->setGeometry(ScaleByDPI(230), ScaleByDPI(296), ScaleByDPI(88), ScaleByDPI(26));
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    CancelBtn->setGeometry(ScaleByDPI(324), ScaleByDPI(296), ScaleByDPI(88), ScaleByDPI(26));

    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveBtnClick(true); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveBtnClick(false); });
    connect(ColorBtn, &QPushButton::clicked, this, [this] { ColorBtnClick(); });
    connect(HolidayBtn, &QPushButton::clicked, this, [this] { HolidayBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // A database error is reported here and the dialog stays open, so
        // the user's edits are not lost.
        try {
            OKBtnClick();
        } catch (...) {
            AppExceptionHandler(this, std::current_exception());
            return;
        }
        done(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(FModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* Item) {
        // The model reports every change of an item, not just ticks, so changes to other columns
        // and to rows without a check box are ignored.
        if (FLoading || Item->column() != 0 || !Item->isCheckable()) return;
        const bool checked = Item->checkState() == Qt::Checked;
        // The extra role remembers the tick last handled, which tells a real change of the tick
        // from any other change of the item.
        if (Item->data(Qt::UserRole + 9).toBool() == checked) return;
        // Stored before the handler runs: this call raises the same signal again, and the nested
        // round ends at the comparison above.
        Item->setData(checked, Qt::UserRole + 9);
        CategoriesVTChecked(Item->index());
    });
    connect(CategoriesVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current, const QModelIndex& Previous) {
                if (FLoading) return;
                if (Mode() == cmLists && Current.isValid() && AccountOf(Current.siblingAtColumn(0))) {
                    // Account rows cannot take the focus.
                    const QModelIndex back = Previous.isValid() && ListOf(Previous.siblingAtColumn(0))
                                                 ? Previous
                                                 : QModelIndex();
                    CategoriesVT->selectionModel()->setCurrentIndex(back, QItemSelectionModel::ClearAndSelect);
                    return;
                }
                CategoriesVTFocusChanged(Current);
            });
    connect(CategoriesVT, &QTreeView::doubleClicked, this, [this](const QModelIndex& Index) {
        CategoriesVTDblClick(Index);
    });
}

TCategoryDialog::~TCategoryDialog() = default;

// Like the two setters below, this also chooses the mode and has to come before the first show,
// when the rows are built. ExecuteCategoryDialog calls none of the three and relies on the mode's
// initial value.
void TCategoryDialog::SetLocations(const QStringList& Locations) {
    FLocations = Locations;
    FMode = cmLocations;
}

void TCategoryDialog::SetMailHeaders(const QStringList& Headers) {
    FMailHeaders = Headers;
    FMode = cmMailHeaders;
}

void TCategoryDialog::SetLists(bool NoteLists) {
    FNoteLists = NoteLists;
    FMode = cmLists;
}

TCategoryDialog::TMode TCategoryDialog::Mode() const {
    return FMode;
}

// Returns the list itself, not a copy, so callers add and change entries in place. Only the two
// string modes have a meaningful list here.
QStringList& TCategoryDialog::WorkingList() {
    return FMode == cmMailHeaders ? FMailHeaders : FLocations;
}

bool TCategoryDialog::CategoryEditable() const {
    TDB* db = MainDatabase();
    return db && !db->CategoryReadOnly();
}

// --- rows ------------------------------------------------------------------------------------

int TCategoryDialog::RowCount(const QModelIndex& Parent) const {
    // Child rows hang under the item in column 0, so a parent given by another cell is moved there
    // first. An invalid parent stands for the top level.
    return FModel->rowCount(Parent.siblingAtColumn(0));
}

QModelIndex TCategoryDialog::Row(int Index, const QModelIndex& Parent) const {
    return FModel->index(Index, 0, Parent.siblingAtColumn(0));
}

QModelIndex TCategoryDialog::FocusedRow() const {
    const QModelIndex current = CategoriesVT->currentIndex();
    return current.isValid() ? current.siblingAtColumn(0) : QModelIndex();
}

// Makes the name cell current, or nothing for an invalid row. Unless FLoading is set, the change
// of focus reaches CategoriesVTFocusChanged, which usually opens the name editor.
void TCategoryDialog::FocusRow(const QModelIndex& Row) {
    const QModelIndex cell = Row.isValid() ? Row.siblingAtColumn(2) : QModelIndex();
    CategoriesVT->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
}

namespace {
// The kind is checked before the cast because a string row keeps a small number in the same role,
// which must not be taken for a pointer. The rows do not own the objects; those belong to
// FCategories, FLists and FAccounts and outlive a removed row.
template <class T> T* CategoryDlgObject(const QModelIndex& Row, int Kind) {
    if (!Row.isValid() || Row.siblingAtColumn(0).data(CategoryDlgKindRole).toInt() != Kind) return nullptr;
    return reinterpret_cast<T*>(Row.siblingAtColumn(0).data(CategoryDlgObjectRole).value<quintptr>());
}
} // namespace

TCategory* TCategoryDialog::CategoryOf(const QModelIndex& Row) const {
    return CategoryDlgObject<TCategory>(Row, ckCategory);
}

TTreeInfo* TCategoryDialog::ListOf(const QModelIndex& Row) const {
    return CategoryDlgObject<TTreeInfo>(Row, ckList);
}

TAccount* TCategoryDialog::AccountOf(const QModelIndex& Row) const {
    return CategoryDlgObject<TAccount>(Row, ckAccount);
}

// The answer is the entry's place in the working list, not its row number. They differ after a
// move or an addition: with three entries, a new one gets index 3 but is shown in row 0.
int TCategoryDialog::StringIndexOf(const QModelIndex& Row) const {
    if (!Row.isValid() || Row.siblingAtColumn(0).data(CategoryDlgKindRole).toInt() != ckString) return -1;
    return int(Row.siblingAtColumn(0).data(CategoryDlgObjectRole).value<quintptr>());
}

bool TCategoryDialog::InSelection(const QModelIndex& Row) const {
    return Row.isValid() && Row.siblingAtColumn(0).data(CategoryDlgSelectionRole).toBool();
}

bool TCategoryDialog::IsChecked(const QModelIndex& Row) const {
    return Row.isValid() && Row.siblingAtColumn(0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// Outside FLoading a changed tick has the same effect as a click by the user, since it goes
// through the model's signal to CategoriesVTChecked.
void TCategoryDialog::SetChecked(const QModelIndex& Row, bool Checked) {
    if (QStandardItem* item = FModel->itemFromIndex(Row.siblingAtColumn(0)))
        item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

// Reads the name from the object or the working list, so it is current even when the cell is not
// yet refreshed. A holiday category gets a suffix for display; the name editor starts from the
// bare name.
QString TCategoryDialog::RowText(const QModelIndex& Row) const {
    if (TCategory* category = CategoryOf(Row)) {
        if (category->IsHoliday())
            return category->GetName() + QStringLiteral(" (") + GetLangStr(1096) + QStringLiteral(")");
        return category->GetName();
    }
    if (TTreeInfo* list = ListOf(Row)) return list->GetName();
    if (TAccount* account = AccountOf(Row)) return account->GetName();
    const int i = StringIndexOf(Row);
    if (i >= 0) return FMode == cmMailHeaders ? FMailHeaders.value(i) : FLocations.value(i);
    return QString();
}

// The caller hands the three items to the model, which then owns them. The flags leave out the
// check box; string rows switch it on afterwards for their first cell.
QList<QStandardItem*> TCategoryDialog::NewRow(const QString& Text) {
    QList<QStandardItem*> row{new QStandardItem, new QStandardItem, new QStandardItem(Text)};
    for (QStandardItem* item : row)
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The view opens editors only where the dialog asks (never by itself).
    row[2]->setFlags(row[2]->flags() | Qt::ItemIsEditable);
    return row;
}

void TCategoryDialog::RefreshRow(const QModelIndex& Row) {
    if (QStandardItem* item = FModel->itemFromIndex(Row.siblingAtColumn(2))) {
        // Puts back the earlier value instead of false, because FormShow calls this in the middle
        // of loading and must stay silent afterwards.
        const bool was = FLoading;
        FLoading = true;
        item->setText(RowText(Row));
        FLoading = was;
    }
    CategoriesVT->viewport()->update();
}

void TCategoryDialog::RefreshAll() {
    for (int i = 0; i < RowCount({}); ++i) {
        RefreshRow(Row(i, {}));
        for (int j = 0; j < RowCount(Row(i, {})); ++j)
            RefreshRow(Row(j, Row(i, {})));
    }
}

// Decides for both the editor factory and EditRow. Categories depend on the database's right to
// change them, lists on the single list, and strings can be edited whenever the row is a string
// row.
bool TCategoryDialog::NameEditable(const QModelIndex& Row) const {
    if (!Row.isValid()) return false;
    switch (FMode) {
    case cmCategories: return CategoryOf(Row) && CategoryEditable();
    case cmLists: return ListOf(Row) && !CategoryDlgListReadOnly(ListOf(Row));
    default: return StringIndexOf(Row) >= 0;
    }
}

bool TCategoryDialog::Editing() const {
    return FDelegate->CurrentEditor() != nullptr;
}

void TCategoryDialog::EditRow(const QModelIndex& Row) {
    if (!NameEditable(Row)) return;
    const QModelIndex cell = Row.siblingAtColumn(2);
    // An editor already open on this cell stays, so text being typed is not lost. This happens
    // regularly: FocusRow opens the editor by way of the focus handler, and callers such as
    // AddBtnClick then ask for it again.
    if (TVTCustomEditor* open = FDelegate->CurrentEditor(); open && open->Node() == QPersistentModelIndex(cell)) return;
    if (CategoriesVT->currentIndex() != cell) {
        const bool was = FLoading;
        // Without this the change of focus would call the handler, which would come back here for
        // the same row.
        FLoading = true;
        CategoriesVT->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
        FLoading = was;
    }
    CategoriesVT->edit(cell);
}

// --- showing ---------------------------------------------------------------------------------

void TCategoryDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // Show events arrive each time the dialog appears; a second FormShow would append all rows
    // again.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// Fills the model for the mode and picks the row to focus from FidCategory, which is a list index
// in the string modes and an id in the others. Database modes show no rows when there is no
// database.
void TCategoryDialog::FormShow() {
    LocalizeComponent(this);
    TDB* db = MainDatabase();
    const int rowHeight = qMax(CategoriesVT->fontMetrics().height() + 4, ScaleByDPI(18));
    CategoriesVT->setColumnWidth(0, FMode == cmCategories ? rowHeight + ScaleByDPI(4) : rowHeight - 2);
    CategoriesVT->setColumnHidden(1, FMode != cmCategories);
    HolidayBtn->setVisible(FMode == cmCategories);
    FLoading = true;
    QModelIndex focus;
    if (FMode == cmMailHeaders || FMode == cmLocations) {
        setWindowTitle(GetLangStr(FMode == cmMailHeaders ? 6463 : 2013));
        ColorBtn->hide();
        if (FMode == cmMailHeaders) {
            MoveUpBtn->hide();
            MoveDownBtn->hide();
        }
        const QStringList& list = WorkingList();
        for (int i = 0; i < list.size(); ++i) {
            QList<QStandardItem*> row = NewRow(list[i]);
            row[0]->setData(ckString, CategoryDlgKindRole);
            row[0]->setData(QVariant::fromValue(quintptr(i)), CategoryDlgObjectRole);
            row[0]->setCheckable(true);
            row[0]->setCheckState(i == FidCategory ? Qt::Checked : Qt::Unchecked);
            // Records the starting tick as already handled, so the first change by the user is
            // recognised as one.
            row[0]->setData(i == FidCategory, Qt::UserRole + 9);
            FModel->appendRow(row);
            if (i == FidCategory) focus = row[0]->index();
        }
    } else if (FMode == cmCategories) {
        FDeleteWithItemsList.clear();
        CategoriesVT->setSelectionBehavior(QAbstractItemView::SelectRows);
        if (db) {
            FCategories = std::make_unique<TCategoryList>(*db);
            FCategories->Load(CategoryTypeBit(ctCategory));
            CategoriesVT->setColumnWidth(1, rowHeight + 2);
            // Ids are compared as text, so "3,17" marks the categories 3 and 17 with a bold name.
            const QStringList marked = FSelectionCategories.split(u',', Qt::SkipEmptyParts);
            QModelIndex firstMarked;
            for (qsizetype i = 0; i < FCategories->Count(); ++i) {
                TCategory* category = FCategories->Get(i);
                QList<QStandardItem*> row = NewRow(QString());
                row[0]->setData(ckCategory, CategoryDlgKindRole);
                row[0]->setData(QVariant::fromValue(quintptr(category)), CategoryDlgObjectRole);
                const bool inSelection = marked.contains(QString::number(category->idCategory()));
                row[0]->setData(inSelection, CategoryDlgSelectionRole);
                if (inSelection) {
                    QFont bold = row[2]->font();
                    bold.setBold(true);
                    row[2]->setFont(bold);
                }
                FModel->appendRow(row);
                // Comes after the append because RefreshRow finds its cell through the model
                // index.
                RefreshRow(row[0]->index());
                if (category->idCategory() == FidCategory) focus = row[0]->index();
                if (inSelection && !firstMarked.isValid()) firstMarked = row[0]->index();
            }
            // The requested category wins; otherwise the first one found in the caller's selection
            // gets the focus.
            if (!focus.isValid()) focus = firstMarked;
        }
    } else {
        setWindowTitle(GetLangStr(3960).remove(QStringLiteral("...")));
        CategoriesVT->setColumnHidden(0, true);
        CategoriesVT->setRootIsDecorated(false);
        if (db) {
            const TItemType type = FNoteLists ? itNote : itToDo;
            FAccounts = std::make_unique<TAccountList>(*db, type);
            FAccounts->Load();
            if (FNoteLists)
                FLists = std::make_unique<TNoteTreeInfoList>(*db);
            else
                FLists = std::make_unique<TToDoListInfoList>(*db);
            FLists->Load();
            const bool hidePrivate = HidePrivateItems(type);
            for (qsizetype a = 0; a < FAccounts->Count(); ++a) {
                TAccount* account = FAccounts->Get(a);
                QStandardItem* accountRow = nullptr;
                for (qsizetype l = 0; l < FLists->Count(); ++l) {
                    TTreeInfo* list = FLists->Get(l);
                    if (list->idAccount() != account->idAccount()) continue;
                    // A hidden private list gets no row and is not entered in FShownLists either.
                    // StoreLists therefore does not mistake its absence for a deletion.
                    if (hidePrivate && list->Access() == 0) continue;
                    // The account row is made with its first visible list, so an account without
                    // one does not appear.
                    if (!accountRow) {
                        QList<QStandardItem*> row = NewRow(account->GetName());
                        row[0]->setData(ckAccount, CategoryDlgKindRole);
                        row[0]->setData(QVariant::fromValue(quintptr(account)), CategoryDlgObjectRole);
                        row[2]->setFlags(Qt::ItemIsEnabled);
                        FModel->appendRow(row);
                        accountRow = row[0];
                    }
                    QList<QStandardItem*> row = NewRow(list->GetName());
                    row[0]->setData(ckList, CategoryDlgKindRole);
                    row[0]->setData(QVariant::fromValue(quintptr(list)), CategoryDlgObjectRole);
                    accountRow->appendRow(row);
                    FShownLists.insert(list);
                    if (list->idItem() == FidCategory) focus = row[0]->index();
                }
            }
            // Column 0 is hidden in this mode, so the indentation of the tree is moved to the name
            // column.
            CategoriesVT->setTreePosition(2);
            CategoriesVT->expandAll();
        }
    }
    // Loading ends before the focus is set, so that the focus handler runs and can open the editor
    // of the chosen row.
    FLoading = false;
    if (focus.isValid()) {
        FocusRow(focus);
    } else if (FMode != cmCategories && FMode != cmLists && RowCount({}) > 0) {
        FocusRow(Row(0, {}));
    }
    if (FMode == cmMailHeaders && RowCount({}) == 0) AddBtnClick();
    UpdateButtons();
    // The initial choice has been used up; from here on the field is for the result, which the
    // Store methods fill in at OK.
    FidCategory = -1;
}

// --- buttons ---------------------------------------------------------------------------------

void TCategoryDialog::UpdateButtons() {
    const QModelIndex focused = FocusedRow();
    // Counts the rows under the same parent, so in list mode moving and deleting are judged within
    // one account.
    const int siblings = focused.isValid() ? RowCount(focused.parent()) : 0;
    const bool editable = FMode != cmCategories || CategoryEditable();
    AddBtn->setEnabled(editable && (FMode != cmLocations || RowCount({}) < CategoryDlgMaxLocations));
    MoveUpBtn->setEnabled(editable && focused.isValid() && focused.row() > 0);
    MoveDownBtn->setEnabled(editable && focused.isValid() && focused.row() < siblings - 1);
    bool canDelete = editable && focused.isValid();
    bool canColor = editable && focused.isValid();
    if (FMode == cmLists) {
        TTreeInfo* list = ListOf(focused);
        // The only list shown under an account cannot be deleted.
        canDelete = canDelete && list && siblings > 1 && !CategoryDlgListReadOnly(list);
        canColor = canColor && list && !CategoryDlgListReadOnly(list);
    }
    DeleteBtn->setEnabled(canDelete);
    ColorBtn->setEnabled(canColor);
    HolidayBtn->setEnabled(canDelete);
    if (FMode == cmMailHeaders) {
        int checked = 0;
        bool emptyChecked = false;
        for (int i = 0; i < RowCount({}); ++i)
            if (IsChecked(Row(i, {}))) {
                ++checked;
                emptyChecked = emptyChecked || RowText(Row(i, {})).isEmpty();
            }
        // Header names need exactly one ticked entry with a name, or no entries at all. One ticked
        // but empty row keeps OK disabled until it is named, another row is ticked or it is
        // deleted.
        OKBtn->setEnabled(RowCount({}) == 0 || (checked == 1 && !emptyChecked));
    }
}

void TCategoryDialog::AddBtnClick() {
    if (!AddBtn->isEnabled() && FMode != cmMailHeaders) return;
    QModelIndex added;
    if (FMode == cmMailHeaders || FMode == cmLocations) {
        QStringList& list = WorkingList();
        list.append(QString());
        QList<QStandardItem*> row = NewRow(QString());
        row[0]->setData(ckString, CategoryDlgKindRole);
        // The string went to the end of the working list while its row goes to the top, so the
        // index is taken from the list and not from the row.
        row[0]->setData(QVariant::fromValue(quintptr(list.size() - 1)), CategoryDlgObjectRole);
        row[0]->setCheckable(true);
        FLoading = true;
        FModel->insertRow(0, row);
        FLoading = false;
        added = row[0]->index();
        // Ticked only after FLoading is off: the signal then reaches CategoriesVTChecked, which
        // clears the other ticks and opens the editor.
        SetChecked(added, true);
    } else if (FMode == cmLists) {
        if (!FLists || !FAccounts) return;
        QModelIndex accountRow;
        const QModelIndex focused = FocusedRow();
        // The new list goes to the focused account, else to the account of the focused list, else
        // to the first account shown. Without any account row nothing is added.
        if (AccountOf(focused))
            accountRow = focused;
        else if (focused.isValid() && focused.parent().isValid())
            accountRow = focused.parent();
        else if (RowCount({}) > 0)
            accountRow = Row(0, {});
        if (!accountRow.isValid()) return;
        TTreeInfo* list = FLists->AddNew();
        list->SetidAccount(AccountOf(accountRow)->idAccount());
        QList<QStandardItem*> row = NewRow(list->GetName());
        row[0]->setData(ckList, CategoryDlgKindRole);
        row[0]->setData(QVariant::fromValue(quintptr(list)), CategoryDlgObjectRole);
        FModel->itemFromIndex(accountRow)->appendRow(row);
        FShownLists.insert(list);
        added = row[0]->index();
    } else {
        if (!FCategories) return;
        TCategory* category = FCategories->AddNew();
        auto* random = QRandomGenerator::global();
        // Each colour part is 128 plus 0 to 127, which gives 128 to 255 and so a light colour.
        category->SetColor(RGBColor(128 + random->bounded(128), 128 + random->bounded(128), 128 + random->bounded(128)));
        QList<QStandardItem*> row = NewRow(QString());
        row[0]->setData(ckCategory, CategoryDlgKindRole);
        row[0]->setData(QVariant::fromValue(quintptr(category)), CategoryDlgObjectRole);
        FModel->appendRow(row);
        added = row[0]->index();
        RefreshRow(added);
    }
    FocusRow(added);
    CategoriesVT->setFocus();
    EditRow(added);
    UpdateButtons();
}

// Removes the row only; the database is untouched until OK. The object or string stays in its
// list, and the Store methods recognise a deletion by the missing row.
void TCategoryDialog::DeleteBtnClick() {
    const QModelIndex focused = FocusedRow();
    if (!focused.isValid() || !DeleteBtn->isEnabled()) return;
    if (TCategory* category = CategoryOf(focused); category && MainDatabase()) {
        if (CategoryItemCount(*MainDatabase(), category->idCategory()) > 0) {
            const int answer = ShowMessageBoxOwned(this, GetLangStr(2014), GetLangStr(82), MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL) return;
            // Yes notes that the items are to be deleted along with the category at OK. No removes
            // the category without this note, and Cancel keeps it.
            if (answer == IDYES) FDeleteWithItemsList.push_back(category->idCategory());
        }
    }
    const QModelIndex parent = focused.parent();
    const int row = focused.row();
    // The editor is cancelled, not ended, as its text would be meant for the row about to go.
    if (TVTCustomEditor* open = FDelegate->CurrentEditor()) FDelegate->CancelEdit(open);
    FModel->removeRow(row, parent);
    const int count = RowCount(parent);
    if (count > 0) {
        // The row that moved up takes the focus, or the new last one: after deleting row 4 of rows
        // 0 to 4, count is 4 and the focus goes to row 3.
        const QModelIndex next = Row(qMin(row, count - 1), parent);
        FocusRow(next);
        EditRow(next);
    } else {
        FocusRow(QModelIndex());
    }
    UpdateButtons();
}

void TCategoryDialog::MoveBtnClick(bool Up) {
    const QModelIndex focused = FocusedRow();
    if (!focused.isValid()) return;
    const int row = focused.row();
    const int target = Up ? row - 1 : row + 1;
    const QModelIndex parent = focused.parent();
    if (target < 0 || target >= RowCount(parent)) return;
    // Ending the edit first stores the typed name, before the row is taken out of the model
    // together with its cell.
    if (TVTCustomEditor* open = FDelegate->CurrentEditor()) FDelegate->EndEdit(open);
    QStandardItem* parentItem = parent.isValid() ? FModel->itemFromIndex(parent) : FModel->invisibleRootItem();
    FLoading = true;
    QList<QStandardItem*> taken = parentItem->takeRow(row);
    // The target needs no correction for the row taken out. With A, B, C and A moving down, B, C
    // remain and inserting at 1 gives B, A, C.
    parentItem->insertRow(target, taken);
    FLoading = false;
    // Asked anew from the item, because the old index no longer points to the moved row.
    const QModelIndex moved = taken[0]->index();
    FocusRow(moved);
    EditRow(moved);
    UpdateButtons();
}

void TCategoryDialog::ColorBtnClick() {
    const QModelIndex focused = FocusedRow();
    if (!ColorBtn->isEnabled()) return;
    TCategory* category = CategoryOf(focused);
    TTreeInfo* list = ListOf(focused);
    if (!category && !list) return;
    TColor color = category ? category->Color() : list->Color();
    // An object without a colour of its own starts the colour dialog at silver. The object itself
    // changes only when the dialog is accepted.
    if ((category && color == clWindow) || (list && color == clNone)) color = clSilver;
    if (!ExecuteColorDialog(this, color)) return;
    if (category)
        category->SetColor(color);
    else
        list->SetColor(color);
    CategoriesVT->viewport()->update();
}

void TCategoryDialog::HolidayBtnClick() {
    TCategory* category = CategoryOf(FocusedRow());
    if (!category || !HolidayBtn->isEnabled()) return;
    // Changes the object in memory; refreshing the row then adds or removes the holiday suffix,
    // and the database follows at OK.
    category->SetIsHoliday(!category->IsHoliday());
    RefreshRow(FocusedRow());
}

// --- tree events -----------------------------------------------------------------------------

void TCategoryDialog::CategoriesVTChecked(const QModelIndex& Node) {
    if (FLoading) return;
    FidCategory = 0;
    if (IsChecked(Node)) {
        FLoading = true;
        for (int i = 0; i < RowCount({}); ++i) {
            const QModelIndex other = Row(i, {});
            if (other != Node.siblingAtColumn(0) && IsChecked(other)) {
                SetChecked(other, false);
                // The signal handler is silenced here, so the remembered tick must be cleared by
                // hand. With the old value left in place, ticking this row again later would look
                // like no change and be ignored.
                FModel->itemFromIndex(other)->setData(false, Qt::UserRole + 9);
            }
        }
        FLoading = false;
        EditRow(Node.siblingAtColumn(0));
    }
    if (FMode == cmMailHeaders) UpdateButtons();
}

// Receives the text of a finished edit and writes it to whatever the row stands for. The row is
// redrawn from there, so a header typed as "My Name" appears as "My-Name", and the buttons are
// updated because OK may depend on an empty name.
void TCategoryDialog::CategoriesVTNewText(const QModelIndex& Node, const QString& Text) {
    const QModelIndex row = Node.siblingAtColumn(0);
    if (TCategory* category = CategoryOf(row)) {
        if (CategoryEditable()) category->SetName(Text.left(CategoryNameMaxLength));
    } else if (TTreeInfo* list = ListOf(row)) {
        list->SetName(Text);
    } else if (const int i = StringIndexOf(row); i >= 0) {
        WorkingList()[i] = FMode == cmMailHeaders ? CleanHeaderName(Text) : Text;
    }
    RefreshRow(row);
    UpdateButtons();
}

void TCategoryDialog::CategoriesVTFocusChanged(const QModelIndex& Node) {
    const QModelIndex row = Node.siblingAtColumn(0);
    // In header mode the focused row is also the chosen one; ticking it unticks the others through
    // CategoriesVTChecked.
    if (FMode == cmMailHeaders && row.isValid() && !IsChecked(row)) SetChecked(row, true);
    // A press on the holiday marker focuses the row without editing it.
    if (row.isValid() && !(FMode == cmCategories && Node.column() == 0)) EditRow(row);
    UpdateButtons();
}

// Serves the two painted columns: the square in column 1 opens the colour dialog, the marker in
// column 0 switches the holiday state. Both work on the focused row, so without one nothing
// happens.
void TCategoryDialog::CategoriesVTDblClick(const QModelIndex& Node) {
    if (FMode != cmCategories || !CategoryEditable()) return;
    const QModelIndex focused = FocusedRow();
    if (!focused.isValid() || !Node.isValid()) return;
    if (Node.column() == 1)
        ColorBtnClick();
    else if (Node.column() == 0)
        HolidayBtnClick();
}

// A press on empty space or on the holiday column ends the current edit, keeping its text, and
// drops the focus. Presses on other cells are left to the view.
void TCategoryDialog::CategoriesVTMouseDown(const QPoint& Pos) {
    const QModelIndex at = CategoriesVT->indexAt(Pos);
    if (!at.isValid() || at.column() == 0) {
        if (TVTCustomEditor* open = FDelegate->CurrentEditor()) FDelegate->EndEdit(open);
        CategoriesVT->selectionModel()->clearSelection();
        // The focus handler stays silent here, so the buttons are updated by hand afterwards.
        FLoading = true;
        CategoriesVT->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        FLoading = false;
        UpdateButtons();
    }
}

// Sees the press before the view does, so an open editor is closed before the view picks a new
// current cell.
bool TCategoryDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == CategoriesVT->viewport() && FMode == cmCategories && Event->type() == QEvent::MouseButtonPress)
        CategoriesVTMouseDown(static_cast<QMouseEvent*>(Event)->position().toPoint());
    return TParentModalForm::eventFilter(Watched, Event);
}

// --- OK --------------------------------------------------------------------------------------

void TCategoryDialog::StoreStrings() {
    QStringList result;
    FidCategory = -1;
    for (int i = 0; i < RowCount({}); ++i) {
        const QModelIndex row = Row(i, {});
        const QString text = RowText(row);
        if (text.isEmpty()) continue;
        // The result is the position among the kept entries, not the row. With an empty row 0, "A"
        // in row 1 and "B" ticked in row 2, it is 1. A ticked but empty row leaves it at -1.
        if (IsChecked(row) && FidCategory < 0) FidCategory = int(result.size());
        result.append(text);
    }
    // Replaced only after the loop, since RowText reads from this same list. The new order is that
    // of the rows.
    WorkingList() = result;
}

void TCategoryDialog::StoreLists() {
    TDB* db = MainDatabase();
    if (!db || !FLists) return;
    QStringList removed;
    std::set<TTreeInfo*> present;
    for (int a = 0; a < RowCount({}); ++a)
        for (int l = 0; l < RowCount(Row(a, {})); ++l)
            present.insert(ListOf(Row(l, Row(a, {}))));
    // Deleted are the lists that once had a row and no longer have one; lists that were not shown
    // are not affected.
    for (TTreeInfo* list : FShownLists)
        if (!present.count(list)) removed << QString::number(list->idItem());
    // Deletions, new positions and changed names are committed together; an exception on the way
    // leaves without reaching the commit.
    TWriteTransaction tr(*db);
    if (!removed.isEmpty()) FLists->DeleteItems(removed.join(u','), true, true);
    for (int a = 0; a < RowCount({}); ++a) {
        const QModelIndex accountRow = Row(a, {});
        for (int l = 0; l < RowCount(accountRow); ++l) {
            TTreeInfo* list = ListOf(Row(l, accountRow));
            list->SetidAccount(AccountOf(accountRow)->idAccount());
            // The position counts from 0 within each account.
            list->SetIndex(l);
        }
    }
    TTreeInfo* focused = ListOf(FocusedRow());
    FidCategory = focused ? int(focused->idItem()) : -1;
    FLists->Store(true);
    tr.Commit();
}

// Works out the deleted categories by comparing the loaded list with the remaining rows, then
// writes deletions and the new order in one transaction. Read-only categories skip the deletions.
void TCategoryDialog::StoreCategories() {
    TDB* db = MainDatabase();
    if (!db || !FCategories) return;
    std::vector<TCategory*> rows;
    for (int i = 0; i < RowCount({}); ++i)
        rows.push_back(CategoryOf(Row(i, {})));
    const std::set<TCategory*> present(rows.begin(), rows.end());
    std::vector<qint32> removed;
    for (qsizetype i = 0; i < FCategories->Count(); ++i)
        if (!present.count(FCategories->Get(i))) removed.push_back(FCategories->Get(i)->idCategory());
    const bool editable = CategoryEditable();
    if (editable)
        for (qint32 id : removed)
            if (std::find(FDeleteWithItemsList.begin(), FDeleteWithItemsList.end(), id) != FDeleteWithItemsList.end())
                DeleteCategoryItems(*db, id, true);
    // A failed store must leave the categories as dirty as before, so that
    // a second OK writes them all.
    std::vector<bool> modified;
    // Taken before the positions are set, so it shows which categories were already changed when
    // OK was pressed.
    for (TCategory* category : rows)
        modified.push_back(category->Modified());
    TWriteTransaction tr(*db);
    try {
        if (editable)
            for (qint32 id : removed)
                DeleteCategoryRow(*db, id, true);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i]->SetIndex(int(i));
        TCategory* focused = CategoryOf(FocusedRow());
        FidCategory = focused ? focused->idCategory() : -1;
        for (TCategory* category : rows)
            category->Store(*db, true);
        tr.Commit();
    } catch (...) {
        tr.Rollback();
        // Marks a category as changed if it was so before this attempt or is so now. This also
        // covers one whose flag was reset by a Store that has since been rolled back.
        for (size_t i = 0; i < rows.size(); ++i)
            if (modified[i] || rows[i]->Modified()) rows[i]->SetModified(true);
        // Passed on to the OK handler, which reports the error and leaves the dialog open.
        throw;
    }
    ResetDaySummary();
}

void TCategoryDialog::OKBtnClick() {
    // The name still being typed has to reach CategoriesVTNewText before the rows are read, or OK
    // would store the old one.
    if (TVTCustomEditor* open = FDelegate->CurrentEditor()) FDelegate->EndEdit(open);
    switch (FMode) {
    case cmMailHeaders:
    case cmLocations: StoreStrings(); break;
    case cmLists: StoreLists(); break;
    case cmCategories: StoreCategories(); break;
    }
}

// --- entry points ----------------------------------------------------------------------------

bool ExecuteCategoryDialog(QWidget* Owner, int& CategoryId) { return ExecuteCategoryDialog(Owner, CategoryId, {}); }

// CategoryId changes only after OK and is then the focused category's id, or -1 when no row has
// the focus.
bool ExecuteCategoryDialog(QWidget* Owner, int& CategoryId, const QString& SelectionCategories) {
    TCategoryDialog dialog(Owner);
    dialog.FidCategory = CategoryId;
    dialog.FSelectionCategories = SelectionCategories;
    if (dialog.ShowParentModal(false) != mrOk) return false;
    CategoryId = dialog.FidCategory;
    return true;
}

namespace {
// The dialog edits a copy of the list, so cancelling leaves List and Index as they were. After OK,
// Index is the ticked entry's place in the returned list, or -1 for none.
bool CategoryDlgEditStrings(QWidget* Owner, QStringList& List, int& Index, bool Headers) {
    TCategoryDialog dialog(Owner);
    if (Headers)
        dialog.SetMailHeaders(List);
    else
        dialog.SetLocations(List);
    dialog.FidCategory = Index;
    if (dialog.ShowParentModal(false) != mrOk) return false;
    List = Headers ? dialog.FMailHeaders : dialog.FLocations;
    Index = dialog.FidCategory;
    return true;
}
} // namespace

bool EditLocationList(QWidget* Owner, QStringList& Locations, int& Index) {
    return CategoryDlgEditStrings(Owner, Locations, Index, false);
}

bool EditMailHeaderList(QWidget* Owner, QStringList& Headers, int& Index) {
    return CategoryDlgEditStrings(Owner, Headers, Index, true);
}

// ListId goes in as the list to focus and comes back as the one focused at OK, or -1; Cancel
// leaves it alone.
bool ManageItemLists(QWidget* Owner, int& ListId, bool NoteLists) {
    TCategoryDialog dialog(Owner);
    dialog.SetLists(NoteLists);
    dialog.FidCategory = ListId;
    if (dialog.ShowParentModal(false) != mrOk) return false;
    ListId = dialog.FidCategory;
    return true;
}
