#pragma once
// The date pattern shown over the date cells of custom field grids (the
// to-do editor's and the tasks window's preview): day, month and four-digit
// year in the order and with the separators of the short date format.

#include <QString>

QString FieldsDatePattern();
