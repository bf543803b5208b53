#include "ui/foundation/FileDialogs.h"

#include "ui/foundation/DialogService.h"

bool BrowseForFolder(QWidget* Owner, const QString& Caption, QString& Folder, int Flags,
                     const QString* Root) {
    Q_UNUSED(Flags);
    QString chosen = Root && !Root->isEmpty() ? *Root : Folder;
    if (!Dialogs().ChooseFolder(Owner, Caption, chosen) || chosen.isEmpty()) return false;
    Folder = chosen.endsWith(u'/') ? chosen : chosen + u'/';
    return true;
}
