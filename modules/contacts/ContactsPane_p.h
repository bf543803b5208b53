#pragma once
// What the detail pane's units share (the all-fields grid, its floating
// editors and the people-layout card): small helpers over the window's
// widgets. Not part of the window's interface.

#include "core/utils/ItemID.h"
#include "ui/foundation/Localize.h"

#include <QList>

#include <QString>
#include <QWidget>
#include <utility>

class QToolButton;
class TContactField;
class TContactFieldList;

namespace ContactsPane {

// The field id a card row panel, a card editor or a grid control carries:
// its Tag, and "tag" as the address-text helper reads it.
inline int PaneRowTag(const QObject* Object) {
    return TagOf(Object);
}
inline void SetPaneRowTag(QObject* Object, int Tag) {
    SetTag(Object, Tag);
    if (Object) Object->setProperty("tag", Tag);
}

// Rows whose value is mini-markup edited in a rich-text frame.
inline bool PaneRichKind(TFieldType Kind) {
    return Kind == ftText || Kind == ftInternet;
}

// The main-section fields of the card (names, company, display name).
inline bool PaneNameField(int ID) {
    return ID == 1 || ID == 2 || ID == 16 || ID == 17 || ID == 21 || ID == 77;
}

// Runs its function when it goes out of scope, on every path.
template <class F> class TPaneFinally {
public:
    explicit TPaneFinally(F Function) : FFunction(std::move(Function)) {}
    ~TPaneFinally() { FFunction(); }
    TPaneFinally(const TPaneFinally&) = delete;
    TPaneFinally& operator=(const TPaneFinally&) = delete;

private:
    F FFunction;
};

// Widget child n of a card row panel (0 caption, 1 editor, 2 button), in
// creation order; null when missing.
QWidget* CardRowChild(const QWidget* Row, int Index);
// The row panels of a card section (its heading label left out).
QList<QWidget*> CardSectionRows(const QWidget* Section);

// Round(PixelsPerInch × N / 96).
int PaneScaled(int N);
// A flat button of a value: the dial button, or the map search (Map).
QToolButton* PaneFlatButton(QWidget* Parent, const char* Name, bool Map);

} // namespace ContactsPane
