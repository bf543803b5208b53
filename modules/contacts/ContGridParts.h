#pragma once
// The pieces the field grids of the contact editor and of the group editor
// share: the cell editors made for a row, the links of a value cell and
// their hints, the keys of a nested address grid, the question whether a
// field holds values anywhere, and the store of edited field definitions;
// besides, the steps both editors open their windows with.

#include <QString>
#include <functional>

class QKeyEvent;
class QObject;
class QToolButton;
class QWidget;
class TContGrid;
class TContactField;
class TContactFieldList;
class TDB;

// The dynamic property carrying a cell editor's field id.
inline constexpr char GridFieldIDProperty[] = "vexaFieldID";

// The flat buttons of a row: dial (phone rows), map (an address block's
// first line) and the "..." of a check list, each tagged with the field id.
QToolButton* NewGridDialButton(QWidget* Parent, int FieldID);
QToolButton* NewGridMapButton(QWidget* Parent, int FieldID);
QToolButton* NewGridCheckListButton(QWidget* Parent, int FieldID);
// The face of every map button: the marker of the main window's phone
// button images (drawn, so that it shows whatever fonts the system has);
// a text mark while no main window is there.
void SetMapButtonFace(QToolButton* Button);
// The row buttons beside a field grid, flat and without focus: the arrows
// move the current row (Move gets the button pressed), the cross deletes
// the row's field.
void SetUpGridRowButtons(QToolButton& Up, QToolButton& Down, QToolButton& Delete,
                         const std::function<void(QToolButton*)>& Move, const std::function<void()>& Remove);
// The one-column grid of an address block, rows as high as the owner's,
// without frame and scroll bars.
TContGrid* NewAddressGrid(QWidget* Parent, const TContGrid& Owner);
// Fills an address grid with the block of Head: one line per enabled part,
// Value giving each part's text; one empty line for a block without parts.
void FillAddressGrid(TContGrid& Sub, const TContactFieldList& Fields, int Head,
                     const std::function<QString(TContactField& Part)>& Value);

// The row whose cell editor is Object or holds it; -1 for none.
int GridRowHolding(const TContGrid& Grid, const QObject* Object);

// The link under (X, Y) of Row's value cell: the whole value as a web or
// mail address when the point lies on its drawn text, else for a rich row
// the mini-markup link drawn there.
QString GridCellLinkAt(const TContGrid& Grid, int Row, int X, int Y, bool RichRow);
// The hint over a link: an item link of DB shows the item's first lines and
// text 587, any other link itself and text 416.
QString GridLinkHint(TDB& DB, const QString& Link);

// The keys of a nested address grid inside Main: lines by Enter, rows of
// Main past the block's ends; true when handled.
bool AddressGridKeyDown(TContGrid& Main, TContGrid& Sender, QKeyEvent* Event);
// The keys both field grids read alike, Field being the current row's:
// Right inside a wholly selected line editor only drops the selection, End
// (no modifier) opens the line editor again, Space ticks a yes/no or check
// box row through Toggle. True when handled.
bool GridEditorKeyDown(TContGrid& Grid, QKeyEvent* Event, const TContactField* Field,
                       const std::function<void()>& Toggle);

// Some live contact (Group: group) of DB holds a value in Field, for an
// address block in any of its parts.
bool FieldHasValues(TDB& DB, bool Group, const TContactField& Field);

// Inside a write transaction of DB: stores Fields through a copy, so that a
// rolled-back transaction leaves Fields still knowing what is to be written.
void StoreFieldsThroughCopy(TDB& DB, TContactFieldList& Fields);

// The window of item ID already open in the main window, brought to the
// front (shown again when minimised); false when none is open.
bool RaiseOpenItemWindow(qint64 ID);

// Shows a new modeless editor once its FormShow has filled it; a failing
// FormShow frees the editor and the error goes on.
template <class TEditor> void ShowNewEditor(TEditor* Editor) {
    try {
        Editor->FormShow();
    } catch (...) {
        delete Editor;
        throw;
    }
    Editor->Show();
}
