#pragma once
// Named saved views (templates of a view kind) shared by the module windows:
// reading their "Key=value" text and storing a new one under a name the user
// gives.

#include "core/items/Template.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The value of the first "Key=value" line (key without regard to case),
// which leaves the text; Found tells whether there was one.
QString TakeViewKey(QStringList& Text, const QString& Key, bool& Found);
// Value as a whole number, or Default where it is none.
int ViewKeyInt(const QString& Value, int Default);

// Offers the first free "View n" name and asks for a name again while it is
// empty, or in use and not to be replaced (2019); AskName, when set, stands in
// for the input dialog. The view of that name goes and Text is stored as a
// new view of Kind in Templates. The new view's id, or 0 when cancelled.
qint64 StoreNamedView(QWidget* Owner, TTemplateList& Templates, TTemplateType Kind, const QStringList& Text,
                      const std::function<bool(QString&)>& AskName);
