/*
 * Shows, sizes and prints the cells of a linked-items list and lets the user choose its columns. A
 * numeric column id steers the work: the model turns a column index into an id, IsLinkIconColumn
 * picks picture or text, and the screen and the printed table share LinkCellImage for pictures.
 * The layout is held in the TView of each view kind; BuildLinkColumns copies it to the model and
 * tree, while the header menu and the dialog change it. A field's position in the view doubles as
 * the tree's column number. SetUpLinkItemsTree has to run before BuildLinkColumns, which needs its
 * header and model.
 */
#include "modules/tags/LinkColumnsView.h"

#include "core/db/DB.h"
#include "core/items/BaseTask.h"
#include "core/items/Category.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/View.h"
#include "core/items/VexaItem.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Colors.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/forms/CustomizeDlg.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

// Empty by default, in which case CustomizeLinkColumns calls exec(). A function set here receives
// the dialog with both lists filled and all its signals connected.
std::function<int(TCustomizeDialog& Dialog)> LinkColumnsDialogRun;

namespace {

// The row role the columns dialog keeps a column's id in.
constexpr int LinkColumnsViewIDRole = Qt::UserRole + 1;
// The reminder picture of the 12-pixel export images.
constexpr int LinkColumnsViewReminderImage = 19;
// Report image kinds of the main image lists; +100 marks a deleted item.
constexpr int LinkColumnsViewExportKind = 2;
// Used for a picture from any list other than Export12IL.
constexpr int LinkColumnsViewTableKind = 5;
// Added to the kind and not to the image index: the 1001 picture of a deleted item, taken from the
// table list, is asked for as kind 5 + 100 = 105.
constexpr int LinkColumnsViewDeletedKind = 100;

// Guards the downcast to TBaseTask in paint, so it may accept only types that derive from it.
bool LinkColumnsViewIsTask(TVexaItem& Item) {
    return Item.ItemType() == itTask || Item.ItemType() == itToDo;
}

// The access picture of a contact, group or password entry: private,
// read-only by its status, or none.
int LinkColumnsViewAccessImage(TVexaItem& Item) {
    // Private is tested first, so for a private item the read-only status only chooses between 3
    // and 34. For other items GetReadOnly() counts only once the status is read-only; without that
    // status the answer is -1, whatever GetReadOnly() says.
    if (Item.GetStatus() == isPrivate) return Item.GetStatusReadOnly() ? 3 : 34;
    if (Item.GetStatusReadOnly()) return Item.GetReadOnly() ? 2 : 15;
    return -1;
}

// Constructing the row with List as its parent appends it and hands it to the list, which deletes
// it on clear(); nobody else may delete it.
void LinkColumnsViewAddRow(QListWidget* List, const QString& Caption, qint32 ID) {
    auto* row = new QListWidgetItem(Caption, List);
    row->setData(LinkColumnsViewIDRole, ID);
}

} // namespace

// Keep this in step with LinkCellImage. Painting and printing ask here first, so an id handled
// only there would still show as text, and an id listed only here gives an empty cell.
bool IsLinkIconColumn(qint32 id) {
    switch (id) {
    case 1001: case 1006: case 2191: case 2302: case 2310: case 2316: case 2317: case 2402: case 2410:
    case 2416: case 2417: case 2801: case 2802: case 2803: case 2812: case 2991:
        return true;
    default:
        return false;
    }
}

