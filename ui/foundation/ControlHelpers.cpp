#include "ui/foundation/ControlHelpers.h"

#include "core/settings/Languages.h"
#include "core/utils/LanguageNames.h"

#include <QWidget>

void EnableControls(QWidget* Control, bool Enabled, int Depth) {
    if (!Control) return;
    Control->setEnabled(Enabled);
    if (Depth <= 0) return;
    const QList<QWidget*> children = Control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        if (!child->isWindow()) EnableControls(child, Enabled, Depth - 1);
}

QString UILanguageWebCode() {
    if (CurrentLanguage < 0 || CurrentLanguage >= int(LanguageList.size())) return {};
    return UILanguageWebCode(LanguageList[size_t(CurrentLanguage)].LanguageID);
}
