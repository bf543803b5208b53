#pragma once
// Named saved views (templates of a view kind) shared by the module windows:
// reading their "Key=value" text, the box that lists them, and storing a new
// one under a name the user gives.

#include "core/items/Template.h"

#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QWidget;

// The value of the first "Key=value" line (key without regard to case),
// which leaves the text; Found tells whether there was one.
QString TakeViewKey(QStringList& Text, const QString& Key, bool& Found);
// Value as a whole number, or Default where it is none.
int ViewKeyInt(const QString& Value, int Default);

// The item data of the saved-views box's last entry (text 1309), which
// opens the management of saved views.
inline constexpr qint64 SavedViewsManageEntry = -3;
// Loads the saved views of Kind and fills Box: the plain view (text 1308,
// data 0), each view's name (data its id), and the management entry when
// there is any view. The entry of CurrentID is selected, else the first.
void FillSavedViewsBox(QComboBox* Box, TTemplateList& Templates, TTemplateType Kind, qint64 CurrentID);

// Offers the first free "View n" name and asks for a name again while it is
// empty, or in use and not to be replaced (2019); AskName, when set, stands in
// for the input dialog. The view of that name goes and Text is stored as a
// new view of Kind in Templates, both in one write transaction: when the
// store fails the old view stays, Templates is read again and the error
// goes on to the caller. The new view's id, or 0 when cancelled.
qint64 StoreNamedView(QWidget* Owner, TTemplateList& Templates, TTemplateType Kind, const QStringList& Text,
                      const std::function<bool(QString&)>& AskName);