// Starts from "no picture in the table list", and each case fills in only what differs. A case
// whose condition fails therefore leaves Index at -1, which callers take as an empty cell.
TLinkCellImage LinkCellImage(TLinkColumns& Columns, TVexaItem& Item, qint32 id) {
    Q_UNUSED(Columns);
    TLinkCellImage image;
    const TItemType kind = Item.ItemType();
    // Ties the 23xx ids to itTask and the 24xx ids to itToDo. For example, id 2302 on an itToDo
    // item gives false and the cell stays blank. The casts to TBaseTask below depend on this test.
    const bool ofTasks = (id >= 2300 && id <= 2399 && kind == itTask) || (id >= 2400 && id <= 2499 && kind == itToDo);
    switch (id) {
    case 1001:
        if (kind != itNoteTab) image.Index = GetItemTypeImageIndex(nullptr, Item.idItem());
        break;
    case 1006:
        if (!Item.GetAttachmentNames().isEmpty()) image.Index = 0;
        break;
    case 2302:
    case 2402:
        if (ofTasks) {
            image.List = TMainImageList::Export12IL;
            image.Index = PriorityImageIndex(static_cast<TBaseTask&>(Item).Priority());
        }
        break;
    case 2310:
    case 2410:
        if (ofTasks) image.Index = static_cast<TBaseTask&>(Item).GetAccessImageIndex(false);
        break;
    case 2316:
    case 2416:
        if (ofTasks && !static_cast<TBaseTask&>(Item).Reminder().Time().IsEmpty()) {
            image.List = TMainImageList::Export12IL;
            image.Index = LinkColumnsViewReminderImage;
        }
        break;
    case 2317:
    case 2417:
        if (ofTasks) {
            const int repeat = GetRepeatImageIndex(static_cast<TBaseTask&>(Item));
            // 255 is taken as "no repeat picture" and must not reach the painter as an index.
            if (repeat != 255) image.Index = repeat;
        }
        break;
    case 2191:
        if (kind == itContact || kind == itContGroup) image.Index = LinkColumnsViewAccessImage(Item);
        break;
    case 2991:
        if (kind == itPassEntry) image.Index = LinkColumnsViewAccessImage(Item);
        break;
    default:
        // The message pictures come with the mail part's columns.
        break;
    }
    return image;
}

// --- Painting ---------------------------------------------------------------

TLinkItemsDelegate::TLinkItemsDelegate(TLinkItemsModel& Model, TLinkColumns& Columns, QObject* Parent)
    : QStyledItemDelegate(Parent), FModel(&Model), FColumns(&Columns) {}

// Paints in two layers: the style draws an item stripped of its content, then the picture or text
// goes on top. Both the picture and the text branch must restore the painter they saved.
void TLinkItemsDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QStyleOptionViewItem opt(Option);
    initStyleOption(&opt, Index);
    // initStyleOption has filled in the model's text and icon. Left in place, they would be drawn
    // by the style and then a second time below.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features.setFlag(QStyleOptionViewItem::HasDecoration, false);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Background, selection and focus as the list's style draws them.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, widget);
    TVexaItem* item = FModel->ItemOf(Index);
    // Leaves before save(), so nothing needs restoring; such a cell shows only its background.
    if (!item) return;
    const qint32 id = FModel->ColumnID(Index.column());
    const QRect cell = opt.rect;
    Painter->save();
    // Keeps a picture larger than the cell, or long tag text, from running into the neighbouring
    // cells.
    Painter->setClipRect(cell);
    if (IsLinkIconColumn(id)) {
        const TLinkCellImage image = LinkCellImage(*FColumns, *item, id);
        TImageList* list = image.Index >= 0 ? MainImageList(image.List) : nullptr;
        // An index past the end of the list draws nothing.
        if (list && image.Index < list->Count()) {
            const QPixmap picture = list->Pixmap(image.Index);
            // Column 1001 is set 4 pixels from the left at any width, while the others are
            // centred: a picture 12 wide in a cell 20 wide also lands at (20 - 12) / 2 = 4.
            const int x = id == 1001 ? cell.left() + 4 : cell.left() + (cell.width() - picture.width()) / 2;
            Painter->drawPixmap(x, cell.top() + (cell.height() - picture.height()) / 2, picture);
        }
        Painter->restore();
        return;
    }
    const bool selected = opt.state & QStyle::State_Selected;
    const bool struck = LinkItemStruckOut(*item);
    const QPalette::ColorGroup group = opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    QColor pen = opt.palette.color(group, QPalette::Text);
    // Selection wins over grey, so a struck-out item stays readable on the highlight; the
    // strike-out itself remains, as it belongs to the font.
    if (selected)
        pen = opt.palette.color(group, QPalette::HighlightedText);
    else if (struck)
        pen = QColor(Qt::gray);
    QFont font = opt.font;
    font.setStrikeOut(struck);
    Painter->setFont(font);
    Painter->setPen(pen);
    const QString text = FColumns->GetCellText(*item, id);
    QRect textRect = cell.adjusted(3, 0, -1, 0);
    if (id == 1005 && !text.isEmpty() && LinkColumnsViewIsTask(*item)) {
        const int size = ScaleByDPI(11);
        DrawColorSquare(*Painter, cell.left() + 3, cell.top() + (cell.height() - size) / 2, size,
                        static_cast<TBaseTask&>(*item).Category().Color());
        // Moves the text from 3 to 17 pixels after the cell's left edge to clear the square.
        textRect.setLeft(cell.left() + 3 + 14);
    }
    if (id == 1010 || id == 2610) {
        // The same palette role as the cell's own background, so that the tag drawing can match
        // what lies beneath it. The pointer is to a local and holds only during the call.
        const QColor background = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        DrawTagText(*Painter, text, textRect, DT_VCENTER | DT_SINGLELINE, &background);
    } else {
        // Column 2809 is the one aligned right. The text is elided by hand because drawText would
        // merely cut it off.
        const Qt::Alignment align = id == 2809 ? Qt::AlignRight : Qt::AlignLeft;
        Painter->drawText(textRect, int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                          opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    }
    Painter->restore();
}

