#include "ui/foundation/FileDialogs.h"

#include "ui/foundation/Forms.h"

#include <QFileDialog>

bool BrowseForFolder(QWidget* Owner, const QString& Caption, QString& Folder, int Flags,
                     const QString* Root) {
    Q_UNUSED(Flags);
    TModalOwnerScope listed(Owner ? Owner->window() : nullptr);
    const QString start = Root && !Root->isEmpty() ? *Root : Folder;
    const QString chosen =
        QFileDialog::getExistingDirectory(Owner, Caption, start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return false;
    Folder = chosen.endsWith(u'/') ? chosen : chosen + u'/';
    return true;
}
