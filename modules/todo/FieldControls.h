#pragma once
// What the custom field grids of the to-do editor and of the tasks window's
// preview share: the date pattern over their date cells, and the control a
// value row carries by its field's type.

#include <QString>
#include <QStringList>

#include "core/utils/ItemID.h"

class QWidget;

// Day, month and four-digit year in the order and with the separators of
// the short date format.
QString FieldsDatePattern();

// The hidden control of a value row on Host: a date button loaded with the
// value's date, a drop-down list of the field's values, a check box checked
// by a non-empty value, or the check list's "..." button. None for the
// other types. The caller connects it and places it.
QWidget* NewFieldControl(TFieldType Type, QWidget* Host, qint32 idField, const QStringList& Values,
                         const QString& Value);
