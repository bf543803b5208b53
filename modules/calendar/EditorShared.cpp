#include "modules/calendar/EditorShared.h"

#include "modules/calendar/TaskDialog.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/VexaItem.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/pickers/SelUsersDlg.h"

#include <QComboBox>
#include <QScreen>
#include <QWidget>
#include <QSignalBlocker>

bool IsCategoryDialogEntry(const QComboBox* Box, int Index) {
    return Box && Index >= 0 && Index == Box->count() - 1 && Box->itemData(Index).toInt() == -1;
}

qint32 CategoryOfEntry(const QComboBox* Box, int Index) {
    if (!Box || Index <= 0 || IsCategoryDialogEntry(Box, Index)) return 0;
    // The entries carry their category objects, not the ids.
    const TCategory* category = Box->itemData(Index, ComboObjectRole).value<TCategory*>();
    return category ? category->idCategory() : 0;
}

bool RunCategoryEntry(QWidget* Owner, QComboBox* Box, int& CategoryId, const std::function<void()>& Refill) {
    if (!IsCategoryDialogEntry(Box, Box->currentIndex())) return false;
    TTaskDialogServices& services = TaskDialogServices();
    const bool ok = services.ExecuteCategoryDialog ? services.ExecuteCategoryDialog(Owner, CategoryId)
                                                   : ExecuteCategoryDialog(Owner, CategoryId);
    if (Refill) Refill();
    return ok;
}

bool IsUsersDialogEntry(const QComboBox* Box, int Index) {
    return Box && Index >= 2 && Index < Box->count() && Box->itemText(Index) == GetLangStr(3464);
}

bool RunUsersEntry(QWidget* Owner, QComboBox* Box, TDB& DB, TVexaItem& Item,
                   const std::function<void()>& RebuildEntries) {
    if (!IsUsersDialogEntry(Box, Box->currentIndex())) return false;
    qint64 mask = qint64(Item.Access());
    TTaskDialogServices& services = TaskDialogServices();
    const bool chosen = services.SelectUsers ? services.SelectUsers(Owner, mask) : SelectUsers(Owner, mask);
    if (chosen) {
        quint64 read = 0, write = 0;
        DB.GetNewItemAccess(read, write);
        DB.SetNewItemAccess(quint64(mask), write);
        Item.SetAccess(quint64(mask));
        if (RebuildEntries) RebuildEntries();
    }
    // The box shows the item's status again (custom when a mask was chosen).
    const QSignalBlocker block(Box);
    Box->setCurrentIndex(qBound(0, int(Item.GetStatus()), Box->count() - 1));
    return chosen;
}

void RememberEditorBounds(const QWidget& Window, const QSize& NewSize, const QString& Name) {
    if (const QScreen* s = Window.screen()) {
        const QSize limit = s->size() + QSize(6, 6);
        if (NewSize.width() > limit.width() || NewSize.height() > limit.height()) return;
    }
    Settings::Layout::SetWindowBounds(Name, QRect(Window.geometry().topLeft(), NewSize));
}
