#pragma once
// Dialling a phone number and reading an address block back out of the
// controls that show it: plain routines the module window, the contact
// editor and the group editor share.

#include <QString>

class QTableWidget;
class QWidget;

// Opens "tel:" followed by Number unchanged through the program's link
// opener, so that the desktop's calling application places the call; an
// empty Number does nothing. Name is the called party.
void DialNumber(const QString& Name, const QString& Number);

// In a field grid whose rows carry their field id in the column-0 item
// (FieldIDRole) and, for an address block, the block's sub-grid as the
// column-1 cell widget: the sub-grid lines (column 0) of the row of FieldID
// that are not blank after trimming, untrimmed, joined with ",". Empty for
// FieldID 0, no such row or a row without sub-grid.
QString GetSubGridValues(const QTableWidget* Grid, int FieldID);
// The item data role of a field grid's column-0 item that holds the row's
// field id.
inline constexpr int FieldIDRole = 0x0100 + 40;
// The item data role of a field grid's column-1 item that holds the row's
// editor object (a QPointer<QWidget>), where the grid keeps its objects in
// its rows rather than as cell widgets.
inline constexpr int GridObjectRole = 0x0100 + 41;

// Among the child controls of Parent whose "tag" property equals Tag, the
// text of the last line edit inside each, joined with "," (a separator only
// after a text gathered so far). Empty for Tag 0.
QString GetEditTexts(const QWidget* Parent, int Tag);