// Keeps the height of the base class and replaces the width. The paddings must cover the insets in
// paint, or auto-sized cells would end in an ellipsis.
QSize TLinkItemsDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QSize size = QStyledItemDelegate::sizeHint(Option, Index);
    TVexaItem* item = FModel->ItemOf(Index);
    const qint32 id = FModel->ColumnID(Index.column());
    if (IsLinkIconColumn(id)) {
        size.setWidth(20);
    } else if (item) {
        QString text = FColumns->GetCellText(*item, id);
        // Measures the snippet form, since the markup in a tag text would otherwise count towards
        // the width.
        if (id == 1010 || id == 2610) text = MakeSnippet(text);
        // A text 50 wide gives 56, of which paint leaves 56 - 3 - 1 = 52 for it. In column 1005 it
        // gives 72, and beside a colour square 72 - 17 - 1 = 54 remain.
        size.setWidth(Option.fontMetrics.horizontalAdvance(text) + (id == 1005 ? 22 : 6));
    }
    return size;
}

void SetUpLinkItemsTree(QTreeView* Tree, TLinkItemsModel& Model, TLinkColumns& Columns) {
    // A QHeaderView starts with clicks, section moves and the sort mark switched off, hence the
    // explicit settings.
    auto* header = new TViewHeader(Tree);
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setSortIndicatorShown(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    Tree->setHeader(header);
    Tree->setModel(&Model);
    // setItemDelegate takes no ownership; the Tree parent is what deletes the delegate. The
    // delegate keeps plain pointers, so Model and Columns must live as long as the tree paints.
    Tree->setItemDelegate(new TLinkItemsDelegate(Model, Columns, Tree));
    // Without tracking, the viewport gets mouse moves only while a button is held down.
    Tree->setMouseTracking(true);
}

void UpdateLinkHeaderView(QTreeView* Tree, TLinkColumns& Columns, TLinkViewKind Kind) {
    // Has no effect on a header of another class, so SetUpLinkItemsTree must have installed its
    // own first.
    if (auto* header = dynamic_cast<TViewHeader*>(Tree->header())) header->SetView(Columns.View(Kind));
}

// --- The header menu --------------------------------------------------------

void FillLinkFieldsMenu(QMenu* Menu, TLinkColumns& Columns, TLinkViewKind Kind,
                        const std::function<void(qint32 idField)>& OnField, const std::function<void()>& OnCustomize) {
    // Allows the same menu to be refilled before each showing.
    Menu->clear();
    TView* view = Columns.View(Kind);
    if (view) {
        TFieldList& fields = view->Fields();
        if (Kind == lvkAll) {
            // The total is needed before the first item is made, because it decides whether a
            // ticked item may be cleared.
            int visible = 0;
            for (qsizetype i = 0; i < fields.Count(); ++i)
                if (fields.Get(i)->Visible()) ++visible;
            for (qsizetype i = 0; i < fields.Count(); ++i) {
                const TField* field = fields.Get(i);
                const qint32 id = field->idField();
                QAction* item = Menu->addAction(Columns.GetFieldCaption(id));
                item->setCheckable(true);
                item->setChecked(field->Visible());
                // With one field visible, only that field's item is disabled; the hidden ones can
                // still be switched on.
                item->setEnabled(!(visible == 1 && field->Visible()));
                // OnField and id are captured by value because the click comes after this function
                // has returned.
                QObject::connect(item, &QAction::triggered, Menu, [OnField, id] { OnField(id); });
            }
        } else {
            FillFieldsMenu(
                Menu,
                [view, OnField](QAction* Item) {
                    // The shared menu's tag is a position in the field list, turned into a field
                    // id here. The range check covers a list that has become shorter since the
                    // menu was filled. The view is held by pointer and must outlive the menu's
                    // items.
                    const qsizetype at = MenuItemData(Item).Tag;
                    if (at >= 0 && at < view->Fields().Count()) OnField(view->Fields().Get(at)->idField());
                },
                fields);
        }
    }
    Menu->addSeparator();
    Menu->addAction(GetLangStr(223), Menu, [OnCustomize] { OnCustomize(); });
}

// The view's field is changed first and the tree's column follows it, both at the same index.
// Every refusal comes before the first change.
bool LinkFieldMenuItemClick(QTreeView* Tree, TLinkColumns& Columns, TLinkViewKind Kind, qint32 idField) {
    TView* view = Columns.View(Kind);
    if (!view) return false;
    const qsizetype at = view->Fields().IndexOfField(idField);
    if (at < 0 || !Columns.CanHideField(Kind, idField)) return false;
    TField* field = view->Fields().Get(at);
    field->SetVisible(!field->Visible());
    field->SetModified(true);
    Tree->setColumnHidden(int(at), !field->Visible());
    // When the header's layout could not be saved, the view is stored directly so that the toggle
    // is not lost.
    if (!SaveColumnsToView(Tree->header(), *view)) view->Store();
    return true;
}

// --- The columns dialog -----------------------------------------------------

void FillAvailableFields(TCustomizeDialog& Dialog, TLinkColumns& Columns, int Module) {
    // The shown ids are read from the dialog's own list, not from Columns, so choices not yet
    // confirmed already count. A field the user has just added is no longer offered.
    QList<qint32> shown;
    for (const qint32 id : TCustomizeDialog::RowIDs(Dialog.EnabledFieldsLB)) shown << id;
    Dialog.DisabledFieldsLB->clear();
    for (const auto& [id, caption] : Columns.AvailableFields(Module, shown))
        LinkColumnsViewAddRow(Dialog.DisabledFieldsLB, caption, id);
    Dialog.UpdateButtons();
}

bool CustomizeLinkColumns(QWidget* Owner, QTreeView* Tree, TLinkColumns& Columns, TLinkViewKind Kind) {
    TView* view = Columns.View(Kind);
    if (!view) return false;
    // Takes over widths and order from the header before the dialog opens, even if it is then
    // cancelled. The counts must agree because columns are matched to fields by position.
    if (Tree->header()->count() == view->Fields().Count() && view->Fields().Count() > 0)
        SaveColumnsToView(Tree->header(), *view);
    if (Kind != lvkAll) return CustomizeColumns(Owner, view->Fields(), view, true);

    view->Load(LinkViewParent(Columns.Owner()));
    TCustomizeDialog dialog(Owner);
    // Room above the lists for the module chooser.
    const int extra = ScaleByDPI(40);
    // Must run before the label and the chooser are created, or they would be shifted as well. At
    // a scale of 1 a child at y 10 moves to 50, and the dialog grows by the same 40.
    for (QWidget* child : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->move(child->x(), child->y() + extra);
    dialog.setFixedSize(dialog.width(), dialog.height() + extra);
    auto* label = new QLabel(GetLangStr(8524), &dialog);
    label->move(ScaleByDPI(12), ScaleByDPI(10));
    auto* moduleCB = new QComboBox(&dialog);
    moduleCB->setObjectName(QStringLiteral("ModuleCB"));
    moduleCB->setGeometry(ScaleByDPI(12), ScaleByDPI(26), ScaleByDPI(200), moduleCB->sizeHint().height());
    // The position in this array is the module number stored with each entry: module 4 gets text
    // 8534. The loop below relies on there being exactly seven.
    const int texts[] = {8528, 8529, 8530, 8531, 8534, 8535, 8536};
    for (int module = 0; module < 7; ++module) moduleCB->addItem(GetLangStr(texts[module]), module);
    moduleCB->setCurrentIndex(0);

    for (const qint32 id : Columns.ShownFields())
        LinkColumnsViewAddRow(dialog.EnabledFieldsLB, Columns.GetFieldCaption(id), id);
    // Captures locals by reference, which holds because the dialog is run to its end inside this
    // function.
    const auto refill = [&] { FillAvailableFields(dialog, Columns, moduleCB->currentData().toInt()); };
    // The first fill is made by hand, as the chooser's index was set before its signal was
    // connected.
    refill();
    bool reset = false;
    QObject::connect(moduleCB, &QComboBox::currentIndexChanged, &dialog, [&] { refill(); });
    // After the dialog's own move, the hidden list shows the chosen module's fields again.
    QObject::connect(dialog.ExcludeBtn, &QPushButton::clicked, &dialog, [&] { refill(); });
    QObject::connect(dialog.ExAllBtn, &QPushButton::clicked, &dialog, [&] { refill(); });
    // Changes only the dialog's lists; the default columns take effect on OK. The flag stays set
    // through later edits, so ApplyShownFields receives both the final list and the fact of the
    // reset.
    dialog.OnReset = [&] {
        dialog.EnabledFieldsLB->clear();
        for (const qint32 id : DefaultLinkColumns())
            LinkColumnsViewAddRow(dialog.EnabledFieldsLB, Columns.GetFieldCaption(id), id);
        reset = true;
        refill();
    };
    const int result = LinkColumnsDialogRun ? LinkColumnsDialogRun(dialog) : dialog.exec();
    // Cancelling drops the edits, which so far exist only in the list widgets.
    if (result != mrOk) return false;
    QList<qint32> shown;
    for (const qint32 id : TCustomizeDialog::RowIDs(dialog.EnabledFieldsLB)) shown << id;
    Columns.ApplyShownFields(shown, reset);
    // Runs the events already waiting before the caller rebuilds the list. Their handlers may
    // re-enter this code while the dialog object still exists.
    QCoreApplication::processEvents();
    return true;
}

// --- Printing and the hint --------------------------------------------------

QString GetPrintCellText(TLinkColumns& Columns, TLinkItemsModel& Model, const QModelIndex& Node, int Column,
                         bool Deleted) {
    // Node may lie in any column of the row; the cell is looked up from Column.
    const QModelIndex cell = Node.siblingAtColumn(Column);
    TVexaItem* item = Model.ItemOf(cell);
    if (!item) return QString();
    const qint32 id = Model.ColumnID(Column);
    if (IsLinkIconColumn(id)) {
        IReportShell* reports = ShellInterface<IReportShell>();
        const TLinkCellImage image = LinkCellImage(Columns, *item, id);
        if (!reports || image.Index < 0) return QString();
        int kind = image.List == TMainImageList::Export12IL ? LinkColumnsViewExportKind : LinkColumnsViewTableKind;
        // Only the item type column carries the deleted mark; other pictures print the same for
        // deleted items.
        if (Deleted && id == 1001) kind += LinkColumnsViewDeletedKind;
        return reports->ReportImageFile(kind, image.Index, clWindow);
    }
    // The texts the list shows, masked values masked.
    return Model.data(cell, Qt::DisplayRole).toString();
}

bool CanPrintLinkList() {
    return ShellInterface<IReportShell>() != nullptr;
}

void PrintLinkList(QTreeView* Tree, TLinkColumns& Columns, TLinkItemsModel& Model, bool Deleted) {
    IReportShell* reports = ShellInterface<IReportShell>();
    // Tested here again, so a call without a prior CanPrintLinkList does nothing, as does an empty
    // list.
    if (!reports || Model.TopCount() == 0) return;
    // The callback refers to this function's arguments and is valid only until TableReport
    // returns.
    reports->TableReport(Tree, [&](const QModelIndex& Node, int Column) {
        return GetPrintCellText(Columns, Model, Node, Column, Deleted);
    });
}

void ShowLinkItemHint(TDB& DB, QTreeView* Tree, TLinkItemsModel& Model, QPoint ViewportPos, bool Deleted,
                      bool PagesUnderParent) {
    if (Settings::Options::DisableTooltips.Get()) return;
    const QModelIndex index = Tree->indexAt(ViewportPos);
    TVexaItem* item = Model.ItemOf(index);
    if (!item) {
        HideItemHint();
        return;
    }
    // A top-level row has an invalid parent index and so no parent item; it then shows its own
    // text even with PagesUnderParent.
    TVexaItem* parent = Model.ItemOf(index.parent());
    QString text;
    // A page below its note shows as part of the note; an event row always as itself.
    if (PagesUnderParent && parent && item->ItemType() != itTask)
        text = GetItemFullText(DB, parent->idItem(), int(parent->ItemType()), item->idItem(), Deleted);
    else
        text = GetItemFullText(DB, item->idItem(), int(item->ItemType()), 0, Deleted);
    // The offset keeps the hint out from under the pointer: position (100, 50) in a viewport at
    // (200, 300) puts it at (308, 366).
    ShowItemHint(Tree->viewport()->mapToGlobal(ViewportPos) + QPoint(8, 16), text);
}

// --- The columns ------------------------------------------------------------

namespace {

// The columns' captions (upper-cased, none for icon columns but the
// picker's notes kind column) and hints (text 2320 with the name).
void LinkColumnCaptions(TLinkColumns& Columns, TView& View, TLinkViewKind Kind, const QList<qint32>& Fields,
                        QStringList& Captions, QStringList& Hints) {
    // Adds exactly one caption and one hint per field, so both lists stay parallel to Fields. An
    // icon column gets an empty caption but keeps its name in the hint, the only place its header
    // can tell it.
    for (const qint32 id : Fields) {
        const bool icon = LinkIconColumnImage(id, Columns.Owner()) >= 0 &&
                          !(Columns.Owner() == TLinkColumnsOwner::Picker && id == 501);
        const QString name = Kind == lvkAll ? Columns.GetFieldCaption(id) : View.GetFieldName(id);
        Captions << (icon ? QString() : name.toUpper());
        Hints << GetLangStr(2320).replace(QLatin1String("%s"), name);
    }
}

} // namespace

void UpdateLinkColumnCaptions(TLinkColumns& Columns, TLinkItemsModel& Model) {
    TView* view = Columns.View(Model.Kind());
    // Captions are matched to the model's columns by position, so with differing counts the old
    // ones stay until the columns are rebuilt.
    if (!view || view->Fields().Count() != Model.Fields().size()) return;
    QStringList captions, hints;
    LinkColumnCaptions(Columns, *view, Model.Kind(), Model.Fields(), captions, hints);
    Model.SetCaptions(captions, hints);
}

// The model gets its columns first, because widths, hiding and the sort mark can only be set on
// sections that exist. Without a view the model is given no columns and the work ends after the
// header update.
void BuildLinkColumns(QTreeView* Tree, TLinkColumns& Columns, TLinkItemsModel& Model, TLinkViewKind Kind) {
    TView* view = Columns.View(Kind);
    QList<qint32> fields;
    QStringList captions, hints;
    if (view) {
        for (qsizetype i = 0; i < view->Fields().Count(); ++i) fields << view->Fields().Get(i)->idField();
        LinkColumnCaptions(Columns, *view, Kind, fields, captions, hints);
    }
    Model.SetColumns(Kind, fields, captions, hints);
    UpdateLinkHeaderView(Tree, Columns, Kind);
    if (!view) return;
    for (qsizetype i = 0; i < view->Fields().Count(); ++i) {
        const TField* field = view->Fields().Get(i);
        // Set for visible fields too, so a column hidden under the previous layout comes back.
        Tree->setColumnHidden(int(i), !field->Visible());
        // A width of 0 or less counts as not stored and leaves the header's current width.
        if (field->Width() > 0) Tree->setColumnWidth(int(i), field->Width());
    }
    SetHeaderSort(Tree->header(), *view);
}
