#pragma once
// The list side of the columns the link picker and the links panel share:
// the painting of the cells (icons, category squares, tag mini-markup,
// completed items struck out), the header's field menu, the columns dialog
// of the all-items view with its module chooser, the item hint and the
// printed table. User-interface thread only.

#include "modules/tags/LinkColumns.h"
#include "ui/foundation/MainServices.h"

#include <QPoint>
#include <QStyledItemDelegate>
#include <functional>

class QMenu;
class QTreeView;
class TCustomizeDialog;

// The picture a cell shows in place of its text: an image of one of the
// main window's image lists; Index -1 for none.
struct TLinkCellImage {
    TMainImageList List = TMainImageList::TableIL;
    int Index = -1;
};

// Whether the column (common numbering) shows a picture instead of text.
bool IsLinkIconColumn(qint32 idColumn);
// The picture of an item's icon cell; none for a cell without one (an item
// of another kind, no attachments, no reminder).
TLinkCellImage LinkCellImage(TLinkColumns& Columns, TVexaItem& Item, qint32 idColumn);

// Paints the rows of a TLinkItemsModel: selection and focus as the style
// does, completed events and to-dos grey and struck out, icons for the icon
// columns, the category's colour square before its name, tags as caption
// mini-markup, other texts on one line, vertically centred, 3 pixels in.
// Its size hint is the auto-size width of a cell.
class TLinkItemsDelegate : public QStyledItemDelegate {
public:
    TLinkItemsDelegate(TLinkItemsModel& Model, TLinkColumns& Columns, QObject* Parent);
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    TLinkItemsModel* FModel;
    TLinkColumns* FColumns;
};

// Makes the list's header draw the view's secondary sort marks and gives
// the list the delegate above; the list shows Model.
void SetUpLinkItemsTree(QTreeView* Tree, TLinkItemsModel& Model, TLinkColumns& Columns);
// The header's view follows the view of the model's kind.
void UpdateLinkHeaderView(QTreeView* Tree, TLinkColumns& Columns, TLinkViewKind Kind);

// The header menu: on the all-items view one check item per field of the
// view (its caption, ticked when visible; the only visible field's item
// disabled), on the module views the shared field menu; then a separator
// and the columns dialog's item (text 223).
void FillLinkFieldsMenu(QMenu* Menu, TLinkColumns& Columns, TLinkViewKind Kind,
                        const std::function<void(qint32 idField)>& OnField,
                        const std::function<void()>& OnCustomize);
// A field item of the header menu: toggles the field's and its column's
// visibility and saves the layout; false (nothing changes) for the last
// visible column.
bool LinkFieldMenuItemClick(QTreeView* Tree, TLinkColumns& Columns, TLinkViewKind Kind, qint32 idField);

// The columns dialog of the shown view: the module views the shared dialog,
// the all-items view the dialog with the "ModuleCB" chooser whose entries
// list each module's fields not shown yet. True when the list must be
// rebuilt with its columns.
bool CustomizeLinkColumns(QWidget* Owner, QTreeView* Tree, TLinkColumns& Columns, TLinkViewKind Kind);
// Runs the all-items columns dialog; answers its result (mrOk to apply).
// Tests replace it to work the dialog.
extern std::function<int(TCustomizeDialog& Dialog)> LinkColumnsDialogRun;
// The available list for the chooser's module (0 the base fields).
void FillAvailableFields(TCustomizeDialog& Dialog, TLinkColumns& Columns, int Module);

// The text of a printed cell: the cell's text as on screen (masked values
// masked), or for an icon column the name of a picture file of the same
// glyph; Deleted marks the kind icons of trashed items.
QString GetPrintCellText(TLinkColumns& Columns, TLinkItemsModel& Model, const QModelIndex& Node, int Column,
                         bool Deleted);
// Whether a table report can be made (the reports part registered).
bool CanPrintLinkList();
// Prints the list as a table through the report entry.
void PrintLinkList(QTreeView* Tree, TLinkColumns& Columns, TLinkItemsModel& Model, bool Deleted);

// The hint of the row under a viewport point: the full text of its item (a
// note page under its note as the note's text with the page as sub-item
// when PagesUnderParent), hidden over empty space; nothing with [Options]
// DisableTooltips.
void ShowLinkItemHint(TDB& DB, QTreeView* Tree, TLinkItemsModel& Model, QPoint ViewportPos, bool Deleted,
                      bool PagesUnderParent);

// Rebuilds the list's columns from the view of Kind: one per field in the
// view's order, hidden fields hidden, the stored widths, captions upper-cased
// (none for icon columns, which show their picture; the picker's notes kind
// column keeps its caption), hints text 2320 with the field's name, and the
// view's sort marks.
void BuildLinkColumns(QTreeView* Tree, TLinkColumns& Columns, TLinkItemsModel& Model, TLinkViewKind Kind);
// The columns' captions and hints again in the current language (the
// columns themselves stay).
void UpdateLinkColumnCaptions(TLinkColumns& Columns, TLinkItemsModel& Model);
