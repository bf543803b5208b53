#pragma once
// What the field definition dialog and the address-part dialog share: the
// name box (a text box that also offers switched-off definitions) with the
// plain name edit in its place, the moves of a list's entries and the name
// of an address part as its block shows it.

#include "core/items/ContactField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

inline void NewFieldNameControls(QWidget* Parent, QComboBox*& Box, QLineEdit*& Edit) {
    Box = new QComboBox(Parent);
    Box->setObjectName(QStringLiteral("NameCB"));
    Box->setEditable(true);
    Box->setInsertPolicy(QComboBox::NoInsert);
    Edit = new QLineEdit(Parent);
    Edit->setObjectName(QStringLiteral("NameEd"));
    Edit->setMinimumHeight(Box->sizeHint().height());
}

// The current entry moves by Delta; false when it cannot.
inline bool MoveFieldListEntry(QListWidget* List, int Delta) {
    const int row = List->currentRow();
    const int to = row + Delta;
    if (row < 0 || to < 0 || to >= List->count()) return false;
    QListWidgetItem* entry = List->takeItem(row);
    List->insertItem(to, entry);
    List->setCurrentRow(to);
    return true;
}

inline void DeleteFieldListEntry(QListWidget* List) {
    if (const int row = List->currentRow(); row >= 0) delete List->takeItem(row);
}

// A part's name without its block's name (its first occurrence).
inline QString AddressPartText(const TContactField& Part, const QString& BlockName) {
    QString name = Part.GetName();
    if (!BlockName.isEmpty()) {
        const qsizetype at = name.indexOf(BlockName);
        if (at >= 0) name.remove(at, BlockName.size());
    }
    return name.trimmed();
}
